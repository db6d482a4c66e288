// The editors of a published weighting function: what a confirmed dialog
// runs, character for character, what reaches the object, and the chart of
// its weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "plots_support.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsweightedit.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

// A project object with a published weighting function "wf" and a number
// "x" that an injected statement would change.
class WfHolder : public ZRObject {
public:
    static inline zrClassInfo cinfo{"WfHolder", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    WeightFunc wf;
    // It also serves as a path that exists but names no weighting function.
    double x = 1;
    void OnPublish() override
    {
        ZRObject::OnPublish();
        // The published names make the paths "t.wf" and "t.x" of the tests resolve.
        PublishVar("wf", wf, "weighting function", false, nullptr);
        PublishVar("x", x, "", false);
    }
};

// Runs statements on the one root "t" and records each before it runs.
class WfCommands : public ZRCommandBase {
public:
    // Must be set before a command runs; until then even "t" finds nothing.
    WfHolder* root = nullptr;
    std::vector<std::string> statements;
    ZRObject* FindInApp(const char* name) override { return std::strcmp(name, "t") == 0 ? root : nullptr; }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "t") == 0; }
    bool OnParseCommand(const char* statement, const char*, int mode) override
    {
        // Calls with another mode pass unrecorded, so the tests can compare the number of
        // statements exactly.
        if (mode == 1) statements.push_back(statement);
        return true;
    }
};

// Each test gets a new holder and new commands, but the pending error and the recorded boxes are
// shared by the process and need clearing.
class WeightEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plots::Started());
        zrerr().reset();
        plots::ClearBoxes();
        commands.root = &holder;
        parent = plots::App()->getMainFrame();
    }
    void TearDown() override
    {
        zrerr().reset();
        // Lets work left over from closed dialogs finish here and not in the middle of the next
        // test.
        plots::Pump();
    }
    static void SetText(wxDialog* d, const char* name, const std::string& text)
    {
        // The cast gives null for a missing control and for one of another type. The assertion
        // leaves only this helper: the test goes on, marked as failed.
        auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
        ASSERT_NE(t, nullptr) << name;
        t->SetValue(wxString::FromUTF8(text.c_str()));
        // SetValue marks the control as unmodified, so the flag that typing would set has to be
        // set by hand.
        t->MarkDirty();  // as typed
    }
    static std::string GetText(wxDialog* d, const char* name)
    {
        auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
        return t ? std::string(t->GetValue().utf8_str()) : "<none>";
    }
    static void Select(wxDialog* d, int line)
    {
        auto* box = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_DATALIST")), wxListBox);
        ASSERT_NE(box, nullptr);
        box->SetSelection(line);
        wxCommandEvent e(wxEVT_LISTBOX, box->GetId());
        e.SetEventObject(box);
        e.SetInt(line);
        box->GetEventHandler()->ProcessEvent(e);
    }
    // The hand acts on the dialog while it is open; the hands in these tests end it with OK or
    // Cancel.
    void EditText(const std::function<void(wxDialog*)>& hand)
    {
        plots::RunAnswered([&] { EditWeightFuncPV(ZRString("t.wf"), parent, nullptr, &commands); }, hand);
    }
    void EditPars(const std::function<void(wxDialog*)>& hand)
    {
        plots::RunAnswered([&] { EditWeightFuncParsPV(ZRString("t.wf"), parent, nullptr, &commands); }, hand);
    }

    // Declared before the commands, which hold a pointer to it, so it is destroyed after them.
    WfHolder holder;
    WfCommands commands;
    wxWindow* parent = nullptr;
};

TEST_F(WeightEdit, ConfirmedTextRunsOneQuotedAssignment)
{
    struct Row {
        const char* typed;
        const char* command;
    };
    // The text travels inside a quoted string, so double quotes and backslashes gain a backslash,
    // while single quotes pass as they are. "C:\shapes" is sent as "C:\\shapes".
    const Row rows[] = {
        {"LIN", "t.wf.string=\"LIN\""},
        {"X FORMULA (t k=3) \"t*k\" D LIN", "t.wf.string=\"X FORMULA (t k=3) \\\"t*k\\\" D LIN\""},
        {"FORMULA (t) '1-t'", "t.wf.string=\"FORMULA (t) '1-t'\""},
        {"FILE C:\\shapes\\taper.txt", "t.wf.string=\"FILE C:\\\\shapes\\\\taper.txt\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // The recorder lives across the rows; without this the count of 1 below would fail from
        // the second row on.
        commands.statements.clear();
        std::string notes;
        EditText([&](wxDialog* d) {
            notes = GetText(d, "IDC_NOTES");
            SetText(d, "IDC_STRING", r.typed);
            plots::Click(d, "IDOK");
        });
        EXPECT_EQ(notes, kWeightFuncSyntax);
        ASSERT_EQ(commands.statements.size(), 1u);
        EXPECT_EQ(commands.statements[0], r.command);
        // Running the statement undoes the escapes, so the object holds exactly what was typed.
        EXPECT_STREQ(holder.wf.cmdString.Chars(), r.typed);
    }
    // The streamed text is evaluated only when the check fails, and then there is at least one box
    // to index.
    EXPECT_TRUE(plots::Boxes().empty()) << plots::Boxes()[0];
    // Cancel runs nothing.
    commands.statements.clear();
    EditText([&](wxDialog* d) {
        SetText(d, "IDC_STRING", "SFUNC");
        plots::Click(d, "IDCANCEL");
    });
    EXPECT_TRUE(commands.statements.empty());
    // A long formula text is shown and sent whole.
    std::string longText = "LIN";
    while (longText.size() < 1500) longText += "      ";
    // The text starts with 3 characters and grows by 6 blanks at a time: 249 rounds give 1497, so
    // it ends at 1503. The trailing blanks are part of the comparison and must be neither trimmed
    // nor cut off.
    holder.wf.cmdString = longText.c_str();
    std::string shown;
    EditText([&](wxDialog* d) {
        shown = GetText(d, "IDC_STRING");
        plots::Click(d, "IDOK");
    });
    EXPECT_EQ(shown, longText);
    // The cancelled dialog added nothing, so the one statement counted here is that of the last
    // OK.
    ASSERT_EQ(commands.statements.size(), 1u);
    EXPECT_EQ(commands.statements[0], "t.wf.string=\"" + longText + "\"");
}

TEST_F(WeightEdit, ChangedParametersRunOneCommandEach)
{
    holder.wf.cmdString = "FORMULA (t a=1 b=2 c=3) a*t+b*c";
    // Assigning the text alone does not build the parameters; parsing it creates one for each name
    // declared after t.
    holder.wf.ParseCmdString();
    ASSERT_EQ(holder.wf.params.size(), 3);
    // The parameter array is indexed from 1, and these values are the ones the list lines below
    // must show.
    for (int i = 1; i <= 3; ++i) holder.wf.params[i] = double(i);
    // OK without changes runs nothing.
    std::vector<std::string> lines;
    EditPars([&](wxDialog* d) {
        auto* box = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID("IDC_DATALIST")), wxListBox);
        // Without a list box the loop does not run, and the comparison below fails on an empty
        // list.
        for (unsigned i = 0; box && i < box->GetCount(); ++i) lines.push_back(std::string(box->GetString(i).utf8_str()));
        plots::Click(d, "IDOK");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"[1]:   1", "[2]:   2", "[3]:   3"}));
    EXPECT_TRUE(commands.statements.empty());
    // Parameter 2 of 3 changed.
    EditPars([&](wxDialog* d) {
        Select(d, 1);
        EXPECT_EQ(GetText(d, "IDC_PARAMIDX"), "2");
        SetText(d, "IDC_PARAM", "7.5");
        plots::Click(d, "IDOK");
    });
    ASSERT_EQ(commands.statements.size(), 1u);
    // Only the changed parameter is sent, under its index counted from 1 and not under its line in
    // the list.
    EXPECT_EQ(commands.statements[0], "t.wf.params[2]=7.5");
    EXPECT_EQ(holder.wf.params[2].GetValue(), 7.5);
    // A neighbour keeps its value, so the index was not off by one.
    EXPECT_EQ(holder.wf.params[1].GetValue(), 1.0);
    // Cancel runs nothing.
    commands.statements.clear();
    EditPars([&](wxDialog* d) {
        Select(d, 0);
        SetText(d, "IDC_PARAM", "9");
        plots::Click(d, "IDCANCEL");
    });
    EXPECT_TRUE(commands.statements.empty());
    EXPECT_TRUE(plots::Boxes().empty()) << plots::Boxes()[0];
}

TEST_F(WeightEdit, AStatementHiddenInAnExpressionIsRefused)
{
    holder.wf.cmdString = "FORMULA (t a=1 b=2) a*t+b";
    holder.wf.ParseCmdString();
    ASSERT_EQ(holder.wf.params.size(), 2);
    holder.wf.params[1] = 1.0;
    // One text tries a semicolon after a closed string, the other a line break; if either ended
    // the statement, x would become 99.
    for (const char* typed : {"\"2\"; t.x=99", "2\nt.x=99"}) {
        SCOPED_TRACE(typed);
        commands.statements.clear();
        plots::ClearBoxes();
        EditPars([&](wxDialog* d) {
            Select(d, 0);
            SetText(d, "IDC_PARAM", typed);
            plots::Click(d, "IDOK");
            // A dialog that stays open after OK has to be ended, or its modal loop would go on.
            if (plots::ModalDialog() == d) plots::Click(d, "IDCANCEL");  // the dialog refused it itself
        });
        // Either outcome is accepted, no statement or one without "t.x"; what counts is that
        // nothing aimed at x is run and that x keeps its value.
        for (const std::string& s : commands.statements) EXPECT_EQ(s.find("t.x"), std::string::npos) << s;
        EXPECT_EQ(holder.x, 1.0);
    }
}

TEST_F(WeightEdit, WithoutParametersTheUserIsToldWhy)
{
    holder.wf.cmdString = "LIN";
    holder.wf.ParseCmdString();
    // Called directly and not through a hand, because no dialog may open here: the call has to
    // return by itself after the message.
    EditWeightFuncParsPV(ZRString("t.wf"), parent, nullptr, &commands);
    EXPECT_EQ(plots::ModalDialog(), nullptr);
    ASSERT_EQ(plots::Boxes().size(), 1u);
    EXPECT_EQ(plots::Box(0),
              "no Weight Function parameters available\nyou must use a generic weighting function with declared user "
              "parameters\n");
    // A path that names no weighting function is a code error, shown.
    plots::ClearBoxes();
    // The path resolves, but to a plain number; the error text must name the function that refused
    // it.
    EditWeightFuncPV(ZRString("t.x"), parent, nullptr, &commands);
    ASSERT_EQ(plots::Boxes().size(), 1u);
    EXPECT_NE(plots::Boxes()[0].find("EditWeightFuncPV"), std::string::npos) << plots::Boxes()[0];
    EXPECT_TRUE(commands.statements.empty());
}

TEST_F(WeightEdit, ThePlotShowsTheThreeWeightsOverTheUnitInterval)
{
    holder.wf.cmdString = "X FLAT 0.25 Y SFUNC D LIN";
    holder.wf.ParseCmdString();
    // The D part lands in dataset 1, the X part in dataset 2 and the Y part in dataset 3, whatever
    // their order in the text.
    zvChart* c = PlotWeightFunction(holder.wf);
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetTitle().utf8_str(), "Interpolation Functions");
    EXPECT_EQ(c->GetParent(), wxTheApp->GetTopWindow());
    ASSERT_EQ(c->firstIndex, 0);
    // Indices 0 to 999 make 1000 points, with the interpolation parameter running from 0 to 1.
    ASSERT_EQ(c->lastIndex, 999);
    ASSERT_EQ(c->nDatasets, 3);
    EXPECT_STREQ(c->ColumnTitle(1, true), "interpolation parmeter");
    EXPECT_STREQ(c->ColumnTitle(1, false), "F() (default)");
    EXPECT_STREQ(c->ColumnTitle(2, false), "F() (x-dependencies)");
    EXPECT_STREQ(c->ColumnTitle(3, false), "F() (y-dependencies)");
    const float* z = c->XValues(1);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_NEAR(z[999], 1.0, 1e-4);
    // Steps of 37 take 28 of the points, both ends included, since 27 * 37 = 999.
    for (int k = 0; k < 1000; k += 37) {
        EXPECT_NEAR(c->YValue(1, k), z[k], 1e-6) << k;  // LIN: F(z) = z
        EXPECT_NEAR(c->YValue(2, k), 0.25, 1e-6) << k;
        // The expected S-curve is 0 at z = 0, 0.5 at z = 0.5 and 1 at z = 1.
        EXPECT_NEAR(c->YValue(3, k), (1 - std::cos(M_PI * z[k])) / 2, 1e-5) << k;
    }
    EXPECT_TRUE(plots::Boxes().empty()) << plots::Boxes()[0];
    // The chart is a child of the top window and would otherwise stay there during the tests that
    // follow.
    c->Destroy();
}

}  // namespace
