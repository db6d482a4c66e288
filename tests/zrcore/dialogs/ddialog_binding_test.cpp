// The data binding driven through the test dialog: every binding kind is
// filled from its variable, edited as a user would, and read back on OK;
// on Cancel nothing is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_run.h"
#include "gui_env.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrchoice.h"

namespace {

// Drives a fresh test dialog through bind, set-up, edit and close, comparing the control, the
// variable, the dirty flag and the close code on the way. A table of rows holds these steps as
// callables, one row per kind of binding, and two tests walk it; the other tests cover precision,
// refused text, expressions, locale, radio buttons, button handlers, colour and event suppression.
// The order matters: variables are connected first, SetupWindow then fills the controls, and only
// after that can an edit count. Bindings write back into the connected variables at close, so
// these have to be alive until then. Recorded message boxes are shared through testgui and cleared
// by Reset.
struct Vars {
    bool b = false;
    int i = 0;
    short s = 0;
    double d = 0;
    float f = 0;
    std::complex<double> c;
    // Six bytes hold five characters and the terminating zero, which is why the row that types
    // "abcdefghij" expects "abcde".
    char buf[6] = "abc";
    ZRString str;
    int flag = 0;
    zrParameter<int> pi;
    zrParameter<double> pd;
    zrParameter<float> pf;
    // Parent of pi in the inherited row: once pi is unset, its value is read from here.
    zrParameter<int> parent;
};

// Looks the control up by window name and casts by wx run-time class, so a control of another
// class gives null just like a missing one. The check is an EXPECT because gtest's ASSERT can only
// be used in functions returning void.
template <class T>
T* Ctl(DDialog& d, const char* name)
{
    T* w = wxDynamicCast(d.FindChild(name), T);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Type(DDialog& d, const char* name, const char* text)
{
    wxTextCtrl* t = Ctl<wxTextCtrl>(d, name);
    // ChangeValue raises no text event and leaves the control unmodified, so MarkDirty has to come
    // after it; the other way round the edit would look like text the program had set.
    t->ChangeValue(wxString::FromUTF8(text));
    t->MarkDirty();  // as after a keystroke
}

// Sends a command event as if it came from the control. ProcessEvent runs the handlers before it
// returns, so a caller can check the outcome on its next line. Command events climb to the parent
// window, which is how a button press reaches the dialog.
void Command(wxWindow* w, wxEventType type, int selection = -1)
{
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    // The default of -1 leaves the event's integer alone; buttons and text fields carry no
    // selection.
    if (selection >= 0) e.SetInt(selection);
    w->GetEventHandler()->ProcessEvent(e);
}

std::string Str(const wxString& s) { return std::string(s.utf8_str()); }
wxString U8(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }

// Prints with 17 significant digits, enough to tell any two different doubles apart, while a value
// that is exact in binary stays short: 0.5 gives "0.5", but 0.1 would give "0.10000000000000001".
// Expected texts in the table therefore use exact values such as 2.25 or -1250.
std::string Num(double v)
{
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

void Fill(zrChoice* c, int n)
{
    for (int k = 0; k < n; ++k) c->Append(wxString::Format("entry %d", k));
}

// The callables get the dialog and the variables as arguments and keep no state, so one row can be
// run repeatedly on fresh objects. The order is bind, SetupWindow, shown, edit, close; value is
// called both before set-up and after the close.
struct Row {
    const char* name;
    // The same DConnect call on an int ends as a text, radio box, check box, slider, choice or
    // combo binding depending on the control it names, so the kind is compared only once set-up
    // has seen the control.
    int kind;  // after set-up
    std::function<void(DDialog&, Vars&)> bind;
    std::function<std::string(DDialog&)> shown;  // what the control shows after set-up
    const char* expectShown;
    std::function<void(DDialog&)> edit;             // the user's change
    std::function<std::string(const Vars&)> value;  // the variable
    // Where the edit is empty or has no effect on the variable, this equals the starting value,
    // and the round-trip test then expects the dialog to stay clean.
    const char* expectAfterOk;
};

const char* kChoiceArray[] = {"zero", "one", "two"};

// Builds the table anew on each call. A range-for over the returned vector keeps it alive for the
// whole loop, so references to its rows are good inside the body.
std::vector<Row> Rows()
{
    return {
        {"bool check box", DDK_BOOL,
         [](DDialog& d, Vars& v) {
             v.b = false;
             d.DConnect(v.b, "chkBool");
         },
         [](DDialog& d) { return std::string(Ctl<wxCheckBox>(d, "chkBool")->GetValue() ? "on" : "off"); }, "off",
         [](DDialog& d) { Ctl<wxCheckBox>(d, "chkBool")->SetValue(true); },
         [](const Vars& v) { return std::string(v.b ? "true" : "false"); }, "true"},
        {"int text field", DDK_INT_TEXT,
         [](DDialog& d, Vars& v) {
             // The edit types " 7 " with blanks on both sides; they are tolerated and the variable
             // becomes 7.
             v.i = 2;
             d.DConnect(v.i, "txtInt");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtInt")->GetValue()); }, "2",
         [](DDialog& d) { Type(d, "txtInt", " 7 "); }, [](const Vars& v) { return std::to_string(v.i); }, "7"},
        {"short text field", DDK_SHORT_TEXT,
         [](DDialog& d, Vars& v) {
             v.s = 3;
             d.DConnect(v.s, "txtShort");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtShort")->GetValue()); }, "3",
         [](DDialog& d) { Type(d, "txtShort", "-12"); }, [](const Vars& v) { return std::to_string(v.s); }, "-12"},
        {"int static text is shown only", DDK_INT_TEXT,
         [](DDialog& d, Vars& v) {
             // Set-up writes the label, but nothing is read back from it: the label is changed to
             // 9 and the variable still holds 5 after OK.
             v.i = 5;
             d.DConnect(v.i, "lblInt");
         },
         [](DDialog& d) { return Str(Ctl<wxStaticText>(d, "lblInt")->GetLabel()); }, "5",
         [](DDialog& d) { Ctl<wxStaticText>(d, "lblInt")->SetLabel("9"); },
         [](const Vars& v) { return std::to_string(v.i); }, "5"},
        {"double with format", DDK_DOUBLE,
         [](DDialog& d, Vars& v) {
             // One third is shown as "0.333" by the format. Here the field is edited; the case
             // where it is left alone has its own test further down.
             v.d = 1.0 / 3;
             d.DConnect(v.d, "txtDouble", "%.3g");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtDouble")->GetValue()); }, "0.333",
         [](DDialog& d) { Type(d, "txtDouble", "0.5"); }, [](const Vars& v) { return Num(v.d); }, "0.5"},
        {"double by id", DDK_DOUBLE,
         [](DDialog& d, Vars& v) {
             // Connects by numeric id instead of by name, taking the id from the control itself.
             // Exponent form works both ways: 2.5e-7 is shown as "2.5e-07", and the typed
             // "-1.25e3" is read as -1250.
             v.d = 2.5e-7;
             d.DConnectID(v.d, d.FindChild("txtDouble")->GetId(), "%g");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtDouble")->GetValue()); }, "2.5e-07",
         [](DDialog& d) { Type(d, "txtDouble", "-1.25e3"); }, [](const Vars& v) { return Num(v.d); }, "-1250"},
        {"float with format", DDK_FLOAT,
         [](DDialog& d, Vars& v) {
             v.f = 1.25f;
             d.DConnect(v.f, "txtFloat", "%.2f");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtFloat")->GetValue()); }, "1.25",
         [](DDialog& d) { Type(d, "txtFloat", "2.5"); }, [](const Vars& v) { return Num(v.f); }, "2.5"},
        {"complex in two fields", DDK_COMPLEX,
         [](DDialog& d, Vars& v) {
             // Only "rcplx" is named in the call; the imaginary part goes to the field "cplx". The
             // edit changes the real field alone, so 1|2 becomes 3,2 and the imaginary part has to
             // survive.
             v.c = {1, 2};
             d.DConnect(v.c, "rcplx", "%g");
         },
         [](DDialog& d) {
             return Str(Ctl<wxTextCtrl>(d, "rcplx")->GetValue() + "|" + Ctl<wxTextCtrl>(d, "cplx")->GetValue());
         },
         "1|2", [](DDialog& d) { Type(d, "rcplx", "3"); },
         [](const Vars& v) { return Num(v.c.real()) + "," + Num(v.c.imag()); }, "3,2"},
        {"character buffer is cut", DDK_CHARBUF, [](DDialog& d, Vars& v) { d.DConnect(v.buf, "txtBuf", 6); },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtBuf")->GetValue()); }, "abc",
         [](DDialog& d) { Type(d, "txtBuf", "abcdefghij"); }, [](const Vars& v) { return std::string(v.buf); },
         "abcde"},
        {"string", DDK_STRING,
         [](DDialog& d, Vars& v) {
             v.str = "old";
             d.DConnect(v.str, "txtString");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "txtString")->GetValue()); }, "old",
         [](DDialog& d) { Type(d, "txtString", "new text"); },
         [](const Vars& v) { return std::string(static_cast<const char*>(v.str)); }, "new text"},
        {"shown text", DDK_SHOWTEXT, [](DDialog& d, Vars&) { d.DConnect("shown", "lblShow"); },
         [](DDialog& d) { return Str(Ctl<wxStaticText>(d, "lblShow")->GetLabel()); }, "shown", [](DDialog&) {},
         [](const Vars&) { return std::string("-"); }, "-"},
        {"int radio box", DDK_INT_RADIO,
         [](DDialog& d, Vars& v) {
             // The variable is the zero-based position of the chosen button: 1 selects the second
             // one, and picking position 2 stores 2.
             v.i = 1;
             d.DConnect(v.i, "rbInt");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxRadioBox>(d, "rbInt")->GetSelection()); }, "1",
         [](DDialog& d) { Ctl<wxRadioBox>(d, "rbInt")->SetSelection(2); },
         [](const Vars& v) { return std::to_string(v.i); }, "2"},
        {"short radio box", DDK_SHORT_RADIO,
         [](DDialog& d, Vars& v) {
             v.s = 2;
             d.DConnect(v.s, "rbShort");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxRadioBox>(d, "rbShort")->GetSelection()); }, "2",
         [](DDialog& d) { Ctl<wxRadioBox>(d, "rbShort")->SetSelection(0); },
         [](const Vars& v) { return std::to_string(v.s); }, "0"},
        {"int check box", DDK_INT_CHECK,
         [](DDialog& d, Vars& v) {
             // An int bound to a check box is read as off for 0 and written as 1 when ticked.
             v.i = 0;
             d.DConnect(v.i, "chkInt");
         },
         [](DDialog& d) { return std::string(Ctl<wxCheckBox>(d, "chkInt")->GetValue() ? "on" : "off"); }, "off",
         [](DDialog& d) { Ctl<wxCheckBox>(d, "chkInt")->SetValue(true); },
         [](const Vars& v) { return std::to_string(v.i); }, "1"},
        {"short check box", DDK_SHORT_CHECK,
         [](DDialog& d, Vars& v) {
             v.s = 1;
             d.DConnect(v.s, "chkShort");
         },
         [](DDialog& d) { return std::string(Ctl<wxCheckBox>(d, "chkShort")->GetValue() ? "on" : "off"); }, "on",
         [](DDialog& d) { Ctl<wxCheckBox>(d, "chkShort")->SetValue(false); },
         [](const Vars& v) { return std::to_string(v.s); }, "0"},
        {"int combo with choice array", DDK_INT_COMBOCHOICES,
         [](DDialog& d, Vars& v) {
             // Here the number after the name is the count of entries in the array, and the
             // variable is the plain index: 1 shows "one", and selecting 2 stores 2. The cast only
             // fits the char** parameter; the entries are string literals and must not be written
             // to.
             v.i = 1;
             d.DConnect(v.i, "cbChoices", 3, const_cast<char**>(kChoiceArray));
         },
         [](DDialog& d) { return std::to_string(Ctl<wxComboBox>(d, "cbChoices")->GetSelection()); }, "1",
         [](DDialog& d) { Ctl<wxComboBox>(d, "cbChoices")->SetSelection(2); },
         [](const Vars& v) { return std::to_string(v.i); }, "2"},
        {"int zrChoice with choice string and offset", DDK_INT_ZRCHOICES,
         [](DDialog& d, Vars& v) {
             // With a choice string, the number after the name is an offset added to the index.
             // The string is split at the semicolon into two entries, so value 2 selects index 2 -
             // 1 = 1, "TE-like", and picking index 0 stores 0 + 1 = 1.
             v.i = 2;
             d.DConnect(v.i, "zcChoices", 1, "TM-like;TE-like");
         },
         [](DDialog& d) {
             zrChoice* c = Ctl<zrChoice>(d, "zcChoices");
             return std::to_string(c->GetCount()) + ":" + Str(c->GetString(c->GetSelection()));
         },
         "2:TE-like", [](DDialog& d) { Ctl<zrChoice>(d, "zcChoices")->SetSelection(0); },
         [](const Vars& v) { return std::to_string(v.i); }, "1"},
        {"enable flag", DDK_ENABLE,
         [](DDialog& d, Vars& v) {
             // A flag of 0 disables the button at set-up. The binding works in that direction only
             // here, so the flag is expected to be 0 after OK as well.
             v.flag = 0;
             d.DConnectEnable(v.flag, "btnEnable");
         },
         [](DDialog& d) { return std::string(Ctl<wxButton>(d, "btnEnable")->IsEnabled() ? "enabled" : "disabled"); },
         "disabled", [](DDialog&) {}, [](const Vars& v) { return std::to_string(v.flag); }, "0"},
        {"int slider", DDK_INT_SLIDER,
         [](DDialog& d, Vars& v) {
             v.i = 40;
             d.DConnect(v.i, "slInt");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxSlider>(d, "slInt")->GetValue()); }, "40",
         [](DDialog& d) { Ctl<wxSlider>(d, "slInt")->SetValue(75); }, [](const Vars& v) { return std::to_string(v.i); },
         "75"},
        {"short slider", DDK_SHORT_SLIDER,
         [](DDialog& d, Vars& v) {
             v.s = 10;
             d.DConnect(v.s, "slShort");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxSlider>(d, "slShort")->GetValue()); }, "10",
         [](DDialog& d) { Ctl<wxSlider>(d, "slShort")->SetValue(99); },
         [](const Vars& v) { return std::to_string(v.s); }, "99"},
        {"int zrChoice index", DDK_INT_ZRCHOICE,
         [](DDialog& d, Vars& v) {
             // The list is filled before set-up because index 1 can only be selected once there
             // are entries to select.
             Fill(Ctl<zrChoice>(d, "zcInt"), 3);
             v.i = 1;
             d.DConnect(v.i, "zcInt");
         },
         [](DDialog& d) { return std::to_string(Ctl<zrChoice>(d, "zcInt")->GetSelection()); }, "1",
         [](DDialog& d) { Ctl<zrChoice>(d, "zcInt")->SetSelection(2); },
         [](const Vars& v) { return std::to_string(v.i); }, "2"},
        {"short zrChoice index", DDK_SHORT_ZRCHOICE,
         [](DDialog& d, Vars& v) {
             Fill(Ctl<zrChoice>(d, "zcShort"), 3);
             v.s = 2;
             d.DConnect(v.s, "zcShort");
         },
         [](DDialog& d) { return std::to_string(Ctl<zrChoice>(d, "zcShort")->GetSelection()); }, "2",
         [](DDialog& d) { Ctl<zrChoice>(d, "zcShort")->SetSelection(0); },
         [](const Vars& v) { return std::to_string(v.s); }, "0"},
        {"int combo index", DDK_INT_COMBO,
         [](DDialog& d, Vars& v) {
             v.i = 0;
             d.DConnect(v.i, "cbInt");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxComboBox>(d, "cbInt")->GetSelection()); }, "0",
         [](DDialog& d) { Ctl<wxComboBox>(d, "cbInt")->SetSelection(1); },
         [](const Vars& v) { return std::to_string(v.i); }, "1"},
        {"short combo index", DDK_SHORT_COMBO,
         [](DDialog& d, Vars& v) {
             v.s = 1;
             d.DConnect(v.s, "cbShort");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxComboBox>(d, "cbShort")->GetSelection()); }, "1",
         [](DDialog& d) { Ctl<wxComboBox>(d, "cbShort")->SetSelection(2); },
         [](const Vars& v) { return std::to_string(v.s); }, "2"},
        {"int parameter", DDK_PARAM_INT,
         [](DDialog& d, Vars& v) {
             v.pi.SetValue(4);
             d.DConnect(v.pi, "parInt");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "parInt")->GetValue()); }, "4",
         [](DDialog& d) { Type(d, "parInt", "9"); }, [](const Vars& v) { return std::to_string(v.pi.GetValue()); },
         "9"},
        {"double parameter", DDK_PARAM_DOUBLE,
         [](DDialog& d, Vars& v) {
             v.pd.SetValue(1.5);
             d.DConnect(v.pd, "parDouble", "%g");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "parDouble")->GetValue()); }, "1.5",
         [](DDialog& d) { Type(d, "parDouble", "2.25"); }, [](const Vars& v) { return Num(v.pd.GetValue()); }, "2.25"},
        {"float parameter", DDK_PARAM_FLOAT,
         [](DDialog& d, Vars& v) {
             v.pf.SetValue(0.5f);
             d.DConnect(v.pf, "parFloat", "%g");
         },
         [](DDialog& d) { return Str(Ctl<wxTextCtrl>(d, "parFloat")->GetValue()); }, "0.5",
         [](DDialog& d) { Type(d, "parFloat", "-4"); }, [](const Vars& v) { return Num(v.pf.GetValue()); }, "-4"},
        {"int parameter combo with choices", DDK_PARAM_COMBOCHOICES,
         [](DDialog& d, Vars& v) {
             // The offset is 0 here, so the value and the index are the same number: 1 selects
             // "TE-like".
             v.pi.SetValue(1);
             d.DConnect(v.pi, "cbPar", 0, "TM-like;TE-like");
         },
         [](DDialog& d) { return std::to_string(Ctl<wxComboBox>(d, "cbPar")->GetSelection()); }, "1",
         [](DDialog& d) {
             wxComboBox* c = Ctl<wxComboBox>(d, "cbPar");
             // Setting the selection from code raises no event in wx, so the event has to be sent
             // separately.
             c->SetSelection(0);
             Command(c, wxEVT_COMBOBOX, 0);  // the user's pick marks the binding modified
         },
         [](const Vars& v) { return std::to_string(v.pi.GetValue()); }, "0"},
        {"inherited parameter zrChoice", DDK_PARAM_ZRCHOICES,
         [](DDialog& d, Vars& v) {
             // The parameter has a parent holding 1 but also a value of its own, 0, so set-up
             // shows index 0 rather than the inherited entry. Having a parent adds a third entry,
             // "(inherited)", after the two choices.
             v.parent.SetValue(1);
             v.pi.SetParent(&v.parent);
             v.pi.SetValue(0);
             d.DConnect(v.pi, "zcPar", 0, "TM-like;TE-like");
         },
         [](DDialog& d) {
             zrChoice* c = Ctl<zrChoice>(d, "zcPar");
             return std::to_string(c->GetCount()) + ":" + Str(c->GetString(2)) + ":" +
                    std::to_string(c->GetSelection());
         },
         "3:(inherited):0",
         [](DDialog& d) {
             zrChoice* c = Ctl<zrChoice>(d, "zcPar");
             // Index 2 is the "(inherited)" entry. Choosing it unsets the parameter instead of
             // storing 2, and its value then comes from the parent: 1.
             c->SetSelection(2);
             Command(c, wxEVT_COMBOBOX, 2);
         },
         [](const Vars& v) {
             return std::string(v.pi.IsUndefined() ? "inherited " : "defined ") + std::to_string(v.pi.GetValue());
         },
         "inherited 1"},
    };
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { testgui::Reset(); }
    // Tests that close their dialog as the last step leave the pumping to this call.
    void TearDown() override { testgui::Pump(); }
};

TEST_F(BindingTest, EveryKindRoundTripsOnOkAndIsUntouchedOnCancel)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        for (const char* button : {"IDOK", "IDCANCEL"}) {
            SCOPED_TRACE(button);
            // New variables and a new dialog for each button, so what OK wrote cannot show up in
            // the Cancel run.
            Vars v;
            DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
            row.bind(*d, v);
            const std::string before = row.value(v);
            // The dialog is not run modally here, so set-up is called by hand. It fills the
            // controls from the variables and therefore has to follow bind and precede shown and
            // edit.
            static_cast<DDialogB*>(d)->SetupWindow();
            EXPECT_EQ(row.shown(*d), row.expectShown);
            row.edit(*d);
            Command(d->FindChild(button), wxEVT_BUTTON);
            const bool ok = std::strcmp(button, "IDOK") == 0;
            // Destruction is deferred after a close, which is why the dialog can still be asked
            // for its code, and below for its dirty flag, until the events are pumped.
            EXPECT_EQ(d->GetCloseCode(), ok ? 1 : 2);
            EXPECT_EQ(row.value(v), ok ? std::string(row.expectAfterOk) : before);
            // OK alone does not make the dialog dirty; a value must really have changed. The
            // static text row goes from 5 to 5 and so stays clean, and Cancel stays clean for each
            // row.
            EXPECT_EQ(d->getDirty(), ok && before != row.expectAfterOk);
            EXPECT_TRUE(testgui::Boxes().empty());
            testgui::Pump();
        }
    }
}

TEST_F(BindingTest, SetUpResolvesTheKindByControlClass)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        Vars v;
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        row.bind(*d, v);
        static_cast<DDialogB*>(d)->SetupWindow();
        // Fatal on failure, because the next line dereferences the binding. Each row connects a
        // single variable, so the first binding is the one under test.
        ASSERT_NE(d->FirstBinding(), nullptr);
        const int kind = d->FirstBinding()->kind;
        EXPECT_EQ(kind, row.kind);
        d->CloseWindow(2);
    }
}

// A full-precision value shown shortened is not rounded by OK; an edit
// writes, marks dirty and raises one property-changed event.
class CountingListener : public zrEventListener {
public:
    int propChanged = 0;
    void OnEvent(zrEvent& e, int) override
    {
        // Other events from the same source are ignored, so the count is not disturbed by them.
        if (e.id == ZREVT_PROPCHANGED) ++propChanged;
    }
};

TEST_F(BindingTest, ShortenedPrintKeepsFullPrecisionUntilEdited)
{
    struct Case {
        const char* name;
        const char* typed;  // null: left as shown
        double expect;
        bool dirty;
        int events;
    };
    // Reading "0.333" back would give 0.333 instead of 1.0 / 3, so the untouched case only passes
    // if OK leaves an unmodified field alone.
    const Case cases[] = {{"untouched", nullptr, 1.0 / 3, false, 0}, {"edited", "0.5", 0.5, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double third = 1.0 / 3;
        zrEventSource source;
        CountingListener listener;
        listener.ListenTo(source);
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        d->DConnect(third, "txtDouble", "%.3g");
        // Connected before the close, since the property-changed event is expected while the
        // edited value is written.
        d->setEventSource(&source);
        static_cast<DDialogB*>(d)->SetupWindow();
        if (c.typed) Type(*d, "txtDouble", c.typed);
        // Closes with the OK code directly, without a button press; the values are written on this
        // route too.
        d->CloseWindow(1);
        EXPECT_EQ(third, c.expect);  // bit-identical, not merely close
        EXPECT_EQ(d->getDirty(), c.dirty);
        EXPECT_EQ(listener.propChanged, c.events);
        testgui::Pump();
    }
}

// Text that is not a whole number of the bound type is refused: OK keeps
// the dialog open with a message and the variable keeps its value, and so
// does every other variable of the dialog, a good edit beside the refused
// one included (nothing of a dialog goes in by halves).  A whole number
// beyond the type is told by the range the field holds.
TEST_F(BindingTest, NumbersInAWrongFormAreRefused)
{
    struct Case {
        const char* name;
        const char* field;
        const char* typed;
        const char* says = nullptr;  // what the message tells, where it matters
        // The defaults form an empty range, lo above hi, which means that no range is set on the
        // field.
        double lo = 1, hi = 0;       // the field's range, when given one
    };
    // Limits are crossed one type at a time: 1e39 fits a double but not a float, and 40000 is
    // beyond a short but not an int. Where a range is set and the value breaks both the type and
    // the range, the message has to speak of the range. The text "a+b" is refused here because
    // this dialog is given no name space.
    const Case cases[] = {
        {"decimal comma", "txtDouble", "1,5"},
        {"letters", "txtDouble", "abc"},
        {"trailing junk", "txtDouble", "2x"},
        {"empty", "txtDouble", ""},
        {"overflow", "txtDouble", "1e999"},
        {"not finite", "txtDouble", "nan"},
        {"float overflow", "txtFloat", "1e39"},
        {"int with fraction", "txtInt", "2.5"},
        {"int overflow", "txtInt", "99999999999", "is beyond the whole numbers this field holds (-2147483648 to 2147483647)"},
        {"short overflow", "txtShort", "40000", "is beyond the whole numbers this field holds (-32768 to 32767)"},
        {"short overflow in exponent form", "txtShort", "1e300", "beyond the whole numbers this field holds"},
        {"short beyond its type and its range", "txtShort", "1e300", "is outside its allowed range: 1 to 100", 1, 100},
        {"int below its range", "txtInt", "-3", "is outside its allowed range: 1 to 100", 1, 100},
        {"parameter text without name space", "parDouble", "a+b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgui::Reset();
        // All five variables are bound in one dialog, with distinct starting values, so that a
        // partial write to any of them shows up below.
        double dv = 0.25;
        float fv = 0.75f;
        int iv = 3;
        short sv = 4;
        zrParameter<double> pv(1.5);
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        d->DConnect(dv, "txtDouble", "%g");
        d->DConnect(fv, "txtFloat", "%g");
        d->DConnect(iv, "txtInt");
        d->DConnect(sv, "txtShort");
        d->DConnect(pv, "parDouble", "%g");
        if (c.lo <= c.hi) d->DRange(c.field, c.lo, c.hi);
        static_cast<DDialogB*>(d)->SetupWindow();
        // The good edit must go to a field other than the refused one, otherwise the second text
        // would simply replace the first. With txtShort under test, txtInt gets the 7; in the
        // other cases txtShort does. A write by halves would then show as 7 in place of 3 or 4.
        const bool shortRefused = std::string(c.field) == "txtShort";
        Type(*d, shortRefused ? "txtInt" : "txtShort", "7");
        Type(*d, c.field, c.typed);
        Command(d->FindChild("IDOK"), wxEVT_BUTTON);
        // Fatal on failure, since the lines below index the first box. One refused field gives
        // exactly one message.
        ASSERT_EQ(testgui::Boxes().size(), 1u);
        EXPECT_NE(testgui::Boxes()[0].text.find(c.field), std::string::npos);
        if (c.says) {
            EXPECT_NE(testgui::Boxes()[0].text.find(c.says), std::string::npos) << testgui::Boxes()[0].text;
        }
        // The code already reads 2 while the dialog is open, the same as after Cancel, so the next
        // check is the one that tells the two apart.
        EXPECT_EQ(d->GetCloseCode(), 2);  // still open
        EXPECT_FALSE(d->IsBeingDeleted());
        // A direct read-back refuses too, with a message.
        d->GetData();
        EXPECT_EQ(testgui::Boxes().size(), 2u);
        EXPECT_EQ(dv, 0.25);
        EXPECT_EQ(fv, 0.75f);
        EXPECT_EQ(iv, 3);
        EXPECT_EQ(sv, 4);
        EXPECT_EQ(pv.GetValue(), 1.5);
        EXPECT_FALSE(d->getDirty());
        // Closing with the Cancel code reads nothing back, so the bad text still in the field
        // raises no further message.
        d->CloseWindow(2);
        testgui::Pump();
    }
}

// A parameter field bound in a name space takes a number or an expression
// by the number rule of every field; a text the rule refuses (one that does
// not parse, names a variable the space does not hold, or is empty where
// nothing is inherited) is refused at OK with a message naming the field,
// the dialog stays open and the parameter keeps its value.
TEST_F(BindingTest, ParameterFieldsTakeExpressionsAndRefuseWhatDoesNotParse)
{
    struct Case {
        const char* name;
        const char* field;
        const char* typed;
        bool accepted;
        const char* expression;  // the parameter's expression after OK
        // For a refused text this is the value the parameter started with, just as the expression
        // is the starting one.
        double value;
        const char* says = "";  // what the refusal says
        bool inherits = false;  // the parameter has a value to fall back on
    };
    // The variable w holds 3, so w/2 is 1.5, sqrt(w*3) is sqrt(9) = 3 and 2*w is 6. The result of
    // w/2 equals the starting value of the parameter, so in that case only the expression shows
    // that the edit went in. When an empty text is accepted, the parent's 4 is reported for both
    // expression and value.
    const Case cases[] = {
        {"number", "parDouble", "0.5", true, "0.5", 0.5},
        {"expression of a known variable", "parDouble", "w/2", true, "w/2", 1.5},
        {"a variable alone", "parDouble", "w", true, "w", 3},
        {"function of a variable", "parDouble", "sqrt(w*3)", true, "sqrt(w*3)", 3},
        // Every name must be a variable that exists now, and an empty text
        // unsets only a parameter that inherits: otherwise either would be
        // computed with 0.
        {"a name not defined", "parDouble", "later + 1", false, "1.5", 1.5, "refers to undefined variable later"},
        {"empty with nothing to inherit", "parDouble", "", false, "1.5", 1.5, "\"\" is not a number"},
        {"empty is unset when inheriting", "parDouble", "", true, "4", 4, "", true},
        {"int parameter expression", "parInt", "2*w", true, "2*w", 6},
        {"letter stuck to a number", "parDouble", "0.5x", false, "1.5", 1.5, "0.5x is not a number"},
        {"unclosed bracket", "parDouble", "(w+1", false, "1.5", 1.5, "(w+1 is not a number"},
        {"operator without operand", "parDouble", "w*", false, "1.5", 1.5, "w* is not a number"},
        {"int parameter that does not parse", "parInt", "w+)", false, "2", 2, "w+) is not a number"},
        // The project text holds expressions between double quotes.
        {"a double quote", "parDouble", "w+\"1\"", false, "1.5", 1.5,
         "a value holding a double quote cannot be stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgui::Reset();
        zrNameSpace space;
        auto* w = new zrNamedVariable(&space);
        // Fatal on failure, because the cases that use w would otherwise be refused for the wrong
        // reason.
        ASSERT_TRUE(w->SetName("w"));
        w->SetValue(std::complex<double>(3.0, 0.0));
        zrParameter<double> pd(1.5);
        zrParameter<int> pi(2);
        zrParameter<double> inherited(4.0);
        // Only the inheriting case gets a parent; in the others an empty text has nothing to fall
        // back on and must be refused.
        if (c.inherits) pd.SetParent(&inherited);
        auto* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        // The name space is what allows names in a field: without one, as in the test above, "a+b"
        // is not accepted.
        d->SetNameSpace(&space);
        d->DConnect(pd, "parDouble", "%g");
        d->DConnect(pi, "parInt");
        // This and the boxes are captured inside the callback, because whether OK left the dialog
        // open can only be seen while it is still running modally.
        bool openAfterOk = false;
        std::vector<RecordedBox> boxes;
        // DoExecute blocks until the dialog ends, so the typing and the button presses are done by
        // the second callable while it is running.
        const int code = testgui::RunAnswered([d] { return d->DoExecute(); },
                                              [&](wxDialog*) {
                                                  Type(*d, c.field, c.typed);
                                                  Command(d->FindChild("IDOK"), wxEVT_BUTTON);
                                                  openAfterOk = d->IsModal();
                                                  // Copied before Cancel is pressed, so the list holds
                                                  // just what OK produced.
                                                  boxes = testgui::Boxes();
                                                  // A refused text leaves the dialog running; without
                                                  // this press DoExecute would not return. It is also
                                                  // where the code 2 expected below comes from.
                                                  if (openAfterOk) Command(d->FindChild("IDCANCEL"), wxEVT_BUTTON);
                                              });
        testgui::Pump();
        const bool isInt = std::string(c.field) == "parInt";
        const std::string expression = Str(U8(isInt ? pi.GetExpression() : pd.GetExpression()));
        const double value = isInt ? pi.GetValue() : pd.GetValue();
        if (c.accepted) {
            EXPECT_EQ(code, 1);
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            EXPECT_EQ(expression, c.expression);
            // An accepted value may come from a calculation, so a tiny rounding difference is
            // allowed. A refused text must leave the value exactly as it was, hence the plain
            // comparison in the other branch.
            EXPECT_DOUBLE_EQ(value, c.value);
            // The parameter is unset exactly when the typed text is empty. In the int cases the
            // text is not empty, and pd, which is not edited there, must still be defined.
            EXPECT_EQ(pd.IsUndefined(), !*c.typed);
        } else {
            EXPECT_TRUE(openAfterOk) << "OK closed the dialog";
            EXPECT_EQ(code, 2);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find(c.field), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
            EXPECT_EQ(expression, c.expression);
            EXPECT_EQ(value, c.value);
            EXPECT_FALSE(pd.GetVariable()) << "a refused text left an expression behind";
        }
        // The other field is never touched.
        if (isInt)
            EXPECT_EQ(pd.GetValue(), 1.5);
        else
            EXPECT_EQ(pi.GetValue(), 2);
    }
}

TEST_F(BindingTest, NumbersAreShownAndReadInTheCLocale)
{
    // Whatever numeric locale the process runs in, a field shows a point.
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the loop changes the locale.
    std::string keep = saved ? saved : "C";
    for (const char* loc : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        // A locale that is not installed makes setlocale return null and is skipped; "C" always
        // exists, so at least one round is run.
        if (!setlocale(LC_NUMERIC, loc)) continue;
        SCOPED_TRACE(loc);
        // Under a German or French locale plain C formatting would show "1,5", and plain C parsing
        // of "2.75" would stop at the point and give 2.
        double v = 1.5;
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        d->DConnect(v, "txtDouble", "%g");
        static_cast<DDialogB*>(d)->SetupWindow();
        EXPECT_EQ(Str(Ctl<wxTextCtrl>(*d, "txtDouble")->GetValue()), "1.5");
        Type(*d, "txtDouble", "2.75");
        d->CloseWindow(1);
        EXPECT_EQ(v, 2.75);
        testgui::Pump();
    }
    // The numeric locale belongs to the whole process, so it is put back for the tests that
    // follow.
    setlocale(LC_NUMERIC, keep.c_str());
}

TEST_F(BindingTest, RadioButtonRunByConsecutiveIds)
{
    DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
    // wxRB_GROUP opens a new group, and the two buttons made after it without the flag belong to
    // it, so selecting one clears the others.
    new wxRadioButton(d, 200, "a", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    new wxRadioButton(d, 201, "b");
    new wxRadioButton(d, 202, "c");
    int v = 1;
    // Only the first id is given; the variable counts from there. A value of 1 means id 201, and
    // selecting id 202 stores 202 - 200 = 2.
    d->DConnectID(v, 200);
    static_cast<DDialogB*>(d)->SetupWindow();
    EXPECT_TRUE(wxDynamicCast(d->FindChild(201), wxRadioButton)->GetValue());
    wxDynamicCast(d->FindChild(202), wxRadioButton)->SetValue(true);
    EXPECT_EQ(d->GetRadioButtonSel(200), 2);
    d->CloseWindow(1);
    EXPECT_EQ(v, 2);
    testgui::Pump();
}

// The data pointer is the one passed to DConnect and must point to a vector of strings. The
// recorded name is that of the connected button, so one function can serve several buttons.
void RecordHandler(const char* name, DDialogB*, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(name);
}

TEST_F(BindingTest, ButtonsCloseWithTheirCodesAndHandlersGetTheirName)
{
    struct Case {
        const char* name;
        const char* button;
        int closeCode;  // 0: stays open
        std::vector<std::string> calls;
    };
    // A handler is connected to IDOK as well, yet its list of calls is expected to be empty: the
    // closing code takes precedence. IDYES and IDNO close with 6 and 7 without any connection.
    const Case cases[] = {
        {"handler button", "btnHandler", 0, {"btnHandler"}},
        {"unbound button passes on", "btnEnable", 0, {}},
        {"IDOK wins over its handler", "IDOK", 1, {}},
        {"IDCANCEL", "IDCANCEL", 2, {}},
        {"IDYES", "IDYES", 6, {}},
        {"IDNO", "IDNO", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
        // The connections are made before set-up, like those of variables.
        d->DConnect(RecordHandler, "btnHandler", &calls);
        d->DConnect(RecordHandler, "IDOK", &calls);
        static_cast<DDialogB*>(d)->SetupWindow();
        Command(d->FindChild(c.button), wxEVT_BUTTON);
        EXPECT_EQ(calls, c.calls);
        if (c.closeCode) {
            EXPECT_EQ(d->GetCloseCode(), c.closeCode);
            // Deletion may already have begun or may just be queued, so either state counts as
            // closed.
            EXPECT_TRUE(d->IsBeingDeleted() || wxPendingDelete.Member(d));
        } else {
            EXPECT_FALSE(wxPendingDelete.Member(d));
            // A button with close code 0 leaves the dialog open, so it is closed here before the
            // next case.
            d->CloseWindow(2);
        }
        testgui::Pump();
    }
}

TEST_F(BindingTest, TypingIntoAnInheritedFieldRestoresTheTextColour)
{
    zrParameter<int> parent(3);
    zrParameter<int> p;
    p.SetParent(&parent);
    // An empty expression clears the parameter's own value; it names no variable, so no name space
    // is passed.
    p.SetExpression(nullptr, ZRString(""));  // unset: inherits 3
    DDialog* d = new DDialog(testgui::Parent(), "IDD_BINDTEST", 1);
    d->DConnect(p, "parInt");
    static_cast<DDialogB*>(d)->SetupWindow();
    wxTextCtrl* t = Ctl<wxTextCtrl>(*d, "parInt");
    // An inherited value is marked by its own text and background colours at set-up.
    EXPECT_EQ(t->GetForegroundColour(), wxColour(64, 128, 255));
    EXPECT_EQ(t->GetBackgroundColour(), wxColour(217, 228, 255));
    // The event is sent directly because setting the text through Type raises none, and the colour
    // change hangs on the event.
    Command(t, wxEVT_TEXT);
    // Only the departure from the inherited colour is checked; the normal text colour depends on
    // the desktop theme.
    EXPECT_NE(t->GetForegroundColour(), wxColour(64, 128, 255));
    d->CloseWindow(2);
}

// Counts the commands that reach the dialog and passes each one on to DDialog, so that it
// otherwise behaves as usual.
class CountingDialog : public DDialog {
public:
    int commands = 0;
    CountingDialog() : DDialog(testgui::Parent(), "IDD_BINDTEST", 1) {}
    void OnCommand(wxWindow& c, const wxString& n, wxCommandEvent& e) override
    {
        ++commands;
        DDialog::OnCommand(c, n, e);
    }
};

TEST_F(BindingTest, EventsRaisedWhileTheBindingWritesNeverReachOnCommand)
{
    CountingDialog* d = new CountingDialog;
    // An editable combo box raises a text-updated event when its value is set.
    wxComboBox* combo = new wxComboBox(d, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                       wxDefaultValidator, "comboText");
    int raised = 0;
    // Bound on the combo box itself, this sees the event before the dialog does. Skip lets it
    // travel on to the parent; without it the count of commands would stay 0 whether or not the
    // dialog held events back.
    combo->Bind(wxEVT_TEXT, [&raised](wxCommandEvent& e) {
        ++raised;
        e.Skip();
    });
    ZRString text("written by the binding");
    d->DConnect(text, "comboText");
    static_cast<DDialogB*>(d)->SetupWindow();
    // Proves that set-up did raise a text event. Without this the check for zero commands would
    // pass even if nothing had been raised.
    ASSERT_GT(raised, 0);
    EXPECT_EQ(d->commands, 0);
    // The same kind of event sent after set-up must get through, which shows that the holding back
    // ends with the binding's own writing.
    Command(combo, wxEVT_TEXT);  // the user's typing does arrive
    EXPECT_EQ(d->commands, 1);
    d->CloseWindow(2);
}

}  // namespace
