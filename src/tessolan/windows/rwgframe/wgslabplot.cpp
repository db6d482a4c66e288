/*
 * Samples a slab mode across its stack, turns the samples into axes and pen steps, and draws those
 * in a new chart window. A real mode goes from PlotSwgModeR through wgSampleSlabMode and
 * wgSlabProfileData, a complex one from PlotSwgModeC through wgSlabModeDataC, and both end in
 * wgDrawSlabPlot, the one step that touches windows. Sampling normalises the caller's mode object
 * in place when needed. Failure travels as an empty vector or an empty first curve, on which the
 * two mode plots return null before a window is opened.
 */
#include "tessolan/windows/rwgframe/wgslabplot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include <wx/app.h>

#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

const char* const kCrossSection = "cross-section/\\mm";

template <class T>
std::string ModeTitle(const wgSwgMode<T>& mode)
{
    const std::complex<double> kz = std::sqrt(mode.slabEval.bsq);
    char buf[160];
    std::snprintf(buf, sizeof buf, "1D %s Mode (kz={%.8f,%.8f})", mode.isTM ? "TM" : "TE", kz.real(), kz.imag());
    return buf;
}

void Curve(std::vector<wgPlotStep>& c, double x, double y, bool draw) { c.push_back({x, y, draw}); }

// The axes are set before the first pen step, since the steps are given in axis units. The cursor
// number ties a curve to its own pair of axes, which lets two curves of different scale share one
// plot area.
void DrawGraph(zvZentavisW& w, const wgPlotAxes& a, const std::vector<wgPlotStep>& curve, int cursor)
{
    w.SetXAxis(a.xmin, a.xmax, a.xstep, a.xtitle.c_str(), a.xflags, cursor);
    w.SetYAxis(a.ymin, a.ymax, a.ystep, a.ytitle.c_str(), a.yflags, cursor);
    for (const wgPlotStep& s : curve) {
        if (s.draw)
            w.Draw(s.x, s.y, cursor);
        else
            w.Move(s.x, s.y, cursor);
    }
}

}  // namespace

std::string wgSlabModeTitle(const wgSwgModeR& mode) { return ModeTitle(mode); }
std::string wgSlabModeTitle(const wgSwgModeC& mode) { return ModeTitle(mode); }

std::string wgSlabPlotTitle(const char* title, const std::string& modeTitle)
{
    if (!title) return modeTitle;
    std::string t(title);
    if (t.size() > 79) t.resize(79);
    return t;
}

// The samples are taken as spaced height / n apart, so n must be the value they were sampled with;
// fewer than n + 1 of them cover just the lower part of the range. With n = 0 the single point
// sits at 0, which avoids a division by zero.
wgSlabPlotData wgSlabProfileData(const std::vector<double>& values, const wgSlabWG& slab, const char* ytitle,
                                 const std::string& title, int n)
{
    wgSlabPlotData d;
    d.title = title;
    const double h = slab.GetHeight();
    // Starting both limits at 0 keeps the zero level on the axis even for a field of one sign:
    // samples from 0.2 to 0.9 give the range 0 to 0.9.
    double vmin = 0, vmax = 0;
    for (int j = 0; j <= n && j < int(values.size()); ++j) {
        vmin = std::min(vmin, values[j]);
        vmax = std::max(vmax, values[j]);
    }
    d.axes1 = {0, h, vmin, vmax, 0, 0, kCrossSection, ytitle ? ytitle : "", 256, 0};
    for (int j = 0; j <= n && j < int(values.size()); ++j) Curve(d.curve1, n > 0 ? j * h / n : 0, values[j], j > 0);
    double nmin = 1e300, nmax = -1e300;
    for (int k = 1; k <= slab.nLayers(); ++k) {
        const double nk = slab.layer(k).nr.xx.GetValue();
        nmin = std::min(nmin, nk);
        nmax = std::max(nmax, nk);
    }
    if (slab.nLayers() == 0) nmin = nmax = 1;
    // The margin is a twentieth of the index range, with 0.05 instead when that falls below 0.01,
    // so that a uniform stack still gets an axis of nonzero length. Indices 1.45 and 3.45 give a
    // margin of 0.1 and an axis from 1.35 to 3.55; 3.2 and 3.3 give 0.05 and 3.15 to 3.35.
    double g = (nmax - nmin) / 20;
    if (g < 0.01) g = 0.05;
    d.axes2 = {0, h, nmin - g, nmax + g, 0, 0, kCrossSection, "refrac. index", 32, 1};
    if (slab.nLayers() > 0) {
        Curve(d.curve2, 0, slab.layer(1).nr.xx.GetValue(), false);
        double x = 0;
        // Layers count from 1. Each adds a point at both of its edges, so neighbours share an x
        // and the line between their indices is a vertical step.
        for (int k = 1; k <= slab.nLayers(); ++k) {
            const double nk = slab.layer(k).nr.xx.GetValue();
            Curve(d.curve2, x, nk, true);
            x += slab.layer(k).size.GetValue();
            Curve(d.curve2, x, nk, true);
        }
    }
    return d;
}

std::vector<double> wgSampleSlabMode(wgSwgModeR& mode, const wgSlabWG& slab, int n)
{
    std::vector<double> values;
    if (n < 1) return values;
    if (!mode.normalised) swg::Normalise(mode, slab);
    // The error state is shared, so an error still pending from earlier work stops the sampling
    // just as a failed normalisation does.
    if (zrerr() != 0) return values;
    const double h = slab.GetHeight(), dx = h / n;
    double x = 0;
    for (int j = 0; j <= n; ++j) {
        double v = 0, dv = 0;
        // Samples already taken are dropped, so a caller gets either all n + 1 values or none.
        if (!swg::GetField(mode, slab, x, v, dv)) return {};
        values.push_back(v);
        x += dx;
    }
    return values;
}

// The argument lies between -pi and pi, so the result stays within -1 to 1, the range of the phase
// axis; a value of -i gives -0.5.
float wgPhaseInPi(std::complex<double> f) { return std::abs(f) > 0 ? float(std::arg(f) / M_PI) : 0.0f; }

std::vector<wgPlotStep> wgPhaseCurve(const std::vector<double>& x, const std::vector<float>& v)
{
    std::vector<wgPlotStep> c;
    Curve(c, 0, 0, false);
    for (size_t i = 0; i < v.size() && i < x.size(); ++i) {
        const double xp = i == 0 ? x[0] : x[i - 1];
        const float vp = i == 0 ? 0.0f : v[i - 1];
        if (std::fabs(v[i] - vp) > 1) {
            // The wrap leaves through the bound w on the side of the previous value and comes back
            // at -w. The crossing divides the step in proportion to the distances from the bounds:
            // from 0.9 to -0.8, w is 1, A is -0.3 and t is 1/3, because 0.1 is covered before the
            // bound and 0.2 after it. A near 0 means both values sit on the bounds, and the middle
            // is taken.
            const double w = v[i] < 0 ? 1 : -1;
            const double A = vp - v[i] - 2 * w;
            const double t = std::fabs(A) > 1e-5 ? (vp - w) / A : 0.5;
            const double xb = xp + (x[i] - xp) * t;
            Curve(c, xb, w, true);
            Curve(c, xb, -w, false);
        }
        Curve(c, x[i], v[i], true);
    }
    return c;
}

// The stack occupies 0 to its height, the bottom absorbing layer lies at negative x and the top
// one beyond the height. On n below 1, a pending error or a failed sample the result carries its
// title but no curves, which is how PlotSwgModeC recognises failure.
wgSlabPlotData wgSlabModeDataC(wgSwgModeC& mode, const wgSlabWG& slab, int n, const char* title, bool realImag)
{
    wgSlabPlotData d;
    d.title = wgSlabPlotTitle(title, wgSlabModeTitle(mode));
    d.twoGraphs = true;
    d.zeroLine = true;
    if (n < 1) return d;
    const double c = slab.GetHeight();
    const double dw = slab.botBC.pmlpar.GetValue(), e = slab.topBC.pmlpar.GetValue();
    if (!mode.normalised) swg::Normalise(mode, slab);
    if (zrerr() != 0) return d;
    const float step = float((dw + c + e) / n);
    std::vector<double> xs, first, second;
    std::vector<float> phase;
    double fmax = 0;
    float xf = float(-dw);
    for (int i = 0; i <= n; ++i) {
        std::complex<double> f, df;
        if (!swg::GetField(mode, slab, xf, f, df)) return d;
        xs.push_back(xf);
        first.push_back(realImag ? f.real() : std::abs(f));
        second.push_back(realImag ? f.imag() : std::arg(f));
        phase.push_back(wgPhaseInPi(f));
        // The largest modulus bounds the real and imaginary parts too, so both graphs can share
        // this scale and their heights compare directly.
        fmax = std::max(fmax, std::abs(f));
        xf += step;
    }
    const char* cpt = mode.isTM ? "Ht" : "Et";
    const std::string part = std::string(realImag ? "real(" : "") + cpt + (realImag ? ")" : "");
    d.axes1 = {-dw, c + e, realImag ? -fmax : 0, fmax, 0, 0, kCrossSection, part, 64, 0};
    for (int i = 0; i <= n; ++i) Curve(d.curve1, xs[i], first[i], i > 0);
    if (realImag) {
        d.axes2 = {-dw, c + e, -fmax, fmax, -6, 0, kCrossSection, std::string("imag(") + cpt + ")", 0, 0};
        for (int i = 0; i <= n; ++i) Curve(d.curve2, xs[i], second[i], i > 0);
    } else {
        d.axes2 = {-dw, c + e, -1, 1, -6, 1, kCrossSection, "phase/\\p", 0, 0};
        d.curve2 = wgPhaseCurve(xs, phase);
    }
    return d;
}

zvFrame* wgDrawSlabPlot(const wgSlabPlotData& data, wxWindow* parent)
{
    if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
    auto* frame = new zvFrame(parent, data.title.c_str(), -1, -1, false);
    if (!frame->IsOpened()) {
        frame->Destroy();
        return nullptr;
    }
    auto* w = new zvZentavisW;
    w->OpenGraph(0);
    // A real plot lays field and index over each other in the same area, each on its own cursor's
    // axes.
    if (!data.twoGraphs) {
        DrawGraph(*w, data.axes1, data.curve1, 1);
        DrawGraph(*w, data.axes2, data.curve2, 2);
    } else {
        // The first graph takes the upper two thirds of the plot area.
        const int top = w->plotTop, bottom = w->plotBottom;
        // With the plot area from 30 to 330 the split falls at 230. Each graph's bounds must be in
        // place before its axes and curve are drawn.
        const int split = top + (bottom - top) * 4 / 6;
        w->plotBottom = split;
        DrawGraph(*w, data.axes1, data.curve1, 1);
        if (data.zeroLine) {
            const double len = data.axes1.xmax - data.axes1.xmin;
            w->Move(len, 0, 1);
            w->SelectPen(0);
            w->Draw(0, 0, 1);
        }
        w->plotTop = split;
        w->plotBottom = bottom;
        DrawGraph(*w, data.axes2, data.curve2, 2);
    }
    w->CloseGraph();
    frame->Insert(w, true, 0);
    return frame;
}

zvFrame* PlotSlabProfile(const std::vector<double>& values, const wgSlabWG& slab, const char* ytitle, const char* title,
                         int n)
{
    // A null title becomes an empty one, as a std::string cannot be built from a null pointer.
    return wgDrawSlabPlot(wgSlabProfileData(values, slab, ytitle, title ? title : "", n), nullptr);
}

zvFrame* PlotSwgModeR(wgSwgModeR& mode, const wgSlabWG& slab, int n, const char* title)
{
    const std::vector<double> values = wgSampleSlabMode(mode, slab, n);
    if (values.empty()) return nullptr;
    const std::string t = wgSlabPlotTitle(title, wgSlabModeTitle(mode));
    return PlotSlabProfile(values, slab, mode.isTM ? "Ht" : "Et", t.c_str(), n);
}

zvFrame* PlotSwgModeC(wgSwgModeC& mode, const wgSlabWG& slab, int n, const char* title, bool realImag)
{
    const wgSlabPlotData d = wgSlabModeDataC(mode, slab, n, title, realImag);
    if (d.curve1.empty()) return nullptr;
    return wgDrawSlabPlot(d, nullptr);
}
