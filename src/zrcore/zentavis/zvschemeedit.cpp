/*
 * Edits a colour map scheme in a dialog and paints colour patches on a panel. The scheme dialog
 * changes only its own copy: GetData brings the fields into it, an action alters it, and SetData
 * shows the result and asks for a repaint. One value field serves the selected point, so GetData
 * has to run before the selection or the point order changes. The panel keeps names and colours in
 * parallel arrays and refreshes them from its choice controls at each paint.
 */
#include "zrcore/zentavis/zvschemeedit.h"

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/listbox.h>

#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/zentavis/zvconfig.h"
#include "zrcore/zentavis/zventavis.h"

// The scheme is held by reference for OK to write to, so it must outlive the dialog. The point
// count is forced into 1 to 8 and the name terminated before anything indexes or shows them.
EditMapScheme::EditMapScheme(wxWindow* parent, zvMapScheme& scheme)
    : DDialog(parent, "IDD_EDITMAPSCHEME", 1), work(scheme), target(scheme)
{
    if (work.npoints > 8) work.npoints = 8;
    if (work.npoints < 1) work.npoints = 1;
    work.name[ZV_SCHEME_NAME_MAX] = 0;
    DConnect(work.name, "IDC_NAME", ZV_SCHEME_NAME_MAX + 1);
    DConnect(work.distortion, "IDC_DISTORTION", "%.6g");
    DConnect(fvalue, "IDC_FVALUE", "%.6g");
    Bind(wxEVT_PAINT, &EditMapScheme::OnPaint, this);
}

wxListBox* EditMapScheme::PointList() const { return wxDynamicCast(FindWindow("IDC_POINTLIST"), wxListBox); }

std::string EditMapScheme::PointLine(int i) const
{
    char line[64];
    std::snprintf(line, sizeof line, "%d %-6.4f %06X", i + 1, double(work.fvalue[i]), unsigned(int(work.colour[i])));
    return line;
}

void EditMapScheme::SetData()
{
    if (selected < 0) selected = 0;
    if (selected >= work.npoints) selected = work.npoints - 1;
    // Loaded before the base class call, which passes the connected variables to the controls.
    fvalue = work.fvalue[selected];
    DDialog::SetData();
    if (wxListBox* lb = PointList()) {
        lb->Clear();
        for (int i = 0; i < work.npoints; ++i) lb->Append(wxString::FromUTF8(PointLine(i).c_str()));
        // Selecting from code sends no list box event in wxWidgets, so this does not re-enter
        // OnCommand.
        lb->SetSelection(selected);
    }
    Refresh(true);
}

void EditMapScheme::GetData()
{
    DDialog::GetData();
    if (selected >= 0 && selected < work.npoints) work.fvalue[selected] = fvalue;
}

void EditMapScheme::PaintPatch(wxDC& dc)
{
    wxWindow* patch = FindWindow("IDC_COLOURPATCH");
    wxListBox* lb = PointList();
    if (!patch) return;
    const wxRect r = patch->GetRect();
    // Only the placeholder's rectangle is wanted; left visible, it would cover the stripes painted
    // on the dialog.
    patch->Hide();
    const int h = lb ? lb->GetCharHeight() : 14;
    for (int i = 0; i < work.npoints; ++i) {
        const zvColour& c = work.colour[i];
        dc.SetBrush(wxBrush(wxColour(c.red, c.green, c.blue)));
        // One stripe per point, a text line high: with r.y 40 and h 14, the third starts at 68.
        dc.DrawRectangle(r.x, r.y + i * h, r.width, h);
    }
    dc.SetBrush(wxNullBrush);
}

void EditMapScheme::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintPatch(dc);
}

void EditMapScheme::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const wxEventType t = event.GetEventType();
    if (name == "IDOK" && t == wxEVT_BUTTON) {
        GetData();
        target = work;
        DDialog::OnCommand(control, name, event);
        return;
    }
    if (name == "IDC_POINTLIST" && t == wxEVT_LISTBOX) {
        // Stores the typed value under the old selection before it moves.
        GetData();
        const int sel = event.GetInt();
        if (sel >= 0 && sel < work.npoints) selected = sel;
        SetData();
        return;
    }
    if (t == wxEVT_BUTTON) {
        if (name == "IDC_INSERT") return CmAdd(selected);
        if (name == "IDC_APPEND") return CmAdd(selected + 1);
        if (name == "IDC_DELETE") return CmDelete();
        if (name == "IDC_SETCOLOUR") {
            GetData();
            zvColourEdit(this, work.colour[selected]);
            SetData();
            return;
        }
    }
    DDialog::OnCommand(control, name, event);
}

// Puts a new point at index at, halfway between its neighbours in value and colour: between values
// 0 and 1 it gets 0.5. At either end both neighbours are the same point, which is thus duplicated.
// Does nothing once eight points exist.
void EditMapScheme::CmAdd(int at)
{
    if (work.npoints >= 8) return;
    GetData();
    if (at < 0) at = 0;
    if (at > work.npoints) at = work.npoints;
    const int a = at - 1 > 0 ? at - 1 : 0;
    const int b = work.npoints - 1 < at ? work.npoints - 1 : at;
    // Taken before the shift below, which moves the neighbours.
    const float f = (work.fvalue[a] + work.fvalue[b]) / 2;
    const zvColour c = weightColour(work.colour[a], work.colour[b], 0.5);
    // Runs from the top down so that no entry is overwritten before it is copied.
    for (int i = work.npoints; i > at; --i) {
        work.fvalue[i] = work.fvalue[i - 1];
        work.colour[i] = work.colour[i - 1];
    }
    work.fvalue[at] = f;
    work.colour[at] = c;
    ++work.npoints;
    SetData();
}

// Closes the gap left by the selected point and clears the freed last slot. The last remaining
// point cannot be deleted, and deleting the end point selects the one before it.
void EditMapScheme::CmDelete()
{
    GetData();
    if (work.npoints < 2) return;
    for (int i = selected; i + 1 < work.npoints; ++i) {
        work.fvalue[i] = work.fvalue[i + 1];
        work.colour[i] = work.colour[i + 1];
    }
    work.fvalue[work.npoints - 1] = 0;
    work.colour[work.npoints - 1] = zvColour();
    --work.npoints;
    if (selected >= work.npoints) selected = work.npoints - 1;
    SetData();
}

void DoSchemeEditor(const char*, DDialogB* dialog, void* userData)
{
    if (!dialog || !userData) return;
    // Brings the choice's current selection into the int that userData points to, so it must come
    // before the read.
    dialog->GetData();
    const int n = *static_cast<int*>(userData);
    auto* ed = new EditMapScheme(dialog->getWindow(), zvGetMapScheme(n));
    ed->DoExecute();
}

// ------------------------------------------------------------ paint panel

DPaintPanel::DPaintPanel(wxWindow* parent, const char* resourceName) : DPanel(parent, resourceName, 1)
{
    Bind(wxEVT_PAINT, &DPaintPanel::OnPaint, this);
}

void DPaintPanel::AddPatch(const char* patchName, const char* editName, zvColour colour)
{
    if (count >= MaxPatches) return;
    // Names are cut to 29 characters, and the cut form is what later lookups compare.
    patchNames[count] = std::string(patchName ? patchName : "").substr(0, MaxName);
    editNames[count] = std::string(editName ? editName : "").substr(0, MaxName);
    colours[count] = colour;
    ++count;
}

// Copies the selected palette colour of each choice control into its patch. Other edit controls
// fail the cast and keep their colour, as does a choice with no selection; a selection past the
// palette takes entry 1.
void DPaintPanel::LinkPatch()
{
    for (int i = 0; i < count; ++i)
        if (auto* c = wxDynamicCast(FindWindow(wxString::FromUTF8(editNames[i].c_str())), zrChoice)) {
            const int sel = c->GetSelection();
            if (sel < 0) continue;
            const wxColour& w = zvColourPaletteColour(sel < ZV_PALETTE_SIZE ? sel : 1);
            colours[i] = zvColour(w.Red(), w.Green(), w.Blue());
        }
}

void DPaintPanel::PaintPatch(wxDC& dc)
{
    LinkPatch();
    for (int i = 0; i < count; ++i) {
        wxWindow* placeholder = FindWindow(wxString::FromUTF8(patchNames[i].c_str()));
        if (!placeholder) continue;
        const wxRect r = placeholder->GetRect();
        placeholder->Hide();
        dc.SetBrush(wxBrush(wxColour(colours[i].red, colours[i].green, colours[i].blue)));
        dc.DrawRectangle(r);
    }
    dc.SetBrush(wxNullBrush);
}

void DPaintPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintPatch(dc);
}

// A confirmed colour goes to target, which must point to a zvColour, and to the first patch
// registered under editName. An unknown name is reported even after a cancel.
void DPaintPanel::EditColours(const char* editName, void* target)
{
    zvColour chosen(0, 0, 0);
    const bool ok = zvColourEdit(this, chosen);
    if (ok && target) *static_cast<zvColour*>(target) = chosen;
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (editName && editNames[i] == editName) found = i;
    if (found < 0) {
        zvError("Code Error in DPaintPanel::EditColours", zvGetMessageParent());
        return;
    }
    if (ok) colours[found] = chosen;
    UpdateCanvas();
}
