// Small services that the waveguide, propagation and window code share:
// index sorting, index lists taken from command arguments, the labels of
// plotted field components, the option names of a calc engine and the
// settings record of the mode finder and the mode windows.  Main thread
// only; nothing here needs a window.
#ifndef TESSOLAN_SHELL_TSUTILS_H
#define TESSOLAN_SHELL_TSUTILS_H

#include "tessolan/engines/wgsolverparms.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/linalg/zrmatrix.h"

class ZRCommandArgList;

// 1-based indices p with values[p[1]] <= values[p[2]] <= ...; equal values
// keep their index order.  A NaN sorts after every number.  An empty vector
// gives an empty one.
Vector<int> SortIndices(const Vector<double>& values);

// Empties list and inserts the integers of arguments 1..n so that the list
// stays ascending and holds each value once.  Stops at the first argument
// whose conversion leaves an error in the thread's record (the error stays
// pending, the values before it stay in the list).
void SetFromArgs(List<int>& list, const ZRCommandArgList& args);

// Field-component codes: a component value (low 9 bits) plus a quantity
// value (bits 0x600).
enum { FC_COMPONENT_MASK = 0x1ff, FC_QUANTITY_MASK = 0x600 };
enum { FC_CPT_PZ = 6, FC_CPT_NE = 8, FC_QTY_PHASE = 1, FC_QTY_IMAG = 3 };

// component: 0..7 for Ex, Ey, Ez, Hx, Hy, Hz, Pz, Intensity; 8 (refractive
// index) for every other code.  quantity: 0 abs, 1 phase, 2 real, 3 imag.
void DecodeFieldCpt(int code, int& component, int& quantity);
// "phase(Ex)", "abs (E_x) [V/um]", or the label alone (without the quantity,
// and always for Pz).  The text lives in one buffer that the next call
// overwrites.
const char* GetFieldCptLabel(int code, bool withQuantity);
// The short name of component index 0..8 ("Ex" ... "Ne"), else "".
const char* GetFieldCptShortName(int component);

// The option names of the engine registered for solverId (0-based), or the
// single name "none" when the engine is unknown or has no options.
void GetEngineOptionNames(List<ZRString>& names, int solverId, int& count);

// Settings of the mode finder and the mode inspection windows.
struct ModeFinderSettings {
    ModeFinderSettings();
    ModeFinderSettings(const ModeFinderSettings&) = default;
    ModeFinderSettings& operator=(const ModeFinderSettings&) = default;
    ~ModeFinderSettings() = default;

    struct ValueRecord {
        double value = 0;
        int flag = 0;
    };

    double startRe = 0, startIm = 0;  // scan start (IDC_START, IDC_ISTART)
    double endRe = 0, endIm = 0;      // scan end (IDC_END, IDC_IEND)
    ValueRecord values[3];
    bool flag = false;
    int scanImag = 0;  // scan along the imaginary part
    int nSteps = 50;
    bool showScanner = false;
    wgSolverParms solverParms;  // the default wavelength, id 71 (real FDM, "VEC")
    int plotSetting1 = 60, plotSetting2 = 60;
    double plotRange[4] = {0, 0, 0, 0};
    int plot2DType = 1;  // 0 contour plot, 1 colour map, 2 vector plot
    int numContours = 15;
    char plotRangeText[4][20] = {};
    char numberFormat[20] = "%10.6f";
    int fieldCpt = 0;  // the plotted field component of an inspection window
};

// The defaults new mode-finder windows copy (a finished run updates them),
// and the second record the mode windows share.
ModeFinderSettings& tsModeFinderDefaults();
// A copy of the defaults for a finder window of its own (a guide's frame,
// a section's mode list): the scan range of the last run belonged to
// another guide, so it is cleared and the finder starts the range afresh
// from the guide's highest eigenvalue.
ModeFinderSettings tsFreshModeFinderSettings();
ModeFinderSettings& tsModeFinderSettings2();

// Shows or hides the window when there is one.
template <class Window>
inline void ShowIfExists(Window* window, bool show)
{
    if (window) window->Show(show);
}

#endif
