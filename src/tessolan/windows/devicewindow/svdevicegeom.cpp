#include "tessolan/windows/devicewindow/svdevicegeom.h"

#include <algorithm>

#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"

namespace {

bool Exactly(const SVelement* e, const zrClassInfo* c) { return e->IsMainType(c); }
bool KindOf(const SVelement* e, const zrClassInfo* c) { return e->IsKindOf(c); }

// The lateral shift an element introduces over its whole length.
void EndOffsets(SVelement* e, double& dx, double& dy)
{
    double a3 = 0, a4 = 0;
    dx = dy = 0;
    if (e) e->GetOffsets(dx, dy, a3, a4, 1e50);
}

// A reference chain that loops must not hang the window.
constexpr int kMaxRefDepth = 64;

RectT<double> SizeRect(double w, double h, double xoff, double yoff)
{
    return RectT<double>(xoff - w / 2, yoff + h / 2, xoff + w / 2, yoff - h / 2);
}

}  // namespace

void SVDeviceGeometry::UnionSide(RectT<double>& acc, const RectT<double>& r)
{
    // Presence is judged before either edge moves: judged after the first
    // edge moved, a piece wholly below an empty accumulator's -1 would keep
    // that stale edge.
    if (r.x2 > r.x1) {
        const bool has = acc.x2 > acc.x1;
        if (r.x1 < acc.x1 || !has) acc.x1 = r.x1;
        if (r.x2 > acc.x2 || !has) acc.x2 = r.x2;
    }
    if (r.y1 > r.y2) {
        const bool has = acc.y1 > acc.y2;
        if (r.y1 > acc.y1 || !has) acc.y1 = r.y1;
        if (r.y2 < acc.y2 || !has) acc.y2 = r.y2;
    }
}

double SVDeviceGeometry::getLength(SVelement* e) const
{
    for (int depth = 0; depth < kMaxRefDepth; ++depth) {
        if (!e) return symbolicView ? 1.0 : 0.0;
        if (e == device || (!symbolicView && Exactly(e, &SVcomponent::cinfo_SVcomponent))) {
            auto* c = static_cast<SVcomponent*>(e);
            double s = 0;
            for (int i = 1; i <= c->nElts(); ++i) s += getLength(c->Elt(i));
            return s;
        }
        if (!symbolicView) {
            const double l = e->GetLength();
            return l > 0 ? l : 0.0;  // an unresolved length draws as nothing
        }
        if (Exactly(e, &SVRefSection::cinfo_SVRefSection)) {
            e = static_cast<SVRefSection*>(e)->Ref();
            continue;
        }
        if (Exactly(e, &SVsimpleJoint::cinfo_SVsimpleJoint) || Exactly(e, &SVioSection::cinfo_SVioSection)) return 0.1;
        if (Exactly(e, &SVperiodic::cinfo_SVperiodic) || Exactly(e, &SVsimplePeriodic::cinfo_SVsimplePeriodic))
            return 2.0;
        if (Exactly(e, &SVcomponent::cinfo_SVcomponent) || Exactly(e, &SVlayout::cinfo_SVlayout) ||
            Exactly(e, &SVtaper::cinfo_SVtaper) || Exactly(e, &SVWGLens::cinfo_SVWGLens) ||
            KindOf(e, &SVPlanarSection::cinfo_SVPlanarSection) || Exactly(e, &SVWGsection::cinfo_SVWGsection) ||
            Exactly(e, &SVbend::cinfo_SVbend) || Exactly(e, &SVfspaceJoint::cinfo_SVfspaceJoint))
            return 1.0;
        CodeError("SVDeviceCanvas::getLength", "svdevicecanvas", 117);
        return 1.0;
    }
    return symbolicView ? 1.0 : 0.0;
}

RectT<double> SVDeviceGeometry::getWGSideDims(WGuide* g, double xoff, double yoff) const
{
    if (!g) return EmptyRect();
    double w = 0, h = 0;
    g->GetSize(w, h);
    return SizeRect(w, h, xoff, yoff);
}

RectT<double> SVDeviceGeometry::getSideDims(SVelement* e, double xoff, double yoff) const
{
    for (int depth = 0; depth < kMaxRefDepth; ++depth) {
        if (!e) return EmptyRect();
        const bool component = Exactly(e, &SVcomponent::cinfo_SVcomponent);
        if (e == device || (component && !symbolicView)) {
            auto* c = static_cast<SVcomponent*>(e);
            if (c->nElts() == 0) return EmptyRect();
            RectT<double> acc;
            double x = xoff, y = yoff;
            for (int i = 1; i <= c->nElts(); ++i) {
                SVelement* s = c->Elt(i);
                const RectT<double> r = getSideDims(s, x, y);
                if (i == 1)
                    acc = r;
                else
                    UnionSide(acc, r);
                double dx, dy;
                EndOffsets(s, dx, dy);
                x += dx;
                y += dy;
            }
            return acc;
        }
        if (component) return EmptyRect();
        if (KindOf(e, &SVtaper::cinfo_SVtaper)) {
            // Its cross-sections along its length: a taper may be wider
            // in its middle than at either end.
            const RectT<double> r = static_cast<SVtaper*>(e)->GetExtent();
            if (r.x2 < r.x1 || r.y1 < r.y2) return EmptyRect();
            return RectT<double>(r.x1 + xoff, r.y1 + yoff, r.x2 + xoff, r.y2 + yoff);
        }
        if (KindOf(e, &SVPlanarSection::cinfo_SVPlanarSection)) {
            auto* p = static_cast<SVPlanarSection*>(e);
            const double t = p->GetSlab() ? p->GetSlab()->GetHeight() : 0.0;
            return SizeRect(p->width.GetValue(), t, xoff, yoff);
        }
        if (KindOf(e, &SVioSection::cinfo_SVioSection)) {
            // The face it cuts its ports from: the end of the guide it
            // adjoins (it has no guide of its own).
            double w = 0, h = 0;
            static_cast<SVioSection*>(e)->AdjacentSize(w, h);
            return SizeRect(w, h, xoff, yoff);
        }
        if (KindOf(e, &SVlayout::cinfo_SVlayout)) {
            double w = 0, h = 0;
            static_cast<SVsection*>(e)->getLhsSize(w, h);
            return SizeRect(w, h, xoff, yoff);
        }
        if (KindOf(e, &SVWGsection::cinfo_SVWGsection) || KindOf(e, &SVbend::cinfo_SVbend)) {
            zrRefPtr<WGuide> g = static_cast<SVsection*>(e)->GetWG(0);
            return getWGSideDims(g.get(), xoff, yoff);
        }
        if (KindOf(e, &SVsimpleJoint::cinfo_SVsimpleJoint) || KindOf(e, &SVfspaceJoint::cinfo_SVfspaceJoint))
            return EmptyRect();
        if (KindOf(e, &SVperiodic::cinfo_SVperiodic)) {
            auto* p = static_cast<SVperiodic*>(e);
            SVelement* cell = p->Cell();
            if (symbolicView) return getSideDims(cell, xoff, yoff);
            if (!cell) return EmptyRect();
            SVelement* joint = p->Joint();
            const bool stacked = KindOf(e, &SVsimplePeriodic::cinfo_SVsimplePeriodic);
            const int n = p->nperiod.GetValue();
            const int pieces = n <= 1 ? 1 : 2 * n - 1;
            RectT<double> acc = getSideDims(cell, xoff, yoff);
            double x = xoff, y = yoff;
            SVelement* prev = cell;
            for (int k = 2; k <= pieces; ++k) {
                SVelement* piece = (k % 2 == 0) ? joint : cell;
                if (!stacked) {
                    double dx, dy;
                    EndOffsets(prev, dx, dy);
                    x += dx;
                    y += dy;
                }
                prev = piece;
                if (piece) UnionSide(acc, getSideDims(piece, x, y));
            }
            return acc;
        }
        if (KindOf(e, &SVRefSection::cinfo_SVRefSection)) {
            e = static_cast<SVRefSection*>(e)->Ref();
            continue;
        }
        CodeError("SVDeviceCanvas::getSideDims", "svdevicecanvas", 704);
        return EmptyRect();
    }
    return EmptyRect();
}

RectT<double> SVDeviceGeometry::getBounds(SVelement* e, double xoff, double yoff, double z0) const
{
    RectT<double> b(z0, 0, z0 + getLength(e), 0);
    const RectT<double> s = getSideDims(e, xoff, yoff);
    if (orientation == 1) {
        b.y1 = s.x2;
        b.y2 = s.x1;
    } else if (orientation == 2) {
        b.y1 = s.y1;
        b.y2 = s.y2;
    } else {
        CodeError("SVDeviceCanvas::getBounds(...)", "svdevicecanvas", 741);
    }
    return b;
}

double SVDeviceGeometry::getCoord(int index) const
{
    const int n = device ? device->nElts() : 0;
    if (n == 0) return 0;
    if (index < 1 || index > n + 1) {
        CodeError("SVDeviceCanvas::getCoord(..)", "svdevicecanvas", 147);
        return 0;
    }
    const int last = index == n + 1 ? n - 1 : index - 1;
    double s = 0;
    for (int i = 1; i <= last; ++i) s += getLength(device->Elt(i));
    if (index == n + 1) return s + getLength(device->Elt(n));
    return s;
}

SVDeviceHit SVDeviceGeometry::findElementAtZ(double z) const
{
    SVDeviceHit h;
    h.element = device;
    const int n = device ? device->nElts() : 0;
    if (n == 0) return h;
    if (z < 0) {
        h.index = 1;
        h.zone = SVZONE_LEFT;
        return h;
    }
    double s = 0;
    for (int i = 1; i <= n; ++i) {
        SVelement* e = device->Elt(i);
        const double L = getLength(e), m = L * edgeFraction;
        int zone = 0;
        if (s + m <= z && z <= s + L - m)
            zone = SVZONE_BODY;
        else if (s <= z && z < s + m)
            zone = SVZONE_LEFT;
        else if (s + L - m < z && z < s + L)
            zone = SVZONE_RIGHT;
        if (zone) return SVDeviceHit{e, i, zone};
        s += L;
    }
    return SVDeviceHit{device, n + 1, SVZONE_RIGHT};
}

RectT<double> SVDeviceGeometry::TakeLayout() const
{
    layout.taken = true;
    layout.orientation = orientation;
    layout.symbolic = symbolicView;
    layout.elements.clear();
    const int n = device ? device->nElts() : 0;
    if (n == 0) return EmptyRect();
    layout.elements.reserve(size_t(n));
    // The walk of getSideDims over the device, with each element's z range
    // and lateral range (as getBounds gives them) kept on the way.
    RectT<double> acc;
    double x = 0, y = 0, z0 = 0;
    for (int i = 1; i <= n; ++i) {
        SVelement* e = device->Elt(i);
        const double L = getLength(e);
        const RectT<double> s = getSideDims(e, x, y);
        if (i == 1)
            acc = s;
        else
            UnionSide(acc, s);
        Placed p{e, z0, z0 + L, 0, 0};
        if (orientation == 1) {
            p.hi = s.x2;
            p.lo = s.x1;
        } else if (orientation == 2) {
            p.hi = s.y1;
            p.lo = s.y2;
        }
        layout.elements.push_back(p);
        z0 += L;
        double dx, dy;
        EndOffsets(e, dx, dy);
        x += dx;
        y += dy;
    }
    return acc;
}

const SVDeviceGeometry::Layout& SVDeviceGeometry::CurrentLayout() const
{
    const int n = device ? device->nElts() : 0;
    bool same = layout.taken && layout.orientation == orientation && layout.symbolic == symbolicView &&
                layout.elements.size() == size_t(n);
    // Elements inserted, removed or replaced since: never hand out one that
    // may be gone.
    for (int i = 1; same && i <= n; ++i) same = layout.elements[size_t(i - 1)].element == device->Elt(i);
    if (!same) TakeLayout();
    return layout;
}

SVDeviceHit SVDeviceGeometry::findElementAtPoint(const PointT<double>& pt) const
{
    SVDeviceHit h;
    h.element = device;
    const int n = device ? device->nElts() : 0;
    if (n == 0) return h;
    if (pt.x < 0) {
        h.index = 1;
        h.zone = SVZONE_LEFT;
        return h;
    }
    const std::vector<Placed>& placed = CurrentLayout().elements;
    // The z ranges lie end to end (each z2 is the next one's z1, lengths are
    // never negative), so the elements whose closed range holds the point's
    // z are one run from the first whose z2 reaches it; they are tested in
    // order, the first holding the point wins.
    auto it = std::partition_point(placed.begin(), placed.end(), [&pt](const Placed& p) { return p.z2 < pt.x; });
    for (; it != placed.end() && it->z1 <= pt.x; ++it) {
        if (orientation != 1 && orientation != 2) CodeError("SVDeviceCanvas::getBounds(...)", "svdevicecanvas", 741);
        double hi = it->hi, lo = it->lo;
        if (lo > hi) {
            hi = latMax;
            lo = latMin;
        }
        const double c = (it->z2 - it->z1) * edgeFraction;
        if (pt.y >= lo && pt.y <= hi) {
            int zone = 0;
            if (pt.x >= it->z1 + c && pt.x <= it->z2 - c)
                zone = SVZONE_BODY;
            else if (pt.x >= it->z1 && pt.x <= it->z1 + c)
                zone = SVZONE_LEFT;
            else if (pt.x >= it->z2 - c && pt.x <= it->z2)
                zone = SVZONE_RIGHT;
            if (zone) return SVDeviceHit{it->element, int(it - placed.begin()) + 1, zone};
        }
    }
    return SVDeviceHit{device, n + 1, SVZONE_RIGHT};
}

void SVDeviceGeometry::UpdateLateralExtent()
{
    const RectT<double> s = TakeLayout();
    if (orientation == 2) {
        latMax = s.y1;
        latMin = s.y2;
    } else {
        latMax = s.x2;
        latMin = s.x1;
    }
    if (!(latMax > latMin)) {
        latMin = 0;
        latMax = -1;
    }
}
