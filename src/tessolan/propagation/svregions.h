// Patches of given optical behaviour in the cross-section of a device:
// reflective regions in the plane of an interface (a complex transmission
// and reflection coefficient inside a shape) and mask windows in the plane
// of an input (a real transmission inside a shape).  Both are placed
// against the guide window by a joint alignment and kept in lists that
// sections and input definitions own.
#ifndef TESSOLAN_PROPAGATION_SVREGIONS_H
#define TESSOLAN_PROPAGATION_SVREGIONS_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofileoverlap.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

// "%s data version (%d,%d) not supported in this program version\n" through
// the syntax-message channel, with the block's type word and version.
void SyntaxErrVersion(const TextBlock& block);

// Published: "jalign", "tcoeffre", "tcoeffim", "rcoeffre", "rcoeffim"
// (read-only), the shape's own members, "setcoeffs".
class RTregion : public ZRObject, public ZRShapeContainer {
public:
    static zrClassInfo cinfo_RTregion;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RTregion; }
    static ZRObject* Create();

    RTregion();
    RTregion(const RTregion& other);
    RTregion& operator=(const RTregion& other);
    zrClassInfo* getClassInfo() const override;
    ~RTregion() override;
    void OnPublish() override;

    CheckSum GetCheckSum();
    void CopyFrom(zrNameSpace* ns, const RTregion& other);
    void SetToWeighted(const RTregion& a, const RTregion& b, const WeightType& w);
    // r = sqrt(R) e^{i phi}, t = sqrt(1 - R) e^{i (phi + 90 deg)}; R outside
    // 0..1 in magnitude is refused (no real transmission), nothing changes.
    void SetCoeffs(double R, double phiDeg);

    std::complex<double> T() const { return {tCoeff_re.GetValue(), tCoeff_im.GetValue()}; }
    std::complex<double> R() const { return {rCoeff_re.GetValue(), rCoeff_im.GetValue()}; }

    wgJointAlignment alignment;
    zrParameter<double> tCoeff_re, tCoeff_im, rCoeff_re, rCoeff_im;
};

// Published: "jalign", "tcoeff", the shape's own members.
class IntensityWindow : public ZRObject, public ZRShapeContainer {
public:
    static zrClassInfo cinfo_IntensityWindow;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_IntensityWindow; }
    static ZRObject* Create();

    IntensityWindow();
    IntensityWindow(const IntensityWindow& other);
    IntensityWindow& operator=(const IntensityWindow& other);
    zrClassInfo* getClassInfo() const override;
    ~IntensityWindow() override;
    void OnPublish() override;

    CheckSum GetCheckSum();
    void CopyFrom(zrNameSpace* ns, const IntensityWindow& other);
    void SetToWeighted(const IntensityWindow& a, const IntensityWindow& b, const WeightType& w);

    wgJointAlignment alignment;
    zrParameter<double> tCoeff;
};

// Lists read at most this many entries from a block: every entry is
// sampled at every grid node of a joint.
constexpr int kSVMaxRegions = 10000;

// Published: "list", "nregions", "insertregion", "deleteregion", "unalloc".
class RTregionList : public ZRObject, public List<RTregion> {
public:
    static zrClassInfo cinfo_RTregionList;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RTregionList; }
    static ZRObject* Create();

    RTregionList();
    RTregionList(const RTregionList& other);
    zrClassInfo* getClassInfo() const override;
    ~RTregionList() override;
    void OnPublish() override;

    int count() const { return size(); }
    void WriteTB(TextBlock& block);
    bool ReadTB(TextBlock& block);
    void CopyFrom(zrNameSpace* ns, const RTregionList& other);
    void SetToWeighted(const RTregionList& a, const RTregionList& b, const WeightType& w);
    // type 0 rectangle, 1 ellipse.
    void InsertRegion(int pos, int type);
    void DeleteRegion(int pos);
};

// Published: "list", "nregions", "insertwindow", "deletewindow", "unalloc".
class IntensityWindowList : public ZRObject, public List<IntensityWindow> {
public:
    static zrClassInfo cinfo_IntensityWindowList;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_IntensityWindowList; }
    static ZRObject* Create();

    IntensityWindowList();
    IntensityWindowList(const IntensityWindowList& other);
    zrClassInfo* getClassInfo() const override;
    ~IntensityWindowList() override;
    void OnPublish() override;

    int count() const { return size(); }
    void WriteTB(TextBlock& block);
    bool ReadTB(TextBlock& block);
    void SetToWeighted(const IntensityWindowList& a, const IntensityWindowList& b, const WeightType& w);
    void InsertWindow(int pos, int type);
    void DeleteWindow(int pos);
};

// The (t, r) pairs of the regions that contain each node of a grid, in list
// order (the map of one side of a Fresnel joint, [row j][column i]).  Fills map over the nodes 0..nx by 0..ny of grid (the regions' shapes
// placed against the grid's box, centred); true when a placed coefficient
// has an imaginary part above 1e-10.  No list or nx < 0: empty, false.
bool BuildRegionMap(wgLayerStackArray& map, int nx, int ny, RTregionList* regions, const wgProfileGrid& grid);

#endif
