// Fields that the user sees of the modal amplitudes inside one element: the
// transverse (XY) field at a position, cuts along x or y for the XZ and YZ
// views, the field components along z at one point, the averaging of a
// component array into a line, the value range of a plotted line and the
// linear morph of two mode profiles.
//
// Amplitudes come as Clf (forward amplitudes at the element's left end) and
// Crb (backward amplitudes at its right end); a forward mode carries
// exp(i beta z).  Sampling of mode profiles is nearest-neighbour.
#ifndef TESSOLAN_PROPAGATION_SVPROFILES_H
#define TESSOLAN_PROPAGATION_SVPROFILES_H

#include <complex>
#include <cstdint>

#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

class wgEVlistImpl;

// One plotted profile along z: two field grids indexed by the z step (each
// row one transverse cut; the second holds the imaginary parts when a
// component is shown as real and imaginary part), the transverse axis and
// the z axis.  All empty when made.
struct PlotDataElt {
    Array1d<Array1d<float>> field1, field2;
    Array1d<float> xaxis, zaxis;
};

// Field type codes of the builders.
enum { SV_FIELD_TOTAL = 0, SV_FIELD_FWD = 1, SV_FIELD_BWD = 2, SV_FIELD_AMPLITUDES = 3 };

// The rows of a z-sequence table (and of the "ExTotal" ... results).
enum {
    SV_ZS_EX = 1,
    SV_ZS_EY,
    SV_ZS_EZ,
    SV_ZS_HX,
    SV_ZS_HY,
    SV_ZS_HZ,
    SV_ZS_PX,
    SV_ZS_PY,
    SV_ZS_PZ,
    SV_ZS_INTENSITY,
    SV_ZS_REFXX,
    SV_ZS_REFYY,
    SV_ZS_REFZZ,
    SV_ZS_COUNT = 13
};

// Profiles along z take at most this many samples or steps: each costs a
// cross-section (or a row of every table).
constexpr int kSVMaxZSamples = 1000000;

// The start of a profile along z of an element of length L in n samples
// (the XZ profile for direction 1, else the YZ one): the value range
// rmin..rmax made empty, then whether there is anything to sample.  Not for
// a length of 0 or a standing error; none for no samples (a note in the
// log); more than kSVMaxZSamples is an error.
bool svZProfileStarts(float& rmin, float& rmax, double L, int n, int direction);

// The debug trace of a z profile's start: its name and the end amplitudes.
void svLogVZentry(const char* what, const Vector<std::complex<double>>& Clf,
                  const Vector<std::complex<double>>& Crb);

// The field of the active modes of list at position z of an element of
// length L.  F and B receive the forward and backward amplitudes at z (a
// factor whose exponent has a real part of -100 or less is 0, a growing one
// is cut at e^7); unless type is SV_FIELD_AMPLITUDES, out becomes the
// superposition on grid (complex storage, the first mode's index).
void buildXYprofile(wgVMProfile& out, const wgProfileGrid& grid, Vector<std::complex<double>>& F,
                    Vector<std::complex<double>>& B, wgEVlistImpl* list, double L,
                    const Vector<std::complex<double>>& Clf, const Vector<std::complex<double>>& Crb, int type,
                    double z);

// The 13 quantities at (x, y) from the mode window's centre, at the samples
// z0 + (j - 1) dz, j = 1..count, into tables [sample][component]; Cb0 are
// the backward amplitudes referred to the element's start, epsStart and
// epsEnd the diagonal of the relative permittivity at the two ends.
void buildZseqinXY(Array2d<std::complex<double>>& total, Array2d<std::complex<double>>& fwd,
                   Array2d<std::complex<double>>& bwd, wgEVlistImpl* list, double a,
                   const Vector<std::complex<double>>& Clf, const Vector<std::complex<double>>& Cb0, double z0,
                   int count, double dz, double x, double y, const std::complex<double> epsStart[3],
                   const std::complex<double> epsEnd[3]);

// One cut of the field at z across a section's guide (direction 1 along x,
// else along y; with cut, one line at the offset from the centre) averaged
// into out (and out2): the number of arrays filled, 0 on failure.
int BuildSectionVZprofile(Array1d<float>& out, Array1d<float>& out2, wgEVlistImpl* list, double L,
                          const Vector<std::complex<double>>& Clf, const Vector<std::complex<double>>& Crb,
                          uint32_t code, int type, int direction, bool cut, double cutOffset, double z);

// Trapezoidal average of A[0..X][0..Y] over y (direction 1: out[0..X]) or
// over x (other directions: out[0..Y]); false, with a message, when the
// kept dimension is 0.
bool AverageProfile2D(Array1d<float>& out, const Array2d<float>& A, int direction);

// The component (wgVMProfile::MakeArray code) of profile averaged into out;
// a real-part code of a quantity with an imaginary part also gives the
// imaginary part in out2.  The number of arrays filled (0 on failure).
int AverageProfile(Array1d<float>& out, Array1d<float>& out2, wgVMProfile& profile, uint32_t code, int direction);

// Mode 1: [min, max] widened over values (min > max on entry: empty).
// Other modes: min = 0, max the largest values^2 + values2^2 (a negative
// max on entry counts as unset).
void GetProfileRange(float& min, float& max, const Array1d<float>& values, const Array1d<float>& values2, int mode);

// A := (1 - x) A + x B for the six field components and the window; A's
// index is kept.  Both profiles must have the same storage and grid size.
void MorphVmp(wgVMProfile& A, wgVMProfile& B, double x);

// a[i] := (1 - x) a[i] + x b[i] over a's indices.
void MorphComplexArray(Array1d<std::complex<double>>& a, const Array1d<std::complex<double>>& b, double x);

#endif
