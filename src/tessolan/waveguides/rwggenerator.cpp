/*
 * Turns a waveguide into a rectangular one made of slices, each a stack of layers of constant
 * permittivity. Generate prepares the source, takes its size and picks a path by the guide's kind;
 * the path leaves its result in columns, which NEProfile2RWG writes out as slices of output. A
 * path either lays out a SegWGrid that FillProfile gives permittivities, or samples the guide
 * finely and has BoxAverage or AdaptiveMerge reduce the samples. Failures stay pending in zrerr,
 * which the long loops poll to stop early. Saved state holds the columns, so loading it rebuilds
 * output without sampling again.
 */
#include "tessolan/waveguides/rwggenerator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/project/zrprojnode.h"

namespace {
// One step of a long generation: the interface breathes (where the program
// has a run indicator, a press of its kill button shows here as error 503).
// True when an error is pending: the loop stops.
bool GenerationStep()
{
    // The hook may be null, and it is not called while an error is already pending.
    if (!zrerr() && zrProjectBreatheHook) zrProjectBreatheHook();
    return zrerr() != 0;
}
}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;

// |Re z| + |Im z|
double Dist1(const std::complex<double>& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// Up to n integers from text, each within [lo, hi]; false on anything else
// (a missing or malformed number, one out of range).
bool ReadInts(const char* text, int n, long lo, long hi, int32_t* out)
{
    // A null text counts as a missing line, so ReadTB can pass the result of gets() straight in.
    if (!text) return false;
    const char* p = text;
    for (int k = 0; k < n; ++k) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // end == p means that no digits were found. The range test comes before the narrowing
        // cast, so lo and hi have to fit in int32_t. Numbers read before a bad one are already in
        // out, which is why ReadTB reads into locals.
        if (end == p || errno == ERANGE || v < lo || v > hi) return false;
        out[k] = static_cast<int32_t>(v);
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    // After the n numbers only white space or a // remark may follow: with n = 2, "100 100 //
    // grid" passes and "100 100 7" fails.
    return *p == 0 || (p[0] == '/' && p[1] == '/');
}

// Copies the three diagonal entries of eps, which are indexed from 1, into the cell's array,
// indexed from 0. The unused fields are zeroed because OnSaveState writes cells as raw bytes, and
// these would otherwise be indeterminate.
void CellFromEps(WGRegionDataElt& c, const CStensor& eps, int cfseg)
{
    for (int k = 0; k < 3; ++k) c.eps[k] = eps[k + 1];
    c.cfseg = cfseg ? 1 : 0;
    c.padding = 0;
    c.reserved = 0;
}

// Index of the interval of boundaries start, start + l[0], ... holding v;
// values outside fall in the first or last interval.
int FindInterval(double start, const std::vector<double>& lengths, double v)
{
    // With start 0 and lengths {4, 6}, v = 3 gives 0 and v = 4 gives 1, since a value on a
    // boundary belongs to the interval above it; v = -1 gives 0 and v = 12 gives 1.
    double x = start;
    const int n = static_cast<int>(lengths.size());
    for (int i = 0; i < n; ++i) {
        x += lengths[static_cast<size_t>(i)];
        if (v < x) return i;
    }
    // An empty list gives -1, which callers would turn into a huge index by their cast to size_t,
    // so they have to rule it out first.
    return n - 1;
}

// nx x ny equal cells over the box (x0, y0) w x h, all sampled.
void UniformGrid(SegWGrid& g, int nx, int ny, double x0, double y0, double w, double h)
{
    // The null region marks the cells as ones FillProfile has to sample from the source.
    g.Resize(nx, ny);
    g.FillUniform(w / nx, x0, y0, h / ny, nullptr);
}

double Sum(const std::vector<double>& v)
{
    double s = 0;
    for (double d : v) s += d;
    return s;
}

// State-file items, read so that a damaged file never asks for more than
// it holds.
template <class T>
void Put(FILE* f, const T& v)
{
    // Writes the bytes in memory as they are, so T has to be trivially copyable and the file is
    // tied to this machine's sizes and byte order.
    std::fwrite(&v, sizeof(T), 1, f);
}

template <class T>
bool Get(FILE* f, T& v)
{
    return std::fread(&v, sizeof(T), 1, f) == 1;
}

// Bytes from the current position to the end of the file, or -1 when that can't be found out, as
// with a stream that can't seek. The position is put back before returning, so reading goes on
// where it was.
long long BytesLeft(FILE* f)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
    return static_cast<long long>(end) - here;
}

}  // namespace

// ============================================================ options

NEPOptions::NEPOptions(const NEPOptions& o)
    : sampleXRES(o.sampleXRES),
      sampleYRES(o.sampleYRES),
      profileXRES(o.profileXRES),
      profileYRES(o.profileYRES),
      nxHint(o.nxHint),
      nyHint(o.nyHint),
      genMode(o.genMode),
      cachedBlock(o.cachedBlock ? new TextBlock(*o.cachedBlock) : nullptr)
{}

// The text block is copied, not shared: each options object owns its own, and a pointer obtained
// from WriteTB of this object is invalid after an assignment from another one.
NEPOptions& NEPOptions::operator=(const NEPOptions& o)
{
    if (&o == this) return *this;
    sampleXRES = o.sampleXRES;
    sampleYRES = o.sampleYRES;
    profileXRES = o.profileXRES;
    profileYRES = o.profileYRES;
    nxHint = o.nxHint;
    nyHint = o.nyHint;
    genMode = o.genMode;
    cachedBlock.reset(o.cachedBlock ? new TextBlock(*o.cachedBlock) : nullptr);
    return *this;
}

NEPOptions::~NEPOptions() = default;

bool NEPOptions::operator==(const NEPOptions& o) const
{
    return genMode == o.genMode && sampleXRES == o.sampleXRES && sampleYRES == o.sampleYRES &&
           profileXRES == o.profileXRES && profileYRES == o.profileYRES;
}

// Reports the first bad value through zrerr and returns false. Generate relies on this for its
// divisors: the sample and profile counts are at least 1 once it has passed.
bool NEPOptions::Check() const
{
    // The product is formed in long long because two counts that are each in range could overflow
    // 32 bits when multiplied.
    if (sampleXRES < 1 || sampleYRES < 1 || sampleXRES > MAX_RES || sampleYRES > MAX_RES ||
        static_cast<long long>(sampleXRES) * sampleYRES > MAX_SAMPLES) {
        zrerr().set("generator sample grid %d x %d out of range (at most %lld points)\n", int(sampleXRES),
                    int(sampleYRES), MAX_SAMPLES);
        return false;
    }
    if (profileXRES < 1 || profileYRES < 1 || profileXRES > MAX_RES || profileYRES > MAX_RES) {
        zrerr().set("generator profile grid %d x %d out of range\n", int(profileXRES), int(profileYRES));
        return false;
    }
    // Hints are bounded only from above. A value below 1 counts as unset, which matters only when
    // ShapeGuidePath meets a shape with no hint of its own.
    if (nxHint > MAX_HINT || nyHint > MAX_HINT) {
        zrerr().set("generator hints %d x %d out of range\n", int(nxHint), int(nyHint));
        return false;
    }
    return true;
}

// Writes the options as text and keeps the block in cachedBlock. The caller gets a borrowed
// pointer, which lasts until the next WriteTB, a successful ReadTB, an assignment from another
// object or the end of this one.
TextBlock* NEPOptions::WriteTB()
{
    static const char* const tmpl =
        "begin <nep_options(1.1)>\n   0                    // genMode\n   100  100             // "
        "sampleXRES,sampleYRES\n   40   40              // profileXRES,profileYRES\nend\n";
    TextBlock t;
    t.LoadBlock(tmpl);
    std::unique_ptr<TextBlock> b(new TextBlock);
    b->StartWrite(getTextBlockSignature(), "", nullptr);
    // The template lends its remarks to the lines written next; its numbers are not the ones
    // written.
    b->setCommentSrc(&t);
    b->writeline("%-13d", int(genMode));
    b->writeline("%-6d %-6d", int(sampleXRES), int(sampleYRES));
    b->writeline("%-6d %-6d", int(profileXRES), int(profileYRES));
    b->writeline("%-6d %-6d", int(nxHint), int(nyHint));
    // t dies at the end of this call while b lives on, so b must not keep pointing to it.
    b->setCommentSrc(nullptr);
    b->EndWrite();
    cachedBlock = std::move(b);
    return cachedBlock.get();
}

// Reads into locals and copies them to the members only after the last check, so a failed read
// leaves the options as they were. The mode is checked loosely here; an unknown one is refused
// when the generator runs.
bool NEPOptions::ReadTB(TextBlock& block)
{
    const TBlockSig sig = getTextBlockSignature();
    // Both checks report through the error record and return true on a mismatch.
    if (block.eCheckType(sig.type) || block.eCheckVersion(sig.major, 0, sig.minor)) return false;
    block.GotoBody();
    // Blocks older than 1.2 are read without a hint line; h starts with the current hints, so
    // these then stay unchanged.
    const bool hints = block.VersionAtLeast(1, 2);
    int32_t mode = 0, s[2] = {0, 0}, p[2] = {0, 0}, h[2] = {nxHint, nyHint};
    // Names the first line that failed. The else-if chain stops reading there, so one bad line
    // gives one message rather than a string of follow-on errors.
    const char* what = nullptr;
    if (!ReadInts(block.gets(), 1, -1000000, 1000000, &mode))
        what = "genMode";
    else if (!ReadInts(block.gets(), 2, 1, MAX_RES, s))
        what = "sampleXRES,sampleYRES";
    else if (!ReadInts(block.gets(), 2, 1, MAX_RES, p))
        what = "profileXRES,profileYRES";
    else if (hints && !ReadInts(block.gets(), 2, -MAX_HINT, MAX_HINT, h))
        what = "nxHint,nyHint";
    block.EndRead();
    // Each count may pass alone while the grid is still too large, so the product gets its own
    // test, again in long long.
    if (!what && static_cast<long long>(s[0]) * s[1] > MAX_SAMPLES) what = "sampleXRES,sampleYRES";
    if (what) {
        SyntaxErr("nep_options: %s missing or out of range\n", what);
        return false;
    }
    genMode = mode;
    sampleXRES = s[0];
    sampleYRES = s[1];
    profileXRES = p[0];
    profileYRES = p[1];
    nxHint = h[0];
    nyHint = h[1];
    cachedBlock.reset(new TextBlock(block));
    return true;
}

// ============================================================ segment grids

void SegWGrid::Resize(int n, int m)
{
    // Negative counts are taken as 0. Old contents are dropped: the result has zero widths and
    // lengths and null regions, so a Resize has to be followed by FillUniform or by filling the
    // lists by hand.
    const size_t nc = static_cast<size_t>(std::max(n, 0));
    const size_t nm = static_cast<size_t>(std::max(m, 0));
    widths.assign(nc, 0.0);
    start = 0;
    columns.assign(nc, SegWList());
    for (SegWList& c : columns) c.lengths.assign(nm, 0.0);
    regions.assign(nc, std::vector<const wgRegion*>(nm, nullptr));
}

// Gives the existing columns one width and the existing rows one height; the counts come from an
// earlier Resize. The region pointer is stored, not owned, so r has to outlive the grid.
void SegWGrid::FillUniform(double w, double x0, double y0, double h, const wgRegion* r)
{
    start = x0;
    for (size_t i = 0; i < widths.size(); ++i) {
        widths[i] = w;
        columns[i].start = y0;
        for (double& l : columns[i].lengths) l = h;
        for (auto& p : regions[i]) p = r;
    }
}

void MergeBoundaries(SegWList& out, const SegWList& a, const SegWList& b, double tol, double lo, double hi)
{
    // With one list empty the other is taken as it is, without clipping or joining of slivers.
    if (a.n() == 0) {
        out = b;
        return;
    }
    if (b.n() == 0) {
        out = a;
        return;
    }
    SegWList r;
    r.start = std::max(std::min(a.start, b.start), lo);
    const double minLen = tol * std::fabs(hi - lo);
    // Boundary k of a list: start plus the first k lengths.
    size_t ia = 0, ib = 0;
    // pa and pb are the next boundaries not yet used. A list of n lengths has n + 1 boundaries,
    // hence the + 1 in na and nb.
    double pa = a.start, pb = b.start;
    const size_t na = a.lengths.size() + 1, nb = b.lengths.size() + 1;
    // q is the last boundary handled, and carry collects slivers met before there is an interval
    // to add them to.
    double q = r.start, carry = 0;
    while (ia < na || ib < nb) {
        double p;
        // Takes the lower of the two next boundaries, as in merging sorted lists; once one list is
        // used up, the rest comes from the other.
        if (ib >= nb || (ia < na && pa <= pb)) {
            p = pa;
            if (++ia < na) pa += a.lengths[ia - 1];
        } else {
            p = pb;
            if (++ib < nb) pb += b.lengths[ib - 1];
        }
        p = std::min(p, hi);
        // Boundaries below lo are passed over; r.start already stands at lo in that case.
        if (p < lo) continue;
        const double d = p - std::max(q, lo);
        if (d > minLen) {
            r.lengths.push_back(d + carry);
            carry = 0;
        } else if (!r.lengths.empty()) {
            // Widening the previous interval, rather than dropping d, keeps the sum of the lengths
            // equal to the distance covered, so later boundaries don't shift.
            r.lengths.back() += d;
        } else {
            carry += d;
        }
        q = p;
        // Boundaries beyond hi have been clipped to it, so the rest would add only zero lengths.
        if (p == hi) break;
    }
    out = std::move(r);
}

// Lays top over base: the column boundaries of both are merged, then the row boundaries within the
// columns that top reaches. Inside top its regions win, including a null one, which means "sample
// here"; elsewhere base keeps its own. A top from x = 4 of width 2 on a single column of width 10
// gives columns of 4, 2 and 4, and only the middle one gets new rows.
void OverlayGrid(SegWGrid& base, const SegWGrid& top, double xtol, double ytol, double width, double height)
{
    if (top.ncols() == 0) return;
    if (base.ncols() == 0) {
        base = top;
        return;
    }
    // base is rebuilt in place below while its former columns are still being looked up, so a copy
    // is needed.
    const SegWGrid old = base;
    SegWList ox, tx, nx;
    ox.start = old.start;
    ox.lengths = old.widths;
    tx.start = top.start;
    tx.lengths = top.widths;
    MergeBoundaries(nx, ox, tx, xtol, 0, width);
    const int n = nx.n();
    base.start = nx.start;
    base.widths = nx.lengths;
    base.columns.assign(static_cast<size_t>(n), SegWList());
    base.regions.assign(static_cast<size_t>(n), {});
    const double topLeft = top.start, topRight = top.start + Sum(top.widths);
    double x = nx.start;
    for (int i = 0; i < n; ++i) {
        const double w = nx.lengths[static_cast<size_t>(i)];
        // Membership is decided by the centre of the new column. Its edges may have moved by a
        // sliver in the merge, so comparing edges could pick the wrong neighbour.
        const double c = x + w / 2;
        x += w;
        const size_t u = static_cast<size_t>(FindInterval(old.start, old.widths, c));
        SegWList& col = base.columns[static_cast<size_t>(i)];
        std::vector<const wgRegion*>& reg = base.regions[static_cast<size_t>(i)];
        // Outside top the old column is copied with its rows, so an overlay doesn't cut the whole
        // guide by its own row boundaries.
        if (!(c >= topLeft && c < topRight)) {
            col = old.columns[u];
            reg = old.regions[u];
            continue;
        }
        const size_t k = static_cast<size_t>(FindInterval(top.start, top.widths, c));
        const SegWList& tc = top.columns[k];
        MergeBoundaries(col, old.columns[u], tc, ytol, 0, height);
        // Each column of top has its own bottom and height, as in the staircase of an ellipse, so
        // the vertical extent is taken per column.
        const double tb = tc.start, tt = tc.start + Sum(tc.lengths);
        reg.assign(col.lengths.size(), nullptr);
        double y = col.start;
        for (size_t j = 0; j < col.lengths.size(); ++j) {
            const double yc = y + col.lengths[j] / 2;
            y += col.lengths[j];
            // The tc.n() test, like the one in the next branch, keeps FindInterval from being
            // asked about an empty list. If neither branch applies the cell stays null and is
            // sampled.
            if (yc >= tb && yc < tt && tc.n() > 0)
                reg[j] = top.regions[k][static_cast<size_t>(FindInterval(tc.start, tc.lengths, yc))];
            else if (old.columns[u].n() > 0)
                reg[j] =
                    old.regions[u][static_cast<size_t>(FindInterval(old.columns[u].start, old.columns[u].lengths, yc))];
        }
    }
}

// Finds the f corners of a staircase that stands for a quarter of the unit circle. Corner j lies
// on the ray at angle j * delta, and x falls while y rises with j. For f = 1, delta is pi/4 and x
// = y = sqrt(pi/4), about 0.886, so the full square has the circle's area pi.
void EqualAreaQuadrant(int f, std::vector<double>& x, std::vector<double>& y)
{
    x.assign(static_cast<size_t>(std::max(f, 0)), 0.0);
    y = x;
    if (f < 1) return;
    // The f corners split the right angle into f + 1 sectors. A is the area of a unit circle's
    // sector of angle delta.
    const double delta = (kPi / 2) / (f + 1);
    const double A = delta / 2;
    auto t = [delta](int j) { return std::tan(j * delta); };
    // The first corner closes a triangle between the x axis and ray 1, whose area x * y / 2 is set
    // to A.
    x[0] = std::sqrt(2 * A / t(1));
    y[0] = t(1) * x[0];
    const int half = (f + 1) / 2;
    // Solves for the x at which the piece of staircase between rays j - 1 and j has area A: t(j)
    // x^2 / 2 - tp xp x + tp xp^2 / 2 = A, where xp and tp belong to the corner before. The larger
    // root is taken, and the max keeps rounding from giving the square root a negative argument.
    for (int j = 2; j <= half; ++j) {
        const double a = t(j) / 2, tp = t(j - 1), xp = x[static_cast<size_t>(j - 2)];
        const double b = -tp * xp, c = tp * xp * xp / 2 - A;
        const double root = (-b + std::sqrt(std::max(b * b - 4 * a * c, 0.0))) / (2 * a);
        x[static_cast<size_t>(j - 1)] = root;
        y[static_cast<size_t>(j - 1)] = t(j) * root;
    }
    // The remaining corners are the first ones reflected in the diagonal, x and y swapped, which
    // makes the staircase symmetric.
    for (int j = half + 1; j <= f; ++j) {
        x[static_cast<size_t>(j - 1)] = y[static_cast<size_t>(f - j)];
        y[static_cast<size_t>(j - 1)] = x[static_cast<size_t>(f - j)];
    }
}

// Replaces an upright ellipse by n columns of one cell each, symmetric about its centre, with the
// unit staircase scaled by the half axes g and h. Each cell points to the shape, so FillProfile
// takes its permittivity directly instead of sampling it.
void EllipseStaircase(SegWGrid& out, const MWGShape& s, int n)
{
    // There is one middle column and the rest come in mirrored pairs, so n has to be odd: 4
    // becomes 5, which gives f = 3 corners.
    if (n < 1) n = 1;
    if (n % 2 == 0) ++n;
    const int f = (n - 1) / 2 + 1;
    std::vector<double> x, y;
    EqualAreaQuadrant(f, x, y);
    const double g = (s.bbRight - s.bbLeft) / 2, h = std::fabs(s.bbTop - s.bbBottom) / 2;
    const double cx = (s.bbLeft + s.bbRight) / 2, cy = (s.bbBottom + s.bbTop) / 2;
    out.Resize(n, 1);
    // The columns together are 2 * g * x[0] wide, slightly less than the bounding box, and this
    // start centres them on cx.
    out.start = cx - g * x[0];
    for (int i = 1; i <= n; ++i) {
        const int m = i <= f ? i : n + 1 - i;  // the column it mirrors
        double w, half;
        if (m < f) {
            // Column m spans the gap between two neighbouring corners and is as high as the outer
            // of them.
            w = (x[static_cast<size_t>(m - 1)] - x[static_cast<size_t>(m)]) * g;
            half = h * y[static_cast<size_t>(m - 1)];
        } else {
            // The middle column reaches from -y[0] to y[0] in unit coordinates, because the last
            // corner is the first one mirrored: its x is y[0] and its height x[0].
            w = 2 * g * y[0];
            half = h * x[0];
        }
        const size_t k = static_cast<size_t>(i - 1);
        out.widths[k] = w;
        out.columns[k].start = cy - half;
        out.columns[k].lengths[0] = 2 * half;
        out.regions[k][0] = &s;
    }
}

// Chooses the coarsest grid that still stands for the shape: a staircase for a plain ellipse, one
// cell for a plain rectangle, and nx by ny sampled cells for the rest.
void ShapeGrid(SegWGrid& out, const MWGShape& s, int nx, int ny)
{
    // A shape that is graded, rotated or not opaque can't be described by one permittivity on
    // upright cells, so it has to be sampled.
    const bool plain = s.transparencymode == MWG_OPQ && !s.HasGradedProfile() && s.placement.angle.GetValue() == 0;
    const int type = s.GetShapeType();
    // The staircase takes one count, the mean of both hints, which EllipseStaircase makes odd:
    // hints of 10 and 10 give 11 columns.
    if (plain && type == ZRSHAPE_ELLIPSE) {
        EllipseStaircase(out, s, (nx + ny) / 2);
        return;
    }
    const double w = s.bbRight - s.bbLeft, h = s.bbTop - s.bbBottom;
    if (plain && type == ZRSHAPE_RECTANGLE) {
        out.Resize(1, 1);
        out.FillUniform(w, s.bbLeft, s.bbBottom, h, &s);
        return;
    }
    UniformGrid(out, std::max(nx, 1), std::max(ny, 1), s.bbLeft, s.bbBottom, w, h);
}

namespace {
// A template because RWGuide and MWGuide are both read through the same four member names.
template <class G>
void CopyFourWalls(wgBCpars& left, wgBCpars& right, wgBCpars& bottom, wgBCpars& top, const G& g)
{
    left = g.lhsbc;
    right = g.rhsbc;
    bottom = g.botbc;
    top = g.topbc;
}
}  // namespace

// Fetches the outer wall conditions of a guide. A kind not listed leaves the four arguments as the
// caller passed them.
void wgGetWGuideBCs(wgBCpars& left, wgBCpars& right, wgBCpars& bottom, wgBCpars& top, const WGuide& guide)
{
    switch (guide.getKind()) {
        case WGKIND_RWG:
            CopyFourWalls(left, right, bottom, top, static_cast<const RWGuide&>(guide));
            break;
        case WGKIND_MWG:
            CopyFourWalls(left, right, bottom, top, static_cast<const MWGuide&>(guide));
            break;
        case WGKIND_FWG: {
            wgBCpars b = static_cast<const FWGuide&>(guide).bc;
            // A fibre guide has one condition for its whole rim. Types other than the two walls
            // are replaced by metal in the copy, and the guide itself is not changed.
            if (b.type.GetValue() != WGBC_METAL && b.type.GetValue() != WGBC_MAGWALL) b.type = WGBC_METAL;
            left = right = bottom = top = b;
            break;
        }
        default:
            break;
    }
}

// ============================================================ generator

static ZRObject* MakeGenerator() { return new RWGGenerator(nullptr); }
// The factory makes a generator without a source; one has to be set before it is evaluated, or
// Generate raises a code error.
zrClassInfo RWGGenerator::cinfo_RWGGenerator("RWGGenerator", &Updatable::cinfo_Updatable, nullptr, MakeGenerator);
zrClassInfo* RWGGenerator::getClassInfo() const { return &cinfo_RWGGenerator; }

// OnLoadState accepts only this version, so STATE_VERSION has to change together with the layout
// written by OnSaveState.
RWGGenerator::RWGGenerator(WGuide* s) : source(s) { mStateVersion = STATE_VERSION; }
RWGGenerator::~RWGGenerator() = default;

// The generator's own database goes first, then that of the source's variable list. The result may
// be null.
Materbase* RWGGenerator::SourceDatabase() const
{
    if (database) return database;
    return source && source->getEVlist() ? source->getEVlist()->GetMaterbase() : nullptr;
}

// Adds to the checksum the inputs the output is built from, so that a change in one of them shows.
// A new option that affects the result has to be added here too.
void RWGGenerator::OnDeclareChildren(DepTreeEvent& event)
{
    if (!source) {
        CodeError("RWGGenerator::OnDeclareChildren", "rwggenerator", __LINE__);
        return;
    }
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    c->Append(lambda);
    c->Append(source->GetCheckSum(1, nullptr));
    c->Append(int(opts.genMode));
    c->Append(int(opts.sampleXRES));
    c->Append(int(opts.sampleYRES));
    // Per-element cutting doesn't use the profile resolution, and the other modes don't use the
    // hints, so changing an option the mode ignores leaves the checksum as it is.
    if (opts.genMode != NEPOptions::GEN_PERELEMENT) {
        c->Append(int(opts.profileXRES));
        c->Append(int(opts.profileYRES));
    } else {
        c->Append(int(opts.nxHint));
        c->Append(int(opts.nyHint));
    }
    // The structure's checksum alone leaves out what the generated guide
    // also depends on: the material data the source is prepared with and
    // the source's boundary conditions, which the output takes over.
    if (Materbase* db = SourceDatabase()) {
        c->Append(db->fileName.c_str());
        c->Append(static_cast<long long>(db->getModTime()));
    }
    wgBCpars l, r, b, t;
    wgGetWGuideBCs(l, r, b, t, *source);
    c->Append(l.GetCheckSum());
    c->Append(r.GetCheckSum());
    c->Append(b.GetCheckSum());
    c->Append(t.GetCheckSum());
}

void RWGGenerator::OnEvaluate() { Generate(); }

// Runs the whole generation and does nothing while an error is pending. Each early return happens
// before output is touched, so output then keeps what it held.
void RWGGenerator::Generate()
{
    if (zrerr()) return;
    if (!source) {
        CodeError("RWGGenerator::Generate", "rwggenerator", __LINE__);
        return;
    }
    if (!opts.Check()) return;
    // The run indicator shows the generation and carries the kill request;
    // only the main thread has one.
    std::optional<zrProjectRunScope> run;
    // The scope object lives until this function returns, so it covers NEProfile2RWG and each
    // early exit as well.
    if (zrIsMainThread()) run.emplace();
    // Has to come before GetSize and the sampling, which work on the prepared guide.
    source->Prepare(lambda, SourceDatabase());
    if (zrerr()) return;
    source->GetSize(width, height);
    // Written as a negation so that a NaN is refused too: it fails each comparison.
    if (!(width > 0) || !(height > 0)) {
        zrerr().set("RWGGenerator: the waveguide has no extent (%g x %g)\n", width, height);
        return;
    }
    switch (source->getKind()) {
        case WGKIND_RWG:
            SliceGuidePath();
            break;
        case WGKIND_MWG:
            ShapeGuidePath();
            break;
        default:
            SamplingPath();
            break;
    }
    // Also called after a path has failed: it clears output before it stops at the pending error,
    // so slices of an earlier run don't remain.
    NEProfile2RWG();
    if (!zrerr() && output && output->getEVlist() && source->getEVlist())
        output->getEVlist()->CopySettingsFrom(output->GetNameSpace(), *source->getEVlist());
}

namespace {
// The cost of merging neighbouring columns A (left) and B over rows rows.
double CostOf(const RWGGenerator::Column& A, const RWGGenerator::Column& B, int rows)
{
    // The distance of both columns from their width-weighted mean, summed over cells and the three
    // axes. For two columns of width 1 and one row with permittivities 1 and 3, the mean is 2, S =
    // T = 3 and the cost is 6.
    const double a = A.width, b = B.width;
    const size_t n = std::min(A.cells.size(), B.cells.size());
    double S = 0, T = 0;
    for (size_t j = 0; j < n; ++j)
        for (int l = 0; l < 3; ++l) {
            const std::complex<double> M = (a * A.cells[j].eps[l] + b * B.cells[j].eps[l]) / (a + b);
            S += Dist1(A.cells[j].eps[l] - M);
            T += Dist1(B.cells[j].eps[l] - M);
        }
    // The power 1.5 makes wide columns dear to merge: the same pair at width 4 costs 8 * 3 + 8 * 3
    // = 48 instead of 6.
    return (std::pow(a, 1.5) * S + std::pow(b, 1.5) * T) / std::max(rows, 1);
}

// B merged into A, weighted by their widths.
void MergeInto(RWGGenerator::Column& A, const RWGGenerator::Column& B)
{
    // Width 3 at permittivity 2 joined with width 1 at 6 gives width 4 at 3. Cells are paired by
    // index and heights are left alone, so both columns must have the same rows, with B having no
    // fewer cells than A.
    const double a = A.width, b = B.width;
    for (size_t j = 0; j < A.cells.size(); ++j) {
        WGRegionDataElt& c = A.cells[j];
        const WGRegionDataElt& d = B.cells[j];
        for (int l = 0; l < 3; ++l) c.eps[l] = (a * c.eps[l] + b * d.eps[l]) / (a + b);
        // The flag follows the greater width, and an exact half gives 0.
        c.cfseg = (a * c.cfseg + b * d.cfseg) / (a + b) > 0.5 ? 1 : 0;
    }
    A.width = a + b;
}
}  // namespace

// Samples the prepared source at the centres of a sampleXRES by sampleYRES grid, then reduces the
// samples as the mode asks. Adaptive mode comes here for sliced and shape guides too; the other
// modes come here only for guides of neither kind.
void RWGGenerator::SamplingPath()
{
    const int nx = opts.sampleXRES, ny = opts.sampleYRES;
    columns.clear();
    nrows = ny;
    const double dx = width / nx, dy = height / ny;
    // Adaptive merging first merges identical neighbours from left to
    // right; doing that while sampling gives the same columns and keeps only
    // the distinct ones in memory.
    const bool mergeNow = opts.genMode == NEPOptions::GEN_ADAPTIVE;
    wgGetRixWorkSp ws;
    Column c;
    for (int i = 0; i < nx; ++i) {
        if (GenerationStep()) break;
        c.width = dx;
        // c was moved from if the last column was stored, so its vectors are in an unspecified
        // state; clear and assign build them anew.
        c.cells.clear();
        c.cells.reserve(static_cast<size_t>(ny));
        c.heights.assign(static_cast<size_t>(ny), dy);
        const double x = (i + 0.5) * dx;
        WGRegionDataElt cell;
        for (int j = 0; j < ny; ++j) {
            source->GetRegionAt(ws.region, x, (j + 0.5) * dy, ws);
            CellFromEps(cell, ws.region.eps, ws.region.cfseg);
            c.cells.push_back(cell);
        }
        // A column sampled while an error came up is dropped rather than stored.
        if (zrerr()) break;
        if (mergeNow && !columns.empty() && CostOf(columns.back(), c, nrows) < 1e-10)
            MergeInto(columns.back(), c);
        else
            columns.push_back(std::move(c));
    }
    if (zrerr()) return;
    switch (opts.genMode) {
        case NEPOptions::GEN_PERELEMENT:
            // Only a guide made of elements (a shape guide) is cut per
            // element; a sampled guide (a fibre) needs a sampling mode.
            zrerr().set(
                "RWGGenerator: this guide has no elements to cut into slices by: generator mode 0 (per element) "
                "serves shape guides only\n"
                "set the generator mode of the solver parameters (svp.buff) to 1 (uniform, box averages), 2 "
                "(uniform) or 3 (adaptive); for film mode matching it is the 9th number of "
                "\"V2 nmode mmatch inverseMM sampleNX sampleNY finalNX finalNY genMode nxHint nyHint\"\n");
            break;
        case NEPOptions::GEN_UNIFORM_BOX:
        case NEPOptions::GEN_UNIFORM:
            BoxAverage();
            break;
        case NEPOptions::GEN_ADAPTIVE:
            AdaptiveMerge();
            break;
        default:
            zrerr().set("invalid generator mode\n");
            break;
    }
}

// Averages the samples into profileXRES by profileYRES equal boxes. It finds sample positions from
// their index, so columns must still hold one entry per sample, which is why merging while
// sampling is limited to adaptive mode.
void RWGGenerator::BoxAverage()
{
    const int px = opts.profileXRES, py = opts.profileYRES;
    const int sx = ncols(), sy = nrows;
    const double dx = width / px, dy = height / py;
    const double sdx = width / sx, sdy = height / sy;
    std::vector<Column> out(static_cast<size_t>(px));
    for (int i = 0; i < px; ++i) {
        Column& c = out[static_cast<size_t>(i)];
        c.width = dx;
        c.cells.assign(static_cast<size_t>(py), WGRegionDataElt());
        c.heights.assign(static_cast<size_t>(py), dy);
        const double x0 = i * dx, x1 = (i + 1) * dx;
        // Sample columns whose centres lie strictly inside (x0, x1).
        int a = std::max(0, static_cast<int>(std::floor(x0 / sdx - 0.5)));
        std::vector<int> cols;
        for (int k = a; k < sx; ++k) {
            const double xc = (k + 0.5) * sdx;
            if (xc >= x1) break;
            if (xc > x0) cols.push_back(k);
        }
        for (int j = 0; j < py; ++j) {
            // A sample counts for a box only if its centre lies strictly inside. Over a height of
            // 6 with 3 samples and 2 boxes the centres are 1, 3 and 5, and the one at 3, on the
            // common edge, counts for neither.
            const double y0 = j * dy, y1 = (j + 1) * dy;
            std::complex<double> e[3];
            int count = 0, cf = 0;
            // An estimate of the first row worth testing; it may lie at or below the edge, and the
            // loop skips such rows.
            const int b = std::max(0, static_cast<int>(std::floor(y0 / sdy - 0.5)));
            for (int k : cols) {
                const Column& s = columns[static_cast<size_t>(k)];
                for (int m = b; m < sy; ++m) {
                    const double yc = (m + 0.5) * sdy;
                    if (yc >= y1) break;
                    if (!(yc > y0)) continue;
                    const WGRegionDataElt& cell = s.cells[static_cast<size_t>(m)];
                    for (int l = 0; l < 3; ++l) e[l] += cell.eps[l];
                    cf += cell.cfseg;
                    ++count;
                }
            }
            WGRegionDataElt& o = c.cells[static_cast<size_t>(j)];
            if (count > 0) {
                for (int l = 0; l < 3; ++l) o.eps[l] = e[l] / double(count);
                o.cfseg = double(cf) / count > 0.5 ? 1 : 0;
            } else {
                // A cell finer than the samples holds no sample centre: it
                // takes the sample nearest its centre, the one whose cell
                // holds that centre.  That is the limit of the mean as a
                // cell shrinks, keeps the cell at the resolution of its
                // neighbours, and leaves no cell of a guide of materials
                // without a material (a permittivity of 0 is none).
                // (i + 1/2) sx / px is a quotient of whole numbers: exact
                // when whole, so a centre on a sample boundary always takes
                // the sample above it.
                const int k = std::min(sx - 1, static_cast<int>(std::floor((i + 0.5) * sx / px)));
                // With 2 samples and 4 boxes, box 1 gives 1.5 * 2 / 4 = 0.75 and takes sample 0,
                // while box 2 gives 1.25 and takes sample 1. The min keeps the index within the
                // samples.
                const int m = std::min(sy - 1, static_cast<int>(std::floor((j + 0.5) * sy / py)));
                o = columns[static_cast<size_t>(k)].cells[static_cast<size_t>(m)];
            }
        }
        if (zrerr()) return;
    }
    // Replaced only now, because the averages above are read from the old columns.
    columns = std::move(out);
}

// i counts from 1 and names the pair of columns i and i + 1, so it has to stay below ncols().
double RWGGenerator::ColumnCost(int i) const
{
    return CostOf(columns[static_cast<size_t>(i - 1)], columns[static_cast<size_t>(i)], nrows);
}

// Merges column i + 1 into column i, counted from 1, and keeps cost in step with columns. On a
// pending error it returns with nothing merged, so loops that wait for the number of columns to
// fall have to check zrerr.
void RWGGenerator::MergeColumns(int i, std::vector<double>& cost)
{
    if (GenerationStep()) return;
    Column& A = columns[static_cast<size_t>(i - 1)];
    const Column& B = columns[static_cast<size_t>(i)];
    // Columns can be averaged cell by cell only while they share the sampled rows, that is, before
    // MergeCells has run on them.
    if (static_cast<int>(B.cells.size()) != nrows || static_cast<int>(A.cells.size()) != nrows) {
        CodeError("RWGGenerator::MergeColumns", "rwggenerator", __LINE__);
        return;
    }
    MergeInto(A, B);
    columns.erase(columns.begin() + i);
    // cost[k - 1] is the cost of columns k, k + 1.
    cost.erase(cost.begin() + (i - 1));
    // Only the pairs that include the merged column have changed. With 4 columns and i = 2, the
    // cost of pair 2-3 is erased, the old 3-4 entry is recomputed as the new pair 2-3, and pair
    // 1-2 is recomputed below.
    if (i <= ncols() - 1) cost[static_cast<size_t>(i - 1)] = ColumnCost(i);
    if (i > 1) cost[static_cast<size_t>(i - 2)] = ColumnCost(i - 1);
}

// Reduces the cells of one column to at most profileYRES. First, equal neighbours are joined; then
// the pair that changes the permittivity least is merged until the count fits. Cells and heights
// are shortened together, so they keep the same length.
void RWGGenerator::MergeCells(Column& c)
{
    auto merge = [&c](size_t m) {
        WGRegionDataElt& lo = c.cells[m];
        const WGRegionDataElt& hi = c.cells[m + 1];
        const double a = c.heights[m], b = c.heights[m + 1];
        for (int l = 0; l < 3; ++l) lo.eps[l] = (a * lo.eps[l] + b * hi.eps[l]) / (a + b);
        lo.cfseg = (a * lo.cfseg + b * hi.cfseg) / (a + b) > 0.5 ? 1 : 0;
        c.heights[m] = a + b;
        c.cells.erase(c.cells.begin() + static_cast<long>(m) + 1);
        c.heights.erase(c.heights.begin() + static_cast<long>(m) + 1);
    };
    // l advances only when the pair differs, so a run of equal cells collapses into one in a
    // single pass. Cells whose flags differ stay apart in this pass even at equal permittivity.
    for (size_t l = 0; l + 1 < c.cells.size();) {
        const WGRegionDataElt& p = c.cells[l];
        const WGRegionDataElt& q = c.cells[l + 1];
        double d = 0;
        for (int k = 0; k < 3; ++k) d += Dist1(p.eps[k] - q.eps[k]);
        if (d < 1e-10 && p.cfseg == q.cfseg) {
            // The sum is taken before anything is erased, since the erase moves later entries
            // down.
            const double h = c.heights[l] + c.heights[l + 1];
            c.cells[l] = q;
            c.heights[l] = h;
            c.cells.erase(c.cells.begin() + static_cast<long>(l) + 1);
            c.heights.erase(c.heights.begin() + static_cast<long>(l) + 1);
        } else {
            ++l;
        }
    }
    // Stopping at one cell guarantees that a pair exists to merge.
    while (static_cast<int>(c.cells.size()) > opts.profileYRES && c.cells.size() > 1) {
        if (zrerr()) return;
        size_t best = 0;
        double bestCost = 0;
        for (size_t m = 0; m + 1 < c.cells.size(); ++m) {
            const double a = c.heights[m], b = c.heights[m + 1];
            double s = 0;
            for (int l = 0; l < 3; ++l) {
                const std::complex<double> M = (a * c.cells[m].eps[l] + b * c.cells[m + 1].eps[l]) / (a + b);
                // Each cell's distance from the mean is weighted by its height, so thin cells go
                // first. Heights 1 and 1 with permittivities 1 and 3 on the three axes cost 3 + 3
                // = 6.
                s += a * Dist1(c.cells[m].eps[l] - M) + b * Dist1(c.cells[m + 1].eps[l] - M);
            }
            // The strict comparison gives a tie to the lowest pair.
            if (m == 0 || s < bestCost) {
                best = m;
                bestCost = s;
            }
        }
        merge(best);
    }
}

// Merges equal neighbouring columns, then the cheapest pairs until at most profileXRES are left,
// and last the cells within each column. The cells have to wait: afterwards the columns no longer
// share their rows, and columns could not be merged any more.
void RWGGenerator::AdaptiveMerge()
{
    std::vector<double> cost(static_cast<size_t>(std::max(ncols() - 1, 0)));
    for (int i = 1; i < ncols(); ++i) cost[static_cast<size_t>(i - 1)] = ColumnCost(i);
    for (int i = 1; i < ncols();) {
        // i stays put after a merge, because the widened column has a new right neighbour to
        // compare with.
        if (cost[static_cast<size_t>(i - 1)] < 1e-10) {
            MergeColumns(i, cost);
            if (zrerr()) return;
        } else {
            ++i;
        }
    }
    while (ncols() > opts.profileXRES && ncols() > 1) {
        // MergeColumns doesn't merge when an error is pending, so without this test the loop would
        // never end.
        if (zrerr()) return;
        size_t best = 0;
        for (size_t k = 1; k < cost.size(); ++k)
            if (cost[k] < cost[best]) best = k;
        MergeColumns(static_cast<int>(best) + 1, cost);
    }
    for (Column& c : columns) {
        if (zrerr()) return;
        MergeCells(c);
    }
}

// Turns a grid into columns with permittivities. A cell with a region takes that region's values
// directly; a cell without one gets the mean of samples of the source.
void RWGGenerator::FillProfile(const SegWGrid& grid)
{
    if (zrerr()) return;
    // Positions are summed up from 0 below, so a grid or a column that starts elsewhere would be
    // sampled in the wrong place.
    if (grid.start != 0) {
        CodeError("BNEP1", "rwggenerator", __LINE__);
        return;
    }
    columns.assign(static_cast<size_t>(grid.ncols()), Column());
    // From here on columns may differ in their number of rows, so there is no common count to
    // keep.
    nrows = 0;
    const double sx = width / opts.sampleXRES, sy = height / opts.sampleYRES;
    wgGetRixWorkSp ws;
    double xl = 0;
    for (int i = 0; i < grid.ncols() && !GenerationStep(); ++i) {
        const SegWList& list = grid.columns[static_cast<size_t>(i)];
        Column& c = columns[static_cast<size_t>(i)];
        c.width = grid.widths[static_cast<size_t>(i)];
        const double xr = xl + c.width;
        if (list.start != 0) {
            CodeError("BNEP2", "rwggenerator", __LINE__);
            break;
        }
        c.heights = list.lengths;
        c.cells.assign(list.lengths.size(), WGRegionDataElt());
        double yb = 0;
        for (size_t j = 0; j < list.lengths.size(); ++j) {
            const double yt = yb + list.lengths[j];
            WGRegionDataElt& cell = c.cells[j];
            const wgRegion* r = grid.regions[static_cast<size_t>(i)][j];
            if (r) {
                CellFromEps(cell, r->eps, r->cfseg);
            } else {
                // The number of samples follows the cell's size in sample steps, rounded, and is
                // at least 1. With a step of 0.1, a cell 0.26 wide gets 3 samples and one 0.02
                // wide gets 1.
                const int nsx = static_cast<int>(std::max((xr - xl) / sx + 0.5, 1.0));
                const int nsy = static_cast<int>(std::max((yt - yb) / sy + 0.5, 1.0));
                std::complex<double> e[3];
                int cf = 0;
                for (int l = 1; l <= nsx && !zrerr(); ++l) {
                    // The samples sit at the centres of nsx equal parts of the cell, so none falls
                    // on a cell boundary where the material may change.
                    const double x = (l - 0.5) * (xr - xl) / nsx + xl;
                    for (int m = 1; m <= nsy; ++m) {
                        source->GetRegionAt(ws.region, x, (m - 0.5) * (yt - yb) / nsy + yb, ws);
                        for (int k = 0; k < 3; ++k) e[k] += ws.region.eps[k + 1];
                        cf += ws.region.cfseg;
                    }
                }
                const double n = double(nsx) * nsy;
                for (int k = 0; k < 3; ++k) cell.eps[k] = e[k] / n;
                cell.cfseg = cf / n > 0.5 ? 1 : 0;
            }
            yb = yt;
        }
        xl = xr;
    }
}

// Handles a guide that already consists of slices: per element it keeps its slices and layers as
// the grid, and in both uniform modes it uses an equal grid over the whole guide.
void RWGGenerator::SliceGuidePath()
{
    RWGuide& g = static_cast<RWGuide&>(*source);
    SegWGrid grid;
    switch (opts.genMode) {
        case NEPOptions::GEN_PERELEMENT: {
            const int n = g.nSlices();
            // No rows yet, because each slice brings its own number of layers, appended in the
            // loop.
            grid.Resize(n, 0);
            wgSlabWG s;
            for (int i = 1; i <= n && !zrerr(); ++i) {
                g.GetSliceSlab(i, s);
                const size_t k = static_cast<size_t>(i - 1);
                grid.widths[k] = g.slice(i).width.GetValue();
                for (int l = 1; l <= s.nLayers(); ++l) grid.columns[k].lengths.push_back(s.layer(l).size.GetValue());
                // Null regions, so that FillProfile reads the permittivity from the source instead
                // of from the layers of s, which is reused for the next slice.
                grid.regions[k].assign(grid.columns[k].lengths.size(), nullptr);
            }
            break;
        }
        case NEPOptions::GEN_UNIFORM_BOX:
        case NEPOptions::GEN_UNIFORM:
            UniformGrid(grid, opts.profileXRES, opts.profileYRES, 0, 0, width, height);
            break;
        case NEPOptions::GEN_ADAPTIVE:
            // SamplingPath fills and merges columns itself, so FillProfile, which would overwrite
            // them, is not reached.
            SamplingPath();
            return;
        default:
            zrerr().set("invalid generator mode\n");
            return;
    }
    FillProfile(grid);
}

// Handles a guide made of shapes: it finds the background and the box around the other shapes,
// lays the grid over the background as the mode asks, and has FillProfile fill it.
void RWGGenerator::ShapeGuidePath()
{
    MWGuide& g = static_cast<MWGuide&>(*source);
    g.Prepare(true, 0);
    const MWGShape* background = nullptr;
    bool any = false;
    double L = 0, R = 0, B = 0, T = 0;
    // Tolerance for "reaches the edge", relative to the larger side: 1e-11 for a guide of size 10.
    const double eps = 1e-12 * std::max(width, height);
    for (int j = 1; j <= g.nShapes() && !GenerationStep(); ++j) {
        const MWGShape& s = *g.GetShape(j);
        // Only a plain opaque shape stands for the whole box: a graded or
        // incremental one does not have one permittivity there.
        const bool covers = s.bbLeft <= eps && s.bbRight >= width - eps && s.bbBottom <= eps &&
                            s.bbTop >= height - eps && s.transparencymode == MWG_OPQ && !s.HasGradedProfile();
        if (covers) {
            // When several shapes cover the guide, the last one found becomes the background. Such
            // shapes are left out of the box, which would otherwise grow to the whole guide.
            background = &s;
            continue;
        }
        if (!any) {
            L = s.bbLeft;
            R = s.bbRight;
            B = s.bbBottom;
            T = s.bbTop;
            any = true;
        } else {
            L = std::min(L, s.bbLeft);
            R = std::max(R, s.bbRight);
            B = std::min(B, s.bbBottom);
            T = std::max(T, s.bbTop);
        }
    }
    if (zrerr()) return;
    // base may hold the address of this local object, so it has to live until FillProfile has run.
    // It is prepared only when no shape serves as background.
    wgRegion vacuum;
    if (!background) {
        vacuum.Prepare(lambda, SourceDatabase());
        if (zrerr()) return;
    }
    const wgRegion* back = background ? static_cast<const wgRegion*>(background) : &vacuum;
    SegWGrid base;
    base.Resize(1, 1);
    base.FillUniform(width, 0, 0, height, back);
    // Shapes may stick out of the guide; the box is cut back to it so that the uniform grid isn't
    // spent outside.
    L = std::max(L, 0.0);
    B = std::max(B, 0.0);
    R = std::min(R, width);
    T = std::min(T, height);
    switch (opts.genMode) {
        case NEPOptions::GEN_PERELEMENT:
            // The later overlay wins, so going from the last shape to the first puts shape 1 on
            // top where shapes overlap.
            for (int i = g.nShapes(); i >= 1 && !GenerationStep(); --i) {
                const MWGShape& s = *g.GetShape(i);
                // A shape's own hint goes before the one in the options.
                const int nx = s.nxhint >= 1 ? s.nxhint : opts.nxHint;
                const int ny = s.nyhint >= 1 ? s.nyhint : opts.nyHint;
                // Both hints are required even for a rectangle, which ends up as one cell.
                if (nx < 1 || ny < 1) {
                    zrerr().set("nxHint or nyHint unset in RWG Generator options");
                    break;
                }
                if (nx > NEPOptions::MAX_HINT || ny > NEPOptions::MAX_HINT) {
                    zrerr().set("shape %d: hints %d x %d out of range\n", i, nx, ny);
                    break;
                }
                SegWGrid top;
                ShapeGrid(top, s, nx, ny);
                // Columns narrower than 1e-5 of the width and rows lower than 1e-4 of the height
                // are absorbed by their neighbours, which keeps almost coinciding edges of
                // different shapes from leaving slivers.
                OverlayGrid(base, top, 1e-5, 1e-4, width, height);
            }
            break;
        case NEPOptions::GEN_UNIFORM_BOX:
            // The fine grid covers only the box around the shapes, and the rest stays one
            // background region. Without such shapes, or with the box wholly outside the guide,
            // the background alone remains.
            if (any && R > L && T > B) {
                SegWGrid top;
                UniformGrid(top, opts.profileXRES, opts.profileYRES, L, B, R - L, T - B);
                OverlayGrid(base, top, 1e-5, 1e-4, width, height);
            }
            break;
        case NEPOptions::GEN_UNIFORM:
            // Replaces the background grid altogether, so each cell is sampled.
            UniformGrid(base, opts.profileXRES, opts.profileYRES, 0, 0, width, height);
            break;
        case NEPOptions::GEN_ADAPTIVE:
            SamplingPath();
            return;
        default:
            zrerr().set("invalid generator mode\n");
            return;
    }
    // The grid built so far is filled even after a failure, so that what
    // was laid out can be inspected; the pending error stops the generator.
    ZRString pending;
    int code = 0;
    // After a kill nothing more is filled: the user asked it to stop.
    if (zrerr() == ZRERR_CANCEL) return;
    if (zrerr()) {
        // FillProfile returns at once while an error is pending, so the error is set aside here
        // and put back after the fill unless filling raised one of its own.
        pending = zrerr().chars();
        code = zrerr().getErrNoRef();
        zrerr().reset();
    }
    FillProfile(base);
    if (code && !zrerr()) zrerr().set(code, "%s", pending.Chars());
}

// Rebuilds output from columns, with one slice per column and one layer per cell. Without an
// output it returns quietly. It needs lambda, and is called both by Generate and by OnLoadState.
void RWGGenerator::NEProfile2RWG()
{
    if (!output) return;
    output->Clear();
    output->temp = -1000.0;
    output->setGenerated(true);
    if (!(lambda > 0)) {
        CodeError("RWGGenerator::NEProfile2RWG", "rwggenerator", __LINE__);
        return;
    }
    Materbase* db = SourceDatabase();
    output->Prepare(lambda, db);
    if (zrerr()) return;
    wgBCpars bot, top;
    // Metal is the default at the bottom and top of the slabs; a sliced guide passes on the walls
    // of its first slab, and a shape guide its own.
    bot.type = WGBC_METAL;
    top.type = WGBC_METAL;
    if (source && source->getKind() == WGKIND_RWG) {
        RWGuide& g = static_cast<RWGuide&>(*source);
        if (g.nSlices() >= 1 && g.slice(1).slab) {
            bot = g.slice(1).slab->botBC;
            top = g.slice(1).slab->topBC;
        }
    } else if (source && source->getKind() == WGKIND_MWG) {
        const MWGuide& g = static_cast<const MWGuide&>(*source);
        bot = g.botbc;
        top = g.topbc;
    }
    // The generated guide stands for the source: it takes its walls too.
    if (source) wgGetWGuideBCs(output->lhsbc, output->rhsbc, output->botbc, output->topbc, *source);
    const double k0 = 2 * kPi / lambda;
    for (int i = 1; i <= ncols(); ++i) {
        const Column& c = column(i);
        zrRefPtr<wgSlabWG> slab(new wgSlabWG);
        slab->botBC = bot;
        slab->topBC = top;
        for (size_t j = 0; j < c.cells.size(); ++j) {
            wgLayer layer;
            layer.size = c.heights[j];
            for (int l = 1; l <= 3; ++l) {
                const std::complex<double> e = c.cells[j].eps[l - 1];
                // The principal root has a real part that is not negative: a permittivity of 2.25
                // gives index 1.5 and no loss.
                const std::complex<double> n = std::sqrt(e);
                layer.nr[l] = n.real();
                // Intensity decays at twice the rate of the field amplitude, hence the factor 2
                // beside Im(n) * k0.
                layer.alphaCM[l] = 2 * n.imag() * k0 * 1e4;
                layer.eps[l] = e;
            }
            layer.cfseg = c.cells[j].cfseg;
            slab->AppendLayer(layer);
        }
        const int at = output->nSlices() + 1;
        // The slice is appended at the end, which keeps the order from left to right. If it is
        // refused, the slices inserted so far stay in output.
        if (!output->InsertSlice(at, slab.get())) return;
        // Width and etch belong to the slice, not to the slab, so they can be set only once the
        // slice exists.
        output->slice(at).width = c.width;
        output->slice(at).etch = 0.0;
    }
}

// Writes the tag, the counts, the size, the cell count of each column, the widths, and then cells
// and heights column by column. OnLoadState reads in exactly this order, and it uses one count for
// both cells and heights, so a column has to have as many of one as of the other.
void RWGGenerator::OnSaveState(FILE* f)
{
    Put(f, int32_t(STATE_TAG));
    Put(f, int32_t(ncols()));
    Put(f, int32_t(nrows));
    Put(f, width);
    Put(f, height);
    for (const Column& c : columns) Put(f, int32_t(c.cells.size()));
    for (const Column& c : columns) Put(f, c.width);
    for (const Column& c : columns) {
        if (!c.cells.empty()) std::fwrite(c.cells.data(), sizeof(WGRegionDataElt), c.cells.size(), f);
        if (!c.heights.empty()) std::fwrite(c.heights.data(), sizeof(double), c.heights.size(), f);
    }
}

// Reads into locals and replaces the members only when the whole file has been accepted, so a
// damaged file leaves the columns as they were. The later rebuilding of output can still fail and
// return false.
bool RWGGenerator::OnLoadState(FILE* f, int version)
{
    if (version != STATE_VERSION) return false;
    int32_t tag = 0, n = 0, rows = 0;
    double w = 0, h = 0;
    if (!Get(f, tag) || !Get(f, n) || !Get(f, rows) || !Get(f, w) || !Get(f, h)) return false;
    // The counts are bounded before they size a vector. The negated comparisons also refuse a NaN
    // as width or height.
    if (tag != STATE_TAG || n < 0 || n > MAX_STATE_COUNT || rows < 0 || rows > MAX_STATE_COUNT || !(w >= 0) ||
        !(h >= 0))
        return false;
    std::vector<int32_t> counts(static_cast<size_t>(n));
    long long total = 0;
    for (int32_t& m : counts) {
        if (!Get(f, m) || m < 0 || m > MAX_STATE_COUNT) return false;
        total += m;
    }
    // Damaged counts cannot ask for more cells than the file holds.
    const long long need = total * static_cast<long long>(sizeof(WGRegionDataElt) + sizeof(double)) +
                           n * static_cast<long long>(sizeof(double));
    const long long left = BytesLeft(f);
    // If the remaining size is unknown (-1) this test is passed over, and a short file is then
    // caught by the reads below.
    if (left >= 0 && need > left) return false;
    std::vector<Column> cols(static_cast<size_t>(n));
    for (Column& c : cols) {
        // No column may be wider than the whole guide, and a NaN is refused as well.
        if (!Get(f, c.width) || !(c.width >= 0) || c.width > w) return false;
    }
    for (size_t i = 0; i < cols.size(); ++i) {
        Column& c = cols[i];
        const size_t m = static_cast<size_t>(counts[i]);
        c.cells.resize(m);
        c.heights.resize(m);
        if (m && std::fread(c.cells.data(), sizeof(WGRegionDataElt), m, f) != m) return false;
        if (m && std::fread(c.heights.data(), sizeof(double), m, f) != m) return false;
    }
    columns = std::move(cols);
    nrows = rows;
    width = w;
    height = h;
    // The slices are not in the file; they are derived again from the columns and the walls of the
    // current source.
    NEProfile2RWG();
    return !zrerr();
}
