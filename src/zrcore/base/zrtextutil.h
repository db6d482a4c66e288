// Small text helpers of the file readers, the command language and the
// start-up: trimming and padding C texts, splitting "name(args)", slicing a
// line by a template, copies made with new[], skipping comment lines in a
// stream, printing a complex number, reading a program option, starting
// other programs (zrRunCommand, see zrrun.h) and ten debug log files.
#ifndef ZRCORE_BASE_ZRTEXTUTIL_H
#define ZRCORE_BASE_ZRTEXTUTIL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdio>

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrrun.h"

// ---- trimming and padding (in place) ---------------------------------------
// Removes leading bytes whose signed value is 32 or less (so also 128..255);
// a text made only of such bytes is left as it is.
void RemoveLeadSpace(char* s);
// Removes trailing blanks and characters equal to c; a carriage return
// before them goes too, so that lines of CRLF files trim like LF lines.
void minimisestring(char* s, char c);
// Removes leading and trailing blanks, tabs, CR and LF.
void minimisestring(ZRString& s);
// Pads a field of len characters with c (s must hold len + 1 bytes).
void maximisestring(char* s, char c, int len);

// ---- copies made with new[] ---------------------------------------------------
char* strdupnew(const char* s);                // null for null
void strdupnew(char*& target, const char* s);  // delete[] target, then copy
char* CopyTextOrEmpty(const char* s);          // null counts as ""

// ---- splitting --------------------------------------------------------------------
// Splits "name(args)": returns the position just behind the closing bracket
// (the whole length without brackets), or 0 for a blank outside brackets or
// unbalanced brackets.  name and args (either may be null) get at most
// size - 1 characters.
int parsefunc(const char* text, char* name, char* args, int size);

// One field of a sliced line; deleting a node deletes the rest of the chain.
class StringTok {
public:
    explicit StringTok(const char* t = "");
    ~StringTok();
    StringTok(const StringTok&) = delete;
    StringTok& operator=(const StringTok&) = delete;

    char* text;       // owned (new[])
    StringTok* next;  // owned
};

// Slices text by a pattern in which each "%" stands for a field ended by any
// of the characters up to the next "%" (a blank right after the "%" also
// skips blanks and tabs after the field).  The first node holds the leading
// blanks and tabs; count receives the number of fields.  The caller deletes
// the returned node.
StringTok* sliceup(char* text, const char* pattern, int& count);

// ---- streams -------------------------------------------------------------------------
// Reads up to and including the next line feed; returns the last character
// read (line feed or EOF).
int getnl(FILE* f);
// Skips the rest of the line, then white space (CR included) and whole
// "//" comment lines; pushes back and returns the next character (EOF when
// none).
int getnlc(FILE* f);
// Skips blanks, tabs, line ends and "//" comments (a lone "/" is passed
// over); returns the next character, left unread (EOF when none).
int getcl(FILE* f);

// ---- numbers in a line ----------------------------------------------------------------
// A decimal integer at p after blanks and tabs, within -1000000..1000000 (a
// count or an index in a data line): true with p moved behind it; false
// otherwise, with p at most moved past the blanks.
bool zrScanInt(const char*& p, int& v);

// ---- complex numbers -------------------------------------------------------------------
// "{%12.5g %12.5g}", or "P{%12.5g %6.1f}" (modulus, degrees) when polar.
// The text stays valid for 16 further calls.
const char* Str(std::complex<double> z, bool polar);

// ---- program options ---------------------------------------------------------------------
// The words after the first argument equal to option, joined with single
// blanks, up to the next word that begins with "-" and a letter; "" when no
// word follows, null when the option is absent.  The text stays valid until
// the next successful call.
const char* zrGetOSCmdLineOpt(const char* option, int argc, char** argv);

// ---- debug logs -----------------------------------------------------------------------------
// Slots 0..9; others are ignored.  DbgLogInit disables the slot and, with a
// path, creates or empties that file and enables the slot when that worked.
void DbgLogInit(int slot, const char* path);
// Appends the formatted text (cut at 5007 characters) to an enabled slot.
void DbgLogWrite(int slot, const char* format, ...) __attribute__((format(printf, 2, 3)));

ZRCORE_API_END
#endif
