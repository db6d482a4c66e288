/*
 * Two mode solvers for fibres, one for a two-layer step-index fibre and one that takes the mode to
 * be a Gaussian of given width. SetCalcParms fixes the wave number, FindModes then hands each
 * requested polarisation to the caller's sink as a wgEval record, and SetFromEval brings an engine
 * back to a stored mode so that AmplitudeLine can draw its fields. The step-index engine finds its
 * mode as the root of a Bessel function equation, while the Gaussian one takes the propagation
 * constant straight from the core index. Both share the line sampler, the delivery loop and the
 * solver options, and are entered in the registry at the end.
 */
#include "tessolan/fibre/fibreengines.h"

#include <cmath>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/fibre/wgbessel.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/fwguide.h"
#include "zrcore/base/zrerror.h"

// About 2.654e-3; multiplied by the core index, it gives the ratio of transverse H to transverse E
// in both engines.
const double wgInvZ0 = std::sqrt(7.045938793062373e-6);

namespace {

constexpr double kTwoPi = 6.283185307179586;

double LayerSize(FWGuide& f, int i) { return f.layer(i).size.GetValue(); }
double LayerIndex(FWGuide& f, int i) { return f.layer(i).nr.xx.GetValue(); }

// The fields of both fibre engines on a vertical line through x, the fibre
// axis at the centre of the guide's window.
template <class Field>
void FillLine(WGuide* g, double x, double y0, double y1, int n, wgFieldLineDataR& line, unsigned codes, double beta2,
              const Field& field)
{
    // n counts segments, so the line holds n + 1 points; a negative n leaves it untouched.
    if (n < 0) return;
    if (line.points != n + 1) line.Alloc(n);
    // Without a guide both sizes stay 0, which puts the fibre axis at the origin.
    double W = 0, H = 0;
    if (g) g->GetSize(W, H);
    static const struct {
        unsigned code;
        int comp;
    } kComps[] = {{wgFC_EX, 0}, {wgFC_EY, 1}, {wgFC_EZ, 2}, {wgFC_HX, 3}, {wgFC_HY, 4}, {wgFC_HZ, 5}};
    for (int i = 0; i <= n; ++i) {
        // Both ends are sampled, y0 at i = 0 and y1 at i = n; n = 0 gives the single point y0
        // without dividing by zero.
        const double y = n == 0 ? y0 : y0 + i * (y1 - y0) / n;
        const double dx = x - W / 2, dy = y - H / 2;
        const double r = std::hypot(dx, dy);
        const double phi = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
        for (const auto& c : kComps)
            if (codes & c.code) line.comp[c.comp][i] = field(r, phi, int(c.code));
    }
    // Propagating: transverse parts real, longitudinal parts imaginary
    // (90 degrees out of phase); below cut-off the other way round.
    const bool prop = beta2 > 0;
    const bool imag[6] = {!prop, !prop, true, false, false, prop};
    for (int c = 0; c < 6; ++c) line.imag[c] = imag[c];
}

void FibreGenOptions(const wgSolverParms&, int& dimension, NEPOptions& gen)
{
    dimension = 0;
    gen = NEPOptions();
}

bool FibreValid(const wgSolverParms&) { return true; }
bool FibreParmsEqual(const wgSolverParms& a, const wgSolverParms& b) { return a.BasicEquals(b); }
CheckSum FibreParmsCheckSum(const wgSolverParms& p, bool)
{
    // Only the wavelength and the solver id enter the sum, so parameter sets that differ in
    // anything else get the same one.
    CheckSum c;
    c.Append(p.lambda.GetValue());
    c.Append(int(p.solvid));
    return c;
}
ZRString FibreParmsDescribe(const wgEval&) { return ZRString(""); }
bool FibreSpecialCompleteOK(const wgSolverParms&, const wgSolverParms&, double, double, double, double)
{
    return false;
}

wgSolverOps FibreOps()
{
    // Starting from the null table leaves a defined entry in every slot that is not set below.
    wgSolverOps ops = wgNullSolverOps();
    ops.isValid = FibreValid;
    ops.sameParms = FibreParmsEqual;
    ops.getGenOptions = FibreGenOptions;
    ops.checkSum = FibreParmsCheckSum;
    ops.describe = FibreParmsDescribe;
    ops.specialCompleteOK = FibreSpecialCompleteOK;
    return ops;
}

// Delivers the two polarisations (0x10 x, 0x20 y) of a fibre engine.
template <class Engine, class Solve>
void DeliverPolarisations(Engine& e, wgModeSink perMode, wgBasisSetContext* ctx, const Solve& solve)
{
    for (int pol = 1; pol <= 2; ++pol) {
        // Bit 0x10 of solvid asks for polarisation 1 and 0x20 for polarisation 2, so 0x30 delivers
        // both, x first.
        if (!(e.origsvp.solvid & (pol == 1 ? 0x10 : 0x20))) continue;
        if (zrerr() == ZRERR_CANCEL) return;
        if (!solve(pol)) {
            if (zrerr()) return;  // the other polarisation would fail alike
            continue;
        }
        wgEval m(true);
        m.modedata.tefrac = pol == 1 ? 100 : 0;
        e.StoreInEval(m);
        // GetBetaSq reads the state that solve(pol) has just left in the engine, so each record
        // must be filled before the next polarisation is solved.
        m.SetRawEval(e.GetBetaSq(), e.origsvp);
        m.solverParms = e.origsvp;
        if (WGuide* node = e.OwnerGuide())
            m.StampGuide(*node, e.materbase);
        else if (e.guideCopy)
            m.StampGuide(*e.guideCopy, e.materbase);
        // The sink ends the delivery by returning false; without a sink the modes are made and
        // dropped.
        if (perMode && !perMode(m, 0, ctx)) return;
    }
}

}  // namespace

// Tells whether a layer, counted from 1, is thinner than 1e-10; negative sizes count too. The
// first layer of a SPLINE fibre is exempt. The cast only gives access to the accessors, nothing is
// changed.
bool wgFibreHasZeroWidthLayer(const FWGuide& f)
{
    FWGuide& g = const_cast<FWGuide&>(f);
    for (int i = 1; i <= g.nLayers(); ++i) {
        if (i == 1 && g.subtype == FWGuide::SPLINE) continue;
        if (g.layer(i).size.GetValue() < 1e-10) return true;
    }
    return false;
}

// ---------------------------------------------------------------- SMF

zrClassInfo wgSMFEngine::cinfo_wgSMFEngine("wgSMFEngine", &wgRCalcEngine::cinfo_wgRCalcEngine, nullptr, nullptr);
wgCalcEngine* wgSMFEngine::CreateObject(WGuide* guideNode) { return new wgSMFEngine(guideNode); }
zrClassInfo* wgSMFEngine::getClassInfo() const { return &cinfo_wgSMFEngine; }
wgSMFEngine::~wgSMFEngine() = default;

wgSMFEngine::wgSMFEngine(WGuide* guideNode) : wgRCalcEngine(guideNode)
{
    FWGuide* f = dynamic_cast<FWGuide*>(guideNode);
    if (!f) {
        CodeError("", "wgcer", 78);
        return;
    }
    // The characteristic equation below holds for one uniform core in one uniform cladding, so any
    // other layer count or sub-type is refused. The error stays pending, and FindModes returns at
    // once on it.
    if (f->nLayers() != 2 || f->subtype != FWGuide::STEP) {
        zrerr().set("Waveguide is not of the right form for SMF Solver");
        return;
    }
    coreRadius = LayerSize(*f, 1);
    nCore = LayerIndex(*f, 1);
    nClad = LayerIndex(*f, 2);
}

WGuide* wgSMFEngine::GetSolvedGuide() { return guideCopy.get(); }

void wgSMFEngine::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    wgRCalcEngine::SetCalcParms(svp, db);
    const double lambda = origsvp.lambda.GetValue();
    // Written as a negated test so that a NaN wavelength is turned away along with zero and
    // negative ones.
    if (!(lambda > 0)) return;
    k0 = kTwoPi / lambda;
    if (guideCopy) guideCopy->Prepare(lambda, db);
    n = 1;
    betaSqMax = 0;
    searchExtra[0] = searchExtra[1] = 0;
    // A guided mode has beta below nCore * k0, so its square bounds the search from above.
    betaSqMax = (nCore * k0) * (nCore * k0);
}

// Characteristic function of the lowest mode, u J1(u)/J0(u) - w K1(w)/K0(w) with w^2 = V^2 - u^2.
// It is negative for small u and zero at the mode. vNumber must be set beforehand, and wClad is
// overwritten on each call with u below V.
double wgSMFEngine::CharEqn(double u)
{
    const double w2 = vNumber * vNumber - u * u;
    // At or beyond u = V the cladding field no longer decays; a positive value is returned there,
    // the sign found just above the root.
    if (!(w2 > 0)) return 1;
    wClad = std::sqrt(w2);
    return u * BesselJ1(u) / BesselJ0(u) - wClad * BesselK1(wClad) / BesselK0(wClad);
}

// Since V^2 / (2 relIndexDiff) equals (k0 nCore coreRadius)^2, the result is u^2 = coreRadius^2
// (k0^2 nCore^2 - beta2), negative for beta above k0 nCore. It also sets vNumber and relIndexDiff,
// which CharEqn, FillFromU and GetBetaSq rely on. nCore must exceed nClad.
double wgSMFEngine::USqFromBetaSq(double beta2)
{
    vNumber = k0 * coreRadius * std::sqrt(nCore * nCore - nClad * nClad);
    relIndexDiff = (1 - nClad * nClad / (nCore * nCore)) / 2;
    return vNumber * vNumber / (2 * relIndexDiff) - coreRadius * coreRadius * beta2;
}

// Inverse of USqFromBetaSq: it reduces to k0^2 nCore^2 - uCore^2 / coreRadius^2. It needs vNumber
// and relIndexDiff from FindRoot1 or USqFromBetaSq.
double wgSMFEngine::GetBetaSq() const
{
    return (1 - 2 * relIndexDiff * uCore * uCore / (vNumber * vNumber)) * vNumber * vNumber /
           (2 * relIndexDiff * coreRadius * coreRadius);
}

// Derives from uCore and vNumber all that FieldComp needs, so it must run whenever uCore becomes a
// mode to be drawn.
void wgSMFEngine::FillFromU()
{
    wClad = std::sqrt(std::max(vNumber * vNumber - uCore * uCore, 0.0));
    besselJ0u = BesselJ0(uCore);
    besselK0w = wClad > 0 ? BesselK0(wClad) : 0;
    const double k1 = wClad > 0 ? BesselK1(wClad) : 0;
    const double q = besselK0w != 0 ? vNumber * k1 / (uCore * besselK0w) : 0;
    // This is the integral of E times H over the whole cross-section for a field equal to 1 at the
    // core edge. The closed form uses the characteristic equation to join the core and cladding
    // parts, so it holds only at a root. With w = 0 it becomes 0, and FieldComp then returns zero
    // fields.
    powerNorm = wgInvZ0 * (M_PI * coreRadius * coreRadius * nCore) * q * q;
}

// Finds the root for polarisation pol, where -1 keeps the current one. The equation does not
// depend on the polarisation, so both get the same uCore. rootFound becomes 1 only on success;
// otherwise an error is set or the user has cancelled.
void wgSMFEngine::FindRoot1(int pol)
{
    rootFound = 0;
    if (pol != -1) lpPol = pol;
    vNumber = k0 * coreRadius * std::sqrt(nCore * nCore - nClad * nClad);
    relIndexDiff = (1 - nClad * nClad / (nCore * nCore)) / 2;
    const double V = vNumber;
    if (!(V > 0)) {
        zrerr().set("Bracketing failure in FWGuide routine\n");
        return;
    }
    // Bracket the first sign change of the characteristic function: samples
    // V/50 apart from u = 1e-6 V, then, since the LP01 root of a small V
    // lies in the last step below V (w -> 0), samples that close in on V
    // geometrically in w until w^2 no longer shows against V^2.
    double a = 1e-6 * V, fa = CharEqn(a), b = a, fb = fa;
    bool bracket = false;
    // Takes sample u; true once it and the one before bracket a root.
    auto sample = [&](double u) {
        const double f = CharEqn(u);
        if (fb * f < 0) {
            a = b;
            fa = fb;
            bracket = true;
        }
        b = u;
        fb = f;
        return bracket;
    };
    // For V = 2.4 the step is 0.048 and the root is near u = 1.645, so the samples at about 1.632
    // and 1.680 bracket it.
    for (double u = a; u < V; u += V / 50)
        if (sample(u)) break;
    if (!bracket) {
        // The even samples end near 0.98 V, where w is about 0.2 V; some 21 halvings bring w down
        // to 1e-7 V, far short of the cap of 200.
        double w = std::sqrt(V * V - b * b);
        for (int k = 0; k < 200 && w * w > 1e-14 * V * V; ++k) {
            w *= 0.5;
            if (sample(std::sqrt(V * V - w * w))) break;
        }
    }
    if (!bracket) {
        zrerr().set("Bracketing failure in FWGuide routine\n");
        return;
    }
    // False position between the two samples.  The end that is kept has its
    // value halved each time it is kept twice running, so the estimate
    // closes in from both sides instead of creeping from one.
    double neg = fa < 0 ? a : b, fneg = fa < 0 ? fa : fb;
    double pos = fa < 0 ? b : a, fpos = fa < 0 ? fb : fa;
    int lastSide = 0;
    for (int it = 0; it < 201; ++it) {
        if (zrerr() == ZRERR_CANCEL) return;
        // Where the straight line between the two ends crosses zero. With fneg = -1 and fpos = 3
        // it lies a quarter of the way from neg to pos; once fpos is halved to 1.5 it moves to 0.4
        // of the way.
        const double x = neg + (pos - neg) * fneg / (fneg - fpos);
        const double f = CharEqn(x);
        double moved;
        if (f < 0) {
            moved = std::fabs(x - neg);
            neg = x;
            fneg = f;
            if (lastSide == -1) fpos /= 2;
            lastSide = -1;
        } else {
            moved = std::fabs(x - pos);
            pos = x;
            fpos = f;
            if (lastSide == 1) fneg /= 2;
            lastSide = 1;
        }
        // The test is on how far the replaced end moved in u, not on the size of the function.
        if (moved < 1e-8 || f == 0) {
            uCore = x;
            rootFound = 1;
            // CharEqn left wClad at its last trial; this makes wClad, the Bessel values and the
            // norm agree with uCore.
            FillFromU();
            return;
        }
    }
    zrerr().set("Overrun in FWGuide routine\n");
}

double wgSMFEngine::FieldComp(double r, double phi, int code) const
{
    const double R = coreRadius > 0 ? r / coreRadius : 0;
    const bool core = R < 1;
    // Both branches equal 1 at R = 1, so the transverse field is continuous across the core edge.
    const double E = core ? BesselJ0(uCore * R) / besselJ0u : BesselK0(wClad * R) / besselK0w;
    const double Et = powerNorm > 0 ? E / std::sqrt(powerNorm) : 0;
    const double Ht = nCore * wgInvZ0 * Et;
    double e = 0;
    if (code == wgFC_EZ || code == wgFC_HZ) {
        const double s = core ? -uCore * BesselJ1(uCore * R) / besselJ0u : -wClad * BesselK1(wClad * R) / besselK0w;
        // (1/beta) dE/dr of the same normalised transverse field.
        e = powerNorm > 0 ? std::sqrt(2 * relIndexDiff) / vNumber * s / std::sqrt(powerNorm) : 0;
    }
    // Any value of lpPol other than 2 is treated as x-polarised. The signs of Hx and Hy below make
    // E x H point along +z in both cases.
    const bool x = lpPol != 2;
    switch (code) {
        case wgFC_EX:
            return x ? Et : 0;
        case wgFC_HX:
            return x ? 0 : -Ht;
        case wgFC_EY:
            return x ? 0 : Et;
        case wgFC_HY:
            return x ? Ht : 0;
        case wgFC_EZ:
            return x ? e * std::cos(phi) : e * std::sin(phi);
        case wgFC_HZ:
            return x ? -nCore * wgInvZ0 * e * std::sin(phi) : nCore * wgInvZ0 * e * std::cos(phi);
        default:
            return 0;
    }
}

void wgSMFEngine::AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataR& line, unsigned codes)
{
    FillLine(guideCopy.get(), x, y0, y1, nseg, line, codes, GetBetaSq(),
             [this](double r, double phi, int code) { return FieldComp(r, phi, code); });
}

// Fills the 1 x 1 matrix whose zero marks a mode. uCore is set to the trial value but the Bessel
// values and the norm are not, so FillFromU must run again before fields are drawn.
void wgSMFEngine::BuildW(double beta2)
{
    FWGuide* f = dynamic_cast<FWGuide*>(guideCopy.get());
    if (f && wgFibreHasZeroWidthLayer(*f)) {
        zrerr().set("unable to compute FWGuide with zero width layer\n");
        return;
    }
    n = 1;
    AllocWork();
    const double u2 = USqFromBetaSq(beta2);
    if (u2 > 0) {
        uCore = std::sqrt(u2);
        work[1][1] = CharEqn(uCore);
    } else {
        // beta at or above k0 nCore leaves no real u; a large positive value keeps such trials
        // away from a zero.
        work[1][1] = 1000;
    }
    wReady = true;
}

// Restores a mode from its stored polarisation and beta squared. A record of another solver id, or
// without exactly one stored integer, is ignored silently. k0 must already be set by SetCalcParms.
void wgSMFEngine::SetFromEval(const wgEval& mode, int)
{
    if (mode.solverParms.solvid != origsvp.solvid) return;
    if (!mode.engineIntsA.alloced() || mode.engineIntsA.get_dim() != 1) return;
    lpPol = mode.engineIntsA[mode.engineIntsA.get_lbd()];
    // Must come before FillFromU, since it also sets vNumber.
    const double u2 = USqFromBetaSq(mode.rawReal());
    uCore = std::sqrt(std::max(u2, 0.0));
    FillFromU();
}

void wgSMFEngine::StoreInEval(wgEval& mode)
{
    mode.engineIntsA.alloc(1, 1);
    mode.engineIntsA[1] = lpPol;
    Vector<double> v;
    v.alloc(1);
    v[1] = 1.0;
    // The matrix is 1 x 1, so the eigenvector is the single number 1; the mode's shape is rebuilt
    // from beta instead.
    mode.setEvec(v);
}

void wgSMFEngine::CalcModeData(wgModeData&, int& done)
{
    done |= 1;  // the TE fraction is set when the mode is made
}

void wgSMFEngine::FindModes(const wgZidodParms&, wgProgressSink, wgModeSink perMode, wgBasisSetContext* ctx)
{
    if (zrerr()) return;
    UpdateEngine();
    if (zrerr()) return;
    // A mode is only offered with its root: a failed search leaves its
    // message pending and delivers nothing.
    DeliverPolarisations(*this, perMode, ctx, [this](int pol) {
        FindRoot1(pol);
        return rootFound == 1 && !zrerr();
    });
}

// ---------------------------------------------------------------- GMF

zrClassInfo wgGMFEngine::cinfo_wgGMFEngine("wgGMFEngine", &wgRCalcEngine::cinfo_wgRCalcEngine, nullptr, nullptr);
wgCalcEngine* wgGMFEngine::CreateObject(WGuide* guideNode) { return new wgGMFEngine(guideNode); }
zrClassInfo* wgGMFEngine::getClassInfo() const { return &cinfo_wgGMFEngine; }
wgGMFEngine::~wgGMFEngine() = default;

wgGMFEngine::wgGMFEngine(WGuide* guideNode) : wgRCalcEngine(guideNode)
{
    FWGuide* f = dynamic_cast<FWGuide*>(guideNode);
    if (!f) {
        CodeError("", "wgcer", 387);
        return;
    }
    isFibre = true;
    // Read before the sub-type check, so nCore is set even when the guide is then refused.
    if (f->nLayers() >= 1) nCore = LayerIndex(*f, 1);
    if (f->subtype != FWGuide::GAUSS) zrerr().set("Tried to use the Gaussian Mode Solver with wrong fibre sub-type");
}

// Null when the constructor was not given a fibre or when there is no guide copy; callers must
// allow for that.
FWGuide* wgGMFEngine::fibre() { return isFibre ? dynamic_cast<FWGuide*>(guideCopy.get()) : nullptr; }
WGuide* wgGMFEngine::GetSolvedGuide() { return fibre(); }

void wgGMFEngine::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    wgRCalcEngine::SetCalcParms(svp, db);
    const double lambda = origsvp.lambda.GetValue();
    if (!(lambda > 0)) return;
    k0 = kTwoPi / lambda;
    if (guideCopy) guideCopy->Prepare(lambda, db);
    n = 1;
    betaSqMax = 0;
    searchExtra[0] = searchExtra[1] = 0;
    // The mode sits exactly at nCore * k0, so the bound is raised by 0.01 per cent to keep it
    // inside the search range.
    betaSqMax = (1.0001 * nCore * k0) * (1.0001 * nCore * k0);
}

double wgGMFEngine::GetBetaSq() const { return (nCore * k0) * (nCore * k0); }

// E is 1 on the axis and falls to 1/e at r = gaus_sigma, with no scaling to unit power. The
// longitudinal components are zero.
double wgGMFEngine::FieldComp(double r, int code) const
{
    FWGuide* f = const_cast<wgGMFEngine*>(this)->fibre();
    const double sigma = f ? f->gaus_sigma.GetValue() : 0;
    if (!(sigma > 0)) return 0;
    const double E = std::exp(-(r / sigma) * (r / sigma)), H = nCore * wgInvZ0 * E;
    const bool x = lpPol != 2;
    switch (code) {
        case wgFC_EX:
            return x ? E : 0;
        case wgFC_HX:
            return x ? 0 : -H;
        case wgFC_EY:
            return x ? 0 : E;
        case wgFC_HY:
            return x ? H : 0;
        default:
            return 0;
    }
}

namespace {
// A Gaussian of no width has no field: 0/0 on the axis.
bool SigmaOK(FWGuide* f)
{
    if (f && f->gaus_sigma.GetValue() > 0) return true;
    zrerr().set("Gaussian Mode Fiber Solver: the Gaussian width must be positive\n");
    return false;
}
}  // namespace

void wgGMFEngine::AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataR& line, unsigned codes)
{
    if (!SigmaOK(fibre())) return;
    FillLine(fibre(), x, y0, y1, nseg, line, codes, GetBetaSq(),
             [this](double r, double, int code) { return FieldComp(r, code); });
}

void wgGMFEngine::BuildW(double beta2)
{
    FWGuide* f = fibre();
    if (f && wgFibreHasZeroWidthLayer(*f)) {
        zrerr().set("unable to compute FWGuide with zero width layer\n");
        return;
    }
    n = 1;
    AllocWork();
    // Linear in beta2, with its only zero at the mode's own value.
    work[1][1] = beta2 - GetBetaSq();
    wReady = true;
}

// The polarisation is all that has to be restored, since beta and the field shape follow from the
// guide and the wavelength.
void wgGMFEngine::SetFromEval(const wgEval& mode, int)
{
    if (mode.solverParms.solvid != origsvp.solvid) return;
    if (mode.engineIntsA.alloced() && mode.engineIntsA.get_dim() == 1)
        lpPol = mode.engineIntsA[mode.engineIntsA.get_lbd()];
}

void wgGMFEngine::StoreInEval(wgEval& mode)
{
    mode.engineIntsA.alloc(1, 1);
    mode.engineIntsA[1] = lpPol;
}

void wgGMFEngine::CalcModeData(wgModeData&, int& done) { done |= 1; }

void wgGMFEngine::FindModes(const wgZidodParms&, wgProgressSink, wgModeSink perMode, wgBasisSetContext* ctx)
{
    if (zrerr()) return;
    UpdateEngine();
    if (zrerr()) return;
    // Checked before delivery, so no mode is offered whose field could not be drawn.
    if (!SigmaOK(fibre())) return;
    DeliverPolarisations(*this, perMode, ctx, [this](int pol) {
        lpPol = pol;
        return true;
    });
}

void wgRegisterFibreEngines(wgCalcEngineRegistry& reg)
{
    // Static, so the array outlives this call. The 0x30 passed below joins the two polarisation
    // bits that DeliverPolarisations tests.
    static const int kinds[] = {2, 0};
    reg.Register(&wgGMFEngine::cinfo_wgGMFEngine, wgGMFEngine::CreateObject, FibreOps(), true, 5, 0x30, "GMF",
                 "Gaussian Mode Fiber Solver", kinds, nullptr, true, false, false);
    reg.Register(&wgSMFEngine::cinfo_wgSMFEngine, wgSMFEngine::CreateObject, FibreOps(), true, 2, 0x30, "SMF",
                 "SMF Fiber Solver", kinds, nullptr, true, false, false);
}
