// The plot list of the device scanner: which S-matrix element, output
// coefficient or power of every stored scan step is drawn, its label, and
// its value at one step.
#ifndef TESSOLAN_WINDOWS_SCANNER_SVSCANPLOT_H
#define TESSOLAN_WINDOWS_SCANNER_SVSCANPLOT_H

#include <memory>
#include <string>

#include "tessolan/shell/cmdialog.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrexpr.h"

class SVGenscanData;
class zrNameSpace;

// One plot-list entry.
class SVSmatCpt {
public:
    enum { LHS_INPUT = 0, RHS_INPUT = 1, DEVICE_INPUT = 2 };
    enum { NORM = 0, ABS, ARG, REAL, IMAG, TOTPOWER, EXPRESSION };

    SVSmatCpt() = default;
    SVSmatCpt(const SVSmatCpt& o);
    SVSmatCpt& operator=(const SVSmatCpt& o);

    int inputMode = 1;   // 1-based, ignored for device input
    int outputMode = 1;  // 1-based, ignored for TotPower and Expression
    int inputType = DEVICE_INPUT;
    int outputPos = 1;  // 0 LHS facet, 1 RHS facet
    // In the coefficients "a"; compiled with bounds checking, so an index
    // past the vector fails the step instead of reading past it.
    ZRExpressionC expression;
    int profile = NORM;

    // Same quantity (the equality the plot list keeps its entries unique by).
    bool Same(const SVSmatCpt& o) const;
};

// "input DEV - output RHS norm(mode[1])" and the like.
std::string SVSmatCptLabel(const SVSmatCpt& c);

// The entry's value at one step; false when the step does not have it
// (mode outside the stored vector or S matrix, an expression that fails).
bool SVSmatCptValue(SVSmatCpt& c, const SVGenscanData& step, float& value);

// The two entries an empty list starts with: device input, RHS output,
// output modes 1 and 2 of the given profile.
void SVScanAddDefaults(List<SVSmatCpt>& list, int profile);

// The process-wide texts of the plot dialog.
std::string& SVScanInputRange();
std::string& SVScanOutputRange();
std::string& SVScanExpression();

// What the dialog's Add does: appends an entry for every input mode of the
// input range text and output mode of the output range text (device input
// and expressions take the range 0..0) unless an equal entry is there.
// nLeft, nRight are the device's mode counts (0 when not known: ranges are
// then only clamped below at 1).  Refusals set the error and add nothing;
// returns the number of entries added.
int SVScanAddEntries(List<SVSmatCpt>& list, int inputType, int outputPos, int profile, int nLeft, int nRight,
                     bool lhsPowerAvailable, bool rhsPowerAvailable);

// The dialog that edits a plot list before a scan and before its results
// are shown.  The input type starts at device input and the output facet
// at RHS at every opening; the three range and expression texts are the
// process-wide ones above.
class SVScanPlotDlg : public FMMDialog {
public:
    // nLeft, nRight: the device's mode counts (known when both are at least
    // 1); profile: the caller's profile type; sameScale, nzsteps: shown when
    // given; inputChoice: whether inputs other than the device's own may be
    // chosen (they need stored S matrices); lhsPower, rhsPower: whether the
    // scan computed the facets' total powers.
    SVScanPlotDlg(wxWindow* parent, const char* resourceName, List<SVSmatCpt>& list, int nLeft, int nRight,
                  int* profile, bool* sameScale, int* nzsteps, bool inputChoice, bool lhsPower, bool rhsPower,
                  zrNameSpace* space);

    void GetData() override;
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    int inputType = SVSmatCpt::DEVICE_INPUT;
    int outputPos = 1;

private:
    // The mode labels and which range fields show, for the selections the
    // three choices show now.
    void UpdateModeControls();
    void FillList();
    void EditExpression();
    void RemoveSelected();
    void Add();

    List<SVSmatCpt>& list;
    int nLeft, nRight;
    bool countsKnown;
    int* profile;
    bool lhsPower, rhsPower;
    ZRString inputRange, outputRange;
};

#endif
