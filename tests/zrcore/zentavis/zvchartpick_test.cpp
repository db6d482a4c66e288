// The line chart window's tools chosen as a user chooses them: real mouse
// clicks (through the X server) on the arrow of the tool button open the
// drop-down, a click on one of its pictures chooses the tool, a click on the
// button itself runs it afresh, and the tool then acts on mouse input on the
// chart (zoom band, cross-hair, distance lines, peak).  The pictures on the
// buttons are the tools' own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvcharttools.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// Pumps the event loop until `done` holds; the limit only guards against a
// hang (a lost event), far above any real run.
bool PickPumpUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        wxTheApp->Yield(true);
        zvtest::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Lets the X server deliver what was sent and the toolkit handle it.
void PickSettle()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        zvtest::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The toolkit's own calls that place a tool bar's items; the toolkit is
// loaded with the program, so they are looked up rather than linked.
struct PickGtk {
    void* (*nthItem)(void* toolbar, int n) = nullptr;
    int (*translate)(void* from, void* to, int x, int y, int* dx, int* dy) = nullptr;
    int (*width)(void* widget) = nullptr;
    int (*height)(void* widget) = nullptr;
    PickGtk()
    {
        nthItem = reinterpret_cast<decltype(nthItem)>(dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
        translate = reinterpret_cast<decltype(translate)>(dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
        width = reinterpret_cast<decltype(width)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
        height = reinterpret_cast<decltype(height)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    }
    bool Ok() const { return nthItem && translate && width && height; }
};

// The screen rectangle of tool `id` of a tool bar, as the toolkit laid it
// out.
wxRect PickToolRect(wxToolBar* bar, int id)
{
    static const PickGtk gtk;
    const int pos = bar->GetToolPos(id);
    if (!gtk.Ok() || pos < 0) return wxRect();
    void* item = gtk.nthItem(bar->GTKGetToolbar(), pos);
    if (!item) return wxRect();
    int x = 0, y = 0;
    if (!gtk.translate(item, bar->GetHandle(), 0, 0, &x, &y)) return wxRect();
    return wxRect(bar->GetScreenPosition() + wxPoint(x, y), wxSize(gtk.width(item), gtk.height(item)));
}

wxImage PickPicture(const char* name) { return zrGetMaskedBitmap(name, zrCoreModule()).ConvertToImage(); }

// Same size and the same colour wherever either is opaque.
bool PickSamePicture(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    auto opaque = [](const wxImage& i, int x, int y) {
        if (i.HasMask() && i.GetRed(x, y) == i.GetMaskRed() && i.GetGreen(x, y) == i.GetMaskGreen() &&
            i.GetBlue(x, y) == i.GetMaskBlue())
            return false;
        return !i.HasAlpha() || i.GetAlpha(x, y) > 127;
    };
    int inked = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const bool oa = opaque(a, x, y), ob = opaque(b, x, y);
            if (oa != ob) return false;
            if (!oa) continue;
            ++inked;
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                return false;
        }
    // a picture, not a filled square
    return inked > 0 && inked < a.GetWidth() * a.GetHeight();
}

double PickNumber(wxTextCtrl* t) { return std::atof(std::string(t->GetValue().utf8_str()).c_str()); }

class ChartToolPick : public ::testing::Test {
public:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        w = new zvChart(nullptr, "chart tool pick", 0, 400, 640, 480);
        std::vector<float> x(401), y(401);
        for (int i = 0; i <= 400; ++i) {
            x[size_t(i)] = float(-4 + 0.02 * i);
            y[size_t(i)] = float(std::exp(-x[size_t(i)] * x[size_t(i)] / 2));
        }
        w->SetXData(x.data(), "x", 0);
        w->SetYData(y.data(), "gauss", 0);
        static_cast<wxFrame*>(w)->Move(40, 40);
        w->Show();
        w->Raise();
        w->Plot(true);
        bar = w->GetToolBarW();
        canvas = w->GetCanvas();
        ASSERT_TRUE(PickPumpUntil([&] { return w->IsShownOnScreen() && canvas->IsShownOnScreen(); }));
        PickSettle();
    }
    void TearDown() override
    {
        w->Destroy();
        zvtest::Pump();
        zvErrorRaised = 0;
    }
    // The screen point of a user point of the chart.
    wxPoint Screen(double ux, double uy) const
    {
        const PointT<int> p = w->ToChartWicPt(PointT<double>(ux, uy), 1);
        return ScreenOfUnits(p.x, p.y);
    }
    wxPoint ScreenOfUnits(int ux, int uy) const
    {
        const RectT<int> a = canvas->GetArea();
        const wxPoint px(int(std::lround(ux * double(a.x2 - a.x1) / w->worldWidth)),
                         int(std::lround(uy * double(a.y2 - a.y1) / w->worldHeight)));
        return canvas->ClientToScreen(px);
    }
    void Click(const wxPoint& at)
    {
        sim.MouseMove(at);
        PickSettle();
        sim.MouseClick();
        PickSettle();
    }
    void Drag(const wxPoint& from, const wxPoint& to)
    {
        sim.MouseMove(from);
        PickSettle();
        sim.MouseDown();
        PickSettle();
        sim.MouseMove((from + to) / 2);
        PickSettle();
        sim.MouseMove(to);
        PickSettle();
        sim.MouseUp();
        PickSettle();
    }
    // Opens the drop-down with a click on the arrow of the tool button and
    // chooses tool `id` with a click on its picture.
    void ChooseFromDropDown(int id)
    {
        const wxRect button = PickToolRect(bar, ZV_TB_TOOL);
        ASSERT_FALSE(button.IsEmpty());
        Click(wxPoint(button.GetRight() - 3, button.GetTop() + button.GetHeight() / 2));
        ASSERT_TRUE(PickPumpUntil([&] { return bar->dropDown && bar->dropDown->IsShownOnScreen(); }));
        PickSettle();
        wxToolBar* tools = nullptr;
        for (wxWindow* child : bar->dropDown->GetChildren())
            if ((tools = wxDynamicCast(child, wxToolBar))) break;
        ASSERT_NE(tools, nullptr);
        const wxRect r = PickToolRect(tools, id);
        ASSERT_FALSE(r.IsEmpty()) << "the drop-down shows no button for tool " << id;
        Click(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        ASSERT_TRUE(PickPumpUntil([&] { return bar->dropDown == nullptr; }));
    }
    void ClickToolButton()
    {
        const wxRect button = PickToolRect(bar, ZV_TB_TOOL);
        ASSERT_FALSE(button.IsEmpty());
        Click(wxPoint(button.GetLeft() + 8, button.GetTop() + button.GetHeight() / 2));
    }
    zvChart* w = nullptr;
    zvChartTBar* bar = nullptr;
    zvCanvas* canvas = nullptr;
    wxUIActionSimulator sim;
};

// The width of the chart's pixel in user x units: the tolerance of a
// position set by the mouse.
double PickPixelX(zvChart* w, zvCanvas* c)
{
    const RectT<int> a = c->GetArea();
    const double unitsPerPixel = w->worldWidth / double(a.x2 - a.x1);
    return std::fabs(w->ToChartUserPt(PointT<int>(4000 + int(unitsPerPixel), 0), 1).x -
                     w->ToChartUserPt(PointT<int>(4000, 0), 1).x);
}

TEST_F(ChartToolPick, EveryToolChosenFromTheDropDownAndRunFromTheButtonActsOnTheMouse)
{
    const double px = PickPixelX(w, canvas);
    struct Case {
        int id;
        const char* picture;
        int command;
        // mouse input on the chart and the check of what the tool did
        std::function<void(ChartToolPick&)> act;
    };
    const Case cases[] = {
        {ZV_TB_ZOOM, "IDB_ZV_zoom", 11039,
         [px](ChartToolPick& t) {
             ASSERT_NE(dynamic_cast<ZoomUITool*>(t.canvas->getUiTool()), nullptr);
             t.Drag(t.Screen(-2, 0.2), t.Screen(1.5, 0.8));
             EXPECT_NEAR(std::atof(t.w->Axis(1, true)->minText), -2, 4 * px);
             EXPECT_NEAR(std::atof(t.w->Axis(1, true)->maxText), 1.5, 4 * px);
             // back to the whole data for the next round
             std::strcpy(t.w->Axis(1, true)->minText, "");
             std::strcpy(t.w->Axis(1, true)->maxText, "");
             std::strcpy(t.w->Axis(1, false)->minText, "");
             std::strcpy(t.w->Axis(1, false)->maxText, "");
             t.w->zoomed = false;
             std::memset(t.w->savedLimits, 0, sizeof t.w->savedLimits);
             t.w->Redraw();
             PickSettle();
         }},
        {ZV_TB_CROSSHAIR, "IDB_ZV_crosshair", 11042,
         [px](ChartToolPick& t) {
             ASSERT_NE(dynamic_cast<CrosshairUITool*>(t.canvas->getUiTool()), nullptr);
             t.Click(t.Screen(1.25, 0.4));
             EXPECT_NEAR(PickNumber(t.bar->readout1), 1.25, 2 * px);
             EXPECT_NEAR(PickNumber(t.bar->readout2), 0.4, 0.02);
         }},
        {ZV_TB_DISTANCE, "IDB_ZV_distance", 11041,
         [px](ChartToolPick& t) {
             auto* d = dynamic_cast<DistanceUITool*>(t.canvas->getUiTool());
             ASSERT_NE(d, nullptr);
             const int g = (t.w->plotTop + t.w->plotBottom) / 2;
             // the left line, grabbed where it is, to user x = -3
             const wxPoint from = t.ScreenOfUnits(d->x1, g);
             t.Drag(from, wxPoint(t.Screen(-3, 0).x, from.y));
             const double right = t.w->ToChartUserPt(PointT<int>(d->x2, 0), 1).x;
             EXPECT_NEAR(PickNumber(t.bar->readout1), right + 3, 3 * px);
         }},
        {ZV_TB_PEAK, "IDB_ZV_peak", 11040,
         [](ChartToolPick& t) {
             ASSERT_NE(dynamic_cast<PeakUITool*>(t.canvas->getUiTool()), nullptr);
             t.Click(t.Screen(0.4, 0.5));
             EXPECT_NEAR(PickNumber(t.bar->readout1), 0, 0.02);
             EXPECT_NEAR(PickNumber(t.bar->readout2), 1, 0.01);
             EXPECT_NEAR(PickNumber(t.bar->readout3), 2 * std::sqrt(2 * std::log(2.0)), 0.02);  // half maximum
         }},
        {ZV_TB_POINTER, "IDB_ZV_pointer", 11038,
         [](ChartToolPick& t) { EXPECT_EQ(t.canvas->getUiTool(), nullptr); }},
    };
    // The button's picture at the start is the pointer's.
    EXPECT_TRUE(PickSamePicture(bar->FindById(ZV_TB_TOOL)->GetNormalBitmap().ConvertToImage(), PickPicture("IDB_ZV_pointer")));
    for (int id : {11043, 11044}) {
        const wxImage i = bar->FindById(id)->GetNormalBitmap().ConvertToImage();
        EXPECT_TRUE(PickSamePicture(i, PickPicture(id == 11043 ? "IDB_ZV_leftarrow" : "IDB_ZV_rightarrow"))) << id;
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.picture);
        ChooseFromDropDown(k.id);
        EXPECT_EQ(bar->currentCommand, k.command);
        EXPECT_TRUE(PickSamePicture(bar->FindById(ZV_TB_TOOL)->GetNormalBitmap().ConvertToImage(), PickPicture(k.picture)));
        k.act(*this);
        // every read-out shows its number whole, and the width choice its entry
        for (wxTextCtrl* r : {bar->readout1, bar->readout2, bar->readout3}) {
            if (r->IsShown()) {
                EXPECT_LE(r->GetTextExtent(r->GetValue()).x, r->GetClientSize().x - 4) << r->GetValue();
            }
        }
        if (bar->widthChoice->IsShown()) {
            EXPECT_GE(bar->widthChoice->GetSize().x, bar->widthChoice->GetBestSize().x);
        }
        // the button runs the tool it shows afresh, and it acts again
        ClickToolButton();
        EXPECT_EQ(bar->currentCommand, k.command);
        k.act(*this);
        EXPECT_TRUE(zvtest::Boxes().empty());
    }
}

}  // namespace
