// Dialogs and panels that edit published values of project objects without
// writing into them: each control edits a private copy of a value found by
// its command path, and confirming turns every copy that differs from the
// live value into one assignment; the assignments run as one command text,
// so that an edit in a window is logged, echoed and checked exactly like a
// typed command.
#ifndef TESSOLAN_SHELL_CMDIALOG_H
#define TESSOLAN_SHELL_CMDIALOG_H

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/ddialog.h"

class ZRCommandBase;
class zrNameSpace;

// The program's plain bases of resource dialogs and panels.
class FMMDialog : public DDialog {
public:
    FMMDialog(wxWindow* parent, const char* resourceName) : DDialog(parent, resourceName, 1) {}
    ~FMMDialog() override;
};

class FMMPanel : public DPanel {
public:
    FMMPanel(wxWindow* parent, const char* resourceName) : DPanel(parent, resourceName, 1) {}
    ~FMMPanel() override;
};

// One bound value: the copy a control edits and the published variable it
// came from.  Handles the value types of the command language except
// char, object and function.
class VariantObj {
public:
    VariantObj() = default;
    VariantObj(const VariantObj&) = delete;
    VariantObj& operator=(const VariantObj&) = delete;
    ~VariantObj();

    // Stores the four values and makes the snapshot storage; an unsupported
    // type is a code error and leaves the record without a snapshot.
    void Init(const ZRString& path, void* live, int type, int size);
    // The snapshot takes the live value.
    void Sync();
    // The live value takes the snapshot back (no owner hears of it).
    void Restore();
    // Snapshot and live value are the same (a NaN never is).
    bool IsInSync() const;
    // The value text of the snapshot as it goes into an assignment: numbers
    // with the shortest text that reads back the same value, texts quoted, a
    // parameter's expression as typed, an unset parameter as "".
    bool AssignmentText(ZRString& out) const;
    // A parameter snapshot holding an expression that would end the
    // assignment early (";" or a line end outside quotes).
    bool HasUnsafeExpression() const;

    void* snapshot = nullptr;  // owned, by type
    void* live = nullptr;      // not owned
    int type = 0;
    int size = 0;  // capacity of a character buffer, with its terminating zero
    ZRString path;
    ZRString control;  // the resource name of the bound control
};

typedef ZRString (*CMPathFn)(void* live, void* userData);

// Text of the edits in values: one "path=value;" for each record not in
// sync, in list order (the path function, when given, names the target).
// Each such record is synchronised again.  Empty when nothing changed.  A
// record whose parameter expression holds a statement separator refuses
// the whole text: an error is left pending, nothing is synchronised and the
// result is empty.
ZRString CMEditsText(List<VariantObj*>& values, CMPathFn pathFn, void* userData);
// Builds the edits text and, when it is not empty, raises ZREVT_PROPCHANGED
// on source (when given) and runs the text with the command object.
// Returns the text that ran.
ZRString GetData(ZRCommandBase* commands, List<VariantObj*>& values, CMPathFn pathFn, void* userData,
                 zrEventSource* source);
void SyncValues(List<VariantObj*>& values);

// Whether the assignment "path=value" would be taken by the command
// language: the value is stored through the owner of the published value,
// by the same rule a typed command meets, and the old value is put back
// whatever the outcome (the owner hears of the put-back too, so that what
// follows the value follows it back).  When refused, why holds the
// command's own message; no error is left pending, no log line written and
// the project is not marked changed.
bool CMTryAssignment(ZRCommandBase* commands, const char* path, const char* value, ZRString& why);
// The name a message gives to the value of a path: its last member.
ZRString CMMemberName(const char* path);
// The refusal of the text a user typed into a field of a value named
// label, given the command's reason: for a numeric value a text that is no
// number says so first ("nx = "abc" is not a number", the reason after
// it); otherwise the command's message when it quotes the text, else one
// that names the text as typed.
wxString CMRefusalText(const char* label, const wxString& typed, const char* why, bool numeric = true);

class CMDialog : public FMMDialog {
public:
    CMDialog(wxWindow* parent, const char* resourceName, ZRCommandBase* commands, zrNameSpace* space,
             zrEventSource* source);
    ~CMDialog() override;

    // Types bool, short, int, character buffer, ZRString, int parameter.
    void ConnectPV(const ZRString& path, const char* control);
    // Types float, double, complex, float and double parameters (bool
    // without the format).
    void ConnectPV(const ZRString& path, const char* control, const char* format);
    // int or int parameter on a choice of count items (0-based position).
    void ConnectPV(const ZRString& path, const char* control, int count, char** items);
    // int or int parameter on a choice of ";"-separated entries; entry k is
    // the value first + k.
    void ConnectPV(const ZRString& path, const char* control, int first, const char* items);

    void GetData() override;
    void SetData() override;
    // Also refuses an expression field holding a statement separator, and
    // every edited value the command language would refuse (each tried by
    // its assignment, and put back).
    wxString CheckInput() override;
    int DoExecute() override;
    wxString FieldLabel(const DDparm& p) const override;

    int ValueCount() const { return values.size(); }
    // The text the last GetData ran (empty when nothing changed).
    const ZRString& LastCommandText() const { return lastText; }

private:
    VariantObj* Bind(const ZRString& path, const char* control);
    void ClearValues();

    List<VariantObj*> values;
    ZRCommandBase* commands;
    zrEventSource* source;
    ZRString lastText;
};

class CMPanel : public FMMPanel {
public:
    CMPanel(wxWindow* parent, const char* resourceName, CMPathFn pathFn, void* userData, ZRCommandBase* commands,
            zrNameSpace* space, zrEventSource* source);
    ~CMPanel() override;

    void ConnectPV(const ZRString& path, const char* control);
    void ConnectPV(const ZRString& path, const char* control, const char* format);

    // Applies nothing when CheckInput refuses a field (the refusal is
    // shown).
    void GetData() override;
    void SetData() override;
    wxString CheckInput() override;
    wxString FieldLabel(const DDparm& p) const override;
    const ZRString& LastCommandText() const { return lastText; }
    // The last GetData refused a field (and sent nothing): what was to
    // follow it must not run on the values from before.
    bool Refused() const { return refused; }

private:
    VariantObj* Bind(const ZRString& path, const char* control);

    bool refused = false;
    CMPathFn pathFn;
    void* userData;
    List<VariantObj*> values;
    ZRCommandBase* commands;
    zrEventSource* source;
    ZRString lastText;
};

#endif
