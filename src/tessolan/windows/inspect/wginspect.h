// The mode inspection dialogs: one mode of a waveguide (or a field profile
// read from a mode file) with its propagation constant, effective index and
// mode data, its field plots and its export as a mode file.  RInspectDlg
// shows a mode of a real solver, CInspectDlg one of a complex solver or a
// lossy mode (it adds the complex part to plot), VMPInspectDlg a profile
// that is not a mode of a solver.
#ifndef TESSOLAN_WINDOWS_INSPECT_WGINSPECT_H
#define TESSOLAN_WINDOWS_INSPECT_WGINSPECT_H

#include <complex>
#include <string>

#include <memory>

#include "tessolan/engines/wgenginecache.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgprofile.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/project/zrnodeobj.h"
#include "zrcore/zentavis/zvdefaults.h"

class WGuide;
class wgCalcEngine;
struct ModeFinderSettings;
class wxWindow;

// Whether fmt is a number format for one value: literal text, "%%" and
// exactly one floating conversion (flags, width and precision as digits,
// then one of f F e E g G a A).  Mode files are written with user-typed
// formats; anything else (no conversion, two, "%s", "%n", a "*" width)
// would read arguments that are not there.
bool wgIsNumberFormat(const char* fmt);

// Field-component codes of IDC_SELFIELD (positions 0..8) and the complex
// parts of IDC_COMPLEXPART (positions 0..3).
extern const int wgInspectFieldCodes[9];
extern const int wgInspectPartCodes[4];

class InspectDlg : public DDialog {
public:
    InspectDlg(wxWindow* parent, ModeFinderSettings* settings, const char* resourceName, const wgEval& mode,
               wgCalcEngine* engine);
    ~InspectDlg() override;

    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    virtual void BuildProfile(int components) = 0;
    virtual void SaveBMF();
    virtual void SaveAMF();
    virtual const char* ComponentName() = 0;
    virtual const char* ComponentLabel() = 0;
    virtual void PlotContour();
    virtual void PlotColourMap();
    virtual void PlotVectors();
    virtual void ConfigurePlot2D();
    virtual void Plot2D();
    virtual void Plot3D();
    virtual void PlotSections();
    virtual void CalcOverlaps();
    virtual void CalcDispersion();
    // The far-field inspector on the dialog's profile (IDC_FARFIELD), with
    // options kept for the whole run.
    virtual void ShowFarField();
    // The collapse of the mode's slice guide into a 1-D index profile
    // (IDC_COLLAPSEWG).
    void CollapseWGuide();

    // The mode as the dialog holds it (the mode finder reads its TE
    // fraction after the dialog has closed: 0 or more means computed).
    const wgEval& Mode() const { return mode; }
    const wgModeData& DisplayedModeData() const { return modeData; }
    wgVMProfile& Profile() { return profile; }
    const wgProfileGrid& Grid() const { return grid; }
    int PlotComponent() const { return plotComponent; }

    wgCalcEngine* engine = nullptr;
    WGuide* wguide = nullptr;

private:
    // The engine's guide as the dialog opened on it, kept alive: the engine
    // makes a new copy whenever it is brought up to date (a plot, the mode
    // data), and the dialog's own calculations still read this one.
    zrRefPtr<WGuide> keptGuide;

public:

protected:
    wgVMProfile profile;
    wgEval mode;
    wgProfileGrid grid;
    wgProfileGrid defaultGrid;
    std::complex<double> beta{0, 0};
    std::complex<double> neff{0, 0};
    ModeFinderSettings* settings = nullptr;
    int selField = 0;
    int component = 0;
    int plotComponent = 0;
    int keepPlots = 0;
    wgModeData modeData;
    char texts[12][100] = {};
    // Builds the chart parent for keepPlots (closing a previous chart).
    wxWindow* PlotParent();
    // Runs one data update on the dialog's copy of the mode.
    void RunModeDataUpdate(int request, bool keepDispersion);
};

class RInspectDlg : public InspectDlg {
public:
    RInspectDlg(wxWindow* parent, ModeFinderSettings* settings, const wgEval& mode, wgCalcEngine* engine);
    void BuildProfile(int components) override;
    const char* ComponentName() override;
    const char* ComponentLabel() override;
};

class CInspectDlg : public InspectDlg {
public:
    CInspectDlg(wxWindow* parent, ModeFinderSettings* settings, const wgEval& mode, wgCalcEngine* engine);
    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void BuildProfile(int components) override;
    const char* ComponentName() override;
    const char* ComponentLabel() override;

protected:
    int complexPart = 0;
    char evalphaText[100] = {};
};

class VMPInspectDlg : public CInspectDlg {
public:
    // source must outlive the dialog; guide may be null (a mode file).
    VMPInspectDlg(wxWindow* parent, ModeFinderSettings* settings, wgVMProfile& source, WGuide* guide);
    void BuildProfile(int components) override;

private:
    VMPInspectDlg(wxWindow* parent, ModeFinderSettings* settings, wgVMProfile& source, WGuide* guide,
                  std::unique_ptr<wgCalcEngineHandle> hold);
    wgVMProfile* source;
    // Holds the guide's engine cache, and with it the engine, while the
    // viewer lives.
    std::unique_ptr<wgCalcEngineHandle> engineHold;
};

// Opens the inspection dialog of a mode solved by engine: CInspectDlg for
// a complex solver or a lossy mode, else RInspectDlg.  Returns the close code (0 when the dialog could not be
// made; the error stays pending) and, when tefrac is given, the TE fraction
// the dialog computed (-99 when none).
int RunInspectDlg(wxWindow* parent, ModeFinderSettings* settings, const wgEval& mode, wgCalcEngine* engine,
                  int* tefrac = nullptr);

// Shows a profile in the profile viewer; the close code, or 0 when the
// viewer could not be made (the error stays pending for the caller).
int ShowModeProfile(wxWindow* parent, ModeFinderSettings* settings, wgVMProfile& profile, WGuide* guide);
// Reads a ".amf" or ".bmf" file (any case) and shows it in the viewer.
void OpenModeFile(wxWindow* parent, const char* fileName);

// The eigenvalue, solver, wavelength and TE fraction of a mode, with the
// solver's own parameters, in a modal text box (IDD_EVVIEW); nothing for a
// mode without a solver id.
void ShowEvalDetails(wxWindow* parent, const wgEval& mode);
// The text that box shows.
std::string wgEvalDetailsText(const wgEval& mode);

// The vector-plot properties every inspection dialog uses.
zvVectorPlotProperties& wgInspectVectorProps();
// Whether an inspection command is being handled (later ones are dropped).
bool wgInspectCommandBusy();

#endif
