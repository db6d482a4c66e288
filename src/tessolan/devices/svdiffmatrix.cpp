#include "tessolan/devices/svdiffmatrix.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "tessolan/eim/eimdiffcoeffs.h"
#include "tessolan/eim/eimengine.h"
#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

std::atomic<long> gFieldLoads{0};

// The distance by which field samples are taken inside the material whose
// side of an interface they describe.
constexpr double kInside = 1e-8;
// Line samples per grid step along a moved edge or interface, and the
// fewest on any piece of one: the fields of a modal expansion ripple along
// a wall between its corners on a scale finer than the profile grid.
constexpr int kLineRefine = 4;
constexpr int kLineMinSamples = 16;

struct Field3 {
    cx x, y, z;
};
// The grid fields of one mode at one point, kept in the precision the
// profiles store them in.
struct GridField3 {
    std::complex<float> x, y, z;
    Field3 Get() const { return {cx(x), cx(y), cx(z)}; }
};
// The most grid points (summed over the modes) one builder keeps: 32 Mi
// points, 768 MB.
constexpr long long kMaxGridPointModes = 1LL << 25;

void SizeZero(Matrix<cx>& M, int n)
{
    M.alloc(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) M[i][j] = 0;
}

void MirrorUpper(Matrix<cx>& M, int n)
{
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j) M[i][j] = M[j][i];
}

// The general builder: the modes' fields on the profile grid for the
// rectangles, along sampled lines for the moved edges and interfaces.
class ComputationSection {
public:
    ComputationSection(wgEVlistImpl& l, const RwgMap& d) : list(l), map(d) { map.modeList = &l; }

    void GenerateDiffMatrix(Matrix<cx>& Mco, Matrix<cx>& Mcontra);

private:
    bool LoadModeFields();
    void SetGridSteps();
    // The fields of every mode at the midpoints of equal segments of the
    // line from start to end at pos (x for a vertical line, y for a
    // horizontal one), into out.
    bool LoadLineFields(double pos, double start, double end, std::vector<std::vector<Field3>>& out);
    // The slice holding x (ties to the left), and the permittivity of
    // slice s at height y (ties to the lower layer).
    int SliceAt(double x) const;
    cx EpsOfSliceAt(int s, double y) const;
    void IntegArea(int s, int l, cx& plus, cx& minus) const;
    // Both sides' samples of the piece of slice s's right edge where its
    // layer k meets layer l of slice s + 1, and of the interface above
    // layer l of slice s; false when the piece adds nothing (the layers do
    // not meet or have one permittivity) or on an error (pending).
    bool LoadVLine(int s, int k, int l);
    bool LoadHLine(int s, int l);
    // The overlap of the current pair on a moved boundary between
    // permittivities eNear (the side lineFields was taken on) and eFar
    // (lineFar), the boundary moving by shift into the far side.
    void IntegLine(cx eNear, cx eFar, double shift, cx& plus, cx& minus) const;
    // Gives mode m's profile the engine of its solver; false on an error.
    bool PrepareProfile(wgCalcEngineHandle& h, wgEval& m, wgCalcEngine*& e);

    wgEVlistImpl& list;
    RwgMap map;
    int modeI = 0, modeJ = 0;
    bool fieldsLoaded = false;
    int nModes = 0;
    double dx = 0, dy = 0;
    int nx = 0, ny = 0;  // grid intervals
    std::vector<std::vector<GridField3>> gridFields;  // [mode - 1][(c - 1) * (ny + 1) + r - 1]
    int lineModes = 0, lineDirection = 0, npts = 0;
    double lineStep = 0, lineStart = 0;
    std::vector<std::vector<Field3>> lineFields;  // [mode - 1][k - 1], sample k at lineStart + (k - ½)·lineStep
    std::vector<std::vector<Field3>> lineFar;     // the same samples on the boundary's other side

    Field3 G(int m, int c, int r) const
    {
        return gridFields[size_t(m - 1)][size_t(c - 1) * size_t(ny + 1) + size_t(r - 1)].Get();
    }
};

bool ComputationSection::PrepareProfile(wgCalcEngineHandle& h, wgEval& m, wgCalcEngine*& e)
{
    e = h.GetEngine(m.solverParms.solvid);
    if (zrerr() != 0) return false;
    wgSetCalcEngine(m.profile, e);
    return true;
}

bool ComputationSection::LoadModeFields()
{
    ++gFieldLoads;
    list.UpdateModes();
    if (zrerr() != 0) return false;
    Array1d<wgEval*> act;
    list.getActiveEVs(act);
    nModes = act.alloced() ? act.get_dim() : 0;
    gridFields.assign(size_t(nModes), {});
    wgCalcEngineHandle h(&list);
    for (int i = 1; i <= nModes; ++i) {
        wgEval& m = *act[act.get_lbd() + i - 1];
        wgCalcEngine* e = nullptr;
        if (!PrepareProfile(h, m, e)) return false;
        zrAutoLock engineLock(e->lock);
        m.profile.nx = list.mlp.nx.GetValue();
        m.profile.ny = list.mlp.ny.GetValue();
        m.profile.Update();
        if (zrerr() != 0) return false;
        wgVMProfile* p = m.profile.Profile();
        if (!p) {
            CodeError("", "svanalderivs", 177);
            return false;
        }
        Array2d<cx> A[3];
        const uint32_t codes[3] = {wgFC_EX, wgFC_EY, wgFC_EZ};
        for (int c = 0; c < 3; ++c) {
            p->MakeArray(A[c], codes[c], false, nullptr, nullptr, false);
            if (zrerr() != 0) return false;
        }
        const int rows = A[0].get_ubd1() - A[0].get_lbd1() + 1, cols = A[0].get_ubd2() - A[0].get_lbd2() + 1;
        if (i == 1) {
            nx = rows - 1;
            ny = cols - 1;
        }
        if (rows != nx + 1 || cols != ny + 1 || nx < 1 || ny < 1) {
            CodeError("ComputationSection::LoadModeFields", "svanalderivs", 190);
            return false;
        }
        if (double(rows) * double(cols) * double(nModes) > double(kMaxGridPointModes)) {
            zrerr().set("the profile grids of %d modes (%d x %d points) are too large for difference matrices\n",
                        nModes, rows, cols);
            return false;
        }
        std::vector<GridField3>& out = gridFields[size_t(i - 1)];
        out.resize(size_t(rows) * size_t(cols));
        auto at = [&](int k, int c, int r) {
            return std::complex<float>(A[k][A[k].get_lbd1() + c - 1][A[k].get_lbd2() + r - 1]);
        };
        for (int c = 1; c <= rows; ++c)
            for (int r = 1; r <= cols; ++r)
                out[size_t(c - 1) * size_t(cols) + size_t(r - 1)] = {at(0, c, r), at(1, c, r), at(2, c, r)};
    }
    return true;
}

void ComputationSection::SetGridSteps()
{
    const double W = map.Width();
    const double H = map.nSlices() && map.slice(1).layers.size() ? map.LayerTop(1, map.slice(1).layers.size()) : 0.0;
    dx = nx > 0 ? W / nx : 0;
    dy = ny > 0 ? H / ny : 0;
}

bool ComputationSection::LoadLineFields(double pos, double start, double end,
                                        std::vector<std::vector<Field3>>& out)
{
    ++gFieldLoads;
    Array1d<wgEval*> act;
    lineStart = start;
    double W = 0, H = 0;
    if (WGuide* g = list.GetWGuide()) g->GetSize(W, H);
    const int res = kLineRefine * (lineDirection == 1 ? list.mlp.ny.GetValue() : list.mlp.nx.GetValue());
    const double extent = lineDirection == 1 ? H : W;
    if (!(extent > 0) || res < 1) {
        CodeError("ComputationSection::LoadLineFields", "svanalderivs", 215);
        return false;
    }
    // Bounded by the profile grid's own limit on a line.
    const double want = std::max(std::floor((end - start) / extent * res) + 1, double(kLineMinSamples));
    if (!(end > start) || !(want >= 1) || want > double(kWgProfileMaxSegments)) {
        CodeError("ComputationSection::LoadLineFields", "svanalderivs", 221);
        return false;
    }
    // npts samples at the midpoints of as many equal segments: none on an
    // end, where the line meets a corner or the slice's own edge.
    npts = int(want);
    lineStep = (end - start) / npts;
    const int nseg = std::max(npts - 1, 1);
    const double first = start + 0.5 * lineStep, last = npts > 1 ? end - 0.5 * lineStep : first;
    list.UpdateModes();
    if (zrerr() != 0) return false;
    list.getActiveEVs(act);
    lineModes = act.alloced() ? act.get_dim() : 0;
    out.assign(size_t(lineModes), std::vector<Field3>(size_t(npts)));
    wgCalcEngineHandle h(&list);
    for (int i = 1; i <= lineModes; ++i) {
        wgEval& m = *act[act.get_lbd() + i - 1];
        wgCalcEngine* e = nullptr;
        if (!PrepareProfile(h, m, e)) return false;
        zrAutoLock engineLock(e->lock);
        m.profile.nx = list.mlp.nx.GetValue();
        m.profile.ny = list.mlp.ny.GetValue();
        for (int cpt = 1; cpt <= 3; ++cpt) {
            Array1d<cx> line;
            // A line without the engine's own factor is normalised by the
            // profile, whose update consumes the engine.
            wgSetCalcEngine(m.profile, e);
            if (lineDirection == 1)
                m.profile.SetFieldLineX(line, cpt, pos, first, last, nseg);
            else
                m.profile.SetFieldLineY(line, cpt, pos, first, last, nseg);
            if (zrerr() != 0) return false;
            for (int k = 0; k < npts; ++k) {
                Field3& f = out[size_t(i - 1)][size_t(k)];
                (cpt == 1 ? f.x : cpt == 2 ? f.y : f.z) = line[line.get_lbd() + k];
            }
        }
    }
    return true;
}

int ComputationSection::SliceAt(double x) const
{
    int s = 1;
    while (s <= map.nSlices() && map.SliceRight(s) < x) ++s;
    if (s > map.nSlices()) {
        // Rounding at the right wall: the last slice.
        if (map.nSlices() == 0 || x > map.Width() + 1e-9) {
            CodeError("ComputationSection::GetEpsi", "svanalderivs", 275);
            return 0;
        }
        s = map.nSlices();
    }
    return s;
}

cx ComputationSection::EpsOfSliceAt(int s, double y) const
{
    if (s < 1 || s > map.nSlices()) return 1.0;
    const List<RwgLayer>& L = map.slice(s).layers;
    if (L.size() == 0) return 1.0;
    int l = 1;
    while (l < L.size() && map.LayerTop(s, l) < y) ++l;
    return L[l].eps;
}

void ComputationSection::IntegArea(int s, int l, cx& plus, cx& minus) const
{
    plus = minus = 0;
    const double xL = map.SliceLeft(s), xR = map.SliceRight(s);
    const double yB = map.LayerBottom(s, l), yT = map.LayerTop(s, l);
    const cx eR = map.slice(s).layers[l].eps, dE = map.slice(s).layers[l].deps;
    auto first = [](double lo, double step, int n, int from) {
        int c = from;
        while (c < n + 1 && (c - 1) * step + step / 2 < lo) ++c;
        return c;
    };
    const int c1 = xL <= dx / 2 ? 1 : first(xL, dx, nx, 1), c2 = first(xR, dx, nx, c1);
    const int r1 = yB <= dy / 2 ? 1 : first(yB, dy, ny, 1), r2 = first(yT, dy, ny, r1);
    for (int c = c1; c <= c2; ++c) {
        const double x = (c - 1) * dx;
        const double wx = std::min(xR, x + dx / 2) - std::max(xL, x - dx / 2);
        if (!(wx > 0)) continue;
        for (int r = r1; r <= r2; ++r) {
            const double y = (r - 1) * dy;
            const double wy = std::min(yT, y + dy / 2) - std::max(yB, y - dy / 2);
            if (!(wy > 0)) continue;
            Field3 E = G(modeI, c, r), F = G(modeJ, c, r);
            // A point outside the rectangle carries the normal component of
            // the material beyond the face it lies across, scaled to the
            // rectangle's side.  That material is looked up level with the
            // rectangle (a point on a slice edge beside a face belongs to
            // the rectangle's own slice for the horizontal faces).
            if (x < xL || x > xR) {
                const cx eG = EpsOfSliceAt(SliceAt(x), std::min(std::max(y, yB), yT));
                E.x *= eR / eG;
                F.x *= eR / eG;
            }
            if (y < yB || y > yT) {
                const cx eG = EpsOfSliceAt(s, y);
                E.y *= eR / eG;
                F.y *= eR / eG;
            }
            const cx w = wx * wy * dE;
            plus += w * (E.x * F.x + E.y * F.y + E.z * F.z);
            minus += w * (E.x * F.x + E.y * F.y - E.z * F.z);
        }
    }
}

void ComputationSection::IntegLine(cx eNear, cx eFar, double shift, cx& plus, cx& minus) const
{
    plus = minus = 0;
    // A boundary moved by shift into the far material: first order in the
    // shift, ∫ (Δε·E∥·E∥ − Δ(1/ε)·Dn·Dn) along it with Δε = eNear − eFar.
    // With E∥ and Dn continuous that is Δε·(E_near · E_far), each mode's
    // field taken on both sides: the normal component of one side alone,
    // converted by the permittivities, is what a modal expansion gets worst
    // next to the corners the boundary ends on.
    const cx w = lineStep * shift * (eNear - eFar);
    for (int m = 0; m < npts; ++m) {
        const Field3& E = lineFields[size_t(modeI - 1)][size_t(m)];
        const Field3& F = lineFields[size_t(modeJ - 1)][size_t(m)];
        const Field3& Ef = lineFar[size_t(modeI - 1)][size_t(m)];
        const Field3& Ff = lineFar[size_t(modeJ - 1)][size_t(m)];
        const cx t = 0.5 * (E.x * Ff.x + Ef.x * F.x + E.y * Ff.y + Ef.y * F.y);
        const cx z = 0.5 * (E.z * Ff.z + Ef.z * F.z);
        plus += w * (t + z);
        minus += w * (t - z);
    }
}

bool ComputationSection::LoadVLine(int s, int k, int l)
{
    const double yLo = std::max(map.LayerBottom(s + 1, l), map.LayerBottom(s, k));
    const double yHi = std::min(map.LayerTop(s + 1, l), map.LayerTop(s, k));
    const cx eL = map.slice(s).layers[k].eps, eR = map.slice(s + 1).layers[l].eps;
    // Layers that do not meet, or meet with one permittivity, add nothing.
    if (yLo >= yHi || eL == eR) return false;
    lineDirection = 1;
    const double x = map.SliceRight(s);
    if (!LoadLineFields(x + kInside, yLo, yHi, lineFar) || !LoadLineFields(x - kInside, yLo, yHi, lineFields))
        return false;
    if (lineModes != list.nActiveEVs()) {
        CodeError("ComputationSection::GenerateDiffMatrix", "svanalderivs", 490);
        return false;
    }
    return true;
}

bool ComputationSection::LoadHLine(int s, int l)
{
    const cx eLow = map.slice(s).layers[l].eps, eUp = map.slice(s).layers[l + 1].eps;
    if (eLow == eUp) return false;
    lineDirection = 2;
    const double y = map.LayerTop(s, l), xL = map.SliceLeft(s), xR = map.SliceRight(s);
    if (!LoadLineFields(y + kInside, xL, xR, lineFar) || !LoadLineFields(y - kInside, xL, xR, lineFields))
        return false;
    if (lineModes != list.nActiveEVs()) {
        CodeError("ComputationSection::GenerateDiffMatrix", "svanalderivs", 510);
        return false;
    }
    return true;
}

void ComputationSection::GenerateDiffMatrix(Matrix<cx>& Mco, Matrix<cx>& Mcontra)
{
    const int n = list.nActiveEVs();
    SizeZero(Mco, n);
    SizeZero(Mcontra, n);
    if (n == 0) return;
    cx plus, minus;
    for (int s = 1; s <= map.nSlices(); ++s)
        for (int l = 1; l <= map.slice(s).layers.size(); ++l) {
            if (map.slice(s).layers[l].deps == cx(0)) continue;
            if (!fieldsLoaded) {
                if (!LoadModeFields()) return;
                if (nModes != n) {
                    CodeError("ComputationSection::GenerateDiffMatrix", "svanalderivs", 470);
                    return;
                }
                SetGridSteps();
                fieldsLoaded = true;
            }
            for (int i = 1; i <= n; ++i)
                for (int j = i; j <= n; ++j) {
                    modeI = i;
                    modeJ = j;
                    IntegArea(s, l, plus, minus);
                    Mco[i][j] += plus;
                    Mcontra[i][j] += minus;
                    if (zrerr() != 0) return;  // a kill, or the grid's own error
                }
        }
    for (int s = 1; s <= map.nSlices(); ++s) {
        const RwgSlice& S = map.slice(s);
        const int nl = S.layers.size();
        // A moved edge, piece by piece: every pair of a layer of s and a
        // layer of s + 1 that meet along it.
        if (S.shift != 0 && nl > 0) {
            if (s >= map.nSlices()) {
                CodeError("ComputationSection::IntegVLine", "svanalderivs", 371);
                return;
            }
            const int nr = map.slice(s + 1).layers.size();
            for (int k = 1; k <= nl; ++k)
                for (int l = 1; l <= nr; ++l) {
                    if (!LoadVLine(s, k, l)) {
                        if (zrerr() != 0) return;
                        continue;
                    }
                    const cx eL = S.layers[k].eps, eR = map.slice(s + 1).layers[l].eps;
                    for (int i = 1; i <= n; ++i)
                        for (int j = i; j <= n; ++j) {
                            modeI = i;
                            modeJ = j;
                            IntegLine(eL, eR, S.shift, plus, minus);
                            Mco[i][j] += plus;
                            Mcontra[i][j] += minus;
                        }
                }
        }
        for (int l = 1; l < nl; ++l) {
            if (S.layers[l].shift == 0) continue;
            if (!LoadHLine(s, l)) {
                if (zrerr() != 0) return;
                continue;
            }
            for (int i = 1; i <= n; ++i)
                for (int j = i; j <= n; ++j) {
                    modeI = i;
                    modeJ = j;
                    IntegLine(S.layers[l].eps, S.layers[l + 1].eps, S.layers[l].shift, plus, minus);
                    Mco[i][j] += plus;
                    Mcontra[i][j] += minus;
                }
        }
    }
    MirrorUpper(Mco, n);
    MirrorUpper(Mcontra, n);
}

// One-dimensional effective-index cross-sections: the modes do not depend
// on y, each slice is one layer; the solver integrates the rectangles
// itself, the moved slice edges are taken from the field at the edge.
void GenerateDiffMatrix1D(wgEVlistImpl& list, const RwgMap& map, Matrix<cx>& Mco, Matrix<cx>& Mcontra)
{
    const int n = list.nActiveEVs();
    SizeZero(Mco, n);
    SizeZero(Mcontra, n);
    if (n == 0) return;
    const int ns = map.nSlices();
    Vector<cx> deps;
    bool anyDeps = false, anyShift = false;
    if (ns > 0) deps.alloc(ns);
    for (int s = 1; s <= ns; ++s) {
        deps[s] = map.slice(s).layers[1].deps;
        if (deps[s] != cx(0)) anyDeps = true;
        if (map.slice(s).shift != 0) anyShift = true;
    }
    if (!anyDeps && !anyShift) return;
    Array1d<wgEval*> act;
    list.getActiveEVs(act);
    if (!act.alloced() || act.get_dim() != n) {
        CodeError("ComputationSection2d::GenerateDiffMatrix", "svanalderivs", 570);
        return;
    }
    wgSolverParms svp;
    svp = list.GetSolverParms();
    wgCalcEngineHandle h(&list);
    wgCalcEngine* e = h.GetEngine(svp.solvid);
    if (zrerr() != 0) return;
    zrAutoLock engineLock(e->lock);
    const wgEval& first = *act[act.get_lbd()];
    e->SetCalcParms(svp, list.GetMaterbase());
    if (zrerr() == 0) e->SetFromEval(first, 2);
    if (zrerr() == 0) e->UpdateEngine();
    if (zrerr() != 0) return;
    if (anyDeps) {
        // The solver integrates its rectangles itself: the real build with
        // the real parts of the changes, the complex build with them whole.
        Array1d<wgEval> modes(1, n);
        for (int i = 1; i <= n; ++i) modes[i] = *act[act.get_lbd() + i - 1];
        Array2d<cx> A, B;
        if (wgEffIdxEngineR* er = dynamic_cast<wgEffIdxEngineR*>(e)) {
            Vector<double> w(ns);
            for (int s = 1; s <= ns; ++s) w[s] = deps[s].real();
            ++gFieldLoads;
            Calc1DDiffCoeffs(A, B, modes, *er, w);
        } else if (wgEffIdxEngineC* ec = dynamic_cast<wgEffIdxEngineC*>(e)) {
            ++gFieldLoads;
            Calc1DDiffCoeffs(A, B, modes, *ec, deps);
        } else {
            CodeError("ComputationSection2d::GenerateDiffMatrix", "svanalderivs", 593);
            return;
        }
        if (zrerr() != 0) return;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                Mco[i][j] = A[i][j];
                Mcontra[i][j] = B[i][j];
            }
    }
    for (int f = 1; f <= ns; ++f) {
        const double shift = map.slice(f).shift;
        if (shift == 0) continue;
        if (f == ns) {
            CodeError("ComputationSection2d::GenerateDiffMatrix", "svanalderivs", 599);
            return;
        }
        ++gFieldLoads;
        const double x = map.SliceRight(f) - 1e-10;
        std::vector<Field3> at(size_t(n) + 1);
        for (int i = 1; i <= n; ++i) {
            wgEval& m = *act[act.get_lbd() + i - 1];
            m.profile.nx = list.mlp.nx.GetValue();
            m.profile.ny = list.mlp.ny.GetValue();
            for (int cpt = 1; cpt <= 3; ++cpt) {
                Array1d<cx> line;
                wgSetCalcEngine(m.profile, e);
                m.profile.SetFieldLineX(line, cpt, x, 1e-10, 1e-10, 1);
                if (zrerr() != 0) return;
                (cpt == 1 ? at[size_t(i)].x : cpt == 2 ? at[size_t(i)].y : at[size_t(i)].z) = line[line.get_lbd()];
            }
        }
        const cx eL = map.slice(f).layers[1].eps, eR = map.slice(f + 1).layers[1].eps;
        const cx w = map.slice(f).layers[1].height * shift * (eL - eR);
        for (int i = 1; i <= n; ++i)
            for (int j = i; j <= n; ++j) {
                const Field3 &E = at[size_t(i)], &F = at[size_t(j)];
                Mco[i][j] += w * (E.x * F.x * eL / eR + E.y * F.y + E.z * F.z);
                Mcontra[i][j] += w * (E.x * F.x * eL / eR + E.y * F.y - E.z * F.z);
            }
    }
    MirrorUpper(Mco, n);
    MirrorUpper(Mcontra, n);
}

}  // namespace

long wgDiffMatrixFieldLoads() { return gFieldLoads.load(); }

void wgGenerateDiffMatrices(wgEVlistImpl& list, const RwgMap& D)
{
    const wgSolverParms& svp = list.GetSolverParms();
    if ((svp.solvid & wgSOLVER_FAMILY_MASK) == wgEIM_FAMILY) {
        const wgCalcEngineInfo& entry = wgCalcEngineRegistry::Instance().Find(svp.solvid);
        int dimension = 0;
        NEPOptions opts;
        if (entry.ops.getGenOptions) entry.ops.getGenOptions(svp, dimension, opts);
        if (zrerr() != 0) return;
        if (dimension == 1) {
            for (int s = 1; s <= D.nSlices(); ++s)
                if (D.slice(s).layers.size() != 1) {
                    const int n = list.nActiveEVs();
                    SizeZero(list.mDiffCo, n);
                    SizeZero(list.mDiffContra, n);
                    CodeError("not a 2d geometry", "svanalderivs", 148);
                    return;
                }
            RwgMap copy = D;
            copy.modeList = &list;
            GenerateDiffMatrix1D(list, copy, list.mDiffCo, list.mDiffContra);
            return;
        }
    }
    std::unique_ptr<ComputationSection> cs(new ComputationSection(list, D));
    cs->GenerateDiffMatrix(list.mDiffCo, list.mDiffContra);
}
