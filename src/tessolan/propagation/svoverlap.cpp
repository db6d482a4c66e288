#include "tessolan/propagation/svoverlap.h"

#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgprofileoverlap.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/project/zrprojnode.h"

namespace {

std::atomic<long long> gPairOverlaps{0};
std::atomic<long long> gFactorRuns{0};

// Lets the main thread's run scope see the user (a kill sets an error).
void Breathe()
{
    if (zrProjectBreatheHook && zrIsMainThread()) zrProjectBreatheHook();
}

bool Empty(const RTregionList* r) { return !r || r->count() == 0; }

wgVMProfile* ProfileOf(wgEval* m)
{
    wgVMProfile* p = m ? m->profile.Profile() : nullptr;
    if (!p && !zrerr()) zrerr().set("mode profile not available\n");
    return p;
}

void ActiveModes(wgEVlistImpl* list, Array1d<wgEval*>& out)
{
    out.alloc(1, 0);
    if (list) list->getActiveEVs(out);
}

// Block size of the overlap loops: profiles resident at once within the
// profile memory budget, never below 2.
int BlockSize(double memSize, int divisor)
{
    const double budget = wgGetVMPMemoryLimit();
    if (budget <= 0 || memSize <= 0) return 2;
    const double q = std::trunc(std::trunc(budget / memSize) / divisor);
    return q < 2 ? 2 : (q > 1e6 ? 1000000 : int(q));
}

bool SpecialCompleteAllowed(int solverId, const wgSolverParms& a, const wgSolverParms& b, double hs, double vs,
                            double x, double y)
{
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(solverId);
    return info.ops.specialCompleteOK && info.ops.specialCompleteOK(a, b, hs, vs, x, y);
}

// An engine of a list taken for one evaluation: the shared one when its
// lock was free, else a private one; released (lock left, private engine
// deleted) on every path.
class EngineUse {
public:
    EngineUse() = default;
    EngineUse(const EngineUse&) = delete;
    EngineUse& operator=(const EngineUse&) = delete;
    ~EngineUse() { Release(); }

    // Gives the engine the list's solver parameters and brings it up to
    // date; null with the error pending on failure.
    wgCalcEngine* Take(wgEVlistImpl* list, int solverId)
    {
        Release();
        handle.Attach(list);
        wgCalcEngine* shared = handle.GetEngine(solverId);
        if (zrerr()) return nullptr;
        if (shared->lock.TryEnter()) {
            locked = shared;
            engine = shared;
        } else {
            own = handle.NewEngine(solverId);
            engine = own.get();
            if (zrerr()) return nullptr;
        }
        engine->SetCalcParms(list->GetSolverParms(), list->GetMaterbase());
        if (!zrerr()) engine->UpdateEngine();
        return zrerr() ? nullptr : engine;
    }
    void Release()
    {
        if (locked) locked->lock.Exit();
        locked = nullptr;
        own.reset();
        engine = nullptr;
        handle.Release();
    }
    wgCalcEngine* engine = nullptr;
    bool Private() const { return own != nullptr; }

private:
    wgCalcEngineHandle handle;
    wgCalcEngine* locked = nullptr;
    std::unique_ptr<wgCalcEngine> own;
};

// The plain transpose.
Matrix<svcx> T(const Matrix<svcx>& m) { return MatrixTranspose(m); }

// Profiles of modes on one grid: resampled copies owned here, or the
// modes' own profiles where they already lie on it unturned.
struct ProfileSet {
    std::vector<wgVMProfile*> items;
    std::vector<std::unique_ptr<wgVMProfile>> owned;
    wgVMProfile* operator[](size_t i) const { return items[i]; }
    size_t size() const { return items.size(); }
    std::vector<wgVMProfile*>::const_iterator begin() const { return items.begin(); }
    std::vector<wgVMProfile*>::const_iterator end() const { return items.end(); }
};

// readOnly: the caller only reads the profiles, so a mode's own profile on
// the grid serves without a copy (the tilted overlaps convert theirs).
bool Resample(ProfileSet& out, const Array1d<wgEval*>& modes, const wgProfileGrid& g, double rotation, bool readOnly)
{
    out.items.clear();
    out.owned.clear();
    for (int i = 1; i <= modes.get_ubd(); ++i) {
        wgVMProfile* src = ProfileOf(modes[i]);
        if (!src) return false;
        if (readOnly && rotation == 0 && src->grid == g) {
            out.items.push_back(src);
            continue;
        }
        std::unique_ptr<wgVMProfile> p(new wgVMProfile);
        p->grid = g;
        p->ResampleFrom(*src, rotation);
        if (zrerr()) return false;
        out.items.push_back(p.get());
        out.owned.push_back(std::move(p));
        Breathe();
        if (zrerr()) return false;
    }
    return true;
}

struct Window {
    double W = 0, H = 0, pl = 0, pr = 0, pb = 0, pt = 0;
};
Window WindowOf(const wgVMProfile& p)
{
    Window w;
    w.W = p.guideWidth;
    w.H = p.guideHeight;
    w.pl = p.pmlWidth[0];
    w.pr = p.pmlWidth[1];
    w.pb = p.pmlWidth[2];
    w.pt = p.pmlWidth[3];
    return w;
}

int MaxNx(const Array1d<wgEval*>& modes)
{
    int n = 0;
    for (int i = 1; i <= modes.get_ubd(); ++i)
        if (wgVMProfile* p = modes[i]->profile.Profile()) n = std::max(n, int(p->grid.nx));
    return n;
}
int MaxNy(const Array1d<wgEval*>& modes)
{
    int n = 0;
    for (int i = 1; i <= modes.get_ubd(); ++i)
        if (wgVMProfile* p = modes[i]->profile.Profile()) n = std::max(n, int(p->grid.ny));
    return n;
}

// Absorbing layers weigh (1 + i) per direction in the overlaps of complex
// profiles, except for the finite-difference solvers, whose fields carry
// their stretching already.
svcx PmlWeight(const wgVMProfile& p, int i, int j)
{
    if (!p.isComplex) return 1;
    const int32_t fam = p.solverId & 0x387;
    if (fam == 7 || fam == 0x80) return 1;
    svcx f = 1;
    if ((p.pmlXlo != -1 && i <= p.pmlXlo) || (p.pmlXhi != -1 && i >= p.pmlXhi)) f *= svcx(1, 1);
    if ((p.pmlYlo != -1 && j <= p.pmlYlo) || (p.pmlYhi != -1 && j >= p.pmlYhi)) f *= svcx(1, 1);
    return f;
}

// The untilted overlaps of all pairs at once as matrix products over the
// common grid: A[i][j] = int (E_Li x H_Rj).z, B[j][i] = int (E_Rj x H_Li).z,
// each divided by the square roots of both profiles' normSq; then
// O1 = -B, O2 = A^T, O3 = -B, O4 = -A^T, O5 = A, O6 = -B^T.  The grid is
// taken a band of rows at a time, so that the field matrices stay small.
void UntiltedOverlaps(Matrix<svcx>* O, const ProfileSet& L, const ProfileSet& R)
{
    const int nL = int(L.size()), nR = int(R.size());
    wgVMProfile& P = *L[0];
    const wgProfileGrid& g = P.grid;
    for (auto* side : {&L, &R})
        for (auto& p : *side)
            if (p->grid.nx != g.nx || p->grid.ny != g.ny) {
                CodeError("wgCalcVMPOverlap - array size mismatch", "svutils", __LINE__);
                return;
            }
    for (auto& q : R) {
        if (q->dimension != P.dimension) {
            zrerr().set("Tried to overlap modes of different dimension (3D, XZ, YZ)\n");
            return;
        }
        if (P.dimension == 2 && !DoublesAreEqual(P.guideWidth, q->guideWidth, 1e-10)) {
            zrerr().set("Quasi2D(YZ) modes must all have matching widths\n");
            return;
        }
        if (P.dimension == 1 && !DoublesAreEqual(P.guideHeight, q->guideHeight, 1e-10)) {
            zrerr().set("Quasi2D(XZ) modes must all have matching heights\n");
            return;
        }
    }
    const IntegWeight wx(g.nx), wy(g.ny);
    if (!wx.valid() || !wy.valid()) return;
    const double dA = (g.xmax - g.xmin) / g.nx * ((g.ymax - g.ymin) / g.ny);
    const int cols = g.ny + 1;
    // Rows per band: about 8000 field values per matrix, so that the bands
    // stay in the cache and in the thread's own heap (large blocks are
    // fresh pages, whose faults serialise concurrent joints).
    const int band = std::max(1, int(8000 / (2.0 * cols * std::max(nL, nR))));
    // Row-major accumulators and field bands (mode by grid value).
    std::vector<svcx> A(size_t(nL) * nR), B(size_t(nR) * nL);
    std::vector<svcx> EL, HL, ER, HR;  // each written in full before use
    wgVMPLine line;
    std::vector<double> wyv(static_cast<size_t>(cols));
    for (int j = 0; j < cols; ++j) wyv[size_t(j)] = wy.weight(j);
    // Left: E as (Ex, -Ey) and H as (Hy, Hx), both weighted; right alike,
    // unweighted.  The weight is real except in the absorbing layers of
    // complex profiles, and a real weight scales both parts of a value
    // alike: most points take real products, not complex ones.
    auto fill = [&](const ProfileSet& side, std::vector<svcx>& E, std::vector<svcx>& H, int i0, int i1, int width,
                    bool weighted) {
        E.resize(side.size() * size_t(width));
        H.resize(side.size() * size_t(width));
        for (size_t m = 0; m < side.size(); ++m) {
            wgVMProfile& p = *side[m];
            const bool pml = weighted && p.isComplex &&
                             (p.pmlXlo != -1 || p.pmlXhi != -1 || p.pmlYlo != -1 || p.pmlYhi != -1);
            svcx* e = &E[m * size_t(width)];
            svcx* h = &H[m * size_t(width)];
            for (int i = i0; i <= i1; ++i) {
                p.GetLine(line, i);
                if (zrerr() || line.size < cols) {
                    if (!zrerr()) CodeError("UntiltedOverlaps", "svutils", __LINE__);
                    return false;
                }
                const float *ex = line.re[0], *ey = line.re[1], *hx = line.re[3], *hy = line.re[4];
                const float* exi = p.isComplex ? line.im[0] : nullptr;
                const float* eyi = p.isComplex ? line.im[1] : nullptr;
                const float* hxi = p.isComplex ? line.im[3] : nullptr;
                const float* hyi = p.isComplex ? line.im[4] : nullptr;
                const double wxi = weighted ? wx.weight(i) : 1;
                svcx* eRow = e + 2 * size_t(i - i0) * size_t(cols);
                svcx* hRow = h + 2 * size_t(i - i0) * size_t(cols);
                for (int j = 0; j < cols; ++j) {
                    const double exr = ex[j], exm = exi ? exi[j] : 0, eyr = ey[j], eym = eyi ? eyi[j] : 0;
                    const double hxr = hx[j], hxm = hxi ? hxi[j] : 0, hyr = hy[j], hym = hyi ? hyi[j] : 0;
                    svcx* ek = eRow + 2 * j;
                    svcx* hk = hRow + 2 * j;
                    if (!weighted) {
                        ek[0] = svcx(exr, exm);
                        ek[1] = svcx(-eyr, -eym);
                        hk[0] = svcx(hyr, hym);
                        hk[1] = svcx(hxr, hxm);
                        continue;
                    }
                    const double r = wxi * wyv[size_t(j)] * dA;
                    const svcx f = pml ? PmlWeight(p, i, j) : svcx(1);
                    if (f == svcx(1)) {
                        ek[0] = svcx(r * exr, r * exm);
                        ek[1] = svcx(-r * eyr, -r * eym);
                        hk[0] = svcx(r * hyr, r * hym);
                        hk[1] = svcx(r * hxr, r * hxm);
                    } else {
                        const svcx w = r * f;
                        ek[0] = w * svcx(exr, exm);
                        ek[1] = -w * svcx(eyr, eym);
                        hk[0] = w * svcx(hyr, hym);
                        hk[1] = w * svcx(hxr, hxm);
                    }
                }
            }
        }
        line.release();
        return true;
    };
    const svcx one(1, 0);
    for (int i0 = 0; i0 <= g.nx; i0 += band) {
        const int i1 = std::min(g.nx, i0 + band - 1), width = 2 * (i1 - i0 + 1) * cols;
        if (!fill(L, EL, HL, i0, i1, width, true) || !fill(R, ER, HR, i0, i1, width, false)) return;
        // A += EL HR^T, B += ER HL^T.
        cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasTrans, nL, nR, width, &one, EL.data(), width, HR.data(), width,
                    &one, A.data(), nR);
        cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasTrans, nR, nL, width, &one, ER.data(), width, HL.data(), width,
                    &one, B.data(), nL);
        Breathe();
        if (zrerr()) return;
    }
    Matrix<svcx> Am(nL, nR), Bm(nR, nL);
    for (int i = 1; i <= nL; ++i)
        for (int j = 1; j <= nR; ++j) {
            Am(i, j) = A[size_t(i - 1) * nR + size_t(j - 1)];
            Bm(j, i) = B[size_t(j - 1) * nL + size_t(i - 1)];
        }
    for (int i = 1; i <= nL; ++i)
        for (int j = 1; j <= nR; ++j) {
            svcx f = 1;
            if (L[size_t(i - 1)]->normSq != svcx(0)) f /= std::sqrt(L[size_t(i - 1)]->normSq);
            if (R[size_t(j - 1)]->normSq != svcx(0)) f /= std::sqrt(R[size_t(j - 1)]->normSq);
            Am(i, j) *= f;
            Bm(j, i) *= f;
        }
    gPairOverlaps += (long long)nL * nR;
    const Matrix<svcx> At = MatrixTranspose(Am), Bt = MatrixTranspose(Bm);
    O[0] = svcx(-1) * Bm;
    O[1] = At;
    O[2] = svcx(-1) * Bm;
    O[3] = svcx(-1) * At;
    O[4] = Am;
    O[5] = svcx(-1) * Bt;
}

// The six overlap matrices of the complete method, from the profiles.
void CalcCompleteOverlaps(Matrix<svcx>* O, double xoffset, double yoffset, double h1, double h2, double v1, double v2,
                          double rot1, double rot2, const Array1d<wgEval*>& L, const Array1d<wgEval*>& R)
{
    if (zrerr()) return;
    if (wgMsgLevel >= 1) lprintf("Calculating 2d-Overlaps\n");
    const int nL = L.get_ubd(), nR = R.get_ubd();
    const double d2r = 0.017453292519943295;
    const double cxL = std::cos(v1 * d2r), cxR = std::cos(v2 * d2r);
    const double cyL = std::cos(h1 * d2r), cyR = std::cos(h2 * d2r);
    wgVMProfile* PL = ProfileOf(L[1]);
    wgVMProfile* PR = ProfileOf(R[1]);
    if (!PL || !PR) return;
    const Window wl = WindowOf(*PL), wr = WindowOf(*PR);
    const double xa = std::max(-(wl.W / 2 + wl.pl) / cxL, xoffset - (wr.W / 2 + wr.pl) / cxR);
    const double xb = std::min((wl.W / 2 + wl.pr) / cxL, xoffset + (wr.W / 2 + wr.pr) / cxR);
    const double ya = std::max(-(wl.H / 2 + wl.pb) / cyL, yoffset - (wr.H / 2 + wr.pb) / cyR);
    const double yb = std::min((wl.H / 2 + wl.pt) / cyL, yoffset + (wr.H / 2 + wr.pt) / cyR);
    if ((wl.pl > 0 || wl.pr > 0 || wl.pb > 0 || wl.pt > 0) &&
        ((PL->solverId ^ PR->solverId) & wgSOLVER_FAMILY_MASK))
        wlprintf("Overlaps between pmls of different mode solvers is not accurate\n");
    wgProfileGrid gl, gr;
    gl.xmin = xa * cxL + wl.W / 2;
    gl.xmax = xb * cxL + wl.W / 2;
    gl.ymin = ya * cyL + wl.H / 2;
    gl.ymax = yb * cyL + wl.H / 2;
    gr.xmin = (xa - xoffset) * cxR + wr.W / 2;
    gr.xmax = (xb - xoffset) * cxR + wr.W / 2;
    gr.ymin = (ya - yoffset) * cyR + wr.H / 2;
    gr.ymax = (yb - yoffset) * cyR + wr.H / 2;
    if (gl.xmin >= gl.xmax || gl.ymin >= gl.ymax) return;  // no common area
    gl.nx = gr.nx = std::max(MaxNx(L), MaxNx(R));
    gl.ny = gr.ny = std::max(MaxNy(L), MaxNy(R));
    ProfileSet rl, rr;
    const bool untilted = h1 == 0 && h2 == 0 && v1 == 0 && v2 == 0;
    if (!Resample(rl, L, gl, rot1, untilted) || !Resample(rr, R, gr, rot2, untilted)) return;
    if (untilted) {
        UntiltedOverlaps(O, rl, rr);
        return;
    }
    const int b = BlockSize(rr[0]->MemSize(), 2);
    const double tilts[4] = {h1, h2, v1, v2};
    const double rect[4] = {PL->grid.xmin, PL->grid.xmax, PL->grid.ymin, PL->grid.ymax};
    for (int i0 = 1; i0 <= nL; i0 += b)
        for (int j0 = 1; j0 <= nR; j0 += b)
            for (int i = i0; i < i0 + b && i <= nL; ++i)
                for (int j = j0; j < j0 + b && j <= nR; ++j) {
                    svcx o[6];
                    rl[size_t(i - 1)]->CalcTiltedOverlaps(*rr[size_t(j - 1)], tilts, xoffset, yoffset, rect, o[0],
                                                          o[1], o[2], o[3], o[4], o[5]);
                    ++gPairOverlaps;
                    for (int k = 0; k < 4; ++k) O[k](j, i) = o[k];
                    O[4](i, j) = o[4];
                    O[5](i, j) = o[5];
                    Breathe();
                    if (zrerr()) return;
                }
}

// The six matrices from the engine itself (method 3).
void SpecialJointTR(Matrix<svcx>* O, wgCalcEngine* le, wgCalcEngine* re, double xoffset, double yoffset, double h1,
                    double h2, double v1, double v2, double rot1, double rot2, const Array1d<wgEval*>& L,
                    const Array1d<wgEval*>& R)
{
    if (std::fabs(h1 - h2) > 1e-6 || std::fabs(v1 - v2) > 1e-6)
        zrerr().set("Special joint method cant do unequal tilts\n");
    if (rot1 != 0 || rot2 != 0) zrerr().set("Special joint method cant do rotations\n");
    const int idL = L[1]->solverParms.solvid & wgSOLVER_ENTRY_MASK;
    const int idR = R[1]->solverParms.solvid & wgSOLVER_ENTRY_MASK;
    if ((idL ^ idR) & wgSOLVER_FAMILY_MASK) zrerr().set("Special joint method can't use non-matching Solvers\n");
    if (zrerr()) return;
    const double hs = h1 + h2, vs = v1 + v2;
    if ((idR & wgSOLVER_COMPLEX) && !(idL & wgSOLVER_COMPLEX)) {
        Matrix<svcx> Q[6];
        for (int k = 0; k < 4; ++k) Q[k].alloc(L.get_ubd(), R.get_ubd());
        for (int k = 4; k < 6; ++k) Q[k].alloc(R.get_ubd(), L.get_ubd());
        re->CalcOverlaps(le, R, L, Q[0], Q[1], Q[2], Q[3], Q[4], Q[5], hs, -vs, xoffset, -yoffset);
        if (zrerr()) return;
        O[0] = svcx(-1) * Q[4];
        O[1] = svcx(-1) * Q[5];
        O[2] = Q[3];
        O[3] = Q[2];
        O[4] = svcx(-1) * Q[0];
        O[5] = svcx(-1) * Q[1];
        return;
    }
    le->CalcOverlaps(re, L, R, O[0], O[1], O[2], O[3], O[4], O[5], hs, vs, xoffset, yoffset);
}

bool SameShape(const Matrix<svcx>& m, int r, int c) { return m.get_rows() == r && m.get_cols() == c; }

void ZeroBlocks(wgTRmatrix& out, int nL, int nR)
{
    out.lr.alloc(nR, nL);
    out.ll.alloc(nL, nL);
    out.rl.alloc(nL, nR);
    out.rr.alloc(nR, nR);
}

Matrix<svcx> Unit(int n)
{
    Matrix<svcx> I(n, n);
    for (int i = 1; i <= n; ++i) I(i, i) = 1;
    return I;
}

}  // namespace

long long svJointPairOverlaps() { return gPairOverlaps.load(); }
long long svOverlapFactorRuns() { return gFactorRuns.load(); }

// ------------------------------------------------------------------ factors

bool LUDecompose(Matrix<svcx>& F, int n)
{
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k < i; ++k) {
            svcx s = F(k, i);
            for (int l = 1; l < k; ++l) s -= F(k, l) * F(l, i);
            F(k, i) = s;
        }
        for (int k = i; k <= n; ++k) {
            svcx s = F(k, i);
            for (int l = 1; l < i; ++l) s -= F(k, l) * F(l, i);
            F(k, i) = s;
        }
        if (F(i, i) == svcx(0)) {
            zrerr().set("singular matrix?");
            return false;
        }
        if (i < n) {
            const svcx q = 1.0 / F(i, i);
            for (int k = i + 1; k <= n; ++k) F(k, i) *= q;
        }
    }
    return true;
}

void CalcOverlapFactors(Matrix<svcx>& factors, wgEVlistImpl* list)
{
    factors.unalloc();
    if (zrerr() || !list) return;
    Array1d<wgEval*> modes;
    ActiveModes(list, modes);
    const int n = modes.get_ubd();
    if (n <= 0) return;
    ++gFactorRuns;
    Matrix<svcx> F(n, n);
    const wgSolverParms& p = modes[1]->solverParms;
    if (SpecialCompleteAllowed(p.solvid, p, p, 0, 0, 0, 0)) {
        F = Unit(n);
    } else {
        std::vector<wgVMProfile*> prof(size_t(n) + 1, nullptr);
        for (int i = 1; i <= n; ++i)
            if (!(prof[size_t(i)] = ProfileOf(modes[i]))) return;
        const int b = BlockSize(prof[1]->MemSize(), 2);
        for (int i0 = 1; i0 <= n; i0 += b)
            for (int j0 = 1; j0 <= n; j0 += b)
                for (int i = i0; i < i0 + b && i <= n; ++i)
                    for (int j = j0; j < j0 + b && j <= n; ++j) {
                        F(i, j) = wgVMProfile::wgCalcVMPOverlap(*prof[size_t(i)], *prof[size_t(j)], 0);
                        Breathe();
                        if (zrerr()) return;
                    }
    }
    if (!LUDecompose(F, n)) return;
    // L^-1 in place below the diagonal (unit diagonal implied).
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            svcx s = F(j, i);
            for (int k = i + 1; k < j; ++k) s += F(j, k) * F(k, i);
            F(j, i) = -s;
        }
    // U^-1 on and above the diagonal, row by row, from a copy of U.
    Matrix<svcx> U(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) U(i, j) = F(i, j);
    for (int i = 1; i <= n; ++i) {
        F(i, i) = 1.0 / U(i, i);
        for (int j = i + 1; j <= n; ++j) {
            svcx s = 0;
            for (int k = i; k < j; ++k) s += F(i, k) * U(k, j);
            F(i, j) = -s / U(j, j);
        }
    }
    if (zrerr()) return;
    factors = F;
}

bool EnsureOverlapFactors(wgEVlistImpl* list)
{
    if (zrerr() || !list) return false;
    zrAutoLock hold(list->lock);
    if (list->overlapData.get_rows() == 0) {
        Matrix<svcx> F;
        CalcOverlapFactors(F, list);
        if (zrerr()) return false;
        list->overlapData = F;
    }
    return list->overlapData.get_rows() == list->nActiveEVs();
}

void SplitOverlapFactors(Matrix<svcx>& D, Matrix<svcx>& C, const Matrix<svcx>& F)
{
    const int n = F.get_rows();
    D.alloc(n, n);
    C.alloc(n, n);
    for (int i = 1; i <= n; ++i) {
        D(i, i) = 1;
        for (int j = 1; j < i; ++j) D(i, j) = F(i, j);
        for (int j = i; j <= n; ++j) C(j, i) = F(i, j);
    }
    D.set_type(ZRMAT_LOWER);
    C.set_type(ZRMAT_LOWER);
}

void SetGridFromModes(wgProfileGrid& grid, const Array1d<wgEval*>& modes)
{
    grid.nx = MaxNx(modes);
    grid.ny = MaxNy(modes);
}

// ----------------------------------------------------------- complete methods

namespace {

// How far a list's modes sampled on their profile grid are from
// orthonormal: the largest |<m_i, m_j> - delta_ij| of the overlaps the
// joints take.  The overlap factors of a solver with analytic modes are the
// unit (the analytic derivatives of the joints are those of that formula),
// so the joints of methods 0, 1 and 2 trust the samples to be orthonormal;
// a grid too coarse for the modes kept (a few points a lobe) aliases the
// higher modes onto the lower ones, and a joint between two such lists
// makes power (a lens of a hundred pieces cascades it into a gain of
// thousands).  Samples off by 2 to 3 per cent still give joints whose
// cascades keep the balance (96 modes of a rib on 120 x 20 points); beyond
// 5 per cent the set is refused, and what lies between is caught where the
// element's S matrix is filed, if it makes power.
constexpr double kSampledOrthonormalityTolerance = 5e-2;

bool SampledModesOrthonormal(wgEVlistImpl* list)
{
    Array1d<wgEval*> modes;
    ActiveModes(list, modes);
    const int n = modes.get_ubd();
    if (n <= 0) return true;
    const wgSolverParms& p = modes[1]->solverParms;
    if (!SpecialCompleteAllowed(p.solvid, p, p, 0, 0, 0, 0)) return true;  // the factors hold the samples' overlaps
    double worst = 0;
    {
        zrAutoLock hold(list->lock);
        worst = list->sampledDefect;
    }
    if (worst < 0) {
        const wgVMProfile* first = ProfileOf(modes[1]);
        if (!first) return true;  // no samples, no sampled overlaps either
        wgProfileGrid g = first->grid;
        g.nx = MaxNx(modes);
        g.ny = MaxNy(modes);
        ProfileSet own;
        if (!Resample(own, modes, g, 0, true)) return !zrerr();
        Matrix<svcx> O[6];
        UntiltedOverlaps(O, own, own);
        if (zrerr()) return false;
        worst = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const double d = std::abs(O[4](i, j) - svcx(i == j ? 1.0 : 0.0));
                worst = std::isfinite(d) ? std::max(worst, d) : HUGE_VAL;
            }
        zrAutoLock hold(list->lock);
        list->sampledDefect = worst;
    }
    if (worst <= kSampledOrthonormalityTolerance) return true;
    zrerr().set(
        "the %d modes are not resolved by their profile grid of %d x %d points: their overlaps depart from "
        "orthonormal by %.3g (more than %g), so the joint would make power; raise mlp.nx and mlp.ny, or lower "
        "maxnmodes\n",
        n, MaxNx(modes), MaxNy(modes), worst, kSampledOrthonormalityTolerance);
    return false;
}

// The joint of two lists through their sampled profiles: both resolved.
bool SampledJointSound(wgEVlistImpl* leftList, wgEVlistImpl* rightList)
{
    // A list joined with itself (a bend's tilted slice) is taken relative
    // to its own untilted joint, which holds the same sampling defect.
    if (leftList == rightList) return true;
    return SampledModesOrthonormal(leftList) && SampledModesOrthonormal(rightList);
}

// The six overlap matrices of methods 0 and 3 between the active modes of
// the two lists, each in the lists' biorthonormal bases (O[0..3] nR x nL,
// O[4], O[5] nL x nR); false with the error record set on a failure.
bool CompleteOverlapsOf(Matrix<svcx>* O, int method, double xoffset, double yoffset, double h1, double h2,
                        double v1, double v2, double rot1, double rot2, wgEVlistImpl* leftList,
                        wgEVlistImpl* rightList)
{
    Array1d<wgEval*> L, R;
    ActiveModes(leftList, L);
    ActiveModes(rightList, R);
    const int nL = L.get_ubd(), nR = R.get_ubd();
    if (method == 3 && !SpecialCompleteAllowed(L[1]->solverParms.solvid, L[1]->solverParms, R[1]->solverParms,
                                               h1 + h2, v1 + v2, xoffset, yoffset)) {
        zrerr().set("Special-Complete overlap not available for mode solver(s)/joint parameters\n");
        return false;
    }
    for (int k = 0; k < 4; ++k) O[k].alloc(nR, nL);
    for (int k = 4; k < 6; ++k) O[k].alloc(nL, nR);
    // The factors need no engine (they come from the profiles); the special
    // overlaps do, and each engine they use is prepared for its list here.
    if (!EnsureOverlapFactors(leftList)) return false;
    if (rightList != leftList && !EnsureOverlapFactors(rightList)) return false;
    if (method != 3 && !SampledJointSound(leftList, rightList)) return false;
    if (method == 3) {
        EngineUse le, re;
        wgCalcEngine* e1 = le.Take(leftList, L[1]->solverParms.solvid);
        if (!e1) return false;
        wgCalcEngine* e2 = e1;
        if (rightList != leftList) {
            e2 = re.Take(rightList, R[1]->solverParms.solvid);
            if (!e2) return false;
        }
        SpecialJointTR(O, e1, e2, xoffset, yoffset, h1, h2, v1, v2, rot1, rot2, L, R);
    } else {
        CalcCompleteOverlaps(O, xoffset, yoffset, h1, h2, v1, v2, rot1, rot2, L, R);
    }
    if (zrerr()) return false;
    for (int k = 0; k < 4; ++k)
        if (!SameShape(O[k], nR, nL)) {
            CodeError("SpecialCompleteTR 1", "svutils", __LINE__);
            return false;
        }
    for (int k = 4; k < 6; ++k)
        if (!SameShape(O[k], nL, nR)) {
            CodeError("SpecialCompleteTR 2", "svutils", __LINE__);
            return false;
        }
    Matrix<svcx> DL, CL, DR, CR;
    {
        zrAutoLock a(leftList->lock);
        SplitOverlapFactors(DL, CL, leftList->overlapData);
    }
    {
        zrAutoLock a(rightList->lock);
        SplitOverlapFactors(DR, CR, rightList->overlapData);
    }
    if (DL.get_rows() != nL || DR.get_rows() != nR) {
        // The modes changed under the joint: its inputs are not what it
        // was asked to join.
        zrerr().set("mode list changed during the joint evaluation\n");
        return false;
    }
    const Matrix<svcx> CLt = T(CL), DLt = T(DL), CRt = T(CR), DRt = T(DR);
    O[0] = DR * O[0] * CLt;
    O[1] = CR * O[1] * DLt;
    O[2] = DR * O[2] * CLt;
    O[3] = CR * O[3] * DLt;
    O[4] = DL * O[4] * CRt;
    O[5] = CL * O[5] * DRt;
    return true;
}

// Whether each mode carries power on its own (Re beta^2 > 0): the modes
// whose amplitudes the power balance of a joint counts.
std::vector<bool> Propagating(const Array1d<wgEval*>& modes)
{
    std::vector<bool> p;
    for (int i = 1; i <= modes.get_ubd(); ++i) {
        const svcx b = modes[i] ? modes[i]->beta() : svcx(0);
        p.push_back((b * b).real() > 0);
    }
    return p;
}

// Whether a side's modes come from the finite-difference solvers.
bool FiniteDifferenceModes(const Array1d<wgEval*>& modes)
{
    return modes.get_ubd() >= 1 && modes[1] && (modes[1]->solverParms.solvid & 0x387) == 7;
}

// A joint between lossless, isotropic guides is reciprocal and returns no
// more power than it is given.  The mode-matching formula keeps both as far
// as the kept modes are orthogonal and close.  Finite-difference modes are
// orthogonal only to their discretisation: above about sixteen kept modes
// their cross overlaps are off by up to 2e-2 and no longer consistent with
// each other, and the lost balance becomes a gain of several per cent.  So
// a joint on such modes is made reciprocal (S and its transpose averaged)
// and, among the modes that carry power, every singular value above one is
// brought back to one: the nearest passive S matrix, which leaves a joint
// that was passive unchanged.  Evanescent modes carry no power on their
// own and are left as they are.  The solvers with analytic modes keep the
// formula as it is (their derivatives are those of the formula).
void KeepReciprocalAndPassive(wgTRmatrix& S, const std::vector<bool>& propL, const std::vector<bool>& propR)
{
    const int nL = S.ll.get_rows(), nR = S.rr.get_rows();
    if (int(propL.size()) != nL || int(propR.size()) != nR) return;
    for (int i = 1; i <= nR; ++i)
        for (int j = 1; j <= nL; ++j) {
            const svcx t = 0.5 * (S.lr(i, j) + S.rl(j, i));
            S.lr(i, j) = t;
            S.rl(j, i) = t;
        }
    for (Matrix<svcx>* b : {&S.ll, &S.rr})
        for (int i = 1; i <= b->get_rows(); ++i)
            for (int j = i + 1; j <= b->get_cols(); ++j) {
                const svcx t = 0.5 * ((*b)(i, j) + (*b)(j, i));
                (*b)(i, j) = t;
                (*b)(j, i) = t;
            }
    // The block of the whole S matrix [[ll, rl], [lr, rr]] between the
    // modes that carry power, row-major as the decomposition takes it.
    std::vector<int> at;  // 1..nL left, nL+1..nL+nR right
    for (int i = 0; i < nL; ++i)
        if (propL[size_t(i)]) at.push_back(i + 1);
    for (int i = 0; i < nR; ++i)
        if (propR[size_t(i)]) at.push_back(nL + i + 1);
    const int n = int(at.size());
    if (n == 0) return;
    auto ref = [&](int r, int c) -> svcx& {
        if (r <= nL) return c <= nL ? S.ll(r, c) : S.rl(r, c - nL);
        return c <= nL ? S.lr(r - nL, c) : S.rr(r - nL, c - nL);
    };
    const size_t N = size_t(n);
    std::vector<svcx> a(N * N), v(N * N);
    for (size_t c = 0; c < N; ++c)
        for (size_t r = 0; r < N; ++r) a[r * N + c] = ref(at[r], at[c]);
    const std::vector<svcx> m = a;
    std::vector<double> sv(N);
    size_t bytes = zrml_svdWorkBytes(n, 1);
    std::vector<char> work(bytes);
    if (zrml_svdz(a.data(), n, 1, v.data(), n, sv.data(), work.data(), &bytes, n) != 0) return;
    if (!(sv[0] > 1)) return;
    // M - U diag(max(s - 1, 0)) V^H, then symmetric again to rounding
    // (row-major: U(r, k) = a[r N + k], V(c, k) = v[c N + k]).
    std::vector<svcx> d(N * N, svcx(0));
    for (size_t k = 0; k < N && sv[k] > 1; ++k) {
        const double e = sv[k] - 1;
        for (size_t r = 0; r < N; ++r) {
            const svcx u = a[r * N + k] * e;
            for (size_t c = 0; c < N; ++c) d[r * N + c] += u * std::conj(v[c * N + k]);
        }
    }
    for (size_t r = 0; r < N; ++r)
        for (size_t c = r; c < N; ++c) {
            const svcx t = 0.5 * ((m[r * N + c] - d[r * N + c]) + (m[c * N + r] - d[c * N + r]));
            ref(at[r], at[c]) = t;
            ref(at[c], at[r]) = t;
        }
}

// What a tilt may add to a joint's departure from passive or reciprocal:
// the amplitudes of the two directions agree to 1 % of the incident one.
constexpr double kTiltedJointTolerance = 1e-2;

// How far a joint's S matrix is from passive (the power out of all the
// modes that carry power, beyond one, for one such mode in) and from
// reciprocal (|lr - rl^T| between such modes); a non-finite value is far.
void JointDefects(const wgTRmatrix& S, const std::vector<bool>& propL, const std::vector<bool>& propR, double& gain,
                  double& asymmetry)
{
    gain = asymmetry = 0;
    const int nL = S.ll.get_rows(), nR = S.rr.get_rows();
    if (int(propL.size()) != nL || int(propR.size()) != nR || S.lr.get_rows() != nR || S.lr.get_cols() != nL ||
        S.rl.get_rows() != nL || S.rl.get_cols() != nR)
        return;
    auto far = [](double v) { return std::isfinite(v) ? v : HUGE_VAL; };
    for (int j = 1; j <= nL; ++j) {
        if (!propL[size_t(j - 1)]) continue;
        double p = 0;
        for (int i = 1; i <= nR; ++i)
            if (propR[size_t(i - 1)]) {
                p += std::norm(S.lr(i, j));
                asymmetry = std::max(asymmetry, far(std::abs(S.lr(i, j) - S.rl(j, i))));
            }
        for (int i = 1; i <= nL; ++i)
            if (propL[size_t(i - 1)]) p += std::norm(S.ll(i, j));
        gain = std::max(gain, far(p - 1));
    }
    for (int j = 1; j <= nR; ++j) {
        if (!propR[size_t(j - 1)]) continue;
        double p = 0;
        for (int i = 1; i <= nL; ++i)
            if (propL[size_t(i - 1)]) p += std::norm(S.rl(i, j));
        for (int i = 1; i <= nR; ++i)
            if (propR[size_t(i - 1)]) p += std::norm(S.rr(i, j));
        gain = std::max(gain, far(p - 1));
    }
}

// Mode matching on a tilted plane expands each side's field in modes that
// are not a complete set on that plane: the further the tilt, the less the
// joint is the reciprocal, passive interface it stands for (between
// silicon guides its asymmetry is 1e-3 at 10 degrees, 1e-2 at 45, 7e-2 at
// 80, whatever the profile grid).  A tilted joint out that departs from
// passive or reciprocal by more than the tolerance beyond what the same
// joint untilted gives (untilted computes it) is refused, what naming it;
// false then, with the error set.
bool TiltKeepsBalance(const wgTRmatrix& out, const std::vector<bool>& pL, const std::vector<bool>& pR,
                      const std::function<void(wgTRmatrix&)>& untilted, const std::string& what)
{
    double gain = 0, asymmetry = 0;
    JointDefects(out, pL, pR, gain, asymmetry);
    if (gain <= kTiltedJointTolerance && asymmetry <= kTiltedJointTolerance) return true;
    wgTRmatrix flat;
    untilted(flat);
    if (zrerr()) return false;
    double gain0 = 0, asymmetry0 = 0;
    JointDefects(flat, pL, pR, gain0, asymmetry0);
    if (gain - std::max(gain0, 0.0) <= kTiltedJointTolerance && asymmetry - asymmetry0 <= kTiltedJointTolerance)
        return true;
    zrerr().set(
        "%s is not sound: its S matrix %s by %.3g (more than %g); lower the tilts, or use joint method 1 or 2 "
        "(Fresnel)\n",
        what.c_str(), gain > asymmetry ? "makes power" : "is not reciprocal", std::max(gain, asymmetry),
        kTiltedJointTolerance);
    return false;
}

// The S matrix of a complete mode-matching joint from its six overlap
// matrices (nL modes on the left, nR on the right).
void CompleteFromOverlaps(wgTRmatrix& out, const Matrix<svcx>* O, int nL, int nR)
{
    const svcx mh(-0.5, 0), ph(0.5, 0);
    const Matrix<svcx> R1 = mh * T(O[0] + O[1]);
    const Matrix<svcx> T1 = mh * T(O[2] + O[3]);
    const Matrix<svcx> R2 = ph * T(O[4] + O[5]);
    const Matrix<svcx> T2 = T(T1);
    const Matrix<svcx> XL = Invert(Unit(nL) - R1 * R2);
    if (zrerr()) return;
    const Matrix<svcx> XR = Invert(Unit(nR) - R2 * R1);
    if (zrerr()) return;
    out.lr = XR * T2;
    out.rr = XR * R2 * T1;
    out.rl = XL * T1;
    out.ll = XL * R1 * T2;
}

}  // namespace

void svKeepReciprocalAndPassive(wgTRmatrix& S, const std::vector<bool>& propL, const std::vector<bool>& propR)
{
    KeepReciprocalAndPassive(S, propL, propR);
}

void SpecialCompleteTR(wgTRmatrix& out, int method, double xoffset, double yoffset, double h1, double h2, double v1,
                       double v2, double rot1, double rot2, wgEVlistImpl* leftList, wgEVlistImpl* rightList, WGuide*,
                       WGuide*)
{
    if (zrerr()) return;
    const int nL = leftList->nActiveEVs(), nR = rightList->nActiveEVs();
    out.SetIdentity(nL, nR);
    if (nL <= 0 || nR <= 0) return;
    ZeroBlocks(out, nL, nR);
    Matrix<svcx> O[6];
    if (!CompleteOverlapsOf(O, method, xoffset, yoffset, h1, h2, v1, v2, rot1, rot2, leftList, rightList)) return;
    CompleteFromOverlaps(out, O, nL, nR);
    if (zrerr()) return;
    Array1d<wgEval*> L, R;
    ActiveModes(leftList, L);
    ActiveModes(rightList, R);
    if (FiniteDifferenceModes(L) || FiniteDifferenceModes(R)) KeepReciprocalAndPassive(out, Propagating(L), Propagating(R));
}

void EvalSelfJointTR(wgTRmatrix& out, int method, wgEVlistImpl* list, WGuide* guide)
{
    if (zrerr()) return;
    if (method == 1 || method == 2)
        Calc2dOverlaps(out, method, 0, 0, 0, 0, 0, 0, 0, 0, list, list, nullptr, nullptr);
    else if (method == 0 || method == 3)
        SpecialCompleteTR(out, method, 0, 0, 0, 0, 0, 0, 0, 0, list, list, guide, guide);
    else
        zrerr().set("joint method %d not known (0..3)\n", method);
}

void EvalPortsJointTR(wgTRmatrix& out, int method, wgEVlistImpl* leftList, const std::vector<svJointPort>& ports)
{
    if (zrerr()) return;
    if (method < 0 || method > 3) {
        zrerr().set("joint method %d not known (0..3)\n", method);
        return;
    }
    const int nL = leftList ? leftList->nActiveEVs() : 0;
    int nR = 0;
    for (const svJointPort& p : ports) {
        if (!p.list) {
            CodeError("EvalPortsJointTR", "svutils", __LINE__);
            return;
        }
        nR += p.list->nActiveEVs();
    }
    out.SetIdentity(nL, nR);
    if (nL <= 0 || nR <= 0) return;
    ZeroBlocks(out, nL, nR);
    if (method == 1 || method == 2) {
        // The Fresnel overlaps give each port's transmission on its own;
        // the reflection on the face is the sum over the ports' windows.
        int v = 0;
        for (const svJointPort& p : ports) {
            wgTRmatrix P;
            Calc2dOverlaps(P, method, p.xoffset, p.yoffset, 0, 0, p.v_tilt, p.v_tilt, 0, 0, leftList, p.list,
                           nullptr, nullptr);
            if (zrerr()) return;
            const int C = p.list->nActiveEVs();
            if (!SameShape(P.lr, C, nL) || !SameShape(P.ll, nL, nL) || !SameShape(P.rr, C, C)) {
                CodeError("EvalPortsJointTR 1", "svutils", __LINE__);
                return;
            }
            for (int a = 1; a <= C; ++a)
                for (int k = 1; k <= nL; ++k) {
                    out.lr(v + a, k) = P.lr(a, k);
                    out.rl(k, v + a) = P.lr(a, k);
                }
            for (int l = 1; l <= C; ++l)
                for (int a = 1; a <= C; ++a) out.rr(v + l, v + a) = P.rr(l, a);
            for (int l = 1; l <= nL; ++l)
                for (int k = 1; k <= nL; ++k) out.ll(l, k) += P.ll(l, k);
            v += C;
        }
        return;
    }
    // Complete matching between the face's modes and the union of the
    // ports' modes: the port guides do not overlap, so each port's overlaps
    // fill its own rows (columns) of the six matrices, and one matching over
    // all of them lets light reflected into one port reach the others, as
    // a passive, reciprocal junction must.
    Matrix<svcx> O[6];
    for (int k = 0; k < 4; ++k) O[k].alloc(nR, nL);
    for (int k = 4; k < 6; ++k) O[k].alloc(nL, nR);
    int v = 0;
    for (const svJointPort& p : ports) {
        Matrix<svcx> Q[6];
        if (!CompleteOverlapsOf(Q, method, p.xoffset, p.yoffset, 0, 0, p.v_tilt, p.v_tilt, 0, 0, leftList, p.list))
            return;
        const int C = p.list->nActiveEVs();
        for (int a = 1; a <= C; ++a)
            for (int k = 1; k <= nL; ++k) {
                for (int m = 0; m < 4; ++m) O[m](v + a, k) = Q[m](a, k);
                for (int m = 4; m < 6; ++m) O[m](k, v + a) = Q[m](k, a);
            }
        v += C;
    }
    CompleteFromOverlaps(out, O, nL, nR);
    if (zrerr()) return;
    Array1d<wgEval*> L;
    ActiveModes(leftList, L);
    bool fd = FiniteDifferenceModes(L);
    std::vector<bool> propR;
    double tilt = 0;
    for (const svJointPort& p : ports) {
        Array1d<wgEval*> R;
        ActiveModes(p.list, R);
        fd = fd || FiniteDifferenceModes(R);
        for (bool b : Propagating(R)) propR.push_back(b);
        tilt = std::max(tilt, std::fabs(p.v_tilt));
    }
    if (fd) KeepReciprocalAndPassive(out, Propagating(L), propR);
    if (tilt == 0) return;
    char what[96];
    std::snprintf(what, sizeof what, "a joint of ports tilted by up to %g degrees", tilt);
    TiltKeepsBalance(
        out, Propagating(L), propR,
        [&](wgTRmatrix& flat) {
            std::vector<svJointPort> straight = ports;
            for (svJointPort& p : straight) p.v_tilt = 0;
            EvalPortsJointTR(flat, method, leftList, straight);
        },
        what);
}

// ------------------------------------------------------------ Fresnel methods

void Calc2dOverlaps(wgTRmatrix& out, int method, double xoffset, double yoffset, double h1, double h2, double v1,
                    double v2, double rot1, double rot2, wgEVlistImpl* leftList, wgEVlistImpl* rightList,
                    RTregionList* leftRegions, RTregionList* rightRegions)
{
    if (zrerr()) return;
    if (wgMsgLevel >= 1) lprintf("Calculating 2d-Overlaps\n");
    Array1d<wgEval*> L, R;
    ActiveModes(leftList, L);
    ActiveModes(rightList, R);
    const int nL = L.get_ubd(), nR = R.get_ubd();
    if (nL <= 0 || nR <= 0) return;
    wgVMProfile* PL = ProfileOf(L[1]);
    wgVMProfile* PR = ProfileOf(R[1]);
    if (!PL || !PR) return;
    wgTRmatrix res;
    res.SetIdentity(nL, nR);
    ZeroBlocks(res, nL, nR);
    const Window wl = WindowOf(*PL), wr = WindowOf(*PR);
    const double xa0 = std::max(-(wl.W / 2 + wl.pl), xoffset - (wr.W / 2 + wr.pl));
    const double xb0 = std::min(wl.W / 2 + wl.pr, xoffset + wr.W / 2 + wr.pr);
    const double ya0 = std::max(-(wl.H / 2 + wl.pb), yoffset - (wr.H / 2 + wr.pb));
    const double yb0 = std::min(wl.H / 2 + wl.pt, yoffset + wr.H / 2 + wr.pt);
    // The common window a hair inside both: an edge shared by the two
    // windows (a port cut from its guide's face) must not land a rounding
    // error outside one profile, where its medium is undefined.
    const double ex = 1e-12 * std::fabs(xb0 - xa0), ey = 1e-12 * std::fabs(yb0 - ya0);
    const double xa = xa0 + ex, xb = xb0 - ex, ya = ya0 + ey, yb = yb0 - ey;
    wgProfileGrid gl, gr;
    gl.xmin = wl.W / 2 + xa;
    gl.xmax = wl.W / 2 + xb;
    gl.ymin = wl.H / 2 + ya;
    gl.ymax = wl.H / 2 + yb;
    gr.xmin = xa - xoffset + wr.W / 2;
    gr.xmax = xb - xoffset + wr.W / 2;
    gr.ymin = ya - yoffset + wr.H / 2;
    gr.ymax = yb - yoffset + wr.H / 2;
    if (!EnsureOverlapFactors(leftList)) return;
    if (rightList != leftList && !EnsureOverlapFactors(rightList)) return;
    if (!SampledJointSound(leftList, rightList)) return;
    const double tilts[4] = {h1, h2, v1, v2};
    const unsigned word = unsigned(method) * 256;
    ProfileSet sl, sr;
    if (gl.xmax > gl.xmin && gl.ymax > gl.ymin) {
        // Grid density of the finer side.
        const double dxL = MaxNx(L) / (PL->grid.xmax - PL->grid.xmin), dyL = MaxNy(L) / (PL->grid.ymax - PL->grid.ymin);
        const double dxR = MaxNx(R) / (PR->grid.xmax - PR->grid.xmin), dyR = MaxNy(R) / (PR->grid.ymax - PR->grid.ymin);
        const double nxd = (gl.xmax - gl.xmin) * std::max(dxL, dxR) + 0.5;
        const double nyd = (gl.ymax - gl.ymin) * std::max(dyL, dyR) + 0.5;
        gl.nx = gr.nx = int(std::min(nxd, double(kWgProfileMaxSegments)));
        gl.ny = gr.ny = int(std::min(nyd, double(kWgProfileMaxSegments)));
        if (gl.nx < 1 || gl.ny < 1) {
            gl.nx = gr.nx = std::max(gl.nx, 1);
            gl.ny = gr.ny = std::max(gl.ny, 1);
        }
        if (!Resample(sl, L, gl, rot1, true) || !Resample(sr, R, gr, rot2, true)) return;
        wgLayerStackArray mapL, mapR;
        const bool cl = BuildRegionMap(mapL, gl.nx, gl.ny, leftRegions, gl);
        const bool cr = BuildRegionMap(mapR, gr.nx, gr.ny, rightRegions, gr);
        const int b = BlockSize(sr[0]->MemSize(), 4);
        for (int i0 = 1; i0 <= nL; i0 += b)
            for (int j0 = 1; j0 <= nR; j0 += b)
                for (int i = i0; i < i0 + b && i <= nL; ++i)
                    for (int j = j0; j < j0 + b && j <= nR; ++j) {
                        svcx o1 = 0, o2 = 0;
                        wgCalcVMPOverlap(*sl[size_t(i - 1)], *sr[size_t(j - 1)], *sr[0], tilts, o1, o2, word + 1,
                                         leftRegions ? &mapL : nullptr, rightRegions ? &mapR : nullptr, cl || cr);
                        ++gPairOverlaps;
                        res.lr(j, i) = o1;
                        Breathe();
                        if (zrerr()) return;
                    }
    }
    // Reflections: each side's modes against the other side's medium over
    // this side's window.
    auto reflect = [&](Matrix<svcx>& block, const Array1d<wgEval*>& own, wgVMProfile& ownFirst,
                       wgVMProfile& otherFirst, const Window& wo, const Window& wt, double sx, double sy,
                       double rotOther, RTregionList* ownReg, RTregionList* otherReg) {
        wgProfileGrid G;
        G.xmin = (wo.W - wt.W) / 2 + sx;
        G.xmax = (wo.W + wt.W) / 2 + sx;
        G.ymin = (wo.H - wt.H) / 2 + sy;
        G.ymax = (wo.H + wt.H) / 2 + sy;
        SetGridFromModes(G, own);
        wgVMProfile medium;
        medium.grid = G;
        medium.ResampleFrom(otherFirst, rotOther);
        if (zrerr()) return;
        wgLayerStackArray mapOwn, mapOther;
        const bool c1 = BuildRegionMap(mapOwn, G.nx, G.ny, ownReg, ownFirst.grid);
        const bool c2 = BuildRegionMap(mapOther, G.nx, G.ny, otherReg, G);
        const int n = own.get_ubd();
        std::vector<wgVMProfile*> prof(size_t(n) + 1, nullptr);
        for (int i = 1; i <= n; ++i)
            if (!(prof[size_t(i)] = ProfileOf(own[i]))) return;
        const int b = BlockSize(medium.MemSize(), 4);
        for (int i0 = 1; i0 <= n; i0 += b)
            for (int j0 = 1; j0 <= n; j0 += b)
                for (int i = i0; i < i0 + b && i <= n; ++i)
                    for (int j = j0; j < j0 + b && j <= n; ++j) {
                        svcx o1 = 0, o2 = 0;
                        wgCalcVMPOverlap(*prof[size_t(i)], *prof[size_t(j)], medium, tilts, o1, o2, word + 2,
                                         ownReg ? &mapOwn : nullptr, otherReg ? &mapOther : nullptr, c1 || c2);
                        ++gPairOverlaps;
                        block(j, i) = o1;
                        Breathe();
                        if (zrerr()) return;
                    }
    };
    // The left window in the right profile's coordinates, and the mirror.
    reflect(res.ll, L, *PL, *PR, wr, wl, -xoffset, -yoffset, rot2, leftRegions, rightRegions);
    if (zrerr()) return;
    reflect(res.rr, R, *PR, *PL, wl, wr, xoffset, yoffset, rot1, rightRegions, leftRegions);
    if (zrerr()) return;
    Matrix<svcx> DL, CL, DR, CR;
    {
        zrAutoLock a(leftList->lock);
        SplitOverlapFactors(DL, CL, leftList->overlapData);
    }
    {
        zrAutoLock a(rightList->lock);
        SplitOverlapFactors(DR, CR, rightList->overlapData);
    }
    if (DL.get_rows() != nL || DR.get_rows() != nR) {
        zrerr().set("mode list changed during the joint evaluation\n");
        return;
    }
    res.lr = CR * res.lr * T(DL);
    res.ll = DL * res.ll * T(CL);
    res.rr = DR * res.rr * T(CR);
    res.rl = T(res.lr);
    out.lr = res.lr;
    out.ll = res.ll;
    out.rl = res.rl;
    out.rr = res.rr;
}

// ------------------------------------------------------------------ dispatch

void EvalJointTR(wgTRmatrix& out, int method, wgJointAlignment& align, double h1, double h2, double v1, double v2,
                 double rot1, double rot2, wgEVlistImpl* leftList, wgEVlistImpl* rightList,
                 RTregionList* leftRegions, RTregionList* rightRegions, WGuide* leftGuide, WGuide* rightGuide)
{
    if (zrerr()) return;
    if (method < 0 || method > 3) {
        zrerr().set("joint method %d not known (0..3)\n", method);
        return;
    }
    if (!leftList || !rightList) {
        CodeError("EvalJointTR", "svutils", __LINE__);
        return;
    }
    double wL = 0, hL = 0, wR = 0, hR = 0;
    if (leftGuide) leftGuide->GetSize(wL, hL);
    if (rightGuide) rightGuide->GetSize(wR, hR);
    double xoffset = 0, yoffset = 0;
    align.CalcOffsets(xoffset, yoffset, RectT<double>(0, hL, wL, 0), RectT<double>(0, hR, wR, 0), 1);
    if (zrerr()) return;
    if (leftList == rightList && align.xoff.GetValue() == 0 && align.yoff.GetValue() == 0 && h1 == 0 && h2 == 0 &&
        v1 == 0 && v2 == 0 && rot1 == 0 && rot2 == 0 && Empty(leftRegions) && Empty(rightRegions)) {
        const int n = leftList->nActiveEVs();
        out.SetIdentity(n, n);
        return;
    }
    if (method != 0 && method != 3) {
        const bool iso = (!leftGuide || leftGuide->IsIsotropic()) && (!rightGuide || rightGuide->IsIsotropic());
        if (!iso) {
            zrerr().set("this joint overlap method not implemented yet for anistropic waveguides\n");
            zrerr().set("please use complete joint overlap method instead\n");
            return;
        }
        Calc2dOverlaps(out, method, xoffset, yoffset, h1, h2, v1, v2, rot1, rot2, leftList, rightList, leftRegions,
                       rightRegions);
        return;
    }
    if (!Empty(leftRegions) || !Empty(rightRegions)) {
        zrerr().set("cannot use reflective layers with this joint method!");
        return;
    }
    SpecialCompleteTR(out, method, xoffset, yoffset, h1, h2, v1, v2, rot1, rot2, leftList, rightList, leftGuide,
                      rightGuide);
    if (zrerr() || (h1 == 0 && h2 == 0 && v1 == 0 && v2 == 0)) return;
    Array1d<wgEval*> L, R;
    ActiveModes(leftList, L);
    ActiveModes(rightList, R);
    char what[160];
    std::snprintf(what, sizeof what, "a joint tilted by %g, %g degrees (horizontal) and %g, %g (vertical)", h1, h2, v1,
                  v2);
    TiltKeepsBalance(
        out, Propagating(L), Propagating(R),
        [&](wgTRmatrix& flat) {
            SpecialCompleteTR(flat, method, xoffset, yoffset, 0, 0, 0, 0, rot1, rot2, leftList, rightList, leftGuide,
                              rightGuide);
        },
        what);
}
