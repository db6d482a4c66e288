#include "zrcore/object/zrnamedvar.h"

#include <cmath>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/detail/zrevalfailures.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

int ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE = 0;
int ZREVT_NAME_SPACE_VARIABLE_CHANGED = 0;

namespace {
// Numbers 14 and 15: right behind the core's own event numbers, before any
// later static object of the library allocates one.
struct NameSpaceEventIds {
    NameSpaceEventIds()
    {
        ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE = zrEventIDServer::GetEventID();
        ZREVT_NAME_SPACE_VARIABLE_CHANGED = zrEventIDServer::GetEventID();
    }
};
NameSpaceEventIds gNameSpaceEventIds __attribute__((init_priority(1001)));
}  // namespace

void SetNameSpace(ZRObject* object, zrNameSpace*& space)
{
    if (!object) return;
    if (space == ZRNS_OWN)
        space = object->GetNameSpace();
    else
        object->SetNameSpace(space);
}

namespace {

typedef std::complex<double> Cx;

// Nested evaluations one thread may run: deeper chains of references are
// refused before they exhaust a worker's stack.
constexpr size_t kMaxEvaluationDepth = 1000;

// The variables this thread is evaluating, outermost first.
thread_local std::vector<const zrNamedVariable*> tEvaluating;

// Set when a reference chain met the depth cap during the current outermost
// read: every variable on the chain then fails without storing a value or
// an evaluation stamp, so that the next read meets the cap (and says so)
// again instead of finding a wrong value cached.
thread_local bool tTooDeep = false;

thread_local unsigned tEvaluationFailures = 0;
// The reason of the last evaluation failure on this thread, for the number
// rule to give with its refusal.
thread_local std::string tLastFailure;
// The text being checked by the number rule: its refusal gives the reason,
// so its own failure is not warned as well.
thread_local const zrNamedVariable* tQuietVariable = nullptr;

bool IsEvaluatingHere(const zrNamedVariable* v)
{
    for (const zrNamedVariable* e : tEvaluating)
        if (e == v) return true;
    return false;
}

// Which variable each waiting thread waits for (by lock identity); only
// touched when a variable's lock is found taken.
std::mutex gWaitMutex;
std::unordered_map<int, const int32_t*> gWaitingFor;

int LockOwner(int32_t word) { return static_cast<int>(static_cast<uint32_t>(word) >> 16) - 1; }

// True when waiting for the lock word would close a cycle: its owner waits,
// directly or through other threads, for a lock this thread holds.
bool WaitWouldDeadlock(const int32_t* word, int me)
{
    std::lock_guard<std::mutex> guard(gWaitMutex);
    const int32_t* w = word;
    for (int steps = 0; steps < 1024 && w; ++steps) {
        const int32_t held = zrspin::Read(w);
        if (held == 0) return false;
        const int owner = LockOwner(held);
        if (owner == me) return true;
        auto it = gWaitingFor.find(owner);
        if (it == gWaitingFor.end()) return false;
        w = it->second;
    }
    return false;
}

enum LockResult { LOCK_TAKEN, LOCK_CYCLE, LOCK_CANCELLED };

LockResult TakeLock(int32_t* word)
{
    if (zrspin::TryEnter(word)) return LOCK_TAKEN;
    const int me = zrLockThreadId();
    {
        std::lock_guard<std::mutex> guard(gWaitMutex);
        gWaitingFor[me] = word;
    }
    LockResult result = LOCK_TAKEN;
    for (;;) {
        if (zrspin::TryEnter(word)) break;
        if (static_cast<int>(zrerr()) != 0) {
            result = LOCK_CANCELLED;
            break;
        }
        if (WaitWouldDeadlock(word, me)) {
            result = LOCK_CYCLE;
            break;
        }
        std::this_thread::yield();
    }
    std::lock_guard<std::mutex> guard(gWaitMutex);
    gWaitingFor.erase(me);
    return result;
}

// Holds the variable's lock and its place on this thread's evaluation stack.
class EvaluationScope {
public:
    EvaluationScope(const zrNamedVariable* v, int32_t* word) : word_(word) { tEvaluating.push_back(v); }
    ~EvaluationScope()
    {
        tEvaluating.pop_back();
        zrspin::Exit(word_);
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

private:
    int32_t* word_;
};

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

// ----------------------------------------------------------- zrNamedVariable

zrNamedVariable::zrNamedVariable(zrNameSpace* space, int flags, int slot)
    : space_(space),
      slot_(-1),
      name_(""),
      valueFlag_(true),
      expression_("0"),
      value_(0.0, 0.0),
      compiled_(nullptr),
      refs_(nullptr),
      inEvaluation_(false),
      failed_(false),
      preloaded_(false),
      temporary_((flags & TEMPORARY) != 0),
      property_((flags & NOT_PROPERTY) == 0),
      lockWord_(0)
{
    const int t = space_ ? space_->GetPseudoTime() : 1;
    nameStamp_ = valueStamp_ = evalStamp_ = t;
    if (flags & ANONYMOUS)
        slot_ = -1;
    else if (flags & TEMPORARY)
        slot_ = slot;
    else if (space_)
        slot_ = space_->AddVariable(this);
}

zrNamedVariable::~zrNamedVariable()
{
    if (!temporary_ && slot_ != -1 && space_) {
        if (property_) space_->NotifyVariableWillChange(slot_);
        space_->RemoveVariable(slot_);
        if (property_) space_->NotifyVariableChanged(slot_, nullptr);
    }
    DropCompiled();
}

void zrNamedVariable::DropCompiled()
{
    delete compiled_;
    compiled_ = nullptr;
    delete refs_;
    refs_ = nullptr;
}

bool zrNamedVariable::IsStartCharacter(char ch) { return IsAsciiLetter(ch); }

bool zrNamedVariable::IsContinuationCharacter(char ch) { return IsAsciiLetter(ch) || IsDigit(ch) || ch == '_'; }

bool zrNamedVariable::IsNameValid(const ZRString& name) const
{
    if (name.Empty()) {
        (void)name.Firstchar();  // reports the invalid index, as any empty name does
        return false;
    }
    const char* s = name.Chars();
    if (!IsStartCharacter(s[0])) return false;
    if (ZRFuncParserC::TheFuncParser.IsFunctionRegistered(name) ||
        ZRFuncParserC::TheFuncParser.IsConstantRegistered(name))
        return false;
    for (unsigned i = 1; i < name.Length(); ++i)
        if (!IsContinuationCharacter(s[i])) return false;
    return true;
}

bool zrNamedVariable::IsNameUnique(const ZRString& name) const
{
    if (!space_) return true;
    for (int i = 0; i < space_->getSize(); ++i) {
        const zrNamedVariable* v = space_->variables_[i];
        if (v && v->name_ == name) return false;
    }
    return true;
}

void zrNamedVariable::BeginChange()
{
    if (Announces()) space_->NotifyVariableWillChange(slot_);
}

void zrNamedVariable::EndChange(int* stamp)
{
    if (space_) space_->NotifyVariableChanged(AnnouncingSlot(), stamp);
}

bool zrNamedVariable::SetName(const ZRString& name)
{
    if (name == name_) return true;
    if (!name.Empty() && (!IsNameValid(name) || !IsNameUnique(name))) return false;
    BeginChange();
    name_ = name;
    EndChange(&nameStamp_);
    return true;
}

void zrNamedVariable::SetExpression(const ZRString& text)
{
    BeginChange();
    valueFlag_ = false;
    expression_ = text;
    EndChange(&valueStamp_);
}

void zrNamedVariable::SetValue(std::complex<double> value)
{
    BeginChange();
    valueFlag_ = true;
    value_ = value;
    failed_ = false;
    DropCompiled();
    EndChange(&valueStamp_);
}

bool zrNamedVariable::SetValue(const ZRString& text)
{
    Cx v;
    if (!zrStringToNumber<Cx>(text, v)) return false;
    SetValue(v);
    return true;
}

void zrNamedVariable::SetValueOrExpression(const ZRString& text)
{
    if (!SetValue(text)) SetExpression(text);
}

ZRString zrNamedVariable::FormatValue(std::complex<double> w)
{
    // The text form is what a save writes and what reads back: exact
    // comparisons only, and every digit the value needs.
    if (w.imag() == 0.0) {
        const double re = w.real();
        if (re >= -2147483647.0 && re <= 2147483647.0 && !(re == 0.0 && std::signbit(re))) {
            const int n = zrRoundDoubleToNearestInt(re);
            if (re == static_cast<double>(n)) return int_to_str(n);
        }
        return zrWriteNumber<double>(re);
    }
    return zrWriteNumber<Cx>(w);
}

const ZRString& zrNamedVariable::GetExpression()
{
    if (valueFlag_ && space_ && valueStamp_ > evalStamp_) {
        // Readers on other threads may ask at the same time.
        zrspin::Enter(&lockWord_);
        if (valueStamp_ > evalStamp_) {
            expression_ = FormatValue(value_);
            evalStamp_ = space_->GetPseudoTime();
        }
        zrspin::Exit(&lockWord_);
    }
    return expression_;
}

ZRString zrNamedVariable::GetValueString()
{
    if (valueFlag_) return ZRString(GetExpression());
    return FormatValue(GetValue());
}

unsigned zrobject_detail::EvaluationFailures() { return tEvaluationFailures; }
std::string zrobject_detail::LastEvaluationFailure()
{
    std::string reason = tLastFailure;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return reason;
}

namespace {
thread_local int tDeclaringInputs = 0;
}
bool zrobject_detail::DeclaringUpdateInputs() { return tDeclaringInputs > 0; }
zrobject_detail::UpdateInputsScope::UpdateInputsScope() { ++tDeclaringInputs; }
zrobject_detail::UpdateInputsScope::~UpdateInputsScope() { --tDeclaringInputs; }

void zrNamedVariable::Warn(const char* anonymousFormat, const char* namedFormat)
{
    ++tEvaluationFailures;
    tLastFailure = "it is circular";
    if (this == tQuietVariable) return;
    if (slot_ == -1)
        wlprintf(anonymousFormat, expression_.Chars());
    else
        wlprintf(namedFormat, name_.Chars(), expression_.Chars());
}

namespace {

// The names an expression refers to, each once in the order of first use:
// every word that is neither a registered function nor a registered
// constant (a letter right after a digit or a point belongs to the number).
std::vector<ZRString> ReferencedNames(const ZRString& expression)
{
    std::vector<ZRString> names;
    const ZRFuncParserC& table = ZRFuncParserC::TheFuncParser;
    const char* s = expression.Chars();
    const int len = static_cast<int>(expression.Length());
    bool collecting = false;
    bool underscoreBefore = false;
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        const char ch = i < len ? s[i] : ' ';
        if (collecting) {
            if (zrNamedVariable::IsContinuationCharacter(ch)) continue;
            collecting = false;
            const ZRString nm(s + start, i - start);
            bool known = table.IsFunctionRegistered(nm);
            if (!known) known = table.IsConstantRegistered(underscoreBefore ? ZRString("_") + nm : nm);
            if (known) continue;
            bool declared = false;
            for (const ZRString& n : names)
                if (n == nm) {
                    declared = true;
                    break;
                }
            if (!declared) names.push_back(nm);
        } else if (IsAsciiLetter(ch) && !(i > 0 && (IsDigit(s[i - 1]) || s[i - 1] == '.'))) {
            collecting = true;
            start = i;
            underscoreBefore = i > 0 && s[i - 1] == '_';
        }
    }
    return names;
}

}  // namespace

// Declares each name the expression refers to once as a scalar parameter
// of a new compiled expression.
void zrNamedVariable::Rebuild()
{
    DropCompiled();
    compiled_ = new ZRExpressionC();
    for (const ZRString& nm : ReferencedNames(expression_)) {
        compiled_->DeclareParam(nm, "", 0, -1);
        if (!refs_) refs_ = new zrIntArray(256);
        refs_->Add(-1);
    }
    compiled_->setExpression(expression_);
}

bool zrNamedVariable::Compiles(const ZRString& expression, Error& err)
{
    ZRExpressionC e;
    for (const ZRString& nm : ReferencedNames(expression)) e.DeclareParam(nm, "", 0, -1);
    e.setExpression(expression);
    Error local;
    e.Compile(local);
    if (static_cast<int>(local) == 0) return true;
    err.set("%s", local.chars());
    return false;
}

bool zrNamedVariable::EvaluateOnce(zrNameSpace* space, const ZRString& text, Cx& out, ZRString& why)
{
    const int r = EvaluateText(space, text, out, why);
    if (r == TEXT_UNDEFINED) why = ZRString("no variable named ") + why;
    return r == TEXT_OK;
}

int zrNamedVariable::EvaluateText(zrNameSpace* space, const ZRString& text, Cx& out, ZRString& why, int* count)
{
    if (zrStringToNumber<Cx>(text, out)) return TEXT_OK;
    Error err;
    if (!Compiles(text, err)) {
        why = err.chars();
        return TEXT_NO_COMPILE;
    }
    zrNameSpace none;
    zrNameSpace* names = zrIsNameSpace(space) ? space : &none;
    int missing = 0;
    ZRString list;
    for (const ZRString& nm : ReferencedNames(text))
        if (names->FindVariable(nm, true) < 0) {
            if (missing++) list += ", ";
            list += nm;
        }
    if (missing) {
        why = list;
        if (count) *count = missing;
        return TEXT_UNDEFINED;
    }
    zrNamedVariable once(names, ANONYMOUS);
    once.SetExpression(text);
    const unsigned failures = tEvaluationFailures;
    const zrNamedVariable* const quiet = tQuietVariable;
    tQuietVariable = &once;
    out = once.GetValue();
    tQuietVariable = quiet;
    if (tEvaluationFailures != failures) {
        why = zrobject_detail::LastEvaluationFailure().c_str();
        return TEXT_NO_VALUE;
    }
    return TEXT_OK;
}

bool zrNamedVariable::Evaluate(Cx& result)
{
    bool evaluate = false;
    if (!compiled_ || valueStamp_ > evalStamp_) {
        Rebuild();
        evaluate = true;
    }
    const bool rebuilt = evaluate;

    std::vector<const char*> undefined;
    bool inherited = false;
    // A variable referred to that gives no value: this one gives none
    // either, for the same reason, however its own expression evaluates.
    bool refFailed = false;
    std::string refFailure;
    const int nparams = compiled_->size();
    for (int k = 1; k <= nparams; ++k) {
        ZRParameterC& param = (*compiled_)[k];
        int& slot = (*refs_)[k - 1];
        zrNamedVariable* v = nullptr;
        bool lookUp = slot < 0;
        if (!lookUp) {
            v = space_->GetVariable(slot);
            // The name is compared, not the stamps: a variable of a parent space
            // counts its renames in that space's pseudo time, not in this one's.
            if (!(v && v->name_ == param.name)) {
                evaluate = true;
                lookUp = true;
                v = nullptr;
            }
        }
        if (lookUp) {
            slot = space_->FindVariable(param.name, true);
            v = slot >= 0 ? space_->GetVariable(slot) : nullptr;
            // A name found now that was not before: the value kept was
            // computed without it (and gave none), whatever its value.
            if (v) evaluate = true;
        }
        Cx* stored = param.values;
        if (v == this) {
            ++tEvaluationFailures;
            tLastFailure = "it is circular";
            wlprintf("Variable \"%s\" has circular reference\n", name_.Chars());
            return false;  // value and evaluation stamp stay as they were
        }
        if (v) {
            const unsigned failuresBefore = tEvaluationFailures;
            const Cx val = v->GetValue();
            if (tEvaluationFailures != failuresBefore && !refFailed) {
                refFailed = true;
                refFailure = tLastFailure;
            }
            if (v->undefinedRefs_.load(std::memory_order_relaxed)) inherited = true;
            if (tTooDeep) {
                DropCompiled();  // the stored inputs are not all real values
                return false;
            }
            // Exact: an input that moved by less than a tolerance still moved,
            // and a value kept from before it would be stale.
            if (rebuilt || val != stored[0]) {
                stored[0] = val;
                evaluate = true;
            }
        } else {
            undefined.push_back(param.name.Chars());
            stored[0] = Cx(0.0, 0.0);
        }
    }

    undefinedRefs_.store(!undefined.empty() || inherited, std::memory_order_relaxed);
    if (!undefined.empty()) {
        if (slot_ == -1)
            wlprintf("Expression \"%s\" ", expression_.Chars());
        else
            wlprintf("Variable %s = %s ", name_.Chars(), expression_.Chars());
        wlprintf("refers to undefined variable");
        if (undefined.size() > 1) wlprintf("s");
        wlprintf(" %s", undefined[0]);
        for (size_t i = 1; i < undefined.size(); ++i) wlprintf(", %s", undefined[i]);
        wlprintf("\n");
    }

    if (evaluate) {
        Error local;
        value_ = compiled_->Evaluate(local);
        // A name that no variable bears gives no value: the 0 it stands
        // in for is no result, here or in whatever reads this variable.
        const bool undefinedHere = !undefined.empty();
        failed_ = static_cast<int>(local) != 0 || refFailed || undefinedHere;
        if (static_cast<int>(local) == 0 && refFailed) {
            failure_ = refFailure;
            tLastFailure = refFailure;
        } else if (static_cast<int>(local) == 0 && undefinedHere) {
            ++tEvaluationFailures;
            failure_ = UndefinedReport(0);
            tLastFailure = failure_;
        }
        if (static_cast<int>(local) != 0) {
            ++tEvaluationFailures;
            tLastFailure = local.chars();
            failure_ = tLastFailure;
            // The evaluator's reasons ("division by zero") end without a line feed.
            const char* end = tLastFailure.empty() || tLastFailure.back() != '\n' ? "\n" : "";
            if (this == tQuietVariable)
                ;
            else if (slot_ == -1)
                wlprintf("Expression \"%s\" could not be evaluated: %s%s", expression_.Chars(), local.chars(), end);
            else
                wlprintf("Variable \"%s\" = \"%s\" could not be evaluated: %s%s", name_.Chars(),
                         expression_.Chars(), local.chars(), end);
        }
    }
    evalStamp_ = space_->GetPseudoTime();
    if (!evaluate) {
        result = KeptValue();
        return true;
    }
    result = value_;
    return true;
}

Cx zrNamedVariable::KeptValue()
{
    if (failed_) {
        ++tEvaluationFailures;
        tLastFailure = failure_;
    }
    return value_;
}

Cx zrNamedVariable::GetValue()
{
    if (valueFlag_) return value_;
    // A value read by an update that names a variable no one bears would be
    // computed with 0 for it: the update fails instead, with the warning's
    // words.  Told once the value is brought up to date (the lock released).
    struct UndefinedCheck {
        zrNamedVariable* v;
        ~UndefinedCheck()
        {
            if (!v->undefinedRefs_.load(std::memory_order_relaxed) || zrerr()) return;
            const std::string why = v->UndefinedReport(0);
            if (!why.empty()) zrerr().set("%s\n", why.c_str());
        }
    };
    std::optional<UndefinedCheck> check;
    if (zrobject_detail::DeclaringUpdateInputs()) check.emplace(UndefinedCheck{this});
    if (static_cast<int>(zrerr()) != 0 || !space_) return Cx(0.0, 0.0);
    if (IsEvaluatingHere(this)) {
        Warn("Expression %s is directly or indirectly circular\n",
             "Variable %s = %s is directly or indirectly circular\n");
        return Cx(0.0, 0.0);
    }
    if (tEvaluating.size() >= kMaxEvaluationDepth) {
        tTooDeep = true;
        ++tEvaluationFailures;
        tLastFailure = "expression too complicated";
        if (slot_ == -1)
            wlprintf("Expression \"%s\" could not be evaluated: %s", expression_.Chars(),
                     "expression too complicated\n");
        else
            wlprintf("Variable \"%s\" = \"%s\" could not be evaluated: %s", name_.Chars(), expression_.Chars(),
                     "expression too complicated\n");
        return Cx(0.0, 0.0);
    }
    switch (TakeLock(&lockWord_)) {
        case LOCK_TAKEN:
            break;
        case LOCK_CYCLE:
            // Another thread holds this variable and waits, directly or through
            // others, for one that this thread is evaluating.
            Warn("Expression %s is directly or indirectly circular\n",
                 "Variable %s = %s is directly or indirectly circular\n");
            return Cx(0.0, 0.0);
        case LOCK_CANCELLED:
            return Cx(0.0, 0.0);
    }
    const bool outermost = tEvaluating.empty();
    EvaluationScope scope(this, &lockWord_);
    if (valueFlag_) return value_;  // made a constant while this thread waited
    if (evalStamp_ == space_->GetPseudoTime()) return KeptValue();
    inEvaluation_ = true;
    Cx v;
    const bool done = Evaluate(v);
    inEvaluation_ = false;
    if (outermost) tTooDeep = false;
    return done ? v : Cx(0.0, 0.0);
}

std::string zrNamedVariable::UndefinedReport(int depth) const
{
    if (!space_ || depth > 64) return std::string();
    std::vector<std::string> missing;
    const zrNamedVariable* through = nullptr;
    for (const ZRString& nm : ReferencedNames(expression_)) {
        const int slot = space_->FindVariable(nm, true);
        const zrNamedVariable* v = slot >= 0 ? space_->GetVariable(slot) : nullptr;
        if (!v)
            missing.push_back(nm.Chars());
        else if (!through && v != this && v->undefinedRefs_.load(std::memory_order_relaxed))
            through = v;
    }
    if (missing.empty()) return through ? through->UndefinedReport(depth + 1) : std::string();
    std::string r = slot_ == -1 ? "Expression \"" + std::string(expression_.Chars()) + "\" "
                                : "Variable " + std::string(name_.Chars()) + " = " + expression_.Chars() + " ";
    r += missing.size() > 1 ? "refers to undefined variables " : "refers to undefined variable ";
    for (size_t i = 0; i < missing.size(); ++i) r += (i ? ", " : "") + missing[i];
    return r;
}

void zrNamedVariable::AppendCheckSum(CheckSum& sum, int mode)
{
    GetValue();
    if (mode != 0 && mode != 1) return;
    if (valueFlag_) {
        if (mode == 0)
            sum.Append(value_.real());
        else
            sum.Append(value_);
        return;
    }
    sum.Append(expression_.Chars());
    if (!compiled_) return;
    for (int k = 1; k <= compiled_->size(); ++k) {
        const Cx* stored = (*compiled_)[k].values;
        if (mode == 0)
            sum.Append(stored[0].real());
        else
            sum.Append(stored[0]);
    }
}

// --------------------------------------------------------------- zrNameSpace

zrNameSpace::zrNameSpace() : variables_(256), pseudoTime_(1), parent_(nullptr) {}

zrNameSpace::~zrNameSpace()
{
    events_.RemoveAllListeners();
    unalloc();
}

void zrNameSpace::setParent(zrNameSpace* parent)
{
    parent_ = parent;
    if (parent) ListenTo(parent->GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_CHANGED, 0);
}

int zrNameSpace::FindVariable(const ZRString& name, bool searchParents) const
{
    const int n = variables_.Size();
    for (int i = 0; i < n; ++i) {
        const zrNamedVariable* v = variables_[i];
        if (v && v->GetName() == name) return i;
    }
    if (searchParents && parent_) {
        const int r = parent_->FindVariable(name, true);
        if (r != -1) return r + 65536;
    }
    return -1;
}

zrNamedVariable* zrNameSpace::GetVariable(int encodedIndex) const
{
    if (encodedIndex < 0) return nullptr;
    const zrNameSpace* s = this;
    for (int up = encodedIndex >> 16; up > 0 && s->parent_; --up) s = s->parent_;
    const int slot = encodedIndex & 0xFFFF;
    // A stale index (the parent chain changed) finds nothing rather than
    // ending the program.
    if (slot >= s->variables_.Size()) return nullptr;
    return s->variables_[slot];
}

void zrNameSpace::PrepareToLoad()
{
    for (int i = 0; i < variables_.Size(); ++i)
        if (zrNamedVariable* v = variables_[i]) v->ResetPreloaded();
}

void zrNameSpace::unalloc()
{
    for (int i = 0; i < variables_.Size(); ++i) {
        zrNamedVariable* v = variables_[i];
        if (!v) continue;
        delete v;
        variables_[i] = nullptr;  // a temporary one leaves its slot alone
    }
}

int zrNameSpace::AddVariable(zrNamedVariable* variable) { return variables_.Add(variable); }

void zrNameSpace::RemoveVariable(int slot)
{
    if (slot >= 0 && slot < variables_.Size()) variables_[slot] = nullptr;
}

void zrNameSpace::NotifyVariableWillChange(int slot)
{
    if (slot == -1) return;
    events_.RaiseEvent(ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE, this, nullptr);
}

void zrNameSpace::NotifyVariableChanged(int slot, int* newTime)
{
    ++pseudoTime_;
    if (newTime) *newTime = pseudoTime_;
    if (slot == -1) return;
    events_.RaiseEvent(ZREVT_NAME_SPACE_VARIABLE_CHANGED, this, GetVariable(slot));
}

void zrNameSpace::OnEvent(zrEvent& event, int tag)
{
    (void)tag;
    if (event.id != ZREVT_NAME_SPACE_VARIABLE_CHANGED) return;
    events_.RaiseEvent(event);
    ++pseudoTime_;
}

// ----------------------------------------------------------------- snapshots

zrNamedVariableSnapshot::zrNamedVariableSnapshot(const zrNamedVariable* v)
    : name(v->name_),
      valueFlag(v->valueFlag_),
      expression(v->expression_),
      value(v->value_),
      nameStamp(v->nameStamp_),
      valueStamp(v->valueStamp_)
{}

zrNameSpaceSnapshot::zrNameSpaceSnapshot(zrNameSpace* space)
    : space_(space), restored_(false), snapshots_(256), putAside_(256), replaced_(256)
{
    for (int i = 0; i < space_->getSize(); ++i) {
        const zrNamedVariable* v = space_->variables_[i];
        snapshots_.Add(v ? new zrNamedVariableSnapshot(v) : nullptr);
    }
}

zrNameSpaceSnapshot::~zrNameSpaceSnapshot()
{
    for (int i = 0; i < snapshots_.Size(); ++i) delete snapshots_[i];
}

void zrNameSpaceSnapshot::Restore()
{
    if (restored_) return;
    for (int i = 0; i < space_->getSize(); ++i) {
        zrNamedVariable* v = space_->variables_[i];
        const zrNamedVariableSnapshot* s = i < snapshots_.Size() ? snapshots_[i] : nullptr;
        const bool replaced =
            (!v && s) || (v && !s) || (v && s && (v->nameStamp_ > s->nameStamp || v->valueStamp_ > s->valueStamp));
        if (!replaced) {
            putAside_.Add(nullptr);
            replaced_.Add(false);
            continue;
        }
        putAside_.Add(v);
        replaced_.Add(true);
        if (s) {
            zrNamedVariable* t = new zrNamedVariable(space_, zrNamedVariable::TEMPORARY, i);
            t->name_ = s->name;
            if (s->valueFlag)
                t->SetValue(s->value);
            else
                t->SetExpression(s->expression);
            space_->variables_[i] = t;
        } else {
            space_->variables_[i] = nullptr;
        }
    }
    restored_ = true;
}

void zrNameSpaceSnapshot::Unrestore()
{
    if (!restored_) return;
    int t = 0;
    space_->NotifyVariableChanged(-1, &t);
    for (int i = 0; i < putAside_.Size(); ++i) {
        if (!replaced_[i]) continue;
        zrNamedVariable* now = i < space_->getSize() ? space_->variables_[i] : nullptr;
        delete now;  // a temporary variable leaves the table alone
        zrNamedVariable* back = putAside_[i];
        if (back) back->valueStamp_ = t;
        space_->variables_[i] = back;
    }
    putAside_.Clear();
    replaced_.Clear();
    restored_ = false;
}
