#include "tessolan/slab/swgmode.h"

#include <cmath>

#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include <lapacke.h>

namespace swg {

namespace {

constexpr double kPi = 3.141592653589793;

// Everything the stack code needs of one layer at the mode's bsq.
struct LayerQ {
    double k2 = 0, kappa = 0, d = 0, theta = 0;
    bool ev = false;
    bool resonant = false;
    int sign = 1;
};

// matrixRule: evanescent layers are resonant for |theta| <= 1e-8 (the
// matrices) instead of < 1e-8 (the field vectors).
LayerQ Classify(const wgSwgModeR& mode, const wgSlabWG& slab, int layer, bool matrixRule)
{
    LayerQ q;
    q.k2 = LayerKappaSq(mode, slab, layer);
    q.kappa = sqrtAbs(q.k2, q.ev);
    q.d = LayerThickness(slab, layer);
    q.theta = q.kappa * q.d;
    const double c = q.ev ? 0.0 : q.theta / kPi;
    int m = int(std::floor(c));
    if (c - std::floor(c) > 0.5) ++m;
    const bool small = matrixRule ? std::fabs(q.theta) <= 1e-8 : std::fabs(q.theta) < 1e-8;
    q.resonant = (!q.ev || small) && std::fabs(c - m) < 1e-8;
    q.sign = (m % 2) ? -1 : 1;
    if (q.d == 0) {
        q.resonant = true;
        q.sign = 1;
    }
    return q;
}

// eps11 of the layer for TM, 1 for TE: the weight of the derivative.
double DerivWeight(const wgSwgModeR& mode, const wgSlabWG& slab, int layer)
{
    return mode.isTM ? LayerEps(slab, layer, false) : 1.0;
}

int WrapLayer(int l, int first, int count)
{
    int k = first + l - 1;
    if (k > count) k -= count;
    if (k < 1) k += count;
    return k;
}

bool IsPeriodic(const wgSlabWG& slab)
{
    return slab.botBC.type.GetValue() == WGBC_PERIODIC || slab.topBC.type.GetValue() == WGBC_PERIODIC;
}

}  // namespace

double sqrtAbs(double k2, bool& evanescent)
{
    evanescent = k2 < 0;
    return std::sqrt(std::fabs(k2));
}

static double ExpRatio(double a, double b)
{
    const double z = b > 0 ? a - b : b - a;
    return z > -100 ? std::exp(z) : 0.0;
}

double rsinratio(double a, double b, bool ev)
{
    if (!ev) return std::sin(a) / std::sin(b);
    if (std::fabs(a) < 100 && std::fabs(b) < 100) return std::sinh(a) / std::sinh(b);
    return ExpRatio(a, b);
}

double rcosratio(double a, double b, bool ev)
{
    if (!ev) return std::cos(a) / std::sin(b);
    if (std::fabs(a) < 100 && std::fabs(b) < 100) return std::cosh(a) / std::sinh(b);
    return ExpRatio(a, b);
}

double rcot(double t, bool ev)
{
    if (!ev) return 1.0 / std::tan(t);
    if (t > 50) return 1.0;
    if (t < -50) return -1.0;
    return 1.0 / std::tanh(t);
}

double rcsc(double t, bool ev)
{
    if (!ev) return 1.0 / std::sin(t);
    if (t > 50) return 0.0;
    return 1.0 / std::sinh(t);
}

double LayerEps(const wgSlabWG& slab, int layer, bool second)
{
    const CStensor& e = slab.layer(layer).eps;
    return second ? e.yy.real() : e.xx.real();
}

double LayerThickness(const wgSlabWG& slab, int layer) { return slab.layer(layer).size.GetValue(); }

double LayerKappaSq(const wgSwgModeR& mode, const wgSlabWG& slab, int layer)
{
    const double e1 = LayerEps(slab, layer, false);
    const double b2 = mode.slabEval.bsq.real();
    const double k02 = mode.k0 * mode.k0;
    if (!mode.isTM) return k02 * e1 - b2;
    return k02 * e1 - b2 * e1 / LayerEps(slab, layer, true);
}

void fieldInLayer(const wgSwgModeR& mode, const wgSlabWG& slab, int layer, double vb, double db, double vt, double s,
                  double& value, double& deriv)
{
    const double d = LayerThickness(slab, layer);
    if (d == 0) {
        value = vb;
        deriv = db;
        return;
    }
    bool ev = false;
    const double k = sqrtAbs(LayerKappaSq(mode, slab, layer), ev);
    if (ev) {
        value = rsinratio(k * (d - s), k * d, true) * vb + rsinratio(k * s, k * d, true) * vt;
        deriv = k * (rcosratio(k * s, k * d, true) * vt - rcosratio(k * (d - s), k * d, true) * vb);
        return;
    }
    const double c = std::cos(k * s);
    const double S = k == 0 ? s : std::sin(k * s) / k;
    value = c * vb + S * db;
    deriv = c * db - k * std::sin(k * s) * vb;
}

void BuildAA(wgSwgModeR& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    const Vector<std::complex<double>>& iv = mode.slabEval.ifaceVal;
    const int have = iv.alloced() ? iv.size() : 0;
    if (n < 1 || have != n + 1 || slab.getSplits().size() != 0) {
        CodeError("SWGMODE::BuildAA", __FILE__, __LINE__);
        return;
    }
    Vector<double> V, D;
    V.alloc(n + 1);
    D.alloc(n + 1);
    for (int i = 1; i <= n + 1; ++i) {
        V[i] = iv[i].real();
        D[i] = 0;
    }
    std::vector<LayerQ> q(n + 1);
    for (int j = 1; j <= n; ++j) q[j] = Classify(mode, slab, j, false);

    int s = 1;
    int firstLive = 0;
    for (int j = 1; j <= n; ++j) {
        if (!q[j].resonant) {
            firstLive = j;
            break;
        }
        s *= q[j].sign;
    }
    if (firstLive) {
        const LayerQ& L = q[firstLive];
        // The derivative of layer firstLive carried back through the
        // resonant layers below keeps (1/eps11) phi' continuous.
        const double w = DerivWeight(mode, slab, 1) / DerivWeight(mode, slab, firstLive);
        D[1] = s * w * L.kappa * (rcsc(L.theta, L.ev) * V[firstLive + 1] - rcot(L.theta, L.ev) * V[firstLive]);
        for (int j = 1; j <= n; ++j) {
            if (q[j].resonant)
                D[j + 1] = q[j].sign * D[j];
            else
                D[j + 1] = q[j].kappa * (rcot(q[j].theta, q[j].ev) * V[j + 1] - rcsc(q[j].theta, q[j].ev) * V[j]);
            if (mode.isTM && j < n) D[j + 1] *= LayerEps(slab, j + 1, false) / LayerEps(slab, j, false);
        }
    } else {
        double v0 = V[1], d0 = 0;
        if (BoundaryStart(v0, d0, true, false, 1, mode, slab)) {
            V[1] = v0;
            D[1] = d0;
        } else {
            D[1] = 0;
        }
        for (int j = 1; j <= n; ++j) {
            const LayerQ& L = q[j];
            // All layers resonant: oscillating, or evanescent with a
            // vanishing phase, where cos -> 1 and S -> d.
            double c = std::cos(L.theta), sn = std::sin(L.theta), S;
            if (L.ev) {
                c = std::cosh(L.theta);
                sn = -std::sinh(L.theta);
                S = L.kappa == 0 ? L.d : std::sinh(L.theta) / L.kappa;
            } else {
                S = L.kappa == 0 ? L.d : sn / L.kappa;
            }
            V[j + 1] = c * V[j] + S * D[j];
            D[j + 1] = c * D[j] - L.kappa * sn * V[j];
            if (mode.isTM && j < n) D[j + 1] *= LayerEps(slab, j + 1, false) / LayerEps(slab, j, false);
        }
        for (int i = 1; i <= n + 1; ++i) mode.slabEval.ifaceVal[i] = {V[i], 0.0};
    }
    mode.boundaryField = V;
    mode.boundaryDeriv = D;
}

static bool Built(const wgSwgModeR& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    return n >= 1 && mode.boundaryField.alloced() && mode.boundaryDeriv.alloced() &&
           mode.boundaryField.size() == n + 1 && mode.boundaryDeriv.size() == n + 1;
}

bool GetField(const wgSwgModeR& mode, const wgSlabWG& slab, double x, double& value, double& deriv)
{
    if (!Built(mode, slab)) {
        zrerr().set("slab mode field not built for this layer stack\n");
        return false;
    }
    const int n = slab.nLayers();
    int i = 1;
    double bottom = 0, top = LayerThickness(slab, 1);
    while (x > top && i < n) {
        ++i;
        bottom = top;
        top += LayerThickness(slab, i);
    }
    const Vector<double>& F = mode.boundaryField;
    const Vector<double>& G = mode.boundaryDeriv;
    fieldInLayer(mode, slab, i, F[i], G[i], F[i + 1], x - bottom, value, deriv);
    return true;
}

void Normalise(wgSwgModeR& mode, const wgSlabWG& slab)
{
    if (!Built(mode, slab)) {
        zrerr().set("slab mode field not built for this layer stack\n");
        return;
    }
    const int n = slab.nLayers();
    const Vector<double>& F = mode.boundaryField;
    const Vector<double>& G = mode.boundaryDeriv;
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        const double f = F[i], g = G[i], h = F[i + 1];
        double l = G[i + 1];
        const double d = LayerThickness(slab, i), c = LayerKappaSq(mode, slab, i);
        if (mode.isTM && i < n) l *= LayerEps(slab, i, false) / LayerEps(slab, i + 1, false);
        double I;
        if (std::fabs(d * d * c) > 1e-7)
            I = (l * l / c + h * h) * d / 2 + (g * f - l * h) / (2 * c);
        else
            I = (h * h + f * f + h * f) * d / 3;
        if (mode.isTM) I /= LayerEps(slab, i, true);
        sum += I;
    }
    if (sum == 0) {
        CodeError("SWGMODE::Normalise", __FILE__, __LINE__);
        return;
    }
    const double r = std::sqrt(std::fabs(sum));
    for (int i = 1; i <= n + 1; ++i) {
        mode.boundaryField[i] /= r;
        mode.boundaryDeriv[i] /= r;
    }
    mode.normalised = 1;
}

bool BoundaryStart(double& value, double& deriv, bool lowerSide, bool viaNeighbour, int layer, const wgSwgModeR& mode,
                   const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    if (n < 1) return false;
    if (viaNeighbour) {
        int nb = lowerSide ? layer - 1 : layer + 1;
        if (nb < 1) nb = n;
        if (nb > n) nb = 1;
        bool ev = false;
        const double g = sqrtAbs(LayerKappaSq(mode, slab, nb), ev);
        if (!ev) return false;
        value = 1;
        deriv = g;
        if (mode.isTM) deriv *= LayerEps(slab, layer, false) / LayerEps(slab, nb, false);
        return true;
    }
    const wgBCpars& bc = lowerSide ? slab.botBC : slab.topBC;
    const int edge = lowerSide ? 1 : n;
    switch (bc.type.GetValue()) {
        case WGBC_METAL:
            value = mode.isTM ? 1 : 0;
            deriv = mode.isTM ? 0 : 1;
            return true;
        case WGBC_MAGWALL:
            value = mode.isTM ? 0 : 1;
            deriv = mode.isTM ? 1 : 0;
            return true;
        case WGBC_IMPEDANCE: {
            const double g = bc.impedance.GetValue();
            if (g > 1 || g < -1 || std::isnan(g)) {
                zrerr().set("impedance parameter not in range [-1,1]\n");
                return false;
            }
            const double r = std::sqrt(std::fabs(1 - g * g));
            double v, d;
            if (!mode.isTM) {
                v = g;
                d = r * mode.k0;
            } else {
                v = r;
                d = g * mode.k0 * LayerEps(slab, edge, false);
            }
            if (d < 0) {
                v = -v;
                d = -d;
            }
            value = v;
            deriv = d;
            return true;
        }
        default:
            return false;
    }
}

namespace {

struct Kernel {
    double K = 0, P = 0, Nd = 0, No = 0, kappa = 0, cot = 0, csc = 0;
};

Kernel MakeKernel(const wgSwgModeR& mode, const wgSlabWG& slab, int layer, const LayerQ& q)
{
    Kernel k;
    const double t = mode.isTM ? LayerEps(slab, layer, false) : 1.0;
    const double o = mode.isTM ? LayerEps(slab, layer, true) : 1.0;
    const double sg = q.ev ? -1.0 : 1.0;
    k.kappa = q.kappa;
    k.cot = rcot(q.theta, q.ev);
    k.csc = rcsc(q.theta, q.ev);
    k.K = q.kappa * k.cot / t;
    k.P = q.kappa * k.csc / t;
    k.Nd = sg * (q.d * k.csc * k.csc - k.cot / q.kappa) / (2 * o);
    k.No = sg * k.csc * (1 / q.kappa - q.d * k.cot) / (2 * o);
    return k;
}

// The norm of the decaying tail in the layer next to a limited region.
double Tail(const wgSwgModeR& mode, const wgSlabWG& slab, int nb)
{
    bool ev = false;
    const double g = sqrtAbs(LayerKappaSq(mode, slab, nb), ev);
    const double o = mode.isTM ? LayerEps(slab, nb, true) : 1.0;
    const double sg = ev ? -1.0 : 1.0;
    return -sg / (2 * g * o);
}

}  // namespace

bool BuildSlabMatrices(Matrix<double>& M, Matrix<double>& N, wgSwgModeR& mode, const wgSlabWG& slab, int first,
                       int last, bool limited, double bsq)
{
    mode.slabEval.bsq = {bsq, 0.0};
    const int count = slab.nLayers();
    if (count < 1 || first < 1 || first > count || last < 1 || last > count) {
        CodeError("", __FILE__, __LINE__);
        return false;
    }
    int L = last - first + 1;
    if (L < 1) L += count;
    const bool periodic = IsPeriodic(slab);
    M.alloc(L + 1, L + 1);
    N.alloc(L + 1, L + 1);
    M.zero();
    N.zero();
    auto layerOf = [&](int l) { return WrapLayer(l, first, count); };

    int i = 1, p = 0, Rprev = 1;
    Kernel prev, k1;
    int R1 = 1, j1 = 0, prevLayer = 0;
    int l = 1;
    for (;;) {
        int R = 1;
        while (l <= L) {
            const LayerQ q = Classify(mode, slab, layerOf(l), true);
            if (!q.resonant) break;
            const int k = l + 1;
            M(k, k - 1) = 1;
            M(k, k) = -q.sign;
            N(k, k) = 1;
            R *= q.sign;
            ++l;
        }
        if (l > L) {
            // No non-resonant layer after row i.
            if (i == 1) {
                if (limited) {
                    CodeError("", __FILE__, __LINE__);
                    return false;
                }
                M(1, 1) = 1;
                M(1, L + 1) = -R;
                N(1, 1) = 1;
                N(L + 1, L + 1) = 1;
                return true;
            }
            if (periodic && !limited) {
                CodeError("", __FILE__, __LINE__);
                return false;
            }
            // Top row at interface i: the boundary condition on the field
            // carried through the resonant layers above it.
            double c = 0, b = 0;
            const bool via = periodic ? limited : last < count;
            if (!BoundaryStart(c, b, false, via, layerOf(L), mode, slab)) {
                if (!zrerr()) zrerr().set("no start values at the upper boundary of the layer stack\n");
                return false;
            }
            const double r = DerivWeight(mode, slab, layerOf(L)) / DerivWeight(mode, slab, prevLayer);
            M(i, p) += c * r * prev.kappa * prev.csc * Rprev;
            M(i, i) = -(b + c * r * prev.kappa * prev.cot);
            N(i, i) += prev.Nd;
            if (via) N(i, i) += Tail(mode, slab, layerOf(L + 1));
            return true;
        }
        const int layer = layerOf(l);
        const LayerQ q = Classify(mode, slab, layer, true);
        const Kernel kn = MakeKernel(mode, slab, layer, q);
        const int j = l + 1;
        if (i == 1) {
            if (periodic && !limited) {
                M(1, 1) = 1;
                M(1, count + 1) = -1;
                k1 = kn;
                R1 = R;
                j1 = j;
            } else {
                double c = 0, b = 0;
                const bool via = periodic ? limited : first > 1;
                if (!BoundaryStart(c, b, true, via, layerOf(1), mode, slab)) {
                    if (!zrerr()) zrerr().set("no start values at the lower boundary of the layer stack\n");
                    return false;
                }
                // The start derivative belongs to the edge layer: carry it
                // through the resonant layers as (1/eps11) phi'.
                const double r = DerivWeight(mode, slab, layerOf(1)) / DerivWeight(mode, slab, layer);
                M(1, 1) = r * kn.kappa * kn.cot * c + b;
                M(1, j) = -r * kn.kappa * kn.csc * c * R;
                (void)r;
            }
            N(1, 1) = kn.Nd;
            const bool via = periodic ? limited : first > 1;
            if (via && !(periodic && !limited)) N(1, 1) += Tail(mode, slab, layerOf(0));
            N(1, j) = N(j, 1) = kn.No;
        } else {
            M(i, p) = -prev.P * Rprev;
            M(i, i) = prev.K + kn.K;
            M(i, j) = -kn.P * R;
            N(i, i) = prev.Nd + kn.Nd;
            N(i, j) = N(j, i) = kn.No;
        }
        p = i;
        Rprev = R;
        prev = kn;
        prevLayer = layer;
        i = j;
        l = j;
        if (i == L + 1) {
            if (periodic && !limited) {
                M(L + 1, p) += -prev.P * Rprev;
                M(L + 1, L + 1) = prev.K + k1.K;
                M(L + 1, j1) -= k1.P * R1;
                N(L + 1, L + 1) = prev.Nd + k1.Nd;
            } else {
                double c = 0, b = 0;
                const bool via = periodic ? limited : last < count;
                if (!BoundaryStart(c, b, false, via, layerOf(L), mode, slab)) {
                    if (!zrerr()) zrerr().set("no start values at the upper boundary of the layer stack\n");
                    return false;
                }
                M(L + 1, p) += prev.kappa * prev.csc * c * Rprev;
                M(L + 1, L + 1) = -(b + prev.kappa * prev.cot * c);
                N(L + 1, L + 1) = prev.Nd;
                if (via) N(L + 1, L + 1) += Tail(mode, slab, layerOf(L + 1));
            }
            return true;
        }
    }
}

void FixSign(Vector<double>& v)
{
    for (int i = 1; i <= v.size(); ++i) {
        if (std::fabs(v[i]) > 1e-8) {
            if (v[i] < 0)
                for (int k = 1; k <= v.size(); ++k) v[k] = -v[k];
            return;
        }
    }
}

static void Scatter(Vector<std::complex<double>>& iv, const Vector<double>& v, int first, int count, bool periodic)
{
    iv.alloc(count + 1);
    for (int i = 1; i <= count + 1; ++i) iv[i] = 0.0;
    for (int i = 1; i <= v.size(); ++i) {
        int at = first + i - 1;
        if (at > count + 1) at -= count;  // a region wrapping around the top of a periodic stack
        iv[at] = {v[i], 0.0};
        if (periodic && at == 1) iv[count + 1] = {v[i], 0.0};
        if (periodic && at == count + 1) iv[1] = {v[i], 0.0};
    }
}

int FindDuplicateMode(const std::vector<wgEvswg>& found, const wgSwgModeR& mode, const wgSlabWG& slab)
{
    std::vector<size_t> cand;
    for (size_t k = 0; k < found.size(); ++k) {
        const std::complex<double> d = found[k].bsq - mode.slabEval.bsq;
        if (std::fabs(d.real()) + std::fabs(d.imag()) < 0.01) cand.push_back(k);
    }
    if (cand.empty()) return 0;
    // Overlap in the norm metric of the whole stack at the mode's bsq.
    const int count = slab.nLayers();
    wgSwgModeR probe = mode;
    Matrix<double> M, N;
    Error& err = zrerr();
    if (err) return 0;
    if (!BuildSlabMatrices(M, N, probe, slab, 1, count, false, mode.slabEval.bsq.real())) {
        err.reset();
        return 0;
    }
    const Vector<std::complex<double>>& u = mode.slabEval.ifaceVal;
    if (!u.alloced() || u.size() != count + 1) return 0;
    double sum = 0;
    for (size_t c : cand) {
        const Vector<std::complex<double>>& v = found[c].ifaceVal;
        if (!v.alloced() || v.size() != count + 1) continue;
        double o = 0;
        for (int a = 1; a <= count + 1; ++a)
            for (int b = 1; b <= count + 1; ++b) o += u[a].real() * N(a, b) * v[b].real();
        sum += o * o;
        if (std::fabs(sum) > 0.5) return int(c) + 1;
    }
    return 0;
}


namespace {

// The right singular vector of the smallest singular value of a matrix
// that is singular to rounding (M at a root): inverse iteration on M^T M
// through one LU factorisation converges in a few steps because the
// smallest singular value is far below the next.  false when the factor
// has an exact zero pivot; the caller then takes the full decomposition.
bool SmallestRightVector(const Matrix<double>& M, std::vector<Vector<double>>& vs)
{
    const int n = M.get_rows();
    std::vector<double> a(size_t(n) * n), x(static_cast<size_t>(n));
    std::vector<lapack_int> piv(static_cast<size_t>(n));
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) a[size_t(c - 1) * n + (r - 1)] = M(r, c);
    if (LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, a.data(), n, piv.data()) != 0) return false;
    for (int k = 0; k < n; ++k) x[size_t(k)] = 1.0 + 0.37 * std::sin(1.7 * k + 0.3);
    for (int it = 0; it < 4; ++it) {
        if (LAPACKE_dgetrs(LAPACK_COL_MAJOR, 'T', n, 1, a.data(), n, piv.data(), x.data(), n) != 0 ||
            LAPACKE_dgetrs(LAPACK_COL_MAJOR, 'N', n, 1, a.data(), n, piv.data(), x.data(), n) != 0)
            return false;
        double nrm = 0;
        for (double v : x) nrm += v * v;
        nrm = std::sqrt(nrm);
        if (!(nrm > 0) || !std::isfinite(nrm)) return false;
        for (double& v : x) v /= nrm;
    }
    Vector<double> v;
    v.alloc(n);
    for (int r = 1; r <= n; ++r) v[r] = x[size_t(r - 1)];
    vs.push_back(v);
    return true;
}

}  // namespace

// N-orthonormalises the null vectors and files the new modes.
static int FileModes(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeR& mode, const Matrix<double>& N,
                     const std::vector<Vector<double>>& vs, int first, bool limited)
{
    const int n = N.get_rows();
    const int r = int(vs.size());
    if (r == 0) return 0;
    // Gram matrix in the N metric, Cholesky factor G = C C^T, u = C^-1 v.
    std::vector<double> G(size_t(r) * r, 0.0), C(size_t(r) * r, 0.0);
    for (int a = 0; a < r; ++a)
        for (int b = a; b < r; ++b) {
            double s = 0;
            for (int x = 1; x <= n; ++x) {
                double nv = 0;
                for (int y = 1; y <= n; ++y) nv += N(x, y) * vs[a][y];
                s += nv * vs[b][x];
            }
            G[a * r + b] = G[b * r + a] = s;
        }
    for (int a = 0; a < r; ++a) {
        for (int b = 0; b <= a; ++b) {
            double s = G[a * r + b];
            for (int k = 0; k < b; ++k) s -= C[a * r + k] * C[b * r + k];
            if (a == b) {
                if (!(s > 0)) {
                    zrerr().set("chold failed\n");
                    return r;
                }
                C[a * r + a] = std::sqrt(s);
            } else {
                C[a * r + b] = s / C[b * r + b];
            }
        }
    }
    const bool periodic = IsPeriodic(slab);
    const int count = slab.nLayers();
    std::vector<Vector<double>> us;
    for (int a = 0; a < r; ++a) {
        // Forward substitution: u_a = (v_a - sum_{b<a} C(a,b) u_b) / C(a,a).
        Vector<double> u = vs[a];
        for (int b = 0; b < a; ++b)
            for (int x = 1; x <= n; ++x) u[x] -= C[a * r + b] * us[b][x];
        for (int x = 1; x <= n; ++x) u[x] /= C[a * r + a];
        us.push_back(u);
    }
    for (int a = 0; a < r; ++a) {
        Vector<double> u = us[a];
        FixSign(u);
        Scatter(mode.slabEval.ifaceVal, u, first, count, periodic && !limited);
        BuildAA(mode, slab);
        if (FindDuplicateMode(found, mode, slab) == 0) found.push_back(mode.slabEval);
    }
    return r;
}

int AddModesAtRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeR& mode, int wanted, bool force)
{
    int first = 0, last = 0;
    wgLayerRange range{mode.slabEval.first, mode.slabEval.last};
    const bool limited = slab.GetLayerRange(range, first, last);
    Matrix<double> M, N;
    if (!BuildSlabMatrices(M, N, mode, slab, first, last, limited, mode.slabEval.bsq.real())) return 0;
    const int n = M.get_rows();
    if (wanted >= 0 && n < wanted) return 0;
    if (wanted < 0) wanted = n;
    std::vector<Vector<double>> vs;
    if (wanted == 1 && force && SmallestRightVector(M, vs)) return FileModes(found, slab, mode, N, vs, first, limited);
    // Singular values and right vectors only (the left ones are never
    // used): w descending, row k of vt the k-th right singular vector.
    std::vector<double> a(size_t(n) * n), w(static_cast<size_t>(n)), vt(size_t(n) * n), superb(static_cast<size_t>(n));
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) a[size_t(c - 1) * n + (r - 1)] = M(r, c);
    const lapack_int info = LAPACKE_dgesvd(LAPACK_COL_MAJOR, 'N', 'A', n, n, a.data(), n, w.data(), nullptr, 1,
                                           vt.data(), n, superb.data());
    if (info != 0) {
        zrerr().set("mat math failed to converge");
        return 0;
    }
    const double wmax = w[0];
    for (int k = 0; k < wanted; ++k) {
        const int idx = n - 1 - k;
        if (force || w[size_t(idx)] < 1e-6 * wmax) {
            Vector<double> v;
            v.alloc(n);
            for (int r = 1; r <= n; ++r) v[r] = vt[size_t(r - 1) * n + idx];
            vs.push_back(v);
        }
    }
    return FileModes(found, slab, mode, N, vs, first, limited);
}

}  // namespace swg
