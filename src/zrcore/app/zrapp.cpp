/*
 * Assembles the main window, connects the core's services to it and routes the standard menu
 * commands. The constructor registers the object as the current instance and hooks up the standard
 * streams, the clipboard, command output and the service callbacks; the destructor undoes this and
 * deletes the managers. In between, CreateWindows fills the window pointers through overridable
 * factory methods, and ForgetMainFrame clears them once the frame goes. The script manager has to
 * be set before CreateMenuBar and the tree view manager before CreateWindows, since each looks at
 * its manager just once. Project commands are passed on to the tree view manager, and the update
 * handlers disable their commands while running is non-zero.
 */
#include "zrcore/app/zrapp.h"
#include "zrcore/object/zrcommandbind.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/file.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/laywin.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/window.h>

#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/app/zrsashlayout.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/platform/zrdynlib.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrnodereg.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrtreectrl.h"
#include "zrcore/app/zrtreeview.h"

// Set first thing in the constructor and cleared last in the destructor, so the free callbacks
// below test it for null before they touch the application.
zrApp* zrApp::m_instance = nullptr;

namespace {

// The standard streams that calculations write to: log and output go to
// the Messages page, errors into the calling thread's error record.
zrStreambuf* logBuf = nullptr;
zrStreambuf* outBuf = nullptr;
zrStreambuf* errBuf = nullptr;

// The text goes in as an argument, never as the format: a printed "50% done" would otherwise have
// its percent sign read as a conversion.
void StreamToMessages(const char* text) { lprintf("%s", text); }
void StreamToError(const char* text) { zrerr().set("%s", text); }

// Callable before the toolkit's application object exists; the answer is null then.
wxWindow* AppTopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
void AppErase(const ZRString& f)
{
    if (zrApp* a = zrApp::getInstance()) a->EraseFromRecentList(f);
}
void AppInsert(const ZRString& f)
{
    if (zrApp* a = zrApp::getInstance()) a->InsertOrReorderRecentList(f);
}
// Recent files count from 1, as the list does: with three entries, n = 1 to 3 succeed, while 0 and
// 4 return false and leave f untouched.
bool AppRecent(int n, ZRString& f)
{
    zrApp* a = zrApp::getInstance();
    if (!a || n < 1 || n > a->getRecentFiles().size()) return false;
    f = a->getRecentFiles()[n];
    return true;
}

// Command output goes to the command window once there is one.
void OutputToCommandWindow(const char* text)
{
    // Looked up on each call, because the command window exists only from CreateWindows to
    // ForgetMainFrame. Outside that span the text goes through lprintf; both ways add the line
    // end.
    zrApp* a = zrApp::getInstance();
    ZrCommandInputCtrl* w = a ? a->getCmdlineWindow() : nullptr;
    if (w)
        w->AppendOutputText(wxString::FromUTF8(text) + "\n");
    else
        lprintf("%s\n", text);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(zrApp, wxApp)
    EVT_IDLE(zrApp::OnIdle)
    EVT_MENU(ZRID_SHOWPRJWINDOW, zrApp::OnShowProjectWindow)
    EVT_MENU(ZRID_SHOWCMDWINDOW, zrApp::OnShowCommandWindow)
    EVT_UPDATE_UI(ZRID_SHOWPRJWINDOW, zrApp::OnShowProjectWindowUI)
    EVT_UPDATE_UI(ZRID_SHOWCMDWINDOW, zrApp::OnShowCommandWindowUI)
    EVT_UPDATE_UI(ZRID_CMDLINEOPTIONS, zrApp::OnNotRunningUiUpdate)
    EVT_UPDATE_UI(ZRID_CLOSEALLWINDOWS, zrApp::OnNotRunningUiUpdate)
    EVT_UPDATE_UI_RANGE(ZRID_RECENT_FIRST, ZRID_RECENT_LAST, zrApp::OnNotRunningUiUpdate)
    EVT_UPDATE_UI_RANGE(ZRID_ADDSUBNODE_FIRST, ZRID_ADDSUBNODE_LAST, zrApp::OnNotRunningUiUpdate)
    EVT_UPDATE_UI(ZRID_NEWPROJECT, zrApp::OnUpdateNewProject)
    EVT_UPDATE_UI(ZRID_OPENPROJECT, zrApp::OnUpdateNewProject)
    EVT_UPDATE_UI(ZRID_SAVEPROJECT, zrApp::OnUpdateProjectCommand)
    EVT_UPDATE_UI(ZRID_SAVEPROJECTAS, zrApp::OnUpdateProjectCommand)
    EVT_UPDATE_UI(ZRID_CLOSEPROJECT, zrApp::OnUpdateProjectCommand)
    EVT_UPDATE_UI(ZRID_CLOSEALLPROJECTS, zrApp::OnUpdateCloseAllProjects)
    EVT_MENU(ZRID_NEWPROJECT, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_OPENPROJECT, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_SAVEPROJECT, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_SAVEPROJECTAS, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_CLOSEPROJECT, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_CLOSEALLPROJECTS, zrApp::OnProjectCommand)
    EVT_MENU_RANGE(ZRID_RECENT_FIRST, ZRID_RECENT_LAST, zrApp::OnProjectCommand)
    EVT_MENU_RANGE(ZRID_ADDSUBNODE_FIRST, ZRID_ADDSUBNODE_LAST, zrApp::OnProjectCommand)
    EVT_MENU(ZRID_CMDLINEOPTIONS, zrApp::OnCommandLineOptions)
    EVT_MENU(ZRID_CLOSEALLWINDOWS, zrApp::OnCloseAllWindows)
wxEND_EVENT_TABLE()
    // clang-format on

namespace {
// The toolkit's clipboard behind the core's copy and paste of blocks.
const zrSystemClipboard kToolkitClipboard = {
    []() { return wxTheClipboard->Open(); }, []() {
        // Closing is allowed without a successful Open, so a caller may close unconditionally.
        if (wxTheClipboard->IsOpened()) wxTheClipboard->Close();
    },
    [](const char* text) { return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text))); },
    [](ZRString& text) {
        // Checked before the transfer, so a clipboard that holds only an image, say, yields false
        // and leaves the caller's text unchanged.
        if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) return false;
        // GetData only fills the object and does not take it over, so it can live on the stack,
        // unlike the heap object that SetData receives and then owns.
        wxTextDataObject data;
        if (!wxTheClipboard->GetData(data)) return false;
        text = ZRString(data.GetText().utf8_str().data());
        return true;
    }};
}  // namespace

    zrApp::zrApp()
    : mSmallIcons(16, 16, true, 1)
{
    // Comes before any hook is installed, since the hooks reach the application through
    // getInstance or m_instance.
    m_instance = this;
    cmdFont = wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial");
    m_commandObject = new zrCommandObjectGUI(this);
    // The three buffers are made once per process and kept in file-level pointers. The destructor
    // only closes them, so a later application object opens the same ones again instead of
    // wrapping the streams twice.
    if (!logBuf) {
        logBuf = new zrStreambuf(&std::clog);
        outBuf = new zrStreambuf(&std::cout);
        errBuf = new zrStreambuf(&std::cerr);
    }
    logBuf->Open(StreamToMessages);
    outBuf->Open(StreamToMessages);
    errBuf->Open(StreamToError);
    zrInstallRunHooks();
    zrSetSystemClipboard(&kToolkitClipboard);
    // The command window's look is the application's (the options dialog
    // edits it).
    zrSetCommandWindowLook([](wxColour& background, wxColour& foreground, wxFont& font) {
        // The function captures nothing and so has to go through the static instance; without an
        // application the caller's colours and font stay as they were.
        if (!m_instance) return;
        background = m_instance->cmdBgColour;
        foreground = m_instance->cmdFgColour;
        font = m_instance->cmdFont;
    });
    // The core calls the GUI only through this table, which keeps it free of a direct dependency
    // on the application class. The destructor puts an empty table in its place.
    zrAppServices& s = zrGetAppServices();
    s.commandObject = m_commandObject;
    s.topWindow = AppTopWindow;
    s.eraseFromRecentList = AppErase;
    s.insertOrReorderRecentList = AppInsert;
    s.getRecentFile = AppRecent;
    zrCommandObjectGUI::setOutputFn(OutputToCommandWindow);
}

// Drops the pointers without deleting anything: the windows belong to the frame and go with it.
// Code that runs later then finds null and takes its no-window path, for example
// OutputToCommandWindow falls back to lprintf.
void zrApp::ForgetMainFrame()
{
    // Has to precede the clearing of mTreeCtrl, which it compares with. The manager is detached
    // only if it still refers to this tree; one that was given another tree keeps it.
    if (mTreeViewMgr && mTreeViewMgr->getProjectTreeCtrl() == mTreeCtrl) mTreeViewMgr->setProjectTreeCtrl(nullptr);
    mProjectSash = mCmdlineSash = nullptr;
    mCmdWindow = nullptr;
    mTreeCtrl = nullptr;
    mTreeWindow = nullptr;
    mMessages = mWarnings = nullptr;
    mNotebook = nullptr;
    mMainWindow = nullptr;
    mMainFrame = nullptr;
    mGauge = nullptr;
    mFileMenu = mEditMenu = mOptionsMenu = mWindowMenu = mFurtherMenu = mToolsMenu = mScriptsMenu = nullptr;
    mRunCtrl = nullptr;
    mWarnSignal = nullptr;
}

// The hooks go first, so that nothing the managers do while being deleted reaches the GUI through
// them. The instance pointer is cleared last, so code called from those deletions can still find
// the application.
zrApp::~zrApp()
{
    zrCommandObjectGUI::setOutputFn(nullptr);
    zrSetSystemClipboard(nullptr);
    zrGetAppServices() = zrAppServices();
    delete mTreeViewMgr;
    delete mNodeViewMgr;
    // Deletes through the function that setScriptManager stored with the pointer. It casts back to
    // the concrete class, since zrScriptManager is only declared here and could not be deleted
    // properly by itself.
    if (mScriptMgr && mScriptDel) mScriptDel(mScriptMgr);
    mTreeViewMgr = nullptr;
    mNodeViewMgr = nullptr;
    mScriptMgr = nullptr;
    // The streams stay open until the managers are gone, so what their deletion prints still
    // arrives.
    if (logBuf) {
        logBuf->Close();
        outBuf->Close();
        errBuf->Close();
    }
    m_instance = nullptr;
}

// ---------------------------------------------------------------- assembly

namespace {

// Common set-up of both docking panes. The client is the main window, which takes the space the
// panes leave; width and height are the default size that the layout algorithm works from.
void SetupSash(wxNewSashLayoutWindow* w, int width, int height, int align, wxWindow* client)
{
    w->SetClientWindow(client);
    w->SetDefaultSize(wxSize(width, height));
    w->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // The sash on the side that faces the frame's middle, and the matching
    // orientation; no sash for an alignment that names no edge.
    w->ChangeEdgePosition(wxLayoutAlignment(align));
    // CreateWindows counts this border twice, as 2 * 7, when it works out the width the tabs need;
    // the two places have to change together.
    w->SetExtraBorderSize(7);
}

}  // namespace

// Remote commands are answered between events, never inside the event pump
// of a running calculation.
bool zrApp::CreateWindows(wxFrame* frame)
{
    mMainFrame = frame;
    mArgv = argv;
    // Has to run before the panes are set up, because both are handed mMainWindow. The returned
    // pointer is not used here, so an override has to store its window with setMainWindow.
    CreateMainWindow(frame);

    // Docking panes: the close box and the drag hint are the two 3-D bits.
    wxNewSashLayoutWindow* project = new wxNewSashLayoutWindow(
        frame, ZRID_PROJECT_SASH, wxDefaultPosition, wxSize(100, 30),
        wxSW_3D | wxCLIP_CHILDREN | wxNO_BORDER, "newLayoutWindow");
    SetupSash(project, projectWindowWidth, projectWindowHeight, projectWindowAlign, mMainWindow);
    wxNewSashLayoutWindow* cmdline = new wxNewSashLayoutWindow(
        frame, ZRID_CMDLINE_SASH, wxDefaultPosition, wxSize(200, 30),
        wxSW_3D | wxCLIP_CHILDREN | wxNO_BORDER, "newLayoutWindow");
    SetupSash(cmdline, cmdlineWindowWidth, cmdlineWindowHeight, cmdlineWindowAlign, mMainWindow);
    mProjectSash = project;
    mCmdlineSash = cmdline;
    // The panes are created even when the settings hide them, so the show commands only need to
    // make them visible and lay out the frame again.
    if (!projectWindowShown) mProjectSash->Hide();
    if (!cmdlineWindowShown) mCmdlineSash->Hide();

    mNotebook = CreateNotebook(mProjectSash);
    mTreeCtrl = CreateTreeCtrl(mNotebook);
    // Tree and manager are linked in both directions, and the tree takes its images from the
    // manager. ForgetMainFrame undoes the manager's side.
    if (mTreeViewMgr && mTreeCtrl) {
        mTreeCtrl->setTreeViewManager(mTreeViewMgr);
        mTreeViewMgr->setProjectTreeCtrl(mTreeCtrl);
        mTreeCtrl->SetImageList(mTreeViewMgr->getImageList());
    }
    CreateListBoxes(mNotebook);

    // The names must be registered before the pages are added, since AddPage takes the index that
    // FindIconIndex returns. The resource "tree" is filed under the name "project".
    AddIcon("project", zrGetIcon("tree", zrCoreModule()));
    AddIcon("info", zrGetIcon("info", zrCoreModule()));
    AddIcon("error", zrGetIcon("error", zrCoreModule()));
    if (mNotebook) {
        if (mTreeWindow) mNotebook->AddPage(mTreeWindow, "Project", true, FindIconIndex("project"));
        // Selected only when there is no tree page, so one page is in front either way.
        if (mMessages) mNotebook->AddPage(mMessages, "Messages", !mTreeWindow, FindIconIndex("info"));
        if (mWarnings) mNotebook->AddPage(mWarnings, "Warnings", false, FindIconIndex("error"));
        // A first start (no width kept) gives a pane at the side the width
        // its tabs need, every tab in view (the pane's border and sash
        // beside them).
        const bool side = projectWindowAlign == wxLAYOUT_LEFT || projectWindowAlign == wxLAYOUT_RIGHT;
        // With tabs 250 wide this gives 250 + 14 + 8 = 272, more than the default 200, so the pane
        // starts at 272. A pane at the top or bottom, or one with a width from the settings, is
        // left alone.
        const int need = zrNotebookTabsWidth(mNotebook) + 2 * 7 + 8;
        if (!projectWidthKept && side && need > projectWindowWidth)
            mProjectSash->SetDefaultSize(wxSize(need, projectWindowHeight));
    }

    // Without a status bar there is no gauge and mGauge stays null; ShowGauge and SetGaugePercent
    // then do nothing.
    if (wxStatusBar* sb = frame->GetStatusBar()) {
        mGauge = new wxGauge(sb, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
        mGauge->Hide();
    }

    // Light grey on black unless the settings brought the user's colours.
    if (!cmdFgColour.IsOk()) cmdFgColour = *wxLIGHT_GREY;
    if (!cmdBgColour.IsOk()) cmdBgColour = *wxBLACK;
    // The font and colours are set explicitly here, after the defaults have been filled in, so the
    // window never gets an invalid colour.
    mCmdWindow = new ZrCommandInputCtrl(mCmdlineSash, wxID_ANY, "", wxDefaultPosition, wxDefaultSize);
    mCmdWindow->SetFont(cmdFont);
    mCmdWindow->SetForegroundColour(cmdFgColour);
    mCmdWindow->SetBackgroundColour(cmdBgColour);
    mCmdWindow->setPromptText(">>>");
    mCmdWindow->setInputProcessor(new ZrCommandInputProcessor(m_commandObject));
    return true;
}

// Besides returning the tree this sets mTreeWindow, the window that becomes the Project page. An
// override that does not call this version leaves it null, and then no Project page is added. An
// override may also want that page to be a different window from the tree itself.
zrTreeCtrl* zrApp::CreateTreeCtrl(wxWindow* parent)
{
    zrTreeCtrl* t = new zrTreeCtrl(parent, ZRID_TREECTRL, wxDefaultPosition, wxDefaultSize, 9);
    mTreeWindow = t;
    return t;
}

zrNotebook* zrApp::CreateNotebook(wxWindow* parent)
{
    zrNotebook* nb = new zrNotebook(parent, ZRID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    // The list is a member of the application, so it is lent with SetImageList; AssignImageList
    // would have the notebook delete it.
    nb->SetImageList(&mSmallIcons);
    return nb;
}

// Makes both boxes as children of the notebook but adds no pages; CreateWindows does that once the
// icons are registered, and skips a box that an override left null.
bool zrApp::CreateListBoxes(wxWindow* parent)
{
    mMessages = new wxListBox(parent, ZRID_MESSAGES, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    mWarnings = new wxListBox(parent, ZRID_WARNINGS, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    const wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    mMessages->SetFont(f);
    mWarnings->SetFont(f);
    return true;
}

wxWindow* zrApp::CreateMainWindow(wxFrame* frame)
{
    mMainWindow = new zrLogoWindow(mLogo, frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER);
    return mMainWindow;
}

bool zrApp::CreateRunCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    mRunCtrl = new zrRunCtrl(parent, id, pos, size, 0);
    return true;
}

void zrApp::CreateWarnSignal(wxToolBar* bar, int id, const wxPoint& pos, const wxSize& size)
{
    mWarnSignal = new zrWarnSignal(bar, id, pos, size, 0);
}

// Builds the menus and keeps pointers to them for the accessors. Once appended, a menu belongs to
// the bar, which is why ForgetMainFrame just drops the pointers. The text after each tab character
// is the shortcut that the toolkit binds.
wxMenuBar* zrApp::CreateMenuBar()
{
    wxMenuBar* bar = new wxMenuBar;
    mFileMenu = new wxMenu;
    mFileMenu->Append(ZRID_NEWPROJECT, "&New Project...\tCtrl+N");
    mFileMenu->Append(ZRID_OPENPROJECT, "&Open Project...\tCtrl+O");
    mFileMenu->Append(ZRID_SAVEPROJECT, "&Save Project\tCtrl+S");
    mFileMenu->Append(ZRID_SAVEPROJECTAS, "Save Project &As...");
    mFileMenu->AppendSeparator();
    mFileMenu->Append(ZRID_CLOSEPROJECT, "&Close Project\tCtrl+W");
    mFileMenu->Append(ZRID_CLOSEALLPROJECTS, "C&lose All Projects");
    mFileMenu->AppendSeparator();
    mFileMenu->Append(ZRID_EXIT, "E&xit program\tAlt+X");
    mEditMenu = new wxMenu;
    mEditMenu->Append(ZRID_CUT, "Cu&t\tCtrl+X");
    mEditMenu->Append(ZRID_COPY, "&Copy\tCtrl+C");
    mEditMenu->Append(ZRID_PASTE, "&Paste\tCtrl+V");
    mEditMenu->AppendSeparator();
    mEditMenu->Append(ZRID_DELETE, "&Delete\tDelete");
    mOptionsMenu = new wxMenu;
    mOptionsMenu->Append(ZRID_APPOPTIONS, "&Application...");
    mOptionsMenu->Append(ZRID_CMDLINEOPTIONS, "&Command-Line...");
    // Left empty here and reachable through getToolsMenu.
    mToolsMenu = new wxMenu;
    mWindowMenu = new wxMenu;
    mWindowMenu->Append(ZRID_CLOSEALLWINDOWS, "&Close All Windows");
    mWindowMenu->AppendSeparator();
    mWindowMenu->Append(ZRID_SHOWPRJWINDOW, "Show &Project Window\tCtrl+P");
    mWindowMenu->Append(ZRID_SHOWCMDWINDOW, "Show &Command-line Window\tCtrl+T");
    mFurtherMenu = nullptr;
    // Plain items: no stock help texts.
    for (wxMenu* m : {mFileMenu, mEditMenu, mOptionsMenu, mWindowMenu})
        for (wxMenuItem* it : m->GetMenuItems()) it->SetHelp(wxEmptyString);
    bar->Append(mFileMenu, "&File");
    bar->Append(mEditMenu, "&Edit");
    bar->Append(mOptionsMenu, "&Options");
    bar->Append(mToolsMenu, "&Tools");
    // The Scripts menu appears only if the script manager was set before this call; otherwise
    // mScriptsMenu stays null.
    if (mScriptMgr) {
        mScriptsMenu = new wxMenu;
        bar->Append(mScriptsMenu, "&Scripts");
    }
    bar->Append(mWindowMenu, "&Window");
    return bar;
}

// ---------------------------------------------------------------- icons

void zrApp::AddIcon(const ZRString& name, const wxIcon& icon)
{
    const std::string key(name.Chars());
    // The first icon under a name wins; adding the name again changes neither the table nor the
    // list, so indexes already handed to pages stay valid.
    if (mIconIndex.count(key)) return;
    int idx = -1;
    if (icon.IsOk()) {
        wxBitmap b;
        b.CopyFromIcon(icon);
        idx = mSmallIcons.Add(b);
    } else {
        // Keep the index table and the image list in step with a blank.
        wxBitmap b(16, 16);
        idx = mSmallIcons.Add(b);
    }
    // Stored one higher than the list position, so that 0 can stand for a failed Add. An icon at
    // position 4 is kept as 5 and found as 4; an Add that returned -1 is kept as 0 and found as
    // -1.
    mIconIndex[key] = idx + 1;
}

// Gives -1 both for an unknown name and for an icon the list did not accept; the toolkit takes -1
// as no image.
int zrApp::FindIconIndex(const ZRString& name) const
{
    auto it = mIconIndex.find(std::string(name.Chars()));
    return it == mIconIndex.end() ? -1 : it->second - 1;
}

// ---------------------------------------------------------------- gauge, priority

void zrApp::ShowGauge(bool show)
{
    if (!mGauge) return;
    mGauge->Show(show);
    if (!show) return;
    // Each showing starts from zero and is fitted to the first status bar field again, because the
    // field may have changed size while the gauge was hidden.
    mGauge->SetValue(0);
    wxFrame* top = wxDynamicCast(GetTopWindow(), wxFrame);
    if (top && top->GetStatusBar()) {
        wxRect r;
        top->GetStatusBar()->GetFieldRect(0, r);
        mGauge->SetSize(r);
    }
}

void zrApp::SetGaugePercent(int percent)
{
    if (!mGauge) return;
    // Values outside the range are pulled in: -5 shows 0 and 130 shows 100.
    mGauge->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    mGauge->Refresh();
    // Update paints at once. Refresh alone would only mark the gauge and wait for the event loop,
    // which a busy calculation may not reach for a while.
    mGauge->Update();
}

// Levels run from 1 to 5 and map to thread priorities -2 to 2, with 3 as normal: a request for 7
// becomes 5 and gives 2. The thread itself changes only during a run; otherwise the level is kept
// until UpdateCPUPriority applies it.
void zrApp::setCPUPriority(int level)
{
    mCPULevel = level < 1 ? 1 : level > 5 ? 5 : level;
    zrAppBase::setCPUPriority(mCPULevel);
    if (running != 0) zrPlatformSetThreadPriorityLevel(mCPULevel - 3);
}

// The chosen level holds only for the length of a run; at its end the thread goes back to 0,
// normal priority.
void zrApp::UpdateCPUPriority(bool isRunning) { zrPlatformSetThreadPriorityLevel(isRunning ? mCPULevel - 3 : 0); }

// Replaces the "Add ..." tools with one for each class that can be created below the given node.
// With a null node the tools stay as they are and the bar is only realized again.
void zrApp::UpdateToolBar(zrProjectNode* node)
{
    wxFrame* f = mMainFrame;
    wxToolBar* bar = f ? f->GetToolBar() : nullptr;
    if (!bar) return;
    if (node) {
        // mLastNewItemTool starts at -1, below the first id, so the first call deletes nothing.
        for (int id = ZRID_ADDSUBNODE_FIRST; id <= mLastNewItemTool; ++id) bar->DeleteTool(id);
        if (mNewItemToolBar && zrProjectManager::sm_projectManager) {
            zrMetaDataTable& t = zrProjectManager::sm_projectManager->getMetaDataTable();
            List<zrClassInfo*> children;
            if (t.FindChildren(node->getClassInfo(), children) && children.size() > 0) {
                // The value -1 also means that no such tools were ever added, so the separator
                // before them is put in only once and survives later changes.
                if (mLastNewItemTool == -1) bar->AddSeparator();
                // Capped to the number of ids reserved for these commands, so a tool can never
                // take an id beyond the range that the event table routes.
                const int n = std::min(children.size(), ZRID_ADDSUBNODE_LAST - ZRID_ADDSUBNODE_FIRST + 1);
                for (int i = 1; i <= n; ++i) {
                    // The list counts from 1, hence the - 1 in the ids: three children get FIRST,
                    // FIRST + 1 and FIRST + 2, and mLastNewItemTool ends at FIRST + 2. A class
                    // without its own bitmap gets a blank one.
                    zrMetaData* e = t.FindMetaDataByClassInfo(children[i]);
                    wxBitmap bmp(16, 16);
                    if (zrMetaDataGUI* g = dynamic_cast<zrMetaDataGUI*>(e))
                        if (g->bitmap.IsOk()) bmp = g->bitmap;
                    ZRString tip("Add ");
                    if (e) tip += e->label;
                    bar->AddTool(ZRID_ADDSUBNODE_FIRST - 1 + i, "", bmp, wxString(tip.Chars()));
                }
                mLastNewItemTool = ZRID_ADDSUBNODE_FIRST - 1 + n;
            }
        }
    }
    // The toolkit shows added and deleted tools properly only after Realize.
    bar->Realize();
}

bool zrApp::TileBitmap(wxRect& rect, wxDC& dc, wxBitmap& bitmap)
{
    const int w = bitmap.IsOk() ? bitmap.GetWidth() : 0;
    const int h = bitmap.IsOk() ? bitmap.GetHeight() : 0;
    // An invalid or empty bitmap has to leave here: a step of zero would keep the loops below from
    // ever ending.
    if (w <= 0 || h <= 0) return true;
    // Tiles start at the rectangle's corner and are not cut at the far edges. A width of 100 with
    // a bitmap 40 wide draws at offsets 0, 40 and 80, the last reaching 20 past the edge unless
    // the device context clips.
    for (int x = rect.x; x < rect.x + rect.width; x += w)
        for (int y = rect.y; y < rect.y + rect.height; y += h) dc.DrawBitmap(bitmap, x, y, false);
    return true;
}

bool zrApp::LoadWXRData(const char* name, const char* type, void (*callback)(char*), zrname__* module)
{
    return zrLoadResourceChapter(name, type, callback, module);
}

void zrApp::AppendResource(appResourceInfo& info) { mResourceQueue.push_back(info); }

bool zrApp::LoadStaticResources() { return LoadResources(false); }

bool zrApp::LoadDynamicResources() { return LoadResources(true); }

bool zrApp::LoadResources(bool dynamic)
{
    // These images enter the list without a name. That does not disturb AddIcon, which records the
    // position Add returns rather than counting by itself.
    for (const char* name : {"tree", "info", "error"}) {
        const wxIcon icon = zrGetIcon(name, zrCoreModule());
        if (icon.IsOk()) {
            wxBitmap b;
            b.CopyFromIcon(icon);
            mSmallIcons.Add(b);
        }
    }
    // The core's own chapters come first in both modes. The second is tried only if the first
    // loaded, and a failure of either ends the load before the queue is touched.
    const bool coreOk = LoadWXRData("zruireswxr", "WXRDATA", nullptr, zrCoreModule()) &&
                        LoadWXRData("wxZruCommonWxr", "WXRDATA", nullptr, zrCoreModule());
    if (!coreOk || zrerr()) {
        zrMessageBox("Resource parse error in zruireswxr or wxZruCommonWxr", wxMessageBoxCaptionStr, wxOK | wxCENTRE,
                     nullptr);
        return false;
    }
    bool allLoaded = true;
    for (const appResourceInfo& info : mResourceQueue) {
        if (dynamic) {
            const wxString file = wxString::FromUTF8(info.name ? info.name : "");
            std::unique_ptr<char[]> text;
            {
                wxFile f;
                // Keeps the toolkit from logging its own message about a file it cannot open; the
                // box below reports the failure instead.
                wxLogNull quiet;
                // A file that does not open gives -1, which fails the range test and leaves text
                // null, so it is reported like a parse error.
                const wxFileOffset n = f.Open(file) ? f.Length() : -1;
                // Resource files are small; a huge or unreadable one is refused.
                if (n >= 0 && n < (64 << 20)) {
                    text.reset(new char[n + 1]);
                    // The extra byte holds the terminator. A short read ends the text at position
                    // 0, so half a file is never handed to the parser as if it were complete.
                    text[f.Read(text.get(), n) == n ? n : 0] = 0;
                }
            }
            if (!text || !wxXmlResourceStat::Get()->LoadFromString(text.get(), info.name)) {
                zrMessageBox(wxString::Format("Resource parse error in file %s", file), wxMessageBoxCaptionStr,
                             wxOK | wxCENTRE, nullptr);
                // Returns before the queue is cleared, so the same files can be tried again.
                return false;
            }
            continue;
        }
        // A chapter that merely returns false does not stop the following ones, but a set error
        // record ends the loop. The result is false in both cases, and the queue is emptied.
        if (!LoadWXRData(info.name, info.type, info.callback, nullptr)) allLoaded = false;
        if (zrerr()) {
            allLoaded = false;
            break;
        }
    }
    mResourceQueue.clear();
    return allLoaded;
}

// ---------------------------------------------------------------- menu handlers

namespace {
// The notebook page that shows the project tree, or -1.
int TreePageOf(wxNotebook* nb, wxWindow* tree)
{
    // The page is searched for by window, because its position depends on which pages were added.
    if (!nb || !tree) return -1;
    for (size_t i = 0; i < nb->GetPageCount(); ++i)
        if (nb->GetPage(i) == tree) return int(i);
    return -1;
}
}  // namespace

// The project window is the tree: the pane is shown when it was closed, and
// its Project page brought forward when another page (the warnings that a
// calculation printed) covers it.
void zrApp::OnShowProjectWindow(wxCommandEvent&)
{
    if (!mProjectSash) return;
    const int page = TreePageOf(mNotebook, mTreeWindow);
    // Done before the test for a visible pane, so that the command also brings the tree forward
    // when the pane is already open on another page.
    if (page >= 0 && mNotebook->GetSelection() != page) mNotebook->SetSelection(size_t(page));
    if (mProjectSash->IsShown()) return;
    mProjectSash->Show();
    // Showing a pane does not move its neighbours; the layout has to run again so that the main
    // window gives up the space.
    if (mMainFrame) wxLayoutAlgorithm().LayoutFrame(mMainFrame, mMainWindow);
}

void zrApp::OnShowCommandWindow(wxCommandEvent&)
{
    if (!mCmdlineSash || mCmdlineSash->IsShown()) return;
    mCmdlineSash->Show();
    if (mMainFrame) wxLayoutAlgorithm().LayoutFrame(mMainFrame, mMainWindow);
}

void zrApp::OnShowProjectWindowUI(wxUpdateUIEvent& e)
{
    const int page = TreePageOf(mNotebook, mTreeWindow);
    // Matches the handler above: the command stays available for a visible pane as long as another
    // page hides the tree.
    const bool covered = page >= 0 && mNotebook->GetSelection() != page;
    e.Enable(running == 0 && mProjectSash && (!mProjectSash->IsShown() || covered));
}

void zrApp::OnShowCommandWindowUI(wxUpdateUIEvent& e)
{
    e.Enable(running == 0 && mCmdlineSash && !mCmdlineSash->IsShown());
}

void zrApp::OnNotRunningUiUpdate(wxUpdateUIEvent& e) { e.Enable(running == 0); }

void zrApp::OnUpdateNewProject(wxUpdateUIEvent& e) { e.Enable(running == 0 && mTreeViewMgr != nullptr); }

void zrApp::OnUpdateCloseAllProjects(wxUpdateUIEvent& e)
{
    // Tested before the manager is asked, since the manager's answer could enable the command
    // during a calculation.
    if (running != 0) {
        e.Enable(false);
        return;
    }
    if (mTreeViewMgr)
        mTreeViewMgr->OnUpdateCloseAllProjects(e);
    else
        e.Enable(false);
}

// Works in two steps: the manager decides whether the command is enabled, then the label gets the
// name of the selected project. Without a manager the command is disabled and keeps its general
// label.
void zrApp::OnUpdateProjectCommand(wxUpdateUIEvent& e)
{
    if (running != 0) {
        e.Enable(false);
        return;
    }
    ZRString name;
    if (mTreeViewMgr) {
        switch (e.GetId()) {
            case ZRID_SAVEPROJECT:
                mTreeViewMgr->OnUpdateSaveProject(e);
                break;
            case ZRID_SAVEPROJECTAS:
                mTreeViewMgr->OnUpdateSaveAsProject(e);
                break;
            case ZRID_CLOSEPROJECT:
                mTreeViewMgr->OnUpdateCloseProject(e);
                break;
            default:
                break;
        }
        zrProjectNode* n = mTreeViewMgr->FindSelectedProjectNode();
        // Only a project node supplies a name. The project manager's own node is excluded, so
        // selecting it leaves name empty and the general labels in place.
        if (n && n->IsKindOf(zrProject::getStaticClassInfo()) && !n->IsKindOf(zrProjectManager::getStaticClassInfo()) &&
            n->getRootProject())
            name = n->getRootProject()->getName();
    } else {
        e.Enable(false);
    }
    const wxString nm = wxString::FromUTF8(name.Chars());
    switch (e.GetId()) {
        case ZRID_SAVEPROJECT:
            // SetText replaces the whole label, so the shortcut has to be repeated or it would be
            // lost. A selected project called Demo gives "&Save Demo" with Ctrl+S.
            e.SetText(name.Empty() ? wxString("&Save Project\tCtrl+S") : "&Save " + nm + "\tCtrl+S");
            break;
        case ZRID_SAVEPROJECTAS:
            e.SetText(name.Empty() ? wxString("Save Project &As...") : "Save " + nm + " &As...");
            break;
        case ZRID_CLOSEPROJECT:
            e.SetText(name.Empty() ? wxString("&Close Project\tCtrl+W") : "&Close " + nm + "\tCtrl+W");
            break;
        default:
            break;
    }
}

// Single entry for the project commands in the event table. Fixed ids are compared one by one,
// while recent files and new nodes are ranges whose event goes on unchanged, so the manager can
// read the position from its id.
void zrApp::OnProjectCommand(wxCommandEvent& e)
{
    zrTreeViewManager* m = mTreeViewMgr;
    if (!m) return;
    const int id = e.GetId();
    if (id == ZRID_NEWPROJECT)
        m->OnNewProject(e);
    else if (id == ZRID_OPENPROJECT)
        m->OnOpenProject(e);
    else if (id == ZRID_SAVEPROJECT)
        m->OnSaveProject(e);
    else if (id == ZRID_SAVEPROJECTAS)
        m->OnSaveProjectAs(e);
    else if (id == ZRID_CLOSEPROJECT)
        m->OnCloseProject(e);
    else if (id == ZRID_CLOSEALLPROJECTS)
        m->OnCloseAllProjects(e);
    else if (id >= ZRID_RECENT_FIRST && id <= ZRID_RECENT_LAST)
        m->OnOpenRecentProject(e);
    else if (id >= ZRID_ADDSUBNODE_FIRST && id <= ZRID_ADDSUBNODE_LAST)
        m->OnAddSubnode(e);
}

// The options dialog of the command window is not in this build: the
// window keeps the settings' font and colours.
zrApp::CommandLineOptionsFn zrApp::sCommandLineOptionsFn = nullptr;

void zrApp::OnCommandLineOptions(wxCommandEvent&)
{
    // Does nothing until a runner has been installed through setCommandLineOptionsFn.
    if (sCommandLineOptionsFn) sCommandLineOptionsFn(mMainFrame);
}

void zrApp::OnCloseAllWindows(wxCommandEvent&)
{
    if (mNodeViewMgr) mNodeViewMgr->ClearAllViews();
}

void zrApp::OnIdle(wxIdleEvent& e)
{
    if (mShowWarningsRequest) {
        // Cleared before the call, so that a request made while the warnings are being shown is
        // kept for the next idle event.
        mShowWarningsRequest = false;
        // The deferral is lifted for this one call and then put back at its old value, so whoever
        // asked for it can still end it in the usual way.
        const int saved = mWarningDeferral;
        mWarningDeferral = 0;
        ShowWarnings();
        mWarningDeferral = saved;
    }
    // Lets the other idle handlers have the event too; without it the processing would stop here.
    e.Skip();
}

// ---------------------------------------------------------------- published commands

void zrApp::OnPublish()
{
    zrAppBase::OnPublish();
    zrPublishCommand(this, "exit", "(): exit application", [](auto*, ZRCommandArgList&) -> ZRCommandElt {
        // While a calculation runs the command is ignored without an error, as the process would
        // otherwise end in the middle of it.
        if (running != 0) return ZRCommandElt();
        zrApp* app = zrApp::getInstance();
        if (app) app->ExitNow();
        return ZRCommandElt();
    });
    // The variables are bound to the command object's own settings, so a change made by a command
    // takes effect there directly. For the two file names sizeof passes the buffer's capacity,
    // which holds only as long as they are character arrays.
    zrCommandSettings& s = getCommandObj().Settings();
    PublishVar("commandlogfile", s.commandLogFile, int(sizeof s.commandLogFile), nullptr, false);
    PublishVar("outputlogfile", s.outputLogFile, int(sizeof s.outputLogFile), nullptr, false);
    PublishVar("stoponerror", s.stopOnError, nullptr, false);
    PublishVar("pauseonerror", s.pauseOnError, nullptr, false);
    PublishVar("stepbystep", s.stepByStep, nullptr, false);
    zrPublishCommand(this, "exportcb", "(): export local clipboard to system clipboard",
                     [](auto*, ZRCommandArgList&) -> ZRCommandElt {
                         zrExportCB();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "importcb", "(): import local clipboard from system clipboard",
                     [](auto*, ZRCommandArgList&) -> ZRCommandElt {
                         zrImportCB();
                         return ZRCommandElt();
                     });
}

void zrApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
    // A closed window lives on until idle time (the toolkit deletes it
    // then), and the events already on their way still reach it: the leave
    // event its hiding raises, a paint, a queued click.  What it showed is
    // often gone by then (a closed project frees its nodes at once), so a
    // window whose frame awaits deletion handles nothing more.
    if (auto* w = dynamic_cast<wxWindow*>(handler)) {
        // Only handlers that are windows are tested. Menus, timers and the application itself have
        // no frame to wait for and go straight on.
        if (wxWindow* top = wxGetTopLevelParent(w); top && IsScheduledForDestruction(top)) return;
    }
    // The call names wxApp explicitly to reach the toolkit's version; an unqualified call would
    // come back into this override without end.
    zrWindowAction([&] { wxApp::CallEventHandler(handler, functor, event); });
}

bool zrApp::OnExceptionInMainLoop()
{
    zrActionFailed("unexpected error\n");
    zrerr().display();
    // True tells the toolkit to keep its event loop running.
    return true;
}

void zrApp::OnUnhandledException()
{
    // Uses a record of its own and fprintf on stderr. Output through std::cerr would end up in the
    // thread's error record, where nobody would see it once the program ends.
    Error rec;
    zrActionFailed("unexpected error\n", &rec);
    std::fprintf(stderr, "%s", rec.chars());
}

// Does not return. The exit work and the closing of the connection have to be done here by hand,
// because the destructors that might otherwise do them are skipped.
void zrApp::ExitNow()
{
    OnExit();
    if (m_commandObject) m_commandObject->CloseConnection();
    // _Exit does not flush the C streams, so buffered log output would be lost without this.
    std::fflush(nullptr);
    // The windows are still up: leave without running their destructors.
    std::_Exit(0);
}
