// What enters a device at one end, turned into the complex amplitudes of the
// modes of the end waveguide (the input coefficients): one mode, a vector
// of amplitudes, a free-space beam launched from a medium of index n0
// (tilted, offset, collimated or with a spherical or cylindrical front,
// planar or Gaussian, any polarisation), or the field of a mode file; the
// last two masked by windows and overlapped with the modes.
//
// Every section node owns two: the lhs one (side 1, light travelling to the
// right) and the rhs one (side 0).  Published: "inputtype" and, by type,
// "cpt" (1), "normalise", "setvec" (2), the beam's parameters (3), "fname",
// "flipvmp" (4), "intensitywindows" (3 and 4).
#ifndef TESSOLAN_PROPAGATION_SVINPUT_H
#define TESSOLAN_PROPAGATION_SVINPUT_H

#include <complex>

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/propagation/svregions.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

class SVnodeContext;
class wgEVlistImpl;

enum { SV_INPUT_MODE = 1, SV_INPUT_VECTOR = 2, SV_INPUT_BEAM = 3, SV_INPUT_FILE = 4 };
enum { SV_SIDE_RHS = 0, SV_SIDE_LHS = 1 };

// Mode-file names read from text are refused beyond this length.
constexpr int kSVMaxFileName = 4096;
// Vector inputs read from text hold at most this many amplitudes.
constexpr int kSVMaxInputAmplitudes = 100000;

class SVInputDefinition : public Updatable {
public:
    static zrClassInfo cinfo_SVInputDefinition;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVInputDefinition; }
    static const TBlockSig tbSig;  // "SVInputDefinition" 2.2

    // owner gives the device element and the wavelength; side 1 lhs, 0 rhs.
    SVInputDefinition(SVnodeContext* owner, int side);
    SVInputDefinition(const SVInputDefinition&) = delete;
    // Everything but the owner, the side and the input field.
    SVInputDefinition& operator=(const SVInputDefinition& other);
    zrClassInfo* getClassInfo() const override;
    ~SVInputDefinition() override;
    void OnPublish() override;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    void WriteTB(TextBlock& block);
    bool ReadTB(TextBlock& block);
    void SetToWeighted(const SVInputDefinition& a, const SVInputDefinition& b, const WeightType& w);

    // The input field for display: the mode, the superposition of the
    // vector, or the beam or mode-file field; null when it cannot be made.
    wgVMProfile* GetInputField();
    // The beam or mode-file field, a beam scaled to unit power when
    // untilted, centred and unmasked.
    void BuildInputField();
    void CalcInputField(double divisor);
    // Intensity factor of the beam at reference-plane coordinates (u, v).
    double getiprofile(double u, double v) const;
    // The mask over the field grid [row j 0..ny][column i 0..nx] of a
    // W x H window: 1 - prod(1 - t_k) over the windows holding the point;
    // all ones without windows.
    void BuildIntensityMask(Array2d<double>& M, int nx, int ny, double W, double H);
    // "setvec": the vector from (re, im) pairs; the input becomes a vector.
    // A count that is not a positive even number, or of more amplitudes
    // than a device's text may hold, is refused (false, vector unchanged).
    bool SetVector(const double* values, int count);

    // The side's mode list (null when there is none).
    wgEVlistImpl* SideList() const;
    int Side() const { return side; }

    int inputType = SV_INPUT_MODE;
    int cpt;
    Vector<std::complex<double>> vec;
    bool normalise = false;
    zrParameter<double> h_tilt, v_tilt;
    wgJointAlignment pivxy;
    zrParameter<double> pivz, refdist, refrot;
    int phaseType = 0;
    int iprofType = 0;
    zrParameter<double> gaussw, gaussh, theta, phi, n0;
    ZRString fname;
    bool flipvmp = false;
    IntensityWindowList intensitywindows;
    // The result: one amplitude per active mode of the side.
    Vector<std::complex<double>> coeffs;
    wgVMProfile inputField;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;

private:
    SVnodeContext* owner;  // not owned
    int side;
};

#endif
