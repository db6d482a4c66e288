#include "tessolan/windows/layoutwindow/gdsexportdlg.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/canvas/zrpolygonpreview.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/materials/zrgeometry.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

GdsFileChooserFn gGdsChooser = nullptr;

// The longest chord and the deepest etch threshold the dialog takes, um.
constexpr double kGdsMaxLength = 1e6;

std::string Chars(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

wxString AskPath(const wxString& message, const wxString& wildcard, wxWindow* parent)
{
    if (gGdsChooser) return gGdsChooser(message, wildcard, parent);
    wxFileDialog d(parent, message, wxEmptyString, wxEmptyString, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return d.ShowModal() == wxID_OK ? d.GetPath() : wxString();
}

// Polygons of the device's outline (z, x); false with the error set.
bool Render(SVcomponent* c, List<List<PointT<double>>>& out, double chord, double angle, double etch)
{
    if (!c) {
        zrerr().set("no device to render\n");
        return false;
    }
    c->RenderLayout(out, chord, angle, etch);
    return !zrerr();
}

// All the outlines onto a layer in one pass, extending the bounds; the
// caller repaints once.  Adding them one at a time repaints the canvas
// after each, and each repaint draws everything added before: the time
// grows with the square of the count (minutes for a few thousand).
void AddPolygonsInOnePass(uiCanvas& canvas, const List<List<PointT<double>>>& polygons, const wxColour& colour,
                          int layer, RectT<double>& bounds)
{
    for (const List_element<List<PointT<double>>>* e = polygons.first_element(); e; e = e->next) {
        auto* obj = new zrPolygonPreviewDialog_uiPolygon(e->value, colour);
        canvas.AddObject(obj, layer, true);
        zrAccumulateRectBasic(bounds, obj->getBoundingRect());
    }
    canvas.Invalidate();
}

// The export's polygon preview, filled in one pass.
class GdsPreviewDialog : public zrPolygonPreviewDialog {
public:
    GdsPreviewDialog(wxWindow* parent, const char* title)
        : zrPolygonPreviewDialog(parent, title, wxDefaultPosition, wxDefaultSize)
    {
    }
    void AddPolygons(const List<List<PointT<double>>>& polygons, const wxColour& colour)
    {
        AddPolygonsInOnePass(*canvas, polygons, colour, shapeLayer, bounds);
        Rescale();
    }
};

// The class data of the preview canvases, built with the first of them.
UICClassData& PreviewClassData()
{
    static UICClassData* data = [] {
        auto* d = new UICClassData;
        d->brush = wxBrush(wxColour(200, 200, 255), wxBRUSHSTYLE_SOLID);
        d->menu.Append(UIC_ID_PROPERTIES, "Properties");
        d->menu.AppendSeparator();
        uiCanvas::AddCommonMenus(d->menu, true);
        return d;
    }();
    return *data;
}

}  // namespace

GdsExportSettings& GetGdsExportSettings()
{
    static GdsExportSettings s;
    return s;
}

int GdsBoundaryLimit(int compatibility) { return compatibility == 0 ? 200 : 8000; }

std::string GdsChordWarning(double chord, double resolution)
{
    const double used = 10 * resolution * 0.001;
    if (!(chord < used)) return std::string();
    char text[800];
    std::snprintf(text, sizeof text,
                  "The specified maximum chord length of %.3g\u00b5m is less than %sthe specified resolution of "
                  "%.3gnm.\n\nIf you proceed with the export without reducing the resolution, a maximum chord length "
                  "of %.3g\u00b5m\nwill be used instead of the specified value.\n\nWould you like to proceed with "
                  "the export regardless?",
                  chord, chord < resolution * 0.001 ? "" : "ten times ", resolution, used);
    return text;
}

std::string GdsExportCommand(const std::string& node, const std::string& path, double resolution, double chord,
                             double angle, int boundaryLimit, double etch, int layer, bool merge)
{
    return node + ".exportgdsii(" + Chars(InsertCtlChars(ZRString(path.c_str()))) + "," + Chars(numtoA(resolution)) +
           "," + Chars(numtoA(chord)) + "," + Chars(numtoA(angle)) + "," + std::to_string(boundaryLimit) + "," +
           Chars(numtoA(etch)) + "," + std::to_string(layer) + "," + (merge ? "1" : "0") + ")";
}

// ---------------------------------------------------------------- messages

void GdsMessageHandler::Error(const char* text, const char*)
{
    wlprintf("%s\n", text ? text : "");
    ++errorCount;
}

void GdsMessageHandler::Warning(const char* text, const char*)
{
    wlprintf("%s\n", text ? text : "");
    ++warningCount;
}

GdsMessageHandler& GetGdsMessageHandler()
{
    static GdsMessageHandler h;
    return h;
}

GdsFileChooserFn SetGdsFileChooserSeam(GdsFileChooserFn fn)
{
    std::swap(gGdsChooser, fn);
    return fn;
}

// ---------------------------------------------------------------- dialog

GDSExportDlg::GDSExportDlg(SVDeviceFrame* f, GdsExportSettings& s)
    : FMMDialog(f, "IDD_EXPORTGDS"), frame(f), settings(s)
{
    SetNameSpace(f ? f->GetNameSpace() : nullptr);
    DConnect(settings.etchThreshold, "IDC_ETCHTHRESHOLD", "%.5g");
    DConnect(settings.layerIndex, "IDC_LAYERINDEX");
    DConnect(settings.compatibility, "IDC_GDSCOMPATIBILITY", 0, "Release 4-6 (<2001);Release 7 (2002)");
    DConnect(GetGdsiiOptions().resolution_, "IDC_RESOLUTION", "%.5g");
    DConnect(settings.maxChordLength, "IDC_MAXCHORDLENGTH", "%.5g");
    DConnect(settings.maxChordAngle, "IDC_MAXCHORDANGLE", "%.5g");
    // What the export can use.  Below a picometre no layout of micrometres
    // fits the stream's 32-bit coordinates, and above a micrometre the grid
    // rounds the guides' widths away; a negative chord, angle or threshold
    // has no meaning, and none longer than a metre is shorter than a
    // device.  Layers are the stream's (the merge draws one and two above).
    DRange("IDC_ETCHTHRESHOLD", 0, kGdsMaxLength);
    DRange("IDC_LAYERINDEX", 1, GdsHighestLayerIndex(GetGdsiiOptions().mergeBoundaries));
    DRange("IDC_RESOLUTION", 1e-3, 1e3);
    DRange("IDC_MAXCHORDLENGTH", 0, kGdsMaxLength);
    DRange("IDC_MAXCHORDANGLE", 0, 360);
}

wxString GDSExportDlg::CheckInput()
{
    const wxString refused = FMMDialog::CheckInput();
    if (!refused.empty()) return refused;
    // With neither limit a curve would have no bound on its points.
    const auto typed = [this](const char* name) {
        double v = 1;
        if (auto* t = wxDynamicCast(FindChild(name), wxTextCtrl)) {
            wxString text = t->GetValue();
            text.Trim(true).Trim(false).ToCDouble(&v);
        }
        return v;
    };
    if (typed("IDC_MAXCHORDLENGTH") == 0 && typed("IDC_MAXCHORDANGLE") == 0)
        return "Max chord length and Max chord angle are both 0: a curve would have no limit on its points; give "
               "either a value above 0\n";
    return wxString();
}

void GDSExportDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_PREVIEW") {
        // The values as typed, without closing; refused ones, with the
        // message OK gives, leave the values and show no preview.
        if (RefuseInput()) return;
        GetData();
        if (frame)
            ShowGDSPreview(frame, "GDS-II Preview", settings.maxChordLength, settings.maxChordAngle,
                           settings.etchThreshold);
        if (zrerr()) zrerr().display(1);
        return;
    }
    DDialog::OnCommand(control, name, event);
}

wxDialog* ShowGDSPreview(SVDeviceFrame* frame, const char* title, double chord, double angle, double etch)
{
    List<List<PointT<double>>> polygons;
    if (!frame || !Render(frame->getComponent(), polygons, chord, angle, etch)) return nullptr;
    auto* d = new GdsPreviewDialog(frame, title);
    // Axes first: each call repaints, and the canvas is still empty here.
    d->SetAxes("z/um", "x/um", false);
    d->AddPolygons(polygons, *wxBLUE);
    d->Show();
    return d;
}

void ExportGDSII(SVDeviceFrame* frame)
{
    if (running || !frame) return;
    GdsExportSettings& s = GetGdsExportSettings();
    {
        GDSExportDlg dlg(frame, s);
        if (dlg.DoExecute() != 1) return;
    }
    const double resolution = GetGdsiiOptions().resolution_;
    const int limit = GdsBoundaryLimit(s.compatibility);
    const std::string question = GdsChordWarning(s.maxChordLength, resolution);
    if (!question.empty() && zrMessageBox(wxString::FromUTF8(question.c_str()), "Export GDSII",
                                          wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCENTRE, frame) != wxOK)
        return;
    const wxString chosen = AskPath("Export GDSII", "*.gds", frame);
    if (chosen.empty()) return;
    const std::string path(chosen.utf8_str());
    GdsMessageHandler& handler = GetGdsMessageHandler();
    {
        wxBusyCursor busy;
        zrNoButtonMessageDialog note(frame, "Export GDSII",
                                     wxString::FromUTF8(("Exporting the device to GDSII file " + path + ".").c_str()));
        note.Show();
        wxSafeYield();
        handler.errorCount = handler.warningCount = 0;
        SetGdsMessageSink(&handler);
        if (zrerr()) {
            zrerr().display(1);
            return;
        }
        SVSectionFrame::Run(GdsExportCommand(frame->NodeName(), path, resolution, s.maxChordLength,
                                             s.maxChordAngle, limit, s.etchThreshold, s.layerIndex,
                                             GetGdsiiOptions().mergeBoundaries));
    }
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    const std::string text = GdsExportReport(path, handler.errorCount, handler.warningCount);
    const long icon = handler.errorCount > 0 || handler.warningCount > 0 ? wxICON_EXCLAMATION : wxICON_INFORMATION;
    zrMessageBox(wxString::FromUTF8(text.c_str()), "Export GDSII", wxOK | icon | wxCENTRE, frame);
}

std::string GdsExportReport(const std::string& path, int errors, int warnings)
{
    if (errors > 0) return "Errors occurred exporting to the GDSII file.\n\nSee the Warnings window for details.";
    if (warnings > 0)
        return "Warnings were generated exporting to the GDSII file.\n\nSee the Warnings window for details.";
    return "Device successfully exported to GDSII file " + path;
}

// ---------------------------------------------------------------- preview frame

prvCanvas::prvCanvas(SVDevicePreviewFrame* f)
    : uiCanvas(f, wxDefaultPosition, wxDefaultSize, 0, true), previewFrame(f)
{
}

void prvCanvas::OnEditProperties(wxPoint& at)
{
    if (previewFrame) previewFrame->EditProperties(at);
}

void prvCanvas::OnEditProperties(wxPoint& at, uiObjRef&)
{
    if (previewFrame) previewFrame->EditProperties(at);
}

void SVDevicePreviewFrame::Listener::OnEvent(zrEvent& e, int)
{
    if (frame && e.id == ZREVT_CHANGED) frame->RefreshPreview();
}

SVDevicePreviewFrame::SVDevicePreviewFrame(SVDeviceFrame* f)
    : wxFrame(f, wxID_ANY, "SORVANTE Device Preview", wxDefaultPosition, wxSize(720, 310),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      listener(this),
      deviceFrame(f)
{
    UICClassData& data = PreviewClassData();
    canvas = new prvCanvas(this);
    canvas->setSelectionEditor(new UICObjectEditor);
    canvas->setBackgroundUICClass(data);
    canvas->EnableRulers(true, true);
    canvas->EnableScrollBars(true, true);
    canvas->SetSize(400, 200);
    FitView();
    canvas->AddLayer(UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    polygonLayer = canvas->AddLayer(UI_LAYER_VISIBLE | UI_LAYER_COLOURED);
    canvas->setActiveLayer(polygonLayer);
    canvas->SetNormalTool();
    if (deviceFrame && deviceFrame->getComponent()) listener.ListenTo(deviceFrame->getComponent()->getEventNode(), 0);
    // Edits of an element's values reach the node, not the component.
    if (deviceFrame && deviceFrame->getDeviceNode()) listener.ListenTo(deviceFrame->getDeviceNode()->getEventNode(), 0);
    RefreshPreview();
}

SVDevicePreviewFrame::~SVDevicePreviewFrame()
{
    listener.RemoveAllSources();
    listener.frame = nullptr;
}

void SVDevicePreviewFrame::RefreshPreview()
{
    if (!canvas || !deviceFrame) return;
    const RectT<double> before = bounds;
    bounds = RectT<double>();
    SVcomponent* c = deviceFrame->getComponent();
    // A resolution below 1 is refused by the editor; guard the division.
    const double steps = deviceFrame->resolution >= 1 ? deviceFrame->resolution : 1;
    const double chord = c ? c->GetLength() / steps : 0;
    List<List<PointT<double>>> polygons;
    // An empty device has no length to divide: nothing to draw.
    const bool ok = chord > 0 && Render(c, polygons, chord, 5.0, deviceFrame->etchThreshold);
    if (polygonLayer >= 1 && polygonLayer <= canvas->getNumLayers()) canvas->getLayer(polygonLayer).ClearObjects();
    if (ok) {
        AddPolygonsInOnePass(*canvas, polygons, *wxBLUE, polygonLayer, bounds);
        canvas->setRulerLabels("z/um", "x/um");
        if (!DRectIsZeroSize(before) && deviceFrame->autoRescale == 0) bounds = before;
    }
    FitView();
}

void SVDevicePreviewFrame::FitView()
{
    RectT<double> r;
    if (DRectIsZeroSize(bounds)) {
        r = RectT<double>(-1, -1, 1, 1);
    } else {
        r = bounds;
        zrGrowRect(r, (bounds.x2 - bounds.x1) / 10, std::fabs(bounds.y1 - bounds.y2) / 10);
    }
    std::swap(r.y1, r.y2);
    canvas->setContainerRect(r, 0, 1);
    canvas->RefreshNow(true, nullptr);
}

void SVDevicePreviewFrame::EditProperties(const wxPoint& at)
{
    if (!deviceFrame) return;
    const int previous = deviceFrame->resolution;
    {
        zrPropertyEditor ed(this, "Previewer Properties", at);
        ed.AddProp("etchThreshold", "only slices etched less than this threshold will appear",
                   deviceFrame->etchThreshold, "[um]", "%.7g");
        ed.AddProp("autoRescale", "enable auto re-scaling", deviceFrame->autoRescale, "off;on", nullptr);
        ed.AddProp("resolution", "controls draw resolution of curved lines", deviceFrame->resolution, "[-]");
        ed.Execute(false);
    }
    // The resolution divides the device length into chords.
    if (deviceFrame->resolution < 1) {
        deviceFrame->resolution = previous;
        zrerr().set("resolution must be >= 1\n");
        zrerr().display(1);
    }
    RefreshPreview();
}
