// Annotations placed as a user places them: the menu command arms the tool,
// posted mouse events drag it, the release records it; the rubber band is
// an overlay while dragging; Undo takes exactly the annotation away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwindows.h"
#include "zv_env.h"

namespace {

// Drives a real frame and canvas with hand-made events that ProcessEvent handles before it
// returns, so each line of a test sees the finished effect of the line before. A test notes the
// end of the display list as its mark, arms a tool through the menu, sends press, motion and
// release in that order, and then reads the records behind the mark. Pictures are painted into
// bitmaps and compared with the records' positions or with each other. The fixture gives each test
// its own window with one line already drawn.
void Mouse(zvCanvas* c, wxEventType type, int x, int y, bool left)
{
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    // The event type alone carries no button state, so it is set by hand: true while pressing and
    // dragging, false for the release.
    e.m_leftDown = left;
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void Menu(zvFrame* f, int id)
{
    // The handler runs inside this call. For command 11006 that includes the modal box, so Menu
    // does not return there until the box is closed.
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->GetEventHandler()->ProcessEvent(e);
}

wxImage Picture(zvCanvas* c)
{
    const wxSize s = c->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        // The inner scope ends the memory DC before the conversion, because a bitmap should not be
        // read while it is still selected into a DC.
        wxMemoryDC dc(bmp);
        c->PaintAll(dc);
    }
    return bmp.ConvertToImage();
}

bool SamePicture(const wxImage& a, const wxImage& b)
{
    // The sizes are compared first, so that memcmp reads buffers of equal length. The data holds
    // three bytes per pixel; alpha is not compared.
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3) == 0;
}

// The bytes 1 and 2 (the text alignment) of the last record of a list.
std::pair<int, int> LastAlignment(const zvPrimData& list)
{
    int32_t len = 0;
    // A record's length stands in the last four bytes of the list, so stepping back by it from the
    // end reaches the record's start. The list must hold at least one record; memcpy avoids an
    // unaligned read.
    std::memcpy(&len, list.buffer + list.end - 4, 4);
    const unsigned char* r = list.buffer + list.end - unsigned(len);
    return {r[5], r[6]};
}

class Annotations : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        win = new zvZentavis(nullptr, "annotations", 640, 480);
        zvtest::Pump();
        canvas = win->GetCanvas();
        // This line gives the picture some content that an undo has to leave in place. The text
        // size 18 and aspect 1 set below are the values the arrow test passes to ExpectedHead.
        win->MoveToW(200, 300);
        win->LineToW(7000, 5500);
        win->SetTextStyle(0, 0, 18, -1);
        win->aspect = 1;
    }
    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion; pumping the events afterwards
        // lets it go before the next test starts.
        win->Destroy();
        zvtest::Pump();
    }
    // world units of a pixel, as the canvas converts them
    int WX(int px) const
    {
        // The area is read at each call because it depends on the window's real size. With an area
        // 640 pixels wide, pixel 100 becomes 100 * 8000 / 640 = 1250; fractions are cut off.
        const RectT<int> a = canvas->GetArea();
        return int(px * 8000.0 / (a.x2 - a.x1));
    }
    int WY(int py) const
    {
        const RectT<int> a = canvas->GetArea();
        return int(py * 6000.0 / (a.y2 - a.y1));
    }

    zvZentavis* win = nullptr;
    zvCanvas* canvas = nullptr;
};

// The head as the canvas is to draw it: barbs s * H / 1000 long at
// +-atan 0.7 from the reversed shaft, in the aspect-corrected frame.
std::vector<int> ExpectedHead(int x0, int y0, int x1, int y1, float a, int s)
{
    // For a shaft from (0, 0) to (1000, 0) with a = 1 and s = 18, m is -1000 and d is 0, so u =
    // -1000, v = 700, len = 1220.7 and k = 0.0885. The barbs end at (911, 61) and (911, -61). The
    // two ends must differ, or len is zero.
    const int m = int((x0 - x1) * a), d = y0 - y1;
    const float u = float(m + 0.7 * d), v = float(d - 0.7 * m);
    const float len = std::sqrt(u * u + v * v);
    const float k = float(s) / len * 6000.0f / 1000.0f;
    // The order is first barb, tip, second barb, as the records come. Dividing by a takes the x
    // parts back out of the aspect-corrected frame, and one k serves both barbs because they are
    // equally long.
    return {int(x1 + k * u / a), int(y1 + k * v), x1, y1, int(x1 + (m - 0.7 * d) * k / a), int(y1 + (d + 0.7 * m) * k)};
}

TEST_F(Annotations, TheArrowHeadOfAFlatArrowHasBarbsOfTheTextSize)
{
    zvZentavisW w;
    w.SetTextStyle(0, 0, 18, -1);
    w.aspect = 1;
    const unsigned mark = w.GetList()->end;
    zvArrowHead(w, 0, 0, 1000, 0);
    const std::vector<zvtest::Record> r = zvtest::Records(*w.GetList(), mark);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, 'P');
    EXPECT_EQ(r[0].args, (std::vector<int>{911, 61}));
    EXPECT_EQ(r[1].args, (std::vector<int>{1000, 0}));
    EXPECT_EQ(r[2].args, (std::vector<int>{911, -61}));
    // 108 world units long, 35 degrees off the shaft
    EXPECT_NEAR(std::hypot(1000 - 911.5, 61.9), 108, 1);
    EXPECT_NEAR(std::atan2(61.9, 88.5) * 180 / M_PI, std::atan(0.7) * 180 / M_PI, 0.5);
}

TEST_F(Annotations, AnArrowDraggedWithTheMouseIsRecordedAndUndoRemovesExactlyIt)
{
    const wxImage before = Picture(canvas);
    const unsigned mark = win->GetList()->end;
    Menu(win, 11008);
    EXPECT_EQ(canvas->ArmedAnnotation(), 2);
    Mouse(canvas, wxEVT_LEFT_DOWN, 100, 120, true);
    EXPECT_TRUE(canvas->AnnotationDragging());
    Mouse(canvas, wxEVT_MOTION, 250, 200, true);
    Mouse(canvas, wxEVT_MOTION, 300, 220, true);
    // the rubber band is an overlay: on the picture, not in the list
    EXPECT_EQ(win->GetList()->end, mark);
    const wxImage during = Picture(canvas);
    int darkOnBand = 0;
    // The band falls one pixel for every two across, so t = 20 looks at (120, 130). Nine places
    // with three pixels each are read, clear of both ends, which leaves room for the band to lie a
    // pixel off.
    for (int t = 20; t <= 180; t += 20) {
        const int x = 100 + t, y = 120 + t / 2;
        for (int dy = -1; dy <= 1; ++dy) darkOnBand += !zvtest::IsWhite(during, x, y + dy);
    }
    EXPECT_GE(darkOnBand, 5);
    Mouse(canvas, wxEVT_LEFT_UP, 300, 220, false);
    EXPECT_FALSE(canvas->AnnotationDragging());
    // The release also disarms the tool, so each further annotation needs its own menu command.
    EXPECT_EQ(canvas->ArmedAnnotation(), 0);
    const std::vector<zvtest::Record> r = zvtest::Records(*win->GetList(), mark);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].kind, 'W');
    EXPECT_EQ(r[1].kind, 'P');
    EXPECT_EQ(r[1].args, (std::vector<int>{WX(100), WY(120)}));
    EXPECT_EQ(r[2].kind, 'Q');
    EXPECT_EQ(r[2].args, (std::vector<int>{WX(300), WY(220)}));
    const std::vector<int> head = ExpectedHead(WX(100), WY(120), WX(300), WY(220), 1, 18);
    EXPECT_EQ(r[3].kind, 'P');
    EXPECT_EQ(r[3].args, (std::vector<int>{head[0], head[1]}));
    EXPECT_EQ(r[4].args, (std::vector<int>{head[2], head[3]}));
    EXPECT_EQ(r[5].args, (std::vector<int>{head[4], head[5]}));
    // The release stores where the list ended before the arrow; undo cuts the list back to that
    // point.
    EXPECT_EQ(win->GetList()->undoMark, mark);
    const wxImage after = Picture(canvas);
    EXPECT_FALSE(SamePicture(before, after));
    Menu(win, 11009);
    EXPECT_EQ(win->GetList()->end, mark);
    EXPECT_TRUE(SamePicture(before, Picture(canvas))) << "undo leaves the picture as it was";
}

TEST_F(Annotations, AnArrowOfNoLengthHasNoHeadAndALineHasNone)
{
    struct Case {
        int command, x2, y2;
        size_t records;
    };
    // An arrow released where it was pressed keeps the three records of its shaft but gets no
    // head. A real arrow adds three for the head, which makes six.
    const Case cases[] = {{11008, 100, 120, 3}, {11007, 400, 300, 3}, {11008, 400, 300, 6}};
    for (const Case& k : cases) {
        // Earlier annotations stay in the list, so the mark is taken anew for each case.
        const unsigned mark = win->GetList()->end;
        Menu(win, k.command);
        Mouse(canvas, wxEVT_LEFT_DOWN, 100, 120, true);
        Mouse(canvas, wxEVT_MOTION, k.x2, k.y2, true);
        Mouse(canvas, wxEVT_LEFT_UP, k.x2, k.y2, false);
        EXPECT_EQ(zvtest::Records(*win->GetList(), mark).size(), k.records) << k.command << " " << k.x2;
    }
}

TEST_F(Annotations, TextIsPlacedAtTheReleasePointWithAlignmentZero)
{
    // A non-zero alignment is set first, so that the zeros found in the record must come from the
    // placing itself.
    win->TextAlign(2, 3);
    const unsigned mark = win->GetList()->end;
    testgui::RunAnswered(
        [&] {
            Menu(win, 11006);
            return 0;
        },
        [](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Zentavis");
            for (wxWindow* c : d->GetChildren())
                if (auto* t = wxDynamicCast(c, wxTextCtrl)) t->SetValue("peak here");
            testgui::ClickButton(d->FindWindow(wxID_OK));
        });
    ASSERT_EQ(canvas->ArmedAnnotation(), 3);
    Mouse(canvas, wxEVT_LEFT_DOWN, 200, 200, true);
    Mouse(canvas, wxEVT_MOTION, 320, 260, true);
    const wxImage during = Picture(canvas);
    // the text box's bottom-left corner follows the pointer: its lower
    // edge runs right from there
    int dark = 0;
    for (int x = 321; x <= 340; ++x)
        for (int y = 259; y <= 261; ++y) dark += !zvtest::IsWhite(during, x, y);
    EXPECT_GE(dark, 5);
    int left = 0;
    // Columns 319 and 320 are left out, so the thickness of the box's own edge at the pointer is
    // not counted.
    for (int x = 300; x <= 318; ++x)
        for (int y = 259; y <= 261; ++y) left += !zvtest::IsWhite(during, x, y);
    EXPECT_EQ(left, 0) << "nothing left of the corner";
    // The release lies away from both the press and the last motion, so the recorded position can
    // only have come from the release.
    Mouse(canvas, wxEVT_LEFT_UP, 330, 270, false);
    const std::vector<zvtest::Record> r = zvtest::Records(*win->GetList(), mark);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().kind, '[');
    EXPECT_EQ(r.back().text, "peak here");
    EXPECT_EQ(r.back().args, (std::vector<int>{WX(330), WY(270)}));
    EXPECT_EQ(LastAlignment(*win->GetList()), std::make_pair(0, 0));
    // a cancelled box arms nothing
    testgui::RunAnswered(
        [&] {
            Menu(win, 11006);
            return 0;
        },
        [](wxDialog* d) { d->EndModal(wxID_CANCEL); });
    EXPECT_EQ(canvas->ArmedAnnotation(), 0);
}

}  // namespace
