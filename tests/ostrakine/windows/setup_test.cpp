// Setting an optimisation up in windows: the cached-run dialog of
// "&Previous Calc.", the objective-function dialog reached from the options
// dialog, the objective page with a source node that offers objectives,
// the column and graph choosers of the views, what the frame refuses while
// the node runs, the recovery prompt, and the dialogs' screenshots.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "os_win_env.h"
#include "ostrakine/windows/osoptions.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrpropertypanel.h"

namespace {

using ostwin::Boxes;

void DlgPress(wxWindow* d, int id)
{
    wxWindow* b = d->FindWindow(id);
    ASSERT_NE(b, nullptr) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    d->GetEventHandler()->ProcessEvent(e);
}

void DlgPressNamed(wxWindow* d, const char* name)
{
    wxWindow* b = d->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    d->GetEventHandler()->ProcessEvent(e);
}

// A chooser of rows to show as the user works it: a button (hide all or
// show all), the row hideRow (from 1; 0 none) set to "hide", then OK when
// ok (else the dialog is left to its answer).
void WorkRowChooser(wxWindow* dlg, PropertyEditorPnl* ed, int button, int hideRow, bool ok)
{
    DlgPress(dlg, button);
    if (hideRow) {
        ZRProperty* prop = ed->GetProperty(hideRow);
        wxPropCellValue v = prop->PropertyToCell();
        v.SetIndex(0);
        prop->CellToProperty(v);
        ed->SetData();
    }
    if (ok) DlgPress(dlg, wxID_OK);
}

std::string DlgText(wxWindow* d, int id)
{
    auto* t = dynamic_cast<wxTextCtrl*>(d->FindWindow(id));
    return t ? std::string(t->GetValue().utf8_str()) : std::string("<missing>");
}

// The texts of the boxes with that caption.
std::vector<std::string> BoxTexts(const char* caption)
{
    std::vector<std::string> out;
    for (const ostwin::Box& b : Boxes())
        if (b.caption == caption) out.push_back(b.text);
    return out;
}

// Records the texts that error displays show while it lives.
class DisplayedErrors {
public:
    DisplayedErrors() : mOld(_errorDisplayHook)
    {
        Texts().clear();
        _errorDisplayHook = [](const char* t) { Texts().push_back(t); };
    }
    ~DisplayedErrors() { _errorDisplayHook = mOld; }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    zrErrorDisplayHook mOld;
};

class OptimiserSetup : public ostwin::WindowFixture {
protected:
    // A simplex run of fixture T at the given precision: one cached run
    // per distinct precision.
    void SimplexRunAt(double precision)
    {
        Run("opt.params.optmethod=4");
        Run("opt.params.minboxsize=0.01");
        Run("opt.params.maxfnevals=6");
        char text[64];
        std::snprintf(text, sizeof text, "opt.params.precision=%g", precision);
        Run(text);
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    }
    // Opens the frame's dialog of that menu item; act works on whichever
    // dialog comes up (every one ends as act leaves it, else cancelled).
    void WithDialogs(OptimiserNodeFrame* f, int menu, const std::function<void(wxDialog*)>& act)
    {
        ostwin::SetDialogAnswer([&](wxDialog* d) -> int {
            act(d);
            return wxID_CANCEL;
        });
        Menu(f, menu);
        ostwin::SetDialogAnswer(nullptr);
    }
    static void SelectEntry(CacheDialog* d, int position)
    {
        wxListBox* list = d->GetListBox();
        ASSERT_NE(list, nullptr);
        list->SetSelection(position - 1);
        wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
        e.SetEventObject(list);
        e.SetInt(position - 1);
        d->GetEventHandler()->ProcessEvent(e);
    }
    static std::vector<int> Runs(CacheDialog* d)
    {
        std::vector<int> out;
        for (const CacheDialogDataElt& e : d->getEntries()) out.push_back(e.run);
        return out;
    }
    static void SetRows(MkGrid* g, const std::vector<std::pair<const char*, const char*>>& rows)
    {
        if (g->GetNumberRows() > 0) g->DeleteRows(0, g->GetNumberRows());
        if (!rows.empty()) g->AppendRows(int(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            g->SetCellValue(int(r), 0, rows[r].first);
            g->SetCellValue(int(r), 1, rows[r].second);
        }
    }
};

// ---------------------------------------------------------------- cached runs

TEST_F(OptimiserSetup, CachedRunsListedNewestFirstAndRenumbered)
{
    for (double p : {0.1, 0.01, 0.001}) SimplexRunAt(p);
    ASSERT_EQ(opt->getCachedRunCount(), 3);
    // Run 2 loaded: it matches the node's settings.
    Run("opt.loadcachedrun(2)");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(OSID_PREVIOUSCALC));
    EXPECT_TRUE(f->GetToolBar()->GetToolEnabled(OSID_PREVIOUSCALC));
    Clear();
    int chosen = -1, seen = 0;
    WithDialogs(f, OSID_PREVIOUSCALC, [&](wxDialog* w) {
        auto* d = dynamic_cast<CacheDialog*>(w);
        if (!d) return;
        ++seen;
        EXPECT_EQ(Runs(d), (std::vector<int>{3, 2, 1}));
        wxListBox* list = d->GetListBox();
        ASSERT_GE(list->GetCount(), 3u);
        const std::string line(list->GetString(0).utf8_str());
        const size_t at = line.find("   ;   Local Simplex   ;   f");
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_GT(at, 10u) << line;  // the date before it
        EXPECT_EQ(line.find("VERSION"), std::string::npos) << line;
        // The run matching the current settings is preselected and shown.
        EXPECT_EQ(d->GetListSelection(), 2u);
        EXPECT_EQ(d->getRunIndex(), 2);
        EXPECT_EQ(DlgText(d, 30685), "0.01");
        EXPECT_EQ(DlgText(d, 30686), "Local Simplex");
        EXPECT_EQ(DlgText(d, 30722), "f");
        EXPECT_EQ(DlgText(d, 30684), "no");
        // Run 1 deleted: the node's command, and run 3 takes its number.
        SelectEntry(d, 3);
        EXPECT_EQ(d->getRunIndex(), 1);
        Boxes().clear();
        ostwin::SetBoxAnswer(wxCANCEL);
        DlgPressNamed(d, "IDC_DELETE");
        EXPECT_EQ(Runs(d), (std::vector<int>{3, 2, 1}));
        ostwin::SetBoxAnswer(wxOK);
        Boxes().clear();
        DlgPressNamed(d, "IDC_DELETE");
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "This will erase all data in the highlighted run.\nDo you want to continue?");
        EXPECT_EQ(Runs(d), (std::vector<int>{1, 2}));
        EXPECT_EQ(opt->getCachedRunCount(), 2);
        // The former run 3 loaded through OK.
        SelectEntry(d, 1);
        chosen = d->getRunIndex();
        DlgPressNamed(d, "IDOK");
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(chosen, 1);
    const std::string p = Path(opt);
    bool deleted = false, loaded = false;
    for (const std::string& s : Statements()) {
        deleted = deleted || s == p + ".deletecachedrun(1)";
        loaded = loaded || s == p + ".loadcachedrun(1)";
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(loaded);
    // Run 1 is now the one made at precision 0.001.
    EXPECT_DOUBLE_EQ(opt->getParms().precision, 0.001);
}

// A file without a settings block is left out; a deletion that the node
// refuses keeps its entry, so OK still loads the run the user chose.
TEST_F(OptimiserSetup, UnreadableRunsLeftOutAndFailedDeleteKept)
{
    for (double p : {0.1, 0.01, 0.001}) SimplexRunAt(p);
    ASSERT_EQ(opt->getCachedRunCount(), 3);
    {
        FILE* file = std::fopen(opt->getCachedRunPath(2).Chars(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("Wed Dec 16 10:00:00 2026 VERSION 2\n************************\n", file);
        std::fclose(file);
    }
    // Without run 3's file the node cannot move it into a gap.
    std::remove(opt->getCachedRunPath(3).Chars());
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Clear();
    WithDialogs(f, OSID_PREVIOUSCALC, [&](wxDialog* w) {
        auto* d = dynamic_cast<CacheDialog*>(w);
        if (!d) return;
        EXPECT_EQ(Runs(d), (std::vector<int>{1}));
        SelectEntry(d, 1);
        DisplayedErrors shown;
        DlgPressNamed(d, "IDC_DELETE");
        EXPECT_EQ(int(zrerr()), 0);
        // The node's refusal shown, the entry kept with its number.
        EXPECT_EQ(Runs(d), (std::vector<int>{1}));
        EXPECT_EQ(opt->getCachedRunCount(), 3);
        ASSERT_EQ(DisplayedErrors::Texts().size(), 1u);
        EXPECT_NE(DisplayedErrors::Texts()[0].find("could not delete cached run 1"), std::string::npos)
            << DisplayedErrors::Texts()[0];
    });
    ASSERT_FALSE(Statements().empty());
    EXPECT_EQ(Statements()[0], Path(opt) + ".deletecachedrun(1)");
}

TEST_F(OptimiserSetup, NoCachedRunsEmptyList)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    int seen = 0;
    WithDialogs(f, OSID_PREVIOUSCALC, [&](wxDialog* w) {
        auto* d = dynamic_cast<CacheDialog*>(w);
        if (!d) return;
        ++seen;
        EXPECT_TRUE(d->getEntries().empty());
        EXPECT_EQ(d->getRunIndex(), 0);
    });
    EXPECT_EQ(seen, 1);
}

// ---------------------------------------------------------------- objective functions

class ObjectiveFunctionDialog : public OptimiserSetup {
protected:
    // The options dialog from "&Edit Settings"; button 6033 (new) or 6019
    // (edit) opens the objective-function dialog, on which fn acts.
    // Returns the options dialog's code (OK pressed when ok).
    int ThroughOptions(int button, const std::function<void(NewObjFuncDialog*)>& fn, bool ok = false)
    {
        OptimiserNodeFrame* f = OpenFrame();
        EXPECT_NE(f, nullptr);
        int code = -1;
        WithDialogs(f, OSID_EDITSETTINGS, [&](wxDialog* w) {
            if (auto* o = dynamic_cast<OptionsDialog*>(w)) {
                DlgPress(o, button);
                if (ok) DlgPress(o, wxID_OK);
                code = o->GetCloseCode();
                options = o;
            } else if (auto* n = dynamic_cast<NewObjFuncDialog*>(w)) {
                fn(n);
                objCode = n->GetCloseCode();
            }
        });
        return code;
    }
    OptionsDialog* options = nullptr;
    int objCode = -1;
};

TEST_F(ObjectiveFunctionDialog, ChecksOnOk)
{
    Run("opt.params.createuserobjfunc(\"g\")");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    using Rows = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* type;
        Rows rows;
        const char* message;  // "" passes
    };
    const Case cases[] = {
        {"", {}, "Type Name is Blank!"},
        {"g", {}, "objective function with this name already exists!"},
        {"g(x)", {}, "objective function with this name already exists!"},
        {"h(a,b)", {}, ""},
        {"h", {{"calctotpower()", "x"}, {"calctotpower()", ""}, {"calctotpower()", "x"}},
         "Duplicate variable name rows 1 & 3"},
        {"h", {{"calctotpower()", ""}, {"calctotpower()", ""}}, ""},
        {"h", {{"calctotpower()", "3.5"}}, "Variable name is numeric row 1"},
        {"h", {{"calctotpower()", "v(1)"}}, "Variable name on row 1 cannot contain square or round brackets"},
        {"h", {{"calctotpower()", "a b"}}, "Variable name on row 1 cannot contain blanks"},
        {"h", {{"", "a"}}, "Expression is not set row 1"},
    };
    OptimiserParms& p = opt->getParms();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.message);
        const int before = p.userobjfunclist.size();
        Boxes().clear();
        ostwin::SetBoxAnswer(wxNO);  // no copy of the chosen objective
        ThroughOptions(6033, [&](NewObjFuncDialog* n) {
            n->getTypeField()->SetValue(c.type);
            n->getExpressionField()->SetValue("1");
            SetRows(n->getGrid(), c.rows);
            DlgPress(n, wxID_OK);
        });
        const std::vector<std::string> errors = BoxTexts("Options Error");
        if (*c.message) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.message);
            EXPECT_NE(objCode, 1);
            // The new function went with the dialog.
            EXPECT_EQ(p.userobjfunclist.size(), before);
        } else {
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
            EXPECT_EQ(objCode, 1);
            ASSERT_EQ(p.userobjfunclist.size(), before + 1);
            ObjFunc& made = p.userobjfunclist[before + 1];
            EXPECT_STREQ(made.objfnname.Chars(), "h");
            EXPECT_EQ(made.instructionlist.size(), int(c.rows.size()));
            if (std::string(c.type) == "h(a,b)") {
                ASSERT_EQ(made.argnames.size(), 2);
                EXPECT_STREQ(made.argnames[1].Chars(), "a");
                EXPECT_STREQ(made.argnames[2].Chars(), "b");
            }
            p.userobjfunclist.erase(before + 1);
        }
    }
}

TEST_F(ObjectiveFunctionDialog, CopyOfferAndCancel)
{
    OptimiserParms& p = opt->getParms();
    ASSERT_EQ(p.userobjfunclist.size(), 1);
    ASSERT_TRUE(p.userobjfunclist[1].AddInstruction(ZRString("calctotpower()"), ZRString("a")));
    // Cancel on a new function: the list as it was.
    ostwin::SetBoxAnswer(wxNO);
    ThroughOptions(6033, [](NewObjFuncDialog*) {});
    EXPECT_EQ(p.userobjfunclist.size(), 1);
    // Yes to the copy offer on f: f1 with f's instructions and expression.
    Boxes().clear();
    ostwin::SetBoxAnswer(wxYES);
    std::string shownType;
    ThroughOptions(6033, [&](NewObjFuncDialog* n) {
        shownType = std::string(n->getTypeField()->GetValue().utf8_str());
        DlgPress(n, wxID_OK);
    });
    bool asked = false;
    for (const ostwin::Box& b : Boxes()) asked = asked || (b.text == "copy from current objective?\n" && b.caption == "OSTRAKINE");
    EXPECT_TRUE(asked);
    EXPECT_EQ(shownType, "f1");
    ASSERT_EQ(p.userobjfunclist.size(), 2);
    const ObjFunc& f1 = p.userobjfunclist[2];
    EXPECT_STREQ(f1.objfnname.Chars(), "f1");
    EXPECT_STREQ(f1.objexpr.getExpression().Chars(), p.userobjfunclist[1].objexpr.getExpression().Chars());
    ASSERT_EQ(f1.instructionlist.size(), 1);
    EXPECT_STREQ(f1.instructionlist[1].command.Chars(), "calctotpower()");
    EXPECT_STREQ(f1.instructionlist[1].outvar.Chars(), "a");
    // Made in the dialog and kept when the options dialog is cancelled; the
    // new function is the chosen entry.
    ostwin::SetBoxAnswer(wxNO);
    int shownChoice = -1;
    const int code = ThroughOptions(6033, [&](NewObjFuncDialog* n) {
        n->getTypeField()->SetValue("k");
        DlgPress(n, wxID_OK);
    });
    EXPECT_NE(code, 1);
    ASSERT_NE(options, nullptr);
    shownChoice = options->getObjectiveChoice()->GetSelection();
    EXPECT_EQ(shownChoice, 2);
    ASSERT_EQ(p.userobjfunclist.size(), 3);
    EXPECT_STREQ(p.userobjfunclist[3].objfnname.Chars(), "k");
    EXPECT_STREQ(p.objfuncname.Chars(), "f");
}

TEST_F(ObjectiveFunctionDialog, TestEvaluatesTheFunctionAsARunWould)
{
    ostwin::OfferNode* dev = AddOfferNode();
    ASSERT_NE(dev, nullptr);
    Run("opt.params.sourcenode=\"dev\"");
    OptimiserParms& p = opt->getParms();
    struct Case {
        std::vector<std::pair<const char*, const char*>> rows;
        const char* objective;
        const char* box;                // the success box's text, or
        std::vector<const char*> error; // the parts of the error shown
        std::vector<std::string> log;   // the source node's commands run
    };
    const Case cases[] = {
        // Every row runs in order, the selection aside; the first failure ends it.
        {{{"fail()", ""}, {"calctotpower()", ""}}, "x", nullptr, {"fail refused\n"}, {"fail"}},
        {{{"calctotpower()", ""}, {"calcmodepower()", ""}}, "x+1", "commands succeeded!\nobjective x+1 = 2.5", {},
         {"calctotpower", "calcmodepower"}},
        // An expression row keeps its value for the objective.
        {{{"x*2", "p"}}, "p+y", "command succeeded!\nx*2 = 3\nobjective p+y = 3", {}, {}},
        {{{"calctotpower()", "a"}}, "a", nullptr, {"did not return a value for \"a\""}, {"calctotpower"}},
        // Neither an expression nor a member of the source node.
        {{{"x*2", "p"}, {"nosuch(p)", "q"}}, "q", nullptr,
         {"unable to parse \"nosuch(p)\"\n", "row 2 of \"f\", \"nosuch(p)\", is not an expression over p, x, y",
          "nor a value or command of the source node \"dev\""},
         {}},
        // An objective over a name that no row and no variable gives.
        {{{"x*2", "p"}}, "r", nullptr,
         {"the objective \"r\" of \"f\" must be an expression over the rows' output variables and the independent "
          "variables (p, x, y)"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        // Test reads the variables as the project holds them (a run leaves
        // them at its last point).
        Run("app.findnode(\"P/vars\").setvariable(\"x\",\"1.5\")");
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ObjFunc& f = p.userobjfunclist[1];
        f.ClearInstructions();
        for (const auto& r : c.rows) ASSERT_TRUE(f.AddInstruction(ZRString(r.first), ZRString(r.second)));
        f.objexpr.setExpression(ZRString(c.objective));
        dev->log.clear();
        std::string shown;
        ThroughOptions(6019, [&](NewObjFuncDialog* n) {
            n->getGrid()->ClearSelection();
            n->getGrid()->SelectRow(0, true);
            Boxes().clear();
            DisplayedErrors errors;
            DlgPress(n, 30723);
            if (c.box) {
                ASSERT_EQ(Boxes().size(), 1u) << (errors.Texts().empty() ? "" : errors.Texts()[0]);
                EXPECT_EQ(Boxes()[0].text, c.box);
            } else {
                EXPECT_TRUE(Boxes().empty());
                ASSERT_EQ(DisplayedErrors::Texts().size(), 1u);
                shown = DisplayedErrors::Texts()[0];
                for (const char* part : c.error) EXPECT_NE(shown.find(part), std::string::npos) << shown;
            }
            EXPECT_EQ(int(zrerr()), 0);
        });
        EXPECT_EQ(dev->log, c.log);
        // A run of the same function meets the same: Test said what Run says.
        Run("opt.run()");
        const std::string ran = zrerr().chars();
        zrerr().reset();
        if (c.box)
            EXPECT_EQ(ran, "");
        else
            EXPECT_NE(shown.find(ran), std::string::npos) << "Test: " << shown << "\nRun: " << ran;
    }
}

// ---------------------------------------------------------------- objective page

TEST_F(ObjectiveFunctionDialog, OfferedObjectivesComeFirst)
{
    ASSERT_NE(AddOfferNode(), nullptr);
    Run("opt.params.sourcenode=\"dev\"");
    OptimiserParms& p = opt->getParms();
    auto entries = [](OptionsDialog* o) {
        std::vector<std::string> out;
        for (unsigned k = 0; k < o->getObjectiveChoice()->GetCount(); ++k)
            out.push_back(std::string(o->getObjectiveChoice()->GetString(k).utf8_str()));
        return out;
    };
    OptimiserNodeFrame* fr = OpenFrame();
    ASSERT_NE(fr, nullptr);
    WithDialogs(fr, OSID_EDITSETTINGS, [&](wxDialog* w) {
        auto* o = dynamic_cast<OptionsDialog*>(w);
        if (!o) return;
        EXPECT_EQ(entries(o), (std::vector<std::string>{"Mode Power", "Total Power", "f"}));
        EXPECT_EQ(o->getObjectiveChoice()->GetSelection(), 2);
        // An offered objective: its description, its one argument field, no
        // edit or delete.
        o->getObjectiveChoice()->SetSelection(0);
        wxCommandEvent e(wxEVT_COMBOBOX, 30191);
        e.SetEventObject(o->getObjectiveChoice());
        o->GetEventHandler()->ProcessEvent(e);
        EXPECT_EQ(DlgText(o, 30743), "offered objective");
        EXPECT_EQ(o->ShownArgFields(), 1);
        EXPECT_FALSE(o->FindWindow(6019)->IsEnabled());
        EXPECT_FALSE(o->FindWindow(6028)->IsEnabled());
    });
    // A name both offered and the user's: the user's is chosen.
    ObjFunc mine;
    mine.objfnname = "Total Power";
    p.userobjfunclist.append(mine);
    p.objfuncname = "Total Power";
    WithDialogs(fr, OSID_EDITSETTINGS, [&](wxDialog* w) {
        auto* o = dynamic_cast<OptionsDialog*>(w);
        if (!o) return;
        EXPECT_EQ(entries(o), (std::vector<std::string>{"Mode Power", "Total Power", "f", "Total Power"}));
        EXPECT_EQ(o->getObjectiveChoice()->GetSelection(), 3);
        EXPECT_TRUE(o->FindWindow(6028)->IsEnabled());
    });
}

// ---------------------------------------------------------------- choosers

TEST_F(OptimiserSetup, ChooseColsHidesAndShows)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    SimplexRunAt(0.1);
    DataOutputPanel* d = f->getPanel()->getDataView();
    DataTable* t = d->getTable();
    ASSERT_EQ(t->GetColumnCount(), 4);
    d->SortByListColumn(2);  // by x
    auto caption = [t](int c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        t->GetColumn(c, item);
        return std::string(item.GetText().utf8_str());
    };
    ASSERT_EQ(caption(2), "x (U)");
    struct Case {
        int button;  // 30691 hide all, 30692 show all, 0 neither
        int hideRow; // a row set to "hide" afterwards (from 1), 0 none
        bool ok;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {30691, 0, false, {"Itn", "FValue", "x (U)", "y"}},   // cancelled: nothing changes
        {30692, 1, true, {"Itn (U)", "FValue", "y"}},        // x hidden: back to Itn ascending
        {30691, 0, true, {"Itn (U)", "FValue"}},
        {30692, 0, true, {"Itn (U)", "FValue", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.size());
        int seen = 0;
        ostwin::SetDialogAnswer([&](wxDialog* w) -> int {
            auto* dlg = dynamic_cast<SelectDataTableColumnsDialog*>(w);
            if (!dlg) return wxID_CANCEL;
            ++seen;
            PropertyEditorPnl* ed = dlg->getEditor();
            EXPECT_EQ(ed->GetNoOfProperties(), 2);
            EXPECT_STREQ(ed->GetProperty(1)->getName(), "x");
            EXPECT_STREQ(ed->GetProperty(2)->getName(), "y");
            WorkRowChooser(dlg, ed, c.button, c.hideRow, c.ok);
            return wxID_CANCEL;
        });
        DlgPress(d, DataOutputPanel::ID_CHOOSECOLS);
        ostwin::SetDialogAnswer(nullptr);
        EXPECT_EQ(seen, 1);
        std::vector<std::string> got;
        for (int col = 0; col < t->GetColumnCount(); ++col) got.push_back(caption(col));
        EXPECT_EQ(got, c.captions);
        EXPECT_EQ(t->GetItemCount(), opt->getPointList().size());
    }
    EXPECT_EQ(t->GetItemText(0, 0), "1");
}

TEST_F(OptimiserSetup, ChooseGraphsPicksThePairs)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Run("opt.params.addindepvar(\"z\",0,1,0.5)");
    Run("opt.params.optmethod=4");
    opt->getRunParms() = opt->getParms();
    opt->RaiseRunEvent(OPTEVT_RUNSTARTED, nullptr);
    HyperCubeOutputPanel* h = f->getPanel()->getHyperCubeView();
    ASSERT_EQ(h->getCanvases().size(), 2u);
    struct Case {
        int button;
        int hideRow;
        bool ok;
        std::vector<std::pair<int, int>> pairs;
    };
    const Case cases[] = {
        {30693, 0, false, {{1, 2}, {2, 3}}},
        {30694, 1, true, {{2, 3}}},
        {30693, 0, true, {}},
        {30694, 0, true, {{1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs.size());
        ostwin::SetDialogAnswer([&](wxDialog* w) -> int {
            auto* dlg = dynamic_cast<SelectHyperCubesDialog*>(w);
            if (!dlg) return wxID_CANCEL;
            PropertyEditorPnl* ed = dlg->getEditor();
            EXPECT_EQ(ed->GetNoOfProperties(), 2);
            EXPECT_STREQ(ed->GetProperty(1)->getName(), "(x,y)");
            EXPECT_STREQ(ed->GetProperty(2)->getName(), "(y,z)");
            WorkRowChooser(dlg, ed, c.button, c.hideRow, c.ok);
            return wxID_CANCEL;
        });
        DlgPress(h, HyperCubeOutputPanel::ID_CHOOSEGRAPHS);
        ostwin::SetDialogAnswer(nullptr);
        EXPECT_EQ(h->GraphPairs(), c.pairs);
        EXPECT_EQ(h->getCanvases().size(), c.pairs.size());
    }
}

// New points of a live run go where the table's order puts them: on top
// after a click on "Itn", in value order after one on "FValue" (equal
// values after the earlier ones); the selected point keeps its selection.
TEST_F(OptimiserSetup, DataViewPlacesNewPointsInOrder)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Run("opt.params.optmethod=4");
    opt->getRunParms() = opt->getParms();
    opt->RaiseRunEvent(OPTEVT_RUNSTARTED, nullptr);
    int n = 0;
    auto point = [&](double value) {
        OptPointData p;
        p.evalNumber = ++n;
        p.objval = value;
        p.pars.alloc(2);
        p.pars[1] = value / 10;
        p.pars[2] = 0;
        opt->AddPoint(p);
    };
    DataOutputPanel* d = f->getPanel()->getDataView();
    DataTable* t = d->getTable();
    auto column = [t]() {
        std::vector<std::string> out;
        for (long r = 0; r < t->GetItemCount(); ++r) out.push_back(std::string(t->GetItemText(r, 0).utf8_str()));
        return out;
    };
    for (double v : {5.0, 3.0, 4.0}) point(v);
    d->SortByListColumn(0);
    point(1.0);
    EXPECT_EQ(column(), (std::vector<std::string>{"4", "3", "2", "1"}));
    d->SortByListColumn(1);
    EXPECT_EQ(column(), (std::vector<std::string>{"4", "2", "3", "1"}));
    // Point 2 selected; a point with its value goes after it, one with a
    // smaller value above it, and the selection stays on point 2.
    Run("opt.setselectedpoint(2)");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(t->GetItemState(1, wxLIST_STATE_SELECTED), long(wxLIST_STATE_SELECTED));
    point(3.0);
    point(2.0);
    EXPECT_EQ(column(), (std::vector<std::string>{"4", "6", "2", "5", "3", "1"}));
    EXPECT_EQ(t->GetItemState(2, wxLIST_STATE_SELECTED), long(wxLIST_STATE_SELECTED));
    EXPECT_EQ(t->GetItemState(1, wxLIST_STATE_SELECTED), 0);
    // The same order as a replay of the run gives.
    d->ReplayRun();
    EXPECT_EQ(column(), (std::vector<std::string>{"4", "6", "2", "5", "3", "1"}));
}

// ---------------------------------------------------------------- while running

// Fires once, at the run's first point, while the node is running.
class AtFirstPoint : public zrEventListener {
public:
    explicit AtFirstPoint(std::function<void()> act) : mAct(std::move(act)) {}
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id != OPTEVT_POINTADDED || mDone) return;
        mDone = true;
        mAct();
    }
    bool fired() const { return mDone; }

private:
    std::function<void()> mAct;
    bool mDone = false;
};

TEST_F(OptimiserSetup, RunningNodeRefusesChangesNotEditing)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    Run("app.findnode(\"P\").addsubnode(\"notesTB\",\"src2\")");
    Run("opt.params.optmethod=4");
    Run("opt.params.maxfnevals=5");
    Run("opt.params.minboxsize=0.01");
    Clear();
    std::vector<std::string> sentDuring;
    std::vector<std::string> dialogs;
    bool pagesDisabled = false;
    int optionsCode = -1;
    AtFirstPoint at([&] {
        EXPECT_TRUE(opt->IsRunning());
        Boxes().clear();
        ostwin::SetBoxAnswer(wxOK);
        const size_t before = Statements().size();
        ostwin::SetDialogAnswer([&](wxDialog* d) -> int {
            dialogs.push_back(std::string(d->GetTitle().utf8_str()));
            if (auto* o = dynamic_cast<OptionsDialog*>(d)) {
                pagesDisabled = o->getNotebook()->GetPageCount() == 3;
                for (size_t k = 0; k < o->getNotebook()->GetPageCount(); ++k)
                    pagesDisabled = pagesDisabled && !o->getNotebook()->GetPage(k)->IsEnabled();
                dynamic_cast<wxTextCtrl*>(o->FindWindow(10006))->SetValue("0.5");
                DlgPress(o, wxID_OK);
                optionsCode = o->GetCloseCode();
            }
            return wxID_CANCEL;
        });
        for (int id : {OSID_RUN, OSID_RESETCALC, OSID_PREVIOUSCALC, OSID_SETSOURCENODE}) Menu(f, id);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(dialogs.empty());
        // Editing the settings still opens, but writes nothing back.
        Menu(f, OSID_EDITSETTINGS);
        ostwin::SetDialogAnswer(nullptr);
        sentDuring.assign(Statements().begin() + long(before), Statements().end());
    });
    at.ListenTo(opt->getRunEventSource(), 0, 0);
    const double precision = opt->getParms().precision;
    Run("opt.run()");
    at.RemoveAllSources();
    ASSERT_TRUE(at.fired());
    EXPECT_TRUE(sentDuring.empty()) << sentDuring.front();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(pagesDisabled);
    EXPECT_EQ(optionsCode, 1);
    EXPECT_DOUBLE_EQ(opt->getParms().precision, precision);
    EXPECT_STREQ(opt->getParms().sourcenode.Chars(), "src");
}

// ---------------------------------------------------------------- recovery

TEST_F(OptimiserSetup, RecoveredRunOfferedWhenTheWindowOpens)
{
    SimplexRunAt(0.1);
    struct Case {
        int answer;
        bool loads;
    };
    for (const Case& c : {Case{wxNO, false}, Case{wxYES, true}}) {
        // What an interrupted run leaves behind: the list of its cached runs.
        const std::string list = opt->RecoveryListPath().Chars();
        FILE* file = std::fopen(list.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "%s\n", opt->getCachedRunPath(1).Chars());
        std::fclose(file);
        opt->ClearPoints();
        Boxes().clear();
        ostwin::SetBoxAnswer(c.answer);
        Clear();
        OptimiserNodeFrame* f = OpenFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Recovered an Interrupted Run! Would you like to load it now?");
        EXPECT_EQ(Boxes()[0].caption, "Opening Optimiser");
        bool loaded = false;
        for (const std::string& s : Statements()) loaded = loaded || s == Path(opt) + ".loadcachedrun()";
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(opt->getPointList().size() > 0, c.loads);
        // The list is used up.
        EXPECT_EQ(std::fopen(list.c_str(), "rb"), nullptr);
        views->FindNodeViewForObject(opt)->Undisplay();
        ostwin::Pump();
    }
}

// ---------------------------------------------------------------- screenshots

// Each dialog as the screen shows it (shown on its own, not run modally),
// on a node with cached runs, a source that offers objectives and an
// objective with an instruction; saved under the build folder.
TEST_F(OptimiserSetup, DialogScreenshots)
{
    for (double p : {0.1, 0.01}) SimplexRunAt(p);
    ASSERT_NE(AddOfferNode(), nullptr);
    Run("opt.params.sourcenode=\"dev\"");
    ASSERT_TRUE(opt->getParms().userobjfunclist[1].AddInstruction(ZRString("calctotpower()"), ZRString("a")));
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    std::vector<int> colours;
    auto shot = [&](DDialog* d, const char* file) {
        static_cast<DDialogB*>(d)->SetupWindow();
        d->Show();
        colours.push_back(ostwin::Screenshot(d, file));
        d->Destroy();
        ostwin::Pump();
    };
    const char* files[] = {"options_settings.png", "options_variables.png", "options_objective.png"};
    for (size_t k = 0; k < 3; ++k) {
        auto* o = new OptionsDialog(f->getPanel(), opt);
        o->getNotebook()->SetSelection(k);
        shot(o, files[k]);
    }
    auto* host = new OptionsDialog(f->getPanel(), opt);
    shot(new NewObjFuncDialog(host, opt, 1, -1, host->getOffered()), "objective_function.png");
    host->Destroy();
    shot(new CacheDialog(f->getPanel(), opt), "cached_runs.png");
    ASSERT_EQ(colours.size(), 5u);
    for (int k : colours) EXPECT_GT(k, 4);
}

}  // namespace
