/*
 * Holds one mode of a waveguide: the solver parameters, the squared propagation constant beta2,
 * the eigenvector and the data derived from them. The eigenvalue is stored in raw units, and the
 * accessors convert it to and from the user units chosen by wgEvalType with the wavelength in the
 * parameters. An eigenvector is accepted only if it matches the kind of solver, so the parameters
 * have to be set first. The record also publishes itself to the command language, feeds its
 * checksum and writes and reads a binary state whose two sides must agree field by field.
 */
#include "tessolan/engines/wgeval.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo wgEval::cinfo_wgEval("wgEval", &Checkable::cinfo_Checkable, nullptr, wgEval::CreateObject);

ZRObject* wgEval::CreateObject() { return new wgEval(false); }

zrClassInfo* wgEval::getClassInfo() const { return &cinfo_wgEval; }

// The parts point back to the record that contains them, so each new record must link its own. A
// detached record leaves the profile and the far field without an owner.
void wgEval::LinkParts(bool detached)
{
    profile.mode = detached ? nullptr : this;
    farfield.owner = detached ? nullptr : this;
    synthBeta.mode = this;
    modedata.mode = this;
}

wgEval::wgEval(bool detached) { LinkParts(detached); }

wgEval::wgEval(const wgEval& other) : Checkable(other)
{
    *this = other;
    // The assignment relinks only synthBeta and modedata; profile and farfield get their owner
    // here. A copy is therefore attached even if its source was detached.
    LinkParts(false);
}

wgEval& wgEval::operator=(const wgEval& o)
{
    // Without this test a self-assignment would throw away the far field, which is freed at the
    // end.
    if (this == &o) return *this;
    Checkable::operator=(o);
    solverParms = o.solverParms;
    reservedFlag = o.reservedFlag;
    structCheckSum = o.structCheckSum;
    srcCheckSum = o.srcCheckSum;
    engineIntsA = o.engineIntsA;
    engineIntsB = o.engineIntsB;
    evec = o.evec;
    evecPhase = o.evecPhase;
    evecCheckSum = o.evecCheckSum;
    beta2 = o.beta2;
    evecSet = o.evecSet;
    imprecise = o.imprecise;
    synthBeta = o.synthBeta;
    // Set again after the copy so that it names this record and not o.
    synthBeta.mode = this;
    modedata.CopyValues(o.modedata);
    modedata.mode = this;
    profile.nx = o.profile.nx;
    profile.ny = o.profile.ny;
    profile.autoReset = o.profile.autoReset;
    // A profile without an owner does not take over the engine pointer.
    if (profile.mode) profile.engine = o.profile.engine;
    profile.ShareFrom(o.profile);
    // The far field is not copied; one computed for the eigenvector this
    // record held before would now be another mode's.
    farfield.Unalloc();
    return *this;
}

wgEval::~wgEval() = default;

// ---------------------------------------------------------------- eigenvalue

double wgEval::ko() const
{
    const double l = solverParms.lambda.GetValue();
    // Written as a negated comparison so that NaN is caught as well. The fallback of 1 keeps
    // divisions by the result finite.
    if (!(l > 0.0)) {
        CodeError("wgEval::ko", "wgeval", __LINE__);
        return 1.0;
    }
    return 2.0 * M_PI / l;
}

namespace {
// k0 for the user-unit conversions; 0 for a non-positive wavelength.
double K0Of(const wgSolverParms& p)
{
    const double l = p.lambda.GetValue();
    return l > 0.0 ? 2.0 * M_PI / l : 0.0;
}
}  // namespace

// Type 0 returns beta squared as stored; otherwise it is divided by k0 squared, giving the square
// of the effective index. At wavelength 1, k0 squared is about 39.48, so a beta2 of 88.83 reads as
// 2.25, an index of 1.5.
double wgEval::reval() const
{
    if (wgEvalType == 0) return beta2.real();
    const double k = K0Of(solverParms);
    if (k == 0.0) {
        CodeError("wgEval::reval()", "wgeval", __LINE__);
        return 0.0;
    }
    return beta2.real() / (k * k);
}

wgEval::cx wgEval::revalCx() const
{
    if (wgEvalType == 0) return beta2;
    const double k = K0Of(solverParms);
    if (k == 0.0) {
        CodeError("wgEval::reval()", "wgeval", __LINE__);
        return 0.0;
    }
    return beta2 / (k * k);
}

wgEval::cx wgEval::beta() const
{
    const cx s = std::sqrt(beta2);
    // sqrt returns the root with a real part that is not negative. For a mainly imaginary root
    // with a negative imaginary part the other root is taken: a beta2 of -4-0.4i gives about
    // 0.10-2.00i, which is returned as -0.10+2.00i.
    if (std::fabs(s.imag()) > std::fabs(s.real()) && s.imag() < 0) return -s;
    return s;
}

wgEval::cx wgEval::eval() const
{
    if (wgEvalType == 0) return beta();
    const double k = K0Of(solverParms);
    if (k == 0.0) {
        CodeError("wgEval::eval()", "wgeval", __LINE__);
        return 0.0;
    }
    return beta() / k;
}

double wgEval::GetRealRoot() const
{
    if (IsComplexSolver()) return std::sqrt(revalCx()).real();
    // In a real solver a negative value keeps its sign outside the root: -4 becomes -2, so results
    // still sort like the eigenvalues.
    const double x = reval();
    return x >= 0 ? std::sqrt(x) : -std::sqrt(-x);
}

// A complex eigenvalue already contains the loss, so alpha is added for real solvers only, with
// half of it going to the imaginary part. With alpha 0.02, a beta2 of 9 gives 3+0.01i and a beta2
// of -9 gives 3.01i.
wgEval::cx wgEval::GetBetaWithLoss() const
{
    if (IsComplexSolver()) return beta();
    const double a = beta2.real(), al = modedata.alpha;
    return a >= 0 ? cx(std::sqrt(a), al / 2) : cx(0.0, std::sqrt(-a) + al / 2);
}

void wgEval::SetParmsOnly(const wgSolverParms& svp)
{
    // The mask is cleared whenever parameters, eigenvalue or eigenvector are replaced, so no bit
    // set for the earlier state survives.
    modedata.mask = 0;
    solverParms = svp;
}

void wgEval::SetEval(double x, const wgSolverParms& svp) { SetEval(cx(x, 0.0), svp); }

void wgEval::SetEval(cx z, const wgSolverParms& svp)
{
    // The parameters must be stored first, because ko() below reads the wavelength from them.
    SetParmsOnly(svp);
    if (wgEvalType != 0) {
        const double k = ko();
        // z is the squared quantity in user units, so it is scaled by k0 squared, the inverse of
        // revalCx(): 2.25 at wavelength 1 is stored as about 88.83.
        z *= k * k;
    }
    beta2 = z;
}

void wgEval::SetRawEval(double b2, const wgSolverParms& svp) { SetRawEval(cx(b2, 0.0), svp); }

void wgEval::SetRawEval(cx b2, const wgSolverParms& svp)
{
    SetParmsOnly(svp);
    beta2 = b2;
}

// Squaring loses the sign of b; beta() later picks the root by its own rule.
void wgEval::SetBeta(cx b, const wgSolverParms& svp) { SetRawEval(b * b, svp); }

// ---------------------------------------------------------------- eigenvector

void wgEval::RecomputeEvecCheckSum()
{
    // SameEvec and the record's checksum rely on this sum, so any code that changes evec has to
    // run this afterwards.
    CheckSum c;
    for (int i = 1; i <= evec.size(); ++i) c.Append(evec[i]);
    evecCheckSum = c;
}

// Complex values are stored as pairs of doubles, element i at 2i-1 and 2i, so 3 elements fill 6
// places. With an error pending or a mismatched call the old eigenvector stays.
void wgEval::setEvec(const Vector<cx>& v)
{
    if (zrerr() != 0) return;
    if (!IsComplexSolver() || v.size() <= 0) {
        CodeError("wgEval::setEvec(const Vector<complex>& evec)\n", "wgeval", __LINE__);
        return;
    }
    modedata.mask = 0;
    evec.alloc(2 * v.size());
    for (int i = 1; i <= v.size(); ++i) {
        evec[2 * i - 1] = v[i].real();
        evec[2 * i] = v[i].imag();
    }
    RecomputeEvecCheckSum();
    evecSet = true;
}

void wgEval::setEvec(const Vector<double>& v)
{
    if (zrerr() != 0) return;
    // A real solver stores one double per element. A complex record would read the same array as
    // pairs, hence the refusal.
    if (IsComplexSolver() || v.size() <= 0) {
        CodeError("wgEval::setEvec(const Vector<double>& evec)\n", "wgeval", __LINE__);
        return;
    }
    modedata.mask = 0;
    evec = v;
    RecomputeEvecCheckSum();
    evecSet = true;
}

// Serves both kinds of record: pairs are joined again, and real values get a zero imaginary part.
// On an error out is left as it was.
void wgEval::getEvec(Vector<cx>& out) const
{
    if (zrerr() != 0) return;
    if (!evecSet) {
        CodeError("wgEval::getEvec(Vector<complex>& _evec)", "wgeval", __LINE__);
        return;
    }
    if (IsComplexSolver()) {
        const int n = evec.size() / 2;
        out.alloc(n);
        for (int i = 1; i <= n; ++i) out[i] = cx(evec[2 * i - 1], evec[2 * i]);
    } else {
        out.alloc(evec.size());
        for (int i = 1; i <= evec.size(); ++i) out[i] = cx(evec[i], 0.0);
    }
}

void wgEval::getEvec(Vector<double>& out) const
{
    if (zrerr() != 0) return;
    if (!evecSet) {
        CodeError("wgEval::getEvec(Vector<double>& _evec)", "wgeval", __LINE__);
        return;
    }
    if (IsComplexSolver()) {
        const int n = evec.size() / 2;
        out.alloc(n);
        // Only the real parts are returned for a complex record; the imaginary parts are dropped.
        for (int i = 1; i <= n; ++i) out[i] = evec[2 * i - 1];
    } else {
        out = evec;
    }
}

bool wgEval::SameEvec(const wgEval& o) const
{
    if (evecSet != o.evecSet) return false;
    if (!evecSet) return true;
    // Size and checksum sort out most differences cheaply. Equal sums are not taken as proof, so
    // the elements are still compared exactly.
    if (evec.size() != o.evec.size() || evecCheckSum != o.evecCheckSum) return false;
    for (int i = 1; i <= evec.size(); ++i)
        if (evec[i] != o.evec[i]) return false;
    return true;
}

// ---------------------------------------------------------------- publishing

namespace {
ZRCommandElt ComplexResult(std::complex<double> v)
{
    ZRCommandElt r;
    r.Init(new std::complex<double>(v), ZRCMD_COMPLEX, true, true, 0, nullptr, nullptr, nullptr);
    return r;
}
}  // namespace

void wgEval::OnPublish()
{
    Checkable::OnPublish();
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                return ComplexResult(static_cast<wgEval*>(a.getCommandObject())->beta());
            }
        };
        // One function object serves all modes; it holds no state and finds its mode through the
        // command object.
        static unnamedclass fn;
        PublishObj("beta", fn, "[1/um] propagation constant", true, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                const wgEval* m = static_cast<wgEval*>(a.getCommandObject());
                // Divides by ko() whatever wgEvalType says, so neff is an index even where eval()
                // returns beta itself.
                return ComplexResult(m->beta() / m->ko());
            }
        };
        static unnamedclass fn;
        PublishObj("neff", fn, "[-] effective index", true, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("modedata", modedata, "mode data", false, nullptr);
    int& id = solverParms.solvid;
    PublishVar("solvid", id, "solver that generated this mode", false);
    PublishVar("profile", profile, "profile arrays", false, nullptr);
    farfield.SetNameSpace(GetNameSpace());
    PublishVar("farfield", farfield, "farfield data", false, nullptr);
    // The solver's own parameters come last. An unknown id finds the null entry, whose operation
    // publishes nothing.
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solverParms.solvid);
    if (e.ops.publishParms) e.ops.publishParms(*this);
}

// ---------------------------------------------------------------- checksum

void wgEval::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    // The event carries no checksum to add to, so there is nothing to do.
    if (!c) return;
    c->Append(srcCheckSum);
    c->Append(solverParms.GetCheckSum());
    c->Append(beta2);
    for (int i = engineIntsA.get_lbd(); i <= engineIntsA.get_ubd(); ++i) c->Append(int(engineIntsA[i]));
    for (int i = engineIntsB.get_lbd(); i <= engineIntsB.get_ubd(); ++i) c->Append(int(engineIntsB[i]));
    // The eigenvector enters through its stored sum, which spares a walk over its elements.
    c->Append(evecCheckSum);
}

// ---------------------------------------------------------------- state record

namespace {

using wgbin::CountFits;
using wgbin::Get;
using wgbin::Put;
using wgbin::ReadPieces;

void PutSum(FILE* f, const CheckSum& c)
{
    const uint32_t w[4] = {c.w0, c.w1, c.w2, c.w3};
    std::fwrite(w, sizeof w, 1, f);
}

bool GetSum(FILE* f, CheckSum& c)
{
    uint32_t w[4];
    if (std::fread(w, sizeof w, 1, f) != 1) return false;
    c.w0 = w[0];
    c.w1 = w[1];
    c.w2 = w[2];
    c.w3 = w[3];
    return true;
}

// Longest parameter text OnLoadState accepts, which limits what a damaged length can make it
// allocate.
constexpr uint32_t kMaxBuffLength = 100000;

}  // namespace

// The fields follow each other without names or tags, so a change of order or type here needs the
// same change in OnLoadState. The checksum of the eigenvector is not written, since loading
// computes it afresh.
void wgEval::OnSaveState(FILE* f)
{
    std::fwrite("++++", 1, 4, f);
    Put(f, solverParms.lambda.GetValue());
    Put(f, solverParms.hcurv.GetValue());
    Put(f, solverParms.solvid);
    Put(f, solverParms.hsymmetry);
    Put(f, solverParms.vsymmetry);
    const int32_t L = int32_t(solverParms.buff.Length());
    Put(f, L);
    std::fwrite(solverParms.buff.Chars(), 1, size_t(L), f);
    Put(f, modedata.alpha);
    Put(f, modedata.tefrac);
    Put(f, modedata.gammaE);
    Put(f, modedata.gammaEy);
    Put(f, modedata.sideploss);
    Put(f, modedata.fillFac);
    Put(f, modedata.dispersion);
    Put(f, modedata.neffg);
    Put(f, modedata.a_eff);
    // Fills a slot that OnLoadState reads into a local variable and ignores; leaving it out would
    // shift all later fields.
    Put(f, 0.0);
    Put(f, modedata.mask);
    Put(f, reservedFlag);
    PutSum(f, structCheckSum);
    PutSum(f, synthBeta.modeSum);
    PutSum(f, srcCheckSum);
    Put(f, beta2.real());
    Put(f, beta2.imag());
    const int32_t N = evec.alloced() ? evec.size() : 0;
    Put(f, N);
    // The vector is indexed from 1, so its first element lies one place after get_data().
    if (N > 0) std::fwrite(evec.get_data() + 1, sizeof(double), size_t(N), f);
    Put(f, evecPhase.real());
    Put(f, evecPhase.imag());
    Put(f, uint8_t(evecSet ? 1 : 0));
    for (const Array1d<int32_t>* a : {&engineIntsA, &engineIntsB}) {
        // Only the count and the values are written, not the lower bound; loaded arrays start at
        // 1. An unallocated array is written as count 0.
        const int32_t K = a->alloced() ? a->get_dim() : 0;
        Put(f, K);
        for (int i = a->get_lbd(); K > 0 && i <= a->get_ubd(); ++i) Put(f, (*a)[i]);
    }
    Put(f, imprecise);
}

bool wgEval::OnLoadState(FILE* f, int version)
{
    // Versions below 13 are turned down before anything is read. Versions 13 to 19 are turned down
    // only after the four marker bytes have been consumed.
    if (version < 13) return false;
    char mark[4];
    if (std::fread(mark, 1, 4, f) != 4 || std::memcmp(mark, "++++", 4) != 0 || version < 20) return false;
    double lam = 0, curv = 0;
    int32_t id = 0, hs = 0, vs = 0;
    if (!Get(f, lam) || !Get(f, curv) || !Get(f, id) || !Get(f, hs) || !Get(f, vs)) return false;
    solverParms.lambda.SetValue(lam);
    solverParms.hcurv.SetValue(curv);
    solverParms.solvid = id;
    solverParms.hsymmetry = hs;
    solverParms.vsymmetry = vs;

    uint32_t L = 0;
    // The length is read as unsigned, so a negative one turns into a huge number and fails the
    // limit; whatever passes fits the cast to int32_t.
    if (!Get(f, L) || L > kMaxBuffLength || !CountFits(f, int32_t(L), 1)) return false;
    std::vector<char> text;
    if (!ReadPieces(f, int32_t(L), text)) return false;
    // The data pointer of an empty vector may be null, so the empty text is passed instead.
    solverParms.buff = ZRString(text.data() ? text.data() : "", int(L));

    double reserved = 0;
    if (!Get(f, modedata.alpha) || !Get(f, modedata.tefrac) || !Get(f, modedata.gammaE) || !Get(f, modedata.gammaEy) ||
        !Get(f, modedata.sideploss) || !Get(f, modedata.fillFac) || !Get(f, modedata.dispersion) ||
        !Get(f, modedata.neffg) || !Get(f, modedata.a_eff) || !Get(f, reserved) || !Get(f, modedata.mask))
        return false;
    double br = 0, bi = 0;
    if (!Get(f, reservedFlag) || !GetSum(f, structCheckSum) || !GetSum(f, synthBeta.modeSum) ||
        !GetSum(f, srcCheckSum) || !Get(f, br) || !Get(f, bi))
        return false;
    beta2 = cx(br, bi);

    int32_t N = 0;
    // The count is checked before it is used to read or allocate anything.
    if (!Get(f, N) || !CountFits(f, N, sizeof(double))) return false;
    std::vector<double> values;
    if (!ReadPieces(f, N, values)) return false;
    evec.alloc(N);
    // Shifts from the buffer's index 0 to the vector's index 1.
    for (int32_t i = 0; i < N; ++i) evec[i + 1] = values[size_t(i)];
    RecomputeEvecCheckSum();
    double pr = 0, pi = 0;
    if (!Get(f, pr) || !Get(f, pi)) return false;
    evecPhase = cx(pr, pi);
    uint8_t set = 0;
    if (!Get(f, set)) return false;
    evecSet = set != 0;

    for (Array1d<int32_t>* a : {&engineIntsA, &engineIntsB}) {
        int32_t K = 0;
        if (!Get(f, K) || !CountFits(f, K, sizeof(int32_t))) return false;
        std::vector<int32_t> ints;
        if (!ReadPieces(f, K, ints)) return false;
        if (K > 0) {
            a->alloc(1, K);
            for (int32_t i = 0; i < K; ++i) (*a)[i + 1] = ints[size_t(i)];
        } else {
            // With count 0 the array is freed, so integers from an earlier state of this record do
            // not remain.
            a->unalloc();
        }
    }
    // The last field decides the result. Values are stored as they are read, so after a false
    // return the record may hold a mixture and must not be used as a mode.
    return Get(f, imprecise);
}
