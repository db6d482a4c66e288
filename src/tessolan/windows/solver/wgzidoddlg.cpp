/*
 * Lets the user choose a solver and edit the builder parameters that go with it, and writes both
 * back after OK. Run() drives the dialog: Prepare() copies the caller's data into the members
 * local and work and binds the controls to them, SetData() and GetData() move values between those
 * copies and the window, and Apply() stores the result. The target is given either as objects,
 * which are assigned, or as paths, for which assignment text is run through the command object
 * returned by Commands(). Solvers are handled as indices into entries, sorted into four lists by
 * the complex and cylindrical boxes, so selected, choicePos, category and the two flags must
 * change together. A pending zrerr() stops Run() before the window opens.
 */
#include "tessolan/windows/solver/wgzidoddlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrappbase.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

// The command object the by-path dialogs read and write through; the
// application's unless a caller gave another.
ZRCommandBase* gZidodCommands = nullptr;

// The pointer set by wgSetZidodCommandTarget() comes first; while it is null the application's
// object is asked for at every call, so nothing is cached here.
ZRCommandBase* Commands()
{
    if (gZidodCommands) return gZidodCommands;
    return zrAppBase::getCommandObjPtr();
}

// The class check comes before the cast because getScalarPtr() carries no type of its own. On a
// mismatch out is null and the result false, so a caller need not clear the pointer beforehand.
template <class T>
bool GetCmdEltScalar(T*& out, const ZRCommandElt& elt)
{
    out = nullptr;
    if (elt.IsKindOf(T::getStaticClassInfo())) out = static_cast<T*>(elt.getScalarPtr());
    return out != nullptr;
}

// A parameter's own text: its expression, its number, or empty when unset.
template <class T>
std::string OwnText(const zrParameter<T>& p)
{
    if (p.IsUndefined()) return "";
    // An expression is returned as its source text and not as its present value; otherwise showing
    // and storing a field would freeze the expression to a number.
    if (!p.IsValue()) return p.GetMyExpression().Chars() ? p.GetMyExpression().Chars() : "";
    char b[64];
    // Fifteen significant digits give back short decimals as they were typed: 0.1 prints as 0.1,
    // where seventeen digits would print 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.15g", double(p.GetValue()));
    return b;
}

// ";" or a line end outside double quotes would end the assignment and
// run what follows as a statement of its own.
bool HasStatementBreak(const std::string& text)
{
    // Tracks whether the scan is inside double quotes. For example a;b is a break, "a;b" is not,
    // and in "a\";b" the escaped quote is skipped, so the string is still open when the semicolon
    // comes.
    bool quoted = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\\' && quoted && k + 1 < text.size()) {
            ++k;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == '\n' || c == '\r')) {
            return true;
        }
    }
    return false;
}

// Accepts text that is a number as a whole, apart from trailing spaces: "1.5 " passes, while
// "1.5x" and an empty text fail. v is written even when the result is false, so callers must test
// the result before they use it.
bool IsNumber(const char* t, double& v)
{
    char* end = nullptr;
    v = std::strtod(t, &end);
    if (end == t) return false;
    while (*end == ' ') ++end;
    return *end == 0;
}

// The values alone: the objects' own links (listeners, owner) stay.
void CopyValues(wgZidodParms& to, const wgZidodParms& from)
{
    // A member added to wgZidodParms has to be added here too: Prepare(), Apply() and the restore
    // in CheckInput() go through this list, and a value left out would not reach the target
    // object.
    to.maxnmodes = from.maxnmodes;
    to.evstart = from.evstart;
    to.evend = from.evend;
    to.speed = from.speed;
    to.mintefrac = from.mintefrac;
    to.maxtefrac = from.maxtefrac;
    to.nx = from.nx;
    to.ny = from.ny;
    to.autorun = from.autorun;
}

}  // namespace

// The pointer is borrowed and must stay valid while a dialog uses it. Passing null returns to the
// application's command object.
void wgSetZidodCommandTarget(ZRCommandBase* c) { gZidodCommands = c; }

// FindActive() picks the record whose solver is in force, so a record that inherits yields the id
// it inherits and not its own zero.
int wgActiveSolverId(const wgSolverParms& p) { return p.FindActive().solvid; }

// Tells which form of the search fields fits the active solver. With 0 the dialog offers nx, ny
// and the TE fraction range; with 1 it hides ny, with 2 it hides nx, and any positive value
// replaces the fraction range by the TM-like/TE-like choice. Family 7 keeps the dimension in its
// solver text, so that text is decoded, and text that cannot be decoded counts as 0.
int wgGetModeDimension(const wgSolverParms& p, bool twoD)
{
    const wgSolverParms& a = p.FindActive();
    const int family = a.solvid & wgSOLVER_FAMILY_MASK;
    if (family == 3) return twoD ? 1 : 0;
    if (family == 7) {
        fdmParms f;
        return SolverParms2FDM(a, f, false) ? f.dimension : 0;
    }
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(a.solvid);
    if (!e.ops.getGenOptions) return 0;
    int d = 0;
    NEPOptions o;
    e.ops.getGenOptions(a, d, o);
    return d;
}

// Finds the objects behind the paths, to read their present values; Apply() later writes by path
// and not through these pointers. zp is required, while a null sp means that no solver can be
// chosen. An early return skips SetupEntries(), which leaves entries empty.
wgZidodParmsDlg::wgZidodParmsDlg(wxWindow* parent, const char* resource, wgEVlistImpl* list, const char* zp,
                                 const char* sp, int f, zrNameSpace* ns)
    : DDialog(parent, resource, 1)
{
    SetNameSpace(ns);
    Construct(list, f);
    if (zrerr() != 0) return;
    ZRCommandBase* c = Commands();
    if (!c || !zp) {
        CodeError("wgZidodParmsDlg::wgZidodParmsDlg", "wgsolver", 1133);
        return;
    }
    zidodPath = zp;
    hasZidodPath = true;
    if (!GetCmdEltScalar(target, c->getPublishedElt(zp, false))) {
        // The lookup's own error is dropped first, so that the one reported names this
        // constructor.
        zrerr().reset();
        CodeError("wgZidodParmsDlg::wgZidodParmsDlg", "wgsolver", 1133);
        return;
    }
    if (sp) {
        solverPath = sp;
        hasSolverPath = true;
        if (!GetCmdEltScalar(reference, c->getPublishedElt(sp, false))) {
            zrerr().reset();
            CodeError("wgZidodParmsDlg::wgZidodParmsDlg", "wgsolver", 1140);
            return;
        }
    }
    SetupEntries();
}

// Works on the caller's objects directly: with no path stored, Apply() assigns to them. Both
// pointers are kept and not copied, so the objects must live until Run() has returned. ref may be
// null, which disables the solver controls.
wgZidodParmsDlg::wgZidodParmsDlg(wxWindow* parent, const char* resource, wgEVlistImpl* list, wgSolverParms* ref,
                                 wgZidodParms* zp, int f, zrNameSpace* ns)
    : DDialog(parent, resource, 1)
{
    SetNameSpace(ns);
    Construct(list, f);
    if (zrerr() != 0) return;
    reference = ref;
    target = zp;
    SetupEntries();
}

wgZidodParmsDlg::~wgZidodParmsDlg() { FreeOptionNames(); }

// The names come from strdup() and the array from new[], so each needs its own way of release.
// Clearing pointer and count lets SetOptionNames() and the destructor both call this, in any
// order.
void wgZidodParmsDlg::FreeOptionNames()
{
    for (int i = 0; i < optionCount; ++i) std::free(optionChoices[i]);
    delete[] optionChoices;
    optionChoices = nullptr;
    optionCount = 0;
}

// Counts names up to the first empty one, at most ten; a solver without options gets the single
// entry "none", so the box is never left without a choice. Between freeing the old names and the
// loop at the end the binding still points to released memory, so nothing that reads the bindings
// may be put in between.
void wgZidodParmsDlg::SetOptionNames(int solverId)
{
    FreeOptionNames();
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solverId);
    int n = 0;
    for (int k = 0; k < 10 && e.options[k].Chars() && e.options[k].Chars()[0]; ++k) ++n;
    const bool none = n == 0;
    optionCount = none ? 1 : n;
    optionChoices = new char*[size_t(optionCount)];
    for (int k = 0; k < optionCount; ++k) optionChoices[k] = strdup(none ? "none" : e.options[k].Chars());
    // The binding borrows the names: it reads the new ones from now on.
    for (DDparm* p = bindings; p; p = p->next)
        if (p->name && std::strcmp(p->name, "IDC_MOLABPAR") == 0) {
            p->choiceArray = optionChoices;
            p->choiceCount = optionCount;
        }
}

// A read-only combo box bound to a linked parameter: its items are the
// choices and, when the parameter has a parent, "(inherited)" last; an
// unset parameter shows that entry.  The framework fills only its own
// choice control, so the boxes of this dialog are filled here.
void wgZidodParmsDlg::FillParamCombo(const char* name, const zrParameter<int>& p, const std::vector<wxString>& items)
{
    auto* c = wxDynamicCast(FindChild(name), wxComboBox);
    if (!c) return;
    // The former value is put back at the end, and not false, because this can run inside a
    // handler that has already set updating.
    const bool was = updating;
    updating = true;
    // Clear() loses the selection, so the index is kept and set again if the new list is long
    // enough. With the items TM-like and TE-like the choices are 0 and 1, choiceCount is 2, and
    // index 2 is the inherited entry.
    const int at = c->GetSelection();
    c->Clear();
    for (const wxString& t : items) c->Append(t);
    if (p.GetParent()) c->Append("(inherited)");
    // The entry after the choices is the "(inherited)" one when read back.
    for (DDparm* b = bindings; b; b = b->next)
        if (b->name && std::strcmp(b->name, name) == 0) b->choiceCount = int(items.size());
    if (at >= 0 && at < int(c->GetCount())) c->SetSelection(at);
    updating = was;
}

// count is the number of real choices and so also the index of the "(inherited)" entry. If that
// entry was not appended, count is not below the item count and the box is left alone. Call it
// after DDialog::SetData(), as SetData() does.
void wgZidodParmsDlg::ShowInheritedChoice(const char* name, const zrParameter<int>& p, int count)
{
    auto* c = wxDynamicCast(FindChild(name), wxComboBox);
    if (!c || !p.IsUndefined() || !p.GetParent() || count >= int(c->GetCount())) return;
    const bool was = updating;
    updating = true;
    c->SetSelection(count);
    updating = was;
}

void wgZidodParmsDlg::Construct(wgEVlistImpl* list, int f)
{
    // The bits as used here: 0x01 makes lambda editable in the solver's own dialog, 0x02 opens nx
    // and ny, 0x04 autorun, 0x08 the solver list; 0x20 selects the two-dimensional form, 0x40
    // offers inheritance, 0x80 locks the start and end fields, and 0x1000 lets Apply() report
    // changes.
    flags = f;
    local.lambda = wgDefaultLambda;
    teChoice.SetParent(&teChoiceDefault);
    // Without a list there is no guide, and the tests against the guide then let every available
    // solver pass.
    wguide = list ? list->GetWGuide() : nullptr;
}

void wgZidodParmsDlg::SetupEntries()
{
    Array1d<const wgCalcEngineInfo*> all;
    wgCalcEngineRegistry::Instance().GetEntries(all, (flags & 0x30) != 0);
    inherit = (flags & 0x40) != 0;
    // Index 0 is a placeholder for "nothing chosen". With inheritance a second null entry follows
    // at index 1 and stands for "(inherited)", so real solvers begin at 2, otherwise at 1.
    // BuildSolverLists() starts its loop at 1 for this reason.
    entries.assign(1, &wgCalcEngineRegistry::Instance().NullEntry());
    if (inherit) entries.push_back(&wgCalcEngineRegistry::Instance().NullEntry());
    for (int i = 0; i < all.get_dim(); ++i) entries.push_back(all[i]);
}

// The id whose name and options the dialog should show: the inherited one while local has none of
// its own. It can still be 0 when inheritance is off and no solver is set.
int wgZidodParmsDlg::ShownSolverId() const
{
    if (!reference) return local.solvid;
    if (inherit && local.solvid == 0) return wgActiveSolverId(*reference);
    return local.solvid;
}

// Sorts the entry indices into the four lists and finds the present solver among them. It needs
// local, entries and wguide in place, and sets selected, choicePos, category and both flags as one
// consistent group.
void wgZidodParmsDlg::BuildSolverLists()
{
    const int find = ShownSolverId();
    for (std::vector<int>& l : lists) l.clear();
    selected = 0;
    complexFlag = cylFlag = 0;
    for (int i = 1; i < int(entries.size()); ++i) {
        const wgCalcEngineInfo& e = *entries[size_t(i)];
        if (e.id == 0) {
            // The inherited entry goes into each list, and first, since it precedes the solvers in
            // entries. Its position is therefore 0 in whichever list is shown.
            for (std::vector<int>& l : lists) l.push_back(i);
            if (inherit && local.solvid == 0) selected = i;
            continue;
        }
        // The mask removes the option bits, so a solver is recognised whatever options are stored
        // with its id.
        const bool current = e.id == (find & wgSOLVER_ENTRY_MASK);
        if (current && !(inherit && local.solvid == 0)) selected = i;
        // Only what runs is offered; the solver set is shown whatever it is.
        if (!current && !wgSolverRunsOn(e, wguide, local, (flags & 0x30) != 0)) continue;
        bool rect = false;
        for (int k = 0; k < 3; ++k) rect = rect || e.wgKinds[k] == 1 || e.wgKinds[k] == 4;
        const bool cplx = (e.id & wgSOLVER_COMPLEX) != 0;
        // The lists are numbered 1 real rectangular, 2 complex rectangular, 3 real cylindrical, 4
        // complex cylindrical. A complex solver with 1 or 4 among its wgKinds thus gets category 2
        // and goes into lists[1].
        const int cat = cplx ? (rect ? 2 : 4) : (rect ? 1 : 3);
        lists[cat - 1].push_back(i);
        if (i == selected) {
            choicePos = int(lists[cat - 1].size()) - 1;
            complexFlag = cplx;
            cylFlag = !rect;
        }
    }
    if (selected > 0 && entries[size_t(selected)]->id == 0) choicePos = 0;
    category = Category();
}

void wgZidodParmsDlg::FillSolverChoice()
{
    category = Category();
    auto* c = wxDynamicCast(FindChild("IDC_SOLVERTYPE"), wxComboBox);
    if (!c) return;
    // Emptying the box tells the dialog its text changed: that is no
    // choice of the user's, and would run the list's handler in the middle
    // of the one that refills it.
    const bool was = updating;
    // Restored to its former value below, since OnCommand() can call this while an outer step has
    // updating set.
    updating = true;
    c->Clear();
    for (int i : lists[category - 1])
        c->Append(entries[size_t(i)]->id == 0 ? wxString("(inherited)") : wxString::FromUTF8(entries[size_t(i)]->displayName.Chars()));
    if (choicePos >= 0 && choicePos < int(c->GetCount())) c->SetSelection(choicePos);
    updating = was;
    // The list shows one kind of solver at a time (real or complex, for
    // rectangular or cylindrical guides): the boxes that switch it say
    // which solvers the guide can use in each.
    static const char* const kKinds[4] = {"real", "complex", "cylindrical, real", "cylindrical, complex"};
    wxString offered = "The solvers this guide can use, by the complex and cylindrical boxes:";
    for (int k = 0; k < 4; ++k) {
        wxString names;
        for (int i : lists[size_t(k)])
            if (entries[size_t(i)]->id != 0)
                names += (names.empty() ? "" : ", ") + wxString::FromUTF8(entries[size_t(i)]->displayName.Chars());
        offered += wxString::Format("\n%s: %s", kKinds[k], names.empty() ? wxString("none") : names);
    }
    for (const char* n : {"IDC_SOLVERTYPE", "IDC_ISCOMPLEXSOLVER", "IDC_RECCYLCOOR"})
        if (wxWindow* w = FindChild(n)) w->SetToolTip(offered);
}

// Turns the box position into an index into entries. A position outside the list gives 0, the
// placeholder, which callers treat as no solver.
int wgZidodParmsDlg::EntryAtChoice() const
{
    const std::vector<int>& l = lists[category - 1];
    return choicePos >= 0 && choicePos < int(l.size()) ? l[size_t(choicePos)] : 0;
}

// Tries the solver on a copy: MakeCompatible() may put a different solver into the trial when this
// one does not suit the guide, so the solver counts as usable if its entry bits are still there
// afterwards. Options may change without harm, as the mask leaves them out.
bool wgSolverRunsOn(const wgCalcEngineInfo& e, const WGuide* guide, const wgSolverParms& base, bool oneD)
{
    if (!e.available) return false;
    if (!guide) return true;
    if (!e.SupportsWGuide(*guide)) return false;
    // The trial starts from no solver text: the old solver's would be read
    // as the new one's.
    wgSolverParms trial(base);
    trial.solvid = e.defaultOptions | e.id;
    trial.buff = "";
    trial.MakeCompatible(guide, oneD);
    return (trial.solvid & wgSOLVER_ENTRY_MASK) == (e.id & wgSOLVER_ENTRY_MASK);
}

// Makes the solver at selected the one in local, so the caller must set selected first; id is used
// just to recognise inheritance. On refusal the error is displayed, local stays as it was, and the
// caller has to restore its own indices.
bool wgZidodParmsDlg::SelectSolver(int id)
{
    if (id < 1) {
        local.solvid = 0;
        return true;
    }
    const wgCalcEngineInfo& e = *entries[size_t(selected)];
    if (!e.available) {
        zrerr().set("%s solver not available", e.displayName.Chars());
        zrerr().display();
        return false;
    }
    if (wguide && !e.SupportsWGuide(*wguide)) {
        zrerr().set("%s solver incompatible with waveguide", e.displayName.Chars());
        zrerr().display();
        return false;
    }
    const int old = local.solvid;
    local.solvid = e.defaultOptions | e.id;
    // Solvers of one family share the format of the solver text, so the user's settings survive a
    // change within it, for instance from real to complex.
    if ((old & wgSOLVER_FAMILY_MASK) == (local.solvid & wgSOLVER_FAMILY_MASK)) return true;
    // Choosing the very solver that is already in force takes over the parent's text, so the
    // settings do not fall back to defaults.
    if (reference && reference->GetParent() && local.solvid == wgActiveSolverId(*reference)) {
        local.buff = reference->GetParent()->buff;
        return true;
    }
    // The old family's text would be misread by the new solver. It is emptied before
    // MakeCompatible() runs, and the generator is fitted last because it works on the resulting
    // text.
    local.buff = "";
    local.MakeCompatible(wguide, (flags & 0x30) != 0);
    FitGeneratorToGuide(local, wguide);
    return true;
}

void FitGeneratorToGuide(wgSolverParms& parms, const WGuide* guide)
{
    // Film mode matching cuts a guide into slices; a guide without elements
    // to cut by (a fibre) cannot be cut "per element", the text's default:
    // the fresh text of a solver chosen for it merges the sampled columns
    // adaptively instead.
    if (!guide || guide->getKind() != 2 || (parms.solvid & wgSOLVER_FAMILY_MASK) != 1) return;
    // Decodes the text, changes the one option and encodes it again, so the other settings come
    // through. Text that does not decode is left as it is.
    int nmode = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions options;
    if (!SolverParms2FMM(parms, nmode, mmatch, inverseMM, options) || zrerr() != 0) return;
    if (options.genMode != NEPOptions::GEN_PERELEMENT) return;
    options.genMode = NEPOptions::GEN_ADAPTIVE;
    FMM2SolverParms(parms, nmode, mmatch, inverseMM, options);
}

void wgZidodParmsDlg::Prepare()
{
    if (!target) return;
    // Controls are bound to work, never to the target, so Cancel leaves the caller's object alone.
    // zidodCopy keeps the starting values for the comparison in Apply().
    CopyValues(work, *target);
    zidod = &work;
    zidodCopy = *target;
    // The two fractions are reduced to one choice: 0 and 100 add up to 100 and give TE-like, 0 and
    // 0 give TM-like. An unset maximum leaves teChoice unset too, so it shows the default through
    // its parent link.
    const int sum = int(zidod->maxtefrac) + int(zidod->mintefrac);
    teChoiceDefault = sum > 99 ? 1 : 0;
    if (zidod->maxtefrac.IsUndefined())
        teChoice = zrParameter<int>();
    else
        teChoice = sum >= 100 ? 1 : 0;
    teChoice.SetParent(&teChoiceDefault);
    if (reference) {
        local = *reference;
        choicePos = 0;
        // Comes after local is filled, since it searches for local's solver, and before the
        // bindings at the end, which take choicePos and the two flags from it.
        BuildSolverLists();
        SetOptionNames(wgActiveSolverId(*reference));
        if (!(flags & 0x20)) DConnect(zidod->speed, "IDC_MOLABPAR", optionCount, optionChoices);
        if (!(flags & 0x08))
            if (wxWindow* w = FindChild("IDC_SOLVERTYPE")) w->Disable();
    } else {
        for (const char* n : {"IDC_SOLVERTYPE", "IDC_MOLABPAR", "IDC_EDITSOLVERPARMS"})
            if (wxWindow* w = FindChild(n)) w->Disable();
    }
    if (!(flags & 0x20)) {
        DConnect(zidod->mintefrac, "IDC_MINTEFRAC");
        DConnect(zidod->maxtefrac, "IDC_MAXTEFRAC");
    }
    // The ends are bound as text and not as numbers, because an open end is shown as an empty
    // field and an expression has to keep its wording.
    DConnect(xstartText, "IDC_XSTART", 31);
    DConnect(xendText, "IDC_XEND", 31);
    if (flags & 0x80)
        for (const char* n : {"IDC_XSTART", "IDC_XEND"})
            if (wxWindow* w = FindChild(n)) w->Disable();
    DConnect(teChoice, "IDC_ISTE", 0, "TM-like;TE-like");
    DConnect(zidod->maxnmodes, "IDC_MAXNMODES");
    DConnect(zidod->autorun, "IDC_AUTORUN");
    if (flags & 0x20) {
        DConnect(zidod->nx, "IDC_NX");
    } else if (flags & 0x02) {
        DConnect(zidod->nx, "IDC_NX");
        DConnect(zidod->ny, "IDC_NY");
    } else {
        for (const char* n : {"IDC_NX", "IDC_NY"})
            if (wxWindow* w = FindChild(n)) w->Disable();
    }
    if (!(flags & 0x04))
        if (wxWindow* w = FindChild("IDC_AUTORUN")) w->Disable();
    DConnect(choicePos, "IDC_SOLVERTYPE");
    DConnect(cylFlag, "IDC_RECCYLCOOR");
    DConnect(complexFlag, "IDC_ISCOMPLEXSOLVER");
}

// Returns 1 when the user confirmed and Apply() found a change. Cancel, an error and an OK without
// changes all give 0, though an OK without changes still writes the values.
int wgZidodParmsDlg::Run()
{
    if (zrerr() != 0) return 0;
    Prepare();
    if (zrerr() != 0) return 0;
    if (DoExecute() != 1) return 0;
    return Apply();
}

void wgZidodParmsDlg::ExecuteText(const std::string& text)
{
    // The text is recorded before it runs, and also when there is no command object to run it.
    executed.push_back(text);
    if (ZRCommandBase* c = Commands()) c->Execute(text.c_str());
}

int wgZidodParmsDlg::Apply()
{
    int result = 0;
    if (reference) {
        // Must be compared before the branches below overwrite the reference.
        if (!local.SameSolverParms(*reference) && (flags & 0x1000)) result = 1;
        if (hasSolverPath) {
            const std::string l = OwnText(local.lambda), h = OwnText(local.hcurv);
            if (HasStatementBreak(l) || HasStatementBreak(h)) {
                zrerr().set("the expression for %s holds \";\" or a line end outside quotes; nothing was changed\n",
                            HasStatementBreak(l) ? "lambda" : "hcurv");
                return 0;
            }
            const std::string& p = solverPath;
            // Built whole, however long the path (an element of a device
            // has a long one): a text cut short would run its first
            // assignments and fail on the rest.
            const std::string ints = ".solvid=" + std::to_string(int(local.solvid)) + ";" + p +
                                     ".hsymmetry=" + std::to_string(int(local.hsymmetry)) + ";" + p +
                                     ".vsymmetry=" + std::to_string(int(local.vsymmetry)) + ";";
            // The solver's own text comes from the parameters (a project
            // file, a script): quoted, so that no ";" in it runs further
            // statements.
            const ZRString quoted = InsertCtlChars(local.buff);
            // For a path p the text reads p.lambda=1.55;p.hcurv=;p.solvid=...; and so on, ending
            // with the quoted buff. An unset parameter yields an empty right-hand side.
            ExecuteText(p + ".lambda=" + l + ";" + p + ".hcurv=" + h + ";" + p + ints + p +
                        ".buff=" + (quoted.Chars() ? quoted.Chars() : "\"\"") + ";");
        } else {
            *reference = local;
        }
    }
    // Compared before FitToDimension(), whose adjustments would otherwise count as changes made by
    // the user.
    if (zidod->Differs(zidodCopy) && (flags & 0x1000)) result = 1;
    // Reads the dimension from the reference, so it has to follow the block above that stores the
    // new solver there.
    FitToDimension();
    if (hasZidodPath) {
        const std::vector<Assignment> parts = BuilderAssignments();
        for (const Assignment& a : parts)
            if (HasStatementBreak(a.text)) {
                zrerr().set("a builder parameter holds \";\" or a line end outside quotes; nothing was changed\n");
                return 0;
            }
        std::string text = zidodPath + ".autorun=" + (zidod->autorun ? "1" : "0") + ";";
        for (const Assignment& a : parts) text += zidodPath + "." + a.member + "=" + a.text + ";";
        ExecuteText(text);
    } else if (target) {
        CopyValues(*target, work);
    }
    return result;
}

// Brings the builder values into the form a solver with a fixed dimension needs. TE-like sets both
// fractions to 100, TM-like both to 0, and an unset choice unsets both so that they are inherited.
// With dimension 0 nothing is touched.
void wgZidodParmsDlg::FitToDimension()
{
    const int d = reference ? wgGetModeDimension(*reference, (flags & 0x20) != 0) : 0;
    if (d <= 0) return;
    if (teChoice.IsUndefined()) {
        zidod->mintefrac = zrParameter<int>();
        zidod->maxtefrac = zrParameter<int>();
    } else {
        const int v = int(teChoice) == 0 ? 0 : 100;
        zidod->mintefrac = v;
        zidod->maxtefrac = v;
    }
    // The unused direction gets a single point, and the used one needs at least two: in one
    // dimension nx = 1 becomes 60, while nx = 25 stays.
    if (d == 1) {
        zidod->ny = 1;
        if (int(zidod->nx) <= 1) zidod->nx = 60;
    } else {
        zidod->nx = 1;
        if (int(zidod->ny) <= 1) zidod->ny = 60;
    }
}

// Joins each member name to its text and its control. Apply() runs the assignments in this order,
// and FieldLabel() and CheckInput() use the control names, so a new builder field belongs in this
// table. autorun is missing because Apply() writes it itself.
std::vector<wgZidodParmsDlg::Assignment> wgZidodParmsDlg::BuilderAssignments() const
{
    return {{"speed", OwnText(zidod->speed), "IDC_MOLABPAR"},
            {"mintefrac", OwnText(zidod->mintefrac), "IDC_MINTEFRAC"},
            {"maxtefrac", OwnText(zidod->maxtefrac), "IDC_MAXTEFRAC"},
            {"maxnmodes", OwnText(zidod->maxnmodes), "IDC_MAXNMODES"},
            {"evstart", OwnText(zidod->evstart), "IDC_XSTART"},
            {"evend", OwnText(zidod->evend), "IDC_XEND"},
            {"nx", OwnText(zidod->nx), "IDC_NX"},
            {"ny", OwnText(zidod->ny), "IDC_NY"}};
}

wxString wgZidodParmsDlg::FieldLabel(const DDparm& p) const
{
    // Messages then name a field as the command language does. Before Prepare() has set zidod
    // there are no values to build the table from, so the base class answers.
    if (p.name && zidod)
        for (const Assignment& a : BuilderAssignments())
            if (std::strcmp(a.control, p.name) == 0) return a.member;
    return DDialog::FieldLabel(p);
}

wxString wgZidodParmsDlg::CheckInput()
{
    wxString refused = DDialog::CheckInput();
    if (!refused.empty() || !zidod) return refused;
    // The values OK would send, worked out as OK works them out, on copies
    // that are put back afterwards.
    wgZidodParms keepWork;
    CopyValues(keepWork, work);
    const wgSolverParms keepLocal(local);
    const zrParameter<int> keepTe(teChoice);
    const int keep[] = {choicePos, cylFlag, complexFlag};
    // An error that was already pending must survive, so the trial part below, which resets
    // zrerr(), is skipped in that case.
    const bool pending = zrerr() != 0;
    // The base version is called on purpose: it fills the text buffers, while this class's
    // GetData() would raise an error for a bad number that is to be listed here as a refusal.
    DDialog::GetData();
    const std::string ends[2] = {xstartText, xendText};
    for (int k = 0; k < 2; ++k) {
        double v = 0;
        if (!ends[k].empty() && !IsNumber(ends[k].c_str(), v) && !zrIsNameSpace(GetNameSpace()))
            refused += wxString::Format("%s = \"%s\" is not a number\n", k == 0 ? "evstart" : "evend",
                                        wxString::FromUTF8(ends[k].c_str()));
    }
    if (refused.empty() && !pending) {
        GetData();
        zrerr().reset();
        FitToDimension();
        // By path each assignment is tried as the command takes it (and put
        // back); an object without a path is tried on a copy, by the same
        // owner's rule, with nothing of the object touched.
        wgZidodParms trial(*target);
        for (const Assignment& a : BuilderAssignments()) {
            std::string why;
            if (hasZidodPath) {
                ZRString reason;
                if (CMTryAssignment(Commands(), (zidodPath + "." + a.member).c_str(), a.text.c_str(), reason))
                    continue;
                why = reason.Chars() ? reason.Chars() : "";
            } else {
                // The element is taken from the copy, so SetParam() changes the copy. A member
                // that cannot be looked up is passed over and not refused.
                ZRCommandElt e = trial.getPublishedElt(a.member.c_str(), false);
                if (zrerr()) {
                    zrerr().reset();
                    continue;
                }
                e.setParent(&trial);
                trial.SetParam(e, a.text.c_str(), a.member.c_str());
                if (!zrerr()) continue;
                why = zrerr().chars(true);
                while (!why.empty() && why.back() == '\n') why.pop_back();
            }
            wxString typed;
            // The message shows what stands in the field, which may differ from the text tried;
            // the latter serves when the control cannot be read.
            if (!GetDlgItemText(a.control, typed)) typed = wxString::FromUTF8(a.text.c_str());
            refused += CMRefusalText(a.member.c_str(), typed, why.c_str());
        }
    }
    // Puts back everything the trial changed, so that a refused OK leaves the dialog as the user
    // had it and an accepted one starts again from the same values.
    CopyValues(work, keepWork);
    local = keepLocal;
    teChoice = keepTe;
    teChoice.SetParent(&teChoiceDefault);
    choicePos = keep[0];
    cylFlag = keep[1];
    complexFlag = keep[2];
    return refused;
}

void wgZidodParmsDlg::SetupWindow()
{
    FillParamCombo("IDC_ISTE", teChoice, {"TM-like", "TE-like"});
    DDialog::SetupWindow();
    // Without a parent there is nothing to fall back to, so the button that drops the overrides is
    // hidden.
    if (!reference || !reference->GetParent())
        if (wxWindow* w = FindChild("IDC_UNSETOVERRIDES")) w->Hide();
    FillSolverChoice();
}

// Shows local and work in the window and adapts the visible fields to the solver. Handlers that
// change either copy must call it, and should call GetData() first if typed values are to survive.
void wgZidodParmsDlg::SetData()
{
    if (reference) {
        // The speed options are those of the solver shown, which a choice
        // in the solver list has just changed.
        if (!(flags & 0x20)) {
            SetOptionNames(ShownSolverId());
            std::vector<wxString> names;
            for (int k = 0; k < optionCount; ++k) names.push_back(wxString::FromUTF8(optionChoices[k]));
            FillParamCombo("IDC_MOLABPAR", zidod->speed, names);
        }
        if (wxWindow* w = FindChild("IDC_SOLVERTYPE")) w->SetToolTip(local.solvid != 0 ? "(defined)" : "(inherited)");
    }
    // GetData() stores an empty start as 1e50 and an empty end as -1e50. The limits of 1e49
    // recognise these markers and turn them back into empty fields.
    const double a = zidod->evstart, b = zidod->evend;
    if (a > 1e49)
        xstartText[0] = 0;
    else
        std::snprintf(xstartText, sizeof xstartText, "%s", OwnText(zidod->evstart).c_str());
    if (b < -1e49)
        xendText[0] = 0;
    else
        std::snprintf(xendText, sizeof xendText, "%s", OwnText(zidod->evend).c_str());
    // Uses local and not the reference, so the fields follow a solver just picked, before OK.
    const int d = wgGetModeDimension(local, (flags & 0x20) != 0);
    for (const char* n : {"IDC_TEFRACBOX", "IDC_CALCTEFRACS", "IDC_MINTEFRAC", "IDC_MAXTEFRAC", "IDC_MINTEFRACLABEL",
                          "IDC_MAXTEFRACLABEL"})
        if (wxWindow* w = FindChild(n)) w->Show(d == 0);
    if (wxWindow* w = FindChild("IDC_ISTE")) w->Show(d > 0);
    for (const char* n : {"IDC_NX", "IDC_NXLABEL"})
        if (wxWindow* w = FindChild(n)) w->Show(d != 2);
    for (const char* n : {"IDC_NY", "IDC_NYLABEL"})
        if (wxWindow* w = FindChild(n)) w->Show(d != 1);
    if (wxWindow* w = FindChild("IDC_ISCOMPLEXSOLVER")) w->Show(d != 5);
    if (wxWindow* w = FindChild("IDC_RECCYLCOOR")) w->Show(d != 1);
    const bool inh = Inherits();
    for (const char* n : {"IDC_ISCOMPLEXSOLVER", "IDC_RECCYLCOOR"})
        if (wxWindow* w = FindChild(n)) w->Enable(!inh);
    if (wxWindow* w = FindChild("IDC_SOLVERTYPE")) w->SetForegroundColour(inh ? wxColour(0, 128, 255) : *wxBLACK);
    DDialog::SetData();
    // These two follow DDialog::SetData(), so that the inherited entry is what an unset parameter
    // finally shows.
    if (reference && !(flags & 0x20)) ShowInheritedChoice("IDC_MOLABPAR", zidod->speed, optionCount);
    ShowInheritedChoice("IDC_ISTE", teChoice, 2);
    Layout();
}

// Reads the window into local and work. The base class fills the text buffers first, and the
// lambda then turns them into a marker for an open end, a number or an expression.
void wgZidodParmsDlg::GetData()
{
    DDialog::GetData();
    // An expression needs a name space to live in: without one a text that
    // is no number is refused rather than dropped.
    auto read = [this](zrParameter<double>& p, const char* text, double none, const char* field) {
        double v = 0;
        if (text[0] == 0)
            p = none;
        else if (IsNumber(text, v))
            p = v;
        else if (zrIsNameSpace(GetNameSpace()))
            p.SetExpression(GetNameSpace(), text);
        else
            zrerr().set("%s: \"%s\" is not a number\n", field, text);
    };
    read(zidod->evstart, xstartText, 1.0e50, "evstart");
    read(zidod->evend, xendText, -1.0e50, "evend");
    // A solver text the solver would refuse is shown, and written on OK, as
    // the defaults.
    if ((local.solvid & wgSOLVER_FAMILY_MASK) == 7) ZidodParms2FDM(local, *zidod, false);
}

void wgZidodParmsDlg::CleanupWindow()
{
    if (zidod) {
        const int lo = zidod->mintefrac, hi = zidod->maxtefrac;
        // Warns but does not keep the dialog open: 0 to 100 passes, while 60 to 40 brings the
        // warning and the cleanup goes on.
        if (!(0 <= lo && hi <= 100 && lo <= hi)) warnfn("invalid TEfrac range.n");
    }
    DDialog::CleanupWindow();
}

// Each branch that changes the solver saves the indices first and restores them on refusal; the
// closing SetData() then brings the window back in line with local. Names not handled here go to
// the base class.
void wgZidodParmsDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (zrerr() != 0) {
        CloseWindow(2);
        return;
    }
    if (name == "IDC_SOLVERTYPE") {
        // Saved before GetData(), which loads the new box position into choicePos.
        const int keepSel = selected, keepPos = choicePos;
        GetData();
        selected = EntryAtChoice();
        if (!SelectSolver(selected > 0 ? entries[size_t(selected)]->id : 0)) {
            selected = keepSel;
            choicePos = keepPos;
        }
        SetData();
    } else if (name == "IDC_EDITSOLVERPARMS") {
        GetData();
        const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(ShownSolverId());
        // An inherited solver shows the record it comes from, and Inherits() is passed as the
        // read-only argument along with it. Otherwise the callback works on local, so its result
        // reaches the caller with OK.
        wgSolverParms& p = Inherits() && reference ? const_cast<wgSolverParms&>(reference->FindActive()) : local;
        if (e.ops.editParms)
            e.ops.editParms(reinterpret_cast<wgUiParent*>(static_cast<wxWindow*>(this)), p, (flags & 1) != 0,
                            (flags & 0x20) != 0, Inherits(), GetNameSpace());
        SetData();
    } else if (name == "IDC_ISCOMPLEXSOLVER") {
        if (Inherits()) return;
        const int kSel = selected, kPos = choicePos, kCat = category, kCx = complexFlag, kCyl = cylFlag;
        const wgCalcEngineInfo& cur = *entries[size_t(selected)];
        bool ok = true;
        const bool isComplex = (cur.id & wgSOLVER_COMPLEX) != 0;
        // A real solver and its complex twin differ in this one bit. If the registry's answer has
        // another id, the twin does not exist.
        const int twinId = isComplex ? (cur.id & ~wgSOLVER_COMPLEX) : (cur.id | wgSOLVER_COMPLEX);
        const wgCalcEngineInfo& twin = wgCalcEngineRegistry::Instance().Find(twinId);
        if (twin.id != twinId || !twin.available) {
            zrerr().set(isComplex ? "%s solver does not have real version" : "%s complex solver is not available",
                        cur.displayName.Chars());
            ok = false;
        } else {
            // Relies on the registry listing a complex solver directly after its real version. A
            // change in that order would select an unrelated entry.
            selected += isComplex ? -1 : 1;
            complexFlag = !isComplex;
            category = Category();
            const std::vector<int>& l = lists[category - 1];
            // If the twin is not offered in the new list, position 0 stays and the entry found
            // there is selected instead; that entry is then checked below.
            choicePos = 0;
            for (size_t k = 0; k < l.size(); ++k)
                if (l[k] == selected) choicePos = int(k);
            FillSolverChoice();
            selected = EntryAtChoice();
            const wgCalcEngineInfo& e = *entries[size_t(selected)];
            if (!e.available) {
                zrerr().set("%s solver not available", e.displayName.Chars());
                ok = false;
            } else if (wguide && !e.SupportsWGuide(*wguide)) {
                zrerr().set("%s solver incompatible with waveguide", e.displayName.Chars());
                ok = false;
            }
        }
        if (!ok) {
            selected = kSel;
            choicePos = kPos;
            category = kCat;
            complexFlag = kCx;
            cylFlag = kCyl;
            FillSolverChoice();
        } else {
            // The solver text is kept here, since the twin belongs to the same pair; just the id
            // and its default options are replaced.
            local.solvid = entries[size_t(selected)]->defaultOptions | entries[size_t(selected)]->id;
        }
        SetData();
    } else if (name == "IDC_RECCYLCOOR") {
        // cylFlag is saved before GetData(), which loads the changed box into it; the saved value
        // is what a refusal puts back.
        const int kCat = category, kPos = choicePos, kSel = selected, kCyl = cylFlag;
        GetData();
        category = Category();
        // With inheritance, position 0 is the inherited entry, so a user who had a solver of their
        // own gets position 1, the first solver of the new list. Whoever was inheriting stays at
        // 0.
        choicePos = inherit && kPos != 0 ? 1 : 0;
        selected = EntryAtChoice();
        // A category without solvers offers nothing to switch to (the
        // empty list would leave the guide with no solver at all).
        bool ok = selected > 0;
        if (!ok) {
            zrerr().set("no %s solver available\n", cylFlag ? "cylindrical" : "rectangular");
            zrerr().display();
        } else {
            ok = SelectSolver(entries[size_t(selected)]->id);
        }
        if (!ok) {
            category = kCat;
            choicePos = kPos;
            selected = kSel;
            cylFlag = kCyl;
        }
        if (zrerr() == 0) FillSolverChoice();
        SetData();
    } else if (name == "IDC_UNSETOVERRIDES") {
        // Takes in the other typed fields first; SetData() below would otherwise overwrite them
        // with older values.
        GetData();
        for (zrParameter<int>* p : {&zidod->maxnmodes, &zidod->nx, &zidod->ny, &zidod->mintefrac, &zidod->maxtefrac,
                                    &zidod->speed})
            *p = zrParameter<int>();
        // A zero id means inherit, and position 0 is the inherited entry in every list when
        // inheritance is offered.
        local.solvid = 0;
        selected = 0;
        choicePos = 0;
        if (zrerr() == 0) FillSolverChoice();
        SetData();
    } else {
        DDialog::OnCommand(control, name, event);
        return;
    }
    if (zrerr() != 0) zrerr().display();
}

// Edits the settings object directly. No guide is passed, so solvers are not filtered by one, and
// 0x1000 is added because Run() could not report a change without it.
bool RunZidodParmsDlg(wxWindow* parent, wgZidodSettings& s, int flags, zrNameSpace* ns)
{
    wgZidodParmsDlg* d = new wgZidodParmsDlg(parent, "IDD_MOLABPARMS", nullptr, &s.svp, &s.mlp, flags | 0x1000, ns);
    return d->Run() == 1;
}

// The path version: 0x20 picks the resource for the two-dimensional form, and solverPath may be
// null when there is no solver to choose. A false result covers Cancel, an error and an OK that
// changed nothing.
bool RunZidodParmsDlgFor(wxWindow* parent, wgEVlistImpl& list, const char* zidodPath, const char* solverPath,
                         int flags, zrNameSpace* ns)
{
    wgZidodParmsDlg* d = new wgZidodParmsDlg(parent, (flags & 0x20) ? "IDD_MOLABPARMS2D" : "IDD_MOLABPARMS", &list,
                                             zidodPath, solverPath, flags | 0x1000, ns);
    return d->Run() == 1;
}
