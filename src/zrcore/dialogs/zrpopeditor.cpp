// Pop-up editors and the list dialog they may open.
#include "zrcore/dialogs/zrpopeditor.h"

#include <cstdio>

#include <wx/listbox.h>
#include <wx/window.h>

// A null title becomes an empty one. The parent may be null as well, which GetEditorPosn allows
// for.
PopEditor::PopEditor(wxWindow* aParent, const char* aTitle)
    : parent(aParent), title(wxString::FromUTF8(aTitle ? aTitle : ""))
{}

PopEditor::~PopEditor() {}

// Screen coordinates, so that a pop-up opened from a child window (the
// grid) lands next to it and not near the screen's corner.
wxPoint PopEditor::GetEditorPosn() const
{
    // A parent at (200, 150) gives (240, 190); without a parent the result is (40, 40).
    wxPoint p(0, 0);
    if (parent) p = parent->GetScreenPosition();
    return p + wxPoint(40, 40);
}

wxString zrHomoListPopEditor::getListLine(void*, int n) { return wxString::Format("Element %d", n); }

zrListPropEditorBase::zrListPropEditorBase(wxWindow* parent, const char* title, PopEditor* anEditor)
    : DDialog(parent, "IDD_LISTPROPERTY", 0), editor(anEditor)
{
    lineBuffer[0] = '\0';
    if (editor) editor->setParent(this);
    // Null when the resource has no such list box, so SetData and OnCommand test it before use.
    listBox = wxDynamicCast(FindChild("IDC_LISTBOX"), wxListBox);
    SetTitle(wxString::FromUTF8(title ? title : ""));
    if (parent) Move(parent->GetScreenPosition() + wxPoint(40, 40));
}

wxString zrListPropEditorBase::getListLine(int n)
{
    std::snprintf(lineBuffer, sizeof lineBuffer, "element#%d", n);
    return wxString::FromUTF8(lineBuffer);
}

// Refills the list and keeps the selected line while it is an element line.
void zrListPropEditorBase::SetData()
{
    DDialog::SetData();
    if (!listBox) return;
    // Must be read before Clear, which drops the selection.
    int line = listBox->GetSelection();
    listBox->Clear();
    const int n = getCount();
    for (int i = 1; i <= n; ++i) listBox->Append(getListLine(i));
    listBox->Append(wxString());
    // Rows are 0-based and row n is the empty line. With 3 elements rows 0 to 2 are kept, while 3
    // or no selection goes to row 0.
    if (line == wxNOT_FOUND || line >= n) line = 0;
    listBox->SetSelection(line);
}

void zrListPropEditorBase::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const int sel = listBox ? listBox->GetSelection() : wxNOT_FOUND;
    // Turns the row into a 1-based position: 0 is no selection and count + 1 the empty line, which
    // edit, cut and copy ignore.
    current = sel == wxNOT_FOUND ? 0 : sel + 1;
    const int count = getCount();
    const bool onElement = current >= 1 && current <= count;
    const bool doubleClick = event.GetEventType() == wxEVT_LISTBOX_DCLICK && name == "IDC_LISTBOX";
    if (doubleClick || name == "IDC_EDIT") {
        if (onElement) {
            editItem(current);
            SetData();
        }
    } else if (name == "IDC_NEW") {
        // Without a selection New uses position 1, whereas Paste uses the end: with 3 elements
        // they pass 1 and 4.
        if (current < 1) current = 1;
        newItem(current);
        SetData();
    } else if (name == "IDC_CUT") {
        if (onElement) {
            cutItem(current);
            SetData();
        }
    } else if (name == "IDC_COPY") {
        if (onElement) {
            copyItem(current);
            SetData();
        }
    } else if (name == "IDC_PASTE") {
        if (current < 1 || current > count + 1) current = count + 1;
        pasteItem(current);
        SetData();
    } else {
        // Commands not handled above, such as those of other buttons, go to the base dialog.
        DDialog::OnCommand(control, name, event);
    }
}
