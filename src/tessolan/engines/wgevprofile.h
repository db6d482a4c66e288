// The field-profile view of a mode: the resolution at which its profile is
// sampled, the link back to the mode it belongs to, the sampled field
// itself (built by the engine that solved the mode, shared between copies
// of the mode) and the field along a line.
//
// The sample holds the six components Ex, Ey, Ez, Hx, Hy, Hz at the
// (nx+1) x (ny+1) nodes of the profile grid, normalised like every profile:
// by the engine's own factor when it has one, else by the square root of the
// non-conjugated self-overlap, so that the field of a mode built twice is the
// same field.
#ifndef TESSOLAN_ENGINES_WGEVPROFILE_H
#define TESSOLAN_ENGINES_WGEVPROFILE_H

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/object/zrchecksum.h"

class wgEval;
class wgCalcEngine;
class wgSolverParms;
class WGuide;

// The guide's window; complex solvers (solver id bit 8) include the
// absorbing layers around it.
wgProfileGrid wgGetProfileGrid(WGuide& guide, const wgSolverParms& svp, int nx, int ny);

// Component codes of the engines' field lines.
enum { wgFC_EX = 4, wgFC_HX = 8, wgFC_EY = 16, wgFC_HY = 32, wgFC_EZ = 64, wgFC_HZ = 128, wgFC_ALL = 252 };

// The sampled vector field of one mode.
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

class wgEVprofile {
public:
    using cx = std::complex<double>;
    int32_t nx = 60, ny = 60;
    wgEval* mode = nullptr;          // back link; null for a detached mode
    wgCalcEngine* engine = nullptr;  // engine for the next profile update, borrowed
    Array1d<cx> fieldline;           // the last field line (indices 0..nseg)
    bool autoReset = true;

    // Builds the sample with `engine` unless the held one was built for the
    // same mode, resolution and propagation constant.  The engine is used
    // for this update only.  Errors: no mode or engine (internal), "unable
    // to build profile\n" (mode computed for another waveguide definition,
    // the held sample stays), "bad nx,ny values\n" (sample released).
    void Update();
    // Releases the sample.
    void Reset();
    const wgModeFieldSample* Sample() const { return sample.get(); }
    // Shares o's sample (copies of a mode share one field).
    void ShareFrom(const wgEVprofile& o);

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

    std::shared_ptr<const wgModeFieldSample> sample;
    Key key;
};

// Stores e as the engine of p's next update.
inline void wgSetCalcEngine(wgEVprofile& p, wgCalcEngine* e) { p.engine = e; }

#endif
