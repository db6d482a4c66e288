#include "tessolan/waveguides/wgmodelist.h"

#include <atomic>

namespace {

std::atomic<wgEVlistFactory> gFactory{nullptr};

// Creation by class name (state files, receiver lists) goes through the
// installed factory, so the class keeps the one name "wgEVlist".
ZRObject* MakeEVlist() { return wgNewEVlist().release(); }

}  // namespace

zrClassInfo wgEVlist::cinfo_wgEVlist("wgEVlist", &Checkable::cinfo_Checkable, nullptr, MakeEVlist);

zrClassInfo* wgEVlist::getClassInfo() const { return &cinfo_wgEVlist; }

wgEVlist::~wgEVlist() = default;

void wgSetEVlistFactory(wgEVlistFactory factory) { gFactory.store(factory); }

wgEVlistFactory wgGetEVlistFactory() { return gFactory.load(); }

std::unique_ptr<wgEVlist> wgNewEVlist()
{
    const wgEVlistFactory f = gFactory.load();
    return f ? f() : nullptr;
}
