// The real finite-difference engine's eigen solves: the mode search in
// chunks, the clean-up of the found list (duplicates out, degenerate modes
// orthonormalised), the polish of one mode, and the comparison of two modes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgkernels.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmengine.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmparms.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/platform/zrsysinfo.h"

namespace {

constexpr double kUnbounded = 1e50;

void StepInterface(void*) { wgRunStep(); }

double Tolerance()
{
    double t = wgErrLim;
    if (!(t >= 1e-12)) t = 1e-12;
    if (!(t < 0.1)) t = 0.0999;
    return t;
}

bool AnyTransparent(const fdmMesh& m)
{
    return m.bcLeft == fdmTRANSPARENT || m.bcRight == fdmTRANSPARENT || m.bcBottom == fdmTRANSPARENT ||
           m.bcTop == fdmTRANSPARENT;
}

double gBudget = -1;  // bytes; negative: from the machine

double SearchMemoryBudget()
{
    if (gBudget >= 0) return gBudget;
    const double phys = zrGetPhysicalMemoryInstalled();
    const double room = zrGetVirtualAddressSpaceLimit() - zrGetTotalMemoryAllocated();
    double b = 0.5 * phys;
    if (room > 0) b = std::min(b, 0.7 * room);
    return b > 0 ? b : 0;
}

inline double Mag2(double x) { return x * x; }
inline double Mag2(const std::complex<double>& x) { return std::norm(x); }

// The record a complex mode publishes (nxres, nyres, rixTol in entries 3-4,
// overSample, dimension), kept in the mode itself so that every mode shows
// its own values for as long as it lives.
constexpr int kPublishInts = 6;

// The search solves on the mode list's grid and, in a one-dimensional run,
// takes TE or TM from the mode list's TE-fraction window: where that differs
// from what the solver parameters' text asks for, the user is told which
// values are used.
void ReportGridOverride(const wgSolverParms& svp, const wgZidodParms& zp)
{
    fdmParms asked;
    if (!SolverParms2FDM(svp, asked)) return;
    const int nx = zp.nx.GetValue(), ny = zp.ny.GetValue();
    const bool oneD = asked.dimension == 1 || asked.dimension == 2;
    // A one-dimensional run has no steps across its uniform direction.
    const bool xDiffers = asked.nxres != nx && asked.dimension != 2;
    const bool yDiffers = asked.nyres != ny && asked.dimension != 1;
    if (xDiffers || yDiffers)
        calcDiagnostics.set(
            "FDM Solver: solving on the mode list's grid %d x %d (mlp.nx, mlp.ny), not on the %d x %d of the solver "
            "parameters\n",
            nx, ny, asked.nxres, asked.nyres);
    if (oneD) {
        const int minTE = zp.mintefrac.GetValue();
        const int pol = minTE < 50 ? 2 : 1;
        if (asked.pol != pol)
            calcDiagnostics.set(
                "FDM Solver: one-dimensional run solved for %s modes, as the mode list's minimum TE fraction "
                "(mlp.mintefrac %d) asks, not for the polarisation %d of the solver parameters\n",
                pol == 1 ? "TE" : "TM", minTE, asked.pol);
    }
}

}  // namespace

void fdmSetSearchMemoryBudget(double bytes) { gBudget = bytes; }

// ---------------------------------------------------------------- modes in and out

template <class T>
int wgFDMEngineT<T>::SymmetryGridIndex(const wgEval& mode, int verticalWall, int horizontalWall)
{
    // The grids of a symmetry code 3 plane come in the order electric wall,
    // magnetic wall; with both planes so, the x plane's kind varies fastest.
    const int H = mode.solverParms.hsymmetry, V = mode.solverParms.vsymmetry;
    const bool hOk = horizontalWall == 1 || horizontalWall == 2, vOk = verticalWall == 1 || verticalWall == 2;
    if ((H == 3 && !hOk) || (V == 3 && !vOk)) {
        zrerr().set("FDM mesh\n");
        return 1;
    }
    if (H == 3 && V == 3) return horizontalWall + 2 * (verticalWall - 1);
    if (H == 3) return horizontalWall;
    if (V == 3) return verticalWall;
    return 1;
}

template <class T>
void wgFDMEngineT<T>::SetFromEval(const wgEval& mode, int bcKind)
{
    startValue = mode.rawEval();
    phaseFactor = mode.evecPhase;
    vectorValid = false;
    fieldsReady = false;
    if (!fdmIsFDMFamily(mode.solverParms.solvid) || !fdmIsFDMFamily(origsvp.solvid)) return;
    if ((mode.solverParms.solvid ^ origsvp.solvid) & wgSOLVER_COMPLEX) {
        // The stored vector is of the other number kind: nothing of it is taken.
        zrerr().set("Complex FDM solver can not be used to polish modes obtained by Real FDM solver and visa versa.");
        eigVectors.unalloc();
        return;
    }
    int hWall = 0, vWall = 0;
    if (!GetEvalBCs(lhsBC, rhsBC, topBC, botBC, hWall, vWall, mode, bcKind)) {
        gridIndex = 1;
        return;
    }
    hsymUsed = hWall;
    vsymUsed = vWall;
    // A mode without a field vector is still solved on the grid of its own
    // symmetry case: a grid left from an earlier mode may be another case's.
    gridIndex = SymmetryGridIndex(mode, vWall, hWall);
    if (gridIndex < 1 || gridIndex > std::max(GridCount(), 1)) gridIndex = 1;
    if (origsvp.hsymmetry != mode.solverParms.hsymmetry || origsvp.vsymmetry != mode.solverParms.vsymmetry) return;
    if (mode.hasEvec()) {
        mode.getEvec(eigVectors);
        vectorValid = !zrerr();
    } else {
        // No stale start vector of another mode.
        eigVectors.unalloc();
    }
}

template <class T>
void wgFDMEngineT<T>::StoreInEval(wgEval& mode)
{
    if (vectorValid && eigVectors.alloced()) {
        // Unit length, first non-zero entry real and positive; a vector
        // without field has no direction to normalise.
        bool any = false;
        for (int q = 1; q <= eigVectors.size() && !any; ++q) any = Mag2(eigVectors[q]) > 0;
        if (any) wgNormaliseEvec(eigVectors);
        mode.setEvec(eigVectors);
    }
    PutEvalBCs(mode, lhsBC, rhsBC, topBC, botBC, hsymUsed, vsymUsed);
    mode.evecPhase = phaseFactor;
    // The settings the mode publishes (both engines), kept with the mode.
    fdmParms p;
    if (fdmIsFDMFamily(origsvp.solvid) && SolverParms2FDM(origsvp, p)) {
        mode.engineIntsB.alloc(1, kPublishInts);
        mode.engineIntsB[1] = p.nxres;
        mode.engineIntsB[2] = p.nyres;
        std::memcpy(&mode.engineIntsB[3], &p.rixTol, sizeof(double));
        mode.engineIntsB[5] = p.overSample;
        mode.engineIntsB[6] = p.dimension;
    }
}

// ---------------------------------------------------------------- one grid

template <class T>
bool wgFDMEngineT<T>::SolveGridModes(int request, double upper, double lower, std::vector<wgEval>& found, bool mainPass,
                                     int j)
{
    fdmMesh& M = grids[j];
    // The curvature and the run scope are restored on every path.
    struct Keep {
        fdmMesh& m;
        double curv;
        ~Keep() { m.hCurv = curv; }
    } keep{M, M.hCurv};
    fdmRunScope scope(StepInterface, nullptr);
    if (!mainPass) M.hCurv *= 1.1;
    convergedCount = 0;
    gridIndex = j;
    if (zrerr()) return false;
    if (int64_t(M.nx) * int64_t(M.ny) / 4 + 2 < int64_t(request)) {
        zrerr().set(
            "Mode Solver failed to find the number of modes required. Please try to increase the resolution.\n");
        return false;
    }
    if (lower >= upper) {
        zrerr().set("bad eff-index range in ZIDOD options\n");
        return false;
    }
    const bool transparent = AnyTransparent(M);
    const bool rootUp = transparent && std::sqrt(startValue).imag() >= 0;
    // Beyond the list's count the eigen solve asks for a few spare modes:
    // they complete a degenerate group that the count would cut and bring
    // the nearest roots below the last wanted one to the engine's checks.
    // More of them cost back-solves and orthogonalisation (the spectrum
    // below the guided modes is dense, and every wanted mode there widens
    // the subspace), and the list keeps only its count; eight spares are
    // kept where a polarisation filter may drop modes, since a second pass
    // would cost a whole solve.
    const int want = mainPass ? (request > 2 ? request + spareModes : std::max(request, 1)) : 1;
    const double lambda = origsvp.lambda.GetValue();
    SparseMatrix<T> A, B;
    fdmBuildOperator(A, B, lambda, M, dimension, pol, M.bcLeft, M.bcRight, M.bcBottom, M.bcTop, startValue);
    if (zrerr()) return false;
    const double sigma0 = upper < kUnbounded ? wgBeta2FromEval(upper, lambda) : M.betaSqMax;
    const int64_t L = FdmUnknownCount(M, dimension, pol);
    const int64_t order = A.nrows;
    // A long list is found in several chunks when memory is short; a chunk
    // always asks for at least one mode.
    // A complex unknown takes twice the bytes: half the modes per chunk.
    const double chunk = SearchMemoryBudget() / (kComplex ? 500.0 : 250.0) / double(M.nx) / double(M.ny);
    int nev = want;
    if (chunk < double(want)) {
        nev = std::max(1, int(std::min(chunk, double(want))));
        if (kComplex) {
            calcDiagnostics.set(
                "FDMSolver: not enough memory to calculate all modes in one go.\n The program will calculate them in "
                "chunks - may be slow\n");
        } else {
            calcDiagnostics.set(
                "There is not enough memory to calculate all the modes in one go. \n The program will calculate them "
                "in chunks\n");
            calcDiagnostics.set("Calculations can be slow\n");
        }
    }
    std::vector<std::complex<double>> values;
    std::vector<T> vectors;
    int count = 0;
    // k0^2 times the smallest permittivity of the window: the modes past the
    // first few of a guide lie near or below it, so the eigen solve may try
    // a shift between it and sigma0 (it checks that the answer is the same).
    double floor = 0;
    if (mainPass && nev >= 3 && lambda > 0) {
        double epsMin = std::numeric_limits<double>::infinity();
        for (int i = 0; i < M.nx; ++i)
            for (int k = 0; k < M.ny; ++k) {
                const fdmEpsilon& e = M.eps[i][k];
                epsMin = std::min({epsMin, e.epsX.real(), e.epsY.real(), e.epsZ.real()});
            }
        const double kk = 2 * M_PI / lambda;
        if (std::isfinite(epsMin) && epsMin > 0) floor = kk * kk * epsMin;
    }
    std::vector<T> start;
    const bool primed = mainPass && PriorStart(j, order, start);
    if (zrerr()) return false;
    if (!fdmSparseEigs(A, B, nev, std::complex<double>(sigma0 + 1e-12, 0), Tolerance(), false, values,
                       vectors, count,
                       kComplex ? ReportEigensolverError : ReportFDMSolverError, &lastStats, floor,
                       primed ? &start : nullptr))
        return false;
    searchStats.Add(lastStats);
    convergedCount = count;
    std::vector<T> expanded;
    const int got = int(values.size());
    if (!M.ExpandEigenvectors(dimension, vectors, expanded, got, pol, order) ||
        int64_t(expanded.size()) != int64_t(got) * L) {
        ZRCODEERROR("FDM: eigenvector layout");
        return false;
    }
    vectorLength = L;
    if (mainPass) {
        KeepModes(j, expanded, got);
        if (zrerr()) return false;
    }
    eigVectors.alloc(int(L));
    for (int i = 0; i < got; ++i) {
        std::copy(expanded.begin() + int64_t(i) * L, expanded.begin() + int64_t(i + 1) * L, eigVectors.get_block());
        vectorValid = !zrerr();
        if (!mainPass) {
            startValue = values[0];
            continue;
        }
        if (origsvp.hsymmetry != 0 && (M.bcRight == fdmMETAL || M.bcRight == fdmMAGWALL)) hsymUsed = M.bcRight;
        if (origsvp.vsymmetry != 0 && (M.bcTop == fdmMETAL || M.bcTop == fdmMAGWALL)) vsymUsed = M.bcTop;
        startValue = values[size_t(i)];
        if (transparent && std::fabs(M.hCurv) >= 1e-12) {
            std::complex<double> s = std::sqrt(startValue);
            if (s.imag() < 0 && rootUp) s = std::conj(s);
            startValue = s * s;
        }
        wgEval mode(true);
        mode.SetRawEval(startValue, origsvp);
        const std::complex<double> b = mode.beta();
        phaseFactor = std::abs(b) > 0 ? std::sqrt(b / std::abs(b)) : std::complex<double>(1, 0);
        if (values[size_t(i)].real() != 0) {
            StoreInEval(mode);
            found.push_back(mode);
        }
    }
    return !zrerr();
}

template <class T>
void wgFDMEngineT<T>::KeepModes(int j, const std::vector<T>& vectors, int got)
{
    // A grid beyond the few symmetry cases, or a profile run (one line of
    // the window), is not kept; what grid j kept before is let go.
    if (j < 1 || j > 4) return;
    if (priorModes.size() < size_t(j)) priorModes.resize(size_t(j));
    PriorModes& p = priorModes[size_t(j - 1)];
    p.sum.unalloc();
    const int64_t L = vectorLength;
    if (dimension != 0 || got < 1 || !guideCopy || L < 1 || int64_t(got) * L > int64_t(vectors.size())) return;
    try {
        // The grid's geometry is all that carrying a vector over reads:
        // the permittivities and stretch factors are not kept.
        p.mesh = grids[j];
        p.mesh.eps.unalloc();
        p.mesh.stretchX.unalloc();
        p.mesh.stretchY.unalloc();
        p.mesh.stretch1.unalloc();
        p.mesh.stretch2.unalloc();
        p.guide = guideCopy->GetCheckSum(2, materbase);
        p.lambda = origsvp.lambda.GetValue();
        p.pol = pol;
        std::vector<T> sum(size_t(L), T(0));
        for (int i = 0; i < got; ++i) {
            const T* v = vectors.data() + int64_t(i) * L;
            double n2 = 0;
            for (int64_t q = 0; q < L; ++q) n2 += std::norm(v[q]);
            if (!(n2 > 0) || !std::isfinite(n2)) continue;
            const double w = 1 / std::sqrt(n2);
            for (int64_t q = 0; q < L; ++q) sum[size_t(q)] += w * v[q];
        }
        p.sum.alloc(static_cast<int>(L));
        std::copy(sum.begin(), sum.end(), p.sum.get_block());
    } catch (const std::bad_alloc&) {
        p.sum.unalloc();  // nothing kept: the next search starts from nothing
    }
}

template <class T>
bool wgFDMEngineT<T>::PriorStart(int j, int64_t order, std::vector<T>& start)
{
    if (j < 1 || !guideCopy || dimension != 0 || priorModes.size() < size_t(j)) return false;
    const PriorModes& p = priorModes[size_t(j - 1)];
    const fdmMesh& M = grids[j];
    // Only a search of the whole cross-section in the same window, walls
    // and wavelength on a coarser grid: its modes are then those of this
    // grid but for the discretisation.
    if (!p.sum.alloced() || p.sum.size() >= order || p.pol != pol || p.lambda != origsvp.lambda.GetValue() ||
        p.mesh.width != M.width ||
        p.mesh.height != M.height || p.mesh.hCurv != M.hCurv || p.mesh.bcLeft != M.bcLeft ||
        p.mesh.bcRight != M.bcRight || p.mesh.bcBottom != M.bcBottom || p.mesh.bcTop != M.bcTop ||
        FdmUnknownCount(M, 0, pol) != order || p.sum.size() != FdmUnknownCount(p.mesh, 0, pol))
        return false;
    const CheckSum now = guideCopy->GetCheckSum(2, materbase);
    if (zrerr() || now != p.guide) return false;
    const int keepIndex = gridIndex;
    const Vector<T> keepStart = startVector;
    gridIndex = j;
    ResampleStartVector(p.mesh, p.sum);
    bool any = false;
    if (startVector.size() == order) {
        std::vector<T> s(static_cast<size_t>(order));
        for (int q = 0; q < startVector.size(); ++q) {
            s[size_t(q)] = startVector[q + 1];
            any = any || !(s[size_t(q)] == T(0));
        }
        if (any) start.swap(s);
    }
    startVector = keepStart;
    gridIndex = keepIndex;
    return any;
}

template <class T>
void wgFDMEngineT<T>::RunSearchPass(int request, double upper, double lower, std::vector<wgEval>& found)
{
    for (int j = 1; j <= GridCount(); ++j) {
        fdmMesh& M = grids[j];
        if (AnyTransparent(M)) {
            int* sides[4] = {&M.bcLeft, &M.bcRight, &M.bcBottom, &M.bcTop};
            bool was[4];
            for (int s = 0; s < 4; ++s) {
                was[s] = *sides[s] == fdmTRANSPARENT;
                if (was[s]) *sides[s] = fdmMETAL;
            }
            SolveGridModes(request, upper, lower, found, false, j);
            for (int s = 0; s < 4; ++s)
                if (was[s]) *sides[s] = fdmTRANSPARENT;
        }
        if (zrerr()) return;
        SolveGridModes(request, upper, lower, found, true, j);
        if (zrerr()) return;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const wgEval& a, const wgEval& b) { return a.rawReal() > b.rawReal(); });
}

// ---------------------------------------------------------------- clean-up

template <class T>
void wgFDMEngineT<T>::OrthonormaliseGroup(std::vector<std::vector<T>>& v, std::vector<bool>& negative,
                                          const std::vector<std::vector<T>>& u, const Matrix<T>& G)
{
    const int c = int(u.size());
    Matrix<T> W = G;
    v.assign(size_t(c), std::vector<T>());
    negative.assign(size_t(c), false);
    for (int i = 1; i <= c; ++i) {
        T p = G(i, i);
        for (int k = 1; k < i; ++k) {
            const T w = W(i, k);
            if (!(Mag2(w) / Mag2(G(i, i)) > 1e-26)) continue;
            p -= w * w;
            for (int t = i + 1; t <= c; ++t) W(t, i) -= w * W(t, k);
        }
        if (Mag2(p) == 0) p = G(i, i) * 1e-14;
        T h(0);
        if constexpr (kComplex) {
            // Principal root: the products are unconjugated, no pivot is negative.
            if (p != T(0)) h = T(1) / std::sqrt(p);
        } else {
            if (p < 0) negative[size_t(i - 1)] = true, p = -p;
            h = p > 0 ? 1.0 / std::sqrt(p) : 0.0;
        }
        std::vector<T> vi = u[size_t(i - 1)];
        if (G(i, i) != T(0))
            for (int k = 1; k < i; ++k) {
                const T w = W(i, k);
                const std::vector<T>& vk = v[size_t(k - 1)];
                for (size_t q = 0; q < vi.size(); ++q) vi[q] -= w * vk[q];
            }
        for (T& x : vi) x *= h;
        v[size_t(i - 1)] = std::move(vi);
        for (int t = i + 1; t <= c; ++t) W(t, i) *= h;
    }
}

template <class T>
void wgFDMEngineT<T>::CleanModeList(std::vector<wgEval>& found)
{
    int N = int(found.size());
    if (N == 0) return;
    Matrix<T> O;
    {
        Array1d<wgEval*> list(1, N);
        for (int i = 1; i <= N; ++i) list[i] = &found[size_t(i - 1)];
        if (!SelfOverlaps(list, O)) return;
    }
    // Duplicates: the same field twice (a mode found again at a chunk's shift).
    for (bool again = true; again;) {
        again = false;
        for (int j = 1; j <= N && !again; ++j)
            for (int k = j + 1; k <= N && !again; ++k) {
                const double d = std::abs(O(j, j)) * std::abs(O(k, k));
                if (d > 0 && std::fabs(Mag2(O(j, k)) / d - 1) < 1e-4) {
                    found.erase(found.begin() + (k - 1));
                    Matrix<T> R(N - 1, N - 1);
                    for (int a = 1, ra = 1; a <= N; ++a) {
                        if (a == k) continue;
                        for (int b = 1, rb = 1; b <= N; ++b) {
                            if (b == k) continue;
                            R(ra, rb++) = O(a, b);
                        }
                        ++ra;
                    }
                    --N;
                    O = R;
                    again = N > 1;
                }
            }
    }
    // Normalise; modes of one eigenvalue whose fields overlap are made orthonormal.
    for (int e = 1; e <= N;) {
        wgEval& me = found[size_t(e - 1)];
        const double ko = me.ko();
        int g = e;
        while (g + 1 <= N) {
            const int k = g + 1;
            const std::complex<double> dv = found[size_t(k - 1)].rawEval() - me.rawEval();
            if (Mag2(O(e, k)) >= 1e-16 * std::abs(O(e, e)) * std::abs(O(k, k)) && std::norm(dv) <= 1e-10 * ko * ko)
                g = k;
            else
                break;
        }
        if (g > e) {
            const int c = g - e + 1;
            std::vector<std::vector<T>> u(static_cast<size_t>(c)), v;
            Matrix<T> G(c, c);
            for (int a = 0; a < c; ++a) {
                Vector<T> x;
                found[size_t(e - 1 + a)].getEvec(x);
                u[size_t(a)].assign(x.get_block(), x.get_block() + x.size());
                for (int b = 0; b < c; ++b) G(a + 1, b + 1) = O(e + a, e + b);
            }
            std::vector<bool> negative;
            OrthonormaliseGroup(v, negative, u, G);
            for (int a = 0; a < c; ++a) {
                wgEval& m = found[size_t(e - 1 + a)];
                if (!kComplex) {
                    phaseFactor = negative[size_t(a)] ? std::complex<double>(0, -1) : std::complex<double>(1, 0);
                    m.evecPhase = phaseFactor;
                }
                Vector<T> x(int(v[size_t(a)].size()));
                std::copy(v[size_t(a)].begin(), v[size_t(a)].end(), x.get_block());
                m.setEvec(x);
            }
            e = g + 1;
        } else {
            Vector<T> x;
            me.getEvec(x);
            T s(0);
            if constexpr (kComplex) {
                // Unit unconjugated self overlap; the root's sign follows
                // the larger of its parts.
                s = std::sqrt(O(e, e));
                const double big = std::fabs(s.real()) >= std::fabs(s.imag()) ? s.real() : s.imag();
                if (big < 0) s = -s;
            } else {
                if (O(e, e) < 0) {
                    const std::complex<double> b = me.beta();
                    phaseFactor = std::sqrt(-b / std::abs(b));
                    me.evecPhase = phaseFactor;
                }
                s = std::sqrt(std::fabs(O(e, e)));
            }
            if (std::abs(s) > 0)
                for (int q = 1; q <= x.size(); ++q) x[q] /= s;
            me.setEvec(x);
            e = e + 1;
        }
    }
}

// ---------------------------------------------------------------- the search

template <class T>
void wgFDMEngineT<T>::FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                                wgBasisSetContext* ctx)
{
    fdmRunScope scope(StepInterface, nullptr);
    searchStats = fdmEigenStats();
    if (!fdmIsFDMFamily(origsvp.solvid)) {
        ZRCODEERROR("wgFDMEngine::FindModes");
        return;
    }
    ReportGridOverride(origsvp, zp);
    SearchSettings(origsvp, zp, true);
    {
        const wgSolverParms p = origsvp;
        SetCalcParms(p, materbase);
    }
    UpdateEngine();
    double upper = kUnbounded, lower = -kUnbounded;
    zp.GetEvRange(upper, lower);
    // The solve is shifted to the top of the range and finds the modes
    // nearest the shift, on both sides of it: only those within the range
    // count toward the modes asked for.
    const double top = upper, bottom = lower;
    int request = zp.maxnmodes.GetValue();
    if (zrerr()) return;
    if (lower >= upper) {
        zrerr().set("bad eff-index range in ZIDOD options\n");
        return;
    }
    if (!guideCopy) return;
    std::vector<wgEval> found;
    const int minTE = zp.mintefrac.GetValue(), maxTE = zp.maxtefrac.GetValue();
    const int maxN = zp.maxnmodes.GetValue();
    spareModes = minTE > 0 || maxTE < 100 ? 8 : 4;
    if (maxN > 0) {
        for (;;) {
            const size_t before = found.size();
            RunSearchPass(request, upper, lower, found);
            if (!zrerr() && found.size() == before) zrerr().set("FDM Solver: failed to find enough modes\n");
            if (zrerr()) break;
            upper = wgEvalFromBeta2(found.back().rawReal(), origsvp.lambda.GetValue());
            if (request < 900) request *= 2;
            CleanModeList(found);
            if (zrerr()) break;
            int accepted = 0;
            for (wgEval& m : found) {
                SetFromEval(m, 2);
                wgModeData d;
                int done = 0;
                CalcModeData(d, done);
                m.modedata.tefrac = d.tefrac;
                const double x = m.reval();
                const bool inRange = (top >= kUnbounded || x <= top) && (bottom <= -kUnbounded || x >= bottom);
                if (inRange && d.tefrac >= minTE && d.tefrac <= maxTE) ++accepted;
            }
            if (zrerr() || accepted >= zp.maxnmodes.GetValue()) break;
        }
    }
    if (!zrerr()) {
        for (wgEval& m : found) {
            m.solverParms = origsvp;
            if (WGuide* node = OwnerGuide())
                m.StampGuide(*node, materbase);
            else
                m.StampGuide(*guideCopy, materbase);
            m.profile.nx = zp.nx.GetValue();
            m.profile.ny = zp.ny.GetValue();
            if (!perMode) continue;
            const bool more = perMode(m, 0, ctx);
            if (progress) {
                ZidodProgress p;
                p.phase = 2;
                progress(p);
            }
            if (!more) break;
        }
    }
    if (!zrerr()) fieldsReady = false;
}

// The search solves on the mode list's grid (and, in a one-dimensional
// run, in the polarisation its TE-fraction window asks for).
template <class T>
void wgFDMEngineT<T>::SearchSettings(wgSolverParms& svp, const wgZidodParms& zp, bool report) const
{
    if (fdmIsFDMFamily(svp.solvid)) ZidodParms2FDM(svp, zp, report);
}

// ---------------------------------------------------------------- one mode

template <class T>
void wgFDMEngineT<T>::SolveOneMode(bool useStartVector)
{
    fdmRunScope scope(StepInterface, nullptr);
    if (gridIndex < 1 || gridIndex > GridCount()) {
        zrerr().set("FDM engine: no grid to solve on\n");
        return;
    }
    const bool rootUp = std::sqrt(startValue).imag() > 0;
    fdmMesh& M = CurrentGrid();
    for (int* s : {&M.bcLeft, &M.bcRight, &M.bcBottom, &M.bcTop})
        if (*s < 1) *s = fdmMETAL;
    SparseMatrix<T> A, B;
    fdmBuildOperator(A, B, origsvp.lambda.GetValue(), M, dimension, pol, M.bcLeft, M.bcRight, M.bcBottom, M.bcTop,
                     startValue);
    if (zrerr()) return;
    const int64_t order = A.nrows;
    std::vector<T> start;
    bool polish = false;
    if (useStartVector && startVector.size() >= order) {
        start.assign(startVector.get_block(), startVector.get_block() + order);
        polish = true;
    } else if (!useStartVector && eigVectors.size() >= order && order > 0) {
        start.assign(eigVectors.get_block(), eigVectors.get_block() + order);
        polish = true;
    }
    std::vector<std::complex<double>> values;
    int count = 0;
    // The real build shifts on the real axis; the complex one at the start value.
    const std::complex<double> sigma = kComplex ? startValue : std::complex<double>(startValue.real(), 0);
    if (!fdmSparseEigs(A, B, polish ? 1 : 2, sigma, Tolerance(), polish, values, start, count,
                       kComplex ? ReportEigensolverError : ReportFDMSolverError, &lastStats))
        return;  // the stored mode and value stay as they were
    if (zrerr() || values.empty()) return;
    std::vector<T> expanded;
    if (!M.ExpandEigenvectors(dimension, start, expanded, 1, pol, order)) {
        ZRCODEERROR("FDM: eigenvector layout");
        return;
    }
    if (useStartVector) startVector.unalloc();
    eigVectors.alloc(int(expanded.size()));
    std::copy(expanded.begin(), expanded.end(), eigVectors.get_block());
    vectorLength = int64_t(expanded.size());
    startValue = values[0];
    if (std::fabs(M.hCurv) >= 1e-12) {
        std::complex<double> r = std::sqrt(startValue);
        if (r.imag() < 0 && rootUp) r = std::conj(r);
        startValue = r * r;
    }
}

template <class T>
void wgFDMEngineT<T>::ResampleStartVector(const fdmMesh& from, const Vector<T>& stored)
{
    // Bilinear interpolation of the stored transverse field of grid `from`
    // at the unknowns of the current grid: a start vector for the iteration.
    const fdmMesh& to = CurrentGrid();
    const int64_t count = FdmUnknownCount(to, dimension, pol);
    startVector.alloc(int(count));
    if (count <= 0) return;
    auto sample = [&](double x, double y, int type) -> T {
        const bool set1 = type == 1;
        if (set1 && pol == fdmPOL_TM) return T(0);
        if (!set1 && pol == fdmPOL_TE) return T(0);
        const int x0 = set1 ? from.x1First : from.x2First, x1 = set1 ? from.x1Last : from.x2Last;
        const int y0 = set1 ? from.y1First : from.y2First, y1 = set1 ? from.y1Last : from.y2Last;
        auto at = [&](int i, int j) -> T {
            i = std::min(std::max(i, x0), x1);
            j = std::min(std::max(j, y0), y1);
            const int64_t k = set1 ? fdmExIndex(from, i, j) : fdmEyIndex(from, i, j, pol >= fdmPOL_VEC);
            return k >= 0 && k < stored.size() ? stored[int(k) + 1] : T(0);
        };
        int i = from.XIndex(x, type), j = from.YIndex(y, type);
        i = std::min(std::max(i, x0), std::max(x0, x1 - 1));
        j = std::min(std::max(j, y0), std::max(y0, y1 - 1));
        const double xa = from.XPos(i, type), xb = from.XPos(i + 1, type);
        const double ya = from.YPos(j, type), yb = from.YPos(j + 1, type);
        const double fx = xb != xa ? (x - xa) / (xb - xa) : 0, fy = yb != ya ? (y - ya) / (yb - ya) : 0;
        const T a0 = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
        const T a1 = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
        return a0 + (a1 - a0) * fy;
    };
    int k = 1;
    if (pol != fdmPOL_TM)
        for (int i = to.x1First; i <= to.x1Last; ++i)
            for (int j = to.y1First; j <= to.y1Last; ++j) startVector[k++] = sample(to.XPos(i, 1), to.YPos(j, 1), 1);
    if (pol != fdmPOL_TE)
        for (int i = to.x2First; i <= to.x2Last; ++i)
            for (int j = to.y2First; j <= to.y2Last; ++j) startVector[k++] = sample(to.XPos(i, 2), to.YPos(j, 2), 2);
    if (dimension != 0) {
        // A profile run solves one line: the first unknowns of each column.
        const fdmMesh& m = to;
        const bool one = pol == fdmPOL_TE;
        const int x0 = one ? m.x1First : m.x2First, x1 = one ? m.x1Last : m.x2Last;
        const int y0 = one ? m.y1First : m.y2First, y1 = one ? m.y1Last : m.y2Last;
        const int ny = y1 - y0 + 1, nxx = x1 - x0 + 1;
        std::vector<T> line;
        if (dimension == 1)
            for (int i = 0; i < nxx; ++i) line.push_back(startVector[i * ny + ny / 2 + 1]);
        else
            for (int j = 0; j < ny; ++j) line.push_back(startVector[(nxx / 2) * ny + j + 1]);
        for (size_t q = 0; q < line.size(); ++q) startVector[int(q) + 1] = line[q];
    }
}

template <class T>
wgEval wgFDMEngineT<T>::FindRoot(const wgEval& start, int innerLimit, int flags)
{
    (void)innerLimit;
    (void)flags;
    UpdateEngine();
    if (zrerr()) return wgEval(true);
    SetFromEval(start, 2);
    if (origsvp.hsymmetry != start.solverParms.hsymmetry || origsvp.vsymmetry != start.solverParms.vsymmetry) {
        zrerr().set("Symmetry planes parameters must not be changed \n before polishing\n");
        return wgEval(true);
    }
    fdmParms mp;
    if (!SolverParms2FDM(start.solverParms, mp)) return wgEval(true);
    if (GridCount() < 1) return wgEval(true);
    if (WGuide* g = guideCopy.get()) {
        double l = 0, r = 0, b = 0, t = 0;
        g->GetPMLPars(l, r, b, t);
        const fdmMesh& M = CurrentGrid();
        if (l > 10 * M.width || r > 10 * M.width)
            calcDiagnostics.set("lhs/rhs pml's are rather large! \n Suggested size is between 0 and guide width\n");
        if (b > 10 * M.height || t > 10 * M.height)
            calcDiagnostics.set("top/bottom pml's are rather large! \n Suggested size is between 0 and guide height\n");
        // The complex operators use the PMLs.
        if (!kComplex && (l != 0 || r != 0 || b != 0 || t != 0))
            calcDiagnostics.set("pml's ignored by real solver\n\n");
    }
    const int64_t count = CountStoredUnknowns(gridIndex);
    if (eigVectors.alloced() && eigVectors.size() == count) {
        SolveOneMode(false);
    } else if (eigVectors.alloced() && eigVectors.size() > 0) {
        const fdmMesh& M = CurrentGrid();
        fdmMesh temp;
        int tx = mp.nxres, ty = mp.nyres;
        if (start.solverParms.hsymmetry != 0) tx /= 2;
        if (start.solverParms.vsymmetry != 0) ty /= 2;
        if (mp.dimension == 1) ty = 4;
        if (mp.dimension == 2) tx = 4;
        // The mode's own grid is bounded by its vector, which is in memory
        // already: a record claiming more steps than its vector has entries
        // is not believed (and no grid of its size is made).
        if (double(std::max(tx, 4)) * double(std::max(ty, 4)) > 4.0 * double(eigVectors.size()) + 64.0) tx = ty = 0;
        if (tx > 0) {
            temp.Setup(std::max(tx, 4), std::max(ty, 4), M.width, M.height, M.bcLeft, M.bcRight, M.bcBottom, M.bcTop,
                       origsvp.hcurv.GetValue(), pol, dimension);
            if (zrerr()) return wgEval(true);
            temp.SetSteps();
        }
        if (tx <= 0 || FdmUnknownCount(temp, dimension, pol) != eigVectors.size()) {
            // A vector of neither grid: solve without a start.
            eigVectors.unalloc();
            SolveOneMode(false);
        } else {
            ResampleStartVector(temp, eigVectors);
            SolveOneMode(true);
        }
    } else {
        SolveOneMode(false);
    }
    if (zrerr()) return wgEval(true);
    vectorValid = true;
    fieldsReady = false;
    wgEval result(true);
    result.SetRawEval(startValue, origsvp);
    StoreInEval(result);
    this->GetCalcParms(result.solverParms);
    if (guideCopy) result.StampGuide(*guideCopy, materbase);
    if (zrerr()) return wgEval(true);
    return result;
}

template <class T>
int wgFDMEngineT<T>::AreEqual(const wgEval& a, const wgEval& b)
{
    // Unconjugated sums in the complex build (the modes' own product).
    // No verdict without two vectors of one length and some field in each
    // (nor an invalid operation: its flag would fail the next calculation).
    if (!a.hasEvec() || !b.hasEvec()) return -1;
    Vector<T> u, v;
    a.getEvec(u);
    b.getEvec(v);
    if (u.size() != v.size() || u.size() == 0) return -1;
    T suu(0), svv(0), suv(0);
    for (int i = 1; i <= u.size(); ++i) {
        suu += u[i] * u[i];
        svv += v[i] * v[i];
        suv += u[i] * v[i];
    }
    using C = std::complex<double>;
    if (std::abs(suu) == 0 || std::abs(svv) == 0) return -1;
    const C r = C(suv) / std::sqrt(C(suu)) / std::sqrt(C(svv));
    const bool sameBeta = std::abs(a.beta() - b.beta()) <= 1e-6 && a.modedata.tefrac == b.modedata.tefrac;
    if (!std::isfinite(r.real()) || !std::isfinite(r.imag())) return -1;
    if (std::abs(r - 1.0) < 0.01 && sameBeta) return 1;
    if (std::fabs(std::abs(r) - 1) < 0.01 && sameBeta) return -1;
    return 0;
}

// The members this file defines, for both number kinds.
#define FDM_SEARCH_MEMBERS(T)                                                                                      \
    template int wgFDMEngineT<T>::SymmetryGridIndex(const wgEval&, int, int);                                      \
    template void wgFDMEngineT<T>::SetFromEval(const wgEval&, int);                                                \
    template void wgFDMEngineT<T>::StoreInEval(wgEval&);                                                           \
    template bool wgFDMEngineT<T>::SolveGridModes(int, double, double, std::vector<wgEval>&, bool, int);           \
    template void wgFDMEngineT<T>::RunSearchPass(int, double, double, std::vector<wgEval>&);                       \
    template bool wgFDMEngineT<T>::PriorStart(int, int64_t, std::vector<T>&);                                      \
    template void wgFDMEngineT<T>::KeepModes(int, const std::vector<T>&, int);                                      \
    template void wgFDMEngineT<T>::OrthonormaliseGroup(std::vector<std::vector<T>>&, std::vector<bool>&,           \
                                                       const std::vector<std::vector<T>>&, const Matrix<T>&);      \
    template void wgFDMEngineT<T>::CleanModeList(std::vector<wgEval>&);                                            \
    template void wgFDMEngineT<T>::FindModes(const wgZidodParms&, wgProgressSink, wgModeSink, wgBasisSetContext*); \
    template void wgFDMEngineT<T>::SearchSettings(wgSolverParms&, const wgZidodParms&, bool) const;                \
    template void wgFDMEngineT<T>::SolveOneMode(bool);                                                             \
    template void wgFDMEngineT<T>::ResampleStartVector(const fdmMesh&, const Vector<T>&);                          \
    template wgEval wgFDMEngineT<T>::FindRoot(const wgEval&, int, int);                                            \
    template int wgFDMEngineT<T>::AreEqual(const wgEval&, const wgEval&);
FDM_SEARCH_MEMBERS(double)
FDM_SEARCH_MEMBERS(std::complex<double>)
#undef FDM_SEARCH_MEMBERS
