// The "TFF Editor": a stack of thin-film layers on a face of an element,
// listed top layer first, each layer's thickness and material edited below
// the list and the stack's total thickness shown.  The caller's stack
// changes only when the editor closes with OK.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVTFFEDIT_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVTFFEDIT_H

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrlisteditor.h"

class SVelement;
class WGRegionPanel;

struct TFFEditArgs {
    wxWindow* parent = nullptr;
    SVelement* owner = nullptr;  // name space, material database, wavelength
    List<wgLayer>* layers = nullptr;
    ZRString name;  // the owner's command path
};

class TFFEditDlg : public ListEditorDlg {
public:
    TFFEditDlg(const TFFEditArgs& args, int initialLayer);
    ~TFFEditDlg() override;

    void SetupWindow() override;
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

    // The edited copy into the caller's stack.
    void WriteBack();
    const List<wgLayer>& getLayers() const { return layers; }
    double getTotal() const { return total; }
    WGRegionPanel* getRegionPanel() const { return regionPanel; }

private:
    int StoredAt(int line) { return OnGetNoOfElts() - line + 1; }
    void Recount();

    TFFEditArgs args;
    List<wgLayer> layers;
    wgLayer editLayer, clipLayer;
    double total = 0;
    int initialLayer;
    char materialFile[261] = {0};
    DPanel* layerPanel = nullptr;
    WGRegionPanel* regionPanel = nullptr;
};

// Runs the editor on the stack of args (first stored layer selected); true
// when it closed with OK (the stack then holds the edits).
bool EditTFFLayers(const char* controlName, DDialogB* dialog, TFFEditArgs& args);

#endif
