// The material record: construction, defaults, copying, and the generic
// index, loss and group-index models behind the fronts nr, alpha and ng.
#include "zrcore/materials/zrmaterial.h"

#include <cmath>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/numerics/zrspline.h"
#include "zrcore/materials/zralloy.h"
#include "zrcore/materials/zrpermittivity.h"
#include "zrcore/materials/zrmatprops.h"

namespace {

// Polynomial with N terms (N = 0: absent, contributes 0), summed as poly()
// does: term by term in increasing order with a running power.  Written
// here so that the index fronts inline it.
inline double P(double x, int N, const double* c)
{
    // The return also keeps c[0] out of an absent polynomial, since a table may still hold values
    // of a former definition. Example of a present one: c = {1, 2, 3} and x = 2 give 1 + 4 + 12 =
    // 17.
    if (N <= 0) return 0.0;
    double sum = c[0], p = 1.0;
    for (int k = 1; k < N; ++k) {
        p *= x;
        sum += c[k] * p;
    }
    return sum;
}

// The polynomial index before the offsets; where the stored polynomials sum
// to exactly 0 (none given), the index is 1.
inline double PolyIndexBase(const MaterB& m, double mx, double lambda, double T)
{
    // lambda and T enter as distances from lambdaRef and tempRef, so at the reference point the
    // first coefficients alone remain. With rixCoefA = {1.5, -0.1}, two terms, lambdaRef = 1 and
    // lambda = 1.2, the first sum is 1.5 - 0.02 = 1.48.
    double n = P(lambda - m.lambdaRef, m.rixTerms, m.rixCoefA) + P(T - m.tempRef, m.rixPolyTTerms, m.rixPolyT);
    // With rixAnisoPoly set, the composition terms are given per axis and left to AddAnisoPolyX;
    // adding them here too would count them twice.
    if (!m.rixAnisoPoly) n += P(mx, m.rixPolyXTerms[0], m.rixPolyX[0]);
    return n == 0.0 ? 1.0 : n;
}

// The xx components that FinishIndex and AddAnisoPolyX give for index n.
inline double FinishIndexXX(const MaterB& m, double n) { return m.rixAnisotropic ? n + m.dn[0] : n; }
inline double AnisoPolyXX(const MaterB& m, double n, double mx)
{
    return m.rixAnisoPoly && m.rixPolyXTerms[0] != 0 ? n + P(mx, m.rixPolyXTerms[0], m.rixPolyX[0]) : n;
}

// rixCoefA is compared with the squared wavelength, so it holds squared resonance wavelengths, and
// rixCoefB holds the strengths. One term with B = 1.25 and A = 0 gives s = 2.25 and an index of
// 1.5. At lambda squared equal to A the term is not finite, and a negative s has no real root;
// CheckFinite in the fronts reports both.
inline double SellmeierIndex(const MaterB& m, double lambda, double T)
{
    const double l2 = lambda * lambda;
    double s = 1.0;
    for (int i = 0; i < m.rixTerms; ++i) s += m.rixCoefB[i] * l2 / (l2 - m.rixCoefA[i]);
    // The temperature terms are added after the root, so they shift the index itself and not its
    // square.
    return std::sqrt(s) + P(T - m.tempRef, m.rixPolyTTerms, m.rixPolyT);
}

// This material's own copy of the source's expression (none when the
// source has none).
void CloneInto(std::unique_ptr<ZRExpressionR>& dst, const std::unique_ptr<ZRExpressionR>& src)
{
    // EvalExpr writes its arguments into the expression it evaluates. Two materials sharing one
    // object would overwrite each other's values, hence a copy per material.
    if (!src) {
        dst.reset();
        return;
    }
    if (!dst) dst = std::make_unique<ZRExpressionR>();
    *dst = *src;
}

// Number of per-term values a model may read: the count, never more than
// the stored values.  A count without values reads as -1 (no term at all),
// not as 0, which would select the Drude form.
int Usable(int terms, const std::vector<double>& v)
{
    // Examples: 3 terms with 2 stored values give 2, 3 terms with none give -1, and 0 terms stay
    // 0. Zero and negative counts pass through unchanged, so calls can be nested over several
    // tables and the smallest one decides.
    if (terms <= 0 || static_cast<size_t>(terms) <= v.size()) return terms;
    return v.empty() ? -1 : static_cast<int>(v.size());
}

}  // namespace

// The members set in this list are ones that Init does not touch, so they keep their values when a
// material is reset. A new member needs a place either here or in Init, and in Copy if derived
// materials are to inherit it.
MaterB::MaterB(const char* aName)
    : database(nullptr),
      classKind(0),
      skipRestOfLine(false),
      constantEg(0),
      constantChi2(0),
      constantChi3(0),
      orientationCut(0),
      epsInftyValue(1),
      muInftyValue(1),
      epsDrudeGamma(0),
      epsDrudePlasma(0),
      muDrudeGamma(0),
      muDrudePlasma(0),
      spline(nullptr)
{
    name[0] = '\0';
    nDC.xx = 0.0;
    nDC.yy = 0.0;
    nDC.zz = 0.0;
    // Init resets the term counts but not these tables, so they are cleared once here. The
    // polynomials read no further than their counts.
    std::memset(gainCoefTe, 0, sizeof gainCoefTe);
    std::memset(gainCoefTm, 0, sizeof gainCoefTm);
    std::memset(gainLambdaCoefTe, 0, sizeof gainLambdaCoefTe);
    std::memset(gainLambdaCoefTm, 0, sizeof gainLambdaCoefTm);
    std::memset(rixPolyX, 0, sizeof rixPolyX);
    std::memset(rixCoefA, 0, sizeof rixCoefA);
    std::memset(rixCoefB, 0, sizeof rixCoefB);
    std::memset(rixPolyT, 0, sizeof rixPolyT);
    std::memset(ngPolyL, 0, sizeof ngPolyL);
    std::memset(lossPolyX, 0, sizeof lossPolyX);
    std::memset(lossPolyL, 0, sizeof lossPolyL);
    std::memset(lossPolyT, 0, sizeof lossPolyT);
    std::memset(epsPolyX, 0, sizeof epsPolyX);
    std::memset(epsPolyL, 0, sizeof epsPolyL);
    std::memset(epsPolyT, 0, sizeof epsPolyT);
    std::memset(muPolyX, 0, sizeof muPolyX);
    std::memset(muPolyL, 0, sizeof muPolyL);
    std::memset(muPolyT, 0, sizeof muPolyT);
    rixFuncXY.name = "RIX_FUNCXY";
    lossFuncXY.name = "MATLOSS_FUNCXY";
    diffFuncXY.name = "DIFFUSE_FUNCXY";
    for (MatFunction2D* f : {&rixFuncXY, &lossFuncXY, &diffFuncXY}) {
        f->x1Name = "mxFrac";
        f->x2Name = "myFrac";
    }
    diffPolyT.name = "DIFFUSE_POLYT";
    diffPolyT.xName = "(T-Tref)";
    diffPolyN.name = "DIFFUSE_POLYN";
    diffPolyN.xName = "(N/No)";
    // The qualified name runs this class's own defaults; the derived part of an object does not
    // exist yet at this point.
    MaterB::Init();
    if (aName) {
        std::strncpy(name, aName, sizeof name - 1);
        // strncpy writes no terminator when aName fills the buffer, so the last byte is set by
        // hand and a longer name is cut.
        name[sizeof name - 1] = '\0';
    }
}

// Constructs a complete default object first, because CopyAll assigns to existing members. The
// three assignments after it are the members that Copy leaves to its callers.
MaterB::MaterB(const MaterB& o) : MaterB(static_cast<const char*>(nullptr))
{
    MaterB::CopyAll(o);
    database = o.database;
    classKind = o.classKind;
    skipRestOfLine = o.skipRestOfLine;
}

// Expressions and tables free themselves as members. spline is a plain pointer that Copy shares
// between materials, so it is not freed here and must outlive the materials that use it.
MaterB::~MaterB() = default;

// Returns a material to its defaults without replacing the object. Name, database and the members
// set in the constructor's list stay, which lets Commit reset a material that others still point
// to.
void MaterB::Init()
{
    thermalConductivity = 0;
    defaultTemperature = 25;
    rho = lef = diffusionD = diffusionB = 0;
    gainEps = tEps = 0;
    radRecombA = radRecombB = radRecombC = recombA = recombB = recombC = 0;
    lambdaRef = 0;
    tempRef = 25;
    thermExpansion = poissonRatio = youngsModulus = -1e50;
    // At 1 the polarisation factors in alpha, 2 - eyFrac and eyFrac, are both 1, so the loss does
    // not depend on polarisation.
    eyFrac = 1;
    mxIsBandgap = 0;
    mxValue = mxMin = mxMax = myValue = myMin = myMax = 0;
    mxFlags = myFlags = 0;
    gainN0Te = gainN0Tm = gainG0Te = gainG0Tm = 0;
    gainLinearTe = gainLinearTm = gainTermsTe = gainTermsTm = 0;
    gainLambdaTermsTe = gainLambdaTermsTm = 0;
    rixPolyXTerms[0] = rixPolyXTerms[1] = rixPolyXTerms[2] = 0;
    rixTerms = rixPolyTTerms = ngPolyLTerms = 0;
    lossPolyXTerms = lossPolyLTerms = lossPolyTTerms = 0;
    epsPolyXTerms = epsPolyLTerms = epsPolyTTerms = 0;
    muPolyXTerms = muPolyLTerms = muPolyTTerms = 0;
    rixAnisotropic = lossAnisotropic = rixAnisoPoly = false;
    std::memset(dn, 0, sizeof dn);
    std::memset(dAlpha, 0, sizeof dAlpha);
    std::memset(eoCoef, 0, sizeof eoCoef);
    std::memset(photoElCoef, 0, sizeof photoElCoef);
    for (int i = 0; i < 3; ++i) {
        rotAngle[i] = 0;
        rotAngleSource[i] = 0;
        epsImOffDiag[i] = 0;
    }
    tensorRotat = opticRotat = false;
    epsTensor.SetZero();
    muTensor.SetZero();
    epsFull = muFull = false;
    usesEpsilonFn = false;
    epsModel = muModel = 0;
    epsConst = muConst = 0;
    epsTerms = muTerms = 0;
    mxName.clear();
    myName.clear();
    for (std::unique_ptr<ZRExpressionR>* e : {&rixExpr, &lossExpr, &ngExpr, &epsExpr, &muExpr}) e->reset();
    for (std::vector<double>* a : {&epsTermStrength, &epsTermTau, &epsTermDamping, &epsTermResonance, &muTermStrength,
                                   &muTermDamping, &muTermResonance})
        a->clear();
    rixFuncXY.UnPrepare();
    lossFuncXY.UnPrepare();
    diffFuncXY.UnPrepare();
    // FuncXYDdif tests IsPrepared for each of its parts, so this takes the terms of a former
    // definition out of its sum.
    diffPolyT.UnPrepare();
    diffPolyN.UnPrepare();
    // rixFn serves the index fronts, while rixBaseFn is the model aniEpsRot builds its tensor
    // from. They start out equal; the base pointer must not be set to a function that itself calls
    // aniEpsRot, or the two would call each other without end. The same holds for the loss pair
    // below.
    rixFn = rixBaseFn = &MaterB::polyRIX;
    alphaFn = alphaBaseFn = &MaterB::polyALPHA;
    // Without a group index of its own, a material derives one from the slope of its index. Band
    // gap and susceptibilities have no such substitute, and their defaults record an error when
    // called.
    ngFn = &MaterB::NgroupFromRIX;
    egFn = &MaterB::UndefinedEg;
    chi2Fn = &MaterB::UndefinedChi2;
    chi3Fn = &MaterB::UndefinedChi3;
    ddifFn = &MaterB::LinearDdif;
    epsFn = &MaterB::PolyPermittivity;
    muFn = &MaterB::PolyPermeability;
    std::memset(orientation, 0, sizeof orientation);
}

// Takes over the definition, name included, for a material derived from another. Left out are
// database, classKind and skipRestOfLine, which belong to the object, and the three mechanical
// constants, which CopyAll adds. ReadMaterBlock depends on this split for its "<<" bases.
void MaterB::Copy(const MaterB& s)
{
    if (this == &s) return;
    std::memcpy(name, s.name, sizeof name);
    thermalConductivity = s.thermalConductivity;
    defaultTemperature = s.defaultTemperature;
    rho = s.rho;
    lef = s.lef;
    diffusionD = s.diffusionD;
    diffusionB = s.diffusionB;
    gainEps = s.gainEps;
    tEps = s.tEps;
    radRecombA = s.radRecombA;
    radRecombB = s.radRecombB;
    radRecombC = s.radRecombC;
    recombA = s.recombA;
    recombB = s.recombB;
    recombC = s.recombC;
    constantEg = s.constantEg;
    constantChi2 = s.constantChi2;
    constantChi3 = s.constantChi3;
    lambdaRef = s.lambdaRef;
    tempRef = s.tempRef;
    eyFrac = s.eyFrac;
    mxIsBandgap = s.mxIsBandgap;
    orientationCut = s.orientationCut;
    std::memcpy(orientation, s.orientation, sizeof orientation);
    mxValue = s.mxValue;
    mxMin = s.mxMin;
    mxMax = s.mxMax;
    myValue = s.myValue;
    myMin = s.myMin;
    myMax = s.myMax;
    mxFlags = s.mxFlags;
    myFlags = s.myFlags;
    mxName = s.mxName;
    myName = s.myName;
    gainN0Te = s.gainN0Te;
    gainN0Tm = s.gainN0Tm;
    gainG0Te = s.gainG0Te;
    gainG0Tm = s.gainG0Tm;
    gainLinearTe = s.gainLinearTe;
    gainLinearTm = s.gainLinearTm;
    gainTermsTe = s.gainTermsTe;
    gainTermsTm = s.gainTermsTm;
    std::memcpy(gainCoefTe, s.gainCoefTe, sizeof gainCoefTe);
    std::memcpy(gainCoefTm, s.gainCoefTm, sizeof gainCoefTm);
    gainLambdaTermsTe = s.gainLambdaTermsTe;
    gainLambdaTermsTm = s.gainLambdaTermsTm;
    std::memcpy(gainLambdaCoefTe, s.gainLambdaCoefTe, sizeof gainLambdaCoefTe);
    std::memcpy(gainLambdaCoefTm, s.gainLambdaCoefTm, sizeof gainLambdaCoefTm);
    std::memcpy(rixPolyX, s.rixPolyX, sizeof rixPolyX);
    std::memcpy(rixPolyXTerms, s.rixPolyXTerms, sizeof rixPolyXTerms);
    std::memcpy(rixCoefA, s.rixCoefA, sizeof rixCoefA);
    std::memcpy(rixCoefB, s.rixCoefB, sizeof rixCoefB);
    rixTerms = s.rixTerms;
    std::memcpy(rixPolyT, s.rixPolyT, sizeof rixPolyT);
    rixPolyTTerms = s.rixPolyTTerms;
    std::memcpy(ngPolyL, s.ngPolyL, sizeof ngPolyL);
    ngPolyLTerms = s.ngPolyLTerms;
    std::memcpy(lossPolyX, s.lossPolyX, sizeof lossPolyX);
    std::memcpy(lossPolyL, s.lossPolyL, sizeof lossPolyL);
    std::memcpy(lossPolyT, s.lossPolyT, sizeof lossPolyT);
    lossPolyXTerms = s.lossPolyXTerms;
    lossPolyLTerms = s.lossPolyLTerms;
    lossPolyTTerms = s.lossPolyTTerms;
    std::memcpy(epsPolyX, s.epsPolyX, sizeof epsPolyX);
    std::memcpy(epsPolyL, s.epsPolyL, sizeof epsPolyL);
    std::memcpy(epsPolyT, s.epsPolyT, sizeof epsPolyT);
    epsPolyXTerms = s.epsPolyXTerms;
    epsPolyLTerms = s.epsPolyLTerms;
    epsPolyTTerms = s.epsPolyTTerms;
    std::memcpy(muPolyX, s.muPolyX, sizeof muPolyX);
    std::memcpy(muPolyL, s.muPolyL, sizeof muPolyL);
    std::memcpy(muPolyT, s.muPolyT, sizeof muPolyT);
    muPolyXTerms = s.muPolyXTerms;
    muPolyLTerms = s.muPolyLTerms;
    muPolyTTerms = s.muPolyTTerms;
    rixAnisotropic = s.rixAnisotropic;
    lossAnisotropic = s.lossAnisotropic;
    rixAnisoPoly = s.rixAnisoPoly;
    std::memcpy(dn, s.dn, sizeof dn);
    std::memcpy(dAlpha, s.dAlpha, sizeof dAlpha);
    // Each component may be tied to a variable, so it is copied with the name space of that
    // variable, or with null when it has none.
    nDC.xx.CopyFrom(s.nDC.xx.GetVariable() ? s.nDC.xx.GetVariable()->GetNameSpace() : nullptr, s.nDC.xx);
    nDC.yy.CopyFrom(s.nDC.yy.GetVariable() ? s.nDC.yy.GetVariable()->GetNameSpace() : nullptr, s.nDC.yy);
    nDC.zz.CopyFrom(s.nDC.zz.GetVariable() ? s.nDC.zz.GetVariable()->GetNameSpace() : nullptr, s.nDC.zz);
    std::memcpy(eoCoef, s.eoCoef, sizeof eoCoef);
    std::memcpy(photoElCoef, s.photoElCoef, sizeof photoElCoef);
    std::memcpy(rotAngle, s.rotAngle, sizeof rotAngle);
    std::memcpy(rotAngleSource, s.rotAngleSource, sizeof rotAngleSource);
    tensorRotat = s.tensorRotat;
    epsTensor = s.epsTensor;
    muTensor = s.muTensor;
    epsFull = s.epsFull;
    muFull = s.muFull;
    std::memcpy(epsImOffDiag, s.epsImOffDiag, sizeof epsImOffDiag);
    opticRotat = s.opticRotat;
    usesEpsilonFn = s.usesEpsilonFn;
    epsModel = s.epsModel;
    muModel = s.muModel;
    epsConst = s.epsConst;
    muConst = s.muConst;
    epsTerms = s.epsTerms;
    muTerms = s.muTerms;
    epsInftyValue = s.epsInftyValue;
    muInftyValue = s.muInftyValue;
    epsDrudeGamma = s.epsDrudeGamma;
    epsDrudePlasma = s.epsDrudePlasma;
    muDrudeGamma = s.muDrudeGamma;
    muDrudePlasma = s.muDrudePlasma;
    epsTermStrength = s.epsTermStrength;
    epsTermTau = s.epsTermTau;
    epsTermDamping = s.epsTermDamping;
    epsTermResonance = s.epsTermResonance;
    muTermStrength = s.muTermStrength;
    muTermDamping = s.muTermDamping;
    muTermResonance = s.muTermResonance;
    // From here on the copies are deep: changing or evaluating an expression of this material
    // leaves the source's expression alone.
    CloneInto(rixExpr, s.rixExpr);
    CloneInto(lossExpr, s.lossExpr);
    CloneInto(ngExpr, s.ngExpr);
    CloneInto(epsExpr, s.epsExpr);
    CloneInto(muExpr, s.muExpr);
    rixFuncXY = s.rixFuncXY;
    lossFuncXY = s.lossFuncXY;
    diffFuncXY = s.diffFuncXY;
    // The wrapper's assignment leaves the copy unprepared: prepare it as the
    // source was.
    for (auto p : {std::make_pair(&rixFuncXY, &s.rixFuncXY), std::make_pair(&lossFuncXY, &s.lossFuncXY),
                   std::make_pair(&diffFuncXY, &s.diffFuncXY)})
        if (p.second->IsPrepared()) p.first->Prepare();
    diffPolyT = s.diffPolyT;
    diffPolyN = s.diffPolyN;
    spline = s.spline;
    // These are pointers to member functions and name no object, so the copy runs the same models
    // on its own coefficients.
    rixFn = s.rixFn;
    alphaFn = s.alphaFn;
    rixBaseFn = s.rixBaseFn;
    alphaBaseFn = s.alphaBaseFn;
    epsFn = s.epsFn;
    muFn = s.muFn;
    ngFn = s.ngFn;
    egFn = s.egFn;
    chi2Fn = s.chi2Fn;
    chi3Fn = s.chi3Fn;
    ddifFn = s.ddifFn;
}

// The complete form, used where a material continues as itself: in Commit, in a redefinition and
// in the copy constructor.
void MaterB::CopyAll(const MaterB& s)
{
    Copy(s);
    thermExpansion = s.thermExpansion;
    poissonRatio = s.poissonRatio;
    youngsModulus = s.youngsModulus;
}

// off has three entries in the order xx, yy, zz: base 1.5 with {0, 0.01, 0.02} gives 1.5, 1.51 and
// 1.52.
void MaterB::SetDiagonalTensor(DStensor& t, double base, const double* off)
{
    t.xx.SetValue(base + off[0]);
    t.yy.SetValue(base + off[1]);
    t.zz.SetValue(base + off[2]);
}

// ---- fronts ---------------------------------------------------------------------
namespace {
// A model evaluated outside the range its formula holds in (a band gap no
// composition of an alloy has, a wavelength on a Sellmeier pole) gives no
// number: that is reported, never handed on as an index or a loss.
void CheckFinite(const MaterB& m, const char* what, const double* v, int n, double lambda)
{
    // Stops at the first bad value, so one call records at most one message, and an earlier error
    // is kept as the likely cause. The values are not changed: the caller still returns the NaN or
    // infinity and learns of the failure from zrerr().
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(v[k])) {
            if (!zrerr()) zrerr().set("%s of material \"%s\" is not a finite number at wavelength %g um\n", what, m.name, lambda);
            return;
        }
}
void CheckFinite(const MaterB& m, const char* what, const DStensor& t, double lambda)
{
    const double v[3] = {t.xx.GetValue(), t.yy.GetValue(), t.zz.GetValue()};
    CheckFinite(m, what, v, 3, lambda);
}
}  // namespace

double MaterB::nrOfModel(double mx, double my, double lambda, double T)
{
    // This is the xx component alone; nrani evaluates the three axes.
    const double n = IndexOfModel(mx, my, lambda, T);
    CheckFinite(*this, "Refractive index", &n, 1, lambda);
    return n;
}

double MaterB::IndexOfModel(double mx, double my, double lambda, double T)
{
    // A temperature of -1000 asks for the material's default. It has to be replaced before a model
    // runs, because models such as polyRIX use T as given: with tempRef 25 they would evaluate
    // their polynomial at -1025.
    if (T == -1000) T = defaultTemperature;
    // Solvers ask for the index of the common models in their inner loops:
    // those give their xx component directly, with the same arithmetic as
    // the tensor models below, instead of filling a tensor of parameters.
    if (rixFn == &MaterB::polyRIX)
        return AnisoPolyXX(*this, FinishIndexXX(*this, PolyIndexBase(*this, mx, lambda, T)), mx);
    // SellmeierRIX writes one value to the three axes without the dn offsets, so none are added
    // here either. A change to one of these models must be made in its tensor form and in its
    // shortcut, or this function and nrani would disagree.
    if (rixFn == &MaterB::SellmeierRIX) return SellmeierIndex(*this, lambda, T);
    return IndexOfOtherModels(mx, my, lambda, T);
}

double MaterB::IndexOfOtherModels(double mx, double my, double lambda, double T)
{
    // Gives what ExpressionRIX would write to xx, again without building a tensor.
    if (rixFn == &MaterB::ExpressionRIX) return FinishIndexXX(*this, EvalExpr(rixExpr.get(), mx, my, lambda, T));
    DStensor t;
    (this->*rixFn)(t, mx, my, lambda, T);
    return t.xx.GetValue();
}

// Polarisation 1 and 2 share the loss out around its mean: with eyFrac = 0.8 a loss of 10 becomes
// 12 for polarisation 1 and 8 for polarisation 2. Another value of polarisation returns the loss
// unscaled.
double MaterB::alpha(double mx, double my, double lambda, double T, int polarisation)
{
    if (T == -1000) T = defaultTemperature;
    DStensor t;
    (this->*alphaFn)(t, mx, my, lambda, T);
    double a = t.xx.GetValue();
    CheckFinite(*this, "Loss", &a, 1, lambda);
    if (polarisation == 1)
        a *= 2.0 - eyFrac;
    else if (polarisation == 2)
        a *= eyFrac;
    return a;
}

double MaterB::ng(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    return (this->*ngFn)(mx, my, lambda, T);
}

// ---- finishing steps ----------------------------------------------------------------
void MaterB::FinishIndex(DStensor& r, double n)
{
    if (rixAnisotropic)
        SetDiagonalTensor(r, n, dn);
    else
        r.xx.SetValue(n), r.yy.SetValue(n), r.zz.SetValue(n);
}

void MaterB::AddAnisoPolyX(DStensor& r, double mx)
{
    // Adds to components that are already set, so it must run after FinishIndex or a direct
    // assignment of the three axes.
    if (!rixAnisoPoly) return;
    for (int a = 0; a < 3; ++a)
        if (rixPolyXTerms[a] != 0) {
            // Tensor elements are counted from 1, so axis 0 is element 1, the xx component. An
            // axis without terms keeps its value.
            zrParameter<double>& c = r[a + 1];
            c.SetValue(c.GetValue() + P(mx, rixPolyXTerms[a], rixPolyX[a]));
        }
}

void MaterB::FinishLoss(DStensor& r, double a)
{
    // Works as FinishIndex does, with dAlpha as the offsets. A model passes one loss value, and
    // the flag decides whether the axes differ.
    if (lossAnisotropic)
        SetDiagonalTensor(r, a, dAlpha);
    else
        r.xx.SetValue(a), r.yy.SetValue(a), r.zz.SetValue(a);
}

double MaterB::EvalExpr(ZRExpressionR* e, double mx, double my, double lambda, double T)
{
    // A missing expression counts as 0 rather than as an error, so the caller's offsets are then
    // added to 0.
    if (!e) return 0.0;
    const double v[4] = {mx, my, lambda, T};
    // Parameters are filled by position: mx, my, lambda, T. An expression declared with two
    // parameters gets mx and my alone; parameters after the fourth keep their stored values. The
    // arguments are written into the expression, so an evaluation changes the object.
    for (int i = 1; i <= 4 && i <= e->size(); ++i) {
        ZRParameterR& p = (*e)[i];
        p.values[p.first] = v[i - 1];
    }
    return e->Evaluate(zrerr());
}

// ---- index models ---------------------------------------------------------------------
void MaterB::polyRIX(DStensor& r, double mx, double, double lambda, double T)
{
    // The order is fixed: FinishIndex assigns the components, which would erase axis polynomials
    // added before it.
    FinishIndex(r, PolyIndexBase(*this, mx, lambda, T));
    AddAnisoPolyX(r, mx);
}

// A one-term dispersion formula whose A and B are the first two entries of rixCoefA, with B
// compared to the squared wavelength. A = 3 and B = 0 give the root of 4, an index of 2.
// Temperature has no effect on this model.
void MaterB::anal1RIX(DStensor& r, double mx, double, double lambda, double)
{
    const double A = rixCoefA[0], B = rixCoefA[1], l2 = lambda * lambda;
    FinishIndex(r, std::sqrt(1.0 + A * l2 / (l2 - B)));
    AddAnisoPolyX(r, mx);
}

// Reads four entries of rixCoefA: a pole position, a constant, and the weights of 1/d and 1/d
// squared. With l0 = 0.5 and lambda = 1 the distance d is 0.5, so the index is A + 2B + 4C. At
// lambda equal to l0 the division gives no finite number.
void MaterB::anal2RIX(DStensor& r, double mx, double, double lambda, double)
{
    const double l0 = rixCoefA[0], A = rixCoefA[1], B = rixCoefA[2], C = rixCoefA[3];
    const double d = lambda - l0;
    FinishIndex(r, A + B / d + C / (d * d));
    AddAnisoPolyX(r, mx);
}

void MaterB::SellmeierRIX(DStensor& r, double, double, double lambda, double T)
{
    const double n = SellmeierIndex(*this, lambda, T);
    r.xx.SetValue(n);
    r.yy.SetValue(n);
    r.zz.SetValue(n);
}

void MaterB::FuncXYRIX(DStensor& r, double mx, double my, double lambda, double T)
{
    // Unlike polyRIX, this model does not replace a sum of 0 by 1, since the function of mx and my
    // is expected to supply the main part.
    double n = P(lambda - lambdaRef, rixTerms, rixCoefA) + P(T - tempRef, rixPolyTTerms, rixPolyT);
    if (rixFuncXY.loaded) n += rixFuncXY.Value(mx, my);
    FinishIndex(r, n);
}

void MaterB::SplineRIX(DStensor& r, double, double, double lambda, double)
{
    // One spline object carries both curves: its first gives the index here and its second the
    // extinction in SplineAlpha. Without a spline the index is 1 before the offsets.
    FinishIndex(r, spline ? spline->CalcY1(lambda) : 1.0);
}

void MaterB::ExpressionRIX(DStensor& r, double mx, double my, double lambda, double T)
{
    FinishIndex(r, EvalExpr(rixExpr.get(), mx, my, lambda, T));
}

// ---- loss models ------------------------------------------------------------------------
void MaterB::polyALPHA(DStensor& r, double mx, double, double lambda, double T)
{
    // The three parts are independent and add up. One without terms contributes 0, so a material
    // with no loss terms has loss 0 before the offsets.
    FinishLoss(r, P(mx, lossPolyXTerms, lossPolyX) + P(lambda - lambdaRef, lossPolyLTerms, lossPolyL) +
                      P(T - tempRef, lossPolyTTerms, lossPolyT));
}

void MaterB::FuncXYAlpha(DStensor& r, double mx, double my, double lambda, double T)
{
    double a = P(lambda - lambdaRef, lossPolyLTerms, lossPolyL) + P(T - tempRef, lossPolyTTerms, lossPolyT);
    // The function value is scaled by 1e-4 before it joins the polynomials, which are used
    // unscaled: a value of 20 adds 0.002.
    if (lossFuncXY.loaded) a += 1e-4 * lossFuncXY.Value(mx, my);
    FinishLoss(r, a);
}

void MaterB::SplineAlpha(DStensor& r, double, double, double lambda, double)
{
    double k = spline ? spline->CalcY2(lambda) : 0.0;
    // Between steeply falling rows the cubic may dip below zero; an
    // extinction coefficient cannot, and a negative one would be gain.
    if (k < 0.0) k = 0.0;
    // Turns an extinction coefficient k into a power loss per unit length, in the inverse of the
    // wavelength's unit. k = 0.001 at wavelength 1 gives about 0.01257.
    FinishLoss(r, k * 4.0 * M_PI / lambda);
}

void MaterB::ExpressionAlpha(DStensor& r, double mx, double my, double lambda, double T)
{
    // Scaled like the function value in FuncXYAlpha, so expressions and functions are written in
    // the same unit.
    FinishLoss(r, 1e-4 * EvalExpr(lossExpr.get(), mx, my, lambda, T));
}

// ---- group index ----------------------------------------------------------------------------
double MaterB::NgroupFromRIX(double mx, double my, double lambda, double T)
{
    // Approximates n - lambda * dn/dlambda by a forward difference with a relative step of 1e-5.
    // The factor lambda / (l2 - lambda) is then about 100000: nA = 1.5 and an nB lower by 3e-7
    // give 1.5 + 0.03 = 1.53. A much smaller step would lose the index difference in rounding.
    const double l2 = 1.00001 * lambda;
    const double nA = nr(mx, my, lambda, T), nB = nr(mx, my, l2, T);
    return nA - (nB - nA) * lambda / (l2 - lambda);
}

// Gives the group index directly and does not look at the index model, so the two agree only as
// far as the coefficients do.
double MaterB::polyNgroup(double, double, double lambda, double)
{
    // A wavelength polynomial like every other *_POLYL keyword.
    return ngPolyLTerms == 0 ? 0.0 : P(lambda - lambdaRef, ngPolyLTerms, ngPolyL);
}

double MaterB::ExpressionNgroup(double mx, double my, double lambda, double T)
{
    return EvalExpr(ngExpr.get(), mx, my, lambda, T);
}

// ---- band gap, susceptibilities, diffusion ------------------------------------------------------
double MaterB::UndefinedEg(double, double, double, double)
{
    // The error carries the message; the 1.0 is just a finite value for the caller to go on with
    // until it looks at zrerr().
    zrerr().set("Egap undefined in material \"%s\"\n", name);
    return 1.0;
}

double MaterB::UndefinedChi2(double, double, double, double)
{
    // Returns 0 after recording the error, so the caller's formula loses the nonlinear term and
    // does not meet a NaN.
    zrerr().set("Chi2 undefined in material \"%s\"\n", name);
    return 0.0;
}

double MaterB::UndefinedChi3(double, double, double, double)
{
    zrerr().set("Chi3 undefined in material \"%s\"\n", name);
    return 0.0;
}

// The third argument is the carrier density, not a wavelength as in the other models: diffusionD =
// 10, diffusionB = 2 and N = 3 give 16.
double MaterB::LinearDdif(double, double, double N, double) { return diffusionD + diffusionB * N; }

double MaterB::FuncXYDdif(double mx, double my, double N, double T)
{
    double d = 0.0;
    if (diffFuncXY.IsPrepared()) d += diffFuncXY.Value(mx, my);
    // The polynomial is a function of the density relative to gainN0Te. Init sets that member to
    // 0, so a material with this polynomial must also define it.
    if (diffPolyN.IsPrepared()) d += diffPolyN.Value(N / gainN0Te);
    if (diffPolyT.IsPrepared()) d += diffPolyT.Value(T - tempRef);
    return d;
}

// ---- built-in alloys, glasses and crystals ----------------------------------------------
double MaterB::AlGaAsEg(double mx, double, double, double) { return zrAlGaAsEg(mx, mxIsBandgap != 0); }

double MaterB::InGaAsP1Eg(double mx, double, double, double T)
{
    // Replaces -1000 itself, so that a caller can use the gap model without going through one of
    // the fronts.
    if (T == -1000) T = defaultTemperature;
    return zrInGaAsP1Eg(mx, T, mxIsBandgap != 0);
}

// The gap depends on mx alone; unlike the other two gap models, this one does not look at
// mxIsBandgap.
double MaterB::InGaAlAs1Eg(double mx, double, double, double) { return zrInGaAlAs1Eg(mx); }

void MaterB::AlGaAsRIX(DStensor& r, double mx, double, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    double n;
    // The gap comes through egFn, so a material may combine this index formula with another gap
    // model. When the formula reports failure, r is left untouched.
    if (zrAlGaAsIndex(mx, (this->*egFn)(mx, 0, 0, T), mxIsBandgap != 0, lambda, n)) FinishIndex(r, n);
}

void MaterB::InGaAsP1RIX(DStensor& r, double mx, double, double lambda, double T)
{
    double n;
    // T is used as given here, so -1000 must have been replaced by the front before the call. The
    // name is passed along for the helper's use.
    if (zrInGaAsP1Index(name, mx, (this->*egFn)(mx, 0, 0, T), mxIsBandgap != 0, lambda, T, n)) FinishIndex(r, n);
}

void MaterB::InGaAsP2RIX(DStensor& r, double mx, double, double lambda, double T)
{
    double n;
    if (zrInGaAsP2Index(name, mx, (this->*egFn)(mx, 0, 0, T), mxIsBandgap != 0, lambda, T, n)) FinishIndex(r, n);
}

void MaterB::InGaAlAs1RIX(DStensor& r, double mx, double, double lambda, double)
{
    FinishIndex(r, zrInGaAlAs1Index(mx, lambda));
}

void MaterB::Silicon1RIX(DStensor& r, double mx, double, double lambda, double T)
{
    // The formula has no composition in it; mx acts solely through the axis polynomials added
    // afterwards.
    FinishIndex(r, zrSilicon1Index(lambda, T));
    AddAnisoPolyX(r, mx);
}

void MaterB::Silica1RIX(DStensor& r, double mx, double, double lambda, double)
{
    FinishIndex(r, zrSilica1Index(lambda));
    AddAnisoPolyX(r, mx);
}

void MaterB::LiNbO3RIX(DStensor& r, double mx, double, double lambda, double T)
{
    double no, ne, diag[3];
    zrLiNbO3Indices(lambda, T, no, ne);
    // The extraordinary index goes to whichever guide axes the crystal's
    // c-axis projects on, for the standard cuts and an explicit matrix alike.
    zrLiNbO3Diagonal(no, ne, orientation, diag);
    // Assigned per axis and not through FinishIndex, because the crystal already gives a value for
    // each. The dn offsets therefore do not act on this model, while the axis polynomials still
    // do.
    r.xx.SetValue(diag[0]);
    r.yy.SetValue(diag[1]);
    r.zz.SetValue(diag[2]);
    AddAnisoPolyX(r, mx);
}

void MaterB::SiGe02_Sel3RIX(DStensor& r, double mx, double, double lambda, double)
{
    FinishIndex(r, zrSiGeO2Index(mx, lambda));
}

void MaterB::SiGe02_Sel3TRIX(DStensor& r, double mx, double, double lambda, double T)
{
    // This variant depends on temperature, unlike SiGe02_Sel3RIX, and resolves the default before
    // the formula sees it.
    if (T == -1000) T = defaultTemperature;
    FinishIndex(r, zrSiGeO2TIndex(mx, lambda, T));
}

void MaterB::SiGe02_Sel3ALPHA(DStensor& r, double mx, double, double lambda, double)
{
    FinishLoss(r, zrSiGeO2Loss(mx, lambda));
}

// ---- permittivity and permeability --------------------------------------------------------
std::complex<double> MaterB::eps(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    CStensor t;
    (this->*epsFn)(t, mx, my, lambda, T);
    // The scalar front returns the xx component; the full tensors are used by RIXFromEpsMu and
    // AlphaFromEpsMu.
    return t.xx;
}

std::complex<double> MaterB::mu(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    CStensor t;
    (this->*muFn)(t, mx, my, lambda, T);
    return t.xx;
}

void MaterB::PolyPermittivity(CStensor& r, double mx, double, double lambda, double T)
{
    // Shares lambdaRef and tempRef with the index and loss polynomials, so changing either
    // reference shifts the meaning of all these coefficient sets together.
    r = zrEpsPoly(mx, lambda, T, lambdaRef, tempRef, epsPolyX, epsPolyXTerms, epsPolyL, epsPolyLTerms, epsPolyT,
                  epsPolyTTerms);
}

void MaterB::PolyPermeability(CStensor& r, double mx, double, double lambda, double T)
{
    r = zrEpsPoly(mx, lambda, T, lambdaRef, tempRef, muPolyX, muPolyXTerms, muPolyL, muPolyLTerms, muPolyT,
                  muPolyTTerms);
}

void MaterB::ExpressionPermittivity(CStensor& r, double mx, double my, double lambda, double T)
{
    // An expression yields a real number, so the imaginary part is set to 0.
    r = std::complex<double>(EvalExpr(epsExpr.get(), mx, my, lambda, T), 0.0);
}

void MaterB::ExpressionPermeability(CStensor& r, double mx, double my, double lambda, double T)
{
    r = std::complex<double>(EvalExpr(muExpr.get(), mx, my, lambda, T), 0.0);
}

void MaterB::epsDebye(CStensor& r, double, double, double lambda, double)
{
    // A term needs both its strength and its time constant, so the shorter table decides: epsTerms
    // = 3 with 3 strengths and 2 time constants uses 2 terms.
    const int n = Usable(Usable(epsTerms, epsTermStrength), epsTermTau);
    r = zrEpsDebye(epsInftyValue, n, epsTermStrength.data(), epsTermTau.data(), lambda);
}

void MaterB::epsDrudeLorentz(CStensor& r, double, double, double lambda, double)
{
    // Three nested limits, one per table, since each term reads the same position in all of them.
    // A -1 from an empty table passes through the outer calls unchanged.
    const int n = Usable(Usable(Usable(epsTerms, epsTermStrength), epsTermDamping), epsTermResonance);
    r = zrEpsDrudeLorentz(epsInftyValue, n, epsDrudePlasma, epsDrudeGamma, epsTermStrength.data(),
                          epsTermDamping.data(), epsTermResonance.data(), lambda);
}

void MaterB::muDrudeLorentz(CStensor& r, double, double, double lambda, double)
{
    const int n = Usable(Usable(Usable(muTerms, muTermStrength), muTermDamping), muTermResonance);
    // Permeability has the same mathematical form, so the permittivity helper is called with the
    // mu parameters.
    r = zrEpsDrudeLorentz(muInftyValue, n, muDrudePlasma, muDrudeGamma, muTermStrength.data(), muTermDamping.data(),
                          muTermResonance.data(), lambda);
}

void MaterB::RIXFromEpsMu(DStensor& r, double mx, double my, double lambda, double T)
{
    CStensor E, M;
    (this->*epsFn)(E, mx, my, lambda, T);
    (this->*muFn)(M, mx, my, lambda, T);
    double n[3];
    // The index needs both tensors, as it follows from their product. The helper can give index
    // and loss; null asks it to leave the loss out.
    zrIndexFromEpsMu(E, M, lambda, n, nullptr);
    r.xx.SetValue(n[0]);
    r.yy.SetValue(n[1]);
    r.zz.SetValue(n[2]);
}

void MaterB::AlphaFromEpsMu(DStensor& r, double mx, double my, double lambda, double T)
{
    CStensor E, M;
    (this->*epsFn)(E, mx, my, lambda, T);
    (this->*muFn)(M, mx, my, lambda, T);
    double a[3];
    // The counterpart of RIXFromEpsMu with the roles of the two outputs exchanged. Both functions
    // must evaluate the same pair of models, or index and loss would belong to different
    // materials.
    zrIndexFromEpsMu(E, M, lambda, nullptr, a);
    r.xx.SetValue(a[0]);
    r.yy.SetValue(a[1]);
    r.zz.SetValue(a[2]);
}

// ---- anisotropic tensors --------------------------------------------------------------------
DStensor MaterB::nrani(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    DStensor t;
    (this->*rixFn)(t, mx, my, lambda, T);
    // A single bad axis is enough to record the error, while nrOfModel looks at xx alone.
    CheckFinite(*this, "Refractive index", t, lambda);
    return t;
}

DStensor MaterB::alphaani(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    DStensor t;
    (this->*alphaFn)(t, mx, my, lambda, T);
    CheckFinite(*this, "Loss", t, lambda);
    // The factors belong to the axes here and not to a polarisation argument: xx gets the one
    // alpha uses for polarisation 1 and yy the one for 2. zz stays unscaled, and so does the whole
    // tensor when the loss is isotropic.
    if (lossAnisotropic) {
        t.xx.SetValue(t.xx.GetValue() * (2.0 - eyFrac));
        t.yy.SetValue(t.yy.GetValue() * eyFrac);
    }
    return t;
}

// Builds the complex permittivity tensor from index and loss in the crystal's own axes, then turns
// it. It goes through the base pointers because rixFn and alphaFn may be getNrFromFullTensor and
// getAlphaFromFullTensor, which call this function.
CFtensor MaterB::aniEpsRot(double mx, double my, double lambda, double T)
{
    if (T == -1000) T = defaultTemperature;
    double angles[3] = {0, 0, 0};
    if (tensorRotat) zrRotationAngles(rotAngle, rotAngleSource, mx, my, angles, mx, my);
    DStensor N, A;
    (this->*rixBaseFn)(N, mx, my, lambda, T);
    (this->*alphaBaseFn)(A, mx, my, lambda, T);
    const double n[3] = {N.xx.GetValue(), N.yy.GetValue(), N.zz.GetValue()};
    const double a[3] = {A.xx.GetValue(), A.yy.GetValue(), A.zz.GetValue()};
    const CFtensor e = zrBuildAniEps(n, a, lambda, epsImOffDiag);
    // Rotation comes last, since index and loss are given along the unrotated axes.
    return tensorRotat ? zrRotateAniEps(e, angles) : e;
}

CFtensor MaterB::getAniEpsFull(double mx, double my, double lambda, double T)
{
    // A tensor given in full is constant: composition, wavelength and temperature then have no
    // effect.
    return epsFull ? epsTensor : aniEpsRot(mx, my, lambda, T);
}

CFtensor MaterB::getAniMuFull(double, double, double, double)
{
    if (muFull) return muTensor;
    CFtensor one;
    one.SetZero();
    // Elements 1 to 3 are the diagonal, so a material without a permeability tensor gets the unit
    // tensor.
    one[1] = one[2] = one[3] = 1.0;
    return one;
}

void MaterB::getNrFromFullTensor(DStensor& r, double mx, double my, double lambda, double T)
{
    const CFtensor E = epsFull ? epsTensor : aniEpsRot(mx, my, lambda, T);
    double n[3];
    // Null stands for a nonmagnetic material and spares building the unit tensor that getAniMuFull
    // would return.
    zrIndexFromFullTensor(E, muFull ? &muTensor : nullptr, lambda, n, nullptr);
    r.xx.SetValue(n[0]);
    r.yy.SetValue(n[1]);
    r.zz.SetValue(n[2]);
}

void MaterB::getAlphaFromFullTensor(DStensor& r, double mx, double my, double lambda, double T)
{
    const CFtensor E = epsFull ? epsTensor : aniEpsRot(mx, my, lambda, T);
    double a[3];
    // Uses the same tensors as getNrFromFullTensor and takes the other output, so index and loss
    // come from one permittivity.
    zrIndexFromFullTensor(E, muFull ? &muTensor : nullptr, lambda, nullptr, a);
    r.xx.SetValue(a[0]);
    r.yy.SetValue(a[1]);
    r.zz.SetValue(a[2]);
}

// ---- device constants ------------------------------------------------------------------------
namespace {
void CopyTable(double (&dst)[7][4], const double (&src)[7][4])
{
    // The tables are used from index 1: rows 1 to 6 and columns 1 to 3, 18 values. Row 0 and
    // column 0 of the destination are left as the caller had them.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 3; ++j) dst[i][j] = src[i][j];
}
}  // namespace

void MaterB::EOCoefs(double (&r)[7][4]) const { CopyTable(r, eoCoef); }

void MaterB::PhotoElasticTensor(double (&p)[7][4]) const { CopyTable(p, photoElCoef); }

void MaterB::eo_dnr(DStensor& dnOut, const DStensor& n, double Ex, double Ey, double Ez)
{
    double dx, dy;
    zrEODeltaN(eoCoef, n.xx.GetValue(), n.yy.GetValue(), Ex, Ey, Ez, dx, dy);
    // Just xx and yy are written; dnOut.zz keeps the value the caller gave it.
    dnOut.xx.SetValue(dx);
    dnOut.yy.SetValue(dy);
}

void MaterB::str_dnr(DStensor& dnOut, const DStensor& n, double sx, double sy, double sz)
{
    double dx, dy;
    // Both changes are computed from the xx index alone, unlike eo_dnr, which uses xx and yy. As
    // there, dnOut.zz is not written.
    zrStressDeltaN(name, photoElCoef, n.xx.GetValue(), poissonRatio, youngsModulus, sx, sy, sz, dx, dy);
    dnOut.xx.SetValue(dx);
    dnOut.yy.SetValue(dy);
}

// The first argument selects which mechanical constant is meant: 0 here, 1 for the Poisson ratio
// and 2 for Young's modulus in the functions below. Both parameters of the function are ignored,
// so the values do not vary with composition or temperature.
double MaterB::ThExp(double, double) { return zrMechanicalConstant(0, thermExpansion, name); }

double MaterB::PR(double, double) { return zrMechanicalConstant(1, poissonRatio, name); }

double MaterB::YM(double, double) { return zrMechanicalConstant(2, youngsModulus, name); }

double MaterB::Gainz(double N, double lambda, double, int polarisation)
{
    const bool te = polarisation == 1;
    // Polarisation 1 selects the Te set of parameters and 2 the Tm set. Another value gives a gain
    // of 0 without calling the gain model.
    const double G = polarisation == 1 || polarisation == 2
                         ? zrGain(N, lambda, lambdaRef, te ? gainG0Te : gainG0Tm, te ? gainN0Te : gainN0Tm,
                                  te ? gainTermsTe : gainTermsTm, te ? gainCoefTe : gainCoefTm,
                                  te ? gainLambdaTermsTe : gainLambdaTermsTm, te ? gainLambdaCoefTe : gainLambdaCoefTm)
                         : 0.0;
    // The gain is not returned as computed: the linear flag of the chosen polarisation selects its
    // form. The first argument is what distinguishes this function from Gaint.
    return zrGainInForm(true, polarisation, te ? gainLinearTe : gainLinearTm, G);
}

double MaterB::Gaint(double N, double lambda, double, int polarisation)
{
    const bool te = polarisation == 1;
    // Must stay the same selection as in Gainz, so that the two differ in their final form and not
    // in the underlying gain.
    const double G = polarisation == 1 || polarisation == 2
                         ? zrGain(N, lambda, lambdaRef, te ? gainG0Te : gainG0Tm, te ? gainN0Te : gainN0Tm,
                                  te ? gainTermsTe : gainTermsTm, te ? gainCoefTe : gainCoefTm,
                                  te ? gainLambdaTermsTe : gainLambdaTermsTm, te ? gainLambdaCoefTe : gainLambdaCoefTm)
                         : 0.0;
    return zrGainInForm(false, polarisation, te ? gainLinearTe : gainLinearTm, G);
}

// Uses the recombA, recombB and recombC coefficients; Rtsr puts the radiative set through the same
// formula. Init sets both sets to 0.
double MaterB::Rts(double N) const { return zrRecombRate(recombA, recombB, recombC, N); }

double MaterB::Rtsr(double N) const { return zrRecombRate(radRecombA, radRecombB, radRecombC, N); }
