/*
 * Carries a command's argument text from splitting to the call, takes the command language's
 * paths, calls and assignments apart, and reads typed pointers into C++ values. In
 * ZRCommandElt::ExecuteFn the text becomes a ZRCommandArgList, is held against the command's
 * declared rules or, failing those, its description, gets labels for messages, and goes to Invoke,
 * whose body converts arguments as it reads them. The scanners agree on quoting through
 * zrIsEscapedQuote, so a comma or parenthesis inside quotes is plain text to them. Problems are
 * left in the shared zrerr() state or raised with ZRCODEERROR, and functions still return a value,
 * so callers must look there as well.
 */
#include "zrcore/object/zrcommandfn.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrparameter.h"

namespace {

// Argument texts are numbers of the command language, always in the C
// locale whatever locale the toolkit has set.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // The C locale object is made once and kept for the life of the process. uselocale
        // switches the calling thread alone. When newlocale fails, old_ stays null and the
        // destructor has nothing to restore.
        static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        old_ = c ? uselocale(c) : (locale_t)0;
    }
    ~CLocaleScope()
    {
        if (old_) uselocale(old_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t old_;
};

// An argument by the number rule of the fields.
std::complex<double> ArgNumber(const ZRString& text, const ZRString& label, const ZRString& words, int kind,
                               double lo, double hi)
{
    std::complex<double> z;
    ZRString message;
    const int r = zrNumberText(label.Chars(), text.Chars(), nullptr, kind, lo, hi, z, &message);
    if (r == ZRNUM_OK) return z;
    // A text that is no number at all is the conversion's own parse error,
    // told in its words first.
    const char* first = r == ZRNUM_NOT_A_NUMBER || r == ZRNUM_UNDEFINED ? "parse error" : words.Chars();
    // An error already pending is kept, so the first cause is the one reported. The caller gets 0
    // after a failure, which makes the result meaningful only while zrerr() is clear. With refusal
    // words "bad size", a number out of range reads "bad size: " and the message; with no words,
    // the message stands alone.
    if (!zrerr()) zrerr().set("%s%s%s\n", first, *first ? ": " : "", message.Chars());
    return 0.0;
}

}  // namespace

namespace zrcmd {

ZRString Trimmed(const ZRString& s)
{
    ZRString t(s);
    minimisestring(t);
    return t;
}

ZRString Piece(const char* s, int from, int to)
{
    if (to <= from) return ZRString("");
    return ZRString(s + from, to - from);
}

}  // namespace zrcmd

using zrcmd::Piece;
using zrcmd::Trimmed;

// ---------------------------------------------------------------- arguments

// The three owned texts are made before any is kept: when one cannot be
// had, none is left behind.
ZRCommandArg::ZRCommandArg() : mText(nullptr), mLabel(nullptr), mWords(nullptr)
{
    std::unique_ptr<ZRString> t(new ZRString("")), l(new ZRString("argument")), w(new ZRString(""));
    mText = t.release();
    mLabel = l.release();
    mWords = w.release();
}

// A deep copy: both arguments own and delete their own three texts. As in the default constructor,
// the new texts sit in unique_ptr until all three exist.
ZRCommandArg::ZRCommandArg(const ZRCommandArg& other) : mText(nullptr), mLabel(nullptr), mWords(nullptr)
{
    std::unique_ptr<ZRString> t(new ZRString(*other.mText)), l(new ZRString(*other.mLabel)),
        w(new ZRString(*other.mWords));
    mText = t.release();
    mLabel = l.release();
    mWords = w.release();
}

// Assigns through the pointers, so the three allocations of this argument stay its own and none is
// shared or replaced.
ZRCommandArg& ZRCommandArg::operator=(const ZRCommandArg& other)
{
    *mText = *other.mText;
    *mLabel = *other.mLabel;
    *mWords = *other.mWords;
    return *this;
}

ZRCommandArg::~ZRCommandArg()
{
    delete mText;
    delete mLabel;
    delete mWords;
}

ZRCommandArg::operator double() const { return ArgNumber(*mText, *mLabel, *mWords, ZRNUM_REAL, 1, 0).real(); }

// The limits handed over are those of float itself, since casting a double beyond them to float
// has no defined result.
ZRCommandArg::operator float() const
{
    const double most = std::numeric_limits<float>::max();
    return static_cast<float>(ArgNumber(*mText, *mLabel, *mWords, ZRNUM_REAL, -most, most).real());
}

ZRCommandArg::operator int() const
{
    return static_cast<int>(
        ArgNumber(*mText, *mLabel, *mWords, ZRNUM_WHOLE, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
            .real());
}

// Any whole number in int range converts, and all but 0 are true: "2" and "-1" give true. A text
// that fails to convert leaves an error and reads as false.
ZRCommandArg::operator bool() const
{
    return ArgNumber(*mText, *mLabel, *mWords, ZRNUM_WHOLE, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
               .real() != 0;
}

// Splits in two passes, the first counting and the second filling. Empty text gives no arguments
// at all, while a single blank already gives one. For a,"b,c",d the count is 3, because the middle
// comma lies inside quotes.
ZRCommandArgList::ZRCommandArgList(const ZRString& text)
    : mArgs(nullptr), mCount(0), mCommandObject(nullptr), mUserPtr(nullptr)
{
    // The text handed out by operator[] for an argument that is not there; it converts to 0
    // without adding a second error.
    mDefault.setText("0");
    const char* s = text.Chars();
    const int n = static_cast<int>(text.Length());
    if (n == 0) return;
    // Separators: commas outside quotes.
    int count = 1;
    // The quote test here and in the filling loop must stay the same. If the passes disagreed
    // about one comma, the second would write past the end of the array or leave arguments unset.
    bool quoted = false;
    for (int k = 0; k < n; ++k) {
        if (s[k] == '"' && !zrIsEscapedQuote(s, k))
            quoted = !quoted;
        else if (s[k] == ',' && !quoted)
            ++count;
    }
    // Owned from here; a constructor that throws runs no destructor.
    std::unique_ptr<ZRCommandArg[]> args(new ZRCommandArg[count]);
    mArgs = args.get();
    mCount = count;
    quoted = false;
    int start = 0, a = 0;
    for (int k = 0; k <= n; ++k) {
        if (k < n && s[k] == '"' && !zrIsEscapedQuote(s, k)) {
            quoted = !quoted;
            continue;
        }
        if (k == n || (s[k] == ',' && !quoted)) {
            // Trimming comes before unquoting: UnquoteText takes the quotes off only when they are
            // the first and last characters, and what stands inside them must not be trimmed.
            mArgs[a++].setText(UnquoteText(Trimmed(Piece(s, start, k))));
            start = k + 1;
        }
    }
    // Gives the arguments their fallback labels, "argument 1" and so on, until a caller supplies a
    // name. It works on mArgs, while the unique_ptr still owns the array in case a step throws.
    setCommandName(ZRString(""), nullptr);
    args.release();
}

ZRCommandArgList::~ZRCommandArgList() { delete[] mArgs; }

namespace {

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The scan of a description's leading argument list: the names it holds,
// and whether it is a list at all and one ending in "..." (any number).
struct ArgumentList {
    std::vector<std::string> names;
    bool listed = false;    // the description begins with a list
    bool variadic = false;  // the list ends in "..."
};

// Walks the list once, with explaining as a stack of open brackets whose contents are skipped.
// "(pathname, type [BMP=0,GIF=1])" yields pathname and type: the bracket follows a name and no
// comma comes next, so the comma inside it separates nothing. In "(filename[, nodename])" the
// comma right after the bracket marks an optional argument, and both names are taken.
ArgumentList ScanArgumentList(const char* description)
{
    ArgumentList out;
    const char* p = description ? description : "";
    while (*p == ' ') ++p;
    if (*p != '(') return out;
    ++p;
    std::string explaining;  // the openers of the explanation the scan is in
    bool named = false;      // the current argument has its name
    char last = '(';         // the last character outside explanations, blanks aside
    for (; *p; ++p) {
        const char c = *p;
        if (!explaining.empty()) {
            if (c == '[' || c == '(') {
                explaining += c;
            } else if (c == ']' || c == ')') {
                // An explanation left open ("type [BMP=0,GIF=1)") ends
                // with the list.
                if (c == ')' && explaining.find('(') == std::string::npos) break;
                explaining.pop_back();
            }
            continue;
        }
        if (c == ')') break;
        if (c == '[' || c == '(') {
            // After a name it explains the name; after '(' or ',' it opens
            // a group of optional arguments.
            const char* next = p + 1;
            while (*next == ' ') ++next;
            // "filename[, nodename]" holds an optional argument.
            if (named && last != ',' && last != '(' && last != '[' && *next != ',') explaining += c;
            last = c;
            continue;
        }
        if (c == ']' || c == ' ') continue;
        // The names found so far are kept, so "(path, ...)" gives one name and the variadic mark.
        // The scan stops here, and whether a closing parenthesis follows is not looked at.
        if (c == '.' && p[1] == '.' && p[2] == '.') {
            out.listed = true;
            out.variadic = true;
            return out;
        }
        if (c == ',') {
            named = false;
        } else if (!named) {
            // The name is its leading letters, digits and underscores; a
            // default ("includePML=1") after it is no name.
            const char* q = p;
            while (IsNameCharacter(*q)) ++q;
            // An argument that starts with some other character is entered by that one character,
            // so that it still counts towards the limit. For "includePML=1" the name ends before
            // the equals sign, and named keeps the rest from becoming another one.
            out.names.emplace_back(p, q > p ? q : p + 1);
            named = true;
        }
        last = c;
    }
    // A description that ends before the list closes is taken as ordinary prose in parentheses,
    // and the names collected from it are dropped.
    out.listed = *p == ')';
    if (!out.listed) out.names.clear();
    return out;
}

// The leading list of a description as written, "( pathname, ... )".
std::string ListText(const char* description)
{
    std::string list;
    const char* d = description ? description : "";
    while (*d == ' ') ++d;
    if (*d != '(') return list;
    // Counts parentheses so that an inner pair does not end the list: "(a (b) c) text" gives "(a
    // (b) c)". A list that never closes is returned to the end of the description.
    for (int depth = 0; *d; ++d) {
        list += *d;
        if (*d == '(') ++depth;
        if (*d == ')' && --depth == 0) break;
    }
    return list;
}

std::string Plural(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

std::vector<std::string> zrCommandArgNames(const char* description)
{
    return ScanArgumentList(description).names;
}

// Returns -1 for any number of arguments. A description without a leading list gives 0, so an
// undeclared command described that way is refused every argument; its list is part of its
// behaviour, not just help text.
int zrCommandArgLimit(const char* description)
{
    const ArgumentList l = ScanArgumentList(description);
    return l.variadic ? -1 : static_cast<int>(l.names.size());
}

// Declared rules win over the description. Three rules with the last one optional give 2 to 3
// arguments; if the last one repeats, most is -1. A declared command with no rules takes none.
void zrCommandArity(const char* description, const ZRCommandFNClass* fn, int& fewest, int& most)
{
    if (fn && fn->IsDeclared()) {
        const std::vector<ZRArgRule>& rules = fn->getRules();
        fewest = 0;
        for (const ZRArgRule& r : rules) fewest += r.optional ? 0 : 1;
        most = !rules.empty() && rules.back().repeats ? -1 : static_cast<int>(rules.size());
        return;
    }
    // An undeclared command's description says which arguments may be left
    // out only in words ("omitting idx ..."); the body refuses a missing
    // one it reads ("insufficient arguments").
    fewest = 0;
    most = zrCommandArgLimit(description);
}

bool zrCheckArgCount(const char* name, const char* description, int argCount, const ZRCommandFNClass* fn)
{
    int fewest = 0, most = 0;
    zrCommandArity(description, fn, fewest, most);
    // A negative most means no upper limit and has to be tested before the comparison, which would
    // otherwise refuse every count.
    if (argCount >= fewest && (most < 0 || argCount <= most)) return true;
    const char* n = name && *name ? name : "command";
    std::string list = ListText(description);
    if (!list.empty()) list = " " + list;
    // The order of the cases matters: most is 0 or negative in the first two, so the later ones
    // can print it as a true limit. For 2 to 3 arguments with 1 given, the last case answers
    // "takes at least 2 arguments".
    if (most == 0)
        zrerr().set("%s takes no argument; %d given\n", n, argCount);
    else if (most < 0)
        zrerr().set("%s takes at least %s%s; %d given\n", n, Plural(fewest, "argument").c_str(), list.c_str(),
                    argCount);
    else if (fewest == most)
        zrerr().set("%s takes %s%s; %d given\n", n, Plural(most, "argument").c_str(), list.c_str(), argCount);
    else if (argCount > most)
        zrerr().set("%s takes at most %s%s; %d given\n", n, Plural(most, "argument").c_str(), list.c_str(), argCount);
    else
        zrerr().set("%s takes at least %s%s; %d given\n", n, Plural(fewest, "argument").c_str(), list.c_str(),
                    argCount);
    return false;
}

namespace zrarg {

ZRArgRule Text() { return ZRArgRule(); }

ZRArgRule Number(double lo, double hi)
{
    ZRArgRule r;
    r.kind = ZRArgRule::NUMBER;
    r.lo = lo;
    r.hi = hi;
    return r;
}

// A range with lo above hi stands for no range of its own; zrCheckCommandCall then puts the limits
// of int in its place.
ZRArgRule Whole(double lo, double hi)
{
    ZRArgRule r;
    r.kind = ZRArgRule::WHOLE;
    r.lo = lo;
    r.hi = hi;
    return r;
}

// A position from 1 to a count that is asked of the object when the command is called, so the
// limit follows the object's present state. The hi set here is replaced by the result of count;
// counts is the noun used when there is nothing to name.
ZRArgRule Position(double (*count)(void* object), const char* counts)
{
    ZRArgRule r = Whole(1, 0);
    r.lo = 1;
    r.hiOf = count;
    r.counts = counts;
    return r;
}

}  // namespace zrarg

namespace {

// An argument's text as a refusal quotes it: cut after 120 characters.
std::string Quoted(const ZRString& text)
{
    const std::string t = text.Chars();
    if (t.size() <= 120) return t;
    // A text of 200 characters becomes its first 120 followed by "... (200 characters in all)",
    // which keeps a refusal readable however long the argument was.
    return t.substr(0, 120) + "... (" + std::to_string(t.size()) + " characters in all)";
}

}  // namespace

// Stops at the first argument that breaks its rule and leaves the reason in zrerr(). The count is
// checked first, as the loop relies on it. A command without declared rules passes on the count
// alone, and its values are checked when its body converts them.
bool zrCheckCommandCall(const char* name, const char* description, const ZRCommandFNClass* fn, void* object,
                        const ZRCommandArgList& args)
{
    if (!zrCheckArgCount(name, description, args.nargs(), fn)) return false;
    if (!fn || !fn->IsDeclared() || fn->getRules().empty()) return true;
    // Held to the end of the function, so the numbers parsed and those printed in refusals use the
    // same decimal point.
    const CLocaleScope cLocale;
    const char* command = name && *name ? name : "command";
    const std::vector<std::string> names = zrCommandArgNames(description);
    const std::vector<ZRArgRule>& rules = fn->getRules();
    const auto label = [&](int i) {
        return size_t(i) <= names.size() && !names[size_t(i - 1)].empty()
                   ? names[size_t(i - 1)]
                   : std::string(command) + " argument " + std::to_string(i);
    };
    // Indexed from 1 like the arguments, with slot 0 unused. Text arguments are skipped and keep
    // 0.0.
    std::vector<double> values(size_t(args.nargs()) + 1, 0.0);
    for (int i = 1; i <= args.nargs(); ++i) {
        // Past the last rule, that rule serves again. The count check lets such arguments through
        // only when the last rule repeats, and an empty rule list has already returned, so the
        // index is always valid.
        const ZRArgRule& r = rules[size_t(std::min<int>(i, static_cast<int>(rules.size())) - 1)];
        if (r.kind == ZRArgRule::TEXT) continue;
        const ZRString& text = args[i];
        double lo = r.lo, hi = r.hi;
        if (r.loOf) lo = r.loOf(object);
        if (r.hiOf) hi = r.hiOf(object);
        // loOf and hiOf run code on the object that may itself report an error. Its message is
        // kept, and the limits it returned are not used.
        if (zrerr()) return false;
        const bool whole = r.kind == ZRArgRule::WHOLE;
        if (whole && lo > hi && !r.loOf && !r.hiOf) {
            lo = std::numeric_limits<int>::min();
            hi = std::numeric_limits<int>::max();
        }
        // Only limits taken from the object can end up here as an empty range: a position rule
        // with a count of 0 has lo = 1 and hi = 0. Written as a negation, the test also catches a
        // limit that is NaN.
        if ((r.loOf || r.hiOf) && !(lo <= hi)) {
            // The object holds nothing this argument could name.
            zrerr().set("%s: %s = %s names no %s: there is none\n", command, label(i).c_str(), Quoted(text).c_str(),
                        r.counts ? r.counts : "item");
            return false;
        }
        std::complex<double> z;
        ZRString message;
        const int got = zrNumberText(label(i).c_str(), text.Chars(), nullptr, whole ? ZRNUM_WHOLE : ZRNUM_REAL, lo, hi,
                                     z, &message);
        if (got != ZRNUM_OK) {
            zrerr().set("%s: %s\n", command, message.Chars());
            return false;
        }
        // Stored before the comparison below, and for later arguments whose rule refers back to
        // this one.
        values[size_t(i)] = z.real();
        // The rule may refer only to an earlier argument, because later slots are not filled yet.
        // Equal values are refused too: with above = 1, the arguments 5, 5 fail and 5, 6 pass.
        if (r.above >= 1 && r.above < i && !(z.real() > values[size_t(r.above)])) {
            zrerr().set("%s: %s = %s is not greater than %s = %s\n", command, label(i).c_str(), Quoted(text).c_str(),
                        label(r.above).c_str(), numtoA(values[size_t(r.above)]).Chars());
            return false;
        }
    }
    return true;
}

// Arguments count from 1, as in operator[]. A position outside the list is ignored without an
// error, so words may be set for an optional argument that was not given; null words count as
// empty.
void ZRCommandArgList::setRefusalWords(int i, const char* words)
{
    if (i >= 1 && i <= mCount) mArgs[i - 1].setRefusalWords(ZRString(words ? words : ""));
}

// Labels come from the description's names first. Beyond them, as with repeated arguments, the
// third one of "plot" is "plot argument 3", or "argument 3" when the name is empty.
void ZRCommandArgList::setCommandName(const ZRString& name, const char* description)
{
    const std::vector<std::string> names = zrCommandArgNames(description ? description : "");
    for (int i = 0; i < mCount; ++i) {
        std::string label = name.Chars();
        if (size_t(i) < names.size())
            label = names[size_t(i)];
        else
            label += (label.empty() ? "argument " : " argument ") + std::to_string(i + 1);
        mArgs[i].setLabel(ZRString(label.c_str()));
    }
}

// An index below 1 is a programming error; one past the end is the user's missing argument and is
// reported only when no error is pending. Both return the default "0", so a body can go on reading
// and test zrerr() afterwards.
const ZRCommandArg& ZRCommandArgList::operator[](int i) const
{
    if (i <= 0) {
        ZRCODEERROR("ZRCommandArgList::operator[]");
        return mDefault;
    }
    if (i > mCount) {
        if (!zrerr()) zrerr().set("insufficient arguments\n");
        return mDefault;
    }
    return mArgs[i - 1];
}

// ---------------------------------------------------------------- commands

void ZRCommandFNClass::GetPtrArray(Array2d<void*>& table, int& type, int, int, int)
{
    type = ZRCMD_FUNCTION;
    table.alloc(1, 1, 1, 1);
    // The pointer is cast to ZRCommandFNClass before it becomes void*, because ExecuteFn casts the
    // void* back to exactly that type. Storing the address of a base could give a different
    // pointer.
    table[1][1] = static_cast<void*>(static_cast<ZRCommandFNClass*>(this));
}

// Splits the text and goes straight to Invoke. No name is set, so messages use the labels
// "argument 1" and so on; holding a call to its declaration is the work of ExecuteFn.
void ZRCommandFNClass::Resolve(ZRCommandElt& result, void* object, const char* argText, void* userPtr)
{
    ZRCommandArgList args(ZRString(argText ? argText : ""));
    args.setCommandObject(object);
    args.setUserPtr(userPtr);
    result = Invoke(args);
}

ZRCommandElt ZRCommandElt::ExecuteFn(const char* argText)
{
    if (mType == ZRCMD_FUNCTION) {
        ZRCommandFNClass* fn = static_cast<ZRCommandFNClass*>(getScalarPtr());
        // A command needs both its function and the object it acts on. Without either one this is
        // a programming error, and the element comes back as it is.
        if (!mCommandObject || !fn) {
            ZRCODEERROR("ZRCommandElt::ExecuteFn");
            return *this;
        }
        ZRCommandArgList args(ZRString(argText ? argText : ""));
        // The dispatcher holds every command to its declaration, so that
        // one never takes arguments it ignores or values it cannot use (such
        // a call never was a request: what it would fill keeps the answer
        // of the last request that was one).
        if (!zrCheckCommandCall(mName.Chars(), mDescription.Chars(), fn, mCommandObject, args)) return ZRCommandElt();
        // However the command ends, it is the outcome of the results it fills.
        const zrRequestOutcome outcome(mFills);
        // Name, object and user pointer have to be in place before Invoke, as the body reads them
        // from the list and its conversions put the labels in their messages.
        args.setCommandName(mName, mDescription.Chars());
        args.setCommandObject(mCommandObject);
        args.setUserPtr(mUserPtr);
        return fn->Invoke(args);
    }
    if (mParent) mParent->OnGetParam(mName.Chars());
    return *this;
}

// ---------------------------------------------------------------- splitters

namespace {

// The backward scan shared by both forms of ParseFunc.  Returns false (and
// reports) when the parentheses do not balance; args, when not null,
// receives the outer-level arguments.
bool ParseFuncScan(const ZRString& text, ZRString& path, ZRString& argText, List<ZRString>* args)
{
    // Runs from the end because the last call in a path is the one wanted: "f(1).g(2)" gives the
    // path "f(1).g" and the argument "2". The caller must pass a trimmed text that ends in ')',
    // which brings depth to 1 at the first step.
    const char* s = text.Chars();
    const int n = static_cast<int>(text.Length());
    int depth = 0;
    bool quoted = false;
    int end = n - 1;  // the current argument ends before this position
    for (int k = n - 1; k >= 0; --k) {
        const char c = s[k];
        if (c == '"' && !zrIsEscapedQuote(s, k)) {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (--depth == 0) {
                path = Trimmed(Piece(s, 0, k));
                argText = Trimmed(Piece(s, k + 1, n - 1));
                // f() has no argument, f( ) and f(,) have their pieces.
                if (args && (end > k + 1 || args->size() > 0)) args->insert(1, Trimmed(Piece(s, k + 1, end)));
                return true;
            }
        } else if (c == ',' && depth == 1 && args) {
            // Pieces are found last to first, so inserting at the front restores their order. In
            // "f(x,g(y,z))" the inner comma is met at depth 2 and passed over; the outer one adds
            // "g(y,z)", and the opening parenthesis then puts "x" before it.
            args->insert(1, Trimmed(Piece(s, k + 1, end)));
            end = k;
        }
    }
    zrerr().set("parse error: missing '(' ?\n");
    return false;
}

}  // namespace

void ParseFunc(ZRString& path, ZRString& args, const ZRString& text)
{
    // The trimmed copy is made before the outputs are cleared, so text may be the same string as
    // path or args.
    const ZRString t = Trimmed(text);
    path = "";
    args = "";
    if (t.Empty() || t.Lastchar() != ')') {
        path = t;
        return;
    }
    // The path is set only after a full match. When the parentheses do not balance, path and args
    // are both empty and the error is in zrerr().
    ZRString p;
    if (ParseFuncScan(t, p, args, nullptr))
        path = p;
    else
        args = "";
}

void ParseFunc(ZRString& path, List<ZRString>& args, const ZRString& text)
{
    const ZRString t = Trimmed(text);
    path = "";
    // The list must be empty before the scan, which inserts at its front and takes a size above 0
    // as a sign that a comma was found.
    args.unalloc();
    if (t.Empty() || t.Lastchar() != ')') {
        path = t;
        return;
    }
    ZRString p, a;
    if (ParseFuncScan(t, p, a, &args))
        path = p;
    else
        args.unalloc();
}

void ParsePathComponent(const ZRString& text, ZRString& name, ZRString& args, int& count, int& i, int& j,
                        ZRString& rest)
{
    // The outputs are cleared before text is read, so text must not be the same string as name,
    // args or rest. For "pars[2](x).val" the results are name "pars", count 1, i = 2, args "x" and
    // rest "val"; an index not given stays 1. After an error the outputs may be partly filled, so
    // zrerr() has to be tested.
    name = "";
    args = "";
    rest = "";
    count = 0;
    i = j = 1;
    const char* s = text.Chars();
    const int n = static_cast<int>(text.Length());
    bool named = false;
    // Called at each delimiter, but only the first call cuts the name; later brackets leave it
    // alone.
    auto cutName = [&](int k) {
        if (!named) {
            name = Piece(s, 0, k);
            named = true;
        }
    };
    int k = 0;
    // After an index or an argument list only another one, a member or the
    // end may follow: "pars[1]-3" is no path, and reading it as pars[1]
    // would answer a question that was not asked.
    const auto onlyPathFollows = [&](int at) {
        // Blanks are accepted only when nothing follows them: "a[1] " passes, while "a[1] [2]" is
        // refused.
        int b = at;
        while (b < n && s[b] == ' ') ++b;
        if (b >= n || s[at] == '[' || s[at] == '(' || s[at] == '.') return true;
        zrerr().set("parse error: unexpected \"%s\" after \"%s\"\n", Piece(s, at, n).Chars(),
                    Piece(s, 0, at).Chars());
        return false;
    };
    while (k < n) {
        const char c = s[k];
        if (c == '(') {
            cutName(k);
            int depth = 1;
            bool quoted = false;
            int m = k + 1;
            // Looks for the matching parenthesis, passing over nested pairs and quoted text, so
            // f("a)b") closes at the last character.
            for (; m < n; ++m) {
                if (s[m] == '"' && !zrIsEscapedQuote(s, m))
                    quoted = !quoted;
                else if (!quoted && s[m] == '(')
                    ++depth;
                else if (!quoted && s[m] == ')' && --depth == 0)
                    break;
            }
            if (m >= n) {
                zrerr().set("parse error: ')' missing?\n");
                return;
            }
            args = Piece(s, k + 1, m);
            k = m + 1;
            if (!onlyPathFollows(k)) return;
        } else if (c == '[') {
            cutName(k);
            const char* close = std::strchr(s + k + 1, ']');
            if (!close) {
                zrerr().set("parse error: ']' missing?\n");
                return;
            }
            const int m = static_cast<int>(close - s);
            if (count >= 2) {
                zrerr().set("parse error: too many indices!\n");
                return;
            }
            const ZRString inside = Piece(s, k + 1, m);
            // Read as a wide integer first: "%d" wraps 4294967297 to 1 and
            // the path would name an element no one asked for.
            int v = 1, got = -1;
            {
                const char* b = inside.Chars();
                while (*b == ' ' || *b == '\t') ++b;
                // Empty brackets count as an index but keep the default 1: "a[][3]" gives count 2,
                // i = 1 and j = 3.
                if (*b != '\0') {
                    char* end = nullptr;
                    // strtoll sets errno on overflow but does not clear it on success, so an old
                    // ERANGE would make a good index look out of range.
                    errno = 0;
                    const long long w = std::strtoll(b, &end, 10);
                    got = end == b ? 0 : 1;
                    while (got == 1 && (*end == ' ' || *end == '\t')) ++end;
                    // After trailing blanks the digits must reach the end of the brackets: "[ 7 ]"
                    // is 7, while "[1.5]" and "[n]" are refused.
                    if (got == 0 || *end != '\0') {
                        zrerr().set("parse error: index not a number?\n");
                        return;
                    }
                    if (errno == ERANGE || w < INT_MIN || w > INT_MAX) {
                        zrerr().set("parse error: index %s out of range\n", Piece(b, 0, static_cast<int>(end - b)).Chars());
                        return;
                    }
                    v = static_cast<int>(w);
                }
            }
            if (got == 1) {
                if (count == 0)
                    i = v;
                else
                    j = v;
            }
            ++count;
            k = m + 1;
            if (!onlyPathFollows(k)) return;
        } else if (c == '.') {
            cutName(k);
            rest = Piece(s, k + 1, n);
            return;
        } else {
            ++k;
        }
    }
    // With no delimiter in the text, all of it is the name.
    if (!named) name = text;
}

// True means that an assignment was found, not that it is valid: an empty left side also returns
// true, with the error set, so the text is not tried as something else. The first '=' outside
// quotes splits, so "a=b=c" gives "a" and "b=c". The right side is left untrimmed, and without an
// '=' both outputs stay untouched.
bool ParseAssignment(ZRString& left, ZRString& right, const ZRString& text)
{
    const char* s = text.Chars();
    const int n = static_cast<int>(text.Length());
    bool quoted = false;
    for (int k = 0; k < n; ++k) {
        if (s[k] == '"' && k > 0 && !zrIsEscapedQuote(s, k)) {
            quoted = !quoted;
        } else if (s[k] == '=' && !quoted) {
            left = Trimmed(Piece(s, 0, k));
            if (left.Empty()) {
                zrerr().set("parse error\n");
                return true;
            }
            right = Piece(s, k + 1, n);
            return true;
        }
    }
    return false;
}

ZRString InsertCtlChars(const ZRString& text)
{
    ZRString out("\"");
    const char* s = text.Chars();
    for (unsigned k = 0; k < text.Length(); ++k) {
        switch (s[k]) {
            case '\\':
                // Backslashes are doubled so that the closing quote stays a quote: a text ending
                // in one backslash ends in two before it, an even number, which zrIsEscapedQuote
                // does not take as an escape.
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += s[k];
                break;
        }
    }
    out += '"';
    return out;
}

// Both ends belong to the range. With lo above hi, as for an empty list indexed from 1 to 0, every
// index is refused.
bool CheckRange(int lo, int hi, int i)
{
    if (i >= lo && i <= hi) return true;
    zrerr().set("index %d out of bounds\n", i);
    return false;
}

// ---------------------------------------------------------------- typed reads

namespace {

// Reports the failed cast and returns false, so a SafeCast can end in one statement. The caller's
// output has not been written at that point.
bool Refuse()
{
    ZRCODEERROR("SafeCast");
    return false;
}

// The integer codes 1..4 read as int; false for any other code.
bool ReadInteger(int& v, void* p, int type, int maxType)
{
    // maxType keeps a read from narrowing: the reader for short stops at ZRCMD_SHORT, so an int is
    // refused even when its value would fit. This relies on the type codes rising with the width
    // of the type. v is written only on success.
    if (!p || type < ZRCMD_BOOL || type > maxType) return false;
    switch (type) {
        case ZRCMD_BOOL:
            v = *static_cast<bool*>(p) ? 1 : 0;
            return true;
        case ZRCMD_CHAR:
            // Whether plain char is signed depends on the platform; going through signed char
            // makes the byte 0xC8 read as -56 everywhere.
            v = static_cast<signed char>(*static_cast<char*>(p));
            return true;
        case ZRCMD_SHORT:
            v = *static_cast<short*>(p);
            return true;
        case ZRCMD_INT:
            v = *static_cast<int*>(p);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SafeCast(ZRString& out, void* p, int type)
{
    if (!p) return Refuse();
    if (type == ZRCMD_CHARBUF)
        out = static_cast<const char*>(p);
    else if (type == ZRCMD_STRING)
        out = *static_cast<ZRString*>(p);
    else
        return Refuse();
    return true;
}

// Only a true bool is read; an int holding 0 or 1 is refused. In the other direction, the numeric
// overloads take a bool as 0 or 1.
bool SafeCast(bool& out, void* p, int type)
{
    if (!p || type != ZRCMD_BOOL) return Refuse();
    out = *static_cast<bool*>(p);
    return true;
}

bool SafeCast(char& out, void* p, int type)
{
    int v;
    if (!ReadInteger(v, p, type, ZRCMD_CHAR)) return Refuse();
    out = static_cast<char>(v);
    return true;
}

bool SafeCast(short& out, void* p, int type)
{
    int v;
    if (!ReadInteger(v, p, type, ZRCMD_SHORT)) return Refuse();
    out = static_cast<short>(v);
    return true;
}

// Floating types are refused instead of being cut to a whole number. A parameter is an object and
// not a bare int, so its value has to come from GetValue.
bool SafeCast(int& out, void* p, int type)
{
    int v;
    if (ReadInteger(v, p, type, ZRCMD_INT)) {
        out = v;
        return true;
    }
    if (p && type == ZRCMD_PARAM_INT) {
        out = static_cast<zrParameter<int>*>(p)->GetValue();
        return true;
    }
    return Refuse();
}

// Doubles and double parameters are refused, but integers are taken even where float cannot hold
// them exactly: 16777217 becomes 16777216.
bool SafeCast(float& out, void* p, int type)
{
    int v;
    if (ReadInteger(v, p, type, ZRCMD_INT)) {
        out = static_cast<float>(v);
        return true;
    }
    if (p && type == ZRCMD_FLOAT) {
        out = *static_cast<float*>(p);
        return true;
    }
    if (p && type == ZRCMD_PARAM_INT) {
        out = static_cast<float>(static_cast<zrParameter<int>*>(p)->GetValue());
        return true;
    }
    if (p && type == ZRCMD_PARAM_FLOAT) {
        out = static_cast<zrParameter<float>*>(p)->GetValue();
        return true;
    }
    return Refuse();
}

// Takes the integer and real types and their parameters, none of which loses precision in a
// double. Complex values are refused, as there is no place for an imaginary part.
bool SafeCast(double& out, void* p, int type)
{
    int v;
    if (ReadInteger(v, p, type, ZRCMD_INT)) {
        out = v;
        return true;
    }
    if (p && type == ZRCMD_FLOAT) {
        out = *static_cast<float*>(p);
        return true;
    }
    if (p && type == ZRCMD_DOUBLE) {
        out = *static_cast<double*>(p);
        return true;
    }
    if (p && type == ZRCMD_PARAM_INT) {
        out = static_cast<zrParameter<int>*>(p)->GetValue();
        return true;
    }
    if (p && type == ZRCMD_PARAM_FLOAT) {
        out = static_cast<zrParameter<float>*>(p)->GetValue();
        return true;
    }
    if (p && type == ZRCMD_PARAM_DOUBLE) {
        out = static_cast<zrParameter<double>*>(p)->GetValue();
        return true;
    }
    return Refuse();
}

bool SafeCast(std::complex<double>& out, void* p, int type)
{
    if (p && type == ZRCMD_COMPLEX) {
        out = *static_cast<std::complex<double>*>(p);
        return true;
    }
    if (p && type == ZRCMD_PARAM_COMPLEX) {
        out = static_cast<zrParameter<std::complex<double>>*>(p)->GetValue();
        return true;
    }
    double d;
    if (p &&
        ((type >= ZRCMD_BOOL && type <= ZRCMD_DOUBLE) || (type >= ZRCMD_PARAM_INT && type <= ZRCMD_PARAM_DOUBLE))) {
        // The result needs no test: p is not null, and each type admitted by the condition above
        // has a branch in the double overload, so d is set. A type added to these ranges needs a
        // branch there as well.
        SafeCast(d, p, type);
        out = std::complex<double>(d, 0);
        return true;
    }
    return Refuse();
}
