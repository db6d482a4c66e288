/*
 * Works out the lateral band a path covers at a position along its section, and stores, saves,
 * reads and publishes such paths and the list that owns them. The two kind fields decide which
 * parameters count; GetEdges and AppendCheckSum both branch on them, so a new kind has to be added
 * to both. WriteTB and ReadTB depend on the same fixed order of six lines. Parameters evaluate in
 * the name space of the owning section, which is why copies and reads pass PathNameSpace along.
 * Commands change the data first and then raise a change event on the owner.
 */
#include "tessolan/propagation/svpath.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "tessolan/propagation/svplanar.h"
#include "tessolan/waveguides/wgtext.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo SVPath::cinfo_SVPath("SVPath", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo SVPathList::cinfo_SVPathList("SVPathList", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
const TBlockSig SVPath::tbSig = {"SVPath", 1, 0};

namespace {

ZRCommandElt PathNoValue() { return ZRCommandElt(); }

void PublishPathParm(ZRObject* o, const char* name, zrParameter<double>& p, const char* help)
{
    PublishContainerParameter<double> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// The expression text of p as the path block writes it between quotes: a
// plain value as its number, so that it reads back as the same value.
// The text an expression is saved as: an empty one (a command may set it)
// is written as the "0" the reader makes of empty quotes, so that the first
// save already says what every later one will.
std::string PathExprText(const zrParameter<double>& p)
{
    // The test looks at the trimmed text but the untrimmed text is returned: an expression of
    // blanks gives "0", while " 2*Z " keeps its spaces.
    const std::string t = p.GetExpression().Chars();
    return wgTrimmed(t.c_str()).empty() ? std::string("0") : t;
}

// The part of line before its trailing comment (outside double quotes).
std::string PathBody(const std::string& line)
{
    // Flips at each double quote, so a double slash inside an expression is not taken for a
    // comment: "a//b" // note is cut after the second quote and the blank that follows it.
    bool quoted = false;
    // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap round for an
    // empty line. The same bound keeps line[i + 1] in range.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && line[i] == '/' && line[i + 1] == '/') return line.substr(0, i);
    }
    return line;
}

void RaiseOnOwner(SVPlanarSection* s)
{
    // A path or list may be built without an owner; its commands then still change the data, with
    // nobody to notify.
    if (s) RaisePropChanged(s->getEventNode());
}

// A command that sets one of the path's expressions stores the text as an
// assignment to the field does, by the same rule, so that it takes no more
// than the assignment would; a refusal names the command and the text.
ZRCommandElt SetPathExpression(SVPath* p, ZRCommandArgList& a, zrParameter<double> SVPath::*target,
                               const char* field, const char* command)
{
    // The argument is copied out and the error state tested before the path is touched, so a bad
    // argument leaves the expression as it was.
    const ZRString e(static_cast<const char*>(a[1]));
    if (zrerr()) return PathNoValue();
    // The field is found under its published name, so field must match the name OnPublish gives
    // it, and target must point to the same parameter: the two branches below reach it in these
    // two different ways.
    ZRCommandElt f = p->getPublishedElt(field, false);
    if (zrerr()) return PathNoValue();
    // An empty expression is the path's 0, and saved so.
    if (wgTrimmed(e.Chars()).empty()) {
        (p->*target).SetExpression(p->PathNameSpace(), e);
    } else {
        p->SetParam(f, e.Chars(), command);
    }
    // A refused text raises no event, since nothing that depends on the path has changed.
    if (!zrerr()) RaiseOnOwner(p->getOwner());
    return PathNoValue();
}

}  // namespace

// ------------------------------------------------------------ SVPath


SVPath::SVPath(SVPlanarSection* o) : owner(o)
{
    // Null when there is no owner, or when the owner has no path name space. OnPublish sets the
    // space again if one exists by then.
    zrNameSpace* ns = PathNameSpace();
    SetNameSpace(ns);
    growlayer.SetNameSpace(ns);
    for (zrParameter<double>* p : {&offsetL, &widthL, &offsetR, &widthR, &offsetfn, &widthfn}) *p = 0.0;
    depth.SetExpression(ns, "0");
    growthickness.SetExpression(ns, "0");
}

zrClassInfo* SVPath::getClassInfo() const { return &cinfo_SVPath; }
SVPath::~SVPath() = default;

zrNameSpace* SVPath::PathNameSpace() const { return owner ? owner->PathNameSpace() : nullptr; }

// An arc width describes the whole band by itself and returns early, without looking at
// offsettype. For the other kinds the width c and the centre e are found independently and joined
// at the end, so a linear width can go with a constant offset, for instance.
void SVPath::GetEdges(double z, bool mirror, double& left, double& right) const
{
    if (widthtype == SVPATH_ARC) {
        // A band of width w along a circle of radius R about (X, Zc): at z
        // the half on the side of X towards x = 0, or for the image the half
        // beyond X.
        const double L = owner ? owner->GetLength() : 0.0;
        const double R = std::abs(widthR.GetValue()), w = widthL.GetValue();
        const double X = offsetL.GetValue(), Zc = offsetR.GetValue();
        // z and Zc are fractions of the section, so their difference is scaled by the length
        // before it is set against R and w. Without an owner L is 0 and the arc has the same edges
        // at each z.
        const double dz = (z - Zc) * L;
        // The squared half chords of the two circles of radius R - w / 2 and R + w / 2 at distance
        // dz from the centre. With X = -10, R = 10, w = 2 and dz = 0 they are 81 and 121, so the
        // band runs from -10 + 9 = -1 to -10 + 11 = 1; its image runs from -21 to -19.
        const double inner = (R - w / 2) * (R - w / 2) - dz * dz;
        const double outer = (R + w / 2) * (R + w / 2) - dz * dz;
        // The sign picks the half of the circle. A centre at negative or zero X uses the half to
        // its right, one at positive X the half to its left, and mirror turns either round.
        double s = mirror ? -1.0 : 1.0;
        if (X > 0) s = -s;
        // A negative value means that z lies beyond that circle, where a square root would give
        // NaN. The edge then stays at X: past the inner circle alone the band reaches up to the
        // centre line, past both it has no width.
        left = inner >= 0 ? X + s * std::sqrt(inner) : X;
        right = outer >= 0 ? X + s * std::sqrt(outer) : X;
        // With s = -1 the outer circle gives the smaller x, so the two edges change places.
        if (left > right) std::swap(left, right);
        return;
    }
    double c = 0, e = 0;
    // Rises from 0 at z = 0 to 1 at z = 1 with zero slope at both ends, passing 0.5 in the middle;
    // at z = 0.25 it is about 0.146. The sfunc kinds use it where the linear ones use z.
    const double sfrac = 0.5 * (1 - std::cos(M_PI * z));
    switch (widthtype) {
        case SVPATH_CONST:
            c = widthL.GetValue();
            break;
        case SVPATH_LINEAR:
            // For example widthL = 2 and widthR = 4 at z = 0.25 give 4 * 0.25 + 2 * 0.75 = 2.5.
            c = widthR.GetValue() * z + widthL.GetValue() * (1 - z);
            break;
        case SVPATH_FUNCTION:
            // No z is passed in: the function sees the Z its name space holds, so the caller has
            // to set that position before the call.
            c = widthfn.GetValue();
            break;
        case SVPATH_SFUNC:
            c = widthL.GetValue() + (widthR.GetValue() - widthL.GetValue()) * sfrac;
            break;
        default:
            c = 0;
    }
    switch (offsettype) {
        case SVPATH_CONST:
            e = offsetL.GetValue();
            break;
        case SVPATH_LINEAR:
            e = offsetR.GetValue() * z + offsetL.GetValue() * (1 - z);
            break;
        case SVPATH_FUNCTION:
            e = offsetfn.GetValue();
            break;
        case SVPATH_SFUNC:
            e = offsetL.GetValue() + (offsetR.GetValue() - offsetL.GetValue()) * sfrac;
            break;
        // An arc offset without an arc width ends here as well and leaves the band centred on x =
        // 0.
        default:
            e = 0;
    }
    left = e - c / 2;
    right = e + c / 2;
    // Reflection about x = 0 also swaps the roles of the edges: a band from 1 to 3 becomes -3 to
    // -1. The old left is kept in l because it is overwritten before it is needed.
    if (mirror) {
        const double l = left;
        left = -right;
        right = -l;
    }
}

void SVPath::CopyFrom(const SVPath& o)
{
    if (&o == this) return;
    zrNameSpace* ns = PathNameSpace();
    widthtype = o.widthtype;
    offsettype = o.offsettype;
    etchgrowtype = o.etchgrowtype;
    ismirrored = o.ismirrored;
    // The two arrays are matched by position, so a parameter added to one must be added at the
    // same place in the other, and the loop bound of 8 raised with them.
    zrParameter<double>* mine[] = {&offsetL, &widthL, &offsetR, &widthR, &offsetfn, &widthfn, &depth, &growthickness};
    const zrParameter<double>* theirs[] = {&o.offsetL,  &o.widthL,  &o.offsetR, &o.widthR,
                                           &o.offsetfn, &o.widthfn, &o.depth,   &o.growthickness};
    for (int i = 0; i < 8; ++i) mine[i]->CopyFrom(ns, *theirs[i]);
    growlayer = o.growlayer;
    // Done after the plain assignment because this copy is given ns, the name space of this path,
    // which the assignment knows nothing of.
    growlayer.CopyFrom(ns, o.growlayer);
}

// Takes in just the parameters that the current kinds make use of, so that editing an idle one,
// such as widthR of a constant width, does not change the sum.
void SVPath::AppendCheckSum(CheckSum& c) const
{
    c.Append(ismirrored);
    // The section's length enters the band through dz for an arc alone; the other kinds work on
    // the fraction z.
    if (widthtype == SVPATH_ARC) c.Append(owner ? owner->GetLength() : 0.0);
    switch (widthtype) {
        case SVPATH_CONST:
            widthL.AppendCheckSum(c);
            break;
        case SVPATH_LINEAR:
        case SVPATH_SFUNC:
        case SVPATH_ARC:
            widthL.AppendCheckSum(c);
            widthR.AppendCheckSum(c);
            break;
        // Serves SVPATH_FUNCTION, and an unlisted kind too.
        default:
            widthfn.AppendCheckSum(c);
    }
    switch (offsettype) {
        case SVPATH_CONST:
            offsetL.AppendCheckSum(c);
            break;
        case SVPATH_LINEAR:
        case SVPATH_SFUNC:
        case SVPATH_ARC:
            offsetL.AppendCheckSum(c);
            offsetR.AppendCheckSum(c);
            break;
        default:
            offsetfn.AppendCheckSum(c);
    }
    c.Append(depth.GetValue());
    // Thickness and material matter to a grown layer alone; for an etch path they can be edited
    // without changing the sum.
    if (etchgrowtype == SVPATH_GROW) {
        c.Append(growthickness.GetValue());
        c.Append(growlayer.GetCheckSum(1));
    }
    // The kinds decide which parameters count; they count themselves.
    c.Append(widthtype);
    c.Append(offsettype);
    c.Append(etchgrowtype);
}

// The order of the lines is the format: ReadTB takes them by position and does not look at the
// trailing comments. All four expressions go through PathExprText and wgQuote, so a blank in a
// function does not split its field.
void SVPath::WriteTB(TextBlock& block) const
{
    block.StartWrite(tbSig, "");
    block.writeline("%d %d // isMirrored etchGrowType\n", ismirrored ? 1 : 0, etchgrowtype);
    block.writeline("%d %s %s %s // widthType widthL widthR \"widthFn\"\n", widthtype, widthL.Write().Chars(),
                    widthR.Write().Chars(), wgQuote(PathExprText(widthfn).c_str()).c_str());
    block.writeline("%d %s %s %s // offsetType offsetL offsetR \"offsetFn\"\n", offsettype, offsetL.Write().Chars(),
                    offsetR.Write().Chars(), wgQuote(PathExprText(offsetfn).c_str()).c_str());
    block.writeline("%s // \"depth\"\n", wgQuote(PathExprText(depth).c_str()).c_str());
    block.writeline("%s // \"growThickness\"\n", wgQuote(PathExprText(growthickness).c_str()).c_str());
    ZRString material;
    growlayer.WriteMaterial(material);
    block.writeline("%s // one of a) {rix alpha} b) {anirix anialpha} c) matname(mx,my)\n", material.Chars());
    block.EndWrite();
}

bool SVPath::ReadTypeLine(const char* line, int& type, zrParameter<double>& l, zrParameter<double>& r,
                          zrParameter<double>& fn)
{
    zrNameSpace* ns = PathNameSpace();
    // The comment is cut off first, because the check at the end of this method accepts nothing
    // after the quoted function. Each Read below takes its field off the front of rest.
    ZRString rest(PathBody(line).c_str());
    int t = 0;
    if (!zrParameter<int>::Read(t, rest)) return false;
    // Each field there (an absent one is no undefined one), the function
    // quoted, and nothing after it.
    zrParameter<double> pl, pr;
    // Both numbers go into locals. The path's own fields are assigned once the whole line has been
    // accepted, so a bad line leaves type and parameters as they were.
    if (wgLineEnds(rest.Chars()) || !pl.Read(ns, rest) || wgLineEnds(rest.Chars()) || !pr.Read(ns, rest))
        return false;
    std::string expr;
    const char* after = nullptr;
    if (!wgUnquote(rest.Chars(), expr, &after) || !wgLineEnds(after)) return false;
    // Empty quotes stand for 0, which PathExprText writes back as "0".
    if (wgTrimmed(expr.c_str()).empty()) expr = "0";
    type = t;
    l.CopyFrom(ns, pl);
    r.CopyFrom(ns, pr);
    fn.SetExpression(ns, ZRString(expr.c_str()));
    return true;
}

void SVPath::ReadQuotedExpression(const char* line, zrParameter<double>& p)
{
    std::string expr;
    const char* after = nullptr;
    if (!wgUnquote(line, expr, &after) || !wgLineEnds(after)) {
        // The expression keeps what it held.
        SyntaxErr("syntax error in line:\n%s\n", line);
        return;
    }
    if (wgTrimmed(expr.c_str()).empty()) expr = "0";
    p.SetExpression(PathNameSpace(), ZRString(expr.c_str()));
}

bool SVPath::ReadTB(TextBlock& block)
{
    // The signature is passed with the exact-version flag set; on a mismatch false is returned and
    // the path keeps its values.
    if (!block.StartRead(tbSig, true)) return false;
    std::string line;
    // Hands out one trimmed line per call and false once the block is used up. Each step below is
    // guarded by it, so a short block leaves the remaining fields unchanged without an error.
    auto next = [&]() -> bool {
        if (block.EOB()) return false;
        const char* l = block.gets();
        if (!l) return false;
        line = wgTrimmed(l);
        return true;
    };
    if (next()) {
        int m = 0, eg = 0;
        const char* rest = line.c_str();
        if (zrReadIntField(rest, "isMirrored", -2147483647, 2147483647, m, &rest) &&
            zrReadIntField(rest, "etchGrowType", -2147483647, 2147483647, eg, &rest) && wgLineEnds(rest)) {
            // Any number other than 1 reads as not mirrored, while the grow type is kept as it
            // stands, unknown values included.
            ismirrored = m == 1;
            etchgrowtype = eg;
        } else {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            SyntaxErr("format required: isMirrored etchGrowType\n");
        }
    }
    if (next() && !ReadTypeLine(line.c_str(), widthtype, widthL, widthR, widthfn)) {
        SyntaxErr("syntax error in line:\n%s\n", line.c_str());
        SyntaxErr("format required: widthType widthL widthR \"widthFn\"\n");
    }
    if (next() && !ReadTypeLine(line.c_str(), offsettype, offsetL, offsetR, offsetfn)) {
        SyntaxErr("syntax error in line:\n%s\n", line.c_str());
        SyntaxErr("format required: offsetType offsetL offsetR \"offsetFn\"\n");
    }
    if (next()) ReadQuotedExpression(line.c_str(), depth);
    if (next()) ReadQuotedExpression(line.c_str(), growthickness);
    if (next()) {
        // The material reader reports in used how many characters it took; whatever follows them
        // has to be blank, or the line is reported.
        const std::string body = wgTrimmed(PathBody(line).c_str());
        int used = 0;
        if (!growlayer.ReadMaterial(PathNameSpace(), body.c_str(), used) || !wgLineEnds(body.c_str() + used))
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
    }
    block.EndRead();
    return true;
}

void SVPath::OnPublish()
{
    // The space is fetched again at publishing time. When there is none, the parameters keep the
    // one they had.
    zrNameSpace* ns = PathNameSpace();
    if (ns) {
        SetNameSpace(ns);
        growlayer.SetNameSpace(ns);
    }
    PublishVar("ismirrored", ismirrored, "0=not mirrored,1=mirrored", false);
    PublishVar("widthtype", widthtype, "0=const,1=linear,2=general func(z),3=sfunc,4=arc", false);
    PublishPathParm(this, "widthL", widthL, "[um] lhs width (types 0,1,3)");
    PublishPathParm(this, "widthR", widthR, "[um] rhs width (types 1,3); arc radius (type 4)");
    PublishPathParm(this, "widthfn", widthfn, "[um] width(z) function (type 2)");
    PublishVar("offsettype", offsettype, "0=const,1=linear,2=general func(z),3=sfunc,4=arc", false);
    PublishPathParm(this, "offsetL", offsetL, "[um] lhs offset (types 0,1,3); arc centre x (type 4)");
    PublishPathParm(this, "offsetR", offsetR,
                    "[um] rhs offset (types 1,3); arc centre position along the section as a fraction (type 4)");
    PublishPathParm(this, "offsetfn", offsetfn, "[um] offset(z) function (type 2)");
    PublishVar("etchgrowtype", etchgrowtype, "0=etch,1=grow", false);
    PublishPathParm(this, "depth", depth, "[um] etch depth or depth of grow-layer bottom");
    PublishPathParm(this, "growthickness", growthickness, "[um] grow thickness");
    PublishVar("growlayer", growlayer, "", false, nullptr);
    // The four commands repeat what assigning to the field does. They share SetPathExpression, so
    // their texts pass the same checks as an assignment.
    zrPublishCommand(this, "setwidthfn", "(redundant)",
                     [](SVPath* p, ZRCommandArgList& a) { return SetPathExpression(p, a, &SVPath::widthfn, "widthfn", "setwidthfn"); });
    zrPublishCommand(this, "setoffsetfn", "(redundant)", [](SVPath* p, ZRCommandArgList& a) {
        return SetPathExpression(p, a, &SVPath::offsetfn, "offsetfn", "setoffsetfn");
    });
    zrPublishCommand(this, "setetchdepthfn", "(redundant)", [](SVPath* p, ZRCommandArgList& a) {
        return SetPathExpression(p, a, &SVPath::depth, "depth", "setetchdepthfn");
    });
    zrPublishCommand(this, "setgrowthicknessfn", "(redundant)", [](SVPath* p, ZRCommandArgList& a) {
        return SetPathExpression(p, a, &SVPath::growthickness, "growthickness", "setgrowthicknessfn");
    });
    ZRObject::OnPublish();
}

// ------------------------------------------------------------ SVPathList

SVPathList::SVPathList(SVPlanarSection* o) : owner(o) {}
zrClassInfo* SVPathList::getClassInfo() const { return &cinfo_SVPathList; }
SVPathList::~SVPathList() { clear(); }

SVPath* SVPathList::path(int i) const { return i >= 1 && i <= paths.size() ? paths[i] : nullptr; }

// The copy is complete before the list is touched, so p may be a path of this very list. The copy
// is built with this list's owner and evaluates in that owner's name space, whatever section p
// came from.
bool SVPathList::insert(int i, const SVPath& p)
{
    if (i < 1 || i > paths.size() + 1) return false;
    SVPath* made = new SVPath(owner);
    made->CopyFrom(p);
    paths.insert(i, made);
    return true;
}

void SVPathList::remove(int i)
{
    if (i < 1 || i > paths.size()) return;
    // The list holds bare pointers, so the path has to be deleted before its entry is erased;
    // erasing alone would leak it.
    delete paths[i];
    paths.erase(i);
}

// Removes from the end, so no remaining entries have to move up.
void SVPathList::clear()
{
    while (paths.size() > 0) remove(paths.size());
}

void SVPathList::CopyFrom(const SVPathList& other)
{
    // Without this test clear() would delete the paths about to be copied.
    if (&other == this) return;
    clear();
    for (int i = 1; i <= other.count(); ++i) append(*other.path(i));
}

SVPathList& SVPathList::operator=(const SVPathList& other)
{
    // The owner is not assigned: the list stays with its section and takes over the paths alone.
    CopyFrom(other);
    return *this;
}

void SVPathList::OnPublish()
{
    {
        PublishContainerListRef<SVPath> c(paths);
        PublishObj("list", c, "list of paths", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // Publishing needs a variable to refer to, and the count is computed, so it is stored here on
    // each publishing.
    sizeShown = count();
    PublishVar("size", sizeShown, "number of paths", true);
    zrPublishCommand(this, "addpath", "(idx): insert new path at position idx in path list",
                     [](SVPathList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         const int idx = a[1];
                         if (zrerr()) return PathNoValue();
                         // One past the end is allowed and appends: with 3 paths, idx may be 1 to
                         // 4. For deletepath the limit is the count itself.
                         if (idx < 1 || idx > l->count() + 1) {
                             zrerr().set("addpath: path index out of range");
                             return PathNoValue();
                         }
                         // A local is enough, because insert stores its own copy. The width is set
                         // to 1 at both ends, since a default path has width 0 and would cover
                         // nothing.
                         SVPath fresh(l->getOwner());
                         fresh.widthL = 1.0;
                         fresh.widthR = 1.0;
                         l->insert(idx, fresh);
                         RaiseOnOwner(l->getOwner());
                         return PathNoValue();
                     });
    zrPublishCommand(this, "deletepath", "(idx): delete path at position idx in path list",
                     [](SVPathList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         const int idx = a[1];
                         if (zrerr()) return PathNoValue();
                         if (idx < 1 || idx > l->count()) {
                             zrerr().set("deletepath: path index out of range");
                             return PathNoValue();
                         }
                         l->remove(idx);
                         RaiseOnOwner(l->getOwner());
                         return PathNoValue();
                     });
    ZRObject::OnPublish();
}
