// The real finite-difference engine's field work: the six components of the
// current mode on its grid, the overlaps of modes node by node (the
// "special complete" joint method and the self overlaps of the search's
// clean-up), the TE fraction and material loss, and the profile columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmfields.h"
#include "tessolan/fdm/fdmmodedata.h"
#include "tessolan/fdm/fdmparms.h"
#include "zrcore/base/zrerror.h"

namespace {

// Divides the one-dimensional overlaps, where the magnetic field is expressed through the stored
// vector. The two-dimensional sums use field components that are already built and do not need it.
constexpr double kZ0 = 376.7303134;

// Wall kind number k (1 or 2) stored with a mode. A mode without the two-entry array counts as
// kind 0, which Overlap2D treats as no symmetry wall.
int WallKind(const wgEval& m, int k)
{
    if (!m.engineIntsA.alloced() || m.engineIntsA.get_dim() < 2) return 0;
    return m.engineIntsA[m.engineIntsA.get_lbd() + k - 1];
}

// Squared magnitude, so thresholds can be compared without a square root, with one name for both
// number types.
inline double Mag2(double x) { return x * x; }
inline double Mag2(const std::complex<double>& x) { return std::norm(x); }
// A complex factor as the build uses it: its real part in the real build.
inline double Take(const std::complex<double>& v, double*) { return v.real(); }
// The pointer argument is never read; its type picks the overload, so the callers pass a null T*.
inline std::complex<double> Take(const std::complex<double>& v, std::complex<double>*) { return v; }

// Exact comparison of type, PML parameter and impedance. Two missing walls are the same; a missing
// one differs from a present one.
bool SameWall(const wgBCpars* a, const wgBCpars* b)
{
    if (!a || !b) return a == b;
    return a->type.GetValue() == b->type.GetValue() && a->pmlpar.GetValue() == b->pmlpar.GetValue() &&
           a->impedance.GetValue() == b->impedance.GetValue();
}

}  // namespace

// ---------------------------------------------------------------- fields

template <class T>
bool wgFDMEngineT<T>::BuildFields()
{
    // The fields are cached until fieldsReady is cleared, so repeated requests for the same mode
    // cost nothing.
    if (fieldsReady) return true;
    if (gridIndex < 1 || gridIndex > GridCount()) {
        zrerr().set("FDM engine: no grid for the mode fields\n");
        return false;
    }
    const fdmMesh& M = CurrentGrid();
    const int64_t count = FdmUnknownCount(M, dimension, pol);
    // The stored vector has to hold exactly one value per unknown of the current grid and
    // polarisation; otherwise the nodes would be filled from the wrong entries.
    if (!eigVectors.alloced() || eigVectors.size() != count || count <= 0) {
        zrerr().set("FDM engine: the mode's field vector does not fit the grid\n");
        return false;
    }
    // A failed build leaves fieldsReady false, so the next request tries again instead of using
    // partial arrays.
    fieldsReady = fdmBuildFields(M, fdmVectorViewT<T>(eigVectors.get_block(), eigVectors.size()), startValue, M.lambda,
                                 pol, fieldArrays);
    return fieldsReady;
}

// Makes the given mode the engine's current one and builds its fields. This replaces the engine's
// previous mode, so a caller that still needs the old fields or grid has to copy them first.
template <class T>
bool wgFDMEngineT<T>::TakeMode(const wgEval& mode)
{
    SetCalcParms(mode.solverParms, materbase);
    SetFromEval(mode, 2);
    UpdateEngine();
    if (zrerr()) return false;
    return BuildFields();
}

// ---------------------------------------------------------------- overlaps

template <class T>
bool wgFDMEngineT<T>::Overlap2D(const Array1d<wgEval*>& la, const Array1d<wgEval*>& lb, wgFDMEngineT* eb, Matrix<T>& M1,
                                Matrix<T>& M2, bool self)
{
    // An empty list, or one whose first mode is not of the FDM family, returns false without
    // setting an error; SelfOverlaps and CalcOverlaps then supply a general message.
    const int nA = la.alloced() ? la.get_dim() : 0, nB = lb.alloced() ? lb.get_dim() : 0;
    if (nA == 0 || nB == 0) return false;
    if (!fdmIsFDMFamily(la[la.get_lbd()]->solverParms.solvid) || !fdmIsFDMFamily(lb[lb.get_lbd()]->solverParms.solvid))
        return false;
    // Without a second engine both lists are worked on by this one, which is also how the self
    // overlaps run.
    if (!eb) eb = this;
    const double tol = wgErrLim;
    if (GridCount() < 1 || eb->GridCount() < 1) {
        zrerr().set("FDM engine: no grid for the overlaps\n");
        return false;
    }
    {
        // The guides' own cross-sections first; then the windows the grids
        // cover, which differ for equal guides when one grid holds only a
        // half behind a symmetry plane.
        double wA = 0, hA = 0, wB = 0, hB = 0;
        // A missing guide leaves its sizes at 0, so two missing guides pass this test while one
        // missing guide beside a real cross-section fails it.
        if (guideCopy) guideCopy->GetSize(wA, hA);
        if (eb->guideCopy) eb->guideCopy->GetSize(wB, hB);
        if (std::fabs(wA - wB) >= tol || std::fabs(hA - hB) >= tol) {
            zrerr().set(
                "The 'special complete' overlap method for the FDM Solver cannot be used when the sizes of the "
                "cross-sections of waveguides are not identical\n");
            return false;
        }
        const fdmMesh &g = grids[1], &h = eb->grids[1];
        if (std::fabs(g.pmlWidthLeft - h.pmlWidthLeft) >= tol || std::fabs(g.pmlWidthRight - h.pmlWidthRight) >= tol ||
            std::fabs(g.pmlWidthBottom - h.pmlWidthBottom) >= tol || std::fabs(g.pmlWidthTop - h.pmlWidthTop) >= tol) {
            zrerr().set("The FDM 'special complete' overlap cannot be used - pmls dont match");
            return false;
        }
        if (std::fabs(g.width - h.width) >= tol || std::fabs(g.height - h.height) >= tol) {
            zrerr().set("The FDM 'special complete' overlap cannot be used - waveguide sizes dont match");
            return false;
        }
        // The sums pair node (x, y) of one grid with node (x, y) of the other, so the node counts
        // have to agree exactly, not just the window sizes.
        if (g.nx != h.nx || g.ny != h.ny) {
            zrerr().set("The FDM 'special complete' overlap cannot be used - nx,ny dont match");
            return false;
        }
    }
    Matrix<T> R1(nA, nB), R2;
    // The second matrix is formed for two different lists only; in the self case M2 is left
    // untouched.
    if (!self) R2.alloc(nA, nB);
    T* const tag = nullptr;
    for (int i = 1; i <= nA; ++i) {
        const wgEval& a = *la[la.get_lbd() + i - 1];
        if (!TakeMode(a)) return false;
        // Fields and mesh are copied, not referenced: when eb is this engine, the TakeMode call in
        // the inner loop overwrites both.
        const Array2d<fdmField6<T>> fa = fieldArrays;
        const fdmMesh G = CurrentGrid();
        const int ha = WallKind(a, 1), va = WallKind(a, 2);
        // In the self case j runs down from i, so the diagonal entry (i, i) comes first and the
        // entries (j, j) were set by earlier i. The cut-off below needs both. For i = 3 the order
        // is 3, 2, 1.
        for (int j = self ? i : nB; j >= 1; --j) {
            const wgEval& b = *lb[lb.get_lbd() + j - 1];
            if (WallKind(b, 1) != ha || WallKind(b, 2) != va) continue;  // exact zeros
            if (!eb->TakeMode(b)) return false;
            const fdmMesh& H = eb->CurrentGrid();
            // Equal wall kinds in the modes do not guarantee equal walls of the grids, so these
            // are compared as well once the second mode is loaded.
            if (H.bcTop != G.bcTop || H.bcBottom != G.bcBottom || H.bcRight != G.bcRight || H.bcLeft != G.bcLeft) {
                zrerr().set("The FDM 'special complete' overlap cannot be used - boundary conditions dont match");
                return false;
            }
            const Array2d<fdmField6<T>>& fb = eb->fieldArrays;
            // Inside a PML (complex build) each product carries the
            // stretch of its point: the integral runs over the real line.
            const bool stretched = kComplex && G.pmlAny && G.stretch1.alloced() && G.stretch2.alloced();
            T S1(0), T1(0), S2(0), T2(0);
            // The two transverse products are summed on separate node sets, because Ex and Ey are
            // staggered and have their own index ranges. S pairs the electric field of a with the
            // magnetic field of b, T the other way round.
            for (int x = G.x1First; x <= G.x1Last; ++x)
                for (int y = G.y1First; y <= G.y1Last; ++y) {
                    const T w = stretched ? Take(G.stretch1[x][y], tag) : T(1);
                    S1 += w * (fa[x][y].ex() * fb[x][y].hy());
                    T1 += w * (fa[x][y].hy() * fb[x][y].ex());
                }
            for (int x = G.x2First; x <= G.x2Last; ++x)
                for (int y = G.y2First; y <= G.y2Last; ++y) {
                    const T w = stretched ? Take(G.stretch2[x][y], tag) : T(1);
                    S2 += w * (fa[x][y].ey() * fb[x][y].hx());
                    T2 += w * (fa[x][y].hx() * fb[x][y].ey());
                }
            // Area of one node. A non-zero wall kind means the grid covers half the window in that
            // direction, so the sum is doubled: with dx = 0.1 and dy = 0.2, P is 0.02 without such
            // walls, 0.04 with one and 0.08 with two.
            double P = G.dx * G.dy;
            if (ha != 0) P *= 2;
            if (va != 0) P *= 2;
            // Minus the z component of E of a times H of b. The sign is taken back by SelfOverlaps
            // and by the minus in CalcOverlaps.
            const T val = -P * (S1 - S2);
            if (self) {
                if (j == i) {
                    R1(i, i) = val;
                } else {
                    // Stops the row once the overlap is below 1e-8 of the geometric mean of the
                    // two self overlaps; pairs with smaller j are then not computed. With self
                    // overlaps of 1, a value of 1e-9 gives 1e-18 against 1e-16 and ends the loop.
                    if (std::abs(R1(i, i)) * 1e-16 * std::abs(R1(j, j)) > Mag2(val)) break;
                    R1(i, j) = R1(j, i) = val;
                }
            } else {
                R1(i, j) = val;
                R2(i, j) = P * (T1 - T2);
            }
        }
    }
    // The results are handed over only here, so the error returns above leave the caller's
    // matrices as they were.
    M1 = R1;
    if (!self) M2 = R2;
    return true;
}

// The one-dimensional counterpart works straight on the stored vectors and does not load modes
// into the engines, so the current mode and its fields stay as they are. Grids, walls and
// polarisation come from the engines and must already describe the lists.
template <class T>
bool wgFDMEngineT<T>::Overlap1D(const Array1d<wgEval*>& la, const Array1d<wgEval*>& lb, wgFDMEngineT* eb, Matrix<T>& M1,
                                Matrix<T>& M2, bool self)
{
    if (!eb) eb = this;
    const int nA = la.alloced() ? la.get_dim() : 0, nB = lb.alloced() ? lb.get_dim() : 0;
    if (nA == 0 || nB == 0) return false;
    Matrix<T> R1(nA, nB), R2;
    if (!self) R2.alloc(nA, nB);
    const int pa = pol, pb = eb->pol;
    if (dimension != eb->dimension) {
        zrerr().set("FDM 1D+z special overlaps failed - non matching dimension\n");
        return false;
    }
    // Checked in the complex build only, where PMLs really absorb. The matrices are still handed
    // back in full size, but the return value and the error mark them as unusable.
    if (kComplex && eb != this &&
        (!SameWall(lhsBC, eb->lhsBC) || !SameWall(rhsBC, eb->rhsBC) || !SameWall(botBC, eb->botBC) ||
         !SameWall(topBC, eb->topBC))) {
        // Absorbing layers of different widths make different operators:
        // their modes are not one basis.
        M1 = R1;
        if (!self) M2 = R2;
        zrerr().set("FDM 1D+z special overlaps failed - non matching boundaries or pmls\n");
        return false;
    }
    T* const tag = nullptr;
    // Modes of different polarisation do not overlap: the block below is skipped and the matrices
    // are returned as created, with success.
    const bool crossed = (pa == fdmPOL_TE && pb == fdmPOL_TM) || (pa == fdmPOL_TM && pb == fdmPOL_TE);
    if (!crossed && pa == pb && GridCount() >= 1 && eb->GridCount() >= 1) {
        const fdmMesh &ga = grids[1], &gb = eb->grids[1];
        const bool one = pa == fdmPOL_TE;
        // Node spacing along the varying direction; the other direction contributes no length here
        // and is accounted for in getNormFact.
        const double h = dimension == 2 ? ga.dy : ga.dx;
        const int x0 = one ? ga.x1First : ga.x2First, x1 = one ? ga.x1Last : ga.x2Last;
        const int y0 = one ? ga.y1First : ga.y2First, y1 = one ? ga.y1Last : ga.y2Last;
        const int ny = y1 - y0 + 1;
        // The profile: the first column (varying along y) or one value per
        // column (varying along x) of the expanded layout.
        const int len = dimension == 2 ? ny : x1 - x0 + 1;
        // One-based position of profile point k in the stored vector. Along y the points are
        // neighbours; along x they are one column of ny values apart, so ny = 3 gives 1, 4, 7.
        auto idx = [&](int k) { return dimension == 2 ? k + 1 : k * ny + 1; };
        // True when the electric field points along the varying direction. The magnetic field then
        // follows from permittivity over beta, so the permittivity has to stay inside the sum.
        const bool weighted = (pa == fdmPOL_TE && dimension == 1) || (pa == fdmPOL_TM && dimension == 2);
        // The index across the profile is fixed, since the permittivity is taken as constant in
        // that direction; Take drops the imaginary part in the real build.
        auto eps = [&](const fdmMesh& g, int k) -> T {
            return dimension == 1 ? Take(g.eps[x0 + k][2].epsX, tag) : Take(g.eps[2][y0 + k].epsY, tag);
        };
        // The stretch of the varying direction at each unknown (complex
        // build with PMLs; 1 elsewhere).
        auto stretch = [&](int k) -> T {
            if (!kComplex || !ga.pmlAny) return T(1);
            const Array1d<std::complex<double>>& s = dimension == 1 ? ga.stretchX : ga.stretchY;
            // Half-step index of the unknown: the component staggered along the varying direction
            // sits on odd places, the other on even ones. At grid index 4 that is 9 or 8. An index
            // outside the array counts as unstretched.
            const int hh = dimension == 1 ? 2 * (x0 + k) + (one ? 1 : 0) : 2 * (y0 + k) + (one ? 0 : 1);
            if (!s.alloced() || hh < s.get_lbd() || hh > s.get_ubd()) return T(1);
            return Take(s[hh], tag);
        };
        for (int i = 1; i <= nA; ++i) {
            const wgEval& a = *la[la.get_lbd() + i - 1];
            Vector<T> ua;
            a.getEvec(ua);
            const double ka = a.ko();
            const std::complex<double> ba = a.beta();
            // Same downward order as in Overlap2D, and for the same reason: the cut-off compares
            // with diagonal entries that must exist already.
            for (int j = self ? i : nB; j >= 1; --j) {
                const wgEval& b = *lb[lb.get_lbd() + j - 1];
                Vector<T> ub;
                b.getEvec(ub);
                // The last profile point has the largest index, so testing it covers the whole
                // sum.
                if (ua.size() < idx(len - 1) || ub.size() < idx(len - 1)) {
                    zrerr().set("FDM 1D+z special overlaps failed - field vectors dont match\n");
                    return false;
                }
                const std::complex<double> bb = b.beta();
                T sA(0), sB(0);
                for (int k = 0; k < len; ++k) {
                    const T p = kComplex ? stretch(k) * (ua[idx(k)] * ub[idx(k)]) : ua[idx(k)] * ub[idx(k)];
                    // The same product is weighted once with the permittivity of each guide. The
                    // two sums differ only when the guides do.
                    sA += weighted ? p * eps(ga, k) : p;
                    sB += weighted ? p * eps(gb, k) : p;
                }
                T v1, v2;
                if (weighted) {
                    // v1 takes the magnetic field from mode b and therefore uses b's permittivity
                    // and beta; v2 takes it from a. Only the magnitude of beta enters, which keeps
                    // the value real in the real build; CalcOverlaps divides by the missing phase.
                    v1 = -ka * sB * h / (kZ0 * std::abs(bb));
                    v2 = ka * sA * h / (kZ0 * std::abs(ba));
                } else {
                    // Here the magnetic field is proportional to beta itself. beta squared over
                    // its magnitude, divided later by the phase of beta, gives beta back: for beta
                    // = 2i it is -4 / 2 = -2, and -2 / i = 2i.
                    v1 = -Take(bb * bb, tag) / std::abs(bb) * sA * h / (kZ0 * ka);
                    v2 = Take(ba * ba, tag) / std::abs(ba) * sA * h / (kZ0 * ka);
                }
                if (self) {
                    if (j == i) {
                        R1(i, i) = v1;
                    } else {
                        // The same relative cut-off as in Overlap2D: a negligible overlap ends the
                        // row.
                        if (std::abs(R1(i, i)) * 1e-16 * std::abs(R1(j, j)) > Mag2(v1)) break;
                        R1(i, j) = R1(j, i) = v1;
                    }
                } else {
                    R1(i, j) = v1;
                    R2(i, j) = v2;
                }
            }
        }
    }
    M1 = R1;
    if (!self) M2 = R2;
    return true;
}

// Overlaps of a mode list with itself, for either kind of grid. Both routines put a minus in front
// of their first matrix, so the sign is turned here: -0.5 becomes 0.5.
template <class T>
bool wgFDMEngineT<T>::SelfOverlaps(const Array1d<wgEval*>& modes, Matrix<T>& O)
{
    Matrix<T> unused;
    const bool ok = dimension == 0 ? Overlap2D(modes, modes, this, O, unused, true)
                                   : Overlap1D(modes, modes, this, O, unused, true);
    if (!ok) {
        // A message set further down is more precise, so the general one is used only when the
        // error record is empty.
        if (!zrerr()) zrerr().set("FDM engine: the self overlaps of the modes could not be formed\n");
        return false;
    }
    for (int i = 1; i <= O.get_rows(); ++i)
        for (int j = 1; j <= O.get_cols(); ++j) O(i, j) = -O(i, j);
    return true;
}

// Joint overlaps between this engine's modes and those of another FDM engine. Two matrices are
// computed and the six results are derived from them by sign, phase and transposition. P1 to P4
// have one row per mode of theirs and one column per mode of mine; P5 and P6 are the other way
// round.
template <class T>
bool wgFDMEngineT<T>::CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& mine, const Array1d<wgEval*>& theirs,
                                   Matrix<cx>& P1, Matrix<cx>& P2, Matrix<cx>& P3, Matrix<cx>& P4, Matrix<cx>& P5,
                                   Matrix<cx>& P6, double hTiltSum, double vTiltSum, double xOff, double yOff)
{
    // Written as a negated equality so that a NaN is refused too, which a test for non-zero
    // magnitude above a limit would let through.
    for (double d : {hTiltSum, vTiltSum, xOff, yOff})
        if (!(d == 0)) {
            zrerr().set("FDM Special Overlaps cant do joint tilts or offsets\n");
            return false;
        }
    // The cast yields null when the other engine has a different number type or is of another
    // kind; a null argument means both lists belong to this engine.
    wgFDMEngineT* eb = other ? dynamic_cast<wgFDMEngineT*>(other) : this;
    const int nA = mine.alloced() ? mine.get_dim() : 0, nB = theirs.alloced() ? theirs.get_dim() : 0;
    if (nA == 0 || nB == 0) {
        zrerr().set("FDM Special Overlaps: a mode list is empty\n");
        return false;
    }
    if (!eb) {
        zrerr().set("FDM Special Overlaps cannot mix real and complex mode lists\n");
        return false;
    }
    const wgEval& a1 = *mine[mine.get_lbd()];
    const wgEval& b1 = *theirs[theirs.get_lbd()];
    // Loading the first mode of each list brings the engines' guide, dimension and grids in line
    // with the lists before anything is read from them.
    if (!TakeMode(a1) || !eb->TakeMode(b1)) return false;
    double wA = 0, hA = 0, wB = 0, hB = 0;
    if (guideCopy) guideCopy->GetSize(wA, hA);
    if (eb->guideCopy) eb->guideCopy->GetSize(wB, hB);
    // Relative limit, and only for directions in which the modes vary. Two widths of about 5 may
    // differ by 1e-7. The strict comparison lets two zero sizes pass.
    if ((dimension == 0 || dimension == 1) && std::fabs(wA - wB) > (wA + wB) * 1e-8) {
        zrerr().set("FDM Special Overlaps dont work with different width waveguides\n");
        return false;
    }
    if ((dimension == 0 || dimension == 2) && std::fabs(hA - hB) > (hA + hB) * 1e-8) {
        zrerr().set("FDM Special Overlaps dont work with different height waveguides\n");
        return false;
    }
    Matrix<T> M1, M2;
    const bool ok =
        dimension == 0 ? Overlap2D(mine, theirs, eb, M1, M2, false) : Overlap1D(mine, theirs, eb, M1, M2, false);
    // The sizes are verified because the loops below index M1 and M2 by the list lengths.
    if (!ok || zrerr() || M1.get_rows() != nA || M1.get_cols() != nB || M2.get_rows() != nA || M2.get_cols() != nB) {
        if (!zrerr()) zrerr().set("FDM Special Overlaps: the overlaps of these mode lists could not be formed\n");
        return false;
    }
    // Unit phase of a propagation constant, taken as 1 for beta = 0 to avoid dividing by zero.
    auto ph = [](const cx& b) { return std::abs(b) > 0 ? b / std::abs(b) : cx(1, 0); };
    Matrix<cx> Q1(nB, nA), Q2(nB, nA), Q3(nB, nA), Q4(nB, nA), Q5(nA, nB), Q6(nA, nB);
    for (int i = 1; i <= nB; ++i) {
        const wgEval& b = *theirs[theirs.get_lbd() + i - 1];
        for (int j = 1; j <= nA; ++j) {
            const wgEval& a = *mine[mine.get_lbd() + j - 1];
            // Rows and columns swap here: (i, j) is mode i of theirs and mode j of mine. The
            // stored vectors lack their phase factors, so both are multiplied in. The divisor
            // belongs to the mode that supplied the magnetic field: b for M1, a for M2.
            Q2(i, j) = -M1(j, i) * a.evecPhase * b.evecPhase / ph(b.beta());
            Q1(i, j) = -M2(j, i) * a.evecPhase * b.evecPhase / ph(a.beta());
            Q3(i, j) = Q1(i, j);
            Q4(i, j) = -Q2(i, j);
            Q5(j, i) = Q2(i, j);
            Q6(j, i) = Q1(i, j);
        }
    }
    // Outputs are assigned at the very end, so a failed call leaves the caller's matrices
    // unchanged.
    P1 = Q1, P2 = Q2, P3 = Q3, P4 = Q4, P5 = Q5, P6 = Q6;
    return !zrerr();
}

// ---------------------------------------------------------------- mode data

template <class T>
void wgFDMEngineT<T>::CalcModeData(wgModeData& data, int& done)
{
    // If the fields cannot be built, data and done stay as they were and the reason is in the
    // error record.
    if (!BuildFields()) return;
    const fdmMesh& M = CurrentGrid();
    fdmStoreModeData(fdmCalcModeData(M, fieldArrays, M.lambda), data, done);
}

template <class T>
bool wgFDMEngineT<T>::getNormFact(cx& factor)
{
    // The mode's field is the stored vector times its phase factor; the
    // profile builder divides by the factor returned.  A profile along one
    // direction is repeated over the window's other extent, so its unit
    // one-dimensional overlap becomes a unit overlap over the cross-section
    // when it is also divided by the root of that extent.
    factor = phaseFactor == cx(0, 0) ? cx(1, 0) : cx(1, 0) / phaseFactor;
    // The owner's guide is preferred over the engine's copy. Without either, both sizes stay 0 and
    // the factor is not scaled. For a profile along x in a window of height 4 the factor is
    // doubled.
    double width = 0, height = 0;
    if (WGuide* g = OwnerGuide() ? OwnerGuide() : guideCopy.get()) g->GetSize(width, height);
    if (dimension == 1 && height > 0) factor *= std::sqrt(height);
    if (dimension == 2 && width > 0) factor *= std::sqrt(width);
    return true;
}

template <class T>
void wgFDMEngineT<T>::AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineData<T>& out, unsigned flags)
{
    (void)flags;
    // Builds the fields on demand, so the call does not depend on an earlier request. Failures
    // leave out unfilled, and an error already recorded is not replaced by the message about nseg.
    if (!BuildFields()) return;
    if (nseg < 1) {
        if (!zrerr()) zrerr().set("nyseg not set while building 2d mode profile\n");
        return;
    }
    fdmAmplitudeLine(CurrentGrid(), fieldArrays, startValue, hsymUsed, vsymUsed, x, y0, y1, nseg, out);
}

// The member templates are defined in this source file, so other translation units can link to
// them only through these explicit instantiations. A member added above needs a matching line here
// if it is used elsewhere.
#define FDM_OVERLAP_MEMBERS(T)                                                                                   \
    template bool wgFDMEngineT<T>::BuildFields();                                                                \
    template bool wgFDMEngineT<T>::TakeMode(const wgEval&);                                                      \
    template bool wgFDMEngineT<T>::Overlap2D(const Array1d<wgEval*>&, const Array1d<wgEval*>&, wgFDMEngineT<T>*, \
                                             Matrix<T>&, Matrix<T>&, bool);                                      \
    template bool wgFDMEngineT<T>::Overlap1D(const Array1d<wgEval*>&, const Array1d<wgEval*>&, wgFDMEngineT<T>*, \
                                             Matrix<T>&, Matrix<T>&, bool);                                      \
    template bool wgFDMEngineT<T>::SelfOverlaps(const Array1d<wgEval*>&, Matrix<T>&);                            \
    template bool wgFDMEngineT<T>::CalcOverlaps(wgCalcEngine*, const Array1d<wgEval*>&, const Array1d<wgEval*>&, \
                                                Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, Matrix<cx>&, \
                                                Matrix<cx>&, double, double, double, double);                    \
    template void wgFDMEngineT<T>::CalcModeData(wgModeData&, int&);                                              \
    template bool wgFDMEngineT<T>::getNormFact(cx&);                                                             \
    template void wgFDMEngineT<T>::AmplitudeLine(double, double, double, int, wgFieldLineData<T>&, unsigned);
// One set for the real build and one for the complex build, the two number types Take and Mag2 are
// written for.
FDM_OVERLAP_MEMBERS(double)
FDM_OVERLAP_MEMBERS(std::complex<double>)
#undef FDM_OVERLAP_MEMBERS
