// The parameter dialogs of the solvers (fibre, finite differences,
// effective index, film mode matching), the dialog of the RWG generator
// options and the callbacks through which the engine registry reaches them.
// Every dialog edits a private copy of the caller's parameters and assigns
// it back only when the user confirms with OK.
#ifndef TESSOLAN_WINDOWS_SOLVER_WGSOLVERDLGS_H
#define TESSOLAN_WINDOWS_SOLVER_WGSOLVERDLGS_H

#include "tessolan/shell/cmdialog.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "zrcore/dialogs/ddialog.h"

class wgSolverParms;
class zrNameSpace;
struct wgUiParent;
class wxWindow;

// A window handed through the registry; null stands for the program's top
// window.
wxWindow* wgUiWindow(wgUiParent* parent);
inline wgUiParent* wgUiParentOf(wxWindow* w) { return reinterpret_cast<wgUiParent*>(w); }

// The plain resource dialog of the fibre and effective-index parameters.
class WGDialog : public DDialog {
public:
    WGDialog(wxWindow* parent, const char* resourceName) : DDialog(parent, resourceName, 1) {}
};

class wgEditFDMSolverParmsDlg : public DDialog {
public:
    wgEditFDMSolverParmsDlg(wxWindow* parent, bool twoD);
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    // Shows or hides the polarisation and symmetry controls.
    void ShowFullFormControls(bool show);
    bool twoD;
};

// The generator options: the two text fields hold nxHint and nyHint for
// the per-element mode (genMode 0) and maxSlices and maxLayers otherwise.
class wgNEPOptionsDlg : public WGDialog {
public:
    wgNEPOptionsDlg(wxWindow* parent, NEPOptions* options);
    void GetData() override;
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    NEPOptions work;

private:
    NEPOptions* caller;
    char nxText[100] = {}, nyText[100] = {};
};

// Close codes: 1 OK, 2 Cancel (also without a window when an error is
// pending), 3 an FDM record that inherits its solver.
int wgEditSolverParms_Fibre(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, int kind, zrNameSpace* space);
int wgEditSolverParms_FDM(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                          zrNameSpace* space);
int wgEditSolverParms_EffIdx(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                             zrNameSpace* space);
int EditSolverParms_FMM(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool readOnly, zrNameSpace* space);

// Button callbacks of the dialogs.
void wgSymmetryHelpCB(const char* name, DDialogB* dialog, void* data);
// data: the calling dialog's NEPOptions.
void wgEditRWGGenParmsCB(const char* name, DDialogB* dialog, void* data);

extern const char* const wgSymmetryHelpText;

// The registry's parameter callbacks.
int wgEditSolverParmsCB_SMF(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
int wgEditSolverParmsCB_GMF(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
int wgEditSolverParmsCB_RFDM(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
int wgEditSolverParmsCB_CFDM(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
int wgEditSolverParmsCB_REFFIDX(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly,
                                zrNameSpace*);
int wgEditSolverParmsCB_CEFFIDX(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly,
                                zrNameSpace*);
int wgEditSolverParmsCB_FMM(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);

#endif
