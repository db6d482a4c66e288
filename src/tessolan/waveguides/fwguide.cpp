/*
 * Holds a fibre as a list of rings and turns it into a radial permittivity profile. Rings come
 * from editing commands, a text block or a weighted mix of two fibres; Prepare then evaluates them
 * at a wavelength and fills the profile, by a different route for each subtype. Point queries take
 * the region data from the ring and the permittivity from the profile, so Prepare has to run again
 * after a change of rings. Reading and writing text share one line order and a cached block, and a
 * node class wraps a fibre with two starting rings.
 */
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wgtext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/numerics/zrspline.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

namespace {

ZRObject* MakeFWGuide() { return new FWGuide; }
ZRObject* MakeFWGuideNode() { return new FWGuideNode; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An integer at p after blanks; p moves behind it.
bool ReadInt(const char*& p, int& v)
{
    while (wgIsBlank(*p)) ++p;
    char* end = nullptr;
    const long l = std::strtol(p, &end, 10);
    // No digits leave end at p. The range also rejects numbers too large for long, because strtol
    // returns the nearest limit for them. On failure p has moved past the blanks only.
    if (end == p || l < -1000000 || l > 1000000) return false;
    // The whole field is the number: "7x" or "1e0" is none.
    if (*end && !wgIsBlank(*end) && *end != '\r' && *end != '\n' && !(end[0] == '/' && end[1] == '/')) return false;
    v = int(l);
    p = end;
    return true;
}

// cfseg, the corner flag (required when needCorner) and the flags text.
bool ReadRingFlags(const char* p, wgLayer& l, bool needCorner)
{
    if (!ReadInt(p, l.cfseg)) return false;
    int corner = 0;
    // The corner flag is tried on a copy of p, so that if it is absent the flags text still starts
    // where cfseg ended. "3 1 abc" gives cfseg 3, cornerp 1 and the text " abc"; "3 abc" passes
    // only when needCorner is false.
    const char* q = p;
    if (ReadInt(q, corner)) {
        l.cornerp = corner;
        p = q;
    } else if (needCorner) {
        return false;
    }
    l.setFlags(p);
    return true;
}

}  // namespace

zrClassInfo FWGuide::cinfo_FWGuide("FWGuide", &WGuide::cinfo_WGuide, nullptr, MakeFWGuide);

FWGuide::FWGuide() : ellipticity(1.0), gaus_sigma(1.0), gaus_neff(1.0), rixbase(0.0)
{
    kind = WGKIND_FWG;
    bc.type = WGBC_METAL;
    BindEVlist(nullptr);
}

FWGuide::~FWGuide() { FWGuide::Clear(); }

zrClassInfo* FWGuide::getClassInfo() const { return &cinfo_FWGuide; }

// Dropping the profile together with the rings matters, because GetRegionAt takes a profile size
// of 0 to mean that the fibre is not prepared.
void FWGuide::Clear()
{
    WGuide::Clear();
    layers.unalloc();
    SetProfileSize(0);
}

// The arrays are used from index 1, so n segments need n + 1 entries and slot 0 stays unused. When
// the size does not change the old values remain, and the caller has to overwrite each segment.
void FWGuide::SetProfileSize(int n)
{
    if (n < 0) n = 0;
    if (n != profile.n || (n > 0 && profile.width.empty())) {
        profile.width.assign(size_t(n > 0 ? n + 1 : 0), 0.0);
        profile.radius.assign(size_t(n > 0 ? n + 1 : 0), 0.0);
        profile.eps.assign(size_t(n > 0 ? n + 1 : 0), 0.0);
    }
    profile.n = n;
}

double FWGuide::GetRadius() const
{
    // In a Gaussian fibre the first ring's size is the radius itself; in the others the radius is
    // the sum of the ring widths.
    if (subtype == GAUSS) return layers.size() ? layers[1].size.GetValue() : 0.0;
    double r = 0;
    for (int i = 1; i <= layers.size(); ++i) r += layers[i].size.GetValue();
    return r;
}

void FWGuide::GetSize(double& width, double& height)
{
    const double R = GetRadius();
    double e = ellipticity.GetValue();
    // The negated test also catches NaN, which would otherwise spread into both sizes, and the
    // small positive value avoids a division by zero. With R = 4 and e = 1.25 the box is 10 wide
    // and 6.4 high, and its area stays 4 R^2 for any e in use.
    if (!(e > 0)) e = 1e-10;
    width = 2 * R * e;
    height = 2 * R / e;
}

void FWGuide::GetPMLPars(double& left, double& right, double& bottom, double& top)
{
    left = right = bottom = top = bc.pmlpar.GetValue();
}

// Evaluates the fibre at wavelength l and rebuilds the profile. Step fibres copy their rings,
// Gaussian ones get a single segment, and spline ones are resampled into spline_nseg equal
// segments. Failures are reported through the pending error, so callers have to test zrerr()
// before they use the profile.
void FWGuide::Prepare(double l, Materbase* materials)
{
    lambda = l;
    if (!(l > 0)) {
        zrerr().set("wavelength was <=0");
        return;
    }
    const int m = layers.size();
    // Shared by the step and spline branches. It checks all widths first, so no ring is evaluated
    // when one of them is bad.
    auto prepareRings = [&] {
        // A ring of negative or undefined width would silently vanish from
        // the profile or shift every ring outside it.
        for (int j = 1; j <= m; ++j) {
            const double w = layers[j].size.GetValue();
            if (!(std::isfinite(w) && w >= 0)) {
                zrerr().set("ring %d: size %g is not a finite number >= 0\n", j, w);
                return false;
            }
        }
        for (int j = 1; j <= m && !zrerr(); ++j) {
            // A fibre temperature other than the default replaces the ring's own one, and must do
            // so before the ring is prepared with it.
            if (!wgIsDefaultTemperature(temp.GetValue())) layers[j].T = temp;
            layers[j].Prepare(l, materials);
        }
        return !zrerr();
    };
    if (subtype == STEP) {
        if (!prepareRings()) return;
        // Room for every ring, and for two at least, since a single ring is split in two below.
        // Skipped rings leave unused entries at the end, which are trimmed afterwards.
        SetProfileSize(m > 2 ? m : 2);
        int k = 0;
        double r = 0;
        for (int j = 1; j <= m; ++j) {
            const double size = layers[j].size.GetValue();
            // Rings this thin get no segment and add nothing to r, so the segment numbers k can
            // fall behind the ring numbers j.
            if (!(size > 1e-10)) continue;
            ++k;
            r += size;
            profile.width[size_t(k)] = size;
            profile.radius[size_t(k)] = r;
            profile.eps[size_t(k)] = layers[j].eps.xx;
        }
        if (k == 0) {
            zrerr().set("fibre has no ring of positive size\n");
            SetProfileSize(0);
            return;
        }
        // A prepared step profile has at least two segments. One ring of width 4 becomes two of
        // width 2 with radii 2 and 4 and the same permittivity, which leaves the shape unchanged.
        if (k == 1) {
            const double w = profile.width[1];
            const std::complex<double> e = profile.eps[1];
            SetProfileSize(2);
            profile.width[1] = profile.width[2] = w / 2;
            profile.radius[1] = w / 2;
            profile.radius[2] = w;
            profile.eps[1] = profile.eps[2] = e;
            return;
        }
        // Resizing clears the arrays, so the values are carried over from a copy. Three rings of
        // which one has width 0 end up as a profile of two segments.
        if (k < profile.n) {
            FWGuideRadialProfile keep = profile;
            SetProfileSize(k);
            for (int i = 1; i <= k; ++i) {
                profile.width[size_t(i)] = keep.width[size_t(i)];
                profile.radius[size_t(i)] = keep.radius[size_t(i)];
                profile.eps[size_t(i)] = keep.eps[size_t(i)];
            }
        }
        return;
    }
    if (subtype == GAUSS) {
        if (!m) {
            zrerr().set("fibre has no ring\n");
            return;
        }
        SetProfileSize(1);
        layers[1].size = GetRadius();
        layers[1].nr.xx = gaus_neff;
        const double v = gaus_neff.GetValue();
        // The permittivity is the square of gaus_neff with no imaginary part: 1.45 gives 2.1025.
        // This is why IsLossless can answer true for this subtype without looking at the rings.
        profile.eps[1] = std::complex<double>(v * v, 0);
        layers[1].eps.xx = profile.eps[1];
        profile.radius[1] = profile.width[1] = layers[1].size.GetValue();
        return;
    }
    if (subtype == SPLINE) {
        if (spline_nseg < 1 || spline_nseg > MAX_SPLINE_NSEG) {
            zrerr().set("spline_nseg %d out of range 1..%d\n", spline_nseg, int(MAX_SPLINE_NSEG));
            return;
        }
        if (m < 2) {
            zrerr().set("a spline profile needs at least two sample rings\n");
            return;
        }
        SetProfileSize(spline_nseg);
        if (!prepareRings()) return;
        // The first sample sits on the axis whatever width was entered, so sample j lies at the
        // sum of the widths of rings 2 to j.
        layers[1].size = 0.0;
        std::vector<CSplineData> pts(static_cast<size_t>(m));
        double x = 0;
        for (int j = 1; j <= m; ++j) {
            x += layers[j].size.GetValue();
            // The spline runs through the permittivity, not the index, with the real and imaginary
            // parts as two curves over the same radii.
            pts[size_t(j - 1)] = CSplineData{x, layers[j].eps.xx.real(), layers[j].eps.xx.imag()};
        }
        // A corner starts a new piece only between the axis and the last
        // sample: the first piece starts on the axis whatever its flag says,
        // and the spline is not evaluated until every counted piece is in.
        int pieces = 1;
        for (int j = 2; j < m; ++j)
            if (layers[j].cornerp) ++pieces;
        MultiCSpline spline;
        spline.Initialise(pieces, "FWG RIX Spline", true);
        int start = 1;
        // Each piece ends at a corner or at the last sample, and the next one starts at that same
        // sample, so the curve stays continuous while its slope may jump. Five samples with a
        // corner at 3 give the pieces 1 to 3 and 3 to 5, matching the count of 2 above. The test j
        // == start passes over sample 1, so a corner flag there opens nothing.
        for (int j = 1; j <= m && !zrerr(); ++j) {
            if (!(layers[j].cornerp || j == m) || j == start) continue;
            if (start == 1)
                spline.LoadSegment(&pts[0], j, 0, 1e100, 0, 1e100);
            else
                spline.LoadSegment(&pts[size_t(start - 1)], j - start + 1, 1e100, 1e100, 1e100, 1e100);
            start = j;
        }
        if (zrerr()) return;
        const double R = GetRadius(), h = R / spline_nseg;
        for (int k = 1; k <= spline_nseg; ++k) {
            if (zrerr() == ZRERR_CANCEL) return;
            // Each segment takes the spline's value at its middle. With R = 10 and 5 segments h is
            // 2, the samples lie at 1, 3, 5, 7 and 9, and the outer radii run from 2 to 10.
            const double mid = (k - 0.5) * h;
            profile.width[size_t(k)] = h;
            profile.eps[size_t(k)] = std::complex<double>(spline.CalcY1(mid), spline.CalcY2(mid));
            profile.radius[size_t(k)] = k * h;
        }
    }
}

// Fills region for the point (x, y), measured from a corner of the bounding box. Without rings, or
// with an unknown subtype, region stays as it was.
void FWGuide::GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws)
{
    if (!layers.size()) return;
    // The workspace keeps the segment found last, so neighbouring points need few steps. It is
    // allocated on first use and has to be released through FreeWorkSpace, which knows its type.
    if (!ws.kindData) {
        ws.kindData = new int(1);  // the cursor's segment
        ws.guide = this;
    }
    int& seg = *static_cast<int*>(ws.kindData);
    if (subtype == GAUSS) {
        region = layers[1];
        return;
    }
    if (subtype != STEP && subtype != SPLINE) return;
    double W, H;
    GetSize(W, H);
    const double d = std::hypot(x - W / 2, y - H / 2);
    const double R = GetRadius();
    // The outermost ring is the default: it serves points beyond the radius and also a point
    // exactly on it, for which the loop finds no ring reaching further out.
    int ring = layers.size();
    if (!(d > R)) {
        double r = 0;
        for (int j = 1; j <= layers.size(); ++j) {
            r += layers[j].size.GetValue();
            if (r > d) {
                ring = j;
                break;
            }
        }
    }
    region = layers[ring];
    if (profile.n < 1) return;  // not prepared: the ring's own permittivity
    // The stored segment may come from a longer profile, so it is checked before it is used as an
    // index.
    if (seg < 1 || seg > profile.n) seg = 1;
    if (d > R) {
        seg = profile.n;
    } else {
        while (d > profile.radius[size_t(seg)] && seg < profile.n) ++seg;
        while (seg > 1 && d < profile.radius[size_t(seg - 1)]) --seg;
        if (seg > 1 && d == profile.radius[size_t(seg - 1)]) --seg;  // a boundary point belongs to the inner segment
    }
    // The profile replaces the ring's tensor by an isotropic one. For a spline fibre this is the
    // interpolated value, which can differ from that of the ring's own sample.
    region.eps = CStensor(profile.eps[size_t(seg)]);
}

void FWGuide::FreeWorkSpace(wgGetRixWorkSp& ws)
{
    // Deleting null does nothing, and the pointer is cleared, so a second call is harmless and a
    // later GetRegionAt allocates afresh.
    delete static_cast<int*>(ws.kindData);
    ws.kindData = nullptr;
    ws.sizedFor = nullptr;
}

// Reads the permittivities left by the last Prepare. Only xx is tested, the one component that
// Prepare carries into the profile; a NaN counts as lossy.
bool FWGuide::IsLossless()
{
    if (subtype != STEP && subtype != SPLINE) return true;
    for (int i = 1; i <= layers.size(); ++i)
        if (!(layers[i].eps.xx.imag() == 0.0)) return false;
    return true;
}

bool FWGuide::IsIsotropic()
{
    if (subtype != STEP && subtype != SPLINE) return true;
    // The leading :: is needed, since the plain name would find this member function instead of
    // the tensor test.
    for (int i = 1; i <= layers.size(); ++i)
        if (!::IsIsotropic(layers[i].eps)) return false;
    return true;
}

// k selects what enters the sum. Every value but 1 adds the database's modification time, and bit
// 4 adds the boundary conditions. With k = 5 both are included and the rings are summed with 2
// instead of 5. A pending error returns an empty sum, which must not be taken for that of a real
// fibre.
CheckSum FWGuide::GetCheckSum(int k, Materbase* db)
{
    CheckSum sum;
    if (zrerr()) return sum;
    if (k != 1 && db) sum.Append(static_cast<long long>(db->getModTime()));
    sum.Append(subtype);
    if (subtype == STEP || subtype == SPLINE) {
        for (int i = 1; i <= layers.size(); ++i) {
            sum.Append(layers[i].GetCheckSum(k == 5 ? 2 : k));
            layers[i].size.AppendCheckSum(sum);
            sum.Append(layers[i].cornerp);
        }
        if (subtype == SPLINE) sum.Append(spline_nseg);
    } else if (subtype == GAUSS) {
        sum.Append(gaus_neff.GetValue());
        sum.Append(gaus_sigma.GetValue());
        sum.Append(GetRadius());  // the fibre's radius shapes its modes too
    }
    sum.Append(ellipticity.GetValue());
    sum.Append(temp.GetValue());
    if (k & 4) {
        sum.Append(bc.type.GetValue());
        sum.Append(bc.pmlpar.GetValue());
    }
    return sum;
}

// Sets this fibre to a mix of two others. The kinds are compared before the casts, which would be
// invalid for another guide type. The target must already have as many rings as the sources,
// because values are filled in and no ring is added.
void FWGuide::SetToWeighted(const WGuide& aw, const WGuide& bw, const WeightType& w, bool withBoundaries)
{
    if (aw.getKind() != kind || bw.getKind() != kind) {
        zrerr().set("Cannot created weighted FWG  - types dont match\n");
        return;
    }
    const FWGuide& a = static_cast<const FWGuide&>(aw);
    const FWGuide& b = static_cast<const FWGuide&>(bw);
    if (a.layers.size() != b.layers.size() || a.subtype != b.subtype) {
        zrerr().set("Cannot created weighted FWG  - incompatible geometry\n");
        return;
    }
    if (withBoundaries) {
        bc.SetToWeighted(a.bc, b.bc, w);
        if (zrerr()) return;
    }
    const double f = w.defaultWeight;
    ellipticity = wgInterpolateParameter(a.ellipticity, b.ellipticity, f);
    temp = wgInterpolateParameter(a.temp, b.temp, f);
    if (subtype == STEP || subtype == SPLINE) {
        if (layers.size() != a.layers.size()) {
            CodeError("SetToWeighted", "wguides", __LINE__);
            return;
        }
        // The rings are mixed with the default weight in all three places, so any separate weights
        // in w have no effect on them.
        const WeightType all(f, f, f);
        for (int i = 1; i <= a.layers.size() && !zrerr(); ++i) {
            layers[i].SetToWeighted(a.layers[i], b.layers[i], all);
            layers[i].size = wgInterpolateParameter(a.layers[i].size, b.layers[i].size, f);
        }
    } else if (subtype == GAUSS) {
        gaus_sigma = wgInterpolateParameter(a.gaus_sigma, b.gaus_sigma, f);
        gaus_neff = wgInterpolateParameter(a.gaus_neff, b.gaus_neff, f);
    } else {
        zrerr().set("Fibre subtype weighting not implemented");
    }
}

void FWGuide::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    WGuide::OnCopy(source, list);
    const FWGuide& s = static_cast<const FWGuide&>(source);
    zrNameSpace* ns = GetNameSpace();
    bc.CopyFrom(ns, s.bc);
    subtype = s.subtype;
    temp.CopyFrom(ns, s.temp);
    ellipticity.CopyFrom(ns, s.ellipticity);
    spline_nseg = s.spline_nseg;
    gaus_sigma.CopyFrom(ns, s.gaus_sigma);
    gaus_neff.CopyFrom(ns, s.gaus_neff);
    // The rings are appended and none is removed here, so the target has to start without rings.
    // CopyFrom is given the target's name space rather than the source's.
    for (int i = 1; i <= s.layers.size(); ++i) {
        wgLayer l;
        l.CopyFrom(ns, s.layers[i]);
        layers.append(l);
    }
    SetProfileSize(0);
    // With the profile copied as well, GetRegionAt works on the copy without another Prepare.
    profile = s.profile;
}

// posn counts from 1, and size + 1 adds the ring at the outside. The profile is not touched here,
// so it describes the old rings until the next Prepare; the event goes out only after the list has
// changed.
bool FWGuide::InsertLayer(int posn)
{
    if (zrerr()) return false;
    if (posn < 1 || posn > layers.size() + 1) {
        zrerr().set("out of range");
        return false;
    }
    wgLayer l;
    l.SetNameSpace(GetNameSpace());
    layers.insert(posn, l);
    RaisePropChanged(getEventNode());
    return true;
}

bool FWGuide::DeleteLayer(int posn)
{
    if (zrerr()) return false;
    if (posn < 1 || posn > layers.size()) {
        zrerr().set("out of range");
        return false;
    }
    if (layers.size() == 1) {
        zrerr().set("must have at least one layer");
        return false;
    }
    layers.erase(posn);
    RaisePropChanged(getEventNode());
    return true;
}

// ============================================================ text blocks

void FWGuide::WriteLayersTB(TextBlock& block)
{
    block.StartWrite(getLayersSignature(), nullptr, nullptr);
    block.setCommentSrc(nullptr);
    block.writeline("//w        nr       alpha    cfseg   cornerp \n");
    for (int i = 1; i <= layers.size(); ++i) {
        const wgLayer& l = layers[i];
        std::string col = l.size.Write().Chars();
        col += " ";
        // A material takes precedence over numbers. Otherwise an isotropic ring is written as
        // index and loss, and an anisotropic one in brackets as "[nx ax;ny ay]". ReadLayersTB
        // tells the three apart by the first character after the size: a letter, a bracket or
        // anything else.
        if (!l.getMaterialName().Empty()) {
            ZRString m;
            l.GetMaterialText(m);
            col += m.Chars();
        } else if (::IsIsotropic(l.nr) && ::IsIsotropic(l.alphaCM)) {
            col += l.nr.xx.Write().Chars();
            col += " ";
            col += l.alphaCM.xx.Write().Chars();
        } else {
            col += "[";
            col += l.nr.xx.Write().Chars();
            col += " ";
            col += l.alphaCM.xx.Write().Chars();
            col += ";";
            col += l.nr.yy.Write().Chars();
            col += " ";
            col += l.alphaCM.yy.Write().Chars();
            col += "]";
        }
        block.writeline("%-32s %-6d %-1d %s\n", col.c_str(), l.cfseg, l.cornerp, l.getFlags().Chars());
    }
    block.writeline("%s \n", bc.Write().Chars());
    block.EndWrite();
}

// Replaces the rings and the boundary condition by those of the block. Metal is set beforehand and
// stays if no boundary line follows.
bool FWGuide::ReadLayersTB(zrNameSpace* ns, TextBlock& block)
{
    layers.unalloc();
    if (!block.StartRead(getLayersSignature(), false)) return false;
    bc = wgBCpars();
    bc.type = WGBC_METAL;
    const bool v11 = block.getMajorVer() == 1 && block.getMinorVer() == 1;
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) break;
        const std::string line = wgTrimmed(block.gets());
        if (line.empty()) continue;
        // This has to come before the letter test, which would take the closing line for a
        // boundary condition. Ring lines start with their size and not with a letter.
        if (line.rfind("end", 0) == 0) break;
        if (IsLetter(line[0])) {
            wgBCpars b;
            if (!b.Read(ns, line.c_str())) {
                SyntaxErr("Syntax error at line \n%s\n", line.c_str());
                break;
            }
            bc = b;
            continue;
        }
        wgLayer l;
        l.SetNameSpace(ns);
        l.nr = zrParameter<double>(0.0);
        l.alphaCM = zrParameter<double>(0.0);
        ZRString rest(line.c_str());
        if (!l.size.Read(ns, rest) || !(wgIsBlank(rest.Chars()[0])) || wgOnlyBlanks(rest.Chars())) {
            SyntaxErr("Expected a layer definition at line:\n%s", line.c_str());
            continue;
        }
        const char* p = rest.Chars();
        while (wgIsBlank(*p)) ++p;
        bool ok = true;
        // True while index and loss come as numbers in the line; a material call clears it, and
        // the version scaling below then leaves the ring alone.
        bool expl = true;
        if (*p == '[') {
            int consumed = 0;
            // Only the bracket form may omit the corner flag; the other two require it.
            ok = wgReadTensorForm(l, ns, p, 2, consumed) && ReadRingFlags(p + consumed, l, false);
        } else if (IsLetter(*p)) {
            expl = false;
            const size_t len = wgMaterialCallLength(p);
            if (len == 0) {
                ok = false;
            } else {
                if (l.ReadMaterialCall(ns, std::string(p, len).c_str())) break;  // reported by the call's reader
                ok = ReadRingFlags(p + len, l, true);
            }
        } else {
            ZRString v(p);
            zrParameter<double> n, a;
            // The blank tests before each read make sure that a value is really there, so a line
            // with an index but no loss is rejected.
            ok = !wgOnlyBlanks(v.Chars()) && n.Read(ns, v) && !wgOnlyBlanks(v.Chars()) && a.Read(ns, v) &&
                 ReadRingFlags(v.Chars(), l, true);
            if (ok) {
                l.nr = n;
                l.alphaCM = a;
            }
        }
        if (!ok) {
            SyntaxErr("Syntax error on line:\n %s\n", line.c_str());
            break;
        }
        // Version 1.1 blocks hold the loss per um while alphaCM is per cm, hence the factor:
        // 0.0002 in the text becomes 2.
        if (expl && v11)
            for (int i = 1; i <= 3; ++i) l.alphaCM[i] = l.alphaCM[i].GetValue() * 10000.0;
        layers.append(l);
    }
    block.EndRead();
    return !zrerr();
}

// The order of lines is the one ReadTB expects: name and temperature, subtype, then the lines of
// that subtype. A change here needs the same change there.
void FWGuide::WriteTB(TextBlock& block, const char* materialFileName)
{
    if (getCachedBlock()) block = *getCachedBlock();
    block.StartWrite(getTextBlockSignature(), nullptr, nullptr);
    block.writeline("%s %s ", wgQuoteName(materialFileName).Chars(), temp.Write().Chars());
    block.writeline("%-15d ", subtype);
    bool nested = false;
    if (subtype == STEP) {
        block.writeline("%s ", ellipticity.Write().Chars());
        nested = true;
    } else if (subtype == GAUSS) {
        // Without a ring the radius is written as 1, because ReadTB needs a value on each of the
        // three lines.
        block.writeline("%s ", layers.size() ? layers[1].size.Write().Chars() : "1");
        block.writeline("%s ", gaus_sigma.Write().Chars());
        block.writeline("%s ", gaus_neff.Write().Chars());
    } else if (subtype == SPLINE) {
        block.writeline("%s %3d ", ellipticity.Write().Chars(), spline_nseg);
        nested = true;
    }
    if (nested) {
        TextBlock l;
        WriteLayersTB(l);
        block.Append(l);
    }
    block.EndWrite();
    SetCachedBlock(block);
}

// The old contents are cleared first, so a failed read does not bring them back. A bad name line
// is remembered while reading goes on, which lets later errors be reported too, and the result is
// still false.
bool FWGuide::ReadTB(TextBlock& block, ZRString& materialFileName)
{
    Clear();
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    bc = wgBCpars();
    bc.type = WGBC_METAL;
    zrNameSpace* ns = GetNameSpace();
    ZRString name;
    bool bad = !wgReadQuotedName(ns, block, name, temp);
    if (bad) SyntaxErr("Syntax error on line:\n %s\n", block.getLastLine());
    materialFileName = name;
    const std::string st = block.EOB() ? std::string() : wgTrimmed(block.gets());
    {
        const char* p = st.c_str();
        int v = 0;
        // The subtype is its line's one field.
        if (ReadInt(p, v) && wgLineEnds(p))
            subtype = v;
        else
            SyntaxErr("FWG subtype = %s is not a whole number\n   in line: %s\n", st.c_str(), st.c_str());
    }
    // At the end of the block this gives an empty string, so a missing line is handled by the same
    // checks as an empty one.
    auto nextLine = [&block] { return block.EOB() ? std::string() : wgTrimmed(block.gets()); };
    auto readNested = [&] {
        TextBlock n;
        if (!n.LoadBlock(block)) {
            if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "fibre rings block missing\n");
            return false;
        }
        return ReadLayersTB(ns, n);
    };
    if (subtype == STEP) {
        const std::string line = nextLine();
        ZRString t(line.c_str());
        if (wgLineEnds(t.Chars()) || !ellipticity.Read(ns, t) || !wgLineEnds(t.Chars())) {
            SyntaxErr("Syntax error: expecting ellipty . line was:\n%s\n", line.c_str());
            if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "Syntax error: expecting ellipty . line was:\n%s\n", line.c_str());
            return false;
        }
        if (!readNested()) return false;
    } else if (subtype == GAUSS) {
        wgLayer l;
        l.SetNameSpace(ns);
        // The elements of a braced list are evaluated from left to right, so the three lines
        // arrive in file order; function arguments would not guarantee that.
        std::string lines[3] = {nextLine(), nextLine(), nextLine()};
        ZRString a(lines[0].c_str()), b(lines[1].c_str()), c(lines[2].c_str());
        // Each line its one field.
        if (wgLineEnds(a.Chars()) || wgLineEnds(b.Chars()) || wgLineEnds(c.Chars()) || !l.size.Read(ns, a) ||
            !gaus_sigma.Read(ns, b) || !gaus_neff.Read(ns, c) || !wgLineEnds(a.Chars()) || !wgLineEnds(b.Chars()) ||
            !wgLineEnds(c.Chars())) {
            SyntaxErr("Syntax error\n");
            if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "Syntax error\n");
            return false;
        }
        layers.unalloc();
        // The one ring carries the radius in its size, where GetRadius looks for it.
        l.nr.xx = gaus_neff;
        layers.append(l);
        spline_nseg = 1;
    } else if (subtype == SPLINE) {
        const std::string line = nextLine();
        ZRString t(line.c_str());
        int nseg = 0;
        bool ok = !wgLineEnds(t.Chars()) && ellipticity.Read(ns, t);
        const char* p = t.Chars();
        // The same limits as in Prepare, so a bad segment count is already refused while reading.
        ok = ok && ReadInt(p, nseg) && wgLineEnds(p) && nseg >= 1 && nseg <= MAX_SPLINE_NSEG;
        if (!ok) {
            SyntaxErr("Syntax error: expecting ellipty &nsegIN. line was:\n%s\n", line.c_str());
            if (!zrerr())
                zrerr().set(ZRERR_SYNTAX, "Syntax error: expecting ellipty &nsegIN. line was:\n%s\n", line.c_str());
            return false;
        }
        spline_nseg = nseg;
        if (!readNested()) return false;
    } else {
        SyntaxErr("FWG subtype No %d unexpected\n   in line: %s\n", subtype, st.c_str());
    }
    TextBlock extra;
    // One nested block at most is consumed above, so another one here is an error.
    if (!zrerr() && extra.LoadBlock(block)) {
        zrerr().set("Syntax error - see message window");
        SyntaxErr("syntax error in line:\n%sunexpected block type %s\n", extra.getHeader(), extra.getType());
    }
    block.EndRead();
    // Only a block that was read without a pending error is cached, since WriteTB starts from the
    // cached one.
    if (!zrerr()) SetCachedBlock(block);
    return !zrerr() && !bad;
}

// ============================================================ publishing

void FWGuide::OnPublish()
{
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                ZRCommandElt r;
                r.Init(new int(static_cast<FWGuide*>(a.getCommandObject())->nLayers()), ZRCMD_INT, true, true, 0,
                       nullptr, nullptr, nullptr);
                return r;
            }
        };
        // One static object serves all fibres. It holds no data and finds its fibre through the
        // argument list on each call.
        static unnamedclass fn;
        PublishObj("nlayers", fn, "number of layers", true, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerList<wgLayer> c(layers);
        PublishObj("layers", c, "list of layers", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    bc.SetNameSpace(GetNameSpace());
    PublishVar("bc", bc, "boundary condition", false, nullptr);
    PublishVar("subtype", subtype, "0=step-ne, 1=gauss-P, 2=spline-ne", false);
    {
        PublishContainerParameter<double> c(gaus_sigma);
        PublishObj("gaus_sigma", c, "shape for gaussian fibre", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(gaus_neff);
        PublishObj("gaus_neff", c, "eff idx. for gaussian fibre", false, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    PublishVar("spline_nseg", spline_nseg, "discretisation of RIX profile", false);
    {
        PublishContainerParameter<double> c(rixbase);
        PublishObj("rixbase", c, "base RIX of imported RIX profile", false, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    zrPublishCommand(this, "insertlayer", "(posn): insert new layer", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        const int posn = a[1];
        // Fetching the argument can leave an error pending, and the list is then not touched.
        if (!zrerr()) static_cast<FWGuide*>(a.getCommandObject())->InsertLayer(posn);
        return ZRCommandElt();
    });
    zrPublishCommand(this, "deletelayer", "(posn): delete a layer", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        const int posn = a[1];
        if (!zrerr()) static_cast<FWGuide*>(a.getCommandObject())->DeleteLayer(posn);
        return ZRCommandElt();
    });
    WGuide::OnPublish();
}

// ============================================================ node

zrClassInfo FWGuideNode::cinfo_FWGuideNode("FWGuideNode", &WGuideNode::cinfo_WGuideNode, nullptr, MakeFWGuideNode);

// A new node starts with two rings, index 1.5 inside and 1.0 outside. The order of the calls
// matters, as ring 1 is the innermost.
FWGuideNode::FWGuideNode()
{
    FWGuide* g = new FWGuide;
    wgLayer core, clad;
    core.nr = zrParameter<double>(1.5);
    clad.nr = zrParameter<double>(1.0);
    g->AppendLayer(core);
    g->AppendLayer(clad);
    SetObject(g);
}

FWGuideNode::FWGuideNode(FWGuide* g) { SetObject(g); }
FWGuideNode::~FWGuideNode() = default;
zrClassInfo* FWGuideNode::getClassInfo() const { return &cinfo_FWGuideNode; }
