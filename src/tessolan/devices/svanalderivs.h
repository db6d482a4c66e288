// The analytic derivative of a device's objective: the per-element
// amplitude matrices of the device for its real and adjoint excitations
// (cached per element, built from the device's left and right partial S
// matrices), and the first-order change that one straight waveguide
// section or one taper piece contributes when its cross-section changes by
// a difference map.
//
// Amplitude convention: "per unit left input" means that the matrix times
// the device's left input coefficient vector gives the amplitudes; likewise
// for the right input.  An adjoint excitation is fed through the same
// matrices as the real one (its left and right input vectors).
#ifndef TESSOLAN_DEVICES_SVANALDERIVS_H
#define TESSOLAN_DEVICES_SVANALDERIVS_H

#include <complex>

#include "tessolan/devices/rwgmap.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/linalg/zrmatrix.h"

class SVelement;
class SVTPsection;
class SVWGsection;

// One elementary element met by the derivative: its index in the device's
// sequence of elementary elements (what GetTR1 and GetTR2 count) and the
// amplitude matrices.  For a waveguide section the four taper-piece
// matrices stay empty.
struct CalcDiffElt {
    int index = 0;
    SVelement* element = nullptr;                                 // not owned
    Matrix<std::complex<double>> mFwdL0;                          // forward at the element's left end, per left input
    Matrix<std::complex<double>> mFwdL1;                          // ... per right input
    Matrix<std::complex<double>> mBwdR0;                          // backward at the element's right end, per left input
    Matrix<std::complex<double>> mBwdR1;                          // ... per right input
    Matrix<std::complex<double>> mFwdM0, mFwdM1, mBwdM0, mBwdM1;  // taper pieces: at the piece's joint
};

// The records of one set of adjoint inputs, kept in ascending element
// index: each is built on its first request and returned from the cache
// afterwards, so that several derivatives after one setting of the inputs
// build each record once.
class CalcDiffEltCache {
public:
    // The record of elementary element m (element) of device; null, with
    // nothing inserted and the error pending, when building it fails.
    const CalcDiffElt* Get(SVelement& device, int m, SVelement* element);
    // Drops every record (the inputs or the device changed).
    void Clear() { records.unalloc(); }
    int size() const { return records.size(); }
    const CalcDiffElt& at(int i) const { return records[i]; }
    // Records built since start-up.
    long Builds() const { return builds; }

private:
    List<CalcDiffElt> records;
    long builds = 0;
};

// The record of elementary element m (element) of device, from the
// device's partial S matrices.  Waveguide sections and taper pieces (a
// piece's middle amplitudes: its left half propagated in its left modes,
// its joint, its right half in its right modes); anything else is an
// internal error.  false with the error pending.
bool svBuildCalcDiffElt(CalcDiffElt& out, SVelement& device, int m, SVelement* element);

// The first-order change of the objective from waveguide section s, whose
// record is R, when its cross-section changes by the difference map D:
// the real amplitudes come from the device's inputs inL, inR, the adjoint
// ones from adjL, adjR.  The section's mode list gets its difference
// matrices from D unless it holds them already.  Inputs whose lengths no
// longer match the record, or a record whose mode count no longer matches
// the section, are the error "device changed since analderivs_setinput\n"
// (0 returned).
double svWGsectionDiff(const CalcDiffElt& R, SVWGsection& s, const RwgMap& D, const Vector<std::complex<double>>& inL,
                       const Vector<std::complex<double>>& inR, const Vector<std::complex<double>>& adjL,
                       const Vector<std::complex<double>>& adjR, double lambda, int portFaces = 0);

// The same for taper piece `piece`: its left half in the modes of its left
// cross-section (difference map DL) up to its joint, the right half in the
// modes of its right one (DR).
double svTPsectionDiff(const CalcDiffElt& R, SVTPsection& piece, const RwgMap& DL, const RwgMap& DR,
                       const Vector<std::complex<double>>& inL, const Vector<std::complex<double>>& inR,
                       const Vector<std::complex<double>>& adjL, const Vector<std::complex<double>>& adjR,
                       double lambda, int portFaces = 0);

// The first-order change of the objective from one uniform piece of length
// L: real amplitudes b (forward in at the left), a (backward in at the
// right), g (backward out at the left), f (forward out at the right); the
// adjoint's p, q, e, d likewise; the propagation constants of the piece's
// modes and its two difference matrices.  All vectors hold beta's count of
// entries (1-based).  The sums are the integrals along the piece of the
// co-directional and contra-directional amplitude products, in closed
// form (the limit L·(...) for pairs whose constants add or cancel to
// within 1e-8).
//
// portFaces (bit 1 the left end, bit 2 the right end) marks ends of the
// piece that are ends of the device.  The terms of the closed form at an
// end are the first-order change of the mode basis there: inside a device
// they are the change of the joint to the neighbour, but at a port the
// inputs and outputs are given in the changed guide's own modes, so no
// basis change happens there and those terms are left out.
using svCxVector = Vector<std::complex<double>>;
using svCxMatrix = Matrix<std::complex<double>>;
double CalcSectionDiff(const svCxVector& b, const svCxVector& g, const svCxVector& f, const svCxVector& a,
                       const svCxVector& p, const svCxVector& e, const svCxVector& d, const svCxVector& q, double L,
                       double lambda, const svCxVector& beta, const svCxMatrix& Mco, const svCxMatrix& Mcontra,
                       int portFaces = 0);

#endif
