// The line chart's text file: the header as written, write -> read -> write
// byte-identical, rows split by an independent reader (python3), notes,
// CR LF line ends, number formats taken or refused, a table of corrupt files
// (each refused with its message and the chart left as it was), a short
// file, and the chart text put on the clipboard and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/dialog_run.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zv_env.h"

namespace {

// Exports charts as text and loads them again, comparing bytes, values and messages. The text
// holds a signature, a title, the number of points, optional notes, a separator, a line for each
// column, a second separator and a row for each point. A loaded chart counts its points from 0
// whatever range was saved, so point i of a chart over 1..5 is compared with i - 1. The fixture
// clears the recorded message boxes and zvErrorRaised before each test. It makes an owner window
// only for tests that open dialogs, and the clipboard suite inherits all of this.
class ChartFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override
    {
        zvErrorRaised = 0;
        if (owner) owner->Destroy();
        zvtest::Pump();
    }
    // a window for the dialogs of the export commands
    wxWindow* Owner()
    {
        if (!owner) owner = new wxFrame(nullptr, wxID_ANY, "chart owner");
        return owner;
    }
    // Stays null until Owner() is called, and TearDown tests for that.
    wxFrame* owner = nullptr;
};

// A file that cannot be opened reads as an empty string; the refused exports below rely on this.
std::string ChartFileRead(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Binary mode keeps LF and CR LF as given, and the temporary stream closes at the end of the
// statement, so the file is complete on return.
void ChartFileWrite(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Five points x = 0..4 with y = x^2 / 2 and a title "T", over indices 1..5.
void ChartFileSmall(zvChartW& c)
{
    // The arrays are indexed by point number, so for a chart over 1..5 element 0 is only padding.
    const float x[6] = {0, 0, 1, 2, 3, 4};
    const float y[6] = {0, 0, 0.5f, 2, 4.5f, 8};
    c.SetGraphTitle("T");
    c.SetXData(x, "x", 0);
    c.SetYData(y, "y", 0);
}

TEST_F(ChartFile, HeaderLinesAreWrittenExactly)
{
    zvChartW c(1, 5);
    ChartFileSmall(c);
    std::istringstream text(c.ExportText(true));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // Seven header lines (signature, title, count, separator, two columns, separator) and five
    // rows.
    ASSERT_EQ(lines.size(), 12u);
    const std::string sep = "//" + std::string(58, '-');
    EXPECT_EQ(lines[0], "ZVCHART // signature");
    EXPECT_EQ(lines[1], "\"T\" // title");
    EXPECT_EQ(lines[2], "5 // npoints");
    EXPECT_EQ(lines[3], sep);
    // The two empty strings are the minimum and maximum texts. The ten numbers follow the order
    // named in the trailing comment: position 1, logscale 0, tickstyle 0, nano 6, linestyle 0,
    // linecolour 2, markstyle 0, plotstyle 1, include 1, matchscale 1. These are the defaults for
    // column index 1, which is why the x and y lines agree.
    EXPECT_EQ(lines[4],
              "XAXIS  0 \"x\" \"\" \"\" 1 0 0 6 0 2 0 1 1 1 // x title min max position logscale tickstyle nano "
              "linestyle linecolour markstyle plotstyle include matchscale");
    EXPECT_EQ(lines[5],
              "YREAL  0 \"y\" \"\" \"\" 1 0 0 6 0 2 0 1 1 1 // y title min max position logscale tickstyle nano "
              "linestyle linecolour markstyle plotstyle include matchscale");
    EXPECT_EQ(lines[6], sep);
    // each value left-justified in 12 characters, then a blank
    EXPECT_EQ(lines[7], "0            0            ");
    EXPECT_EQ(lines[11], "4            8            ");
}

TEST_F(ChartFile, WriteReadWriteIsByteIdenticalAndRowsSplitIntoTheValues)
{
    // Mixes real and complex data, notes with and without a final line end, and several number
    // formats.
    struct Case {
        bool complexData;
        const char* notes;
        const char* format;
        bool split;  // rows checked by the independent reader too
    };
    const Case cases[] = {{false, "", "%-12.6g", true},
                          {false, "a", "%-12.6g", false},
                          {true, "two\nlines\n", "%-12.6g", true},
                          {false, "", "%.3f", false},
                          {true, "", "%10.4e", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.format) + (k.complexData ? " complex" : " real"));
        zvChartW c(1, 5);
        const float x[6] = {0, -1.5f, 0.25f, 2, 1e-3f, 40000};
        c.SetXData(x, "position/um", 0);
        // The second x column repeats the values of the first, so the first two numbers of a row
        // must agree.
        c.SetXData(x, "second x", 0);
        if (k.complexData) {
            std::complex<double> z[6];
            // Point i has magnitude i and angle 0.7 * i, so real and imaginary parts differ from
            // point to point and a swap would show.
            for (int i = 1; i <= 5; ++i) z[i] = std::polar(double(i), 0.7 * i);
            c.SetYData(z, "field", 0);
        } else {
            const float y[6] = {0, 3, -2, 1e5f, 7.5f, -0.125f};
            c.SetYData(y, "power", 0);
            c.SetYData(x, "again", 0);
        }
        c.SetGraphTitle("a chart");
        c.SetNotes(k.notes);
        // Settings are moved away from their defaults, so that a value lost on the way cannot be
        // hidden by the default on loading.
        std::strcpy(c.Axis(1, true)->minText, "-2");
        c.Axis(1, false)->logScale = 1;
        c.Axis(1, false)->markStyle = 3;
        ASSERT_TRUE(c.SetExportFormat(k.format));
        const std::string p1 = zvtest::TempPath("rt1.cht"), p2 = zvtest::TempPath("rt2.cht");
        ASSERT_TRUE(c.ExportData(p1.c_str(), true));
        // Starts with a different range, so the limits checked below can only come from the file.
        zvChartW d(7, 7);
        ASSERT_TRUE(d.ImportFile(p1.c_str()));
        EXPECT_EQ(d.firstIndex, 0);
        EXPECT_EQ(d.lastIndex, 4);
        EXPECT_STREQ(d.GetGraphTitle(), "a chart");
        EXPECT_STREQ(d.Axis(1, true)->minText, "-2");
        EXPECT_EQ(d.Axis(1, false)->markStyle, 3);
        EXPECT_STREQ(d.ColumnTitle(2, true), "second x");
        // The second export must use the same number format, or the bytes could not match.
        ASSERT_TRUE(d.SetExportFormat(k.format));
        ASSERT_TRUE(d.ExportData(p2.c_str(), true));
        EXPECT_EQ(ChartFileRead(p1), ChartFileRead(p2));
        EXPECT_TRUE(zvtest::Boxes().empty());
        if (!k.split) continue;

        // an independent reader: the rows after the second separator
        const std::string rows = zvtest::Python(
            "import sys\n"
            "lines = open(sys.argv[1]).read().split('\\n')\n"
            "seps = [i for i, l in enumerate(lines) if l.startswith('//---')]\n"
            "for l in lines[seps[1] + 1:]:\n"
            "    if l: print(' '.join(t.strip('()') for t in l.split()))\n",
            p1);
        std::istringstream in(rows);
        for (int i = 1; i <= 5; ++i) {
            double a, b;
            ASSERT_TRUE(bool(in >> a >> b)) << i;
            // The relative part allows for the six printed digits of large values, the absolute
            // part covers values near zero: about 4 for 40000 and 0.0005 for 0.
            const double tol = 1e-4 * std::fabs(x[i]) + 5e-4;
            EXPECT_NEAR(a, x[i], tol);
            EXPECT_NEAR(b, x[i], tol);
            double re, im;
            ASSERT_TRUE(bool(in >> re >> im));
            if (k.complexData) {
                const std::complex<double> z = std::polar(double(i), 0.7 * i);
                EXPECT_NEAR(re, z.real(), 1e-3);
                EXPECT_NEAR(im, z.imag(), 1e-3);
                // The loaded chart starts at 0, so saved point i is found at i - 1.
                EXPECT_NEAR(std::abs(d.ComplexValues(1)[i - 1] - z), 0, 1e-3);
            } else {
                // the two datasets: the first as read back, the second the x values
                EXPECT_NEAR(d.YValue(1, i - 1), re, 1e-4 * std::fabs(re) + 5e-4);
                EXPECT_NEAR(im, x[i], tol);
            }
        }
    }
}

TEST_F(ChartFile, NotesAreWrittenBetweenBeginAndEndAndReadBackWithTheirLineEnd)
{
    zvChartW c(0, 1);
    const float x[2] = {0, 1};
    c.SetXData(x, "x", 0);
    c.SetYData(x, "y", 0);
    c.SetNotes("a");
    const std::string text = c.ExportText(true);
    // The notes stand between the point count and the first separator. The text "a" has no line
    // end of its own, so the writer adds one to keep END on its own line.
    EXPECT_NE(text.find("\nBEGIN-NOTES\na\nEND\n//---"), std::string::npos) << text;
    const std::string p = zvtest::TempPath("notes.cht");
    ChartFileWrite(p, text);
    zvChartW d(0, 1);
    ASSERT_TRUE(d.ImportFile(p.c_str()));
    // The added line end stays part of the notes after loading.
    EXPECT_STREQ(d.GetNotes(), "a\n");
    // typed with CR LF, kept with LF
    d.SetNotes("one\r\ntwo\rthree");
    // A CR on its own also becomes a line feed, not only the CR LF pair.
    EXPECT_STREQ(d.GetNotes(), "one\ntwo\nthree");
}

TEST_F(ChartFile, AFileWithCrLfLineEndsLoadsTheSame)
{
    zvChartW c(1, 5);
    ChartFileSmall(c);
    c.SetNotes("n1\nn2\n");
    std::string text = c.ExportText(true), crlf;
    // Puts a CR before every line feed, inside the notes as well as in the header and rows.
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string pl = zvtest::TempPath("lf.cht"), pc = zvtest::TempPath("crlf.cht");
    ChartFileWrite(pl, text);
    ChartFileWrite(pc, crlf);
    zvChartW a(0, 0), b(0, 0);
    ASSERT_TRUE(a.ImportFile(pl.c_str()));
    ASSERT_TRUE(b.ImportFile(pc.c_str()));
    // Compares fresh exports, since the two source files differ in their line ends.
    EXPECT_EQ(a.ExportText(true), b.ExportText(true));
    EXPECT_STREQ(b.GetNotes(), "n1\nn2\n");
    EXPECT_FLOAT_EQ(b.YValue(1, 4), 8);
}

TEST_F(ChartFile, NumberFormatsThatPrintOneDoubleAreTakenOthersKeepThePrevious)
{
    struct Case {
        const char* format;
        bool taken;
    };
    // A format is taken when it has exactly one e, f or g style conversion. A literal %% may
    // follow; a star or a length letter such as l is refused. Width and precision may reach 100:
    // %100.100f passes, while 101 in either place does not.
    const Case cases[] = {{"%s", false}, {"%f %f", false}, {"%n", false}, {"%.3f", true},
                          {"%d", false}, {"%+10.4E%%", true}, {"%*f", false}, {"%lf", false},
                          {"%100.100f", true}, {"%101f", false}, {"%.101e", false}};
    for (const Case& k : cases) {
        zvChartW c(0, 1);
        // Sets a known format first, so that a refusal can be seen to leave it in place.
        ASSERT_TRUE(c.SetExportFormat("%8.2f"));
        EXPECT_EQ(c.SetExportFormat(k.format), k.taken) << k.format;
        EXPECT_STREQ(c.GetExportFormat(), k.taken ? k.format : "%8.2f") << k.format;
    }
    // three decimals, one blank after each value
    zvChartW c(0, 1);
    const float x[2] = {1, 2.5f};
    c.SetXData(x, "x", 0);
    c.SetYData(x, "y", 0);
    ASSERT_TRUE(c.SetExportFormat("%.3f"));
    // The format has no width here, so the single blank after each value is all that separates the
    // columns.
    EXPECT_EQ(c.ExportText(false), "1.000 1.000 \n2.500 2.500 \n");

    // the widest format a large value allows is written whole and reads back
    zvChartW w(0, 2);
    const float xs[3] = {0, 1, 2};
    // With %.100f, 1e280 takes about 280 digits before the point and 100 after it, roughly 380
    // characters for one number. A shorter buffer would cut it.
    const std::complex<double> z[3] = {{0, 0}, {1e280, -2.5e270}, {-3e100, 0.5}};
    w.SetXData(xs, "x", 0);
    w.SetYData(z, "field", 0);
    ASSERT_TRUE(w.SetExportFormat("%.100f"));
    const std::string path = zvtest::TempPath("wide.cht");
    ASSERT_TRUE(w.ExportData(path.c_str(), true));
    zvChartW r(7, 7);
    ASSERT_TRUE(r.ImportFile(path.c_str()));
    const std::complex<double>* back = r.ComplexValues(1);
    ASSERT_NE(back, nullptr);
    // Begins at 1 because point 0 is zero and the check divides by the original value. Ratios are
    // used since an absolute tolerance means nothing at 1e280.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NEAR(back[i].real() / z[i].real(), 1, 1e-12) << i;
        EXPECT_NEAR(back[i].imag() / z[i].imag(), 1, 1e-12) << i;
    }
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartFile, CorruptFilesAreRefusedWithTheirMessageAndTheChartKept)
{
    const std::string sep = "//" + std::string(58, '-') + "\n";
    // The column line leaves out the trailing comment that an export adds.
    const std::string col = "YREAL  0 \"y\" \"\" \"\" 1 0 0 6 0 2 0 1 1 1\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Bad counts, missing parts and unclosed notes share one message. A wrong first line has its
    // own, and "ZVCHARTS" shows that a signature which merely begins correctly is not enough.
    const Case cases[] = {
        {"huge count", "ZVCHART\n\"t\"\n2147483647\n" + sep + col + sep + "1\n", "corrupt chart file?"},
        {"negative count", "ZVCHART\n\"t\"\n-1\n" + sep + col + sep, "corrupt chart file?"},
        {"zero count", "ZVCHART\n\"t\"\n0\n" + sep + col + sep, "corrupt chart file?"},
        {"over 10^8", "ZVCHART\n\"t\"\n100000001\n" + sep + col + sep, "corrupt chart file?"},
        {"no count", "ZVCHART\n\"t\"\nabc\n" + sep, "corrupt chart file?"},
        {"ends after the title", "ZVCHART\n\"t\"\n", "corrupt chart file?"},
        // 10^8 points in four columns would need 1.6 GB: refused before any is allocated
        {"columns beyond the memory bound", "ZVCHART\n\"t\"\n100000000\n" + sep + col + col + col + col + sep,
         "corrupt chart file?"},
        {"notes never closed", "ZVCHART\n\"t\"\n2\nBEGIN-NOTES\nsome\n", "corrupt chart file?"},
        // Nothing an export could write that reads back: refused on open, not
        // taken and then refused by its own export.
        {"no columns", "ZVCHART\n\"t\"\n2\n" + sep + sep + "end\nrow\nrow\n", "corrupt chart file?"},
        {"not a chart", "ZVCHARTS\n\"t\"\n2\n", "Invalid Chart file"},
        {"empty", "", "Invalid Chart file"},
    };
    // The reset empties the list of message boxes, so exactly one box must come from this case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        zvtest::Reset();
        zvChartW c(1, 5);
        ChartFileSmall(c);
        // The export is taken before the failed load and compared after it, which covers title,
        // settings and values in one string.
        const std::string before = c.ExportText(true);
        const std::string p = zvtest::TempPath("corrupt.cht");
        ChartFileWrite(p, k.text);
        EXPECT_FALSE(c.ImportFile(p.c_str()));
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, k.message);
        EXPECT_EQ(c.ExportText(true), before);
    }
    zvtest::Reset();
    zvChartW c(0, 1);
    EXPECT_FALSE(c.ImportFile(zvtest::TempPath("no such file.cht").c_str()));
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    // A file that cannot be opened has a message of its own, apart from those for bad content.
    EXPECT_EQ(zvtest::Boxes()[0].text, "failed to open file");
}

TEST_F(ChartFile, AShortFileIsReportedAtItsFirstMissingRowAndTheRestIsZero)
{
    const std::string sep = "//" + std::string(58, '-') + "\n";
    // Declares four points but supplies two rows.
    const std::string text = "ZVCHART\n\"t\"\n4\n" + sep + "XAXIS 0 \"x\"\nYREAL 0 \"y\"\n" + sep +
                             "1 10\n2 20\n";
    const std::string p = zvtest::TempPath("short.cht");
    ChartFileWrite(p, text);
    zvChartW c(0, 0);
    // Unlike a corrupt header, missing rows still replace the chart: the call returns false, yet
    // what was read is kept.
    EXPECT_FALSE(c.ImportFile(p.c_str()));
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    // Rows are counted from 0 in the message: rows 0 and 1 were read, so row 2 is the first one
    // missing.
    EXPECT_EQ(zvtest::Boxes()[0].text, "(reading data row 2) corrupt chart file?");
    ASSERT_EQ(c.nDatasets, 1);
    const float want[4] = {10, 20, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.YValue(1, i), want[i]) << i;
    EXPECT_EQ(c.XValues(1)[3], 0);
    // a line with fewer than six quotes keeps the record's defaults
    EXPECT_EQ(c.Axis(1, false)->lineColour, 2);
    EXPECT_EQ(c.Axis(1, true)->position, 1);
}

TEST_F(ChartFile, ColumnLinesOverTheLimitsAreSkipped)
{
    const std::string sep = "//" + std::string(58, '-') + "\n";
    // Three x columns and three complex datasets are declared, but the rows carry values for only
    // two of each. The skipped lines must therefore not claim values from a row, or the numbers
    // would shift.
    const std::string text = "ZVCHART\n\"t\"\n2\n" + sep + "XAXIS 0 \"a\"\nXAXIS 0 \"b\"\nXAXIS 0 \"c\"\n" +
                             "YCOMPLEX 0 \"z1\"\nYCOMPLEX 0 \"z2\"\nYCOMPLEX 0 \"z3\"\n" + sep +
                             "1 2 (1 0)(0 1)\n3 4 (2 0)(0 2)\n";
    const std::string p = zvtest::TempPath("limits.cht");
    ChartFileWrite(p, text);
    zvChartW c(0, 0);
    ASSERT_TRUE(c.ImportFile(p.c_str()));
    EXPECT_EQ(c.nXColumns, 2);
    EXPECT_EQ(c.nDatasets, 2);
    // The second row's last pair, (0 2), lands in dataset 2 at point 1.
    EXPECT_EQ(c.ComplexValues(2)[1], std::complex<double>(0, 2));
    EXPECT_FLOAT_EQ(c.YValue(2, 1), 2);  // the magnitude
    EXPECT_TRUE(zvtest::Boxes().empty());
}

TEST_F(ChartFile, ExportCommandTakesTheTypedFormatOrRefusesIt)
{
    struct Case {
        const char* typed;
        bool written;
    };
    const Case cases[] = {{"%.2f", true}, {"%s", false}, {"%n", false}};
    const std::string path = zvtest::TempPath("command.cht");
    // Static, so that the lambda below can use it without a capture and still convert to a plain
    // function pointer.
    static std::string answer;
    answer = path;
    // Replaces the file dialog with one that returns the prepared path at once. The previous
    // function is kept, since the setting outlasts this test.
    zrSaveFileDialogFn old = zrSetExportFileDialog([](wxWindow*, const wxString&, const wxString&, wxString& p) {
        p = answer;
        return true;
    });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        zvtest::Reset();
        // Removes the file of the case before, so that a refused format can be seen to write
        // nothing.
        std::remove(path.c_str());
        zvChartW c(0, 1);
        c.errorParent = Owner();
        const float x[2] = {1, 2};
        c.SetXData(x, "x", 0);
        c.SetYData(x, "y", 0);
        const std::string typed = k.typed;
        testgui::RunAnswered(
            [&c] {
                c.CmExport(true, false);
                return 0;
            },
            [typed](wxDialog* d) {
                auto* t = wxDynamicCast(d->FindWindow("IDC_FORMAT"), wxTextCtrl);
                ASSERT_NE(t, nullptr);
                // The dialog opens with the chart's current format, here the default.
                EXPECT_EQ(t->GetValue(), "%-12.6g");
                t->ChangeValue(typed);
                testgui::ClickButton(d->FindWindow("IDOK"));
            });
        if (k.written) {
            // Rows only: this call to CmExport writes no header.
            EXPECT_EQ(ChartFileRead(path), "1.00 1.00 \n2.00 2.00 \n");
            EXPECT_STREQ(c.GetExportFormat(), k.typed);
            EXPECT_TRUE(zvtest::Boxes().empty());
        } else {
            EXPECT_EQ(ChartFileRead(path), "");
            // A refused format is reported in one box and does not replace the chart's own.
            EXPECT_STREQ(c.GetExportFormat(), "%-12.6g");
            EXPECT_EQ(zvtest::Boxes().size(), 1u);
        }
    }
    // Puts the previous file dialog back for the tests that follow.
    zrSetExportFileDialog(old);
}

// The clipboard suites run one at a time: they share the display's clipboard.
class ChartTextClipboard : public ChartFile {};

// Returns an empty string when the clipboard cannot be opened or holds no text. Close must follow
// each successful Open, or the clipboard stays locked.
std::string ChartClipboardText()
{
    std::string out;
    if (!wxTheClipboard->Open()) return out;
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) out = std::string(data.GetText().utf8_str());
    wxTheClipboard->Close();
    return out;
}

TEST_F(ChartTextClipboard, ChartAndDataCommandsPutTheTextWithAndWithoutHeader)
{
    zvChartW c(1, 5);
    c.errorParent = Owner();
    ChartFileSmall(c);
    struct Case {
        int command;
        bool header;
    };
    // The first command copies the whole chart text, the second only its rows.
    const Case cases[] = {{11015, true}, {11016, false}};
    for (const Case& k : cases) {
        // The dialog that the command opens is accepted as it stands, so the text uses the chart's
        // current number format.
        testgui::RunAnswered(
            [&c, &k] {
                c.DoCommand(k.command);
                return 0;
            },
            [](wxDialog* d) { testgui::ClickButton(d->FindWindow("IDOK")); });
        zvtest::Pump();
        const std::string text = ChartClipboardText();
        EXPECT_EQ(text, c.ExportText(k.header)) << k.command;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("ZVCHART", 0) == 0, k.header);
        // read back: the clipboard text written to a file loads as the chart
        if (k.header) {
            const std::string p = zvtest::TempPath("clip.cht");
            ChartFileWrite(p, text);
            zvChartW d(0, 0);
            ASSERT_TRUE(d.ImportFile(p.c_str()));
            // The loaded chart counts from 0 and the original from 1, hence i against i + 1.
            for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(d.YValue(1, i), c.YValue(1, i + 1)) << i;
        } else {
            // Without a header the text is plain pairs of numbers, x and then y, which a stream
            // can read directly.
            std::istringstream in(text);
            for (int i = 1; i <= 5; ++i) {
                float a, b;
                ASSERT_TRUE(bool(in >> a >> b));
                EXPECT_FLOAT_EQ(a, c.XValues(1)[i]);
                EXPECT_FLOAT_EQ(b, c.YValue(1, i));
            }
        }
    }
}

}  // namespace
