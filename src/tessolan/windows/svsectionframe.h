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
#ifndef TESSOLAN_WINDOWS_SVSECTIONFRAME_H
#define TESSOLAN_WINDOWS_SVSECTIONFRAME_H

#include <string>

#include "tessolan/shell/prjnodeframe.h"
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
class wxSplitterWindow;
class wxToolBar;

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
    // orientation; null while this build has no such plot.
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
    // none or it is out of date.  None in this build: the field and index
    // views supply it.
    virtual UICObject* GetOverlayPlot(int& style);
    // Shows what lies at z on the cross-section pane (element null: clears
    // it).  The pane here is a plain canvas: it is cleared and redrawn.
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

    // Program-wide settings of the export dialogs (never saved).
    static int& MovieType();
    static std::string& ExportDataFileName();
    static std::string& ExportDataFormat();

protected:
    void OnCloseSection(wxCloseEvent& event);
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

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
