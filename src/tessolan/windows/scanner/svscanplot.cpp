/*
 * Describes the curves of a scan plot, computes their values and lets the user edit the list of
 * them. An entry names an input, an output facet and a quantity; SVSmatCptValue reads that from
 * one stored step and returns false when the step does not have it. SVScanPlotDlg works directly
 * on the caller's list: Add hands its settings to SVScanAddEntries, which expands mode ranges into
 * single entries, and FillList shows the result. The range texts and the expression are static and
 * so shared by all openings of the dialog. Modes and lists count from 1, list box rows and combo
 * selections from 0.
 */
#include "tessolan/windows/scanner/svscanplot.h"

#include <cmath>
#include <complex>

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textdlg.h>

#include "tessolan/devices/svscannode.h"
#include "tessolan/shell/tsmodeplot.h"
#include "zrcore/base/zrerror.h"

// Copies the expression as text only. The copy has no declared parameter yet, so SVSmatCptValue
// compiles it at first use.
SVSmatCpt::SVSmatCpt(const SVSmatCpt& o)
    : inputMode(o.inputMode),
      outputMode(o.outputMode),
      inputType(o.inputType),
      outputPos(o.outputPos),
      profile(o.profile)
{
    expression.setExpression(o.expression.getExpression());
}

SVSmatCpt& SVSmatCpt::operator=(const SVSmatCpt& o)
{
    // Without this test, assigning an entry to itself would wipe the expression before its text is
    // read.
    if (this != &o) {
        inputMode = o.inputMode;
        outputMode = o.outputMode;
        inputType = o.inputType;
        outputPos = o.outputPos;
        profile = o.profile;
        // Starting from a fresh object drops the old parameter "a". If it stayed, SVSmatCptValue
        // could take the new text for already compiled.
        expression = ZRExpressionC();
        expression.setExpression(o.expression.getExpression());
    }
    return *this;
}

// Compares just the fields that affect the curve, so that SVScanAddEntries can spot duplicates.
// Two device-input entries are the same whatever their inputMode, and two TotPower entries
// whatever their outputMode. Expressions are compared as text, so a different spacing makes them
// differ.
bool SVSmatCpt::Same(const SVSmatCpt& o) const
{
    if (profile != o.profile || inputType != o.inputType || outputPos != o.outputPos) return false;
    if (inputType != DEVICE_INPUT && inputMode != o.inputMode) return false;
    if (profile != TOTPOWER && profile != EXPRESSION && outputMode != o.outputMode) return false;
    if (profile == EXPRESSION && expression.getExpression() != o.expression.getExpression()) return false;
    return true;
}

// An entry for left input mode 1 and the abs of right output mode 2 reads "input LHS mode[1] -
// output RHS abs(mode[2])". A profile outside the known ones leaves the text after the facet
// empty.
std::string SVSmatCptLabel(const SVSmatCpt& c)
{
    // Indexed by profile, so the order must agree with kProfiles and with the array of values in
    // SVSmatCptValue.
    static const char* names[] = {"norm", "abs", "arg", "real", "imag"};
    std::string s = "input ";
    if (c.inputType == SVSmatCpt::DEVICE_INPUT)
        s += "DEV";
    else
        s += std::string(c.inputType == SVSmatCpt::LHS_INPUT ? "LHS" : "RHS") + " mode[" +
             std::to_string(c.inputMode) + "]";
    s += " - output ";
    s += c.outputPos == 0 ? "LHS " : "RHS ";
    if (c.profile == SVSmatCpt::TOTPOWER)
        s += "TotPower";
    else if (c.profile == SVSmatCpt::EXPRESSION)
        s += c.expression.getExpression().Chars();
    else if (c.profile >= 0 && c.profile <= 4)
        s += std::string(names[c.profile]) + "(mode[" + std::to_string(c.outputMode) + "])";
    return s;
}

// Gathers the output coefficients in vec, then derives the wanted quantity from them. value is
// written only when the result is true. The entry is not const because evaluating an expression
// compiles it and fills its parameter inside the entry.
bool SVSmatCptValue(SVSmatCpt& c, const SVGenscanData& step, float& value)
{
    using Cx = std::complex<double>;
    // Declared out here because vec may point to it until the end of the function.
    Vector<Cx> column;
    const Vector<Cx>* vec = nullptr;
    // The value -1 means that no computed power exists. For a mode input it stays so, and TOTPOWER
    // then sums the coefficients.
    double power = -1;
    if (c.inputType == SVSmatCpt::DEVICE_INPUT) {
        vec = c.outputPos == 0 ? &step.lhsvec : &step.rhsvec;
        power = c.outputPos == 0 ? step.lhspower : step.rhspower;
    } else {
        const wgTRmatrix& s = step.smat;
        const bool lin = c.inputType == SVSmatCpt::LHS_INPUT;
        const int nIn = lin ? s.nLeft() : s.nRight();
        if (c.inputMode < 1 || c.inputMode > nIn) return false;
        // The first letter is the input side and the second the output side: left input seen at
        // the right facet is lr.
        const Matrix<Cx>& m = lin ? (c.outputPos == 0 ? s.ll : s.lr) : (c.outputPos == 0 ? s.rl : s.rr);
        // The matrix can have fewer columns than the mode counts promise, so its own size is
        // tested before a column is read.
        if (m.get_cols() < c.inputMode) return false;
        column = Vector<Cx>(m.get_rows());
        // A column belongs to one input mode and its rows to the output modes.
        for (int k = 1; k <= m.get_rows(); ++k) column[k] = m[k][c.inputMode];
        vec = &column;
    }
    const int n = vec->size();
    switch (c.profile) {
        case SVSmatCpt::NORM:
        case SVSmatCpt::ABS:
        case SVSmatCpt::ARG:
        case SVSmatCpt::REAL:
        case SVSmatCpt::IMAG: {
            if (c.outputMode < 1 || c.outputMode > n) return false;
            const Cx a = (*vec)[c.outputMode];
            // All five are worked out and profile picks one. norm is the squared magnitude: for
            // 3+4i norm gives 25 and abs gives 5.
            const double v[] = {std::norm(a), std::abs(a), std::arg(a), a.real(), a.imag()};
            value = float(v[c.profile]);
            return true;
        }
        case SVSmatCpt::TOTPOWER: {
            // A stored power wins. Otherwise the squared magnitudes are added: coefficients 0.6
            // and 0.8i give 0.36 + 0.64 = 1.
            if (power != -1) {
                value = float(power);
                return true;
            }
            double sum = 0;
            for (int k = 1; k <= n; ++k) sum += std::norm((*vec)[k]);
            value = float(sum);
            return true;
        }
        case SVSmatCpt::EXPRESSION: {
            if (n < 1) return false;
            ZRExpressionC& e = c.expression;
            // Compiles only if "a" is not yet declared for exactly 1 to n. Steps with the same
            // number of modes reuse the compiled form; a step with another number triggers a new
            // one.
            if (e.size() != 1 || e[1].first != 1 || e[1].last != n) {
                // The text must be saved first, as the next line replaces the object that holds
                // it.
                const ZRString text = e.getExpression();
                e = ZRExpressionC();
                e.setExpression(text);
                e.DeclareParam("a", "mode coefficients", 1, n);
                // An index past the vector must fail, never read beyond it.
                e.EnableBoundsCheck(true);
                Error err;
                e.Compile(err);
                if (err) return false;
            }
            for (int k = 1; k <= n; ++k) e[1].values[k] = (*vec)[k];
            Error err;
            const Cx v = e.Evaluate(err);
            // Only the real part is plotted. An infinite or undefined result, as from a division
            // by zero, counts as no value.
            if (err || !std::isfinite(v.real())) return false;
            value = float(v.real());
            return true;
        }
        default:
            return false;
    }
}

// Adds modes 1 and 2 without looking for duplicates; the dialog calls it only for an empty list.
void SVScanAddDefaults(List<SVSmatCpt>& list, int profile)
{
    for (int m = 1; m <= 2; ++m) {
        SVSmatCpt c;
        c.outputMode = m;
        c.profile = profile;
        list.append(c);
    }
}

// Returned by reference, so the dialog writes its text back here and the next opening starts from
// it. The two functions below work alike.
std::string& SVScanInputRange()
{
    static std::string s = "1";
    return s;
}
std::string& SVScanOutputRange()
{
    static std::string s = "1";
    return s;
}
std::string& SVScanExpression()
{
    static std::string s = "abs(a[1])**2";
    return s;
}

// Adds one entry for each pair of input and output mode and returns how many were new. A 0 can
// mean a refusal, or that every entry was already listed. Left input modes 1 to 2 with output
// modes 1 to 3 give up to six entries.
int SVScanAddEntries(List<SVSmatCpt>& list, int inputType, int outputPos, int profile, int nLeft, int nRight,
                     bool lhsPowerAvailable, bool rhsPowerAvailable)
{
    if (inputType != SVSmatCpt::DEVICE_INPUT && profile == SVSmatCpt::TOTPOWER) {
        zrerr().set("totpower for arbitrary input mode not implemented.\nSet DEVICE input instead.\n");
        return 0;
    }
    if (profile == SVSmatCpt::TOTPOWER && outputPos == 0 && !lhsPowerAvailable) {
        zrerr().set("unable to view LHS total power.\n Run a scan first.\n");
        return 0;
    }
    if (profile == SVSmatCpt::TOTPOWER && outputPos == 1 && !rhsPowerAvailable) {
        zrerr().set("unable to view RHS total power.\n Run a scan first.\n");
        return 0;
    }
    // Both counts are needed; if either is missing, the ranges are parsed with a count of 0.
    const bool known = nLeft >= 1 && nRight >= 1;
    // The zeros matter: device input leaves n1 = n2 = 0 and an expression leaves m1 = m2 = 0, so
    // the matching loop still runs once, with mode 0 as a filler that Same ignores.
    int n1 = 0, n2 = 0, m1 = 0, m2 = 0;
    if (inputType != SVSmatCpt::DEVICE_INPUT) {
        const int nIn = !known ? 0 : (inputType == SVSmatCpt::LHS_INPUT ? nLeft : nRight);
        if (!ParseModeRange(SVScanInputRange().c_str(), nIn, n1, n2)) return 0;
    }
    if (profile != SVSmatCpt::EXPRESSION) {
        const int nOut = !known ? 0 : (outputPos == 0 ? nLeft : nRight);
        if (!ParseModeRange(SVScanOutputRange().c_str(), nOut, m1, m2)) return 0;
    }
    int added = 0;
    for (int i = n1; i <= n2; ++i)
        for (int o = m1; o <= m2; ++o) {
            SVSmatCpt c;
            c.inputMode = i;
            c.outputMode = o;
            c.inputType = inputType;
            c.outputPos = outputPos;
            c.profile = profile;
            if (profile == SVSmatCpt::EXPRESSION) c.expression.setExpression(SVScanExpression().c_str());
            bool found = false;
            for (int k = 1; k <= list.size() && !found; ++k) found = list[k].Same(c);
            if (found) continue;
            list.append(c);
            ++added;
        }
    return added;
}

// ------------------------------------------------------------ the dialog

namespace {

// The selected row is used as the value of inputType, outputPos or profile, so the items of these
// three tables must stay in the order of the constants.
const char* const kInputTypes[] = {"LHS input", "RHS input", "device input"};
const char* const kOutputPositions[] = {"on LHS facet", "on RHS facet"};
const char* const kProfiles[] = {"norm(mode)", "abs(mode)", "arg(mode)", "real(mode)",
                                 "imag(mode)", "TotPower", "Expression"};

void FillCombo(wxWindow* w, const char* const* items, int n)
{
    if (auto* c = wxDynamicCast(w, wxComboBox)) {
        c->Clear();
        for (int i = 0; i < n; ++i) c->Append(wxString::FromUTF8(items[i]));
    }
}

// A name that the dialog's resource does not have is passed over.
void ShowControl(SVScanPlotDlg& d, const char* name, bool show)
{
    if (wxWindow* w = d.FindChild(name)) w->Show(show);
}

// The selection a choice shows now, or the fallback.
int ShownSelection(SVScanPlotDlg& d, const char* name, int fallback)
{
    // wxItemContainer is not a wxWindow, so this casts across to the other base of the control. It
    // gives null for a missing control or one without items.
    auto* c = dynamic_cast<wxItemContainer*>(d.FindChild(name));
    const int sel = c ? c->GetSelection() : wxNOT_FOUND;
    return sel == wxNOT_FOUND ? fallback : sel;
}

}  // namespace

// The list is held by reference: Add and RemoveSelected change the caller's list at once, before
// OK is pressed. sameScale and nzsteps may be null, which hides their controls; without
// inputChoice the input is fixed to the device.
SVScanPlotDlg::SVScanPlotDlg(wxWindow* parent, const char* resourceName, List<SVSmatCpt>& l, int left, int right,
                             int* profileType, bool* sameScale, int* nzsteps, bool inputChoice, bool lhsP, bool rhsP,
                             zrNameSpace* space)
    : FMMDialog(parent, resourceName),
      list(l),
      nLeft(left),
      nRight(right),
      countsKnown(left >= 1 && right >= 1),
      profile(profileType),
      lhsPower(lhsP),
      rhsPower(rhsP),
      inputRange(SVScanInputRange().c_str()),
      outputRange(SVScanOutputRange().c_str())
{
    SetNameSpace(space);
    // Static, so the pointer put into profile stays valid for a caller that passes none.
    static int noProfile = 0;
    if (!profile) profile = &noProfile;
    if (list.size() == 0) SVScanAddDefaults(list, *profile);
    DConnect(outputRange, "IDC_OPMODE");
    if (inputChoice) {
        FillCombo(FindChild("IDC_INPUTTYPE"), kInputTypes, 3);
        DConnect(inputType, "IDC_INPUTTYPE");
        DConnect(inputRange, "IDC_IPMODE");
        for (const char* m : {"IDC_MSG1", "IDC_MSG2", "IDC_MSG3"}) ShowControl(*this, m, false);
    } else {
        inputType = SVSmatCpt::DEVICE_INPUT;
        ShowControl(*this, "IDC_INPUTTYPE", false);
    }
    FillCombo(FindChild("IDC_OUTPOS"), kOutputPositions, 2);
    DConnect(outputPos, "IDC_OUTPOS");
    FillCombo(FindChild("IDC_PROFILE"), kProfiles, 7);
    DConnect(*profile, "IDC_PROFILE");
    if (sameScale)
        DConnect(*sameScale, "IDC_SAMESCALE");
    else
        ShowControl(*this, "IDC_SAMESCALE", false);
    if (nzsteps)
        DConnect(*nzsteps, "IDC_NZSTEP");
    else
        ShowControl(*this, "IDC_NZSTEP", false);
    // Runs once the combos are filled and connected, so the first display already matches the
    // settings.
    UpdateModeControls();
}

void SVScanPlotDlg::GetData()
{
    FMMDialog::GetData();
    // The range texts are shared by every opening of the dialog.
    SVScanInputRange() = inputRange.Chars();
    SVScanOutputRange() = outputRange.Chars();
}

void SVScanPlotDlg::SetData()
{
    // The base fills the connected controls; the list box is not one of them and is filled
    // separately.
    FMMDialog::SetData();
    FillList();
}

// Row i - 1 shows list entry i, with none left out. RemoveSelected relies on this to find the
// entry.
void SVScanPlotDlg::FillList()
{
    auto* box = wxDynamicCast(FindChild("IDC_PLOTLIST"), wxListBox);
    if (!box) return;
    box->Clear();
    for (int i = 1; i <= list.size(); ++i) box->Append(wxString::FromUTF8(SVSmatCptLabel(list[i]).c_str()));
}

// Reads what the combos show now, not the members, which may still hold the values of the last
// GetData. A hidden or absent input combo counts as device input.
void SVScanPlotDlg::UpdateModeControls()
{
    const int in = FindChild("IDC_INPUTTYPE") && FindChild("IDC_INPUTTYPE")->IsShown()
                       ? ShownSelection(*this, "IDC_INPUTTYPE", inputType)
                       : SVSmatCpt::DEVICE_INPUT;
    const int out = ShownSelection(*this, "IDC_OUTPOS", outputPos);
    const int prof = ShownSelection(*this, "IDC_PROFILE", *profile);
    // With a count of 3 the label reads "mode (1-3)".
    auto rangeLabel = [&](int count) {
        ZRString s;
        if (countsKnown)
            s.sprintf("mode (1-%d)", count);
        else
            s = "mode (1-N)";
        return s;
    };
    const bool device = in == SVSmatCpt::DEVICE_INPUT;
    ShowControl(*this, "IDC_IPMODE", !device);
    ShowControl(*this, "IDC_IPMODELABEL", !device);
    if (!device) SetDlgItemText("IDC_IPMODELABEL", rangeLabel(in == SVSmatCpt::LHS_INPUT ? nLeft : nRight).Chars());
    if (prof == SVSmatCpt::TOTPOWER) {
        ShowControl(*this, "IDC_OPMODELABEL", false);
        ShowControl(*this, "IDC_OPMODE", false);
        ShowControl(*this, "IDC_EXPRESSION", false);
    } else if (prof == SVSmatCpt::EXPRESSION) {
        ShowControl(*this, "IDC_OPMODELABEL", true);
        SetDlgItemText("IDC_OPMODELABEL", "f(a[1],a[2],...)");
        ShowControl(*this, "IDC_OPMODE", false);
        ShowControl(*this, "IDC_EXPRESSION", true);
        // The button shows only the first 15 characters; the stored expression keeps its full
        // length.
        SetDlgItemText("IDC_EXPRESSION", SVScanExpression().substr(0, 15).c_str());
    } else {
        ShowControl(*this, "IDC_OPMODELABEL", true);
        ShowControl(*this, "IDC_OPMODE", true);
        SetDlgItemText("IDC_OPMODELABEL", rangeLabel(out == 0 ? nLeft : nRight).Chars());
        ShowControl(*this, "IDC_EXPRESSION", false);
    }
    // Controls were shown and hidden above, so the space has to be shared out again.
    Layout();
}

// Changes the shared text only. Entries already in the list hold their own copy and keep their
// expression.
void SVScanPlotDlg::EditExpression()
{
    wxTextEntryDialog d(this, "enter expression in terms of mode coefficients \"a\"", "",
                        wxString::FromUTF8(SVScanExpression().c_str()), wxOK | wxCANCEL | wxCENTRE);
    if (d.ShowModal() != wxID_OK) return;
    SVScanExpression() = std::string(d.GetValue().utf8_str());
    UpdateModeControls();
}

void SVScanPlotDlg::RemoveSelected()
{
    GetData();
    auto* box = wxDynamicCast(FindChild("IDC_PLOTLIST"), wxListBox);
    if (!box || list.size() == 0) return;
    const int sel = box->GetSelection();
    if (sel == wxNOT_FOUND || sel + 1 > list.size()) return;
    // Row 0 is list entry 1, hence the + 1.
    list.erase(sel + 1);
    FillList();
    const int count = int(box->GetCount());
    // Keeps the selection in place so that several entries can be removed in a row. After the last
    // of three rows goes, sel is 2 and count is 2, so row 1 is selected.
    if (count > 0) box->SetSelection(sel < count ? sel : count - 1);
}

void SVScanPlotDlg::Add()
{
    GetData();
    // A refused range or quantity leaves its message in zrerr(), which OnCommand displays after
    // the list is refreshed.
    SVScanAddEntries(list, inputType, outputPos, *profile, countsKnown ? nLeft : 0, countsKnown ? nRight : 0, lhsPower,
                     rhsPower);
    FillList();
}

void SVScanPlotDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (event.GetEventType() == wxEVT_BUTTON && name == "IDC_EXPRESSION")
        EditExpression();
    else if (event.GetEventType() == wxEVT_BUTTON && name == "IDC_REMOVE")
        RemoveSelected();
    else if (event.GetEventType() == wxEVT_BUTTON && name == "IDC_ADD")
        Add();
    else if (name == "IDC_INPUTTYPE" || name == "IDC_OUTPOS" || name == "IDC_PROFILE") {
        // The labels and visible fields depend on these three choices, so they are brought up to
        // date before the base handles the event.
        UpdateModeControls();
        FMMDialog::OnCommand(control, name, event);
    } else
        FMMDialog::OnCommand(control, name, event);
    if (zrerr()) zrerr().display(1);
}
