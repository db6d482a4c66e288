/*
 * Runs an item through a series of steps between xstart and xend and keeps the output vectors of
 * each step, with its S matrix and powers on request. Scan either mixes a start and an end item in
 * a temporary copy, or sets a project variable and runs the start item itself. RecordStep files
 * each step in xdata and ydata, two lists that share their indices. Replicate and
 * IntermediateDevice build lasting nodes from the same items, and FillCopy gives the copied parts
 * nodes of their own. Results go to the state file, settings to the text block.
 */
#include "tessolan/devices/svscannode.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svvarkeeper.h"
#include "tessolan/engines/wgbinio.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

namespace {

ZRObject* MakeSVScanNode() { return new SVScanNode; }

// Null counts as an empty string. Line ends are cut only at the back, where a line read from a
// text block carries them; at the front just spaces and tabs go. So " 12 \r\n" gives "12", while a
// leading line end stays and can still be refused by SetParam.
std::string ScanTrimmed(const char* s)
{
    std::string t(s ? s : "");
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return t.substr(i);
}

// The text between the first two double quotes of line.
bool ScanReadQuoted(const std::string& line, std::string& out)
{
    const size_t a = line.find('"');
    if (a == std::string::npos) return false;
    // There is no escape for a quote inside the text, so a name holding one would be cut short
    // here; SetParam refuses such names for that reason. The line "a b" //cdname1 gives a b, and
    // an empty pair of quotes gives an empty text and true. Without two quotes out is left as it
    // was.
    const size_t b = line.find('"', a + 1);
    if (b == std::string::npos) return false;
    out = line.substr(a + 1, b - a - 1);
    return true;
}

// svRaiseEvalEvents off for the scan, back on at every exit.
class ScanQuietEvaluations {
public:
    ScanQuietEvaluations() { svRaiseEvalEvents = false; }
    // Sets the flag to true instead of the value it had before, so these guards must not be
    // nested: the end of an inner one would switch the events on again for the outer one.
    ~ScanQuietEvaluations() { svRaiseEvalEvents = true; }
};

// A published reference to a node (or to nothing).
class ScanNodeRef : public PublishContainer {
public:
    explicit ScanNodeRef(zrProjectNode* n) : node(n) {}
    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int, int, int) override
    {
        type = ZRCMD_OBJECT;
        table.alloc(1, 1, 1, 1);
        // The cast to ZRObject comes before the conversion to void*, because the table entry is
        // read back as a ZRObject and a void* can't adjust the address to a base class later. A
        // null node gives a null entry.
        table[1][1] = static_cast<ZRObject*>(node);
    }
    zrProjectNode* node;
};

// A 1-based complex vector, published read-only like an array.
struct ScanPublishVector : public PublishContainer {
    // Only the address is kept, so the vector must outlive this wrapper.
    explicit ScanPublishVector(Vector<std::complex<double>>& v) : vec(&v) {}
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = zrPublishTypeCode<std::complex<double>>::value;
        const int n = vec->size();
        if (dims == 1) {
            // An empty vector has no element whose address could be taken, so the table is emptied
            // instead of being given a 1..0 range.
            if (n < 1) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = zrPublishAddress(&(*vec)[k]);
        } else if (dims == 0) {
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&(*vec)[i]);
        }
    }
    Vector<std::complex<double>>* vec;
};

// The waveguides of an element, one entry per section that holds one
// (a waveguide shared by several sections is listed once per section), in
// the order of the device.
void ScanCollectGuides(SVelement* e, std::vector<WGuide*>& out, int depth)
{
    // The depth limit ends the recursion on nesting deeper than kMaxReadDepth. Elements that are
    // neither components nor waveguide sections add nothing, so CheckPair compares waveguides
    // alone and leaves differences between other elements to SetToWeighted.
    if (!e || depth > SVcomponent::kMaxReadDepth) return;
    if (e->IsKindOf(SVcomponent::getStaticClassInfo())) {
        auto* c = static_cast<SVcomponent*>(e);
        for (int i = 1; i <= c->nElts(); ++i) ScanCollectGuides(c->Elt(i), out, depth + 1);
    } else if (e->IsKindOf(SVWGsection::getStaticClassInfo())) {
        if (WGuide* g = static_cast<SVWGsection*>(e)->GetWG().get()) out.push_back(g);
    }
}

// The mode lists of the waveguide sections of an element.
void ScanSectionLists(SVelement* e, std::vector<wgEVlistImpl*>& out, int depth)
{
    if (!e || depth > SVcomponent::kMaxReadDepth) return;
    if (e->IsKindOf(SVcomponent::getStaticClassInfo())) {
        auto* c = static_cast<SVcomponent*>(e);
        for (int i = 1; i <= c->nElts(); ++i) ScanSectionLists(c->Elt(i), out, depth + 1);
    } else if (e->IsKindOf(SVWGsection::getStaticClassInfo())) {
        if (wgEVlistImpl* l = static_cast<SVWGsection*>(e)->OwnEVlist()) out.push_back(l);
    }
}

bool ScanHasProfiles(wgEVlistImpl& l)
{
    for (int i = 1; i <= l.NModes(); ++i)
        if (l.Mode(i).eval.profile.Profile()) return true;
    return false;
}

// When the mixed item has mode profiles to build again (it built them at
// the first step and its waveguides changed since), the start item's are
// not needed for the rest of the scan: they go back to the pool, and their
// sets are built again when next asked for.
void ScanReleaseStartProfiles(SVSectionNode& mixed, SVSectionNode& start)
{
    std::vector<wgEVlistImpl*> mine, theirs;
    ScanSectionLists(mixed.Element(), mine, 0);
    bool rebuild = false;
    // Both conditions are needed: a list without profiles has nothing to rebuild, and one whose
    // profiles are still current keeps what it has. One list that meets both is enough to release
    // the start item's profiles.
    for (wgEVlistImpl* l : mine) rebuild = rebuild || (ScanHasProfiles(*l) && l->profiles.IsOutOfDate());
    if (!rebuild) return;
    ScanSectionLists(start.Element(), theirs, 0);
    // A first pass only looks, so that the message is printed and the lists are touched just when
    // the start item holds at least one profile.
    bool any = false;
    for (wgEVlistImpl* l : theirs) any = any || ScanHasProfiles(*l);
    if (!any) return;
    if (wgDebugLevel & 128) lprintf("Deleting profiles from initial guide to save memory ...\n");
    for (wgEVlistImpl* l : theirs) {
        for (int i = 1; i <= l->NModes(); ++i) l->Mode(i).eval.profile.Reset();
        l->profiles.ResetTop();
    }
}

// svCopyElementStateFiles off while a replica is copied (its elements get
// state files of their own), back on at every exit.
class ScanOwnStateFiles {
public:
    ScanOwnStateFiles() { svCopyElementStateFiles = false; }
    ~ScanOwnStateFiles() { svCopyElementStateFiles = true; }
};

// Whether the registered node type of the block is of the given class.
bool ScanBlockIsKind(const TBlockSig& sig, const zrClassInfo* kind)
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    zrMetaData* e = m && sig.type ? m->getMetaDataTable().FindMetaDataByBlockType(ZRString(sig.type)) : nullptr;
    // A missing project manager, a null block type, an unregistered type and an entry without
    // class information all count as not of the kind.
    return e && e->classInfo && e->classInfo->IsKindOf(kind);
}

// Whether node is holder or lies below it.
bool ScanHolds(const zrProjectNode* holder, const zrProjectNode* node)
{
    // The depth of a project tree bounds the walk.
    for (int depth = 0; node && depth < 10000; ++depth, node = node->getParent())
        if (node == holder) return true;
    return false;
}

// Whether deleting holder would take away an item or one of its waveguides.
bool ScanHoldsItem(const zrProjectNode* holder, SVSectionNode* item)
{
    if (!item) return false;
    // The waveguides are checked as well as the item, because an element can use a waveguide whose
    // owner node lies elsewhere in the project. Deleting that owner would hit the item even though
    // the item itself lies outside holder.
    if (ScanHolds(holder, item)) return true;
    std::vector<WGuide*> guides;
    ScanCollectGuides(item->Element(), guides, 0);
    for (WGuide* g : guides)
        if (ScanHolds(holder, g->getOwner())) return true;
    return false;
}

// The candidates for copied names: the source's node name with the suffix,
// then with 1, 2, ... .
constexpr int kScanMaxNameTries = 100000;

// A new child of target of the block type, checked to be of kind; null
// with the error set otherwise.
zrProjectNode* FillCopyAdd(zrProjectNode* target, const char* blockType, const ZRString& name, const zrClassInfo* kind)
{
    // The new node is fetched back by its name, so the name must be free in target before the
    // call; FillCopy searches for a free one first. The class check protects the static_casts that
    // the callers make on the result.
    target->AddSubnode(ZRString(blockType), name);
    if (zrerr()) return nullptr;
    zrProjectNode* n = target->FindNode(name, nullptr, nullptr);
    if (!n || !n->IsKindOf(kind)) {
        CodeError("FillCopy", "svscannode", __LINE__);
        return nullptr;
    }
    return n;
}

class ScanCommand : public ZRCommandFNClass {
public:
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        SVScanNode* n = static_cast<SVScanNode*>(a.getCommandObject());
        if (zrerr() || !n) return ZRCommandElt();
        bool flags[3] = {false, false, false};
        // Arguments left out stay false and any non-zero number is true. The order is that of
        // Scan: store the S matrices, power on the left, power on the right. Conversion errors are
        // tested once, after the loop.
        for (int i = 1; i <= 3 && i <= a.nargs(); ++i) {
            const int v = a[i];
            flags[i - 1] = v != 0;
        }
        if (zrerr()) return ZRCommandElt();
        // Held until Scan returns. The replicate and generatecdx commands test IsLocked first and
        // so refuse to remove nodes that a running scan still points to.
        zrProjNodeLock lock(n);
        n->Scan(flags[0], flags[1], flags[2]);
        return ZRCommandElt();
    }
};

// Nodes are replaced only while no calculation holds the project (a scan
// reaching these commands from the GUI would lose its items).
bool ScanRefusedWhileLocked(SVScanNode& n)
{
    if (!n.IsLocked()) return false;
    zrerr().set("the project is locked while a calculation runs\n");
    return true;
}

class ReplicateCommand : public ZRCommandFNClass {
public:
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        SVScanNode* n = static_cast<SVScanNode*>(a.getCommandObject());
        // The lock test must come before this command takes its own lock below, or the command
        // would find the node locked by itself.
        if (zrerr() || !n || ScanRefusedWhileLocked(*n)) return ZRCommandElt();
        zrProjNodeLock lock(n);
        n->Replicate();
        return ZRCommandElt();
    }
};

class GenerateCommand : public ZRCommandFNClass {
public:
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        SVScanNode* n = static_cast<SVScanNode*>(a.getCommandObject());
        if (zrerr() || !n) return ZRCommandElt();
        const double x = a[1];
        // A missing name becomes an empty one, which IntermediateDevice refuses with its own
        // message. Errors from reading either argument are caught by the test on the next line,
        // before a node is touched.
        const ZRString name = a.nargs() >= 2 ? static_cast<const ZRString&>(a[2]) : ZRString("");
        if (zrerr() || ScanRefusedWhileLocked(*n)) return ZRCommandElt();
        zrProjNodeLock lock(n);
        n->IntermediateDevice(x, name.Chars());
        return ZRCommandElt();
    }
};

}  // namespace

// ------------------------------------------------------------ one step

zrClassInfo SVGenscanData::cinfo_SVGenscanData("SVGenscanData", &ZRObject::cinfo_ZRObject, nullptr,
                                               SVGenscanData::CreateObject);
zrClassInfo* SVGenscanData::getClassInfo() const { return &cinfo_SVGenscanData; }
// The members are listed by hand here and in the assignment operator. A new field has to be added
// to both, and to OnSaveState and OnLoadState with a higher state version, or it is lost when a
// record is copied into ydata or reloaded.
SVGenscanData::SVGenscanData(const SVGenscanData& o)
    : ZRObject(o), smat(o.smat), lhsvec(o.lhsvec), rhsvec(o.rhsvec), lhspower(o.lhspower), rhspower(o.rhspower)
{
}
SVGenscanData& SVGenscanData::operator=(const SVGenscanData& o)
{
    ZRObject::operator=(o);
    smat = o.smat;
    lhsvec = o.lhsvec;
    rhsvec = o.rhsvec;
    lhspower = o.lhspower;
    rhspower = o.rhspower;
    return *this;
}
SVGenscanData::~SVGenscanData() = default;

void SVGenscanData::OnPublish()
{
    PublishVar("smat", smat, "S matrices", true, nullptr);
    {
        ScanPublishVector c(lhsvec);
        PublishObj("lhsvec", c, "lhs output vector", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        ScanPublishVector c(rhsvec);
        PublishObj("rhsvec", c, "rhs output vector", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("lhspower", lhspower, "lhs output power", true);
    PublishVar("rhspower", rhspower, "rhs output power", true);
}

int SVNextScanFraction(List<double>& fractions, int& cursor, double& f)
{
    const int n = fractions.size();
    if (n == 0) {
        f = 0;
        return 1;
    }
    if (n == 1) {
        f = 1;
        return 2;
    }
    // The cursor counts the entries already passed in this sweep, and a sweep ends when no gap is
    // left behind it. With 0, 0.25, 0.5, 1 and cursor 2, entries 3 and 4 give 0.75, to be inserted
    // at place 4. The cursor becomes 4, and since 5 < 5 fails for the five entries, the next call
    // starts again at the front with 0.125.
    if (!(cursor + 1 < n)) cursor = 0;
    f = (fractions[cursor + 1] + fractions[cursor + 2]) * 0.5;
    // Steps by two because the midpoint just chosen will split the gap: the cursor has to pass
    // both the left end of the gap and the new entry.
    cursor += 2;
    return cursor;
}

// ------------------------------------------------------------ the node

zrClassInfo SVScanNode::cinfo_SVScanNode("SVScanNode", &wgProjectNode::cinfo_wgProjectNode, nullptr, MakeSVScanNode);
zrClassInfo* SVScanNode::getClassInfo() const { return &cinfo_SVScanNode; }

namespace {
// Carries a scan's outcome; its inputs are the updates of the devices it
// scans.
class SVScanRun : public Updatable {
public:
    explicit SVScanRun(SVScanNode* scanner) : node(scanner) {}

protected:
    void OnDeclareChildren(DepTreeEvent& event) override
    {
        // The lookups are quiet and run with the error state put aside, because a name that
        // matches nothing is normal while the user is still editing and must not disturb the
        // declaration of dependencies.
        svErrorAside aside;
        SVSectionNode* a = node->FindStartItem(true);
        SVSectionNode* b = strcasecmp(node->cdname2.Chars() ? node->cdname2.Chars() : "", "REPLICA") == 0
                               ? nullptr
                               : node->FindEndItem(true);
        aside.Restore();
        for (SVSectionNode* d : {a, b})
            if (d && d->Element())
                if (Updatable* ev = d->Element()->GetEvaluator()) event.DeclareChild(ev);
    }

private:
    SVScanNode* node;
};
}  // namespace

SVScanNode::SVScanNode() : scanRun(new SVScanRun(this))
{
    // Version 2 is the format in which OnSaveState writes the two powers after the vectors.
    // OnLoadState gets the version of the file and decides by it whether to read them.
    mStateVersion = 2;
    setSFHandle(sfHandler, "scandata");
}

SVScanNode::~SVScanNode() { ClearResults(); }

// xdata and ydata are emptied together because entry i of one belongs to entry i of the other.
void SVScanNode::ClearResults()
{
    nLeftModes = nRightModes = 0;
    xdata.unalloc();
    ydata.unalloc();
}

SVSectionNode* SVScanNode::FindStartItem(bool quiet)
{
    zrProjectNode* parent = getParent();
    // The start item is looked up from the scanner's parent, so cdname1 is a name or path relative
    // to the scanner's siblings. A scanner without a parent finds nothing.
    zrProjectNode* n = parent ? parent->FindNode(cdname1, nullptr, SVSectionNode::getStaticClassInfo()) : nullptr;
    if (!n && !quiet) {
        zrerr().set("Did not find initial point device %s \n", cdname1.Chars() ? cdname1.Chars() : "");
        zrerr().set("this must be a valid name of a SORVANTE item in this project");
    }
    return static_cast<SVSectionNode*>(n);
}

SVSectionNode* SVScanNode::FindEndItem(bool quiet)
{
    if (strcasecmp(cdname2.Chars() ? cdname2.Chars() : "", "REPLICA") == 0) {
        // The replica is made under this name; cdname2 names it in any case.
        zrProjectNode* n = FindNode(ZRString("REPLICA"), nullptr, SVSectionNode::getStaticClassInfo());
        // The cached pointer is refreshed at each lookup and becomes null when the replica is
        // gone. Unlike other end items, the replica is searched for below the scanner itself, not
        // below its parent.
        replica = n;
        if (!n && !quiet) zrerr().set("please replicate device.\n");
        return static_cast<SVSectionNode*>(n);
    }
    zrProjectNode* parent = getParent();
    zrProjectNode* n = parent ? parent->FindNode(cdname2, nullptr, SVSectionNode::getStaticClassInfo()) : nullptr;
    if (!n && !quiet) {
        zrerr().set("Did not find end point device %s \n", cdname2.Chars() ? cdname2.Chars() : "");
        zrerr().set("this must be a valid name of a SORVANTE item in this project");
    }
    return static_cast<SVSectionNode*>(n);
}

void SVScanNode::OnDeclareChildren(DepTreeEvent& event)
{
    svErrorAside aside;
    SVSectionNode* a = FindStartItem(true);
    // A replica is not declared as a child here, whereas an end item elsewhere in the project is.
    // The scan mode plays no part: an end item that is found is declared even when a parameter is
    // scanned.
    SVSectionNode* b = strcasecmp(cdname2.Chars() ? cdname2.Chars() : "", "REPLICA") == 0 ? nullptr : FindEndItem(true);
    aside.Restore();
    if (a) event.DeclareChild(a);
    if (b) event.DeclareChild(b);
}

// The kinds used by Scan are 0 before the first calculation, 1 after each recorded step and 2 at
// the end. Once 0 has been raised, each exit from Scan raises 2, so a listener can pair them; a
// scan refused earlier raises neither.
void SVScanNode::Raise(int kind)
{
    SVScanEvent e(kind);
    scanEvents.RaiseEvent(e);
}

// Expects an item that has just run and whose inputs are up to date. The record is inserted only
// after all its values were computed without error, so a failed step leaves no partial entry;
// false tells Scan to stop.
bool SVScanNode::RecordStep(SVSectionNode& d, double f, int pos, bool calcPowerL, bool calcPowerR)
{
    SVelement* e = d.Element();
    if (!e) return false;
    SVGenscanData rec;
    // Side 1 of CalcPower is the right and side 2 the left. A power that was not asked for is
    // stored as -1, which is also what records from version 1 state files get.
    rec.rhspower = calcPowerR ? d.CalcPower(1) : -1.0;
    if (zrerr()) return false;
    rec.lhspower = calcPowerL ? d.CalcPower(2) : -1.0;
    if (zrerr()) return false;
    // In this form f = 0 gives xstart and f = 1 gives xend without a rounding error from the
    // difference of the two.
    const double x = (1 - f) * xstart + f * xend;
    lprintf("SCAN STEP %d x=%.14g (frac=%.14g)\n", xdata.size() + 1, x, f);
    // Without storeSmat the record keeps an empty matrix. The output vectors are still right,
    // because they are computed from the matrix of the element and not from the record.
    if (storeSmat) rec.smat = e->smat;
    const Vector<std::complex<double>>& aL = d.lhsInput.coeffs;
    const Vector<std::complex<double>>& aR = d.rhsInput.coeffs;
    calcOutputVectors(e->smat, rec.lhsvec, rec.rhsvec, aL, aR);
    if (zrerr()) return false;
    // The counts of the device as run: before its first run in parameter
    // mode its S matrix is still empty.
    nLeftModes = e->smat.nLeft();
    nRightModes = e->smat.nRight();
    // The same place is used for both lists, and Scan has inserted f at that place in its
    // fractions. So the results stay sorted along the scan although the steps run in the order 0,
    // 1, 0.5.
    xdata.insert(pos, x);
    ydata.insert(pos, rec);
    Raise(1);
    // An error set by a listener during the event also ends the scan, but the step just inserted
    // is kept.
    return !zrerr();
}

bool SVScanNode::CheckPair(SVSectionNode& start, SVSectionNode& end)
{
    // Like waveguides at like places: every repetition of a waveguide in
    // the end item must repeat in the start item too.
    std::vector<WGuide*> wa, wb;
    ScanCollectGuides(start.Element(), wa, 0);
    ScanCollectGuides(end.Element(), wb, 0);
    if (wa.size() != wb.size()) {
        zrerr().set("Components %s , %s are incompatible", cdname1.Chars(), cdname2.Chars());
        return false;
    }
    // The lists are compared from the back and shortened by one pair each round. The inner
    // searches find the first place of the last remaining waveguide and always stop, at the latest
    // at that last entry itself.
    while (!wa.empty()) {
        size_t i = 0, j = 0;
        while (wa[i] != wa.back()) ++i;
        while (wb[j] != wb.back()) ++j;
        // A waveguide shared inside the start item must be shared at least as early in the end
        // item. Start P, Q, P against end A, B, C gives i = 0 and j = 2 and is refused, as the one
        // P would have to turn into both A and C. Start P, Q, R against end A, B, A gives i = 2
        // and j = 0 and passes.
        if (i < j) {
            zrerr().set("cannot scan from device %s to device %s\n", cdname1.Chars(), cdname2.Chars());
            zrerr().set("check that to each wg in the second device %s there corresponds a wg in the first "
                        "device %s.\n",
                        cdname2.Chars(), cdname1.Chars());
            return false;
        }
        wa.pop_back();
        wb.pop_back();
    }
    // Written as a negated comparison so that a NaN wavelength is refused along with zero and
    // negative ones.
    if (!(start.GetLambda() > 0)) {
        zrerr().set("invalid wavelength %.14g value in first project item\n", start.GetLambda());
        return false;
    }
    if (!(end.GetLambda() > 0)) {
        zrerr().set("invalid wavelength %.14g value in second project item\n", end.GetLambda());
        return false;
    }
    return true;
}

// Checks the settings, prepares the item to run, then repeats: pick a fraction, set the item or
// variable to it, run, record. An error or a cancel breaks the loop but not the method, so the
// steps done so far are saved and the closing event is raised.
void SVScanNode::Scan(bool keepSmat, bool calcPowerL, bool calcPowerR)
{
    storeSmat = keepSmat;
    svRunSignal run;
    run.Progress(0);
    if (zrerr()) return;
    // With equal ends each step would get the same x, and IntermediateDevice would divide by zero,
    // so both methods refuse it.
    if (xstart == xend) {
        zrerr().set("xstart and xend were equal");
        return;
    }
    SVSectionNode* start = FindStartItem(false);
    if (zrerr() || !start) return;
    if (!start->Element()) {
        zrerr().set("Did not find initial point device %s \n", cdname1.Chars());
        return;
    }
    // Only the upper limit is tested. The loop below tests its count after the step, so an nstep
    // of 1 or less still runs one step, at f = 0.
    if (nstep > MAX_STEPS) {
        zrerr().set("at most %d scan steps\n", int(MAX_STEPS));
        return;
    }
    std::unique_ptr<SVSectionNode> mixed;
    SVSectionNode* end = nullptr;
    if (scannermode == 0) {
        end = FindEndItem(false);
        if (zrerr() || !end) return;
        if (!end->Element()) {
            zrerr().set("Did not find end point device %s \n", cdname2.Chars());
            return;
        }
        if (!CheckPair(*start, *end)) return;
        Raise(0);
        start->Run("");
        if (zrerr()) {
            Raise(2);
            return;
        }
        // The copy is created through the class information of the start item, so that it has the
        // same node class as the start item, whichever kind of section node that is.
        ZRObject* made = start->getClassInfo()->CreateObject();
        mixed.reset(dynamic_cast<SVSectionNode*>(made));
        if (!mixed) {
            delete made;
            CodeError("SVScanNode::Scan", "wx/tessolan/svscannode", __LINE__);
            Raise(2);
            return;
        }
        // The mixed node gets the scanner as its parent but is not added as a subnode: the
        // unique_ptr owns it and it disappears when the scan ends. Start and end items are
        // therefore never given mixed values themselves.
        mixed->setParent(this);
        zrNodeObjCopyList list;
        mixed->CopyFrom(*start, list, start->GetNameSpace());
        if (!zrerr()) mixed->Prepare();
        if (zrerr()) {
            Raise(2);
            return;
        }
    } else {
        Raise(0);
    }
    zrNamedVariable* var = scannermode != 0 ? svFindProjectVariable(*this, xlabel.c_str()) : nullptr;
    svVariableKeeper keep(var);
    {
        ScanQuietEvaluations quiet;
        // The old results are dropped only here, after the checks and, between two devices, the
        // run of the start item. A scan that is refused or fails earlier leaves them in place.
        ClearResults();
        SVSectionNode* item = mixed ? mixed.get() : start;
        if (SVelement* e = item->Element()) {
            // The columns of lr are the left modes and its rows the right modes. These are first
            // values only; RecordStep sets both again after each run.
            nLeftModes = e->smat.lr.get_cols();
            nRightModes = e->smat.lr.get_rows();
        }
        List<double> fractions;
        int cursor = 0;
        do {
            // A kill from the run indicator ends the scan before the step.
            svRunSignal::Step();
            if (zrerr()) break;
            double f = 0;
            const int pos = SVNextScanFraction(fractions, cursor, f);
            fractions.insert(pos, f);
            if (scannermode != 0) {
                // Tested inside the loop so that a missing variable takes the common way out, with
                // the closing event raised and no step recorded.
                if (!var) {
                    zrerr().set("undefined variable \"%s\"", xlabel.c_str());
                    break;
                }
                var->SetValue(std::complex<double>(xstart + f * (xend - xstart), 0));
                if (zrerr()) break;
            } else {
                // The weights are always taken from the two original items and never from the
                // previous mix, so the order of the fractions doesn't matter and rounding errors
                // don't add up.
                mixed->SetToWeighted(*start, *end, WeightType(f, f, f));
                if (zrerr()) {
                    if (zrerr() != ZRERR_CANCEL)
                        zrerr().set("\nComponents %s , %s are incompatible", cdname1.Chars(), cdname2.Chars());
                    break;
                }
                // At the end item's weights the mix builds mode profiles of
                // its own: the start's are not needed again during the scan.
                if (fractions.size() == 2) ScanReleaseStartProfiles(*mixed, *start);
            }
            item->Run("");
            if (zrerr()) break;
            // The inputs are updated after the run and before RecordStep, which reads their
            // coefficients for the output vectors.
            item->lhsInput.Update(nullptr);
            item->rhsInput.Update(nullptr);
            if (zrerr()) break;
            if (!RecordStep(*item, f, pos, calcPowerL, calcPowerR)) break;
            run.Progress(f);
            if (zrerr()) break;
        } while (fractions.size() < nstep);
    }
    // Puts the scanned variable back before the results are saved, also after an error or a
    // cancel. By now the block above has ended and evaluation events are on again.
    keep.Restore();
    {
        // An error that ended the loop may still be pending. It is put aside so that the partial
        // results can be written, and restored so that the caller still sees why the scan stopped.
        svErrorAside aside;
        SaveState();
        aside.Restore();
    }
    Raise(2);
    mixed.reset();
    run.Stop();
    lprintf("runTime: %.3fs\n", svRunSignal::getRunTime());
    RaisePropChanged(getEventNode());
}

// ------------------------------------------------------------ new nodes

void SVScanNode::IntermediateDevice(double x, const char* name)
{
    svRunSignal run;
    if (scannermode != 0) {
        zrerr().set("This option is not available when scanning parameters.\n");
        return;
    }
    if (!name || !*name) {
        zrerr().set("you must specify a name!");
        return;
    }
    const ZRString wanted(name);
    if (!zrIsNodeNameValid(wanted)) {
        zrerr().set("invalid name \"%s\"\n", name);
        return;
    }
    // An infinite or NaN x would pass straight into the weights and from there into the new node.
    if (!std::isfinite(x)) {
        zrerr().set("x must be a finite number\n");
        return;
    }
    SVSectionNode* start = FindStartItem(false);
    if (zrerr() || !start) return;
    SVSectionNode* end = FindEndItem(false);
    if (zrerr() || !end) return;
    if (xstart == xend) {
        zrerr().set("xstart and xend were equal");
        return;
    }
    if (!start->Element() || !end->Element()) {
        zrerr().set("Components %s , %s are incompatible", cdname1.Chars(), cdname2.Chars());
        return;
    }
    if (!CheckPair(*start, *end)) return;
    zrProjectNode* parent = getParent();
    if (!parent) return;
    // The node replaced must be a former result: not the scanner, not an
    // item about to be copied (nor hold one or its waveguides), and of the
    // kind the new node will be.
    zrProjectNode* old = parent->FindNode(wanted, nullptr, nullptr);
    if (old && (ScanHolds(old, this) || ScanHoldsItem(old, start) || ScanHoldsItem(old, end) ||
                old->getClassInfo() != start->getClassInfo())) {
        zrerr().set("cannot replace node %s\n", name);
        return;
    }
    // Nothing below brings the old node back, so the tests that can refuse the request stand
    // before this line.
    if (old) parent->RemoveNode(old, true);
    parent->AddSubnode(ZRString(start->GetBlockSig().type), wanted);
    if (zrerr()) return;
    zrProjectNode* made = parent->FindNode(wanted, nullptr, SVSectionNode::getStaticClassInfo());
    if (!made) {
        CodeError("SVScanNode::IntermediateDevice", "svscannode", __LINE__);
        return;
    }
    auto* d = static_cast<SVSectionNode*>(made);
    // Outside xstart..xend the weights extrapolate.
    const double f = (x - xstart) / (xend - xstart);
    zrNodeObjCopyList list;
    d->CopyFrom(*start, list, start->GetNameSpace());
    // For xstart 1 and xend 3, x = 2 gives f = 0.5, an even mix, and x = 4 gives f = 1.5. The
    // weighting needs the structure that CopyFrom has just made, and it is done before FillCopy
    // hands the copied objects to nodes.
    if (!zrerr()) d->SetToWeighted(*start, *end, WeightType(f, f, f));
    if (!zrerr()) FillCopy(d, list, "");
    if (!zrerr()) d->Prepare();
    // A half-made node would name the items' waveguides as its own: none
    // stays.
    if (zrerr()) parent->RemoveNode(d, true);
}

// Copies the start item to a subnode of the scanner called REPLICA and makes it the end item. The
// user can then change the copy and scan from the original to it. An earlier replica is replaced,
// together with any changes made to it.
void SVScanNode::Replicate()
{
    svRunSignal run;
    SVSectionNode* start = FindStartItem(false);
    if (zrerr() || !start) return;
    const ZRString name("REPLICA");
    zrProjectNode* old = FindNode(name, nullptr, nullptr);
    // The start item reached by a path through the replica is not replaced.
    if (old && ScanHoldsItem(old, start)) {
        zrerr().set("cannot replace node %s\n", name.Chars());
        return;
    }
    if (old) RemoveNode(old, true);
    // The cached pointer would otherwise refer to the node just removed if one of the steps below
    // failed.
    replica = nullptr;
    AddSubnode(ZRString(start->GetBlockSig().type), name);
    if (zrerr()) return;
    zrProjectNode* made = FindNode(name, nullptr, SVSectionNode::getStaticClassInfo());
    if (!made) {
        CodeError("SVSectionNode::Replicate", "svscannode", __LINE__);
        return;
    }
    auto* r = static_cast<SVSectionNode*>(made);
    zrNodeObjCopyList list;
    {
        ScanOwnStateFiles own;
        r->CopyFrom(*start, list, start->GetNameSpace());
    }
    // list now pairs each copied object with its source. FillCopy turns these pairs into nodes
    // below the replica, so the copied waveguides no longer depend on the nodes of the originals.
    if (!zrerr()) FillCopy(r, list, " (replica)");
    if (!zrerr()) r->Prepare();
    if (zrerr()) {
        RemoveNode(r, true);
        return;
    }
    replica = r;
    // Set only once the replica is complete. After a failure cdname2 still names the end item
    // chosen before.
    cdname2 = "REPLICA";
    RaisePropChanged(getEventNode());
}

bool SVScanNode::CanContainItem(const TBlockSig& sig) const
{
    // Section nodes are allowed in addition to what the base class accepts, because Replicate adds
    // a node of the start item's type below the scanner.
    return wgProjectNode::CanContainItem(sig) || ScanBlockIsKind(sig, SVSectionNode::getStaticClassInfo());
}

// For each pair in list it finds a free name, adds a node of the type that fits the copy, carries
// over the settings held by the source's node, and then gives the copy to the new node. It stops
// at the first error without removing nodes already added; the callers do that by removing the
// whole target.
void FillCopy(zrProjectNode* target, zrNodeObjCopyList& list, const char* suffix)
{
    if (!target || zrerr()) return;
    const std::string tail = suffix ? suffix : "";
    // An object of an unexpected class is reported once the walk is done.
    bool unexpected = false;
    for (int i = 1; i <= list.size() && !zrerr(); ++i) {
        zrNodeObject* source = list[i].source;
        zrNodeObject* copy = list[i].copy;
        zrProjectNode* owner = source ? source->getOwner() : nullptr;
        // A source that belongs to no node has no name or settings to take over, so its copy gets
        // no node here.
        if (!owner || !copy) continue;
        const std::string base = owner->getName().Chars() ? owner->getName().Chars() : "";
        ZRString cand((base + tail).c_str());
        for (int k = 1; target->FindNode(cand, nullptr, nullptr); ++k) {
            if (k > kScanMaxNameTries) {
                zrerr().set("no free name for a copy of %s\n", base.c_str());
                return;
            }
            // The numbered candidates are built without the suffix. For a source node wg and the
            // suffix " (replica)" the tries are "wg (replica)", then "wg1", "wg2" and so on, up to
            // "wg100000".
            cand = ZRString((base + std::to_string(k)).c_str());
        }
        if (copy->IsKindOf(SVcomponent::getStaticClassInfo())) {
            auto* from = dynamic_cast<SVDeviceNode*>(owner);
            if (!from) {
                unexpected = true;
                continue;
            }
            zrProjectNode* n = FillCopyAdd(target, SVDeviceNode::getTextBlockSignature().type, cand,
                                           SVDeviceNode::getStaticClassInfo());
            if (!n) return;
            auto* d = static_cast<SVDeviceNode*>(n);
            // Options, wavelength and material database are set on the node before it receives the
            // component, and relink comes last, when the node already holds both its settings and
            // its object.
            d->CopyOptions(*from, from->GetNameSpace());
            // The copy runs at its source's wavelength, as the source does.
            d->SetLambda(from->GetLambdaParameter());
            d->SetMaterialDatabase(from->materialName.Chars());
            if (zrerr()) return;
            auto* c = static_cast<SVcomponent*>(copy);
            d->SetNodeObject(c);
            c->relink(d);
        } else if (copy->IsKindOf(SVlayout::getStaticClassInfo())) {
            auto* from = dynamic_cast<SVLayoutNode*>(owner);
            if (!from) {
                unexpected = true;
                continue;
            }
            zrProjectNode* n = FillCopyAdd(target, SVLayoutNode::getTextBlockSignature().type, cand,
                                           SVLayoutNode::getStaticClassInfo());
            if (!n) return;
            auto* l = static_cast<SVLayoutNode*>(n);
            // The node itself adds just the database name; the other layout settings travel inside
            // the copied layout object.
            l->SetMaterialDatabase(from->layoutMaterialName.c_str());
            if (zrerr()) return;
            l->SetNodeObject(static_cast<SVlayout*>(copy));
        } else if (copy->IsKindOf(WGuide::getStaticClassInfo())) {
            auto* from = dynamic_cast<WGuideNode*>(owner);
            if (!from) {
                unexpected = true;
                continue;
            }
            zrProjectNode* n = FillCopyAdd(target, from->GetBlockSig().type, cand, WGuideNode::getStaticClassInfo());
            if (!n) return;
            auto* g = static_cast<WGuideNode*>(n);
            g->SetMaterbase(from->getMaterialFileName().Chars());
            if (zrerr()) return;
            g->SetObject(static_cast<WGuide*>(copy));
        } else if (copy->IsKindOf(wgSlabWG::getStaticClassInfo())) {
            auto* from = dynamic_cast<wgSlabWGNode*>(owner);
            if (!from) {
                unexpected = true;
                continue;
            }
            zrProjectNode* n = FillCopyAdd(target, wgSlabWGNode::getTextBlockSignature().type, cand,
                                           wgSlabWGNode::getStaticClassInfo());
            if (!n) return;
            auto* sn = static_cast<wgSlabWGNode*>(n);
            sn->SetMaterbase(from->getMaterialFileName().Chars());
            if (zrerr()) return;
            sn->SetObject(static_cast<wgSlabWG*>(copy));
        } else {
            unexpected = true;
        }
    }
    if (unexpected && !zrerr()) CodeError("FillCopy", "svscannode", __LINE__);
}

// ------------------------------------------------------------ state file

void SVScanNode::OnSaveState(FILE* f)
{
    wgbin::Put(f, int32_t(ydata.size()));
    for (int i = 1; i <= ydata.size(); ++i) {
        wgbin::Put(f, xdata[i]);
        const SVGenscanData& r = ydata[i];
        r.smat.WriteBinary(f);
        for (const Vector<std::complex<double>>* v : {&r.lhsvec, &r.rhsvec}) {
            const int32_t n = v->size();
            wgbin::Put(f, n);
            for (int k = 1; k <= n; ++k) {
                wgbin::Put(f, (*v)[k].real());
                wgbin::Put(f, (*v)[k].imag());
            }
        }
        wgbin::Put(f, r.lhspower);
        wgbin::Put(f, r.rhspower);
    }
}

bool SVScanNode::OnLoadState(FILE* f, int version)
{
    if (version <= 0) return false;
    ClearResults();
    int32_t n = 0;
    if (!wgbin::Get(f, n) || n < 0 || n > MAX_RECORDS) return false;
    // Tests the count before the loop starts to allocate. A record has at least an x of 8 bytes
    // and four 32-bit integers, 24 bytes in all. The powers are left out of this minimum because
    // version 1 files don't hold them.
    if (!wgbin::CountFits(f, n, sizeof(double) + 4 * sizeof(int32_t))) return false;
    for (int i = 1; i <= n; ++i) {
        // A large file can be abandoned by the user between two records.
        if (zrerr() == ZRERR_CANCEL) return false;
        double x = 0;
        if (!wgbin::Get(f, x)) return false;
        xdata.append(x);
        ydata.append(SVGenscanData());
        SVGenscanData& r = ydata[ydata.size()];
        if (!r.smat.ReadBinary(f)) {
            ClearResults();
            return false;
        }
        for (Vector<std::complex<double>>* v : {&r.lhsvec, &r.rhsvec}) {
            int32_t m = 0;
            // Each length is checked against a fixed limit and against the file before the vector
            // is allocated, so a damaged count can't ask for a huge block of memory.
            if (!wgbin::Get(f, m) || m < 0 || m > MAX_VECTOR || !wgbin::CountFits(f, m, 2 * sizeof(double)))
                return false;
            *v = m > 0 ? Vector<std::complex<double>>(m) : Vector<std::complex<double>>();
            for (int k = 1; k <= m; ++k) {
                double re = 0, im = 0;
                if (!wgbin::Get(f, re) || !wgbin::Get(f, im)) return false;
                (*v)[k] = std::complex<double>(re, im);
            }
        }
        if (i == 1) {
            nLeftModes = r.smat.lr.get_cols();
            nRightModes = r.smat.lr.get_rows();
        }
        if (version >= 2) {
            if (!wgbin::Get(f, r.lhspower) || !wgbin::Get(f, r.rhspower)) return false;
        } else {
            r.lhspower = r.rhspower = -1;
        }
    }
    return true;
}

// The replica pointer is not in the text block and has to be found again after reading, once the
// child nodes exist. The results come from the state file last.
void SVScanNode::Prepare()
{
    zrProjectNode::Prepare();
    if (strcasecmp(cdname2.Chars() ? cdname2.Chars() : "", "REPLICA") == 0)
        replica = FindNode(ZRString("REPLICA"), nullptr, SVSectionNode::getStaticClassInfo());
    LoadState();
}

void SVScanNode::ExtractSFiles(FILE* pack)
{
    // The scanner's own state file comes before those handled by the base class. StoreSFiles keeps
    // the same order and the same handler name, and the two must stay matched.
    sfHandler.ExtractSFiles(pack, getSFHandlerName(this).Chars());
    wgProjectNode::ExtractSFiles(pack);
}

void SVScanNode::StoreSFiles(FILE* pack)
{
    sfHandler.StoreSFiles(pack, getSFHandlerName(this).Chars());
    wgProjectNode::StoreSFiles(pack);
}

// ------------------------------------------------------------ text block

bool SVScanNode::WriteTB(TextBlock& block)
{
    // One value per line, in the order ReadTB expects: ReadTB goes by position and the trailing
    // words are only remarks. New settings belong after scannermode and before the child nodes,
    // with a higher minor version.
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.writeline("   \"%s\" //cdname1", cdname1.Chars() ? cdname1.Chars() : "");
    block.writeline("   \"%s\" //cdname2", cdname2.Chars() ? cdname2.Chars() : "");
    block.writeline("   %d //nstep", nstep);
    block.writeline("   %s %s //xstart,xend", zrWriteNumber(xstart).Chars(), zrWriteNumber(xend).Chars());
    block.writeline("   \"%s\" //xlabel", xlabel.c_str());
    block.writeline("   %d //storeSmat", storeSmat ? 1 : 0);
    block.writeline("   %d //scannermode", scannermode);
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

bool SVScanNode::ReadTB(TextBlock& block)
{
    if (zrerr()) return false;
    if (!block.StartRead(TBlockSig{"SVScanNode", 1, -1}, false)) return false;
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    // StartRead is called with -1 as the minor version and the real test is made here: 1.0, 1.1
    // and 1.2 are read, 1.3 and later are refused.
    if (major != 1 || minor >= 3) {
        zrerr().set("syntax error in line:\n%s%s(%d,%d) version not supported\n", block.getHeader(), "SVScanNode", 1,
                    2);
        block.EndRead();
        return false;
    }
    // Closes the block and returns false, so each failing line can leave with one return
    // statement. The quoted line is cut to 200 characters to keep the message short.
    const auto syntax = [&](const std::string& line) {
        SyntaxErr("Syntax error on line:\n %s\n", line.substr(0, 200).c_str());
        block.EndRead();
        return false;
    };
    std::string line = ScanTrimmed(block.gets()), text;
    if (!ScanReadQuoted(line, text)) return syntax(line);
    cdname1 = ZRString(text.c_str());
    line = ScanTrimmed(block.gets());
    if (!ScanReadQuoted(line, text)) return syntax(line);
    cdname2 = ZRString(text.c_str());
    line = ScanTrimmed(block.gets());
    // Read whole, never wrapped: 10^12 must not come back as -727379968.
    if (!zrReadIntLine(line.c_str(), "nstep", -2147483647, 2147483647, nstep)) return syntax(line);
    line = ScanTrimmed(block.gets());
    if (std::sscanf(line.c_str(), "%lf %lf", &xstart, &xend) != 2) return syntax(line);
    line = ScanTrimmed(block.gets());
    if (!ScanReadQuoted(line, text)) return syntax(line);
    // An overlong label is cut and the reading goes on, since losing the end of an axis label is
    // no reason to reject a project. SetParam, where the user can correct the input, refuses it
    // instead.
    if (text.size() > size_t(XLABEL_MAX)) {
        SyntaxErr("xlabel longer than %d characters: cut\n", int(XLABEL_MAX));
        text.resize(XLABEL_MAX);
    }
    xlabel = text;
    // Version 1.0 has no storeSmat line and versions before 1.2 no scannermode line. Both are
    // reset first so that an older block doesn't leave earlier values of this node in force.
    storeSmat = false;
    if (minor >= 1) {
        line = ScanTrimmed(block.gets());
        int v = 0;
        if (!zrReadIntLine(line.c_str(), "storeSmat", -2147483647, 2147483647, v)) return syntax(line);
        storeSmat = v == 1;
    }
    scannermode = 0;
    if (minor >= 2) {
        line = ScanTrimmed(block.gets());
        if (!zrReadIntLine(line.c_str(), "scannermode", -2147483647, 2147483647, scannermode)) return syntax(line);
    }
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

// ------------------------------------------------------------ publishing

void SVScanNode::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    const ZRString old1 = cdname1, old2 = cdname2;
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // Only the part after the last dot counts, so a name such as a.b.xlabel is treated as xlabel.
    const char* member = dot ? dot + 1 : name;
    const bool isLabel = member && std::strcmp(member, "xlabel") == 0;
    // The label has its own path because OnPublish publishes a temporary copy of it. The general
    // store would change that copy and leave the member as it was.
    if (isLabel) {
        std::string t = ScanTrimmed(value);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        if (t.find_first_of("\"\r\n") != std::string::npos) {
            zrerr().set("xlabel may not hold a double quote or line end\n");
            return;
        }
        if (t.size() > size_t(XLABEL_MAX)) {
            zrerr().set("xlabel longer than %d characters\n", int(XLABEL_MAX));
            return;
        }
        xlabel = t;
        return;
    }
    // The value is stored first and both names are checked afterwards, whichever parameter was
    // set. If either name is bad, both go back to the values saved on entry.
    zrStoreParam(elt, value, name);
    if (zrerr()) return;
    std::string names[2];
    ZRString* fields[2] = {&cdname1, &cdname2};
    for (int i = 0; i < 2; ++i) {
        std::string t = ScanTrimmed(fields[i]->Chars());
        // One pair of outer quotes is removed, so "dev" and dev mean the same. What is left may
        // not hold a quote or a line end, as either would break the line written by WriteTB.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        if (t.find_first_of("\"\r\n") != std::string::npos) {
            cdname1 = old1;
            cdname2 = old2;
            zrerr().set("a name may not hold a double quote or line end\n");
            return;
        }
        names[i] = t;
    }
    cdname1 = ZRString(names[0].c_str());
    cdname2 = ZRString(names[1].c_str());
}

void SVScanNode::OnPublish()
{
    PublishVar("cdname1", cdname1, "(prjname) set start device", false);
    PublishVar("cdname2", cdname2, "(prjname | \"REPLICA\") set end device", false);
    {
        svErrorAside aside;
        // Publishing must work with names that match nothing; the references are then empty. The
        // end lookup also refreshes the cached replica pointer.
        ScanNodeRef i1(FindStartItem(true)), i2(FindEndItem(true));
        aside.Restore();
        PublishObj("item1", i1, "start device", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishObj("item2", i2, "end device", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("nsteps", nstep, "number of scan steps", false);
    PublishVar("xstart", xstart, "min X val on results graph", false);
    PublishVar("xend", xend, "max X val on results graph", false);
    PublishVar("scannermode", scannermode, "scanner mode. 0: scan between two devices - 1: scan a parameter", false);
    {
        // The member is a std::string while a ZRString is published, and it has to outlive this
        // call, hence the static. It is shared by all scanners and refilled at each publication,
        // so it is never a place to write to.
        static ZRString shown;
        shown = ZRString(xlabel.c_str());
        PublishVar("xlabel", shown, "X label on results graph", false);
    }
    {
        // Ties the published list to scanRun, whose inputs are the evaluators of the scanned
        // items; the scan command below is declared as what fills it.
        const zrPublishResults results(*this, scanRun.get());
        PublishContainerList<double> c(xdata);
        PublishObj("xdata", c, "list of X values at each ydata cpt.", true, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    {
        const zrPublishResults results(*this, scanRun.get());
        PublishContainerList<SVGenscanData> c(ydata);
        PublishObj("ydata", c, "list of scan results", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // The command objects hold no data of their own, so one static instance serves all scanners.
    // The node to act on is passed as this and comes back through getCommandObject.
    static ScanCommand scan;
    {
        // However the scan ends, its results are those of this run.
        const zrPublishFills fills(*this, scanRun.get());
        PublishObj("scan", scan,
                   "(storeSmat=0,calcPowerL=0,calcPowerR=0): start scan. storeSmat=1: store intermediate smatrices. "
                   "calcPower=1: calculate output power",
                   false, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    static ReplicateCommand replicate;
    PublishObj("replicate", replicate, "(): replicate start device", false, nullptr, this, 0, nullptr, nullptr,
               nullptr);
    static GenerateCommand generate;
    PublishObj("generatecdx", generate, "(x,name): generate intermediate device", false, nullptr, this, 0, nullptr,
               nullptr, nullptr);
    wgProjectNode::OnPublish();
}

void svRegisterScanNodeType(zrMetaDataTable& table)
{
    zrClassInfo* parents[] = {&wgProject::cinfo_wgProject, nullptr};
    zrMetaData* m = new zrMetaData(&SVScanNode::cinfo_SVScanNode, parents, nullptr, nullptr,
                                   SVScanNode::getTextBlockSignature(), "Device Scanner", 0, "");
    // The table keeps the entry only when AddNode succeeds; otherwise it still belongs to this
    // function and is deleted here.
    if (!table.AddNode(m)) delete m;
}
