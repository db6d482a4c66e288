// The panels that edit one shape of a shape waveguide: where it sits
// (position, alignment, rotation), what it is (rectangle or ellipse size,
// polygon vertices, holey-fibre lattice), what it is made of and how the
// structure generator should discretise it, gathered behind a
// parameter-set selector.
//
// Every panel edits the shape that a location holds (the list dialog's edit
// buffer or the shape dialog's working copy), so that it always works on
// the shape the location holds at the time.  Only the sub-panel of the set
// shown is loaded and read back.
#ifndef TESSOLAN_WINDOWS_MWGFRAME_MWGSHAPEPANEL_H
#define TESSOLAN_WINDOWS_MWGFRAME_MWGSHAPEPANEL_H

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/windows/common/wgpanel.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/materials/zrshape.h"
#include "zrcore/object/zrparameter.h"

class Materbase;
class MWGuide;
class zrNameSpace;

// The ten axis label texts of the shape editors (1000 chars: "%s-size (um)",
// "%s-posn (um)", "n%sHint", "%s-alignment" for each axis, then the names),
// each at most 100 chars at offsets 0, 100, ... 900.
void mwgFillAxisLabels(char* labels, const char* xName, const char* yName);

// The vertex list of a polygon, one line a vertex, with the selected vertex
// in "IDC_X" and "IDC_Y".
class PolygonPanel : public ListEditorPanel {
public:
    PolygonPanel(wxWindow* parent, const char* resourceName, ZRPolygon* polygon, const char* axisLabels,
                 MWGShape* owner);

    void OnGetSelectionType(ZRString& type) override;
    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    // The shape that owns the polygon (its name space binds the vertices).
    void SetOwner(MWGShape* owner);

private:
    ZRPolygon* polygon;
    CMDPoint vertex, clipVertex;
};

// The geometry of a shape by its kind: one sub-panel a kind, the one of the
// shape's kind shown alone.
class ShapePanel : public WGPanel {
public:
    ShapePanel(wxWindow* parent, MWGShape** shape, const char* axisLabels, zrNameSpace* ns);

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    wxString CheckInput() override;

    enum { RECTANGLE = 0, ELLIPSE = 1, POLYGON = 2, HOLEYFIBRE = 3 };
    DPanel* getKindPanel(int kind) const { return kinds[kind]; }
    PolygonPanel* getPolygonPanel() const { return polygonPanel; }

private:
    // The kind panel of the shape's kind, -1 for none.
    int KindOf(const MWGShape* s) const;
    // Whether the working fibre reads back from the project text as it is
    // (an error set when not).
    bool StorableLattice() const;

    MWGShape** shape;
    zrParameter<double> rectW, rectH, ellipseW, ellipseH;
    ZRPolygon polygon;
    MWGHoleyFibre fibre;
    DPanel* kinds[4] = {};
    PolygonPanel* polygonPanel = nullptr;
    int shown = -1;
};

class MWGShapePanel : public WGPanel {
public:
    // Parameter sets, in the order of "IDC_PARAMETERSET".
    enum { SET_POSITION = 0, SET_GEOMETRY = 1, SET_MATERIAL = 2, SET_HINTS = 3, NSETS = 4 };

    MWGShapePanel(wxWindow* parent, MWGuide* guide, MWGShape** shape, double wavelength, Materbase* db,
                  const char* axisLabels, zrNameSpace* ns);
    ~MWGShapePanel() override;

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    // Makes page (a child of this panel) the sub-panel of a set, in place
    // of the one it had: placed over the placeholder, loaded and read only
    // while its set is shown.  A set without a page cannot be chosen.  Given
    // before the panel is set up (from the panel's constructor or its
    // dialog's).
    void SetSetPanel(int set, DPanel* page);
    DPanel* GetSetPanel(int set) const { return set >= 0 && set < NSETS ? sets[set] : nullptr; }
    // The set chosen and the one shown (the position set when the chosen
    // one has no page).
    int GetParameterSet() const { return parameterSet; }
    int GetShownSet() const;

    // What a page of the material set is built from.
    MWGuide* getGuide() const { return guide; }
    MWGShape** getShapeLocation() const { return shape; }
    double getWavelength() const { return wavelength; }
    Materbase* getMaterbase() const { return materbase; }
    const char* getAxisLabels() const { return axisLabels; }
    ShapePanel* getShapePanel() const { return shapePanel; }

    // The set shown by the next panel: the one the last panel closed with.
    static int lastParameterSet;

private:
    // Places the pages over the placeholder, which grows to hold the largest.
    void Arrange();
    void ShowSet();

    MWGuide* guide;
    MWGShape** shape;
    double wavelength;
    Materbase* materbase;
    const char* axisLabels;
    zrParameter<double> xposn, yposn, angle;
    int xalign = 0, yalign = 0, nxhint = 0, nyhint = 0;
    int parameterSet;
    // The selector's value: the set shown.
    int chosenSet = 0;
    DPanel* sets[NSETS] = {};
    ShapePanel* shapePanel = nullptr;
};

#endif
