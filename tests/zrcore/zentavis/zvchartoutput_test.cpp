// A chart canvas's print and image export commands: the export dialog and
// the file dialog seam lead to a bitmap whose pixels are the canvas's
// picture, and the print dialog to a PostScript job holding it (in colour or
// black and white as the dialog asks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dcps.h>
#include <wx/cmndata.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "drawingcompare.h"
#include "zv_env.h"

namespace {

std::string chartOutAnswer;
bool ChartOutFileDialog(wxWindow*, const wxString&, const wxString&, wxString& path)
{
    if (chartOutAnswer.empty()) return false;
    path = chartOutAnswer;
    return true;
}

std::string chartOutPsPath;
wxDC* ChartOutPostScript()
{
    wxPrintData data;
    data.SetFilename(chartOutPsPath);
    data.SetPrintMode(wxPRINT_MODE_FILE);
    return new wxPostScriptDC(data);
}

std::string ChartOutRead(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void ChartOutChoose(wxDialog* d, const char* name, int selection)
{
    auto* r = wxDynamicCast(d->FindWindow(name), wxRadioBox);
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(selection);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(selection);
    r->GetEventHandler()->ProcessEvent(e);
}

void ChartOutType(wxDialog* d, const char* name, const char* text)
{
    auto* t = wxDynamicCast(d->FindWindow(name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(text);
}

class ChartOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zrerr().reset();
        zvErrorRaised = 0;
        oldDialog = zrSetExportFileDialog(ChartOutFileDialog);
        frame = new zvFrame(nullptr, "chart output test", 400, 300, false);
        ASSERT_TRUE(frame->IsOpened());
        zvtest::Pump();
        canvas = frame->GetCanvas();
        // The left half of the widget red (a palette colour), the right half
        // white.
        widget = new zvZentavisW;
        widget->SelectPen(-1);
        widget->SetFillStyle(4, 100, 6);  // palette red: black in black and white
        widget->FillRectangleW(0, 0, 4000, 6000);
        ASSERT_TRUE(canvas->InsertWidget(widget, true, 0));
    }
    void TearDown() override
    {
        zrSetExportFileDialog(oldDialog);
        if (zvIsLiveFrame(frame)) frame->Destroy();
        zvtest::Pump();
        zrerr().reset();
    }
    // Runs a canvas command that opens a modal dialog, answered by `answer`.
    void RunCommand(int id, std::function<void(wxDialog*)> answer)
    {
        zvtest::Pump();
        testgui::RunAnswered(
            [&] {
                canvas->DoCommand(id);
                return 0;
            },
            answer);
    }
    zrSaveFileDialogFn oldDialog = nullptr;
    zvFrame* frame = nullptr;
    zvCanvas* canvas = nullptr;
    zvZentavisW* widget = nullptr;
};

TEST_F(ChartOutput, ExportingABitmapThroughTheDialogsHoldsTheCanvasPicture)
{
    struct Case {
        int colour;
        unsigned char leftR, leftG;  // the pixel in the red half
    } cases[] = {{1, 255, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        const std::string path = zvtest::TempPath(c.colour ? "chart_colour.bmp" : "chart_mono.bmp");
        std::remove(path.c_str());
        chartOutAnswer = path;
        bool shown = false;
        RunCommand(11017, [&](wxDialog* d) {
            shown = true;
            ChartOutChoose(d, "IDC_EXPFORMAT", ZR_EXPORT_BMP);
            ChartOutChoose(d, "IDC_EXPDESTINATION", 1);
            ChartOutChoose(d, "IDC_EXPCOLOURMODE", c.colour);
            ChartOutType(d, "IDC_EXPXPIXELS", "400");
            ChartOutType(d, "IDC_EXPYPIXELS", "200");
            testgui::ClickButton(d->FindWindow("IDOK"));
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        wxImage img;
        ASSERT_TRUE(img.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_BMP)) << path;
        ASSERT_EQ(img.GetWidth(), 400);
        ASSERT_EQ(img.GetHeight(), 200);
        // The widget covers the whole picture: its left half filled, its
        // right half blank.
        for (int y : {20, 100, 180}) {
            EXPECT_EQ(img.GetRed(100, y), c.leftR) << y;
            EXPECT_EQ(img.GetGreen(100, y), c.leftG) << y;
            EXPECT_EQ(img.GetBlue(100, y), 0) << y;
            EXPECT_TRUE(zvtest::IsWhite(img, 300, y)) << y;
        }
        std::remove(path.c_str());
    }

    // A cancelled file dialog writes nothing.
    const std::string none = zvtest::TempPath("chart_none.bmp");
    std::remove(none.c_str());
    chartOutAnswer.clear();
    RunCommand(11017, [&](wxDialog* d) {
        ChartOutChoose(d, "IDC_EXPDESTINATION", 1);
        testgui::ClickButton(d->FindWindow("IDOK"));
    });
    EXPECT_FALSE(std::ifstream(none).good());
}

int ChartOutCount(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(ChartOutput, PrintingThroughTheDialogWritesTheCanvasPictureOnOnePage)
{
    zrPrinterDCFactory old = zrSetPrinterDCFactory(ChartOutPostScript);
    struct Case {
        int colour;
        bool red;  // the red fill is printed in red
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        chartOutPsPath = zvtest::TempPath(c.colour ? "chart_colour.ps" : "chart_mono.ps");
        std::remove(chartOutPsPath.c_str());
        RunCommand(11002, [&](wxDialog* d) {
            ChartOutChoose(d, "IDC_COLOURMODE", c.colour);
            testgui::ClickButton(d->FindWindow("IDOK"));
        });
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        const std::string ps = ChartOutRead(chartOutPsPath);
        ASSERT_EQ(ps.compare(0, 4, "%!PS"), 0) << chartOutPsPath;
        EXPECT_EQ(ChartOutCount(ps, "%%Page:"), 1);
        EXPECT_EQ(ChartOutCount(ps, "showpage"), 1);
        // The widget's filled half: from the plot's left edge at 20 mm to the
        // middle of its 140 mm, in points of 1/72 inch.
        const size_t fill = ps.find("closepath\nfill");
        ASSERT_NE(fill, std::string::npos);
        const size_t path = ps.rfind("newpath", fill);
        // its colour: the last one set on the page, black (PostScript's
        // initial colour) when none was
        const size_t page = ps.find("%%Page:");
        const size_t colour = ps.rfind("setrgbcolor", path);
        double r = 0, g = 0, b = 0;
        if (colour != std::string::npos && colour > page) {
            const size_t colourLine = ps.rfind('\n', colour) + 1;
            ASSERT_EQ(std::sscanf(ps.c_str() + colourLine, "%lf %lf %lf", &r, &g, &b), 3);
        }
        EXPECT_EQ(r, c.red ? 1.0 : 0.0);
        EXPECT_EQ(g + b, 0.0);
        double xMin = 1e9, xMax = -1e9;
        std::istringstream lines(ps.substr(path, fill - path));
        std::string line;
        while (std::getline(lines, line)) {
            double px, py;
            if (std::sscanf(line.c_str(), "%lf %lf", &px, &py) == 2) {
                xMin = std::min(xMin, px);
                xMax = std::max(xMax, px);
            }
        }
        const double pt = 72 / 25.4;
        EXPECT_NEAR(xMin, 20 * pt, 1.5);
        EXPECT_NEAR(xMax, (20 + 70) * pt, 1.5);
        std::remove(chartOutPsPath.c_str());
    }
    zrSetPrinterDCFactory(old);
}

}  // namespace

// An SVG drawing of a chart holds what its bitmap holds: both exports of the
// same line chart (axes, numbers, titles, curve, plot box), the drawing
// rendered independently, ink where the bitmap has ink and nowhere else; no
// toolkit assertion on the way.
TEST_F(ChartOutput, AnSvgDrawingOfALineChartRendersAsItsBitmap)
{
    if (!drawcmp::HaveRenderer()) GTEST_SKIP() << "rsvg-convert is missing";
    ASSERT_TRUE(canvas->RemoveWidget(widget));
    auto* chart = new zvChartW(0, 200);
    std::vector<float> x(201), y(201);
    for (int i = 0; i <= 200; ++i) {
        x[size_t(i)] = float(-4 + 0.04 * i);
        y[size_t(i)] = float(std::exp(-x[size_t(i)] * x[size_t(i)] / 2));
    }
    chart->SetXData(x.data(), "position", 0);
    chart->SetYData(y.data(), "gauss", 0);
    ASSERT_TRUE(canvas->InsertWidget(chart, true, 0));
    chart->Plot();
    zvtest::Pump();
    const std::string svg = zvtest::TempPath("chart.svg"), bmp = zvtest::TempPath("chart.bmp");
    {
        drawcmp::AssertRecorder asserts;
        canvas->CmZVExport(svg.c_str(), ZR_EXPORT_SVG, 1, 0, 0, true);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        canvas->CmZVExport(bmp.c_str(), ZR_EXPORT_BMP, 1, 800, 600, true);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        for (const std::string& a : asserts.seen()) ADD_FAILURE() << "assertion: " << a;
    }
    wxImage fromBitmap;
    ASSERT_TRUE(fromBitmap.LoadFile(wxString::FromUTF8(bmp), wxBITMAP_TYPE_BMP));
    // both pictures stay in the working folder, to look at when this fails
    const wxImage fromSvg = drawcmp::RenderSvg(svg, "chart_export_svg.png", 800, 600);
    ASSERT_TRUE(fromSvg.IsOk()) << "rsvg-convert could not render " << svg;
    fromBitmap.SaveFile("chart_export_bmp.png", wxBITMAP_TYPE_PNG);
    EXPECT_GT(drawcmp::Covered(fromBitmap, fromSvg, 2), 0.97);
    EXPECT_GT(drawcmp::Covered(fromSvg, fromBitmap, 2), 0.97);
}
