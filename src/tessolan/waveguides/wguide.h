// The waveguide cross-section every mode solver reads.  The kinds (slice,
// fibre, shape waveguides) derive from WGuide; a guide is a shared node
// object owned by its waveguide node and owns its mode list.
#ifndef TESSOLAN_WAVEGUIDES_WGUIDE_H
#define TESSOLAN_WAVEGUIDES_WGUIDE_H

#include <memory>

#include "tessolan/waveguides/wgmodelist.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnodeobj.h"

class WGuide;

// Scratch record of point queries on one guide; one per thread.
class wgGetRixWorkSp {
public:
    wgGetRixWorkSp() = default;
    wgGetRixWorkSp(const wgGetRixWorkSp&) = delete;
    wgGetRixWorkSp& operator=(const wgGetRixWorkSp&) = delete;
    ~wgGetRixWorkSp();

    void* kindData = nullptr;  // owned through guide
    wgRegion region;           // the material at the queried point
    WGuide* guide = nullptr;   // not owned
    // The window of the guide last sized through this work space: a work
    // space serves one sampling pass, during which the guide does not
    // change, and summing the slices for every point cost as much as
    // finding the point's layer.
    const WGuide* sizedFor = nullptr;
    double width = 0, height = 0;
};

// Kind codes.
enum { WGKIND_RWG = 1, WGKIND_FWG = 2, WGKIND_MWG = 4 };

class WGuide : public zrNodeObject {
public:
    static zrClassInfo cinfo_WGuide;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WGuide; }

    WGuide(const WGuide&) = delete;
    WGuide& operator=(const WGuide&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~WGuide() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;

    // ---- the operations of every kind, in their order ----
    // Reads the definition block; the material file name found there goes
    // to materialFileName.
    virtual bool ReadTB(TextBlock& block, ZRString& materialFileName) = 0;
    virtual void WriteTB(TextBlock& block, const char* materialFileName) = 0;
    virtual void Clear();
    virtual void SetToWeighted(const WGuide& a, const WGuide& b, const WeightType& w, bool withBoundaries) = 0;
    virtual CStensor& GetEpsAt(CStensor& eps, double x, double y, wgGetRixWorkSp& ws);
    virtual void GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws) = 0;
    virtual bool IsLossless() = 0;
    virtual bool IsIsotropic() = 0;
    virtual void GetSize(double& width, double& height) = 0;
    virtual void GetPMLPars(double& left, double& right, double& bottom, double& top);
    virtual void Prepare(double lambda, Materbase* materials) = 0;
    virtual void ResolveProjectSlabs();
    // Everything that influences the modes for checksum kind k (1 the
    // structure alone, 2 the definition a mode was computed for, 5 a mode's
    // settings key); with a database and k != 1 its file time enters too.
    // Empty while an error is pending.
    virtual CheckSum GetCheckSum(int kind, Materbase* db) = 0;
    virtual void FreeWorkSpace(wgGetRixWorkSp& ws) = 0;
    // ---- end ----

    CStensor GetNTensorAt(double x, double y, wgGetRixWorkSp& ws);

    int getKind() const { return kind; }
    // The mode list; null while no list factory is installed.
    wgEVlist* getEVlist() const { return evlist.get(); }
    SFHandler& getSFHandler() { return sfHandler; }
    TextBlock* getCachedBlock() const { return cachedBlock.get(); }
    void SetCachedBlock(const TextBlock& block);
    void EnsureCachedBlock();
    List<ZRObject*>& getAuxObjects() { return aux; }
    double getLambda() const { return lambda; }
    // Set by the waveguide generator on the guides it builds.
    bool isGenerated() const { return generated; }
    void setGenerated(bool on) { generated = on; }

    zrParameter<double> temp;

protected:
    WGuide();
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;
    // Moves a queried point just inside the guide's window (GetEpsAt).
    void IntoWindow(double& x, double& y, wgGetRixWorkSp& ws);
    // Binds the mode list to the guide and its database (kinds' initialisation).
    void BindEVlist(Materbase* db);

    int kind = 0;
    std::unique_ptr<wgEVlist> evlist;
    std::unique_ptr<TextBlock> cachedBlock;
    SFHandler sfHandler;
    List<ZRObject*> aux;  // elements owned
    double lambda = 0;
    bool generated = false;
};

// One component (1..3: xx, yy, zz) of the complex index on a grid of
// (nx+1) x (ny+1) points including both edges; nx, ny >= 1.
struct wgSampleGrid {
    int nx = 1, ny = 1;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
// false (out unallocated, error set) for a grid of fewer than one step or
// more than wgSampleMaxPoints points.
bool wgSampleRixArray(WGuide& guide, Array2d<float>& out, const wgSampleGrid& grid, bool imaginary, int component,
                      bool average);
// The same in double precision (index previews that are read back as
// numbers, not only drawn).
bool wgSampleRixArray(WGuide& guide, Array2d<double>& out, const wgSampleGrid& grid, bool imaginary, int component,
                      bool average);
constexpr long wgSampleMaxPoints = 64L * 1024 * 1024;

#endif
