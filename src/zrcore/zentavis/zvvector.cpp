// The vector chart widget, its plot and its text file.
#include "zrcore/zentavis/zvvector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchartutil.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

// Read back as a single word, so the signature must hold no white space.
const char* const kVectorSignature = "ZVVECTORCHART(1.0)";
// Writes the pairs at export when pairFormat fails zvIsTwoDoubleFormat.
const char* const kStartFormat = "{%-12.5g,%-12.5g}";
// The pair format that DataInit gives a chart.
const char* const kReadFormat = "(%-11.5g,%-11.5g)";
const char* const kCorrupt = "corrupt chart file?";
const char* const kNeedsGrid = "vector chart needs at least two columns and two rows";

// One line of at most 998 characters (the rest of a longer one is dropped).
bool VectorReadLine(FILE* f, char* buf, size_t size)
{
    if (!std::fgets(buf, int(size), f)) {
        // At the end of the file the caller gets an empty line, not what the buffer held before.
        buf[0] = 0;
        return false;
    }
    if (!std::strchr(buf, '\n')) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
    }
    return true;
}

}  // namespace

// Tells whether a pair format can go to fprintf with two doubles. "{%-12.5g,%-12.5g}" passes; "x1
// %g y1 %g" fails on the digit 1, "%g" has one conversion too few, and "%s %g" stops at the s.
bool zvIsTwoDoubleFormat(const char* f)
{
    if (!f) return false;
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        // The reader finds each number at the first minus, point or digit
        // after the last: text around the numbers must hold none of those
        // (nor an exponent letter, a quote or a line end) or the file it
        // writes would not read back.
        if (*p != '%') {
            if (std::strchr("-.0123456789eE\"\r\n", *p)) return false;
            continue;
        }
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // Width and precision are limited by their digits, so to 999 each; zeros in front of a
        // width count as flags.
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (++digits > 3) return false;
            ++p;
        }
        if (*p == '.') {
            ++p;
            digits = 0;
            while (*p >= '0' && *p <= '9') {
                if (++digits > 3) return false;
                ++p;
            }
        }
        // The end of the text is tested first because strchr would find the terminator. A * or a
        // length modifier also ends up here and fails.
        if (!*p || !std::strchr("eEfFgG", *p)) return false;
        ++conversions;
    }
    return conversions == 2;
}

// ------------------------------------------------------------------ widget

zvVectorW::zvVectorW() : props(zvp().vecProp) {}

zvVectorW::~zvVectorW()
{
    FreeMatrices();
    FreeVectors();
}

void zvVectorW::FreeMatrices()
{
    // The index range must still be the one the matrices were allocated with, so they are freed
    // before ix1, ix2, iy1 or iy2 change.
    if (u) free_farray2D(u, ix1, ix2, iy1, iy2);
    if (v) free_farray2D(v, ix1, ix2, iy1, iy2);
    u = v = nullptr;
}

void zvVectorW::FreeVectors()
{
    // The lower bounds are remembered in xsBase and ysBase, but the upper ones are ix2 and iy2
    // themselves, which must therefore not change while the vectors exist.
    if (xs) free_farray1D(xs, xsBase, ix2);
    if (ys) free_farray1D(ys, ysBase, iy2);
    xs = ys = nullptr;
}

void zvVectorW::Unalloc()
{
    FreeMatrices();
    FreeVectors();
    xTitle.clear();
    yTitle.clear();
    title.clear();
}

void zvVectorW::DataInit()
{
    // Comes first, because the frees need the old index ranges that are zeroed below.
    Unalloc();
    pairFormat = kReadFormat;
    ix1 = ix2 = iy1 = iy2 = 0;
}

// Replaces the grid: frees the old one, takes over the new index range and allocates both
// matrices. The axis vectors go too, so SetXData and SetYData have to be called again after
// SetData. On false u and v are null, while the new range is already stored.
bool zvVectorW::Allocate(int a1, int a2, int b1, int b2)
{
    FreeMatrices();
    FreeVectors();
    ix1 = a1;
    ix2 = a2;
    iy1 = b1;
    iy2 = b2;
    // The bounds are widened before the arithmetic: 70000 by 70000 cells is 4.9e9, beyond a 32-bit
    // int.
    const long long cells = (static_cast<long long>(a2) - a1 + 1) * (static_cast<long long>(b2) - b1 + 1);
    if (a2 < a1 || b2 < b1 || cells > ZV_MAX_FILE_CELLS) {
        zvError("Code error in zvVectorW::SetData(), no grid points or too many", errorParent);
        return false;
    }
    u = zvFloatMatrix(a1, a2, b1, b2);
    v = zvFloatMatrix(a1, a2, b1, b2);
    if (!u || !v) {
        // One of the two may have been allocated; FreeMatrices tests each by itself.
        FreeMatrices();
        // An error that is already recorded is kept.
        if (Error* e = zvGetErrorRecord())
            if (int(*e) == 0) e->set(1, "Out of memory");
        return false;
    }
    return true;
}

// Copies both components, indexed with the caller's own ranges a1..a2 and b1..b2, so the caller
// keeps its matrices. They must not be this widget's u and v, since Allocate frees those first. A
// null matrix leaves the present data untouched.
void zvVectorW::SetData(float** uu, float** vv, int a1, int a2, int b1, int b2)
{
    if (!uu || !vv || !Allocate(a1, a2, b1, b2)) return;
    for (int i = a1; i <= a2; ++i)
        for (int j = b1; j <= b2; ++j) {
            u[i][j] = uu[i][j];
            v[i][j] = vv[i][j];
        }
}

void zvVectorW::SetData(double** uu, double** vv, int a1, int a2, int b1, int b2)
{
    if (!uu || !vv || !Allocate(a1, a2, b1, b2)) return;
    for (int i = a1; i <= a2; ++i)
        for (int j = b1; j <= b2; ++j) {
            // The chart stores floats, so digits beyond about seven are lost here.
            u[i][j] = float(uu[i][j]);
            v[i][j] = float(vv[i][j]);
        }
}

// Needs SetData before it, as the vector takes its range from ix1..ix2; a missing call is reported
// but does not stop the function. x is indexed over the same range and copied. Its end values
// become the axis range, so xMin is the first value, not a searched minimum.
void zvVectorW::SetXData(const float* x, const char* t)
{
    if (!u) zvError("Code error in zvVectorW::SetXData(), zvVectorW::SetData() must be called first", errorParent);
    if (xs) free_farray1D(xs, xsBase, ix2);
    xs = zvFloatVector(ix1, ix2);
    xsBase = ix1;
    xTitle = t ? t : "";
    // Without x the vector is allocated, but the axis range stays as it was.
    if (!xs || !x || ix2 < ix1) return;
    for (int i = ix1; i <= ix2; ++i) xs[i] = x[i];
    xMin = xs[ix1];
    xMax = xs[ix2];
}

// Spreads the columns evenly from mn to mx: 0 to 10 over five columns gives 0, 2.5, 5, 7.5 and 10.
void zvVectorW::SetXData(float mn, float mx, const char* t)
{
    if (!u) zvError("Code error in zvVectorW::SetXData(), zvVectorW::SetData() must be called first", errorParent);
    if (xs) free_farray1D(xs, xsBase, ix2);
    xs = zvFloatVector(ix1, ix2);
    xsBase = ix1;
    xTitle = t ? t : "";
    if (!xs || ix2 < ix1) return;
    // a single column sits at the minimum
    for (int i = ix1; i <= ix2; ++i) xs[i] = ix2 > ix1 ? float((i - ix1) * double(mx - mn) / (ix2 - ix1) + mn) : mn;
    xMin = xs[ix1];
    xMax = xs[ix2];
}

// The row counterpart of the x version: y covers iy1..iy2, and its first and last values become
// yMin and yMax.
void zvVectorW::SetYData(const float* y, const char* t)
{
    if (!u) zvError("Code error in zvVectorW::SetYData(), zvVectorW::SetData() must be called first", errorParent);
    if (ys) free_farray1D(ys, ysBase, iy2);
    ys = zvFloatVector(iy1, iy2);
    ysBase = iy1;
    yTitle = t ? t : "";
    if (!ys || !y || iy2 < iy1) return;
    for (int j = iy1; j <= iy2; ++j) ys[j] = y[j];
    yMin = ys[iy1];
    yMax = ys[iy2];
}

void zvVectorW::SetYData(float mn, float mx, const char* t)
{
    if (!u) zvError("Code error in zvVectorW::SetYData(), zvVectorW::SetData() must be called first", errorParent);
    if (ys) free_farray1D(ys, ysBase, iy2);
    ys = zvFloatVector(iy1, iy2);
    ysBase = iy1;
    yTitle = t ? t : "";
    if (!ys || iy2 < iy1) return;
    // A single row sits at mn, which also avoids a division by zero.
    for (int j = iy1; j <= iy2; ++j) ys[j] = iy2 > iy1 ? float((j - iy1) * double(mx - mn) / (iy2 - iy1) + mn) : mn;
    yMin = ys[iy1];
    yMax = ys[iy2];
}

// Goes on after a missing part, so each gap gets its own message.
bool zvVectorW::Check()
{
    bool ok = true;
    if (!ys) {
        zvError("Code error - zvVectorW::SetYData() not called", errorParent);
        ok = false;
    }
    if (!xs) {
        zvError("Code error - zvVectorW::SetXData() not called", errorParent);
        ok = false;
    }
    if (!u || !v) {
        zvError("Code error - zvVectorW has no data", errorParent);
        ok = false;
    }
    return ok;
}

// ------------------------------------------------------------------ plot

void zvVectorW::CmPlot()
{
    if (!Check()) return;
    // the arrow unit and the thinning are grid steps: one row or one
    // column has none
    if (ix2 - ix1 < 1 || iy2 - iy1 < 1) {
        zvError(kNeedsGrid, errorParent);
        return;
    }
    ClearInstructions();
    // drawn at once on the canvas that shows the chart (on none, only recorded)
    std::unique_ptr<zvClientDC> cdc;
    // Held to the end of the function, so that it covers the drawing up to CloseGraph.
    if (getCanvas()) cdc.reset(new zvClientDC(this, true));
    SetDefaultCursor(1);
    const int c = defaultCursor;

    // The plot borrows these settings of the base widget for its own colours and puts them back at
    // the end; a return added in between would have to restore them as well.
    const zvColour savedWindow = componentColour[0], savedGraph = componentColour[1];
    const short savedXPen = axisipen[0], savedYPen = axisipen[1];
    componentColour[0] = props.widgetColour;
    componentColour[1] = props.graphColour;
    axisipen[0] = axisipen[1] = short(props.axisColour);

    OpenGraph(0);
    SetXAxis(xMin, xMax, -nxano, xTitle.c_str(), 32, -1);
    SetYAxis(yMin, yMax, -nyano, yTitle.c_str(), 32, -1);

    double dx0 = double(xs[ix1 + 1]) - xs[ix1], dy0 = double(ys[iy1 + 1]) - ys[iy1];
    const size_t nx = size_t(ix2 - ix1 + 1), ny = size_t(iy2 - iy1 + 1);
    // Magnitudes column by column, ny to each: with ny 5, the cell two columns and three rows in
    // is at 2 * 5 + 3 = 13.
    std::vector<float> M(nx * ny);
    float mmax = 0;
    for (int i = ix1; i <= ix2; ++i)
        for (int j = iy1; j <= iy2; ++j) {
            const float m = std::sqrt(u[i][j] * u[i][j] + v[i][j] * v[i][j]);
            M[size_t(i - ix1) * ny + size_t(j - iy1)] = m;
            // A NaN fails this test and so never becomes the maximum.
            if (m > mmax) mmax = m;
        }

    // Thinning: arrows about equally spaced in x and y.  The step never
    // passes the last row or column.
    if (props.hasColourMap) {
        // the map draws over the rows of the magnitude matrix
        std::vector<float*> rows(nx);
        // Each row pointer is shifted by iy1, and the row table by ix1 in the call, so the map can
        // read m[i][j] with the chart's own indices. The map comes before the arrows, which then
        // lie on top.
        for (size_t i = 0; i < nx; ++i) rows[i] = M.data() + i * ny - iy1;
        PlotColourMap(rows.data() - ix1);
    }

    // B and C are the mean grid steps in x and y. The finer direction is thinned to match the
    // coarser one: with B 2 and C 0.5, sy is 4 and one row in four gets arrows.
    const double B = (double(xs[ix2]) - xs[ix1]) / (ix2 - ix1);
    const double C = (double(ys[iy2]) - ys[iy1]) / (iy2 - iy1);
    int sx = 1, sy = 1;
    auto roundedStep = [](double ratio, int most) {
        // The limit also keeps iy1 + sy and ix1 + sx inside the vectors, which are read at those
        // places below.
        if (!(ratio < most)) return most;  // also an infinite or undefined ratio
        const int s = int(ratio + 0.5);
        // A ratio under one half, or a negative one from axes that run opposite ways, still steps
        // by one; a step of 0 would never end the loops.
        return s < 1 ? 1 : s;
    };
    if (B > C) {
        sy = roundedStep(C != 0 ? B / C : HUGE_VAL, iy2 - iy1);
        dy0 = double(ys[iy1 + sy]) - ys[iy1];
    } else {
        sx = roundedStep(B != 0 ? C / B : HUGE_VAL, ix2 - ix1);
        dx0 = double(xs[ix1 + sx]) - xs[ix1];
    }
    // The strongest vector is drawn L long in axis units. Taking the smaller of the two steps
    // keeps neighbouring arrows of an even grid from running into one another.
    const double L = std::min(dx0, dy0);

    const short savedPen = cursoripen[c];
    zvMapScheme& scheme = zvGetMapScheme(props.penSchemeIdx);
    // A field of zeros has no direction to show and would divide by zero below.
    if (mmax > 0) {
        const double kcos = std::cos(20 * M_PI / 180), ksin = std::sin(20 * M_PI / 180);
        for (int i = ix1; i <= ix2; i += sx)
            for (int j = iy1; j <= iy2; j += sy) {
                const double du = u[i][j] * L / mmax, dv = v[i][j] * L / mmax;
                // Half the vector to each side centres the arrow on its grid point.
                const int Q = CalcIX(xs[i] - du / 2, c), S = CalcIY(ys[j] - dv / 2, c);
                const int R = CalcIX(xs[i] + du / 2, c), T = CalcIY(ys[j] + dv / 2, c);
                // An arrow with either end on or outside the plot border is left out whole, not
                // clipped.
                if (!(plotLeft < Q && Q < plotRight && plotLeft < R && R < plotRight)) continue;
                if (!(plotTop < S && S < plotBottom && plotTop < T && T < plotBottom)) continue;
                MoveTo(Q, S);
                const float z = M[size_t(i - ix1) * ny + size_t(j - iy1)] / mmax;
                // z is 1 for the strongest vector, so with four thicknesses half strength gives
                // width 2 and only full strength gives 4.
                const int width = int(z * props.noOfThicknesses);
                const zvColour colour = props.usePenScheme ? scheme.GetColour(z) : props.penColour;
                // Solid (toolkit style 100): 0 is no pen style, and a
                // drawing (SVG) refuses it.
                SetPenStyleA(20, colour, 100, width);
                // Pen 20 is restyled for each arrow, so it is selected again before the lines that
                // use it.
                cursoripen[c] = 20;
                SelectPen(20);
                LineTo(R, T);
                const double dx = R - Q, dy = T - S;
                // One barb, drawn from the tip, 0.4 of the shaft long and turned by 20 degrees:
                // for a level arrow of 100 pixels it ends 37 back and 13 to the side.
                LineTo(R - int(0.4 * (dx * kcos + dy * ksin)), T - int(0.4 * (dy * kcos - dx * ksin)));
            }
    }

    SetXAxis(xMin, xMax, -nxano, xTitle.c_str(), 0, -1);
    SetYAxis(yMin, yMax, -nyano, yTitle.c_str(), 0, -1);
    if (!title.empty()) zvZentavisW::SetGraphTitle(1, 1, title.c_str());
    CloseGraph();

    componentColour[0] = savedWindow;
    componentColour[1] = savedGraph;
    axisipen[0] = savedXPen;
    axisipen[1] = savedYPen;
    cursoripen[c] = savedPen;
}

void zvVectorW::CmPlotOptions()
{
    // The dialog gets props itself, not a copy; a result other than 1 leaves the plot as it is.
    if (EditVectorPlotProps(errorParent, props) == 1) CmPlot();
}

// ------------------------------------------------------------------ menus

void zvVectorW::CreateMenus()
{
    // Built on the first call and kept; later calls find the pointer set and add nothing twice.
    if (!popupMenu) {
        popupMenu = new zvMenu("Vector Plot");
        auto* notes = new wxMenu;
        notes->Append(11006, "Add &text");
        notes->Append(11007, "Add &line");
        notes->Append(11008, "Add &arrow");
        notes->Append(11011, "Draw &Options");
        notes->Append(11009, "&Undo");
        popupMenu->Append(1, "&Anotations", notes);
        popupMenu->Append(11012, "&Axes");
        popupMenu->Append(11034, "Plot Horizontal Component");
        popupMenu->Append(11035, "Plot Vertical Component");
        popupMenu->Append(11031, "&Display Options");
        auto* exports = new wxMenu;
        exports->Append(11014, "&Data");
        exports->Append(11017, "&Image");
        popupMenu->Append(4, "&Export", exports);
        popupMenu->AppendCheckItem(11036, "Maximise");
    }
    if (!menuBar) menuBar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("ZVVectorMenuBar");
}

bool zvVectorW::DoCommand(int id)
{
    switch (id) {
    case 11012: CmEdAxes(); return true;
    case 11014: CmExportData(); return true;
    case 11031: CmPlotOptions(); return true;
    case 11034: CmPlotComponent(false); return true;
    case 11035: CmPlotComponent(true); return true;
    // Ids such as the annotation entries 11006 to 11009 have no case here; false tells the caller
    // so.
    default: return false;
    }
}

// ------------------------------------------------------------------ file

bool zvVectorW::ExportData(const char* path)
{
    // The missing parts are all reported before the function gives up, and before a file is
    // created.
    if (!ys) zvError("Code error - zvVectorW::SetYData() not called", errorParent);
    if (!xs) zvError("Code error - zvVectorW::SetXData() not called", errorParent);
    if (!u || !v) {
        zvError("Code error - zvVectorW has no data", errorParent);
        return false;
    }
    if (!xs || !ys) return false;
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) {
        char msg[1100];
        std::snprintf(msg, sizeof msg, "failed to open file %s", path ? path : "");
        zvError(msg, errorParent);
        return false;
    }
    // pairFormat can come from a file or a dialog, and a wrong one would make fprintf read
    // arguments that are not there. The fallback serves the numbers only; the header line still
    // holds pairFormat.
    const char* pair = zvIsTwoDoubleFormat(pairFormat.c_str()) ? pairFormat.c_str() : kStartFormat;
    std::fprintf(f, "%s\t//signature\n", kVectorSignature);
    std::fprintf(f, "\"%s\"\t//title\n", title.c_str());
    std::fprintf(f, "\"%s\"\t//x-title\n", xTitle.c_str());
    std::fprintf(f, "\"%s\"\t//y-title\n", yTitle.c_str());
    std::fprintf(f, "\"%s\"\t//format-string\n", pairFormat.c_str());
    // These are the last indices counted from 0, not the counts: five columns give 4. ImportFile
    // starts its grid at 0, so a range of 3..7 comes back as 0..4.
    std::fprintf(f, "%d\t%d\t//nx and ny\n", ix2 - ix1, iy2 - iy1);
    for (int i = ix1; i <= ix2; ++i) std::fprintf(f, "%f\t", double(xs[i]));
    std::fputc('\n', f);
    for (int j = iy1; j <= iy2; ++j) std::fprintf(f, "%f\t", double(ys[j]));
    std::fputc('\n', f);
    // Row by row, with i running fastest; ImportFile reads the pairs in the same order.
    for (int j = iy1; j <= iy2; ++j) {
        for (int i = ix1; i <= ix2; ++i) {
            std::fprintf(f, pair, double(u[i][j]), double(v[i][j]));
            std::fputc('\t', f);
        }
        std::fputc('\n', f);
    }
    // Buffered text may reach the disk only at the close, so a full disk can first show up here.
    const bool ok = std::fclose(f) == 0;
    return ok;
}

bool zvVectorW::ImportFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        char msg[1100];
        std::snprintf(msg, sizeof msg, "failed to open file %s", path ? path : "");
        zvError(msg, errorParent);
        return false;
    }
    char word[200] = {};
    if (std::fscanf(f, "%199s", word) != 1) word[0] = 0;
    getnlc(f);
    // Tested before DataInit, so a file of another kind leaves the present chart alone.
    if (std::strcmp(word, kVectorSignature) != 0) {
        zvError("Invalid Vector Chart file", errorParent);
        std::fclose(f);
        return false;
    }
    DataInit();
    char line[1000];
    // The order of the lines in the file; it must match the order in which ExportData writes them.
    std::string* texts[4] = {&title, &xTitle, &yTitle, &pairFormat};
    for (std::string* t : texts) {
        VectorReadLine(f, line, sizeof line);
        *t = zvQuotedText(line);
    }
    int nx = 0, ny = 0;
    const int got = std::fscanf(f, "%d\t%d\t", &nx, &ny);
    getnlc(f);
    // nx and ny are the last indices counted from 0: at least one column
    // and row beside the first, and no more cells than a reader holds
    const long long cells = (static_cast<long long>(nx) + 1) * (static_cast<long long>(ny) + 1);
    if (got != 2 || nx < 1 || ny < 1 || cells > ZV_MAX_FILE_CELLS) {
        zvError(kCorrupt, errorParent);
        std::fclose(f);
        return false;
    }
    if (!Allocate(0, nx, 0, ny)) {
        std::fclose(f);
        return false;
    }
    // Made after Allocate, which frees the axis vectors as well as the matrices.
    xs = zvFloatVector(0, nx);
    ys = zvFloatVector(0, ny);
    xsBase = ysBase = 0;
    // ok runs through all the loops below, so the first failed read ends the rest.
    bool ok = xs && ys;
    for (int i = 0; ok && i <= nx; ++i) ok = std::fscanf(f, "%f\t", &xs[i]) == 1;
    if (ok) {
        getcl(f);
        xMin = xs[0];
        xMax = xs[nx];
    }
    for (int j = 0; ok && j <= ny; ++j) ok = std::fscanf(f, "%f\t", &ys[j]) == 1;
    if (ok) {
        getcl(f);
        yMin = ys[0];
        yMax = ys[ny];
    }
    for (int j = 0; ok && j <= ny; ++j) {
        // Skips text up to a minus, point or digit before each number: for {1.5,2} first the
        // brace, then the comma, while the closing brace falls to the skip of the next cell.
        // Skipped text is not counted, so a full pair returns 2.
        for (int i = 0; ok && i <= nx; ++i) ok = std::fscanf(f, "%*[^-.0-9]%f%*[^-.0-9]%f\t", &u[i][j], &v[i][j]) == 2;
        if (ok) getcl(f);
    }
    std::fclose(f);
    if (!ok) {
        zvError(kCorrupt, errorParent);
        return false;
    }
    return true;
}

void zvVectorW::CmExportData()
{
    wxString path;
    if (!zrAskSavePath(errorParent, "Export Data", "*.cht", path)) return;
    wxWindow* parent = errorParent;
    if (!parent) return;
    struct PairDialog : DDialog {
        PairDialog(wxWindow* p, const char* format) : DDialog(p, "IDD_CHEXPORT", 1)
        {
            std::snprintf(buffer, sizeof buffer, "%s", format);
            DConnect(buffer, "IDC_FORMAT", int(sizeof buffer));
        }
        // Room for 18 characters and the terminator: the default format has 17, and a longer one
        // is cut.
        char buffer[19];
    };
    auto* dlg = new PairDialog(parent, pairFormat.c_str());
    if (dlg->DoExecute() != 1) return;
    // Stored without a test; ExportData checks it before the numbers are printed with it.
    pairFormat = dlg->buffer;
    ExportData(static_cast<const char*>(path.utf8_str()));
    zvErrorRaised = 0;
}

// ------------------------------------------------------------ with the array chart

void zvVectorW::PlotColourMap(float** m)
{
    // m has to accept the grid's own indices, as CmPlot sets it up; CmPlot calls this while its
    // graph is open.
    SetMapscheme(props.fillSchemeIdx, -1);
    ColourMap(m, xs, ys, ix1, ix2, iy1, iy2, props.noOfColLevels, false);
}

void zvVectorW::CmPlotComponent(bool vertical)
{
    if (!Check()) return;
    // Shows one component as an array chart in a window of its own, u for horizontal and v for
    // vertical, with the axes and titles of this chart.
    auto* w = new zvArray(errorParent, vertical ? "Vertical Component" : "Horizontal Component", nullptr, 0, 0);
    w->SetData(vertical ? v : u, ix1, ix2, iy1, iy2);
    w->SetXData(xs, xTitle.c_str());
    w->SetYData(ys, yTitle.c_str());
    if (!title.empty()) w->SetZTitle(title.c_str());
    w->CmPlot(1, -1, true);
}

namespace {

class VectorAxesDialog : public DDialog {
public:
    VectorAxesDialog(wxWindow* parent, const zvVectorW& w) : DDialog(parent, "IDD_ZVAAXES", 1)
    {
        // The dialog works on text copies; the chart changes only when CmEdAxes reads them back
        // after a result of 1.
        std::snprintf(xmin, sizeof xmin, "%f", double(w.xMin));
        std::snprintf(ymin, sizeof ymin, "%f", double(w.yMin));
        std::snprintf(xmax, sizeof xmax, "%f", double(w.xMax));
        std::snprintf(ymax, sizeof ymax, "%f", double(w.yMax));
        std::snprintf(xlabel, sizeof xlabel, "%s", w.xTitle.c_str());
        std::snprintf(ylabel, sizeof ylabel, "%s", w.yTitle.c_str());
        DConnect(xmin, "IDC_ZVAXMIN", int(sizeof xmin));
        DConnect(ymin, "IDC_ZVAYMIN", int(sizeof ymin));
        DConnect(xmax, "IDC_ZVAXMAX", int(sizeof xmax));
        DConnect(ymax, "IDC_ZVAYMAX", int(sizeof ymax));
        DConnect(xlabel, "IDC_ZVAXLABEL", int(sizeof xlabel));
        DConnect(ylabel, "IDC_ZVAYLABEL", int(sizeof ylabel));
    }
    void SetupWindow() override
    {
        DDialog::SetupWindow();
        // a vector chart has no log axes and no value axis
        for (const char* n : {"IDC_ZVAXLOG", "IDC_ZVAYLOG", "IDC_ZVAZLOG", "IDC_ZVAZMIN", "IDC_ZVAZMAX", "IDC_ZVAZLABEL"})
            if (wxWindow* c = FindChild(n)) c->Enable(false);
    }
    char xmin[17], ymin[17], xmax[17], ymax[17];
    // Titles beyond 33 characters are cut, and the cut text becomes the title once the dialog is
    // accepted.
    char xlabel[34], ylabel[34];
};

}  // namespace

void zvVectorW::CmEdAxes()
{
    if (!errorParent) return;
    auto* d = new VectorAxesDialog(errorParent, *this);
    if (d->DoExecute() != 1) return;
    // Only the axis range changes, not xs and ys, so arrows that fall outside it are dropped by
    // the border tests in CmPlot. atof turns text that is no number into 0.
    xMin = float(std::atof(d->xmin));
    yMin = float(std::atof(d->ymin));
    xMax = float(std::atof(d->xmax));
    yMax = float(std::atof(d->ymax));
    xTitle = d->xlabel;
    yTitle = d->ylabel;
    CmPlot();
}

// ------------------------------------------------------------------ window

zvVector::zvVector(wxWindow* parent, const char* t, int width, int height) : zvFrame(parent, t, width, height, true)
{
    // The object is window and chart in one: it inserts its own chart part into itself, but only
    // if the window has opened.
    if (!IsOpened()) return;
    Insert(static_cast<zvVectorW*>(this), false, 0);
}

zvVector::~zvVector()
{
    if (zvCanvas* c = GetCanvas()) {
        // The canvas has to let go of the chart here, before the base classes, and the chart with
        // them, are destroyed.
        c->setUiTool(nullptr);
        Remove(static_cast<zvVectorW*>(this));
    }
}
