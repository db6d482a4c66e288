// What a section window plots along the propagation axis: the power and
// joint diagnostics of a calculation, the field components at a lateral
// point, and the powers of chosen modes at both ends of every element.  The
// curves chosen are kept in the frame; the dialogs that choose them live
// here.
#ifndef TESSOLAN_WINDOWS_ZPROFILES_SVZPROFILES_H
#define TESSOLAN_WINDOWS_ZPROFILES_SVZPROFILES_H

#include <complex>
#include <string>
#include <vector>

#include "tessolan/shell/cmdialog.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/linalg/zrmatrix.h"

class SVelement;
class SVfieldData;
class zrNameSpace;

// One Z-field curve: part 0 amplitude, 1 phase, 2 real, 3 imaginary;
// component 0 Ex .. 5 Hz, 6 Px .. 8 Pz, 9 intensity, 10 Nxx .. 12 Nzz;
// direction 0 total, 1 forward, 2 backward.
struct SVzFieldCpt {
    int part = 0, component = 0, direction = 0;
    bool operator==(const SVzFieldCpt& o) const
    {
        return part == o.part && component == o.component && direction == o.direction;
    }
};
// "total field abs (Ex) [V/m]" and the like.
std::string SVzFieldLabel(const SVzFieldCpt& c);

// One mode-power curve: a 1-based mode number, direction 0 backward, 1
// forward.
struct SVModePowerCpt {
    int mode = 1, direction = 1;
    bool operator==(const SVModePowerCpt& o) const { return mode == o.mode && direction == o.direction; }
};
// "fwd mode 1" and the like.
std::string SVModePowerLabel(const SVModePowerCpt& c);

// The value a Z-field curve plots for one complex sample: the magnitude
// (magnetic fields in mA/m), the phase in degrees in (-180, 180], the real
// or imaginary part; the power and energy densities their real part.
double SVzFieldValue(const SVzFieldCpt& c, std::complex<double> v);
// The z of sample j (1-based) of n from zmin to zmax; n 1 is zmin alone.
double SVzFieldZ(int j, int n, double zmin, double zmax);

// The mode normalisation integrals (E x conj(H) over the cross-section) of
// the active modes at an element's two ends: for a joint the right end of
// the section before it and the left end of the section after it, for any
// other section its own two ends.  An I/O section or any other element is
// an internal error; false on any error.
bool Get_E_conjH(Vector<std::complex<double>>& NL, Vector<std::complex<double>>& NR, SVelement* element);

// The calculation diagnostics dialog: type 0 power, 1 joint.
class DiagnDlg : public FMMDialog {
public:
    DiagnDlg(wxWindow* parent, int* type, int* nzsteps, bool* sameScale, zrNameSpace* space);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // Enables the power diagnostic's settings and explains the type.
    void DiagnosticInfo(int type);
};
// The program-wide diagnostic type of the dialog.
int& SVDiagnosticType();

// The Z field dialog: edits the frame's curve list and plots it for the
// node at each press of Plot.
class SVzFieldDlg : public FMMDialog {
public:
    SVzFieldDlg(wxWindow* parent, const std::string& nodeName, SVfieldData* data, List<SVzFieldCpt>& list,
                double zmax, zrNameSpace* space, bool oneScale);
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void AddCurve();
    void RemoveCurve();
    void Plot();

    int component = 0, part = 0, direction = 0;
    int nzsteps = 0, plotLife = 0;
    double zmin = 0, zmax = 0, xpoint = 0, ypoint = 0;
    // The last chart's samples: z and one curve per list entry.
    std::vector<double> lastZ;
    std::vector<std::vector<double>> lastCurves;

private:
    void EnableParts();
    std::string nodeName;
    SVfieldData* data;
    List<SVzFieldCpt>& list;
    bool oneScale;
};

// The mode power dialog; OK computes the chart (by the caller).
class SVModePowerDlg : public FMMDialog {
public:
    // nzsteps and sameScale are hidden when not given.
    SVModePowerDlg(wxWindow* parent, List<SVModePowerCpt>& list, bool* sameScale, int* nzsteps, zrNameSpace* space);
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void AddCurves();
    void RemoveCurve();

    int direction = 1;
    char modeText[101] = "1";

private:
    List<SVModePowerCpt>& list;
};

#endif
