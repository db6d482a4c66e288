// The objective-function dialog: one user objective function of the node,
// its type name, instructions and objective expression; its instructions
// can be tried on the source node.
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "ostrakine/osrun.h"
#include "ostrakine/windows/osoptions.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

// Edits one user objective directly in the node's parameters. A new objective is appended to the
// list before the controls are filled, so new and existing ones are reached through the same
// lookup, and the appended entry is taken off again unless the dialog ends with code 1. OK goes on
// to the base class only after the checks pass, and the write-back then replaces name, arguments,
// expression and instructions together. The test button builds a separate function from the
// controls, so trying commands leaves the stored objective as it was.
wxString FW(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }
ZRString FZ(const wxString& s) { return ZRString(s.utf8_str().data()); }

void ObjFuncError(wxWindow* parent, const wxString& text)
{
    zrMessageBox(text, "Options Error", wxOK | wxICON_INFORMATION, parent);
}

// Does nothing when no error is pending. The reset matters because callers test the error number
// after a parse, and a leftover error would be taken for a new one.
void ShowAndClear()
{
    if (int(zrerr()) == 0) return;
    zrerr().display(1);
    zrerr().reset();
}

}  // namespace

// The index is the 1-based place of the objective to edit, or 0 for a new one. copyFrom is a
// 0-based position in the options dialog's choice, where the offered objectives come first and the
// user's follow; a negative value offers no copy.
NewObjFuncDialog::NewObjFuncDialog(OptionsDialog* parent, OptimiserNode* node, int index, int copyFrom,
                                   const List<ZRCommandElt>& offered)
    : DDialog(parent, "IDP_NEWOFT", 0), mParms(&node->getParms()), mNode(node), mIndex(index), mOptions(parent)
{
    List<ObjFunc>& list = mParms->userobjfunclist;
    // Must come before Edited(), which takes the last entry for index 0.
    if (index == 0) list.append(ObjFunc());
    ObjFunc& f = Edited();
    if (index == 0 && copyFrom >= 0 &&
        zrMessageBox("copy from current objective?\n", "OSTRAKINE", wxYES_NO | wxICON_QUESTION, this) == wxYES) {
        const int nB = offered.size();
        if (copyFrom < nB) {
            const ZRCommandElt& elt = offered[copyFrom + 1];
            ZRString name;
            List<ZRString> args;
            ParseFunc(name, args, elt.getAuxText(3));
            // Only the first argument field of the options dialog is passed on; without a parent
            // or that field the text is empty.
            const wxString first = parent && parent->getArgField(0) ? parent->getArgField(0)->GetValue() : wxString();
            f.BuildOfferedObjective(elt.getName(), name, args, FZ(first));
        } else if (copyFrom - nB + 1 <= list.size() - 1) {
            // The bound leaves out the last entry, the blank one appended above. With 3 offered
            // and two stored objectives the list now holds 3, so copyFrom 4 copies entry 2 and
            // copyFrom 5 copies nothing.
            f = list[copyFrom - nB + 1];
        }
        // A copy of "g" becomes "g1", because CheckFunction refuses a name that another entry has.
        // If "g1" exists too, the user has to type another name before OK is accepted.
        f.objfnname += "1";
    }
    ShowAndClear();
    mExpr = dynamic_cast<wxTextCtrl*>(FindChildWindow(this, 6031, true));
    mType = dynamic_cast<wxTextCtrl*>(FindChildWindow(this, 6029, true));
    const int n = f.instructionlist.size();
    mGrid = new MkGrid(this, -1, wxDefaultPosition, wxDefaultSize, 0, "grid");
    mGrid->CreateGrid(n, 2);
    PlaceAtPlaceholder(mGrid, this, 6026, nullptr);
    // This records the grid's current size as its base, so it has to follow the placement;
    // FitToRows and FitColumnLabels below work from that base.
    mGrid->ApplyStandardLook();
    mGrid->SetColSize(0, 185);
    mGrid->SetColSize(1, 56);
    mGrid->FitToRows();
    mGrid->SetColLabelValue(0, "command/expression");
    mGrid->SetColLabelValue(1, "varName");
    mGrid->FitColumnLabels();
    for (int i = 1; i <= n; ++i) {
        mGrid->SetCellValue(i - 1, 0, FW(f.instructionlist[i].command));
        mGrid->SetCellValue(i - 1, 1, FW(f.instructionlist[i].outvar));
        // List entries count from 1 and grid rows from 0. The grid takes over the editor, so it is
        // not deleted here.
        mGrid->SetCellEditor(i - 1, 0, new CmdTextEditor(mNode));
    }
    if (mExpr) mExpr->SetValue(FW(f.objexpr.getExpression()));
    if (mType) mType->SetValue(FW(f.CallText()));
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
}

// Looks the entry up at each call, since the list can grow and shrink. A new objective is by
// definition the last entry, so nothing may be appended behind it while its dialog is open.
ObjFunc& NewObjFuncDialog::Edited()
{
    List<ObjFunc>& list = mParms->userobjfunclist;
    return list[mIndex == 0 ? list.size() : mIndex];
}

// For a new objective, a result other than 1 removes the entry the constructor appended. An
// existing objective stays in the list whatever the result.
int NewObjFuncDialog::DoExecute()
{
    const bool isNew = mIndex == 0;
    const int code = DDialog::DoExecute();
    if (isNew && code != 1 && mParms->userobjfunclist.size() > 0)
        mParms->userobjfunclist.erase(mParms->userobjfunclist.size());
    return code;
}

// Stops at the first problem, shows it and returns false; the comma expressions do both in one
// statement. Messages count rows from 1.
bool NewObjFuncDialog::CheckFunction()
{
    const wxString type = mType ? mType->GetValue() : wxString();
    if (type.empty()) return ObjFuncError(this, "Type Name is Blank!"), false;
    // The stored names carry no arguments: the typed name is compared
    // without its parenthesised part, so "g(x)" meets an existing "g".
    ZRString name;
    List<ZRString> args;
    ParseFunc(name, args, FZ(type));
    if (int(zrerr()) != 0) {
        ShowAndClear();
        return false;
    }
    const List<ObjFunc>& list = mParms->userobjfunclist;
    // The objective's own entry is left out of the comparison, or an unchanged name would clash
    // with itself.
    const int self = mIndex == 0 ? list.size() : mIndex;
    for (int k = 1; k <= list.size(); ++k)
        if (k != self && list[k].objfnname == name)
            return ObjFuncError(this, "objective function with this name already exists!"), false;
    // Text still being typed is not in the cell yet, and the checks below read the cells.
    if (mGrid->IsCellEditControlEnabled()) mGrid->SaveEditControlValue();
    const int rows = mGrid->GetNumberRows();
    for (int r = 0; r < rows; ++r) {
        const wxString var = mGrid->GetCellValue(r, 1);
        if (!var.empty() && osIsNumber(var, nullptr))
            return ObjFuncError(this, wxString::Format("Variable name is numeric row %d", r + 1)), false;
        if (var.find_first_of("[]()") != wxString::npos)
            return ObjFuncError(this,
                                wxString::Format("Variable name on row %d cannot contain square or round brackets", r + 1)),
                   false;
        // Refused as by the command that adds an instruction, so that what
        // is accepted here is written back.
        if (var.find_first_of(" \t\r\n") != wxString::npos)
            return ObjFuncError(this, wxString::Format("Variable name on row %d cannot contain blanks", r + 1)), false;
        // Several rows may leave the variable name empty. Comparing with later rows only meets
        // each pair once, so equal names in rows 0 and 2 are reported as rows 1 & 3.
        if (!var.empty())
            for (int r2 = r + 1; r2 < rows; ++r2)
                if (mGrid->GetCellValue(r2, 1) == var)
                    return ObjFuncError(this, wxString::Format("Duplicate variable name rows %d & %d", r + 1, r2 + 1)),
                           false;
        if (mGrid->GetCellValue(r, 0).empty())
            return ObjFuncError(this, wxString::Format("Expression is not set row %d", r + 1)), false;
    }
    return true;
}

void NewObjFuncDialog::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (event.GetEventType() == wxEVT_BUTTON) {
        switch (control.GetId()) {
        case wxID_OK:
            if (mGrid->IsCellEditControlEnabled()) mGrid->DisableCellEditControl();
            if (!CheckFunction()) return;
            break;
        case 9998:
            mGrid->AppendRows(1);
            // An appended row has no command editor of its own, so it gets one here as the
            // constructor's rows do; without it Tab would not complete commands in that cell.
            mGrid->SetCellEditor(mGrid->GetNumberRows() - 1, 0, new CmdTextEditor(mNode));
            return;
        case 30281:
            mClipboard.DeleteSelectedRows(mGrid);
            return;
        case 30672:
            mClipboard.CopySelectedRows(mGrid);
            return;
        case 30673:
            mClipboard.PasteRows(mGrid, mNode);
            return;
        case 30723:
            OnTestCommands();
            return;
        default:
            break;
        }
    }
    DDialog::OnCommand(control, name, event);
}

void NewObjFuncDialog::OnTestCommands()
{
    if (mGrid->IsCellEditControlEnabled()) mGrid->SaveEditControlValue();
    // The function as the dialog now holds it, evaluated as a run will
    // evaluate it: every row in order on the source node, then the
    // objective over the rows' values and the variables.
    ObjFunc f;
    if (mType) {
        ZRString name;
        List<ZRString> args;
        ParseFunc(name, args, FZ(mType->GetValue()));
        f.objfnname = name;
        f.argnames = args;
    }
    if (mExpr) f.objexpr.setExpression(FZ(mExpr->GetValue()));
    int rows = 0;
    for (int r = 0; r < mGrid->GetNumberRows(); ++r) {
        // Trim changes the string it is called on, so it works on this copy and the cell's own
        // text is passed on. Rows of nothing but blanks are skipped and not counted.
        wxString text = mGrid->GetCellValue(r, 0);
        if (text.Trim(true).Trim(false).empty()) continue;
        if (!f.AddInstruction(FZ(mGrid->GetCellValue(r, 0)), FZ(mGrid->GetCellValue(r, 1)))) {
            ShowAndClear();
            return;
        }
        ++rows;
    }
    // An objective expression alone can be tried; the test is refused only when there is neither a
    // row nor an expression.
    if (rows == 0 && f.objexpr.getExpression().Empty()) {
        zrMessageBox("You have not selected any commands!", "Table Error", wxOK | wxICON_INFORMATION, this);
        return;
    }
    std::vector<std::pair<std::string, std::complex<double>>> values;
    double value = 0;
    // The variables as the settings dialog holds them: its OK comes later.
    std::vector<std::string> variables;
    if (mOptions) variables = mOptions->VariableNames();
    // Without an options dialog a null pointer is passed, which differs from a list that holds no
    // names.
    if (!mNode->TestObjective(f, values, value, mOptions ? &variables : nullptr)) {
        ShowAndClear();
        return;
    }
    // What each row gave and the objective, as the command line shows them.
    std::string message = rows == 1 ? "command succeeded!" : "commands succeeded!";
    for (const auto& v : values) {
        ZRString text;
        std::complex<double> z = v.second;
        double re = z.real();
        // A value without imaginary part is shown as a plain real number, any other as complex.
        // One that cannot be turned into text is left out of the message.
        const bool shown = z.imag() == 0 ? ToString(text, &re, ZRCMD_DOUBLE) : ToString(text, &z, ZRCMD_COMPLEX);
        if (shown) message += "\n" + v.first + " = " + text.Chars();
    }
    ZRString text;
    if (ToString(text, &value, ZRCMD_DOUBLE))
        message += std::string("\nobjective ") + f.objexpr.getExpression().Chars() + " = " + text.Chars();
    zrMessageBox(wxString::FromUTF8(message.c_str()), "", wxOK | wxICON_INFORMATION, this);
}

void NewObjFuncDialog::GetData()
{
    DDialog::GetData();
    ObjFunc& f = Edited();
    if (mExpr) f.objexpr.setExpression(FZ(mExpr->GetValue()));
    if (mType) {
        ZRString name;
        List<ZRString> args;
        ParseFunc(name, args, FZ(mType->GetValue()));
        f.objfnname = name;
        f.argnames = args;
    }
    if (mGrid->IsCellEditControlEnabled()) mGrid->SaveEditControlValue();
    // The loop adds every grid row anew, so the old instructions have to go first or they would
    // remain beside the new ones.
    f.ClearInstructions();
    for (int r = 0; r < mGrid->GetNumberRows(); ++r)
        f.AddInstruction(FZ(mGrid->GetCellValue(r, 0)), FZ(mGrid->GetCellValue(r, 1)));
    // An error left by the parsing or by an added row is shown after the loop and cleared, so that
    // it does not stay pending for later calls.
    ShowAndClear();
}
