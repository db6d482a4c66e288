/*
 * Models a section that repeats a cell nperiod times with a joint between neighbours: N cells and
 * N - 1 joints. Parts come in through setPelt, or through ReadTB followed by relink; both lead to
 * Attach, which sets up events, name space and the joint's two neighbours. The evaluator cascades
 * the records of cell and joint into smat and clears trCache, which GetTR1 and GetTR2 later use
 * for the records up to or after an inner interface. Length, offsets, location and element counts
 * all rest on the same unit of one cell plus one joint.
 */
#include "tessolan/propagation/svperiodic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "zrcore/object/zrbounds.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVperiodic::cinfo_SVperiodic("SVperiodic", &SVsection::cinfo_SVsection, nullptr, SVperiodic::CreateObject);

namespace {

const char kClass[] = "SVperiodic";

// The work records of the evaluations on this thread, kept from one to the
// next: a new section then writes into memory the process already holds
// (fresh pages cost more than the arithmetic of a small cascade).  An
// evaluation that starts while another one on the thread uses them (a
// nested one, from the user interface kept live) takes its own.  Records
// above the bound are given back after use.
struct PeriodicWork {
    // unit, a and b are scratch: their contents mean nothing between two leases, just their memory
    // is kept.
    wgTRmatrix unit, a, b;
    bool busy = false;
};
thread_local PeriodicWork periodicWork;
// Compared with the larger side of the largest record: at 128 modes all three are kept, at 129 all
// three are released.
constexpr int kKeptWorkModes = 128;

// Lends out the thread's records for the lifetime of the object. The first lease on a thread gets
// the shared set and marks it busy; a lease opened while that one lives falls back to its own
// unit_, a_ and b_. References and pointers into the records must not outlive the lease.
class PeriodicWorkLease {
public:
    // shared_ is settled before busy is set, so the lease remembers whether it was the one that
    // took the set.
    PeriodicWorkLease() : shared_(!periodicWork.busy) { periodicWork.busy = periodicWork.busy || shared_; }
    ~PeriodicWorkLease()
    {
        // A lease on its own records must not clear busy: the outer lease is still using the
        // shared ones.
        if (!shared_) return;
        periodicWork.busy = false;
        int modes = 0;
        for (const wgTRmatrix* r : {&periodicWork.unit, &periodicWork.a, &periodicWork.b})
            modes = std::max(modes, std::max(r->nLeft(), r->nRight()));
        if (modes > kKeptWorkModes) periodicWork.unit = periodicWork.a = periodicWork.b = wgTRmatrix();
    }
    PeriodicWorkLease(const PeriodicWorkLease&) = delete;
    PeriodicWorkLease& operator=(const PeriodicWorkLease&) = delete;
    wgTRmatrix& unit() { return shared_ ? periodicWork.unit : unit_; }
    wgTRmatrix& a() { return shared_ ? periodicWork.a : a_; }
    wgTRmatrix& b() { return shared_ ? periodicWork.b : b_; }

private:
    bool shared_;
    wgTRmatrix unit_, a_, b_;
};

// Nested periodic blocks being read on this thread: a cell inside a cell
// inside ... is bounded like nested devices.
thread_local int readDepth = 0;
// The test comes before the counter is raised, so 64 nested blocks are read and the 65th is
// refused.
constexpr int kMaxReadDepth = 64;
// Counts down in the destructor, so that each early return from ReadTB restores the depth.
struct DepthGuard {
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
};

bool IsSection(const SVelement* e) { return e && e->IsKindOf(SVsection::getStaticClassInfo()); }

// The project node that owns the device chain e sits in.
zrProjectNode* OwningNode(SVelement* e)
{
    // Climbs from the element through its parents to the first one with an owner. The limit of
    // 1024 steps ends the walk even if the parent links should form a ring.
    for (int depth = 0; e && depth < 1024; ++depth, e = e->getParent())
        if (e->getOwner()) return e->getOwner();
    return nullptr;
}

// One part as a published object.
struct PublishContainerPart : public PublishContainer {
    // Keeps the address of the reference, not the element, so the table shows whatever part is
    // held when it is asked for.
    explicit PublishContainerPart(zrRefPtr<SVelement>& p) : part(&p) {}
    int getNdims() const override { return 0; }
    void GetPtrArray(Array2d<void*>& table, int& type, int, int, int) override
    {
        type = ZRCMD_OBJECT;
        // An absent part is shown as an empty table and not as a null entry.
        if (!part->get()) {
            table.unalloc();
            return;
        }
        table.alloc(1, 1, 1, 1);
        table[1][1] = zrPublishAddress(part->get());
    }
    zrRefPtr<SVelement>* part;
};

ZRCommandElt NoValue() { return ZRCommandElt(); }

SVelement* ContextDevice(SVelement* p) { return svContextDevice(p); }

// A named array, because a string literal cannot be the template argument that NewByName takes.
constexpr char kTaper[] = "SVtaper";

// A planar section with one default ridge (none for SVRIDGE_NONE), bound
// to the slab node named by the optional argument, as the new cell.
ZRCommandElt NewRidgePart(SVperiodic* p, ZRCommandArgList& a, int ridge)
{
    // The new-part commands share this pattern: test the error state, read the arguments, test
    // again, and make the object last, so that a bad argument leaves nothing to clean up.
    if (zrerr()) return NoValue();
    const ZRString name(a.nargs() >= 1 ? static_cast<const char*>(a[1]) : "");
    if (zrerr()) return NoValue();
    SVPlanarSection* s =
        SVPlanarSection::NewRidgeSection(ridge, a.nargs() >= 1 ? name.Chars() : nullptr, OwningNode(ContextDevice(p)));
    // A null section means that none was made; TakeNewPart reads the part's reference count and
    // must not be given null.
    if (s) p->TakeNewPart(s);
    return NoValue();
}

}  // namespace

// A new section of a class registered by name goes to setPelt.
template <const char* Cls>
ZRCommandElt NewByName(SVperiodic* p)
{
    if (zrerr()) return NoValue();
    const zrClassInfo* info = FindClass(Cls);
    ZRObject* made = info ? info->CreateObject() : nullptr;
    // The registry returns a general object, so its class is checked before the static_cast below
    // relies on it. Deleting a null pointer does nothing, which lets one branch serve both
    // failures.
    if (!made || !made->IsKindOf(SVsection::getStaticClassInfo())) {
        delete made;
        zrerr().set("element class %s not available\n", Cls);
        return NoValue();
    }
    p->TakeNewPart(static_cast<SVelement*>(made));
    return NoValue();
}

// A waveguide section or a bend: of the waveguide the first argument names,
// when given, in the context device's project; the second, read only then,
// 1 for the waveguide's own mode-solver settings.  Every argument is read
// before anything is made.
template <class Section>
ZRCommandElt NewGuidePart(SVperiodic* p, ZRCommandArgList& a)
{
    if (zrerr()) return NoValue();
    WGuide* g = nullptr;
    // Stays 0 when the second argument is missing, which leaves the new section with its own
    // solver settings.
    int molabsrc = 0;
    if (a.nargs() >= 1) {
        const ZRString name(static_cast<const char*>(a[1]));
        if (a.nargs() >= 2) molabsrc = a[2];
        if (zrerr()) return NoValue();
        g = FindWGuideByName(name.Chars(), OwningNode(ContextDevice(p)));
        if (!g) {
            // If the lookup has already set an error, that more exact message is kept.
            if (!zrerr()) zrerr().set("could not find waveguide %s", name.Chars());
            return NoValue();
        }
    }
    Section* s = new Section;
    if (g) {
        s->SetWG(g);
        if (molabsrc == 1) svTakeGuideListSettings(s->settings, g);
    }
    p->TakeNewPart(s);
    return NoValue();
}

SVelement* SVfindNodeElement(zrProjectNode* node, const char* path)
{
    if (!node || !path || !*path) return nullptr;
    zrProjectNode* n = node->FindNode(ZRString(path), nullptr, nullptr);
    // The node found may be null or hold something other than an element; the context is asked for
    // in either case and tested before use.
    SVnodeContext* c = SVgetNodeContext(n);
    return c ? c->Element() : nullptr;
}

ZRObject* SVperiodic::CreateObject() { return new SVperiodic; }

SVperiodic::SVperiodic() : nperiod(1) {}
zrClassInfo* SVperiodic::getClassInfo() const { return &cinfo_SVperiodic; }

SVperiodic::~SVperiodic()
{
    // Unlisten comes before the reference is dropped, because dropping it may delete the part. It
    // also clears the part's parent, which would otherwise dangle if somebody else still holds the
    // part.
    Unlisten(subjoint.get());
    subjoint = nullptr;
    trCache.clear();
    Unlisten(subsect.get());
    subsect = nullptr;
}

// Gives the cell as a section, or null when none is held or the part is not one. Code that needs
// just what an element offers uses subsect directly.
SVsection* SVperiodic::Cell() const
{
    return IsSection(subsect.get()) ? static_cast<SVsection*>(subsect.get()) : nullptr;
}
SVjoint* SVperiodic::Joint() const
{
    SVelement* j = subjoint.get();
    return j && j->IsKindOf(SVjoint::getStaticClassInfo()) ? static_cast<SVjoint*>(j) : nullptr;
}

void SVperiodic::Unlisten(SVelement* e)
{
    if (!e) return;
    getEventNode().RemoveSource(e->getEventNode());
    // The delegate is cleared only if it is ours; a part that has since been given another one
    // keeps it.
    if (e->getEventNode().GetDelegate() == &getEventNode()) e->getEventNode().setDelegate(nullptr);
    // A part let go may outlive this section: it must not point back at it.
    if (e->getParent() == this) e->setParent(nullptr);
}

// --------------------------------------------------------------- the parts

void SVperiodic::setPelt(SVelement* e)
{
    // The element of another node is bound to that node, not to ours.
    if (e && parent && !e->getOwner()) e->relink(OwningNode(parent));
    Attach(e);
}

// Takes a part by its kind: a section becomes the cell, anything else is treated as the joint. It
// may be called again with a part already held, as relink does; the reference then stays and the
// connections are made anew. Refusals are reported through zrerr and leave the old part in place.
void SVperiodic::Attach(SVelement* e)
{
    if (!e) return;
    zrNameSpace* ns = GetNameSpace();
    // The element of a project node keeps its own name space, and a section marked ZRNS_OWN has
    // none to pass on.
    if (ns != ZRNS_OWN && !e->getOwner()) e->SetNameSpace(ns);
    const bool exactDevice = std::string(e->getClassInfo()->name) == "SVcomponent";
    // Only containers can close a ring: a device of exactly this class or another periodic
    // section. If e already contains this section, inserting it would make evaluation and counting
    // recurse without end.
    if ((exactDevice || e->IsKindOf(SVperiodic::getStaticClassInfo())) && SVelementContains(e, this)) {
        zrerr().set("insertion error: Recursive structures not allowed!\n");
        return;
    }
    if (IsSection(e)) {
        if (subsect.get() != e) {
            Unlisten(subsect.get());
            subsect = e;
        }
    } else {
        // Holders other than this section; the caller's own hands count
        // for nothing.
        const int holders = e->getRefcount() - (subjoint.get() == e ? 1 : 0);
        // A freshly made joint has a count of 0 and passes, and so does the one already held here,
        // whose count of 1 is our own reference. A count left over means another holder, and its
        // neighbours could not be set for two places at once.
        if (holders > 0) {
            zrerr().set("insertion error: joint reference not allowed!");
            return;
        }
        if (subjoint.get() != e) {
            Unlisten(subjoint.get());
            subjoint = e;
        }
    }
    // A node's element keeps its node's name space and event delegate. A
    // part of our own knows this section as its holder, so that what asks
    // for the device or the project it sits in (a copy for the clipboard, a
    // slab looked up by name, an update before a read) finds them.
    if (e->getOwner()) {
        getEventNode().ListenTo(e->getEventNode(), 0, 0);
    } else {
        ListenAndDelegate(e);
        e->setParent(this);
    }
    // Both neighbours of the joint are the same cell, since it stands between two copies of it.
    // This runs for either part, so the order in which cell and joint arrive does not matter.
    SVjoint* j = Joint();
    if (!zrerr() && Cell() && j) {
        j->SetLhsSection(Cell());
        j->SetRhsSection(Cell());
    }
}

void SVperiodic::relink(zrProjectNode* node)
{
    // After ReadTB a cell kept in another node is known by name alone. It is looked up here, once
    // the project node is available; a name that does not lead to a section is reported and
    // dropped.
    if (!subsect.get() && subsect.getNodeName() && *subsect.getNodeName()) {
        const std::string name = subsect.getNodeName();
        SVelement* e = SVfindNodeElement(node, name.c_str());
        if (!IsSection(e)) {
            SyntaxErr("could not find node %s\n", name.c_str());
            SyntaxErr("no SVsection inserted in SVperiodic\n");
            subsect = nullptr;
        } else {
            subsect = e;
        }
    }
    if (SVelement* c = subsect.get()) {
        // A node's own element is linked by that node, so it is attached but not linked again.
        if (!c->getOwner()) c->relink(node);
        Attach(c);
    }
    if (SVelement* j = subjoint.get()) {
        j->relink(node);
        Attach(j);
    }
}

void SVperiodic::OnEvent(zrEvent& event, int tag)
{
    // The part is compared by address alone, as it is about to be deleted. The reference has to be
    // let go here, or it would point to a dead object.
    if (event.id == ZREVT_OBJDELETING && event.data1) {
        ZRObject* o = static_cast<ZRObject*>(event.data1);
        if (subsect.get() && o == static_cast<ZRObject*>(subsect.get())) {
            Unlisten(subsect.get());
            subsect = nullptr;
            // The joint pointed to the deleted cell on both sides, so these two pointers are
            // cleared together with the reference.
            if (SVjoint* j = Joint()) {
                j->SetLhsSection(nullptr);
                j->SetRhsSection(nullptr);
            }
            RaisePropChanged(getEventNode());
        } else if (subjoint.get() && o == static_cast<ZRObject*>(subjoint.get())) {
            Unlisten(subjoint.get());
            subjoint = nullptr;
            RaisePropChanged(getEventNode());
        }
    }
    SVsection::OnEvent(event, tag);
}

void SVperiodic::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVperiodic& s = static_cast<const SVperiodic&>(source);
    zrNameSpace* ns = GetNameSpace();
    nperiod.CopyFrom(ns, s.nperiod);
    trCache = s.trCache;
    // The evaluator reads the parts through this pointer, so it has to name the copy and not the
    // source.
    evaluator.owner = this;
    // The copy list is asked first, so that a part already copied in the same operation is reused.
    // setPelt then connects the copies to this section; the cell goes in before the joint, and
    // Attach joins the two.
    setPelt(s.subsect.FindOrCreateCopy(list, ns));
    setPelt(s.subjoint.FindOrCreateCopy(list, ns));
}

void SVperiodic::OnDeclareChildren(DepTreeEvent& event)
{
    if (subsect.get()) event.DeclareChild(subsect.get());
    if (subjoint.get()) event.DeclareChild(subjoint.get());
}

// ---------------------------------------------------------------- evaluator

SVperiodicEvaluator::~SVperiodicEvaluator() = default;

void SVperiodicEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    // The evaluators of the parts are declared as children, not the parts themselves, because
    // Compose reads the smat they produce.
    if (SVelement* c = owner->subsect.get()) event.DeclareChild(c->GetEvaluator());
    if (zrerr()) return;
    if (SVelement* j = owner->subjoint.get()) event.DeclareChild(j->GetEvaluator());
    // The count is no child and has to enter the sum by itself; otherwise a changed nperiod would
    // go unnoticed. There is a sum to add to only in events that carry one.
    if (CheckSum* c = getEvtCsum(event)) c->Append(owner->nperiod.GetValue());
}

void SVperiodicEvaluator::OnEvaluate()
{
    // Built before Compose is called, so that the guard covers each of its early returns.
    const SVUnsetOnError unset(*owner);
    Compose();
}

// Composes N - 1 units of cell and joint and closes them with a last cell. For N = 3 that is (cell
// joint)(cell joint) cell, so the section begins and ends with a cell.
void SVperiodicEvaluator::Compose()
{
    if (zrerr()) return;
    owner->AnnounceEvaluation(kClass);
    const int N = owner->nperiod.GetValue();
    if (N <= 0) {
        zrerr().set("error in SVperiodic: bad nperiod!\n");
        return;
    }
    SVelement* c = owner->subsect.get();
    SVelement* j = owner->subjoint.get();
    // The joint is required even for N = 1, where its record is not used.
    if (!c || !j) {
        zrerr().set("error in SVperiodic: element incomplete!\n");
        return;
    }
    // The powers of the partial records are composed when first asked for:
    // the record itself needs three work records, not a cache.
    owner->trCache.clear();
    if (N == 1) {
        owner->smat = c->smat;
        return;
    }
    // Has to stay open until the cascade below is done, since P may refer to one of the leased
    // records.
    PeriodicWorkLease work;
    const wgTRmatrix* P = ComposePeriodicTRInto(c->smat, j->smat, N - 1, work.unit(), work.a(), work.b());
    if (!P || zrerr()) return;
    CascadeTR(owner->smat, *P, c->smat);  // unchanged on an error
}

Updatable* SVperiodic::GetEvaluator() { return &evaluator; }

bool SVperiodic::MaterialsLosslessIsotropic()
{
    return Cell() && Cell()->MaterialsLosslessIsotropic() && (!Joint() || Joint()->MaterialsLosslessIsotropic());
}

double SVperiodic::TruncationGain()
{
    // The gain of one unit. It is compounded over N units, so the joint counts N times although N
    // - 1 are present.
    const double one = svCompoundGain(Cell() ? Cell()->TruncationGain() : 0, Joint() ? Joint()->TruncationGain() : 0);
    // Relative gains multiply: 0.1 per unit over 2 units gives 1.1 * 1.1 - 1 = 0.21. A negative
    // count is taken as 0 and gives 0.
    const double g = std::pow(1 + one, double(std::max(nperiod.GetValue(), 0))) - 1;
    // A large count can overflow pow to infinity, so anything not finite ends at the same ceiling
    // of 1e6.
    return std::isfinite(g) ? std::min(g, 1e6) : 1e6;
}

double SVperiodic::TruncationAsymmetry()
{
    // Adds up in proportion to the count, unlike the gain: 0.1 per unit over 3 units gives 0.3.
    // The same ceiling applies.
    const double one = (Cell() ? Cell()->TruncationAsymmetry() : 0) + (Joint() ? Joint()->TruncationAsymmetry() : 0);
    return std::min(one * std::max(nperiod.GetValue(), 0), 1e6);
}

// ---------------------------------------------------------------- geometry

double SVperiodic::GetLength()
{
    const double Lc = subsect.get() ? subsect->GetLength() : 0;
    const double Lj = subjoint.get() ? subjoint->GetLength() : 0;
    // A negative length of either part makes the whole length -1 instead of entering the sum.
    // Otherwise 3 periods of a cell of 10 and a joint of 2 give 3 * 10 + 2 * 2 = 34.
    if (Lc < 0 || Lj < 0) return -1;
    const int N = nperiod.GetValue();
    return N * Lc + (N - 1) * Lj;
}

long long SVperiodic::MostPeriods()
{
    // Held in long long, because INT_MAX + j does not fit an int. With one element each in cell
    // and joint the limit is 2147483648 / 2 = 1073741824 periods, which make exactly INT_MAX
    // elements. With no elements at all, the range of the count itself is the limit.
    const long long c = subsect.get() ? subsect->CountElts() : 0;
    const long long j = subjoint.get() ? subjoint->CountElts() : 0;
    // N cells and N - 1 joints: N (c + j) - j <= INT_MAX.
    return c + j > 0 ? (INT_MAX + j) / (c + j) : INT_MAX;
}

bool SVperiodic::CheckNperiod()
{
    const long long most = MostPeriods();
    // Counting the elements of the parts can fail by itself, and a limit built from that must not
    // be used.
    if (zrerr()) return false;
    if (!zrCheckExpression("nperiod", nperiod, ZRNUM_WHOLE)) return false;
    const long long N = nperiod.GetValue();
    if (N >= 1 && N <= most) return true;
    if (N < 1) zrerr().set("error in SVperiodic: bad nperiod!\n");
    if (N > most) zrerr().set("nperiod too large\n");
    // Reached with a count out of range; the message for it has been set just above, and this call
    // supplies the return value.
    return zrCheckCount("nperiod", N, 1, most);
}

bool SVperiodic::CheckBounds()
{
    // Own fields come first and the parts after them. A part that is missing passes, as
    // completeness is tested in Compose.
    if (!SVsection::CheckBounds() || !CheckNperiod()) return false;
    if (subsect.get() && !subsect->CheckBounds()) return false;
    return !subjoint.get() || subjoint->CheckBounds();
}

void SVperiodic::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // Fields are told apart by address: anything but the count goes to the base class.
    if (elt.getScalarPtr() != static_cast<void*>(&nperiod)) {
        SVsection::SetParam(elt, value, name);
        return;
    }
    // The count as the user gave it: a whole number of periods that fits.
    const long long most = MostPeriods();
    long long whole = 0;
    if (zrerr()) return;
    // No period at all is the evaluation's own fault, named as it names it.
    std::complex<double> z;
    if (zrNumberText("nperiod", value, GetNameSpace(), ZRNUM_WHOLE, 1, 0, z, nullptr) == ZRNUM_OK && z.real() < 1)
        zrerr().set("error in SVperiodic: bad nperiod!\n");
    if (zrIntegerFieldValue(elt, value, "nperiod", 1, most, whole, name) > 0) return;
    // The new text is stored first and tested as a whole afterwards, since an expression has to be
    // evaluated in place. If the test fails, the saved parameter brings back the old count,
    // expression included.
    const zrParameter<int> old(nperiod);
    if (zrStoreParam(elt, value, name) && !CheckNperiod()) nperiod = old;
}

int SVperiodic::CountElts()
{
    // A missing part counts as no elements.
    const int64_t c = subsect.get() ? subsect->CountElts() : 0;
    const int64_t j = subjoint.get() ? subjoint->CountElts() : 0;
    const int64_t N = nperiod.GetValue();
    if (N <= 0) return 0;
    // Done in 64 bits: with each factor below 2^31 the sum cannot overflow, and the limit can be
    // tested afterwards. For example 3 periods with 2 elements in the cell and 1 in the joint give
    // 3 * 2 + 2 * 1 = 8.
    const int64_t n = N * c + (N - 1) * j;
    if (n > INT_MAX) {
        zrerr().set("nperiod too large\n");
        return 0;
    }
    return int(n);
}

// Adds up the offsets of the parts passed on the way to z. Each part is given the distance left
// from its own start and adds its share; the walk stops in the part where the distance runs out. A
// z beyond the end gives the offset of the whole section.
void SVperiodic::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    x = y = a3 = a4 = 0;
    if (z < 0) return;
    SVelement* c = subsect.get();
    SVelement* j = subjoint.get();
    const double Lc = c ? c->GetLength() : 0, Lj = j ? j->GetLength() : 0;
    const int N = nperiod.GetValue();
    double rest = z;
    auto add = [&](SVelement* e) {
        if (!e) return;
        double px = 0, py = 0, p3 = 0, p4 = 0;
        e->GetOffsets(px, py, p3, p4, rest);
        x += px;
        y += py;
        a3 += p3;
        a4 += p4;
    };
    // Covers the first N - 1 units; the last cell has no joint behind it and is added after the
    // loop.
    for (int p = 1; p < N; ++p) {
        add(c);
        rest -= Lc;
        if (rest < 0) return;
        add(j);
        rest -= Lj;
        if (rest < 0) return;
        // The error state is looked at every 1024 periods, so that a very large count can be
        // broken off without a test in each step.
        if ((p & 1023) == 0 && zrerr()) return;
    }
    if (c && N > 0) add(c);
}

// Finds the unit holding z by division, asks the part there, and shifts its answer by the f units
// before it. An empty location is returned outside the section, whose right end does not belong to
// it.
SVeltLocation SVperiodic::LocateZ(double z, bool deep)
{
    SVelement* c = subsect.get();
    SVelement* j = subjoint.get();
    if (!c || !j) {
        zrerr().set("SVperiodic not complete");
        return SVeltLocation();
    }
    double xc = 0, yc = 0, xj = 0, yj = 0, h = 0, v = 0;
    // A z far beyond any length yields the full offset of a part, which is what each passed unit
    // contributes.
    c->GetOffsets(xc, yc, h, v, 1e50);
    j->GetOffsets(xj, yj, h, v, 1e50);
    const double Lc = c->GetLength(), Lj = j->GetLength(), e = Lc + Lj;
    const int N = nperiod.GetValue();
    // With e <= 0 there is no unit to divide by, so this test has to come before the division.
    if (z < 0 || z >= (N - 1) * e + Lc || e <= 0) return SVeltLocation();
    const double ff = std::floor(z / e);
    // The quotient is compared while still a double, so that the cast gets a value that fits an
    // int. For a cell of 10 and a joint of 2, z = 23 gives f = 1 and zp = 11, which is 1 into the
    // second joint.
    const int f = ff < N ? int(ff) : N - 1;
    const double zp = z - f * e;
    const int cc = c->CountElts(), jj = j->CountElts();
    SVeltLocation R;
    if (zp >= 0 && zp < Lc) {
        R = c->LocateZ(zp, deep);
        R.xOffset += f * (xc + xj);
        R.yOffset += f * (yc + yj);
        R.zStart += f * e;
        R.eltIndex += f * (cc + jj);
    } else if (zp >= Lc && zp < e) {
        R = j->LocateZ(zp - Lc, deep);
        // A joint also lies behind the cell of its own unit, hence the extra xc, yc, Lc and cc.
        R.xOffset += f * (xc + xj) + xc;
        R.yOffset += f * (yc + yj) + yc;
        R.zStart += f * e + Lc;
        R.eltIndex += f * (cc + jj) + cc;
    }
    return R;
}

// Maps the fraction of the whole section to a fraction of one cell. A position inside a joint has
// no waveguide and gives null.
zrRefPtr<WGuide> SVperiodic::GetWG(double fraction)
{
    SVsection* c = Cell();
    SVelement* j = subjoint.get();
    if (!c || !j) return zrRefPtr<WGuide>();
    // The right end is the last cell's right end, whatever the cell's
    // profile.
    if (fraction >= 1) return c->GetWG(1);
    const double Lc = c->GetLength(), Lj = j->GetLength(), e = Lc + Lj;
    const double p = GetLength() * fraction;
    // Without any length a position cannot be told apart, so the fraction is handed to the cell as
    // it is.
    if (e == 0) return c->GetWG(fraction);
    const double ratio = p / e;
    // The place within the unit, from 0 up to 1. For a cell of 8, a joint of 2 and N = 2 the
    // length is 18: fraction 0.25 gives q = 0.45 and cell fraction 0.5625, while fraction 0.5
    // gives q = 0.9, past the 0.8 that the cell takes up.
    const double q = ratio - std::floor(ratio);
    if (q <= 0) return c->GetWG(0);
    if (q < 1 - Lj / e) return c->GetWG(q * e / Lc);
    if (Lj == 0) return c->GetWG(1);
    return zrRefPtr<WGuide>();
}

void SVperiodic::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    // The class check has to succeed before the two casts below are valid.
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVperiodic* A = static_cast<SVperiodic*>(a);
    SVperiodic* B = static_cast<SVperiodic*>(b);
    // Counts are not blended; the parts are weighted one to one, which needs the same number of
    // periods in all three sections.
    if (nperiod != A->nperiod || nperiod != B->nperiod) {
        zrerr().set("nperiods in SVperiodics must be identical\n");
        return;
    }
    if (!subsect.get() || !subjoint.get() || !A->subsect.get() || !A->subjoint.get() || !B->subsect.get() ||
        !B->subjoint.get()) {
        zrerr().set("SVperiodic is incomplete\n");
        return;
    }
    // An error in the cell stops before the joint, so on failure the cell may have been changed
    // while the joint has not.
    subsect->SetToWeighted(A->subsect.get(), B->subsect.get(), w);
    if (zrerr()) return;
    subjoint->SetToWeighted(A->subjoint.get(), B->subjoint.get(), w);
}

// ------------------------------------------------------- partial records

void SVperiodic::GetTR1(wgTRmatrix& out, int i)
{
    // Interface 1 is the left end, with nothing before it, so its record is the identity of the
    // left size. Interfaces run up to CountElts() + 1, the right end, where the record is the
    // whole smat.
    if (i == 1) {
        out.SetIdentity(smat.nLeft(), smat.nLeft());
        return;
    }
    if (i < 1) {
        CodeError("SVperiodic::GetTR1 1", "svdevice", __LINE__);
        return;
    }
    SVelement* c = subsect.get();
    SVelement* j = subjoint.get();
    const int E = CountElts() + 1;
    if (zrerr()) return;
    if (i == E) {
        out = smat;
        return;
    }
    if (i > E || !c || !j) {
        CodeError("SVperiodic::GetTR1 2", "svdevice", __LINE__);
        return;
    }
    const int cc = c->CountElts(), d = cc + j->CountElts();
    // Splits the interface into f complete units and a place r, from 1 to d, in the current one.
    // With 2 elements in the cell, 1 in the joint and N = 3, i = 5 gives f = 1 and r = 2, the
    // second interface of the second cell; i = 7 gives f = 2 and r = 1.
    const int f = (i - 1) / d, r = i - f * d;
    // Kept to the end of the method, since P may refer to a leased record. A cell that is periodic
    // itself opens another lease in its GetTR1 and then works on its own records.
    PeriodicWorkLease work;
    const wgTRmatrix* P = nullptr;  // the f units before
    if (f > 0) {
        P = ComposePeriodicTRFromDigits(c->smat, j->smat, f, trCache, work.a(), work.b());
        if (!P || zrerr()) return;
        if (r == 1) {
            out = *P;  // the cell's first interface: nothing of it lies before
            return;
        }
    }
    // T: the part of the current unit before the interface.
    wgTRmatrix T;
    // Points either to T or straight to the cell's smat, which saves a copy of the latter.
    const wgTRmatrix* part = &T;
    if (r <= cc) {
        c->GetTR1(T, r);
    } else if (r == cc + 1) {
        part = &c->smat;  // the joint's first interface: nothing of it lies before
    } else {
        wgTRmatrix J;
        j->GetTR1(J, r - cc);
        if (zrerr()) return;
        CascadeTR(T, c->smat, J);
    }
    if (zrerr()) return;
    if (!P) {
        if (&out != part) out = *part;
        return;
    }
    // The result is written directly only if out is none of the inputs; otherwise the cascade
    // would overwrite what it is reading and goes through a local record.
    if (&out != P && &out != part) {
        CascadeTR(out, *P, *part);  // unchanged on an error
        return;
    }
    wgTRmatrix o;
    CascadeTR(o, *P, *part);
    if (!zrerr()) out = o;
}

// The counterpart of GetTR1: the record from interface i to the right end. The same split into f
// and r applies, but what follows is the rest of this unit, N - f - 2 complete units and the last
// cell.
void SVperiodic::GetTR2(wgTRmatrix& out, int i)
{
    if (i == 1) {
        out = smat;
        return;
    }
    if (i < 1) {
        CodeError("SVperiodic::GetTR2 1", "svdevice", __LINE__);
        return;
    }
    SVelement* c = subsect.get();
    SVelement* j = subjoint.get();
    const int E = CountElts() + 1;
    if (zrerr()) return;
    if (i == E) {
        out.SetIdentity(smat.nRight(), smat.nRight());
        return;
    }
    if (i > E || !c || !j) {
        CodeError("SVperiodic::GetTR2 2", "svdevice", __LINE__);
        return;
    }
    const int N = nperiod.GetValue();
    const int cc = c->CountElts(), d = cc + j->CountElts();
    const int f = (i - 1) / d, r = i - f * d;
    // The interface lies in the last cell, behind which there is no joint. Its place r is then at
    // most cc, because the right end was dealt with above.
    if (N == f + 1) {
        c->GetTR2(out, r);
        return;
    }
    // T: the part of the current unit after the interface.
    wgTRmatrix T;
    // Past the cell just the rest of the joint remains; within the cell it is the rest of the cell
    // and then the whole joint.
    if (r > cc) {
        j->GetTR2(T, r - cc);
    } else {
        wgTRmatrix C;
        c->GetTR2(C, r);
        if (zrerr()) return;
        CascadeTR(T, C, j->smat);
    }
    if (zrerr()) return;
    wgTRmatrix o;
    // The next cell is the last one, so no complete units lie between. With N = 3 that holds for
    // the interfaces of the second unit; for those of the first, one unit is composed in between.
    if (N == f + 2) {
        CascadeTR(o, T, c->smat);
    } else {
        PeriodicWorkLease work;
        const wgTRmatrix* P = ComposePeriodicTRFromDigits(c->smat, j->smat, N - f - 2, trCache, work.a(), work.b());
        if (!P || zrerr()) return;
        wgTRmatrix TP;
        CascadeTR(TP, T, *P);
        if (zrerr()) return;
        CascadeTR(o, TP, c->smat);
    }
    // The result is built in o, so out is unchanged when a step fails, and it may be one of the
    // records read here.
    if (!zrerr()) out = o;
}

// ---------------------------------------------------------------- end data

wgEVlistImpl* SVperiodic::getLhsEVlist() { return Cell() ? Cell()->getLhsEVlist() : nullptr; }
wgEVlistImpl* SVperiodic::getRhsEVlist() { return Cell() ? Cell()->getRhsEVlist() : nullptr; }
wgZidodParms* SVperiodic::getLhsMLP() { return Cell() ? Cell()->getLhsMLP() : nullptr; }
wgZidodParms* SVperiodic::getRhsMLP() { return Cell() ? Cell()->getRhsMLP() : nullptr; }
const wgSolverParms* SVperiodic::getLhsSVP() { return Cell() ? Cell()->getLhsSVP() : nullptr; }
const wgSolverParms* SVperiodic::getRhsSVP() { return Cell() ? Cell()->getRhsSVP() : nullptr; }
RTregionList* SVperiodic::getLhsRTregList() { return Cell() ? Cell()->getLhsRTregList() : nullptr; }
RTregionList* SVperiodic::getRhsRTregList() { return Cell() ? Cell()->getRhsRTregList() : nullptr; }
void SVperiodic::getLhsSize(double& w, double& h)
{
    // Both outer ends belong to a cell, which is why the end data are the cell's own. Without a
    // cell the size is 0 by 0.
    if (Cell())
        Cell()->getLhsSize(w, h);
    else
        w = h = 0;
}
void SVperiodic::getRhsSize(double& w, double& h)
{
    if (Cell())
        Cell()->getRhsSize(w, h);
    else
        w = h = 0;
}

void SVperiodic::ExtractSFiles(FILE* f, const char* name)
{
    // The base class handles the section's own files under name; those of the parts get a suffix.
    // StoreSFiles must use the same suffixes in the same order. A cell that belongs to another
    // node is left out, as its node deals with it.
    SVsection::ExtractSFiles(f, name);
    const std::string n(name ? name : "");
    if (SVsection* c = Cell())
        if (!c->getOwner()) c->ExtractSFiles(f, (n + "~sec").c_str());
    if (SVelement* j = subjoint.get()) j->sfHandle.ExtractSFiles(f, (n + "~join").c_str());
}

void SVperiodic::StoreSFiles(FILE* f, const char* name)
{
    SVsection::StoreSFiles(f, name);
    const std::string n(name ? name : "");
    if (SVsection* c = Cell())
        if (!c->getOwner()) c->StoreSFiles(f, (n + "~sec").c_str());
    if (SVelement* j = subjoint.get()) j->sfHandle.StoreSFiles(f, (n + "~join").c_str());
}

// -------------------------------------------------------------------- text

bool SVperiodic::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(TBlockSig{kClass, 1, 0}, block.getName());
    // The first line announces what follows: cdsref is 0 for no cell, 1 for a cell block, or a
    // quoted node name with no block; cdjref is 1 if a joint block comes last. So 3 1 1 means
    // three periods with both blocks present.
    const int cdjref = subjoint.get() ? 1 : 0;
    SVelement* c = subsect.get();
    if (!c)
        block.writeline("%s 0 %d //nperiod cdsref cdjref\n", nperiod.Write().Chars(), cdjref);
    else if (c->getOwner())
        block.writeline("%s \"%s\" %d //nperiod cdsref cdjref\n", nperiod.Write().Chars(),
                        getProjNodeNameFromObject(c, referenceNode).Chars(), cdjref);
    else
        block.writeline("%s 1 %d //nperiod cdsref cdjref\n", nperiod.Write().Chars(), cdjref);
    // The cell block has to precede the joint block, since ReadTB takes them in this order.
    if (c && !c->getOwner()) {
        TextBlock sub;
        c->WriteTB(sub, referenceNode);
        block.Append(sub);
    }
    if (SVelement* j = subjoint.get()) {
        TextBlock sub;
        j->WriteTB(sub, referenceNode);
        block.Append(sub);
    }
    block.EndWrite();
    return !zrerr();
}

bool SVperiodic::ReadNperiod(zrParameter<int>& nperiod, zrNameSpace* ns, const char* line, ZRString& text)
{
    // A count given as a number is read by the command's rule (a whole
    // number from 1); a refused one leaves the count as it was, and its
    // text is passed over so that the parts after it are still read.
    const zrIntFieldSpec field = {"nperiod", 1, 2147483647};
    if (zrCheckIntParamFields(line, &field, 1)) return nperiod.Read(ns, text);
    // Reading into a throwaway parameter moves text past the field without touching the count.
    zrParameter<int> refused;
    refused.Read(nullptr, text);
    return false;
}

void SVperiodic::ReadPartsLine(ZRString rest, bool ok, int& cdsref, int& cdjref, std::string& nodeName,
                               const char* line)
{
    cdsref = cdjref = 0;
    nodeName.clear();
    const char* s = rest.Chars();
    int a = 0, b = 0;
    // Room for the 1023 characters the scan may store and the final zero.
    std::string name(1024, '\0');
    // Two whole fields, each read whole ("0 7x" is no cdjref of 7); the
    // form with a node name is told by its quote.
    int n = 0;
    {
        const char* q = s;
        while (*q == ' ' || *q == '\t') ++q;
        if (*q != '"') {
            ZRString t(s);
            if (zrParameter<int>::Read(a, t)) {
                ++n;
                // Nothing after the second: "3 3 0" is no count of 3.
                if (zrParameter<int>::Read(b, t) && wgLineEnds(t.Chars())) ++n;
            }
        }
    }
    if (n == 2 && ok) {
        cdsref = a;
        cdjref = b;
        return;
    }
    const int n1 = n;
    // The named forms hold nothing after the reference either.
    int end = -1;
    // The end position tells where the scan stopped and is not counted in the result of sscanf, so
    // 2 means that name and number were both found. It stays -1 if the scan did not get that far.
    n = std::sscanf(s, " \"%1023[^\"]\" %d%n", &name[0], &b, &end);
    if (n == 2 && !(end >= 0 && wgLineEnds(s + end))) n = 0;
    if (n == 2 || (n == 1 && ok)) {
        nodeName = name.c_str();
        if (n == 2) cdjref = b;
        if (n == 2 && ok) return;
    } else {
        end = -1;
        // A separate form for empty quotes: the set in brackets above needs at least one character
        // and cannot match them. It means that there is no cell, and leaves cdsref at 0.
        n = std::sscanf(s, " \"\" %d%n", &b, &end);
        if (n == 1 && !(end >= 0 && wgLineEnds(s + end))) n = 0;
        if (n == 1 && ok) {
            cdjref = b;
            return;
        }
        if (n1 >= 1) cdsref = a;
    }
    SyntaxErr("syntax error in line:\n%s\n", line && *line ? line : FBuff::LastLine());
    SyntaxErr("format required: nperiod cdsref\n");
}

bool SVperiodic::ReadPart(TextBlock& block, const zrClassInfo* base, zrRefPtr<SVelement>& into, const char* codeError,
                          const char* expecting, const char* line)
{
    // The position is remembered so that a failed load can be undone and the next reader starts at
    // the same place.
    const unsigned pos = block.getPosn();
    TextBlock nested;
    if (!block.EOB() && nested.LoadBlock(block) && nested.Loaded()) {
        const zrClassInfo* cls = FindClass(nested.getType());
        // The class is checked against base before an object is made, which is also what makes the
        // cast to SVelement valid.
        if (cls && cls->IsKindOf(base)) {
            ZRObject* made = cls->CreateObject();
            if (!made) {
                CodeError(codeError, "svdevice", __LINE__);
                return false;
            }
            // Held by a reference from the start, so that the object is released if its block
            // cannot be read. It gets its name space before reading, because its expressions are
            // bound while they are read.
            zrRefPtr<SVelement> e(static_cast<SVelement*>(made));
            zrNameSpace* ns = GetNameSpace();
            if (ns != ZRNS_OWN) e->SetNameSpace(ns);
            if (!e->ReadTB(nested)) return false;
            into = e.get();
            return true;
        }
    } else {
        block.setPosn(pos);
    }
    // A block of another kind is quoted by its header; none at all, by the
    // line that asked for it.
    SyntaxErr("syntax error in line:\n%s\n", nested.Loaded() ? nested.getHeader() : line);
    SyntaxErr("%s", expecting);
    // A block of the wrong kind is reported but does not end the read: the part stays empty and
    // the parts after it are still tried.
    return true;
}

bool SVperiodic::ReadTB(TextBlock& block)
{
    // The old contents go first, so a read that fails leaves a section with one period and without
    // parts it did not read.
    nperiod = 1;
    // Both parts are disconnected before their references are cleared, for the same reason as in
    // the destructor.
    Unlisten(subsect.get());
    Unlisten(subjoint.get());
    subsect = nullptr;
    subjoint = nullptr;
    if (!block.StartRead(TBlockSig{kClass, -1, -1}, false)) return false;
    if (!block.IsVersion(1, 0, 0)) {
        SyntaxErrVersion(block);
        block.EndRead();
        return false;
    }
    if (readDepth >= kMaxReadDepth) {
        SyntaxErr("%s blocks nested deeper than %d\n", kClass, kMaxReadDepth);
        block.EndRead();
        return false;
    }
    DepthGuard depth;
    const char* l = block.EOB() ? nullptr : block.gets();
    std::string line(l ? l : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ZRString text(line.c_str());
    const bool ok = ReadNperiod(nperiod, GetNameSpace(), line.c_str(), text);
    int cdsref = 0, cdjref = 0;
    std::string name;
    ReadPartsLine(text, ok, cdsref, cdjref, name, line.c_str());
    bool result = true;
    // The name is just noted; relink finds the node. Parts read from blocks are likewise only
    // stored here, and relink attaches them, so it has to be called after a read before events
    // arrive and the joint knows its cell.
    if (!name.empty())
        subsect.setNodeName(name.c_str());
    else if (cdsref > 0)
        result = ReadPart(block, SVsection::getStaticClassInfo(), subsect, "SVperiodic::ReadTB 1",
                          "expecting SVsection block\n", line.c_str());
    // Skipped when the cell failed, since the position in the block is then no longer certain.
    if (result && cdjref > 0)
        result = ReadPart(block, SVjoint::getStaticClassInfo(), subjoint, "SVperiodic::ReadTB 2",
                          "expecting SVjoint block\n", line.c_str());
    block.EndRead();
    return result;
}

// -------------------------------------------------------------- commands

void SVperiodic::TakeNewPart(SVelement* e)
{
    // Takes over a part just made, which must not be null and is held by nobody yet. Afterwards it
    // is either held by this section or deleted, so callers must not use their pointer again.
    setPelt(e);
    // Refused: nobody holds it.
    if (e->getRefcount() == 0) delete e;
    if (!zrerr()) RaisePropChanged(getEventNode());
}

void SVperiodic::OnPublish()
{
    {
        PublishContainerParameter<int> c(nperiod);
        PublishObj("nperiod", c, "number of periods", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerPart c(subsect);
        PublishObj("subsect", c, "periodic subsection", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // The joint is published for exactly this class; a derived class does not show it.
    if (IsKindOf(SVperiodic::getStaticClassInfo()) && getClassInfo() == &cinfo_SVperiodic) {
        PublishContainerPart c(subjoint);
        PublishObj("subjoint", c, "periodic subjoint", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // The simple periodic section takes one section, no joint, and shows so.
    const bool simple = getClassInfo() != &cinfo_SVperiodic;
    zrPublishCommand(this, "pastesubelt",
                     simple ? "(): insert subsection from clipboard" : "(): insert subelement from clipboard",
                     [](SVperiodic* p, ZRCommandArgList&) -> ZRCommandElt {
                         svRunSignal run;
                         if (zrerr()) return NoValue();
                         ObjClipboard& clip = wgObjClipboard();
                         // Anything but a single object on the clipboard, or one of a kind that
                         // does not fit, is passed over without an error.
                         if (clip.size() != 1) return NoValue();
                         ZRObject* o = clip.getObject(1);
                         zrNodeObject* from = clip.getSource(1);
                         // This class takes cells and joints alike, hence any element; a derived
                         // class takes sections alone.
                         const zrClassInfo* want = p->getClassInfo() == &cinfo_SVperiodic
                                                       ? SVelement::getStaticClassInfo()
                                                       : SVsection::getStaticClassInfo();
                         const bool fits = (o && o->IsKindOf(want)) || (!o && from && from->IsKindOf(want));
                         if (!fits) return NoValue();
                         if (!clip.getOwner(1) || !wgSameOwners(clip, 1, ContextDevice(p))) {
                             zrerr().set("operation not allowed\n");
                             return NoValue();
                         }
                         // An element that belongs to a project node is inserted itself and so
                         // stays shared with that node. Anything else is copied from the clipboard
                         // object, so the clipboard can be pasted again.
                         if (from && from->IsKindOf(SVelement::getStaticClassInfo()) && from->getOwner()) {
                             p->setPelt(static_cast<SVelement*>(from));
                         } else if (o) {
                             SVelement* e = static_cast<SVelement*>(o->getClassInfo()->CreateObject());
                             if (!e) return NoValue();
                             e->CopyFrom(*static_cast<SVelement*>(o), nullptr, p->GetNameSpace(), 0);
                             p->setPelt(e);
                             // setPelt may have refused the copy, and then no reference holds it.
                             if (e->getRefcount() == 0) delete e;
                         }
                         if (!zrerr()) RaisePropChanged(p->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "newwgsect",
                     "([wgname,[molabsrc]]): insert new wg section. wgname is optional. molabsrc:0=use device "
                     "opts, 1=use wg opts",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewGuidePart<SVWGsection>(p, a); });
    // The joint commands are offered on the same condition as the joint field.
    if (getClassInfo() == &cinfo_SVperiodic) {
        zrPublishCommand(this, "newsjoint", "(): insert new simple joint.",
                         [](SVperiodic* p, ZRCommandArgList&) -> ZRCommandElt {
                             if (!zrerr()) p->TakeNewPart(new SVsimpleJoint);
                             return NoValue();
                         });
        zrPublishCommand(this, "newfsjoint", "(): insert new free space joint.",
                         [](SVperiodic* p, ZRCommandArgList&) -> ZRCommandElt {
                             if (zrerr()) return NoValue();
                             // Looked up by name, so this code needs no header for the class; if
                             // it is not registered, the command reports that and changes nothing.
                             const zrClassInfo* cls = FindClass("SVfspaceJoint");
                             ZRObject* made = cls ? cls->CreateObject() : nullptr;
                             if (!made || !made->IsKindOf(SVelement::getStaticClassInfo())) {
                                 delete made;
                                 zrerr().set("element class %s not available\n", "SVfspaceJoint");
                                 return NoValue();
                             }
                             p->TakeNewPart(static_cast<SVelement*>(made));
                             return NoValue();
                         });
    }
    // Classes of other parts of the program, created by name: until they
    // are linked in, the command says so.
    zrPublishCommand(this, "newbend",
                     "([wgname,[molabsrc]]): insert new bend section. wgname is optional. molabsrc:0=use device "
                     "opts, 1=use wg opts",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewGuidePart<SVbend>(p, a); });
    zrPublishCommand(this, "newtaper", "(): insert new taper.",
                     [](SVperiodic* p, ZRCommandArgList&) { return NewByName<kTaper>(p); });
    zrPublishCommand(this, "newstraightridge", "([swgname]): insert new straight Ridge. swgname is optional",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewRidgePart(p, a, SVRIDGE_STRAIGHT); });
    zrPublishCommand(this, "newtaperridge", "([swgname]): insert new taper Ridge. swgname is optional",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewRidgePart(p, a, SVRIDGE_TAPER); });
    zrPublishCommand(this, "newsinridge", "([swgname]): insert new S-Bend Ridge. swgname is optional",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewRidgePart(p, a, SVRIDGE_SIN); });
    zrPublishCommand(this, "newtwinridge", "([swgname]): insert new Twin Ridge. swgname is optional",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewRidgePart(p, a, SVRIDGE_TWIN); });
    // Starts from a planar section without a ridge, so the paths are left to the user.
    zrPublishCommand(this, "newgenridge", "([swgname]): insert new general ridge. swgname is optional",
                     [](SVperiodic* p, ZRCommandArgList& a) { return NewRidgePart(p, a, SVRIDGE_NONE); });
    SVsection::OnPublish();
}
