// The options dialog opened from "&Edit Settings": its checks on OK, the
// write-back into the node's settings, Cancel, and a source node that is
// not found.
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "os_win_env.h"
#include "ostrakine/windows/osoptions.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropeditor.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrpropertypanel.h"

namespace {

using ostwin::Boxes;

// Drives the options dialog without a user. The answer given to SetDialogAnswer runs in place of
// the modal loop: the dialog is built, act edits its controls and may press OK, and nothing waits
// for input. The outcome is the dialog's own close code, which the tests below expect to be 1
// after an accepted OK and 2 otherwise.
class OptionsDialogTest : public ostwin::WindowFixture {
protected:
    // Opens the dialog from the menu; act works on it, and the dialog then
    // ends with Cancel unless act pressed OK successfully.  Returns the
    // dialog's result.
    int Open(const std::function<void(OptionsDialog*)>& act)
    {
        OptimiserNodeFrame* f = OpenFrame();
        EXPECT_NE(f, nullptr);
        int seen = 0;
        ostwin::SetDialogAnswer([&](wxDialog* d) -> int {
            // Another kind of dialog is answered with Cancel: it is not counted and act never sees
            // it.
            if (auto* o = dynamic_cast<OptionsDialog*>(d)) {
                ++seen;
                act(o);
                // PressOK runs the OK handler before it returns, so the close code is already
                // settled when it is read here.
                code = o->GetCloseCode();
            }
            // This is only what ShowModal hands to the code that opened the dialog. It is Cancel
            // even after a successful OK, so a test must look at code and not at this value.
            return wxID_CANCEL;
        });
        // If the dialog never opens, Open returns -1, which matches neither of the two results the
        // tests expect.
        code = -1;
        Menu(f, OSID_EDITSETTINGS);
        // The answer holds act and seen by reference, so it must be gone before Open returns.
        ostwin::SetDialogAnswer(nullptr);
        EXPECT_EQ(seen, 1);
        return code;
    }
    // ProcessEvent calls the handler directly and returns when it is done, so no event loop is
    // needed and the caller can look at boxes and settings at once.
    static void PressOK(OptionsDialog* o)
    {
        wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
        e.SetEventObject(o->FindWindow(wxID_OK));
        o->GetEventHandler()->ProcessEvent(e);
    }
    // A missing control is a fatal failure, but ASSERT leaves only this helper: the calling test
    // goes on with the field unchanged.
    static void SetText(OptionsDialog* o, int id, const char* text)
    {
        auto* t = dynamic_cast<wxTextCtrl*>(o->FindWindow(id));
        ASSERT_NE(t, nullptr) << id;
        t->SetValue(text);
    }
    // Replaces the whole grid. A row must hold at least four texts, in column order: name, lower
    // bound, upper bound, initial value. They go in as text, so malformed numbers reach the
    // dialog's own checks.
    static void SetRows(OptionsDialog* o, const std::vector<std::vector<const char*>>& rows)
    {
        MkGrid* g = o->getGrid();
        // An empty grid has nothing to delete, and an empty rows argument leaves the grid empty,
        // which is itself one of the cases tested.
        if (g->GetNumberRows() > 0) g->DeleteRows(0, g->GetNumberRows());
        if (!rows.empty()) g->AppendRows(int(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < 4; ++c) g->SetCellValue(int(r), int(c), rows[r][c]);
    }
    int code = -1;
};

// Every case opens a new dialog on the same node. An accepted case changes the node's settings,
// and the next case starts from them; this does no harm because both texts and the whole grid are
// overwritten each time.
TEST_F(OptionsDialogTest, ChecksKeepTheDialogOpen)
{
    using Rows = std::vector<std::vector<const char*>>;
    // A row that passes, so that a case about precision or evaluations can fail only on the field
    // it is about.
    const Rows ok = {{"x", "-5", "5", "0"}};
    struct Case {
        const char* precision;
        const char* evals;
        Rows rows;
        const char* message;  // "" passes
    };
    // The cases also fix limits and the order of checks. 2e7 is 20000000, above 10000000, while
    // 1e3 is the whole number 1000 and passes. Bounds 2 and 1 with initial value 2 are reported
    // through the initial value, since 2 > 1. Bounds and initial value all equal to 1 pass. With
    // rows x, blank, x the twins 1 and 3 are named before the missing name of row 2. Names differ
    // by case, so x and X may stand together.
    const Case cases[] = {
        {"abc", "0", ok, "Precision is not a number"},
        {"nan", "0", ok, "Precision is not a finite number: \"nan\""},
        {"-1e-9", "0", ok, "Precision is negative"},
        {"0", "0", ok, ""},
        {"0.1", "x", ok, "Maximum Function Evaluations is not a number"},
        {"0.1", "-1", ok, "Maximum Function Evaluations is less than 0"},
        // Refused as the command refuses it, never cut to 2.
        {"0.1", "2.5", ok, "Maximum Function Evaluations = 2.5 is not a whole number"},
        {"0.1", "2e7", ok, "Maximum Function Evaluations = 2e7 is outside its allowed range: 0 to 10000000"},
        {"0.1", "1e3", ok, ""},
        {"0.1", "0", {{"", "x", "1", "0"}}, "Independent Variable Row 1 has no name"},
        {"0.1", "0", {{"a(1)", "0", "1", "0"}}, "Independent Variable Row 1 cannot contain square or round brackets"},
        {"0.1", "0", {{"12", "0", "1", "0"}}, "Independent Variable Row 1 has numeric name"},
        {"0.1", "0", {{"w", "x", "1", "0"}}, "w lower bound is not a real number\n"},
        {"0.1", "0", {{"w", "0", "y", "0"}}, "w upper bound is not a real number\n"},
        {"0.1", "0", {{"w", "0", "1", "z"}}, "w initial value is not a real number\n"},
        {"0.1", "0", {{"w", "1", "3", "0"}}, "w initial value is less than lower bound\n"},
        {"0.1", "0", {{"w", "2", "1", "2"}}, "w initial value is greater than upper bound\n"},
        // A bound the adding command refuses would lose the row on OK.
        {"0.1", "0", {{"w", "-inf", "1", "0"}}, "minval of w = -inf is outside its allowed range: -1.797693135e+308 to 1.797693135e+308\n"},
        {"0.1", "0", {{"w", "1", "1", "1"}}, ""},
        {"0.1", "0", {{"x", "0", "1", "0"}, {"y", "0", "1", "0"}, {"x", "0", "1", "0"}},
         "Independent Variable Rows 1 & 3 have same name"},
        // A row's twin is reported with the row, before later rows are checked.
        {"0.1", "0", {{"x", "0", "1", "0"}, {"y", "0", "1", "0"}, {"y", "0", "1", "0"}, {"x", "0", "1", "0"}},
         "Independent Variable Rows 1 & 4 have same name"},
        {"0.1", "0", {{"x", "0", "1", "0"}, {"", "0", "1", "0"}, {"x", "0", "1", "0"}},
         "Independent Variable Rows 1 & 3 have same name"},
        {"0.1", "0", {{"y", "0", "1", "0"}, {"x", "0", "1", "0"}, {"x", "0", "1", "0"}, {"x", "0", "1", "0"}},
         "Independent Variable Rows 2 & 3 have same name"},
        {"0.1", "0", {{"x", "0", "1", "0"}, {"X", "0", "1", "0"}}, ""},
        {"0.1", "0", {{"a b", "0", "1", "0"}}, "Independent Variable Row 1 name cannot contain blanks"},
        {"0.1", "0", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + " / " + c.evals + " / " + c.message);
        // Emptied for each case, so that the count below belongs to this case alone.
        Boxes().clear();
        const int result = Open([&](OptionsDialog* o) {
            SetText(o, 10006, c.precision);
            SetText(o, 10007, c.evals);
            SetRows(o, c.rows);
            PressOK(o);
        });
        // An empty message marks a case that must pass. A refused one must show exactly one box;
        // the size is asserted first because the next lines index the list.
        if (*c.message) {
            EXPECT_EQ(result, 2);
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, c.message);
            EXPECT_EQ(Boxes()[0].caption, "Options Error");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].text);
            // The count shows that the old variables were replaced and not added to; with no rows
            // the list must end up empty.
            EXPECT_EQ(opt->getParms().indepvarlist.size(), int(c.rows.size()));
        }
    }
}

// The same edit is made twice, first without OK and then with it, so the only difference between
// the two outcomes is the button.
TEST_F(OptionsDialogTest, OkWritesBackCancelWritesNothing)
{
    // A reference into the node's own settings, so the checks after each dialog read what the
    // dialog left there.
    OptimiserParms& p = opt->getParms();
    const int before = p.indepvarlist.size();
    ASSERT_GT(before, 0);
    // Fills the controls but presses nothing; the caller decides whether OK follows.
    auto edit = [&](OptionsDialog* o) {
        o->getMethodChoice()->SetSelection(2);
        SetText(o, 10006, "0.25");
        SetText(o, 10007, "40");
        dynamic_cast<wxCheckBox*>(o->FindWindow(10001))->SetValue(true);
        SetRows(o, {{"a", "-1", "1", "0.5"}, {"b", "0", "2", "1"}, {"c", "0", "3", "2"}});
    };
    // Cancel: nothing changes.
    EXPECT_EQ(Open(edit), 2);
    EXPECT_EQ(p.indepvarlist.size(), before);
    // Also makes the later check meaningful: had the method been 2 already, finding 2 after OK
    // would prove nothing.
    EXPECT_NE(p.optmethod, 2);
    // OK: every field lands in the settings.
    EXPECT_EQ(Open([&](OptionsDialog* o) {
                  edit(o);
                  PressOK(o);
              }),
              1);
    EXPECT_EQ(p.optmethod, 2);
    EXPECT_DOUBLE_EQ(p.precision, 0.25);
    EXPECT_EQ(p.maxfnevals, 40);
    EXPECT_EQ(p.maximise, 1);
    ASSERT_EQ(p.indepvarlist.size(), 3);
    // The settings list counts from 1 while the grid counts from 0: grid row 0 becomes entry 1 and
    // grid row 2 becomes entry 3.
    EXPECT_STREQ(p.indepvarlist[1].name.Chars(), "a");
    EXPECT_DOUBLE_EQ(p.indepvarlist[1].minval, -1);
    EXPECT_DOUBLE_EQ(p.indepvarlist[1].initval, 0.5);
    EXPECT_STREQ(p.indepvarlist[3].name.Chars(), "c");
    EXPECT_DOUBLE_EQ(p.indepvarlist[3].maxval, 3);
    // The dialog opens again showing what was written.
    Open([&](OptionsDialog* o) {
        EXPECT_EQ(o->getGrid()->GetNumberRows(), 3);
        // Grid row 1 is the second variable, so this is entry 2 of the settings list.
        EXPECT_EQ(o->getGrid()->GetCellValue(1, 0), "b");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(o->FindWindow(10006))->GetValue(), "0.25");
        EXPECT_EQ(o->getMethodChoice()->GetSelection(), 2);
        EXPECT_EQ(o->getNotebook()->GetPageCount(), 3u);
        EXPECT_EQ(o->getNotebook()->GetPageText(0), "Optimiser Settings");
        EXPECT_EQ(o->getNotebook()->GetPageText(1), "Independent Variables");
        EXPECT_EQ(o->getNotebook()->GetPageText(2), "Objective");
    });
}

// OK without an edit keeps every number as it was: the fields show texts
// that read back exactly (seven digits rounded them on every OK).
TEST_F(OptionsDialogTest, OkKeepsNumbersExactly)
{
    Run("opt.params.precision=1.2345678901234567e-6");
    // The second variable goes first: taking out the first one would leave no number 2 to remove.
    Run("opt.params.removeindepvar(2)");
    Run("opt.params.removeindepvar(1)");
    Run("opt.params.addindepvar(\"x\",-0.30000000000000004,4.9999999999,0.123456789)");
    Run("opt.params.addindepvar(\"y\",-1e-300,123456789012,1.0000000001)");
    // One check covers the five commands above; chars() gives the message if one of them failed.
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    const OptimiserParms& p = opt->getParms();
    ASSERT_EQ(p.indepvarlist.size(), 2);
    // The same literals as in the commands above. They are compared with EXPECT_EQ and not
    // EXPECT_DOUBLE_EQ, which would accept a difference of a few last binary digits, just the loss
    // looked for here.
    const double want[2][3] = {{-0.30000000000000004, 4.9999999999, 0.123456789}, {-1e-300, 123456789012, 1.0000000001}};
    // The second round starts from what the first one wrote, so a text that changes only after
    // having been read back once is caught too.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Open([&](OptionsDialog* o) {
                      EXPECT_EQ(o->getGrid()->GetCellValue(0, 3), "0.123456789");
                      PressOK(o);
                  }),
                  1);
        EXPECT_EQ(p.precision, 1.2345678901234567e-6) << round;
        ASSERT_EQ(p.indepvarlist.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p.indepvarlist[i + 1].minval, want[i][0]) << i;
            EXPECT_EQ(p.indepvarlist[i + 1].maxval, want[i][1]) << i;
            EXPECT_EQ(p.indepvarlist[i + 1].initval, want[i][2]) << i;
        }
    }
    // The variables' page as it shows the long texts.
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    // Built directly and shown without a modal loop. The menu path would hand it to the dialog
    // hook, which answers before the dialog appears, and there would be nothing to photograph.
    auto* o = new OptionsDialog(f->getPanel(), opt);
    static_cast<DDialogB*>(o)->SetupWindow();
    o->getNotebook()->SetSelection(1);
    o->Show();
    // More than two distinct colours means that something was drawn beyond a plain background.
    EXPECT_GT(ostwin::Screenshot(o, "options_exact_numbers.png"), 2);
    // Destroy only schedules a top-level window for deletion; the Pump after it carries that out,
    // before the fixture deletes the node the dialog was given.
    o->Destroy();
    ostwin::Pump();
}

// Steps through the five methods and compares the label with the text for the same index.
TEST_F(OptionsDialogTest, MethodChoiceShowsItsDescription)
{
    Open([&](OptionsDialog* o) {
        zrChoice* m = o->getMethodChoice();
        ASSERT_EQ(m->GetCount(), 5u);
        for (int k = 0; k < 5; ++k) {
            m->SetSelection(k);
            // Selecting an entry from code sends no event in wx, so the event a user's choice
            // would cause is sent by hand; without it the label would not follow.
            wxCommandEvent e(wxEVT_COMBOBOX, 30644);
            e.SetEventObject(m);
            m->GetEventHandler()->ProcessEvent(e);
            EXPECT_EQ(o->FindWindow(30642)->GetLabel(), osMethodDescription(k)) << k;
        }
        // The loop compares two results of the same source and would also pass if all the texts
        // were empty, so one text is checked for its content.
        EXPECT_NE(std::string(osMethodDescription(2)).find("global optimiser"), std::string::npos);
    });
}

// A source node that is not found: its error is shown once when the dialog
// is built and cleared, so OK still writes the variables back.
TEST_F(OptionsDialogTest, MissingSourceNodeKeepsTheVariables)
{
    OptimiserParms& p = opt->getParms();
    // The fixture creates a node called "src"; this name matches none of the nodes it adds.
    p.sourcenode = "nosuchnode";
    const int before = p.indepvarlist.size();
    ASSERT_GT(before, 0);
    Boxes().clear();
    EXPECT_EQ(Open([&](OptionsDialog* o) {
                  // With no source node there are no offered objectives, but the list must be
                  // usable and empty.
                  EXPECT_EQ(o->getOffered().size(), 0);
                  PressOK(o);
              }),
              1);
    EXPECT_EQ(int(zrerr()), 0);
    EXPECT_EQ(p.indepvarlist.size(), before);
}

}  // namespace

namespace {

// The advanced options: their own editor, changes kept even when the
// options dialog is then cancelled.
TEST_F(OptionsDialogTest, AdvancedOptionsOutliveCancel)
{
    OptimiserParms& p = opt->getParms();
    // Starts at 0, so that the 1 found at the end can only come from the editor.
    ASSERT_EQ(p.analyticderivs, 0);
    std::vector<std::string> titles, rows;
    OptimiserNodeFrame* f = OpenFrame();
    // Two dialogs nest here. The button event sent below opens the editor while the options dialog
    // is still being answered, so this function is entered a second time and tells the two apart
    // by type. Open cannot be used, because it would cancel the editor untouched.
    ostwin::SetDialogAnswer([&](wxDialog* d) -> int {
        if (auto* o = dynamic_cast<OptionsDialog*>(d)) {
            wxCommandEvent e(wxEVT_BUTTON, 10010);
            e.SetEventObject(o->FindWindow(10010));
            o->GetEventHandler()->ProcessEvent(e);
            return wxID_CANCEL;
        }
        if (auto* ed = dynamic_cast<zrPropertyEditor*>(d)) {
            titles.push_back(std::string(ed->GetTitle().utf8_str()));
            PropertyEditorPnl* pnl = ed->GetPanel();
            // Properties count from 1, and GetProperty may return null. The names are collected in
            // order, so the comparison at the end checks both which properties exist and their
            // sequence.
            for (int n = 1; n <= pnl->GetNoOfProperties(); ++n) {
                ZRProperty* prop = pnl->GetProperty(n);
                if (!prop) continue;
                rows.push_back(prop->getName());
                if (std::string(prop->getName()) == "min. box size") {
                    prop->CellToProperty(wxPropCellValue("1e-4"));
                    // Reads the value back in the cell's own format: 1e-4 must appear as 0.000100,
                    // not rounded to zero.
                    const wxPropCellValue shown = prop->PropertyToCell();
                    EXPECT_EQ(wxString::Format(shown.GetFormat(), shown.GetDouble()), "0.000100");
                }
                if (std::string(prop->getName()) == "use analitic derivs") {
                    // Starts from the property's own cell and changes only its index, so the rest
                    // of the cell stays as the property made it; index 1 ends up as analyticderivs
                    // 1.
                    wxPropCellValue yes = prop->PropertyToCell();
                    yes.SetIndex(1);
                    prop->CellToProperty(yes);
                }
            }
            // Moves the panel's values into the settings. Both dialogs are then answered with
            // Cancel, and the checks at the end expect the values to remain.
            pnl->SetData();
        }
        return wxID_CANCEL;
    });
    Menu(f, OSID_EDITSETTINGS);
    ostwin::SetDialogAnswer(nullptr);
    // Exactly one title means that the editor opened once, through the button.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "advanced options");
    EXPECT_EQ(rows, (std::vector<std::string>{"use analitic derivs", "min. box size"}));
    EXPECT_DOUBLE_EQ(p.minboxsize, 0.0001);
    EXPECT_EQ(p.analyticderivs, 1);
}

}  // namespace


namespace {

// The objective page with the node's own objective f and a source node that
// offers none: f is the only entry and selected; deleting it and pressing
// OK leaves no objective chosen.
TEST_F(OptionsDialogTest, UserObjectiveChosenAndDeleted)
{
    OptimiserParms& p = opt->getParms();
    // The fixture's starting point: one objective of the node's own, already chosen.
    ASSERT_EQ(p.userobjfunclist.size(), 1);
    ASSERT_STREQ(p.objfuncname.Chars(), "f");
    EXPECT_EQ(Open([&](OptionsDialog* o) {
                  zrChoice* c = o->getObjectiveChoice();
                  // An ASSERT that fails in here leaves only the lambda; OK is then never pressed
                  // and the outer check on 1 fails as well.
                  ASSERT_EQ(c->GetCount(), 1u);
                  EXPECT_EQ(c->GetString(0), "f");
                  EXPECT_EQ(c->GetSelection(), 0);
                  EXPECT_TRUE(o->FindWindow(6028)->IsEnabled());
                  // The fixture gives f no argument names, so no field is shown.
                  EXPECT_EQ(o->ShownArgFields(), 0);
                  // Button 6028 deletes the selected objective. The choice must be empty at once,
                  // before OK is pressed.
                  wxCommandEvent e(wxEVT_BUTTON, 6028);
                  e.SetEventObject(o->FindWindow(6028));
                  o->GetEventHandler()->ProcessEvent(e);
                  EXPECT_EQ(c->GetCount(), 0u);
                  PressOK(o);
              }),
              1);
    EXPECT_EQ(p.userobjfunclist.size(), 0);
    EXPECT_STREQ(p.objfuncname.Chars(), "");
}

}  // namespace

namespace {

// The argument fields follow the chosen objective's argument names: one name
// shows every stored argument joined, more than five names show five fields;
// OK writes the shown fields only.
TEST_F(OptionsDialogTest, ArgumentFieldsFollowTheArgumentNames)
{
    OptimiserParms& p = opt->getParms();
    ASSERT_EQ(p.userobjfunclist.size(), 1);
    struct Case {
        std::vector<const char*> names;
        std::vector<const char*> stored;
        int fields;
        std::vector<std::string> written;
    };
    // One name with stored a and b shows "a,b" in its only field, and OK writes that back as a
    // single argument, so two entries become one. Six names show five fields, and the sixth stored
    // argument is gone after OK.
    const Case cases[] = {
        {{"m"}, {"a", "b"}, 1, {"a,b"}},
        {{"u", "v"}, {"1", "2"}, 2, {"1", "2"}},
        {{"a1", "a2", "a3", "a4", "a5", "a6"}, {"1", "2", "3", "4", "5", "6"}, 5, {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Both lists are emptied before being filled, otherwise names and arguments of the
        // previous case would stay in front of the new ones.
        p.userobjfunclist[1].argnames.unalloc();
        for (const char* n : c.names) p.userobjfunclist[1].argnames.append(ZRString(n));
        p.objfuncargs.unalloc();
        for (const char* a : c.stored) p.objfuncargs.append(ZRString(a));
        EXPECT_EQ(Open([&](OptionsDialog* o) {
                      EXPECT_EQ(o->ShownArgFields(), c.fields);
                      // Fields count from 0, while the settings lists count from 1.
                      EXPECT_EQ(std::string(o->getArgField(0)->GetValue().utf8_str()), c.written[0]);
                      PressOK(o);
                  }),
                  1);
        // Copied into a vector so that one comparison covers number, order and text.
        std::vector<std::string> got;
        for (int i = 1; i <= p.objfuncargs.size(); ++i) got.push_back(p.objfuncargs[i].Chars());
        EXPECT_EQ(got, c.written);
        EXPECT_STREQ(p.objfuncname.Chars(), "f");
    }
}

}  // namespace

namespace {

// The menu and the tool bar are asked separately because they keep their own enabled state for the
// same id.
TEST_F(OptionsDialogTest, EditSettingsAndPreviousCalcEnabled)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(OSID_EDITSETTINGS));
    EXPECT_TRUE(f->GetToolBar()->GetToolEnabled(OSID_EDITSETTINGS));
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(OSID_PREVIOUSCALC));
}

}  // namespace
