// The draw options of a chart as a user sets them: the inspect dialog's
// 2-D plot, Options > Draw, the pen "red" clicked in the dialog's radio box
// and the text size typed, OK; then a text and a line added with the
// chart's Add menu.  What the chart draws from then on is drawn in that pen
// and at that size: read from the chart's display list (what every paint,
// print and export plays back) and from the pixels of the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "../../../inprocess_app.h"
#include "../desktop_fixture.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"

namespace drawoptions {

// One record of a display list.
struct Record {
    char kind;
    int32_t a[4];
    std::string text;
};
std::vector<Record> Records(const zvPrimData& list, uint32_t from = 0)
{
    std::vector<Record> out;
    for (uint32_t at = from; list.buffer && at + 12 <= list.end;) {
        int32_t length = 0;
        std::memcpy(&length, list.buffer + at, 4);
        if (length < 12 || at + uint32_t(length) > list.end) break;
        Record r{char(list.buffer[at + 4]), {0, 0, 0, 0}, {}};
        std::memcpy(r.a, list.buffer + at + 8, std::min<size_t>(16, size_t(length) - 12));
        if (r.kind == '[') r.text = reinterpret_cast<const char*>(list.buffer + at + 16);
        out.push_back(r);
        at += uint32_t(length);
    }
    return out;
}

// The state a playback of the list has when it reaches the record
// `upTo`: the pen selected and the text size.
struct State {
    int pen = 1, size = -1;
};
State StateAt(const std::vector<Record>& records, size_t upTo)
{
    State s;
    for (size_t i = 0; i < upTo && i < records.size(); ++i) {
        if (records[i].kind == 'W') s.pen = records[i].a[0];
        if (records[i].kind == 'Y') s.size = records[i].a[2];
    }
    return s;
}

// The centre (client coordinates) of item `item` of a radio box, found by
// asking the box which item lies under each point.
bool ItemCentre(wxRadioBox* box, int item, wxPoint& at)
{
    const wxSize size = box->GetClientSize();
    long n = 0, sx = 0, sy = 0, x0 = size.x;
    for (int y = 0; y < size.y; y += 2)
        for (int x = 0; x < size.x; x += 2)
            if (box->GetItemFromPoint(box->ClientToScreen(wxPoint(x, y))) == item ||
                box->GetItemFromPoint(wxPoint(x, y)) == item) {
                ++n;
                sx += x;
                sy += y;
                x0 = std::min<long>(x0, x);
            }
    if (n == 0) return false;
    // The mark at the item's left end.
    at = wxPoint(int(x0) + 8, int(sy / n));
    return true;
}

// The pixels of an image near enough to a colour.
int PixelsOf(const wxImage& im, const wxColour& c)
{
    int n = 0;
    for (int y = 0; y < im.GetHeight(); ++y)
        for (int x = 0; x < im.GetWidth(); ++x)
            n += std::abs(im.GetRed(x, y) - c.Red()) + std::abs(im.GetGreen(x, y) - c.Green()) +
                     std::abs(im.GetBlue(x, y) - c.Blue()) <
                 60;
    return n;
}

class DrawOptions : public desk::Fixture {
protected:
    // The mode finder opened from the guide's window, the slab's TE0 homed
    // and taken into its list, the inspect dialog opened on it and handed
    // to work; the finder closes keeping nothing.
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
    // The chart frame a plot button opened.
    static zvFrame* NewPlot(const std::set<wxWindow*>& before)
    {
        zvFrame* found = nullptr;
        desk::Until([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* f = dynamic_cast<zvFrame*>(w))
                    if (!before.count(w) && desk::OnScreen(f)) found = f;
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(DrawOptions, PenAndTextSizeTakeEffectOnWhatIsDrawnNext)
{
    OpenExample("waveguides/u_slab3.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    ASSERT_NO_FATAL_FAILURE(InInspectDialog([&](wxDialog* inspect) {
        const std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        desk::Press(inspect, "IDC_PLOT2D");
        zvFrame* plot = NewPlot(before);
        ASSERT_TRUE(plot) << "2D plot opened no chart\n" << Boxes();
        plot->SetSize(60, 60, 700, 560);
        desk::Settle();
        zvCanvas* canvas = plot->GetCanvas();
        ASSERT_TRUE(canvas);
        zvZentavisW* chart = canvas->GetCurWidget();
        ASSERT_TRUE(chart);

        // Options > Draw: "red" clicked, the text size 26 typed, OK.
        std::string title;
        int penShown = -1;
        dialogs.answers.push_back([&](wxDialog* d) {
            title = std::string(d->GetTitle().utf8_str());
            auto* pen = wxDynamicCast(desk::Control(d, "IDC_ZVPEN"), wxRadioBox);
            ASSERT_TRUE(pen);
            penShown = pen->GetSelection();
            const int red = pen->FindString("red");
            ASSERT_NE(red, wxNOT_FOUND);
            wxPoint at;
            ASSERT_TRUE(ItemCentre(pen, red, at)) << "no item red on the screen";
            desk::Click(pen, at);
            ASSERT_TRUE(desk::Until([&] { return pen->GetSelection() == red; })) << "the click chose no red";
            desk::Type(d, "IDC_ZVSIZE", "26");
            desk::Press(d, "IDOK");
        });
        desk::Menu(plot, "Options", "Draw");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Options > Draw opened no dialog";
        desk::Settle();
        EXPECT_EQ(title, "Zentavis Options");
        EXPECT_EQ(penShown, 1) << "the dialog showed another pen than the chart's (black)";
        EXPECT_EQ(chart->GetDC().curPen, 4);
        EXPECT_EQ(chart->GetDC().size, 26);

        // Add > Text: "abc" typed into the box, OK, then a click on the
        // chart places it.
        dialogs.answers.push_back([&](wxDialog* d) {
            auto* t = desk::FirstChild<wxTextCtrl>(d);
            ASSERT_TRUE(t);
            desk::Click(t);
            desk::Sim().Char('a', wxMOD_CONTROL);
            desk::Settle(2);
            desk::Sim().Text("abc");
            desk::Settle(5);
            wxWindow* ok = d->FindWindow(wxID_OK);
            ASSERT_TRUE(ok);
            desk::Click(ok);
        });
        const uint32_t textFrom = chart->GetList()->end;
        desk::Menu(plot, "Add", "Text");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "Add > Text asked for no text";
        desk::Settle();
        const wxSize cs = canvas->GetClientSize();
        desk::Click(canvas, wxPoint(cs.x / 3, cs.y / 3));
        ASSERT_TRUE(desk::Until([&] { return chart->GetList()->end > textFrom; })) << "the click placed no text";
        desk::Settle();

        // Add > Line: dragged across the chart.
        const uint32_t lineFrom = chart->GetList()->end;
        desk::Menu(plot, "Add", "Line");
        desk::Settle();
        ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(wxPoint(cs.x / 4, cs.y * 2 / 3))));
        desk::Sim().MouseDown();
        desk::Settle(5);
        ASSERT_TRUE(desk::PointerTo(canvas->ClientToScreen(wxPoint(cs.x * 3 / 4, cs.y * 2 / 3 + 10))));
        desk::Settle(5);
        desk::Sim().MouseUp();
        ASSERT_TRUE(desk::Until([&] { return chart->GetList()->end > lineFrom; })) << "the drag drew no line";
        desk::Settle();

        const std::vector<Record> all = Records(*chart->GetList());
        size_t text = all.size(), line = all.size();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == '[' && all[i].text == "abc") text = i;
        const std::vector<Record> lineRecords = Records(*chart->GetList(), lineFrom);
        for (size_t i = 0, n = all.size() - lineRecords.size(); i < lineRecords.size(); ++i)
            if (lineRecords[i].kind == 'Q') {
                line = n + i;
                break;
            }
        ASSERT_LT(text, all.size()) << "no text abc recorded";
        ASSERT_LT(line, all.size()) << "no line recorded";
        EXPECT_EQ(StateAt(all, text).pen, 4) << "the text's pen";
        EXPECT_EQ(StateAt(all, text).size, 26) << "the text's size";
        EXPECT_EQ(StateAt(all, line).pen, 4) << "the line's pen";

        // On the screen: red ink where the chart drew none before.
        ASSERT_GT(inproc::Screenshot(canvas, "drawoptions.png"), 3);
        wxImage im;
        ASSERT_TRUE(
            im.LoadFile(wxString(ZR_BINARY_DIR) + "/tests/windows_desktop_plots/drawoptions.png", wxBITMAP_TYPE_PNG));
        EXPECT_GT(PixelsOf(im, zvColourPaletteColour(4)), 100) << "no red ink on the chart";
        plot->Close(true);
        desk::Settle();
    }));
    EXPECT_EQ(dialogs.boxes.size(), 1u) << Boxes();
}

}  // namespace drawoptions
