// A dialog's buttons as a table of its member functions: the dialog's
// values are read before one runs, and shown again after it when it
// changes them.
#ifndef TESSOLAN_WINDOWS_COMMON_DLGACTIONS_H
#define TESSOLAN_WINDOWS_COMMON_DLGACTIONS_H

#include <cstddef>

#include <wx/string.h>

template <class D>
struct DlgAction {
    const char* name;  // the control
    void (D::*fn)();
    bool refresh;  // SetData after it
};

// Runs the action of control name; whether the table has one.
template <class D, size_t N>
bool RunDlgAction(D& d, const DlgAction<D> (&actions)[N], const wxString& name)
{
    for (const DlgAction<D>& a : actions) {
        if (name != a.name) continue;
        d.GetData();
        (d.*a.fn)();
        if (a.refresh) d.SetData();
        return true;
    }
    return false;
}

#endif
