// Printing and image export of any drawing made by a draw callback: the
// print dialog and a print job that places plots on the page in
// millimetres (stacked one below the other until a page is ejected), and the
// export dialog with the export itself as a BMP or PCX bitmap or an SVG
// drawing, to a file or (BMP) the clipboard.
//
// The draw callback draws the picture into `area` (corners in the DC's
// device units); `monochrome` asks for black and white.  A pending error in
// the calling thread's error record makes DoPrint and DoExport do nothing,
// so that a failed step of a command sequence does not print or export;
// their own failures are set in that record.
//
// The printer DC comes from one factory function and the file dialog from
// one seam, both replaceable (tests write PostScript to a file and answer
// the file dialog themselves).
#ifndef ZRCORE_DIALOGS_ZRPRINTEXPORT_H
#define ZRCORE_DIALOGS_ZRPRINTEXPORT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/dc.h>
#include <wx/string.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/ddialog.h"

typedef void (*zrDrawCallback)(wxDC& dc, void* userData, RectT<int>& area, bool monochrome);

// Raster operations (invert, and, ...) exist only on raster DCs: a vector
// drawing (the SVG DC) has none, and the toolkit asserts when asked.  These
// set and read them on raster DCs and, on a vector DC, do nothing and read
// plain copying, so that one drawing routine serves the screen and files.
bool zrIsVectorDC(const wxDC& dc);
void zrSetRasterOp(wxDC& dc, wxRasterOperationMode function);
wxRasterOperationMode zrRasterOp(const wxDC& dc);
// Clips to a rectangle in logical units.  The SVG DC writes a clip outside
// the scaling it applies to what is drawn, so it is given the rectangle in
// device units.
void zrClipTo(wxDC& dc, const wxRect& logical);

// Export formats.
enum { ZR_EXPORT_BMP = 0, ZR_EXPORT_PCX = 1, ZR_EXPORT_SVG = 2 };

// Runs the export dialog and, for a file, the file dialog.  1 when an
// export is to be made (fileName empty for the clipboard), the dialog's
// close code when it was cancelled, 2 when the file dialog was cancelled.
// The file name's ending (.bmp, .pcx, .svg) chooses the format; a name
// without one gets the chosen format's; any other ending is refused with a
// message (2).
int ExportDlgFunc(wxWindow* parent, ZRString& fileName, int* format, int* colourMode, int* width, int* height,
                  bool* toFile);
// Bitmaps are width x height (1 ... 32767 each, at most 10^8 pixels); an
// SVG drawing is always 800 x 600 and, like PCX, always goes to the file.
void DoExport(zrDrawCallback draw, void* userData, const char* fileName, int format, int colourMode, int width,
              int height, bool toFile);

// After a print or export a user asked for from a menu: a failure is shown
// in one message and cleared, so that no later command or export meets it
// as its own.
void zrReportOutputFailure();

// Runs the print dialog: 1 with the outputs set on OK, else the close code
// with the outputs unchanged.
int PrintDlgFunc(wxWindow* parent, int* xSize, int* ySize, int* xOffset, int* yOffset, int* colourMode, bool* eject,
                 bool* verticalStack);
// Prints one plot, sizes and offsets in millimetres; a job stays open (the
// next plot on the same page) until a call with eject.
void DoPrint(zrDrawCallback draw, void* userData, int xSize, int ySize, int xOffset, int yOffset, int colourMode,
             bool eject, bool verticalStack);

// The printer DC of a new print job (owned by the job); null when none can
// be made.  The default is the toolkit's printer DC on its default print
// data.  Returns the previous factory.
typedef wxDC* (*zrPrinterDCFactory)();
zrPrinterDCFactory zrSetPrinterDCFactory(zrPrinterDCFactory factory);

// Asks for the path to save to: true and the path, or false when cancelled.
// The default is the toolkit's save dialog with an overwrite prompt.
typedef bool (*zrSaveFileDialogFn)(wxWindow* parent, const wxString& message, const wxString& wildcard,
                                   wxString& path);
zrSaveFileDialogFn zrSetExportFileDialog(zrSaveFileDialogFn fn);
// Asks through the save dialog in force (the toolkit's, or a test's).
bool zrAskSavePath(wxWindow* parent, const wxString& message, const wxString& wildcard, wxString& path);

// The export dialog on the remembered settings; the dialog edits a copy and
// keeps it on OK.
class ExportDlg : public DDialog {
public:
    explicit ExportDlg(wxWindow* parent);

    void SetData() override;
    void GetData() override;
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& controlName, wxCommandEvent& event) override;

private:
    void ApplyEnablingRule();
    int format;
    bool toFile;
};

ZRCORE_API_END
#endif
