/*
 * A planar drawing of shapes is turned into a chain of waveguide slices with a joint between each
 * two, and the chain is reduced to one scattering matrix. Evaluation runs through dependent
 * stages: the evaluator needs the numerics check, that needs the structure, and the structure
 * needs the shifted copy of the shapes and the discretiser. BuildStructure fills subs as section,
 * joint, section and so on, and Cascade evaluates and combines them. The partial products kept on
 * the way serve GetTR1 and GetTR2. Code that reads subs outside this chain first updates the
 * structure, and the slices take their solver settings from the layout through PushSettings.
 */
#include "tessolan/propagation/svlayout.h"

#include <algorithm>
#include <climits>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/eim/eimparms.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo SVlayout::cinfo_SVlayout("SVlayout", &SVsection::cinfo_SVsection, nullptr, SVlayout::CreateObject);

namespace {

// A boundary-condition line is bounded (generously: the writer's lines
// with expressions must read back); a longer one is refused.
constexpr size_t kLayoutMaxLine = 4095;
// The longest material database name taken from a block.
constexpr int kLayoutMaxName = 4095;

std::string LayoutTrimmed(const char* s)
{
    std::string t(s ? s : "");
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    return t.substr(i);
}

// The end of the block gives an empty line, so callers can go straight to parsing without a null
// check.
std::string LayoutNextLine(TextBlock& b) { return b.EOB() ? std::string() : LayoutTrimmed(b.gets()); }

// These two tests guard the static_casts further down; a null element counts as neither kind.
bool LayoutIsSection(SVelement* e) { return e && e->IsKindOf(SVWGsection::getStaticClassInfo()); }
bool LayoutIsJoint(SVelement* e) { return e && e->IsKindOf(SVsimpleJoint::getStaticClassInfo()); }

void LayoutPublishParm(ZRObject* o, const char* name, zrParameter<double>& p, const char* help)
{
    PublishContainerParameter<double> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// The shape commands announce a change on the layout, so that its views
// redraw.
ZRCommandElt LayoutShapesChanged(SVlayout* l)
{
    // A command that failed announces nothing, so views do not redraw for a change that was not
    // made.
    if (!zrerr()) RaisePropChanged(l->getEventNode());
    return ZRCommandElt();
}

}  // namespace

ZRObject* SVlayout::CreateObject() { return new SVlayout; }

SVlayout::SVlayout()
{
    shapeGuide.width = 20.0;
    shapeGuide.xOriginMode = 0;
    shapeGuide.yOriginMode = 1;
    settings.svp.lambda = wgDefaultLambda;
    settings.svp.hcurv = 0.0;
    settings.svp.SetSolverId(6);
    EffIdx2SolverParms(settings.svp, 1, NEPOptions());
    settings.mlp.maxnmodes = 40;
    settings.mlp.mintefrac = 0;
    settings.mlp.maxtefrac = 0;
    settings.mlp.nx = 100;
    settings.mlp.ny = 1;
    // The discretiser writes into this object's own slice list. The pointer belongs to this
    // object, which is why OnCopy takes over only the discretiser's options.
    discretiser.output = &discretised;
    if (zrNameSpace* ns = GetNameSpace()) {
        lhsRegions.SetNameSpace(ns);
        rhsRegions.SetNameSpace(ns);
    }
}

zrClassInfo* SVlayout::getClassInfo() const { return &cinfo_SVlayout; }

SVlayout::~SVlayout()
{
    subs.clear();
    leftPartials.clear();
    rightPartials.clear();
    if (materbase) materbase->UnRef();
}

void SVlayout::SetMaterbase(Materbase* db)
{
    // The pointer is stored without a Ref although the destructor calls UnRef, so the caller hands
    // over a reference. Setting the database that is already held must not release it, or the
    // stored pointer could be left dangling.
    if (materbase && materbase != db) materbase->UnRef();
    materbase = db;
}

void SVlayout::OnDeclareChildren(DepTreeEvent& event)
{
    for (auto& e : subs)
        if (e) event.DeclareChild(e.get());
}

void SVlayout::GetOffsets(double& x, double& y, double& a3, double& a4, double) { x = y = a3 = a4 = 0; }

// ------------------------------------------------------------- publishing

void SVlayout::OnPublish()
{
    zrPublishCommand(this, "nshapes", "number of shapes", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
        ZRCommandElt r;
        r.Init(new int(l->shapeGuide.nShapes()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
        return r;
    });
    zrNameSpace* ns = GetNameSpace();
    shapeGuide.SetNameSpace(ns);
    {
        for (int i = 1; i <= shapeGuide.nShapes(); ++i)
            if (ns) shapeGuide.GetShape(i)->SetNameSpace(ns);
        PublishContainerListRef<MWGShape> c(shapeGuide.ShapeList());
        PublishObj("shapes", c, "list of shapes", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    LayoutPublishParm(this, "width", shapeGuide.width, "[um] width of layout");
    LayoutPublishParm(this, "height", shapeGuide.height, "[um] height of layout");
    for (wgBCpars* bc : {&shapeGuide.lhsbc, &shapeGuide.rhsbc, &shapeGuide.botbc, &shapeGuide.topbc})
        bc->SetNameSpace(ns);
    PublishVar("lhsbc", shapeGuide.lhsbc, "lhs boundary condition", false, nullptr);
    PublishVar("rhsbc", shapeGuide.rhsbc, "rhs boundary condition", false, nullptr);
    PublishVar("botbc", shapeGuide.botbc, "bottom boundary condition", false, nullptr);
    PublishVar("topbc", shapeGuide.topbc, "top boundary condition", false, nullptr);
    PublishVar("is2dmode", is2Dmode, "set to 1 if layout treated as 2d structure - will adjust ZIDOD parameters",
               false);
    PublishVar("joint_method", joint_method,
               "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete", false);
    // The shape commands act on the shape guide and announce the change on
    // the layout, so that its views redraw.
    zrPublishCommand(this, "insertshape",
                     "(pos,type,x (optional),y (optional)): insert new shape, type[rectangle,ellipse,polygon]",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const int pos = a[1];
                         const ZRString type = static_cast<const ZRString&>(a[2]);
                         const double x = a.nargs() >= 3 ? static_cast<double>(a[3]) : 0.0;
                         const double y = a.nargs() >= 4 ? static_cast<double>(a[4]) : 0.0;
                         // Reading an argument can itself raise an error, so the state is tested
                         // again after the conversions and before the shape list is touched. The
                         // other shape commands with arguments follow the same pattern.
                         if (zrerr()) return ZRCommandElt();
                         l->shapeGuide.InsertNewShape(pos, type.Chars(), x, y);
                         return LayoutShapesChanged(l);
                     });
    zrPublishCommand(this, "deleteshape", "(idx): delete a shape", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        const int idx = a[1];
        if (zrerr()) return ZRCommandElt();
        if (!l->shapeGuide.DeleteShape(idx)) {
            zrerr().set("out of range");
            return ZRCommandElt();
        }
        return LayoutShapesChanged(l);
    });
    zrPublishCommand(this, "cloneshape", "(idx): clone a shape", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        const int idx = a[1];
        if (zrerr()) return ZRCommandElt();
        const MWGShape* s = l->shapeGuide.GetShape(idx);
        if (!s) {
            zrerr().set("out of range");
            return ZRCommandElt();
        }
        // The copy is inserted at position 1, whatever position its source has, so the indices a
        // caller noted before may no longer fit.
        l->shapeGuide.InsertShape(1, s->newCopy(l->GetNameSpace()));
        return LayoutShapesChanged(l);
    });
    zrPublishCommand(this, "ordershape", "(oldidx,newidx): reorder a shape",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const int from = a[1];
                         const int to = a[2];
                         if (zrerr()) return ZRCommandElt();
                         const int n = l->shapeGuide.nShapes();
                         // Both indices are checked before the move, each with its own message, so
                         // a bad pair leaves the order as it was.
                         if (from < 1 || from > n) {
                             zrerr().set("idx1 out of range");
                             return ZRCommandElt();
                         }
                         if (to < 1 || to > n) {
                             zrerr().set("idx2 out of range");
                             return ZRCommandElt();
                         }
                         l->shapeGuide.MoveShape(from, to);
                         return LayoutShapesChanged(l);
                     });
    zrPublishCommand(this, "deletesel", ": delete selection", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        SVlayout* l = static_cast<SVlayout*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        l->shapeGuide.DeleteSelected();
        return LayoutShapesChanged(l);
    });
    {
        for (int i = 1; i <= shapeGuide.nShapes(); ++i)
            if (ns) shapeGuide.GetShape(i)->SetNameSpace(ns);
    }
    SVsection::OnPublish();
}

void SVlayout::GetBounds(std::vector<zrBound>& out)
{
    // The view is the shape guide's window (its width the layout's length):
    // the window's own range, as the shape guide refuses it; the joints
    // between its slices take a joint's methods.
    out.push_back(zrBoundOf(shapeGuide.width, "width", MWGuide::kMinWindowSize, MWGuide::kMaxWindowSize));
    // The height is the window across which the slices' modes are solved
    // and overlapped: wider than a millimetre, the S matrix of a layout
    // of a few slices came out non-finite (1 cm) or gaining power (1 m).
    out.push_back(zrBoundOf(shapeGuide.height, "height", MWGuide::kMinWindowSize, svLayoutMaxHeight));
    out.push_back(zrBoundOf(joint_method, "joint_method", 0, 3));
}

void SVlayout::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The name may be a path, so the part after its last dot decides: both "is2dmode" and
    // "a.is2dmode" match. This member cannot be stored as a plain value, because the solver
    // settings and the mode grid have to change with it. A null name goes on to the base class.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    const char* member = dot ? dot + 1 : name;
    if (member && std::strcmp(member, "is2dmode") == 0) {
        // A whole number by the rule of every count, its own words first.
        std::complex<double> v;
        ZRString why;
        if (zrNumberText("is2dmode", value, GetNameSpace(), ZRNUM_WHOLE, INT_MIN, INT_MAX, v, &why) != ZRNUM_OK) {
            zrerr().set("parse error: %s\n", why.Chars());
            return;
        }
        // Zero switches the mode off and every other whole number switches it on, so "3" has the
        // same effect as "1".
        SetMode2D(v.real() != 0);
        return;
    }
    SVsection::SetParam(elt, value, name);
}

void SVlayout::SetMode2D(bool on)
{
    // Switching rewrites more than the flag: solver id, TE limits and mode grid are all set anew,
    // so values chosen earlier for them are lost. Callers that want their own nx or ny must set
    // them after this call.
    is2Dmode = on;
    EffIdx2SolverParms(settings.svp, 1, NEPOptions());
    settings.svp.SetSolverId(6);
    settings.mlp.maxtefrac = 0;
    settings.mlp.mintefrac = settings.mlp.maxtefrac.GetValue();
    int dim = 1;
    NEPOptions gen;
    // Only the options in gen are wanted from this read; the dimension that comes back is dropped
    // and replaced below. On gives a 100 by 1 grid and dimension 1, off gives 100 by 100 and
    // dimension 0.
    SolverParms2EFFIDX(settings.svp, dim, gen);
    settings.mlp.nx = 100;
    settings.mlp.ny = on ? 1 : 100;
    EffIdx2SolverParms(settings.svp, on ? 1 : 0, gen);
    if (!zrerr()) RaisePropChanged(getEventNode());
}

void SVlayout::ForceOneDimensional()
{
    // The parameters are unpacked, the dimension alone is set to 1, and the rest is packed again.
    // This changes the layout's own settings in place, and it is run before settings are handed to
    // a slice. Solver families other than these two are left as they are.
    const int family = SolverFamily();
    if (family == FAMILY_EIM) {
        int dim = 1;
        NEPOptions gen;
        SolverParms2EFFIDX(settings.svp, dim, gen);
        EffIdx2SolverParms(settings.svp, 1, gen);
    } else if (family == FAMILY_FDM) {
        int nx = 0, ny = 0, dim = 0, pol = 0, over = 0;
        double tol = 0;
        SolverParms2FDM(settings.svp, nx, ny, dim, pol, tol, over);
        FDM2SolverParms(settings.svp, nx, ny, 1, pol, tol, over);
    }
}

// ------------------------------------------------------------------ text

bool SVlayout::ReadTB(TextBlock&)
{
    // The general reader and writer refuse, because a layout's text also carries the material file
    // name. ReadLayoutTB and WriteLayoutTB have a parameter for it.
    CodeError("ReadTB", "wx/tessolan/svdevice", 1115);
    return false;
}

bool SVlayout::WriteTB(TextBlock&, zrProjectNode*)
{
    CodeError("WriteTB", "wx/tessolan/svdevice", 1116);
    return false;
}

bool SVlayout::WriteLayoutTB(TextBlock& block, const char* materialFileName)
{
    // The lines have no keys, so their order is the format: any change here needs the same change
    // in ReadLayoutTB and a new minor version there.
    block.StartWrite(getTextBlockSignature(), nullptr, nullptr);
    block.writeline("%s %s %s %d //width height depth is2Dmode", shapeGuide.width.Write().Chars(),
                    shapeGuide.height.Write().Chars(), depth.Write().Chars(), is2Dmode ? 1 : 0);
    block.writeline("%s %s // matfilename Tsub snapGridZ snapGridX",
                    wgQuoteName(materialFileName ? materialFileName : "").Chars(), shapeGuide.temp.Write().Chars());
    block.writeline("%9s %9s // snapGridZ snapGridX", zrWriteNumber(shapeGuide.snapX).Chars(), zrWriteNumber(shapeGuide.snapY).Chars());
    block.writeline("%-21s //lhs BC", shapeGuide.lhsbc.Write().Chars());
    block.writeline("%-21s //rhs BC", shapeGuide.rhsbc.Write().Chars());
    block.writeline("%-21s //bottom BC", shapeGuide.botbc.Write().Chars());
    block.writeline("%-21s //top BC", shapeGuide.topbc.Write().Chars());
    {
        List<MWGShape*> list;
        for (int i = 1; i <= shapeGuide.nShapes(); ++i) list.append(shapeGuide.GetShape(i));
        TextBlock written;
        MWGuide::WriteShapeList(list, written);
        // The body is the shape-list writer's; the block carries its version.
        std::string text = written.getText() ? written.getText() : "";
        const std::string from = MWGuide::getShapeListSignature().type;
        const size_t at = text.find(from);
        // Only the first match is replaced, which is the type name in the block's header; a shape
        // whose text holds the same word keeps it.
        if (at != std::string::npos) text.replace(at, from.size(), getShapeBlockSignature().type);
        TextBlock shapes;
        if (shapes.LoadBlock(text.c_str())) block.Append(shapes);
    }
    block.writeline("%d //joint_method", joint_method);
    block.writeline("// LHS rtRegList follows");
    {
        TextBlock r;
        lhsRegions.WriteTB(r);
        block.Append(r);
    }
    block.writeline("// RHS rtRegList follows");
    {
        TextBlock r;
        rhsRegions.WriteTB(r);
        block.Append(r);
    }
    block.EndWrite();
    return true;
}

bool SVlayout::ReadLayoutTB(TextBlock& block, ZRString& materialFileName)
{
    // A wrong version, an unreadable boundary line or a shape block that cannot be started ends
    // the read with false. Other bad lines are reported through SyntaxErr and the read goes on, so
    // a true result does not mean that every line was understood. Callers have to look at the
    // error state too.
    if (!block.StartRead(TBlockSig{getTextBlockSignature().type, 1, -1}, false)) return false;
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    if (major != 1 || minor < 0 || minor > 1) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), major, minor);
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    // The old shapes go before anything is parsed, so a read that fails later does not bring them
    // back.
    shapeGuide.Clear();
    for (wgBCpars* bc : {&shapeGuide.lhsbc, &shapeGuide.rhsbc, &shapeGuide.botbc, &shapeGuide.topbc}) {
        bc->type = 0;
        bc->impedance = 0.0;
        bc->pmlpar = 0.0;
    }
    {
        const std::string line = LayoutNextLine(block);
        ZRString text(line.c_str());
        // The three values are read into temporaries and stored together, so a bad line changes
        // none of them. Each Read takes its value off the front of text, which leaves the flag for
        // the scan below.
        zrParameter<double> w, h, d;
        const bool ok = w.Read(ns, text) && h.Read(ns, text) && d.Read(ns, text);
        if (ok) {
            shapeGuide.width = w;
            shapeGuide.height = h;
            depth = d;
        } else {
            SyntaxErr("syntax error in SVlayout data:\n%s\n", line.c_str());
            SyntaxErr("format required: width height depth\n");
        }
        int mode = 1;
        // A flag that is missing or unreadable means 2D, as does 1. Any other number, such as 0 or
        // 2, means 3D.
        is2Dmode = !(ok && std::sscanf(text.Chars() ? text.Chars() : "", "%d", &mode) == 1) || mode == 1;
    }
    {
        ZRString name;
        if (wgReadQuotedName(ns, block, name, shapeGuide.temp)) {
            if (name.Length() > unsigned(kLayoutMaxName))
                SyntaxErr("material file name longer than %d characters refused\n", int(kLayoutMaxName));
            else
                materialFileName = name;
        } else {
            SyntaxErr("syntax error in SVlayout data:\n%s\n", block.getLastLine());
            SyntaxErr("format required: \"matfilename\" Tsub\n");
        }
    }
    // Version 1.0 has no snap line. Reading one there would swallow the left boundary condition
    // and shift every line after it.
    if (minor >= 1) {
        const std::string line = LayoutNextLine(block);
        double z = 0, x = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &z, &x) == 2) {
            // The file's Z value goes to snapX and its X value to snapY, since the drawing's
            // horizontal axis runs along the layout's length. The writer puts them out in the same
            // order.
            shapeGuide.snapX = z;
            shapeGuide.snapY = x;
        } else {
            SyntaxErr("syntax error in SVlayout data:\n%s\n", line.c_str());
            SyntaxErr("format required: snapGridZ snapGridX\n");
        }
    }
    for (wgBCpars* bc : {&shapeGuide.lhsbc, &shapeGuide.rhsbc, &shapeGuide.botbc, &shapeGuide.topbc}) {
        const std::string line = LayoutNextLine(block);
        // Each line is parsed into a temporary, so a refused one leaves the reset condition in
        // place. There is no way to tell which line is the bad one's successor, so the read stops
        // here; at most 200 characters of the line are quoted.
        wgBCpars b;
        if (line.size() > kLayoutMaxLine || !b.Read(ns, line.c_str())) {
            SyntaxErr("Syntax error: expected boundary condition, line was:\n");
            SyntaxErr("%s\n", line.substr(0, 200).c_str());
            block.EndRead();
            return false;
        }
        *bc = b;
    }
    {
        // The position is kept because loading may move it. When the block is of another type, the
        // reader goes back and the joint_method line can still be tried.
        const unsigned pos = block.getPosn();
        TextBlock shapes;
        if (shapes.LoadBlock(block) && shapes.IsType(getShapeBlockSignature().type)) {
            if (!shapes.StartRead(TBlockSig{getShapeBlockSignature().type, 1, -1}, false) || zrerr()) {
                block.EndRead();
                return false;
            }
            // A 1.6 body is read by the 1.6 rules, a 1.7 body by its own.
            List<MWGShape*> list;
            MWGuide::ReadShapeList(ns, list, shapes);
            for (int i = 1; i <= list.size(); ++i) shapeGuide.AppendShape(list[i]);
            shapes.EndRead();
        } else {
            block.setPosn(pos);
            SyntaxErr("could not load %s block\n", getShapeBlockSignature().type);
        }
    }
    shapeGuide.Prepare(true, 0);
    {
        const std::string line = LayoutNextLine(block);
        int m = 0;
        if (zrReadIntLine(line.c_str(), "joint_method", -2147483647, 2147483647, m)) {
            joint_method = m;
        } else {
            SyntaxErr("syntax error in SVlayout data:\n%s\n", line.c_str());
            SyntaxErr("format required: joint_method\n");
        }
    }
    // Finds the next nested block by trying to load one at the current position and stepping over
    // a single line when that fails. This is how the "rtRegList follows" comment lines are passed.
    // It gives false at the end of the text or after a cancel.
    const auto nextBlock = [&](TextBlock& sub) {
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            const unsigned pos = block.getPosn();
            if (sub.LoadBlock(block)) return true;
            block.setPosn(pos);
            if (!block.gets()) break;
        }
        return false;
    };
    for (int side = 0; side < 2; ++side) {
        RTregionList& r = side == 0 ? lhsRegions : rhsRegions;
        if (ns) r.SetNameSpace(ns);
        TextBlock sub;
        // A region list that is not found is reported, but it does not stop the other side from
        // being tried.
        if (nextBlock(sub))
            r.ReadTB(sub);
        else
            SyntaxErr(side == 0 ? "could not load LHS rtRegList\n" : "could not load RHS rtRegList\n");
    }
    block.EndRead();
    return true;
}

// ------------------------------------------------------------ copy and mix

void SVlayout::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVlayout& s = static_cast<const SVlayout&>(source);
    zrNameSpace* ns = GetNameSpace();
    // The partial products are numbered by element, so they are only meaningful together with the
    // elements copied below.
    leftPartials = s.leftPartials;
    rightPartials = s.rightPartials;
    shapeGuide.CloneFrom(s.shapeGuide, nullptr, ns, 0);
    settings = s.settings;
    depth.CopyFrom(ns, s.depth);
    is2Dmode = s.is2Dmode;
    joint_method = s.joint_method;
    lhsRegions.CopyFrom(ns, s.lhsRegions);
    rhsRegions.CopyFrom(ns, s.rhsRegions);
    discretiser.opts = s.discretiser.opts;
    subs.clear();
    for (size_t i = 0; i < s.subs.size(); ++i) {
        zrRefPtr<SVelement> c;
        c.CopyFrom(s.subs[i].get(), nullptr, ns, 1);
        if (c) c->setParent(this);
        // An empty slot is kept as an empty slot, because the position in subs tells a section
        // from a joint and the partial products count on the same numbering.
        subs.push_back(c);
    }
    // The joints point at the copied sections.
    for (size_t i = 1; i + 1 < subs.size(); i += 2)
        if (LayoutIsJoint(subs[i].get())) {
            // Joints stand at the odd positions counted from 0. With five elements, joint 1 gets
            // sections 0 and 2, and joint 3 gets sections 2 and 4. Without this step they would
            // still refer to the sections of the source.
            auto* j = static_cast<SVjoint*>(subs[i].get());
            j->SetLhsSection(subs[i - 1].get());
            j->SetRhsSection(subs[i + 1].get());
        }
    // The old reference is released before the new one is taken. If both layouts hold the same
    // database, the source's own reference keeps it alive in between.
    if (materbase) materbase->UnRef();
    materbase = s.materbase;
    if (materbase) materbase->Ref();
}

void SVlayout::SetToWeighted(SVelement* ea, SVelement* eb, const WeightType& w)
{
    // The type check has to come before the casts below, which are unchecked.
    SVelementsSameType(this, ea, eb);
    if (zrerr()) return;
    auto* a = static_cast<SVlayout*>(ea);
    auto* b = static_cast<SVlayout*>(eb);
    if (a->is2Dmode != b->is2Dmode) {
        zrerr().set("cannot interpolate a 2D and 3D layout!!\n");
        return;
    }
    // The mix covers the shapes, the depth and both region lists; solver settings and joint_method
    // stay those of this layout. An error stops the sequence, and the parts mixed by then remain
    // mixed.
    shapeGuide.SetToWeighted(a->shapeGuide, b->shapeGuide, w, true);
    if (zrerr()) return;
    depth = wgInterpolateParameter(a->depth, b->depth, w.defaultWeight);
    lhsRegions.SetToWeighted(a->lhsRegions, b->lhsRegions, w);
    if (!zrerr()) rhsRegions.SetToWeighted(a->rhsRegions, b->rhsRegions, w);
}

void SVlayout::getXYfield(wgVMProfile&, Vector<std::complex<double>>&, Vector<std::complex<double>>&,
                          zrRefPtr<WGuide>&, const Vector<std::complex<double>>&,
                          const Vector<std::complex<double>>&, int, double)
{
    CodeError("SVlayout::getXYfield", "wx/tessolan/svlayout", 1155);
}

// ------------------------------------------------------------ evaluation

void BuildSliceCrossSection(RWGuide& out, const wgSlabWG& slab, double h)
{
    // Turns a slab on its side: layer k becomes column k, as wide as the layer was thick and h
    // high. Layers of 2, 0.5 and 2 um with h = 1 give three columns 2, 0.5 and 2 um wide, each 1
    // um high. Whatever out held before is cleared.
    out.Clear();
    for (int k = 1; k <= slab.nLayers(); ++k) {
        zrRefPtr<wgSlabWG> one(new wgSlabWG);
        wgLayer layer = slab.layer(k);
        // The thickness must be read before size is overwritten with the height. The layer is a
        // copy, so the slab keeps its own thickness.
        const double t = layer.size.GetValue();
        layer.size = h;
        one->AppendLayer(layer);
        out.InsertSlice(k, one.get());
        zrParameter<double> w(t);
        out.SetSliceWidth(k, w);
    }
}

void SVlayout::CopyBCs(RWGuide& g) const
{
    g.lhsbc = shapeGuide.lhsbc;
    g.rhsbc = shapeGuide.rhsbc;
    g.botbc = shapeGuide.botbc;
    g.topbc = shapeGuide.topbc;
}

void SVintermediateWGEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    // The event does not always carry a checksum, hence the null tests. A new property of the
    // shapes or the window that affects the slices belongs in this sum, or a change of it would go
    // unnoticed.
    CheckSum* c = getEvtCsum(event);
    if (c && owner->Lambda() > 0) c->Append(owner->shapeGuide.GetCheckSum(5, owner->materbase));
    if (c) {
        // The window, its origin and the boundaries reach the slices too.
        c->Append(owner->shapeGuide.width.GetValue());
        c->Append(owner->shapeGuide.height.GetValue());
        for (const wgBCpars* bc :
             {&owner->shapeGuide.lhsbc, &owner->shapeGuide.rhsbc, &owner->shapeGuide.botbc, &owner->shapeGuide.topbc})
            c->Append(bc->GetCheckSum());
    }
}

void SVintermediateWGEvaluator::OnEvaluate()
{
    if (zrerr()) return;
    MWGuide& g = owner->intermediate;
    // The shift below is made on a clone, so the shapes the user edits keep their positions and
    // repeated evaluations do not add up.
    g.CloneFrom(owner->shapeGuide, nullptr, owner->GetNameSpace(), 0);
    if (zrerr()) return;
    const double dy = 0.5 * g.height.GetValue();
    for (int i = 1; i <= g.nShapes(); ++i) {
        MWGShape* s = g.GetShape(i);
        // Positions move up by half the window height: with a height of 4 um, a yposn of -1
        // becomes 1. Shapes with an alignment code outside 0 to 3 are not moved. Prepare comes
        // afterwards so that it works on the shifted positions.
        if (s->yalign >= 0 && s->yalign <= 3) s->yposn += dy;
    }
    g.Prepare(true, 0);
}

void SVlayoutStruct::OnDeclareChildren(DepTreeEvent& event)
{
    event.DeclareChild(&owner->intermediateEval);
    // The wavelength is handed over before the discretiser is declared, so that its part of the
    // dependency check already sees the current value.
    owner->discretiser.lambda = owner->Lambda();
    event.DeclareChild(&owner->discretiser);
    if (CheckSum* c = getEvtCsum(event)) {
        // The solver family decides whether slices are built at all, and the slice height goes
        // into every cross-section, so either one must cause a rebuild.
        c->Append(owner->SolverFamily());
        c->Append(owner->SliceHeight());
    }
}

void SVlayoutStruct::OnEvaluate() { owner->BuildStructure(); }

void SVlayout::BuildStructure()
{
    const int family = SolverFamily();
    // For any other solver family subs is left untouched.
    if (family == FAMILY_EIM || family == FAMILY_FDM) {
        svRunSignal run;
        subs.clear();
        // The partial products refer to elements by number and would be wrong for a new chain, so
        // they go together with it.
        leftPartials.clear();
        rightPartials.clear();
        const int n = discretised.nSlices();
        // The limit is checked after clearing, so a layout cut into too many slices is left
        // without elements rather than with outdated ones.
        if (n > MAX_SLICES) {
            zrerr().set("layout cut into %d slices, more than %d\n", n, int(MAX_SLICES));
            return;
        }
        SVWGsection* prev = nullptr;
        for (int i = 1; i <= n; ++i) {
            if (zrerr()) break;
            zrRefPtr<SVWGsection> s(new SVWGsection);
            zrRefPtr<RWGuide> g(new RWGuide);
            s->setParent(this);
            sfHandle.RegisterChild(s->sfHandle, std::to_string(i).c_str());
            RWGsliceData& slice = discretised.slice(i);
            if (!slice.slab) {
                CodeError("SVlayout::BuildStructure", "wx/tessolan/svlayout", __LINE__);
                break;
            }
            BuildSliceCrossSection(*g, *slice.slab, SliceHeight());
            // Boundaries are set while the guide is still private to this loop, before the section
            // gets it.
            CopyBCs(*g);
            s->SetWG(g.get());
            PushSettings(s.get());
            s->length.CopyFrom(GetNameSpace(), slice.width);
            // On an error the slice at hand is dropped, and those already in subs stay.
            if (zrerr()) break;
            subs.emplace_back(s.get());
            if (i > 1) {
                zrRefPtr<SVsimpleJoint> j(new SVsimpleJoint);
                j->setParent(this);
                j->SetLhsSection(prev);
                j->SetRhsSection(s.get());
                j->method = joint_method;
                // The section is already at the end of subs, so the joint is put in just before
                // it. Three slices grow as S1, then S1 J S2, then S1 J S2 J S3, which makes 2n - 1
                // elements for n slices. The pointer prev stays valid because subs holds a
                // reference to that section.
                subs.insert(subs.end() - 1, zrRefPtr<SVelement>(j.get()));
            }
            prev = s.get();
        }
    }
    ForceOneDimensional();
}

void SVlayout::PushSettings(SVsection* e)
{
    // Anything but a waveguide section is skipped, so callers may pass any section or null.
    if (!LayoutIsSection(e)) return;
    auto* s = static_cast<SVWGsection*>(e);
    // The dimension is forced before the copy, so that the slice receives the one-dimensional
    // settings and not those of a 3D layout.
    ForceOneDimensional();
    s->settings.SetSolverParms(settings.svp);
    s->settings.SetZidodParms(settings.mlp);
    s->settings.svp.SetParent(nullptr);
    s->settings.mlp.SetParent(nullptr);
    // In this family the layout's solver cannot serve a single slice, so the slice gets
    // effective-index settings built from the discretiser's options.
    if (SolverFamily() == FAMILY_FEM) {
        s->settings.svp.SetSolverId(6);
        EffIdx2SolverParms(s->settings.svp, 1, discretiser.opts);
    }
}

void SVlayoutNumericsEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    event.DeclareChild(&owner->structure);
    if (CheckSum* c = getEvtCsum(event)) {
        // For the FEM family only the solver id counts here, because PushSettings replaces the
        // slices' solver parameters with ones made from the discretiser's options.
        if (owner->SolverFamily() == SVlayout::FAMILY_FEM)
            c->Append(owner->settings.svp.solvid);
        else
            c->Append(owner->settings.svp.GetCheckSum());
        c->Append(owner->settings.mlp.mintefrac.GetValue());
        c->Append(owner->settings.mlp.maxtefrac.GetValue());
    }
}

void SVlayoutNumericsEvaluator::OnEvaluate()
{
    // This stage computes nothing; it only checks the TE limits. A pair passes if exactly one end
    // is open: 50 to 100 and 0 to 50 are accepted, while 0 to 100 and 20 to 60 raise a code error.
    // The 0 to 0 that SetMode2D sets passes as well.
    const int lo = owner->settings.mlp.mintefrac.GetValue(), hi = owner->settings.mlp.maxtefrac.GetValue();
    if (lo > hi) {
        CodeError("SVlayoutNumericsEvaluator::OnEvaluate", "wx/tessolan/svlayout", 267);
        return;
    }
    if (lo > 0 && hi >= 100) return;
    if (lo <= 0 && hi < 100) return;
    CodeError("SVlayoutNumericsEvaluator::OnEvaluate", "wx/tessolan/svlayout", 273);
}

void SVlayoutEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    event.DeclareChild(&owner->numerics);
    if (CheckSum* c = getEvtCsum(event)) {
        // The mode count, the range and the grid are summed here and not in the structure stage,
        // so changing them repeats the cascade without cutting the layout again.
        const wgZidodParms& m = owner->settings.mlp;
        c->Append(m.maxnmodes.GetValue());
        c->Append(m.evstart.GetValue());
        c->Append(m.evend.GetValue());
        c->Append(m.nx.GetValue());
        c->Append(m.ny.GetValue());
        c->Append(owner->joint_method);
        if (owner->SolverFamily() == SVlayout::FAMILY_FEM)
            c->Append(owner->settings.svp.solvid);
        else
            c->Append(owner->settings.svp.GetCheckSum());
        // The database enters by its file name only, and no database counts as an empty name.
        c->Append(owner->materbase ? owner->materbase->fileName.c_str() : "");
    }
}

void SVlayoutEvaluator::OnEvaluate()
{
    const SVUnsetOnError unset(*owner);
    owner->Cascade();
}

void SVlayout::Cascade()
{
    if (zrerr()) return;
    svRunSignal run;
    run.Progress(0);
    if (zrerr()) return;
    AnnounceEvaluation("SVlayout");
    if (SolverFamily() == FAMILY_FEM) {
        zrerr().set("FEprop option not available\n");
        return;
    }
    const int c = nSubElts();
    if (c == 0) {
        zrerr().set("internal discretisation failed\n");
        return;
    }
    ForceOneDimensional();
    // All sections are evaluated before the first joint, because a joint overlaps the modes of the
    // sections on both sides of it.
    for (auto& e : subs)
        if (LayoutIsSection(e.get())) {
            // The settings are pushed again although BuildStructure did so: a change of the mode
            // settings does not rebuild the slices, and they would otherwise be solved with old
            // values.
            PushSettings(static_cast<SVsection*>(e.get()));
            e->GetEvaluator()->Update(nullptr);
            if (zrerr()) return;
        }
    for (int i = 1; i <= c; ++i) {
        SVelement* e = SubElt(i);
        if (!LayoutIsJoint(e)) continue;
        // The method is refreshed for the same reason, since joint_method is not part of the
        // structure's checksum.
        static_cast<SVsimpleJoint*>(e)->method = joint_method;
        e->GetEvaluator()->Update(nullptr);
        if (zrerr()) return;
        run.Progress(double(i) / c);
        if (zrerr()) return;
    }
    leftPartials.clear();
    rightPartials.clear();
    // A single slice has no joint, and its matrix is the result.
    if (c == 1) {
        smat = SubElt(1)->smat;
        if (wgDebugLevel & 0x80) LogMatrix(smat.lr, "tr.Tl");
        return;
    }
    // Entry i holds the product of elements 1 to i + 2. With c = 5 the three entries cover
    // elements 1-2, 1-3 and 1-4, and whole is the last of them combined with element 5. The
    // products are built in a local vector, so an error halfway leaves no half-filled list in the
    // layout.
    std::vector<wgTRmatrix> left(size_t(c - 2));
    wgTRmatrix whole;
    if (c == 2) {
        CombineTR(whole, SubElt(1)->smat, SubElt(2)->smat);
    } else {
        CombineTR(left[0], SubElt(1)->smat, SubElt(2)->smat);
        for (int i = 3; i <= c - 1 && !zrerr(); ++i) CombineTR(left[size_t(i - 2)], left[size_t(i - 3)], SubElt(i)->smat);
        if (!zrerr()) CombineTR(whole, left[size_t(c - 3)], SubElt(c)->smat);
    }
    if (zrerr()) return;
    // Matrix and partial products are replaced together, after the last error check. The
    // right-hand products stay empty until GetTR2 asks for them.
    smat = whole;
    leftPartials.swap(left);
    RaisePropChanged(getEventNode());
}

int SVlayout::CountElts() { return SolverFamily() == FAMILY_FEM ? 1 : nSubElts(); }

void SVlayout::GetTR1(wgTRmatrix& out, int n)
{
    if (SolverFamily() == FAMILY_FEM) {
        SVelement::GetTR1(out, n);
        return;
    }
    const int c = nSubElts();
    if (n == 1) {
        // Before the first element nothing has been crossed, so the answer is an identity sized by
        // the columns of lr.
        out.SetIdentity(smat.lr.get_cols(), smat.lr.get_cols());
        return;
    }
    if (n < 1) {
        CodeError("SVlayout::GetTR1 1", "wx/tessolan/svlayout", 802);
        return;
    }
    // Position n means that n - 1 elements lie to the left. With c = 5, n = 3 gives elements 1 and
    // 2 combined with the start of element 3; n = 6 gives the whole matrix, and n = 7 is an error.
    const int k = std::min(c, n - 1);
    if (k == c) {
        if (n == c + 1)
            out = smat;
        else
            CodeError("SVlayout::GetTR1 2", "wx/tessolan/svlayout", 818);
        return;
    }
    wgTRmatrix t;
    // The next element contributes its record for its own position 1, which is then joined to the
    // right of the elements already passed.
    SubElt(k + 1)->GetTR1(t, 1);
    if (zrerr()) return;
    if (k == 0)
        out = t;
    else if (k == 1)
        CombineTR(out, SubElt(1)->smat, t);
    else if (size_t(k - 2) < leftPartials.size())
        CombineTR(out, Left(k), t);
    else
        CodeError("SVlayout::GetTR1 3", "wx/tessolan/svlayout", __LINE__);
}

void SVlayout::GetTR2(wgTRmatrix& out, int n)
{
    if (SolverFamily() == FAMILY_FEM) {
        SVelement::GetTR2(out, n);
        return;
    }
    const int c = nSubElts();
    if (n == 1) {
        out = smat;
        return;
    }
    if (n < 1) {
        CodeError("SVlayout::GetTR2 1", "wx/tessolan/svlayout", 850);
        return;
    }
    const int k = std::min(c, n - 1);
    // Mirrors GetTR1 and covers what lies right of position n. A position at the start of an
    // element is turned into the one behind the last part of the element before it. With c = 5, n
    // = 3 first gives a = 3 and m = 1, then a = 2 and m = CountElts + 1, so the result is the end
    // of element 2 followed by elements 3 to 5.
    int a = k + 1, m = n - k;
    if (m == 1) {
        a = a - 1;
        m = (a >= 1 ? SubElt(a)->CountElts() : 0) + 1;
    }
    if (a == c + 1 || a < 1) {
        CodeError("SVlayout::GetTR2 2", "wx/tessolan/svlayout", 874);
        return;
    }
    wgTRmatrix t;
    SubElt(a)->GetTR2(t, m);
    if (zrerr()) return;
    if (a == c) {
        out = t;
        return;
    }
    if (a == c - 1) {
        CombineTR(out, t, SubElt(c)->smat);
        return;
    }
    // The products from the right are made on demand. Right(j) covers elements j to c, for j from
    // 2 to c - 1, and the last pair is computed first because the others build on it. This point
    // is reached only with a <= c - 2, so there are at least three elements.
    if (rightPartials.size() != size_t(std::max(c - 2, 0))) {
        rightPartials.assign(size_t(c - 2), wgTRmatrix());
        CombineTR(Right(c - 1), SubElt(c - 1)->smat, SubElt(c)->smat);
    }
    // A slot without columns has not been computed yet, so a later call fills only what is
    // missing. With c = 5 and a = 1 this makes Right(3) and then Right(2); a following call with a
    // = 2 finds Right(3) ready.
    for (int j = c - 2; j >= a + 1 && !zrerr(); --j)
        if (!Right(j).lr.get_cols()) CombineTR(Right(j), SubElt(j)->smat, Right(j + 1));
    if (!zrerr()) CombineTR(out, t, Right(a + 1));
}

SVeltLocation SVlayout::LocateZ(double z, bool deep)
{
    // The shallow search treats the layout as one element and is left to the base class.
    if (!deep) return SVelement::LocateZ(z, deep);
    SVeltLocation r;
    double s = 0;
    int p = 0;
    for (int i = 1; i <= nSubElts(); ++i) {
        if (i > 1) {
            ++p;
            s += SubElt(i - 1)->GetLength();
        }
        // Each element is asked with a position counted from its own start, and its answer is
        // shifted back. With lengths 10, 0 and 5 um, z = 12 reaches the third element as 2, and
        // the index it returns is raised by 2 and its start by 10. On a border the first element
        // to accept the position wins. If none does, the result has a null elt.
        r = SubElt(i)->LocateZ(z - s, deep);
        if (r.elt) {
            r.eltIndex += p;
            r.zStart += s;
            return r;
        }
    }
    return r;
}

double SVlayout::GetWGSize(double& w, double& h)
{
    double gw = 0, gh = 0;
    // Seen along the direction of propagation, a slice is as wide as the drawing is high. The
    // drawing's own width is the layout's length and is dropped here.
    shapeGuide.GetSize(gw, gh);
    w = gh;
    h = SliceHeight();
    return h;
}

wgEVlistImpl* SVlayout::getLhsEVlist()
{
    // The slices may be outdated or not built yet, so the structure is updated before subs is
    // read. The settings are then pushed so that the list belongs to the layout's current values.
    // The result is null when there is no waveguide section at this end.
    structure.Update(nullptr);
    if (subs.empty() || !LayoutIsSection(subs.front().get())) return nullptr;
    auto* s = static_cast<SVsection*>(subs.front().get());
    PushSettings(s);
    return s->getLhsEVlist();
}

wgEVlistImpl* SVlayout::getRhsEVlist()
{
    structure.Update(nullptr);
    if (subs.empty() || !LayoutIsSection(subs.back().get())) return nullptr;
    auto* s = static_cast<SVsection*>(subs.back().get());
    PushSettings(s);
    return s->getRhsEVlist();
}

zrRefPtr<WGuide> SVlayout::GetWG(double f)
{
    structure.Update(nullptr);
    if (zrerr() == ZRERR_CANCEL) return zrRefPtr<WGuide>();
    // Inside the layout, or when no elements were built, the cross-section is made directly from
    // the discretised slices. At the ends the guide comes from the first or last element.
    if ((f > 0 && f < 1) || subs.empty()) {
        const int n = discretised.nSlices();
        if (n == 0) {
            // Nothing to cut a cross-section from: the reason replaces
            // whatever the discretiser reported.
            if (zrerr() != ZRERR_CANCEL) {
                zrerr().reset();
                zrerr().set("internal discretisation failed\n");
            }
            return zrRefPtr<WGuide>();
        }
        const double z = f * GetLength();
        int pick = n;
        double end = 0;
        for (int i = 1; i <= n; ++i) {
            end += discretised.slice(i).width.GetValue();
            // The first slice whose end reaches z is taken, so a border belongs to the slice on
            // its left. With widths 4 and 6, f = 0.4 gives z = 4 and picks slice 1. If rounding
            // puts z beyond the summed widths, pick stays at the last slice.
            if (end >= z) {
                pick = i;
                break;
            }
        }
        zrRefPtr<RWGuide> g(new RWGuide);
        if (discretised.slice(pick).slab) BuildSliceCrossSection(*g, *discretised.slice(pick).slab, SliceHeight());
        if (zrerr() == ZRERR_CANCEL) return zrRefPtr<WGuide>(g.get());
        // Ordinary errors are dropped and the guide is returned as far as it was built. A cancel
        // or a code error is kept for the caller.
        if (zrerr() && zrerr() != ZRERR_CODE) zrerr().reset();
        CopyBCs(*g);
        if (Lambda() > 0) {
            g->Prepare(Lambda(), materbase);
            if (zrerr() && zrerr() != ZRERR_CANCEL && zrerr() != ZRERR_CODE) zrerr().reset();
        }
        return zrRefPtr<WGuide>(g.get());
    }
    auto* s = static_cast<SVsection*>((f == 0 ? subs.front() : subs.back()).get());
    // Only the wavelength is brought up to date here, not the full settings as PushSettings would
    // do.
    if (LayoutIsSection(s)) static_cast<SVWGsection*>(s)->settings.svp.lambda.CopyFrom(GetNameSpace(),
                                                                                        settings.svp.lambda);
    return s->GetWG(f == 0 ? 0.0 : 1.0);
}

zrRefPtr<WGuide> SVlayout::GetPreparedWG(double f)
{
    // In contrast to GetWG, the guide is taken from the elements at interior positions too, and
    // without elements the result is empty.
    structure.Update(nullptr);
    zrRefPtr<WGuide> g;
    const int c = nSubElts();
    if (c == 0) return g;
    if (f <= 0) {
        g = static_cast<SVsection*>(subs.front().get())->GetWG(0.0);
    } else if (f >= 1) {
        g = static_cast<SVsection*>(subs.back().get())->GetWG(1.0);
    } else {
        const double L = GetLength(), z = f * L;
        double start = 0;
        for (int i = 1; i <= c; ++i) {
            SVelement* e = SubElt(i);
            const double len = e->GetLength();
            // The length test skips elements of zero length and avoids a division by zero in the
            // relative position. With lengths 4, 0 and 6 and f = 0.7, z is 7 and the third element
            // is asked at (7 - 4)/6 = 0.5. If no element reaches z, the result stays empty.
            if (start + len >= z && len > 0 && e->IsKindOf(SVsection::getStaticClassInfo())) {
                g = static_cast<SVsection*>(e)->GetWG((z - start) / len);
                break;
            }
            start += len;
        }
    }
    // Without a positive wavelength the guide is returned unprepared.
    if (g && Lambda() > 0) {
        g->Prepare(Lambda(), materbase);
        if (zrerr() && zrerr() != ZRERR_CANCEL && zrerr() != ZRERR_CODE) zrerr().reset();
    }
    return g;
}
