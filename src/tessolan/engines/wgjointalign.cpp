/*
 * Turns two alignment codes and two offsets into the displacement between two cross-sections, and
 * publishes, copies, labels, checksums and interpolates them. The codes index small tables, so the
 * methods that look something up by code call ClampCodes first. The offsets are read through
 * GetValue at the moment of use.
 */
#include "tessolan/engines/wgjointalign.h"

#include <cmath>
#include <cstdio>

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo wgJointAlignment::cinfo_wgJointAlignment("wgJointAlignment", &ZRObject::cinfo_ZRObject, nullptr,
                                                     wgJointAlignment::Create);

ZRObject* wgJointAlignment::Create() { return new wgJointAlignment; }
wgJointAlignment::wgJointAlignment() : xoff(0.0), yoff(0.0) {}
zrClassInfo* wgJointAlignment::getClassInfo() const { return &cinfo_wgJointAlignment; }
wgJointAlignment::~wgJointAlignment() = default;

namespace {
// The order of the labels must match the codes, and also the xs and ys tables in CalcOffsets.
const char* const kXLabels[3] = {"Cntr", "Left", "Right"};
const char* const kYLabels[3] = {"Cntr", "Bott", "Top"};
int Clamp(int code) { return code < 0 ? 0 : (code > 2 ? 2 : code); }
}  // namespace

void wgJointAlignment::ClampCodes()
{
    xalign = Clamp(xalign);
    yalign = Clamp(yalign);
}

void wgJointAlignment::GetBounds(std::vector<zrBound>& out) const
{
    // The codes are passed unclamped, so one read as 5 is still seen against its range 0..2.
    out.push_back(zrBoundOf(xalign, "xalign", 0, 2));
    out.push_back(zrBoundOf(yalign, "yalign", 0, 2));
    out.push_back(zrBoundOf(xoff, "xoff", -wgMaxJointOffset, wgMaxJointOffset));
    out.push_back(zrBoundOf(yoff, "yoff", -wgMaxJointOffset, wgMaxJointOffset));
}

void wgJointAlignment::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (!zrStoreBoundedOf(*this, elt, value, name)) ZRObject::SetParam(elt, value, name);
}

void wgJointAlignment::OnPublish()
{
    ClampCodes();
    ZRObject::OnPublish();
    PublishVar("xalign", xalign, "X alignment type: 0=Cntr,1=Left,2=Right", false);
    PublishVar("yalign", yalign, "Y alignment type: 0=Cntr,1=Bott,2=Top", false);
    PublishContainerParameter<double> cx(xoff);
    PublishObj("xoff", cx, "[um] X offset", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> cy(yoff);
    PublishObj("yoff", cy, "[um] Y offset", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

void wgJointAlignment::CopyFrom(zrNameSpace* ns, const wgJointAlignment& src)
{
    // The offsets are copied into the same name space that this object is given.
    SetNameSpace(ns);
    xalign = src.xalign;
    yalign = src.yalign;
    xoff.CopyFrom(ns, src.xoff);
    yoff.CopyFrom(ns, src.yoff);
}

void wgJointAlignment::CalcOffsets(double& dx, double& dy, const RectT<double>& a, const RectT<double>& b, int ref)
{
    ClampCodes();
    const double wa = a.x2 - a.x1, wb = b.x2 - b.x1;
    // Heights are taken without sign, so a rectangle may list its y edges in either order.
    const double ha = std::fabs(a.y2 - a.y1), hb = std::fabs(b.y2 - b.y1);
    // Entries are for centre, left and right. Widths 4 and 2 give 1, 0 and 2 between the left
    // edges, before the offset is added.
    const double xs[3] = {(wa - wb) * 0.5, 0.0, wa - wb};
    const double ys[3] = {(ha - hb) * 0.5, 0.0, ha - hb};
    dx = xoff.GetValue() + xs[xalign];
    dy = yoff.GetValue() + ys[yalign];
    // Moves from corners to centres by half the size difference. For widths 4 and 2 this adds -1,
    // so centre, left and right become 0, -1 and 1.
    if (ref == 1) {
        dx += (wb - wa) * 0.5;
        dy += (hb - ha) * 0.5;
    }
}

CheckSum wgJointAlignment::GetCheckSum()
{
    // Clamping first gives a stray code the same sum as the end it is brought to.
    ClampCodes();
    CheckSum sum;
    sum.Append(xoff.GetValue());
    sum.Append(yoff.GetValue());
    sum.Append(xalign);
    sum.Append(yalign);
    return sum;
}

void wgJointAlignment::GetText(std::string& xtext, std::string& ytext)
{
    ClampCodes();
    char buf[64];
    // The plus sign is fixed text, so a negative offset reads "Left + -0.5".
    std::snprintf(buf, sizeof buf, "%s + %.14g", kXLabels[xalign], xoff.GetValue());
    xtext = buf;
    std::snprintf(buf, sizeof buf, "%s + %.14g", kYLabels[yalign], yoff.GetValue());
    ytext = buf;
}

void wgJointAlignment::SetToWeighted(const wgJointAlignment& a, const wgJointAlignment& b, const WeightType& w)
{
    if (a.xalign != b.xalign || a.yalign != b.yalign) {
        zrerr().set("inconsistent alignments\n");
        return;
    }
    xoff = wgInterpolateParameter(a.xoff, b.xoff, w.xWeight);
    yoff = wgInterpolateParameter(a.yoff, b.yoff, w.yWeight);
}
