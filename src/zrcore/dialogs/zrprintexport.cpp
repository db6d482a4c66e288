/*
 * Asks for export or print settings in a dialog and feeds a wxDC, raster, SVG or printer, to a
 * draw callback. ExportDlgFunc and PrintDlgFunc copy their outputs from settings kept for the
 * whole process, in the form DoExport and DoPrint take as arguments. DoExport is complete in one
 * call, while DoPrint keeps its DC, page and stack position in job from the first plot until a
 * call with eject. The settings, the job and the two replaceable functions are plain globals
 * without a lock, so they belong to one thread.
 */
#include "zrcore/dialogs/zrprintexport.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/cmndata.h>
#include <wx/dcprint.h>
#include <wx/dcsvg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"

namespace {

// Remembered export settings, one set for the process.
struct ExportSettings {
    int16_t format = ZR_EXPORT_BMP;
    // 0 is black and white and 1 is colour, the same numbers as the positions in the dialog's
    // radio box.
    int16_t colourMode = 1;
    // The sides are 16-bit. GetData may narrow what ReadSide accepted because kMaxSide is the
    // largest int16_t.
    int16_t width = 600;
    int16_t height = 400;
    bool toFile = false;
} exportSettings;

// Remembered print settings, bound to the print dialog.
struct PrintSettings {
    // The sizes and offsets are millimetres. The fields are short because PrintDlgFunc connects
    // them directly to the dialog's controls.
    short xSize = 140;
    short ySize = 100;
    short xOffset = 20;
    short yOffset = 20;
    bool eject = true;
    bool verticalStack = true;
    int colourMode = 0;
} printSettings;

// The open print job.
struct PrintJob {
    // Owned by the job: made by printerFactory in DoPrint and deleted only in EndJob. A non-null
    // value means that a job is under way.
    wxDC* dc = nullptr;
    bool pageOpen = false;
    // How far down the page the next plot begins, before its own yOffset. It grows only with plots
    // printed with verticalStack.
    int stackOffset = 0;  // millimetres
} job;

constexpr int kMaxSide = 32767;
// The largest size or margin of a print, in millimetres: larger than the
// largest sheet a plotter takes.
constexpr int kMaxPrintMillimetres = 10000;
// A second limit beside kMaxSide: 10000 x 10000 just passes, while 32767 x 32767, over 10^9
// pixels, has two valid sides and is still refused.
constexpr double kMaxPixels = 1e8;

wxDC* DefaultPrinterDC() { return new wxPrinterDC(wxPrintData()); }
zrPrinterDCFactory printerFactory = DefaultPrinterDC;

// Leaves path untouched when the user cancels, so a caller must look at the result first.
bool DefaultSaveDialog(wxWindow* parent, const wxString& message, const wxString& wildcard, wxString& path)
{
    wxFileDialog d(parent, message, "", "", wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (d.ShowModal() != wxID_OK) return false;
    path = d.GetPath();
    return true;
}
zrSaveFileDialogFn saveDialog = DefaultSaveDialog;

// The dialogs live in the core's chapter "zvwbwxr", which the charting
// library's start-up loads; until it has, they are loaded here.
void EnsureDrawingDialogs()
{
    zrRegisterCoreResources();
    // Finding the export dialog's node shows that the chapter is already there, so repeated calls
    // do not load it again.
    if (wxXmlResourceStat::Get()->resource()->GetResourceNode("IDD_ZVEXPORT")) return;
    zrLoadResourceChapter("zvwbwxr", "WXRDATA", nullptr, zrCoreModule());
}

// The result includes the dot. ExportDlgFunc skips that character when it compares endings. An
// unknown format counts as BMP.
const char* Extension(int format)
{
    switch (format) {
        case ZR_EXPORT_PCX:
            return ".pcx";
        case ZR_EXPORT_SVG:
            return ".svg";
        default:
            return ".bmp";
    }
}

// Black where the picture is dark, white elsewhere: a depth-1 bitmap on
// this toolkit keeps its colours, so black and white are made explicitly.
wxImage BlackAndWhite(const wxImage& in)
{
    wxImage out(in.GetWidth(), in.GetHeight(), false);
    const unsigned char* s = in.GetData();
    unsigned char* d = out.GetData();
    const size_t n = size_t(in.GetWidth()) * size_t(in.GetHeight());
    for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
        // The weights add up to 1000, so the result stays within 0 to 255. Pure green gives 587 *
        // 255 / 1000 = 149 and turns white; pure red gives 76 and turns black.
        const int luminance = (299 * s[0] + 587 * s[1] + 114 * s[2]) / 1000;
        const unsigned char v = luminance >= 128 ? 255 : 0;
        d[0] = d[1] = d[2] = v;
    }
    return out;
}

// Tests only that a name is given and that its folder exists; a bare name such as "plot.bmp" has
// no folder part and passes. Write permission is not tested, so the save itself can still fail.
bool WritableTarget(const char* fileName)
{
    if (!fileName || !*fileName) return false;
    const wxFileName f(wxString::FromUTF8(fileName));
    const wxString dir = f.GetPath();
    return dir.empty() || wxFileName::DirExists(dir);
}

}  // namespace

bool zrIsVectorDC(const wxDC& dc) { return dc.IsKindOf(wxCLASSINFO(wxSVGFileDC)); }

void zrSetRasterOp(wxDC& dc, wxRasterOperationMode function)
{
    if (!zrIsVectorDC(dc)) dc.SetLogicalFunction(function);
}

wxRasterOperationMode zrRasterOp(const wxDC& dc) { return zrIsVectorDC(dc) ? wxCOPY : dc.GetLogicalFunction(); }

void zrClipTo(wxDC& dc, const wxRect& r)
{
    if (!zrIsVectorDC(dc)) {
        dc.SetClippingRegion(r);
        return;
    }
    double sx = 1, sy = 1;
    dc.GetUserScale(&sx, &sy);
    const wxPoint o = dc.GetDeviceOrigin();
    // The near edges round down and the far edges up, so the clip never cuts into the requested
    // rectangle. With scale 1.5, origin 10, x = 5 and width 3, the exact span 17.5 to 22 becomes
    // 17 to 22.
    const int x1 = o.x + int(std::floor(r.x * sx)), y1 = o.y + int(std::floor(r.y * sy));
    const int x2 = o.x + int(std::ceil((r.x + r.width) * sx)), y2 = o.y + int(std::ceil((r.y + r.height) * sy));
    dc.SetClippingRegion(x1, y1, x2 - x1, y2 - y1);
}

void zrReportOutputFailure()
{
    if (zrerr()) zrerr().display(1);
}

// Null puts the default back. The returned factory lets a caller restore what was in force before.
zrPrinterDCFactory zrSetPrinterDCFactory(zrPrinterDCFactory factory)
{
    zrPrinterDCFactory old = printerFactory;
    printerFactory = factory ? factory : DefaultPrinterDC;
    return old;
}

zrSaveFileDialogFn zrSetExportFileDialog(zrSaveFileDialogFn fn)
{
    zrSaveFileDialogFn old = saveDialog;
    saveDialog = fn ? fn : DefaultSaveDialog;
    return old;
}

bool zrAskSavePath(wxWindow* parent, const wxString& message, const wxString& wildcard, wxString& path)
{
    return saveDialog(parent, message, wildcard, path);
}

// ---------------------------------------------------------------- export dialog

ExportDlg::ExportDlg(wxWindow* parent)
    : DDialog((EnsureDrawingDialogs(), parent), "IDD_ZVEXPORT", 0),
      format(exportSettings.format),
      toFile(exportSettings.toFile)
{}

// Brings the destination and size controls into line with format. It must run after each change of
// format, which is why SetData and OnCommand both call it.
void ExportDlg::ApplyEnablingRule()
{
    auto* destination = wxDynamicCast(FindChild("IDC_EXPDESTINATION"), wxRadioBox);
    // PCX and SVG are always written to a file.
    const bool fileOnly = format == ZR_EXPORT_PCX || format == ZR_EXPORT_SVG;
    // SetSelection sends no event, so OnCommand does not see this change and toFile has to be set
    // here as well. Going from BMP on the clipboard to PCX and back leaves the destination at
    // file.
    if (fileOnly && !toFile) {
        toFile = true;
        if (destination) destination->SetSelection(1);
    }
    if (destination) destination->Enable(!fileOnly);
    const bool sized = format != ZR_EXPORT_SVG;
    if (wxWindow* w = FindChild("IDC_EXPXPIXELS")) w->Enable(sized);
    if (wxWindow* h = FindChild("IDC_EXPYPIXELS")) h->Enable(sized);
}

void ExportDlg::SetData()
{
    DDialog::SetData();
    if (auto* w = wxDynamicCast(FindChild("IDC_EXPXPIXELS"), wxTextCtrl))
        w->ChangeValue(wxString::Format("%d", int(exportSettings.width)));
    if (auto* h = wxDynamicCast(FindChild("IDC_EXPYPIXELS"), wxTextCtrl))
        h->ChangeValue(wxString::Format("%d", int(exportSettings.height)));
    // The format is also the position in the radio box, so a value outside 0 to 2 must be replaced
    // before SetSelection gets it.
    if (format < 0 || format > 2) format = ZR_EXPORT_BMP;
    if (auto* c = wxDynamicCast(FindChild("IDC_EXPCOLOURMODE"), wxRadioBox))
        c->SetSelection(exportSettings.colourMode == 0 ? 0 : 1);
    if (auto* d = wxDynamicCast(FindChild("IDC_EXPDESTINATION"), wxRadioBox)) d->SetSelection(toFile ? 1 : 0);
    if (auto* f = wxDynamicCast(FindChild("IDC_EXPFORMAT"), wxRadioBox)) f->SetSelection(format);
    ApplyEnablingRule();
}

namespace {
// Accepts blanks around the number but nothing else: " 600 " is read as 600, while "600px", "0"
// and "40000" are refused. A control that is missing or not a text field also counts as a failure.
bool ReadSide(wxWindow* w, long& v)
{
    auto* t = wxDynamicCast(w, wxTextCtrl);
    if (!t) return false;
    wxString s = t->GetValue();
    s.Trim(true).Trim(false);
    return s.ToCLong(&v) && v >= 1 && v <= kMaxSide;
}
}  // namespace

wxString ExportDlg::CheckInput()
{
    const wxString base = DDialog::CheckInput();
    if (!base.empty()) return base;
    // An SVG drawing does not use the size fields, which are disabled for it, so whatever they
    // hold must not keep the dialog open.
    if (format == ZR_EXPORT_SVG) return wxString();
    long w = 0, h = 0;
    if (!ReadSide(FindChild("IDC_EXPXPIXELS"), w) || !ReadSide(FindChild("IDC_EXPYPIXELS"), h))
        return "The width and height must be whole numbers from 1 to 32767.\n";
    if (double(w) * double(h) > kMaxPixels) return "The bitmap may hold at most 100000000 pixels.\n";
    return wxString();
}

void ExportDlg::GetData()
{
    DDialog::GetData();
    long w = 0, h = 0;
    // CheckInput passes an SVG export without reading the sizes. An entry that cannot be used then
    // simply leaves the remembered side as it was.
    if (ReadSide(FindChild("IDC_EXPXPIXELS"), w)) exportSettings.width = static_cast<int16_t>(w);
    if (ReadSide(FindChild("IDC_EXPYPIXELS"), h)) exportSettings.height = static_cast<int16_t>(h);
    if (auto* c = wxDynamicCast(FindChild("IDC_EXPCOLOURMODE"), wxRadioBox))
        exportSettings.colourMode = static_cast<int16_t>(c->GetSelection() == 0 ? 0 : 1);
    exportSettings.format = static_cast<int16_t>(format);
    exportSettings.toFile = toFile;
}

// Keeps format and toFile current while the dialog is open; they reach exportSettings only in
// GetData. Other controls go to the base class.
void ExportDlg::OnCommand(wxWindow& control, const wxString& controlName, wxCommandEvent& event)
{
    if (controlName == "IDC_EXPFORMAT") {
        format = event.GetSelection();
        ApplyEnablingRule();
        return;
    }
    if (controlName == "IDC_EXPDESTINATION") {
        toFile = event.GetSelection() != 0;
        return;
    }
    DDialog::OnCommand(control, controlName, event);
}

int ExportDlgFunc(wxWindow* parent, ZRString& fileName, int* format, int* colourMode, int* width, int* height,
                  bool* toFile)
{
    auto* dialog = new ExportDlg(parent);
    const int result = dialog->DoExecute();
    // The answers are read from exportSettings, where GetData left them, and not from the dialog
    // object. They are copied before the file dialog runs, so a result of 2 leaves the outputs
    // changed but fileName as it was.
    if (result != 1) return result;
    *format = exportSettings.format;
    *colourMode = exportSettings.colourMode;
    *width = exportSettings.width;
    *height = exportSettings.height;
    *toFile = exportSettings.toFile;
    if (!exportSettings.toFile) {
        fileName = "";
        return 1;
    }
    wxString path;
    // The wildcard is built from the chosen format, for example "*.pcx", but the user may still
    // type another ending.
    if (!saveDialog(parent, "Export", wxString("*") + Extension(exportSettings.format), path)) return 2;
    // The name the user gave says what the file holds: a known ending
    // chooses the format (and is remembered as the dialog's choice), a
    // name without one gets the chosen format's, and any other ending is
    // refused before anything is written.
    const wxString ending = wxFileName(path).GetExt().Lower();
    int named = -1;
    // The ending was made lower case and the + 1 skips the dot, so "Plot.SVG" matches "svg" and
    // gives ZR_EXPORT_SVG.
    for (int f : {ZR_EXPORT_BMP, ZR_EXPORT_PCX, ZR_EXPORT_SVG})
        if (ending == wxString(Extension(f) + 1)) named = f;
    if (ending.empty()) {
        path += Extension(exportSettings.format);
    } else if (named < 0) {
        zrerr().set("Export: \"%s\" ends in neither .bmp, .pcx nor .svg; the ending of the name chooses the format",
                    static_cast<const char*>(path.utf8_str()));
        zrReportOutputFailure();
        return 2;
    } else if (named != exportSettings.format) {
        exportSettings.format = static_cast<int16_t>(named);
        *format = named;
    }
    fileName = static_cast<const char*>(path.utf8_str());
    return 1;
}

// ---------------------------------------------------------------- export

void DoExport(zrDrawCallback draw, void* userData, const char* fileName, int format, int colourMode, int width,
              int height, bool toFile)
{
    Error& err = zrerr();
    if (err != 0) return;
    // SVG comes before the size checks because its area is fixed and width and height are ignored.
    if (format == ZR_EXPORT_SVG) {
        if (!WritableTarget(fileName)) {
            err.set("could not write %s", fileName ? fileName : "");
            return;
        }
        {
            wxLogNull quiet;  // the failure is reported below
            // The DC completes its file when it is destroyed, so this block must close before the
            // file is looked for below.
            wxSVGFileDC dc(wxString::FromUTF8(fileName), 800, 600);
            if (!dc.IsOk()) {
                err.set("could not write %s", fileName);
                return;
            }
            RectT<int> area(0, 0, 800, 600);
            draw(dc, userData, area, colourMode == 0);
        }
        if (!wxFileName::FileExists(wxString::FromUTF8(fileName))) err.set("could not write %s", fileName);
        return;
    }
    if (format != ZR_EXPORT_BMP && format != ZR_EXPORT_PCX) return;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || double(width) * height > kMaxPixels) {
        err.set("a bitmap of %d x %d pixels cannot be exported (1 to 32767 a side, at most 100000000 pixels)", width,
                height);
        return;
    }
    // Any mode but 1 means black and white here. The callback is told so, and BlackAndWhite still
    // reduces the result, because smoothed edges or a callback that uses colours would leave other
    // shades.
    const bool monochrome = colourMode != 1;
    wxBitmap bitmap(width, height, 24);
    if (!bitmap.IsOk()) {
        err.set("could not make a bitmap of %d x %d pixels", width, height);
        return;
    }
    {
        wxMemoryDC dc(bitmap);
        // A new bitmap has undefined contents, so it is filled with white before the callback
        // draws on it.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        RectT<int> area(0, 0, width, height);
        draw(dc, userData, area, monochrome);
        // A bitmap must not be selected into a DC while it is converted, so it is released first.
        dc.SelectObject(wxNullBitmap);
    }
    wxImage image = bitmap.ConvertToImage();
    if (monochrome) image = BlackAndWhite(image);
    if (format == ZR_EXPORT_BMP && !toFile) {
        if (!wxTheClipboard->Open()) {
            err.set("could not open the clipboard");
            return;
        }
        // The clipboard takes ownership of the data object, so it is not deleted here. The black
        // and white picture exists only in image and needs a new bitmap.
        wxTheClipboard->SetData(new wxBitmapDataObject(monochrome ? wxBitmap(image) : bitmap));
        wxTheClipboard->Close();
        return;
    }
    if (!WritableTarget(fileName)) {
        err.set("could not write %s", fileName ? fileName : "");
        return;
    }
    bool written;
    {
        wxLogNull quiet;
        if (format == ZR_EXPORT_PCX) {
            // wxImage can save a type only when its handler is registered. The BMP handler is
            // built into the toolkit, so the other branch does without this call.
            zrAddImageHandlers();
            written = image.SaveFile(wxString::FromUTF8(fileName), wxBITMAP_TYPE_PCX);
        } else {
            // Without this option the BMP is written with 24 bits a pixel; with it the two-colour
            // picture takes one bit a pixel.
            if (monochrome) image.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_1BPP_BW);
            written = image.SaveFile(wxString::FromUTF8(fileName), wxBITMAP_TYPE_BMP);
        }
    }
    if (!written) err.set("could not write %s", fileName);
}

// ---------------------------------------------------------------- printing

int PrintDlgFunc(wxWindow* parent, int* xSize, int* ySize, int* xOffset, int* yOffset, int* colourMode, bool* eject,
                 bool* verticalStack)
{
    EnsureDrawingDialogs();
    auto* dialog = new DDialog(parent, "IDD_ZVPRINT", 0);
    // The controls are bound to the process-wide settings and not to the caller's variables, which
    // are filled only after an OK.
    dialog->DConnect(printSettings.xSize, "IDC_ZVXSIZE");
    dialog->DConnect(printSettings.ySize, "IDC_ZVYSIZE");
    dialog->DConnect(printSettings.xOffset, "IDC_ZVXOFFSET");
    dialog->DConnect(printSettings.yOffset, "IDC_ZVYOFFSET");
    dialog->DConnect(printSettings.eject, "IDC_ZVEJECT");
    dialog->DConnect(printSettings.verticalStack, "IDC_ZVVSTACK");
    dialog->DConnect(printSettings.colourMode, "IDC_COLOURMODE");
    // The plot area has an extent and lies on the page: a size of at
    // least a millimetre, margins of none or more (their sums stay within
    // the page arithmetic of DoPrint).
    dialog->DRange("IDC_ZVXSIZE", 1, kMaxPrintMillimetres);
    // The limit of 10000 also fits the short fields, and a size plus its offset is at most 20000.
    dialog->DRange("IDC_ZVYSIZE", 1, kMaxPrintMillimetres);
    dialog->DRange("IDC_ZVXOFFSET", 0, kMaxPrintMillimetres);
    dialog->DRange("IDC_ZVYOFFSET", 0, kMaxPrintMillimetres);
    if (wxWindow* toFile = dialog->FindChild("IDC_ZVTOFILE")) toFile->Hide();
    const int result = dialog->DoExecute();
    if (result != 1) return result;
    *xSize = printSettings.xSize;
    *ySize = printSettings.ySize;
    *xOffset = printSettings.xOffset;
    *yOffset = printSettings.yOffset;
    *colourMode = printSettings.colourMode;
    *eject = printSettings.eject;
    *verticalStack = printSettings.verticalStack;
    return 1;
}

namespace {
// Returns the job to its starting state, after an eject or a failed start, so that the next
// DoPrint makes a new DC. It is harmless with a null DC.
void EndJob()
{
    delete job.dc;
    job.dc = nullptr;
    job.pageOpen = false;
    job.stackOffset = 0;
}
}  // namespace

// Opens whatever is missing (DC, document, page), draws one plot and closes everything on eject.
// Without eject, the job and its page stay open for the next call.
void DoPrint(zrDrawCallback draw, void* userData, int xSize, int ySize, int xOffset, int yOffset, int colourMode,
             bool eject, bool verticalStack)
{
    Error& err = zrerr();
    if (err != 0) return;
    if (!job.dc) {
        job.dc = printerFactory();
        if (!job.dc || !job.dc->IsOk()) {
            err.set("There was a problem setting up the printer");
            // The factory may have returned a DC that is not usable. EndJob frees it, so that the
            // next call tries again and does not take it for an open job.
            EndJob();
            return;
        }
        job.pageOpen = false;
    }
    if (!job.pageOpen) {
        bool started;
        {
            wxLogNull quiet;  // reported below
            started = job.dc->StartDoc("Zentavis Print");
        }
        if (!started) {
            err.set("Code error calling prnDC->StartDoc()");
            EndJob();
            return;
        }
        job.dc->StartPage();
        job.pageOpen = true;
        job.stackOffset = 0;
    }
    const wxSize ppi = job.dc->GetPPI();
    // Pixels per millimetre, for each axis on its own because a printer's resolutions may differ.
    // At 254 ppi the factor is 10.
    const double px = ppi.x / 25.4, py = ppi.y / 25.4;
    // At 10 pixels a millimetre, a 140 x 100 plot with offsets of 20 covers 200 to 1600 across and
    // 200 to 1200 down. Stacked, it moves stackOffset to 120, so the same plot printed next runs
    // from 1400 to 2400 down.
    RectT<int> area(static_cast<int>(std::trunc(xOffset * px)),
                    static_cast<int>(std::trunc((job.stackOffset + yOffset) * py)),
                    static_cast<int>(std::trunc((xSize + xOffset) * px)),
                    static_cast<int>(std::trunc((job.stackOffset + ySize + yOffset) * py)));
    draw(*job.dc, userData, area, colourMode == 0);
    // Without verticalStack the position stays, and the next plot on this page is measured from
    // the same height.
    if (verticalStack) job.stackOffset += ySize + yOffset;
    if (eject) {
        // The page must end before the document, and both before EndJob deletes the DC.
        job.dc->EndPage();
        job.dc->EndDoc();
        EndJob();
    }
}
