#include "tessolan/propagation/svtaperbase.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlock.h"

zrClassInfo SVtaperBase::cinfo_SVtaperBase("SVtaperBase", &SVcomponent::cinfo_SVcomponent, nullptr, nullptr);

namespace {

const char* const kSrc = "svtaper";
constexpr double kUnit = 1.0 / double(kTaperUnits);

// Each pass either accepts every pair or halves some pieces, and pieces of
// size 2 are never cut: the passes are bounded by the depth of the tree.
constexpr int kMaxPasses = 4 * 28 + 8;
// Deepest stored tree read: a root of 2^28 halves to size 1 in 28 levels.
constexpr int kMaxTreeDepth = 28;

wgEVlistImpl* ListOf(const zrRefPtr<WGuide>& g)
{
    return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
}

SPmatrix TransposeSP(const SPmatrix& a)
{
    SPmatrix t;
    const int n = a.get_rows();
    t.alloc(n, n);
    t.Clear();
    for (int i = 1; i <= n; ++i) {
        const SPmatrix::Range r = a.RowRange(i);
        if (r.x < 1) continue;
        for (int j = r.x; j <= r.y; ++j)
            if (a(i, j) != svtpcx(0)) t.Set(j, i, a(i, j));
    }
    return t;
}

// The device's cascade of the element list.
void CascadeElements(SVcomponent* d)
{
    if (zrerr()) return;
    d->CheckStructure();
    if (zrerr()) return;
    d->leftPartials.clear();
    d->rightPartials.clear();
    const int n = d->nElts();
    if (n == 1) {
        d->smat = d->Elt(1)->smat;
        return;
    }
    std::vector<wgTRmatrix> partials(size_t(std::max(n - 2, 0)));
    wgTRmatrix whole;
    if (n == 2) {
        CombineTR(whole, d->Elt(1)->smat, d->Elt(2)->smat);
        if (!zrerr()) d->smat = whole;
        return;
    }
    CombineTR(partials[0], d->Elt(1)->smat, d->Elt(2)->smat);
    for (int j = 3; j <= n - 1 && !zrerr(); ++j)
        CombineTR(partials[size_t(j - 2)], partials[size_t(j - 3)], d->Elt(j)->smat);
    if (zrerr()) return;
    CombineTR(whole, partials[size_t(n - 3)], d->Elt(n)->smat);
    if (zrerr()) return;
    d->smat = whole;
    d->leftPartials.swap(partials);
}

// The modes of a cross-section half way between two others, predicted
// mode by mode as the mean of theirs (n_eff moves little between
// neighbours); nothing when they hold different counts or none.
std::vector<double> PredictedBetween(wgEVlistImpl* a, wgEVlistImpl* b)
{
    std::vector<double> out, va, vb;
    if (!a || !b || a == b) return out;
    for (wgEVlistImpl* l : {a, b}) {
        // The neighbouring pair's search may be filing modes in l.
        zrAutoLock hold(l->lock);
        std::vector<double>& v = l == a ? va : vb;
        const int n = l->nActiveEVs();
        for (int i = 1; i <= n; ++i)
            if (const wgEval* m = l->getActiveEV(i)) v.push_back(m->rawReal());
    }
    if (va.empty() || va.size() != vb.size()) return out;
    for (size_t k = 0; k < va.size(); ++k) out.push_back(0.5 * (va[k] + vb[k]));
    return out;
}

// The scanner's family: the element's cross-section at a fraction.
void TaperGuideAt(zrRefPtr<WGuide>& out, double frac, void* user)
{
    SVtaperBase* t = static_cast<SVtaperBase*>(user);
    zrRefPtr<WGuide> g;
    const bool ok = t->BuildSlice(g, frac);
    if (!ok && !zrerr()) zrerr().set("taper algo failed generating cross-sections\n");
    if (zrerr() || !g) return;
    out = g;
}

}  // namespace

// ------------------------------------------------------------ loop task

void TaperLoopTask::Run(int start, int end, int step) const
{
    if (step < 1) step = 1;
    for (int i = start; i <= end; i += step) {
        if (zrerr()) return;
        const size_t a = size_t(2 * i - 2), b = size_t(2 * i - 1);
        if (b >= pieces.size()) return;
        if (!element->RefinePair(pieces[a], pieces[b])) changed = true;
    }
}

// ------------------------------------------------------------ the element

SVtaperBase::SVtaperBase() : root(new SVTPsection)
{
    InitDefaults();
    settings.MayInherit();  // linked into a device, they follow the device's
}

void SVtaperBase::GetBounds(std::vector<zrBound>& out)
{
    out.push_back(zrBoundOf(length, "length", 0, svMaxLength));
    out.push_back(zrBoundOf(joint_method, "joint_method", 0, 3));
    out.push_back(zrBoundOf(tolerance, "tolerance", svTaperMinTolerance, 1));
    out.push_back(zrBoundOf(minSTPfrac, "minSTPfrac", svTaperMinStepFrac, 1));
    out.push_back(zrBoundOf(enableevscan, "enableevscan", 0, 1));
    out.push_back(zrBoundOf(int_method, "int_method", 0, 2));
}
zrClassInfo* SVtaperBase::getClassInfo() const { return &cinfo_SVtaperBase; }

SVtaperBase::~SVtaperBase()
{
    elts.clear();
    ResetPieces();
    root = nullptr;
}

void SVtaperBase::InitDefaults()
{
    length = 1.0;
    zrNameSpace* ns = GetNameSpace();
    tolerance.SetExpression(ns, "");
    minSTPfrac.SetExpression(ns, "");
    enableevscan.SetExpression(ns, "");
    joint_method.SetExpression(ns, "");
    int_method.SetExpression(ns, "");
    settings.svp.lambda = wgDefaultLambda;
    settings.svp.hcurv = 0.0;
    settings.svp.solvid = 0;
    settings.svp.buff = "";
    for (zrParameter<int>* p : {&settings.mlp.nx, &settings.mlp.ny, &settings.mlp.maxnmodes, &settings.mlp.mintefrac,
                                &settings.mlp.maxtefrac, &settings.mlp.speed})
        p->SetExpression(ns, "");
    // The search range too follows the device's: a range of its own would
    // keep only the guided modes where the device asks for more.
    settings.mlp.evstart.SetExpression(ns, "");
    settings.mlp.evend.SetExpression(ns, "");
    root->lhsSearchLog = &lhsSearchLog;
    root->rhsSearchLog = &rhsSearchLog;
    sfHandle.RegisterChild(scanner.sfHandler, "scanner");
}

void SVtaperBase::LinkToNode(zrProjectNode* node)
{
    SVnodeContext* ctx = SVgetNodeContext(node);
    if (!ctx || !ctx->IsDeviceNode()) return;
    settings.SetParent(&ctx->DeviceZidod());
    tolerance.SetParent(&ctx->PropTolerance());
    minSTPfrac.SetParent(&ctx->PropMinStepFrac());
    int_method.SetParent(&ctx->PropMethod());
    joint_method.SetParent(&ctx->JointMethod());
    enableevscan.SetParent(&ctx->EnableEVScan());
    FollowNodeTemperature(node);
}

// The ends' modes are those of the end pieces that computed the S matrix:
// the taper's pieces, or the one section a straight planar section is
// computed by (the root's guide then holds no modes of that matrix).
wgEVlistImpl* SVtaperBase::getLhsEVlist()
{
    SVelement* e = Elt(1);
    if (e && e->IsKindOf(SVsection::getStaticClassInfo())) return static_cast<SVsection*>(e)->getLhsEVlist();
    return ListOf(root->lhsGuide);
}
wgEVlistImpl* SVtaperBase::getRhsEVlist()
{
    SVelement* e = Elt(nElts());
    if (e && e->IsKindOf(SVsection::getStaticClassInfo())) return static_cast<SVsection*>(e)->getRhsEVlist();
    return ListOf(root->rhsGuide);
}
int SVtaperBase::GetLhsNmodes()
{
    wgEVlistImpl* l = getLhsEVlist();
    return l ? l->nActiveEVs() : 0;
}
int SVtaperBase::GetRhsNmodes()
{
    wgEVlistImpl* l = getRhsEVlist();
    return l ? l->nActiveEVs() : 0;
}

void SVtaperBase::MakeCrossSection(zrRefPtr<WGuide>& out, int32_t position, SVsearchLog* log)
{
    if (zrerr()) return;
    // A new cross-section's modes are solved afresh or loaded: the gaps
    // searched in vain belong to an older mode set.
    if (log) {
        std::lock_guard<std::mutex> g(SVsearchLogLock());
        log->unalloc();
    }
    const double x = double(position) * kUnit;
    const bool ok = BuildSlice(out, x);
    ++slicesBuilt;
    if (!ok && !zrerr()) zrerr().set("taper algo failed generating cross-sections\n");
    if (zrerr() || !out) return;
    wgEVlistImpl* l = ListOf(out);
    {
        // Every cross-section keeps its own cached mode list, under the
        // decimal text of its position.
        std::lock_guard<std::mutex> g(eventLock);
        sfHandle.RegisterChild(out->getSFHandler(), std::to_string(position).c_str());
    }
    if (!l) return;
    l->SetMaterbase(GetMaterbase());
    l->scanner = ScannerInUse() ? &scanner : nullptr;
    l->scanPosition = x;
    l->crossSection = true;
    l->LoadState();
    // A later fresh solve or load of these modes empties the log again.
    if (!zrerr() && log) SVfollowSearchLog(l, log);
}

void SVtaperBase::RaiseCut()
{
    if (!svRaiseEvalEvents) return;
    std::lock_guard<std::mutex> g(eventLock);
    getEventNode().RaiseEvent(SVEVT_TAPER_CUT, this, nullptr);
}

void SVtaperBase::Split(SVTPsection* piece)
{
    if (zrerr()) return;
    if (!piece || !piece->IsKindOf(SVTPsection::getStaticClassInfo())) {
        CodeError("SVtaper::Split 2", kSrc, __LINE__);
        return;
    }
    zrRefPtr<WGuide> mid;
    MakeCrossSection(mid, piece->centre, &piece->searchLog);
    if (zrerr()) return;
    // The new cross-section lies half way between the piece's ends: its
    // search starts from their modes.
    if (wgEVlistImpl* m = ListOf(mid)) m->predictedModes = PredictedBetween(ListOf(piece->lhsGuide), ListOf(piece->rhsGuide));
    const int jm = joint_method.GetValue(), im = int_method.GetValue();
    zrRefPtr<SVTPsection> l(new SVTPsection), r(new SVTPsection);
    l->Init(piece, &length, piece->size / 2, piece->centre - piece->size / 4, jm, im);
    l->lhsGuide = piece->lhsGuide;
    l->lhsSearchLog = piece->lhsSearchLog;
    l->rhsGuide = mid;
    l->rhsSearchLog = &piece->searchLog;
    r->Init(piece, &length, piece->size / 2, piece->centre + piece->size / 4, jm, im);
    r->lhsGuide = mid;
    r->lhsSearchLog = &piece->searchLog;
    r->rhsGuide = piece->rhsGuide;
    r->rhsSearchLog = piece->rhsSearchLog;
    for (SVTPsection* c : {l.get(), r.get()}) {
        c->setParent(this);
        c->temperature.SetParent(&temperature);
    }
    zrRefPtr<SVdummyJoint> j(new SVdummyJoint);
    j->setParent(this);
    piece->left = l;
    piece->right = r;
    piece->midJoint = j;
    piece->split = true;
}

SVTPsection* SVtaperBase::FirstPiece(SVTPsection* node)
{
    while (node && node->split && node->left) node = node->left.get();
    return node;
}

SVTPsection* SVtaperBase::NextPiece(SVTPsection* node)
{
    while (node) {
        SVTPsection* p = node->getParentPiece();
        if (!p) return nullptr;
        if (p->left.get() == node) return FirstPiece(p->right.get());
        node = p;
    }
    return nullptr;
}

void SVtaperBase::ForEachPiece(SVTPsection* node, void (*fn)(SVTPsection*, void*), void* data)
{
    if (!node) return;
    fn(node, data);
    while (node->split && node->left && node->right) {
        ForEachPiece(node->left.get(), fn, data);
        node = node->right.get();
        fn(node, data);
    }
}

void SVtaperBase::AppendPieces(SVTPsection* node)
{
    while (node && node->split && node->left && node->right) {
        AppendPieces(node->left.get());
        if (zrerr()) return;
        // The identity between the two halves has as many modes as the
        // cross-section where they meet.
        wgEVlistImpl* l = ListOf(node->left->rhsGuide);
        const int n = l ? l->nActiveEVs() : 0;
        node->midJoint->smat.SetIdentity(n, n);
        insertSubElt(node->midJoint.get(), nElts() + 1);
        if (zrerr()) return;
        node = node->right.get();
    }
    if (node) insertSubElt(node, nElts() + 1);
}

void SVtaperBase::CollectPieces()
{
    while (nElts() > 0) deleteSubElt(1);
    AppendPieces(root.get());
}

void SVtaperBase::ResetPieces()
{
    if (root) {
        // Their lists may outlive the tree; the logs they empty are the
        // element's.
        SVfollowSearchLog(ListOf(root->lhsGuide), nullptr);
        SVfollowSearchLog(ListOf(root->rhsGuide), nullptr);
        if (root->left) SVfollowSearchLog(ListOf(root->left->rhsGuide), nullptr);
        root->split = false;
        root->lhsGuide = nullptr;
        root->rhsGuide = nullptr;
        root->left = nullptr;
        root->right = nullptr;
        root->midJoint = nullptr;
        root->joint = wgTRmatrix();
        // The root's joint is emptied: its evaluator must not stay up to
        // date on the old checksum, or the next refinement finds no joint
        // for the whole taper and cuts one level deeper than a fresh one.
        root->jointEvaluator.SetCheckSum(CheckSum());
    }
    while (nElts() > 0) deleteSubElt(1);
    if (Updatable* u = GetEvaluator()) u->SetCheckSum(CheckSum());
}

bool SVtaperBase::RefinePair(SVTPsection* l, SVTPsection* r)
{
    if (zrerr()) return false;
    SVTPsection* mother = l->getParentPiece();
    if (!mother) {
        CodeError("SVtaperBase::RefinePair", kSrc, __LINE__);
        return false;
    }
    const int im = int_method.GetValue();
    const double tol = tolerance.GetValue();
    if (im == 0) l->intMethod = r->intMethod = 0;
    bool atMinimum = minSTPfrac.GetValue() >= double(l->size) * kUnit;
    if (l->size <= 2) {
        l->intMethod = r->intMethod = 0;
        atMinimum = true;
    } else if (atMinimum && im > 0) {
        l->intMethod = r->intMethod = mother->intMethod = 2;
    }
    l->jointEvaluator.Update(nullptr);
    r->jointEvaluator.Update(nullptr);
    const bool freshJoints = l->jointFresh || r->jointFresh;
    // Modes found at a shared end change the neighbour's joint too.
    for (int k = 0; k < 64 && (l->jointFresh || r->jointFresh) && !zrerr(); ++k) {
        l->jointEvaluator.Update(nullptr);
        r->jointEvaluator.Update(nullptr);
    }
    // Joints that still change after so many rounds have not settled: their
    // S matrices are no result.
    if (!zrerr() && (l->jointFresh || r->jointFresh)) zrerr().set("Taper failed to converge\n");
    if (zrerr()) return false;
    if (l->joint.lr.alloced() && r->joint.lr.alloced()) {
        if (l->intMethod == 2) l->pieceTolerance = r->pieceTolerance = tol;
        mother->jointEvaluator.Update(nullptr);
        if (zrerr()) return false;
        if (mother->joint.lr.alloced()) {
            ToTrackedBasis(l->doubledJoint, mother->joint, mother->lhsMap, mother->rhsMap);
            ToTrackedBasis(r->doubledJoint, mother->joint, TransposeSP(l->rhsMap), r->rhsMap);
            if (zrerr()) return false;
            l->doubledReady = r->doubledReady = 1;
            if (atMinimum || (!freshJoints && !mother->jointFresh)) {
                l->evaluator.Update(nullptr);
                r->evaluator.Update(nullptr);
                return !zrerr();
            }
            wgTRmatrix bl, br;
            ToTrackedBasis(bl, l->joint, l->lhsMap, l->rhsMap);
            ToTrackedBasis(br, r->joint, r->lhsMap, r->rhsMap);
            if (zrerr()) return false;
            const double t = im == 0 ? tol : std::sqrt(tol);
            // Both joints small: the next pass finds them unchanged and
            // accepts the pair.
            if (TransmissionsNearUnit(bl, t) && TransmissionsNearUnit(br, t)) return false;
        } else if (l->size <= 2) {
            zrerr().set("Taper failed to converge");
            return false;
        }
    } else if (l->size <= 2) {
        // Pieces of size 2 are never cut: a joint that cannot be matched
        // there is a taper that does not converge.
        zrerr().set("Taper failed to converge");
        return false;
    }
    Split(l);
    Split(r);
    if (zrerr()) return false;
    RaiseCut();
    return false;
}

void SVtaperBase::OnEvaluate()
{
    if (zrerr()) return;
    if (fixedSlices) {
        for (int i = 1; i <= nElts(); i += 2) {
            SVelement* e = Elt(i);
            if (!e || !e->IsKindOf(SVTPsection::getStaticClassInfo())) {
                CodeError("SVtaper::OnEvaluate 0", kSrc, __LINE__);
                return;
            }
            e->GetEvaluator()->Update(nullptr);
            if (zrerr()) return;
        }
        CascadeElements(this);
        return;
    }
    if (!root->split) {
        MakeCrossSection(root->lhsGuide, 0, &lhsSearchLog);
        MakeCrossSection(root->rhsGuide, kTaperUnits, &rhsSearchLog);
        root->Init(nullptr, &length, kTaperUnits, kTaperUnits / 2, joint_method.GetValue(), int_method.GetValue());
        root->lhsSearchLog = &lhsSearchLog;
        root->rhsSearchLog = &rhsSearchLog;
        root->setParent(this);
        if (zrerr()) return;
        // The ends' modes first, so that the middle cross-section's search
        // starts from them (the first pass would search them anyway).
        if (!ScannerInUse())
            for (wgEVlistImpl* l : {ListOf(root->lhsGuide), ListOf(root->rhsGuide)})
                if (l && l->mlp.autorun) {
                    l->generator.Update(nullptr);
                    if (zrerr()) return;
                }
        Split(root.get());
        if (zrerr()) return;
    }
    if (ScannerInUse()) {
        UpdateScanner();
        if (zrerr()) return;
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        TaperLoopTask task(this);
        svRunSignal signal;
        signal.Progress(0);
        if (zrerr()) return;
        for (SVTPsection* p = FirstPiece(root.get()); p;) {
            SVTPsection* q = NextPiece(p);
            if (!q) break;
            task.pieces.push_back(p);
            task.pieces.push_back(q);
            p = NextPiece(q);
        }
        const int pairs = int(task.pieces.size() / 2);
        zrTask::FixedStride stride(1);
        if (pairs >= 1) zrTask::SpawnLoopSync(&task, 1, pairs, 1, zrerr(), &stride);
        ++passes;
        if (zrerr() == 600) {
            // The search's own message is replaced, not extended.
            zrerr().reset();
            zrerr().set(600,
                        "try increasing the accuracy parameters for finding modes\n(e.g. (1d)nmode if you are using "
                        "the FMM solver),\nalternatively alter the minstepsize frac\n");
        }
        if (zrerr()) return;
        if (!task.changed) {
            CollectPieces();
            CascadeElements(this);
            return;
        }
    }
    zrerr().set("Taper failed to converge");
}

void SVtaperBase::MarkCrossSectionsFrozen(bool on)
{
    if (wgEVlistImpl* l = ListOf(root->lhsGuide)) l->SetPolish(on);
    ForEachPiece(
        root.get(),
        [](SVTPsection* p, void* data) {
            if (wgEVlistImpl* l = ListOf(p->rhsGuide)) l->SetPolish(*static_cast<bool*>(data));
        },
        &on);
}

bool SVtaperBase::ScannerInUse()
{
    if (enableevscan.GetValue() == 0) return false;
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(settings.GetActiveSolverParms().solvid);
    return info.canRefine && !info.matrixSolver;
}

void SVtaperBase::UpdateScanner()
{
    if (zrerr()) return;
    // The scan is made with the settings every cross-section gets.
    wgZidodSettings s;
    s.svp = settings.GetActiveSolverParms();
    s.svp.lambda = settings.svp.lambda.GetValue();
    s.mlp = settings.mlp;
    scanner.settings = s;
    scanner.makeGuide = TaperGuideAt;
    scanner.userData = this;
    scanner.options.minstep = minSTPfrac.GetValue();
    scanner.updatedByOwner = false;
    scanner.Update(nullptr);
    if (!zrerr()) scanner.updatedByOwner = true;
}

// ------------------------------------------------------------ stored tree

void SVtaperBase::WritePieceTree(FILE* f, SVTPsection* node)
{
    if (!node) return;
    const int32_t fields[3] = {node->size, node->centre, node->intMethod};
    fwrite(fields, sizeof(int32_t), 3, f);
    const bool cut = node->split && node->left && node->right;
    const unsigned char flags[2] = {cut ? (unsigned char)1 : (unsigned char)0, cut ? (unsigned char)1 : (unsigned char)0};
    fwrite(flags, 1, 2, f);
    if (cut) {
        WritePieceTree(f, node->left.get());
        WritePieceTree(f, node->right.get());
    }
}

bool SVtaperBase::ReadPieceTree(FILE* f, SVTPsection* node, int depth)
{
    int32_t fields[3];
    unsigned char flags[2];
    if (fread(fields, sizeof(int32_t), 3, f) != 3 || fread(flags, 1, 2, f) != 2) return false;
    // Each node must be the piece its parent's cut made: a file cannot ask
    // for cuts (and mode solves) the refinement would never make.
    if (fields[0] != node->size || fields[1] != node->centre) return false;
    if (fields[2] < 0 || fields[2] > 2) return false;
    node->intMethod = fields[2];
    if (flags[0] && flags[1]) {
        if (node->size <= 2 || depth >= kMaxTreeDepth) return false;
        Split(node);
        if (zrerr() || !node->split) return false;
        if (!ReadPieceTree(f, node->left.get(), depth + 1)) return false;
        if (!ReadPieceTree(f, node->right.get(), depth + 1)) return false;
    }
    return true;
}

bool SVtaperBase::LoadPieceTree(FILE* f)
{
    ResetPieces();
    MakeCrossSection(root->lhsGuide, 0, &lhsSearchLog);
    MakeCrossSection(root->rhsGuide, kTaperUnits, &rhsSearchLog);
    root->Init(nullptr, &length, kTaperUnits, kTaperUnits / 2, joint_method.GetValue(), int_method.GetValue());
    root->lhsSearchLog = &lhsSearchLog;
    root->rhsSearchLog = &rhsSearchLog;
    root->setParent(this);
    if (zrerr()) return false;
    if (!ReadPieceTree(f, root.get()) || !root->split) {
        ResetPieces();
        return false;
    }
    return true;
}
