// Refractive-index profiles: the index and absorption of a shape given
// point by point, as a table on a rectangular grid (uniform or listed
// coordinates, constant per cell or bilinear between points) or as a
// radial table around the profile's centre.  Stored as the text block
// "tsln-rix-profile" 2.0, inside a shape guide's block or in a file of
// its own.  The origin of a profile is its lower left corner.
#ifndef TESSOLAN_WAVEGUIDES_RIXPROFILE_H
#define TESSOLAN_WAVEGUIDES_RIXPROFILE_H

#include <array>
#include <cstdint>
#include <vector>

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

class RixProfile : public ZRObject {
public:
    static zrClassInfo cinfo_RixProfile;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RixProfile; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"tsln-rix-profile", 2, 0}; }
    // Bounds on what a block may ask for: values along one axis, values of
    // a grid, points of a radial table.
    enum { MAX_AXIS = 8192, MAX_RADIAL = 1000000 };
    static constexpr long long MAX_GRID = 4LL * 1024 * 1024;

    using Tensor = std::array<double, 3>;  // components 11, 22, 33

    RixProfile();
    RixProfile(const RixProfile& o) = default;
    RixProfile& operator=(const RixProfile& o);
    zrClassInfo* getClassInfo() const override;
    ~RixProfile() override;
    ZRObject* Clone() override { return new RixProfile(*this); }

    virtual void Reset();
    virtual bool IsFileProfile() const { return false; }

    void SetDefault(bool radial);
    // false (nothing changed) beyond the bounds.
    bool SetGrid(int nX, int nY, bool interpolate);

    // Index and absorption (1/cm) at (x, y); zero while an error is
    // pending, when not loaded or with an unknown interpolation flag.
    void GetRixAlphaAt(double x, double y, Tensor& index, Tensor& alpha);
    Tensor GetRixAt(double x, double y);
    Tensor GetAlphaAt(double x, double y);

    CheckSum GetCheckSum() const;
    // This profile as first + (last - first)*w: widths and x values by the
    // x weight, heights and y values by the y weight, index, absorption and
    // radii by the general weight.  Profiles on different grids are both
    // sampled at the same relative positions onto a new bilinear uniform
    // grid.  Profiles of different kinds (or one not loaded) are refused
    // with "Incompatible RixProfiles - cannot weight" and nothing changes.
    void SetToWeighted(const RixProfile& first, const RixProfile& last, const WeightType& w);
    // ReadTB: false with the reason pending (a refused count is a syntax
    // error naming its line); true with "Missing data in row" pending when
    // a grid row is short (the rows before it stand).
    bool ReadTB(TextBlock& block);
    bool WriteTB(TextBlock& block) const;

    ZRString name;
    int xFirst = 0, yFirst = 0, xLast = 0, yLast = 0;
    int interpolateFlag = 0;
    int cxType = 0;
    int nRixElts = 1;
    int nAlphaElts = 0;
    double width = 0, height = 0;
    bool loaded = false;
    bool isRadial = false;
    bool isUniform = false;

    std::vector<double> xValues, yValues;                 // 0 .. last
    std::vector<Tensor> indexGrid, alphaGrid;             // [x][y], x outer
    std::vector<double> radii, radialIndex, radialAlpha;  // 0 .. last + 1

    Tensor& IndexAt(int i, int j) { return indexGrid[Slot(i, j)]; }
    Tensor& AlphaAt(int i, int j) { return alphaGrid[Slot(i, j)]; }

private:
    // The first point of a radial table: 0 (the centre) when interpolated,
    // 1 (the first ring) for steps; the writer and the reader share it.
    int RadialFirst() const { return interpolateFlag == 1 ? 0 : 1; }
    size_t Slot(int i, int j) const
    {
        return static_cast<size_t>(i - xFirst) * static_cast<size_t>(yLast - yFirst + 1) +
               static_cast<size_t>(j - yFirst);
    }
    void LocateCell(double x, double y, int& i, int& j, double& fx, double& fy);
    void LocateRadial(double x, double y, int& k, double& t);
    bool ReadRadial(TextBlock& block);
    bool ReadGrid(TextBlock& block);

    int radialCursor = 0;
    int cellX = 0, cellY = 0;
};

// A profile loaded from a file and reloaded when the file changes.
class RixFileProfile : public RixProfile {
public:
    static zrClassInfo cinfo_RixFileProfile;
    zrClassInfo* getClassInfo() const override;
    ~RixFileProfile() override;
    ZRObject* Clone() override { return new RixFileProfile(*this); }
    void Reset() override;
    bool IsFileProfile() const override { return true; }
    bool Load(const char* path);
    int64_t getFileTime() const { return fileTime; }

private:
    int64_t fileTime = 0;
};

#endif
