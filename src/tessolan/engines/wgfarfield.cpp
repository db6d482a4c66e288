// Far fields of mode profiles: near-field assembly, FFTW transform and the
// projection of the plane-wave spectrum.
#include "tessolan/engines/wgfarfield.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "zrcore/base/zrerror.h"
#include "zrcore/linalg/zrml.h"
#include "zrcore/object/zrpublish.h"

namespace {

using cx = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kZ0 = 376.7303134629946;  // impedance of free space, Ω
// Magnitudes below this are stored as exact zeros when results go to single precision.
constexpr double kTiny = 1.0000000031710769e-30;

// A NaN passes through unchanged, because the comparison with kTiny is false for it.
double Tiny(double v) { return std::fabs(v) < kTiny ? 0 : v; }

// Doubles from 16 while the result still fits n and kWgMaxFFT. n = 100 gives 64, n = 128 gives
// 128, and anything under 32, zero and negative values included, gives 16.
int PowerOfTwoBelow(int32_t n)
{
    int N = 16;
    while (N * 2 <= n && N * 2 <= kWgMaxFFT) N *= 2;
    return N;
}

// Reads one component at node j as a complex number, whichever way the profile stores it. With an
// imaginary row present the two rows are combined and the flags are not looked at; without one, a
// flagged field component is purely imaginary, so its stored v means i*v. Index 6, the
// permittivity, has no flag and is real in that case.
cx ValueOf(const wgVMPLine& l, const wgVMProfile& p, int b, int j)
{
    const double v = l.re[b][j];
    if (l.im[b]) return cx(v, l.im[b][j]);
    return b < 6 && p.imagFlags[b] ? cx(0, v) : cx(v, 0);
}

// ---- cubic splines on 1-based arrays ----

void Spline(const double* x, const double* y, int n, double* y2)
{
    // One extra element, so that u can be indexed 1..n like the caller's arrays; element 0 is
    // unused.
    std::vector<double> u(size_t(n) + 1, 0.0);
    y2[1] = u[1] = 0;  // natural ends
    // Forward elimination of the tridiagonal system for the second derivatives. It divides by the
    // node distances, so x must be strictly increasing. With n = 2 the loop does not run, all
    // second derivatives are 0 and the spline is a straight line.
    for (int i = 2; i <= n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n] = 0;
    // Back substitution from the last node down. y2 holds the elimination factors until this loop
    // turns them into second derivatives, so the downward order matters.
    for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Evaluates the spline prepared by Spline, whose y2 must belong to the same nodes and values.
// Bisection finds the interval around x; an x outside the nodes would be extrapolated from the end
// interval, which is why buildFarField tests the range before it calls this.
double Splint(const double* xa, const double* ya, const double* y2a, int n, double x)
{
    int klo = 1, khi = n;
    while (khi - klo > 1) {
        const int k = (khi + klo) / 2;
        if (xa[k] > x)
            khi = k;
        else
            klo = k;
    }
    // Two equal neighbouring nodes would mean a division by zero below, so this case sets an error
    // and returns 0.
    const double h = xa[khi] - xa[klo];
    if (h == 0) {
        zrerr().set("Bad xa input to routine splint");
        return 0;
    }
    // a and b are the linear weights and add up to 1. At a node one of them is 1 and the other 0,
    // both cubic terms vanish, and the stored value comes back.
    const double a = (xa[khi] - x) / h, b = (x - xa[klo]) / h;
    return a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * h * h / 6;
}

// A rows x cols grid of doubles with 1-based rows and columns.
struct Grid1 {
    // Row 0 and column 0 are allocated but not used. That lets row(i) be passed straight to Spline
    // and Splint, which count from 1.
    int rows = 0, cols = 0;
    std::vector<double> v;
    void alloc(int r, int c)
    {
        // Allocating again discards the old contents: every element is 0 afterwards.
        rows = r;
        cols = c;
        v.assign(size_t(r + 1) * size_t(c + 1), 0.0);
    }
    // The pointer is to column 0 of the row, so row(i)[j] takes j from 1 to cols. It becomes
    // invalid at the next alloc.
    double* row(int i) { return v.data() + size_t(i) * size_t(cols + 1); }
    const double* row(int i) const { return v.data() + size_t(i) * size_t(cols + 1); }
};

}  // namespace

// ---- options ------------------------------------------------------------------

wgFSoptions::wgFSoptions(const wgFSoptions& other) : ZRObject(other) { *this = other; }

// Copies every setting, tilts and routinetype included, unlike CopyFrom. A new option has to be
// added here as well, since the copy constructor also relies on this operator.
wgFSoptions& wgFSoptions::operator=(const wgFSoptions& o)
{
    if (this == &o) return *this;
    ZRObject::operator=(o);
    nxfft = o.nxfft;
    nyfft = o.nyfft;
    refindex = o.refindex;
    xscale = o.xscale;
    yscale = o.yscale;
    routinetype = o.routinetype;
    h_tilt1 = o.h_tilt1;
    v_tilt1 = o.v_tilt1;
    length = o.length;
    h_tilt2 = o.h_tilt2;
    v_tilt2 = o.v_tilt2;
    h_tiltS = o.h_tiltS;
    v_tiltS = o.v_tiltS;
    scaletype = o.scaletype;
    nffxsize = o.nffxsize;
    nffysize = o.nffysize;
    projection = o.projection;
    ffxmin = o.ffxmin;
    ffxmax = o.ffxmax;
    ffymin = o.ffymin;
    ffymax = o.ffymax;
    peakwidthtype = o.peakwidthtype;
    return *this;
}

wgFSoptions::~wgFSoptions() = default;

void wgFSoptions::OnPublish()
{
    ZRObject::OnPublish();
    auto param = [this](const char* name, zrParameter<double>& p, const char* help) {
        PublishContainerParameter<double> c(p);
        PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    };
    param("refindex", refindex, "[] rix of output medium");
    PublishVar("nxfft", nxfft, "[] size of fft, x-dirn", false);
    PublishVar("nyfft", nyfft, "[] size of fft, y-dirn", false);
    PublishVar("scaletype", scaletype, "[] 0=NFscale, 1=NF res'n, 2=FFrange,3=FF res'n", false);
    param("xscale", xscale, "[deg|um] x-scaling, defined by scaletype");
    param("yscale", yscale, "[deg|um] y-scaling, defined by scaletype");
    param("length", length, "[um] distance to projection plane");
    PublishVar("nffxsize", nffxsize, "[-] grid size of 2d output profile", false);
    PublishVar("nffysize", nffysize, "[-] grid size of 2d output profile", false);
    PublishVar("projection", projection, "[-] 0=spherical 1=planar 2=k-space", false);
    PublishVar("peakwidthtype", peakwidthtype, "[-] 0=FWHM 1=1/e Width 2=1/e2 Width", false);
    PublishVar("ffxmin", ffxmin, "[deg|um] profile xmin", false);
    PublishVar("ffxmax", ffxmax, "[deg|um] profile xmax", false);
    PublishVar("ffymin", ffymin, "[deg|um] profile ymin", false);
    PublishVar("ffymax", ffymax, "[deg|um] profile ymax", false);
}

wgFSoptions& wgModeFarFieldOptions()
{
    // One instance for the whole program, built at the first call. Callers get a reference, so a
    // change made by one is seen by the others.
    static wgFSoptions options;
    return options;
}

wgFSoptions& wgFarFieldWindowOptions()
{
    // A separate instance from the one in wgModeFarFieldOptions; changing one set leaves the other
    // as it is.
    static wgFSoptions options;
    return options;
}

// Copies the settings that OnPublish publishes, with the parameter-valued ones copied within the
// given name space. The tilts and routinetype keep the values this object already has.
void wgFSoptions::CopyFrom(zrNameSpace* space, const wgFSoptions& o)
{
    SetNameSpace(space);
    refindex.CopyFrom(space, o.refindex);
    xscale.CopyFrom(space, o.xscale);
    yscale.CopyFrom(space, o.yscale);
    length.CopyFrom(space, o.length);
    nxfft = o.nxfft;
    nyfft = o.nyfft;
    scaletype = o.scaletype;
    nffxsize = o.nffxsize;
    nffysize = o.nffysize;
    projection = o.projection;
    ffxmin = o.ffxmin;
    ffxmax = o.ffxmax;
    ffymin = o.ffymin;
    ffymax = o.ffymax;
    peakwidthtype = o.peakwidthtype;
}

// The stored scales are ratios of transform box to guide window, and this expresses them in the
// unit chosen by scaletype. SetScales is the inverse. wx and wy are the window sizes and lambda
// must not be 0. For an unknown scaletype the outputs are left untouched, so the caller should
// have set them beforehand.
void wgFSoptions::GetScales(float& outX, float& outY, double wx, double wy, double lambda) const
{
    const double nk = refindex.GetValue() * 2 * kPi / lambda;
    const double xs = float(xscale.GetValue()), ys = float(yscale.GetValue());
    const double Nx = nxfft, Ny = nyfft;
    switch (scaletype) {
        case 0:
            outX = float(xs);
            outY = float(ys);
            break;
        case 1:
            // The box width is xs * wx, and dividing by the number of points gives the sample
            // spacing. Scale 4, window 6 µm and 128 points give 0.1875 µm.
            outX = float(xs * wx / Nx);
            outY = float(ys * wy / Ny);
            break;
        case 2:
            // The largest transverse wavenumber is pi over the sample spacing. Its ratio to nk is
            // mapped linearly to degrees, with ratio 1 as 90, and not through an arcsine.
            outX = float(90 * Nx * kPi / (xs * nk * wx));
            outY = float(90 * Ny * kPi / (ys * nk * wy));
            break;
        case 3:
            outX = float((180 / kPi) * kPi / (xs * wx * nk));
            outY = float((180 / kPi) * kPi / (ys * wy * nk));
            break;
        default:
            break;
    }
}

// Turns values given in the unit of scaletype back into box scales, using the current nxfft and
// nyfft. The FFT sizes must therefore be set before this is called, or the same input gives
// another scale.
void wgFSoptions::SetScales(double x, double y, double wx, double wy, double lambda)
{
    const double nk = refindex.GetValue() * 2 * kPi / lambda;
    const double Nx = nxfft, Ny = nyfft;
    float nx, ny;
    switch (scaletype) {
        case 0:
            nx = float(x);
            ny = float(y);
            break;
        case 1:
            nx = float(Nx * x / wx);
            ny = float(Ny * y / wy);
            break;
        case 2:
            nx = float(Nx * kPi / ((x / 90) * nk) / wx);
            ny = float(Ny * kPi / ((y / 90) * nk) / wy);
            break;
        case 3:
            nx = float(kPi / ((x * kPi / 180) * nk) / wx);
            ny = float(kPi / ((y * kPi / 180) * nk) / wy);
            break;
        default:
            return;  // no conversion defined: the scales stay
    }
    // Each scale against its own tolerance: a y value within 1e-4 of the
    // current y scale is unchanged whatever x does.
    const float cxs = float(xscale.GetValue()), cys = float(yscale.GetValue());
    // Adding both magnitudes makes the tolerance relative: near a scale of 4, changes below about
    // 0.0008 are ignored, so rounding in a trip through GetScales does not alter the parameter. An
    // input of 0 in cases 2 and 3 gives an infinite candidate; infinity is not greater than
    // infinity, so the old scale stays.
    if (std::fabs(cxs - nx) > 1e-4f * (std::fabs(cxs) + std::fabs(nx))) xscale = double(nx);
    if (std::fabs(cys - ny) > 1e-4f * (std::fabs(cys) + std::fabs(ny))) yscale = double(ny);
}

// ---- FFT ------------------------------------------------------------------------

namespace {
// The transform of ndim dimensions dims[0..ndim-1] of d in place.
bool TransformInPlace(cx* d, const int32_t* dims32, int ndim, int sign)
{
    // Reports an internal error for a missing array or a dimension count that does not fit dims[3]
    // below.
    if (ndim < 1 || ndim > 3 || !d) {
        ZRCODEERROR("fourn");
        return false;
    }
    int dims[3];
    long long total = 1;
    for (int k = 0; k < ndim; ++k) {
        const int32_t n = dims32[k];
        // A power of two has a single bit set, so n & (n - 1) is 0 for it: 64 & 63 is 0, while 96
        // & 95 is 64. The limit on each axis also keeps the product of the sizes small before the
        // total is tested.
        if (n < 1 || (n & (n - 1)) != 0 || n > kWgMaxFFT) {
            zrerr().set("fourn: size %d is not a power of two up to %d\n", int(n), int(kWgMaxFFT));
            return false;
        }
        dims[k] = n;
        total *= n;
    }
    if (total > kWgMaxFFTPoints) {
        zrerr().set("fourn: transform of %lld points too large\n", total);
        return false;
    }
    // std::complex<double> has the memory layout of fftw_complex, two consecutive doubles, so the
    // data is transformed without a copy.
    fftw_complex* f = reinterpret_cast<fftw_complex*>(d);
    fftw_plan plan;
    {
        // FFTW's planner is not thread-safe, so making and destroying plans happens under the
        // shared lock. Executing a plan needs no lock and stays outside it. FFTW_ESTIMATE also
        // leaves the array alone while planning, which matters because d already holds the data.
        std::lock_guard<std::mutex> l(zrml_fftwPlannerLock());
        // Estimated plans for aligned in-place arrays pick a slow algorithm
        // for the larger 2-D sizes (256 x 256: 3.5 ms against 0.4 ms).
        plan = fftw_plan_dft(ndim, dims, f, f, sign >= 0 ? FFTW_BACKWARD : FFTW_FORWARD,
                             FFTW_ESTIMATE | FFTW_UNALIGNED);
    }
    if (!plan) {
        zrerr().set("fourn: no transform plan\n");
        return false;
    }
    // The result is not normalised: a forward and a backward transform multiply the data by the
    // number of points. buildFarField supplies the factors dx * dy and 1/(2 pi)^2 itself.
    fftw_execute(plan);
    std::lock_guard<std::mutex> l(zrml_fftwPlannerLock());
    fftw_destroy_plan(plan);
    return true;
}
}  // namespace

bool fourn(double* data, const int32_t* nn, int ndim, int sign)
{
    // Tested before the offsets of 1 are added, since a null pointer would no longer be null after
    // that.
    if (!data || !nn) {
        ZRCODEERROR("fourn");
        return false;
    }
    // The arrays count from 1: data[1] and data[2] are the real and imaginary part of the first
    // point, and nn[1] is the first size.
    return TransformInPlace(reinterpret_cast<cx*>(data + 1), nn + 1, ndim, sign);
}

// ---- near field -----------------------------------------------------------------

void CalcFreeSpaceGrids(wgProfileGrid& window, wgProfileGrid& transform, double W, double H, const wgFSoptions& o)
{
    // Seen along the tilted plane the window is longer by 1/cos of the tilt, v_tilt1 for x and
    // h_tilt1 for y. BuildNearfield2 stretches its grid by the same factors, and the two must
    // agree or the window would not cover the near field.
    const double Wp = W / std::cos(o.v_tilt1.GetValue() * kPi / 180);
    const double Hp = H / std::cos(o.h_tilt1.GetValue() * kPi / 180);
    window.xmin = 0;
    window.xmax = Wp;
    window.ymin = 0;
    window.ymax = Hp;
    const double xs = o.xscale.GetValue(), ys = o.yscale.GetValue();
    // Written as a negated test so that a NaN scale is refused too. On this error only the extents
    // of window are set.
    if (!(xs >= 1) || !(ys >= 1)) {
        zrerr().set("FreeSpace window was smaller than waveguide - increase Box Scale.\n");
        return;
    }
    // The sizes are tested before they are rounded, but the product uses the rounded sizes, since
    // those are what gets transformed.
    if (o.nxfft > kWgMaxFFT || o.nyfft > kWgMaxFFT ||
        static_cast<long long>(PowerOfTwoBelow(o.nxfft)) * PowerOfTwoBelow(o.nyfft) > kWgMaxFFTPoints) {
        zrerr().set("FreeSpace error\nfft size above %d per axis or %lld points in all\n", int(kWgMaxFFT),
                    kWgMaxFFTPoints);
        return;
    }
    const int Nx = PowerOfTwoBelow(o.nxfft), Ny = PowerOfTwoBelow(o.nyfft);
    // Number of intervals across the guide window when the whole box has N points. The result is
    // always odd, so the window has an even number of nodes and can be centred exactly among the N
    // points by buildTransform. N = 128 and scale 4 give 31 intervals, 32 nodes. The smallest
    // possible result is 1, so the divisions by nxw and nyw below are defined.
    auto intervals = [](int N, double scale) {
        int n = int(N / scale - 1);
        n -= n % 2;
        return n + 1;
    };
    const int nxw = intervals(Nx, xs), nyw = intervals(Ny, ys);
    window.nx = nxw;
    window.ny = nyw;
    if (nxw < 4 || nyw < 4)
        zrerr().set(
            "FreeSpace error\nNearfield was sampled < 4 times in x or y direction\nIncrease FF Grid or decrease "
            "nearfield scale factor\n");
    // The transform grid has the sample spacing of the window but Nx points, so the near field is
    // zero-padded and never interpolated a second time.
    transform.nx = Nx - 1;
    transform.ny = Ny - 1;
    transform.xmin = transform.ymin = 0;
    transform.xmax = (Wp / nxw) * (Nx - 1);
    transform.ymax = (Hp / nyw) * (Ny - 1);
}

// Factors for Ex, Ey, Ez, Hx, Hy, Hz on passing from index nsrc to nout, built from Fresnel-type
// transmission coefficients with cb and ca as the cosines of the tilts. The z components pass
// unchanged. Without tilt, nsrc = 3 and nout = 1 give 1.5 for Ex and Ey and 0.5 for Hx and Hy;
// their product 0.75 is the power transmission at normal incidence.
void CalcTiltTransmission(cx t[6], cx nsrc, cx nout, double cb, double ca)
{
    const cx T0 = 2.0 * nsrc / (nsrc + nout);
    const cx T1 = 2.0 * nsrc * cb / (nsrc * cb + nout), T2 = 2.0 * nsrc * cb / (nout * cb + nsrc);
    const cx T3 = 2.0 * nsrc * ca / (nsrc * ca + nout), T4 = 2.0 * nsrc * ca / (nout * ca + nsrc);
    t[0] = T2 * T3 / T0;
    t[1] = T1 * T4 / T0;
    t[2] = 1;
    t[3] = (T1 * T4 / T0) * nout / nsrc;
    t[4] = (T2 * T3 / T0) * nout / nsrc;
    t[5] = 1;
}

// Field of one mode just outside the facet: a copy of src is tilted by a and b degrees, then each
// node is multiplied by the transmission factors for its local index. out receives a full complex
// grid and loses its earlier contents. On an error it returns early, so the caller must test the
// error record before using out.
void BuildNearfield1(wgVMProfile& out, wgVMProfile& src, double a, double b, double n)
{
    wgVMProfile s(src);
    if (a != 0 || b != 0) {
        // The copy is made complex and its mirror symmetry is unfolded before tilting, since a
        // tilted field no longer has that symmetry. With both angles 0 the storage stays as it
        // was, and ValueOf copes with real or flagged components.
        s.MakeComplex();
        if (s.xSym != 0 || s.ySym != 0) s.Unfold(b != 0, a != 0);
    }
    s.tiltVMP(a, b);
    const double cb = std::cos(b * kPi / 180), ca = std::cos(a * kPi / 180);
    if (!s.HasGrid(s.grid, WG_CPT_ALL)) CodeError("BuildNearfield1", "farfield", __LINE__);
    if (zrerr()) return;
    out.SetGrid(s.grid, true);
    out.Zero(false);
    if (zrerr()) return;
    const wgProfileGrid& g = s.grid;
    const cx nout = std::sqrt(cx(n * n));
    wgVMPLine ls, lo;
    for (int i = 0; i <= g.nx; ++i) {
        s.GetLine(ls, i);
        out.GetStoredLine(lo, i);
        if (zrerr() || ls.size < g.ny + 1 || lo.size < g.ny + 1) return;
        for (int j = 0; j <= g.ny; ++j) {
            // The near field lies in the output medium, so its permittivity is n squared at every
            // node, whatever the guide had there.
            lo.re[6][j] = float(Tiny(n * n));
            // The root is taken of a complex number, so a negative permittivity, as in a metal,
            // gives an imaginary index instead of NaN.
            const cx nsrc = std::sqrt(cx(ls.re[6][j]));
            cx t[6];
            CalcTiltTransmission(t, nsrc, nout, cb, ca);
            for (int c = 0; c < 6; ++c) {
                const cx v = t[c] * ValueOf(ls, s, c, j);
                lo.re[c][j] = float(Tiny(v.real()));
                lo.im[c][j] = float(Tiny(v.imag()));
            }
        }
    }
    out.components = WG_CPT_ALL;
    // Done last, as the loop above works on node numbers. The samples stay the same and only their
    // spacing grows: at a tilt of 60 degrees a width of 4 becomes 8.
    out.grid.xmin /= cb;
    out.grid.xmax /= cb;
    out.grid.ymin /= ca;
    out.grid.ymax /= ca;
}

// Adds the near fields of several modes as complex amplitudes, so they interfere, weighted by
// coeffs. Each mode goes through BuildNearfield1 on its own before it is added. The list must not
// be empty and needs one coefficient per profile.
void BuildNearfield2(wgVMProfile& out, const std::vector<wgVMProfile*>& list, const std::vector<cx>& coeffs, double a,
                     double b, double n)
{
    if (list.empty()) {
        zrerr().set("Error in BuildNearfield2 - mode list was empty");
        return;
    }
    if (coeffs.size() != list.size() || !list[0]) {
        CodeError("BuildNearfield2", "farfield", __LINE__);
        return;
    }
    // The grid of the first profile is the reference, also when its coefficient is 0. It is a
    // copy, because out's own extents are changed at the end.
    const wgProfileGrid G = list[0]->grid;
    out.SetGrid(G, true);
    out.Zero(false);
    if (zrerr()) return;
    for (size_t k = 0; k < list.size(); ++k) {
        // A mode with weight 0 is skipped before its pointer and grid are looked at.
        if (std::abs(coeffs[k]) == 0) continue;
        if (!list[k] ||
            !(list[k]->grid.nx == G.nx && list[k]->grid.ny == G.ny && list[k]->grid.xmin == G.xmin &&
              list[k]->grid.xmax == G.xmax && list[k]->grid.ymin == G.ymin && list[k]->grid.ymax == G.ymax)) {
            CodeError("BuildNearfield2", "farfield", __LINE__);
            break;
        }
        wgVMProfile t;
        BuildNearfield1(t, *list[k], a, b, n);
        if (zrerr()) return;
        wgVMPLine lt, lo;
        for (int i = 0; i <= G.nx; ++i) {
            t.GetLine(lt, i);
            out.GetStoredLine(lo, i);
            if (zrerr() || lt.size < G.ny + 1 || lo.size < G.ny + 1) return;
            for (int j = 0; j <= G.ny; ++j) {
                // Assigned and not summed: BuildNearfield1 fills the same n squared for each mode,
                // and adding would multiply the permittivity by the number of modes.
                lo.re[6][j] = lt.re[6][j];
                for (int c = 0; c < 6; ++c) {
                    const cx v = coeffs[k] * ValueOf(lt, t, c, j);
                    lo.re[c][j] = float(lo.re[c][j] + Tiny(v.real()));
                    lo.im[c][j] = float(lo.im[c][j] + Tiny(v.imag()));
                }
            }
        }
    }
    // The tilted copies' grid, also when every coefficient was 0.
    const double cb = std::cos(b * kPi / 180), ca = std::cos(a * kPi / 180);
    out.grid.xmin = G.xmin / cb;
    out.grid.xmax = G.xmax / cb;
    out.grid.ymin = G.ymin / ca;
    out.grid.ymax = G.ymax / ca;
    out.components = WG_CPT_ALL;
}

// ---- the transform ----------------------------------------------------------------

zrClassInfo wgFreeSpaceCalc::cinfo_wgFreeSpaceCalc("wgFreeSpaceCalc", &Updatable::cinfo_Updatable, nullptr,
                                                   wgFreeSpaceCalc::CreateObject);

ZRObject* wgFreeSpaceCalc::CreateObject() { return new wgFreeSpaceCalc; }

zrClassInfo* wgFreeSpaceCalc::getClassInfo() const { return &cinfo_wgFreeSpaceCalc; }

wgFreeSpaceCalc::~wgFreeSpaceCalc() = default;

// Adds the inputs of the transform to the checksum. Settings used only for the projection, such as
// the output range and size, are absent here; wgFFCalculator adds those to its own. The FFT sizes
// go in as entered, so 100 and 64 differ here although both transform 64 points.
void wgFreeSpaceCalc::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    c->Append(int(options.nxfft));
    c->Append(int(options.nyfft));
    c->Append(options.xscale.GetValue());
    c->Append(options.yscale.GetValue());
    c->Append(options.h_tilt1.GetValue());
    c->Append(options.v_tilt1.GetValue());
    c->Append(int(options.routinetype));
    c->Append(options.refindex.GetValue());
    for (const cx& z : coefficients) c->Append(z);
}

void wgFreeSpaceCalc::OnEvaluate() { buildKSpace(); }

void wgFreeSpaceCalc::SetVMPlist(const std::vector<wgVMProfile*>& list, const std::vector<cx>& coeffs)
{
    if (list.empty()) {
        CodeError("wgFreeSpaceCalc::SetVMPlist 1", "farfield", __LINE__);
        return;
    }
    // The whole list is checked before any member changes, so a refused call leaves the earlier
    // list in place.
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i] || i >= coeffs.size()) {
            CodeError("wgFreeSpaceCalc::SetVMPlist 2", "farfield", __LINE__);
            return;
        }
    // Surplus coefficients are dropped, so afterwards both lists have the same length, as
    // BuildNearfield2 demands.
    coefficients.assign(coeffs.begin(), coeffs.begin() + long(list.size()));
    // Only the pointers are kept, so the profiles must stay alive until the transform has been
    // built.
    profiles = list;
    // The wavelength of the first profile is used for the whole sum; those of the others are not
    // compared with it. A wavelength that is not positive gives k0 = 0, which buildKSpace reports
    // as an error.
    lambda = profiles[0]->lambda;
    k0 = lambda > 0 ? 2 * kPi / lambda : 0;
    built = false;
}

// Needs nkx and nky. The zero fill matters: when routinetype selects one field pair only, the
// arrays of the other pair are not written inside the window and stay 0.
void wgFreeSpaceCalc::AllocKSpace()
{
    const size_t n = size_t(nkx) * size_t(nky);
    for (auto* v : {&Ex, &Ey, &Hx, &Hy}) v->assign(n, cx(0));
    kx.assign(size_t(nkx), 0.f);
    thetax.assign(size_t(nkx), 0.f);
    ky.assign(size_t(nky), 0.f);
    thetay.assign(size_t(nky), 0.f);
}

void wgFreeSpaceCalc::Unalloc()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    for (auto* v : {&Ex, &Ey, &Hx, &Hy}) std::vector<cx>().swap(*v);
    for (auto* v : {&kx, &ky, &thetax, &thetay}) std::vector<float>().swap(*v);
    built = false;
    ResetTop();
}

void wgFreeSpaceCalc::buildKSpace()
{
    // Cleared first and set again only at the end of buildTransform, so any early return leaves
    // built false and buildFarField refuses to run.
    built = false;
    if (profiles.empty()) CodeError("wgFreeSpaceCalc::buildKSpace", "farfield", __LINE__);
    if (zrerr()) return;
    if (!(k0 > 0)) {
        zrerr().set("freespace: the profile has no wavelength\n");
        return;
    }
    // The window size comes from the untilted grid of the first profile; CalcFreeSpaceGrids
    // applies the stretching for the tilt.
    const wgProfileGrid& g1 = profiles[0]->grid;
    wgProfileGrid window, transform;
    CalcFreeSpaceGrids(window, transform, g1.xmax - g1.xmin, g1.ymax - g1.ymin, options);
    if (zrerr()) return;
    if (options.refindex.GetValue() < 1) {
        zrerr().set("freespace: refractive index was < 1.0");
        return;
    }
    dx = (window.xmax - window.xmin) / window.nx;
    dy = (window.ymax - window.ymin) / window.ny;
    nkx = transform.nx + 1;
    nky = transform.ny + 1;
    fftwidth = float(transform.xmax - transform.xmin);
    fftheight = float(transform.ymax - transform.ymin);
    wgVMProfile nearField;
    BuildNearfield2(nearField, profiles, coefficients, options.h_tilt1.GetValue(), options.v_tilt1.GetValue(),
                    options.refindex.GetValue());
    if (zrerr()) return;
    // The window over the near field itself: its position only shifts the
    // phase of the spectrum, but a window elsewhere would cut the field.
    window.xmin = nearField.grid.xmin;
    // CalcFreeSpaceGrids starts the window at 0, so at this point window.xmax is still its width.
    // The same holds for y below.
    window.xmax = nearField.grid.xmin + (window.xmax - 0);
    window.ymin = nearField.grid.ymin;
    window.ymax = nearField.grid.ymin + (window.ymax - 0);
    wgVMProfile resampled;
    resampled.SetGrid(window, true);
    if (zrerr()) return;
    resampled.ResampleFrom(nearField, 0);
    if (zrerr()) return;
    // The spectrum arrays are replaced only once the near field has been built and resampled
    // without error.
    AllocKSpace();
    buildTransform(resampled);
}

// Centres the resampled near field R in the nkx x nky arrays, pads it with zeros and transforms it
// in place. AllocKSpace must have run. On success it sets built; an unreadable line or a failed
// transform leaves it false.
void wgFreeSpaceCalc::buildTransform(wgVMProfile& R)
{
    lprintf("building free-space transform...");
    const wgProfileGrid& g = R.grid;
    dx = (g.xmax - g.xmin) / g.nx;
    dy = (g.ymax - g.ymin) / g.ny;
    // The step of the spectrum follows from the padded width nkx * dx, so a larger box scale gives
    // finer steps in angle and a finer sampling gives a wider range.
    dkx = 2 * kPi / (nkx * dx);
    dky = 2 * kPi / (nky * dy);
    const double nk = options.refindex.GetValue() * k0;
    // Angles are in degrees. Where the sine reaches about 1 or more there is no usable angle, and
    // 91 or -91 marks the point as outside the half space.
    auto angle = [](double s) { return s > 0.99999 ? 91.0 : s < -0.99999 ? -91.0 : std::asin(s) * 180 / kPi; };
    for (int i = 1; i <= nkx; ++i) {
        // The axis ascends and has its zero at i = nkx/2: with 128 points it runs from -63 to 64
        // steps. The transform itself stores frequencies in wrapped order, and KIndex translates
        // between the two.
        kx[size_t(i - 1)] = float((i - nkx / 2) * dkx);
        thetax[size_t(i - 1)] = float(angle(kx[size_t(i - 1)] / nk));
    }
    for (int j = 1; j <= nky; ++j) {
        ky[size_t(j - 1)] = float((j - nky / 2) * dky);
        thetay[size_t(j - 1)] = float(angle(ky[size_t(j - 1)] / nk));
    }
    // Window node that falls on the first point of the array, negative when there is padding. With
    // 31 intervals and 128 points it is -48, so points 49 to 80 hold the 32 nodes and 48 zeros lie
    // on either side.
    const int fx = (g.nx - nkx + 1) / 2, fy = (g.ny - nky + 1) / 2;
    const int rt = options.routinetype;
    // routinetype 0 uses Ex and Hy, 1 uses Ey and Hx, 2 uses all four.
    const bool pairX = rt == 0 || rt == 2, pairY = rt == 1 || rt == 2;
    wgVMPLine l;
    for (int p = 1; p <= nkx; ++p) {
        const int i = fx + p - 1;
        const bool inside = i >= 0 && i <= g.nx;
        if (inside) {
            R.GetLine(l, i);
            if (zrerr() || l.size < g.ny + 1) return;
        }
        for (int q = 1; q <= nky; ++q) {
            // y runs fastest, which matches the order of the sizes in nn and the index that KIndex
            // returns.
            const size_t u = size_t(p - 1) * size_t(nky) + size_t(q - 1);
            const int j = fy + q - 1;
            if (!inside || j < 0 || j > g.ny) {
                Ex[u] = Ey[u] = Hx[u] = Hy[u] = 0;
                continue;
            }
            if (pairX) {
                Ex[u] = ValueOf(l, R, 0, j);
                Hy[u] = ValueOf(l, R, 4, j);
            }
            if (pairY) {
                Ey[u] = ValueOf(l, R, 1, j);
                Hx[u] = ValueOf(l, R, 3, j);
            }
        }
    }
    const int32_t nn[2] = {nkx, nky};
    auto transform = [&](std::vector<cx>& v) { return TransformInPlace(v.data(), nn, 2, 1); };
    if (pairX && (!transform(Ex) || !transform(Hy))) return;
    if (pairY && (!transform(Ey) || !transform(Hx))) return;
    built = true;
    lprintf("done\n");
    // Kept apart from the options, so that the projection reads the pairs that were really
    // transformed even if routinetype has changed since.
    routineUsed = rt;
}

// Position, counted from 1, of axis point (i, j) in the wrapped order of the transform. With nkx =
// 128, i = 64 is frequency zero and maps to row 0, and i = 1 maps to row 65, which is -63 steps.
// Adding nkx before the second remainder keeps the result non-negative for negative i.
int32_t wgFreeSpaceCalc::KIndex(int i, int j) const
{
    const int a = ((i + nkx / 2) % nkx + nkx) % nkx, b = ((j + nky / 2) % nky + nky) % nky;
    return nky * a + b + 1;
}

// ---- projection -----------------------------------------------------------------

void wgFFProfile::Alloc(int nx, int ny)
{
    intensity.alloc(1, nx, 1, ny);
    xaxis.alloc(1, nx);
    yaxis.alloc(1, ny);
    hpeakwidth = vpeakwidth = 0;
}

// Turns the spectrum into the far-field intensity in F and the member power, and, when out is
// given, into the field at distance L. First each plane wave gets its fields and intensity, then
// the block of the k grid needed for the output is cut out, and last it is copied or interpolated
// to the output axes. buildKSpace must have succeeded before.
void wgFreeSpaceCalc::buildFarField(wgFFProfile& F, double L, wgVMProfile* out)
{
    if (!zrerr() && !built) CodeError("wgFreeSpaceCalc::buildFarField", "farfield", __LINE__);
    if (zrerr()) return;
    const int P = options.projection, Mx = options.nffxsize, My = options.nffysize;
    F.projection = P;
    // The axis step divides by the number of points minus 1, hence at least 2.
    if (Mx < 2 || My < 2) {
        zrerr().set("nx,ny plot resolution must be at least 2!\n");
        return;
    }
    if (Mx > kWgMaxFFT || My > kWgMaxFFT) {
        zrerr().set("nx,ny plot resolution must be at most %d!\n", int(kWgMaxFFT));
        return;
    }
    // Half width of the automatic range, in the unit of the axis: a slope, degrees or a fraction
    // of k.
    double R;
    if (P == 1) {
        F.xlabel = "x/L";
        F.ylabel = "y/L";
        R = 2;
    } else if (P == 0) {
        F.xlabel = "x deflection/deg";
        F.ylabel = "y deflection/deg";
        R = 90;
    } else {
        F.xlabel = "kx/ko";
        F.ylabel = "ky/ko";
        R = 1.05;
    }
    // 9999 in a limit asks for the automatic bound. The exact comparison works because 9999 can be
    // represented exactly in a float.
    auto bound = [](float v, double automatic) { return v == 9999.0f ? automatic : double(v); };
    const double xmin = bound(options.ffxmin, -R), xmax = bound(options.ffxmax, R);
    const double ymin = bound(options.ffymin, -R), ymax = bound(options.ffymax, R);
    lprintf("projecting far field...");
    const double n = options.refindex.GetValue();
    const double k = n * k0;
    if (out) {
        wgProfileGrid og;
        og.nx = nkx - 1;
        og.ny = nky - 1;
        og.xmin = -nkx * dx / 2;
        og.xmax = nkx * dx / 2;
        og.ymin = -nky * dy / 2;
        og.ymax = nky * dy / 2;
        out->SetGrid(og, true);
        out->Zero(false);
        if (zrerr()) return;
        out->lambda = lambda;
        out->setBeta(cx(k, 0));
        out->components = WG_CPT_ALL;
    }
    Grid1 I;
    I.alloc(nkx, nky);
    double powerSum = 0, eE = 0, eH = 0, eEH = 0;
    const double g = 1 / (k0 * std::sqrt(141925.72904332177));
    // Area of one sample; it turns the plain sum of the transform into an integral over the near
    // field.
    const double A = dx * dy;
    wgVMPLine lo;
    for (int i = 1; i <= nkx; ++i) {
        if (out) {
            out->GetStoredLine(lo, i - 1);
            if (zrerr() || lo.size < nky) return;
        }
        for (int j = 1; j <= nky; ++j) {
            const double qx = kx[size_t(i - 1)], qy = ky[size_t(j - 1)];
            const double F2 = k * k - qx * qx - qy * qy;
            cx kz = std::sqrt(cx(F2));
            if (kz.real() != 0) {
                if (kz.real() < 0) kz = -kz;
            } else if (kz.imag() > 0) {
                kz = -kz;
            }
            // Only waves inside the circle of radius k propagate. The others add nothing to
            // intensity or power and leave zeros in out, and skipping them keeps the divisions by
            // kz below away from 0.
            if (!(std::fabs(qx / k) < 1 && std::fabs(qy / k) < 1 && F2 > 0)) {
                I.row(i)[j] = 0;
                continue;
            }
            const size_t u = size_t(KIndex(i, j) - 1);
            cx ex = 0, hy = 0, ey = 0, hx = 0;
            if (routineUsed == 0 || routineUsed == 2) {
                ex = A * Ex[u];
                hy = kZ0 * A * Hy[u];
            }
            if (routineUsed == 1 || routineUsed == 2) {
                ey = A * Ey[u];
                hx = kZ0 * A * Hx[u];
            }
            const double d = n * n * k0 * kz.real();
            // Half the transformed E plus half the E that the transformed H implies for a forward
            // wave. For a wave travelling outwards both halves agree and the field is reproduced;
            // for one travelling backwards they cancel. On axis the second term reduces to hy / n.
            const cx Exf = 0.5 * (ex + (qx * qy / d) * hx + ((k * k - qx * qx) / d) * hy);
            const cx Eyf = 0.5 * (ey - (qx * qy / d) * hy - ((k * k - qy * qy) / d) * hx);
            // A plane wave has no field along its direction, so Ez follows from q·E = 0. H is then
            // the cross product of q and E, scaled by g.
            const cx Ezf = -(qx * Exf + qy * Eyf) / kz;
            const cx Hxf = g * (qy * Ezf - kz * Eyf), Hyf = g * (kz * Exf - qx * Ezf), Hzf = g * (qx * Eyf - qy * Exf);
            const cx Sx = Eyf * std::conj(Hzf) - Ezf * std::conj(Hyf);
            const cx Sy = Ezf * std::conj(Hxf) - Exf * std::conj(Hzf);
            const cx Sz = Exf * std::conj(Hyf) - Eyf * std::conj(Hxf);
            // Square of the cosine of the angle to the axis. At 60 degrees it is 0.25, so K is
            // 0.25 of the flux magnitude on a sphere; on a plane the z flux brings another 0.5 and
            // J another 0.25, which makes 0.03125.
            const double c2 = (kz.real() / k) * (kz.real() / k);
            const double J = P == 1 ? std::fabs(Sz.real()) * c2
                                    : std::sqrt(Sx.real() * Sx.real() + Sy.real() * Sy.real() + Sz.real() * Sz.real());
            const double K = J * c2;
            // The power through the plane is the z flux of each plane wave;
            // K, the intensity per solid angle (or per area of the plane),
            // carries one more obliquity factor.
            powerSum += Sz.real();
            // These three sums measure q·E, q·H and E·H, which vanish for an ideal plane wave, so
            // they show the numerical error of the field.
            eE += std::norm(qx * Exf + qy * Eyf + kz * Ezf) / (n * n * k0 * k0);
            eH += std::norm(qx * Hxf + qy * Hyf + kz * Hzf) / (n * n * k0 * k0);
            eEH += std::norm(Exf * Hxf + Eyf * Hyf + Ezf * Hzf);
            if (out) {
                // Far-field factor at the plane: k * L / kz is the distance r along the direction
                // of the wave, so the phase is -k * r and the amplitude falls with L. L must not
                // be 0 when out is given; without out it is not used, and wgCalcFarField passes 0.
                const cx f = (kz.real() / (k * L)) * std::exp(cx(0, -k * k * L / kz.real()));
                const cx vals[6] = {Exf * f, Eyf * f, Ezf * f, Hxf * f, Hyf * f, Hzf * f};
                for (int c = 0; c < 6; ++c) {
                    lo.re[c][j - 1] = float(Tiny(vals[c].real()));
                    lo.im[c][j - 1] = float(Tiny(vals[c].imag()));
                }
            }
            I.row(i)[j] = Tiny(float(K));
        }
    }
    lo.release();
    // The block of the k grid that covers the output range.
    double lx, hx, ly, hy;
    // In k-space the limits are fractions of k and select the block. The other projections take
    // the full circle, because each output point looks up its own direction later.
    if (P == 2) {
        lx = k * xmin;
        hx = k * xmax;
        ly = k * ymin;
        hy = k * ymax;
    } else {
        lx = ly = -k;
        hx = hy = k;
    }
    // Last point below the limit, or the first point if there is none. Together with highIndex the
    // block reaches one point beyond the limits: for an axis -2, -1, 0, 1, 2 and limits -1.5 and
    // 1.5 it is points 1 to 5.
    auto lowIndex = [](const std::vector<float>& a, double lim) {
        int r = 1;
        for (int i = 1; i <= int(a.size()); ++i)
            if (a[size_t(i - 1)] < lim) r = i;
        return r;
    };
    auto highIndex = [](const std::vector<float>& a, double lim) {
        const int size = int(a.size());
        int last = 0;
        for (int i = 1; i < size; ++i)
            if (a[size_t(i - 1)] < lim) last = i;
        return last == 0 ? size : std::min(last + 1, size);
    };
    const int ix0 = lowIndex(kx, lx), ix1 = highIndex(kx, hx);
    const int iy0 = lowIndex(ky, ly), iy1 = highIndex(ky, hy);
    const int cxn = ix1 - ix0 + 1, cyn = iy1 - iy0 + 1;
    // A spline needs two nodes in each direction.
    if (cxn < 2 || cyn < 2) {
        zrerr().set("far field: the output range holds fewer than 2 plane waves\n");
        return;
    }
    Grid1 W;
    W.alloc(cxn, cyn);
    std::vector<double> KX(size_t(cxn) + 1), KY(size_t(cyn) + 1);
    for (int i = 1; i <= cxn; ++i) {
        // KX counts from 1 and kx from 0, hence the 2 in the index.
        KX[size_t(i)] = kx[size_t(ix0 + i - 2)];
        for (int j = 1; j <= cyn; ++j) W.row(i)[j] = I.row(ix0 + i - 1)[iy0 + j - 1];
    }
    for (int j = 1; j <= cyn; ++j) KY[size_t(j)] = ky[size_t(iy0 + j - 2)];

    if (P == 2) {
        F.maximum = 0;
        // In k-space the plane waves are output as they are, so the size of F is that of the block
        // and nffxsize and nffysize have no effect on it.
        F.Alloc(cxn, cyn);
        for (int i = 1; i <= cxn; ++i) F.xaxis[i] = float(KX[size_t(i)] / k);
        for (int j = 1; j <= cyn; ++j) F.yaxis[j] = float(KY[size_t(j)] / k);
        for (int i = 1; i <= cxn; ++i)
            for (int j = 1; j <= cyn; ++j) {
                F.intensity[i][j] = float(W.row(i)[j]);
                F.maximum = std::max(F.maximum, W.row(i)[j]);
            }
        F.xlo = 1;
        F.xhi = cxn;
        F.ylo = 1;
        F.yhi = cyn;
    } else {
        F.Alloc(Mx, My);
        Grid1 D;
        D.alloc(cxn, cyn);
        // The splines along ky do not depend on the output point, so they are prepared once per
        // row. For each output point the rows are evaluated at qy and a second spline through
        // those values is evaluated at qx.
        for (int i = 1; i <= cxn; ++i) Spline(KY.data(), W.row(i), cyn, D.row(i));
        auto axis = [](Array1d<float>& a, int M, double from, double to) {
            double v = float(from);
            const double step = (to - v) / (M - 1);
            for (int i = 1; i <= M; ++i, v += step) a[i] = float(v);
        };
        axis(F.xaxis, Mx, xmin, xmax);
        axis(F.yaxis, My, ymin, ymax);
        F.maximum = 0;
        std::vector<double> yt(size_t(cxn) + 1), y2(size_t(cxn) + 1);
        for (int i = 1; i <= Mx; ++i) {
            for (int j = 1; j <= My; ++j) {
                double X = F.xaxis[i], Y = F.yaxis[j], qx, qy;
                if (P == 1) {
                    // The direction to the point (X, Y) on a plane at distance 1, normalised. X =
                    // 1 and Y = 0 give qx = 0.707 k, which is 45 degrees.
                    const double M = std::sqrt(1 + X * X + Y * Y);
                    qx = k * X / M;
                    qy = k * Y / M;
                } else if (P == 0) {
                    // Avoids 0 / 0 below; the shift is far too small to change the value.
                    if (X == 0 && Y == 0) X = 1.000000013351432e-10;
                    // X and Y are components of one deflection angle th, so the direction is kept
                    // and the length becomes sin(th). X = 30 and Y = 0 give qx = 0.5 k. From 90
                    // degrees on, a huge wavenumber makes the range test below fail and the
                    // intensity is 0.
                    const double th = std::sqrt(X * X + Y * Y);
                    if (th < 90) {
                        qx = std::sin(kPi * th / 180) * k * X / th;
                        qy = std::sin(kPi * th / 180) * k * Y / th;
                    } else {
                        qx = qy = 1e50;
                    }
                } else {
                    qx = k * X;
                    qy = k * Y;
                }
                double value = 0;
                // Points outside the block keep the value 0; the spline is never extrapolated.
                if (KX[1] <= qx && qx <= KX[size_t(cxn)] && KY[1] <= qy && qy <= KY[size_t(cyn)]) {
                    for (int r = 1; r <= cxn; ++r) yt[size_t(r)] = Splint(KY.data(), W.row(r), D.row(r), cyn, qy);
                    Spline(KX.data(), yt.data(), cxn, y2.data());
                    value = Splint(KX.data(), yt.data(), y2.data(), cxn, qx);
                }
                F.intensity[i][j] = float(value);
                F.maximum = std::max(F.maximum, value);
            }
        }
        F.xlo = 1;
        F.xhi = Mx;
        F.ylo = 1;
        F.yhi = My;
    }
    lprintf("done\n");
    // Sum of the z flux over the spectrum times the area of one k cell, divided by (2 pi) squared.
    power = powerSum * dkx * dky * 0.25 / (kPi * kPi);
    // Reset first, so that they are 0 and not left from an earlier run when no power was found.
    errE = errH = errEH = 0;
    lprintf("Psum=%.14g\n", power);
    if (power > 0) {
        // The transversality sums are per plane wave; compare like with like.
        const double scale = dkx * dky * 0.25 / (kPi * kPi);
        errE = eE * scale / power;
        errH = eH * scale / power;
        errEH = eEH * scale / power;
        lprintf("FF vectorial error=%.2g,%.2g,%.2g\n", errE, errH, errEH);
    }
}

// ---- peak widths --------------------------------------------------------------------

double wgPeakWidth(const Array1d<float>& x, const Array1d<float>& v, int first, int last, double level)
{
    // Width of the highest peak of v at level times its maximum. From the peak it walks outwards
    // to the first sample below the threshold on each side, so lobes further out are ignored. An
    // empty range gives 0.
    if (last < first) return 0;
    // The search starts from the middle and moves only to strictly larger values, so a flat curve
    // keeps its middle as the peak.
    int m = (first + last) / 2;
    for (int i = first; i <= last; ++i)
        if (v[i] > v[m]) m = i;
    // A negative peak lies below its own threshold, so both walks stop at m and the result is 0.
    const double t = double(v[m]) * level;
    int r = m;
    while (r <= last && !(v[r] < t)) ++r;
    int l = m;
    while (l >= first && !(v[l] < t)) --l;
    // No crossing inside the range on a side: the width is not measurable.
    if (r > last || l < first || r == m || l == m) return 0;
    // Equal neighbours would make the interpolation below divide by zero.
    if (float(v[r] - v[r - 1]) == 0.0f || float(v[l] - v[l + 1]) == 0.0f) return 0;
    // The crossing is interpolated linearly between the last sample above the threshold and the
    // first below. Values 0, 2, 10, 2, 0 at x = 0 to 4 and level 0.5 give the threshold 5,
    // crossings at 2.625 and 1.375 and the width 1.25.
    const double xr = x[r - 1] + (t - v[r - 1]) * (double(x[r]) - x[r - 1]) / (double(v[r]) - v[r - 1]);
    const double xl = x[l + 1] + (t - v[l + 1]) * (double(x[l]) - x[l + 1]) / (double(v[l]) - v[l + 1]);
    return xr - xl;
}

// Measures the widths on two cuts through the strongest line in each direction, not through the
// single highest point. buildFarField must have filled the intensity and the index bounds; with
// empty bounds the widths stay as they are.
void wgFFProfile::CalcPeakWidths(int type)
{
    const double level = type == 1 ? 0.3678794423162496 : type == 2 ? 0.13533528504859077 : 0.5;
    if (xhi < xlo || yhi < ylo) return;
    // Returns the index, along x or along y, of the line with the largest summed intensity. If no
    // sum is above 0 it returns the first index.
    auto strongest = [&](bool alongX) {
        int best = alongX ? xlo : ylo;
        double bestSum = 0;
        const int a0 = alongX ? xlo : ylo, a1 = alongX ? xhi : yhi;
        const int b0 = alongX ? ylo : xlo, b1 = alongX ? yhi : xhi;
        for (int a = a0; a <= a1; ++a) {
            double s = 0;
            for (int b = b0; b <= b1; ++b) s += alongX ? intensity[a][b] : intensity[b][a];
            if (s > bestSum) {
                bestSum = s;
                best = a;
            }
        }
        return best;
    };
    // row is an x index: the cut at this x runs along y and gives the vertical width. col below is
    // a y index and gives the horizontal one.
    const int row = strongest(true);
    // The cut has the index range of the axis, as wgPeakWidth uses one index for both.
    Array1d<float> cut(ylo, yhi);
    for (int j = ylo; j <= yhi; ++j) cut[j] = intensity[row][j];
    vpeakwidth = wgPeakWidth(yaxis, cut, ylo, yhi, level);
    const int col = strongest(false);
    Array1d<float> cutx(xlo, xhi);
    for (int i = xlo; i <= xhi; ++i) cutx[i] = intensity[i][col];
    hpeakwidth = wgPeakWidth(xaxis, cutx, xlo, xhi, level);
}

// Far field of a single profile in one call, with a calculator that lives only for this call. F is
// complete only if no error is pending afterwards.
void wgCalcFarField(wgVMProfile& p, const wgFSoptions& o, wgFFProfile& F)
{
    auto calc = std::make_unique<wgFreeSpaceCalc>();
    calc->SetVMPlist({&p}, {cx(1, 0)});
    calc->options = o;
    if (zrerr()) return;
    calc->Update(nullptr);
    if (zrerr()) return;
    // No field at a distance is asked for, so L is not used.
    calc->buildFarField(F, 0, nullptr);
    if (!zrerr() && calc->built) F.CalcPeakWidths(o.peakwidthtype);
}

// ---- the far-field calculator of the windows ------------------------------------------

zrClassInfo wgFFCalculator::cinfo_wgFFCalculator("wgFFCalculator", &Updatable::cinfo_Updatable, nullptr,
                                                 wgFFCalculator::CreateObject);

ZRObject* wgFFCalculator::CreateObject() { return new wgFFCalculator; }

zrClassInfo* wgFFCalculator::getClassInfo() const { return &cinfo_wgFFCalculator; }

// The transform object is made at once, so its options can be set before the first update.
wgFFCalculator::wgFFCalculator() : calc(new wgFreeSpaceCalc) {}

wgFFCalculator::~wgFFCalculator() = default;

// The transform is declared as a child for its own inputs, and the projection settings are added
// here. A change of plot range thus shows in this object's checksum and not in that of the
// transform.
void wgFFCalculator::OnDeclareChildren(DepTreeEvent& event)
{
    event.DeclareChild(calc.get());
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    const wgFSoptions& o = calc->options;
    c->Append(int(o.projection));
    c->Append(int(o.nffxsize));
    c->Append(int(o.nffysize));
    c->Append(double(o.ffxmin));
    c->Append(double(o.ffxmax));
    c->Append(double(o.ffymin));
    c->Append(double(o.ffymax));
}

void wgFFCalculator::OnEvaluate()
{
    // The transform must be up to date first, as buildFarField only reads the spectrum. Peak
    // widths are not computed here; they stay at the 0 set by Alloc until CalcPeakWidths is
    // called.
    calc->Update(nullptr);
    if (zrerr()) return;
    calc->buildFarField(farField, distance, output);
}
