#include "zrcore/app/zrdeferdestroy.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/window.h>

namespace {

int modalDepth = 0;
int pumpDepth = 0;
// The modal dialogs and boxes open now, the innermost last.
std::vector<wxDialog*> modalStack;

// Counts the modal dialogs and boxes that are open.  Registered before any
// other hook a program or test adds, it is called last on entry: a hook
// that answers a dialog without showing it keeps it from being counted,
// and a dialog that is not shown is never left, so the count stays exact.
class ModalCounter : public wxModalDialogHook {
protected:
    int Enter(wxDialog* d) override
    {
        ++modalDepth;
        modalStack.push_back(d);
        return wxID_NONE;
    }
    void Exit(wxDialog* d) override
    {
        if (modalDepth > 0) --modalDepth;
        // A dialog that tells the hook twice that it opens leaves twice.
        const auto at = std::find(modalStack.rbegin(), modalStack.rend(), d);
        if (at != modalStack.rend()) modalStack.erase(std::next(at).base());
    }
};

struct Registered {
    ModalCounter counter;
    Registered() { counter.Register(); }
};
Registered registered;

struct Waiting {
    wxWindow* window;
    int depth;  // the modal depth of the code that ran it
};

std::vector<Waiting>& AwaitingList()
{
    static std::vector<Waiting> list;
    return list;
}

bool DeferYielding()
{
    if (pumpDepth > 0) return true;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsYielding();
}

void Forget(wxWindow* w)
{
    auto& l = AwaitingList();
    l.erase(std::remove_if(l.begin(), l.end(), [w](const Waiting& x) { return x.window == w; }), l.end());
}

void OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (DeferYielding()) return;
    // Taken out first: Destroy() can send events that reach this list.
    std::vector<wxWindow*> ready;
    auto& l = AwaitingList();
    for (auto it = l.begin(); it != l.end();) {
        if (it->depth >= modalDepth) {
            ready.push_back(it->window);
            it = l.erase(it);
        } else {
            ++it;
        }
    }
    for (wxWindow* w : ready) w->Destroy();
}

void BindIdle()
{
    static wxAppConsole* bound = nullptr;
    if (wxTheApp && bound != wxTheApp) {
        wxTheApp->Bind(wxEVT_IDLE, OnIdle);
        bound = wxTheApp;
    }
}

}  // namespace

void zrDestroyWhenCallerDone(wxWindow* w)
{
    if (!w) return;
    if (!wxTheApp) {
        w->Destroy();
        return;
    }
    BindIdle();
    w->Hide();
    Forget(w);
    AwaitingList().push_back({w, modalDepth});
    // Deleted some other way first (with its parent, or as a local going
    // out of scope): nothing is left to destroy.
    w->Bind(wxEVT_DESTROY, [w](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == w) Forget(w);
        e.Skip();
    });
}

int zrModalDepth() { return modalDepth; }

wxDialog* zrTopModalDialog()
{
    for (auto it = modalStack.rbegin(); it != modalStack.rend(); ++it)
        if ((*it)->GetHandle() && !(*it)->IsBeingDeleted()) return *it;
    return nullptr;
}

int zrWindowsAwaitingDestruction() { return int(AwaitingList().size()); }

zrPumpScope::zrPumpScope() { ++pumpDepth; }
zrPumpScope::~zrPumpScope() { --pumpDepth; }
