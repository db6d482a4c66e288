/*
 * Converts effective-index settings between three forms: the parameter text, a dimension with its
 * NEPOptions, and the int records on a mode. SolverParms2EFFIDX is the one reader of the text;
 * limiting, checksum and description go through it, so they work on parsed values with the
 * defaults filled in. EffIdx2SolverParms writes the text back, in the V3 form alone.
 * EffIdxSetModeData and EffIdxGetModeData share fixed positions in engineIntsB, and the readers of
 * the records first ask HasRecords whether the arrays have the expected shape.
 */
#include "tessolan/eim/eimparms.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "zrcore/base/zrerror.h"

namespace {

// The first word of a text, cut at 8 characters: only "V1" to "V3" mean
// anything, so a longer word is just "any other word".
std::string FirstWord(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    std::string w;
    while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') {
        if (w.size() < 8) w += *s;
        ++s;
    }
    return w;
}

// Every accepted parse starts from these values, so a short text leaves the numbers it lacks at
// their defaults.
void ResetOptions(NEPOptions& gen)
{
    gen.sampleXRES = 300;
    gen.sampleYRES = 300;
    gen.profileXRES = 15;
    gen.profileYRES = 25;
    gen.nxHint = 5;
    gen.nyHint = 5;
    gen.genMode = NEPOptions::GEN_PERELEMENT;
    gen.DropCachedBlock();
}

// Bounds are checked as well as sizes, because the readers use fixed positions counted from 1.
bool HasRecords(const wgEval& mode)
{
    const Array1d<int32_t>&a = mode.engineIntsA, &b = mode.engineIntsB;
    return a.alloced() && b.alloced() && a.get_lbd() == 1 && b.get_lbd() == 1 && b.get_dim() == wgEIM_MODE_DATA &&
           a.get_dim() == wgEIM_MODE_INTS;
}

// A double in two consecutive ints, native byte order.
void PutDouble(Array1d<int32_t>& a, int at, double v) { std::memcpy(&a[at], &v, sizeof v); }
double GetDouble(const Array1d<int32_t>& a, int at)
{
    double v;
    std::memcpy(&v, &a[at], sizeof v);
    return v;
}

// Takes five ints: for at = 2 the type is in 2, pmlpar in 3 and 4, impedance in 5 and 6, so the
// next condition starts at 7. GetBC reads the same places; change both together.
void PutBC(Array1d<int32_t>& a, int at, const wgBCpars& bc)
{
    wgBCrecord r;
    bc.GetValues(r);
    a[at] = r.type;
    PutDouble(a, at + 1, r.pmlpar);
    PutDouble(a, at + 3, r.impedance);
}

void GetBC(const Array1d<int32_t>& a, int at, wgBCpars& bc, int kind)
{
    wgBCrecord r;
    r.type = a[at];
    r.pmlpar = GetDouble(a, at + 1);
    r.impedance = GetDouble(a, at + 3);
    bc.SetValues(r, kind);
}

int Dimension(const wgSolverParms& sp)
{
    int dimension = 0;
    NEPOptions gen;
    SolverParms2EFFIDX(sp, dimension, gen);
    return dimension;
}

}  // namespace

bool SolverParms2EFFIDX(const wgSolverParms& sp, int& dimension, NEPOptions& gen)
{
    if ((sp.solvid & wgSOLVER_FAMILY_MASK) != wgEIM_FAMILY) {
        CodeError("SolverParms2EFFIDX", "effidxcecomm", 165);
        return false;
    }
    ResetOptions(gen);
    dimension = 0;
    const char* text = sp.buff.Chars();
    const std::string word = FirstWord(text);
    if (word.empty() || word[0] != 'V') return true;
    int v[8] = {};
    if (word == "V1") {
        // The suppressed %*s is not counted, so n is the count of numbers alone and n + 1 >= 5
        // asks for all four. If n is -1, the loop and the test both treat it as no numbers.
        const int n = std::sscanf(text, " %*s %d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
        int32_t* to[4] = {&gen.sampleXRES, &gen.sampleYRES, &gen.profileXRES, &gen.profileYRES};
        for (int i = 0; i < n && i < 4; ++i) *to[i] = v[i];
        return n + 1 >= 5;
    }
    if (word == "V2") {
        const int n = std::sscanf(text, " %*s %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        int32_t* to[4] = {&gen.sampleXRES, &gen.sampleYRES, &gen.profileXRES, &gen.profileYRES};
        for (int i = 0; i < n && i < 4; ++i) *to[i] = v[i];
        if (n >= 5) dimension = v[4];
        if (n >= 6) gen.genMode = v[5];
        return n + 1 >= 7;
    }
    if (word == "V3") {
        const int n =
            std::sscanf(text, " %*s %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        // The dimension comes first here, so v[i] goes to to[i - 1]. "V3 1 400 200" sets dimension
        // 1, sampleXRES 400 and sampleYRES 200, keeps the other defaults and returns false, as n +
        // 1 is 4.
        if (n >= 1) dimension = v[0];
        int32_t* to[7] = {&gen.sampleXRES, &gen.sampleYRES, &gen.profileXRES, &gen.profileYRES,
                          &gen.genMode,    &gen.nxHint,     &gen.nyHint};
        for (int i = 1; i < n && i < 8; ++i) *to[i - 1] = v[i];
        return n + 1 >= 9;
    }
    return true;
}

void EffIdxGenOptions(const wgSolverParms& sp, int& dimension, NEPOptions& gen)
{
    SolverParms2EFFIDX(sp, dimension, gen);
}

void EffIdx2SolverParms(wgSolverParms& sp, int dimension, const NEPOptions& gen)
{
    // Eight 32-bit ints of at most 11 characters, each with a space, and "V3" need 98 characters,
    // so the text is not cut.
    char text[160];
    std::snprintf(text, sizeof text, "V3 %d %d %d %d %d %d %d %d", dimension, int(gen.sampleXRES), int(gen.sampleYRES),
                  int(gen.profileXRES), int(gen.profileYRES), int(gen.genMode), int(gen.nxHint), int(gen.nyHint));
    sp.buff = text;
}

bool EffIdxGetModeData(wgBCpars& left, wgBCpars& right, wgBCpars& top, wgBCpars& bottom, int& vord, const wgEval& mode,
                       int kind)
{
    if (!HasRecords(mode)) return false;
    vord = mode.engineIntsA[1];
    GetBC(mode.engineIntsB, 2, left, kind);
    GetBC(mode.engineIntsB, 7, right, kind);
    // Bottom is stored before top, the reverse of the argument order here. EffIdxSetModeData takes
    // bottom first, and a swap would still compile.
    GetBC(mode.engineIntsB, 12, bottom, kind);
    GetBC(mode.engineIntsB, 17, top, kind);
    return true;
}

void EffIdxSetModeData(wgEval& mode, int dimension, const wgBCpars& left, const wgBCpars& right, const wgBCpars& bottom,
                       const wgBCpars& top, const std::complex<double>& aux, double dominantLayer)
{
    Array1d<int32_t>& d = mode.engineIntsB;
    d.alloc(1, wgEIM_MODE_DATA);
    for (int i = 1; i <= wgEIM_MODE_DATA; ++i) d[i] = 0;
    d[1] = dimension;
    PutBC(d, 2, left);
    PutBC(d, 7, right);
    PutBC(d, 12, bottom);
    PutBC(d, 17, top);
    // The two doubles of aux fill 22 to 25; the last double takes 26 and 27, the end of the array.
    std::memcpy(&d[22], &aux, sizeof aux);
    PutDouble(d, 26, dominantLayer);
}

bool EffIdxParmsEqual(const wgSolverParms& a, const wgSolverParms& b) { return a.BasicEquals(b); }

void EffIdxParmsLimit(wgSolverParms& sp, bool force1D)
{
    if (sp.solvid == 0 && sp.GetParent()) return;
    int dimension = 0;
    NEPOptions gen;
    SolverParms2EFFIDX(sp, dimension, gen);
    // Without force1D just 1 and 2 survive: 3 or -1 becomes 0.
    if (force1D)
        dimension = 1;
    else if (dimension != 1 && dimension != 2)
        dimension = 0;
    EffIdx2SolverParms(sp, dimension, gen);
}

CheckSum EffIdxParmsCheckSum(const wgSolverParms& sp, bool)
{
    CheckSum c;
    c.Append(sp.lambda.GetValue());
    c.Append(int(sp.solvid));
    int dimension = 0;
    NEPOptions gen;
    // Summing parsed values gives an empty text and "V1 300 300 15 25" the same sum when
    // wavelength and solvid agree.
    SolverParms2EFFIDX(sp, dimension, gen);
    c.Append(dimension);
    c.Append(int(gen.sampleXRES));
    c.Append(int(gen.sampleYRES));
    c.Append(int(gen.profileXRES));
    c.Append(int(gen.profileYRES));
    c.Append(int(gen.genMode));
    return c;
}

void EffIdxParmsPublish(wgEval& mode)
{
    // Each mode publishes its own records, so two modes published one after
    // the other do not show each other's values.
    if (!HasRecords(mode)) return;
    mode.PublishVar("dimension", mode.engineIntsB[1], "dimension used (1d horiz, 1d vert, 2d)", true);
    mode.PublishVar("vord", mode.engineIntsA[1], "vertical order", true);
}

ZRString EffIdxParmsDescribe(const wgEval& mode)
{
    int dimension = Dimension(mode.solverParms);
    wgBCpars l, r, t, b;
    int vord = 0;
    // The result is not tested: without records the four conditions are described in their
    // default-constructed state.
    EffIdxGetModeData(l, r, t, b, vord, mode, 2);
    static const char* const names[3] = {"3D", "2D-XZ", "2D-YZ"};
    // Keeps the index inside names: 5 becomes 2 and -1 becomes 0. The value comes from the
    // parameter text, not from the mode's record.
    dimension = dimension < 0 ? 0 : (dimension > 2 ? 2 : dimension);
    const std::string text =
        std::string("       lhsBC: ") + l.GetDescription().Chars() + "\n       rhsBC: " + r.GetDescription().Chars() +
        "\n       topBC: " + t.GetDescription().Chars() + "\n       botBC: " + b.GetDescription().Chars() +
        "\n   dimension: " + names[dimension] + "\n";
    return ZRString(text.c_str());
}

bool EffIdxSpecialCompleteOK(const wgSolverParms& a, const wgSolverParms& b, double t1, double t2, double, double)
{
    if (((a.solvid ^ b.solvid) & wgSOLVER_COMPLEX) || std::fabs(t1) > 1e-6 || std::fabs(t2) > 1e-6) return false;
    const int da = Dimension(a), db = Dimension(b);
    // The order of a and b matters: dimension 0 in a ends the test quietly, while 1 in a with 0 or
    // 2 in b also sets the error.
    if (da == 0) return false;
    if (da == db) return true;
    zrerr().set("Trying to use EIX modes with mixed dimension\n");
    return false;
}
