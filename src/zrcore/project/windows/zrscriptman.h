// The Scripts menu: run any script file, keep a list of installed scripts
// that appear as items of their own, and start an installed script with
// one click.  A ".py" file runs as a Python process that talks back through
// the script server, so before such a run the manager makes sure the server
// runs, asking for the port the script expects; any other file runs as a
// command script.  Installed scripts run from exactly the stored path.
#ifndef ZRCORE_PROJECT_WINDOWS_ZRSCRIPTMAN_H
#define ZRCORE_PROJECT_WINDOWS_ZRSCRIPTMAN_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/event.h>

class wxConfigBase;
class wxListBox;
class wxMenu;
class wxUpdateUIEvent;

// Menu ids of the Scripts menu; installed entry j has the id
// ZRID_SCRIPT_FIRST + j, and only ids up to ZRID_SCRIPT_LAST are handled.
enum { ZRID_MANAGESCRIPTS = 2301, ZRID_RUNSCRIPT = 2302, ZRID_SCRIPT_FIRST = 2310, ZRID_SCRIPT_LAST = 2700 };

// The installed-list entry that stands for a separator.
#define ZR_SCRIPT_SEPARATOR "--- SEPARATOR ---"

// Chooses files for the script manager: the paths chosen (none when the
// user cancels).  The default shows the toolkit's file dialog; a test
// installs one that answers for the user.  Returns the previous chooser.
typedef std::vector<std::string> (*zrScriptFileChooserFn)(wxWindow* parent, const wxString& title,
                                                          const wxString& folder, const wxString& filter,
                                                          bool multiple);
zrScriptFileChooserFn zrSetScriptFileChooser(zrScriptFileChooserFn fn);

class zrScriptManager : public wxEvtHandler {
public:
    zrScriptManager();
    ~zrScriptManager() override;
    zrScriptManager(const zrScriptManager&) = delete;
    zrScriptManager& operator=(const zrScriptManager&) = delete;

    // The settings below group (a path relative to the configuration's
    // current path, which is the same again afterwards).
    virtual void ReadOptions(wxConfigBase& config, const char* group);
    virtual void WriteOptions(wxConfigBase& config, const char* group);
    // Keeps the menu and fills it.
    virtual void getMenus(wxMenu* menu);
    void InitMenu();
    // Lets the menu commands and their enabling that reach target (the
    // main frame) come to the manager.
    void ConnectTo(wxEvtHandler* target);

    std::vector<std::string>& getInstalled() { return mInstalled; }
    wxMenu* getMenu() const { return mMenu; }

    // The folder the install dialog starts in.
    static const std::string& getScriptsFolder();
    static void setScriptsFolder(const std::string& folder);

    void OnRunScript(wxCommandEvent& e);
    void OnStartScript(wxCommandEvent& e);
    void OnManageScripts(wxCommandEvent& e);
    void OnNotRunningUiUpdate(wxUpdateUIEvent& e);

    // Most installed entries read from the settings.
    enum { MaxInstalled = 1000 };

private:
    // Asks for the port while the script server is not running; false when
    // the user gives up.  With once, a single question is asked.
    bool EnsureServer(bool once);
    void RunFile(const std::string& path);

    wxMenu* mMenu = nullptr;  // not owned
    std::vector<std::string> mInstalled;

    wxDECLARE_EVENT_TABLE();
};

// The dialog that edits the installed list: OK hands the list box's entries
// to the manager, Cancel keeps the manager's list.
class zrManageScriptsDlg : public wxDialog {
public:
    enum { ID_STATIC = 124, ID_INSTLIST = 119, ID_INST = 121, ID_UNINST = 122, ID_UP = 6514, ID_DOWN = 6515 };
    zrManageScriptsDlg(wxWindow* parent, const char* resourceName, zrScriptManager* manager);
    ~zrManageScriptsDlg() override;

    wxListBox* getInstalledLst() const { return mList; }
    void SetData();
    void GetData();

    void OnInstall(wxCommandEvent& e);
    void OnUninstall(wxCommandEvent& e);
    void OnUp(wxCommandEvent& e);
    void OnDown(wxCommandEvent& e);

private:
    void Move(int step);

    zrScriptManager* mManager;  // not owned
    wxListBox* mList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
