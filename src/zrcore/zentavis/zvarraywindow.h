// The array chart window (a chart frame that is itself the array chart)
// and the array chart's older lower-case call set.
#ifndef ZRCORE_ZENTAVIS_ZVARRAYWINDOW_H
#define ZRCORE_ZENTAVIS_ZVARRAYWINDOW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"

class zvarrayW : public zvArrayW {
public:
    explicit zvarrayW(zvArrayCfg* c = nullptr) : zvArrayW(c) {}
    ~zvarrayW() override = default;
    void unalloc() { Unalloc(); }
    // The lower-case calls only forward and keep no state, so both spellings can be mixed on one
    // chart.
    void setdata(float** v, int xl, int xh, int yl, int yh) { SetData(v, xl, xh, yl, yh); }
    void setdata(double** v, int xl, int xh, int yl, int yh) { SetData(v, xl, xh, yl, yh); }
    void plot3d(int drawSurface) { Plot3D(drawSurface); }
    void plot2d(int kind, bool framed) { Plot2D(kind, framed); }
    // The qualified name calls zvArrayW's own version directly, without virtual dispatch.
    void title(const char* t) { zvArrayW::SetGraphTitle(t); }
    void logx(int v) { SetLogX(short(v)); }
    void logy(int v) { SetLogY(short(v)); }
    void logz(int v) { SetLogZ(short(v)); }
    void xdata(const float* x, const char* t) { SetXData(x, t); }
    void ydata(const float* y, const char* t) { SetYData(y, t); }
    // This form takes the first and last coordinate instead of an array.
    void xdata(float first, float last, const char* t) { SetXData(first, last, t); }
    void ydata(float first, float last, const char* t) { SetYData(first, last, t); }
    void ztitle(const char* t) { SetZTitle(t); }
};

// The frame base comes first, so it is fully constructed before the chart part and destroyed after
// it; the constructor body can therefore insert the one into the other.
class zvArray : public zvFrame, public zvArrayW {
public:
    zvArray(wxWindow* parent, const char* title, zvArrayCfg* cfg, int width, int height);
    ~zvArray() override;
};

// Built like zvArray, but on zvarrayW, so that the lower-case calls are available on the window
// itself.
class zvarray : public zvFrame, public zvarrayW {
public:
    zvarray(wxWindow* parent, const char* title, zvArrayCfg* cfg, int width, int height);
    ~zvarray() override;
};

ZRCORE_API_END
#endif
