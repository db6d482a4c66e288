// Conversions between numbers and text.
//
//  - zrNumberToString<T> for display ("%.8g"); zrWriteNumber<T> for
//    everything that is stored or sent to be read again (files, solver
//    texts, the text form of a variable): the shortest "%g" text that reads
//    back as exactly the same value; complex as "(re, im)".
//  - zrStringToNumber<T>: strict, the whole text must be one number, read
//    correctly rounded, so zrWriteNumber's texts come back bit for bit.
//  - the loose conversions atoD, atoF, atoCx, atoI, atoL, hexatoI, hexatoL,
//    numtoA, hexnumtoA over the C library's formatted input and output.
// Every conversion uses the C locale, whatever locale the program has set.
// T is one of int, float, double, std::complex<double>.
#ifndef ZRCORE_BASE_ZRCONVERT_H
#define ZRCORE_BASE_ZRCONVERT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/base/zrstring.h"

template <class T>
ZRString zrNumberToString(T v);
template <>
ZRString zrNumberToString<int>(int v);
template <>
ZRString zrNumberToString<float>(float v);
template <>
ZRString zrNumberToString<double>(double v);
template <>
ZRString zrNumberToString<std::complex<double>>(std::complex<double> v);

template <class T>
ZRString zrWriteNumber(T v);
template <>
ZRString zrWriteNumber<int>(int v);
template <>
ZRString zrWriteNumber<float>(float v);
template <>
ZRString zrWriteNumber<double>(double v);
template <>
ZRString zrWriteNumber<std::complex<double>>(std::complex<double> v);

ZRString int_to_str(int v);

// Strict parsers: true on success, the target is written only then.
template <class T>
bool zrStringToNumber(const ZRString& s, T& v);
template <>
bool zrStringToNumber<int>(const ZRString& s, int& v);
template <>
bool zrStringToNumber<float>(const ZRString& s, float& v);
template <>
bool zrStringToNumber<double>(const ZRString& s, double& v);
template <>
bool zrStringToNumber<std::complex<double>>(const ZRString& s, std::complex<double>& v);

// Narrows a complex value to T (the real part; int is clamped to
// +-2147483647 and rounded half away from zero).
template <class T>
void zrComplexToNumber(std::complex<double> z, T& v);
template <>
void zrComplexToNumber<int>(std::complex<double> z, int& v);
template <>
void zrComplexToNumber<float>(std::complex<double> z, float& v);
template <>
void zrComplexToNumber<double>(std::complex<double> z, double& v);
template <>
void zrComplexToNumber<std::complex<double>>(std::complex<double> z, std::complex<double>& v);

// Loose conversions.  The two-argument forms clear err first and set it to
// 1 on failure; the values returned on failure are 0.
double atoD(const char* s, int& err);
double atoD(const char* s);
float atoF(const char* s, int& err);
float atoF(const char* s);
std::complex<double> atoCx(const char* s, int& err);
int atoI(const char* s, int& err);
int atoI(const char* s);
long atoL(const char* s, int& err);
long atoL(const char* s);
int hexatoI(const char* s, int& err);
int hexatoI(const char* s);
long hexatoL(const char* s, int& err);
long hexatoL(const char* s);

ZRString numtoA(int v);                          // "%d"
ZRString numtoA(long v);                         // "%ld"
ZRString hexnumtoA(int v);                       // "%x"
ZRString hexnumtoA(long v);                      // "%lx"
ZRString numtoA(double v);                       // the shortest text that reads back the same
ZRString numtoA(float v);                        // the shortest text that reads back the same
ZRString numtoA(const std::complex<double>& v);  // "(re,im)", each part as numtoA(double)

// Whole numbers of integer fields, shared by the command setters and the
// file readers, so that a count is taken exactly or refused: never rounded,
// cut, clamped or wrapped.
enum { ZRWHOLE_OK = 0, ZRWHOLE_NOT_WHOLE = 1, ZRWHOLE_OUTSIDE = 2 };
// v as a whole number within lo..hi: ZRWHOLE_OK with out set; NaN, the
// infinities and fractions give ZRWHOLE_NOT_WHOLE, a whole number beyond
// the range ZRWHOLE_OUTSIDE; out is then unchanged.
int zrWholeNumber(double v, long long lo, long long hi, long long& out);
// The whole number at the start of text (blanks, an optional sign, digits),
// where "%d" would read one, but refused (false, out unchanged) when it lies
// outside lo..hi instead of wrapping; false too when no digit comes.  end,
// when given, receives the position after the digits.
bool zrReadWhole(const char* text, long long lo, long long hi, long long& out, const char** end = nullptr);
// A file reader's integer field, read by the rule of the command: the
// field's whole text (up to the next blank, "//" or the end) must be a
// number that is finite, whole and within lo..hi.  Otherwise false, out
// unchanged, and a syntax error naming the field and its text:
// "FIELD = TEXT is not a number", "... is not a whole number",
// "... is outside its allowed range: LO to HI", or "FIELD is missing".
// end, when given, receives the position after the field.
bool zrReadIntField(const char* text, const char* field, long long lo, long long hi, int& out,
                    const char** end = nullptr);
// The same for a line that holds the one field: everything before its
// comment is the field's text, so that a second value is refused.
bool zrReadIntLine(const char* line, const char* field, long long lo, long long hi, int& out);

ZRCORE_API_END
#endif
