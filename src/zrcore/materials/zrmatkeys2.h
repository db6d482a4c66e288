// Material keywords for the DC index, rotated and full tensors, optical
// activity, permittivity and permeability models, photo-elastic
// coefficients, gain, recombination, diffusion and mechanical constants.
//
// zrReadDefKeys2 is a template over the record it fills, so that the
// material class can pass itself (its fields carry the names used here)
// and tests can pass a small record.  The record needs the fields of
// ZRMatKeys2Record below.  Model selectors are the caller's: the outcome
// says which ones to switch.
//
// Every word read into a buffer has a width bound.
#ifndef ZRCORE_MATERIALS_ZRMATKEYS2_H
#define ZRCORE_MATERIALS_ZRMATKEYS2_H

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrtensor.h"
#include "zrcore/object/zrexpr.h"

// What the caller must switch after a keyword.
struct ZRKeys2Effect {
    enum { kUnchanged = 0, kPoly, kExpression, kDrudeLorentz, kDebye };
    int epsFn = kUnchanged;   // new permittivity model
    int muFn = kUnchanged;    // new permeability model
    bool epsMuIndex = false;  // index and loss models become those from (eps, mu)
};

// The fields the keywords write, named as in the material record.
struct ZRMatKeys2Record {
    char name[100] = "";
    bool skipRestOfLine = true;
    DStensor nDC;
    double rotAngle[3] = {0, 0, 0};
    int rotAngleSource[3] = {0, 0, 0};
    bool tensorRotat = false;
    double epsImOffDiag[3] = {0, 0, 0};
    bool opticRotat = false;
    CFtensor epsTensor, muTensor;
    bool epsFull = false, muFull = false;
    bool rixAnisoPoly = false, rixAnisotropic = false, lossAnisotropic = false;
    double epsPolyX[10] = {}, epsPolyL[10] = {}, epsPolyT[10] = {};
    int epsPolyXTerms = 0, epsPolyLTerms = 0, epsPolyTTerms = 0;
    double muPolyX[10] = {}, muPolyL[10] = {}, muPolyT[10] = {};
    int muPolyXTerms = 0, muPolyLTerms = 0, muPolyTTerms = 0;
    bool usesEpsilonFn = false;
    int epsModel = 0, muModel = 0;
    double epsConst = 0, muConst = 0;
    int epsTerms = 0, muTerms = 0;
    double epsInftyValue = 1, muInftyValue = 1;
    double epsDrudeGamma = 0, epsDrudePlasma = 0, muDrudeGamma = 0, muDrudePlasma = 0;
    double* epsTermStrength = nullptr;
    double* epsTermTau = nullptr;
    double* epsTermDamping = nullptr;
    double* epsTermResonance = nullptr;
    double* muTermStrength = nullptr;
    double* muTermDamping = nullptr;
    double* muTermResonance = nullptr;
    ZRExpressionR* epsExpr = nullptr;
    ZRExpressionR* muExpr = nullptr;
    double eoCoef[7][4] = {};
    double photoElCoef[7][4] = {};
    double gainN0Te = 0, gainN0Tm = 0, gainG0Te = 0, gainG0Tm = 0;
    int gainLinearTe = 0, gainLinearTm = 0, gainTermsTe = 0, gainTermsTm = 0;
    double gainCoefTe[10] = {}, gainCoefTm[10] = {};
    double radRecombA = 0, radRecombB = 0, radRecombC = 0, recombA = 0, recombB = 0, recombC = 0;
    double diffusionD = 0, diffusionB = 0, lef = 0, rho = 0, gainEps = 0, tEps = 0;
    double thermExpansion = -1e50, poissonRatio = -1e50, youngsModulus = -1e50;

    ZRMatKeys2Record() = default;
    ZRMatKeys2Record(const ZRMatKeys2Record&) = delete;
    ZRMatKeys2Record& operator=(const ZRMatKeys2Record&) = delete;
    ~ZRMatKeys2Record();
};

// ---- helpers shared by every instantiation ----
namespace zrkeys2 {
const int kLine = 1000;  // a line-form keyword's line holds at most 998 characters
// The rest of the current line without its end; false after reporting a
// longer one (whose rest is consumed).
bool ReadLine(FILE* f, char* buf, const char* keyword, const char* material);
// Next "name = value" pair from p (advanced); false when none reads.
bool NextPair(const char*& p, char (&nm)[32], double& v);
// Next "name = (re,im)" pair.
bool NextComplexPair(const char*& p, char (&nm)[32], double& re, double& im);
// Counted list: a count, then numbers (first 10 kept); false on a bad count.
bool LineCounted(const char*& p, double* c, int& terms);
bool StreamCounted(FILE* f, double* c, int& terms);
ZRExpressionR* NewExpression();
// Text between the first pair of quotes of the line; false when none.
bool QuotedText(const char* line, ZRString& text);
// Replaces three arrays with new ones of n places; false (all released)
// when memory cannot be had.
bool NewTermArrays(int n, double*& a, double*& b, double*& c);
}  // namespace zrkeys2

// An orientation in angle brackets at p (leading blanks allowed): a cut
// name (first four letters, any case: XCUT 0, YCUT 1, ZCUT 2) or the nine
// elements "(a b c) (d e f) (g h i)" of a matrix, code -1, divided by its
// determinant.  M becomes the 3 x 3 orientation matrix and p moves behind
// the ">".  Errors: "Expected <orientation>\n", "unexpected string
// \"%s\"\n", "Expected 9 params in orientation matrix\n", "zero matrix
// determinant!\n".
bool zrReadOrientation(const char*& p, Matrix<double>& M, int& code);

// Reads the arguments of `word` into m.  Returns -1 when the word is none of
// these keywords (nothing read), 0 when term arrays could not be allocated
// (the definition must fail at once), 1 otherwise; errors are in the
// calling thread's record.
template <class R>
int zrReadDefKeys2(R& m, const char* word, FILE* f, ZRKeys2Effect& eff);

#include "zrcore/materials/zrmatkeys2_impl.h"

#endif
