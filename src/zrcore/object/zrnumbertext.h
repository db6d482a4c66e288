// The one rule by which a text given for a number becomes a number: a
// field set by a command or a dialog, a command's argument, a count read
// from a file.  The text as a whole is one number or one expression (over
// the variables of a name space, when one is given); a blank may not split
// a number or a name ("3 3" is no number, never 33); every name must be a
// variable that exists; the value must be finite, have no imaginary part
// unless the field is complex, be exactly whole for an integer field (no
// tolerance: 0.2*15 is 3.0000000000000004 and refused like that literal)
// and lie in the field's range.
#ifndef ZRCORE_OBJECT_ZRNUMBERTEXT_H
#define ZRCORE_OBJECT_ZRNUMBERTEXT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/base/zrstring.h"

class zrNameSpace;

enum zrNumberKind { ZRNUM_REAL = 0, ZRNUM_COMPLEX = 1, ZRNUM_WHOLE = 2 };

enum {
    ZRNUM_OK = 0,
    ZRNUM_NOT_A_NUMBER,   // empty, no number, does not compile
    ZRNUM_INNER_BLANK,    // a blank inside a number or a name
    ZRNUM_UNDEFINED,      // names a variable that does not exist
    ZRNUM_NOT_EVALUATED,  // compiles but cannot be evaluated
    ZRNUM_NOT_FINITE,     // nan, inf, 0/0, 1/0
    ZRNUM_IS_COMPLEX,     // an imaginary part for a real or whole field
    ZRNUM_NOT_WHOLE,      // a whole field and a value that is not exactly whole
    ZRNUM_OUTSIDE         // outside lo..hi
};

// text as given (blanks around it are ignored); space: whose variables the
// text may name, none (null or a marker) for no variables (constant
// expressions still evaluate); kind: ZRNUM_REAL, ZRNUM_COMPLEX or
// ZRNUM_WHOLE; lo..hi the range of the value's real part, none when lo > hi.
// ZRNUM_OK with out set, or a refusal with *message (when given) set to
// "NAME = TEXT REASON", the text cut when long, the reason never.  The
// error record is not touched.
// reason, when given, receives the reason alone ("is not a number: ...").
int zrNumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
                 std::complex<double>& out, ZRString* message, ZRString* reason = nullptr);

// The same; a refusal's message and a line feed go to the calling thread's
// error record.  True when taken.
bool zrCheckNumberText(const char* name, const char* text, zrNameSpace* space, int kind, double lo, double hi,
                       std::complex<double>& out);

// The rule for the definition of a named variable: the number rule with
// a complex value and no range, so a definition that is no number ("2 pi",
// "4,4", "1_0") is refused where it would otherwise read 0.  With
// later set, a text that compiles is taken though it names variables not
// yet defined (or whose values cannot be computed yet): a file defines its
// variables in any order and the reader checks them again when all are
// there.  ZRNUM_OK, or a refusal with *message set as zrNumberText sets it.
int zrDefinitionText(const char* name, const char* text, zrNameSpace* space, bool later, ZRString* message);

// The checks of the value alone (finite, complex, whole, range) on a value
// already computed from text: at the use of an expression whose variables
// may have changed since it was set.
int zrNumberValue(const char* name, const char* text, std::complex<double> v, int kind, double lo, double hi,
                  ZRString* message);

// While one lives on a thread, a field refused by zrParameter::Read is not
// reported there: for a reader that reports the refusal in its own words
// (naming the line and the form it wants).
class zrQuietFieldRead {
public:
    zrQuietFieldRead();
    ~zrQuietFieldRead();
    zrQuietFieldRead(const zrQuietFieldRead&) = delete;
    zrQuietFieldRead& operator=(const zrQuietFieldRead&) = delete;
    static bool Active();
};

// text, cut to its first characters with "... (N characters in all)" when
// it is long.
ZRString zrShownText(const char* text);
// "NAME = TEXT", the text cut to its first characters with "... (N
// characters in all)" when it is long.
ZRString zrNamedText(const char* name, const char* text);

// Whether a blank splits a number or a name in text ("3 3", "2.5 5", "L b").
bool zrHasInnerBlank(const char* text);

ZRCORE_API_END
#endif
