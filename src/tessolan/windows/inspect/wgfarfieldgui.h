// The far-field inspector: the far field of one or more weighted mode
// profiles computed with the far-field options, shown as contours, an array
// chart or sections with their peak widths; the power through a
// rectangular or elliptic aperture at a distance and its scan between two
// apertures; the field at a distance exported as an AMF or BMF mode file.
// With it the options dialog and the aperture editor.
#ifndef TESSOLAN_WINDOWS_INSPECT_WGFARFIELDGUI_H
#define TESSOLAN_WINDOWS_INSPECT_WGFARFIELDGUI_H

#include <complex>
#include <vector>

#include "tessolan/engines/wgfarfield.h"
#include "tessolan/engines/wgffaperture.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/windows/solver/wgsolverdlgs.h"
#include "zrcore/dialogs/ddialog.h"

class wxWindow;
class zrNameSpace;

class FFInspect : public DDialog {
public:
    using cx = std::complex<double>;
    // profiles are not owned and must outlive the inspector; one weight per
    // profile; options are the caller's and keep the user's changes.
    FFInspect(wxWindow* parent, const std::vector<wgVMProfile*>& profiles, const std::vector<cx>& weights,
              wgFSoptions* options);
    ~FFInspect() override;

    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    wgFFCalculator& Calculator() { return calculator; }
    wgVMProfile& ExportProfile() { return exportProfile; }
    wgFSoptions& Options() { return *options; }
    FFAperture& Aperture() { return aperture; }
    const FFAperture& ScanStart() const { return scanStart; }
    const FFAperture& ScanEnd() const { return scanEnd; }
    float ApertureDistance() const { return apDistance; }
    float AperturePower() const { return apPower; }
    const char* RangeLabel(int i) const { return rangeLabels[i]; }
    // The fractions of the last aperture scan.
    const std::vector<double>& ScanFractions() const { return scanFractions; }

    // Writes the range and the labels of the options' projection.
    void ResetRange();

private:
    // Copies the options into the calculator and brings it up to date;
    // false with an error pending.
    bool Compute();
    wxWindow* ChartParent();
    void ContourChart();
    void ArrayChart();
    void Section(bool horizontal);
    void PeakWidths();
    void Export(bool amf);
    void CalcAperturePower();
    void ApertureScan();
    void EditOptions();

    wgFFCalculator calculator;
    wgVMProfile exportProfile;
    wgFSoptions* options;
    double nearWidth = 0, nearHeight = 0, lambda = 0;
    char rangeLabels[4][15] = {};
    int contourCount = 15;
    int plotLife = 0;
    FFAperture aperture;
    float apDistance = 0, apPower = 0;
    FFAperture scanStart, scanEnd;
    bool scanInitialised = false;
    std::vector<double> scanFractions;
};

// The far-field options with the transform's scales shown in the
// representation the user picks (IDC_RESTYPE).
class FFOptionsDlg : public WGDialog {
public:
    FFOptionsDlg(wxWindow* parent, wgFSoptions* options, double nearWidth, double nearHeight, double lambda,
                 zrNameSpace* space);
    void GetData() override;
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

private:
    wgFSoptions* options;
    double nearWidth, nearHeight, lambda;
    float xScale = 0, yScale = 0;
    int scaleType = 0;
};

// The aperture editor (IDD_EDITAPERTURE): OK changes the aperture in place.
int wgEditAperture(wxWindow* parent, FFAperture& aperture, zrNameSpace* space);
// Its button form: the aperture is the user data.
void wgEditApertureCB(const char* name, DDialogB* dialog, void* aperture);

// The inspector on one profile with weight 1, run modally.
void RunFFInspect(wxWindow* parent, wgVMProfile& profile, wgFSoptions& options);

#endif
