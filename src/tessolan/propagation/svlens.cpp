/*
 * Builds a lens from one waveguide by making, for a position x along the lens, a reshaped copy of
 * that guide. BuildSlice copies the guide, then Deform (lens_type 0) squeezes its inner slices or
 * rings, or Polish (1 and 2) etches or cuts it along an arc, and the copy is given the lens's
 * solver settings before Prepare. The lens length is the sagitta of that arc, and the evaluator
 * sets it before the taper base class evaluates. The evaluator and the structure node each feed
 * the lens fields into a checksum of their own, so a new field that shapes the sections has to be
 * added to both. A guide read from text is only a name until relink finds the object.
 */
#include "tessolan/propagation/svlens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVWGLens::cinfo_SVWGLens("SVWGLens", &SVtaper::cinfo_SVtaper, nullptr, SVWGLens::CreateObject);
// Blocks are written as version 1.1. ReadTB also accepts 1.0, whose parameter line has fewer
// fields.
const TBlockSig SVWGLens::tbSig = {"SVWGLens", 1, 1};

namespace {

const char* const kLensSrc = "svlens";
constexpr double kLensMaxT = 0.999999;

ZRCommandElt LensNoValue() { return ZRCommandElt(); }

// Gives null both for a null guide and for one whose list is of another type, so callers test the
// result before using it.
wgEVlistImpl* LensListOf(WGuide* g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

// The sagitta of an arc of radius |r| over the chord c (at most |r|).
double LensSagitta(double c, double r)
{
    const double ar = std::fabs(r);
    // Half the chord over the radius, capped at 1 so that the square root below never gets a
    // negative argument. A chord wider than the circle therefore gives a sagitta of exactly |r|.
    // For c = 2 and r = 2, a is 0.5 and the sagitta is 2 * (1 - 0.866) = 0.268.
    const double a = std::fabs(c) / 2 >= ar ? 1.0 : std::fabs(c / (2 * r));
    // For so small a ratio, 1 - a * a rounds to 1 and the full formula would return 0. The first
    // term of the series keeps the result above zero.
    if (a < 1e-8) return ar * a * a / 2;
    return ar * (1 - std::sqrt(1 - a * a));
}

// Linear in the current values: w = 0 gives a and w = 1 gives b. The result is a plain number, so
// an expression in either parameter is not carried over.
double LensMix(const zrParameter<double>& a, const zrParameter<double>& b, double w)
{
    return a.GetValue() + (b.GetValue() - a.GetValue()) * w;
}

bool LensIsShapeGuide(const WGuide* g) { return g && g->getKind() == WGKIND_MWG; }

}  // namespace

// ------------------------------------------------------------ evaluator

SVWGLensEvaluator::SVWGLensEvaluator(SVWGLens* l) : SVtaperEvaluator(l), lens(l) {}
SVWGLensEvaluator::~SVWGLensEvaluator() = default;

// The check is skipped when an error is already pending, and the declaration then still goes on to
// the base class. A failed check returns before any child is declared.
void SVWGLensEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVWGLens* l = lens;
    // A lens that cannot be built is refused before anything is solved.
    if (!zrerr() && !l->CheckParameters()) return;
    // These values go in on top of whatever the base class adds. A field that changes the result
    // but is missing here would let an old result pass as current.
    if (CheckSum* c = getEvtCsum(event)) {
        for (const zrParameter<double>* p : {&l->D, &l->R, &l->d1, &l->d2, &l->fillRix, &l->etchDepth})
            c->Append(p->GetValue());
        c->Append(l->joint_method.GetValue());
        c->Append(l->int_method.GetValue());
        c->Append(l->lens_type);
        c->Append(l->which_end);
    }
    SVtaperEvaluator::OnDeclareChildren(event);
}

void SVWGLensEvaluator::OnEvaluate()
{
    SVWGLens* l = lens;
    // Constructed ahead of the first return, so its destructor runs on every way out of this
    // method.
    const SVUnsetOnError unset(*l);
    if (zrerr()) return;
    if (!l->CheckParameters()) return;
    // The length must be set before the base class evaluates. GetLength also refreshes chordWidth.
    l->length = l->GetLength();
    if (zrerr()) return;
    SVtaperEvaluator::OnEvaluate();
    // Reached after the base evaluation whether or not that left an error behind.
    l->lensStructure.MarkTreeChanged();
}

SVWGLensStruct::SVWGLensStruct(SVWGLens* l) : SVtaperStruct(l), lens(l) {}
SVWGLensStruct::~SVWGLensStruct() = default;

// Covers what shapes the sections: the guide itself and the lens geometry. The joint and
// integration methods are left out here and appear in the evaluator's checksum instead.
void SVWGLensStruct::OnDeclareChildren(DepTreeEvent& event)
{
    SVtaperStruct::OnDeclareChildren(event);
    SVWGLens* l = lens;
    if (CheckSum* c = getEvtCsum(event)) {
        if (l->GetLensWG()) c->Append(l->GetLensWG()->GetCheckSum(5, l->GetMaterbase()));
        for (const zrParameter<double>* p : {&l->D, &l->R, &l->d1, &l->d2, &l->fillRix, &l->etchDepth})
            c->Append(p->GetValue());
        c->Append(l->lens_type);
        c->Append(l->which_end);
    }
}

// ------------------------------------------------------------ element

ZRObject* SVWGLens::CreateObject() { return new SVWGLens; }

SVWGLens::SVWGLens() : D(0.0), R(2.0), d1(0.0), d2(0.0), fillRix(1.0), etchDepth(1.0)
{
    lensStructure.setSFHandle(sfHandle, "elt");
    ResetLens();
}

zrClassInfo* SVWGLens::getClassInfo() const { return &cinfo_SVWGLens; }

SVWGLens::~SVWGLens()
{
    elts.clear();
    ResetPieces();
}

// Shared by the constructor and ReadTB, so that a lens read from text starts from the same
// defaults as a new one. Fields that an older text version lacks keep the values set here.
void SVWGLens::ResetLens()
{
    ResetPieces();
    InitDefaults();
    setWG1(nullptr);
    setWG2(nullptr);
    pendingName.clear();
    fixedSlices = false;
    shape_type = 1;
    D = 0.0;
    R = 2.0;
    d1 = 0.0;
    d2 = 0.0;
    fillRix = 1.0;
    etchDepth = 1.0;
    chordWidth = 0;
    lens_type = SVLENS_DEFORMED;
    which_end = 1;
    int_method = 0;
    enableevscan = 1;
    joint_method.SetExpression(GetNameSpace(), "");
}

// Both ends get the same guide, since the shape change comes from the lens and not from two
// different end guides. A refused guide leaves the earlier one in place, and a null guide clears
// both ends.
void SVWGLens::SetWG(WGuide* guide)
{
    if (LensIsShapeGuide(guide)) {
        zrerr().set("WGLens does not support MWG waveguide");
        return;
    }
    setWG1(guide);
    setWG2(guide);
    // Pieces hold sections made from the previous guide, so they cannot outlive the change.
    ResetPieces();
    // A lens that follows its device's solver keeps following it; its own
    // solver is made one that can solve the guide.
    if (guide && settings.svp.solvid != 0) settings.svp.MakeCompatible(guide, false);
}

bool SVWGLens::CheckParameters()
{
    // A value a variable has moved out of its range since it was set is
    // named as the set names it, whichever path evaluates the lens.
    if (!CheckBounds()) return false;
    // Written as a negated comparison so that a NaN radius is refused too. The geometry below
    // divides by the radius.
    if (!(R.GetValue() > 0)) {
        zrerr().set("lens radius must be > 0\n");
        return false;
    }
    if (lens_type < 0 || lens_type > 2) {
        zrerr().set("lens_type must be 0, 1 or 2\n");
        return false;
    }
    return true;
}

// Resolves the guide name left by ReadTB, once the base class has relinked. If the name is not
// found, or names an MWG guide, pendingName is kept, so a later relink can try again and WriteTB
// still writes the name.
void SVWGLens::relink(zrProjectNode* node)
{
    SVtaper::relink(node);
    if (!pendingName.empty() && !getWG1()) {
        const std::string name = pendingName;
        WGuide* g = FindWGuideByName(name.c_str(), node);
        if (!g) {
            wlprintf("could not find node %s\n", name.c_str());
        } else if (!LensIsShapeGuide(g)) {
            // The stored settings stay as read.
            setWG1(g);
            setWG2(g);
            pendingName.clear();
        }
    }
    if (zrerr()) return;
    // Comes after the guide is set. Saved state is optional: a failure to load it is cleared so
    // that the project still opens, but a cancel is passed on to the caller.
    lensStructure.LoadState();
    if (zrerr() && zrerr() != ZRERR_CANCEL) zrerr().reset();
}

void SVWGLens::OnMessage(ZRMessage& message)
{
    if (message.kind == 4) lensEvaluator.ResetTop();
    SVtaper::OnMessage(message);
}

// ------------------------------------------------------------ geometry

double SVWGLens::ChordWidth()
{
    // Without a guide the chord is 0, which also makes the lens length 0.
    WGuide* g = GetLensWG();
    if (!g) return 0;
    double W = 0, H = 0;
    g->GetSize(W, H);
    // A polished lens spans the whole guide, so D, d1 and d2 count only for the deformed type.
    if (lens_type > 0) return W;
    if (D.GetValue() > 0) return D.GetValue();
    const double lo = d1.GetValue(), hi = d2.GetValue();
    // d1 is measured from the left edge and d2 from the right. The slice holding each limit and
    // everything outside it are excluded, which leaves the inner slices as the chord. Widths 1, 2,
    // 1 with both limits 0 give cuts of 1 and 1 and a chord of 4 - 1 - 1 = 2.
    if (RWGuide* r = dynamic_cast<RWGuide*>(g)) {
        const int n = r->nSlices();
        if (n == 0) return 0;
        double leftCut = 0, rightCut = W, b = 0, e = 0;
        for (int j = 1, i = n; j <= i; ++j, --i) {
            const double wj = r->slice(j).width.GetValue(), wi = r->slice(i).width.GetValue();
            // The interval is half open, so a limit lying exactly on a slice boundary belongs to
            // the slice further in. Deform picks its outer slices by the same rule.
            if (b <= lo && lo < b + wj) leftCut = b + wj;
            if (e <= hi && hi < e + wi) rightCut = e + wi;
            b += wj;
            e += wi;
        }
        return W - rightCut - leftCut;
    }
    if (FWGuide* f = dynamic_cast<FWGuide*>(g)) {
        const int n = f->nLayers();
        // outer[i] is the outer radius of layer i, counted from 1, with outer[0] = 0 at the axis.
        std::vector<double> outer(size_t(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i) outer[size_t(i)] = outer[size_t(i - 1)] + f->layer(i).size.GetValue();
        // k is the first layer reaching beyond W/2 - d1, or n + 1 if there is none. The chord is
        // the diameter enclosed by layer k - 2. For layers 1, 2, 3 and d1 = 0, no layer passes 6,
        // so k = 4 and the chord is 2 * 3 = 6, all but the outermost ring. With d1 = 1, k = 3 and
        // the chord is 2.
        int k = n + 1;
        for (int i = 1; i <= n; ++i)
            if (outer[size_t(i)] > W / 2 - lo) {
                k = i;
                break;
            }
        return k - 2 >= 1 ? 2 * outer[size_t(k - 2)] : 0.0;
    }
    CodeError("Unsupported waveguide type in WGLens", kLensSrc, __LINE__);
    return 0;
}

// Has a side effect: the chord is stored in chordWidth along with computing the length.
double SVWGLens::GetLength()
{
    const double c = ChordWidth();
    chordWidth = c;
    return LensSagitta(c, R.GetValue());
}

// Puts a slice like tmpl, reaching from x0 to x1, into the guide and shrinks its neighbours to
// fit. The point xp decides where it goes: at or left of 0 it becomes the first slice, at or
// beyond W the last, and in between it splits the slice found there. For one slice of width 4 with
// x0 = 1, xp = 2, x1 = 3, the split gives 2 and 2, and the result is 1, 2, 1.
void SVlensInsertEtchedSlice(RWGuide& g, const RWGsliceData& tmpl, double x0, double x1, double xp, double eps)
{
    if (zrerr()) return;
    double W = 0, H = 0;
    g.GetSize(W, H);
    const int n = g.nSlices();
    int index = 0;
    if (xp <= 0) {
        index = 1;
        // With xp = x0 nothing is owed by the left side, so the whole width is taken from the
        // slices to the right. The branch for the right edge mirrors this.
        xp = x0 = 0;
    } else if (xp >= W) {
        index = n + 1;
        xp = x1 = W;
    } else {
        if (xp < x0 || xp > x1 || n == 0) {
            CodeError("", kLensSrc, __LINE__);
            return;
        }
        // The slice holding xp is cut there into two of its kind.
        int s = n;
        double left = 0;
        for (int i = 1; i <= n; ++i) {
            const double w = g.slice(i).width.GetValue();
            if (left + w > xp) {
                s = i;
                break;
            }
            left += w;
        }
        // If rounding let the search run past the end, left already includes the last slice. Its
        // starting position is therefore summed again.
        if (s == n) {
            left = 0;
            for (int i = 1; i < n; ++i) left += g.slice(i).width.GetValue();
        }
        const double w = g.slice(s).width.GetValue();
        // Both halves are kept at eps or more, and what one gains the other loses, so the slice's
        // total width stays the same.
        double rightPart = std::max(left + w - xp, eps);
        double leftPart = w - rightPart;
        if (leftPart < eps) {
            rightPart -= eps - leftPart;
            leftPart = eps;
        }
        // Held by value, so the etch read after the insertion is that of the slice that was cut,
        // whatever the insertion does to the guide's slices.
        const RWGsliceData copy = g.slice(s);
        if (!g.InsertSlice(s + 1, copy.slab.get())) return;
        g.SetSliceEtch(s + 1, zrParameter<double>(copy.etch.GetValue()));
        g.SetSliceWidth(s, zrParameter<double>(leftPart));
        g.SetSliceWidth(s + 1, zrParameter<double>(rightPart));
        index = s + 1;
    }
    if (!g.InsertSlice(index, tmpl.slab.get())) return;
    g.SetSliceWidth(index, zrParameter<double>(x1 - x0));
    g.SetSliceEtch(index, zrParameter<double>(tmpl.etch.GetValue()));
    // The neighbours make room: those to the left give up xp - x0, those
    // to the right x1 - xp, none below eps.
    const double tiny = W * 1e-14;
    double d = xp - x0;
    for (int i = index - 1; i >= 1 && d > tiny; --i) {
        const double w = g.slice(i).width.GetValue(), now = std::max(w - d, eps);
        d -= w - now;
        g.SetSliceWidth(i, zrParameter<double>(now));
    }
    d = x1 - xp;
    for (int i = index + 1; i <= g.nSlices() && d > tiny; ++i) {
        const double w = g.slice(i).width.GetValue(), now = std::max(w - d, eps);
        d -= w - now;
        g.SetSliceWidth(i, zrParameter<double>(now));
    }
}

// Reshapes g in place for position t from 0 to 1. The inner part is scaled by a factor q and the
// outer part takes up the difference, which keeps the overall size. With which_end 1 the inner
// part goes from full width at t = 0 to nothing at t = 1; otherwise it runs the other way.
bool SVWGLens::Deform(WGuide& g, double t)
{
    double W = 0, H = 0;
    g.GetSize(W, H);
    double c = ChordWidth();
    if (zrerr()) return false;
    double lo = d1.GetValue(), hi = d2.GetValue();
    // No usable inner region is a warning and not an error: the lens carries on with the full
    // width as its chord and both limits at 0.
    if (c <= 0 && !LensIsShapeGuide(&g)) {
        calcDiagnostics.set("Choice of d1 and d2 is not sensible. \n Whole waveguide is masked out. \n zeros were "
                            "used instead of d1 and d2 values \n");
        c = W;
        lo = hi = 0;
    }
    const double r = R.GetValue();
    const double f = std::fabs(c) / 2 >= std::fabs(r) ? 1.0 : std::fabs(c / (2 * r));
    // The cosine of half the angle the arc spans, with f as the sine.
    const double A = std::sqrt(1 - f * f);
    auto widthFactor = [&](double tt) {
        // F moves linearly between A and 1, as the distance along the lens axis does, and the
        // arc's half-width at that point follows as sqrt(1 - F * F). Dividing by f makes the
        // widest end exactly 1. For chord 2, radius 2 and t = 0.5: A = 0.866, F = 0.933 and the
        // factor is 0.36 / 0.5 = 0.72.
        const double F = which_end == 1 ? (1 - tt) * A + tt : tt * A + 1 - tt;
        const double s = std::sqrt(std::max(0.0, 1 - F * F));
        return f > 0 ? s / f : 1.0;
    };
    if (RWGuide* rg = dynamic_cast<RWGuide*>(&g)) {
        const int n = rg->nSlices();
        if (n < 3) {
            zrerr().set("RWG waveguide in WGLens must have 3 or more slices\n");
            return false;
        }
        const double q = widthFactor(t);
        // Widths are copied before any slice is changed, because the sums below need the original
        // values.
        std::vector<double> w(size_t(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i) w[size_t(i)] = rg->slice(i).width.GetValue();
        // j is the slice holding d2 counted from the right edge, and k below the one holding d1
        // from the left. These two absorb the width that the slices between them lose.
        int j = n;
        for (double sum = 0; j >= 1; --j) {
            sum += w[size_t(j)];
            if (sum > hi) break;
        }
        int k = 1;
        for (double sum = 0; k <= n; ++k) {
            sum += w[size_t(k)];
            if (sum > lo) break;
        }
        // At least one slice must lie between the two. The test also catches a limit beyond the
        // guide, where a search ran off the end and left j = 0 or k = n + 1.
        if (k + 1 >= j) {
            zrerr().set("Non sensible parameters in WGLens \n");
            return false;
        }
        double S = 0;
        for (int i = k + 1; i < j; ++i) {
            S += w[size_t(i)];
            rg->SetSliceWidth(i, zrParameter<double>(q * w[size_t(i)]));
        }
        // Half of the lost width goes to each side. Widths 1, 2, 1 with q = 0.5 become 1.5, 1,
        // 1.5, still 4 in total.
        rg->SetSliceWidth(k, zrParameter<double>((1 - q) * S / 2 + w[size_t(k)]));
        rg->SetSliceWidth(j, zrParameter<double>((1 - q) * S / 2 + w[size_t(j)]));
        return !zrerr();
    }
    if (FWGuide* fg = dynamic_cast<FWGuide*>(&g)) {
        const int n = fg->nLayers();
        // In a guide that is not STEP, layer 1 is left out of the scaling and keeps its size,
        // hence the extra layer it needs.
        const int k0 = fg->subtype != FWGuide::STEP ? 2 : 1;
        if (n - k0 < 1) {
            zrerr().set("FWG waveguide in WGLens must have at least 2 layers (or 3 for spline profile)\n");
            return false;
        }
        const double Rout = fg->GetRadius();
        // For the solvers this mask selects, t is kept off the end where the factor reaches zero,
        // so the core never vanishes. With f = 0.5, t = 1 becomes 0.998 and about 4.6% of the core
        // size remains.
        if ((settings.svp.FindActive().solvid & 0x387) == 4) t = which_end == 1 ? 0.998 * t : 0.998 * t + 0.002;
        const double q = widthFactor(t);
        std::vector<double> w(size_t(n) + 1, 0.0);
        for (int i = 1; i <= n; ++i) w[size_t(i)] = fg->layer(i).size.GetValue();
        // Rings inside this radius are scaled. Ring J, the first to reach it, takes up the
        // difference, and the J == n test makes the last ring do so if rounding keeps the sum
        // short of the limit.
        const double limit = Rout - std::max(lo, hi);
        int J = k0;
        for (double sum = 0; J <= n; ++J) {
            sum += w[size_t(J)];
            if (!(sum < limit) || J == n) break;
        }
        // A small floor keeps squeezed rings from vanishing; dropped when
        // the outermost ring could not take it.
        for (double pad : {2e-10, 0.0}) {
            std::vector<double> t2 = w;
            double S = 0;
            for (int i = k0; i < J; ++i) {
                S += w[size_t(i)];
                t2[size_t(i)] = q * w[size_t(i)] + pad;
            }
            // Ring J gains what the scaled rings lost, less the floor added to them. Rings 1, 2, 3
            // with q = 0.5 become 0.5, 1 and 4.5, apart from the floor.
            t2[size_t(J)] = (1 - q) * S + w[size_t(J)] - (n - k0) * pad;
            double before = 0;
            for (int i = 1; i < n; ++i) before += t2[size_t(i)];
            // The last ring is set from the radius and not from the running sums, so rounding
            // cannot change the overall size.
            t2[size_t(n)] = Rout - before;
            bool ok = t2[size_t(n)] >= 0;
            for (int i = 1; i <= n; ++i) ok = ok && t2[size_t(i)] >= 0;
            if (!ok && pad > 0) continue;
            for (int i = 1; i <= n; ++i) fg->layer(i).size = std::max(0.0, t2[size_t(i)]);
            return !zrerr();
        }
        return !zrerr();
    }
    zrerr().set("Unexpected waveguide type in WG Lens section\n");
    return false;
}

// Shapes g in place for a convex or concave end. Lens types 1 and 2 use the same arc: convex keeps
// the part inside it and removes the outside, concave does the reverse.
bool SVWGLens::Polish(WGuide& g, double t)
{
    double W = 0, H = 0;
    g.GetSize(W, H);
    // Mirrors the position for the other end, so the formulas below deal with one direction only.
    if (which_end != 1) t = 1 - t;
    const double r = R.GetValue();
    const double L = LensSagitta(W, r);
    if (RWGuide* rg = dynamic_cast<RWGuide*>(&g)) {
        if (rg->nSlices() == 0) {
            CodeError("", kLensSrc, __LINE__);
            return false;
        }
        RWGsliceData tmpl;
        tmpl.width = 0.0;
        tmpl.etch = etchDepth.GetValue();
        // The etched strip borrows the layer stack of the first slice, with its own etch depth.
        tmpl.slab = rg->slice(1).slab;
        const double eps = W * 1e-7;
        if (lens_type == SVLENS_CONVEX) {
            // The kept half-width is r * sqrt(1 - ct * ct) and h is what is etched from each side.
            // For W = 2, r = 2 and t = 0.5 the kept half-width is 0.72 and h is 0.28. If the guide
            // is wider than 2r, h stays above zero even at t = 0.
            const double ct = 1 - (L / r) * (1 - t);
            const double h = std::max(0.0, W / 2 - r * std::sqrt(std::max(0.0, 1 - ct * ct)));
            // Passing points just outside the guide selects the edge branches of the insertion. A
            // strip is inserted even when h is 0, so the number of slices does not depend on t.
            SVlensInsertEtchedSlice(*rg, tmpl, 0, h, -eps, eps);
            SVlensInsertEtchedSlice(*rg, tmpl, W - h, W, W + eps, eps);
        } else {
            // The opening grows from the middle: h is 0 at t = 0 and reaches W/2 at t = 1 when the
            // arc spans the guide.
            const double e = r - L * t;
            const double h = std::min(W / 2, std::sqrt(std::max(0.0, r * r - e * e)));
            SVlensInsertEtchedSlice(*rg, tmpl, W / 2 - h, W / 2 + h, W / 2, eps);
        }
        return !zrerr();
    }
    if (FWGuide* fg = dynamic_cast<FWGuide*>(&g)) {
        const int k = fg->subtype == FWGuide::SPLINE ? 2 : 1;
        const bool spline = fg->subtype == FWGuide::SPLINE;
        wgLayer fill;
        fill.size = 1.0;
        fill.nr = DStensor(zrParameter<double>(fillRix.GetValue()));
        const int n = fg->nLayers();
        if (n == 0) {
            CodeError("", kLensSrc, __LINE__);
            return false;
        }
        // inner[i] is the inner radius of layer i, and inner[n + 1] the outer radius of the last
        // one.
        std::vector<double> inner(size_t(n) + 2, 0.0);
        for (int i = 1; i <= n; ++i) inner[size_t(i + 1)] = inner[size_t(i)] + fg->layer(i).size.GetValue();
        if (lens_type == SVLENS_CONVEX) {
            const double ct = 1 - (L / r) * (1 - t);
            const double E = r * std::sqrt(std::max(0.0, 1 - ct * ct));
            // The layer crossing radius E is trimmed to end there, and those beyond it get size 0
            // but stay in the list. With radii 1, 3, 6 and E = 2, sizes 1, 2, 3 become 1, 1, 0,
            // followed by a fill ring of 4.
            int cut = n;
            for (int i = 1; i <= n; ++i)
                if (inner[size_t(i + 1)] > E) {
                    cut = i;
                    break;
                }
            fg->layer(cut).size = std::max(0.0, E - inner[size_t(cut)]);
            if (spline) fg->layer(cut).cornerp = 1;
            for (int i = cut + 1; i <= n; ++i) fg->layer(i).size = 0.0;
            fill.size = std::max(0.0, W / 2 - E);
            fg->AppendLayer(fill);
        } else {
            const double ct = 1 - (L / r) * t;
            const double E = r * std::sqrt(std::max(0.0, 1 - ct * ct));
            // Outer radii counted from W/2 inward.
            const double shift = W / 2 - inner[size_t(n + 1)];
            // Here the fill is a hole of radius E at the axis. The search runs inward to the
            // outermost layer starting below E, whose inner part is cut away. Sizes 1, 2, 3 with E
            // = 2 become 0, 1, 3, and the fill of 2 goes in front.
            int cut = 1;
            for (int i = n; i >= 1; --i)
                if (inner[size_t(i)] + shift < E) {
                    cut = i;
                    break;
                }
            fg->layer(cut).size = std::max(0.0, inner[size_t(cut + 1)] + shift - E);
            for (int i = 1; i < cut; ++i) fg->layer(i).size = 0.0;
            fill.size = std::max(0.0, E);
            if (spline) fill.cornerp = 1;
            // Inserted only after trimming, since the insertion shifts the index of each existing
            // layer by one.
            if (!fg->InsertLayer(1)) return false;
            fg->layer(1) = fill;
        }
        // Clamping and rounding may leave the sizes off W/2, so they are scaled back to it. A zero
        // sum is skipped to avoid a division by zero.
        double sum = 0;
        for (int i = k; i <= fg->nLayers(); ++i) sum += fg->layer(i).size.GetValue();
        if (sum > 0) {
            const double scale = (W / 2) / sum;
            for (int i = k; i <= fg->nLayers(); ++i) fg->layer(i).size = fg->layer(i).size.GetValue() * scale;
        }
        return !zrerr();
    }
    CodeError("", kLensSrc, __LINE__);
    return false;
}

// Makes the cross-section at position x. If copying, shaping or preparing fails, out is set to
// null, so a half-made guide is not handed back. The returns before the copy leave out as it was.
bool SVWGLens::BuildSlice(zrRefPtr<WGuide>& out, double x)
{
    // Held until return, so one thread at a time builds a section of this lens.
    std::lock_guard<std::mutex> hold(sliceLock);
    if (zrerr()) return false;
    if (!CheckParameters()) return false;
    // With which_end 1 a deformed core would shrink to nothing at t = 1. The cap leaves it a small
    // width, about 0.001 of the full one for f = 0.5.
    const double t = std::min(x, kLensMaxT);
    WGuide* g = GetLensWG();
    if (!g) return false;
    // Works on a copy because Deform and Polish change the guide they are given, and each section
    // has to start from the unshaped guide.
    out.CopyFrom(g, nullptr, ZRNS_VALUES_ONLY, 0);
    if (zrerr() || !out) {
        out = nullptr;
        return false;
    }
    const bool ok = lens_type == SVLENS_DEFORMED ? Deform(*out, t) : Polish(*out, t);
    if (!ok || zrerr()) {
        out = nullptr;
        return false;
    }
    wgEVlistImpl* l = LensListOf(out.get());
    const wgSolverParms& p = settings.svp.FindActive();
    // The copied list is emptied and given the lens's own settings and wavelength. The material
    // base comes from the lens's guide, so the copy uses the same materials.
    if (l) {
        l->Clear();
        l->SetSettings(settings);
        l->svp.lambda = settings.svp.lambda.GetValue();
        if (wgEVlistImpl* l1 = LensListOf(g)) l->SetMaterbase(l1->GetMaterbase());
    }
    // Temperature and wavelength are settled before Prepare, which receives the wavelength from
    // the list if there is one and from the active solver otherwise.
    out->temp = TemperatureValue();
    out->Prepare(l ? l->svp.lambda.GetValue() : p.lambda.GetValue(), GetMaterbase());
    if (zrerr()) {
        out = nullptr;
        return false;
    }
    return true;
}

// ------------------------------------------------------------ mixing

void SVWGLens::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVWGLens* A = static_cast<SVWGLens*>(a);
    SVWGLens* B = static_cast<SVWGLens*>(b);
    WGuide* g = GetLensWG();
    WGuide* ga = A->GetLensWG();
    WGuide* gb = B->GetLensWG();
    // This lens must own a guide distinct from both sources, because the mix is written into it
    // and would otherwise overwrite one of its own inputs.
    if (!g || !ga || !gb || g == ga || g == gb) {
        CodeError("SVWGLens::SetToWeighted 1", kLensSrc, __LINE__);
        return;
    }
    g->SetToWeighted(*ga, *gb, w, false);
    if (zrerr()) return;
    // The guide takes the full weight object, the lens parameters only its default weight. They
    // are set after the guide has mixed without error.
    const double wz = w.defaultWeight;
    R = LensMix(A->R, B->R, wz);
    D = LensMix(A->D, B->D, wz);
    d1 = LensMix(A->d1, B->d1, wz);
    d2 = LensMix(A->d2, B->d2, wz);
    fillRix = LensMix(A->fillRix, B->fillRix, wz);
    etchDepth = LensMix(A->etchDepth, B->etchDepth, wz);
}

void SVWGLens::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVtaper::OnCopy(source, list);
    const SVWGLens& s = static_cast<const SVWGLens&>(source);
    zrNameSpace* ns = GetNameSpace();
    R.CopyFrom(ns, s.R);
    D.CopyFrom(ns, s.D);
    d1.CopyFrom(ns, s.d1);
    d2.CopyFrom(ns, s.d2);
    fillRix.CopyFrom(ns, s.fillRix);
    etchDepth.CopyFrom(ns, s.etchDepth);
    lens_type = s.lens_type;
    which_end = s.which_end;
    // Lets a copy of a lens whose guide is still unresolved find it in its own relink.
    pendingName = s.pendingName;
}

// ------------------------------------------------------------ text

bool SVWGLens::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(tbSig, block.getName());
    ZRString name;
    // An unresolved name is written back as read, so saving a project with a missing guide does
    // not lose the reference.
    if (WGuide* g = GetLensWG())
        name = getProjNodeNameFromObject(g, referenceNode);
    else if (!pendingName.empty())
        name = pendingName.c_str();
    // The field order here must match the version 1.1 branch of ReadTB. The trailing // text is
    // ignored on reading, because present() stops there.
    block.writeline("\"%s\" %s %s %s %s %s %s %s %s %d %d %s %s %s //\"wgname\" R D d1 d2 fillRix etchDepth "
                    "jointMethod lensType whichEnd tolerance minSTPfrac enableEVscan \n",
                    name.Chars(), R.Write().Chars(), D.Write().Chars(), d1.Write().Chars(), d2.Write().Chars(),
                    fillRix.Write().Chars(), etchDepth.Write().Chars(), joint_method.Write().Chars(),
                    int_method.Write().Chars(), lens_type, which_end, tolerance.Write().Chars(),
                    minSTPfrac.Write().Chars(), enableevscan.Write().Chars());
    if (TextBlock* z = settings.WriteTB()) block.Append(*z);
    block.EndWrite();
    if (!zrerr()) {
        // Saving solved state is an extra to the text: an error from it is cleared below and does
        // not fail the write.
        lensStructure.SaveState();
        std::vector<WGuide*> slices;
        // The root's left guide and then the right guide of each piece cover the section at each
        // piece boundary.
        if (Root()->lhsGuide) slices.push_back(Root()->lhsGuide.get());
        for (SVTPsection* p = FirstPiece(Root()); p; p = NextPiece(p))
            if (p->rhsGuide) slices.push_back(p->rhsGuide.get());
        for (WGuide* g : slices)
            if (wgEVlistImpl* l = LensListOf(g)) l->SaveState();
        if (zrerr()) zrerr().reset();
    }
    return true;
}

// A block of another type is refused before the lens is touched. Once the type matches, the lens
// is reset, so an unsupported version leaves it with defaults.
bool SVWGLens::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    zrNameSpace* ns = GetNameSpace();
    ResetLens();
    const int minor = block.getMinorVer();
    if (block.getMajorVer() != 1 || minor < 0 || minor > 1) {
        SyntaxErrVersion(block);
        zrerr().set("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                    block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    std::string name;
    if (const char* l = block.gets()) {
        const std::string line = wgTrimmed(l);
        char buf[1024] = "";
        int used = 0;
        // used is set only if the closing quote was matched, which tells a complete name from a
        // broken one. The %[ conversion needs at least one character, so an empty pair of quotes
        // fails here and is skipped by the second scan.
        if (std::sscanf(line.c_str(), "\"%1023[^\"]\"%n", buf, &used) >= 1 && used > 0) {
            name = buf;
        } else {
            used = 0;
            std::sscanf(line.c_str(), "\"\"%n", &used);
        }
        ZRString rest(line.c_str() + used);
        // A missing field would read as an unset parameter, and a field
        // after the last is no part of the line.
        auto present = [&rest]() {
            const char* p = rest.Chars();
            while (*p == ' ' || *p == '\t') ++p;
            return *p && !(p[0] == '/' && p[1] == '/');
        };
        // Fields are read from rest one after another and && stops at the first failure, so the
        // order of the calls is the order in the file.
        auto param = [&](auto& p) { return present() && p.Read(ns, rest); };
        auto integer = [&](int& v) { return present() && zrParameter<int>::Read(v, rest); };
        if (minor == 1) {
            const bool ok = param(R) && param(D) && param(d1) && param(d2) && param(fillRix) && param(etchDepth) &&
                            param(joint_method) && param(int_method) && integer(lens_type) &&
                            integer(which_end) && param(tolerance) && param(minSTPfrac) && param(enableevscan) &&
                            !present();
            if (!ok) {
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("format required: \"wgname\" R D d1 d2 fillRix jointMethod intMethod lensType whichEnd "
                          "tolerance minSTPfrac enableEVscan\n");
            }
        } else {
            // Version 1.0 has eight fields after the name. The fill index, etch depth, integration
            // method and lens type keep their reset values.
            const bool ok = param(R) && param(D) && param(d1) && param(d2) && param(joint_method) &&
                            param(tolerance) && param(minSTPfrac) && param(enableevscan) && !present();
            if (!ok) {
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("format required: \"wgname\" R D d1 d2 joint_method tolerance minSTPfrac enableEVscan\n");
            }
            // The old form gave the end by the radius's sign.
            if (R.GetValue() < 0) {
                which_end = 0;
                if (R.IsValue())
                    R = -R.GetValue();
                else
                    R.SetExpression(ns, ZRString(("-(" + std::string(R.GetMyExpression().Chars()) + ")").c_str()));
            }
        }
    }
    TextBlock z;
    if (z.LoadBlock(block))
        settings.ReadTB(ns, z);
    else
        SyntaxErr("could not load EV list parms options");
    block.EndRead();
    // The guide itself is not looked up here. That waits for relink, which has a project node to
    // search from.
    pendingName = name;
    return !zrerr();
}

// ------------------------------------------------------------ publishing

void SVWGLens::GetBounds(std::vector<zrBound>& out)
{
    SVtaper::GetBounds(out);
    // The arc needs a radius; the limits of the deformed region lie across
    // the guide.  A chord wider than the guide squeezes the whole guide, and
    // an etch deeper than the guide takes its whole height (the default
    // etch, 1 um, is deeper than most guides): neither is bounded by the
    // guide, whose size may still change after they are set.
    double W = svMaxLength, H = svMaxLength;
    if (WGuide* g = GetLensWG()) g->GetSize(W, H);
    // A guide with no width yet would put the upper limit of d1 and d2 at zero, so the general
    // maximum is used instead.
    if (!(W > 0)) W = svMaxLength;
    out.push_back(zrBoundOf(R, "R", 1e-3, svMaxLength));
    out.push_back(zrBoundOf(D, "D", 0, svMaxLength));
    out.push_back(zrBoundOf(d1, "d1", 0, W));
    out.push_back(zrBoundOf(d2, "d2", 0, W));
    out.push_back(zrBoundOf(fillRix, "fillrix", 1, 100));
    out.push_back(zrBoundOf(etchDepth, "etchdepth", 0, svMaxLength));
    out.push_back(zrBoundOf(lens_type, "lens_type", 0, 2));
    out.push_back(zrBoundOf(which_end, "which_end", 0, 1));
}

void SVWGLens::OnPublish()
{
    PublishContainerParameter<double> cR(R), cD(D), c1(d1), c2(d2), cf(fillRix), ce(etchDepth), ct(tolerance),
        cm(minSTPfrac);
    PublishContainerParameter<int> cs(enableevscan), cj(joint_method), ci(int_method);
    PublishObj("R", cR, "[um] radius", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("D", cD, "[um] diameter", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("d1", c1, "[um] bottom limit", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("d2", c2, "[um] top limit", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("fillrix", cf, "fill ref.index", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("etchdepth", ce, "etch depth - for RWG waveguides", false, nullptr, nullptr, 0, nullptr, nullptr,
               nullptr);
    PublishObj("tolerance", ct, "integration tolerance", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("minSTPfrac", cm, "minimum integration step size", false, nullptr, nullptr, 0, nullptr, nullptr,
               nullptr);
    PublishObj("enableevscan", cs, "enable mode scanner", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishVar("lens_type", lens_type, "0=deformed-waveguide 1=convex polish/etch 2=concave polish/etch", false);
    PublishVar("which_end", which_end, "0=left-end 1=right-end", false);
    PublishObj("joint_method", cj,
               "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete", false, nullptr,
               nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("int_method", ci, "integration method", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (WGuide* g = GetLensWG()) {
        // Shows the guide's owner where there is one, and the bare guide otherwise.
        ZRObject* shown = g->getOwner() ? static_cast<ZRObject*>(g->getOwner()) : static_cast<ZRObject*>(g);
        PublishVar("wg", *shown, "waveguide crossection", false, nullptr);
    }
    if (zrNameSpace* ns = GetNameSpace(); ns && ns != ZRNS_OWN) {
        settings.mlp.SetNameSpace(ns);
        settings.svp.SetNameSpace(ns);
    }
    PublishVar("mlp", settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", settings.svp, "solver parameters", false, nullptr);
    zrPublishCommand(this, "setwg", "(wgname): set wg", [](SVWGLens* s, ZRCommandArgList& a) -> ZRCommandElt {
        const ZRString name(static_cast<const char*>(a[1]));
        if (zrerr()) return LensNoValue();
        SVelement* top = s;
        // Climbs to the nearest enclosing element that has an owner, because the name is looked up
        // relative to that project node. The depth limit ends the walk even if the parent links
        // form a loop.
        for (int depth = 0; top->getParent() && !top->getOwner() && depth < 256; ++depth) top = top->getParent();
        WGuide* g = FindWGuideByName(name.Chars(), top->getOwner());
        if (zrerr()) return LensNoValue();
        if (!g) {
            zrerr().set("could not find waveguide %s", name.Chars());
            return LensNoValue();
        }
        s->SetWG(g);
        // Listeners are told only when SetWG accepted the guide. After a refusal the lens is
        // unchanged and the error stays set.
        if (!zrerr()) RaisePropChanged(s->getEventNode());
        return LensNoValue();
    });
    zrPublishCommand(this, "pastewg", "(): paste wg from clipboard", [](SVWGLens* s, ZRCommandArgList&) -> ZRCommandElt {
        WGuide* g = wgClipboardGuideFor(svContextDevice(s));
        // With no suitable guide on the clipboard the command does nothing and sets no error of
        // its own.
        if (!g) return LensNoValue();
        s->SetWG(g);
        if (!zrerr()) RaisePropChanged(s->getEventNode());
        return LensNoValue();
    });
    // Names SVsection explicitly, so an OnPublish of SVtaper is not run from here. The integration
    // settings to be shown are published above.
    SVsection::OnPublish();
}
