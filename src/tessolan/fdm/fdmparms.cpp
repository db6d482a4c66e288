/*
 * Converts between the parameter text of a solver record and six grid settings, and between a
 * stored mode's integer arrays and its walls. One reader and one writer, the long overloads of
 * SolverParms2FDM and FDM2SolverParms, carry the text: tests, checksum and description read it,
 * while limiting and the mode-list update read, change and write it back whole. The reader leaves
 * defaults in its outputs after a failure, and some callers rely on this. Walls take a separate
 * path, packed by PutEvalBCs and unpacked by GetEvalBCs.
 */
#include "tessolan/fdm/fdmparms.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrstring.h"

// Bits outside the mask do not matter: with the mask 0x387 given in the header, id 0x17 leaves 7
// and passes, while 0x87 leaves 0x87 and fails.
bool fdmIsFDMFamily(int solvid) { return (solvid & wgSOLVER_FAMILY_MASK) == 7; }

namespace {

bool ActiveFDM(const wgSolverParms& p)
{
    if (p.solvid == 0 && p.GetParent()) return false;
    return fdmIsFDMFamily(p.solvid);
}

}  // namespace

bool SolverParms2FDM(const wgSolverParms& params, int& nxres, int& nyres, int& dimension, int& pol, double& rixTol,
                     int& overSample, bool report)
{
    const fdmParms d;
    nxres = d.nxres;
    nyres = d.nyres;
    dimension = d.dimension;
    pol = d.pol;
    rixTol = d.rixTol;
    overSample = d.overSample;
    if (!ActiveFDM(params)) {
        ZRCODEERROR("SolverParms2FDM");
        return false;
    }
    const char* text = params.buff;
    // The tag is read bounded: a longer first word is simply not "V1".
    char tag[8] = {0};
    if (sscanf(text, "%7s", tag) != 1 || strcmp(tag, "V1") != 0) return false;
    // Then up to six numbers, each read whole: a word that is no number of
    // its kind (a count beyond the integers, "1e12", "12abc") is refused
    // with the text as given, never wrapped or cut to a neighbour's value.
    int a = nxres, b = nyres, c = dimension, e = pol, g = overSample;
    double f = rixTol;
    int* ints[6] = {&a, &b, &c, &e, nullptr, &g};
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    p += 2;  // "V1"
    int n = 0;
    for (; n < 6; ++n) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        // A text may stop early: "V1 200 100" ends with n = 2 and keeps dimension 0, pol 3, rixTol
        // 1e-4 and overSample 16. Words after the sixth are not looked at.
        if (!*p) break;
        const char* w = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        const std::string word(w, size_t(p - w));
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good word.
        errno = 0;
        if (ints[n]) {
            const long long v = strtoll(word.c_str(), &end, 10);
            // 3000000000 fits a long long and raises no ERANGE; the int limits are what stop it.
            if (end == word.c_str() || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
                if (report)
                    zrerr().set("FDM Solver: the solver text \"%s\" holds \"%s\" where a whole number is wanted\n",
                                text, word.c_str());
                return false;
            }
            *ints[n] = int(v);
        } else {
            const double v = strtod(word.c_str(), &end);
            // strtod accepts "inf" and "nan" and returns infinity on overflow; the finite test
            // refuses all three.
            if (end == word.c_str() || *end || !std::isfinite(v)) {
                if (report)
                    zrerr().set("FDM Solver: the solver text \"%s\" holds \"%s\" where a number is wanted\n", text,
                                word.c_str());
                return false;
            }
            f = v;
        }
    }
    if (n < 2) return false;
    nxres = a;
    nyres = b;
    dimension = c;
    pol = e;
    rixTol = f;
    overSample = g;
    return true;
}

bool SolverParms2FDM(const wgSolverParms& params, fdmParms& out, bool report)
{
    return SolverParms2FDM(params, out.nxres, out.nyres, out.dimension, out.pol, out.rixTol, out.overSample, report);
}

void FDM2SolverParms(wgSolverParms& params, int nxres, int nyres, int dimension, int pol, double rixTol, int overSample)
{
    char buf[160];
    // A nyres of 2, which FDMParmsLimit lets through, is therefore stored as 4.
    snprintf(buf, sizeof buf, "V1 %d %d %d %d %s %d", nxres, nyres < 4 ? 4 : nyres, dimension, pol,
             zrWriteNumber<double>(rixTol).Chars(), overSample);
    params.buff = buf;
    if (dimension != 0) {
        params.hsymmetry = 0;
        params.vsymmetry = 0;
    }
}

void FDM2SolverParms(wgSolverParms& params, const fdmParms& p)
{
    FDM2SolverParms(params, p.nxres, p.nyres, p.dimension, p.pol, p.rixTol, p.overSample);
}

void ZidodParms2FDM(wgSolverParms& params, const wgZidodParms& zidod, bool report)
{
    if (!ActiveFDM(params)) {
        ZRCODEERROR("");
        return;
    }
    fdmParms p;
    // The result is ignored: after a text that does not read, p holds the defaults, and the write
    // below replaces the text with them plus the new grid.
    SolverParms2FDM(params, p, report);
    p.nxres = zidod.nx;
    p.nyres = zidod.ny;
    // mintefrac is truncated before the test: 49.9 becomes 49 and gives pol 2, while 50 gives pol
    // 1. Dimension 0 keeps the pol it had.
    if (p.dimension == 1 || p.dimension == 2) p.pol = int(zidod.mintefrac) < 50 ? 2 : 1;
    FDM2SolverParms(params, p);
}

namespace {

// First entry of each side's block: left, bottom, right, top.
constexpr int kBlockAt[4] = {3, 8, 13, 18};

// Entry numbers count from 1 whatever lower bound the array has: at = 8 starts at a[7] for bound 0
// and at a[8] for bound 1. Five ints fill 20 bytes, so BYTES must be no smaller than that.
wgBCrecord ReadBlock(const Array1d<int32_t>& a, int at)
{
    unsigned char bytes[wgBCrecord::BYTES];
    for (int k = 0; k < 5; ++k) {
        const int32_t v = a[a.get_lbd() + at - 1 + k];
        std::memcpy(bytes + 4 * k, &v, 4);
    }
    return wgBCrecord::Unpack(bytes);
}

}  // namespace

void PutEvalBCs(wgEval& mode, const wgBCpars* lhs, const wgBCpars* rhs, const wgBCpars* top, const wgBCpars* bottom,
                int hWall, int vWall)
{
    Array1d<int32_t>& a = mode.engineIntsA;
    a.alloc(1, fdmModeInts);
    for (int k = 1; k <= fdmModeInts; ++k) a[k] = 0;
    a[1] = hWall;
    a[2] = vWall;
    // Sides are listed in the order of kBlockAt, which differs from the parameter order;
    // GetEvalBCs lists them the same way, and the two must change together.
    const wgBCpars* sides[4] = {lhs, bottom, rhs, top};
    for (int s = 0; s < 4; ++s) {
        if (!sides[s]) continue;
        wgBCrecord r;
        sides[s]->GetValues(r);
        unsigned char bytes[wgBCrecord::BYTES];
        r.Pack(bytes);
        for (int k = 0; k < 5; ++k) std::memcpy(&a[kBlockAt[s] + k], bytes + 4 * k, 4);
    }
}

bool GetEvalBCs(wgBCpars* lhs, wgBCpars* rhs, wgBCpars* top, wgBCpars* bottom, int& hWall, int& vWall,
                const wgEval& mode, int kind)
{
    const Array1d<int32_t>& a = mode.engineIntsA;
    if (!a.alloced() || a.get_dim() < fdmModeInts) return false;
    hWall = a[a.get_lbd()];
    vWall = a[a.get_lbd() + 1];
    wgBCpars* sides[4] = {lhs, bottom, rhs, top};
    const bool forced[4] = {false, false, hWall != 0, vWall != 0};
    for (int s = 0; s < 4; ++s)
        if (sides[s] && (sides[s]->type.GetValue() < 1 || forced[s]))
            sides[s]->SetValues(ReadBlock(a, kBlockAt[s]), kind);
    return true;
}

bool FDMParmsValid(const wgSolverParms& params)
{
    fdmParms p;
    if (!SolverParms2FDM(params, p, false)) return false;
    // An error already pending on the thread's record also makes the settings invalid, even if
    // this text reads well.
    return int(zrerr()) == 0 && p.nxres >= 1 && p.nyres >= 1;
}

bool FDMParmsEqual(const wgSolverParms& a, const wgSolverParms& b)
{
    if (!a.BasicEquals(b)) return false;
    fdmParms pa, pb;
    // A comparison reports nothing: a text that does not read is unequal.
    if (!SolverParms2FDM(a, pa, false) || !SolverParms2FDM(b, pb, false)) return false;
    if (int(zrerr()) != 0) return false;
    return pa.nxres == pb.nxres && pa.nyres == pb.nyres && pa.dimension == pb.dimension && pa.pol == pb.pol &&
           pa.rixTol == pb.rixTol && a.hsymmetry == b.hsymmetry && a.vsymmetry == b.vsymmetry;
}

void FDMParmsLimit(wgSolverParms& params, bool force1D)
{
    if (params.solvid == 0 && params.GetParent()) return;
    fdmParms p;
    // A record of another family skips the read, so the defaults are limited and written into its
    // text.
    if (fdmIsFDMFamily(params.solvid)) SolverParms2FDM(params, p);
    Limit(p.nxres, 2, 4000);
    Limit(p.nyres, 2, 4000);
    Limit(p.rixTol, 1e-6, 0.1);
    Limit(p.overSample, 2, 64);
    // The text's pol is replaced whatever it was; the header counts 3 or more as vectorial.
    p.pol = 100;
    if (force1D) p.dimension = 1;
    FDM2SolverParms(params, p);
}

CheckSum FDMParmsCheckSum(const wgSolverParms& params, bool /*all*/)
{
    fdmParms p;
    if (!SolverParms2FDM(params, p)) return CheckSum();
    CheckSum c;
    c.Append(double(params.lambda));
    c.Append(int(params.solvid));
    c.Append(p.nxres);
    c.Append(p.nyres);
    c.Append(p.dimension);
    c.Append(p.pol);
    c.Append(double(params.hcurv));
    c.Append(int(params.hsymmetry));
    c.Append(int(params.vsymmetry));
    c.Append(p.rixTol);
    c.Append(p.overSample);
    return c;
}

bool FDMSpecialCompleteOK(const wgSolverParms& a, const wgSolverParms& b, double d1, double d2, double d3, double d4)
{
    if ((a.solvid ^ b.solvid) & wgSOLVER_COMPLEX) return false;
    // The finite test is needed because a NaN compares false with > and would otherwise pass as
    // small.
    for (double d : {d1, d2, d3, d4})
        if (!std::isfinite(d) || std::fabs(d) > 1e-6) return false;
    fdmParms pa, pb;
    // A comparison reports nothing: a text that does not read is unequal.
    if (!SolverParms2FDM(a, pa, false) || !SolverParms2FDM(b, pb, false)) return false;
    if (pa.dimension != pb.dimension || pa.pol != pb.pol) return false;
    // A one-dimensional run ignores the grid size of the other direction: with dimension 1, 200 by
    // 90 matches 200 by 120.
    if (pa.dimension != 2 && pa.nxres != pb.nxres) return false;
    if (pa.dimension != 1 && pa.nyres != pb.nyres) return false;
    return true;
}

void FDMParmsGetGenOptions(const wgSolverParms& params, int& dimension, NEPOptions& options)
{
    fdmParms p;
    dimension = fdmIsFDMFamily(params.solvid) && SolverParms2FDM(params, p) ? p.dimension : 0;
    options = NEPOptions();
    options.DropCachedBlock();
}

void FDMParmsPublish(wgEval& mode)
{
    Array1d<int32_t>& r = mode.engineIntsB;
    // The entries below are addressed from 1 directly, so unlike GetEvalBCs this needs a lower
    // bound of exactly 1.
    if (!r.alloced() || r.get_lbd() != 1 || r.get_dim() < 6) return;
    mode.PublishVar("nxres", r[1], "horizontal grid size", true);
    mode.PublishVar("nyres", r[2], "vertical grid size", true);
    // Entries 3 and 4 hold the tolerance's eight bytes (8-byte aligned:
    // the record's storage starts aligned and entry 3 is 8 bytes in).
    mode.PublishVar("rixTol", *reinterpret_cast<double*>(&r[3]), "tolerance of RIX sampling", true);
    mode.PublishVar("overSample", r[5], "oversampling rate (>2)", true);
    mode.PublishVar("dimension", r[6], "dimension used (1d horiz, 1d vert, 2d)", true);
}

ZRString FDMParmsDescribe(const wgEval& mode)
{
    fdmParms p;
    if (fdmIsFDMFamily(mode.solverParms.solvid)) SolverParms2FDM(mode.solverParms, p);
    // Fresh walls (type unset) take every block of the mode's record; a
    // mode without the record shows unset walls.
    wgBCpars walls[4];  // left, right, bottom, top
    for (wgBCpars& w : walls) {
        w.type = 0;
        w.pmlpar = 0.0;
        w.impedance = 0.0;
    }
    int hWall = 0, vWall = 0;
    // The walls array runs left, right, bottom, top while the parameters put top before bottom,
    // hence index 3 before 2.
    GetEvalBCs(&walls[0], &walls[1], &walls[3], &walls[2], hWall, vWall, mode, 2);
    static const char* const names[3] = {"3D", "2D-XZ", "2D-YZ"};
    // The reader does not limit dimension, so this keeps the index within names: 7 shows as 2D-YZ
    // and -1 as 3D.
    const int d = p.dimension < 0 ? 0 : (p.dimension > 2 ? 2 : p.dimension);
    ZRString text;
    text.sprintf(
        "       lhsBC: %s\n       rhsBC: %s\n       topBC: %s\n       botBC: %s\n   dimension: %s\n       nxres: "
        "%d\n       nyres: %d\n       hCurv: %.7g\n",
        walls[0].GetDescription().Chars(), walls[1].GetDescription().Chars(), walls[3].GetDescription().Chars(),
        walls[2].GetDescription().Chars(), names[d], p.nxres, p.nyres, double(mode.solverParms.hcurv));
    return text;
}
