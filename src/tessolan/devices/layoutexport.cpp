#include "tessolan/devices/layoutexport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/gdswriter.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrpolybool.h"

namespace {

using Pt = PointT<double>;
using Outline = std::vector<Pt>;

constexpr double kPi = 3.14159265358979323846;
// The most points one layout may hold (about 1 GB of outlines): a chord
// length or chord angle far below the device's scale, or an enormous period
// count, is refused rather than exhausting memory.
constexpr double kMaxLayoutPoints = 2e7;
// How many periods or elements are drawn between two looks at the kill flag.
constexpr int kStepEvery = 1024;

// Origin (z, x) and heading (degrees, counter-clockwise from +z towards +x)
// of the frame in which the next element is drawn.
struct LayoutFrame {
    double z = 0, x = 0, heading = 0;
    double c = 1, s = 0;

    Pt ToAbs(const Pt& p) const { return Pt(z + p.x * c - p.y * s, x + p.x * s + p.y * c); }
    void MoveTo(const Pt& p)
    {
        z = p.x;
        x = p.y;
    }
    void Turn(double degrees)
    {
        heading += degrees;
        c = std::cos(heading * kPi / 180);
        s = std::sin(heading * kPi / 180);
    }
};

struct LayoutJob {
    double chord = 0.1, maxChordAngle = 0, threshold = 0;
    List<List<Pt>>* out = nullptr;
    double points = 0;
    int steps = 0;
};

bool LayoutReserve(LayoutJob& job, double count)
{
    job.points += count;
    if (!(job.points <= kMaxLayoutPoints)) {
        zrerr().set("layout has too many points for its chord length\n");
        return false;
    }
    return true;
}

void LayoutEmit(LayoutJob& job, const LayoutFrame& frame, const Outline& poly)
{
    List<Pt> placed;
    for (const Pt& p : poly) placed.append(frame.ToAbs(p));
    job.out->append(placed);
}

// Lets the run indicator show progress and the kill button set its error.
void LayoutStep(LayoutJob& job)
{
    if (++job.steps % kStepEvery == 0) svRunSignal::Step();
}

double LayoutWidth(WGuide* g)
{
    double w = 0, h = 0;
    if (g) g->GetSize(w, h);
    return w;
}

zrRefPtr<WGuide> GetSectionWG(SVelement* e, double t)
{
    SVsection* s = dynamic_cast<SVsection*>(e);
    if (!s) {
        ZRCODEERROR("");
        return zrRefPtr<WGuide>();
    }
    return s->GetWG(std::min(1.0, std::max(0.0, t)));
}

// The section drawn for e once references are followed; flip becomes
// whether it is drawn mirrored.
SVsection* LayoutDrawnSection(SVelement* e, bool& flip)
{
    for (int depth = 0; depth < 256 && e; ++depth) {
        SVRefSection* r = dynamic_cast<SVRefSection*>(e);
        if (!r) return dynamic_cast<SVsection*>(e);
        flip = flip != r->zFlip;
        e = r->Ref();
    }
    return nullptr;
}

// Sutherland-Hodgman: the part of poly where a z + b x + c >= 0.
Outline LayoutClipHalfPlane(const Outline& poly, double a, double b, double c)
{
    Outline kept;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Pt& p = poly[i];
        const Pt& q = poly[(i + 1) % n];
        const double fp = a * p.x + b * p.y + c, fq = a * q.x + b * q.y + c;
        if (fp >= 0) kept.push_back(p);
        if ((fp >= 0) != (fq >= 0)) {
            const double u = fp / (fp - fq);
            kept.emplace_back(p.x + u * (q.x - p.x), p.y + u * (q.y - p.y));
        }
    }
    return kept;
}

// A neighbour of the element being drawn, and whether it is drawn mirrored
// (a neighbour from an enclosing level may be drawn otherwise than the
// element itself).
struct LayoutNb {
    SVelement* e = nullptr;
    bool flip = false;
};

void RenderLayoutElement(LayoutNb left, SVelement* e, LayoutNb right, bool flip, LayoutJob& job, LayoutFrame& frame);

// The face tilt (degrees) a simple joint shows the section after it (side
// 2) or before it (side 1); a mirrored joint shows its faces swapped.
double LayoutJointTilt(const LayoutNb& nb, int side)
{
    SVsimpleJoint* j = dynamic_cast<SVsimpleJoint*>(nb.e);
    if (!j) return 0;
    return (side == 2) != nb.flip ? j->v_tilt2.GetValue() : j->v_tilt1.GetValue();
}

void RenderStraight(SVWGsection* w, double tL, double tR, LayoutJob& job, LayoutFrame& frame)
{
    const double L = w->GetLength();
    StripEdges strips;
    zrRefPtr<WGuide> g = w->GetWG(0.0);
    GetWaveguideStrips(strips, g.get(), job.threshold);
    if (zrerr() || !LayoutReserve(job, 4.0 * strips.starts.size())) return;
    const double kL = std::tan(tL), kR = std::tan(tR);
    for (int i = 1; i <= strips.starts.size(); ++i) {
        const double s = strips.starts[i].y, e = strips.ends[i].y;
        LayoutEmit(job, frame, {Pt(s * kL, s), Pt(L - s * kR, s), Pt(L - e * kR, e), Pt(e * kL, e)});
    }
    frame.MoveTo(frame.ToAbs(Pt(L, 0)));
}

void RenderBend(SVsection* b, double tL, double tR, LayoutJob& job, LayoutFrame& frame)
{
    const double alphaDeg = b->LayoutBendAngle(), alpha = alphaDeg * kPi / 180;
    const double L = b->GetLength();
    const double R = alpha == 0 ? L * 1e9 : L / alpha;
    // The angle swept: a bend of zero angle is drawn as the arc of length L
    // on its very large radius, not as a zero-length sliver.
    const double sweep = alpha == 0 ? (R != 0 ? L / R : 0) : alpha;
    zrRefPtr<WGuide> g = b->GetWG(0.0);
    if (LayoutWidth(g.get()) / 2 > std::fabs(R)) {
        zrerr().set("Bend section radius < (waveguide width/2)\n");
        return;
    }
    StripEdges strips;
    GetWaveguideStrips(strips, g.get(), job.threshold);
    if (zrerr()) return;
    double n = std::max(2.0, std::trunc(L / job.chord + 0.5));
    if (job.maxChordAngle > 0) n = std::max(n, std::trunc(std::fabs(alphaDeg) / job.maxChordAngle + 0.5));
    if (!LayoutReserve(job, 2 * (n + 1) * strips.starts.size())) return;
    const int steps = static_cast<int>(n);
    std::vector<Outline> polys;
    for (int i = 1; i <= strips.starts.size(); ++i) {
        Outline poly;
        for (int side = 0; side < 2; ++side) {
            const double r = R - (side == 0 ? strips.starts[i].y : strips.ends[i].y);
            double ta = 0, tb = 0;
            if (!ArcFaceAngle(r, -std::tan(tL), R, ta) || !ArcFaceAngle(r, std::tan(tR), R, tb)) {
                zrerr().set("tilted face misses the bend arc\n");
                return;
            }
            tb += sweep;
            for (int k = 0; k <= steps; ++k) {
                const int j = side == 0 ? k : steps - k;
                const double th = ta + j * (tb - ta) / steps;
                poly.emplace_back(r * std::sin(th), R - r * std::cos(th));
            }
        }
        polys.push_back(std::move(poly));
    }
    for (const Outline& p : polys) LayoutEmit(job, frame, p);
    frame.MoveTo(frame.ToAbs(Pt(R * std::sin(sweep), R * (1 - std::cos(sweep)))));
    frame.Turn(alphaDeg);
}

void RenderTapered(SVsection* s, double tL, double tR, bool flip, LayoutJob& job, LayoutFrame& frame)
{
    const double L = s->GetLength();
    zrRefPtr<WGuide> first = GetSectionWG(s, flip ? 1 : 0);
    if (zrerr()) return;
    if (!first) {
        frame.MoveTo(frame.ToAbs(Pt(L, 0)));
        return;
    }
    const double W1 = LayoutWidth(first.get());
    zrRefPtr<WGuide> last = GetSectionWG(s, flip ? 0 : 1);
    const double W2 = LayoutWidth(last.get());
    const double oL = 0.7 * W1 * std::tan(std::fabs(tL)), oR = 0.7 * W2 * std::tan(std::fabs(tR));
    const double v = oL + L + oR;
    const double n = std::max(1.0, std::trunc(v / (job.chord / 1.4) + 0.5));
    if (!LayoutReserve(job, 2 * (n + 1))) return;
    const int steps = static_cast<int>(n);
    std::vector<Outline> starts, ends;
    for (int j = 0; j <= steps; ++j) {
        // The last step lands on the right overhang exactly: an untilted
        // piece ends at L, not a rounding away from it.
        const double zj = j == steps ? L + oR : j * v / steps - oL;
        const double f = L > 0 ? zj / L : 0;
        zrRefPtr<WGuide> g = GetSectionWG(s, flip ? 1 - f : f);
        // Mirrored, the centre line runs backwards from the piece's end,
        // d(L - z) - d(L), so that it still starts on the axis.
        double d = 0, y = 0, a3 = 0, a4 = 0;
        const double zc = std::min(L, std::max(0.0, zj));
        s->GetOffsets(d, y, a3, a4, flip ? L - zc : zc);
        if (flip) {
            double dL = 0;
            s->GetOffsets(dL, y, a3, a4, L);
            d -= dL;
        }
        StripEdges strips;
        GetWaveguideStrips(strips, g.get(), job.threshold);
        if (zrerr()) return;
        const int m = strips.starts.size();
        if (j == 0) {
            starts.resize(size_t(m));
            ends.resize(size_t(m));
            if (m > 1 && !LayoutReserve(job, 2 * (n + 1) * (m - 1))) return;
        } else if (size_t(m) != starts.size()) {
            zrerr().set("strip count changes along a tapered section\n");
            return;
        }
        for (int k = 0; k < m; ++k) {
            starts[size_t(k)].emplace_back(zj, d + strips.starts[k + 1].y);
            ends[size_t(k)].emplace_back(zj, d + strips.ends[k + 1].y);
        }
        if (zrerr()) return;
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // end_n ... end_0, start_0 ... start_n
        Outline poly(ends[k].rbegin(), ends[k].rend());
        poly.insert(poly.end(), starts[k].begin(), starts[k].end());
        if (tL != 0 || tR != 0) {
            poly = LayoutClipHalfPlane(poly, 1, -std::tan(tL), 0);   // z >= x tan tL
            poly = LayoutClipHalfPlane(poly, -1, -std::tan(tR), L);  // z <= L - x tan tR
        }
        if (poly.size() >= 3) LayoutEmit(job, frame, poly);
    }
    frame.MoveTo(frame.ToAbs(Pt(L, 0)));
}

// A mirrored joint is met from its right side: its tilts come in the other
// order and its lateral offset points the other way.
void RenderJoint(const LayoutNb& left, SVjoint* j, const LayoutNb& right, bool flip, LayoutFrame& frame)
{
    if (dynamic_cast<SVfspaceJoint*>(j)) {
        zrerr().set("This version cannot render a Free Space Joint\n");
        return;
    }
    SVsimpleJoint* sj = dynamic_cast<SVsimpleJoint*>(j);
    if (!sj) {
        ZRCODEERROR("");
        return;
    }
    double Wp = 0, Wn = 0, h = 0;
    if (SVsection* l = dynamic_cast<SVsection*>(left.e)) l->getRhsSize(Wp, h);
    if (SVsection* r = dynamic_cast<SVsection*>(right.e)) r->getLhsSize(Wn, h);
    // A tapered piece leaves its end offset and end angle to the joint after
    // it.  Every other section has moved the frame through its own joints
    // already, so its accumulated offsets must not be added a second time.
    double d = 0, phi = 0;
    bool leftFlip = left.flip;
    SVsection* drawn = LayoutDrawnSection(left.e, leftFlip);
    if (drawn && drawn->LayoutSweep() == SV_SWEEP_TAPERED) {
        double y = 0, a3 = 0;
        left.e->GetOffsets(d, y, a3, phi, left.e->GetLength());
        if (leftFlip) d = -d;
    }
    const double t1 = sj->v_tilt1.GetValue(), t2 = sj->v_tilt2.GetValue();
    frame.Turn((flip ? t2 : t1) + phi);
    const double L = sj->GetLength(), xoff = (flip ? -1 : 1) * sj->alignment.xoff.GetValue();
    switch (sj->alignment.xalign) {
        case 0:
            frame.MoveTo(frame.ToAbs(Pt(L, xoff + d)));
            break;
        case 1:
            frame.MoveTo(frame.ToAbs(Pt(L, xoff + d + Wn / 2 - Wp / 2)));
            break;
        case 2:
            frame.MoveTo(frame.ToAbs(Pt(L, xoff + d - Wn / 2 + Wp / 2)));
            break;
        default:
            break;
    }
    frame.Turn(flip ? t1 : t2);
}

void RenderLayoutElement(LayoutNb left, SVelement* e, LayoutNb right, bool flip, LayoutJob& job, LayoutFrame& frame)
{
    // References are followed here rather than by recursion: a chain of
    // them (cycles are refused when they are made) stays flat.
    for (int hops = 0;; ++hops) {
        if (zrerr()) return;
        LayoutStep(job);
        if (SVjoint* j = dynamic_cast<SVjoint*>(e)) {
            RenderJoint(left, j, right, flip, frame);
            return;
        }
        SVsection* s = dynamic_cast<SVsection*>(e);
        if (!s || hops > 256) {
            ZRCODEERROR("");
            return;
        }
        double tL = LayoutJointTilt(left, 2), tR = LayoutJointTilt(right, 1);
        // A face at 90 degrees or more either way lies along the guide (its
        // tangent is infinite or flips sign): no outline has such a face.
        if (!(std::fabs(tL) < 90 && std::fabs(tR) < 90)) {
            zrerr().set("some tilts in a join are >= 90 degrees\n");
            return;
        }
        tL *= kPi / 180;
        tR *= kPi / 180;
        if (SVWGsection* w = dynamic_cast<SVWGsection*>(s)) {
            RenderStraight(w, tL, tR, job, frame);
            return;
        }
        const int sweep = s->LayoutSweep();
        if (sweep == SV_SWEEP_BEND) {
            RenderBend(s, tL, tR, job, frame);
            return;
        }
        if (SVperiodic* p = dynamic_cast<SVperiodic*>(s)) {
            const int n = p->nperiod.GetValue();
            SVelement* cell = p->subsect.get();
            SVelement* joint = p->subjoint.get();
            const LayoutNb c{cell, flip}, j{joint, flip};
            for (int i = 1; i <= n && !zrerr(); ++i) {
                RenderLayoutElement(i == 1 ? left : j, cell, i == n ? right : j, flip, job, frame);
                if (i < n) RenderLayoutElement(c, joint, c, flip, job, frame);
            }
            return;
        }
        if (sweep == SV_SWEEP_TAPERED) {
            RenderTapered(s, tL, tR, flip, job, frame);
            return;
        }
        if (SVcomponent* c = dynamic_cast<SVcomponent*>(s)) {
            // Mirrored, the device is met from its right end: its elements
            // in reverse order, each mirrored.
            const int n = c->nElts();
            for (int k = 1; k <= n && !zrerr(); ++k) {
                const int i = flip ? n + 1 - k : k, before = flip ? i + 1 : i - 1, after = flip ? i - 1 : i + 1;
                const LayoutNb l = k == 1 ? left : LayoutNb{c->Elt(before), flip};
                const LayoutNb r = k == n ? right : LayoutNb{c->Elt(after), flip};
                RenderLayoutElement(l, c->Elt(i), r, flip, job, frame);
            }
            return;
        }
        if (SVRefSection* r = dynamic_cast<SVRefSection*>(s)) {
            flip = flip != r->zFlip;
            e = r->Ref();
            continue;
        }
        ZRCODEERROR("");
        return;
    }
}

}  // namespace

bool ArcFaceAngle(double r, double t, double R, double& theta)
{
    theta = 0;
    if (t == 0) return true;
    const double a = (1 + t * t) * r * r, b = -2 * R * r * t * t, c = R * R * t * t - r * r;
    const double disc = b * b - 4 * a * c;
    if (!(disc >= 0) || a == 0) return false;
    const double u1 = (-b + std::sqrt(disc)) / (2 * a), u2 = (-b - std::sqrt(disc)) / (2 * a);
    const bool in1 = u1 >= -1 && u1 <= 1, in2 = u2 >= -1 && u2 <= 1;
    if (!in1 && !in2) return true;
    const double u = in1 && in2 ? std::max(u1, u2) : (in1 ? u1 : u2);
    theta = ((r - R) * t > 0 ? 1 : -1) * std::acos(u);
    return true;
}

void GetWaveguideStrips(StripEdges& strips, WGuide* guide, double etchThreshold)
{
    strips.starts.unalloc();
    strips.ends.unalloc();
    const double W = LayoutWidth(guide);
    if (RWGuide* rwg = dynamic_cast<RWGuide*>(guide)) {
        double a = -W / 2, p = 0;
        for (int i = 1; i <= rwg->nSlices(); ++i) {
            RWGsliceData& slice = rwg->slice(i);
            const double c = a + slice.width.GetValue();
            if (etchThreshold > slice.etch.GetValue()) {
                if (p == a && a > 0 && strips.ends.size() > 0) {
                    strips.ends[strips.ends.size()].y = c;
                } else {
                    strips.starts.append(Pt(0, a));
                    strips.ends.append(Pt(0, c));
                    p = c;
                }
            } else if (etchThreshold == 0) {
                strips.starts.append(Pt(0, a));
                strips.ends.append(Pt(0, c));
            }
            a = c;
        }
        return;
    }
    if (MWGuide* mwg = dynamic_cast<MWGuide*>(guide)) {
        for (int i = mwg->nShapes(); i >= 1; --i) {
            RectT<double> r;
            mwg->GetShape(i)->GetBounds(r);
            const double lo = std::min(r.x1, r.x2), hi = std::max(r.x1, r.x2);
            if (lo <= 0 && hi >= W) continue;
            strips.starts.append(Pt(0, lo - W / 2));
            strips.ends.append(Pt(0, hi - W / 2));
        }
        return;
    }
    zrerr().set("Can only render RWG & MWG waveguides");
}

void SVcomponent::RenderLayout(List<List<PointT<double>>>& out, double chord, double maxChordAngle,
                               double etchThreshold)
{
    out.unalloc();
    if (zrerr()) return;
    if (!(chord > 0) || !std::isfinite(chord)) {
        zrerr().set("chord length must be > 0\n");
        return;
    }
    CheckStructure();
    if (zrerr()) return;
    // The device's two ends meet untilted boundary joints.
    zrRefPtr<SVsimpleJoint> leftEnd(new SVsimpleJoint), rightEnd(new SVsimpleJoint);
    for (SVsimpleJoint* j : {leftEnd.get(), rightEnd.get()}) j->h_tilt1 = j->v_tilt1 = j->h_tilt2 = j->v_tilt2 = 0.0;
    LayoutJob job;
    job.chord = chord;
    job.maxChordAngle = maxChordAngle;
    job.threshold = etchThreshold;
    job.out = &out;
    LayoutFrame frame;
    RenderLayoutElement(LayoutNb{leftEnd.get(), false}, this, LayoutNb{rightEnd.get(), false}, false, job, frame);
    // A layout that stopped half way is no layout of the device.
    if (zrerr()) out.unalloc();
}

// ------------------------------------------------------------ GDS-II

namespace {

// Rounds half away from zero onto the database grid; false beyond int32.
bool GdsToGrid(double v, double dbu, int32_t& out)
{
    const double g = std::round(v / dbu);
    if (!(std::fabs(g) <= 2147483647.0)) return false;
    out = static_cast<int32_t>(g);
    return true;
}

// The points of a boundary without repeats of their neighbours (the closing
// point included); empty when fewer than three are left.
std::vector<GdsPoint> GdsDistinct(const std::vector<GdsPoint>& pts)
{
    std::vector<GdsPoint> kept;
    for (const GdsPoint& p : pts)
        if (kept.empty() || p.x != kept.back().x || p.y != kept.back().y) kept.push_back(p);
    while (kept.size() > 1 && kept.back().x == kept.front().x && kept.back().y == kept.front().y) kept.pop_back();
    if (kept.size() < 3) kept.clear();
    return kept;
}

}  // namespace

bool GdsMergeLayer(GdsStructure& s, int from, int to)
{
    List<List<PointT<double>>*> polys, merged;
    std::vector<GdsElement> rest;
    for (GdsElement& e : s.elements) {
        if (e.kind == GDS_BOUNDARY && e.layer == from) {
            List<PointT<double>>* p = new List<PointT<double>>;
            for (const GdsPoint& q : e.xy) p->append(PointT<double>(q.x, q.y));
            polys.append(p);
        } else {
            rest.push_back(std::move(e));
        }
    }
    // The grid is the database unit: points closer than a tenth of it are one.
    const int ok = polys.size() == 0 ? 1 : zrUnitePolygons(merged, polys, 0.1);
    for (List_element<List<PointT<double>>*>* e = polys.first_element(); e; e = e->next) delete e->value;
    s.elements = std::move(rest);
    bool inRange = true;
    for (List_element<List<PointT<double>>*>* e = merged.first_element(); e; e = e->next) {
        GdsElement b;
        b.kind = GDS_BOUNDARY;
        b.layer = to;
        std::vector<GdsPoint> pts;
        for (List_element<PointT<double>>* q = e->value->first_element(); q; q = q->next) {
            GdsPoint g;
            inRange = inRange && GdsToGrid(q->value.x, 1, g.x) && GdsToGrid(q->value.y, 1, g.y);
            pts.push_back(g);
        }
        delete e->value;
        b.xy = GdsDistinct(pts);
        if (!b.xy.empty()) s.elements.push_back(std::move(b));
    }
    if (!ok) {
        if (!zrerr()) zrerr().set("the outlines could not be merged\n");
        return false;
    }
    if (!inRange) {
        zrerr().set("layout too large for the database unit\n");
        return false;
    }
    return true;
}

bool GdsOutlinesToStructure(GdsStructure& s, const List<List<PointT<double>>>& outlines, double dbu, int layer)
{
    s.elements.reserve(s.elements.size() + size_t(outlines.size()));
    for (List_element<List<PointT<double>>>* o = outlines.first_element(); o; o = o->next) {
        std::vector<GdsPoint> pts;
        pts.reserve(size_t(o->value.size()));
        for (List_element<PointT<double>>* q = o->value.first_element(); q; q = q->next) {
            GdsPoint g;
            // Stream x runs along the device, stream y against its lateral axis.
            if (!GdsToGrid(q->value.x, dbu, g.x) || !GdsToGrid(-q->value.y, dbu, g.y)) {
                zrerr().set("layout too large for the database unit\n");
                return false;
            }
            pts.push_back(g);
        }
        GdsElement b;
        b.kind = GDS_BOUNDARY;
        b.layer = layer;
        b.xy = GdsDistinct(pts);
        if (!b.xy.empty()) s.elements.push_back(std::move(b));
    }
    return true;
}

int GdsHighestLayerIndex(bool merge) { return 255 - (merge ? 2 : 0); }

bool ExportDeviceGds(SVDeviceNode* node, const std::string& path, double maxChordAngle, double etchThreshold,
                     int layerIndex)
{
    if (zrerr()) return false;
    SVcomponent* device = node ? node->Component() : nullptr;
    if (!device) {
        ZRCODEERROR("");
        return false;
    }
    const GdsiiOptions& options = GetGdsiiOptions();
    if (!(options.resolution_ > 0) || !std::isfinite(options.resolution_)) {
        zrerr().set("resolution must be > 0\n");
        return false;
    }
    if (options.boundaryMaxPoints < 8 || options.boundaryMaxPoints > GDS_MAX_BOUNDARY_POINTS) {
        zrerr().set("boundarymaxpoints must lie between 8 and %d\n", static_cast<int>(GDS_MAX_BOUNDARY_POINTS));
        return false;
    }
    // Each option named with its value when it cannot be used: a NaN passes
    // every comparison the drawing makes, and a chord of 0 with no angle
    // limit sets no limit on a curve's points.
    const struct {
        const char* name;
        double value;
        bool ok;
    } checks[] = {
        {"chordlength", options.chordLength, std::isfinite(options.chordLength) && options.chordLength >= 0},
        {"maxchordangle", maxChordAngle, std::isfinite(maxChordAngle) && maxChordAngle >= 0},
        {"etchthreshold", etchThreshold, std::isfinite(etchThreshold)},
    };
    for (const auto& c : checks)
        if (!c.ok) {
            zrerr().set("exportgdsii: %s = %s cannot be used\n", c.name, numtoA(c.value).Chars());
            return false;
        }
    if (options.chordLength == 0 && maxChordAngle == 0) {
        zrerr().set("exportgdsii: chordlength = 0 with maxchordangle = 0 sets no limit on the points of a curve; "
                    "give a chord length > 0\n");
        return false;
    }
    const int target = std::max(layerIndex, 1);
    const bool merge = options.mergeBoundaries;
    if (target > GdsHighestLayerIndex(merge)) {
        zrerr().set("layer index out of range\n");
        return false;
    }
    svRunSignal run;
    const int drawLayer = merge ? target + 1 : target;
    List<List<PointT<double>>> outlines;
    device->RenderLayout(outlines, EffectiveChordLength(), maxChordAngle, etchThreshold);
    if (zrerr()) return false;

    // The database unit in um; the user unit is the micrometre.
    const double dbu = options.resolution_ * 1e-3;
    GdsLibrary lib;
    lib.name = "LAYOUT";
    lib.version = 5;
    lib.dbInUserUnits = dbu;
    lib.dbInMetres = options.resolution_ * 1e-9;
    lib.modified = lib.accessed = GdsNow();
    GdsStructure top;
    top.name = "top";
    top.modified = top.accessed = GdsNow();
    if (!GdsOutlinesToStructure(top, outlines, dbu, drawLayer)) return false;
    outlines.unalloc();
    if (merge && !GdsMergeLayer(top, target + 1, target)) return false;
    lib.structures.push_back(std::move(top));
    GdsSplitLargeBoundaries(lib, "top", options.boundaryMaxPoints, 1.0);
    if (zrerr()) return false;
    return GdsWriteLibrary(lib, path);
}
