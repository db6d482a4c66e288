#include "tessolan/slab/swgmode.h"

#include <cmath>
#include <complex>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgrootiso.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"

namespace swg {

using cd = std::complex<double>;

namespace {

constexpr double kPi = 3.141592653589793;

// The few places where the real build (lossless, layers oscillating or
// evanescent) and the complex build (principal roots, PML-stretched outer
// layers) differ; everything else is written once below.
inline double Re(double x) { return x; }
inline double Re(cd z) { return z.real(); }
inline double Abs1(double x) { return std::fabs(x); }
inline double Abs1(cd z) { return std::fabs(z.real()) + std::fabs(z.imag()); }
inline double Conj(double x) { return x; }
inline cd Conj(cd z) { return std::conj(z); }
template <class T>
T FromC(cd z);
template <>
double FromC<double>(cd z)
{
    return z.real();
}
template <>
cd FromC<cd>(cd z)
{
    return z;
}

inline double Kappa(double k2, bool& ev) { return sqrtAbs(k2, ev); }
inline cd Kappa(cd k2, bool& ev)
{
    ev = false;
    return std::sqrt(k2);
}
inline double Cot(double t, bool ev) { return rcot(t, ev); }
inline cd Cot(cd t, bool) { return ccot(t); }
inline double Csc(double t, bool ev) { return rcsc(t, ev); }
inline cd Csc(cd t, bool) { return ccsc(t); }

template <class T>
T Eps(const wgSlabWG& slab, int layer, bool second);
template <>
double Eps<double>(const wgSlabWG& slab, int layer, bool second)
{
    return LayerEps(slab, layer, second);
}
template <>
cd Eps<cd>(const wgSlabWG& slab, int layer, bool second)
{
    return LayerEpsC(slab, layer, second);
}
template <class T>
T Thick(const wgSlabWG& slab, int layer);
template <>
double Thick<double>(const wgSlabWG& slab, int layer)
{
    return LayerThickness(slab, layer);
}
template <>
cd Thick<cd>(const wgSlabWG& slab, int layer)
{
    return LayerThicknessC(slab, layer);
}

// Everything the stack code needs of one layer at the mode's bsq.
template <class T>
struct LayerQ {
    T k2 = 0, kappa = 0, d = 0, theta = 0;
    bool ev = false;
    bool resonant = false;
    int sign = 1;
};

// matrixRule: evanescent layers are resonant for |theta| <= 1e-8 (the
// matrices) instead of < 1e-8 (the field vectors).  In the complex build
// the imaginary part of the phase plays the evanescent part.
template <class T>
LayerQ<T> Classify(const wgSwgMode<T>& mode, const wgSlabWG& slab, int layer, bool matrixRule)
{
    LayerQ<T> q;
    q.k2 = LayerKappaSq(mode, slab, layer);
    q.kappa = Kappa(q.k2, q.ev);
    q.d = Thick<T>(slab, layer);
    q.theta = q.kappa * q.d;
    constexpr bool cplx = !std::is_same<T, double>::value;
    const double c = (q.ev && !cplx) ? 0.0 : Re(q.theta) / kPi;
    int m = int(std::floor(c));
    if (c - std::floor(c) > 0.5) ++m;
    bool small;
    if (cplx) {
        const double im = std::fabs(std::imag(q.theta));
        small = matrixRule ? (im <= 1e-8) : (im < 1e-8);
        q.resonant = small && std::fabs(c - m) < 1e-8;
    } else {
        const double a = std::fabs(Re(q.theta));
        small = matrixRule ? (a <= 1e-8) : (a < 1e-8);
        q.resonant = (!q.ev || small) && std::fabs(c - m) < 1e-8;
    }
    q.sign = (m % 2) ? -1 : 1;
    if (q.d == T(0)) {
        q.resonant = true;
        q.sign = 1;
    }
    return q;
}

// eps11 of the layer for TM, 1 for TE: the weight of the derivative.
template <class T>
T DerivWeight(const wgSwgMode<T>& mode, const wgSlabWG& slab, int layer)
{
    return mode.isTM ? Eps<T>(slab, layer, false) : T(1.0);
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

// cos, sin and sin/kappa of a resonant layer's phase (oscillating, or
// evanescent with a vanishing phase, where cos -> 1 and S -> d).
void ResonantCS(const LayerQ<double>& L, double& c, double& sn, double& S)
{
    if (L.ev) {
        c = std::cosh(L.theta);
        sn = -std::sinh(L.theta);
        S = L.kappa == 0 ? L.d : std::sinh(L.theta) / L.kappa;
    } else {
        c = std::cos(L.theta);
        sn = std::sin(L.theta);
        S = L.kappa == 0 ? L.d : sn / L.kappa;
    }
}
void ResonantCS(const LayerQ<cd>& L, cd& c, cd& sn, cd& S)
{
    c = std::cos(L.theta);
    sn = std::sin(L.theta);
    S = L.kappa == cd(0) ? L.d : sn / L.kappa;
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

cd ccot(cd z)
{
    if (z.imag() > 50) return {0, -1};
    if (z.imag() < -50) return {0, 1};
    return std::cos(z) / std::sin(z);
}

cd ccsc(cd z)
{
    if (std::fabs(z.imag()) > 50) return 0.0;
    return 1.0 / std::sin(z);
}

cd csinratio(cd a, cd b)
{
    if (std::fabs(a.imag()) < 100 && std::fabs(b.imag()) < 100) return std::sin(a) / std::sin(b);
    const cd z = b.imag() > 0 ? cd(0, 1) * (b - a) : cd(0, 1) * (a - b);
    return z.real() > -100 ? std::exp(z) : cd(0);
}

cd ccosratio(cd a, cd b)
{
    if (std::fabs(a.imag()) < 100 && std::fabs(b.imag()) < 100) return std::cos(a) / std::sin(b);
    if (b.imag() > 0) {
        const cd z = cd(0, 1) * (b - a);
        return z.real() > -100 ? std::exp(z) / cd(0, 1) : cd(0);
    }
    const cd z = cd(0, 1) * (a - b);
    return z.real() > -100 ? std::exp(z) / cd(0, -1) : cd(0);
}

double LayerEps(const wgSlabWG& slab, int layer, bool second)
{
    const CStensor& e = slab.layer(layer).eps;
    return second ? e.yy.real() : e.xx.real();
}

cd LayerEpsC(const wgSlabWG& slab, int layer, bool second)
{
    const CStensor& e = slab.layer(layer).eps;
    return second ? e.yy : e.xx;
}

double LayerThickness(const wgSlabWG& slab, int layer) { return slab.layer(layer).size.GetValue(); }

cd LayerThicknessC(const wgSlabWG& slab, int layer)
{
    cd d = slab.layer(layer).size.GetValue();
    if (layer == 1) d += slab.botBC.pmlpar.GetValue() * cd(1, 1);
    if (layer == slab.nLayers()) d += slab.topBC.pmlpar.GetValue() * cd(1, 1);
    return d;
}

double LayerKappaSq(const wgSwgModeR& mode, const wgSlabWG& slab, int layer)
{
    const double e1 = LayerEps(slab, layer, false);
    const double b2 = mode.slabEval.bsq.real();
    const double k02 = mode.k0 * mode.k0;
    if (!mode.isTM) return k02 * e1 - b2;
    return k02 * e1 - b2 * e1 / LayerEps(slab, layer, true);
}

cd LayerKappaSq(const wgSwgModeC& mode, const wgSlabWG& slab, int layer)
{
    const cd e1 = LayerEpsC(slab, layer, false);
    const cd b2 = mode.slabEval.bsq;
    const double k02 = mode.k0 * mode.k0;
    if (!mode.isTM) return k02 * e1 - b2;
    return k02 * e1 - b2 * e1 / LayerEpsC(slab, layer, true);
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

void fieldInLayer(const wgSwgModeC& mode, const wgSlabWG& slab, int layer, cd vb, cd db, cd vt, cd t, cd& value,
                  cd& deriv)
{
    const cd d = LayerThicknessC(slab, layer);
    if (d == cd(0)) {
        value = vb;
        deriv = db;
        return;
    }
    const cd k = std::sqrt(LayerKappaSq(mode, slab, layer));
    const cd u = d - t;
    if (std::fabs((k * d).imag()) > 1e-4) {
        value = csinratio(k * u, k * d) * vb + csinratio(k * t, k * d) * vt;
        deriv = k * (ccosratio(k * t, k * d) * vt - ccosratio(k * u, k * d) * vb);
        return;
    }
    const cd c = std::cos(k * t);
    const cd S = k == cd(0) ? t : std::sin(k * t) / k;
    value = c * vb + S * db;
    deriv = c * db - k * std::sin(k * t) * vb;
}

namespace {

template <class T>
void BuildAAT(wgSwgMode<T>& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    const Vector<cd>& iv = mode.slabEval.ifaceVal;
    const int have = iv.alloced() ? iv.size() : 0;
    if (n < 1 || have != n + 1 || slab.getSplits().size() != 0) {
        CodeError("SWGMODE::BuildAA", __FILE__, __LINE__);
        return;
    }
    Vector<T> V, D;
    V.alloc(n + 1);
    D.alloc(n + 1);
    for (int i = 1; i <= n + 1; ++i) {
        V[i] = FromC<T>(iv[i]);
        D[i] = 0;
    }
    std::vector<LayerQ<T>> q(n + 1);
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
        const LayerQ<T>& L = q[firstLive];
        // The derivative of layer firstLive carried back through the
        // resonant layers below keeps (1/eps11) phi' continuous.
        const T w = DerivWeight(mode, slab, 1) / DerivWeight(mode, slab, firstLive);
        D[1] = T(s) * w * L.kappa * (Csc(L.theta, L.ev) * V[firstLive + 1] - Cot(L.theta, L.ev) * V[firstLive]);
        for (int j = 1; j <= n; ++j) {
            if (q[j].resonant)
                D[j + 1] = T(q[j].sign) * D[j];
            else
                D[j + 1] = q[j].kappa * (Cot(q[j].theta, q[j].ev) * V[j + 1] - Csc(q[j].theta, q[j].ev) * V[j]);
            if (mode.isTM && j < n) D[j + 1] *= Eps<T>(slab, j + 1, false) / Eps<T>(slab, j, false);
        }
    } else if (IsPeriodic(slab) && std::abs(mode.slabEval.coef) < 1e49) {
        // Every layer resonant round a period: the interface values hold
        // the field's value at the seam but not its derivative (a mode
        // with a node at every interface has no interface value at all).
        // The record's coefficient gives both: (phi, phi' / kappa_1) at the
        // seam is (Re coef, Im coef).
        const cd c = mode.slabEval.coef;
        V[1] = T(c.real());
        D[1] = q[1].kappa * T(c.imag());
        for (int j = 1; j <= n; ++j) {
            T cs, sn, S;
            ResonantCS(q[j], cs, sn, S);
            V[j + 1] = cs * V[j] + S * D[j];
            D[j + 1] = cs * D[j] - q[j].kappa * sn * V[j];
            if (mode.isTM && j < n) D[j + 1] *= Eps<T>(slab, j + 1, false) / Eps<T>(slab, j, false);
        }
        for (int i = 1; i <= n + 1; ++i) mode.slabEval.ifaceVal[i] = cd(V[i]);
    } else {
        T v0 = V[1], d0 = 0;
        if (BoundaryStart(v0, d0, true, false, 1, mode, slab)) {
            V[1] = v0;
            D[1] = d0;
        } else {
            D[1] = 0;
        }
        for (int j = 1; j <= n; ++j) {
            T c, sn, S;
            ResonantCS(q[j], c, sn, S);
            V[j + 1] = c * V[j] + S * D[j];
            D[j + 1] = c * D[j] - q[j].kappa * sn * V[j];
            if (mode.isTM && j < n) D[j + 1] *= Eps<T>(slab, j + 1, false) / Eps<T>(slab, j, false);
        }
        for (int i = 1; i <= n + 1; ++i) mode.slabEval.ifaceVal[i] = cd(V[i]);
    }
    mode.boundaryField = V;
    mode.boundaryDeriv = D;
}

template <class T>
bool Built(const wgSwgMode<T>& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    return n >= 1 && mode.boundaryField.alloced() && mode.boundaryDeriv.alloced() &&
           mode.boundaryField.size() == n + 1 && mode.boundaryDeriv.size() == n + 1;
}

inline double RootOf(double s) { return std::sqrt(std::fabs(s)); }
inline cd RootOf(cd s) { return std::sqrt(s); }

template <class T>
void NormaliseT(wgSwgMode<T>& mode, const wgSlabWG& slab)
{
    if (!Built(mode, slab)) {
        zrerr().set("slab mode field not built for this layer stack\n");
        return;
    }
    const int n = slab.nLayers();
    const Vector<T>& F = mode.boundaryField;
    const Vector<T>& G = mode.boundaryDeriv;
    T sum = 0;
    for (int i = 1; i <= n; ++i) {
        const T f = F[i], g = G[i], h = F[i + 1];
        T l = G[i + 1];
        const T d = Thick<T>(slab, i), c = LayerKappaSq(mode, slab, i);
        if (mode.isTM && i < n) l *= Eps<T>(slab, i, false) / Eps<T>(slab, i + 1, false);
        T I;
        if (Abs1(d * d * c) > 1e-7)
            I = (l * l / c + h * h) * d / T(2) + (g * f - l * h) / (T(2) * c);
        else
            I = (h * h + f * f + h * f) * d / T(3);
        if (mode.isTM) I /= Eps<T>(slab, i, true);
        sum += I;
    }
    if (sum == T(0)) {
        CodeError("SWGMODE::Normalise", __FILE__, __LINE__);
        return;
    }
    const T r = RootOf(sum);
    for (int i = 1; i <= n + 1; ++i) {
        mode.boundaryField[i] /= r;
        mode.boundaryDeriv[i] /= r;
    }
    mode.normalised = 1;
}

}  // namespace

void BuildAA(wgSwgModeR& mode, const wgSlabWG& slab) { BuildAAT(mode, slab); }
void BuildAA(wgSwgModeC& mode, const wgSlabWG& slab) { BuildAAT(mode, slab); }
void Normalise(wgSwgModeR& mode, const wgSlabWG& slab) { NormaliseT(mode, slab); }
void Normalise(wgSwgModeC& mode, const wgSlabWG& slab) { NormaliseT(mode, slab); }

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

bool GetField(const wgSwgModeC& mode, const wgSlabWG& slab, double x, cd& value, cd& deriv)
{
    if (!Built(mode, slab)) {
        zrerr().set("slab mode field not built for this layer stack\n");
        return false;
    }
    const int n = slab.nLayers();
    const Vector<cd>& F = mode.boundaryField;
    const Vector<cd>& G = mode.boundaryDeriv;
    const double pl = slab.botBC.pmlpar.GetValue(), pu = slab.topBC.pmlpar.GetValue();
    const cd w(1, 1);
    const double H = slab.GetHeight();
    // Offsets are complex: the outer layers begin (end) inside their PML.
    if (x < 0) {
        fieldInLayer(mode, slab, 1, F[1], G[1], F[2], (pl + x) * w, value, deriv);
        return true;
    }
    if (x > H) {
        const cd d = LayerThicknessC(slab, n);
        fieldInLayer(mode, slab, n, F[n], G[n], F[n + 1], d - (pu - (x - H)) * w, value, deriv);
        return true;
    }
    int i = 1;
    double bottom = 0, top = LayerThickness(slab, 1);
    while (x > top && i < n) {
        ++i;
        bottom = top;
        top += LayerThickness(slab, i);
    }
    if (LayerThickness(slab, i) == 0) {
        value = F[i];
        deriv = G[i];
        return true;
    }
    const double s = x - bottom;
    cd t = s;
    if (i == 1)
        t = pl * w + s;
    else if (i == n)
        t = LayerThicknessC(slab, n) - (pu * w + (LayerThickness(slab, n) - s));
    fieldInLayer(mode, slab, i, F[i], G[i], F[i + 1], t, value, deriv);
    return true;
}

namespace {

inline bool Negative(double x) { return x < 0; }
inline bool Negative(cd) { return false; }  // the complex build keeps the sign

// The decay rate of the tail in a neighbouring layer, and the sign of its
// norm term: gamma of an evanescent layer (real build), -i kappa with the
// principal root (complex build), which is the same for a lossless
// evanescent layer.
inline double TailRate(double k2, double& sg)
{
    bool ev = false;
    const double g = sqrtAbs(k2, ev);
    sg = ev ? -1.0 : 1.0;
    return g;
}
inline cd TailRate(cd k2, double& sg)
{
    sg = -1.0;
    return cd(0, -1) * std::sqrt(k2);
}

template <class T>
bool BoundaryStartT(T& value, T& deriv, bool lowerSide, bool viaNeighbour, int layer, const wgSwgMode<T>& mode,
                    const wgSlabWG& slab)
{
    constexpr bool cplx = !std::is_same<T, double>::value;
    const int n = slab.nLayers();
    if (n < 1) return false;
    if (viaNeighbour) {
        int nb = lowerSide ? layer - 1 : layer + 1;
        if (nb < 1) nb = n;
        if (nb > n) nb = 1;
        double sg = 0;
        const T g = TailRate(LayerKappaSq(mode, slab, nb), sg);
        if (!cplx && sg > 0) return false;
        value = 1;
        deriv = g;
        if (mode.isTM) deriv *= Eps<T>(slab, layer, false) / Eps<T>(slab, nb, false);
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
            T v, d;
            if (!mode.isTM) {
                v = g;
                d = r * mode.k0;
            } else {
                v = r;
                d = g * mode.k0 * Eps<T>(slab, edge, false);
            }
            if (Negative(d)) {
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

}  // namespace

bool BoundaryStart(double& value, double& deriv, bool lowerSide, bool viaNeighbour, int layer, const wgSwgModeR& mode,
                   const wgSlabWG& slab)
{
    return BoundaryStartT(value, deriv, lowerSide, viaNeighbour, layer, mode, slab);
}

bool BoundaryStart(cd& value, cd& deriv, bool lowerSide, bool viaNeighbour, int layer, const wgSwgModeC& mode,
                   const wgSlabWG& slab)
{
    return BoundaryStartT(value, deriv, lowerSide, viaNeighbour, layer, mode, slab);
}

namespace {

template <class T>
struct Kernel {
    T K = 0, P = 0, Nd = 0, No = 0, kappa = 0, cot = 0, csc = 0;
};

template <class T>
Kernel<T> MakeKernel(const wgSwgMode<T>& mode, const wgSlabWG& slab, int layer, const LayerQ<T>& q)
{
    Kernel<T> k;
    const T t = mode.isTM ? Eps<T>(slab, layer, false) : T(1.0);
    const T o = mode.isTM ? Eps<T>(slab, layer, true) : T(1.0);
    const T sg = q.ev ? -1.0 : 1.0;
    k.kappa = q.kappa;
    k.cot = Cot(q.theta, q.ev);
    k.csc = Csc(q.theta, q.ev);
    k.K = q.kappa * k.cot / t;
    k.P = q.kappa * k.csc / t;
    k.Nd = sg * (q.d * k.csc * k.csc - k.cot / q.kappa) / (T(2) * o);
    k.No = sg * k.csc * (T(1) / q.kappa - q.d * k.cot) / (T(2) * o);
    return k;
}

// The norm of the decaying tail in the layer next to a limited region.
template <class T>
T Tail(const wgSwgMode<T>& mode, const wgSlabWG& slab, int nb)
{
    double sg = 0;
    const T g = TailRate(LayerKappaSq(mode, slab, nb), sg);
    const T o = mode.isTM ? Eps<T>(slab, nb, true) : T(1.0);
    return T(-sg) / (T(2) * g * o);
}

// A vanishing diagonal of the norm matrix (a row whose layers carry almost
// no field) is worth a line in the mode finders' trace.
template <class T>
void TraceSmallNorm(const Matrix<T>& N, int i)
{
    if (Abs1(N(i, i)) < 1e-5) ModeFinderTrace(0, "argh\n");
}

template <class T>
bool BuildSlabMatricesT(Matrix<T>& M, Matrix<T>& N, wgSwgMode<T>& mode, const wgSlabWG& slab, int first, int last,
                        bool limited, T bsq)
{
    mode.slabEval.bsq = cd(bsq);
    const int count = slab.nLayers();
    if (count < 1 || first < 1 || first > count || last < 1 || last > count) {
        CodeError("", __FILE__, __LINE__);
        return false;
    }
    int L = last - first + 1;
    if (L < 1) L += count;
    const bool periodic = IsPeriodic(slab);
    M.alloc(L + 1, L + 1);  // zero-filled
    N.alloc(L + 1, L + 1);
    auto layerOf = [&](int l) { return WrapLayer(l, first, count); };

    int i = 1, p = 0, Rprev = 1;
    Kernel<T> prev, k1;
    int R1 = 1, j1 = 0, prevLayer = 0;
    int l = 1;
    for (;;) {
        int R = 1;
        while (l <= L) {
            const LayerQ<T> q = Classify(mode, slab, layerOf(l), true);
            if (!q.resonant) break;
            const int k = l + 1;
            M(k, k - 1) = 1;
            M(k, k) = T(-q.sign);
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
                M(1, L + 1) = T(-R);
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
            T c = 0, b = 0;
            const bool via = periodic ? limited : last < count;
            if (!BoundaryStartT(c, b, false, via, layerOf(L), mode, slab)) {
                if (!zrerr()) zrerr().set("no start values at the upper boundary of the layer stack\n");
                return false;
            }
            const T r = DerivWeight(mode, slab, layerOf(L)) / DerivWeight(mode, slab, prevLayer);
            M(i, p) += c * r * prev.kappa * prev.csc * T(Rprev);
            M(i, i) = -(b + c * r * prev.kappa * prev.cot);
            N(i, i) += prev.Nd;
            if (via) N(i, i) += Tail(mode, slab, layerOf(L + 1));
            TraceSmallNorm(N, i);
            return true;
        }
        const int layer = layerOf(l);
        const LayerQ<T> q = Classify(mode, slab, layer, true);
        const Kernel<T> kn = MakeKernel(mode, slab, layer, q);
        const int j = l + 1;
        if (i == 1) {
            if (periodic && !limited) {
                M(1, 1) = 1;
                M(1, count + 1) = -1;
                k1 = kn;
                R1 = R;
                j1 = j;
            } else {
                T c = 0, b = 0;
                const bool via = periodic ? limited : first > 1;
                if (!BoundaryStartT(c, b, true, via, layerOf(1), mode, slab)) {
                    if (!zrerr()) zrerr().set("no start values at the lower boundary of the layer stack\n");
                    return false;
                }
                // The start derivative belongs to the edge layer: carry it
                // through the resonant layers as (1/eps11) phi'.
                const T r = DerivWeight(mode, slab, layerOf(1)) / DerivWeight(mode, slab, layer);
                M(1, 1) = r * kn.kappa * kn.cot * c + b;
                M(1, j) = -r * kn.kappa * kn.csc * c * T(R);
            }
            N(1, 1) = kn.Nd;
            const bool via = periodic ? limited : first > 1;
            if (via && !(periodic && !limited)) N(1, 1) += Tail(mode, slab, layerOf(0));
            N(1, j) = N(j, 1) = kn.No;
            TraceSmallNorm(N, 1);
        } else {
            M(i, p) = -prev.P * T(Rprev);
            M(i, i) = prev.K + kn.K;
            M(i, j) = -kn.P * T(R);
            N(i, i) = prev.Nd + kn.Nd;
            N(i, j) = N(j, i) = kn.No;
            TraceSmallNorm(N, i);
        }
        p = i;
        Rprev = R;
        prev = kn;
        prevLayer = layer;
        i = j;
        l = j;
        if (i == L + 1) {
            if (periodic && !limited) {
                M(L + 1, p) += -prev.P * T(Rprev);
                M(L + 1, L + 1) = prev.K + k1.K;
                M(L + 1, j1) -= k1.P * T(R1);
                // Interfaces 1 and L+1 are one point, and N(1, 1) already
                // holds the first layer's term at it: counting it here too
                // would orthonormalise a degenerate pair in a false metric.
                N(L + 1, L + 1) = prev.Nd;
            } else {
                T c = 0, b = 0;
                const bool via = periodic ? limited : last < count;
                if (!BoundaryStartT(c, b, false, via, layerOf(L), mode, slab)) {
                    if (!zrerr()) zrerr().set("no start values at the upper boundary of the layer stack\n");
                    return false;
                }
                M(L + 1, p) += prev.kappa * prev.csc * c * T(Rprev);
                M(L + 1, L + 1) = -(b + prev.kappa * prev.cot * c);
                N(L + 1, L + 1) = prev.Nd;
                if (via) N(L + 1, L + 1) += Tail(mode, slab, layerOf(L + 1));
            }
            TraceSmallNorm(N, L + 1);
            return true;
        }
    }
}

}  // namespace

bool BuildSlabMatrices(Matrix<double>& M, Matrix<double>& N, wgSwgModeR& mode, const wgSlabWG& slab, int first,
                       int last, bool limited, double bsq)
{
    return BuildSlabMatricesT(M, N, mode, slab, first, last, limited, bsq);
}

bool BuildSlabMatrices(Matrix<cd>& M, Matrix<cd>& N, wgSwgModeC& mode, const wgSlabWG& slab, int first, int last,
                       bool limited, cd bsq)
{
    return BuildSlabMatricesT(M, N, mode, slab, first, last, limited, bsq);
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

void FixSign(Vector<cd>& v)
{
    for (int i = 1; i <= v.size(); ++i) {
        if (std::fabs(v[i].real()) > 1e-8) {
            if (v[i].real() < 0)
                for (int k = 1; k <= v.size(); ++k) v[k] = -v[k];
            return;
        }
    }
}

namespace {

template <class T>
void Scatter(Vector<cd>& iv, const Vector<T>& v, int first, int count, bool periodic)
{
    iv.alloc(count + 1);
    for (int i = 1; i <= count + 1; ++i) iv[i] = 0.0;
    for (int i = 1; i <= v.size(); ++i) {
        int at = first + i - 1;
        if (at > count + 1) at -= count;  // a region wrapping around the top of a periodic stack
        iv[at] = cd(v[i]);
        if (periodic && at == 1) iv[count + 1] = cd(v[i]);
        if (periodic && at == count + 1) iv[1] = cd(v[i]);
    }
}

// The overlap of two modes built on the slab, in the metric of their
// normalisation (TE: phi^2, TM: phi^2 / eps22).
double FieldOverlap(const wgSlabWG& slab, const wgSwgModeR& a, const wgSwgModeR& b)
{
    Array1d<wgSwgModeR> one, other;
    one.alloc(1, 1);
    other.alloc(1, 1);
    one[1] = a;
    other[1] = b;
    Matrix<double> out;
    out.alloc(1, 1);
    const bool tm = a.isTM != 0;
    Calc1DOverlapMatrix(tm ? nullptr : &out, tm ? &out : nullptr, nullptr, nullptr, nullptr, slab, slab,
                        tm ? nullptr : &one, tm ? &one : nullptr, tm ? nullptr : &other, tm ? &other : nullptr, 1, 1,
                        a.k0);
    return out(1, 1);
}

// Unconjugated, as the complex modes are normalised.
cd FieldOverlap(const wgSlabWG& slab, const wgSwgModeC& a, const wgSwgModeC& b)
{
    cd o = 0;
    Calc1DModePairOverlap(o, slab, slab, a, b, 1, 1);
    return o;
}

template <class T>
int FindDuplicateModeT(const std::vector<wgEvswg>& found, const wgSwgMode<T>& mode, const wgSlabWG& slab)
{
    std::vector<size_t> cand;
    for (size_t k = 0; k < found.size(); ++k) {
        const cd d = found[k].bsq - mode.slabEval.bsq;
        if (std::fabs(d.real()) + std::fabs(d.imag()) < 0.01) cand.push_back(k);
    }
    if (cand.empty()) return 0;
    Error& err = zrerr();
    if (err) return 0;
    // The fields themselves are compared, each candidate built with the
    // mode's polarisation and wavelength: two records are one mode when the
    // candidates near its bsq hold most of its field.
    // Each overlap is taken relative to the two fields' own norms: the
    // null vectors are unit in the norm matrix, which is the field's
    // integral except where every layer is resonant (there it is not).
    wgSwgMode<T> me;
    me.isTM = mode.isTM;
    me.SetLambda(mode.lambda);
    me.slabEval = mode.slabEval;
    BuildAAT(me, slab);
    if (err) return 0;
    const T self = FieldOverlap(slab, me, me);
    if (err || Abs1(self) == 0) return 0;
    T sum = 0;
    for (size_t c : cand) {
        wgSwgMode<T> other;
        other.isTM = mode.isTM;
        other.SetLambda(mode.lambda);
        other.slabEval = found[c];
        BuildAAT(other, slab);
        if (err) return 0;
        const T o = FieldOverlap(slab, me, other), oo = FieldOverlap(slab, other, other);
        if (err) return 0;
        if (Abs1(oo) == 0) continue;
        sum += o * o / (self * oo);
        if (Abs1(sum) > 0.5) return int(c) + 1;
    }
    return 0;
}

}  // namespace

int FindDuplicateMode(const std::vector<wgEvswg>& found, const wgSwgModeR& mode, const wgSlabWG& slab)
{
    return FindDuplicateModeT(found, mode, slab);
}

int FindDuplicateMode(const std::vector<wgEvswg>& found, const wgSwgModeC& mode, const wgSlabWG& slab)
{
    return FindDuplicateModeT(found, mode, slab);
}

namespace {

// LAPACK by element type, through the guarded layer.  The LU forms refuse a
// matrix or right side with a NaN or infinite entry (info -1), as the
// library's checked interface did.
template <class T>
bool AllFinite(const T* a, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(std::abs(a[i]))) return false;
    return true;
}
inline int Getrf(int n, double* a, int* piv)
{
    if (!AllFinite(a, size_t(n) * size_t(n))) return -1;
    int info = 0;
    zrml_dgetrf(n, n, a, n, piv, &info);
    return info;
}
inline int Getrf(int n, cd* a, int* piv)
{
    if (!AllFinite(a, size_t(n) * size_t(n))) return -1;
    int info = 0;
    zrml_zgetrf(n, n, a, n, piv, &info);
    return info;
}
inline int Getrs(char tr, int n, const double* a, const int* piv, double* x)
{
    if (!AllFinite(x, size_t(n))) return -1;
    int info = 0;
    zrml_dgetrs(tr, n, 1, a, n, piv, x, n, &info);
    return info;
}
inline int Getrs(char tr, int n, const cd* a, const int* piv, cd* x)
{
    if (!AllFinite(x, size_t(n))) return -1;
    int info = 0;
    zrml_zgetrs(tr == 'T' ? 'C' : tr, n, 1, a, n, piv, x, n, &info);
    return info;
}
// Singular values and right vectors, left vectors not formed.
inline int Gesvd(int n, double* a, double* w, double* vt)
{
    double query = 0;
    int info = 0;
    zrml_dgesvd('N', 'A', n, n, a, n, w, nullptr, 1, vt, n, &query, -1, &info);
    if (info != 0) return info;
    std::vector<double> work(static_cast<size_t>(query));
    zrml_dgesvd('N', 'A', n, n, a, n, w, nullptr, 1, vt, n, work.data(), static_cast<int>(query), &info);
    return info;
}
inline int Gesvd(int n, cd* a, double* w, cd* vt)
{
    std::vector<double> rwork(5 * static_cast<size_t>(n));
    cd query = 0;
    int info = 0;
    zrml_zgesvd('N', 'A', n, n, a, n, w, nullptr, 1, vt, n, &query, -1, rwork.data(), &info);
    if (info != 0) return info;
    const auto lwork = static_cast<int>(query.real());
    std::vector<cd> work(static_cast<size_t>(lwork));
    zrml_zgesvd('N', 'A', n, n, a, n, w, nullptr, 1, vt, n, work.data(), lwork, rwork.data(), &info);
    return info;
}

// Tridiagonal LU (the interface matrix of a stack with closed ends couples
// each interface only to its neighbours), with no scan of the inputs for
// NaN, which would cost as much as the solve.
inline int Gttrf(int n, double* dl, double* d, double* du, double* du2, int* piv)
{
    int info = 0;
    zrml_dgttrf(n, dl, d, du, du2, piv, &info);
    return info;
}
inline int Gttrf(int n, cd* dl, cd* d, cd* du, cd* du2, int* piv)
{
    int info = 0;
    zrml_zgttrf(n, dl, d, du, du2, piv, &info);
    return info;
}
inline int Gttrs(char tr, int n, const double* dl, const double* d, const double* du, const double* du2, const int* piv,
                 double* x)
{
    int info = 0;
    zrml_dgttrs(tr, n, 1, dl, d, du, du2, piv, x, n, &info);
    return info;
}
inline int Gttrs(char tr, int n, const cd* dl, const cd* d, const cd* du, const cd* du2, const int* piv, cd* x)
{
    int info = 0;
    zrml_zgttrs(tr == 'T' ? 'C' : tr, n, 1, dl, d, du, du2, piv, x, n, &info);
    return info;
}

template <class T>
bool IsTridiagonal(const Matrix<T>& M)
{
    const int n = M.get_rows();
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r)
            if ((r < c - 1 || r > c + 1) && M(r, c) != T(0)) return false;
    return true;
}

// The starting vector of the inverse iteration: no special direction.
inline double StartEntry(int k) { return 1.0 + 0.37 * std::sin(1.7 * k + 0.3); }

template <class T>
bool NormaliseStep(std::vector<T>& x)
{
    double nrm = 0;
    for (const T& v : x) nrm += std::norm(v);
    nrm = std::sqrt(nrm);
    if (!(nrm > 0) || !std::isfinite(nrm)) return false;
    for (T& v : x) v /= nrm;
    return true;
}

// The inverse iteration below on a tridiagonal matrix, in O(n).
template <class T>
bool SmallestRightVectorTri(const Matrix<T>& M, std::vector<T>& x)
{
    const int n = M.get_rows();
    std::vector<T> dl(size_t(std::max(n - 1, 1))), d(static_cast<size_t>(n)), du(size_t(std::max(n - 1, 1))),
        du2(size_t(std::max(n - 2, 1)));
    std::vector<int> piv(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) {
        d[size_t(k - 1)] = M(k, k);
        if (k < n) {
            dl[size_t(k - 1)] = M(k + 1, k);
            du[size_t(k - 1)] = M(k, k + 1);
        }
    }
    const int info = Gttrf(n, dl.data(), d.data(), du.data(), du2.data(), piv.data());
    if (info < 0) return false;
    if (info > 0) {
        // An exactly zero pivot (the factorisation is complete): a matrix
        // singular to rounding.  A pivot at rounding level of the largest
        // one makes the iteration converge to its null vector at once.
        double big = 0;
        for (const T& v : d) big = std::max(big, std::abs(v));
        d[size_t(info - 1)] = 2.2e-16 * (big > 0 ? big : 1.0);
    }
    x.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) x[size_t(k)] = StartEntry(k);
    for (int it = 0; it < 4; ++it) {
        if (Gttrs('T', n, dl.data(), d.data(), du.data(), du2.data(), piv.data(), x.data()) != 0 ||
            Gttrs('N', n, dl.data(), d.data(), du.data(), du2.data(), piv.data(), x.data()) != 0)
            return false;
        if (!NormaliseStep(x)) return false;
    }
    return true;
}

// The right singular vector of the smallest singular value of a matrix
// that is singular to rounding (M at a root): inverse iteration on M^H M
// through one LU factorisation converges in a few steps because the
// smallest singular value is far below the next.  An exactly zero pivot
// is raised to rounding level.  false when the iteration fails; the caller
// then takes the full decomposition.
template <class T>
bool SmallestRightVector(const Matrix<T>& M, std::vector<Vector<T>>& vs)
{
    const int n = M.get_rows();
    std::vector<T> x;
    if (n >= 3 && IsTridiagonal(M)) {
        if (!SmallestRightVectorTri(M, x)) return false;
    } else {
        std::vector<T> a(size_t(n) * n);
        std::vector<int> piv(static_cast<size_t>(n));
        for (int c = 1; c <= n; ++c)
            for (int r = 1; r <= n; ++r) a[size_t(c - 1) * n + (r - 1)] = M(r, c);
        const int info = Getrf(n, a.data(), piv.data());
        if (info < 0) return false;
        if (info > 0) {
            double big = 0;
            for (int k = 0; k < n; ++k) big = std::max(big, std::abs(a[size_t(k) * n + k]));
            a[size_t(info - 1) * n + (info - 1)] = 2.2e-16 * (big > 0 ? big : 1.0);
        }
        x.resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) x[size_t(k)] = StartEntry(k);
        for (int it = 0; it < 4; ++it) {
            if (Getrs('T', n, a.data(), piv.data(), x.data()) != 0 ||
                Getrs('N', n, a.data(), piv.data(), x.data()) != 0)
                return false;
            if (!NormaliseStep(x)) return false;
        }
    }
    Vector<T> v;
    v.alloc(n);
    for (int r = 1; r <= n; ++r) v[r] = x[size_t(r - 1)];
    vs.push_back(v);
    return true;
}

inline bool PivotFails(double s) { return !(s > 0); }
inline bool PivotFails(cd s) { return s == cd(0) || !std::isfinite(s.real()) || !std::isfinite(s.imag()); }

// N-orthonormalises the null vectors and files the new modes.
template <class T>
int FileModes(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgMode<T>& mode, const Matrix<T>& N,
              const std::vector<Vector<T>>& vs, int first)
{
    const int n = N.get_rows();
    const int r = int(vs.size());
    if (r == 0) return 0;
    // Gram matrix in the N metric, Cholesky factor G = C C^T, u = C^-1 v
    // (unconjugated products in the complex build).
    std::vector<T> G(size_t(r) * r, T(0)), C(size_t(r) * r, T(0));
    for (int a = 0; a < r; ++a)
        for (int b = a; b < r; ++b) {
            T s = 0;
            for (int x = 1; x <= n; ++x) {
                T nv = 0;
                for (int y = 1; y <= n; ++y) nv += N(x, y) * vs[a][y];
                s += nv * vs[b][x];
            }
            G[a * r + b] = G[b * r + a] = s;
        }
    for (int a = 0; a < r; ++a) {
        for (int b = 0; b <= a; ++b) {
            T s = G[a * r + b];
            for (int k = 0; k < b; ++k) s -= C[a * r + k] * C[b * r + k];
            if (a == b) {
                if (PivotFails(s)) {
                    zrerr().set("chold failed\n");
                    return r;
                }
                C[a * r + a] = RootOf(s);
            } else {
                C[a * r + b] = s / C[b * r + b];
            }
        }
    }
    const bool periodic = IsPeriodic(slab);
    const int count = slab.nLayers();
    std::vector<Vector<T>> us;
    for (int a = 0; a < r; ++a) {
        // Forward substitution: u_a = (v_a - sum_{b<a} C(a,b) u_b) / C(a,a).
        Vector<T> u = vs[a];
        for (int b = 0; b < a; ++b)
            for (int x = 1; x <= n; ++x) u[x] -= C[a * r + b] * us[b][x];
        for (int x = 1; x <= n; ++x) u[x] /= C[a * r + a];
        us.push_back(u);
    }
    for (int a = 0; a < r; ++a) {
        Vector<T> u = us[a];
        FixSign(u);
        Scatter(mode.slabEval.ifaceVal, u, first, count, periodic);
        BuildAAT(mode, slab);
        if (FindDuplicateModeT(found, mode, slab) == 0) found.push_back(mode.slabEval);
    }
    return r;
}

// A periodic stack whose every layer is resonant at bsq with signs whose
// product is +1 carries any (phi, phi') at its seam once round the period
// unchanged: value and derivative are both free, two modes (cos and sin of
// the period's phase).  A layer of zero phase (kappa = 0) shears the pair
// instead, and a sign product of -1 has no periodic field at all.
template <class T>
bool FreeSeamPair(const wgSwgMode<T>& mode, const wgSlabWG& slab)
{
    const int n = slab.nLayers();
    if (n < 1 || !IsPeriodic(slab)) return false;
    int R = 1;
    for (int j = 1; j <= n; ++j) {
        const LayerQ<T> q = Classify(mode, slab, j, true);
        if (!q.resonant) return false;
        if (q.d != T(0) && !(Abs1(q.theta) > 1e-8)) return false;
        R *= q.sign;
    }
    return R == 1 && Abs1(Classify(mode, slab, 1, true).kappa) > 0;
}

// The pair of such a stack: the field even about the seam (coef 1) and the
// odd one (coef i), each scaled to unit integral through its coefficient.
template <class T>
int FileSeamPair(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgMode<T>& mode, int wanted)
{
    const int n = slab.nLayers();
    int filed = 0;
    for (int k = 0; k < std::min(wanted, 2); ++k) {
        wgSwgMode<T> m = mode;
        m.slabEval.first = m.slabEval.last = 0;
        m.slabEval.ifaceVal.alloc(n + 1);
        for (int i = 1; i <= n + 1; ++i) m.slabEval.ifaceVal[i] = 0;
        m.slabEval.coef = k == 0 ? cd(1, 0) : cd(0, 1);
        BuildAAT(m, slab);
        NormaliseT(m, slab);
        if (zrerr()) return filed;
        // Normalise divided the field by its norm: the coefficient follows.
        const T unit = k == 0 ? m.boundaryField[1] : m.boundaryDeriv[1] / Classify(m, slab, 1, true).kappa;
        m.slabEval.coef *= cd(unit);
        BuildAAT(m, slab);
        if (FindDuplicateModeT(found, m, slab) == 0) found.push_back(m.slabEval);
        ++filed;
    }
    mode.slabEval.coef = 1e50;
    return filed;
}

// Singular values within this factor of the smallest at a root span its
// null space together (the smallest is the distance to the root, known to
// a few digits; an isolated root's next singular value is of the size of
// the matrix).
constexpr double kDegenerateSpread = 4;

template <class T>
int AddModesAtRootT(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgMode<T>& mode, int wanted, bool force)
{
    int first = 0, last = 0;
    wgLayerRange range{mode.slabEval.first, mode.slabEval.last};
    bool limited = slab.GetLayerRange(range, first, last);
    // A range that spans a non-periodic stack is the whole stack: its rows
    // close on the boundaries, also where every layer is resonant.
    if (limited && first == 1 && last == slab.nLayers() && !IsPeriodic(slab)) limited = false;
    if (!limited && FreeSeamPair(mode, slab))
        return wanted > 2 ? 0 : FileSeamPair(found, slab, mode, wanted < 0 ? 2 : wanted);
    Matrix<T> M, N;
    if (!BuildSlabMatricesT(M, N, mode, slab, first, last, limited, FromC<T>(mode.slabEval.bsq))) return 0;
    const int n = M.get_rows();
    if (wanted >= 0 && n < wanted) return 0;
    if (wanted < 0) wanted = n;
    std::vector<Vector<T>> vs;
    if (wanted == 1 && force && SmallestRightVector(M, vs)) return FileModes(found, slab, mode, N, vs, first);
    // Singular values and right vectors only (the left ones are never
    // used): w descending, row k of vt the conjugate of the k-th right
    // singular vector.
    std::vector<T> a(size_t(n) * n), vt(size_t(n) * n);
    std::vector<double> w(static_cast<size_t>(n));
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) a[size_t(c - 1) * n + (r - 1)] = M(r, c);
    if (Gesvd(n, a.data(), w.data(), vt.data()) != 0) {
        zrerr().set("mat math failed to converge");
        return 0;
    }
    const double wmax = w[0];
    // A singular value as small as the smallest belongs to the same null
    // space: the root is degenerate to the accuracy it is known to (two
    // layers the stack leaves uncoupled to rounding, such as absorbing
    // walls on both sides of a thick cladding, hold one copy of each mode
    // apiece).  Any vector of that space is then as good a null vector as
    // another, and which one the decomposition gives is set by rounding:
    // filing one of them leaves the other to be filed, or judged the same
    // mode, by the next box that meets the root.  The whole group is filed
    // at once, so that the list does not depend on rounding.
    if (!force)
        while (wanted < n && w[size_t(n - 1 - wanted)] < 1e-6 * wmax &&
               w[size_t(n - 1 - wanted)] <= kDegenerateSpread * w[size_t(n - 1)])
            ++wanted;
    for (int k = 0; k < wanted; ++k) {
        const int idx = n - 1 - k;
        if (force || w[size_t(idx)] < 1e-6 * wmax) {
            Vector<T> v;
            v.alloc(n);
            for (int r = 1; r <= n; ++r) v[r] = Conj(vt[size_t(r - 1) * n + idx]);
            vs.push_back(v);
        }
    }
    return FileModes(found, slab, mode, N, vs, first);
}

}  // namespace

double InterfaceSingularity(const wgSlabWG& slab, wgSwgModeR& mode, int which)
{
    int first = 0, last = 0;
    bool limited = slab.GetLayerRange(wgLayerRange{mode.slabEval.first, mode.slabEval.last}, first, last);
    if (limited && first == 1 && last == slab.nLayers() && !IsPeriodic(slab)) limited = false;
    // Two modes whatever the interface matrix says (it holds no derivative).
    if (!limited && FreeSeamPair(mode, slab)) return which <= 2 ? 0.0 : 1.0;
    Matrix<double> M, N;
    if (!BuildSlabMatricesT(M, N, mode, slab, first, last, limited, mode.slabEval.bsq.real())) return -1;
    const int n = M.get_rows();
    std::vector<double> a(size_t(n) * n), vt(size_t(n) * n);
    std::vector<double> w(static_cast<size_t>(n));
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) a[size_t(c - 1) * n + (r - 1)] = M(r, c);
    if (which < 1 || which > n || Gesvd(n, a.data(), w.data(), vt.data()) != 0 || !(w[0] > 0)) return -1;
    return w[size_t(n - which)] / w[0];
}

int AddModesAtRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeR& mode, int wanted, bool force)
{
    return AddModesAtRootT(found, slab, mode, wanted, force);
}

int AddModesAtRoot(std::vector<wgEvswg>& found, const wgSlabWG& slab, wgSwgModeC& mode, int wanted, bool force)
{
    return AddModesAtRootT(found, slab, mode, wanted, force);
}

Counters& ThreadCounters()
{
    thread_local Counters counters;
    return counters;
}

}  // namespace swg
