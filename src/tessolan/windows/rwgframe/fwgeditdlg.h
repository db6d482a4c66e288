// The fibre editor: a copy of the fibre whose rings, from the centre
// outwards, are edited in a list (width and material of each), with its
// subtype, outer boundary, temperature, Gaussian and spline parameters;
// the list can be filled from a rix profile file.  Nothing reaches the
// fibre itself: the caller copies getEditFibre() back after OK.
#ifndef TESSOLAN_WINDOWS_RWGFRAME_FWGEDITDLG_H
#define TESSOLAN_WINDOWS_RWGFRAME_FWGEDITDLG_H

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/project/zrnodeobj.h"

class Materbase;
class WGRegionPanel;
class wxCheckBox;
class zrNameSpace;

// The outer boundary choices of the fibre and their type codes (ended by -1).
extern const char* const kFwgBCChoices;
extern const int kFwgBCChoiceCodes[];

class FWGEditDlg : public ListEditorDlg {
public:
    FWGEditDlg(wxWindow* parent, FWGuide* fibre, Materbase* db, const char* materialFile, zrNameSpace* ns);
    ~FWGEditDlg() override;

    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    void UpdateControls();
    // The boundary, Gaussian core, temperature and pml into the copy; false
    // (with the error set, nothing applied) when the fibre has no ring.
    bool ApplyGlobals();
    // Fills the ring list from the file named in "IDC_RIXFILE"; the list is
    // only rebuilt from a file whose every row reads.
    void LoadRixProfile();

    FWGuide& getEditFibre() { return *editFibre; }
    const ZRString& getCentreText() const { return centreText; }
    double getTotalRadius() const { return totalRadius; }
    WGRegionPanel* getRegionPanel() const { return regionPanel; }
    DPanel* getLayerPanel() const { return layerPanel; }

private:
    void RecomputeRadius() { totalRadius = editFibre->GetRadius(); }

    zrRefPtr<FWGuide> editFibre;
    wgBCpars bcCopy;
    zrParameter<int> bcChoice;
    wgLayer clipLayer, editLayer;
    bool cornerPoint = false;
    zrParameter<double> temperature;
    ZRString centreText;
    double totalRadius = 0, gaussRadius = 0;
    char rixFile[260] = {0};
    bool incremental = false;
    char materialFile[261] = {0};
    DPanel* layerPanel = nullptr;
    WGRegionPanel* regionPanel = nullptr;
    wxCheckBox* cornerBox = nullptr;
};

// Runs the fibre editor on fibre and copies a confirmed edit into it.
// True when the fibre was changed.
bool EditFibreDialog(wxWindow* parent, FWGuide* fibre, Materbase* db, const char* materialFile, zrNameSpace* ns);

#endif
