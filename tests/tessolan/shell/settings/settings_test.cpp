// The program's settings as a user reaches them: values stored through the
// command language ("app.errlim = ..."), the settings dialog behind
// Options > "&Application...", the command-line options dialog behind
// Options > "&Command-Line...", "Save Project &Without State" and the run
// time of the last calculation.  One program, started in this process with a
// settings file of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgmodefind2d.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/engines/mockmatrixengine.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrtreectrl.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrcmdwindow.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

namespace {

// Created in SettingsEnvironment::SetUp and handed to wxWidgets, whose wxEntryCleanup deletes it.
AppClass* app = nullptr;
// The result of the program's start. The tests assert it first, because their helpers use app and
// its main frame unchecked.
bool initOk = false;
std::string folder, settingsFile;
// Texts of the message boxes raised since the start. The list is not cleared between tests, so a
// check that it is empty covers the earlier tests as well.
std::vector<std::string> boxes;
// What the commands printed, appended piece by piece by Capture and emptied by Cmd before each
// command.
std::string output;

// Takes the place of the message box: a modal box would wait for a click that never comes. The
// text goes to stderr as well, so that it can be read in the test log, and wxOK is returned as if
// the user had agreed.
int RecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    boxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", boxes.back().c_str());
    return wxOK;
}

void Capture(const char* text) { output += text ? text : ""; }

// A file that cannot be opened reads as an empty string. The Cancel case of the settings dialog
// relies on this, as it expects "" for a file that was removed and not written again.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Starts the program once before the first test and ends it after the last. The tests share its
// settings and projects, so a test that changes them puts back what later ones count on.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessolan_settings_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        settingsFile = folder + "/TESSOLAN.conf";
        // The cache directory and the settings path are redirected before the application object
        // is made, so that start-up already works inside the temporary folder.
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        AppClass::setSettingsPath(settingsFile.c_str());
        // The command window's look as an earlier run stored it.
        std::ofstream(settingsFile) << "[baseSettings/commandline]\nbgColour=3355443\nfgColour=16777215\npointSize=9\n"
                                       "fontStyle=90\nfontWeight=400\nunderlined=0\n"
                                       "[gdsiiOptions]\nresolution_=2.5\nboundaryMaxPoints=5\nmergeBoundaries=0\n";
        // These are static because wxWidgets takes argc by reference and keeps using the argument
        // vector after this function has returned. The name is a writable array and the vector
        // ends with a null pointer, as in main.
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        app = new AppClass;
        // The instance must be set before wxEntryStart, which otherwise would make an application
        // object of its own.
        wxApp::SetInstance(app);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        // SetActiveTarget returns the previous log target and leaves its deletion to the caller.
        // Log messages then go to stderr instead of a dialog.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Installed before OnInit runs, so that a box raised during start-up is recorded and does
        // not block.
        zrSetMessageBoxSeam(RecordBox);
        // Kept rather than asserted here, so that each test reports a failed start itself.
        initOk = wxTheApp->CallOnInit();
        zrCommandObjectGUI::setOutputFn(Capture);
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    void TearDown() override
    {
        if (app) app->OnExit();
        wxEntryCleanup();
        // The folder is removed last, since the settings file written at exit lies in it.
        std::system(("rm -rf '" + folder + "'").c_str());
    }
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Runs a command as the command window does; returns its error text ("" for
// none) and leaves the record clear.
std::string Cmd(const std::string& command)
{
    // Cleared first, so that an error left by earlier work is not taken for this command's.
    zrerr().reset();
    output.clear();
    zrAppBase::getCommandObj().Execute(command.c_str());
    // The text is copied into a string before the second reset clears the record it comes from.
    const std::string error = zrerr() ? std::string(zrerr().chars()) : std::string();
    zrerr().reset();
    return error;
}

// The value a query prints ("app.errlim" -> "1e-06").
std::string Ask(const std::string& query)
{
    // An error is reported as a test failure but does not stop the query: whatever was printed is
    // still evaluated and returned.
    const std::string error = Cmd(query);
    EXPECT_EQ(error, "") << query;
    // The command window shows the path, blanks and the value.
    std::string out = output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    // With "app.errlim   1e-12" printed, the path is found at 0, its 10 characters and the blanks
    // are skipped, and "1e-12" is returned. Output that does not contain the query comes back
    // whole, less its trailing blanks and line ends.
    size_t at = out.find(query);
    if (at == std::string::npos) return out;
    at += query.size();
    while (at < out.size() && out[at] == ' ') ++at;
    return out.substr(at);
}

// The node list counts from 1, so right after a project is added or opened this number is also its
// index in app.subnodes.
int Projects() { return zrProjectManager::getProjectManager()->getNodes().size(); }

void Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// The event goes straight to the main frame's handler, and the call returns when the command has
// been handled. For a command that shows a modal dialog, that is after the dialog has closed.
void Menu(int id)
{
    wxCommandEvent e(wxEVT_MENU, id);
    app->getMainFrame()->GetEventHandler()->ProcessEvent(e);
}

// Asks through an update event, as the menu itself would. If no handler calls Enable,
// GetSetEnabled stays false and the item counts as enabled.
bool MenuEnabled(int id)
{
    wxUpdateUIEvent u(id);
    u.SetEventObject(app->getMainFrame());
    app->getMainFrame()->GetEventHandler()->ProcessEvent(u);
    return !u.GetSetEnabled() || u.GetEnabled();
}

// Takes the first top-level dialog in its modal loop, or null when there is none. Dialogs shown
// without a modal loop are passed over.
wxDialog* ShownModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (wxDialog* d = dynamic_cast<wxDialog*>(w))
            if (d->IsModal()) return d;
    return nullptr;
}

// Controls are looked up by their XRC name. SetValue also sends the text event that typing would
// cause, so handlers in the dialog take part. A missing control fails the test and ends just this
// helper.
void Type(wxDialog* d, const char* name, const char* text)
{
    wxTextCtrl* t = dynamic_cast<wxTextCtrl*>(d->FindWindow(wxXmlResource::GetXRCID(name)));
    ASSERT_NE(t, nullptr) << name;
    t->SetValue(wxString::FromUTF8(text));
}

// Unlike the text control's, the check box's SetValue sends no event: the dialog sees the new
// state when it reads the control.
void Tick(wxDialog* d, const char* name, bool on)
{
    wxCheckBox* c = dynamic_cast<wxCheckBox*>(d->FindWindow(wxXmlResource::GetXRCID(name)));
    ASSERT_NE(c, nullptr) << name;
    c->SetValue(on);
}

// Sends the button's click event to the dialog without needing a real mouse click. The handler
// runs before this returns.
void Press(wxDialog* d, const char* name)
{
    wxCommandEvent c(wxEVT_BUTTON, wxXmlResource::GetXRCID(name));
    c.SetEventObject(d->FindWindow(wxXmlResource::GetXRCID(name)));
    d->GetEventHandler()->ProcessEvent(c);
}

// Opens a dialog through its menu command and lets the user's hand act on it
// once it is shown; false when no dialog came up.
bool DriveDialog(int menuId, const std::function<void(wxDialog*)>& hand)
{
    bool shown = false;
    // Must be queued before the menu command, which blocks in the dialog's modal loop. That loop
    // runs the queued call, which finds the dialog and acts on it. The hand therefore has to
    // finish with a button that closes the dialog, or Menu would not return.
    wxTheApp->CallAfter([&] {
        wxDialog* d = ShownModal();
        if (!d) return;
        shown = true;
        hand(d);
    });
    Menu(menuId);
    // If no dialog came up, the queued call is still waiting. It holds references to this
    // function's locals, so it has to run before they go out of scope; it then finds no dialog and
    // leaves shown false.
    Pump();
    return shown;
}

// ---------------------------------------------------------------- values

TEST(Settings, StoredValuesActAtOnceOrAreRefusedWithTheOldValueKept)
{
    ASSERT_TRUE(initOk);
    // One command with its expected refusal and a check of the solvers' variable afterwards.
    struct Row {
        const char* command;
        const char* error;  // start of the refusal, "" for an accepted value
        std::function<bool()> effect;
    };
    // The order matters, because a refused row expects the value of the last accepted one. After
    // 1e-6 is stored, 0.5, 0.1 and 1e-13 are refused and 1e-6 stays. The pairs 0.1 and 0.099, and
    // 1e-13 and 1e-12, mark both ends of the accepted range, with 0.1 itself outside it.
    const Row rows[] = {
        {"app.errlim = 1e-6", "", [] { return wgErrLim == 1e-6; }},
        {"app.errlim = 0.5", "errlim has silly value 0.5", [] { return wgErrLim == 1e-6; }},
        {"app.errlim = 0.1", "errlim has silly value 0.1", [] { return wgErrLim == 1e-6; }},
        {"app.errlim = 1e-13", "errlim has silly value 1e-13", [] { return wgErrLim == 1e-6; }},
        {"app.errlim = 0.099", "", [] { return wgErrLim == 0.099; }},
        {"app.errlim = 1e-12", "", [] { return wgErrLim == 1e-12; }},
        {"app.homer_opt = 0", "", [] { return wgHomerOpt == 0; }},
        {"app.homer_opt = 7", "homer_opt has silly value 7", [] { return wgHomerOpt == 0; }},
        {"app.homer_opt = -1", "homer_opt has silly value -1", [] { return wgHomerOpt == 0; }},
        // Not whole: refused by the integer conversion every field shares, the text named.
        {"app.homer_opt = 0.5", "homer_opt = 0.5 is not a whole number", [] { return wgHomerOpt == 0; }},
        {"app.homer_opt = 1", "", [] { return wgHomerOpt == 1; }},
        {"app.evaltype = 0", "", [] { return wgEvalType == 0; }},
        {"app.evaltype = 1", "", [] { return wgEvalType == 1; }},
        {"app.defaultlambda = 1.3", "", [] { return wgDefaultLambda == 1.3; }},
        {"app.defaultlambda = -2", "defaultlambda has silly value -2", [] { return wgDefaultLambda == 1.3; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        const std::string error = Cmd(r.command);
        if (*r.error == 0) {
            EXPECT_EQ(error, "");
        } else {
            // A match at position 0 makes this a prefix test, so the message may go on after the
            // expected start.
            EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
        }
        EXPECT_TRUE(r.effect());
    }
    // The published value, the record the settings file is written from and
    // the solvers' variable are one.
    EXPECT_EQ(Ask("app.errlim"), "1e-12");
    // Addresses are compared, not values: equal values could also belong to two copies that happen
    // to agree.
    EXPECT_EQ(&tsSettings.errlim, &wgErrLim);
    EXPECT_EQ(&tsSettings.homerOpt, &wgHomerOpt);
    // Differs from the values stored above, so finding it in the file shows that this write put it
    // there. The file has it with a two-digit exponent, as 3e-09.
    Cmd("app.errlim = 3e-9");
    app->WriteSettings();
    EXPECT_NE(ReadFile(settingsFile).find("errlim=3e-09"), std::string::npos) << ReadFile(settingsFile);
    // Puts back the values the later tests start from.
    Cmd("app.errlim = 1e-12");
    Cmd("app.defaultlambda = 1.55");
}

// The GDS-II export options come with the program's settings: read at
// start-up (bounded), written back at exit.
TEST(Settings, GdsiiOptionsAreReadAndWrittenWithTheSettings)
{
    ASSERT_TRUE(initOk);
    // These values come from the settings file that SettingsEnvironment wrote before the start. It
    // holds 5 for boundaryMaxPoints and has no chordLength entry.
    EXPECT_EQ(GetGdsiiOptions().resolution_, 2.5);
    EXPECT_EQ(GetGdsiiOptions().boundaryMaxPoints, 8);  // raised to the lower bound
    EXPECT_FALSE(GetGdsiiOptions().mergeBoundaries);
    EXPECT_EQ(GetGdsiiOptions().chordLength, 0.1);  // missing: the default
    // Kept so that the options in memory can be put back at the end. The file itself keeps the
    // changed values.
    const GdsiiOptions saved = GetGdsiiOptions();
    GdsiiOptions o = saved;
    o.chordLength = 0.025;
    o.ellipseMinPoints = 48;
    SetGdsiiOptions(o);
    app->WriteSettings();
    const std::string conf = ReadFile(settingsFile);
    // The list also covers options this test did not change. boundaryMaxPoints is written as the
    // bounded 8, not as the 5 that was read.
    for (const char* line : {"[gdsiiOptions]", "resolution_=2.5", "chordLength=0.025", "ellipseMinPoints=48",
                             "boundaryMaxPoints=8", "useReferences=1", "useArrays=1", "mergeBoundaries=0"})
        EXPECT_NE(conf.find(line), std::string::npos) << line << "\n" << conf;
    // Back to the defaults first, so that the 0.025 and 48 checked next can come only from reading
    // the file.
    SetGdsiiOptions(GdsiiOptions());
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(GetGdsiiOptions().chordLength, 0.025);
    EXPECT_EQ(GetGdsiiOptions().ellipseMinPoints, 48);
    SetGdsiiOptions(saved);
}

TEST(Settings, DefaultLambdaIsTheWavelengthOfANewWaveguideAtOnce)
{
    ASSERT_TRUE(initOk);
    ASSERT_EQ(Cmd("app.defaultlambda = 1.3"), "");
    ASSERT_EQ(Cmd("app.addsubnode(\"tessolan_prj\",\"lam\")"), "");
    // Taken after the project was added, so the count is the new project's index. With two
    // projects open, prj is "app.subnodes[2]".
    const std::string prj = "app.subnodes[" + std::to_string(Projects()) + "]";
    ASSERT_EQ(Cmd(prj + ".addsubnode(\"rwguideNode\",\"g\")"), "");
    EXPECT_EQ(Ask(prj + ".subnodes[1].evlist.svp.lambda"), "1.3");
    // Changed between the two nodes: the second must show 1.55 while the first, made under 1.3,
    // must not move.
    Cmd("app.defaultlambda = 1.55");
    ASSERT_EQ(Cmd(prj + ".addsubnode(\"rwguideNode\",\"h\")"), "");
    EXPECT_EQ(Ask(prj + ".subnodes[2].evlist.svp.lambda"), "1.55");
    EXPECT_EQ(Ask(prj + ".subnodes[1].evlist.svp.lambda"), "1.3") << "an existing node keeps its own";
    Cmd(prj + ".close()");
}

// The program adds device nodes to its projects, their wavelength the
// default one when they are made.
TEST(Settings, DefaultLambdaIsTheWavelengthOfANewDevice)
{
    ASSERT_TRUE(initOk);
    ASSERT_EQ(Cmd("app.defaultlambda = 1.3"), "");
    ASSERT_EQ(Cmd("app.addsubnode(\"tessolan_prj\",\"devlam\")"), "");
    const std::string prj = "app.subnodes[" + std::to_string(Projects()) + "]";
    // The device is the project's first child, hence subnodes[1] below. Its wavelength is read
    // both from the node itself and from its svp.
    ASSERT_EQ(Cmd(prj + ".addsubnode(\"SVdeviceNode\",\"d\")"), "");
    EXPECT_EQ(Ask(prj + ".subnodes[1].lambda"), "1.3");
    EXPECT_EQ(Ask(prj + ".subnodes[1].svp.lambda"), "1.3");
    EXPECT_EQ(Ask(prj + ".subnodes[1].nodename()"), "d");
    Cmd("app.defaultlambda = 1.55");
    Cmd(prj + ".close()");
}

// errlim is the tolerance of the secant polish: a tighter value polishes
// further, with more steps, and the last step is below it.
TEST(Settings, ErrlimIsTheToleranceThePolishStopsAt)
{
    ASSERT_TRUE(initOk);
    // The variable is shared by the whole run, so its value is kept here and put back at the end.
    const int evalType = wgEvalType;
    wgEvalType = 0;
    // W(x) = exp(x) - 2 has its only root at ln 2.
    MockMatrixEngine<double> e(1, [](Matrix<double>& W, double x) { W[1][1] = std::exp(x) - 2; });
    struct Row {
        const char* value;
        double tol;
    };
    // Ordered from loose to tight, since each row must take strictly more steps than the one
    // before. The first is compared with 0 and so needs at least one step.
    const Row rows[] = {{"1e-3", 1e-3}, {"1e-6", 1e-6}, {"1e-11", 1e-11}};
    int previous = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        ASSERT_EQ(Cmd(std::string("app.errlim = ") + r.value), "");
        // The search starts at 1.5, well away from the root at about 0.693, so that there is
        // something left to polish.
        const wgEval m = wgFind2DMode(e, 1.5);
        ASSERT_EQ(int(zrerr()), 0);
        const wgPolishReport rep = wgLastPolishReport();
        EXPECT_TRUE(rep.converged);
        EXPECT_LT(rep.lastRelStep, r.tol);
        EXPECT_GT(rep.steps, previous) << "a tighter tolerance takes more steps";
        previous = rep.steps;
        // The tolerance bounds the last relative step, not the distance to the root, hence the
        // factor of 100. For 1e-3 the result may be off by 0.1, for 1e-11 by 1e-9.
        EXPECT_NEAR(m.reval(), std::log(2.0), 100 * r.tol);
    }
    Cmd("app.errlim = 1e-12");
    wgEvalType = evalType;
}

// ---------------------------------------------------------------- dialogs

TEST(Settings, TheSettingsDialogAppliesAndWritesOnOkAndChangesNothingOnCancel)
{
    ASSERT_TRUE(initOk);
    ASSERT_TRUE(MenuEnabled(ZRID_APPOPTIONS)) << "\"&Application...\" is there to be used";
    // What is typed, which button ends the dialog, and whether the entries should then be in
    // force.
    struct Row {
        const char* name;
        const char* button;
        const char* errlim;  // typed
        const char* lambda;
        bool applied;
    };
    // The third row shows that a refused tolerance does not hold back the other fields: 0.5 is not
    // below 0.1, so errlim ends at 1e-12 while the wavelength still becomes 1.1.
    const Row rows[] = {
        {"OK", "IDOK", "2e-10", "0.98", true},
        {"Cancel", "IDCANCEL", "3e-4", "2.5", false},
        {"OK with a silly tolerance resets it", "IDOK", "0.5", "1.1", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from the same values, so what one row applied cannot pass for the result
        // of the next.
        Cmd("app.errlim = 1e-12");
        Cmd("app.defaultlambda = 1.55");
        Cmd("app.msglevel = 1");
        tsSettings.msgLevelWork = 1;
        // With the old file gone, any content found after the dialog was written by it.
        std::remove(settingsFile.c_str());
        // Read anew for each row, because an applied row changes the level.
        const std::string diagnostics = Ask("app.diagnosticlevel");
        const bool shown = DriveDialog(ZRID_APPOPTIONS, [&](wxDialog* d) {
            wxComboBox* diag = dynamic_cast<wxComboBox*>(d->FindWindow(wxXmlResource::GetXRCID("IDC_DIAGNLEVEL")));
            ASSERT_NE(diag, nullptr);
            EXPECT_EQ(diag->GetCount(), 3u);
            // The position in the list is the level itself, so the printed number can be compared
            // with the selection.
            EXPECT_EQ(diag->GetSelection(), std::atoi(diagnostics.c_str())) << "shows the level in force";
            // Picks a level other than the one in force, 2 when it is 1 and otherwise 1, so that
            // an applied change can be told from none.
            diag->SetSelection(diagnostics == "1" ? 2 : 1);
            Type(d, "IDC_ERRLIM", r.errlim);
            Type(d, "IDC_DEFAULTLAMBDA", r.lambda);
            Type(d, "IDC_MSGLEVEL", "3");
            Press(d, r.button);
        });
        ASSERT_TRUE(shown);
        const double typed = std::atof(r.errlim);
        // The three rows give 2e-10 for the accepted value, 1e-12 for Cancel and 1e-12 for the
        // refused 0.5.
        const double wantErrlim = !r.applied ? 1e-12 : (typed < 0.1 ? typed : 1e-12);
        EXPECT_EQ(wgErrLim, wantErrlim);
        // Compared as text, so the typed value has to be spelled the way the query prints it, as
        // "2e-10" is.
        EXPECT_EQ(Ask("app.errlim"), r.applied && typed < 0.1 ? r.errlim : "1e-12");
        EXPECT_EQ(wgDefaultLambda, r.applied ? std::atof(r.lambda) : 1.55);
        EXPECT_EQ(tsMsgLevel, r.applied ? 3 : 1);
        EXPECT_EQ(Ask("app.diagnosticlevel"), r.applied ? (diagnostics == "1" ? "2" : "1") : diagnostics);
        EXPECT_EQ(wgMsgLevel, r.applied ? 3 : 1) << "the calculations' working copy follows at once";
        const std::string conf = ReadFile(settingsFile);
        if (r.applied) {
            EXPECT_NE(conf.find("defaultLambda=" + std::string(r.lambda)), std::string::npos) << conf;
        } else {
            EXPECT_EQ(conf, "") << "Cancel writes nothing";
        }
    }
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    Cmd("app.errlim = 1e-12");
    Cmd("app.defaultlambda = 1.55");
    Cmd("app.msglevel = 1");
    tsSettings.msgLevelWork = 1;
    // The field above was assigned directly, without a command, so the settings are applied
    // explicitly.
    tsApplySettings();
}

TEST(Settings, SetDefaultsInTheDialogActsEvenWhenCancelled)
{
    ASSERT_TRUE(initOk);
    // Both values differ from the defaults expected below, 0 and 1, so that the reset can be seen.
    Cmd("app.moderamcache = 9");
    Cmd("app.msglevel = 4");
    const bool shown = DriveDialog(ZRID_APPOPTIONS, [&](wxDialog* d) {
        // This button leaves the dialog open: its fields are read next, and Cancel is pressed
        // afterwards. The cancel does not bring back 9 and 4.
        Press(d, "IDC_SETDEFAULT");
        wxTextCtrl* t = dynamic_cast<wxTextCtrl*>(d->FindWindow(wxXmlResource::GetXRCID("IDC_MAXVMPCACHESIZE")));
        EXPECT_TRUE(t && t->GetValue() == "0") << "the dialog shows the defaults";
        Press(d, "IDCANCEL");
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Ask("app.moderamcache"), "0");
    EXPECT_EQ(Ask("app.msglevel"), "1");
}

TEST(Settings, TheCommandLineDialogAppliesOnOkAndChangesNothingOnCancel)
{
    ASSERT_TRUE(initOk);
    // The stored look is the command window's from the start.
    const wxColour stored(51, 51, 51);
    // The settings file holds 3355443, which is 0x333333 or 51 in each channel, and 16777215,
    // which is 0xFFFFFF or white. With equal channels the byte order does not matter.
    EXPECT_EQ(app->cmdBgColour, stored);
    EXPECT_EQ(app->getCmdlineWindow()->GetBackgroundColour(), stored);
    EXPECT_EQ(app->getCmdlineWindow()->GetForegroundColour(), *wxWHITE);
    ASSERT_TRUE(MenuEnabled(ZRID_CMDLINEOPTIONS));
    const std::string log = folder + "/session";
    struct Row {
        const char* name;
        const char* button;
        bool applied;
    };
    // Cancel comes first, because its expected values are those from the start, which the OK row
    // then replaces.
    const Row rows[] = {{"Cancel", "IDCANCEL", false}, {"OK", "IDOK", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Filled while the dialog is up, as its controls are gone afterwards. If the preview
        // control is not found, it stays empty and the comparison below fails.
        std::string preview;
        const bool shown = DriveDialog(ZRID_CMDLINEOPTIONS, [&](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Command-line Options");
            if (wxTextCtrl* p = dynamic_cast<wxTextCtrl*>(d->FindWindow(wxXmlResource::GetXRCID("ID_CMDWINPREVIEW"))))
                preview = std::string(p->GetValue().utf8_str());
            Tick(d, "IDC_STOPONERROR", false);
            Tick(d, "IDC_PAUSEONERROR", false);
            Type(d, "IDC_OUTPUTLOGFILE", log.c_str());
            // What the background chooser picks.
            if (zrCommandWindow* w = dynamic_cast<zrCommandWindow*>(d)) w->setBackground(wxColour(10, 40, 90));
            Press(d, r.button);
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(preview, "help app.subnodes[1]");
        // What the dialog set, read back through the published names.
        EXPECT_EQ(Ask("app.stoponerror"), r.applied ? "0" : "1");
        EXPECT_EQ(Ask("app.pauseonerror"), r.applied ? "0" : "1");
        EXPECT_EQ(Ask("app.outputlogfile"), r.applied ? log : "");
        EXPECT_EQ(app->getCmdlineWindow()->GetBackgroundColour(), r.applied ? wxColour(10, 40, 90) : stored);
        EXPECT_EQ(app->cmdBgColour, r.applied ? wxColour(10, 40, 90) : stored);
    }
    // Puts the command settings back directly. The log file name is a character array, so a zero
    // in its first place makes it empty.
    zrCommandSettings& s = zrAppBase::getCommandObj().Settings();
    s.stopOnError = s.pauseOnError = true;
    s.outputLogFile[0] = 0;
}

// ---------------------------------------------------------------- the rib

class Rib : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initOk);
        // Each test works on a fresh copy of the examples, so saving leaves the source tree as it
        // is and nothing an earlier test wrote beside the project remains. The materials are
        // copied next to the waveguides, which keeps the two folders' places relative to each
        // other.
        ex = folder + "/ex";
        std::system(("rm -rf '" + ex + "' && mkdir -p '" + ex +
                     "' && cp -r " ZR_SOURCE_DIR "/examples/waveguides " ZR_SOURCE_DIR "/examples/materials '" + ex +
                     "'")
                        .c_str());
        rib = ex + "/waveguides/si_rib.prj";
        Open();
    }
    void TearDown() override { Cmd("app.closeall()"); }
    void Open()
    {
        // Also used to reopen the project within a test. prj and ev are built anew each time,
        // because the index depends on how many projects are open.
        ASSERT_EQ(Cmd("app.openproject(\"" + rib + "\")"), "");
        prj = "app.subnodes[" + std::to_string(Projects()) + "]";
        ev = prj + ".subnodes[1].evlist";
    }
    // A small solve: four modes of a coarse film-mode-matching model.
    std::string Solve()
    {
        Cmd(ev + ".svp.buff=\"V2 30 0 1\"");
        Cmd(ev + ".mlp.maxnmodes = 4");
        // Just the update's error is returned. The two commands before it set up the model, and
        // the "V2 30 0 1" stored there is what the save test later looks for in the project file.
        return Cmd(ev + ".update()");
    }
    zrProject* Project()
    {
        zrProjectManager* m = zrProjectManager::getProjectManager();
        // The list counts from 1, so the index equal to its size is the last project. The result
        // is null when there is no manager, no project, or a node of another type.
        return m && m->getNodes().size() > 0 ? dynamic_cast<zrProject*>(m->getNodes()[m->getNodes().size()]) : nullptr;
    }
    std::string ex, rib, prj, ev;
};

TEST_F(Rib, RuntimeIsTheDurationOfTheLastCalculation)
{
    // The calculation lies inside the command: its time is positive and no
    // longer than the command's (order relations that hold on any load).
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Solve(), "");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Makes sure that the solve produced modes; otherwise the run time would say nothing about a
    // real calculation.
    ASSERT_NE(Ask(ev + ".nevals()"), "0");
    const double runtime = std::atof(Ask("app.runtime").c_str());
    EXPECT_GT(runtime, 0) << "wall " << wall;
    EXPECT_LE(runtime, wall) << "wall " << wall;
    // Read again later, it is still that calculation's time.
    Pump();
    // Neither the queries nor the pumped events count as calculations, so the number must be
    // exactly the same.
    EXPECT_EQ(std::atof(Ask("app.runtime").c_str()), runtime);
}

TEST_F(Rib, SaveWithoutStateWritesTheProjectAloneAndReopeningSolvesAgain)
{
    ASSERT_EQ(Solve(), "");
    // Kept as printed text, to be compared with what the reopened project gives.
    const std::string modes = Ask(ev + ".nevals()"), neff = Ask(ev + ".list[1].neff()");
    ASSERT_NE(modes, "0");
    zrProject* p = Project();
    ASSERT_NE(p, nullptr);
    // The save command acts on the project selected in the tree, so the selection has to come
    // first.
    ASSERT_TRUE(app->getTreeViewManager()->SelectNode(p));
    // The item follows Save, which is enabled for a project with unsaved changes.
    p->MarkDirty(true);
    ASSERT_TRUE(MenuEnabled(TSID_SAVEWITHOUTSTATE));
    const std::string pack = getCacheFileName(ZRString(rib.c_str())).Chars();
    // Removes a pack that may already be there, so that finding none after the command means the
    // command wrote none.
    std::remove(pack.c_str());
    const ZRString cacheBefore = SFHandler::getCacheDir();
    // The file still has the example's own text here, while the project in memory already holds
    // the values Solve stored. The text must therefore differ after saving.
    const std::string before = ReadFile(rib);
    Menu(TSID_SAVEWITHOUTSTATE);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The command must leave the cache directory as it found it, or later saves would go
    // elsewhere.
    EXPECT_STREQ(SFHandler::getCacheDir().Chars(), cacheBefore.Chars());
    EXPECT_NE(ReadFile(rib), before) << "the project was written";
    EXPECT_NE(ReadFile(rib).find("V2 30 0 1"), std::string::npos);
    EXPECT_FALSE(Exists(pack)) << "no state pack beside it";
    EXPECT_FALSE(MenuEnabled(TSID_SAVEWITHOUTSTATE)) << "saved: follows the Save item";

    // Closing drops the modes held in memory, and there is no pack to load them from. The update
    // after reopening therefore has to solve again, from the model values stored in the project
    // file, and arrive at the same count and index.
    Cmd("app.closeall()");
    Open();
    EXPECT_EQ(Cmd(ev + ".update()"), "");
    EXPECT_EQ(Ask(ev + ".nevals()"), modes);
    EXPECT_EQ(Ask(ev + ".list[1].neff()"), neff);

    // The ordinary Save of the same project does write the pack.
    p = Project();
    // p was fetched again above, since closing the projects ended the one it pointed to. The
    // reopened project must also be selected anew.
    ASSERT_TRUE(app->getTreeViewManager()->SelectNode(p));
    p->MarkDirty(true);
    Menu(ZRID_SAVEPROJECT);
    // Also shows that pack names the right file, which gives the earlier check that it was absent
    // its meaning.
    EXPECT_TRUE(Exists(pack));
}

}  // namespace
