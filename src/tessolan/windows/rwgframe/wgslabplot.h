// Charts of the one-dimensional modes of a slab: the transverse field across
// the stack with the stack's index profile beneath it (real modes), or the
// field's real and imaginary parts, or modulus and phase, over the stack
// extended by the absorbing layers of both boundaries (complex modes).  The
// sampling and the curves are computed first (wgSlabPlotData) and then
// drawn, so that what a chart shows can be checked without reading pixels.
#ifndef TESSOLAN_WINDOWS_RWGFRAME_WGSLABPLOT_H
#define TESSOLAN_WINDOWS_RWGFRAME_WGSLABPLOT_H

#include <complex>
#include <string>
#include <vector>

#include "tessolan/engines/wgslabmode.h"

class wgSlabWG;
class zvFrame;
class wxWindow;

// One pen movement of a curve: a move (draw false) or a line to (x, y).
struct wgPlotStep {
    double x = 0, y = 0;
    bool draw = false;
};

struct wgPlotAxes {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, xstep = 0, ystep = 0;
    std::string xtitle, ytitle;
    int xflags = 0, yflags = 0;
};

// What one slab-mode chart holds: one or two graphs, each with its axes and
// curve, and the index profile of a real plot.
struct wgSlabPlotData {
    std::string title;
    wgPlotAxes axes1, axes2;
    std::vector<wgPlotStep> curve1, curve2;
    bool twoGraphs = false;  // complex plots: two graphs one above the other
    bool zeroLine = false;   // complex plots: a reference line at 0 in graph 1
};

// "1D TE Mode (kz={%.8f,%.8f})" ("TM" for a TM mode), kz = sqrt(beta^2).
std::string wgSlabModeTitle(const wgSwgModeR& mode);
std::string wgSlabModeTitle(const wgSwgModeC& mode);
// The window title given, cut to 79 characters, or the mode's own.
std::string wgSlabPlotTitle(const char* title, const std::string& modeTitle);

// The real plot of values[0..n] over the stack, with the index profile.
wgSlabPlotData wgSlabProfileData(const std::vector<double>& values, const wgSlabWG& slab, const char* ytitle,
                                 const std::string& title, int n);
// The samples of a real mode: n + 1 points across the stack (normalising
// the mode first when it is not).  Empty when the field cannot be taken.
std::vector<double> wgSampleSlabMode(wgSwgModeR& mode, const wgSlabWG& slab, int n);
// The complex plot, realImag or modulus and phase.
wgSlabPlotData wgSlabModeDataC(wgSwgModeC& mode, const wgSlabWG& slab, int n, const char* title, bool realImag);
// The phase curve (units of pi) through (x_i, v_i): a jump of more than 1
// between neighbours is a wrap, drawn up to +-1 at the crossing and
// continued from the other side.
std::vector<wgPlotStep> wgPhaseCurve(const std::vector<double>& x, const std::vector<float>& v);

// The phase of a field value in units of pi; 0 where the field vanishes.
float wgPhaseInPi(std::complex<double> f);

// Opens a chart window under parent (null: the top window) and draws data;
// the window, or null when none could be opened.
zvFrame* wgDrawSlabPlot(const wgSlabPlotData& data, wxWindow* parent);

zvFrame* PlotSlabProfile(const std::vector<double>& values, const wgSlabWG& slab, const char* ytitle, const char* title,
                         int n);
// The plots of a slab mode (the mode is normalised when it is not).
zvFrame* PlotSwgModeR(wgSwgModeR& mode, const wgSlabWG& slab, int n, const char* title);
zvFrame* PlotSwgModeC(wgSwgModeC& mode, const wgSlabWG& slab, int n, const char* title, bool realImag);

#endif
