/*
 * Models a straight stretch of waveguide in a propagation device: a bound cross-section plus a
 * length, whose modes come from the section's own mode list or are borrowed from another section.
 * Reading a text block stores just the guide's name; relink later resolves it, binds the mode list
 * to the guide and hooks the settings to the device's. An update then runs through the evaluator,
 * which passes the settings to the list during the dependency walk and afterwards builds the S
 * matrix from the propagation constants and the length. The field methods combine the same modes
 * with the amplitudes entering at both ends, so they need an evaluated section. Guide and mode
 * source are tracked by events, and both links are dropped when their target dies.
 */
#include "tessolan/propagation/svwgsection.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVWGsection::cinfo_SVWGsection("SVWGsection", &SVsection::cinfo_SVsection, nullptr,
                                           SVWGsection::CreateObject);
// Blocks are written under this version. ReadTB matches the type alone and judges the version
// itself, so that a newer block gets its own message.
const TBlockSig SVWGsection::tbSig = {"SVWGsection", 1, 1};

namespace {

// Listener tags: events of the bound waveguide and of the mode-list source.
enum { TAG_GUIDE = 1, TAG_SOURCE = 2 };

const char* const kNoModes =
    "wgEVlist: no active modes found\nCheck that the ZIDOD parameters are sensible,\nthat ZIDOD-Options/autoRun "
    "is enabled\nor try a /utils/reset0\n";

// Ownership moves to the derived pointer after the cast has succeeded. On a failed cast the made
// object is destroyed and null returned, which is why the users of evlist test it first.
std::unique_ptr<wgEVlistImpl> NewOwnList()
{
    std::unique_ptr<wgEVlist> made = wgNewEVlist();
    wgEVlistImpl* impl = dynamic_cast<wgEVlistImpl*>(made.get());
    if (!impl) return nullptr;
    made.release();
    return std::unique_ptr<wgEVlistImpl>(impl);
}

ZRCommandElt NoValue() { return ZRCommandElt(); }

// Null counts as an empty name, since strcasecmp must not be given null.
bool SameNameNoCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

// Passes unless the waveguide's database is set and differs from the
// element's.
bool MaterbaseConsistent(WGuide* g, SVelement* e)
{
    wgEVlist* gl = g ? g->getEVlist() : nullptr;
    Materbase* w = gl ? gl->GetMaterbase() : nullptr;
    Materbase* d = e->GetMaterbase();
    // The databases are compared by address, so two objects loaded from one file count as
    // different. An element without a database fails against a guide that has one.
    if (!w || w == d) return true;
    zrerr().set("SORVANTE material database %s is inconsistent with waveguide database %s\n",
                d ? d->fileName.c_str() : "NULL", w->fileName.c_str());
    return false;
}

}  // namespace

ZRObject* SVWGsection::CreateObject() { return new SVWGsection; }

SVWGsection::SVWGsection() : length(1.0), evlist(NewOwnList())
{
    settings.svp.lambda = wgDefaultLambda;
    settings.svp.hcurv = 0.0;
    settings.svp.solvid = 0;
    settings.svp.buff = "";
    settings.MayInherit();  // linked into a device, they follow the device's
    // Shared with ReadTB, so a new section and one about to be read start alike. Wavelength, hcurv
    // and buff are not among the values it resets. It needs evlist, which the initializer list has
    // already made.
    ResetReadState();
}

zrClassInfo* SVWGsection::getClassInfo() const { return &cinfo_SVWGsection; }

SVWGsection::~SVWGsection()
{
    // Sections that use this one's modes let go of it first.
    getEventNode().RaiseEvent(SVEVT_ELEMENT_DYING, this, nullptr);
    // Stops listening to the source whose modes this section borrowed.
    SetEVlistSource(nullptr);
    if (wg) getEventNode().RemoveSource(wg->getEventNode());
    // The list was given the guide in SetWG, so it is destroyed here, before the members go in
    // their own order.
    evlist.reset();
}

void SVWGsection::ResetReadState()
{
    length = 1.0;
    SetEVlistSource(nullptr);
    settings.svp.solvid = 0;
    // A section made in code counts as having its own settings. ReadTB clears this flag and sets
    // it again when the block carries settings; left false, it makes relink take the waveguide's.
    hasSettings = true;
    // The integer settings follow those of the device the section joins.
    zrNameSpace* ns = GetNameSpace();
    for (zrParameter<int>* p : {&settings.mlp.nx, &settings.mlp.ny, &settings.mlp.maxnmodes,
                                &settings.mlp.mintefrac, &settings.mlp.maxtefrac, &settings.mlp.speed})
        p->SetExpression(ns, "");
    NameStateFile();
}

void SVWGsection::NameStateFile()
{
    // Repeated after the list is bound to a guide or copied, so that its state file stays tied to
    // this section's handle whatever those calls leave in the list.
    if (evlist) evlist->setSFHandle(sfHandle, "wgevlist");
}

// ------------------------------------------------------------------ binding

void SVWGsection::SetWG(WGuide* guide)
{
    // Must come before wg is overwritten, as the old guide is reached through it. Setting the same
    // guide again ends with one subscription, and null leaves section and list unbound. No change
    // is announced here: callers raise it themselves.
    if (wg) getEventNode().RemoveSource(wg->getEventNode());
    wg = guide;
    if (evlist) {
        evlist->SetWGuide(guide, GetMaterbase());
        NameStateFile();
    }
    if (wg) getEventNode().ListenTo(wg->getEventNode(), 0, TAG_GUIDE);
}

void SVWGsection::SetEVlistSource(SVsection* source)
{
    // Returning early for an unchanged source keeps the section from subscribing to it twice.
    if (source == evlistSource) return;
    if (evlistSource) getEventNode().RemoveSource(evlistSource->getEventNode());
    evlistSource = source;
    if (source) getEventNode().ListenTo(source->getEventNode(), 0, TAG_SOURCE);
}

// Tells whether an element borrows its modes. The two classes offer the same accessor separately,
// so the type is tested before each cast; null and other elements give false.
bool HasEVlistSource(SVelement* s)
{
    if (!s) return false;
    if (s->IsKindOf(SVWGsection::getStaticClassInfo())) return static_cast<SVWGsection*>(s)->GetEVlistSource();
    if (s->IsKindOf(SVbend::getStaticClassInfo())) return static_cast<SVbend*>(s)->GetEVlistSource();
    return false;
}

void SVWGsection::relink(zrProjectNode* node)
{
    ++bindings;
    if (const char* name = wg.getNodeName()) {
        // Copied because the characters come from the reference that is assigned a few lines
        // below.
        const std::string n(name);
        WGuide* found = FindWGuideByName(n.c_str(), node);
        // A missing guide is not an error here: loading goes on with no guide, and the evaluator
        // reports it when the section is calculated.
        if (!found) wlprintf("could not find node %s\n", n.c_str());
        wg = found;
    }
    SVnodeContext* ctx = SVgetNodeContext(node);
    if (wg) {
        if (!hasSettings) {
            // An old block carried no settings: the waveguide's own are taken.
            if (wgEVlistImpl* gl = dynamic_cast<wgEVlistImpl*>(wg->getEVlist())) settings = gl->GetSettings();
            WGuideNode* wn = dynamic_cast<WGuideNode*>(wg->getOwner());
            // A device that names no database yet takes that of the guide's node, so the first
            // such section to be relinked decides. A node database called "null", in whatever
            // case, counts as none. This precedes the binding of the list below, which asks for
            // the database.
            if (ctx && ctx->IsDeviceNode() && ctx->MaterbaseName().Empty() && wn) {
                const ZRString& db = wn->getMaterialFileName();
                if (!db.Empty() && !SameNameNoCase(db.Chars(), "null")) ctx->SetMaterialDatabase(db.Chars());
            }
            hasSettings = true;
        }
        if (evlist) {
            evlist->SetWGuide(wg.get(), GetMaterbase());
            NameStateFile();
        }
        // Relinking can happen more than once or follow SetWG; removing first avoids a second
        // subscription and with it doubled events.
        getEventNode().RemoveSource(wg->getEventNode());
        getEventNode().ListenTo(wg->getEventNode(), 0, TAG_GUIDE);
        // Comes after the list has its guide and its state-file name, both of which say what is to
        // be loaded.
        if (evlist) evlist->LoadState();
    }
    // Applies with or without a guide, so that a section bound later already follows the device's
    // temperature and settings.
    if (ctx && ctx->IsDeviceNode()) {
        FollowNodeTemperature(node);
        settings.SetParent(&ctx->DeviceZidod());
    }
}

void SVWGsection::OnEvent(zrEvent& event, int tag)
{
    // The event's object is compared with wg, so the deletion of some other object does not unbind
    // the guide.
    if (tag == TAG_GUIDE && event.id == ZREVT_OBJDELETING && wg &&
        static_cast<ZRObject*>(event.data1) == static_cast<ZRObject*>(wg.get())) {
        SetWG(nullptr);
        // SetWG is silent, so whatever depends on this section is told here that it has lost its
        // guide.
        RaisePropChanged(getEventNode());
    } else if (tag == TAG_SOURCE && evlistSource &&
               (event.id == SVEVT_ELEMENT_DYING || event.id == ZREVT_PROPCHANGED)) {
        // A mere change of the source ends the sharing just as its death does. The section then
        // works with its own list until a source is set again.
        SetEVlistSource(nullptr);
    }
    SVsection::OnEvent(event, tag);
}

void SVWGsection::OnMessage(ZRMessage& message)
{
    if (message.kind == 4) {
        settings.mlp.autorun = true;
        return;
    }
    if (message.kind == SVMSG_LAMBDA && message.data) {
        const double lambda = *static_cast<const double*>(message.data);
        // Written to the list as well, because the list holds its own copy, which is otherwise
        // renewed in the evaluator's dependency walk. Messages handled here do not reach the base
        // class, while one without data does.
        settings.svp.lambda = lambda;
        if (evlist) evlist->svp.lambda = lambda;
        return;
    }
    SVsection::OnMessage(message);
}

// ------------------------------------------------------------------ queries

void SVWGsection::GetOffsets(double& x, double& y, double& a3, double& a4, double) { x = y = a3 = a4 = 0; }
double SVWGsection::GetLength() { return length.GetValue(); }
Updatable* SVWGsection::GetEvaluator() { return &evaluator; }

bool SVWGsection::MaterialsLosslessIsotropic() { return wg && wg->IsLossless() && wg->IsIsotropic(); }

zrRefPtr<WGuide> SVWGsection::GetWG(double) { return wg; }

wgEVlistImpl* SVWGsection::getLhsEVlist()
{
    // The source takes precedence and may itself borrow, so the call can pass along a chain of
    // sections. Evaluation and field methods come through here, which lets a borrowing section use
    // foreign modes with its own length.
    if (evlistSource) return evlistSource->getLhsEVlist();
    return evlist.get();
}
// The cross-section is the same along the whole length, so both ends share one list.
wgEVlistImpl* SVWGsection::getRhsEVlist() { return getLhsEVlist(); }
wgZidodParms* SVWGsection::getLhsMLP() { return &settings.mlp; }
wgZidodParms* SVWGsection::getRhsMLP() { return &settings.mlp; }
const wgSolverParms* SVWGsection::getLhsSVP() { return &settings.svp.FindActive(); }
const wgSolverParms* SVWGsection::getRhsSVP() { return getLhsSVP(); }
RTregionList* SVWGsection::getLhsRTregList() { return &lhsRegions; }
RTregionList* SVWGsection::getRhsRTregList() { return &rhsRegions; }

void SVWGsection::getLhsSize(double& w, double& h)
{
    // An unbound section reports zero size, so the outputs are set in any case.
    w = h = 0;
    if (wg) wg->GetSize(w, h);
}
void SVWGsection::getRhsSize(double& w, double& h) { getLhsSize(w, h); }

// --------------------------------------------------------------- evaluation

void SVWGsection::OnDeclareChildren(DepTreeEvent& event)
{
    if (evlist) event.DeclareChild(evlist.get());
}

void SVWGsectionEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVWGsection* s = owner;
    wgEVlistImpl* own = s->OwnEVlist();
    if (own) {
        // The walk doubles as the hand-over of settings: the list must have them before it is
        // declared below, or a changed setting would go unnoticed in this walk.
        own->SetSettings(s->settings);
        own->svp.lambda = s->settings.svp.lambda.GetValue();
    }
    CheckSum* c = getEvtCsum(event);
    SVsection* source = s->GetEVlistSource();
    if (source) {
        // The device brings the source up to date before this section.  A
        // section that shares modes leaves its own list out of every walk:
        // that list is never updated while it shares, and reaching it made
        // the section, its device and everything built on them answer out
        // of date right after an update.
        if (c) {
            // A checksum recorded for the source is preferred; failing that, the current one of
            // its list's propagation constants is used.
            if (const CheckSum* known = s->GetSourceCheckSum())
                c->Append(*known);
            else if (wgEVlistImpl* l = source->getLhsEVlist())
                c->Append(l->synthBetas.getCurrCheckSum());
            // Marks the sum as that of a borrowing section, so that taking up or dropping a source
            // changes it.
            c->Append(true);
        }
    } else if (own) {
        event.DeclareChild(&own->synthBetas);
    }
    // The length enters the section's sum and not the list's, so changing it alone rebuilds the S
    // matrix without asking for new modes.
    if (c) c->Append(s->length.GetValue());
}

void SVWGsectionEvaluator::OnEvaluate()
{
    SVWGsection* s = owner;
    // Constructed before the first return, so that its destructor runs on each way out of the
    // evaluation, the failing ones included.
    const SVUnsetOnError unset(*s);
    if (zrerr()) return;
    s->AnnounceEvaluation("SVWGsection");
    zrRefPtr<WGuide> g = s->GetWG();
    if (!g) {
        // An error already raised while fetching the guide is kept, being more specific than this
        // one.
        if (!zrerr()) zrerr().set("waveguide cross section not set!\n");
        return;
    }
    if (!MaterbaseConsistent(g.get(), s)) return;
    wgEVlistImpl* l = s->getLhsEVlist();
    Array1d<wgEval*> modes;
    if (l) l->getActiveEVs(modes);
    // An array that was never allocated has no dimension to ask for and counts as no modes, as
    // does a null list.
    const int n = modes.alloced() ? modes.get_dim() : 0;
    if (n == 0) {
        zrerr().set("%s", kNoModes);
        return;
    }
    Vector<std::complex<double>> betas(n);
    // betas counts from 1 while modes has its own lower bound. With a lower bound of 0 and n = 3,
    // i = 1..3 reads modes[0..2]. The order fixes which row of the S matrix belongs to which mode.
    for (int i = 1; i <= n; ++i) betas[i] = modes[modes.get_lbd() + i - 1]->GetBetaWithLoss();
    s->smat.SetPropagation(betas, s->length.GetValue(), -1);
}

// ----------------------------------------------------------------- profiles

void SVWGsection::getXYfield(wgVMProfile& out, Vector<std::complex<double>>& fwd, Vector<std::complex<double>>& bwd,
                             zrRefPtr<WGuide>& guide, const Vector<std::complex<double>>& Clf,
                             const Vector<std::complex<double>>& Crb, int type, double z)
{
    // Set before the test, so that the caller sees a null guide for an unbound section; out is
    // then left as it was.
    guide = wg;
    if (!wg) return;
    const wgProfileGrid g =
        wgGetProfileGrid(*wg, *getLhsSVP(), settings.mlp.nx.GetValue(), settings.mlp.ny.GetValue());
    buildXYprofile(out, g, fwd, bwd, getLhsEVlist(), length.GetValue(), Clf, Crb, type, z);
    if (zrerr()) return;
    out.components = WG_CPT_ALL;
    out.bidirectional = type == SV_FIELD_TOTAL;
}

void SVWGsection::getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list,
                             const Vector<std::complex<double>>& Clf, const Vector<std::complex<double>>& Crb,
                             uint32_t code, int type, int n, int direction, bool cut, double cutOffset)
{
    svLogVZentry("getVZfield", Clf, Crb);
    // A section without its guide has nothing to sample, as one of no length.
    const double L = wg ? length.GetValue() : 0.0;
    // A section without guide has L = 0 here. The later uses of wg without a null test rely on
    // such a length being turned away at this point.
    if (!svZProfileStarts(rmin, rmax, L, n, direction)) return;
    list.append(PlotDataElt());
    // The list counts from 1, so this is the record just appended. It is filled in place, and
    // erased again on the paths that give up, so no half-filled record stays behind.
    PlotDataElt& rec = list[list.size()];
    rec.field1.alloc(0, n);
    rec.field2.alloc(0, n);
    // There are n steps but n + 1 profiles: L = 10 and n = 5 give s = 2 and profiles at 0, 2, 4,
    // 6, 8 and 10.
    const double s = L / n;
    int g = 0;
    for (int i = 0; i <= n; ++i) {
        g = BuildSectionVZprofile(rec.field1[i], rec.field2[i], getLhsEVlist(), L, Clf, Crb, code, type, direction,
                                  cut, cutOffset, i * s);
        if (wgRunStep() || g == 0) {
            list.erase(list.size());
            return;
        }
        GetProfileRange(rmin, rmax, rec.field1[i], rec.field2[i], g);
    }
    // g counts the arrays the sampler filled; with one, the second field holds nothing and is
    // released.
    if (g < 2) rec.field2.unalloc();
    double W = 0, H = 0;
    wg->GetSize(W, H);
    const double S = direction == 1 ? W : H;
    const int m = rec.field1[0].get_ubd();
    rec.xaxis.alloc(0, m);
    // Positions are centred on the guide: S = 8 and m = 4 give -4, -2, 0, 2 and 4. A single sample
    // (m = 0) skips the division and lies at -S/2.
    for (int i = 0; i <= m; ++i) rec.xaxis[i] = float((m > 0 ? double(i) / m * S : 0) - S / 2);
    rec.zaxis.alloc(0, n);
    for (int i = 0; i <= n; ++i) rec.zaxis[i] = float(i * s);
}

// Draws the material profile instead of a field. Since the guide does not change along z, one
// averaged line is computed and shown at both z = 0 and z = L; nz takes part in the starting check
// alone.
void SVWGsection::getXZYZprofile(float& rmin, float& rmax, List<PlotDataElt>& list, int code, int nx, int ny, int nz,
                                 int direction, bool line, double c)
{
    const double L = wg ? length.GetValue() : 0.0;
    if (!svZProfileStarts(rmin, rmax, L, nz, direction)) return;
    list.append(PlotDataElt());
    PlotDataElt& rec = list[list.size()];
    rec.field1.alloc(0, 1);
    const bool imaginary = code > 3;
    // Codes above 3 ask for the imaginary part of the component three lower: code 5 is the
    // imaginary part of component 2, code 2 its real part.
    const int component = imaginary ? code - 3 : code;
    // The materials must be set to the section's wavelength before the grid is sampled.
    wg->Prepare(getLhsSVP()->lambda.GetValue(), GetMaterbase());
    if (zrerr()) return;
    double W = 0, H = 0;
    wg->GetSize(W, H);
    wgSampleGrid g;
    g.nx = nx;
    g.ny = ny;
    g.x1 = W;
    g.y1 = H;
    if (line && direction == 1) {
        g.ny = 1;
        // Shrinks the grid to one row, with c measured from the guide's centre: H = 4 and c = 0.5
        // sample at y = 2.5. The averaging below then has a single row to work on.
        g.y0 = g.y1 = H / 2 + c;
    } else if (line) {
        g.nx = 1;
        g.x0 = g.x1 = W / 2 + c;
    }
    Array2d<float> a;
    const bool ok =
        wgSampleRixArray(*wg, a, g, imaginary, component, false) && AverageProfile2D(rec.field1[0], a, direction);
    if (wgRunStep() || !ok) {
        list.erase(list.size());
        return;
    }
    rec.field1[1] = rec.field1[0];
    // The second profile just fills the argument; the count of 1 says that one array matters.
    GetProfileRange(rmin, rmax, rec.field1[0], rec.field1[1], 1);
    const double S = direction == 1 ? W : H;
    const int m = rec.field1[0].get_ubd();
    rec.xaxis.alloc(0, m);
    for (int i = 0; i <= m; ++i) rec.xaxis[i] = float((m > 0 ? double(i) / m * S : 0) - S / 2);
    rec.zaxis.alloc(0, 1);
    rec.zaxis[0] = 0;
    rec.zaxis[1] = float(L);
}

void SVWGsection::getZsequence(Array2d<std::complex<double>>& total, Array2d<std::complex<double>>& fwd,
                               Array2d<std::complex<double>>& bwd, const Vector<std::complex<double>>& Clf,
                               const Vector<std::complex<double>>& Crb, double z0, int count, double x, double y,
                               double dz)
{
    if (!wg || zrerr()) return;
    Vector<std::complex<double>> Cb0, outRight;
    // Callers give the backward amplitudes entering at the right end, while buildZseqinXY is
    // handed those at the left. The S matrix carries them across, so it must be up to date;
    // outRight is not needed.
    calcOutputVectors(smat, Cb0, outRight, Clf, Crb);
    if (zrerr()) return;
    double W = 0, H = 0;
    wg->GetSize(W, H);
    CStensor eps;
    {
        // The materials at the section's wavelength.
        wg->Prepare(getLhsSVP()->lambda.GetValue(), GetMaterbase());
        if (zrerr()) return;
        wgGetRixWorkSp ws;
        // x and y are measured from the guide's centre, the guide's own coordinates from its
        // corner: W = 6 and x = -1 give 2.
        wg->GetEpsAt(eps, W / 2 + x, H / 2 + y, ws);
        // Returned before the error check, so that a failed lookup gives the workspace back too.
        wg->FreeWorkSpace(ws);
    }
    if (zrerr()) return;
    const std::complex<double> e[3] = {eps.xx, eps.yy, eps.zz};
    buildZseqinXY(total, fwd, bwd, getRhsEVlist(), length.GetValue(), Clf, Cb0, z0, count, dz, x, y, e, e);
}

// ------------------------------------------------------------------- mixing

void SVWGsection::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    // Must pass before the casts below, which trust the elements to be of this class.
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVWGsection* sa = static_cast<SVWGsection*>(a);
    SVWGsection* sb = static_cast<SVWGsection*>(b);
    const double wz = w.defaultWeight;
    // Linear in the default weight: lengths 10 and 20 with weight 0.25 give 12.5.
    length = sa->length.GetValue() + (sb->length.GetValue() - sa->length.GetValue()) * wz;
    zrRefPtr<WGuide> ga = sa->GetWG(), gb = sb->GetWG();
    // The mix is written into this section's own guide, so that guide must be a separate object
    // from both sources; otherwise mixing would alter the section it came from. The two sources
    // may share one guide.
    if (!wg || !ga || !gb || wg.get() == ga.get() || wg.get() == gb.get()) {
        CodeError("SVWGsection::SetToWeighted 2", "svdevice", __LINE__);
        return;
    }
    wg->SetToWeighted(*ga, *gb, w, true);
    if (zrerr()) return;
    const double ha = sa->settings.svp.hcurv.GetValue(), hb = sb->settings.svp.hcurv.GetValue();
    settings.svp.hcurv = ha + (hb - ha) * wz;
    // Regions follow the guide and the curvature; the right list is mixed once the left one has
    // succeeded.
    lhsRegions.SetToWeighted(sa->lhsRegions, sb->lhsRegions, w);
    if (!zrerr()) rhsRegions.SetToWeighted(sa->rhsRegions, sb->rhsRegions, w);
}

// ------------------------------------------------------------------ copying

void SVWGsection::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVWGsection& s = static_cast<const SVWGsection&>(source);
    length.CopyFrom(GetNameSpace(), s.length);
    temperature.CopyFrom(GetNameSpace(), s.temperature);
    // The borrowed source is not carried over: the copy uses its own list until a source is set
    // for it.
    SetEVlistSource(nullptr);
    settings = s.settings;
    lhsRegions.CopyFrom(GetNameSpace(), s.lhsRegions);
    rhsRegions.CopyFrom(GetNameSpace(), s.rhsRegions);
    hasSettings = s.hasSettings;
    // Precedes SetWG, which then binds the copied list to the copy's own guide instead of the
    // original's.
    if (evlist && s.evlist) evlist->CopyFrom(*s.evlist);
    // The copy list is consulted first, so that sections sharing a guide can share its copy as
    // well.
    SetWG(static_cast<WGuide*>(s.wg.FindOrCreateCopy(list, GetNameSpace())));
    // SetWG has just given the list this section's database; the original list's is put back here.
    if (evlist && s.evlist) evlist->SetMaterbase(s.evlist->GetMaterbase());
    NameStateFile();
}

// --------------------------------------------------------------------- text

bool SVWGsection::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(tbSig, block.getName());
    ZRString name;
    // The name is formed relative to the reference node. An unresolved reference writes the name
    // it still holds, so saving does not lose the link.
    if (wg) name = getProjNodeNameFromObject(wg.get(), referenceNode);
    else if (wg.getNodeName()) name = wg.getNodeName();
    block.writeline("\"%s\" %s  // \"wgfilename\" length\n", name.Chars(), length.Write().Chars());
    if (TextBlock* z = settings.WriteTB()) block.Append(*z);
    block.writeline("// LHS rtRegList follows\n");
    TextBlock regions;
    lhsRegions.WriteTB(regions);
    block.Append(regions);
    block.writeline("// RHS rtRegList follows\n");
    // Starts from a fresh block, or the left regions would be written a second time with the right
    // ones. ReadTB tells the two lists apart by their order.
    regions = TextBlock();
    rhsRegions.WriteTB(regions);
    block.Append(regions);
    block.EndWrite();
    // Writing the text also saves the modes' state, which lies outside the block.
    if (wg && evlist) evlist->SaveState();
    return true;
}

bool SVWGsection::ReadTB(TextBlock& block)
{
    // Accepts the type in any version. A block of another type returns false before the section
    // has been touched.
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    ResetReadState();
    if (!block.IsVersion(1, 0, 1)) {
        // Reading on would leave default sections that a save writes over
        // the newer ones.
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        zrerr().set("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                    block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        // Closes the read begun above on this early way out too.
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    if (const char* l = block.gets()) {
        const std::string line(l);
        char name[1024] = "";
        int used = 0;
        bool named = false;
        // The %n count is stored when the closing quote has matched, so an unclosed name leaves
        // used at 0 and is refused. For "wg1" 2.5 the name is wg1, used is 5 and the rest holds
        // the length. The width 1023 leaves room for the terminator.
        if (std::sscanf(line.c_str(), "\"%1023[^\"]\"%n", name, &used) >= 1 && used > 0) {
            named = true;
        } else {
            used = 0;
            // The %[ conversion needs at least one character, so an empty name fails above. Here
            // its two quotes are skipped (used = 2) and the section stays unnamed; a line without
            // quotes is read as a length from its start.
            std::sscanf(line.c_str(), "\"\"%n", &used);
        }
        ZRString rest(line.c_str() + used);
        const bool lengthRead = length.Read(ns, rest);
        // The length and nothing after it: "3 3" is no length 3.
        if ((!named && !lengthRead) || (lengthRead && !wgLineEnds(rest.Chars()))) {
            std::string shown(line);
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
            SyntaxErr("syntax error in SVWGsection data:\n%s\n", shown.c_str());
            SyntaxErr("format required: \"wgfilename\" length\n");
        }
        wg = nullptr;
        // Stores the name alone; relink finds the guide once the project node is known.
        if (named) wg.setNodeName(name);
    }
    hasSettings = false;
    {
        // Version 1.1 carries the section's solver settings; old files
        // opened through the format conversion carry them under 1.0.
        const unsigned pos = block.getPosn();
        TextBlock z;
        const bool loaded = z.LoadBlock(block);
        if (loaded && (block.IsVersion(1, 1, -1) || z.IsType("zidod_parms"))) {
            settings.ReadTB(ns, z);
            hasSettings = true;
        } else if (!block.IsVersion(1, 1, -1)) {
            // In a 1.0 block that carries no settings, the block just loaded may already be the
            // left region list, so it is handed back to be read again below.
            block.setPosn(pos);
        }
    }
    RTregionList* lists[2] = {&lhsRegions, &rhsRegions};
    const char* missing[2] = {"could not load LHS rtRegList\n", "could not load RHS rtRegList\n"};
    for (int i = 0; i < 2; ++i) {
        // Emptied first, so that reading into a used section does not add to old regions. A list
        // that cannot be loaded is reported and leaves this side empty, and the other side is
        // still tried.
        lists[i]->unalloc();
        lists[i]->SetNameSpace(ns);
        TextBlock r;
        if (r.LoadBlock(block))
            lists[i]->ReadTB(r);
        else
            SyntaxErr("%s", missing[i]);
    }
    block.EndRead();
    return !zrerr();
}

// --------------------------------------------------------------- publishing

void SVWGsection::GetBounds(std::vector<zrBound>& out) { out.push_back(zrBoundOf(length, "length", 0, svMaxLength)); }

void SVWGsection::OnPublish()
{
    PublishContainerParameter<double> cl(length);
    PublishObj("length", cl, "[um] length of section", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (zrNameSpace* ns = GetNameSpace(); ns && ns != ZRNS_OWN) {
        // Done before the two parameter sets are published, so that they are already tied to the
        // section's name space.
        settings.mlp.SetNameSpace(ns);
        settings.svp.SetNameSpace(ns);
    }
    PublishVar("mlp", settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", settings.svp, "solver parameters", false, nullptr);
    if (wg) {
        zrProjectNode* n = wg->getOwner();
        // A guide held by a project node is published through that node, a free one directly; both
        // appear under the same name.
        if (n)
            PublishVar("wg", *static_cast<ZRObject*>(n), "waveguide crossection", false, nullptr);
        else
            PublishVar("wg", *static_cast<ZRObject*>(wg.get()), "waveguide crossection", false, nullptr);
    }
    zrPublishCommand(this, "pastewg", "(): paste wg from clipboard",
                     [](SVWGsection* s, ZRCommandArgList&) -> ZRCommandElt {
                         WGuide* g = wgClipboardGuideFor(svContextDevice(s));
                         // Nothing suitable on the clipboard leaves the section unchanged, without
                         // an error.
                         if (!g) return NoValue();
                         s->SetWG(g);
                         if (!zrerr()) RaisePropChanged(s->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "setwg", "(wgname): set wg", [](SVWGsection* s, ZRCommandArgList& a) -> ZRCommandElt {
        const ZRString name(static_cast<const char*>(a[1]));
        if (zrerr()) return NoValue();
        SVelement* top = s;
        // A nested section has no project node of its own, so this climbs to the nearest ancestor
        // that has one, from where the name is looked up. The depth limit ends the climb even if
        // the parents form a loop.
        for (int depth = 0; top->getParent() && !top->getOwner() && depth < 256; ++depth) top = top->getParent();
        WGuide* g = FindWGuideByName(name.Chars(), top->getOwner());
        if (zrerr()) return NoValue();
        if (!g) {
            zrerr().set("could not find waveguide %s", name.Chars());
            return NoValue();
        }
        s->SetWG(g);
        // Announced after a successful binding, as SetWG does not do it.
        if (!zrerr()) RaisePropChanged(s->getEventNode());
        return NoValue();
    });
    SVsection::OnPublish();
}

// Transfers the solver and mode-search parameters of the guide's own list through the setters,
// where relink assigns the whole settings object. A null guide, or one with another kind of list,
// leaves settings alone.
void svTakeGuideListSettings(wgZidodSettings& settings, WGuide* g)
{
    if (wgEVlistImpl* gl = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr) {
        const wgZidodSettings own = gl->GetSettings();
        settings.SetSolverParms(own.svp);
        settings.SetZidodParms(own.mlp);
    }
}
