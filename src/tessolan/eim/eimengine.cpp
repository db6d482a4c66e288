#include "tessolan/eim/eimengine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/wgslaboverlap.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/project/zrprojnode.h"

namespace {

constexpr double kUnbounded = 1e50;

double K0(double lambda) { return 6.283185307179586 / lambda; }

// The largest real slice-mode eigenvalue of vertical order j over all
// slices and both polarisations, in user units; -1e50 without slices.
double TopOfOrder(const Array2d<wgEvswg>& te, const Array2d<wgEvswg>& tm, int slices, int j, double lambda)
{
    double g = -kUnbounded;
    for (int i = 1; i <= slices; ++i) {
        g = std::max(g, wgEvalFromBeta2(te[i][j].bsq.real(), lambda));
        g = std::max(g, wgEvalFromBeta2(tm[i][j].bsq.real(), lambda));
    }
    return g;
}

// The slab finder of each build: real stacks by the phase count, complex
// ones (losses, gain, PMLs) in the complex plane; both bounded in Re bsq.
void FindModesOf(double, const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double upper, double lower)
{
    swg::FindSlabModes(slab, out, pol, nmodes, upper, lower);
}
void FindModesOf(cx, const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double upper, double lower)
{
    swg::FindSlabModesC(slab, out, pol, nmodes, upper, lower);
}

// A complex value in the arithmetic of the build (the real build keeps the
// real part).
template <class T>
T InBuild(cx v);
template <>
double InBuild<double>(cx v)
{
    return v.real();
}
template <>
cx InBuild<cx>(cx v)
{
    return v;
}

// Modes of the lateral slab; in the one-slice vertical case the slab's
// single layer already is the answer.
template <class T>
void FindEquivalentSlabModes(const wgSlabWG& slab, Array1d<wgEvswg>& out, int pol, int nmodes, double upper,
                             double lower, int dimension)
{
    if (dimension != 2) {
        FindModesOf(T(), slab, out, pol, nmodes, upper, lower);
        return;
    }
    out.unalloc();
    const double k0 = K0(slab.getLambda());
    const cx v = k0 * k0 * slab.layer(1).eps.xx;
    if (v.real() < lower || v.real() > upper) return;
    out.alloc(1, 1);
    out[1] = wgEvswg();
    out[1].bsq = InBuild<T>(v);
}

}  // namespace

zrClassInfo wgEffIdxEngineR::cinfo_wgEffIdxEngineR("wgEffIdxEngineR", &wgRCalcEngine::cinfo_wgRCalcEngine, nullptr,
                                                   nullptr);
zrClassInfo wgEffIdxEngineC::cinfo_wgEffIdxEngineC("wgEffIdxEngineC", &wgCCalcEngine::cinfo_wgCCalcEngine, nullptr,
                                                   nullptr);

wgCalcEngine* wgEffIdxEngineR::Create(WGuide* guideNode) { return new wgEffIdxEngineR(guideNode); }
wgCalcEngine* wgEffIdxEngineC::Create(WGuide* guideNode) { return new wgEffIdxEngineC(guideNode); }

wgEffIdxEngineR::wgEffIdxEngineR(WGuide* guideNode) : wgEffIdxEngineT(guideNode) {}
wgEffIdxEngineC::wgEffIdxEngineC(WGuide* guideNode) : wgEffIdxEngineT(guideNode) {}
zrClassInfo* wgEffIdxEngineR::getClassInfo() const { return &cinfo_wgEffIdxEngineR; }
zrClassInfo* wgEffIdxEngineC::getClassInfo() const { return &cinfo_wgEffIdxEngineC; }

template <class T, class B>
wgEffIdxEngineT<T, B>::wgEffIdxEngineT(WGuide* guideNode) : B(guideNode), curEval(true)
{
    BindGuide();
}
template <class T, class B>
wgEffIdxEngineT<T, B>::~wgEffIdxEngineT() = default;

template <class T, class B>
RWGuide* wgEffIdxEngineT<T, B>::rwg()
{
    if (RWGuide* r = dynamic_cast<RWGuide*>(guideCopy.get())) return r;
    return generated.get();
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::BindGuide()
{
    RWGuide* g = rwg();
    if (!g) {
        lhsBC = rhsBC = botBC = topBC = nullptr;
        return;
    }
    lhsBC = &g->lhsbc;
    rhsBC = &g->rhsbc;
    botBC = &g->botbc;
    topBC = &g->topbc;
}

template <class T, class B>
WGuide* wgEffIdxEngineT<T, B>::GetSolvedGuide() { return rwg(); }

template <class T, class B>
void wgEffIdxEngineT<T, B>::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    B::SetCalcParms(svp, db);
    const double lambda = origsvp.lambda.GetValue();
    if (!(lambda > 0)) return;
    int dim = 0;
    NEPOptions gen;
    if (!SolverParms2EFFIDX(origsvp, dim, gen)) return;
    dimension = dim;
    k0 = K0(lambda);
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::OnDeclareChildren(DepTreeEvent& ev)
{
    B::OnDeclareChildren(ev);
    CheckSum* c = getEvtCsum(ev);
    if (!c) return;
    c->Append(EffIdxParmsCheckSum(origsvp, true));
    // The number of vertical orders is an input: a build that asks for more
    // orders must evaluate again.
    c->Append(nVert);
}

template <class T, class B>
bool wgEffIdxEngineT<T, B>::OnLoadState(FILE*, int)
{
    // The slice modes are cheap to recompute and depend on everything the
    // guide holds: a saved evaluation is never reused.
    return false;
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::OnEvaluate()
{
    B::OnEvaluate();
    if (!guideCopy) return;
    const double lambda = origsvp.lambda.GetValue();
    if (!dynamic_cast<RWGuide*>(guideCopy.get())) {
        int dim = 0;
        NEPOptions gen;
        SolverParms2EFFIDX(origsvp, dim, gen);
        generated = wgUpdateSliceCopy(rwgGen, sliceCopy, *guideCopy, lambda, gen, this->OwnerGuide());
        if (!generated) return;
        generated->Prepare(lambda, materbase);
    }
    BindGuide();
    RWGuide* g = rwg();
    if (!g) return;
    const struct {
        wgBCpars* bc;
        const char* text;
    } walls[] = {
        {lhsBC, "transparent BCs are not implemented in Effective Index Solver, choose other BCs\n"},
        {rhsBC, "transparent BCs are not implemented in Effective Index Solver,  choose other BCs\n"},
        {topBC, "transparent BCs are not implemented in Effective Index Solver, choose other BCs\n"},
        {botBC, "transparent BCsare not implemented in Effective Index Solver, choose other BCs\n"},
    };
    for (const auto& w : walls)
        if (w.bc->type.GetValue() == WGBC_TRANSPARENT) {
            zrerr().set("%s", w.text);
            w.bc->type = WGBC_METAL;  // in the engine's copy only
        }
    const int slices = g->nSlices();
    if (slices == 0) {
        zrerr().set("waveguide contains no slices!\n");
        return;
    }
    if (zrerr()) return;
    // Before the first search has chosen how many vertical orders it needs,
    // the slices' fundamentals are still found: they give the upper bound
    // of the effective index that the mode finder shows and scans from
    // (without them the bound would be the "none" value -1e50).
    const int orders0 = std::max(nVert, 1);
    teSliceModes.alloc(1, slices, 1, orders0);
    tmSliceModes.alloc(1, slices, 1, orders0);
    betaSqMax = -kUnbounded;
    searchExtra[0] = searchExtra[1] = 0;
    if (dimension == 2 && slices > 1) {
        zrerr().set("too many slices in rwg for quasi-2d YZ solver\n");
        return;
    }
    const double kk = K0(lambda) * K0(lambda);
    for (int i = 1; i <= slices; ++i) {
        if (zrerr()) return;
        wgSlabWG slab;
        g->GetSliceSlab(i, slab);
        slab.botBC = *botBC;
        slab.topBC = *topBC;
        slab.Prepare(lambda, materbase);
        if (dimension == 1) {
            if (slab.nLayers() != 1) {
                zrerr().set(slab.nLayers() > 1 ? "too many vertical layers for quasi-2d XZ solver\n"
                                               : "calculation failed in quasi-2d XZ solver\n");
                return;
            }
            wgEvswg m;
            m.bsq = InBuild<T>(kk * slab.layer(1).eps.xx);
            m.ifaceVal.alloc(2);
            m.ifaceVal[1] = m.ifaceVal[2] = 1.0;
            teSliceModes[i][1] = m;
            tmSliceModes[i][1] = m;
        } else {
            Array1d<wgEvswg> te, tm;
            // A step after every slab solve: a kill ends the evaluation here.
            FindModesOf(T(), slab, te, 1, orders0, kUnbounded, -kUnbounded);
            if (wgRunStep()) return;
            FindModesOf(T(), slab, tm, 2, orders0, kUnbounded, -kUnbounded);
            if (wgRunStep()) return;
            if (te.get_dim() < orders0 || tm.get_dim() < orders0) {
                zrerr().set("could only find %d 1D modes!!\n", std::min(te.get_dim(), tm.get_dim()));
                return;
            }
            for (int j = 1; j <= orders0; ++j) {
                teSliceModes[i][j] = te[te.get_lbd() + j - 1];
                tmSliceModes[i][j] = tm[tm.get_lbd() + j - 1];
            }
        }
        if (wgRunStep()) return;
        const int orders = dimension == 1 ? 1 : orders0;
        for (int j = 1; j <= orders; ++j) {
            // TE enters as a magnitude, TM with its sign (a TM slice mode
            // below cut-off must not raise the search's upper bound).
            betaSqMax = std::max(betaSqMax, std::fabs(teSliceModes[i][j].bsq.real()));
            betaSqMax = std::max(betaSqMax, tmSliceModes[i][j].bsq.real());
        }
    }
    betaSqMax += kk * 1e-5;
}

bool BuildEffIdxSlab(wgSlabWG& slab, RWGuide& rwg, const Array2d<wgEvswg>& sliceModes, int vertOrder,
                     const wgBCpars& bc1, const wgBCpars& bc2, Materbase* db, bool keepLoss)
{
    slab.botBC = bc1;
    slab.topBC = bc2;
    const double lambda = rwg.getLambda();
    const double k0 = K0(lambda);
    while (slab.nLayers()) slab.DeleteLayer(slab.nLayers());
    const bool haveModes = sliceModes.alloced();
    std::vector<std::complex<double>> effEps;
    for (int d = 1; d <= rwg.nSlices(); ++d) {
        wgSlabWG s;
        rwg.GetSliceSlab(d, s);
        const double H = s.GetHeight();
        wgLayer layer;
        layer.size = rwg.slice(d).width;
        double n[3] = {0, 0, 0}, a[3] = {0, 0, 0};
        for (int k = 1; k <= s.nLayers(); ++k) {
            const wgLayer& l = s.layer(k);
            const double t = l.size.GetValue();
            n[0] += t * l.nr.xx.GetValue();
            n[1] += t * l.nr.yy.GetValue();
            n[2] += t * l.nr.zz.GetValue();
            a[0] += t * l.alphaCM.xx.GetValue();
            a[1] += t * l.alphaCM.yy.GetValue();
            a[2] += t * l.alphaCM.zz.GetValue();
        }
        if (H > 0) {
            layer.nr.xx = n[0] / H;
            layer.nr.yy = n[1] / H;
            layer.nr.zz = n[2] / H;
            layer.alphaCM.xx = a[0] / H;
            layer.alphaCM.yy = a[1] / H;
            layer.alphaCM.zz = a[2] / H;
        }
        slab.AppendLayer(layer);
        const std::complex<double> b2 = haveModes ? sliceModes[d][vertOrder].bsq : 0.0;
        effEps.push_back(keepLoss ? b2 / (k0 * k0) : std::complex<double>(b2.real() / (k0 * k0), 0.0));
    }
    slab.Prepare(lambda, db);
    // The lateral slab's modes see the effective permittivity; without slice
    // modes the averaged material stands.
    for (int d = 1; d <= slab.nLayers(); ++d) {
        const std::complex<double> e = effEps[static_cast<size_t>(d - 1)];
        if (e == std::complex<double>(0.0, 0.0)) continue;
        slab.layer(d).eps.xx = slab.layer(d).eps.yy = slab.layer(d).eps.zz = e;
    }
    return true;
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                                wgBasisSetContext* ctx)
{
    double upper = kUnbounded, lower = -kUnbounded;
    zp.GetEvRange(upper, lower);
    if (lower >= upper) {
        zrerr().set("bad eff-index range in ZIDOD options\n");
        return;
    }
    const double lambda = origsvp.lambda.GetValue();
    this->UpdateEngine();
    if (zrerr()) return;
    // Every evaluation makes a fresh copy of the guide: look it up after
    // each update, never keep it across one.
    if (!rwg()) return;
    PmlDiagnostics();
    const int maxN = zp.maxnmodes.GetValue();
    // How many vertical orders: enough that the last lies below the range
    // (or that the last maxN orders all lie at or below its top).
    if (dimension == 1) {
        nVert = 1;
        this->UpdateEngine();
        if (zrerr()) return;
    } else {
        nVert = std::max(maxN, 1);
        for (;;) {
            this->UpdateEngine();
            if (zrerr()) return;
            const int slices = rwg() ? rwg()->nSlices() : 0;
            if (TopOfOrder(teSliceModes, tmSliceModes, slices, nVert, lambda) <= lower) break;
            if (maxN > 0 &&
                TopOfOrder(teSliceModes, tmSliceModes, slices, std::max(1, nVert - maxN + 1), lambda) <= upper)
                break;
            if (nVert * 2 > kMaxVert) {
                zrerr().set("more than %d vertical orders needed: give the mode list a lower limit or a mode count\n",
                            kMaxVert);
                return;
            }
            nVert *= 2;
        }
    }
    const int minTE = zp.mintefrac.GetValue(), maxTE = zp.maxtefrac.GetValue();
    int families = 0;
    if (minTE > maxTE)
        families = 0;
    else if (minTE > 0 && maxTE >= 100)
        families = 0x10;
    else if (minTE <= 0 && maxTE < 100)
        families = 0x20;
    else if (minTE == 0 && maxTE == 100)
        families = 0x30;
    if (!families) {
        zrerr().set("no modes in specified TE frac range\n");
        return;
    }

    // The lateral search over every vertical order, in beta^2.
    const double up = upper < kUnbounded ? wgBeta2FromEval(upper, lambda) : kUnbounded;
    const double lo = lower > -kUnbounded ? wgBeta2FromEval(lower, lambda) : -kUnbounded;
    RWGuide* g = rwg();
    if (!g) return;
    wgBCpars lhs = *lhsBC, rhs = *rhsBC;
    std::vector<wgEval> found;
    const struct {
        int bits;
        const Array2d<wgEvswg>* slices;
        int lateralPol, family;
    } passes[] = {{0x10, &teSliceModes, 2, 1}, {0x20, &tmSliceModes, 1, 2}};
    wgSolverParms stamp;
    stamp.lambda = origsvp.lambda;
    stamp.solvid = origsvp.solvid & wgSOLVER_ENTRY_MASK;
    for (const auto& pass : passes) {
        if (!(families & pass.bits)) continue;
        // Each pass is a run level whose gauge shows the share of the
        // vertical orders begun.
        zrProjectRunScope run;
        run.Progress(0);
        for (int i = 1; i <= nVert; ++i) {
            run.Progress(double(i) / nVert);
            if (wgRunStep()) break;
            // No lateral mode of order i lies above the order's largest
            // slice value, and the orders descend: once the modes held all
            // lie at or above it, no later order can give a larger one.
            // (The top of the range does not bound a later order's modes
            // by this order's: the range may cut this one's first ones.)
            double orderTop = -kUnbounded;
            for (int s = 1; s <= g->nSlices(); ++s) orderTop = std::max(orderTop, (*pass.slices)[s][i].bsq.real());
            if (maxN > 0 && int(found.size()) >= maxN && found.back().rawReal() >= orderTop) break;
            // Nothing of this order reaches the lower limit: no solve.
            if (lo > orderTop) continue;
            wgSlabWG slab;
            BuildEffIdxSlab(slab, *g, *pass.slices, i, lhs, rhs, materbase, kComplex);
            Array1d<wgEvswg> out;
            FindEquivalentSlabModes<T>(slab, out, pass.lateralPol, maxN, up, lo, dimension);
            if (zrerr()) break;
            if (!out.alloced() || out.get_dim() == 0) continue;
            for (int j = out.get_lbd(); j <= out.get_ubd(); ++j) {
                wgEval m(true);
                m.SetRawEval(InBuild<T>(out[j].bsq), stamp);
                m.modedata.tefrac = pass.family == 1 ? 100 : 0;
                // The slice holding the lateral mode's largest field: where
                // a film mode matching search started from this mode
                // matches its fields.
                wgSwgMode<T> lateral;
                swg::SetMode(lateral, pass.lateralPol, slab, out[j], lambda, dimension == 2);
                if (zrerr()) break;
                EffIdxSetModeData(m, dimension, lhs, rhs, *botBC, *topBC, out[j].coef,
                                  swg::DominantLayerValue(lateral));
                m.engineIntsA.alloc(1, wgEIM_MODE_INTS);
                m.engineIntsA[1] = i;
                m.engineIntsA[2] = pass.family;
                m.engineIntsA[3] = out[j].first;
                m.engineIntsA[4] = out[j].last;
                // The lateral field at the slab's interfaces: what the
                // mode's profile and overlaps are built from.
                if (out[j].ifaceVal.alloced()) {
                    Vector<T> v;
                    v.alloc(out[j].ifaceVal.size());
                    for (int k = 1; k <= v.size(); ++k) v[k] = InBuild<T>(out[j].ifaceVal[k]);
                    m.setEvec(v);
                }
                // Before the first entry that is not larger: equal values
                // put the newer mode first.
                auto at = std::find_if(found.begin(), found.end(),
                                       [&](const wgEval& e) { return !(e.rawReal() > m.rawReal()); });
                found.insert(at, m);
            }
            if (maxN > 0 && int(found.size()) > maxN) found.resize(static_cast<size_t>(maxN));
        }
        // A failure or a kill ends the search, not only this pass: the
        // next pass would open a level only to stop at once.
        if (zrerr()) break;
    }
    // Deliver what lies in the range, stamped with the guide's checksums
    // and the engine's settings.
    for (wgEval& m : found) {
        const double x = m.reval();
        if (x > upper || x < lower) continue;
        m.solverParms = origsvp;
        if (WGuide* node = this->OwnerGuide())
            m.StampGuide(*node, materbase);
        else if (guideCopy)
            m.StampGuide(*guideCopy, materbase);
        m.profile.nx = zp.nx.GetValue();
        m.profile.ny = zp.ny.GetValue();
        if (!perMode) continue;
        // The notice follows the delivery, so that a listener refreshing
        // its view of the list already sees the mode it is told about.
        const bool more = perMode(m, 0, ctx);
        if (progress) {
            ZidodProgress p;
            p.phase = 2;
            progress(p);
        }
        if (!more) break;
    }
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::PmlDiagnostics()
{
    RWGuide* g = rwg();
    if (!g || !lhsBC || !rhsBC || !botBC || !topBC) return;
    const double l = lhsBC->pmlpar.GetValue(), r = rhsBC->pmlpar.GetValue();
    const double b = botBC->pmlpar.GetValue(), t = topBC->pmlpar.GetValue();
    if (!kComplex) {
        if (l != 0 || r != 0 || b != 0 || t != 0) calcDiagnostics.set("pml's ignored by real solver\n\n");
        return;
    }
    double W = 0, H = 0;
    for (int i = 1; i <= g->nSlices(); ++i) {
        W += g->slice(i).width.GetValue();
        if (g->slice(i).slab) H = std::max(H, g->slice(i).slab->GetHeight());
    }
    if (l > 10 * W || r > 10 * W)
        calcDiagnostics.set("lhs/rhs pml's are rather large! Suggested size is between 0 and guide width\n\n");
    if (t > 10 * H || b > 10 * H)
        calcDiagnostics.set("top/bottom pml's are rather large! Suggested size is between 0 and guide height\n\n");
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::SetFromEval(const wgEval& mode, int bcKind)
{
    curEval = mode;
    if (mode.solverParms.solvid != origsvp.solvid || !lhsBC) return;
    int vord = 0;
    if (EffIdxGetModeData(*lhsBC, *rhsBC, *topBC, *botBC, vord, mode, bcKind)) nVert = std::max(nVert, vord);
}

template <class T, class B>
void wgEffIdxEngineT<T, B>::StoreInEval(wgEval& mode) { mode = curEval; }

template <class T, class B>
void wgEffIdxEngineT<T, B>::CalcModeData(wgModeData&, int& done)
{
    done |= 1;  // the TE fraction is set when the mode is made
}

void wgEffIdxEngineC::CheckEval(wgEval& mode)
{
    wgEffIdxEngineT::CheckEval(mode);
    if (zrerr() || (mode.solverParms.solvid & wgSOLVER_ENTRY_MASK) != (origsvp.solvid & wgSOLVER_ENTRY_MASK)) return;
    RWGuide* g = rwg();
    if (!g) return;
    const double lambda = origsvp.lambda.GetValue();
    for (int i = 1; i <= g->nSlices(); ++i) {
        wgSlabWG slab;
        PreparedSliceSlab(i, slab);
        if (zrerr()) return;
        for (int j = 1; j <= slab.nLayers(); ++j) {
            const CStensor& e = slab.layer(j).eps;
            if (e.xx.imag() < 0 || e.yy.imag() < 0 || e.zz.imag() < 0) return;  // gain: growth can be real
        }
    }
    const cx beta = std::sqrt(mode.rawEval());
    if (!(2 * beta.imag() < -1e-9 * std::abs(beta))) return;
    const cx neff = beta * (lambda / 6.283185307179586);
    calcDiagnostics.set(
        "mode n_eff = %.8f%+.3ei marked bad: it grows along the guide, which a guide without gain cannot do; its "
        "field reaches the PMLs and its value is their error: move the PMLs further from the guide\n",
        neff.real(), neff.imag());
    mode.imprecise = 1;
}

namespace {
bool EffIdxValid(const wgSolverParms&) { return true; }  // every text reads (defaults at least)
}  // namespace

template class wgEffIdxEngineT<double, wgRCalcEngine>;
template class wgEffIdxEngineT<cx, wgCCalcEngine>;

void wgRegisterEffIdxEngines(wgCalcEngineRegistry& reg)
{
    wgSolverOps ops = wgNullSolverOps();
    ops.isValid = EffIdxValid;
    ops.sameParms = EffIdxParmsEqual;
    ops.limitParms = EffIdxParmsLimit;
    ops.getGenOptions = EffIdxGenOptions;
    ops.checkSum = EffIdxParmsCheckSum;
    ops.publishParms = EffIdxParmsPublish;
    ops.describe = EffIdxParmsDescribe;
    ops.specialCompleteOK = EffIdxSpecialCompleteOK;
    static const int kinds[] = {1, 4, 0};
    reg.Register(&wgEffIdxEngineR::cinfo_wgEffIdxEngineR, wgEffIdxEngineR::Create, ops, true, 6, 0, "REFFIDX",
                 "Eff. Idx. Solver (real)", kinds, nullptr, false, false, true);
    // The complex build: absorbing and gainy layers, PMLs.
    reg.Register(&wgEffIdxEngineC::cinfo_wgEffIdxEngineC, wgEffIdxEngineC::Create, ops, true, 14, 0, "CEFFIDX",
                 "Eff. Idx. Solver (complex)", kinds, nullptr, false, false, true);
}
