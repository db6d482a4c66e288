/*
 * Turns a list of solved modes into two coupling matrices. Both public calls run one template,
 * which builds a lateral slab from the engine's guide, reads each mode's vertical order and family
 * from its engine record, sets up its lateral field, then integrates pairs of equal order against
 * the weights. The engine is not updated here, so its guide, walls and slice-mode tables must
 * already be those of the evaluation the modes came from.
 */
#include "tessolan/eim/eimdiffcoeffs.h"

#include <cmath>
#include <vector>

#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;
constexpr double kZ0 = 376.7303134629946;

// The principal root, turned to the decaying branch when the imaginary
// part dominates and is negative.
cx PropagationRoot(cx b2)
{
    cx b = std::sqrt(b2);
    // For b2 = -3-4i the root 1-2i becomes -1+2i, while 3-4i gives 2-i, which stays because its
    // real part dominates.
    if (std::fabs(b.real()) < std::fabs(b.imag()) && b.imag() < 0) b = -b;
    return b;
}

// The eigenvalue splits as b² = a + q, where q is the first slice's eigenvalue less eps1·k0², so
// minus a squared vertical wave number. With k0 = 1, eps1 = 4, a slice value of 3 and b² = 2, q is
// -1 and a is 3.
template <class T>
struct PerMode {
    int vo = 0, fam = 0;
    cx q, a, b, nrm;
    wgSwgMode<T> lat;
};

// The part of a permittivity the build works with.
inline double InBuild(double, const cx& v) { return v.real(); }
inline cx InBuild(cx, const cx& v) { return v; }
inline cx AsCx(double v) { return cx(v, 0); }
inline cx AsCx(const cx& v) { return v; }

// Both builds: the real engine with real weights, the complex engine with
// complex ones (its lateral slab keeps the imaginary parts of the
// effective permittivities).
template <class T, class Engine>
void DiffCoeffs(Array2d<cx>& A, Array2d<cx>& B, const Array1d<wgEval>& modes, Engine& engine, const Vector<T>& weights)
{
    const int n = modes.alloced() ? modes.get_dim() : 0;
    A.alloc(1, n, 1, n);
    B.alloc(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) A[i][j] = B[i][j] = cx(0);
    if (n == 0) return;
    RWGuide* g = engine.rwg();
    if (!g || !engine.lhsBC || !engine.rhsBC) {
        CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 120);
        return;
    }
    const double lambda = engine.origsvp.lambda.GetValue();
    const double k0 = 2 * M_PI / lambda;
    wgSlabWG s1;
    g->GetSliceSlab(1, s1);
    if (zrerr() != 0) return;
    s1.Prepare(lambda, engine.materbase);
    if (zrerr() != 0) return;
    const T eps1 = s1.nLayers() > 0 ? InBuild(T(), s1.layer(1).eps.xx) : T(0);
    g->Prepare(lambda, engine.materbase);
    if (zrerr() != 0) return;
    wgSlabWG E;
    // The empty slice-mode array makes the builder keep each slice's thickness-averaged material,
    // so this one slab serves modes of every vertical order and the order 1 passed here is not
    // read.
    if (!BuildEffIdxSlab(E, *g, Array2d<wgEvswg>(), 1, *engine.lhsBC, *engine.rhsBC, engine.materbase,
                         Engine::kComplex) ||
        zrerr() != 0) {
        if (zrerr() == 0) CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 130);
        return;
    }
    if (!weights.alloced() || weights.size() < E.nLayers()) {
        CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 135);
        return;
    }
    // A mode polarised across the lateral slab's layers (its field the
    // lateral H) has E = (terms in H)/ε in each layer, so a permittivity
    // change δε couples two such modes with the weight δε/ε on top of the
    // 1/ε of their own orthogonality; a pair with one such mode needs only
    // the latter.
    Vector<T> weightsTM(E.nLayers());
    for (int i = 1; i <= E.nLayers(); ++i) {
        const T e = InBuild(T(), E.layer(i).eps.xx);
        if (e == T(0)) {
            CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 140);
            return;
        }
        weightsTM[i] = weights[i] / e;
    }
    std::vector<PerMode<T>> pm(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const wgEval& m = modes[modes.get_lbd() + i - 1];
        PerMode<T>& p = pm[size_t(i)];
        if (m.engineIntsA.get_dim() != wgEIM_MODE_INTS || (m.engineIntsA[2] != 1 && m.engineIntsA[2] != 2)) {
            CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 150);
            return;
        }
        p.vo = m.engineIntsA[1];
        p.fam = m.engineIntsA[2];
        const Array2d<wgEvswg>& arr = p.fam == 1 ? engine.teSliceModes : engine.tmSliceModes;
        // Row 1 is read below for this order, so the table must still hold it: with two orders in
        // the table, a mode of order 3 stops here.
        if (!arr.alloced() || p.vo < arr.get_lbd2() || p.vo > arr.get_ubd2() || arr.get_lbd1() > 1) {
            CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 155);
            return;
        }
        const bool uniform = engine.dimension == 2;
        wgEvswg ev;
        if (!EffIdxLateralRecord(m, ev) && !uniform) {
            CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 160);
            return;
        }
        // The one-slice case has no lateral search behind it, so a missing record is accepted and
        // the eigenvalue comes from the mode itself.
        if (uniform) ev.bsq = m.rawEval();
        // The lateral polarisation is crossed with the slice family, as in the mode search: TE
        // slices take 2, TM slices 1.
        swg::SetMode(p.lat, p.fam == 1 ? 2 : 1, E, ev, lambda, uniform);
        const cx b2 = m.rawEval();
        p.q = AsCx(InBuild(T(), arr[1][p.vo].bsq)) - AsCx(eps1) * (k0 * k0);
        p.a = b2 - p.q;
        p.b = PropagationRoot(b2);
        // A zero a or b would divide by zero; such a mode gets a zero norm and its matrix entries
        // stay zero.
        p.nrm = p.a == cx(0) || p.b == cx(0) ? cx(0) : std::sqrt(k0 * k0 * k0 * kZ0 / (p.a * p.b));
        if (zrerr() != 0) return;
    }
    const double k02 = k0 * k0, k03 = k02 * k0, k04 = k02 * k02;
    for (int j = 1; j <= n; ++j)
        for (int i = j; i <= n; ++i) {
            const PerMode<T> &J = pm[size_t(j)], &I = pm[size_t(i)];
            if (J.vo != I.vo) continue;
            const cx dq = J.q - I.q;
            // Modes of the same family and order read the same table entry, so only a TE-TM pair
            // can differ here.
            const bool mismatch = std::fabs(dq.real()) + std::fabs(dq.imag()) > 1e-12;
            cx av = 0, bv = 0;
            if (J.a != cx(0) && J.b != cx(0) && I.a != cx(0) && I.b != cx(0)) {
                T I1 = 0, I2 = 0;
                swg::calcDiffOverlaps(I1, I2, E, J.lat, I.lat, J.lat.isTM && I.lat.isTM ? weightsTM : weights);
                const cx N = J.nrm * I.nrm;
                if (J.fam == 1 && I.fam == 1) {
                    av = N * (J.a * I.a * I1 - (J.b * I.b + J.q) * I2) / k04;
                    bv = N * (J.a * I.a * I1 - (J.q - J.b * I.b) * I2) / k04;
                } else if (J.fam != I.fam) {
                    // J has the lower list index, so the sign of J.b - I.b follows list order and
                    // the mirrored entry takes the same value. With b of 2 and 1.5 the factors are
                    // 3.5 for A and 0.5 for B.
                    av = N * (J.b + I.b) * J.q * I1 / k03;
                    bv = N * (J.b - I.b) * J.q * I1 / k03;
                } else {
                    av = N * (J.b * I.b + J.q) * I1 / k02;
                    bv = N * (J.b * I.b - J.q) * I1 / k02;
                }
            }
            A[i][j] = A[j][i] = av;
            B[i][j] = B[j][i] = bv;
            // The pair is written before the mismatch is reported.
            if (mismatch) CodeError("Calc1DDiffCoeffs", "diffmatrix1d", 185);
            if (zrerr() != 0) return;
        }
}

}  // namespace

// Real weights still give complex matrices, since a negative eigenvalue has an imaginary
// propagation constant.
void Calc1DDiffCoeffs(Array2d<cx>& A, Array2d<cx>& B, const Array1d<wgEval>& modes, wgEffIdxEngineR& engine,
                      const Vector<double>& weights)
{
    DiffCoeffs<double>(A, B, modes, engine, weights);
}

void Calc1DDiffCoeffs(Array2d<cx>& A, Array2d<cx>& B, const Array1d<wgEval>& modes, wgEffIdxEngineC& engine,
                      const Vector<cx>& weights)
{
    DiffCoeffs<cx>(A, B, modes, engine, weights);
}
