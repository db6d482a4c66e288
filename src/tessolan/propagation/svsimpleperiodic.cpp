/*
 * Models a waveguide cell repeated a number of times, with one simple joint standing for the
 * junction between a period and the next. Before each evaluation the evaluator measures the
 * sideways shift of one cell, sets the joint to cancel it, updates the joint and then has the base
 * evaluator compose the periods. The cell may be held in place or refer to a section in another
 * project node, and the text format keeps the two apart. SJoint gives the rest of the code its
 * typed access to the joint and may return null.
 */
#include "tessolan/propagation/svsimpleperiodic.h"

#include <cstdio>
#include <string>

#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wgtext.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo SVsimplePeriodic::cinfo_SVsimplePeriodic("SVsimplePeriodic", &SVperiodic::cinfo_SVperiodic, nullptr,
                                                     SVsimplePeriodic::CreateObject);

namespace {

const char kClass[] = "SVsimplePeriodic";
const char kMethodHelp[] = "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete";

bool IsSection(const SVelement* e) { return e && e->IsKindOf(SVsection::getStaticClassInfo()); }

}  // namespace

ZRObject* SVsimplePeriodic::CreateObject() { return new SVsimplePeriodic; }

SVsimplePeriodic::SVsimplePeriodic() { subjoint = new SVsimpleJoint; }
zrClassInfo* SVsimplePeriodic::getClassInfo() const { return &cinfo_SVsimplePeriodic; }
SVsimplePeriodic::~SVsimplePeriodic() = default;

// Null when the joint is absent or of another class, so callers must test the result before use.
SVsimpleJoint* SVsimplePeriodic::SJoint() const
{
    SVelement* j = subjoint.get();
    return j && j->IsKindOf(SVsimpleJoint::getStaticClassInfo()) ? static_cast<SVsimpleJoint*>(j) : nullptr;
}

void SVsimplePeriodic::Attach(SVelement* e)
{
    if (!e) return;
    // Only these two kinds reach the base class, which stores them. A null element was ignored
    // above; anything else is logged by class name and raised as a code error.
    if (IsSection(e) || e->IsKindOf(SVsimpleJoint::getStaticClassInfo())) {
        SVperiodic::Attach(e);
        return;
    }
    wlprintf("%s\n", e->getClassName());
    CodeError("SVsimplePeriodic::setPelt\n", "svdevice", __LINE__);
}

void SVsimplePeriodic::GetOffsets(double& x, double& y, double& a3, double& a4, double z)
{
    // The outputs are cleared first, so a negative z, an absent cell or a count below 1 gives zero
    // offsets.
    x = y = a3 = a4 = 0;
    if (z < 0) return;
    SVelement* c = subsect.get();
    const double Lc = c ? c->GetLength() : 0;
    const int N = nperiod.GetValue();
    double rest = z;
    // Adds what one period contributes up to the distance still to go; a period passed in full is
    // asked with a rest beyond its end.
    auto add = [&] {
        if (!c) return;
        double px = 0, py = 0, p3 = 0, p4 = 0;
        c->GetOffsets(px, py, p3, p4, rest);
        x += px;
        y += py;
        a3 += p3;
        a4 += p4;
    };
    // Covers the periods before the last. With cells 10 long, 3 periods and z = 12, the first is
    // asked at 12 and the second at 2, then rest falls to -8 and the walk ends. With z = 25 the
    // periods are asked at 25, 15 and 5, the last one after the loop.
    for (int p = 1; p < N; ++p) {
        add();
        rest -= Lc;
        if (rest < 0) return;
        // Errors are looked at once every 1024 periods, which keeps the cost low in long stacks;
        // the sums are then left partial.
        if ((p & 1023) == 0 && zrerr()) return;
    }
    if (c && N > 0) add();
}

Updatable* SVsimplePeriodic::GetEvaluator() { return &sevaluator; }

// -------------------------------------------------------------------- text

bool SVsimplePeriodic::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(TBlockSig{kClass, 1, 1}, block.getName());
    SVsimpleJoint* j = SJoint();
    const std::string method = j ? j->method.Write().Chars() : "0";
    SVelement* c = subsect.get();
    // The second field tells ReadTB where the cell is: 0 for none, a quoted node name for a cell
    // owned by a project node, or 1 for a cell whose own block follows inside this one.
    if (!c)
        block.writeline("%s 0 %s //nperiod cdsref jointMethod\n", nperiod.Write().Chars(), method.c_str());
    else if (c->getOwner())
        block.writeline("%s \"%s\" %s //nperiod cdsref jointMethod\n", nperiod.Write().Chars(),
                        getProjNodeNameFromObject(c, referenceNode).Chars(), method.c_str());
    else
        block.writeline("%s 1 %s //nperiod cdsref jointMethod\n", nperiod.Write().Chars(), method.c_str());
    if (c && !c->getOwner()) {
        TextBlock sub;
        c->WriteTB(sub, referenceNode);
        block.Append(sub);
    }
    block.EndWrite();
    return !zrerr();
}

bool SVsimplePeriodic::ReadTB(TextBlock& block)
{
    nperiod = 1;
    // Stops listening while the old cell can still be reached; after the next line its pointer is
    // gone. These resets come before the block is opened, so even a refused block leaves the
    // section with one period and no cell.
    Unlisten(subsect.get());
    subsect = nullptr;
    SVsimpleJoint* j = SJoint();
    if (j) j->method = 0;
    if (!block.StartRead(TBlockSig{kClass, -1, -1}, false)) return false;
    const bool v10 = block.IsVersion(1, 0, 0), v11 = block.IsVersion(1, 1, 1);
    if (!v10 && !v11) {
        SyntaxErrVersion(block);
        block.EndRead();
        return false;
    }
    const char* l = block.EOB() ? nullptr : block.gets();
    std::string line(l ? l : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ZRString text(line.c_str());
    zrNameSpace* ns = GetNameSpace();
    bool ok = SVperiodic::ReadNperiod(nperiod, ns, line.c_str(), text);
    int cdsref = 0, cdjref = 0;
    std::string name;
    if (v10) {
        ReadPartsLine(text, ok, cdsref, cdjref, name, line.c_str());
    } else {
        // The cell: a count, or a node name in quotes ("" for none).
        std::string rest = text.Chars();
        const size_t a = rest.find_first_not_of(" \t");
        rest = a == std::string::npos ? std::string() : rest.substr(a);
        // For the text "cell" 0 after the count, the name becomes cell and the method is read from
        // what follows the closing quote. A quote that is never closed is a syntax error.
        if (ok && !rest.empty() && rest[0] == '"') {
            const size_t b = rest.find('"', 1);
            if (b == std::string::npos) {
                ok = false;
            } else {
                name = rest.substr(1, b - 1);
                if (name.size() > 259) name.resize(259);
                text = ZRString(rest.substr(b + 1).c_str());
            }
        } else if (ok) {
            text = ZRString(rest.c_str());
            ok = zrParameter<int>::Read(cdsref, text);
        }
        // Read into a local first, so a bad line leaves the joint with the 0 set at the top.
        zrParameter<int> method(0);
        // Unset, the joint follows the device's method.
        if (!j || j->method.TakesEmpty()) method.MayInherit();
        // The method there (an absent one would read as an unset one) and
        // nothing after it.
        if (ok) ok = !wgLineEnds(text.Chars()) && method.Read(ns, text) && wgLineEnds(text.Chars());
        if (ok && j) j->method = method;
        if (!ok) {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            SyntaxErr("format required: nperiod cdsref jointMethod\n");
        }
    }
    bool result = true;
    // A named cell is kept as a name only, to be resolved later. A count above 0 means that the
    // section's block comes next and is read here.
    if (!name.empty())
        subsect.setNodeName(name.c_str());
    else if (cdsref > 0)
        result = ReadPart(block, SVsection::getStaticClassInfo(), subsect, "SVperiodic::ReadTB 1",
                          "expecting SVsection block\n", line.c_str());
    block.EndRead();
    return result && !zrerr();
}

// ---------------------------------------------------------------- evaluator

SVsimplePeriodicEvaluator::~SVsimplePeriodicEvaluator() = default;

void SVsimplePeriodicEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    if (SVelement* c = owner->subsect.get()) event.DeclareChild(c->GetEvaluator());
    // The joint is not declared as a child, because OnEvaluate sets and updates it itself. Its
    // method goes into the checksum instead, with -1 for a missing joint, which no valid code
    // equals.
    if (CheckSum* c = getEvtCsum(event)) {
        c->Append(owner->nperiod.GetValue());
        SVsimpleJoint* j = owner->SJoint();
        c->Append(j ? j->method.GetValue() : -1);
    }
}

void SVsimplePeriodicEvaluator::OnEvaluate()
{
    const SVUnsetOnError unset(*owner);
    SVsimpleJoint* j = owner->SJoint();
    if (!j) {
        CodeError("SVsimplePeriodic::OnEvaluate\n", "svdevice", __LINE__);
        return;
    }
    double x = 0, y = 0, h = 0, v = 0;
    // A distance of 1e50 lies beyond the end of any real cell, so the offsets come back for its
    // whole length.
    if (SVelement* c = owner->subsect.get()) c->GetOffsets(x, y, h, v, 1e50);
    // A cell that drifts by 0.5 in x gets an xoff of -0.5, which brings the next period back in
    // line. All of this must be set before the joint is updated, since its checksum takes in the
    // alignment, tilts and rotations.
    j->alignment.xoff = -x;
    j->alignment.yoff = -y;
    j->h_tilt2 = 0.0;
    j->h_tilt1 = 0.0;
    j->v_tilt2 = 0.0;
    j->v_tilt1 = 0.0;
    j->rotation2 = 0.0;
    j->rotation1 = 0.0;
    j->GetEvaluator()->Update(nullptr);
    // The periods are composed from the joint's matrix, so this waits until the update has ended
    // without error.
    if (!zrerr()) owner->evaluator.Compose();
}

// ---------------------------------------------------------------- publish

void SVsimplePeriodic::GetBounds(std::vector<zrBound>& out)
{
    SVperiodic::GetBounds(out);
    // Only the method is offered. The joint's offsets, tilts and rotations are not added, since
    // OnEvaluate overwrites them.
    if (SVsimpleJoint* j = SJoint()) out.push_back(zrBoundOf(j->method, "joint_method", 0, 3));
}

void SVsimplePeriodic::OnPublish()
{
    if (SVsimpleJoint* j = SJoint()) {
        PublishContainerParameter<int> c(j->method);
        PublishObj("joint_method", c, kMethodHelp, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    SVperiodic::OnPublish();
}
