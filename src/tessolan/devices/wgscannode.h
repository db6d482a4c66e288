// The waveguide scanner node: it names a start waveguide and an end
// waveguide of the project (or one waveguide and a project variable),
// follows the start guide's modes through the family between them and keeps
// the modes found at every stored x.  "scan" runs the tracker (or the
// fixed-step finder for solvers that cannot polish), "generatewgx" makes
// the waveguide at any x a node of the project, "replicate" copies the
// start waveguide under the scanner as its end.
#ifndef TESSOLAN_DEVICES_WGSCANNODE_H
#define TESSOLAN_DEVICES_WGSCANNODE_H

#include <cstdint>
#include <memory>

#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrprojnode.h"

class WGScanNode;

// The modes found at one x, in tracking order: the i-th entry of every
// point is the same tracked mode.  The list belongs to the scanner node.
class EVlistPoint : public ZRObject {
public:
    EVlistPoint() = default;
    explicit EVlistPoint(List<wgEval>* l) : evlist(l) {}
    EVlistPoint(const EVlistPoint& o) : ZRObject(o), evlist(o.evlist) {}
    EVlistPoint& operator=(const EVlistPoint& o)
    {
        ZRObject::operator=(o);
        evlist = o.evlist;
        return *this;
    }
    void OnPublish() override;
    List<wgEval>* evlist = nullptr;
};

// Raised on the scanner's event source: 0 scan started, 1 a mode of a point
// was stored, 2 scan finished.
class WGScanEvent : public zrEvent {
public:
    WGScanEvent() : zrEvent(0) {}
    WGScanNode* node = nullptr;
    List<wgEval> modes;  // the modes of the point being collected
    wgEval* mode = nullptr;
    int nTrackedModes = 0, modeIndex = 0;
    double xstart = 0, xend = 0, minAbsEval = 0, maxAbsEval = 0, x = 0;
    zrProjectRunScope* run = nullptr;  // the scan's run indicator
};

class WGScanNode : public wgProjectNode {
public:
    static zrClassInfo cinfo_WGScanNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WGScanNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"WGScanNode", 1, 2}; }

    WGScanNode();
    ~WGScanNode() override;
    zrClassInfo* getClassInfo() const override;
    bool OnLoadState(FILE* f, int version) override;
    void OnSaveState(FILE* f) override;
    void OnPublish() override;
    // The names and the label are written between double quotes on one
    // line: a quoted value loses its quotes, one holding a quote or a line
    // end is refused (the old value stays).
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    bool CanEnShow() const override { return true; }
    // The replica: a waveguide node of any kind (with its slab nodes).
    bool CanContainItem(const TBlockSig& sig) const override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;

    WGuideNode* FindStartItem(bool quiet);
    WGuideNode* FindEndItem(bool quiet);
    void ClearResults();
    void ResetScanVariable();
    void Replicate();
    void Scan();
    // What a scan needs before it starts, refused with what to do about it:
    // different ends, a start guide with a mode list, for a parameter scan a
    // project variable of that name, and for a scan that polishes the start
    // guide's modes a list that holds some.  The window asks it before it
    // asks for the outputs.
    bool CheckScanInputs();
    // The position of the point at x with its list in out, or 0 (out null).
    int ModeListAt(List<wgEval>*& out, double x, const Array1d<int>& levels);
    void GenerateIntermediateWG(double x, bool nearestStep, const char* name);
    static void GuideAtFraction(zrRefPtr<WGuide>& out, double f, void* node);
    static int OnScanStep(wgScanStepEvent& event);

    zrEventSource& getScanEvents() { return scanEvents; }
    int NPoints() const { return xdata.size(); }

    SFHandler sfHandler;
    ZRString wgname1, wgname2;
    int32_t nstep = 20;
    int32_t calcmodedata = 0;
    int32_t stepType = 0;
    int32_t nTrackedModes = 0;
    double xstart = 0, xend = 1.0;
    int32_t scannermode = 1;
    wgScanTolerances tolerances;
    WeightFunc itpfunc;
    char xlabel[100];
    List<double> xdata;
    List<EVlistPoint> ydata;
    zrProjectNode* replica = nullptr;
    // The outcome of the last scan, which xdata and ydata are the results
    // of (zrPublishResults): its failure, or a success that a later failed
    // update of the guides' mode lists outdates.
    std::unique_ptr<Updatable> scanRun;

private:
    // The waveguide at fraction f (both ends found by the caller); the
    // mode list copied from the start guide.
    bool BuildGuideAt(zrRefPtr<WGuide>& out, double f, WGuideNode* start, WGuideNode* end);
    // The weighting reads a curve file named without a folder from the
    // project's folder, wherever the program was started.
    void PlaceWeighting();
    // Mode i of points k and k+1 polished for the guide g at fraction f.
    bool PolishBetween(wgEval& out, int i, int k, double f, WGuide& g, const wgSolverParms* parms);
    zrEventSource scanEvents;
    WGScanEvent* running = nullptr;  // the event of the scan under way
};

// Registers the scanner node type with the node-type registry.
void wgRegisterScanNodeType(zrMetaDataTable& table);

#endif
