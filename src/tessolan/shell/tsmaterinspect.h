// The material inspector (Tools > "&Materials Inspector"): a modeless
// window that loads a material database, picks a material and one of its
// functions and plots the function against one parameter (a line chart) or
// two (a colour map).  Its file, material, ranges and grid sizes outlive
// the window, so that reopening it shows the previous settings.
#ifndef TESSOLAN_SHELL_TSMATERINSPECT_H
#define TESSOLAN_SHELL_TSMATERINSPECT_H

#include <utility>
#include <vector>

#include "tessolan/shell/cmdialog.h"

class Materbase;
class MaterB;
class zvArrayW;
class zvFrame;
class zrNameSpace;

// Grid sizes outside this range are refused before anything is evaluated.
enum { MATINSPECT_MIN_GRID = 2, MATINSPECT_MAX_GRID = 2000 };

class MaterInspectDlg : public FMMDialog {
public:
    MaterInspectDlg(wxWindow* parent, zrNameSpace* space);
    ~MaterInspectDlg() override;

    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    // keepName: a reload of a changed file keeps the typed material name.
    void LoadDatabase(bool keepName = false);
    void FindMaterial();
    void FillPlotChoices();
    float Evaluate(double x, int e, double y, int d);
    // The samples of rows e (x, NX1 points) and d (y, NX2 points) and the
    // function on their grid (GridValue); errors give 0.
    void EvaluateGrid(int e, int d);
    void Plot();
    // The path becomes the database file, which is loaded and shown.
    void LoadDatabaseFile(const char* path);

    // The open inspector, or null.
    static MaterInspectDlg* Current();
    // Replaces the file chooser of the "Choose" button (tests); null
    // restores the toolkit's.  The function returns "" when cancelled.
    typedef wxString (*ChooseFileFn)(wxWindow* parent, const wxString& current);
    static void SetChooseFileFn(ChooseFileFn fn);

    // The chart of the last plot while it is open, else null.  The samples
    // of the last plot (index 0 unused) and, for two parameters, the grid.
    zvFrame* LastPlot() const;
    const std::vector<float>& LastX() const { return lastX; }
    const std::vector<float>& LastY() const { return lastY; }
    // The value at node (i, j) of the last grid, 1-based; 0 outside it.
    float GridValue(int i, int j) const;
    // The colour map of the last plot while it is open, else null.
    zvArrayW* LastColourMap() const;
    int PlotChoiceCount() const { return int(pairs.size()); }
    Materbase* GetDatabase() const { return db; }
    MaterB* GetMaterial() const { return mater; }

    int plotChoice = 0;
    int funcChoice = 0;
    int plotLife = 0;

private:
    bool GridSizesOk(bool twoD);
    bool HasModel();

    std::vector<std::pair<int, int>> pairs;  // (row of x, row of y or 0)
    ZRString rowName[4], rowUnit[4];
    Materbase* db = nullptr;
    MaterB* mater = nullptr;
    zvFrame* lastPlot = nullptr;
    zvArrayW* lastMap = nullptr;
    std::vector<float> lastX, lastY;
    std::vector<float> lastGrid;  // row i at (i - 1) * (NX2 + 1), entries 1..NX2
};

// Shows the inspector, creating it under the application's top window when
// none is open.
MaterInspectDlg* OpenMaterialInspector();

// The inspector's settings that outlive it (tests reset them).
struct MaterInspectSettings {
    static ZRString& FileName();
    static ZRString& MaterialName();
    static int& NX1();
    static int& NX2();
    // The ranges of every parameter back to their first values.
    static void ResetRanges();
};

#endif
