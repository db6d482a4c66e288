/*
 * Converts the film mode matching solver's settings between their text and numbers, and supplies
 * the registry operations built on them. SolverParms2FMM is the single reader of the text and
 * FMM2SolverParms the single writer; validity, comparison, limiting, checksum and description all
 * work on the parsed values. It raises a code error for a solver of another family, so several
 * callers test FMMIsFamily first. FMMParmsPublish and the boundary texts of FMMParmsDescribe
 * instead read integer records stored in the mode. FMMSolverOps gathers the operations into one
 * table.
 */
#include "tessolan/fmm/fmmparms.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/engines/wgclocale.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"

namespace {

constexpr int kMaxWord = 99;  // the first word is read into a 100-byte buffer

// Blank-delimited words of text; the first one is cut at kMaxWord bytes
// exactly as a bounded scan of it would cut it (the rest of a longer word
// then starts the next item, which fails to read as a number).
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> out;
    const char* p = text ? text : "";
    while (*p) {
        while (*p && std::isspace((unsigned char)*p)) ++p;
        // Without this, trailing blanks would add an empty word.
        if (!*p) break;
        const char* q = p;
        while (*q && !std::isspace((unsigned char)*q)) ++q;
        size_t len = size_t(q - p);
        // Only the first word is cut. One of 120 characters becomes a word of 99 and a second of
        // 21.
        if (out.empty() && len > size_t(kMaxWord)) {
            out.emplace_back(p, size_t(kMaxWord));
            p += kMaxWord;
            continue;
        }
        out.emplace_back(p, len);
        p = q;
    }
    return out;
}

// A whole word as an int / a double in the C locale.  A scan stops at the
// first item that does not read, so trailing garbage in a word fails it.
bool ToInt(const std::string& w, int& v)
{
    errno = 0;
    char* end = nullptr;
    const long r = std::strtol(w.c_str(), &end, 10);
    // The explicit bounds matter where long has 64 bits, since strtol then accepts values that an
    // int cannot hold. "12x" fails because end stops at the x.
    if (end == w.c_str() || *end || errno == ERANGE || r > 2147483647L || r < -2147483647L - 1) return false;
    v = int(r);
    return true;
}

bool ToDouble(const std::string& w, double& v)
{
    // strtod takes its decimal point from the current locale, so the scope must be in place before
    // the call.
    wgCLocaleScope c;
    errno = 0;
    char* end = nullptr;
    const double r = std::strtod(w.c_str(), &end);
    // The finiteness test rejects "inf" and "nan" as well as numbers that overflow.
    if (end == w.c_str() || *end || !std::isfinite(r)) return false;
    v = r;
    return true;
}

struct Parsed {
    int nmode = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions opt;
    bool ok = false;
};

Parsed Parse(const wgSolverParms& p)
{
    Parsed r;
    // The result can be dropped because a failed read leaves nmode at 0, which FMMParmsValid
    // refuses.
    SolverParms2FMM(p, r.nmode, r.mmatch, r.inverseMM, r.opt);
    r.ok = r.nmode != 0 || r.mmatch != 0 || r.inverseMM != 0;
    return r;
}

}  // namespace

bool FMMIsFamily(int solvid) { return (solvid & wgSOLVER_FAMILY_MASK) == 1; }

bool SolverParms2FMM(const wgSolverParms& parms, int& nmode, double& mmatch, int& inverseMM, FMMGenOptions& options)
{
    if (!FMMIsFamily(parms.solvid)) {
        CodeError("SolverParms2FMM", "wx/tessolan/fmmcecomm", 118);
        return false;
    }
    // Reset before parsing, so each option the text does not supply ends at its default.
    options = FMMGenOptions();
    const std::vector<std::string> w = Words(parms.buff.Chars());
    const std::string first = w.empty() ? std::string() : w[0];
    int n = 0, inv = 0;
    double mm = 0;
    // Empty text also takes this branch and fails its word count.
    if (first.empty() || first[0] != 'V') {
        // The bare form: "nmode mmatch ".
        if (w.size() >= 2 && ToInt(w[0], n) && ToDouble(w[1], mm)) {
            // Outputs are set only once both words have been read; further words are ignored. "30
            // 0.01" gives nmode 30 and mmatch 0.01.
            nmode = n;
            mmatch = mm;
            inverseMM = 1;
            return true;
        }
        nmode = 0;
        mmatch = 0;
        inverseMM = 1;
        return false;
    }
    const bool v1 = first == "V1", v2 = first == "V2";
    if ((v1 || v2) && w.size() >= 4 && ToInt(w[1], n) && ToDouble(w[2], mm) && ToInt(w[3], inv)) {
        nmode = n;
        mmatch = mm;
        inverseMM = inv;
        if (v2) {
            // Options in the text's order; the first that does not read
            // ends the scan and the rest keep their defaults.
            int* order[7] = {&options.sampleXRES, &options.sampleYRES, &options.profileXRES, &options.profileYRES,
                             &options.genMode,    &options.nxHint,     &options.nyHint};
            // The targets must stay in the order FMM2SolverParms writes, where genMode comes
            // before the hints, unlike in the struct. "V2 30 0 1 200 x 10" sets sampleXRES to 200,
            // stops at x and still succeeds.
            for (size_t k = 0; k < 7 && 4 + k < w.size(); ++k) {
                int v = 0;
                if (!ToInt(w[4 + k], v)) break;
                *order[k] = v;
            }
        }
        return true;
    }
    nmode = 0;
    mmatch = 0;
    inverseMM = 0;
    return false;
}

void FMM2SolverParms(wgSolverParms& parms, int nmode, double mmatch, int inverseMM, const FMMGenOptions& o)
{
    char buf[400];
    wgCLocaleScope c;
    // The temporary string from zrWriteNumber lives until the end of this statement, so its
    // Chars() pointer must not be kept beyond it.
    std::snprintf(buf, sizeof buf, "V2 %d %s %d %d %d %d %d %d %d %d", nmode, zrWriteNumber<double>(mmatch).Chars(),
                  inverseMM, o.sampleXRES, o.sampleYRES, o.profileXRES, o.profileYRES, o.genMode, o.nxHint, o.nyHint);
    parms.buff = ZRString(buf);
}

bool FMMParmsValid(const wgSolverParms& parms)
{
    const Parsed r = Parse(parms);
    // zrerr is shared, so an error already pending before the call also makes the answer false.
    if (zrerr() != 0) return false;
    return r.nmode > 0 && r.mmatch >= 0 && r.inverseMM >= 0;
}

bool FMMParmsEqual(const wgSolverParms& a, const wgSolverParms& b)
{
    if (!a.BasicEquals(b)) return false;
    const Parsed pa = Parse(a), pb = Parse(b);
    if (zrerr() != 0) return false;
    // Parsed values are compared rather than texts, so the settings of "30 0" and "V1 30 0 1"
    // match. The two hints take no part, nor do they enter the checksum.
    return pa.nmode == pb.nmode && pa.mmatch == pb.mmatch && pa.inverseMM == pb.inverseMM &&
           pa.opt.genMode == pb.opt.genMode && pa.opt.sampleXRES == pb.opt.sampleXRES &&
           pa.opt.sampleYRES == pb.opt.sampleYRES && pa.opt.profileXRES == pb.opt.profileXRES &&
           pa.opt.profileYRES == pb.opt.profileYRES && a.hcurv.GetValue() == b.hcurv.GetValue() &&
           a.hsymmetry == b.hsymmetry && a.vsymmetry == b.vsymmetry;
}

// Forces the solver id and the numbers into their permitted ranges, then rewrites the text in the
// V2 form even if no number changed.
void FMMParmsLimit(wgSolverParms& parms, bool)
{
    const wgSolverParms& active = parms.FindActive();
    const int inForce = active.solvid;
    int id = inForce;
    const int pol = id & wgSOLVER_OPTION_MASK;
    // Option bits other than exactly one of these three values, for instance 0x30, are replaced by
    // 0x40.
    if (pol != 0x10 && pol != 0x20 && pol != 0x40) id = (id & ~wgSOLVER_OPTION_MASK) | 0x40;
    if (id != inForce) parms.SetSolverId(id);
    // Parameters without a solver of their own but with a parent keep their text as it is.
    if (parms.solvid == 0 && parms.GetParent()) return;
    if (!FMMIsFamily(parms.solvid)) return;
    int nmode = 0, inv = 0;
    double mm = 0;
    FMMGenOptions o;
    SolverParms2FMM(parms, nmode, mm, inv, o);
    // An unreadable text arrives here with nmode 0 and so becomes 30 modes with mmatch 0,
    // inverseMM 1 and default options. A request for 20000 modes is cut to 10000.
    if (nmode <= 0) nmode = 30;
    if (nmode > kFMMMaxModes) nmode = kFMMMaxModes;
    if (mm < 0) mm = 0;
    if (inv < 1 || inv > 2) inv = 1;
    FMM2SolverParms(parms, nmode, mm, inv, o);
}

CheckSum FMMParmsCheckSum(const wgSolverParms& parms, bool withMmatch)
{
    CheckSum c;
    int nmode = 0, inv = 0;
    double mm = 0;
    FMMGenOptions o;
    // For another family the zeros and default options above go into the sum, and no code error is
    // raised.
    if (FMMIsFamily(parms.solvid)) SolverParms2FMM(parms, nmode, mm, inv, o);
    c.Append(parms.lambda.GetValue());
    c.Append(int(parms.solvid));
    c.Append(nmode);
    // Leaving mmatch out lets settings that differ only in it share a checksum.
    if (withMmatch) c.Append(mm);
    c.Append(o.sampleXRES);
    c.Append(o.sampleYRES);
    c.Append(o.profileXRES);
    c.Append(o.profileYRES);
    c.Append(o.genMode);
    c.Append(parms.hcurv.GetValue());
    c.Append(int(parms.hsymmetry));
    c.Append(int(parms.vsymmetry));
    return c;
}

void FMMParmsPublish(wgEval& mode)
{
    // The values are the mode's own record (nmode, then mmatch in the 8
    // bytes of entries 3 and 4), so every mode shows what it was found with.
    Array1d<int32_t>& r = mode.engineIntsB;
    // Entries 1 to 4 must exist, since mmatch fills 3 and 4; a shorter record, or one not based at
    // 1, publishes nothing.
    if (r.get_dim() < 4 || r.get_lbd() != 1) return;
    int& nmode = r[1];
    mode.PublishVar("nmode", nmode, "number of 1d modes used in fmm solver", true);
    double* mm = reinterpret_cast<double*>(&r[3]);
    mode.PublishVar("mmatch", *mm, "mmatch used in fmm solver", true);
}

namespace {
// Reads one five-entry boundary record starting at a[at]: the type, then two doubles of two
// entries each. The records start at 3, 8, 13 and 18, so the last ends at 22, hence the size test.
// A shorter array gives the description of a default wgBCpars.
ZRString BCText(const Array1d<int32_t>& a, int at)
{
    wgBCpars bc;
    if (a.get_dim() >= 22 && a.get_lbd() == 1) {
        wgBCrecord rec;
        rec.type = a[at];
        // Copied bytewise because a double stored among 32-bit entries need not be aligned for
        // one.
        std::memcpy(&rec.impedance, &a[at + 1], sizeof(double));
        std::memcpy(&rec.pmlpar, &a[at + 3], sizeof(double));
        bc.SetValues(rec, 2);
    }
    return bc.GetDescription();
}
}  // namespace

ZRString FMMParmsDescribe(const wgEval& mode)
{
    const wgSolverParms& p = mode.solverParms;
    int nmode = 0, inv = 0;
    double mm = 0;
    FMMGenOptions o;
    // A mode of another family is described with nmode 0, mmatch 0 and inverseMM NO.
    if (FMMIsFamily(p.solvid)) SolverParms2FMM(p, nmode, mm, inv, o);
    const Array1d<int32_t>& a = mode.engineIntsA;
    const bool has = a.get_dim() >= 22 && a.get_lbd() == 1;
    const int h = has ? a[1] : 0, v = has ? a[2] : 0;
    std::string sym = std::string(wgSymmetryText(h, true)) + " " + wgSymmetryText(v, false);
    char buf[1200];
    wgCLocaleScope c;
    // The top boundary is printed before the bottom one although its record comes later in the
    // array. snprintf cuts a text that exceeds the buffer.
    std::snprintf(buf, sizeof buf,
                  "       lhsBC: %s\n       rhsBC: %s\n       topBC: %s\n       botBC: %s\n       nmode: %d\n      "
                  "mmatch: %.7g\n       hCurv: %.7g\n   inverseMM: %s\n    symmetry: %s\n",
                  BCText(a, 3).Chars(), BCText(a, 8).Chars(), BCText(a, 18).Chars(), BCText(a, 13).Chars(), nmode, mm,
                  p.hcurv.GetValue(), inv == 2 ? "YES" : "NO", sym.c_str());
    return ZRString(buf);
}

void FMMParmsGetGenOptions(const wgSolverParms& parms, int& dimension, NEPOptions& options)
{
    // A text in none of the forms gives the defaults, as the engine reads it.
    int nmode = 0, inv = 0;
    double mm = 0;
    FMMGenOptions o;
    // The family test comes first so that another solver's parameters yield defaults without a
    // code error.
    if (!FMMIsFamily(parms.solvid) || !SolverParms2FMM(parms, nmode, mm, inv, o)) o = FMMGenOptions();
    dimension = 0;
    // Starting from a fresh object clears whatever the caller's options held before.
    options = NEPOptions();
    options.sampleXRES = o.sampleXRES;
    options.sampleYRES = o.sampleYRES;
    options.profileXRES = o.profileXRES;
    options.profileYRES = o.profileYRES;
    options.nxHint = o.nxHint;
    options.nyHint = o.nyHint;
    options.genMode = o.genMode;
}

const wgSolverOps& FMMSolverOps()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const wgSolverOps ops = [] {
        // Operations not assigned below keep the entries of the null table.
        wgSolverOps o = wgNullSolverOps();
        o.isValid = FMMParmsValid;
        o.sameParms = FMMParmsEqual;
        o.limitParms = FMMParmsLimit;
        o.getGenOptions = FMMParmsGetGenOptions;
        o.checkSum = FMMParmsCheckSum;
        o.publishParms = FMMParmsPublish;
        o.describe = FMMParmsDescribe;
        return o;
    }();
    return ops;
}
