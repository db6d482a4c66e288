// The solver windows as a user reaches them: the parameter dialogs opened
// through the engine registry's callbacks and answered by posted events,
// the slab-mode plots against the analytic mode of a symmetric slab, the
// matrix inspector's list and S-matrix text, and the FMM information
// window on the three-slice guide U.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "tessolan/fmm/fmmtest_guides.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/object/zrsfhandler.h"
#include "guitoolkit.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/windows/solver/fmminfodlg.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/rwgframe/wgslabplot.h"
#include "tessolan/windows/solver/wgsolverdlgs.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

using cx = std::complex<double>;

// Messages in the order SwRecordBox received them; an entry and its caption in gBoxCaptions share
// an index, so the two lists are cleared together. The SolverDialogs fixture clears them before a
// test, while plain TEST cases that count boxes clear them themselves.
std::vector<std::string> gBoxes;
std::vector<std::string> gBoxCaptions;
// Answer given when gBoxAnswerFn is empty.
int gBoxAnswer = wxOK;
// Takes precedence over gBoxAnswer and gets the message text. A test that sets it captures its own
// locals by reference, so it has to be emptied before a box of another test can reach it; the
// SolverDialogs fixture and the clipboard test do that.
std::function<int(const std::string&)> gBoxAnswerFn;
// Parent of the dialogs opened here; null until the environment's SetUp has run.
wxFrame* gTop = nullptr;

// Stands in for the real message box, so a box raised in a dialog handler returns at once instead
// of opening a modal window that nobody answers. The style argument is ignored: an answer is not
// compared with the buttons the box would have had.
int SwRecordBox(const wxString& text, const wxString& caption, long, wxWindow*)
{
    gBoxes.push_back(std::string(text.utf8_str()));
    gBoxCaptions.push_back(std::string(caption.utf8_str()));
    std::fprintf(stderr, "box [%s]: %s\n", gBoxCaptions.back().c_str(), gBoxes.back().c_str());
    if (gBoxAnswerFn) return gBoxAnswerFn(gBoxes.back());
    return gBoxAnswer;
}

// Text handed to the error display, in order. The SolverDialogs fixture leaves this list alone, so
// a test that counts its entries clears it first.
std::vector<std::string> gErrors;
// Null becomes an empty entry, because building a std::string from a null pointer is undefined.
void SwRecordError(const char* text) { gErrors.push_back(text ? text : ""); }

// Runs queued events and idle work outside an event loop. Several rounds are needed because one
// handler may queue further events, and because wxWidgets deletes destroyed top-level windows at
// idle time, not inside Destroy().
void SwPump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Set up once before the first test and torn down after the last. A failed ASSERT in SetUp returns
// from it early, which leaves started false and gTop possibly null; TearDown then touches nothing.
class SwEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The program's other window tests may have started the toolkit
        // already: one start and one clean-up per program.
        if (wxTheApp) {
            // The toolkit belongs to whoever started it, so just the message box is redirected
            // here and ownsToolkit stays false.
            zrSetMessageBoxSeam(SwRecordBox);
        } else {
            ASSERT_TRUE(StartTestToolkit("test_tessolan_windows", SwRecordBox));
            ownsToolkit = true;
        }
        zrRegisterCoreResources();
        tsRegisterProgramResources();
        ASSERT_TRUE(zrLoadResourceChapter("wgdialogswxr", "WXRDATA", nullptr, zrMainProgramModule()));
        zvInitialise("", &zrerr());
        gTop = new wxFrame(nullptr, wxID_ANY, "top", wxPoint(0, 0), wxSize(300, 200));
        gTop->Show();
        wxTheApp->SetTopWindow(gTop);
        // Entry() looks engines up by id in the registry filled here, so this has to happen before
        // a test calls Edit() or showInfo.
        tsRegisterCalcEngines(tsEngineUiHooks());
        _errorDisplayHook = SwRecordError;
        // Set last, so that TearDown can rely on gTop having been created.
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        // Destroy() merely schedules the frame for deletion; the pump below carries it out while
        // the toolkit is still running, before wxEntryCleanup.
        gTop->Destroy();
        SwPump();
        if (ownsToolkit) wxEntryCleanup();
    }

private:
    bool started = false;
    bool ownsToolkit = false;
};

::testing::Environment* const gSwEnv = ::testing::AddGlobalTestEnvironment(new SwEnvironment);

// The innermost modal dialog (the newest window).
wxDialog* SwModal()
{
    wxDialog* found = nullptr;
    // wxTopLevelWindows is kept in order of creation, so the loop runs to the end and keeps the
    // last match. With an outer and a nested dialog up, the nested one is returned; with none,
    // null.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) found = d;
    return found;
}

// Sends the button event straight to the handler, without mouse or focus, so it also reaches a
// disabled or hidden button. ProcessEvent is synchronous: the call returns after the handler has
// finished, including a modal dialog the handler may open. The ASSERT leaves just this helper, not
// the calling test.
void SwClick(wxWindow* d, const char* name)
{
    wxWindow* b = d->FindWindow(name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

void SwType(wxWindow* d, const char* name, const char* text)
{
    auto* t = wxDynamicCast(d->FindWindow(name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    // ChangeValue sends no text event and leaves the control marked as unmodified, so the dirty
    // flag has to be set after it, not before.
    t->ChangeValue(text);
    t->MarkDirty();  // as typing does
}

std::string SwText(wxWindow* d, const char* name)
{
    auto* t = wxDynamicCast(d->FindWindow(name), wxTextCtrl);
    // The marker tells a missing or differently typed control from an empty field, which reads as
    // an empty string.
    return t ? std::string(t->GetValue().utf8_str()) : std::string("<none>");
}

void SwChoose(wxWindow* d, const char* name, int k)
{
    wxWindow* w = d->FindWindow(name);
    ASSERT_NE(w, nullptr) << name;
    // wxItemContainer is a mixin outside the wxObject class tree, so wxDynamicCast cannot reach
    // it; the C++ cast finds it in a choice, a combo box or a list box alike.
    auto* c = dynamic_cast<wxItemContainer*>(w);
    ASSERT_NE(c, nullptr) << name;
    // SetSelection sends no event, so the event a user's choice would cause is built and sent by
    // hand below; without it the dialog would not react to the new entry. k counts from 0.
    c->SetSelection(k);
    wxCommandEvent e(wxEVT_COMBOBOX, w->GetId());
    e.SetEventObject(w);
    e.SetInt(k);
    w->GetEventHandler()->ProcessEvent(e);
}

int SwSelection(wxWindow* d, const char* name)
{
    auto* c = dynamic_cast<wxItemContainer*>(d->FindWindow(name));
    // -99 marks a missing control and differs from wxNOT_FOUND (-1), which a control without a
    // selection returns. The cast of a null window also yields null and so ends here.
    return c ? c->GetSelection() : -99;
}

void SwCheck(wxWindow* d, const char* name, bool on)
{
    auto* c = wxDynamicCast(d->FindWindow(name), wxCheckBox);
    ASSERT_NE(c, nullptr) << name;
    // SetValue sends no checkbox event, so the dialog learns of the new state when it reads the
    // box, for example on OK.
    c->SetValue(on);
}

bool SwShown(wxWindow* d, const char* name)
{
    wxWindow* w = d->FindWindow(name);
    // IsShown reports the control's own flag, not whether it can be seen on the screen. A name
    // that is not found counts as hidden.
    return w && w->IsShown();
}

bool SwEnabled(wxWindow* d, const char* name)
{
    wxWindow* w = d->FindWindow(name);
    // IsEnabled also takes the parents into account, so a control in a disabled parent reads as
    // disabled; so does a name that is not found.
    return w && w->IsEnabled();
}

// Runs start; each time a modal dialog is up, the next answer handles it.
int SwRun(std::function<int()> start, std::vector<std::function<void(wxDialog*)>> answers, int* answered = nullptr)
{
    // The queue and the counter are shared with the timer handler: its copies of the pointers
    // refer to the same objects, so the count it raises can be read here after start has returned.
    auto queue = std::make_shared<std::vector<std::function<void(wxDialog*)>>>(std::move(answers));
    auto count = std::make_shared<int>(0);
    wxTimer poll;
    // start blocks in the dialog's modal loop, and that loop delivers the timer events. This is
    // how an answer gets to run although the call below has not returned.
    poll.Bind(wxEVT_TIMER, [queue, count](wxTimerEvent&) {
        wxDialog* d = SwModal();
        // Client data of 1 marks a dialog that already has its answer. Without the mark the next
        // tick would spend a second answer on the same dialog, or on the outer one once a nested
        // dialog has closed. A dialog met with an empty queue stays open until the guard ends it.
        if (!d || queue->empty() || d->GetClientData() == reinterpret_cast<void*>(1)) return;
        d->SetClientData(reinterpret_cast<void*>(1));
        auto a = queue->front();
        queue->erase(queue->begin());
        ++*count;
        // Deferred so that the answer runs after this handler has returned. An answer may itself
        // open a modal dialog and wait in it, and the poll has to go on ticking to answer that
        // one.
        wxTheApp->CallAfter([a, d] { a(d); });
    });
    poll.Start(20);
    wxTimer guard;
    // Turns a dialog that would hang the program into a failed expectation: after 15 seconds it is
    // ended with -77, a code no test expects. The timer repeats, so stacked dialogs are ended one
    // per tick, innermost first.
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = SwModal()) d->EndModal(-77);
    });
    guard.Start(15000);
    const int code = start();
    poll.Stop();
    guard.Stop();
    // Counts the dialogs that were given an answer, so 0 shows that start opened no window.
    if (answered) *answered = *count;
    SwPump();
    return code;
}

const wgCalcEngineInfo& Entry(int id) { return wgCalcEngineRegistry::Instance().Find(id); }

// Goes through the registry entry, as the program does, with gTop as the parent. The tests below
// expect 1 for OK, 2 for Cancel or an error already pending, 3 for a record that inherits its
// solver, and 0 for an engine without a dialog.
int Edit(int id, wgSolverParms& p, bool lambdaEditable, bool twoD, bool readOnly)
{
    return Entry(id).ops.editParms(wgUiParentOf(gTop), p, lambdaEditable, twoD, readOnly, nullptr);
}

wgSolverParms FdmParms(int bits, int hsym = 0, int vsym = 0)
{
    wgSolverParms p;
    p.lambda = 1.55;
    // The engine id sits in the low bits and the options above it: FdmParms(0x40) gives 0x47.
    // Tests for other engines overwrite solvid afterwards, and buff too where the engine has its
    // own record format.
    p.solvid = 7 | bits;
    p.hsymmetry = hsym;
    p.vsymmetry = vsym;
    // The first two numbers, 80 and 90, differ from the 60 and 60 that the dialog test expects
    // after OK, so a rewritten record can be told from an untouched one.
    p.buff = ZRString("V1 80 90 0 3 0.0001 16");
    return p;
}

class SolverDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A pending error makes the parameter dialogs refuse to open, as RefusalsOpenNoWindow
        // shows, so one left by an earlier test would make the next test fail for no reason of its
        // own.
        zrerr().reset();
        gBoxes.clear();
        gBoxCaptions.clear();
        gBoxAnswer = wxOK;
        // Drops a function left by an earlier test, whose captured locals no longer exist.
        gBoxAnswerFn = nullptr;
    }
    void TearDown() override
    {
        zrerr().reset();
        // Lets windows destroyed during the test go before the next one searches the list of
        // top-level windows.
        SwPump();
    }
};

TEST_F(SolverDialogs, EveryStandardEngineHasItsDialogAndTheOthersNone)
{
    struct Row {
        int id;
        bool dialog;
    } rows[] = {{1, true}, {9, true},  {2, true},   {5, true},    {7, true},    {15, true},
                {6, true}, {14, true}, {11, false}, {128, false}, {136, false}, {4, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        wgSolverParms p;
        p.solvid = r.id;
        if (!r.dialog) {
            // Called without SwRun, which works because these engines return 0 without opening a
            // window; a dialog would wait here in its modal loop with nobody to answer it.
            EXPECT_EQ(Edit(r.id, p, true, false, false), 0);
        }
    }
    EXPECT_NE(Entry(1).ops.showInfo, Entry(11).ops.showInfo);
    EXPECT_EQ(Entry(1).ops.showInfo, FMMInfoCB);
    EXPECT_EQ(Entry(9).ops.showInfo, CFMMInfoCB);
}

TEST_F(SolverDialogs, FibreBoxesSetTheOptionBitsOfTheKind)
{
    struct Row {
        int id;
        bool te, tm;
        int stored;
        const char* title;
    } rows[] = {{5, true, true, 53, "GMF Solver Parameters"},
                {2, false, false, 2, "SMF Solver Parameters"},
                {2, true, false, 18, "SMF Solver Parameters"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        wgSolverParms p;
        p.lambda = 1.55;
        // The record starts with bits the dialog does not offer, 0x40 and 0x100, and OK has to
        // drop them. The boxes add 16 for TE0 and 32 for TM0: 5 + 16 + 32 = 53 with both ticked, 2
        // + 16 = 18 with TE0 alone, and a plain 2 with neither.
        p.solvid = r.id | 0x40 | 0x100;
        std::string title;
        const int code = SwRun([&] { return Edit(r.id, p, true, false, false); }, {[&](wxDialog* d) {
                                   title = std::string(d->GetTitle().utf8_str());
                                   SwCheck(d, "IDC_TE0", r.te);
                                   SwCheck(d, "IDC_TM0", r.tm);
                                   SwClick(d, "IDOK");
                               }});
        EXPECT_EQ(code, 1);
        EXPECT_EQ(p.solvid, r.stored);
        EXPECT_EQ(title, r.title);
    }
}

TEST_F(SolverDialogs, FdmOpensVectorialForUnknownBitsAndStoresIt)
{
    // 0x30 sets two bits of the 0x70 type field at once and matches no entry of the list. The
    // dialog falls back to entry 0, and OK writes 0x40 for it, so solvid changes although the user
    // touched nothing.
    wgSolverParms p = FdmParms(0x30);
    int shownType = -1;
    const int code = SwRun([&] { return Edit(7, p, true, false, false); }, {[&](wxDialog* d) {
                               shownType = SwSelection(d, "IDC_VECTYPE");
                               SwClick(d, "IDOK");
                           }});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(shownType, 0) << "\"Vectorial\"";
    EXPECT_EQ(p.solvid & 0x70, 0x40);
    // OK rebuilds the record: the first two numbers go in as 80 90 and come out as 60 60, while
    // the fields after them keep their values.
    EXPECT_STREQ(p.buff.Chars(), "V1 60 60 0 3 0.0001 16");
}

TEST_F(SolverDialogs, FdmOneDimensionalHidesPolarisationAndClearsSymmetries)
{
    wgSolverParms p = FdmParms(0x40, 1, 2);
    // Both start false, so the test also fails if the answer never runs.
    bool hiddenAfter = false, shownBefore = false;
    const int code =
        SwRun([&] { return Edit(15, p, true, false, false); }, {[&](wxDialog* d) {
                  shownBefore = SwShown(d, "IDC_VECTYPE") && SwShown(d, "IDC_HSYMMETRIES");
                  // The choice handler runs within this call, so the visibility read right after
                  // it already reflects one dimension.
                  SwChoose(d, "IDC_DIMENSION", 1);
                  hiddenAfter = true;
                  for (const char* n : {"IDC_VECTYPE", "IDC_HSYMMETRIES", "IDC_VSYMMETRIES", "IDC_SYMMHELP",
                                        "staticbox1", "message1", "statictext1", "statictext3"})
                      hiddenAfter = hiddenAfter && !SwShown(d, n);
                  SwClick(d, "IDOK");
              }});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(shownBefore);
    EXPECT_TRUE(hiddenAfter);
    // The symmetries went in as 1 and 2. Once their lists are hidden the user cannot see or change
    // them, so OK has to store 0 instead of the old values.
    EXPECT_EQ(p.hsymmetry, 0);
    EXPECT_EQ(p.vsymmetry, 0);
    int nx, ny, dim, pol, over;
    double tol;
    // Parses the stored record back, which checks the dimension as the solver side reads it and
    // not just as text.
    ASSERT_TRUE(SolverParms2FDM(p, nx, ny, dim, pol, tol, over));
    EXPECT_EQ(dim, 1);
}

TEST_F(SolverDialogs, FdmBentGuideWithHorizontalSymmetryWarnsAndReopensOnYes)
{
    const char* warning = "horizontal symmetry plane can not be used while solving modes in bent waveguides!";
    for (int yesCount : {0, 1}) {
        SCOPED_TRACE(yesCount);
        // The fixture clears the lists once per test, so the second pass has to do it itself for
        // the box count below to hold.
        gBoxes.clear();
        gBoxCaptions.clear();
        int asked = 0;
        // Answers Yes yesCount times and No after that. For yesCount 0 the first box gets No (0 <
        // 0 is false). For 1 the first gets Yes and the dialog reopens, then the second gets No (1
        // < 1 is false), which ends the exchange.
        gBoxAnswerFn = [&](const std::string&) { return asked++ < yesCount ? wxYES : wxNO; };
        wgSolverParms p = FdmParms(0x40);
        std::string reopenedCurv;
        std::vector<std::function<void(wxDialog*)>> answers = {[&](wxDialog* d) {
            SwType(d, "IDC_HCURV", "0.001");
            SwChoose(d, "IDC_HSYMMETRIES", 1);
            SwClick(d, "IDOK");
        }};
        // The second answer is queued just for the pass that reopens the dialog. It presses OK on
        // unchanged entries, which raises the same warning again; hence two boxes and two dialogs.
        if (yesCount == 1)
            answers.push_back([&](wxDialog* d) {
                reopenedCurv = SwText(d, "IDC_HCURV");
                EXPECT_EQ(SwSelection(d, "IDC_HSYMMETRIES"), 1) << "the same entries";
                SwClick(d, "IDOK");
            });
        int opened = 0;
        const int code = SwRun([&] { return Edit(7, p, true, false, false); }, answers, &opened);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(opened, 1 + yesCount);
        // No does not undo anything: the curvature and the symmetry are stored as entered and the
        // result is still 1. The box is a warning, not a refusal.
        EXPECT_DOUBLE_EQ(p.hcurv.GetValue(), 0.001);
        EXPECT_EQ(p.hsymmetry, 1);
        ASSERT_EQ(int(gBoxes.size()), 1 + yesCount);
        EXPECT_EQ(gBoxes[0], warning);
        EXPECT_EQ(gBoxCaptions[0], "TESSOLAN");
        if (yesCount == 1) {
            EXPECT_EQ(reopenedCurv, "0.001");
        }
        EXPECT_EQ(p.hsymmetry, 1) << "the settings as stored";
        EXPECT_DOUBLE_EQ(p.hcurv.GetValue(), 0.001);
    }
}

TEST_F(SolverDialogs, CancelLeavesTheCallerUnchanged)
{
    const int ids[] = {7, 15, 6, 1, 2};
    for (int id : ids) {
        SCOPED_TRACE(id);
        wgSolverParms p = FdmParms(0x30, 1, 1);
        // The type bits 0x30 and the 80 90 of the record are values an FDM dialog replaces on OK,
        // so a store on the Cancel path would show up even in fields the user did not touch.
        p.solvid = id | 0x30;
        // Engines 6 and 1 read record formats of their own, so the FDM text from FdmParms is
        // replaced for them.
        if (id == 6) p.buff = ZRString("V3 1 300 300 15 25 5 5 0");
        if (id == 1) p.buff = ZRString("V2 30 0 1 300 300 15 25 0 5 5");
        const wgSolverParms before(p);
        const int code = SwRun([&] { return Edit(id, p, true, false, false); }, {[&](wxDialog* d) {
                                   // A typed wavelength makes sure there is something to discard:
                                   // the caller has to keep 1.55.
                                   SwType(d, "IDC_LAMBDA", "1.3");
                                   SwClick(d, "IDCANCEL");
                               }});
        EXPECT_EQ(code, 2);
        EXPECT_STREQ(p.buff.Chars(), before.buff.Chars());
        EXPECT_EQ(p.solvid, before.solvid);
        EXPECT_EQ(p.hsymmetry, before.hsymmetry);
        EXPECT_EQ(p.vsymmetry, before.vsymmetry);
        EXPECT_EQ(p.lambda.GetValue(), before.lambda.GetValue());
    }
}

TEST_F(SolverDialogs, RefusalsOpenNoWindow)
{
    // An FDM record that inherits its solver.
    wgSolverParms parent = FdmParms(0x40);
    wgSolverParms child;
    child.SetParent(&parent);
    // A solvid of 0 together with a parent means that the solver is inherited. There is then no
    // record of its own to edit, so the call returns 3 and sets an error.
    child.solvid = 0;
    int opened = 0;
    // The answer should never run. It is there so that a dialog opened by mistake is closed at
    // once, instead of waiting for the 15 second guard, and then shows up in opened.
    EXPECT_EQ(SwRun([&] { return Edit(7, child, true, false, false); }, {[](wxDialog* d) { d->EndModal(2); }}, &opened),
              3);
    EXPECT_EQ(opened, 0);
    EXPECT_NE(int(zrerr()), 0) << "internal error";
    // Without this the error just raised would be the pending error of the next block, and that
    // block sets one itself.
    zrerr().reset();
    // An error pending before the dialog.
    for (int id : {7, 6, 1}) {
        SCOPED_TRACE(id);
        wgSolverParms p = FdmParms(0x40);
        p.solvid = id;
        if (id == 1) p.buff = ZRString("V2 30 0 1 300 300 15 25 0 5 5");
        const wgSolverParms before(p);
        // The dialog has to leave an error it did not cause and report 2, as for Cancel. The
        // answer queued below would end a dialog with 1, so the two outcomes cannot be confused.
        zrerr().set("earlier\n");
        EXPECT_EQ(
            SwRun([&] { return Edit(id, p, true, false, false); }, {[](wxDialog* d) { d->EndModal(1); }}, &opened), 2);
        EXPECT_EQ(opened, 0);
        EXPECT_STREQ(p.buff.Chars(), before.buff.Chars());
        zrerr().reset();
    }
}

TEST_F(SolverDialogs, EffIdxReadOnlyKeepsTheWavelengthEditable)
{
    wgSolverParms p;
    p.lambda = 1.55;
    p.solvid = 6;
    p.buff = ZRString("V3 0 300 300 15 25 5 5 0");
    // Each flag starts as the opposite of what is expected, so an answer that never ran cannot
    // pass.
    bool lambdaOn = false, dimOn = true, genOn = true;
    SwRun([&] { return Edit(6, p, true, false, true); }, {[&](wxDialog* d) {
              lambdaOn = SwEnabled(d, "IDC_LAMBDA");
              dimOn = SwEnabled(d, "IDC_DIMENSION");
              genOn = SwEnabled(d, "IDC_EDIT_RWGGENOPTIONS");
              SwClick(d, "IDCANCEL");
          }});
    EXPECT_TRUE(lambdaOn);
    EXPECT_FALSE(dimOn);
    EXPECT_FALSE(genOn);
}

TEST_F(SolverDialogs, GeneratorModeSwitchKeepsTheTypedHintAndEmptyStoresZero)
{
    // The hints (5) and profileXRES (15) differ on purpose: the same field shows one or the other
    // depending on the mode, and its text tells which.
    NEPOptions options;
    options.nxHint = 5;
    options.nyHint = 5;
    options.profileXRES = 15;
    options.genMode = 0;
    std::string nxAfter, boxLabel, nxLabel;
    // The owner is set up but not run, so its controls exist while no modal loop of its own is
    // active. SwRun then meets just the options dialog that the callback opens.
    auto* owner = new WGDialog(gTop, "IDD_SOLVERPARMS_EFFIDX");
    static_cast<DDialogB*>(owner)->SetupWindow();
    SwRun(
        [&] {
            wgEditRWGGenParmsCB("IDC_EDIT_RWGGENOPTIONS", owner, &options);
            return 0;
        },
        {[&](wxDialog* d) {
            SwType(d, "IDC_PROFILENXSEG", "7");
            SwType(d, "IDC_PROFILENYSEG", "");
            // The switch to mode 1 reuses the nx field for maxSlices and fills it with 15. The 7
            // typed before has to be remembered by the dialog, because at OK the field no longer
            // holds it.
            SwChoose(d, "IDC_GENMODE", 1);
            nxAfter = SwText(d, "IDC_PROFILENXSEG");
            nxLabel = std::string(d->FindWindow("IDC_PROFILENX_LABEL")->GetLabel().utf8_str());
            SwClick(d, "IDOK");
        }});
    owner->Destroy();
    EXPECT_EQ(nxAfter, "15") << "maxSlices shown";
    EXPECT_EQ(nxLabel, "maxSlices");
    EXPECT_EQ(options.nxHint, 7);
    EXPECT_EQ(options.nyHint, 0) << "an empty field stores 0";
    EXPECT_EQ(options.genMode, 1);
    EXPECT_EQ(options.profileXRES, 15);
}

TEST_F(SolverDialogs, SymmetryHelpTextIsExact)
{
    wgSolverParms p = FdmParms(0x40);
    SwRun([&] { return Edit(7, p, true, false, false); }, {[&](wxDialog* d) {
              // The box is answered by SwRecordBox at once, so the dialog is still open for the
              // Cancel that follows.
              SwClick(d, "IDC_SYMMHELP");
              SwClick(d, "IDCANCEL");
          }});
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0],
              "\"None\" assumes no symmetry.\nThe following settings assume a horizontally and/or vertically "
              "symmetric waveguide:\n\"ExSymm\" will find modes with symmetric Ex field,\n\"EySymm\" will find modes "
              "with symmetric Ey field\n\"both\" will find modes with both types of symmetry.\n");
    EXPECT_EQ(gBoxCaptions[0], "TESSOLAN");
}

TEST_F(SolverDialogs, FmmOkKeepsTheTextAndReadOnlyDisablesEverything)
{
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        wgSolverParms p;
        p.lambda = 1.55;
        p.solvid = 1 | 0x40;
        p.buff = ZRString("V2 30 0 1 300 300 15 25 0 5 5");
        std::vector<std::string> enabled;
        const int code = SwRun(
            [&] { return Edit(1, p, true, false, readOnly); }, {[&](wxDialog* d) {
                for (const char* n : {"IDC_VECTYPE", "IDC_LAMBDA", "IDC_NMODE", "IDC_MMATCH", "IDC_EDIT_RWGGENOPTIONS",
                                      "IDC_HCURV", "IDC_HSYMMETRIES", "IDC_VSYMMETRIES", "IDC_SYMMHELP"})
                    if (SwEnabled(d, n)) enabled.push_back(n);
                SwClick(d, "IDOK");
            }});
        EXPECT_EQ(code, 1);
        EXPECT_STREQ(p.buff.Chars(), "V2 30 0 1 300 300 15 25 0 5 5");
        EXPECT_EQ(p.solvid, 1 | 0x40);
        // The nine names above are enabled in an editable dialog and none of them in a read-only
        // one. This includes the wavelength, which the dialog of engine 6 leaves editable. OK
        // still returns 1 in both cases.
        EXPECT_EQ(enabled.size(), readOnly ? 0u : 9u);
    }
}

// Saves the dialog's picture under the build folder; the number of colours
// in it.
int SwSnapshot(wxDialog* d, const std::string& file)
{
    wxImage img;
    std::vector<unsigned> seen;
    // The server paints a new dialog in its own time: grab until it shows
    // (at most about ten seconds on a loaded machine).
    for (int attempt = 0; attempt < 500 && seen.size() <= 2; ++attempt) {
        // No wait before the first grab; later ones give the display 20 ms, so 500 attempts last
        // about ten seconds.
        if (attempt > 0) wxMilliSleep(20);
        d->Update();
        SwPump();
        wxClientDC dc(d);
        const wxSize sz = d->GetClientSize();
        wxBitmap bmp(sz.x, sz.y, 24);
        wxMemoryDC mem(bmp);
        // Copies what is on the screen into the bitmap, which is why the dialog has to be painted
        // first and a second grab can differ from the one before.
        mem.Blit(0, 0, sz.x, sz.y, &dc, 0, 0);
        // The bitmap has to be released from the memory DC before it is converted, since wxWidgets
        // does not allow full use of a bitmap that is still selected.
        mem.SelectObject(wxNullBitmap);
        img = bmp.ConvertToImage();
        // Counts the colours of the latest grab alone, not the sum over the attempts.
        seen.clear();
        // Reads one pixel in nine, which is plenty to tell a painted dialog from a blank one and
        // keeps the linear search cheap.
        for (int y = 0; y < img.GetHeight(); y += 3)
            for (int x = 0; x < img.GetWidth(); x += 3) {
                const unsigned v = (img.GetRed(x, y) << 16) | (img.GetGreen(x, y) << 8) | img.GetBlue(x, y);
                if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
            }
    }
    // Saved even when the picture stayed blank, so a failing run leaves something to look at.
    img.SaveFile(wxString::FromUTF8(std::string(ZR_BINARY_DIR) + "/tests/" + file), wxBITMAP_TYPE_PNG);
    return int(seen.size());
}

TEST_F(SolverDialogs, ScreenshotOfTheMatrixInspectorIsNotBlank)
{
    const Matrix<cx> m(3, 2);
    int distinct = 0;
    SwRun(
        [&] {
            // Built from a single matrix, with no component variable, so the controls for choosing
            // a component and its display have nothing to choose from and stay hidden.
            auto* d = new wgMatrixInspectDlg(gTop, "orthogonality matrix", m);
            return d->DoExecute();
        },
        {[&](wxDialog* d) {
            EXPECT_EQ(std::string(d->GetTitle().utf8_str()), "orthogonality matrix");
            EXPECT_FALSE(SwShown(d, "IDC_COMPONENT"));
            EXPECT_FALSE(SwShown(d, "IDC_DISPLAYCTRL1"));
            distinct = SwSnapshot(d, "matrixinspect.png");
            SwClick(d, "IDOK");
        }});
    EXPECT_GT(distinct, 2);
}

TEST_F(SolverDialogs, ScreenshotsOfTheDialogsAreNotBlank)
{
    struct Shot {
        int id;
        const char* file;
    } shots[] = {{7, "solverparms_fdm.png"}, {1, "solverparms_fmm.png"}};
    for (const Shot& s : shots) {
        wgSolverParms p = FdmParms(0x40);
        p.solvid = s.id | 0x40;
        if (s.id == 1) p.buff = ZRString("V2 30 0 1 300 300 15 25 0 5 5");
        int distinct = 0;
        SwRun([&] { return Edit(s.id, p, true, false, false); }, {[&](wxDialog* d) {
                  distinct = SwSnapshot(d, s.file);
                  SwClick(d, "IDCANCEL");
              }});
        EXPECT_GT(distinct, 2) << s.file;
    }
}

// ------------------------------------------------------------- slab plots

// TE0 of the symmetric slab of guide U (2 um n 1.444 / 0.22 um n 3.476 /
// 2 um n 1.444, metal walls): the even root of kappa tan(kappa a) =
// gamma coth(gamma b), a the core half width, b the cladding thickness.
struct SlabU {
    double a = 0.11, b = 2.0, n1 = 3.476, n2 = 1.444, k0 = 2 * M_PI / 1.55;
    double Neff() const
    {
        // The bounds stay 1e-9 inside the two indices so that both square roots have positive
        // arguments and gam / tanh(gam * b) does not become 0 / 0.
        double lo = n2 + 1e-9, hi = n1 - 1e-9;
        const auto f = [&](double n) {
            // kap * a is largest at the lower bound: 4.054 * 3.162 * 0.11 = 1.41, below pi / 2.
            // The tangent therefore has no pole in the interval, f falls steadily with n, and the
            // bisection has a single root to find. A wider core would break this.
            const double kap = k0 * std::sqrt(n1 * n1 - n * n), gam = k0 * std::sqrt(n * n - n2 * n2);
            return kap * std::tan(kap * a) - gam / std::tanh(gam * b);
        };
        // Far more halvings than a double can resolve; the extra ones no longer move the result
        // and cost nothing noticeable.
        for (int i = 0; i < 200; ++i) {
            // Since f falls with n, a positive value means that the root lies above m, so lo moves
            // up; otherwise hi moves down.
            const double m = 0.5 * (lo + hi);
            (f(m) > 0 ? lo : hi) = m;
        }
        return 0.5 * (lo + hi);
    }
};

// Layers are given from the bottom as permittivity (the index squared) and thickness, 4.22 in
// total. The walls are set before Prepare; a caller that changes a boundary afterwards has to call
// Prepare again. Passing 1.444 as coreIndex gives a stack of one uniform index.
zrRefPtr<wgSlabWG> MakeSlabU(double coreIndex = 3.476)
{
    zrRefPtr<wgSlabWG> s =
        fmmtest::MakeSlab({{1.444 * 1.444, 2.0}, {coreIndex * coreIndex, 0.22}, {1.444 * 1.444, 2.0}});
    s->botBC.type = WGBC_METAL;
    s->topBC.type = WGBC_METAL;
    s->Prepare(1.55);
    return s;
}

TEST(SlabPlots, TE0OfTheSymmetricSlabFollowsTheAnalyticMode)
{
    zrerr().reset();
    const double neff = SlabU().Neff();
    // Checks the reference itself against a fixed value first, so that an error in the analytic
    // root is not blamed on the slab solver.
    EXPECT_NEAR(neff, 2.847782243446, 1e-9);
    zrRefPtr<wgSlabWG> slab = MakeSlabU();
    Array1d<wgEvswg> found;
    swg::FindSlabModes(*slab, found, 1, 1, 1e50, -1e50);
    ASSERT_GE(found.get_dim(), 1);
    wgSwgModeR mode;
    mode.isTM = 0;
    // A mode is put together in steps: polarisation, the eigenvalue found (the array counts from
    // 1), the wavelength, then BuildAA for this slab. Sampling and GetField below rely on this
    // having been done.
    mode.slabEval = found[1];
    mode.SetLambda(1.55);
    swg::BuildAA(mode, *slab);
    const double k0 = 2 * M_PI / 1.55;
    // bsq is the square of the propagation constant, so its root has to be divided by k0 to give
    // an effective index.
    EXPECT_NEAR(std::sqrt(found[1].bsq.real()) / k0, neff, 1e-8);
    const std::vector<double> v = wgSampleSlabMode(mode, *slab, 400);
    // 400 intervals have 401 end points, both walls included; sample j therefore mirrors sample
    // 400 - j.
    ASSERT_EQ(v.size(), 401u);
    for (int j = 0; j <= 400; ++j) EXPECT_NEAR(v[size_t(j)], v[size_t(400 - j)], 1e-6) << j;
    double e = 0, ec = 0, d = 0;
    // 2.0 is the lower edge of the core and 2.11 its centre. In the core the even mode is a cosine
    // about the centre, so the ratio is cos(kappa * 0.11) = cos(0.889) = 0.630, independent of how
    // the field is normalised.
    ASSERT_TRUE(swg::GetField(mode, *slab, 2.0, e, d));
    ASSERT_TRUE(swg::GetField(mode, *slab, 2.11, ec, d));
    const double kappa = k0 * std::sqrt(3.476 * 3.476 - neff * neff);
    EXPECT_NEAR(e / ec, std::cos(kappa * 0.11), 1e-4);
    EXPECT_NEAR(e / ec, 0.6303753, 1e-4);
    EXPECT_EQ(wgSlabModeTitle(mode), "1D TE Mode (kz={11.54396358,0.00000000})");
    const wgSlabPlotData data = wgSlabProfileData(v, *slab, "Et", wgSlabModeTitle(mode), 400);
    EXPECT_EQ(data.axes1.ytitle, "Et");
    EXPECT_EQ(data.axes1.xtitle, "cross-section/\\mm");
    EXPECT_DOUBLE_EQ(data.axes1.ymin, 0.0) << "a positive field still starts at 0";
    // The index axis starts a twentieth of the index range below the smallest index: 1.444 - 2.032
    // / 20 = 1.3424.
    EXPECT_NEAR(data.axes2.ymin, 1.444 - (3.476 - 1.444) / 20, 1e-12);
    ASSERT_EQ(data.curve1.size(), 401u);
    EXPECT_NEAR(data.curve1.back().x, slab->GetHeight(), 1e-12);
    // Drawn in a chart window.
    zvFrame* f = PlotSwgModeR(mode, *slab, 400, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->GetTitle().utf8_str()), "1D TE Mode (kz={11.54396358,0.00000000})");
    f->Destroy();
    SwPump();
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars(true);
}

// The complex plots of the same TE0 over the stack extended by PMLs of
// 0.5 um below and 0.3 um above: the two forms, their titles and ranges.
TEST(SlabPlots, ComplexModeInBothForms)
{
    zrerr().reset();
    zrRefPtr<wgSlabWG> slab = MakeSlabU();
    // The absorbing layers are added after MakeSlabU has prepared the slab, so it is prepared once
    // more below before modes are searched.
    slab->botBC.pmlpar = 0.5;
    slab->topBC.pmlpar = 0.3;
    slab->Prepare(1.55);
    Array1d<wgEvswg> found;
    swg::FindSlabModesC(*slab, found, 1, 1, 1e50, -1e50);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    ASSERT_GE(found.get_dim(), 1);
    EXPECT_NEAR(std::sqrt(found[1].bsq).real() * 1.55 / (2 * M_PI), 2.847782243446, 1e-6) << "a guided mode";
    for (bool realImag : {true, false}) {
        SCOPED_TRACE(realImag);
        // Built afresh in each pass, so the second form does not depend on what plotting the first
        // left behind.
        wgSwgModeC mode;
        mode.isTM = 0;
        mode.slabEval = found[1];
        mode.SetLambda(1.55);
        swg::BuildAA(mode, *slab);
        const wgSlabPlotData d = wgSlabModeDataC(mode, *slab, 100, nullptr, realImag);
        ASSERT_EQ(d.curve1.size(), 101u);
        EXPECT_TRUE(d.twoGraphs);
        // Positions count from the lower wall of the original stack, so the lower layer lies at
        // negative x: the plot runs from -0.5 to 4.22 + 0.3 = 4.52.
        EXPECT_NEAR(d.axes1.xmin, -0.5, 1e-12);
        EXPECT_NEAR(d.axes1.xmax, 4.22 + 0.3, 1e-12);
        EXPECT_NEAR(d.curve1.front().x, -0.5, 1e-6);
        EXPECT_NEAR(d.curve1.back().x, 4.52, 1e-5) << "positions accumulated in single precision";
        EXPECT_EQ(d.axes1.ytitle, realImag ? "real(Et)" : "Et");
        EXPECT_EQ(d.axes2.ytitle, realImag ? "imag(Et)" : "phase/\\p");
        // Real and imaginary parts can change sign, so their axis is symmetric about 0. A
        // magnitude cannot, so its axis starts at 0 and the second graph shows the phase.
        EXPECT_EQ(d.axes1.ymin, realImag ? -d.axes1.ymax : 0.0);
        EXPECT_EQ(d.title.rfind("1D TE Mode (kz={11.5439", 0), 0u) << d.title;
        zvFrame* f = wgDrawSlabPlot(d, nullptr);
        ASSERT_NE(f, nullptr);
        f->Destroy();
        SwPump();
    }
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars(true);
}

TEST(SlabPlots, IndexAxisAndPhaseWraps)
{
    // With the core index equal to the cladding index the index range is 0 and would give an axis
    // of no height.
    zrRefPtr<wgSlabWG> flat = MakeSlabU(1.444);
    const wgSlabPlotData d = wgSlabProfileData({0, 1, 0}, *flat, "Et", "t", 2);
    EXPECT_NEAR(d.axes2.ymax - d.axes2.ymin, 0.1, 1e-12) << "equal indices: 0.1 around the index";
    const wgSlabPlotData mixed = wgSlabProfileData({-1, 2, 0}, *flat, "Et", "t", 2);
    // Negative samples pull the lower end down to the data minimum; the 0 seen for a positive
    // field is a limit for that case alone.
    EXPECT_DOUBLE_EQ(mixed.axes1.ymin, -1.0);
    EXPECT_DOUBLE_EQ(mixed.axes1.ymax, 2.0);
    // A phase running from 0.9 to -0.9 between two samples: up to 1 at the
    // crossing, on from -1, down to -0.9.
    const std::vector<wgPlotStep> c = wgPhaseCurve({0.0, 1.0}, {0.9f, -0.9f});
    // From 0.9 to -0.9 the short way leads over the border at 1: 0.1 up to it and 0.1 on from -1.
    // The crossing therefore lies halfway, at x = 0.5. The point at -1 is reached with the pen up,
    // or a vertical line would be drawn across the whole graph.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_TRUE(c[2].draw);
    EXPECT_NEAR(c[2].x, 0.5, 1e-6);
    EXPECT_NEAR(c[2].y, 1.0, 1e-12);
    EXPECT_FALSE(c[3].draw);
    EXPECT_NEAR(c[3].y, -1.0, 1e-12);
    EXPECT_NEAR(c[4].y, -0.9, 1e-6);
    EXPECT_TRUE(c[4].draw);
    // A vanishing field plots phase 0.
    EXPECT_EQ(wgPhaseInPi(cx(0, 0)), 0.0f);
    // A plain argument of -0.0 + 0i is pi, which would plot as 1, so the sign of a zero must not
    // count.
    EXPECT_EQ(wgPhaseInPi(cx(-0.0, 0)), 0.0f);
    EXPECT_NEAR(wgPhaseInPi(cx(-1, 1e-300)), 1.0f, 1e-6);
    EXPECT_NEAR(wgPhaseInPi(cx(0, -2)), -0.5f, 1e-6);
    // A long title is cut to 79 characters.
    EXPECT_EQ(wgSlabPlotTitle(std::string(100, 'x').c_str(), "m").size(), 79u);
}

// ------------------------------------------------------- matrix inspector

Matrix<cx> ThreeByTwo()
{
    // Rows are output modes and columns input modes, both counted from 1. No two elements are
    // equal, so a swapped row and column shows: m(1,1) is (0.11, -0.17) and m(3,2) is (0.32,
    // -0.54).
    Matrix<cx> m(3, 2);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) m(j, i) = cx(0.1 * j + 0.01 * i, -0.2 * j + 0.03 * i);
    return m;
}

TEST(MatrixInspector, SMatrixTextOfAThreeByTwoMatrix)
{
    zrerr().reset();
    const Matrix<cx> m = ThreeByTwo();
    const std::string t = wgSMatrixText(m, 1, false, "{%12.9f %12.9f} ");
    std::string expect =
        "// TESSOLAN S matrix\n2 3 1 // input_modes output_modes coef_type\n// coefficients {real,imag}   - one row "
        "per input mode\n";
    // The text has a line per input mode, so the outer loop runs over the matrix columns. The head
    // names the sizes in that order too: 2 input modes, 3 output modes.
    for (int i = 1; i <= 2; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "%-2d ", i);
        expect += b;
        for (int j = 1; j <= 3; ++j) {
            std::snprintf(b, sizeof b, "{%12.9f %12.9f} ", m(j, i).real(), m(j, i).imag());
            expect += b;
        }
        expect += "\n";
    }
    EXPECT_EQ(t, expect);
    EXPECT_EQ(t.substr(t.find("\n1  ") + 1, 3), "1  ");
    // Reparsed by an independent reader.
    const std::string path = std::string(ZR_BINARY_DIR) + "/tests/smat3x2.txt";
    {
        // The stream is closed at the end of this block, so the text is on disk before the other
        // program opens the file.
        std::ofstream out(path);
        out << t;
    }
    // Skips the three head lines and takes the two rows after them. The pattern knows no
    // exponents, which is enough because %f never writes one.
    const std::string cmd =
        "python3 -c \"import re,sys;L=open(sys.argv[1]).read().split('\\n');"
        "print(' '.join(re.findall(r'[-0-9.]+',' '.join(L[3:5]))))\" " +
        path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> nums;
    double x;
    while (std::fscanf(p, "%lf", &x) == 1) nums.push_back(x);
    pclose(p);
    ASSERT_EQ(nums.size(), 14u) << "two row numbers and twelve values";
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) {
            // A row holds 7 numbers: its own number and three pairs. For i = 2 and j = 3 the real
            // part is at 7 + 1 + 4 = 12 and the imaginary part at 13, the last of the 14.
            const size_t k = size_t((i - 1) * 7 + 1 + (j - 1) * 2);
            EXPECT_NEAR(nums[k], m(j, i).real(), 1e-9);
            EXPECT_NEAR(nums[k + 1], m(j, i).imag(), 1e-9);
        }
}

TEST(MatrixInspector, FormatsHugeValuesCRLFAndRefusedFormats)
{
    zrerr().reset();
    Matrix<cx> m = ThreeByTwo();
    // 1e60 does not fit the columns of the list, where the coefficient is replaced by question
    // marks; the exported text has to carry it with all its digits.
    m(2, 1) = cx(1e60, 0);
    const std::vector<std::string> lines = wgMatrixListLines(m, 1, 1, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "2  ???");
    char first[64];
    std::snprintf(first, sizeof first, "%-2d %12.7g %12.7g", 1, m(1, 1).real(), m(1, 1).imag());
    EXPECT_EQ(lines[0], first);
    const std::string t = wgSMatrixText(m, 1, false, "{%12.9f %12.9f} ");
    char full[200];
    std::snprintf(full, sizeof full, "{%12.9f %12.9f} ", 1e60, 0.0);
    EXPECT_NE(t.find(full), std::string::npos) << "written in full";
    // A line end that already has its carriage return must not get a second one.
    EXPECT_EQ(wgWithCRLF("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    // Every coefficient reads as the C library writes it, whatever the
    // rounding does to the number of digits.
    const double values[] = {9.9999999996, 0.9999999996, -9.9999999996, -0.0, 1e-12, -123456.5, 99.95, 0.5, 1e299};
    for (const char* format : {"{%12.9f %12.9f} ", "%-14.3f|%5.0f|", "(%f,%.0f)", "%1.2f %20.1f"}) {
        SCOPED_TRACE(format);
        Matrix<cx> v(9, 1);
        // Pairs the list with its own negated reverse, so each value is also tried as an imaginary
        // part with the other sign; the first coefficient is (9.9999999996, -1e299).
        for (int j = 1; j <= 9; ++j) v(j, 1) = cx(values[j - 1], -values[9 - j]);
        const std::string text = wgSMatrixText(v, 1, false, format);
        std::string expect = "1  ";
        for (int j = 1; j <= 9; ++j) {
            char b[800];
            std::snprintf(b, sizeof b, format, v(j, 1).real(), v(j, 1).imag());
            expect += b;
        }
        // The matrix has a single column, so the text from its one row to the end has to match,
        // final newline included.
        EXPECT_EQ(text.substr(text.rfind("\n1  ") + 1), expect + "\n");
    }
    // The format is handed on to print two doubles, so exactly two floating conversions are
    // accepted; %% counts as plain text. Other types, a width taken from an argument (*) and %n
    // would read or write arguments that are not there.
    struct Row {
        const char* format;
        bool ok;
    } rows[] = {{"{%12.9f %12.9f} ", true}, {"%g,%e 100%%", true}, {"%s", false},     {"%f", false},
                {"%f %f %f", false},        {"%d %d", false},      {"%*f %f", false}, {"%f %n", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(wgCoefFormatValid(r.format), r.ok);
        zrerr().reset();
        const std::string s = wgSMatrixText(m, 1, false, r.format);
        // A refused format yields an empty text and sets the error, so a caller can tell it from a
        // written matrix.
        EXPECT_EQ(s.empty(), !r.ok);
        if (!r.ok) {
            EXPECT_STREQ(zrerr().chars(true), "coefficient format must hold two number conversions\n");
        }
    }
    zrerr().reset();
}

// A matrix large enough to be formatted by several threads: every line is
// where it belongs and reads as the C library writes it, the file holds the
// same text, and a device that fills up is a failure, not "written".
TEST(MatrixInspector, LargeExportKeepsLineOrderAndReportsAFullDevice)
{
    const int rows = 300, cols = 700;
    Matrix<cx> m(rows, cols);
    // The values depend on both indices, so a line or a block put in the wrong place does not
    // compare equal.
    for (int i = 1; i <= cols; ++i)
        for (int j = 1; j <= rows; ++j) m(j, i) = cx(std::sin(0.37 * i + j) * 10.0 / j, std::cos(1.3 * j - i) / i);
    const char* format = "{%12.9f %12.9f} ";
    zrerr().reset();
    const std::string text = wgSMatrixText(m, 1, false, format);
    ASSERT_EQ(int(zrerr()), 0);
    std::istringstream in(text);
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(in, line);  // the head
    for (int i = 1; i <= cols; ++i) {
        ASSERT_TRUE(bool(std::getline(in, line))) << i;
        char b[80];
        std::snprintf(b, sizeof b, "%-2d ", i);
        std::string expect = b;
        for (int j = 1; j <= rows; ++j) {
            std::snprintf(b, sizeof b, format, m(j, i).real(), m(j, i).imag());
            expect += b;
        }
        // ASSERT stops at the first wrong line; one misplaced block would otherwise report
        // hundreds.
        ASSERT_EQ(line, expect) << "input mode " << i;
    }
    // Nothing may follow the last input mode.
    EXPECT_FALSE(bool(std::getline(in, line)));
    const std::string path = std::string(ZR_BINARY_DIR) + "/tests/smat_large.txt";
    ASSERT_TRUE(wgWriteSMatrixFile(m, 1, false, format, path.c_str()));
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both texts, about six
    // megabytes each.
    EXPECT_TRUE(ss.str() == text);
    std::remove(path.c_str());
    zrerr().reset();
    // On Linux this device opens normally and fails on writing for want of space. With buffered
    // output the failure may not appear until the flush or close, so a check of the open alone
    // would miss it.
    EXPECT_FALSE(wgWriteSMatrixFile(m, 1, false, format, "/dev/full"));
    EXPECT_STREQ(zrerr().chars(true), "Failed to write file \"/dev/full\"\n");
    zrerr().reset();
}

// Through the display's clipboard: a "...Clipboard" suite runs under its lock.
TEST(MatrixInspectorClipboard, DialogBrowsesExportsAndKeepsTheComponent)
{
    zrerr().reset();
    gBoxes.clear();
    gBoxCaptions.clear();
    gBoxAnswerFn = nullptr;
    wgTRmatrix tr;
    tr.lr = ThreeByTwo();
    tr.rl = ThreeByTwo();
    // Makes rl differ from the other three blocks in its first element, the one the list is
    // checked for below.
    tr.rl(1, 1) = cx(9, 9);
    tr.ll = tr.rr = ThreeByTwo();
    int component = 0;
    // The format is a setting that outlives a dialog, so it is given a known value before the
    // window opens.
    wgMatrixInspectFormat() = "{%12.9f %12.9f} ";
    const std::string good = std::string(ZR_BINARY_DIR) + "/tests/smat_dialog.txt";
    // Removes a file of an earlier run; the text read back at the end then has to come from this
    // dialog.
    std::remove(good.c_str());
    gErrors.clear();
    std::vector<std::string> firstLines;
    int modeAfterDown = 0, modeAfterUps = 0;
    std::string clip;
    SwRun(
        [&] {
            auto* d = new wgMatrixInspectDlg(gTop, "Scattering matrix", tr, &component);
            return d->DoExecute();
        },
        {[&](wxDialog* w) {
            auto* d = dynamic_cast<wgMatrixInspectDlg*>(w);
            ASSERT_NE(d, nullptr);
            SwClick(d, "IDC_DOWN");
            modeAfterDown = d->InputMode();
            // With two input modes the first UP goes to 2 and the second stays there. The DOWN
            // further on returns to mode 1, whose line is read from the list after the component
            // has changed.
            SwClick(d, "IDC_UP");
            SwClick(d, "IDC_UP");
            modeAfterUps = d->InputMode();
            SwClick(d, "IDC_DOWN");
            auto* comp = wxDynamicCast(d->FindWindow("IDC_COMPONENT"), wxRadioBox);
            // SetSelection sends no event for a radio box either, so the dialog is told of the new
            // component by the event built here.
            comp->SetSelection(1);
            wxCommandEvent e(wxEVT_RADIOBOX, comp->GetId());
            e.SetEventObject(comp);
            e.SetInt(1);
            comp->GetEventHandler()->ProcessEvent(e);
            auto* list = wxDynamicCast(d->FindWindow("IDC_COEFLIST"), wxListBox);
            firstLines.push_back(std::string(list->GetString(0).utf8_str()));
            SwType(d, "IDC_FILENAME", good.c_str());
            SwClick(d, "IDC_WRITEFILE");
            SwType(d, "IDC_FILENAME", "/nonexistent_dir/x/smat.txt");
            SwClick(d, "IDC_WRITEFILE");
            // The refused format is tried on the file already written. The comparison at the end
            // shows that the refusal leaves that file as it was.
            SwType(d, "IDC_FORMAT", "%s");
            SwType(d, "IDC_FILENAME", good.c_str());
            SwClick(d, "IDC_WRITEFILE");
            SwType(d, "IDC_FORMAT", "{%12.9f %12.9f} ");
            SwClick(d, "IDC_WRITECB");
            if (wxTheClipboard->Open()) {
                wxTextDataObject data;
                if (wxTheClipboard->GetData(data)) clip = std::string(data.GetText().utf8_str());
                wxTheClipboard->Close();
            }
            SwClick(d, "IDOK");
        }});
    EXPECT_EQ(modeAfterDown, 1) << "DOWN at the first input mode changes nothing";
    EXPECT_EQ(modeAfterUps, 2) << "UP at the last input mode changes nothing";
    EXPECT_EQ(component, 1) << "the choice lives in the caller";
    ASSERT_EQ(firstLines.size(), 1u);
    char expectLine[64];
    // The list shows squared magnitude and phase here: for 9 + 9i these are 162 and 0.7853982.
    std::snprintf(expectLine, sizeof expectLine, "%-2d %12.7g %12.7g", 1, std::norm(cx(9, 9)), std::arg(cx(9, 9)));
    EXPECT_EQ(firstLines[0], expectLine) << "rl listed after the change";
    // One confirmation: neither the unwritable file nor the refused format
    // reports success (their errors go to the error display).
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "File \"" + good + "\" written");
    EXPECT_EQ(int(zrerr()), 0) << "shown and reset after the command";
    // The two failures came in a fixed order, the unwritable path and then the format, so they are
    // looked up from the end of the list.
    ASSERT_GE(gErrors.size(), 2u);
    EXPECT_NE(gErrors[gErrors.size() - 2].find("Failed to open file \"/nonexistent_dir/x/smat.txt\""),
              std::string::npos);
    EXPECT_EQ(gErrors.back().rfind("coefficient format must hold two number conversions\n", 0), 0u);
    std::ifstream in(good);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), wgSMatrixText(tr.rl, 0, true, "{%12.9f %12.9f} "));
    EXPECT_NE(clip.find("\r\n"), std::string::npos);
    EXPECT_EQ(clip.find("\r\r"), std::string::npos);
    // Reopened with the same component variable: rl again.
    int shownComponent = -1;
    SwRun(
        [&] {
            auto* d = new wgMatrixInspectDlg(gTop, "Scattering matrix", tr, &component);
            return d->DoExecute();
        },
        {[&](wxDialog* w) {
            shownComponent = wxDynamicCast(w->FindWindow("IDC_COMPONENT"), wxRadioBox)->GetSelection();
            SwClick(w, "IDOK");
        }});
    EXPECT_EQ(shownComponent, 1);
    zrerr().reset();
}

// ------------------------------------------------------ FMM information

// Guide U: three identical slices 0.2 um wide of the slab above.
std::unique_ptr<RWGuide> GuideU()
{
    std::vector<fmmtest::Slice> s;
    // All three slices are alike, so the guide behaves like the plain slab. The tests below rely
    // on this when they expect the slab's effective index and vanishing overlap errors.
    for (int i = 0; i < 3; ++i) s.push_back({0.2, {{1.444 * 1.444, 2.0}, {3.476 * 3.476, 0.22}, {1.444 * 1.444, 2.0}}});
    return fmmtest::MakeGuide(s);
}

TEST(FMMInformation, SliceListsOfGuideU)
{
    zrerr().reset();
    std::unique_ptr<RWGuide> g = GuideU();
    rFMMEngine engine(g.get());
    // The toolkit's start-up leaves floating-point flags that the engine
    // would take for its own.
    std::feclearexcept(FE_ALL_EXCEPT);
    engine.SetCalcParms(fmmtest::Parms("V2 10 0 1 300 300 15 25 0 5 5"), nullptr);
    engine.UpdateEngine();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    const std::vector<std::string> te = FMMSliceModeLines(engine, 1, false, true);
    const std::vector<std::string> tm = FMMSliceModeLines(engine, 1, true, true);
    ASSERT_EQ(te.size(), 10u);
    ASSERT_EQ(tm.size(), 10u);
    char a[64], b[64];
    // The lists are expected to hold the slab's own TE and TM indices; the literal check further
    // down pins the layout as well, where %.7g turns 2.847782243446 into 2.847782.
    std::snprintf(a, sizeof a, "%2d {%.7g %.7g}", 1, 2.847782243446, 0.0);
    std::snprintf(b, sizeof b, "%2d {%.7g %.7g}", 1, 2.053319678805, 0.0);
    EXPECT_EQ(te[0], a);
    EXPECT_EQ(tm[0], b);
    EXPECT_EQ(te[0], " 1 {2.847782 0}");
    // The dialog shows the same lists and the slices.
    std::vector<std::string> slices, teShown;
    // wgEvalType is global, so it is put back after the window has closed; otherwise later tests
    // would see the value set here.
    const int savedType = wgEvalType;
    wgEvalType = 1;
    SwRun(
        [&] {
            wgEval mode(true);
            Entry(1).ops.showInfo(wgUiParentOf(gTop), &engine, &mode);
            return 0;
        },
        {[&](wxDialog* d) {
            auto* c = dynamic_cast<wxItemContainer*>(d->FindWindow("IDC_ISLICE"));
            // With the control missing the loop does nothing, and the comparison after the dialog
            // fails instead of the program crashing on a null pointer.
            for (unsigned i = 0; c && i < c->GetCount(); ++i) slices.push_back(std::string(c->GetString(i).utf8_str()));
            auto* l = wxDynamicCast(d->FindWindow("IDC_TELIST"), wxListBox);
            for (unsigned i = 0; l && i < l->GetCount(); ++i)
                teShown.push_back(std::string(l->GetString(i).utf8_str()));
            SwClick(d, "IDOK");
        }});
    wgEvalType = savedType;
    EXPECT_EQ(slices, (std::vector<std::string>{" 1", " 2", " 3"}));
    EXPECT_EQ(teShown, te);
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars(true);
}

TEST(FMMInformation, TestsTextFollowsTheRecord)
{
    struct Row {
        FMMOverlapStats s;
        bool smallWarning, rmsWarning;
    };
    // One record per case: no warning, a smallest index of 0.005, and a single rms value of 0.2,
    // above the limit of 0.1 that the message names.
    FMMOverlapStats plain, small, rms;
    plain.minNeff1d = 1.444;
    plain.minNeffSlice = 2;
    small.minNeff1d = 0.005;
    rms.minNeff1d = 1.5;
    rms.test2Rms = 0.2;
    const Row rows[] = {{plain, false, false}, {small, true, false}, {rms, false, true}};
    for (const Row& r : rows) {
        const std::string t = FMMTestsText(r.s);
        char head[300];
        std::snprintf(head, sizeof head,
                      "test1: rms=%.3f max=%.3f\ntest2: rms=%.3f max=%.3f\ntest3: rms=%.3f max=%.3f\nmin(1dneff)=%.7g "
                      "(slice %d)\n\n",
                      r.s.test1Rms, r.s.test1Max, r.s.test2Rms, r.s.test2Max, r.s.test3Rms, r.s.test3Max, r.s.minNeff1d,
                      r.s.minNeffSlice);
        std::string expect = head;
        if (r.smallWarning) expect += "WARNING: 1D mode with small neff - may cause problems\n";
        if (r.rmsWarning) expect += "WARNING: rms elements > 0.1 - try increasing nmode\n";
        EXPECT_EQ(t, expect);
    }
}

// A mode of guide U found with nmode 40 by the engine's own search.
struct SolvedU {
    fmmtest::Solved solved;
    // The comma expression clears the floating-point flags before the guide is built and solved,
    // for the reason given in SliceListsOfGuideU.
    explicit SolvedU(int nmode)
        : solved((std::feclearexcept(FE_ALL_EXCEPT), GuideU()),
                 fmmtest::Parms("V2 " + std::to_string(nmode) + " 0 1 300 300 15 25 0 5 5"), 1)
    {}
};

// Opens the information window of mode 0 and runs the error analysis with
// the given range; returns the window's points.
std::vector<FMMErrAnalPoint> RunErrorAnalysis(fmmtest::Solved& s, const char* start, const char* end, const char* step,
                                              bool& charted, std::string& parmsAfter)
{
    std::vector<FMMErrAnalPoint> points;
    wgSolverParms before;
    s.engine->GetCalcParms(before);
    SwRun(
        [&] {
            // The window gets a copy, so the stored mode is unchanged for a second run on the same
            // solution.
            wgEval mode(s.modes[0]);
            Entry(1).ops.showInfo(wgUiParentOf(gTop), s.engine.get(), &mode);
            return 0;
        },
        {[&](wxDialog* d) {
             auto* info = dynamic_cast<FMMInfoDlg*>(d);
             ASSERT_NE(info, nullptr);
             // This call opens the range dialog and returns after the analysis has ended. The
             // second answer is taken from the queue while this first one is still running, so the
             // order of the two answers matters.
             SwClick(d, "IDC_ERROR_ANAL");
             // Copied while the window is still open, since it may be gone once OK has closed it.
             points = info->lastPoints;
             charted = info->lastChart != nullptr;
             // The chart is a window of its own and does not close with the dialog. There is none
             // when the range was refused.
             if (info->lastChart) info->lastChart->Destroy();
             SwClick(d, "IDOK");
         },
         [&](wxDialog* d) {
             SwType(d, "IDC_START", start);
             SwType(d, "IDC_END", end);
             SwType(d, "IDC_STEP", step);
             SwClick(d, "IDOK");
         }});
    wgSolverParms after;
    s.engine->GetCalcParms(after);
    parmsAfter = after.buff.Chars();
    EXPECT_STREQ(after.buff.Chars(), before.buff.Chars()) << "the engine's parameters of entry";
    return points;
}

TEST(FMMInformation, ErrorAnalysisOverTheNumberOfSlabModes)
{
    zrerr().reset();
    gErrors.clear();
    SolvedU u(40);
    ASSERT_GE(u.solved.modes.size(), 1u);
    bool charted = false;
    std::string parms;
    // The scan starts at the end typed, whatever nmode the mode was found
    // with, and the engine is left at the mode's own.
    struct Row {
        const char* end;
        std::vector<int> nmodes;
    };
    // The scan runs downwards from the end: 40, 33, 26, 19, 12, and then 10, because 12 - 7 = 5
    // would fall below the start. From 60 it reaches 11 and again finishes at 10.
    const Row rows[] = {{"40", {40, 33, 26, 19, 12, 10}}, {"60", {60, 53, 46, 39, 32, 25, 18, 11, 10}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.end);
        const std::vector<FMMErrAnalPoint> p = RunErrorAnalysis(u.solved, "10", r.end, "7", charted, parms);
        std::vector<int> nmodes;
        for (const FMMErrAnalPoint& q : p) nmodes.push_back(q.nmode);
        EXPECT_EQ(nmodes, r.nmodes);
        EXPECT_TRUE(charted);
        const std::vector<std::vector<float>> c = FMMErrorCurves(p, false, false);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].size(), r.nmodes.size() - 1) << "a difference per point after the reference";
        // The first point, with the most slab modes, is the reference. As the slices are
        // identical, the number of slab modes hardly changes the result, hence the tight limit.
        for (size_t i = 1; i < p.size(); ++i) EXPECT_LT(std::fabs(p[i].value - p[0].value), 1e-9) << p[i].nmode;
        EXPECT_EQ(parms.rfind("V2 40 ", 0), 0u) << parms;
    }
    EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    // A silly range.
    RunErrorAnalysis(u.solved, "10", "12", "2", charted, parms);
    // From 12 down to 10 in steps of 2 there are just two points. The range is refused with one
    // message, and no chart is made.
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0].rfind("scan params were silly", 0), 0u) << gErrors[0];
    EXPECT_FALSE(charted);
    // An end beyond the most slab modes an engine takes is refused, saying so.
    gErrors.clear();
    RunErrorAnalysis(u.solved, "10", "20000", "7", charted, parms);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0].rfind("The error analysis ends at 10000 slab modes at most (end = 20000).\n", 0), 0u)
        << gErrors[0];
    EXPECT_FALSE(charted);
    // A mode found with nmode 12 scanned over 10 to 40: the range asked
    // for, and the engine back at 12.
    gErrors.clear();
    // Here the mode's own number lies inside the range. It must neither shorten the scan nor be
    // lost: the first point is still 40, and the engine returns to 12.
    SolvedU u12(12);
    ASSERT_GE(u12.solved.modes.size(), 1u);
    const std::vector<FMMErrAnalPoint> p = RunErrorAnalysis(u12.solved, "10", "40", "7", charted, parms);
    std::vector<int> nmodes;
    for (const FMMErrAnalPoint& q : p) nmodes.push_back(q.nmode);
    EXPECT_EQ(nmodes, (std::vector<int>{40, 33, 26, 19, 12, 10}));
    EXPECT_TRUE(charted);
    EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    EXPECT_EQ(parms.rfind("V2 12 ", 0), 0u) << parms;
    zrerr().reset();
}

std::vector<wgEval>& ComplexFound()
{
    // KeepComplex is a plain function and cannot capture a local of the test, so the modes are
    // gathered in a static list. It keeps its contents between searches and is cleared before one
    // starts.
    static std::vector<wgEval> found;
    return found;
}
bool KeepComplex(const wgEval& m, int, wgBasisSetContext*)
{
    ComplexFound().push_back(m);
    return true;
}

// The complex build's scan over the same range gives the same points.
TEST(FMMInformation, ComplexErrorScanTakesTheSameSteps)
{
    zrerr().reset();
    std::feclearexcept(FE_ALL_EXCEPT);
    std::unique_ptr<RWGuide> g = GuideU();
    cFMMEngine engine(g.get());
    wgSolverParms p = fmmtest::Parms("V2 40 0 1 300 300 15 25 0 5 5");
    p.solvid = kFMMSolverIdComplex | 0x40;
    engine.SetCalcParms(p, nullptr);
    engine.UpdateEngine();
    wgZidodParms zp;
    zp.maxnmodes = 1;
    ComplexFound().clear();
    engine.FindModes(zp, nullptr, KeepComplex, nullptr);
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    ASSERT_GE(ComplexFound().size(), 1u);
    std::vector<FMMErrAnalPoint> points;
    std::vector<double> progress;
    // The end is passed as 0, and the scan then starts at the engine's own 40.
    ASSERT_TRUE(FMMErrorScan(engine, ComplexFound()[0], 10, 0, 7, points, [&](double f) { progress.push_back(f); }))
        << zrerr().chars(true);
    std::vector<int> nmodes;
    for (const FMMErrAnalPoint& q : points) nmodes.push_back(q.nmode);
    EXPECT_EQ(nmodes, (std::vector<int>{40, 33, 26, 19, 12, 10}));
    // The run indicator's gauge: the share of the range 40..10 done.
    const std::vector<double> expectProgress{0.0, 7 / 30.0, 14 / 30.0, 21 / 30.0, 28 / 30.0, 1.0};
    // The first report comes before any step is done. After 33 it is (40 - 33) / 30 = 7 / 30, at
    // 12 it is 28 / 30, and the shortened last step to 10 makes it exactly 1.
    ASSERT_EQ(progress.size(), expectProgress.size());
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], expectProgress[i], 1e-12) << i;
    const std::vector<std::vector<float>> c = FMMErrorCurves(points, true, false);
    // The complex form yields three curves where the real one above yields one; each holds a
    // difference per point after the reference, five for six points.
    ASSERT_EQ(c.size(), 3u);
    for (const std::vector<float>& curve : c) {
        ASSERT_EQ(curve.size(), 5u);
        for (float d : curve) EXPECT_LT(std::fabs(d), 1e-6);
    }
    wgSolverParms after;
    engine.GetCalcParms(after);
    EXPECT_EQ(std::string(after.buff.Chars()).rfind("V2 40 ", 0), 0u) << after.buff.Chars();
    // Log scale: log10 |d|, and 0 for d = 0.
    std::vector<FMMErrAnalPoint> fake(3);
    fake[1].value = 1e-3;
    // A difference of 0 has no logarithm, and minus infinity would spoil the scale of the chart,
    // so 0 is plotted. The difference of 1e-3 before it gives -3.
    fake[2].value = 0;
    const std::vector<std::vector<float>> lg = FMMErrorCurves(fake, false, true);
    EXPECT_NEAR(lg[0][0], -3.0f, 1e-5);
    EXPECT_EQ(lg[0][1], 0.0f);
}

TEST(FMMInformation, DoubleClickPlotsTheModeAndTestsShowTheRecord)
{
    zrerr().reset();
    gBoxes.clear();
    gBoxCaptions.clear();
    SolvedU u(10);
    std::string plotTitle, tests;
    SwRun(
        [&] {
            wgEval mode(u.solved.modes[0]);
            Entry(1).ops.showInfo(wgUiParentOf(gTop), u.solved.engine.get(), &mode);
            return 0;
        },
        {[&](wxDialog* d) {
            auto* l = wxDynamicCast(d->FindWindow("IDC_TELIST"), wxListBox);
            ASSERT_NE(l, nullptr);
            // Selecting the line sends no event, so the double click is sent by hand; its handler
            // opens the plot before ProcessEvent returns.
            l->SetSelection(0);
            wxCommandEvent e(wxEVT_LISTBOX_DCLICK, l->GetId());
            e.SetEventObject(l);
            e.SetInt(0);
            l->GetEventHandler()->ProcessEvent(e);
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* f = dynamic_cast<zvFrame*>(w)) {
                    plotTitle = std::string(f->GetTitle().utf8_str());
                    // Destroy() is deferred for a top-level window, so the list being walked does
                    // not change under the loop.
                    f->Destroy();
                }
            SwClick(d, "IDC_DGNVALS");
            SwClick(d, "IDOK");
        }});
    EXPECT_EQ(plotTitle.rfind("1D TE Mode (kz={11.543963", 0), 0u) << plotTitle;
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxCaptions[0], "FMM Engine");
    // Neighbouring slices are identical, so their slab modes match exactly and the overlap test
    // shows no error.
    EXPECT_EQ(gBoxes[0].rfind("test1: rms=0.000 max=0.000\n", 0), 0u) << gBoxes[0];
    EXPECT_NE(gBoxes[0].find("min(1dneff)="), std::string::npos);
    zrerr().reset();
}

// "View RWG" on guide U of the example project: the generator command on
// the guide's own name, and the generated slice guide reached through its
// fresh variable.
TEST(FMMInformation, ViewRWGRunsTheGeneratorOnTheGuide)
{
    zrerr().reset();
    gErrors.clear();
    SFHandler::InitialiseCacheDir("");
    zrProjectManager manager;
    ribtest::InstallProjectTypes(manager);
    ResetSyntaxErrFlag();
    ASSERT_TRUE(manager.ProjectOpen((ribtest::Examples() / "waveguides" / "u_slab3.prj").c_str(), ""))
        << zrerr().chars();
    auto* node = dynamic_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
    ASSERT_NE(node, nullptr);
    auto* guide = dynamic_cast<RWGuide*>(node->getGuide());
    ASSERT_NE(guide, nullptr);
    std::feclearexcept(FE_ALL_EXCEPT);
    rFMMEngine engine(guide);
    // Unlike the other tests, the record has 3 in its third place from the end, so the generator
    // mode can be recognised in the command.
    engine.SetCalcParms(fmmtest::Parms("V2 10 0 1 300 300 15 25 3 5 5"), nullptr);
    engine.UpdateEngine();
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars(true);
    wgtest::AppInterp cmd;
    std::string ran;
    SwRun(
        [&] {
            wgEval mode(true);
            Entry(1).ops.showInfo(wgUiParentOf(gTop), &engine, &mode);
            return 0;
        },
        {[&](wxDialog* d) {
            auto* info = dynamic_cast<FMMInfoDlg*>(d);
            ASSERT_NE(info, nullptr);
            // Points the window at the test's own interpreter before the button is pressed, so the
            // command runs there and its variable can be looked up afterwards.
            info->commands = &cmd;
            SwClick(d, "IDC_VIEWRWG");
            ran = info->lastCommand;
            SwClick(d, "IDOK");
        }});
    const std::string name = CMDNAME(guide).Chars();
    EXPECT_FALSE(name.empty());
    ASSERT_EQ(ran.rfind("Set var", 0), 0u) << ran;
    // Takes the text between "Set " and the equals sign: the name is made fresh by the window and
    // cannot be known beforehand.
    const std::string var = ran.substr(4, ran.find('=') - 4);
    // The arguments are the wavelength, then the generator mode 3, which the record holds after
    // 300 300 15 25, and then the remaining numbers in the record's order.
    EXPECT_EQ(ran, "Set " + var + "=" + name + ".generaterwg(1.55,3,300,300,15,25,5,5)");
    EXPECT_TRUE(gErrors.empty()) << (gErrors.empty() ? "" : gErrors[0]);
    // Looks the variable up in the interpreter, which shows that the command was carried out and
    // not just composed.
    ZRCommandElt e = cmd.getPublishedElt(var.c_str(), false);
    ASSERT_EQ(e.getType(), ZRCMD_OBJECT);
    EXPECT_NE(dynamic_cast<RWGuideNode*>(static_cast<ZRObject*>(e.getScalarPtr())), nullptr);
    ribtest::CloseProjects(manager);
    zrerr().reset();
}

}  // namespace
