// Printing and image export of drawings: the export dialog's remembered
// settings and enabling rule, exported files read back by an independent
// reader (python3 with PIL, an XML parser), and print jobs written as
// PostScript at 600 dpi with the plot areas computed here from millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/cmndata.h>
#include <wx/dcps.h>
#include <wx/filename.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

// ---- helpers of this file ----

std::string PeTempPath(const char* name)
{
    // The process id keeps test programs that run at the same time from overwriting each other's
    // files. Within one program the names have to differ.
    return (wxFileName::GetTempDir() + "/zr_printexport_" + std::to_string(getpid()) + "_" + name).ToStdString();
}

// Reads in binary mode so that no line ending is changed. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string PeReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Python with PIL: the system's interpreter when there is one.
std::string PePython(const std::string& code)
{
    // The code goes through a file, so its quotes and line breaks need no escaping for the shell.
    const std::string script = PeTempPath("check.py");
    {
        // The block closes the stream, so the whole script is on disk before the interpreter
        // starts.
        std::ofstream out(script);
        out << code;
    }
    const char* exe = wxFileName::FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string result;
    // Error output is merged into the result, so a Python traceback or a missing module appears in
    // the failed comparison. If the pipe cannot be opened, the result is empty.
    if (FILE* p = popen((std::string(exe) + " '" + script + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) result += buf;
        pclose(p);
    }
    std::remove(script.c_str());
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    // Trailing line ends are already removed here, which lets callers compare the printed text
    // exactly.
    return result;
}

// Reaches PeDraw through the untyped `user` pointer and records what it was given. `monochrome`
// holds the value of the latest call only.
struct PeDrawLog {
    int calls = 0;
    RectT<int> areas[4];
    bool monochrome = false;
};

// A red rectangle over the left half of the area and a black frame.
void PeDraw(wxDC& dc, void* user, RectT<int>& area, bool monochrome)
{
    auto* log = static_cast<PeDrawLog*>(user);
    // Only the first four areas are stored, while `calls` goes on counting past them, so the array
    // is never overrun.
    if (log->calls < 4) log->areas[log->calls] = area;
    ++log->calls;
    log->monochrome = monochrome;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
    // Drawn without a pen so that the red part has no outline. In an area 600 wide at 0 it covers
    // x from 0 to 299, so a pixel at x = 100 is red and one at x = 450 keeps the background.
    dc.DrawRectangle(area.x1, area.y1, (area.x2 - area.x1) / 2, area.y2 - area.y1);
    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The frame comes last and has a transparent brush; a filled one would cover the red half.
    dc.DrawRectangle(area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1);
}

// PeFileDialog is installed as a plain function pointer and can carry no data of its own, so its
// answer and the questions it was asked pass through these globals.
std::string peAnsweredPath;
std::string peAskedWildcard, peAskedMessage;
// Stands in for the file dialog. An empty peAnsweredPath means the user cancelled: it returns
// false and leaves `path` alone, but the message and wildcard are recorded all the same.
bool PeFileDialog(wxWindow*, const wxString& message, const wxString& wildcard, wxString& path)
{
    peAskedMessage = message.ToStdString();
    peAskedWildcard = wildcard.ToStdString();
    if (peAnsweredPath.empty()) return false;
    path = peAnsweredPath;
    return true;
}

// Finds controls by window name. The result is null when the name is absent or belongs to another
// class, and the helpers below use it unchecked, so the names must match the dialog.
wxRadioBox* PeRadio(wxDialog* d, const char* name) { return wxDynamicCast(d->FindWindow(name), wxRadioBox); }
wxTextCtrl* PeText(wxDialog* d, const char* name) { return wxDynamicCast(d->FindWindow(name), wxTextCtrl); }

void PeChoose(wxDialog* d, const char* name, int selection)
{
    wxRadioBox* r = PeRadio(d, name);
    // SetSelection sends no event, so the radio box event is built and processed by hand. Without
    // it the dialog's handler would not run and the enabling rule would go untested.
    r->SetSelection(selection);
    wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
    e.SetEventObject(r);
    e.SetInt(selection);
    r->GetEventHandler()->ProcessEvent(e);
}

struct PeDialogState {
    int format = -1, colour = -1, destination = -1;
    bool destinationEnabled = false, sizeEnabled = false;
    std::string width, height;
};

// Takes a snapshot while the dialog is open, because the tests compare the values after the run,
// when the controls may be gone.
PeDialogState PeRead(wxDialog* d)
{
    PeDialogState s;
    s.format = PeRadio(d, "IDC_EXPFORMAT")->GetSelection();
    s.colour = PeRadio(d, "IDC_EXPCOLOURMODE")->GetSelection();
    s.destination = PeRadio(d, "IDC_EXPDESTINATION")->GetSelection();
    s.destinationEnabled = PeRadio(d, "IDC_EXPDESTINATION")->IsEnabled();
    // True only when both fields are enabled.
    s.sizeEnabled = PeText(d, "IDC_EXPXPIXELS")->IsEnabled() && PeText(d, "IDC_EXPYPIXELS")->IsEnabled();
    s.width = PeText(d, "IDC_EXPXPIXELS")->GetValue().ToStdString();
    s.height = PeText(d, "IDC_EXPYPIXELS")->GetValue().ToStdString();
    return s;
}

// The outputs start at -1, a value no accepted dialog gives here, so an output that was not
// written can be recognised.
struct PeExportArgs {
    ZRString file;
    int format = -1, colour = -1, width = -1, height = -1;
    bool toFile = false;
};

// Returns the dialog function's own code. The tests expect 1 for an accepted export and 2 when
// either the dialog or the file dialog after it was cancelled. `respond` gets the open dialog and
// has to close it.
int PeRunExport(PeExportArgs& a, std::function<void(wxDialog*)> respond)
{
    testgui::Pump();  // the last dialog's deferred destruction
    return testgui::RunAnswered(
        [&] {
            return ExportDlgFunc(testgui::Parent(), a.file, &a.format, &a.colour, &a.width, &a.height, &a.toFile);
        },
        respond);
}

void PeClick(wxDialog* d, const char* name) { testgui::ClickButton(d->FindWindow(name)); }

class PrintExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgui::Reset();
        // A pending error makes DoExport and DoPrint do nothing, so one left by an earlier test
        // would spoil the next.
        zrerr().reset();
        // The setter returns the function that was installed before; TearDown puts it back.
        oldDialog_ = zrSetExportFileDialog(PeFileDialog);
        peAnsweredPath.clear();
    }
    void TearDown() override
    {
        zrSetExportFileDialog(oldDialog_);
        zrerr().reset();
        testgui::Pump();
    }
    zrSaveFileDialogFn oldDialog_ = nullptr;
};

// ---- the export dialog (the first case sees the settings of a fresh run) ----

TEST_F(PrintExportTest, ExportDialogRemembersItsSettings)
{
    // The runs in this test depend on their order, because the settings outlive each dialog and
    // the next one opens with them. Moving or removing a run changes what the later ones see.
    PeExportArgs a;
    PeDialogState first;
    EXPECT_EQ(PeRunExport(a,
                          [&](wxDialog* d) {
                              first = PeRead(d);
                              PeClick(d, "IDOK");
                          }),
              1);
    EXPECT_EQ(first.format, 0);
    EXPECT_EQ(first.colour, 1);
    EXPECT_EQ(first.destination, 0);
    EXPECT_EQ(first.width, "600");
    EXPECT_EQ(first.height, "400");
    EXPECT_TRUE(first.destinationEnabled);
    // The clipboard: no file dialog, an empty name.
    EXPECT_TRUE(a.file.Empty());
    EXPECT_FALSE(a.toFile);
    EXPECT_EQ(a.format, 0);
    EXPECT_EQ(a.width, 600);
    EXPECT_EQ(a.height, 400);
    EXPECT_TRUE(peAskedMessage.empty());

    // PCX with the clipboard chosen switches to a file and locks it.
    peAnsweredPath = "/tmp/picture.pcx";
    PeDialogState afterPcx;
    PeExportArgs b;
    EXPECT_EQ(PeRunExport(b,
                          [&](wxDialog* d) {
                              // The handler has finished when PeChoose returns, so the next line
                              // already reads the switched destination.
                              PeChoose(d, "IDC_EXPFORMAT", 1);
                              afterPcx = PeRead(d);
                              PeClick(d, "IDOK");
                          }),
              1);
    EXPECT_EQ(afterPcx.destination, 1);
    EXPECT_FALSE(afterPcx.destinationEnabled);
    EXPECT_EQ(b.file, "/tmp/picture.pcx");
    EXPECT_TRUE(b.toFile);
    EXPECT_EQ(b.format, 1);
    EXPECT_EQ(peAskedMessage, "Export");
    EXPECT_EQ(peAskedWildcard, "*.pcx");

    // The next dialog opens as the last one was left; SVG disables the
    // size; a cancelled file dialog is 2.
    PeDialogState reopened, svg;
    PeExportArgs c;
    peAnsweredPath.clear();
    EXPECT_EQ(PeRunExport(c,
                          [&](wxDialog* d) {
                              reopened = PeRead(d);
                              PeChoose(d, "IDC_EXPFORMAT", 2);
                              svg = PeRead(d);
                              PeClick(d, "IDOK");
                          }),
              2);
    EXPECT_EQ(reopened.format, 1);
    EXPECT_EQ(reopened.destination, 1);
    EXPECT_FALSE(reopened.destinationEnabled);
    EXPECT_FALSE(svg.sizeEnabled);
    EXPECT_EQ(svg.destination, 1);
    EXPECT_EQ(peAskedWildcard, "*.svg");

    // A cancelled dialog returns its close code and keeps the settings.
    PeDialogState beforeCancel, afterCancel;
    PeExportArgs d1;
    EXPECT_EQ(PeRunExport(d1,
                          [&](wxDialog* d) {
                              beforeCancel = PeRead(d);
                              // Format and destination are changed before Cancel so that a dialog
                              // storing its settings too early would be noticed by the next run.
                              PeChoose(d, "IDC_EXPFORMAT", 0);
                              PeChoose(d, "IDC_EXPDESTINATION", 0);
                              PeClick(d, "IDCANCEL");
                          }),
              2);
    EXPECT_EQ(d1.format, -1);  // outputs untouched
    PeExportArgs d2;
    EXPECT_EQ(PeRunExport(d2,
                          [&](wxDialog* d) {
                              afterCancel = PeRead(d);
                              PeClick(d, "IDCANCEL");
                          }),
              2);
    // Compared with what the cancelled dialog showed when it opened, not with fixed numbers, as
    // only the lack of change matters.
    EXPECT_EQ(afterCancel.format, beforeCancel.format);
    EXPECT_EQ(afterCancel.destination, beforeCancel.destination);

    // A size that is not a whole number from 1 to 32767 keeps the dialog
    // open with a message.
    PeExportArgs e;
    bool stillOpen = false;
    EXPECT_EQ(PeRunExport(e,
                          [&](wxDialog* d) {
                              // Format 0 comes first because the size fields can be edited with
                              // it; SVG, chosen earlier in this test, disables them.
                              PeChoose(d, "IDC_EXPFORMAT", 0);
                              PeText(d, "IDC_EXPXPIXELS")->ChangeValue("0");
                              PeClick(d, "IDOK");
                              // The click is handled at once, so a refused size leaves the dialog
                              // modal here. The same run then corrects the width to 800 and is
                              // accepted, which shows that the dialog is still usable.
                              stillOpen = d->IsModal();
                              PeText(d, "IDC_EXPXPIXELS")->ChangeValue("800");
                              PeChoose(d, "IDC_EXPDESTINATION", 0);
                              PeClick(d, "IDOK");
                          }),
              1);
    EXPECT_TRUE(stillOpen);
    // An assertion, since the next line reads the first recorded message box.
    ASSERT_FALSE(testgui::Boxes().empty());
    EXPECT_NE(testgui::Boxes()[0].text.find("1 to 32767"), std::string::npos);
    EXPECT_EQ(e.width, 800);
    EXPECT_FALSE(e.toFile);
}

// ---- exported files ----

TEST_F(PrintExportTest, BitmapsReadBackWithTheirSizeAndColours)
{
    struct Case {
        int format, colour;
        const char* name;
        const char* pilFormat;
        const char* colours;  // what the pixel in the red half reads as
    } cases[] = {
        {0, 1, "colour.bmp", "BMP", "(255, 0, 0)"},
        {0, 0, "mono.bmp", "BMP", "(0, 0, 0)"},
        {1, 1, "colour.pcx", "PCX", "(255, 0, 0)"},
    };
    for (const Case& c : cases) {
        const std::string path = PeTempPath(c.name);
        PeDrawLog log;
        // After the path come format, colour mode, width, height and the flag for writing to a
        // file. Format 0 writes BMP, 1 PCX and 2 SVG; any colour mode other than 1 is expected to
        // draw in monochrome.
        DoExport(PeDraw, &log, path.c_str(), c.format, c.colour, 600, 400, true);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(log.calls, 1);
        EXPECT_EQ(log.monochrome, c.colour != 1);
        EXPECT_EQ(log.areas[0].x2, 600);
        EXPECT_EQ(log.areas[0].y2, 400);
        // The script prints the format, the size, one pixel from each half and the number of
        // distinct colours. The limit given to getcolors is 1048576, above the 240000 pixels of
        // the image, so it cannot return None for too many colours.
        const std::string out = PePython(
            "from PIL import Image\n"
            "im = Image.open('" + path + "')\n"
            "rgb = im.convert('RGB')\n"
            "cols = sorted(set(c for n, c in rgb.getcolors(1 << 20)))\n"
            "print(im.format, im.size, rgb.getpixel((100, 200)), rgb.getpixel((450, 200)), len(cols))\n");
        const std::string expected = std::string(c.pilFormat) + " (600, 400) " + c.colours + " (255, 255, 255)";
        // Only the beginning is compared, because the colour count follows it and is checked for
        // the monochrome case alone.
        EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
        if (c.colour == 0) {
            // Only black and white, though the drawing was red.
            EXPECT_EQ(out.substr(out.size() - 2), " 2") << out;
        }
        std::remove(path.c_str());
    }
}

TEST_F(PrintExportTest, SvgDrawingIsAlways800By600)
{
    const std::string path = PeTempPath("drawing.svg");
    PeDrawLog log;
    // Passes 123 x 45 and a false file flag on purpose: for SVG neither has an effect, the area is
    // still 800 x 600 and the file is still written.
    DoExport(PeDraw, &log, path.c_str(), 2, 1, 123, 45, false);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(log.areas[0].x2, 800);
    EXPECT_EQ(log.areas[0].y2, 600);
    EXPECT_FALSE(log.monochrome);
    // ElementTree writes a tag as {namespace}svg, so the part after the brace is taken. iter()
    // counts the root too, so more than 2 means that at least two elements lie below it.
    const std::string out = PePython(
        "import xml.etree.ElementTree as ET\n"
        "root = ET.parse('" + path + "').getroot()\n"
        "print(root.tag.split('}')[-1], root.get('viewBox'), len(list(root.iter())) > 2)\n");
    EXPECT_EQ(out, "svg 0 0 800 600 True");
    std::remove(path.c_str());
}

TEST_F(PrintExportTest, ExportFailuresAreReported)
{
    // A pending error: nothing is drawn or written.
    const std::string path = PeTempPath("never.bmp");
    zrerr().set("an earlier step failed");
    PeDrawLog log;
    DoExport(PeDraw, &log, path.c_str(), 0, 1, 60, 40, true);
    EXPECT_EQ(log.calls, 0);
    EXPECT_FALSE(wxFileName::FileExists(path));
    // The first error must survive; a later step may not replace it with its own message.
    EXPECT_STREQ(zrerr().chars(), "an earlier step failed");
    zrerr().reset();

    // The folder is not created, so the file cannot be opened for writing, whatever the format.
    const std::string missing = PeTempPath("no_such_folder") + "/picture.bmp";
    struct Case {
        int format;
        std::string file;
        int width;
        const char* message;
    } cases[] = {
        {0, missing, 60, "could not write "},
        {1, missing, 60, "could not write "},
        {2, missing, 60, "could not write "},
        {0, PeTempPath("big.bmp"), 40000, "cannot be exported"},
        {0, PeTempPath("zero.bmp"), 0, "cannot be exported"},
    };
    for (const Case& c : cases) {
        PeDrawLog l;
        DoExport(PeDraw, &l, c.file.c_str(), c.format, 1, c.width, 40, true);
        const std::string text = zrerr().chars();
        EXPECT_NE(int(zrerr()), 0) << c.format;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        if (std::string(c.message) == "could not write ") {
            // A write failure has to name the exact path. The size failures are checked by a
            // phrase only.
            EXPECT_EQ(text, "could not write " + c.file);
        }
        // A refused export must not leave an empty or partial file behind.
        EXPECT_FALSE(wxFileName::FileExists(c.file));
        zrerr().reset();
    }
}

// The display's clipboard is one for every test program: suites that use it
// end in "Clipboard" and run one at a time.
class PrintExportClipboard : public PrintExportTest {};

TEST_F(PrintExportClipboard, ExportHoldsTheBitmap)
{
    PeDrawLog log;
    // Format 0 with an empty name and a false file flag sends the bitmap to the clipboard.
    DoExport(PeDraw, &log, "", 0, 1, 64, 32, false);
    if (zrerr() != 0) {
        // Only a display without a clipboard may refuse, and it says so.
        EXPECT_STREQ(zrerr().chars(), "could not open the clipboard");
        return;
    }
    EXPECT_EQ(log.calls, 1);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject data;
    // The clipboard has to be open for both calls, and GetData is tried only when a bitmap is
    // offered. The result is kept in a variable so that Close() runs before any assertion can
    // leave the test.
    const bool got = wxTheClipboard->IsSupported(wxDF_BITMAP) && wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got);
    EXPECT_EQ(data.GetBitmap().GetWidth(), 64);
    EXPECT_EQ(data.GetBitmap().GetHeight(), 32);
}

// ---- printing ----

std::string pePrintPath;
// The factory takes no arguments, so the output path comes from pePrintPath, which must be set
// before DoPrint is called.
wxDC* PePostScriptPrinter()
{
    wxPrintData data;
    data.SetFilename(pePrintPath);
    // File mode writes the PostScript to the named file instead of sending it to a printer.
    data.SetPrintMode(wxPRINT_MODE_FILE);
    return new wxPostScriptDC(data);
}
// A null DC stands for a printer that could not be set up.
wxDC* PeNoPrinter() { return nullptr; }

// Truncates, never rounds: 20 mm at 600 dpi is 12000 / 25.4 = 472.4 and gives 472. Multiplying
// first keeps the product whole, and the division is done in floating point.
int PeMmToPixels(int mm, int dpi) { return static_cast<int>(std::trunc(mm * dpi / 25.4)); }

int PeCount(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(PrintExportTest, StackedPlotsShareOnePage)
{
    pePrintPath = PeTempPath("job.ps");
    zrPrinterDCFactory old = zrSetPrinterDCFactory(PePostScriptPrinter);
    PeDrawLog log;
    // The last two arguments are eject and stack. Without eject the page stays open, so the second
    // plot lands on it, lower by its height plus offset, 100 + 20 mm. Its top is then at 20 + 120
    // = 140 mm.
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 1, false, true);
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 0, true, true);
    // Restored before the assertions, because a failed ASSERT leaves the test at once and would
    // keep this factory installed for the others.
    zrSetPrinterDCFactory(old);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    ASSERT_EQ(log.calls, 2);
    const int dpi = 600;
    EXPECT_EQ(log.areas[0].x1, PeMmToPixels(20, dpi));   // 472
    EXPECT_EQ(log.areas[0].x2, PeMmToPixels(160, dpi));  // 3779
    EXPECT_EQ(log.areas[0].y1, PeMmToPixels(20, dpi));   // 472
    EXPECT_EQ(log.areas[0].y2, PeMmToPixels(120, dpi));  // 2834
    EXPECT_EQ(log.areas[0].x1, 472);
    // Fixed numbers are checked as well, so a mistake in PeMmToPixels cannot hide behind itself.
    EXPECT_EQ(log.areas[0].y2, 2834);
    EXPECT_EQ(log.areas[1].y1, PeMmToPixels(140, dpi));  // 3307: ySize + yOffset lower
    EXPECT_EQ(log.areas[1].y1, 3307);
    EXPECT_EQ(log.areas[1].y2, PeMmToPixels(240, dpi));
    EXPECT_TRUE(log.monochrome);  // the second plot asked for colour mode 0
    // One job of one page, ended.
    const std::string ps = PeReadFile(pePrintPath);
    EXPECT_EQ(ps.compare(0, 4, "%!PS"), 0);
    EXPECT_EQ(PeCount(ps, "%%Page:"), 1);
    EXPECT_EQ(PeCount(ps, "showpage"), 1);
    // Both plots' frames are on it.
    EXPECT_EQ(PeCount(ps, "closepath\nstroke"), 2);
    std::remove(pePrintPath.c_str());

    // The next plot starts a new job at the top of a new page.
    zrSetPrinterDCFactory(PePostScriptPrinter);
    PeDrawLog next;
    DoPrint(PeDraw, &next, 140, 100, 20, 20, 1, true, true);
    zrSetPrinterDCFactory(old);
    // Back to 20 mm and not 140: the eject ended the stacking, although this plot asks to be
    // stacked too.
    EXPECT_EQ(next.areas[0].y1, 472);
    EXPECT_EQ(PeCount(PeReadFile(pePrintPath), "%%Page:"), 1);
    std::remove(pePrintPath.c_str());
}

TEST_F(PrintExportTest, PrinterFailuresLeaveNoJobOpen)
{
    zrPrinterDCFactory old = zrSetPrinterDCFactory(PeNoPrinter);
    // One log serves all the attempts below, so its count stays 0 through the failures and reaches
    // 1 only with the last, good job.
    PeDrawLog log;
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 1, false, true);
    EXPECT_EQ(log.calls, 0);
    EXPECT_STREQ(zrerr().chars(), "There was a problem setting up the printer");
    zrerr().reset();

    // The document cannot start (its file cannot be made).
    pePrintPath = PeTempPath("no_such_folder") + "/job.ps";
    zrSetPrinterDCFactory(PePostScriptPrinter);
    // The DC exists this time, but starting the document fails, so nothing may be drawn and a
    // different message is reported than for a null DC.
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 1, false, true);
    EXPECT_EQ(log.calls, 0);
    EXPECT_STREQ(zrerr().chars(), "Code error calling prnDC->StartDoc()");
    zrerr().reset();

    // A pending error prints nothing; then a good printer starts afresh.
    pePrintPath = PeTempPath("after.ps");
    zrerr().set("an earlier step failed");
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 1, true, true);
    EXPECT_EQ(log.calls, 0);
    zrerr().reset();
    DoPrint(PeDraw, &log, 140, 100, 20, 20, 1, true, true);
    zrSetPrinterDCFactory(old);
    EXPECT_EQ(log.calls, 1);
    // The full height offset would show here if one of the failed attempts had counted as a plot
    // on the page.
    EXPECT_EQ(log.areas[0].y1, 472);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    std::remove(pePrintPath.c_str());
}

TEST_F(PrintExportTest, PrintDialogBindsItsSettings)
{
    // The start values differ from the dialog's defaults, so a result that was not written back is
    // noticed.
    int xs = -1, ys = -1, xo = -1, yo = -1, colour = -1;
    bool eject = false, stack = false;
    bool toFileShown = true;
    std::string shown;
    const int ok = testgui::RunAnswered(
        [&] { return PrintDlgFunc(testgui::Parent(), &xs, &ys, &xo, &yo, &colour, &eject, &stack); },
        [&](wxDialog* d) {
            shown = PeText(d, "IDC_ZVXSIZE")->GetValue().ToStdString() + " " +
                    PeText(d, "IDC_ZVYSIZE")->GetValue().ToStdString() + " " +
                    PeText(d, "IDC_ZVXOFFSET")->GetValue().ToStdString() + " " +
                    PeText(d, "IDC_ZVYOFFSET")->GetValue().ToStdString();
            toFileShown = d->FindWindow("IDC_ZVTOFILE")->IsShown();
            EXPECT_TRUE(wxDynamicCast(d->FindWindow("IDC_ZVEJECT"), wxCheckBox)->GetValue());
            EXPECT_TRUE(wxDynamicCast(d->FindWindow("IDC_ZVVSTACK"), wxCheckBox)->GetValue());
            EXPECT_EQ(PeRadio(d, "IDC_COLOURMODE")->GetSelection(), 0);
            // Only the width and the eject box are changed. The other outputs must then return the
            // values the dialog opened with, which shows that each control is tied to its own
            // variable.
            PeText(d, "IDC_ZVXSIZE")->ChangeValue("150");
            wxDynamicCast(d->FindWindow("IDC_ZVEJECT"), wxCheckBox)->SetValue(false);
            PeClick(d, "IDOK");
        });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(shown, "140 100 20 20");
    EXPECT_FALSE(toFileShown);
    EXPECT_EQ(xs, 150);
    EXPECT_EQ(ys, 100);
    EXPECT_EQ(xo, 20);
    EXPECT_EQ(yo, 20);
    EXPECT_EQ(colour, 0);
    EXPECT_FALSE(eject);
    EXPECT_TRUE(stack);

    int untouched = -5;
    const int cancelled = testgui::RunAnswered(
        [&] { return PrintDlgFunc(testgui::Parent(), &untouched, &ys, &xo, &yo, &colour, &eject, &stack); },
        [&](wxDialog* d) {
            // The width accepted in the first run is offered again, so the print settings outlive
            // the dialog as well.
            EXPECT_EQ(PeText(d, "IDC_ZVXSIZE")->GetValue(), "150");
            PeClick(d, "IDCANCEL");
        });
    EXPECT_EQ(cancelled, 2);
    // Cancel must not write to the outputs; otherwise the 150 shown in the field would have
    // replaced -5.
    EXPECT_EQ(untouched, -5);
}

}  // namespace
