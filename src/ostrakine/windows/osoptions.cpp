// The options dialog: method and stopping settings, the independent
// variables and the objective of one optimiser node, checked on OK and
// then written back into the node's settings.
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ostrakine/windows/osoptions.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

// Fills three notebook pages from the node's parameters, checks the controls on OK and writes them
// back in GetData. The objective choice lists the offered objectives first and the user's after
// them, and the methods here decode a selection by that order: below the offered count it is an
// offered one, otherwise a user one. Page updates read the selection from the control, so the
// control has to be set first. Creating, editing or deleting a user objective works on the node's
// own list at once, without waiting for this dialog's OK.
wxString OW(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }
ZRString OZ(const wxString& s) { return ZRString(s.utf8_str().data()); }

// Indexed by method number. It needs one entry for each of NumMethods, since osMethodDescription
// checks the number against that count and not against the array.
const char* const kMethodDescriptions[] = {
    "the Null optimiser.\nThis just evaluates the function at the initial point.\n",
    "The Broygens Fletcher Goldfarb Shanno local optimiser.\nThis technique is based on calculating derivatives.\n"
    "It is the fastest local optimiser, and works well\nproviding that the accuracy of the objective function is "
    "high.",
    "The global optimiser.\nIt divides up and explores the whole solution space\nsearching for all optima.\n"
    "This is the most robust algorithm, but also the slowest.\nUse this Optimiser if you have no idea where the "
    "optima are\nin the parameter space.",
    "Powell's local optimiser (experimental).\nA more robust local optimiser suitable for \"rough\" functions.\n"
    "Use this if the \"Local Quasi Newton\" fails to converge.",
    "The modified simplex method (experimental).\nTry this local optimiser if the function is REALLY \"rough\"\n"
    "or the other local optimisers fail."};

// The two arrays run in parallel: entry i holds the input field and the label of argument i + 1.
// Arguments past the fifth have no field and are not shown.
const int kArgFields[5] = {30661, 30731, 30732, 30833, 30733};
const int kArgLabels[5] = {30730, 30734, 30737, 30800, 30738};

void OptionsError(wxWindow* parent, const wxString& text)
{
    zrMessageBox(text, "Options Error", wxOK | wxICON_INFORMATION, parent);
}

// The label's function name and argument names ("Mode Power(mode list)").
void ParseLabel(const ZRString& label, ZRString& name, List<ZRString>& args)
{
    // Emptied first so that a list used before carries no names over from another label.
    args.unalloc();
    ParseFunc(name, args, label);
}

}  // namespace

// Gives an empty text for a number out of range, which covers the -1 of a choice with nothing
// selected.
const char* osMethodDescription(int m)
{
    return m >= 0 && m < OptimiserParms::NumMethods ? kMethodDescriptions[m] : "";
}

// The whole text must be a number in C notation, whatever the user's locale: "1.5" passes, "1,5"
// and an empty text do not. On failure the target is left untouched, and it may be null when only
// the answer matters. Finiteness is not tested here; callers that need it test it themselves.
bool osIsNumber(const wxString& text, double* value)
{
    double v = 0;
    if (text.empty() || !text.ToCDouble(&v)) return false;
    if (value) *value = v;
    return true;
}

// Nothing is written back to the settings here. A control that is not found or has another type
// becomes a null pointer, which the later code tests for; the grid is created here, so it is used
// without such a test.
OptionsDialog::OptionsDialog(wxWindow* parent, OptimiserNode* node)
    : DDialog(parent, "IDP_OPTIONS", 0), mNode(node), mParms(&node->getParms())
{
    // Offered objectives: the published members of the source node that
    // carry an objective label.  A lookup that fails shows its error here
    // and clears it: left pending, it would make the variables' write-back
    // on OK add nothing.
    if (!mParms->sourcenode.Empty()) {
        ZRCommandElt src = mNode->FindSourceNode();
        if (int(zrerr()) != 0) {
            zrerr().display(1);
            zrerr().reset();
        } else if (src.alloced()) {
            List<ZRCommandElt> all;
            src.getChildList(all, true);
            for (int i = 1; i <= all.size(); ++i)
                if (!all[i].getAuxText(3).Empty()) mOffered.append(all[i]);
        }
        // Listing the members can fail after the lookup succeeded, so the error is tested a second
        // time.
        if (int(zrerr()) != 0) {
            zrerr().display(1);
            zrerr().reset();
        }
    }
    // Taken once, to disable the pages while the node runs. GetData asks the node again, because
    // it may have started or stopped since the dialog opened.
    const bool running = mNode->IsRunning();
    mBook = new wxNotebook(this, -1, wxDefaultPosition, wxDefaultSize, 0);
    PlaceAtPlaceholder(mBook, this, 30641, nullptr);

    mVarsPage = new DPanel(mBook, "IDP_OPTVARS", 0);
    if (running) mVarsPage->Enable(false);
    mMethod = dynamic_cast<zrChoice*>(FindChildWindow(mVarsPage, 30644, true));
    mMethodText = dynamic_cast<wxStaticText*>(FindChildWindow(mVarsPage, 30642, true));
    mPrecision = dynamic_cast<wxTextCtrl*>(FindChildWindow(mVarsPage, 10006, true));
    mMaxEvals = dynamic_cast<wxTextCtrl*>(FindChildWindow(mVarsPage, 10007, true));
    if (mMethod) {
        for (int m = 0; m < OptimiserParms::NumMethods; ++m) mMethod->Append(osMethodName(m));
        if (mParms->optmethod >= 0 && mParms->optmethod < OptimiserParms::NumMethods)
            mMethod->SetSelection(mParms->optmethod);
    }
    if (mMethodText) {
        // Room for the longest description, whichever method is chosen.
        wxClientDC dc(mMethodText);
        dc.SetFont(mMethodText->GetFont());
        // Width and height grow separately from this least size: descriptions of 400 by 90 and 300
        // by 150 make room for 400 by 150.
        wxSize room(380, 130);
        for (int m = 0; m < OptimiserParms::NumMethods; ++m) {
            wxCoord w = 0, h = 0;
            dc.GetMultiLineTextExtent(osMethodDescription(m), &w, &h);
            room.IncTo(wxSize(w, h));
        }
        mMethodText->SetMinSize(room);
        mMethodText->SetLabel(osMethodDescription(mParms->optmethod));
    }
    // Numbers are shown in the shortest text that reads back exactly, so that
    // OK without an edit leaves them as they were.
    if (mPrecision) mPrecision->SetValue(OW(zrWriteNumber(mParms->precision)));
    if (mMaxEvals) mMaxEvals->SetValue(wxString::Format("%d", int(mParms->maxfnevals)));
    mBook->AddPage(mVarsPage, "Optimiser Settings", true);

    mIndepPage = new DPanel(mBook, "IDP_INDEPVARS", 0);
    mBook->AddPage(mIndepPage, "Independent Variables", false);
    if (running) mIndepPage->Enable(false);
    mGrid = new MkGrid(mIndepPage, -1, wxDefaultPosition, wxDefaultSize, 0, "grid");
    mGrid->CreateGrid(0, 4);
    // Outside a layout, the page given as reference sets the grid's height: a page 300 high with
    // the placeholder at (10, 20) gives 300 - 10 - 20 = 270. In a layout the reference is not
    // used.
    PlaceAtPlaceholder(mGrid, mIndepPage, 6013, mIndepPage);
    mGrid->ApplyStandardLook();
    const int widths[4] = {80, 65, 65, 65};
    const char* labels[4] = {"name", "lower bd", "upper bd", "initial val"};
    for (int c = 0; c < 4; ++c) {
        mGrid->SetColSize(c, widths[c]);
        mGrid->SetColLabelValue(c, labels[c]);
    }
    mGrid->FitColumnLabels();
    const int nv = mParms->indepvarlist.size();
    // Rows are added after the look and the column labels have settled the base width, since
    // AppendRows fits the grid's width from that base.
    if (nv > 0) mGrid->AppendRows(nv);
    for (int i = 1; i <= nv; ++i) {
        const IndepVar& v = mParms->indepvarlist[i];
        mGrid->SetCellValue(i - 1, 0, OW(v.name));
        mGrid->SetCellValue(i - 1, 1, OW(zrWriteNumber(v.minval)));
        mGrid->SetCellValue(i - 1, 2, OW(zrWriteNumber(v.maxval)));
        mGrid->SetCellValue(i - 1, 3, OW(zrWriteNumber(v.initval)));
    }

    mObjPage = new DPanel(mBook, "IDP_OBJECTIVE", 0);
    if (running) mObjPage->Enable(false);
    mMaximise = dynamic_cast<wxCheckBox*>(FindChildWindow(mObjPage, 10001, true));
    if (mMaximise) mMaximise->SetValue(mParms->maximise != 0);
    mObjective = dynamic_cast<zrChoice*>(FindChildWindow(mObjPage, 30191, true));
    for (int i = 0; i < 5; ++i) {
        mArgFields[i] = dynamic_cast<wxTextCtrl*>(FindChildWindow(mObjPage, kArgFields[i], true));
        mArgLabels[i] = dynamic_cast<wxStaticText*>(FindChildWindow(mObjPage, kArgLabels[i], true));
    }
    mObjText = dynamic_cast<wxTextCtrl*>(FindChildWindow(mObjPage, 30743, true));
    mEditObj = FindChildWindow(mObjPage, 6019, true);
    mDeleteObj = FindChildWindow(mObjPage, 6028, true);
    FillObjectiveChoice();
    int select = -1;
    // User objectives are searched first, so one that shares its name with an offered objective
    // wins. With 3 offered, user objective 2 sits at position 3 + 2 - 1 = 4.
    for (int j = 1; j <= mParms->userobjfunclist.size() && select < 0; ++j)
        if (mParms->userobjfunclist[j].objfnname == mParms->objfuncname) select = mOffered.size() + j - 1;
    for (int i = 1; i <= mOffered.size() && select < 0; ++i)
        if (OfferedName(i) == mParms->objfuncname) select = i - 1;
    // A stored name found in neither list leaves the choice without a selection.
    if (mObjective && select >= 0) mObjective->SetSelection(select);
    // Has to follow the selection, which it reads back from the control.
    UpdateObjectivePage();
    mBook->AddPage(mObjPage, "Objective", false);
    // The first size shows every page whole and every tab.
    wxSize pages = mBook->GetMinSize();
    // A page's least size is converted to the size of the whole notebook around it, and the
    // largest width and height are kept.
    for (DPanel* page : {mVarsPage, mIndepPage, mObjPage})
        if (page->GetSizer()) pages.IncTo(mBook->CalcSizeFromPage(page->GetSizer()->CalcMin()));
    mBook->SetMinSize(pages);
    zrFitNotebookTabs(mBook);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
}

// Counts from 1, like the list. The argument names are parsed and dropped, so "Mode Power(mode
// list)" gives "Mode Power".
ZRString OptionsDialog::OfferedName(int i) const
{
    ZRString name;
    List<ZRString> args;
    ParseLabel(mOffered[i].getAuxText(3), name, args);
    return name;
}

// The order set here is the one a selection is decoded by; changing it means changing each place
// that compares a selection with the offered count.
void OptionsDialog::FillObjectiveChoice()
{
    if (!mObjective) return;
    mObjective->Clear();
    for (int i = 1; i <= mOffered.size(); ++i) mObjective->Append(OW(OfferedName(i)));
    for (int j = 1; j <= mParms->userobjfunclist.size(); ++j)
        mObjective->Append(OW(mParms->userobjfunclist[j].objfnname));
}

// Counts by each field's own shown state, so the result does not depend on which tab is in front.
int OptionsDialog::ShownArgFields() const
{
    int n = 0;
    for (wxTextCtrl* f : mArgFields)
        if (f && f->IsShown()) ++n;
    return n;
}

// Sets the description, argument fields and buttons from the current selection. Without a valid
// one it hides the fields, empties the text and disables Edit and Delete.
void OptionsDialog::UpdateObjectivePage()
{
    const int nB = mOffered.size();
    const int nU = mParms->userobjfunclist.size();
    const int s = mObjective ? mObjective->GetSelection() : -1;
    if (s < 0 || s >= nB + nU) {
        if (mEditObj) mEditObj->Enable(false);
        if (mDeleteObj) mDeleteObj->Enable(false);
        for (int i = 0; i < 5; ++i) {
            if (mArgFields[i]) mArgFields[i]->Show(false);
            if (mArgLabels[i]) mArgLabels[i]->Show(false);
        }
        if (mObjText) mObjText->SetValue("");
        if (mObjPage) mObjPage->Layout();
        return;
    }
    List<ZRString> argnames;
    ZRString description;
    if (s < nB) {
        ZRString name;
        ParseLabel(mOffered[s + 1].getAuxText(3), name, argnames);
        description = mOffered[s + 1].getDescription();
    } else {
        argnames = mParms->userobjfunclist[s - nB + 1].argnames;
        description = "user defined function";
    }
    if (mObjText) mObjText->SetValue(OW(description));
    // The stored arguments fill the fields by position, whichever objective is chosen. A field
    // past the last stored value keeps the text it has.
    std::vector<wxString> values;
    for (int i = 1; i <= mParms->objfuncargs.size(); ++i) values.push_back(OW(mParms->objfuncargs[i]));
    // Several stored values for an objective with one argument are shown as one list: "1", "2" and
    // "3" become "1,2,3" in the single field.
    if (argnames.size() == 1 && values.size() > 1) {
        wxString joined;
        for (size_t i = 0; i < values.size(); ++i) joined += (i ? "," : "") + values[i];
        values.assign(1, joined);
    }
    for (int i = 0; i < 5; ++i) {
        const bool shown = i < argnames.size();
        if (mArgFields[i]) mArgFields[i]->Show(shown);
        if (mArgLabels[i]) {
            mArgLabels[i]->Show(shown);
            if (shown) mArgLabels[i]->SetLabel(OW(argnames[i + 1]));
        }
        if (mArgFields[i] && i < int(values.size())) mArgFields[i]->SetValue(values[size_t(i)]);
    }
    // Only the user's own objectives can be edited or deleted; the offered ones come from the
    // source node.
    if (mEditObj) mEditObj->Enable(s >= nB);
    if (mDeleteObj) mDeleteObj->Enable(s >= nB);
    // The argument labels take the width their names need.
    if (mObjPage) mObjPage->Layout();
}

// Shows the first problem found and returns false. It changes no setting of the node; GetData does
// the writing.
bool OptionsDialog::CheckOptions()
{
    double v = 0;
    // A missing control reads as an empty text, which the number test refuses.
    const wxString prec = mPrecision ? mPrecision->GetValue() : wxString();
    // What the commands of these values refuse is refused here too.
    if (!osIsNumber(prec, &v)) return OptionsError(this, "Precision is not a number"), false;
    // Comes before the sign test, because a NaN compares false with everything and would pass v <
    // 0.
    if (!std::isfinite(v)) return OptionsError(this, "Precision is not a finite number: \"" + prec + "\""), false;
    if (v < 0) return OptionsError(this, "Precision is negative"), false;
    const wxString evals = mMaxEvals ? mMaxEvals->GetValue() : wxString();
    if (!osIsNumber(evals, &v))
        return OptionsError(this, "Maximum Function Evaluations is not a number"), false;
    if (v < 0) return OptionsError(this, "Maximum Function Evaluations is less than 0"), false;
    // A NaN is refused here too, as it is unequal even to itself. An infinite value equals its own
    // floor and is stopped by the upper limit below.
    if (v != std::floor(v))
        return OptionsError(this, "Maximum Function Evaluations = " + evals + " is not a whole number"), false;
    // This limit is an int, so an accepted count also fits the int32_t that GetData converts it
    // to.
    if (v > osMaxFnEvals)
        return OptionsError(this, wxString::Format("Maximum Function Evaluations = %s is outside its allowed range: "
                                                   "0 to %d",
                                                   evals, osMaxFnEvals)),
               false;
    // Closing the editor puts the typed text into its cell, which the checks below read.
    if (mGrid->IsCellEditControlEnabled()) mGrid->DisableCellEditControl();
    const int rows = mGrid->GetNumberRows();
    // Per row, the first later row of the same name (-1: none), found from
    // the bottom with a map of the nearest row below: linear in the rows.
    std::vector<int> twin(static_cast<size_t>(rows), -1);
    {
        std::map<wxString, int> below;
        // For the names a, b, a: row 2 enters a, row 1 enters b, and row 0 finds a at row 2, so
        // twin[0] = 2 and the message names rows 1 & 3. The map then points to row 0, so a third
        // equal name further up would pair with its nearest neighbour.
        for (int r = rows - 1; r >= 0; --r) {
            const wxString name = mGrid->GetCellValue(r, 0);
            auto it = below.find(name);
            if (it != below.end()) {
                twin[size_t(r)] = it->second;
                it->second = r;
            } else {
                below.emplace(name, r);
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        const wxString name = mGrid->GetCellValue(r, 0);
        if (name.empty()) return OptionsError(this, wxString::Format("Independent Variable Row %d has no name", r + 1)), false;
        if (name.find_first_of("[]()") != wxString::npos)
            return OptionsError(this, wxString::Format(
                                          "Independent Variable Row %d cannot contain square or round brackets", r + 1)),
                   false;
        if (osIsNumber(name, nullptr))
            return OptionsError(this, wxString::Format("Independent Variable Row %d has numeric name", r + 1)), false;
        // Blanks are refused as by the command that adds a variable, so that
        // what is accepted here is written back.
        if (name.find_first_of(" \t\r\n") != wxString::npos)
            return OptionsError(this, wxString::Format("Independent Variable Row %d name cannot contain blanks", r + 1)),
                   false;
        double lo = 0, hi = 0, init = 0;
        if (!osIsNumber(mGrid->GetCellValue(r, 1), &lo))
            return OptionsError(this, name + " lower bound is not a real number\n"), false;
        if (!osIsNumber(mGrid->GetCellValue(r, 2), &hi))
            return OptionsError(this, name + " upper bound is not a real number\n"), false;
        if (!osIsNumber(mGrid->GetCellValue(r, 3), &init))
            return OptionsError(this, name + " initial value is not a real number\n"), false;
        // An initial value equal to a bound is accepted. A NaN passes both comparisons and is
        // caught by the finite test below.
        if (lo > init) return OptionsError(this, name + " initial value is less than lower bound\n"), false;
        if (init > hi) return OptionsError(this, name + " initial value is greater than upper bound\n"), false;
        // The rule of the command that adds the variable (a name it takes,
        // finite bounds): a row it would refuse would be lost on OK.
        const IndepVar trial(OZ(name), lo, hi, init);
        if (!osCheckVariableName(trial.name) || !trial.CheckRange() || !std::isfinite(init)) {
            // The reason comes from the pending error. If that text is empty, the initial value's
            // own finite test is taken as the cause, since it sets no error.
            wxString why = wxString::FromUTF8(zrerr().chars(true));
            if (why.empty()) why = name + " initial value is not a finite number\n";
            return OptionsError(this, why), false;
        }
        // Tested last for the row, so a problem within the row is reported before a clash with a
        // later one.
        if (twin[size_t(r)] >= 0)
            return OptionsError(this, wxString::Format("Independent Variable Rows %d & %d have same name", r + 1,
                                                       twin[size_t(r)] + 1)),
                   false;
    }
    return true;
}

// Cases that return have dealt with the event completely. OK breaks out instead, so the base class
// handles it, but only once CheckOptions has passed; a refused OK never gets there.
void OptionsDialog::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const int id = control.GetId();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_BUTTON) {
        switch (id) {
        case wxID_OK:
            if (mGrid->IsCellEditControlEnabled()) mGrid->DisableCellEditControl();
            if (!CheckOptions()) return;
            break;
        case 10010:
            OnAdvancedOptions();
            return;
        case 101:
            // The new row is blank, so CheckOptions refuses OK until it has a name and three
            // numbers.
            mGrid->AppendRows(1);
            return;
        case 9991:
            mClipboard.DeleteSelectedRows(mGrid);
            return;
        case 30670:
            mClipboard.CopySelectedRows(mGrid);
            return;
        case 30671:
            mClipboard.PasteRows(mGrid, mNode);
            return;
        case 6028:
            OnDeleteObjective();
            return;
        case 6033:
            OnNewObjective();
            return;
        case 6019:
            OnEditObjective();
            return;
        default:
            break;
        }
    } else if (type == wxEVT_COMBOBOX || type == wxEVT_CHOICE) {
        if (id == 30644 && mMethod && mMethodText) {
            mMethodText->SetLabel(osMethodDescription(mMethod->GetSelection()));
            return;
        }
        if (id == 30191) {
            // The choice has already changed when its event arrives, so the page can be rebuilt
            // from the control.
            UpdateObjectivePage();
            return;
        }
    }
    DDialog::OnCommand(control, name, event);
}

void OptionsDialog::OnAdvancedOptions()
{
    // The two settings offered here are not among those CheckOptions tests or GetData writes; they
    // are handled through this editor alone.
    zrPropertyEditor ed(this, "advanced options", wxDefaultPosition, false);
    ed.AddProp("use analitic derivs", "speeds up calculation of derivatives, but may not be as accurate",
                mParms->analyticderivs, "no;yes", nullptr, false);
    ed.AddProp("min. box size", "smallest parameter box size reached by global optimiser", mParms->minboxsize, "",
                "%f", false);
    ed.Execute(false);
}

// The current selection goes along as the objective to copy from; with nothing selected it is -1
// and no copy is offered.
void OptionsDialog::OnNewObjective()
{
    const int s = mObjective ? mObjective->GetSelection() : -1;
    auto* d = new NewObjFuncDialog(this, mNode, 0, s, mOffered);
    // On any other result the new dialog has taken its entry off the list again, so the choice
    // still matches the list.
    if (d->DoExecute() != 1) return;
    FillObjectiveChoice();
    // The new objective is the last of the user's list, and the user's list comes last in the
    // choice.
    if (mObjective && mObjective->GetCount() > 0) mObjective->SetSelection(int(mObjective->GetCount()) - 1);
    UpdateObjectivePage();
}

void OptionsDialog::OnEditObjective()
{
    const int nB = mOffered.size();
    const int s = mObjective ? mObjective->GetSelection() : -1;
    // Offered objectives and an empty selection are turned away. What passes is at least 0, so the
    // choice control exists and is used below without a test.
    if (s < nB || s >= nB + mParms->userobjfunclist.size()) return;
    // Turns the choice position into the list's 1-based one: with 3 offered, position 4 edits user
    // objective 4 - 3 + 1 = 2. The -1 means no copy is offered.
    auto* d = new NewObjFuncDialog(this, mNode, s - nB + 1, -1, mOffered);
    d->DoExecute();
    // The name may have changed, so the entries are filled in again. Editing adds and removes
    // nothing, so the old position still points to the same objective.
    FillObjectiveChoice();
    mObjective->SetSelection(s);
    UpdateObjectivePage();
}

void OptionsDialog::OnDeleteObjective()
{
    const int nB = mOffered.size();
    const int s = mObjective ? mObjective->GetSelection() : -1;
    if (s < nB || s >= nB + mParms->userobjfunclist.size()) return;
    // The same conversion as for editing: with 3 offered, position 3 erases user objective 1.
    mParms->userobjfunclist.erase(s - nB + 1);
    FillObjectiveChoice();
}

// Gives one name per grid row, in order, unchecked and with blank ones included. The objective
// dialog tests with these, since the node's own variables are not replaced before GetData runs.
std::vector<std::string> OptionsDialog::VariableNames() const
{
    std::vector<std::string> names;
    if (mGrid->IsCellEditControlEnabled()) mGrid->SaveEditControlValue();
    for (int r = 0; r < mGrid->GetNumberRows(); ++r) names.push_back(std::string(mGrid->GetCellValue(r, 0).utf8_str()));
    return names;
}

// Relies on CheckOptions having passed: numbers are read again without any message. For a running
// node it returns before anything is written.
void OptionsDialog::GetData()
{
    if (mNode->IsRunning()) return;
    DDialog::GetData();
    if (mMethod && mMethod->GetSelection() >= 0) mParms->optmethod = mMethod->GetSelection();
    double v = 0;
    if (mPrecision && osIsNumber(mPrecision->GetValue(), &v)) mParms->precision = v;
    if (mMaxEvals && osIsNumber(mMaxEvals->GetValue(), &v)) mParms->maxfnevals = int32_t(v);
    if (mMaximise) mParms->maximise = mMaximise->GetValue() ? 1 : 0;
    // Emptied and rebuilt from the grid, so deleted rows disappear and the variables take the
    // order of the rows.
    mParms->indepvarlist.unalloc();
    if (mGrid->IsCellEditControlEnabled()) mGrid->DisableCellEditControl();
    for (int r = 0; r < mGrid->GetNumberRows(); ++r) {
        // Set to 0 anew for each row, because osIsNumber leaves its target alone on a text that is
        // no number; declared outside the loop, they would carry over the previous row's values.
        double lo = 0, hi = 0, init = 0;
        osIsNumber(mGrid->GetCellValue(r, 1), &lo);
        osIsNumber(mGrid->GetCellValue(r, 2), &hi);
        osIsNumber(mGrid->GetCellValue(r, 3), &init);
        mParms->AddIndepVar(OZ(mGrid->GetCellValue(r, 0)), lo, hi, init);
    }
    const int nB = mOffered.size();
    const int s = mObjective ? mObjective->GetSelection() : -1;
    if (s < 0 || s >= nB + mParms->userobjfunclist.size()) {
        mParms->objfuncname = "";
        return;
    }
    // The objective is stored by name, and the constructor finds it by name again, so its position
    // in the choice may change between two openings.
    mParms->objfuncname = s < nB ? OfferedName(s + 1) : mParms->userobjfunclist[s - nB + 1].objfnname;
    mParms->objfuncargs.unalloc();
    // A field's own shown state counts, not whether its page is in front, so the arguments are
    // stored when another tab is open. Hidden fields may still hold text from an objective with
    // more arguments and are left out.
    for (wxTextCtrl* f : mArgFields)
        if (f && f->IsShown()) mParms->objfuncargs.append(OZ(f->GetValue()));
}
