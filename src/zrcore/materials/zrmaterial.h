// One material of a material database: the record of every parameter that
// the keywords of a material block set, the model selectors, and the fronts
// nr / alpha / ng.  Wavelengths in um, temperatures in degrees Celsius
// (-1000 = the material's default temperature), losses in 1/um (definition
// files give them per cm).
//
// The main program derives its own material class: it handles its own
// keywords first and passes every other word to MaterB::ReadDef, and copies
// through MaterB::Copy.
#ifndef ZRCORE_MATERIALS_ZRMATERIAL_H
#define ZRCORE_MATERIALS_ZRMATERIAL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/object/zrtensor.h"
#include "zrcore/materials/zrmatfunc.h"
#include "zrcore/numerics/zrudf.h"
#include "zrcore/object/zrexpr.h"

class Materbase;
class CSpline;

class MaterB {
public:
    typedef void (MaterB::*TensorModel)(DStensor& result, double mx, double my, double lambda, double T);
    typedef void (MaterB::*EpsModel)(CStensor& result, double mx, double my, double lambda, double T);
    typedef double (MaterB::*ScalarModel)(double a, double b, double c, double d);

    explicit MaterB(const char* name);
    MaterB(const MaterB& o);
    MaterB& operator=(const MaterB&) = delete;

    virtual ~MaterB();
    virtual void Init();
    virtual void Copy(const MaterB& source);
    virtual void Prepare() {}
    virtual bool ReadDef(const char* word, FILE* file);

    // Copy plus the three mechanical constants that Copy keeps (the database
    // uses it to move a freshly read definition into a live material).
    void CopyAll(const MaterB& source);

    // ---- fronts ----
    double nr(double mx, double lambda, double T) { return nr(mx, 0.0, lambda, T); }
    // A constant index (one polynomial term, no temperature or position
    // terms) is answered here, without a call into the library: solvers ask
    // for it at every grid point.
    double nr(double mx, double my, double lambda, double T)
    {
        if (rixFn == &MaterB::polyRIX && rixTerms == 1 && rixPolyTTerms <= 0 && rixPolyXTerms[0] <= 0)
            return (rixCoefA[0] == 0.0 ? 1.0 : rixCoefA[0]) + (rixAnisotropic ? dn[0] : 0.0);
        return nrOfModel(mx, my, lambda, T);
    }
    double nrOfModel(double mx, double my, double lambda, double T);
    double alpha(double mx, double lambda, double T, int polarisation)
    {
        return alpha(mx, 0.0, lambda, T, polarisation);
    }
    double alpha(double mx, double my, double lambda, double T, int polarisation);
    double ng(double mx, double lambda, double T) { return ng(mx, 0.0, lambda, T); }
    double ng(double mx, double my, double lambda, double T);
    double Eg(double mx, double my, double lambda, double T) { return (this->*egFn)(mx, my, lambda, T); }
    // Permittivity and permeability (xx component of the model's tensor).
    std::complex<double> eps(double mx, double my, double lambda, double T);
    std::complex<double> mu(double mx, double my, double lambda, double T);
    // ---- device constants ----
    // Copies rows 1..6, columns 1..3 of the table; row and column 0 of r stay.
    void EOCoefs(double (&r)[7][4]) const;
    void PhotoElasticTensor(double (&p)[7][4]) const;
    // Electro-optic (fields in V/um) and stress-optic (Pa) changes of the
    // xx and yy components of n; dn.zz is not written.
    void eo_dnr(DStensor& dn, const DStensor& n, double Ex, double Ey, double Ez);
    void str_dnr(DStensor& dn, const DStensor& n, double sx, double sy, double sz);
    double ThExp(double, double);
    double PR(double, double);
    double YM(double, double);
    // Gain at carrier density N (1/um^3), per unit length / per unit time;
    // polarisation 1 TE, 2 TM.
    double Gainz(double N, double lambda, double z, int polarisation);
    double Gaint(double N, double lambda, double z, int polarisation);
    double Rts(double N) const;
    double Rtsr(double N) const;
    double Chi2(double mx, double my, double lambda, double T) { return (this->*chi2Fn)(mx, my, lambda, T); }
    double Chi3(double mx, double my, double lambda, double T) { return (this->*chi3Fn)(mx, my, lambda, T); }
    double Ddif(double mx, double my, double N, double T) { return (this->*ddifFn)(mx, my, N, T); }

    // Principal indices and losses of the three axes.
    DStensor nrani(double mx, double lambda, double T) { return nrani(mx, 0.0, lambda, T); }
    DStensor nrani(double mx, double my, double lambda, double T);
    DStensor alphaani(double mx, double lambda, double T) { return alphaani(mx, 0.0, lambda, T); }
    DStensor alphaani(double mx, double my, double lambda, double T);
    // Full permittivity tensor from the scalar models (rotated, with optical
    // activity), or the one given in the definition.
    CFtensor aniEpsRot(double mx, double my, double lambda, double T);
    CFtensor getAniEpsFull(double mx, double my, double lambda, double T);
    CFtensor getAniMuFull(double mx, double my, double lambda, double T);
    // Index and loss from the diagonal of the full tensor (the selectors of a
    // rotated, optically active or full-tensor material).
    void getNrFromFullTensor(DStensor& r, double mx, double my, double lambda, double T);
    void getAlphaFromFullTensor(DStensor& r, double mx, double my, double lambda, double T);
    // The static (RIX_DC) index tensor; the arguments are not used.
    DStensor nrDC(double, double) const { return nDC; }

    // ---- accessors ----
    const char* getName() const { return name; }
    Materbase* getDatabase() const { return database; }
    double epsInfty() const { return epsInftyValue; }
    double muInfty() const { return muInftyValue; }
    double getLambdaRef() const { return lambdaRef; }
    const char* getmxName() const { return mxName.c_str(); }
    const char* getmyName() const { return myName.c_str(); }
    bool useEpsilonFn() const { return usesEpsilonFn; }
    bool isTensorRotat() const { return tensorRotat; }
    bool isOptic_Rotat() const { return opticRotat; }
    bool isEpsFull() const { return epsFull; }
    bool isMuFull() const { return muFull; }
    bool isFullTensor() const { return tensorRotat || opticRotat || epsFull || muFull; }
    void setEpsFullFlag() { epsFull = IsNonZero(epsTensor); }
    void setMuFullFlag() { muFull = IsNonZero(muTensor); }
    double (*EOCoefs())[4] { return eoCoef; }
    double (*PhotoElasticTensor())[4] { return photoElCoef; }

    // Entry i (1..3) = base + offset[i-1] as plain values.
    static void SetDiagonalTensor(DStensor& t, double base, const double* offsets);

    // ---- identity and bookkeeping ----
    char name[100];
    Materbase* database;
    int classKind;
    bool skipRestOfLine;

    // ---- scalar parameters ----
    double thermalConductivity, defaultTemperature, rho, lef, diffusionD, diffusionB;
    double gainEps, tEps, radRecombA, radRecombB, radRecombC, recombA, recombB, recombC;
    double constantEg, constantChi2, constantChi3;
    double lambdaRef, tempRef;
    double thermExpansion, poissonRatio, youngsModulus;  // -1e50: not set
    double eyFrac;
    int mxIsBandgap;
    int orientationCut;
    double orientation[3][3];  // crystal orientation of ANAL_LINBO3, rows first

    // ---- composition parameters ----
    double mxValue, mxMin, mxMax, myValue, myMin, myMax;
    int mxFlags, myFlags;  // bit 0 in use, bit 1 range given
    std::string mxName;    // labels shown to the user; empty: none
    std::string myName;

    // ---- gain ----
    double gainN0Te, gainN0Tm, gainG0Te, gainG0Tm;
    int gainLinearTe, gainLinearTm, gainTermsTe, gainTermsTm;
    double gainCoefTe[10], gainCoefTm[10];
    int gainLambdaTermsTe, gainLambdaTermsTm;
    double gainLambdaCoefTe[10], gainLambdaCoefTm[10];

    // ---- coefficient sets (only the counts are reset by Init) ----
    double rixPolyX[3][10];
    int rixPolyXTerms[3];
    double rixCoefA[10], rixCoefB[10];
    int rixTerms;
    double rixPolyT[10];
    int rixPolyTTerms;
    double ngPolyL[10];
    int ngPolyLTerms;
    double lossPolyX[10], lossPolyL[10], lossPolyT[10];
    int lossPolyXTerms, lossPolyLTerms, lossPolyTTerms;
    double epsPolyX[10], epsPolyL[10], epsPolyT[10];
    int epsPolyXTerms, epsPolyLTerms, epsPolyTTerms;
    double muPolyX[10], muPolyL[10], muPolyT[10];
    int muPolyXTerms, muPolyLTerms, muPolyTTerms;

    // ---- anisotropy, tensors, coefficient tables ----
    bool rixAnisotropic, lossAnisotropic, rixAnisoPoly;
    double dn[6], dAlpha[6];  // xx yy zz xy xz yz
    DStensor nDC;
    double eoCoef[7][4];  // rows 1..6, columns 1..3 used
    double photoElCoef[7][4];
    double rotAngle[3];
    int rotAngleSource[3];
    bool tensorRotat;
    CFtensor epsTensor, muTensor;
    bool epsFull, muFull;
    double epsImOffDiag[3];
    bool opticRotat;

    // ---- permittivity and permeability models ----
    bool usesEpsilonFn;
    int epsModel, muModel;
    double epsConst, muConst;
    int epsTerms, muTerms;
    double epsInftyValue, muInftyValue;
    double epsDrudeGamma, epsDrudePlasma, muDrudeGamma, muDrudePlasma;
    // Per-term values: epsTerms (muTerms) entries while the model has terms.
    std::vector<double> epsTermStrength, epsTermTau, epsTermDamping, epsTermResonance;
    std::vector<double> muTermStrength, muTermDamping, muTermResonance;

    // ---- functions of the material ----
    // Expressions over x, y, lambda, T; a copied material gets its own clone.
    std::unique_ptr<ZRExpressionR> rixExpr, lossExpr, ngExpr, epsExpr, muExpr;
    MatFunction2D rixFuncXY, lossFuncXY, diffFuncXY;
    UserDefFunction diffPolyT, diffPolyN;
    const CSpline* spline;  // a built-in table, not owned

    // ---- model selectors ----
    TensorModel rixFn, alphaFn, rixBaseFn, alphaBaseFn;
    EpsModel epsFn, muFn;
    ScalarModel ngFn, egFn, chi2Fn, chi3Fn, ddifFn;

protected:
    // Real-index models.
    void polyRIX(DStensor& r, double mx, double my, double lambda, double T);
    void anal1RIX(DStensor& r, double mx, double my, double lambda, double T);
    void anal2RIX(DStensor& r, double mx, double my, double lambda, double T);
    void SellmeierRIX(DStensor& r, double mx, double my, double lambda, double T);
    void FuncXYRIX(DStensor& r, double mx, double my, double lambda, double T);
    void SplineRIX(DStensor& r, double mx, double my, double lambda, double T);
    void ExpressionRIX(DStensor& r, double mx, double my, double lambda, double T);
    // Loss models.
    void polyALPHA(DStensor& r, double mx, double my, double lambda, double T);
    void FuncXYAlpha(DStensor& r, double mx, double my, double lambda, double T);
    void SplineAlpha(DStensor& r, double mx, double my, double lambda, double T);
    void ExpressionAlpha(DStensor& r, double mx, double my, double lambda, double T);
    // Group index.
    double NgroupFromRIX(double mx, double my, double lambda, double T);
    double polyNgroup(double mx, double my, double lambda, double T);
    double ExpressionNgroup(double mx, double my, double lambda, double T);
    // Band gap, nonlinear susceptibilities and diffusion.
    double UndefinedEg(double, double, double, double);
    double ConstantEg(double, double, double, double) { return constantEg; }
    double UndefinedChi2(double, double, double, double);
    double ConstantChi2(double, double, double, double) { return constantChi2; }
    double UndefinedChi3(double, double, double, double);
    double ConstantChi3(double, double, double, double) { return constantChi3; }
    double LinearDdif(double mx, double my, double N, double T);
    double FuncXYDdif(double mx, double my, double N, double T);

    // Built-in alloys, glasses and crystals.
    double AlGaAsEg(double mx, double my, double lambda, double T);
    double InGaAsP1Eg(double mx, double my, double lambda, double T);
    double InGaAlAs1Eg(double mx, double my, double lambda, double T);
    void AlGaAsRIX(DStensor& r, double mx, double my, double lambda, double T);
    void InGaAsP1RIX(DStensor& r, double mx, double my, double lambda, double T);
    void InGaAsP2RIX(DStensor& r, double mx, double my, double lambda, double T);
    void InGaAlAs1RIX(DStensor& r, double mx, double my, double lambda, double T);
    void Silicon1RIX(DStensor& r, double mx, double my, double lambda, double T);
    void Silica1RIX(DStensor& r, double mx, double my, double lambda, double T);
    void LiNbO3RIX(DStensor& r, double mx, double my, double lambda, double T);
    void SiGe02_Sel3RIX(DStensor& r, double mx, double my, double lambda, double T);
    void SiGe02_Sel3TRIX(DStensor& r, double mx, double my, double lambda, double T);
    void SiGe02_Sel3ALPHA(DStensor& r, double mx, double my, double lambda, double T);
    // Permittivity and permeability models.
    void PolyPermittivity(CStensor& r, double mx, double my, double lambda, double T);
    void PolyPermeability(CStensor& r, double mx, double my, double lambda, double T);
    void ExpressionPermittivity(CStensor& r, double mx, double my, double lambda, double T);
    void ExpressionPermeability(CStensor& r, double mx, double my, double lambda, double T);
    void epsDebye(CStensor& r, double mx, double my, double lambda, double T);
    void epsDrudeLorentz(CStensor& r, double mx, double my, double lambda, double T);
    void muDrudeLorentz(CStensor& r, double mx, double my, double lambda, double T);
    void RIXFromEpsMu(DStensor& r, double mx, double my, double lambda, double T);
    void AlphaFromEpsMu(DStensor& r, double mx, double my, double lambda, double T);

    // Shared finishing steps of the index and loss models.
    void FinishIndex(DStensor& r, double n);
    void AddAnisoPolyX(DStensor& r, double mx);
    void FinishLoss(DStensor& r, double a);

private:
    void EndStep();
    // nr() of the models that its inline forms do not cover.
    double IndexOfModel(double mx, double my, double lambda, double T);
    double IndexOfOtherModels(double mx, double my, double lambda, double T);
    double EvalExpr(ZRExpressionR* e, double mx, double my, double lambda, double T);
    // The keywords of the DC index, rotated and full tensors, optical
    // activity, permittivity and permeability models, electro-optic and
    // photo-elastic tables, gain, recombination, diffusion and mechanical
    // constants: false when the word is none of them (nothing read).
    bool ReadTensorAndDeviceKeyword(const char* word, FILE* f);
    // A new expression with the model variables x, y, lambda and T.
    static std::unique_ptr<ZRExpressionR> NewModelExpression();
};

ZRCORE_API_END
#endif
