// Cubic splines over tabulated data: one or two curves over one set of
// abscissae (CSpline), and chains of splines over contiguous ranges whose
// derivatives may jump at the joints (MultiCSpline).
#ifndef ZRCORE_NUMERICS_ZRSPLINE_H
#define ZRCORE_NUMERICS_ZRSPLINE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

// One record of a spline table: abscissa and the two ordinates (y2 is read
// only by splines with two curves).
struct CSplineData {
    double x;
    double y1;
    double y2;
};

class CSpline {
public:
    CSpline();
    CSpline(const CSplineData* data, int count, const char* name, bool twoCurves);
    CSpline(const CSpline& other) = default;
    CSpline& operator=(const CSpline& other) = default;
    ~CSpline();

    // Builds the spline from count records with strictly ascending x.  The end
    // gradients set by SetGradients apply; a gradient above 9.99e99 is a
    // natural end (second derivative 0 there).
    void Load(const CSplineData* data, int count, const char* name, bool twoCurves);
    void SetGradients(double g1Start, double g1End, double g2Start, double g2End);
    void alloc(int n);
    void unalloc();

    double CalcY1(double x) const { return CalcY(x, y1_.data(), d2y1_.data()); }
    double CalcY2(double x) const { return CalcY(x, y2_.data(), d2y2_.data()); }
    double CalcdY1dx(double x) const { return CalcdYdx(x, y1_.data(), d2y1_.data()); }
    double CalcdY2dx(double x) const { return CalcdYdx(x, y2_.data(), d2y2_.data()); }
    double Calcd2Y1dx2(double x) const { return Calcd2Ydx2(x, y1_.data(), d2y1_.data()); }
    double Calcd2Y2dx2(double x) const { return Calcd2Ydx2(x, y2_.data(), d2y2_.data()); }

    bool IsLoaded() const { return loaded_; }
    bool HasTwoCurves() const { return twoCurves_; }
    int GetCount() const { return count_; }
    double GetXMin() const { return xMin_; }
    double GetXMax() const { return xMax_; }
    const char* GetName() const { return name_.c_str(); }

private:
    double CalcY(double x, const double* y, const double* d2y) const;
    double CalcdYdx(double x, const double* y, const double* d2y) const;
    double Calcd2Ydx2(double x, const double* y, const double* d2y) const;
    int LocateIndex(double x) const;
    // The interval holding x and its width; false (after reporting) when the
    // spline cannot be evaluated there.
    bool Interval(double x, int& i, double& h) const;
    void SecondDerivatives(const double* y, double gStart, double gEnd, double* d2y) const;

    int count_ = 0;
    std::vector<double> x_, y1_, d2y1_, y2_, d2y2_;
    bool twoCurves_ = false;
    bool arraysOwned_ = false;
    bool loaded_ = false;
    double xMin_ = 0.0, xMax_ = 0.0;
    int bins_ = 0;
    double binWidth_ = 0.0;
    std::vector<std::uint16_t> table_;
    int allocated_ = 0;
    double g1Start_ = 1e100, g1End_ = 1e100, g2Start_ = 1e100, g2End_ = 1e100;
    std::string name_ = "unspecified";
};

class MultiCSpline {
public:
    MultiCSpline();
    // Copies are deep: each copy owns its segments, boundaries and table, so
    // re-initialising one never disturbs the other.
    MultiCSpline(const MultiCSpline& other) = default;
    MultiCSpline& operator=(const MultiCSpline& other) = default;
    ~MultiCSpline();

    void Initialise(int nseg, const char* name, bool twoCurves);
    void LoadSegment(const CSplineData* data, int count, double g1Start, double g1End, double g2Start, double g2End);

    double CalcY1(double x) const;
    double CalcY2(double x) const;
    double CalcdY1dx(double x) const;
    double CalcdY2dx(double x) const;

    bool IsReady() const { return ready_; }
    int GetSegmentCount() const { return nseg_; }
    int GetLoadedSegments() const { return loadedSegs_; }

private:
    int LocateSegment(double x) const;
    void unalloc();
    const char* Name() const { return name_ ? name_ : "unspecified"; }

    int nseg_ = 0;
    int loadedSegs_ = 0;
    std::vector<CSpline> segs_;
    std::vector<double> bounds_;
    double xMin_ = 0.0, xMax_ = 0.0;
    int bins_ = 0;
    double binWidth_ = 0.0;
    std::vector<std::uint16_t> table_;
    bool ready_ = false;
    const char* name_ = nullptr;  // kept, not copied: the caller keeps the text alive
    bool twoCurves_ = false;
};

// Writes a table as the source text of a static CSplineData array, one row
// "  {x,y1,y2},".  numberFormat is one printf conversion of a double (at most
// 66 characters); null y arrays give 0.  A file that cannot be opened, or an
// unusable format, writes nothing.
void WriteSplineDataCode(const double* x, const double* y1, const double* y2, int count, const char* path,
                         const char* numberFormat);

ZRCORE_API_END
#endif
