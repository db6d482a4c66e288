// The shape waveguide editor: a copy of the guide with its window size,
// temperature, four boundary conditions and its ordered shape list (insert,
// delete, cut, copy, paste); the selected shape's position, alignment and
// size are edited in the element panel.  Nothing reaches the guide itself:
// the caller copies getEditGuide() back after OK.
#ifndef TESSOLAN_WINDOWS_MWGEDITDLG_H
#define TESSOLAN_WINDOWS_MWGEDITDLG_H

#include <memory>
#include <string>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/project/zrnodeobj.h"

class zrNameSpace;
class RixProfilePage;
class RixProfilePanel;

// Position, alignment, size (rectangles and ellipses) and rotation (not for
// holey fibres) of one shape, on resource "IDP_MWGSHAPEPOS".
class MWGShapePosPanel : public DPanel {
public:
    MWGShapePosPanel(wxWindow* parent, zrNameSpace* ns);
    // The shape's values into the fields' copies, and which fields apply.
    void Load(const MWGShape& s);
    // The copies (after GetData) into the shape.
    void Store(MWGShape& s);

private:
    zrParameter<double> xposn, yposn;
    double angle = 0, shapeW = 0, shapeH = 0;
    int xalign = 0, yalign = 0;
};

// The dialog of one shape of the canvas ("&Properties" on a shape): the
// shape's values are written back on OK.  Given the guide and the shape's
// command name, the dialog also has the material and index-profile page,
// whose changes go to the guide as commands on OK.
class MWGShapeDlg : public DDialog {
public:
    MWGShapeDlg(wxWindow* parent, MWGShape* shape, zrNameSpace* ns, MWGuide* guide = nullptr,
                const std::string& shapePath = std::string(), const char* axisLabels = nullptr);
    ~MWGShapeDlg() override;
    void SetupWindow() override;
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    MWGShapePosPanel* getPanel() const { return panel; }
    RixProfilePanel* getProfilePanel() const;

private:
    MWGShape* shape;
    MWGShapePosPanel* panel = nullptr;
    std::unique_ptr<RixProfilePage> profilePage;
};

class MWGEditDlg : public ListEditorDlg {
public:
    enum { LHS = 0, RHS = 1, TOP = 2, BOT = 3 };

    MWGEditDlg(wxWindow* parent, MWGuide* guide, const char* materialFile, zrNameSpace* ns);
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
    MWGShapePosPanel* getShapePanel() const { return shapePanel; }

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
    // The shape under edit: a copy of the list element, written back on store.
    std::unique_ptr<MWGShape> editShape;
    std::unique_ptr<MWGShape> clipShape;
    char materialFile[261] = {0};
    MWGShapePosPanel* shapePanel = nullptr;
};

#endif
