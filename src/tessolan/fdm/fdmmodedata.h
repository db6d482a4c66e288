// What users read of a finite-difference mode: the columns of its 2-D
// profile (the six components along a vertical line, mirrored through the
// symmetry planes of a half-guide solve) and the mode data only the field
// arrays give, the TE fraction and the attenuation due to material loss.
#ifndef TESSOLAN_FDM_FDMMODEDATA_H
#define TESSOLAN_FDM_FDMMODEDATA_H

#include <complex>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/fdm/fdmfields.h"

class wgModeData;

struct fdmModeFigures {
    int tefrac = -99;  // percent of |Ex Hy| in |Ex Hy| + |Ey Hx|; -99 not calculated
    double alpha = 0;  // 1/um, power attenuation from the absorption of the materials
    int bits = 0;      // wgMD_TEFRAC | wgMD_ALPHA when both are computed
};

// Sums over every node of the field arrays (built on `mesh` at wavelength
// lambda), the ghost ring included.  A mode without field, or one whose
// sums are not finite, gives tefrac -99, alpha 0 and no bits.
fdmModeFigures fdmCalcModeData(const fdmMesh& mesh, const fdmFieldArrays& fields, double lambda);
fdmModeFigures fdmCalcModeData(const fdmMesh& mesh, const fdmFieldArraysC& fields, double lambda);

// Copies the figures into the mode data and joins their bits to done; with
// no figures the TE fraction becomes -99 (not calculated).
void fdmStoreModeData(const fdmModeFigures& figures, wgModeData& data, int& done);

// One column of the mode profile: the six components at the nseg + 1 points
// (x, y0 + p (y1 - y0)/nseg).  hsym and vsym are the symmetry kinds of the
// solve (0 none, 1 electric wall, 2 magnetic wall) whose planes lie at
// x = mesh.width and y = mesh.height; points beyond a plane are mirrored
// with the signs of their symmetry class.  For Re beta2 > 0 Ez and Hz are
// given by their imaginary parts (flag set), the others by their real
// parts; otherwise Ez turns to its real part and Hx, Hy to their imaginary
// parts.  The line is sized when it holds fewer points.  False (error set,
// line untouched) for nseg < 1 ("nyseg not set while building 2d mode
// profile\n", unless an error is already pending), a non-finite position or
// more than fdmMaxProfilePoints points.  The complex build writes the
// complex components with the same mirror signs.
constexpr int fdmMaxProfilePoints = 1 << 24;
bool fdmAmplitudeLine(const fdmMesh& mesh, const fdmFieldArrays& fields, std::complex<double> beta2, int hsym, int vsym,
                      double x, double y0, double y1, int nseg, wgFieldLineDataR& line);
bool fdmAmplitudeLine(const fdmMesh& mesh, const fdmFieldArraysC& fields, std::complex<double> beta2, int hsym,
                      int vsym, double x, double y0, double y1, int nseg, wgFieldLineDataC& line);

#endif  // TESSOLAN_FDM_FDMMODEDATA_H
