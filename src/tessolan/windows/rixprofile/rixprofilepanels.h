// What a shape of a shape waveguide is made of and how its index varies
// across it: the material and index-profile page of the shape editors.
//
// By the shape's transparency mode the page shows
//   0     opaque              the material region panel
//   1, 2  incremental         the increments (index and loss, or the x
//                             material parameter) and their grading
//                             function (rectangular, circular, diffuse)
//   3..6  imported profile    the profile's source: a file, or a profile
//                             kept in the project, edited as text
//
// Every panel here edits the shape held at a location (a pointer to the
// shape pointer: a dialog's edit buffer may be replaced while the page
// stands) and reads back into it on GetData.
//
// The entry for a shape dialog is RixProfilePanel (the material set of the
// shape panel); a dialog that edits a shape of a live guide gives the page a
// working copy and, after OK, sends the differences to the guide as command
// text (mwgProfileCommands), so that the edit is logged and can be replayed.
#ifndef TESSOLAN_WINDOWS_RIXPROFILE_RIXPROFILEPANELS_H
#define TESSOLAN_WINDOWS_RIXPROFILE_RIXPROFILEPANELS_H

#include <functional>
#include <string>
#include <vector>

#include "tessolan/waveguides/wgregion.h"
#include "tessolan/windows/common/wgpanel.h"
#include "zrcore/object/zrtensor.h"

class Materbase;
class MWGShape;
class MWGuide;
class WGRegionPanel;

// One grading function of one direction: kind 0 horizontal, 1 vertical,
// 2 circular (no second length).  Edits the three values it is given.
class FuncPanel : public WGPanel {
public:
    FuncPanel(wxWindow* parent, int* functionType, double* firstLength, double* secondLength, int kind,
              const char* axisLabels, zrNameSpace* ns);
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    int getKind() const { return kind; }

private:
    void ShowLengthFields();
    int kind;
    int* type;
};

// The increments of an incremental shape: dnr and dalpha (or, anisotropic,
// two diagonal tensors edited in a dialog) in mode 1, dmx in mode 2.
class TranspModePanel : public WGPanel {
public:
    TranspModePanel(wxWindow* parent, MWGShape** shape, wgRegion* workRegion, zrNameSpace* ns);
    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    int getIndexType() const { return indexType; }

private:
    void ApplyVisibility();
    MWGShape** shape;
    wgRegion* work;
    double dmx = 0, dnr = 0, dalpha = 0;
    int dmxOn = 0, dnrOn = 0;
    int indexType = 0;
    int shownType = -1;
    DStensor dIndex, dAlpha;
};

// The grading of an incremental shape: its profile type and the functions
// and lengths of that type.
class ProfileshapePanel : public WGPanel {
public:
    ProfileshapePanel(wxWindow* parent, MWGuide* guide, MWGShape** shape, const char* axisLabels, zrNameSpace* ns);
    // The editors opened from the panel go with it.
    ~ProfileshapePanel() override;
    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    // Its own fields and those of the sub-panels shown.
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    FuncPanel* getFuncPanel(int kind) const { return kind >= 0 && kind < 3 ? funcs[kind] : nullptr; }
    DPanel* getDiffusionPanel() const { return diffusion; }

private:
    void ShowFor(int type, bool load);
    MWGuide* guide;
    MWGShape** shape;
    int profileType = 0;
    int hType = 7, vType = 5, cType = 1;
    double hSigma = 1, hSep = 1, vSigma = 1, vSep = 1, cSigma = 1, hDiff = 1, vDiff = 1, sourceW = 1;
    FuncPanel* funcs[3] = {nullptr, nullptr, nullptr};
    DPanel* diffusion = nullptr;
};

// Where an imported profile comes from: a file (named relative to the
// project file's folder) or a profile kept in the project.
class RixImportPanel : public WGPanel {
public:
    RixImportPanel(wxWindow* parent, MWGuide* guide, MWGShape** shape, zrNameSpace* ns);
    ~RixImportPanel() override;
    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    // Empties the file name and its field (the page's reset of the import
    // settings).
    void ClearFileName();

    // Tests answer the file selector through this when set.
    static std::function<wxString()> browseSeam;

private:
    void UpdateRule();
    MWGuide* guide;
    MWGShape** shape;
    ZRString fileName;
    char source[16] = "File";
    int fileImport = 1;
};

// The material and index-profile page of one shape.
class RixProfilePanel : public WGPanel {
public:
    // guide: the guide whose project profiles the shape may name (may be
    // null); shape: the location of the shape edited; lambda and db: the
    // material preview's wavelength and database; axisLabels: the label
    // buffer of the shape editors (ten texts of 100 characters).
    RixProfilePanel(wxWindow* parent, MWGuide* guide, MWGShape** shape, double lambda, Materbase* db,
                    const char* axisLabels, zrNameSpace* ns);
    ~RixProfilePanel() override;

    void SetupWindow() override;
    void SetData() override;
    void GetData() override;
    // Its own fields and those of the sub-panels the mode shows.
    wxString CheckInput() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    int getMode() const { return mode; }
    WGRegionPanel* getRegionPanel() const { return regionPanel; }
    TranspModePanel* getTranspPanel() const { return transpPanel; }
    ProfileshapePanel* getProfilePanel() const { return profilePanel; }
    RixImportPanel* getImportPanel() const { return importPanel; }

private:
    void ShowForMode(bool load);
    // Reads the sub-panels of readMode into the shape, which then takes
    // newMode and the working region's material.
    void Store(int readMode, int newMode);
    MWGuide* guide;
    MWGShape** shape;
    int mode = 0;
    wgRegion work;
    WGRegionPanel* regionPanel = nullptr;
    TranspModePanel* transpPanel = nullptr;
    ProfileshapePanel* profilePanel = nullptr;
    RixImportPanel* importPanel = nullptr;
};

// The command statements ("<path>.<name>=<value>", "<path>.setMAT(...)")
// that bring the material and index-profile values of shape from to those
// of shape to, in an order in which each name is published when it is set.
std::vector<std::string> mwgProfileCommands(const MWGShape& from, const MWGShape& to, const std::string& path);

#endif
