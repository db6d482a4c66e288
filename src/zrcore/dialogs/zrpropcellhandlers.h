// The handlers of the property grid's custom cells: complex numbers, files,
// colours (the system's dialog and the colour picker), shadings and pop-up
// values.  Each draws its cell, measures it and runs its edit action; an
// accepted edit marks the property behind the cell (its client data).
//
// The system's file and colour dialogs go through replaceable functions, as
// message boxes do, so that tests answer them.
#ifndef ZRCORE_DIALOGS_ZRPROPCELLHANDLERS_H
#define ZRCORE_DIALOGS_ZRPROPCELLHANDLERS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include <wx/colourdata.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "zrcore/dialogs/zrpropeditor.h"

class wxDialog;

// The file selector: returns the chosen path, or "" when cancelled.
typedef wxString (*zrFileSelectorFn)(const wxString& message, const wxString& folder, const wxString& file,
                                     const wxString& extension, const wxString& wildcard, int flags, wxWindow* parent);
zrFileSelectorFn zrSetFileSelectorSeam(zrFileSelectorFn fn);
// Runs the file selector (or what the seam put in its place).
wxString zrSelectFile(const wxString& message, const wxString& folder, const wxString& file, const wxString& extension,
                      const wxString& wildcard, int flags, wxWindow* parent);
// The system colour dialog over a whole colour data (colour and custom
// colours): true on OK, with data replaced by the dialog's.
typedef bool (*zrColourDataDialogFn)(wxWindow* parent, wxColourData& data, const wxString& title, const wxPoint& pos);
zrColourDataDialogFn zrSetColourDataDialogSeam(zrColourDataDialogFn fn);

// Shows a dialog modally at pos (screen coordinates) and returns its code.
int zrShowModalAt(wxDialog& dialog, const wxPoint& pos);

// The text of a complex cell for a display code (2 norm, 3 abs, else re/im).
wxString zrComplexCellText(std::complex<double> z, int display);
// Where the edit dialogs of a grid open: the selected row's top-left corner
// on the screen + (8, 8); (8, 8) without a selection.
wxPoint zrPropDialogPosition(wxPropEditor* grid);

class zrComplexCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

class zrFileCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

class zrColourCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue&, wxDC&) const override { return 0; }
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

class zrCustomColourCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue&, wxDC&) const override { return 0; }
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

class zrShadingCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue&, wxDC&) const override { return 0; }
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

class zrVoidCellHandler : public wxPropCellCustomHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;
    bool EditValue(wxPropCellValue& value, wxPropEditor* grid) override;
};

wxPropCellDataTypeHandler* zrCreateComplexCellHandler();
wxPropCellDataTypeHandler* zrCreateFileCellHandler();
wxPropCellDataTypeHandler* zrCreateColourCellHandler();
wxPropCellDataTypeHandler* zrCreateCustomColourCellHandler();
wxPropCellDataTypeHandler* zrCreateShadingCellHandler();
wxPropCellDataTypeHandler* zrCreateVoidCellHandler();

ZRCORE_API_END
#endif
