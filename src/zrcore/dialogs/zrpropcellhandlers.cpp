// The property grid's custom cells and their edit actions.
#include "zrcore/dialogs/zrpropcellhandlers.h"

#include <cmath>
#include <cstdio>

#include <wx/brush.h>
#include <wx/colordlg.h>
#include <wx/dc.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/pen.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrcolourpicker.h"
#include "zrcore/dialogs/zrcomplexeditor.h"
#include "zrcore/dialogs/zrpopeditor.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrshading.h"

// The toolkit centres a modal dialog on its parent when it maps it; the
// first move after that puts it back.
int zrShowModalAt(wxDialog& dialog, const wxPoint& pos)
{
    // The place asked for before the dialog is shown; keep restores it if the toolkit moves the
    // dialog away.
    dialog.Move(pos);
    bool placed = false;
    auto keep = [&dialog, &placed, pos](wxMoveEvent& e) {
        e.Skip();
        if (placed || !dialog.IsShown()) return;
        // Set before the Move below, because that call raises a move event itself and would enter
        // this handler again. Later moves, such as the user dragging the dialog, are left alone.
        placed = true;
        if (dialog.GetPosition() != pos) dialog.Move(pos);
    };
    dialog.Bind(wxEVT_MOVE, keep);
    const int code = dialog.ShowModal();
    // The handler refers to local variables and must not outlive this call. It has a name because
    // Unbind needs the same object that was bound.
    dialog.Unbind(wxEVT_MOVE, keep);
    return code;
}

namespace {

// The chooser used unless a test or the program sets another. An empty result means cancelled,
// including a refusal to replace a file.
wxString ToolkitFileSelector(const wxString& message, const wxString& folder, const wxString& file,
                             const wxString& extension, const wxString& wildcard, int flags, wxWindow* parent)
{
    const wxString path = wxFileSelector(message, folder, file, extension,
                                         wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard,
                                         flags, parent);
    // The toolkit's chooser returns a name as typed: a file to be written
    // gets the default extension when it has none.  The chooser asked about
    // replacing the name typed, not this one, so the question is asked here.
    if (path.empty() || extension.empty() || !(flags & wxFD_SAVE)) return path;
    wxFileName name(path);
    if (name.HasExt()) return path;
    // With the extension "txt", a typed "notes" becomes "notes.txt", whereas "notes.dat" was
    // returned as it is above.
    name.SetExt(extension);
    const wxString full = name.GetFullPath();
    if ((flags & wxFD_OVERWRITE_PROMPT) && wxFileExists(full) &&
        zrMessageBox("A file named \"" + name.GetFullName() + "\" already exists.\nDo you want to replace it?",
                     message, wxYES_NO | wxICON_QUESTION, parent) != wxYES)
        return wxString();
    return full;
}

bool ToolkitColourDialog(wxWindow* parent, wxColourData& data, const wxString& title, const wxPoint& pos)
{
    wxColourDialog dialog(parent, &data);
    dialog.SetTitle(title);
    dialog.Move(pos);
    zrCheckWindowOnScreen(&dialog);
    // The check above may have moved the dialog, so the position it has now is the one to keep,
    // not pos.
    if (zrShowModalAt(dialog, dialog.GetPosition()) != wxID_OK) return false;
    data = dialog.GetColourData();
    return true;
}

zrFileSelectorFn fileSelector = ToolkitFileSelector;
zrColourDataDialogFn colourDataDialog = ToolkitColourDialog;

// The client data must be a ZRProperty pointer or null; the cast cannot check it. Callers that
// need a particular kind use dynamic_cast on the result, which also gives null for null.
ZRProperty* PropertyOf(const wxPropCellValue& v) { return static_cast<ZRProperty*>(v.GetClientData()); }

// Tests the type before reading the pointer, so a null value or one of another type gives null.
// What the pointer refers to is not checked: each handler casts it to the type its own cells hold.
void* Pointer(const wxPropCellValue& v)
{
    if (v.IsNull() || v.GetType() != "void*") return nullptr;
    return v.GetVoidPtr();
}

// The name of the selected row, used as a dialog title. It is empty without a grid or a selection.
wxString RowName(wxPropEditor* grid)
{
    if (!grid || !grid->GetSelection()) return wxString();
    return grid->GetRowName(grid->GetSelection());
}

// The degree sign of the core is a single-byte text at load time.
wxString Degrees()
{
    const char* d = zrDegreesString.Chars();
    wxString s = wxString::FromUTF8(d);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, such as a lone byte above
    // 127. Such text is then read as Latin-1.
    if (s.empty() && d && *d) s = wxString(d, wxConvISO8859_1);
    return s;
}

wxString FileText(const wxPropCellValue& v)
{
    wxString t = v.IsNull() ? wxString() : v.GetString();
    const ZRPropFile* p = dynamic_cast<const ZRPropFile*>(PropertyOf(v));
    // Shortens only what is shown, "/data/in.txt" to "in.txt"; the value keeps its full path.
    if (p && (p->getFlags() & ZRPROPFILE_NAME_ONLY)) t = wxFileName(t).GetFullName();
    return t;
}

wxString VoidText(const wxPropCellValue& v)
{
    auto* e = static_cast<PopEditor*>(Pointer(v));
    return e ? e->GetValueString() : wxString("Click To View");
}

wxString ComplexText(const wxPropCellValue& v)
{
    auto* z = static_cast<std::complex<double>*>(Pointer(v));
    const ZRPropComplex* p = dynamic_cast<const ZRPropComplex*>(PropertyOf(v));
    if (!z) return wxString();
    // A cell without a complex property behind it is shown in form 1, the plain pair of real and
    // imaginary part.
    return zrComplexCellText(*z, p ? p->getDisplay() : 1);
}

void DrawText(const wxString& text, wxDC& dc, const wxRect& rect) { dc.DrawLabel(text, rect, wxALIGN_CENTRE_VERTICAL); }

// Leaves a margin so that the colour does not touch the grid lines: a cell of 100 x 20 at (0, 0)
// gives 95 x 14 at (2, 3).
wxRect SwatchRect(const wxRect& cell)
{
    wxRect r = cell;
    r.width -= 1;
    r.Inflate(-2, -3);
    return r;
}

}  // namespace

wxString zrSelectFile(const wxString& message, const wxString& folder, const wxString& file, const wxString& extension,
                      const wxString& wildcard, int flags, wxWindow* parent)
{
    return fileSelector(message, folder, file, extension, wildcard, flags, parent);
}

// Null restores the toolkit's chooser. The previous function is returned so that it can be put
// back.
zrFileSelectorFn zrSetFileSelectorSeam(zrFileSelectorFn fn)
{
    zrFileSelectorFn old = fileSelector;
    fileSelector = fn ? fn : ToolkitFileSelector;
    return old;
}

zrColourDataDialogFn zrSetColourDataDialogSeam(zrColourDataDialogFn fn)
{
    zrColourDataDialogFn old = colourDataDialog;
    colourDataDialog = fn ? fn : ToolkitColourDialog;
    return old;
}

// For 3 + 4i, display 2 gives "(25 norm,53.1" and display 3 "(5 abs,53.1", each followed by the
// degree sign and a bracket. Any other display gives "(3,4)". The norm is the squared magnitude.
wxString zrComplexCellText(std::complex<double> z, int display)
{
    const double re = z.real(), im = z.imag();
    // The angle in degrees. Zero is handled apart because atan2 with a negative zero can return
    // pi, which would show 180 for the number 0.
    const double phase = (re == 0 && im == 0) ? 0.0 : std::atan2(im, re) * 57.29577951308232;
    char buf[128];
    if (display == 2) {
        std::snprintf(buf, sizeof buf, "(%.3g norm,%.3g", re * re + im * im, phase);
        return wxString::FromUTF8(buf) + Degrees() + ")";
    }
    if (display == 3) {
        std::snprintf(buf, sizeof buf, "(%.3g abs,%.3g", std::sqrt(re * re + im * im), phase);
        return wxString::FromUTF8(buf) + Degrees() + ")";
    }
    std::snprintf(buf, sizeof buf, "(%.3g,%.3g)", re, im);
    return wxString::FromUTF8(buf);
}

// A little inside the selected row's top left corner, in screen coordinates, so that a dialog
// opens next to the value being edited. Without a row it is the corner of the screen.
wxPoint zrPropDialogPosition(wxPropEditor* grid)
{
    if (!grid || !grid->GetSelection()) return wxPoint(8, 8);
    const wxRect r = grid->GetRowRect(grid->GetSelection());
    return grid->ClientToScreen(r.GetTopLeft()) + wxPoint(8, 8);
}

// ---------------------------------------------------------------- complex

void zrComplexCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    DrawText(ComplexText(value), dc, rect);
}

// Measures the same text that Draw puts out, so the two must go on sharing ComplexText.
int zrComplexCellHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    return dc.GetTextExtent(ComplexText(value)).GetWidth() + wxPropCellCustomHandler::GetWidth(value, dc);
}

// The editor is given the pointer to the number itself, so value does not change. The result
// depends on GetChanged and not on the dialog's closing code.
bool zrComplexCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    auto* z = static_cast<std::complex<double>*>(Pointer(value));
    ZRPropComplex* p = dynamic_cast<ZRPropComplex*>(PropertyOf(value));
    if (!z || !p) return false;
    // The property counts its display forms from 1 and the editor from 0, so 1, 2 and 3 become 0,
    // 1 and 2. Any other form is passed as -1.
    int representation = -1;
    switch (p->getDisplay()) {
        case 1:
            representation = 0;
            break;
        case 2:
            representation = 1;
            break;
        case 3:
            representation = 2;
            break;
        default:
            break;
    }
    // Declared before the editor so that the characters behind c_str() last as long as the editor
    // does.
    const std::string title(RowName(grid).utf8_str());
    zrComplexEditor editor(grid, z, title.c_str(), p->isReadOnly(), p->getFormat(), 30, representation);
    zrShowModalAt(editor, zrPropDialogPosition(grid));
    if (!editor.GetChanged()) return false;
    p->setModified();
    return true;
}

// ---------------------------------------------------------------- file

void zrFileCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    DrawText(FileText(value), dc, rect);
}

int zrFileCellHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    return dc.GetTextExtent(FileText(value)).GetWidth();
}

// Splits the held path for the chooser, then stores the chosen one in the form the property's
// flags ask for. Unlike the pointer cells, this one replaces the text in value itself.
bool zrFileCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    ZRPropFile* p = dynamic_cast<ZRPropFile*>(PropertyOf(value));
    if (!p) return false;
    const wxString held = value.IsNull() ? wxString() : value.GetString();
    // Paths of old projects may use backslashes.
    const size_t cut = held.find_last_of("/\\");
    // "C:\data\in.txt" is split into "C:\data" and "in.txt". A name without a separator has no
    // folder and is passed whole.
    const wxString folder = cut == wxString::npos ? wxString() : held.Left(cut);
    const wxString file = cut == wxString::npos ? held : held.Mid(cut + 1);
    const wxString chosen = fileSelector(RowName(grid), folder, file, wxString::FromUTF8(p->getDefaultExtension()),
                                         p->getWildcard(), wxFD_OPEN, grid);
    // Cancelling and choosing the same path again both leave the property unmodified.
    if (chosen.empty() || chosen == held) return false;
    wxString store = chosen;
    // This flag wins when both are set: the path then loses its volume but is not made relative.
    if (p->getFlags() & ZRPROPFILE_NO_DRIVE) {
        wxFileName fn(chosen);
        fn.SetVolume(wxString());
        store = fn.GetFullPath();
    } else if (p->getFlags() & ZRPROPFILE_RELATIVE) {
        const ZRString cwd = sGetCWD();
        // A relative path needs an absolute folder to start from. Without one, or when sRelPath
        // gives nothing, the chosen path is stored in full.
        if (sIsAbsolutePath(cwd)) {
            const std::string c(chosen.utf8_str());
            const ZRString rel = sRelPath(ZRString(c.c_str()), cwd);
            if (!rel.Empty()) store = wxString::FromUTF8(rel.Chars(), rel.Length());
        }
    }
    // The name is read before the assignment and set again after it, so that the value keeps it
    // whatever the assignment does to it.
    const wxString type = value.GetName();
    value = store;
    value.SetName(type);
    p->setModified();
    return true;
}

// ---------------------------------------------------------------- colours

void zrColourCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    auto* data = static_cast<wxColourData*>(Pointer(value));
    if (!data) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(data->GetColour()));
    dc.DrawRectangle(SwatchRect(rect));
}

bool zrColourCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    auto* data = static_cast<wxColourData*>(Pointer(value));
    ZRProperty* p = PropertyOf(value);
    if (!data || !p) return false;
    // The dialog works on a copy, so cancelling leaves the property's colour data as it was.
    wxColourData copy = *data;
    if (!colourDataDialog(grid, copy, RowName(grid), zrPropDialogPosition(grid))) return false;
    *data = copy;
    p->setModified();
    return true;
}

void zrCustomColourCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    auto* colours = static_cast<zrColourData*>(Pointer(value));
    if (!colours) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colours->colour));
    dc.DrawRectangle(SwatchRect(rect));
}

// Only the colour member is written back. The default colour is passed to the picker and stays
// unchanged here.
bool zrCustomColourCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    auto* colours = static_cast<zrColourData*>(Pointer(value));
    ZRProperty* p = PropertyOf(value);
    if (!colours || !p) return false;
    zrColourDialog picker(grid, colours->colour, colours->defaultColour, RowName(grid), zrPropDialogPosition(grid),
                          wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    if (zrShowModalAt(picker, picker.GetPosition()) != wxID_OK) return false;
    colours->colour = picker.GetColour();
    p->setModified();
    return true;
}

// ---------------------------------------------------------------- shading

void zrShadingCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    auto* s = static_cast<zrShading*>(Pointer(value));
    if (!s) return;
    const wxRect r = SwatchRect(rect);
    // A local copy of the stock brush, which zrSetBrushStyle then changes to suit the shading.
    wxBrush brush(*wxBLACK_BRUSH);
    zrSetBrushStyle(brush, *s);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(brush);
    // A stipple with its own mask takes two passes over the same rectangle, one prepared for the
    // mask and one for the colour. Other styles are filled in one go. Restore comes last, after
    // the DC has been set up for these passes.
    if (brush.GetStyle() == wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE) {
        zrMaskedStippleDrawer::PrepareDrawMask(&dc);
        dc.DrawRectangle(r);
        zrMaskedStippleDrawer::PrepareDrawColour(&dc);
        dc.DrawRectangle(r);
        zrMaskedStippleDrawer::PrepareDrawOutline(&dc);
        zrMaskedStippleDrawer::Restore(&dc);
    } else {
        dc.DrawRectangle(r);
    }
}

bool zrShadingCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    auto* s = static_cast<zrShading*>(Pointer(value));
    ZRProperty* p = PropertyOf(value);
    if (!s || !p) return false;
    // The picker starts from the current shading and the result is copied back only on OK.
    zrShadingDialog picker(grid, *s, RowName(grid), zrPropDialogPosition(grid), wxDefaultSize,
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    if (zrShowModalAt(picker, picker.GetPosition()) != wxID_OK) return false;
    *s = picker.GetShading();
    p->setModified();
    return true;
}

// ---------------------------------------------------------------- pop-up

void zrVoidCellHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    DrawText(VoidText(value), dc, rect);
}

int zrVoidCellHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    return dc.GetTextExtent(VoidText(value)).GetWidth() + wxPropCellCustomHandler::GetWidth(value, dc);
}

// Hands the edit to the PopEditor the value points to. The property is optional here, unlike in
// the other handlers: without it the edit still runs and only the modified mark is left out.
bool zrVoidCellHandler::EditValue(wxPropCellValue& value, wxPropEditor* grid)
{
    auto* e = static_cast<PopEditor*>(Pointer(value));
    ZRProperty* p = PropertyOf(value);
    if (!e) return false;
    // The title must be set before Edit, since the editor may use it for the dialog it opens.
    e->setTitle(RowName(grid));
    if (!e->Edit(false)) return false;
    if (grid) {
        // The editor changed data behind an unchanged pointer, so the grid is told of it. The row
        // is drawn again because the text from GetValueString may now differ.
        grid->NotifyChanged();
        grid->RefreshRow(grid->GetSelection());
    }
    if (p) p->setModified();
    return true;
}

// ---------------------------------------------------------------- factories

wxPropCellDataTypeHandler* zrCreateComplexCellHandler() { return new zrComplexCellHandler; }
// These functions make a new handler on every call and keep no reference to it, so freeing it is
// left to whoever receives it.
wxPropCellDataTypeHandler* zrCreateFileCellHandler() { return new zrFileCellHandler; }
wxPropCellDataTypeHandler* zrCreateColourCellHandler() { return new zrColourCellHandler; }
wxPropCellDataTypeHandler* zrCreateCustomColourCellHandler() { return new zrCustomColourCellHandler; }
wxPropCellDataTypeHandler* zrCreateShadingCellHandler() { return new zrShadingCellHandler; }
wxPropCellDataTypeHandler* zrCreateVoidCellHandler() { return new zrVoidCellHandler; }
