// Runs a dialog modally while posted code answers it, under a 5 s guard
// that ends a run nothing answered, so that a broken dialog fails its test
// instead of hanging it.
#ifndef TESTS_ZRCORE_DIALOGS_DIALOG_RUN_H
#define TESTS_ZRCORE_DIALOGS_DIALOG_RUN_H

#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

namespace testgui {

// The modal dialog on top, if any.
inline wxDialog* ModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) return d;
    return nullptr;
}

inline void ClickButton(wxWindow* button)
{
    if (!button) return;
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// Posts `answer` (given the modal dialog) to run inside the modal loop that
// `start` opens; returns what start returns.
inline int RunAnswered(std::function<int()> start, std::function<void(wxDialog*)> answer)
{
    wxTheApp->CallAfter([answer] {
        if (wxDialog* d = ModalDialog()) answer(d);
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = ModalDialog()) d->EndModal(-77);
    });
    guard.StartOnce(5000);
    return start();
}

}  // namespace testgui

#endif
