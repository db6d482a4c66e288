// Weighting functions: a short definition text gives up to three curves over
// [0, 1] (for x-dependent, y-dependent and all other quantities) with which
// tapers and scanners mix two end structures as a + (b - a)·weight.
//
// The text is a sequence of words, keywords in any case: component
// selectors D, X, Y; RANGE z1 z2; and the functions LIN, FLAT p, EXP p,
// POWER p, SFUNC, FILE name and FORMULA (t p1=v1 ...) text.  A selector and
// a range apply up to the next function.
#ifndef ZRCORE_MATERIALS_ZRWEIGHT_H
#define ZRCORE_MATERIALS_ZRWEIGHT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrexpr.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

class CSpline;
class zrNameSpace;

// The three weights at one position.
struct WeightType {
    double xWeight;
    double yWeight;
    double defaultWeight;
    WeightType() : xWeight(0), yWeight(0), defaultWeight(0) {}
    WeightType(double x, double y, double d) : xWeight(x), yWeight(y), defaultWeight(d) {}
};

// Kinds of a component.
enum {
    ZRWF_FLAT = 0,
    ZRWF_LIN = 1,
    ZRWF_EXP = 2,
    ZRWF_POWER = 3,
    ZRWF_SFUNC = 4,
    ZRWF_FILE = 5,
    ZRWF_FORMULA = 6,
    ZRWF_NONE = 7
};

// One weighting curve, owned by its WeightFunc.
class DWeightFac {
public:
    DWeightFac();
    ~DWeightFac();
    DWeightFac(const DWeightFac&) = delete;
    DWeightFac& operator=(const DWeightFac&) = delete;

    // kind, param, z1, z2, fileName and formula; not prepared afterwards (the
    // spline is not copied: a FILE curve reads its file again).
    void CopySettings(const DWeightFac& other);

    // Reads the FILE curve or compiles the formula.  A file that cannot be
    // opened leaves error 500 and "Failure in Weighting function\n".
    void Prepare();
    // The weight at position x: the kind's value at t = z1 + (z2 - z1)·x; 0
    // while an error is pending on the calling thread.
    double Value(double x);

    int kind;
    double param;
    double z1;
    double z2;
    ZRString fileName;
    bool prepared;
    CSpline* spline;  // owned
    ZRExpressionR formula;
};

class WeightFunc : public Updatable {
public:
    static zrClassInfo cinfo_WeightFunc;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WeightFunc; }

    WeightFunc();
    WeightFunc(const WeightFunc& other);
    // Text, components (unprepared), parameter names and values; baseDir and
    // quiet are not copied.
    WeightFunc& operator=(const WeightFunc& other);
    // The same, with the formulas and parameter expressions bound in ns.
    void CopyFrom(zrNameSpace* ns, const WeightFunc& other);

    zrClassInfo* getClassInfo() const override;
    ~WeightFunc() override;

protected:
    // File times of FILE components, the text and the parameter values.
    void OnDeclareChildren(DepTreeEvent& event) override;

public:
    void OnPublish() override;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    // Parses, prepares every component that is set and passes the parameter
    // values into the default formula.
    void OnEvaluate() override;

    // Parses cmdString into the components and the parameter lists.
    void ParseCmdString();
    WeightType WeightVal(double x);
    // Formula parameter k (k >= 2) of D takes the value of params[k - 1].
    void UpdateParamValues();

    ZRString cmdString;
    char baseDir[260];
    unsigned char quiet;
    List<zrParameter<double>> params;
    List<ZRString> paramNames;
    DWeightFac* weightD;  // owned
    DWeightFac* weightX;  // owned
    DWeightFac* weightY;  // owned
    CheckSum checkSum;

private:
    void CopyComponents(const WeightFunc& other);
};

ZRCORE_API_END
#endif
