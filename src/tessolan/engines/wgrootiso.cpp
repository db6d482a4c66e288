/*
 * Finds modes as zeros of tracked singular values of an engine's matrix W, one symmetry class at a
 * time. SVDfindroots takes three sampled states, looks for sign changes between the first two, and
 * has SVDrefineRoot narrow each one with matrices built through wgBuildClasses. A root at a sample
 * becomes a mode by way of ModeFromState and wgInsertMode; a root inside makes the search split
 * there and recurse, so that the root becomes a sample itself. The class's slot of the shared
 * matrix set is scratch space throughout, overwritten by projections and builds alike. Debug
 * tracing goes through one mutex-guarded file.
 */
#include "tessolan/engines/wgrootiso.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/platform/zrfolders.h"

void wgStampFromEngineGuide(wgEval& mode, wgCalcEngine& e);

// ---------------------------------------------------------------- trace

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};

// Held while traceFile is opened, written or closed, so threads that trace at the same time cannot
// open it twice or use a closed handle.
std::mutex traceMutex;
std::unique_ptr<FILE, FileCloser> traceFile;

bool DebugTrace() { return (wgDebugLevel & 0x80) != 0; }

}  // namespace

std::string wgModeFinderTracePath()
{
    const std::string dir = zrPlatformUserCacheDir("tessolan");
    // A bare "/tessolan" counts as no cache folder, like an empty result, so the trace never lands
    // directly under the file system root.
    if (dir.empty() || dir == "/tessolan") return std::string();
    return dir + "/modefinder-trace.txt";
}

void wgCloseModeFinderTrace()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    traceFile.reset();
}

void ModeFinderTrace(int kind, const char* format, ...)
{
    (void)kind;
    if (!DebugTrace()) return;
    // A longer message is cut to 511 characters; vsnprintf still terminates it. The text is
    // formatted before the lock is taken, which keeps the locked part short.
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        // Opened at the first traced line. If the folder or the file cannot be had, traceFile
        // stays null, the line still goes to lprintf, and the next line tries again.
        if (!traceFile) {
            const std::string path = wgModeFinderTracePath();
            if (!path.empty()) {
                const std::string dir = path.substr(0, path.rfind('/'));
                // A private folder, and no symbolic link followed at the
                // file itself: another user cannot redirect the trace.
                if (zrPlatformEnsurePrivateDir(dir.c_str()))
                    traceFile.reset(zrPlatformOpenNoFollow(path.c_str(), "wb"));
            }
        }
        if (traceFile) {
            std::fputs(line, traceFile.get());
            // Flushed line by line, so the trace up to the last message survives if the process
            // dies.
            std::fflush(traceFile.get());
        }
    }
    // Passed as an argument, not as the format, because the finished text may contain percent
    // signs.
    lprintf("%s", line);
}

// ---------------------------------------------------------------- helpers

int wgInsertMode(std::vector<wgEval>& list, const wgEval& m, wgCalcEngine* e)
{
    // The whole list is searched for a repeat before anything is inserted. FindRootsAt relies on
    // this: both halves of a split share the sample at the split point and may each report its
    // root, yet it is filed and counted once.
    for (const wgEval& o : list)
        if (wgIsSameMode(e, o, m, true)) return -1;
    // The list runs from the largest real eigenvalue down. With 3, 2, 1 in it, a new 2.5 stops the
    // loop at i = 1 and the function returns position 2.
    size_t i = 0;
    while (i < list.size() && list[i].reval() > m.reval()) ++i;
    list.insert(list.begin() + long(i), m);
    return int(i) + 1;
}

bool wgBuildClasses(wgRCalcEngine& e, Array1d<Matrix<double>>& ws, double beta2, const Array1d<int>& sel,
                    const wgZidodParms& zp)
{
    const int ncls = sel.get_dim();
    if (ws.get_dim() != ncls) ws.alloc(1, ncls);
    int one = 0, count = 0;
    for (int i = 1; i <= ncls; ++i)
        if (sel[i]) {
            ++count;
            one = i;
        }
    e.BuildWSym(ws, beta2, sel, zp);
    if (zrerr() != 0) return false;
    if (!e.wReady && ncls == 1) {
        e.BuildW(beta2);
        if (zrerr() != 0 || !e.wReady) return false;
        ws[1] = e.work;
        return true;
    }
    // A selection with no class in it also comes here and returns true with nothing checked.
    if (!e.wReady && count != 1) {
        // Several classes: the engine reports success through the matrices.
        for (int i = 1; i <= ncls; ++i)
            if (sel[i] && ws[i].get_rows() != e.n) return false;
        return true;
    }
    if (!e.wReady) return false;
    // With a single class selected the matrix is in e.work, so it is copied to the slot where
    // callers read it.
    if (count == 1) ws[one] = e.work;
    return true;
}

// For a singular triple W v = s u, so where s is nearly zero the right vector v nearly solves W v
// = 0; that is why a column of V serves as the mode's vector. The engine's own evec is overwritten
// on the way and must be filled and marked valid before StoreInEval is called.
void ModeFromState(wgRCalcEngine& e, wgEval& mode, const wgSVDstateR& st, int index)
{
    wgSolverParms p;
    e.GetCalcParms(p);
    if (zrerr() != 0) return;
    mode.SetEval(st.x, p);
    const int n = st.V.get_rows();
    if (e.evec.size() != n) e.evec.alloc(n);
    for (int i = 1; i <= n; ++i) e.evec[i] = st.V[i][index];
    e.evecValid = true;
    e.StoreInEval(mode);
}

namespace {

Array1d<int> OneClass(int cls, int ncls)
{
    Array1d<int> sel(1, ncls);
    for (int i = 1; i <= ncls; ++i) sel[i] = i == cls ? 1 : 0;
    return sel;
}

// The ends may come in either order and count as inside.
bool Between(double lo, double v, double hi) { return (lo <= v && v <= hi) || (hi <= v && v <= lo); }
// Zero counts as differing from both signs, so a value that is exactly zero at a sample is still
// examined as a root.
bool SignsDiffer(double a, double b) { return (a <= 0 && 0 <= b) || (a >= 0 && 0 >= b); }

// The sample whose x lies between the others also has its value between.
bool Monotone(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (Between(x1, x2, x3)) return Between(y1, y2, y3);
    if (Between(x2, x1, x3)) return Between(y2, y1, y3);
    return Between(y1, y3, y2);
}

// A state with ref's vectors and the values of `from` rebuilt and
// projected on them.
wgSVDstateR ProjectedOn(const wgSVDstateR& ref, const wgSVDstateR& from, Matrix<double>& Wbuf, wgSVDscratch<double>& sc)
{
    wgSVDstateR out = ref;
    out.x = from.x;
    wgSVDRebuildW(Wbuf, from);
    wgSVDProject(out, Wbuf, sc, false);
    return out;
}

double MaxVectorDiff(const wgSVDstateR& a, const wgSVDstateR& b)
{
    double m = 0;
    const int n = std::min(a.U.get_rows(), b.U.get_rows());
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            m = std::max({m, std::fabs(a.U[i][j] - b.U[i][j]), std::fabs(a.V[i][j] - b.V[i][j])});
    return m;
}

int FindRootsAt(wgRootSearch& s, wgSVDstateR& S1, wgSVDstateR& S2, wgSVDstateR& S3, int maxRoots, int depth);

}  // namespace

// F must already be projected on G's vectors, as FindRootsAt does, or g and h would belong to
// different quantities.
int SVDrefineRoot(double& root, Array1d<Matrix<double>>& ws, int cls, int ncls, const wgSVDstateR& G,
                  const wgSVDstateR& F, wgRCalcEngine& e, int index, double tol, const wgZidodParms& zp)
{
    const Array1d<int> sel = OneClass(cls, ncls);
    if (ws.get_dim() != ncls) ws.alloc(1, ncls);
    double c = F.x, d = G.x;
    // Tolerance relative to the size of the eigenvalue (absolute below 1).
    tol *= std::max(1.0, std::fabs(G.x));
    auto rebuild = [&]() { wgSVDRebuildW(ws[cls], G); };
    auto fail = [&]() {
        ModeFinderTrace(0, "failed to find root\n");
        return 0;
    };
    // An interval shorter than the tolerance is itself the root, reported at G.x so that the
    // caller can file G's state.
    if (std::fabs(c - d) < tol) {
        root = d;
        rebuild();
        return 1;
    }
    double g = G.s[index], h = F.s[index];
    // Equal values would make the secant's divisor h - g zero; the same test follows at the end of
    // each pass.
    if (g == h) {
        rebuild();
        ModeFinderTrace(0, "W not monotonic in this interval\n");
        return fail();
    }
    int j = 0;
    double l = 1;
    wgSVDscratch<double> sc;
    for (;;) {
        // Secant step from d, scaled by the damping factor l. With d = 2, g = 1, c = 1, h = -1 and
        // l = 1 this gives m = 2 + 1 * 1 / (-2) = 1.5.
        const double m = d + l * (d - c) * g / (h - g);
        root = m;
        if (!Between(G.x, m, F.x)) {
            l /= 2;
            // l goes 1, 0.5, 0.25, 0.125; the next halving gives 0.0625 and the search gives up.
            if (l < 0.1) {
                if (j == 0) rebuild();
                return fail();
            }
            if (DebugTrace()) {
                ModeFinderTrace(0, "gone out of bounds.\n");
                ModeFinderTrace(0, "Reducing factor to %.14g\n", l);
            }
        } else {
            if (std::fabs(d - m) < tol) {
                if (std::fabs(m - G.x) < tol) {
                    if (j == 0) rebuild();
                    return 1;
                }
                if (std::fabs(m - F.x) < tol) return 2;
                if (j == 0) rebuild();
                return 3;
            }
            if (!wgBuildClasses(e, ws, e.Beta2FromEval(m), sel, zp)) return fail();
            // Projected on G's vectors again, not decomposed afresh, so that u continues the same
            // function of x as g and h.
            wgSVDstateR p = G;
            wgSVDProject(p, ws[cls], sc, false);
            const double u = p.s[index];
            if (wgRunStep()) return 0;
            if (DebugTrace()) {
                ModeFinderTrace(0, "extrapErr=%.14g ;", 0.0);
                ModeFinderTrace(0, "%d xval=%.14g Dxval=%.14g err=%.4g\n", j, m, std::fabs(d - m), u);
            } else if (wgMsgLevel > 2) {
                lprintf("*");
            }
            // Tested after the build, so a limit of 20 allows 21 builds.
            if (j >= wgRootIterLimit) {
                if (!DebugTrace() && wgMsgLevel > 2) lprintf("\n");
                ModeFinderTrace(0, "OVERRUN in 2d mode finder\n");
                return fail();
            }
            ++j;
            // A value larger than both current ones means the step overshot. c and d stay as they
            // are and a shorter step is tried; values up to 1e-8 are accepted regardless, as they
            // may be mere rounding.
            if (std::fabs(u) > 1e-8 && std::fabs(u) > std::max(std::fabs(g), std::fabs(h))) {
                l /= 2;
                if (l < 0.1) return fail();
                if (DebugTrace()) {
                    ModeFinderTrace(0, "step too large.\n");
                    ModeFinderTrace(0, "Reducing factor to %.14g\n", l);
                }
            } else {
                ModeFinderTrace(0, "step OK\n");
                c = d;
                h = g;
                d = m;
                g = u;
                l = 1;
            }
        }
        if (g == h) {
            if (j == 0) rebuild();
            ModeFinderTrace(0, "W not monotonic in this interval\n");
            return fail();
        }
    }
}

int SVDfindroots(wgRootSearch& s, wgSVDstateR& S1, wgSVDstateR& S2, wgSVDstateR& S3, int maxRoots)
{
    return FindRootsAt(s, S1, S2, S3, maxRoots, 0);
}

namespace {

// Recursion depth bound: every level halves the interval at least, so 200
// levels reach below any tolerance a double can hold.
constexpr int kMaxSplitDepth = 200;

// S1, S2 and S3 are rewritten when the interval is split, so callers pass states they can spare.
int FindRootsAt(wgRootSearch& s, wgSVDstateR& S1, wgSVDstateR& S2, wgSVDstateR& S3, int maxRoots, int depth)
{
    ModeFinderTrace(0, "finding roots in [%.14g,%.14g]\n", S1.x, S2.x);
    if (!DebugTrace() && wgMsgLevel > 2) lprintf("H");
    if (maxRoots <= 0) return 0;
    wgRCalcEngine& e = *s.engine;
    const int n = S1.s.size();
    const int cls = s.cls;
    if (s.ws->get_dim() != s.ncls) s.ws->alloc(1, s.ncls);
    Array1d<Matrix<double>>& ws = *s.ws;
    const Array1d<int> sel = OneClass(cls, s.ncls);
    wgEval templ(true);
    wgStampFromEngineGuide(templ, e);
    if (DebugTrace()) ModeFinderTrace(0, "<1,2>=%.14g;<2,3>=%.14g\n ;", MaxVectorDiff(S1, S2), MaxVectorDiff(S2, S3));
    // pending is 0 when nothing is left to resolve, the singular index when a root lies inside at
    // xr, and -1 when a refinement failed and the interval is to be halved.
    int found = 0, pending = 0;
    double xr = 0;
    Matrix<double> Wr;
    wgSVDscratch<double> sc;
    // The first pass measures on S1's vectors and the second on S2's, so each end gets a turn as
    // G, the end where a root can be filed. An interior root found in the first pass skips the
    // second, because the split examines both parts again.
    for (int dir = 1; dir <= 2 && pending <= 0; ++dir) {
        wgSVDstateR& G = dir == 1 ? S1 : S2;
        const wgSVDstateR F = ProjectedOn(G, dir == 1 ? S2 : S1, ws[cls], sc);
        const wgSVDstateR H = ProjectedOn(G, S3, ws[cls], sc);
        if (zrerr() != 0) return found;
        for (int k = 1; k <= n; ++k) {
            const double g = G.s[k], f = F.s[k];
            if (!SignsDiffer(g, f)) continue;
            if (!Monotone(G.x, g, F.x, f, H.x, H.s[k])) continue;
            ModeFinderTrace(0, "detected root for W[%d] (DIRN=%d)\n", k, dir);
            double x = 0;
            const int r = SVDrefineRoot(x, ws, cls, s.ncls, G, F, e, k, wgErrLim, *s.zp);
            if (wgRunStep()) return found;
            if (!DebugTrace() && wgMsgLevel > 2) lprintf("x");
            if (r == 0) {
                ModeFinderTrace(0, "argh, could not find approximate root!\n");
                // A failure does not displace an interior root already noted, while a later
                // interior root replaces the -1.
                if (pending <= 0) pending = -1;
            } else if (r == 1) {
                ModeFromState(e, templ, G, k);
                if (zrerr() != 0) return found;
                templ.profile.nx = s.nx;
                templ.profile.ny = s.ny;
                if (wgInsertMode(*s.modes, templ, &e) > 0) {
                    ModeFinderTrace(0, "FOUND MODE IN [%2d/%2d] AT: %.14g\n", cls, k, G.x);
                    if (s.record && s.recorded) {
                        wgSVDstateR copy = G;
                        copy.rootIndex = k;
                        s.recorded->push_back(copy);
                    }
                    ++found;
                    if (!DebugTrace() && wgMsgLevel > 2) lprintf("o");
                    if (found >= maxRoots) {
                        ModeFinderTrace(0, "SVDfindroots found %d END\n", found);
                        return found;
                    }
                }
            } else if (r == 2) {
                ModeFinderTrace(0, "Found mode at approximate posn. ignoring\n");
            } else {
                pending = k;
                xr = x;
                // Copied because refining the remaining indices overwrites ws[cls].
                Wr = ws[cls];
            }
        }
    }
    if (pending == 0) {
        ModeFinderTrace(0, "SVDfindroots found %d END\n", found);
        return found;
    }
    if (depth >= kMaxSplitDepth) {
        ModeFinderTrace(0, "SVDfindroots: split depth exhausted\n");
        return found;
    }
    wgSVDstateR M;
    Vector<double>& change = *s.change;
    if (pending < 0) {
        ModeFinderTrace(0, "halving interval...\n");
        // M.x is set before the extrapolation, which has no other way to learn the target value.
        // The predicted vectors then give wgSVDUpdate a starting point to track from.
        M.x = (S1.x + S2.x) / 2;
        wgSVDExtrapolate(M, S1, S2);
        if (!wgBuildClasses(e, ws, e.Beta2FromEval(M.x), sel, *s.zp)) return found;
        wgSVDUpdate(M, change, ws[cls], sc);
    } else {
        M.x = xr;
        wgSVDExtrapolate(M, S1, S2);
        wgSVDUpdate(M, change, Wr, sc);
    }
    if (zrerr() != 0) return 0;
    // The three samples re-expressed in M's basis (order and signs).
    for (wgSVDstateR* st : {&S1, &S2, &S3}) {
        wgSVDstateR t;
        t.U = M.U;
        t.V = M.V;
        t.s = st->s;
        t.x = st->x;
        t.tracked = true;
        t.rootIndex = st->rootIndex;
        wgSVDMatch(t, st->U, st->V, change, sc);
        *st = t;
    }
    // Each half gets its own copies, since the recursion rewrites its arguments and the second
    // half needs M and S3 unchanged. M goes first, so it is G in the first pass and a root at the
    // split point can be filed at once.
    wgSVDstateR m1 = M, a1 = S1, c1 = S3;
    found += FindRootsAt(s, m1, a1, c1, maxRoots - found, depth + 1);
    if (int(zrerr()) == ZRERR_CANCEL || found >= maxRoots) return found;
    wgSVDstateR m2 = M, b2 = S2, c2 = S3;
    // The allowance shrinks by what is already filed: with maxRoots 3, one mode found before the
    // split and one in the first half, the second half may add one.
    found += FindRootsAt(s, m2, b2, c2, maxRoots - found, depth + 1);
    ModeFinderTrace(0, "SVDfindroots found %d END\n", found);
    return found;
}

}  // namespace
