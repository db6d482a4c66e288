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

// Runs `answer` (given the modal dialog) inside the modal loop that `start`
// opens, once; returns what start returns.  The dialog is looked for until
// it is there: a calculation before it lets the windows' events run while
// it goes on, so a first look may come before the dialog opens.
inline int RunAnswered(std::function<int()> start, std::function<void(wxDialog*)> answer)
{
    // Once the dialog is there, the answer is posted: it runs when the
    // dialog's loop has handled what is pending (its first paint).
    bool posted = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&posted, &look, answer](wxTimerEvent&) {
        if (posted || !ModalDialog()) return;
        posted = true;
        look.Stop();
        wxTheApp->CallAfter([answer] {
            if (wxDialog* d = ModalDialog()) answer(d);
        });
    });
    look.Start(10);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = ModalDialog()) d->EndModal(-77);
    });
    guard.StartOnce(5000);
    const int r = start();
    look.Stop();
    return r;
}

}  // namespace testgui

#endif
