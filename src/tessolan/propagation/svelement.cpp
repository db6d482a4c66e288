/*
 * Supplies the behaviour that device elements share, from lookup of results and clipboard copies
 * to default profiles and the evaluation of joints between two sections. A joint's Evaluate takes
 * the mode lists facing it on either side, lets EvaluateJoint fill smat, and leaves through
 * SVUnsetOnError, which checks the matrix for power and reciprocity and empties it when the
 * thread's error is set. Failures travel through zrerr() and not through return values, so most
 * steps test it before going on. Parent links lead from an element to its holder and supply its
 * material database and the node context used by lookups.
 */
#include "tessolan/propagation/svelement.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

// Gates the SVEVT_EVALUATING event in AnnounceEvaluation; the "evaluating" print there depends on
// wgMsgLevel alone.
bool svRaiseEvalEvents = true;
// When false, a copied element gets the S matrices of its source but not its sfHandle; see
// SVelement::OnCopy.
bool svCopyElementStateFiles = true;

// The first three classes are bases and register no creator function; SVdummyJoint registers one.
// The second argument names the base class, so it must follow the C++ inheritance for IsKindOf to
// agree with the static casts made after it.
zrClassInfo SVelement::cinfo_SVelement("SVelement", &zrNodeObject::cinfo_zrNodeObject, nullptr, nullptr);
zrClassInfo SVsection::cinfo_SVsection("SVsection", &SVelement::cinfo_SVelement, nullptr, nullptr);
zrClassInfo SVjoint::cinfo_SVjoint("SVjoint", &SVelement::cinfo_SVelement, nullptr, nullptr);
zrClassInfo SVdummyJoint::cinfo_SVdummyJoint("SVdummyJoint", &SVjoint::cinfo_SVjoint, nullptr,
                                             SVdummyJoint::CreateObject);

namespace {

ZRCommandElt NoValue() { return ZRCommandElt(); }

// Whether the lookup being answered names the member `name` (the path's
// first component, followed by its end, an index or a member) to reach its
// value; a lookup for its description (help) computes nothing.
bool LooksUp(const PublishRequest* r, const char* name)
{
    // Anything but a mode 1 request for the value itself is turned down here, so publishing an
    // element for another purpose does not start a computation.
    if (!r || r->mode != 1 || r->withInfo) return false;
    const size_t n = std::strlen(name);
    const char* p = r->path.Chars();
    if (std::strncmp(p, name, n) != 0) return false;
    // For "smat" the paths "smat", "smat[1]" and "smat.lr" match, while "smatrix" does not, as its
    // fifth character is 'r'. The equal prefix guarantees that p[n] is at worst the terminator.
    return p[n] == '\0' || p[n] == '[' || p[n] == '.';
}

}  // namespace

// ------------------------------------------------------------------ SVelement

namespace {
// Atomic, so elements constructed on different threads get different serials; counting starts at
// 1.
std::atomic<uint64_t> svNextSerial{1};
}

// A new element has no holder; whoever takes it in sets the parent. A copy also gets its own
// serial here, since OnCopy does not carry the number over.
SVelement::SVelement() : parent(nullptr), serial(svNextSerial.fetch_add(1)) {}
zrClassInfo* SVelement::getClassInfo() const { return &cinfo_SVelement; }
SVelement::~SVelement() = default;

namespace {

// How far an S matrix may exceed passive over the modes that carry power
// beyond what its method promises (its truncation gain), as a factor on
// the power: the joints' sampled overlaps and the tapers' and bends'
// pieces keep the balance to a few 1e-3.  How far its transmissions may
// depart from reciprocal: a taper's pieces, accepted to its tolerance
// (0.01), leave up to 3e-2.
constexpr double kElementGainTolerance = 1e-2;
constexpr double kElementAsymmetryTolerance = 5e-2;

// Returns the 1-based positions of the modes in the active list, ascending, so they can index the
// rows and columns of an S matrix directly.
std::vector<int> PowerCarryingModes(wgEVlistImpl* list)
{
    std::vector<int> at;
    const int n = list->nActiveEVs();
    for (int i = 1; i <= n; ++i) {
        const wgEval* m = list->getActiveEV(i);
        // A missing mode counts as beta 0 and is left out by the test below.
        const std::complex<double> b = m ? m->GetBetaWithLoss() : std::complex<double>(0);
        // Positive when the real part of beta outweighs the imaginary one: 3+0.1i gives 8.99 and
        // is kept, 0.1+3i gives -8.99 and is dropped as evanescent. A slightly lossy guided mode
        // therefore still counts.
        if ((b * b).real() > 0) at.push_back(i);
    }
    return at;
}

// The element as a user finds it: its class, and its place in the device
// that holds it.
std::string ElementName(SVelement& e)
{
    // Gives for example "SVtaper (eltlist[3])"; an element outside a device, or one the device
    // does not list itself, keeps the bare class name.
    std::string name = e.getClassInfo()->name;
    if (auto* owner = dynamic_cast<SVcomponent*>(e.getParent())) {
        const int at = owner->indexOf(&e);
        if (at > 0) name += " (eltlist[" + std::to_string(at) + "])";
    }
    return name;
}

// The first simple joint of a Fresnel method (1 normal, 2 oblique) among
// the element's parts, its place and method; null when it holds none.
SVsimpleJoint* FresnelJoint(SVelement& e, std::string& where, int& method)
{
    // Only direct parts are gathered: a device nested in this one is not searched for its own
    // joints. A null part is harmless, because dynamic_cast of null yields null and the loop
    // passes over it.
    std::vector<std::pair<SVelement*, std::string>> parts;
    if (auto* d = dynamic_cast<SVcomponent*>(&e))
        for (int i = 1; i <= d->nElts(); ++i) parts.emplace_back(d->Elt(i), "joint eltlist[" + std::to_string(i) + "]");
    if (auto* p = dynamic_cast<SVperiodic*>(&e)) parts.emplace_back(p->Joint(), "the joint of the periodic section");
    for (const auto& part : parts) {
        auto* j = dynamic_cast<SVsimpleJoint*>(part.first);
        if (!j) continue;
        // The outputs are written just for a joint that is returned, so the caller must not read
        // them after a null result.
        const int m = j->method.GetValue();
        if (m == 1 || m == 2) {
            where = part.second;
            method = m;
            return j;
        }
    }
    return nullptr;
}

// Judges a finished matrix and reports by setting the thread's error; it does not touch smat
// itself. SVUnsetOnError calls it and then drops the matrix if an error resulted.
void RefuseMadePower(SVelement& e)
{
    const wgTRmatrix& S = e.smat;
    // The balance is meaningful only for lossless isotropic materials: elsewhere gain or
    // non-reciprocity could be physical. An empty lr means there is no result to judge.
    if (!S.lr.alloced() || !e.MaterialsLosslessIsotropic()) return;
    // Sections, and the devices, tapers, bends and periodic sections made of
    // pieces: a lone joint's formula is kept as the overlaps give it (its
    // power defect is that of the truncated bases, which grow with its mode
    // counts); an element is held to its joints' defects compounded.
    if (!e.IsKindOf(SVsection::getStaticClassInfo())) return;
    SVsection& s = static_cast<SVsection&>(e);
    wgEVlistImpl* left = s.getLhsEVlist();
    wgEVlistImpl* right = s.getRhsEVlist();
    if (!left || !right) return;
    double gain = 0, asymmetry = 0;
    // False means the matrix and the mode lists do not fit together in size, so no defect can be
    // measured and no verdict is given.
    if (!svPropagatingDefects(S, left, right, gain, asymmetry)) return;
    const double promised = e.TruncationGain();
    // The promised gain and the tolerance multiply as power factors: promised 0.02 allows 1.02 *
    // 1.01 - 1 = 0.0302, so a measured gain of 0.025 passes and 0.04 is refused.
    const double allowed = svCompoundGain(promised, kElementGainTolerance);
    const std::string name = ElementName(e);
    std::string where;
    int fresnel = 0;
    // FresnelJoint runs after the gain test and fills where and fresnel for the message. This
    // branch must precede the general one, whose advice on nx and ny would not help a joint method
    // that does not converge.
    if (gain > allowed && FresnelJoint(e, where, fresnel)) {
        // The Fresnel methods weigh every point of the joint plane as a
        // plane interface between the two media: an approximation that
        // keeps no power balance between guides whose modes differ, and
        // does not converge as the mode sets grow.
        zrerr().set(
            "element %s makes power: its S matrix gives out %.6g times the power put into the modes that carry "
            "it, of lossless materials (more than 1 + %g); its %s takes joint method %d (%s Fresnel), which "
            "weighs each point of the joint as a plane interface and keeps no power balance between these "
            "guides' modes: set that joint's method to 0 (complete mode matching)\n",
            name.c_str(), gain + 1, kElementGainTolerance, where.c_str(), fresnel, fresnel == 1 ? "normal" : "oblique");
    } else if (gain > allowed) {
        // gain is an excess over 1, so 1 is added back to print the factor between power out and
        // power in.
        zrerr().set(
            "element %s makes power: its S matrix gives out %.6g times the power put into the modes that carry "
            "it, of lossless materials, more than the truncated mode sets of its joints account for (%.6g, "
            "within 1 + %g); its cascade amplifies an error of its pieces' overlaps: raise the mode lists' nx "
            "and ny (the element's own mlp.nx and mlp.ny where it solves its cross-sections)\n",
            name.c_str(), gain + 1, promised + 1, kElementGainTolerance);
    } else if (asymmetry > e.TruncationAsymmetry() + kElementAsymmetryTolerance) {
        // Reached only when the gain is within its limit, so one element reports at most one of
        // these defects.
        zrerr().set(
            "element %s is not reciprocal: its transmissions between the modes that carry power differ from "
            "the reverse ones by %.3g, of lossless isotropic materials, more than the truncated mode sets of "
            "its joints account for (%.3g, within %g); its pieces' overlaps are not accurate enough: raise the "
            "mode lists' nx and ny (the element's own mlp.nx and mlp.ny where it solves its cross-sections)\n",
            name.c_str(), asymmetry, e.TruncationAsymmetry(), kElementAsymmetryTolerance);
    }
}

}  // namespace

// Builds the S matrix restricted to the power-carrying modes of both sides. gain becomes the
// square of its largest singular value minus 1, the worst power excess over all input
// combinations: 0 for a lossless matrix, -0.19 if the best transmitted amplitude is 0.9. asymmetry
// is the largest difference between a transmission and its reverse. Returns false when a list is
// missing or sizes disagree; the outputs then hold -1 and 0.
bool svPropagatingDefects(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain,
                          double& asymmetry)
{
    // Set before any return, so the outputs are defined on every path. The value -1 also stands
    // when no mode carries power, as no power can then come out.
    gain = -1;
    asymmetry = 0;
    if (!left || !right) return false;
    const int nL = S.ll.get_rows(), nR = S.rr.get_rows();
    // lr takes left inputs to right outputs, hence nR rows by nL columns, and rl the reverse. The
    // active counts must match too, because list positions index the matrix below; a list changed
    // since the evaluation would otherwise be read out of range.
    if (S.lr.get_rows() != nR || S.lr.get_cols() != nL || S.rl.get_rows() != nL || S.rl.get_cols() != nR ||
        S.ll.get_cols() != nL || S.rr.get_cols() != nR || left->nActiveEVs() != nL || right->nActiveEVs() != nR)
        return false;
    const std::vector<int> l = PowerCarryingModes(left), r = PowerCarryingModes(right);
    const int n = int(l.size() + r.size());
    if (n == 0) return true;
    const size_t N = size_t(n), nl = l.size();
    std::vector<std::complex<double>> a(N * N), v(N * N);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j) {
            const bool outLeft = i < nl, inLeft = j < nl;
            // Rows are outputs and columns inputs, left modes first. With l = {1, 2} and r = {1},
            // row 2 is right mode r[0] = 1, so entry (2, 0) of the small matrix is S.lr(1, 1).
            const int oi = outLeft ? l[i] : r[i - nl], ij = inLeft ? l[j] : r[j - nl];
            const std::complex<double> x =
                outLeft ? (inLeft ? S.ll(oi, ij) : S.rl(oi, ij)) : (inLeft ? S.lr(oi, ij) : S.rr(oi, ij));
            // An infinite or NaN entry is reported as an infinite defect with a true result, so
            // that RefuseMadePower refuses it. Passed on, a NaN could slip through the
            // comparisons, which are false for NaN.
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) {
                gain = asymmetry = HUGE_VAL;
                return true;
            }
            a[i * N + j] = x;
        }
    // Only transmissions are paired, left mode j to right mode i against the way back; the
    // reflection blocks ll and rr are not compared. The value stays 0 when one side has no
    // power-carrying mode.
    for (int i : r)
        for (int j : l) asymmetry = std::max(asymmetry, std::abs(S.lr(i, j) - S.rl(j, i)));
    std::vector<double> sv(N);
    size_t bytes = zrml_svdWorkBytes(n, 1);
    std::vector<char> work(bytes);
    // Singular values are amplitude ratios, so the first is squared to give power. A decomposition
    // that fails counts as infinite gain and not as a pass.
    gain =
        zrml_svdz(a.data(), n, 0, v.data(), n, sv.data(), work.data(), &bytes, n) != 0 ? HUGE_VAL : sv[0] * sv[0] - 1;
    return true;
}

// Combines two power excesses as factors: 0.02 and 0.01 give 0.0302. A negative excess counts as
// 0, so a lossy piece does not make up for the gain of another.
double svCompoundGain(double a, double b)
{
    const double g = (1 + std::max(a, 0.0)) * (1 + std::max(b, 0.0)) - 1;
    // Capped at 1e6, also when the product overflows or is NaN. The allowance thus stays finite,
    // and an infinite measured gain still exceeds it.
    return std::isfinite(g) ? std::min(g, 1e6) : 1e6;
}

// Turns measured defects into allowances: finite, not negative and at most 1e6. A matrix that
// loses power, such as gain -0.19, allows 0.
void svJointTruncation(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain, double& asymmetry)
{
    if (!svPropagatingDefects(S, left, right, gain, asymmetry)) gain = asymmetry = 0;
    // An infinite gain becomes 0 and not the cap. A joint with broken entries must not grant its
    // holder a huge allowance that would hide the very error.
    gain = std::isfinite(gain) ? std::min(std::max(gain, 0.0), 1e6) : 0;
    asymmetry = std::isfinite(asymmetry) ? std::min(asymmetry, 1e6) : 0;
}

// Runs when the guarded evaluation leaves its scope, by whichever return. The matrix is judged
// only if nothing failed before; the second test then catches both an earlier error and one set by
// that judgement.
SVUnsetOnError::~SVUnsetOnError()
{
    if (!zrerr()) RefuseMadePower(e_);
    if (!zrerr()) return;
    wgTRmatrix& t = e_.smat;
    // All four blocks go together, so no reader meets a partly valid record. An empty lr is the
    // mark of a matrix that is not computed.
    t.lr.unalloc();
    t.ll.unalloc();
    t.rl.unalloc();
    t.rr.unalloc();
}

// By default an element declares no bounds; classes with limited settings append theirs, and both
// CheckBounds and SetParam work from that list.
void SVelement::GetBounds(std::vector<zrBound>&) {}

// The list is rebuilt on each call, so it reflects the element's present state.
bool SVelement::CheckBounds()
{
    std::vector<zrBound> bounds;
    GetBounds(bounds);
    return zrCheckBounds(bounds.data(), bounds.size());
}

// Adds the mode-list settings of both ends to the element's own bounds. An end without settings
// passes.
bool SVsection::CheckBounds()
{
    if (!SVelement::CheckBounds()) return false;
    wgZidodParms* lhs = getLhsMLP();
    wgZidodParms* rhs = getRhsMLP();
    if (lhs && !lhs->CheckBounds()) return false;
    // Both ends may share one settings object, which is then checked once.
    return !rhs || rhs == lhs || rhs->CheckBounds();
}

// Tries the assignment against the declared bounds first; a parameter that zrStoreBounded does not
// take goes to the base class.
void SVelement::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    std::vector<zrBound> bounds;
    GetBounds(bounds);
    if (!zrStoreBounded(elt, value, name, bounds.data(), bounds.size())) zrNodeObject::SetParam(elt, value, name);
}

void SVelement::OnPublish()
{
    // The S matrices are a result, read-only, so a lookup of them is a
    // read: the device is brought up to date before they are handed out.
    // An element of a device has no node of its own: its outermost
    // holder's node brings the device up to date.
    const SVelement* top = this;
    while (!top->getOwner() && top->getParent()) top = top->getParent();
    SVnodeContext* ctx = SVgetNodeContext(top->getOwner());
    // Must come before PublishVar, which hands out smat as it is at that moment. With an error
    // pending no update is started.
    if (LooksUp(mPublishRequest, "smat") && !zrerr() && ctx) ctx->BringUpToDate();
    {
        // A read from inside a run (its own steps looking at the matrices
        // they build) takes them as they stand.
        const zrPublishResults results(*this, ctx && ctx->InRun() ? nullptr : GetEvaluator());
        PublishVar("smat", smat, "S matrices", true, nullptr);
    }
    zrPublishCommand(this, "copy", "(): copy this element to clipboard",
                     [](SVelement* e, ZRCommandArgList&) -> ZRCommandElt {
                         svRunSignal run;
                         // The clipboard always holds a copy. Its holder tells
                         // pasting the project it came from: the element itself
                         // when it is a project node's, else the device that
                         // holds it (as an entry or as a part of one).
                         ObjClipboard& clip = wgObjClipboard();
                         // Cleared before the copy is made, so a copy that fails leaves the
                         // clipboard empty and not with its former content.
                         clip.Clear();
                         // Created through the class information, so the copy has the element's
                         // actual class. The unique_ptr frees it on the early returns below, until
                         // Insert takes it over.
                         std::unique_ptr<ZRObject> made(e->getClassInfo()->CreateObject());
                         if (!made || !made->IsKindOf(SVelement::getStaticClassInfo())) {
                             CodeError("SVelement copy", "svdevice", __LINE__);
                             return NoValue();
                         }
                         static_cast<SVelement*>(made.get())->CopyFrom(*e, nullptr, ZRNS_OWN, 0);
                         if (zrerr()) return NoValue();
                         SVelement* holder = e->getOwner() || e->getParent() ? svContextDevice(e) : nullptr;
                         clip.Insert(1, std::move(made), holder);
                         // Entry 1 has to exist before its source can be noted, hence after
                         // Insert.
                         clip.setSource(1, e);
                         return NoValue();
                     });
    zrPublishCommand(this, "reset", "(): reset EVERYTHING, including evlists (where appropriate)",
                     [](SVelement* e, ZRCommandArgList&) -> ZRCommandElt {
                         svRunSignal run;
                         // The evaluator and the element are reset separately, as GetEvaluator may
                         // return another object than the element, or null.
                         if (Updatable* u = e->GetEvaluator()) u->ResetAll(nullptr);
                         e->ResetAll(nullptr);
                         // Listeners hear of the change only after both resets went through.
                         if (!zrerr()) RaisePropChanged(e->getEventNode());
                         return NoValue();
                     });
    zrNodeObject::OnPublish();
}

void SVelement::relink(zrProjectNode*) {}

// The range is half open: in an element of length 10, z = 0 and z = 9.9 are found but z = 10 is
// not, so adjoining elements never both claim their common plane. An element of length 0 contains
// no position.
SVeltLocation SVelement::LocateZ(double z, bool)
{
    SVeltLocation at;
    if (z >= 0 && z < GetLength()) {
        at.elt = this;
        at.eltIndex = 1;
        at.zLocal = z;
    }
    return at;
}

int SVelement::CountElts() { return 1; }

// The part of the element to the left of plane k: nothing at plane 1, hence an identity over the
// left modes, and the whole element at plane 2. Other planes exist only in elements made of
// pieces; here they raise a code error and leave out unchanged.
void SVelement::GetTR1(wgTRmatrix& out, int k)
{
    if (k == 1) {
        out.SetIdentity(smat.nLeft(), smat.nLeft());
    } else if (k == 2) {
        out = smat;
    } else {
        CodeError("SVelement::GetTR1", "svdevice", __LINE__);
    }
}

// The counterpart of GetTR1, what lies to the right of plane k. At either plane the cascade of
// GetTR1 and GetTR2 is therefore smat again.
void SVelement::GetTR2(wgTRmatrix& out, int k)
{
    if (k == 1) {
        out = smat;
    } else if (k == 2) {
        // Sized by the right modes, since plane 2 is the right end; the identity in GetTR1 takes
        // the left count.
        out.SetIdentity(smat.nRight(), smat.nRight());
    } else {
        CodeError("SVelement::GetTR2", "svdevice", __LINE__);
    }
}

// Climbs holder by holder through virtual calls until one answers from its own database; null when
// the chain ends without one.
Materbase* SVelement::GetMaterbase() { return parent ? parent->GetMaterbase() : nullptr; }
void SVelement::SetMaterbase(Materbase*) {}

// ------------------------------------------------------- profile defaults

void SVelement::getVZfield(float& rmin, float& rmax, List<PlotDataElt>&, const Vector<std::complex<double>>&,
                           const Vector<std::complex<double>>&, uint32_t, int, int, int, bool, double)
{
    // A maximum below the minimum is an empty range: an element without a field of its own adds
    // nothing to a plot's scale.
    rmin = 0;
    rmax = -1;
}

void SVelement::getXYfield(wgVMProfile& out, Vector<std::complex<double>>&, Vector<std::complex<double>>&,
                           zrRefPtr<WGuide>&, const Vector<std::complex<double>>&,
                           const Vector<std::complex<double>>&, int, double)
{
    out.Clear();
}

void SVelement::getXZYZprofile(float&, float&, List<PlotDataElt>&, int, int, int, int, int, bool, double) {}

void SVelement::getZsequence(Array2d<std::complex<double>>&, Array2d<std::complex<double>>&,
                             Array2d<std::complex<double>>&, const Vector<std::complex<double>>&,
                             const Vector<std::complex<double>>&, double, int, double, double, double)
{
}

// Draws the section as nz slices, one record each. Every slice takes the guide at its left edge,
// averages the sampled cross-section over one direction, and holds that profile constant up to the
// next slice.
void SVsection::getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                               int direction, bool line, double c)
{
    const double L = GetLength();
    // On false nothing is appended to the list.
    if (!svZProfileStarts(rmin, rmax, L, nz, direction)) return;
    // A code above 3 is the imaginary part of component code - 3.
    const bool imaginary = code > 3;
    // Code 5, for example, asks for the imaginary part of component 2, and code 2 for its real
    // part.
    const int component = imaginary ? code - 3 : code;
    for (int i = 0; i < nz; ++i) {
        list.append(PlotDataElt());
        // The list counts from 1, so size() is the position of the record just appended.
        PlotDataElt& rec = list[list.size()];
        // GetWG takes a fraction of the length. With nz = 4 the slices ask for 0, 0.25, 0.5 and
        // 0.75, never for 1. A slice without a guide keeps its empty record, so later records stay
        // at their slice's position.
        zrRefPtr<WGuide> wg = GetWG(double(i) / nz);
        if (!wg) continue;
        // The materials at the device's wavelength.
        if (const wgSolverParms* p = getLhsSVP()) wg->Prepare(p->lambda.GetValue(), GetMaterbase());
        if (zrerr()) return;
        double W = 0, H = 0;
        wg->GetSize(W, H);
        const double z = L / nz * i;
        double xo = 0, yo = 0, a3 = 0, a4 = 0;
        GetOffsets(xo, yo, a3, a4, z);
        wgSampleGrid g;
        g.nx = nx;
        g.ny = ny;
        g.x0 = 0;
        g.x1 = W;
        g.y0 = 0;
        g.y1 = H;
        if (line && direction == 1) {
            g.ny = 1;
            g.y0 = g.y1 = H / 2 + c + yo;
        } else if (line) {
            g.nx = 1;
            g.x0 = g.x1 = W / 2 + c + xo;
        }
        Array2d<float> a;
        rec.field1.alloc(0, 1);
        bool ok = wgSampleRixArray(*wg, a, g, imaginary, component, false) &&
                  AverageProfile2D(rec.field1[0], a, direction);
        // A run stopped here or a failed sampling removes the unfinished record; the slices
        // completed before it remain in the list.
        if (wgRunStep() || !ok) {
            list.erase(list.size());
            return;
        }
        // The same values at both z ends make the slice a flat step.
        rec.field1[1] = rec.field1[0];
        GetProfileRange(rmin, rmax, rec.field1[0], rec.field1[1], 1);
        const int m = rec.field1[0].get_ubd();
        const double centre = direction == 1 ? xo : yo, S = direction == 1 ? W : H;
        rec.xaxis.alloc(0, m);
        // Positions run across the window, centred on the section's offset: with centre 0, S = 4
        // and m = 4 they are -2, -1, 0, 1, 2. The test on m avoids dividing by zero when there is
        // a single point.
        for (int j = 0; j <= m; ++j) rec.xaxis[j] = float(centre - S / 2 + (m > 0 ? double(j) / m * S : 0));
        rec.zaxis.alloc(0, 1);
        rec.zaxis[0] = float(z);
        // Equals the start of the next slice, so the records join without gaps.
        rec.zaxis[1] = float(z + L / nz);
    }
}
SVelement* SVelement::GetDevice() { return parent; }

void SVelement::AnnounceEvaluation(const char* className)
{
    if (wgMsgLevel >= 2) lprintf("evaluating %s...\n", className);
    if (svRaiseEvalEvents) getEventNode().RaiseEvent(SVEVT_EVALUATING, this, nullptr);
}

// Answers the search of SVelementContains: the element being looked for recognises its own address
// and clears the searcher's slot. The slot may already be null when later receivers see it, hence
// the first test. This message is not passed on to the base class.
void SVelement::OnMessage(ZRMessage& message)
{
    if (message.kind == SVMSG_CONTAINS) {
        ZRObject** slot = static_cast<ZRObject**>(message.data);
        if (slot && *slot == this) *slot = nullptr;
        return;
    }
    zrNodeObject::OnMessage(message);
}

void SVelement::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    zrNodeObject::OnCopy(source, list);
    const SVelement& s = static_cast<const SVelement&>(source);
    // The copy belongs to no holder until one takes it in; keeping the source's parent would make
    // lookups climb into the wrong device.
    parent = nullptr;
    smat = s.smat;
    if (svCopyElementStateFiles) sfHandle = s.sfHandle;
}

// ------------------------------------------------------------------ SVsection

SVsection::SVsection() { temperature.SetExpression(nullptr, ""); }
zrClassInfo* SVsection::getClassInfo() const { return &cinfo_SVsection; }
SVsection::~SVsection() = default;

void SVsection::OnPublish()
{
    zrPublishCommand(this, "getlhsevlist", "(): evlist at LHS interface",
                     [](SVsection* s, ZRCommandArgList&) -> ZRCommandElt {
                         // A section without a mode list answers with an empty value and sets no
                         // error; the three commands after this one do the same.
                         ZRCommandElt r;
                         if (wgEVlistImpl* l = s->getLhsEVlist())
                             r.Init(static_cast<ZRObject*>(l), ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
                         return r;
                     });
    zrPublishCommand(this, "getrhsevlist", "(): evlist at RHS interface",
                     [](SVsection* s, ZRCommandArgList&) -> ZRCommandElt {
                         ZRCommandElt r;
                         if (wgEVlistImpl* l = s->getRhsEVlist())
                             r.Init(static_cast<ZRObject*>(l), ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
                         return r;
                     });
    // The region lists resolve their expressions against the section's
    // variables.
    zrPublishCommand(this, "getlhsrtreglist", "(): reflective layers at LHS interface",
                     [](SVsection* s, ZRCommandArgList&) -> ZRCommandElt {
                         ZRCommandElt r;
                         if (RTregionList* l = s->getLhsRTregList()) {
                             // Done before the list is handed out, so expressions in it can be
                             // resolved at once. A section marked ZRNS_OWN has no name space to
                             // lend, and the list keeps its own.
                             if (zrNameSpace* ns = s->GetNameSpace(); ns != ZRNS_OWN) l->SetNameSpace(ns);
                             r.Init(static_cast<ZRObject*>(l), ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
                         }
                         return r;
                     });
    zrPublishCommand(this, "getrhsrtreglist", "(): reflective layers at RHS interface",
                     [](SVsection* s, ZRCommandArgList&) -> ZRCommandElt {
                         ZRCommandElt r;
                         if (RTregionList* l = s->getRhsRTregList()) {
                             if (zrNameSpace* ns = s->GetNameSpace(); ns != ZRNS_OWN) l->SetNameSpace(ns);
                             r.Init(static_cast<ZRObject*>(l), ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
                         }
                         return r;
                     });
    // A copy of the guide at a fraction of the length, as a node of its own
    // that the windows can show.
    zrPublishCommand(this, "getwg", "(zpos): return a copy of wg at zpos",
                     [](SVsection* s, ZRCommandArgList& a) -> ZRCommandElt {
                         const double f = a[1];
                         // Converting the argument may itself fail, so the error is tested before
                         // the value is used.
                         if (zrerr()) return ZRCommandElt();
                         zrRefPtr<WGuide> g = s->GetWG(f);
                         if (zrerr() || !g) return ZRCommandElt();
                         ZRObject* o = g->getClassInfo()->CreateObject();
                         auto* c = dynamic_cast<WGuide*>(o);
                         if (!c) {
                             delete o;
                             CodeError("getwg: waveguide class cannot be copied", "svelement", __LINE__);
                             return ZRCommandElt();
                         }
                         // Takes hold of the new guide at once, so each return below releases it
                         // if nothing else holds it.
                         zrRefPtr<WGuide> copy(c);
                         c->CloneFrom(*g, nullptr, ZRNS_VALUES_ONLY, 2);
                         if (zrerr()) return ZRCommandElt();
                         // The mode list is copied as a separate step, and only if both guides
                         // have one of the expected type.
                         auto* from = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
                         auto* to = dynamic_cast<wgEVlistImpl*>(c->getEVlist());
                         if (from && to) to->CopyFrom(*from);
                         WGuideNode* n = CreateForWGuide(c);
                         return n ? MakeNodeCommandElt(n) : ZRCommandElt();
                     });
    SVelement::OnPublish();
}

// By default no preparation is added to GetWG; f is again a fraction of the length.
zrRefPtr<WGuide> SVsection::GetPreparedWG(double f) { return GetWG(f); }

// Counts active modes only, the ones that index the S matrix; 0 when the end has no list.
int SVsection::GetLhsNmodes()
{
    wgEVlistImpl* l = getLhsEVlist();
    return l ? l->nActiveEVs() : 0;
}

int SVsection::GetRhsNmodes()
{
    wgEVlistImpl* l = getRhsEVlist();
    return l ? l->nActiveEVs() : 0;
}

void SVsection::ExtractSFiles(FILE* f, const char* name) { sfHandle.ExtractSFiles(f, name); }
void SVsection::StoreSFiles(FILE* f, const char* name) { sfHandle.StoreSFiles(f, name); }

double SVsection::TemperatureValue() const
{
    const zrParameter<double>* p = &temperature;
    // A parent chain is built by relinking; a bound keeps a cycle from
    // hanging the caller.
    for (int depth = 0; p && p->IsUndefined() && depth < 256; ++depth) p = p->GetParent();
    // -1000 tells the caller that no temperature is defined along the chain. It is also returned
    // if 256 undefined links were followed without reaching a value.
    if (!p || p->IsUndefined()) return -1000;
    return p->GetValue();
}

namespace {

// The solver parameters at a section's left end, a finite-difference
// solver's completed from the section's mode-list settings as that engine
// completes them.
wgSolverParms EffectiveSolverParms(SVsection* s)
{
    const wgSolverParms* p = s->getLhsSVP();
    // Works on a copy, so completing it below leaves the section's own parameters as they are.
    wgSolverParms out = p ? *p : wgSolverParms();
    // A solver id of 0 with a parent means the choice is inherited, so the active settings must be
    // asked for it; without a parent the section's 0 stands.
    const int id = out.solvid != 0 || !out.GetParent() ? out.solvid : out.FindActive().solvid;
    if ((id & wgSOLVER_FAMILY_MASK) == 7)
        if (const wgZidodParms* m = s->getLhsMLP()) ZidodParms2FDM(out, *m);
    return out;
}

}  // namespace

// Tells whether two sections would solve their modes under the same settings, judged at their left
// ends. Anything missing counts as a difference. The guides themselves are not compared, so equal
// cross-sections are for the caller to establish.
bool SVsection::CanShareModes(SVsection* s, SVsection* r)
{
    if (!s || !r) return false;
    const wgZidodParms* ms = s->getLhsMLP();
    const wgZidodParms* mr = r->getLhsMLP();
    if (!ms || !mr || !s->getLhsSVP() || !r->getLhsSVP()) return false;
    // Both lists must also be set to run by themselves; otherwise equal settings do not mean that
    // the lists hold equal modes.
    if (!(*ms == *mr) || !ms->autorun || !mr->autorun) return false;
    // Compared after completion, so that finite-difference sections are judged by the values the
    // engine will really use.
    const wgSolverParms a = EffectiveSolverParms(s), b = EffectiveSolverParms(r);
    return a.BasicEquals(b) && a.hcurv == b.hcurv && a.hsymmetry == b.hsymmetry && a.vsymmetry == b.vsymmetry &&
           a.buff == b.buff && a.SameSolverParms(b);
}

void SVsection::FollowNodeTemperature(zrProjectNode* node)
{
    SVnodeContext* c = SVgetNodeContext(node);
    // An undefined temperature then resolves through the node context in TemperatureValue, while
    // one set on the section still wins. For any other kind of node the present parent is kept.
    if (c && c->IsDeviceNode()) temperature.SetParent(&c->SubTemp());
}

// -------------------------------------------------------------------- SVjoint

SVjoint::SVjoint() : left(nullptr), right(nullptr) {}
zrClassInfo* SVjoint::getClassInfo() const { return &cinfo_SVjoint; }
SVjoint::~SVjoint() = default;

void SVjoint::EvaluateJoint(wgTRmatrix&, wgEVlistImpl*, wgEVlistImpl*, RTregionList*, RTregionList*) {}

// Stores a plain pointer without taking ownership. Null or an element that is not a section clears
// the link, and Evaluate then reports it as missing.
void SVjoint::SetLhsSection(SVelement* e)
{
    left = e && e->IsKindOf(SVsection::getStaticClassInfo()) ? static_cast<SVsection*>(e) : nullptr;
}

void SVjoint::SetRhsSection(SVelement* e)
{
    right = e && e->IsKindOf(SVsection::getStaticClassInfo()) ? static_cast<SVsection*>(e) : nullptr;
}

void SVjoint::Evaluate()
{
    // Declared first so that it covers every return, including the one just below: an error
    // pending on entry also empties the old matrix.
    const SVUnsetOnError unset(*this);
    if (zrerr()) return;
    AnnounceEvaluation("SVjoint");
    if (left && right) {
        // The modes meeting at the joint are those at the right end of the left section and at the
        // left end of the right one.
        wgEVlistImpl* l = left->getRhsEVlist();
        wgEVlistImpl* r = right->getLhsEVlist();
        if (l && r) {
            EvaluateJoint(smat, l, r, left->getRhsRTregList(), right->getLhsRTregList());
        } else {
            zrerr().set("no wg specified in a section\n");
        }
        return;
    }
    // An error set meanwhile, for instance by a listener to the announcement, is kept and not
    // overwritten.
    if (!zrerr()) zrerr().set("joint link missing");
}

void SVjoint::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVelement::OnCopy(source, list);
    // The links point at the neighbours of the source; the copy must be linked anew where it is
    // inserted.
    left = right = nullptr;
}

// --------------------------------------------------------------- SVdummyJoint

ZRObject* SVdummyJoint::CreateObject() { return new SVdummyJoint; }
SVdummyJoint::SVdummyJoint() = default;
zrClassInfo* SVdummyJoint::getClassInfo() const { return &cinfo_SVdummyJoint; }
SVdummyJoint::~SVdummyJoint() = default;

// A dummy joint is never stored in a project text; both directions report false.
bool SVdummyJoint::ReadTB(TextBlock&) { return false; }
bool SVdummyJoint::WriteTB(TextBlock&, zrProjectNode*) { return false; }
void SVdummyJoint::relink(zrProjectNode*) {}

void SVdummyJoint::GetOffsets(double& x, double& y, double& a3, double& a4, double)
{
    x = y = a3 = a4 = 0;
}

double SVdummyJoint::GetLength() { return 0; }
void SVdummyJoint::SetToWeighted(SVelement*, SVelement*, const WeightType&) {}
Updatable* SVdummyJoint::GetEvaluator() { return &evaluator; }
// Empty because the matrix of a dummy joint is set by its evaluator, which needs the mode counts
// and not the overlaps.
void SVdummyJoint::EvaluateJoint(wgTRmatrix&, wgEVlistImpl*, wgEVlistImpl*, RTregionList*, RTregionList*) {}

// Enters the mode counts at the joint into the checksum, so a change in either count changes it.
// An event without a checksum asks for nothing here.
void SVdummyJointEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    // A constant entry, so an unlinked joint contributes to the checksum as well.
    c->Append(0);
    // Between linked sections the identity follows their mode counts.
    SVsection* l = joint->getLeft();
    SVsection* r = joint->getRight();
    if (l && r) {
        c->Append(l->GetRhsNmodes());
        c->Append(r->GetLhsNmodes());
    }
}

void SVdummyJointEvaluator::OnEvaluate()
{
    if (zrerr()) return;
    SVsection* l = joint->getLeft();
    SVsection* r = joint->getRight();
    if (!l || !r) return;  // the owner sets the record
    const int nL = l->GetRhsNmodes(), nR = r->GetLhsNmodes();
    // An identity passes each mode to the one of the same number, which requires equal counts;
    // otherwise the record is left untouched.
    if (nL == nR) joint->smat.SetIdentity(nL, nR);
}

// ---------------------------------------------------------------------- tests

bool SVelementContains(ZRObject* tree, SVelement* e)
{
    if (!tree || !e) return false;
    ZRObject* slot = e;
    ZRMessage m("RECEIVERS:SVelement;", SVMSG_CONTAINS, &slot, nullptr);
    tree->sendMessage(m);
    return slot == nullptr;
}

// Reports through the thread's error and returns nothing. Both a and b are checked against the
// main type of self, not against each other.
void SVelementsSameType(SVelement* self, SVelement* a, SVelement* b)
{
    if (!self || !a || !b) {
        zrerr().set("One of devices possibly incomplete!\n");
        return;
    }
    if (zrerr()) return;
    if (!self->IsMainType(a->getClassInfo()) || !self->IsMainType(b->getClassInfo()))
        zrerr().set("Elements are not of the same type!\n");
}

ZRString getEltName(const zrClassInfo* cls, bool menu)
{
    static const struct {
        const char* cls;
        const char* label;
        const char* menu;
    } labels[] = {
        {"SVWGsection", "WG Section", "&WG Section"},
        {"SVperiodic", "Periodic Section", "&Periodic Section"},
        {"SVsimplePeriodic", "Simple Periodic Section", "S&Imple Periodic Section"},
        {"SVbend", "Bend Section", "&Bend Section"},
        {"SVsimpleJoint", "Simple Joint", "&Simple Joint"},
        {"SVioSection", "I/O Section", "I/&O Section"},
        {"SVfspaceJoint", "Free Space Joint", "&Free Space Joint"},
        {"SVcomponent", "Component", "&Component"},
        {"SVlayout", "Layout", "&Layout"},
        {"SVtaper", "Taper", "&Taper"},
        {"SVWGLens", "WG Lens", "WG &Lens"},
        {"SVPlanarSection", "Planar Section", "&Planar Section"},
        {"SVaperture", "Aperture", "&Aperture"},
        {"SVRefSection", "Ref Section", "&Ref Section"},
    };
    // Exact class, not one derived from it; registered names are unique, so
    // the name tells the class.
    for (const auto& l : labels)
        if (cls && cls->name && std::strcmp(cls->name, l.cls) == 0) return ZRString(menu ? l.menu : l.label);
    // Reached for a null class or one without a row in the table. The error is displayed at once
    // and the caller gets an empty label, so a new element class needs its row above.
    CodeError("getEltName\n", "svutils", __LINE__);
    zrerr().display();
    return ZRString("");
}

// Climbs to the first element that a project node owns, or to the outermost holder if there is
// none. An element that has an owner is returned itself, and null gives null. The bound of 1024
// steps ends the walk even if the parent links form a cycle.
SVelement* svContextDevice(SVelement* e)
{
    for (int depth = 0; e && e->getParent() && !e->getOwner() && depth < 1024; ++depth) e = e->getParent();
    return e;
}
