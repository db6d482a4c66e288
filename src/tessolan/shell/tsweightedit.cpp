/*
 * Each editor finds the weighting function by its published path, gives a modal dialog a copy of
 * the text or parameters, and sends confirmed edits back as assignment commands. The code here
 * writes to the function by no other way, so a cancelled dialog sends nothing. Failures gather in
 * the error record, which is shown on the way out. The chart function instead samples the object
 * it is handed. The list dialog at the end keeps the parameter copies and moves one entry at a
 * time between its array and an edit buffer.
 */
#include "tessolan/shell/tsweightedit.h"

#include <vector>

#include <wx/app.h>
#include <wx/font.h>
#include <wx/textctrl.h>

#include "tessolan/shell/cmdialog.h"
#include "tessolan/shell/tsfpguard.h"
#include "zrcore/app/zrappbase.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/zentavis/zvchartwindow.h"

const char* const kWeightFuncSyntax =
    "Syntax: weightspec [weightspec [weightspec]]\n"
    "weightspec: [type] [rangespec] weightfunc\n"
    "type: X | Y | D    i.e. x-dim's/y-dim's/others\n"
    "rangespec: RANGE Z1 Z2  i.e. lhs is Z1, rhs is Z2\n"
    "weightfunc:\n"
    "LIN         :- f(Z) = Z\n"
    "EXP p       :- f(Z) = (exp(p.Z)-1)/(exp(p)-1)\n"
    "POWER p     :- f(Z) = 1-(1-Z)^p, p integer\n"
    "FLAT p      :- f(Z) = p\n"
    "SFUNC       :- f(Z) = (1-cos(pi.Z))/2\n"
    "FILE fname  :- f(Z) loaded from file fname\n"
    "FORUMULA  (Z x ...)  'func(Z,x,...)'\n"
    "            :- f(Z) = func(Z,x,...)";

namespace {

const char* const kSourceFile = "plotstuf";

ZRCommandBase* CommandsOr(ZRCommandBase* commands)
{
    return commands ? commands : zrAppBase::getCommandObjPtr();
}

// ";" or a line end outside double quotes would end the assignment and
// run the rest as a statement of its own.
bool BreaksStatement(const char* text)
{
    // Traced: a;b returns true at the semicolon, while "a;b" with its quotes flips the flag at
    // both quote marks and returns false. Null or empty text skips the loop and returns false.
    bool quoted = false;
    for (int k = 0; text && text[k]; ++k) {
        const char c = text[k];
        if (c == '"' && !zrIsEscapedQuote(text, k))
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == '\n' || c == '\r'))
            return true;
    }
    return false;
}

void ShowPending()
{
    if (zrerr()) zrerr().display(1);
}

}  // namespace

// Null stands for no command object, a failed lookup or an object of another kind. The lookup may
// leave its own error pending, which the callers here reset before they report. Both kind tests
// have to pass before the cast, because static_cast checks nothing at run time.
WeightFunc* FindWeightFunc(ZRCommandBase* commands, const ZRString& path)
{
    if (!commands) return nullptr;
    ZRCommandElt elt = commands->getPublishedElt(path.Chars(), false);
    if (zrerr() || !elt.IsKindOf(ZRCMD_OBJECT) || !elt.IsKindOf(WeightFunc::getStaticClassInfo())) return nullptr;
    return static_cast<WeightFunc*>(elt.getScalarPtr());
}

void EditWeightFuncPV(const ZRString& path, wxWindow* parent, zrNameSpace* space, ZRCommandBase* commands)
{
    commands = CommandsOr(commands);
    WeightFunc* w = FindWeightFunc(commands, path);
    if (!w) {
        zrerr().reset();  // the lookup's own message gives way to the code error
        CodeError("EditWeightFuncPV", kSourceFile, __LINE__);
        ShowPending();
        return;
    }
    // The whole text is edited: a long formula text is not cut.
    ZRString text = w->cmdString;
    int closed = 0;
    {
        tsToolkitFPGuard guard;
        auto* d = new FMMDialog(parent, "IDD_MULTILINE");
        d->SetNameSpace(space);
        // The dialog is bound to this local string, which is declared outside the block because it
        // must outlive the modal run and is read again for the command.
        d->DConnect(text, "IDC_STRING");
        if (auto* notes = wxDynamicCast(d->FindChild("IDC_NOTES"), wxTextCtrl)) {
            // The modern family is fixed pitch, which keeps the columns of the syntax text
            // aligned.
            notes->SetFont(wxFont(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
            notes->SetBackgroundColour(d->GetBackgroundColour());
            // ChangeValue, unlike SetValue, sends no text-changed event.
            notes->ChangeValue(wxString::FromUTF8(kWeightFuncSyntax));
        }
        closed = d->DoExecute();
    }
    if (closed == 1) {
        // With path taper.w the command begins taper.w.string= and so reaches the object by name;
        // the pointer w is not used once the dialog has run.
        const ZRString command = path + ".string=" + InsertCtlChars(text);
        commands->Execute(command.Chars());
    }
    ShowPending();
}

void EditWeightFuncParsPV(const ZRString& path, wxWindow* parent, zrNameSpace* space, ZRCommandBase* commands)
{
    commands = CommandsOr(commands);
    WeightFunc* w = FindWeightFunc(commands, path);
    if (!w) {
        zrerr().reset();
        CodeError("EditWeightFuncParsPV", kSourceFile, __LINE__);
        ShowPending();
        return;
    }
    const int n = w->params.size();
    if (n == 0) {
        zrerr().set("no Weight Function parameters available\n");
        zrerr().set("you must use a generic weighting function with declared user parameters\n");
        ShowPending();
        return;
    }
    // Declared outside the guarded block because the edited entries are read after the guard has
    // gone.
    ParamListDlg* d = nullptr;
    int closed = 0;
    {
        tsToolkitFPGuard guard;
        d = new ParamListDlg(parent, "IDD_WEIGHTFUNCPARS", space);
        // The bounds are 1..n as in the function's own list, so an entry has the same index in the
        // dialog, in both vectors below and in the command text.
        d->params.alloc(1, n);
        for (int i = 1; i <= n; ++i) d->params[i] = w->params[i];
        closed = d->DoExecute();
    }
    if (closed == 1) {
        // The dialog is destroyed at the next idle time: its edits are read
        // now, and the function is looked up again for each command, since a
        // command may rebuild its parameter list.
        std::vector<ZRString> changed(size_t(n) + 1);
        std::vector<bool> differs(size_t(n) + 1, false);
        // Every comparison is finished before the first command runs, as w->params may not survive
        // one. If entries 1 and 3 of 3 differ, two commands follow, for params[1] and params[3].
        for (int i = 1; i <= n; ++i) {
            differs[size_t(i)] = !(d->params[i] == w->params[i]);
            if (differs[size_t(i)]) changed[size_t(i)] = d->params[i].GetExpression();
        }
        for (int i = 1; i <= n; ++i) {
            if (!differs[size_t(i)]) continue;
            if (BreaksStatement(changed[size_t(i)].Chars())) {
                zrerr().set("the expression for %s.params[%d] holds \";\" or a line end outside quotes; it was not "
                            "applied\n",
                            path.Chars(), i);
                continue;
            }
            ZRString command;
            command.sprintf("%s.params[%d]=%s", path.Chars(), i, changed[size_t(i)].Chars());
            commands->Execute(command.Chars());
            // Assignments already executed are not undone when the loop ends here.
            if (zrerr()) break;
        }
    }
    ShowPending();
}

zvChart* PlotWeightFunction(WeightFunc& w)
{
    w.Update(nullptr);
    const int n = 1000;
    std::vector<float> z(n), fd(n), fx(n), fy(n);
    // This is 1/999: the 1000 samples have 999 gaps, so the first lies at 0 and the last at about
    // 1.
    const float step = 0.001001001f;
    float sum = 0;
    for (int k = 0; k < n; ++k) {
        const WeightType v = w.WeightVal(sum);
        z[size_t(k)] = sum;
        fd[size_t(k)] = float(v.defaultWeight);
        fx[size_t(k)] = float(v.xWeight);
        fy[size_t(k)] = float(v.yWeight);
        sum += step;
    }
    tsToolkitFPGuard guard;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* c = new zvChart(parent, "Interpolation Functions", 0, n - 1, -1, -1);
    c->SetXData(z.data(), "interpolation parmeter", 0);
    c->SetYData(fd.data(), "F() (default)", 0);
    c->SetYData(fx.data(), "F() (x-dependencies)", 0);
    c->SetYData(fy.data(), "F() (y-dependencies)", 0);
    c->Plot(false);
    ShowPending();
    return c;
}

// ------------------------------------------------------------ the list

ParamListDlg::ParamListDlg(wxWindow* parent, const char* resourceName, zrNameSpace* space)
    : ListEditorDlg(parent, resourceName, LISTEDITOR_FIXED_LENGTH)
{
    SetNameSpace(space);
    DConnect(edited, "IDC_PARAM", "%.14g");
    DConnect(currentIndex, "IDC_PARAMIDX");
}

// A dimension of zero or less counts as an empty list; the range checks in OnLoadElt and
// OnStoreElt then turn away every index.
int ParamListDlg::OnGetNoOfElts() { return params.get_dim() > 0 ? params.get_dim() : 0; }

// The line is built from the edit buffer, not from params, so it describes the entry last loaded,
// with any edits to it: index 2 holding 0.5 reads "[2]:   0.5".
void ParamListDlg::OnGetSelectionString(ZRString& text)
{
    text.sprintf("[%d]:   %s", currentIndex, edited.GetExpression().Chars());
}

bool ParamListDlg::OnDeleteElt(int) { return true; }

// The value and its index change together, which keeps the line text consistent; an index out of
// range leaves both as they were.
void ParamListDlg::OnLoadElt(int index)
{
    if (index < 1 || index > OnGetNoOfElts()) return;
    edited = params[index];
    currentIndex = index;
}

// Writes to the dialog's own array only; the weighting function changes later, through the
// commands of EditWeightFuncParsPV.
void ParamListDlg::OnStoreElt(int index)
{
    if (index < 1 || index > OnGetNoOfElts()) return;
    params[index] = edited;
}
