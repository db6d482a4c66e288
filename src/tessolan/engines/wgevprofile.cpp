#include "tessolan/engines/wgevprofile.h"

#include <cmath>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

// Larger grids than this per direction are refused: a profile of 4096² nodes
// already needs 1.6 GB of complex samples.
constexpr int kMaxIntervals = 4096;

// Index of each selector 1..6 in the sample and its component code.
struct Component {
    int index;
    unsigned code;
};
// clang-format off
const Component kComponents[7] = {
    {-1, 0},
    {wgModeFieldSample::EX, wgFC_EX}, {wgModeFieldSample::EY, wgFC_EY}, {wgModeFieldSample::EZ, wgFC_EZ},
    {wgModeFieldSample::HX, wgFC_HX}, {wgModeFieldSample::HY, wgFC_HY}, {wgModeFieldSample::HZ, wgFC_HZ},
};
// clang-format on

// The order of the engines' line buffers: Ex, Ey, Ez, Hx, Hy, Hz.
template <class T>
cx ValueAt(const wgFieldLineData<T>& line, int c, int i);

template <>
cx ValueAt(const wgFieldLineData<double>& line, int c, int i)
{
    const double v = line.comp[c][i];
    return line.imag[c] ? cx(0, v) : cx(v, 0);
}

template <>
cx ValueAt(const wgFieldLineData<cx>& line, int c, int i)
{
    return line.comp[c][i];
}

// Fills every column of s with the engine's field lines.
template <class T>
void BuildColumns(wgCalcEngineT<T>& e, wgModeFieldSample& s)
{
    const wgProfileGrid& g = s.grid;
    const double dx = (g.xmax - g.xmin) / g.nx;
    for (int i = 0; i <= g.nx && zrerr() == 0; ++i) {
        wgFieldLineData<T> line;
        line.Alloc(g.ny);
        e.AmplitudeLine(g.xmin + i * dx, g.ymin, g.ymax, g.ny, line, wgFC_ALL);
        if (zrerr() != 0) return;
        for (int c = 0; c < 6; ++c)
            for (int j = 0; j <= g.ny; ++j) s.comp[c][size_t(i) * size_t(g.ny + 1) + size_t(j)] = ValueAt(line, c, j);
    }
}

// Re ε_xx of the prepared structure at every node.
void FillPermittivity(WGuide& g, wgModeFieldSample& s)
{
    const wgProfileGrid& gr = s.grid;
    const double dx = (gr.xmax - gr.xmin) / gr.nx, dy = (gr.ymax - gr.ymin) / gr.ny;
    s.eps.assign(size_t(gr.nx + 1) * size_t(gr.ny + 1), 0.0);
    wgGetRixWorkSp ws;
    CStensor e;
    for (int i = 0; i <= gr.nx && zrerr() == 0; ++i)
        for (int j = 0; j <= gr.ny; ++j)
            s.eps[size_t(i) * size_t(gr.ny + 1) + size_t(j)] =
                g.GetEpsAt(e, gr.xmin + i * dx, gr.ymin + j * dy, ws).xx.real();
    g.FreeWorkSpace(ws);
}

// Trapezoidal weight of node k of n intervals.
double Weight(int k, int n) { return (k == 0 || k == n) ? 0.5 : 1.0; }

void Scale(wgModeFieldSample& s, cx by)
{
    for (auto& c : s.comp)
        for (cx& v : c) v *= by;
}

}  // namespace

wgProfileGrid wgGetProfileGrid(WGuide& guide, const wgSolverParms& svp, int nx, int ny)
{
    double w = 0, h = 0;
    guide.GetSize(w, h);
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmax = w;
    g.ymax = h;
    if (svp.solvid & 8) {
        double l = 0, r = 0, b = 0, t = 0;
        guide.GetPMLPars(l, r, b, t);
        g.xmin = -l;
        g.xmax = w + r;
        g.ymin = -b;
        g.ymax = h + t;
    }
    return g;
}

cx wgFieldCross(const wgModeFieldSample& a, const wgModeFieldSample& b)
{
    using S = wgModeFieldSample;
    const wgProfileGrid& g = a.grid;
    const double dx = (g.xmax - g.xmin) / g.nx, dy = (g.ymax - g.ymin) / g.ny;
    cx sum = 0;
    for (int i = 0; i <= g.nx; ++i) {
        cx col = 0;
        for (int j = 0; j <= g.ny; ++j)
            col += Weight(j, g.ny) * (a.At(S::EX, i, j) * b.At(S::HY, i, j) - a.At(S::EY, i, j) * b.At(S::HX, i, j));
        sum += Weight(i, g.nx) * col;
    }
    return sum * dx * dy;
}

cx wgProfileOverlap(const wgModeFieldSample& a, const wgModeFieldSample& b)
{
    const wgProfileGrid &ga = a.grid, &gb = b.grid;
    if (ga.nx != gb.nx || ga.ny != gb.ny || ga.xmin != gb.xmin || ga.xmax != gb.xmax || ga.ymin != gb.ymin ||
        ga.ymax != gb.ymax || ga.nx <= 0 || ga.ny <= 0) {
        zrerr().set("profiles on different grids\n");
        return 0;
    }
    const cx na = wgFieldCross(a, a), nb = wgFieldCross(b, b);
    if (na == cx(0) || nb == cx(0)) {
        zrerr().set("profile without power\n");
        return 0;
    }
    return 0.5 * (wgFieldCross(a, b) + wgFieldCross(b, a)) / std::sqrt(na * nb);
}

wgEVprofile::Key wgEVprofile::CurrentKey() const
{
    Key k;
    k.src = mode->srcCheckSum;
    k.evec = mode->evecCheckSum;
    k.beta2 = mode->rawEval();
    k.lambda = mode->solverParms.lambda.GetValue();
    k.solvid = mode->solverParms.solvid;
    k.nx = nx;
    k.ny = ny;
    return k;
}

void wgEVprofile::Reset() { sample.reset(); }

void wgEVprofile::ShareFrom(const wgEVprofile& o)
{
    sample = o.sample;
    key = o.key;
}

void wgEVprofile::Update()
{
    if (zrerr() != 0) return;
    if (!mode) {
        CodeError("wgEVprofile::OnEvaluate 1", "wgeval", __LINE__);
        return;
    }
    if (wgDebugLevel & 0x80) lprintf("evaluating wgEVprofile:nx=%d, ny=%d\n", nx, ny);
    if (!engine) {
        CodeError("wgEVprofile::OnEvaluate 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    engine = nullptr;
    const Key k = CurrentKey();
    if (sample && key == k) return;
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("unable to build profile\n");
        return;
    }
    if (nx <= 0 || ny <= 0 || nx > kMaxIntervals || ny > kMaxIntervals) {
        zrerr().set("bad nx,ny values\n");
        sample.reset();
        return;
    }
    auto s = std::make_shared<wgModeFieldSample>();
    s->grid = wgGetProfileGrid(*e.guideCopy, mode->solverParms, nx, ny);
    for (auto& c : s->comp) c.assign(size_t(nx + 1) * size_t(ny + 1), cx(0));
    e.SetCalcParms(mode->solverParms, e.materbase);
    if (zrerr() == 0) e.SetFromEval(*mode, 2);
    if (zrerr() == 0) e.UpdateEngine();
    if (zrerr() != 0) {
        sample.reset();
        return;
    }
    s->beta = mode->beta();
    s->hasBeta = true;
    s->lambda = mode->solverParms.lambda.GetValue();
    FillPermittivity(*e.guideCopy, *s);
    if (auto* r = dynamic_cast<wgCalcEngineT<double>*>(&e))
        BuildColumns(*r, *s);
    else if (auto* c = dynamic_cast<wgCalcEngineT<cx>*>(&e))
        BuildColumns(*c, *s);
    else
        zrerr().set("unable to build profile\n");
    if (zrerr() != 0) {
        sample.reset();
        return;
    }
    cx f = 0;
    if (e.getNormFact(f)) {
        if (f != cx(0)) Scale(*s, 1.0 / f);
        s->normFactorSq = f * f;
        s->normSq = wgFieldCross(*s, *s);
        s->normState = 2;
    } else {
        const cx n = std::sqrt(wgFieldCross(*s, *s));
        if (n != cx(0)) Scale(*s, 1.0 / n);
        s->normFactorSq = n * n;
        s->normSq = 1;
        s->normState = 1;
    }
    sample = std::move(s);
    key = k;
}

bool wgEVprofile::LineFactor(wgCalcEngine& e, cx& f)
{
    f = 0;
    if (e.getNormFact(f)) return true;
    engine = &e;
    Update();
    if (zrerr() != 0) return false;
    if (!sample) {
        CodeError("wgVMProfile::MakeLineX", "wgeval", __LINE__);
        return false;
    }
    f = std::sqrt(sample->normFactorSq);
    return true;
}

namespace {

// Component c of the engine's line at x from y0 to y1 into out[first..],
// divided by f unless f is 0 (an engine or profile without a factor gives
// the raw field rather than infinities).  Engines of neither family deliver
// nothing.
template <class T>
bool LineOf(wgCalcEngineT<T>& e, double x, double y0, double y1, int n, unsigned code, int c, cx f, Array1d<cx>& out,
            int first, int take)
{
    wgFieldLineData<T> buf;
    buf.Alloc(n);
    e.AmplitudeLine(x, y0, y1, n, buf, code);
    if (zrerr() != 0) return false;
    for (int i = 0; i < take; ++i) {
        const cx v = ValueAt(buf, c, i);
        out[first + i] = f != cx(0) ? v / f : v;
    }
    return true;
}

// Copies the first `take` points of the line.
bool EngineLine(wgCalcEngine& e, double x, double y0, double y1, int n, unsigned code, int c, cx f, Array1d<cx>& out,
                int first, int take)
{
    if (auto* r = dynamic_cast<wgCalcEngineT<double>*>(&e))
        return LineOf(*r, x, y0, y1, n, code, c, f, out, first, take);
    if (auto* z = dynamic_cast<wgCalcEngineT<cx>*>(&e)) return LineOf(*z, x, y0, y1, n, code, c, f, out, first, take);
    return false;
}

bool IsLineEngine(wgCalcEngine& e)
{
    return dynamic_cast<wgCalcEngineT<double>*>(&e) || dynamic_cast<wgCalcEngineT<cx>*>(&e);
}

// The engine's line buffers end any line at this many intervals.
constexpr int kMaxLineSegments = 1 << 22;

}  // namespace

void wgEVprofile::SetFieldLineX(Array1d<cx>& line, int cpt, double x, double y1, double y2, int nseg)
{
    if (nseg <= 0 || nseg > kMaxLineSegments) {
        zrerr().set("bad nseg\n");
        return;
    }
    line.alloc(0, nseg);
    if (!mode) {
        CodeError("wgEVprofile::SetFieldLineX 1", "wgeval", __LINE__);
        return;
    }
    if (!engine) {
        CodeError("wgEVprofile::SetFieldLineX 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("mode not up to date\n");
        return;
    }
    if (cpt < 1 || cpt > 6) {
        zrerr().set("unknown component");
        return;
    }
    e.SetCalcParms(mode->solverParms, e.materbase);
    if (zrerr() == 0) e.SetFromEval(*mode, 2);
    if (zrerr() == 0) e.UpdateEngine();
    if (zrerr() != 0) return;
    if (!IsLineEngine(e)) return;
    cx f = 0;
    if (!LineFactor(e, f)) return;
    EngineLine(e, x, y1, y2, nseg, kComponents[cpt].code, kComponents[cpt].index, f, line, 0, nseg + 1);
}

void wgEVprofile::SetFieldLineY(Array1d<cx>& line, int cpt, double y, double x1, double x2, int nseg)
{
    if (zrerr() != 0) return;
    if (!mode) {
        CodeError("wgEVprofile::SetFieldLineY 1", "wgeval", __LINE__);
        return;
    }
    if (!engine) {
        CodeError("wgEVprofile::SetFieldLineY 2", "wgeval", __LINE__);
        return;
    }
    wgCalcEngine& e = *engine;
    if (!e.guideCopy || !mode->IsValidFor(*e.guideCopy, e.materbase)) {
        zrerr().set("mode not up to date\n");
        return;
    }
    if (nseg <= 0 || nseg > kMaxLineSegments) {
        zrerr().set("bad nseg\n");
        return;
    }
    if (cpt < 1 || cpt > 6) {
        zrerr().set("unknown component");
        return;
    }
    line.alloc(0, nseg);
    e.SetCalcParms(mode->solverParms.FindActive(), e.materbase);
    if (zrerr() == 0) e.SetFromEval(*mode, 2);
    if (zrerr() == 0) e.UpdateEngine();
    if (zrerr() != 0) return;
    if (!IsLineEngine(e)) return;
    cx f = 0;
    if (!LineFactor(e, f)) return;
    const double s = (x2 - x1) / nseg;
    for (int i = 0; i <= nseg && zrerr() == 0; ++i)
        if (!EngineLine(e, x1 + i * s, y, y, 1, kComponents[cpt].code, kComponents[cpt].index, f, line, i, 1)) return;
}
