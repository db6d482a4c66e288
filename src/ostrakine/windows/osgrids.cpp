// The grids of the optimiser's windows: placement of code-made controls at
// the resource's placeholders, the grid with its standard look, command
// cells with member completion and the row clipboard; and the two colour
// rules of the output views.
#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrcmdcompletion.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

bool IsIdentChar(wxChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

void TableError(const char* text) { zrMessageBox(text, "Table Error", wxOK | wxICON_INFORMATION, nullptr); }

// Ends a search: false when an error is pending; any error but the internal
// code error is cleared on the way.
bool Failed()
{
    if (int(zrerr()) == 0) return false;
    if (int(zrerr()) != 507) zrerr().reset();
    return true;
}

bool RowSelected(wxGrid* grid, int row)
{
    for (int c = 0; c < grid->GetNumberCols(); ++c)
        if (!grid->IsInSelection(row, c)) return false;
    return true;
}

}  // namespace

wxWindow* FindChildWindow(wxWindow* panel, int id, bool required)
{
    if (panel) {
        for (wxWindow* w : panel->GetChildren())
            if (w->GetId() == id) return w;
        // The controls a box of the panel's layout holds are the box's own.
        for (wxWindow* box : panel->GetChildren())
            if (wxDynamicCast(box, wxStaticBox))
                for (wxWindow* w : box->GetChildren())
                    if (w->GetId() == id) return w;
    }
    if (required) {
        CodeError("could not find child window!", "ostrakineGUI", 475);
        zrerr().display(1);
    }
    return nullptr;
}

void PlaceAtPlaceholder(wxWindow* control, wxWindow* panel, int placeholderId, wxWindow* reference)
{
    wxWindow* ph = FindChildWindow(panel, placeholderId, true);
    if (!ph || !control) return;
    ph->Hide();
    const wxPoint p = ph->GetPosition();
    wxSize s = ph->GetSize();
    // In a layout the control takes the placeholder's place and keeps the
    // placeholder's stated size (its resource's) as its least one; the
    // layout gives it the room.
    if (wxSizer* sizer = ph->GetContainingSizer()) {
        wxSize least = ph->GetMinSize();
        if (least.x < 0) least.x = s.x;
        if (least.y < 0) least.y = s.y;
        control->SetSize(p.x, p.y, least.x, least.y, wxSIZE_AUTO);
        control->SetMinSize(least);
        sizer->Replace(ph, control);
        ph->GetParent()->Layout();
        return;
    }
    if (reference) s.y = reference->GetSize().y - p.x - p.y;
    control->SetSize(p.x, p.y, s.x, s.y, wxSIZE_AUTO);
}

// ---------------------------------------------------------------- MkGrid

wxBEGIN_EVENT_TABLE(MkGrid, wxGrid)
    EVT_KEY_DOWN(MkGrid::OnKeyDown)
wxEND_EVENT_TABLE()

MkGrid::MkGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
               const wxString& name)
    : wxGrid(parent, id, pos, size, style, name)
{}

void MkGrid::ApplyStandardLook()
{
    SetMargins(0, 0);
    SetRowLabelSize(30);
    SetColLabelSize(22);
    SetDefaultRowSize(20, true);
    DisableDragRowSize();
    const wxSize s = GetSize();
    mBaseWidth = s.x;
    mBaseHeight = s.y;
}

bool MkGrid::AppendRows(int n, bool updateLabels)
{
    const bool ok = wxGrid::AppendRows(n, updateLabels);
    FitToRows();
    return ok;
}

bool MkGrid::DeleteRows(int pos, int n, bool updateLabels)
{
    const bool ok = wxGrid::DeleteRows(pos, n, updateLabels);
    FitToRows();
    return ok;
}

void MkGrid::FitToRows()
{
    const int label = GetRowLabelSize();
    const double q = label > 0 ? double(mBaseHeight) / label : double(mBaseHeight);
    const double n = GetNumberRows();
    if (n > q) {
        SetClientSize(mBaseWidth + 11, mBaseHeight);
        SetSize(mBaseWidth + 16, mBaseHeight);
    } else if (q > n) {
        SetClientSize(mBaseWidth - 5, mBaseHeight);
        SetSize(mBaseWidth, mBaseHeight);
    } else {
        return;
    }
    // In a layout the width is the grid's least one, and the layout
    // follows.
    if (GetContainingSizer()) {
        SetMinSize(wxSize(GetSize().x, GetMinSize().y));
        GetParent()->Layout();
    }
}

void MkGrid::FitColumnLabels()
{
    wxClientDC dc(GetGridColLabelWindow());
    dc.SetFont(GetLabelFont());
    int width = GetRowLabelSize() + (GetSize().x - GetClientSize().x) + 2;
    for (int c = 0; c < GetNumberCols(); ++c) {
        // The label with the margins the grid draws it with.
        const int need = dc.GetTextExtent(GetColLabelValue(c)).x + 12;
        if (GetColSize(c) < need) SetColSize(c, need);
        width += GetColSize(c);
    }
    // Every column shows without scrolling sideways.
    if (width <= mBaseWidth) return;
    mBaseWidth = width;
    SetSize(mBaseWidth, GetSize().y);
    if (GetContainingSizer()) {
        SetMinSize(wxSize(mBaseWidth, GetMinSize().y));
        GetParent()->Layout();
    }
    FitToRows();
}

void MkGrid::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_TAB) {
        event.Skip();
        return;
    }
    // A command cell being edited completes the word at the cursor on Tab;
    // every other cell leaves Tab to the grid, which moves to the next cell
    // (the bounds grid's x, min, max, initial are typed with Tab between).
    wxGridCellEditor* ed = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
    wxControl* c = ed ? ed->GetControl() : nullptr;
    if (ed) ed->DecRef();
    if (IsCellEditControlShown() && dynamic_cast<CmdTextCtrl*>(c)) {
        // The control itself, below the grid's handler pushed onto it: that
        // one hands Tab back to the grid.
        static_cast<wxEvtHandler*>(c)->ProcessEventLocally(event);
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------- command cells

void CmdTextEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* handler)
{
    SetControl(new CmdTextCtrl(parent, id, mNode));
    wxGridCellEditor::Create(parent, id, handler);
}

wxBEGIN_EVENT_TABLE(CmdTextCtrl, wxTextCtrl)
    EVT_KEY_DOWN(CmdTextCtrl::OnKeyDown)
wxEND_EVENT_TABLE()

CmdTextCtrl::CmdTextCtrl(wxWindow* parent, wxWindowID id, OptimiserNode* node)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_TAB | wxTE_NO_VSCROLL),
      mNode(node)
{}

void CmdTextCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_TAB)
        Complete();
    else
        event.Skip();
}

void CmdTextCtrl::Complete()
{
    long col = 0, line = 0;
    PositionToXY(GetInsertionPoint(), &col, &line);
    zrerr().reset();
    const wxString lineText = GetLineText(line);
    size_t end = std::min<size_t>(size_t(std::max(col, 0L)), lineText.length());
    while (end < lineText.length() && IsIdentChar(lineText[end])) ++end;
    const wxString cut = lineText.Left(end);
    const int dot = cut.Find('.', true);
    const wxString prefix = dot == wxNOT_FOUND ? cut : cut.Mid(dot + 1);
    const long startCol = long(cut.length() - prefix.length());
    wxArrayString list;
    if (!GetCompletions(cut, list) || list.empty()) return;
    int matches = 0;
    wxString only;
    for (const wxString& c : list)
        if (c.StartsWith(prefix)) {
            ++matches;
            only = c;
        }
    wxString completion;
    if (matches == 1) {
        size_t k = 0;
        while (k < only.length() && IsIdentChar(only[k])) ++k;
        completion = only.Left(k);
    } else {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        wxCoord wx = 0, hc = 0;
        dc.GetTextExtent("X", &wx, &hc);
        const wxSize client = GetClientSize();
        const int sw = wxSystemSettings::GetMetric(wxSYS_SCREEN_X), sh = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
        wxPoint pos = ClientToScreen(wxPoint(int(dc.GetCharWidth() * col), std::min(int((line + 1) * hc), client.y)));
        bool above = false;
        if (sh <= pos.y + 150) {
            int y = int(line * hc);
            if (y > client.y) y = client.y - hc;
            pos = ClientToScreen(wxPoint(int(dc.GetCharWidth() * col), y - 150));
            above = true;
        }
        if (pos.x + 350 >= sw) pos.x = sw - 350;
        ZrCommandCompletionBox box(this, "Complete", prefix, GetFont(), list, pos, wxSize(350, 150), above);
        box.SetFont(GetFont());
        const int r = zrRunCompletionBox(box);
        SetFocus();
        if (r == wxID_OK) completion = box.getLineCtrl()->GetValue();
    }
    if (completion.empty()) return;
    const long from = XYToPosition(startCol, line), to = XYToPosition(long(end), line);
    Remove(from, to);
    SetInsertionPoint(from);
    WriteText(completion);
}

bool CmdTextCtrl::GetCompletions(const wxString& wtext, wxArrayString& list)
{
    const std::string text(wtext.utf8_str());
    size_t i = 0;
    for (size_t k = text.size(); k-- > 1;)
        if (std::strchr(".[]()", text[k])) {
            i = k;
            break;
        }
    const size_t e = i > 0 ? i - 1 : 0;
    size_t start = 0;
    for (size_t k = e + 1; k-- > 0;)
        if (k < text.size() && (text[k] == ' ' || text[k] == '=')) {
            start = k + 1;
            break;
        }
    if (!mNode) return false;
    ZRCommandElt src = mNode->FindSourceNode();
    if (Failed()) return false;
    if (e == 0) {
        List<ZRCommandElt> children;
        src.getChildList(children, true);
        if (Failed()) return false;
        for (int k = 1; k <= children.size(); ++k) list.Add(wxString::FromUTF8(GetInfoString(children[k]).Chars()));
    } else {
        const std::string object = start <= e ? text.substr(start, e - start + 1) : std::string();
        ZRString name, args;
        ParseFunc(name, args, ZRString(object.c_str()));
        if (Failed()) return false;
        if (text[i] == '(') {
            ZRCommandElt child = src.getChildElt(name.Chars(), true);
            if (Failed()) return false;
            if (child.IsKindOf(ZRCMD_FUNCTION)) list.Add(wxString::FromUTF8(GetInfoString(child).Chars()));
        } else {
            // Completion looks members up and never runs a call: a keystroke
            // must not start a calculation or change the project.
            if (object.find('(') != std::string::npos) return true;
            ZRCommandElt child = src.getChildElt(name.Chars(), true);
            if (Failed()) return false;
            List<ZRCommandElt> children;
            child.getChildList(children, true);
            if (Failed()) return false;
            for (int k = 1; k <= children.size(); ++k)
                list.Add(wxString::FromUTF8(GetInfoString(children[k]).Chars()));
        }
    }
    list.Sort();
    return true;
}

// ---------------------------------------------------------------- row clipboard

void RowClipboard::CopySelectedRows(wxGrid* grid)
{
    mCells.clear();
    mCols = 0;
    if (!grid) return;
    std::vector<int> rows;
    for (int r = 0; r < grid->GetNumberRows(); ++r)
        if (RowSelected(grid, r)) rows.push_back(r);
    if (rows.empty()) {
        TableError("You have not selected any rows!");
        return;
    }
    if (grid->IsCellEditControlEnabled()) grid->SaveEditControlValue();
    mCols = grid->GetNumberCols();
    for (int r : rows) {
        std::vector<wxString> row;
        for (int c = 0; c < mCols; ++c) row.push_back(grid->GetCellValue(r, c));
        mCells.push_back(row);
    }
}

void RowClipboard::PasteRows(MkGrid* grid, OptimiserNode* node)
{
    if (mCells.empty() && mCols == 0) {
        TableError("The clipboard is empty!");
        return;
    }
    if (!grid) return;
    if (grid->GetNumberCols() != mCols) {
        TableError("Paste areas are of different sizes!");
        return;
    }
    for (const std::vector<wxString>& row : mCells) {
        grid->AppendRows(1);
        const int r = grid->GetNumberRows() - 1;
        grid->SetCellEditor(r, 0, new CmdTextEditor(node));
        for (int c = 0; c < mCols; ++c) grid->SetCellValue(r, c, row[size_t(c)]);
    }
}

void RowClipboard::DeleteSelectedRows(wxGrid* grid)
{
    if (!grid) return;
    bool any = false;
    for (int r = grid->GetNumberRows() - 1; r >= 0; --r)
        if (RowSelected(grid, r)) {
            grid->wxGrid::DeleteRows(r, 1);
            any = true;
        }
    if (!any) TableError("You have not selected any rows!");
}

// ---------------------------------------------------------------- colours

wxColour getScheme(double lo, double hi, double value, bool maximise, double filter, int scheme)
{
    struct Stop {
        double pos;
        int r, g, b;
    };
    static const Stop s0[] = {{0, 0, 0, 255}, {0.5, 0, 255, 0}, {1, 255, 0, 0}};
    static const Stop s1[] = {{0, 0, 0, 100}, {0.33, 0, 0, 255}, {0.66, 0, 255, 255}, {1, 255, 255, 255}};
    const Stop* stops;
    int n;
    if (scheme == 0) {
        stops = s0;
        n = 3;
    } else if (scheme == 1) {
        stops = s1;
        n = 4;
    } else {
        CodeError("unknown colour scheme", "getScheme", 0);
        return wxColour(0, 0, 0);
    }
    double t = hi == lo ? 0.5 : (value - lo) / (hi - lo);
    if (!maximise) t = 1 - t;
    // A value outside the node's range (an infinite or undefined objective
    // among the points, or one drawn before the range took it in) takes the
    // nearer end's colour: carried on along the end segment, the components
    // left 0 to 255 and wrapped round, and a non-finite one had no colour.
    t = std::isnan(t) ? 0 : std::min(1.0, std::max(0.0, t));
    if (filter >= 1) {
        t = t >= 1 ? 1 : 0;
    } else if (filter >= 0) {
        const double g = 1 - (1 - filter) * (1 - filter);
        t = t > g ? (t - g) / (1 - g) : 0;
    }
    int k = 0;
    for (int j = 0; j + 1 < n && stops[j].pos < 1; ++j)
        if (stops[j].pos <= t && t <= stops[j + 1].pos) {
            k = j;
            break;
        }
    const double u = (t - stops[k].pos) / (stops[k + 1].pos - stops[k].pos);
    auto mix = [u](int a, int b) { return static_cast<unsigned char>(int((1 - u) * a + u * b)); };
    return wxColour(mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g), mix(stops[k].b, stops[k + 1].b));
}

wxColour CubeColour(int i, int base)
{
    const int n = int(std::pow(double(base), 1.0 / 3.0)) + 1;
    const int a = i % n, b = (i / n) % n, c = (i / (n * n)) % n;
    auto level = [n](int v) { return static_cast<unsigned char>(int(double(v) / n * 255)); };
    return wxColour(level(c), level(a), level(b));
}
