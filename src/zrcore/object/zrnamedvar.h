// Named variables and name spaces.
//
// A zrNameSpace is a table of zrNamedVariable objects, each a constant
// complex value or the text of an expression over other variables; names
// not found in a space are looked up in its parent chain.  Evaluation is
// lazy: every change advances the space's pseudo time, and a variable
// re-checks its inputs only when its evaluation stamp is older than that.
//
// Variables may be read from worker threads.  A variable holds its own spin
// lock while it evaluates; each thread keeps the stack of variables it is
// evaluating, so that a reference back into that stack is reported as
// circular, and a lock held by another thread is waited for only while no
// cycle of waiting threads has formed (a definition that is circular across
// threads is reported instead of deadlocking).
#ifndef ZRCORE_OBJECT_ZRNAMEDVAR_H
#define ZRCORE_OBJECT_ZRNAMEDVAR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <atomic>
#include <complex>
#include <string>
#include <cstdint>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrgrowarray.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrexpr.h"

class CheckSum;
class ZRObject;
class zrNameSpace;

// Pointer values below 8 passed where a name space is expected are markers.
#define ZRNS_VALUES_ONLY (reinterpret_cast<zrNameSpace*>(1))
#define ZRNS_OWN (reinterpret_cast<zrNameSpace*>(2))

// True for a real name space (not null, not a marker).
inline bool zrIsNameSpace(const zrNameSpace* space) { return reinterpret_cast<std::uintptr_t>(space) >= 8; }

// Event ids of variable changes: data1 = the name space, data2 = none
// (will change) or the variable now in the changed slot (changed).
extern int ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE;
extern int ZREVT_NAME_SPACE_VARIABLE_CHANGED;

// For objects that hold parameters, at the start of their CopyFrom: ZRNS_OWN
// becomes the object's own name space; any other value (markers and none
// included) is set as the object's name space.
void SetNameSpace(ZRObject* object, zrNameSpace*& space);

class zrNamedVariable {
public:
    enum Flags { ANONYMOUS = 1, TEMPORARY = 2, NOT_PROPERTY = 4 };

    // Without ANONYMOUS and TEMPORARY the variable is appended to the space's
    // table; with TEMPORARY it records slot but the caller places it.
    explicit zrNamedVariable(zrNameSpace* space, int flags = 0, int slot = -1);
    ~zrNamedVariable();
    zrNamedVariable(const zrNamedVariable&) = delete;
    zrNamedVariable& operator=(const zrNamedVariable&) = delete;

    const ZRString& GetName() const { return name_; }
    zrNameSpace* GetNameSpace() const { return space_; }
    int GetNameSpaceIndex() const { return slot_; }

    bool IsNameValid(const ZRString& name) const;
    bool IsNameUnique(const ZRString& name) const;
    static bool IsStartCharacter(char ch);
    static bool IsContinuationCharacter(char ch);

    bool SetName(const ZRString& name);
    void SetExpression(const ZRString& text);
    void SetValue(std::complex<double> value);
    bool SetValue(const ZRString& text);
    void SetValueOrExpression(const ZRString& text);

    // Whether text compiles as a variable's expression; the names it refers
    // to need not exist (they may be defined later).  A failure's message is
    // set in err.
    static bool Compiles(const ZRString& expression, Error& err);
    // The value of text read once: a number, or an expression over the
    // variables of space (none when space is not a real name space).  False,
    // with the reason in why, when it does not compile, names a variable that
    // does not exist or cannot be evaluated; nothing is warned then.
    static bool EvaluateOnce(zrNameSpace* space, const ZRString& text, std::complex<double>& out, ZRString& why);
    // The same, telling why: 0 taken; 1 does not compile (why: the
    // compiler's message); 2 names variables that do not exist (why: those
    // names, ", " between them, count: how many); 3 cannot be evaluated
    // (why: the reason).
    enum { TEXT_OK = 0, TEXT_NO_COMPILE = 1, TEXT_UNDEFINED = 2, TEXT_NO_VALUE = 3 };
    static int EvaluateText(zrNameSpace* space, const ZRString& text, std::complex<double>& out, ZRString& why,
                            int* count = nullptr);

    const ZRString& GetExpression();
    std::complex<double> GetValue();
    ZRString GetValueString();
    void AppendCheckSum(CheckSum& sum, int mode);

    bool IsConstant() const { return valueFlag_; }
    bool IsPreloaded() const { return preloaded_; }
    void SetPreloaded() { preloaded_ = true; }
    void ResetPreloaded() { preloaded_ = false; }
    bool IsTemporary() const { return temporary_; }
    bool IsProperty() const { return property_; }

    // The text form of a value: an integer when it is exactly one, else the
    // shortest text that reads back as the same value (zrWriteNumber), and
    // "(re, im)" with an imaginary part.
    static ZRString FormatValue(std::complex<double> value);

private:
    friend class zrNameSpace;
    friend class zrNameSpaceSnapshot;
    friend class zrNamedVariableSnapshot;

    bool Announces() const { return !temporary_ && property_ && slot_ != -1; }
    int AnnouncingSlot() const { return Announces() ? slot_ : -1; }
    void BeginChange();
    void EndChange(int* stamp);
    void DropCompiled();
    void Rebuild();
    void Warn(const char* anonymousFormat, const char* namedFormat);
    // False when the expression refers to this very variable.
    bool Evaluate(std::complex<double>& result);
    // A read of the value kept: a failed one counts as a failure again.
    std::complex<double> KeptValue();
    // The warning's text for the undefined names behind undefinedRefs_:
    // this expression's own, else those of the first variable it refers to
    // that has them.
    std::string UndefinedReport(int depth) const;

    zrNameSpace* space_;
    int slot_;
    ZRString name_;
    bool valueFlag_;
    ZRString expression_;
    std::complex<double> value_;
    int nameStamp_;
    int valueStamp_;
    int evalStamp_;
    ZRExpressionC* compiled_;
    zrIntArray* refs_;
    bool inEvaluation_;
    // The last evaluation met a name that no variable bears, in this
    // expression or in one it refers to.
    std::atomic<bool> undefinedRefs_{false};
    // The last evaluation gave no value (the evaluator refused it, here or
    // in a variable it refers to), for failure_'s reason.  The value kept
    // is no result: every read of it counts as a failure again, with the
    // same reason, until an evaluation succeeds.  Guarded by lockWord_.
    bool failed_;
    std::string failure_;
    bool preloaded_;
    bool temporary_;
    bool property_;
    int32_t lockWord_;
};

class zrNameSpace : public zrEventListener {
public:
    zrNameSpace();
    ~zrNameSpace() override;
    zrNameSpace(const zrNameSpace&) = delete;
    zrNameSpace& operator=(const zrNameSpace&) = delete;

    void setParent(zrNameSpace* parent);
    zrNameSpace* getParent() const { return parent_; }
    int getSize() const { return variables_.Size(); }

    // An encoded index (upper 16 bits: steps up the parent chain, lower 16
    // bits: slot), or -1.
    int FindVariable(const ZRString& name, bool searchParents) const;
    // The variable at an encoded index; none for an emptied or unknown slot.
    zrNamedVariable* GetVariable(int encodedIndex) const;

    void PrepareToLoad();
    void unalloc();
    zrEventSource& GetEventSource() { return events_; }

protected:
    friend class zrNamedVariable;
    friend class zrNameSpaceSnapshot;

    int AddVariable(zrNamedVariable* variable);
    void RemoveVariable(int slot);
    void NotifyVariableWillChange(int slot);
    void NotifyVariableChanged(int slot, int* newTime);
    int GetPseudoTime() const { return pseudoTime_; }
    void OnEvent(zrEvent& event, int tag) override;

private:
    zrNamedVariableArray variables_;
    int pseudoTime_;
    zrNameSpace* parent_;
    zrEventSource events_;
};

// The recorded definition of one variable.
class zrNamedVariableSnapshot {
public:
    explicit zrNamedVariableSnapshot(const zrNamedVariable* variable);

    ZRString name;
    bool valueFlag;
    ZRString expression;
    std::complex<double> value;
    int nameStamp;
    int valueStamp;
};

// The definitions of all variables of a space at one moment; Restore puts
// them back for a while, Unrestore returns to the current ones.
class zrNameSpaceSnapshot {
public:
    explicit zrNameSpaceSnapshot(zrNameSpace* space);
    ~zrNameSpaceSnapshot();
    zrNameSpaceSnapshot(const zrNameSpaceSnapshot&) = delete;
    zrNameSpaceSnapshot& operator=(const zrNameSpaceSnapshot&) = delete;

    void Restore();
    void Unrestore();
    bool IsRestored() const { return restored_; }

private:
    zrNameSpace* space_;
    bool restored_;
    zrNamedVariableSnapshotArray snapshots_;
    zrNamedVariableArray putAside_;
    zrBoolArray replaced_;
};

ZRCORE_API_END
#endif
