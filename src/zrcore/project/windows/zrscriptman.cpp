/*
 * Keeps a list of installed script files, offers them in a menu and runs them through the
 * application's command object. The list and a process-wide scripts folder are read from and
 * written to a configuration group. Building the menu gives each script an id made from its list
 * index, which the start handler turns back into a path. A script ending in .py first needs the
 * script server, whose port is asked for if the connection is not up. The manage dialog edits the
 * entries in its list box, and only OK carries them back before the menu is rebuilt.
 */
#include "zrcore/project/windows/zrscriptman.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

std::string CurrentFolder()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// The one folder shared by the manager, its dialog and the file choosers. It starts as the current
// folder at the first call, and callers assign to it through the returned reference.
std::string& ScriptsFolder()
{
    static std::string folder = CurrentFolder();
    return folder;
}

std::string U(const wxString& s) { return std::string(s.utf8_str().data()); }
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::vector<std::string> DialogChooser(wxWindow* parent, const wxString& title, const wxString& folder,
                                       const wxString& filter, bool multiple)
{
    wxFileDialog dlg(parent, title, folder, wxEmptyString, filter,
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST | (multiple ? wxFD_MULTIPLE : 0));
    std::vector<std::string> out;
    if (dlg.ShowModal() != wxID_OK) return out;
    wxArrayString paths;
    if (multiple)
        dlg.GetPaths(paths);
    else
        paths.Add(dlg.GetPath());
    for (const wxString& p : paths) out.push_back(U(p));
    return out;
}

zrScriptFileChooserFn chooser = DialogChooser;

std::vector<std::string> Choose(wxWindow* parent, const wxString& title, const wxString& folder, const wxString& filter,
                                bool multiple)
{
    return (chooser ? chooser : DialogChooser)(parent, title, folder, filter, multiple);
}

// The port typed by the user: the decimal digits up to the first other
// character; 0 when there are none or the number is no port.
int ParsePort(const wxString& text)
{
    const std::string s = U(text);
    long port = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        port = port * 10 + (c - '0');
        // Tested after each digit, so the number cannot overflow however long the input is:
        // "65536" yields 0 at its last digit, while "5101x" stops at the x and yields 5101.
        if (port > 65535) return 0;
    }
    return int(port);
}

// The application's command object, through which every script runs.
zrCommandObject* CommandObject() { return dynamic_cast<zrCommandObject*>(zrGetAppServices().commandObject); }

wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

void DisplayError()
{
    if (zrerr()) zrerr().display();
}

}  // namespace

zrScriptFileChooserFn zrSetScriptFileChooser(zrScriptFileChooserFn fn)
{
    zrScriptFileChooserFn old = chooser;
    chooser = fn ? fn : DialogChooser;
    return old;
}

// ---------------------------------------------------------------- manager

// clang-format off
wxBEGIN_EVENT_TABLE(zrScriptManager, wxEvtHandler)
    EVT_MENU_RANGE(ZRID_SCRIPT_FIRST, ZRID_SCRIPT_LAST, zrScriptManager::OnStartScript)
    EVT_MENU(ZRID_MANAGESCRIPTS, zrScriptManager::OnManageScripts)
    EVT_MENU(ZRID_RUNSCRIPT, zrScriptManager::OnRunScript)
    EVT_UPDATE_UI_RANGE(ZRID_SCRIPT_FIRST, ZRID_SCRIPT_LAST, zrScriptManager::OnNotRunningUiUpdate)
    EVT_UPDATE_UI(ZRID_MANAGESCRIPTS, zrScriptManager::OnNotRunningUiUpdate)
    EVT_UPDATE_UI(ZRID_RUNSCRIPT, zrScriptManager::OnNotRunningUiUpdate)
wxEND_EVENT_TABLE()
    // clang-format on

    zrScriptManager::zrScriptManager() = default;
zrScriptManager::~zrScriptManager() = default;

const std::string& zrScriptManager::getScriptsFolder() { return ScriptsFolder(); }
void zrScriptManager::setScriptsFolder(const std::string& folder) { ScriptsFolder() = folder; }

// The entries are added to whatever mInstalled already holds. The configuration's path is moved
// along the way and put back at the end, or the caller's later relative reads would start from the
// wrong group.
void zrScriptManager::ReadOptions(wxConfigBase& config, const char* group)
{
    const wxString start = config.GetPath();
    config.SetPath(W(group ? group : "scriptman"));
    wxString folder;
    config.Read("scripts_dir", &folder, W(CurrentFolder()));
    ScriptsFolder() = U(folder);
    config.SetPath("installed");
    // The file configuration enumerates its entries sorted by name
    // (script_10 before script_2), so the entries are put back in the order
    // of their numbers; names of another form follow in enumeration order.
    std::vector<std::pair<long, wxString>> entries;
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie)) {
        long number = -1;
        // Names without a usable number get LONG_MAX and so sort last, and the stable sort keeps
        // their order. For script_10, script_2 and other the keys are 10, 2 and LONG_MAX, which
        // gives script_2, script_10, other.
        if (!name.StartsWith("script_") || !name.Mid(7).ToLong(&number) || number < 0) number = LONG_MAX;
        entries.emplace_back(number, name);
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const std::pair<long, wxString>& x, const std::pair<long, wxString>& y) { return x.first < y.first; });
    // The cut comes after the sort, so what is dropped is the end of the list, not whatever the
    // enumeration happened to deliver last.
    if (entries.size() > size_t(MaxInstalled)) {
        wlprintf("only the first %d installed scripts are kept\n", int(MaxInstalled));
        entries.resize(size_t(MaxInstalled));
    }
    for (const auto& e : entries) {
        wxString value;
        if (config.Read(e.second, &value)) mInstalled.push_back(U(value));
    }
    config.SetPath(start);
}

void zrScriptManager::WriteOptions(wxConfigBase& config, const char* group)
{
    const wxString start = config.GetPath();
    config.SetPath(W(group ? group : "scriptman"));
    // The old group is deleted first, or a shortened list would leave stale entries for the next
    // ReadOptions to bring back. Entries are numbered anew from 0, so what was read from script_2
    // and script_10 is stored as script_0 and script_1.
    config.DeleteGroup("installed");
    config.SetPath("installed");
    for (size_t j = 0; j < mInstalled.size(); ++j)
        config.Write(wxString::Format("script_%d", int(j)), W(mInstalled[j]));
    config.SetPath("..");
    config.Write("scripts_dir", W(ScriptsFolder()));
    config.SetPath(start);
}

// The pointer is kept so that InitMenu can refill the same menu later; the menu must therefore
// live as long as the manager may rebuild it.
void zrScriptManager::getMenus(wxMenu* menu)
{
    mMenu = menu;
    InitMenu();
}

void zrScriptManager::InitMenu()
{
    if (!mMenu) return;
    while (mMenu->GetMenuItemCount() > 0) mMenu->Destroy(mMenu->FindItemByPosition(0));
    mMenu->Append(ZRID_RUNSCRIPT, "&Run a script...");
    mMenu->Append(ZRID_MANAGESCRIPTS, "&Manage scripts...");
    if (!mInstalled.empty()) mMenu->AppendSeparator();
    for (size_t j = 0; j < mInstalled.size(); ++j) {
        const std::string& e = mInstalled[j];
        // A separator gets no id but still uses up its index: for a.py, separator, b.py the ids
        // are ZRID_SCRIPT_FIRST and ZRID_SCRIPT_FIRST + 2, and OnStartScript finds b.py at index
        // 2.
        if (e == ZR_SCRIPT_SEPARATOR) {
            mMenu->AppendSeparator();
            continue;
        }
        const size_t slash = e.find_last_of('/');
        const std::string label = slash == std::string::npos ? e : e.substr(slash + 1);
        // The label is shown as it is: no mnemonics taken from file names.
        wxString text = W(label);
        text.Replace("&", "&&");
        mMenu->Append(int(ZRID_SCRIPT_FIRST + j), text);
    }
}

// Repeats the event table's pairs of ids and handlers as bindings on the target, so that menu
// events arriving there reach this manager. An id added to one must be added to the other.
void zrScriptManager::ConnectTo(wxEvtHandler* target)
{
    if (!target) return;
    target->Bind(wxEVT_MENU, &zrScriptManager::OnStartScript, this, ZRID_SCRIPT_FIRST, ZRID_SCRIPT_LAST);
    target->Bind(wxEVT_MENU, &zrScriptManager::OnManageScripts, this, ZRID_MANAGESCRIPTS);
    target->Bind(wxEVT_MENU, &zrScriptManager::OnRunScript, this, ZRID_RUNSCRIPT);
    target->Bind(wxEVT_UPDATE_UI, &zrScriptManager::OnNotRunningUiUpdate, this, ZRID_SCRIPT_FIRST, ZRID_SCRIPT_LAST);
    target->Bind(wxEVT_UPDATE_UI, &zrScriptManager::OnNotRunningUiUpdate, this, ZRID_MANAGESCRIPTS);
    target->Bind(wxEVT_UPDATE_UI, &zrScriptManager::OnNotRunningUiUpdate, this, ZRID_RUNSCRIPT);
}

// Answers true at once when the connection is up. Otherwise it asks for a port, and cancelling or
// an empty answer gives false. With once set, any other answer ends it with true, whether or not a
// connection resulted. Without it, the question returns until the connection is up or 1000
// attempts are used.
bool zrScriptManager::EnsureServer(bool once)
{
    zrCommandObject* cmd = CommandObject();
    if (!cmd) return false;
    // The user may give up at every question; a port that cannot be bound
    // is asked for again.
    for (int attempt = 0; attempt < 1000 && !cmd->IsConnectionInitialised(); ++attempt) {
        zrTextEntryDialog dlg(TopWindow(), "Set script server port",
                              "Script server is not running. Enter the server port number that the script is "
                              "expecting:",
                              "5101");
        if (dlg.ShowModal() != wxID_OK) return false;
        const wxString answer = dlg.GetText();
        if (answer.empty()) return false;
        const int port = ParsePort(answer);
        if (port > 0) cmd->InitConnection(port);
        if (once) return true;
    }
    return cmd->IsConnectionInitialised();
}

void zrScriptManager::RunFile(const std::string& path)
{
    zrCommandObject* cmd = CommandObject();
    if (!cmd) return;
    cmd->Runfromfile(path.c_str());
    DisplayError();
}

void zrScriptManager::OnRunScript(wxCommandEvent&)
{
    const std::vector<std::string> paths =
        Choose(TopWindow(), "select a script file", W(ScriptsFolder()), "All files (*)|*", false);
    if (paths.empty() || paths[0].empty()) return;
    const std::string& path = paths[0];
    const size_t dot = path.find_last_of('.');
    // Only a name ending exactly in .py counts as Python: "a.py" does, while "a.PY" and "a.py.txt"
    // do not and run without asking for the server.
    const bool python = dot != std::string::npos && path.compare(dot, std::string::npos, ".py") == 0 &&
                        path.find('/', dot) == std::string::npos;
    if (python && !EnsureServer(true)) return;
    RunFile(path);
}

void zrScriptManager::OnStartScript(wxCommandEvent& e)
{
    const int j = e.GetId() - ZRID_SCRIPT_FIRST;
    // The handler is bound to the whole id range, though the list may be shorter, so the index is
    // checked before use.
    if (j < 0 || size_t(j) >= mInstalled.size()) return;
    // A copy, not a reference, so the path stays valid even if the list changes while a dialog is
    // open or the script runs.
    const std::string path = mInstalled[size_t(j)];
    if (path == ZR_SCRIPT_SEPARATOR) return;
    if (!zrFileExists(path.c_str())) {
        zrMessageBox(wxString::Format("Error executing script: installed script file \"%s\" not found in \"%s\"",
                                      W(path), W(ScriptsFolder())),
                     "Message", wxOK, TopWindow());
        return;
    }
    const size_t dot = path.find_last_of('.');
    const bool python = dot != std::string::npos && path.compare(dot, std::string::npos, ".py") == 0 &&
                        path.find('/', dot) == std::string::npos;
    if (python && !EnsureServer(false)) return;
    RunFile(path);
}

void zrScriptManager::OnManageScripts(wxCommandEvent&)
{
    // SetData must come before ShowModal, since the constructor leaves the list box empty. After
    // Cancel the list is unchanged, so the rebuilt menu has the same entries as before.
    zrManageScriptsDlg dlg(TopWindow(), "IDD_MANAGESCRIPTS", this);
    dlg.SetData();
    if (dlg.ShowModal() == wxID_OK) dlg.GetData();
    InitMenu();
}

// The event table and ConnectTo route the updates of all the menu's commands here, so while
// running is not 0 the menu can neither start a script nor open the manage dialog.
void zrScriptManager::OnNotRunningUiUpdate(wxUpdateUIEvent& e) { e.Enable(running == 0); }

// ---------------------------------------------------------------- manage dialog

// clang-format off
wxBEGIN_EVENT_TABLE(zrManageScriptsDlg, wxDialog)
    EVT_BUTTON(zrManageScriptsDlg::ID_INST, zrManageScriptsDlg::OnInstall)
    EVT_BUTTON(zrManageScriptsDlg::ID_UNINST, zrManageScriptsDlg::OnUninstall)
    EVT_BUTTON(zrManageScriptsDlg::ID_UP, zrManageScriptsDlg::OnUp)
    EVT_BUTTON(zrManageScriptsDlg::ID_DOWN, zrManageScriptsDlg::OnDown)
wxEND_EVENT_TABLE()
    // clang-format on

    zrManageScriptsDlg::zrManageScriptsDlg(wxWindow* parent, const char* resourceName, zrScriptManager* manager)
    : wxDialog(parent, wxID_ANY, "Script Manager", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX, W(resourceName ? resourceName : "")),
      mManager(manager)
{
    wxStaticText* label = new wxStaticText(this, ID_STATIC, "Installed Scripts");
    label->SetName("statictext25");
    mList = new wxListBox(this, ID_INSTLIST, wxDefaultPosition, wxDLG_UNIT(this, wxSize(120, 120)), 0, nullptr,
                          wxLB_EXTENDED | wxLB_HSCROLL);
    mList->SetName("ID_INSTLIST");
    wxBoxSizer* side = new wxBoxSizer(wxVERTICAL);
    // The two spacers share the spare height 1 to 2, so with 90 pixels left over the column of
    // buttons has 30 above it and 60 below.
    side->AddStretchSpacer(1);
    const struct {
        int id;
        const char* label;
        const char* name;
    } buttons[] = {{ID_INST, "Install", "ID_INST"},
                   {ID_UNINST, "Uninstall", "ID_UNINST"},
                   {ID_UP, "Up", "ID_UP"},
                   {ID_DOWN, "Down", "ID_DOWN"}};
    for (const auto& b : buttons) {
        wxButton* w = new wxButton(this, b.id, b.label);
        w->SetName(b.name);
        side->Add(w, 0, wxEXPAND | wxALL, 3);
    }
    side->AddStretchSpacer(2);
    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(mList, 1, wxEXPAND | wxALL, 4);
    top->Add(side, 0, wxEXPAND);
    wxBoxSizer* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxLEFT | wxTOP, 6);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(bottom, 0, wxALIGN_LEFT | wxLEFT, 16);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}

zrManageScriptsDlg::~zrManageScriptsDlg() = default;

void zrManageScriptsDlg::SetData()
{
    mList->Clear();
    if (!mManager) return;
    for (const std::string& e : mManager->getInstalled()) mList->Append(W(e));
}

void zrManageScriptsDlg::GetData()
{
    if (!mManager) return;
    std::vector<std::string>& installed = mManager->getInstalled();
    installed.clear();
    for (unsigned i = 0; i < mList->GetCount(); ++i) installed.push_back(U(mList->GetString(i)));
}

void zrManageScriptsDlg::OnInstall(wxCommandEvent&)
{
    if (!mManager) {
        ZRCODEERROR("scriptManager was NULL");
        return;
    }
    const std::vector<std::string> paths =
        Choose(this, "Select scripts to be installed", W(ScriptsFolder()),
               "PYTHON scripts (*.py)|*.py|Text files (*.txt)|*.txt|All Files *.*|*", true);
    if (paths.empty()) return;
    for (const std::string& p : paths) {
        const wxString entry = W(p);
        bool present = false;
        for (unsigned i = 0; i < mList->GetCount() && !present; ++i) present = mList->GetString(i) == entry;
        if (present)
            zrMessageBox(entry + " is already installed", "Message", wxOK, this);
        else
            mList->Append(entry);
    }
    // The first file's folder becomes the scripts folder at once, even if the dialog is then
    // cancelled: "/data/x.py" gives "/data", "/x.py" gives "/" and "x.py" gives ".".
    const std::string& first = paths[0];
    const size_t slash = first.find_last_of('/');
    ScriptsFolder() = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : first.substr(0, slash));
}

void zrManageScriptsDlg::OnUninstall(wxCommandEvent&)
{
    wxArrayInt sel;
    if (mList->GetSelections(sel) == 0) {
        zrMessageBox("Select item to uninstall first", "Message", wxOK, this);
        return;
    }
    // Runs from the last selection back, since each deletion shifts the entries after it: for 1
    // and 3, removing 3 first leaves 1 naming the right entry.
    for (size_t k = sel.size(); k-- > 0;) mList->Delete(unsigned(sel[k]));
}

// Only the topmost selected entry moves, and it alone stays selected. At either end of the list
// the move is skipped and the entry is just selected again.
void zrManageScriptsDlg::Move(int step)
{
    wxArrayInt sel;
    if (mList->GetSelections(sel) == 0) {
        zrMessageBox("Select item to move first", "Message", wxOK, this);
        return;
    }
    int i = sel[0];
    for (int s : sel) i = std::min(i, s);
    for (unsigned k = 0; k < mList->GetCount(); ++k) mList->Deselect(int(k));
    const int to = i + step;
    if (to >= 0 && to < int(mList->GetCount())) {
        const wxString text = mList->GetString(unsigned(i));
        mList->Delete(unsigned(i));
        // The target index holds after the deletion in both directions. Moving B down in A, B, C
        // leaves A, C and inserts at 2, giving A, C, B; moving it up inserts at 0, giving B, A, C.
        mList->Insert(text, unsigned(to));
        i = to;
    }
    mList->SetSelection(i);
}

void zrManageScriptsDlg::OnUp(wxCommandEvent&) { Move(-1); }
void zrManageScriptsDlg::OnDown(wxCommandEvent&) { Move(+1); }
