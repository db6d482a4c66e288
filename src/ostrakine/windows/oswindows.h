// The optimiser node's window: its view and frame, the optimiser panel with
// the settings, the selected point and the notebook of output views, the
// grids of the optimiser's windows (command cells with completion, the row
// clipboard) and the colour rules of the views.
//
// The windows never change the node themselves: every change is a command
// text (the node's command path and a member call) run by the
// application's command object, so that it is echoed and logged as if
// typed.  Everything runs on the GUI thread.
#ifndef OSTRAKINE_WINDOWS_OSWINDOWS_H
#define OSTRAKINE_WINDOWS_OSWINDOWS_H

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "ostrakine/ostrakinenode.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicgraph.h"
#include "zrcore/dialogs/ddialog.h"

class wxButton;
class wxNotebook;
class wxStaticText;
class wxStaticBox;
class OptimiserPanel;
class OptimiserNodeFrame;
class SelectableCanvas;
class PropertyEditorPnl;

// Menu and tool ids of the frame.
enum {
    OSID_SETSOURCENODE = 2000,
    OSID_RESETCALC = 2001,
    OSID_RUN = 2002,
    OSID_PREVIOUSCALC = 2003,
    OSID_EDITSETTINGS = 2004,
    OSID_EDITASTEXT = 2005,
    OSID_VIEWSOURCENODE = 2006,
    OSID_ABOUT = 2008
};

// Control ids of the panel "IDP_OPTIMISER".
enum {
    OSID_LBL_SOURCE = 10014,
    OSID_LBL_METHOD = 6039,
    OSID_LBL_ANALYTIC = 6035,
    OSID_LBL_MAXEVALS = 1167,
    OSID_LBL_PRECISION = 9797,
    OSID_LBL_OBJECTIVE = 9876,
    OSID_LBL_OBJVAL = 6063,
    OSID_PH_GRID = 6061,
    OSID_PH_NOTEBOOK = 6064,
    OSID_BOX = 30663,
    OSID_BTN_BEST = 30647,
    OSID_BTN_INITIAL = 30662,
    OSID_BTN_DETACH = 30667
};

// Registers the plug-in's embedded chapter and bitmaps under OstrakineHandle
// (done when the library loads; idempotent).
void osRegisterResources();

// The command path of the node followed by member (".run()"), run through
// the application's command object; the error stays pending.
void osExecuteOnNode(OptimiserNode* node, const std::string& member);

// The name of method m ("" for a number outside the table) and the view
// kind of its runs (0 for an unknown number: no pages).
const char* osMethodName(int m);
int osMethodViewKind(int m);

// ---------------------------------------------------------------- grids

// The first direct child of panel with that id (or, failing that, the
// first child of a box (wxStaticBox) among them: a layout's box holds its
// controls); null when there is none, and then, when required, the
// internal error is reported and shown at once.
wxWindow* FindChildWindow(wxWindow* panel, int id, bool required);
// Hides the placeholder and gives control its position and size; with a
// reference window the height is the reference's height minus x minus y.
// A placeholder in a layout (a sizer) gives the control its place there
// and its size as the control's least size; the reference is not used.
void PlaceAtPlaceholder(wxWindow* control, wxWindow* panel, int placeholderId, wxWindow* reference);

class MkGrid : public wxGrid {
public:
    MkGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
           const wxString& name);
    void ApplyStandardLook();
    bool AppendRows(int n = 1, bool updateLabels = true);
    bool DeleteRows(int pos = 0, int n = 1, bool updateLabels = true);
    // Widens the grid by a scroll bar's width when its rows no longer fit
    // the base height, and back.
    void FitToRows();
    // Widens each column to its label (with the grid's margins) and the
    // base width to all the columns: no label is cut, none is scrolled
    // out of view.
    void FitColumnLabels();
    void OnKeyDown(wxKeyEvent& event);
    int getBaseWidth() const { return mBaseWidth; }
    int getBaseHeight() const { return mBaseHeight; }

private:
    int mBaseWidth = 0;
    int mBaseHeight = 0;
    wxDECLARE_EVENT_TABLE();
};

class CmdTextEditor : public wxGridCellTextEditor {
public:
    explicit CmdTextEditor(OptimiserNode* node) : mNode(node) {}
    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* handler) override;
    wxGridCellEditor* Clone() const override { return new CmdTextEditor(mNode); }

private:
    OptimiserNode* mNode;  // not owned
};

class CmdTextCtrl : public wxTextCtrl {
public:
    CmdTextCtrl(wxWindow* parent, wxWindowID id, OptimiserNode* node);
    void OnKeyDown(wxKeyEvent& event);
    // Completes the word at the insertion point (the Tab key's work).
    void Complete();
    // The candidates for text: members only, nothing is executed.  False
    // when the text could not be resolved.
    bool GetCompletions(const wxString& text, wxArrayString& list);

private:
    OptimiserNode* mNode;  // not owned
    wxDECLARE_EVENT_TABLE();
};

// The rows that a dialog copied from one of its command grids.
class RowClipboard {
public:
    void CopySelectedRows(wxGrid* grid);
    void PasteRows(MkGrid* grid, OptimiserNode* node);
    void DeleteSelectedRows(wxGrid* grid);
    int getRows() const { return static_cast<int>(mCells.size()); }
    int getCols() const { return mCols; }

private:
    std::vector<std::vector<wxString>> mCells;
    int mCols = 0;
};

// ---------------------------------------------------------------- colours

// The colour of a value between lo and hi by scheme 0 or 1 after the
// filter; the better end is always the scheme's end.
wxColour getScheme(double lo, double hi, double value, bool maximise, double filter, int scheme);
// Colour of item i of a set whose largest index is base.
wxColour CubeColour(int i, int base);

// ---------------------------------------------------------------- views

// What the output views share: following the node's run events while
// active, the replay of the recorded run and the point selection by
// command.
class OutputPanel : public wxPanel {
public:
    class Listener : public zrEventListener {
    public:
        explicit Listener(OutputPanel* panel) : mPanel(panel) {}
        void OnEvent(zrEvent& event, int tag) override;

    private:
        OutputPanel* mPanel;
    };

    OutputPanel(wxWindow* parent, OptimiserPanel* owner);
    ~OutputPanel() override;

    virtual void SetActive(bool on);
    virtual void OnCanvasClick(double x, double y, SelectableCanvas* canvas) = 0;
    virtual void OnCanvasKeyDown(wxKeyEvent&) {}
    virtual void OnSelectedPoint(const OptPointData& point) = 0;
    virtual void OnRunEvent(int id, OptBaseData* data) = 0;
    virtual void OnRunStart() = 0;
    virtual void Rebuild() = 0;
    void ReplayRun();

    OptimiserNode* getNode() const { return mNode; }
    OptimiserParms& RunParms() const { return mNode->getRunParms(); }

protected:
    OptimiserNode* mNode;     // not owned
    OptimiserPanel* mOwner;  // not owned
    bool mReplaying = false;
    Listener* mListener;
};

// Asks the node to select its n-th point (1-based) and, when it is not
// running, to make it the work point.
void RequestPointSelection(OptimiserNode* node, int n);
ZRString ObjectiveCallString(const OptimiserParms& settings);
// Null when no objective of the settings has the chosen name.
const List<ZRString>* ChosenSubobjNames(OptimiserParms& settings);
int PointPosition(OptimiserNode* node, int evalNumber);

// A recorded plot whose value-coloured pens and brushes take the colour
// of the node's objective range when drawn.
class UICDerivedGraph : public UICGraph {
public:
    explicit UICDerivedGraph(OptimiserNode* node) : mNode(node) {}
    wxColour getColour(double value) override;
    double filter = 0;
    int scheme = 0;

private:
    OptimiserNode* mNode;  // not owned
};

// The canvas of the plotting views: a plot graph and a marker graph over
// it; a click with the select tool and the keys go to the owning view.
class SelectableCanvas : public uiCanvas {
public:
    SelectableCanvas(OutputPanel* owner, const RectT<double>& rect, const wxString& xLabel, const wxString& yLabel,
                     const wxPoint& pos, const wxSize& size);
    ~SelectableCanvas() override;
    void OnMouseEvent(wxMouseEvent& e, PointT<double>& usr) override;
    void OnKeyDown(wxKeyEvent& e) override;
    void ClearGraphs();
    // Asks for the whole picture again (graphs, range and rulers): a plain
    // repaint shows the picture composed before the graphs changed.
    void Redraw();
    // The plot's rectangle for both graphs and the canvas.
    void SetRect(const RectT<double>& r);

    UICDerivedGraph plot;
    UICDerivedGraph marker;

private:
    void OnCanvasMenuCommand(wxCommandEvent& e);

    OutputPanel* mOwner;  // not owned
    wxMenu* mPopup = nullptr;
    wxDECLARE_EVENT_TABLE();
};

class LinePathOutputPanel : public OutputPanel {
public:
    LinePathOutputPanel(wxWindow* parent, OptimiserPanel* owner);
    void OnCanvasClick(double x, double y, SelectableCanvas* canvas) override;
    void OnCanvasKeyDown(wxKeyEvent& e) override;
    void OnSelectedPoint(const OptPointData& point) override;
    void OnRunEvent(int id, OptBaseData* data) override;
    void OnRunStart() override;
    void Rebuild() override;
    void AddPoint(const OptPointData& point);
    void MarkIteration(int n);
    void OnSize(wxSizeEvent& e);
    void OnGridCellChange(wxGridEvent& e);

    SelectableCanvas* getObjectivePlot() const { return mObjPlot; }
    SelectableCanvas* getVariablePlot() const { return mVarPlot; }
    wxGrid* getObjectiveGrid() const { return mObjGrid; }
    wxGrid* getVariableGrid() const { return mVarGrid; }

private:
    static bool Checked(wxGrid* g, int row);
    SelectableCanvas* mObjPlot;
    SelectableCanvas* mVarPlot;
    wxGrid* mVarGrid;
    wxGrid* mObjGrid;
    OptPointData mLast;
    wxDECLARE_EVENT_TABLE();
};

class zrChoice;
class wxSlider;

class HyperCubeOutputPanel : public OutputPanel {
public:
    enum { ID_CHOOSEGRAPHS = 1, ID_MODE = 2, ID_FILTER = 3 };
    HyperCubeOutputPanel(wxWindow* parent, OptimiserPanel* owner);
    void OnCanvasClick(double x, double y, SelectableCanvas* canvas) override;
    void OnSelectedPoint(const OptPointData& point) override;
    void OnRunEvent(int id, OptBaseData* data) override;
    void OnRunStart() override;
    void Rebuild() override;
    void AddPoint(const OptPointData& point);
    // The box-mode picture of every plot from the sorted points.
    void DrawBoxes();
    // Columns and rows of the tiling of n plots.
    static void Tiling(int n, int& cols, int& rows);
    void SetMode(int s);
    void SetFilter(int value);
    void OnSize(wxSizeEvent& e);
    void OnModeChoice(wxCommandEvent& e);
    void OnFilterSlider(wxCommandEvent& e);
    void OnChooseGraphs(wxCommandEvent& e);

    const std::vector<SelectableCanvas*>& getCanvases() const { return mCanvases; }
    std::vector<std::pair<int, int>>& GraphPairs() { return mPairs; }
    zrChoice* getModeChoice() const { return mMode; }
    int getBoxRedraws() const { return mBoxRedraws; }

private:
    int Mode() const;
    void LayoutPlots();
    wxButton* mChoose;
    zrChoice* mMode;
    wxStaticText* mLabel;
    wxSlider* mFilter;
    std::vector<std::pair<int, int>> mPairs;
    std::vector<SelectableCanvas*> mCanvases;
    std::vector<const OptPointData*> mSorted;
    int mDrawnMode = 0;
    // Live box-mode redraws are coalesced: the time of the last one and
    // whether points arrived since.
    double mLastBoxDraw = -1;
    double mLastBoxCost = 0;
    bool mBoxPending = false;
    int mBoxRedraws = 0;
    wxDECLARE_EVENT_TABLE();
};

// "Choose Graphs": hide or show the plot of each pair of neighbouring
// variables of the hypercube view.
class SelectHyperCubesDialog : public DDialog {
public:
    SelectHyperCubesDialog(wxWindow* parent, OptimiserNode* node, std::vector<std::pair<int, int>>& pairs);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    PropertyEditorPnl* getEditor() const { return mEditor; }
    const std::vector<int>& getFlags() const { return mFlags; }

private:
    PropertyEditorPnl* mEditor = nullptr;
    std::vector<int> mFlags;  // [1..v-1]
    std::vector<std::pair<int, int>>& mPairs;
};

struct TreeDataElt {
    HRectInfo box;
    double level = 0;
    double centre = 0;
};

class TreeOutputPanel : public OutputPanel {
public:
    TreeOutputPanel(wxWindow* parent, OptimiserPanel* owner);
    void OnCanvasClick(double x, double y, SelectableCanvas* canvas) override;
    void OnSelectedPoint(const OptPointData& point) override;
    void OnRunEvent(int id, OptBaseData* data) override;
    void OnRunStart() override {}
    void Rebuild() override;
    void AddBranch(const OptBranchData& branch);
    void MarkLeaf(double level, double centre);
    void OnSize(wxSizeEvent& e);

    SelectableCanvas* getCanvas() const { return mCanvas; }
    const std::vector<TreeDataElt>& getLeaves() const { return mLeaves; }

private:
    SelectableCanvas* mCanvas;
    std::vector<TreeDataElt> mLeaves;
    int mDeepest = 0;
    wxDECLARE_EVENT_TABLE();
};

class DataOutputPanel;

// The point table.  A virtual list over the panel's own rows: every row's
// texts are formatted once, when its point arrives, and a re-sort only
// reorders the rows (a plain list would measure every cell's text again).
class DataTable : public wxListCtrl {
public:
    DataTable(DataOutputPanel* owner);
    void OnItemSelected(wxListEvent& event);
    void OnColClick(wxListEvent& event);
    wxString OnGetItemText(long item, long column) const override;
    bool selectingByProgram = false;

private:
    DataOutputPanel* mOwner;
    wxDECLARE_EVENT_TABLE();
};

class DataOutputPanel : public OutputPanel {
public:
    enum { ID_CHOOSECOLS = 991, ID_EXPORT = 951 };
    DataOutputPanel(wxWindow* parent, OptimiserPanel* owner);

    void OnCanvasClick(double x, double y, SelectableCanvas* canvas) override;
    void OnSelectedPoint(const OptPointData& point) override;
    void OnRunEvent(int id, OptBaseData* data) override;
    void OnRunStart() override;
    void Rebuild() override;

    void AddPoint(const OptPointData& point);
    int ColumnToParIdx(int listColumn);
    int ParIdxToColumn(int dataColumn) const;
    // A click on a column header: the sort column or its direction changes
    // and the rows are put in the new order.
    void SortByListColumn(int listColumn);
    // Writes the table to path; false (nothing written) when it does not open.
    bool ExportTo(const wxString& path);
    void OnChooseCols(wxCommandEvent& event);
    void OnExportToFile(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    DataTable* getTable() const { return mTable; }
    int getSortColumn() const { return mSortColumn; }
    std::vector<bool>& ShownColumns() { return mShown; }
    // The text of a cell of the table (row and list column from 0).
    wxString CellText(long row, long column) const;
    // The name of optional column j (a part name, then the variables').
    wxString OptionalName(int j);
    int OptionalCount() const { return static_cast<int>(mShown.size()) - 1; }

private:
    // One point's row: its number, its value for every data column from 2
    // on, and its texts for the list columns it was formatted for.
    struct Row {
        int evalNumber = 0;
        std::vector<double> values;
        std::vector<wxString> texts;
    };
    double getSortedVal(const OptPointData& p, int c) const;
    double RowKey(const Row& row, int c) const;
    void BuildColumns();
    void AddRow(const OptPointData& point, int row, double key);
    void SelectRow(long row);

    DataTable* mTable;
    wxButton* mChoose;
    wxButton* mExport;
    std::vector<bool> mShown;      // [1..m+v]
    std::vector<bool> mDisplayed;  // [1..m+v]
    std::vector<int> mWidths;      // [1..m+v]
    std::vector<Row> mRows;        // in arrival order
    std::vector<int> mOrder;       // table row -> index in mRows
    std::vector<double> mSortKeys; // per table row
    long mSelectedRow = -1;
    int mSortColumn = 1;
    wxDECLARE_EVENT_TABLE();
};

// "Choose Cols": hide or show each optional column of the data view.
class SelectDataTableColumnsDialog : public DDialog {
public:
    SelectDataTableColumnsDialog(DataOutputPanel* panel, OptimiserNode* node, std::vector<bool>& shown);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    PropertyEditorPnl* getEditor() const { return mEditor; }
    const std::vector<int>& getFlags() const { return mFlags; }

private:
    void SetAll(int flag);
    PropertyEditorPnl* mEditor = nullptr;
    std::vector<int> mFlags;  // [1..m+v]
    std::vector<bool>& mShown;
};

// ---------------------------------------------------------------- panel

class OptimiserPanel : public DPanel {
public:
    class EventListener : public zrEventListener {
    public:
        explicit EventListener(OptimiserPanel* panel) : mPanel(panel) {}
        void OnEvent(zrEvent& event, int tag) override;

    private:
        OptimiserPanel* mPanel;
    };

    OptimiserPanel(wxWindow* parent, OptimiserNode* node);
    ~OptimiserPanel() override;

    void RefreshSettings();
    void ArrangeOutputViews();
    void FillPointGrid();
    void ShowSelectedPoint();
    void LayoutControls();

    void OnSize(wxSizeEvent& event);
    void OnSelectBestPoint(wxCommandEvent& event);
    void OnSetInitialPoint(wxCommandEvent& event);
    void OnDetachView(wxCommandEvent& event);

    OptimiserNode* getNode() const { return mNode; }
    wxNotebook* getNotebook() const { return mNotebook; }
    MkGrid* getGrid() const { return mGrid; }
    DataOutputPanel* getDataView() const { return mDataView; }
    LinePathOutputPanel* getLinePathView() const { return mLineView; }
    TreeOutputPanel* getTreeView() const { return mTreeView; }
    HyperCubeOutputPanel* getHyperCubeView() const { return mCubeView; }
    wxStaticText* Label(int id) const;
    wxButton* getDetachButton() const { return mDetach; }
    int getViewKind() const { return mViewKind; }

private:
    void AddOutputPage(OutputPanel* view, const char* title, bool select);

    OptimiserNode* mNode = nullptr;  // not owned
    OptimiserParms* mRunParms = nullptr;
    EventListener mListener;
    MkGrid* mGrid = nullptr;
    wxNotebook* mNotebook = nullptr;
    wxButton* mBest = nullptr;
    wxButton* mInitial = nullptr;
    wxButton* mDetach = nullptr;
    wxStaticBox* mBox = nullptr;
    DataOutputPanel* mDataView = nullptr;
    LinePathOutputPanel* mLineView = nullptr;
    TreeOutputPanel* mTreeView = nullptr;
    HyperCubeOutputPanel* mCubeView = nullptr;
    int mViewKind = -1;
    wxDECLARE_EVENT_TABLE();
};

// A detached output view; it goes back into the notebook when closed.
class PanelFrame : public wxFrame {
public:
    PanelFrame(OptimiserPanel* owner, OutputPanel* view, const wxString& title, const wxPoint& pos,
               const wxSize& size);
    void OnCloseWindow(wxCloseEvent& event);
    OutputPanel* getView() const { return mView; }

private:
    OptimiserPanel* mOwner;
    OutputPanel* mView;
    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- frame

class OptimiserNodeView : public zrNodeView {
public:
    static zrClassInfo cinfo_OptimiserNodeView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_OptimiserNodeView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_OptimiserNodeView; }

    explicit OptimiserNodeView(zrProjectNode* node = nullptr) : zrNodeView(node) {}
    ~OptimiserNodeView() override;
    void OnPublish() override;
    bool IsDisplayed() override { return getFrame() != nullptr; }
    bool Display() override;
    bool Undisplay() override;
    OptimiserNodeFrame* getOptimiserFrame() const;
};

class OptimiserNodeFrame : public zrNodeFrame, public ZRObject {
public:
    OptimiserNodeFrame(zrNodeView* view, wxWindow* parent);
    using ZRObject::getClassInfo;
    void OnPublish() override;
    void OnRefreshView() override;
    void OnCloseWindow(wxCloseEvent& event);
    void OnMenuCommand(wxCommandEvent& event);

    OptimiserPanel* getPanel() const { return mPanel; }
    OptimiserNode* getNode() const { return mNode; }

private:
    void OnSetSourceNode();
    void OnViewSourceNode();
    void OnResetCalc();

    OptimiserPanel* mPanel = nullptr;
    OptimiserNode* mNode = nullptr;
    wxDECLARE_EVENT_TABLE();
};

#endif
