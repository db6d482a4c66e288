#include "tessolan/engines/wgcxscan.h"

#include <algorithm>
#include <cmath>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgrootiso.h"
#include "tessolan/engines/wgscan.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/project/zrprojnode.h"

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

namespace {

using cx = std::complex<double>;

// Continuation trials of one mode at most: every rejection divides the
// weight step by 4 (20 in a row end it) and every acceptance doubles it.
constexpr int kMaxTrials = 400;

struct ZidodCxContext {
    wgCCalcEngine* cxEngine;
    wgRCalcEngine* realEngine;
    std::vector<wgEval> handled;
    std::vector<cx> delivered;  // the complex modes handed to the caller
    wgModeSink callback;
    const wgCxScanEngines* engines;
};

// Clears the builder's slot on every return: the context lives in the
// scan's frame and must not outlive it there.
struct SlotGuard {
    wgBasisSetContext* ctx;
    SlotGuard(wgBasisSetContext* c, ZidodCxContext* scan) : ctx(c) { ctx->cxScan = scan; }
    ~SlotGuard() { ctx->cxScan = nullptr; }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
};

void ComplexEvec(const wgEval& m, Vector<cx>& v)
{
    if (!m.hasEvec()) {
        v.unalloc();
        return;
    }
    m.getEvec(v);
}

bool ZidodCxCallback(const wgEval& mode, int a, wgBasisSetContext* data)
{
    ZidodCxContext* c = data ? static_cast<ZidodCxContext*>(data->cxScan) : nullptr;
    if (!c) {
        CodeError("ZidodCxCallback", __FILE__, __LINE__);
        return false;
    }
    if (wgInsertMode(c->handled, mode, c->realEngine) < 0) return true;  // handed over before
    wgEval M(mode);
    Vector<double> rv;
    const bool hasVec = mode.hasEvec();
    if (hasVec) mode.getEvec(rv);
    M.solverParms.solvid |= 8;
    if (hasVec && rv.size() > 0) {
        Vector<cx> v(rv.size());
        for (int i = 1; i <= rv.size(); ++i) v[i] = cx(rv[i], 0.0);
        M.setEvec(v);
    }
    if (zrerr() != 0) return false;
    wgSolverParms pc;
    c->cxEngine->GetCalcParms(pc);
    if (zrerr() != 0) return false;
    // Half the distance to the nearest other real mode bounds how far one
    // continuation step may move the root: a root further off belongs to
    // a neighbour (in a laterally uniform guide the eigenvectors of
    // neighbouring lateral orders are alike, so their vectors cannot tell).
    double gap = 1e300;
    for (const wgEval& h : c->handled) {
        const double d = std::abs(h.revalCx() - mode.revalCx());
        if (d > 0) gap = std::min(gap, d);
    }
    wgEval r = ScanCxPlane(M, pc, *c->engines, 0.5 * gap, &c->delivered);
    if (int(zrerr()) == ZRERR_CANCEL || int(zrerr()) == ZRERR_CODE) return false;
    if (r.solverParms.solvid == 0) {
        zrerr().reset();  // the continuation gave up: the mode is dropped
        return true;
    }
    // The root was refined on the weighted copy, whose layers hold explicit
    // tensors: the mode belongs to the scanning engine's guide, whose
    // checksums the list and the profile check it against.
    wgStampFromEngineGuide(r, *c->cxEngine);
    data->engine = c->cxEngine;
    c->delivered.push_back(r.revalCx());
    return c->callback ? c->callback(r, a, data) : true;
}

// The field profile of mode m as engine e builds it, as a plain sample
// (the pooled profile goes back to the pool when the copy of m goes).
bool ProfileSample(const wgEval& m, wgCalcEngine& e, wgModeFieldSample& out)
{
    wgEval held(m);
    wgSetCalcEngine(held.profile, &e);
    held.profile.Update();
    if (zrerr() != 0 || !held.profile.Profile()) return false;
    out = wgSampleOfProfile(*held.profile.Profile());
    return zrerr() == 0;
}

// A trial whose eigenvector turned away from the prediction may still be
// the followed mode: where the engine's basis itself changes with the
// weight (slab modes of a slice that cross or mix as loss grows), the
// coefficients turn while the field stays.  The fields decide then: T at
// its weight on E against L at weight X on its own engine.  E may be
// replaced by engineAt, so T's profile is taken first.
bool ProfilesAgree(const wgEval& T, wgCCalcEngine& E, const wgEval& L, double X, const wgCxScanEngines& engines)
{
    wgModeFieldSample a, b;
    if (!ProfileSample(T, E, a)) return false;
    wgCCalcEngine* EX = engines.engineAt(X, L);
    if (!EX || zrerr() != 0) return false;
    if (!ProfileSample(L, *EX, b)) return false;
    const cx q = wgProfileOverlap(a, b);
    if (zrerr() != 0) return false;
    return std::sqrt(std::fabs(1 - std::norm(q))) < 0.1;
}

}  // namespace

double wgEvecSine(const wgEval& a, const wgEval& b)
{
    if (!a.hasEvec() || !b.hasEvec()) return 1.0;
    Vector<cx> u, v;
    if (a.solverParms.solvid & 8) {
        ComplexEvec(a, u);
        ComplexEvec(b, v);
    } else {
        Vector<double> ru, rv;
        a.getEvec(ru);
        b.getEvec(rv);
        u.alloc(ru.size());
        v.alloc(rv.size());
        for (int i = 1; i <= ru.size(); ++i) u[i] = ru[i];
        for (int i = 1; i <= rv.size(); ++i) v[i] = rv[i];
    }
    if (zrerr() != 0 || u.size() != v.size() || u.size() == 0) return 1.0;
    double nu = 0, nv = 0;
    cx p = 0;
    for (int i = 1; i <= u.size(); ++i) {
        nu += std::norm(u[i]);
        nv += std::norm(v[i]);
        p += std::conj(u[i]) * v[i];
    }
    if (!(nu > 0) || !(nv > 0)) return 1.0;
    const double q = std::abs(p) / std::sqrt(nu * nv);
    return std::sqrt(std::fabs(1 - q * q));
}

wgEval ScanCxPlane(const wgEval& M0, const wgSolverParms& Pc, const wgCxScanEngines& engines, double maxMove,
                   const std::vector<cx>* taken)
{
    const double lambda0 = M0.solverParms.lambda.GetValue(), curv0 = M0.solverParms.hcurv.GetValue();
    const double dLambda = Pc.lambda.GetValue() - lambda0, dCurv = Pc.hcurv.GetValue() - curv0;
    wgEval L(M0), S(true), R0(true);
    S.solverParms.solvid = 0;
    R0.solverParms.solvid = 0;
    double W = 1, X = 0, Y = 0, Z = 0, step = 1;
    // A run level of its own: the gauge shows the weight reached.
    zrProjectRunScope run;
    run.Progress(0);
    for (int trial = 0; trial < kMaxTrials; ++trial) {
        if (wgRunStep()) return wgEval(true);
        run.Progress(W);
        if (wgMsgLevel > 2) lprintf("scanning cx-plane (fact=%g)\n", W);
        wgEval T(L);
        T.solverParms.lambda = lambda0 + W * dLambda;
        T.solverParms.hcurv = curv0 + W * dCurv;
        // Prediction of the eigenvalue and eigenvector at W from the last
        // accepted modes.
        Vector<cx> vL, vS, vR, v;
        ComplexEvec(L, vL);
        cx e = L.revalCx();
        v = vL;
        if (S.solverParms.solvid != 0) {
            ComplexEvec(S, vS);
            const bool quad = R0.solverParms.solvid != 0;
            if (quad) ComplexEvec(R0, vR);
            e = quad ? ExtrapolateQuadratic(W, X, L.revalCx(), Y, S.revalCx(), Z, R0.revalCx())
                     : ExtrapolateLinear(W, X, L.revalCx(), Y, S.revalCx());
            if (vS.size() == vL.size() && (!quad || vR.size() == vL.size()))
                for (int i = 1; i <= v.size(); ++i)
                    v[i] = quad ? ExtrapolateQuadratic(W, X, vL[i], Y, vS[i], Z, vR[i])
                                : ExtrapolateLinear(W, X, vL[i], Y, vS[i]);
        }
        T.SetEval(e, T.solverParms);
        if (v.size() > 0) T.setEvec(v);
        wgCCalcEngine* E = engines.engineAt ? engines.engineAt(W, T) : nullptr;
        if (!E || zrerr() != 0) return wgEval(true);
        E->SetCalcParms(T.solverParms, E->materbase);
        E->SetFromEval(T, 1);
        const wgEval T0(T);
        T = E->FindRoot(T0, wgRootIterLimit, 0);
        if (int(zrerr()) == ZRERR_CANCEL || int(zrerr()) == ZRERR_CODE) return wgEval(true);
        // The followed mode must keep its eigenvector: a root found with a
        // different vector belongs to another mode.
        bool accepted = T.solverParms.solvid != 0 && wgEvecSine(T, T0) < 0.1;
        if (!accepted && T.solverParms.solvid != 0 && zrerr() == 0) {
            accepted = ProfilesAgree(T, *E, L, X, engines);
            if (int(zrerr()) == ZRERR_CANCEL || int(zrerr()) == ZRERR_CODE) return wgEval(true);
        }
        if (accepted && !(std::abs(T.revalCx() - e) < maxMove)) accepted = false;
        if (accepted && W == 1 && taken)
            for (const cx& d : *taken)
                if (std::abs(T.revalCx() - d) <= 1e-9 * std::max(1.0, std::abs(d))) accepted = false;
        if (!accepted) zrerr().reset();
        if (accepted && W == 1) return T;
        if (accepted) {
            R0 = S;
            S = L;
            L = T;
            Z = Y;
            Y = X;
            X = W;
            W = std::min(W + step, 1.0);
            step *= 2;
        } else {
            step /= 4;
            if (step < 1e-12) return wgEval(true);
            W = X + step;
        }
    }
    return wgEval(true);
}

void wgZidodScanComplex(wgCCalcEngine& e, const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                        wgBasisSetContext* ctx, const wgCxScanEngines& engines)
{
    Error& err = zrerr();
    if (err) return;
    if (!ctx) {
        CodeError("ZidodScan (complex): no builder record", __FILE__, __LINE__);
        return;
    }
    wgSolverParms P = e.origsvp;
    e.UpdateEngine();
    if (err) return;
    if (e.guideCopy) {
        const wgBCpars* l = nullptr;
        const wgBCpars* r = nullptr;
        if (const RWGuide* g = dynamic_cast<const RWGuide*>(e.guideCopy.get())) {
            l = &g->lhsbc;
            r = &g->rhsbc;
        } else if (const MWGuide* m = dynamic_cast<const MWGuide*>(e.guideCopy.get())) {
            l = &m->lhsbc;
            r = &m->rhsbc;
        }
        if (l && (l->type.GetValue() == WGBC_TRANSPARENT || r->type.GetValue() == WGBC_TRANSPARENT)) {
            err.set(
                "real or complex ZIDOD cannot deal with lhs/rhs trasparent boundaries.\n"
                "Use PML's instead\n");
            return;
        }
    }
    P.hcurv = 0.0;
    P.solvid &= ~8;
    wgRCalcEngine* real = engines.realEngine ? engines.realEngine(P) : nullptr;
    if (!real || err) {
        if (!err) err.set("%s solver not available\n", "real");
        return;
    }
    ZidodCxContext c{&e, real, {}, {}, perMode, &engines};
    SlotGuard guard(ctx, &c);
    real->SetCalcParms(P, e.materbase);
    if (err) return;
    real->FindModes(zp, progress, ZidodCxCallback, ctx);
}

void wgRegionSetToReal(wgRegion& r, double lambda, bool lossless)
{
    if (MaterB* m = r.getMaterial()) {
        const DStensor n = m->nrani(r.mx.GetValue(), r.my.GetValue(), lambda, r.T.GetValue());
        const DStensor a = m->alphaani(r.mx.GetValue(), r.my.GetValue(), lambda, r.T.GetValue());
        if (zrerr() != 0) return;
        for (int i = 1; i <= 3; ++i) {
            r.nr[i] = n[i].GetValue();
            r.alphaCM[i] = a[i].GetValue() * 10000.0;
        }
    }
    r.setMaterialName(ZRString());
    if (!lossless) return;
    const double k0 = 2 * M_PI / lambda;
    for (int i = 1; i <= 3; ++i) {
        const double k = r.alphaCM[i].GetValue() / 10000.0 * 0.5 / k0;
        const double n = r.nr[i].GetValue();
        r.nr[i] = n * n - k * k > 0 ? std::sqrt(n * n - k * k) : 1.0;
        r.alphaCM[i] = 0.0;
    }
}

void wgSlabSetToReal(wgSlabWG& s, double lambda, bool lossless)
{
    if (lossless) {
        s.botBC.pmlpar = 0.0;
        s.topBC.pmlpar = 0.0;
    }
    for (int i = 1; i <= s.nLayers(); ++i) {
        wgRegionSetToReal(s.layer(i), lambda, lossless);
        if (zrerr() != 0) return;
    }
}
