// MaterB::ReadDef: the keywords of a material block that set the index,
// loss, group index, built-in tables, composition parameters and a few
// scalar constants.
//
// Every word and line read from a definition file has a fixed bound; a
// longer one is reported instead of being written past its storage.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/materials/zrmetaltables.h"
#include "zrcore/materials/zrorientation.h"
#include "zrcore/linalg/zrmatrix.h"

namespace {

// The enumerators double as indexes into kKeywords, so a new keyword has to go in at the same
// position in both lists. An entry added only here shifts every later word against its case in
// ReadDef and leaves a null pointer at the end of the table, which the strcasecmp loop would then
// read.
enum Kw {
    RIX_POLYX,
    RIX_POLYL,
    NG_POLYL,
    RIX_POLYT,
    RIX_A1L,
    RIX_A2L,
    RIX_SELLMEIER,
    RIX_DC,
    RIX_ANISOTROPIC,
    RIX_EXPRESSION,
    MATLOSS_EXPRESSION,
    NGROUP_EXPRESSION,
    MATLOSS_POLYX,
    MATLOSS_POLYL,
    MATLOSS_POLYT,
    MATLOSS_ANISOTROPIC,
    RIX_FUNCXY,
    MATLOSS_FUNCXY,
    DIFFUSE_FUNCXY,
    DIFFUSE_POLYT,
    DIFFUSE_POLYN,
    ANAL_ALGAAS,
    ANAL_INGAASP1,
    ANAL_INGAASP2,
    ANAL_SIO2GEO2A,
    ANAL_SIO2GEO2B,
    ANAL_INGAALAS1,
    ANAL_SILICON1,
    ANAL_SILICON2,
    ANAL_SILICA1,
    ANAL_LINBO3,
    RIX_ANISOPOLYX,
    ANAL_SIN1,
    ANAL_ALUMINIUM,
    ANAL_ALUMINIUM2,
    ANAL_GOLD,
    ANAL_PLATINUM,
    ANAL_SILVER,
    ANAL_TUNGSTEN,
    ANAL_NICKEL,
    LAMBDA_REF,
    TEMP_REF,
    MATLOSS_EYFRAC,
    THCON,
    RIX_EOCOEF,
    RIX_PHOTOELCOEF,
    GAIN_POLYN,
    GAINL_POLYN,
    GAIN_LOGN,
    GAINL_LOGN,
    GAIN_POLYN_TE,
    GAINL_POLYN_TE,
    GAIN_LOGN_TE,
    GAINL_LOGN_TE,
    GAIN_POLYN_TM,
    GAINL_POLYN_TM,
    GAIN_LOGN_TM,
    GAINL_LOGN_TM,
    RADRECOMB,
    NRADRECOMB,
    DIFFUSION,
    LEF,
    RHO,
    GAIN_EPS,
    T_EPS,
    EGAP,
    MXPARM,
    MYPARM,
    CHI2_CONST,
    CHI3_CONST,
    PERMITTIVITY_POLYX,
    PERMITTIVITY_POLYL,
    PERMITTIVITY_POLYT,
    PERMITTIVITY_EXPRESSION,
    PERMITTIVITY_DRUDELORENTZ,
    PERMITTIVITY_DEBYE,
    PERMEABILITY_POLYX,
    PERMEABILITY_POLYL,
    PERMEABILITY_POLYT,
    PERMEABILITY_EXPRESSION,
    PERMEABILITY_DRUDELORENTZ,
    YOUNGS_MODULUS,
    POISSON_RATIO,
    THERM_EXPANSION,
    RIX_ANIROTATION,
    PERMITT_IMAG_OFFDIAG,
    PERMITT_ANI_TENSOR,
    PERMEAB_ANI_TENSOR,
    // Must stay last: it sizes kKeywords and bounds the search in ReadDef.
    KW_COUNT
};

// The # operator takes its argument unexpanded, so each string is exactly the enumerator's
// spelling, even if some header defines a macro of that name.
#define K(x) #x
const char* const kKeywords[KW_COUNT] = {K(RIX_POLYX),
                                         K(RIX_POLYL),
                                         K(NG_POLYL),
                                         K(RIX_POLYT),
                                         K(RIX_A1L),
                                         K(RIX_A2L),
                                         K(RIX_SELLMEIER),
                                         K(RIX_DC),
                                         K(RIX_ANISOTROPIC),
                                         K(RIX_EXPRESSION),
                                         K(MATLOSS_EXPRESSION),
                                         K(NGROUP_EXPRESSION),
                                         K(MATLOSS_POLYX),
                                         K(MATLOSS_POLYL),
                                         K(MATLOSS_POLYT),
                                         K(MATLOSS_ANISOTROPIC),
                                         K(RIX_FUNCXY),
                                         K(MATLOSS_FUNCXY),
                                         K(DIFFUSE_FUNCXY),
                                         K(DIFFUSE_POLYT),
                                         K(DIFFUSE_POLYN),
                                         K(ANAL_ALGAAS),
                                         K(ANAL_INGAASP1),
                                         K(ANAL_INGAASP2),
                                         K(ANAL_SIO2GEO2A),
                                         K(ANAL_SIO2GEO2B),
                                         K(ANAL_INGAALAS1),
                                         K(ANAL_SILICON1),
                                         K(ANAL_SILICON2),
                                         K(ANAL_SILICA1),
                                         K(ANAL_LINBO3),
                                         K(RIX_ANISOPOLYX),
                                         K(ANAL_SIN1),
                                         K(ANAL_ALUMINIUM),
                                         K(ANAL_ALUMINIUM2),
                                         K(ANAL_GOLD),
                                         K(ANAL_PLATINUM),
                                         K(ANAL_SILVER),
                                         K(ANAL_TUNGSTEN),
                                         K(ANAL_NICKEL),
                                         K(LAMBDA_REF),
                                         K(TEMP_REF),
                                         K(MATLOSS_EYFRAC),
                                         K(THCON),
                                         K(RIX_EOCOEF),
                                         K(RIX_PHOTOELCOEF),
                                         K(GAIN_POLYN),
                                         K(GAINL_POLYN),
                                         K(GAIN_LOGN),
                                         K(GAINL_LOGN),
                                         K(GAIN_POLYN_TE),
                                         K(GAINL_POLYN_TE),
                                         K(GAIN_LOGN_TE),
                                         K(GAINL_LOGN_TE),
                                         K(GAIN_POLYN_TM),
                                         K(GAINL_POLYN_TM),
                                         K(GAIN_LOGN_TM),
                                         K(GAINL_LOGN_TM),
                                         K(RADRECOMB),
                                         K(NRADRECOMB),
                                         K(DIFFUSION),
                                         K(LEF),
                                         K(RHO),
                                         K(GAIN_EPS),
                                         K(T_EPS),
                                         K(EGAP),
                                         K(MXPARM),
                                         K(MYPARM),
                                         K(CHI2_CONST),
                                         K(CHI3_CONST),
                                         K(PERMITTIVITY_POLYX),
                                         K(PERMITTIVITY_POLYL),
                                         K(PERMITTIVITY_POLYT),
                                         K(PERMITTIVITY_EXPRESSION),
                                         K(PERMITTIVITY_DRUDELORENTZ),
                                         K(PERMITTIVITY_DEBYE),
                                         K(PERMEABILITY_POLYX),
                                         K(PERMEABILITY_POLYL),
                                         K(PERMEABILITY_POLYT),
                                         K(PERMEABILITY_EXPRESSION),
                                         K(PERMEABILITY_DRUDELORENTZ),
                                         K(YOUNGS_MODULUS),
                                         K(POISSON_RATIO),
                                         K(THERM_EXPANSION),
                                         K(RIX_ANIROTATION),
                                         K(PERMITT_IMAG_OFFDIAG),
                                         K(PERMITT_ANI_TENSOR),
                                         K(PERMEAB_ANI_TENSOR)};
#undef K

// fgets stores at most 299 characters here, one of which must be the line end, hence 298 of text.
// In a file with CR LF ends the carriage return counts as one of them.
const int kLineForm = 300;   // buffer of line-form keywords: at most 298 characters
const int kLongLine = 2001;  // buffer of expression and polynomial lines: at most 1999
const int kNumberWord = 63;  // longest number word accepted in the stream form

// ---- stream form ---------------------------------------------------------------
// Skips blanks, tabs, carriage returns and line ends.
void SkipSpace(FILE* f)
{
    // An int, because EOF has to stay distinct from every character value. The first character
    // that is not blank goes back, so the caller reads it next.
    int c;
    while ((c = std::getc(f)) != EOF && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {}
    if (c != EOF) std::ungetc(c, f);
}

// One decimal number; on failure nothing is consumed after the blanks, so
// that the next word can be read as a keyword.
bool StreamNumber(FILE* f, double& v)
{
    // Taken before the blanks are skipped, so the failure path restores them as well. The stream
    // therefore has to be seekable.
    const long at = std::ftell(f);
    SkipSpace(f);
    // Room for 64 characters and the terminator. The 64th is stored only to show that the word is
    // longer than the 63 accepted.
    char word[kNumberWord + 2];
    int n = 0, c;
    // strchr also finds the terminating zero of its set, so the extra test on c keeps a NUL byte
    // in the file from counting as part of a number.
    while (n <= kNumberWord && (c = std::getc(f)) != EOF && std::strchr("0123456789+-.eE", c) && c)
        word[n++] = static_cast<char>(c);
    // The character that ended the number is left for the next read: "12abc" gives 12 and then
    // "abc". For an overlong word the character pushed back is one already stored, which has no
    // effect because the fseek below discards it.
    if (c != EOF && !(n <= kNumberWord && std::strchr("0123456789+-.eE", c) && c)) std::ungetc(c, f);
    word[n] = '\0';
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const double d = n > 0 && n <= kNumberWord ? std::strtod(word, &end) : 0.0;
    // The whole word must convert. "1.5-2" is refused because strtod stops at the minus, and 1e999
    // because it overflows. With EGAP next in the file, the E is collected and G ends the word;
    // "E" alone converts to nothing, so the position goes back and EGAP is still whole for the
    // keyword reader.
    if (n == 0 || n > kNumberWord || !end || *end || errno == ERANGE) {
        std::fseek(f, at, SEEK_SET);
        return false;
    }
    v = d;
    return true;
}

// Reads a whole number from -1e6 to 1e6 by way of a double, so "1e1" gives 10 while "2.5" is
// refused. On failure v is untouched and the stream is back where it was.
bool StreamInt(FILE* f, int& v)
{
    double d;
    const long at = std::ftell(f);
    if (!StreamNumber(f, d) || d != static_cast<double>(static_cast<long>(d)) || d < -1e6 || d > 1e6) {
        // Needed besides the seek in StreamNumber: when the number itself was good but not an
        // acceptable integer, StreamNumber has already moved past it.
        std::fseek(f, at, SEEK_SET);
        return false;
    }
    v = static_cast<int>(d);
    return true;
}

// The rest of the current line (without its end) in buf; false after
// reporting when it does not fit (the rest of it is consumed).
bool RestOfLine(FILE* f, char* buf, int size, const char* keyword, const char* material)
{
    // At the end of the file this counts as an empty line and not as an error; the caller decides
    // whether missing values matter.
    if (!std::fgets(buf, size, f)) {
        buf[0] = '\0';
        return true;
    }
    size_t n = std::strlen(buf);
    // No line end in the buffer means the line was cut, unless the file simply ends without one.
    if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
        int c;
        // Reads the excess away so that the next read starts on a fresh line and not in the middle
        // of this one.
        while ((c = std::getc(f)) != EOF && c != '\n') {}
        zrerr().set("Error in material \"%s\"\nline after %s is longer than %d characters\n", material, keyword,
                    size - 2);
        return false;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return true;
}

// Reads one number at p and moves p behind it; on failure v keeps its value and p has moved over
// blanks only. Unlike StreamNumber it does not need the whole word to convert: "5um" gives 5 and
// leaves p at "um".
bool LineNumber(const char*& p, double& v)
{
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    if (end == p) return false;
    v = d;
    p = end;
    return true;
}

// A list shorter than its count is read on: databases written by hand
// hold such lists, and the next word is read as a keyword.  The missing
// coefficients are 0 (the set was cleared), and the user is told.
void ShortList(const char* keyword, const char* material, int announced, int given)
{
    // Only a warning is printed and the error state is not set, so a short list alone does not
    // make ReadDef return false.
    wlprintf("***WARNING***: material \"%s\": %s announces %d coefficients but %d were given; the others are 0\n",
             material, keyword, announced, given);
}

// Counted list in the stream form: a count, then that many numbers (the
// first 10 kept, each multiplied by scale).  The set is cleared first, so a
// short list (read on with a warning) leaves no coefficient of an earlier
// definition behind.
bool StreamCounted(FILE* f, double* c, int& terms, double scale, const char* keyword, const char* material)
{
    int n = 0;
    // A missing or negative count is an error, and the set is still untouched at this point. A
    // count of 0 is accepted and gives an empty set.
    if (!StreamInt(f, n) || n < 0) {
        zrerr().set("Error in material \"%s\"\nexpected the number of coefficients after %s\n", material, keyword);
        return false;
    }
    // All ten are cleared, not just the announced ones, so that a short or smaller list has zeros
    // behind it.
    for (int i = 0; i < 10; ++i) c[i] = 0.0;
    // Follows the announced count, not the numbers found. For "3 1.0 2.0 EGAP" terms is 3, the set
    // becomes 1, 2, 0, the warning names 3 and 2, and EGAP remains to be read as a keyword.
    terms = n < 10 ? n : 10;
    for (int i = 0; i < n; ++i) {
        double v;
        // The count may be as large as a million, so a cancel is checked before each number.
        if (zrerr().getErrNoRef() == ZRERR_CANCEL) return false;
        if (!StreamNumber(f, v)) {
            ShortList(keyword, material, n, i);
            return true;
        }
        // Numbers past the tenth are still read, otherwise they would be taken for keywords. With
        // a count of 12, terms is 10 and the last two are dropped.
        if (i < 10) c[i] = v * scale;
    }
    return true;
}

// The same from a line.
bool LineCounted(const char*& p, double* c, int& terms, const char* keyword, const char* material)
{
    // The count and the numbers are taken from the same text through p, so the list cannot
    // continue on the next line as it can in the stream form. There is no scale factor either:
    // values are stored as written.
    int n = 0;
    if (!zrScanInt(p, n) || n < 0) {
        zrerr().set("Error in material \"%s\"\nexpected the number of coefficients after %s\n", material, keyword);
        return false;
    }
    for (int i = 0; i < 10; ++i) c[i] = 0.0;
    terms = n < 10 ? n : 10;
    for (int i = 0; i < n; ++i) {
        double v;
        if (!LineNumber(p, v)) {
            ShortList(keyword, material, n, i);
            return true;
        }
        if (i < 10) c[i] = v;
    }
    return true;
}

// "name = value" pairs; a name is at most 31 characters.
bool NextPair(const char*& p, char* nameOut, double& v)
{
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    // Stops at 31 characters, so nameOut needs room for 32. A longer name leaves p on a character
    // that is not "=", and the pair is refused below.
    int n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != '=' && n < 31) nameOut[n++] = *p++;
    nameOut[n] = '\0';
    // Every false looks the same to the caller, whether the line is used up or the text is
    // malformed, and ends its loop without a message. In "dnxx=0.01, dnyy=0.02" the first call
    // leaves p at the comma, which the second call skips.
    if (n == 0) return false;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '=') return false;
    ++p;
    return LineNumber(p, v);
}

}  // namespace

// Builds an expression that knows the names x, y, lambda and T. ReadDef calls it once for each
// empty slot and then hands over the text, so the names are declared before any text is set.
std::unique_ptr<ZRExpressionR> MaterB::NewModelExpression()
{
    auto e = std::make_unique<ZRExpressionR>();
    e->DeclareParam("x", "", 0, -1);
    e->DeclareParam("y", "", 0, -1);
    e->DeclareParam("lambda", "um", 0, -1);
    e->DeclareParam("T", "Celcius", 0, -1);
    return e;
}

// Matches the word against kKeywords, reads its values from f into the members and points the
// model selectors at the matching functions. Line-form keywords take the whole line through
// RestOfLine; stream-form ones read number by number and may run over line ends. A false means
// either a word not handled here or a pending error, which the caller tells apart by the error
// state. A break after an error still passes through EndStep.
bool MaterB::ReadDef(const char* word, FILE* f)
{
    if (!word || !f) return false;
    int kw = -1;
    // The comparison ignores case, so "rix_polyx" is accepted as well.
    for (int i = 0; i < KW_COUNT; ++i)
        if (strcasecmp(word, kKeywords[i]) == 0) {
            kw = i;
            break;
        }
    // ANAL_SIN1 is treated like an unknown word: nothing is read from f and no error is set.
    if (kw < 0 || kw == ANAL_SIN1) return false;

    char line[kLongLine + 1];
    switch (kw) {
        // ---- index ----
        case RIX_POLYX: {
            // RestOfLine takes the line together with its end, so nothing of it is left to skip.
            // The flag is cleared before the call because an overlong line is used up too.
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            const char* p = line;
            // Row 0 of rixPolyX is also the row RIX_ANISOPOLYX fills for component index 1, so the
            // later of the two keywords wins. The model is selected only if the list was read.
            if (LineCounted(p, rixPolyX[0], rixPolyXTerms[0], word, name)) rixFn = &MaterB::polyRIX;
            break;
        }
        case RIX_POLYL:
            // rixCoefA is shared with RIX_SELLMEIER, RIX_A1L and RIX_A2L, so a later keyword of
            // this group overwrites the numbers of an earlier one. This case fills the
            // coefficients and leaves rixFn as it is.
            StreamCounted(f, rixCoefA, rixTerms, 1.0, word, name);
            break;
        case RIX_POLYT:
            StreamCounted(f, rixPolyT, rixPolyTTerms, 1.0, word, name);
            break;
        case NG_POLYL:
            if (StreamCounted(f, ngPolyL, ngPolyLTerms, 1.0, word, name)) ngFn = &MaterB::polyNgroup;
            break;
        case RIX_A1L:
            // The chain stops at the first word that is not a number, which then stays in the
            // stream to be read as a keyword.
            StreamNumber(f, rixCoefA[0]) && StreamNumber(f, rixCoefA[1]);
            rixFn = &MaterB::anal1RIX;
            break;
        case RIX_A2L:
            StreamNumber(f, rixCoefA[0]) && StreamNumber(f, rixCoefA[1]) && StreamNumber(f, rixCoefA[2]) &&
                StreamNumber(f, rixCoefA[3]);
            rixFn = &MaterB::anal2RIX;
            break;
        case RIX_SELLMEIER: {
            // Counts pairs, not single numbers.
            int n = 0;
            if (!StreamInt(f, n) || n < 0) {
                zrerr().set("Error in material \"%s\"\nexpected the number of terms after %s\n", name, word);
                break;
            }
            for (int i = 0; i < 10; ++i) rixCoefA[i] = rixCoefB[i] = 0.0;
            rixTerms = n < 10 ? n : 10;
            rixFn = &MaterB::SellmeierRIX;
            for (int i = 0; i < n && zrerr().getErrNoRef() != ZRERR_CANCEL; ++i) {
                double b, c;
                // A pair with only its first number is dropped whole, so the warning counts
                // complete pairs.
                if (!StreamNumber(f, b) || !StreamNumber(f, c)) {
                    ShortList(word, name, n, i);
                    break;
                }
                if (i < 10) {
                    // The first number of a pair goes to rixCoefB and the second to rixCoefA: "1
                    // 0.7 0.005" gives rixCoefB[0] = 0.7 and rixCoefA[0] = 0.005.
                    rixCoefB[i] = b;
                    rixCoefA[i] = c;
                }
            }
            break;
        }
        case RIX_EXPRESSION:
        case MATLOSS_EXPRESSION:
        case NGROUP_EXPRESSION: {
            // Points at the owning slot itself, so that the code below can create the expression
            // in whichever of the three members the keyword means.
            std::unique_ptr<ZRExpressionR>* e = kw == RIX_EXPRESSION       ? &rixExpr
                                                : kw == MATLOSS_EXPRESSION ? &lossExpr
                                                                           : &ngExpr;
            if (kw == RIX_EXPRESSION)
                rixFn = &MaterB::ExpressionRIX;
            else if (kw == MATLOSS_EXPRESSION)
                alphaFn = &MaterB::ExpressionAlpha;
            else
                ngFn = &MaterB::ExpressionNgroup;
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLongLine, word, name)) break;
            const char* q = std::strchr(line, '"');
            if (!q || !q[1]) {
                zrerr().set("expected quotes in %s\n", kKeywords[kw]);
                break;
            }
            ++q;
            const char* q2 = std::strchr(q, '"');
            // Without a closing quote the text runs to the end of the line. An empty pair of
            // quotes is an error, like a line with no quotes.
            const ZRString text(q, q2 ? static_cast<int>(q2 - q) : static_cast<int>(std::strlen(q)));
            if (text.Length() == 0) {
                zrerr().set("expected quotes in %s\n", kKeywords[kw]);
                break;
            }
            // A repeated keyword reuses the existing object and only replaces its text.
            if (!*e) *e = NewModelExpression();
            (*e)->setExpression(text);
            break;
        }
        case RIX_FUNCXY:
        case MATLOSS_FUNCXY:
        case DIFFUSE_FUNCXY: {
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            // The rest of the keyword's own line names the kind of function; LoadMatFunc then goes
            // on reading from f on the following line.
            const int kind = MatFunction2D::DecideFuncType(line);
            if (kind < 0) {
                zrerr().set("Expected POLY2D or SPLINE2D\n");
                break;
            }
            MatFunction2D& fn = kw == RIX_FUNCXY ? rixFuncXY : kw == MATLOSS_FUNCXY ? lossFuncXY : diffFuncXY;
            if (!fn.LoadMatFunc(f, kind, kKeywords[kw], name)) break;
            // Only the diffusion function is scaled, and it is scaled before Prepare so that
            // Prepare runs on the final values. The selectors change last, after a successful
            // load.
            if (kw == DIFFUSE_FUNCXY) fn.Rescale(1e-4);
            fn.Prepare();
            if (kw == RIX_FUNCXY)
                rixFn = &MaterB::FuncXYRIX;
            else if (kw == MATLOSS_FUNCXY)
                alphaFn = &MaterB::FuncXYAlpha;
            else
                ddifFn = &MaterB::FuncXYDdif;
            break;
        }
        case DIFFUSE_POLYT:
        case DIFFUSE_POLYN: {
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLongLine, word, name)) break;
            UserDefFunction& u = kw == DIFFUSE_POLYT ? diffPolyT : diffPolyN;
            // Scaled only after a successful read, with the same factor as DIFFUSE_FUNCXY.
            if (u.ReadDefLine(line)) u.Rescale(1e-4);
            break;
        }
        case RIX_ANISOTROPIC:
        case MATLOSS_ANISOTROPIC: {
            const bool rix = kw == RIX_ANISOTROPIC;
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            // A full tensor and separate diagonal offsets exclude each other. The line has been
            // read by now, so reading can continue behind it in spite of the error.
            if (epsFull) {
                zrerr().set(rix ? "Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANISOTROPIC\n"
                                : "Conflict between PERMITT_ANI_TENSOR and MP_MATLOSS_ANISOTROPIC\n");
                break;
            }
            (rix ? rixAnisotropic : lossAnisotropic) = true;
            const char* p = line;
            char comp[32];
            double v;
            while (NextPair(p, comp, v)) {
                // An index of 0 means the name is not a component with this prefix. Pairs stored
                // before a bad name keep their new values.
                const int idx = getSTensorIdx(comp, rix ? "dn" : "da");
                if (idx == 0) {
                    zrerr().set(rix ? "expected dnxx etc in RIX_ANISOTROPIC\n" : "expected daxx etc\n");
                    break;
                }
                // Only indexes 1 to 3 have storage here; higher ones are accepted and ignored.
                // Loss values are divided by 10000: 5 at index 1 gives dAlpha[0] = 0.0005.
                if (idx <= 3) {
                    if (rix)
                        dn[idx - 1] = v;
                    else
                        dAlpha[idx - 1] = v / 10000.0;
                }
            }
            break;
        }
        case RIX_ANISOPOLYX: {
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            if (epsFull) {
                zrerr().set("Conflict between PERMITT_ANI_TENSOR and MP_RIXANISOPOLYX\n");
                break;
            }
            const char* p = line;
            while (*p == ' ' || *p == '\t') ++p;
            // An empty line is no error and changes nothing.
            if (!*p) break;
            char comp[32];
            int n = 0;
            while (*p && *p != ' ' && *p != '\t' && n < 31) comp[n++] = *p++;
            comp[n] = '\0';
            const int idx = getSTensorIdx(comp, "dn_");
            if (idx == 0) {
                zrerr().set("expected dn_xx etc\n");
                break;
            }
            // The counted list follows the name on the same line: with component index 2, "2 0.1
            // 0.2" puts 0.1 and 0.2 in rixPolyX[1] and 2 in rixPolyXTerms[1]. Indexes above 3 are
            // ignored along with their numbers.
            if (idx <= 3 && LineCounted(p, rixPolyX[idx - 1], rixPolyXTerms[idx - 1], word, name)) rixAnisoPoly = true;
            break;
        }
        // ---- loss ----
        case MATLOSS_POLYX:
        case MATLOSS_POLYL:
        case MATLOSS_POLYT: {
            // Array and term count are chosen by the same tests and have to stay in step. Each of
            // the three lists has its own storage, so reading one does not clear the others, and
            // all three are served by polyALPHA.
            double* c = kw == MATLOSS_POLYX ? lossPolyX : kw == MATLOSS_POLYL ? lossPolyL : lossPolyT;
            int& t = kw == MATLOSS_POLYX ? lossPolyXTerms : kw == MATLOSS_POLYL ? lossPolyLTerms : lossPolyTTerms;
            // A coefficient of 50 in the file is stored as 0.005.
            if (StreamCounted(f, c, t, 1e-4, word, name))  // per cm -> per um
                alphaFn = &MaterB::polyALPHA;
            break;
        }
        case MATLOSS_EYFRAC: {
            double v;
            // Set even if no number follows; eyFrac then keeps its earlier value.
            lossAnisotropic = true;
            if (StreamNumber(f, v)) {
                eyFrac = v;
                // Both 0 and 2 are allowed. A value outside is stored all the same, but the error
                // makes ReadDef return false.
                if (v < 0.0 || v > 2.0) zrerr().set("MATLOSS_EYFRAC value was silly\n");
            }
            break;
        }
        // ---- scalars ----
        case LAMBDA_REF:
            // StreamNumber writes its target only on success, so with no number behind the keyword
            // the earlier value stays and no error is raised. The other plain scalars below work
            // the same way.
            StreamNumber(f, lambdaRef);
            break;
        case TEMP_REF:
            StreamNumber(f, tempRef);
            break;
        case THCON:
            StreamNumber(f, thermalConductivity);
            break;
        case EGAP:
            // The constant model is selected only once its value has been read; CHI2_CONST and
            // CHI3_CONST follow the same rule.
            if (StreamNumber(f, constantEg)) egFn = &MaterB::ConstantEg;
            break;
        case CHI2_CONST:
            if (StreamNumber(f, constantChi2)) chi2Fn = &MaterB::ConstantChi2;
            break;
        case CHI3_CONST:
            if (StreamNumber(f, constantChi3)) chi3Fn = &MaterB::ConstantChi3;
            break;
        // ---- built-in tables ----
        case ANAL_SILICON2:
        case ANAL_ALUMINIUM:
        case ANAL_ALUMINIUM2:
        case ANAL_GOLD:
        case ANAL_PLATINUM:
        case ANAL_SILVER:
        case ANAL_TUNGSTEN:
        case ANAL_NICKEL: {
            const int tab = kw == ANAL_SILICON2     ? ZR_RIXTAB_SILICON
                            : kw == ANAL_ALUMINIUM  ? ZR_RIXTAB_ALUMINIUM
                            : kw == ANAL_ALUMINIUM2 ? ZR_RIXTAB_ALUMINIUM2
                            : kw == ANAL_GOLD       ? ZR_RIXTAB_GOLD
                            : kw == ANAL_PLATINUM   ? ZR_RIXTAB_PLATINUM
                            : kw == ANAL_SILVER     ? ZR_RIXTAB_SILVER
                            : kw == ANAL_TUNGSTEN   ? ZR_RIXTAB_TUNGSTEN
                                                    : ZR_RIXTAB_NICKEL;
            // One table serves both index and loss, so both selectors are switched together and a
            // later table keyword replaces the earlier one for both.
            spline = zrGetRefIndexTable(tab);
            rixFn = &MaterB::SplineRIX;
            alphaFn = &MaterB::SplineAlpha;
            // Selects the constant model without writing constantEg, whose value comes from
            // elsewhere, such as the EGAP keyword.
            if (kw == ANAL_ALUMINIUM || kw == ANAL_ALUMINIUM2) egFn = &MaterB::ConstantEg;
            break;
        }
        // ---- composition parameters ----
        case MXPARM:
        case MYPARM: {
            const bool isX = kw == MXPARM;
            skipRestOfLine = false;
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            char w[64] = "", range[256] = "", label[256] = "";
            double v = 0.0;
            // The fields are a switch word, a value, a range in brackets and a quoted label. The
            // line ON 0.3 [0 : 0.5] "Al" gives got = 4, w = "ON", v = 0.3, range = "[0 : 0.5"
            // without its closing bracket, and label = "Al".
            const int got = std::sscanf(line, "%63s %lf %255[^]]] \"%255[^\"]\"", w, &v, range, label);
            int& flags = isX ? mxFlags : myFlags;
            // Bit 1 means switched on and bit 2 that a range is known. The assignment drops both
            // bits of an earlier definition. The test for "ON" is case-sensitive, unlike the
            // keyword match.
            flags = std::strstr(w, "ON") ? 1 : 0;
            if (got >= 2) (isX ? mxValue : myValue) = v;
            // A label is required only when the parameter is on; a switched-off one may stop after
            // any field.
            if (got == 4)
                (isX ? mxName : myName) = label;
            else if (flags & 1)
                zrerr().set(isX ? "syntax error in MXPARM in material %s\n" : "syntax error in MYPARM in material %s\n",
                            name);
            if (got >= 3) {
                const char* r = std::strchr(range, '[');
                double lo, hi;
                // The limits and bit 2 are set only if both numbers convert. In the example above
                // this gives 0 and 0.5, and flags ends as 3.
                if (r && std::sscanf(r + 1, "%lf : %lf", &lo, &hi) == 2) {
                    (isX ? mxMin : myMin) = lo;
                    (isX ? mxMax : myMax) = hi;
                    flags |= 2;
                }
            }
            break;
        }
        // ---- built-in alloys and glasses ----
        case ANAL_ALGAAS:
        case ANAL_INGAASP1:
        case ANAL_INGAASP2:
        case ANAL_SIO2GEO2A:
        case ANAL_SIO2GEO2B:
        case ANAL_INGAALAS1: {
            // The second value is tried only if the first was read; whatever is missing keeps its
            // earlier value.
            StreamNumber(f, defaultTemperature) && StreamInt(f, mxIsBandgap);
            // Switches the first composition parameter on while keeping the range bit of an
            // earlier MXPARM.
            mxFlags |= 1;
            // Null means the alloy's own label applies. The SiO2/GeO2 and InGaAlAs cases below use
            // a fixed label whatever this flag says.
            const char* bandgapLabel = mxIsBandgap ? "x:bandgap[um]" : nullptr;
            switch (kw) {
                case ANAL_ALGAAS:
                    rixFn = &MaterB::AlGaAsRIX;
                    egFn = &MaterB::AlGaAsEg;
                    mxName = bandgapLabel ? bandgapLabel : "mx:Al-frac";
                    break;
                case ANAL_INGAASP1:
                case ANAL_INGAASP2:
                    rixFn = kw == ANAL_INGAASP1 ? &MaterB::InGaAsP1RIX : &MaterB::InGaAsP2RIX;
                    // Both InGaAsP index models share this one band gap function.
                    egFn = &MaterB::InGaAsP1Eg;
                    mxName = bandgapLabel ? bandgapLabel : "mx:As-frac";
                    break;
                case ANAL_SIO2GEO2A:
                case ANAL_SIO2GEO2B:
                    rixFn = kw == ANAL_SIO2GEO2A ? &MaterB::SiGe02_Sel3RIX : &MaterB::SiGe02_Sel3TRIX;
                    alphaFn = &MaterB::SiGe02_Sel3ALPHA;
                    mxName = "mx: fraction of GeO2";
                    break;
                // Only ANAL_INGAALAS1 gets here, since the outer case labels admit no other
                // keyword.
                default:
                    rixFn = &MaterB::InGaAlAs1RIX;
                    egFn = &MaterB::InGaAlAs1Eg;
                    mxName = "mx:Al-frac/0.48";
                    break;
            }
            break;
        }
        case ANAL_SILICON1:
            StreamNumber(f, defaultTemperature) && StreamInt(f, mxIsBandgap);
            rixFn = &MaterB::Silicon1RIX;
            skipRestOfLine = false;
            // The text is not used; the call only moves past the rest of the line. An overlong
            // rest still raises an error.
            RestOfLine(f, line, kLongLine, word, name);
            break;
        case ANAL_SILICA1:
            StreamNumber(f, defaultTemperature) && StreamInt(f, mxIsBandgap);
            rixFn = &MaterB::Silica1RIX;
            break;
        case ANAL_LINBO3: {
            StreamNumber(f, defaultTemperature);
            rixFn = &MaterB::LiNbO3RIX;
            // A stream-form keyword: the orientation is read from its line and
            // the reading goes on right behind the ">", so the block reader's
            // rest-of-line rule stays in force for the keywords that follow.
            const long at = std::ftell(f);
            // The line is read ahead just to parse the orientation; skipRestOfLine is deliberately
            // left alone here.
            if (!RestOfLine(f, line, kLineForm, word, name)) break;
            const char* p = line;
            Matrix<double> M(3, 3);
            int code = 0;
            if (!zrReadOrientation(p, M, code)) break;
            // p - line is the number of characters the orientation took: with at = 1000 and an
            // orientation ending 12 characters into the line, reading resumes at 1012. If ftell
            // failed, the stream stays behind the whole line.
            if (at >= 0) std::fseek(f, at + static_cast<long>(p - line), SEEK_SET);
            orientationCut = code;
            // Matrix counts from 1 and the orientation array from 0, hence the shift by one.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) orientation[i][j] = M(i + 1, j + 1);
            // Clears what an earlier definition left, since only four entries are written below.
            // Those are indexed from 1 by the usual contracted subscripts, so r13 is eoCoef[1][3]
            // and r51 is eoCoef[5][1].
            std::memset(eoCoef, 0, sizeof eoCoef);
            eoCoef[1][3] = 9.6e-6;
            eoCoef[2][2] = 6.8e-6;
            eoCoef[3][3] = 30.9e-6;
            eoCoef[5][1] = 32.6e-6;
            // Turns the table in place with the orientation just read. The entries must be written
            // afresh before each call, or a repeated keyword would rotate values that are already
            // rotated.
            if (!zrerr()) RotateEOCoefTable(eoCoef, M);
            break;
        }
        // A false from the helper leaves ReadDef at once, without passing through EndStep.
        default:
            // Keywords of the DC index, tensors, permittivity and permeability
            // models and device constants.
            if (!ReadTensorAndDeviceKeyword(word, f)) return false;
            break;
    }
    EndStep();
    // Tests the shared error state and not just this keyword, so an error still pending from
    // earlier also gives false.
    return !zrerr();
}

// Runs after each handled keyword, so the cases above may set rixFn and alphaFn without regard to
// a tensor. If RIX_A1L is read while the full tensor is active, anal1RIX moves to rixBaseFn and
// rixFn goes back to getNrFromFullTensor. The comparisons keep the tensor functions out of the
// base selectors; without them the next keyword would overwrite the saved scalar model.
void MaterB::EndStep()
{
    // On the full-tensor path the index and loss come from the tensor; the
    // scalar models chosen so far stay behind it in the base selectors.
    if (rixFn != &MaterB::getNrFromFullTensor) rixBaseFn = rixFn;
    if (alphaFn != &MaterB::getAlphaFromFullTensor) alphaBaseFn = alphaFn;
    if (isFullTensor()) {
        rixFn = &MaterB::getNrFromFullTensor;
        alphaFn = &MaterB::getAlphaFromFullTensor;
    }
}
