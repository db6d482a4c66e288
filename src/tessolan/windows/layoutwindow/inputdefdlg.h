// The "Input Field Profile" dialog: the input definitions of both ends of
// a device or layout on two notebook pages, each with the four kinds of
// input (a mode, a coefficient vector, a beam, a mode file), the selected
// kind's panel and a colour-map preview of the field it makes.
#ifndef TESSOLAN_WINDOWS_LAYOUTWINDOW_INPUTDEFDLG_H
#define TESSOLAN_WINDOWS_LAYOUTWINDOW_INPUTDEFDLG_H

#include <complex>
#include <vector>

#include "tessolan/shell/cmdialog.h"
#include "tessolan/windows/elementedit/svalignment.h"
#include "zrcore/dialogs/zrlisteditor.h"

class SVInputDefinition;
class SVelement;
class wxNotebook;
class zvCanvas;
class zvZentavisW;
template <class T>
class Vector;

// Puts window over the placeholder named in container (hidden); with a
// reference window the height reaches its bottom.
void PlaceAtFrame(wxWindow* window, DDialogB* container, const char* placeholder, wxWindow* reference);

class VectorPanel : public ListEditorPanel {
public:
    VectorPanel(wxWindow* parent, Vector<std::complex<double>>* vec, zrNameSpace* ns);
    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int) override { return true; }
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override;

    double real = 0, imag = 0;

private:
    Vector<std::complex<double>>* vec;
    int loaded = 0;
};

class BeamPanel : public FMMPanel {
public:
    BeamPanel(wxWindow* parent, SVInputDefinition* def, zrNameSpace* ns);
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // 0 linear horizontal, 1 linear vertical, 2 circular (theta 45, phi
    // +90 only: phi -90 is the other hand), 3 general.
    static int PolarisationKind(double theta, double phi);

    int polarisation = 0;

private:
    void EnableButtons();
    SVInputDefinition* def;
    AlignmentEditRecord alignEdit;
};

class ModeFilePanel : public FMMPanel {
public:
    ModeFilePanel(wxWindow* parent, SVInputDefinition* def, zrNameSpace* ns);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    SVInputDefinition* def;
};

class InputDefPanel : public ListEditorPanel {
public:
    InputDefPanel(wxWindow* parent, SVInputDefinition* def, zrNameSpace* ns);
    ~InputDefPanel() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // The chart to take off the canvas (null: the current one); recompute
    // builds the map of the chosen component.
    void UpdatePreview(zvZentavisW* remove, bool recompute);

    void OnGetSelectionType(ZRString& type) override { type = typeName; }
    bool OnDeleteElt(int) override { return true; }
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override;
    void OnStoreElt(int) override {}
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override { return 4; }

    zvCanvas* getPreviewCanvas() const { return preview; }
    zvZentavisW* getCurrentChart() const { return current; }
    // The values of the last map (empty when none was drawn).
    const std::vector<float>& getPreviewValues() const { return values; }
    double getZRange() const { return zRange; }
    BeamPanel* getBeamPanel() const { return beam; }

    int previewChoice = 1;

private:
    SVInputDefinition* def;
    ZRString typeName;
    std::vector<zvZentavisW*> charts;
    zvZentavisW* current = nullptr;
    zvCanvas* preview = nullptr;
    BeamPanel* beam = nullptr;
    std::vector<float> values;
    double zRange = 0;
};

class InputDefDlg : public FMMDialog {
public:
    InputDefDlg(wxWindow* parent, SVInputDefinition* lhs, SVInputDefinition* rhs, zrNameSpace* ns);
    void GetData() override;
    void SetData() override;
    void SetupWindow() override;

    InputDefPanel* getPage(int i) const { return i == 1 ? lhsPage : rhsPage; }
    wxNotebook* getNotebook() const { return notebook; }

private:
    wxNotebook* notebook = nullptr;
    InputDefPanel* lhsPage = nullptr;
    InputDefPanel* rhsPage = nullptr;
};

class SVSectionNode;

// The frame's "Set Input": the dialog on copies of the node's two
// definitions (their vectors sized to the modes of each side), copied
// back on OK.  True when they were.
// The modes at one end (SV_SIDE_LHS or SV_SIDE_RHS) of a section node's
// element, as its settings ask for them: a device's first or last element,
// an I/O section's ports summed; a joint or an empty device has none.
int CountEndModes(SVelement* element, int side);
// The "set input field" dialog; nothing is asked when an end has no modes.
bool EditInputFields(wxWindow* parent, SVSectionNode* node, zrNameSpace* ns);

#endif
