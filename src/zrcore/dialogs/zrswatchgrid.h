#ifndef ZRCORE_DIALOGS_ZRSWATCHGRID_H
#define ZRCORE_DIALOGS_ZRSWATCHGRID_H

// What the colour and shading pickers share: a dialog of swatches numbered
// from 1, one of them selected (-1: none) and framed, the frame drawn by the
// dialog's paint and moved by SetSelectedSwatch, the focus on the selected
// swatch when the dialog is activated.  The dialog owns its swatches.
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/pen.h>

#include "zrcore/base/zrlist.h"

template <class Swatch>
class zrSwatchGridDialog : public wxDialog {
public:
    zrSwatchGridDialog(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size, long style)
        : wxDialog(parent, wxID_ANY, title, pos, size, style)
    {
        Bind(wxEVT_PAINT, &zrSwatchGridDialog::OnPaint, this);
        Bind(wxEVT_ACTIVATE, &zrSwatchGridDialog::OnActivate, this);
    }
    ~zrSwatchGridDialog() override { swatches_.unalloc(); }

    int GetSelectedIndex() const { return selected_; }
    Swatch* GetSwatch(int index) const
    {
        return index >= 1 && index <= swatches_.size() ? swatches_[index] : nullptr;
    }

    void SetSelectedSwatch(int index)
    {
        if (index != -1 && (index < 1 || index > swatches_.size())) return;
        if (index == selected_) return;
        if (!IsShownOnScreen()) {  // the next paint draws the frame
            selected_ = index;
            return;
        }
        wxClientDC dc(this);
        DrawSelection(&dc, true);
        selected_ = index;
        DrawSelection(&dc, false);
    }

protected:
    void DrawSelection(wxDC* dc, bool erase)
    {
        Swatch* s = GetSwatch(selected_);
        if (!s) return;
        const wxRect r = s->GetRect();
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        if (erase)
            dc->SetPen(wxPen(GetBackgroundColour(), 1));
        else
            dc->SetPen(*wxBLACK_PEN);
        dc->DrawRectangle(r.x - 3, r.y - 3, r.width + 5, r.height + 5);
    }

    int selected_ = -1;
    List<Swatch*> swatches_;

private:
    void OnPaint(wxPaintEvent& e)
    {
        {
            wxPaintDC dc(this);
            DrawSelection(&dc, false);
        }
        e.Skip();
    }
    void OnActivate(wxActivateEvent& e)
    {
        if (Swatch* s = GetSwatch(selected_)) s->SetFocus();
        e.Skip();
    }
};

#endif
