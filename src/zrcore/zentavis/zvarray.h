// The array chart: a 2-D float array data[i][j] over x coordinates xData[i]
// and y coordinates yData[j], shown as contour lines, a colour map (or
// both), a mesh or Gouraud-shaded surface in a rotated 3-D box, or a slice
// plot.  Everything that shapes a plot lives in its configuration record;
// its dialogs edit a copy and write it back on OK.
#ifndef ZRCORE_ZENTAVIS_ZVARRAY_H
#define ZRCORE_ZENTAVIS_ZVARRAY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvwidget.h"

using zvColourMapProperties = zvColMapProperties;
using zvSlicePlotProperties = zvSliceProperties;

// Display types (`type3d`).
enum { ZV_MESH = 1, ZV_GOURAUD = 3, ZV_2D = 4, ZV_SLICE = 5 };

// The configuration of an array chart; a plain record, copied bytewise.
struct zvArrayCfg {
    zvArrayCfg();

    // Axis limits as text (empty: from the coordinates or the data).
    char xmin[18], xmax[18], ymin[18], ymax[18], zmin[18], zmax[18];
    // Axis titles; an empty one is filled from the widget's titles.
    char xlabel[35], ylabel[35], zlabel[35];
    // Log flags and inversions; in 3-D the y pair applies to the values and
    // the z pair to the y coordinates (the box's vertical axis carries the
    // values, its depth axis the y coordinates).
    short xlog, ylog, zlog;
    short flipx, flipy, flipz;
    short xskip, yskip;      // data steps per surface cell
    short backgroundType3d;  // 1: the mesh record's background, else the Gouraud record's
    float thetax, thetay, thetaz;
    float xside3d, yside3d, zside3d;
    zvMeshProperties meshProp;
    zvColourMapProperties colMapProp;
    zvGouraudProperties gorProp;
    zvContourProperties conProp;
    zvSlicePlotProperties sliceProp;
    int type3d;
    unsigned char isContourShown, isColourMapShown;
    int contourPosition, colourMapPosition;  // 3-D overlays: 0 bottom, 2 top
};

// Colour levels a colour map may have: its fills 6 .. 6 + 2 n - 1 must stay
// inside the fill table.
enum { ZV_MAX_COLOUR_LEVELS = 256 };
int zvClampColourLevels(int n);

class zvArrayW : public zvZentavisW {
public:
    // A record given is shared, not owned; without one the widget makes
    // its own from the library's defaults.
    explicit zvArrayW(zvArrayCfg* cfg = nullptr);
    ~zvArrayW() override;
    zvArrayW(const zvArrayW&) = delete;
    zvArrayW& operator=(const zvArrayW&) = delete;

    void DataInit(zvArrayCfg* cfg);
    void Unalloc();

    // ---- data (the caller keeps its arrays; they are indexed like the data)
    void SetData(float** values, int ixLo, int ixHi, int iyLo, int iyHi);
    void SetData(double** values, int ixLo, int ixHi, int iyLo, int iyHi);
    void SetXData(const float* x, const char* title);
    void SetXData(float first, float last, const char* title);
    void SetYData(const float* y, const char* title);
    void SetYData(float first, float last, const char* title);
    void SetZTitle(const char* title);
    void SetGraphTitle(const char* title);
    using zvZentavisW::SetGraphTitle;
    void SetExportFormat(const char* format);
    const char* GetGraphTitle() const { return graphTitle; }
    void SetLogX(int v) { cfg->xlog = short(v); }
    void SetLogY(int v) { cfg->ylog = short(v); }
    void SetLogZ(int v) { cfg->zlog = short(v); }
    // The index of the sample nearest to a coordinate; -1 outside the range
    // of the coordinates (or without them).
    int GetXDataIndex(double x) const;
    int GetYDataIndex(double y) const;
    // Data and both coordinate vectors present (else says what is missing);
    // fills empty axis labels from the titles.
    bool Check();

    // ---- plotting
    // mode: -1 as the record says, 1 mesh, 2 colour map, 3 Gouraud, 4 map
    // with contours, 5 slice plot, any other contours.
    void CmPlot(int drawSurface = 1, int mode = -1, bool framed = true);
    void DoContour();
    void DoColourMap();
    void DoMesh();
    void DoGouraud();
    void DoMeshOrGouraud();
    void DoSlicePlot();

    // ---- commands
    void CreateMenus() override;
    bool DoCommand(int id) override;
    // A line chart of the row (direction 0: at y = position) or column
    // (otherwise: at x = position) nearest to the position.
    void CmPlotSection(double position, int direction, bool topLevel = false);
    void CmPlotSection();
    void CmDisplOpt();
    void CmEdViewpoint();
    void CmEdAxes();
    // The chart's text file ("ZVCHART2D(1.0)"); ImportFile replaces the
    // chart (indices from 1) and does not plot.  False, with the error box,
    // when the file cannot be written or is refused.
    bool ExportData(const char* path);
    bool ImportFile(const char* path);
    void CmExportData();

    zvArrayCfg* GetCfg() const { return cfg; }

    bool xyFaceOverFloor = false, xyFaceOverSide = false, sideOverFloor = false;
    char* xTitle = nullptr;
    char* yTitle = nullptr;
    char* zTitle = nullptr;
    char* graphTitle = nullptr;
    char* notes = nullptr;
    char* exportFormat = nullptr;
    float** data = nullptr;  // [ixLo..ixHi][iyLo..iyHi]
    float* xData = nullptr;  // [ixLo..ixHi]
    float* yData = nullptr;  // [iyLo..iyHi]
    int ixLo = 0, ixHi = 0, iyLo = 0, iyHi = 0;
    int xDataLo = 0, xDataHi = -1;  // the range each coordinate vector was made for
    int yDataLo = 0, yDataHi = -1;
    zvArrayCfg* cfg = nullptr;
    int ownsCfg = 0;
    double lightDir[3] = {-0.5773502691896258, -0.5773502691896258, 0.5773502691896258};

protected:
    void Plot2D(int kind, bool framed);
    void Plot3D(int drawSurface);
    void CalcFaceShow();

private:
    void FreeData();
    void FreeXData();
    void FreeYData();
    void SetCoordinates(float*& vec, int& lo, int& hi, int first, int last, const float* values, float a, float b,
                        char*& title, const char* newTitle, const char* message);
};

ZRCORE_API_END
#endif
