// The editor windows of slice (rib) and slab waveguides.
//
// WGuideFrame is the base of the waveguide editor windows drawn on a
// canvas: the common Edit, Image, Solver, View and Window menu commands,
// the tool buttons, the material database, print and export through the
// frame's own "print" and "export" commands, closing and Ctrl+T.
//
// RWGuideFrame shows a slice guide on two canvases: the slices side by side
// (RwgCanvas, one UICSlice each) and the layer column of the current slice
// (SwgCanvas, one UICLayer each).  SlabWGFrame shows a slab node on an
// SwgCanvas alone.  The canvases never change the guide themselves: every
// edit is a command text run through the application's command object, so
// that it is logged; the guide's change events make the windows redraw.
// The structure editors (RWGEditDlg for the slices, boundaries and
// temperature, SWGEditDlg for a slab's layers) edit copies, which their
// callers copy back after OK and announce as the guide's or slab's change.
#ifndef TESSOLAN_WINDOWS_RWGFRAME_RWGFRAME_H
#define TESSOLAN_WINDOWS_RWGFRAME_RWGFRAME_H

#include <memory>

#include <wx/frame.h>

#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/windows/wgnodeframe.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/dialogs/zrlisteditor.h"

class Materbase;
class WGuide;
class WGRegionPanel;
class wgRIXView;
struct zvArrayCfg;
class RWGuideFrame;
class SlabWGFrame;

// Menu and tool ids of the waveguide frames.
enum {
    WGID_SOLVE = 21,
    WGID_RIXVIEW = 22,
    WGID_OPTIONS = 24,
    WGID_EDITWG = 30,
    WGID_EDITSWG = 31,
    WGID_NOTHING = 32,
    WGID_TEXTEDIT = 33,
    WGID_SETMATERBASE = 37,
    WGID_UNSETMATERBASE = 38,
    WGID_INSERTSLICE = 40,
    WGID_COPYSLICES = 41,
    WGID_PASTESLICES = 42,
    WGID_DELETESLICES = 43,
    WGID_CUTSLICES = 44,
    WGID_INSERTLAYER = 46,
    WGID_COPYLAYERS = 47,
    WGID_PASTELAYERS = 48,
    WGID_DELETELAYERS = 49,
    WGID_CUTLAYERS = 50,
    WGID_PRINT = 113,
    WGID_PRINTSETUP = 114,
    WGID_EXPORT = 115,
    // The slice menu of the slice canvas.
    WGID_COPYSWG = 1000,
    WGID_PASTESWG = 1001,
    WGID_PASTESWGREF = 1002,
    WGID_EDITSWGDLG = 1003,
    // The grating layers' menu entry (no action).
    WGID_GRATINGPROPS = 1002
};

// The material database and the wavelength of a guide's mode list (null
// and 0 without a list).
Materbase* wgGuideMaterbase(WGuide* guide);
double wgGuideWavelength(WGuide* guide);

// True when a layer's flags text reads as a name, ':' and an integer >= 1.
bool wgIsGratingFlags(const char* flags);

// The name of the slab of slice k (1-based) relative to project node base:
// a slab node's path, "local:j" for a local slab first held by slice j < k,
// "" otherwise.
ZRString wgSliceSlabName(RWGuide& guide, int k, zrProjectNode* base);

// ---------------------------------------------------------------- canvas objects

class UICSlice : public UICRectangle {
public:
    UICSlice(UICClassData* data, const RectT<double>& r, RWGsliceData* slice, bool sameSlabAsNext);
    ~UICSlice() override;
    void Draw(uiDrawOptions& options) override;

    RWGsliceData* slice;
    bool sameSlabAsNext;
};

class UICLayer : public UICRectangle {
public:
    UICLayer(UICClassData* data, const RectT<double>& r, wgLayer* layer, wgSlabWG* slab, bool grating);
    ~UICLayer() override;
    void Draw(uiDrawOptions& options) override;

    wgLayer* layer;
    wgSlabWG* slab;
    bool gratingLayer;
};

// ---------------------------------------------------------------- slab canvas

class SwgCanvas : public uiCanvas {
public:
    // Exactly one of slabFrame and hostFrame is given.
    SwgCanvas(SlabWGFrame* slabFrame, RWGuideFrame* hostFrame, const wxPoint& pos, const wxSize& size);
    ~SwgCanvas() override;

    void SetSlab(wgSlabWG* s);
    wgSlabWG* GetSlab() const { return slab; }
    void setGuide(RWGuide* g) { guide = g; }
    void Rebuild(bool refresh);

    void InsertLayer();
    void CopyLayers();
    void CutLayers();
    void DeleteLayers();
    void PasteLayers();
    // The slab editor on the shown slab, layer k (from the bottom) selected,
    // -1 or 0 for none; a confirmed edit raises the slab's change event.
    void EditSlab(int k);

    using uiCanvas::OnEditProperties;
    void OnEditProperties(wxPoint& point, uiObjRef& ref) override;
    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void OnKey(wxKeyEvent& e) override;

    int getRestoreCursor() const { return restoreCursor; }

private:
    ZRString SlabName();
    void AddTheLayers();
    void OnGratingMenu(wxCommandEvent&) {}

    wgSlabWG* slab = nullptr;
    RWGuide* guide = nullptr;
    SlabWGFrame* slabFrame;
    RWGuideFrame* hostFrame;
    int restoreCursor = 0;

    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- slice canvas

class RwgCanvas : public uiCanvas {
public:
    RwgCanvas(RWGuideFrame* frame, RWGuide* guide, const wxPoint& pos, const wxSize& size);
    ~RwgCanvas() override;

    void Rebuild(bool refresh);
    int SliceAtClick() const;

    void InsertSlice();
    void CopySlices();
    void CutSlices();
    void DeleteSlices();
    void PasteSlices();
    // The guide editor with slice k selected (-1: none); a confirmed edit
    // is copied into the guide and raises its change event.
    void EditGuide(int k);

    using uiCanvas::OnEditProperties;
    void OnEditProperties(wxPoint& point, uiObjRef& ref) override;
    void OnMoveObjListCursors(int anchor, int cursor) override;
    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void OnKey(wxKeyEvent& e) override;

    int getRestoreCursor() const { return restoreCursor; }
    void setClickX(float x) { clickX = x; }

private:
    void AddTheLayers();
    void OnSliceMenu(wxCommandEvent& e);

    RWGuide* guide;
    RWGuideFrame* frame;
    int restoreCursor = 0;
    float clickX = -1, clickY = -1;
    bool clickHandled = false;

    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- frames

class WGuideFrame : public wgNodeFrame {
public:
    static zrClassInfo cinfo_WGuideFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WGuideFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_WGuideFrame; }

    WGuideFrame(zrNodeView* view, wxWindow* parent);
    ~WGuideFrame() override;

    void OnMenuCommand(int id) override;
    virtual void EditWaveguide() = 0;
    void AddWaveguideTools(wxToolBar* bar);
    void SetMaterialDatabase();
    void UnsetMaterialDatabase();
    // Shows or hides the index profile view with the frame.
    bool Show(bool show = true) override;

    // The plot dialog of the index profile; OK (re)opens the view beside
    // the frame.  A grid above wgRIXMaxSteps steps either way is refused.
    void PlotIndexProfile();

    WGuide* getWaveguide() const { return waveguide; }
    wgRIXView* getRIXView() const { return rixView; }
    void setRIXView(wgRIXView* view) { rixView = view; }
    zvArrayCfg* getArrayCfg() const { return arrayCfg.get(); }

    // The plot settings, kept as long as the frame: the range texts (empty
    // or unreadable: the guide's extent), the grid steps and the component
    // (0..5: Nxx, Nyy, Nzz, ALPHAxx, ALPHAyy, ALPHAzz).
    char rixXMin[20] = {0}, rixXMax[20] = {0}, rixYMin[20] = {0}, rixYMax[20] = {0};
    int rixNx = 200, rixNy = 200;
    int rixComponent = 0;

protected:
    // The drawing that "print" and "export" address.
    virtual uiCanvas* PrintCanvas() = 0;
    void PublishPrintExport();
    void OnCloseFrame(wxCloseEvent& event);
    void OnCharFrame(wxKeyEvent& event);

    WGuide* waveguide = nullptr;
    // Handed to the mode finder; kept for the frame's life.
    ModeFinderSettings modeFinderSettings;
    wgRIXView* rixView = nullptr;  // a child window; tells the frame when it goes
    std::unique_ptr<zvArrayCfg> arrayCfg;

    wxDECLARE_EVENT_TABLE();
};

class RWGuideFrame : public WGuideFrame {
public:
    static zrClassInfo cinfo_RWGuideFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_RWGuideFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_RWGuideFrame; }

    RWGuideFrame(zrNodeView* view, wxWindow* parent);
    ~RWGuideFrame() override;

    void OnRefreshView() override;
    void OnViewStateChange(bool upToDate) override;
    void OnMenuCommand(int id) override;
    void EditWaveguide() override;
    void OnPublish() override;

    void SetSliceStatus(int k);
    RWGuide* getGuide() const { return guide; }
    RwgCanvas* getSliceCanvas() const { return sliceCanvas; }
    SwgCanvas* getSlabCanvas() const { return slabCanvas; }

protected:
    uiCanvas* PrintCanvas() override;

private:
    RWGuide* guide = nullptr;
    RwgCanvas* sliceCanvas = nullptr;
    SwgCanvas* slabCanvas = nullptr;
};

class SlabWGFrame : public wgNodeFrame {
public:
    static zrClassInfo cinfo_SlabWGFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SlabWGFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SlabWGFrame; }

    SlabWGFrame(zrNodeView* view, wxWindow* parent);
    ~SlabWGFrame() override;

    void OnRefreshView() override;
    void OnMenuCommand(int id) override;
    void OnPublish() override;
    void OnEvent(zrEvent& event, int tag) override;
    void SetMaterialDatabase();
    void UnsetMaterialDatabase();

    SwgCanvas* getSlabCanvas() const { return slabCanvas; }
    wgSlabWG* getSlab() const;

private:
    void OnCloseFrame(wxCloseEvent& event);
    SwgCanvas* slabCanvas = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- editor dialogs

// The boundary-condition choices of the editors, in list order, and the
// type codes they stand for (ended by -1).
extern const char* const kWgBCChoices;
extern const int kWgBCChoiceCodes[];

// The slice editor: a copy of the guide whose slices (width, etch depth,
// slab) are edited in a list, with its four boundary conditions and its
// temperature.  Nothing reaches the guide itself: the caller copies
// getEditGuide() back after OK.
class RWGEditDlg : public ListEditorDlg {
public:
    // Sides of the boundary conditions.
    enum { LHS = 0, RHS = 1, BOT = 2, TOP = 3 };

    RWGEditDlg(wxWindow* parent, RWGuide* guide, zrProjectNode* node, Materbase* db, const char* materialFile,
               double lambda, zrNameSpace* ns, int initialSlice);
    ~RWGEditDlg() override;

    void SetupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    // The boundary conditions and the temperature into the edited copy.
    void ApplyDialogValues();
    // Enables the impedance and PML fields of a pair of sides by their
    // choices; a periodic wall is chosen on both sides or on neither.
    void CoupleBoundaryConditions(int side, int other);

    RWGuide& getEditGuide() { return *editGuide; }
    double getTotalWidth() const { return totalWidth; }

private:
    void RecomputeSize();

    zrRefPtr<RWGuide> editGuide;
    RWGsliceData clipSlice, editSlice;
    ZRString editSlabName;
    wgBCpars bc[4];
    zrParameter<double> temperature;
    double totalWidth = 0, totalHeight = 0;
    char materialFile[261] = {0};
    zrProjectNode* node;
    Materbase* materbase;
    double lambda;
};

// The slab editor: a copy of the slab whose layers (size, flags and the
// material through the region panel) are edited in a list shown top layer
// first, with the slab's temperature.
class SWGEditDlg : public ListEditorDlg {
public:
    SWGEditDlg(wxWindow* parent, wgSlabWG* slab, Materbase* db, const char* materialFile, double lambda,
               zrNameSpace* ns, int initialLayer);
    ~SWGEditDlg() override;

    void SetupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    wgSlabWG& getEditSlab() { return *editSlab; }
    WGRegionPanel* getRegionPanel() const { return regionPanel; }
    DPanel* getLayerPanel() const { return layerPanel; }

private:
    // The layer shown at list line i (top first).
    int LayerAt(int i) { return OnGetNoOfElts() - i + 1; }
    void ApplyTemperature();

    zrRefPtr<wgSlabWG> editSlab;
    wgLayer clipLayer, editLayer;
    char editFlags[61] = {0};
    zrParameter<double> temperature;
    double totalHeight = 0;
    char materialFile[261] = {0};
    DPanel* layerPanel = nullptr;
    WGRegionPanel* regionPanel = nullptr;
    int initialLayer;
};

// Runs the slab editor on slab (layer initialLayer from the bottom
// selected) and copies a confirmed edit into it, keeping its text before
// the edit as its stored block.  True when the slab was changed.
bool EditSlabDialog(wxWindow* parent, wgSlabWG* slab, Materbase* db, const char* materialFile, double lambda,
                    int initialLayer, zrNameSpace* ns);

// Makes wgNodeFrameView open these frames for slice and slab nodes.
void wgRegisterGuideFrames();

#endif
