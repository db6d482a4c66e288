/*
 * Follows the modes of a waveguide while it changes, either from one guide to another or along a
 * project variable, and stores a mode list for each accepted x. Scan readies the start guide's
 * modes and hands the stepping to a mode finder, which reports back through OnScanStep; that
 * callback fills xdata and ydata, two arrays that are paired by index and must grow and shrink
 * together. ModeListAt and GenerateIntermediateWG then read those points, and between two of them
 * PolishBetween interpolates a mode and refines it on the guide at that place. Positions are
 * passed around as fractions of the way from xstart to xend, so the two must differ. The rest
 * saves and loads the results and the settings, and publishes the node's variables and commands.
 */
#include "tessolan/devices/wgscannode.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/devices/svvarkeeper.h"
#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wgtext.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrnodetype.h"
#include "zrcore/project/zrproject.h"

namespace {

ZRObject* MakeScanNode() { return new WGScanNode; }

// Largest mode count of a stored point: a damaged file cannot ask for more.
constexpr int kMaxPointModes = 1000;
// The mode-list class's record version with which mode records are written.
constexpr int32_t kEvalRecordVersion = 20;

// Put in as the error text by DoScan when a scan ends with wgSCAN_FAILED.
const char* const kScanHint =
    "try increasing the accuracy parameters for finding modes\n(e.g. (1d)nmode if you are using the FMM "
    "solver),\nalternatively alter the minstep frac;\nif using FDM or FEM solver try 'disabling polishing'\n";

// Null for a null guide and also for a guide without a list, so callers need to test just the one
// result.
wgEVlistImpl* ListOf(WGuide* g) { return g ? static_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

// Takes the text between the first two double quotes, after leading blanks, and ignores what
// follows: the line "wg1" //wgname1 gives wg1. There is no escape for a quote inside the text,
// which is why SetParam refuses names that hold one. On failure out keeps its old text.
bool ReadQuoted(const char* line, ZRString& out)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '"') return false;
    const char* q = std::strchr(p + 1, '"');
    if (!q) return false;
    out = ZRString(std::string(p + 1, size_t(q - p - 1)).c_str());
    return true;
}


}  // namespace

// ============================================================ EVlistPoint

void EVlistPoint::OnPublish()
{
    // A point without a list publishes no evlist item at all.
    if (evlist) {
        PublishContainerList<wgEval> c(*evlist);
        PublishObj("evlist", c, "list of eigenvalues", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    ZRObject::OnPublish();
}

// ============================================================ the node

zrClassInfo WGScanNode::cinfo_WGScanNode("WGScanNode", &wgProjectNode::cinfo_wgProjectNode, nullptr, MakeScanNode);
zrClassInfo* WGScanNode::getClassInfo() const { return &cinfo_WGScanNode; }

namespace {
// Carries a scan's outcome; its inputs are the updates of the mode lists
// of the guides it scans.
class WGScanRun : public Updatable {
public:
    explicit WGScanRun(WGScanNode* scanner) : node(scanner) {}

protected:
    // The guides are looked up at each call, not stored, so the inputs follow wgname1, wgname2 and
    // scannermode as they stand at that moment. In mode 1 FindEndItem gives null and the start
    // guide's list is the one input.
    void OnDeclareChildren(DepTreeEvent& event) override
    {
        // The lookups run with no error pending. Restore then brings back the earlier error and
        // drops whatever the lookups raised, so a name that finds nothing does not show up as a
        // failure here.
        svErrorAside aside;
        WGuideNode* a = node->FindStartItem(true);
        WGuideNode* b = node->FindEndItem(true);
        aside.Restore();
        // A missing guide, or one without a list, is passed over and simply adds no input.
        for (WGuideNode* g : {a, b})
            if (wgEVlistImpl* l = g ? ListOf(g->getGuide()) : nullptr) event.DeclareChild(&l->generator);
    }

private:
    WGScanNode* node;
};
}  // namespace

WGScanNode::WGScanNode() : scanRun(new WGScanRun(this))
{
    // Goes with OnLoadState, which turns away every version but 1; a change to the layout of the
    // state file has to change both places.
    mStateVersion = 1;
    tolerances.minstep = 0;
    std::strcpy(xlabel, "x-parameter");
    setSFHandle(sfHandler, "scandata");
}

WGScanNode::~WGScanNode() { ClearResults(); }

// Each point holds its list by a raw pointer, which is freed here before the point is erased.
// Lists count from 1, so the first entry is taken until none is left. A list handed out by
// ModeListAt is one of these and is gone after this call.
void WGScanNode::ClearResults()
{
    while (ydata.size() > 0) {
        delete ydata[1].evlist;
        ydata.erase(1);
    }
    xdata.unalloc();
}

// The start guide is a sibling of the scanner, searched from the parent. Without a parent the
// result is null, as for a name not found. With quiet set this method adds no error of its own,
// which suits callers that merely want to know whether the guide is there.
WGuideNode* WGScanNode::FindStartItem(bool quiet)
{
    zrProjectNode* parent = getParent();
    zrProjectNode* n = parent ? parent->FindNode(wgname1, nullptr, WGuideNode::getStaticClassInfo()) : nullptr;
    if (!n && !quiet)
        zrerr().set("Did not find initial point waveguide %s \nthis must be a valid name of a waveguide in this project",
                    wgname1.Chars());
    return static_cast<WGuideNode*>(n);
}

// The end guide is a sibling like the start guide, or the scanner's own child when the name is
// REPLICA in any letter case.
WGuideNode* WGScanNode::FindEndItem(bool quiet)
{
    // No end guide exists in this mode and no error is set, so a caller must not take null for a
    // failure without looking at scannermode.
    if (scannermode == 1) return nullptr;
    if (strcasecmp(wgname2.Chars(), "REPLICA") == 0) {
        zrProjectNode* n = FindNode(wgname2, nullptr, WGuideNode::getStaticClassInfo());
        // Refreshes the member at each lookup, also to null when the child is gone.
        replica = n;
        if (!n && !quiet) zrerr().set("please replicate device.\n");
        return static_cast<WGuideNode*>(n);
    }
    zrProjectNode* parent = getParent();
    zrProjectNode* n = parent ? parent->FindNode(wgname2, nullptr, WGuideNode::getStaticClassInfo()) : nullptr;
    if (!n && !quiet)
        zrerr().set("Did not find end point waveguide %s \nthis must be a valid name of a waveguide in this project",
                    wgname2.Chars());
    return static_cast<WGuideNode*>(n);
}

// Does nothing outside mode 1 or when no variable has that name. Otherwise the variable is left
// holding xstart as a plain value; unlike in Scan, no keeper puts its earlier text back.
void WGScanNode::ResetScanVariable()
{
    if (scannermode != 1) return;
    if (zrNamedVariable* v = svFindProjectVariable(*this, xlabel)) v->SetValue(std::complex<double>(xstart, 0));
}

// Tests what can be known before any work is done. It changes none of the scanner's settings, but
// it may load the start guide's stored modes.
bool WGScanNode::CheckScanInputs()
{
    // Fractions are computed as (x - xstart) / (xend - xstart), which equal ends would turn into a
    // division by zero.
    if (xstart == xend) {
        zrerr().set("xstart and xend were equal");
        return false;
    }
    WGuideNode* startNode = FindStartItem(false);
    if (zrerr() || !startNode) return false;
    wgEVlistImpl* l1 = ListOf(startNode->getGuide());
    if (!l1) {
        zrerr().set("waveguide has no mode list (no calc engines registered)\n");
        return false;
    }
    if (scannermode == 1 && !svFindProjectVariable(*this, xlabel)) {
        zrerr().set("undefined variable \"%s\": the scanner steps a variable of the project (one of its Variables "
                    "nodes) from xstart to xend, and the start guide changes through the values that use it; "
                    "add \"%s\" to a Variables node and use it in the guide (for a wavelength scan, "
                    "evlist.svp.lambda = %s)\n",
                    xlabel, xlabel, xlabel);
        return false;
    }
    // Polishing as the scan will decide it: the finite-difference families
    // polish only when told to.
    const int solvid = l1->GetSolverParms().solvid;
    const int family = solvid & 0x387;
    // Must agree with the way Scan settles enablepol. A value of 2 leaves the choice to the
    // solver: here it gives false for families 3 and 7 and true for the others, just as Scan turns
    // it into 0 or 1.
    const bool polishes = family == 7 || family == 3 ? tolerances.enablepol == 1 : tolerances.enablepol != 0;
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(solvid);
    // Polishing starts from modes that are already in the list, so it needs some. Without
    // polishing Scan computes the list itself, and an empty one is no obstacle.
    if (info.canRefine && polishes) {
        l1->LoadState();
        if (zrerr()) return false;
        if (l1->NModes() == 0) {
            zrerr().set("mode list in initial waveguide empty: the scan polishes the modes of \"%s\"'s own list; "
                        "build it first (its solver window's Build list, or evlist.update())\n",
                        wgname1.Chars());
            return false;
        }
    }
    return true;
}

// Handed to the mode finder as a callback with the node as user, and also called by BuildGuideAt.
// It moves the project variable and does not move it back, so the caller must hold an
// svVariableKeeper, as Scan and ModeListAt do. On failure out is left as it was, in some cases
// with no error set, so callers test both.
void WGScanNode::GuideAtFraction(zrRefPtr<WGuide>& out, double f, void* user)
{
    WGScanNode* node = static_cast<WGScanNode*>(user);
    zrNamedVariable* v = svFindProjectVariable(*node, node->xlabel);
    if (!v) {
        zrerr().set("undefined variable \"%s\"", node->xlabel);
        return;
    }
    // With xstart 1, xend 3 and f 0.25 the variable becomes 1.5. It has to be set before the guide
    // is copied, because the start guide changes through the values that use it.
    v->SetValue(std::complex<double>(node->xstart + (node->xend - node->xstart) * f, 0));
    if (zrerr()) return;
    WGuideNode* s = node->FindStartItem(false);
    if (!s || !s->getGuide()) return;
    // The copy holds the values at f: the variable moves on while the copy
    // is still in use.
    out = wgCopyGuide(*s->getGuide(), ZRNS_VALUES_ONLY);
    if (!out || zrerr()) return;
    wgEVlistImpl* src = ListOf(s->getGuide());
    wgEVlistImpl* dst = ListOf(out.get());
    if (src && dst) dst->CopyFrom(*src);
}

// ------------------------------------------------------------ the scan run

void WGScanNode::Scan()
{
    // Old results go before any check is made, so a scan that stops early leaves no points instead
    // of those of an earlier run.
    ClearResults();
    nTrackedModes = 0;
    // The scan is a run: the indicator shows its progress and the tree,
    // the command line and other clients wait for it.
    zrProjectRunScope run;
    // Lives on the stack for the length of the scan. It is both the event sent to listeners and
    // the context in which OnScanStep gathers the modes of the current trial.
    WGScanEvent ev;
    ev.node = this;
    ev.run = &run;
    if (!CheckScanInputs()) return;
    WGuideNode* startNode = FindStartItem(false);
    if (zrerr() || !startNode) return;
    WGuide* g1 = startNode->getGuide();
    wgEVlistImpl* l1 = ListOf(g1);
    if (!g1 || !l1) {
        zrerr().set("waveguide has no mode list (no calc engines registered)\n");
        return;
    }
    const int solvid = l1->GetSolverParms().solvid;
    const int family = solvid & 0x387;
    // Settles whether to polish and writes the answer into tolerances, so a 2 set by the user
    // reads 0 or 1 from here on and is saved that way by WriteTB. In these two families polishing
    // has to be asked for with a 1.
    if (family == 7 || family == 3) {
        if (tolerances.enablepol == 1)
            calcDiagnostics.set("In many cases for FDM and FEM solvers \n it is more efficient to disable polishing\n");
        else
            tolerances.enablepol = 0;
    } else if (tolerances.enablepol == 2) {
        tolerances.enablepol = 1;
    }
    WGuideNode* endNode = nullptr;
    if (scannermode != 1) {
        endNode = FindEndItem(false);
        if (zrerr() || !endNode) return;
        // Written as not greater than zero, so that a wavelength that is not a number is refused
        // too.
        if (!(l1->GetSolverParms().lambda.GetValue() > 0)) {
            zrerr().set("wavelength<=0 in %s\n", wgname1.Chars());
            return;
        }
        wgEVlistImpl* l2 = ListOf(endNode->getGuide());
        if (!l2 || !(l2->GetSolverParms().lambda.GetValue() > 0)) {
            zrerr().set("wavelength<=0 in %s\n", wgname2.Chars());
            return;
        }
    }
    // The scanned variable is put back as it was, whatever ends the scan.
    svVariableKeeper keep(scannermode == 1 ? svFindProjectVariable(*this, xlabel) : nullptr);
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(solvid);
    // Chooses between the two finders below. An engine that cannot refine goes without polishing
    // even when enablepol asks for it.
    const bool polish = info.canRefine && tolerances.enablepol != 0;
    if (polish) {
        l1->LoadState();
    } else {
        // Without polishing, the start guide's modes are reset and computed here, whatever the
        // list held before.
        l1->generator.ResetAll(nullptr);
        l1->UpdateModes();
    }
    if (zrerr()) return;
    if (l1->NModes() == 0) {
        zrerr().set("mode list in initial waveguide empty\n");
        return;
    }
    // Counts the modes that fit the start guide as it is now and takes the range of their
    // magnitudes. Modes that do not fit are left out of both the count and the range.
    int valid = 0;
    double lo = 0, hi = 0;
    for (int i = 1; i <= l1->NModes(); ++i) {
        const wgEval& m = l1->Mode(i).eval;
        if (!m.IsValidFor(*g1, l1->GetMaterbase())) continue;
        const double a = std::abs(m.eval());
        // The first valid mode sets both ends of the range. Starting from the initial 0 instead
        // would pin the minimum at 0.
        lo = valid ? std::min(lo, a) : a;
        hi = valid ? std::max(hi, a) : a;
        ++valid;
    }
    if (zrerr()) return;
    nTrackedModes = valid;
    // A scan between two guides with polishing off may go on with no valid mode; in the other
    // cases there would be nothing to follow.
    if (valid == 0 && (scannermode == 1 || tolerances.enablepol != 0)) {
        zrerr().set("no consistent modes found in initial waveguide\n");
        return;
    }
    ev.id = 0;
    ev.nTrackedModes = nTrackedModes;
    ev.xstart = xstart;
    ev.xend = xend;
    ev.minAbsEval = lo;
    ev.maxAbsEval = hi;
    // Listeners get id 0 once at the start, id 1 for each mode and id 2 at the end. The checks
    // above return before the first of these, and no return stands between here and the last, so a
    // listener that saw the start also sees the end.
    scanEvents.RaiseEvent(ev);
    // Points at a local variable, so it must be cleared as soon as the finder returns.
    running = &ev;
    PlaceWeighting();
    WeightFunc plain;
    const bool param = scannermode == 1;
    WGuide* g2 = param ? nullptr : endNode->getGuide();
    const wgSolverParms* p1 = &l1->GetSolverParms();
    // A variable scan has one guide, whose parameters serve for both ends. Otherwise the end
    // guide's list was tested together with its wavelength above, so ListOf is not null here.
    const wgSolverParms* p2 = param ? p1 : &ListOf(g2)->GetSolverParms();
    (polish ? PHmodeFinder : PHmodeFinder1)(g1, g2, p1, p2, true, param ? &plain : &itpfunc,
                                            param ? GuideAtFraction : nullptr, this, false, 0.0, l1, 1, l1->NModes(),
                                            nstep, &tolerances, OnScanStep, &ev);
    running = nullptr;
    {
        // Runs after a failed finder as well, so the points accepted before the failure are saved.
        // The finder's error is put back afterwards, in place of one raised by saving.
        svErrorAside aside;
        SaveState();
        aside.Restore();
    }
    // Done before the end event, so listeners already see the variable with its earlier text. The
    // destructor would do it too late for them, and finds nothing left to do.
    keep.Restore();
    ev.id = 2;
    ev.mode = nullptr;
    scanEvents.RaiseEvent(ev);
    RaisePropChanged(getEventNode());
}

// Collects the modes of one trial in ctx->modes and moves them to xdata and ydata on
// wgSCAN_ACCEPT. A trial that is not accepted therefore leaves no point behind, since the next
// wgSCAN_TRIAL empties the collection. It returns 1 when all went well, 4 on a pending error and 3
// when a mode could not be added to the new point.
int WGScanNode::OnScanStep(wgScanStepEvent& event)
{
    WGScanEvent* ctx = static_cast<WGScanEvent*>(event.context);
    WGScanNode* node = ctx->node;
    // In this form a fraction of 0 gives xstart and 1 gives xend without rounding. With xstart 1,
    // xend 3 and a fraction of 0.25, x is 0.75 + 0.75 = 1.5.
    const double x = (1 - event.frac) * node->xstart + event.frac * node->xend;
    switch (event.kind) {
        case wgSCAN_TRIAL:
            if (wgMsgLevel >= 2) lprintf("Trying step at x=%.4g\n", x);
            ctx->modes.unalloc();
            return 1;
        case wgSCAN_STEPDONE:
            if (wgMsgLevel >= 1) lprintf("SCAN STEP %d DONE x=%.4g\n", event.step, x);
            if (ctx->run) ctx->run->Progress(event.frac);
            return 1;
        case wgSCAN_MODE: {
            wgCalcEngineHandle h(ListOf(event.guide));
            int pos = event.modeIndex;
            // A mode number beyond the end is appended, whatever its size, so the position can
            // differ from the finder's number: with two modes held, mode 4 lands at position 3,
            // and 3 is what listeners are told.
            if (ctx->modes.size() < event.modeIndex) {
                ctx->modes.append(event.mode);
                pos = ctx->modes.size();
            } else {
                ctx->modes[event.modeIndex] = event.mode;
            }
            wgEval& stored = ctx->modes[pos];
            // With nstep 0 every reported mode gets mode data; with a step count just those whose
            // event has a step above 0. A calcmodedata of 0 switches this off, 2 asks for
            // everything, and other positive values leave out dispersion.
            if ((node->nstep == 0 || event.step > 0) && node->calcmodedata > 0) {
                wgCalcEngine* e = h.GetEngine(stored.solverParms.solvid);
                if (!zrerr()) {
                    zrAutoLock lock(e->lock);
                    stored.modedata.Update(*e, node->calcmodedata == 2 ? wgMD_ALL : wgMD_ALL_BUT_DISPERSION);
                }
            }
            ctx->id = 1;
            // Points into ctx->modes, which the next trial empties; a listener that needs the mode
            // for longer must copy it.
            ctx->mode = &stored;
            ctx->modeIndex = pos;
            ctx->x = x;
            node->scanEvents.RaiseEvent(*ctx);
            // Looks at the error after the event, so a failed mode data update and an error set by
            // a listener both end in 4.
            return zrerr() ? 4 : 1;
        }
        case wgSCAN_ACCEPT: {
            wgCalcEngineHandle h(ListOf(event.guide));
            if (zrerr()) return 4;
            // Belongs to this block until the EVlistPoint below takes it over, hence the delete on
            // the failing path. The point is added only when all its modes went in.
            List<wgEval>* l = new List<wgEval>;
            for (int i = 1; i <= ctx->modes.size(); ++i) {
                wgCalcEngine* e = h.GetEngine(ctx->modes[i].solverParms.solvid);
                if (zrerr() || wgAddToEvalList(*l, ctx->modes[i], e, true) < 0 || zrerr()) {
                    delete l;
                    return 3;
                }
            }
            for (int i = 1; i <= l->size(); ++i) (*l)[i].profile.Reset();
            // Both arrays grow together: ydata[i] is found at xdata[i], and the lookups and the
            // state file rely on it.
            node->xdata.append(x);
            node->ydata.append(EVlistPoint(l));
            if (wgMsgLevel >= 2) lprintf("done step at x=%.4g\n", x);
            return 1;
        }
        default:
            return 1;
    }
}

// ------------------------------------------------------------ modes at x

void WGScanNode::PlaceWeighting()
{
    // Gives the weighting function the project's folder as its base directory, or an empty text
    // when there is no project or it has no file name. It is called ahead of each use of itpfunc,
    // so a project that has moved in the meantime is followed.
    const ZRString prj = getRootProject() ? getRootProject()->getFilename() : ZRString("");
    const ZRString dir = prj.Empty() ? ZRString("") : sPathOnly(prj);
    std::snprintf(itpfunc.baseDir, sizeof itpfunc.baseDir, "%s", dir.Chars());
}

// Makes a separate guide for fraction f and leaves the start and end guides to their nodes. In
// mode 1 the guide comes from the moved variable, end may be null and the caller must keep the
// variable; otherwise a copy of the start guide is set to the weighted mix of both. A false result
// need not come with an error.
bool WGScanNode::BuildGuideAt(zrRefPtr<WGuide>& out, double f, WGuideNode* start, WGuideNode* end)
{
    if (scannermode == 1) {
        GuideAtFraction(out, f, this);
        return !zrerr() && out;
    }
    out = wgCopyGuide(*start->getGuide(), ZRNS_VALUES_ONLY);
    if (!out || zrerr()) return false;
    if (wgEVlistImpl* dst = ListOf(out.get()))
        if (wgEVlistImpl* src = ListOf(start->getGuide())) dst->CopyFrom(*src);
    PlaceWeighting();
    // The function is brought up to date before its weight is asked for, and an error from either
    // step stops the build before the guide is mixed.
    itpfunc.Update(nullptr);
    if (zrerr()) return false;
    const WeightType w = itpfunc.WeightVal(f);
    if (zrerr()) return false;
    out->SetToWeighted(*start->getGuide(), *end->getGuide(), w, true);
    return !zrerr();
}

// Estimates mode i at f from the points k and k + 1, then lets the engine look for the true root
// on guide g. Both points must exist and hold a mode i. False means either an error or just no
// root found, so callers look at zrerr to tell the two apart.
bool WGScanNode::PolishBetween(wgEval& out, int i, int k, double f, WGuide& g, const wgSolverParms* parms)
{
    const wgEval& L = (*ydata[k].evlist)[i];
    const wgEval& R = (*ydata[k + 1].evlist)[i];
    // Turns the stored x values into the same scale as f: with xstart 1 and xend 3, points at 1.5
    // and 2 become 0.25 and 0.5.
    const double fL = (xdata[k] - xstart) / (xend - xstart), fR = (xdata[k + 1] - xstart) / (xend - xstart);
    wgEval est;
    wgInterpolateEval(est, L, fL, R, fR, f);
    if (zrerr()) return false;
    // With parms given, their wavelength and hcurv replace the interpolated ones while the raw
    // value is kept. ModeListAt passes null and stays with the interpolation;
    // GenerateIntermediateWG passes the settings of the node it makes.
    if (parms) {
        wgSolverParms p = est.solverParms;
        p.lambda = parms->lambda.GetValue();
        p.hcurv = parms->hcurv.GetValue();
        est.SetRawEval(est.rawEval(), p);
    }
    // Taken over from the left point as it is, not interpolated.
    est.synthBeta = L.synthBeta;
    wgEVlistImpl* l = ListOf(&g);
    wgCalcEngineHandle h(l);
    wgCalcEngine* e = h.GetEngine(est.solverParms.solvid);
    if (zrerr()) return false;
    // The lock spans all three engine calls, because the parameters and the estimate set on the
    // engine are what FindRoot then works with; another user in between would change them.
    zrAutoLock lock(e->lock);
    e->SetCalcParms(est.solverParms, l ? l->GetMaterbase() : nullptr);
    e->SetFromEval(est, 2);
    if (zrerr()) return false;
    out = e->FindRoot(est, wgRootIterLimit, 0);
    if (zrerr()) return false;
    // A result with solver id 0 marks a search without success. It is printed and reported as
    // false, with no error set.
    if (out.solverParms.solvid == 0) {
        lprintf("eval %d:failed to find root\n", i);
        return false;
    }
    return true;
}

// Returns the index of the point at x and its list in out, adding a new point when x falls between
// two stored ones. The list stays the property of ydata. Too few points, an x outside the scanned
// range or a guide that cannot be built give 0 and a null out. levels holds the wanted mode data
// level by mode number.
int WGScanNode::ModeListAt(List<wgEval>*& out, double x, const Array1d<int>& levels)
{
    out = nullptr;
    if (xstart == xend) {
        zrerr().set("xstart and xend were equal");
        return 0;
    }
    const int n = xdata.size();
    if (n < 2) return 0;
    const double first = xdata[1], last = xdata[n];
    // Lets an x that is off by rounding still count as inside: for points from 1 to 3 the margin
    // is 2e-11. A scan may also run downwards, so each comparison comes in two directions.
    const double tol = std::fabs(last - first) * 1e-11;
    const bool up = last >= first;
    const bool inRange = up ? (x > first - tol && x < last + tol) : (x < first + tol && x > last - tol);
    if (!inRange) return 0;
    // Finds the segment from k to k + 1 that holds x and stops at n - 1, so that k + 1 is still a
    // point. With points 1, 1.5 and 3, x = 2 gives k = 2.
    int k = 1;
    while (k < n - 1 && !(up ? xdata[k + 1] > x - tol : xdata[k + 1] < x + tol)) ++k;
    const double f = (x - xstart) / (xend - xstart);
    const double fL = (xdata[k] - xstart) / (xend - xstart), fR = (xdata[k + 1] - xstart) / (xend - xstart);
    // Becomes the index of a stored point when x practically coincides with one end of the
    // segment, so that no near duplicate is added; 0 means x lies between.
    int at = 0;
    if (std::fabs(f - fL) < 1e-11)
        at = k;
    else if (std::fabs(f - fR) < 1e-11)
        at = k + 1;
    // A mode can be interpolated only if both neighbours hold it, so the shorter list sets the
    // limit.
    const int count = std::min(ydata[k].evlist->size(), ydata[k + 1].evlist->size());
    WGuideNode* s = FindStartItem(false);
    if (zrerr() || !s) return 0;
    WGuideNode* e = scannermode == 1 ? nullptr : FindEndItem(false);
    if (zrerr()) return 0;
    // Must stand before BuildGuideAt, which moves the variable in mode 1. The destructor puts it
    // back on every way out below.
    svVariableKeeper keep(scannermode == 1 ? svFindProjectVariable(*this, xlabel) : nullptr);
    zrRefPtr<WGuide> g;
    if (!BuildGuideAt(g, f, s, e)) return 0;
    // Engines are taken from the guide built for x, also for a stored point, whose mode data is
    // worked out on that guide.
    wgCalcEngineHandle h(ListOf(g.get()));
    // Mode numbers outside the bounds of levels, or a levels that was not allocated, count as 0,
    // which means no mode data.
    const auto level = [&](int i) { return levels.alloced() && i >= levels.get_lbd() && i <= levels.get_ubd() ? levels[i] : 0; };
    if (at) {
        // The stored modes are updated in place, so the mode data stays with the scan results for
        // later calls.
        List<wgEval>& l = *ydata[at].evlist;
        for (int i = 1; i <= l.size() && !zrerr(); ++i) {
            if (level(i) <= 0) continue;
            wgCalcEngine* en = h.GetEngine(l[i].solverParms.solvid);
            if (zrerr()) break;
            zrAutoLock lock(en->lock);
            l[i].modedata.Update(*en, level(i));
        }
        out = &l;
        return at;
    }
    List<wgEval>* l = new List<wgEval>;
    for (int i = 1; i <= count; ++i) {
        wgEval m;
        if (!PolishBetween(m, i, k, f, *g, nullptr)) {
            // A missing root leaves out this one mode, while an error ends the loop.
            if (zrerr()) break;
            continue;
        }
        if (level(i) > 0) {
            wgCalcEngine* en = h.GetEngine(m.solverParms.solvid);
            if (zrerr()) break;
            zrAutoLock lock(en->lock);
            m.modedata.Update(*en, level(i));
        }
        l->append(m);
        if (zrerr()) break;
    }
    // Put at the same place in both arrays to keep them paired and in order. Later points move up
    // by one, so indices obtained earlier no longer fit: with points 1, 1.5 and 3, x = 2 becomes
    // point 3 and the old point 3 becomes 4.
    xdata.insert(k + 1, xstart + (xend - xstart) * f);
    ydata.insert(k + 1, EVlistPoint(l));
    out = l;
    return k + 1;
}

// Adds a waveguide node beside the scanner that holds the mix of start and end guide at x. When
// the scanned points reach around x, its mode list is filled as well. With nearestStep x must lie
// inside the scanned data; without it any x is taken, and outside the data the node is made
// without modes.
void WGScanNode::GenerateIntermediateWG(double x, bool nearestStep, const char* name)
{
    if (scannermode == 1) {
        zrerr().set("This option is not available when scanning parameters.\n");
        return;
    }
    if (!name || !*name) {
        zrerr().set("you must specify a name!");
        return;
    }
    WGuideNode* s = FindStartItem(false);
    if (zrerr() || !s) return;
    WGuideNode* e = FindEndItem(false);
    if (zrerr() || !e) return;
    if (xstart == xend) {
        zrerr().set("xstart and xend were equal");
        return;
    }
    const int n = xdata.size();
    bool inRange = false;
    int k = 1;
    // Unlike in ModeListAt, x is compared without a margin here.
    if (n >= 2) {
        const bool up = xdata[n] >= xdata[1];
        inRange = up ? (x >= xdata[1] && x <= xdata[n]) : (x <= xdata[1] && x >= xdata[n]);
        while (k < n - 1 && !(up ? xdata[k + 1] >= x : xdata[k + 1] <= x)) ++k;
        if (nearestStep) {
            if (!inRange) {
                zrerr().set("x-value out of range of scanned data");
                return;
            }
            // Moves x to the nearer neighbour, and to the left one in a tie: between points 1 and
            // 2, x = 1.5 becomes 1.
            x = std::fabs(xdata[k + 1] - x) < std::fabs(x - xdata[k]) ? xdata[k + 1] : xdata[k];
        }
    } else if (nearestStep) {
        zrerr().set("x-value out of range of scanned data");
        return;
    }
    PlaceWeighting();
    itpfunc.Update(nullptr);
    if (zrerr()) return;
    // Can fall below 0 or above 1 when x lies outside the scan.
    const double f = (x - xstart) / (xend - xstart);
    const WeightType w = itpfunc.WeightVal(f);
    if (zrerr()) return;
    zrProjectNode* parent = getParent();
    if (!parent) return;
    // Replacing a node named like the scanner or one of its two waveguides
    // would delete what this command still reads; a node of another kind is
    // not a waveguide to replace.
    zrProjectNode* old = parent->FindNode(ZRString(name), nullptr, nullptr);
    if (old == this || old == s || old == e || (old && !old->IsKindOf(WGuideNode::getStaticClassInfo())) ||
        (strcasecmp(name, getName().Chars()) == 0) || wgname1 == name || wgname2 == name) {
        zrerr().set("cannot replace node %s\n", name);
        return;
    }
    // Nodes are changed from here on. The checks and the weighting come first, so that a failure
    // in them leaves the old node in place.
    if (old) parent->RemoveNode(old, true);
    parent->AddSubnode(ZRString(s->GetBlockSig().type), ZRString(name));
    if (zrerr()) return;
    // The new node is fetched by its name and its kind tested before the cast to WGuideNode below.
    zrProjectNode* made = parent->FindNode(ZRString(name), nullptr, nullptr);
    if (!made || !made->IsKindOf(WGuideNode::getStaticClassInfo())) {
        CodeError("WGScanNode::GenerateIntermediateWG", "wgscannode", __LINE__);
        return;
    }
    WGuideNode* g = static_cast<WGuideNode*>(made);
    g->setMaterialFileName(s->getMaterialFileName());
    WGuide* ng = g->getGuide();
    if (!ng) {
        CodeError("WGScanNode::GenerateIntermediateWG", "wgscannode", __LINE__);
        return;
    }
    ng->CloneFrom(*s->getGuide(), nullptr, g->GetNameSpace(), 2);
    wgEVlistImpl* nl = ListOf(ng);
    if (!nl) return;
    // Emptied so that the list ends up with modes found for the mixed guide, not with any of the
    // start guide.
    nl->Clear();
    nl->MarkChanged();
    ng->SetToWeighted(*s->getGuide(), *e->getGuide(), w, true);
    if (zrerr()) return;
    wgEVlistImpl* l1 = ListOf(s->getGuide());
    wgEVlistImpl* l2 = ListOf(e->getGuide());
    if (l1 && l2) {
        const wgSolverParms& a = l1->GetSolverParms();
        const wgSolverParms& b = l2->GetSolverParms();
        // Wavelength and hcurv are mixed with the default weight: 1.5 and 1.6 at a weight of 0.25
        // give 1.525. They must be set before the polishing below, which reads them through
        // GetSolverParms.
        nl->svp.lambda = a.lambda.GetValue() + (b.lambda.GetValue() - a.lambda.GetValue()) * w.defaultWeight;
        nl->svp.hcurv = a.hcurv.GetValue() + (b.hcurv.GetValue() - a.hcurv.GetValue()) * w.defaultWeight;
    }
    // The node is complete as a guide at this point; without a scanned segment around x there are
    // no estimates to polish.
    if (n < 2 || !inRange || !l1) return;
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(nl->GetSolverParms().solvid);
    // An engine that cannot refine, or one that is a matrix solver, computes the whole list from
    // the new guide instead of polishing estimates one by one.
    if (!info.canRefine || info.matrixSolver) {
        nl->UpdateModes();
        return;
    }
    // Counts the valid modes of the start guide, which are the ones Scan counted as tracked, and
    // serves as the index into the stored points. If start mode 2 is not valid, start mode 3 goes
    // with stored mode 2.
    int c = 0;
    for (int i = 1; i <= l1->NModes() && !zrerr(); ++i) {
        const wgActiveEVtype& sm = l1->Mode(i);
        if (!sm.eval.IsValidFor(*s->getGuide(), l1->GetMaterbase())) continue;
        ++c;
        // Modes beyond the shorter of the two neighbouring lists have no pair to interpolate.
        if (c > ydata[k].evlist->size() || c > ydata[k + 1].evlist->size()) break;
        wgEval m;
        if (PolishBetween(m, c, k, f, *ng, &nl->GetSolverParms())) {
            wgCalcEngineHandle h(nl);
            wgCalcEngine* en = h.GetEngine(m.solverParms.solvid);
            if (!zrerr()) {
                zrAutoLock lock(en->lock);
                m.modedata.Update(*en, 1);
            }
            // The new mode is active or not like the start mode it comes from.
            if (!zrerr()) nl->AddEval(m, sm.state == wgActiveEVtype::ACTIVE, true);
        }
        const int code = zrerr();
        // Trouble with a single mode is printed as a warning. A cancel or a code error is left
        // pending, and the loop condition then ends the loop.
        if (code != 0 && code != ZRERR_CANCEL && code != ZRERR_CODE) {
            const char* msg = zrerr().chars(true);
            wlprintf("***WARNING***: %s\n", msg);
        }
    }
}

// ------------------------------------------------------------ replicate

void WGScanNode::Replicate()
{
    WGuideNode* s = FindStartItem(false);
    if (zrerr() || !s) return;
    // The start guide was found first, so a wrong name leaves the earlier replica alone. The
    // member is cleared along with the removal, as it could still point to the removed node.
    if (zrProjectNode* old = FindNode(ZRString("REPLICA"), nullptr, nullptr)) RemoveNode(old, true);
    replica = nullptr;
    zrMetaDataTable* t = zrProjectManager::getProjectManager()
                             ? &zrProjectManager::getProjectManager()->getMetaDataTable()
                             : nullptr;
    // The class is looked up by the start node's block type, so the replica gets the same concrete
    // kind of node and not a plain WGuideNode.
    zrMetaData* md = t ? t->FindMetaDataByBlockType(ZRString(s->GetBlockSig().type)) : nullptr;
    ZRObject* obj = md && md->classInfo ? md->classInfo->CreateObject() : nullptr;
    if (!obj || !obj->IsKindOf(WGuideNode::getStaticClassInfo())) {
        delete obj;
        CodeError("WGScanNode::Replicate", "wgscannode", __LINE__);
        return;
    }
    WGuideNode* r = static_cast<WGuideNode*>(obj);
    r->setName(ZRString("REPLICA"));
    // Once AddNode succeeds the tree owns the node; until then it has to be deleted here.
    if (zrerr() || !AddNode(r)) {
        delete r;
        return;
    }
    replica = r;
    r->setMaterialFileName(s->getMaterialFileName());
    zrNodeObjCopyList copies;
    // Flag 2: the copy stays the replica node's own (its slab references are
    // written relative to it).
    r->getGuide()->CloneFrom(*s->getGuide(), &copies, GetNameSpace(), 2);
    wgEVlistImpl* src = ListOf(s->getGuide());
    wgEVlistImpl* dst = ListOf(r->getGuide());
    if (src && dst) dst->CopyFrom(*src);
    if (zrerr()) return;
    // Goes through the objects copied along with the guide and gives each copied slab a node of
    // its own under the replica. The start guide itself and objects without an owner need none.
    for (int i = 1; i <= copies.size(); ++i) {
        zrNodeObject* source = copies[i].source;
        zrNodeObject* copy = copies[i].copy;
        if (!source || !copy || !source->getOwner() || source == s->getGuide()) continue;
        const ZRString owner = source->getOwner()->getName();
        ZRString cand = ZRString((std::string(owner.Chars()) + " (replica)").c_str());
        // Looks for a free name: for an owner called core it tries "core (replica)", then core1,
        // core2 and so on.
        for (int j = 1; r->FindNode(cand, nullptr, nullptr) && j < 100000; ++j)
            cand = ZRString((std::string(owner.Chars()) + std::to_string(j)).c_str());
        if (!source->IsKindOf(wgSlabWG::getStaticClassInfo())) {
            CodeError("WGScanNode::Replicate", "wgscannode", __LINE__);
            continue;
        }
        wgSlabWGNode* sn = new wgSlabWGNode;
        sn->setName(cand);
        // As above, the node belongs to the replica only after AddNode has succeeded.
        if (zrerr() || !r->AddNode(sn)) {
            delete sn;
            return;
        }
        // The node holds its own slab: the replica's slices that use the copy
        // use the node's slab instead, so that the replica names its own.
        sn->getSlab().CopyFrom(*copy, nullptr, GetNameSpace(), 0);
        if (RWGuide* rg = dynamic_cast<RWGuide*>(r->getGuide()))
            for (int k = 1; k <= rg->nSlices(); ++k)
                if (rg->slice(k).slab.get() == copy) rg->SetSliceSlab(k, &sn->getSlab());
    }
    // Set last, so a replication that returned early leaves the end name unchanged. From now on
    // FindEndItem looks below the scanner.
    wgname2 = "REPLICA";
    RaisePropChanged(getEventNode());
}

// Besides what the base class allows, any kind of waveguide node may be a child, since the replica
// is kept under the scanner. A signature without a type or one unknown to the table is refused.
bool WGScanNode::CanContainItem(const TBlockSig& sig) const
{
    if (wgProjectNode::CanContainItem(sig)) return true;
    zrProjectManager* m = zrProjectManager::getProjectManager();
    zrMetaData* e = m && sig.type ? m->getMetaDataTable().FindMetaDataByBlockType(ZRString(sig.type)) : nullptr;
    return e && e->classInfo && e->classInfo->IsKindOf(WGuideNode::getStaticClassInfo());
}

// ------------------------------------------------------------ state file

void WGScanNode::OnSaveState(FILE* f)
{
    // The layout is the point count, one record version for all modes, then for each point its x,
    // its mode count and its modes. OnLoadState reads in this very order.
    wgbin::Put(f, int32_t(ydata.size()));
    wgbin::Put(f, kEvalRecordVersion);
    for (int i = 1; i <= ydata.size(); ++i) {
        wgbin::Put(f, xdata[i]);
        List<wgEval>& l = *ydata[i].evlist;
        wgbin::Put(f, int32_t(l.size()));
        for (int j = 1; j <= l.size(); ++j) l[j].OnSaveState(f);
    }
}

// Replaces the results with those in the file. A failure after the old results are cleared leaves
// no points at all, not a partly read set.
bool WGScanNode::OnLoadState(FILE* f, int version)
{
    if (version != 1) return false;
    ClearResults();
    nTrackedModes = 0;
    int32_t n = 0, v = 0;
    if (!wgbin::Get(f, n) || !wgbin::Get(f, v) || n < 0) return false;
    // Every point needs at least its x and mode count.
    if (!wgbin::CountFits(f, n, sizeof(double) + sizeof(int32_t))) return false;
    for (int i = 1; i <= n; ++i) {
        // Lets the user stop a long load between points.
        if (zrerr() == ZRERR_CANCEL) {
            ClearResults();
            return false;
        }
        double x = 0;
        int32_t m = 0;
        if (!wgbin::Get(f, x) || !wgbin::Get(f, m) || m < 0 || m > kMaxPointModes) {
            ClearResults();
            return false;
        }
        xdata.append(x);
        List<wgEval>* l = new List<wgEval>;
        // The list is handed to ydata before its modes are read, so that ClearResults also frees
        // it when a mode fails to load.
        ydata.append(EVlistPoint(l));
        for (int j = 1; j <= m; ++j) {
            wgEval e;
            if (!e.OnLoadState(f, v)) {
                ClearResults();
                return false;
            }
            l->append(e);
        }
        // Ends up as the smallest mode count of all points: counts of 4, 3 and 5 give 3. The first
        // point sets the value, which would otherwise stay at 0.
        if (i == 1 || m < nTrackedModes) nTrackedModes = m;
    }
    return true;
}

void WGScanNode::Prepare()
{
    zrProjectNode::Prepare();
    // The settings hold just the name, so the pointer to the child is looked up again here. No
    // error is set if it is missing.
    if (strcasecmp(wgname2.Chars(), "REPLICA") == 0)
        replica = FindNode(wgname2, nullptr, WGuideNode::getStaticClassInfo());
    LoadState();
}

void WGScanNode::ExtractSFiles(FILE* pack)
{
    // Own files go before those of the base class, in the same order as in StoreSFiles, because
    // both work through one open stream.
    sfHandler.ExtractSFiles(pack, getSFHandlerName(this).Chars());
    wgProjectNode::ExtractSFiles(pack);
}

void WGScanNode::StoreSFiles(FILE* pack)
{
    sfHandler.StoreSFiles(pack, getSFHandlerName(this).Chars());
    wgProjectNode::StoreSFiles(pack);
}

// ------------------------------------------------------------ text block

bool WGScanNode::WriteTB(TextBlock& block)
{
    // ReadTB expects exactly this order of lines; the words after the slashes are remarks it does
    // not need. A changed or added line needs a new minor version there.
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.writeline("   \"%s\" //wgname1", wgname1.Chars());
    block.writeline("   \"%s\" //wgname2", wgname2.Chars());
    block.writeline("   %d //stepType", stepType);
    block.writeline("   %-3d %-7s %d %s //nstep,minstep,enablepol,itpFunction.string", nstep, zrWriteNumber(tolerances.minstep).Chars(),
                    tolerances.enablepol, wgQuote(itpfunc.cmdString.Chars()).c_str());
    // The block appears only when the function has parameters, and ReadTB recognises it by its
    // first line.
    if (itpfunc.params.size() > 0) {
        block.writeline("BEGINPARS");
        for (int i = 1; i <= itpfunc.params.size(); ++i)
            block.writeline("%s //value", itpfunc.params[i].Write().Chars());
        block.writeline("ENDPARS");
    }
    block.writeline("   %10s %10s //xstart,xend", zrWriteNumber(xstart).Chars(), zrWriteNumber(xend).Chars());
    block.writeline("   \"%s\" //xlabel", xlabel);
    block.writeline("   %d //scannermode", scannermode);
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

bool WGScanNode::ReadTB(TextBlock& block)
{
    if (zrerr()) return false;
    if (!block.StartRead(TBlockSig{"WGScanNode", 1, -1}, false)) return false;
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    if (major > 1 || (major == 1 && minor >= 3))
        zrerr().set("syntax error in line:\n%s%s(%d,%d) version not supported\n", block.getHeader(), "WGScanNode", 1,
                    2);
    // Minor version 1 brought the scannermode line and 2 the enablepol value. A 1.0 block
    // therefore reads as mode 0 with enablepol 2, the choice left to the solver.
    const bool v11 = major > 1 || minor >= 1, v12 = major > 1 || minor >= 2;
    // Reports the line and returns false, so a caller can report and leave in one statement. The
    // second step makes sure that an error is pending even if SyntaxErr set none.
    const auto syntax = [&](const char* line) {
        SyntaxErr("Syntax error on line:\n %s\n", line);
        if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "Syntax error on line:\n %s\n", line);
        return false;
    };
    std::string line = wgTrimmed(block.gets());
    if (!ReadQuoted(line.c_str(), wgname1)) return syntax(line.c_str());
    line = wgTrimmed(block.gets());
    if (!ReadQuoted(line.c_str(), wgname2)) return syntax(line.c_str());
    line = wgTrimmed(block.gets());
    if (!zrReadIntLine(line.c_str(), "steptype", -2147483647, 2147483647, stepType)) return syntax(line.c_str());
    line = wgTrimmed(block.gets());
    int used = 0;
    int ns = 0, ep = tolerances.enablepol;
    double ms = 0;
    // The step count is read whole, never wrapped into range.
    const char* rest = line.c_str();
    if (!zrReadIntField(line.c_str(), "nstep", -2147483647, 2147483647, ns, &rest)) return syntax(line.c_str());
    // Adds the step count already read to the fields found here, which makes 3 for version 1.2 and
    // 2 for older ones; sscanf does not count the %n.
    const int got = 1 + (v12 ? std::sscanf(rest, " %lf %d %n", &ms, &ep, &used) : std::sscanf(rest, " %lf %n", &ms, &used));
    // Shifts the offset from rest to the start of the line, which is where the quoted function
    // text is then read from.
    used += int(rest - line.c_str());
    std::string cmd;
    if (got != (v12 ? 3 : 2) || !wgUnquote(line.c_str() + used, cmd)) return syntax(line.c_str());
    nstep = ns;
    tolerances.minstep = ms;
    tolerances.enablepol = v12 ? ep : 2;
    itpfunc.cmdString = ZRString(cmd.c_str());
    // Has to come before the parameter block, whose values go into the params of the parsed
    // function.
    itpfunc.ParseCmdString();
    zrNameSpace* space = GetNameSpace();
    unsigned pos = block.getPosn();
    line = wgTrimmed(block.gets());
    if (line == "BEGINPARS") {
        int i = 0;
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            line = wgTrimmed(block.gets());
            if (line == "ENDPARS") break;
            ++i;
            // Lines beyond the function's parameters are read and passed over, so that ENDPARS is
            // still reached.
            if (i > itpfunc.params.size()) continue;
            std::string body = line.substr(0, line.find("//"));
            double v = 0;
            std::string expr;
            char tail = 0;
            // Quoted text becomes an expression, a bare number a value. The extra %c catches
            // leftovers: 2.5 gives one field and is taken, 2.5x gives two and is reported.
            if (wgUnquote(body.c_str(), expr))
                itpfunc.params[i].SetExpression(space, ZRString(expr.c_str()));
            else if (std::sscanf(body.c_str(), "%lf %c", &v, &tail) == 1)
                itpfunc.params[i].SetValue(v);
            else {
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("format required: value or \"expression\" \n");
            }
        }
        pos = block.getPosn();
        // The line after the block is fetched here, so the xstart line is already in hand whether
        // or not there were parameters.
        line = wgTrimmed(block.gets());
    }
    (void)pos;
    if (std::sscanf(line.c_str(), "%lf %lf", &xstart, &xend) != 2) return syntax(line.c_str());
    line = wgTrimmed(block.gets());
    ZRString label;
    // xlabel has room for 100 characters including the closing zero, so 99 is the longest label
    // the copy below can take.
    if (!ReadQuoted(line.c_str(), label) || label.Length() > 99) return syntax(line.c_str());
    std::strcpy(xlabel, label.Chars());
    // Stays 0 for blocks older than 1.1, which have no such line.
    scannermode = 0;
    if (v11) {
        line = wgTrimmed(block.gets());
        if (!zrReadIntLine(line.c_str(), "scannermode", -2147483647, 2147483647, scannermode))
            return syntax(line.c_str());
    }
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

// ------------------------------------------------------------ publishing

void WGScanNode::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The old texts are saved because zrStoreParam writes straight into the members. If a new text
    // turns out to be unusable, all three are put back.
    const ZRString old1 = wgname1, old2 = wgname2;
    char oldLabel[sizeof xlabel];
    std::memcpy(oldLabel, xlabel, sizeof xlabel);
    zrStoreParam(elt, value, name);
    if (zrerr()) return;
    // Trims blanks and one pair of enclosing quotes, so a name typed with quotes is stored without
    // them.
    const auto clean = [](std::string t) {
        t = wgTrimmed(t.c_str());
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        return t;
    };
    const auto bad = [](const std::string& t) { return t.find_first_of("\"\r\n") != std::string::npos; };
    // All three texts are checked whichever parameter was set. A quote or line end in one of them
    // would break the quoted lines that WriteTB writes and ReadQuoted reads.
    const std::string n1 = clean(wgname1.Chars()), n2 = clean(wgname2.Chars()), l = clean(xlabel);
    if (bad(n1) || bad(n2) || bad(l)) {
        wgname1 = old1;
        wgname2 = old2;
        std::memcpy(xlabel, oldLabel, sizeof xlabel);
        zrerr().set("%s may not hold a double quote or line end\n", name ? name : "a name");
        return;
    }
    wgname1 = ZRString(n1.c_str());
    wgname2 = ZRString(n2.c_str());
    std::snprintf(xlabel, sizeof xlabel, "%s", l.c_str());
}

namespace {

// Turns a plain function into a command on a scan node. The node is locked for the whole call, and
// the outcome is told through zrerr, as the returned element is empty.
template <void (*Fn)(WGScanNode&, ZRCommandArgList&)>
class NodeCommand : public ZRCommandFNClass {
public:
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        WGScanNode* n = static_cast<WGScanNode*>(a.getCommandObject());
        if (zrerr() || !n) return ZRCommandElt();
        zrProjNodeLock lock(n);
        Fn(*n, a);
        return ZRCommandElt();
    }
};

void DoScan(WGScanNode& n, ZRCommandArgList&)
{
    n.Scan();
    // Replaces the text for this one failure; other errors keep their own message.
    if (zrerr() == wgSCAN_FAILED) zrerr().set("%s", kScanHint);
}
void DoReplicate(WGScanNode& n, ZRCommandArgList&) { n.Replicate(); }
void DoGenerate(WGScanNode& n, ZRCommandArgList& a)
{
    if (a.nargs() != 3) {
        zrerr().set("generatewgx takes three arguments (x,bool<nearestStep>,nodename)\n");
        return;
    }
    const double x = a[1];
    const bool nearest = a[2];
    // Both argument conversions are checked together before anything is built.
    if (zrerr()) return;
    const ZRString& name = a[3];
    n.GenerateIntermediateWG(x, nearest, name.Chars());
}

// The mode items of a published WGuideNode reference.
class NodeRef : public PublishContainer {
public:
    // Wraps one node pointer as a container without dimensions. The pointer may be null when the
    // name finds no guide.
    explicit NodeRef(WGuideNode* n) : node(n) {}
    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int, int, int) override
    {
        type = ZRCMD_OBJECT;
        table.alloc(1, 1, 1, 1);
        // Converted to ZRObject before it becomes a void pointer, since a reader that casts it
        // back to ZRObject needs exactly that address.
        table[1][1] = static_cast<ZRObject*>(node);
    }
    WGuideNode* node;
};

}  // namespace

void WGScanNode::OnPublish()
{
    PublishVar("wgname1", wgname1, "start wg name", false);
    PublishVar("wgname2", wgname2, "end wg name", false);
    {
        // Publishing must not fail because a guide name finds nothing, and must not lose an error
        // that was already pending.
        svErrorAside aside;
        NodeRef i1(FindStartItem(true)), i2(FindEndItem(true));
        aside.Restore();
        PublishObj("item1", i1, "start wg", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishObj("item2", i2, "end wg", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("nsteps", nstep, "number of scan steps at which modedata is calculated (0=all steps)", false);
    PublishVar("calcmodedata", calcmodedata,
               "0: calculate no mode data, 1: all mode data except group index and dispersion, 2: all mode data",
               false);
    PublishVar("xstart", xstart, "min X val on results graph", false);
    PublishVar("xend", xend, "max X val on results graph", false);
    PublishVar("scannermode", scannermode, "scanner mode. 0: scan between two devices - 1: scan a parameter", false);
    PublishVar("itpfunc", itpfunc, "scanner interpolation function", false, nullptr);
    PublishVar("xlabel", xlabel, 100, "X label on results graph", false);
    PublishVar("minstep", tolerances.minstep, "minimum step frac allowed while scanning (0<=f<=1)", false);
    PublishVar("modetol", tolerances.modetol, "maximum fractional change in mode allowed (0<=f<=1)", false);
    PublishVar("kinktol", tolerances.kinktol, "maximum kink allowed (f>1)", false);
    PublishVar("enablepol", tolerances.enablepol, "Enable Polishing", false);
    {
        const zrPublishResults results(*this, scanRun.get());
        PublishContainerList<double> c(xdata);
        PublishObj("xdata", c, "list of X values at each ydata cpt.", true, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    {
        const zrPublishResults results(*this, scanRun.get());
        PublishContainerList<EVlistPoint> c(ydata);
        PublishObj("ydata", c, "list of scan results", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // Static and without data of their own, so all scan nodes can share them; the node to work on
    // comes from the this passed to PublishObj.
    static NodeCommand<DoScan> scan;
    static NodeCommand<DoReplicate> replicate;
    static NodeCommand<DoGenerate> generate;
    {
        // However the scan ends, its results are those of this run.
        const zrPublishFills fills(*this, scanRun.get());
        PublishObj("scan", scan, "(): start scan", false, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    PublishObj("replicate", replicate, "(): replicate start waveguide", false, nullptr, this, 0, nullptr, nullptr,
               nullptr);
    PublishObj("generatewgx", generate, "(x,bool<nearestStep>,nodename): generate itermediate waveguide", false,
               nullptr, this, 0, nullptr, nullptr, nullptr);
    wgProjectNode::OnPublish();
}

void wgRegisterScanNodeType(zrMetaDataTable& table)
{
    // The list of allowed parents ends with a null pointer.
    zrClassInfo* parents[] = {&wgProject::cinfo_wgProject, nullptr};
    zrMetaData* m = new zrMetaData(&WGScanNode::cinfo_WGScanNode, parents, nullptr, nullptr,
                                   WGScanNode::getTextBlockSignature(), "Waveguide Scanner", 0, "");
    // The table takes over the entry when it accepts it; a refused one is still ours to delete.
    if (!table.AddNode(m)) delete m;
}
