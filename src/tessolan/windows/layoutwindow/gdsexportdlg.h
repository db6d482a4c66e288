// A device seen as a mask layout: the GDS-II export of the device frame
// (its options dialog, the chord-length check, the file choice, the node's
// "exportgdsii" command and the report of the writer's messages), the
// polygon preview of what the export would write, and the floating layout
// preview that redraws the device outline whenever the device changes.
#ifndef TESSOLAN_WINDOWS_LAYOUTWINDOW_GDSEXPORTDLG_H
#define TESSOLAN_WINDOWS_LAYOUTWINDOW_GDSEXPORTDLG_H

#include <string>

#include <wx/frame.h>

#include "tessolan/devices/gdswriter.h"
#include "tessolan/shell/cmdialog.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/canvas/uicanvas.h"

class SVDeviceFrame;
class SVDevicePreviewFrame;

// The export dialog's values, kept from one export to the next (not saved).
struct GdsExportSettings {
    double maxChordLength = 0.1;  // um
    double maxChordAngle = 1.0;   // degrees; 0 disables it
    double etchThreshold = 0.01;  // um
    int compatibility = 1;        // 0 "Release 4-6 (<2001)", 1 "Release 7 (2002)"
    int layerIndex = 1;
};
GdsExportSettings& GetGdsExportSettings();

// The boundary point limit of a compatibility choice (200 or 8000).
int GdsBoundaryLimit(int compatibility);
// The question asked when the chord length is below ten database units
// (resolution in nm); empty when it is not.
std::string GdsChordWarning(double chordLength, double resolution);
// The node's export command: the path quoted so that any character of a
// file name reaches the node unchanged.
std::string GdsExportCommand(const std::string& node, const std::string& path, double resolution, double chord,
                             double angle, int boundaryLimit, double etch, int layer, bool merge);

// The closing message of an export by the writer's message counts.
std::string GdsExportReport(const std::string& path, int errors, int warnings);

// The writer's message sink of the program: each message goes as a line to
// the warnings window and is counted.
class GdsMessageHandler : public GdsMessageSink {
public:
    void Error(const char* text, const char* title) override;
    void Warning(const char* text, const char* title) override;
    int errorCount = 0;
    int warningCount = 0;
};
GdsMessageHandler& GetGdsMessageHandler();

// How the export asks for its output file; a test answers instead of the
// user (null restores the toolkit's file dialog).  Empty: cancelled.
typedef wxString (*GdsFileChooserFn)(const wxString& message, const wxString& wildcard, wxWindow* parent);
GdsFileChooserFn SetGdsFileChooserSeam(GdsFileChooserFn fn);

class GDSExportDlg : public FMMDialog {
public:
    GDSExportDlg(SVDeviceFrame* frame, GdsExportSettings& settings);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // The fields' ranges, then the chord length and angle together.
    wxString CheckInput() override;

private:
    SVDeviceFrame* frame;
    GdsExportSettings& settings;
};

// The device frame's "export GDSII" (tool and menu 36).
void ExportGDSII(SVDeviceFrame* frame);
// The export's polygons in a polygon preview dialog, shown without
// waiting; returns it (null when the device could not be drawn).
wxDialog* ShowGDSPreview(SVDeviceFrame* frame, const char* title, double chord, double angle, double etch);

class prvCanvas : public uiCanvas {
public:
    explicit prvCanvas(SVDevicePreviewFrame* frame);
    void OnEditProperties(wxPoint& at) override;
    void OnEditProperties(wxPoint& at, uiObjRef& ref) override;

private:
    SVDevicePreviewFrame* previewFrame;
};

// "SORVANTE Device Preview": the device outline, following the device.
class SVDevicePreviewFrame : public wxFrame {
public:
    explicit SVDevicePreviewFrame(SVDeviceFrame* frame);
    ~SVDevicePreviewFrame() override;

    void RefreshPreview();
    void FitView();
    // The settings editor ("Previewer Properties") at a device point.
    void EditProperties(const wxPoint& at);

    SVDeviceFrame* getDeviceFrame() const { return deviceFrame; }
    uiCanvas* getCanvas() const { return canvas; }
    const RectT<double>& getBounds() const { return bounds; }
    int getPolygonLayer() const { return polygonLayer; }

private:
    class Listener : public zrEventListener {
    public:
        explicit Listener(SVDevicePreviewFrame* f) : frame(f) {}
        void OnEvent(zrEvent& e, int tag) override;
        SVDevicePreviewFrame* frame;
    };
    Listener listener;
    SVDeviceFrame* deviceFrame;
    RectT<double> bounds;
    prvCanvas* canvas = nullptr;
    int polygonLayer = 0;
};

#endif
