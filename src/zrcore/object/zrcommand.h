// The interpreter of the command language.
//
// ZRCommandBase cuts a command text into lines, "//" comments and ';'
// statements and runs each against the object tree: it resolves paths through
// its global variables and the roots the derived class gives (FindInApp),
// prints values, calls commands, assigns, prints help and keeps the global
// variables (references to objects, "Ref&", and copies of command results,
// "Set").  The derived class reports every statement (OnParseCommand);
// failures reach it through the calling thread's error record.
#ifndef ZRCORE_OBJECT_ZRCOMMAND_H
#define ZRCORE_OBJECT_ZRCOMMAND_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"

class ZRObject;

// The storing that ZRObject::SetParam does by default: SetVal of the value
// into the element; on failure "could not set \"%s\" to \"%s\"\n" with the
// name and the value.  Returns whether the value was stored.
bool zrStoreParam(ZRCommandElt& e, const char* value, const char* name);

// Whether text (blanks around it aside) spells a value that is not a
// finite number: "nan", "inf" or "infinity" in any case, with a sign or
// not.  Such a text is refused by every numeric field, never bound as an
// expression over a variable of that name.
bool zrSpellsNonFinite(const char* text);

// The one conversion of a text given to an integer field (e names the
// field; the text is evaluated as SetVal evaluates it).  ZRWHOLE_OK with
// out set when it is a whole number within lo..hi; ZRWHOLE_NOT_WHOLE or
// ZRWHOLE_OUTSIDE when not, with "NAME = TEXT is not a whole number" or
// "NAME = TEXT is outside its allowed range: LO to HI" (the text as it was
// given) in the calling thread's error record; -1, with no message, when
// the text has no value now (the store decides what to make of it).
// A text that is no number at all is told as the store tells it:
// "could not set \"PATH\" to \"TEXT\": not a number" (path: the field as
// the assignment wrote it; the member's name when none is given).
int zrIntegerFieldValue(const ZRCommandElt& e, const char* value, const char* name, long long lo, long long hi,
                        long long& out, const char* path = nullptr);

// The number rule (zrnumbertext.h) for value given to the scalar numeric
// element e: the kind from e's type (the range of its type for the
// integers), the variables of its parent's name space.  False, with
// "MEMBER = TEXT REASON" on the calling thread's error record, when it is
// refused; true for a text the rule takes and for elements that hold no
// number.  zrStoreParam applies it before anything is stored.
bool zrCheckFieldText(const ZRCommandElt& e, const char* value, const char* name);

// One global variable.
struct GvarElt {
    ZRString name;
    ZRCommandElt value;
};

// The variables in order of creation; a name occurs at most once.
class GvarList : public List<GvarElt> {};

class ZRCommandBase {
public:
    ZRCommandBase();
    ZRCommandBase(const ZRCommandBase&) = delete;
    ZRCommandBase& operator=(const ZRCommandBase&) = delete;

    // ---- the virtual operations, in their slot order ----
    virtual ~ZRCommandBase();
    // The root object of a first path component, or null.
    virtual ZRObject* FindInApp(const char* name) = 0;
    // Names that may not become global variables.
    virtual bool IsKeyword(const char* name) = 0;
    // Reports a statement: mode 1 before it runs, 2 after it ran with its
    // output, 3 at the end of a text.  False stops the text.
    virtual bool OnParseCommand(const char* statement, const char* output, int mode) = 0;
    // ---- end of the virtual operations ----

    // Runs a command text.
    void Execute(const char* text);
    // Resolves a path through the global variables and the roots.
    ZRCommandElt getPublishedElt(const char* path, bool withInfo);
    // A copy of the variable's value (sharing a copy); empty when none.
    ZRCommandElt getGvar(const ZRString& name);
    // The first variable whose value's cell (1,1) is p; "" when none.
    ZRString getGVARCommandName(const void* p);
    // "var" and the next number of a process-wide counter not naming a variable.
    ZRString getNewGVARName();

protected:
    // Erases every variable whose value's cell (1,1) is p.  Called by a
    // referenced object's destructor.
    void RemoveFromRefList(void* p);

private:
    void ExecuteText(const char* text);
    bool ParseCommand(const char* statement, const char* header, int mode);
    void SetParam(const char* left, const char* value);
    bool RemoveGvar(const ZRString& name);
    bool IsVarNameAllowed(const ZRString& name);
    // Forms of ParseCommand; each leaves its output text in out.
    void DoRef(const ZRString& text, ZRString& out);
    void DoSet(const ZRString& text, ZRString& out);
    bool ResolveRight(const ZRString& right, ZRString& path, ZRCommandElt& result, bool& isCommand);
    void DoHelp(const ZRString& path, ZRString& out);
    void DoQuery(const ZRString& stmt, const char* header, ZRString& out);
    GvarElt* findGvar(const ZRString& name, int* index);
    // Whether any variable of this interpreter refers to object o.
    bool refersTo(const ZRObject* o) const;
    // The process-wide table of which interpreters hold a "Ref&" to which
    // object: an object may be referenced by several interpreters, and
    // either side may die first.  noteRef records this interpreter for o;
    // dropRef forgets it (o must still be alive); ObjectDies, from the
    // object's destructor, removes o's variables from every interpreter
    // that holds one.
    void noteRef(ZRObject* o);
    void dropRef(ZRObject* o);
    static void ObjectDies(ZRObject* o);

    GvarList* mGvars;

    friend class ZRObject;
};

ZRCORE_API_END
#endif
