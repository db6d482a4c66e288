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
        hook.answers.push_back([this, work](wxDialog* d) {
            desk::Type(d, "IDC_RGUESS", "2.8477");
            desk::Press(d, "IDC_HOME");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            desk::Press(d, "IDC_TO_ROOTLIST");
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            ASSERT_EQ(l->GetCount(), 1u) << Boxes();
            hook.answers.push_back([work](wxDialog* inspect) {
                work(inspect);
                if (!::testing::Test::HasFatalFailure()) desk::Press(inspect, "IDOK");
            });
            desk::Press(d, "IDC_INSPECT");
            ASSERT_TRUE(desk::Until([&] { return !desk::Shown<InspectDlg>(); }));
            hook.answers.push_back(hook.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return hook.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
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
        hook.answers.push_back([&](wxDialog* d) {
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
        hook.answers.push_back(desk::ChooseFile(file));
        desk::Menu(plot, "Export", "Image");
        ASSERT_TRUE(desk::Until([&] { return hook.answers.empty(); })) << "Export > Image opened no dialog";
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
            hook.answers.push_back([&](wxDialog* d) {
                title = std::string(d->GetTitle().utf8_str());
                desk::Press(d, "IDOK");
            });
            desk::Menu(plot, "Options", "Draw");
            EXPECT_TRUE(desk::Until([&] { return hook.answers.empty(); })) << "Options > Draw opened no dialog";
            hook.answers.clear();
            desk::Settle();

            // The right-click menu's first entry, Draw Options, by keys.
            title.clear();
            hook.answers.push_back([&](wxDialog* d) {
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
            EXPECT_TRUE(desk::Until([&] { return hook.answers.empty(); })) << "the right-click menu opened no dialog";
            hook.answers.clear();
            desk::Settle();
            plot->Close(true);
            desk::Settle();
        }
    }));
    // The one box is the finder's question on closing.
    EXPECT_EQ(hook.boxes.size(), 1u) << Boxes();
}

class SectionsWindow : public Plots {};

// The sections window opened over the modal inspect dialog answers the
// pointer and the keyboard: "plot Hsec" opens the horizontal section's
// chart, a click on the Plot Life box's "long" takes it, and Tab walks from
// the position field to the next control.
TEST_F(SectionsWindow, ButtonsRadioBoxAndTabAnswer)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        const auto before = Windows();
        desk::Press(inspect, "IDC_PLOTSEC");
        wxFrame* frame = nullptr;
        zvQuadSashCanvas* canvas = nullptr;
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
        frame->Close(true);
        desk::Settle();
    }));
    EXPECT_EQ(hook.boxes.size(), 1u) << Boxes();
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
    hook.answers.push_back(desk::ChooseFile((fs::path(ZR_SOURCE_DIR) / "examples/materials/silicon.mat").string()));
    desk::Press(d, "IDC_LOADMAT");
    ASSERT_TRUE(desk::Until([&] { return hook.answers.empty() && d->GetDatabase() != nullptr; })) << Boxes();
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
    hook.answers.push_back([&](wxDialog* dlg) {
        desk::Key('s', wxMOD_ALT);
        desk::Press(dlg, "IDOK");
    });
    hook.answers.push_back(desk::ChooseFile(svg));
    desk::Menu(frame, "Image", "Export");
    ASSERT_TRUE(desk::Until([&] { return hook.answers.empty(); }));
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
    hook.answers.push_back([&](wxDialog* dlg) {
        desk::Key('b', wxMOD_ALT);
        desk::Key('f', wxMOD_ALT);
        desk::Type(dlg, "IDC_EXPXPIXELS", "600");
        desk::Type(dlg, "IDC_EXPYPIXELS", "400");
        desk::Press(dlg, "IDOK");
    });
    hook.answers.push_back(desk::ChooseFile(bmp));
    desk::Menu(frame, "Image", "Export");
    ASSERT_TRUE(desk::Until([&] { return hook.answers.empty(); }));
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
