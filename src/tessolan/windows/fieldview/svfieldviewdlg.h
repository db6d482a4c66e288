// The dialogs of the field and index maps of a section frame: the field
// view settings ("View Z field Profile"), the index view settings ("View Z
// RIX Profile") and the "Vector Field Coefficients" list of the output
// coefficient vectors of a device end.  The view dialogs edit working
// copies; the frame turns the confirmed values into one command.
#ifndef TESSOLAN_WINDOWS_FIELDVIEW_SVFIELDVIEWDLG_H
#define TESSOLAN_WINDOWS_FIELDVIEW_SVFIELDVIEWDLG_H

#include <complex>
#include <string>

#include "tessolan/shell/cmdialog.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/linalg/zrmatrix.h"

class ViewVZFieldDlg : public FMMDialog {
public:
    // nzsteps and nFrames are bound directly; the rest are copies.
    ViewVZFieldDlg(wxWindow* parent, int& nzsteps, int& nFrames);
    void SetupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // The command arguments in "viewzfield" order, as text.
    std::string Arguments() const;

    SVFieldViewSettings work;
    int componentIndex = 6;
    int& nzsteps;

private:
    void UpdateEnabling();
};

class ViewRIXDlg : public FMMDialog {
public:
    ViewRIXDlg(wxWindow* parent, int nx, int ny, int mapScheme, bool oneDimensional);
    void SetupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    std::string Arguments() const;

    SVRixViewSettings work;
    int componentIndex = 0;
    int nx, ny, mapScheme;
    bool oneDimensional;

private:
    void UpdateEnabling();
};

// 0 "power / phase", 1 "ampl / phase", 2 "real / imag"; index i 1-based.
std::string svOutputVectorLine(int i, std::complex<double> c, int mode);

class OutputVecPanel : public ListEditorPanel {
public:
    OutputVecPanel(wxWindow* parent, const Vector<std::complex<double>>* vector, int* mode);
    bool OnDeleteElt(int) override { return true; }
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override { line = index; }
    void OnStoreElt(int) override {}
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override;
    void OnGetSelectionString(ZRString& text) override;

private:
    const Vector<std::complex<double>>* vector;  // not owned
    int line = 0;
    int* mode;  // the dialog's
};

class OutputVecDlg : public ListEditorDlg {
public:
    // Both directions.
    OutputVecDlg(wxWindow* parent, const Vector<std::complex<double>>& forward,
                 const Vector<std::complex<double>>& backward);
    // One vector; the direction choice is hidden.
    OutputVecDlg(wxWindow* parent, const Vector<std::complex<double>>& vector);
    void SetupWindow() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    void OnGetSelectionType(ZRString& type) override { type = direction; }
    bool OnDeleteElt(int) override { return true; }
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override;
    void OnStoreElt(int) override {}
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override { return 2; }

    ZRString direction;
    int displayMode = 0;
    OutputVecPanel* forwardPanel = nullptr;
    OutputVecPanel* backwardPanel = nullptr;
};

#endif
