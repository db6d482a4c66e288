/*
 * Works out how light passes from the end of one waveguide section into the start of the next, as
 * a matrix built from the overlaps of the two sides' modes. The evaluator's OnDeclareChildren puts
 * the joint's geometry and settings into a checksum and declares the mode data the method needs;
 * OnEvaluate then hands over to the joint, whose EvaluateJoint fills the matrix. The same tilts,
 * rotations, alignment and method feed the text format and the advice on special complete
 * overlaps. An unset method can take the device's value only once relink has given it a parent.
 */
#include "tessolan/propagation/svsimplejoint.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgtext.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo SVsimpleJoint::cinfo_SVsimpleJoint("SVsimpleJoint", &SVjoint::cinfo_SVjoint, nullptr,
                                               SVsimpleJoint::CreateObject);

namespace {

const char kMethodHelp[] = "0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete";
const char kComment[] =
    "// xoff yoff xalign yalign h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 rotation2 method powerNormalise";

// Wraps p in a container for the publishing call, so the double angles and the int method go
// through one path with the same trailing defaults.
template <class T>
void PublishParm(ZRObject* o, const char* name, zrParameter<T>& p, const char* help)
{
    PublishContainerParameter<T> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

ZRObject* SVsimpleJoint::CreateObject() { return new SVsimpleJoint; }

SVsimpleJoint::SVsimpleJoint()
    : h_tilt1(0.0), v_tilt1(0.0), h_tilt2(0.0), v_tilt2(0.0), rotation1(0.0), rotation2(0.0), method(0)
{
    Reset();
}
zrClassInfo* SVsimpleJoint::getClassInfo() const { return &cinfo_SVsimpleJoint; }
SVsimpleJoint::~SVsimpleJoint() = default;

// ReadTB starts from this state, so fields an older block lacks, such as the rotations of version
// 1.0, come out as 0. The alignment is not touched here; the reader sets it field by field.
void SVsimpleJoint::Reset()
{
    method.SetExpression(GetNameSpace(), ZRString(""));
    powerNormalise = false;
    h_tilt1 = 0.0;
    v_tilt1 = 0.0;
    h_tilt2 = 0.0;
    v_tilt2 = 0.0;
    rotation1 = 0.0;
    rotation2 = 0.0;
    evaluator.joint = this;
}

void SVsimpleJoint::GetBounds(std::vector<zrBound>& out)
{
    // One row per angle, with a range symmetric about zero: a row whose most is m allows -m to m.
    // The rows hold references to the members, so the table is good only within this call.
    const struct {
        const zrParameter<double>& p;
        const char* name;
        double most;
    } angles[] = {{h_tilt1, "h_tilt1", svMaxTilt},   {v_tilt1, "v_tilt1", svMaxTilt},
                  {h_tilt2, "h_tilt2", svMaxTilt},   {v_tilt2, "v_tilt2", svMaxTilt},
                  {rotation1, "rotation1", svMaxTurn}, {rotation2, "rotation2", svMaxTurn}};
    for (const auto& a : angles) out.push_back(zrBoundOf(a.p, a.name, -a.most, a.most));
    // The range covers the four codes listed in kMethodHelp. A new code needs this line, the help
    // text and the matching range in SVsimplePeriodic::GetBounds changed together.
    out.push_back(zrBoundOf(method, "method", 0, 3));
    alignment.GetBounds(out);
}

void SVsimpleJoint::OnPublish()
{
    // The alignment holds parameters of its own, so it is given the joint's name space before it
    // is published.
    alignment.SetNameSpace(GetNameSpace());
    PublishVar("jalign", alignment, "alignment", false, nullptr);
    PublishParm(this, "h_tilt1", h_tilt1, "[deg] horizontal LHS tilt");
    PublishParm(this, "v_tilt1", v_tilt1, "[deg] vertical LHS tilt");
    PublishParm(this, "rotation1", rotation1, "[deg] LHS rotation about z axis");
    PublishParm(this, "h_tilt2", h_tilt2, "[deg] horizontal RHS tilt");
    PublishParm(this, "v_tilt2", v_tilt2, "[deg] vertical RHS tilt");
    PublishParm(this, "rotation2", rotation2, "[deg] RHS rotation about z axis");
    // Static, so the pointer handed to the publishing call stays valid however long it is kept.
    static const std::string methodHelp = std::string("overlap method: ") + kMethodHelp;
    PublishParm(this, "method", method, methodHelp.c_str());
    PublishVar("powernormalise", powerNormalise, "1/0: enable/disable power normalisation", false);
    SVjoint::OnPublish();
}

void SVsimpleJoint::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVjoint::OnCopy(source, list);
    // The cast is unchecked: the source must be a joint of this same class.
    const SVsimpleJoint& s = static_cast<const SVsimpleJoint&>(source);
    zrNameSpace* ns = GetNameSpace();
    alignment.CopyFrom(ns, s.alignment);
    h_tilt1.CopyFrom(ns, s.h_tilt1);
    v_tilt1.CopyFrom(ns, s.v_tilt1);
    rotation1.CopyFrom(ns, s.rotation1);
    h_tilt2.CopyFrom(ns, s.h_tilt2);
    v_tilt2.CopyFrom(ns, s.v_tilt2);
    rotation2.CopyFrom(ns, s.rotation2);
    // Value, expression or unset state, and the inherited parameter with it.
    method = s.method;
    powerNormalise = s.powerNormalise;
    // The evaluator reaches everything through this pointer, so it must name this joint and not
    // the one copied from.
    evaluator.joint = this;
}

bool SVsimpleJoint::WriteTB(TextBlock& block, zrProjectNode*)
{
    // The line is written in the 1.2 layout, the one that ends with the power flag. The order of
    // the fields must stay the one ReadTB takes them in, since nothing in the line names them.
    block.StartWrite(TBlockSig{"SVsimpleJoint", 1, 2}, block.getName());
    block.writeline("%s %s %d %d %s %s %s %s %s %s %s %d %s\n", alignment.xoff.Write().Chars(),
                    alignment.yoff.Write().Chars(), alignment.xalign, alignment.yalign, h_tilt1.Write().Chars(),
                    v_tilt1.Write().Chars(), rotation1.Write().Chars(), h_tilt2.Write().Chars(),
                    v_tilt2.Write().Chars(), rotation2.Write().Chars(), method.Write().Chars(), powerNormalise ? 1 : 0,
                    kComment);
    block.EndWrite();
    return !zrerr();
}

bool SVsimpleJoint::ReadTB(TextBlock& block)
{
    // A block that cannot be opened as this type is refused before Reset, so the joint keeps what
    // it held.
    if (!block.StartRead(TBlockSig{"SVsimpleJoint", -1, -1}, false)) return false;
    Reset();
    // Turns the version into a layout: 0 has no rotations, 1 adds a rotation after each pair of
    // tilts, and 2 adds the power flag at the end. The line then has 9, 11 or 12 fields. The
    // result also indexes the table of format messages below.
    const int minor = block.IsVersion(1, 0, -1) ? 0 : block.IsVersion(1, 1, -1) ? 1 : block.IsVersion(1, 2, -1) ? 2 : -1;
    if (minor < 0) {
        SyntaxErrVersion(block);
        block.EndRead();
        return !zrerr();
    }
    zrNameSpace* ns = GetNameSpace();
    const char* l = block.gets();
    // A missing line is treated as an empty one, which fails at the first field and is reported
    // like any other syntax error.
    std::string line(l ? l : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ZRString text(line.c_str());
    // Each field there (an absent one would read as an unset one) and none
    // after the last.
    const auto there = [&text] { return !wgLineEnds(text.Chars()); };
    // Text is consumed field by field through the captured reference. The chains of && stop at the
    // first bad field, so the tilts and rotations after it keep the zeros from Reset.
    const auto param = [&](auto& p) { return there() && p.Read(ns, text); };
    bool ok = param(alignment.xoff) && param(alignment.yoff) && zrParameter<int>::Read(alignment.xalign, text) &&
              zrParameter<int>::Read(alignment.yalign, text) && param(h_tilt1) && param(v_tilt1);
    if (ok && minor >= 1) ok = param(rotation1);
    if (ok) ok = param(h_tilt2) && param(v_tilt2);
    if (ok && minor >= 1) ok = param(rotation2);
    if (ok) ok = param(method);
    if (minor == 2) {
        int flag = 0;
        if (ok) ok = zrParameter<int>::Read(flag, text);
        // Any nonzero flag turns normalisation on; a failure in this field or an earlier one
        // leaves it off.
        powerNormalise = ok && flag != 0;
    }
    // Text left after the last field is an error too: a version 1.1 line with a twelfth value is
    // refused, not read with the value dropped.
    ok = ok && !there();
    if (!ok) {
        static const char* const formats[3] = {
            "format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 h_tilt2 v_tilt2 method \n",
            "format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 rotation2 "
            "method \n",
            "format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 rotation2 "
            "method normalise\n"};
        SyntaxErr("syntax error in SVsimpleJoint data:\n%s\n", line.c_str());
        SyntaxErr("%s", formats[minor]);
    }
    // A code outside 0..2 is left as read: the device's read refuses it
    // with the range a command setting it meets, where clamping would
    // change the joint without a word.
    block.EndRead();
    return !zrerr();
}

void SVsimpleJoint::relink(zrProjectNode* node)
{
    SVnodeContext* c = SVgetNodeContext(node);
    // Gives the method the device's joint method as its parent, to follow while it has no value of
    // its own. In a node that is not a device the parent is left as it was.
    if (c && c->IsDeviceNode()) method.SetParent(&c->JointMethod());
}

void SVsimpleJoint::GetOffsets(double& x, double& y, double& hTilt, double& vTilt, double)
{
    // With both neighbours known, each facing end becomes a rectangle with a corner at 0,0 and the
    // alignment places one against the other. With either missing there are no sizes to align, so
    // the plain offsets are returned.
    if (left && right) {
        double wL = 0, hL = 0, wR = 0, hR = 0;
        left->getRhsSize(wL, hL);
        right->getLhsSize(wR, hR);
        alignment.CalcOffsets(x, y, RectT<double>(0, hL, wL, 0), RectT<double>(0, hR, wR, 0), 1);
    } else {
        x = alignment.xoff.GetValue();
        y = alignment.yoff.GetValue();
    }
    // The tilt through the joint is the right guide's less the left's: h_tilt1 = 2 and h_tilt2 = 5
    // give 3 degrees.
    hTilt = h_tilt2.GetValue() - h_tilt1.GetValue();
    vTilt = v_tilt2.GetValue() - v_tilt1.GetValue();
}

// A joint is a plane between two sections and takes up no distance along z.
double SVsimpleJoint::GetLength() { return 0; }

void SVsimpleJoint::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    // Must come first: the casts below are unchecked and rely on both elements being of this
    // class.
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    const SVsimpleJoint& A = *static_cast<SVsimpleJoint*>(a);
    const SVsimpleJoint& B = *static_cast<SVsimpleJoint*>(b);
    alignment.SetToWeighted(A.alignment, B.alignment, w);
    if (zrerr()) return;
    // Horizontal tilts follow the x weight, vertical ones the y weight and rotations the default
    // weight. The method and the power flag are not blended and stay as this joint has them.
    h_tilt1 = wgInterpolateParameter(A.h_tilt1, B.h_tilt1, w.xWeight);
    h_tilt2 = wgInterpolateParameter(A.h_tilt2, B.h_tilt2, w.xWeight);
    v_tilt1 = wgInterpolateParameter(A.v_tilt1, B.v_tilt1, w.yWeight);
    v_tilt2 = wgInterpolateParameter(A.v_tilt2, B.v_tilt2, w.yWeight);
    rotation1 = wgInterpolateParameter(A.rotation1, B.rotation1, w.defaultWeight);
    rotation2 = wgInterpolateParameter(A.rotation2, B.rotation2, w.defaultWeight);
}

Updatable* SVsimpleJoint::GetEvaluator() { return &evaluator; }

bool SVsimpleJoint::MaterialsLosslessIsotropic()
{
    for (SVsection* s : {left, right}) {
        if (!s) return false;
        wgEVlistImpl* l = s == left ? s->getRhsEVlist() : s->getLhsEVlist();
        RTregionList* r = s == left ? s->getRhsRTregList() : s->getLhsRTregList();
        WGuide* g = l ? l->GetWGuide() : nullptr;
        // What cannot be checked, such as a list without a guide, counts as a no. So does an end
        // that has reflective regions.
        if (!g || !g->IsLossless() || !g->IsIsotropic() || (r && r->count() > 0)) return false;
    }
    return true;
}

void SVsimpleJoint::EvaluateJoint(wgTRmatrix& S, wgEVlistImpl* leftList, wgEVlistImpl* rightList,
                                  RTregionList* leftRegions, RTregionList* rightRegions)
{
    if (zrerr()) return;
    WGuide* lg = leftList ? leftList->GetWGuide() : nullptr;
    WGuide* rg = rightList ? rightList->GetWGuide() : nullptr;
    const double ht1 = h_tilt1.GetValue(), ht2 = h_tilt2.GetValue(), vt1 = v_tilt1.GetValue(),
                 vt2 = v_tilt2.GetValue();
    const int m = method.GetValue();
    // Cleared before the overlaps are formed, so a tilted, rotated or Fresnel evaluation reports 0
    // and not the defect left by an earlier one.
    truncationGain = truncationAsymmetry = 0;
    if (zrerr()) return;
    const double r1 = rotation1.GetValue(), r2 = rotation2.GetValue();
    EvalJointTR(S, m, alignment, ht1, ht2, vt1, vt2, r1, r2, leftList, rightList, leftRegions, rightRegions, lg, rg);
    // Mode matching untilted: the defect is that of the truncated mode
    // sets.  A tilted joint is held to its untilted one where it is made,
    // and the Fresnel methods promise a passive matrix.
    if (!zrerr() && (m == 0 || m == 3) && ht1 == 0 && ht2 == 0 && vt1 == 0 && vt2 == 0 && r1 == 0 && r2 == 0)
        svJointTruncation(S, leftList, rightList, truncationGain, truncationAsymmetry);
    // The refusal is recognised by its wording alone. If the text set by the overlap code changes,
    // this match must change with it, or the user gets the bare message without the joint's place.
    if (m == 3 && zrerr() && std::strstr(zrerr().chars(), "Special-Complete overlap not available")) {
        // Each refusing joint says which it is and what to set.
        SVcomponent* owner = dynamic_cast<SVcomponent*>(getParent());
        // An index above 0 names the joint by its place in the element list. Otherwise the message
        // falls back to the periodic section that holds it, or to plain words.
        const int at = owner ? owner->indexOf(this) : 0;
        const std::string where = at > 0                                   ? "joint eltlist[" + std::to_string(at) + "]"
                                  : dynamic_cast<SVperiodic*>(getParent()) ? "the joint of a periodic section"
                                                                           : "a joint";
        // A joint that follows the device says so: its own method was never set.
        if (method.IsUndefined())
            zrerr().set(
                "%s follows the device's joint_method 3 (special complete), which its sections' solvers cannot "
                "form; set its method, or the device's joint_method, to 0 (complete)\n",
                where.c_str());
        else
            zrerr().set(
                "%s: its sections' solvers cannot form the special complete overlaps; set its method to 0 "
                "(complete)\n",
                where.c_str());
    }
    if (!powerNormalise) return;
    // Tilts leave the matrix as computed, with a note for the user; rotations alone do not stop
    // the normalisation. The shape test below asks that the blocks fit together: an lr of 5 by 3
    // needs an ll of 3 rows and an rr of 5.
    if (ht1 != 0 || ht2 != 0 || vt1 != 0 || vt2 != 0) {
        calcDiagnostics.set("power normalisation ignored in presence of nonzero tilts\n");
        return;
    }
    // Only a record of consistent shape can be normalised.
    if (S.lr.get_rows() > 0 && S.lr.get_cols() > 0 && S.ll.get_rows() == S.lr.get_cols() &&
        S.rr.get_rows() == S.lr.get_rows())
        S.Symmetrise(0, true);
}


int SVsimpleJoint::SpecialCompleteFit()
{
    // A result of -1 keeps "cannot tell" apart from "no", so that a joint with a neighbour missing
    // gets no advice at all.
    if (!left || !right) return -1;
    const wgSolverParms* pl = left->getRhsSVP();
    const wgSolverParms* pr = right->getLhsSVP();
    if (!pl || !pr) return -1;
    double wL = 0, hL = 0, wR = 0, hR = 0;
    left->getRhsSize(wL, hL);
    right->getLhsSize(wR, hR);
    const int cL = pl->solvid & wgSOLVER_ENTRY_MASK;
    const int fL = pl->solvid & wgSOLVER_FAMILY_MASK, fR = pr->solvid & wgSOLVER_FAMILY_MASK;
    // Working copies, because ZidodParms2FDM below writes into them and the sections' own
    // parameters must not change.
    wgSolverParms sl(*pl), sr(*pr);
    auto dimensionOf = [](const wgSolverParms& p, int fam) {
        int dim = -1;
        // Only family 6 has a dimension to read here. Other families, and parameters that cannot
        // be converted, give -1, which fails the dimension test in sizeMatch.
        if (fam == 6) {
            NEPOptions gen;
            int d = 0;
            if (SolverParms2EFFIDX(p, d, gen)) dim = d;
        }
        return dim;
    };
    const int dL = dimensionOf(sl, fL), dR = dimensionOf(sr, fR);
    if (fL == 7)
        if (wgZidodParms* m = left->getRhsMLP()) ZidodParms2FDM(sl, *m);
    if (fR == 7)
        if (wgZidodParms* m = right->getLhsMLP()) ZidodParms2FDM(sr, *m);
    // A left dimension above 0 with a right one of at least 0 waives the size test. Otherwise
    // widths and heights must agree to a ten-millionth of their sum: two widths near 4 may differ
    // by 8e-7.
    const bool sizeMatch = (dL > 0 && dR >= 0) ||
                           (DoublesAreEqual(wL, wR, (wL + wR) / 1e7) && DoublesAreEqual(hL, hR, (hL + hR) / 1e7));
    double x = 0, y = 0;
    alignment.CalcOffsets(x, y, RectT<double>(0, hL, wL, 0), RectT<double>(0, hR, wR, 0), 1);
    const double ht1 = h_tilt1.GetValue(), ht2 = h_tilt2.GetValue(), vt1 = v_tilt1.GetValue(),
                 vt2 = v_tilt2.GetValue();
    // Symmetries are compared only as set or not set, so two different nonzero values still match.
    // Both sides must belong to one solver family, since the engine asked next is looked up from
    // the left side's entry alone.
    bool qualifies = std::fabs(rotation1.GetValue() - rotation2.GetValue()) <= 1e-6 &&
                     std::fabs(vt1 - vt2) <= 1e-6 && std::fabs(ht1 - ht2) <= 1e-6 && sizeMatch && fL == fR &&
                     (sl.hsymmetry == 0) == (sr.hsymmetry == 0) && (sl.vsymmetry == 0) == (sr.vsymmetry == 0);
    if (qualifies) {
        const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(cL);
        // An engine without this test does not qualify. The tilts are already known to be equal
        // within 1e-6, so their sum is about twice the common tilt: 2 and 2 are passed as 4.
        qualifies = info.ops.specialCompleteOK && info.ops.specialCompleteOK(sl, sr, ht1 + ht2, vt1 + vt2, x, y);
    }
    // An error raised on the way, for instance by an expression, makes the answer unknown and not
    // a no.
    if (zrerr()) return -1;
    return qualifies ? 1 : 0;
}

int SVsimpleJoint::SpecialCompleteAdvice()
{
    const int fit = SpecialCompleteFit();
    if (fit < 0) return -1;
    const int m = method.GetValue();
    // The advised method is packed as method * 256, so 768 stands for 3 and 0 for complete, while
    // -1 means nothing to change. A joint that qualifies and already uses method 3 gets -1, as
    // does one that does not qualify and uses another method.
    if (fit == 1) return m != 3 ? 3 * 256 : -1;
    return m == 3 ? 0 : -1;
}

void SVsimpleJoint::OnMessage(ZRMessage& message)
{
    if (message.kind == SVMSG_JOINTCHECK) {
        const int advice = SpecialCompleteAdvice();
        // Flags are added with |=, so one int can gather the advice of many joints; the caller
        // must zero it first.
        if (int* flags = static_cast<int*>(message.data)) {
            if (advice == 3 * 256) *flags |= 1;
            if (advice == 0) *flags |= 2;
        }
        return;
    }
    if (message.kind == SVMSG_JOINTFIX) {
        const int advice = SpecialCompleteAdvice();
        // 768 / 256 gives 3 and 0 / 256 gives 0. The assignment sets the joint's own method, even
        // where it followed the device until now.
        if (advice >= 0) method = advice / 256;
        return;
    }
    SVjoint::OnMessage(message);
}

// ------------------------------------------------------------------ evaluator

SVsimpleJointEvaluator::~SVsimpleJointEvaluator() = default;

void SVsimpleJointEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    // Everything that can change the matrix must enter this checksum or be declared as a child
    // below. A new setting left out of both would let an old result stand after the setting
    // changed.
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    SVsection* l = joint->getLeft();
    SVsection* r = joint->getRight();
    wgEVlistImpl* ll = nullptr;
    wgEVlistImpl* rl = nullptr;
    if (l) {
        // The facing ends are the left section's right end and the right section's left end.
        // Region lists count from 1.
        if (RTregionList* g = l->getRhsRTregList())
            for (int i = 1; i <= g->count(); ++i) c->Append((*g)[i].GetCheckSum());
        ll = l->getRhsEVlist();
    }
    if (r) {
        if (RTregionList* g = r->getLhsRTregList())
            for (int i = 1; i <= g->count(); ++i) c->Append((*g)[i].GetCheckSum());
        rl = r->getLhsEVlist();
    }
    if (ll && rl) {
        // Both handles are let go before either is attached again. This happens only when both
        // lists exist; with one missing, the handles keep what they held.
        leftHandle.Release();
        rightHandle.Release();
        leftHandle.Attach(ll);
        rightHandle.Attach(rl);
    }
    c->Append(joint->alignment.GetCheckSum());
    c->Append(joint->h_tilt1.GetValue());
    c->Append(joint->v_tilt1.GetValue());
    c->Append(joint->rotation1.GetValue());
    c->Append(joint->h_tilt2.GetValue());
    c->Append(joint->v_tilt2.GetValue());
    c->Append(joint->rotation2.GetValue());
    const int m = joint->method.GetValue();
    if (zrerr()) return;
    c->Append(m);
    c->Append(joint->powerNormalise);
    for (wgEVlistImpl* list : {ll, rl}) {
        if (!list) continue;
        // Method 3 needs the synthetic constants of each list, the other methods the mode
        // profiles. The method was read and checked for errors above, so a failed expression never
        // picks the wrong kind of child.
        if (m == 3)
            event.DeclareChild(&list->synthBetas);
        else
            event.DeclareChild(&list->profiles);
        if (zrerr()) return;
    }
}

void SVsimpleJointEvaluator::OnEvaluate()
{
    if (zrerr()) return;
    joint->Evaluate();
}
