// The array chart file, its export command and the array chart window: the
// header as written, the data read back from index 1 with the notes, byte
// round trips, the formats the command takes, short and refused files; the
// window opened by the loader and the component windows of a vector chart.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvloadchart.h"
#include "zrcore/zentavis/zvvector.h"
#include "zv_env.h"

namespace {

// Opens in binary so that comparing two results compares the files byte for byte. A file that
// cannot be opened gives an empty string rather than an error; the callers catch that by asserting
// the export or the line count.
std::string ArraySlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits at newlines and drops them; the newline that ends the last line adds no empty entry.
std::vector<std::string> ArrayLines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

// A 3 x 2 array over indices 0.., value 10 i + j + 0.25, with coordinates.
void FillArray(zvArrayW& w, const char* notes)
{
    // The bounds are inclusive, 0..2 by 0..1, and free_farray2D takes the same four. d is freed
    // straight after SetData while the tests go on reading w.data, so they rely on the chart not
    // keeping this pointer.
    float** d = farray2D(0, 2, 0, 1);
    // The last value is d[2][1] = 10 * 2 + 1 + 0.25 = 21.25. Quarters are exact in a float, so the
    // text expected in the file has no rounding tail.
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j) d[i][j] = float(10 * i + j + 0.25);
    w.SetData(d, 0, 2, 0, 1);
    free_farray2D(d, 0, 2, 0, 1);
    const float x[3] = {-1.5f, 0.f, 1.5f}, y[2] = {2.f, 4.5f};
    w.SetXData(x, "x um");
    w.SetYData(y, "y um");
    w.SetZTitle("|E|");
    w.SetGraphTitle("T");
    if (notes) strdupnew(w.notes, notes);
}

// 60 characters in all, used both for the expected output and for the input files written by hand
// below.
const std::string kSeparator = "//" + std::string(58, '-');

// The recorded message boxes and zvErrorRaised outlive a test, so both are reset before each one.
// Destroy() on a top-level window only queues its deletion; TearDown pumps the events so that the
// window is gone before the next test starts.
class ArrayFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override
    {
        zvtest::Pump();
        zvErrorRaised = 0;
    }
};

TEST_F(ArrayFile, TheHeaderAndRowsAreWrittenAsLaidOut)
{
    zvArrayW w;
    FillArray(w, nullptr);
    const std::string path = zvtest::TempPath("array.cht");
    ASSERT_TRUE(w.ExportData(path.c_str()));
    const std::vector<std::string> l = ArrayLines(ArraySlurp(path));
    // Signature, four titles, the counts and the flags make 7 lines; a separator, the x values and
    // a separator make 10; two data rows and the closing separator make 13.
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[0], "ZVCHART2D(1.0) // signature");
    EXPECT_EQ(l[1], "\"T\"   // title");
    EXPECT_EQ(l[2], "\"x um\"   // x-title");
    EXPECT_EQ(l[3], "\"y um\"   // y-title");
    EXPECT_EQ(l[4], "\"|E|\"   // z-title");
    EXPECT_EQ(l[5], "3 2    // nx ny");
    EXPECT_EQ(l[6], "1 1    // x-data? y-data?");
    EXPECT_EQ(l[7], kSeparator);
    EXPECT_EQ(l[8], "-1.5        0           1.5         ");
    EXPECT_EQ(l[9], kSeparator);
    // One line per y value: the y value itself, then the data over x. For j = 0 that is 2, then
    // d[0][0], d[1][0] and d[2][0]. Every number is padded to 11 characters and followed by a
    // space.
    EXPECT_EQ(l[10], "2           0.25        10.25       20.25       ");
    EXPECT_EQ(l[11], "4.5         1.25        11.25       21.25       ");
    EXPECT_EQ(l[12], kSeparator);
}

TEST_F(ArrayFile, DataReadBackStartAtOneWithTheirNotesAndAWriteIsByteIdentical)
{
    zvArrayW w;
    FillArray(w, "measured\nat 1550 nm");
    const std::string a = zvtest::TempPath("a2d.cht"), b = zvtest::TempPath("b2d.cht");
    ASSERT_TRUE(w.ExportData(a.c_str()));
    zvArrayW r;
    ASSERT_TRUE(r.ImportFile(a.c_str()));
    EXPECT_TRUE(zvtest::Boxes().empty());
    // The file holds the counts 3 and 2, not the index bounds, so 0..2 by 0..1 comes back as 1..3
    // by 1..2 and each comparison below shifts both indices by one.
    EXPECT_EQ(r.ixLo, 1);
    EXPECT_EQ(r.ixHi, 3);
    EXPECT_EQ(r.iyLo, 1);
    EXPECT_EQ(r.iyHi, 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j) EXPECT_FLOAT_EQ(r.data[i + 1][j + 1], w.data[i][j]);
    for (int i = 0; i <= 2; ++i) EXPECT_FLOAT_EQ(r.xData[i + 1], w.xData[i]);
    EXPECT_FLOAT_EQ(r.yData[2], 4.5f);
    EXPECT_STREQ(r.notes, "measured\nat 1550 nm");
    EXPECT_STREQ(r.GetGraphTitle(), "T");
    EXPECT_STREQ(r.zTitle, "|E|");
    ASSERT_TRUE(r.ExportData(b.c_str()));
    // r is indexed from 1 and w from 0, so equal bytes also show that the index base leaves no
    // trace in the file.
    EXPECT_EQ(ArraySlurp(a), ArraySlurp(b));
}

TEST_F(ArrayFile, TheExportCommandTakesOnlyAFormatForOneNumber)
{
    zvArray* win = new zvArray(nullptr, "export", nullptr, 400, 300);
    FillArray(*win, nullptr);
    const std::string path = zvtest::TempPath("formats.cht");
    // Static so that the lambda below can use it without a capture.
    static std::string chosen;
    chosen = path;
    zrSaveFileDialogFn old = zrSetExportFileDialog([](wxWindow*, const wxString&, const wxString&, wxString& p) {
        p = wxString::FromUTF8(chosen.c_str());
        return true;
    });
    struct Case {
        const char *typed, *kept, *row;
    };
    // The order matters, because a refused format leaves the last accepted one in place: "%s" and
    // "%g %g" must still show the "%8.3f" of the first case. The export goes on with the kept
    // format.
    const Case cases[] = {{"%8.3f", "%8.3f", "   2.000    0.250   10.250   20.250 "},
                          {"%s", "%8.3f", "   2.000    0.250   10.250   20.250 "},
                          {"%g %g", "%8.3f", "   2.000    0.250   10.250   20.250 "},
                          {"%-11.5g", "%-11.5g", "2           0.25        10.25       20.25       "}};
    for (const Case& k : cases) {
        // The first function opens the modal dialog and blocks there; the second is handed that
        // dialog and has to close it.
        testgui::RunAnswered(
            [&] {
                win->DoCommand(11014);
                return 0;
            },
            [&](wxDialog* d) {
                // An ASSERT in this lambda leaves only the lambda, not the test.
                auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_FORMAT")), wxTextCtrl);
                ASSERT_NE(t, nullptr);
                t->ChangeValue(k.typed);
                testgui::ClickButton(d->FindWindow(wxXmlResource::GetXRCID("IDOK")));
            });
        EXPECT_STREQ(win->exportFormat, k.kept) << k.typed;
        const std::vector<std::string> l = ArrayLines(ArraySlurp(path));
        ASSERT_GT(l.size(), 10u);
        EXPECT_EQ(l[10], k.row) << k.typed;
    }
    // The replacement is global, so the former dialog function goes back before the test ends.
    zrSetExportFileDialog(old);
    win->Destroy();
}

TEST_F(ArrayFile, AWideFormatWritesLargeValuesWholeAndTheyReadBack)
{
    zvArrayW w;
    FillArray(w, nullptr);
    // The values are changed in the chart's own array, after SetData. With "%.100f" the second one
    // takes 140 characters: a sign, 38 digits, the point and 100 decimals.
    w.data[1][0] = 1e30f;
    w.data[2][1] = -3.25e37f;
    w.SetExportFormat("%.100f");
    const std::string path = zvtest::TempPath("wide2d.cht");
    ASSERT_TRUE(w.ExportData(path.c_str()));
    zvArrayW r;
    ASSERT_TRUE(r.ImportFile(path.c_str()));
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j) EXPECT_FLOAT_EQ(r.data[i + 1][j + 1], w.data[i][j]) << i << " " << j;
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ArrayFile, AWriteThatFailsIsReportedNotSaved)
{
    // a chart of no values is refused before any file is made: its file
    // would not read back
    {
        zvArrayW empty;
        const std::string path = zvtest::TempPath("empty2d.cht");
        // Clears what an earlier run may have left, otherwise the check that no file was made
        // could fail for the wrong reason.
        std::remove(path.c_str());
        EXPECT_FALSE(empty.ExportData(path.c_str()));
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, "the chart holds no values to export");
        EXPECT_FALSE(std::ifstream(path).good());
        // Emptied so that the count of 2 further down covers just the two failed writes.
        zvtest::Boxes().clear();
    }
    zvArrayW w;
    FillArray(w, "notes");
    // On Linux /dev/full can be opened, but writing to it fails with "no space left". With
    // buffered output a small file may meet that error only when it is flushed or closed, so the
    // result of those steps has to count too.
    EXPECT_FALSE(w.ExportData("/dev/full"));
    zvChartW c(0, 1);
    const float x[2] = {1, 2};
    c.SetXData(x, "x", 0);
    c.SetYData(x, "y", 0);
    EXPECT_FALSE(c.ExportData("/dev/full", true));
    ASSERT_EQ(zvtest::Boxes().size(), 2u);
    for (const auto& b : zvtest::Boxes()) EXPECT_EQ(b.text, "failed to write file /dev/full");
}

TEST_F(ArrayFile, ShortRefusedAndCorruptFilesAreReported)
{
    // The titles stand here without the trailing remarks that the export adds, so the reader has
    // to accept both forms.
    const std::string head = "ZVCHART2D(1.0) // signature\n\"t\"\n\"x\"\n\"y\"\n\"z\"\n";
    struct Case {
        const char* name;
        std::string text;
        const char* box;
    };
    // After the titles come four numbers: two counts and two flags. "three numbers" lacks the last
    // flag, and 100000 x 100000 is 1e10 values, more than a 32-bit int can count. With both flags
    // 0 there is no x line and the rows do not start with a y value.
    const std::vector<Case> cases = {
        {"version", "ZVCHART2D(1.1) // signature\n", "Invalid 2DChart file"},
        {"three numbers", head + "3 2\n1\n", "corrupt chart file?"},
        {"no columns", head + "0 2\n0 0\n" + kSeparator + "\n", "corrupt chart file?"},
        {"too many", head + "100000 100000\n0 0\n", "corrupt chart file?"},
        {"short row", head + "3 3\n0 0\n" + kSeparator + "\n1 2 3\n4 5\n7 8 9\n" + kSeparator + "\n",
         "(reading data row 2) corrupt chart file?"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        zvtest::Reset();
        const std::string path = zvtest::TempPath("bad2d.cht");
        std::ofstream(path) << k.text;
        zvArrayW w;
        // The chart starts out filled, so that a refusal that leaves it alone (ixHi stays 2) can
        // be told from one that has already replaced the data.
        FillArray(w, nullptr);
        EXPECT_FALSE(w.ImportFile(path.c_str()));
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, k.box);
        if (std::string(k.name) == "version") {
            EXPECT_EQ(w.ixHi, 2) << "unchanged";
        }
        if (std::string(k.name) == "short row") {
            ASSERT_NE(w.data, nullptr);
            // Row "1 2 3" is complete, so data[3][1] is 3. Row "4 5" fills data[1][2] and
            // data[2][2] and leaves data[3][2] at 0. Reading stops there, so the 7 of the third
            // row never reaches data[1][3].
            EXPECT_FLOAT_EQ(w.data[3][1], 3);
            EXPECT_FLOAT_EQ(w.data[2][2], 5);
            EXPECT_FLOAT_EQ(w.data[3][2], 0) << "zero, never garbage";
            EXPECT_FLOAT_EQ(w.data[1][3], 0) << "the rows after it stay unread";
        }
    }
}

TEST_F(ArrayFile, TheLoaderOpensAnArrayWindowTitledAndPlottedOrEmptyWhenRefused)
{
    zvArrayW w;
    FillArray(w, nullptr);
    const std::string good = zvtest::TempPath("load2d.cht");
    ASSERT_TRUE(w.ExportData(good.c_str()));
    auto* win = dynamic_cast<zvArray*>(zvLoadChart(nullptr, good.c_str()));
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->GetTitle(), "T");
    EXPECT_GT(win->GetList()->end, 0u);
    EXPECT_EQ(win->ixHi, 3);
    EXPECT_TRUE(zvtest::Boxes().empty());
    win->Destroy();

    const std::string bad = zvtest::TempPath("load2d11.cht");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loader opens it.
    std::ofstream(bad) << "ZVCHART2D(1.1) // signature\n";
    auto* empty = dynamic_cast<zvArray*>(zvLoadChart(nullptr, bad.c_str()));
    // A refused file still yields a window, which the caller has to destroy like any other.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetList()->end, 0u) << "nothing plotted";
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Invalid 2DChart file");
    empty->Destroy();
}

TEST_F(ArrayFile, AnArrayWindowHoldsItsWidgetAndDiesOnceThroughIt)
{
    auto* a = new zvArray(nullptr, "array window", nullptr, 300, 200);
    EXPECT_EQ(a->GetCanvas()->CountWidgets(), 1);
    EXPECT_EQ(a->wxFrame::GetMenuBar(), a->zvArrayW::GetMenuBar());
    // One object is both widget and frame. Both base pointers are taken while it lives, because
    // after the delete they serve only as addresses to look up among the live frames and widgets.
    zvZentavisW* w = a;
    zvFrame* f = a;
    delete w;
    EXPECT_FALSE(zvIsLiveFrame(f));
    EXPECT_FALSE(zvIsLiveWidget(w));
    zvarrayW older;
    older.logx(7);
    EXPECT_EQ(older.GetCfg()->xlog, 7);
}

TEST_F(ArrayFile, AVectorWindowsMenuPlotsAComponentAndOpensItsDisplayOptions)
{
    auto* v = new zvVector(nullptr, "field", 500, 400);
    double ub[3][2] = {{1, 2}, {3, 4}, {5, 6}}, vb[3][2] = {{-1, -2}, {-3, -4}, {-5, -6}};
    double* u[3] = {ub[0], ub[1], ub[2]};
    double* vv[3] = {vb[0], vb[1], vb[2]};
    v->SetData(u, vv, 0, 2, 0, 1);
    v->SetXData(0.f, 2.f, "x");
    v->SetYData(0.f, 1.f, "y");
    v->SetGraphTitle("field");
    // Sends a menu command as if it had been chosen; ProcessEvent returns after the handler has
    // run, so results can be checked at once.
    auto menu = [&](int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(v);
        v->GetEventHandler()->ProcessEvent(e);
    };
    menu(11035);
    zvArray* found = nullptr;
    for (wxWindow* t : wxTopLevelWindows)
        if (auto* a = dynamic_cast<zvArray*>(t))
            if (a->GetTitle() == "Vertical Component") found = a;
    ASSERT_NE(found, nullptr);
    // This is vb[2][1]: the component comes from the second array and keeps the index base 0 of
    // the vector chart.
    EXPECT_FLOAT_EQ(found->data[2][1], -6);
    EXPECT_STREQ(found->zTitle, "field");
    EXPECT_GT(found->GetList()->end, 0u);
    found->Destroy();

    // Plotting the component left the vector chart's own list empty, so the entries found after
    // the next dialog come from its OK button.
    EXPECT_EQ(v->GetList()->end, 0u);
    testgui::RunAnswered(
        [&] {
            menu(11031);
            return 0;
        },
        [](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Display Options");
            testgui::ClickButton(d->FindWindow(wxXmlResource::GetXRCID("IDC_OK")));
        });
    EXPECT_GT(v->GetList()->end, 0u) << "OK plots the chart";

    // the axes dialog: "1e2" is 100; the log and value controls are off
    testgui::RunAnswered(
        [&] {
            menu(11012);
            return 0;
        },
        [](wxDialog* d) {
            auto find = [&](const char* n) { return d->FindWindow(wxXmlResource::GetXRCID(n)); };
            auto* xmin = wxDynamicCast(find("IDC_ZVAXMIN"), wxTextCtrl);
            ASSERT_NE(xmin, nullptr);
            EXPECT_EQ(xmin->GetValue(), "0.000000");
            for (const char* n : {"IDC_ZVAXLOG", "IDC_ZVAZMIN", "IDC_ZVAZLABEL"}) {
                ASSERT_NE(find(n), nullptr) << n;
                EXPECT_FALSE(find(n)->IsEnabled()) << n;
            }
            xmin->ChangeValue("1e2");
            wxDynamicCast(find("IDC_ZVAXLABEL"), wxTextCtrl)->ChangeValue("z / um");
            testgui::ClickButton(find("IDOK"));
        });
    EXPECT_FLOAT_EQ(v->xMin, 100.f);
    EXPECT_EQ(v->xTitle, "z / um");
    v->Destroy();
}

}  // namespace
