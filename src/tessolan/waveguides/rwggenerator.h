// The waveguide generator: any waveguide (slice, shape, fibre) turned into a
// slice waveguide at one wavelength, for the solvers that work on slices.
//
// The source is first described as a permittivity profile: columns of
// rectangular cells, each with one diagonal permittivity tensor.  Slice and
// shape waveguides lay out a segment grid whose boundaries follow their
// slices, layers and shape outlines; any guide can instead be sampled on a
// fine regular grid and reduced, by box averaging or by merging the most
// similar neighbours.  The profile is then written out as the slices and
// layers of the output guide.
#ifndef TESSOLAN_WAVEGUIDES_RWGGENERATOR_H
#define TESSOLAN_WAVEGUIDES_RWGGENERATOR_H

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrupdatable.h"

class MWGShape;

// Generation options, carried by the solver parameters of the solvers that
// generate slice waveguides and stored as the "nep_options" block.
class NEPOptions {
public:
    static TBlockSig getTextBlockSignature() { return TBlockSig{"nep_options", 1, 2}; }
    // Bounds on what a block or a caller may ask for: each resolution at
    // most MAX_RES, the sample grid at most MAX_SAMPLES cells (64 bytes each).
    enum { MAX_RES = 100000, MAX_HINT = 100000 };
    static constexpr long long MAX_SAMPLES = 4LL * 1024 * 1024;
    enum { GEN_PERELEMENT = 0, GEN_UNIFORM_BOX = 1, GEN_UNIFORM = 2, GEN_ADAPTIVE = 3 };

    NEPOptions() = default;
    NEPOptions(const NEPOptions& o);
    NEPOptions& operator=(const NEPOptions& o);
    ~NEPOptions();

    // The hints take no part.
    bool operator==(const NEPOptions& o) const;
    bool operator!=(const NEPOptions& o) const { return !(*this == o); }

    // false, with the reason pending, when a count is out of its bounds.
    bool Check() const;

    // The written block is kept as the cached block and returned.
    TextBlock* WriteTB();
    // Versions 1.0 to 1.2; older blocks keep the hints.  false (nothing
    // changed) on a foreign block, an unreadable line or a refused count.
    bool ReadTB(TextBlock& block);
    TextBlock* getCachedBlock() const { return cachedBlock.get(); }
    void DropCachedBlock() { cachedBlock.reset(); }

    int32_t sampleXRES = 300;
    int32_t sampleYRES = 300;
    int32_t profileXRES = 15;
    int32_t profileYRES = 25;
    int32_t nxHint = 5;
    int32_t nyHint = 5;
    int32_t genMode = GEN_PERELEMENT;

private:
    std::unique_ptr<TextBlock> cachedBlock;
};

// One cell of a profile; also the record of the generator's state file.
struct WGRegionDataElt {
    std::complex<double> eps[3];  // eps11, eps22, eps33
    int32_t cfseg = 0;
    int32_t padding = 0;
    double reserved = 0;
};
static_assert(sizeof(WGRegionDataElt) == 64, "the state file holds 64-byte cells");

// The segments of one column, bottom to top.
struct SegWList {
    std::vector<double> lengths;
    double start = 0;  // y of the lowest boundary
    int n() const { return static_cast<int>(lengths.size()); }
};

// Columns left to right, each split into segments; a cell's region (not
// owned) gives its material, a null region makes it sampled from the guide.
struct SegWGrid {
    std::vector<double> widths;
    double start = 0;  // x of the leftmost boundary
    std::vector<SegWList> columns;
    std::vector<std::vector<const wgRegion*>> regions;

    int ncols() const { return static_cast<int>(widths.size()); }
    // ncols columns of m segments each, all regions null.
    void Resize(int ncols, int m);
    // Every width w from x0, every column from y0 with segments h, region r.
    void FillUniform(double w, double x0, double y0, double h, const wgRegion* r);
};

// The union of the boundaries of a and b inside [lo, hi]; boundaries closer
// than tol * |hi - lo| fall together.
void MergeBoundaries(SegWList& out, const SegWList& a, const SegWList& b, double tol, double lo, double hi);
// top laid over base inside the box [0, width] x [0, height]; top's regions
// win where the two overlap.
void OverlayGrid(SegWGrid& base, const SegWGrid& top, double xtol, double ytol, double width, double height);
// Corners 1..f of the staircase on the unit quarter circle that matches the
// circle's area sector by sector (x[0], y[0] is corner 1).
void EqualAreaQuadrant(int f, std::vector<double>& x, std::vector<double>& y);
// An ellipse as a symmetric staircase of n columns (n raised to odd).
void EllipseStaircase(SegWGrid& out, const MWGShape& shape, int n);
// The grid of one shape: a staircase for a plain upright ellipse, one cell
// for a plain upright rectangle, otherwise nx x ny sampled cells over its
// bounding box.
void ShapeGrid(SegWGrid& out, const MWGShape& shape, int nx, int ny);

// The guide's four boundary conditions (a fibre's outer one on all four
// sides, anything but a metal or magnetic wall taken as metal).
void wgGetWGuideBCs(wgBCpars& left, wgBCpars& right, wgBCpars& bottom, wgBCpars& top, const WGuide& guide);

class RWGGenerator : public Updatable {
public:
    static zrClassInfo cinfo_RWGGenerator;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RWGGenerator; }
    enum { STATE_VERSION = 5, STATE_TAG = 48, MAX_STATE_COUNT = 100000 };

    explicit RWGGenerator(WGuide* source = nullptr);
    RWGGenerator(const RWGGenerator&) = delete;
    RWGGenerator& operator=(const RWGGenerator&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~RWGGenerator() override;

    // The guide generated from (not owned).
    void SetSource(WGuide* s) { source = s; }
    // Builds the profile of the source and writes it into the output.
    void Generate();
    // The profile as slices and layers of the output guide.
    void NEProfile2RWG();
    // A segment grid turned into the profile.
    void FillProfile(const SegWGrid& grid);

    struct Column {
        double width = 0;
        std::vector<WGRegionDataElt> cells;  // bottom to top
        std::vector<double> heights;
    };
    int ncols() const { return static_cast<int>(columns.size()); }
    const Column& column(int i) const { return columns[static_cast<size_t>(i - 1)]; }

    NEPOptions opts;
    double lambda = 0;
    RWGuide* output = nullptr;  // not owned
    // The material data the source is prepared with; null: its mode list's.
    // An engine's copy of its guide has no list of its own.
    Materbase* database = nullptr;  // not owned
    int nrows = 0;
    double width = 0, height = 0;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;
    void OnEvaluate() override;

private:
    Materbase* SourceDatabase() const;
    void SamplingPath();
    void BoxAverage();
    void AdaptiveMerge();
    double ColumnCost(int i) const;
    void MergeColumns(int i, std::vector<double>& cost);
    void MergeCells(Column& c);
    void SliceGuidePath();
    void ShapeGuidePath();

    std::vector<Column> columns;  // left to right
    WGuide* source;               // not owned
};

#endif
