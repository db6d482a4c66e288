// One-variable function objects: the abstract base ZRFunction1DBase and the
// user-defined function UserDefFunction (a polynomial of degree at most 9 or
// a table of points through a natural cubic spline), with an optional
// argument range check and an optional clamp of the value.
//
// Life cycle: fill, Prepare, evaluate; every change of data needs a new
// Prepare.  Errors go to the calling thread's Error record.
#ifndef ZRCORE_NUMERICS_ZRUDF_H
#define ZRCORE_NUMERICS_ZRUDF_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdio>

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

class TextBlock;
class CSpline;

// Sum of c[k] x^k for k = 0..n, term by term with a running power; c[0]
// alone for n < 1.
double poly(double x, int n, const double* c);

class ZRFunction1DBase {
public:
    ZRFunction1DBase();
    ZRFunction1DBase(const ZRFunction1DBase& o) = default;
    ZRFunction1DBase& operator=(const ZRFunction1DBase& o) = default;
    virtual ~ZRFunction1DBase() {}

    virtual void Prepare() = 0;
    virtual double Value(double x) const = 0;
    virtual bool ReadTB(TextBlock& tb) = 0;
    virtual bool WriteTB(TextBlock& tb) = 0;
    virtual void Init() = 0;

    bool IsPrepared() const { return prepared; }
    void UnPrepare() { prepared = false; }

    // Descriptive texts, set by the owner and not owned.
    const char* name;
    const char* xName;
    const char* xUnit;
    const char* yName;
    const char* yUnit;
    int type;  // 0 polynomial, 1 table
    double xMin, xMax, yMin, yMax;
    bool enX;         // check the argument against [xMin, xMax]
    bool enY;         // clamp the value into [yMin, yMax]
    double xLo, xHi;  // the argument range widened by the tolerance
    bool prepared;
};

class UserDefFunction : public ZRFunction1DBase {
public:
    UserDefFunction();
    UserDefFunction(const UserDefFunction& o);
    UserDefFunction& operator=(const UserDefFunction& o);
    ~UserDefFunction() override;

    void Prepare() override;
    double Value(double x) const override;
    bool ReadTB(TextBlock& tb) override;
    bool WriteTB(TextBlock& tb) override;
    void Init() override;

    // "nc c0 .. c(nc-1) [xMin xMax]"; false (error 504) on a syntax error.
    bool ReadDefLine(const char* line);
    ZRString WriteDefLine() const;

    int AddData(double x, double y);
    void GetData(int i, double& x, double& y) const;
    void DeleteData(int i);
    int GetCount() const { return xs.size(); }
    bool EqualsTo(const UserDefFunction& o) const;
    void Rescale(double f);
    // Loads the table from a plain data file of numbers; sorted by x, a
    // repeated x is refused.
    bool ReadData(ZRString& path);

    double coef[10];
    int degree;
    List<double> xs, ys;

private:
    int ReadLine(FILE* f, List<double>& list, bool store);
    CSpline* spline;    // owned
    double constValue;  // a table of one point is this constant
};

ZRCORE_API_END
#endif
