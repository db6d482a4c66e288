// The colour picker: 49 palette swatches, "Default" (the property's default
// colour) and "Custom" (set through the system colour dialog), chosen by
// click, double click or the arrow keys.
#ifndef ZRCORE_DIALOGS_ZRCOLOURPICKER_H
#define ZRCORE_DIALOGS_ZRCOLOURPICKER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/colour.h>
#include <wx/dialog.h>

#include "zrcore/base/zrlist.h"
#include "zrcore/dialogs/zrswatchgrid.h"

class wxDC;

// The colour of a custom-colour property and its default.
struct zrColourData {
    zrColourData() : colour(*wxWHITE), defaultColour(*wxWHITE) {}
    explicit zrColourData(const wxColour& def) : colour(*wxWHITE), defaultColour(def) {}
    wxColour colour;
    wxColour defaultColour;
};

class zrColourDialog;

class zrColourSwatch : public wxWindow {
public:
    zrColourSwatch(zrColourDialog* dialog, const wxColour& colour, int index, const wxString& label);
    wxColour GetColour() const { return colour_; }
    void SetColour(const wxColour& c) { colour_ = c; }
    const wxString& GetSwatchLabel() const { return label_; }
    int GetIndex() const { return index_; }
    // Paints the swatch into any DC (the paint handler uses it).
    void Draw(wxDC& dc) const;
    // The label's colour: black on light colours, else white.
    wxColour LabelColour() const;

private:
    void OnPaint(wxPaintEvent& e);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDoubleClick(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);

    zrColourDialog* dialog_;
    wxColour colour_;
    wxString label_;
    int index_;
};

// The system colour dialog of "Edit Custom...": given the parent, its
// position and the colour to start from; true with the chosen colour on OK.
// Replaceable so that tests answer it.
typedef bool (*zrSystemColourDialogFn)(wxWindow* parent, const wxPoint& pos, wxColour& colour);
zrSystemColourDialogFn zrSetSystemColourDialogSeam(zrSystemColourDialogFn fn);

class zrColourDialog : public zrSwatchGridDialog<zrColourSwatch> {
public:
    enum { NumSwatches = 51, DefaultIndex = 50, CustomIndex = 51, EditCustomId = 900 };
    zrColourDialog(wxWindow* parent, const wxColour& colour, const wxColour& defaultColour, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE);
    ~zrColourDialog() override;

    // The selected swatch's colour; white when nothing is selected.
    wxColour GetColour() const;

    void HandleArrowKey(int keyCode);

private:
    void OnEditCustom(wxCommandEvent& e);
};

ZRCORE_API_END
#endif
