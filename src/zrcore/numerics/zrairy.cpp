// Airy function combinations for the uniform asymptotic Bessel expansions.
//
// Small |X| (1-norm at most 10): Airy functions from Bessel functions of
// order +-1/3 and +-2/3 at X. Larger |X|: the Airy asymptotic series with
// the exponentials combined analytically, so that nothing overflows.
#include "zrcore/numerics/zrairy.h"

#include <cmath>

#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrbessel.h"
#include "zrcore/base/zrnumutil.h"

namespace {

using C = std::complex<double>;
// Index of the last series term, so j = 0..20 gives at most 21 terms; both public functions check
// it against kBesselTableLast before they read airyU or airyV.
constexpr int kAiryTerms = 20;
// Compared with |Re X| + |Im X|, not with the modulus: X = 6 + 5i has norm 11 and takes the
// series, although its modulus is about 7.8. Exactly 10 still takes the Bessel branch.
constexpr double kSmallX = 10.0;
// A part smaller than its partner by e^-100, about 4e-44, lies far below double precision, so it
// is replaced by zero.
constexpr double kDropExp = -100.0;

inline double norm1(const C& u) { return std::fabs(u.real()) + std::fabs(u.imag()); }

// sin60 and cos60 are sin(nu pi) and cos(nu pi) for nu = 1/3, sin120 and cos120 those for nu =
// 2/3. They are the weights of the reflection formulas that give order -nu from order nu.
struct AiryConsts {
    double sqrt3, sqrtPi, sin60, cos60, sin120, cos120;
    C e30;  // e^{i pi/6}
    AiryConsts()
        : sqrt3(std::sqrt(3.0)),
          sqrtPi(std::sqrt(zrPi)),
          sin60(std::sin(zrPi / 3)),
          cos60(std::cos(zrPi / 3)),
          sin120(std::sin(2 * zrPi / 3)),
          cos120(std::cos(2 * zrPi / 3)),
          e30(std::exp(C(0.0, zrPi / 6)))
    {}
};
const AiryConsts& consts()
{
    static const AiryConsts k;  // thread-safe first-use initialisation
    return k;
}

// e^d, or 0 when d is below the drop limit.
inline double expOrZero(double d) { return d < kDropExp ? 0.0 : std::exp(d); }

// Ai, Ai', Bi, Bi' at the Airy point of X on the non-oscillatory side from
// scaled I and K of orders 1/3 and 2/3; Ai carries sAi, Bi carries sBi.
// Returns the failure code of the second besselIK call.
int airyFromIK(const C& X, C& Ai, C& Aid, C& Bi, C& Bid, double& sAi, double& sBi)
{
    const AiryConsts& k = consts();
    // X plays the part of zeta = (2/3) a^(3/2), so this inverts it to the Airy argument a. X = 18,
    // for example, gives 27^(2/3) = 9.
    const C a = std::pow(1.5 * X, 2.0 / 3.0);
    C I13, K13, I23, K23;
    double sI = 0.0, sK = 0.0;
    besselIK(I13, K13, sI, sK, X, C(1.0 / 3.0), true);
    const int code = besselIK(I23, K23, sI, sK, X, C(2.0 / 3.0), true);
    if (code != 0) return code;
    // Bi needs I(-nu) = I(nu) + (2/pi) sin(nu pi) K(nu): combine at the larger exponent.
    sAi = sK;
    sBi = std::max(sI, sK);
    const double gI = expOrZero(sI - sBi), gK = expOrZero(sK - sBi);
    const C Im13 = I13 * gI + (2.0 / zrPi) * k.sin60 * K13 * gK;
    const C Im23 = I23 * gI + (2.0 / zrPi) * k.sin120 * K23 * gK;
    Ai = (std::sqrt(a / 3.0) / zrPi) * K13;
    Aid = -(a / (k.sqrt3 * zrPi)) * K23;
    Bi = std::sqrt(a / 3.0) * (Im13 + I13 * gI);
    Bid = (a / k.sqrt3) * (I23 * gI + Im23);
    return 0;
}

// Coulomb call at X (imaginary part below 1e-14 cleared); G receives the
// second output. Failures append the message.
int coulomb(const C& X, double order, int kind, int mode, C& F, C& G)
{
    C x = X;
    if (std::fabs(x.imag()) < 1e-14) x = C(x.real(), 0.0);
    return zrCoulombBesselCall(x, C(order), kind, mode, F, G);
}

}  // namespace

// E1 and E2 are Ai + i Bi and Ai - i Bi, E3 and E4 the same with the derivatives, at the Airy
// point a when side is true and at -a otherwise. The true values are E1 and E3 times e^sa, E2 and
// E4 times e^sb. A nonzero return is a Bessel failure; E1..E4 are then unchanged, though sa and sb
// may already be set.
int AiryHankelCombos(C& E1, C& E2, C& E3, C& E4, double& sa, double& sb, const C& X, bool side)
{
    const AiryConsts& k = consts();
    if (kAiryTerms > kBesselTableLast) {
        CodeError("term count above the coefficient tables", "zrairy.cpp", __LINE__);
        return 0;
    }
    if (norm1(X) <= kSmallX) {
        const C a = std::pow(1.5 * X, 2.0 / 3.0);
        if (!side) {
            C F, P1, P2, M1, M2;
            // Must use the same 1e-14 cut-off as coulomb, so that the exponents belong to the
            // argument the Bessel values were computed at.
            const double imX = std::fabs(X.imag()) < 1e-14 ? 0.0 : X.imag();
            sb = -imX;
            coulomb(X, 1.0 / 3.0, 2, -12, F, P1);
            coulomb(X, 2.0 / 3.0, 2, -12, F, P2);
            sa = imX;
            coulomb(X, 1.0 / 3.0, 2, -22, F, M1);
            const int code = coulomb(X, 2.0 / 3.0, 2, -22, F, M2);
            if (code != 0) return code;
            const C c = k.e30;
            // At -a each combination reduces to one Hankel-type value: the M pair gives E1 and E3,
            // the P pair E2 and E4. Nothing is added, so no cancellation occurs and the two pairs
            // can keep opposite exponents.
            E1 = (std::sqrt(a / 3.0) / c) * M1;
            E3 = (a / k.sqrt3) * c * M2;
            E2 = std::sqrt(a / 3.0) * c * P1;
            E4 = ((a / k.sqrt3) / c) * P2;
            return 0;
        }
        C Ai, Aid, Bi, Bid;
        double sAi = 0.0, sBi = 0.0;
        const int code = airyFromIK(X, Ai, Aid, Bi, Bid, sAi, sBi);
        if (code != 0) return code;
        // airyFromIK sets sBi to at least sAi, so s equals sBi here and only the Ai part is scaled
        // down.
        const double s = std::max(sAi, sBi);
        sa = sb = s;
        const double gK = expOrZero(sAi - s), gI = expOrZero(sBi - s);
        E1 = gK * Ai + zrI * gI * Bi;
        E2 = gK * Ai - zrI * gI * Bi;
        E3 = gK * Aid + zrI * gI * Bid;
        E4 = gK * Aid - zrI * gI * Bid;
        return 0;
    }

    // Asymptotic series.
    const C q = std::pow(1.5 * X, 1.0 / 6.0);
    // Series variable, chosen so that the growing and decaying parts are e^Y and e^-Y on both
    // sides.
    C Y = side ? X : -zrI * X;
    // Even and odd terms are summed apart because reversing the sign of Y flips only the odd ones:
    // Eu + Ou goes with e^Y and Eu - Ou with e^-Y, and likewise for Ev and Ov.
    C Eu = 0.0, Ev = 0.0, Ou = 0.0, Ov = 0.0, P = 1.0;
    double lastA = 0.0, lastB = 0.0;
    for (int j = 0; j <= kAiryTerms; ++j) {
        const C al = airyU[j] / P, be = airyV[j] / P;
        const double na = norm1(al), nb = norm1(be);
        // An asymptotic series diverges in the end, so summing stops before the first term that
        // grows or is negligible. The j > 0 test is needed because lastA and lastB start at zero.
        if (j > 0 && (na > lastA || nb > lastB || na < 1e-16 || nb < 1e-16)) break;
        if (j % 2 == 0) {
            Eu += al;
            Ev += be;
        } else {
            Ou += al;
            Ov += be;
        }
        lastA = na;
        lastB = nb;
        P *= Y;
    }
    E1 = E2 = E3 = E4 = 0.0;
    // The phase pi/4 belongs to the exponential only, so it is added after the sums have used Y.
    // It leaves Y.real(), and with it the exponents, unchanged.
    if (!side) Y += zrI * (zrPi / 4);
    // Only the factor of modulus one is kept; the magnitude e^Re(Y) is reported through sa and sb.
    const C e = std::exp(zrI * Y.imag());
    const double sp = k.sqrtPi;
    if (!side) {
        sa = Y.real();
        sb = -Y.real();
        E1 = (e / (sp * q)) * (Eu + Ou);
        E2 = (1.0 / (e * sp * q)) * (Eu - Ou);
        E3 = (zrI * e * q / sp) * (Ev + Ov);
        E4 = (-zrI * q / (e * sp)) * (Ev - Ov);
        return 0;
    }
    // Ratio of the smaller to the larger of |e^Y| and |e^-Y|, used where one combination needs
    // both.
    const double f = expOrZero(-2.0 * std::fabs(Y.real()));
    // The sign of Im Y decides which combination is a pure e^Y term: E2 and E4 here, E1 and E3 in
    // the other branch. The partner follows from E1 + E2 = 2 Ai and E3 + E4 = 2 Ai', so it holds
    // both exponentials and is scaled by |Re Y|.
    if (Y.imag() < 0.0) {
        sb = Y.real();
        sa = std::fabs(Y.real());
        E2 = (-zrI * e / (sp * q)) * (Eu + Ou);
        E4 = (-zrI * e * q / sp) * (Ev + Ov);
        if (Y.real() < 0.0) {
            E1 = (1.0 / (sp * q)) * ((Eu - Ou) / e + zrI * f * e * (Eu + Ou));
            E3 = (q / sp) * (zrI * f * e * (Ev + Ov) - (Ev - Ov) / e);
        } else {
            E1 = (1.0 / (sp * q)) * (f * (Eu - Ou) / e + zrI * e * (Eu + Ou));
            E3 = (q / sp) * (zrI * e * (Ev + Ov) - f * (Ev - Ov) / e);
        }
    } else {
        sa = Y.real();
        sb = std::fabs(Y.real());
        E1 = (zrI * e / (sp * q)) * (Eu + Ou);
        E3 = (zrI * e * q / sp) * (Ev + Ov);
        if (Y.real() <= 0.0) {
            E2 = (1.0 / (sp * q)) * ((Eu - Ou) / e - zrI * f * e * (Eu + Ou));
            E4 = (q / sp) * (-zrI * f * e * (Ev + Ov) - (Ev - Ov) / e);
        } else {
            E2 = (1.0 / (sp * q)) * (f * (Eu - Ou) / e - zrI * e * (Eu + Ou));
            E4 = (q / sp) * (-zrI * e * (Ev + Ov) - f * (Ev - Ov) / e);
        }
    }
    return 0;
}

// With points 1 and 2 at X1 and X1 + delta, cross[0] = Ai1 Bi2 - Bi1 Ai2, cross[1] has the
// derivatives at point 1, cross[2] those at point 2 and cross[3] both. The true values are cross
// times e^s. If a Bessel call fails, cross and s are left as they were.
void AiryCrossProducts(C cross[4], double& s, const C& X1in, const C& deltaIn, bool side1, bool side2)
{
    const AiryConsts& k = consts();
    if (kAiryTerms > kBesselTableLast) {
        CodeError("term count above the coefficient tables", "zrairy.cpp", __LINE__);
        return;
    }
    // The difference is passed in and used directly in the exponentials; recovering it as X2 - X1
    // would lose digits when the points are close.
    C X1 = X1in, D = deltaIn;
    C X2 = X1 + D;
    // The series needs both points large and on one side. X1 = 12 with delta = -5 gives X2 = 7, so
    // both points go through the Bessel method.
    if (norm1(X1) > kSmallX && norm1(X2) > kSmallX && side1 == side2) {
        const C q1 = std::pow(1.5 * X1, 1.0 / 6.0), q2 = std::pow(1.5 * X2, 1.0 / 6.0);
        if (!side1) {
            // The powers q1 and q2 were taken first because they need the unrotated arguments.
            X1 *= zrI;
            X2 *= zrI;
            D *= zrI;
        }
        double g1, g2;
        // Only D enters the exponent, so large X1 and X2 cannot overflow. For D = 3, s = 3, g2 = 1
        // and g1 = e^-6, which makes sig = sinh(3) e^-3 and kap = cosh(3) e^-3.
        if (D.real() < 0.0) {
            s = -D.real();
            g1 = 1.0;
            g2 = expOrZero(2.0 * D.real());
        } else {
            s = D.real();
            g2 = 1.0;
            g1 = expOrZero(-2.0 * D.real());
        }
        const C e = std::exp(zrI * D.imag());
        const C sig = (g2 * e - g1 / e) * 0.5;
        const C kap = (g2 * e + g1 / e) * 0.5;
        C Eu1 = 0.0, Eu2 = 0.0, Ev1 = 0.0, Ev2 = 0.0, Ou1 = 0.0, Ou2 = 0.0, Ov1 = 0.0, Ov2 = 0.0;
        C P1 = 1.0, P2 = 1.0;
        double last[4] = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j <= kAiryTerms; ++j) {
            const C a1 = airyU[j] / P1, a2 = airyU[j] / P2, b1 = airyV[j] / P1, b2 = airyV[j] / P2;
            const double n[4] = {norm1(a1), norm1(a2), norm1(b1), norm1(b2)};
            if (j > 0) {
                bool stop = false;
                for (int t = 0; t < 4; ++t)
                    if (n[t] > last[t] || n[t] < 1e-16) stop = true;
                if (stop) break;
            }
            if (j % 2 == 0) {
                Eu1 += a1;
                Eu2 += a2;
                Ev1 += b1;
                Ev2 += b2;
            } else {
                Ou1 += a1;
                Ou2 += a2;
                Ov1 += b1;
                Ov2 += b2;
            }
            for (int t = 0; t < 4; ++t) last[t] = n[t];
            P1 *= X1;
            P2 *= X2;
        }
        // For D = 0, sig is 0 and kap is 1: cross[0] vanishes and cross[2] tends to the Wronskian
        // 1/pi, a handy check after any change of signs.
        cross[0] = (1.0 / (zrPi * q1 * q2)) * (kap * (Eu1 * Ou2 - Ou1 * Eu2) + sig * (Eu1 * Eu2 - Ou1 * Ou2));
        cross[2] = (q2 / (zrPi * q1)) * (kap * (Eu1 * Ev2 - Ou1 * Ov2) + sig * (Eu1 * Ov2 - Ou1 * Ev2));
        cross[1] = -(q1 / (zrPi * q2)) * (kap * (Ev1 * Eu2 - Ov1 * Ou2) + sig * (Ev1 * Ou2 - Ov1 * Eu2));
        cross[3] = -(q1 * q2 / zrPi) * (kap * (Ev1 * Ov2 - Ov1 * Ev2) + sig * (Ev1 * Ev2 - Ov1 * Ov2));
        // The rotation by i leaves a factor in the value-value and derivative-derivative products;
        // in the two mixed products it cancels.
        if (!side1) {
            cross[0] = zrI * cross[0];
            cross[3] = cross[3] / zrI;
        }
        return;
    }

    // Bessel method, point 2 first.
    C Ai[3], Aid[3], Bi[3], Bid[3];
    // Indexed by point number 1 or 2; slot 0 is a placeholder.
    double sAi[3] = {0, 0, 0}, sBi[3] = {0, 0, 0};
    const C Xs[3] = {0.0, X1, X2};
    const bool sides[3] = {false, side1, side2};
    for (int pt = 2; pt >= 1; --pt) {
        const C X = Xs[pt];
        if (!sides[pt]) {
            const C a = std::pow(1.5 * X, 2.0 / 3.0);
            C J13, Y13, J23, Y23;
            coulomb(X, 1.0 / 3.0, 2, -2, J13, Y13);
            const int code = coulomb(X, 2.0 / 3.0, 2, -2, J23, Y23);
            if (code != 0) return;
            // Reflection J(-nu) = cos(nu pi) J(nu) - sin(nu pi) Y(nu), from which Ai and Bi at -a
            // are formed.
            const C Jm13 = k.cos60 * J13 - k.sin60 * Y13;
            const C Jm23 = k.cos120 * J23 - k.sin120 * Y23;
            Ai[pt] = (std::sqrt(a) / 3.0) * (Jm13 + J13);
            Aid[pt] = (a / 3.0) * (J23 - Jm23);
            Bi[pt] = (std::sqrt(a) / k.sqrt3) * (Jm13 - J13);
            Bid[pt] = (a / k.sqrt3) * (J23 + Jm23);
            const double imX = std::fabs(X.imag()) < 1e-14 ? 0.0 : X.imag();
            sAi[pt] = sBi[pt] = std::fabs(imX);
        } else {
            if (airyFromIK(X, Ai[pt], Aid[pt], Bi[pt], Bid[pt], sAi[pt], sBi[pt]) != 0) return;
        }
    }
    // The two products in each difference carry different exponents, so f1 and f2 bring them to
    // the common s before the subtraction.
    const double d1 = sAi[1] + sBi[2], d2 = sBi[1] + sAi[2];
    double f1, f2;
    zrCommonExponent(d1, d2, s, f1, f2);
    cross[0] = f1 * Ai[1] * Bi[2] - f2 * Bi[1] * Ai[2];
    cross[2] = f1 * Ai[1] * Bid[2] - f2 * Bi[1] * Aid[2];
    cross[1] = f1 * Aid[1] * Bi[2] - f2 * Bid[1] * Ai[2];
    cross[3] = f1 * Aid[1] * Bid[2] - f2 * Bid[1] * Aid[2];
}
