// Start-up and shut-down of the chart library, its error box, its version
// check and its monochrome fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// A test may leave the library closed, so it is started again, if need be, both before and after
// each test. A library that is already running is left as it is.
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
        if (!zvIsInitialised()) zvInitialise(nullptr, nullptr);
    }
    void TearDown() override
    {
        zvErrorRaised = 0;
        if (!zvIsInitialised()) zvInitialise(nullptr, nullptr);
    }
};

TEST_F(Library, VersionCheckAcceptsOnlyItsOwnVersion)
{
    struct Row {
        int expected, result;
        const char* text;  // null: buffer untouched
    };
    // Both an older and a newer number are refused: the check asks for equality, not for a lowest
    // version.
    const Row rows[] = {{104, 0, nullptr},
                        {103, 1, "The file ZID32.DLL is version 104, expected 103\n"},
                        {105, 1, "The file ZID32.DLL is version 104, expected 105\n"},
                        {0, 1, "The file ZID32.DLL is version 104, expected 0\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        // The known text shows whether the call wrote anything. The longest message takes 48
        // characters and its terminating zero, which fits the 64.
        char buf[64] = "untouched";
        EXPECT_EQ(zvCheckVersion(buf, r.expected), r.result);
        EXPECT_STREQ(buf, r.text ? r.text : "untouched");
    }
}

TEST_F(Library, ErrorShowsAnOwnerlessExclamationBoxAndRaisesTheFlag)
{
    // The null second argument is what makes the box ownerless.
    zvError("something broke", nullptr);
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "something broke");
    EXPECT_EQ(zvtest::Boxes()[0].caption, "Zentavis Error");
    EXPECT_TRUE(zvtest::Boxes()[0].style & wxICON_EXCLAMATION);
    EXPECT_TRUE(zvtest::Boxes()[0].style & wxOK);
    EXPECT_EQ(zvErrorRaised, 1);
}

TEST_F(Library, SecondStartBuildsNothingAgainButTakesTheNewFolderAndErrorRecord)
{
    // The addresses are kept from before the second start. Finding the same ones afterwards shows
    // that the brushes and the palette were not built again.
    const wxBrush* fill = zvStockFill(false, 2);
    const wxBrush* mono = zvStockFill(true, 3);
    const wxBrush* transparent = zvTransparentBrush();
    const wxColour* palette = &zvColourPaletteColour(4);
    ASSERT_NE(fill, nullptr);
    // A chapter that would no longer parse: a second start must not read it.
    std::unique_ptr<char[]> saved(zrLoadUserResource("zvwmwxr", "WXRDATA", zrCoreModule()));
    ASSERT_NE(saved, nullptr);
    static const char broken[] = "<not xrc";
    // The length leaves out the terminating zero of the array.
    zrRegisterResource(zrCoreModule(), "WXRDATA", "zvwmwxr", broken, sizeof broken - 1);
    Error mine;
    zvInitialise("/some/folder", &mine);
    // Static, so the text stays alive after the test, while the registration made from it remains
    // in force.
    static std::string keep;
    keep.assign(saved.get());
    // The good chapter goes back before any check is made, so a failing one can't leave the broken
    // text behind for later starts, which do read it.
    zrRegisterResource(zrCoreModule(), "WXRDATA", "zvwmwxr", keep.data(), keep.size());
    EXPECT_TRUE(zvtest::Boxes().empty());
    EXPECT_EQ(zvStockFill(false, 2), fill);
    EXPECT_EQ(zvStockFill(true, 3), mono);
    EXPECT_EQ(zvTransparentBrush(), transparent);
    EXPECT_EQ(&zvColourPaletteColour(4), palette);
    EXPECT_STREQ(zvDataFolder(), "/some/folder");
    EXPECT_EQ(zvGetErrorRecord(), &mine);
    // The record handed over above is a local variable, so the library must let go of it before
    // the test returns.
    zvInitialise(nullptr, nullptr);  // back to a record of the library's own
    EXPECT_NE(zvGetErrorRecord(), &mine);
    EXPECT_STREQ(zvDataFolder(), "");
}

// After the close every getter checked here gives null, in colour and in monochrome. A start from
// that state must build the objects again, as the fill checked at the end shows.
TEST_F(Library, CloseDownReleasesEverythingAndAStartAfterItBuildsAfresh)
{
    zvZentavis::CloseDown();
    EXPECT_FALSE(zvIsInitialised());
    for (int s = 0; s < ZV_STOCK_FILLS; ++s) {
        EXPECT_EQ(zvStockFill(false, s), nullptr);
        EXPECT_EQ(zvStockFill(true, s), nullptr);
    }
    EXPECT_EQ(zvTransparentBrush(), nullptr);
    EXPECT_EQ(zvGetErrorRecord(), nullptr);
    // Closing a library that is already closed must do no harm.
    Zentavis::CloseDown();  // nothing left: only the clean-up runs
    EXPECT_FALSE(zvIsInitialised());
    zvInitialise(nullptr, nullptr);
    EXPECT_TRUE(zvIsInitialised());
    EXPECT_NE(zvStockFill(true, 4), nullptr);
    EXPECT_EQ(zvAxisSubTicks, 1);
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(Library, PalettesHoldTheTwentySixColoursAndTheirMonochromeStandIns)
{
    struct Row {
        int n;
        unsigned char r, g, b;
        const char* name;
    };
    const Row rows[] = {{0, 255, 255, 255, "White"},     {2, 0, 0, 255, "Blue"},
                        {10, 255, 128, 128, "Brown"},    {11, 125, 0, 0, "Dark Red"},
                        {19, 128, 160, 255, "Light Blue"}, {25, 192, 208, 255, "Pale Blue"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zvColourPaletteColour(r.n), wxColour(r.r, r.g, r.b));
        EXPECT_STREQ(zvColourNames()[r.n], r.name);
    }
    for (int i = 0; i < ZV_PALETTE_SIZE; ++i) {
        // In monochrome only entries 0 and 8 stay white; the others become black.
        const bool white = i == 0 || i == 8;
        EXPECT_EQ(zvMonoPaletteColour(i), white ? *wxWHITE : *wxBLACK) << i;
    }
}

// In monochrome drawing fills 2, 3 and 4 are the three 8 x 8 stipples.
// Each row byte lists the pixels left to right from its lowest bit; a set
// bit is white.  Where the pattern starts is the device's business, so the
// picture is compared with every shift of the pattern.
TEST_F(Library, MonochromeFillsTwoThreeAndFourShowTheirStipples)
{
    // In the first pattern 0xEE has bits 0 and 4 clear, so that row is white but for black pixels
    // in columns 0 and 4. Rows of 0xFF are all white.
    const unsigned char patterns[3][8] = {{0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF},
                                          {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
                                          {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k + 2);
        zvZentavisW w;
        w.GetDC().mono = true;
        w.SelectPen(-1);
        w.SelectFill(k + 2);
        w.FillRectangleW(0, 0, 8000, 6000);
        const wxImage img = zvtest::Play(w, 64, 48);
        bool found = false;
        // The pattern repeats every 8 pixels both ways, so these 64 shifts cover every possible
        // start. The search ends at the first that fits.
        for (int sy = 0; sy < 8 && !found; ++sy)
            for (int sx = 0; sx < 8 && !found; ++sx) {
                bool all = true;
                // The square from 16 to 31 holds two periods in each direction, so the repeat is
                // checked as well as the pattern.
                for (int y = 16; y < 32 && all; ++y)
                    for (int x = 16; x < 32 && all; ++x) {
                        // With no shift, pixel (16, 16) falls on row 0, bit 0. For 0xEE that bit
                        // is clear, so black is expected there, and white at (17, 16).
                        const bool set = (patterns[k][(y + sy) % 8] >> ((x + sx) % 8)) & 1;
                        const bool white = zvtest::IsWhite(img, x, y);
                        const bool black = img.GetRed(x, y) == 0 && img.GetGreen(x, y) == 0 && img.GetBlue(x, y) == 0;
                        // A grey or coloured pixel is neither white nor black and so rules out the
                        // shift.
                        all = set ? white : black;
                    }
                found = all;
            }
        // A picture of one period for the failure message: # is white, a dot has no red, and ? is
        // anything else.
        std::string rows;
        for (int y = 16; y < 24; ++y) {
            for (int x = 16; x < 24; ++x)
                rows += zvtest::IsWhite(img, x, y) ? '#' : (img.GetRed(x, y) == 0 ? '.' : '?');
            rows += '\n';
        }
        EXPECT_TRUE(found) << "no shift of the pattern matches the fill:\n" << rows;
    }
    // Turns the monochrome palette off again, so the tests that follow start in colour.
    zvUseMonoPalette(false);
}

TEST_F(Library, TheMenuBarsCarryTheirCommands)
{
    struct Row {
        const char* bar;
        int id;
        const char* label;
    };
    // The labels are compared with their & marks, so the keyboard letters are part of the check.
    const Row rows[] = {{"ZVFMenuBar", 11004, "&Close"},          {"ZVMenuBar", 11017, "&Image"},
                        {"ZVMenuBar", 11011, "&Draw"},            {"ZVChartMenuBar", 11018, "&Hide dataset..."},
                        {"ZVArrayMenuBar", 11030, "3D &Viewpoint"}, {"ZVVectorMenuBar", 11031, "&Display Options"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bar);
        // A menu bar loaded without a parent belongs to the caller, hence the unique_ptr.
        std::unique_ptr<wxMenuBar> bar(wxXmlResourceStat::Get()->resource()->LoadMenuBar(r.bar));
        ASSERT_NE(bar, nullptr);
        wxMenuItem* item = bar->FindItem(r.id);
        ASSERT_NE(item, nullptr) << r.id;
        EXPECT_EQ(item->GetItemLabel(), r.label);
    }
    zvZentavisW w;
    w.CreateMenus();
    ASSERT_NE(w.GetMenuBar(), nullptr);
    EXPECT_NE(w.GetMenuBar()->FindItem(11002), nullptr);
    ASSERT_NE(w.GetPopupMenu(), nullptr);
    EXPECT_TRUE(w.GetPopupMenu()->FindItem(11036)->IsCheckable());
    // The bare widget's menu bar offers 11002, but the widget itself does not handle that command
    // and says so by returning false.
    EXPECT_FALSE(w.DoCommand(11002));
}

// Client DCs: a widget without a canvas is refused with a box; nested ones
// that share give the widget back its outer one when the inner one ends.
TEST_F(Library, ClientDCsNeedACanvasAndNestWhenSharing)
{
    // This widget is never linked to a canvas, so its client DC must report that it is not usable,
    // show the box and raise the error flag.
    zvZentavisW lone;
    {
        zvClientDC c(&lone, true);
        EXPECT_FALSE(c.IsOK());
    }
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "widget not registered with a canvas!");
    EXPECT_EQ(zvErrorRaised, 1);

    wxFrame* canvas = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(200, 150));
    zvZentavisW w;
    // The link to the canvas is all that differs from the widget above, and it is enough for a
    // client DC to open.
    w.GetCanvasLink().canvas = canvas;
    {
        zvClientDC outer(&w, true);
        ASSERT_TRUE(outer.IsOK());
        EXPECT_EQ(w.GetActiveClientDC(), &outer);
        {
            zvClientDC inner(&w, true);
            // A sharing DC draws through the outer one's wx DC but is itself the active one until
            // its block ends.
            EXPECT_EQ(inner.GetWXDC(), outer.GetWXDC());
            EXPECT_EQ(w.GetActiveClientDC(), &inner);
        }
        EXPECT_EQ(w.GetActiveClientDC(), &outer);
        w.MoveToW(10, 10);
        w.LineToW(100, 100);  // recorded; shown by the repaint the DC's end asks for
        {
            // Without sharing, a wx DC of its own is made. When it ends no DC is active, even
            // though the outer one still exists, so nesting that must restore the outer DC has to
            // share.
            zvClientDC own(&w, false);
            EXPECT_NE(own.GetWXDC(), outer.GetWXDC());
        }
        EXPECT_EQ(w.GetActiveClientDC(), nullptr) << "an unshared one ends with no active DC";
    }
    EXPECT_EQ(w.GetActiveClientDC(), nullptr);
    // Read after the DCs have ended: what was drawn stays in the widget's list and does not go
    // away with them.
    EXPECT_EQ(w.GetList()->end, 40u);
    // The widget still holds a pointer to this frame, so it is not drawn to after this point.
    canvas->Destroy();
    zvtest::Pump();
}

// Without its menu chapter no chart window can be built: the program ends.
TEST(LibraryDeathTest, MissingMenuChapterEndsTheProgramWithStatusOne)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The statement runs in a child process, so the close and the empty module do not touch the
    // other tests. The library is closed first because a second start would not read the chapter
    // at all. Reaching the exit with status 0 would mean that the start went through, and the test
    // would fail.
    EXPECT_EXIT(
        {
            zvZentavis::CloseDown();
            zvSetResourceModule(zvtest::EmptyModule());
            zvInitialise(nullptr, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Failed to find resource chapter zvwmwxr");
}

}  // namespace
