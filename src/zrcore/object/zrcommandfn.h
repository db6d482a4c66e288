// Command arguments, published commands and the small text splitters that
// the interpreter and the publishing functions share.
//
// A command is a class derived from ZRCommandFNClass that overrides Invoke;
// one static instance is published under the command's name, with the
// publishing object as command object (zrcommandbind.h builds them from a
// lambda or a member function).  Its description begins with the argument
// list in parentheses: "( name ): add the specified variable".
#ifndef ZRCORE_OBJECT_ZRCOMMANDFN_H
#define ZRCORE_OBJECT_ZRCOMMANDFN_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrcommandelt.h"

// One argument text.  The numeric conversions read the text by the one
// number rule of the fields (zrnumbertext.h, no variables): the whole text
// one finite number, no blank splitting it, whole for int and bool.  A text
// that fails gives 0 (false) and, unless an error is pending, the message
// "NAME = TEXT REASON" (NAME from the command's description, else
// "COMMAND argument I") on the thread's error record.
class ZRCommandArg {
public:
    ZRCommandArg();
    ZRCommandArg(const ZRCommandArg& other);
    ZRCommandArg& operator=(const ZRCommandArg& other);
    ~ZRCommandArg();

    void setText(const ZRString& text) { *mText = text; }
    // What a refusal calls the argument, e.g. "zpos" or "calcfieldprofile
    // argument 1".
    void setLabel(const ZRString& label) { *mLabel = label; }
    // Words a refusal begins with, such as a command's own "zpos out of
    // range"; none by default.
    void setRefusalWords(const ZRString& words) { *mWords = words; }

    operator double() const;
    operator float() const;
    operator int() const;
    operator bool() const;  // a whole number, true when not 0
    operator const char*() const { return mText->Chars(); }
    operator const ZRString&() const { return *mText; }

private:
    ZRString* mText;   // owned
    ZRString* mLabel;  // owned
    ZRString* mWords;  // owned
};

// The arguments of one call, 1-based.
class ZRCommandArgList {
public:
    // Splits at commas outside double quotes (parentheses do not protect);
    // each piece is trimmed and unquoted.  An empty text gives no argument.
    explicit ZRCommandArgList(const ZRString& text);
    ~ZRCommandArgList();
    ZRCommandArgList(const ZRCommandArgList&) = delete;
    ZRCommandArgList& operator=(const ZRCommandArgList&) = delete;

    // Argument i; beyond the count "insufficient arguments\n" (unless an
    // error is pending) and the default argument "0".
    const ZRCommandArg& operator[](int i) const;
    int nargs() const { return mCount; }

    void* getCommandObject() const { return mCommandObject; }
    void setCommandObject(void* object) { mCommandObject = object; }
    void* getUserPtr() const { return mUserPtr; }
    void setUserPtr(void* p) { mUserPtr = p; }
    // A refusal of argument i (1-based, when given) begins with words and ": ".
    void setRefusalWords(int i, const char* words);
    // The command's name and description, whose argument list names the
    // arguments in their refusals ("calcfieldprofile: zpos = ...").
    void setCommandName(const ZRString& name, const char* description);

private:
    ZRCommandArg* mArgs;  // mCount of them, argument i at mArgs[i - 1]
    int mCount;
    ZRCommandArg mDefault;
    void* mCommandObject;
    void* mUserPtr;
};

// What one argument of a command must be, as the command declares it when
// it is published; the dispatcher checks it before the command runs, so a
// body never sees an argument that is not whole or not in its range.
struct ZRArgRule {
    enum Kind { TEXT, NUMBER, WHOLE };
    Kind kind = TEXT;
    // The value's range (none when lo > hi); a bound the command's object
    // gives (its count of elements, its length) replaces lo or hi.
    double lo = 1, hi = 0;
    double (*loOf)(void* object) = nullptr;
    double (*hiOf)(void* object) = nullptr;
    // What a position names, for the refusal when the object holds none
    // ("element").
    const char* counts = nullptr;
    // The value must be greater than that of this argument (1-based; 0 none).
    int above = 0;
    bool optional = false;  // may be left out (only trailing ones)
    bool repeats = false;   // the last rule: it stands for every further argument

    ZRArgRule Optional() const
    {
        ZRArgRule r(*this);
        r.optional = true;
        return r;
    }
    ZRArgRule Repeats() const
    {
        ZRArgRule r(*this);
        r.repeats = true;
        return r;
    }
    ZRArgRule Above(int argument) const
    {
        ZRArgRule r(*this);
        r.above = argument;
        return r;
    }
};

namespace zrarg {
// Any text (a name, a path, an expression the command reads itself).
ZRArgRule Text();
// A finite real number, within lo..hi when lo <= hi.
ZRArgRule Number(double lo = 1, double hi = 0);
// A whole number within lo..hi (the int range when lo > hi).
ZRArgRule Whole(double lo = 1, double hi = 0);
// A position among the object's items: a whole number 1..count(object).
ZRArgRule Position(double (*count)(void* object), const char* counts);
}  // namespace zrarg

// A published command.  Its table is 1x1 holding the instance itself, type 15.
class ZRCommandFNClass : public PublishContainer {
public:
    ZRCommandFNClass() = default;
    // A command whose arguments are declared: their count and each one's
    // kind and range (zrCheckCommandCall).
    explicit ZRCommandFNClass(std::vector<ZRArgRule> rules) : mRules(std::move(rules)), mDeclared(true) {}
    bool IsDeclared() const { return mDeclared; }
    const std::vector<ZRArgRule>& getRules() const { return mRules; }

    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j) override;
    // Runs the command with argText; result takes what Invoke returns.
    void Resolve(ZRCommandElt& result, void* object, const char* argText, void* userPtr) override;
    // The command's body.
    virtual ZRCommandElt Invoke(ZRCommandArgList& args) = 0;

protected:
    ~ZRCommandFNClass() = default;

private:
    std::vector<ZRArgRule> mRules;
    bool mDeclared = false;
};

// The most arguments a command takes by its description: the names of
// its leading parenthesised list ("(): ...", "( name, expression ): ...",
// "(pos,[wgname1,wgname2]): ...", "( filename[, nodename] ): ..." with
// optional ones in brackets; a bracket
// or parenthesis right after a name explains it and holds none).  0 when
// the description gives no such list (a command that says nothing of
// arguments takes none); -1 when the list ends in "..." (any number).
int zrCommandArgLimit(const char* description);
// The count a command takes: by its declared rules when it has them (every
// argument not declared optional must be given), else at most its
// description's (zrCommandArgLimit); most -1 for any number.
void zrCommandArity(const char* description, const ZRCommandFNClass* fn, int& fewest, int& most);
// Null when a call of the command keeps to its declaration: the count of
// its arguments (zrCommandArity) and, for a declared command, each
// argument read whole as its kind within its range (bounds of object and
// of the arguments it must exceed).  Else the refusal in the calling
// thread's error record, naming the command, the argument and the range
// ("copysubelt: posn1 = 99 is outside its allowed range: 1 to 5"), and
// false.
bool zrCheckCommandCall(const char* name, const char* description, const ZRCommandFNClass* fn, void* object,
                        const ZRCommandArgList& args);
// The argument names of a command's description, "(zpos,fieldType[0-total,
// ...],refelt[...]): ..." or "(pos,[wgname,[molabsrc]]): ...": each name
// that begins right after '(', ',' or '[' and is followed by ',', ')', '[',
// ']', a default ('=') or an explanation in parentheses; the words inside
// explanations ("0-total", "N-wrt elt N") are not.  A refusal of argument I
// names it by the I-th of them.
std::vector<std::string> zrCommandArgNames(const char* description);
// Null when a call of the command name with argCount arguments keeps to
// its description (and its rules, fn when given); else the refusal "NAME
// takes ...; N given" in the calling thread's error record, and false.
bool zrCheckArgCount(const char* name, const char* description, int argCount, const ZRCommandFNClass* fn = nullptr);

// The two text helpers of the command parser.
namespace zrcmd {
// A copy without leading and trailing blanks, tabs, CR and LF.
ZRString Trimmed(const ZRString& s);
// Characters from .. to - 1 of s; "" when to <= from.
ZRString Piece(const char* s, int from, int to);
}  // namespace zrcmd

// Splits «path(args)»: the path and the text between the outer parentheses
// (both trimmed).  A text not ending in ')' is all path.  "parse error:
// missing '(' ?\n" when the parentheses do not balance.
void ParseFunc(ZRString& path, ZRString& args, const ZRString& text);
// The same, with the arguments split at the commas of the outer level.
void ParseFunc(ZRString& path, List<ZRString>& args, const ZRString& text);

// Splits the first component of a path: NAME [(args)] [[i]] [[j]] [.rest].
// Indices start at 1 and count is 0..2; errors go to the error record and
// the outputs hold what was found so far.
void ParsePathComponent(const ZRString& text, ZRString& name, ZRString& args, int& count, int& i, int& j,
                        ZRString& rest);

// Splits at the first '=' outside double quotes; false when there is none.
// An empty left side sets "parse error\n" and leaves right unset.
bool ParseAssignment(ZRString& left, ZRString& right, const ZRString& text);

// Quotes a text for a command: backslash, double quote, LF, tab and CR
// escaped, the whole in double quotes.  UnquoteText gives it back.
ZRString InsertCtlChars(const ZRString& text);

// lo <= i <= hi; otherwise "index %d out of bounds\n" and false.
bool CheckRange(int lo, int hi, int i);

// Typed reads of a value behind an element pointer.  A source type the
// target does not accept is a code error "SafeCast"; the target then stays.
bool SafeCast(ZRString& out, void* p, int type);
bool SafeCast(short& out, void* p, int type);
bool SafeCast(char& out, void* p, int type);
bool SafeCast(bool& out, void* p, int type);
bool SafeCast(std::complex<double>& out, void* p, int type);
bool SafeCast(double& out, void* p, int type);
bool SafeCast(float& out, void* p, int type);
bool SafeCast(int& out, void* p, int type);

ZRCORE_API_END
#endif
