/*
 * Moves the collected warnings into a list box, with a beep through a replaceable function
 * pointer. The collector is emptied after the dialog closes, or at once when the level is too low
 * to show it.
 */
#include "zrcore/dialogs/zrcalcdiagnostics.h"

#include <wx/listbox.h>
#include <wx/utils.h>

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/ddialog.h"

namespace {

void SystemBeep() { wxBell(); }

zrWarningBeepFn beep = SystemBeep;

// Appends the lines of one message; a final line break adds no empty line.
void AppendLines(wxListBox* box, const ZRString& message)
{
    // "a\n\nb\n" gives the entries "a", "" and "b": inner empty lines survive, only the empty rest
    // is dropped.
    wxString rest = wxString::FromUTF8(message.Chars());
    int br;
    while ((br = rest.Find('\n')) != wxNOT_FOUND) {
        box->Append(rest.Left(static_cast<size_t>(br)));
        rest = rest.Mid(static_cast<size_t>(br) + 1);
    }
    if (!rest.empty()) box->Append(rest);
}

}  // namespace

zrWarningBeepFn zrSetWarningBeepSeam(zrWarningBeepFn fn)
{
    zrWarningBeepFn old = beep;
    beep = fn ? fn : SystemBeep;
    return old;
}

void DisplayCalcDiagnostics(wxWindow* parent)
{
    const List<ZRString>& lines = calcDiagnostics.getLines();
    if (lines.size() == 0) return;
    if (calcDiagnostics.getLevel() > 1) {
        DDialog dialog(parent, "IDD_CALCDIAGNOSTICS", 0);
        if (auto* box = wxDynamicCast(dialog.FindChild("IDC_MSGBOX"), wxListBox)) {
            for (int i = 1; i <= lines.size(); ++i) AppendLines(box, lines[i]);
        }
        // Beeps first, because the modal dialog blocks until it is closed.
        beep();
        dialog.DoExecute();
    }
    calcDiagnostics.reset();
}
