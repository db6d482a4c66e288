/*
 * Models a bent waveguide as a cascade of identical thin slices, each turned a little against the
 * next. SVbendEvaluator first pushes the settings into the bend's own mode list and declares what
 * the result depends on. Its evaluation then takes the modes from that list, or from another
 * section's list, chooses a slice count, solves one tilted interface, hands it to one slice and
 * composes the slices. A bend read from text holds its guide by name until relink binds it. The
 * mode list, the event links and the private slice guide all follow the bound guide, so changes of
 * guide go through SetWG or relink.
 */
#include "tessolan/propagation/svbend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVbend::cinfo_SVbend("SVbend", &SVperiodic::cinfo_SVperiodic, nullptr, SVbend::CreateObject);
const TBlockSig SVbend::tbSig = {"SVbend", 1, 1};

namespace {

// Source name passed with the code errors raised below.
const char* const kSrc = "svdevice";
// Tags given to ListenTo, by which OnEvent tells an event of the guide from one of the section
// that lends its modes.
enum { BEND_TAG_GUIDE = 11, BEND_TAG_SOURCE = 12 };

const char* const kBendNoModes =
    "wgEVlist: no active modes found\nCheck that the ZIDOD parameters are sensible,\nthat ZIDOD-Options/autoRun "
    "is enabled\nor try a /utils/reset0\n";

// The cast is tested while the first pointer still owns the list, so a list of another
// implementation is destroyed on the null return. Ownership moves to the new pointer after the
// cast has succeeded.
std::unique_ptr<wgEVlistImpl> BendOwnList()
{
    std::unique_ptr<wgEVlist> made = wgNewEVlist();
    wgEVlistImpl* impl = dynamic_cast<wgEVlistImpl*>(made.get());
    if (!impl) return nullptr;
    made.release();
    return std::unique_ptr<wgEVlistImpl>(impl);
}

// Null for a missing guide as well as for a list that is not a wgEVlistImpl; callers must test the
// result.
wgEVlistImpl* BendListOf(WGuide* g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

ZRCommandElt BendNoValue() { return ZRCommandElt(); }

bool BendSameNameNoCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

// A guide without a mode list or without a database passes. Otherwise both sides must hold the
// very same database object, as pointers are compared and not file names.
bool BendMaterbaseConsistent(WGuide* g, SVelement* e)
{
    wgEVlist* gl = g ? g->getEVlist() : nullptr;
    Materbase* w = gl ? gl->GetMaterbase() : nullptr;
    Materbase* d = e->GetMaterbase();
    if (!w || w == d) return true;
    zrerr().set("SORVANTE material database %s is inconsistent with waveguide database %s\n",
                d ? d->fileName.c_str() : "NULL", w->fileName.c_str());
    return false;
}

// Weight 0 gives a and weight 1 gives b; lengths 100 and 200 at weight 0.25 give 125. The result
// is a plain number, so expressions behind the two parameters are not carried over.
double BendMix(const zrParameter<double>& a, const zrParameter<double>& b, double w)
{
    return a.GetValue() + (b.GetValue() - a.GetValue()) * w;
}

}  // namespace

long long SVbendSliceCount(double hAngleDeg, double vAngleDeg, int nx, int ny, double resfactor)
{
    const int m = std::max(nx, ny);
    const double turn = std::max(std::fabs(hAngleDeg), std::fabs(vAngleDeg)) * M_PI / 180;
    if (!std::isfinite(turn)) return 0;
    // No turn, or no grid to derive a step from, still needs one slice, as the length is later
    // divided by the count.
    if (m <= 0 || turn == 0) return 1;
    double d = 0.1 / m;
    if (resfactor > 0) d /= resfactor;
    const double n = std::trunc(turn / d);
    // The limit is tested on the double, before the conversion to an integer, so a huge or
    // infinite quotient never reaches the cast.
    if (!(n <= double(kSVbendMaxSlices))) return 0;
    // A turn smaller than one step truncates to 0 and is raised to one slice, which keeps 0 free
    // as the failure value.
    return n < 1 ? 1 : (long long)n;
}

ZRObject* SVbend::CreateObject() { return new SVbend; }

// The list is made in the initializer because ResetReadState, called at the end, already names its
// state file.
SVbend::SVbend() : length(1.0), h_angle(0.0), v_angle(0.0), joint_method(0), resfactor(0.0), sliceLength(0.0),
                   evlist(BendOwnList())
{
    settings.svp.lambda = wgDefaultLambda;
    settings.svp.hcurv = 0.0;
    settings.svp.solvid = 0;
    settings.svp.buff = "";
    // Linked into a device, these follow the device's.
    settings.MayInherit();
    joint_method.MayInherit();
    ResetReadState();
}

zrClassInfo* SVbend::getClassInfo() const { return &cinfo_SVbend; }

SVbend::~SVbend()
{
    // Raised first, while the bend is still whole: a bend that borrows this one's modes drops its
    // pointer on this event, see OnEvent.
    getEventNode().RaiseEvent(SVEVT_ELEMENT_DYING, this, nullptr);
    SetEVlistSource(nullptr);
    iface = nullptr;
    if (wg) getEventNode().RemoveSource(wg->getEventNode());
    // The list was bound to the guide by SetWG or relink, so it goes before the reference to the
    // guide is dropped.
    evlist.reset();
    wg = nullptr;
    sliceGuide = nullptr;
}

void SVbend::NewCell()
{
    // The slices are private to the bend: fresh parts, never shared.
    setPelt(new SVdummyJoint);
    setPelt(new SVTPsection);
    // The interface piece is kept apart from the cell and never joins the cascade. Its length
    // pointer is a placeholder until OnEvaluate points it at sliceLength.
    iface = new SVTPsection;
    iface->Init(nullptr, &length, kTaperUnits, kTaperUnits / 2, 0, 1);
}

// Puts the bend into the state that ReadTB fills in. The constructor uses it too, so a default
// bend and one about to be read start alike. The guide is left alone here; ReadTB clears it
// itself.
void SVbend::ResetReadState()
{
    NewCell();
    length = 1.0;
    h_angle = 0.0;
    v_angle = 0.0;
    joint_method = 0;
    resfactor = 0.0;
    SetEVlistSource(nullptr);
    hasSettings = true;
    settings.svp.solvid = 0;
    zrNameSpace* ns = GetNameSpace();
    for (zrParameter<int>* p : {&settings.mlp.nx, &settings.mlp.ny, &settings.mlp.maxnmodes,
                                &settings.mlp.mintefrac, &settings.mlp.maxtefrac, &settings.mlp.speed})
        p->SetExpression(ns, "");
    NameStateFile();
}

// Called again after the list is bound to a guide or copied, so that the list's state file stays
// tied to this bend's own handle.
void SVbend::NameStateFile()
{
    if (evlist) evlist->setSFHandle(sfHandle, "wgevlist");
}

// Null when there is no cell or when it is of another kind, so the static cast is made on a
// checked type.
SVTPsection* SVbend::CellPiece() const
{
    SVelement* c = subsect.get();
    return c && c->IsKindOf(SVTPsection::getStaticClassInfo()) ? static_cast<SVTPsection*>(c) : nullptr;
}

// ------------------------------------------------------------------ binding

void SVbend::SetWG(WGuide* guide)
{
    // The old guide's link must go while wg still points to it; afterwards its event node could
    // not be reached from here.
    if (wg) getEventNode().RemoveSource(wg->getEventNode());
    wg = guide;
    if (evlist) {
        // The list keeps the material database it has; just the guide changes. No change event is
        // raised here, so callers that alter a live bend call RaisePropChanged themselves.
        evlist->SetWGuide(guide, evlist->GetMaterbase());
        NameStateFile();
    }
    if (wg) getEventNode().ListenTo(wg->getEventNode(), 0, BEND_TAG_GUIDE);
}

// Makes the bend use another section's modes, or its own again for null. Listening to the source
// is what lets OnEvent clear the pointer when that section dies.
void SVbend::SetEVlistSource(SVsection* source)
{
    // Setting the same source twice must not register a second listener.
    if (source == evlistSource) return;
    if (evlistSource) getEventNode().RemoveSource(evlistSource->getEventNode());
    evlistSource = source;
    if (source) getEventNode().ListenTo(source->getEventNode(), 0, BEND_TAG_SOURCE);
}

// Takes the two kinds of part that a bend is built from, a tapered section and a dummy joint, and
// leaves the linking to SVperiodic. Other elements are a code error.
void SVbend::Attach(SVelement* e)
{
    if (!e) {
        CodeError("SVbend::setPelt-1", kSrc, __LINE__);
        return;
    }
    zrNameSpace* ns = GetNameSpace();
    if (ns && ns != ZRNS_OWN) e->SetNameSpace(ns);
    if (e->IsKindOf(SVTPsection::getStaticClassInfo()) || e->IsKindOf(SVdummyJoint::getStaticClassInfo())) {
        SVperiodic::Attach(e);
        return;
    }
    CodeError("SVbend::setPelt-2", kSrc, __LINE__);
    // A count of zero means that nobody holds the element, so the temporary reference deletes it.
    // An element held elsewhere is left to its holders.
    if (e->getRefcount() == 0) {
        zrRefPtr<SVelement> drop(e);  // a refused new element is not leaked
    }
}

// Binds what reading left as names and defaults: the guide by its node name, the settings and the
// joint method to the device's, and the saved modes to the list. It may run more than once on the
// same bend.
void SVbend::relink(zrProjectNode* node)
{
    SVnodeContext* ctx = SVgetNodeContext(node);
    if (ctx && ctx->IsDeviceNode()) settings.SetParent(&ctx->DeviceZidod());
    if (const char* name = wg.getNodeName()) {
        const std::string n(name);
        WGuide* found = FindWGuideByName(n.c_str(), node);
        if (!found) wlprintf("could not find node %s\n", n.c_str());
        // A name that is not found leaves wg null, and the whole block that binds the guide is
        // then skipped.
        wg = found;
    }
    if (wg) {
        // Settings were absent from the text, so they are taken from the guide's own list. The
        // flag is then set, so that a later relink does not overwrite what has been edited since.
        if (!hasSettings) {
            if (wgEVlistImpl* gl = BendListOf(wg.get())) settings = gl->GetSettings();
            WGuideNode* wn = dynamic_cast<WGuideNode*>(wg->getOwner());
            // The guide's material file is adopted when the device names none, and before
            // GetMaterbase is asked below for the database to give to the list.
            if (ctx && ctx->IsDeviceNode() && ctx->MaterbaseName().Empty() && wn) {
                const ZRString& db = wn->getMaterialFileName();
                if (!db.Empty() && !BendSameNameNoCase(db.Chars(), "null")) ctx->SetMaterialDatabase(db.Chars());
            }
            hasSettings = true;
        }
        if (evlist) {
            evlist->SetWGuide(wg.get(), GetMaterbase());
            NameStateFile();
        }
        // Removing first keeps a repeated relink from listening to the same guide twice.
        getEventNode().RemoveSource(wg->getEventNode());
        getEventNode().ListenTo(wg->getEventNode(), 0, BEND_TAG_GUIDE);
        // The saved modes are loaded last, once the list has its guide, its database and its state
        // file name.
        if (evlist) evlist->LoadState();
    }
    if (ctx && ctx->IsDeviceNode()) {
        FollowNodeTemperature(node);
        joint_method.SetParent(&ctx->JointMethod());
    }
}

void SVbend::OnEvent(zrEvent& event, int tag)
{
    // The deleted object is compared with the bound guide, since the guide's event node may report
    // other objects as well.
    if (tag == BEND_TAG_GUIDE && event.id == ZREVT_OBJDELETING && wg &&
        static_cast<ZRObject*>(event.data1) == static_cast<ZRObject*>(wg.get())) {
        SetWG(nullptr);
        RaisePropChanged(getEventNode());
    } else if (tag == BEND_TAG_SOURCE && evlistSource && event.id == SVEVT_ELEMENT_DYING) {
        SetEVlistSource(nullptr);
    }
    SVperiodic::OnEvent(event, tag);
}

void SVbend::OnMessage(ZRMessage& message)
{
    // Both messages handled here end here and are not passed on to SVperiodic. A wavelength
    // message without data does go on to the base class.
    if (message.kind == 4) {
        settings.mlp.autorun = true;
        return;
    }
    if (message.kind == SVMSG_LAMBDA && message.data) {
        const double lambda = *static_cast<const double*>(message.data);
        settings.svp.lambda = lambda;
        // The list gets the wavelength at once; otherwise it would hold the old one until the next
        // declaration of children.
        if (evlist) evlist->svp.lambda = lambda;
        return;
    }
    SVperiodic::OnMessage(message);
}

// ------------------------------------------------------------------ queries

void SVbend::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    x = y = a3 = a4 = 0;
    if (z < 0) return;
    const double L = length.GetValue();
    // Tested before the divisions below: at length 0 every z that gets here returns, so L is never
    // a zero divisor.
    if (z >= L) {
        a3 = v_angle.GetValue();
        a4 = h_angle.GetValue();
        return;
    }
    a3 = v_angle.GetValue() / L * z;
    a4 = h_angle.GetValue() / L * z;
}

double SVbend::GetLength() { return length.GetValue(); }

SVeltLocation SVbend::LocateZ(double z, bool deep)
{
    // A deep search descends through SVperiodic into the cell, while a shallow one bypasses it and
    // treats the bend as a single element.
    if (deep) return SVperiodic::LocateZ(z, deep);
    return SVelement::LocateZ(z, deep);
}

Updatable* SVbend::GetEvaluator() { return &bendEvaluator; }

bool SVbend::MaterialsLosslessIsotropic() { return wg && wg->IsLossless() && wg->IsIsotropic(); }
zrRefPtr<WGuide> SVbend::GetWG(double) { return wg; }

// The list in force, that of the source section if one is set. Both ends return the same list
// because the cross-section does not change along the bend. The MLP and SVP getters below return
// the bend's own settings even when the modes are borrowed.
wgEVlistImpl* SVbend::getLhsEVlist()
{
    if (evlistSource) return evlistSource->getLhsEVlist();
    return evlist.get();
}
wgEVlistImpl* SVbend::getRhsEVlist() { return getLhsEVlist(); }
wgZidodParms* SVbend::getLhsMLP() { return &settings.mlp; }
wgZidodParms* SVbend::getRhsMLP() { return &settings.mlp; }
const wgSolverParms* SVbend::getLhsSVP() { return &settings.svp.FindActive(); }
const wgSolverParms* SVbend::getRhsSVP() { return getLhsSVP(); }
RTregionList* SVbend::getLhsRTregList() { return &lhsRegions; }
RTregionList* SVbend::getRhsRTregList() { return &rhsRegions; }

// A bend without a guide reports size zero.
void SVbend::getLhsSize(double& w, double& h)
{
    w = h = 0;
    if (wg) wg->GetSize(w, h);
}
void SVbend::getRhsSize(double& w, double& h) { getLhsSize(w, h); }

void SVbend::ExtractSFiles(FILE*, const char*) {}
void SVbend::StoreSFiles(FILE*, const char*) {}

// --------------------------------------------------------------- evaluation

void SVbend::OnDeclareChildren(DepTreeEvent& event)
{
    if (evlist) event.DeclareChild(evlist.get());
    if (subsect.get()) event.DeclareChild(subsect.get());
}

SVbendEvaluator::~SVbendEvaluator() = default;

// Declares what the bend's S matrix depends on. Parameters that OnEvaluate reads must enter the
// checksum here, or a change to them would go unnoticed.
void SVbendEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVbend* b = owner;
    wgEVlistImpl* own = b->OwnEVlist();
    if (own) {
        // Must come before synthBetas is declared below, so that the list is judged by the current
        // settings. Whatever was set on the list directly is replaced here.
        own->SetSettings(b->settings);
        own->svp.lambda = b->settings.svp.lambda.GetValue();
    }
    CheckSum* c = getEvtCsum(event);
    SVsection* source = b->GetEVlistSource();
    if (source && c) {
        // Asking the source walks its modes: sharers updating side by side
        // take the sum the device read once.
        if (const CheckSum* known = b->GetSourceCheckSum())
            c->Append(*known);
        else if (wgEVlistImpl* l = source->getLhsEVlist())
            c->Append(l->synthBetas.getCurrCheckSum());
        // Marks that the modes are borrowed, so that switching between a source and the own list
        // changes the sum.
        c->Append(true);
    } else if (own) {
        // As a declared child, the own list's modes enter through the dependency tree instead of
        // by an appended sum.
        event.DeclareChild(&own->synthBetas);
    }
    if (c) {
        c->Append(b->length.GetValue());
        c->Append(b->joint_method.GetValue());
        c->Append(b->resfactor.GetValue());
        c->Append(b->h_angle.GetValue());
        c->Append(b->v_angle.GetValue());
    }
}

// Solves one interface and one slice and composes the N equal slices from them, so the cost of the
// overlaps does not grow with N. The steps build on each other: modes, slice count, guide copy,
// interface, cell, cascade.
void SVbendEvaluator::OnEvaluate()
{
    SVbend* b = owner;
    // Declared before the first return, so that it covers every way out of this method.
    const SVUnsetOnError unset(*b);
    if (zrerr()) return;
    SVTPsection* cell = b->CellPiece();
    SVjoint* sj = b->Joint();
    SVTPsection* face = b->iface.get();
    if (!cell || !sj || !face) {
        CodeError("SVbend::OnEvaluate\n", kSrc, __LINE__);
        return;
    }
    b->AnnounceEvaluation("SVbend");
    if (!b->wg) {
        if (!zrerr()) zrerr().set("waveguide cross section not set!\n");
        return;
    }
    wgEVlistImpl* M = b->getLhsEVlist();
    if (!BendMaterbaseConsistent(b->wg.get(), b)) return;
    const int n = M ? M->nActiveEVs() : 0;
    if (n == 0) {
        zrerr().set("%s", kBendNoModes);
        return;
    }
    const double h = b->h_angle.GetValue(), v = b->v_angle.GetValue();
    // The grid is read from the list in use, not from the bend's settings: with borrowed modes the
    // two may differ.
    const long long count =
        SVbendSliceCount(h, v, M->mlp.nx.GetValue(), M->mlp.ny.GetValue(), b->resfactor.GetValue());
    if (count <= 0) {
        zrerr().set("bend angle needs more than %lld slices\n", kSVbendMaxSlices);
        return;
    }
    const int N = int(count);
    b->nperiod = N;

    // Both pieces are built on one private copy of the cross-section,
    // carrying the modes already found for the bend.
    face->lhsGuide = face->rhsGuide = nullptr;
    // The pieces let go of the previous copy before sliceGuide is filled again.
    cell->lhsGuide = cell->rhsGuide = nullptr;
    b->sliceGuide.CopyFrom(b->wg.get(), nullptr, ZRNS_VALUES_ONLY, 0);
    if (zrerr() || !b->sliceGuide) return;
    wgEVlistImpl* copyList = BendListOf(b->sliceGuide.get());
    if (!copyList) {
        CodeError("SVbend::OnEvaluate 2", kSrc, __LINE__);
        return;
    }
    // M may belong to another section; copying its modes spares the slice a search of its own.
    copyList->CopyFrom(*M);
    face->lhsGuide = face->rhsGuide = b->sliceGuide;
    cell->lhsGuide = cell->rhsGuide = b->sliceGuide;

    // A member and not a local, because both pieces are given its address. For length 157 and N =
    // 1570 a slice is 0.1 long.
    b->sliceLength = b->length.GetValue() / N;
    const int jm = b->joint_method.GetValue();
    face->Init(nullptr, &b->sliceLength, kTaperUnits, kTaperUnits / 2, jm, 1);
    cell->Init(nullptr, &b->sliceLength, kTaperUnits, kTaperUnits / 2, jm, 1);
    // The cell's ends meet the slice interfaces at half the angle one slice
    // turns; the interface piece sees the full angle on each side, which
    // is the doubled change the cell interpolates with.
    cell->lhsHoff = cell->rhsHoff = h * 0.5 / N;
    cell->lhsVoff = cell->rhsVoff = v * 0.5 / N;
    face->lhsHoff = face->rhsHoff = h / N;
    face->lhsVoff = face->rhsVoff = v / N;

    // Just the joint of the interface piece is evaluated; its section is not needed.
    face->jointEvaluator.Update(nullptr);
    if (zrerr()) return;
    // The update can end without an error and still leave no matrix, so the matrix itself is
    // tested.
    if (!face->joint.lr.alloced()) {
        if (!zrerr()) zrerr().set("failed to find sufficient modes!\n");
        return;
    }
    // Handed over before the cell is updated below, since the cell interpolates with this doubled
    // joint.
    cell->doubledJoint = face->joint;
    cell->doubledReady = 2;
    // A slice of a guide without gain is reciprocal and passive; what its
    // joints' quadrature leaves of either (1e-9 on a fine grid) would add
    // up over thousands of slices, so the slice is made the nearest
    // reciprocal, passive S matrix, and then so is their cascade.  The
    // slice does it in its own evaluation: the bend updates again over an
    // unchanged slice (after a reset, or a resolution factor that keeps
    // the slicing) and must find its S matrix as the slice left it.
    cell->keepsBalance = true;
    cell->evaluator.Update(nullptr);
    if (zrerr()) return;

    // The joint between periods passes all n modes unchanged: the tilt is already contained in the
    // cell's own ends, and counting it here too would turn the light twice.
    wgTRmatrix& J = sj->smat;
    J.SetIdentity(n, n);
    for (int i = 1; i <= n; ++i) {
        J.lr(i, i) = 1.0;
        J.rl(i, i) = 1.0;
    }
    b->evaluator.Compose();
}

// ------------------------------------------------------------------- mixing

void SVbend::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    if (!subsect.get() || !subjoint.get()) {
        CodeError("SVbend::SetToWeighted\n", kSrc, __LINE__);
        return;
    }
    SVbend* A = static_cast<SVbend*>(a);
    SVbend* B = static_cast<SVbend*>(b);
    const double wz = w.defaultWeight;
    length = BendMix(A->length, B->length, wz);
    h_angle = BendMix(A->h_angle, B->h_angle, wz);
    v_angle = BendMix(A->v_angle, B->v_angle, wz);
    zrRefPtr<WGuide> ga = A->GetWG(), gb = B->GetWG();
    // The mix is written into this bend's guide, so that guide must be a separate object; sharing
    // it with a or b would overwrite one operand while it is being read.
    if (!wg || !ga || !gb || wg.get() == ga.get() || wg.get() == gb.get()) {
        CodeError("SVbend::SetToWeighted 2", kSrc, __LINE__);
        return;
    }
    wg->SetToWeighted(*ga, *gb, w, true);
    if (zrerr()) return;
    // The curvature goes into the settings: the mode list takes its
    // settings from them at every declaration.
    settings.svp.hcurv = BendMix(A->settings.svp.hcurv, B->settings.svp.hcurv, wz);
    lhsRegions.SetToWeighted(A->lhsRegions, B->lhsRegions, w);
    if (!zrerr()) rhsRegions.SetToWeighted(A->rhsRegions, B->rhsRegions, w);
}

// ------------------------------------------------------------------ copying

void SVbend::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVperiodic::OnCopy(source, list);
    const SVbend& s = static_cast<const SVbend&>(source);
    zrNameSpace* ns = GetNameSpace();
    if (s.iface) {
        // Going through the copy list maps an object that is met again to the same copy, and the
        // same holds for the guide below.
        iface = s.iface.FindOrCreateCopy(list, ns);
    } else {
        iface = new SVTPsection;
    }
    // The interface piece has to refer to this bend's length, not to the source's.
    if (iface) iface->Init(nullptr, &length, kTaperUnits, kTaperUnits / 2, 0, 1);
    // Derived data: the next evaluation makes a new copy of the cross-section.
    sliceGuide = nullptr;
    h_angle.CopyFrom(ns, s.h_angle);
    v_angle.CopyFrom(ns, s.v_angle);
    length.CopyFrom(ns, s.length);
    temperature.CopyFrom(ns, s.temperature);
    settings = s.settings;
    // The link to a mode source is not copied; the new bend starts on its own list.
    SetEVlistSource(nullptr);
    joint_method = s.joint_method;
    resfactor.CopyFrom(ns, s.resfactor);
    lhsRegions.CopyFrom(ns, s.lhsRegions);
    rhsRegions.CopyFrom(ns, s.rhsRegions);
    hasSettings = s.hasSettings;
    if (evlist && s.evlist) evlist->CopyFrom(*s.evlist);
    // Comes after the list has been copied, as SetWG binds that list to the guide and passes on
    // the database it then holds.
    SetWG(s.wg ? static_cast<WGuide*>(s.wg.FindOrCreateCopy(list, ns)) : nullptr);
    if (evlist && s.evlist) evlist->SetMaterbase(s.evlist->GetMaterbase());
    NameStateFile();
}

// --------------------------------------------------------------------- text

bool SVbend::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(tbSig, block.getName());
    ZRString name;
    if (wg)
        name = getProjNodeNameFromObject(wg.get(), referenceNode);
    else if (wg.getNodeName())
        name = wg.getNodeName();
    block.writeline("\"%s\" %s %s %s %s %s //wgname length h_angle v_angle resfactor joint_method\n", name.Chars(),
                    length.Write().Chars(), h_angle.Write().Chars(), v_angle.Write().Chars(),
                    resfactor.Write().Chars(), joint_method.Write().Chars());
    if (TextBlock* z = settings.WriteTB()) block.Append(*z);
    block.writeline("// LHS rtRegList follows\n");
    TextBlock regions;
    lhsRegions.WriteTB(regions);
    block.Append(regions);
    block.writeline("// RHS rtRegList follows\n");
    // Emptied between the lists, or the left regions would be written again with the right ones.
    regions = TextBlock();
    rhsRegions.WriteTB(regions);
    block.Append(regions);
    block.EndWrite();
    if (wg && evlist) evlist->SaveState();
    return true;
}

bool SVbend::ReadTB(TextBlock& block)
{
    // A block of another type is refused before anything is reset, so the bend keeps its state in
    // that case.
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    ResetReadState();
    if (!block.IsVersion(1, 0, 1)) {
        // Reading on would leave a default bend that a save writes over
        // the newer one.
        SyntaxErrVersion(block);
        zrerr().set("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                    block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    if (const char* l = block.gets()) {
        const std::string line = wgTrimmed(l);
        char name[1024] = "";
        int used = 0;
        bool named = false;
        // The %n is reached after the closing quote has matched, so used > 0 proves a complete
        // name. An empty pair of quotes fails here, because the set needs at least one character,
        // and is taken by the second pattern, which sets used to 2.
        if (std::sscanf(line.c_str(), "\"%1023[^\"]\"%n", name, &used) >= 1 && used > 0) {
            named = true;
        } else {
            used = 0;
            std::sscanf(line.c_str(), "\"\"%n", &used);
        }
        ZRString rest(line.c_str() + used);
        // A missing field would read as an unset parameter: each one must
        // be there before the comment, and none after the last.
        auto present = [&rest]() {
            const char* p = rest.Chars();
            while (*p == ' ' || *p == '\t') ++p;
            return *p && !(p[0] == '/' && p[1] == '/');
        };
        // Each Read takes its field off the front of rest, so the order of the chain is the order
        // in the line, and the last test refuses surplus fields.
        const bool all = present() && length.Read(ns, rest) && present() && h_angle.Read(ns, rest) && present() &&
                         v_angle.Read(ns, rest) && present() && resfactor.Read(ns, rest) && present() &&
                         joint_method.Read(ns, rest) && !present();
        if (!all) {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            SyntaxErr("format required: \"wgname\" length h_angle v_angle resfactor joint_method\n");
        }
        // Just the name is kept; relink looks up the guide, as the project may not be complete
        // while reading.
        wg = nullptr;
        if (named) wg.setNodeName(name);
    }
    if (block.IsVersion(1, 1, -1)) {
        TextBlock z;
        if (z.LoadBlock(block)) {
            settings.ReadTB(ns, z);
            hasSettings = true;
        }
    } else {
        // Tells relink to take the settings from the guide's mode list.
        hasSettings = false;
    }
    RTregionList* lists[2] = {&lhsRegions, &rhsRegions};
    const char* missing[2] = {"could not load LHS rtRegList\n", "could not load RHS rtRegList\n"};
    for (int i = 0; i < 2; ++i) {
        lists[i]->unalloc();
        lists[i]->SetNameSpace(ns);
        TextBlock r;
        if (r.LoadBlock(block))
            lists[i]->ReadTB(r);
        else
            SyntaxErr("%s", missing[i]);
    }
    block.EndRead();
    // Also false if an error was already pending or if one of the parts above raised one.
    return !zrerr();
}

// --------------------------------------------------------------- publishing

void SVbend::GetBounds(std::vector<zrBound>& out)
{
    // A bend turns along its length: at no length its slices are bare
    // tilted interfaces, which make power.
    out.push_back(zrBoundOf(length, "length", 1e-3, svMaxLength));
    // The range covers the four overlap methods that OnPublish lists.
    out.push_back(zrBoundOf(joint_method, "joint_method", 0, 3));
    // The slices grow with the angle and the resolution factor.
    out.push_back(zrBoundOf(h_angle, "h_angle", -svMaxTurn, svMaxTurn));
    out.push_back(zrBoundOf(v_angle, "v_angle", -svMaxTurn, svMaxTurn));
    out.push_back(zrBoundOf(resfactor, "resfactor", 0, 100));
}

void SVbend::OnPublish()
{
    PublishContainerParameter<double> cl(length), ch(h_angle), cv(v_angle), cr(resfactor);
    PublishContainerParameter<int> cj(joint_method);
    PublishObj("length", cl, "[um] bend length", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // The guide is published through its project node when it has one, otherwise as the bare
    // object.
    if (wg) {
        zrProjectNode* n = wg->getOwner();
        if (n)
            PublishVar("wg", *static_cast<ZRObject*>(n), "waveguide crossection", false, nullptr);
        else
            PublishVar("wg", *static_cast<ZRObject*>(wg.get()), "waveguide crossection", false, nullptr);
    }
    PublishObj("h_angle", ch, "[deg] total horizontal angle", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("v_angle", cv, "[deg] total vertical angle", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("joint_method", cj,
               "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete", false, nullptr,
               nullptr, 0, nullptr, nullptr, nullptr);
    PublishObj("resfactor", cr, "resolution factor", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // The settings join the bend's name space when it has a real one; ZRNS_OWN is a marker and
    // must not be handed on.
    if (zrNameSpace* ns = GetNameSpace(); ns && ns != ZRNS_OWN) {
        settings.mlp.SetNameSpace(ns);
        settings.svp.SetNameSpace(ns);
    }
    PublishVar("mlp", settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", settings.svp, "solver parameters", false, nullptr);
    zrPublishCommand(this, "pastewg", "(): paste wg from clipboard", [](SVbend* s, ZRCommandArgList&) -> ZRCommandElt {
        WGuide* g = wgClipboardGuideFor(svContextDevice(s));
        if (!g) return BendNoValue();
        s->SetWG(g);
        if (!zrerr()) RaisePropChanged(s->getEventNode());
        return BendNoValue();
    });
    zrPublishCommand(this, "setwg", "(wgname): set wg", [](SVbend* s, ZRCommandArgList& a) -> ZRCommandElt {
        const ZRString name(static_cast<const char*>(a[1]));
        if (zrerr()) return BendNoValue();
        SVelement* top = s;
        // Climbs to the nearest element that has a project node, because a bend inside a device
        // has none and names are looked up relative to a node. The depth limit ends the climb even
        // if the parent links form a ring.
        for (int depth = 0; top->getParent() && !top->getOwner() && depth < 256; ++depth) top = top->getParent();
        WGuide* g = FindWGuideByName(name.Chars(), top->getOwner());
        if (zrerr()) return BendNoValue();
        if (!g) {
            zrerr().set("could not find waveguide %s", name.Chars());
            return BendNoValue();
        }
        s->SetWG(g);
        if (!zrerr()) RaisePropChanged(s->getEventNode());
        return BendNoValue();
    });
    // Calls SVsection directly and so passes over SVperiodic's publishing.
    SVsection::OnPublish();
}
