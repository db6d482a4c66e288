/*
 * Evaluates, stores, copies, blends and publishes the placement and the graded index profile of
 * waveguide shapes. Free functions turn an aligned position into text and back, and give the
 * weight of a profile at a point; GetProfileWeight picks between them by profile type and feeds
 * them the four shared gpar slots, whose meaning depends on that type. The base shape carries
 * position, alignment and profile, while MWGSimpleShape adds one held core shape, which may be
 * empty, and passes geometry questions on to it. Outlines are the common route to areas and to
 * rotated core shapes. Failures are reported through zrerr or ZRCODEERROR, so callers have to look
 * there as well as at return values.
 */
#include "tessolan/waveguides/mwgshape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"

// The alignment code is the index into this table, so the order is part of the stored format. The
// closing null ends the search loop in mwgReadPosition, and the nine names match the modulus in
// mwgWritePosition.
const char* const mwgXAlignNames[] = {"OL", "OC", "OR", "OO", "LP", "RP", "AL", "AC", "AR", nullptr};
// Same codes as the x table but with different names: code 0 is written OL for x and OB for y, so
// a reader must know the axis.
const char* const mwgYAlignNames[] = {"OB", "OC", "OT", "OO", "AP", "BP", "AT", "AC", "AB", nullptr};
const char* const mwgTransparencyNames[] = {"OPQ",      "DRIX",       "DMX",         "OPQFILE",
                                            "INCRFILE", "OPQRADFILE", "INCRRADFILE", nullptr};
const char* const mwgProfileTypeNames[] = {"RECTFN", "CIRCFN", "DFUSFN", nullptr};

namespace {

constexpr double kPi = 3.14159265358979323846;

// exp(-q^2), 0 when the exponent is below -100.
double GaussTail(double q)
{
    // The cut-off is reached once |q| exceeds 10, where the true value is already below 1e-43.
    const double e = -q * q;
    return e < -100 ? 0.0 : std::exp(e);
}

// A separation or source width moved out of (-1e-10, 1e-10).
double AwayFromZero(double s)
{
    // The sign is kept for negative values, and exactly 0 goes to the positive side. Callers
    // divide by erf of the result, which must therefore not be 0.
    if (s > -1e-10 && s < 0) return -1e-10;
    if (s >= 0 && s < 1e-10) return 1e-10;
    return s;
}

}  // namespace

// Writes the expression in double quotes, then @ and the alignment name. An expression that held a
// quote itself would break this form, which is why SetParam refuses one.
ZRString mwgWritePosition(const zrParameter<double>& p, int align, bool yAxis)
{
    const char* const* names = yAxis ? mwgYAlignNames : mwgXAlignNames;
    // The code is wrapped into 0..8 so that the table is never indexed outside its names: 10
    // becomes 1, and -1 gives a remainder of -1 and then 8.
    int a = align % 9;
    if (a < 0) a += 9;
    std::string t = "\"";
    t += p.GetExpression().Chars();
    t += "\"@";
    t += names[a];
    return ZRString(t.c_str());
}

// Splits the token at its first @, reads the value part, then looks the name up in the axis table.
// Returns false only when the value does not read; p and align are then untouched.
bool mwgReadPosition(zrNameSpace* ns, const char* token, bool yAxis, zrParameter<double>& p, int& align)
{
    const char* at = std::strchr(token, '@');
    std::string value = at ? std::string(token, size_t(at - token)) : std::string(token);
    // A number in quotes (how plain values are written) is read as the
    // number itself, so it does not turn into an expression on reading.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        // With "1.5" strtod consumes the whole inner text and the quotes are dropped. With "w/2"
        // it stops at the w, so the quotes stay and Read receives the quoted expression.
        const std::string inner = value.substr(1, value.size() - 2);
        char* end = nullptr;
        std::strtod(inner.c_str(), &end);
        if (!inner.empty() && end && *end == '\0') value = inner;
    }
    ZRString v(value.c_str());
    // Reading goes into a local first, so a refused text cannot damage the caller's parameter.
    zrParameter<double> q;
    if (!q.Read(ns, v)) return false;
    p = q;
    // Code 1 (OC on both axes) stands when there is no @ part and also when the name is not in the
    // table; an unknown name is not an error.
    align = 1;
    if (at) {
        std::string name(at + 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n')) name.pop_back();
        const char* const* names = yAxis ? mwgYAlignNames : mwgXAlignNames;
        for (int i = 0; names[i]; ++i)
            if (name == names[i]) align = i;
    }
    return true;
}

// Weight along one axis, with a measured from the centre of an extent W, so the edges lie at -W/2
// and W/2. A zero extent gives 0 before anything is divided by W, and an unknown type gives 0 too.
double mwgAxisFactor(double a, double W, int type, double sigma, double sep)
{
    if (W == 0) return 0;
    switch (type) {
        case 0:
            return 1;
        case 1:
            // Falls from 1 at the lower edge to 0 at the upper one; type 2 is the mirror image.
            // With W = 4 and a = 1 type 1 gives 0.25 and type 2 gives 0.75.
            return 0.5 - a / W;
        case 2:
            return a / W + 0.5;
        case 3:
        case 4:
        case 5: {
            if (sigma == 0) return 1;
            // u is the distance from the peak, which sits on the lower edge for type 3, in the
            // centre for type 4 and on the upper edge for type 5. Types 6 to 8 place theirs the
            // same way.
            const double u = type == 3 ? W / 2 + a : (type == 4 ? a : W / 2 - a);
            return GaussTail(u / sigma);
        }
        case 6:
        case 7:
        case 8: {
            sep = AwayFromZero(sep);
            // A zero sigma would divide by zero below, so it is taken as a flat profile of weight
            // 1, as for the Gaussian types.
            if (sigma == 0) return 1;
            const double s = sep / 2;
            const double u = type == 6 ? W / 2 + a : (type == 7 ? a : W / 2 - a);
            return 0.5 / std::erf(s) * (std::erf((s - u) / sigma) + std::erf((s + u) / sigma));
        }
        case 9:
            // A parabola that is 1 in the centre and 0 at both edges; type 10 is its complement, 0
            // in the centre and 1 at the edges.
            return 1 - 4 * (a / W) * (a / W);
        case 10:
            return 4 * (a / W) * (a / W);
        default:
            return 0;
    }
}

// Weight at distance r from the centre, where R is the radius of the shape in that direction. A
// zero R gives 0, which also guards the divisions.
double mwgRadialFactor(double r, double R, int type, double sigma)
{
    if (R == 0) return 0;
    switch (type) {
        case 0:
            return 1 - r / R;
        case 1:
            // A zero sigma yields 0 here, unlike mwgAxisFactor, where it yields 1.
            return sigma == 0 ? 0.0 : GaussTail(r / sigma);
        case 2:
            // Held at 0 from r = R/sqrt(2), about 0.707 R, outwards; without the clamp the weight
            // would go down to -1 at r = R.
            return std::max(0.0, 1 - 2 * (r / R) * (r / R));
        default:
            return 0;
    }
}

// ============================================================ MWGShape

MWGShape::MWGShape() : xposn(0.0), yposn(0.0)
{
    // Sigmas and separations start at 1, because 0 is a special case in the profile functions.
    for (auto& g : gpar) g = zrParameter<double>(1.0);
}

// Setting a null profile deletes a file profile and merely lets go of a project profile.
MWGShape::~MWGShape() { SetRixProfile(nullptr); }

// The shape owns a file profile and deletes it when another takes its place; a project profile is
// only pointed to, and its owner must keep it alive. A null p clears the pointer but leaves
// fileimport and importFile, so the name needed to link a profile again survives.
void MWGShape::SetRixProfile(RixProfile* p)
{
    // Without this test, setting the same file profile again would delete it and then keep the
    // dangling pointer.
    if (p == profile) return;
    if (profile && profile->IsFileProfile()) delete profile;
    profile = p;
    if (!p) return;
    fileimport = p->IsFileProfile() ? 1 : 0;
    if (!p->IsFileProfile()) importFile = p->name;
}

// Tells whether the index can vary inside the shape. The range test relies on the four file modes
// being consecutive codes.
bool MWGShape::HasGradedProfile() const
{
    if (transparencymode >= MWG_OPQFILE && transparencymode <= MWG_INCRRADFILE) return true;
    // Rectangular with both functions 0 multiplies 1 by 1 everywhere, so it counts as uniform. A
    // circular profile with function 0 is a cone and counts as graded through profiletype alone.
    if (transparencymode == MWG_DRIX || transparencymode == MWG_DMX)
        return profiletype != 0 || hfunctype != 0 || vfunctype != 0;
    return false;
}

// Shifts placement and nominal position by the same amount, so their distance, which the alignment
// accounts for, is kept. The new values are plain sums of the current values, not expressions.
void MWGShape::Move(double dx, double dy)
{
    placement.x = placement.x.GetValue() + dx;
    xposn = xposn.GetValue() + dx;
    placement.y = placement.y.GetValue() + dy;
    yposn = yposn.GetValue() + dy;
}

// Reads the stored box and computes nothing, so it is only as current as the last code that set
// the four edges.
void MWGShape::GetBounds(RectT<double>& r) const { r = RectT<double>(bbLeft, bbTop, bbRight, bbBottom); }

// Area of the enclosing width times height, which is exact for a rectangle only; shapes with
// another outline override it.
double MWGShape::GetArea()
{
    double w = 0, h = 0;
    getSize(w, h);
    return w * h;
}

// Sums the signed area under each edge, written as the line y = s*x + b, and closes the outline
// from the last point to the first. Counter-clockwise order with y upwards gives a positive
// result, clockwise a negative one. For (0,0), (1,0), (1,1), (0,1) only the top edge contributes:
// s = 0 and b = 1 from x = 1 to 0 give +1.
double MWGShape::GetOutlineArea(const Array1d<PointT<double>>& outline)
{
    const int n = outline.get_dim();
    if (n < 2) return 0;
    const int lb = outline.get_lbd();
    double a = 0;
    for (int k = 0; k < n; ++k) {
        const PointT<double>& p1 = outline[lb + k];
        const PointT<double>& p2 = outline[lb + (k + 1) % n];
        // A vertical edge encloses no area with the x axis and would divide by zero in the slope.
        // The test also passes over the zero-length edge of an outline that repeats its first
        // point.
        if (std::fabs(p2.x - p1.x) < 1e-12) continue;
        const double s = (p2.y - p1.y) / (p2.x - p1.x);
        const double b = p1.y - s * p1.x;
        a -= s * p2.x * p2.x / 2 + b * p2.x - s * p1.x * p1.x / 2 - b * p1.x;
    }
    return a;
}

// Takes x and y relative to the centre of the shape, in its unrotated frame. Modes other than the
// two analytic incremental ones give 1.
double MWGShape::GetProfileWeight(double x, double y) const
{
    if (transparencymode != MWG_DRIX && transparencymode != MWG_DMX) return 1;
    double w = 0, h = 0;
    getSize(w, h);
    const double p1 = gpar[0].GetValue(), p2 = gpar[1].GetValue(), p3 = gpar[2].GetValue(), p4 = gpar[3].GetValue();
    switch (profiletype) {
        case MWG_RECTFN:
            return mwgAxisFactor(x, w, hfunctype, p1, p2) * mwgAxisFactor(y, h, vfunctype, p3, p4);
        case MWG_CIRCFN: {
            if (hfunctype == 2) {
                if (w == 0 || h == 0) return 0;
                // Radius scaled so that the ellipse through the box edges has rho = 1, hence R = 1
                // below. For w = 4 and the point (1, 0) rho is 0.5 and the weight 1 - 2*0.25 =
                // 0.5.
                const double rho = std::sqrt((2 * x / w) * (2 * x / w) + (2 * y / h) * (2 * y / h));
                return mwgRadialFactor(rho, 1, 2, p1);
            }
            const double r = std::sqrt(x * x + y * y);
            // The direction y/r and x/r is undefined at the centre, so it is handled first; any
            // non-zero R would serve, since r/R is 0.
            if (r == 0) return mwgRadialFactor(0, 1, hfunctype, p1);
            const double a = w / 2, b = h / 2;
            const double den = std::sqrt(a * a * (y / r) * (y / r) + b * b * (x / r) * (x / r));
            // Distance from the centre to the ellipse in the direction of the point. With a = 2, b
            // = 1 and the point (1, 0), den is 1 and R is 2, so the linear profile gives 0.5.
            const double R = den > 0 ? a * b / den : 0.0;
            return mwgRadialFactor(r, R, hfunctype, p1);
        }
        // The slots change meaning here: p1 is the horizontal and p2 the vertical diffusion
        // length, p3 the source width. The weight is a pair of error functions across the width
        // times a Gaussian falling away from the edge y = h/2. A zero length leaves its factor at
        // 1, a zero extent makes it 0.
        case MWG_DFUSFN: {
            double u = 0;
            if (w != 0) {
                const double s = AwayFromZero(p3);
                const double d = p1;
                u = d == 0 ? 1.0 : 0.5 / std::erf(s / 2) * (std::erf((s / 2 - x) / d) + std::erf((s / 2 + x) / d));
            }
            double v = 0;
            if (h != 0) v = p2 == 0 ? 1.0 : GaussTail((h / 2 - y) / p2);
            return u * v;
        }
        default:
            return 0;
    }
}

// Takes values rather than expression texts, so rewriting an expression to the same value leaves
// the sum unchanged. A new field that affects the result must be added here, or changes to it go
// unnoticed.
CheckSum MWGShape::GetShapeCheckSum(int flag) const
{
    CheckSum sum;
    sum.Append(xposn.GetValue());
    sum.Append(yposn.GetValue());
    sum.Append(xalign);
    sum.Append(yalign);
    sum.Append(nxhint);
    sum.Append(nyhint);
    sum.Append(transparencymode);
    sum.Append(placement.angle.GetValue());
    sum.Append(placement.GetMode());
    sum.Append(placement.x.GetValue());
    sum.Append(placement.y.GetValue());
    // Profile settings count only where they take effect, so editing a sigma that the chosen
    // function ignores does not change the sum. The type ranges must stay in step with
    // mwgAxisFactor and mwgRadialFactor.
    if (transparencymode != MWG_OPQ) {
        sum.Append(profiletype);
        // Only the name of the import enters here, not the content of the profile.
        if (transparencymode >= MWG_OPQFILE) sum.Append(importFile.Chars());
        if (profiletype == MWG_RECTFN) {
            sum.Append(hfunctype);
            if (hfunctype >= 3 && hfunctype <= 8) sum.Append(gpar[0].GetValue());
            if (hfunctype >= 6 && hfunctype <= 8) sum.Append(gpar[1].GetValue());
            sum.Append(vfunctype);
            if (vfunctype >= 3 && vfunctype <= 8) sum.Append(gpar[2].GetValue());
            if (vfunctype >= 6 && vfunctype <= 8) sum.Append(gpar[3].GetValue());
        } else if (profiletype == MWG_CIRCFN) {
            sum.Append(hfunctype);
            if (hfunctype == 1) sum.Append(gpar[0].GetValue());
        } else if (profiletype == MWG_DFUSFN) {
            for (int i = 0; i < 3; ++i) sum.Append(gpar[i].GetValue());
        }
    }
    sum.Append(wgRegion::GetCheckSum(flag));
    return sum;
}

// Sets this shape to the blend of two others. The codes must agree because they cannot be
// interpolated. The region part is mixed before the checks, so after an error the shape may be
// partly changed and should not be used.
void MWGShape::SetToWeighted(const MWGShape& first, const MWGShape& last, const WeightType& w)
{
    if (zrerr()) return;
    wgRegion::SetToWeighted(first, last, w);
    if (zrerr()) return;
    if (first.xalign != last.xalign || first.yalign != last.yalign) {
        zrerr().set("Cannot create weighted MWG shape  - incompatible alignments\n");
        return;
    }
    if (first.transparencymode != last.transparencymode) {
        zrerr().set("Cannot create weighted MWG shape  - incompatible transparency modes\n");
        return;
    }
    if (transparencymode != MWG_OPQ) {
        if (transparencymode == MWG_OPQFILE || transparencymode == MWG_INCRFILE) {
            // A file profile belongs to its file; only the guide's own
            // (project) profiles can be mixed.
            if (fileimport) {
                zrerr().set("Cannot create weighted MWG shape with imported profiles\n");
                return;
            }
            if (!profile || !first.profile || !last.profile) {
                ZRCODEERROR("MWGShape::SetToWeighted: shape without its project profile");
                return;
            }
            // The profile keeps its own name: the shape and its guide find it
            // by that name.
            const ZRString own = profile->name;
            // The blend is written into the profile this shape points to, which the shape does not
            // own; whatever else uses that profile sees the change.
            profile->SetToWeighted(*first.profile, *last.profile, w);
            profile->name = own;
            if (zrerr()) return;
        } else if (transparencymode == MWG_OPQRADFILE || transparencymode == MWG_INCRRADFILE) {
            zrerr().set("Cannot create weighted MWG shape with imported profiles\n");
            return;
        }
        if (first.profiletype != last.profiletype) {
            zrerr().set("Cannot create weighted MWG shape  - incompatible profile types\n");
            return;
        }
        // Compares just the functions in use: both axes for a rectangular profile, hfunctype alone
        // for a circular one, none for a diffuse one.
        const bool rectBad =
            first.profiletype == MWG_RECTFN && (first.hfunctype != last.hfunctype || first.vfunctype != last.vfunctype);
        const bool circBad = first.profiletype == MWG_CIRCFN && first.hfunctype != last.hfunctype;
        if (rectBad || circBad) {
            zrerr().set("Cannot create weighted MWG shape  - incompatible function types\n");
            return;
        }
    }
    // Linear blend of the current values, so the result holds numbers and no expressions. With 2
    // and 6 and a weight of 0.25 it gives 3. Positions use the weight of their axis, angle and
    // profile parameters the default one.
    auto mix = [](const zrParameter<double>& a, const zrParameter<double>& b, double f) {
        return zrParameter<double>(a.GetValue() + (b.GetValue() - a.GetValue()) * f);
    };
    placement.x = mix(first.placement.x, last.placement.x, w.xWeight);
    placement.y = mix(first.placement.y, last.placement.y, w.yWeight);
    placement.angle = mix(first.placement.angle, last.placement.angle, w.defaultWeight);
    xposn = mix(first.xposn, last.xposn, w.xWeight);
    yposn = mix(first.yposn, last.yposn, w.yWeight);
    for (int i = 0; i < 4; ++i) gpar[i] = mix(first.gpar[i], last.gpar[i], w.defaultWeight);
}

// The name space is settled first, because every parameter copied afterwards is bound to it;
// ZRNS_OWN keeps the one this shape already has. The profile comes last: a cloned file profile
// sets fileimport again, while null leaves the copied fileimport and importFile in place. After
// copying a shape with a project profile, the pointer stays null until it is linked.
void MWGShape::CopyShapeFrom(zrNameSpace* ns, const MWGShape& o)
{
    if (ns != ZRNS_OWN) SetNameSpace(ns);
    zrNameSpace* space = GetNameSpace();
    wgRegion::CopyFrom(space, o);
    area = o.area;
    xposn.CopyFrom(space, o.xposn);
    yposn.CopyFrom(space, o.yposn);
    xalign = o.xalign;
    yalign = o.yalign;
    nxhint = o.nxhint;
    nyhint = o.nyhint;
    transparencymode = o.transparencymode;
    fileimport = o.fileimport;
    profiletype = o.profiletype;
    hfunctype = o.hfunctype;
    vfunctype = o.vfunctype;
    for (int i = 0; i < 4; ++i) gpar[i].CopyFrom(space, o.gpar[i]);
    placement.CopyFrom(space, o.placement);
    bbLeft = o.bbLeft;
    bbTop = o.bbTop;
    bbRight = o.bbRight;
    bbBottom = o.bbBottom;
    importFile = o.importFile;
    selected = o.selected;
    // A file profile goes with its shape; a project profile belongs to the
    // guide, whose positioning pass links the copy to the guide's own.
    SetRixProfile(o.profile && o.profile->IsFileProfile() ? static_cast<RixProfile*>(o.profile->Clone()) : nullptr);
}

namespace {

void PublishParameter(ZRObject& o, const char* name, zrParameter<double>& p, const char* text)
{
    PublishContainerParameter<double> c(p);
    o.PublishObj(name, c, text, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

// The set of names depends on the current transparency mode and profile type, and one slot goes by
// several names: gpar[0] is hsigma, csigma or hdiffuseLen. Code that sets a parameter by name must
// have the matching mode and type in force.
void MWGShape::OnPublish()
{
    PublishParameter(*this, "xposn", xposn, "[um] X position");
    PublishParameter(*this, "yposn", yposn, "[um] Y position");
    PublishVar("xalign", xalign, "x-alignment mode [0..8]", false);
    PublishVar("yalign", yalign, "y-alignment mode [0..8]", false);
    PublishVar("nxhint", nxhint, "x-discretisation hint for RWG Generator", false);
    PublishVar("nyhint", nyhint, "y-discretisation hint for RWG Generator", false);
    PublishVar("transparencymode", transparencymode,
               "0-opaque,1-incrementalRix,2-incrementalXParm,3-opaqueRixFile,4-incrementalRixFile,5-"
               "OpaqueRadialFileImport,6-IncrementalRadialFileImport",
               false);
    PublishVar("fileimport", fileimport, "0-no,1-yes: import profile source", false);
    PublishParameter(*this, "rotationangle", placement.angle, "angle in degrees");
    if (transparencymode != MWG_OPQ) {
        PublishVar("profiletype", profiletype, "0-rectangular,1-circular,2-diffuse", false);
        switch (profiletype) {
            case MWG_RECTFN:
                PublishVar("hfunctype", hfunctype, "horl. func: 0-FLAT,2-LIN(L/R),3/4/5-GAUSS(L/C/R),6/7/8-ERF(L/C/R)",
                           false);
                PublishParameter(*this, "hsigma", gpar[0], "[um] horl. sigma (for GAUSS,ERF type)");
                PublishParameter(*this, "hseparation", gpar[1], "[um] horl. separation (for ERF type)");
                PublishVar(
                    "vfunctype", vfunctype,
                    "vert. func type for rect.profiletype: 0-FLAT,1/2-LIN(B/T),3/4/5-GAUSS(B/C/T),6/7/8-ERF(B/C/T)",
                    false);
                PublishParameter(*this, "vsigma", gpar[2], "[um] vert. sigma (for GAUSS,ERF type)");
                PublishParameter(*this, "vseparation", gpar[3], "[um] vert. separation (for ERF type)");
                break;
            case MWG_CIRCFN:
                // The circular function type shares the field hfunctype under another name, so the
                // bounds check in SetParam covers it as well.
                PublishVar("cfunctype", hfunctype, "func type for circ.profiletype: 0-LIN,1-GAUSS", false);
                PublishParameter(*this, "csigma", gpar[0], "[um] circ. sigma (for GAUSS type)");
                break;
            case MWG_DFUSFN:
                PublishParameter(*this, "hdiffuseLen", gpar[0], "[um] horl. diffusion length for diffuse profiletype");
                PublishParameter(*this, "vdiffuseLen", gpar[1], "[um] vert. diffusion length for diffuse profiletype");
                PublishParameter(*this, "sourcew", gpar[2], "[um] diffuse source width for diffuse profiletype");
                break;
            default:
                break;
        }
        if (transparencymode >= MWG_OPQFILE && transparencymode <= MWG_INCRRADFILE) {
            PublishVar("importFile", importFile, "rix import filename", false);
            PublishVar("fileImport", fileimport, "profile import source: 0=project, 1=file", false);
        }
    }
    wgRegion::OnPublish();
}

// Lets the base class parse and store the value, then checks the stored result, since the number
// is not known before that. An out-of-range value is put back to the old one and reported.
void MWGShape::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The shape list writes the codes by name and reads hints and function
    // types within bounds: a value outside them would be written as another
    // one, or make the whole list unreadable.
    struct Bound {
        // The address serves both to recognise the target and to restore it. Matching by address
        // instead of name also covers fields that are published under more than one name.
        int* field;
        const char* what;
        int lo, hi;
    } bounds[] = {
        {&xalign, "xalign", 0, kMaxAlign},
        {&yalign, "yalign", 0, kMaxAlign},
        {&transparencymode, "transparencymode", 0, MWG_NMODES - 1},
        {&profiletype, "profiletype", MWG_RECTFN, MWG_DFUSFN},
        {&fileimport, "fileimport", 0, 1},
        {&nxhint, "nxhint", 0, MAX_HINT},
        {&nyhint, "nyhint", 0, MAX_HINT},
        {&hfunctype, "hfunctype", -MAX_FUNCTYPE, MAX_FUNCTYPE},
        {&vfunctype, "vfunctype", -MAX_FUNCTYPE, MAX_FUNCTYPE},
    };
    // Texts and expressions are written between double quotes: one that
    // holds a quote itself would end its field early and make the line
    // unreadable.
    if ((elt.getType() == ZRCMD_PARAM_DOUBLE || elt.getType() == ZRCMD_STRING) && value && std::strchr(value, '"')) {
        // The quotes of the command's quoted form are no part of the value.
        const ZRString text = UnquoteText(ZRString(value));
        // A value wrapped in quotes as a whole passes, since these are stripped first; one with a
        // quote left inside is refused before anything is stored.
        if (std::strchr(text.Chars(), '"')) {
            zrerr().set("%s = %s: a value holding a double quote cannot be stored\n", elt.getName().Chars(),
                        zrShownText(text.Chars()).Chars());
            return;
        }
    }
    // Stays null for non-integers, arrays and unallocated elements, so no bound matches and the
    // base class handles them alone.
    void* target = elt.getType() == ZRCMD_INT && elt.getNdims() == 0 && elt.alloced() ? elt.getScalarPtr() : nullptr;
    for (const Bound& b : bounds) {
        if (target != b.field) continue;
        const int old = *b.field;
        wgRegion::SetParam(elt, value, name);
        if (!zrerr() && (*b.field < b.lo || *b.field > b.hi)) {
            const int refused = *b.field;
            *b.field = old;
            zrerr().set("%s: %d is outside %d..%d\n", b.what, refused, b.lo, b.hi);
        }
        return;
    }
    wgRegion::SetParam(elt, value, name);
}

// ============================================================ MWGSimpleShape

MWGSimpleShape::MWGSimpleShape() = default;
MWGSimpleShape::~MWGSimpleShape() = default;

// The base part is copied first because it settles the name space that the held shape is then
// bound to. The caller owns the result.
MWGShape* MWGSimpleShape::newCopy(zrNameSpace* ns) const
{
    MWGSimpleShape* s = new MWGSimpleShape;
    s->CopyShapeFrom(ns, *this);
    if (!held.IsEmpty()) {
        s->held.CopyFrom(s->GetNameSpace(), held);
        // The copy keeps no tie to the original's owner, which may go first.
        s->SetShapeParent(s);
    }
    return s;
}

CheckSum MWGSimpleShape::GetShapeCheckSum(int flag) const
{
    CheckSum sum;
    if (!held.IsEmpty()) sum.Append(held.GetShape().GetCheckSum());
    sum.Append(MWGShape::GetShapeCheckSum(flag));
    return sum;
}

// This shape must already hold a core shape, as the blend is written into it. That shape goes
// first, so if its kind refuses the mix the placement and profile here are left alone.
void MWGSimpleShape::SetToWeighted(const MWGShape& first, const MWGShape& last, const WeightType& w)
{
    const auto* a = dynamic_cast<const MWGSimpleShape*>(&first);
    const auto* b = dynamic_cast<const MWGSimpleShape*>(&last);
    if (!a || !b || held.IsEmpty() || a->held.IsEmpty() || b->held.IsEmpty()) {
        zrerr().set("Cannot create weighted MWG shape  - incompatible shapes\n");
        return;
    }
    held.shape->SetToWeighted(a->held.GetShape(), b->held.GetShape(), w);
    if (zrerr()) return;
    MWGShape::SetToWeighted(first, last, w);
}

// An empty holder reports -1, which GetSubShapeOutline treats as an unknown shape.
int MWGSimpleShape::GetShapeType() const { return held.IsEmpty() ? -1 : held.GetShape().getTypeInt(); }

ZRString MWGSimpleShape::getDefString() const { return held.IsEmpty() ? ZRString("") : held.GetShape().getDefString(); }

int MWGSimpleShape::ParseString(zrNameSpace* ns, const char* text, int& count)
{
    count = 1;
    return held.SetShape(ns, text);
}

// The point goes to the held shape as it is: neither the position nor the angle of the placement
// is applied here, so p has to be in the shape's own frame.
bool MWGSimpleShape::Contains(const PointT<double>& p) const { return !held.IsEmpty() && held.GetShape().Contains(p); }

// Gives the size before rotation, and zeros for an empty holder.
void MWGSimpleShape::getSize(double& w, double& h) const
{
    w = h = 0;
    if (!held.IsEmpty()) held.GetShape().getSize(w, h);
}

void MWGSimpleShape::SetSize(double w, double h)
{
    if (!held.IsEmpty()) held.shape->setSize(w, h);
}

// Measures the 120-segment outline and keeps the result in area. When there is no outline it
// returns 0 and leaves the stored area as it was.
double MWGSimpleShape::GetArea()
{
    Array1d<PointT<double>> outline;
    if (!GetSubShapeOutline(1, outline, 120)) return 0;
    area = GetOutlineArea(outline);
    return area;
}

// Builds the points around the origin and takes them through the placement, so the outline is in
// waveguide coordinates with the rotation applied. The index is ignored, as there is one
// sub-shape. On failure the caller's array is not touched.
bool MWGSimpleShape::GetSubShapeOutline(int, Array1d<PointT<double>>& outline, int nseg) const
{
    const int type = GetShapeType();
    std::vector<PointT<double>> pts;
    if (type == ZRSHAPE_RECTANGLE) {
        double w = 0, h = 0;
        getSize(w, h);
        // Counter-clockwise from the lower left corner, which makes GetOutlineArea positive; the
        // first point is not repeated.
        pts = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    } else if (type == ZRSHAPE_ELLIPSE) {
        // With 1 or 2 segments sin(theta) is practically 0 and the factor below breaks down; the
        // upper limit bounds the memory taken.
        if (nseg < 3 || nseg > 1000000) {
            ZRCODEERROR("MWGSimpleShape::GetSubShapeOutline: bad segment count");
            return false;
        }
        double w = 0, h = 0;
        getSize(w, h);
        const double theta = 2 * kPi / nseg;
        // Pushes the corners slightly outwards so that the polygon has exactly the area of the
        // ellipse: nseg/2 * sin(theta) * f * f equals pi. For 120 segments f is about 1.00023.
        const double f = std::sqrt(theta / std::sin(theta));
        for (int j = 0; j <= nseg; ++j) {
            // The loop makes nseg + 1 points; using angle 0 for the last one closes the outline on
            // exactly the first point, free of rounding.
            const double phi = j == nseg ? 0.0 : j * theta;
            pts.emplace_back(w / 2 * f * std::cos(phi), h / 2 * f * std::sin(phi));
        }
    } else if (type == ZRSHAPE_POLYGON) {
        const auto& poly = static_cast<const ZRPolygon&>(held.GetShape());
        // The vertex list counts from 1, whereas the outline returned below counts from 0.
        for (int i = 1; i <= poly.plist.size(); ++i) pts.push_back(poly.plist[i].GetPoint());
    } else {
        ZRCODEERROR("MWGSimpleShape::GetSubShapeOutline: Unknown shape");
        return false;
    }
    outline.unalloc();
    // A polygon without vertices is a success with an unallocated outline, so callers must not
    // assume that there are points.
    if (pts.empty()) return true;
    outline.alloc(0, int(pts.size()) - 1);
    for (size_t k = 0; k < pts.size(); ++k) outline[int(k)] = placement.ToAbs(pts[k]);
    return true;
}

void MWGSimpleShape::OnPublish()
{
    // The held shape's own parameters (a rectangle's width and height, a
    // polygon's vertices) are members of the shape; they bind in the
    // shape's name space through their parent.
    if (!held.IsEmpty()) {
        // Set on each publishing, because a copy made by newCopy or a shape read since then may
        // have another parent.
        SetShapeParent(this);
        PublishVar("", *held.shape, nullptr, false, nullptr);
    }
    MWGShape::OnPublish();
}

ZRString MWGSimpleShape::GetShapeClassName() const
{
    return held.IsEmpty() ? ZRString("") : ZRString(held.GetShape().getClassName());
}

void MWGSimpleShape::SetShapeParent(const ZRObject* parent)
{
    if (!held.IsEmpty()) held.shape->SetParent(parent);
}

// Returns a new core shape drawn around (x, y), so the caller has to add that position itself.
// Without rotation it is a plain copy of the held shape. With any other angle, even a full turn,
// it becomes a polygon that has the rotation in its vertices, and an ellipse is then approximated
// by 120 segments.
ZRShape* MWGSimpleShape::CreateSubShape(int i, double& x, double& y, CStensor& epsOut) const
{
    if (i != 1) {
        ZRCODEERROR("MWGSimpleShape::CreateSubShape: Invalid subshape index");
        return nullptr;
    }
    if (held.IsEmpty()) {
        ZRCODEERROR("MWGSimpleShape::CreateSubShape: Unknown shape");
        return nullptr;
    }
    x = placement.x.GetValue();
    y = placement.y.GetValue();
    epsOut = eps;
    // GetNameSpace is not a const method, hence the cast.
    zrNameSpace* ns = const_cast<MWGSimpleShape*>(this)->GetNameSpace();
    if (placement.angle.GetValue() == 0) return held.GetShape().newCopy(ns);
    Array1d<PointT<double>> outline;
    if (!GetSubShapeOutline(1, outline, 120)) return nullptr;
    ZRPolygon poly;
    // Drops whatever vertices a new polygon starts with, so that only the outline points end up in
    // it.
    poly.plist.unalloc();
    for (int k = outline.get_lbd(); k <= outline.get_ubd(); ++k)
        poly.plist.append(CMDPoint(outline[k].x - x, outline[k].y - y));
    poly.SetParent(this);
    // The polygon is a local that ends with this call, so a copy of it is handed out.
    return poly.newCopy(ns);
}
