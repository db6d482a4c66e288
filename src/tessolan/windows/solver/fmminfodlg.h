// The information window of the film mode matching engine: the 1-D TE and
// TM modes of every slice with their plots, the matching tests of the
// overlap build, an error analysis of a mode over the number of 1-D modes,
// and the discretised RWG of the engine's waveguide.
#ifndef TESSOLAN_WINDOWS_SOLVER_FMMINFODLG_H
#define TESSOLAN_WINDOWS_SOLVER_FMMINFODLG_H

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/engines/wgeval.h"
#include "tessolan/fmm/fmmengine.h"
#include "zrcore/dialogs/ddialog.h"

class wgCalcEngine;
class ZRCommandBase;
struct wgUiParent;

// The arithmetic of an engine build.
template <class E>
struct FMMScalar;
template <>
struct FMMScalar<rFMMEngine> {
    using type = double;
};
template <>
struct FMMScalar<cFMMEngine> {
    using type = std::complex<double>;
};
class zvChart;

// The lines of one 1-D mode list of a slice: "%2d {%.7g %.7g}" per mode,
// sqrt(beta^2), divided by k0 when effIndex, parts below 1e-10 of the
// other shown as 0; the numbering restarts with each set.
template <class T, class B>
std::vector<std::string> FMMSliceModeLines(const FMMEngineT<T, B>& engine, int slice, bool tm, bool effIndex);
// The tests box text of a statistics record, with its warnings.
std::string FMMTestsText(const FMMOverlapStats& stats);

// The settings of the error analysis, kept while the program runs.
struct FMMErrAnalSettings {
    int start = 10, end = 0, step = 1, yscale = 1;
};
FMMErrAnalSettings& FMMErrAnalSettingsNow();

// One point of the error analysis: nmode and the mode found with it.
struct FMMErrAnalPoint {
    int nmode = 0;
    double value = 0;                 // real build: the root
    std::complex<double> eval, beta;  // complex build
};

// The scan: the mode again with nmode = end (the mode's own nmode when end
// is 0 or less), then lowered by step down to start.  false with the error
// pending when it cannot run.  The engine's calc parameters are those of
// entry again on every return.  `progress` hears the fraction done,
// (end - nmode) / (end - start), after every point.
template <class E>
bool FMMErrorScan(E& engine, const wgEval& mode, int start, int end, int step, std::vector<FMMErrAnalPoint>& points,
                  const std::function<void(double)>& progress = {});
// The differences the chart plots against points[1..]: one curve (real
// build) or three (complex build), log10 |d| (0 for d = 0) when logScale.
std::vector<std::vector<float>> FMMErrorCurves(const std::vector<FMMErrAnalPoint>& points, bool complexBuild,
                                               bool logScale);

class FMMInfoDlg : public DDialog {
public:
    FMMInfoDlg(wxWindow* parent, const wgEval* mode);
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    virtual void PlotSlabMode() = 0;
    virtual void ShowTests() = 0;
    virtual void ErrorAnalysis() = 0;
    // A discretised slice guide of the engine's waveguide, made by the
    // waveguide's "generaterwg" into a fresh global variable, and shown.
    void DoViewRWG();

    // The command object the window's commands run with (null: the
    // application's).
    ZRCommandBase* commands = nullptr;
    std::string lastCommand;  // the text DoViewRWG ran last

    int selectedSlice = 1;
    int selectedMode = 1;
    zvChart* lastChart = nullptr;             // the last error-analysis chart
    std::vector<FMMErrAnalPoint> lastPoints;  // and its points

protected:
    virtual RWGuide* Guide() = 0;
    virtual int Sets() const = 0;
    virtual int NModes() const = 0;
    virtual std::vector<std::string> Lines(bool tm, bool effIndex) = 0;
    virtual void GetParms(wgSolverParms& out) = 0;
    virtual WGuide* Owner() = 0;
    // The error analysis common to both builds: the settings dialog and the
    // range check; false when the scan is not to run.  The range is the
    // one the user asked for, end included.
    bool AskErrAnal(const wgEval& mode, int& start, int& end, int& step, int& yscale);

    bool sliceListFilled = false;
    bool busy = false;
    wgEval mode{true};
};

template <class E>
class FMMInfoDlgT : public FMMInfoDlg {
public:
    FMMInfoDlgT(wxWindow* parent, E& e, const wgEval* m) : FMMInfoDlg(parent, m), engine(e) {}
    void PlotSlabMode() override;
    void ShowTests() override;
    void ErrorAnalysis() override;

protected:
    RWGuide* Guide() override { return engine.FullGuide(); }
    int Sets() const override { return engine.teModes.get_dim1(); }
    int NModes() const override { return engine.nmode; }
    std::vector<std::string> Lines(bool tm, bool effIndex) override;
    void GetParms(wgSolverParms& out) override { engine.GetCalcParms(out); }
    WGuide* Owner() override { return engine.OwnerGuide(); }

    E& engine;
};

using RFMMInfoDlg = FMMInfoDlgT<rFMMEngine>;
using CFMMInfoDlg = FMMInfoDlgT<cFMMEngine>;

// The registry's information callbacks of both builds.
void FMMInfoCB(wgUiParent* parent, wgCalcEngine* engine, wgEval* mode);
void CFMMInfoCB(wgUiParent* parent, wgCalcEngine* engine, wgEval* mode);

#endif
