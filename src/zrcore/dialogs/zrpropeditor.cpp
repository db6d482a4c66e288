// The property grid: rows, type registry, metrics, scrolling, hit testing,
// expansion, selection, editing, keyboard and mouse, and painting.
#include "zrcore/dialogs/zrpropeditor.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/tipwin.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

// The grid looks at the answer of SEL_CHANGING and START_EDIT only: a veto of one of these stops
// the step. The other events are plain notices, and vetoing them has no effect.
wxDEFINE_EVENT(wxEVT_PROPEDITOR_SEL_CHANGING, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_SEL_CHANGED, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_SHOW_EDITOR, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_START_EDIT, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_CHANGED, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_END_EDIT, wxPropEditorEvent);
wxDEFINE_EVENT(wxEVT_PROPEDITOR_CLOSE, wxPropEditorEvent);

wxIMPLEMENT_DYNAMIC_CLASS(wxPropEditorEvent, wxCommandEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxPropEditor, wxControl);

namespace {

// Plain functions, so that the registry can hold them as pointers and make a handler only when a
// type is first needed.
wxPropCellDataTypeHandler* CreateStringHandler() { return new wxPropCellStringHandler; }
wxPropCellDataTypeHandler* CreateBoolHandler() { return new wxPropCellBoolHandler; }
wxPropCellDataTypeHandler* CreateIntegerHandler() { return new wxPropCellIntegerHandler; }
wxPropCellDataTypeHandler* CreateRealHandler() { return new wxPropCellRealHandler; }
wxPropCellDataTypeHandler* CreateChoiceHandler() { return new wxPropCellChoiceHandler; }
wxPropCellDataTypeHandler* CreateVoidHandler() { return new wxPropCellVoidHandler; }

// The frame pens, made at the first frame drawn and shared by every grid.
struct FramePens {
    // The order of the members matters: Pens() fills them by position.
    wxPen highlight, darkShadow, face, shadow;
};
const FramePens& Pens()
{
    // A local static is built at its first use, when the toolkit is running. A global would ask
    // for system colours and pens before that.
    static const FramePens pens{wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT), 0, wxPENSTYLE_SOLID),
                                wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW), 0, wxPENSTYLE_SOLID),
                                wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), 0, wxPENSTYLE_SOLID),
                                wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 0, wxPENSTYLE_SOLID)};
    return pens;
}

// Draws two nested one-pixel rings and shrinks r past both, so the caller gets back the area
// inside the frame: 100 x 18 becomes 96 x 14.
void DrawRaisedFrame(wxDC& dc, wxRect& r)
{
    const FramePens& p = Pens();
    // Outer ring first. In each pair the first pen draws the left and top sides, the second the
    // right and bottom ones.
    const wxPen* rings[2][2] = {{&p.highlight, &p.darkShadow}, {&p.face, &p.shadow}};
    for (auto& ring : rings) {
        const int x = r.x, y = r.y, w = r.width, h = r.height;
        dc.SetPen(*ring[0]);
        dc.DrawLine(x, y, x, y + h - 1);
        dc.DrawLine(x + 1, y, x + w - 1, y);
        dc.SetPen(*ring[1]);
        dc.DrawLine(x + w - 1, y, x + w - 1, y + h - 1);
        // DrawLine leaves out its end point, so ending at x + w paints up to x + w - 1. This line
        // also fills the bottom left corner, which the left side stops short of.
        dc.DrawLine(x, y + h - 1, x + w, y + h - 1);
        r.Deflate(1);
    }
}

}  // namespace

// ---------------------------------------------------------------- rows

wxPropEditorRow::wxPropEditorRow() : mValue(), mHeight(0) {}

// A row without a parent is a root: it is not displayed and its height is 0, whatever the caller
// passed.
wxPropEditorRow::wxPropEditorRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value, int style,
                                 const wxString& extra, int height)
    : mParent(parent), mName(name), mExtra(extra), mValue(value), mStyle(style), mHeight(parent ? height : 0)
{
    if (parent) {
        // The index is the number of children before this one is added: the third child gets 2.
        // GetPrev and GetNextSibling rely on it matching the place in mChildren.
        mIndex = int(parent->mChildren.size());
        // From here on the parent owns the row and deletes it.
        parent->mChildren.push_back(this);
    }
}

// A copy carries the row's own data, not its place in a tree.
wxPropEditorRow::wxPropEditorRow(const wxPropEditorRow& r)
    : mName(r.mName),
      mExtra(r.mExtra),
      mValue(r.mValue),
      mStyle(r.mStyle),
      mTip(r.mTip),
      mHeight(r.mHeight),
      mExpanded(r.mExpanded)
{}

// Like the copy constructor, this leaves parent, index and children alone, so the row stays where
// it is in its tree.
wxPropEditorRow& wxPropEditorRow::operator=(const wxPropEditorRow& r)
{
    if (this == &r) return *this;
    mName = r.mName;
    mExtra = r.mExtra;
    mValue = r.mValue;
    mStyle = r.mStyle;
    mTip = r.mTip;
    mHeight = r.mHeight;
    mExpanded = r.mExpanded;
    return *this;
}

wxPropEditorRow::~wxPropEditorRow()
{
    // Frees the whole subtree. A row does not take itself out of its parent's list, which is why
    // the grid deletes only the root.
    for (wxPropEditorRow* c : mChildren) delete c;
}

// Finds the lowest displayed row of this subtree. A collapsed or childless row returns itself, so
// on an empty grid the root comes back, and callers have to test for that.
wxPropEditorRow* wxPropEditorRow::GetLastChild()
{
    wxPropEditorRow* r = this;
    while (r->mExpanded && !r->mChildren.empty()) r = r->mChildren.back();
    return r;
}

// Gives the next displayed row outside this subtree, climbing as long as the ancestors are last
// children. With A holding A1 and A2, followed by B, the answer for A2 is B.
wxPropEditorRow* wxPropEditorRow::GetNextSibling() const
{
    const wxPropEditorRow* r = this;
    while (r->mParent) {
        const wxPropEditorRow* p = r->mParent;
        if (size_t(r->mIndex) + 1 < p->mChildren.size()) return p->mChildren[r->mIndex + 1];
        r = p;
    }
    return nullptr;
}

// Display order is parent first, then its children. Rows under a collapsed parent are stepped
// over, so walks with GetNext see displayed rows only.
wxPropEditorRow* wxPropEditorRow::GetNext() const
{
    if (mExpanded && !mChildren.empty()) return mChildren.front();
    return GetNextSibling();
}

wxPropEditorRow* wxPropEditorRow::GetPrev()
{
    if (!mParent) return nullptr;
    // Above a first child comes its parent, except at the top level, because the root is not a
    // displayed row.
    if (mIndex == 0) return mParent->IsRoot() ? nullptr : mParent;
    // The row above is the lowest displayed row under the previous sibling, which makes this the
    // reverse of GetNext.
    return mParent->mChildren[mIndex - 1]->GetLastChild();
}

void wxPropEditorRow::ResetPositions()
{
    mPosition = INVALID_POSITION;
    // Collapsed children are cleared too, or they would come back with stale positions when their
    // parent is expanded.
    for (wxPropEditorRow* c : mChildren) c->ResetPositions();
}

void wxPropEditorRow::ResetPositionsAfter()
{
    // GetNextSibling climbs out of finished subtrees, so this reaches every row below this one's
    // subtree, at any level.
    for (wxPropEditorRow* r = GetNextSibling(); r; r = r->GetNextSibling()) r->ResetPositions();
}

void wxPropEditorRow::Expand(bool expand)
{
    mExpanded = expand;
    // The row itself and its children keep their positions, as nothing above them moved. Only the
    // rows below shift.
    ResetPositionsAfter();
}

wxString wxPropEditorRow::GetDisplayName() const
{
    wxString s;
    // Two spaces for each level below the top one. An expanded top-level row "Size" shows as
    // "-Size", and its childless child "Width" as "  Width".
    for (const wxPropEditorRow* p = mParent; p && p->mParent; p = p->mParent) s += "  ";
    if (!mChildren.empty()) s += mExpanded ? "-" : "+";
    return s + mName;
}

// ---------------------------------------------------------------- events

wxPropEditorEvent::wxPropEditorEvent(wxPropEditor* grid, wxEventType type)
    : wxNotifyEvent(type, grid ? grid->GetId() : 0)
{
    SetEventObject(grid);
    // Events start out allowed, so only an explicit Veto says no.
    Allow();
}

wxPropEditorEvent::wxPropEditorEvent(const wxPropEditorEvent& e) : wxNotifyEvent(e), mRow(e.mRow)
{
    // The permission is carried over to the copy by hand, so a veto is not lost when the event is
    // cloned.
    if (e.IsAllowed())
        Allow();
    else
        Veto();
}

// ---------------------------------------------------------------- editor keys

// clang-format off
wxBEGIN_EVENT_TABLE(wxPropEditorEvtHandler, wxEvtHandler)
    EVT_KEY_DOWN(wxPropEditorEvtHandler::OnKeyDown)
    EVT_KILL_FOCUS(wxPropEditorEvtHandler::OnKillFocus)
wxEND_EVENT_TABLE()
    // clang-format on

    void wxPropEditorEvtHandler::OnKeyDown(wxKeyEvent& e)
{
    // While a window holds the mouse, as in a drag, keys must not end the edit.
    if (wxWindow::GetCapture()) {
        e.Skip();
        return;
    }
    switch (e.GetKeyCode()) {
        case WXK_TAB:
        case WXK_HOME:
        case WXK_END:
        case WXK_UP:
        case WXK_DOWN:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            // These keys leave the cell: the edit is committed first, and the same key then goes
            // to the grid, which moves the selection. When the input is refused, the key is
            // dropped and the edit stays open. Left and Right are not listed, so they move the
            // caret in a text.
            if (mGrid->EndEdit(false)) mGrid->GetEventHandler()->ProcessEvent(e);
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:  // the grid takes either Enter key as Return too
            // Commits without moving. Refused input leaves the edit open.
            mGrid->EndEdit(false);
            break;
        case WXK_ESCAPE:
            // Cancelling puts the row's stored value back into the control.
            mGrid->EndEdit(true);
            break;
        default:
            e.Skip();
    }
}

// ---------------------------------------------------------------- the grid

// clang-format off
wxBEGIN_EVENT_TABLE(wxPropEditor, wxControl)
    EVT_SIZE(wxPropEditor::OnSize)
    EVT_IDLE(wxPropEditor::OnIdle)
    EVT_PAINT(wxPropEditor::OnPaint)
    EVT_KEY_DOWN(wxPropEditor::OnKeyDown)
    EVT_LEAVE_WINDOW(wxPropEditor::OnMouseLeave)
    EVT_MOTION(wxPropEditor::OnMouseMove)
    EVT_LEFT_DOWN(wxPropEditor::OnMouseLeftDown)
    EVT_LEFT_UP(wxPropEditor::OnMouseLeftUp)
    EVT_LEFT_DCLICK(wxPropEditor::OnMouseLeftDClick)
    EVT_TIMER(wxID_ANY, wxPropEditor::OnToolTipTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    wxPropEditor::wxPropEditor()
{
    Init();
}

wxPropEditor::wxPropEditor(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    // Init comes first: the size and paint handlers use the root row and the column widths, and
    // Create can already bring such events.
    Init();
    Create(parent, id, pos, size, style);
}

bool wxPropEditor::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    // The vertical scroll bar needs the window to be made scrollable.
    const bool ok = wxControl::Create(parent, id, pos, size, style | wxWANTS_CHARS | wxVSCROLL, wxDefaultValidator,
                                      wxControlNameStr);
    if (ok && !mScroller) {
        mScroller = new wxScrollHelper(this);
        // The grid's own keys move the selection; the scroller must not.
        mScroller->DisableKeyboardScrolling();
    }
    return ok;
}

void wxPropEditor::Init()
{
    ResetData();
    mKeyHandler = nullptr;
    mLineHeight = mItemsPerPage = 0;
    mHasExtraColumn = false;
    mMarginX = 2;
    mMarginY = 1;
    mGridPen = wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 0, wxPENSTYLE_SOLID);
    mResizeCursor = wxCursor(wxCURSOR_SIZEWE);
    // Columns are 0 to 2, so 3 stands for no boundary. The mouse code tests for it.
    mResizeColumn = 3;
    mDragging = mOnBoundary = false;
    mTabNavigation = false;
    mTipWindow = nullptr;
    // Both timers report to OnToolTipTimer, which tells them apart by the timer's address.
    mTooltipTimer.SetOwner(this, wxWindow::NewControlId());
    mTipWatch.SetOwner(this, wxWindow::NewControlId());
    mScrollbarUpdatePending = mScrollbarShown = false;
    mScrollUnits = 0;
    // Registering stores only the name and its creator. The handler is made when a cell first
    // needs it.
    RegisterDataType("string", CreateStringHandler);
    RegisterDataType("bool", CreateBoolHandler);
    RegisterDataType("integer", CreateIntegerHandler);
    RegisterDataType("real", CreateRealHandler);
    RegisterDataType("choice", CreateChoiceHandler);
    RegisterDataType("none", CreateVoidHandler);
}

void wxPropEditor::ResetData()
{
    // Makes a new root without freeing an old one, so a caller with a filled grid must delete the
    // root first, as Clear does.
    mRoot = new wxPropEditorRow;
    mRowCount = 0;
    mHeightSum = 0;
    mSelection = mEditedRow = mHoverRow = nullptr;
    mEditorControl = nullptr;
    mEditingHandler = nullptr;
    // Clearing the grid therefore also puts the columns back to 100 pixels each.
    for (int& w : mColWidths) w = 100;
    // 0 means not measured yet.
    for (int& w : mAutoWidths) w = 0;
}

void wxPropEditor::Clear()
{
    // The tip of a row that goes goes with it.
    DropTip();
    // Before the rows go, the open control must be taken off the screen. The handlers and their
    // controls survive for the next rows.
    HideEditor();
    delete mRoot;
    ResetData();
}

wxPropEditor::~wxPropEditor()
{
    // The tip would clear its pointer in a grid that is gone.
    CloseTip();
    // This takes the key handler off the control, which has to happen before the key handler is
    // deleted below.
    HideEditor();
    delete mRoot;
    mRoot = nullptr;
    delete mKeyHandler;
    if (mScroller) {
        delete mScroller;  // pops its event handler from the grid
        mScroller = nullptr;
    }
    // Handlers own their editor controls, which are children of this window. They are deleted
    // here, before the base class destroys the remaining children, so no control is deleted twice.
    // Types never used have a null entry, which delete ignores.
    for (wxPropCellDataTypeHandler* h : mHandlers) delete h;
    mHandlers.clear();
}

// ---------------------------------------------------------------- columns

void wxPropEditor::GetColumnWidths(int* name, int* value, int* extra) const
{
    if (name) *name = mColWidths[0];
    if (value) *value = mColWidths[1];
    // A hidden extra column is reported as 0, although its width is kept.
    if (extra) *extra = mHasExtraColumn ? mColWidths[2] : 0;
}

void wxPropEditor::SetColumnWidths(int name, int value, int extra)
{
    const int w[3] = {name, value, extra};
    // -1 fits the column to its contents, any other number is taken as it is.
    for (int c = 0; c < 3; ++c) mColWidths[c] = w[c] == -1 ? GetMaxWidth(size_t(c)) : w[c];
    Refresh();
}

int wxPropEditor::GetTotalColWidth() const
{
    return mColWidths[0] + mColWidths[1] + (mHasExtraColumn ? mColWidths[2] : 0);
}

int wxPropEditor::GetMaxWidth(size_t column)
{
    if (column > 2) return 0;
    // Measuring visits every displayed row, so the result is kept until a row is added or a value
    // set.
    if (mAutoWidths[column]) return mAutoWidths[column];
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int widest = 0;
    for (wxPropEditorRow* r = mRoot->GetFirstChild(); r; r = r->GetNext()) {
        if (column == 1) {
            wxPropCellDataTypeHandler* h = GetHandler(r);
            if (h) widest = std::max(widest, h->GetWidth(r->GetValue(), dc));
            // The handler has already measured the value, so the text measuring below is for names
            // and extras only.
            continue;
        }
        const wxString text = column == 0 ? r->GetDisplayName() : r->GetExtra();
        // A subheader is drawn across the whole row and so puts no demand on a single column.
        if (text.empty() || r->IsSubheader()) continue;
        if (r->IsHeader()) {
            const wxFont old = dc.GetFont();
            // DrawRow writes headers in bold, which is wider, so they are measured in bold.
            dc.SetFont(old.Bold());
            widest = std::max(widest, dc.GetTextExtent(text).GetWidth());
            dc.SetFont(old);
        } else {
            widest = std::max(widest, dc.GetTextExtent(text).GetWidth());
        }
    }
    // Adds 15 pixels to the widest text: 60 becomes 75. It also keeps the cached width of an empty
    // column away from 0, which would mean not measured.
    mAutoWidths[column] = widest + 15;
    return mAutoWidths[column];
}

// Stretches or shrinks the last column so that the columns fill the window. With two columns, the
// first 100 wide, a 400-pixel client area gives the second one 300.
void wxPropEditor::UpdateLastColWidth()
{
    const wxSize client = GetClientSize();
    const int last = LastColumn();
    int room = client.GetWidth();
    for (int c = 0; c < last; ++c) room -= mColWidths[c];
    // When the other columns leave no room, the old width stays, so the last column does not get a
    // width of zero or less here.
    if (room <= 0 || room == mColWidths[last]) return;
    // The old right edge must be taken before the width changes, to repaint the strip where the
    // rows used to end.
    const int oldRight = GetTotalColWidth();
    RefreshRect(wxRect(oldRight - 4, 0, mColWidths[last], client.GetHeight()));
    mColWidths[last] = room;
}

// ---------------------------------------------------------------- types

void wxPropEditor::RegisterDataType(const wxString& name, wxPropCellDataTypeHandler* (*creator)())
{
    // Binary search for the first name not below the new one. The names are kept sorted, and
    // names, creators and handlers are parallel arrays that must change together.
    size_t lo = 0, hi = mTypeNames.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (mTypeNames[mid].Cmp(name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < mTypeNames.size() && mTypeNames[lo] == name) {
        // The old instance owns its editor control: take it off the screen
        // before it goes.
        if (mHandlers[lo] && mHandlers[lo] == mEditingHandler) HideEditor();
        // The heights are filed under the handler's address, which a later handler could be given
        // again.
        mMeasured.erase(mHandlers[lo]);
        delete mHandlers[lo];
        // The null entry makes the next lookup call the new creator.
        mHandlers[lo] = nullptr;
        mCreators[lo] = creator;
        return;
    }
    // All three arrays get their entry at the same place, which keeps them sorted and in step.
    mTypeNames.Insert(name, lo);
    mCreators.insert(mCreators.begin() + long(lo), creator);
    mHandlers.insert(mHandlers.begin() + long(lo), nullptr);
}

wxPropCellDataTypeHandler* wxPropEditor::GetHandlerByName(const wxString& name)
{
    size_t lo = 0, hi = mTypeNames.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (mTypeNames[mid].Cmp(name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // An unknown name gives null, so callers must check.
    if (lo >= mTypeNames.size() || mTypeNames[lo] != name) return nullptr;
    // One handler per type is made at its first use and then shared by all cells of the type.
    if (!mHandlers[lo] && mCreators[lo]) mHandlers[lo] = mCreators[lo]();
    return mHandlers[lo];
}

wxPropCellDataTypeHandler* wxPropEditor::GetHandler(wxPropEditorRow* row)
{
    // The type is the name of the row's value, so a row given a value of another type changes its
    // handler with it.
    return row ? GetHandlerByName(row->GetValue().GetName()) : nullptr;
}

// ---------------------------------------------------------------- rows

wxPropEditorRow* wxPropEditor::DoAddRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value,
                                        int style, const wxString& extra, int height)
{
    // A value of an unregistered type adds no row.
    if (mTypeNames.Index(value.GetName(), true) == wxNOT_FOUND) return nullptr;
    if (!parent) parent = mRoot;
    // -1 asks for the height the type's editor needs. A spacer passes its own height and skips the
    // measuring.
    if (height == -1) {
        const int lh = GetLineHeight();
        wxPropCellDataTypeHandler* h = GetHandlerByName(value.GetName());
        if (!h) return nullptr;
        auto m = mMeasured.find(h);
        // A measured height holds only for the line height and font it was taken with. SetFont
        // raises the generation and so outdates them all.
        if (m != mMeasured.end() && m->second.lineHeight == lh && m->second.fontGeneration == mFontGeneration) {
            height = m->second.height;
        } else if (h == mEditingHandler && mEditorControl) {
            // The control is open over the selection: refilling it would
            // throw away what the user is typing.
            height = lh;
        } else {
            // The real editor is used as the measure: it is made one line high, and if it insists
            // on being taller, the row follows. With lines of 18, a control that ends up 22 high
            // gives rows of 22.
            wxControl* c = h->GetEditor(value, this);
            if (!c) return nullptr;
            if (c != mEditorControl) {
                // A new window is visible by default and would otherwise show up in the grid.
                c->Hide();
                c->SetFont(GetFont());
                c->SetSize(100, lh);
            }
            height = std::max(lh, c->GetSize().GetHeight());
            mMeasured[h] = Measured{lh, mFontGeneration, height};
        }
    }
    // The constructor hangs the row into the parent's list, which then owns it.
    wxPropEditorRow* row = new wxPropEditorRow(parent, name, value, style, extra, height);
    // Rows shown after the new one move down by its height.
    row->ResetPositionsAfter();
    // Only noted here and done at the next idle time or when a row must be made visible, so adding
    // many rows updates the scroll bar once.
    mScrollbarUpdatePending = true;
    ++mRowCount;
    mHeightSum += height;
    // The fitted widths were measured without this row.
    for (int& w : mAutoWidths) w = 0;
    return row;
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value,
                                      const wxString& extra)
{
    return DoAddRow(parent, name, value, 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, const wxString& value,
                                      const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, const char* value,
                                      const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, long value, const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, int value, const wxString& extra)
{
    // The cast picks the integer constructor. A plain int would fit long, double and bool equally
    // well and not compile.
    return DoAddRow(parent, name, wxPropCellValue(long(value)), 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, double value,
                                      const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddRow(wxPropEditorRow* parent, const wxString& name, const wxArrayString& value,
                                      const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

// A bool handed to AddRow would be promoted to int and make an integer row, so bool cells need
// this separate name.
wxPropEditorRow* wxPropEditor::AddRowBool(wxPropEditorRow* parent, const wxString& name, bool value,
                                          const wxString& extra)
{
    return DoAddRow(parent, name, wxPropCellValue(value), 0, extra, -1);
}

// Headers go directly under the root. The next rows are not put under them unless the caller
// passes the returned row as parent.
wxPropEditorRow* wxPropEditor::AddHeader(const wxString& name, const wxString& value, const wxString& extra)
{
    return DoAddRow(mRoot, name, wxPropCellValue(value), wxPropEditorRow::STYLE_HEADER, extra, -1);
}

wxPropEditorRow* wxPropEditor::AddSubheader(const wxString& name)
{
    return DoAddRow(mRoot, name, wxPropCellValue(wxString()), wxPropEditorRow::STYLE_SUBHEADER, wxEmptyString, -1);
}

void wxPropEditor::AddSpacer(int height)
{
    // A third of a line by default: 18 gives 6.
    if (height == -1) height = GetLineHeight() / 3;
    // A spacer holds a null pointer of type "none", since each row needs a value of a registered
    // type.
    DoAddRow(mRoot, wxEmptyString, wxPropCellValue(nullptr, "none"), wxPropEditorRow::STYLE_SPACER, wxEmptyString,
             height);
}

wxString wxPropEditor::GetRowName(wxPropEditorRow* row) const { return row ? row->GetName() : wxString(); }
wxPropCellValue wxPropEditor::GetRowValue(wxPropEditorRow* row) const
{
    // No row gives an empty string value, so callers can read the result without a check.
    return row ? row->GetValue() : wxPropCellValue(wxString());
}
wxString wxPropEditor::GetRowExtra(wxPropEditorRow* row) const { return row ? row->GetExtra() : wxString(); }
wxString wxPropEditor::GetRowTooltip(wxPropEditorRow* row) const { return row ? row->GetTip() : wxString(); }
bool wxPropEditor::IsReadOnly(wxPropEditorRow* row) const { return row && row->IsReadOnly(); }

void wxPropEditor::SetRowName(wxPropEditorRow* row, const wxString& name)
{
    if (!row) return;
    row->SetName(name);
    RefreshRow(row);
}

void wxPropEditor::SetRowValue(wxPropEditorRow* row, const wxPropCellValue& value)
{
    if (!row) return;
    // The value brings its type name along, so the row may get another handler. Its height stays
    // as measured when the row was added.
    row->SetValue(value);
    for (int& w : mAutoWidths) w = 0;  // measured for the old value
    RefreshRow(row);
}

void wxPropEditor::SetRowExtra(wxPropEditorRow* row, const wxString& extra)
{
    if (!row) return;
    row->SetExtra(extra);
    RefreshRow(row);
}

void wxPropEditor::SetRowTooltip(wxPropEditorRow* row, const wxString& tip)
{
    if (row) row->SetTip(tip);
}

void wxPropEditor::SetReadOnly(wxPropEditorRow* row, bool readOnly)
{
    // Only ordinary rows, style 0 or 1, can switch. Headers, subheaders and spacers keep their
    // style, which the same field holds.
    if (!row || (row->GetStyle() != 0 && row->GetStyle() != 1)) return;
    row->SetStyle(readOnly ? 1 : 0);
    RefreshRow(row);
}

// ---------------------------------------------------------------- metrics

void wxPropEditor::ComputeLineMetrics()
{
    // At least 18 pixels: a character height of 13 with margins of 1 makes 15 and is raised to 18,
    // while 20 gives 22.
    const int lh = std::max(18, GetCharHeight() + 2 * mMarginY);
    if (lh != mLineHeight) {
        // The cached row positions are dropped with the old line height and computed again on
        // demand.
        mRoot->ResetPositions();
        mLineHeight = lh;
    }
    // Counts whole lines only: a height of 100 with lines of 18 gives 5.
    mItemsPerPage = GetClientSize().GetHeight() / mLineHeight;
}

int wxPropEditor::GetLineHeight()
{
    // 0 means never computed. Later changes of font, margins or size recompute the metrics
    // themselves.
    if (mLineHeight == 0) ComputeLineMetrics();
    return mLineHeight;
}

void wxPropEditor::SetMargins(int x, int y)
{
    mMarginX = x;
    mMarginY = y;
    ComputeLineMetrics();
    Refresh();
}

int wxPropEditor::CalcItemsPerPage()
{
    ComputeLineMetrics();
    return mItemsPerPage;
}

int wxPropEditor::GetItemsPerPage()
{
    if (mItemsPerPage == 0) ComputeLineMetrics();
    return mItemsPerPage;
}

bool wxPropEditor::SetFont(const wxFont& font)
{
    if (!wxControl::SetFont(font)) return false;
    // Outdates every measured editor height, so rows added from now on are measured in the new
    // font.
    ++mFontGeneration;
    ComputeLineMetrics();
    Refresh();
    mScrollbarUpdatePending = true;
    return true;
}

// The height counts every row added, also those under a collapsed parent.
wxSize wxPropEditor::DoGetBestSize() const { return wxSize(GetTotalColWidth(), mHeightSum + 4); }

// Walks back to the nearest row with a known position and caches every
// position on the way forward (iteratively: a long list must not recurse).
int wxPropEditor::GetLogicalRowY(wxPropEditorRow* row)
{
    if (!row) return -1;
    if (row->HasPosition()) return row->GetPosition();
    // The root takes no space, so it sits at the top.
    if (row->IsRoot()) return 0;
    std::vector<wxPropEditorRow*> chain;
    wxPropEditorRow* r = row;
    int y = 0;
    // Gathers the rows without a position, from this one upwards, until one is known or the top is
    // reached.
    while (r && !r->HasPosition()) {
        chain.push_back(r);
        r = r->GetPrev();
    }
    // Starts just below the known row, or at 0 if there was none. With rows of 18 and the first
    // known at 0, asking for the fourth gives the rows between 18 and 36 and the fourth itself 54.
    if (r) y = r->GetPosition() + r->GetHeight();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->SetPosition(y);
        y += (*it)->GetHeight();
    }
    return row->GetPosition();
}

wxRect wxPropEditor::GetLogicalRowRect(wxPropEditorRow* row)
{
    if (!row) return wxRect();
    return wxRect(0, GetLogicalRowY(row), GetTotalColWidth(), row->GetHeight());
}

wxRect wxPropEditor::GetRowRect(wxPropEditorRow* row)
{
    wxRect r = GetLogicalRowRect(row);
    if (row && mScroller) {
        int x = 0, y = 0;
        // Turns the position in the whole list into one in the window: 90, scrolled down by two
        // lines of 18, becomes 54.
        mScroller->CalcScrolledPosition(0, r.y, &x, &y);
        r.y = y;
    }
    return r;
}

int wxPropEditor::GetTotalHeight()
{
    wxPropEditorRow* last = mRoot->GetLastChild();
    // The root comes back when there are no rows.
    if (last == mRoot) return 0;
    return GetLogicalRowY(last) + last->GetHeight();
}

void wxPropEditor::RefreshRow(wxPropEditorRow* row)
{
    if (row) RefreshRect(GetRowRect(row), true);
}

void wxPropEditor::UpdateScrollbars()
{
    const int lh = GetLineHeight();
    const int ch = GetClientSize().GetHeight();
    const bool needed = ch < GetTotalHeight();
    int units = 0;
    // The scroll range is in lines, with one more when the last line fits only in part. For 30
    // rows and a height of 100 with lines of 18, 100 % 18 is 10, so it is 31.
    if (needed) units = int(mRowCount) + (ch % lh != 0 ? 1 : 0);
    // Leaves the scroller alone when nothing changed: showing or hiding a bar can resize the
    // client area and bring the next OnSize.
    if (needed == mScrollbarShown && (!needed || units == mScrollUnits)) return;
    if (mScroller) {
        int vx = 0, vy = 0;
        mScroller->GetViewStart(&vx, &vy);
        // Passes the current line as the start, so the view does not jump to the top. A range of 0
        // removes the bar.
        mScroller->SetScrollbars(0, lh, 0, units, 0, vy);
    }
    mScrollbarShown = needed;
    mScrollUnits = units;
}

void wxPropEditor::UpdateScrollbarsIfNeeded()
{
    if (!mScrollbarUpdatePending) return;
    mScrollbarUpdatePending = false;
    UpdateScrollbars();
}

void wxPropEditor::EnsureVisible(wxPropEditorRow* row)
{
    // The bar must be up to date first, or a row just added could lie outside the scroll range.
    UpdateScrollbarsIfNeeded();
    if (!row || !mScrollbarShown || !mScroller) return;
    const int lh = GetLineHeight();
    const int line = GetLogicalRowY(row) / lh;
    int vx = 0, vy = 0;
    mScroller->GetViewStart(&vx, &vy);
    const int lastFull = vy + GetClientSize().GetHeight() / lh - 1;
    if (line < vy)
        mScroller->Scroll(-1, line);
    else if (line > lastFull)
        mScroller->Scroll(-1, vy + line - lastFull);
}

wxPropEditorRow* wxPropEditor::HitTestRow(const wxPoint& point)
{
    // To the right of the last column there is no row, even at the height of one.
    if (point.x < 0 || point.x > GetTotalColWidth()) return nullptr;
    int y = point.y;
    if (mScroller) {
        int x = 0;
        // The mouse gives window coordinates, but the rows are added up from the top of the list.
        mScroller->CalcUnscrolledPosition(0, point.y, &x, &y);
    }
    if (y < 0) return nullptr;
    int top = 0;
    for (wxPropEditorRow* r = mRoot->GetFirstChild(); r; r = r->GetNext()) {
        if (y >= top && y < top + r->GetHeight()) return r;
        top += r->GetHeight();
        if (top > y) break;
    }
    return nullptr;
}

// Takes positions in the whole list, not in the window. The range runs from first up to but not
// including stop, and a null stop means up to the last row.
void wxPropEditor::HitTestRowRange(int y1, int y2, wxPropEditorRow** first, wxPropEditorRow** stop)
{
    if (!first) return;
    *first = nullptr;
    if (stop) *stop = nullptr;
    int top = 0;
    wxPropEditorRow* r = mRoot->GetFirstChild();
    for (; r; r = r->GetNext()) {
        if (y1 >= top && y1 < top + r->GetHeight()) break;
        top += r->GetHeight();
    }
    *first = r;
    if (!stop || !r) return;
    top += r->GetHeight();
    for (wxPropEditorRow* s = r->GetNext(); s; s = s->GetNext()) {
        if (y2 >= top && y2 < top + s->GetHeight()) {
            *stop = s->GetNext();
            return;
        }
        top += s->GetHeight();
    }
}

// ---------------------------------------------------------------- expansion

bool wxPropEditor::DoExpandRow(wxPropEditorRow* row, bool expand)
{
    // No change gives false, which lets the key handler pass the key on.
    if (!row || row->IsExpanded() == expand) return false;
    row->Expand(expand);
    mScrollbarUpdatePending = true;
    const wxRect r = GetRowRect(row);
    // The row itself is repainted for its sign, and all below because it moves. The maximum guards
    // against a row that lies below the window.
    RefreshRect(wxRect(0, r.y, GetTotalColWidth(), std::max(0, GetClientSize().GetHeight() - r.y)), true);
    return true;
}

bool wxPropEditor::ExpandRow(wxPropEditorRow* row) { return HasChildren(row) && DoExpandRow(row, true); }
bool wxPropEditor::CollapseRow(wxPropEditorRow* row) { return HasChildren(row) && DoExpandRow(row, false); }
bool wxPropEditor::ToggleRow(wxPropEditorRow* row) { return HasChildren(row) && DoExpandRow(row, !row->IsExpanded()); }

// ---------------------------------------------------------------- events out

bool wxPropEditor::SendEvent(const wxEventType& type, wxPropEditorRow* row)
{
    wxPropEditorEvent e(this, type);
    e.SetRow(row);
    const bool processed = GetEventHandler()->ProcessEvent(e);
    // An event nobody handles counts as permission. ProcessEvent also reports a skipped event as
    // unhandled, so a handler that vetoes must not skip the event as well.
    return !processed || e.IsAllowed();
}

// Reports the row being edited, so it has to run before mEditedRow is cleared.
void wxPropEditor::NotifyChanged() { SendEvent(wxEVT_PROPEDITOR_CHANGED, mEditedRow); }

// ---------------------------------------------------------------- selection

bool wxPropEditor::GetSelectionName(wxString& out) const
{
    if (!mSelection) return false;
    out = mSelection->GetName();
    return true;
}

// The open edit is committed before anything moves: input the handler
// refuses keeps the old selection and the edit, and the owner hears nothing.
bool wxPropEditor::SelectItem(wxPropEditorRow* row)
{
    if (!row || !row->IsSelectable()) return false;
    if (row == mSelection) return true;
    if (mEditedRow && !EndEdit(false)) return false;
    // A veto keeps the old selection but still returns true. SetSelection then opens the editor on
    // the old row again, whose edit has been committed above.
    if (!SendEvent(wxEVT_PROPEDITOR_SEL_CHANGING, row)) return true;
    wxPropEditorRow* old = mSelection;
    mSelection = row;
    // Scrolls first, since the rectangles refreshed next depend on the scroll position.
    EnsureVisible(row);
    if (old) RefreshRow(old);
    RefreshRow(row);
    HideEditor();
    SendEvent(wxEVT_PROPEDITOR_SEL_CHANGED, mSelection);
    return true;
}

void wxPropEditor::SetSelection(wxPropEditorRow* row)
{
    if (!SelectItem(row)) return;
    ShowEditor();
    // Without this style the editor is shown but does not take the focus.
    if (HasFlag(wxPE_EDIT_ON_SELECT)) StartEdit();
}

void wxPropEditor::DropSelection()
{
    if (!mSelection) return;
    // Nothing is committed here: text typed but not accepted is lost, and no event is sent.
    HideEditor();
    mEditedRow = nullptr;
    wxPropEditorRow* old = mSelection;
    mSelection = nullptr;
    RefreshRow(old);
}

void wxPropEditor::UnsetSelection() { DropSelection(); }

void wxPropEditor::CancelEditInProgress()
{
    if (mEditedRow && mEditingHandler) {
        wxPropEditorRow* edited = mEditedRow;
        // Fills the control from the row again, which drops the typed input.
        mEditingHandler->GetEditor(edited->GetValue(), this);
        if (mEditedRow == edited) SendEvent(wxEVT_PROPEDITOR_END_EDIT, edited);
    }
    mEditedRow = nullptr;
    SetFocus();
}

void wxPropEditor::SelectItemByPos(const wxPoint& point)
{
    wxPropEditorRow* row = HitTestRow(point);
    if (row) {
        if (SelectItem(row)) return;
        // Reached when the row cannot be selected or the open input was refused. The edit is
        // dropped, and the stored value stays.
        CancelEditInProgress();
        return;
    }
    // A click beside the rows commits the open edit if its input is valid, otherwise restores the
    // stored value, and then clears the selection in both cases.
    if (mEditedRow && mEditingHandler) {
        wxPropEditorRow* edited = mEditedRow;
        if (mEditingHandler->AcceptChanges(&edited->GetValue()))
            NotifyChanged();
        else
            mEditingHandler->GetEditor(edited->GetValue(), this);
        if (mEditedRow == edited) SendEvent(wxEVT_PROPEDITOR_END_EDIT, edited);
        RefreshRow(edited);
    }
    mEditedRow = nullptr;
    SetFocus();
    DropSelection();
}

// ---------------------------------------------------------------- editor

void wxPropEditor::ShowEditor()
{
    if (!mSelection) return;
    // One control at a time: the previous one (perhaps of another type,
    // left over from a refused edit) goes first.
    HideEditor();
    SendEvent(wxEVT_PROPEDITOR_SHOW_EDITOR, mSelection);
    // The SHOW_EDITOR handler may have cleared the selection.
    if (!mSelection) return;
    // Looked up only after the event, so a value set by the event's handler gets the editor of its
    // new type.
    mEditingHandler = GetHandler(mSelection);
    if (!mEditingHandler) return;
    wxControl* control = mEditingHandler->GetEditor(mSelection->GetValue(), this);
    if (!control) {
        mEditingHandler = nullptr;
        return;
    }
    mEditorControl = control;
    // Set at each showing, because the control is shared by all rows of the type and still has the
    // state of the last one.
    mEditingHandler->MakeReadonly(control, mSelection->IsReadOnly());
    if (!mKeyHandler) mKeyHandler = new wxPropEditorEvtHandler(this, control);
    // The handler must not be pushed twice, as that would link it to itself in the control's
    // chain.
    if (control->GetEventHandler() != mKeyHandler) control->PushEventHandler(mKeyHandler);
    wxRect rect = GetRowRect(mSelection);
    rect.x = mColWidths[0];
    rect.width = mColWidths[1];
    // The cell is painted at once, before the control lies over it.
    RefreshRect(rect, true);
    Update();
    rect.Deflate(mMarginX, mMarginY);
    // A text control has no border of its own here and gets one more pixel on the left and top.
    // For a cell at x 100, 120 wide and 18 high, with margins 2 and 1, the control starts at x 103
    // and is 115 x 15.
    if (dynamic_cast<wxTextCtrl*>(control)) {
        rect.x += 1;
        rect.y += 1;
        rect.width -= 1;
        rect.height -= 1;
    }
    control->SetFont(GetFont());
    control->SetSize(rect, wxSIZE_AUTO);
    const wxSize got = control->GetSize();
    // Some controls refuse to become that small. They get the margins back and use nearly the
    // whole cell.
    if (got.GetHeight() > rect.height || got.GetWidth() > rect.width) {
        rect.Inflate(mMarginX, mMarginY);
        control->SetSize(rect, wxSIZE_AUTO);
    }
    control->Show();
}

void wxPropEditor::HideEditor()
{
    if (!mEditingHandler) return;
    if (mEditorControl) {
        // Pops only the grid's own handler, and false keeps it alive, as the same object serves
        // every editor.
        if (mKeyHandler && mEditorControl->GetEventHandler() == mKeyHandler) mEditorControl->PopEventHandler(false);
        mEditorControl->Hide();
        // The control is just hidden. Its type handler owns it and shows it again for the next
        // cell.
        mEditorControl = nullptr;
    }
    mEditingHandler = nullptr;
}

bool wxPropEditor::StartEdit()
{
    // An editor must already be shown, so ShowEditor has to come first.
    if (!mEditorControl || !mEditorControl->IsShown()) return false;
    if (!SendEvent(wxEVT_PROPEDITOR_START_EDIT, mSelection)) return false;
    // This is what marks an edit as open. EndEdit commits nothing without it, even with a control
    // on the screen.
    mEditedRow = mSelection;
    mEditorControl->SetFocus();
    return true;
}

bool wxPropEditor::EndEdit(bool cancel)
{
    if (mEditingHandler && mEditedRow) {
        wxPropEditorRow* edited = mEditedRow;
        if (cancel) {
            mEditingHandler->GetEditor(edited->GetValue(), this);
        } else {
            // Refused input changes nothing: the edit stays open and the focus stays in the
            // control.
            if (!mEditingHandler->AcceptChanges(&edited->GetValue())) return false;
            NotifyChanged();
            RefreshRow(edited);
        }
        // A CHANGED handler that cleared the selection has already ended this edit, and then no
        // END_EDIT follows.
        if (mEditedRow == edited) SendEvent(wxEVT_PROPEDITOR_END_EDIT, edited);
    }
    mEditedRow = nullptr;
    SetFocus();
    // Having no open edit also counts as success.
    return true;
}

// ---------------------------------------------------------------- keys

void wxPropEditor::Move(int steps, bool down, bool fromEnd)
{
    wxPropEditorRow* row = nullptr;
    if (fromEnd) {
        // An empty root would return itself as the last row, hence the test for children.
        row = down ? (mRoot->HasChildren() ? mRoot->GetLastChild() : nullptr) : mRoot->GetFirstChild();
    } else {
        row = mSelection;
        if (!row) row = down ? mRoot->GetFirstChild() : (mRoot->HasChildren() ? mRoot->GetLastChild() : nullptr);
        for (int i = 0; row && i < steps; ++i) {
            wxPropEditorRow* n = down ? row->GetNext() : row->GetPrev();
            // Stops at the first or last row, so a page step near the end goes as far as it can.
            if (!n) break;
            row = n;
        }
    }
    if (!row) return;
    // Done before unselectable rows are skipped, so Home also brings a header at the top into
    // view.
    EnsureVisible(row);
    while (row && !row->IsSelectable()) {
        wxPropEditorRow* n = down ? row->GetNext() : row->GetPrev();
        if (!n && !down) {
            // Nothing selectable above: search down from the first row.
            down = true;
            // The direction is turned only once. If nothing is selectable further down either, the
            // walk ends with no row and the selection stays.
            n = mRoot->GetFirstChild();
        }
        row = n;
    }
    if (!row) return;
    SetSelection(row);
    StartEdit();
}

void wxPropEditor::OnKeyDown(wxKeyEvent& e)
{
    // During a column resize only Escape acts, and it restores the old width.
    if (mDragging) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            EndColumnResize(true);
        else
            e.Skip();
        return;
    }
    if (!mRoot->HasChildren()) {
        e.Skip();
        return;
    }
    const int key = e.GetKeyCode();
    switch (key) {
        case WXK_TAB:
            // With tab navigation Tab moves down and Shift+Tab up. Otherwise Tab enters the
            // editor, and if that fails the key goes on to the usual handling.
            if (mTabNavigation)
                Move(1, !e.ShiftDown(), false);
            else if (!StartEdit())
                e.Skip();
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (!StartEdit()) e.Skip();
            break;
        case WXK_ESCAPE:
            // The first Escape clears the selection, and only the next one reports CLOSE to the
            // owner.
            if (mSelection) {
                UnsetSelection();
            } else {
                SendEvent(wxEVT_PROPEDITOR_CLOSE, nullptr);
                e.Skip();
            }
            break;
        case WXK_LEFT:
        case WXK_UP:
            Move(1, false, false);
            break;
        case WXK_RIGHT:
        case WXK_DOWN:
            Move(1, true, false);
            break;
        case WXK_PAGEUP:
            Move(GetItemsPerPage(), false, false);
            break;
        case WXK_PAGEDOWN:
            Move(GetItemsPerPage(), true, false);
            break;
        case WXK_HOME:
            // The step count is not used when starting from an end.
            Move(0, false, true);
            break;
        case WXK_END:
            Move(0, true, true);
            break;
        case '*':
        case WXK_NUMPAD_MULTIPLY:
            // Pass the key on when the selected row has nothing to toggle.
            if (!ToggleRow(mSelection)) e.Skip();
            break;
        case '+':
        case WXK_NUMPAD_ADD:
            if (!ExpandRow(mSelection)) e.Skip();
            break;
        case '-':
        case WXK_NUMPAD_SUBTRACT:
            if (!CollapseRow(mSelection)) e.Skip();
            break;
        default:
            e.Skip();
    }
}

// ---------------------------------------------------------------- mouse

void wxPropEditor::OnMouseLeftDown(wxMouseEvent& e)
{
    mTooltipTimer.Stop();
    // With the mouse captured, the grid still hears of moves and of the button's release outside
    // its window.
    if (!HasCapture()) CaptureMouse();
    if (!mOnBoundary) {
        SelectItemByPos(e.GetPosition());
        return;
    }
    // The open editor would not follow the moving boundary, so it goes before the resize starts.
    DropSelection();
    mDragging = true;
    // Kept so that Escape can restore it.
    mWidthAtDragStart = mColWidths[mResizeColumn];
}

void wxPropEditor::OnMouseLeftUp(wxMouseEvent&)
{
    if (!mDragging) {
        // The editor opens when the button is released, not when it is pressed, so dragging over
        // the rows only moves the selection.
        if (mSelection && mSelection != mEditedRow) {
            ShowEditor();
            StartEdit();
        }
    } else if (mResizeColumn != 3) {
        EndColumnResize(false);
    }
    // Ending a resize may already have released the mouse, and releasing it twice is an error in
    // wxWidgets.
    if (HasCapture()) ReleaseMouse();
}

void wxPropEditor::OnMouseLeftDClick(wxMouseEvent&)
{
    // A row with children toggles on a double click instead of being edited.
    if (mSelection && mSelection->HasChildren()) {
        ToggleRow(mSelection);
        return;
    }
    if (mEditorControl && mEditorControl->IsShown() && SendEvent(wxEVT_PROPEDITOR_START_EDIT, mSelection)) {
        mEditedRow = mSelection;
        mEditorControl->SetFocus();
    }
}

void wxPropEditor::OnMouseMove(wxMouseEvent& e)
{
    const wxPoint p = e.GetPosition();
    // Motion events can arrive without any movement. DropTip sets both to -1 so that the next one
    // counts in any case.
    if (p.x == mLastMouseX && p.y == mLastMouseY) return;
    mLastMouseX = p.x;
    mLastMouseY = p.y;
    if (HasCapture())
        ProcessMouseDrag(p);
    else
        ProcessMouseMove(p);
}

void wxPropEditor::OnMouseLeave(wxMouseEvent& e)
{
    mTooltipTimer.Stop();
    // The pointer left the grid (not for the tip over its row): the tip
    // goes, and coming back to the row shows it again.
    if (!mTipWindow || !TipMayStay()) DropTip();
    e.Skip();
}

void wxPropEditor::CloseTip()
{
    // Also stops a tip that is still waiting to appear.
    mTooltipTimer.Stop();
    mTipWatch.Stop();
    if (!mTipWindow) return;
    // A tip window clears the pointer it was given when it is destroyed, which can be later.
    // Cutting the link first keeps an old tip from clearing the pointer to a new one.
    mTipWindow->SetTipWindowPtr(nullptr);
    mTipWindow->Close();
    mTipWindow = nullptr;
}

void wxPropEditor::DropTip()
{
    CloseTip();
    // The next motion over a row, even the same one, starts its tip anew.
    mHoverRow = nullptr;
    mLastMouseX = mLastMouseY = -1;
}

bool wxPropEditor::TipMayStay() const
{
    if (!mHoverRow || !IsShownOnScreen()) return false;
    // The cast is needed because asking for a row's rectangle caches its position.
    wxRect bounds = const_cast<wxPropEditor*>(this)->GetRowRect(mHoverRow);
    bounds.SetPosition(ClientToScreen(bounds.GetPosition()));
    return bounds.Contains(wxGetMousePosition());
}

void wxPropEditor::ProcessMouseMove(const wxPoint& point)
{
    wxPropEditorRow* row = HitTestRow(point);
    bool on = false;
    // Columns are resized only on a header row, and only with the style set.
    if (row && row->IsHeader() && HasFlag(wxPE_COLUMN_RESIZE)) {
        const int b0 = mColWidths[0];
        // Up to 4 pixels on either side count: for a boundary at 100, x from 96 to 104.
        if (std::abs(point.x - b0) < 5) {
            on = true;
            mResizeColumn = 0;
        }
        if (mHasExtraColumn && std::abs(point.x - (b0 + mColWidths[1])) < 5) {
            on = true;
            mResizeColumn = 1;
        }
    }
    if (!on) mResizeColumn = 3;
    // The cursor is set only when the state changes, not at each move.
    if (on != mOnBoundary) {
        mOnBoundary = on;
        SetCursor(on ? mResizeCursor : *wxSTANDARD_CURSOR);
    }
    // Tooltips.  A tip that closed itself (the pointer left its bounds
    // unseen by the grid, or a click dismissed it) leaves its watch
    // running: the row counts as left, and its tip starts anew.
    if (row == mHoverRow && !(mHoverRow && !mTipWindow && mTipWatch.IsRunning())) return;
    if (mHoverRow) CloseTip();
    // No tips while the grid's window is inactive. The row then counts as not hovered, so a later
    // move tries again.
    mHoverRow = IsTopLevelActive() ? row : nullptr;
    // The tip appears after half a second on the same row, and only if the row has a text.
    if (mHoverRow && !mHoverRow->GetTip().empty()) mTooltipTimer.Start(500, wxTIMER_ONE_SHOT);
}

bool wxPropEditor::IsTopLevelActive() const
{
    wxWindow* active = wxGetActiveWindow();
    if (!active) return false;
    // Climbs from the grid: it counts as active if it or an ancestor is the active window. At the
    // first top-level window the walk ends with that window's own answer.
    for (const wxWindow* w = this; w; w = w->GetParent()) {
        if (w == active) return true;
        if (w->IsTopLevel()) {
            wxTopLevelWindow* tlw = dynamic_cast<wxTopLevelWindow*>(const_cast<wxWindow*>(w));
            return tlw && tlw->IsActive();
        }
    }
    return false;
}

void wxPropEditor::OnToolTipTimer(wxTimerEvent& e)
{
    // The watch: a tip whose grid left the screen (its window closed or
    // hidden) or whose row the pointer left unseen goes.
    if (&e.GetTimer() == &mTipWatch) {
        // (a tip that closed itself counts as a row left)
        if (!mTipWindow || !TipMayStay()) DropTip();
        return;
    }
    // The row may have been left or the grid hidden during the delay.
    if (mTipWindow || !mHoverRow || !IsShownOnScreen()) return;
    wxRect bounds = GetRowRect(mHoverRow);
    bounds.SetPosition(ClientToScreen(bounds.GetPosition()));
    // The tip closes itself when the pointer leaves the row's bounds, given in screen coordinates,
    // and then clears mTipWindow through the pointer passed here.
    mTipWindow = new wxTipWindow(this, mHoverRow->GetTip(), 100, &mTipWindow, &bounds);
    mTipWatch.Start(250);
}

void wxPropEditor::ProcessMouseDrag(const wxPoint& point)
{
    // The button is held without a resize: the selection follows the pointer.
    if (!mDragging) {
        SelectItemByPos(point);
        return;
    }
    if (mResizeColumn == 3) return;
    int left = 0;
    for (int c = 0; c < mResizeColumn; ++c) left += mColWidths[c];
    const int oldEdge = left + mColWidths[mResizeColumn];
    const wxSize client = GetClientSize();
    // Keeps the boundary between the column's left edge, where its width is 0, and the right edge
    // of the window. With widths 100 and 80, dragging the second boundary from 180 to 150 makes
    // the second column 50 wide.
    const int x = std::min(std::max(point.x, left), client.GetWidth());
    if (x == oldEdge) return;
    mColWidths[mResizeColumn] = x - left;
    UpdateLastColWidth();
    // The content right of the boundary moves with it; the toolkit cannot
    // scroll a part of the window, so that part is painted again.
    const int ax = std::max(std::min(x, oldEdge) - 1, left);
    RefreshRect(wxRect(ax, 0, client.GetWidth() - ax + 1, client.GetHeight()), true);
}

void wxPropEditor::EndColumnResize(bool cancel)
{
    if (mResizeColumn == 3) return;
    if (cancel) {
        // The last column takes up the difference again in the next call.
        mColWidths[mResizeColumn] = mWidthAtDragStart;
        UpdateLastColWidth();
        Refresh();
    }
    mDragging = false;
    mOnBoundary = false;
    mResizeColumn = 3;
    SetCursor(*wxSTANDARD_CURSOR);
    if (HasCapture()) ReleaseMouse();
}

// ---------------------------------------------------------------- layout events

void wxPropEditor::OnSize(wxSizeEvent& e)
{
    // The widths and the line metrics follow the new size before the scroll bar is judged by it.
    UpdateLastColWidth();
    ComputeLineMetrics();
    UpdateScrollbars();
    e.Skip();
}

void wxPropEditor::OnIdle(wxIdleEvent& e)
{
    UpdateScrollbarsIfNeeded();
    // Catches a tip left behind when the grid hears no mouse event, in addition to the timer.
    if (mTipWindow && !TipMayStay()) DropTip();
    e.Skip();
}

// ---------------------------------------------------------------- painting

void wxPropEditor::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Shifts the drawing origin by the scroll position, so everything below draws in list
    // coordinates.
    if (mScroller) mScroller->DoPrepareDC(dc);
    PaintArea(dc, GetUpdateRegion().GetBox());
}

void wxPropEditor::PaintArea(wxDC& dc, const wxRect& update)
{
    if (update.IsEmpty()) return;
    // y2 is the last row of pixels inside the area, not the one after it. Both are turned into
    // list coordinates below.
    int y1 = update.y, y2 = update.y + update.height - 1;
    if (mScroller) {
        int x = 0;
        mScroller->CalcUnscrolledPosition(0, update.y, &x, &y1);
        mScroller->CalcUnscrolledPosition(0, update.y + update.height - 1, &x, &y2);
    }
    wxPropEditorRow* first = nullptr;
    wxPropEditorRow* stop = nullptr;
    HitTestRowRange(y1, y2, &first, &stop);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int total = GetTotalHeight();
    if (mGridPen.IsOk()) {
        // The separators end with the last row and do not run on into the empty area. The + 1
        // makes up for the end point that DrawLine leaves out.
        const int yEnd = y2 <= total ? y2 + 1 : total;
        if (yEnd >= y1 && total > 0) {
            DrawColumnSeparatorLine(dc, mColWidths[0], y1, yEnd);
            if (mHasExtraColumn) DrawColumnSeparatorLine(dc, mColWidths[0] + mColWidths[1], y1, yEnd);
        }
    }
    const int totalW = GetTotalColWidth();
    for (wxPropEditorRow* r = first; r && r != stop; r = r->GetNext()) {
        if (r->IsSpacer())
            DrawSpacer(dc, r);
        else
            DrawRow(dc, r);
        // The selected row has its own frame, whose bottom side takes the place of the grid line.
        if (r != mSelection && mGridPen.IsOk()) {
            const int y = GetLogicalRowY(r) + r->GetHeight() - 1;
            dc.SetPen(mGridPen);
            dc.DrawLine(0, y, totalW - 1, y);
        }
    }
}

void wxPropEditor::DrawColumnSeparatorLine(wxDC& dc, int x, int y1, int y2)
{
    dc.SetPen(mGridPen);
    // A separator is two pixels wide: the grid pen at x - 1 and white at x.
    dc.DrawLine(x - 1, y1, x - 1, y2);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(x, y1, x, y2);
}

void wxPropEditor::DrawSpacer(wxDC& dc, wxPropEditorRow* row)
{
    wxRect r = GetLogicalRowRect(row);
    // r comes back as the area inside the frame, which is then filled.
    DrawRaisedFrame(dc, r);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(r);
}

void wxPropEditor::DrawRow(wxDC& dc, wxPropEditorRow* row)
{
    wxRect rect = GetLogicalRowRect(row);
    const bool bold = row->IsHeader() || row->IsSubheader();
    const wxFont oldFont = dc.GetFont();
    if (bold) dc.SetFont(oldFont.Bold());
    const bool selected = row == mSelection;
    // The selected row looks sunken: the dark pen draws the left and top sides, the reverse of a
    // raised frame.
    if (selected) {
        const FramePens& p = Pens();
        const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
        dc.SetPen(p.darkShadow);
        dc.DrawLine(x, y, x, y + h - 1);
        dc.DrawLine(x + 1, y, x + w - 1, y);
        dc.SetPen(p.highlight);
        dc.DrawLine(x + w - 1, y, x + w - 1, y + h - 1);
        dc.DrawLine(x, y + h - 1, x + w, y + h - 1);
        // The contents move inside the frame just drawn.
        rect.Deflate(1);
    }
    // A subheader is one block with only its name, without columns.
    if (row->IsSubheader()) {
        DrawRaisedFrame(dc, rect);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
        dc.DrawRectangle(rect);
        wxRect text = rect;
        text.Deflate(mMarginX, mMarginY);
        wxDCClipper clip(dc, text);
        dc.DrawLabel(row->GetDisplayName(), text, wxALIGN_CENTER_VERTICAL);
        if (bold) dc.SetFont(oldFont);
        return;
    }
    int x = rect.x;
    for (int col = 0; col < GetColumnCount(); ++col) {
        wxRect cell(x, rect.y, mColWidths[col], rect.height);
        // The editor lies over this cell, so only the strip around it is filled, in the editor's
        // own background colour.
        if (col == 1 && selected && mEditorControl && mEditorControl->IsShown()) {
            // Leaves the right side of the selection frame free. With two columns of 100 the cell
            // starts at 101 and covers up to 198, and the frame is at 199.
            cell.width -= 2;
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(mEditorControl->GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
            dc.DrawRectangle(cell);
            x += cell.width;
            continue;
        }
        // Must advance before the header's frame is drawn, because that shrinks the cell.
        x += cell.width;
        if (row->IsHeader()) DrawRaisedFrame(dc, cell);
        wxRect inner = cell;
        inner.Deflate(mMarginX, mMarginY);
        if (selected) {
            inner.x += 1;
            inner.y += 1;
            inner.width -= 1;
            inner.height -= 1;
        }
        // The clipping lasts for this cell only: it ends with each turn of the loop.
        wxDCClipper clip(dc, inner);
        if (col == 0) {
            dc.DrawLabel(row->GetDisplayName(), inner, wxALIGN_CENTER_VERTICAL);
        } else if (col == 2) {
            dc.DrawLabel(row->GetExtra(), inner, wxALIGN_CENTER_VERTICAL);
        } else {
            wxPropCellDataTypeHandler* h = GetHandler(row);
            if (!h) break;
            const bool selectable = row->IsSelectable();
            // Grey marks a read-only value, blue one that can be edited. Values of rows that
            // cannot be selected keep the normal colour.
            if (selectable) dc.SetTextForeground(row->IsReadOnly() ? wxColour(128, 128, 128) : *wxBLUE);
            h->Draw(row->GetValue(), dc, inner);
            // The name and extra columns of this and the next rows must not inherit the value's
            // colour.
            if (selectable) dc.SetTextForeground(GetForegroundColour());
        }
    }
    // The device context is shared by all rows painted, so the normal font has to be put back.
    if (bold) dc.SetFont(oldFont);
}
