/*
 * Moves values between program variables and the controls of a dialog or panel, by a list of
 * bindings. The DConnect calls record a variable's address, a control's name or ID and a kind;
 * SetupWindow finds the controls, narrows general kinds to the control class met and shows the
 * values; GetData checks the whole list and then stores what changed. Commands arrive through
 * DoCommandEvent, are offered to the tab switch of the slave panels and then go to DDCommand,
 * which ends in CloseWindow for the closing buttons. Connect first, then set up, then run: ranges
 * and rules attach to bindings that already exist.
 */
#include "zrcore/dialogs/ddialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cfloat>
#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropeditor.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrobject.h"

namespace {

const wxColour kParamBackground(217, 228, 255);
const wxColour kReadOnlyBackground(220, 220, 220);
// Text colour of a parameter with no value of its own; DDCommand takes it off as soon as the user
// types or chooses.
const wxColour kInheritedText(64, 128, 255);

// Numbers shown in and read from fields use the C locale.
locale_t CLocale()
{
    // Built once and kept for the life of the program, because CLocaleScope and the strtod_l and
    // strtol_l calls share it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// uselocale changes the locale of the calling thread alone, so other threads go on printing as
// before. The destructor puts back what was in force; copying is barred because each copy would
// restore it again.
class CLocaleScope {
public:
    CLocaleScope() : saved(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(saved); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t saved;
};

// The format is the programmer's, never user input.
std::string PrintNumber(const char* format, double v)
{
    // The scope lasts to the end of the function, so a decimal comma of the user's locale cannot
    // get into the text: 2.5 prints as "2.5" and ParseDouble can read it back. Output beyond 511
    // bytes is cut by snprintf.
    CLocaleScope c;
    char buf[512];
    std::snprintf(buf, sizeof buf, format ? format : "%g", v);
    return buf;
}

// Tells whether nothing but blanks and tabs is left, which is how the parsers turn down trailing
// text: "12 " passes, "12x" does not. An empty rest counts as only space.
bool OnlySpace(const char* s)
{
    while (*s == ' ' || *s == '\t') ++s;
    return *s == 0;
}

// The whole text (spaces around allowed) must be one finite number.
bool ParseDouble(const wxString& text, double& out)
{
    // s keeps the UTF-8 bytes alive while p and end point into them.
    const std::string s(text.utf8_str());
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(p, &end, CLocale());
    // strtod takes "inf" and "nan" as numbers; v - v is 0 only for a finite v, so those fail here.
    // end == p means that no digits were read, and ERANGE catches a text such as "1e999". On
    // failure out is left untouched.
    if (end == p || !OnlySpace(end) || errno == ERANGE || !(v - v == 0)) return false;
    out = v;
    return true;
}

bool ParseFloat(const wxString& text, float& out)
{
    double v;
    // A double such as 1e39 is finite but beyond FLT_MAX (about 3.4e38), so the bounds are tested
    // before the cast, which could not represent it.
    if (!ParseDouble(text, v) || v > FLT_MAX || v < -FLT_MAX) return false;
    out = static_cast<float>(v);
    return true;
}

bool ParseLong(const wxString& text, long lo, long hi, long& out)
{
    const std::string s(text.utf8_str());
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol_l(p, &end, 10, CLocale());
    // lo and hi let one parser serve int and short fields. The limits are tested while v is still
    // a long, so the caller's later cast cannot lose digits: 40000 with hi at 32767 is refused,
    // not wrapped. "2.5" fails because strtol stops at the point.
    if (end == p || !OnlySpace(end) || errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Takes null as an empty text, so callers can pass optional strings straight through.
wxString U(const char* s) { return wxString::FromUTF8(s ? s : ""); }

const char* Name(const DDparm& p) { return p.name ? p.name : ""; }

// Does not return, as DDFatalError ends the program; callers rely on this and use the cast pointer
// right after their check.
void WrongClass(const DDparm& p, const char* cls) { DDFatalError("%s is not a %s", Name(p), cls); }

void Missing() { DDFatalError("Could not find dialog item in DDTrapClass"); }

// Only text and combo controls count. For a label or a null window the result is false and text
// stays as it was.
bool TextOf(wxWindow* w, wxString& text)
{
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) {
        text = t->GetValue();
        return true;
    }
    if (auto* c = wxDynamicCast(w, wxComboBox)) {
        text = c->GetValue();
        return true;
    }
    return false;
}

// Splits a choice string at ';' into its pieces.
std::vector<wxString> SplitChoices(const char* s)
{
    std::vector<wxString> out;
    if (!s) return out;
    const char* start = s;
    for (const char* q = s;; ++q) {
        // The terminating zero closes the last piece too, so "a;b;;c" gives four pieces with an
        // empty third one, and "" gives one empty piece. Empty pieces are kept because the
        // position of a piece decides the value it stands for.
        if (*q == ';' || *q == 0) {
            out.push_back(wxString::FromUTF8(start, static_cast<size_t>(q - start)));
            if (*q == 0) break;
            start = q + 1;
        }
    }
    return out;
}

// The cast is unchecked: T has to be the type the binding was connected with, which its kind
// tells. DDK_PARAM_INT and both parameter choice kinds go with int.
template <class T>
zrParameter<T>& Param(DDparm& p)
{
    return *static_cast<zrParameter<T>*>(p.target);
}

}  // namespace

// Shows the message, cut to 1000 bytes, and exits the process with status 1. It is called where
// code and resource do not match, such as a missing control, and the lines after such a call count
// on never being reached in that state.
void DDFatalError(const char* format, ...)
{
    char buf[1001];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    zrMessageBox(U(buf), "Fatal Code Error in DDialog", wxOK | wxICON_EXCLAMATION, nullptr);
    std::exit(1);
}

void DDialogEventListener::OnEvent(zrEvent& e, int)
{
    (void)e;
    // slot is the address of the dialog's eventSource. The listener is attached for ZREVT_DELETING
    // alone, so an event here means the source is going away, and clearing the pointer keeps
    // Changed and setDirty from raising on a dead object.
    if (slot) *slot = nullptr;
}

// closeCode starts as 2, the cancel code, so a window that goes away without passing through
// CloseWindow counts as cancelled.
DDialogB::DDialogB()
    : window(nullptr),
      closeCode(2),
      shadeReadOnly(true),
      bindings(nullptr),
      updating(false),
      eventSource(nullptr),
      listener(nullptr),
      dirty(false),
      setUp(false),
      nameSpace(nullptr)
{}

DDialogB::~DDialogB()
{
    // Frees the binding records but not their targets, which belong to whoever connected them. The
    // listener goes too, as it holds the address of this object's eventSource.
    delete listener;
    while (bindings) {
        DDparm* n = bindings->next;
        delete bindings;
        bindings = n;
    }
}

// Makes the record with what the kinds have in common; the DConnect overloads add format, choices
// or size through the returned pointer. The target is kept as a plain address, so the variable
// must live as long as the dialog may read or write it.
DDparm* DDialogB::Add(const char* name, int id, void* target, int kind)
{
    DDparm* p = new DDparm;
    p->name = name;
    p->id = id;
    p->target = target;
    AddDDparm(p, kind);
    return p;
}

void DDialogB::AddDDparm(DDparm* record, int kind)
{
    record->kind = kind;
    // New records go to the front, so walks over the list run backwards: after connecting A, B and
    // C the order is C, B, A. A search by name therefore finds the latest binding of that name,
    // and refusals are listed in this order too.
    record->next = bindings;
    bindings = record;
}

// Sets the allowed range of a binding already made; with no binding of that name the call has no
// effect. ReadBinding applies it to numbers typed as text, and only when lo <= hi.
void DDialogB::DRange(const char* name, double lo, double hi)
{
    for (DDparm* p = bindings; p; p = p->next)
        if (p->name && name && std::strcmp(p->name, name) == 0) {
            p->lo = lo;
            p->hi = hi;
            return;
        }
}

// The rule is a further test, run by CheckBindings through RuleRefusal once the field's own checks
// have taken the text. Like a range, it needs the binding to exist already.
void DDialogB::DRule(const char* name, DDRule rule)
{
    for (DDparm* p = bindings; p; p = p->next)
        if (p->name && name && std::strcmp(p->name, name) == 0) {
            p->rule = std::move(rule);
            return;
        }
}

// Tries a text on an object by really setting the member, and hands back the object's own error as
// the reason. An accepted text changes trial, so it should be an object nobody else uses. True
// means no objection, which includes a member that this object does not have.
bool DTryMember(ZRObject& trial, const char* member, const char* text, ZRString& why)
{
    // With an error already pending, a failure below could not be told apart from it, so the text
    // is let through and the pending error is left in place.
    if (zrerr()) return true;
    ZRCommandElt e = trial.getPublishedElt(member, false);
    if (zrerr()) {
        // Not a member of this owner (one of another kind of index, say):
        // no rule of its to apply.
        zrerr().reset();
        return true;
    }
    e.setParent(&trial);
    trial.SetParam(e, text, member);
    if (!zrerr()) return true;
    // RuleRefusal builds a line from the reason and adds the line end itself, so trailing newlines
    // and blanks are dropped first.
    std::string reason = zrerr().chars(true);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    why = ZRString(reason.c_str());
    return false;
}

// Marks a parameter for which an empty text is a valid entry even without a parent to inherit
// from; ReadBinding would otherwise refuse it.
void DDialogB::DEmptyUnsets(const char* name)
{
    for (DDparm* p = bindings; p; p = p->next)
        if (p->name && name && std::strcmp(p->name, name) == 0) {
            p->emptyUnsets = true;
            return;
        }
}

// The DConnect and DConnectID forms differ in how the control is found, by name or by ID. An int
// or short starts with a general kind, which SetupWindow narrows once it sees the class of the
// control.
void DDialogB::DConnect(bool& v, const char* name) { Add(name, 0, &v, DDK_BOOL); }
void DDialogB::DConnectID(bool& v, int id) { Add(nullptr, id, &v, DDK_BOOL); }
void DDialogB::DConnect(int& v, const char* name) { Add(name, 0, &v, DDK_INT); }
void DDialogB::DConnectID(int& v, int id) { Add(nullptr, id, &v, DDK_INT); }
void DDialogB::DConnect(short& v, const char* name) { Add(name, 0, &v, DDK_SHORT); }
void DDialogB::DConnectID(short& v, int id) { Add(nullptr, id, &v, DDK_SHORT); }
// The choices come as an array of count strings. It is kept by address and read in SetupWindow, so
// it must still exist then.
void DDialogB::DConnect(int& v, const char* name, int count, char** choices)
{
    DDparm* p = Add(name, 0, &v, DDK_INT_COMBOCHOICES);
    p->choiceCount = count;
    p->choiceArray = choices;
}
void DDialogB::DConnectID(int& v, int id, int count, char** choices)
{
    DDparm* p = Add(nullptr, id, &v, DDK_INT_COMBOCHOICES);
    p->choiceCount = count;
    p->choiceArray = choices;
}
// The choices come as one string, split at ';', and offset is the value of the first: with offset
// 1 and "low;mid;high", the value 3 selects "high", which is entry 2.
void DDialogB::DConnect(int& v, const char* name, int offset, const char* choices)
{
    DDparm* p = Add(name, 0, &v, DDK_INT_COMBOCHOICES);
    p->offsetOrSize = offset;
    p->choiceString = choices;
}
void DDialogB::DConnectID(int& v, int id, int offset, const char* choices)
{
    DDparm* p = Add(nullptr, id, &v, DDK_INT_COMBOCHOICES);
    p->offsetOrSize = offset;
    p->choiceString = choices;
}
void DDialogB::DConnect(double& v, const char* name, const char* format)
{
    // The format is kept as a pointer and used at each write and each comparison, so the string
    // must outlive the binding.
    Add(name, 0, &v, DDK_DOUBLE)->format = format;
}
void DDialogB::DConnectID(double& v, int id, const char* format) { Add(nullptr, id, &v, DDK_DOUBLE)->format = format; }
void DDialogB::DConnect(float& v, const char* name, const char* format)
{
    Add(name, 0, &v, DDK_FLOAT)->format = format;
}
void DDialogB::DConnectID(float& v, int id, const char* format) { Add(nullptr, id, &v, DDK_FLOAT)->format = format; }
void DDialogB::DConnect(std::complex<double>& v, const char* name, const char* format)
{
    Add(name, 0, &v, DDK_COMPLEX)->format = format;
}
void DDialogB::DConnect(ZRString& v, const char* name) { Add(name, 0, &v, DDK_STRING); }
void DDialogB::DConnectID(ZRString& v, int id) { Add(nullptr, id, &v, DDK_STRING); }
// The const is cast away only to fit the void* target. DDK_SHOWTEXT has no case in ReadBinding, so
// the text is shown and never written to.
void DDialogB::DConnect(const char* text, const char* name) { Add(name, 0, const_cast<char*>(text), DDK_SHOWTEXT); }
void DDialogB::DConnectID(const char* text, int id) { Add(nullptr, id, const_cast<char*>(text), DDK_SHOWTEXT); }
// size is that of the whole buffer, terminating zero included; ReadBinding stores at most size - 1
// bytes of text.
void DDialogB::DConnect(char* buffer, const char* name, int size)
{
    Add(name, 0, buffer, DDK_CHARBUF)->offsetOrSize = size;
}
void DDialogB::DConnectID(char* buffer, int id, int size)
{
    Add(nullptr, id, buffer, DDK_CHARBUF)->offsetOrSize = size;
}
// The flag decides whether the control is enabled and has nothing to do with its content. It is
// applied when data is set and is not read back.
void DDialogB::DConnectEnable(int& flag, const char* name) { Add(name, 0, &flag, DDK_ENABLE); }
void DDialogB::DConnectEnable(int& flag, int id) { Add(nullptr, id, &flag, DDK_ENABLE); }
void DDialogB::DConnect(zrParameter<int>& p, const char* name) { Add(name, 0, &p, DDK_PARAM_INT); }
void DDialogB::DConnectID(zrParameter<int>& p, int id) { Add(nullptr, id, &p, DDK_PARAM_INT); }
void DDialogB::DConnect(zrParameter<int>& v, const char* name, int count, char** choices)
{
    DDparm* p = Add(name, 0, &v, DDK_PARAM_COMBOCHOICES);
    p->choiceCount = count;
    p->choiceArray = choices;
}
void DDialogB::DConnect(zrParameter<int>& v, const char* name, int offset, const char* choices)
{
    DDparm* p = Add(name, 0, &v, DDK_PARAM_COMBOCHOICES);
    p->offsetOrSize = offset;
    p->choiceString = choices;
}
void DDialogB::DConnect(zrParameter<double>& p, const char* name, const char* format)
{
    Add(name, 0, &p, DDK_PARAM_DOUBLE)->format = format;
}
void DDialogB::DConnectID(zrParameter<double>& p, int id, const char* format)
{
    Add(nullptr, id, &p, DDK_PARAM_DOUBLE)->format = format;
}
void DDialogB::DConnect(zrParameter<float>& p, const char* name, const char* format)
{
    Add(name, 0, &p, DDK_PARAM_FLOAT)->format = format;
}
void DDialogB::DConnectID(zrParameter<float>& p, int id, const char* format)
{
    Add(nullptr, id, &p, DDK_PARAM_FLOAT)->format = format;
}
void DDialogB::DConnect(DDHandler handler, const char* name, void* data)
{
    DDparm* p = Add(name, 0, reinterpret_cast<void*>(handler), DDK_HANDLER);
    // A handler needs no number format, so its data pointer travels in that field; DDCommand casts
    // it back when it calls the handler.
    p->format = static_cast<const char*>(data);
}

// Clearing the flag is silent; setting it tells the event source, even when the dialog was dirty
// already.
void DDialogB::setDirty(bool d)
{
    dirty = d;
    if (d && eventSource) RaisePropChanged(eventSource);
}

void DDialogB::Changed()
{
    dirty = true;
    if (eventSource) RaisePropChanged(eventSource);
}

// The modified mark is what makes ReadBinding take the choice of a parameter. DDCommand sets it
// for the user's choices; code that changes the selection itself has to set it here, as
// SetSelection sends no event.
void DDialogB::SetModified(const char* name, bool flag)
{
    if (!name) return;
    for (DDparm* p = bindings; p; p = p->next) {
        if (p->name && std::strcmp(p->name, name) == 0) {
            p->modified = flag;
            return;
        }
    }
}

// The answer can differ before and after SetupWindow, which turns DDK_INT into, say,
// DDK_INT_SLIDER. -1 stands for no binding of that name.
int DDialogB::GetBindingKind(const char* name) const
{
    for (DDparm* p = bindings; p; p = p->next) {
        if (p->name && name && std::strcmp(p->name, name) == 0) return p->kind;
    }
    return -1;
}

void DDialogB::setEventSource(zrEventSource* source)
{
    if (!listener) {
        listener = new DDialogEventListener(&eventSource);
    } else {
        // Earlier sources are dropped, or the deletion of an old one would clear the pointer to
        // the new one. A null source just detaches the dialog.
        listener->RemoveAllSources();
    }
    eventSource = source;
    if (source) listener->ListenTo(*source, ZREVT_DELETING, 0);
}

// A dialog's controls are its children, or the children of a box among
// them (a layout's box, wxStaticBoxSizer, holds its controls).
wxWindow* DDialogB::FindChild(const char* name) const
{
    if (!window || !name || !*name) return nullptr;
    const wxString n = U(name);
    // Direct children win over those inside a box, so of two controls with the same name the outer
    // one is found. Deeper nesting is not searched, and a control without a name never matches.
    for (wxWindow* c : window->GetChildren()) {
        if (!c->GetName().empty() && c->GetName() == n) return c;
    }
    for (wxWindow* box : window->GetChildren())
        if (wxDynamicCast(box, wxStaticBox))
            for (wxWindow* c : box->GetChildren())
                if (!c->GetName().empty() && c->GetName() == n) return c;
    return nullptr;
}

wxWindow* DDialogB::FindChild(int id) const
{
    if (!window) return nullptr;
    for (wxWindow* c : window->GetChildren()) {
        if (c->GetId() == id) return c;
    }
    for (wxWindow* box : window->GetChildren())
        if (wxDynamicCast(box, wxStaticBox))
            for (wxWindow* c : box->GetChildren())
                if (c->GetId() == id) return c;
    return nullptr;
}

// An ID of 0 means that the binding goes by name.
wxWindow* DDialogB::Lookup(const DDparm& p) const { return p.id != 0 ? FindChild(p.id) : FindChild(p.name); }

namespace {

bool GetText(wxWindow* w, wxString& text) { return w && TextOf(w, text); }

bool SetText(wxWindow* w, const char* text, bool& updating)
{
    if (!w) return false;
    // updating makes DoCommandEvent ignore events raised by this very change: wxComboBox::SetValue
    // sends a text event, which would otherwise be handled as if the user had typed.
    updating = true;
    bool ok = true;
    // The order of the casts matters, since text and combo controls are wxControls too and would
    // otherwise get a label instead of a value. ChangeValue sends no text event and does not mark
    // the field as modified, which ReadBinding relies on for parameters.
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) {
        t->ChangeValue(U(text));
    } else if (auto* c = wxDynamicCast(w, wxComboBox)) {
        c->SetValue(U(text));
    } else if (auto* ctl = wxDynamicCast(w, wxControl)) {
        ctl->SetLabel(U(text));
    } else {
        ok = false;
    }
    updating = false;
    return ok;
}

bool CheckedOf(wxWindow* w, const char* name)
{
    // A missing control reads as unchecked, while one of another class ends the program.
    if (!w) return false;
    auto* cb = wxDynamicCast(w, wxCheckBox);
    if (!cb) DDFatalError("%s is not a %s", name ? name : "", "wxCheckBox");
    return cb->GetValue();
}

bool SetChecked(wxWindow* w, const char* name, int state)
{
    if (!w) return false;
    auto* cb = wxDynamicCast(w, wxCheckBox);
    if (!cb) DDFatalError("%s is not a %s", name ? name : "", "wxCheckBox");
    cb->SetValue(state != 0);
    return true;
}

bool CheckRadio(wxWindow* w, int n)
{
    if (!w) return false;
    if (auto* rb = wxDynamicCast(w, wxRadioBox)) {
        // SetSelection needs a valid index, so others are turned down and the box keeps its
        // selection.
        if (n < 0 || n >= static_cast<int>(rb->GetCount())) return false;
        rb->SetSelection(n);
        return true;
    }
    if (wxDynamicCast(w, wxRadioButton) && w->GetParent()) {
        // The buttons of a group are expected to have consecutive IDs counted from w: with w at
        // 100 and n at 2, the button with ID 102 is set.
        wxWindow* target = w->GetParent()->FindWindow(w->GetId() + n);
        if (auto* b = wxDynamicCast(target, wxRadioButton)) b->SetValue(true);
    }
    return false;
}

int RadioSel(wxWindow* w)
{
    if (!w) return -1;
    if (auto* rb = wxDynamicCast(w, wxRadioBox)) return rb->GetSelection();
    if (wxDynamicCast(w, wxRadioButton) && w->GetParent()) {
        // A run of radio buttons is bounded by the parent's children.
        const int limit = static_cast<int>(w->GetParent()->GetChildren().size());
        // Asks the buttons one by one, from the ID of w upwards, and stops at the first ID that
        // belongs to no radio button. With buttons 100 to 102 and 102 switched on, the result is
        // 2.
        for (int k = 0; k < limit; ++k) {
            auto* b = wxDynamicCast(w->GetParent()->FindWindow(w->GetId() + k), wxRadioButton);
            if (!b) break;
            if (b->GetValue()) return k;
        }
    }
    return -1;
}

int ItemInt(wxWindow* w, const char* name)
{
    if (!w) return 0;
    auto* t = wxDynamicCast(w, wxTextCtrl);
    if (!t) DDFatalError("%s is not a %s", name ? name : "", "wxTextCtrl");
    const std::string s(t->GetValue().utf8_str());
    // More lenient than ParseLong: strtol takes the leading digits, so "12 mm" gives 12 and an
    // empty field gives 0.
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

void SetItemInt(wxWindow* w, int v, bool& updating)
{
    if (!w) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", v);
    updating = true;
    // Controls other than text fields, static texts and buttons are left alone.
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) {
        t->ChangeValue(buf);
    } else if (wxDynamicCast(w, wxStaticText) || wxDynamicCast(w, wxButton)) {
        static_cast<wxControl*>(w)->SetLabel(buf);
    }
    updating = false;
}

}  // namespace

// These wrappers find the control by name or ID and leave the work to the helpers above, so for a
// control that is not found the getters give false, -1 or 0 and the setters change nothing.
bool DDialogB::GetDlgItemText(const char* name, wxString& text) const { return GetText(FindChild(name), text); }
bool DDialogB::GetDlgItemText(int id, wxString& text) const { return GetText(FindChild(id), text); }
bool DDialogB::SetDlgItemText(const char* name, const char* text) { return SetText(FindChild(name), text, updating); }
bool DDialogB::SetDlgItemText(int id, const char* text) { return SetText(FindChild(id), text, updating); }
bool DDialogB::IsDlgButtonChecked(const char* name) const { return CheckedOf(FindChild(name), name); }
bool DDialogB::IsDlgButtonChecked(int id) const
{
    wxWindow* w = FindChild(id);
    return CheckedOf(w, w ? static_cast<const char*>(w->GetName().utf8_str()) : "");
}
bool DDialogB::CheckDlgButton(const char* name, int state) { return SetChecked(FindChild(name), name, state); }
bool DDialogB::CheckDlgButton(int id, int state)
{
    wxWindow* w = FindChild(id);
    return SetChecked(w, w ? static_cast<const char*>(w->GetName().utf8_str()) : "", state);
}
bool DDialogB::CheckRadioButton(const char* name, int n) { return CheckRadio(FindChild(name), n); }
bool DDialogB::CheckRadioButton(int id, int n) { return CheckRadio(FindChild(id), n); }
int DDialogB::GetRadioButtonSel(const char* name) const { return RadioSel(FindChild(name)); }
int DDialogB::GetRadioButtonSel(int id) const { return RadioSel(FindChild(id)); }
int DDialogB::GetDlgItemInt(const char* name) const { return ItemInt(FindChild(name), name); }
int DDialogB::GetDlgItemInt(int id) const
{
    wxWindow* w = FindChild(id);
    return ItemInt(w, w ? static_cast<const char*>(w->GetName().utf8_str()) : "");
}
void DDialogB::SetDlgItemInt(const char* name, int v) { SetItemInt(FindChild(name), v, updating); }
void DDialogB::SetDlgItemInt(int id, int v) { SetItemInt(FindChild(id), v, updating); }

void DDialogB::SetupWindow()
{
    // Runs once, because the first pass rewrites the kinds and fills the choice lists.
    if (setUp) return;
    dirty = false;
    for (DDparm* p = bindings; p; p = p->next) {
        wxWindow* w = Lookup(*p);
        // A choice binding is connected as one for a wxComboBox and switched here when the control
        // turns out to be a zrChoice, which then gets its entries from the binding.
        if ((p->kind == DDK_INT_COMBOCHOICES || p->kind == DDK_PARAM_COMBOCHOICES) && wxDynamicCast(w, zrChoice))
            p->kind = p->kind == DDK_INT_COMBOCHOICES ? DDK_INT_ZRCHOICES : DDK_PARAM_ZRCHOICES;
        if (!w) {
            if (p->id != 0) DDFatalError("Window with ID %d not found", p->id);
            DDFatalError("Window %s not found", Name(*p));
        }
        if (p->kind == DDK_INT_ZRCHOICES || p->kind == DDK_PARAM_ZRCHOICES) {
            auto* c = wxDynamicCast(w, zrChoice);
            if (!c) WrongClass(*p, "zrChoice");
            c->Clear();
            if (p->choiceArray) {
                for (int i = 0; i < p->choiceCount; ++i) c->Append(U(p->choiceArray[i]));
            } else if (p->choiceString) {
                const std::vector<wxString> pieces = SplitChoices(p->choiceString);
                for (const wxString& s : pieces) c->Append(s);
                // The number of pieces is also the index of the "(inherited)" entry that may be
                // appended next: three choices take 0 to 2 and that entry takes 3. WriteBinding
                // and ReadBinding both go by this.
                p->choiceCount = static_cast<int>(pieces.size());
            }
            if (p->kind == DDK_PARAM_ZRCHOICES && Param<int>(*p).GetParent()) c->Append("(inherited)");
        }
        if (p->kind == DDK_INT || p->kind == DDK_SHORT) {
            // Each short kind is expected to be numbered one above its int kind, so adding s picks
            // the right one. Renumbering the kinds without keeping these pairs would send bindings
            // to the wrong case.
            const int s = p->kind == DDK_SHORT ? 1 : 0;
            if (wxDynamicCast(w, wxRadioBox) || wxDynamicCast(w, wxRadioButton)) {
                p->kind = DDK_INT_RADIO + s;
            } else if (wxDynamicCast(w, zrChoice)) {
                p->kind = DDK_INT_ZRCHOICE + s;
            } else if (wxDynamicCast(w, wxComboBox)) {
                p->kind = DDK_INT_COMBO + s;
            } else if (wxDynamicCast(w, wxCheckBox)) {
                p->kind = DDK_INT_CHECK + s;
            } else if (wxDynamicCast(w, wxTextCtrl) || wxDynamicCast(w, wxStaticText)) {
                p->kind = DDK_INT_TEXT + s;
            } else if (wxDynamicCast(w, wxSlider)) {
                p->kind = DDK_INT_SLIDER + s;
            } else {
                if (p->id != 0) DDFatalError("window with ID %d is wrong window class", p->id);
                DDFatalError("%s is wrong window class", Name(*p));
            }
        }
        if (p->kind == DDK_PARAM_INT || p->kind == DDK_PARAM_DOUBLE || p->kind == DDK_PARAM_FLOAT)
            w->SetBackgroundColour(kParamBackground);
        // This comes after the parameter colour, so a parameter field that is read-only ends up
        // grey when shadeReadOnly is set.
        if (auto* t = wxDynamicCast(w, wxTextCtrl)) {
            if (!t->IsEditable() && shadeReadOnly) t->SetBackgroundColour(kReadOnlyBackground);
        }
    }
    // Set before SetData, which runs the setup while the flag is off; the other way round the two
    // would call each other without end.
    setUp = true;
    SetData();
}

// Shows one variable in its control, by kind. An index that the control has no entry for leaves
// its selection unchanged. A control of the wrong class ends the program in the kinds that check
// for it and is passed over in the others.
void DDialogB::WriteBinding(DDparm& p)
{
    wxWindow* w = Lookup(p);
    switch (p.kind) {
        case DDK_BOOL: {
            if (!w) Missing();
            auto* cb = wxDynamicCast(w, wxCheckBox);
            if (!cb) WrongClass(p, "wxCheckBox");
            cb->SetValue(*static_cast<bool*>(p.target));
            break;
        }
        case DDK_INT_TEXT:
            SetItemInt(w, *static_cast<int*>(p.target), updating);
            break;
        case DDK_SHORT_TEXT:
            SetItemInt(w, *static_cast<short*>(p.target), updating);
            break;
        case DDK_DOUBLE:
            SetText(w, PrintNumber(p.format, *static_cast<double*>(p.target)).c_str(), updating);
            break;
        case DDK_FLOAT:
            SetText(w, PrintNumber(p.format, *static_cast<float*>(p.target)).c_str(), updating);
            break;
        case DDK_COMPLEX: {
            if (!p.name || !*p.name) {
                zrMessageBox("cannot set complex param with ID's yet...", wxMessageBoxCaptionStr, wxOK, nullptr);
                break;
            }
            const std::complex<double> v = *static_cast<std::complex<double>*>(p.target);
            // One binding serves two controls: the real part goes to the control of that name and
            // the imaginary part to the one named the same less its first character, so "xgain"
            // pairs with "gain".
            SetText(FindChild(p.name), PrintNumber(p.format, v.real()).c_str(), updating);
            SetText(FindChild(p.name + 1), PrintNumber(p.format, v.imag()).c_str(), updating);
            break;
        }
        case DDK_CHARBUF:
        case DDK_SHOWTEXT:
            SetText(w, static_cast<const char*>(p.target), updating);
            break;
        case DDK_STRING:
            SetText(w, *static_cast<ZRString*>(p.target), updating);
            break;
        case DDK_INT_RADIO:
        case DDK_SHORT_RADIO: {
            // The int and short variants share a case, so the variable must be read through the
            // type it was connected with; reading a short as an int would take in bytes beyond it.
            const int v = p.kind == DDK_INT_RADIO ? *static_cast<int*>(p.target) : *static_cast<short*>(p.target);
            if (auto* rb = wxDynamicCast(w, wxRadioBox)) {
                if (v >= 0 && v < static_cast<int>(rb->GetCount())) rb->SetSelection(v);
            } else if (w && w->GetParent()) {
                if (auto* b = wxDynamicCast(w->GetParent()->FindWindow(w->GetId() + v), wxRadioButton))
                    b->SetValue(true);
            }
            break;
        }
        case DDK_INT_CHECK:
        case DDK_SHORT_CHECK: {
            if (!w) break;
            auto* cb = wxDynamicCast(w, wxCheckBox);
            if (!cb) WrongClass(p, "wxCheckBox");
            cb->SetValue((p.kind == DDK_INT_CHECK ? *static_cast<int*>(p.target) : *static_cast<short*>(p.target)) !=
                         0);
            break;
        }
        case DDK_INT_COMBOCHOICES:
        case DDK_INT_ZRCHOICES: {
            if (!w) Missing();
            // Entry index and value differ by the offset: the value 3 with offset 1 selects entry
            // 2. ReadBinding adds the offset back.
            const int sel = *static_cast<int*>(p.target) - p.offsetOrSize;
            if (p.kind == DDK_INT_COMBOCHOICES) {
                auto* c = wxDynamicCast(w, wxComboBox);
                if (!c) WrongClass(p, "wxComboBox");
                if (sel >= 0 && sel < static_cast<int>(c->GetCount())) c->SetSelection(sel);
            } else {
                auto* c = wxDynamicCast(w, zrChoice);
                if (!c) WrongClass(p, "zrChoice");
                if (sel >= 0 && sel < static_cast<int>(c->GetCount())) c->SetSelection(sel);
            }
            break;
        }
        case DDK_ENABLE: {
            if (!w) Missing();
            auto* c = wxDynamicCast(w, wxControl);
            if (!c) WrongClass(p, "wxControl");
            c->Enable(*static_cast<int*>(p.target) != 0);
            break;
        }
        case DDK_INT_SLIDER:
        case DDK_SHORT_SLIDER:
            if (auto* s = wxDynamicCast(w, wxSlider))
                s->SetValue(p.kind == DDK_INT_SLIDER ? *static_cast<int*>(p.target) : *static_cast<short*>(p.target));
            break;
        case DDK_INT_ZRCHOICE:
        case DDK_SHORT_ZRCHOICE:
        case DDK_INT_COMBO:
        case DDK_SHORT_COMBO: {
            const bool isShort = p.kind == DDK_SHORT_ZRCHOICE || p.kind == DDK_SHORT_COMBO;
            const int v = isShort ? *static_cast<short*>(p.target) : *static_cast<int*>(p.target);
            // wxItemContainer is a base of both control classes but no wxObject, so wxDynamicCast
            // cannot name it and the C++ cast takes its place.
            if (auto* c = dynamic_cast<wxItemContainer*>(w)) {
                if (v >= 0 && v < static_cast<int>(c->GetCount())) c->SetSelection(v);
            }
            break;
        }
        case DDK_PARAM_INT:
        case DDK_PARAM_DOUBLE:
        case DDK_PARAM_FLOAT: {
            if (!w) break;
            bool undefined;
            ZRString expr, value;
            if (p.kind == DDK_PARAM_INT) {
                undefined = Param<int>(p).IsUndefined();
                expr = Param<int>(p).GetExpression();
                value = Param<int>(p).GetValueString();
            } else if (p.kind == DDK_PARAM_DOUBLE) {
                undefined = Param<double>(p).IsUndefined();
                expr = Param<double>(p).GetExpression();
                value = Param<double>(p).GetValueString();
            } else {
                undefined = Param<float>(p).IsUndefined();
                expr = Param<float>(p).GetExpression();
                value = Param<float>(p).GetValueString();
            }
            if (undefined) {
                w->SetForegroundColour(kInheritedText);
            } else if (p.kind == DDK_PARAM_DOUBLE) {
                w->SetForegroundColour(wxNullColour);
            }
            // The field gets the expression and the tooltip the value string, so a formula can be
            // edited while its result can still be seen.
            SetText(w, expr, updating);
            w->SetToolTip(U(value));
            break;
        }
        case DDK_PARAM_COMBOCHOICES:
        case DDK_PARAM_ZRCHOICES: {
            if (!w) Missing();
            wxItemContainer* c = nullptr;
            if (p.kind == DDK_PARAM_COMBOCHOICES) {
                c = wxDynamicCast(w, wxComboBox);
                if (!c) WrongClass(p, "wxComboBox");
            } else {
                c = wxDynamicCast(w, zrChoice);
                if (!c) WrongClass(p, "zrChoice");
            }
            const zrParameter<int>& par = Param<int>(p);
            if (par.IsUndefined()) w->SetForegroundColour(kInheritedText);
            // An unset parameter with a parent shows the "(inherited)" entry.
            int sel = par.IsUndefined() && p.kind == DDK_PARAM_ZRCHOICES && par.GetParent()
                          ? p.choiceCount
                          : par.GetValue() - p.offsetOrSize;
            if (sel >= 0 && sel < static_cast<int>(c->GetCount())) c->SetSelection(sel);
            w->SetToolTip(par.IsUndefined() ? "(inherited)" : "(defined)");
            break;
        }
        default:
            break;
    }
}

// Refills the controls from the variables. Called before setup, it runs the setup instead, which
// ends by calling SetData again with setUp on.
void DDialogB::SetData()
{
    if (!setUp) {
        DDialogB::SetupWindow();
        return;
    }
    for (DDparm* p = bindings; p; p = p->next) WriteBinding(*p);
}

// Reads one binding back.  A refused number leaves the variable as it was
// and, when refusal is given, adds a line to it instead of changing.
bool DDialogB::ReadBinding(DDparm& p, wxString* refusal)
{
    // The result is true when the control holds a new value that the field accepts. With refusal
    // given this is a dry run: nothing is stored, and a text that is turned down is described
    // there. With null the value is stored. The tests come before the write in each case, so both
    // calls judge the input alike.
    wxWindow* w = Lookup(p);
    // Returns false so that a case can report and leave in one statement.
    auto refuse = [&](const wxString& text) {
        if (refusal) *refusal += wxString::Format("%s = \"%s\" is not a number\n", FieldLabel(p), text);
        return false;
    };
    // A number outside the field's range: true when refused.
    auto outside = [&](double v, const wxString& text) {
        // A range counts only when lo <= hi; a reversed pair, or one holding a NaN, means that the
        // field has none.
        if (!(p.lo <= p.hi)) return false;
        ZRString message;
        const std::string label(FieldLabel(p).utf8_str());
        if (zrNumberValue(label.c_str(), text.utf8_str(), v, ZRNUM_REAL, p.lo, p.hi, &message) == ZRNUM_OK)
            return false;
        if (refusal) *refusal += U(message.Chars()) + "\n";
        return true;
    };
    switch (p.kind) {
        case DDK_BOOL: {
            if (!w) return false;
            auto* cb = wxDynamicCast(w, wxCheckBox);
            if (!cb) WrongClass(p, "wxCheckBox");
            bool& v = *static_cast<bool*>(p.target);
            // An unchanged control reports false, so GetData does not mark the dialog as dirty for
            // it.
            if (cb->GetValue() == v) return false;
            if (!refusal) v = cb->GetValue();
            return true;
        }
        case DDK_INT_TEXT:
        case DDK_SHORT_TEXT: {
            // A static text only shows the number, so there is nothing to read back.
            if (!w || wxDynamicCast(w, wxStaticText)) return false;
            auto* t = wxDynamicCast(w, wxTextCtrl);
            if (!t) WrongClass(p, "wxTextCtrl");
            const bool isShort = p.kind == DDK_SHORT_TEXT;
            long v;
            if (!ParseLong(t->GetValue(), isShort ? SHRT_MIN : INT_MIN, isShort ? SHRT_MAX : INT_MAX, v)) {
                double d;
                // The text is parsed again as a double only to choose the wording: 2.5 is a number
                // but not a whole one, while 40000 is whole but does not fit a short.
                if (refusal && ParseDouble(t->GetValue(), d)) {
                    // A whole number the field cannot hold is told by the
                    // range it can, not as a text that is no number.
                    // (A field without a range of its own may be checked
                    // further by its command: only the type's bounds are
                    // the field's to tell.)
                    if (d == std::floor(d) && p.lo <= p.hi) {
                        // The message gives the overlap of the field's range with that of the
                        // type: a short field with the range 0 to 100000 that gets 40000 reports 0
                        // to 32767.
                        const double lo = std::max(p.lo, double(isShort ? SHRT_MIN : INT_MIN));
                        const double hi = std::min(p.hi, double(isShort ? SHRT_MAX : INT_MAX));
                        *refusal += wxString::Format("%s = %s is outside its allowed range: %s to %s\n", FieldLabel(p),
                                                     t->GetValue(), U(PrintNumber("%.15g", lo).c_str()),
                                                     U(PrintNumber("%.15g", hi).c_str()));
                    } else if (d == std::floor(d)) {
                        *refusal += wxString::Format("%s = %s is beyond the whole numbers this field holds (%d to %d)\n",
                                                     FieldLabel(p), t->GetValue(), isShort ? SHRT_MIN : INT_MIN,
                                                     isShort ? SHRT_MAX : INT_MAX);
                    } else {
                        *refusal += wxString::Format("%s = %s is not a whole number\n", FieldLabel(p), t->GetValue());
                    }
                    return false;
                }
                return refuse(t->GetValue());
            }
            if (outside(double(v), t->GetValue())) return false;
            if (isShort) {
                short& s = *static_cast<short*>(p.target);
                if (s == v) return false;
                if (!refusal) s = static_cast<short>(v);
            } else {
                int& i = *static_cast<int*>(p.target);
                if (i == v) return false;
                if (!refusal) i = static_cast<int>(v);
            }
            return true;
        }
        case DDK_DOUBLE:
        case DDK_FLOAT: {
            wxString text;
            if (!TextOf(w, text)) return false;
            if (p.kind == DDK_DOUBLE) {
                double& v = *static_cast<double*>(p.target);
                // Comparing texts instead of numbers protects the digits that the format does not
                // show: 0.123456 printed with "%.3f" reads "0.123", and a field left alone must
                // not replace the variable by that.
                if (text == U(PrintNumber(p.format, v).c_str())) return false;
                double n;
                if (!ParseDouble(text, n)) return refuse(text);
                if (outside(n, text)) return false;
                if (!refusal) v = n;
            } else {
                float& v = *static_cast<float*>(p.target);
                if (text == U(PrintNumber(p.format, v).c_str())) return false;
                float n;
                if (!ParseFloat(text, n)) return refuse(text);
                if (outside(double(n), text)) return false;
                if (!refusal) v = n;
            }
            return true;
        }
        case DDK_COMPLEX: {
            if (!p.name || !*p.name) {
                if (!refusal)
                    zrMessageBox("cannot set complex nod with ID's yet...", wxMessageBoxCaptionStr, wxOK, nullptr);
                return false;
            }
            wxString re, im;
            // Both controls must be there and hold text, or the value is left as it is.
            if (!TextOf(FindChild(p.name), re) || !TextOf(FindChild(p.name + 1), im)) return false;
            std::complex<double>& v = *static_cast<std::complex<double>*>(p.target);
            // r and i start from the variable, so a part whose text was not changed keeps its full
            // digits.
            double r = v.real(), i = v.imag();
            bool any = false, ok = true;
            if (re != U(PrintNumber(p.format, v.real()).c_str())) {
                any = true;
                if (!ParseDouble(re, r)) ok = refuse(re);
            }
            if (im != U(PrintNumber(p.format, v.imag()).c_str())) {
                any = true;
                if (!ParseDouble(im, i)) ok = refuse(im);
            }
            // Both parts must be good before either is stored; one refused part keeps the other
            // out too.
            if (!any || !ok) return false;
            if (!refusal) v = std::complex<double>(r, i);
            return true;
        }
        case DDK_CHARBUF: {
            wxString text;
            if (!TextOf(w, text) || p.offsetOrSize <= 0) return false;
            std::string s(text.utf8_str());
            // One byte is kept for the terminating zero, so a size of 8 leaves 7 for text. The cut
            // is made before the comparison, so a long text whose first 7 bytes are already in the
            // buffer counts as unchanged.
            const size_t cap = static_cast<size_t>(p.offsetOrSize - 1);
            if (s.size() > cap) s.resize(cap);
            char* buf = static_cast<char*>(p.target);
            if (std::strcmp(buf, s.c_str()) == 0) return false;
            if (!refusal) std::memcpy(buf, s.c_str(), s.size() + 1);
            return true;
        }
        case DDK_STRING: {
            wxString text;
            if (!TextOf(w, text)) return false;
            ZRString& v = *static_cast<ZRString*>(p.target);
            const std::string s(text.utf8_str());
            if (s == static_cast<const char*>(v)) return false;
            if (!refusal) v = s.c_str();
            return true;
        }
        case DDK_INT_RADIO:
        case DDK_SHORT_RADIO:
        case DDK_INT_CHECK:
        case DDK_SHORT_CHECK:
        case DDK_INT_COMBOCHOICES:
        case DDK_INT_ZRCHOICES:
        case DDK_INT_SLIDER:
        case DDK_SHORT_SLIDER:
        case DDK_INT_ZRCHOICE:
        case DDK_SHORT_ZRCHOICE:
        case DDK_INT_COMBO:
        case DDK_SHORT_COMBO: {
            // These kinds differ only in how the control yields a number. n collects it, and
            // comparing and storing are done once below.
            int n;
            switch (p.kind) {
                case DDK_INT_RADIO:
                case DDK_SHORT_RADIO:
                    n = RadioSel(w);
                    break;
                case DDK_INT_CHECK:
                case DDK_SHORT_CHECK: {
                    if (!w) {
                        n = 0;
                        break;
                    }
                    auto* cb = wxDynamicCast(w, wxCheckBox);
                    if (!cb) WrongClass(p, "wxCheckBox");
                    n = cb->GetValue() ? 1 : 0;
                    break;
                }
                case DDK_INT_SLIDER:
                case DDK_SHORT_SLIDER: {
                    auto* s = wxDynamicCast(w, wxSlider);
                    if (!s) return false;
                    n = s->GetValue();
                    break;
                }
                default: {
                    auto* c = dynamic_cast<wxItemContainer*>(w);
                    if (!c) return false;
                    n = c->GetSelection();
                    // No selection is not a value, so the variable is left alone.
                    if (n < 0) return false;
                    if (p.kind == DDK_INT_COMBOCHOICES || p.kind == DDK_INT_ZRCHOICES) n += p.offsetOrSize;
                    break;
                }
            }
            const bool isShort = p.kind == DDK_SHORT_RADIO || p.kind == DDK_SHORT_CHECK || p.kind == DDK_SHORT_SLIDER ||
                                 p.kind == DDK_SHORT_ZRCHOICE || p.kind == DDK_SHORT_COMBO;
            if (isShort) {
                short& s = *static_cast<short*>(p.target);
                if (s == n) return false;
                if (!refusal) s = static_cast<short>(n);
            } else {
                int& i = *static_cast<int*>(p.target);
                if (i == n) return false;
                if (!refusal) i = n;
            }
            return true;
        }
        case DDK_PARAM_INT:
        case DDK_PARAM_DOUBLE:
        case DDK_PARAM_FLOAT: {
            auto* t = wxDynamicCast(w, wxTextCtrl);
            // IsModified turns true when the user edits the text, not when SetData fills it, so a
            // parameter that was only shown is not written back and an unset one stays unset.
            if (!t || !t->IsModified()) return false;
            const wxString text = t->GetValue();
            const ZRString z(static_cast<const char*>(text.utf8_str()));
            // Without a name space a text that is not a number has nothing to be
            // bound in: refused rather than turning the parameter unset.
            bool isNumber;
            // The parsed number is thrown away: the parameter gets the text itself, and the
            // question here is only whether that text is a plain number within the limits of the
            // type.
            if (p.kind == DDK_PARAM_INT) {
                long dummy;
                isNumber = ParseLong(text, INT_MIN, INT_MAX, dummy);
            } else if (p.kind == DDK_PARAM_DOUBLE) {
                double dummy;
                isNumber = ParseDouble(text, dummy);
            } else {
                float dummy;
                isNumber = ParseFloat(text, dummy);
            }
            // A number with a fraction would be cut to a whole one on the
            // way in: refused as the command refuses it.
            double asDouble;
            // "2.5" stops here for a whole field. A text such as "3e0" does not: strtol cannot
            // read all of it, but its value is whole, so it goes on to be tested as an expression.
            if (p.kind == DDK_PARAM_INT && !isNumber && ParseDouble(text, asDouble) &&
                asDouble != std::floor(asDouble)) {
                if (refusal) *refusal += wxString::Format("%s = %s is not a whole number\n", FieldLabel(p), text);
                return false;
            }
            // An empty text unsets the parameter: only a parameter that
            // inherits, or whose object gives "not set" a meaning of its own,
            // has a value to fall back on; any other would be computed with
            // 0, which nobody typed.
            const ZRString trimmed = wxString(text).Trim(true).Trim(false).utf8_str().data();
            if (trimmed.Empty()) {
                const bool inherits = p.kind == DDK_PARAM_INT      ? Param<int>(p).GetParent() != nullptr
                                      : p.kind == DDK_PARAM_DOUBLE ? Param<double>(p).GetParent() != nullptr
                                                                   : Param<float>(p).GetParent() != nullptr;
                if (!inherits && !p.emptyUnsets) return refuse(text);
            }
            if (!isNumber && !nameSpace) return refuse(text);
            double number;
            // A plain number is tested against the range here; for an expression the same lo and
            // hi are passed to zrNumberText below.
            if (isNumber && ParseDouble(text, number) && outside(number, text)) return false;
            // Expressions are written between double quotes: one holding a
            // quote would end its field early in the project text.
            if (!isNumber && std::strchr(z.Chars(), '"')) {
                if (refusal)
                    *refusal += wxString::Format("%s: a value holding a double quote cannot be stored\n", FieldLabel(p));
                return false;
            }
            // An expression goes by the number rule of every field: it must
            // compile, name only variables that exist and give a finite
            // value (whole for a whole field) now.  Text the rule refuses
            // would be kept and give 0 at every use with no more than a log
            // line.  Empty text (of a parameter that inherits) stands for
            // unset.
            if (!isNumber && !trimmed.Empty()) {
                std::complex<double> value;
                ZRString message;
                const std::string label(FieldLabel(p).utf8_str());
                const int r = zrNumberText(label.c_str(), z.Chars(), nameSpace,
                                           p.kind == DDK_PARAM_INT ? ZRNUM_WHOLE : ZRNUM_REAL, p.lo, p.hi, value,
                                           &message);
                if (r != ZRNUM_OK) {
                    // A text that is no expression says so; one that is, and
                    // gives no value the field takes, says first that it is no
                    // number, as a typed command's refusal does.
                    if (refusal && (r == ZRNUM_NOT_A_NUMBER || r == ZRNUM_INNER_BLANK))
                        *refusal += U(message.Chars()) + "\n";
                    else if (refusal)
                        *refusal += wxString::Format("%s = \"%s\" is not a number (as an expression: %s)\n",
                                                     FieldLabel(p), text, U(message.Chars()));
                    return false;
                }
            }
            // The dry run ends here, after the last test and before the first write to the
            // parameter.
            if (refusal) return true;
            // The text is handed over as typed, so a formula is not replaced by the value it has
            // at the moment.
            if (p.kind == DDK_PARAM_INT) {
                Param<int>(p).SetValueOrExpression(nameSpace, z);
            } else if (p.kind == DDK_PARAM_DOUBLE) {
                Param<double>(p).SetValueOrExpression(nameSpace, z);
            } else {
                Param<float>(p).SetValueOrExpression(nameSpace, z);
            }
            return true;
        }
        case DDK_PARAM_COMBOCHOICES:
        case DDK_PARAM_ZRCHOICES: {
            auto* c = dynamic_cast<wxItemContainer*>(w);
            // Only a choice marked as modified is taken. Otherwise an unset parameter that merely
            // shows an entry would be fixed to that value by a plain OK.
            if (!c || !p.modified) return false;
            if (refusal) return true;
            const int sel = c->GetSelection();
            if (sel < 0) return false;
            // In a zrChoice the entry after the last choice is "(inherited)", and the empty
            // expression makes the parameter unset again. With 3 choices and offset 1, entry 3
            // unsets it and entry 2 stores the value 3.
            if (sel == p.choiceCount) {
                Param<int>(p).SetExpression(nameSpace, ZRString(""));
            } else {
                Param<int>(p).SetValue(sel + p.offsetOrSize);
            }
            return true;
        }
        default:
            return false;
    }
}

void DDialogB::GetData()
{
    // Every field is checked before any is read back: a refused one leaves
    // all the variables as they were, so that a dialog's values never go in
    // by halves.
    const wxString refused = CheckBindings();
    if (!refused.empty()) {
        zrMessageBox(refused + "Nothing was changed.", wxMessageBoxCaptionStr, wxOK | wxICON_EXCLAMATION, window);
        return;
    }
    for (DDparm* p = bindings; p; p = p->next) {
        wxString refusal;
        // The first call tests the field without storing, the second stores it. Changed runs for
        // each field stored, so the event source is told once per field and not at all when
        // nothing differs.
        if (ReadBinding(*p, &refusal) && ReadBinding(*p, nullptr)) Changed();
    }
}

// A field is named in a message by the label the user reads beside it:
// the static text laid out just before it among its siblings (its mnemonic
// and a trailing colon dropped).  The resource name is the last resort.
wxString DDialogB::FieldLabel(const DDparm& p) const
{
    const wxWindow* field = p.name ? FindChild(p.name) : nullptr;
    const wxWindow* parent = field ? field->GetParent() : nullptr;
    // A static text that shows a number is a value, not a label.
    const auto labelOf = [](const wxWindow* w) {
        auto* s = w ? wxDynamicCast(w, wxStaticText) : nullptr;
        wxString label = s ? wxStripMenuCodes(s->GetLabel()) : wxString();
        label.Trim(true).Trim(false);
        // Taking off the colon can leave a blank at the end, hence the second Trim: "&Width :"
        // ends as "Width".
        if (label.EndsWith(":")) label.RemoveLast().Trim(true);
        double number;
        // A label that reads as a number comes back empty, which the code below takes as no label.
        return label.ToCDouble(&number) ? wxString() : label;
    };
    const auto textOf = [&labelOf](const wxSizerItem* item) { return labelOf(item ? item->GetWindow() : nullptr); };
    // A table whose first row holds the column titles (every cell a static
    // text): the field is named by its column and its row's first cell.
    if (auto* grid = field ? dynamic_cast<wxFlexGridSizer*>(field->GetContainingSizer()) : nullptr;
        grid && grid->GetCols() > 2) {
        const wxSizerItemList& cells = grid->GetChildren();
        const size_t cols = size_t(grid->GetCols());
        std::vector<const wxSizerItem*> items(cells.begin(), cells.end());
        // A title row, a full second row and at least one more cell are needed: with 4 columns
        // that means 9 cells or more. One cell without a label text in the first row is enough to
        // say that the table has no titles.
        bool titled = items.size() > 2 * cols;
        for (size_t c = 0; titled && c < cols; ++c) titled = !textOf(items[c]).empty();
        for (size_t k = cols; titled && k < items.size(); ++k)
            if (items[k]->GetWindow() == field) {
                // Cells run row by row, so k % cols is the column and k - k % cols the first cell
                // of the row: with 4 columns, cell 10 takes its title from cell 2 and its row name
                // from cell 8. A field in the first column has no row name but itself, so the
                // title stands alone.
                const wxString column = textOf(items[k % cols]), row = textOf(items[k - k % cols]);
                return row.empty() || k % cols == 0 ? column : column + " (" + row + ")";
            }
    }
    if (parent) {
        const wxStaticText* before = nullptr;
        // A control other than a static text or a box resets the candidate, so of two fields after
        // one label only the first is named by it. A later static text replaces an earlier one.
        for (const wxWindow* c : parent->GetChildren()) {
            if (c == field) break;
            if (auto* s = wxDynamicCast(c, wxStaticText)) before = s;
            else if (!wxDynamicCast(c, wxStaticBox)) before = nullptr;
        }
        const wxString label = labelOf(before);
        if (!label.empty()) return label;
    }
    return U(Name(p));
}

wxString DDialogB::CheckBindings()
{
    wxString all;
    for (DDparm* p = bindings; p; p = p->next) {
        // When the text has grown, the field was refused by its own checks and its rule is not
        // asked on top. The result of ReadBinding is ignored, as only the messages matter here.
        const size_t before = all.length();
        ReadBinding(*p, &all);
        if (p->rule && all.length() == before) all += RuleRefusal(*p);
    }
    return all;
}

// A text the field's own checks took, tried by its owner's rule.  An
// unchanged text is what the owner holds already; an empty one is the
// field's own business (unset, or refused by its checks).
wxString DDialogB::RuleRefusal(const DDparm& p)
{
    auto* t = wxDynamicCast(Lookup(p), wxTextCtrl);
    if (!t || !t->IsModified()) return wxString();
    wxString text = t->GetValue();
    if (wxString(text).Trim(true).Trim(false).empty()) return wxString();
    ZRString why;
    if (p.rule(text.utf8_str(), why)) return wxString();
    // The owner's message names the value as it holds it; one that does not
    // quote the text (a number it prints its own way) follows the field and
    // the text as typed.
    const wxString reason = U(why.Chars());
    text.Trim(true).Trim(false);
    // With 7 typed, a reason that contains "7" is shown as it is; another one becomes a line such
    // as "Width = 7: reason".
    if (reason.Find(text) != wxNOT_FOUND) return reason + "\n";
    return FieldLabel(p) + " = " + text + ": " + reason + "\n";
}

wxString DDialogB::CheckInput() { return CheckBindings(); }

void DDialogB::CleanupWindow()
{
    // The variables are read back for code 1 alone; cancel, yes and no leave them as they were.
    if (closeCode == 1) GetData();
}

bool DDialogB::RefuseInput()
{
    // Runs before the window is closed, so the user can mend the input with everything typed still
    // in place.
    const wxString bad = CheckInput();
    if (bad.empty()) return false;
    zrMessageBox(bad + "The dialog stays open; please correct the field.", wxMessageBoxCaptionStr,
                 wxOK | wxICON_EXCLAMATION, window);
    return true;
}

// Closes with the code of the button as DDCommand passes it: 1 for OK, 2 for Cancel, 6 for Yes, 7
// for No. Only 1 has its input checked, and a refusal returns before closeCode changes, so the
// window simply stays.
void DDialogB::CloseWindow(int code)
{
    if (code == 1 && RefuseInput()) return;
    closeCode = code;
    // Comes before EndModal or Destroy, while the controls can still be read.
    CleanupWindow();
    if (auto* d = wxDynamicCast(window, wxDialog)) {
        if (d->IsModal()) {
            // Destroyed by the modal run once its loop has ended: idle time inside
            // the ending loop must not delete the window under ShowModal.
            d->EndModal(code);
            return;
        }
    }
    // A window that is not in a modal run has no DoExecute waiting to dispose of it, so it is
    // destroyed here.
    if (window) window->Destroy();
}

// Sorts an event by its type first, then by the name or ID of the control. An event that nothing
// here takes is skipped, so wxWidgets goes on looking for a handler, in the parent windows too.
void DDialogB::DDCommand(wxWindow& control, wxCommandEvent& event)
{
    const wxString name = control.GetName();
    const std::string n(name.utf8_str());
    const int id = control.GetId();
    const wxEventType type = event.GetEventType();
    // A binding made by ID alone has no name and does not match here.
    auto named = [&](const DDparm* p) { return p->name && n == p->name; };
    if (type == wxEVT_TEXT) {
        for (DDparm* p = bindings; p; p = p->next) {
            if (!named(p)) continue;
            // Once the user types, the value is no longer the inherited one, so the field goes
            // back to the default text colour.
            if (p->kind == DDK_PARAM_INT || p->kind == DDK_PARAM_DOUBLE || p->kind == DDK_PARAM_FLOAT)
                control.SetForegroundColour(wxNullColour);
            return;
        }
        event.Skip();
        return;
    }
    if (type == wxEVT_CHOICE || type == wxEVT_COMBOBOX) {
        for (DDparm* p = bindings; p; p = p->next) {
            if ((p->kind == DDK_PARAM_COMBOCHOICES || p->kind == DDK_PARAM_ZRCHOICES) && named(p)) {
                control.SetForegroundColour(wxNullColour);
                // Without this mark ReadBinding would pass over the new choice.
                p->modified = true;
                return;
            }
        }
        event.Skip();
        return;
    }
    // The closing names are tested before the handlers, so a handler bound to a control named
    // "IDOK" is not called.
    if (n == "IDOK" || id == wxID_OK) return CloseWindow(1);
    if (n == "IDCANCEL" || id == wxID_CANCEL) return CloseWindow(2);
    if (n == "IDYES" || id == wxID_YES) return CloseWindow(6);
    if (n == "IDNO" || id == wxID_NO) return CloseWindow(7);
    for (DDparm* p = bindings; p; p = p->next) {
        if (p->kind == DDK_HANDLER && named(p)) {
            reinterpret_cast<DDHandler>(p->target)(p->name, this, const_cast<char*>(p->format));
            return;
        }
    }
    event.Skip();
}

// ---------------------------------------------------------------------------

DDSlaves::DDSlaves() : slaveCount(0)
{
    // slaves[1] to slaves[slaveCount] hold the panels in the order added, and slaves[0] repeats
    // the one on view. A null there tells SwitchSlave that there is nothing to hide yet.
    for (DPanel*& s : slaves) s = nullptr;
}

void DDSlaves::AddSlavePanel(DPanel* panel)
{
    // A panel beyond DD_MAX_SLAVES is not added. The increment before the store keeps slot 0 free
    // for the panel on view.
    if (slaveCount >= DD_MAX_SLAVES) return;
    slaves[++slaveCount] = panel;
}

bool DDSlaves::SwitchSlave(const wxString& name, wxCommandEvent& event)
{
    // Only a control named "IDTABBED" switches panels; for others the false result sends the event
    // on to DDCommand.
    if (name != "IDTABBED" || slaveCount == 0) return false;
    if (slaves[0]) slaves[0]->Hide();
    // Tabs count from 0 and slaves from 1, so selection 1 shows slaves[2]. The limits turn no
    // selection (-1) into the first panel and a tab past the end into the last.
    int k = event.GetSelection() + 1;
    if (k > slaveCount) k = slaveCount;
    if (k < 1) k = 1;
    slaves[0] = slaves[k];
    slaves[0]->Show();
    // Sizers pass over hidden windows, so the parent has to lay out again to give the new panel
    // its place.
    if (slaves[0]->GetParent()) slaves[0]->GetParent()->Layout();
    return true;
}

void DDSlaves::SetupSlaves()
{
    // Hidden panels are set up as well, since the later checks and reads go through all of them.
    for (int i = slaveCount; i >= 1; --i) slaves[i]->SetupWindow();
    if (slaveCount > 0) {
        slaves[0] = slaves[1];
        for (int i = 2; i <= slaveCount; ++i) slaves[i]->Hide();
        slaves[1]->Show();
    }
}

void DDSlaves::SetDataSlaves()
{
    for (int i = 1; i <= slaveCount; ++i) slaves[i]->SetData();
}

void DDSlaves::GetDataSlaves()
{
    // Each slave stores its fields at once, so callers check all the panels first; otherwise a
    // refusal in the second would come after the first had been stored.
    for (int i = 1; i <= slaveCount; ++i) slaves[i]->GetData();
}

// A read-back of a dialog with slave panels refused as a whole: the
// slaves' fields and the dialog's own are checked before any is read.
bool DDSlaves::RefusedWithSlaves(const wxString& refused, wxWindow* window)
{
    if (refused.empty()) return false;
    zrMessageBox(refused + "Nothing was changed.", wxMessageBoxCaptionStr, wxOK | wxICON_EXCLAMATION, window);
    return true;
}

wxString DDSlaves::CheckInputSlaves()
{
    wxString all;
    // The messages are joined, so one box can also name a field on a panel that is hidden at the
    // time.
    for (int i = 1; i <= slaveCount; ++i) all += slaves[i]->CheckInput();
    return all;
}

namespace {

template <class W>
void BindCommands(W* w)
{
    // Command events climb from a control to its parents, so one handler on the window serves the
    // controls in it. A slave panel inside a dialog sees its events first, and the dialog gets
    // those that the panel skipped.
    const wxEventType types[] = {wxEVT_BUTTON,         wxEVT_CHECKBOX,    wxEVT_CHOICE,     wxEVT_LISTBOX,
                                 wxEVT_LISTBOX_DCLICK, wxEVT_TEXT,        wxEVT_TEXT_ENTER, wxEVT_SLIDER,
                                 wxEVT_RADIOBOX,       wxEVT_RADIOBUTTON, wxEVT_COMBOBOX,   wxEVT_CHECKLISTBOX};
    for (wxEventType t : types) w->Bind(wxEventTypeTag<wxCommandEvent>(t), &W::DoCommandEvent, w);
}

}  // namespace

DDialog::DDialog(wxWindow* parent, const char* resourceName, int resourceKind) : wxDialog()
{
    // FindChild searches below window, so this must be set before the first lookup.
    window = this;
    // The handlers must be registered before LoadDialog meets a control in the resource that needs
    // them.
    zrRegisterDialogXmlHandlers();
    // With no parent nothing is loaded, and the resource name serves only as the name of the
    // window.
    if (parent) {
        if (resourceKind != 0 && resourceKind != 1) DDFatalError("invalid resource type");
        if (!wxXmlResourceStat::Get()->LoadDialog(this, parent, U(resourceName))) {
            zrMessageBox(U(resourceName), "Resource not found:", wxOK | wxCENTRE, nullptr);
            std::exit(1);
        }
        if (auto* ok = wxDynamicCast(FindChild("IDOK"), wxButton)) ok->SetDefault();
    } else {
        SetName(U(resourceName));
    }
    if (parent) Centre(wxBOTH);
    // Bound after loading, so events raised while the controls are being made do not reach
    // DoCommandEvent.
    BindCommands(this);
    Bind(wxEVT_CLOSE_WINDOW, &DDialog::OnCloseWindow, this);
    Bind(wxEVT_CHAR_HOOK, &DDialog::OnCharHook, this);
}

DDialog::~DDialog() {}

void DDialog::OnCharHook(wxKeyEvent& event)
{
    // Escape in a modal run is the dialog's Cancel: its IDCANCEL button
    // when it has one, its close box otherwise (the dialogs with an OK
    // button alone).  A grid of properties keeps Escape for its own edit.
    // The keys of the windows that hang on the dialog (its plots) come
    // here too when they leave them: they are not the dialog's.
    auto* from = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers() || !IsModal() ||
        (from && wxGetTopLevelParent(from) != this)) {
        event.Skip();
        return;
    }
    // The focus may be in a child window of the grid, such as its editor, so the parents are
    // followed up to the dialog.
    for (wxWindow* w = wxWindow::FindFocus(); w && w != this; w = w->GetParent())
        if (dynamic_cast<wxPropEditor*>(w)) {
            event.Skip();
            return;
        }
    // A disabled Cancel button swallows the key and the dialog stays open. An enabled one gets a
    // click event of its own, so whatever handles the button runs just as for the mouse.
    if (auto* cancel = wxDynamicCast(FindWindow("IDCANCEL"), wxButton)) {
        if (cancel->IsEnabled()) {
            wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
        return;
    }
    // Sends the close event, which OnCloseWindow turns into a cancel.
    Close();
}

void DDialog::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (SwitchSlave(name, event)) return;
    DDCommand(control, event);
}

void DDialog::DoCommandEvent(wxCommandEvent& event)
{
    // Drops the events that SetText and SetItemInt cause, before any binding or handler sees them.
    if (updating) return;
    auto* control = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!control) {
        event.Skip();
        return;
    }
    OnCommand(*control, control->GetName(), event);
}

// The close box counts as Cancel. The event is not skipped, so CloseWindow alone decides how the
// window ends.
void DDialog::OnCloseWindow(wxCloseEvent&) { CloseWindow(2); }

// Sets up, runs the modal loop and returns the code given to CloseWindow. The variables have been
// read back by then if the code is 1, as CloseWindow does this before it ends the loop.
int DDialog::DoExecute()
{
    DDialogB* b = this;
    b->SetupWindow();
    ShowModal();
    // The caller reads the dialog's values after this returns, often after
    // a message box or a calculation whose event loops would carry out an
    // ordinary deferred Destroy() under it.
    zrDestroyWhenCallerDone(this);
    // After a cancel nothing was stored from the controls, so the dirty flag is cleared whatever
    // set it.
    if (closeCode == 2) {
        dirty = false;
        return 2;
    }
    return closeCode;
}

void DDialog::SetupWindow()
{
    // The dialog's own controls are found and filled first; SetupSlaves then does the panels and
    // ends by showing the first of them.
    DDialogB::SetupWindow();
    SetupSlaves();
}

void DDialog::SetData()
{
    // Slaves are filled before the dialog's own fields, where a dialog not yet set up runs its
    // setup instead.
    SetDataSlaves();
    DDialogB::SetData();
}

void DDialog::GetData()
{
    // The dialog and its slaves are checked as one before either is read, so a bad field in the
    // dialog also keeps the values of good panels from being stored.
    if (RefusedWithSlaves(CheckInputSlaves() + DDialogB::CheckInput(), window)) return;
    GetDataSlaves();
    DDialogB::GetData();
}

wxString DDialog::CheckInput() { return CheckInputSlaves() + DDialogB::CheckInput(); }

DPanel::DPanel(wxWindow* parent, const char* resourceName, int resourceKind) : wxPanel()
{
    window = this;
    zrRegisterDialogXmlHandlers();
    if (parent) {
        // Kinds other than 0 and 1 end the program before anything is loaded.
        if (resourceKind != 0 && resourceKind != 1) DDFatalError("invalid resource type");
        if (!wxXmlResourceStat::Get()->LoadPanel(this, parent, U(resourceName)))
            DDFatalError("%s resource not found", resourceName ? resourceName : "");
        // A panel may lack an OK button, but a control named "IDOK" must be a wxButton or the
        // program ends.
        if (wxWindow* ok = FindChild("IDOK")) {
            auto* b = wxDynamicCast(ok, wxButton);
            if (!b) DDFatalError("%s is not a %s", "IDOK", "wxButton");
            b->SetDefault();
        }
    } else {
        SetName(U(resourceName));
    }
    BindCommands(this);
}

DPanel::~DPanel() {}

void DPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // A panel can have slaves of its own, so its tabs are tried first here as well.
    if (SwitchSlave(name, event)) return;
    DDCommand(control, event);
}

void DPanel::DoCommandEvent(wxCommandEvent& event)
{
    // The flag belongs to this panel, so it silences changes the panel makes to its own controls
    // and not those made elsewhere.
    if (updating) return;
    auto* control = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!control) {
        event.Skip();
        return;
    }
    OnCommand(*control, control->GetName(), event);
}

void DPanel::SetupWindow()
{
    DDialogB::SetupWindow();
    SetupSlaves();
}

void DPanel::SetData()
{
    SetDataSlaves();
    DDialogB::SetData();
}

void DPanel::GetData()
{
    // The check reaches down the whole tree, as the CheckInput of each slave takes in the slaves
    // below it. Nothing is stored until all levels agree.
    if (RefusedWithSlaves(CheckInputSlaves() + DDialogB::CheckInput(), window)) return;
    GetDataSlaves();
    DDialogB::GetData();
}

// An empty result means that this panel and the slaves below it accept their input.
wxString DPanel::CheckInput() { return CheckInputSlaves() + DDialogB::CheckInput(); }
