// What the waveguide editor windows share besides their frame: the
// material-region panel that the fibre, shape, slab, slice and thin-film
// editors embed to edit one region (a ring, a layer, a shape's material).
//
// A region takes its index and loss in one of three ways, each with its own
// sub-panel, of which exactly one is shown, all at the same place:
//   0 isotropic   one index and one loss (1/cm) for the three axes
//   1 anisotropic diagonal index and loss tensors, edited in a dialog
//   2 material    a material of the database with up to two parameters
// The panel edits the region it is given in place when its data are read
// back (GetData), so owners hand it a working copy.
//
// wgRIXView is the index preview of a waveguide frame (its "RIX preview").
#ifndef TESSOLAN_WINDOWS_RWGFRAME_WGFRAME_H
#define TESSOLAN_WINDOWS_RWGFRAME_WGFRAME_H

#include <vector>

#include <wx/frame.h>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrtensor.h"

class Materbase;
class MaterB;
class wgRegion;
class zrNameSpace;
class WGRegionPanel;
class WGuideFrame;
class wxPanel;
class wxStaticText;
class zvArrayW;
class zvCanvas;

// The sub-panel of the anisotropic type: its button opens the dialog of the
// two diagonal tensors of the region panel.
class AniPanel : public DPanel {
public:
    AniPanel(wxWindow* parent, WGRegionPanel* owner);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    WGRegionPanel* owner;
};

class WGRegionPanel : public DPanel {
public:
    // region: edited in place by GetData, not owned.  db: the database of
    // the material type, may be null (not owned).  lambda: the wavelength
    // of the material preview (none when not above 0).  ns: the name space
    // of expressions typed into the fields.
    WGRegionPanel(wxWindow* parent, wgRegion* region, Materbase* db, double lambda, zrNameSpace* ns);
    ~WGRegionPanel() override;

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    // The region's own fields and those of its index page shown (a
    // number, a tensor or a material): a dialog refuses them all before it
    // reads any.
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    // Shows the sub-panel of the current type and sets the material
    // parameter fields; owners call it after loading another region.
    void UpdatePanels();
    void SetMaterbase(Materbase* db);

    // The type a region opens with: 0 without material name and with
    // isotropic index and loss tensors, else 1 without material name, else 2.
    static int IndexTypeOf(const wgRegion& region);

    int getIndexType() const { return indexType; }
    wgRegion* getRegion() const { return region; }
    Materbase* getMaterbase() const { return materbase; }
    DStensor& getAniIndex() { return aniIndex; }
    DStensor& getAniLoss() { return aniLoss; }
    DPanel* getRixPanel() const { return rixPanel; }
    AniPanel* getAniPanel() const { return aniPanel; }
    DPanel* getMatPanel() const { return matPanel; }

private:
    void PlaceSubPanels();
    void ShowParameterFields(MaterB* material, bool onlyForMaterialType);
    void OnSize(wxSizeEvent& event);

    wgRegion* region;
    Materbase* materbase;
    int indexType = 0;
    // The type of the region as last loaded: what reading back the material
    // type without a chosen material falls back to.
    int loadedType = 0;
    int cfseg = 0;
    zrParameter<double> index, loss, wavelength;
    zrParameter<double> parm1, parm2;
    DStensor aniIndex, aniLoss;
    int materialChoice = -1;
    // The materials in the order of the choice's entries.
    std::vector<MaterB*> listed;
    DPanel* rixPanel = nullptr;
    AniPanel* aniPanel = nullptr;
    DPanel* matPanel = nullptr;
};

// ---------------------------------------------------------------- index profile view

// The largest grid of the index preview, steps either way.
enum { wgRIXMaxSteps = 2000 };

// "RIX/Loss profile": one component of a waveguide frame's index or loss
// tensor as a colour chart over the frame's plot range, or the message
// "ERROR: invalid wavelength" when the guide's wavelength is not positive.
class wgRIXView : public wxFrame {
public:
    // A child of owner at (x, y), width by height; computes at once.
    wgRIXView(WGuideFrame* owner, int x, int y, int width, int height);
    ~wgRIXView() override;

    // Recomputes and shows the chart (not the toolkit's repaint: the view
    // is recomputed whenever the guide changes).
    void Update() override;
    void ForgetOwner() { owner = nullptr; }

    zvArrayW* getChart() const { return chart; }
    zvCanvas* getCanvas() const { return canvas; }
    wxPanel* getMessagePanel() const { return messagePanel; }
    wxStaticText* getMessage() const { return message; }
    // The last samples in full precision ([0..nx][0..ny]; empty after a
    // failed update) and the title of their values.
    const std::vector<std::vector<double>>& getValues() const { return values; }
    const char* getValueTitle() const { return valueTitle; }
    double getXMin() const { return x0; }
    double getXMax() const { return x1; }
    double getYMin() const { return y0; }
    double getYMax() const { return y1; }

private:
    void OnSize(wxSizeEvent& event);
    void PlaceMessage();

    WGuideFrame* owner;
    zvCanvas* canvas = nullptr;
    zvArrayW* chart = nullptr;
    wxPanel* messagePanel = nullptr;
    wxStaticText* message = nullptr;
    std::vector<std::vector<double>> values;
    const char* valueTitle = "";
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

#endif
