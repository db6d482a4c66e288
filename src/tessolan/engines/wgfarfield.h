// The far field of mode profiles: the options of the transform, the near
// field assembled from weighted, tilted profiles, its plane-wave spectrum
// (FFTW) and the projection of that spectrum onto deflection angles, a
// plane at a distance or k-space, with the peak widths of the result.
#ifndef TESSOLAN_ENGINES_WGFARFIELD_H
#define TESSOLAN_ENGINES_WGFARFIELD_H

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

// Options of one far-field calculation.  Only nxfft, nyfft, xscale, yscale,
// h_tilt1, v_tilt1, routinetype and refindex shape the transform; the rest
// shapes the projection.  It keeps ZRObject's class information: it is
// never created by name.
class wgFSoptions : public ZRObject {
public:
    wgFSoptions() = default;
    wgFSoptions(const wgFSoptions& other);
    // Every member; parameters by parameter assignment, so an expression
    // stays an expression.
    wgFSoptions& operator=(const wgFSoptions& other);
    ~wgFSoptions() override;

    // The fifteen settings a user edits, writable.
    void OnPublish() override;

    int32_t nxfft = 256, nyfft = 256;                // transform sizes (largest power of two not above, at least 16)
    zrParameter<double> refindex{1.0};               // index of the output medium (at least 1)
    zrParameter<double> xscale{4.0}, yscale{4.0};    // transform window / near-field size
    int32_t routinetype = 2;                         // 0 Ex with Hy, 1 Ey with Hx, 2 both
    zrParameter<double> h_tilt1{0.0}, v_tilt1{0.0};  // degrees
    zrParameter<double> length{1.0};                 // µm, distance of the projection plane
    zrParameter<double> h_tilt2{0.0}, v_tilt2{0.0}, h_tiltS{0.0}, v_tiltS{0.0};
    int32_t scaletype = 0;  // how xscale/yscale are edited: 0 scale, 1 NF resolution, 2 FF range, 3 FF resolution
    int32_t nffxsize = 60, nffysize = 60;
    int32_t projection = 0;  // 0 spherical (degrees), 1 planar (x/L, y/L), 2 k-space
    float ffxmin = 9999, ffxmax = 9999, ffymin = 9999, ffymax = 9999;  // 9999: automatic
    int32_t peakwidthtype = 0;  // 0 half maximum, 1 the 1/e level, 2 the 1/e² level

    // Takes space as this record's name space and copies everything but the
    // routine type and the tilts, expressions re-bound to space.
    void CopyFrom(zrNameSpace* space, const wgFSoptions& other);
    // xscale, yscale in the representation of scaletype; wx, wy the near
    // field's size, lambda the wavelength (µm).
    void GetScales(float& outX, float& outY, double wx, double wy, double lambda) const;
    // The inverse; a value within 1e-4 relative of the current one leaves
    // the parameter (and an expression in it) untouched.
    void SetScales(double x, double y, double wx, double wy, double lambda);
};

// The options record every mode's published far field shows and computes
// with: one for the whole program, so a change made through one mode is
// seen by all.
wgFSoptions& wgModeFarFieldOptions();
// The options record of the far-field windows, made when first asked for.
wgFSoptions& wgFarFieldWindowOptions();

// Largest transform size per axis and in all (points).
constexpr int32_t kWgMaxFFT = 8192;
constexpr long long kWgMaxFFTPoints = 1LL << 24;

// The in-place multi-dimensional complex FFT, unnormalised, kernel
// exp(sign 2πi Σ k_j m_j / n_j): data[1..2N] interleaved re, im, row-major
// with the last dimension fastest; nn[1..ndim] powers of two.  False (and
// an error) for bad sizes.
bool fourn(double* data, const int32_t* nn, int ndim, int sign);

// Window grid and transform grid of a near field of width W and height H.
void CalcFreeSpaceGrids(wgProfileGrid& window, wgProfileGrid& transform, double W, double H, const wgFSoptions& o);
// Interface factors Ex, Ey, Ez, Hx, Hy, Hz of a plane tilted by angles with
// cosines ca, cb from index nsrc into nout.
void CalcTiltTransmission(std::complex<double> t[6], std::complex<double> nsrc, std::complex<double> nout, double cb,
                          double ca);
// out := src tilted by a (along y) and b (along x), degrees, and passed into
// the output medium of index n; the grid stretched by the tilts.
void BuildNearfield1(wgVMProfile& out, wgVMProfile& src, double a, double b, double n);
// out := Σ c_k (tilted copy of profile k); list and coefficients 0-based.
void BuildNearfield2(wgVMProfile& out, const std::vector<wgVMProfile*>& list,
                     const std::vector<std::complex<double>>& coeffs, double a, double b, double n);

// A projected far field: intensity [1..nx][1..ny] over two axes.
struct wgFFProfile {
    Array2d<float> intensity;
    Array1d<float> xaxis, yaxis;
    const char* xlabel = "";
    const char* ylabel = "";
    int32_t xlo = 1, xhi = 0, ylo = 1, yhi = 0;
    int32_t projection = 0;
    double maximum = 0;
    double hpeakwidth = 0, vpeakwidth = 0;
    void Alloc(int nx, int ny);
    // Widths of the strongest row and column at the level of type (0 half
    // maximum, 1 1/e, 2 1/e²), in the units of each axis.
    void CalcPeakWidths(int type);
};

// Width of the peak of v over x (indices first..last) at level·maximum,
// with linear interpolation of both crossings; 0 when a crossing falls
// between equal samples or the curve never drops below the level on a side.
double wgPeakWidth(const Array1d<float>& x, const Array1d<float>& v, int first, int last, double level);

// The plane-wave spectrum of a weighted set of profiles, evaluated on
// demand: its inputs are the transform's options and the coefficients, not
// the profiles' content (Unalloc or ResetTop forces a new transform).
class wgFreeSpaceCalc : public Updatable {
public:
    using cx = std::complex<double>;
    static zrClassInfo cinfo_wgFreeSpaceCalc;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgFreeSpaceCalc; }
    static ZRObject* CreateObject();

    wgFreeSpaceCalc() = default;
    wgFreeSpaceCalc(const wgFreeSpaceCalc&) = delete;
    wgFreeSpaceCalc& operator=(const wgFreeSpaceCalc&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~wgFreeSpaceCalc() override;

    // Profiles are not owned; coefficients one per profile.
    void SetVMPlist(const std::vector<wgVMProfile*>& list, const std::vector<cx>& coeffs);
    // Near field, window and transform; built tells success.
    void buildKSpace();
    void buildTransform(wgVMProfile& R);
    // The far field of the spectrum into F; with an output profile also the
    // vector far field on a plane at distance L (µm).
    void buildFarField(wgFFProfile& F, double L, wgVMProfile* out);
    // Element (1-based) of the spectra that holds wave vector (kx[i], ky[j]).
    int32_t KIndex(int i, int j) const;
    void AllocKSpace();
    // Frees the spectra and resets the object, so the next Update
    // transforms again.
    void Unalloc();

    wgFSoptions options;
    std::vector<wgVMProfile*> profiles;
    std::vector<cx> coefficients;
    int32_t nkx = 0, nky = 0;
    float fftwidth = 0, fftheight = 0;
    double lambda = 0, k0 = 0;
    double dx = 0, dy = 0, dkx = 0, dky = 0;
    int32_t routineUsed = 0;
    std::vector<cx> Ex, Ey, Hx, Hy;             // element u at [u - 1]
    std::vector<float> kx, ky, thetax, thetay;  // index i at [i - 1]
    bool built = false;
    // Of the last projection: the power carried through the far-field
    // plane (the z flux of the propagating plane waves) and the three
    // transversality measures relative to it.
    double power = 0, errE = 0, errH = 0, errEH = 0;

protected:
    // The transform's options and the coefficients; no child objects.
    void OnDeclareChildren(DepTreeEvent& event) override;
    // buildKSpace.
    void OnEvaluate() override;
};

// The far field of one profile with the given options, peak widths
// included when the projection succeeded.
void wgCalcFarField(wgVMProfile& p, const wgFSoptions& o, wgFFProfile& F);

// The far field kept by the far-field windows: it projects again whenever
// the transform or the projection settings change, but not for the
// distance, the output profile or the peak-width level alone.  The caller
// sets distance and output, calls Update, reads farField and measures the
// peak widths itself when it wants them.
class wgFFCalculator : public Updatable {
public:
    static zrClassInfo cinfo_wgFFCalculator;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgFFCalculator; }
    static ZRObject* CreateObject();

    wgFFCalculator();
    wgFFCalculator(const wgFFCalculator&) = delete;
    wgFFCalculator& operator=(const wgFFCalculator&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~wgFFCalculator() override;

    wgFSoptions& GetOptions() { return calc->options; }
    void SetOptions(const wgFSoptions& o) { calc->options = o; }
    // Profiles not owned, one coefficient each.
    void SetVMPlist(const std::vector<wgVMProfile*>& list, const std::vector<std::complex<double>>& coeffs)
    {
        calc->SetVMPlist(list, coeffs);
    }
    wgFreeSpaceCalc& FreeSpace() { return *calc; }

    wgFFProfile farField;           // result of the last evaluation
    double distance = 0;            // µm, phase distance of the output profile
    wgVMProfile* output = nullptr;  // filled with the vector far field when set; not owned

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;

private:
    std::unique_ptr<wgFreeSpaceCalc> calc;
};

class wgEval;
class wgEVlistImpl;

// The far field of one mode, published by the mode as "farfield": "opts"
// (the program-wide mode options), the far-field data while there is one,
// and the commands "update" and "unalloc".  "update" takes its engine from
// the mode list through which the command reached the mode.
class wgFFPublish : public ZRObject {
public:
    static zrClassInfo cinfo_wgFFPublish;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgFFPublish; }

    explicit wgFFPublish(wgEval* mode = nullptr) : owner(mode) {}
    wgFFPublish(const wgFFPublish&) = delete;
    wgFFPublish& operator=(const wgFFPublish&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~wgFFPublish() override;
    void OnPublish() override;

    // The owning mode's far field with the shared options, its engine from
    // the list's engine cache.  Errors stay in the error record.
    void Calculate(wgEVlistImpl& list);
    // Forgets the far field.
    void Unalloc() { farField.reset(); }
    const wgFFProfile* FarField() const { return farField.get(); }

    wgEval* owner = nullptr;

private:
    std::unique_ptr<wgFFProfile> farField;
};

#endif  // TESSOLAN_ENGINES_WGFARFIELD_H
