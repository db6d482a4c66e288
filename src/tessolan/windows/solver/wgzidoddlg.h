// The mode-list builder parameters dialog: the solver of a mode list (real
// or complex, rectangular or cylindrical, or inherited) and the builder's
// parameters (how many modes, the eigenvalue range, the TE-fraction window,
// the profile grid, the speed option, automatic rebuild).  Reached by
// command paths, OK writes both as command texts through the application's
// command object.
#ifndef TESSOLAN_WINDOWS_SOLVER_WGZIDODDLG_H
#define TESSOLAN_WINDOWS_SOLVER_WGZIDODDLG_H

#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/dialogs/ddialog.h"

class WGuide;

// The id in force: own id when non-zero, else up the parent chain; 0 none.
int wgActiveSolverId(const wgSolverParms& p);
// 0 two-dimensional, 1 varying along x only, 2 along y only, 5 no complex
// twin (the solvers' codes).
int wgGetModeDimension(const wgSolverParms& p, bool twoD);

// Whether the solver of e runs on guide (null: any guide): it has an
// engine, takes the guide's kind, and the guide keeps it once the settings
// base are made to fit the guide (a solver the guide would swap for
// another is not the one that would run).  A list of solvers offers only
// these.
// The fresh text of a solver chosen for guide set to what the guide can
// use: film mode matching on a fibre samples, it cannot cut per element.
void FitGeneratorToGuide(wgSolverParms& parms, const WGuide* guide);
bool wgSolverRunsOn(const wgCalcEngineInfo& e, const WGuide* guide, const wgSolverParms& base, bool oneD);

class wgZidodParmsDlg : public DDialog {
public:
    // By command paths (the zidod path is required; a null solver path:
    // no reference).
    wgZidodParmsDlg(wxWindow* parent, const char* resource, wgEVlistImpl* list, const char* zidodPath,
                    const char* solverPath, int flags, zrNameSpace* ns);
    // On objects (null list: no waveguide).
    wgZidodParmsDlg(wxWindow* parent, const char* resource, wgEVlistImpl* list, wgSolverParms* reference,
                    wgZidodParms* zidod, int flags, zrNameSpace* ns);
    ~wgZidodParmsDlg() override;

    // Binds, runs modally, writes back on OK; 1 when flags has 0x1000 and
    // OK changed the parameters.
    int Run();
    // Binds and writes the values into the controls without running (the
    // tests and Run share it).
    void Prepare();
    // The OK step: commands or direct assignments.
    int Apply();

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    // Every value OK would send, tried by the rule of its command (the
    // published value's own, on a copy when the dialog edits an object):
    // one line for each that would be refused; nothing is changed.
    wxString CheckInput() override;
    wxString FieldLabel(const DDparm& p) const override;
    void CleanupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    bool Inherits() const { return inherit && (selected == 0 || local.solvid == 0); }
    void BuildSolverLists();
    void FillSolverChoice();
    int Category() const { return complexFlag ? (cylFlag ? 4 : 2) : (cylFlag ? 3 : 1); }
    int EntryAtChoice() const;
    bool SelectSolver(int id);
    int ShownSolverId() const;

    // The command texts OK executed (the last run), in order.
    std::vector<std::string> executed;

    std::string solverPath, zidodPath;
    bool hasSolverPath = false, hasZidodPath = false;
    zrParameter<int> teChoice, teChoiceDefault;
    WGuide* wguide = nullptr;
    int flags = 0;
    bool inherit = false;
    wgSolverParms* reference = nullptr;
    wgSolverParms local;
    // The values the controls edit: a copy of the target's, which only
    // Apply changes (by command when the dialog has the target's path).
    wgZidodParms* zidod = nullptr;
    wgZidodParms* target = nullptr;
    wgZidodParms work;
    wgZidodParms zidodCopy;
    char xstartText[40] = {}, xendText[40] = {};
    int selected = 0, choicePos = 0;
    // 1-based (entry 0 is the null entry, never offered)
    std::vector<const wgCalcEngineInfo*> entries;
    std::vector<int> lists[4];                 // entry indices (1-based) per category
    int complexFlag = 0, cylFlag = 0, category = 1;
    char** optionChoices = nullptr;
    int optionCount = 0;

private:
    void Construct(wgEVlistImpl* list, int flags);
    // optionChoices = the option names of the solver (or "none").
    void SetOptionNames(int solverId);
    void FreeOptionNames();
    void FillParamCombo(const char* name, const zrParameter<int>& p, const std::vector<wxString>& items);
    void ShowInheritedChoice(const char* name, const zrParameter<int>& p, int count);
    void SetupEntries();
    void ExecuteText(const std::string& text);
    // The forced values of solvers that vary along one axis only.
    void FitToDimension();
    struct Assignment {
        std::string member, text;
        const char* control;
    };
    std::vector<Assignment> BuilderAssignments() const;
};

// The command object the by-path dialogs use (null: the application's).
class ZRCommandBase;
void wgSetZidodCommandTarget(ZRCommandBase* commands);

// Edits a settings record's solver and builder parameters (no waveguide).
bool RunZidodParmsDlg(wxWindow* parent, wgZidodSettings& settings, int flags, zrNameSpace* ns);
// Edits the parameters that the paths name, for list's waveguide.
bool RunZidodParmsDlgFor(wxWindow* parent, wgEVlistImpl& list, const char* zidodPath, const char* solverPath,
                         int flags, zrNameSpace* ns);

#endif
