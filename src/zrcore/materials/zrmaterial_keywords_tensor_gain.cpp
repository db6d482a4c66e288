// MaterB::ReadDef, second half: the keywords of the DC index, rotated and
// full tensors, optical activity, permittivity and permeability models,
// electro-optic and photo-elastic tables, gain, recombination, diffusion and
// mechanical constants; and the crystal orientation reader they share with
// ANAL_LINBO3.
//
// Every word read into a buffer has a width bound, and every count read from
// a file is bounded by what the rest of the file can hold.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrtensor.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/materials/zrorientation.h"

namespace {

const int kLine = 1000;  // a line-form keyword's line holds at most 998 characters
// A model with more terms than this is not a material description.
const long kMaxModelTerms = 100000;

// The rest of the current line without its end; false after reporting a
// longer one (whose rest is consumed).
bool ReadLine(FILE* f, char* buf, const char* keyword, const char* material)
{
    if (!std::fgets(buf, kLine, f)) {
        buf[0] = '\0';
        return true;
    }
    size_t n = std::strlen(buf);
    // No line end in the buffer while the file goes on means that fgets stopped at a full buffer.
    // The remainder is drained so that the next read starts on a fresh line.
    if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
        zrerr().set("Error in material \"%s\"\nline after %s is longer than %d characters\n", material, keyword,
                    kLine - 2);
        return false;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return true;
}

// The name of a pair: at most 31 characters kept, the rest of an overlong
// name passed over (so that it reads as an unknown component).
bool PairName(const char*& p, char (&nm)[32])
{
    int used = 0;
    // The result of sscanf does not count %n, so 1 means the name was stored and used tells how
    // far to move. Only a blank or '=' ends a name.
    if (std::sscanf(p, " %31[^ =]%n", nm, &used) != 1) return false;
    p += used;
    while (*p && *p != ' ' && *p != '=') ++p;
    return true;
}

bool GainNextPair(const char*& p, char (&nm)[32], double& v)
{
    // Parsing goes through the copy q, and p moves only past a complete "name = number". The end
    // of the line and malformed text both give false, which ends the caller's loop; nm may be
    // overwritten even then.
    const char* q = p;
    int used = 0;
    if (!PairName(q, nm) || std::sscanf(q, " = %lf%n", &v, &used) != 1 || used == 0) return false;
    p = q + used;
    return true;
}

bool NextComplexPair(const char*& p, char (&nm)[32], double& re, double& im)
{
    const char* q = p;
    int used = 0;
    // The %n stands after the closing parenthesis, so a missing one leaves used at 0 although both
    // numbers were converted. "a=(2.1,0.3)" passes; a blank before the comma does not, since the
    // format has none there.
    if (!PairName(q, nm) || std::sscanf(q, " = (%lf,%lf)%n", &re, &im, &used) != 2 || used == 0) return false;
    p = q + used;
    return true;
}

// Takes n values from next(), keeping the first ten and reading the others only to get past them:
// n = 12 leaves terms at 10 and c[0] to c[9] filled. c must have room for ten. A failure part way
// leaves the values read so far in c, with zeros behind them.
bool CountedFrom(int n, double* c, int& terms, bool (*next)(void*, double&), void* src)
{
    if (n < 0) return false;
    for (int i = 0; i < 10; ++i) c[i] = 0.0;
    terms = n < 10 ? n : 10;
    for (int i = 0; i < n; ++i) {
        double v;
        if (!next(src, v) || zrerr().getErrNoRef() == ZRERR_CANCEL) return false;
        if (i < 10) c[i] = v;
    }
    return true;
}
bool LineNext(void* src, double& v)
{
    const char*& p = *static_cast<const char**>(src);
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    return true;
}
// fscanf takes line ends for blanks, so a list read from the stream may run over several lines,
// where one read by LineNext may not.
bool StreamNext(void* src, double& v) { return std::fscanf(static_cast<FILE*>(src), "%lf", &v) == 1; }

bool LineCounted(const char*& p, double* c, int& terms)
{
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // Checked while n is still a long, so that the cast below cannot turn a huge positive count
    // into a small one.
    if (end == p || n > 1000000) return false;
    p = end;
    return CountedFrom(static_cast<int>(n), c, terms, LineNext, &p);
}

bool StreamCounted(FILE* f, double* c, int& terms)
{
    int n = 0;
    if (std::fscanf(f, "%d", &n) != 1) return false;
    return CountedFrom(n, c, terms, StreamNext, f);
}

bool QuotedText(const char* line, ZRString& text)
{
    const char* q = std::strchr(line, '"');
    if (!q || !q[1]) return false;
    ++q;
    const char* q2 = std::strchr(q, '"');
    // Without a closing quote the text runs to the end of the line; an empty pair of quotes gives
    // length 0 and so false.
    text = ZRString(q, q2 ? static_cast<int>(q2 - q) : static_cast<int>(std::strlen(q)));
    return text.Length() > 0;
}

// One-term rule of the permittivity and permeability polynomials.
inline void OneTermRule(int count, double c0, double& constant, int& model, const char* message, const char* material)
{
    // Any count but 1, zero included, makes this model 1 whatever was set before. A single term is
    // a plain constant and is summed over the keywords: POLYX with 2.0 and then POLYL with 0.5 add
    // 2.5 in all and give model 2. If model 3 (Debye) or 4 (Drude-Lorentz) is already chosen, the
    // combination is reported.
    if (count != 1) {
        model = 1;
        return;
    }
    constant += c0;
    if (model == 0)
        model = 2;
    else if (model == 3 || model == 4)
        zrerr().set(message, material);
}

bool Cancelled() { return zrerr().getErrNoRef() == ZRERR_CANCEL; }

// Bytes from the reading position to the end of the file; LONG_MAX when the
// stream has no size (the fixed term limit then bounds the count alone).
long RemainingBytes(FILE* f)
{
    struct stat st;
    const long at = std::ftell(f);
    if (at < 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return LONG_MAX;
    return st.st_size > at ? static_cast<long>(st.st_size - at) : 0;
}

// The term count of a Debye or Drude-Lorentz model, each term taking
// `numbers` values.  Every value needs at least a digit and a separator, so
// a count the rest of the file cannot hold is refused before anything is
// allocated for it.
bool TermCount(FILE* f, int numbers, const char* keyword, const char* material, int& n)
{
    long v = 0;
    if (std::fscanf(f, "%ld", &v) != 1) return false;
    const long room = RemainingBytes(f);
    // Two bytes for each value: with three numbers per term, 600 remaining bytes allow 100 terms.
    const long fits = room == LONG_MAX ? LONG_MAX : room / (2L * numbers);
    if (v > kMaxModelTerms || v > fits) {
        zrerr().set("Error in material \"%s\"\n%s announces %ld terms, more than %s\n", material, keyword, v,
                    v > kMaxModelTerms ? "a model may have" : "the rest of the file holds");
        return false;
    }
    n = v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

}  // namespace

// Fills M from a named cut or from nine numbers between '<' and '>'; code becomes 0 to 2 for a cut
// and -1 for an explicit matrix. p moves past '>' only on success, but M may already have been
// resized when the call fails.
bool zrReadOrientation(const char*& p, Matrix<double>& M, int& code)
{
    const char* q = p;
    while (*q == ' ' || *q == '\t') ++q;
    const char* close = *q == '<' ? std::strchr(q + 1, '>') : nullptr;
    if (!close) {
        zrerr().set("Expected <orientation>\n");
        return false;
    }
    const std::string inside(q + 1, close);
    M.alloc(3, 3);
    // The first character inside decides the form, so "< XCUT>" with a leading blank is taken for
    // a matrix and refused. Cut names are compared over four characters, in either case.
    if (!inside.empty() && std::isalpha(static_cast<unsigned char>(inside[0]))) {
        static const char* const kCuts[3] = {"XCUT", "YCUT", "ZCUT"};
        for (int c = 0; c < 3; ++c)
            if (strncasecmp(inside.c_str(), kCuts[c], 4) == 0) {
                code = c;
                SetCrystalCutMatrix(c, M);
                p = close + 1;
                return true;
            }
        zrerr().set("unexpected string \"%s\"\n", inside.c_str());
        return false;
    }
    double e[9];
    if (std::sscanf(inside.c_str(), " (%lf %lf %lf) (%lf %lf %lf) (%lf %lf %lf)", &e[0], &e[1], &e[2], &e[3], &e[4],
                    &e[5], &e[6], &e[7], &e[8]) != 9) {
        zrerr().set("Expected 9 params in orientation matrix\n");
        return false;
    }
    const double det =
        e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
    if (det == 0.0) {
        zrerr().set("zero matrix determinant!\n");
        return false;
    }
    code = -1;
    // Division by the determinant turns a reflection into a proper rotation: diag(1, 1, -1) has
    // determinant -1 and becomes diag(-1, -1, 1). It does not bring other determinants to 1:
    // diag(2, 2, 2) has 8 and becomes diag(0.25, 0.25, 0.25). M counts from 1, e from 0.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M(i + 1, j + 1) = e[3 * i + j] / det;
    p = close + 1;
    return true;
}

// True means that the word was one of these keywords, even when its values were bad; errors travel
// through zrerr() alone. False means that nothing was read from f.
bool MaterB::ReadTensorAndDeviceKeyword(const char* word, FILE* f)
{
    if (!word || !f) return false;
    auto is = [word](const char* k) { return strcasecmp(word, k) == 0; };
    char line[kLine + 1];
    char nm[32];
    double v, re, im;

    // ---- DC index, rotations, full tensors ----
    if (is("RIX_DC")) {
        // Line-form keywords clear this flag, since ReadLine takes the line to its end; those read
        // with fscanf leave it as it is, because they stop right after their last number.
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        double iso = 0.0;
        if (*p) {
            char* end = nullptr;
            iso = std::strtod(p, &end);
            if (end == p) {
                zrerr().set("missing isotropic dc in RIX_DC\n");
                return true;
            }
            p = end;
        }
        nDC.xx = iso;
        nDC.yy = iso;
        nDC.zz = iso;
        while (GainNextPair(p, nm, v)) {
            const int idx = getSTensorIdx(nm, "dn");
            if (idx == 0) {
                zrerr().set("expected \"dnij\" in RIX_DC\n");
                break;
            }
            // Offsets add to the isotropic value: 0.01 followed by an offset of 0.002 for one axis
            // gives 0.012 there and 0.01 on the other two. Indices above 3 are off-diagonal and
            // are not stored.
            if (idx <= 3) nDC[idx] = nDC[idx].GetValue() + v;
        }
        return true;
    }
    if (is("RIX_ANIROTATION")) {
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        // PERMITT_ANI_TENSOR makes the matching check on tensorRotat, so the two are refused
        // together whichever comes first.
        if (epsFull) {
            zrerr().set("Conflict between PERMITT_ANI_TENSOR and MP_RIX_ANIROTATION\n");
            return true;
        }
        char w1[32] = "", w2[32] = "";
        const int got = std::sscanf(line, " %31s %31s", w1, w2);
        if (got < 1) {
            zrerr().set("expected phiX or phiZ in MP_RIX_ANIROTATION\n");
            return true;
        }
        int axis = 0;
        if (strncasecmp(w1, "phi", 3) == 0) {
            const char a = w1[3];
            axis = (a == 'x' || a == 'X') ? 1 : (a == 'y' || a == 'Y') ? 2 : (a == 'z' || a == 'Z') ? 3 : 0;
        }
        if (axis == 0) {
            zrerr().set("expected phiX, phiY or phiZ in MP_RIX_ANIROTATION\n");
            return true;
        }
        char* end = nullptr;
        const double ang = got == 2 ? std::strtod(w2, &end) : 0.0;
        // The word must be a number to its last character: "30" is taken, "30deg" falls through to
        // the message. end is set only when got is 2, so that test has to come first.
        if (got == 2 && end != w2 && *end == '\0') {
            // The angle is kept in degrees, even one too small to raise the flag. The flag is only
            // raised here, so a later angle of 0 does not lower it again.
            rotAngle[axis - 1] = ang;
            // The threshold applies to the angle in radians, where the
            // tensor rotation itself stops having any effect.
            if (std::fabs(ang) * 0.017453292519943295 >= 1e-10) tensorRotat = true;
        } else if (got == 2 && strncasecmp(w2, "USE_MX", 6) == 0) {
            rotAngleSource[axis - 1] = 1;
            tensorRotat = true;
        } else if (got == 2 && strncasecmp(w2, "USE_MY", 6) == 0) {
            rotAngleSource[axis - 1] = 2;
            tensorRotat = true;
        } else {
            zrerr().set("expected a number or flags USE_MX or USE_MY in MP_RIX_ANIROTATION %s\n", w2);
        }
        return true;
    }
    if (is("PERMITT_IMAG_OFFDIAG")) {
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        if (epsFull) {
            zrerr().set("Conflict between PERMITT_ANI_TENSOR and MP_PERMITT_IMAG_OFFDIAG\n");
            return true;
        }
        const char* p = line;
        while (GainNextPair(p, nm, v)) {
            const int idx = getSTensorIdx(nm, "epsIm");
            if (idx == 0) {
                zrerr().set("expected expIm** in PERMITT_IMAG_OFFDIAG\n");
                break;
            }
            if (idx <= 3) {
                zrerr().set(
                    "expected off-diagonal elements in MP_PERMITT_IMAG_OFFDIAG. Set diagonal elements "
                    "using MP_PERMITT_ANI_TENSOR\n");
                break;
            }
            epsImOffDiag[idx - 4] = v;
            if (std::fabs(v) > 1e-10) opticRotat = true;
        }
        return true;
    }
    if (is("PERMITT_ANI_TENSOR") || is("PERMEAB_ANI_TENSOR")) {
        const bool eps = is("PERMITT_ANI_TENSOR");
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        if (eps && (tensorRotat || opticRotat || rixAnisoPoly || rixAnisotropic || lossAnisotropic)) {
            zrerr().set("conflict between PERMITT_ANI_TENSOR and other anisotropic paramters\n");
            return true;
        }
        CFtensor& t = eps ? epsTensor : muTensor;
        const char* p = line;
        while (NextComplexPair(p, nm, re, im)) {
            const int idx = getFTensorIdx(nm, eps ? "eps" : "mu");
            if (idx == 0) {
                zrerr().set(eps ? "expected exp** in MP_PERMITT_ANI_TENSOR\n"
                                : "expected mu** in PERMEAB_ANI_TENSOR\n");
                break;
            }
            // Components that the line does not name keep their earlier values. epsFull or muFull
            // is then worked out over the whole tensor, so a line that zeroes the last non-zero
            // component lowers the flag again.
            t[idx] = std::complex<double>(re, im);
        }
        (eps ? epsFull : muFull) = IsNonZero(t);
        return true;
    }

    // ---- permittivity and permeability ----
    const bool epsPoly = is("PERMITTIVITY_POLYX") || is("PERMITTIVITY_POLYL") || is("PERMITTIVITY_POLYT");
    const bool muPoly = is("PERMEABILITY_POLYX") || is("PERMEABILITY_POLYL") || is("PERMEABILITY_POLYT");
    if (epsPoly || muPoly) {
        // Setting bit 0x20 turns an ASCII capital into its small letter ('X', 0x58, becomes 'x',
        // 0x78), which is needed because the keyword was matched in either case.
        const char kind = static_cast<char>(word[std::strlen(word) - 1] | 0x20);  // x, l or t
        double* c = epsPoly ? (kind == 'x'   ? epsPolyX
                               : kind == 'l' ? epsPolyL
                                             : epsPolyT)
                            : (kind == 'x'   ? muPolyX
                               : kind == 'l' ? muPolyL
                                             : muPolyT);
        int& terms = epsPoly ? (kind == 'x'   ? epsPolyXTerms
                                : kind == 'l' ? epsPolyLTerms
                                              : epsPolyTTerms)
                             : (kind == 'x'   ? muPolyXTerms
                                : kind == 'l' ? muPolyLTerms
                                              : muPolyTTerms);
        bool ok;
        if (kind == 'x') {
            skipRestOfLine = false;
            if (!ReadLine(f, line, word, name)) return true;
            const char* p = line;
            ok = LineCounted(p, c, terms);
        } else {
            ok = StreamCounted(f, c, terms);
        }
        if (!ok) {
            zrerr().set("Error in material \"%s\"\nexpected a counted list after %s\n", name, word);
            return true;
        }
        if (kind == 'x') {
            if (epsPoly)
                epsFn = &MaterB::PolyPermittivity;
            else
                muFn = &MaterB::PolyPermeability;
        }
        static const char* const kEpsMsg[3] = {"syntax error in permittivity polyx in material %s\n",
                                               "syntax error in permittivity polyl in material %s\n",
                                               "syntax error in permittivity polyt in material %s\n"};
        static const char* const kMuMsg[3] = {"syntax error in permeability polyx in material %s\n",
                                              "syntax error in permeability polyl in material %s\n",
                                              "syntax error in permeability polyt in material %s\n"};
        const int k = kind == 'x' ? 0 : kind == 'l' ? 1 : 2;
        if (epsPoly)
            OneTermRule(terms, c[0], epsConst, epsModel, kEpsMsg[k], name);
        else
            OneTermRule(terms, c[0], muConst, muModel, kMuMsg[k], name);
        return true;
    }
    if (is("PERMITTIVITY_EXPRESSION") || is("PERMEABILITY_EXPRESSION")) {
        const bool eps = is("PERMITTIVITY_EXPRESSION");
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        ZRString text;
        if (!QuotedText(line, text)) {
            zrerr().set(eps ? "expected quotes in PERMITTIVITY_EXPRESSION\n"
                            : "expected quotes in PERMEABILITY_EXPRESSION\n");
            return true;
        }
        std::unique_ptr<ZRExpressionR>& e = eps ? epsExpr : muExpr;
        if (!e) e = NewModelExpression();
        e->setExpression(text);
        // A permittivity model also redirects rixFn and alphaFn to the versions based on epsilon
        // and mu; a permeability model leaves both alone.
        if (eps) {
            epsFn = &MaterB::ExpressionPermittivity;
            rixFn = &MaterB::RIXFromEpsMu, alphaFn = &MaterB::AlphaFromEpsMu;
        } else {
            muFn = &MaterB::ExpressionPermeability;
        }
        int& model = eps ? epsModel : muModel;
        if (model == 0)
            model = 1;
        else
            zrerr().set(eps ? "PERMITTIVITY_EXPRESSION being used while another permittivity flag has already "
                              "been used in material %s\n"
                            : "PERMEABILITY_EXPRESSION being used while another permeability flag has already "
                              "been used in material %s\n",
                        name);
        return true;
    }
    if (is("PERMITTIVITY_DRUDELORENTZ") || is("PERMEABILITY_DRUDELORENTZ")) {
        const bool eps = is("PERMITTIVITY_DRUDELORENTZ");
        int n = 0;
        // TermCount comes before any assignment, so a refused count leaves the earlier model as it
        // was.
        if (!TermCount(f, 3, word, name, n)) return true;
        (eps ? epsTerms : muTerms) = n;
        double& inf = eps ? epsInftyValue : muInftyValue;
        inf = 1.0;
        if (eps) {
            epsFn = &MaterB::epsDrudeLorentz;
            rixFn = &MaterB::RIXFromEpsMu, alphaFn = &MaterB::AlphaFromEpsMu;
            usesEpsilonFn = true;
        } else {
            muFn = &MaterB::muDrudeLorentz;
        }
        int& model = eps ? epsModel : muModel;
        if (model == 0)
            model = 4;
        else
            zrerr().set(eps ? "PERMITTIVITY_DRUDELORENTZ being used while another permittivity flag has already "
                              "been used in material %s\n"
                            : "PERMEABILITY_DRUDELORENTZ being used while another permeability flag has already "
                              "been used in material %s\n",
                        name);
        std::vector<double>& S = eps ? epsTermStrength : muTermStrength;
        std::vector<double>& D = eps ? epsTermDamping : muTermDamping;
        std::vector<double>& W = eps ? epsTermResonance : muTermResonance;
        const size_t terms = n >= 1 ? static_cast<size_t>(n) : 0;
        // Old terms are dropped and new ones start at zero, so those behind a short or unreadable
        // triple remain 0 instead of carrying values from an earlier definition.
        S.assign(terms, 0.0);
        D.assign(terms, 0.0);
        W.assign(terms, 0.0);
        // Two layouts can follow the count. "2 1.5" goes on with two triples of strength, damping
        // and resonance, 1.5 going to inf; a count of 0 or less is followed by just two numbers,
        // for the gamma and plasma members.
        if (n >= 1) {
            if (std::fscanf(f, "%lf", &inf) != 1) return true;
            for (int j = 0; j < n && !Cancelled(); ++j)
                if (std::fscanf(f, "%lf %lf %lf", &S[j], &D[j], &W[j]) != 3) break;
        } else {
            double g, p;
            if (std::fscanf(f, "%lf %lf", &g, &p) == 2) {
                (eps ? epsDrudeGamma : muDrudeGamma) = g;
                (eps ? epsDrudePlasma : muDrudePlasma) = p;
            }
        }
        return true;
    }
    if (is("PERMITTIVITY_DEBYE")) {
        int n = 0;
        if (!TermCount(f, 2, word, name, n)) return true;
        epsTerms = n;
        if (n >= 1) {
            epsTermStrength.assign(static_cast<size_t>(n), 0.0);
            epsTermTau.assign(static_cast<size_t>(n), 0.0);
            // The strength vector is shared with the Drude-Lorentz model. Emptying these two
            // leaves no vectors of an earlier length beside it.
            epsTermDamping.clear();
            epsTermResonance.clear();
            if (std::fscanf(f, "%lf", &epsInftyValue) == 1)
                for (int j = 0; j < n && !Cancelled(); ++j)
                    if (std::fscanf(f, "%lf %lf", &epsTermStrength[j], &epsTermTau[j]) != 2) break;
        }
        epsFn = &MaterB::epsDebye;
        rixFn = &MaterB::RIXFromEpsMu, alphaFn = &MaterB::AlphaFromEpsMu;
        usesEpsilonFn = true;
        if (epsModel == 0)
            epsModel = 3;
        else
            zrerr().set(
                "PERMITTIVITY_DEBYE being used while another permittivity flag has already been used in "
                "material %s\n",
                name);
        return true;
    }

    // ---- electro-optic table ----
    if (is("RIX_EOCOEF")) {
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        const char* p = line;
        Matrix<double> M(3, 3);
        int code = 0;
        // The table is cleared only once the orientation has been accepted; a bad one leaves the
        // earlier coefficients standing.
        if (!zrReadOrientation(p, M, code)) return true;
        for (auto& row : eoCoef)
            for (double& x : row) x = 0.0;
        char a, b, c;
        int used = 0;
        // The two digits index the table directly, counting from 1: "r13=8.6" gives eoCoef[1][3] =
        // 8.6e-6. Text that does not fit the pattern ends the loop without a message, while a
        // fitting entry with a wrong letter or digit is reported.
        while (std::sscanf(p, " %c%c%c = %lf%n", &a, &b, &c, &v, &used) == 4) {
            p += used;
            if (a != 'r' || b < '1' || b > '6' || c < '1' || c > '3') {
                zrerr().set("expected r11 etc in RIX_EOCOEF\n");
                break;
            }
            eoCoef[b - '0'][c - '0'] = v * 1e-6;
        }
        // The rotation runs once, after the last entry is in, and only while no error is held, so
        // a table cut short by a bad entry stays unrotated.
        if (!zrerr()) RotateEOCoefTable(eoCoef, M);
        return true;
    }

    // ---- photo-elastic table ----
    if (is("RIX_PHOTOELCOEF")) {
        skipRestOfLine = false;
        if (!ReadLine(f, line, word, name)) return true;
        const char* p = line;
        if (const char* gt = std::strchr(line, '>')) p = gt + 1;
        for (auto& row : photoElCoef)
            for (double& x : row) x = 0.0;
        char a, b, c;
        int used = 0;
        while (std::sscanf(p, " %c%c%c = %lf%n", &a, &b, &c, &v, &used) == 4) {
            p += used;
            if (a != 'r' || b < '1' || b > '6' || c < '1' || c > '3') {
                zrerr().set("expected r11 etc in RIX_PHOTOELCOEF\n");
                break;
            }
            photoElCoef[b - '0'][c - '0'] = v;
        }
        return true;
    }

    // ---- gain ----
    static const char* const kGain[12] = {"GAIN_POLYN",    "GAINL_POLYN",    "GAIN_LOGN",    "GAINL_LOGN",
                                          "GAIN_POLYN_TE", "GAINL_POLYN_TE", "GAIN_LOGN_TE", "GAINL_LOGN_TE",
                                          "GAIN_POLYN_TM", "GAINL_POLYN_TM", "GAIN_LOGN_TM", "GAINL_LOGN_TM"};
    // The position in kGain carries the meaning, so its order must not change: bit 0 marks the
    // GAINL forms, bit 1 the LOGN forms, and each block of four stands for both polarisations, TE
    // and TM in turn. GAINL_LOGN_TM is 11, which gives linear true, polyForm false and tm true.
    for (int g = 0; g < 12; ++g) {
        if (!is(kGain[g])) continue;
        const bool linear = (g & 1) != 0, polyForm = (g & 2) == 0, tm = g >= 8, both = g < 4;
        double dens = 0.0, slope = 0.0;
        int terms = 0;
        if (polyForm) {
            if (std::fscanf(f, "%lf%lf%d", &dens, &slope, &terms) != 3) return true;
        } else if (std::fscanf(f, "%lf%lf", &dens, &slope) != 2) {
            return true;
        }
        // Index 9 is the last in cc, so ten or more terms are cut to 9. A negative count becomes
        // 1, while 0 stays 0, as in the LOGN forms, which read no count.
        if (terms >= 10)
            terms = 9;
        else if (terms < 0)
            terms = 1;
        const double n0 = dens * 1e-12;
        if (linear) slope *= 1e8;
        // The higher terms are divided by powers of the transparency
        // density: a density of 0 (or one whose powers vanish) would store
        // infinite coefficients and the material would read as good.
        double cc[10] = {-(slope * n0), slope};
        // The factors are relative to the slope and to powers of n0. With dens 2e12, slope 3 and
        // three terms in a GAIN_POLYN line, n0 is 2, cc[0] is -6 and cc[1] is 3; factors 0.5 and
        // 0.4 then give 0.5 * 3 / 2 = 0.75 and 0.4 * 3 / 4 = 0.3.
        for (int k = 2; k <= terms; ++k) {
            char w[100];
            // Words that begin with "//" are passed over. At the end of the file w becomes empty,
            // which ends the loop and makes atof give 0, so a term that is not there counts as 0.
            do {
                if (std::fscanf(f, "%99s", w) != 1) w[0] = '\0';
            } while (w[0] && std::strncmp(w, "//", 2) == 0);
            cc[k] = std::atof(w) * slope / std::pow(n0, k - 1);
        }
        // This runs before any member is written, so a refused keyword leaves the earlier gain in
        // place. The test also catches the NaN that 0 / 0 gives.
        for (int k = 0; k <= terms && k < 10; ++k)
            if (!std::isfinite(cc[k])) {
                zrerr().set("Error in material \"%s\"\n%s: the transparency density %g gives no finite coefficient %d\n",
                            name, kGain[g], dens, k);
                return true;
            }
        double& N0 = tm ? gainN0Tm : gainN0Te;
        double& G0 = tm ? gainG0Tm : gainG0Te;
        int& lin = tm ? gainLinearTm : gainLinearTe;
        int& nt = tm ? gainTermsTm : gainTermsTe;
        double* c = tm ? gainCoefTm : gainCoefTe;
        N0 = n0;
        lin = linear ? 1 : 0;
        G0 = slope;
        nt = terms;
        for (int k = 0; k <= terms && k < 10; ++k) c[k] = cc[k];
        // With no terms the loop above stores c[0] alone, so the slope needs a store of its own.
        if (terms < 1) c[1] = slope;
        if (both) {
            gainN0Tm = gainN0Te;
            gainG0Tm = gainG0Te;
            gainTermsTm = gainTermsTe;
            for (int k = 0; k <= gainTermsTe && k < 10; ++k) gainCoefTm[k] = gainCoefTe[k];
            gainLinearTm = gainLinearTe;
        }
        return true;
    }

    // ---- carriers and mechanics ----
    if (is("RADRECOMB")) {
        double ts, b, c;
        if (std::fscanf(f, "%lf%lf%lf", &ts, &b, &c) != 3) return true;
        // The negated test refuses NaN as well as zero and negative values, ahead of the division.
        if (!(ts > 0.0)) {
            zrerr().set("ts was <=0 in material %s\n", name);
            return true;
        }
        radRecombA = 1.0 / ts;
        radRecombB = b;
        radRecombC = c * 1e12;
        return true;
    }
    if (is("NRADRECOMB")) {
        // Zero serves as the mark that RADRECOMB has not been given.
        if (radRecombA == 0.0) {
            zrerr().set("must define RADRECOMB before NRADRECOMB in %s", name);
            return true;
        }
        double ts, b, c;
        if (std::fscanf(f, "%lf%lf%lf", &ts, &b, &c) != 3) return true;
        if (!(ts > 0.0)) {
            zrerr().set("ts was <=0 in %s\n", name);
            return true;
        }
        // The sums are taken at this point: ts = 2 here after ts = 4 in RADRECOMB gives 0.5 + 0.25
        // = 0.75. A RADRECOMB that comes later does not update them.
        recombA = 1.0 / ts + radRecombA;
        recombB = b + radRecombB;
        recombC = c * 1e12 + radRecombC;
        return true;
    }
    if (is("DIFFUSION")) {
        double d, b;
        if (std::fscanf(f, "%lf%lf", &d, &b) == 2) {
            diffusionD = d / 10000.0;
            diffusionB = b * 1e8;
        }
        return true;
    }
    // Keywords with one number and a fixed factor need only a row here: YOUNGS_MODULUS 70 stores
    // 7e10. The rows point into this object, so the table is built on each call and cannot be
    // static. A number that cannot be read leaves its field unchanged.
    struct Scalar {
        const char* kw;
        double* field;
        double scale;
    } const scalars[] = {{"LEF", &lef, 1.0},
                         {"RHO", &rho, 1.0},
                         {"GAIN_EPS", &gainEps, 1e12},
                         {"T_EPS", &tEps, 0.001},
                         {"YOUNGS_MODULUS", &youngsModulus, 1e9},
                         {"POISSON_RATIO", &poissonRatio, 1.0},
                         {"THERM_EXPANSION", &thermExpansion, 1.0}};
    for (const Scalar& s : scalars)
        if (is(s.kw)) {
            if (std::fscanf(f, "%lf", &v) == 1) *s.field = v * s.scale;
            return true;
        }
    return false;
}
