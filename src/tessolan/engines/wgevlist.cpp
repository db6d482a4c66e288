#include "tessolan/engines/wgevlist.h"

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/materials/zrmaterbase.h"

wgEVlistImpl::wgEVlistImpl() { mStateVersion = 20; }

wgEVlistImpl::~wgEVlistImpl()
{
    DetachCache();
    SetMaterbase(nullptr);
}

void wgEVlistImpl::DetachCache()
{
    zrAutoLock ll(lock);
    if (wgEngineCache* c = engineHandle.cache) {
        zrAutoLock cl(c->lock);
        if (c->owner == this) {
            c->owner = nullptr;
            c->guide = nullptr;
            for (wgEngineCache::Node* n = c->engines; n; n = n->next)
                n->engine->DetachOwner();
        } else {
            CodeError("wgEVlist::~wgEVlist: engine cache of another list", "wgeval", __LINE__);
        }
    }
    engineHandle.Release();
}

void wgEVlistImpl::SetWGuide(WGuide* g, Materbase* db)
{
    guide = g;
    SetMaterbase(db);
    DetachCache();
    if (g) {
        svp.MakeCompatible(g, false);
        setSFHandle(g->getSFHandler(), "wgevlist");
    }
}

void wgEVlistImpl::SetMaterbase(Materbase* db)
{
    if (db)
        db->Ref();
    if (materbase)
        materbase->UnRef();
    materbase = db;
}

void wgEVlistImpl::Clear() { mStateChanged = true; }

void wgEVlistImpl::CopySettingsFrom(zrNameSpace* ns, const wgEVlist& src)
{
    const wgEVlistImpl* s = dynamic_cast<const wgEVlistImpl*>(&src);
    if (!s || s == this)
        return;
    svp.CopyFrom(ns, s->svp);
    mlp.CopyFrom(ns, s->mlp);
    SetMaterbase(s->materbase);
}

wgZidodSettings wgEVlistImpl::GetSettings() const
{
    wgZidodSettings s;
    s.svp = svp;
    s.mlp = mlp;
    return s;
}

void wgEVlistImpl::SetSettings(const wgZidodSettings& s)
{
    if (s.svp.solvid == 0 && s.svp.GetParent())
        svp = s.svp.GetParent()->FindActive();
    else
        svp = s.svp;
    mlp = s.mlp;
}

bool wgEVlistImpl::ReadSettingsTB(TextBlock& block)
{
    settingsBlock.reset(new TextBlock(block));
    if (!block.IsType(wgZidodSettings::tbSig.type)) {
        block.StartRead(wgZidodSettings::tbSig, false);  // reports the wrong kind
        return false;
    }
    wgZidodSettings s = GetSettings();
    if (!s.ReadTB(GetNameSpace(), block))
        return false;
    SetSettings(s);
    return true;
}

void wgEVlistImpl::WriteSettingsTB(TextBlock& block)
{
    wgZidodSettings s = GetSettings();
    if (settingsBlock)
        s.block.reset(new TextBlock(*settingsBlock));
    TextBlock* written = s.WriteTB();
    settingsBlock.reset(new TextBlock(*written));
    block = *written;
}

void wgEVlistImpl::ResetSolver()
{
    svp.buff = "";
    if (guide)
        svp.MakeCompatible(guide, false);
}

void wgEVlistImpl::SetProfileGrid(int nx, int ny)
{
    mlp.nx = nx;
    mlp.ny = ny;
}

void wgEVlistImpl::SetEngineCache(const wgCalcEngineHandle& h)
{
    zrAutoLock ll(lock);
    engineHandle = h;
}

void wgEVlistImpl::WaitUnlocked()
{
    zrAutoLock ll(lock);
}

namespace {
std::unique_ptr<wgEVlist> NewList() { return std::unique_ptr<wgEVlist>(new wgEVlistImpl); }
}  // namespace

void wgInstallEVlistFactory() { wgSetEVlistFactory(NewList); }
