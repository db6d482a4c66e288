// The vector chart: one arrow per grid point of a 2-D field (thinned so
// that arrows are spaced about equally in x and y), scaled to the largest
// magnitude, coloured and thickened by magnitude, optionally over a colour
// map of the magnitude; its properties dialog and its text file
// ("ZVVECTORCHART(1.0)").
#ifndef ZRCORE_ZENTAVIS_ZVVECTOR_H
#define ZRCORE_ZENTAVIS_ZVVECTOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvwidget.h"

class wxWindow;

class zvVectorW : public zvZentavisW {
public:
    zvVectorW();
    ~zvVectorW() override;

    void SetData(float** u, float** v, int ix1, int ix2, int iy1, int iy2);
    void SetData(double** u, double** v, int ix1, int ix2, int iy1, int iy2);
    void SetXData(const float* xs, const char* title);
    void SetXData(float min, float max, const char* title);
    void SetYData(const float* ys, const char* title);
    void SetYData(float min, float max, const char* title);
    void SetXAxisLimits(float min, float max)
    {
        xMin = min;
        xMax = max;
    }
    void SetYAxisLimits(float min, float max)
    {
        yMin = min;
        yMax = max;
    }
    using zvZentavisW::SetGraphTitle;
    void SetGraphTitle(const char* t) { title = t ? t : ""; }
    bool Check();
    void Unalloc();
    void DataInit();

    void PlotColourMap(float** m);
    void CmPlot();
    void CmPlotOptions();
    // A new array chart window with the horizontal or vertical component.
    void CmPlotComponent(bool vertical);
    // The axes dialog: limits and titles; OK plots again.
    void CmEdAxes();
    void CmExportData();
    // False (with the error box) when the file could not be written or the
    // chart has no data.
    bool ExportData(const char* path);
    bool ImportFile(const char* path);

    void CreateMenus() override;
    bool DoCommand(int id) override;

    float** u = nullptr;
    float** v = nullptr;
    float* xs = nullptr;
    float* ys = nullptr;
    std::string pairFormat = "{%-12.5g,%-12.5g}";
    std::string xTitle, yTitle, title;
    zvVectorPlotProperties props;
    int ix1 = 0, ix2 = -1, iy1 = 0, iy2 = -1;
    int xsBase = 0, ysBase = 0;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;

private:
    void FreeMatrices();
    void FreeVectors();
    bool Allocate(int ix1, int ix2, int iy1, int iy2);
};

// Whether `format` prints exactly two doubles (flags, width and precision
// allowed, "%%" the only other use of '%') that the file reader reads back:
// its other text holds no minus, point, digit, exponent letter, double
// quote or line end.
bool zvIsTwoDoubleFormat(const char* format);

// The properties dialog: 1 on "Ok" (props updated), 2 otherwise.
int EditVectorPlotProps(wxWindow* parent, zvVectorPlotProperties& props);

// The vector chart window: a chart frame that is itself the vector chart.
class zvVector : public zvFrame, public zvVectorW {
public:
    zvVector(wxWindow* parent, const char* title, int width, int height);
    ~zvVector() override;
};

ZRCORE_API_END
#endif
