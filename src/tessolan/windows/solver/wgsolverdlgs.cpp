/*
 * Runs the modal dialogs that edit the solver parameters of the fibre, FDM, effective index and
 * FMM engines, and offers them to the engine registry as one hook table. Each editor works on a
 * copy of the caller's parameters: it unpacks the engine's settings into locals, binds these to
 * controls, runs the dialog, packs the result back, and assigns the copy to the caller only when
 * the dialog returns 1. Generator options have a nested dialog with a copy of its own, so its OK
 * reaches the caller's parameters only through the OK of the outer dialog. A pending error keeps a
 * dialog from opening.
 */
#include "tessolan/windows/solver/wgsolverdlgs.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/ctrlsub.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/windows/solver/fmminfodlg.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"

wxWindow* wgUiWindow(wgUiParent* parent)
{
    // The handle is a wxWindow pointer under an opaque type, and nothing checks this: callers must
    // convert from exactly wxWindow*, since the cast adjusts no base-class offset. A null handle
    // falls back to the application's top window, and to null when there is no application object.
    if (parent) return reinterpret_cast<wxWindow*>(parent);
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

const char* const wgSymmetryHelpText =
    "\"None\" assumes no symmetry.\nThe following settings assume a horizontally and/or vertically symmetric "
    "waveguide:\n\"ExSymm\" will find modes with symmetric Ex field,\n\"EySymm\" will find modes with symmetric Ey "
    "field\n\"both\" will find modes with both types of symmetry.\n";

namespace {

// Polarisation bits of the solver id by choice position.
const int kVecTypeBits[3] = {64, 16, 32};
// The entries must keep the order of kVecTypeBits, because the position chosen here is the index
// used there: "Semivec TE" is position 1 and stores bit 16.
const char* const kVecTypes = "Vectorial;Semivec TE;Semivec TM";
const char* const kHSymmetries = "none;ExSymm;EySymm;both";
// ExSymm and EySymm stand in the opposite order to the horizontal list. The position itself is
// what gets stored, so 1 means ExSymm in hsymmetry but EySymm in vsymmetry; making the two lists
// alike would change the meaning of stored values.
const char* const kVSymmetries = "none;EySymm;ExSymm;both";
const char* const kDimensions = "2-D;1-D along x;1-D along y";
// The position is the genMode value. Position 0, "per element", is the one that wgNEPOptionsDlg
// treats as not generated.
const char* const kGenModes = "per element;uniform box;uniform;adaptive";

// Inverse of kVecTypeBits: option bits of 32 give position 2. The comparison is for equality, so a
// combination such as 16 and 32 together matches no entry and falls back to 0, vectorial.
int VecTypeIndex(int solvid)
{
    for (int k = 0; k < 3; ++k)
        if ((solvid & wgSOLVER_OPTION_MASK) == kVecTypeBits[k]) return k;
    return 0;
}

// The polarisation and symmetry controls the full FDM form hides for a
// one-dimensional run.
const char* const kFullFormControls[] = {"IDC_VECTYPE",     "staticbox1",  "message1",    "IDC_VSYMMETRIES",
                                         "IDC_HSYMMETRIES", "statictext1", "statictext3", "IDC_SYMMHELP"};

void ShowControl(DDialogB& d, const char* name, bool show)
{
    // A name the form does not have is skipped, so callers can pass one list of names without
    // testing which controls exist.
    if (wxWindow* w = d.FindChild(name)) w->Show(show);
}

int SelectionOf(wxWindow* w)
{
    // wxItemContainerImmutable is not derived from wxWindow, so only a dynamic_cast can reach it
    // from here. A null window or a control without items gives 0, while a list with nothing
    // selected gives -1 (wxNOT_FOUND); callers have to allow for both.
    if (auto* c = dynamic_cast<wxItemContainerImmutable*>(w)) return c->GetSelection();
    return 0;
}

// Carries over just the seven settings the dialog deals with. The cached block of the target is
// dropped rather than replaced by that of the source, so a setting added to the dialog must be
// added here too or its edit is lost.
void CopyGenOptions(NEPOptions& to, const NEPOptions& from)
{
    to.sampleXRES = from.sampleXRES;
    to.sampleYRES = from.sampleYRES;
    to.profileXRES = from.profileXRES;
    to.profileYRES = from.profileYRES;
    to.nxHint = from.nxHint;
    to.nyHint = from.nyHint;
    to.genMode = from.genMode;
    to.DropCachedBlock();
}

// The wavelength (and a curvature, where the form has one) typed is held
// to the rule the solver parameters hold it to by command: refused at OK,
// the dialog open, rather than taken here and refused by a later OK.
void HoldToOwnRules(DDialogB& d, const wgSolverParms& work)
{
    // Must be called after the DConnect calls of the form, since the test for a curvature field
    // below looks at the bindings made so far.
    d.DRule("IDC_LAMBDA", DMemberRule(work, "lambda"));
    if (d.GetBindingKind("IDC_HCURV") >= 0) d.DRule("IDC_HCURV", DMemberRule(work, "hcurv"));
}

void ReadField(const char* text, int& v)
{
    int x = 0;
    // Text that does not begin with a number, the empty text included, reads as 0; "12abc" reads
    // as 12.
    v = std::sscanf(text, "%d", &x) == 1 ? x : 0;
}

void WriteField(char* text, int v)
{
    // Zero and negative values show as an empty field, which ReadField turns back into 0. The
    // buffer must hold at least 100 characters, the length the dialog also passes to DConnect.
    if (v > 0)
        std::snprintf(text, 100, "%d", v);
    else
        text[0] = 0;
}

}  // namespace

// ---------------------------------------------------------------- FDM dialog

wgEditFDMSolverParmsDlg::wgEditFDMSolverParmsDlg(wxWindow* parent, bool twoDForm)
    : DDialog(parent, twoDForm ? "IDD_SOLVERPARMS_FDM2D" : "IDD_SOLVERPARMS_FDM", 1), twoD(twoDForm)
{}

void wgEditFDMSolverParmsDlg::ShowFullFormControls(bool show)
{
    for (const char* name : kFullFormControls) ShowControl(*this, name, show);
    Layout();
}

void wgEditFDMSolverParmsDlg::SetData()
{
    // The base class has to fill the controls first: the dimension choice is read back from its
    // control below, and before this call it would not yet show the bound value.
    DDialog::SetData();
    if (twoD) {
        for (const char* name : {"IDC_DIMENSION", "IDC_VECTYPE", "staticbox1", "message1"})
            ShowControl(*this, name, false);
        Layout();
    } else if (SelectionOf(FindChild("IDC_DIMENSION")) >= 1) {
        ShowFullFormControls(false);
    }
}

void wgEditFDMSolverParmsDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // Position 0 is the 2-D run and -1 means nothing selected; both show the controls, while 1 and
    // 2, the one-dimensional runs, hide them. The short form has no such switch.
    if (name == "IDC_DIMENSION" && !twoD) ShowFullFormControls(SelectionOf(&control) <= 0);
    DDialog::OnCommand(control, name, event);
}

// ------------------------------------------------------- generator options

wgNEPOptionsDlg::wgNEPOptionsDlg(wxWindow* parent, NEPOptions* options)
    : WGDialog(parent, "IDD_RWGGENPARMS"), caller(options)
{
    // With null options the dialog starts from the default values of work. The caller's options
    // are not touched here; wgEditRWGGenParmsCB copies them back after an OK.
    if (options) CopyGenOptions(work, *options);
    work.DropCachedBlock();
    DConnect(work.genMode, "IDC_GENMODE", 0, kGenModes);
    DConnect(work.sampleXRES, "IDC_SAMPLEXRES");
    DConnect(work.sampleYRES, "IDC_SAMPLEYRES");
    // The two text fields are shared: they hold profileXRES and profileYRES when a guide is
    // generated, and nxHint and nyHint for mode 0. They are therefore bound as text, and SetData
    // and GetData do the conversion.
    DConnect(nxText, "IDC_PROFILENXSEG", 100);
    DConnect(nyText, "IDC_PROFILENYSEG", 100);
}

void wgNEPOptionsDlg::SetData()
{
    const bool generated = work.genMode != 0;
    // The labels are the fields' names in scripts; the tooltips say what
    // they mean, and the sizer is laid out again so that the longer of the
    // two names is not cut to the shorter one's width.
    const auto label = [this](const char* name, const char* text, const char* tip, const char* field) {
        if (wxWindow* w = FindChild(name)) {
            w->SetLabel(text);
            if (tip) w->SetToolTip(tip);
            // wxWidgets caches the best size of a window; dropping it makes the Layout call
            // further down measure the new text.
            w->InvalidateBestSize();
        }
        if (wxWindow* f = field ? FindChild(field) : nullptr) f->SetToolTip(tip);
    };
    label("IDC_PROFILEGBOX", generated ? "Generated RWG" : "Elt. Discretisation Hints", nullptr, nullptr);
    label("IDC_PROFILENX_LABEL", generated ? "maxSlices" : "nxHint",
          generated ? "The most slices of the generated slice waveguide"
                    : "Columns used to discretise a shape that has no hint of its own",
          "IDC_PROFILENXSEG");
    label("IDC_PROFILENY_LABEL", generated ? "maxLayers" : "nyHint",
          generated ? "The most layers in each slice of the generated slice waveguide"
                    : "Rows used to discretise a shape that has no hint of its own",
          "IDC_PROFILENYSEG");
    if (GetSizer()) GetSizer()->Layout();
    // The texts are written before the base class runs, because that call is what moves the bound
    // buffers into the controls.
    WriteField(nxText, generated ? work.profileXRES : work.nxHint);
    WriteField(nyText, generated ? work.profileYRES : work.nyHint);
    WGDialog::SetData();
}

void wgNEPOptionsDlg::GetData()
{
    // Taken before the base class reads the controls, since that call may change work.genMode. The
    // typed numbers belong to the mode the fields were labelled for, not to the one just chosen.
    const bool generated = work.genMode != 0;
    WGDialog::GetData();
    ReadField(nxText, generated ? work.profileXRES : work.nxHint);
    ReadField(nyText, generated ? work.profileYRES : work.nyHint);
}

void wgNEPOptionsDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_GENMODE") {
        // GetData files the numbers under the old mode, then SetData relabels and refills the
        // fields for the new one. With mode 0 and "12" typed, choosing mode 1 stores 12 in nxHint
        // and shows profileXRES; going back to mode 0 brings the 12 up again.
        GetData();
        SetData();
    }
    WGDialog::OnCommand(control, name, event);
}

void wgEditRWGGenParmsCB(const char*, DDialogB* dialog, void* data)
{
    // The data pointer is the NEPOptions address given to DConnect with the button. It is a local
    // of the editor that opened the outer dialog, so it stays valid while that dialog runs.
    auto* options = static_cast<NEPOptions*>(data);
    if (!options || !dialog) return;
    auto* d = new wgNEPOptionsDlg(dialog->getWindow(), options);
    d->SetNameSpace(dialog->GetNameSpace());
    // The object outlives its modal run until the next idle time.
    if (d->DoExecute() == 1) CopyGenOptions(*options, d->work);
}

void wgSymmetryHelpCB(const char*, DDialogB* dialog, void*)
{
    zrMessageBox(wgSymmetryHelpText, "TESSOLAN", wxOK | wxICON_INFORMATION, dialog ? dialog->getWindow() : nullptr);
}

// ---------------------------------------------------------- the parameters

int wgEditSolverParms_Fibre(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, int kind, zrNameSpace* space)
{
    if (zrerr() != 0) return 2;
    wgSolverParms work(parms);
    // The two checkboxes stand for bits 16 and 32 of the solver id.
    int te = (work.solvid & 0x10) != 0, tm = (work.solvid & 0x20) != 0;
    int lambdaOn = lambdaEditable;
    auto* d = new WGDialog(parent, "IDD_SOLVERPARMS_SMF");
    if (kind == 5) d->SetTitle("GMF Solver Parameters");
    d->SetNameSpace(space);
    d->DConnect(work.lambda, "IDC_LAMBDA", "%.14g");
    d->DConnectEnable(lambdaOn, "IDC_LAMBDA");
    d->DConnect(te, "IDC_TE0");
    d->DConnect(tm, "IDC_TM0");
    HoldToOwnRules(*d, work);
    const int code = d->DoExecute();
    if (code == 1) {
        // The id is built anew from kind and the two boxes, so other bits of the old id do not
        // survive. Kind 5 with only TE ticked gives 5 + 16 = 21; kind 2 with both gives 2 + 16 +
        // 32 = 50.
        work.solvid = kind | (te ? 16 : 0) | (tm ? 32 : 0);
        parms = work;
    }
    return code;
}

int wgEditSolverParms_FDM(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                          zrNameSpace* space)
{
    // Parameters that have a parent but no solver id are reported as a code error and give 3,
    // which sets this case apart from the 2 returned for a pending error.
    if (parms.solvid == 0 && parms.GetParent()) {
        CodeError("wgEditSolverParms_FDM", "wgceutilsgui", 302);
        return 3;
    }
    wgSolverParms work(parms);
    int vecType = VecTypeIndex(work.solvid);
    if (zrerr() != 0) return 2;
    int code = 2;
    for (;;) {
        // The defaults are set again on each pass and then overlaid with what work holds. As the
        // end of a pass packs the typed values into work, a reopened dialog shows the user's last
        // entries.
        int nxres = 60, nyres = 60, dimension = 0, pol = 3, overSample = 16;
        double rixTol = 1e-4;
        // A text the solver would refuse shows the defaults; OK writes them.
        SolverParms2FDM(work, nxres, nyres, dimension, pol, rixTol, overSample, false);
        if (dimension < 0 || dimension > 2) dimension = 0;
        // The choices are bound to these copies, which go back into work after the run. In the
        // short form nothing is bound to them, so the symmetries return unchanged.
        int hsym = work.hsymmetry, vsym = work.vsymmetry;
        int lambdaOn = lambdaEditable && !readOnly, editable = !readOnly;
        auto* d = new wgEditFDMSolverParmsDlg(parent, twoD);
        d->SetNameSpace(space);
        d->DConnect(work.lambda, "IDC_LAMBDA", "%.14g");
        d->DConnectEnable(lambdaOn, "IDC_LAMBDA");
        d->DConnect(work.hcurv, "IDC_HCURV", "%.14g");
        d->DConnectEnable(editable, "IDC_HCURV");
        d->DConnect(rixTol, "IDC_RIX_TOL_FDM", "%.14g");
        d->DConnectEnable(editable, "IDC_RIX_TOL_FDM");
        d->DConnect(overSample, "IDC_SFOVERSAMPLE");
        d->DConnectEnable(editable, "IDC_SFOVERSAMPLE");
        if (!twoD) {
            d->DConnect(vecType, "IDC_VECTYPE", 0, kVecTypes);
            d->DConnectEnable(editable, "IDC_VECTYPE");
            d->DConnect(dimension, "IDC_DIMENSION", 0, kDimensions);
            d->DConnectEnable(editable, "IDC_DIMENSION");
            d->DConnect(hsym, "IDC_HSYMMETRIES", 0, kHSymmetries);
            d->DConnectEnable(editable, "IDC_HSYMMETRIES");
            d->DConnect(vsym, "IDC_VSYMMETRIES", 0, kVSymmetries);
            d->DConnectEnable(editable, "IDC_VSYMMETRIES");
            d->DConnect(wgSymmetryHelpCB, "IDC_SYMMHELP", nullptr);
        }
        HoldToOwnRules(*d, work);
        code = d->DoExecute();
        work.hsymmetry = hsym;
        work.vsymmetry = vsym;
        // The short form has no polarisation choice, so its id is left alone. In the full form the
        // option bits are replaced and the rest of the id is kept; a position outside 0 to 2
        // stores 64, vectorial.
        if (!twoD)
            work.solvid =
                (work.solvid & ~wgSOLVER_OPTION_MASK) | kVecTypeBits[vecType < 0 || vecType > 2 ? 0 : vecType];
        FDM2SolverParms(work, twoD ? 100 : 60, twoD ? 4 : 60, dimension, pol, rixTol, overSample);
        // Only a confirmed dialog changes the caller: a cancelled one
        // leaves it exactly as it was.
        if (code == 1) parms = work;
        // Asked only when the dialog was not cancelled. Yes goes round again with a new dialog
        // filled from work; any other answer leaves the loop with the code of the last run.
        if (code != 2 && work.hcurv.GetValue() != 0 && work.hsymmetry != 0) {
            const int answer =
                zrMessageBox("horizontal symmetry plane can not be used while solving modes in bent waveguides!",
                             "TESSOLAN", wxYES_NO | wxICON_EXCLAMATION, parent);
            if (answer == wxYES) continue;
        }
        break;
    }
    return code;
}

int wgEditSolverParms_EffIdx(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                             zrNameSpace* space)
{
    wgSolverParms work(parms);
    int dimension = 0;
    NEPOptions gen;
    SolverParms2EFFIDX(work, dimension, gen);
    // Tested after the unpacking, so that an error raised by it ends the call in the same way as
    // one already pending.
    if (zrerr() != 0) return 2;
    int lambdaOn = lambdaEditable, editable = !readOnly;
    auto* d = new WGDialog(parent, twoD ? "IDD_SOLVERPARMS_EFFIDX2D" : "IDD_SOLVERPARMS_EFFIDX");
    d->SetNameSpace(space);
    d->DConnect(work.lambda, "IDC_LAMBDA", "%.14g");
    d->DConnectEnable(lambdaOn, "IDC_LAMBDA");
    if (!twoD) {
        d->DConnect(dimension, "IDC_DIMENSION", 0, kDimensions);
        d->DConnectEnable(editable, "IDC_DIMENSION");
    }
    // The button edits gen, not work; EffIdx2SolverParms packs gen into work after the run.
    d->DConnect(wgEditRWGGenParmsCB, "IDC_EDIT_RWGGENOPTIONS", &gen);
    d->DConnectEnable(editable, "IDC_EDIT_RWGGENOPTIONS");
    HoldToOwnRules(*d, work);
    const int code = d->DoExecute();
    EffIdx2SolverParms(work, dimension, gen);
    if (code == 1) parms = work;
    return code;
}

int EditSolverParms_FMM(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool readOnly, zrNameSpace* space)
{
    if (zrerr() != 0) return 2;
    wgSolverParms work(parms);
    int vecType = VecTypeIndex(work.solvid);
    int nmode = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions options;
    // On failure two cases are told apart: with an error pending the editor gives up, without one
    // it lets FMMParmsLimit rewrite the text and reads it a second time. If that fails as well, no
    // dialog opens and 2 is returned.
    if (!SolverParms2FMM(work, nmode, mmatch, inverseMM, options)) {
        if (zrerr() != 0) return 2;
        // A text that does not read (an empty one, say) is what the user
        // came here to mend: the dialog opens on the solver's own limits,
        // and its OK stores a text that reads.
        FMMParmsLimit(work, false);
        if (!SolverParms2FMM(work, nmode, mmatch, inverseMM, options) || zrerr() != 0) return 2;
    }
    // The generator dialog works on NEPOptions, while the FMM text is read into FMMGenOptions. The
    // seven shared settings are copied across here and back after the run, so both lists of
    // assignments must stay in step.
    NEPOptions gen;
    gen.sampleXRES = options.sampleXRES;
    gen.sampleYRES = options.sampleYRES;
    gen.profileXRES = options.profileXRES;
    gen.profileYRES = options.profileYRES;
    gen.nxHint = options.nxHint;
    gen.nyHint = options.nyHint;
    gen.genMode = options.genMode;
    int hsym = work.hsymmetry, vsym = work.vsymmetry;
    int editable = !readOnly, lambdaOn = lambdaEditable && !readOnly;
    auto* d = new FMMDialog(parent, "IDD_SOLVERPARMS_FMM");
    d->SetNameSpace(space);
    d->DConnect(vecType, "IDC_VECTYPE", 0, kVecTypes);
    d->DConnectEnable(editable, "IDC_VECTYPE");
    d->DConnect(work.lambda, "IDC_LAMBDA", "%.14g");
    d->DConnectEnable(lambdaOn, "IDC_LAMBDA");
    d->DConnect(nmode, "IDC_NMODE");
    d->DConnectEnable(editable, "IDC_NMODE");
    d->DConnect(mmatch, "IDC_MMATCH", "%.14g");
    d->DConnectEnable(editable, "IDC_MMATCH");
    d->DConnect(wgEditRWGGenParmsCB, "IDC_EDIT_RWGGENOPTIONS", &gen);
    d->DConnectEnable(editable, "IDC_EDIT_RWGGENOPTIONS");
    d->DConnect(work.hcurv, "IDC_HCURV", "%.14g");
    d->DConnectEnable(editable, "IDC_HCURV");
    d->DConnect(hsym, "IDC_HSYMMETRIES", 0, kHSymmetries);
    d->DConnectEnable(editable, "IDC_HSYMMETRIES");
    d->DConnect(vsym, "IDC_VSYMMETRIES", 0, kVSymmetries);
    d->DConnectEnable(editable, "IDC_VSYMMETRIES");
    d->DConnect(wgSymmetryHelpCB, "IDC_SYMMHELP", nullptr);
    d->DConnectEnable(editable, "IDC_SYMMHELP");
    HoldToOwnRules(*d, work);
    const int code = d->DoExecute();
    work.hsymmetry = hsym;
    work.vsymmetry = vsym;
    work.solvid = (work.solvid & ~wgSOLVER_OPTION_MASK) | kVecTypeBits[vecType < 0 || vecType > 2 ? 0 : vecType];
    options.sampleXRES = gen.sampleXRES;
    options.sampleYRES = gen.sampleYRES;
    options.profileXRES = gen.profileXRES;
    options.profileYRES = gen.profileYRES;
    options.nxHint = gen.nxHint;
    options.nyHint = gen.nyHint;
    options.genMode = gen.genMode;
    // inverseMM has no control in the form; it is handed back as it was read, so that an edit of
    // the other values does not reset it.
    FMM2SolverParms(work, nmode, mmatch, inverseMM, options);
    if (code == 1) parms = work;
    return code;
}

// ----------------------------------------------------- registry callbacks

int wgEditSolverParmsCB_SMF(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool, bool, zrNameSpace* ns)
{
    // The shared callback signature also carries a 2-D and a read-only flag, for which the fibre
    // form has no use. The 2 is the base solver id to which the polarisation bits are added.
    return wgEditSolverParms_Fibre(wgUiWindow(p), s, lambdaEditable, 2, ns);
}
int wgEditSolverParmsCB_GMF(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool, bool, zrNameSpace* ns)
{
    return wgEditSolverParms_Fibre(wgUiWindow(p), s, lambdaEditable, 5, ns);
}
int wgEditSolverParmsCB_RFDM(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool twoD, bool readOnly,
                             zrNameSpace* ns)
{
    return wgEditSolverParms_FDM(wgUiWindow(p), s, lambdaEditable, twoD, readOnly, ns);
}
int wgEditSolverParmsCB_CFDM(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool twoD, bool readOnly,
                             zrNameSpace* ns)
{
    return wgEditSolverParms_FDM(wgUiWindow(p), s, lambdaEditable, twoD, readOnly, ns);
}
int wgEditSolverParmsCB_REFFIDX(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool twoD, bool readOnly,
                                zrNameSpace* ns)
{
    return wgEditSolverParms_EffIdx(wgUiWindow(p), s, lambdaEditable, twoD, readOnly, ns);
}
int wgEditSolverParmsCB_CEFFIDX(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool twoD, bool readOnly,
                                zrNameSpace* ns)
{
    return wgEditSolverParms_EffIdx(wgUiWindow(p), s, lambdaEditable, twoD, readOnly, ns);
}
int wgEditSolverParmsCB_FMM(wgUiParent* p, wgSolverParms& s, bool lambdaEditable, bool, bool readOnly, zrNameSpace* ns)
{
    // The 2-D flag is dropped, as this editor has a single form for both cases.
    return EditSolverParms_FMM(wgUiWindow(p), s, lambdaEditable, readOnly, ns);
}

const wgEngineUiHooks* tsEngineUiHooks()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and the caller must not free it.
    static const wgEngineUiHooks hooks = [] {
        wgEngineUiHooks h;
        // The real and the complex FMM builds share one parameter editor, but each has its own
        // information window, because the engine type differs.
        h.editFMM = h.editCFMM = wgEditSolverParmsCB_FMM;
        h.infoFMM = FMMInfoCB;
        h.infoCFMM = CFMMInfoCB;
        h.editREffIdx = wgEditSolverParmsCB_REFFIDX;
        h.editCEffIdx = wgEditSolverParmsCB_CEFFIDX;
        h.editRFDM = wgEditSolverParmsCB_RFDM;
        h.editCFDM = wgEditSolverParmsCB_CFDM;
        h.editGMF = wgEditSolverParmsCB_GMF;
        h.editSMF = wgEditSolverParmsCB_SMF;
        return h;
    }();
    return &hooks;
}
