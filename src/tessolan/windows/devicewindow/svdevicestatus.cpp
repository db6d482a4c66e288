#include "tessolan/windows/devicewindow/svdevicestatus.h"

#include <cstdio>
#include <string>

#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/devicewindow/svdevicegeom.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrprojnode.h"

namespace {

// The path of the project node that owns a guide; empty when none does.
std::string OwnerPath(const zrNodeObject* o)
{
    if (!o || !o->getOwner()) return "";
    const ZRString p = getAbsolutePathName(o->getOwner());
    return p.Chars() ? p.Chars() : "";
}

std::string GuidePath(SVsection* s, double f)
{
    zrRefPtr<WGuide> g = s->GetWG(f);
    return OwnerPath(g.get());
}

// A reference chain that loops must not hang the status line.
std::string Describe(SVelement* e, int depth)
{
    if (!e || depth > 64) return "";
    const ZRString label = getEltName(e->getClassInfo(), false);
    std::string t = label.Chars() ? label.Chars() : "";
    const double len = e->GetLength();
    if (len >= 0) {
        const ZRString l = numtoA(len);
        t += " ; ";
        t += l.Chars();
        t += "um";
    }
    if (zrProjectNode* n = e->getOwner()) {
        t += " ; ";
        t += n->getName().Chars();
        return t;
    }
    const zrClassInfo* c = e->getClassInfo();
    if (c == &SVWGsection::cinfo_SVWGsection || c == &SVbend::cinfo_SVbend) {
        t += " ; " + GuidePath(static_cast<SVsection*>(e), 0);
    } else if (c == &SVRefSection::cinfo_SVRefSection) {
        t += " ; ref:" + Describe(static_cast<SVRefSection*>(e)->Ref(), depth + 1);
    } else if (c == &SVtaper::cinfo_SVtaper) {
        auto* tp = static_cast<SVtaper*>(e);
        t += " ; " + OwnerPath(tp->getWG1()) + " ; " + OwnerPath(tp->getWG2());
    } else if (c == &SVWGLens::cinfo_SVWGLens) {
        t += " ; " + OwnerPath(static_cast<SVWGLens*>(e)->GetLensWG());
    } else if (c == &SVPlanarSection::cinfo_SVPlanarSection) {
        t += " ; " + OwnerPath(static_cast<SVPlanarSection*>(e)->GetSlab());
    } else if (c == &SVsimpleJoint::cinfo_SVsimpleJoint) {
        static const char* const methods[] = {"complete",         "normal Fresnel", "oblique Fresnel",
                                              "special complete", "formula 5",      "formula 6"};
        int m = static_cast<SVsimpleJoint*>(e)->method.GetValue();
        if (m < 0) m = 0;
        if (m > 5) m = 5;
        t += std::string(" ; method: ") + methods[m];
    } else if (c == &SVioSection::cinfo_SVioSection) {
        t += " ; NumPorts=" + std::to_string(static_cast<SVioSection*>(e)->NPorts());
    } else if (c == &SVsimplePeriodic::cinfo_SVsimplePeriodic || c == &SVperiodic::cinfo_SVperiodic) {
        t += " ; Nperiods=" + std::to_string(static_cast<SVperiodic*>(e)->nperiod.GetValue());
    }
    return t;
}

}  // namespace

ZRString SVDescribeElement(SVelement* e) { return ZRString(Describe(e, 0).c_str()); }

ZRString SVDeviceStatusAt(const SVDeviceGeometry& g, double lambda, double z, double* zAt)
{
    std::string text;
    SVDeviceHit h = g.findElementAtZ(z);
    if (h.index != 0) {
        if (h.element == g.Device() && h.zone == SVZONE_LEFT) {
            z = 0;
            h = g.findElementAtZ(z);
        } else if (h.element == g.Device() && h.zone == SVZONE_RIGHT) {
            z = g.getLength(g.Device()) - 1e-10;
            h = g.findElementAtZ(z);
        }
        text = "elt " + std::to_string(h.index) + " ; " + Describe(h.element, 0);
    }
    if (zAt) *zAt = z;
    char head[64];
    std::snprintf(head, sizeof head, "wavelength = %gum ; ", lambda);
    return ZRString((head + text).c_str());
}
