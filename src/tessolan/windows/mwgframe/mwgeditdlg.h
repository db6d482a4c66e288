// The shape waveguide editor: a copy of the guide with its window size,
// temperature, four boundary conditions and its ordered shape list (insert,
// delete, cut, copy, paste); the selected shape is edited in the shape
// panel.  Nothing reaches the guide itself:
// the caller copies getEditGuide() back after OK.
#ifndef TESSOLAN_WINDOWS_MWGFRAME_MWGEDITDLG_H
#define TESSOLAN_WINDOWS_MWGFRAME_MWGEDITDLG_H

#include <memory>
#include <string>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/windows/mwgframe/mwgshapepanel.h"
#include "tessolan/windows/solver/wgsolverdlgs.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/project/zrnodeobj.h"

class Materbase;
class zrNameSpace;
class RixProfilePanel;

// The dialog of one shape of the canvas ("&Properties" on a shape): the
// panel edits a working copy.  On OK, for a shape given with its command
// name ("<guide>.shapes[<i>]"), what changed in its material and index
// profile goes to the guide as logged shape commands; then the working copy
// is copied into the shape (which then differs from it only in place,
// geometry and hints).  Without a name the copy carries everything.
class MWGShapeDlg : public WGDialog {
public:
    MWGShapeDlg(wxWindow* parent, MWGuide* guide, MWGShape* shape, double wavelength, Materbase* db,
                const char* axisLabels, zrNameSpace* ns, const std::string& shapePath = std::string());
    // The profile editors bound to the working copy go with it.
    ~MWGShapeDlg() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    MWGShapePanel* getPanel() const { return panel; }
    MWGShape* getWorkingShape() const { return work.get(); }
    // The material set's page (null when another page replaced it).
    RixProfilePanel* getProfilePanel() const;

private:
    // The commands of the material and profile changes, run up to the
    // first that fails (false, its error pending).
    bool SendProfileCommands();

    MWGuide* guide;
    MWGShape* shape;
    std::string shapePath;
    std::unique_ptr<MWGShape> work;
    MWGShape* workLocation = nullptr;
    MWGShapePanel* panel = nullptr;
};

class MWGEditDlg : public ListEditorDlg {
public:
    enum { LHS = 0, RHS = 1, TOP = 2, BOT = 3 };

    // The axis names (x and y for a shape waveguide) name the sizes.
    MWGEditDlg(wxWindow* parent, MWGuide* guide, const char* materialFile, zrNameSpace* ns, const char* xName = "x",
               const char* yName = "y");
    ~MWGEditDlg() override;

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

    // Enables the impedance and PML fields of a pair of sides by their
    // choices; a periodic wall is chosen on both sides or on neither.
    void CoupleBoundaryConditions(int side, int other);
    // Runs the resize dialog and resizes the copy on OK.
    void ResizeWindow();

    MWGuide& getEditGuide() { return *editGuide; }
    int getLastSelected() const { return lastSelected; }
    MWGShapePanel* getShapePanel() const { return shapePanel; }

    // The border-move modes of the resize dialog, kept between dialogs.
    static int xBorderMode, yBorderMode;

private:
    void ApplyGlobals();

    zrRefPtr<MWGuide> editGuide;
    wgBCpars bc[4];
    zrParameter<double> temperature;
    int newType = 0;
    int newXAlign = 0, newYAlign = 0;
    int lastSelected = 0;
    // The shape under edit: a copy of the list element, written back on
    // store; the panel edits what editPointer holds.
    std::unique_ptr<MWGShape> editShape;
    MWGShape* editPointer = nullptr;
    std::unique_ptr<MWGShape> clipShape;
    char materialFile[261] = {0};
    char axisLabels[1000] = {0};
    MWGShapePanel* shapePanel = nullptr;
};

#endif
