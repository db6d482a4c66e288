// The node window shared by the two kinds of propagation section node
// (devices and layouts): a splitter whose left pane shows a cross-section
// of the structure and whose right pane is the subclass's main drawing,
// two movie players, the frame's published commands (view toggles, movie
// stop and export, print, image and data export), the handler of the menu
// and tool ids both subclasses share and their ten tool buttons, and the
// joint-method check that runs before calculations started here.
//
// Every user action becomes command text addressed to the frame itself or
// to its node and is run through the application's command object, so that
// it is logged and can be replayed.
#ifndef TESSOLAN_WINDOWS_FIELDVIEW_SVSECTIONFRAME_H
#define TESSOLAN_WINDOWS_FIELDVIEW_SVSECTIONFRAME_H

#include <string>

#include "tessolan/shell/prjnodeframe.h"
#include "tessolan/shell/tsmodeplot.h"
#include "tessolan/windows/zprofiles/svzprofiles.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"

class MovieContainer;
class SVSectionNode;
class SVelement;
class SVfieldData;
class SVfieldGraph;
class SVrixGraph;
class UICObject;
class uiCanvas;
class UICZVObject;
class wxSplitterWindow;
class wxToolBar;
class zvChart;

// Menu and tool ids the section frames share.
enum {
    SVID_RESET0 = 13,
    SVID_RESET1 = 14,
    SVID_SMATRIX = 15,
    SVID_PLANSIDE = 25,
    SVID_CALCDATA = 28,
    SVID_FIELDXZ = 31,
    SVID_FIELDYZ = 32,
    SVID_FIELDVIEW = 33,
    SVID_TOGGLEFIELD = 34,
    SVID_DIAGNOSTICS = 35,
    SVID_FIELDXY = 37,
    SVID_OUTFIELD = 38,
    SVID_NOTYET = 39,
    SVID_MODEPOWER = 40,
    SVID_MODEDATA = 41,
    SVID_UNAVAILABLE = 42,
    SVID_SETINPUT = 43,
    SVID_RIXXZ = 45,
    SVID_RIXYZ = 46,
    SVID_RIXVIEW = 47,
    SVID_TOGGLERIX = 48,
    SVID_ZFIELDS = 63,
    SVID_PRINT = 113,
    SVID_PRINTSETUP = 114,
    SVID_EXPORTIMAGE = 115,
    SVID_EXPORTDATA = 116
};

class SVSectionFrame : public PrjNodeFrame {
public:
    static zrClassInfo cinfo_SVSectionFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVSectionFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SVSectionFrame; }

    SVSectionFrame(zrNodeView* view, wxWindow* parent);
    ~SVSectionFrame() override;

    // The shared ids (table in the .cpp); others go to PrjNodeFrame.
    void OnFrameCommand(int id) override;

    // The field and index plots laid over the main drawing, of the current
    // orientation.
    virtual SVfieldGraph* GetFieldGraph();
    virtual SVrixGraph* GetRixGraph();
    // The element drawn at z: its 1-based index among the top-level
    // elements and a kind code (0 nothing, 1 inside, 2 at or before its
    // start, 3 at or after its end; past the end the whole section with 3).
    virtual void LocateZ(double z, SVelement*& element, int& index, int& kind) = 0;
    // The region of the main drawing (user coordinates) the plots cover.
    virtual RectT<double> GetBounds() = 0;
    virtual SVelement* GetElement(int i) = 0;
    virtual double GetZStart(int i) = 0;
    // The length as drawn (the symbolic length in a symbolic view).
    virtual double GetLength(SVelement* element) = 0;
    // The cross-sectional field view at z; -1: no position chosen.
    virtual void ShowXYProfile(double z) = 0;
    // The plot laid over the main drawing for the current viewState (the
    // field plot for 1 and 2, the index plot for 3 and 4), kept by the
    // frame, and its style (1 colour map, 0 contours); null when there is
    // none or it is out of date.
    virtual UICObject* GetOverlayPlot(int& style);
    // Shows what lies at z on the cross-section pane (element null: clears
    // it): the section's cross-section or the joint's four charts.
    virtual void UpdateCrossSection(double z, SVelement* element, double zInElement, bool refresh);
    // "exportdata": the current field plot writes its data; without one the
    // error "no field plot to export" is left and nothing is written.
    virtual bool ExportFieldData(const char* file, const char* format);

    void OnPublish() override;

    // The ten shared tools (ids 25, 28, 15, 43, 38, 33, 34, 47, 48, 35).
    void AddSectionTools(wxToolBar* bar);
    // The joint-method check; false when the user was asked and the check
    // must be answered again (it never stops the action).
    void CheckJoints();

    // The command-language names of the node and of this frame.
    std::string NodeName() const;
    std::string FrameName() const;
    // Runs one line through the application's command object.
    static void Run(const std::string& line);

    SVSectionNode* getSectionNode() const { return node; }
    uiCanvas* getMainCanvas() const { return mainCanvas; }
    uiCanvas* getCrossSectionCanvas() const { return xCanvas; }
    wxSplitterWindow* getSplitter() const { return splitter; }
    MovieContainer& getMainMovie() { return *mainMovie; }
    MovieContainer& getCrossSectionMovie() { return *xMovie; }

    // 1 plan (XZ), 2 side (YZ).
    int orientation = 1;
    // 1 symbolic, 0 to scale.
    int symbolicView = 1;
    bool showCalcData = false;
    // 0 none, 1 and 2 the field plot, 3 and 4 the index plot.
    int viewState = 0;
    // What the S-matrix inspector shows, kept between openings.
    int smatViewSetting = 0;

    // ---- plots along z (svzprofiles.cpp)
    // Brings the amplitudes of the node's field data up to date; false
    // (with the error) for a wavelength of 0 or less.
    bool UpdateFieldCoefficients();
    // Forward, backward and net power at both ends of every element and
    // the loss from the start; the accumulated net power jumps at joints.
    void ViewPowerDiagnostic(int nzsteps, bool oneScale);
    void ViewJointDiagnostic();
    // The dialogs of ids 35, 63 and 40.
    void DiagnosticsDialog();
    void ViewZFieldProfiles();
    void ViewModePower();
    // The mode data of chosen modes at both ends of every section (id 41);
    // the dialog's close code.
    int ViewEvalProfile();

    bool powerDiagOneScale = false;
    bool profileOneScale = false;
    List<SVModePowerCpt> modePowerList;
    List<SVzFieldCpt> zFieldList;
    // 0 "evals", 1 "ordered evals": follow each mode through a taper.
    int modeDataPlotMode = 0;
    bool modeDataOneScale = false;
    List<modePlotCpt> modeDataList;
    // The last chart of the diagnostics and the mode power: z and the
    // curves in chart order.
    std::vector<double> lastPlotZ;
    std::vector<std::vector<double>> lastPlotCurves;
    zvChart* lastPlot = nullptr;

    // Program-wide settings of the export dialogs (never saved).
    static int& MovieType();
    static std::string& ExportDataFileName();
    static std::string& ExportDataFormat();

    // ---- field and index maps, movies, output field ----
    // "viewzfield" (component as the index 0..6 of the dialog's table)
    // and "viewzrix"; refusals leave settings and plots as they were.
    void ViewZField(int depthProfile, double depthPos, int plotType, int nContours, int mapLevels, int nzSteps,
                    int componentIndex, int fieldPart, int mapScheme, int nFrames);
    void ViewZRix(int depthProfile, double depthPos, int plotType, int nContours, int mapLevels, int nx, int ny,
                  int nz, int rixComponent, int mapScheme);
    void ViewFieldDialog(int orientation);
    void ViewRixDialog(int orientation, bool oneDimensional);
    void ViewOutputField();
    // What "calcfieldprofile" left in the node, shown in the form the XY
    // field dialog chose: field part 3 ("field vectors...") lists the
    // forward and backward mode coefficients there (the vectors dialog),
    // parts 0 to 2 open the profile viewer on the field cross-section.
    // Both section windows' XY field views end here.
    void ShowXYFieldResult(int fieldPart);
    // The z steps of the field plots (the field dialog's "IDC_NZSTEP").
    int fieldZSteps = 0;
    // The cross-section shown on the cross-section canvas.
    Array2d<float> xSectionData;
    SVfieldData* FieldData() const { return fieldData; }
    SVelement* NodeElement() const;
    UICZVObject* jointCharts[4] = {};

protected:
    void OnCloseSection(wxCloseEvent& event);
    void PublishFieldViews();
    void OnCharSection(wxKeyEvent& event);
    void ExportDataDialog();
    void SaveMovieDialog();
    void ShowSMatrix();

    SVSectionNode* node = nullptr;
    wxSplitterWindow* splitter = nullptr;
    uiCanvas* mainCanvas = nullptr;  // the subclass's; not owned here
    uiCanvas* xCanvas = nullptr;
    MovieContainer* mainMovie = nullptr;
    MovieContainer* xMovie = nullptr;
    SVfieldData* fieldData = nullptr;  // the node's; not owned
    SVfieldGraph* fieldGraphs[2] = {};  // plan, side; owned
    SVrixGraph* rixGraphs[2] = {};

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
