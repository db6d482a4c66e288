// The rix profile file: a sampled radial refractive-index profile that the
// fibre editor turns into the rings of a fibre.
//
//   // optional blank and comment lines
//   <tsln-rix-profile(1,1)>
//   N C                 rows, complex flag (0 real values, else complex)
//   r value             N lines: outer radius of the ring, then the value
//   r {value loss}      (complex form)
//
// The whole file is read before anything changes: a fibre is only rebuilt
// from a file whose every row reads, with 1 <= N <= FWG_RIX_MAX_ROWS and
// radii that never decrease.
#ifndef TESSOLAN_WAVEGUIDES_FWGRIXFILE_H
#define TESSOLAN_WAVEGUIDES_FWGRIXFILE_H

#include <string>
#include <vector>

#include "zrcore/base/zrstring.h"

class FWGuide;
class wgLayer;

enum { FWG_RIX_MAX_ROWS = 100000 };

struct FWGRixRow {
    double radius = 0, value = 0, loss = 0;
};

// Reads the file into rows; false with the error set (rows left as they
// were) on a missing file, signature, header, row, a row count outside
// 1..FWG_RIX_MAX_ROWS or a decreasing radius.
bool fwgReadRixFile(const char* path, std::vector<FWGRixRow>& rows);

// The relative permittivity of a ring from its index n and loss alpha (per
// cm) at lambda (um; 0 counts as 1), per axis: (n + i kappa)^2 with
// kappa = alpha / 10000 * 0.5 / (2 pi / lambda).
void fwgSetLayerPermittivity(wgLayer& layer, double lambda);

// Rebuilds the fibre's rings from the rows: widths from successive radii,
// index base + value, the loss, the permittivity at the fibre's last
// preparation wavelength.  A step-index fibre keeps a row at radius 0 as
// its centre point text ("%19.12f %19.12f" of index and loss); a spline
// fibre starts with a centre point of width 0.  Other rings of width 0 are
// dropped with two lines in the calculation diagnostics.
void fwgApplyRixRows(FWGuide& fibre, const std::vector<FWGRixRow>& rows, double base, ZRString& centreText);

#endif
