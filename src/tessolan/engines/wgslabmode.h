// Records of one guided mode of a layer stack (a slab): the slab-mode
// finders' eigenvalue record, and the record from which the mode's field
// can be evaluated anywhere across the stack (polarisation, wavelength, the
// field and its derivative at every layer boundary).  One implementation
// serves real and complex arithmetic.
#ifndef TESSOLAN_ENGINES_WGSLABMODE_H
#define TESSOLAN_ENGINES_WGSLABMODE_H

#include <complex>
#include <cstdint>
#include <cstdio>

#include "zrcore/linalg/zrmatrix.h"

// One 1-D mode as the slab-mode finders and the engines pass it.
struct wgEvswg {
    std::complex<double> bsq{0, 0};         // β² (1/µm²)
    std::complex<double> coef{1e50, 0};     // mixing coefficient of the search; 1e50 none
    int32_t first = 0, last = 0;            // layer range; 0, 0 the whole slab
    Vector<std::complex<double>> ifaceVal;  // field at the count+1 interfaces

    // Binary form: two complex values, two int32, int32 count n, n complex.
    bool Write(FILE* f) const;
    // Fails on a short read, on n above kMaxValues (negative n included) and
    // on an n the rest of the file cannot hold; the record is then unchanged.
    bool Read(FILE* f);

    static constexpr uint32_t kMaxValues = 1000000;
};

template <class T>
struct wgSwgMode {
    Vector<T> boundaryField, boundaryDeriv;  // 1..count+1: start of each layer, end of the last
    int32_t isTM = 0;                        // 0 TE, 1 TM
    int32_t normalised = 0;                  // 1 once both vectors were scaled
    double lambda = 0, k0 = 0;               // µm, 2π/λ
    wgEvswg slabEval;

    // lambda and k0 together; returns k0 (0 for lambda <= 0).
    double SetLambda(double l);
};
using wgSwgModeR = wgSwgMode<double>;
using wgSwgModeC = wgSwgMode<std::complex<double>>;

extern template struct wgSwgMode<double>;
extern template struct wgSwgMode<std::complex<double>>;

#endif
