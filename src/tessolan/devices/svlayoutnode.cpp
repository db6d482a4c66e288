/*
 * Implements a project node whose element is an SVlayout. The wavelength, solver settings,
 * substrate temperature and boundary conditions live in that layout, and the accessors hand out
 * references into it, while the node keeps the material database name. ReadTB stores that name and
 * Prepare later loads the database it stands for, through the same SetMaterialDatabase that the
 * setmaterbase command uses. WriteTB and ReadTB share one fixed block order, so a change to one
 * needs the matching change in the other. OnPublish exposes the settings and commands, and the
 * last function registers the node type below projects.
 */
#include "tessolan/devices/svlayoutnode.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/waveguides/wgmatfilename.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrproject.h"

namespace {

ZRObject* MakeLayoutNode() { return new SVLayoutNode; }

// Keeps the working directory and puts it back.
class LayoutNodeKeepCwd {
public:
    LayoutNodeKeepCwd()
    {
        // If getcwd fails, dir stays empty and the destructor leaves the working directory alone.
        char b[4096];
        if (getcwd(b, sizeof b)) dir = b;
    }
    ~LayoutNodeKeepCwd()
    {
        // A failed chdir is deliberately ignored; the empty branch uses up the result.
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
        }
    }

private:
    std::string dir;
};

}  // namespace

zrClassInfo SVLayoutNode::cinfo_SVLayoutNode("SVLayoutNode", &SVSectionNode::cinfo_SVSectionNode, nullptr,
                                             MakeLayoutNode);
zrClassInfo* SVLayoutNode::getClassInfo() const { return &cinfo_SVLayoutNode; }

// A node starts with a layout of its own, so the accessors below have an element to reach into
// from construction on. The owner is set before the base class takes the object, the same order as
// in SetNodeObject.
SVLayoutNode::SVLayoutNode()
{
    auto* l = new SVlayout;
    l->setOwner(this);
    SVSectionNode::SetNodeObject(l);
}

SVLayoutNode::~SVLayoutNode() = default;

// The unchecked cast relies on SetNodeObject refusing an element that is not an SVlayout. Code
// that stores the element by another route has to keep that rule.
SVlayout* SVLayoutNode::Layout() const { return static_cast<SVlayout*>(element.get()); }

// The reference points into the current layout, so it must not be kept across a SetNodeObject that
// replaces the element.
zrParameter<double>& SVLayoutNode::SubTemp() { return Layout()->shapeGuide.temp; }
wgZidodSettings& SVLayoutNode::DeviceZidod() { return Layout()->settings; }

wgBCpars& SVLayoutNode::BC(int side)
{
    MWGuide& g = Layout()->shapeGuide;
    switch (side) {
    case SV_BC_LEFT: return g.lhsbc;
    case SV_BC_RIGHT: return g.rhsbc;
    case SV_BC_BOTTOM: return g.botbc;
    // The top condition also answers for a side value that matches none of the cases.
    default: return g.topbc;
    }
}

void SVLayoutNode::SetNodeObject(SVelement* object)
{
    if (!object || !object->IsKindOf(SVlayout::getStaticClassInfo())) {
        CodeError("SVlayoutNode", "wx/tessolan/svdevicenode", 346);
        return;
    }
    object->setOwner(this);
    SVSectionNode::SetNodeObject(object);
}

zrParameter<double> SVLayoutNode::GetLambdaParameter() { return Layout()->settings.svp.lambda; }

void SVLayoutNode::SetLambda(const zrParameter<double>& value)
{
    if (zrerr()) return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value.GetValue() > 0)) {
        zrerr().set("invalid wavelength\n");
        return;
    }
    // Copied against this node's name space, since the value may come from another node, as it
    // does in CopyFrom.
    Layout()->settings.svp.lambda.CopyFrom(GetNameSpace(), value);
    if (!zrerr()) RaisePropChanged(mEventNode);
}

void SVLayoutNode::CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* ns)
{
    SVSectionNode::CopyFrom(source, list, ns);
    // The database name is taken over when the source is also a layout node; the wavelength below
    // is copied from whatever kind of section node the source is.
    if (auto* s = dynamic_cast<SVLayoutNode*>(&source)) layoutMaterialName = s->layoutMaterialName;
    SetLambda(source.GetLambdaParameter());
}

void SVLayoutNode::SetToWeighted(SVSectionNode& a, SVSectionNode& b, const WeightType& w)
{
    SVSectionNode::SetToWeighted(a, b, w);
    if (zrerr()) return;
    // Reached only when the base class blended without error. The wavelength goes through
    // SetLambda, so a blend that is not positive is refused and listeners hear of an accepted one.
    SetLambda(wgInterpolateParameter(a.GetLambdaParameter(), b.GetLambdaParameter(), w.defaultWeight));
}

void SVLayoutNode::SetMaterialDatabase(const char* name)
{
    if (zrerr()) return;
    SVlayout* l = Layout();
    const ZRString wanted(name ? name : "");
    if (wanted.Empty()) {
        layoutMaterialName.clear();
        if (l) l->SetMaterbase(nullptr);
        return;
    }
    // The load yields a reference that this function must either hand to the layout or release,
    // hence the UnRef on each early return below.
    Materbase* db = wgLoadMaterbaseForNode(*this, wanted);
    if (zrerr()) {
        if (db) db->UnRef();
        return;
    }
    if (!l) {
        if (db) db->UnRef();
        return;
    }
    if (db && db == l->GetMaterbase()) {
        db->UnRef();  // already the layout's
        return;
    }
    // The name changes only after the load has succeeded, so a failed load leaves both the old
    // name and the old database in place.
    layoutMaterialName = name;
    l->SetMaterbase(db);
}

void SVLayoutNode::Prepare()
{
    {
        // The inner scope puts the working directory back before the errors are examined and the
        // base class prepares.
        LayoutNodeKeepCwd keep;
        // A copy, because SetMaterialDatabase modifies the member while it still holds the pointer
        // it was given.
        const std::string name = layoutMaterialName;
        SetMaterialDatabase(name.c_str());
    }
    const int code = zrerr();
    // A cancel ends here without the base class step. A ZRERR_CODE error stays pending and goes on
    // to it, while other errors are printed and cleared.
    if (code == ZRERR_CANCEL) return;
    if (code != 0 && code != ZRERR_CODE) {
        // A database that does not load does not stop the project loading.
        wlprintf("%s", zrerr().chars());
        zrerr().reset();
    }
    SVSectionNode::Prepare();
}

void SVLayoutNode::ExtractSFiles(FILE* pack)
{
    // Uses the same handler name and the same order, layout before section, as StoreSFiles.
    if (SVlayout* l = Layout()) l->ExtractSFiles(pack, getSFHandlerName(this).Chars());
    SVSectionNode::ExtractSFiles(pack);
}

void SVLayoutNode::StoreSFiles(FILE* pack)
{
    if (SVlayout* l = Layout()) l->StoreSFiles(pack, getSFHandlerName(this).Chars());
    SVSectionNode::StoreSFiles(pack);
}

// ------------------------------------------------------------ text block

bool SVLayoutNode::WriteTB(TextBlock& block)
{
    SVlayout* l = Layout();
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    {
        TextBlock sub;
        // The callback lets wgMaterialNameToWrite replace the stored name, so writing a node can
        // alter layoutMaterialName.
        l->WriteLayoutTB(sub, wgMaterialNameToWrite(*this, ZRString(layoutMaterialName.c_str()), l->GetMaterbase(),
                                                    [this](const ZRString& n) { layoutMaterialName = n.Chars(); })
                                  .Chars());
        block.Append(sub);
    }
    for (int side = 0; side < 2; ++side) {
        block.writeline(side == 0 ? "//lhs input field" : "//rhs input field");
        TextBlock sub;
        (side == 0 ? lhsInput : rhsInput).WriteTB(sub);
        block.Append(sub);
    }
    if (TextBlock* z = l->settings.WriteTB()) block.Append(*z);
    block.writeline("// discretisation options follow");
    if (TextBlock* n = l->GenOptions().WriteTB()) block.Append(*n);
    WriteChildNodes(block);
    block.EndWrite();
    return !zrerr();
}

bool SVLayoutNode::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{"SVLayoutNode", 1, -1}, false)) return false;
    if (block.eCheckVersion(1, 0, 1)) {
        block.EndRead();
        return false;
    }
    const int minor = block.getMinorVer();
    zrNameSpace* ns = GetNameSpace();
    SVlayout* l = Layout();
    // Finds the next nested block. When LoadBlock fails, the position is restored and one line is
    // skipped, which is how the "//lhs input field" lines from WriteTB are passed over. Returns
    // false at the end of the block or on a cancel.
    const auto next = [&](TextBlock& sub) {
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            const unsigned pos = block.getPosn();
            if (sub.LoadBlock(block)) return true;
            block.setPosn(pos);
            if (!block.gets()) break;
        }
        return false;
    };
    {
        TextBlock sub;
        if (next(sub)) {
            l->SetNameSpace(ns);
            ZRString name;
            if (l->ReadLayoutTB(sub, name)) layoutMaterialName = name.Chars() ? name.Chars() : "";
        } else {
            SyntaxErr("expecting a %s block\n", "SVLayoutNode");
        }
    }
    for (SVInputDefinition* in : {&lhsInput, &rhsInput}) {
        TextBlock sub;
        if (next(sub)) {
            in->SetNameSpace(ns);
            in->ReadTB(sub);
        } else {
            SyntaxErr("expecting a %s block\n", "SVInputDefinition");
        }
    }
    {
        TextBlock sub;
        // Unlike the layout and input blocks, whose absence is reported while reading goes on, a
        // missing settings block ends the read.
        if (!next(sub) || !sub.IsType("zidod_parms")) {
            block.EndRead();
            return false;
        }
        l->settings.svp.SetNameSpace(ns);
        l->settings.mlp.SetNameSpace(ns);
        l->settings.ReadTB(ns, sub);
    }
    // Minor version 0 takes the discretisation options from the solver parameters, and only for
    // the EIM family; other solvers keep the options the layout already has.
    if (minor == 0) {
        if ((l->settings.svp.solvid & SVlayout::SOLVER_FAMILY_MASK) == SVlayout::FAMILY_EIM) {
            int dim = 1;
            NEPOptions gen;
            if (SolverParms2EFFIDX(l->settings.svp, dim, gen)) l->GenOptions() = gen;
        }
    } else {
        // The options block is optional here. If the next block is of another type, the position
        // goes back so that CreateChildNodes can still read it.
        const unsigned pos = block.getPosn();
        TextBlock sub;
        if (next(sub) && sub.IsType(NEPOptions::getTextBlockSignature()))
            l->GenOptions().ReadTB(sub);
        else
            block.setPosn(pos);
    }
    // Comes after the options are derived, so the minor version 0 branch sees the solver id as it
    // was read.
    l->settings.svp.MakeCompatibleKind(WGKIND_RWG, 0, true);
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

// ------------------------------------------------------------ publishing

void SVLayoutNode::CalcFieldProfile(double zpos, int fieldType, int refpt)
{
    SVlayout* l = Layout();
    if (!l) return;
    if (refpt != 0 && refpt != 1) {
        zrerr().set("refpt out of range");
        return;
    }
    // zpos is checked against the length as given, before it is converted. With a length of 100,
    // zpos 30 from refpt 1 becomes 70 from the start.
    if (!CheckFieldRequest(zpos, l->GetLength(), fieldType)) return;
    // Measured from either end; the ends themselves are not moved inwards.
    CalcProfileAt(refpt == 0 ? zpos : l->GetLength() - zpos, fieldType);
}

void SVLayoutNode::OnPublish()
{
    SVlayout* l = Layout();
    l->settings.mlp.SetNameSpace(GetNameSpace());
    l->settings.svp.SetNameSpace(GetNameSpace());
    PublishVar("mlp", l->settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", l->settings.svp, "solver parameters", false, nullptr);
    {
        // Computed from the layout's S matrices.
        const zrPublishResults results(*this, ResultSource(nullptr));
        const zrPublishFills profile(*this, &profileFill);
        zrPublishCommand(this, "calcfieldprofile",
                         "(zpos,fieldType[0-total,1-fwd,2-bwd,3-field vecs],refpt[0-beg elt,1-end elt]): stores field "
                         "Xsection in fieldprofile. refpt,refelt default to 0,0",
                         [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                             // The lambda captures nothing and takes its node from the argument
                             // list.
                             auto* n = static_cast<SVLayoutNode*>(a.getCommandObject());
                             if (!n || zrerr()) return ZRCommandElt();
                             zrProjNodeLock lock(n);
                             svRunSignal run;
                             // The refusal words are set before the arguments are converted below,
                             // so they are in place if a conversion fails.
                             a.setRefusalWords(1, "zpos out of range");
                             a.setRefusalWords(3, "refpt out of range");
                             const double zpos = a[1];
                             const int type = a[2];
                             if (zrerr()) return ZRCommandElt();
                             const int refpt = a.nargs() >= 3 ? int(a[3]) : 0;
                             if (!zrerr()) n->CalcFieldProfile(zpos, type, refpt);
                             return ZRCommandElt();
                         });
    }
    zrPublishCommand(this, "setmaterbase", "(matfname): set material database (no filename unsets current matbase)",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         auto* n = static_cast<SVLayoutNode*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         // Without an argument the name stays empty, which makes
                         // SetMaterialDatabase drop the current database.
                         ZRString name("");
                         if (a.nargs() >= 1) name = static_cast<const ZRString&>(a[1]);
                         if (zrerr()) return ZRCommandElt();
                         n->SetMaterialDatabase(name.Chars() ? name.Chars() : "");
                         if (!zrerr()) RaisePropChanged(n->getEventNode());
                         return ZRCommandElt();
                     });
    SVSectionNode::OnPublish();
}

void svRegisterLayoutNodeType(zrMetaDataTable& table)
{
    // The parent list ends with a null pointer.
    zrClassInfo* parents[] = {&wgProject::cinfo_wgProject, nullptr};
    zrMetaData* m = new zrMetaData(&SVLayoutNode::cinfo_SVLayoutNode, parents, nullptr, nullptr,
                                   SVLayoutNode::getTextBlockSignature(), "Layout", 0, "");
    // The table keeps the entry if it accepts it; a refused one is still ours to delete.
    if (!table.AddNode(m)) delete m;
}
