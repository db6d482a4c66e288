/*
 * Lets one section of a device stand in for another, optionally mirrored in z: lengths, mode
 * lists, sizes and matrices are asked of the referred section, with left and right exchanged when
 * zFlip is set. Reading the text only stores a node name or a sibling position; relink later turns
 * it into a pointer and starts listening to the target's events. setRef refuses targets that would
 * close a loop of references. The evaluator declares the target's evaluator as its child and then
 * takes over its scattering matrix, so both the forwarding calls and the cascaded result follow
 * the same flip.
 */
#include "tessolan/propagation/svrefsection.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVRefSection::cinfo_SVRefSection("SVRefSection", &SVsection::cinfo_SVsection, nullptr,
                                             SVRefSection::CreateObject);

namespace {

const char kClass[] = "SVRefSection";
const char kCycle[] = "reference to itself or a cycle of references\n";

// Containment questions followed through references on this thread: a
// chain of devices referring to each other ends here.
thread_local int containsDepth = 0;

// Turns a matrix into the one seen from the opposite end: both transmissions trade places, and so
// do both reflections. Applying it twice restores the original.
void Exchange(wgTRmatrix& m)
{
    std::swap(m.lr, m.rl);
    std::swap(m.ll, m.rr);
}

// Only digits (after blanks): a sibling position, not a node name.
bool AllDigits(const char* s, int& value)
{
    while (*s == ' ' || *s == '\t') ++s;
    if (!*s) return false;
    long v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Larger numbers are no position: "1000000001" gives false, and ReadTB then keeps the text
        // as a node name.
        if (v > 1000000000L) return false;
    }
    value = int(v);
    return true;
}

}  // namespace

// Follows the chain of references from target and reports whether it returns to r or to an element
// already met. Example: r is to refer to A, and A already refers to r; A is new, the next step is
// r, which is in the set from the start, so the answer is true. The walk ends with false at the
// first element that is not itself a reference, or at an unset one.
bool SVrefWouldCycle(const SVRefSection* r, const SVelement* target)
{
    std::set<const SVelement*> seen{r};
    for (const SVelement* e = target; e;) {
        if (!seen.insert(e).second) return true;
        if (!e->IsKindOf(SVRefSection::getStaticClassInfo())) return false;
        e = static_cast<const SVRefSection*>(e)->refSection.get();
    }
    return false;
}

ZRObject* SVRefSection::CreateObject() { return new SVRefSection; }

SVRefSection::SVRefSection() = default;
zrClassInfo* SVRefSection::getClassInfo() const { return &cinfo_SVRefSection; }
SVRefSection::~SVRefSection()
{
    // Must come before the pointer is cleared, since Unlisten finds the event source through
    // refSection.
    Unlisten();
    refSection = nullptr;
}

// Null both for an unset reference and for a target that is not a section; the forwarding methods
// below then answer with zeros, nulls or untouched arguments.
SVsection* SVRefSection::R() const
{
    SVelement* e = refSection.get();
    return e && e->IsKindOf(SVsection::getStaticClassInfo()) ? static_cast<SVsection*>(e) : nullptr;
}

void SVRefSection::Unlisten()
{
    if (SVelement* e = refSection.get()) getEventNode().RemoveSource(e->getEventNode());
}

// Replaces the target and cancels a position still waiting from ReadTB. On a cycle the old target
// is gone too: the reference ends up empty with the error set. Listening to the new target is
// started by relink, not here.
void SVRefSection::setRef(SVelement* s)
{
    refSectionID = 0;
    if (s == refSection.get()) return;
    Unlisten();
    if (s && SVrefWouldCycle(this, s)) {
        refSection = nullptr;
        zrerr().set(kCycle);
        return;
    }
    refSection = s;
}

void SVRefSection::Reset()
{
    evaluator.owner = this;
    Unlisten();
    refSection = nullptr;
    refSection.setNodeName(nullptr);
    zFlip = false;
    refSectionID = 0;
}

void SVRefSection::OnEvent(zrEvent& event, int tag)
{
    // A target being deleted must be dropped at once, or the pointer would dangle; dependents are
    // then told that this element changed.
    if (event.id == ZREVT_OBJDELETING && event.data1 && refSection.get() &&
        static_cast<ZRObject*>(event.data1) == static_cast<ZRObject*>(refSection.get())) {
        Unlisten();
        refSection = nullptr;
        RaisePropChanged(getEventNode());
    }
    SVsection::OnEvent(event, tag);
}

void SVRefSection::OnMessage(ZRMessage& message)
{
    SVsection::OnMessage(message);
    // A reference contains what its section contains.
    if (message.kind == SVMSG_CONTAINS && R() && containsDepth < 64) {
        // The counter is per thread and shared by the references met on the way, so nested
        // forwarding stops at 64 levels even where a loop runs through devices, which
        // SVrefWouldCycle does not follow.
        ++containsDepth;
        R()->sendMessage(message);
        --containsDepth;
    }
}

void SVRefSection::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVRefSection& s = static_cast<const SVRefSection&>(source);
    evaluator.owner = this;
    zFlip = s.zFlip;
    Unlisten();
    refSection = nullptr;
    // Going through setRef applies the cycle check to the copied target as well.
    setRef(s.refSection.FindOrCreateCopy(list, GetNameSpace()));
}

void SVRefSection::OnPublish()
{
    PublishVar("flip", zFlip, "flip reference", false);
    SVsection::OnPublish();
}

// -------------------------------------------------------------------- text

bool SVRefSection::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(TBlockSig{kClass, 1, 1}, block.getName());
    std::string where;
    SVelement* r = refSection.get();
    const SVcomponent* dev = parent && parent->IsKindOf(SVcomponent::getStaticClassInfo())
                                 ? static_cast<const SVcomponent*>(parent)
                                 : nullptr;
    // A sibling is written as its position in the parent device, with 0 meaning none; other
    // targets go by node name, and an unresolved name is written back unchanged. A flipped
    // reference to the third element gives 1 "3".
    const int pos = dev && r ? dev->indexOf(r) : 0;
    if (pos > 0)
        where = std::to_string(pos);
    else if (r)
        where = getProjNodeNameFromObject(r, referenceNode).Chars();
    else if (refSection.getNodeName())
        where = refSection.getNodeName();
    block.writeline("%d \"%s\" // zFlip refSectionID\n", zFlip ? 1 : 0, where.c_str());
    block.EndWrite();
    return !zrerr();
}

bool SVRefSection::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{kClass, 1, -1}, false)) return false;
    Reset();
    const char* l = block.EOB() ? nullptr : block.gets();
    if (l) {
        int flip = 0;
        std::string text(1024, '\0');
        const char* rest = l;
        const bool read = zrReadIntField(l, "zFlip", -2147483647, 2147483647, flip, &rest);
        // n counts the fields read: 1 when only the flip is there, as for a reference written
        // without target, and 2 when a text between the quotes follows. The width 1023 leaves room
        // for the closing zero in the buffer.
        const int n = read ? 1 + std::sscanf(rest, " \"%1023[^\"]", &text[0]) : 0;
        if (n >= 1) zFlip = flip != 0;
        if (n == 2) {
            // Cuts the buffer at its first zero, dropping the unused tail.
            const std::string t = text.c_str();
            int id = 0;
            if (AllDigits(t.c_str(), id))
                refSectionID = id;
            else
                refSection.setNodeName(t.c_str());
        }
    }
    block.EndRead();
    return true;
}

// Resolves what ReadTB stored, a node name first and otherwise a sibling position, then listens to
// the target. It needs the parent, because positions count within it. A name that is not found is
// reported and forgotten; a position without a section leaves the reference empty with no message.
void SVRefSection::relink(zrProjectNode* node)
{
    if (!parent) return;
    if (!refSection.get() && refSection.getNodeName() && *refSection.getNodeName()) {
        const std::string name = refSection.getNodeName();
        SVelement* e = SVfindNodeElement(node, name.c_str());
        if (!e || !e->IsKindOf(SVsection::getStaticClassInfo())) {
            SyntaxErr("could not find node %s\n", name.c_str());
            SyntaxErr("no section inserted in RefSection\n");
            refSection = nullptr;
            refSection.setNodeName(nullptr);
        } else {
            setRef(e);
        }
    } else if (refSectionID > 0) {
        SVelement* e = nullptr;
        if (parent->IsKindOf(SVcomponent::getStaticClassInfo()))
            e = static_cast<SVcomponent*>(parent)->Elt(refSectionID);
        if (e && e->IsKindOf(SVsection::getStaticClassInfo()))
            setRef(e);
        else
            refSection = nullptr;
        refSectionID = 0;
    }
    // setRef may just have refused a cycle.
    if (zrerr()) return;
    if (SVelement* r = refSection.get()) {
        // A sibling is relinked by its own device, a node's element by its
        // node.
        if (r->getParent() != parent && !r->getOwner()) r->relink(node);
        getEventNode().ListenTo(r->getEventNode());
    }
}

// ------------------------------------------------------------- forwarding

void SVRefSection::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    if (SVsection* r = R())
        r->GetOffsets(x, y, a3, a4, z);
    else
        x = y = a3 = a4 = 0;
}
double SVRefSection::GetLength() { return R() ? R()->GetLength() : 0; }
int SVRefSection::CountElts() { return R() ? R()->CountElts() : 0; }
// Weighting and a new material base change neither the reference nor the section it refers to.
void SVRefSection::SetToWeighted(SVelement*, SVelement*, const WeightType&) {}
void SVRefSection::SetMaterbase(Materbase*) {}

SVeltLocation SVRefSection::LocateZ(double z, bool deep)
{
    SVsection* r = R();
    if (!r) return SVeltLocation();
    if (!zFlip) return r->LocateZ(z, deep);
    const double L = r->GetLength();
    // The mirrored elements hold their far end and not their near one: the
    // start itself is looked up just inside the last element.
    SVeltLocation loc = r->LocateZ(L - (z == 0 ? L * 1e-9 : z), deep);
    if (!loc.elt) return loc;
    const double len = loc.elt->GetLength();
    // Seen from the mirrored side, z runs backwards through the element;
    // its local position is that of the z asked for, not of the nudged one.
    loc.eltIndex = r->CountElts() + 1 - loc.eltIndex;
    // Example with elements of length 4 and 6, so L = 10: z = 7 is looked up at 3, in element 1
    // starting at 0. Mirrored, that is element 2 + 1 - 1 = 2, starting at 10 - 0 - 4 = 6, with
    // local position 1.
    loc.zStart = L - loc.zStart - len;
    loc.zLocal = z - loc.zStart;
    loc.reversed = true;
    return loc;
}

void SVRefSection::GetTR1(wgTRmatrix& out, int k)
{
    SVsection* r = R();
    if (!r) return;
    if (!zFlip) {
        r->GetTR1(out, k);
        return;
    }
    wgTRmatrix t;
    // Position k from the left is N - k + 2 from the right for N elements: with N = 3, k = 1 asks
    // for 4 and k = 4 for 1. The local t keeps out unchanged if the call fails.
    r->GetTR2(t, r->CountElts() - k + 2);
    if (zrerr()) return;
    Exchange(t);
    out = t;
}

void SVRefSection::GetTR2(wgTRmatrix& out, int k)
{
    SVsection* r = R();
    if (!r) return;
    if (!zFlip) {
        r->GetTR2(out, k);
        return;
    }
    wgTRmatrix t;
    r->GetTR1(t, r->CountElts() - k + 2);
    if (zrerr()) return;
    Exchange(t);
    out = t;
}

SVelement* SVRefSection::GetDevice()
{
    SVelement* r = refSection.get();
    if (!r) return nullptr;
    if (r->IsKindOf(SVcomponent::getStaticClassInfo())) return r;
    return r->getParent();
}

Updatable* SVRefSection::GetEvaluator() { return &evaluator; }

zrRefPtr<WGuide> SVRefSection::GetWG(double f)
{
    SVsection* r = R();
    if (!r) return zrRefPtr<WGuide>();
    // f is a fraction of the length, so 0.25 of a flipped reference is 0.75 of its section.
    return r->GetWG(zFlip ? 1 - f : f);
}

// Defines a left and right pair of getters at once, each calling its counterpart when flipped;
// without a section they return 0 or null.
#define SV_FORWARD(type, lhs, rhs)          \
    type SVRefSection::lhs()                \
    {                                       \
        SVsection* r = R();                 \
        if (!r) return {};                  \
        return zFlip ? r->rhs() : r->lhs(); \
    }                                       \
    type SVRefSection::rhs()                \
    {                                       \
        SVsection* r = R();                 \
        if (!r) return {};                  \
        return zFlip ? r->lhs() : r->rhs(); \
    }

SV_FORWARD(int, GetLhsNmodes, GetRhsNmodes)
SV_FORWARD(wgEVlistImpl*, getLhsEVlist, getRhsEVlist)
SV_FORWARD(wgZidodParms*, getLhsMLP, getRhsMLP)
SV_FORWARD(const wgSolverParms*, getLhsSVP, getRhsSVP)
SV_FORWARD(RTregionList*, getLhsRTregList, getRhsRTregList)
#undef SV_FORWARD

void SVRefSection::getLhsSize(double& w, double& h)
{
    SVsection* r = R();
    if (!r)
        w = h = 0;
    else if (zFlip)
        r->getRhsSize(w, h);
    else
        r->getLhsSize(w, h);
}
void SVRefSection::getRhsSize(double& w, double& h)
{
    SVsection* r = R();
    if (!r)
        w = h = 0;
    else if (zFlip)
        r->getLhsSize(w, h);
    else
        r->getRhsSize(w, h);
}
// Gives the section's own left size whatever zFlip says, and leaves w and h as they were when
// there is no section.
void SVRefSection::getRefLhsSize(double& w, double& h)
{
    if (SVsection* r = R()) r->getLhsSize(w, h);
}
void SVRefSection::getRefRhsSize(double& w, double& h)
{
    if (SVsection* r = R()) r->getRhsSize(w, h);
}

// ---------------------------------------------------------------- evaluator

SVRefSectionEvaluator::~SVRefSectionEvaluator() = default;

void SVRefSectionEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVelement* r = owner->refSection.get();
    if (!r) return;
    event.DeclareChild(r->GetEvaluator());
    // The flip enters the checksum because toggling it changes the result while the child stays
    // the same.
    if (CheckSum* c = getEvtCsum(event)) c->Append(owner->zFlip);
}

void SVRefSectionEvaluator::OnEvaluate()
{
    const SVUnsetOnError unset(*owner);
    if (zrerr()) return;
    SVelement* r = owner->refSection.get();
    // A stale record must not be cascaded as if it were the section's.
    if (!r) {
        zrerr().set("reference section has no referred section\n");
        return;
    }
    if (!owner->zFlip) {
        owner->smat = r->smat;
        return;
    }
    // The exchange is done on a local matrix, as the section's own must keep its orientation for
    // its device and for other references.
    wgTRmatrix m = r->smat;
    Exchange(m);
    owner->smat = m;
}
