/*
 * Models the end of a device where a waveguide face is split into ports, and computes the
 * scattering record between the modes of that face and the modes of the ports. The section listens
 * to its neighbour and walks into nested devices to find the section whose face it touches. Each
 * port cuts its window out of a copy of that face's guide and derives the tilt and curvature of
 * the walls there. The evaluator declares the ports first, then the mode data that the joint
 * method needs, and finally fills the section's matrix from the overlaps. Port positions are
 * offsets from the centre of the face, and port numbers start at 1.
 */
#include "tessolan/propagation/sviosection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

// The port's record names no creator function while the section's passes CreateObject; ports are
// made by AppendPort, which ties them to their section.
zrClassInfo SVioPort::cinfo_SVioPort("SVioPort", &Updatable::cinfo_Updatable, nullptr, nullptr);
zrClassInfo SVioSection::cinfo_SVioSection("SVioSection", &SVsection::cinfo_SVsection, nullptr,
                                           SVioSection::CreateObject);
const TBlockSig SVioSection::tbSig = {"SVioSection", 1, 0};

namespace {

// Listener tags of the two neighbours.
enum { TAG_LHS = 1, TAG_RHS = 2 };

// Multiply radians by this to get degrees: a tilt of 0.1 rad becomes about 5.73.
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kPi = 3.141592653589793;

ZRCommandElt NoValue() { return ZRCommandElt(); }

// These class tests accept null and answer false for it, so callers can pass the result of
// EndSection or Ref unchecked.
bool IsStraight(const SVelement* e) { return e && e->IsKindOf(SVWGsection::getStaticClassInfo()); }
bool IsTaper(const SVelement* e) { return e && e->IsKindOf(SVtaperBase::getStaticClassInfo()); }
bool IsPlanar(const SVelement* e) { return e && e->IsKindOf("SVPlanarSection"); }
bool IsLens(const SVelement* e) { return e && e->IsKindOf("SVWGLens"); }
bool IsRef(const SVelement* e) { return e && e->IsKindOf(SVRefSection::getStaticClassInfo()); }
bool IsDevice(const SVelement* e) { return e && e->IsKindOf(SVcomponent::getStaticClassInfo()); }
bool IsPeriodic(const SVelement* e) { return e && e->IsKindOf(SVperiodic::getStaticClassInfo()); }
bool IsSectionElt(const SVelement* e) { return e && e->IsKindOf(SVsection::getStaticClassInfo()); }

// A bend: the bend class, or any section that the layout draws as an arc.
bool IsBend(SVelement* e)
{
    if (!e) return false;
    if (e->IsKindOf("SVbend")) return true;
    // The section test has to come first, because the static_cast is valid only for an object that
    // really is a section.
    return IsSectionElt(e) && static_cast<SVsection*>(e)->LayoutSweep() == SV_SWEEP_BEND;
}

// The number an object publishes under name (a double or a double
// parameter); false when it publishes none.  Publishing runs through one
// request slot per object, hence the lock.
bool PublishedNumber(ZRObject* o, const char* name, double& out)
{
    // One mutex shared by the lookups on all objects, since the result has to be read out of the
    // request slot before another lookup can reuse it.
    static std::mutex lookups;
    std::lock_guard<std::mutex> hold(lookups);
    // Remembers whether an error was already set before the lookup, so that the cleanup at the end
    // clears only an error raised here and never hides an earlier one.
    const bool pending = bool(zrerr());
    ZRCommandElt e = o->getPublishedElt(name, false);
    bool found = false;
    // Only a scalar is accepted; an array published under the same name counts as not found, and
    // out then keeps the caller's value.
    if (e.alloced() && e.getNdims() == 0) {
        void* p = e.getScalarPtr();
        if (e.getType() == ZRCMD_DOUBLE) {
            out = *static_cast<double*>(p);
            found = true;
        } else if (e.getType() == ZRCMD_PARAM_DOUBLE) {
            out = static_cast<zrParameter<double>*>(p)->GetValue();
            found = true;
        }
    }
    // A name the object does not publish is no fault of the caller's.
    if (!pending && zrerr() && !found) zrerr().reset();
    return found;
}

// Curvature about the vertical axis next to a bend: the bend's turn over
// its length, in 1/um.
double BendCurvature(SVsection* bend)
{
    double angle = 0;
    // The published angle is preferred, and the layout's angle serves only when the bend publishes
    // no such number. Both are taken in degrees.
    if (!PublishedNumber(bend, "v_angle", angle)) angle = bend->LayoutBendAngle();
    const double L = bend->GetLength();
    // The sign is reversed: a turn of 90 degrees over 1000 um gives -(1.5708 / 1000), about
    // -0.00157 per um. A bend without length yields 0 instead of a division by zero.
    return L > 0 ? -(angle * kPi / 180) / L : 0.0;
}

// A copy of g of its own class that belongs to no node, its expressions
// frozen to values.
zrRefPtr<WGuide> CopyGuide(const WGuide& g)
{
    // The object is created through the class record, so the copy has the dynamic class of g and
    // not just the base class.
    ZRObject* o = g.getClassInfo()->CreateObject();
    WGuide* c = dynamic_cast<WGuide*>(o);
    if (!c) {
        // The created object is not yet held by a reference pointer here, so it must be deleted by
        // hand on this path.
        delete o;
        CodeError("I/O Section: waveguide class cannot be copied", "svioSection", __LINE__);
        return zrRefPtr<WGuide>();
    }
    zrRefPtr<WGuide> r(c);
    c->CloneFrom(g, nullptr, ZRNS_VALUES_ONLY, 2);
    // An error that was set before the call also ends here with an empty pointer, so callers must
    // test the result before using it.
    if (zrerr()) return zrRefPtr<WGuide>();
    return r;
}

// Gives null both for a missing guide and for a guide whose list is of another class; callers
// treat the two cases alike.
wgEVlistImpl* ListOf(const WGuide* g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

// Settings of another section's list, as values: the port list must not
// follow records it does not own.
void TakeSolverParms(wgSolverParms& to, const wgSolverParms& from)
{
    // The two numbers are read before the assignment and written back after it. The assignment may
    // bring along the parameters' expressions, and the plain values then replace them once the
    // parent link is cut.
    const double lambda = from.lambda.GetValue(), hcurv = from.hcurv.GetValue();
    to = from;
    to.SetParent(nullptr);
    to.lambda = lambda;
    to.hcurv = hcurv;
}

void TakeZidodParms(wgZidodParms& to, const wgZidodParms& from)
{
    // The values are gathered in a fresh record, so a setting that is not listed here keeps its
    // default instead of following the source.
    wgZidodParms v;
    v.maxnmodes = from.maxnmodes.GetValue();
    v.evstart = from.evstart.GetValue();
    v.evend = from.evend.GetValue();
    v.speed = from.speed.GetValue();
    v.mintefrac = from.mintefrac.GetValue();
    v.maxtefrac = from.maxtefrac.GetValue();
    v.nx = from.nx.GetValue();
    v.ny = from.ny.GetValue();
    v.autorun = from.autorun;
    to = v;
    to.SetParent(nullptr);
}

// Internal slice boundaries of a slice guide, from x = 0.
std::vector<double> SliceBoundaries(RWGuide& g)
{
    // Only walls between slices are returned, not the two outer edges: widths 1, 2, 3 give 1 and
    // 3, and a guide with a single slice gives an empty list.
    std::vector<double> b;
    double x = 0;
    for (int i = 1; i < g.nSlices(); ++i) {
        x += g.slice(i).width.GetValue();
        b.push_back(x);
    }
    return b;
}

double Nearest(const std::vector<double>& list, double b)
{
    // The list must not be empty, as its first element is read unconditionally. Of two equally
    // near values the earlier one wins.
    double best = list.front();
    for (double v : list)
        if (std::fabs(v - b) < std::fabs(best - b)) best = v;
    return best;
}

// Tilt and curvature of the walls that cross the window [xl, xr], from the
// guide at the face (g0) and dz, 2 dz into the neighbour.
void WallEstimate(WGuide& g0, WGuide& g1, WGuide& g2, double dz, double xl, double xr, double& tilt, double& curv)
{
    // Both results start at zero, so each early return below stands for walls that run straight
    // ahead.
    tilt = curv = 0;
    int c = 0;
    double total = 0, s1 = 0, s2 = 0;
    if (g0.getKind() == WGKIND_RWG && g1.getKind() == WGKIND_RWG && g2.getKind() == WGKIND_RWG) {
        const std::vector<double> b0 = SliceBoundaries(static_cast<RWGuide&>(g0));
        const std::vector<double> b1 = SliceBoundaries(static_cast<RWGuide&>(g1));
        const std::vector<double> b2 = SliceBoundaries(static_cast<RWGuide&>(g2));
        // Walls that end inside the neighbour cannot be followed.
        if (b1.empty() || b2.empty()) return;
        for (double b : b0) {
            // Walls exactly on a window edge are left out; only those strictly inside contribute
            // to the sums.
            if (!(xl < b && b < xr)) continue;
            ++c;
            total += b;
            // Slices are matched by position and not by number, so the neighbour may have gained
            // or lost a slice; the wall nearest to the one at the face is taken as its
            // continuation.
            s1 += Nearest(b1, b);
            s2 += Nearest(b2, b);
        }
    } else if (g0.getKind() == WGKIND_MWG && g1.getKind() == WGKIND_MWG && g2.getKind() == WGKIND_MWG) {
        MWGuide& m0 = static_cast<MWGuide&>(g0);
        MWGuide& m1 = static_cast<MWGuide&>(g1);
        MWGuide& m2 = static_cast<MWGuide&>(g2);
        const int n = m0.nShapes();
        // Shapes are paired by their number, so the two later guides need at least the n - 1
        // shapes that are compared. The last shape of the face is not looked at.
        if (n < 2 || m1.nShapes() < n - 1 || m2.nShapes() < n - 1) return;
        for (MWGuide* m : {&m0, &m1, &m2}) m->Prepare(true, 0);
        for (int j = 1; j <= n - 1; ++j) {
            RectT<double> r0, r1, r2;
            m0.GetShape(j)->GetBounds(r0);
            m1.GetShape(j)->GetBounds(r1);
            m2.GetShape(j)->GetBounds(r2);
            // The left and right edges are followed separately, so a shape with one edge inside
            // the window contributes just that edge.
            const double e0[2] = {r0.x1, r0.x2}, e1[2] = {r1.x1, r1.x2}, e2[2] = {r2.x1, r2.x2};
            for (int k = 0; k < 2; ++k) {
                if (!(xl < e0[k] && e0[k] < xr)) continue;
                ++c;
                total += e0[k];
                s1 += e1[k];
                s2 += e2[k];
            }
        }
    } else {
        CodeError("I/O Section: wall estimate on this waveguide type", "svioSection", __LINE__);
        return;
    }
    // Without a wall in the window there is no average to form, and without a length no slope;
    // both would divide by zero.
    if (c == 0 || dz <= 0) return;
    // The mean sideways shift over dz gives the angle, positive when the walls move towards
    // smaller x. One wall at 5.00 that lies at 4.99 after dz = 0.1 gives atan(0.1), about 0.0997
    // rad.
    tilt = std::atan2((total - s1) / c, dz);
    const double t = std::tan(tilt);
    // This is the negated second difference over dz squared, times cos(tilt) cubed, since 1 / (t *
    // t + 1) is cos squared. For a wall at 5, 5 and 5.02 with dz = 0.1 the tilt is 0 and the
    // curvature is (10 - 5 - 5.02) / 0.01 = -2.
    curv = std::cos(tilt) * ((2 * s1 - total - s2) / c / (dz * dz)) / (t * t + 1);
}

// The guide narrowed by cos(tilt) across: the walls are crossed obliquely.
void Narrow(WGuide& g, double tilt)
{
    // A tilt of 0.1 rad gives a factor of about 0.995, so a slice 2 um wide becomes about 1.990
    // um. Heights are left alone. A tilt of 0 gives exactly 1, and nothing is touched.
    const double f = std::cos(tilt);
    if (f == 1) return;
    if (g.getKind() == WGKIND_RWG) {
        RWGuide& r = static_cast<RWGuide&>(g);
        for (int i = 1; i <= r.nSlices(); ++i) r.slice(i).width = r.slice(i).width.GetValue() * f;
        return;
    }
    if (g.getKind() != WGKIND_MWG) return;
    MWGuide& m = static_cast<MWGuide&>(g);
    // The window width, the shape positions and the shape widths must shrink by the same factor,
    // or the shapes would shift against the guide's edges.
    m.width = m.width.GetValue() * f;
    for (int i = 1; i <= m.nShapes(); ++i) {
        MWGShape* s = m.GetShape(i);
        s->xposn = s->xposn.GetValue() * f;
        s->placement.x = s->placement.x.GetValue() * f;
        const int kind = s->GetShapeType();
        if (kind == 0 || kind == 1) {
            double w = 0, h = 0;
            s->getSize(w, h);
            s->SetSize(w * f, h);
            continue;
        }
        MWGSimpleShape* simple = dynamic_cast<MWGSimpleShape*>(s);
        ZRPolygon* p = kind == 2 && simple && !simple->held.IsEmpty()
                           ? dynamic_cast<ZRPolygon*>(&simple->held.GetShape())
                           : nullptr;
        if (!p) {
            // The loop goes on after this error, so the guide may end up only partly narrowed;
            // OnEvaluate tests the error afterwards and does not keep such a guide.
            zrerr().set("Unsupported shape in MWGuide attached to I/O Section\n");
            continue;
        }
        for (int k = 1; k <= p->plist.size(); ++k) p->plist[k].x = p->plist[k].x.GetValue() * f;
    }
    m.Prepare(true, 0);
}

// The port window [xl, xr] (the guide's own coordinates) cut from g.
bool CutWindow(WGuide& g, const WGuide& face, double xl, double xr, double H)
{
    if (g.getKind() == WGKIND_RWG) {
        // The walk runs over the untouched face while slices are deleted from g, so both must
        // start with the same slices. Here o and t are the left and right edge of the current
        // slice, and j is the place in g where the next kept slice belongs.
        RWGuide& r = static_cast<RWGuide&>(g);
        RWGuide& f = const_cast<RWGuide&>(static_cast<const RWGuide&>(face));
        double o = 0;
        int j = 1;
        for (int i = 1; i <= f.nSlices() && !zrerr(); ++i) {
            const double t = o + f.slice(i).width.GetValue();
            // The overlap of slice and window: slices 4, 2, 4 and the window [3, 7] give 1, 2 and
            // 1, which add up to the window's width of 4.
            const double w = std::min(t, xr) - std::max(o, xl);
            // A slice outside the window, or one that only touches it, has
            // no part in the port.
            if (t < xl || o > xr || w <= 0)
                r.DeleteSlice(j);
            else
                r.slice(j++).width = w;
            o = t;
        }
        return !zrerr();
    }
    if (g.getKind() == WGKIND_MWG) {
        MWGuide& m = static_cast<MWGuide&>(g);
        const double w = xr - xl;
        m.Resize(w, H, 1, 1);
        // After the shift the window starts at x = 0, which is the frame the bounds are compared
        // in below.
        for (int i = 1; i <= m.nShapes(); ++i) m.GetShape(i)->Move(-xl, 0);
        m.Prepare(true, 0);
        // Counting down keeps the numbers of the shapes still to be tested valid when one is
        // deleted. A shape that only touches an edge of the window stays, unlike a slice.
        for (int i = m.nShapes(); i >= 1 && !zrerr(); --i) {
            RectT<double> b;
            m.GetShape(i)->GetBounds(b);
            if (std::max(b.x1, b.x2) < 0 || std::min(b.x1, b.x2) > w) m.DeleteShape(i);
        }
        return !zrerr();
    }
    zrerr().set("I/O Section cannot process this waveguide type\n");
    return false;
}

void ZeroBlocks(wgTRmatrix& t)
{
    for (Matrix<std::complex<double>>* m : {&t.lr, &t.ll, &t.rl, &t.rr})
        for (int i = 1; i <= m->get_rows(); ++i)
            for (int j = 1; j <= m->get_cols(); ++j) (*m)(i, j) = 0.0;
}

// The ports as a list of objects: portlist[i] is port i.
struct PublishContainerPorts : public PublishContainer {
    explicit PublishContainerPorts(SVioSection& s) : section(&s) {}
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        // With dims 1 the whole list is returned as one row, with dims 0 the single port i after a
        // range check. An empty list is reported as an unallocated table.
        type = ZRCMD_OBJECT;
        const int n = section->NPorts();
        if (dims == 1) {
            if (n == 0) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = zrPublishAddress(section->Port(k));
        } else if (dims == 0) {
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(section->Port(i));
        }
    }
    SVioSection* section;
};

template <class T>
void PublishParm(ZRObject* o, const char* name, zrParameter<T>& p, const char* help)
{
    PublishContainerParameter<T> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

// ======================================================================= port

SVioPort::SVioPort(SVioSection* section) : portoffset(0.0), portwidth(0.0), nummodes(1), owner(section)
{
    if (section) SetNameSpace(section->GetNameSpace());
}

zrClassInfo* SVioPort::getClassInfo() const { return &cinfo_SVioPort; }
SVioPort::~SVioPort() = default;

// Copies the settings only. The index, the owner and the cut guide are set by the section's
// OnCopy, as they depend on where the port ends up.
void SVioPort::CopyFrom(zrNameSpace* ns, const SVioPort& o)
{
    portoffset.CopyFrom(ns, o.portoffset);
    portwidth.CopyFrom(ns, o.portwidth);
    nummodes = o.nummodes;
    usecurv = o.usecurv;
    vaxistilt = o.vaxistilt;
    vaxiscurv = o.vaxiscurv;
}

// Both edges are excluded, so a position on the common edge of two adjoining ports belongs to
// neither.
bool SVioPort::Contains(double x) const { return LeftEdge() < x && x < RightEdge(); }

// Null until the port has been evaluated successfully, because the list lives in the guide that
// OnEvaluate creates.
wgEVlistImpl* SVioPort::ModeList() const { return ListOf(wg.get()); }

int SVioPort::ActiveModes() const
{
    wgEVlistImpl* l = ModeList();
    return l ? l->nActiveEVs() : 0;
}

std::string SVioPort::StateFileKey() const
{
    char key[40];
    // The format is %d followed by the word evlist, so port 3 gets the key port3evlist. Changing
    // it would orphan state files already stored under the old keys.
    std::snprintf(key, sizeof key, "port%devlist", index);
    return key;
}

void SVioPort::OnPublish()
{
    PublishParm(this, "portoffset", portoffset, "port offset [um]");
    PublishParm(this, "portwidth", portwidth, "port width [um]");
    PublishParm(this, "nummodes", nummodes, "num of modes to find in port");
    PublishVar("usecurv", usecurv, "compute bend mode using mVAxisCurv if possible", false);
    PublishVar("vaxistilt", vaxistilt, "[rad] tilt about vertical axis", true);
    PublishVar("vaxiscurv", vaxiscurv, "[1/um] curvature about vertical axis", true);
    if (wg) {
        PublishVar("wg", *static_cast<ZRObject*>(wg.get()), "port waveguide", false, nullptr);
    } else {
        static ZRString none("NULL");
        PublishVar("wg", none, "port waveguide", true);
    }
    Updatable::OnPublish();
}

// Declares no children; it only adds to the checksum whatever the cut guide depends on. An input
// that OnEvaluate reads but that is left out here could change without the port being computed
// again.
void SVioPort::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    c->Append(portwidth.GetValue());
    c->Append(portoffset.GetValue());
    c->Append(nummodes.GetValue());
    // The state file the list loads from, and the side the face lies on.
    c->Append(index);
    SVioSection* s = owner;
    if (!s) return;
    c->Append(s->OnLeftEnd());
    SVsection* nb = s->Neighbour();
    if (!nb) return;
    const bool straight = IsStraight(nb);
    Materbase* db = s->GetMaterbase();
    if (!straight) c->Append(nb->GetLength());
    if (zrRefPtr<WGuide> g = s->NeighbourWG(0)) c->Append(g->GetCheckSum(2, db));
    if (const wgSolverParms* p = nb->getLhsSVP())
        if (const wgZidodParms* m = nb->getLhsMLP()) c->Append(wgGetZidodCheckSum(*p, *m));
    // The section the face belongs to: its length sets the walls' slope,
    // the turn of a bend the ports' curvature.
    if (SVsection* end = s->EndSection()) {
        c->Append(end->GetLength());
        if (IsBend(end)) c->Append(BendCurvature(end));
    }
    // What follows covers the other end of a section that may vary along its length; a straight
    // one has the same guide throughout.
    if (straight) return;
    if (zrRefPtr<WGuide> g = s->NeighbourWG(1)) c->Append(g->GetCheckSum(2, db));
    if (const wgSolverParms* p = nb->getRhsSVP())
        if (const wgZidodParms* m = nb->getRhsMLP()) c->Append(wgGetZidodCheckSum(*p, *m));
}

void SVioPort::OnEvaluate()
{
    if (zrerr()) return;
    SVioSection* s = owner;
    SVsection* nb = s ? s->Neighbour() : nullptr;
    if (!nb) return;
    zrRefPtr<WGuide> face = s->NeighbourWG(0);
    if (!face || zrerr()) return;
    // A failed evaluation leaves no guide: stale modes must not pass for
    // this window's.
    wg = nullptr;
    // Two copies are needed: g0 stays whole as the reference for the cut and for the wall
    // estimate, while pg is cut down to become the port's guide.
    zrRefPtr<WGuide> g0 = CopyGuide(*face);
    if (!g0) return;
    double W = 0, H = 0;
    g0->GetSize(W, H);
    zrRefPtr<WGuide> pg = CopyGuide(*g0);
    if (!pg) return;
    wgEVlistImpl* pl = ListOf(pg.get());
    if (pl) {
        if (const wgSolverParms* p = s->AdjacentSVP()) TakeSolverParms(pl->svp, *p);
        if (const wgZidodParms* m = s->AdjacentMLP()) TakeZidodParms(pl->mlp, *m);
        // The neighbour's settings come first and are then overridden, so the port looks for its
        // own number of modes. In the opposite order the copy would wipe out nummodes.
        pl->mlp.maxnmodes = nummodes.GetValue();
        pl->mlp.autorun = true;
        if (wgEVlistImpl* c = s->AdjacentList()) pl->SetMaterbase(c->GetMaterbase());
        pl->setSFHandle(s->sfHandle, StateFileKey().c_str());
        // Off centre the window breaks the guide's left-right symmetry.
        if (std::fabs(portoffset.GetValue()) > W * 1e-8) pl->svp.hsymmetry = 0;
    }
    // The offset counts from the middle of the face, but guide coordinates start at its left edge,
    // hence W / 2. With W = 10, offset 1 and width 4 the window is [4, 8].
    const double xl = portoffset.GetValue() - portwidth.GetValue() / 2 + W / 2;
    const double xr = portoffset.GetValue() + portwidth.GetValue() / 2 + W / 2;
    if (!CutWindow(*pg, *g0, xl, xr, H)) return;
    // The state is loaded only after the settings are in place and the window is cut, so it meets
    // the guide it is meant for.
    if (pl) pl->LoadState();
    if (zrerr()) return;
    // The walls are those of the section whose face the ports are cut
    // from: a nested device or a periodic section has none of its own.
    SVsection* walls = s->EndSection();
    if (zrerr()) return;
    // Follows references to the section they stand for, as the class of that section decides how
    // the walls run. The bound ends a chain of references that leads back to itself.
    for (int depth = 0; IsRef(walls) && depth < 64; ++depth) {
        SVelement* r = static_cast<SVRefSection*>(walls)->Ref();
        walls = IsSectionElt(r) ? static_cast<SVsection*>(r) : nullptr;
    }
    double tilt = 0, curv = 0;
    if (IsStraight(walls)) {
        // Straight walls: the window is crossed square.
    } else if (walls && (IsTaper(walls) || IsPlanar(walls))) {
        // The two further guides are taken at 0.001 and 0.002 of the length from the touched face,
        // so dz must be the same fraction of the length: 0.1 um for a section of 100 um.
        const double dz = 0.001 * walls->GetLength();
        zrRefPtr<WGuide> f1 = s->NeighbourWG(0.001), f2 = s->NeighbourWG(0.002);
        if (zrerr()) return;
        zrRefPtr<WGuide> g1 = f1 ? CopyGuide(*f1) : zrRefPtr<WGuide>();
        zrRefPtr<WGuide> g2 = f2 ? CopyGuide(*f2) : zrRefPtr<WGuide>();
        if (g1 && g2) WallEstimate(*g0, *g1, *g2, dz, xl, xr, tilt, curv);
        if (zrerr()) return;
        // Narrowing comes after the cut, so the window is chosen in face coordinates and only its
        // content is scaled.
        Narrow(*pg, tilt);
        if (pl) pl->svp.hcurv = curv;
    } else if (walls && IsBend(walls)) {
        curv = BendCurvature(walls);
        if (pl) pl->svp.hcurv = curv;
    } else {
        zrerr().set("Cant append I/O Section to %s", walls ? walls->getClassName() : nb->getClassName());
        return;
    }
    if (zrerr()) return;
    // The results are stored together and only once nothing has failed; until then wg stays null.
    vaxistilt = tilt;
    vaxiscurv = curv;
    wg = pg;
}

// ==================================================================== section

ZRObject* SVioSection::CreateObject() { return new SVioSection; }

SVioSection::SVioSection() { joint.Reset(); }

zrClassInfo* SVioSection::getClassInfo() const { return &cinfo_SVioSection; }

SVioSection::~SVioSection()
{
    // Listeners are told while the object is still whole; only then are the links to the
    // neighbours cut and the ports released.
    getEventNode().RaiseEvent(SVEVT_ELEMENT_DYING, this, nullptr);
    SetLhsNeighbour(nullptr);
    SetRhsNeighbour(nullptr);
    ports.clear();
}

void SVioSection::Listen(SVsection*& slot, const void*& source, SVelement* e, int tag)
{
    SVsection* s = IsSectionElt(e) ? static_cast<SVsection*>(e) : nullptr;
    // Setting the same neighbour again changes nothing, which avoids registering twice with its
    // event node. An element that is not a section counts as no neighbour.
    if (s == slot) return;
    if (slot) getEventNode().RemoveSource(slot->getEventNode());
    slot = s;
    // The address of the event source is kept separately, so that OnEvent can recognise a deleted
    // neighbour without dereferencing the slot.
    source = s ? static_cast<const zrEventSource*>(&s->getEventNode()) : nullptr;
    if (s) getEventNode().ListenTo(s->getEventNode(), 0, tag);
}

void SVioSection::SetLhsNeighbour(SVelement* e) { Listen(lhs, lhsSource, e, TAG_LHS); }
void SVioSection::SetRhsNeighbour(SVelement* e) { Listen(rhs, rhsSource, e, TAG_RHS); }

void SVioSection::OnEvent(zrEvent& event, int tag)
{
    if (tag == TAG_LHS || tag == TAG_RHS) {
        SVsection*& slot = tag == TAG_LHS ? lhs : rhs;
        const void*& source = tag == TAG_LHS ? lhsSource : rhsSource;
        if (event.id == ZREVT_DELETING && slot && event.data1 == source) {
            // The neighbour is gone (its source drops its listeners itself):
            // nothing of it may be touched any more.
            slot = nullptr;
            source = nullptr;
        } else if ((event.id == SVEVT_ELEMENT_DYING || event.id == ZREVT_OBJDELETING) && slot &&
                   static_cast<ZRObject*>(event.data1) == static_cast<ZRObject*>(slot)) {
            // Here the neighbour's event node still exists, so the section has to deregister
            // itself, unlike in the branch above.
            getEventNode().RemoveSource(slot->getEventNode());
            slot = nullptr;
            source = nullptr;
        }
    }
    SVsection::OnEvent(event, tag);
}

void SVioSection::relink(zrProjectNode* node)
{
    joint.relink(node);
    // The section can only sit at an end of a device, so neighbours on both sides are an error.
    if (lhs && rhs) zrerr().set("Found IO Section in middle of device\n");
}

void SVioSection::GetOffsets(double& x, double& y, double& a3, double& a4, double) { x = y = a3 = a4 = 0; }

// ------------------------------------------------------------- neighbour

SVsection* SVioSection::EndSection() const
{
    // Descends to the section whose face is really touched. For a device made of a taper and a
    // straight, an I/O section on its left gets the taper and one on its right gets the straight.
    SVelement* e = Neighbour();
    const bool left = OnLeftEnd();
    // A chain of nested devices and periodic cells is short; the bound
    // stops a structure that a broken file could make cyclic.
    for (int depth = 0; e && !IsTaper(e) && depth < 256; ++depth) {
        // A bend repeats a cell too, but its face is its own guide's.
        if (IsBend(e) || IsPlanar(e) || IsStraight(e)) break;
        if (IsDevice(e)) {
            SVcomponent* d = static_cast<SVcomponent*>(e);
            if (d->nElts() == 0) {
                CodeError("I/O Section next to an empty device", "svioSection", __LINE__);
                return nullptr;
            }
            e = left ? d->Elt(1) : d->Elt(d->nElts());
        } else if (IsPeriodic(e)) {
            // The side stays the same on the way into the cell, so a cell that is itself a device
            // is entered at its first or last element in the next round.
            e = static_cast<SVperiodic*>(e)->Cell();
        } else {
            break;
        }
    }
    return IsSectionElt(e) ? static_cast<SVsection*>(e) : nullptr;
}

zrRefPtr<WGuide> SVioSection::NeighbourWG(double x) const
{
    if (!Neighbour()) return zrRefPtr<WGuide>();
    SVsection* e = EndSection();
    if (!e) return zrRefPtr<WGuide>();
    // The guide is taken as the same at any place in a straight section or a bend, so x has no
    // effect here.
    if (IsStraight(e) || IsBend(e)) return e->GetWG(0);
    // x is the fraction of the length counted from the touched face. At the right end of a device
    // it is mirrored: 0.001 becomes 0.999.
    if (IsTaper(e) || IsPlanar(e) || IsRef(e)) return e->GetWG(OnLeftEnd() ? x : 1 - x);
    zrerr().set("Unexpected neighbour section next to I/O Section\n");
    return zrRefPtr<WGuide>();
}

// The touched face is the neighbour's left one when this section opens the device, and its right
// one otherwise. The neighbour itself is asked, not the section found by EndSection; the settings
// and the size below work the same way.
wgEVlistImpl* SVioSection::AdjacentList() const
{
    SVsection* n = Neighbour();
    if (!n) return nullptr;
    return OnLeftEnd() ? n->getLhsEVlist() : n->getRhsEVlist();
}

const wgSolverParms* SVioSection::AdjacentSVP() const
{
    SVsection* n = Neighbour();
    if (!n) return nullptr;
    return OnLeftEnd() ? n->getLhsSVP() : n->getRhsSVP();
}

wgZidodParms* SVioSection::AdjacentMLP() const
{
    SVsection* n = Neighbour();
    if (!n) return nullptr;
    return OnLeftEnd() ? n->getLhsMLP() : n->getRhsMLP();
}

void SVioSection::AdjacentSize(double& w, double& h) const
{
    w = h = 0;
    SVsection* n = Neighbour();
    if (!n) return;
    if (OnLeftEnd())
        n->getLhsSize(w, h);
    else
        n->getRhsSize(w, h);
}

// ------------------------------------------------------------------ ports

int SVioSection::FindPort(double x) const
{
    // Returns the position in the list, starting at 1, or 0 when no port contains x. Where ports
    // overlap, the first one wins.
    for (int i = 1; i <= NPorts(); ++i)
        if (Port(i)->Contains(x)) return i;
    return 0;
}

SVioPort* SVioSection::AppendPort(int portIndex)
{
    ports.emplace_back(new SVioPort(this));
    // The list owns the port; the returned pointer stays valid when the list grows, since only the
    // owning pointers move.
    SVioPort* p = ports.back().get();
    p->index = portIndex;
    return p;
}

// A width of zero or less asks for an automatic one: the widest window centred on a that fits
// between the nearest ports, or half the face for the first port. A positive width is taken as it
// stands, without a test for overlap.
void SVioSection::AddPort(double a, double w)
{
    if (zrerr()) return;
    if (w <= 0 && NPorts() > 0) {
        double L = -1e99, R = 1e99;
        for (const auto& p : ports) {
            const double r = p->RightEdge(), l = p->LeftEdge();
            if (r < a - w / 2) L = std::max(L, r);
            if (l > a + w / 2) R = std::min(R, l);
        }
        // A centre inside a port (or on its edge) has that port's edges on
        // neither side: the new port would overlap it.
        bool taken = false;
        for (const auto& p : ports) taken = taken || (p->LeftEdge() <= a && a <= p->RightEdge());
        if (L >= R || taken) {
            zrerr().set("No space for new port\n");
            return;
        }
        // The nearer edge limits the width on both sides. With ports ending at 2 and starting at
        // 6, a centre at 5 gives 2 * min(3, 1) = 2, so the new port spans [4, 6].
        w = 2 * std::min(a - L, R - a);
    } else if (w <= 0) {
        double W = 0, H = 0;
        zrRefPtr<WGuide> g = NeighbourWG(0);
        if (zrerr()) return;
        if (g) g->GetSize(W, H);
        // Without a neighbour there is no face to measure, and the width falls back to 1.0.
        w = g ? W / 2 : 1.0;
    }
    // Indices name the ports' state files: after deletions the count may
    // name a port that still exists.
    int next = 0;
    // Takes the highest index plus one. With ports 1 and 3 left after a deletion the new port gets
    // 4, where the count plus one would give 3 a second time.
    for (const auto& p : ports) next = std::max(next, p->index);
    SVioPort* p = AppendPort(next + 1);
    p->portoffset = a;
    p->portwidth = w;
    RaisePropChanged(getEventNode());
}

// When no port contains x, FindPort gives 0, which RemovePort rejects; the call then returns false
// and raises no event.
bool SVioSection::DeletePort(double x) { return RemovePort(FindPort(x)); }

bool SVioSection::RemovePort(int i)
{
    if (i < 1 || i > NPorts()) return false;
    // i is the position in the list, not the port's index, and the indices of the remaining ports
    // do not change.
    ports.erase(ports.begin() + (i - 1));
    RaisePropChanged(getEventNode());
    return true;
}

int SVioSection::TotalPortModes() const
{
    int n = 0;
    for (const auto& p : ports) {
        // One port without a guide makes the whole sum 0, so a partial count is never mistaken for
        // the total.
        if (!p->wg) return 0;
        n += p->ActiveModes();
    }
    return n;
}

// ------------------------------------------------------------------- copy

void SVioSection::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVioSection& s = static_cast<const SVioSection&>(source);
    zrNameSpace* ns = GetNameSpace();
    while (NPorts() > s.NPorts()) ports.erase(ports.begin());
    while (NPorts() < s.NPorts()) AppendPort(0);
    // Existing ports are reused and then overwritten completely, so it does not matter which ones
    // were dropped above. Indices are renumbered from 1, and the guides are cleared because they
    // were cut for another neighbour.
    for (int i = 1; i <= NPorts(); ++i) {
        SVioPort* p = Port(i);
        p->CopyFrom(ns, *s.Port(i));
        p->owner = this;
        p->index = i;
        p->SetNameSpace(ns);
        p->wg = nullptr;
    }
    joint.CopyFrom(s.joint, nullptr, ns, 0);
    evaluator.owner = this;
}

// ------------------------------------------------------------------- text

bool SVioSection::WriteTB(TextBlock& block, zrProjectNode*)
{
    // The order of the fields on a port's line is width, offset, modes, flag, and ReadTB relies on
    // it. The mode lists go to their own state after the block is closed.
    block.StartWrite(tbSig, block.getName());
    block.writeline("%d // numPorts", NPorts());
    block.writeline("// list of ports follow");
    for (const auto& p : ports)
        block.writeline("%s %s %s %d // portWidth portPosn portNModes portUseCurv", p->portwidth.Write().Chars(),
                        p->portoffset.Write().Chars(), p->nummodes.Write().Chars(), p->usecurv);
    block.EndWrite();
    for (const auto& p : ports)
        if (wgEVlistImpl* l = p->ModeList()) l->SaveState();
    return !zrerr();
}

// Reads the count and then one line per port. A bad count is treated as 0, and fewer lines than
// announced simply give fewer ports.
bool SVioSection::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{tbSig.type, tbSig.major, -1}, false)) return false;
    zrNameSpace* ns = GetNameSpace();
    // The next line that holds more than blanks and a comment.
    auto next = [&block]() -> std::string {
        while (!block.EOB()) {
            const char* l = block.gets();
            if (!l) break;
            std::string s(l);
            const size_t a = s.find_first_not_of(" \t\r\n");
            if (a == std::string::npos || s.compare(a, 2, "//") == 0) continue;
            return s;
        }
        // An empty string means that the block has ended, as lines without content are skipped
        // above.
        return std::string();
    };
    int count = 0;
    {
        // The port count is its line's one field: "3 3" is no count 3.
        const std::string first = next();
        ZRString t(first.c_str());
        if (wgOnlyBlanks(first.c_str())) {
            // The count's line left empty (its comment alone) is no count 0.
            SyntaxErr("numPorts is missing\n");
            count = 0;
        } else if (!zrParameter<int>::Read(count, t)) {
            count = 0;
        } else if (!wgLineEnds(t.Chars())) {
            SyntaxErr("numPorts = %s is not a number: a blank splits a number or a name\n   in line: %s\n",
                      wgTrimmed(first.substr(0, first.find("//")).c_str()).c_str(), first.c_str());
            count = 0;
        }
    }
    // Keeps a damaged count within 0 and MAX_PORTS, so -2 reads as 0.
    count = std::max(0, std::min(count, int(MAX_PORTS)));
    ports.clear();
    for (int i = 1; i <= count && !zrerr(); ++i) {
        const std::string line = next();
        if (line.empty()) break;
        SVioPort* p = AppendPort(i);
        ZRString text(line.c_str());
        // Each read takes its field off the front of the text, and the chain stops at the first
        // failure, so a later value cannot slip into an earlier field. The flag is then set to 0.
        bool ok = p->portwidth.Read(ns, text) && p->portoffset.Read(ns, text) && p->nummodes.Read(ns, text);
        int flag = 0;
        if (ok) ok = zrParameter<int>::Read(flag, text);
        p->usecurv = ok ? flag : 0;
    }
    block.EndRead();
    return !zrerr();
}

// -------------------------------------------------------------- publishing

void SVioSection::OnPublish()
{
    zrNameSpace* ns = GetNameSpace();
    // Ports appended by ReadTB or AddPort take the namespace the section had at that time, so it
    // is passed on again before their parameters are published.
    if (ns && ns != ZRNS_OWN)
        for (auto& p : ports) p->SetNameSpace(ns);
    zrPublishCommand(this, "getwg", "(xoff): return a copy of port wg at xpos",
                     [](SVioSection* s, ZRCommandArgList& a) -> ZRCommandElt {
                         const double x = a[1];
                         if (zrerr()) return NoValue();
                         SVioPort* p = s->Port(s->FindPort(x));
                         if (!p) return NoValue();
                         // The port is brought up to date first, so the returned copy matches the
                         // current window. Its modes are copied over separately, and later changes
                         // to the node do not reach the port.
                         p->Update(nullptr);
                         if (zrerr() || !p->wg) return NoValue();
                         zrRefPtr<WGuide> copy = CopyGuide(*p->wg);
                         if (!copy) return NoValue();
                         wgEVlistImpl* to = ListOf(copy.get());
                         if (to && p->ModeList()) to->CopyFrom(*p->ModeList());
                         WGuideNode* n = CreateForWGuide(copy.get());
                         if (!n) return NoValue();
                         return MakeNodeCommandElt(n);
                     });
    zrPublishCommand(this, "addport", "(xoff): add a port at xpos",
                     [](SVioSection* s, ZRCommandArgList& a) -> ZRCommandElt {
                         const double x = a[1];
                         // Width 0 lets AddPort choose the width from the free space around x.
                         if (!zrerr()) s->AddPort(x, 0);
                         return NoValue();
                     });
    zrPublishCommand(this, "delport", "(xoff): delete port at xpos",
                     [](SVioSection* s, ZRCommandArgList& a) -> ZRCommandElt {
                         const double x = a[1];
                         if (!zrerr()) s->DeletePort(x);
                         return NoValue();
                     });
    zrPublishCommand(this, "nports", "number of ports", [](SVioSection* s, ZRCommandArgList&) -> ZRCommandElt {
        ZRCommandElt r;
        r.Init(new int(s->NPorts()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
        return r;
    });
    PublishContainerPorts list(*this);
    PublishObj("portlist", list, "list of ports", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    SVelement::OnPublish();
}

// --------------------------------------------------------------- evaluator

void SVioSectionEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    // Rejects neighbours that cannot carry ports, then declares what the overlaps need: the ports,
    // their mode data and the mode data of the face.
    SVioSection* s = owner;
    SVsection* nb = s->Neighbour();
    if (!nb) return;
    const bool left = s->OnLeftEnd();
    SVsection* end = s->EndSection();
    if (zrerr()) return;
    wgEVlistImpl* r = end ? (left ? end->getLhsEVlist() : end->getRhsEVlist()) : nullptr;
    if (IsLens(end)) {
        zrerr().set("Can't put I/O Section after WGLens Section\n");
        return;
    }
    if (end && !(IsStraight(end) || IsTaper(end) || IsPlanar(end) || IsRef(end) || IsBend(end))) {
        CodeError("Unexpected section type in IO-Section", "svioSection", __LINE__);
        return;
    }
    CheckSum* c = getEvtCsum(event);
    if (c) {
        zrRefPtr<WGuide> g = s->NeighbourWG(0);
        if (zrerr() || !g) return;
        if (g->getKind() != WGKIND_RWG && g->getKind() != WGKIND_MWG) {
            zrerr().set("Can only use I/O Section for RWGuides and MWGuides\n");
            return;
        }
        c->Append(left);
        c->Append(s->NPorts());
    }
    for (int i = 1; i <= s->NPorts(); ++i) {
        // The ports are declared before their mode lists are asked for, because a list exists only
        // once its port has a guide.
        event.DeclareChild(s->Port(i));
        if (zrerr()) return;
    }
    if (!r) return;
    const int method = s->joint.method.GetValue();
    if (c) {
        c->Append(r->mlp.nx.GetValue());
        c->Append(r->mlp.ny.GetValue());
        c->Append(method);
    }
    // Method 3 declares only the synthBetas of the lists, so no field profiles are requested for
    // it; the other methods need the profiles on both sides.
    if (method == 3) {
        for (int i = 1; i <= s->NPorts(); ++i)
            if (wgEVlistImpl* l = s->Port(i)->ModeList()) event.DeclareChild(&l->synthBetas);
        if (!zrerr()) event.DeclareChild(&r->synthBetas);
        return;
    }
    double W = 0, H = 0;
    s->AdjacentSize(W, H);
    for (int i = 1; i <= s->NPorts() && !zrerr(); ++i) {
        SVioPort* p = s->Port(i);
        wgEVlistImpl* l = p->ModeList();
        if (!l) break;
        // The port's profiles on the neighbour's grid spacing, rounded to
        // whole steps: one step more than the window holds would make the
        // overlaps resample every mode (a whole-face port then no longer
        // transmits its own fundamental completely).
        const int nx = W > 0 ? int(p->portwidth.GetValue() * r->mlp.nx.GetValue() / W + 0.5) : r->mlp.nx.GetValue();
        // The grid must be set before the profiles are declared, since they are computed on it.
        // With 100 steps over W = 10 a port of width 4 gets 40 steps, and a very narrow one still
        // gets 1.
        l->mlp.nx = std::max(1, nx);
        l->mlp.ny = r->mlp.ny.GetValue();
        event.DeclareChild(&l->profiles);
    }
    if (!zrerr()) event.DeclareChild(&r->profiles);
}

// Computes the record with the neighbour on the left and all ports together on the right, and
// swaps the sides at the end if the section opens the device.
void SVioSectionEvaluator::OnEvaluate()
{
    SVioSection* s = owner;
    const SVUnsetOnError unset(*s);
    if (zrerr()) return;
    s->AnnounceEvaluation("SVioSection");
    int N = 0;
    for (int i = 1; i <= s->NPorts(); ++i) {
        SVioPort* p = s->Port(i);
        if (!p->wg) {
            CodeError("I/O Section: port without waveguide", "svioSection", __LINE__);
            return;
        }
        // N adds up the modes of all ports; together they form one side of the matrix, port after
        // port.
        N += p->ActiveModes();
    }
    SVsection* nb = s->Neighbour();
    if (!nb) return;
    zrRefPtr<WGuide> face = s->NeighbourWG(0);
    wgEVlistImpl* c = s->AdjacentList();
    if (!face || !c || zrerr()) return;
    const int g = c->nActiveEVs();
    if (svRaiseEvalEvents) s->getEventNode().RaiseEvent(SVEVT_EVALUATING, s, nullptr);
    SVsimpleJoint& j = s->joint;
    j.SetLhsSection(nb);
    j.SetRhsSection(s);
    wgTRmatrix& S = s->smat;
    S.SetIdentity(g, N);
    // Clears the identity that was just set, so no transmission is left over on the paths that
    // return before the overlaps are computed.
    ZeroBlocks(S);
    // An end without ports carries no light: the device could not cascade
    // a record without modes on one side.
    if (s->NPorts() == 0) {
        zrerr().set("no active modes found for I/O Section!\n");
        return;
    }
    const int method = j.method.GetValue();
    double wF = 0, hF = 0;
    face->GetSize(wF, hF);
    std::vector<svJointPort> ports;
    for (int i = 1; i <= s->NPorts(); ++i) {
        SVioPort* p = s->Port(i);
        wgEVlistImpl* pl = p->ModeList();
        if (!p->wg || !pl) {
            zrerr().set("no wg specified in a section\n");
            return;
        }
        if (g == 0 || pl->nActiveEVs() == 0) {
            zrerr().set("no active modes found for I/O Section!\n");
            return;
        }
        // The joint is shared by all ports: its alignment and tilts are rewritten in each round,
        // and the offsets must be taken from it before the next port replaces them.
        j.alignment.xoff = p->portoffset.GetValue();
        j.alignment.xalign = 0;
        // The tilt is converted to degrees and split evenly between the two sides: 0.1 rad is 5.73
        // degrees, so each side gets about 2.86.
        const double half = p->vaxistilt * kDegPerRad * 0.5;
        j.v_tilt1 = half;
        j.v_tilt2 = half;
        double wP = 0, hP = 0;
        p->wg->GetSize(wP, hP);
        svJointPort jp;
        jp.list = pl;
        jp.v_tilt = half;
        j.alignment.CalcOffsets(jp.xoffset, jp.yoffset, RectT<double>(0, hF, wF, 0), RectT<double>(0, hP, wP, 0), 1);
        if (zrerr()) return;
        ports.push_back(jp);
    }
    EvalPortsJointTR(S, method, c, ports);
    if (zrerr()) return;
    // The size is tested before the sides are swapped, while lr still has one row per port mode
    // and one column per mode of the face.
    if (S.lr.get_rows() != N || S.lr.get_cols() != g) {
        CodeError("I/O Section: port record of unexpected size", "svioSection", __LINE__);
        return;
    }
    // Opening the device, the ports are the record's left side.
    if (s->OnLeftEnd()) {
        // Both pairs have to be exchanged together. With 2 port modes and 5 face modes, the 2 by 5
        // block moves from lr to rl, and the port reflections move from rr to ll.
        std::swap(S.ll, S.rr);
        std::swap(S.lr, S.rl);
    }
}
