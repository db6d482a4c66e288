// Thin features and cell marking.  Before the permittivity is sampled onto a
// grid, the places where one point sample per node would be wrong are found:
// features thinner than a few steps, shapes with a graded index, and cells
// that an interface or an outline crosses.  Each cell of each point type
// gets a kind that selects the sampling rule:
//   1 unmarked, 2 inside the box of a graded shape, 3 touched by a small
//   shape's outline or a collected polygon, 4 crossed by a slanted outline
//   edge, 5 crossed by an axis-parallel edge or a thick-layer interface,
//   6 conflicting marks.
//
// The cross-section is described by an fdmGuideFeatures record (shapes with
// their sub-shape outlines, or slices with their layers), so that this code
// depends on no particular waveguide class.
#ifndef TESSOLAN_FDM_FDMTHIN_H
#define TESSOLAN_FDM_FDMTHIN_H

#include <cstdint>
#include <memory>
#include <vector>

#include "tessolan/fdm/fdmpolygon.h"
#include "zrcore/base/zrarray.h"

class fdmMesh;

// One thin feature, graded shape, or piece of a cut cell.
struct ThinShape {
    double x = 0, y = 0;           // centre: of the bounding box, or vertex mean of a piece
    double width = 0, height = 0;  // extent
    double area = 0;               // feature or piece area (0 for a graded shape)
    double angle = 0;              // pieces: direction of the longest chord
    int overSampleX = 0, overSampleY = 0;
};

struct ThinShapeSet {
    std::vector<ThinShape> thin;       // thin uniform shapes, thin slices, thin layers
    std::vector<ThinShape> graded;     // graded shapes, whatever their size
    std::vector<fdmPolygon> polygons;  // outlines of everything above; polygon ids are 1-based positions
    double lastWidth = 0, lastHeight = 0;

    void Clear();
    // Whether a thin or graded feature lies in the cell of centre (x, y) and
    // size dx x dy.  When one does: its sample counts, lastWidth/lastHeight,
    // and, for a uniform feature wholly inside the cell, its area and centre
    // (area 0 otherwise).  When none does, every output is left alone except
    // area (0) and the result is false.
    bool ThinFeatureAt(double x, double y, double dx, double dy, int& nA, int& nB, double& area, double& xt,
                       double& yt);
    // Whether an edge of a collected polygon crosses the cell; sets
    // lastWidth = lastHeight = 0.
    bool PolygonEdgeInCell(double x, double y, double dx, double dy);
};

// The cross-section as the thin-feature code sees it.
struct fdmShapeFeature {
    std::vector<fdmPolygon> outlines;  // sub-shapes 1..count, curved outlines finely divided
    bool graded = false;
    bool opaque = true;
};
struct fdmSliceFeature {
    double width = 0;
    std::vector<double> layers;  // heights, bottom first
};
struct fdmGuideFeatures {
    std::vector<fdmShapeFeature> shapes;  // a shape guide (list order)
    std::vector<fdmSliceFeature> slices;  // a slice guide (left to right)
    double width = 0, height = 0;         // the guide's window
};

// Feature limits accepted from a guide description (every input count is bounded).
constexpr size_t fdmMaxFeatures = 100000;
constexpr size_t fdmMaxOutlinePoints = 1000000;

struct MarkingFlag {
    uint8_t kind = 1;
    uint8_t opaque = 0;
    uint16_t count = 0;
};

// What marked one cell.  Feature identifiers (shape or slice positions,
// 999 + layer position for layer interfaces) and collected-polygon positions
// are kept apart, so that a shape position is never read as a polygon.
struct CellMarking {
    std::vector<int> ids;
    std::vector<double> weights;
    std::vector<int> polygons;
};

enum fdmMarkSource { fdmMarkFeature = 0, fdmMarkPolygon = 1 };

class CellMarkingArray {
public:
    CellMarkingArray() = default;
    CellMarkingArray(const CellMarkingArray& o);
    CellMarkingArray& operator=(const CellMarkingArray& o);

    void Init(int nx, int ny);
    // Marks cell (i, j); indices outside the array are dropped; conflicting
    // kinds become 6.
    void Mark(int kind, int opaque, int i, int j, int id, double weight, fdmMarkSource source = fdmMarkFeature);

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    const MarkingFlag& Flag(int i, int j) const { return flags[size_t(i) * size_t(ny_) + size_t(j)]; }
    // Null where nothing was recorded.
    const CellMarking* Cell(int i, int j) const { return cells[size_t(i) * size_t(ny_) + size_t(j)].get(); }

private:
    int nx_ = 0, ny_ = 0;
    std::vector<MarkingFlag> flags;
    std::vector<std::unique_ptr<CellMarking>> cells;
};

// Gathers thin features, graded shapes and their outlines; records the
// diagnostic "SFoverSample too low to resolve small features\n" when a
// feature is below one sub-sample.  False (error set) for a description
// beyond the input bounds or with non-finite coordinates.
bool CollectThinShapes(ThinShapeSet& set, const fdmGuideFeatures& guide, double dx, double dy, int overSample);

// Marks the cells of the three point types (marks[0..2] for types 1..3,
// initialised by the caller with the window size).
void MarkCells(const fdmMesh& mesh, const fdmGuideFeatures& guide, CellMarkingArray marks[3], const ThinShapeSet& set);

// Cuts the cell of centre (xc, yc), size dx x dy, by the polygons named in
// polygonIds (1-based positions in set.polygons; others are skipped): one
// piece per polygon with a positive overlap (true polygon-rectangle
// clipping).  (xFree, yFree) is a cell corner that no piece contains, or the
// top-left corner when every corner is covered.  True when a piece was added.
bool ClipCellByPolygons(const ThinShapeSet& set, std::vector<ThinShape>& pieces, double xc, double yc, double dx,
                        double dy, double& xFree, double& yFree, const std::vector<int>& polygonIds);

#endif  // TESSOLAN_FDM_FDMTHIN_H
