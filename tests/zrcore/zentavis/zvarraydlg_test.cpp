// The array chart's dialogs, opened from its menu bar commands and answered
// by posted code: the display options' view type and click rules, labels,
// levels, the light sliders, "Set as Default" and Cancel; the view point's
// skips, the axes' limits, the cross-section dialog's memory, and the
// cross-section charts themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

enum { CmAxes = 11012, CmViewpoint = 11030, CmDisplayOptions = 11032, CmSection = 11033 };

class ArrayDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        savedDefaults = zvp();
        frame = new zvFrame(nullptr, "array chart", 700, 500, false);
        chart = new zvArrayW;
        values = farray2D(0, 9, 0, 7);
        for (int i = 0; i <= 9; ++i)
            for (int j = 0; j <= 7; ++j) values[i][j] = float(i / 9.0 * (0.5 + j / 14.0));
        chart->SetData(values, 0, 9, 0, 7);
        chart->SetXData(0, 9, "x");
        chart->SetYData(10, 17, "y");
        chart->SetZTitle("value");
        frame->Insert(chart, true, 0);
    }
    void TearDown() override
    {
        frame->Destroy();
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<zvChart*>(w)) w->Destroy();
        zvtest::Pump();
        free_farray2D(values, 0, 9, 0, 7);
        zvp() = savedDefaults;
        zvErrorRaised = 0;
    }
    // Runs a menu command of the chart's frame with `answer` for its dialog.
    int Run(int id, std::function<void(wxDialog*)> answer)
    {
        return testgui::RunAnswered(
            [this, id] {
                wxCommandEvent e(wxEVT_MENU, id);
                frame->GetEventHandler()->ProcessEvent(e);
                return 0;
            },
            answer);
    }
    zvArrayCfg& Cfg() { return *chart->GetCfg(); }

    zvFrame* frame = nullptr;
    zvArrayW* chart = nullptr;
    float** values = nullptr;
    zvDefaults savedDefaults;
};

template <class T>
T* Named(wxWindow* parent, const char* name)
{
    return wxDynamicCast(parent->FindWindow(name), T);
}

// The page of the display options' notebook.
wxWindow* OptionsPage(wxDialog* d, int page)
{
    auto* book = wxDynamicCast(d->FindWindow(1000), wxNotebook);
    return book && page < int(book->GetPageCount()) ? book->GetPage(size_t(page)) : nullptr;
}

void ClickOn(wxWindow* parent, const char* name)
{
    wxWindow* w = parent ? parent->FindWindow(name) : nullptr;
    ASSERT_NE(w, nullptr) << name;
    testgui::ClickButton(w);
}

void ToggleCheck(wxWindow* parent, const char* name)
{
    auto* c = Named<wxCheckBox>(parent, name);
    ASSERT_NE(c, nullptr) << name;
    c->SetValue(!c->GetValue());
    wxCommandEvent e(wxEVT_CHECKBOX, c->GetId());
    e.SetEventObject(c);
    e.SetInt(c->GetValue());
    c->GetEventHandler()->ProcessEvent(e);
}

void SelectRadio(wxWindow* parent, const char* name, int n)
{
    auto* r = Named<wxRadioBox>(parent, name);
    ASSERT_NE(r, nullptr) << name;
    r->SetSelection(n);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(n);
    r->GetEventHandler()->ProcessEvent(e);
}

void SetText(wxWindow* parent, const char* name, const char* text)
{
    auto* t = Named<wxTextCtrl>(parent, name);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(text);
}

TEST_F(ArrayDialogs, MenusCarryTheChartsCommands)
{
    wxMenuBar* bar = chart->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->GetMenuBar(), bar);
    for (int id : {11002, 11003, 11004, 11009, 11011, 11030, 11012, 11032, 11014, 11017})
        EXPECT_NE(bar->FindItem(id), nullptr) << id;
    zvMenu* popup = chart->GetPopupMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetTitle(), "3D Chart");
    for (int id : {11006, 11007, 11008, 11011, 11009, 11030, 11012, 11033, 11032, 11014, 11017, 11036})
        EXPECT_NE(popup->FindItem(id), nullptr) << id;
    EXPECT_TRUE(popup->FindItem(11036)->IsCheckable());
    EXPECT_FALSE(chart->DoCommand(11002));  // the canvas's and the window's own
    EXPECT_FALSE(chart->DoCommand(11036));
}

TEST_F(ArrayDialogs, TwoDViewWithNeitherPlotChecksContourAtOnceAndCancelKeepsTheRecord)
{
    Cfg().type3d = ZV_2D;
    Cfg().isContourShown = Cfg().isColourMapShown = 0;
    const zvArrayCfg before = Cfg();
    bool contour = false, map = true;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        wxWindow* modes = OptionsPage(d, 0);
        ASSERT_NE(modes, nullptr);
        contour = Named<wxCheckBox>(modes, "IDC_CONTOUR")->GetValue();
        map = Named<wxCheckBox>(modes, "IDC_COLOURMAP")->GetValue();
        EXPECT_FALSE(Named<wxRadioBox>(modes, "IDC_THREEDMODES")->IsEnabled());
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_TRUE(contour);
    EXPECT_FALSE(map);
    EXPECT_EQ(std::memcmp(&before, &Cfg(), sizeof before), 0);
}

// The chart's dialogs take the last chart frame opened as their parent;
// once that frame is closed they must not: a second chart window opened
// and closed by the user leaves the first one's dialogs working.
TEST_F(ArrayDialogs, AClosedChartWindowIsNoDialogsParent)
{
    auto* other = new zvFrame(nullptr, "another chart", 300, 200, false);
    ASSERT_EQ(zvGetMessageParent(), other);
    other->Close(true);
    zvtest::Pump();
    ASSERT_FALSE(zvIsLiveFrame(other));
    ASSERT_NE(zvGetMessageParent(), static_cast<wxWindow*>(other)) << "the closed frame is still the parent";
    bool opened = false;
    wxWindow* parent = nullptr;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        opened = true;
        parent = d->GetParent();
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_TRUE(opened);
    EXPECT_NE(parent, static_cast<wxWindow*>(other));
}

TEST_F(ArrayDialogs, SlicePlotOkKeepsTheTwoDFlagsAndReplots)
{
    Cfg().type3d = ZV_2D;
    Cfg().isContourShown = 1;
    Cfg().isColourMapShown = 1;
    chart->CmPlot(1, -1, true);
    Run(CmDisplayOptions, [&](wxDialog* d) {
        wxWindow* modes = OptionsPage(d, 0);
        SelectRadio(modes, "IDC_VIEWTYPE", 2);
        EXPECT_FALSE(Named<wxCheckBox>(modes, "IDC_CONTOUR")->IsEnabled());
        ClickOn(d, "IDOK");
    });
    EXPECT_EQ(Cfg().type3d, ZV_SLICE);
    EXPECT_EQ(Cfg().isContourShown, 1);
    EXPECT_EQ(Cfg().isColourMapShown, 1);
    // the slice plot is what the list now holds: one profile polygon per x index
    int polygons = 0, strips = 0;
    for (const zvtest::Record& r : zvtest::Records(*chart->GetList())) {
        polygons += r.kind == 'T' && r.args.size() == 2 * (8 + 2);
        strips += r.kind == 'k';
    }
    EXPECT_EQ(polygons, 10);
    EXPECT_EQ(strips, 0);
}

TEST_F(ArrayDialogs, ClickRuleKeepsOneTwoDPlotAndThreeDChoosesGouraud)
{
    Cfg().type3d = ZV_2D;
    Cfg().isContourShown = 1;
    Cfg().isColourMapShown = 0;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        wxWindow* modes = OptionsPage(d, 0);
        ToggleCheck(modes, "IDC_CONTOUR");  // off: the map is checked for it
        EXPECT_TRUE(Named<wxCheckBox>(modes, "IDC_COLOURMAP")->GetValue());
        ClickOn(d, "IDOK");
    });
    EXPECT_EQ(Cfg().isContourShown, 0);
    EXPECT_EQ(Cfg().isColourMapShown, 1);
    Run(CmDisplayOptions, [&](wxDialog* d) {
        wxWindow* modes = OptionsPage(d, 0);
        SelectRadio(modes, "IDC_VIEWTYPE", 0);
        SelectRadio(modes, "IDC_THREEDMODES", 1);
        Named<zrChoice>(modes, "IDC_COLOURMAPPOSITION")->SetSelection(1);
        ClickOn(d, "IDOK");
    });
    EXPECT_EQ(Cfg().type3d, ZV_GOURAUD);
    EXPECT_EQ(Cfg().colourMapPosition, 2);
    EXPECT_EQ(Cfg().contourPosition, 0);
}

TEST_F(ArrayDialogs, LabelSliderLevelsAndTheLightAreConvertedAtOk)
{
    struct Case {
        int slider, spacing;
        const char* levels;
        int storedLevels;
    };
    const Case cases[] = {{3, 33, "-5", 37}, {0, 0, "100000", 256}, {20, 5, "0", 1}, {7, 14, "12", 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slider);
        Cfg().colMapProp.nlevels = 37;
        Cfg().conProp.contourLabels = true;
        Cfg().gorProp.lightDirX = 0;
        Cfg().gorProp.lightDirY = 0;
        Cfg().gorProp.lightDirZ = 2;  // normalised at open
        int theta = 99, phi = 99;
        Run(CmDisplayOptions, [&](wxDialog* d) {
            wxWindow* gouraud = OptionsPage(d, 2);
            theta = Named<wxSlider>(gouraud, "IDC_LIGHTTHETA")->GetValue();
            phi = Named<wxSlider>(gouraud, "IDC_LIGHTPHI")->GetValue();
            Named<wxSlider>(OptionsPage(d, 3), "IDC_LABELSPACE")->SetValue(k.slider);
            SetText(OptionsPage(d, 4), "IDC_NLEVELS", k.levels);
            ClickOn(d, "IDOK");
        });
        EXPECT_EQ(theta, -50);
        EXPECT_EQ(phi, 0);
        EXPECT_NEAR(Cfg().gorProp.lightDirX, 0, 1e-6);
        EXPECT_NEAR(Cfg().gorProp.lightDirY, 0, 1e-6);
        EXPECT_NEAR(Cfg().gorProp.lightDirZ, 1, 1e-6);
        EXPECT_EQ(Cfg().conProp.contourlabelspace, k.spacing);
        EXPECT_EQ(Cfg().colMapProp.nlevels, k.storedLevels);
    }
    // a light along x: theta 0 (90 degrees from z), phi 0; along -y: phi -25
    Cfg().gorProp.lightDirX = 0;
    Cfg().gorProp.lightDirY = -3;
    Cfg().gorProp.lightDirZ = 0;
    int theta = 99, phi = 99;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        theta = Named<wxSlider>(OptionsPage(d, 2), "IDC_LIGHTTHETA")->GetValue();
        phi = Named<wxSlider>(OptionsPage(d, 2), "IDC_LIGHTPHI")->GetValue();
        ClickOn(d, "IDOK");
    });
    EXPECT_EQ(theta, 0);
    EXPECT_EQ(phi, -25);
    EXPECT_NEAR(Cfg().gorProp.lightDirY, -1, 1e-6);
}

TEST_F(ArrayDialogs, SetAsDefaultWritesTheDefaultsAtOnceAndCancelLeavesTheRecord)
{
    const zvArrayCfg before = Cfg();
    int defaultLevels = 0;
    float defaultInterval = 0;
    int defaultType = 0;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        SetText(OptionsPage(d, 4), "IDC_NLEVELS", "-5");
        ClickOn(OptionsPage(d, 4), "IDC_SETDEF");
        defaultLevels = zvp().colMapProp.nlevels;
        SetText(OptionsPage(d, 3), "IDC_INTERVAL", "0.125");
        ClickOn(OptionsPage(d, 3), "IDC_SETDEF");
        defaultInterval = zvp().conProp.interval;
        SelectRadio(OptionsPage(d, 0), "IDC_VIEWTYPE", 2);
        ClickOn(OptionsPage(d, 0), "IDC_SETDEF");
        defaultType = zvp().type3d;
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_EQ(defaultLevels, 80);
    EXPECT_FLOAT_EQ(defaultInterval, 0.125f);
    EXPECT_EQ(defaultType, ZV_SLICE);
    EXPECT_EQ(std::memcmp(&before, &Cfg(), sizeof before), 0);
    // a record made now starts from the defaults
    zvArrayCfg fresh;
    EXPECT_EQ(fresh.colMapProp.nlevels, 80);
    EXPECT_EQ(fresh.type3d, ZV_SLICE);
}

TEST_F(ArrayDialogs, ViewPointSkipsAreAtLeastOneAndAxesLimitsFollowTheData)
{
    Run(CmViewpoint, [&](wxDialog* d) {
        SetText(d, "IDC_XSKIP", "0");
        SetText(d, "IDC_YSKIP", "3");
        SetText(d, "IDC_ZVTHETAX", "0.25");
        ClickOn(d, "IDOK");
    });
    EXPECT_EQ(Cfg().xskip, 1);
    EXPECT_EQ(Cfg().yskip, 3);
    EXPECT_FLOAT_EQ(Cfg().thetax, 0.25f);
    EXPECT_FLOAT_EQ(chart->thetax, 0.25f);

    // a fixed lower value limit below the data leaves the lower bands empty;
    // cleared, the limit follows the data again
    auto lowestFill = [this] {
        int lowest = 1 << 30;
        for (const zvtest::Record& r : zvtest::Records(*chart->GetList()))
            if (r.kind == 'k')
                for (int k = 0; k < r.args[2]; ++k) lowest = std::min(lowest, r.args[5 + 3 * k]);
        return lowest;
    };
    std::strcpy(Cfg().zmin, "-1");
    chart->CmPlot(1, 2, true);
    EXPECT_GE(lowestFill(), 6 + 40);
    Run(CmAxes, [&](wxDialog* d) {
        EXPECT_EQ(Named<wxTextCtrl>(d, "IDC_ZVAZMIN")->GetValue(), "-1");
        SetText(d, "IDC_ZVAZMIN", "");
        SetText(d, "IDC_ZVAXLABEL", "position");
        ClickOn(d, "IDOK");
    });
    EXPECT_STREQ(Cfg().zmin, "");
    EXPECT_STREQ(Cfg().xlabel, "position");
    // the lowest band is now the one of the lowest cell on the data's 0 .. 1
    double lowestCell = 1e9;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 7; ++j)
            lowestCell = std::min(
                lowestCell, (double(values[i][j]) + values[i + 1][j] + values[i][j + 1] + values[i + 1][j + 1]) / 4);
    EXPECT_EQ(lowestFill(), 6 + int(lowestCell * 80));
}

TEST_F(ArrayDialogs, CrossSectionsOpenLineChartsAndTheDialogRemembersItsValues)
{
    auto newCharts = [] {
        std::vector<zvChart*> out;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* c = dynamic_cast<zvChart*>(w))
                if (!c->IsBeingDeleted()) out.push_back(c);
        return out;
    };
    // the last x coordinate: the last column, over the y coordinates
    chart->CmPlotSection(9, 1, false);
    auto charts = newCharts();
    ASSERT_EQ(charts.size(), 1u);
    zvChart* c = charts[0];
    EXPECT_EQ(std::string(c->GetTitle().utf8_str()), "vertical cross-section plot: x = 9    ");
    EXPECT_EQ(c->firstIndex, 0);
    EXPECT_EQ(c->lastIndex, 7);
    for (int j = 0; j <= 7; ++j) {
        EXPECT_FLOAT_EQ(c->YValue(1, j), values[9][j]);
        EXPECT_FLOAT_EQ(c->XValues(1)[j], 10 + j);
    }
    c->Destroy();
    zvtest::Pump();
    // a horizontal section at y = 12.4: the row nearest to it (j = 2)
    chart->CmPlotSection(12.4, 0, false);
    charts = newCharts();
    ASSERT_EQ(charts.size(), 1u);
    for (int i = 0; i <= 9; ++i) EXPECT_FLOAT_EQ(charts[0]->YValue(1, i), values[i][2]);
    charts[0]->Destroy();
    zvtest::Pump();
    // one unit beyond the last coordinate
    zvtest::Reset();
    chart->CmPlotSection(10, 1, false);
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Position out of range");
    EXPECT_TRUE(newCharts().empty());

    // the dialog: vertical at x = 3, then the same values when it reopens
    Run(CmSection, [&](wxDialog* d) {
        SelectRadio(d, "IDC_DIRECTION", 1);
        SetText(d, "IDC_POSITION", "3");
        ClickOn(d, "IDOK");
    });
    charts = newCharts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_FLOAT_EQ(charts[0]->YValue(1, 4), values[3][4]);
    int direction = -1;
    std::string position;
    Run(CmSection, [&](wxDialog* d) {
        direction = Named<wxRadioBox>(d, "IDC_DIRECTION")->GetSelection();
        position = std::string(Named<wxTextCtrl>(d, "IDC_POSITION")->GetValue().utf8_str());
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(position, "3    ");
}

// The dialog's client area as the screen shows it, after a repaint, with
// the dialog away from the display's top-left corner; saved to `path`.
wxImage GrabClient(wxDialog* d, const std::string& path)
{
    d->Move(320, 240);
    d->Raise();
    d->Refresh();
    d->Update();
    zvtest::Pump();
    const wxSize s = d->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        wxClientDC from(d);
        wxMemoryDC to(bmp);
        to.Blit(0, 0, s.x, s.y, &from, 0, 0);
    }
    const wxImage img = bmp.ConvertToImage();
    img.SaveFile(path, wxBITMAP_TYPE_PNG);
    return img;
}

TEST_F(ArrayDialogs, DisplayOptionsPictureIsNotBlank)
{
    int colours = 0;
    Run(CmDisplayOptions, [&](wxDialog* d) {
        auto* book = wxDynamicCast(d->FindWindow(1000), wxNotebook);
        book->SetSelection(1);  // the mesh page and its patches
        // The grab reads the screen, which other test programs' windows on
        // the same display may cover for a moment: taken away from the
        // corner where they stand, and again until the server has painted.
        for (int attempt = 0; attempt < 20 && colours <= 5; ++attempt) {
            const wxImage img = GrabClient(d, std::string(ZR_BINARY_DIR) + "/array_display_options.png");
            std::vector<unsigned> seen;
            for (int y = 0; y < img.GetHeight(); y += 2)
                for (int x = 0; x < img.GetWidth(); x += 2) {
                    const unsigned v =
                        unsigned(img.GetRed(x, y)) << 16 | unsigned(img.GetGreen(x, y)) << 8 | img.GetBlue(x, y);
                    if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
                }
            colours = int(seen.size());
        }
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_GT(colours, 5);
}

TEST_F(ArrayDialogs, ViewPointPreviewDrawsTheTurnedBox)
{
    // The box's edges cross the preview: dark pixels inside its frame, and a
    // new angle moves them.
    auto darkOnce = [](wxDialog* d, std::vector<bool>& mask) {
        const wxImage img = GrabClient(d, std::string(ZR_BINARY_DIR) + "/array_view_point.png");
        int dark = 0;
        mask.assign(200 * 200, false);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const int px = 390 + x, py = 16 + y;
                if (px >= img.GetWidth() || py >= img.GetHeight()) continue;
                const bool isDark = img.GetRed(px, py) + img.GetGreen(px, py) + img.GetBlue(px, py) < 200;
                mask[size_t(y * 200 + x)] = isDark;
                dark += isDark;
            }
        return dark;
    };
    // Grabbed again until the server has painted the box (see above).
    auto darkInPreview = [&](wxDialog* d, std::vector<bool>& mask) {
        int dark = 0;
        for (int attempt = 0; attempt < 20 && dark <= 300; ++attempt) dark = darkOnce(d, mask);
        return dark;
    };
    int before = 0, after = 0;
    size_t moved = 0;
    Run(CmViewpoint, [&](wxDialog* d) {
        std::vector<bool> a, b;
        before = darkInPreview(d, a);
        SetText(d, "IDC_ZVTHETAY", "1.2");
        ClickOn(d, "IDC_ZVUPDATE");
        after = darkInPreview(d, b);
        for (size_t k = 0; k < a.size(); ++k) moved += a[k] != b[k];
        ClickOn(d, "IDCANCEL");
    });
    EXPECT_GT(before, 300);
    EXPECT_GT(after, 300);
    EXPECT_GT(moved, 100u);
    EXPECT_FLOAT_EQ(Cfg().thetay, savedDefaults.vpt.thetay);  // Cancel
}

}  // namespace
