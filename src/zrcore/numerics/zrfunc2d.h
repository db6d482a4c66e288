// Two-variable function objects: a polynomial in x1 and x2 (kind 3) and a
// cubic spline over a rectangular grid of values (kind 4), both with an
// optional range check, and the wrapper ZRFunction2D that owns one of them.
// Both kinds read and write the text block "Poly2DFunc" (1.0).
#ifndef ZRCORE_NUMERICS_ZRFUNC2D_H
#define ZRCORE_NUMERICS_ZRFUNC2D_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <vector>

class TextBlock;

class ZRFunction2DBase {
public:
    ZRFunction2DBase();
    ZRFunction2DBase(const ZRFunction2DBase& o) = default;
    // Copies texts, limits, enLims and kind; the copy is unprepared.
    ZRFunction2DBase& operator=(const ZRFunction2DBase& o);
    virtual ~ZRFunction2DBase() {}

    virtual void Prepare() = 0;
    virtual void Rescale(double) {}
    virtual double Value(double x1, double x2) const = 0;
    virtual bool ReadTB(TextBlock& tb) = 0;
    virtual bool WriteTB(TextBlock& tb) = 0;
    virtual void Init();

    bool IsPrepared() const { return prepared; }
    void UnPrepare() { prepared = false; }
    int getKind() const { return kind; }

    // Descriptive texts, set by the owner and not owned.
    const char* name;
    const char* x1Name;
    const char* x1Unit;
    const char* x2Name;
    const char* x2Unit;
    const char* valueName;
    const char* valueUnit;
    double x1min, x1max, x2min, x2max;
    bool enLims;
    int kind;                       // 3 polynomial, 4 spline
    double x1Lo, x1Hi, x2Lo, x2Hi;  // limits widened by the tolerance
    bool prepared;

protected:
    // The tolerance and size checks shared by both kinds; false on silly limits.
    bool PrepareLimits(const char* who, int m, int n);
};

class PolyOrSplineFunc2DBase : public ZRFunction2DBase {
public:
    PolyOrSplineFunc2DBase();
    PolyOrSplineFunc2DBase(const PolyOrSplineFunc2DBase& o);
    PolyOrSplineFunc2DBase& operator=(const PolyOrSplineFunc2DBase& o);
    ~PolyOrSplineFunc2DBase() override;

    void Rescale(double f) override;
    virtual void alloc(int m, int n);
    virtual void unalloc();

    double** getCoefs() { return rows.empty() ? nullptr : rows.data(); }
    void getDegree(int& d1, int& d2) const
    {
        d1 = numCoef1 - 1;
        d2 = numCoef2 - 1;
    }

    int numCoef1, numCoef2;  // grid size m x n
    int allocM, allocN;

protected:
    std::vector<double> block;  // m*n values, row by row
    std::vector<double*> rows;  // m row pointers into block
    void CopyGrid(const PolyOrSplineFunc2DBase& o);
};

class PolyFunction2D : public PolyOrSplineFunc2DBase {
public:
    PolyFunction2D();
    PolyFunction2D(const PolyFunction2D& o) = default;
    PolyFunction2D& operator=(const PolyFunction2D& o) = default;
    ~PolyFunction2D() override {}

    void Prepare() override;
    double Value(double x1, double x2) const override;
    bool ReadTB(TextBlock& tb) override;
    bool WriteTB(TextBlock& tb) override;
    void Init() override;
};

class CSplineFunction2D : public PolyOrSplineFunc2DBase {
public:
    CSplineFunction2D();
    CSplineFunction2D(const CSplineFunction2D& o);
    CSplineFunction2D& operator=(const CSplineFunction2D& o);
    ~CSplineFunction2D() override;

    void Prepare() override;
    double Value(double x1, double x2) const override;
    bool ReadTB(TextBlock& tb) override;
    bool WriteTB(TextBlock& tb) override;
    void Init() override;
    void alloc(int m, int n) override;
    void unalloc() override;

    int getType() const { return splineType; }
    void setType(int t)
    {
        splineType = t;
        prepared = false;
    }
    void SetLimits(double a1, double b1, double a2, double b2);
    // 1-based grids and values (values[i][j], i = 1..m, j = 1..n).
    void Load(double* x1grid, double* x2grid, double** values, int m, int n, int type);
    // The grids (1-based; index 0 unused).
    const std::vector<double>& getX1Grid() const { return x1g; }
    const std::vector<double>& getX2Grid() const { return x2g; }

    bool x1Uniform, x2Uniform;

private:
    double Y(int i, int j) const { return rows[static_cast<size_t>(i - 1)][j - 1]; }
    int LocateApprox(double x, double mn, double mx, double h, const std::vector<uint16_t>& tab) const;
    int Hunt(const std::vector<double>& g, int n, double x, int start) const;
    bool RowValue(int i, double x2, int& k, double& v) const;
    void BuildTable(const std::vector<double>& g, int n, double mn, double mx, double& h, std::vector<uint16_t>& tab);

    int splineType;                       // 0 bicubic, 1 row splines with linear interpolation in x1
    std::vector<double> x1g, x2g;         // 1-based grids
    std::vector<std::vector<double>> d2;  // per row, 1-based second derivatives along x2
    std::vector<uint16_t> tab1, tab2;     // lookup tables, 1-based bins
    double h1, h2;
    mutable std::vector<double> work;  // bicubic column work, 2m + 2
};

class ZRFunction2D : public ZRFunction2DBase {
public:
    ZRFunction2D();
    ZRFunction2D(const ZRFunction2D& o);
    ZRFunction2D& operator=(const ZRFunction2D& o);
    ~ZRFunction2D() override;

    void Prepare() override;
    void Rescale(double f) override;
    double Value(double x1, double x2) const override;
    bool ReadTB(TextBlock& tb) override;
    bool WriteTB(TextBlock& tb) override;
    void Init() override;

    PolyOrSplineFunc2DBase* getFunction() const { return func; }
    // Takes ownership of f (the previous function is destroyed).
    void setFunction(PolyOrSplineFunc2DBase* f);

protected:
    PolyOrSplineFunc2DBase* func;  // owned
};

ZRCORE_API_END
#endif
