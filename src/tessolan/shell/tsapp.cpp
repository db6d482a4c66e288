#include "tessolan/shell/tsapp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <wx/busyinfo.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/versioninfo.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/shell/tsmaterinspect.h"
#include "tessolan/shell/tsmater.h"
#include "tessolan/shell/tsproject.h"
#include "tessolan/shell/tsprojman.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/waveguides/windows/wgnodeframe.h"
#include "zrcore/app/zrappconfig.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/app/zrnodereg.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunctrl.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/project/windows/zrnotesframe.h"
#include "zrcore/project/windows/zrscriptman.h"
#include "zrcore/project/windows/zrvarframe.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrprogressbar.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/platform/zrsysinfo.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrversion.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrscriptnode.h"
#include "zrcore/project/zrvarnode.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/zentavis/zvconfig.h"
#include "zrcore/zentavis/zvloadchart.h"
#include "zrcore/zentavis/zventavis.h"

extern "C" void openblas_set_num_threads(int n);

void tsRegisterEmbeddedResources(zrname__* module);  // generated from resources/tessolan

namespace {
std::string settingsPath;
}  // namespace

void tsRegisterProgramResources()
{
    static std::once_flag once;
    std::call_once(once, [] { tsRegisterEmbeddedResources(zrMainProgramModule()); });
}

// clang-format off
wxBEGIN_EVENT_TABLE(AppClass, zrApp)
    EVT_MENU(ZRID_EXIT, AppClass::OnExitProgram)
    EVT_MENU(TSID_DELETETEMPFILES, AppClass::OnDeleteTempFiles)
    EVT_MENU(TSID_HELP, AppClass::OnNothing)
    EVT_MENU(TSID_ABOUT, AppClass::OnAbout)
    EVT_MENU(ZRID_RUNCTRL, AppClass::OnNothing)
    EVT_MENU(TSID_SAVEWITHOUTSTATE, AppClass::OnSaveWithoutState)
    EVT_MENU(ZRID_APPOPTIONS, AppClass::OnEditSettings)
    EVT_MENU(TSID_CHARTOPTIONS, AppClass::OnChartOptions)
    EVT_MENU(TSID_MATERIALSINSPECTOR, AppClass::OnMaterialsInspector)
    EVT_UPDATE_UI(TSID_SAVEWITHOUTSTATE, AppClass::OnUpdateSaveWithoutState)
    EVT_MENU(TSID_OPENCHART, AppClass::OnOpenChart)
    EVT_MENU(TSID_OPENMODEFILE, AppClass::OnOpenModeFile)
    EVT_UPDATE_UI(TSID_OPENMODEFILE, AppClass::OnUpdateOpenModeFile)
wxEND_EVENT_TABLE()
    // clang-format on

    AppClass::AppClass()
    : mVersion(ProgramVersion())
{
    mainX = 20;
    mainY = 20;
    mainWidth = 500;
    mainHeight = 400;
    projectWindowWidth = 200;
}

AppClass::~AppClass() = default;

void AppClass::setSettingsPath(const char* path) { settingsPath = path ? path : ""; }

std::string AppClass::getSettingsPath()
{
    if (!settingsPath.empty()) return settingsPath;
    return zrAppConfigPath("Veltrane", "TESSOLAN");
}

void AppClass::RestartWorkers(int n)
{
    RunSignal rs;
    zrTask::StopWorkerThreads();
    // The setting is the most the calculations may use: a process held to
    // fewer processors (an affinity mask, a batch system's share) runs no
    // more threads than it has processors, since the extra ones would only
    // wait for a processor and spin at every loop's end.  The line printed
    // names the setting.
    const int usable = zrGetNumLogicalProcessors();
    zrTask::StartWorkerThreads(usable >= 1 ? std::min(n, usable) : n);
    lprintf("%d threads started\n", n);
    openblas_set_num_threads(1);
}

bool AppClass::OnInit()
{
    wxInitAllImageHandlers();
    zrRegisterCoreResources();
    tsRegisterProgramResources();
    // The splash is the core's bitmap; it stays up until start-up returns,
    // on every path.
    zrname__* const previous = zrSetResourceModule(zrCoreModule());
    zrSplashWindow splash("splashscreen", 0, 0);
    zrSetResourceModule(previous);
    InitialiseZRUtils("TESSOLAN", ZRString(ProgramVersion()), exitfnHookGUI, warnfnHookGUI, zrWarnfnHookGUI,
                      printLineHookGUI, errorDisplayHookGUI);

    RegisterDLL(zrCoreVersionText(), CheckZrcoreDll);
    RegisterDLL("tessolan(1.0)", CheckTessolanDll);
    RegisterDLL("wxwindows(2.8)", CheckWxwindowsDll);
    CheckDlls();
    if (const char* m = CheckWxwindowsDll("wxwindows(2.8)")) exitfn(1, "%s", m);
    if (const char* m = CheckZRwxVersion("Veltrane modified wxWidgets (2.1.1)")) exitfn(1, "%s", m);
    if (const char* m = tsCheckToolkitRuntime()) exitfn(1, "%s", m);

    zrInstallSignals();
    zrNodeObject::RegisterDeleteNotifier(wgClipboardDeleteNotifier);

    setProjectManager(new AppProjectManager);
    setTreeViewManager(new zrTreeViewManager);
    setNodeViewManager(new zrNodeViewManager);
    setScriptManager(new zrScriptManager);
    EnableNewItemToolBar(true);

    SFHandler::InitialiseCacheDir(SFHandler::UserCacheDir("tessolan").Chars());

    ReadSettings();
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", getMaterialDir().Chars());

    setMainLogoBitmap(zrGetBitmap("mainlogo", zrCoreModule()));

    zrMainFrame* frame = new zrMainFrame(nullptr, wxID_ANY, "TESSOLAN", wxDEFAULT_FRAME_STYLE);
    SetTopWindow(frame);
    if (zrScriptManager* scripts = getScriptManager()) {
        scripts->getMenus(getScriptsMenu());
        scripts->ConnectTo(frame);
    }
    wxIcon icon = zrGetIcon("appicon", zrCoreModule());
    if (icon.IsOk()) frame->SetIcon(icon);

    if (tsSettings.maxCpuCores < 1 || tsSettings.maxCpuCores > TS_MAX_CPU_CORES) tsSettings.maxCpuCores = 4;
    RestartWorkers(tsSettings.maxCpuCores);

    RegisterTypes();
    Materbase::setNewMaterFn(NewMater);
    PrintMessage("Welcome to TESSOLAN!\n");

    if (const char* pt = zrGetOSCmdLineOpt("-pt", argc, argv)) {
        int port = 0;
        if (std::sscanf(pt, "%d", &port) == 1 && port > 0 && port <= 65535) getCommandObj().InitConnection(port);
    }

    if (zrLogoWindow* logo = dynamic_cast<zrLogoWindow*>(getMainWindow()))
        logo->SetBackgroundBitmap(zrGetBitmap("logo_bg1", zrCoreModule()));

    if (!LoadResourceChapters()) return false;
    frame->Show();
    return true;
}

int AppClass::OnExit()
{
    WriteSettings();
    // The copied objects go before the charting library closes: a copy may
    // still hold what the library made.
    wgObjClipboard().Clear();
    zvZentavis::CloseDown();
    return 0;
}

bool AppClass::ReadSettings()
{
    zrAppConfig cfg(getSettingsPath());
    wxFileConfig& c = cfg.config();
    tsReadSettingsKeys(c);
    c.SetPath("/");
    ReadOptions(c, "baseSettings");
    c.SetPath("/");
    if (zrScriptManager* scripts = getScriptManager()) scripts->ReadOptions(c, "scriptman");
    c.SetPath("/");
    tsApplySettings();
    return true;
}

bool AppClass::WriteSettings()
{
    zrAppConfig cfg(getSettingsPath());
    wxFileConfig& c = cfg.config();
    tsWriteSettingsKeys(c);
    c.SetPath("/");
    WriteOptions(c, "baseSettings");
    c.SetPath("/");
    if (zrScriptManager* scripts = getScriptManager()) scripts->WriteOptions(c, "scriptman");
    c.SetPath("/");
    if (!cfg.Save()) wlprintf("could not write the settings file \"%s\"\n", cfg.path().c_str());
    return true;
}

namespace {
wxIcon CoreIcon(const char* name) { return name ? zrGetIcon(name, zrCoreModule()) : wxIcon(); }
wxIcon ProgramIcon(const char* name) { return zrGetIcon(name, zrMainProgramModule()); }
bool ChapterLoader(const char* name, const char* type, void (*callback)(char*), zrname__* module)
{
    zrApp* app = zrApp::getInstance();
    return app ? app->LoadWXRData(name, type, callback, module) : false;
}
}  // namespace

bool AppClass::RegisterTypes()
{
    setProjectRootName("TESSOLAN");
    if (zrTreeViewManager* tv = getTreeViewManager()) tv->setViewMode(0);
    zrClassInfo* const tnView = &zrTNView::cinfo_zrTNView;
    zrClassInfo* const wgView = &wgNodeFrameView::cinfo_wgNodeFrameView;
    static zrClassInfo* const none[] = {nullptr};
    static zrClassInfo* const prjParents[] = {&zrProjectManager::cinfo_zrProjectManager, &FMMProject::cinfo_FMMProject,
                                              nullptr};
    static zrClassInfo* const varParents[] = {&FMMProject::cinfo_FMMProject, nullptr};
    // Notes and scripts go with every kind of node a user works in.
    static zrClassInfo* const textParents[] = {&wgProject::cinfo_wgProject,
                                               &WGuideNode::cinfo_WGuideNode,
                                               &SVDeviceNode::cinfo_SVDeviceNode,
                                               &SVScanNode::cinfo_SVScanNode,
                                               &SVLayoutNode::cinfo_SVLayoutNode,
                                               &zrVariablesNode::cinfo_zrVariablesNode,
                                               &zrScriptNode::cinfo_zrScriptNode,
                                               &WGScanNode::cinfo_WGScanNode,
                                               nullptr};
    // A device keeps the guides of its planar sections beside its other
    // guides.
    static zrClassInfo* const slabParents[] = {&wgProject::cinfo_wgProject, &RWGuideNode::cinfo_RWGuideNode,
                                               &SVDeviceNode::cinfo_SVDeviceNode, nullptr};
    static zrClassInfo* const guideParents[] = {&zrProjectManager::cinfo_zrProjectManager, &wgProject::cinfo_wgProject,
                                                &WGScanNode::cinfo_WGScanNode, &SVDeviceNode::cinfo_SVDeviceNode,
                                                nullptr};
    // Scanners stand in the project itself, never inside a guide.
    static zrClassInfo* const scanParents[] = {&FMMProject::cinfo_FMMProject, nullptr};
    // Devices and layouts stand in the project, in a device (its own
    // parts) or in a device scanner (its replica).
    static zrClassInfo* const deviceParents[] = {&FMMProject::cinfo_FMMProject, &SVDeviceNode::cinfo_SVDeviceNode,
                                                 &SVScanNode::cinfo_SVScanNode, nullptr};
    AddMetaDataEntry(&zrProjectManager::cinfo_zrProjectManager, none, nullptr, nullptr, TBlockSig{"", 0, 0}, "TopLevel",
                     0, "", CoreIcon("tree"), wxIcon());
    AddMetaDataEntry(&FMMProject::cinfo_FMMProject, prjParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView,
                     &zrTNProjectView::cinfo_zrTNProjectView,
                     FMMProject::getTextBlockSignature(), "Tessolan Project", 0, "prj", CoreIcon("fmmproject"),
                     CoreIcon("folder"));
    AddMetaDataEntry(&zrVariablesNode::cinfo_zrVariablesNode, varParents,
                     &zrVariablesNodeView::cinfo_zrVariablesNodeView, tnView, zrVariablesNode::getTextBlockSignature(),
                     "Variables", 0, "", CoreIcon("variables"), wxIcon());
    AddMetaDataEntry(&zrNotesNode::cinfo_zrNotesNode, textParents, &zrNotesNodeView::cinfo_zrNotesNodeView, tnView,
                     zrNotesNode::getTextBlockSignature(), "Notes", 0, "", CoreIcon("notes"), wxIcon());
    AddMetaDataEntry(&zrScriptNode::cinfo_zrScriptNode, textParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView, tnView,
                     zrScriptNode::getTextBlockSignature(), "Script", 0, "", CoreIcon("script"), wxIcon());
    AddMetaDataEntry(&wgSlabWGNode::cinfo_wgSlabWGNode, slabParents, wgView, tnView,
                     wgSlabWGNode::getTextBlockSignature(), "SWG Waveguide", 0, "", CoreIcon("IDB_WGswguide"),
                     wxIcon());
    AddMetaDataEntry(&WGScanNode::cinfo_WGScanNode, scanParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView, tnView,
                     WGScanNode::getTextBlockSignature(), "WG Scanner", 0, "", ProgramIcon("wgscanner"), wxIcon());
    AddMetaDataEntry(&RWGuideNode::cinfo_RWGuideNode, guideParents, wgView, tnView,
                     RWGuideNode::getTextBlockSignature(), "RWG Waveguide", 0, "rwg", CoreIcon("IDB_WGrwguide"),
                     wxIcon());
    AddMetaDataEntry(&MWGuideNode::cinfo_MWGuideNode, guideParents, wgView, tnView,
                     MWGuideNode::getTextBlockSignature(), "MWG Waveguide", 0, "mwg", CoreIcon("IDB_WGmwguide"),
                     wxIcon());
    AddMetaDataEntry(&FWGuideNode::cinfo_FWGuideNode, guideParents, wgView, tnView,
                     FWGuideNode::getTextBlockSignature(), "FWG Waveguide", 0, "fwg", CoreIcon("IDB_WGfwguide"),
                     wxIcon());
    // Devices and layouts open their windows through the node frame table
    // (their windows register there).
    AddMetaDataEntry(&SVDeviceNode::cinfo_SVDeviceNode, deviceParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView, tnView,
                     SVDeviceNode::getTextBlockSignature(), "SORVANTE Device", 0, "", ProgramIcon("svdevice"),
                     wxIcon());
    AddMetaDataEntry(&SVLayoutNode::cinfo_SVLayoutNode, deviceParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView, tnView,
                     SVLayoutNode::getTextBlockSignature(), "SORVANTE Layout", 0, "", ProgramIcon("svlayout"),
                     wxIcon());
    AddMetaDataEntry(&SVScanNode::cinfo_SVScanNode, scanParents, &PrjNodeFrameView::cinfo_PrjNodeFrameView, tnView,
                     SVScanNode::getTextBlockSignature(), "SORVANTE Scanner", 0, "", ProgramIcon("svscanner"),
                     wxIcon());
    // Earlier versions let a user place scanners, devices and layouts in any
    // project node, a waveguide's too: a file that holds one there is read
    // with it, though none can be placed there now.
    static zrClassInfo* const formerParents[] = {&wgProject::cinfo_wgProject, nullptr};
    if (zrProjectManager* m = zrProjectManager::getProjectManager())
        for (zrClassInfo* c : {&WGScanNode::cinfo_WGScanNode, &SVDeviceNode::cinfo_SVDeviceNode,
                               &SVLayoutNode::cinfo_SVLayoutNode, &SVScanNode::cinfo_SVScanNode})
            if (zrMetaData* e = m->getMetaDataTable().FindMetaDataByClassInfo(c)) e->SetReadParents(formerParents);

    const int before = zrerr();
    LoadPlugins(nullptr);
    if (zrerr() == ZRERR_PLUGIN && before == 0) zrerr().reset();

    RegisterProjectNodes(ChapterLoader);
    if (zrTreeViewManager* tv = getTreeViewManager()) tv->Init();

    wgInstallEVlistFactory();
    tsRegisterCalcEngines(tsEngineUiHooks());
    return true;
}

bool AppClass::LoadResourceChapters()
{
    // The dialogs of the program and of its solvers, then their menus.
    static appResourceInfo chapters[] = {{"tsdialogswxr", "WXRDATA"}, {"wgdialogswxr", "WXRDATA"},
                                         {"menuswxr", "WXRDATA"},     {"svdialogswxr", "WXRDATA"},
                                         {"wgmenuswxr", "WXRDATA"},   {"svmenuswxr", "WXRDATA"},
                                         {"wgthermdwxr", "WXRDATA"},  {"wgthermmwxr", "WXRDATA"},
                                         {"wgfinderwxr", "WXRDATA"},  {"wgeditwxr", "WXRDATA"},
                                         {"wgshapewxr", "WXRDATA"},
                                         // the material and index-profile page of the shape editors
                                         {"wgrixprofwxr", "WXRDATA"},
                                         // The field and index maps of the section frames.
                                         {"svfieldviewwxr", "WXRDATA"},
                                         // the layout window, GDS-II export, input and region editors
                                         {"svlayoutwxr", "WXRDATA"}};
    tsRegisterProgramResources();
    for (appResourceInfo& c : chapters) AppendResource(c);
    return LoadStaticResources();
}

wxMenuBar* AppClass::CreateMenuBar()
{
    wxMenuBar* bar = zrApp::CreateMenuBar();
    getFileMenu()->Insert(4, TSID_SAVEWITHOUTSTATE, "Save Project &Without State");

    getOptionsMenu()->Append(TSID_CHARTOPTIONS, "&Zentavis...");
    getToolsMenu()->Append(TSID_OPENMODEFILE, "Open AMF/&BMF file");
    getToolsMenu()->Append(TSID_MATERIALSINSPECTOR, "&Materials Inspector");
    getToolsMenu()->Append(TSID_DELETETEMPFILES, "&Delete temp. files");
    getToolsMenu()->Append(TSID_OPENCHART, "Open &Chart file");
    wxMenu* help = new wxMenu;
    help->Append(TSID_ABOUT, "&About...")->SetHelp(wxEmptyString);
    bar->Append(help, "&Help");
    return bar;
}

void AppClass::InitToolBar(wxToolBar* bar)
{
    const wxColour green(0, 255, 0);
    zrAddTool(bar, ZRID_OPENPROJECT, "prjopen", "Open an existing project", zrCoreModule());
    zrAddTool(bar, ZRID_SAVEPROJECT, "prjsave", "Save the project", zrCoreModule());
    bar->AddSeparator();
    zrAddTool(bar, TSID_OPENCHART, "zvchartopen", &green, "Open a Zentavis chart file (.cht)", zrCoreModule());
    zrAddTool(bar, TSID_CHARTOPTIONS, "zvoptions", &green, "Edit Zentavis options", zrCoreModule());
    // GTK shows windows on a tool bar only as its controls: the indicators
    // sit at its right end, warnings left of the run indicator.
    bar->AddStretchableSpace();
    CreateWarnSignal(bar, ZRID_WARNSIGNAL, wxPoint(228, 4), wxSize(16, 16));
    if (getWarnSignal()) bar->AddControl(getWarnSignal());
    CreateRunCtrl(bar, ZRID_RUNCTRL, wxPoint(250, 4), wxSize(16, 16));
    if (getRunCtrl()) bar->AddControl(getRunCtrl());
    bar->Realize();
}

void AppClass::OnChartOptions(wxCommandEvent&) { zvConfig(GetTopWindow()); }

void AppClass::OnMaterialsInspector(wxCommandEvent&)
{
    OpenMaterialInspector();
    // What the inspector's first reading left (a database it could not
    // open) is shown, not left for the next command to report as its own.
    if (zrerr()) zrerr().display();
}

void AppClass::OnOpenChart(wxCommandEvent&)
{
    const wxString path = zrSelectFile("Select a chart file", "", "", "cht", "*.cht", wxFD_OPEN, nullptr);
    if (path.empty()) return;
    // the chart library reports what it refuses itself
    zvLoadChart(GetTopWindow(), static_cast<const char*>(path.utf8_str()));
}

namespace {
tsModeFileOpenerFn gModeFileOpener = nullptr;
}

tsModeFileOpenerFn tsSetModeFileOpener(tsModeFileOpenerFn fn)
{
    tsModeFileOpenerFn old = gModeFileOpener;
    gModeFileOpener = fn;
    return old;
}

void AppClass::OnOpenModeFile(wxCommandEvent&)
{
    // A calculation that yields to the window reads the mode lists and the
    // cache: no mode file is read under it.
    if (running != 0 || !gModeFileOpener) return;
    const wxString path = zrSelectFile("Select a bmf or amf mode file", "", "", "amf", "*.amf;*.bmf;*.AMF;*.BMF", wxFD_OPEN,
                                       GetTopWindow());
    if (path.empty()) return;
    gModeFileOpener(GetTopWindow(), static_cast<const char*>(path.utf8_str()));
    if (zrerr()) zrerr().display();
}

void AppClass::OnUpdateOpenModeFile(wxUpdateUIEvent& e) { e.Enable(gModeFileOpener != nullptr); }

void AppClass::OnExitProgram(wxCommandEvent&)
{
    // Closed as its close box closes it: a running calculation and every
    // changed project are asked about first, and either answer may keep
    // the program.
    if (wxWindow* top = GetTopWindow()) top->Close(false);
}

void AppClass::OnAbout(wxCommandEvent&)
{
    wxString text = wxString("\tTESSOLAN\na vectorial waveguide solver\n\tVersion ") + ProgramVersion() + " (x64)";
    text += "\n\n\t SORVANTE\na 3D bidirectional optical propagation tool\n";
    const List<PluginInfo>& plugins = getLoadedPluginInfo();
    for (int i = 1; i <= plugins.size(); ++i)
        text += wxString("\n\t ") + wxString::FromUTF8(plugins[i].name.Chars()) + "\n" +
                wxString::FromUTF8(plugins[i].description.Chars()) + "\n";
    text += wxString("\nCompile date: ") + __DATE__;
    zrMessageBox(text, "About TESSOLAN", wxICON_INFORMATION | wxOK, GetTopWindow());
}

void AppClass::OnDeleteTempFiles(wxCommandEvent&)
{
    if (running != 0) return;
    const int a = zrMessageBox(
        "This will erase all temporary files currently\nused by the application.\nAll cached data for this session "
        "will be lost.\nDo you want to continue?",
        "", wxOK | wxCANCEL | wxICON_QUESTION, GetTopWindow());
    if (a != wxOK) return;
    getCommandObj().Execute("app.deletecache()");
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    zrMessageBox("temp files deleted", wxMessageBoxCaptionStr, wxOK | wxCENTRE, GetTopWindow());
}

void AppClass::OnSaveWithoutState(wxCommandEvent& e)
{
    // With no cache folder the project keeps no state: the save writes the
    // project text alone.  The folder comes back however the save ends.
    struct CacheOff {
        ZRString dir = SFHandler::getCacheDir();
        CacheOff() { SFHandler::InitialiseCacheDir(""); }
        ~CacheOff() { SFHandler::InitialiseCacheDir(dir.Chars()); }
    } off;
    if (zrTreeViewManager* tv = getTreeViewManager()) tv->OnSaveProject(e);
}

void AppClass::OnUpdateSaveWithoutState(wxUpdateUIEvent& e)
{
    if (running != 0 || !getTreeViewManager()) {
        e.Enable(false);
        return;
    }
    getTreeViewManager()->OnUpdateSaveProject(e);
}

namespace {
const char* const diagnosticChoices[] = {"none", "in warnings window", "popup dialog"};

void SetDefaultSettings(const char*, DDialogB* dialog, void*)
{
    tsSettings.modeRamCache = 0;
    wgSetVMPMemoryLimit(0);
    tsDebugLevel = 0;
    tsMsgLevel = 1;
    if (dialog) dialog->SetData();
}
}  // namespace

bool AppClass::EditSettings(DDialog& d)
{
    const int cores = tsSettings.maxCpuCores;
    int priority = getCPUPriorityLevel();
    bool sounds = getSoundEnabled();
    d.DConnect(tsSettings.errlim, "IDC_ERRLIM", "%.6g");
    d.DConnect(tsSettings.defaultLambda, "IDC_DEFAULTLAMBDA", "%.6g");
    d.DConnect(tsSettings.evalType, "IDC_EVALTYPE");
    d.DConnect(tsMsgLevel, "IDC_MSGLEVEL");
    d.DConnect(tsSettings.modeRamCache, "IDC_MAXVMPCACHESIZE");
    d.DConnect(calcDiagnostics.level, "IDC_DIAGNLEVEL", 3, const_cast<char**>(diagnosticChoices));
    d.DConnect(priority, "IDC_CPUPRIORITY");
    d.DConnect(tsSettings.maxCpuCores, "IDC_MAXCPUCORES");
    d.DConnect(sounds, "IDC_ENABLESOUNDS");
    d.DConnect(getStartupDir(), "IDC_STARTUPDIR");
    d.DConnect(getMaterialDir(), "IDC_MATERDIR");
    d.DConnect(SetDefaultSettings, "IDC_SETDEFAULT", nullptr);
    const bool ok = d.DoExecute() == 1;
    if (ok) {
        setCPUPriority(priority);
        setSoundEnabled(sounds);
    }
    tsSettings.msgLevelWork = tsMsgLevel;
    tsValidateErrlim();
    tsApplySettings();
    std::snprintf(materbaseDir, sizeof materbaseDir, "%s", getMaterialDir().Chars());
    if (tsSettings.maxCpuCores < 1 || tsSettings.maxCpuCores > TS_MAX_CPU_CORES) {
        zrerr().set("%d threads asked for; 1 to %d are possible\n", tsSettings.maxCpuCores, int(TS_MAX_CPU_CORES));
        tsSettings.maxCpuCores = cores;
    }
    if (tsSettings.maxCpuCores != cores) {
        wxWindowDisabler disabler;
        wxBusyInfo busy("Starting worker threads...");
        RestartWorkers(tsSettings.maxCpuCores);
    }
    // What the user accepted survives a later crash.
    if (ok) WriteSettings();
    if (zrerr()) zrerr().display(1);
    return ok;
}

void AppClass::OnEditSettings(wxCommandEvent&) { EditSettings(*new DDialog(GetTopWindow(), "IDD_EDITINI", 1)); }

void AppClass::DeleteCacheFiles()
{
    const ZRString& dir = SFHandler::getCacheDir();
    wxFrame* frame = getMainFrame();
    if (!dir.Empty() && wxDir::Exists(wxString::FromUTF8(dir.Chars()))) {
        wxDir d(wxString::FromUTF8(dir.Chars()));
        wxString name;
        std::vector<wxString> names;
        for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = d.GetNext(&name))
            names.push_back(name);
        for (const wxString& n : names) {
            RunSignal::Step();
            if (zrerr()) {
                zrerr().display(1);
                return;
            }
            const wxString path = wxString::FromUTF8(dir.Chars()) + "/" + n;
            wxRemoveFile(path);
            if (frame && frame->GetStatusBar()) frame->SetStatusText("removing file " + path, 1);
        }
    }
    if (frame && frame->GetStatusBar()) frame->SetStatusText("", 1);
    lprintf("temp files deleted\n");
}

namespace {
// An integer and nothing else ("1", " 0 "; not "0.5" or "1x"), so that the
// value stored reads back as the text given.
bool WholeNumber(const char* text)
{
    if (!text) return false;
    char* end = nullptr;
    std::strtol(text, &end, 10);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0';
}
}  // namespace

void AppClass::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    const double errlim = tsSettings.errlim, lambda = tsSettings.defaultLambda;
    const int homer = tsSettings.homerOpt;
    zrApp::SetParam(elt, value, name);
    if (zrerr()) return;
    // name is the whole path the command gave ("app.errlim"); the element
    // knows its own.
    const ZRString leaf = elt.getName();
    name = leaf.Chars();
    // The solvers read these variables directly: a value out of range is
    // refused and the old one stays in force.
    if (std::strcmp(name, "errlim") == 0 && !tsErrlimInRange(tsSettings.errlim)) {
        const double bad = tsSettings.errlim;
        tsSettings.errlim = errlim;
        zrerr().set("errlim has silly value %g (1e-12 <= errlim < 0.1). It stays %g\n", bad, errlim);
    } else if (std::strcmp(name, "homer_opt") == 0 && !(tsHomerOptInRange(tsSettings.homerOpt) && WholeNumber(value))) {
        tsSettings.homerOpt = homer;
        std::string text(value ? value : "");
        text.erase(0, text.find_first_not_of(" \t"));
        text.erase(text.find_last_not_of(" \t\r\n") + 1);
        zrerr().set("homer_opt has silly value %s (0=fast, 1=stable). It stays %d\n", text.c_str(), homer);
    } else if (std::strcmp(name, "defaultlambda") == 0 && !(tsSettings.defaultLambda >= 0)) {
        const double bad = tsSettings.defaultLambda;
        tsSettings.defaultLambda = lambda;
        zrerr().set("defaultlambda has silly value %g. It stays %g\n", bad, lambda);
    } else if (std::strcmp(name, "moderamcache") == 0) {
        wgSetVMPMemoryLimit(tsSettings.modeRamCache);
    }
}

void AppClass::OnGetParam(const char* name)
{
    // "runtime" is the duration of the last calculation that finished
    // before this read, not of the one before the members were published.
    if (name && std::strcmp(name, "runtime") == 0) mRunTime = RunSignal::getRunTime();
    zrApp::OnGetParam(name);
}

void AppClass::OnPublish()
{
    PublishVar("progversion", mVersion, "program version", true);
    PublishVar("defaultlambda", tsSettings.defaultLambda, "default lambda for new nodes", false);
    PublishVar("errlim", tsSettings.errlim, "tollerance in eigenvalue finders", false);
    PublishVar("homer_opt", tsSettings.homerOpt, "manual root finder type in WG-Solver: 0=fast , 1=stable", false);
    PublishVar("evaltype", tsSettings.evalType, "display type for eigenvalues: 0=propagation const.,1=eff.idx.", false);
    PublishVar("msglevel", tsMsgLevel, "nessage level (0=none ,>0 more and more...", false);
    PublishVar("maxcpucores", tsSettings.maxCpuCores, "max number of CPU cores to use in calculation", true);
    PublishVar("diagnosticlevel", calcDiagnostics.level,
               "diagnostic level (0=none,1=in warnings window,2=in message box", false);
    PublishVar("moderamcache", tsSettings.modeRamCache, "mode cache size in RAM", false);
    mRunTime = RunSignal::getRunTime();
    PublishVar("runtime", mRunTime, "[s] run time of last calculation", true);
    zrPublishCommand(this, "setdefaults", "(): set default settings", [](AppClass*, ZRCommandArgList&) -> ZRCommandElt {
        tsSettings.modeRamCache = 0;
        wgSetVMPMemoryLimit(0);
        tsDebugLevel = 0;
        tsMsgLevel = 1;
        return ZRCommandElt();
    });
    zrPublishCommand(this, "setmaxcpucores", "(count): set maxCPUcores",
                     [](AppClass* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const int count = a[1];
                         if (zrerr()) return ZRCommandElt();
                         if (count < 1 || count > TS_MAX_CPU_CORES) {
                             zrerr().set("setmaxcpucores: %d threads asked for; 1 to %d are possible\n", count,
                                         int(TS_MAX_CPU_CORES));
                             return ZRCommandElt();
                         }
                         tsSettings.maxCpuCores = count;
                         n->RestartWorkers(count);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "clearobjcb", "(): clears object clipboard",
                     [](AppClass*, ZRCommandArgList&) -> ZRCommandElt {
                         wgObjClipboard().Clear();
                         TextBlock empty;
                         zrCopyBlockToLocalClipboard(empty);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "deletecache", "(): deletes all temporary files",
                     [](AppClass* n, ZRCommandArgList&) -> ZRCommandElt {
                         n->DeleteCacheFiles();
                         return ZRCommandElt();
                     });
    zrApp::OnPublish();
}

// ---------------------------------------------------------------- version check, command names

const char* CheckTessolanDll(const char* required)
{
    if (const char* m = CheckDllVersion(required, "tessolan(1.0)", false)) return m;
    if (const char* m = CheckZrcoreDll(zrCoreVersionText())) return m;
    return CheckWxwindowsDll("wxwindows(2.8)");
}

const char* tsCheckToolkitRuntime()
{
    static char msg[200];
    const wxVersionInfo v = wxGetLibraryVersionInfo();
    if (v.GetMajor() == 3 && v.GetMinor() == 2) return nullptr;
    std::snprintf(msg, sizeof msg, "this program is built for wxWidgets 3.2; the loaded toolkit is %d.%d.%d\n",
                  v.GetMajor(), v.GetMinor(), v.GetMicro());
    return msg;
}

ZRString tsObjectCmdName(const ZRObject* object, const char* who, const char* file, int line)
{
    if (!object) return ZRString();
    if (object->IsKindOf(zrProjectNode::getStaticClassInfo()))
        return wgNodeCmdName(static_cast<const zrProjectNode*>(object));
    if (object->IsKindOf(zrNodeView::getStaticClassInfo())) return getCommandName(static_cast<const zrNodeView*>(object));
    // A node window is named through the view it shows.
    if (object->IsKindOf(PrjNodeFrame::getStaticClassInfo()) || object->IsKindOf(wgNodeFrame::getStaticClassInfo()))
        return getCommandName(static_cast<const wgObjectFrame*>(object)->getNodeView());
    // A layout section is a node object too: its own rule comes first.
    if (object->IsKindOf(SVlayout::getStaticClassInfo())) {
        const zrNodeObject* o = static_cast<const zrNodeObject*>(object);
        return o->getOwner() ? wgNodeCmdName(o->getOwner()) + ZRString(".cdev") : ZRString();
    }
    if (object->IsKindOf(zrNodeObject::getStaticClassInfo())) {
        const zrNodeObject* o = static_cast<const zrNodeObject*>(object);
        return o->getOwner() ? wgNodeCmdName(o->getOwner()) : ZRString();
    }
    CodeError(who, file, line);
    return ZRString();
}

ZRString CMDNAME(const ZRObject* object) { return tsObjectCmdName(object, "CMDNAME", "apputilsgui", 0); }
