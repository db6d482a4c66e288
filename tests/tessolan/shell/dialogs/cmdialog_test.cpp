// Dialogs that edit published values by command: what a confirmed dialog
// runs, character for character, and what reaches the object.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "guitoolkit.h"
#include "tessolan/shell/cmdialog.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrpublish.h"

namespace {

using cx = std::complex<double>;

std::vector<std::string> gCmBoxes;
wxFrame* gCmParent = nullptr;
char gCmModuleTag;
std::string gCmChapter;

int CmRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gCmBoxes.push_back(std::string(text.utf8_str()));
    return wxOK;
}

class CmGuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_tessolan_shell_dialogs", CmRecordBox));
        gCmParent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(200, 100));
        std::ifstream in(ZR_TEST_DATA_DIR "/shell/CMTEST.xrc");
        std::stringstream ss;
        ss << in.rdbuf();
        gCmChapter = ss.str();
        ASSERT_FALSE(gCmChapter.empty());
        auto* module = reinterpret_cast<zrname__*>(&gCmModuleTag);
        zrRegisterResource(module, "XRCDATA", "CMTEST", gCmChapter.data(), gCmChapter.size());
        ASSERT_TRUE(zrLoadResourceChapter("CMTEST", "XRCDATA", nullptr, module));
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        gCmParent->Destroy();
        for (int i = 0; i < 3; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        wxEntryCleanup();
    }

private:
    bool started = false;
};

::testing::Environment* const gCmEnv = ::testing::AddGlobalTestEnvironment(new CmGuiEnvironment);

void CmPump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// One member of each bound kind.
class CmTarget : public ZRObject {
public:
    static inline zrClassInfo cinfo{"CmTarget", &ZRObject::cinfo_ZRObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }

    CmTarget() { std::strcpy(buf, "ab"); }

    double d = 1.0;
    float f = 0.5f;
    cx z{1, 2};
    int i = 3;
    short sh = 4;
    bool b = false;
    char buf[8];
    ZRString s{"old"};
    zrParameter<double> p{2.0};
    zrParameter<int> pi{5};
    zrParameter<cx> pc{cx(1, 1)};

    void OnPublish() override
    {
        ZRObject::OnPublish();
        PublishVar("d", d, "", false);
        PublishVar("f", f, "", false);
        PublishVar("z", z, "", false);
        PublishVar("i", i, "", false);
        PublishVar("sh", sh, "", false);
        PublishVar("b", b, "", false);
        PublishVar("buf", buf, int(sizeof buf), "", false);
        PublishVar("s", s, "", false);
        PublishContainerParameter<double> cp(p);
        PublishObj("p", cp, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerParameter<int> cpi(pi);
        PublishObj("pi", cpi, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerParameter<cx> cpc(pc);
        PublishObj("pc", cpc, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    void SetParam(ZRCommandElt& e, const char* v, const char* n) override { zrStoreParam(e, v, n); }
};

// Runs statements on the one root "t" and records each before it runs.
class CmRecorder : public ZRCommandBase {
public:
    CmTarget* root = nullptr;
    std::vector<std::string> statements;
    ZRObject* FindInApp(const char* name) override { return std::strcmp(name, "t") == 0 ? root : nullptr; }
    bool IsKeyword(const char* name) override { return std::strcmp(name, "t") == 0; }
    bool OnParseCommand(const char* statement, const char*, int mode) override
    {
        if (mode == 1) statements.push_back(statement);
        return true;
    }
};

// Counts the property-change events a dialog raises.
class CmEventCounter : public zrEventListener {
public:
    int propChanged = 0;
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == ZREVT_PROPCHANGED) ++propChanged;
    }
};

class CmDialogBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        gCmBoxes.clear();
        w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(cx(3, 0));
        target.SetNameSpace(&space);
        commands.root = &target;
        counter.ListenTo(source);
    }
    void TearDown() override
    {
        counter.RemoveSource(source);
        zrerr().reset();
        CmPump();
    }

    CMDialog* Make() { return new CMDialog(gCmParent, "IDD_CMTEST", &commands, &space, &source); }
    static void Type(CMDialog& d, const char* control, const char* text)
    {
        auto* t = wxDynamicCast(d.FindChild(control), wxTextCtrl);
        ASSERT_NE(t, nullptr) << control;
        t->SetValue(wxString::FromUTF8(text));  // as typed: the control reports its change
        t->MarkDirty();
    }
    static std::string Shown(CMDialog& d, const char* control)
    {
        wxString text;
        d.GetDlgItemText(control, text);
        return std::string(text.utf8_str());
    }
    static void Click(CMDialog& d, const char* button)
    {
        wxWindow* b = d.FindChild(button);
        ASSERT_NE(b, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }

    zrNameSpace space;
    zrNamedVariable* w = nullptr;
    CmTarget target;
    CmRecorder commands;
    zrEventSource source;
    CmEventCounter counter;
};

TEST_F(CmDialogBinding, ConfirmedEditsRunAsOneCommandText)
{
    const struct {
        const char* name;
        const char* path;
        const char* control;
        bool formatted;
        const char* typed;  // null: leave the field as shown
        std::function<void(CmTarget&)> before;
        const char* text;  // what OK runs
        std::function<bool(const CmTarget&)> after;
    } cases[] = {
        {"double", "t.d", "txtD", true, "1.55", nullptr, "t.d=1.55;", [](const CmTarget& t) { return t.d == 1.55; }},
        {"double with more digits than the field shows", "t.d", "txtD", true, "1.2345678912345678", nullptr,
         "t.d=1.234567891234568;", [](const CmTarget& t) { return t.d == 1.2345678912345678; }},
        {"float", "t.f", "txtF", true, "0.1", nullptr, "t.f=0.1;", [](const CmTarget& t) { return t.f == 0.1f; }},
        {"complex (real and imaginary fields)", "t.z", "rtxtZ", true, "0.25", [](CmTarget& t) { t.z = cx(1, -3); },
         "t.z=(0.25,-3);", [](const CmTarget& t) { return t.z == cx(0.25, -3); }},
        {"int", "t.i", "txtI", false, "-12", nullptr, "t.i=-12;", [](const CmTarget& t) { return t.i == -12; }},
        {"short", "t.sh", "txtSh", false, "300", nullptr, "t.sh=300;", [](const CmTarget& t) { return t.sh == 300; }},
        {"ZRString", "t.s", "txtS", false, "abc", nullptr, "t.s=\"abc\";",
         [](const CmTarget& t) { return std::strcmp(t.s.Chars(), "abc") == 0; }},
        {"text with quote, backslash and line break", "t.s", "txtS", false, "a\"b\\c\nd", nullptr,
         "t.s=\"a\\\"b\\\\c\\nd\";", [](const CmTarget& t) { return std::strcmp(t.s.Chars(), "a\"b\\c\nd") == 0; }},
        {"character buffer", "t.buf", "txtBuf", false, "xyz", nullptr, "t.buf=\"xyz\";",
         [](const CmTarget& t) { return std::strcmp(t.buf, "xyz") == 0; }},
        {"parameter value with all its digits", "t.p", "txtP", true, "1.2345678912", nullptr, "t.p=1.2345678912;",
         [](const CmTarget& t) { return t.p.GetValue() == 1.2345678912; }},
        {"parameter expression", "t.p", "txtP", true, "2*w", nullptr, "t.p=2*w;",
         [](const CmTarget& t) { return t.p.GetValue() == 6.0; }},
        {"parameter that inherits left unset", "t.p", "txtP", true, "",
         [](CmTarget& t) {
             static zrParameter<double> inherited;
             inherited = 4.0;
             t.p.SetParent(&inherited);
         },
         "t.p=;", [](const CmTarget& t) { return t.p.IsUndefined(); }},
        {"int parameter", "t.pi", "txtPI", false, "9", nullptr, "t.pi=9;",
         [](const CmTarget& t) { return t.pi.GetValue() == 9; }},
        {"nothing changed", "t.d", "txtD", true, nullptr, nullptr, "", [](const CmTarget& t) { return t.d == 1.0; }},
        {"the same value typed again", "t.i", "txtI", false, "3", nullptr, "",
         [](const CmTarget& t) { return t.i == 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = CmTarget();
        target.SetNameSpace(&space);
        if (c.before) c.before(target);
        commands.statements.clear();
        counter.propChanged = 0;
        zrerr().reset();
        CMDialog* d = Make();
        if (c.formatted)
            d->ConnectPV(ZRString(c.path), c.control, "%.14g");
        else
            d->ConnectPV(ZRString(c.path), c.control);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(d->ValueCount(), 1);
        static_cast<DDialogB*>(d)->SetupWindow();
        if (c.typed) Type(*d, c.control, c.typed);
        Click(*d, "IDOK");
        EXPECT_TRUE(gCmBoxes.empty()) << (gCmBoxes.empty() ? "" : gCmBoxes[0]);
        EXPECT_EQ(d->GetCloseCode(), 1);
        EXPECT_STREQ(d->LastCommandText().Chars(), c.text);
        const bool ran = *c.text != 0;
        EXPECT_EQ(commands.statements.size(), ran ? 1u : 0u);
        EXPECT_EQ(counter.propChanged, ran ? 1 : 0);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        if (c.after) {
            EXPECT_TRUE(c.after(target));
        }
        CmPump();
    }
}

// A value the command would refuse keeps the dialog open at OK with the
// text as typed in the message, and nothing of the dialog goes in: the
// other field edited beside it is not sent either.  A value shown as it
// is stored but that no command takes (a NaN) is refused the same way.
TEST_F(CmDialogBinding, ARefusedValueKeepsTheDialogOpenAndSendsNothing)
{
    const struct {
        const char* name;
        const char* path;
        const char* control;
        const char* typed;  // null: left as shown
        std::function<void(CmTarget&)> before;
        const char* says;
    } cases[] = {
        {"not a number", "t.i", "txtI", "abc", nullptr, "i = \"abc\" is not a number"},
        {"a fraction for a count", "t.i", "txtI", "2.5", nullptr, "i = 2.5 is not a whole number"},
        {"a fraction for an int parameter", "t.pi", "txtPI", "2.5", nullptr, "pi = 2.5 is not a whole number"},
        {"an expression with no finite value", "t.p", "txtP", "1/0", nullptr,
         "p = \"1/0\" is not a number (as an expression: p = 1/0 cannot be evaluated: division by zero)"},
        // An empty text unsets a parameter: one that inherits nothing would
        // be computed with 0.
        {"an empty parameter that inherits nothing", "t.p", "txtP", "", nullptr, "p = \"\" is not a number"},
        {"a stored NaN left as shown", "t.d", "txtD", nullptr,
         [](CmTarget& t) { t.d = std::numeric_limits<double>::quiet_NaN(); },
         "d = nan is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = CmTarget();
        target.SetNameSpace(&space);
        if (c.before) c.before(target);
        const CmTarget was = target;
        commands.statements.clear();
        gCmBoxes.clear();
        CMDialog* d = Make();
        d->ConnectPV(ZRString("t.s"), "txtS");
        if (std::strcmp(c.control, "txtI") == 0 || std::strcmp(c.control, "txtPI") == 0)
            d->ConnectPV(ZRString(c.path), c.control);
        else
            d->ConnectPV(ZRString(c.path), c.control, "%.14g");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        static_cast<DDialogB*>(d)->SetupWindow();
        Type(*d, "txtS", "new");
        if (c.typed) Type(*d, c.control, c.typed);
        Click(*d, "IDOK");
        ASSERT_EQ(gCmBoxes.size(), 1u);
        EXPECT_NE(gCmBoxes[0].find(c.says), std::string::npos) << gCmBoxes[0];
        EXPECT_EQ(d->GetCloseCode(), 2) << "OK closed the dialog";
        EXPECT_FALSE(d->IsBeingDeleted());
        EXPECT_TRUE(commands.statements.empty()) << commands.statements.front();
        EXPECT_STREQ(target.s.Chars(), "old");
        EXPECT_EQ(target.i, was.i);
        EXPECT_EQ(target.pi.GetValue(), was.pi.GetValue());
        EXPECT_EQ(target.p.GetValue(), was.p.GetValue());
        EXPECT_FALSE(target.p.GetVariable()) << "the trial left an expression behind";
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        Click(*d, "IDCANCEL");
        EXPECT_TRUE(commands.statements.empty());
        CmPump();
    }
}

TEST_F(CmDialogBinding, ShownValuesTrackTheObject)
{
    // A buffer of eight bytes shows at most seven characters.
    std::strcpy(target.buf, "abcdefg");
    CMDialog* d = Make();
    d->ConnectPV(ZRString("t.buf"), "txtBuf");
    d->ConnectPV(ZRString("t.p"), "txtP", "%.14g");
    target.p = 0.1;
    static_cast<DDialogB*>(d)->SetupWindow();
    EXPECT_EQ(Shown(*d, "txtBuf"), "abcdefg");
    EXPECT_EQ(Shown(*d, "txtP"), "0.1");
    Click(*d, "IDCANCEL");
    EXPECT_EQ(d->GetCloseCode(), 2);
    EXPECT_TRUE(commands.statements.empty());
    CmPump();
}

TEST_F(CmDialogBinding, TwoControlsOnOnePathAssignInBindingOrder)
{
    CMDialog* d = Make();
    d->ConnectPV(ZRString("t.d"), "txtD", "%.14g");
    d->ConnectPV(ZRString("t.d"), "txtD2", "%.14g");
    static_cast<DDialogB*>(d)->SetupWindow();
    Type(*d, "txtD", "2");
    Type(*d, "txtD2", "3");
    Click(*d, "IDOK");
    EXPECT_STREQ(d->LastCommandText().Chars(), "t.d=2;t.d=3;");
    EXPECT_EQ(target.d, 3.0);  // the later one wins
    CmPump();
}

TEST_F(CmDialogBinding, ExpressionWithAStatementSeparatorIsRefused)
{
    for (const char* typed : {"2*w; t.i=99", "2*w\nt.i=99"}) {
        SCOPED_TRACE(typed);
        gCmBoxes.clear();
        commands.statements.clear();
        CMDialog* d = Make();
        d->ConnectPV(ZRString("t.p"), "txtP", "%.14g");
        static_cast<DDialogB*>(d)->SetupWindow();
        Type(*d, "txtP", typed);
        const int openCode = d->GetCloseCode();
        Click(*d, "IDOK");
        ASSERT_EQ(gCmBoxes.size(), 1u);
        EXPECT_NE(gCmBoxes[0].find("txtP"), std::string::npos) << gCmBoxes[0];
        EXPECT_EQ(d->GetCloseCode(), openCode);  // not closed
        EXPECT_EQ(Shown(*d, "txtP"), typed);
        EXPECT_TRUE(commands.statements.empty());
        EXPECT_EQ(target.i, 3);
        EXPECT_EQ(target.p.GetValue(), 2.0);
        Click(*d, "IDCANCEL");
        CmPump();
    }
    // A separator inside quotes is part of the expression text.
    CMDialog* d = Make();
    d->ConnectPV(ZRString("t.s"), "txtS");
    static_cast<DDialogB*>(d)->SetupWindow();
    Type(*d, "txtS", "a;b");
    Click(*d, "IDOK");
    EXPECT_STREQ(d->LastCommandText().Chars(), "t.s=\"a;b\";");
    EXPECT_STREQ(target.s.Chars(), "a;b");
    EXPECT_EQ(target.i, 3);
    CmPump();
}

TEST_F(CmDialogBinding, BindingErrorsAreCodeErrorsAndTheDialogStillOpens)
{
    const struct {
        const char* name;
        const char* path;
        const char* control;
        bool formatted;
        int kept;
    } cases[] = {
        {"complex parameter with a format", "t.pc", "txtPC", true, 1},
        {"path naming nothing", "t.nothing", "txtD", true, 0},
        {"double without a format", "t.d", "txtD", false, 0},
        {"text with a format", "t.s", "txtS", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zrerr().reset();
        CMDialog* d = Make();
        if (c.formatted)
            d->ConnectPV(ZRString(c.path), c.control, "%.14g");
        else
            d->ConnectPV(ZRString(c.path), c.control);
        EXPECT_EQ(int(zrerr()), 507);
        EXPECT_NE(std::string(zrerr().chars()).find("CMDialog::ConnectPV(...)"), std::string::npos) << zrerr().chars();
        EXPECT_EQ(d->ValueCount(), c.kept);
        zrerr().reset();
        static_cast<DDialogB*>(d)->SetupWindow();
        Click(*d, "IDOK");
        EXPECT_EQ(d->GetCloseCode(), 1);
        EXPECT_STREQ(d->LastCommandText().Chars(), "");
        CmPump();
    }
    // A pending error suppresses binding altogether.
    zrerr().set("earlier failure\n");
    CMDialog* d = Make();
    d->ConnectPV(ZRString("t.d"), "txtD", "%.14g");
    EXPECT_EQ(d->ValueCount(), 0);
    zrerr().reset();
    d->Destroy();
    CmPump();
}

TEST_F(CmDialogBinding, ModalRunAppliesOnOkAndFreesItsValues)
{
    CMDialog* d = Make();
    d->ConnectPV(ZRString("t.d"), "txtD", "%.14g");
    bool answered = false;
    wxTheApp->CallAfter([&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) {
                    answered = true;
                    Type(*d, "txtD", "0.75");
                    Click(*d, "IDOK");
                }
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) m->EndModal(-77);
    });
    guard.StartOnce(5000);
    const int code = d->DoExecute();
    ASSERT_TRUE(answered);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(target.d, 0.75);
    EXPECT_EQ(d->ValueCount(), 0);
    CmPump();
}

// The panel form writes to the path its path function names.
ZRString CmRedirect(void*, void* user) { return *static_cast<ZRString*>(user); }

TEST_F(CmDialogBinding, PanelWritesWhereItsPathFunctionSays)
{
    ZRString redirect("t.i");
    auto* panel = new CMPanel(gCmParent, "IDD_CMPANELTEST", CmRedirect, &redirect, &commands, &space, nullptr);
    panel->ConnectPV(ZRString("t.sh"), "txtI");
    static_cast<DDialogB*>(panel)->SetupWindow();
    wxDynamicCast(panel->FindChild("txtI"), wxTextCtrl)->SetValue("17");
    panel->GetData();
    EXPECT_STREQ(panel->LastCommandText().Chars(), "t.i=17;");
    EXPECT_EQ(target.i, 17);
    EXPECT_EQ(target.sh, 4);
    // Each SetData shows the live value again.
    target.sh = 8;
    panel->SetData();
    wxString shown;
    panel->GetDlgItemText("txtI", shown);
    EXPECT_EQ(shown, "8");
    panel->Destroy();
    CmPump();
}

// A command changes a value while the panel shows the old one: reading the
// panel back takes the new value over (the user did not touch that field)
// and sends only what the user edited.
TEST_F(CmDialogBinding, PanelKeepsValuesChangedByCommandsSinceItShowedThem)
{
    auto* panel = new CMPanel(gCmParent, "IDD_CMPANELTEST", nullptr, nullptr, &commands, &space, nullptr);
    panel->ConnectPV(ZRString("t.i"), "txtI");
    panel->ConnectPV(ZRString("t.d"), "txtD", "%.14g");
    static_cast<DDialogB*>(panel)->SetupWindow();
    target.i = 23;  // by a command, the panel still shows the old value
    wxDynamicCast(panel->FindChild("txtD"), wxTextCtrl)->SetValue("0.5");
    panel->GetData();
    EXPECT_STREQ(panel->LastCommandText().Chars(), "t.d=0.5;");
    EXPECT_EQ(target.i, 23);
    EXPECT_EQ(target.d, 0.5);
    wxString shown;
    panel->GetDlgItemText("txtI", shown);
    EXPECT_EQ(shown, "23") << "the field shows the value the command set";
    // An edit of that field afterwards is sent as usual.
    wxDynamicCast(panel->FindChild("txtI"), wxTextCtrl)->SetValue("5");
    panel->GetData();
    EXPECT_STREQ(panel->LastCommandText().Chars(), "t.i=5;");
    EXPECT_EQ(target.i, 5);
    panel->Destroy();
    CmPump();
}

}  // namespace
