/*
 * Models a section whose cross-section changes gradually from one waveguide to another, either by
 * weighting the two guides or by evaluating the first guide's expressions at Z. BuildSlice makes
 * the guide at a given fraction, and the slices form a tree of pieces kept by the base class.
 * SVtaperStruct watches the inputs that shape the tree and drops it when they change, or only
 * notes the change while the pieces are frozen. SVtaperEvaluator depends on that object and runs
 * the base's integration. After ReadTB the guides are known by name only, and relink must find
 * them before anything can be built.
 */
#include "tessolan/propagation/svtaper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVtaper::cinfo_SVtaper("SVtaper", &SVtaperBase::cinfo_SVtaperBase, nullptr, SVtaper::CreateObject);
zrClassInfo SVtaperStruct::cinfo_SVtaperStruct("SVtaperStruct", &Updatable::cinfo_Updatable, nullptr, nullptr);
const TBlockSig SVtaper::tbSig = {"SVtaper", 1, 2};

namespace {

const char* const kSrc = "svtaper";
enum { TAG_WG1 = 1, TAG_WG2 = 2 };
// The values 3001 and 3002 and their flag bits are those of the simple joint's check and fix
// messages, so one message serves both kinds of element; they must stay equal.
enum { SVMSG_RESET = 4, SVMSG_FREEZE = 1003, SVMSG_JOINTQUERY = 3001, SVMSG_JOINTAPPLY = 3002 };
// Marks the layout of the saved tree of pieces. Raise it when that layout changes, so that
// OnLoadState turns older files away.
constexpr int kStateVersion = 2;

ZRCommandElt NoValue() { return ZRCommandElt(); }

// Takes a null guide and returns null for it, or when the list is of another class, so callers
// need just one test.
wgEVlistImpl* ListOf(WGuide* g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }


// The two quoted names at the front of line; either may be empty.  used
// is the length read; false when the line does not start with them.
bool ReadNames(const std::string& line, std::string& a, std::string& b, size_t& used)
{
    // For the text "in" "out" 5 the names are in and out, and used is 10, so the caller goes on
    // reading at the space before 5.
    size_t p = 0;
    std::string* out[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        // A missing opening or closing quote fails the whole line; a may already be filled by
        // then, so the names count only when the result is true.
        if (p >= line.size() || line[p] != '"') return false;
        const size_t q = line.find('"', p + 1);
        if (q == std::string::npos) return false;
        *out[k] = line.substr(p + 1, q - p - 1);
        p = q + 1;
    }
    used = p;
    return true;
}

// "pastewg1" / "pastewg2": the one waveguide on the clipboard, when it
// belongs to the element's project.
ZRCommandElt PasteWG(SVtaper* t, int side)
{
    WGuide* g = wgClipboardGuideFor(svContextDevice(t));
    if (!g) return NoValue();
    if (side == 1)
        t->setWG1(g);
    else
        t->setWG2(g);
    RaisePropChanged(t->getEventNode());
    return NoValue();
}

SVelement* TopElement(SVelement* e)
{
    // Climbs until an element owned by a project node is found. The limit of 256 steps ends the
    // climb even if the parent links run in a circle.
    for (int depth = 0; e->getParent() && !e->getOwner() && depth < 256; ++depth) e = e->getParent();
    return e;
}

}  // namespace

// ------------------------------------------------------------ structure

SVtaperStruct::SVtaperStruct(SVtaper* t) : taper(t) { mStateVersion = kStateVersion; }
zrClassInfo* SVtaperStruct::getClassInfo() const { return &cinfo_SVtaperStruct; }

void SVtaperStruct::OnDeclareChildren(DepTreeEvent& event)
{
    SVtaper* t = taper;
    event.DeclareChild(&t->itpfunc);
    // A cancel stops here. Other errors of the weighting except code errors are cleared, so a bad
    // formula does not block this pass; BuildSlice updates the weighting again and keeps the error
    // where it matters.
    if (zrerr() == ZRERR_CANCEL) return;
    if (zrerr() && zrerr() != ZRERR_CODE) zrerr().reset();
    CheckSum* c = getEvtCsum(event);
    // Without the second guide there is no structure to describe, and nothing more is added.
    if (!c || !t->getWG2()) return;
    const wgSolverParms& p = t->settings.svp.FindActive();
    Materbase* db = t->GetMaterbase();
    // From here on the checksum lists what the cutting into pieces depends on: both guides with
    // their materials, the methods, tolerances, shape, length, solver settings and weighting. An
    // input left out would let old pieces outlive a change to it.
    if (t->getWG1()) c->Append(t->getWG1()->GetCheckSum(5, db));
    c->Append(t->getWG2()->GetCheckSum(5, db));
    c->Append(t->joint_method.GetValue());
    c->Append(t->int_method.GetValue());
    c->Append(t->tolerance.GetValue());
    c->Append(t->minSTPfrac.GetValue());
    c->Append(t->enableevscan.GetValue());
    c->Append(t->shape_type);
    c->Append(t->length.GetValue());
    c->Append(p.GetCheckSum());
    c->Append(t->settings.svp.lambda.GetValue());
    const wgZidodParms& m = t->settings.mlp;
    c->Append(m.maxnmodes.GetValue());
    c->Append(m.evstart.GetValue());
    c->Append(m.evend.GetValue());
    c->Append(m.mintefrac.GetValue());
    c->Append(m.maxtefrac.GetValue());
    c->Append(m.nx.GetValue());
    c->Append(m.ny.GetValue());
    // Parameter lists count from 1.
    for (int i = 1; i <= t->itpfunc.params.size(); ++i) c->Append(t->itpfunc.params[i].GetValue());
    c->Append(t->itpfunc.cmdString.Chars());
}

void SVtaperStruct::OnEvaluate()
{
    // Being evaluated means that the checksum has changed. Free pieces are dropped to be cut
    // afresh; frozen ones stay and the change is remembered for the message that releases them.
    if (!taper->fixedSlices)
        taper->ResetPieces();
    else
        taper->changedWhileFrozen = true;
}

void SVtaperStruct::OnSaveState(FILE* f) { SVtaperBase::WritePieceTree(f, taper->Root()); }

bool SVtaperStruct::OnLoadState(FILE* f, int version)
{
    if (version != kStateVersion) return false;
    const bool ok = taper->LoadPieceTree(f);
    // The saved tree is only a cache, so failing to read it costs a new calculation and is no
    // error to report. A cancel is kept, as the user asked for it.
    if (!ok && zrerr() != ZRERR_CANCEL) zrerr().reset();
    return ok;
}

// ------------------------------------------------------------ evaluator

void SVtaperEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVtaper* t = taper;
    // In this pass the scanner is declared when enabled, then the left end's constants and the
    // root of the pieces. Other passes declare the structure object, whose evaluation may drop the
    // tree.
    if (event.kind == 1) {
        if (t->enableevscan.GetValue() != 0) event.DeclareChild(&t->scanner);
        if (t->Root()->lhsGuide)
            if (wgEVlistImpl* l = ListOf(t->Root()->lhsGuide.get())) event.DeclareChild(&l->synthBetas);
        event.DeclareChild(t->Root());
    }
    event.DeclareChild(t->StructureObject());
    if (CheckSum* c = getEvtCsum(event)) c->Append(t->length.GetValue());
}

void SVtaperEvaluator::OnEvaluate()
{
    SVtaper* t = taper;
    // Made before the first return, so it is in force on every way out of the function.
    const SVUnsetOnError unset(*t);
    if (zrerr()) return;
    if (!t->getWG1() || !t->getWG2()) {
        zrerr().set("waveguide crossections in taper not set!\n");
        return;
    }
    // A warning only; the evaluation goes on.
    if ((t->settings.svp.FindActive().solvid & wgSOLVER_COMPLEX) && t->int_method.GetValue() == 1)
        calcDiagnostics.set(
            "using order 1 integration method in a taper \nwith a complex solver is still unproven\n\n");
    t->AnnounceEvaluation("SVtaper");
    // Set ahead of the base's evaluation, so that the mode scan counts the guides, weighting and
    // shape among its inputs.
    t->scanner.addCheckSum = SVtaper::AddScanCheckSum;
    t->SVtaperBase::OnEvaluate();
    // The integration may have refined the tree, so the saved state is marked as out of date.
    t->structure.MarkTreeChanged();
}

void SVtaperEvaluator::OnReset() { taper->ResetPieces(); }

// ------------------------------------------------------------ element

ZRObject* SVtaper::CreateObject() { return new SVtaper; }

SVtaper::SVtaper()
{
    shape_type = 0;
    // Z lives in the taper's own name space, where BuildSlice sets it before evaluating a guide's
    // expressions. The destructor deletes it.
    zVariable = new zrNamedVariable(&localNames);
    zVariable->SetName("Z");
    zVariable->SetValue(std::complex<double>(0));
    structure.setSFHandle(sfHandle, "elt");
}

zrClassInfo* SVtaper::getClassInfo() const { return &cinfo_SVtaper; }

SVtaper::~SVtaper()
{
    // The pieces go first, then the guides. Passing null to the setters also takes the taper off
    // the guides' event lists, so no event reaches an element that is gone.
    elts.clear();
    ResetPieces();
    setWG1(nullptr);
    setWG2(nullptr);
    delete zVariable;
}

void SVtaper::setWG1(WGuide* g)
{
    // The old guide must be unhooked before the pointer is replaced, or the taper would go on
    // receiving its events. Setting a guide also voids the stored outline.
    if (wg1) getEventNode().RemoveSource(wg1->getEventNode());
    wg1 = g;
    extentValid = false;
    if (wg1) getEventNode().ListenTo(wg1->getEventNode(), 0, TAG_WG1);
}

void SVtaper::setWG2(WGuide* g)
{
    if (wg2) getEventNode().RemoveSource(wg2->getEventNode());
    wg2 = g;
    extentValid = false;
    if (wg2) getEventNode().ListenTo(wg2->getEventNode(), 0, TAG_WG2);
}

void SVtaper::SetWGByName(int side, const char* name)
{
    if (zrerr()) return;
    // A taper nested in another element has no project node of its own, so the search starts from
    // the node of the outermost element.
    WGuide* g = FindWGuideByName(name, TopElement(this)->getOwner());
    if (zrerr()) return;
    if (!g) {
        zrerr().set("could not find waveguide %s", name);
        return;
    }
    if (side == 1)
        setWG1(g);
    else
        setWG2(g);
    RaisePropChanged(getEventNode());
}

void SVtaper::OnEvent(zrEvent& event, int tag)
{
    // A changed source may alter the outline, so it is worked out again when next asked for.
    if (event.id == ZREVT_CHANGED) extentValid = false;
    if (event.id == ZREVT_OBJDELETING && event.data1) {
        ZRObject* o = static_cast<ZRObject*>(event.data1);
        // Pointers are compared as ZRObject, the type the event carries. A guide about to be
        // deleted is dropped at once, and listeners are told that the taper has changed.
        if (wg1 && o == static_cast<ZRObject*>(wg1.get())) {
            setWG1(nullptr);
            RaisePropChanged(getEventNode());
        } else if (wg2 && o == static_cast<ZRObject*>(wg2.get())) {
            setWG2(nullptr);
            RaisePropChanged(getEventNode());
        }
    }
    SVcomponent::OnEvent(event, tag);
}

int SVtaper::SpecialJointCheck()
{
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    if (wg1) wg1->GetSize(w1, h1);
    if (wg2) wg2->GetSize(w2, h2);
    // A guide of this kind qualifies whatever the solver. Otherwise the masked solver number
    // decides: 7 qualifies outright and 6 only with a nonzero dimension.
    bool capable = wg1 && wg1->getKind() == WGKIND_FWG;
    if (!capable) {
        const wgSolverParms& p = settings.svp.FindActive();
        const int id = p.solvid & 0x387;
        capable = id == 7;
        if (id == 6) {
            // The effective-index solvers can when their dimension is set,
            // read as that solver reads its text (whose versions place the
            // dimension differently).
            NEPOptions gen;
            int dim = 0;
            capable = SolverParms2EFFIDX(p, dim, gen) && dim != 0;
        }
    }
    const int jm = joint_method.GetValue();
    // Sizes must agree to 1e-7 of their sum, so two widths near 3 may differ by 6e-7. The results
    // are 768 for "switch to method 3", 0 for "switch to complete" and -1 for no change.
    if (std::abs(w1 - w2) <= (w1 + w2) * 1e-7 && std::abs(h1 - h2) <= (h1 + h2) * 1e-7 && capable)
        return jm != 3 ? 768 : -1;
    return jm == 3 ? 0 : -1;
}

void SVtaper::OnMessage(ZRMessage& message)
{
    switch (message.kind) {
    case SVMSG_RESET:
        evaluator.ResetTop();
        ResetPieces();
        // A reset also turns the automatic mode search back on.
        settings.mlp.autorun = true;
        return;
    case SVMSG_LAMBDA:
        if (message.data) settings.svp.lambda = *static_cast<const double*>(message.data);
        return;
    case SVMSG_FREEZE:
        if (message.data) {
            // The data is one byte, and any nonzero value freezes. The cross-sections are told as
            // well as the flag, so both agree on whether the pieces may change.
            fixedSlices = *static_cast<const unsigned char*>(message.data) != 0;
            MarkCrossSectionsFrozen(fixedSlices);
            // Inputs that changed while the pieces were frozen were never
            // cut into them: once free, the element refines afresh rather
            // than keep answering for the structure it had.
            if (!fixedSlices && changedWhileFrozen) ResetPieces();
            if (!fixedSlices) changedWhileFrozen = false;
        }
        return;
    case SVMSG_JOINTQUERY:
        if (message.data) {
            const int r = SpecialJointCheck();
            // Bits are added to what the int already holds, so the answers of several elements can
            // be gathered in it.
            int* bits = static_cast<int*>(message.data);
            if (r == 768) *bits |= 1;
            if (r == 0) *bits |= 2;
        }
        return;
    case SVMSG_JOINTAPPLY: {
        const int r = SpecialJointCheck();
        // 768 / 256 gives 3 and 0 / 256 gives 0; -1 is skipped, so a taper with nothing to change
        // keeps its method.
        if (r >= 0) joint_method = r / 256;
        return;
    }
    default:
        SVsection::OnMessage(message);
    }
}

// A taper reports no sideways shift or tilt at any z, whatever its two guides look like.
void SVtaper::GetOffsets(double& x, double& y, double& a3, double& a4, double) { x = y = a3 = a4 = 0; }

SVeltLocation SVtaper::LocateZ(double z, bool deep)
{
    // Only a deep search uses the component's version, which the taper inherits; a shallow one
    // goes straight to the plain element's.
    if (deep) return SVcomponent::LocateZ(z, deep);
    return SVelement::LocateZ(z, deep);
}

void SVtaper::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVtaper* ta = static_cast<SVtaper*>(a);
    SVtaper* tb = static_cast<SVtaper*>(b);
    // The taper must hold guides of its own, distinct from those of a and b, because the next step
    // writes the blended shape into wg1. With a shared guide that would alter a source while it is
    // still being read.
    if (!wg1 || wg1.get() == ta->wg1.get() || wg1.get() == tb->wg1.get() || !ta->wg1 || !tb->wg1) {
        CodeError("SVtaper::SetToWeighted 1", kSrc, __LINE__);
        return;
    }
    wg1->SetToWeighted(*ta->wg1, *tb->wg1, w, true);
    if (zrerr()) return;
    if (!wg2 || wg2.get() == ta->wg2.get() || wg2.get() == tb->wg2.get() || !ta->wg2 || !tb->wg2) {
        CodeError("SVtaper::SetToWeighted 2", kSrc, __LINE__);
        return;
    }
    wg2->SetToWeighted(*ta->wg2, *tb->wg2, w, true);
    if (zrerr()) return;
    // Regions, length and curvature are blended after the guides. The shape type, weighting
    // formula and tolerances are left as this taper has them.
    lhsRegions.SetToWeighted(ta->lhsRegions, tb->lhsRegions, w);
    if (!zrerr()) rhsRegions.SetToWeighted(ta->rhsRegions, tb->rhsRegions, w);
    if (zrerr()) return;
    const double wz = w.defaultWeight;
    length = wgInterpolateParameter(ta->length, tb->length, wz);
    // The curvature goes into the element's own settings, from which every
    // cross-section's mode list takes its solver parameters.
    settings.svp.hcurv =
        wgInterpolateParameter(ta->settings.svp.FindActive().hcurv, tb->settings.svp.FindActive().hcurv, wz);
}

void SVtaper::AddScanCheckSum(CheckSum& sum, void* user)
{
    // Serves two callers: the mode scanner through its hook, and GetExtent, which uses the sum as
    // the key of the stored outline.
    SVtaper* t = static_cast<SVtaper*>(user);
    for (int i = 1; i <= t->itpfunc.params.size(); ++i) sum.Append(t->itpfunc.params[i].GetValue());
    // The family changes with the weighting's formula and the kind of
    // shape as well as with its parameters.
    sum.Append(t->itpfunc.cmdString.Chars());
    sum.Append(t->shape_type);
    // With a wavelength of 0 the guides are left out. The outline then relies on extentValid,
    // which the setters and OnEvent clear when a guide is replaced or changes.
    if (t->settings.GetActiveSolverParms().lambda.GetValue() == 0) return;
    Materbase* db = t->GetMaterbase();
    if (t->wg1) sum.Append(t->wg1->GetCheckSum(5, db));
    if (t->wg2) sum.Append(t->wg2->GetCheckSum(5, db));
}

bool SVtaper::MaterialsLosslessIsotropic()
{
    for (WGuide* g : {wg1.get(), wg2.get()})
        if (!g || !g->IsLossless() || !g->IsIsotropic()) return false;
    return true;
}

zrRefPtr<WGuide> SVtaper::GetWG(double f)
{
    zrRefPtr<WGuide> out;
    // A failure gives a null reference, whatever BuildSlice had put into out by then.
    if (!BuildSlice(out, f)) return zrRefPtr<WGuide>();
    return out;
}

RectT<double> SVtaper::GetExtent()
{
    // What the cross-sections are built from: the shape, the weighting and
    // both guides.
    CheckSum key;
    AddScanCheckSum(key, this);
    if (extentValid && key == extentKey) return extent;
    // This rectangle has x2 below x1, which marks it as empty; the first usable slice replaces it.
    RectT<double> out(0, -1, -1, 0);
    // An error already standing would make every slice fail, and the reset in the loop would wipe
    // it out. So nothing is built, and the empty result is returned without being stored.
    const bool pending = zrerr() != 0;
    // Takes 201 slices at the fractions 0, 0.005 and so on up to 1.
    for (int i = 0; i <= 200 && !pending; ++i) {
        zrRefPtr<WGuide> g;
        if (!BuildSlice(g, i / 200.0) || !g) {
            // A slice that cannot be built is not drawn; the outline asks
            // nobody to answer for it.
            if (zrerr()) zrerr().reset();
            continue;
        }
        double w = 0, h = 0;
        g->GetSize(w, h);
        // Slices are centred on 0,0. One of 4 by 2 and one of 6 by 1 give an outline from -3 to 3
        // across and from -1 to 1 in height.
        const RectT<double> r(-w / 2, h / 2, w / 2, -h / 2);
        if (r.x2 < r.x1 || r.y1 < r.y2) continue;
        if (out.x2 < out.x1) {
            out = r;
            continue;
        }
        out.x1 = std::min(out.x1, r.x1);
        out.y1 = std::max(out.y1, r.y1);
        out.x2 = std::max(out.x2, r.x2);
        out.y2 = std::min(out.y2, r.y2);
    }
    if (pending) return out;
    extent = out;
    extentKey = key;
    extentValid = true;
    return extent;
}

void SVtaper::getLhsSize(double& w, double& h)
{
    w = h = 0;
    if (wg1) wg1->GetSize(w, h);
}
void SVtaper::getRhsSize(double& w, double& h)
{
    w = h = 0;
    if (wg2) wg2->GetSize(w, h);
}

bool SVtaper::BuildSlice(zrRefPtr<WGuide>& out, double x)
{
    // The weighting and the variable Z are shared by all slices of this taper, so slices are built
    // one at a time. Without the lock a second thread could change Z between setting it and
    // evaluating the guide.
    std::lock_guard<std::mutex> hold(sliceLock);
    if (zrerr()) return false;
    if (shape_type == 0) {
        // Two guides can be weighted only if they are of the same kind and class. A mismatch
        // returns false without setting an error.
        if (!wg1 || !wg2 || wg1->getKind() != wg2->getKind() || wg1->getClassInfo() != wg2->getClassInfo())
            return false;
        // The weighting's own failure is the reason the cross-section
        // cannot be built: it is kept, not replaced by a word that names
        // none.
        itpfunc.Update(nullptr);
        if (zrerr()) return false;
        const WeightType w = itpfunc.WeightVal(x);
        if (zrerr()) return false;
        WGuide* made = wgCopyGuide(*wg1, ZRNS_VALUES_ONLY);
        // Until it is given to out, the new guide belongs to this function and must be deleted on
        // failure.
        if (!made || zrerr()) {
            delete made;
            return false;
        }
        out = made;
        out->SetToWeighted(*wg1, *wg2, w, true);
    } else if (shape_type == 1 && wg1) {
        // The first waveguide with its expressions evaluated at Z = x,
        // then frozen to values.
        zVariable->SetValue(std::complex<double>(x));
        // Not owned by the waveguide's node, so that its names are these.
        ZRObject* o = wg1->getClassInfo()->CreateObject();
        // If the object is not a guide, the reference holds nothing and o would be lost, so it is
        // deleted by hand.
        zrRefPtr<WGuide> bound(dynamic_cast<WGuide*>(o));
        if (!bound) {
            delete o;
            return false;
        }
        // The clone takes its names from localNames, so Z in its expressions is the value just
        // set. That value is the fraction x and not a distance: halfway is 0.5 whatever the
        // length.
        bound->CloneFrom(*wg1, nullptr, &localNames, 2);
        if (zrerr()) return false;
        // The copy keeps plain numbers, because Z will hold another value at the next call while
        // this slice stays in use.
        out = wgCopyGuide(*bound, ZRNS_VALUES_ONLY);
        if (!out || zrerr()) return false;
    } else {
        return false;
    }
    if (zrerr()) {
        out = nullptr;
        return false;
    }
    wgEVlistImpl* l = ListOf(out.get());
    const wgSolverParms& p = settings.svp.FindActive();
    if (l) {
        // The list may have come along with the copied guide, so it is emptied and given the
        // taper's settings, with the wavelength fixed to its present value.
        l->Clear();
        l->SetSettings(settings);
        l->svp.lambda = settings.svp.lambda.GetValue();
        if (wgEVlistImpl* l1 = ListOf(wg1.get())) l->SetMaterbase(l1->GetMaterbase());
    }
    out->temp = TemperatureValue();
    // Comes after the wavelength, temperature and materials are settled, since the guide is
    // prepared from them.
    out->Prepare(l ? l->svp.lambda.GetValue() : p.lambda.GetValue(), GetMaterbase());
    if (zrerr()) {
        out = nullptr;
        return false;
    }
    return true;
}

// ------------------------------------------------------------ text

void SVtaper::ResetForRead()
{
    // The pieces were cut from the present guides, so they go before the guides do. Clearing both
    // change flags keeps a note about the old data from dropping the pieces of the new.
    ResetPieces();
    shape_type = 0;
    setWG2(nullptr);
    setWG1(nullptr);
    fixedSlices = false;
    changedWhileFrozen = false;
    extentValid = false;
}

bool SVtaper::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(tbSig, block.getName());
    ZRString n1, n2;
    // A guide that was never found still has its stored name, which is written back, so saving the
    // project does not lose the link.
    if (wg1)
        n1 = getProjNodeNameFromObject(wg1.get(), referenceNode);
    else if (wg1.getNodeName())
        n1 = wg1.getNodeName();
    if (wg2)
        n2 = getProjNodeNameFromObject(wg2.get(), referenceNode);
    else if (wg2.getNodeName())
        n2 = wg2.getNodeName();
    // The four fields after the length are fixed at zero. ReadTB parses and drops them, so they
    // must stay to keep the later fields in place.
    block.writeline("\"%s\" \"%s\" %s %s %s %d %d %s %s %d %s %s %s %s //\"wgname1\" \"wgname2\" length h_off v_off "
                    "h_alignemt v_alignemt joint_method int_method shape_type tolerance minSTPfrac enableEVscan "
                    "\"ITPpars\"\n",
                    n1.Chars(), n2.Chars(), length.Write().Chars(), "0", "0", 0, 0, joint_method.Write().Chars(),
                    int_method.Write().Chars(), shape_type, tolerance.Write().Chars(), minSTPfrac.Write().Chars(),
                    enableevscan.Write().Chars(), wgQuote(itpfunc.cmdString.Chars()).c_str());
    if (itpfunc.params.size() > 0) {
        block.writeline("BEGINPARS\n");
        for (int i = 1; i <= itpfunc.params.size(); ++i)
            block.writeline("%s //value\n", itpfunc.params[i].Write().Chars());
        block.writeline("ENDPARS\n");
    }
    // The settings block, then the left and the right region list; ReadTB loads them by position
    // and in this order.
    if (TextBlock* z = settings.WriteTB()) block.Append(*z);
    block.writeline("// LHS rtRegList follows\n");
    TextBlock regions;
    lhsRegions.WriteTB(regions);
    block.Append(regions);
    block.writeline("// RHS rtRegList follows\n");
    regions = TextBlock();
    rhsRegions.WriteTB(regions);
    block.Append(regions);
    block.EndWrite();
    // The tree of pieces is a cache: an element without a state file (not
    // in a saved project) keeps it in memory only.
    if (!zrerr()) {
        structure.SaveState();
        // The modes of every cross-section, left end first.
        std::vector<WGuide*> slices;
        if (Root()->lhsGuide) slices.push_back(Root()->lhsGuide.get());
        // Each piece adds only its right-hand guide, because its left one is the right one of the
        // piece before. With the root's left guide, n pieces give up to n + 1 slices, none twice.
        for (SVTPsection* p = FirstPiece(Root()); p; p = NextPiece(p))
            if (p->rhsGuide) slices.push_back(p->rhsGuide.get());
        for (WGuide* g : slices)
            if (wgEVlistImpl* l = ListOf(g)) l->SaveState();
        if (zrerr()) zrerr().reset();
    }
    return true;
}

bool SVtaper::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    ResetForRead();
    // Versions 1.0 to 1.2 are read: 1.1 brought the mode scan field, and 1.2 the shape type ahead
    // of the tolerance.
    const int minor = block.getMinorVer();
    if (block.getMajorVer() != 1 || minor < 0 || minor > 2) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        zrerr().set("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                    block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    std::string name1, name2;
    if (const char* l = block.gets()) {
        const std::string line = wgTrimmed(l);
        size_t used = 0;
        bool ok = ReadNames(line, name1, name2, used);
        ZRString rest(ok ? line.c_str() + used : "");
        // The offsets and alignments are read to keep the place in the line and then dropped; the
        // taper has no use for them.
        zrParameter<double> hoff, voff;
        int halign = 0, valign = 0;
        // Each field there (an absent one would read as an unset one) and
        // nothing after the quoted text that ends the line.
        const auto param = [&](auto& p) { return !wgLineEnds(rest.Chars()) && p.Read(ns, rest); };
        ok = ok && param(length) && param(hoff) && param(voff) && zrParameter<int>::Read(halign, rest) &&
             zrParameter<int>::Read(valign, rest) && param(joint_method) && param(int_method);
        if (ok && minor >= 2) ok = zrParameter<int>::Read(shape_type, rest);
        ok = ok && param(tolerance) && param(minSTPfrac);
        if (ok && minor >= 1) ok = param(enableevscan);
        std::string itp;
        const char* after = nullptr;
        ok = ok && wgUnquote(rest.Chars(), itp, &after) && wgLineEnds(after);
        if (ok) {
            // Parsing the formula sets up its parameter list, so it must come before the BEGINPARS
            // lines below, which fill that list by position.
            itpfunc.cmdString = itp.c_str();
            itpfunc.ParseCmdString();
        } else {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            if (minor == 0)
                SyntaxErr("format required: \"wgname1\" \"wgname2\" length h_off v_off h_alignment v_alignment "
                          "joint_method int_method tolerance minSTPfrac \"ITPstring\"\n");
            else
                SyntaxErr("format required: \"wgname1\" \"wgname2\" length h_off v_off h_alignment v_alignment "
                          "joint_method int_method shape_type tolerance minSTPfrac enableEVscan \"ITPstring\"\n");
        }
    }
    // The position is noted so that a line other than BEGINPARS can be given back; it already
    // belongs to the settings block.
    const unsigned pos = block.getPosn();
    const std::string next = block.EOB() ? std::string() : wgTrimmed(block.gets());
    if (next == "BEGINPARS") {
        int i = 0;
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) break;
            const std::string line = wgTrimmed(block.gets());
            if (line == "ENDPARS") break;
            ++i;
            // Values beyond the parameters the formula has are passed over up to ENDPARS, so the
            // blocks that follow are still found.
            if (i > itpfunc.params.size()) continue;
            const std::string body = line.substr(0, line.find("//"));
            double v = 0;
            // Catches text after the number: "2.5 " converts one item and is accepted, while "2.5
            // x" converts two and is a syntax error.
            char tail = 0;
            std::string expr;
            if (wgUnquote(body.c_str(), expr))
                itpfunc.params[i].SetExpression(ns, ZRString(expr.c_str()));
            else if (std::sscanf(body.c_str(), "%lf %c", &v, &tail) == 1)
                itpfunc.params[i].SetValue(v);
            else {
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("format required: value or \"expression\" \n");
            }
        }
    } else {
        block.setPosn(pos);
    }
    TextBlock z;
    if (z.LoadBlock(block))
        settings.ReadTB(ns, z);
    else
        SyntaxErr("could not load EV list parms options");
    RTregionList* lists[2] = {&lhsRegions, &rhsRegions};
    const char* missing[2] = {"could not load LHS rtRegList\n", "could not load RHS rtRegList\n"};
    for (int i = 0; i < 2; ++i) {
        // Old regions are removed first, so a block that cannot be loaded leaves an empty list and
        // not the former one.
        lists[i]->unalloc();
        lists[i]->SetNameSpace(ns);
        TextBlock r;
        if (r.LoadBlock(block))
            lists[i]->ReadTB(r);
        else
            SyntaxErr("%s", missing[i]);
    }
    block.EndRead();
    // Only the names are kept here. The guides may not be loaded yet, and relink turns the names
    // into pointers.
    if (!name1.empty()) wg1.setNodeName(name1.c_str());
    if (!name2.empty()) wg2.setNodeName(name2.c_str());
    return !zrerr();
}

void SVtaper::relink(zrProjectNode* node)
{
    // Names not found in the taper's own space are then looked up in the project node's, so a
    // guide's expressions can use Z together with project variables.
    if (node && zrIsNameSpace(node->GetNameSpace())) localNames.setParent(node->GetNameSpace());
    LinkToNode(node);
    ResetPieces();
    zrRefPtr<WGuide>* refs[2] = {&wg1, &wg2};
    for (int k = 0; k < 2; ++k) {
        const char* stored = refs[k]->getNodeName();
        // A reference with no name, or one that already has its guide, is left alone, so relinking
        // twice does no harm to it.
        if (!stored || (*refs[k]).get()) continue;
        const std::string name(stored);
        WGuide* g = FindWGuideByName(name.c_str(), node);
        if (!g) {
            // A guide that cannot be found is logged and the rest is still linked; its name stays
            // stored.
            wlprintf("could not find node %s\n", name.c_str());
            continue;
        }
        if (k == 0)
            setWG1(g);
        else
            setWG2(g);
    }
    // A weighting curve read from a file named without a folder is the
    // project's, wherever the program was started.
    const ZRString prj = node && node->getRootProject() ? node->getRootProject()->getFilename() : ZRString("");
    const ZRString dir = prj.Empty() ? ZRString("") : sPathOnly(prj);
    // Must be set before the weighting is updated, since the update may read the curve file from
    // this folder.
    std::snprintf(itpfunc.baseDir, sizeof itpfunc.baseDir, "%s", dir.Chars());
    if (node && zrIsNameSpace(node->GetNameSpace())) itpfunc.SetNameSpace(node->GetNameSpace());
    itpfunc.Update(nullptr);
    if (zrerr() == ZRERR_CANCEL) return;
    // A weighting that fails here does not stop the project from loading; the error comes up again
    // when a slice is built.
    if (zrerr() != ZRERR_CODE) zrerr().reset();
    itpfunc.UpdateParamValues();
    if (zrerr()) return;
    // The guides' nodes have their materials and their stored modes before
    // the pieces are restored over them.
    for (WGuide* g : {wg1.get(), wg2.get()})
        if (g && g->getOwner()) g->getOwner()->Prepare();
    if (zrerr()) return;
    // Last of all, because the pieces were dropped above and are restored over finished guides and
    // a ready weighting. A cache that cannot be read is passed over in silence.
    structure.LoadState();
    if (zrerr() && zrerr() != ZRERR_CANCEL) zrerr().reset();
}

// ------------------------------------------------------------ copying

void SVtaper::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVtaper& s = static_cast<const SVtaper&>(source);
    zrNameSpace* ns = GetNameSpace();
    // The copy starts without pieces and cuts its own, since those of the source belong to the
    // source's guides.
    ResetPieces();
    joint_method.CopyFrom(ns, s.joint_method);
    int_method.CopyFrom(ns, s.int_method);
    enableevscan.CopyFrom(ns, s.enableevscan);
    tolerance.CopyFrom(ns, s.tolerance);
    minSTPfrac.CopyFrom(ns, s.minSTPfrac);
    length.CopyFrom(ns, s.length);
    temperature.CopyFrom(ns, s.temperature);
    settings = s.settings;
    // The copy's scan is its own: its family is the copy's cross-sections.
    scanner = s.scanner;
    lhsRegions.CopyFrom(ns, s.lhsRegions);
    rhsRegions.CopyFrom(ns, s.rhsRegions);
    shape_type = s.shape_type;
    itpfunc.CopyFrom(ns, s.itpfunc);
    // Until the copy is linked, its curve files are the source's.
    std::memcpy(itpfunc.baseDir, s.itpfunc.baseDir, sizeof itpfunc.baseDir);
    // The guides go through the copy list, so that one copied along with the taper is used here.
    // The setters also hook the copy up to its guides' events, which a plain assignment would not
    // do.
    setWG1(s.wg1 ? s.wg1.FindOrCreateCopy(list, ns) : nullptr);
    setWG2(s.wg2 ? s.wg2.FindOrCreateCopy(list, ns) : nullptr);
}

// ------------------------------------------------------------ publishing

void SVtaper::GetBounds(std::vector<zrBound>& out)
{
    SVtaperBase::GetBounds(out);
    out.push_back(zrBoundOf(shape_type, "shape_type", 0, 1));
}

void SVtaper::OnPublish()
{
    PublishContainerParameter<double> ct(tolerance), cm(minSTPfrac), cl(length);
    PublishContainerParameter<int> ce(enableevscan), cj(joint_method), ci(int_method);
    PublishObj("tolerance", ct, "integration tolerance", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("minSTPfrac", cm, "minimum integration step size", false, nullptr, nullptr, 0, nullptr, nullptr,
               nullptr);
    PublishObj("enableevscan", ce, "enable mode scanner", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("length", cl, "[um] taper length", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("joint_method", cj,
               "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete", false, nullptr,
               nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("int_method", ci, "integration method", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishVar("shape_type", shape_type, "shape type: 0=interpolated 1=expression(Z)", false);
    for (int k = 0; k < 2; ++k) {
        WGuide* g = k == 0 ? wg1.get() : wg2.get();
        if (!g) continue;
        // A guide that belongs to a project node is shown as that node; one without a node is
        // shown as itself.
        ZRObject* shown = g->getOwner() ? static_cast<ZRObject*>(g->getOwner()) : static_cast<ZRObject*>(g);
        PublishVar(k == 0 ? "wg1" : "wg2", *shown, k == 0 ? "lhs waveguide crossection" : "rhs waveguide crossection",
                   false, nullptr);
    }
    // The settings and the weighting take the taper's name space, so that expressions entered in
    // them are read with the same names as the taper's own.
    if (zrNameSpace* ns = GetNameSpace(); ns && ns != ZRNS_OWN) {
        settings.mlp.SetNameSpace(ns);
        settings.svp.SetNameSpace(ns);
        itpfunc.SetNameSpace(ns);
    }
    PublishVar("mlp", settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", settings.svp, "solver parameters", false, nullptr);
    PublishVar("itpfunc", itpfunc, "weight function", false, nullptr);
    zrPublishCommand(this, "setwg1", "(wgname): set lhs wg", [](SVtaper* t, ZRCommandArgList& a) -> ZRCommandElt {
        // The first argument is a[1]. Turning it into text may raise an error, so the guide is set
        // only after a check.
        const ZRString name(static_cast<const char*>(a[1]));
        if (!zrerr()) t->SetWGByName(1, name.Chars());
        return NoValue();
    });
    zrPublishCommand(this, "setwg2", "(wgname): set rhs wg", [](SVtaper* t, ZRCommandArgList& a) -> ZRCommandElt {
        const ZRString name(static_cast<const char*>(a[1]));
        if (!zrerr()) t->SetWGByName(2, name.Chars());
        return NoValue();
    });
    zrPublishCommand(this, "pastewg1", "(): paste lhs wg from clipboard",
                     [](SVtaper* t, ZRCommandArgList&) { return PasteWG(t, 1); });
    zrPublishCommand(this, "pastewg2", "(): paste rhs wg from clipboard",
                     [](SVtaper* t, ZRCommandArgList&) { return PasteWG(t, 2); });
    SVsection::OnPublish();
}
