// The mode finder window: the scan range and guess fields, the scan plot
// with its history, homing, collecting and the list commands on the
// finder's private copy of a waveguide's mode list, the colour-map preview
// of the current root's field, and the entry points that open it on a list
// or on a waveguide node.
//
// The plot is painted from a back buffer in the plot panel's paint handler:
// the buffer is redrawn there when the scan has added samples since, and
// the cursor line is drawn over it at paint time, never with an inverting
// raster operation.
#ifndef TESSOLAN_WINDOWS_MODEFINDER_WGROOTSCANDLG_H
#define TESSOLAN_WINDOWS_MODEFINDER_WGROOTSCANDLG_H

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "tessolan/windows/modefinder/wgrootscan.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

class WGuideNode;
class wxDC;
class wxMenu;
class wgRootScannerDlg;

// The colour-map preview of the finder's root: a chart canvas with its own
// right-button menu (export of the image, the scheme editor on the scheme
// in use, the choice of the scheme).  The chosen scheme is stored in the
// intensity or the field setting, whichever the preview shows, and the
// finder redraws the preview with it.
class PreviewCanvas : public zvCanvas {
public:
    enum { ID_EXPORT = 1, ID_EDITSCHEME = 2, ID_SCHEMES = 3, NSCHEMES = 14 };
    // parent: the window the canvas sits in (the owner, or the placeholder
    // panel it fills, which the dialog's layout moves).
    PreviewCanvas(wgRootScannerDlg* owner, wxWindow* parent, int width, int height, int x, int y);

    // The scheme the preview draws with: the field setting for a signed
    // component, the intensity setting otherwise (a stored number out of
    // range draws scheme 0, and so counts as 0 here).
    int ActiveScheme() const;
    // The right-button menu as a click builds it; the caller owns it.
    wxMenu* BuildMenu() const;
    void OnMouseEvent(wxMouseEvent& event);
    void OnMenu(wxCommandEvent& event);

    // The menu of a right click goes here instead of popping up (tests:
    // a popup menu would wait for a click).  Returns the previous seam.
    using PopupSeam = void (*)(PreviewCanvas& canvas, wxMenu& menu, const wxPoint& at);
    static PopupSeam SetPopupSeam(PopupSeam seam);

    wgRootScannerDlg* owner;
    bool bipolar = false;

private:
    wxDECLARE_EVENT_TABLE();
};

// The plot of one scan record: W's real part (blue), imaginary part
// (green) and log 1/|W| (red) over the scan range, xstart always left.
class wgScanPlot {
public:
    void SetFrame(int x, int y, int w, int h);
    // Plot coordinates of scan value v at height fraction f (0 bottom, 1
    // top); "scale out of range!\n" when the range is empty.
    wxPoint ToPixel(double v, double f) const;
    void FromPixel(int X, int Y, double& v, double& f) const;
    // 0 all, 1 frame only, 2 frame and labels, 3 the newest segment, 4 the
    // part covered so far with frame and labels.
    void Draw(wxDC& dc, int mode);
    bool HitTest(int x, int y) const;
    // The legend's texts in the curves' order: blue W's real part, green
    // its imaginary part, red the logarithm of the reciprocal.
    std::vector<std::string> LegendTexts() const;
    bool ComplexScan() const;
    // Room at the left for the red curve's decades, above for the legend
    // and below for the range (pixels).
    static constexpr int kScaleMargin = 46, kTextMargin = 16;
    // Pixels of the three curves (blue, green, red) over samples lo..hi.
    void CurvePoints(int lo, int hi, std::vector<wxPoint>& blue, std::vector<wxPoint>& green,
                     std::vector<wxPoint>& red) const;

    int cursor = -1;
    MMScanData* data = nullptr;
    // The decades of the red curve along the left edge, and the zero of the
    // others at the right.
    void DrawScale(wxDC& dc) const;
    void DrawLegend(wxDC& dc) const;
    int frame[4] = {0, 0, 0, 0}, inner[4] = {0, 0, 0, 0};
};

// The plot's back buffer as the scan feeds it: a new scan or a change of
// scale asks for a full redraw, every other sample for its newest segment
// only; Update brings the buffer up to date with the pending work, at paint
// time, so that a scan pays for at most one redraw per paint however many
// samples arrive in between.
class wgScanPlotBuffer {
public:
    void Create(int w, int h);
    // The scan's drawing requests: 2 and 4 redraw all, 3 the segment of the
    // sample at the record's cursor.
    void Request(int mode, const MMScanData* s);
    void Invalidate() { full = true; }
    // Draws what is pending for data; false when nothing was.
    bool Update(MMScanData* data);

    wgScanPlot plot;
    wxBitmap bitmap;
    bool full = true;
    std::vector<double> pending;  // scan values of the samples not drawn yet
    int fullDraws = 0, segmentDraws = 0;
    double seconds = 0;  // spent in Update
};

class wgRootScannerDlg : public DDialog, public wgModeFinderCore {
public:
    wgRootScannerDlg(wxWindow* parent, ModeFinderSettings& settings, wgEVlistImpl& source, bool standalone,
                     bool editable, zrNameSpace* ns);
    ~wgRootScannerDlg() override;

    void SetupWindow() override;
    void SetData() override;
    void CloseWindow(int code) override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    // wgModeFinderCore hooks.
    void DrawScan(int mode) override;
    void TransferValues(bool toControls) override;
    bool AskYesNo(const char* text, const char* title) override;
    void ShowMessage(const char* text, const char* title) override;
    void OnRootShown() override;

    // The inspection dialog on the root (IDC_INSPECT, a double click in the
    // list); a TE fraction it computed goes back to the root and, for the
    // same mode, to the selected list mode.
    void InspectRoot();
    // The solver's information dialog on the engine and the root.
    void ShowEngineInfo();
    // IDC_ORTHOGTEST: the largest overlap between the list's consistent
    // modes, and on request the whole matrix.
    void OrthogonalityTest();

    // IDC_BUILDEVLIST: the builder options dialog, then a polish of the
    // working list (method 1) or a new list built by the list's own search.
    void ShowEvlistBuilderOptions();
    // The builder dialog's buttons: the builder parameters on the finder's
    // copy, and making the finder's settings the waveguide's defaults.
    void ShowZidodParms(DDialogB* builder);
    void SetEvlistParms();

    // IDC_SCANNEROPTIONS: the options dialog, then with its Start an
    // optional scan and a mode at every peak.
    void OnScannerOptions();

    // Bits: 0 transfer values, 1 write the guess, 2 refill the root list.
    void UpdateControls(int flags);
    void FillRootList(int flags);
    // The heading over the list: what its numbers are, and how many of its
    // modes were found with other solver settings than those in force.
    void UpdateListHeading();
    void ShowScanner(bool show);
    // The cursor column of the guess.
    void DrawGuessMarker();
    // Marks the back buffer for a full redraw at the next paint.
    void RedrawPlot();
    // Redraws the back buffer (mode 0) when it is out of date.
    void UpdatePlotBuffer();
    // The plot as the panel shows it (without the cursor line).
    wxImage PlotImage();
    void OnPlotPaint(wxPaintEvent& event);
    void OnPlotMouse(wxMouseEvent& event);

    // The root's field in the preview: 0 none, 1 Ex, 2 Ey, 3 energy
    // density (IDC_PREVIEWCHOICE).  Nothing is computed for choice 0, a
    // root without a solver or one of another waveguide definition.
    void UpdatePreview();

    zvZentavisW previewWidget;
    PreviewCanvas* previewCanvas = nullptr;
    int previewChoice = 3;
    // What the preview shows: the component code (0 none), its samples
    // a[i][j] (i along x, j along y over the profile grid) and its range;
    // previewDraws counts the pictures drawn.
    int previewCode = 0;
    Array2d<float> previewData;
    double previewMin = 0, previewMax = 0;
    int previewDraws = 0;

    wgScanPlotBuffer buffer;
    wgScanPlot& plot = buffer.plot;
    wxPanel* plotPanel = nullptr;
    bool refreshQueued = false;
    int nextEnabled = 0, previousEnabled = 0, toListEnabled = 0;
    int setMode = 0;  // next left click sets 0 the guess, 1 the start, 2 the end
    double maxEV = 0;
    int activeFlag = 0;
    int shortHeight = 0, fullHeight = 0;
    bool standalone, editable;
    int scanFlag = 1, optionsFlag = 1;  // enable states of the scan and options controls
};

// The scanner options: the solver, how modes are collected (0 at the peaks
// of the current scan, 1 scan first) and the refinement of the peaks.
class wgRootScannerOptionsDlg : public DDialog {
public:
    wgRootScannerOptionsDlg(wgRootScannerDlg* finder, const wgSolverParms& parms, int* buildMethod, zrNameSpace* ns);
    ~wgRootScannerOptionsDlg() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void EnableForEntry();

    wgSolverParms svp;  // the working copy
    std::vector<const wgCalcEngineInfo*> entries;
    char** names = nullptr;
    int selected = 0;
    int* buildMethod;
    wgRootScannerDlg* finder;
    bool startBuild = false;
};

// How the scanner options collect modes, program-wide: 0 at the peaks of
// the current scan, 1 scan first.
int& wgScannerBuildMethod();
// The two parameter sets give the same solver-consistency checksum.
bool SameSolverChecksum(const wgSolverParms& a, const wgSolverParms& b);

// The mode text view, ShowEvalDetails and wgEvalDetailsText, is the
// inspection dialogs' (wginspect.h).

// Opens the mode finder on list; on closing, a Yes to the save question
// copies the working list into it.  node may be null.
void RunModeFinder(wxWindow* parent, ModeFinderSettings& settings, wgEVlistImpl& list, WGuideNode* node,
                   bool standalone, zrNameSpace* ns, bool editable);
void RunModeFinderForNode(wxWindow* parent, ModeFinderSettings& settings, WGuideNode& node, bool standalone,
                          zrNameSpace* ns, bool editable);
// The parameter dialog of the solver in force for parms, through the
// engine registry (2 and "Unexpected mode solver id" when there is none).
int EditSolverParms(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                    zrNameSpace* ns);

#endif
