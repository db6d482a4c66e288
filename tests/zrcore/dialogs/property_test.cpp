// Property values, custom cells and expression rows: the read-back rules of
// every kind, the cell texts and edit actions of the custom cells (the file
// and colour dialogs answered through their seams, the pickers by posted
// events), and parameter rows edited in a panel's grid as a user types.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrcolourpicker.h"
#include "zrcore/dialogs/zrpopeditor.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/dialogs/zrshading.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrparameter.h"

namespace {

using C = std::complex<double>;

// The three converters differ in encoding: S gives the UTF-8 bytes of a wxString, Z copies the
// stored bytes of a ZRString unchanged, and W decodes UTF-8. Z is therefore the one to use when a
// test must tell Latin-1 bytes from UTF-8 ones.
std::string S(const wxString& s) { return std::string(s.utf8_str()); }
std::string Z(const ZRString& s) { return std::string(s.Chars(), s.Length()); }
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// The modal dialog opened last (a picker over a dialog).
wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    // New windows are appended to this list, so the last modal match is the one opened on top of
    // the others. Returns null when no dialog is modal.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) top = d;
    return top;
}

// Answers the next modal dialog opened from now.
void AnswerNext(std::function<void(wxDialog*)> answer)
{
    // The call is queued and runs once an event loop turns, normally the modal loop of the dialog
    // itself. AnswerNext must therefore come before the action that opens the dialog, since that
    // action blocks. If no dialog is modal by then, the answer is dropped without a failure.
    wxTheApp->CallAfter([answer] {
        if (wxDialog* d = TopModal()) answer(d);
    });
}

// ---------------------------------------------------------------- kinds

TEST(PropertyKinds, ReadBackOfUneditedAndEditedCells)
{
    // A character array keeps at most its size less the terminator.
    char buf[8] = "old";
    // Size 8 leaves room for seven characters, so the ten digits below are cut to "0123456".
    ZRPropCharArray arr("arr", nullptr, false, buf, 8);
    arr.CellToProperty(wxPropCellValue("0123456789"));
    EXPECT_STREQ(buf, "0123456");
    EXPECT_TRUE(arr.isModified());
    // A second property on the same buffer starts with a clear modified flag, which the first one
    // no longer has.
    ZRPropCharArray same("same", nullptr, false, buf, 8);
    same.CellToProperty(same.PropertyToCell());
    EXPECT_FALSE(same.isModified());

    char c = 'x';
    ZRPropChar ch("c", nullptr, false, &c);
    ch.CellToProperty(ch.PropertyToCell());
    EXPECT_FALSE(ch.isModified());
    // A char has no empty state, so an emptied cell is stored as a blank and counts as an edit.
    ch.CellToProperty(wxPropCellValue(""));
    EXPECT_EQ(c, ' ');
    EXPECT_TRUE(ch.isModified());

    double nan = std::numeric_limits<double>::quiet_NaN();
    ZRPropDouble dn("nan", nullptr, "", "%g", false, &nan);
    dn.CellToProperty(dn.PropertyToCell());
    EXPECT_TRUE(dn.isModified());  // NaN never equals itself
    EXPECT_TRUE(std::isnan(nan));

    double third = 1.0 / 3.0;
    // "%g" shows 0.333333, which would not read back to the same double. The byte comparison below
    // proves that an unedited cell leaves the full value in place rather than storing its rounded
    // text.
    const double before = third;
    ZRPropDouble d("third", nullptr, "", "%g", false, &third);
    d.CellToProperty(d.PropertyToCell());
    EXPECT_FALSE(d.isModified());
    EXPECT_EQ(std::memcmp(&third, &before, sizeof third), 0);

    float f = 0.1f;
    ZRPropFloat fl("f", nullptr, "", "", false, &f);
    fl.CellToProperty(fl.PropertyToCell());
    EXPECT_FALSE(fl.isModified());
    EXPECT_EQ(f, 0.1f);

    int i = 4;
    ZRPropInt in("i", nullptr, "", false, &i);
    in.CellToProperty(wxPropCellValue(long(5)));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(in.isModified());

    ZRString path("a/b.txt");
    ZRPropFile file("file", nullptr, false, &path, "", "txt", 0);
    wxPropCellValue fc = file.PropertyToCell();
    EXPECT_EQ(fc.GetName(), "zrFile");
    fc = wxString("c/d.txt");
    file.CellToProperty(fc);
    EXPECT_EQ(Z(path), "c/d.txt");
    EXPECT_FALSE(file.isModified());  // the file handler marks the chosen file

    C z(1, 2);
    ZRPropComplex cx("z", nullptr, "", "%g", false, &z, 1);
    cx.CellToProperty(cx.PropertyToCell());
    EXPECT_FALSE(cx.isModified());
    zrShading sh = static_cast<zrShading>(5);
    ZRPropShading shp("s", nullptr, false, &sh);
    shp.CellToProperty(shp.PropertyToCell());
    EXPECT_FALSE(shp.isModified());
    EXPECT_EQ(sh, 5);

    ZRString text("abc");
    ZRPropString st("t", nullptr, "", false, &text);
    st.CellToProperty(st.PropertyToCell());
    EXPECT_FALSE(st.isModified());
    // Single-byte text of an old file shows as Latin-1 and, unedited,
    // keeps its bytes.
    ZRString latin("caf\xE9");
    // A hex escape runs on through every hex digit that follows it. Here 'v', and 'p' in the path
    // below, end it; a letter from a to f in that place would become part of the escape.
    char latinBuf[8] = "na\xEFve";
    char latinChar = '\xB5';
    ZRString latinPath("/d\xE9p/x");
    ZRPropString ls("l", nullptr, "", false, &latin);
    ZRPropCharArray la("a", nullptr, false, latinBuf, 8);
    ZRPropChar lc("c", nullptr, false, &latinChar);
    ZRPropFile lf("f", nullptr, false, &latinPath, "", "", 0);
    EXPECT_EQ(S(ls.PropertyToCell().GetString()), "caf\xC3\xA9");
    // The cell holds the two-byte UTF-8 form of the accent. Storing that would turn the four bytes
    // of "caf\xE9" into five, so an unedited read-back has to leave the old bytes alone, in all
    // four kinds of text property.
    ls.CellToProperty(ls.PropertyToCell());
    la.CellToProperty(la.PropertyToCell());
    lc.CellToProperty(lc.PropertyToCell());
    lf.CellToProperty(lf.PropertyToCell());
    EXPECT_EQ(Z(latin), "caf\xE9");
    EXPECT_STREQ(latinBuf, "na\xEFve");
    EXPECT_EQ(latinChar, '\xB5');
    EXPECT_EQ(Z(latinPath), "/d\xE9p/x");
    EXPECT_FALSE(ls.isModified() || la.isModified() || lc.isModified() || lf.isModified());
    // Newly typed text is stored as UTF-8, unlike the untouched Latin-1 text above.
    st.CellToProperty(wxPropCellValue(W("\xC3\xA9t\xC3\xA9")));  // "été"
    EXPECT_EQ(Z(text), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(st.isModified());
}

TEST(PropertyKinds, ChoicesShowThePositionOfTheValueAndStoreOnlyAnotherPosition)
{
    int table[] = {10, 20, 30};
    struct Case {
        const char* name;
        int value;
        const int* values;
        unsigned shown;
    };
    // With a table the shown position is the index of the value: 20 is at 1, and 25, found
    // nowhere, falls back to 0. Without a table the value is itself the position, and 7 is passed
    // on unchanged although the list has only three entries.
    const Case cases[] = {
        {"table value", 20, table, 1},
        {"value in no entry", 25, table, 0},
        {"position", 2, nullptr, 2},
        {"outside the list", 7, nullptr, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int v = k.value;
        ZRPropChoice p("choice", nullptr, &v, "a;b;c", k.values, false);
        const wxPropCellValue cell = p.PropertyToCell();
        EXPECT_EQ(cell.GetIndex(), k.shown);
        EXPECT_EQ(cell.GetArrayString().GetCount(), 3u);
        // This matters most for 25, which is shown at position 0: storing on every read-back would
        // replace it with 10, the table's first entry.
        p.CellToProperty(cell);  // opened and closed without a change
        EXPECT_EQ(v, k.value);
        EXPECT_FALSE(p.isModified());
        wxPropCellValue picked = cell;
        // Picks a position that differs from the shown one, since the same position would count as
        // no change. Shown 0, 1 and 7 go to 2, and shown 2 goes to 0; with the table, position 2
        // stores 30.
        picked.SetIndex(k.shown == 2 ? 0 : 2);
        p.CellToProperty(picked);
        EXPECT_EQ(v, k.values ? k.values[picked.GetIndex()] : int(picked.GetIndex()));
        EXPECT_TRUE(p.isModified());
    }
    int v = 0;
    // Each semicolon separates two entries, so "a;b;" has three with the last one empty, and
    // "x;;y" below has three with an empty one in the middle.
    ZRPropChoice trailing("t", nullptr, &v, "a;b;", nullptr, false);
    ASSERT_EQ(trailing.GetNoOfStrings(), 3);
    EXPECT_STREQ(trailing.GetString(2), "");
    // A null list leaves the property unprepared with a count of -1. PrepareChoiceString can
    // supply the list later and returns the number of entries.
    ZRPropChoice none("n", nullptr, &v, nullptr, nullptr, false);
    EXPECT_FALSE(none.IsPrepared());
    EXPECT_EQ(none.GetNoOfStrings(), -1);
    EXPECT_EQ(none.PrepareChoiceString("x;;y"), 3);
    EXPECT_STREQ(none.GetString(1), "");
    ZRPropChoice empty("e", nullptr, &v, "", nullptr, false);
    EXPECT_EQ(empty.GetNoOfStrings(), 1);
}

TEST(PropertyKinds, FixedFieldsAreCutNeverOverrun)
{
    const char* longName = "a name of forty characters, far too long";
    ASSERT_EQ(std::strlen(longName), 40u);
    double v = 0;
    // Name and units are each cut to 29 characters. The long format is there to check that it does
    // not spill into the fields beside it.
    ZRPropDouble p(longName, nullptr, "units that are longer than twenty-nine", "%.17g of a long format text", false,
                   &v);
    EXPECT_EQ(std::string(p.getName()), std::string(longName, 29));
    EXPECT_EQ(std::strlen(p.getUnits()), 29u);
    ZRString path;
    ZRPropFile f("f", nullptr, false, &path, "", "an_extension_of_20ch", 0);
    // The extension field keeps 15 characters, so the last five of the twenty are dropped.
    EXPECT_STREQ(f.getDefaultExtension(), "an_extension_of");
    // A cut never leaves half a character behind.
    char name[40];
    // Twenty accented letters take 40 bytes. A plain cut at 29 bytes would split the fifteenth
    // letter, so the name ends after fourteen letters, which is 28 bytes.
    std::string accents;
    for (int k = 0; k < 20; ++k) accents += "\xC3\xA9";
    // The value pointer may be null here because only the name is read and no cell is made from
    // the property.
    ZRPropInt ip(accents.c_str(), nullptr, "", false, nullptr);
    std::strcpy(name, ip.getName());
    EXPECT_EQ(std::strlen(name), 28u);
    EXPECT_TRUE(W(name).length() == 14u);
    // An array of one byte holds its terminator only.
    char one[1] = {'q'};
    ZRPropCharArray tiny("tiny", nullptr, false, one, 1);
    tiny.CellToProperty(wxPropCellValue("abc"));
    EXPECT_EQ(one[0], '\0');
}

// ---------------------------------------------------------------- cells

TEST(PropertyCells, ComplexTextsShowNormAbsoluteValueAndPhase)
{
    // The degree sign is a global shared with other tests, so it is put back at the end. The loop
    // uses EXPECT, which does not leave the function, so a failed case still reaches that line.
    const ZRString saved = zrDegreesString;
    zrDegreesString = ZRString("\xB0");  // the core's degree sign as it is at load time
    struct Case {
        C z;
        int display;
        const char* text;
    };
    // For 3+4i the norm is 9+16 = 25, the absolute value is its root 5, and the phase is 53.13
    // degrees, shown as 53.1. Display 2 selects the norm and 3 the absolute value; 1 and the
    // unknown 7 both give the plain pair. The degree sign is one byte in the global but two in the
    // expected UTF-8 text.
    const Case cases[] = {
        {C(3, 4), 3, "(5 abs,53.1\xC2\xB0)"},
        {C(3, 4), 2, "(25 norm,53.1\xC2\xB0)"},
        {C(3, 4), 1, "(3,4)"},
        {C(3, 4), 7, "(3,4)"},
        {C(-1, 0), 3, "(1 abs,180\xC2\xB0)"},
        {C(0, 0), 3, "(0 abs,0\xC2\xB0)"},
        {C(0, -2), 2, "(4 norm,-90\xC2\xB0)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(S(zrComplexCellText(k.z, k.display)), k.text);
    }
    zrDegreesString = saved;
}

// Shows a property panel in a real frame and replaces the file and colour dialogs by static
// functions. Those have no fixture object to work on, so the prepared answers and the recorded
// questions are static members. A test adds its rows, calls Execute, edits with ClickCell and
// Return, and reads the variables after GetData. The first property added is row 1.
class CellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testgui::Reset();
        frame = new wxFrame(testgui::Parent(), wxID_ANY, "cells", wxPoint(30, 40), wxSize(600, 400));
        panel = new PropertyEditorPnl(frame, 0, 0, true);
        frame->Show();
        // Each setter returns the function it replaces, which TearDown needs in order to restore
        // it.
        oldFiles = zrSetFileSelectorSeam(AnswerFile);
        oldColours = zrSetColourDataDialogSeam(AnswerColour);
        fileAsked.clear();
        folderAsked.clear();
        answerFile.clear();
    }
    void TearDown() override
    {
        zrSetFileSelectorSeam(oldFiles);
        zrSetColourDataDialogSeam(oldColours);
        // Destroy only queues a top-level window for deletion, so events must be pumped for the
        // frame and its child panel to go before the next test starts.
        frame->Destroy();
        testgui::Pump();
    }
    static wxString AnswerFile(const wxString& message, const wxString& folder, const wxString& file, const wxString&,
                               const wxString&, int, wxWindow*)
    {
        messageAsked = S(message);
        folderAsked = S(folder);
        fileAsked = S(file);
        // An empty answer stands for a cancelled dialog, as with wxFileSelector.
        return W(answerFile.c_str());
    }
    static bool AnswerColour(wxWindow*, wxColourData& data, const wxString& title, const wxPoint& pos)
    {
        colourTitle = S(title);
        colourAt = pos;
        // On cancel the data is left untouched. On OK a custom colour is set as well, so that a
        // test can check whether the property keeps more than the chosen colour.
        if (!colourOk) return false;
        data.SetColour(wxColour(10, 20, 30));
        data.SetCustomColour(3, wxColour(1, 2, 3));
        return true;
    }
    wxPropEditor* Grid() { return panel->GetGrid(); }
    // Selects row n and runs its edit action as a click on the cell does.
    void ClickCell(int n)
    {
        // The event is processed directly, so any dialog it opens has closed again when this
        // method returns. The editor stays open until Return is called. A failed ASSERT leaves
        // only this helper, and the calling test runs on.
        panel->SetSelection(n);
        ASSERT_TRUE(Grid()->StartEdit());
        auto* control = dynamic_cast<wxPropCellCustomControl*>(Grid()->GetEditorControl());
        ASSERT_NE(control, nullptr);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(up);
    }
    void Return()
    {
        // The key goes straight to the open editor control, so the test does not depend on
        // keyboard focus. It ends the edit, and an editor must be open.
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = WXK_RETURN;
        Grid()->GetEditorControl()->GetEventHandler()->ProcessEvent(e);
    }
    int Width(int n)
    {
        // A memory DC needs a bitmap before it can measure text; nothing is drawn, so a tiny one
        // will do. The grid's own font is set so that the result can be compared with TextWidth
        // and BaseWidth.
        wxBitmap b(10, 10);
        wxMemoryDC dc(b);
        dc.SetFont(Grid()->GetFont());
        wxPropEditorRow* r = panel->GetRow(n);
        return Grid()->GetHandler(r)->GetWidth(r->GetValue(), dc);
    }
    int TextWidth(const char* text)
    {
        wxBitmap b(10, 10);
        wxMemoryDC dc(b);
        dc.SetFont(Grid()->GetFont());
        return dc.GetTextExtent(W(text)).GetWidth();
    }
    int BaseWidth()
    {
        wxBitmap b(10, 10);
        wxMemoryDC dc(b);
        dc.SetFont(Grid()->GetFont());
        // The multiplication comes first on purpose: a character width of 7 gives 35 / 2 = 17,
        // whereas 5 / 2 taken first would give 14.
        return dc.GetCharWidth() * 5 / 2;
    }

    wxFrame* frame = nullptr;
    PropertyEditorPnl* panel = nullptr;
    zrFileSelectorFn oldFiles = nullptr;
    zrColourDataDialogFn oldColours = nullptr;
    static std::string answerFile, fileAsked, folderAsked, messageAsked, colourTitle;
    static wxPoint colourAt;
    // SetUp does not reset this flag, so a test that clears it must set it again before it ends.
    static bool colourOk;
};
std::string CellTest::answerFile, CellTest::fileAsked, CellTest::folderAsked, CellTest::messageAsked,
    CellTest::colourTitle;
wxPoint CellTest::colourAt;
bool CellTest::colourOk = true;

TEST_F(CellTest, FileRowsShowTheNameAndStoreTheChosenPathByTheirFlags)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/propfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const ZRString oldCwd = sGetCWD();
    // Relative paths are taken from the working directory, so the test moves into its own folder
    // to know the expected result. The setting is process-wide and is restored at the end.
    ASSERT_TRUE(sSetCWD(ZRString(dir.c_str())));
    ZRString nameOnly("/data/old/x.dat"), relative("C:\\proj\\in.txt"), noDrive("/keep/this.txt");
    panel->AddFileProp("input", nullptr, nameOnly, "", "dat", ZRPROPFILE_NAME_ONLY);
    panel->AddFileProp("relative", nullptr, relative, "", "txt", ZRPROPFILE_RELATIVE);
    panel->AddFileProp("nodrive", nullptr, noDrive, "", "txt", ZRPROPFILE_NO_DRIVE | ZRPROPFILE_RELATIVE);
    panel->Execute(false);
    EXPECT_EQ(Width(1), TextWidth("x.dat"));  // the name only, no button width

    // The file already held: nothing changes, nothing is marked.
    answerFile = "/data/old/x.dat";
    ClickCell(1);
    EXPECT_EQ(folderAsked, "/data/old");
    EXPECT_EQ(fileAsked, "x.dat");
    EXPECT_EQ(messageAsked, "input");
    Return();
    EXPECT_FALSE(panel->GetProperty(1)->isModified());

    // An old project's path splits at its backslashes; the choice is kept
    // relative to the working directory.
    answerFile = dir + "/c/d.txt";
    ClickCell(2);
    EXPECT_EQ(folderAsked, "C:\\proj");
    EXPECT_EQ(fileAsked, "in.txt");
    Return();
    EXPECT_TRUE(panel->GetProperty(2)->isModified());

    // Without the drive wins over relative; a Linux path has no drive.
    answerFile = dir + "/e.txt";
    ClickCell(3);
    Return();

    // Row 1 is opened a second time, now with a cancel, and the check after GetData shows that its
    // path has survived both edits.
    answerFile = "";  // cancelled
    ClickCell(1);
    Return();
    panel->GetData();
    EXPECT_EQ(Z(nameOnly), "/data/old/x.dat");
    // The chosen path less the working directory, so dir + "/c/d.txt" is stored as "c/d.txt".
    EXPECT_EQ(Z(relative), "c/d.txt");
    EXPECT_EQ(Z(noDrive), dir + "/e.txt");
    EXPECT_TRUE(panel->getDirty());
    // Leave the folder before removing it. The chosen files were only names and were not created,
    // so the folder is empty and rmdir can delete it.
    sSetCWD(oldCwd);
    rmdir(dir.c_str());
}

TEST_F(CellTest, SwatchCellsHaveNoWidthAndAVoidRowWithoutEditorDoesNothing)
{
    wxColour colour(*wxRED), custom(*wxBLUE);
    zrShading shading = static_cast<zrShading>(3);
    int data = 0;
    // A bare nullptr has no type of its own, so the casts settle which AddProp overload is meant.
    panel->AddProp("colour", nullptr, colour, static_cast<const wxColourData*>(nullptr));
    panel->AddColourProp("custom", nullptr, custom, nullptr);
    panel->AddShadingProp("shading", nullptr, shading);
    panel->AddProp("void", nullptr, static_cast<void*>(&data), static_cast<PopEditor*>(nullptr), "");
    panel->Execute(false);
    EXPECT_EQ(Width(1), 0);
    EXPECT_EQ(Width(2), 0);
    EXPECT_EQ(Width(3), 0);
    // With no editor to supply a text, the cell falls back to a fixed one, plus the extra width
    // that pop-up cells reserve.
    EXPECT_EQ(Width(4), TextWidth("Click To View") + BaseWidth());
    ClickCell(4);
    Return();
    EXPECT_FALSE(panel->GetProperty(4)->isModified());
}

// A pop-up editor that counts its runs and changes its number.
class Counter : public PopEditor {
public:
    Counter() : PopEditor(nullptr, "") {}
    // Changes the row's number in place through prop and returns true to report a change, which
    // marks the property modified. The titles are collected to show how often it ran and under
    // which name.
    bool Edit(bool) override
    {
        titles.push_back(S(title));
        ++*static_cast<int*>(prop);
        return true;
    }
    wxString GetValueString() override { return wxString::Format("%d items", *static_cast<int*>(prop)); }
    std::vector<std::string> titles;
};

TEST_F(CellTest, APopUpRowRunsItsEditorTitledByTheRow)
{
    int items = 2;
    auto* counter = new Counter;
    panel->AddProp("items", nullptr, static_cast<void*>(&items), counter, "");
    panel->Execute(false);
    EXPECT_EQ(counter->getProp(), &items);
    EXPECT_EQ(Width(1), TextWidth("2 items") + BaseWidth());
    ClickCell(1);
    Return();
    // The new number is there before GetData, because the editor writes through the pointer it was
    // given.
    EXPECT_EQ(items, 3);
    EXPECT_EQ(counter->titles, (std::vector<std::string>{"items"}));
    EXPECT_TRUE(panel->GetProperty(1)->isModified());
    panel->GetData();
    EXPECT_TRUE(panel->getDirty());
}

TEST_F(CellTest, ColourDialogsOpenAtTheRowAndKeepTheirCustomColours)
{
    wxColour colour(*wxRED), custom(*wxBLUE);
    zrColourData defaults(wxColour(0, 128, 0));
    panel->AddProp("colour", nullptr, colour, static_cast<const wxColourData*>(nullptr));
    panel->AddColourProp("custom", nullptr, custom, &defaults);
    panel->Execute(false);

    // The cancelled run comes first, while the property is still unmodified; after an accepted
    // colour the flag could no longer show that a cancel changes nothing.
    colourOk = false;
    ClickCell(1);
    Return();
    EXPECT_FALSE(panel->GetProperty(1)->isModified());
    colourOk = true;
    ClickCell(1);
    const wxRect row = Grid()->GetRowRect(panel->GetRow(1));
    // The dialog opens 8 pixels right of and below the row's top left corner, in screen
    // coordinates.
    EXPECT_EQ(colourAt, Grid()->ClientToScreen(row.GetTopLeft()) + wxPoint(8, 8));
    EXPECT_EQ(colourTitle, "colour");
    Return();
    auto* cp = static_cast<ZRPropColour*>(panel->GetProperty(1));
    EXPECT_EQ(cp->getColourData().GetCustomColour(3), wxColour(1, 2, 3));  // offered again next time
    EXPECT_TRUE(cp->getColourData().GetChooseFull());

    // The colour picker: "Default" is the property's default colour.
    wxPoint pickerAt;
    wxColour offeredDefault;
    // Queued before the click, because ClickCell blocks inside the picker until EndModal. That
    // also keeps the locals captured by reference alive while the answer runs.
    AnswerNext([&](wxDialog* d) {
        pickerAt = d->GetPosition();
        auto* picker = dynamic_cast<zrColourDialog*>(d);
        ASSERT_NE(picker, nullptr);
        // Selecting the default swatch makes GetColour return the property's default, which has to
        // be read while the dialog still exists.
        picker->SetSelectedSwatch(zrColourDialog::DefaultIndex);
        offeredDefault = picker->GetColour();
        d->EndModal(wxID_OK);
    });
    ClickCell(2);
    const wxRect row2 = Grid()->GetRowRect(panel->GetRow(2));
    EXPECT_EQ(pickerAt, Grid()->ClientToScreen(row2.GetTopLeft()) + wxPoint(8, 8));
    Return();
    panel->GetData();
    EXPECT_EQ(colour, wxColour(10, 20, 30));
    EXPECT_EQ(offeredDefault, wxColour(0, 128, 0));
    EXPECT_EQ(custom, wxColour(0, 128, 0));
    EXPECT_TRUE(panel->getDirty());
}

// ---------------------------------------------------------------- expressions

class ExpressionRows : public CellTest {
protected:
    void SetUp() override
    {
        // The base part must run first, as it builds the panel and grid used by the helpers below.
        // The variable w is 3 in every expression of these tests.
        CellTest::SetUp();
        w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(C(3, 0));
    }
    wxTextCtrl* Text() { return dynamic_cast<wxTextCtrl*>(Grid()->GetEditorControl()); }
    std::string Shown(int n) { return S(Grid()->GetRowValue(panel->GetRow(n)).GetString()); }
    // Opens row n's editor, types text and presses Return.
    std::string TypeInto(int n, const char* text)
    {
        panel->SetSelection(n);
        // An ASSERT cannot be used in a function that returns a value, so this is an EXPECT.
        EXPECT_TRUE(Grid()->StartEdit());
        // Read before the text is replaced, so that the caller can check what the editor opened
        // with; the grid itself shows the expression together with its value.
        const std::string opened = S(Text()->GetValue());
        Text()->SetValue(W(text));
        Return();
        return opened;
    }
    zrNameSpace space;
    zrNamedVariable* w = nullptr;
};

TEST_F(ExpressionRows, RowsShowTheExpressionAndItsValueAndStoreWhatIsTyped)
{
    zrParameter<double> p;
    // With w = 3 this is 6, and the row shows expression and value joined by " = ".
    p.SetExpression(&space, "2*w");
    zrParameter<int> n(4);
    panel->AddProp("p", nullptr, p, "um", &space);
    panel->AddProp("n", nullptr, n, "", &space);
    panel->Execute(false);
    EXPECT_EQ(Shown(1), "2*w = 6");
    EXPECT_EQ(Shown(2), "4");

    // The editor opens on the bare expression; the typed one is stored at
    // the end of the edit, before any GetData.
    EXPECT_EQ(TypeInto(1, "3*w"), "2*w");
    EXPECT_EQ(Z(p.GetExpression()), "3*w");
    EXPECT_EQ(p.GetValue(), 9.0);
    EXPECT_EQ(Shown(1), "3*w = 9");
    // Kept to show that a second expression is written into the existing variable instead of a new
    // one. The pointer is only valid until a number is typed, which removes the variable.
    zrNamedVariable* held = p.GetVariable();
    ASSERT_NE(held, nullptr);
    TypeInto(1, "w+1");
    EXPECT_EQ(p.GetVariable(), held);  // the same expression variable
    EXPECT_EQ(p.GetValue(), 4.0);

    // A display text with " = " keeps its expression part.
    TypeInto(1, "w = 1");
    EXPECT_EQ(Z(p.GetExpression()), "w");
    // A number deletes the expression.
    TypeInto(1, "5");
    EXPECT_EQ(p.GetVariable(), nullptr);
    EXPECT_EQ(Shown(1), "5");
    EXPECT_TRUE(p.IsValue());

    // Opened and closed without typing: nothing changes, nothing is marked.
    panel->SetSelection(2);
    ASSERT_TRUE(Grid()->StartEdit());
    Return();
    panel->GetData();
    EXPECT_FALSE(panel->GetProperty(2)->isModified());
    EXPECT_EQ(n.GetValue(), 4);
    EXPECT_TRUE(panel->GetProperty(1)->isModified());
}

TEST_F(ExpressionRows, AnUnsetRowShowsWhatItInheritsAndAnUneditedReadBackKeepsIt)
{
    zrParameter<double> parent;
    // The parent evaluates to 3*3 = 9, and the unset child shows that expression and value as if
    // they were its own.
    parent.SetExpression(&space, "w*w");
    zrParameter<double> child;
    child.SetParent(&parent);
    child.SetExpression(&space, "");  // unset: inherits
    zrParameter<double> orphan;
    panel->AddProp("child", nullptr, child, "", &space);
    panel->AddProp("orphan", nullptr, orphan, "", &space);
    panel->Execute(false);
    EXPECT_EQ(Shown(1), "w*w = 9");
    // With neither an expression nor a parent, both sides of the separator stay empty.
    EXPECT_EQ(Shown(2), " = ");
    // Reading back an unedited row must not copy the inherited "w*w" into the child, which would
    // cut it off from later changes of the parent.
    panel->GetData();
    EXPECT_FALSE(panel->getDirty());
    EXPECT_TRUE(child.IsUndefined());
    TypeInto(1, "w*w");  // exactly the inherited expression: no change
    EXPECT_TRUE(child.IsUndefined());
    EXPECT_FALSE(panel->GetProperty(1)->isModified());
    // A text that differs from the inherited one gives the child a value of its own.
    TypeInto(1, "7");
    EXPECT_FALSE(child.IsUndefined());
    EXPECT_EQ(child.GetValue(), 7.0);
}

TEST_F(ExpressionRows, WithoutANameSpaceOnlyNumbersAreTakenAndOtherTextIsRefused)
{
    zrParameter<double> p(2.5);
    panel->AddProp("thickness", nullptr, p, "um", nullptr);
    panel->Execute(false);
    TypeInto(1, "2*w");
    // This has to be an ASSERT, since the next line takes the first box and would read past the
    // end of an empty list.
    ASSERT_EQ(testgui::Boxes().size(), 1u);
    const std::string box = testgui::Boxes()[0].text;
    EXPECT_NE(box.find("\"thickness\""), std::string::npos) << box;
    EXPECT_NE(box.find("2*w"), std::string::npos) << box;
    EXPECT_EQ(p.GetValue(), 2.5);
    EXPECT_TRUE(p.IsValue());
    // After the refusal the row shows the old value again, not the rejected text.
    EXPECT_EQ(Shown(1), "2.5");
    EXPECT_FALSE(panel->GetProperty(1)->isModified());
    TypeInto(1, "1e-3");
    EXPECT_EQ(p.GetValue(), 1e-3);
    TypeInto(1, "");  // only the empty text unsets
    EXPECT_TRUE(p.IsUndefined());
    // The count is still one, so neither the number nor the empty text raised another message.
    EXPECT_EQ(testgui::Boxes().size(), 1u);
}

}  // namespace
