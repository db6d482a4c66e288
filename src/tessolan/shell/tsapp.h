// The program's application class: its start-up and exit, its settings,
// its additions to the published "app", its menus and tool bar.
#ifndef TESSOLAN_SHELL_TSAPP_H
#define TESSOLAN_SHELL_TSAPP_H

#include "zrcore/app/zrapp.h"

class DDialog;
class zrAppConfig;

class AppClass : public zrApp {
public:
    AppClass();
    ~AppClass() override;

    bool OnInit() override;
    int OnExit() override;
    wxMenuBar* CreateMenuBar() override;
    void InitToolBar(wxToolBar* bar) override;
    void OnPublish() override;
    // A value stored through the command language takes effect at once
    // where the calculation code holds a working copy ("moderamcache").
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void OnGetParam(const char* name) override;

    bool ReadSettings();
    bool WriteSettings();
    bool RegisterTypes();
    bool LoadResourceChapters();
    void DeleteCacheFiles();
    // (Re)starts the worker pool with n threads inside a run mark.
    void RestartWorkers(int n);
    // The settings dialog: binds its controls, runs it modally and applies
    // what was accepted; true when it ended with OK.
    bool EditSettings(DDialog& dialog);

    // Where the settings live; tests point it at a file of their own.
    static void setSettingsPath(const char* path);
    static std::string getSettingsPath();

    static const char* ProgramVersion() { return "6.0.1"; }

private:
    void OnChartOptions(wxCommandEvent& e);
    void OnOpenChart(wxCommandEvent& e);
    void OnOpenModeFile(wxCommandEvent& e);
    void OnUpdateOpenModeFile(wxUpdateUIEvent& e);
    void OnExitProgram(wxCommandEvent& e);
    void OnAbout(wxCommandEvent& e);
    void OnDeleteTempFiles(wxCommandEvent& e);
    void OnSaveWithoutState(wxCommandEvent& e);
    void OnUpdateSaveWithoutState(wxUpdateUIEvent& e);
    void OnEditSettings(wxCommandEvent& e);
    void OnMaterialsInspector(wxCommandEvent& e);
    void OnNothing(wxCommandEvent&) {}
    void OnUpdateUnavailable(wxUpdateUIEvent& e) { e.Enable(false); }

    ZRString mVersion;
    double mRunTime = 0;
    wxDECLARE_EVENT_TABLE();
};

// Menu ids of the program.
enum {
    TSID_CHARTOPTIONS = 2701,
    TSID_SAVEWITHOUTSTATE = 2702,
    TSID_OPENCHART = 2703,
    TSID_MATERIALSINSPECTOR = 2704,
    TSID_OPENMODEFILE = 2705,
    TSID_DELETETEMPFILES = 2706,
    TSID_HELP = 5009,
    TSID_ABOUT = 5014
};

// The mode-file viewer: the windows above the shell register it (a file
// name and the parent of the viewer); without one the menu item stays
// unavailable.  Returns the previous opener.
typedef void (*tsModeFileOpenerFn)(wxWindow* parent, const char* fileName);
tsModeFileOpenerFn tsSetModeFileOpener(tsModeFileOpenerFn fn);

// Registers the program's embedded resource chapters under the main
// program's module (idempotent).
void tsRegisterProgramResources();

// The program's version text and its check.
const char* CheckTessolanDll(const char* required);
// Null when the toolkit library loaded at run time is the 3.2 series the
// program is built for, else the message that ends the program.
const char* tsCheckToolkitRuntime();
// The command-language name of a project node, a node view, a node window
// or a node object ("" when it has none).  A view without a global variable
// yet gives two lines, "Ref& varN = <node>.findorcreateview();" and varN:
// the caller appends a member and runs the whole text.
ZRString CMDNAME(const ZRObject* object);
// The same rules; an object of another kind is a CodeError with the
// caller's label, file and line.
ZRString tsObjectCmdName(const ZRObject* object, const char* who, const char* file, int line);

#endif
