/*
 * Keeps a chart's x and y columns with one settings record per column, draws them through the base
 * widget and turns mouse positions back into data values. The data setters must run before Plot,
 * which works out the limits, draws every included dataset and leaves the limits and scale types
 * it used in the axis records, drawnLog, drawnLogX and curvesBottom. ToChartUserPt and
 * ToChartWicPt read that state, and picking a curve and placing the selection handles rest on
 * those two. So a change of data or settings reaches clicks and handles only after another Plot,
 * which Redraw runs in the right order. Columns and datasets count from 1, and dataset 0 means
 * none.
 */
#include "zrcore/zentavis/zvchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/brush.h>
#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/detail/zvplotstate.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartedit.h"
#include "zrcore/zentavis/zvcharttools.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvutil.h"

// Beyond this a file's columns would hold more than the machine should give
// one chart: the reader refuses it as corrupt.
const double zvChartMaxBytes = 1e9;

namespace {

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand. A
// null source gives an empty string.
void ChartCopyTitle(char* dst, const char* src, size_t size)
{
    std::strncpy(dst, src ? src : "", size - 1);
    dst[size - 1] = 0;
}

int ChartTickBits(int tickStyle)
{
    static const int bits[8] = {0, 0x300, 0x100, 0x200, 0x040, 0x340, 0x140, 0x240};
    return tickStyle >= 0 && tickStyle < 8 ? bits[tickStyle] : 0;
}
// Position 0 gives 0x020, the same value Plot passes for an axis switched off by ShowAxis;
// position 1 adds no bit.
int ChartXPosBits(int position) { return position == 0 ? 0x020 : (position == 2 ? 0x002 : 0); }
int ChartYPosBits(int position) { return position == 0 ? 0x020 : (position == 2 ? 0x001 : 0); }
int ChartPenStyle(int lineStyle)
{
    // The mask keeps any style number inside the table: 5 & 3 is 1, which gives 102.
    static const int styles[4] = {100, 102, 101, 104};
    return styles[lineStyle & 3];
}
// Interval counts read from a file are held to what an axis can show.
int ChartAnnotations(int n) { return n < 1 ? 1 : (n > 100 ? 100 : n); }

}  // namespace

// Compares each phase with the one before. A jump of more than 1 (half a turn) is taken as a wrap,
// because the shorter way round then crosses the edge. The result is empty for null input or a
// reversed range; otherwise the first step is a move and each later point ends in a draw.
std::vector<zvPhaseStep> zvPhasePath(const float* x, const std::complex<double>* z, int first, int last)
{
    std::vector<zvPhaseStep> out;
    if (!x || !z || last < first) return out;
    double xp = 0, ap = 0;
    for (int i = first; i <= last; ++i) {
        // A zero value has no direction, so its phase is set to 0.
        const double a = std::abs(z[i]) > 0 ? std::atan2(z[i].imag(), z[i].real()) / 3.1415926539 : 0;
        const double xi = x[i];
        if (i == first) {
            out.push_back({xi, a, false});
        } else {
            if (std::fabs(a - ap) > 1) {
                // From 0.9 at x = 0 to -0.8 at x = 1 the jump is 1.7, so s is 1, den is -0.3 and t
                // is 1/3: the curve is drawn to (0.33, 1), moved to (0.33, -1) and drawn on to (1,
                // -0.8). When both phases lie on the edges, as with 1 and -1, den is 0 and the
                // crossing is put halfway.
                const double s = a < 0 ? 1 : -1;
                const double den = ap - a - 2 * s;
                const double t = std::fabs(den) > 1e-5 ? (ap - s) / den : 0.5;
                const double xw = xp + (xi - xp) * t;
                out.push_back({xw, s, true});
                out.push_back({xw, -s, false});
            }
            out.push_back({xi, a, true});
        }
        xp = xi;
        ap = a;
    }
    return out;
}

// ------------------------------------------------------------ lifetime

zvChartW::zvChartW(int first, int last) : firstIndex(first), lastIndex(last)
{
    // The first chart sets up the library if the program has not done so. No column is allocated
    // here; the setters do that.
    if (!zvIsInitialised()) zvInitialise(nullptr, nullptr);
    widgetKind = 1;
}

zvChartW::~zvChartW()
{
    // A tool on the canvas keeps a pointer to its chart, so this chart's tool is taken off before
    // the columns and records it could read are released. A tool that belongs to another chart
    // stays.
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas()))
        if (c->getUiTool() && c->getUiTool()->widget == this) c->setUiTool(nullptr);
    Unalloc();
    AXUnalloc();
}

void zvChartW::AXUnalloc()
{
    // The next pointer is read before the delete, since it lies inside the record being freed.
    while (ownedAxes) {
        zvChartAxis* next = ownedAxes->next;
        delete ownedAxes;
        ownedAxes = next;
    }
}

void zvChartW::Unalloc()
{
    for (int k = 0; k <= ZV_CHART_MAX_X; ++k) {
        zvFreeFloatRange(xValues[k], arrayBase);
        xTitle[k].clear();
        xKind[k] = 0;
        // The record itself may be in the owned list, freed below, or be a registered style record
        // that belongs to the caller, so here the pointer is just dropped.
        xAxis[k] = nullptr;
    }
    for (int d = 0; d <= ZV_CHART_MAX_DATASETS; ++d) {
        zvFreeFloatRange(yValues[d], arrayBase);
        // delete[] needs the address that new[] returned, so arrayBase must equal the firstIndex
        // by which SetLineColours shifted the pointer.
        if (pointColours[d]) delete[] (pointColours[d] + arrayBase);
        pointColours[d] = nullptr;
        // zValues is much shorter than the other y arrays, hence the check inside the shared loop.
        if (d <= ZV_CHART_MAX_COMPLEX) zvFreeComplexRange(zValues[d], arrayBase);
        yTitle[d].clear();
        yKind[d] = 0;
        yAxis[d] = nullptr;
    }
    AXUnalloc();
    nDatasets = nXColumns = hasYData = 0;
    for (auto& h : handles) h = PointT<int>(0, 0);
}

// The new record goes to the front of the owned list and lives until AXUnalloc; callers must not
// delete it.
zvChartAxis* zvChartW::NewChartAxis(int index)
{
    auto* r = new zvChartAxis;
    r->Init(index);
    r->next = ownedAxes;
    ownedAxes = r;
    return r;
}

// Gives a column its settings record: a registered one when styleIndex is in 1..nStyleRecords,
// otherwise a new owned one. Registered records are shared, not copied. If datasets 1 and 2 both
// ask for style 3 they get the same record, its matchScale ends as 2, and both are drawn on scale
// 2. An edit to that record changes both curves.
zvChartAxis* zvChartW::ChooseAxis(int styleIndex, int index, bool dataset, const char* title)
{
    zvChartAxis* r;
    if (styleIndex < 1 || styleIndex > nStyleRecords || !styleRecords) {
        r = NewChartAxis(index);
        // Only an owned record takes the title as its axis label; a registered record keeps the
        // label it came with, though its name is overwritten below.
        ChartCopyTitle(r->label, title, sizeof r->label);
        r->include = 1;
    } else {
        r = &styleRecords[styleIndex - 1];
        if (dataset) r->matchScale = index;
    }
    r->styleIndex = styleIndex;
    ChartCopyTitle(r->name, title, sizeof r->name);
    return r;
}

// The chart keeps this pointer and hands out addresses inside the array, so the array must stay in
// place as long as any column uses it.
void zvChartW::SetStyleRecords(zvChartAxis* records, int n)
{
    styleRecords = records;
    nStyleRecords = records && n > 0 ? n : 0;
}

// ------------------------------------------------------------ data

void zvChartW::SetXData(const float* x, const char* title, int styleIndex)
{
    if (nXColumns >= ZV_CHART_MAX_X) return;
    // The count is raised first, so the first column lands in slot 1 and slot 0 stays unused.
    const int n = ++nXColumns;
    zvCopyFloatRange(xValues[n], x, arrayBase, firstIndex, lastIndex);
    xTitle[n] = title ? title : "";
    xKind[n] = 1;
    xAxis[n] = ChooseAxis(styleIndex, 1, false, title);
}

void zvChartW::SetYData(const float* y, const char* title, int styleIndex)
{
    if (nDatasets >= ZV_CHART_MAX_DATASETS) return;
    const int n = ++nDatasets;
    zvCopyFloatRange(yValues[n], y, arrayBase, firstIndex, lastIndex);
    yTitle[n] = title ? title : "";
    // Kind 1 means the values are in yValues, kind 2 that they are in zValues; YValue and Plot
    // choose the array by it.
    yKind[n] = 1;
    yAxis[n] = ChooseAxis(styleIndex, n, true, title);
    hasYData = 1;
}

void zvChartW::SetYData(const std::complex<double>* z, const char* title, int styleIndex)
{
    // zValues is indexed by the dataset number, so real datasets use up this limit too: after two
    // real ones a complex one is ignored.
    if (nDatasets >= ZV_CHART_MAX_COMPLEX) return;
    const int n = ++nDatasets;
    zvCopyComplexRange(zValues[n], z, arrayBase, firstIndex, lastIndex);
    yTitle[n] = title ? title : "";
    yKind[n] = 2;
    yAxis[n] = ChooseAxis(styleIndex, n, true, title);
    hasYData = 1;
}

void zvChartW::SetLineColours(const int* colours)
{
    const int d = nDatasets;
    if (d < 1) return;
    if (pointColours[d]) delete[] (pointColours[d] + arrayBase);
    pointColours[d] = nullptr;
    // With no usable range the pointer stays null, and Plot then draws the whole curve in its
    // record's line colour.
    if (lastIndex <= 0 || lastIndex < firstIndex || long(lastIndex) - firstIndex >= (1L << 28)) return;
    // The parentheses zero the block, so a null colours argument leaves colour number 0 at every
    // point. The stored pointer is shifted so that it can be indexed like the data: for indices
    // 1..5 the block has five entries and index 1 reaches the first.
    int* block = new int[size_t(lastIndex - firstIndex + 1)]();
    pointColours[d] = block - firstIndex;
    if (colours)
        for (int i = firstIndex; i <= lastIndex; ++i) pointColours[d][i] = colours[i];
}

void zvChartW::SetNotes(const char* text)
{
    notes.clear();
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r') {
            notes += '\n';
            // Skips the LF of a CR LF pair so that it counts once: "a\r\nb\rc" becomes "a\nb\nc".
            // Looking at p[1] stays inside the string because *p is not the terminator.
            if (p[1] == '\n') ++p;
        } else {
            notes += *p;
        }
    }
}

// Zero means the x axis, any other number the y axis.
void zvChartW::ShowAxis(int which, bool show)
{
    if (which)
        showYAxis = show;
    else
        showXAxis = show;
}

// The column is checked against the array's size, not against the number of columns in use, so a
// valid but unfilled column gives null. The pointer is indexed from firstIndex to lastIndex, not
// from 0.
const float* zvChartW::XValues(int column) const
{
    return column >= 1 && column <= ZV_CHART_MAX_X ? xValues[column] : nullptr;
}
const std::complex<double>* zvChartW::ComplexValues(int d) const
{
    return d >= 1 && d <= ZV_CHART_MAX_COMPLEX ? zValues[d] : nullptr;
}
zvChartAxis* zvChartW::Axis(int column, bool x) const
{
    if (x) return column >= 1 && column <= ZV_CHART_MAX_X ? xAxis[column] : nullptr;
    return column >= 1 && column <= ZV_CHART_MAX_DATASETS ? yAxis[column] : nullptr;
}
const char* zvChartW::ColumnTitle(int column, bool x) const
{
    if (x) return column >= 1 && column <= ZV_CHART_MAX_X ? xTitle[column].c_str() : "";
    return column >= 1 && column <= ZV_CHART_MAX_DATASETS ? yTitle[column].c_str() : "";
}
int zvChartW::ColumnKind(int column, bool x) const
{
    if (x) return column >= 1 && column <= ZV_CHART_MAX_X ? xKind[column] : 0;
    return column >= 1 && column <= ZV_CHART_MAX_DATASETS ? yKind[column] : 0;
}

bool zvChartW::IsComplex() const
{
    for (int d = 1; d <= nDatasets; ++d)
        if (yKind[d] != 1) return true;
    return false;
}

// A dataset or index out of range, or a column without values, reads as 0, so callers need no
// check of their own but cannot tell this from a real 0.
float zvChartW::YValue(int d, int i) const
{
    if (d < 1 || d > nDatasets || i < firstIndex || i > lastIndex) return 0;
    if (yKind[d] == 2) return zValues[d] ? float(std::abs(zValues[d][i])) : 0.0f;
    return yValues[d] ? yValues[d][i] : 0.0f;
}

// ------------------------------------------------------------ plot

void zvChartW::Plot()
{
    if (nXColumns < 1) return;
    OpenGraph(0);
    zvZentavisW::SetGraphTitle(1, 1, graphTitle.c_str());
    currentX = std::clamp(currentX, 1, nXColumns);
    zvChartAxis* X = xAxis[currentX];
    const float* xv = xValues[currentX];
    const bool complexChart = IsComplex();
    for (int d = 1; d <= nDatasets; ++d) {
        zvChartAxis* r = yAxis[d];
        // The records borrow the chart's arrays. These pointers go stale once Unalloc frees the
        // columns.
        r->first = firstIndex;
        r->last = lastIndex;
        r->xValues = const_cast<float*>(xv);
        r->colours = pointColours[d];
        r->yValues = yKind[d] == 1 ? yValues[d] : nullptr;
    }
    curvesBottom = plotBottom;
    // A chart without values (an empty index range) shows only its title.
    if (!xv || nDatasets < 1) {
        CloseGraph();
        return;
    }

    bool logX = X->logScale != 0;
    xMin = 1e20;
    xMax = logX ? 1e-50 : -1e20;
    for (int i = firstIndex; i <= lastIndex; ++i) {
        // A logarithmic axis is scaled by magnitudes, so negative values do not fail the check
        // below, but a zero does: the user gets a message and the axis is drawn linear.
        const double v = logX ? std::fabs(xv[i]) : xv[i];
        xMin = std::min(xMin, v);
        xMax = std::max(xMax, v);
    }
    if (logX && (xMin <= 0 || xMax <= 0)) {
        zvError("logarithmic x axis scale <= zero", errorParent);
        zvErrorRaised = 0;
        logX = false;
    }
    // Any non-empty limit text replaces the limit found in the data. atof gives 0 for text that is
    // not a number.
    if (X->minText[0]) xMin = std::atof(X->minText);
    if (X->maxText[0]) xMax = std::atof(X->maxText);

    // Names the dataset whose record and limits dataset d is drawn with. If dataset 3 of three has
    // matchScale 1, its extremes are gathered in slot 1 and it shares that scale; a matchScale of
    // 7 is cut to 3. The link is followed one step only: with 3 pointing to 2 and 2 to 1, dataset
    // 3 uses slot 2, not slot 1.
    auto scaleOf = [this](int d) {
        if (oneYScale) return 1;
        return std::clamp(int(yAxis[d]->matchScale), 1, nDatasets);
    };
    std::vector<double> scaleMin(size_t(nDatasets) + 1, 1e100), scaleMax(size_t(nDatasets) + 1, -1e100);
    std::vector<double> ownMin(size_t(nDatasets) + 1, 1e100), ownMax(size_t(nDatasets) + 1, -1e100);
    for (int d = 1; d <= nDatasets; ++d) {
        const int s = scaleOf(d);
        const bool log = yAxis[s]->logScale != 0;
        // Starts the maximum above zero, so data that is all zero still leaves a positive upper
        // limit. A zero value can still pull the minimum to 0, which the drawing loop catches.
        if (log) {
            if (scaleMin[s] < 1e-50) scaleMin[s] = 1e-50;
            if (scaleMax[s] < 2e-50) scaleMax[s] = 2e-50;
        }
        // Hidden datasets are measured as well, so hiding one does not rescale the others on its
        // scale.
        for (int i = firstIndex; i <= lastIndex; ++i) {
            double v = YValue(d, i);
            if (log) v = std::fabs(v);
            scaleMin[s] = std::min(scaleMin[s], v);
            scaleMax[s] = std::max(scaleMax[s], v);
            ownMin[d] = std::min(ownMin[d], v);
            ownMax[d] = std::max(ownMax[d], v);
        }
    }

    // Keeps the scale type as drawn, since a record's logScale may be edited, or overruled below,
    // without the picture showing it.
    drawnLog.assign(size_t(nDatasets) + 1, 0);
    drawnLogX = logX;
    const int fullTop = plotTop, fullBottom = plotBottom;
    // Leaves the lower third for the phase strip: a box from 0 to 6000 puts curvesBottom at 4000.
    if (complexChart) curvesBottom = fullTop + 4 * (fullBottom - fullTop) / 6;
    bool firstDrawn = true;
    for (int d = 1; d <= nDatasets; ++d) {
        zvChartAxis* r = yAxis[d];
        const int s = scaleOf(d);
        const zvChartAxis* S = yAxis[s];
        yMin = S->minText[0] ? std::atof(S->minText) : scaleMin[s];
        yMax = S->maxText[0] ? std::atof(S->maxText) : scaleMax[s];
        bool logY = S->logScale != 0;
        // A limit taken from the values keeps the curve off the frame: at the
        // values' own extreme a stretch of the curve (a power held constant
        // along a guide) would lie on the frame's edge and read as leaving
        // it.  A limit the user typed stays as typed.
        {
            constexpr double margin = 0.04;
            const bool logSpan = logY && yMin > 0 && yMax > 0;
            const double lo = logSpan ? std::log10(yMin) : yMin, hi = logSpan ? std::log10(yMax) : yMax;
            // Values from 0 to 100 give a pad of 4 and limits of -4 and 104. On a logarithmic
            // scale the pad is taken in decades: 1 to 1000 spans 3, the pad is 0.12, and the
            // limits become about 0.76 and 1318.
            const double pad = margin * (hi - lo);
            // A constant curve has hi equal to lo and gets no pad, nor does a span so small
            // against the values that it is only rounding noise.
            if (hi > lo && std::isfinite(pad) && pad > 1e-12 * (std::fabs(lo) + std::fabs(hi))) {
                if (!S->minText[0]) yMin = logSpan ? std::pow(10.0, lo - pad) : lo - pad;
                if (!S->maxText[0]) yMax = logSpan ? std::pow(10.0, hi + pad) : hi + pad;
            }
        }
        if (!r->include) {
            // not drawn, but still mapped (a tool or a click may ask)
            r->plotMin = float(yMin);
            r->plotMax = float(yMax);
            drawnLog[size_t(d)] = logY && yMin > 0 && yMax > 0;
            continue;
        }
        if (logY && (yMin <= 0 || yMax <= 0)) {
            zvError("logarithmic y axis scale <= zero", errorParent);
            zvErrorRaised = 0;
            logY = false;
        }
        // In a chart of real datasets the first curve drawn brings the x axis with its ticks;
        // later curves pass 0x020 so that it is not drawn over again.
        int xStyle = firstDrawn ? (ChartTickBits(X->tickStyle) | ChartXPosBits(X->position)) : 0x020;
        if (logX) xStyle |= 0x080;
        if (complexChart) {
            plotTop = fullTop;
            plotBottom = curvesBottom;
            xStyle = 0x040 | (logX ? 0x080 : 0);
        }
        if (!showXAxis) xStyle = 0x020;
        int yStyle = ChartTickBits(S->tickStyle) | ChartYPosBits(S->position) | (logY ? 0x080 : 0);
        if (!showYAxis) yStyle = 0x020;

        SetXAxis(xMin, xMax, -ChartAnnotations(X->nAnnotations), X->label, xStyle, -1);
        // the limits in force, widened by the axis where they were equal
        X->plotMin = float(axis[0].min);
        X->plotMax = float(axis[0].max);
        SelectPen(-1);
        SetPenStyle(20, S->lineColour, 100, 1);
        SelectPen(20);
        axisipen[1] = 20;
        SetYAxis(yMin, yMax, -ChartAnnotations(S->nAnnotations), S->label, yStyle, -1);
        // These are the magnitude limits, stored before the phase strip sets its own axes, so
        // mapping a point keeps working in magnitudes.
        r->plotMin = float(axis[1].min);
        r->plotMax = float(axis[1].max);
        drawnLog[size_t(d)] = logY;
        // plotStyle is a set of bits: 1 joins the points, 2 adds marks, 4 draws a filled box over
        // the dataset's range, 8 writes that range as text. Mark styles 0..5 are passed as 1..6
        // because 0 means no mark.
        markstyle[0] = short((r->plotStyle & 2) ? std::clamp(int(r->markStyle), 0, 5) + 1 : 0);

        // A flat dataset, or one whose spread is only rounding, has no range worth showing.
        if ((r->plotStyle & 12) && ownMax[d] > ownMin[d] &&
            std::fabs(ownMax[d] - ownMin[d]) > 1e-12 * (std::fabs(ownMax[d]) + std::fabs(ownMin[d]))) {
            if (r->plotStyle & 4) {
                SetPenStyle(20, 0, 106, 1);
                SelectPen(20);
                SetFillStyle(r->lineColour, 100, 5);
                SelectFill(5);
                UserRectangle(firstIndex, ownMax[d], lastIndex, ownMin[d], -1);
            }
            if (r->plotStyle & 8) {
                if (r->plotStyle & 4) {
                    SelectPen(1);
                } else {
                    SetPenStyle(20, r->lineColour, 100, 1);
                    SelectPen(20);
                }
                TextAlign(1, 1);
                SetTextStyle(0, 0, 10, -1);
                char text[80];
                // snprintf cuts the text to the buffer. That can happen, because %f writes a value
                // near 1e38 with 39 digits before the point.
                std::snprintf(text, sizeof text, "%f - %f", ownMin[d], ownMax[d]);
                UserTextXY((firstIndex + lastIndex) / 2, (ownMin[d] + ownMax[d]) * 0.5, text, -1);
            }
        }

        SelectPen(-1);
        SetPenStyle(20, r->lineColour, ChartPenStyle(r->lineStyle), 1);
        SelectPen(20);
        zvPlotState().lastPenCursor = defaultCursor;
        // Each line takes the colour of the point it ends at, so the colour of the first point is
        // not used.
        const int* colours = r->colourMode == 1 ? pointColours[d] : nullptr;
        Move(xv[firstIndex], YValue(d, firstIndex), -1);
        for (int i = firstIndex + 1; i <= lastIndex; ++i) {
            if (r->plotStyle & 1) {
                if (colours) {
                    SelectPen(-1);
                    SetPenStyle(20, colours[i], 100, 1);
                    SelectPen(20);
                }
                Draw(xv[i], YValue(d, i), -1);
            } else {
                Move(xv[i], YValue(d, i), -1);
            }
        }
        // Marks are switched off again so that the phase strip and the next dataset's axes are
        // drawn without them.
        markstyle[0] = 0;

        // The plot box is moved to the strip while the phase is drawn on a fixed scale of -1 to 1,
        // then put back below, because the next dataset starts from the full box.
        if (complexChart && yKind[d] == 2) {
            plotTop = curvesBottom;
            plotBottom = fullBottom;
            SetXAxis(xMin, xMax, -ChartAnnotations(X->nAnnotations), X->label, showXAxis ? 0 : 0x020, -1);
            SetYAxis(-1, 1, 1, "phase/\\p", yStyle, -1);
            PHPlot(d);
        }
        plotTop = fullTop;
        plotBottom = fullBottom;
        firstDrawn = false;
    }
    plotTop = fullTop;
    plotBottom = fullBottom;
    CloseGraph();
}

// Draws with whatever axes are in force, so Plot must set the strip's box and axes first. Missing
// values give an empty path and nothing is drawn.
void zvChartW::PHPlot(int d)
{
    const float* xv = xValues[currentX];
    for (const zvPhaseStep& s : zvPhasePath(xv, ComplexValues(d), firstIndex, lastIndex)) {
        if (s.draw)
            Draw(s.x, s.y, -1);
        else
            Move(s.x, s.y, -1);
    }
}

// ------------------------------------------------------------ mapping

PointT<double> zvChartW::ToChartUserPt(PointT<int> p, int d) const
{
    if (d < 1 || d > nDatasets || nXColumns < 1) return PointT<double>(0, 0);
    // the limits and scale type dataset d was drawn with at the last plot
    const zvChartAxis* R = yAxis[d];
    const zvChartAxis* X = xAxis[std::clamp(currentX, 1, nXColumns)];
    const bool logY = size_t(d) < drawnLog.size() && drawnLog[size_t(d)];
    // Turns a fraction of the box into a value. Halfway along 1 to 1000 is 500.5 on a linear scale
    // and about 31.6 on a logarithmic one.
    auto map = [](float lo, float hi, bool log, float f) {
        if (log && lo > 0 && hi > 0) {
            const float a = std::log10(lo), b = std::log10(hi);
            return double(std::pow(10.0f, a + (b - a) * f));
        }
        return double(lo + (hi - lo) * f);
    };
    const float fx = plotRight != plotLeft ? float(p.x - plotLeft) / float(plotRight - plotLeft) : 0.0f;
    // Counted from the bottom of the curves up, so 0 is the lower limit: with plotTop 1000 and
    // curvesBottom 5000, a y of 2000 gives 0.75. Points outside the box extrapolate beyond the
    // limits; a box without height gives 0.
    const float fy = plotTop != curvesBottom ? float(p.y - curvesBottom) / float(plotTop - curvesBottom) : 0.0f;
    return PointT<double>(map(X->plotMin, X->plotMax, drawnLogX, fx), map(R->plotMin, R->plotMax, logY, fy));
}

PointT<int> zvChartW::ToChartWicPt(const PointT<double>& p, int d) const
{
    if (d < 1 || d > nDatasets || nXColumns < 1) return PointT<int>(0, 0);
    const zvChartAxis* R = yAxis[d];
    const zvChartAxis* X = xAxis[std::clamp(currentX, 1, nXColumns)];
    const bool logY = size_t(d) < drawnLog.size() && drawnLog[size_t(d)];
    // The inverse of map above. A value of zero or less has no logarithm and goes through the
    // linear formula: on 1 to 1000, a 0 gives -0.001, just under the box.
    auto frac = [](float lo, float hi, bool log, double v) {
        if (log && lo > 0 && hi > 0 && v > 0) {
            const float a = std::log10(lo), b = std::log10(hi);
            return b != a ? (float(std::log10(v)) - a) / (b - a) : 0.0f;
        }
        return hi != lo ? (float(v) - lo) / (hi - lo) : 0.0f;
    };
    const float fx = frac(X->plotMin, X->plotMax, drawnLogX, p.x);
    const float fy = frac(R->plotMin, R->plotMax, logY, p.y);
    // Converting a float beyond the range of int is undefined, so far-off points are held at 1e9
    // first.
    auto toInt = [](float v) { return int(std::clamp(v, -1e9f, 1e9f)); };
    return PointT<int>(toInt(plotLeft + fx * float(plotRight - plotLeft)),
                       toInt(curvesBottom + fy * float(plotTop - curvesBottom)));
}

// For every drawn dataset, finds the segments that span the point's x, interpolates y there, maps
// it back to device units and compares vertical distances. No segment ends the search early, so a
// curve that doubles back is tested at each crossing. On a tie the lower dataset number wins.
int zvChartW::LocateDataset(const PointT<int>& p) const
{
    const float* x = xValues[1];
    if (!x) return 0;
    double best = double(1 << 30);
    int result = 0;
    for (int d = 1; d <= nDatasets; ++d) {
        if (!yAxis[d]->include) continue;
        const PointT<double> u = ToChartUserPt(p, d);
        for (int j = firstIndex + 1; j <= lastIndex; ++j) {
            const double a = x[j - 1], b = x[j];
            // Takes rising and falling x alike. A segment with equal ends fails both tests, which
            // keeps the division below from being by zero.
            if (!((a < u.x && u.x <= b) || (b < u.x && u.x <= a))) continue;
            const double f = (u.x - a) / (b - a);
            const double ya = YValue(d, j - 1), yb = YValue(d, j);
            const PointT<int> q = ToChartWicPt(PointT<double>(a + f * (b - a), ya + f * (yb - ya)), d);
            const double dy = double(q.y) - p.y;
            if (dy * dy < best) {
                best = dy * dy;
                result = d;
            }
        }
    }
    // best is a squared distance, so the reach is about 122 device units: 122 squared is 14884 and
    // counts, 123 squared is 15129 and does not.
    return best < 15000 ? result : 0;
}

// A lone dataset is meant even when nothing is selected. The result can be 0, which CmEdDataset
// and CmHideDataset ignore.
int zvChartW::getDatasetIdx() const
{
    if (nDatasets == 1) return 1;
    if (locateByPoint) return LocateDataset(locatePoint);
    return selected;
}

// ------------------------------------------------------------ selection

void zvChartW::OnLeftDown(const PointT<int>& p)
{
    // A click away from all curves clears the selection; a click on the curve already selected
    // changes nothing and saves a repaint.
    const int d = LocateDataset(p);
    if (d == 0)
        SelectDataset(0);
    else if (d != selected)
        SelectDataset(d);
}

// The handles must be computed before the repaint that shows them. No new Plot is needed, because
// DoPaint draws them apart from the stored picture.
void zvChartW::SelectDataset(int d)
{
    selected = std::clamp(d, 0, nDatasets);
    RefreshSelHandles();
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas()))
        if (c->getUiTool() && c->getUiTool()->widget == this) c->getUiTool()->UpdateReadout();
    RefreshWidget();
}

void zvChartW::RefreshSelHandles()
{
    if (selected < 1 || selected > nDatasets || !xValues[1]) {
        for (auto& h : handles) h = PointT<int>(0, 0);
        return;
    }
    const float* x = xValues[1];
    const zvChartAxis* X = xAxis[1];
    const double lo = X->minText[0] ? std::atof(X->minText) : 0, hi = X->maxText[0] ? std::atof(X->maxText) : 0;
    const bool fixed = lo != 0 || hi != 0;
    for (int i = 0; i < ZV_CHART_HANDLES; ++i) {
        // Spreads the handles evenly in x, both ends included: for x from 0 to 58 they stand 2
        // apart, the first at 0 and the last at 58.
        const double a = i / double(ZV_CHART_HANDLES - 1);
        const double b = fixed ? lo + (hi - lo) * a : x[firstIndex] * (1 - a) + x[lastIndex] * a;
        for (int j = firstIndex + 1; j <= lastIndex; ++j) {
            const double xa = x[j - 1], xb = x[j];
            // the ends of the run belong to it (a rounding of b must not
            // leave the first or last handle behind)
            const bool inside = (xa < b && b <= xb) || (xb < b && b <= xa) || (j == firstIndex + 1 && b == xa);
            if (!inside) continue;
            // xb can equal xa here when the first segment is vertical; its start is used then.
            const double f = xb != xa ? (b - xa) / (xb - xa) : 0;
            const double ya = YValue(selected, j - 1), yb = YValue(selected, j);
            handles[i] = ToChartWicPt(PointT<double>(b, ya + f * (yb - ya)), selected);
            break;
        }
    }
}

void zvChartW::DrawSelHandles(wxDC* d)
{
    // A hidden dataset may still be the selected one, and its handles must not float over an empty
    // place.
    if (!d || selected < 1 || selected > nDatasets || !yAxis[selected]->include) return;
    d->SetPen(*wxBLACK_PEN);
    d->SetBrush(*wxBLACK_BRUSH);
    for (const PointT<int>& h : handles)
        if (h.x >= plotLeft && h.x <= plotRight && h.y >= plotTop && h.y <= plotBottom) d->DrawCircle(h.x, h.y, 35);
}

void zvChartW::DoPaint(wxDC* d)
{
    zvZentavisW::DoPaint(d);
    // Drawn after the base class has painted, so the handles lie on top of the curves.
    DrawSelHandles(d);
}

// The order matters: Plot would add to the old instructions if they were not cleared, and the
// handles are mapped with the limits that Plot stores.
void zvChartW::Redraw()
{
    ClearInstructions();
    Plot();
    RefreshSelHandles();
    RefreshWidget();
}

// ------------------------------------------------------------ menus, commands

void zvChartW::CreateMenus()
{
    // Built once and kept, so later calls do nothing. An item has an effect in this class only if
    // DoCommand has a case for its id.
    if (!popupMenu) {
        popupMenu = new zvMenu("2D Chart");
        auto* marks = new wxMenu;
        marks->Append(11006, "Add &text");
        marks->Append(11007, "Add &line");
        marks->Append(11008, "Add &arrow");
        marks->Append(11011, "Draw &Options");
        marks->Append(11009, "&Undo");
        popupMenu->Append(1, "&Anotations", marks);
        auto* options = new wxMenu;
        options->Append(11012, "&Chart...");
        options->Append(11013, "&Dataset...");
        options->Append(11018, "&Hide dataset");
        popupMenu->Append(2, "&Options", options);
        auto* exports = new wxMenu;
        exports->Append(11014, "&Chart to file");
        exports->Append(11015, "C&hart to clipboard");
        exports->Append(11016, "&Data to clipboard");
        exports->Append(11017, "&Image");
        popupMenu->Append(3, "&Export", exports);
        popupMenu->AppendCheckItem(11036, "&Maximise");
    }
    if (!menuBar) menuBar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("ZVChartMenuBar");
}

// Prefers the window set for error messages, then the canvas's top-level window, then the
// application's. The result may be null, which CmEdAxes checks.
wxWindow* zvChartW::DialogParent() const
{
    if (errorParent) return errorParent;
    if (getCanvas()) return wxGetTopLevelParent(getCanvas());
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

void zvChartW::CmEdAxes()
{
    wxWindow* parent = DialogParent();
    if (!parent) return;
    auto* d = new zvEdChart(parent, this);
    // Only a result of 1 leads to a new plot; any other leaves the picture as it is.
    if (d->DoExecute() == 1) Redraw();
}

void zvChartW::CmEdDataset(int d)
{
    if (d < 1 || d > nDatasets) return;
    if (zvChartAxisDialog(DialogParent(), this, yAxis[d], d) == 1) Redraw();
}

void zvChartW::CmHideDataset(int d)
{
    if (d < 1 || d > nDatasets) return;
    // The flag sits in the settings record, so hiding a dataset that uses a registered style also
    // hides every other dataset with that style.
    yAxis[d]->include = 0;
    Redraw();
}

void zvChartW::CmToolPointer()
{
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas())) c->setUiTool(nullptr);
}

void zvChartW::CmToolZoom()
{
    zvCanvas* c = zvCanvas::FromWindow(getCanvas());
    if (!c) return;
    c->SetFocus();
    c->setUiTool(new ZoomUITool(c, this));
}

void zvChartW::CmToolCrosshair()
{
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas())) c->setUiTool(new CrosshairUITool(c, this));
}

void zvChartW::CmToolDistance()
{
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas())) c->setUiTool(new DistanceUITool(c, this));
}

void zvChartW::CmToolPeak()
{
    if (zvCanvas* c = zvCanvas::FromWindow(getCanvas())) c->setUiTool(new PeakUITool(c, this));
}

void zvChartW::SetReadouts(const std::string& a, const std::string& b, const std::string& c)
{
    readout[0] = a;
    readout[1] = b;
    readout[2] = c;
}

bool zvChartW::DoCommand(int id)
{
    // False tells the caller that the id was not handled here, as with the drawing items 11006 to
    // 11011 and 11036 of the popup menu.
    switch (id) {
    case 11012: CmEdAxes(); return true;
    case 11013: CmEdDataset(getDatasetIdx()); return true;
    case 11014: CmExport(true, true); return true;
    case 11015: CmExport(false, true); return true;
    case 11016: CmExport(false, false); return true;
    case 11018: CmHideDataset(getDatasetIdx()); return true;
    case 11038: CmToolPointer(); return true;
    case 11039: CmToolZoom(); return true;
    case 11040: CmToolPeak(); return true;
    case 11041: CmToolDistance(); return true;
    case 11042: CmToolCrosshair(); return true;
    case 11043: CmToolPrevSet(); return true;
    case 11044: CmToolNextSet(); return true;
    default: return false;
    }
}
