#include "tessolan/propagation/svelement.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svnodecontext.h"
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

bool svRaiseEvalEvents = true;
bool svCopyElementStateFiles = true;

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
    if (!r || r->mode != 1 || r->withInfo) return false;
    const size_t n = std::strlen(name);
    const char* p = r->path.Chars();
    if (std::strncmp(p, name, n) != 0) return false;
    return p[n] == '\0' || p[n] == '[' || p[n] == '.';
}

}  // namespace

// ------------------------------------------------------------------ SVelement

namespace {
std::atomic<uint64_t> svNextSerial{1};
}

SVelement::SVelement() : parent(nullptr), serial(svNextSerial.fetch_add(1)) {}
zrClassInfo* SVelement::getClassInfo() const { return &cinfo_SVelement; }
SVelement::~SVelement() = default;

namespace {

// How far an S matrix may exceed passive over the modes that carry power
// (its largest singular value squared, beyond one): the joints' sampled
// overlaps and the tapers' and bends' pieces keep the balance to a few
// 1e-3.  How far its transmissions may depart from reciprocal: a taper's
// pieces, accepted to its tolerance (0.01), leave up to 3e-2.
constexpr double kElementGainTolerance = 1e-2;
constexpr double kElementAsymmetryTolerance = 5e-2;

std::vector<int> PowerCarryingModes(wgEVlistImpl* list)
{
    std::vector<int> at;
    const int n = list->nActiveEVs();
    for (int i = 1; i <= n; ++i) {
        const wgEval* m = list->getActiveEV(i);
        const std::complex<double> b = m ? m->GetBetaWithLoss() : std::complex<double>(0);
        if ((b * b).real() > 0) at.push_back(i);
    }
    return at;
}

// How far S is from passive, the largest singular value squared, minus
// one, of the whole S matrix [[ll, rl], [lr, rr]] between the modes that
// carry power at the two ends (a gain two inputs make together counts;
// negative when passive), and from reciprocal, the largest |lr(i, j) -
// rl(j, i)| between them; HUGE_VAL for a matrix that is not finite.  False
// when the ends' lists do not match S.
bool PropagatingDefects(const wgTRmatrix& S, wgEVlistImpl* left, wgEVlistImpl* right, double& gain, double& asymmetry)
{
    gain = -1;
    asymmetry = 0;
    const int nL = S.ll.get_rows(), nR = S.rr.get_rows();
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
            const int oi = outLeft ? l[i] : r[i - nl], ij = inLeft ? l[j] : r[j - nl];
            const std::complex<double> x =
                outLeft ? (inLeft ? S.ll(oi, ij) : S.rl(oi, ij)) : (inLeft ? S.lr(oi, ij) : S.rr(oi, ij));
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag())) {
                gain = asymmetry = HUGE_VAL;
                return true;
            }
            a[i * N + j] = x;
        }
    for (int i : r)
        for (int j : l) asymmetry = std::max(asymmetry, std::abs(S.lr(i, j) - S.rl(j, i)));
    std::vector<double> sv(N);
    size_t bytes = zrml_svdWorkBytes(n, 1);
    std::vector<char> work(bytes);
    gain =
        zrml_svdz(a.data(), n, 0, v.data(), n, sv.data(), work.data(), &bytes, n) != 0 ? HUGE_VAL : sv[0] * sv[0] - 1;
    return true;
}

void RefuseMadePower(SVelement& e)
{
    const wgTRmatrix& S = e.smat;
    if (!S.lr.alloced() || !e.MaterialsLosslessIsotropic()) return;
    // Sections, and the devices, tapers, bends and periodic sections made of
    // pieces: a lone joint's formula is kept as the overlaps give it (its
    // power defect is that of the truncated bases, which the joint's own
    // options address); it is counted where it is cascaded.
    if (!e.IsKindOf(SVsection::getStaticClassInfo())) return;
    SVsection& s = static_cast<SVsection&>(e);
    wgEVlistImpl* left = s.getLhsEVlist();
    wgEVlistImpl* right = s.getRhsEVlist();
    if (!left || !right) return;
    double gain = 0, asymmetry = 0;
    if (!PropagatingDefects(S, left, right, gain, asymmetry)) return;
    if (gain > kElementGainTolerance) {
        zrerr().set(
            "element %s makes power: its S matrix gives out %.6g times the power put into the modes that carry "
            "it, of lossless materials (more than 1 + %g); the modes are not accurate enough for its joints "
            "(raise the mode lists' nx and ny, or keep fewer modes)\n",
            e.getClassInfo()->name, gain + 1, kElementGainTolerance);
    } else if (asymmetry > kElementAsymmetryTolerance) {
        zrerr().set(
            "element %s is not reciprocal: its transmissions between the modes that carry power differ from "
            "the reverse ones by %.3g, of lossless isotropic materials (more than %g); the modes are not accurate "
            "enough for its joints (raise the mode lists' nx and ny, or keep fewer modes)\n",
            e.getClassInfo()->name, asymmetry, kElementAsymmetryTolerance);
    }
}

}  // namespace

SVUnsetOnError::~SVUnsetOnError()
{
    if (!zrerr()) RefuseMadePower(e_);
    if (!zrerr()) return;
    wgTRmatrix& t = e_.smat;
    t.lr.unalloc();
    t.ll.unalloc();
    t.rl.unalloc();
    t.rr.unalloc();
}

void SVelement::GetBounds(std::vector<zrBound>&) {}

bool SVelement::CheckBounds()
{
    std::vector<zrBound> bounds;
    GetBounds(bounds);
    return zrCheckBounds(bounds.data(), bounds.size());
}

bool SVsection::CheckBounds()
{
    if (!SVelement::CheckBounds()) return false;
    wgZidodParms* lhs = getLhsMLP();
    wgZidodParms* rhs = getRhsMLP();
    if (lhs && !lhs->CheckBounds()) return false;
    return !rhs || rhs == lhs || rhs->CheckBounds();
}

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
                         clip.Clear();
                         std::unique_ptr<ZRObject> made(e->getClassInfo()->CreateObject());
                         if (!made || !made->IsKindOf(SVelement::getStaticClassInfo())) {
                             CodeError("SVelement copy", "svdevice", __LINE__);
                             return NoValue();
                         }
                         static_cast<SVelement*>(made.get())->CopyFrom(*e, nullptr, ZRNS_OWN, 0);
                         if (zrerr()) return NoValue();
                         SVelement* holder = e->getOwner() || e->getParent() ? svContextDevice(e) : nullptr;
                         clip.Insert(1, std::move(made), holder);
                         clip.setSource(1, e);
                         return NoValue();
                     });
    zrPublishCommand(this, "reset", "(): reset EVERYTHING, including evlists (where appropriate)",
                     [](SVelement* e, ZRCommandArgList&) -> ZRCommandElt {
                         svRunSignal run;
                         if (Updatable* u = e->GetEvaluator()) u->ResetAll(nullptr);
                         e->ResetAll(nullptr);
                         if (!zrerr()) RaisePropChanged(e->getEventNode());
                         return NoValue();
                     });
    zrNodeObject::OnPublish();
}

void SVelement::relink(zrProjectNode*) {}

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

void SVelement::GetTR2(wgTRmatrix& out, int k)
{
    if (k == 1) {
        out = smat;
    } else if (k == 2) {
        out.SetIdentity(smat.nRight(), smat.nRight());
    } else {
        CodeError("SVelement::GetTR2", "svdevice", __LINE__);
    }
}

Materbase* SVelement::GetMaterbase() { return parent ? parent->GetMaterbase() : nullptr; }
void SVelement::SetMaterbase(Materbase*) {}

// ------------------------------------------------------- profile defaults

void SVelement::getVZfield(float& rmin, float& rmax, List<PlotDataElt>&, const Vector<std::complex<double>>&,
                           const Vector<std::complex<double>>&, uint32_t, int, int, int, bool, double)
{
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

void SVsection::getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                               int direction, bool line, double c)
{
    const double L = GetLength();
    if (!svZProfileStarts(rmin, rmax, L, nz, direction)) return;
    // A code above 3 is the imaginary part of component code - 3.
    const bool imaginary = code > 3;
    const int component = imaginary ? code - 3 : code;
    for (int i = 0; i < nz; ++i) {
        list.append(PlotDataElt());
        PlotDataElt& rec = list[list.size()];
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
        if (wgRunStep() || !ok) {
            list.erase(list.size());
            return;
        }
        rec.field1[1] = rec.field1[0];
        GetProfileRange(rmin, rmax, rec.field1[0], rec.field1[1], 1);
        const int m = rec.field1[0].get_ubd();
        const double centre = direction == 1 ? xo : yo, S = direction == 1 ? W : H;
        rec.xaxis.alloc(0, m);
        for (int j = 0; j <= m; ++j) rec.xaxis[j] = float(centre - S / 2 + (m > 0 ? double(j) / m * S : 0));
        rec.zaxis.alloc(0, 1);
        rec.zaxis[0] = float(z);
        rec.zaxis[1] = float(z + L / nz);
    }
}
SVelement* SVelement::GetDevice() { return parent; }

void SVelement::AnnounceEvaluation(const char* className)
{
    if (wgMsgLevel >= 2) lprintf("evaluating %s...\n", className);
    if (svRaiseEvalEvents) getEventNode().RaiseEvent(SVEVT_EVALUATING, this, nullptr);
}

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
                         zrRefPtr<WGuide> copy(c);
                         c->CloneFrom(*g, nullptr, ZRNS_VALUES_ONLY, 2);
                         if (zrerr()) return ZRCommandElt();
                         auto* from = dynamic_cast<wgEVlistImpl*>(g->getEVlist());
                         auto* to = dynamic_cast<wgEVlistImpl*>(c->getEVlist());
                         if (from && to) to->CopyFrom(*from);
                         WGuideNode* n = CreateForWGuide(c);
                         return n ? MakeNodeCommandElt(n) : ZRCommandElt();
                     });
    SVelement::OnPublish();
}

zrRefPtr<WGuide> SVsection::GetPreparedWG(double f) { return GetWG(f); }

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
    wgSolverParms out = p ? *p : wgSolverParms();
    const int id = out.solvid != 0 || !out.GetParent() ? out.solvid : out.FindActive().solvid;
    if ((id & wgSOLVER_FAMILY_MASK) == 7)
        if (const wgZidodParms* m = s->getLhsMLP()) ZidodParms2FDM(out, *m);
    return out;
}

}  // namespace

bool SVsection::CanShareModes(SVsection* s, SVsection* r)
{
    if (!s || !r) return false;
    const wgZidodParms* ms = s->getLhsMLP();
    const wgZidodParms* mr = r->getLhsMLP();
    if (!ms || !mr || !s->getLhsSVP() || !r->getLhsSVP()) return false;
    if (!(*ms == *mr) || !ms->autorun || !mr->autorun) return false;
    const wgSolverParms a = EffectiveSolverParms(s), b = EffectiveSolverParms(r);
    return a.BasicEquals(b) && a.hcurv == b.hcurv && a.hsymmetry == b.hsymmetry && a.vsymmetry == b.vsymmetry &&
           a.buff == b.buff && a.SameSolverParms(b);
}

void SVsection::FollowNodeTemperature(zrProjectNode* node)
{
    SVnodeContext* c = SVgetNodeContext(node);
    if (c && c->IsDeviceNode()) temperature.SetParent(&c->SubTemp());
}

// -------------------------------------------------------------------- SVjoint

SVjoint::SVjoint() : left(nullptr), right(nullptr) {}
zrClassInfo* SVjoint::getClassInfo() const { return &cinfo_SVjoint; }
SVjoint::~SVjoint() = default;

void SVjoint::EvaluateJoint(wgTRmatrix&, wgEVlistImpl*, wgEVlistImpl*, RTregionList*, RTregionList*) {}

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
    const SVUnsetOnError unset(*this);
    if (zrerr()) return;
    AnnounceEvaluation("SVjoint");
    if (left && right) {
        wgEVlistImpl* l = left->getRhsEVlist();
        wgEVlistImpl* r = right->getLhsEVlist();
        if (l && r) {
            EvaluateJoint(smat, l, r, left->getRhsRTregList(), right->getLhsRTregList());
        } else {
            zrerr().set("no wg specified in a section\n");
        }
        return;
    }
    if (!zrerr()) zrerr().set("joint link missing");
}

void SVjoint::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVelement::OnCopy(source, list);
    left = right = nullptr;
}

// --------------------------------------------------------------- SVdummyJoint

ZRObject* SVdummyJoint::CreateObject() { return new SVdummyJoint; }
SVdummyJoint::SVdummyJoint() = default;
zrClassInfo* SVdummyJoint::getClassInfo() const { return &cinfo_SVdummyJoint; }
SVdummyJoint::~SVdummyJoint() = default;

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
void SVdummyJoint::EvaluateJoint(wgTRmatrix&, wgEVlistImpl*, wgEVlistImpl*, RTregionList*, RTregionList*) {}

void SVdummyJointEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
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
    CodeError("getEltName\n", "svutils", __LINE__);
    zrerr().display();
    return ZRString("");
}

SVelement* svContextDevice(SVelement* e)
{
    for (int depth = 0; e && e->getParent() && !e->getOwner() && depth < 1024; ++depth) e = e->getParent();
    return e;
}
