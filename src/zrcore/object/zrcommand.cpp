#include "zrcore/object/zrcommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/object/detail/zrevalfailures.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrvaluekeeper.h"

using zrcmd::Piece;
using zrcmd::Trimmed;

namespace {

// Shared by every interpreter of the process; names are never reused.
int gGvarCounter = 0;

// Which interpreters hold a reference to which object.  An object's
// mRefInterpreter is non-null exactly while it has an entry here (it names
// one of the holders), so that objects never referenced pay nothing when
// they die.  Recursive: removing an interpreter's variables may free copies
// whose destructors come back here on the same thread.  Never destroyed, so
// that interpreters and objects dying during static destruction find it.
std::recursive_mutex& RefMutex()
{
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

std::unordered_map<const ZRObject*, std::vector<ZRCommandBase*>>& RefTable()
{
    static auto* t = new std::unordered_map<const ZRObject*, std::vector<ZRCommandBase*>>;
    return *t;
}

ZRObject* ReferencedObject(const ZRCommandElt& e)
{
    if (e.getType() != ZRCMD_OBJECT || e.getNdims() != 0 || !e.alloced()) return nullptr;
    return static_cast<ZRObject*>(e.getScalarPtr());
}


// The text before the first blank, and (when there is a blank) the text
// after it.
bool SplitFirstWord(const ZRString& stmt, ZRString& word, ZRString& after)
{
    const int b = stmt.Index(' ');
    if (b < 0) {
        word = stmt;
        after = "";
        return false;
    }
    word = Piece(stmt.Chars(), 0, b);
    after = Piece(stmt.Chars(), b + 1, static_cast<int>(stmt.Length()));
    return true;
}

// NAME and the right side of «NAME = right».
void SplitAtEquals(const ZRString& text, ZRString& name, ZRString& right)
{
    const int e = text.Index('=');
    name = Trimmed(Piece(text.Chars(), 0, e));
    right = Piece(text.Chars(), e + 1, static_cast<int>(text.Length()));
}

bool IsObjectScalar(const ZRCommandElt& e) { return e.getType() == ZRCMD_OBJECT && e.getNdims() == 0; }

}  // namespace

namespace {

bool IsFiniteNumber(int) { return true; }
bool IsFiniteNumber(double v) { return std::isfinite(v); }
bool IsFiniteNumber(const std::complex<double>& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }
template <class T>
bool IsFiniteNumber(const zrParameter<T>& p)
{
    return IsFiniteNumber(p.GetValue());
}

// Sets e (which points at *p) from value; a value that is not a finite
// number ("nan", or an expression that cannot be evaluated, such as "0/0",
// which would read as 0) is put back as it was.  0: SetVal refused, 1: set,
// 2: put back.
template <class T>
int SetFinite(ZRCommandElt& e, T* p, const char* value)
{
    // "nan" or "inf" as a parameter's text would be bound as an expression
    // over a variable of that name, which has no value: the section took
    // "length = nan" and computed with it.
    if (zrSpellsNonFinite(value)) return 2;
    const T old(*p);
    const unsigned failures = zrobject_detail::EvaluationFailures();
    if (!e.SetVal(value)) return 0;
    const bool finite = IsFiniteNumber(*p);  // the first evaluation of a new expression
    if (finite && zrobject_detail::EvaluationFailures() == failures) return 1;
    *p = old;
    return 2;
}

int SetElement(ZRCommandElt& e, const char* value)
{
    void* p = e.getNdims() == 0 && e.alloced() ? e.getScalarPtr() : nullptr;
    if (p) {
        switch (e.getType()) {
            case ZRCMD_FLOAT:
                return SetFinite(e, static_cast<float*>(p), value);
            case ZRCMD_DOUBLE:
                return SetFinite(e, static_cast<double*>(p), value);
            case ZRCMD_COMPLEX:
                return SetFinite(e, static_cast<std::complex<double>*>(p), value);
            case ZRCMD_PARAM_INT:
                return SetFinite(e, static_cast<zrParameter<int>*>(p), value);
            case ZRCMD_PARAM_FLOAT:
                return SetFinite(e, static_cast<zrParameter<float>*>(p), value);
            case ZRCMD_PARAM_DOUBLE:
                return SetFinite(e, static_cast<zrParameter<double>*>(p), value);
            case ZRCMD_PARAM_COMPLEX:
                return SetFinite(e, static_cast<zrParameter<std::complex<double>>*>(p), value);
            default:
                break;
        }
    }
    return e.SetVal(value) ? 1 : 0;
}

}  // namespace

bool zrSpellsNonFinite(const char* text)
{
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* q = p;
    while (std::isalpha(static_cast<unsigned char>(*q))) ++q;
    const std::string word(p, q);
    while (*q == ' ' || *q == '\t') ++q;
    if (*q) return false;
    std::string w;
    for (char c : word) w += char(std::tolower(static_cast<unsigned char>(c)));
    return w == "nan" || w == "inf" || w == "infinity";
}

namespace {

zrNameSpace* SpaceOf(const ZRCommandElt& e)
{
    ZRObject* parent = e.getParent();
    return parent ? parent->GetNameSpace() : nullptr;
}

bool IsParameterType(int type) { return type >= ZRCMD_PARAM_INT && type <= ZRCMD_PARAM_COMPLEX; }

bool IsBlankText(const char* value)
{
    for (const char* p = value; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Whether the parameter element e may be given an empty text.
bool ParameterTakesEmpty(const ZRCommandElt& e)
{
    void* p = e.alloced() ? e.getScalarPtr() : nullptr;
    if (!p) return true;
    switch (e.getType()) {
        case ZRCMD_PARAM_INT:
            return static_cast<zrParameter<int>*>(p)->TakesEmpty();
        case ZRCMD_PARAM_FLOAT:
            return static_cast<zrParameter<float>*>(p)->TakesEmpty();
        case ZRCMD_PARAM_DOUBLE:
            return static_cast<zrParameter<double>*>(p)->TakesEmpty();
        case ZRCMD_PARAM_COMPLEX:
            return static_cast<zrParameter<std::complex<double>>*>(p)->TakesEmpty();
        default:
            return true;
    }
}

// The kind of number a scalar element of this type holds; -1 for none.
int NumberKind(int type)
{
    switch (type) {
        case ZRCMD_BOOL:
        case ZRCMD_CHAR:
        case ZRCMD_SHORT:
        case ZRCMD_INT:
        case ZRCMD_PARAM_INT:
            return ZRNUM_WHOLE;
        case ZRCMD_FLOAT:
        case ZRCMD_DOUBLE:
        case ZRCMD_PARAM_FLOAT:
        case ZRCMD_PARAM_DOUBLE:
            return ZRNUM_REAL;
        case ZRCMD_COMPLEX:
        case ZRCMD_PARAM_COMPLEX:
            return ZRNUM_COMPLEX;
        default:
            return -1;
    }
}

// The number rule for the text given to a numeric field: ZRNUM_OK, or a
// refusal with its message in *message; -1 when the text is left to the
// store to decide: a parameter's empty text (which makes it inherit), and
// names a parameter binds while its object has no name space yet (they
// are checked where the value is used).
int FieldText(const ZRCommandElt& e, const char* value, const char* name, const char* path, double lo, double hi,
              std::complex<double>& z, ZRString* message)
{
    const int type = e.getType();
    const int kind = NumberKind(type);
    if (!value || kind < 0 || e.getNdims() != 0) return -1;
    if (IsParameterType(type) && IsBlankText(value)) {
        // An empty text unsets a parameter: it then uses its parent's
        // value.  Where there is none it would be read as 0.
        if (ParameterTakesEmpty(e)) return -1;
        *message = ZRString(("could not set \"" + std::string(path && *path ? path : name ? name : "") +
                             "\" to \"\": an empty value is no number, and " + (name ? name : "") +
                             " has no other value to use")
                                .c_str());
        return ZRNUM_NOT_A_NUMBER;
    }
    zrNameSpace* space = SpaceOf(e);
    ZRString reason;
    const int r = zrNumberText(name, value, space, kind, lo, hi, z, message, &reason);
    if (r == ZRNUM_UNDEFINED && IsParameterType(type) && !zrIsNameSpace(space)) return -1;
    // A text that is no number at all is the store's own failure, told in
    // its own words first; the text is cut there, the reason never.
    if (r == ZRNUM_NOT_A_NUMBER || (r == ZRNUM_UNDEFINED && !zrIsNameSpace(space))) {
        const char* why = reason.Chars();
        if (std::strncmp(why, "is ", 3) == 0) why += 3;
        const std::string text = zrShownText(value).Chars();
        *message = ZRString(("could not set \"" + std::string(path && *path ? path : name ? name : "") + "\" to \"" +
                             text + "\": " + why)
                                .c_str());
    }
    return r;
}

// The member's name (after the path's last dot): a bounded member is named
// so.
const char* MemberName(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot ? dot + 1 : name;
}

}  // namespace

int zrIntegerFieldValue(const ZRCommandElt& e, const char* value, const char* name, long long lo, long long hi,
                        long long& out, const char* path)
{
    std::complex<double> z;
    ZRString message;
    const int r = FieldText(e, value, name, path, (double)lo, (double)hi, z, &message);
    if (r < 0) return -1;
    if (r == ZRNUM_OK) {
        out = (long long)z.real();
        return ZRWHOLE_OK;
    }
    zrerr().set("%s\n", message.Chars());
    return r == ZRNUM_OUTSIDE ? ZRWHOLE_OUTSIDE : ZRWHOLE_NOT_WHOLE;
}

bool zrCheckFieldText(const ZRCommandElt& e, const char* value, const char* name)
{
    long long lo = 0, hi = -1;
    if (!zrIntegerTypeRange(e.getType(), lo, hi)) {
        lo = 0;
        hi = -1;
    }
    std::complex<double> z;
    ZRString message;
    const int r = FieldText(e, value, MemberName(name), name, (double)lo, (double)hi, z, &message);
    if (r <= 0) return true;
    zrerr().set("%s\n", message.Chars());
    return false;
}

bool zrStoreParam(ZRCommandElt& e, const char* value, const char* name)
{
    if (e.IsReadOnly()) {
        zrerr().set("\"%s\" is read only!\n", name ? name : "");
        return false;
    }
    if (!zrCheckFieldText(e, value, name)) return false;
    const int r = SetElement(e, value);
    if (r == 1) return true;
    // The text is cut, so that the reason after it is never lost.
    const ZRString shown = zrShownText(value ? value : "");
    const char* text = shown.Chars();
    if (r == 2)
        zrerr().set("could not set \"%s\" to \"%s\": not a finite number\n", name ? name : "", text);
    else
        zrerr().set("could not set \"%s\" to \"%s\"\n", name ? name : "", text);
    return false;
}

// ---------------------------------------------------------------- ZRCommandBase

ZRCommandBase::ZRCommandBase() : mGvars(new GvarList) {}

ZRCommandBase::~ZRCommandBase()
{
    // Objects that outlive this interpreter must not call back into it.  The
    // objects still referenced are alive (a dying object removes its
    // variables first); freeing the variables may then destroy copies.
    for (int k = 1; k <= mGvars->size(); ++k)
        if (ZRObject* o = ReferencedObject((*mGvars)[k].value)) dropRef(o);
    delete mGvars;
}

bool ZRCommandBase::refersTo(const ZRObject* o) const
{
    for (int k = 1; k <= mGvars->size(); ++k)
        if (ReferencedObject((*mGvars)[k].value) == o) return true;
    return false;
}

void ZRCommandBase::noteRef(ZRObject* o)
{
    std::lock_guard<std::recursive_mutex> guard(RefMutex());
    std::vector<ZRCommandBase*>& holders = RefTable()[o];
    if (std::find(holders.begin(), holders.end(), this) == holders.end()) holders.push_back(this);
    o->mRefInterpreter = this;
}

void ZRCommandBase::dropRef(ZRObject* o)
{
    std::lock_guard<std::recursive_mutex> guard(RefMutex());
    auto it = RefTable().find(o);
    if (it == RefTable().end()) return;
    std::vector<ZRCommandBase*>& holders = it->second;
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
    if (holders.empty()) {
        RefTable().erase(it);
        o->mRefInterpreter = nullptr;
    } else {
        o->mRefInterpreter = holders.back();
    }
}

void ZRCommandBase::ObjectDies(ZRObject* o)
{
    std::lock_guard<std::recursive_mutex> guard(RefMutex());
    std::vector<ZRCommandBase*> holders;
    auto it = RefTable().find(o);
    if (it != RefTable().end()) {
        holders.swap(it->second);
        RefTable().erase(it);
    }
    o->mRefInterpreter = nullptr;
    for (ZRCommandBase* h : holders) h->RemoveFromRefList(o);
}

GvarElt* ZRCommandBase::findGvar(const ZRString& name, int* index)
{
    for (int k = 1; k <= mGvars->size(); ++k)
        if ((*mGvars)[k].name == name) {
            if (index) *index = k;
            return &(*mGvars)[k];
        }
    return nullptr;
}

ZRCommandElt ZRCommandBase::getGvar(const ZRString& name)
{
    GvarElt* g = findGvar(name, nullptr);
    return g ? g->value : ZRCommandElt();
}

bool ZRCommandBase::RemoveGvar(const ZRString& name)
{
    int k = 0;
    GvarElt* g = findGvar(name, &k);
    if (!g) return false;
    // The value is released after the list is consistent again: freeing a
    // copy may destroy objects, whose destructors come back to this list.
    GvarElt keep = *g;
    mGvars->erase(k);
    ZRObject* o = ReferencedObject(keep.value);
    if (o && !refersTo(o)) dropRef(o);  // while keep still holds a copy alive
    return true;
}

void ZRCommandBase::RemoveFromRefList(void* p)
{
    List<GvarElt> removed;
    for (int k = 1; k <= mGvars->size();) {
        ZRCommandElt& v = (*mGvars)[k].value;
        if (v.alloced() && v.getScalarPtr() == p) {
            removed.append((*mGvars)[k]);
            mGvars->erase(k);
        } else {
            ++k;
        }
    }
}

ZRString ZRCommandBase::getGVARCommandName(const void* p)
{
    for (int k = 1; k <= mGvars->size(); ++k) {
        ZRCommandElt& v = (*mGvars)[k].value;
        if (v.alloced() && v.getScalarPtr() == p) return (*mGvars)[k].name;
    }
    return ZRString("");
}

ZRString ZRCommandBase::getNewGVARName()
{
    for (;;) {
        ZRString name = ZRString("var") + int_to_str(++gGvarCounter);
        if (!findGvar(name, nullptr)) return name;
    }
}

bool ZRCommandBase::IsVarNameAllowed(const ZRString& name) { return name != "help" && !IsKeyword(name.Chars()); }

// ---------------------------------------------------------------- Execute

void ZRCommandBase::Execute(const char* text)
{
    // The text is an action as a whole too: what cutting it into statements
    // or reporting them throws ends the text with an error.
    zrGuardAction("unexpected error\n", [&] { ExecuteText(text); });
}

void ZRCommandBase::ExecuteText(const char* text)
{
    const ZRString all(text ? text : "");
    const char* s = all.Chars();
    const int n = static_cast<int>(all.Length());
    int start = 0;
    while (start <= n) {
        int end = start;
        while (end < n && s[end] != '\r' && s[end] != '\n') ++end;
        const ZRString raw = Piece(s, start, end);
        start = end + 1;
        if (raw.Empty()) {
            if (end >= n) break;
            continue;
        }
        // Cut the comment: the first "//" outside quotes that is not the
        // line's last two characters.
        const char* l = raw.Chars();
        int len = static_cast<int>(raw.Length());
        ZRString header("");
        bool quoted = false;
        for (int k = 0; k + 1 < len; ++k) {
            if (l[k] == '"' && !zrIsEscapedQuote(l, k))
                quoted = !quoted;
            else if (!quoted && l[k] == '/' && l[k + 1] == '/' && k + 2 < len) {
                const ZRString comment = Piece(l, k + 2, len);
                if (!comment.Empty()) header = ZRString("  //") + comment;
                len = k;
                break;
            }
        }
        bool headerUsed = false;
        ZRString stmt("");
        quoted = false;
        for (int k = 0; k < len; ++k) {
            const char c = l[k];
            if (c == '"' && !zrIsEscapedQuote(l, k)) quoted = !quoted;
            const bool separator = c == ';' && !quoted;
            if (separator) {
                const ZRString t = Trimmed(stmt);
                if (!OnParseCommand(t.Chars(), "", 1) || !ParseCommand(t.Chars(), nullptr, 2)) return;
                stmt = "";
                continue;
            }
            stmt += c;
            if (k == len - 1) {
                const ZRString t = Trimmed(stmt);
                const ZRString reported = t + header;
                if (!OnParseCommand(reported.Chars(), "", 1) || !ParseCommand(t.Chars(), header.Chars(), 2)) return;
                headerUsed = true;
            }
        }
        if (!headerUsed && !header.Empty()) {
            if (!OnParseCommand(header.Chars(), "", 1) || !ParseCommand("", header.Chars(), 2)) return;
        }
        if (end >= n) break;
    }
    OnParseCommand("", "", 3);
}

// ---------------------------------------------------------------- statements

bool ZRCommandBase::ParseCommand(const char* statement, const char* header, int mode)
{
    const ZRString stmt(statement ? statement : "");
    ZRString out("");
    // Every statement is one action, whoever sent it: what it throws ends
    // the statement with an error, and the interpreter answers the next.
    zrGuardAction("unexpected error\n", [&] {
        ZRString word, after;
        const bool blank = SplitFirstWord(stmt, word, after);
        ZRString left, right;
        if (blank && word == "Ref&" && stmt.Contains('=')) {
            DoRef(after, out);
        } else if (blank && word == "Set" && stmt.Contains('=')) {
            DoSet(after, out);
        } else if (blank && word == "Del") {
            const ZRString name = Trimmed(after);
            if (!RemoveGvar(name)) zrerr().set("could not find \"%s\"\n or this is not a reference", name.Chars());
        } else if (ParseAssignment(left, right, stmt)) {
            if (!zrerr()) SetParam(left.Chars(), right.Chars());
        } else if (blank && word == "help") {
            DoHelp(Trimmed(after), out);
        } else if (stmt.Empty()) {
            out = ZRString(header ? header : "") + "\n";
        } else {
            DoQuery(stmt, header, out);
        }
    });
    if (zrerr()) out = "";
    return OnParseCommand(stmt.Chars(), out.Chars(), mode);
}

// Resolves the right side of a "Ref&" or "Set": the element at the path and,
// for a command, what the call returns.  isCommand tells which it was.
bool ZRCommandBase::ResolveRight(const ZRString& right, ZRString& path, ZRCommandElt& result, bool& isCommand)
{
    ZRString args;
    ParseFunc(path, args, right);
    if (zrerr()) return false;
    ZRCommandElt e = getPublishedElt(path.Chars(), false);
    if (zrerr()) return false;
    isCommand = e.getType() == ZRCMD_FUNCTION;
    result = isCommand ? e.ExecuteFn(args.Chars()) : e;
    return !zrerr();
}

void ZRCommandBase::DoRef(const ZRString& text, ZRString&)
{
    ZRString name, right, path;
    SplitAtEquals(text, name, right);
    if (name.Empty()) {
        zrerr().set("parse error\n");
        return;
    }
    if (!IsVarNameAllowed(name)) {
        zrerr().set("cannot use key word %s\n", name.Chars());
        return;
    }
    ZRCommandElt e;
    bool isCommand = false;
    if (!ResolveRight(right, path, e, isCommand)) return;
    if (isCommand && (e.getType() == 0 || !e.alloced())) {
        zrerr().set("%s returns NULL\n", path.Chars());
        return;
    }
    if (isCommand && e.IsCopy()) {
        zrerr().set("%s returns a COPY\n", path.Chars());
        return;
    }
    // Only a single object can take the reference and remove the variable
    // when it dies; a list or matrix would leave variables naming dead objects.
    if (!IsObjectScalar(e) || !e.alloced()) {
        zrerr().set("only allowed to reference a zrobject!");
        return;
    }
    RemoveGvar(name);
    noteRef(static_cast<ZRObject*>(e.getScalarPtr()));
    GvarElt g;
    g.name = name;
    g.value = e;
    mGvars->append(g);
}

void ZRCommandBase::DoSet(const ZRString& text, ZRString&)
{
    ZRString name, right, path, args;
    SplitAtEquals(text, name, right);
    if (name.Empty()) {
        zrerr().set("parse error\n");
        return;
    }
    if (!IsVarNameAllowed(name)) {
        zrerr().set("cannot use key word %s\n", name.Chars());
        return;
    }
    ParseFunc(path, args, right);
    if (zrerr()) return;
    ZRCommandElt e = getPublishedElt(path.Chars(), false);
    if (zrerr()) return;
    if (e.getType() != ZRCMD_FUNCTION) {
        zrerr().set("%s is not a function\n", path.Chars());
        return;
    }
    ZRCommandElt res = e.ExecuteFn(args.Chars());
    if (zrerr()) return;
    if (res.getType() == 0 || !res.alloced()) {
        zrerr().set("%s returns NULL\n", path.Chars());
        return;
    }
    if (!res.IsCopy()) {
        zrerr().set("%s returns a REFERENCE\n", path.Chars());
        return;
    }
    RemoveGvar(name);
    GvarElt g;
    g.name = name;
    g.value = res;
    mGvars->append(g);
}

void ZRCommandBase::DoHelp(const ZRString& path, ZRString& out)
{
    ZRCommandElt e = getPublishedElt(path.Chars(), true);
    if (zrerr()) return;
    out = GetInfoString(e) + "\n";
    if (!IsObjectScalar(e) || !e.alloced()) return;
    List<ZRCommandElt> members;
    e.getChildList(members, true);
    if (zrerr()) return;
    if (members.size() == 0) {
        out += "Children:\n <NONE>\n";
        return;
    }
    // Ascending by name; a name equal to one already placed goes before it.
    std::vector<int> order;
    for (int k = 1; k <= members.size(); ++k) {
        const ZRString name = members[k].getName();
        size_t at = 0;
        while (at < order.size() && std::strcmp(members[order[at]].getName().Chars(), name.Chars()) < 0) ++at;
        order.insert(order.begin() + static_cast<long>(at), k);
    }
    out += "Children:\n";
    for (int k : order) out += ZRString("     ") + GetInfoString(members[k]) + "\n";
}

void ZRCommandBase::DoQuery(const ZRString& stmt, const char* header, ZRString& out)
{
    ZRString path, args;
    ParseFunc(path, args, stmt);
    if (zrerr()) return;
    ZRCommandElt e = getPublishedElt(stmt.Chars(), false);
    if (zrerr()) return;
    const bool isCommand = e.getType() == ZRCMD_FUNCTION;
    ZRCommandElt res = e.ExecuteFn(args.Chars());
    if (zrerr()) return;
    if (res.getNdims() == 0) {
        // A command that gives no value has nothing to print: once it has
        // run, nothing more is allocated that could fail and report a done
        // command (an opened project, a written file) as not done.
        if (isCommand && !res.alloced() && !(header && *header)) return;
        ZRString value;
        if (res.alloced())
            ToString(value, res.getScalarPtr(), res.getType());
        else
            value = isCommand ? "" : "????";
        out = value + (header ? header : "");
        if (!out.Empty()) out += "\n";
        return;
    }
    if (header) out = ZRString(header) + "\n";
    if (!res.alloced()) {
        out += "     <EMPTY>\n";
        return;
    }
    Array2d<void*>& t = res.getArray();
    const ZRString name = res.getName();
    for (int r = t.get_lbd1(); r <= t.get_ubd1(); ++r)
        for (int c = t.get_lbd2(); c <= t.get_ubd2(); ++c) {
            ZRString label("[");
            if (res.getNdims() == 2) label += int_to_str(r) + "][";
            label += int_to_str(c) + "]";
            ZRString value;
            ToString(value, t[r][c], res.getType());
            out += ZRString("     ") + name + label + "     " + value + "\n";
        }
}

// ---------------------------------------------------------------- paths

ZRCommandElt ZRCommandBase::getPublishedElt(const char* path, bool withInfo)
{
    const ZRString whole(path ? path : "");
    ZRString name, args, rest;
    int k = 0, i = 1, j = 1;
    ParsePathComponent(whole, name, args, k, i, j, rest);
    if (zrerr()) return ZRCommandElt();

    ZRCommandElt e;
    if (GvarElt* g = findGvar(name, nullptr)) {
        e = g->value;
    } else {
        e.Init(FindInApp(name.Chars()), ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
    }
    if (!e.alloced() && e.getNdims() == 0) {
        zrerr().set("could not find item \"%s\"\n", whole.Chars());
        return ZRCommandElt();
    }
    if (k > e.getNdims()) {
        if (e.getNdims() > 0)
            zrerr().set("too many indices in %s!\n", name.Chars());
        else
            zrerr().set("%s is not an array!\n", name.Chars());
        return ZRCommandElt();
    }
    if (k > 0) {
        // The selection refers into the variable's values; a copy is kept
        // alive by the selection itself.
        ZRCommandElt sel;
        sel.mDims = e.getNdims() - k;
        e.GetPtrArray(*sel.mTable, sel.mType, sel.mDims, i, j);
        if (zrerr()) return ZRCommandElt();
        sel.mName = e.mName;
        sel.mReadOnly = e.mReadOnly;
        sel.mUserPtr = e.mUserPtr;
        if (e.IsCopy() || e.mKeep) sel.keepAlive(e);
        e = sel;
    }
    if (!rest.Empty() && !IsObjectScalar(e)) {
        // Only an object has members: a path going on after anything else
        // names nothing.
        zrerr().set("could not find item \"%s\"\n", whole.Chars());
        return ZRCommandElt();
    }
    if (!rest.Empty()) {
        ZRObject* o = static_cast<ZRObject*>(e.getScalarPtr());
        if (!o) {
            zrerr().set("could not find item \"%s\"\n", whole.Chars());
            return ZRCommandElt();
        }
        ZRCommandElt r = o->getPublishedElt(rest.Chars(), withInfo);
        if (zrerr()) return ZRCommandElt();
        if (r.getType() == 0) {
            zrerr().set("could not find item \"%s\"\n", whole.Chars());
            return ZRCommandElt();
        }
        if (e.IsReadOnly()) r.mReadOnly = true;
        if (!r.mUserPtr) r.mUserPtr = e.mUserPtr;
        if (e.IsCopy() || e.mKeep) r.keepAlive(e);
        e = r;
    }
    if (e.getType() == 0 || (!e.alloced() && e.getNdims() == 0)) {
        zrerr().set("could not find item \"%s\"\n", whole.Chars());
        return ZRCommandElt();
    }
    return e;
}

namespace {

// The store of an assignment once its left side is found.
void StoreValue(ZRCommandElt& e, const ZRString& args, const char* value, const char* left)
{
    if (e.getType() == ZRCMD_FUNCTION) {
        e = e.ExecuteFn(args.Chars());
        if (zrerr()) return;
    }
    if (e.IsReadOnly()) {
        zrerr().set("\"%s\" is read only!\n", left);
        return;
    }
    if (e.getParent() && e.getType() != ZRCMD_OBJECT) {
        e.getParent()->SetParam(e, value, left);
        return;
    }
    zrStoreParam(e, value, left);
}

}  // namespace

void ZRCommandBase::SetParam(const char* left, const char* value)
{
    ZRString path, args;
    ParseFunc(path, args, ZRString(left));
    if (zrerr()) return;
    zrTakeValueKeeper();
    ZRCommandElt e = getPublishedElt(path.Chars(), false);
    // Taken now: the value's own evaluation may look up other paths.
    const zrValueKeeper keeper = zrTakeValueKeeper();
    if (zrerr()) return;
    // Only a store that changes the value is a change of the project: a
    // dialog's OK sends every value, changed or not.  A value's text form
    // holds its expression, so a new expression of the same value counts.
    ZRString before;
    const bool compare = e.getType() != ZRCMD_FUNCTION && e.getType() != ZRCMD_OBJECT && e.getNdims() == 0 &&
                         e.alloced() && ToString(before, e.getScalarPtr(), e.getType());
    StoreValue(e, args, value, left);
    if (zrerr()) return;
    ZRString after;
    if (!compare || !ToString(after, e.getScalarPtr(), e.getType()) || after != before) keeper.Tell();
}
