/*
 * Holds a waveguide cross-section as an ordered list of shapes in a window, places them, finds the
 * material at a point, and reads and writes the whole as a text block. List indices start at 1 and
 * shape 1 lies on top: point queries scan upwards from 1 and stop at the first opaque hit, while
 * positioning runs from the last shape to the first, because a shape may be aligned to the box of
 * the one after it. Published positions become placements only in Prepare(true, 0), so reading,
 * copying and weighting end with it. Prepare(l, materials) stores the wavelength and material base
 * that GetRegionAt uses later. GetRegionAt keeps its boxes in the caller's work space until
 * FreeWorkSpace deletes them.
 */
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgtext.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"

namespace {

// Creators handed to the class infos below.
ZRObject* MakeMWGuide() { return new MWGuide; }
ZRObject* MakeMWGuideNode() { return new MWGuideNode; }

constexpr double kPi = 3.14159265358979323846;

// Plain comparisons depend on no locale and accept negative char values, which isspace does not.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Stops at the terminating null too, since that is no blank.
void SkipBlanks(const char*& p)
{
    while (IsBlank(*p)) ++p;
}

std::string Trimmed(const char* s)
{
    // A null pointer counts as empty text, and text of blanks alone gives an empty string.
    std::string t(s ? s : "");
    size_t b = 0;
    while (b < t.size() && IsBlank(t[b])) ++b;
    size_t e = t.size();
    while (e > b && IsBlank(t[e - 1])) --e;
    return t.substr(b, e - b);
}

// The index found is stored as the code itself (transparencymode, profiletype), so the keyword
// tables must keep the order of the MWG_ enums. Case is ignored; -1 means no match.
int FindNoCase(const char* const* names, const std::string& s)
{
    for (int i = 0; names[i]; ++i)
        if (strcasecmp(names[i], s.c_str()) == 0) return i;
    return -1;
}

// Reads a whole number at p within lo to hi. On failure neither p nor v changes. Only the leading
// digits are taken: "12 7" gives 12 and leaves p at " 7".
bool ReadInt(const char*& p, int& v, long lo, long hi)
{
    SkipBlanks(p);
    char* end = nullptr;
    const long l = std::strtol(p, &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX or LONG_MIN, which the bounds
    // given by the callers here refuse as well.
    if (end == p || l < lo || l > hi) return false;
    v = int(l);
    p = end;
    return true;
}

bool ReadPar(zrNameSpace* ns, const char*& p, zrParameter<double>& out)
{
    // Nothing left to read is a failure, so a missing field is never taken for a zero.
    SkipBlanks(p);
    if (!*p) return false;
    ZRString t(p);
    const size_t before = std::strlen(t.Chars());
    if (!out.Read(ns, t)) return false;
    // Read shortens t by what it consumed, and the difference of the lengths moves p on: when 4 of
    // 7 characters remain, p advances by 3. After a failure p stays behind the blanks.
    p += before - std::strlen(t.Chars());
    return true;
}

// The region's explicit index/loss, or its material text.
std::string MaterialContent(const MWGShape& s)
{
    // A named material comes first: when there is one, the explicit numbers in nr and alphaCM are
    // not written.
    if (!s.getMaterialName().Empty()) {
        ZRString m;
        s.GetMaterialText(m);
        return m.Chars();
    }
    // The short form "index loss" needs both tensors isotropic; if only one of them is, all the
    // axes are written.
    if (IsIsotropic(s.nr) && IsIsotropic(s.alphaCM))
        return std::string(s.nr.xx.Write().Chars()) + " " + s.alphaCM.xx.Write().Chars();
    // Tensor form "[n a;n a;n a]" with the axes in the order xx, yy, zz.
    std::string t = "[";
    for (int k = 1; k <= 3; ++k) {
        t += s.nr[k].Write().Chars();
        t += " ";
        t += s.alphaCM[k].Write().Chars();
        t += k < 3 ? ";" : "]";
    }
    return t;
}

// Writes the fields in the order in which ReadShapeLine takes them: x, y, angle, definition,
// hints, transparency group, profile group, cfseg and T. The fields carry no names, so a change
// here needs its counterpart there, under a minor version test if older lists must still read.
std::string ShapeLine(const MWGShape& s)
{
    std::string l = mwgWritePosition(s.xposn, s.xalign, false).Chars();
    l += " ";
    l += mwgWritePosition(s.yposn, s.yalign, true).Chars();
    l += " ";
    l += s.placement.angle.Write().Chars();
    l += " ";
    l += s.getDefString().Chars();
    l += " " + std::to_string(s.nxhint) + " " + std::to_string(s.nyhint);
    // A code outside the table is written as code 0, which keeps the lookup of the name within
    // bounds.
    const int m = s.transparencymode >= 0 && s.transparencymode < MWG_NMODES ? s.transparencymode : 0;
    l += " ";
    l += mwgTransparencyNames[m];
    l += "(";
    // The content of the parentheses depends on the mode: the change in mx, the quoted profile
    // name, or the index or material for the opaque and index increment modes.
    if (m == MWG_DMX)
        l += s.mx.Write().Chars();
    else if (m >= MWG_OPQFILE)
        l += wgQuoteName(s.importFile.Chars()).Chars();
    else
        l += MaterialContent(s);
    l += ") ";
    // Only these two modes carry a profile group; the reader expects one under the same condition.
    if (m == MWG_DRIX || m == MWG_DMX) {
        const int pt = s.profiletype >= 0 && s.profiletype <= 2 ? s.profiletype : 0;
        l += mwgProfileTypeNames[pt];
        l += "(";
        // A rectangular profile has a function type and two parameters for each axis, x before y;
        // a circular one has a type and one parameter, and the remaining type has three parameters
        // and no function type.
        if (pt == MWG_RECTFN)
            l += std::to_string(s.hfunctype) + " " + s.gpar[0].Write().Chars() + " " + s.gpar[1].Write().Chars() + " " +
                 std::to_string(s.vfunctype) + " " + s.gpar[2].Write().Chars() + " " + s.gpar[3].Write().Chars();
        else if (pt == MWG_CIRCFN)
            l += std::to_string(s.hfunctype) + " " + s.gpar[0].Write().Chars();
        else
            l += std::string(s.gpar[0].Write().Chars()) + " " + s.gpar[1].Write().Chars() + " " +
                 s.gpar[2].Write().Chars();
        l += ") ";
    }
    l += std::to_string(s.cfseg) + " ";
    // A temperature of -1000 or less means that none is set. It is left out, and the reader then
    // keeps the default of the new shape.
    if (s.T.GetValue() > -1000) l += s.T.Write().Chars();
    return l;
}

// One shape line; null after a reported fault (stopReading then tells
// whether the error stops the list).
MWGShape* ReadShapeLine(zrNameSpace* ns, const std::string& line, int minor)
{
    // Returns a null shape so that each failing step can report and leave in a single statement.
    auto syntax = [&line]() -> MWGShape* {
        SyntaxErr("syntax error (missing parms?) in line\n %s", line.c_str());
        return nullptr;
    };
    const char* p = line.c_str();
    // x text @ name, y text @ name
    std::string tok[4];
    // Even tokens are the position texts and odd ones the alignment names. A text runs up to '@'
    // because an expression may hold blanks; a name ends at the first blank. In "a + 1"@NAME the
    // blanks therefore stay in the text. An empty token is refused.
    for (int i = 0; i < 4; ++i) {
        SkipBlanks(p);
        const char* b = p;
        if (i % 2 == 0) {
            while (*p && *p != '@') ++p;
            if (*p != '@' || p == b) return syntax();
            tok[i].assign(b, p);
            ++p;
        } else {
            while (*p && !IsBlank(*p)) ++p;
            if (p == b) return syntax();
            tok[i].assign(b, p);
        }
    }
    // Lists before minor 6 have no angle field, and their shapes stay unrotated.
    zrParameter<double> angle(0.0);
    if (minor >= 6 && !ReadPar(ns, p, angle)) return syntax();
    SkipBlanks(p);
    // The keyword is only looked at here: p stays in front of it, since ParseString takes the
    // definition from its keyword on.
    const char* open = std::strchr(p, '(');
    if (!open) return syntax();
    const std::string keyword = Trimmed(std::string(p, open).c_str());
    MWGShape* s = nullptr;
    if (keyword == "RECTANGLE" || keyword == "ELLIPSE" || keyword == "POLYGON")
        s = new MWGSimpleShape;
    else if (keyword == "HOLEYFIBRE")
        s = new MWGHoleyFibre;
    else
        return syntax();
    // From here on the shape is deleted by each early return; only the release at the end hands it
    // to the caller.
    std::unique_ptr<MWGShape> hold(s);
    s->SetNameSpace(ns);
    // The tokens are joined again with '@' because mwgReadPosition takes the whole "value@name"
    // form.
    if (!mwgReadPosition(ns, (tok[0] + "@" + tok[1]).c_str(), false, s->xposn, s->xalign) ||
        !mwgReadPosition(ns, (tok[2] + "@" + tok[3]).c_str(), true, s->yposn, s->yalign))
        return syntax();
    s->placement.angle = angle;
    if (zrerr()) return nullptr;
    int count = 0;
    const int used = s->ParseString(ns, p, count);
    // ParseString gives the number of characters it used, and the hints follow right behind them.
    if (used <= 0) return syntax();
    p += used;
    if (!ReadInt(p, s->nxhint, 0, MWGuide::MAX_HINT) || !ReadInt(p, s->nyhint, 0, MWGuide::MAX_HINT)) return syntax();
    std::string key, content;
    if (!wgSplitCall(p, key, content)) return syntax();
    // The table index is the mode code itself.
    const int mode = FindNoCase(mwgTransparencyNames, key);
    if (mode < 0) {
        SyntaxErr("wrong value for transparency mode in line %s", line.c_str());
        return nullptr;
    }
    s->transparencymode = mode;
    const char* c = content.c_str();
    SkipBlanks(c);
    // Opaque content that starts with a letter is a material call; a digit, sign or bracket starts
    // an explicit index.
    if (mode == MWG_OPQ && IsLetter(*c)) {
        // ReadMaterialCall returns true on failure. After a success the explicit index and loss
        // are set to zero, as the material now describes the region.
        if (s->ReadMaterialCall(ns, c)) return nullptr;
        s->nr = zrParameter<double>(0.0);
        s->alphaCM = zrParameter<double>(0.0);
    } else if (mode == MWG_DMX) {
        if (!ReadPar(ns, c, s->mx)) return syntax();
    } else if (mode >= MWG_OPQFILE) {
        // Content without a quote is accepted and leaves importFile empty. If the name cannot be
        // unquoted, all the text behind the opening quote is taken.
        const char* q = std::strchr(c, '"');
        std::string file;
        if (q && wgUnquoteName(q, file, nullptr))
            s->importFile = file.c_str();
        else if (q)
            s->importFile = q + 1;
        // Names that start with "::" are project profiles, such as those NewRixProfile makes;
        // other names are files.
        s->fileimport = std::strncmp(s->importFile.Chars(), "::", 2) == 0 ? 0 : 1;
    } else if (*c == '[') {
        if (minor >= 8) {
            zrerr().set("the older version of program can not read files created by later versions");
            return nullptr;
        }
        int consumed = 0;
        if (!wgReadTensorForm(*s, ns, c, minor >= 7 ? 3 : 2, consumed)) return syntax();
        if (minor < 7) {  // the second group holds both yy and zz
            s->nr.zz = s->nr.yy;
            s->alphaCM.zz = s->alphaCM.yy;
        }
    } else {
        // Both numbers are required, and each is assigned to the whole tensor, which makes the
        // region isotropic.
        zrParameter<double> n, a;
        if (!ReadPar(ns, c, n) || !ReadPar(ns, c, a)) return syntax();
        s->nr = n;
        s->alphaCM = a;
    }
    if (mode == MWG_DRIX || mode == MWG_DMX) {
        if (!wgSplitCall(p, key, content)) return syntax();
        const int pt = FindNoCase(mwgProfileTypeNames, key);
        if (pt < 0) {
            SyntaxErr("wrong value for profile type in line %s", line.c_str());
            return nullptr;
        }
        s->profiletype = pt;
        const char* g = content.c_str();
        // The chained reads stop at the first field that fails. Fields already stored do no harm,
        // since the whole shape is then discarded.
        bool ok = true;
        if (pt == MWG_RECTFN)
            ok = ReadInt(g, s->hfunctype, -MWGShape::MAX_FUNCTYPE, MWGShape::MAX_FUNCTYPE) &&
                 ReadPar(ns, g, s->gpar[0]) && ReadPar(ns, g, s->gpar[1]) &&
                 ReadInt(g, s->vfunctype, -MWGShape::MAX_FUNCTYPE, MWGShape::MAX_FUNCTYPE) &&
                 ReadPar(ns, g, s->gpar[2]) && ReadPar(ns, g, s->gpar[3]);
        else if (pt == MWG_CIRCFN)
            ok =
                ReadInt(g, s->hfunctype, -MWGShape::MAX_FUNCTYPE, MWGShape::MAX_FUNCTYPE) && ReadPar(ns, g, s->gpar[0]);
        else
            ok = ReadPar(ns, g, s->gpar[0]) && ReadPar(ns, g, s->gpar[1]) && ReadPar(ns, g, s->gpar[2]);
        if (!ok) return syntax();
    }
    // cfseg and T may be missing, together or T alone, and then keep the defaults of the new
    // shape. Lists before minor 2 have neither.
    if (minor >= 2) {
        SkipBlanks(p);
        if (*p) {
            if (!ReadInt(p, s->cfseg, -1000000, 1000000)) return syntax();
            SkipBlanks(p);
            if (*p && !ReadPar(ns, p, s->T)) return syntax();
        }
    }
    // Catches an error that one of the called readers raised although it reported success.
    if (zrerr()) return nullptr;
    return hold.release();
}

}  // namespace

// ============================================================ MWGuide

zrClassInfo MWGuide::cinfo_MWGuide("MWGuide", &WGuide::cinfo_WGuide, nullptr, MakeMWGuide);

MWGuide::MWGuide() : width(10.0), height(10.0)
{
    kind = WGKIND_MWG;
    lhsbc.type = WGBC_METAL;
    rhsbc.type = WGBC_METAL;
    topbc.type = WGBC_MAGWALL;
    botbc.type = WGBC_MAGWALL;
    BindEVlist(nullptr);
    // evlist can still be null after the binding, so it is tested.
    if (evlist) evlist->SetProfileGrid(100, 100);
}

// In a destructor a virtual call reaches no further than this class; the qualified name shows that
// this Clear is the one that runs.
MWGuide::~MWGuide() { MWGuide::Clear(); }
zrClassInfo* MWGuide::getClassInfo() const { return &cinfo_MWGuide; }

// The guide owns its shapes. The list is emptied right after they are deleted, so a later Clear,
// at the latest the one in the destructor, does not delete them again.
void MWGuide::Clear()
{
    for (int i = 1; i <= shapes.size(); ++i) delete shapes[i];
    shapes.unalloc();
    WGuide::Clear();
}

// Takes ownership as InsertShape does: a shape over the limit is deleted, so the caller must not
// use s afterwards without checking the error.
void MWGuide::AppendShape(MWGShape* s)
{
    if (s) InsertShape(shapes.size() + 1, s);
}

// Takes ownership of s in every case: a shape that is refused is deleted here. Position 1 puts it
// on top and size + 1 at the bottom, so a guide of 3 shapes accepts 1 to 4. A null shape returns
// false without setting an error.
bool MWGuide::InsertShape(int pos, MWGShape* s)
{
    if (!s) return false;
    if (pos < 1 || pos > shapes.size() + 1) {
        delete s;
        zrerr().set("out of range");
        return false;
    }
    if (shapes.size() >= MAX_SHAPES) {
        // The shape list reads no more than this many back.
        delete s;
        zrerr().set("too many shapes: at most %d\n", int(MAX_SHAPES));
        return false;
    }
    s->SetShapeParent(this);
    shapes.insert(pos, s);
    return true;
}

// Creates a shape of the named type with a default size and sets its published position only;
// Prepare(true, 0) turns that into the placement. Unlike the keywords of the shape list, the type
// names are matched with their case.
void MWGuide::InsertNewShape(int pos, const char* type, double x, double y)
{
    if (zrerr()) return;
    // Checked before a shape is created, although InsertShape tests the position again.
    if (pos < 1 || pos > shapes.size() + 1) {
        zrerr().set("out of range");
        return;
    }
    const std::string t = type ? type : "";
    MWGShape* s = nullptr;
    if (t == "rectangle" || t == "ellipse" || t == "polygon") {
        auto* simple = new MWGSimpleShape;
        simple->SetNameSpace(GetNameSpace());
        if (t == "rectangle")
            simple->held.SetShape(ZRRectangle(), simple->GetNameSpace());
        else if (t == "ellipse")
            simple->held.SetShape(ZREllipse(), simple->GetNameSpace());
        else
            simple->held.SetShape(ZRPolygon(), simple->GetNameSpace());
        // Code 1 refers x and y to the centre of the shape; a polygon keeps code 0, which refers
        // them to the left and bottom edges of its box.
        if (t != "polygon") simple->xalign = simple->yalign = 1;
        // A tenth of the window in each direction: 1 x 1 um in a window of 10 x 10 um.
        simple->SetSize(width.GetValue() / 10, height.GetValue() / 10);
        s = simple;
    } else if (t == "holeyfibre") {
        s = new MWGHoleyFibre;
        s->SetNameSpace(GetNameSpace());
    } else {
        zrerr().set("unknown shape type \"%s\"\n", t.c_str());
        return;
    }
    s->xposn = x;
    s->yposn = y;
    InsertShape(pos, s);
}

// The target is the index the shape has afterwards. With A, B, C, moving 1 to 3 gives B, C, A:
// after the erase two shapes are left and position 3 is the end. The order decides which shape
// covers another, and the shape itself is not deleted.
bool MWGuide::MoveShape(int from, int to)
{
    if (from < 1 || from > shapes.size() || to < 1 || to > shapes.size()) return false;
    MWGShape* s = shapes[from];
    shapes.erase(from);
    shapes.insert(to, s);
    return true;
}

void MWGuide::DeleteSelected()
{
    // Runs backwards because each deletion moves the later shapes down by one; a forward loop
    // would skip the shape that follows a deleted one.
    for (int i = shapes.size(); i >= 1; --i)
        if (shapes[i]->selected) DeleteShape(i);
}

// With exclusive set, a null s clears the whole selection, since no entry matches it. Without
// exclusive, the other shapes keep their marks.
void MWGuide::SelectShape(MWGShape* s, bool mark, bool exclusive)
{
    for (int i = 1; i <= shapes.size(); ++i) {
        if (shapes[i] == s)
            shapes[i]->selected = mark;
        else if (exclusive)
            shapes[i]->selected = false;
    }
}

int MWGuide::SelectSubShape(MWGShape* s, int sub)
{
    // The type test is what permits the cast. Any other shape, or null, ends in the code error and
    // returns 0.
    if (s && s->GetShapeType() == MWGHoleyFibre::SHAPE_TYPE) {
        static_cast<MWGHoleyFibre*>(s)->selectedSubShape = sub;
        return MWGHoleyFibre::SHAPE_TYPE;
    }
    ZRCODEERROR("MWGuide::SelectSubShape: SubShape cannot be selected.");
    return 0;
}

// Changes the window and shifts the published positions so that shapes keep their distance to the
// chosen side. Placements are not updated here; that takes a Prepare(true, 0).
void MWGuide::Resize(double newWidth, double newHeight, int xmode, int ymode)
{
    const double dW = newWidth - width.GetValue(), dH = newHeight - height.GetValue();
    width = newWidth;
    height = newHeight;
    // The shift that keeps a window-relative position at its distance to
    // the chosen edge (or the centre).
    auto shift = [](double d, int originMode, int mode) {
        // With the origin in the centre, both edges move by d/2. From width 10 to 14, mode 0
        // shifts x by 2: a shape at 3 goes to 5 and stays 2 from the right edge, which went from 5
        // to 7. Mode 1 shifts by -2 and keeps the distance to the left edge.
        if (originMode == 1) return mode == 0 ? d / 2 : (mode == 1 ? -d / 2 : 0.0);
        // With the origin at the left or bottom edge, mode 0 shifts by the full d: from 10 to 14 a
        // shape at 8 goes to 12, still 2 from the far edge. Mode 2 follows the centre with d/2,
        // and other modes keep the distance to the origin.
        return mode == 0 ? d : (mode == 2 ? d / 2 : 0.0);
    };
    const double sx = shift(dW, xOriginMode, xmode), sy = shift(dH, yOriginMode, ymode);
    for (int i = 1; i <= shapes.size(); ++i) {
        MWGShape& s = *shapes[i];
        // Only codes 0 to 3 are measured from the window's origin; codes 4 to 8 refer to the box
        // of the next shape in the list and follow it. The assignment stores a plain number, so a
        // shift of zero is skipped and leaves an expression in xposn alone.
        if (s.xalign >= 0 && s.xalign <= 3 && sx != 0) s.xposn = s.xposn.GetValue() + sx;
        if (s.yalign >= 0 && s.yalign <= 3 && sy != 0) s.yposn = s.yposn.GetValue() + sy;
    }
}


// An index out of range returns false without an error; the deleteshape command sets its own.
bool MWGuide::DeleteShape(int i)
{
    if (i < 1 || i > shapes.size()) return false;
    delete shapes[i];
    shapes.erase(i);
    return true;
}

// Index of the topmost shape that contains p, given in guide coordinates, or 0 for a point outside
// the window or on no shape. It relies on the placements, so the positioning pass must have run.
int MWGuide::FindShapeAt(const PointT<double>& p) const
{
    const double W = width.GetValue(), H = height.GetValue();
    // With the centred origin a window of width 10 spans -5 to 5, otherwise 0 to 10. Points on the
    // border count as inside.
    const double x0 = xOriginMode == 1 ? -W / 2 : 0.0, y0 = yOriginMode == 1 ? -H / 2 : 0.0;
    if (p.x < x0 || p.x > x0 + W || p.y < y0 || p.y > y0 + H) return 0;
    for (int i = 1; i <= shapes.size(); ++i)
        if (shapes[i]->Contains(shapes[i]->placement.ToObj(p))) return i;
    return 0;
}

void MWGuide::GetSize(double& w, double& h)
{
    w = width.GetValue();
    h = height.GetValue();
}

void MWGuide::GetPMLPars(double& left, double& right, double& bottom, double& top)
{
    left = lhsbc.pmlpar.GetValue();
    right = rhsbc.pmlpar.GetValue();
    bottom = botbc.pmlpar.GetValue();
    top = topbc.pmlpar.GetValue();
}

// Judges by the permittivity stored in the shapes, which Prepare(l, materials) must have brought
// up to date. An imaginary part of either sign, or one that is no number, counts as not lossless;
// a guide without shapes is lossless.
bool MWGuide::IsLossless()
{
    for (int i = 1; i <= shapes.size(); ++i)
        for (int k = 1; k <= 3; ++k) {
            const double im = shapes[i]->eps[k].imag();
            if (im != 0 || std::isnan(im)) return false;
        }
    return true;
}

bool MWGuide::IsIsotropic()
{
    for (int i = 1; i <= shapes.size(); ++i)
        if (!::IsIsotropic(shapes[i]->eps)) return false;
    return true;
}

// Prepares the material data of the shapes for one wavelength. It stops at the first error, so the
// shapes after that point keep their former state.
void MWGuide::Prepare(double l, Materbase* materials)
{
    // Stored before the checks, so a refused call has still replaced both values.
    lambda = l;
    preparedDb = materials;
    // Written as a negation so that a NaN is refused too.
    if (!(l > 0)) {
        zrerr().set("wavelength was <=0");
        return;
    }
    // The solvers divide the window into steps: a window of no size, or of
    // a size that is no number, has no cross-section to solve.
    const double w = width.GetValue(), h = height.GetValue();
    if (!(std::isfinite(w) && w > 0) || !(std::isfinite(h) && h > 0)) {
        zrerr().set("window %g x %g um: width and height must be finite numbers > 0\n", w, h);
        return;
    }
    for (int i = 1; i <= shapes.size() && !zrerr(); ++i) {
        if (shapes[i]->GetShapeType() == MWGHoleyFibre::SHAPE_TYPE &&
            !static_cast<const MWGHoleyFibre*>(shapes[i])->CheckRings())
            return;
        // A guide temperature other than the default is written into the shape and replaces the
        // shape's own value for good, not just for this call.
        if (!wgIsDefaultTemperature(temp.GetValue())) shapes[i]->T = temp;
        shapes[i]->Prepare(l, materials);
    }
}

// Converts between the published position and the placement: toAbsolute computes the placement,
// otherwise the position is worked back from it. Index 0 handles all shapes, a positive index just
// that one, and an index beyond the list does nothing. L, R, B and T hold the reference box of
// alignment codes 4 to 8, which is the window for the last shape and the box of the following
// shape for the others.
void MWGuide::Prepare(bool toAbsolute, int index)
{
    double L = 0, R = width.GetValue(), B = 0, T = height.GetValue();
    const int n = shapes.size();
    int from = n, to = 1;
    if (index > 0) {
        if (index > n) return;
        from = to = index;
        // For a single shape the box of its lower neighbour is taken as recorded, so the neighbour
        // must have been positioned before.
        if (index < n) {
            const MWGShape& ref = *shapes[index + 1];
            L = ref.bbLeft;
            R = ref.bbRight;
            B = ref.bbBottom;
            T = ref.bbTop;
        }
    }
    for (int i = from; i >= to; --i) {
        MWGShape& s = *shapes[i];
        // w and h become the size of the box around the shape; f and e are the distances from the
        // placement point to its left and bottom edges.
        double w = 0, h = 0, f = 0, e = 0;
        s.getSize(w, h);
        switch (s.GetShapeType()) {
            case ZRSHAPE_RECTANGLE:
            case ZRSHAPE_ELLIPSE:
                if (s.placement.angle.GetValue() == 0) {
                    f = w / 2;
                    e = h / 2;
                } else {
                    Array1d<PointT<double>> o;
                    // The outline comes in guide coordinates with the current placement in it, so
                    // subtracting that placement leaves the half extents wherever the shape
                    // stands. Both shapes are symmetric about their centre, so the greatest x and
                    // y suffice and the box is twice as large.
                    if (s.GetSubShapeOutline(1, o, 120) && o.get_dim() > 0) {
                        double mx = o[o.get_lbd()].x, my = o[o.get_lbd()].y;
                        for (int k = o.get_lbd(); k <= o.get_ubd(); ++k) {
                            mx = std::max(mx, o[k].x);
                            my = std::max(my, o[k].y);
                        }
                        f = mx - s.placement.x.GetValue();
                        e = my - s.placement.y.GetValue();
                        w = 2 * f;
                        h = 2 * e;
                    }
                }
                break;
            case ZRSHAPE_POLYGON: {
                auto& simple = static_cast<MWGSimpleShape&>(s);
                simple.held.shape->SetParent(this);
                const auto& poly = static_cast<const ZRPolygon&>(simple.held.GetShape());
                if (poly.plist.size() > 0) {
                    double mnx = poly.plist[1].x.GetValue(), mny = poly.plist[1].y.GetValue();
                    for (int k = 2; k <= poly.plist.size(); ++k) {
                        mnx = std::min(mnx, poly.plist[k].x.GetValue());
                        mny = std::min(mny, poly.plist[k].y.GetValue());
                    }
                    // Vertices are relative to the placement point, which need not be the middle
                    // of the box: with x from -1 to 3 the left edge lies 1 from it and f is 1.
                    f = -mnx;
                    e = -mny;
                }
                break;
            }
            case MWGHoleyFibre::SHAPE_TYPE:
                f = w / 2;
                e = h / 2;
                break;
            default:
                ZRCODEERROR("MWGuide::Prepare: Unknown shape");
                f = w / 2;
                e = h / 2;
        }
        // gx and gy are the placement minus the published position. Both directions of the
        // conversion use the same values, so one undoes the other.
        double gx = 0, gy = 0;
        // Codes 0, 1, 2 and 3 put xposn at the left edge, the middle, the right edge and the
        // placement point. The others measure from the reference box. With L = 2, R = 6, w = 2, f
        // = 1 and xposn = 0, code 4 gives the box 0 to 2 (left of the reference), 5 gives 6 to 8
        // (right of it), 6 gives 2 to 4, 7 gives 3 to 5 and 8 gives 4 to 6.
        switch (s.xalign) {
            case 0:
                gx = f;
                break;
            case 1:
                gx = f - w / 2;
                break;
            case 2:
                gx = f - w;
                break;
            case 3:
                gx = 0;
                break;
            case 4:
                gx = f + L - w;
                break;
            case 5:
                gx = f + R;
                break;
            case 6:
                gx = f + L;
                break;
            case 7:
                gx = f + (L + R - w) / 2;
                break;
            case 8:
                gx = f + R - w;
                break;
            // An unknown code acts like 1, the middle of the box.
            default:
                gx = f - w / 2;
        }
        // The same scheme upwards, but the relative codes run from the top down: 4 sets the shape
        // on top of the reference box, 5 hangs it below, 6 aligns the top edges, 7 the middles and
        // 8 the bottom edges. Codes 0 and 2 are the bottom and the top edge.
        switch (s.yalign) {
            case 0:
                gy = e;
                break;
            case 1:
                gy = e - h / 2;
                break;
            case 2:
                gy = e - h;
                break;
            case 3:
                gy = 0;
                break;
            case 4:
                gy = e + T;
                break;
            case 5:
                gy = e + B - h;
                break;
            case 6:
                gy = e + T - h;
                break;
            case 7:
                gy = e + (B + T - h) / 2;
                break;
            case 8:
                gy = e + B;
                break;
            default:
                gy = e - h / 2;
        }
        if (toAbsolute) {
            s.placement.x = s.xposn.GetValue() + gx;
            s.placement.y = s.yposn.GetValue() + gy;
        } else {
            s.xposn = s.placement.x.GetValue() - gx;
            s.yposn = s.placement.y.GetValue() - gy;
        }
        s.bbLeft = s.placement.x.GetValue() - f;
        s.bbRight = s.bbLeft + w;
        s.bbBottom = s.placement.y.GetValue() - e;
        s.bbTop = s.bbBottom + h;
        // This box is the reference for the next shape handled, the one above, which is why the
        // loop must run from the bottom of the list upwards.
        L = s.bbLeft;
        R = s.bbRight;
        B = s.bbBottom;
        T = s.bbTop;
        // File profiles are loaded and project profiles linked by name. A project profile that is
        // not found raises no error and leaves the shape's link as it was.
        if (s.transparencymode >= MWG_OPQFILE && s.transparencymode <= MWG_INCRRADFILE) {
            if (s.fileimport)
                ImportFileProfile(s);
            else
                LinkProjectProfile(s);
            // An error ends the pass, and the shapes above this one keep their old placements.
            if (zrerr()) return;
            RixProfile* p = s.GetRixProfile();
            // A holey fibre's size follows from its lattice: it is not resized.
            if (p && p->loaded && s.GetShapeType() != MWGHoleyFibre::SHAPE_TYPE) s.SetSize(p->width, p->height);
        }
    }
}

// Finds a project profile among the guide's auxiliary objects by its exact name, case included.
// File profiles are a kind of RixProfile as well and must be ruled out explicitly. A null name is
// looked up as the empty one.
RixProfile* MWGuide::FindRixProfile(const char* name)
{
    List<ZRObject*>& objs = getAuxObjects();
    for (int i = 1; i <= objs.size(); ++i)
        if (objs[i] && objs[i]->IsKindOf(&RixProfile::cinfo_RixProfile) &&
            !objs[i]->IsKindOf(&RixFileProfile::cinfo_RixFileProfile)) {
            auto* p = static_cast<RixProfile*>(objs[i]);
            if (std::strcmp(p->name.Chars(), name ? name : "") == 0) return p;
        }
    return nullptr;
}

bool MWGuide::LinkProjectProfile(MWGShape& s)
{
    RixProfile* p = FindRixProfile(s.importFile.Chars());
    if (!p) return false;
    s.SetRixProfile(p);
    return true;
}

// Creates an empty project profile under the lowest free number: with 1 and 3 taken the new one is
// "::RixProfile:2". The guide's auxiliary objects hold the profile and the shape is only linked to
// it; importFile and the mode of the shape are left to the caller.
RixProfile* MWGuide::NewRixProfile(MWGShape& s)
{
    char name[64];
    for (int k = 1;; ++k) {
        std::snprintf(name, sizeof name, "::RixProfile:%d", k);
        if (!FindRixProfile(name)) break;
    }
    auto* p = new RixProfile;
    p->name = name;
    getAuxObjects().append(p);
    s.SetRixProfile(p);
    return p;
}

// Gives the shape the profile of its import file, loading it only when needed, as each positioning
// pass comes through here.
void MWGuide::ImportFileProfile(MWGShape& s)
{
    if (!s.GetRixProfile()) s.SetRixProfile(new RixFileProfile);
    RixProfile* prof = s.GetRixProfile();
    // A linked project profile is left alone: it belongs to the guide, and the cast below would be
    // wrong for it.
    if (!prof->IsFileProfile()) return;
    auto* fp = static_cast<RixFileProfile*>(prof);
    const std::string file = s.importFile.Chars();
    if (file.empty()) {
        zrerr().set("File name to import RIX profile is not provided\n");
        return;
    }
    std::string path = file;
    // A relative name is taken from the folder of the project file: "core.rix" with the folder
    // /work becomes /work/core.rix. Without a project folder the name is used as it stands.
    if (file[0] != '/') {
        const std::string folder = sPathOnly(getProjectFilename()).Chars();
        path = folder.empty() ? file : (folder.back() == '/' ? folder + file : folder + "/" + file);
    }
    // Same path and same file time: the loaded data is kept. A file changed on disk has another
    // time and is read again.
    if (fp->loaded && strcasecmp(fp->name.Chars(), path.c_str()) == 0 &&
        fp->getFileTime() == static_cast<int64_t>(zrFileModDate(path.c_str())))
        return;
    fp->Load(path.c_str());
    if (zrerr()) return;
    // Only the radial modes make this demand; a radial profile under the other file modes passes.
    if (!fp->isRadial && (s.transparencymode == MWG_OPQRADFILE || s.transparencymode == MWG_INCRRADFILE))
        zrerr().set("Expected radial profile while loading \"%s\"\n", path.c_str());
}

namespace {
// What a work space keeps between point queries on a shape guide: each
// shape's box in guide coordinates, slightly enlarged, so that a point far
// from a shape skips its placement transform and outline test.  The boxes
// are taken once per work space: a guide edited meanwhile wants a new one.
struct ShapeBoxes {
    struct Box {
        double l, r, b, t;
    };
    std::vector<Box> boxes;
    // The hole tables of the holey fibres, by shape (empty for others).
    std::vector<MWGHoleyFibre::HoleTable> holes;
};

// Builds one box and one hole table for each shape, both in list order, so that entry i - 1
// belongs to shape i. The caller owns the result.
ShapeBoxes* MakeShapeBoxes(const List<MWGShape*>& shapes)
{
    std::unique_ptr<ShapeBoxes> sb(new ShapeBoxes);
    sb->boxes.reserve(static_cast<size_t>(shapes.size()));
    for (int i = 1; i <= shapes.size(); ++i) {
        // An everywhere-box for a shape without an outline: always tested.
        ShapeBoxes::Box box{-HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL};
        Array1d<PointT<double>> o;
        // Remembers an error that was already pending, so that only one raised by the outline call
        // is reset below. With an error pending no outline is asked for and the box stays
        // unlimited.
        const int had = zrerr() ? 1 : 0;
        if (!had && shapes[i]->GetSubShapeOutline(1, o, 256) && o.get_dim() > 0) {
            // Starts inside out, so the first point sets all four sides.
            box = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            for (int k = o.get_lbd(); k <= o.get_ubd(); ++k) {
                box.l = std::min(box.l, o[k].x);
                box.r = std::max(box.r, o[k].x);
                box.b = std::min(box.b, o[k].y);
                box.t = std::max(box.t, o[k].y);
            }
            // The outline of a curved shape is an inscribed polygon: widen
            // the box well beyond its sagitta.
            const double m = 0.01 * std::max(box.r - box.l, box.t - box.b) + 1e-9;
            box = {box.l - m, box.r + m, box.b - m, box.t + m};
        }
        if (!had && zrerr()) zrerr().reset();  // unsupported outline: no box
        sb->boxes.push_back(box);
        // Every shape gets a table, even if it stays empty, so that the indices of holes and boxes
        // stay in step.
        sb->holes.emplace_back();
        if (shapes[i]->GetShapeType() == MWGHoleyFibre::SHAPE_TYPE)
            static_cast<const MWGHoleyFibre*>(shapes[i])->BuildHoleTable(sb->holes.back());
    }
    return sb.release();
}
}  // namespace

// Computes the region at a point in guide coordinates. The scan goes from the top shape down:
// transparent shapes only add to the sums dn, da and dm, and the first opaque one supplies the
// base region and ends the scan. The sums are applied to that base at the end.
void MWGuide::GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws)
{
    // A guide that has not been prepared has no wavelength yet; 1 avoids a division by zero.
    const double lam = lambda == 0 ? 1.0 : lambda;
    // alphaCM times d is the imaginary part of the index. At a wavelength of 1.55, d is about
    // 1.23e-5, so a loss of 10 gives about 1.23e-4.
    const double d = 5e-5 / (2 * kPi / lam);
    // Built on the first query of this work space and used for all later ones; FreeWorkSpace must
    // delete it.
    if (!ws.kindData) {
        ws.kindData = MakeShapeBoxes(shapes);
        ws.guide = this;
    }
    const ShapeBoxes& sb = *static_cast<ShapeBoxes*>(ws.kindData);
    const std::vector<ShapeBoxes::Box>& boxes = sb.boxes;
    region.Clear();
    // A point on no shape gets a permittivity of 1.
    region.eps = CStensor(std::complex<double>(1.0, 0.0));
    double dn[3] = {0, 0, 0}, da[3] = {0, 0, 0}, dm = 0;
    int c = 0;
    bool incr = false;
    // The square of the complex index for each axis: a lossless index of 1.5 gives 2.25. It must
    // be called again whenever nr or alphaCM of the region has changed.
    auto permittivity = [&] {
        for (int k = 1; k <= 3; ++k) {
            const std::complex<double> n(region.nr[k].GetValue(), region.alphaCM[k].GetValue() * d);
            region.eps[k] = n * n;
        }
    };
    const PointT<double> q(x, y);
    for (int i = 1; i <= shapes.size(); ++i) {
        // A shape beyond the table, appended after the boxes were taken, is tested without a box.
        if (static_cast<size_t>(i) <= boxes.size()) {
            const ShapeBoxes::Box& b = boxes[static_cast<size_t>(i - 1)];
            if (x < b.l || x > b.r || y < b.b || y > b.t) continue;
        }
        const MWGShape& s = *shapes[i];
        int hole = 0;
        // The hole table is searched with the point in guide coordinates, whereas Contains takes
        // the transformed one.
        if (s.GetShapeType() == MWGHoleyFibre::SHAPE_TYPE && static_cast<size_t>(i) <= sb.holes.size())
            hole = static_cast<const MWGHoleyFibre&>(s).FindHoleIn(sb.holes[static_cast<size_t>(i - 1)], q);
        const PointT<double> p = s.placement.ToObj(q);
        if (!s.Contains(p)) continue;
        // c counts the shapes hit. While it is 0, the region stays as set up above and the final
        // step is skipped.
        if (++c == 1) region.cfseg = s.cfseg;
        // A hole acts as opaque whatever the mode of its fibre: it sets the material and ends the
        // scan.
        if (hole > 0) {
            static_cast<const MWGHoleyFibre&>(s).SetHoleMaterial(region);
            permittivity();
            break;
        }
        const int m = s.transparencymode;
        if (m == MWG_OPQ) {
            region = static_cast<const wgRegion&>(s);
            break;
        }
        // The shape's nr and alphaCM serve here as increments, scaled by the weight of the graded
        // profile at this point.
        if (m == MWG_DRIX) {
            const double w = s.GetProfileWeight(p.x, p.y);
            for (int k = 0; k < 3; ++k) {
                dn[k] += w * s.nr[k + 1].GetValue();
                da[k] += w * s.alphaCM[k + 1].GetValue();
            }
            incr = true;
        } else if (m == MWG_DMX) {
            dm += s.mx.GetValue() * s.GetProfileWeight(p.x, p.y);
        } else if (m >= MWG_OPQFILE && m <= MWG_INCRRADFILE) {
            RixProfile* prof = s.GetRixProfile();
            const bool opaque = m == MWG_OPQFILE || m == MWG_OPQRADFILE;
            if (prof) {
                double ws0 = 0, hs0 = 0;
                s.getSize(ws0, hs0);
                RixProfile::Tensor n, a;
                // Profile coordinates start at the lower left corner and p is centred, so half the
                // size is added: in a shape 4 wide, p.x = -2 reads the profile at 0.
                prof->GetRixAlphaAt(p.x + ws0 / 2, p.y + hs0 / 2, n, a);
                if (opaque) {
                    region.nr.xx = n[0], region.nr.yy = n[1], region.nr.zz = n[2];
                    region.alphaCM.xx = a[0], region.alphaCM.yy = a[1], region.alphaCM.zz = a[2];
                    permittivity();
                } else {
                    for (int k = 0; k < 3; ++k) {
                        dn[k] += n[static_cast<size_t>(k)];
                        da[k] += a[static_cast<size_t>(k)];
                    }
                    incr = true;
                }
            }
            if (opaque) break;  // with or without a profile the scan ends
        }
    }
    if (c > 0) {
        // A change in mx has a meaning only for a region with a material. The material is prepared
        // again before the index increments are added, because these build on the nr and alphaCM
        // the region then holds.
        if (dm != 0 && !region.getMaterialName().Empty()) {
            region.mx = region.mx.GetValue() + dm;
            region.Prepare(lam, preparedDb);
        }
        if (incr) {
            for (int k = 1; k <= 3; ++k) {
                region.nr[k] = region.nr[k].GetValue() + dn[k - 1];
                region.alphaCM[k] = region.alphaCM[k].GetValue() + da[k - 1];
            }
            permittivity();
        }
    }
}

// Deleting a null pointer does nothing, so an unused work space may be passed. With kindData null
// the next query builds new boxes, as is needed after shapes were edited.
void MWGuide::FreeWorkSpace(wgGetRixWorkSp& ws)
{
    delete static_cast<ShapeBoxes*>(ws.kindData);
    ws.kindData = nullptr;
    ws.sizedFor = nullptr;
}

// The value of k selects what counts: 1 leaves out the time of the material base, bit 4 adds the
// boundary conditions, and 5 passes flag 2 to the shapes. With an error pending the sum is
// returned empty.
CheckSum MWGuide::GetCheckSum(int k, Materbase* db)
{
    CheckSum sum;
    if (zrerr()) return sum;
    if (k != 1 && db) sum.Append(static_cast<long long>(db->getModTime()));
    sum.Append(width.GetValue());
    sum.Append(height.GetValue());
    sum.Append(temp.GetValue());
    for (int i = 1; i <= shapes.size(); ++i) sum.Append(shapes[i]->GetShapeCheckSum(k == 5 ? 2 : k));
    // The index a profile shape gives is the profile's: a changed profile
    // must change the structure's sum, or results of the old one are reused.
    for (int i = 1; i <= shapes.size(); ++i)
        if (shapes[i]->transparencymode >= MWG_OPQFILE && shapes[i]->GetRixProfile())
            sum.Append(shapes[i]->GetRixProfile()->GetCheckSum());
    if (k & 4) {
        sum.Append(lhsbc.GetCheckSum());
        sum.Append(rhsbc.GetCheckSum());
        sum.Append(botbc.GetCheckSum());
        sum.Append(topbc.GetCheckSum());
    }
    return sum;
}

// Sets this guide between two others. All three must have the same number of shapes, since shapes
// are paired by index. A later error does not undo what was already set.
void MWGuide::SetToWeighted(const WGuide& aw, const WGuide& bw, const WeightType& w, bool withBoundaries)
{
    // The kind must be checked first: the casts below rely on it.
    if (aw.getKind() != kind || bw.getKind() != kind) {
        zrerr().set("Cannot created weighted MWG  - types dont match\n");
        return;
    }
    const MWGuide& a = static_cast<const MWGuide&>(aw);
    const MWGuide& b = static_cast<const MWGuide&>(bw);
    if (a.shapes.size() != b.shapes.size() || shapes.size() != a.shapes.size()) {
        zrerr().set("Cannot created weighted MWG  - incompatible geometry\n");
        return;
    }
    if (withBoundaries) {
        lhsbc.SetToWeighted(a.lhsbc, b.lhsbc, w);
        rhsbc.SetToWeighted(a.rhsbc, b.rhsbc, w);
        topbc.SetToWeighted(a.topbc, b.topbc, w);
        botbc.SetToWeighted(a.botbc, b.botbc, w);
        if (zrerr()) return;
    }
    width = wgInterpolateParameter(a.width, b.width, w.xWeight);
    height = wgInterpolateParameter(a.height, b.height, w.yWeight);
    // The temperature has no direction of its own and follows the x weight.
    temp = wgInterpolateParameter(a.temp, b.temp, w.xWeight);
    for (int i = 1; i <= shapes.size() && !zrerr(); ++i) shapes[i]->SetToWeighted(*a.shapes[i], *b.shapes[i], w);
    // The published positions and sizes have changed, so placements and boxes are computed anew.
    if (!zrerr()) Prepare(true, 0);
}

// The copied parameters are bound to the name space of this guide, not to that of the source.
// Shapes are appended, so the list of this guide is expected to be empty.
void MWGuide::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    WGuide::OnCopy(source, list);
    const MWGuide& s = static_cast<const MWGuide&>(source);
    zrNameSpace* ns = GetNameSpace();
    width.CopyFrom(ns, s.width);
    height.CopyFrom(ns, s.height);
    temp.CopyFrom(ns, s.temp);
    snapX = s.snapX;
    snapY = s.snapY;
    defaultXAlign = s.defaultXAlign;
    defaultYAlign = s.defaultYAlign;
    xOriginMode = s.xOriginMode;
    yOriginMode = s.yOriginMode;
    lhsbc.CopyFrom(ns, s.lhsbc);
    rhsbc.CopyFrom(ns, s.rhsbc);
    topbc.CopyFrom(ns, s.topbc);
    botbc.CopyFrom(ns, s.botbc);
    for (int i = 1; i <= s.shapes.size(); ++i) shapes.append(s.shapes[i]->newCopy(ns));
    Prepare(true, 0);
}

// ============================================================ text blocks

bool MWGuide::WriteShapeList(List<MWGShape*>& list, TextBlock& block)
{
    block.StartWrite(getShapeListSignature(), nullptr, nullptr);
    block.setCommentSrc(nullptr);
    block.WriteLine(
        "//xposn yposn shapeAngle SHAPE(...) nxHint nyHint pmlfact RIXPROFILE(...) "
        "GRADEDPARS(...)\n");
    bool ok = true;
    for (int i = 1; i <= list.size(); ++i) {
        const std::string l = ShapeLine(*list[i]);
        // A longer line is not written: the list ends before it and the result is false, but the
        // block is still closed properly.
        if (l.size() > size_t(MAX_LINE)) {
            ZRCODEERROR("MWGuide::WriteShapeList: shape line too long");
            ok = false;
            break;
        }
        block.WriteLine((l + "\n").c_str());
    }
    block.EndWrite();
    return ok;
}

// Fills the list from the lines of a block up to its end or a line "end". On a fault the reading
// stops, and the shapes read so far stay in the list.
void MWGuide::ReadShapeList(zrNameSpace* ns, List<MWGShape*>& list, TextBlock& block)
{
    list.unalloc();
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    if (major < 1 || (major == 1 && minor < 1)) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), major, minor);
        return;
    }
    // A higher major version counts as minor 99, so that every "minor >= n" test in ReadShapeLine
    // holds.
    const int m = major > 1 ? 99 : minor;
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) return;
        const std::string line = Trimmed(block.gets());
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        // The word must stand alone: "end" and "end x" finish the list, "ending" does not.
        if (strncasecmp(line.c_str(), "end", 3) == 0 && (line.size() == 3 || IsBlank(line[3]))) break;
        if (list.size() >= MAX_SHAPES) {
            SyntaxErr("too many shapes: more than %d in line\n %s", int(MAX_SHAPES), line.c_str());
            return;
        }
        MWGShape* s = ReadShapeLine(ns, line, m);
        if (!s) return;
        list.append(s);
    }
}

// Writes the header lines in the order ReadTB expects, then the shape list and the profiles as
// nested blocks. The two lines marked unused keep their places because the reader counts on them.
void MWGuide::WriteTB(TextBlock& block, const char* materialFileName)
{
    if (getCachedBlock()) block = *getCachedBlock();
    block.StartWrite(getTextBlockSignature(), nullptr, nullptr);
    block.setCommentSrc(nullptr);
    block.writeline("%-21d // unused\n", 0);
    block.writeline("%s %s %12s %12s // width[um] height[um] snapGridX snapGridY\n", width.Write().Chars(),
                    height.Write().Chars(), zrWriteNumber<double>(snapX).Chars(), zrWriteNumber<double>(snapY).Chars());
    block.writeline("%-21d // unused\n", 0);
    block.writeline("%s %s // matfile Tsub[C]\n", wgQuoteName(materialFileName).Chars(), temp.Write().Chars());
    block.writeline("%-21s // lhsBC\n", lhsbc.Write().Chars());
    block.writeline("%-21s // rhsBC\n", rhsbc.Write().Chars());
    block.writeline("%-21s // topBC\n", topbc.Write().Chars());
    block.writeline("%-21s // botBC\n", botbc.Write().Chars());
    TextBlock list;
    WriteShapeList(shapes, list);
    block.Append(list);
    List<ZRObject*>& objs = getAuxObjects();
    for (int i = 1; i <= objs.size(); ++i) {
        if (!objs[i] || !objs[i]->IsKindOf(&RixProfile::cinfo_RixProfile)) continue;
        TextBlock pb;
        // Only a profile whose WriteTB reports success is appended.
        if (static_cast<RixProfile*>(objs[i])->WriteTB(pb)) block.Append(pb);
    }
    block.EndWrite();
    // Cached after EndWrite, so the cached text is the complete block.
    SetCachedBlock(block);
}

// Reads what WriteTB wrote. The old contents are cleared first, so a failed read does not bring
// them back.
bool MWGuide::ReadTB(TextBlock& block, ZRString& materialFileName)
{
    Clear();
    if (!block.StartRead(getTextBlockSignature(), true)) return false;
    zrNameSpace* ns = GetNameSpace();
    // Behind the end of the block this yields empty lines, so a block that is too short fails in
    // the check of the missing field.
    auto nextLine = [&block] { return block.EOB() ? std::string() : Trimmed(block.gets()); };
    // A line the guide does not use still holds its one whole number: what
    // else stands there is no line of this block.
    // Blanks to the end or to a comment.
    auto ends = [](const char* r) {
        while (*r == ' ' || *r == '\t') ++r;
        return !*r || (r[0] == '/' && r[1] == '/');
    };
    auto unusedLine = [&nextLine, &ends] {
        ZRString t(nextLine().c_str());
        int v = 0;
        if (!zrParameter<int>::Read(v, t) || !ends(t.Chars()))
            SyntaxErr("Syntax error: expecting 0 on an unused line. line was:\n%s\n", FBuff::LastLine());
    };
    unusedLine();
    {
        const std::string line = nextLine();
        const char* p = line.c_str();
        zrParameter<double> w, h;
        bool ok = ReadPar(ns, p, w) && ReadPar(ns, p, h);
        if (ok) {
            // The snap grid, each a whole field by the rule of every number:
            // both or, as older lines end, neither ("10 10 0.2" lacks one).
            // Nothing after the snap grid: "10 10 0.2 0.2 7" is no line of
            // this form.  A line refused changes nothing.
            ZRString rest(p);
            // Starts from the present grid, which a line without grid fields therefore keeps.
            double sx = snapX, sy = snapY;
            const bool grid = ends(rest.Chars()) ||
                              (zrParameter<double>::Read(sx, rest) && !ends(rest.Chars()) &&
                               zrParameter<double>::Read(sy, rest) && ends(rest.Chars()));
            if (grid) {
                width = w;
                height = h;
                snapX = sx;
                snapY = sy;
            } else {
                SyntaxErr("Syntax error: expecting width height snapGridX snapGridY. line was:\n%s\n", line.c_str());
            }
        } else {
            SyntaxErr("Syntax error: expecting width height. line was:\n");
            SyntaxErr("%s", line.c_str());
            return false;
        }
    }
    unusedLine();
    ZRString name;
    if (!wgReadQuotedName(ns, block, name, temp)) {
        SyntaxErr("Syntax error: expected material file name, line was:\n%s\n", block.getLastLine());
        return false;
    }
    materialFileName = name;
    // The order must match the boundary lines of WriteTB: left, right, top, bottom.
    wgBCpars* bcs[4] = {&lhsbc, &rhsbc, &topbc, &botbc};
    for (wgBCpars* bc : bcs) {
        const std::string line = nextLine();
        // Read into a temporary first, so a refused line leaves that boundary as it was.
        wgBCpars b;
        if (!b.Read(ns, line.c_str())) {
            SyntaxErr("Syntax error: expected boundary condition, line was:\n");
            SyntaxErr("%s", line.c_str());
            return false;
        }
        *bc = b;
    }
    while (!zrerr()) {
        TextBlock nested;
        if (!nested.LoadBlock(block)) break;
        if (nested.IsType("mwgshape_list")) {
            if (!nested.StartRead(TBlockSig{"mwgshape_list", 1, -1}, false)) return false;
            ReadShapeList(ns, shapes, nested);
            nested.EndRead();
        } else if (nested.IsType("tsln-rix-profile")) {
            // The pointer deletes the profile if it does not read; release hands a good one to the
            // auxiliary objects. A cancel is not reset, so it ends the loop.
            std::unique_ptr<RixProfile> p(new RixProfile);
            if (p->ReadTB(nested))
                getAuxObjects().append(p.release());
            else if (zrerr() != ZRERR_CANCEL)
                zrerr().reset();  // a damaged profile is dropped, the guide reads on
        } else {
            SyntaxErr("syntax error in line:\n%sUnexpected block type %s\n", nested.getHeader(), nested.getType());
            break;
        }
    }
    block.EndRead();
    // Positioned only after all nested blocks are read: project profiles follow the shape list in
    // the text, and the pass links shapes to them by name.
    if (!zrerr()) Prepare(true, 0);
    // Only a block read without error is cached.
    if (!zrerr()) SetCachedBlock(block);
    return !zrerr();
}

// ============================================================ publishing

void MWGuide::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The window size is written between double quotes when it is an
    // expression: one that holds a quote would end its field early and make
    // the guide's block unreadable.
    // The quotes of the command's quoted form are no part of the value.
    if (elt.getType() == ZRCMD_PARAM_DOUBLE && value && std::strchr(UnquoteText(ZRString(value)).Chars(), '"')) {
        zrerr().set("%s = %s: a value holding a double quote cannot be stored\n", elt.getName().Chars(),
                    zrShownText(UnquoteText(ZRString(value)).Chars()).Chars());
        return;
    }
    // A window of no size (or a negative one) has no cross-section to
    // solve: refused where it is set, as the solvers refuse it at use.
    const zrBound bounds[] = {zrBoundOf(width, "width", kMinWindowSize, kMaxWindowSize),
                              zrBoundOf(height, "height", kMinWindowSize, kMaxWindowSize)};
    // What the bounded store does not handle goes on to the base class.
    if (!zrStoreBounded(elt, value, name, bounds, 2)) WGuide::SetParam(elt, value, name);
}

void MWGuide::OnPublish()
{
    zrPublishCommand(this, "nshapes", "number of shapes", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
        ZRCommandElt r;
        r.Init(new int(g->nShapes()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
        return r;
    });
    {
        // Shapes may have been added since the last call, so each gets the guide's name space
        // before the list is published.
        for (int i = 1; i <= shapes.size(); ++i) shapes[i]->SetNameSpace(GetNameSpace());
        PublishContainerListRef<MWGShape> c(shapes);
        PublishObj("shapes", c, "list of shapes", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(width);
        PublishObj("width", c, "[um] width of entire waveguide", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(height);
        PublishObj("height", c, "[um] height of entire waveguide", false, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    lhsbc.SetNameSpace(GetNameSpace());
    rhsbc.SetNameSpace(GetNameSpace());
    topbc.SetNameSpace(GetNameSpace());
    botbc.SetNameSpace(GetNameSpace());
    PublishVar("lhsbc", lhsbc, "LHS boundary condition", false, nullptr);
    PublishVar("rhsbc", rhsbc, "RHS boundary condition", false, nullptr);
    PublishVar("topbc", topbc, "TOP boundary condition", false, nullptr);
    PublishVar("botbc", botbc, "BOTTOM boundary condition", false, nullptr);
    zrPublishCommand(this, "insertshape",
                     "(pos,type,x (optional),y (optional)): insert new shape, type[rectangle,ellipse,polygon]",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const int pos = a[1];
                         const ZRString type = static_cast<const ZRString&>(a[2]);
                         const double x = a.nargs() >= 3 ? static_cast<double>(a[3]) : 0.0;
                         const double y = a.nargs() >= 4 ? static_cast<double>(a[4]) : 0.0;
                         // A failed argument conversion sets the error, and testing it here keeps
                         // a bad command from changing the guide.
                         if (zrerr()) return ZRCommandElt();
                         g->InsertNewShape(pos, type.Chars(), x, y);
                         // Listeners are told only when a shape was really inserted.
                         if (!zrerr()) RaisePropChanged(g->getEventNode());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "deleteshape", "(idx): delete a shape", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        const int idx = a[1];
        if (zrerr()) return ZRCommandElt();
        if (!g->DeleteShape(idx)) {
            zrerr().set("out of range");
            return ZRCommandElt();
        }
        RaisePropChanged(g->getEventNode());
        return ZRCommandElt();
    });
    zrPublishCommand(this, "deletesel", ": delete selection", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        g->DeleteSelected();
        // Raised even when nothing was selected.
        RaisePropChanged(g->getEventNode());
        return ZRCommandElt();
    });
    zrPublishCommand(this, "cloneshape", "(idx): clone a shape", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        const int idx = a[1];
        if (zrerr()) return ZRCommandElt();
        const MWGShape* s = g->GetShape(idx);
        if (!s) {
            zrerr().set("out of range");
            return ZRCommandElt();
        }
        // The copy goes on top of all shapes. InsertShape owns it from here on and deletes it when
        // the guide is full, in which case no change is announced.
        if (g->InsertShape(1, s->newCopy(g->GetNameSpace()))) RaisePropChanged(g->getEventNode());
        return ZRCommandElt();
    });
    zrPublishCommand(this, "ordershape", "(oldidx,newidx): reorder a shape",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         MWGuide* g = static_cast<MWGuide*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const int from = a[1];
                         const int to = a[2];
                         if (zrerr()) return ZRCommandElt();
                         if (from < 1 || from > g->nShapes()) {
                             zrerr().set("idx1 out of range");
                             return ZRCommandElt();
                         }
                         if (to < 1 || to > g->nShapes()) {
                             zrerr().set("idx2 out of range");
                             return ZRCommandElt();
                         }
                         // Both indices were checked above with their own messages, so the result
                         // needs no test.
                         g->MoveShape(from, to);
                         RaisePropChanged(g->getEventNode());
                         return ZRCommandElt();
                     });
    WGuide::OnPublish();
}

// ============================================================ node

zrClassInfo MWGuideNode::cinfo_MWGuideNode("MWGuideNode", &WGuideNode::cinfo_WGuideNode, nullptr, MakeMWGuideNode);

// A node created through its class info starts with a new, empty guide.
MWGuideNode::MWGuideNode() { SetObject(new MWGuide); }
MWGuideNode::MWGuideNode(MWGuide* g) { SetObject(g); }
MWGuideNode::~MWGuideNode() = default;
zrClassInfo* MWGuideNode::getClassInfo() const { return &cinfo_MWGuideNode; }
