// The device scanner: evaluates a device or layout node at a series of
// fractions between 0 and 1, either along a project variable (parameter
// mode) or between two like items mixed element by element (end-to-end
// mode), and keeps per step the x value, the S matrix (when asked), the
// output vectors and the output powers.  Its block is "SVScanNode" 1.2; its
// results are its state file "scandata".
#ifndef TESSOLAN_DEVICES_SVSCANNODE_H
#define TESSOLAN_DEVICES_SVSCANNODE_H

#include <complex>
#include <memory>
#include <string>

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/project/zrnodetype.h"

// The results of one step.
class SVGenscanData : public ZRObject {
public:
    static zrClassInfo cinfo_SVGenscanData;
    static ZRObject* CreateObject() { return new SVGenscanData; }
    SVGenscanData() = default;
    SVGenscanData(const SVGenscanData& o);
    SVGenscanData& operator=(const SVGenscanData& o);
    zrClassInfo* getClassInfo() const override;
    ~SVGenscanData() override;
    void OnPublish() override;

    wgTRmatrix smat;  // empty unless the scan keeps S matrices
    Vector<std::complex<double>> lhsvec, rhsvec;
    double lhspower = -1, rhspower = -1;
};

// Raised on the scanner's event source: 0 scan started, 1 a step stored,
// 2 scan finished.
class SVScanEvent : public zrEvent {
public:
    explicit SVScanEvent(int kind) : zrEvent(kind) {}
};

class SVScanNode : public wgProjectNode {
public:
    static zrClassInfo cinfo_SVScanNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVScanNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"SVScanNode", 1, 2}; }
    // Bounds: steps of a scan, records and vector lengths of a state file.
    enum { MAX_STEPS = 100000, MAX_RECORDS = 1000000, MAX_VECTOR = 10000, XLABEL_MAX = 99 };

    SVScanNode();
    zrClassInfo* getClassInfo() const override;
    ~SVScanNode() override;
    void OnPublish() override;
    // Names and the label may hold no double quote or line end; the label
    // at most XLABEL_MAX characters.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    bool CanEnShow() const override { return true; }
    // The replica: a section node of any kind.
    bool CanContainItem(const TBlockSig& sig) const override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;

    SVSectionNode* FindStartItem(bool quiet);
    SVSectionNode* FindEndItem(bool quiet);
    void ClearResults();
    // The scan run; partial results are kept and saved on every exit.
    void Scan(bool storeSmat, bool calcPowerL, bool calcPowerR);
    // The sibling node name becomes the mix of the start and end items at
    // x (end-to-end mode); a node of that name is replaced only when it is
    // of the start item's class and neither the scanner, an item, nor holds
    // one.  The new node is not run.
    void IntermediateDevice(double x, const char* name);
    // The child "REPLICA" becomes a deep copy of the start item, with nodes
    // of its own for the copied waveguides and devices, and the end item.
    void Replicate();

    zrEventSource& getScanEvents() { return scanEvents; }

    SFHandler sfHandler;
    ZRString cdname1, cdname2;
    List<double> xdata;
    List<SVGenscanData> ydata;
    int nstep = 20;
    int nLeftModes = 0, nRightModes = 0;
    bool storeSmat = false;
    double xstart = 0, xend = 1.0;
    int scannermode = 1;
    std::string xlabel = "x-parameter";
    zrProjectNode* replica = nullptr;  // the child "REPLICA"; not owned
    // The outcome of the last scan, which xdata and ydata are the results
    // of (zrPublishResults): its failure, or a success that a later failed
    // update of the devices it scans outdates.
    std::unique_ptr<Updatable> scanRun;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;

private:
    // Records the step at fraction f (position pos of the lists) from item d.
    bool RecordStep(SVSectionNode& d, double f, int pos, bool calcPowerL, bool calcPowerR);
    void Raise(int kind);
    // The tests of an end-to-end pair: like waveguides at like places and
    // valid wavelengths; false with the error set.
    bool CheckPair(SVSectionNode& start, SVSectionNode& end);

    zrEventSource scanEvents;
};

// The next fraction of the bisection order 0, 1, 1/2, 1/4, 3/4, 1/8, ...
// given those taken so far (ascending) and the pass cursor k; returns the
// position (1-based) at which it goes.
int SVNextScanFraction(List<double>& fractions, int& cursor, double& f);

// Gives every copied waveguide, slab, device and layout of list (the pairs
// of a deep copy) a project node of its own under target, named after the
// source's node followed by suffix (or by 1, 2, ... when that is taken).
// Pairs whose source belongs to no node are skipped.
void FillCopy(zrProjectNode* target, zrNodeObjCopyList& list, const char* suffix);

// Registers the device scanner node type ("SVScanNode" 1.2, below projects).
void svRegisterScanNodeType(zrMetaDataTable& table);

#endif
