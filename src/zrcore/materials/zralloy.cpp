/*
 * Computes refractive indices of semiconductor alloys, silicon, glasses and lithium niobate, with
 * some band gaps and one loss, from composition, wavelength in micrometres and temperature in
 * Celsius. The III-V index functions that take Eg work in photon energy: the caller supplies the
 * gap, which must belong to the same mx, and mxIsBandgap says that mx is a band-gap wavelength
 * rather than a composition. These functions return false after reporting through zrerr and then
 * leave n unwritten. The plain double functions check nothing, so their arguments must already be
 * in range.
 */
#include "zrcore/materials/zralloy.h"

#include <cmath>
#include <complex>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/numerics/zrcuberoot.h"
#include "zrcore/base/zrnumutil.h"

namespace {

double Sq(double x) { return x * x; }

// (Eg / E0)^(3/2) as s s s with s = sqrt(Eg / E0).
double Pow32(double r)
{
    const double s = std::sqrt(r);
    return s * s * s;
}
}  // namespace

// Energy in eV: 1.55 micrometres gives about 0.80.
double zrPhotonEnergy(double lambda) { return kZrHcOverE / (lambda * 1e-6); }

double zrAdachiF(double chi)
{
    const double a = 1.0 - chi;
    // From chi = 1 upwards the root becomes 1e-30 instead of NaN, so the band edge stays finite:
    // chi = 1 gives 2 - 1.4142 = 0.586. chi itself must not be 0.
    const double s = a <= 0.0 ? std::sqrt(1e-60) : std::sqrt(a);
    return (2.0 - std::sqrt(1.0 + chi) - s) / (chi * chi);
}

double zrAlGaAsEg(double mx, bool mxIsBandgap)
{
    if (mxIsBandgap) return zrPhotonEnergy(mx);
    const double x = mx;
    // Multiplied out this is 1.424 + 1.721 x - 1.437 x^2 + 1.31 x^3, the cubic zrAlGaAsIndex
    // inverts; change both together.
    return 1.424 + 1.594 * x + x * (1.0 - x) * (0.127 - 1.31 * x);
}

double zrInGaAsP1Eg(double mx, double T, bool mxIsBandgap)
{
    if (mxIsBandgap) return zrPhotonEnergy(mx);
    const double x = mx;
    // Offset from 300 K in units of 10000 K: 126.85 C gives 0.01.
    const double tau = (T + 273.15 - 300.0) / 10000.0;
    return 1.35 - 0.72 * x + 0.12 * x * x + (-3.18 + 0.41 * x - 0.61 * x * x) * tau;
}

double zrInGaAlAs1Eg(double x)
{
    const double a = 0.48 * x;
    return 0.76 + 1.04 * a + 0.87 * a * a;
}

bool zrAlGaAsIndex(double mx, double Eg, bool mxIsBandgap, double lambda, double& n)
{
    double x = mx;
    if (mxIsBandgap) {
        // The gap cubic of zrAlGaAsEg, minus Eg and divided by 1.31. It rises steadily with x and
        // so has one real root; the code relies on cxcuberoot returning that one first and gives
        // up if it is complex.
        std::complex<double> c0 = (1.424 - Eg) / 1.31, c1 = 1.721 / 1.31, c2 = -1.437 / 1.31;
        std::complex<double> roots[3];
        cxcuberoot(c0, c1, c2, roots);
        if (std::fabs(roots[0].imag()) > 1e-8) {
            zrerr().set("Code error in MaterB::AlGaAsRIX()");
            return false;
        }
        x = roots[0].real();
    }
    const double E = zrPhotonEnergy(lambda);
    const double chi = E / Eg;
    if (chi > 1.0) {
        zrerr().set("Photon energy was above bandgap of AlGaAs(%.16g)", mx);
        return false;
    }
    const double E0 = ((1.765 + 1.115 * x + 0.37 * x * x) - Eg) + Eg;
    const double chiso = E / E0;
    const double eps = (6.3 + 19.0 * x) * (zrAdachiF(chi) + 0.5 * Pow32(Eg / E0) * zrAdachiF(chiso)) + 9.4 - 10.2 * x;
    n = std::sqrt(eps);
    return true;
}

// Inverts the quadratic of zrInGaAsP1Eg, with h, g and c as its coefficients. The smaller root is
// the physical one: at tau = 0, Eg = 1.35 gives 0, where the other root would be 6.
double zrInGaAsPFractionFromEg(double Eg, double tau)
{
    const double g = 0.41 * tau - 0.72;
    const double h = 0.12 - 0.61 * tau;
    const double c = 1.35 - Eg - 3.18 * tau;
    return (-g - std::sqrt(g * g - 4.0 * h * c)) * 0.5 / h;
}

namespace {
// The As fraction of the InGaAsP models; false after reporting a band-gap
// wavelength <= 0.
bool InGaAsPFraction(const char* name, double mx, double Eg, bool mxIsBandgap, double tau, double& y)
{
    if (!mxIsBandgap) {
        y = mx;
        return true;
    }
    if (mx <= 0.0) {
        zrerr().set("Request of bandgap wavelength <= zero in %s(%.16g) ", name ? name : "", mx);
        return false;
    }
    y = zrInGaAsPFractionFromEg(Eg, tau);
    return true;
}
}  // namespace

bool zrInGaAsP1Index(const char* name, double mx, double Eg, bool mxIsBandgap, double lambda, double T, double& n)
{
    const double tau = (T + 273.15 - 300.0) / 10000.0;
    double y;
    if (!InGaAsPFraction(name, mx, Eg, mxIsBandgap, tau, y)) return false;
    const double E = zrPhotonEnergy(lambda);
    const double chi = E / Eg;
    if (chi > 1.0) {
        zrerr().set("Photon energy was above bandgap in %s(%.16g)", name ? name : "", mx);
        return false;
    }
    // The second gap lies above Eg for y >= 0, so once chi has passed its test chiso is below 1
    // too.
    const double E0 = Eg + 0.118 + 0.225 * y;
    const double chiso = E / E0;
    // The last term shifts the permittivity linearly from 300 K, by about 0.0516 per 100 K.
    const double eps = 6.621 + 3.461 * y +
                       (8.616 - 3.886 * y) * (zrAdachiF(chi) + 0.5 * Pow32(Eg / E0) * zrAdachiF(chiso)) +
                       (T + 273.15 - 300.0) * 4.56876091512e-15 / 8.85418782e-12;
    n = std::sqrt(eps);
    return true;
}

bool zrInGaAsP2Index(const char* name, double mx, double Eg, bool mxIsBandgap, double lambda, double T, double& n)
{
    // T is used only to turn a band gap into y; for a given composition it changes nothing here
    // except through the caller's Eg.
    const double tau = (T + 273.15 - 300.0) / 10000.0;
    double y;
    if (!InGaAsPFraction(name, mx, Eg, mxIsBandgap, tau, y)) return false;
    // Ties the second fraction to y, so one input fixes the alloy: y = 1 gives 0.467.
    const double xg = 0.1894 * y / (0.4184 - 0.013 * y);
    const double E0 = 3.391 - 1.891 * y + 0.524 * xg + 1.626 * xg * y + 0.595 * xg * xg * (1.0 - y);
    const double Ed = 28.91 + 7.54 * xg + (12.36 * xg - 12.71) * y;
    const double E = zrPhotonEnergy(lambda);
    const double q = (2.0 * E0 * E0 - Eg * Eg - E * E) / (Eg * Eg - E * E);
    // Just above the gap the denominator of q turns negative while the numerator is still
    // positive. The test keeps the logarithm below defined, and its negated form refuses NaN as
    // well.
    if (!(q > 0.0)) {
        zrerr().set("Photon energy was above bandgap in %s(%.16g)", name ? name : "", mx);
        return false;
    }
    const double eta = zrPi * Ed / (2.0 * E0 * E0 * E0 * (E0 * E0 - Eg * Eg));
    const double eps = 1.0 + (Ed / E0) * (1.0 + E * E / (E0 * E0)) + (eta / zrPi) * E * E * E * E * std::log(q);
    n = std::sqrt(eps);
    return true;
}

double zrInGaAlAs1Index(double x, double lambda)
{
    // Resonance wavelength in micrometres, 1.1024 at x = 0. lambda must stay above it, as the last
    // term diverges there.
    const double lc = 1.1024 - 0.702 * x + 0.3304 * x * x;
    const double l2 = lambda * lambda;
    return std::sqrt(9.689 - 1.012 * x + (1.59 - 0.376 * x) * l2 / (l2 - lc * lc));
}

double zrSilicon1Index(double lambda, double T)
{
    const double K = T + 273.15;
    // Both fits come within 0.00001 of zero at 293 K, so exp(L) is about 1 there and the change of
    // branch makes no visible step.
    const double L = K < 293.0 ? -3.0 * (1.482e-11 * K * K * K - (2.1e-4 + 4.149e-7 * K + 4.62e-10 * K * K))
                               : -3.0 * (1.887e-6 * K - 7.1e-4 + 1.934e-9 * K * K - 4.544e-13 * K * K * K);
    return std::sqrt(11.4445 + 2.7739e-4 * K + 1.705e-6 * K * K - 8.1347e-10 * K * K * K +
                     (0.8948 + 4.3977e-4 * K + 7.3835e-8 * K * K) * std::exp(L) / (lambda * lambda));
}

namespace {
// L holds resonance wavelengths unsquared, in the unit of lambda; lambda must not equal one of
// them.
double Sellmeier3(const double B[3], const double L[3], double lambda)
{
    const double l2 = lambda * lambda;
    return std::sqrt(1.0 + l2 * (B[0] / (l2 - L[0] * L[0]) + B[1] / (l2 - L[1] * L[1]) + B[2] / (l2 - L[2] * L[2])));
}
const double kSilicaB[3] = {0.6961663, 0.4079426, 0.8974794};
const double kSilicaL[3] = {0.0684043, 0.1162414, 9.896161};
const double kGermaniaB[3] = {0.80686642, 0.71815848, 0.85416831};
const double kGermaniaL[3] = {0.068972606, 0.15396605, 11.841931};
}  // namespace

double zrSilica1Index(double lambda) { return Sellmeier3(kSilicaB, kSilicaL, lambda); }

double zrSiGeO2Index(double x, double lambda)
{
    double B[3], L[3];
    for (int i = 0; i < 3; ++i) {
        // Interpolates the coefficients, not the index: x = 0 is silica, x = 1 germania, and x =
        // 0.1 gives B[0] = 0.7072.
        B[i] = kSilicaB[i] + (kGermaniaB[i] - kSilicaB[i]) * x;
        L[i] = kSilicaL[i] + (kGermaniaL[i] - kSilicaL[i]) * x;
    }
    return Sellmeier3(B, L, lambda);
}

double zrSiGeO2TIndex(double x, double lambda, double T)
{
    // Relative change from 25 C: 125 C multiplies the index by 1.00083.
    return zrSiGeO2Index(x, lambda) * (1.0 + 8.3e-6 * (T - 25.0));
}

double zrSiGeO2Loss(double x, double lambda) { return (0.1 * x - 0.1 * Sq(lambda - 1.55)) / 10000.0; }

void zrLiNbO3Indices(double lambda, double T, double& no, double& ne)
{
    // Zero at 24.5 C, where the temperature terms vanish; at 1.55 micrometres no is then about
    // 2.211 and ne 2.138.
    const double F = (T - 24.5) * (T + 570.5);
    // Squared wavelength in nanometres, the unit of the resonances 210.9 and 218.02 below.
    const double L = lambda * lambda * 1e6;
    const double ne2 =
        4.582 + (99210.0 + 0.052716 * F) / (L - Sq(210.9 - 4.9143e-5 * F)) + 2.2971e-7 * F - 2.194e-8 * L;
    const double no2 =
        4.9048 + (117750.0 + 0.022314 * F) / (L - Sq(218.02 - 2.9671e-5 * F)) + 2.1429e-8 * F - 2.7153e-8 * L;
    ne = std::sqrt(ne2);
    no = std::sqrt(no2);
}

bool zrCrystalCutRows(int cut, double M[3][3])
{
    Matrix<double> m(3, 3);
    SetCrystalCutMatrix(cut, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = m(i + 1, j + 1);
    // M is filled before the cut is judged, so a caller must test the result before using it.
    return cut >= 0 && cut <= 2;
}

// Row 2 of M is the direction of the ne axis. Each entry mixes the squared indices by that row's
// squared direction cosine: (0, 1, 0) gives no, ne, no, and a cosine squared of 0.5 gives the root
// of the mean of no^2 and ne^2.
void zrLiNbO3Diagonal(double no, double ne, const double M[3][3], double diag[3])
{
    const double len2 = Sq(M[2][0]) + Sq(M[2][1]) + Sq(M[2][2]);
    for (int j = 0; j < 3; ++j) {
        // Dividing by the squared length lets the row be unnormalised; a zero row gives no on all
        // three axes.
        const double c2 = len2 > 0.0 ? Sq(M[2][j]) / len2 : 0.0;
        // Exact end values for the axes of the standard cuts.
        diag[j] = c2 == 0.0 ? no : c2 == 1.0 ? ne : std::sqrt(no * no + (ne * ne - no * no) * c2);
    }
}
