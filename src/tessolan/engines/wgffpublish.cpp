// The published far field of one mode: computed on request with the
// program-wide options, with the engine of the mode list through which the
// command reached the mode.
#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgfarfield.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo wgFFPublish::cinfo_wgFFPublish("wgFFPublish", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

zrClassInfo* wgFFPublish::getClassInfo() const { return &cinfo_wgFFPublish; }

wgFFPublish::~wgFFPublish() = default;

// Works in two stages: the mode's profile is brought up to date with an engine borrowed through
// the list, then its far field is projected into the stored record.
void wgFFPublish::Calculate(wgEVlistImpl& list)
{
    if (!owner) {
        CodeError("wgFFPublish::Calculate", "wgeval", __LINE__);
        return;
    }
    // An existing record is reused, and an early return below leaves it in place.
    if (!farField) farField.reset(new wgFFProfile);
    wgCalcEngineHandle h(&list);
    wgCalcEngine* e = h.GetEngine(owner->solverParms.FindActive().solvid);
    // A pending error is left as reported; only a null engine without one counts as a code error.
    if (zrerr() != 0) return;
    if (!e) {
        CodeError("wgFFPublish::Calculate", "wgeval", __LINE__);
        return;
    }
    wgVMProfile* p = nullptr;
    {
        // The lock spans lending the engine, the update and taking the engine back; the projection
        // further down runs after its release.
        zrAutoLock engineLock(e->lock);
        wgSetCalcEngine(owner->profile, e);
        owner->profile.Update();
        // The profile outlives the local handle, so it must not keep the borrowed engine pointer
        // after the update.
        owner->profile.engine = nullptr;
        p = owner->profile.Profile();
    }
    if (zrerr() != 0) return;
    if (!p) {
        CodeError("wgFFPublish::Calculate", "wgeval", __LINE__);
        return;
    }
    wgCalcFarField(*p, wgModeFarFieldOptions(), *farField);
}

void wgFFPublish::OnPublish()
{
    ZRObject::OnPublish();
    wgFSoptions& opts = wgModeFarFieldOptions();
    // The options are shared by all modes, so each publish binds them to the name space of the
    // mode being published.
    opts.SetNameSpace(GetNameSpace());
    PublishVar("opts", opts, "farfield calculator params", false, nullptr);
    if (farField) {
        wgFFProfile& F = *farField;
        PublishContainerArray1d<float> x(F.xaxis), y(F.yaxis);
        PublishObj("xdata", x, "x-grid", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishObj("ydata", y, "y-grid", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerArray2d<float> data(F.intensity);
        PublishObj("data", data, "projection data", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishVar("hpeakwidth", F.hpeakwidth, "[deg|um] farfield width in horl-direction", false);
        PublishVar("vpeakwidth", F.vpeakwidth, "[deg|um] farfield width in vert-direction", false);
    }
    zrPublishCommand(this, "update", "calc farfield", [](wgFFPublish* f, ZRCommandArgList& a) -> ZRCommandElt {
        // This cast is unchecked, so the sender must have stored a ZRObject pointer; the
        // dynamic_cast then tests whether that object really is a mode list.
        ZRObject* context = static_cast<ZRObject*>(a.getUserPtr());
        if (!context) {
            zrerr().set("cannot evaluate this profile");
            return ZRCommandElt();
        }
        auto* list = dynamic_cast<wgEVlistImpl*>(context);
        if (!list) {
            CodeError("FFPublish_OnExec", "wgeval", __LINE__);
            return ZRCommandElt();
        }
        // Taken before Calculate and held until the command returns, so it covers both the profile
        // update and the projection; a list without a guide passes null.
        zrProjNodeLock nodeLock(list->GetWGuide() ? list->GetWGuide()->getOwner() : nullptr);
        f->Calculate(*list);
        return ZRCommandElt();
    });
    // Needs no mode list, unlike "update"; afterwards farField is null, so the next publish leaves
    // out the axes, data and peak widths.
    zrPublishCommand(this, "unalloc", "free farfield engine resources",
                     [](wgFFPublish* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->Unalloc();
                         return ZRCommandElt();
                     });
}
