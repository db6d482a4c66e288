// The application object of the GUI: a toolkit application and the command
// language's "app" in one.  It assembles the main window from overridable
// factory operations, builds the standard menu bar, routes the standard
// menu commands, writes all printed output into the Messages and Warnings
// pages, keeps the settings of its windows and the recent-files list, and
// owns the managers the main program hands to it.
#ifndef ZRCORE_APP_ZRAPP_H
#define ZRCORE_APP_ZRAPP_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <unordered_map>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/timer.h>

#include "zrcore/app/zrappbase.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

class wxConfigBase;
class wxFrame;
class wxGauge;
class wxListBox;
class wxMenu;
class wxMenuBar;
class wxSashLayoutWindow;
class wxToolBar;
class wxUpdateUIEvent;
class wxWindow;
class zrNotebook;
class zrProjectNode;
class zrRunCtrl;
class zrWarnSignal;
class zrTreeCtrl;
class ZrCommandInputCtrl;
class zrTreeViewManager;
class zrNodeViewManager;
class zrScriptManager;

// Window and menu ids of the framework.
enum {
    ZRID_PROJECT_SASH = 1050,
    ZRID_TREECTRL = 1051,
    ZRID_NOTEBOOK = 1052,
    ZRID_WARNINGS = 1053,
    ZRID_MESSAGES = 1054,
    ZRID_RUNCTRL = 1055,
    ZRID_CMDLINE_SASH = 1058,
    ZRID_WARNSIGNAL = 1059,
    ZRID_CLOSEALLWINDOWS = 1530,
    ZRID_SHOWCMDWINDOW = 1531,
    ZRID_SHOWPRJWINDOW = 1532,
    ZRID_CMDLINEOPTIONS = 1533,
    ZRID_APPOPTIONS = 1540,
    ZRID_EXIT = 5006,
    ZRID_CUT = 5031,
    ZRID_COPY = 5032,
    ZRID_PASTE = 5033,
    ZRID_DELETE = 5034,
    // The project commands (2010 to 2016), recent files (2060 to 2070)
    // and new-node commands (2200 to 2299) are the tree's.
    ZRID_CLOSEALLPROJECTS = ZRID_CLOSEALL,
    ZRID_ADDSUBNODE_FIRST = ZRID_ADDNODE_FIRST,
    ZRID_ADDSUBNODE_LAST = ZRID_ADDNODE_LAST
};

// One queued resource chapter: its type ("WXRDATA" or "XRCDATA"), its name
// and a callback that may rewrite its text before it is parsed.  The
// strings are not copied and must outlive the queue.
struct appResourceInfo {
    appResourceInfo(const char* name_, const char* type_, void (*callback_)(char*) = nullptr)
        : type(type_), name(name_), callback(callback_)
    {}
    const char* type;
    const char* name;
    void (*callback)(char*);
};

// Runs one action of the windows that no event brings (a timer's tick): what
// it throws ends it with its error shown; false then.
template <class F>
bool zrWindowAction(F&& f)
{
    if (zrGuardAction("unexpected error\n", f)) return true;
    zrerr().display();
    return false;
}

// Most recent-file entries kept.
enum { ZR_MAX_RECENT_FILES = 11 };
// Most lines a message list box keeps.
enum { ZR_MAX_LIST_LINES = 401 };

class zrApp : public wxApp, public zrAppBase {
public:
    zrApp();
    ~zrApp() override;

    static zrApp* getInstance() { return m_instance; }

    int OnExit() override { return 0; }
    // Every event handler of every window (menus, tool bars, the tree,
    // dialogs, timers with an owner) is one action: what it throws ends
    // that handler with its error shown, and the program goes on.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // The toolkit's last resorts: an exception that still reaches them is
    // reported; the event loop goes on (the program never ends under an
    // open project), and only one escaping the loop itself is told on the
    // standard error before the toolkit ends the program.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // The command "exit": the application's exit work (OnExit), the script
    // connection closed, then the process ends with status 0.
    void ExitNow();
    void OnPublish() override;

    // ---- factory and assembly ----
    virtual bool CreateWindows(wxFrame* frame);
    virtual wxMenuBar* CreateMenuBar();
    virtual zrTreeCtrl* CreateTreeCtrl(wxWindow* parent);
    virtual zrNotebook* CreateNotebook(wxWindow* parent);
    virtual bool CreateListBoxes(wxWindow* parent);
    virtual wxWindow* CreateMainWindow(wxFrame* frame);
    virtual bool CreateRunCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    virtual void CreateWarnSignal(wxToolBar* bar, int id, const wxPoint& pos, const wxSize& size);
    virtual void InitToolBar(wxToolBar* bar) = 0;

    // ---- accessors ----
    zrTreeCtrl* getTreeCtrl() const { return mTreeCtrl; }
    wxWindow* getTreeWindow() const { return mTreeWindow; }
    wxListBox* getMessagesListBox() const { return mMessages; }
    wxListBox* getWarningsListBox() const { return mWarnings; }
    wxSashLayoutWindow* getProjectSashWindow() const { return mProjectSash; }
    wxSashLayoutWindow* getCmdlineSashWindow() const { return mCmdlineSash; }
    ZrCommandInputCtrl* getCmdlineWindow() const { return mCmdWindow; }
    zrNotebook* getNotebookWindow() const { return mNotebook; }
    zrRunCtrl* getRunCtrl() const { return mRunCtrl; }
    zrWarnSignal* getWarnSignal() const { return mWarnSignal; }
    wxGauge* getProgressGauge() const { return mGauge; }
    wxWindow* getMainWindow() const { return mMainWindow; }
    void setMainWindow(wxWindow* w) { mMainWindow = w; }
    wxFrame* getMainFrame() const { return mMainFrame; }
    // The main frame is going with every window inside it: what closes
    // after it (the projects, when the application ends) finds none of them.
    void ForgetMainFrame();
    const wxBitmap& getMainLogoBitmap() const { return mLogo; }
    void setMainLogoBitmap(const wxBitmap& b) { mLogo = b; }
    wxIcon& getFrameIcon() { return mFrameIcon; }
    wxImageList& getSmallIconList() { return mSmallIcons; }
    bool getSoundEnabled() const { return mSoundEnabled; }
    void setSoundEnabled(bool on) { mSoundEnabled = on; }
    const List<ZRString>& getRecentFiles() const { return mRecentFiles; }
    void EnableNewItemToolBar(bool on) { mNewItemToolBar = on; }
    wxMenu* getFileMenu() const { return mFileMenu; }
    wxMenu* getEditMenu() const { return mEditMenu; }
    wxMenu* getOptionsMenu() const { return mOptionsMenu; }
    wxMenu* getWindowMenu() const { return mWindowMenu; }
    wxMenu* getToolsMenu() const { return mToolsMenu; }
    wxMenu* getScriptsMenu() const { return mScriptsMenu; }

    // Main frame geometry, kept by the frame and the settings.
    int mainX = 20, mainY = 20, mainWidth = 500, mainHeight = 400;
    // Whether the settings held the main frame's size (else the first start
    // sizes it to the screen).
    bool mainSizeKept = false;
    bool projectWidthKept = false;  // the settings file held the pane's width
    int projectWindowWidth = 200, projectWindowHeight = 1000, projectWindowAlign = 2;
    int cmdlineWindowWidth = 1000, cmdlineWindowHeight = 200, cmdlineWindowAlign = 4;
    int projectWindowShown = 1, cmdlineWindowShown = 1;
    wxFont cmdFont;
    wxColour cmdFgColour, cmdBgColour;

    // ---- managers (owned: the destructor deletes them) ----
    zrTreeViewManager* getTreeViewManager() const { return mTreeViewMgr; }
    zrNodeViewManager* getNodeViewManager() const { return mNodeViewMgr; }
    zrScriptManager* getScriptManager() const { return mScriptMgr; }
    void setTreeViewManager(zrTreeViewManager* m) { mTreeViewMgr = m; }
    void setNodeViewManager(zrNodeViewManager* m) { mNodeViewMgr = m; }
    // The script manager's class is the application's own choice.
    template <class T>
    void setScriptManager(T* m)
    {
        mScriptMgr = m;
        mScriptDel = [](zrScriptManager* p) { delete static_cast<T*>(p); };
    }

    // ---- icons ----
    void AddIcon(const ZRString& name, const wxIcon& icon);
    int FindIconIndex(const ZRString& name) const;

    // ---- gauge, priority, tool bar ----
    void ShowGauge(bool show);
    void SetGaugePercent(int percent);
    void setCPUPriority(int level);
    int getCPUPriorityLevel() const { return mCPULevel; }
    void UpdateCPUPriority(bool isRunning);
    void UpdateToolBar(zrProjectNode* node);
    bool TileBitmap(wxRect& rect, wxDC& dc, wxBitmap& bitmap);

    // ---- messages ----
    void PrintMessage(const ZRString& text);
    void PrintWarning(const ZRString& text);
    void PrintMsg(const ZRString& text, bool warning);
    void WriteMessageQueue();
    void ShowMessages();
    void ShowWarnings();
    void ClearWarnings();
    void DeferWarnings(bool defer);
    // Sees every text that PrintMsg writes (after the list box has it);
    // null switches it off.  Output mirrors and tests use it.
    typedef void (*MessageTap)(const ZRString& text, bool warning);
    static MessageTap setMessageTap(MessageTap tap);

    // ---- settings ----
    bool ReadOptions(wxConfigBase& config, const char* group);
    bool WriteOptions(wxConfigBase& config, const char* group);
    void InsertOrReorderRecentList(const ZRString& path);
    void EraseFromRecentList(const ZRString& path);
    void UpdateRecentFilesEntries(wxMenu* menu);

    // ---- resource chapters ----
    virtual bool LoadWXRData(const char* name, const char* type, void (*callback)(char*), struct zrname__* module);
    // Queues a chapter of the main program; LoadStaticResources loads the
    // core's chapters and then the queued ones, in queue order.  Every
    // queued chapter is tried (each failure shows its box); the result is
    // false when any chapter failed, so a program never starts without its
    // dialogs.  A static load empties the queue; a failed dynamic one keeps
    // it.
    void AppendResource(appResourceInfo& info);
    bool LoadStaticResources();
    // The same, the queued names being resource files on disk.
    bool LoadDynamicResources();
    size_t getQueuedResourceCount() const { return mResourceQueue.size(); }

    // ---- menu handlers ----
    void OnIdle(wxIdleEvent& e);
    void OnShowProjectWindow(wxCommandEvent& e);
    void OnShowCommandWindow(wxCommandEvent& e);
    void OnShowProjectWindowUI(wxUpdateUIEvent& e);
    void OnShowCommandWindowUI(wxUpdateUIEvent& e);
    void OnNotRunningUiUpdate(wxUpdateUIEvent& e);
    void OnUpdateNewProject(wxUpdateUIEvent& e);
    void OnUpdateProjectCommand(wxUpdateUIEvent& e);
    void OnUpdateCloseAllProjects(wxUpdateUIEvent& e);
    void OnProjectCommand(wxCommandEvent& e);
    void OnCommandLineOptions(wxCommandEvent& e);
    void OnCloseAllWindows(wxCommandEvent& e);
    // The command-line options dialog lives with the dialogs, above this
    // layer; it installs its runner here when the library loads.
    typedef void (*CommandLineOptionsFn)(wxWindow* parent);
    static void setCommandLineOptionsFn(CommandLineOptionsFn fn) { sCommandLineOptionsFn = fn; }

private:
    void SetLabelForSelected(wxUpdateUIEvent& e);
    void ReorderRecent(const ZRString& path);
    bool LoadResources(bool dynamic);

    static zrApp* m_instance;
    static CommandLineOptionsFn sCommandLineOptionsFn;

    List<ZRString> mRecentFiles;
    std::vector<appResourceInfo> mResourceQueue;
    wxSashLayoutWindow* mProjectSash = nullptr;
    wxSashLayoutWindow* mCmdlineSash = nullptr;
    ZrCommandInputCtrl* mCmdWindow = nullptr;
    zrTreeCtrl* mTreeCtrl = nullptr;
    wxWindow* mTreeWindow = nullptr;
    wxListBox* mMessages = nullptr;
    wxListBox* mWarnings = nullptr;
    zrNotebook* mNotebook = nullptr;
    wxWindow* mMainWindow = nullptr;
    wxFrame* mMainFrame = nullptr;
    wxGauge* mGauge = nullptr;
    wxImageList mSmallIcons;
    wxMenu* mFileMenu = nullptr;
    wxMenu* mEditMenu = nullptr;
    wxMenu* mOptionsMenu = nullptr;
    wxMenu* mWindowMenu = nullptr;
    wxMenu* mFurtherMenu = nullptr;
    wxMenu* mToolsMenu = nullptr;
    wxMenu* mScriptsMenu = nullptr;
    int mCPULevel = 2;
    bool mSoundEnabled = true;
    wxBitmap mLogo;
    wxIcon mFrameIcon;
    zrRunCtrl* mRunCtrl = nullptr;
    zrWarnSignal* mWarnSignal = nullptr;
    zrTreeViewManager* mTreeViewMgr = nullptr;
    zrNodeViewManager* mNodeViewMgr = nullptr;
    zrScriptManager* mScriptMgr = nullptr;
    void (*mScriptDel)(zrScriptManager*) = nullptr;
    std::unordered_map<std::string, int> mIconIndex;  // name -> index + 1
    bool mNewItemToolBar = false;
    int mLastNewItemTool = -1;
    int mWarningDeferral = 0;
    bool mShowWarningsRequest = false;

    wxDECLARE_EVENT_TABLE();
};

// Writes the queued output of worker threads; does nothing off the main
// thread or without an application.
void zrWriteMessageQueue();

ZRCORE_API_END
#endif
