// The dialog framework: data binding between program variables and the
// controls of a dialog or panel built from an XRC resource (DDialogB), and
// the two window classes every dialog and form panel derives from (DDialog,
// DPanel).
//
// Numbers are printed and read in the C locale whatever locale the toolkit
// set.  A number field whose text is not a whole number of the bound type
// is refused: OK keeps the dialog open with a message, and a direct GetData
// leaves the variable as it was.
#ifndef ZRCORE_DIALOGS_DDIALOG_H
#define ZRCORE_DIALOGS_DDIALOG_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <functional>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrparameter.h"

class DDialogB;
class zrNameSpace;

// Binding kinds.
enum {
    DDK_BOOL = 0,
    DDK_INT_TEXT = 1,
    DDK_SHORT_TEXT = 2,
    DDK_DOUBLE = 3,
    DDK_FLOAT = 4,
    DDK_COMPLEX = 5,
    DDK_CHARBUF = 6,
    DDK_STRING = 7,
    DDK_SHOWTEXT = 8,
    DDK_INT_RADIO = 9,
    DDK_SHORT_RADIO = 10,
    DDK_INT_CHECK = 11,
    DDK_SHORT_CHECK = 12,
    DDK_INT_COMBOCHOICES = 13,
    DDK_INT_ZRCHOICES = 14,
    DDK_HANDLER = 15,
    DDK_INT = 16,
    DDK_SHORT = 17,
    DDK_ENABLE = 18,
    DDK_INT_SLIDER = 19,
    DDK_SHORT_SLIDER = 20,
    DDK_INT_ZRCHOICE = 21,
    DDK_SHORT_ZRCHOICE = 22,
    DDK_INT_COMBO = 23,
    DDK_SHORT_COMBO = 24,
    DDK_PARAM_INT = 25,
    DDK_PARAM_DOUBLE = 26,
    DDK_PARAM_FLOAT = 27,
    DDK_PARAM_COMBOCHOICES = 29,
    DDK_PARAM_ZRCHOICES = 30
};

typedef void (*DDHandler)(const char* name, DDialogB* dialog, void* data);

// The rule a value's owner holds it to when the value is set by command:
// given the text typed, true when it is taken; otherwise false with the
// owner's refusal (which names the value and its range) in why.
using DDRule = std::function<bool(const char* text, ZRString& why)>;

class ZRObject;
// Sets member of trial (a copy of the value's owner) to text by the owner's
// own SetParam, as a command sets it: true when taken, otherwise false with
// the owner's message.  A standing error is left alone (and true).
bool DTryMember(ZRObject& trial, const char* member, const char* text, ZRString& why);
// The rule of member of object: each text is set on a fresh copy of object
// (prepared by prepare, when given), never on object.  object must outlive
// the dialog's modal run.
template <class T>
DDRule DMemberRule(const T& object, const char* member, std::function<void(T&)> prepare = nullptr)
{
    return [&object, member, prepare](const char* text, ZRString& why) {
        T trial(object);
        if (prepare) prepare(trial);
        return DTryMember(trial, member, text, why);
    };
}

// One bound control.
struct DDparm {
    const char* name = nullptr;  // borrowed; null for a binding by id
    int id = 0;
    void* target = nullptr;
    int kind = 0;
    int offsetOrSize = 0;
    int choiceCount = 0;
    bool modified = false;
    const char* format = nullptr;        // borrowed; handler: user data
    char** choiceArray = nullptr;        // borrowed
    const char* choiceString = nullptr;  // borrowed
    double lo = 1, hi = 0;               // the number's range; none when lo > hi
    bool emptyUnsets = false;            // an empty text means "not set" (the field's own default)
    DDRule rule;                         // the value's owner's rule (DRule); none when empty
    DDparm* next = nullptr;
};

// Ends the program: "Fatal Code Error in DDialog" box with the text
// (at most 1000 characters), exit status 1.
void DDFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

class DDialogEventListener : public zrEventListener {
public:
    explicit DDialogEventListener(zrEventSource** target) : slot(target) {}
    ~DDialogEventListener() override {}
    void OnEvent(zrEvent& e, int tag) override;

private:
    zrEventSource** slot;
};

class DDialogB {
public:
    DDialogB();
    virtual ~DDialogB();
    DDialogB(const DDialogB&) = delete;
    DDialogB& operator=(const DDialogB&) = delete;

    virtual void GetData();
    virtual void SetData();
    virtual void SetupWindow();
    virtual void CleanupWindow();
    virtual void CloseWindow(int code);
    // The number fields whose text would be refused by GetData, listed one a
    // line; empty when every field reads back.
    virtual wxString CheckInput();
    // Shows what CheckInput refuses and returns true when it refuses any
    // field (the dialog stays open); false when every field reads back.
    bool RefuseInput();
    // The name a refusal gives to the value of a field: the control's name
    // unless the dialog knows the value's own.
    virtual wxString FieldLabel(const DDparm& p) const;

    void DConnect(bool& v, const char* name);
    void DConnectID(bool& v, int id);
    void DConnect(int& v, const char* name);
    void DConnectID(int& v, int id);
    void DConnect(short& v, const char* name);
    void DConnectID(short& v, int id);
    void DConnect(int& v, const char* name, int count, char** choices);
    void DConnectID(int& v, int id, int count, char** choices);
    void DConnect(int& v, const char* name, int offset, const char* choices);
    void DConnectID(int& v, int id, int offset, const char* choices);
    void DConnect(double& v, const char* name, const char* format);
    void DConnectID(double& v, int id, const char* format);
    void DConnect(float& v, const char* name, const char* format);
    void DConnectID(float& v, int id, const char* format);
    void DConnect(std::complex<double>& v, const char* name, const char* format);
    void DConnect(ZRString& v, const char* name);
    void DConnectID(ZRString& v, int id);
    void DConnect(const char* text, const char* name);
    void DConnectID(const char* text, int id);
    void DConnect(char* buffer, const char* name, int size);
    void DConnectID(char* buffer, int id, int size);
    void DConnectEnable(int& flag, const char* name);
    void DConnectEnable(int& flag, int id);
    void DConnect(zrParameter<int>& p, const char* name);
    void DConnectID(zrParameter<int>& p, int id);
    void DConnect(zrParameter<int>& p, const char* name, int count, char** choices);
    void DConnect(zrParameter<int>& p, const char* name, int offset, const char* choices);
    void DConnect(zrParameter<double>& p, const char* name, const char* format);
    void DConnectID(zrParameter<double>& p, int id, const char* format);
    void DConnect(zrParameter<float>& p, const char* name, const char* format);
    void DConnectID(zrParameter<float>& p, int id, const char* format);
    void DConnect(DDHandler handler, const char* name, void* data);
    void AddDDparm(DDparm* record, int kind);
    // The range lo..hi of the number field bound as name (its newest
    // binding): a value outside is refused as its command refuses it.
    void DRange(const char* name, double lo, double hi);
    // The number field bound as name (its newest binding) takes an empty
    // text as "not set", which its object reads as a default of its own
    // (a guide's temperature: the materials' reference temperature).
    void DEmptyUnsets(const char* name);
    // The number field bound as name (its newest binding) is held to rule
    // too, once the field's own checks take its text: a text the value's
    // owner would refuse by command is refused at OK in the owner's words,
    // the dialog still open.  Only a text the user changed is tried.
    void DRule(const char* name, DDRule rule);

    bool getDirty() const { return dirty; }
    void setDirty(bool d);
    void SetModified(const char* name, bool flag);
    void setEventSource(zrEventSource* source);
    void SetNameSpace(zrNameSpace* ns) { nameSpace = ns; }
    zrNameSpace* GetNameSpace() const { return nameSpace; }
    wxWindow* getWindow() const { return window; }
    int GetCloseCode() const { return closeCode; }
    bool IsUpdating() const { return updating; }
    // The kind of the binding of a control name (after set-up: the resolved
    // kind); -1 when none.
    int GetBindingKind(const char* name) const;
    // The newest binding (the list runs newest first).
    const DDparm* FirstBinding() const { return bindings; }

    void DDCommand(wxWindow& control, wxCommandEvent& event);

    wxWindow* FindChild(const char* name) const;
    wxWindow* FindChild(int id) const;
    bool GetDlgItemText(const char* name, wxString& text) const;
    bool GetDlgItemText(int id, wxString& text) const;
    bool SetDlgItemText(const char* name, const char* text);
    bool SetDlgItemText(int id, const char* text);
    bool IsDlgButtonChecked(const char* name) const;
    bool IsDlgButtonChecked(int id) const;
    bool CheckDlgButton(const char* name, int state);
    bool CheckDlgButton(int id, int state);
    bool CheckRadioButton(const char* name, int n);
    bool CheckRadioButton(int id, int n);
    int GetRadioButtonSel(const char* name) const;
    int GetRadioButtonSel(int id) const;
    int GetDlgItemInt(const char* name) const;
    int GetDlgItemInt(int id) const;
    void SetDlgItemInt(const char* name, int v);
    void SetDlgItemInt(int id, int v);

protected:
    wxWindow* window;
    int closeCode;
    bool shadeReadOnly;
    DDparm* bindings;
    bool updating;
    zrEventSource* eventSource;
    DDialogEventListener* listener;
    bool dirty;
    bool setUp;
    zrNameSpace* nameSpace;

private:
    DDparm* Add(const char* name, int id, void* target, int kind);
    wxWindow* Lookup(const DDparm& p) const;
    void Changed();
    bool ReadBinding(DDparm& p, wxString* refusal);
    // Every binding's refusals (its own checks, then its rule), one a line.
    wxString CheckBindings();
    wxString RuleRefusal(const DDparm& p);
    void WriteBinding(DDparm& p);
};

enum { DD_MAX_SLAVES = 20 };

class DPanel;

// What DDialog and DPanel share: slave panels and the command dispatch.
class DDSlaves {
public:
    DDSlaves();
    void AddSlavePanel(DPanel* panel);
    int GetSlaveCount() const { return slaveCount; }
    DPanel* GetShownSlave() const { return slaves[0]; }
    DPanel* GetSlave(int i) const { return (i >= 1 && i <= slaveCount) ? slaves[i] : nullptr; }

protected:
    bool SwitchSlave(const wxString& name, wxCommandEvent& event);
    void SetupSlaves();
    void SetDataSlaves();
    void GetDataSlaves();
    wxString CheckInputSlaves();
    static bool RefusedWithSlaves(const wxString& refused, wxWindow* window);

    int slaveCount;
    DPanel* slaves[DD_MAX_SLAVES + 1];
};

// Resource kinds of the constructors: 0 resource-script dialog, 1 XRC.  Both
// are XRC chapters in this build.
class DDialog : public wxDialog, public DDialogB, public DDSlaves {
public:
    DDialog(wxWindow* parent, const char* resourceName, int resourceKind);
    ~DDialog() override;

    virtual void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event);
    virtual int DoExecute();

    void DoCommandEvent(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    wxString CheckInput() override;
};

class DPanel : public wxPanel, public DDialogB, public DDSlaves {
public:
    DPanel(wxWindow* parent, const char* resourceName, int resourceKind);
    ~DPanel() override;

    virtual void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event);
    void DoCommandEvent(wxCommandEvent& event);

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    wxString CheckInput() override;
};

ZRCORE_API_END
#endif
