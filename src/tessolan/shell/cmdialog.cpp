#include "tessolan/shell/cmdialog.h"

#include <cmath>
#include <complex>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrvaluekeeper.h"

namespace {

const char* const kSourceFile = "plotstuf";
const char* const kConnectLabel = "CMDialog::ConnectPV(...)";

using cx = std::complex<double>;

// The shortest "%.Ng" text that reads back as the same double; the
// system's own text for NaN and infinities.
ZRString ShortestText(double v)
{
    if (!std::isfinite(v)) return numtoA(v);
    char buf[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return ZRString(buf);
}

ZRString ShortestText(float v)
{
    if (!std::isfinite(v)) return numtoA(v);
    char buf[40];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return ZRString(buf);
}

ZRString ShortestText(int v) { return numtoA(v); }

ZRString ShortestText(const cx& z)
{
    return ZRString("(") + ShortestText(z.real()) + ZRString(",") + ShortestText(z.imag()) + ZRString(")");
}

bool SameNumber(double a, double b) { return a == b; }
bool SameNumber(float a, float b) { return a == b; }
bool SameNumber(int a, int b) { return a == b; }
bool SameNumber(const cx& a, const cx& b) { return a.real() == b.real() && a.imag() == b.imag(); }

bool HoldsExpression(const zrParameter<int>& p) { return p.GetVariable() != nullptr; }
template <class T>
bool HoldsExpression(const zrParameter<T>& p)
{
    return p.GetVariable() != nullptr;
}

// Plain values compare as numbers: two values that print alike with few
// digits may still differ, and an edit of the last digits must not be lost.
template <class T>
bool SameParameter(const zrParameter<T>& a, const zrParameter<T>& b)
{
    if (a.IsUndefined() || b.IsUndefined()) return a.IsUndefined() && b.IsUndefined();
    const bool ea = HoldsExpression(a), eb = HoldsExpression(b);
    if (ea || eb) return ea && eb && std::strcmp(a.GetMyExpression().Chars(), b.GetMyExpression().Chars()) == 0;
    return SameNumber(a.GetValue(), b.GetValue());
}

template <class T>
ZRString ParameterText(const zrParameter<T>& p)
{
    if (p.IsUndefined()) return ZRString("");
    if (HoldsExpression(p)) return p.GetMyExpression();
    return ShortestText(p.GetValue());
}

// ";" or a line end outside double quotes would end the assignment and
// start another statement.
bool HasStatementBreak(const char* text)
{
    if (!text) return false;
    bool quoted = false;
    for (int k = 0; text[k]; ++k) {
        const char c = text[k];
        if (c == '"' && !zrIsEscapedQuote(text, k))
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == '\n' || c == '\r'))
            return true;
    }
    return false;
}

bool IsParameterType(int type) { return type >= ZRCMD_PARAM_INT && type <= ZRCMD_PARAM_COMPLEX; }

wxString StatementBreakRefusal(const char* control)
{
    return wxString::Format("The expression of field %s holds \";\" or a line end outside quotes.\n", control);
}

}  // namespace

FMMDialog::~FMMDialog() = default;
FMMPanel::~FMMPanel() = default;

// ---- VariantObj ----

void VariantObj::Init(const ZRString& p, void* l, int t, int s)
{
    path = p;
    live = l;
    type = t;
    size = s;
    switch (type) {
        case ZRCMD_BOOL:
            snapshot = new bool(false);
            break;
        case ZRCMD_SHORT:
            snapshot = new short(0);
            break;
        case ZRCMD_INT:
            snapshot = new int(0);
            break;
        case ZRCMD_FLOAT:
            snapshot = new float(0);
            break;
        case ZRCMD_DOUBLE:
            snapshot = new double(0);
            break;
        case ZRCMD_COMPLEX:
            snapshot = new cx(0, 0);
            break;
        case ZRCMD_CHARBUF:
            if (size < 1) size = 1;
            snapshot = new char[size_t(size)]();
            break;
        case ZRCMD_STRING:
            snapshot = new ZRString;
            break;
        case ZRCMD_PARAM_INT:
            snapshot = new zrParameter<int>;
            break;
        case ZRCMD_PARAM_FLOAT:
            snapshot = new zrParameter<float>;
            break;
        case ZRCMD_PARAM_DOUBLE:
            snapshot = new zrParameter<double>;
            break;
        case ZRCMD_PARAM_COMPLEX:
            snapshot = new zrParameter<cx>;
            break;
        default:
            CodeError("VariantObj::Init", kSourceFile, __LINE__);
            snapshot = nullptr;
    }
}

VariantObj::~VariantObj()
{
    if (!snapshot) return;
    switch (type) {
        case ZRCMD_BOOL:
            delete static_cast<bool*>(snapshot);
            break;
        case ZRCMD_SHORT:
            delete static_cast<short*>(snapshot);
            break;
        case ZRCMD_INT:
            delete static_cast<int*>(snapshot);
            break;
        case ZRCMD_FLOAT:
            delete static_cast<float*>(snapshot);
            break;
        case ZRCMD_DOUBLE:
            delete static_cast<double*>(snapshot);
            break;
        case ZRCMD_COMPLEX:
            delete static_cast<cx*>(snapshot);
            break;
        case ZRCMD_CHARBUF:
            delete[] static_cast<char*>(snapshot);
            break;
        case ZRCMD_STRING:
            delete static_cast<ZRString*>(snapshot);
            break;
        case ZRCMD_PARAM_INT:
            delete static_cast<zrParameter<int>*>(snapshot);
            break;
        case ZRCMD_PARAM_FLOAT:
            delete static_cast<zrParameter<float>*>(snapshot);
            break;
        case ZRCMD_PARAM_DOUBLE:
            delete static_cast<zrParameter<double>*>(snapshot);
            break;
        case ZRCMD_PARAM_COMPLEX:
            delete static_cast<zrParameter<cx>*>(snapshot);
            break;
        default:
            CodeError("VariantObj::~VariantObj", kSourceFile, __LINE__);
    }
}

namespace {

// One value of the given type copied over another of the same type.
void CopyVariant(int type, int size, void* to, const void* from, const char* who)
{
    switch (type) {
        case ZRCMD_BOOL:
            *static_cast<bool*>(to) = *static_cast<const bool*>(from);
            break;
        case ZRCMD_SHORT:
            *static_cast<short*>(to) = *static_cast<const short*>(from);
            break;
        case ZRCMD_INT:
            *static_cast<int*>(to) = *static_cast<const int*>(from);
            break;
        case ZRCMD_FLOAT:
            *static_cast<float*>(to) = *static_cast<const float*>(from);
            break;
        case ZRCMD_DOUBLE:
            *static_cast<double*>(to) = *static_cast<const double*>(from);
            break;
        case ZRCMD_COMPLEX:
            *static_cast<cx*>(to) = *static_cast<const cx*>(from);
            break;
        case ZRCMD_CHARBUF: {
            char* s = static_cast<char*>(to);
            std::strncpy(s, static_cast<const char*>(from), size_t(size - 1));
            s[size - 1] = 0;
            break;
        }
        case ZRCMD_STRING:
            *static_cast<ZRString*>(to) = *static_cast<const ZRString*>(from);
            break;
        case ZRCMD_PARAM_INT:
            *static_cast<zrParameter<int>*>(to) = *static_cast<const zrParameter<int>*>(from);
            break;
        case ZRCMD_PARAM_FLOAT:
            *static_cast<zrParameter<float>*>(to) = *static_cast<const zrParameter<float>*>(from);
            break;
        case ZRCMD_PARAM_DOUBLE:
            *static_cast<zrParameter<double>*>(to) = *static_cast<const zrParameter<double>*>(from);
            break;
        case ZRCMD_PARAM_COMPLEX:
            *static_cast<zrParameter<cx>*>(to) = *static_cast<const zrParameter<cx>*>(from);
            break;
        default:
            CodeError(who, kSourceFile, __LINE__);
    }
}


}  // namespace

void VariantObj::Sync()
{
    if (snapshot && live) CopyVariant(type, size, snapshot, live, "VariantObj::Sync");
}

void VariantObj::Restore()
{
    if (snapshot && live) CopyVariant(type, size, live, snapshot, "VariantObj::Restore");
}

bool VariantObj::IsInSync() const
{
    if (!snapshot || !live) return true;  // nothing bound: nothing to assign
    switch (type) {
        case ZRCMD_BOOL:
            return *static_cast<bool*>(snapshot) == *static_cast<bool*>(live);
        case ZRCMD_SHORT:
            return *static_cast<short*>(snapshot) == *static_cast<short*>(live);
        case ZRCMD_INT:
            return *static_cast<int*>(snapshot) == *static_cast<int*>(live);
        case ZRCMD_FLOAT:
            return SameNumber(*static_cast<float*>(snapshot), *static_cast<float*>(live));
        case ZRCMD_DOUBLE:
            return SameNumber(*static_cast<double*>(snapshot), *static_cast<double*>(live));
        case ZRCMD_COMPLEX:
            return SameNumber(*static_cast<cx*>(snapshot), *static_cast<cx*>(live));
        case ZRCMD_CHARBUF:
            return std::strcmp(static_cast<char*>(snapshot), static_cast<char*>(live)) == 0;
        case ZRCMD_STRING:
            return std::strcmp(static_cast<ZRString*>(snapshot)->Chars(), static_cast<ZRString*>(live)->Chars()) == 0;
        case ZRCMD_PARAM_INT:
            return SameParameter(*static_cast<zrParameter<int>*>(snapshot), *static_cast<zrParameter<int>*>(live));
        case ZRCMD_PARAM_FLOAT:
            return SameParameter(*static_cast<zrParameter<float>*>(snapshot), *static_cast<zrParameter<float>*>(live));
        case ZRCMD_PARAM_DOUBLE:
            return SameParameter(*static_cast<zrParameter<double>*>(snapshot),
                                 *static_cast<zrParameter<double>*>(live));
        case ZRCMD_PARAM_COMPLEX:
            return SameParameter(*static_cast<zrParameter<cx>*>(snapshot), *static_cast<zrParameter<cx>*>(live));
        default:
            CodeError("VariantObj::IsInSync", kSourceFile, __LINE__);
            return false;
    }
}

bool VariantObj::AssignmentText(ZRString& out) const
{
    if (!snapshot) {
        out = "";
        return false;
    }
    switch (type) {
        case ZRCMD_FLOAT:
            out = ShortestText(*static_cast<float*>(snapshot));
            return true;
        case ZRCMD_DOUBLE:
            out = ShortestText(*static_cast<double*>(snapshot));
            return true;
        case ZRCMD_COMPLEX:
            out = ShortestText(*static_cast<cx*>(snapshot));
            return true;
        case ZRCMD_CHARBUF:
            out = InsertCtlChars(ZRString(static_cast<const char*>(snapshot)));
            return true;
        case ZRCMD_STRING:
            out = InsertCtlChars(*static_cast<ZRString*>(snapshot));
            return true;
        case ZRCMD_PARAM_INT:
            out = ParameterText(*static_cast<zrParameter<int>*>(snapshot));
            return true;
        case ZRCMD_PARAM_FLOAT:
            out = ParameterText(*static_cast<zrParameter<float>*>(snapshot));
            return true;
        case ZRCMD_PARAM_DOUBLE:
            out = ParameterText(*static_cast<zrParameter<double>*>(snapshot));
            return true;
        case ZRCMD_PARAM_COMPLEX:
            out = ParameterText(*static_cast<zrParameter<cx>*>(snapshot));
            return true;
        default:
            return ToString(out, snapshot, type);
    }
}

bool VariantObj::HasUnsafeExpression() const
{
    if (!snapshot || !IsParameterType(type)) return false;
    ZRString text;
    AssignmentText(text);
    return HasStatementBreak(text.Chars());
}

// ---- applying the edits ----

ZRString CMEditsText(List<VariantObj*>& values, CMPathFn pathFn, void* userData)
{
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        if (v && !v->IsInSync() && v->HasUnsafeExpression()) {
            zrerr().set("the expression for %s holds \";\" or a line end outside quotes; nothing was changed\n",
                        v->path.Chars());
            return ZRString("");
        }
    }
    ZRString text;
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        if (!v) continue;
        ZRString value;
        if (!v->AssignmentText(value)) {
            CodeError("::GetData()", kSourceFile, __LINE__);
            continue;
        }
        if (v->IsInSync()) continue;
        const ZRString target = pathFn ? pathFn(v->live, userData) : v->path;
        text = text + target + ZRString("=") + value + ZRString(";");
        v->Sync();
    }
    return text;
}

ZRString GetData(ZRCommandBase* commands, List<VariantObj*>& values, CMPathFn pathFn, void* userData,
                 zrEventSource* source)
{
    const ZRString text = CMEditsText(values, pathFn, userData);
    if (text.Length() == 0) return text;
    if (source) {
        zrEvent e(ZREVT_PROPCHANGED, nullptr, nullptr);
        source->RaiseEvent(e);
    }
    if (commands) commands->Execute(text.Chars());
    return text;
}

void SyncValues(List<VariantObj*>& values)
{
    for (int i = 1; i <= values.size(); ++i)
        if (values[i]) values[i]->Sync();
}

namespace {

// The store of an assignment once its left side is found, as the command
// language makes it: through the value's owner when it has one.
void StoreAsCommand(ZRCommandElt& e, const char* value, const char* path)
{
    if (e.IsReadOnly()) {
        zrerr().set("\"%s\" is read only!\n", path);
        return;
    }
    if (e.getParent() && e.getType() != ZRCMD_OBJECT) {
        e.getParent()->SetParam(e, value, path);
        return;
    }
    zrStoreParam(e, value, path);
}

std::string TrimmedLine(const char* text)
{
    std::string t(text ? text : "");
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

}  // namespace

bool CMTryAssignment(ZRCommandBase* commands, const char* path, const char* value, ZRString& why)
{
    why = "";
    // A pending error would be taken for the trial's own: the apply that
    // follows stops at it anyway.
    if (!commands || !path || zrerr()) return true;
    zrTakeValueKeeper();
    ZRCommandElt e = commands->getPublishedElt(path, false);
    zrTakeValueKeeper();  // a trial is no change of the project
    if (zrerr()) {
        why = TrimmedLine(zrerr().chars(true)).c_str();
        return false;
    }
    void* live = e.getNdims() == 0 && e.alloced() ? e.getScalarPtr() : nullptr;
    if (!live || e.getType() == ZRCMD_FUNCTION || e.getType() == ZRCMD_OBJECT || e.getType() == ZRCMD_CHAR)
        return true;  // no value a field edits
    VariantObj old;
    old.Init(ZRString(path), live, e.getType(), e.getMemSize());
    if (!old.snapshot) {
        zrerr().reset();
        return true;
    }
    old.Sync();
    ZRString oldText;
    const bool haveText = old.AssignmentText(oldText);
    StoreAsCommand(e, value, path);
    const bool taken = zrerr() == 0;
    if (!taken) why = TrimmedLine(zrerr().chars(true)).c_str();
    zrerr().reset();
    if (!old.IsInSync()) {
        // Put back through the owner, so that what it keeps beside the value
        // (a wavelength sent on to the elements) goes back too, then exactly.
        if (haveText) StoreAsCommand(e, oldText.Chars(), path);
        zrerr().reset();
        old.Restore();
    }
    zrTakeValueKeeper();
    return taken;
}

ZRString CMMemberName(const char* path)
{
    std::string p(path ? path : "");
    const size_t bracket = p.rfind('[');
    if (bracket != std::string::npos && p.back() == ']' && p.find('.', bracket) == std::string::npos)
        p.erase(bracket);
    const size_t dot = p.rfind('.');
    return ZRString((dot == std::string::npos ? p : p.substr(dot + 1)).c_str());
}

wxString CMRefusalText(const char* label, const wxString& typed, const char* why, bool numeric)
{
    const wxString reason = wxString::FromUTF8(why ? why : "");
    wxString shown = typed;
    shown.Trim(true).Trim(false);
    double number = 0;
    const bool isNumber = !shown.empty() && shown.ToCDouble(&number);
    const wxString out = wxString::Format("%s = \"%s\" ", wxString::FromUTF8(label ? label : ""), typed);
    // A text that is no number for a numeric value was taken as an
    // expression and refused at what it gave: said first, as typed.
    if (numeric && !isNumber)
        return out + "is not a number" + (reason.empty() ? wxString() : " (as an expression: " + reason + ")") + "\n";
    if (!shown.empty() && reason.Find(shown) != wxNOT_FOUND) return reason + "\n";
    return out + "is refused" + (reason.empty() ? wxString() : ": " + reason) + "\n";
}

namespace {

void FreeValues(List<VariantObj*>& values)
{
    for (int i = 1; i <= values.size(); ++i) delete values[i];
    values.unalloc();
}

// Steps 1 to 5 of every binding: nothing while an error is pending; a path
// that names nothing binds nothing.
VariantObj* MakeBinding(ZRCommandBase* commands, const ZRString& path, const char* control)
{
    if (zrerr()) return nullptr;
    if (!commands) {
        CodeError(kConnectLabel, kSourceFile, __LINE__);
        return nullptr;
    }
    ZRCommandElt elt = commands->getPublishedElt(path.Chars(), false);
    void* live = elt.getScalarPtr();
    const int type = elt.getType();
    if (!live || type == ZRCMD_NONE) {
        zrerr().reset();  // the lookup's own message gives way to the code error
        CodeError(kConnectLabel, kSourceFile, __LINE__);
        return nullptr;
    }
    auto* v = new VariantObj;
    v->Init(path, live, type, elt.getMemSize());
    if (!v->snapshot) {
        delete v;
        return nullptr;
    }
    v->control = control ? control : "";
    v->Sync();
    return v;
}

// The plain form: bool, short, int, character buffer, ZRString, int
// parameter.
bool ConnectPlain(DDialogB& d, VariantObj& v)
{
    const char* name = v.control.Chars();
    switch (v.type) {
        case ZRCMD_BOOL:
            d.DConnect(*static_cast<bool*>(v.snapshot), name);
            return true;
        case ZRCMD_SHORT:
            d.DConnect(*static_cast<short*>(v.snapshot), name);
            return true;
        case ZRCMD_INT:
            d.DConnect(*static_cast<int*>(v.snapshot), name);
            return true;
        case ZRCMD_CHARBUF:
            d.DConnect(static_cast<char*>(v.snapshot), name, v.size);
            return true;
        case ZRCMD_STRING:
            d.DConnect(*static_cast<ZRString*>(v.snapshot), name);
            return true;
        case ZRCMD_PARAM_INT:
            d.DConnect(*static_cast<zrParameter<int>*>(v.snapshot), name);
            return true;
        default:
            return false;
    }
}

// The formatted form; 1 bound, 0 not bound but kept (complex parameter),
// -1 refused.
int ConnectFormatted(DDialogB& d, VariantObj& v, const char* format)
{
    const char* name = v.control.Chars();
    switch (v.type) {
        case ZRCMD_BOOL:
            d.DConnect(*static_cast<bool*>(v.snapshot), name);
            return 1;
        case ZRCMD_FLOAT:
            d.DConnect(*static_cast<float*>(v.snapshot), name, format);
            return 1;
        case ZRCMD_DOUBLE:
            d.DConnect(*static_cast<double*>(v.snapshot), name, format);
            return 1;
        case ZRCMD_COMPLEX:
            d.DConnect(*static_cast<cx*>(v.snapshot), name, format);
            return 1;
        case ZRCMD_PARAM_FLOAT:
            d.DConnect(*static_cast<zrParameter<float>*>(v.snapshot), name, format);
            return 1;
        case ZRCMD_PARAM_DOUBLE:
            d.DConnect(*static_cast<zrParameter<double>*>(v.snapshot), name, format);
            return 1;
        case ZRCMD_PARAM_COMPLEX:
            return 0;
        default:
            return -1;
    }
}

// Finishes a binding: a refused type is reported and dropped; a complex
// parameter is reported and kept (it never produces an assignment, since
// no control edits its copy).
void Finish(List<VariantObj*>& values, VariantObj* v, int bound)
{
    if (bound <= 0) CodeError(kConnectLabel, kSourceFile, __LINE__);
    if (bound < 0) {
        delete v;
        return;
    }
    values.append(v);
}

wxString CheckExpressionFields(const DDialogB& d, List<VariantObj*>& values)
{
    wxString all;
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        if (!v || !IsParameterType(v->type) || v->control.Length() == 0) continue;
        wxString text;
        if (!d.GetDlgItemText(v->control.Chars(), text)) continue;
        if (HasStatementBreak(text.utf8_str())) all += StatementBreakRefusal(v->control.Chars());
    }
    return all;
}

// The copies as they stand, put back after a check that read the controls
// into them: a check changes nothing, not even what a panel last showed.
class SnapshotBackup {
public:
    explicit SnapshotBackup(List<VariantObj*>& values)
    {
        for (int i = 1; i <= values.size(); ++i) {
            VariantObj* v = values[i];
            if (!v || !v->snapshot) continue;
            auto b = std::make_unique<VariantObj>();
            b->Init(v->path, v->snapshot, v->type, v->size);
            if (!b->snapshot) continue;
            b->Sync();
            kept.push_back(std::move(b));
        }
    }
    void Restore()
    {
        for (auto& b : kept) b->Restore();
    }

private:
    std::vector<std::unique_ptr<VariantObj>> kept;
};

// The edits the command language would refuse, one line each: every copy
// that differs from its live value is tried by its assignment.
wxString TryEdits(const DDialogB& d, ZRCommandBase* commands, List<VariantObj*>& values, CMPathFn pathFn,
                  void* userData)
{
    wxString all;
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        ZRString text;
        if (!v || v->IsInSync() || !v->AssignmentText(text)) continue;
        const ZRString target = pathFn ? pathFn(v->live, userData) : v->path;
        ZRString why;
        if (CMTryAssignment(commands, target.Chars(), text.Chars(), why)) continue;
        wxString typed;
        if (v->control.Length() == 0 || !d.GetDlgItemText(v->control.Chars(), typed))
            typed = wxString::FromUTF8(text.Chars());
        const bool numeric = v->type != ZRCMD_STRING && v->type != ZRCMD_CHARBUF && v->type != ZRCMD_BOOL;
        all += CMRefusalText(CMMemberName(v->path.Chars()).Chars(), typed, why.Chars(), numeric);
    }
    return all;
}

wxString LabelOf(const DDparm& p, List<VariantObj*>& values)
{
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        if (v && p.name && v->control.Length() > 0 && std::strcmp(v->control.Chars(), p.name) == 0)
            return wxString::FromUTF8(CMMemberName(v->path.Chars()).Chars());
    }
    return wxString();
}

void ShowRefusal(const wxString& refused, wxWindow* window)
{
    zrMessageBox(refused + "Nothing was changed.", wxMessageBoxCaptionStr, wxOK | wxICON_EXCLAMATION, window);
}

}  // namespace

// ---- CMDialog ----

CMDialog::CMDialog(wxWindow* parent, const char* resourceName, ZRCommandBase* c, zrNameSpace* space, zrEventSource* s)
    : FMMDialog(parent, resourceName), commands(c), source(s)
{
    SetNameSpace(space);
}

CMDialog::~CMDialog() { ClearValues(); }

void CMDialog::ClearValues() { FreeValues(values); }

VariantObj* CMDialog::Bind(const ZRString& path, const char* control) { return MakeBinding(commands, path, control); }

void CMDialog::ConnectPV(const ZRString& path, const char* control)
{
    VariantObj* v = Bind(path, control);
    if (v) Finish(values, v, ConnectPlain(*this, *v) ? 1 : -1);
}

void CMDialog::ConnectPV(const ZRString& path, const char* control, const char* format)
{
    VariantObj* v = Bind(path, control);
    if (v) Finish(values, v, ConnectFormatted(*this, *v, format));
}

void CMDialog::ConnectPV(const ZRString& path, const char* control, int count, char** items)
{
    VariantObj* v = Bind(path, control);
    if (!v) return;
    int bound = -1;
    if (v->type == ZRCMD_INT) {
        DConnect(*static_cast<int*>(v->snapshot), v->control.Chars(), count, items);
        bound = 1;
    } else if (v->type == ZRCMD_PARAM_INT) {
        DConnect(*static_cast<zrParameter<int>*>(v->snapshot), v->control.Chars(), count, items);
        bound = 1;
    }
    Finish(values, v, bound);
}

void CMDialog::ConnectPV(const ZRString& path, const char* control, int first, const char* items)
{
    VariantObj* v = Bind(path, control);
    if (!v) return;
    int bound = -1;
    if (v->type == ZRCMD_INT) {
        DConnect(*static_cast<int*>(v->snapshot), v->control.Chars(), first, items);
        bound = 1;
    } else if (v->type == ZRCMD_PARAM_INT) {
        DConnect(*static_cast<zrParameter<int>*>(v->snapshot), v->control.Chars(), first, items);
        bound = 1;
    }
    Finish(values, v, bound);
}

void CMDialog::GetData()
{
    // Checked as a whole before anything goes in (OK has checked already;
    // a direct read-back has not).
    const wxString refused = CheckInput();
    if (!refused.empty()) {
        ShowRefusal(refused, window);
        lastText = "";
        return;
    }
    DDialog::GetData();
    lastText = ::GetData(commands, values, nullptr, nullptr, source);
}

void CMDialog::SetData()
{
    SyncValues(values);
    DDialog::SetData();
}

wxString CMDialog::CheckInput()
{
    const wxString unread = DDialog::CheckInput() + CheckExpressionFields(*this, values);
    if (!unread.empty()) return unread;
    SnapshotBackup backup(values);
    DDialog::GetData();
    const wxString refused = TryEdits(*this, commands, values, nullptr, nullptr);
    backup.Restore();
    return refused;
}

wxString CMDialog::FieldLabel(const DDparm& p) const
{
    const wxString own = LabelOf(p, const_cast<List<VariantObj*>&>(values));
    return own.empty() ? DDialog::FieldLabel(p) : own;
}

int CMDialog::DoExecute()
{
    const int code = DDialog::DoExecute();
    ClearValues();
    return code;
}

// ---- CMPanel ----

CMPanel::CMPanel(wxWindow* parent, const char* resourceName, CMPathFn fn, void* data, ZRCommandBase* c,
                 zrNameSpace* space, zrEventSource* s)
    : FMMPanel(parent, resourceName), pathFn(fn), userData(data), commands(c), source(s)
{
    SetNameSpace(space);
}

CMPanel::~CMPanel() { FreeValues(values); }

VariantObj* CMPanel::Bind(const ZRString& path, const char* control) { return MakeBinding(commands, path, control); }

void CMPanel::ConnectPV(const ZRString& path, const char* control)
{
    VariantObj* v = Bind(path, control);
    if (v) Finish(values, v, ConnectPlain(*this, *v) ? 1 : -1);
}

void CMPanel::ConnectPV(const ZRString& path, const char* control, const char* format)
{
    VariantObj* v = Bind(path, control);
    if (v) Finish(values, v, ConnectFormatted(*this, *v, format));
}

void CMPanel::GetData()
{
    // A panel stays open while commands change its values: a value changed
    // since the panel last showed it, in a control the user has not edited
    // since, is taken over from the object instead of being sent back over
    // the newer value.
    std::vector<std::string> shown(size_t(values.size()));
    for (int i = 1; i <= values.size(); ++i) {
        ZRString t;
        if (values[i] && values[i]->AssignmentText(t)) shown[size_t(i - 1)] = t.Chars();
    }
    refused = false;
    const wxString unread = DPanel::CheckInput() + CheckExpressionFields(*this, values);
    if (!unread.empty()) {
        ShowRefusal(unread, window);
        lastText = "";
        refused = true;
        return;
    }
    SnapshotBackup backup(values);
    DPanel::GetData();
    bool resynced = false;
    for (int i = 1; i <= values.size(); ++i) {
        VariantObj* v = values[i];
        ZRString t;
        if (!v || v->IsInSync() || !v->AssignmentText(t) || shown[size_t(i - 1)] != t.Chars()) continue;
        v->Sync();
        resynced = true;
    }
    // Nothing of the panel goes in while one of its edits would be refused;
    // the copies go back to what the panel last showed, so that the edits
    // stay edits and are tried again.
    const wxString edits = TryEdits(*this, commands, values, pathFn, userData);
    if (!edits.empty()) {
        backup.Restore();
        ShowRefusal(edits, window);
        lastText = "";
        refused = true;
        return;
    }
    lastText = ::GetData(commands, values, pathFn, userData, source);
    if (resynced) DPanel::SetData();
}

void CMPanel::SetData()
{
    SyncValues(values);
    DPanel::SetData();
}

wxString CMPanel::CheckInput()
{
    const wxString unread = DPanel::CheckInput() + CheckExpressionFields(*this, values);
    if (!unread.empty()) return unread;
    SnapshotBackup backup(values);
    DPanel::GetData();
    const wxString edits = TryEdits(*this, commands, values, pathFn, userData);
    backup.Restore();
    return edits;
}

wxString CMPanel::FieldLabel(const DDparm& p) const
{
    const wxString own = LabelOf(p, const_cast<List<VariantObj*>&>(values));
    return own.empty() ? DPanel::FieldLabel(p) : own;
}
