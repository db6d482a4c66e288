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
#ifndef TESSOLAN_WINDOWS_WGFRAME_H
#define TESSOLAN_WINDOWS_WGFRAME_H

#include <vector>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrtensor.h"

class Materbase;
class MaterB;
class wgRegion;
class zrNameSpace;
class WGRegionPanel;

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

#endif
