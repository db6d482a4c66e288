// The plots of a mode as a user reaches them at the desktop: a mode found
// in the mode finder, inspected, and its 2-D and 3-D plots and its
// sections window opened from the inspect dialog, which stays modal over
// them.  Each plot's menus and its right-click menu answer (Export > Image
// writes the file the export dialog and the file's name ask for, read back
// here; Options > Draw opens its dialog), the sections window takes
// clicks and Tab, and the numbers along the axes and rulers of what is
// exported keep every character and lie inside the picture.  Every step
// is an input event through the display server (desktop_input.h), the file
// choosers' answers too (file_chooser.h).  A screenshot of each window is
// kept in the test's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "../../../dialog_answers.h"
#include "../../../inprocess_app.h"
#include "../../../window_env.h"
#include "../desktop_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsmaterinspect.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zrcore/zentavis/zvquadsash.h"

namespace fs = std::filesystem;

namespace {

std::string PlRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole screen as it is now, kept for a person to look at.
void PlShot(const std::string& path)
{
    desk::Settle(30);
    const std::string cmd = "import -window root '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The texts of an SVG drawing's <text> elements.
std::vector<std::string> PlSvgTexts(const std::string& svg)
{
    std::vector<std::string> texts;
    const std::regex text("<text[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
        std::string t = (*it)[1].str();
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\n')) t.erase(t.begin());
        if (!t.empty()) texts.push_back(t);
    }
    return texts;
}

// Keys sent once the loop that runs next has run a while: a pop-up menu's
// own loop, which the test's steps cannot reach while it waits.
void PlKeysLater(std::vector<int> keys)
{
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, keys](wxTimerEvent&) {
        for (int k : keys) {
            desk::Sim().Char(k);
            wxMilliSleep(50);
        }
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(500);
}

// An SVG drawing's texts with their anchor and rotation.
struct PlSvgText {
    std::string text;
    double x = 0, y = 0, angle = 0;
};
std::vector<PlSvgText> PlSvgTextsAt(const std::string& svg)
{
    std::vector<PlSvgText> out;
    const std::regex text("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*rotate\\(([-0-9.]+)[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[4].str(), std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()),
                       std::atof((*it)[3].str().c_str())});
    return out;
}

// The glyphs in a bitmap's top ruler: the grey strip along the top is
// found from the middle column down to its bottom line, and in its band above the ticks the
// columns holding dark ink form one run per glyph.
int PlRulerGlyphs(const std::string& path)
{
    wxImage im;
    if (!im.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_BMP)) return -1;
    const int W = im.GetWidth(), H = im.GetHeight();
    auto lum = [&](int x, int y) { return (im.GetRed(x, y) + im.GetGreen(x, y) + im.GetBlue(x, y)) / 3; };
    auto grey = [&](int x, int y) { return std::abs(lum(x, y) - 192) < 12; };
    auto dark = [&](int x, int y) { return lum(x, y) < 110; };
    const int mid = W / 2;
    int y0 = 0;
    while (y0 < H / 3 && !grey(mid, y0)) ++y0;
    // The strip ends at the dark line under its ticks.
    int y1 = y0 + 4;
    auto line = [&](int y) {
        for (int x = mid - 6; x <= mid + 6; ++x)
            if (!dark(x, y)) return false;
        return true;
    };
    while (y1 < H / 3 && !line(y1)) ++y1;
    if (y1 >= H / 3 || y1 - y0 < 8) return -2;
    const int row = y0 + 2;
    int x0 = mid, x1 = mid;
    while (x0 > 0 && (grey(x0 - 1, row) || lum(x0 - 1, row) < 230)) --x0;
    while (x1 < W - 1 && (grey(x1 + 1, row) || lum(x1 + 1, row) < 230)) ++x1;
    const int bandEnd = y0 + (y1 - y0) * 7 / 10;
    int runs = 0;
    bool in = false;
    // From the strip's left edge: the origin's number stands on it, its
    // first digit joined to the edge's line.
    for (int x = x0; x < x1 - 1; ++x) {
        bool ink = false;
        for (int y = y0 + 1; y < bandEnd && !ink; ++y) ink = dark(x, y);
        if (ink && !in) ++runs;
        in = ink;
    }
    return runs;
}

class Plots : public desk::Fixture {
protected:
    // The mode finder opened from the guide's window, the slab's TE0 homed
    // and taken into its list, then the inspect dialog opened on it and
    // handed to work; the finder closes keeping nothing.
    void InInspectDialog(const std::function<void(wxDialog*)>& work)
    {
        dialogs.answers.push_back([this, work](wxDialog* d) {
            desk::Type(d, "IDC_RGUESS", "2.8477");
            desk::Press(d, "IDC_HOME");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            desk::Press(d, "IDC_TO_ROOTLIST");
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            ASSERT_EQ(l->GetCount(), 1u) << Boxes();
            dialogs.answers.push_back([work](wxDialog* inspect) {
                work(inspect);
                if (!::testing::Test::HasFatalFailure()) desk::Press(inspect, "IDOK");
            });
            desk::Press(d, "IDC_INSPECT");
            ASSERT_TRUE(desk::Until([&] { return !desk::Shown<InspectDlg>(); }));
            dialogs.answers.push_back(dialogs.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
    }

    // The chart frame (a zvFrame) that a plot button opened.
    template <class T = zvFrame>
    T* NewPlot(const std::set<wxWindow*>& before)
    {
        T* found = nullptr;
        desk::Until([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* f = dynamic_cast<T*>(w))
                    if (!before.count(w) && desk::OnScreen(f)) found = f;
            return found != nullptr;
        });
        return found;
    }
    static std::set<wxWindow*> Windows()
    {
        std::set<wxWindow*> s;
        for (wxWindow* w : wxTopLevelWindows) s.insert(w);
        return s;
    }

    // File > Export as the user works the export dialog: the format by its
    // mnemonic (b, p or s), the destination File, the size typed, OK; the
    // file chooser then given file.
    void ExportImage(wxFrame* plot, char formatKey, const std::string& file, int width = 500, int height = 300)
    {
        bool asked = false;
        dialogs.answers.push_back([&](wxDialog* d) {
            asked = true;
            desk::Key(formatKey, wxMOD_ALT);
            desk::Key('o', wxMOD_ALT);  // C&olour
            if (formatKey != 's') {
                desk::Key('f', wxMOD_ALT);  // &File
                desk::Type(d, "IDC_EXPXPIXELS", std::to_string(width));
                desk::Type(d, "IDC_EXPYPIXELS", std::to_string(height));
            }
            desk::Press(d, "IDOK");
        });
        dialogs.answers.push_back(desk::ChooseFile(file));
        desk::Menu(plot, "Export", "Image");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Export > Image opened no dialog";
        EXPECT_TRUE(asked);
        desk::Settle();
    }

};

class ModePlots : public Plots {};

// A BMP file as written: its header and pixel size.
struct PlBmp {
    bool isBmp = false;
    int width = 0, height = 0;
};
PlBmp PlReadBmp(const std::string& path)
{
    PlBmp b;
    const std::string bytes = PlRead(path);
    b.isBmp = bytes.size() > 26 && bytes[0] == 'B' && bytes[1] == 'M';
    wxImage im;
    if (b.isBmp && im.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_BMP)) {
        b.width = im.GetWidth();
        b.height = im.GetHeight();
    }
    return b;
}

TEST_F(ModePlots, MenusAndRightClickAnswerOnEveryPlot)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    // Each plot's pop-up menu and how many steps down it its entry that
    // opens a dialog lies: Draw Options on the map, Display Options on the
    // 3-D chart (below its Anotations, Options and Plot Cross Section).
    struct Row {
        const char* button;
        const char* name;
        int popupSteps;
    };
    const Row rows[] = {{"IDC_PLOT2D", "plot2d", 1}, {"IDC_PLOT3D", "plot3d", 4}};
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            const auto before = Windows();
            desk::Press(inspect, r.button);
            zvFrame* plot = NewPlot(before);
            ASSERT_TRUE(plot) << r.button << " opened no plot\n" << Boxes();
            PlShot(folder + "/" + r.name + ".png");
            const std::string bmp = folder + "/" + r.name + ".bmp";
            ASSERT_NO_FATAL_FAILURE(ExportImage(plot, 'b', bmp, 500, 300));
            const PlBmp b = PlReadBmp(bmp);
            EXPECT_TRUE(b.isBmp) << bmp << " is no BMP file\n" << Boxes();
            EXPECT_EQ(b.width, 500);
            EXPECT_EQ(b.height, 300);

            // SVG chosen in the dialog, a name ending in .bmp: the name
            // decides, and the file is a bitmap.
            const std::string named = folder + "/" + r.name + "_named.bmp";
            ASSERT_NO_FATAL_FAILURE(ExportImage(plot, 's', named));
            EXPECT_TRUE(PlReadBmp(named).isBmp) << "an SVG drawing written into " << named;
            // And the other way round: a .svg name gives a drawing.
            const std::string svg = folder + "/" + r.name + ".svg";
            ASSERT_NO_FATAL_FAILURE(ExportImage(plot, 'b', svg));
            EXPECT_NE(PlRead(svg).find("<svg"), std::string::npos) << svg << " is no SVG drawing";

            // Options > Draw opens the draw options.
            std::string title;
            dialogs.answers.push_back([&](wxDialog* d) {
                title = std::string(d->GetTitle().utf8_str());
                desk::Press(d, "IDOK");
            });
            desk::Menu(plot, "Options", "Draw");
            EXPECT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Options > Draw opened no dialog";
            dialogs.answers.clear();
            desk::Settle();

            // The right-click menu's first entry, Draw Options, by keys.
            title.clear();
            dialogs.answers.push_back([&](wxDialog* d) {
                title = std::string(d->GetTitle().utf8_str());
                desk::Press(d, "IDOK");
            });
            desk::Activate(plot);
            wxWindow* canvas = plot->GetCanvas();
            ASSERT_TRUE(canvas);
            ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(wxPoint(canvas->GetClientSize().x / 2,
                                                                        canvas->GetClientSize().y / 2))));
            // The pop-up menu runs a loop of its own until it closes: the
            // keys that choose its entry are sent from a timer in that loop.
            std::vector<int> keys(size_t(r.popupSteps), WXK_DOWN);
            keys.push_back(WXK_RETURN);
            PlKeysLater(keys);
            desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
            EXPECT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }))
                << "the right-click menu opened no dialog";
            dialogs.answers.clear();
            desk::Settle();
            plot->Close(true);
            desk::Settle();
        }
    }));
    // The one box is the finder's question on closing.
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

class SectionsWindow : public Plots {
protected:
    // Sections pressed on the inspect dialog: the new frame on screen that
    // holds the quad-sash canvas, and that canvas (null when none opened).
    static void PressSections(wxDialog* inspect, wxFrame*& frame, zvQuadSashCanvas*& canvas)
    {
        const auto before = Windows();
        desk::Press(inspect, "IDC_PLOTSEC");
        frame = nullptr;
        canvas = nullptr;
        desk::Until([&] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* f = wxDynamicCast(w, wxFrame);
                if (!f || before.count(w) || !desk::OnScreen(f)) continue;
                for (wxWindow* c : f->GetChildren())
                    if (auto* q = dynamic_cast<zvQuadSashCanvas*>(c)) {
                        frame = f;
                        canvas = q;
                    }
            }
            return frame != nullptr;
        });
    }
};

// The sections window opened over the modal inspect dialog answers the
// pointer and the keyboard: "plot Hsec" opens the horizontal section's
// chart, a click on the Plot Life box's "long" takes it, and Tab walks from
// the position field to the next control.
TEST_F(SectionsWindow, ButtonsRadioBoxAndTabAnswer)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        wxFrame* frame = nullptr;
        zvQuadSashCanvas* canvas = nullptr;
        PressSections(inspect, frame, canvas);
        ASSERT_TRUE(frame && canvas) << "Sections opened no window\n" << Boxes();
        ASSERT_TRUE(canvas->Panel());
        PlShot(folder + "/sections.png");
        wxWindow* panel = canvas->Panel();

        // Tab from the position field moves the focus on.
        wxWindow* hpos = desk::Control(panel, "IDC_HPOS");
        ASSERT_TRUE(hpos);
        desk::Click(hpos);
        ASSERT_TRUE(desk::Until([&] { return wxWindow::FindFocus() == hpos; })) << "the position field took no click";
        desk::Key(WXK_TAB);
        EXPECT_TRUE(desk::Until([&] { return wxWindow::FindFocus() && wxWindow::FindFocus() != hpos; }))
            << "Tab left the focus where it was";

        // The radio box: a click on its second row chooses "long".
        auto* life = wxDynamicCast(desk::Control(panel, "IDC_PLOTLIFE"), wxRadioBox);
        ASSERT_TRUE(life);
        const int was = life->GetSelection();
        const int to = was == 1 ? 0 : 1;
        // Its two items side by side under the box's title: the mark of
        // each at the left of its half.
        const wxSize box = life->GetClientSize();
        const wxPoint at(to == 0 ? 14 : box.x / 2 + 10, box.y * 3 / 5);
        desk::Click(life, at);
        EXPECT_TRUE(desk::Until([&] { return life->GetSelection() == to; })) << "a click on the Plot Life box chose nothing";

        // "plot Hsec" opens a chart of the horizontal section.
        const auto charts = Windows();
        wxWindow* hsec = panel->FindWindow(6213);
        ASSERT_TRUE(hsec);
        desk::Click(hsec);
        zvFrame* chart = NewPlot(charts);
        EXPECT_TRUE(chart) << "plot Hsec opened no chart\n" << Boxes();
        if (chart) {
            PlShot(folder + "/sections_hsec.png");
            chart->Close(true);
        }
        // The sections window's close box closes it, the inspect dialog
        // still waiting.
        desk::CloseBox(frame);
        EXPECT_TRUE(desk::Until([&] { return desk::Gone(frame); })) << "the sections window's close box did nothing";
        if (!desk::Gone(frame)) frame->Close(true);
        desk::Settle();
    }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

class ExportLabels : public Plots {};

// The texts a chart draws, from its display list (what every paint and
// export plays back): each with its position in the chart's world units.
struct PlText {
    std::string text;
    int x = 0, y = 0;
};
std::vector<PlText> PlChartTexts(zvZentavisW& w)
{
    std::vector<PlText> out;
    const zvPrimData& list = *w.GetList();
    const unsigned char* b = list.buffer;
    auto get = [&](unsigned at) {
        int32_t v;
        std::memcpy(&v, b + at, 4);
        return int(v);
    };
    for (unsigned at = 0; b && at + 12 <= list.end;) {
        const int len = get(at);
        if (len < 12 || at + unsigned(len) > list.end) break;
        if (b[at + 4] == '[') out.push_back({reinterpret_cast<const char*>(b + at + 16), get(at + 8), get(at + 12)});
        at += unsigned(len);
    }
    return out;
}

bool PlIsNumber(const std::string& t)
{
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return !t.empty() && end && *end == 0;
}

// The numbers along each axis of a chart: those in the row that holds the
// most numbers (the x axis) and the others (the y axis).  Neighbours on an
// axis never read alike.
void PlExpectDistinctTicks(zvZentavisW& w, const std::string& what)
{
    std::map<int, std::vector<std::string>> rows;
    for (const PlText& t : PlChartTexts(w))
        if (PlIsNumber(t.text)) rows[t.y].push_back(t.text);
    ASSERT_FALSE(rows.empty()) << what << ": no axis numbers drawn";
    auto xRow = rows.begin();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->second.size() > xRow->second.size()) xRow = it;
    std::vector<std::string> y;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it != xRow) y.insert(y.end(), it->second.begin(), it->second.end());
    for (const auto& axis : {std::make_pair(std::string("x"), xRow->second), std::make_pair(std::string("y"), y)}) {
        std::string all;
        for (const std::string& t : axis.second) all += " " + t;
        const std::set<std::string> distinct(axis.second.begin(), axis.second.end());
        EXPECT_EQ(distinct.size(), axis.second.size()) << what << ": the " << axis.first << " axis reads" << all;
    }
}

// A bitmap in which nothing drawn (a title, a number) runs into the
// picture's edge: inside the chart's own frame (lines of ink along a whole
// side, if it has one) the next rows and columns hold no ink.
void PlExpectClearEdges(const std::string& path, int margin)
{
    wxImage im;
    ASSERT_TRUE(im.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_BMP)) << path;
    const int W = im.GetWidth(), H = im.GetHeight();
    auto ink = [&](int x, int y) { return im.GetRed(x, y) + im.GetGreen(x, y) + im.GetBlue(x, y) < 3 * 160; };
    // Ink along line k from one side (0 bottom, 1 top, 2 left, 3 right).
    auto count = [&](int side, int k) {
        int n = 0;
        if (side < 2)
            for (int x = 0; x < W; ++x) n += ink(x, side == 0 ? H - 1 - k : k);
        else
            for (int y = 0; y < H; ++y) n += ink(side == 2 ? k : W - 1 - k, y);
        return n;
    };
    const char* names[] = {"bottom", "top", "left", "right"};
    for (int side = 0; side < 4; ++side) {
        const int length = side < 2 ? W : H;
        int k = 0;
        while (k < 4 && count(side, k) * 10 >= length * 9) ++k;  // the frame
        int n = 0;
        for (int j = k; j < k + margin; ++j) n += count(side, j) - (k > 0 ? 2 : 0);  // the frame's corners
        EXPECT_EQ(n, 0) << path << ": ink in the " << margin << " lines inside the " << names[side] << " edge";
    }
}

// The material chart of Tools > Materials Inspector: the oxide's index over
// its default wavelength range changes in the fourth decimal, and its
// numbers say so; exported as a bitmap, the axis title keeps off the edge.
TEST_F(ExportLabels, MaterialChartTicksDifferAndKeepOffTheEdge)
{
    desk::Menu(main, "Tools", "Materials Inspector");
    MaterInspectDlg* d = nullptr;
    ASSERT_TRUE(desk::Until([&] { return (d = MaterInspectDlg::Current()) != nullptr && desk::OnScreen(d); }));
    // Load...: the file chooser given the silicon database.
    dialogs.answers.push_back(desk::ChooseFile((fs::path(ZR_SOURCE_DIR) / "examples/materials/silicon.mat").string()));
    desk::Press(d, "IDC_LOADMAT");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && d->GetDatabase() != nullptr; })) << Boxes();
    desk::Choose(d, "IDC_FUNCCHOICE", "Refractive index");
    desk::Type(d, "IDC_MATNAME", "oxide");
    desk::Press(d, "IDC_PLOT");
    zvFrame* chart = nullptr;
    ASSERT_TRUE(desk::Until([&] { return (chart = d->LastPlot()) != nullptr && desk::OnScreen(chart); })) << Boxes();
    PlShot(folder + "/material_chart.png");
    auto* w = dynamic_cast<zvZentavisW*>(chart);
    ASSERT_TRUE(w);
    PlExpectDistinctTicks(*w, "material chart");
    const std::string bmp = folder + "/material_chart.bmp";
    ASSERT_NO_FATAL_FAILURE(ExportImage(chart, 'b', bmp, 600, 400));
    PlExpectClearEdges(bmp, 2);
    chart->Close(true);
    desk::Settle();
    // A click on the inspector's Cancel closes it (desk::Press would
    // outlive the window the press destroys).
    if (wxWindow* cancel = desk::Control(d, "IDCANCEL")) desk::Click(cancel);
    EXPECT_TRUE(desk::Until([&] { return MaterInspectDlg::Current() == nullptr; })) << "Cancel left the inspector open";
    desk::Settle();
}

// The rib's window exported (Image > Export) as a drawing and as a bitmap: the rulers'
// numbers keep their decimal points (the drawing's texts read back) and
// the bitmap's rulers hold as much ink per number as the window's own.
TEST_F(ExportLabels, GuideRulersKeepEveryCharacter)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    wxFrame* frame = WindowOf(Guide());
    PlShot(folder + "/rib_window.png");
    const std::string svg = folder + "/rib.svg", bmp = folder + "/rib.bmp";
    dialogs.answers.push_back([&](wxDialog* dlg) {
        desk::Key('s', wxMOD_ALT);
        desk::Press(dlg, "IDOK");
    });
    dialogs.answers.push_back(desk::ChooseFile(svg));
    desk::Menu(frame, "Image", "Export");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
    desk::Settle();
    std::vector<std::string> numbers;
    for (const std::string& t : PlSvgTexts(PlRead(svg)))
        if (PlIsNumber(t)) numbers.push_back(t);
    std::string all;
    for (const std::string& t : numbers) all += " " + t;
    ASSERT_GE(numbers.size(), 4u) << "the drawing holds no ruler numbers:" << all;
    for (const std::string& t : numbers) {
        if (t == "0") continue;
        EXPECT_NE(t.find('.'), std::string::npos) << "a ruler number without its point:" << all;
    }
    dialogs.answers.push_back([&](wxDialog* dlg) {
        desk::Key('b', wxMOD_ALT);
        desk::Key('f', wxMOD_ALT);
        desk::Type(dlg, "IDC_EXPXPIXELS", "600");
        desk::Type(dlg, "IDC_EXPYPIXELS", "400");
        desk::Press(dlg, "IDOK");
    });
    dialogs.answers.push_back(desk::ChooseFile(bmp));
    desk::Menu(frame, "Image", "Export");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
    desk::Settle();
    ASSERT_TRUE(PlReadBmp(bmp).isBmp) << Boxes();
    // The bitmap's top ruler: each character of its numbers (as the drawing
    // holds them) stands apart in the band above the ticks, the points too.
    size_t characters = 0;
    for (const PlSvgText& t : PlSvgTextsAt(PlRead(svg)))
        if (t.angle == 0 && PlIsNumber(t.text)) characters += t.text.size();
    EXPECT_GE(PlRulerGlyphs(bmp), int(characters)) << "characters of the top ruler's numbers lost in " << bmp;
}

}  // namespace

namespace {

class MainWindow : public Plots {};

// Back from a node's window to the main one, what the user types lands at
// the command pane's prompt without a click on it, and the node's window
// does not stay above the main one it was opened from.
TEST_F(MainWindow, KeysGoToTheCommandPaneAndNodeWindowsStayBehind)
{
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    wxFrame* frame = WindowOf(Guide());
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    EXPECT_FALSE(frame->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT) << "the node's window floats above the main one";
    ASSERT_NO_FATAL_FAILURE(desk::Activate(main));
    wxTextCtrl* cmd = inproc::App()->getCmdlineWindow();
    ASSERT_TRUE(cmd);
    const wxString before = cmd->GetValue();
    for (char ch : std::string("zq7")) desk::Key(ch);
    EXPECT_TRUE(desk::Until([&] { return cmd->GetValue().EndsWith("zq7"); }))
        << "the keys went to " << (wxWindow::FindFocus() ? desk::KindOf(wxWindow::FindFocus()) : "nowhere")
        << "; the prompt holds: " << cmd->GetValue().Right(40).utf8_str();
    // The typed text is taken back as a user would.
    for (int i = 0; i < 3; ++i) desk::Key(WXK_BACK);
    EXPECT_TRUE(desk::Until([&] { return cmd->GetValue() == before; }));
    frame->Close(true);
    desk::Settle();
}

}  // namespace

// The plots of the mode finder, the 3-D and section views and the device's
// z profiles, each read off what it draws.
#include <algorithm>
#include <cmath>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcsvg.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/solver/fmminfodlg.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

// A menu command two levels down as the keyboard reaches it: F10 and the
// arrows to the menu titled title, down its items to the submenu labelled
// submenu, Right into it (which marks its first item), down to the item
// labelled item, and Return.
void PlSubMenu(wxFrame* frame, const char* title, const char* submenu, const char* item)
{
    ASSERT_TRUE(frame);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar) << "the frame has no menu bar";
    int at = -1;
    for (size_t i = 0; i < bar->GetMenuCount() && at < 0; ++i)
        if (bar->GetMenuLabelText(i) == title) at = int(i);
    ASSERT_GE(at, 0) << "no menu " << title;
    // The enabled items down to the one labelled label (1 for the first).
    auto stepsTo = [](wxMenu* menu, const char* label, wxMenuItem** found) {
        int steps = 0;
        for (wxMenuItem* m : menu->GetMenuItems()) {
            if (m->IsSeparator() || !m->IsEnabled()) continue;
            ++steps;
            if (m->GetItemLabelText() == label) {
                *found = m;
                return steps;
            }
        }
        return 0;
    };
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    desk::Sim().Char(WXK_F10);
    desk::Settle(10);
    for (int i = 0; i < at; ++i) {
        desk::Sim().Char(WXK_RIGHT);
        desk::Settle(5);
    }
    wxMenuItem* sub = nullptr;
    const int down = stepsTo(bar->GetMenu(size_t(at)), submenu, &sub);
    wxMenuItem* chosen = nullptr;
    const int inside = sub && sub->GetSubMenu() ? stepsTo(sub->GetSubMenu(), item, &chosen) : 0;
    if (!down || !inside) {
        desk::Sim().Char(WXK_ESCAPE);
        desk::Sim().Char(WXK_ESCAPE);
        desk::Settle(5);
        FAIL() << "no item " << submenu << " > " << item << " that can be chosen in menu " << title;
    }
    for (int i = 0; i < down; ++i) {
        desk::Sim().Char(WXK_DOWN);
        desk::Settle(3);
    }
    desk::Sim().Char(WXK_RIGHT);
    desk::Settle(5);
    for (int i = 1; i < inside; ++i) {
        desk::Sim().Char(WXK_DOWN);
        desk::Settle(3);
    }
    desk::Sim().Char(WXK_RETURN);
    desk::Settle(5);
}

// The numbers a chart draws along its x axis: the row of texts (one world
// y) that holds the most numbers.
std::vector<double> PlXAxisNumbers(zvZentavisW& w)
{
    std::map<int, std::vector<double>> rows;
    for (const PlText& t : PlChartTexts(w))
        if (PlIsNumber(t.text)) rows[t.y].push_back(std::atof(t.text.c_str()));
    std::vector<double> best;
    for (const auto& r : rows)
        if (r.second.size() > best.size()) best = r.second;
    std::sort(best.begin(), best.end());
    return best;
}

bool PlHasText(zvZentavisW& w, const std::string& text)
{
    for (const PlText& t : PlChartTexts(w))
        if (t.text == text) return true;
    return false;
}

std::string PlAllTexts(zvZentavisW& w)
{
    std::string all;
    for (const PlText& t : PlChartTexts(w)) all += " [" + t.text + "]";
    return all;
}

// The "3D plot" of the inspect dialog draws the field as a surface in the
// chart's 3-D box: its three axes titled (the cross-section's two in
// micrometres, the field's values up the box), and the surface's cells,
// projected, are no axis-parallel rectangles.
TEST_F(ModePlots, ThreeDPlotIsASurfaceInItsBox)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        const auto before = Windows();
        desk::Press(inspect, "IDC_PLOT3D");
        zvFrame* plot = NewPlot(before);
        ASSERT_TRUE(plot) << "3D plot opened no chart\n" << Boxes();
        auto* chart = dynamic_cast<zvArrayW*>(plot->GetCanvas()->GetCurWidget());
        ASSERT_TRUE(chart);
        desk::Settle();
        PlShot(folder + "/plot3d_surface.png");
        const int type = chart->GetCfg()->type3d;
        EXPECT_TRUE(type == ZV_MESH || type == ZV_GOURAUD) << "display type " << type;
        for (const char* title : {"x axis/\\mm", "y axis/\\mm"})
            EXPECT_TRUE(PlHasText(*chart, title)) << title << " not drawn:" << PlAllTexts(*chart);
        EXPECT_TRUE(PlHasText(*chart, chart->zTitle)) << "the values' title not drawn:" << PlAllTexts(*chart);
        // The drawing as exported: filled cells with four or more corners
        // whose edges run across the picture's axes.
        const std::string svg = folder + "/plot3d_surface.svg";
        ASSERT_NO_FATAL_FAILURE(ExportImage(plot, 'b', svg));
        const std::string text = PlRead(svg);
        const std::regex path("<polygon points=\"([-0-9]+) ([-0-9]+) ([-0-9]+) ([-0-9]+) ([-0-9]+) ([-0-9]+) [^\"]*\"");
        int skewed = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
            const int x0 = std::atoi((*it)[1].str().c_str()), y0 = std::atoi((*it)[2].str().c_str());
            const int x1 = std::atoi((*it)[3].str().c_str()), y1 = std::atoi((*it)[4].str().c_str());
            const int x2 = std::atoi((*it)[5].str().c_str()), y2 = std::atoi((*it)[6].str().c_str());
            // An edge neither horizontal nor vertical.
            if ((x0 != x1 && y0 != y1) || (x1 != x2 && y1 != y2)) ++skewed;
        }
        EXPECT_GT(skewed, 100) << "the drawing holds no projected surface cells: " << svg;
        plot->Close(true);
        desk::Settle();
    }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

// The Sections window's map is titled in micrometres, and the horizontal
// cut under it carries its own positions: numbers inside the map's x range
// under the cut's plot (the map's title right above names them), none
// over another.
TEST_F(SectionsWindow, CutAndMapCarryTheirNumbersAndUnits)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        wxFrame* frame = nullptr;
        zvQuadSashCanvas* canvas = nullptr;
        PressSections(inspect, frame, canvas);
        ASSERT_TRUE(frame && canvas) << "Sections opened no window\n" << Boxes();
        desk::Settle();
        PlShot(folder + "/sections_units.png");
        zvArrayW* map = canvas->Map();
        zvChartW* cut = canvas->HorizontalChart();
        ASSERT_TRUE(map && cut);
        for (const char* title : {"horizontal/\\mm", "vertical/\\mm"})
            EXPECT_TRUE(PlHasText(*map, title)) << "the map has no axis title " << title << ":" << PlAllTexts(*map);
        const std::vector<double> xs = PlXAxisNumbers(*cut);
        std::string all;
        for (double x : xs) all += " " + std::to_string(x);
        ASSERT_GE(xs.size(), 3u) << "the cut has no position numbers:" << PlAllTexts(*cut);
        const double lo = map->xData[map->ixLo], hi = map->xData[map->ixHi];
        EXPECT_GE(xs.front(), lo - 1e-6) << all;
        EXPECT_LE(xs.back(), hi + 1e-6) << all;
        EXPECT_GE(xs.back() - xs.front(), 0.5 * (hi - lo)) << "the numbers cover little of the cut:" << all;
        // Under the cut's plot and inside its pane.
        for (const PlText& t : PlChartTexts(*cut))
            if (PlIsNumber(t.text) && std::fabs(std::atof(t.text.c_str()) - xs.front()) < 1e-9) {
                EXPECT_GT(t.y, cut->plotBottom) << t.text << " is not under the plot";
                EXPECT_LT(t.y + cut->charHeight, cut->devHeight) << t.text << " runs out of the pane";
            }
        EXPECT_EQ(std::set<double>(xs.begin(), xs.end()).size(), xs.size()) << "numbers repeat:" << all;
        frame->Close(true);
        desk::Settle();
    }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

class ModeFinderPlots : public Plots {
protected:
    // The mode finder opened from the guide's window and handed to work;
    // it closes keeping nothing.
    void InModeFinder(const std::function<void(wgRootScannerDlg*)>& work)
    {
        dialogs.answers.push_back([this, work](wxDialog* d) {
            auto* finder = dynamic_cast<wgRootScannerDlg*>(d);
            ASSERT_TRUE(finder);
            work(finder);
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            // Asked to keep the list only when it changed.
            if (finder->listChanged) dialogs.answers.push_back(dialogs.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
        dialogs.answers.clear();
    }
};

// The texts an SVG drawing of the scan plot holds, with their boxes (the
// anchor is the text's top left, the size the plot font's extent).
struct PlBoxedText {
    std::string text;
    wxRect box;
};
std::vector<PlBoxedText> PlScanPlotTexts(const wgScanPlot& plot, const std::string& path)
{
    wgScanPlot copy = plot;
    {
        wxSVGFileDC svg(wxString::FromUTF8(path.c_str()), copy.frame[2], copy.frame[3]);
        copy.Draw(svg, 0);
    }
    wxBitmap bmp(10, 10);
    wxMemoryDC dc(bmp);
    dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    std::vector<PlBoxedText> out;
    const std::string svg = PlRead(path);
    const std::regex text("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
        PlBoxedText t;
        t.text = (*it)[3].str();
        wxCoord w = 0, h = 0, descent = 0;
        dc.GetTextExtent(wxString::FromUTF8(t.text.c_str()), &w, &h, &descent);
        // The drawing's y is the text's baseline.
        t.box = wxRect(int(std::atof((*it)[1].str().c_str())), int(std::atof((*it)[2].str().c_str())) - (h - descent),
                       w, h);
        out.push_back(t);
    }
    return out;
}

// The mode finder's scan plot (u_slab3's default scan) says what its
// curves are and reads the red one off a scale: a legend of the curves
// above them, the red curve's decades along the left edge, rising upwards,
// the zero of W at the right; every text inside the plot's frame, none
// over another or over the curves.
TEST_F(ModeFinderPlots, ScanPlotHasAScaleAndALegend)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wgRootScannerDlg* d) {
        if (!d->plotPanel || !d->plotPanel->IsShownOnScreen()) desk::Click(desk::Control(d, "IDC_SHOWSCANNER"));
        ASSERT_TRUE(desk::Until([&] { return d->plotPanel && d->plotPanel->IsShownOnScreen(); }))
            << "show scan plot showed no plot";
        desk::Press(d, "IDC_SCAN");
        ASSERT_TRUE(desk::Until([&] { return running == 0 && d->current && d->current->count > 10; }))
            << "the scan took no samples";
        desk::Settle();
        PlShot(folder + "/scan_plot.png");
        EXPECT_TRUE(d->PlotImage().SaveFile(wxString::FromUTF8((folder + "/scan_plot_panel.png").c_str()),
                                            wxBITMAP_TYPE_PNG));
        const wgScanPlot& plot = d->plot;
        const MMScanData& s = *d->current;
        const std::vector<PlBoxedText> texts = PlScanPlotTexts(plot, folder + "/scan_plot.svg");
        std::string all;
        for (const PlBoxedText& t : texts) all += " [" + t.text + "]";
        const wxRect frame(plot.frame[0], plot.frame[1], plot.frame[2], plot.frame[3]);
        const wxRect inner(plot.inner[0], plot.inner[1], plot.inner[2], plot.inner[3]);
        // The legend: one text per curve, above the curves.
        const std::vector<std::string> legend = plot.LegendTexts();
        EXPECT_EQ(legend, (std::vector<std::string>{"Re(W)", "Im(W)", "log10(1/W^2)"})) << "a real engine's curves";
        for (const std::string& l : legend) {
            bool found = false;
            for (const PlBoxedText& t : texts)
                if (t.text == l) {
                    found = true;
                    EXPECT_LE(t.box.GetBottom(), inner.GetTop()) << l << " stands over the curves";
                }
            EXPECT_TRUE(found) << "the legend's " << l << " is not drawn:" << all;
        }
        // The decades, from the scan's smallest to its largest, every one
        // of those labelled at its height, rising upwards.
        std::vector<std::pair<int, int>> decades;  // exponent, y centre
        for (const PlBoxedText& t : texts)
            if (t.text.rfind("1e", 0) == 0) {
                decades.push_back({std::atoi(t.text.c_str() + 2), t.box.y + t.box.height / 2});
                EXPECT_LE(t.box.GetRight(), inner.GetLeft()) << t.text << " stands over the curves";
            }
        ASSERT_GE(decades.size(), 2u) << "no scale of the red curve:" << all;
        for (const auto& dcd : decades) {
            EXPECT_GE(dcd.first, std::lround(s.minimum));
            EXPECT_LE(dcd.first, std::lround(s.maximum));
            const double f = (dcd.first - s.minimum) / (s.maximum - s.minimum);
            EXPECT_NEAR(dcd.second, plot.ToPixel(s.xstart, f).y, 2) << "1e" << dcd.first << " not at its height";
        }
        bool zero = false;
        for (const PlBoxedText& t : texts) zero = zero || (t.text == "0" && t.box.GetLeft() >= inner.GetRight());
        EXPECT_TRUE(zero) << "W's zero is not marked:" << all;
        // Inside the frame; no two texts overlap.
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(frame.Contains(texts[i].box)) << "[" << texts[i].text << "] leaves the plot's frame";
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].box.Intersects(texts[j].box))
                    << "[" << texts[i].text << "] over [" << texts[j].text << "]";
        }
    }));
}

// The error analysis of u_slab3's fundamental (found with 10 slab modes)
// over nmode 4 to 24 in steps of 2, from the finder's Solver info: the
// scan runs over the range asked for, the chart's points are nmode 22 down
// to 4 (24 is the reference), and its x axis numbers span them.
TEST_F(ModeFinderPlots, ErrorAnalysisShowsTheRangeAsked)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    std::vector<int> nmodes;
    std::vector<double> xs;
    std::vector<float> chartX;
    bool charted = false;
    ASSERT_NO_FATAL_FAILURE(InModeFinder([&](wgRootScannerDlg* d) {
        desk::Type(d, "IDC_RGUESS", "2.8477");
        desk::Press(d, "IDC_HOME");
        ASSERT_TRUE(desk::Until([] { return running == 0; }));
        dialogs.answers.push_back([&](wxDialog* infoDialog) {
            auto* info = dynamic_cast<FMMInfoDlg*>(infoDialog);
            ASSERT_TRUE(info) << "Solver info opened " << desk::KindOf(infoDialog);
            dialogs.answers.push_back([](wxDialog* range) {
                desk::Type(range, "IDC_START", "4");
                desk::Type(range, "IDC_END", "24");
                desk::Type(range, "IDC_STEP", "2");
                desk::Press(range, "IDOK");
            });
            desk::Press(info, "IDC_ERROR_ANAL");
            ASSERT_TRUE(desk::Until([&] { return running == 0 && dialogs.answers.empty() && info->lastChart; }))
                << "the error analysis drew no chart\n"
                << Boxes();
            zvChart* chart = info->lastChart;
            ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(chart); }));
            desk::Settle();
            PlShot(folder + "/error_analysis.png");
            charted = true;
            for (const FMMErrAnalPoint& p : info->lastPoints) nmodes.push_back(p.nmode);
            if (const float* x = chart->XValues(1))
                for (int i = chart->firstIndex; i <= chart->lastIndex; ++i) chartX.push_back(x[i]);
            xs = PlXAxisNumbers(*chart);
            chart->Close(true);
            desk::Settle();
            desk::Press(info, "IDOK");
        });
        desk::Press(d, "IDC_ENGINEINFO");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<FMMInfoDlg>(); }));
    }));
    ASSERT_TRUE(charted);
    EXPECT_EQ(nmodes, (std::vector<int>{24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4}));
    EXPECT_EQ(chartX, (std::vector<float>{22, 20, 18, 16, 14, 12, 10, 8, 6, 4}));
    std::string all;
    for (double x : xs) all += " " + std::to_string(x);
    ASSERT_GE(xs.size(), 3u) << "the chart's x axis has no numbers";
    EXPECT_LE(xs.front(), 4.0 + 1e-9) << "the x axis starts after nmode 4:" << all;
    EXPECT_GE(xs.back(), 22.0 - 1e-9) << "the x axis ends before nmode 22:" << all;
    EXPECT_EQ(dialogs.BoxCount("Root finder failed"), 0) << Boxes();
}


class ModePower : public Plots {};

// The device's View > Z profiles > Mode power of u_device (3.5 um: two
// 1 um sections and a periodic section of 1.5 um) with its default curve,
// mode 1 forward: the chart's ranges hold every point of the curve, over
// the whole device, and its screenshot shows it in its frame.
TEST_F(ModePower, TheChartHoldsTheCurveOverTheWholeDevice)
{
    OpenExample("devices/u_device.prj");
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVSectionFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    bool asked = false;
    dialogs.answers.push_back([&](wxDialog* d) {
        asked = true;
        EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "[VI3Z] mode coefficients");
        desk::Press(d, "IDOK");
    });
    // Any question of the device's joints is answered No, a message OK.
    for (int i = 0; i < 4; ++i) dialogs.answers.push_back(dialogs.Reply({wxID_NO, wxID_OK}));
    PlSubMenu(frame, "View", "Z profiles", "Mode power");
    ASSERT_TRUE(desk::Until([&] { return asked && running == 0 && frame->lastPlot; }))
        << "Mode power drew no chart\n"
        << Boxes();
    dialogs.answers.clear();
    zvChart* chart = frame->lastPlot;
    ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(chart); }));
    desk::Settle();
    PlShot(folder + "/mode_power.png");
    const std::vector<double>& z = frame->lastPlotZ;
    ASSERT_EQ(frame->lastPlotCurves.size(), 1u);
    const std::vector<double>& p = frame->lastPlotCurves[0];
    ASSERT_EQ(z.size(), p.size());
    ASSERT_FALSE(z.empty());
    EXPECT_NEAR(*std::max_element(z.begin(), z.end()), 3.5, 1e-9) << "the chart ends before the device";
    const zvChartAxis* X = chart->Axis(1, true);
    const zvChartAxis* Y = chart->Axis(1, false);
    ASSERT_TRUE(X && Y);
    for (size_t i = 0; i < z.size(); ++i) {
        EXPECT_GE(z[i], X->plotMin - 1e-6) << "point " << i;
        EXPECT_LE(z[i], X->plotMax + 1e-6) << "point " << i;
        EXPECT_GT(float(p[i]), Y->plotMin) << "z = " << z[i] << ": " << p[i] << " under the chart's range " << Y->plotMin
                                           << " .. " << Y->plotMax;
        EXPECT_LT(float(p[i]), Y->plotMax) << "z = " << z[i] << ": " << p[i] << " over the chart's range " << Y->plotMin
                                           << " .. " << Y->plotMax;
    }
    // And as drawn: every point of the curve's polyline (world units) inside
    // the plot's frame, off its top and bottom lines (a stretch of constant
    // power on the frame's edge reads as leaving it).
    const zvPrimData& list = *chart->GetList();
    const unsigned char* b = list.buffer;
    auto get = [&](unsigned at) {
        int32_t v;
        std::memcpy(&v, b + at, 4);
        return int(v);
    };
    // The curve is the longest run of line records (the axes' ticks are
    // one segment each).
    std::vector<std::pair<int, int>> run, longest;
    for (unsigned at = 0; b && at + 12 <= list.end;) {
        const int len = get(at);
        if (len < 12 || at + unsigned(len) > list.end) break;
        const unsigned char kind = b[at + 4];
        if (kind == 'Q' && len >= 20) {
            run.push_back({get(at + 8), get(at + 12)});
        } else {
            if (run.size() > longest.size()) longest = run;
            run.clear();
            if (kind == 'P' && len >= 20) run.push_back({get(at + 8), get(at + 12)});
        }
        at += unsigned(len);
    }
    if (run.size() > longest.size()) longest = run;
    ASSERT_GE(longest.size(), z.size() - 1) << "no curve drawn";
    for (const auto& q : longest) {
        EXPECT_GE(q.first, chart->plotLeft - 1);
        EXPECT_LE(q.first, chart->plotRight + 1);
        EXPECT_GT(q.second, std::min(chart->plotTop, chart->plotBottom) + 5) << "on or above the frame's top";
        EXPECT_LT(q.second, std::max(chart->plotTop, chart->plotBottom) - 5) << "on or below the frame's bottom";
    }
    chart->Close(true);
    desk::Settle();
}

}  // namespace

namespace {

// Cross-sections and their field maps are drawn to scale: a micrometre
// spans as many pixels across as up, in the guide editors, in the mode
// finder's preview and in the inspect dialog's 2-D plots, and each opens
// fitted to the structure (it fills the picture in the direction that
// limits it, centred in the other).  Everything is measured on the screen
// as the user sees it (or on the exported picture), after input events.
class DrawnToScale : public Plots {
protected:
    // The screen under a window's client rectangle r, the whole screen kept
    // at path for a person to look at.
    wxImage Grab(wxWindow* w, const wxRect& r, const std::string& path)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        PlShot(path);
        wxImage all;
        if (!all.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG)) return wxImage();
        wxRect s(w->ClientToScreen(r.GetTopLeft()), r.GetSize());
        s.Intersect(wxRect(0, 0, all.GetWidth(), all.GetHeight()));
        return s.IsEmpty() ? wxImage() : all.GetSubImage(s);
    }

    // The mode finder on the guide's window: the mode near `guess` homed,
    // then `work` runs in the finder; it closes keeping nothing.
    void InModeFinder(const std::string& guess, const std::function<void(wgRootScannerDlg*)>& work)
    {
        dialogs.answers.push_back([this, guess, work](wxDialog* d) {
            desk::Type(d, "IDC_RGUESS", guess);
            desk::Press(d, "IDC_HOME");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            desk::Settle();
            auto* finder = dynamic_cast<wgRootScannerDlg*>(d);
            ASSERT_TRUE(finder);
            work(finder);
            if (::testing::Test::HasFatalFailure()) return;
            // Taken into the list, so that closing asks the one question.
            desk::Press(d, "IDC_TO_ROOTLIST");
            dialogs.answers.push_back(dialogs.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }))
            << Boxes();
    }
    // The same, then the inspect dialog on the homed mode handed to work.
    void InInspectDialogAt(const std::string& guess, const std::function<void(wxDialog*)>& work)
    {
        InModeFinder(guess, [this, work](wgRootScannerDlg* d) {
            dialogs.answers.push_back([work](wxDialog* inspect) {
                work(inspect);
                if (!::testing::Test::HasFatalFailure()) desk::Press(inspect, "IDOK");
            });
            desk::Press(d, "IDC_INSPECT");
            ASSERT_TRUE(desk::Until([&] { return !desk::Shown<InspectDlg>(); }));
        });
    }
};

// The bounding box of a picture's pixels of the colour that covers most of
// it, white and the greys (frames, rulers, ink) left out.
wxRect DsFillBox(const wxImage& img, int rank = 0)
{
    std::map<long, long> counts;
    const int W = img.GetWidth(), H = img.GetHeight();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
            if (std::abs(r - g) < 10 && std::abs(g - b) < 10) continue;
            ++counts[(long(r) << 16) | (long(g) << 8) | b];
        }
    std::vector<std::pair<long, long>> byCount;
    for (const auto& [colour, count] : counts) byCount.push_back({count, colour});
    std::sort(byCount.rbegin(), byCount.rend());
    if (int(byCount.size()) <= rank) return wxRect();
    const long fill = byCount[size_t(rank)].second;
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (((long(img.GetRed(x, y)) << 16) | (long(img.GetGreen(x, y)) << 8) | img.GetBlue(x, y)) == fill) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return wxRect();
    // With the outline drawn round the fill: a dark line along most of a side.
    auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H && img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 240;
    };
    auto column = [&](int x) {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += dark(x, y);
        return 2 * n > y1 - y0 + 1;
    };
    auto row = [&](int y) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += dark(x, y);
        return 2 * n > x1 - x0 + 1;
    };
    const bool left = column(x0 - 1), right = column(x1 + 1), top = row(y0 - 1), bottom = row(y1 + 1);
    x0 -= left, x1 += right, y0 -= top, y1 += bottom;
    return wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

// The rectangle a colour map covers: the rows and the columns of which at
// least half as many pixels are the map's as in the fullest one.  On a
// chart the map's pixels are coloured (the numbers, ticks and frame are
// black, grey or, unless blueInk is off for a map that may be blue, blue,
// smoothed or not); a preview has no axes, and every pixel that is not
// white is the map's.
wxRect DsMapBox(const wxImage& img, bool preview = false, bool blueInk = true)
{
    const int W = img.GetWidth(), H = img.GetHeight();
    std::vector<int> rows(size_t(std::max(H, 0))), cols(size_t(std::max(W, 0)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
            bool map;
            if (preview) {
                map = r < 235 || g < 235 || b < 235;
            } else {
                const bool grey = std::abs(r - g) < 12 && std::abs(g - b) < 12 && std::abs(r - b) < 12;
                const bool blue = blueInk && b > r + 60 && b > g + 60;
                map = !grey && !blue;
            }
            if (map) ++rows[size_t(y)], ++cols[size_t(x)];
        }
    // A chart's map: from the first such row (column) to the last.  A
    // preview's: the longest run of them (a frame line may stand apart).
    auto extent = [preview](const std::vector<int>& n, int& lo, int& hi) {
        const int most = n.empty() ? 0 : *std::max_element(n.begin(), n.end());
        lo = -1, hi = -1;
        int start = -1;
        for (int i = 0; i <= int(n.size()); ++i) {
            const bool in = i < int(n.size()) && most > 0 && 2 * n[size_t(i)] >= most;
            if (!preview) {
                if (in && lo < 0) lo = i;
                if (in) hi = i;
                continue;
            }
            if (in && start < 0) start = i;
            if (!in && start >= 0) {
                if (i - 1 - start > hi - lo || lo < 0) lo = start, hi = i - 1;
                start = -1;
            }
        }
    };
    int x0, x1, y0, y1;
    extent(cols, x0, x1);
    extent(rows, y0, y1);
    return x0 < 0 || y0 < 0 ? wxRect() : wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

// A box drawn to scale: its width over its height is the structure's, each
// edge within a pixel (a pixel of the height moves the width it asks for by
// the structure's width over height).
void DsExpectShape(const wxRect& box, double width, double height, const std::string& what)
{
    ASSERT_GT(box.height, 20) << what << ": nothing drawn";
    ASSERT_GT(box.width, 3) << what << ": nothing drawn";
    EXPECT_NEAR(box.width, box.height * width / height, 2 + 2 * width / height)
        << what << ": " << box.width << " x " << box.height << " pixels for " << width << " x " << height << " um";
}

// A box fitted to a frame of `room`: it fills at least `most` of it in one
// direction and, when it stands alone (no axes beside it), is centred in
// both (the two gaps within three pixels: an outline drawn on one side of
// the fill only, and the rounding of each edge).
void DsExpectFitted(const wxRect& box, const wxSize& room, double most, const std::string& what, bool centred = true)
{
    const double fx = double(box.width) / room.x, fy = double(box.height) / room.y;
    EXPECT_GE(std::max(fx, fy), most) << what << ": " << box.width << " x " << box.height << " in " << room.x
                                      << " x " << room.y;
    if (!centred) return;
    EXPECT_NEAR(box.x, room.x - box.GetRight() - 1, 3.5) << what << ": not centred across";
    EXPECT_NEAR(box.y, room.y - box.GetBottom() - 1, 3.5) << what << ": not centred up";
}

// An SVG drawing's embedded image (a colour map): its place and size.
wxRect DsSvgImage(const std::string& svg)
{
    std::smatch m;
    const std::regex image("<image x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)px\" height=\"([0-9.]+)px\"");
    if (!std::regex_search(svg, m, image)) return wxRect();
    return wxRect(std::atoi(m[1].str().c_str()), std::atoi(m[2].str().c_str()), std::atoi(m[3].str().c_str()),
                  std::atoi(m[4].str().c_str()));
}

// An SVG drawing's first closed rectangle of lines (a plot's frame).
wxRect DsSvgFrame(const std::string& svg)
{
    const std::regex frame("<path d=\"M([-0-9]+) ([-0-9]+) L([-0-9]+) \\2 L\\3 ([-0-9]+) L\\1 \\4 L\\1 \\2\"");
    std::smatch m;
    if (!std::regex_search(svg, m, frame)) return wxRect();
    const int x1 = std::atoi(m[1].str().c_str()), y1 = std::atoi(m[2].str().c_str());
    const int x2 = std::atoi(m[3].str().c_str()), y2 = std::atoi(m[4].str().c_str());
    return wxRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

// The inspect dialog's 2-D plot of the rib's and of the slab's TE0 (a
// colour map): on the screen at two shapes of its window, and in the
// exported drawing, the map keeps the guide's shape and fills its frame;
// the contour and the vector plots, chosen in 2D options, keep it too.
TEST_F(DrawnToScale, ModeMapKeepsTheGuidesShape)
{
    const struct {
        const char* file;
        const char* guess;
        double width, height;
    } cases[] = {{"waveguides/si_rib.prj", "2.5677", 4.5, 3.22}, {"waveguides/u_slab3.prj", "2.8477", 0.6, 4.22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = fs::path(c.file).stem().string();
        OpenExample(c.file);
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        ASSERT_NO_FATAL_FAILURE(InInspectDialogAt(c.guess, [&](wxDialog* inspect) {
            const auto before = Windows();
            desk::Press(inspect, "IDC_PLOT2D");
            zvFrame* plot = NewPlot(before);
            ASSERT_TRUE(plot) << "2D plot opened no plot\n" << Boxes();
            wxWindow* canvas = plot->GetCanvas();
            ASSERT_TRUE(canvas);
            const wxSize shapes[] = {plot->GetSize(), {760, 330}, {330, 620}};
            for (const wxSize& s : shapes) {
                SCOPED_TRACE(std::to_string(s.x) + " x " + std::to_string(s.y));
                plot->SetSize(s);
                plot->Raise();
                desk::Settle();
                const wxSize room = canvas->GetClientSize();
                const wxImage shot = Grab(canvas, wxRect(room), folder + "/" + name + "_map_" + std::to_string(s.x) +
                                                                    ".png");
                ASSERT_TRUE(shot.IsOk());
                const wxRect box = DsMapBox(shot);
                DsExpectShape(box, c.width, c.height, "the map on the screen");
                // Numbers and titles take their room at the sides.
                DsExpectFitted(box, room, 0.55, "the map on the screen", false);
            }
            // The exported drawing: its map is an image of the guide's shape.
            const std::string svg = folder + "/" + name + "_map.svg";
            ASSERT_NO_FATAL_FAILURE(ExportImage(plot, 's', svg));
            const wxRect image = DsSvgImage(PlRead(svg));
            DsExpectShape(image, c.width, c.height, "the exported map");
            plot->Close(true);
            desk::Settle();
            for (const char* kind : {"contour", "vector"}) {
                SCOPED_TRACE(kind);
                dialogs.answers.push_back([&](wxDialog* d) {
                    desk::Choose(d, "IDC_PLOT2DTYPE", kind);
                    desk::Press(d, "IDOK");
                });
                desk::Press(inspect, "IDC_CONFIG2D");
                ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "2D options opened no dialog";
                desk::Settle();
                const auto others = Windows();
                desk::Press(inspect, "IDC_PLOT2D");
                zvFrame* other = NewPlot(others);
                ASSERT_TRUE(other) << kind << " opened no plot\n" << Boxes();
                other->Raise();
                desk::Settle();
                wxWindow* area = other->GetCanvas();
                ASSERT_TRUE(area);
                const wxImage shot = Grab(area, wxRect(area->GetClientSize()), folder + "/" + name + "_" + kind + ".png");
                if (std::string(kind) == "vector") {
                    // Its map of the field's size under the arrows; its
                    // arrows' pens are ones a drawing can take.
                    DsExpectShape(DsMapBox(shot, false, false), c.width, c.height, "the vector plot");
                    const std::string drawing = folder + "/" + name + "_" + kind + ".svg";
                    ASSERT_NO_FATAL_FAILURE(ExportImage(other, 's', drawing));
                    EXPECT_NE(PlRead(drawing).find("</svg>"), std::string::npos) << drawing << " is no whole drawing";
                } else {
                    const std::string drawing = folder + "/" + name + "_" + kind + ".svg";
                    ASSERT_NO_FATAL_FAILURE(ExportImage(other, 's', drawing));
                    DsExpectShape(DsSvgFrame(PlRead(drawing)), c.width, c.height, "the contour plot's frame");
                }
                other->Close(true);
                desk::Settle();
            }
            // The colour map again for the next user.
            dialogs.answers.push_back([&](wxDialog* d) {
                desk::Choose(d, "IDC_PLOT2DTYPE", "colour map");
                desk::Press(d, "IDOK");
            });
            desk::Press(inspect, "IDC_CONFIG2D");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
            desk::Settle();
        }));
        Manager()->ProjectCloseAll();
        desk::Settle();
        dialogs.boxes.clear();
    }
}

// The mode finder's preview of the fibre's LP01: the fibre's square window
// drawn square (its circles circles), filling the preview.
TEST_F(DrawnToScale, FibrePreviewInTheModeFinderIsRound)
{
    OpenExample("waveguides/smf_fibre.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InModeFinder("1.4473", [&](wgRootScannerDlg* d) {
        ASSERT_TRUE(desk::Until([&] { return d->previewDraws > 0; })) << "the preview drew nothing\n" << Boxes();
        ASSERT_TRUE(d->previewCanvas);
        desk::Settle();
        const wxSize room = d->previewCanvas->GetClientSize();
        const wxImage shot = Grab(d->previewCanvas, wxRect(room), folder + "/fibre_preview.png");
        ASSERT_TRUE(shot.IsOk());
        const wxRect box = DsMapBox(shot, true);
        DsExpectShape(box, 1, 1, "the preview");
        DsExpectFitted(box, room, 0.9, "the preview");
        // The cladding's circle, drawn in white over the dark map: as wide
        // as it is high (the mode's bright spot at the centre left out).
        int x0 = shot.GetWidth(), x1 = -1, y0 = shot.GetHeight(), y1 = -1;
        const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
        for (int y = box.y + 1; y < box.GetBottom(); ++y)
            for (int x = box.x + 1; x < box.GetRight(); ++x) {
                const bool white = shot.GetRed(x, y) > 200 && shot.GetGreen(x, y) > 200 && shot.GetBlue(x, y) > 200;
                if (!white || std::hypot(x - cx, y - cy) < 0.3 * box.height) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GT(x1, x0) << "no circle drawn";
        EXPECT_GT(y1 - y0, box.height * 8 / 10) << "the circle is not the cladding's";
        EXPECT_NEAR(x1 - x0, y1 - y0, 2) << "the circle is drawn as an ellipse";
    }));
}

// The wire's editor: the 2 x 2 um window square and the 0.48 x 0.22 um
// wire of its shape, centred with a small margin; the right-click menu's
// Zoom > In doubles it about the click, Zoom > Fit window brings the first
// view back, and another shape of the window keeps the scale.
TEST_F(DrawnToScale, WireEditorShowsTheWireToScale)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    wxFrame* frame = WindowOf(Guide());
    uiCanvas* canvas = nullptr;
    for (wxWindow* w : frame->GetChildren())
        if (auto* c = dynamic_cast<uiCanvas*>(w)) canvas = c;
    ASSERT_TRUE(canvas);
    auto measure = [&](const std::string& shot, wxRect& window, wxRect& wire) {
        frame->Raise();
        desk::Settle();
        const wxRect area = canvas->getDrawingArea();
        const wxImage img = Grab(canvas, area, folder + "/" + shot);
        ASSERT_TRUE(img.IsOk());
        window = DsFillBox(img, 0);
        wire = DsFillBox(img, 1);
    };
    wxRect window, wire;
    ASSERT_NO_FATAL_FAILURE(measure("wire_editor.png", window, wire));
    DsExpectShape(window, 2, 2, "the guide's window");
    DsExpectShape(wire, 0.48, 0.22, "the wire");
    DsExpectFitted(window, canvas->getDrawingArea().GetSize(), 0.85, "the guide's window");

    // The right-click menu's Zoom > In, about the wire's centre.
    auto zoom = [&](char entry) {
        desk::Activate(frame);
        const wxRect area = canvas->getDrawingArea();
        ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(wxPoint(area.x + wire.x + wire.width / 2,
                                                                   area.y + wire.y + wire.height / 2))));
        PlKeysLater({'z', entry});
        desk::Sim().MouseClick(wxMOUSE_BTN_RIGHT);
        desk::Settle(40);
    };
    ASSERT_NO_FATAL_FAILURE(zoom('i'));
    wxRect w2, wire2;
    ASSERT_NO_FATAL_FAILURE(measure("wire_zoomed.png", w2, wire2));
    EXPECT_NEAR(wire2.width, 2 * wire.width, 3) << "Zoom > In did not double the wire";
    DsExpectShape(wire2, 0.48, 0.22, "the wire zoomed in");
    ASSERT_NO_FATAL_FAILURE(zoom('f'));
    ASSERT_NO_FATAL_FAILURE(measure("wire_fitted.png", w2, wire2));
    EXPECT_NEAR(w2.width, window.width, 2) << "Zoom > Fit window";
    EXPECT_NEAR(w2.x, window.x, 2) << "Zoom > Fit window";

    // A wide window and a tall one.
    for (const wxSize& s : {wxSize(900, 420), wxSize(420, 760)}) {
        SCOPED_TRACE(std::to_string(s.x) + " x " + std::to_string(s.y));
        frame->SetSize(s);
        desk::Settle();
        ASSERT_NO_FATAL_FAILURE(measure("wire_editor_" + std::to_string(s.x) + ".png", w2, wire2));
        DsExpectShape(w2, 2, 2, "the guide's window");
        DsExpectShape(wire2, 0.48, 0.22, "the wire");
        DsExpectFitted(w2, canvas->getDrawingArea().GetSize(), 0.85, "the guide's window");
    }
    frame->Close(true);
    desk::Settle();
}

// The slice editor of the rib and of the three-slice slab: the guide drawn
// to scale, fitted and centred in the slice pane.
TEST_F(DrawnToScale, SliceEditorOpensFittedToTheGuide)
{
    const struct {
        const char* file;
        double width, height;
    } cases[] = {{"waveguides/si_rib.prj", 4.5, 3.22}, {"waveguides/u_slab3.prj", 0.6, 4.22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenExample(c.file);
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
        wxFrame* frame = WindowOf(Guide());
        uiCanvas* slices = nullptr;
        for (wxWindow* w : frame->GetChildren())
            if (auto* s = dynamic_cast<uiCanvas*>(w))
                if (!slices || s->GetPosition().x < slices->GetPosition().x) slices = s;
        ASSERT_TRUE(slices);
        frame->Raise();
        desk::Settle();
        const wxRect area = slices->getDrawingArea();
        const wxImage img = Grab(slices, area, folder + "/" + fs::path(c.file).stem().string() + "_slices.png");
        ASSERT_TRUE(img.IsOk());
        const wxRect box = DsFillBox(img, 0);
        DsExpectShape(box, c.width, c.height, "the guide");
        DsExpectFitted(box, area.GetSize(), 0.85, "the guide");
        frame->Close(true);
        Manager()->ProjectCloseAll();
        desk::Settle();
    }
}

}  // namespace
