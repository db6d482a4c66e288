/*
 * Turns the mode amplitudes of a waveguide section into field pictures: a cross-section at one z,
 * a z sequence at one point, and averaged line profiles. Each builder takes the list's active
 * modes, propagates the forward and backward amplitudes with the modes' complex propagation
 * constants, and sums the stored mode profiles weighted by the results. Modes, profiles and
 * amplitudes are matched purely by position, so the amplitude vectors must be as long as the
 * active list, in its order. The line profiles reuse the cross-section builder and then average
 * over one direction. Work stops early once the global error state is set, so outputs may then be
 * partly filled.
 */
#include "tessolan/propagation/svprofiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svfielddata.h"
#include "zrcore/base/zrerror.h"

using cx = std::complex<double>;

namespace {

// exp(t), 0 once the real part is -100 or less; with cut, a real part
// above 7 is taken as 7 (the imaginary part kept).
cx Factor(cx t, bool cut)
{
    if (t.real() <= -100) return 0;
    // The limit e^7 is about 1097. The cross-section builder asks for it; the z sequence builder
    // does not, so its growing modes follow the true exponential.
    if (cut && t.real() > 7) t = cx(7, t.imag());
    return std::exp(t);
}

// Nearest index of v on n intervals from lo to hi, halves going up; -1
// outside 0..n.
int NearestIndex(double v, double lo, double hi, int n)
{
    // A grid of no intervals has a single point, which only an exact match finds.
    if (n <= 0) return v == lo ? 0 : -1;
    const double step = (hi - lo) / n;
    if (step == 0) return -1;
    // With n = 4 from 0 to 2 the step is 0.5: v = 0.75 gives floor(1.5 + 0.5) = 2. Half a step
    // below the grid still counts as index 0 (-0.25 gives 0), but half a step above it does not
    // (2.25 gives 5, so -1).
    const double k = std::floor((v - lo) / step + 0.5);
    // Written as a negated condition so that a NaN also ends here instead of reaching the
    // conversion to int.
    if (!(k >= 0 && k <= n)) return -1;
    return int(k);
}

// The active modes and their profiles (null when a mode has none).
void ActiveProfiles(wgEVlistImpl* list, Array1d<wgEval*>& modes, std::vector<wgVMProfile*>& profiles)
{
    // The mode array is fetched again here, so callers that sized anything by an earlier fetch
    // compare the counts afterwards.
    list->getActiveEVs(modes);
    const int n = modes.alloced() ? modes.get_dim() : 0;
    profiles.assign(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) profiles[size_t(i)] = modes[modes.get_lbd() + i]->profile.Profile();
}

int ModeCount(const Array1d<wgEval*>& modes) { return modes.alloced() ? modes.get_dim() : 0; }

// Value of stored component c at column j of a mode line.
inline cx LineValue(const wgVMPLine& line, const wgVMProfile& p, int c, int j)
{
    const double re = line.re[c][j];
    // A profile that is not complex stores one real number per component; imagFlags tells whether
    // that number is the imaginary or the real part.
    if (p.isComplex) return {re, double(line.im[c][j])};
    return p.imagFlags[c] ? cx(0, re) : cx(re, 0);
}

}  // namespace

// Fills F and B with the amplitudes at z and, unless only amplitudes are wanted, out with the
// summed field on grid. Clf holds the forward amplitudes at z = 0 and Crb the backward ones at z =
// L, so each is carried from the end where it is known. Mode profiles are sampled at the nearest
// grid point, not interpolated, so grid may differ from the modes' own grids.
void buildXYprofile(wgVMProfile& out, const wgProfileGrid& grid, Vector<cx>& F, Vector<cx>& B, wgEVlistImpl* list,
                    double L, const Vector<cx>& Clf, const Vector<cx>& Crb, int type, double z)
{
    if (zrerr()) return;
    if (wgDebugLevel & 128) {
        lprintf("entering buildXYprofile\n");
        LogVector(Clf, "Clf");
        LogVector(Crb, "Crb");
    }
    if (!list) {
        CodeError("buildXYprofile 4\n", "svutils", __LINE__);
        return;
    }
    // Amplitudes need only the propagation constants, so the profiles are brought up to date only
    // for the field types.
    if (type != SV_FIELD_AMPLITUDES) list->profiles.Update(nullptr);
    if (zrerr()) return;
    Array1d<wgEval*> modes;
    list->getActiveEVs(modes);
    const int n = ModeCount(modes);
    if (n != Clf.size() || n != Crb.size()) {
        CodeError("buildXYprofile 4\n", "svutils", __LINE__);
        return;
    }
    F.alloc(n);
    B.alloc(n);
    const cx I(0, 1);
    for (int i = 1; i <= n; ++i) {
        const cx beta = modes[modes.get_lbd() + i - 1]->GetBetaWithLoss();
        F[i] = Clf[i] * Factor(I * beta * z, true);
        // The backward wave has travelled L - z from the right end: at z = L the factor is 1 and B
        // equals Crb, just as F equals Clf at z = 0.
        B[i] = Crb[i] * Factor(I * beta * (L - z), true);
    }
    // From here on out is written; an amplitudes-only call leaves it as it was.
    if (type == SV_FIELD_AMPLITUDES) return;

    list->profiles.Update(nullptr);
    if (zrerr()) return;
    std::vector<wgVMProfile*> profiles;
    ActiveProfiles(list, modes, profiles);
    // F and B are indexed by mode below, so a list whose length changed during the update cannot
    // be used with them.
    if (ModeCount(modes) != n) {
        CodeError("buildXYprofile 4\n", "svutils", __LINE__);
        return;
    }
    out.SetGrid(grid, true);
    if (zrerr()) return;
    // The modes are added into the output lines, so these have to start from zero.
    out.Zero(false);
    if (zrerr()) return;
    out.components = 0;
    out.bidirectional = false;
    // The descriptive data come from the first mode alone; without a mode or its profile, out
    // keeps no components until the end of the build.
    if (n > 0 && profiles[0]) {
        const wgVMProfile& first = *profiles[0];
        out.lambda = first.lambda;
        out.components = first.components;
        out.dimension = first.dimension;
        out.solverId = first.solverId;
        out.guideWidth = first.guideWidth;
        out.guideHeight = first.guideHeight;
        if (first.grid == grid) {
            out.pmlXlo = first.pmlXlo;
            out.pmlXhi = first.pmlXhi;
            out.pmlYlo = first.pmlYlo;
            out.pmlYhi = first.pmlYhi;
        }
    }
    const double dxo = grid.nx > 0 ? (grid.xmax - grid.xmin) / grid.nx : 0;
    const double dyo = grid.ny > 0 ? (grid.ymax - grid.ymin) / grid.ny : 0;
    // Nearest mode-grid rows and columns of every output point, per mode.
    const size_t nm = static_cast<size_t>(n);
    std::vector<std::vector<int>> ix(nm), iy(nm);
    std::vector<cx> A(nm), Ap(nm);
    for (int j = 0; j < n; ++j) {
        const cx f = F[j + 1], b = B[j + 1];
        // With f = 1 and b = 0.25 the total has A = 1.25 and A' = 0.75. The backward branch gives
        // A = -0.25 and A' = 0.25, so by this sign convention the total is the forward field minus
        // the backward field. The z sequence builder uses the same signs.
        if (type == SV_FIELD_TOTAL) {
            A[size_t(j)] = f + b;
            Ap[size_t(j)] = f - b;
        } else if (type == SV_FIELD_FWD) {
            A[size_t(j)] = Ap[size_t(j)] = f;
        } else {
            A[size_t(j)] = -b;
            Ap[size_t(j)] = b;
        }
        wgVMProfile* p = profiles[size_t(j)];
        // The index tables of a mode without a profile stay empty, which is how the summing loop
        // recognises it.
        if (!p || !p->allocated) continue;
        const wgProfileGrid& g = p->grid;
        ix[size_t(j)].resize(size_t(grid.nx) + 1);
        iy[size_t(j)].resize(size_t(grid.ny) + 1);
        // Rows and columns are looked up independently, so nx + ny + 2 searches per mode serve all
        // the output points.
        for (int k = 0; k <= grid.nx; ++k)
            ix[size_t(j)][size_t(k)] = NearestIndex(grid.xmin + k * dxo, g.xmin, g.xmax, g.nx);
        for (int l = 0; l <= grid.ny; ++l)
            iy[size_t(j)][size_t(l)] = NearestIndex(grid.ymin + l * dyo, g.ymin, g.ymax, g.ny);
    }
    // E transverse and Hz follow A, Ez and H transverse follow A'.
    static const bool followsA[6] = {true, true, false, false, false, true};
    wgVMPLine o, m;
    for (int k = 0; k <= grid.nx; ++k) {
        out.GetStoredLine(o, k);
        if (zrerr()) return;
        for (int j = 0; j < n; ++j) {
            wgVMProfile* p = profiles[size_t(j)];
            if (ix[size_t(j)].empty()) continue;
            const int mk = ix[size_t(j)][size_t(k)];
            // This output row lies outside the mode's window; the mode adds nothing there.
            if (mk < 0) continue;
            p->GetLine(m, mk);
            if (zrerr()) return;
            const std::vector<int>& cols = iy[size_t(j)];
            for (int c = 0; c < 6; ++c) {
                const cx amp = followsA[c] ? A[size_t(j)] : Ap[size_t(j)];
                if (amp == cx(0)) continue;
                float* ore = o.re[c];
                float* oim = o.im[c];
                for (int l = 0; l <= grid.ny; ++l) {
                    const int ml = cols[size_t(l)];
                    if (ml < 0 || ml >= m.size) continue;
                    const cx v = LineValue(m, *p, c, ml) * amp;
                    ore[l] += float(v.real());
                    oim[l] += float(v.imag());
                }
            }
            // Array 6 is not weighted by an amplitude, so it is copied from the first mode instead
            // of summed. It stays zero where that mode has no profile or does not reach.
            if (j == 0) {
                for (int l = 0; l <= grid.ny; ++l) {
                    const int ml = cols[size_t(l)];
                    if (ml < 0 || ml >= m.size) continue;
                    o.re[6][l] = m.re[6][ml];
                    o.im[6][l] = p->isComplex ? m.im[6][ml] : 0.0f;
                }
            }
            m.release();
        }
        o.release();
    }
    // Replaces the set copied from the first mode, since the sum has written all six field
    // components.
    out.components = WG_CPT_ALL;
}

// Samples the field at one point (x, y) for count positions z0, z0 + dz and so on, into three
// tables: total, forward and backward. Rows are samples, columns the SV_ZS_ quantities, both
// 1-based. Both Clf and Cb0 are amplitudes at z = 0, unlike the cross-section builder, which takes
// the backward ones at the far end.
void buildZseqinXY(Array2d<cx>& total, Array2d<cx>& fwd, Array2d<cx>& bwd, wgEVlistImpl* list, double a,
                   const Vector<cx>& Clf, const Vector<cx>& Cb0, double z0, int count, double dz, double x, double y,
                   const cx epsStart[3], const cx epsEnd[3])
{
    if (zrerr()) return;
    if (!list) {
        CodeError("buildZseqinXY 4\n", "svutils", __LINE__);
        return;
    }
    Array1d<wgEval*> modes;
    list->getActiveEVs(modes);
    const int n = ModeCount(modes);
    if (n != Clf.size() || n != Cb0.size() || count < 1) {
        CodeError("buildZseqinXY 4\n", "svutils", __LINE__);
        return;
    }
    if (count > kSVMaxZSamples) {
        zrerr().set("too many z samples (at most %d)\n", kSVMaxZSamples);
        return;
    }
    Array2d<cx> FF, BB;
    FF.alloc(1, n, 1, count);
    BB.alloc(1, n, 1, count);
    Array2d<cx>* tables[3] = {&total, &fwd, &bwd};
    for (Array2d<cx>* t : tables) {
        t->alloc(1, count, 1, SV_ZS_COUNT);
        for (int j = 1; j <= count; ++j)
            for (int c = 1; c <= SV_ZS_COUNT; ++c) (*t)[j][c] = 0;
    }
    const cx I(0, 1);
    for (int i = 1; i <= n; ++i) {
        const cx beta = modes[modes.get_lbd() + i - 1]->GetBetaWithLoss();
        for (int j = 1; j <= count; ++j) {
            const double zj = z0 + (j - 1) * dz;
            FF[i][j] = Clf[i] * Factor(I * beta * zj, false);
            // The backward wave runs against z, hence the minus sign. For beta = 2 + 0.1i and z =
            // 10 the forward magnitude is e^-1, about 0.37, and the backward one e^1, about 2.72:
            // a lossy mode's backward part grows with z.
            BB[i][j] = Cb0[i] * Factor(-I * beta * zj, false);
        }
    }
    list->profiles.Update(nullptr);
    if (zrerr()) return;
    std::vector<wgVMProfile*> profiles;
    ActiveProfiles(list, modes, profiles);
    if (ModeCount(modes) != n) {
        CodeError("buildZseqinXY 4\n", "svutils", __LINE__);
        return;
    }
    // The permittivity along the samples does not depend on the modes.
    std::vector<std::array<cx, 3>> eps(size_t(count) + 1);
    for (int j = 1; j <= count; ++j) {
        const double zj = z0 + (j - 1) * dz;
        // The permittivity runs linearly from epsStart at z = 0 to epsEnd at z = a; with a = 4,
        // the sample at z = 1 takes a quarter of the change. The fraction is not clamped, so
        // samples beyond a extrapolate, and a = 0 uses epsStart throughout.
        const double f = a != 0 ? zj / a : 0;
        for (int d = 0; d < 3; ++d) eps[size_t(j)][size_t(d)] = epsStart[d] + f * (epsEnd[d] - epsStart[d]);
    }
    // Products of fields do not add up mode by mode, so power flow and intensity are recomputed
    // from the summed components of the row, overwriting the earlier values.
    auto derive = [&](Array2d<cx>& t, int j) {
        Array1d<cx>& r = t[j];
        const cx ex = r[SV_ZS_EX], ey = r[SV_ZS_EY], ez = r[SV_ZS_EZ];
        const cx hx = r[SV_ZS_HX], hy = r[SV_ZS_HY], hz = r[SV_ZS_HZ];
        r[SV_ZS_PX] = ey * std::conj(hz) - ez * std::conj(hy);
        r[SV_ZS_PY] = ez * std::conj(hx) - ex * std::conj(hz);
        r[SV_ZS_PZ] = ex * std::conj(hy) - ey * std::conj(hx);
        const std::array<cx, 3>& e = eps[size_t(j)];
        r[SV_ZS_INTENSITY] = 314.15926536 * (std::norm(hx) + std::norm(hy) + std::norm(hz)) +
                             0.002213546955 * (e[0] * std::norm(ex) + e[1] * std::norm(ey) + e[2] * std::norm(ez));
        r[SV_ZS_REFXX] = std::sqrt(e[0]);
        r[SV_ZS_REFYY] = std::sqrt(e[1]);
        r[SV_ZS_REFZZ] = std::sqrt(e[2]);
    };
    wgVMPLine line;
    for (int i = 1; i <= n; ++i) {
        // A stop request leaves the tables with the modes summed so far; the derived columns match
        // them because they are refreshed after each mode.
        if (wgRunStep()) return;
        wgVMProfile* p = profiles[size_t(i - 1)];
        bool inside = false;
        cx v[6];
        if (p && p->allocated) {
            const wgProfileGrid& g = p->grid;
            // Here x and y are offsets from the centre of the mode's window, not positions on its
            // grid.
            const int xi = NearestIndex((g.xmin + g.xmax) / 2 + x, g.xmin, g.xmax, g.nx);
            const int yi = NearestIndex((g.ymin + g.ymax) / 2 + y, g.ymin, g.ymax, g.ny);
            if (xi >= 0 && yi >= 0) {
                p->GetLine(line, xi);
                if (zrerr()) return;
                if (yi < line.size) {
                    inside = true;
                    for (int c = 0; c < 6; ++c) v[c] = LineValue(line, *p, c, yi);
                }
                line.release();
            }
        }
        for (int j = 1; j <= count; ++j) {
            if (inside) {
                const cx f = FF[i][j], b = BB[i][j];
                for (int c = 0; c < 6; ++c) {
                    const bool followsA = c < 2 || c == 5;  // Ex, Ey, Hz
                    // Table columns are one above the component index, as c is 0-based and the
                    // columns start at 1.
                    total[j][c + 1] += v[c] * (followsA ? f + b : f - b);
                    fwd[j][c + 1] += v[c] * f;
                    bwd[j][c + 1] += v[c] * (followsA ? -b : b);
                }
            }
            for (Array2d<cx>* t : tables) derive(*t, j);
        }
    }
    // Without modes the loop above never runs, yet the refractive index columns still have to be
    // filled.
    if (n == 0)
        for (int j = 1; j <= count; ++j)
            for (Array2d<cx>* t : tables) derive(*t, j);
}

// Builds the cross-section at z and reduces it to a line: along x for direction 1, along y
// otherwise. With cut, the line is taken at one position instead of being averaged over the whole
// window. Returns the number of arrays filled, 0 on failure.
int BuildSectionVZprofile(Array1d<float>& out, Array1d<float>& out2, wgEVlistImpl* list, double L,
                          const Vector<cx>& Clf, const Vector<cx>& Crb, uint32_t code, int type, int direction,
                          bool cut, double cutOffset, double z)
{
    if (zrerr() || !list || !list->GetWGuide()) return 0;
    wgVMProfile work;
    wgProfileGrid g =
        wgGetProfileGrid(*list->GetWGuide(), list->GetSolverParms(), list->mlp.nx.GetValue(), list->mlp.ny.GetValue());
    if (cut) {
        if (direction == 1) {
            // One interval with equal ends puts both columns on the same y, so the averaging that
            // follows returns the value at the cut itself.
            g.ny = 1;
            g.ymin = g.ymax = (g.ymax - g.ymin) / 2 + cutOffset;
        } else {
            g.nx = 1;
            g.xmin = g.xmax = (g.xmax - g.xmin) / 2 + cutOffset;
        }
    }
    Vector<cx> F, B;
    buildXYprofile(work, g, F, B, list, L, Clf, Crb, type, z);
    if (zrerr()) return 0;
    return AverageProfile(out, out2, work, code, direction);
}

// Averages A over its second index for direction 1, over its first otherwise, by the trapezoidal
// rule: the two end samples count half. Values 2, 4, 6 give (0.5 * (2 + 6) + 4) / 2 = 4. The
// result is indexed from 0 whatever the bounds of A.
bool AverageProfile2D(Array1d<float>& out, const Array2d<float>& A, int direction)
{
    if (zrerr() || !A.alloced()) return false;
    const int X = A.get_ubd1() - A.get_lbd1(), Y = A.get_ubd2() - A.get_lbd2();
    const int r0 = A.get_lbd1(), c0 = A.get_lbd2();
    if (direction == 1) {
        if (X == 0) {
            lprintf("x dimendion of XZprofile is zero. No profile created\n");
            return false;
        }
        out.alloc(0, X);
        for (int i = 0; i <= X; ++i) {
            const Array1d<float>& row = A[r0 + i];
            double s;
            // A single sample has no interval to divide by and is taken as it is.
            if (Y == 0) {
                s = row[c0];
            } else {
                s = 0.5 * (double(row[c0]) + double(row[c0 + Y]));
                for (int j = 1; j < Y; ++j) s += row[c0 + j];
                s /= Y;
            }
            out[i] = float(s);
        }
    } else {
        if (Y == 0) {
            lprintf("y dimendion of YZprofile is zero. No profile created\n");
            return false;
        }
        out.alloc(0, Y);
        for (int j = 0; j <= Y; ++j) {
            double s;
            if (X == 0) {
                s = A[r0][c0 + j];
            } else {
                s = 0.5 * (double(A[r0][c0 + j]) + double(A[r0 + X][c0 + j]));
                for (int i = 1; i < X; ++i) s += A[r0 + i][c0 + j];
                s /= X;
            }
            out[j] = float(s);
        }
    }
    return true;
}

// Returns how many arrays were filled. A request for the real part of anything but the energy also
// yields the imaginary part in out2, for a result of 2; other requests leave out2 alone and return
// 1.
int AverageProfile(Array1d<float>& out, Array1d<float>& out2, wgVMProfile& profile, uint32_t code, int direction)
{
    Array2d<float> a;
    profile.MakeArray(a, code, true, nullptr, nullptr, false);
    if (zrerr()) return 0;
    if (!AverageProfile2D(out, a, direction)) return 0;
    // The low nine bits of code select the quantity, the two bits 0x600 the part; the second pass
    // keeps the quantity and exchanges the part.
    const uint32_t q = code & 0x1FF, part = code & 0x600;
    if (q == WG_QTY_ENERGY || part != WG_PART_REAL) return 1;
    profile.MakeArray(a, q | WG_PART_IMAG, true, nullptr, nullptr, false);
    if (zrerr()) return 0;
    return AverageProfile2D(out2, a, direction) ? 2 : 0;
}

// Mode 1 widens the range mn..mx by the values of v, so repeated calls gather a common range; w is
// ignored. Other modes treat v and w as real and imaginary parts and widen mx by the squared
// magnitude, with mn fixed at 0.
void GetProfileRange(float& mn, float& mx, const Array1d<float>& v, const Array1d<float>& w, int mode)
{
    if (!v.alloced()) return;
    if (mode == 1) {
        for (int i = v.get_lbd(); i <= v.get_ubd(); ++i) {
            const float x = v[i];
            // A minimum above the maximum marks a range that is still empty, such as the 0 and -1
            // set by svZProfileStarts.
            if (mn > mx) {
                mn = mx = x;
            } else {
                mn = std::min(mn, x);
                mx = std::max(mx, x);
            }
        }
        return;
    }
    mn = 0;
    for (int i = v.get_lbd(); i <= v.get_ubd(); ++i) {
        // Samples that w does not cover count as purely real; v = 3 with w = 4 gives 25, without w
        // it gives 9.
        const float b = w.alloced() && i >= w.get_lbd() && i <= w.get_ubd() ? w[i] : 0.0f;
        const float s = v[i] * v[i] + b * b;
        if (mx < 0 || s > mx) mx = s;
    }
}

// Blends B into A in place: x = 0 keeps A, x = 1 gives B. Both need allocated storage of the same
// kind and equal interval counts.
void MorphVmp(wgVMProfile& A, wgVMProfile& B, double x)
{
    if (zrerr()) return;
    if (A.isComplex != B.isComplex || A.grid.nx != B.grid.nx || A.grid.ny != B.grid.ny || !A.allocated ||
        !B.allocated) {
        CodeError("MorphVmp", "svutils", __LINE__);
        return;
    }
    // Rows of half-stored (symmetric) storage are not the grid's rows.
    A.Unfold(true, true);
    if (zrerr()) return;
    const float w = float(x);
    auto mix = [w](double a, double b) { return w * b + (1 - w) * a; };
    // The window limits are blended like the field, so values are mixed by grid index, not by
    // position: with x = 0.25, limits 2 and 6 become 3.
    A.grid.xmin = mix(A.grid.xmin, B.grid.xmin);
    A.grid.xmax = mix(A.grid.xmax, B.grid.xmax);
    A.grid.ymin = mix(A.grid.ymin, B.grid.ymin);
    A.grid.ymax = mix(A.grid.ymax, B.grid.ymax);
    wgVMPLine la, lb;
    for (int i = 0; i <= A.storedNx(); ++i) {
        A.GetStoredLine(la, i);
        if (zrerr()) return;
        // A is written through its stored lines, which match the grid rows once unfolded. B is not
        // unfolded and is read by grid row.
        B.GetLine(lb, i);
        if (zrerr()) return;
        const int n = std::min(la.size, lb.size);
        // Only the six field components are blended; array 6 keeps the values of A.
        for (int c = 0; c < 6; ++c)
            for (int j = 0; j < n; ++j) {
                la.re[c][j] = w * lb.re[c][j] + (1 - w) * la.re[c][j];
                if (A.isComplex) la.im[c][j] = w * lb.im[c][j] + (1 - w) * la.im[c][j];
            }
        la.release();
        lb.release();
    }
}

// Turns a into (1 - x) a + x b, element by element over the bounds of a; b must cover those
// indices.
void MorphComplexArray(Array1d<cx>& a, const Array1d<cx>& b, double x)
{
    if (!a.alloced()) return;
    for (int i = a.get_lbd(); i <= a.get_ubd(); ++i) a[i] = (1 - x) * a[i] + x * b[i];
}

// Prepares a z profile: resets the range to empty and tells whether there is anything to sample. A
// zero length is refused silently, a count below 1 with a log line, and too many samples with an
// error that stops later steps.
bool svZProfileStarts(float& rmin, float& rmax, double L, int n, int direction)
{
    rmin = 0;
    rmax = -1;
    if (L == 0 || zrerr()) return false;
    if (n <= 0) {
        lprintf(direction == 1 ? "z dimendion of XZprofile is zero. No profile plotted\n"
                               : "z dimendion of YZprofile is zero. No profile plotted\n");
        return false;
    }
    if (n > kSVMaxZSamples) {
        zrerr().set("too many z samples (at most %d)\n", kSVMaxZSamples);
        return false;
    }
    return true;
}

void svLogVZentry(const char* what, const Vector<cx>& Clf, const Vector<cx>& Crb)
{
    if (!(wgDebugLevel & 0x80)) return;
    lprintf("entering %s\n", what);
    LogVector(Clf, "Clf");
    LogVector(Crb, "Crb");
}
