// The field-profile view of a mode: the resolution at which its profile is
// sampled, the link back to the mode it belongs to, the sampled field
// itself and the field along a line.
//
// The field is a pooled vector profile (wgprofilepool.h): it comes from the
// pool, goes back to it when released, obeys the pool's memory limit and
// swap cache, and is shared by every mode with the same inputs (the mode's
// checksum, the resolution and beta) instead of being built again.  It holds
// Ex, Ey, Ez, Hx, Hy, Hz and ε at the (nx+1) x (ny+1) nodes of the profile
// grid, normalised like every profile: by the engine's own factor when it
// has one, else by the square root of the non-conjugated self-overlap, so
// that the field of a mode built twice is the same field.
#ifndef TESSOLAN_ENGINES_WGEVPROFILE_H
#define TESSOLAN_ENGINES_WGEVPROFILE_H

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

class wgEval;
class wgCalcEngine;
class wgSolverParms;
class WGuide;

// The guide's window; complex solvers (solver id bit 8) include the
// absorbing layers around it.
wgProfileGrid wgGetProfileGrid(WGuide& guide, const wgSolverParms& svp, int nx, int ny);

// Component codes of the engines' field lines.
enum { wgFC_EX = 4, wgFC_HX = 8, wgFC_EY = 16, wgFC_HY = 32, wgFC_EZ = 64, wgFC_HZ = 128, wgFC_ALL = 252 };

// A double-precision copy of a mode's field, the input of the mode-data
// integrals (wgSampleOfProfile makes one from a profile).
struct wgModeFieldSample {
    using cx = std::complex<double>;
    enum { EX = 0, EY, EZ, HX, HY, HZ };
    wgProfileGrid grid;
    std::vector<cx> comp[6];  // node (i, j) at i*(ny+1)+j
    std::vector<double> eps;  // Re ε_xx of the structure at each node
    cx beta{0, 0};            // the mode's propagation constant, 1/µm
    bool hasBeta = false;
    double lambda = 0;      // wavelength of the mode, µm
    cx normFactorSq{1, 0};  // what the built field was divided by, squared
    cx normSq{1, 0};        // self-overlap after normalisation
    int32_t normState = 0;  // 1 own overlap, 2 engine factor
    cx At(int c, int i, int j) const { return comp[c][size_t(i) * size_t(grid.ny + 1) + size_t(j)]; }
};

// ∫ (Ea × Hb)·z dA over the common grid (trapezoidal rule), not conjugated.
std::complex<double> wgFieldCross(const wgModeFieldSample& a, const wgModeFieldSample& b);
// The normalised overlap ½∫(Ea×Hb + Eb×Ha)·z / sqrt(∫(Ea×Ha)·z ∫(Eb×Hb)·z):
// magnitude 1 for the same mode however each was scaled.  Sets an error and
// returns 0 when the grids differ or a self-overlap vanishes.
std::complex<double> wgProfileOverlap(const wgModeFieldSample& a, const wgModeFieldSample& b);
// The same overlap of two pooled profiles (normalised by their normSq).
std::complex<double> wgProfileOverlap(wgVMProfile& a, wgVMProfile& b);
// A double-precision copy of a profile on its full grid (symmetric storage
// unfolded); errors of reading the profile go to the error record.
wgModeFieldSample wgSampleOfProfile(wgVMProfile& p);

// Published to the command language: "data" (the held profile), "nx",
// "ny", "fieldline" and the commands "update", "unalloc", "setfieldlinex"
// and "setfieldliney".  The commands that need an engine take it from the
// mode list through which the profile was reached.
class wgEVprofile : public ZRObject {
public:
    using cx = std::complex<double>;
    wgEVprofile() = default;
    // A copy holds the same profile (one more pool reference) and has no
    // mode or engine of its own.
    wgEVprofile(const wgEVprofile& o);
    wgEVprofile& operator=(const wgEVprofile& o);
    ~wgEVprofile() override;
    void OnPublish() override;

    int32_t nx = 60, ny = 60;
    wgEval* mode = nullptr;          // back link; null for a detached mode
    wgCalcEngine* engine = nullptr;  // engine for the next profile update, borrowed
    Array1d<cx> fieldline;           // the last field line (indices 0..nseg)
    bool autoReset = true;

    // Builds the profile with `engine` unless the held one, or one in use
    // anywhere in the pool, was built for the same mode, resolution and
    // propagation constant.  A profile held by this object alone is rebuilt
    // in place.  The engine is used for this update only.  Errors: no mode
    // or engine (internal), "unable to build profile\n" (mode computed for
    // another waveguide definition, the held profile stays), "bad nx,ny
    // values\n" (profile released).
    void Update();
    // Releases the profile to the pool.
    void Reset();
    // The held profile (one pool reference owned by this object), or null.
    wgVMProfile* Profile() const { return profile; }
    // Shares o's profile (copies of a mode share one field).
    void ShareFrom(const wgEVprofile& o);
    // The pool key of the current inputs.
    CheckSum PoolKey() const;

    // Component cpt (1..6: Ex, Ey, Ez, Hx, Hy, Hz) along the vertical line
    // x from y1 to y2, or the horizontal line y from x1 to x2, at nseg + 1
    // points, normalised like the profile.  Errors go to the error record.
    void SetFieldLineX(Array1d<cx>& line, int cpt, double x, double y1, double y2, int nseg);
    void SetFieldLineY(Array1d<cx>& line, int cpt, double y, double x1, double x2, int nseg);

private:
    struct Key {
        CheckSum src, evec;
        cx beta2;
        double lambda = 0;
        int32_t solvid = 0, nx = 0, ny = 0;
        bool operator==(const Key& o) const
        {
            return src == o.src && evec == o.evec && beta2 == o.beta2 && lambda == o.lambda && solvid == o.solvid &&
                   nx == o.nx && ny == o.ny;
        }
    };
    Key CurrentKey() const;
    // The factor line values are divided by; false with an error pending.
    bool LineFactor(wgCalcEngine& e, cx& f);

    wgVMProfile* profile = nullptr;
    Key key;
};

// Stores e as the engine of p's next update.
inline void wgSetCalcEngine(wgEVprofile& p, wgCalcEngine* e) { p.engine = e; }

#endif
