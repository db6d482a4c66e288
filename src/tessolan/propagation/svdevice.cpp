/*
 * Models a device as an ordered list of elements, sections alternating with joints, and reduces it
 * to one scattering matrix by cascading theirs. Text blocks and commands fill the list; relinking
 * then hands each joint and input/output section its neighbours. An update first brings the
 * sections up to date (those solving their own modes, then those borrowing another's), then the
 * joints, and only then checks the structure and cascades from left to right. The left partial
 * cascades are kept from that run, the right ones are made on demand, and both serve requests for
 * the matrix up to or from an inner interface. Positions are counted from 1, and errors travel
 * through the pending record of zrerr(), which is why so many steps test it before they go on.
 */
#include "tessolan/propagation/svdevice.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/project/zrprojnode.h"

// SVsection is the base class, so a device can itself be an element of another device. It is not
// in the table of ElementClass and is found there through FindClass.
zrClassInfo SVcomponent::cinfo_SVcomponent("SVcomponent", &SVsection::cinfo_SVsection, nullptr,
                                           SVcomponent::CreateObject);
// Version 2.0 is what WriteTB writes; ReadTB also takes 1.0, whose list of entries stands apart
// from the element blocks.
const TBlockSig SVcomponent::tbSig = {"SVcomponent", 2, 0};

namespace {

// A null element is no section, so callers may pass Elt(0) or Elt(n + 1) without testing first.
bool IsSection(const SVelement* e) { return e && e->IsKindOf(SVsection::getStaticClassInfo()); }

// Element classes by name.  Devices create them by name only, so the
// classes of this folder are named here as well: a program linked from the
// static library then always holds them.
const zrClassInfo* ElementClass(const char* name)
{
    // Naming the classes here makes the linker keep their object files. A new element class that
    // is created by name only needs an entry too, or a statically linked program may not know it.
    static const zrClassInfo* const own[] = {SVWGsection::getStaticClassInfo(), SVsimpleJoint::getStaticClassInfo(),
                                             SVperiodic::getStaticClassInfo(), SVsimplePeriodic::getStaticClassInfo(),
                                             SVRefSection::getStaticClassInfo(), SVfspaceJoint::getStaticClassInfo(),
                                             SVtaper::getStaticClassInfo(), SVioSection::getStaticClassInfo(),
                                             SVbend::getStaticClassInfo(), SVWGLens::getStaticClassInfo()};
    for (const zrClassInfo* c : own)
        if (name && std::string(name) == c->name) return c;
    return FindClass(name);
}
// The element's own lines in its block (those before its first nested
// block, comments and blanks left out, at most four): where its values
// stand.
std::string OwnLines(const TextBlock& block)
{
    // The search starts behind the first line end, so the header line is left out; the caller
    // prints that itself. A last line without a line end is still taken: its length is npos, and
    // the loop ends after it.
    const std::string text = block.getText() ? block.getText() : "";
    std::string out;
    int n = 0;
    size_t at = text.find('\n');
    while (at != std::string::npos && n < 4) {
        const size_t from = at + 1;
        at = text.find('\n', from);
        const std::string line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        const size_t a = line.find_first_not_of(" \t\r");
        // Skipped lines do not raise n, so a block of three comments and five values still yields
        // four value lines.
        if (a == std::string::npos || line.compare(a, 2, "//") == 0) continue;
        if (line.compare(a, 5, "begin") == 0 || line.compare(a, 3, "end") == 0) break;
        out += "   " + line.substr(a) + "\n";
        ++n;
    }
    return out;
}

// Whether every value an element's text gave lies in the range a command
// setting it must meet (the element's own GetBounds).  An empty value
// follows the device's and is checked where it is used.
bool BoundsAsRead(SVelement& e)
{
    // Filters the element's ranges down to the parameters that hold a value and checks those in
    // one call. When the result is false the caller takes the reason from zrerr().
    std::vector<zrBound> bounds, given;
    e.GetBounds(bounds);
    for (const zrBound& b : bounds) {
        // The type tag decides what the untyped address points to, so the tag must be tested
        // before the cast.
        if (b.type == ZRCMD_PARAM_INT && static_cast<const zrParameter<int>*>(b.address)->IsUndefined()) continue;
        if (b.type == ZRCMD_PARAM_DOUBLE && static_cast<const zrParameter<double>*>(b.address)->IsUndefined()) continue;
        given.push_back(b);
    }
    return zrCheckBounds(given.data(), given.size());
}
bool IsJoint(const SVelement* e) { return e && e->IsKindOf(SVjoint::getStaticClassInfo()); }

// The element of c that holds interface k, counting the interfaces inside
// each element; b is the count of those before it.  nElts() + 1 when k lies
// beyond the last.
int ElementHolding(const SVcomponent& c, int k, int& b)
{
    // With elements that count 1, 3 and 1, interface 3 gives i = 2 and b = 1, hence interface 2
    // inside the second element. Interface 6 runs through the loop and gives i = 4 with b = 5: one
    // past the last element, the right end of the device.
    const int n = c.nElts();
    b = 0;
    int i = 1;
    for (; i <= n; ++i) {
        const int m = c.Elt(i)->CountElts();
        if (b + m >= k) break;
        b += m;
    }
    return i;
}

// The input/output section class, once it is registered.
const zrClassInfo* IOSectionClass()
{
    // The lookup is repeated until the class is found and then kept. Several workers may get here
    // at once; they would store the same pointer, so an atomic is enough and no lock is needed.
    static std::atomic<const zrClassInfo*> io{nullptr};
    const zrClassInfo* c = io.load();
    if (!c) {
        c = FindClass("SVioSection");
        if (c) io.store(c);
    }
    return c;
}

// Input/output sections may stand next to a section.
bool IsIOSection(const SVelement* e)
{
    // Derived classes count here, unlike in IsIOSectionExactly, which insertSubElt uses for its
    // placement rule.
    const zrClassInfo* io = e ? IOSectionClass() : nullptr;
    return io && e->IsKindOf(io);
}

// Placement compares the class exactly.
bool IsIOSectionExactly(const SVelement* e)
{
    const zrClassInfo* io = e ? IOSectionClass() : nullptr;
    return io && e->getClassInfo() == io;
}

// The line without its leading and trailing blanks and line end.
std::string Trimmed(const char* l)
{
    std::string s(l);
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Nesting depth of device blocks being read on this thread.
thread_local int readDepth = 0;

// The destructor restores the count on each way out of ReadTB, the early returns and exceptions
// included. A missed decrement would make later reads on this thread fail as nested too deeply.
struct DepthGuard {
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
};

// Runs one pass of element updates, turning what a worker throws into an
// error of the calling thread.
void DeclarePass(LoopDeclareTask& task)
{
    zrGuardAction("unexpected error in SVcomponentEvaluator\n", [&] { task.DeclareObjects(); });
}

}  // namespace

ZRObject* SVcomponent::CreateObject() { return new SVcomponent; }

SVcomponent::SVcomponent() : materbase(nullptr) {}
zrClassInfo* SVcomponent::getClassInfo() const { return &cinfo_SVcomponent; }

// Elements are reference counted and may live on elsewhere, so each is cut off from this device
// before its reference is dropped. The parent is cleared only where it is this device, since an
// element may meanwhile belong to another one.
SVcomponent::~SVcomponent()
{
    for (auto& e : elts) {
        Unlisten(e.get());
        if (e && e->getParent() == this) e->setParent(nullptr);
    }
    elts.clear();
    if (materbase) materbase->UnRef();
}

// Positions run from 1 to nElts(); anything outside gives null. The neighbour code relies on this
// when it asks for the element before the first or behind the last.
SVelement* SVcomponent::Elt(int i) const { return i >= 1 && i <= nElts() ? elts[size_t(i - 1)].get() : nullptr; }

// Gives the first position of e, or 0 when it is not in the list. An element that stands in the
// list twice is thus reported at its first place, which SetToWeighted and ReadTB both use.
int SVcomponent::indexOf(const SVelement* e) const
{
    for (int i = 1; i <= nElts(); ++i)
        if (Elt(i) == e) return i;
    return 0;
}

// Null when the list is empty or starts with something other than a section. The queries on the
// left end of the device go through here, so they need no further test of the list.
SVsection* SVcomponent::FirstSection() const
{
    SVelement* e = Elt(1);
    return IsSection(e) ? static_cast<SVsection*>(e) : nullptr;
}

SVsection* SVcomponent::LastSection() const
{
    SVelement* e = Elt(nElts());
    return IsSection(e) ? static_cast<SVsection*>(e) : nullptr;
}

// Undoes ListenAndDelegate for one element. The delegate is cleared only if it still points at
// this device; otherwise the link another holder has set would be lost.
void SVcomponent::Unlisten(SVelement* e)
{
    if (!e) return;
    getEventNode().RemoveSource(e->getEventNode());
    // An element may outlive the device (other holders): it must not hand
    // its events on to a device that let it go.
    if (e->getEventNode().GetDelegate() == &getEventNode()) e->getEventNode().setDelegate(nullptr);
}

// ------------------------------------------------------------------ structure

void SVcomponent::CheckStructure()
{
    // Run at each evaluation and not while editing, so the list may pass through irregular states
    // between commands. It stops at the first violation and leaves the error pending, which keeps
    // OnEvaluate from cascading.
    const int n = nElts();
    if (n == 0) {
        zrerr().set("device is empty!");
        return;
    }
    if (IsJoint(Elt(1))) {
        zrerr().set("device must not start with a joint");
        return;
    }
    // A periodic section without its repeated cell has nothing to repeat.
    auto noCell = [](SVelement* e) {
        return e && e->IsKindOf(SVperiodic::getStaticClassInfo()) && !static_cast<SVperiodic*>(e)->subsect.get();
    };
    // Looks at neighbouring pairs, so i - 1 and i are the positions to report. For a section, a
    // section and a joint, the pair (1, 2) is reported and the rest is not looked at.
    for (int i = 2; i <= n; ++i) {
        SVelement* p = Elt(i - 1);
        SVelement* q = Elt(i);
        // Input/output sections are exempt: one may stand directly beside a section with no joint
        // between them.
        const bool twoSections = IsSection(p) && IsSection(q) && !IsIOSection(p) && !IsIOSection(q);
        const bool twoJoints = IsJoint(p) && IsJoint(q);
        if (twoSections || twoJoints || noCell(p) || noCell(q)) {
            zrerr().set("device must have alternate Sections and Joints");
            // Which two, and what to do about them.
            if (twoSections)
                zrerr().set("\nelements eltlist[%d] and eltlist[%d] are both sections: insert a joint between them\n",
                            i - 1, i);
            else if (twoJoints)
                zrerr().set(
                    "\nelements eltlist[%d] and eltlist[%d] are both joints: delete one or insert a section "
                    "between them\n",
                    i - 1, i);
            else
                zrerr().set("\nelement eltlist[%d] is a periodic section without a cell: set its subsect\n",
                            noCell(p) ? i - 1 : i);
            return;
        }
    }
    if (IsJoint(Elt(n))) zrerr().set("error: device must not end with a joint");
}

// Puts e in front of the element now at index; index n + 1 appends. A null element is ignored. On
// a refusal the list is unchanged and e gets neither this parent nor a reference from the list, so
// the caller must hold its own reference.
void SVcomponent::insertSubElt(SVelement* e, int index)
{
    if (!e) return;
    zrNameSpace* ns = GetNameSpace();
    if (ns != ZRNS_OWN) e->SetNameSpace(ns);
    const int n = nElts();
    if (index < 1 || index > n + 1) {
        zrerr().set("insertion error: index %d out of range!\n", index);
        return;
    }
    // An element that contains this device would close a ring, and the recursive walks such as
    // CountElts, GetLength and the evaluation would never end.
    if (SVelementContains(e, this)) {
        zrerr().set("insertion error: Recursive structures not allowed!\n");
        return;
    }
    // An input/output section closes the device at one end: one with a
    // section on its left closes it on the right, one with a section on its
    // right opens it on the left.
    SVelement* before = Elt(index - 1);
    // For [io, wg], inserting a joint at 1 is refused: the I/O section at the position has a
    // section on its right and must stay first. For [wg, io], inserting at 3 is refused in the
    // same way from the other side. A lone I/O section has no section beside it yet, so both of
    // its sides are still open.
    SVelement* at = Elt(index);
    const bool ioBefore = IsIOSectionExactly(before), ioAt = IsIOSectionExactly(at);
    bool refused = false;
    // An I/O section itself may go to the front or the back, but not between two elements and not
    // next to another I/O section at the front or back.
    if (IsIOSectionExactly(e))
        refused = ioBefore || (before && at) || (!before && ioAt);
    else
        refused = (ioBefore && IsSection(Elt(index - 2))) || (ioAt && IsSection(Elt(index + 1)));
    if (refused) {
        zrerr().set("Can only have an I/O Section at ends");
        return;
    }
    e->setParent(this);
    elts.insert(elts.begin() + (index - 1), zrRefPtr<SVelement>(e));
    // The element must be in the list before the relink, which reads the neighbours by position
    // and also updates the joints on either side of the new entry.
    if (!zrerr()) {
        relink(index);
        ListenAndDelegate(e);
    }
}

// Removes one entry and leaves an empty list alone without an error. The erase may drop the last
// reference to the element, so e must not be used after it.
void SVcomponent::deleteSubElt(int index)
{
    const int n = nElts();
    if (n == 0) return;
    if (index < 1 || index > n) {
        zrerr().set("out of range");
        return;
    }
    SVelement* e = Elt(index);
    // The same element can stand at several positions. As long as another entry holds it, its
    // parent and its event links must stay.
    bool elsewhere = false;
    for (int i = 1; i <= n; ++i)
        if (i != index && Elt(i) == e) elsewhere = true;
    if (!elsewhere) {
        Unlisten(e);
        if (e && e->getParent() == this) e->setParent(nullptr);
    }
    elts.erase(elts.begin() + (index - 1));
    const int left = nElts();
    // The elements on both sides of the gap have a new neighbour. Deleting 2 of 5 relinks around
    // the new position 2 (1 to 3); deleting 5 of 5 relinks around 4, the new last one.
    if (left > 0) relink(std::min(index, left));
}

// The positions must be ascending and free of repeats, as Positions() returns them. Going from the
// back keeps the remaining positions valid: with {2, 4}, deleting 4 first leaves 2 where it was.
// An error stops the walk, and what was deleted before it stays deleted.
void SVcomponent::deleteSubElts(const std::vector<int>& positions)
{
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        deleteSubElt(*it);
        if (zrerr()) return;
    }
}

// Refreshes the neighbour links around position a after an insertion or deletion, over a - 1 to a
// + 1 cut to the list. Elements further away keep their neighbours, so they need no visit.
void SVcomponent::relink(int a)
{
    if (zrerr()) return;
    const int n = nElts();
    if (a > n) {
        CodeError("SVcomponent::relink 1", "svdevice", __LINE__);
        return;
    }
    const int last = a < n ? a + 1 : a;
    for (int i = std::max(a - 1, 1); i <= last; ++i) {
        SVelement* e = Elt(i);
        if (!e) {
            CodeError("SVcomponent::relink 2", "svdevice", __LINE__);
            return;
        }
        if (IsJoint(e)) {
            SVjoint* j = static_cast<SVjoint*>(e);
            // At an end of the list the neighbour is null, and a side that had a section before is
            // cleared. The relink of the whole list differs: it sets a side only when a section
            // stands there.
            j->SetLhsSection(Elt(i - 1));
            j->SetRhsSection(Elt(i + 1));
        } else if (SVioSection* io = dynamic_cast<SVioSection*>(e)) {
            io->SetLhsNeighbour(Elt(i - 1));
            io->SetRhsNeighbour(Elt(i + 1));
        }
    }
}

// Links the whole list, as needed after ReadTB, which fills it without insertSubElt and so without
// neighbour links or event listening. The order is joints, then I/O sections, then each element's
// own relink.
void SVcomponent::relink(zrProjectNode*)
{
    const int n = nElts();
    for (int a = 1; a <= n; ++a) {
        SVelement* e = Elt(a);
        if (!IsJoint(e)) continue;
        SVjoint* j = static_cast<SVjoint*>(e);
        if (a > 1 && IsSection(Elt(a - 1))) j->SetLhsSection(Elt(a - 1));
        if (a < n && IsSection(Elt(a + 1))) j->SetRhsSection(Elt(a + 1));
    }
    // Input/output sections check their placement when they relink.
    for (int a = 1; a <= n; ++a)
        if (SVioSection* io = dynamic_cast<SVioSection*>(Elt(a))) {
            io->SetLhsNeighbour(Elt(a - 1));
            io->SetRhsNeighbour(Elt(a + 1));
        }
    zrProjectNode* owner = getOwner();
    // The position advances only when the element stays; after an erase the next element has moved
    // into place i.
    for (int i = 1; i <= nElts();) {
        SVelement* e = Elt(i);
        e->relink(owner);
        // The containment test must follow the element's own relink, because a reference read from
        // text gets its target only then, and that target may be this device or one that holds it.
        // The offending entry is dropped and the walk goes on.
        if (SVelementContains(e, this)) {
            zrerr().set("insertion error: Recursive structures not allowed!\n");
            Unlisten(e);
            elts.erase(elts.begin() + (i - 1));
            continue;
        }
        ListenAndDelegate(e);
        ++i;
    }
}

// When an object the device listens to is being deleted, its entries leave the list here. The
// event is passed on to the base class in any case.
void SVcomponent::OnEvent(zrEvent& event, int tag)
{
    if (event.id == ZREVT_OBJDELETING && event.data1) {
        bool removed = false;
        // Backwards, since each deletion moves the later entries down, and without stopping at the
        // first match, since the object may stand at several places. The change is announced once,
        // after the last removal.
        for (int i = nElts(); i >= 1; --i)
            if (static_cast<ZRObject*>(Elt(i)) == static_cast<ZRObject*>(event.data1)) {
                deleteSubElt(i);
                removed = true;
            }
        if (removed) RaisePropChanged(getEventNode());
    }
    SVsection::OnEvent(event, tag);
}

void SVcomponent::OnDeclareChildren(DepTreeEvent& event)
{
    for (auto& e : elts) event.DeclareChild(e.get());
}

// ------------------------------------------------------------ element queries

void SVcomponent::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    // Sums the offsets of the elements up to z, handing each one the distance from its own start.
    // With lengths 10, 0 and 5 and z = 12, the first is asked at 12, the others at 2, and the
    // remainder of -3 ends the loop. This counts on an element asked beyond its end giving its
    // full offset. A negative z gives zeros.
    x = y = a3 = a4 = 0;
    if (z < 0) return;
    double r = z;
    for (auto& e : elts) {
        double ex, ey, e3, e4;
        e->GetOffsets(ex, ey, e3, e4, r);
        x += ex;
        y += ey;
        a3 += e3;
        a4 += e4;
        r -= e->GetLength();
        if (r < 0) break;
    }
}

// A negative length from an element marks the whole as having none: the result is -1, and the
// negative number never enters the sum.
double SVcomponent::GetLength()
{
    double L = 0;
    for (auto& e : elts) {
        const double d = e->GetLength();
        if (d < 0) return -1;
        L += d;
    }
    return L;
}

// Asks the elements in turn, each in its own coordinates, and moves the first hit into those of
// the device: s elements, the offsets x and y, and the length L lie before it. When no element
// claims the point, the returned location has a null elt.
SVeltLocation SVcomponent::LocateZ(double z, bool deep)
{
    SVeltLocation found;
    int s = 0;
    double x = 0, y = 0, L = 0;
    for (int i = 1; i <= nElts(); ++i) {
        if (i > 1) {
            SVelement* p = Elt(i - 1);
            s += p->CountElts();
            double px, py, p3, p4;
            // A position far behind any end asks for the offset over the element's full length.
            p->GetOffsets(px, py, p3, p4, 1e50);
            x += px;
            y += py;
            L += p->GetLength();
        }
        found = Elt(i)->LocateZ(z - L, deep);
        if (found.elt) {
            found.eltIndex += s;
            found.xOffset += x;
            found.yOffset += y;
            found.zStart += L;
            return found;
        }
    }
    return found;
}

// Sets each element to the weighted mean of its counterparts at the same position. The three
// devices must agree in type and in the number of elements, and an error in one element stops the
// walk with the earlier ones already set.
void SVcomponent::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVcomponent* da = static_cast<SVcomponent*>(a);
    SVcomponent* db = static_cast<SVcomponent*>(b);
    const int n = nElts();
    if (da->nElts() != n || db->nElts() != n) {
        zrerr().set("Different number of elements in Components\n");
        return;
    }
    for (int i = 1; i <= n; ++i) {
        // indexOf finds the first place of an element, so this compares how the two lists repeat
        // theirs. If a holds one element at 1 and 3 while b has two different ones, position 3
        // gives ia = 1 and ib = 3: one element would have to become two, and the scan is refused.
        const int ia = da->indexOf(da->Elt(i)), ib = db->indexOf(db->Elt(i));
        if (ia < ib) {
            zrerr().set(
                "cannot scan first device to the second\ncheck that to each element in the second device there "
                "corresponds an element of same type in the first device.\n");
            return;
        }
        Elt(i)->SetToWeighted(da->Elt(i), db->Elt(i), w);
        if (zrerr()) return;
    }
}

// Counts through nested devices. LocateZ and ElementHolding number elements and interfaces by the
// same count, so they agree with each other only as long as each element reports it consistently.
int SVcomponent::CountElts()
{
    int c = 0;
    for (auto& e : elts) c += e->CountElts();
    return c;
}

// A nested device uses the material base of its parent; its own pointer matters only at the top,
// which is also why OnCopy copies it only from a source without a parent.
Materbase* SVcomponent::GetMaterbase() { return parent ? parent->GetMaterbase() : materbase; }

void SVcomponent::SetMaterbase(Materbase* db)
{
    // The caller hands over one reference.
    if (materbase && materbase != db) materbase->UnRef();
    materbase = db;
}

SVelement* SVcomponent::GetDevice() { return this; }
Updatable* SVcomponent::GetEvaluator() { return &evaluator; }

// An empty device answers false: with no element there is nothing to vouch for the property. One
// element that fails decides for the whole.
bool SVcomponent::MaterialsLosslessIsotropic()
{
    if (nElts() == 0) return false;
    for (int i = 1; i <= nElts(); ++i)
        if (!Elt(i) || !Elt(i)->MaterialsLosslessIsotropic()) return false;
    return true;
}

double SVcomponent::TruncationGain()
{
    double g = 0;
    for (int i = 1; i <= nElts(); ++i)
        if (Elt(i)) g = svCompoundGain(g, Elt(i)->TruncationGain());
    return g;
}

// Adds up the elements' values and cuts the sum at 1e6 after each step, so that an infinite
// contribution still leaves a finite result.
double SVcomponent::TruncationAsymmetry()
{
    double a = 0;
    for (int i = 1; i <= nElts(); ++i)
        if (Elt(i)) a = std::min(a + Elt(i)->TruncationAsymmetry(), 1e6);
    return a;
}

// Null when f falls on something other than a section of non-zero length, or when the device is
// empty. The exact ends 0 and 1 are answered by the end sections directly, so they work even where
// those have no length.
zrRefPtr<WGuide> SVcomponent::GetWG(double f)
{
    const int n = nElts();
    if (n == 0) return zrRefPtr<WGuide>();
    if (f == 0) {
        SVsection* s = FirstSection();
        return s ? s->GetWG(0) : zrRefPtr<WGuide>();
    }
    if (f == 1) {
        SVsection* s = LastSection();
        return s ? s->GetWG(1) : zrRefPtr<WGuide>();
    }
    // With lengths 10, 0 and 30 and f = 0.5, z is 20. The third element starts at c = 10 and is
    // asked at (20 - 10) / 30, a third of its way. A position on a boundary belongs to the element
    // before it.
    const double z = GetLength() * f;
    double c = 0;
    for (auto& e : elts) {
        const double d = e->GetLength();
        if (z <= c + d) {
            if (d != 0 && IsSection(e.get())) return static_cast<SVsection*>(e.get())->GetWG((z - c) / d);
            return zrRefPtr<WGuide>();
        }
        c += d;
    }
    return zrRefPtr<WGuide>();
}

// The device shows its neighbours the ends of its outer sections: this and the following queries
// go to the first section for the left side and to the last for the right. Without a section at
// that end they give 0 or null, which callers must expect.
int SVcomponent::GetLhsNmodes()
{
    SVsection* s = FirstSection();
    return s ? s->GetLhsNmodes() : 0;
}
int SVcomponent::GetRhsNmodes()
{
    SVsection* s = LastSection();
    return s ? s->GetRhsNmodes() : 0;
}
wgEVlistImpl* SVcomponent::getLhsEVlist()
{
    SVsection* s = FirstSection();
    return s ? s->getLhsEVlist() : nullptr;
}
wgEVlistImpl* SVcomponent::getRhsEVlist()
{
    SVsection* s = LastSection();
    return s ? s->getRhsEVlist() : nullptr;
}
wgZidodParms* SVcomponent::getLhsMLP()
{
    SVsection* s = FirstSection();
    return s ? s->getLhsMLP() : nullptr;
}
wgZidodParms* SVcomponent::getRhsMLP()
{
    SVsection* s = LastSection();
    return s ? s->getRhsMLP() : nullptr;
}
const wgSolverParms* SVcomponent::getLhsSVP()
{
    SVsection* s = FirstSection();
    return s ? s->getLhsSVP() : nullptr;
}
const wgSolverParms* SVcomponent::getRhsSVP()
{
    SVsection* s = LastSection();
    return s ? s->getRhsSVP() : nullptr;
}
RTregionList* SVcomponent::getLhsRTregList()
{
    SVsection* s = FirstSection();
    return s ? s->getLhsRTregList() : nullptr;
}
RTregionList* SVcomponent::getRhsRTregList()
{
    SVsection* s = LastSection();
    return s ? s->getRhsRTregList() : nullptr;
}
// The sizes are zeroed first, so the caller gets defined values when there is no section at this
// end.
void SVcomponent::getLhsSize(double& w, double& h)
{
    w = h = 0;
    if (SVsection* s = FirstSection()) s->getLhsSize(w, h);
}
void SVcomponent::getRhsSize(double& w, double& h)
{
    w = h = 0;
    if (SVsection* s = LastSection()) s->getRhsSize(w, h);
}

// Handles the device's own file and then those of its elements under names built from the
// position: element 3 of "dev" is "dev~elt3", and the first element of a device nested there is
// "dev~elt3~elt1". Elements with an owner of their own are left out. Sections go through their
// virtual method because they may hold further elements; a joint has just its one handle.
void SVcomponent::ExtractSFiles(FILE* f, const char* name)
{
    sfHandle.ExtractSFiles(f, name);
    for (int i = 1; i <= nElts(); ++i) {
        SVelement* e = Elt(i);
        if (!e || e->getOwner()) continue;
        const std::string sub = std::string(name) + "~elt" + std::to_string(i);
        if (IsSection(e))
            static_cast<SVsection*>(e)->ExtractSFiles(f, sub.c_str());
        else
            e->sfHandle.ExtractSFiles(f, sub.c_str());
    }
}

// The names must be formed exactly as in ExtractSFiles, and the list must be in the same order, or
// the files are not matched with their elements.
void SVcomponent::StoreSFiles(FILE* f, const char* name)
{
    sfHandle.StoreSFiles(f, name);
    for (int i = 1; i <= nElts(); ++i) {
        SVelement* e = Elt(i);
        if (!e || e->getOwner()) continue;
        const std::string sub = std::string(name) + "~elt" + std::to_string(i);
        if (IsSection(e))
            static_cast<SVsection*>(e)->StoreSFiles(f, sub.c_str());
        else
            e->sfHandle.StoreSFiles(f, sub.c_str());
    }
}

// Replaces the contents with copies of the source's elements. The old elements are released first,
// so an error on the way leaves a shorter list, not a mix of old and new ones.
void SVcomponent::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVcomponent& s = static_cast<const SVcomponent&>(source);
    leftPartials = s.leftPartials;
    rightPartials = s.rightPartials;
    for (auto& e : elts) Unlisten(e.get());
    elts.clear();
    if (!s.parent) {
        // The new reference is taken before the old one is released; if both devices hold the same
        // base, the reverse order could destroy it in between.
        if (s.materbase) s.materbase->Ref();
        if (materbase) materbase->UnRef();
        materbase = s.materbase;
    }
    temperature.CopyFrom(GetNameSpace(), s.temperature);
    for (const auto& e : s.elts) {
        SVelement* copy = e.FindOrCreateCopy(list, GetNameSpace());
        // Going through insertSubElt gives each copy its parent, name space, neighbour links and
        // event listening, and repeats the placement checks. The position nElts() + 1 appends, so
        // the order is kept.
        insertSubElt(copy, nElts() + 1);
        if (zrerr()) return;
    }
}

// --------------------------------------------------------------- device text

bool SVcomponent::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    // The blocks follow in list order, and that order alone carries the structure: version 2 has
    // no separate list of entries. The type written is the name of the object's actual class.
    block.StartWrite(TBlockSig{getClassName(), 2, 0}, block.getName());
    block.writeline("//list of subelements follow:\n");
    for (auto& e : elts) {
        TextBlock sub;
        e->WriteTB(sub, referenceNode);
        block.Append(sub);
    }
    block.EndWrite();
    return !zrerr();
}

// Drops the present elements before the block is looked at, so a failed read does not bring them
// back. The entries read are parented but not yet linked or listened to; the device must be
// relinked before it is used.
bool SVcomponent::ReadTB(TextBlock& block)
{
    for (auto& e : elts) Unlisten(e.get());
    elts.clear();
    if (!block.StartRead(TBlockSig{getClassName(), 2, -1}, false)) return false;
    // Nested devices call this method again through their elements' ReadTB, so the text decides
    // how deep the recursion goes. The limit turns an endless nesting into a syntax error before
    // the stack runs out.
    if (readDepth >= kMaxReadDepth) {
        SyntaxErr("%s blocks nested deeper than %d\n", getClassName(), kMaxReadDepth);
        block.EndRead();
        return false;
    }
    DepthGuard depth;
    const bool current = block.IsVersion(2, 0, 0);
    if (!current && !block.IsVersion(1, 0, 0)) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    // The older text lists the entries first, as numbers of the element
    // blocks that follow.
    std::vector<std::string> references;
    // In version 1 the order stands in the lines between BEGINLIST and ENDLIST, one reference a
    // line, and the element blocks follow in any order. The references can be resolved only after
    // the blocks are read, so they are collected as text first.
    if (!current) {
        const char* l = block.EOB() ? nullptr : block.gets();
        if (!l || Trimmed(l) != "BEGINLIST") {
            SyntaxErr("expected BEGINLIST tag\n");
            block.EndRead();
            return false;
        }
        for (;;) {
            l = block.EOB() ? nullptr : block.gets();
            if (!l) {
                SyntaxErr("expected ENDLIST tag\n");
                block.EndRead();
                return false;
            }
            const std::string line = Trimmed(l);
            if (line == "ENDLIST") break;
            references.push_back(line);
        }
    }
    bool ok = true;
    zrNameSpace* ns = GetNameSpace();
    // Holds the elements in block order. For version 2 this is already the device's list; for
    // version 1 it is what the numbers in the reference list point into.
    std::vector<zrRefPtr<SVelement>> pool;
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) return false;
        TextBlock nested;
        // Remembered because a failed LoadBlock may have read ahead; the line is then taken again
        // as plain text.
        const unsigned pos = block.getPosn();
        if (!nested.LoadBlock(block)) {
            // Not a block: pass the line over.
            block.setPosn(pos);
            if (!block.gets()) break;
            // Without progress the loop would try the same place for ever.
            if (block.getPosn() == pos) break;
            continue;
        }
        const char* type = nested.getType();
        // Blocks of this type name are read as planar sections.
        if (std::string(type) == "SVbaseRidge") type = "SVPlanarSection";
        const zrClassInfo* cls = ElementClass(type);
        if (!cls || !cls->IsKindOf(SVelement::getStaticClassInfo())) {
            // A block no element reads (a misspelt or unknown kind, or a
            // header that did not parse, which its parse named): the device
            // cannot be read whole, and dropping the block would lose it at
            // the next save.
            if (nested.Loaded())
                SyntaxErr("syntax error in line:\n%sno element is of type %s\n", nested.getHeader(), nested.getType());
            // The loop goes on after a bad block so that errors in later ones are named as well;
            // the result stays false.
            ok = false;
            continue;
        }
        ZRObject* made = cls->CreateObject();
        if (!made) {
            CodeError("SVcomponent::ReadTB", "svdevice", __LINE__);
            block.EndRead();
            return false;
        }
        zrRefPtr<SVelement> e(static_cast<SVelement*>(made));
        if (ns != ZRNS_OWN) e->SetNameSpace(ns);
        // An element that cannot read its block makes the device unreadable:
        // saving it again would lose what was in the file.
        if (!e->ReadTB(nested)) {
            // The element still goes into the pool, so that the block numbers of a version 1 list
            // keep pointing at the right blocks.
            ok = false;
        } else if (!zrerr() && !BoundsAsRead(*e)) {
            // A value out of its range is refused here as a command setting
            // it is (the same ranges), naming the block it stands in.
            const std::string why = zrerr().chars(true);
            zrerr().reset();
            SyntaxErr("syntax error in line:\n%s%s%s", nested.getHeader(), OwnLines(nested).c_str(), why.c_str());
            ok = false;
        }
        e->setParent(this);
        pool.push_back(e);
    }
    block.EndRead();
    if (current) {
        elts.swap(pool);
        return ok;
    }
    // The first mention of a block puts the element itself into the list; a later one becomes a
    // reference to it.
    std::vector<bool> used(pool.size(), false);
    for (const std::string& line : references) {
        int k = 0;
        char name[2];
        // An index (read whole, as the command reads counts) or a quoted name.
        const size_t lead = line.find_first_not_of(" \t");
        const bool index = lead != std::string::npos && (std::isdigit(static_cast<unsigned char>(line[lead])) ||
                                                         line[lead] == '+' || line[lead] == '-');
        // A sign or digit marks a number, and the wide limits leave the check against the pool to
        // the next step, which has its own message. A number that cannot be read drops this entry
        // only.
        if (index && !zrReadIntField(line.c_str(), "reference idx", -2147483647, 2147483647, k)) continue;
        if (index) {
            if (k < 1 || k > int(pool.size())) {
                SyntaxErr("reference idx %d is out of range\n", k);
                continue;
            }
            if (!used[size_t(k - 1)]) {
                used[size_t(k - 1)] = true;
                elts.push_back(pool[size_t(k - 1)]);
                continue;
            }
        } else if (std::sscanf(line.c_str(), "\"%1[^\"]", name) != 1) {
            SyntaxErr("ill formed reference:\n%s\n", line.c_str());
            continue;
        }
        // A second use of an element, or a project node named by its path,
        // is a reference section, resolved when the device is relinked.
        zrRefPtr<SVRefSection> r(new SVRefSection);
        if (ns != ZRNS_OWN) r->SetNameSpace(ns);
        r->setParent(this);
        if (k > 0) {
            r->refSectionID = indexOf(pool[size_t(k - 1)].get());
        } else {
            // As long as the whole line plus a terminator, so the unbounded %[ conversion cannot
            // write past it.
            std::string text(line.size() + 1, '\0');
            if (std::sscanf(line.c_str(), "\"%[^\"]", &text[0]) == 1) r->refSection.setNodeName(text.c_str());
        }
        elts.push_back(zrRefPtr<SVelement>(r.get()));
    }
    // Blocks that no line mentions are not part of the device. They go when the pool does; the
    // parent is cleared first in case something else still holds them.
    for (size_t i = 0; i < pool.size(); ++i)
        if (!used[i] && pool[i]->getParent() == this) pool[i]->setParent(nullptr);
    return ok;
}

// ----------------------------------------------------------------- cascades

void SVcomponent::GetTR1(wgTRmatrix& out, int k)
{
    // The matrix from the left end of the device to interface k. Interface 1 is the left end
    // itself, so nothing lies between and the result is an identity of the left mode count.
    if (k == 1) {
        out.SetIdentity(smat.nLeft(), smat.nLeft());
        return;
    }
    if (k <= 0) {
        CodeError("SVcomponent::GetTR1 1", "svdevice", __LINE__);
        return;
    }
    const int n = nElts();
    // The result is what lies before element i followed by the element's own part up to its
    // interface k - b. With five plain elements and k = 4, i is 4 and b is 3: the part of element
    // 4 reaches only its own left end, and the cascade of elements 1 to 3 remains.
    int b = 0, i = ElementHolding(*this, k, b);
    if (i > n) {
        // One past the last counted element is the right end, where the matrix is that of the
        // whole device.
        if (k == b + 1)
            out = smat;
        else
            CodeError("SVcomponent::GetTR1 2", "svdevice", __LINE__);
        return;
    }
    wgTRmatrix t;
    Elt(i)->GetTR1(t, k - b);
    if (zrerr()) return;
    if (i == 1) {
        out = t;
    } else if (i == 2) {
        wgTRmatrix r;
        CombineTR(r, Elt(1)->smat, t);
        if (!zrerr()) out = r;
    } else {
        // LeftPartial(j) covers elements 1 to j and exists from j = 2 on. OnEvaluate fills these,
        // so the device must have been evaluated; a missing record is a program error and is not
        // computed here.
        if (int(leftPartials.size()) < i - 2 || !LeftPartial(i - 1).lr.alloced()) {
            CodeError("SVcomponent::GetTR1 3", "svdevice", __LINE__);
            return;
        }
        wgTRmatrix r;
        // Combined into a local record and copied only on success, so out is untouched when the
        // cascade fails.
        CombineTR(r, LeftPartial(i - 1), t);
        if (!zrerr()) out = r;
    }
}

void SVcomponent::GetTR2(wgTRmatrix& out, int k)
{
    // The counterpart of GetTR1: the matrix from interface k to the right end of the device. From
    // interface 1 that is the whole device.
    if (k == 1) {
        out = smat;
        return;
    }
    if (k <= 0) {
        CodeError("SVcomponent::GetTR2 1", "svdevice", __LINE__);
        return;
    }
    const int n = nElts();
    int b = 0, i = ElementHolding(*this, k, b);
    int a = k - b;
    if (a == 1) {
        // The interface is the right end of the previous element.
        --i;
        // The last interface of an element is its count plus one. This also covers the right end
        // of the device: ElementHolding then gives n + 1, which becomes element n. Since k is at
        // least 2 here, a previous element exists.
        a = Elt(i)->CountElts() + 1;
    }
    if (i == n + 1) {
        CodeError("SVcomponent::GetTR2 2", "svdevice", __LINE__);
        return;
    }
    wgTRmatrix t;
    Elt(i)->GetTR2(t, a);
    if (zrerr()) return;
    if (i == n) {
        out = t;
        return;
    }
    wgTRmatrix r;
    if (i == n - 1) {
        CombineTR(r, t, Elt(n)->smat);
    } else {
        // RightPartial(j) covers elements j to n, for j from 2 to n - 1, hence n - 2 records. They
        // are empty after an evaluation and are built from the right on the first request.
        if (rightPartials.empty()) {
            rightPartials.assign(size_t(n - 2), wgTRmatrix());
            CombineTR(RightPartial(n - 1), Elt(n - 1)->smat, Elt(n)->smat);
        }
        // With six elements and i = 2 this fills 4 and 3 after the 5 made above. A later request
        // for i = 3 finds 4 in place and costs no further cascade. An allocated lr marks a
        // finished record.
        for (int j = n - 2; j >= i + 1 && !zrerr(); --j)
            if (!RightPartial(j).lr.alloced()) CombineTR(RightPartial(j), Elt(j)->smat, RightPartial(j + 1));
        if (zrerr()) return;
        CombineTR(r, t, RightPartial(i + 1));
    }
    if (!zrerr()) out = r;
}

// ---------------------------------------------------------------- evaluation

namespace {

// The waveguide object whose preparation and engines a section's solve
// uses; null for a section on no waveguide.
const void* GuideKey(SVelement* e)
{
    if (!IsSection(e)) return nullptr;
    // The pointer serves as a key for comparison and is never followed, so it does not matter that
    // the reference it came from is gone.
    return static_cast<SVsection*>(e)->GetWG(0).get();
}

// Brings sections up to date that solve modes of their own.  Sections on
// one waveguide object prepare the same guide and engine cache, so they go
// one after another, in device order: the k-th of each waveguide in round
// k; sections on distinct waveguides (or none) run side by side.
void DeclareSolvers(const std::vector<SVelement*>& solvers, Updatable* owner, DepTreeEvent& event)
{
    // For sections on guides A, A, B, none and A, round 0 takes the first A, B and the one without
    // a guide, and rounds 1 and 2 take one A each. The number stored in seen is the round the next
    // section on that guide gets.
    std::vector<std::vector<SVelement*>> rounds;
    std::vector<std::pair<const void*, size_t>> seen;  // waveguide, sections placed so far
    for (SVelement* e : solvers) {
        const void* key = GuideKey(e);
        size_t round = 0;
        if (key) {
            auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == key; });
            if (it == seen.end()) {
                seen.emplace_back(key, 1);
            } else {
                round = it->second++;
            }
        }
        if (rounds.size() <= round) rounds.resize(round + 1);
        rounds[round].push_back(e);
    }
    // A round must be complete before the next starts, since the next uses guides the earlier one
    // has been preparing. An error ends the rounds at once.
    for (const auto& r : rounds) {
        LoopDeclareTask pass(int(r.size()), owner, event);
        for (SVelement* e : r)
            if (Updatable* u = e->GetEvaluator()) pass.AddObject(u);
        DeclarePass(pass);
        if (zrerr()) return;
    }
}

// Waveguide sections and bends may share mode lists: the section itself
// when e is one of them, else null.
SVsection* ModeSharer(SVelement* e)
{
    // The three helpers below that take a section cast to a bend or else to a waveguide section
    // without a further test, so they may be called only with what this returns.
    if (!e) return nullptr;
    if (e->IsKindOf(SVWGsection::getStaticClassInfo()) || e->IsKindOf(SVbend::getStaticClassInfo()))
        return static_cast<SVsection*>(e);
    return nullptr;
}

// Two sections can share modes only when they are bound to the same waveguide object; equal but
// separate waveguides give different keys.
const void* SharingKey(SVsection* s)
{
    if (s->IsKindOf(SVbend::getStaticClassInfo())) return static_cast<SVbend*>(s)->GetWG().get();
    return static_cast<SVWGsection*>(s)->GetWG().get();
}

// A null source makes the section solve its own modes again.
void SetSource(SVsection* s, SVsection* source)
{
    if (s->IsKindOf(SVbend::getStaticClassInfo()))
        static_cast<SVbend*>(s)->SetEVlistSource(source);
    else
        static_cast<SVWGsection*>(s)->SetEVlistSource(source);
}

SVsection* SourceOf(SVelement* e)
{
    if (SVsection* s = ModeSharer(e)) {
        if (s->IsKindOf(SVbend::getStaticClassInfo())) return static_cast<SVbend*>(s)->GetEVlistSource();
        return static_cast<SVWGsection*>(s)->GetEVlistSource();
    }
    return nullptr;
}

// The section keeps just the pointer, so the checksum must outlive the update and the pointer must
// be cleared afterwards. Elements that cannot share modes are ignored.
void SetSourceSum(SVelement* e, const CheckSum* sum)
{
    if (!ModeSharer(e)) return;
    if (e->IsKindOf(SVbend::getStaticClassInfo()))
        static_cast<SVbend*>(e)->SetSourceCheckSum(sum);
    else
        static_cast<SVWGsection*>(e)->SetSourceCheckSum(sum);
}

// A reference section whose update reaches a section that reads another's
// modes: through a chain of references, the section at its end has a
// mode-list source.
bool ReachesASharer(SVelement* e)
{
    // The element itself must be a reference: a sharer met at depth 0 answers false, as it is
    // handled on its own. The limit of 256 ends the walk if references should form a ring, and a
    // reference without a target ends it with false.
    for (int depth = 0; e && depth < 256; ++depth) {
        if (!e->IsKindOf(SVRefSection::getStaticClassInfo())) return depth > 0 && HasEVlistSource(e);
        e = static_cast<SVRefSection*>(e)->Ref();
    }
    return false;
}

}  // namespace

void SVcomponentEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVcomponent* d = owner;
    const int n = d->nElts();
    std::vector<SVelement*> solvers, sharers;
    // Mode sharing is decided only for the main type of update and with a checksum at hand. In
    // other updates the stored sources are left as they are, and the sections all go into the
    // solvers' list.
    const bool analysed = getEvtCsum(event) && d->IsMainType(SVcomponent::getStaticClassInfo());
    if (analysed) {
        // Sections and bends on the same waveguide with the same settings
        // share the first one's modes; every update decides afresh.
        std::vector<std::pair<const void*, SVsection*>> first;
        std::vector<std::pair<const void*, SVsection*>> all;
        for (int i = 1; i <= n; ++i) {
            SVsection* s = ModeSharer(d->Elt(i));
            if (!s) continue;
            // The source of an earlier update is dropped before anything is compared, because the
            // settings, the waveguide or the order of the elements may have changed since then.
            SetSource(s, nullptr);
            const void* key = SharingKey(s);
            all.emplace_back(key, s);
            if (std::none_of(first.begin(), first.end(), [&](const auto& p) { return p.first == key; }))
                first.emplace_back(key, s);
        }
        SVnodeContext* ctx = SVgetNodeContext(d->getOwner());
        // Sharing is on unless the context of the project node switches it off.
        const bool sharing = !ctx || ctx->ModeSharing() != 0;
        if (sharing) {
            for (const auto& f : first) {
                // Sections without a waveguide have no modes to share.
                if (!f.first) continue;
                // Sections are compared with the first on their waveguide and not with each other.
                // If 1 and 3 agree and 2 differs, 3 borrows from 1 and 2 solves; if 2 and 3 agree
                // but differ from 1, all three solve. A source is thus always a first section and
                // never borrows itself.
                for (const auto& g : all) {
                    if (g.first != f.first || g.second == f.second) continue;
                    if (!HasEVlistSource(g.second) && SVsection::CanShareModes(f.second, g.second)) {
                        SetSource(g.second, f.second);
                        sharers.push_back(g.second);
                    }
                }
            }
            // Sharers go after their sources, in device order.
            std::vector<SVelement*> ordered;
            // The list was filled waveguide by waveguide; this puts it into device order and drops
            // repeats, so that each sharer is updated once.
            for (int i = 1; i <= n; ++i)
                if (std::find(sharers.begin(), sharers.end(), d->Elt(i)) != sharers.end() &&
                    std::find(ordered.begin(), ordered.end(), d->Elt(i)) == ordered.end())
                    ordered.push_back(d->Elt(i));
            sharers.swap(ordered);
        }
    }
    for (int i = 1; i <= n; ++i) {
        SVelement* e = d->Elt(i);
        if (!IsSection(e) || IsIOSection(e)) continue;
        if (analysed) {
            // A reference to a sharer brings that sharer up to date: it
            // waits for the sharers' pass, after the sources are complete.
            if (ReachesASharer(e)) {
                if (std::find(sharers.begin(), sharers.end(), e) == sharers.end()) sharers.push_back(e);
                continue;
            }
            // Sections with a source are already among the sharers and must wait for it.
            if (HasEVlistSource(e)) continue;
        }
        // An element that stands at several places in the list is declared once, so two workers
        // never update it at the same time.
        if (std::find(solvers.begin(), solvers.end(), e) == solvers.end()) solvers.push_back(e);
    }
    DeclareSolvers(solvers, this, event);
    if (zrerr()) return;
    if (!sharers.empty()) {
        // Every sharer of a source reads the same checksum of its modes,
        // which nothing changes while the sharers update: it is taken once,
        // here, since walking the source's modes from several workers at
        // once would write the same mode records side by side.
        std::vector<std::pair<SVsection*, CheckSum>> sums;
        // A reference section among the sharers has no source of its own and is skipped; the
        // sharer it leads to is served only if it also stands in this list.
        for (SVelement* e : sharers) {
            SVsection* src = SourceOf(e);
            if (!src) continue;
            if (std::none_of(sums.begin(), sums.end(), [&](const auto& p) { return p.first == src; })) {
                wgEVlistImpl* l = src->getLhsEVlist();
                sums.emplace_back(src, l ? l->synthBetas.getCurrCheckSum() : CheckSum());
            }
        }
        // The pointers are handed out in a second loop because they point into sums, which may
        // move its entries while it still grows.
        for (SVelement* e : sharers)
            for (const auto& p : sums)
                if (p.first == SourceOf(e)) SetSourceSum(e, &p.second);
        LoopDeclareTask pass(int(sharers.size()), this, event);
        for (SVelement* e : sharers)
            if (Updatable* u = e->GetEvaluator()) pass.AddObject(u);
        DeclarePass(pass);
        // Cleared before the error test, since the checksums end with this block and no section
        // may keep a pointer to one.
        for (SVelement* e : sharers) SetSourceSum(e, nullptr);
        if (zrerr()) return;
    }
    // Joints and input/output sections come last, when the sections beside them are up to date.
    // The count n is an upper limit, as only part of the elements is added.
    LoopDeclareTask joints(n, this, event);
    for (int i = 1; i <= n; ++i) {
        SVelement* e = d->Elt(i);
        if (IsJoint(e) || IsIOSection(e))
            if (Updatable* u = e->GetEvaluator()) joints.AddObject(u);
    }
    DeclarePass(joints);
}

// Runs after OnDeclareChildren has brought the elements up to date, and turns their matrices into
// that of the device.
void SVcomponentEvaluator::OnEvaluate()
{
    SVcomponent* d = owner;
    // Declared ahead of the first error test, so that its scope spans each return below, including
    // the one for an error already pending on entry.
    const SVUnsetOnError unset(*d);
    if (zrerr()) return;
    d->AnnounceEvaluation("SVcomponent");
    d->CheckStructure();
    if (zrerr()) return;
    // The partials belong to the previous matrices. Clearing both also makes GetTR2 rebuild the
    // right ones on its next call.
    d->leftPartials.clear();
    d->rightPartials.clear();
    const int n = d->nElts();
    if (n == 1) {
        d->smat = d->Elt(1)->smat;
        if (wgDebugLevel & 0x80) LogMatrix(d->smat.lr, "tr.Tl");
        return;
    }
    // The cascade ends in a local record, so smat is never overwritten with the result of a failed
    // combination.
    wgTRmatrix whole;
    if (n == 2) {
        CombineTR(whole, d->Elt(1)->smat, d->Elt(2)->smat);
        if (!zrerr()) d->smat = whole;
        return;
    }
    // Entry j - 2 holds the cascade of elements 1 to j. For five elements these are 1 to 2, 1 to 3
    // and 1 to 4, and the last one combined with element 5 gives the whole, so keeping them costs
    // no extra cascade.
    std::vector<wgTRmatrix> partials(size_t(n - 2));
    CombineTR(partials[0], d->Elt(1)->smat, d->Elt(2)->smat);
    for (int j = 3; j <= n - 1 && !zrerr(); ++j) CombineTR(partials[size_t(j - 2)], partials[size_t(j - 3)], d->Elt(j)->smat);
    if (zrerr()) return;
    CombineTR(whole, partials[size_t(n - 3)], d->Elt(n)->smat);
    if (zrerr()) return;
    d->smat = whole;
    // Handed over only after the last combination succeeded; after a failure the device has no
    // partials rather than an incomplete set.
    d->leftPartials.swap(partials);
    RaisePropChanged(d->getEventNode());
}

void calcOutputVectors(const wgTRmatrix& S, Vector<std::complex<double>>& outLeft,
                       Vector<std::complex<double>>& outRight, const Vector<std::complex<double>>& inLeft,
                       const Vector<std::complex<double>>& inRight)
{
    // With an error pending the outputs keep their values.
    if (zrerr()) return;
    // Each side receives its own input reflected (ll, rr) plus the other side's input transmitted
    // (rl from right to left, lr from left to right). outLeft is written before inLeft is read
    // again, so the outputs must be other vectors than the inputs.
    outLeft = S.ll * inLeft + S.rl * inRight;
    outRight = S.lr * inLeft + S.rr * inRight;
}

// ------------------------------------------------------------------ commands

namespace {

// The entries as a list of objects: eltlist[i] is element i.
struct PublishContainerElts : public PublishContainer {
    explicit PublishContainerElts(std::vector<zrRefPtr<SVelement>>& e) : elts(&e) {}
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = ZRCMD_OBJECT;
        const int n = int(elts->size());
        // With dims 1 the whole list is asked for, with dims 0 the one element i. An empty list
        // leaves the table unallocated, because a table of zero columns cannot be indexed from 1.
        if (dims == 1) {
            if (n == 0) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = zrPublishAddress((*elts)[size_t(k - 1)].get());
        } else if (dims == 0) {
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress((*elts)[size_t(i - 1)].get());
        }
    }
    std::vector<zrRefPtr<SVelement>>* elts;
};

// All arguments as positions, ascending and without repeats.  An argument
// that is not an integer leaves the reader's error pending.
std::vector<int> Positions(ZRCommandArgList& a)
{
    std::vector<int> p;
    for (int i = 1; i <= a.nargs() && !zrerr(); ++i) p.push_back(int(a[i]));
    // The arguments (4, 2, 4) become {2, 4}. deleteSubElts depends on it: with the repeat, the
    // second 4 would remove the element that had moved up into that place.
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

ZRCommandElt NoValue() { return ZRCommandElt(); }

// The elements a position list may name: 1..nelts of the device.
double EltCount(void* device) { return static_cast<SVcomponent*>(device)->nElts(); }
// The upper limit is passed as a function, so it is taken from the device at hand and follows its
// changing length.
ZRArgRule EltPositions() { return zrarg::Position(EltCount, "element").Repeats(); }

template <const char* Class>
ZRCommandElt NewCommand(SVcomponent* d, ZRCommandArgList& a)
{
    const int pos = a[1];
    if (zrerr()) return NoValue();
    d->NewElement(Class, pos);
    return NoValue();
}

// These are arrays and not literals because a string literal cannot be a template argument. The
// text must be the exact class name, as NewElement looks the class up by it.
constexpr char kWGsection[] = "SVWGsection";
constexpr char kSimpleJoint[] = "SVsimpleJoint";
constexpr char kIOSection[] = "SVioSection";
constexpr char kFSJoint[] = "SVfspaceJoint";
constexpr char kBend[] = "SVbend";
constexpr char kPeriodic[] = "SVperiodic";
constexpr char kSimplePeriodic[] = "SVsimplePeriodic";
constexpr char kTaper[] = "SVtaper";
constexpr char kLens[] = "SVWGLens";
// A planar section with one default ridge (none for SVRIDGE_NONE), bound
// to the slab node named by the optional second argument.
ZRCommandElt NewRidgeCommand(SVcomponent* d, ZRCommandArgList& a, int ridge)
{
    // The argument is converted first and the error tested before anything is made; a position
    // that is no integer thus leaves the device as it was.
    const int pos = a[1];
    if (zrerr()) return NoValue();
    const ZRString name(a.nargs() >= 2 ? static_cast<const char*>(a[2]) : "");
    if (zrerr()) return NoValue();
    zrRefPtr<SVPlanarSection> s(
        SVPlanarSection::NewRidgeSection(ridge, a.nargs() >= 2 ? name.Chars() : nullptr, d->getOwner()));
    if (!s || zrerr()) return NoValue();
    d->insertSubElt(s.get(), pos);
    s->relink(d->getOwner());
    if (!zrerr()) RaisePropChanged(d->getEventNode());
    return NoValue();
}

}  // namespace

// Makes an element of the named class and inserts it at pos. The change is announced only if the
// insertion and the element's relink both succeed.
void SVcomponent::NewElement(const char* className, int pos)
{
    if (zrerr()) return;
    const zrClassInfo* cls = ElementClass(className);
    ZRObject* made = cls ? cls->CreateObject() : nullptr;
    if (!made || !made->IsKindOf(SVelement::getStaticClassInfo())) {
        // The object is not yet held by a reference pointer here, so it must be deleted by hand;
        // deleting null is harmless when nothing was made.
        delete made;
        zrerr().set("element class %s not available\n", className);
        return;
    }
    zrRefPtr<SVelement> e(static_cast<SVelement*>(made));
    insertSubElt(e.get(), pos);
    if (zrerr()) return;
    e->relink(getOwner());
    if (!zrerr()) RaisePropChanged(getEventNode());
}

void SVcomponent::NewWGsection(int pos, const char* wgname, int molabsrc)
{
    if (zrerr()) return;
    zrRefPtr<SVWGsection> s(new SVWGsection);
    // The waveguide is looked up before the insertion, so an unknown name leaves the list
    // unchanged. Without a name the section stays unbound and molabsrc has no effect.
    if (wgname) {
        WGuide* g = FindWGuideByName(wgname, getOwner());
        if (zrerr()) return;
        if (!g) {
            zrerr().set("could not find waveguide %s", wgname);
            return;
        }
        s->SetWG(g);
        if (molabsrc == 1) svTakeGuideListSettings(s->settings, g);
    }
    insertSubElt(s.get(), pos);
    s->relink(getOwner());
    if (!zrerr()) RaisePropChanged(getEventNode());
}

// Inserts the clipboard's elements at pos, as copies or as references. A foreign object or a
// forbidden owner ends the paste, while an entry that would make the device contain itself is
// skipped with a message.
void SVcomponent::PasteFromClipboard(int pos, bool asReference)
{
    if (zrerr()) return;
    ObjClipboard& clip = wgObjClipboard();
    // Each entry goes in at the same pos, in front of the one before it, so the clipboard is
    // unrolled in reverse. CopyToClipboard fills it in reverse as well: elements 2, 3, 4 lie there
    // as 4, 3, 2 and come out as 2, 3, 4.
    for (int i = 1; i <= clip.size(); ++i) {
        ZRObject* o = clip.getObject(i);
        zrNodeObject* from = clip.getSource(i);
        const bool element = (o && o->IsKindOf(SVelement::getStaticClassInfo())) ||
                             (!o && from && from->IsKindOf(SVelement::getStaticClassInfo()));
        if (!element) return;
        if (!clip.getOwner(i) || !wgSameOwners(clip, i, this)) {
            zrerr().set("operation not allowed.\n");
            return;
        }
        SVelement* source = from && from->IsKindOf(SVelement::getStaticClassInfo()) ? static_cast<SVelement*>(from)
                                                                                    : nullptr;
        // An element that has an owner of its own is pasted as a reference even when a copy was
        // asked for; the clipboard holds no copy of such an element.
        const bool nodeElement = source && source->getOwner();
        bool reference = source && (nodeElement || asReference);
        if (reference && IsJoint(source)) {
            wlprintf("WARNING: copy of Joint inserted instead of ref\n");
            reference = false;
        }
        if (reference) {
            if (!IsSection(source)) {
                CodeError("", "svdevice", __LINE__);
                return;
            }
            zrRefPtr<SVRefSection> r(new SVRefSection);
            // Parent and target must be set before the containment test, which has to look through
            // the reference at what it points to.
            r->setParent(this);
            r->setRef(source);
            if (zrerr()) return;
            if (SVelementContains(r.get(), this)) {
                wlprintf("unable to insert elt %d: recursive insertions not allowed!\n", i);
                continue;
            }
            // A sub-element of some device is only reachable from that device,
            // and only as one of its own entries (its text names them by position).
            const bool ownEntry = clip.getOwner(i) == static_cast<zrNodeObject*>(this) && source->getParent() == this;
            if (!nodeElement && !ownEntry) {
                wlprintf("unable to insert elt %d: only references to SVcomponents or SVlayouts can be copied into "
                         "another project node\n",
                         i);
                continue;
            }
            insertSubElt(r.get(), pos);
            if (zrerr()) return;
            r->relink(getOwner());
            if (zrerr()) return;
            continue;
        }
        // The clipboard's own copy has precedence: it shows the element as it was when copied and
        // still exists after a cut has removed the original.
        const SVelement* copyOf = o ? static_cast<SVelement*>(o) : source;
        zrRefPtr<SVelement> e(static_cast<SVelement*>(copyOf->getClassInfo()->CreateObject()));
        if (!e) {
            CodeError("", "svdevice", __LINE__);
            return;
        }
        e->CopyFrom(*copyOf, nullptr, GetNameSpace(), 0);
        if (zrerr()) return;
        if (SVelementContains(e.get(), this)) {
            wlprintf("unable to insert elt %d: recursive insertions not allowed!\n", i);
            continue;
        }
        insertSubElt(e.get(), pos);
        e->relink(getOwner());
        if (zrerr()) return;
    }
}

// Positions outside the list are passed over. The clipboard is emptied first, so an error on the
// way leaves it with the elements copied so far.
void SVcomponent::CopyToClipboard(const std::vector<int>& positions)
{
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    for (int p : positions) {
        if (p < 1 || p > nElts()) continue;
        if (zrerr()) return;
        SVelement* e = Elt(p);
        std::unique_ptr<ZRObject> copy;
        if (!e->getOwner()) {
            copy.reset(e->getClassInfo()->CreateObject());
            if (!copy || !copy->IsKindOf(SVelement::getStaticClassInfo())) {
                CodeError("SVcomponent::CopyToClipboard", "svdevice", __LINE__);
                return;
            }
            static_cast<SVelement*>(copy.get())->CopyFrom(*e, nullptr, GetNameSpace(), 0);
        }
        // Always at place 1, which reverses the order; PasteFromClipboard relies on that to
        // restore it.
        clip.Insert(1, std::move(copy), this);
        clip.setSource(1, e);
    }
}

namespace {

// An element's solver settings become those of its guide's own mode list
// ("molabsrc" 1 of the creation commands).
void TakeGuideSettings(wgZidodSettings& settings, WGuide* g)
{
    // A guide whose mode list is of another kind, or that has none, leaves the settings as they
    // are.
    if (wgEVlistImpl* gl = dynamic_cast<wgEVlistImpl*>(g->getEVlist())) {
        const wgZidodSettings own = gl->GetSettings();
        settings.SetSolverParms(own.svp);
        settings.SetZidodParms(own.mlp);
    }
}

}  // namespace

// The device's own ranges come first, then those of the elements, down through nested devices. The
// first violation ends the check.
bool SVcomponent::CheckBounds()
{
    if (!SVsection::CheckBounds()) return false;
    for (int i = 1; i <= nElts(); ++i)
        if (SVelement* e = Elt(i); e && !e->CheckBounds()) return false;
    return true;
}

void SVcomponent::OnPublish()
{
    PublishContainerElts list(elts);
    PublishObj("eltlist", list, "list of subelements", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    {
        // The function object is static and shared by the devices, so it must take its device from
        // the argument list and may not store one.
        class Count : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                ZRCommandElt r;
                r.Init(new int(static_cast<SVcomponent*>(a.getCommandObject())->nElts()), ZRCMD_INT, true, true, 0,
                       nullptr, nullptr, nullptr);
                return r;
            }
        };
        static Count fn;
        PublishObj("nelts", fn, "size of eltlist (number of sections + joints)", true, nullptr, this, 0, nullptr,
                   nullptr, nullptr);
    }
    zrPublishCommand(this, "newwgsect",
                     "(pos,[wgname,[molabsrc]]): insert new wg section. wgname is optional. molabsrc:0=use device "
                     "opts, 1=use wg opts",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         ZRString name;
                         int molabsrc = 0;
                         if (a.nargs() >= 2) {
                             name = static_cast<const char*>(a[2]);
                             if (a.nargs() >= 3) molabsrc = a[3];
                             if (zrerr()) return NoValue();
                         }
                         // Whether a name was given is told by the number of arguments: a missing
                         // one is passed as null, while an empty one goes on to the lookup.
                         d->NewWGsection(pos, a.nargs() >= 2 ? name.Chars() : nullptr, molabsrc);
                         return NoValue();
                     });
    zrPublishCommand(this, "newsjoint", "(pos): insert new simple joint.", [](SVcomponent* d, ZRCommandArgList& a) { return NewCommand<kSimpleJoint>(d, a); });
    zrPublishCommand(this, "newiosection", "(pos): insert new io section.", [](SVcomponent* d, ZRCommandArgList& a) { return NewCommand<kIOSection>(d, a); });
    zrPublishCommand(this, "newfsjoint", "(pos): insert new free space joint.", [](SVcomponent* d, ZRCommandArgList& a) { return NewCommand<kFSJoint>(d, a); });
    zrPublishCommand(this, "newbend",
                     "(pos,[wgname,[molabsrc]]): insert new bend section. wgname is optional. molabsrc:0=use device "
                     "opts, 1=use wg opts",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         // Without a waveguide the bend is created like the other plain elements
                         // and stays unbound.
                         if (a.nargs() < 2) return NewCommand<kBend>(d, a);
                         const ZRString name(static_cast<const char*>(a[2]));
                         const int molabsrc = a.nargs() >= 3 ? int(a[3]) : 0;
                         if (zrerr()) return NoValue();
                         // The waveguide must exist before anything is inserted.
                         WGuide* g = FindWGuideByName(name.Chars(), d->getOwner());
                         if (zrerr()) return NoValue();
                         if (!g) {
                             zrerr().set("could not find waveguide %s", name.Chars());
                             return NoValue();
                         }
                         zrRefPtr<SVbend> b(new SVbend);
                         b->SetWG(g);
                         if (molabsrc == 1) TakeGuideSettings(b->settings, g);
                         d->insertSubElt(b.get(), pos);
                         if (zrerr()) return NoValue();
                         b->relink(d->getOwner());
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "newpsect", "(pos): insert new periodic section.", [](SVcomponent* d, ZRCommandArgList& a) { return NewCommand<kPeriodic>(d, a); });
    zrPublishCommand(this, "newspsect", "(pos): insert new simple periodic section.", [](SVcomponent* d, ZRCommandArgList& a) { return NewCommand<kSimplePeriodic>(d, a); });
    zrPublishCommand(this, "newtaper", "(pos,[wgname1,wgname2]): insert new taper. wgname1 wgname2 are optional",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         // Both names or none: with fewer than three arguments an unbound taper is
                         // inserted and the names are not read.
                         if (a.nargs() < 3) {
                             d->NewElement(kTaper, pos);
                             return NoValue();
                         }
                         // Both waveguides must exist before anything is inserted.
                         WGuide* g[2] = {nullptr, nullptr};
                         for (int k = 0; k < 2; ++k) {
                             // The waveguide names are arguments 2 and 3, behind the position.
                             const ZRString name(static_cast<const char*>(a[k + 2]));
                             if (zrerr()) return NoValue();
                             g[k] = FindWGuideByName(name.Chars(), d->getOwner());
                             if (zrerr()) return NoValue();
                             if (!g[k]) {
                                 zrerr().set("could not find waveguide %s", name.Chars());
                                 return NoValue();
                             }
                         }
                         zrRefPtr<SVtaper> t(new SVtaper);
                         t->setWG1(g[0]);
                         t->setWG2(g[1]);
                         d->insertSubElt(t.get(), pos);
                         if (zrerr()) return NoValue();
                         t->relink(d->getOwner());
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "newwglens", "(pos,[wgname]): insert new wg lens. wgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         if (a.nargs() < 2) return NewCommand<kLens>(d, a);
                         const ZRString name(static_cast<const char*>(a[2]));
                         if (zrerr()) return NoValue();
                         WGuide* g = FindWGuideByName(name.Chars(), d->getOwner());
                         if (zrerr()) return NoValue();
                         if (!g) {
                             zrerr().set("could not find waveguide %s", name.Chars());
                             return NoValue();
                         }
                         zrRefPtr<SVWGLens> l(new SVWGLens);
                         l->SetWG(g);  // refuses a shape waveguide: nothing is inserted
                         if (zrerr()) return NoValue();
                         d->insertSubElt(l.get(), pos);
                         if (zrerr()) return NoValue();
                         l->relink(d->getOwner());
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "newstraightridge", "(pos,[swgname]): insert new straight Ridge. swgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) { return NewRidgeCommand(d, a, SVRIDGE_STRAIGHT); });
    zrPublishCommand(this, "newtaperridge", "(pos,[swgname]): insert new taper Ridge. swgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) { return NewRidgeCommand(d, a, SVRIDGE_TAPER); });
    zrPublishCommand(this, "newsinridge", "(pos,[swgname]): insert new S-Bend Ridge. swgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) { return NewRidgeCommand(d, a, SVRIDGE_SIN); });
    zrPublishCommand(this, "newtwinridge", "(pos,[swgname]): insert new Twin Ridge. swgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) { return NewRidgeCommand(d, a, SVRIDGE_TWIN); });
    zrPublishCommand(this, "newgenridge", "(pos,[swgname]): insert new Twin Ridge. swgname is optional",
                     [](SVcomponent* d, ZRCommandArgList& a) { return NewRidgeCommand(d, a, SVRIDGE_NONE); });
    zrPublishCommand(this, "copysubelt", "(posn1,posn2,...): copy subelements to clipboard", {EltPositions()},
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         svRunSignal run;
                         const std::vector<int> p = Positions(a);
                         if (!zrerr()) d->CopyToClipboard(p);
                         return NoValue();
                     });
    zrPublishCommand(this, "cutsubelt", "(posn1,posn2,...): copy subelements", {EltPositions()},
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         svRunSignal run;
                         const std::vector<int> p = Positions(a);
                         if (zrerr()) return NoValue();
                         // Copying comes first, and an error there leaves the device untouched;
                         // otherwise elements could be deleted without being on the clipboard.
                         d->CopyToClipboard(p);
                         if (zrerr()) return NoValue();
                         d->deleteSubElts(p);
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "deletesubelt", "(posn1,posn2,...): delete subelements", {EltPositions()},
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         svRunSignal run;
                         const std::vector<int> p = Positions(a);
                         if (zrerr()) return NoValue();
                         // An error part of the way leaves the earlier deletions in place, and no
                         // change is announced.
                         d->deleteSubElts(p);
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "insertsubelt", "(posn): inserts COPY of orig elements from clipboard",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         svRunSignal run;
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         d->PasteFromClipboard(pos, false);
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "insertsubeltasref", "(posn): inserts REFERENCE of orig elements from clipboard",
                     [](SVcomponent* d, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (zrerr()) return NoValue();
                         d->PasteFromClipboard(pos, true);
                         if (!zrerr()) RaisePropChanged(d->getEventNode());
                         return NoValue();
                     });
    // The entries of the section follow those of the device.
    SVsection::OnPublish();
}
