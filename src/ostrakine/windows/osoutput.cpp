// The output views' shared base (run events, replay, point selection by
// command) and the data table view.
#include <algorithm>
#include <functional>
#include <cstdio>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/filedlg.h>

#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropertypanel.h"

namespace {
wxString Wz(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }
}  // namespace

// ---------------------------------------------------------------- helpers

void RequestPointSelection(OptimiserNode* node, int n)
{
    // n is an evaluation number, not a table row. The selection is not changed here directly: it
    // goes out as a command on the node, so 12 sends ".setselectedpoint(12)". The work node is
    // updated only when no run is going on.
    if (!node) return;
    osExecuteOnNode(node, ".setselectedpoint(" + std::to_string(n) + ")");
    if (!node->IsRunning()) osExecuteOnNode(node, ".updateworknode()");
}

// Writes the objective as a call: name f with arguments 1 and 2 gives "f(1,2)", and without
// arguments just "f", with no empty parentheses. No chosen name gives an empty string. Lists here
// count from 1.
ZRString ObjectiveCallString(const OptimiserParms& s)
{
    if (s.objfuncname.Empty()) return ZRString();
    std::string out = s.objfuncname.Chars();
    if (s.objfuncargs.size() > 0) {
        out += "(";
        for (int k = 1; k <= s.objfuncargs.size(); ++k) {
            if (k > 1) out += ",";
            out += s.objfuncargs[k].Chars();
        }
        out += ")";
    }
    return ZRString(out.c_str());
}

// Null means that the chosen objective is not one of the user's functions; callers then count no
// subobjectives. Otherwise the pointer refers to a list owned elsewhere, so use it at once rather
// than keep it across changes to the settings.
const List<ZRString>* ChosenSubobjNames(OptimiserParms& s)
{
    for (int k = 1; k <= s.userobjfunclist.size(); ++k)
        if (s.userobjfunclist[k].objfnname == s.objfuncname) return &s.userobjfunclist[k].SubobjNames();
    return nullptr;
}

// The position counts from 1, which leaves 0 free to say that no point has this evaluation number.
int PointPosition(OptimiserNode* node, int evalNumber)
{
    const List<OptPointData*>& pl = node->getPointList();
    for (int k = 1; k <= pl.size(); ++k)
        if (pl[k]->evalNumber == evalNumber) return k;
    return 0;
}

// ---------------------------------------------------------------- OutputPanel

void OutputPanel::Listener::OnEvent(zrEvent& event, int)
{
    switch (event.id) {
    case OPTEVT_RUNSTARTED:
        // OnRunStart has to come before Rebuild: in the data table it sizes the column flags for
        // the new run, and Rebuild indexes them.
        mPanel->OnRunStart();
        mPanel->Rebuild();
        break;
    case OPTEVT_POINTSDELETED:
        mPanel->Rebuild();
        break;
    case OPTEVT_SELECTIONCHANGED:
        mPanel->OnSelectedPoint(mPanel->getNode()->getSelectedPoint().point);
        break;
    default:
        // Every remaining event code arrives here, whatever it carries, so an OnRunEvent must
        // check the id before it relies on the data.
        mPanel->OnRunEvent(event.id, static_cast<OptBaseData*>(event.data1));
        break;
    }
}

OutputPanel::OutputPanel(wxWindow* parent, OptimiserPanel* owner)
    : wxPanel(parent, -1, wxPoint(0, 170), wxSize(460, 300), wxTAB_TRAVERSAL | wxNO_BORDER),
      mNode(owner->getNode()),
      mOwner(owner),
      mListener(new Listener(this))
{}

OutputPanel::~OutputPanel() { delete mListener; }

// A panel hears the run only while it is active. Events that pass in the meantime are not caught
// up here; ReplayRun does that from the node's log.
void OutputPanel::SetActive(bool on)
{
    if (on)
        mListener->ListenTo(mNode->getRunEventSource(), 0, 0);
    else
        mListener->RemoveAllSources();
    Show(on);
    Enable(on);
}

// Brings the view up to date by emptying it and feeding it the whole event log through OnRunEvent,
// the same way live events take. It calls Rebuild and not OnRunStart, so the chosen columns and
// the sort order survive. While mReplaying is set, AddRow leaves out scrolling, repainting and
// moving the selection for each point.
void OutputPanel::ReplayRun()
{
    mReplaying = true;
    Rebuild();
    const List<EventDataElt>& log = mNode->getEventLog();
    for (int i = 1; i <= log.size(); ++i) OnRunEvent(log[i].code, log[i].data);
    OnSelectedPoint(mNode->getSelectedPoint().point);
    mReplaying = false;
}

// ---------------------------------------------------------------- data view

wxBEGIN_EVENT_TABLE(DataTable, wxListCtrl)
    EVT_LIST_ITEM_SELECTED(-1, DataTable::OnItemSelected)
    EVT_LIST_COL_CLICK(-1, DataTable::OnColClick)
wxEND_EVENT_TABLE()

DataTable::DataTable(DataOutputPanel* owner)
    : wxListCtrl(owner, -1, wxPoint(10, 20), wxSize(420, 260),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxSUNKEN_BORDER),
      mOwner(owner)
{}

void DataTable::OnItemSelected(wxListEvent& event)
{
    // SelectRow sets the flag while it changes the selection. Without this test a selection made
    // by the program would come back as a user's click and send another selection command. The row
    // index travels as the y coordinate.
    if (!selectingByProgram) mOwner->OnCanvasClick(0, double(event.GetIndex()), nullptr);
}

void DataTable::OnColClick(wxListEvent& event) { mOwner->SortByListColumn(event.GetColumn()); }

// The list is virtual and stores no cells: it asks for each text when it draws, so the panel's
// rows must agree with the item count it was given.
wxString DataTable::OnGetItemText(long item, long column) const { return mOwner->CellText(item, column); }

wxBEGIN_EVENT_TABLE(DataOutputPanel, OutputPanel)
    EVT_BUTTON(DataOutputPanel::ID_CHOOSECOLS, DataOutputPanel::OnChooseCols)
    EVT_BUTTON(DataOutputPanel::ID_EXPORT, DataOutputPanel::OnExportToFile)
    EVT_SIZE(DataOutputPanel::OnSize)
wxEND_EVENT_TABLE()

DataOutputPanel::DataOutputPanel(wxWindow* parent, OptimiserPanel* owner) : OutputPanel(parent, owner)
{
    mTable = new DataTable(this);
    mChoose = new wxButton(this, ID_CHOOSECOLS, "Choose Cols");
    mExport = new wxButton(this, ID_EXPORT, "Export to File");
    // The buttons in a row above the table, as wide as their texts.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(mChoose, 0, wxRIGHT, 10);
    buttons->Add(mExport, 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(buttons, 0, wxALL, 10);
    top->Add(mTable, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizer(top);
    // mTable must exist by now, since OnRunStart clears it. OnRunStart in turn sizes the vectors
    // that Rebuild reads.
    OnRunStart();
    Rebuild();
}

// Optional columns count from 1, subobjectives first and then the variables. With 2 subobjectives
// and variables x and y, j = 3 gives x, 4 gives y and 5 an empty string.
wxString DataOutputPanel::OptionalName(int j)
{
    const List<ZRString>* names = ChosenSubobjNames(RunParms());
    const int m = names ? names->size() : 0;
    if (j <= m) return Wz((*names)[j]);
    const List<IndepVar>& vars = RunParms().indepvarlist;
    return j - m <= vars.size() ? Wz(vars[j - m].name) : wxString();
}

void DataOutputPanel::OnRunStart()
{
    const List<ZRString>* names = ChosenSubobjNames(RunParms());
    const int m = names ? names->size() : 0;
    const int v = RunParms().indepvarlist.size();
    // Slot 0 stays unused so that j indexes directly. By default the variables are shown and the
    // subobjectives hidden: 2 subobjectives and 3 variables make 6 slots, with 3 to 5 set.
    mShown.assign(size_t(m + v + 1), false);
    for (int j = m + 1; j <= m + v; ++j) mShown[size_t(j)] = true;
    mWidths.assign(size_t(m + v + 1), 0);
    // mShown is what the user wants, mDisplayed what the list holds now. They differ between a new
    // choice of columns and the next BuildColumns.
    mDisplayed = mShown;
    mSortColumn = 1;
    mRows.clear();
    mOrder.clear();
    mSortKeys.clear();
    mSelectedRow = -1;
    // With no columns left in the list, BuildColumns works out new widths instead of carrying over
    // those of the previous run.
    mTable->ClearAll();
}

// Drops the rows but keeps the column choice, sort column and widths. The points come back only
// through a replay or new events.
void DataOutputPanel::Rebuild()
{
    mRows.clear();
    mOrder.clear();
    mSortKeys.clear();
    mSelectedRow = -1;
    BuildColumns();
}

void DataOutputPanel::BuildColumns()
{
    // A column is as wide as its heading and a value ("%9f") need, with
    // the list's margins, and at least 70 pixels.
    const int margin = 16;
    const int value = mTable->GetTextExtent("-0.0000000").x + margin;
    int w0 = 50, w1 = std::max(70, value);
    const int count = OptionalCount();
    // Existing columns hand on their widths, so a width the user dragged survives a rebuild. The
    // list still has the old layout here, hence mDisplayed and not mShown. A hidden column keeps
    // its last width in mWidths for when it returns.
    if (mTable->GetColumnCount() > 0) {
        w0 = mTable->GetColumnWidth(0);
        w1 = mTable->GetColumnWidth(1);
        int next = 2;
        for (int j = 1; j <= count; ++j)
            if (mDisplayed[size_t(j)] && next < mTable->GetColumnCount()) mWidths[size_t(j)] = mTable->GetColumnWidth(next++);
    } else {
        for (int j = 1; j <= count; ++j) {
            const int len = int(OptionalName(j).length());
            // A name of 12 characters asks for 120 pixels; one of 3 asks for 50, which the next
            // line raises to 70.
            int w = len > 4 ? 10 * len : 50;
            if (w < 70) w = 70;
            mWidths[size_t(j)] = std::max({w, value, mTable->GetTextExtent(OptionalName(j)).x + margin});
        }
    }
    mTable->ClearAll();
    // Must precede ParIdxToColumn below, which looks the sort column up in mDisplayed.
    mDisplayed = mShown;
    mTable->InsertColumn(0, "Itn", wxLIST_FORMAT_LEFT, w0);
    mTable->InsertColumn(1, "FValue", wxLIST_FORMAT_LEFT, w1);
    int col = 2;
    for (int j = 1; j <= count; ++j)
        if (mShown[size_t(j)]) mTable->InsertColumn(col++, OptionalName(j), wxLIST_FORMAT_LEFT, mWidths[size_t(j)]);
    // The size of mSortColumn is the data column (1 evaluation number, 2 objective, 2 + j optional
    // column j); its sign is the direction, negative for descending.
    const int mag = mSortColumn < 0 ? -mSortColumn : mSortColumn;
    int c = ParIdxToColumn(mag);
    // The sort column has just been hidden: fall back to arrival order.
    if (c == -1) {
        mSortColumn = 1;
        c = 0;
    }
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    mTable->GetColumn(c, item);
    // The headings were inserted afresh above, so the marks never pile up.
    item.SetText(item.GetText() + (mSortColumn > 0 ? " (U)" : " (D)"));
    mTable->SetColumn(c, item);
    mTable->SetItemCount(long(mOrder.size()));
}

// Turns a list column into a data column, passing over hidden ones. With optional column 1 hidden
// and 2 and 3 displayed, list column 3 is optional column 3, so the result is 5.
int DataOutputPanel::ColumnToParIdx(int listColumn)
{
    if (listColumn == 0) return 1;
    if (listColumn == 1) return 2;
    int col = 2;
    for (int j = 1; j <= OptionalCount(); ++j)
        if (mDisplayed[size_t(j)]) {
            if (col == listColumn) return 2 + j;
            ++col;
        }
    CodeError("no such column", "DataOutputPanel::ColumnToParIdx", 0);
    return 0;
}

// The inverse of ColumnToParIdx: in the same example 5 gives j = 3, one displayed column before
// it, and so list column 3. A column not displayed gives -1.
int DataOutputPanel::ParIdxToColumn(int dataColumn) const
{
    if (dataColumn == 1) return 0;
    if (dataColumn == 2) return 1;
    const int j = dataColumn - 2;
    if (j < 1 || j > OptionalCount() || !mDisplayed[size_t(j)]) return -1;
    int col = 2;
    for (int k = 1; k < j; ++k)
        if (mDisplayed[size_t(k)]) ++col;
    return col;
}

// Reads the value AddRow stored, objective first, then subobjectives and variables. It must agree
// with getSortedVal, or sorting in place and replaying would order the rows differently. Column 1
// has no stored value; the caller uses the arrival number.
double DataOutputPanel::RowKey(const Row& row, int c) const
{
    if (c >= 2 && size_t(c - 2) < row.values.size()) return row.values[size_t(c - 2)];
    CodeError("no value for this column", "getSortedVal", 0);
    return 0;
}

void DataOutputPanel::SortByListColumn(int listColumn)
{
    const int c = ColumnToParIdx(listColumn);
    const int mag = mSortColumn < 0 ? -mSortColumn : mSortColumn;
    // A second click on the same heading turns the order round: 2 becomes -2, then 2 again. A new
    // column starts ascending.
    if (c == mag)
        mSortColumn = -mSortColumn;
    else
        mSortColumn = c;
    // The rows of a table that followed the whole run are re-ordered in
    // place: the order a replay would give (inserting each point in sorted
    // place, equal keys in arrival order), from one sort of the row index by
    // a key read once per row.  Otherwise (rows missing, or formatted for
    // other columns) the run is replayed.
    int points = 0;
    const List<EventDataElt>& log = mNode->getEventLog();
    for (int i = 1; i <= log.size(); ++i)
        if (log[i].code == OPTEVT_POINTADDED) ++points;
    if (points != int(mRows.size()) || mShown != mDisplayed) {
        ReplayRun();
        return;
    }
    mReplaying = true;
    BuildColumns();
    const int n = int(mRows.size());
    // Read only after BuildColumns, which may reset mSortColumn.
    const int s = mSortColumn;
    const int m = s < 0 ? -s : s;
    std::vector<std::pair<double, int>> keyed(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) keyed[size_t(k)] = {m == 1 ? double(k + 1) : RowKey(mRows[size_t(k)], m), k};
    // A replay in this order puts each point at row 0 with key 1, so the rows are reversed and all
    // keys set to 1 to match.
    if (s == -1) {
        std::reverse(keyed.begin(), keyed.end());
        for (auto& e : keyed) e.first = 1;
    } else if (s > 1) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else if (s < -1) {
        // Sorting with "greater" keeps equal keys in arrival order, which reversing an ascending
        // sort would not. Keys 3, 5, 3 of rows 0, 1, 2 give 1, 0, 2, not 1, 2, 0.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    mOrder.resize(size_t(n));
    mSortKeys.resize(size_t(n));
    for (int r = 0; r < n; ++r) {
        mOrder[size_t(r)] = keyed[size_t(r)].second;
        mSortKeys[size_t(r)] = keyed[size_t(r)].first;
    }
    mSelectedRow = -1;
    mTable->SetItemCount(n);
    mTable->Refresh();
    OnSelectedPoint(mNode->getSelectedPoint().point);
    mReplaying = false;
}

// Subobjectives count by magnitude, as the table shows them. With 2 of them, columns 3 and 4 are
// subobjectives and column 5 is the first variable.
double DataOutputPanel::getSortedVal(const OptPointData& p, int c) const
{
    const int m = p.subobjvals.size();
    if (c == 2) return p.objval;
    if (c >= 3 && c <= m + 2) return std::abs(p.subobjvals[c - 2]);
    if (c > m + 2 && c - 2 - m <= p.pars.size()) return p.pars[c - 2 - m];
    CodeError("no value for this column", "getSortedVal", 0);
    return 0;
}

void DataOutputPanel::OnRunEvent(int id, OptBaseData* data)
{
    if (id != OPTEVT_POINTADDED) return;
    // Null data or data of another type fails the cast and adds nothing.
    if (const OptPointData* p = dynamic_cast<const OptPointData*>(data)) AddPoint(*p);
}

void DataOutputPanel::AddPoint(const OptPointData& point)
{
    const int rows = int(mOrder.size());
    int r;
    double key;
    if (mSortColumn == 1) {
        r = rows;
        key = rows + 1;
    } else if (mSortColumn == -1) {
        r = 0;
        key = 1;
    } else {
        // The keys are in row order: the first greater (ascending) or
        // smaller (descending) key is found by halving.
        key = getSortedVal(point, mSortColumn > 0 ? mSortColumn : -mSortColumn);
        // upper_bound lands behind equal keys, so ties stay in arrival order: 3 into 1, 3, 3, 7
        // goes to row 3.
        auto at = mSortColumn > 0 ? std::upper_bound(mSortKeys.begin(), mSortKeys.end(), key)
                                  : std::upper_bound(mSortKeys.begin(), mSortKeys.end(), key, std::greater<double>());
        r = int(at - mSortKeys.begin());
    }
    AddRow(point, r, key);
}

// mRows stays in arrival order; only mOrder, which maps a table row to an index in mRows, and
// mSortKeys, parallel to it, follow the sort. Both must get their entry at the same r.
void DataOutputPanel::AddRow(const OptPointData& point, int r, double key)
{
    if (r > int(mOrder.size())) r = int(mOrder.size());
    Row row;
    row.evalNumber = point.evalNumber;
    const int m = point.subobjvals.size();
    row.values.reserve(size_t(1 + m + point.pars.size()));
    row.values.push_back(point.objval);
    for (int k = 1; k <= m; ++k) row.values.push_back(std::abs(point.subobjvals[k]));
    for (int k = 1; k <= point.pars.size(); ++k) row.values.push_back(point.pars[k]);
    row.texts.push_back(wxString::Format("%d", int(point.evalNumber)));
    row.texts.push_back(wxString::Format("%9f", point.objval));
    // Texts are made once, for the columns shown now. That is why a change of columns needs a
    // replay and not just a repaint.
    for (int j = 1; j <= OptionalCount(); ++j) {
        if (!mShown[size_t(j)]) continue;
        double v = 0;
        if (j <= m)
            v = std::abs(point.subobjvals[j]);
        else if (j - m <= point.pars.size())
            v = point.pars[j - m];
        row.texts.push_back(wxString::Format("%9f", v));
    }
    mRows.push_back(std::move(row));
    // The index is that of the row just appended, so push_back has to come first.
    mOrder.insert(mOrder.begin() + r, int(mRows.size()) - 1);
    mSortKeys.insert(mSortKeys.begin() + r, key);
    mTable->SetItemCount(long(mOrder.size()));
    if (mReplaying) return;
    // The selection stays on its point when a row goes in above it.
    if (mSelectedRow >= r) SelectRow(mSelectedRow + 1);
    mTable->EnsureVisible(r);
    mTable->Refresh();
}

// row is a table position, translated through mOrder. Anything out of range gives an empty text.
wxString DataOutputPanel::CellText(long row, long column) const
{
    if (row < 0 || size_t(row) >= mOrder.size() || column < 0) return wxString();
    const Row& r = mRows[size_t(mOrder[size_t(row)])];
    return size_t(column) < r.texts.size() ? r.texts[size_t(column)] : wxString();
}

void DataOutputPanel::SelectRow(long row)
{
    mTable->selectingByProgram = true;
    mTable->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    mTable->EnsureVisible(row);
    mTable->selectingByProgram = false;
    mSelectedRow = row;
}

void DataOutputPanel::OnSelectedPoint(const OptPointData& point)
{
    // A point without variables or with an evaluation number below 1 leaves the selection as it
    // is.
    if (point.pars.size() == 0 || point.evalNumber < 1 || mOrder.empty()) return;
    long row = 0;
    for (size_t k = 0; k < mOrder.size(); ++k)
        if (mRows[size_t(mOrder[k])].evalNumber == point.evalNumber) {
            row = long(k);
            break;
        }
    SelectRow(row);
}

void DataOutputPanel::OnCanvasClick(double, double y, SelectableCanvas*)
{
    const long row = long(y);
    long n = 0;
    // The evaluation number is read back from the row's first cell, since a sorted row says
    // nothing about it: row 0 showing "12" requests point 12. A row outside the table requests 0.
    if (row < 0 || size_t(row) >= mOrder.size() || !CellText(row, 0).ToLong(&n)) n = 0;
    if (row >= 0 && size_t(row) < mOrder.size()) mSelectedRow = row;
    RequestPointSelection(mNode, int(n));
}

void DataOutputPanel::OnSize(wxSizeEvent&) { Layout(); }

// Writes the table as it stands: displayed columns only, in the current row order, with the sort
// mark in its heading.
bool DataOutputPanel::ExportTo(const wxString& path)
{
    FILE* f = std::fopen(path.utf8_str(), "w");
    if (!f) return false;
    std::fputs("Optimiser DataOutputFile \n", f);
    const int cols = mTable->GetColumnCount();
    for (int c = 0; c < cols; ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        mTable->GetColumn(c, item);
        if (c) std::fputs(",", f);
        std::fputs(item.GetText().utf8_str(), f);
    }
    std::fputs("\n", f);
    for (long r = 0; r < long(mOrder.size()); ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c) std::fputs(",", f);
            std::fputs(CellText(r, c).utf8_str(), f);
        }
        std::fputs("\n", f);
    }
    const bool ok = std::ferror(f) == 0;
    // fclose stands first so that the file is closed even after a write error. Its own result
    // counts too, because buffered text may fail only then.
    return std::fclose(f) == 0 && ok;
}

void DataOutputPanel::OnExportToFile(wxCommandEvent&)
{
    // A save dialog that confirms overwriting: the export never truncates a
    // file the user did not choose to replace.
    wxFileDialog dlg(this, "Export the point table", "", "", wxFileSelectorDefaultWildcardStr,
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    const wxString path = dlg.GetPath();
    if (path.empty()) return;
    if (!ExportTo(path))
        zrMessageBox("Could not write the file \"" + path + "\"", "Export to File", wxOK | wxICON_ERROR, this);
}

void DataOutputPanel::OnChooseCols(wxCommandEvent&)
{
    auto* d = new SelectDataTableColumnsDialog(this, mNode, mShown);
    // The dialog writes the choice straight into mShown; the replay then formats the rows for the
    // new columns.
    if (d->DoExecute() == 1) ReplayRun();
}

// ---------------------------------------------------------------- column dialog

SelectDataTableColumnsDialog::SelectDataTableColumnsDialog(DataOutputPanel* panel, OptimiserNode* node,
                                                           std::vector<bool>& shown)
    : DDialog(panel, "ID_DATATABLEDIALOG", 0), mShown(shown)
{
    mEditor = new PropertyEditorPnl(this, 0, 0, false);
    PlaceAtPlaceholder(mEditor, this, 30652, nullptr);
    const List<ZRString>* names = ChosenSubobjNames(node->getRunParms());
    const int m = names ? names->size() : 0;
    const int count = m + node->getRunParms().indepvarlist.size();
    // The editor works on these elements, as SetAll and GetData rely on, so the vector gets its
    // full size before the first AddProp and must not be resized later. They are ints because a
    // vector<bool> has no elements to refer to.
    mFlags.assign(size_t(count + 1), 0);
    for (int j = 1; j <= count; ++j) {
        mFlags[size_t(j)] = size_t(j) < mShown.size() && mShown[size_t(j)] ? 1 : 0;
        const std::string name(panel->OptionalName(j).utf8_str());
        mEditor->AddProp(name.c_str(), "", mFlags[size_t(j)], "hide;show", nullptr, false);
    }
    mEditor->Execute(false);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
}

// Changes only the dialog's flags and has the editor show them; the panel's columns wait for
// GetData.
void SelectDataTableColumnsDialog::SetAll(int flag)
{
    for (size_t j = 1; j < mFlags.size(); ++j) mFlags[j] = flag;
    mEditor->SetData();
}

void SelectDataTableColumnsDialog::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (event.GetEventType() == wxEVT_BUTTON && (control.GetId() == 30691 || control.GetId() == 30692)) {
        // 30692 shows all columns, 30691 hides them.
        SetAll(control.GetId() == 30692 ? 1 : 0);
        return;
    }
    DDialog::OnCommand(control, name, event);
}

void SelectDataTableColumnsDialog::GetData()
{
    DDialog::GetData();
    // Close a cell still being edited before the editor's values are read.
    mEditor->CloseCell();
    mEditor->GetData();
    // The only place where the dialog changes the panel's flags.
    for (size_t j = 1; j < mFlags.size() && j < mShown.size(); ++j) mShown[j] = mFlags[j] == 1;
}
