// Integrals of products of two mode profiles over a common grid: the
// integration weights, the general overlap with tilts and local Fresnel
// weights, and the Fresnel coefficient routines it uses.
#ifndef TESSOLAN_ENGINES_WGPROFILEOVERLAP_H
#define TESSOLAN_ENGINES_WGPROFILEOVERLAP_H

#include <complex>
#include <utility>
#include <vector>

#include "tessolan/engines/wgprofile.h"

// End-corrected weights of one grid direction of n intervals: fourth order
// (17/48, 59/48, 43/48, 49/48 at each end) from 8 intervals, the trapezoidal
// rule below.  Fewer than one interval is an internal error (no weights).
class IntegWeight {
public:
    explicit IntegWeight(int n);
    double weight(int i) const;
    bool valid() const { return mN >= 1; }

private:
    int mN = 0, mK = 0;
    const double* mTable = nullptr;
};

// Flags of the general overlap.
enum : unsigned {
    WG_OV_TRANSMIT = 0x1,       // Fresnel modes: transmission (else reflection)
    WG_OV_SHARED_TILT = 0x2,    // B takes A's tilt angles
    WG_OV_FRESNEL_RIX = 0x100,  // normal-incidence coefficients from indices and stacks
    WG_OV_FRESNEL_BETA = 0x200,
    WG_OV_HARMONIC = 0x400,
    WG_OV_BETA_WEIGHTED = 0x500,
    WG_OV_SEPARATE = 0x10000,  // return both sums unchanged
};

using cxd = std::complex<double>;

// A layer of a local stack: transmission and reflection, both directions.
using wgLayerTR = std::pair<cxd, cxd>;
// One stack per grid point of A's grid, indexed [row j][column i].
struct wgLayerStackArray {
    int nx = -1, ny = -1;
    std::vector<std::vector<wgLayerTR>> stacks;  // (ny+1) x (nx+1), j outer
    void resize(int nxIn, int nyIn);
    const std::vector<wgLayerTR>* at(int j, int i) const;
};

// Coefficient set: t, r from side 1 to 2, t', r' from 2 to 1.
struct wgTRset {
    cxd t{1, 0}, tp{1, 0}, r{0, 0}, rp{0, 0};
};
void oo_combine(wgTRset& result, const wgTRset& s1, const wgTRset& s2);
cxd oo_csqrt(double x);
void oo_prefac1_real(double& t12, double& t21, double& r12, double& r21, double n1, double n2,
                     const std::vector<wgLayerTR>* stack1, const std::vector<wgLayerTR>* stack2);
void oo_prefac1(cxd& t12, cxd& t21, cxd& r12, cxd& r21, cxd n1, cxd n2, const std::vector<wgLayerTR>* stack1,
                const std::vector<wgLayerTR>* stack2);
void oo_prefac2_real(double& t12, double& t21, double& r12, double& r21, double beta, double lambda, double n1,
                     double n2);
void oo_prefac2_complex(cxd& t12, cxd& t21, cxd& r12, cxd& r21, cxd beta, double lambda, cxd n1, cxd n2);

// The general overlap of A and B over A's grid: s1 = ∫(E_A x H_B)z and
// s2 = ∫(E_B x H_A)z with the phase ramps of the tilts (degrees: A's and
// B's horizontal tilt, A's and B's vertical tilt), optionally weighted with
// the local Fresnel coefficients between A's and C's index, combined by
// the flags and normalised by both profiles' normSq.  Points where A's
// permittivity is undefined are left out.  The outputs are written only on
// success.
void wgCalcVMPOverlap(wgVMProfile& A, wgVMProfile& B, wgVMProfile& C, const double tilts[4], cxd& out1, cxd& out2,
                      unsigned flags, const wgLayerStackArray* firstStacks, const wgLayerStackArray* secondStacks,
                      bool forceComplex);

#endif  // TESSOLAN_ENGINES_WGPROFILEOVERLAP_H
