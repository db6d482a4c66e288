#include "tessolan/propagation/svtaperpiece.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgstepsearch.h"
#include "tessolan/engines/wgjointalign.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svcompose.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svrunsignal.h"
#include "zrcore/base/zrerror.h"

using Cx = svtpcx;
using CMatrix = Matrix<Cx>;

zrClassInfo SVTPsection::cinfo_SVTPsection("SVTPsection", &SVsection::cinfo_SVsection, nullptr,
                                           SVTPsection::CreateObject);
zrClassInfo SVTPjointEvaluator::cinfo_SVTPjointEvaluator("SVTPjointEvaluator", &Updatable::cinfo_Updatable, nullptr,
                                                         SVTPjointEvaluator::CreateObject);

namespace {

const char* const kSrc = "svtaper";

std::atomic<long long> gJointOverlaps{0};

// Step counts of the extrapolation driver.
constexpr int kFirstDoubling = 16;
constexpr int kLastDoubling = 100000;
constexpr double kExtrapolationLimit = 1e-6;
// A piece never holds more sub-step stations than this: the count comes
// from the tolerance, which a project file sets.
constexpr int kMaxStations = 4096;
// Samples of the step search in one gap of a mode list.
constexpr int kGapSearchSteps = 1000;

void ZeroBeyond(CMatrix& a, int m)
{
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j)
            if (i > m || j > m) a(i, j) = 0;
}

wgEVlistImpl* ListOf(const zrRefPtr<WGuide>& g)
{
    return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
}

int ActiveModes(wgEVlistImpl* l, Array1d<wgEval*>& out)
{
    if (!l) return 0;
    l->getActiveEVs(out);
    return out.alloced() ? out.get_dim() : 0;
}

void ClearTR(wgTRmatrix& t)
{
    t.lr.unalloc();
    t.ll.unalloc();
    t.rl.unalloc();
    t.rr.unalloc();
}

Cx Dot(const Vector<Cx>& a, const Vector<Cx>& b)
{
    Cx s = 0;
    for (int k = 1; k <= a.size(); ++k) s += a[k] * b[k];
    return s;
}

// Appends the 1-based index i to the first contiguous run of rec.
void RecordMissing(SVmissingModes& rec, int i)
{
    if (rec.count == 0) rec.start = i - 1;
    if (rec.start + rec.count == i - 1) ++rec.count;
}

// The nearest reciprocal, passive S matrix to S over the modes of both
// ends that carry power (those of real beta).
void KeepPieceReciprocalAndPassive(wgTRmatrix& S, const Array1d<wgEval*>& lm, const Array1d<wgEval*>& rm)
{
    const auto carries = [](const Array1d<wgEval*>& modes) {
        std::vector<bool> p;
        for (int i = 0; i < (modes.alloced() ? modes.get_dim() : 0); ++i) {
            const Cx b = modes[modes.get_lbd() + i]->GetBetaWithLoss();
            p.push_back((b * b).real() > 0);
        }
        return p;
    };
    svKeepReciprocalAndPassive(S, carries(lm), carries(rm));
}

}  // namespace

long long svTaperJointOverlaps() { return gJointOverlaps.load(); }

// ------------------------------------------------------------------ kernels

void EvalSectionTR(wgTRmatrix& out, const Vector<Cx>& b1, const Vector<Cx>& b2, double L, int m)
{
    if (zrerr()) return;
    // Both ends carry the same modes; a mode missing at one end has no
    // mean to propagate with.
    const int n1 = b1.alloced() ? b1.size() : 0, n2 = b2.alloced() ? b2.size() : 0;
    if (n1 != n2) {
        CodeError("EvalSectionTR(beta1,beta2)", "svutils", __LINE__);
        return;
    }
    Vector<Cx> mean(n1);
    for (int i = 1; i <= n1; ++i) mean[i] = 0.5 * (b1[i] + b2[i]);
    out.SetPropagation(mean, L, m);
}

void StepPieceTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, int n, double L, const Vector<Cx>& betaL,
                 const Vector<Cx>& betaR, int m, int type)
{
    if (zrerr()) return;
    const double h = L / std::max(n, 1);
    wgTRmatrix PL, PR;
    PL.SetPropagation(betaL, h / 2, m);
    PR.SetPropagation(betaR, h / 2, m);
    if (zrerr()) return;
    wgTRmatrix a, b;
    if (n < 2) {
        CombineTR(a, PL, J);
        CombineTR(out, a, PR);
        return;
    }
    wgTRmatrix Jn, Sh, P;
    InterpolateTR(Jn, J, D, m, 1.0 / n, type);
    EvalSectionTR(Sh, betaL, betaR, h, m);
    if (zrerr()) return;
    std::vector<TRmatrixCpt> cache;
    ComposePeriodicTR(P, Sh, Jn, n - 1, cache);
    CombineTR(a, PL, Jn);
    CombineTR(b, a, P);
    CombineTR(out, b, PR);
}

void ExtrapolateTR3(wgTRmatrix& out, const wgTRmatrix& Tf, const wgTRmatrix& Tm, const wgTRmatrix& Tc, int nf, int nm,
                    int nc)
{
    const double hf = 1.0 / nf, hm = 1.0 / nm, hc = 1.0 / nc;
    const double cf = hc * hm / ((hc - hf) * (hm - hf));
    const double cm = -hc * hf / ((hc - hm) * (hm - hf));
    const double cc = hm * hf / ((hc - hm) * (hc - hf));
    auto mix = [&](CMatrix& o, const CMatrix& f, const CMatrix& md, const CMatrix& c) {
        if (!f.alloced()) {
            o.unalloc();
            return;
        }
        CMatrix r(f.get_rows(), f.get_cols());
        for (int i = 1; i <= f.get_rows(); ++i)
            for (int j = 1; j <= f.get_cols(); ++j) r(i, j) = (cf * f(i, j) + cm * md(i, j)) + cc * c(i, j);
        o = r;
    };
    mix(out.lr, Tf.lr, Tm.lr, Tc.lr);
    mix(out.ll, Tf.ll, Tm.ll, Tc.ll);
    mix(out.rl, Tf.rl, Tm.rl, Tc.rl);
    mix(out.rr, Tf.rr, Tm.rr, Tc.rr);
}

double MaxTRDifference(const wgTRmatrix& A, const wgTRmatrix& B)
{
    double d = 0;
    auto one = [&](const CMatrix& a, const CMatrix& b) {
        if (!a.alloced() || !b.alloced()) return;
        const int r = std::min(a.get_rows(), b.get_rows()), c = std::min(a.get_cols(), b.get_cols());
        for (int i = 1; i <= r; ++i)
            for (int j = 1; j <= c; ++j) {
                const Cx e = a(i, j) - b(i, j);
                d = std::max(d, std::abs(e.real()) + std::abs(e.imag()));
            }
    };
    one(A.lr, B.lr);
    one(A.ll, B.ll);
    one(A.rl, B.rl);
    one(A.rr, B.rr);
    return d;
}

void ExtrapolatePieceTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, double L, const Vector<Cx>& betaL,
                        const Vector<Cx>& betaR, int m, int type, int* steps)
{
    if (zrerr()) return;
    wgTRmatrix T2, T4, T8, previous;
    StepPieceTR(T2, J, D, 2, L, betaL, betaR, m, type);
    StepPieceTR(T4, J, D, 4, L, betaL, betaR, m, type);
    StepPieceTR(T8, J, D, 8, L, betaL, betaR, m, type);
    if (zrerr()) return;
    ExtrapolateTR3(out, T8, T4, T2, 8, 4, 2);
    int g = kFirstDoubling;
    for (int k = 1;; ++k) {
        T2 = std::move(T4);
        T4 = std::move(T8);
        previous = out;
        StepPieceTR(T8, J, D, g, L, betaL, betaR, m, type);
        if (zrerr()) return;
        ExtrapolateTR3(out, T8, T4, T2, g, g / 2, g / 4);
        if (steps) *steps = g;
        const double diff = MaxTRDifference(previous, out);
        if (wgMsgLevel >= 3) lprintf("nsteps=%d , l1norm=%.14g\n", k, diff);
        if (diff < kExtrapolationLimit) return;
        if (g > kLastDoubling) {
            wlprintf("Unable to reach requested accuracy in taper algorithm\n");
            return;
        }
        svRunSignal::Step();
        if (zrerr()) return;
        g *= 2;
    }
}

bool InterpolateVar(Cx& out, Cx a, Cx b, double x, int type, bool diagonal)
{
    if (type == 3) {
        out = diagonal ? 1.0 - (1.0 - a) * x * x : a * x;
        return true;
    }
    if (type != 1 && type != 2) {
        CodeError("InterpolateVar", kSrc, __LINE__);
        return false;
    }
    if (diagonal) {
        // t(x) = 1 - k2 x^2 - k4 x^4 through t(1) = a, t(2) = b.
        const Cx k4 = a / 3.0 - b / 12.0 - 0.25;
        const Cx k2 = 1.0 - k4 - a;
        if (k2.real() < 0)
            out = 1.0 - (1.0 - a) * x * x;
        else
            out = 1.0 - k2 * x * x - k4 * x * x * x * x;
        return true;
    }
    // q(x) = alpha x^2 + beta x through q(1) = a, q(2) = b.
    if (std::norm(a) > std::norm(b)) {
        out = a * x;
        return true;
    }
    const Cx alpha = b / 2.0 - a, beta = 2.0 * a - b / 2.0;
    if (alpha != Cx(0)) {
        const double vertex = (beta / (2.0 * alpha)).real();
        if (vertex > 0 && vertex <= 1) {
            out = a * x * x;
            return true;
        }
    }
    out = alpha * x * x + beta * x;
    return true;
}

void InterpolateTR(wgTRmatrix& out, const wgTRmatrix& J, const wgTRmatrix& D, int m, double x, int type)
{
    if (zrerr()) return;
    const int N = J.lr.get_rows();
    if (N < m || J.lr.get_cols() != N) {
        CodeError("InterpolateTR", kSrc, __LINE__);
        return;
    }
    out.SetIdentity(N, N);
    const bool doubled = D.lr.alloced();
    if (!doubled && type != 3) {
        CodeError("", kSrc, __LINE__);
        return;
    }
    if (doubled && (D.lr.get_rows() < m || D.lr.get_cols() < m)) {
        CodeError("InterpolateTR", kSrc, __LINE__);
        return;
    }
    const Cx zero = 0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) {
            const bool d = i == j;
            if (!InterpolateVar(out.lr(i, j), J.lr(i, j), doubled ? D.lr(i, j) : zero, x, type, d) ||
                !InterpolateVar(out.rl(i, j), J.rl(i, j), doubled ? D.rl(i, j) : zero, x, type, d) ||
                !InterpolateVar(out.ll(i, j), J.ll(i, j), doubled ? D.ll(i, j) : zero, x, type, false) ||
                !InterpolateVar(out.rr(i, j), J.rr(i, j), doubled ? D.rr(i, j) : zero, x, type, false))
                return;
        }
    // Type 1 (the halves of a split taper piece): the tracked modes turn
    // into each other as a real rotation, kept orthogonal.  Type 2 (a
    // doubled record supplied by the caller, as for a tilted interface):
    // the coupling is a phase tilt, symmetric, and orthogonalising the
    // columns would turn it antisymmetric and make power.
    if (doubled && type == 1 && m > 0) out.Symmetrise(m, false);
    ZeroBeyond(out.lr, m);
    ZeroBeyond(out.ll, m);
    ZeroBeyond(out.rl, m);
    ZeroBeyond(out.rr, m);
}

void Map(wgTRmatrix& out, const wgTRmatrix& in, int m)
{
    const int n = in.lr.get_rows();
    if (n != in.lr.get_cols()) {
        CodeError("Map", kSrc, __LINE__);
        return;
    }
    if (m == n) {
        if (&out != &in) out = in;
        return;
    }
    wgTRmatrix r;
    r.SetIdentity(m, m);
    const int k = std::min(m, n);
    auto copy = [&](CMatrix& o, const CMatrix& s) {
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) o(i, j) = (i <= k && j <= k) ? s(i, j) : Cx(0);
    };
    copy(r.lr, in.lr);
    copy(r.ll, in.ll);
    copy(r.rl, in.rl);
    copy(r.rr, in.rr);
    out = std::move(r);
}

Vector<Cx> TrackedBetas(const Array1d<wgEval*>& modes, const SPmatrix& map)
{
    const int n = modes.alloced() ? modes.get_dim() : 0;
    Vector<Cx> v(n);
    if (map.get_rows() < n) return v;
    for (int i = 1; i <= n; ++i) {
        const SPmatrix::Range r = map.RowRange(i);
        if (r.x < 1) continue;
        for (int j = r.x; j <= std::min(r.y, n); ++j)
            v[i] += std::norm(map(i, j)) * modes[modes.get_lbd() + j - 1]->GetBetaWithLoss();
    }
    return v;
}

double MaxTransmissionDefect(const wgTRmatrix& S, int m)
{
    double d = 0;
    for (const CMatrix* t : {&S.lr, &S.rl}) {
        const int k = std::min({m, t->get_rows(), t->get_cols()});
        for (int i = 1; i <= k; ++i) {
            const Cx e = 1.0 - (*t)(i, i);
            d = std::max(d, std::abs(e.real()) + std::abs(e.imag()));
        }
    }
    return d;
}

bool TransmissionsNearUnit(const wgTRmatrix& S, double t)
{
    for (const CMatrix* m : {&S.lr, &S.rl}) {
        const int k = std::min(m->get_rows(), m->get_cols());
        for (int i = 1; i <= k; ++i)
            if (!(std::sqrt(std::abs(1.0 - std::norm((*m)(i, i)))) < t)) return false;
    }
    return true;
}

void ToTrackedBasis(wgTRmatrix& out, const wgTRmatrix& S, const SPmatrix& O0, const SPmatrix& O1)
{
    if (zrerr()) return;
    SPmatrix s;
    CMatrix t;
    struct Step {
        const CMatrix* in;
        CMatrix* out;
        const SPmatrix* inner;  // multiplied transposed on the right
        const SPmatrix* outer;  // multiplied on the left
    };
    wgTRmatrix r;
    const Step steps[] = {{&S.lr, &r.lr, &O0, &O1}, {&S.rl, &r.rl, &O1, &O0}, {&S.ll, &r.ll, &O0, &O0},
                          {&S.rr, &r.rr, &O1, &O1}};
    for (const Step& st : steps) {
        s = *st.in;
        MTMmult(t, s, *st.inner);
        if (zrerr()) return;
        s = t;
        MMmult(*st.out, *st.outer, s);
        if (zrerr()) return;
    }
    out = std::move(r);
}

void FromTrackedBasis(wgTRmatrix& out, const wgTRmatrix& S, const SPmatrix& O0, const SPmatrix& O1)
{
    if (zrerr()) return;
    SPmatrix s;
    CMatrix t;
    struct Step {
        const CMatrix* in;
        CMatrix* out;
        const SPmatrix* inner;  // multiplied on the right
        const SPmatrix* outer;  // multiplied transposed on the left
    };
    wgTRmatrix r;
    const Step steps[] = {{&S.lr, &r.lr, &O0, &O1}, {&S.rl, &r.rl, &O1, &O0}, {&S.ll, &r.ll, &O0, &O0},
                          {&S.rr, &r.rr, &O1, &O1}};
    for (const Step& st : steps) {
        s = *st.in;
        MMmult(t, s, *st.inner);
        if (zrerr()) return;
        s = t;
        TMMmult(*st.out, *st.outer, s);
        if (zrerr()) return;
    }
    out = std::move(r);
}

// ------------------------------------------------------------ mode matching

int MatchTaperModes(const CMatrix& T, int n, int intMethod, SPmatrix& lhsMap, SPmatrix& rhsMap, int& trackedCount,
                    SVmissingModes& lhsMissing, SVmissingModes& rhsMissing)
{
    lhsMissing = SVmissingModes();
    rhsMissing = SVmissingModes();
    trackedCount = 0;
    if (n < 1 || T.get_rows() < n || T.get_cols() < n) return SVTP_MATCH_ERROR;
    enum { LOST = 0, ONE = 1, MIXED = 2 };
    std::vector<int> partner(size_t(n + 1), 0), state(size_t(n + 1), LOST), taken(size_t(n + 1), 0);
    int mixed = 0;
    bool anyKept = false;
    for (int i = 1; i <= n; ++i) {
        double sum = 0, E = std::numeric_limits<double>::infinity();
        int best = 0;
        for (int j = 1; j <= n; ++j) {
            const double F = std::norm(T(j, i));
            sum += F;
            if (taken[size_t(j)] == 0 && std::abs(1 - F) < E) {
                E = std::abs(1 - F);
                best = j;
            }
        }
        if (sum > 0.3 && sum < 0.7) return SVTP_UNMATCHED;
        if (sum < 0.3) continue;
        anyKept = true;
        if (E < 0.3 && best > 0) {
            partner[size_t(i)] = T(best, i).real() >= 0 ? best : -best;
            state[size_t(i)] = ONE;
            taken[size_t(best)] = 1;
        } else {
            state[size_t(i)] = MIXED;
            ++mixed;
        }
    }
    if (!anyKept) return SVTP_UNMATCHED;
    if (intMethod != 2)
        for (int i = 1; i <= n - 1; ++i)
            if (state[size_t(i)] == MIXED) return SVTP_UNMATCHED;
    // The right modes that take the mixed power form the group; it must be
    // as large as the left group.
    int members = 0;
    for (int j = 1; j <= n; ++j) {
        if (taken[size_t(j)] == 1) continue;
        double s = 0;
        for (int i = 1; i <= n; ++i)
            if (state[size_t(i)] == MIXED) s += std::norm(T(j, i));
        if (mixed > 0 && s >= 0.7) {
            taken[size_t(j)] = 2;
            ++members;
        }
    }
    if (members != mixed) {
        for (int j = 1; j <= n; ++j)
            if (taken[size_t(j)] == 2) taken[size_t(j)] = 0;
        for (int i = 1; i <= n; ++i)
            if (state[size_t(i)] == MIXED) state[size_t(i)] = LOST;
    }
    lhsMap.Clear();
    rhsMap.Clear();
    lhsMap.alloc(n, n);
    rhsMap.alloc(n, n);
    lhsMap.Clear();
    rhsMap.Clear();
    // The rows of a mixed group are orthonormalised against the rows of
    // the group already built (unconjugated Gram-Schmidt), so that the map
    // is orthogonal and the tracked basis is undone exactly.
    std::vector<Vector<Cx>> groupRows;
    int bottom = n;
    for (int i = 1; i <= n; ++i) {
        const int s = state[size_t(i)];
        if (s == ONE) {
            ++trackedCount;
            lhsMap.Set(trackedCount, i, 1.0);
            const int j = partner[size_t(i)];
            rhsMap.Set(trackedCount, std::abs(j), j > 0 ? 1.0 : -1.0);
        } else if (s == MIXED) {
            ++trackedCount;
            lhsMap.Set(trackedCount, i, 1.0);
            Vector<Cx> v(n);
            for (int j = 1; j <= n; ++j) v[j] = taken[size_t(j)] == 2 ? T(j, i) : Cx(0);
            for (const Vector<Cx>& r : groupRows) {
                const Cx c = Dot(v, r);
                for (int j = 1; j <= n; ++j) v[j] -= c * r[j];
            }
            const Cx q = Dot(v, v);
            if (!(std::abs(q) > 1e-24)) return SVTP_UNMATCHED;
            const Cx norm = std::sqrt(q);
            for (int j = 1; j <= n; ++j) v[j] /= norm;
            groupRows.push_back(v);
            rhsMap.SetRowSegment(trackedCount, 1, v);
        } else {
            lhsMap.Set(bottom, i, 1.0);
            --bottom;
            RecordMissing(rhsMissing, i);
        }
    }
    int bottomR = n;
    for (int j = 1; j <= n; ++j) {
        if (taken[size_t(j)] >= 1) continue;
        rhsMap.Set(bottomR, j, 1.0);
        --bottomR;
        RecordMissing(lhsMissing, j);
    }
    for (int k = 1; k <= n; ++k)
        if (lhsMap.RowRange(k).x < 1 || lhsMap.ColRange(k).x < 1 || rhsMap.RowRange(k).x < 1 ||
            rhsMap.ColRange(k).x < 1)
            return SVTP_MATCH_ERROR;
    // Modes missing at the end of the list lie beyond the modes asked for.
    if (lhsMissing.start + lhsMissing.count == n) lhsMissing.count = 0;
    if (rhsMissing.start + rhsMissing.count == n) rhsMissing.count = 0;
    return SVTP_MATCHED;
}

namespace {

// The step search of one engine kind between the two neighbours of a gap:
// up to count modes not among known, in descending order.
template <class T>
bool SearchGap(std::vector<wgEval>& found, const std::vector<wgEval>& known, wgCalcEngine* e, const wgEval& upper,
               const wgEval& lower, bool open, const wgZidodParms& zp, int count)
{
    wgCalcEngineT<T>* engine = dynamic_cast<wgCalcEngineT<T>*>(e);
    if (!engine) return false;
    T hi, lo;
    if constexpr (std::is_same<T, double>::value) {
        lo = lower.reval();
        hi = open ? 1e50 : upper.reval();
    } else {
        lo = lower.revalCx();
        hi = open ? T(1e50) : upper.revalCx();
    }
    StepSearchModes<T>(found, known, T(0.5) * (hi + lo), hi, lo, kGapSearchSteps, *engine, zp, count);
    return true;
}

}  // namespace

std::mutex& SVsearchLogLock()
{
    static std::mutex m;
    return m;
}

namespace {
// The gaps searched in vain belong to the mode set they were searched in.
void EmptyLogOnFreshModes(ZRMessage& m, Updatable*)
{
    if ((m.kind != ZRMSG_EVALUATED && m.kind != ZRMSG_LOADED) || !m.extra) return;
    std::lock_guard<std::mutex> g(SVsearchLogLock());
    static_cast<SVsearchLog*>(m.extra)->unalloc();
}
}  // namespace

void SVfollowSearchLog(wgEVlistImpl* list, SVsearchLog* log)
{
    if (!list) return;
    // The generator alone: it is what solves the modes or loads them.
    list->generator.sendMessage("", ZRMSG_PROGRESS, log ? reinterpret_cast<void*>(&EmptyLogOnFreshModes) : nullptr,
                                log);
}

bool FindMissingEVs(wgEVlistImpl* list, const SVmissingModes& missing, SVsearchLog* log)
{
    if (zrerr()) return false;
    if (!log || !list) {
        CodeError("FindMissingEVs", kSrc, __LINE__);
        return false;
    }
    // The list, its log and its engine stay with this search until the
    // modes are filed: the neighbouring piece reads the same list.
    zrAutoLock hold(list->lock);
    const int modes = list->NModes();
    if (missing.count < 1 || missing.start + 1 > modes || missing.start < 0) return false;
    const wgEval lower = list->Mode(missing.start + 1).eval;
    const bool open = missing.start < 1;
    const wgEval upper = open ? lower : list->Mode(missing.start).eval;
    const double upperValue = open ? 1e50 : upper.reval(), lowerValue = lower.reval();
    {
        std::lock_guard<std::mutex> g(SVsearchLogLock());
        for (int i = 1; i <= log->size(); ++i) {
            const PointT<double>& p = (*log)[i];
            if (std::abs(upperValue - p.x) < 1e-10 && std::abs(lowerValue - p.y) < 1e-10) return false;
        }
    }
    std::vector<wgEval> known, found;
    known.reserve(size_t(modes));
    for (int i = 1; i <= modes; ++i) known.push_back(list->Mode(i).eval);
    wgSolverParms p = list->GetSolverParms();
    if ((p.solvid & wgSOLVER_FAMILY_MASK) == 7) ZidodParms2FDM(p, list->mlp);
    wgCalcEngineHandle h(list);
    wgCalcEngine* e = h.GetEngine(p.solvid);
    if (zrerr()) return false;
    {
        zrAutoLock engineLock(e->lock);
        e->SetCalcParms(p, list->GetMaterbase());
        e->UpdateEngine();
        if (zrerr()) return false;
        // A gap never asks for more modes than it can hold.
        const int count = std::min(missing.count, std::max(modes, 1));
        if (!SearchGap<cx>(found, known, e, upper, lower, open, list->mlp, count) &&
            !SearchGap<double>(found, known, e, upper, lower, open, list->mlp, count))
            return false;
        if (zrerr() == ZRERR_CANCEL || zrerr() == ZRERR_CODE) return false;
        // A failed root somewhere in the gap is no failure of the taper.
        if (zrerr()) zrerr().reset();
        int added = 0;
        for (wgEval& m : found) {
            if (zrerr()) break;
            m.profile.engine = e;
            // A window that takes every mode needs no TE fraction.
            const bool window = list->mlp.mintefrac.GetValue() > 0 || list->mlp.maxtefrac.GetValue() < 100;
            if (window || !list->crossSection) m.modedata.Update(*e, wgMD_TEFRAC);
            if (zrerr()) break;
            // Only a mode the list's own search would have kept (its TE
            // fraction inside the list's window; -99: not known).
            const int tf = m.modedata.tefrac;
            if (tf != -99 && (tf < list->mlp.mintefrac.GetValue() || tf > list->mlp.maxtefrac.GetValue())) continue;
            // The list keeps its length: the found mode takes the place of
            // the last one, so both ends of every joint keep equal counts.
            const int before = list->nActiveEVs();
            const int at = list->AddEval(m, true, true);
            if (at <= 0) continue;
            ++added;
            if (list->nActiveEVs() > before) {
                const int last = list->getActiveEVIdx(list->nActiveEVs());
                if (last > at) list->RemoveEval(last);
            }
        }
        if (zrerr()) return false;
        if (added > 0) {
            list->MarkChanged();
            list->SaveState();
            return true;
        }
    }
    std::lock_guard<std::mutex> g(SVsearchLogLock());
    log->append(PointT<double>(upperValue, lowerValue));
    return false;
}

// --------------------------------------------------------- joint evaluator

ZRObject* SVTPjointEvaluator::CreateObject() { return new SVTPjointEvaluator; }
zrClassInfo* SVTPjointEvaluator::getClassInfo() const { return &cinfo_SVTPjointEvaluator; }

void SVTPjointEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVTPsection* p = piece;
    if (!p) return;
    if (p->lhsGuide && p->rhsGuide) {
        const bool special = (p->jointMethod & 0xffffff) == 3;
        for (wgEVlistImpl* l : {ListOf(p->lhsGuide), ListOf(p->rhsGuide)}) {
            if (!l) continue;
            if (special)
                event.DeclareChild(&l->synthBetas);
            else
                event.DeclareChild(&l->profiles);
        }
    }
    if (CheckSum* c = getEvtCsum(event)) {
        p->jointFresh = false;
        c->Append(p->lhsHoff);
        c->Append(p->rhsHoff);
        c->Append(p->lhsVoff);
        c->Append(p->rhsVoff);
        c->Append(p->jointMethod);
        c->Append(p->intMethod);
    }
}

void SVTPjointEvaluator::EvaluateJoint(SVmissingModes& lhsMissing, SVmissingModes& rhsMissing)
{
    SVTPsection* p = piece;
    lhsMissing = SVmissingModes();
    rhsMissing = SVmissingModes();
    p->jointTruncationGain = p->jointTruncationAsymmetry = 0;
    wgEVlistImpl* L = ListOf(p->lhsGuide);
    wgEVlistImpl* R = ListOf(p->rhsGuide);
    Array1d<wgEval*> lm, rm;
    const int n = ActiveModes(L, lm);
    const int nr = ActiveModes(R, rm);
    if (nr != n) {
        // Which cross-sections, and what to change: the element needs the
        // same mode count all along.
        const double len = p->lengthParam ? p->lengthParam->GetValue() : 0;
        const double zl = len * (double(p->centre) - 0.5 * p->size) / kTaperUnits;
        const double zr = len * (double(p->centre) + 0.5 * p->size) / kTaperUnits;
        int maxModes = 0;
        double floor = -1e50;
        if (L) {
            const wgZidodSettings s = L->GetSettings();
            maxModes = s.mlp.maxnmodes.GetValue();
            floor = s.mlp.evend.GetValue();
        }
        zrerr().set(
            "failed to find sufficient modes!\nthe cross-section at z = %.6g um holds %d modes above the search "
            "floor, the one at z = %.6g um %d (maxNmodes %d, evend %.6g): every cross-section needs the same "
            "number; set maxNmodes to %d, or raise the floor (evend) above the extra modes\n",
            zl, n, zr, nr, maxModes, floor, n < nr ? n : nr);
        return;
    }
    if (n == 0) {
        zrerr().set("no active modes !\n");
        return;
    }
    const bool same = p->lhsGuide.get() == p->rhsGuide.get();
    if (same && p->lhsHoff == 0 && p->rhsHoff == 0 && p->lhsVoff == 0 && p->rhsVoff == 0) {
        p->joint.SetIdentity(n, n);
        p->lhsMap.setIdentity(n);
        p->rhsMap.setIdentity(n);
        p->trackedCount = n;
        return;
    }
    wgJointAlignment align;
    ++gJointOverlaps;
    EvalJointTR(p->joint, p->jointMethod & 0xffffff, align, p->lhsHoff, p->rhsHoff, p->lhsVoff, p->rhsVoff, 0, 0, L, R,
                nullptr, nullptr, p->lhsGuide.get(), p->rhsGuide.get());
    if (zrerr()) return;
    // Mode matching untilted between two cross-sections: the defect of the
    // truncated sets (a bend's tilted slice is taken relative to itself).
    const int method = p->jointMethod & 0xffffff;
    if (!same && (method == 0 || method == 3) && p->lhsHoff == 0 && p->rhsHoff == 0 && p->lhsVoff == 0 &&
        p->rhsVoff == 0)
        svJointTruncation(p->joint, L, R, p->jointTruncationGain, p->jointTruncationAsymmetry);
    if (same) {
        // A tilted interface of one mode set with itself (a bend's slice).
        // On a coarse profile grid the modes are not orthonormal in the
        // overlaps, so that the same overlaps untilted give a joint J0 that
        // is not the identity and not passive; a bend repeats its slice
        // thousands of times, and that defect, the same in every slice
        // however small its turn, would compound into a gain.  The joint
        // is taken relative to J0 (J0 then the joint = the overlaps' joint),
        // so that it tends to the identity as the tilt vanishes.
        wgTRmatrix J0, rel;
        EvalSelfJointTR(J0, p->jointMethod & 0xffffff, L, p->lhsGuide.get());
        if (zrerr()) return;
        CombineInvTR(rel, p->joint, J0);
        if (zrerr()) return;
        p->joint = std::move(rel);
    }
    if (p->intMethod == 0 || same) {
        p->lhsMap.setIdentity(n);
        p->rhsMap.setIdentity(n);
        p->trackedCount = n;
        return;
    }
    const int r = MatchTaperModes(p->joint.lr, n, p->intMethod, p->lhsMap, p->rhsMap, p->trackedCount, lhsMissing,
                                  rhsMissing);
    if (r == SVTP_MATCHED) return;
    ClearTR(p->joint);
    p->lhsMap = SPmatrix();
    p->rhsMap = SPmatrix();
    p->trackedCount = 0;
    lhsMissing = rhsMissing = SVmissingModes();
    if (r == SVTP_MATCH_ERROR) CodeError("SVTPjointEvaluator::EvaluateJoint", kSrc, __LINE__);
}

void SVTPjointEvaluator::OnEvaluate()
{
    SVTPsection* p = piece;
    p->jointFresh = true;
    p->stations.clear();
    if (zrerr()) return;
    if (wgMsgLevel > 1) lprintf("evaluating SVTPjointEvaluator...\n");
    if (!p->lhsGuide || !p->rhsGuide) {
        CodeError("SVTPjointEvaluator::OnEvaluate 1", kSrc, __LINE__);
        return;
    }
    // Every round that adds modes to a list changes its count; the lists
    // are bounded, so are the rounds.
    for (int round = 0; round < 1000; ++round) {
        SVmissingModes lm, rm;
        EvaluateJoint(lm, rm);
        if (zrerr() || !p->joint.lr.alloced()) return;
        if (lm.count == 0 && rm.count == 0) return;
        if (lm.count > 0) {
            const bool added = FindMissingEVs(ListOf(p->lhsGuide), lm, p->lhsSearchLog);
            if (zrerr()) return;
            if (added) continue;
        }
        if (rm.count > 0) {
            const bool added = FindMissingEVs(ListOf(p->rhsGuide), rm, p->rhsSearchLog);
            if (zrerr()) return;
            if (added) continue;
        }
        if (wgMsgLevel >= 4) lprintf("warning: could not find all modes!\n");
        return;
    }
}

// -------------------------------------------------------- section evaluator

void SVTPsectionEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVTPsection* p = piece;
    event.DeclareChild(&p->jointEvaluator);
    if (CheckSum* c = getEvtCsum(event)) {
        c->Append(p->GetLength());
        c->Append(p->intMethod);
        c->Append(p->pieceTolerance);
        c->Append(p->keepsBalance);
        // The doubled joint enters the interpolation.
        c->Append(p->doubledReady);
        const CMatrix& d = p->doubledJoint.lr;
        for (int i = 1; i <= d.get_rows(); ++i)
            for (int j = 1; j <= d.get_cols(); ++j) c->Append(d(i, j));
        const CMatrix& e = p->doubledJoint.ll;
        for (int i = 1; i <= e.get_rows(); ++i)
            for (int j = 1; j <= e.get_cols(); ++j) c->Append(e(i, j));
    }
}

void SVTPsectionEvaluator::OnEvaluate()
{
    SVTPsection* p = piece;
    if (zrerr() || !p->joint.lr.alloced()) return;
    if (wgMsgLevel > 1) lprintf("evaluating SVTPsection...\n");
    Array1d<wgEval*> lm, rm;
    const int n = ActiveModes(ListOf(p->lhsGuide), lm);
    ActiveModes(ListOf(p->rhsGuide), rm);
    const double L = p->GetLength();
    if (p->intMethod == 0) {
        Vector<Cx> bL(n), bR(n);
        for (int i = 1; i <= n; ++i) {
            bL[i] = lm[lm.get_lbd() + i - 1]->GetBetaWithLoss();
            bR[i] = i <= rm.get_dim() ? rm[rm.get_lbd() + i - 1]->GetBetaWithLoss() : bL[i];
        }
        StepPieceTR(p->smat, p->joint, p->doubledJoint, 1, L, bL, bR, n, p->doubledReady);
        // The joint of two cross-sections, whatever their solver, holds a
        // power defect that does not shrink with the piece (the modes are
        // not orthonormal in the overlaps to rounding): up to 7e-4 per
        // joint between effective-index slabs.  This method takes every
        // piece's joint as it is and refines by cutting, so the defects of
        // a hundred or more pieces added up to a gain of 0.11 in the
        // taper's largest singular value squared.  Each piece is made the
        // nearest reciprocal, passive S matrix, a change within that defect.
        KeepPieceReciprocalAndPassive(p->smat, lm, rm);
        return;
    }
    wgTRmatrix B, C;
    ToTrackedBasis(B, p->joint, p->lhsMap, p->rhsMap);
    if (zrerr()) return;
    const Vector<Cx> bL = TrackedBetas(lm, p->lhsMap), bR = TrackedBetas(rm, p->rhsMap);
    const int m = p->trackedCount;
    int u = 1;
    if (p->pieceTolerance > 0) {
        const double t = MaxTransmissionDefect(B, m) / p->pieceTolerance;
        u = t >= kMaxStations ? kMaxStations : int(t) + 1;
    }
    if (u == 1) {
        p->stations.clear();
        ExtrapolatePieceTR(C, B, p->doubledJoint, L, bL, bR, m, p->doubledReady);
    } else {
        const bool refill = int(p->stations.size()) != u;
        if (refill) p->stations.assign(size_t(u), wgTRmatrix());
        C.SetIdentity(n, n);
        Vector<Cx> ba(n), bb(n);
        for (int i = 1; i <= u && !zrerr(); ++i) {
            const double xa = double(i - 1) / u, xb = xa + 1.0 / u;
            wgTRmatrix& station = p->stations[size_t(i - 1)];
            if (refill) {
                wgTRmatrix Ja, Jb, Bm, Dm;
                const wgTRmatrix* src = &B;
                const wgTRmatrix* dbl = &p->doubledJoint;
                if (m < n) {
                    Map(Bm, B, m);
                    if (p->doubledJoint.lr.alloced()) Map(Dm, p->doubledJoint, m);
                    src = &Bm;
                    dbl = &Dm;
                }
                InterpolateTR(Ja, *src, *dbl, m, xa, p->doubledReady);
                InterpolateTR(Jb, *src, *dbl, m, xb, p->doubledReady);
                if (zrerr()) return;
                wgTRmatrix step;
                CombineInvTR(step, Jb, Ja);
                if (zrerr()) return;
                if (m < n)
                    Map(station, step, n);
                else
                    station = std::move(step);
            }
            for (int j = 1; j <= n; ++j) {
                ba[j] = j <= m ? (1 - xa) * bL[j] + xa * bR[j] : Cx(0);
                bb[j] = j <= m ? (1 - xb) * bL[j] + xb * bR[j] : Cx(0);
            }
            wgTRmatrix R, next;
            ExtrapolatePieceTR(R, station, wgTRmatrix(), L / u, ba, bb, m, 3);
            if (zrerr()) return;
            CombineTR(next, C, R);
            C = std::move(next);
        }
        if (zrerr()) return;
    }
    FromTrackedBasis(p->smat, C, p->lhsMap, p->rhsMap);
    if (zrerr()) return;
    // The extrapolated sub-steps combine S matrices with weights of both
    // signs, which keeps neither reciprocity nor the power balance beyond
    // the extrapolation's error.  Between finite-difference mode sets
    // (whose joints are made reciprocal and passive) that error added up,
    // across the pieces, to a gain that grew as the tolerance was refined:
    // such a piece is made the nearest reciprocal, passive S matrix (a
    // change within that error), and so is their cascade.  Pieces between
    // analytic mode sets keep their balance to 1e-11 and stay as they are.
    const auto fd = [](const Array1d<wgEval*>& modes) {
        return modes.alloced() && modes.get_dim() > 0 && (modes[modes.get_lbd()]->solverParms.solvid & 0x387) == 7;
    };
    if (!p->keepsBalance && !fd(lm) && !fd(rm)) return;
    KeepPieceReciprocalAndPassive(p->smat, lm, rm);
}

// -------------------------------------------------------------------- piece

ZRObject* SVTPsection::CreateObject() { return new SVTPsection; }
SVTPsection::SVTPsection() = default;
zrClassInfo* SVTPsection::getClassInfo() const { return &cinfo_SVTPsection; }

SVTPsection::~SVTPsection()
{
    // The midpoint may outlive the piece whose log it empties.
    if (left) SVfollowSearchLog(ListOf(left->rhsGuide), nullptr);
    left = nullptr;
    right = nullptr;
    midJoint = nullptr;
    lhsGuide = nullptr;
    rhsGuide = nullptr;
}

void SVTPsection::Init(SVTPsection* from, zrParameter<double>* len, int32_t sz, int32_t ctr, int jm, int im)
{
    parentPiece = from;
    lengthParam = len;
    size = sz;
    centre = ctr;
    jointMethod = jm;
    intMethod = im;
}

bool SVTPsection::ReadTB(TextBlock&) { return false; }
bool SVTPsection::WriteTB(TextBlock&, zrProjectNode*) { return false; }
void SVTPsection::relink(zrProjectNode*) {}

void SVTPsection::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    x = y = 0;
    if (z < 0) return;
    a3 = rhsHoff - lhsHoff;
    a4 = rhsVoff - lhsVoff;
    const double L = GetLength();
    if (z < L && L > 0) {
        a3 *= z / L;
        a4 *= z / L;
    }
}

double SVTPsection::GetLength()
{
    return lengthParam ? lengthParam->GetValue() * double(size) / double(kTaperUnits) : 0.0;
}

void SVTPsection::SetToWeighted(SVelement*, SVelement*, const WeightType&)
{
    CodeError("SVTPsection::SetToWeighted", kSrc, __LINE__);
}

zrRefPtr<WGuide> SVTPsection::GetWG(double f) { return f < 0.5 ? lhsGuide : rhsGuide; }
wgEVlistImpl* SVTPsection::getLhsEVlist() { return ListOf(lhsGuide); }
wgEVlistImpl* SVTPsection::getRhsEVlist() { return ListOf(rhsGuide); }

wgZidodParms* SVTPsection::getLhsMLP()
{
    CodeError("SVTPsection::getLhsMLP", kSrc, __LINE__);
    return nullptr;
}
wgZidodParms* SVTPsection::getRhsMLP()
{
    CodeError("SVTPsection::getRhsMLP", kSrc, __LINE__);
    return nullptr;
}
const wgSolverParms* SVTPsection::getLhsSVP()
{
    CodeError("SVTPsection::getLhsSVP", kSrc, __LINE__);
    return nullptr;
}
const wgSolverParms* SVTPsection::getRhsSVP()
{
    CodeError("SVTPsection::getRhsSVP", kSrc, __LINE__);
    return nullptr;
}

void SVTPsection::getLhsSize(double& w, double& h)
{
    w = h = 0;
    if (lhsGuide) lhsGuide->GetSize(w, h);
}
void SVTPsection::getRhsSize(double& w, double& h)
{
    w = h = 0;
    if (rhsGuide) rhsGuide->GetSize(w, h);
}

void SVTPsection::OnDeclareChildren(DepTreeEvent& event)
{
    if (event.kind != 1) return;
    if (!parentPiece)
        if (wgEVlistImpl* l = ListOf(lhsGuide)) event.DeclareChild(&l->synthBetas);
    if (wgEVlistImpl* r = ListOf(rhsGuide)) event.DeclareChild(&r->synthBetas);
    if (left) event.DeclareChild(left.get());
    if (right) event.DeclareChild(right.get());
}

void SVTPsection::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVTPsection& s = static_cast<const SVTPsection&>(source);
    size = s.size;
    centre = s.centre;
    lhsHoff = s.lhsHoff;
    lhsVoff = s.lhsVoff;
    rhsHoff = s.rhsHoff;
    rhsVoff = s.rhsVoff;
    intMethod = s.intMethod;
    doubledReady = s.doubledReady;
    jointMethod = s.jointMethod;
    pieceTolerance = s.pieceTolerance;
    keepsBalance = s.keepsBalance;
    stations = s.stations;
    joint = s.joint;
    lhsMap = s.lhsMap;
    rhsMap = s.rhsMap;
    trackedCount = s.trackedCount;
    searchLog = s.searchLog;
    lhsGuide = nullptr;
    rhsGuide = nullptr;
    lhsSearchLog = rhsSearchLog = nullptr;
    SVTPsection* par = parentPiece;
    if (par && par->left.get() == this) {
        lhsGuide = par->lhsGuide;
        if (s.rhsGuide) rhsGuide = s.rhsGuide.FindOrCreateCopy(list, GetNameSpace());
        lhsSearchLog = par->lhsSearchLog;
        rhsSearchLog = &par->searchLog;
    } else if (par && par->right.get() == this) {
        rhsGuide = par->rhsGuide;
        if (par->left) lhsGuide = par->left->rhsGuide;
        lhsSearchLog = &par->searchLog;
        rhsSearchLog = par->rhsSearchLog;
    }
    left = nullptr;
    right = nullptr;
    split = false;
    if (s.split && s.left && s.right) {
        zrRefPtr<SVTPsection> l(new SVTPsection), r(new SVTPsection);
        l->Init(this, lengthParam, 0, 0, 0, 0);
        r->Init(this, lengthParam, 0, 0, 0, 0);
        left = l;
        right = r;
        l->CopyFrom(*s.left, &list, GetNameSpace(), 0);
        r->CopyFrom(*s.right, &list, GetNameSpace(), 0);
        split = true;
    }
}
