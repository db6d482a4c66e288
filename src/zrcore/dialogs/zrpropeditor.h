// wxPropEditor: the property grid of the dialog framework.  Named values in
// a name, a value and an optional extra (units) column, arranged as a tree
// with header, sub-header and spacer rows.  Every value carries the name of
// its cell type; the handler registered under that name draws it, measures
// it and supplies the one editor control that all rows of the type share.
// The owner follows the user through wxPropEditorEvent notifications and may
// veto a selection change or the start of an edit.
#ifndef ZRCORE_DIALOGS_ZRPROPEDITOR_H
#define ZRCORE_DIALOGS_ZRPROPEDITOR_H

#include <map>
#include <vector>

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/arrstr.h>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/timer.h>
#include <wx/variant.h>

class wxButton;
class wxDC;
class wxScrollHelper;
class wxTextCtrl;
class wxTipWindow;
class wxPropEditor;
class zrChoice;

// ---------------------------------------------------------------- cell values

// A cell value: the variant holds the value and, as its name, the cell type.
class wxPropCellValue : public wxVariant {
public:
    wxPropCellValue() { Init(); }
    wxPropCellValue(const wxPropCellValue& v);
    wxPropCellValue(double d);
    wxPropCellValue(long l);
    wxPropCellValue(bool b);
    wxPropCellValue(const wxString& s);
    wxPropCellValue(const char* s);
    wxPropCellValue(const wxArrayString& entries);
    wxPropCellValue(void* p, const wxString& name);
    virtual ~wxPropCellValue() {}

    wxPropCellValue& operator=(const wxPropCellValue& v);
    wxPropCellValue& operator=(const wxString& s);
    wxPropCellValue& operator=(long l);
    wxPropCellValue& operator=(double d);
    wxPropCellValue& operator=(const wxArrayString& entries);
    wxPropCellValue& operator=(bool b);

    const wxString& GetFormat() const { return mFormat; }
    void SetFormat(const wxString& f) { mFormat = f; }
    unsigned int GetIndex() const { return mIndex; }
    void SetIndex(unsigned int i) { mIndex = i; }
    void* GetClientData() const { return mClientData; }
    void SetClientData(void* p) { mClientData = p; }

protected:
    void Init();
    void Assign(const wxPropCellValue& v);

private:
    wxString mFormat;
    unsigned int mIndex = 0;
    void* mClientData = nullptr;
};

// ---------------------------------------------------------------- handlers

class wxPropCellDataTypeHandler {
public:
    virtual void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) = 0;
    // The handler's editor control, made on the first call as a child of the
    // grid and filled with the value; null when the type has no editor.
    virtual wxControl* GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const = 0;
    // Stores the control's input into value; false when the input is refused.
    virtual bool AcceptChanges(wxPropCellValue* value) = 0;
    virtual int GetWidth(const wxPropCellValue& value, wxDC& dc) const = 0;
    virtual void MakeReadonly(wxControl* control, bool readOnly) const;
    virtual ~wxPropCellDataTypeHandler() {}
};

typedef wxPropCellDataTypeHandler* (*wxPropCellHandlerCreator)();

// Handlers whose value is shown as one line of text.
class wxPropCellStringViewableHandler : public wxPropCellDataTypeHandler {
public:
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;
    virtual wxString FormatValue(const wxPropCellValue& value) const = 0;
};

class wxPropCellStringHandler : public wxPropCellStringViewableHandler {
public:
    ~wxPropCellStringHandler() override;
    wxControl* GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const override;
    bool AcceptChanges(wxPropCellValue* value) override;
    void MakeReadonly(wxControl* control, bool readOnly) const override;
    wxString FormatValue(const wxPropCellValue& value) const override;

protected:
    mutable wxTextCtrl* mText = nullptr;
    mutable wxString mShown;  // the text the control was filled with
};

class wxPropCellIntegerHandler : public wxPropCellStringHandler {
public:
    bool AcceptChanges(wxPropCellValue* value) override;
    wxString FormatValue(const wxPropCellValue& value) const override;
};

class wxPropCellRealHandler : public wxPropCellStringHandler {
public:
    bool AcceptChanges(wxPropCellValue* value) override;
    wxString FormatValue(const wxPropCellValue& value) const override;
};

class wxPropCellChoiceHandler : public wxPropCellDataTypeHandler {
public:
    ~wxPropCellChoiceHandler() override;
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    wxControl* GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const override;
    bool AcceptChanges(wxPropCellValue* value) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;

protected:
    mutable zrChoice* mChoice = nullptr;
};

class wxPropCellBoolHandler : public wxPropCellChoiceHandler {
public:
    wxPropCellBoolHandler();
    void Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect) override;
    wxControl* GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const override;
    bool AcceptChanges(wxPropCellValue* value) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override;

private:
    wxPropCellValue AsChoice(const wxPropCellValue& value) const;
    wxArrayString mEntries;
};

// "none": spacer rows; nothing to draw and no editor.
class wxPropCellVoidHandler : public wxPropCellDataTypeHandler {
public:
    void Draw(const wxPropCellValue&, wxDC&, const wxRect&) override {}
    wxControl* GetEditor(const wxPropCellValue&, wxPropEditor*) const override { return nullptr; }
    bool AcceptChanges(wxPropCellValue*) override { return false; }
    int GetWidth(const wxPropCellValue&, wxDC&) const override { return 0; }
};

class wxPropCellCustomControl;

// Base of handlers whose values are edited by an action of their own (a
// dialog near the row): the control paints the value and has a small button.
class wxPropCellCustomHandler : public wxPropCellDataTypeHandler {
public:
    wxPropCellCustomHandler();
    wxPropCellCustomHandler(const wxPropCellCustomHandler& h);
    wxPropCellCustomHandler& operator=(const wxPropCellCustomHandler& h);
    ~wxPropCellCustomHandler() override;

    wxControl* GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const override;
    bool AcceptChanges(wxPropCellValue* value) override;
    int GetWidth(const wxPropCellValue& value, wxDC& dc) const override = 0;
    // The edit action; true when it changed value.
    virtual bool EditValue(wxPropCellValue& value, wxPropEditor* grid) = 0;

    wxPropCellValue& GetValue() const { return *mValue; }

protected:
    wxPropCellValue* mValue;
    mutable wxPropCellCustomControl* mControl = nullptr;
};

class wxPropCellCustomControl : public wxControl {
public:
    wxPropCellCustomControl(wxPropCellCustomHandler* handler, wxWindow* grid);
    wxButton* GetButton() const { return mButton; }
    int GetButtonWidth() const { return mButtonWidth; }

protected:
    void DoSetSize(int x, int y, int width, int height, int flags) override;

private:
    void Edit();
    void OnButton(wxCommandEvent& e);
    void OnPaint(wxPaintEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnChar(wxKeyEvent& e);

    wxPropCellCustomHandler* mHandler;
    wxButton* mButton = nullptr;
    int mButtonWidth = 0;
    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- rows

class wxPropEditorRow;
typedef std::vector<wxPropEditorRow*> wxArrayRows;

class wxPropEditorRow {
public:
    enum { INVALID_POSITION = -1 };
    enum {
        STYLE_READONLY = 1,
        STYLE_HEADER = 5,
        STYLE_SPACER = 9,
        STYLE_SUBHEADER = 17,
    };

    wxPropEditorRow();
    wxPropEditorRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value, int style,
                    const wxString& extra, int height);
    wxPropEditorRow(const wxPropEditorRow& r);
    wxPropEditorRow& operator=(const wxPropEditorRow& r);
    ~wxPropEditorRow();

    wxPropEditorRow* GetParent() const { return mParent; }
    const wxString& GetName() const { return mName; }
    void SetName(const wxString& s) { mName = s; }
    const wxString& GetExtra() const { return mExtra; }
    void SetExtra(const wxString& s) { mExtra = s; }
    const wxString& GetTip() const { return mTip; }
    void SetTip(const wxString& s) { mTip = s; }
    wxPropCellValue& GetValue() { return mValue; }
    const wxPropCellValue& GetValue() const { return mValue; }
    void SetValue(const wxPropCellValue& v) { mValue = v; }
    int GetStyle() const { return mStyle; }
    void SetStyle(int s) { mStyle = s; }
    bool HasChildren() const { return !mChildren.empty(); }
    size_t GetChildCount() const { return mChildren.size(); }
    bool IsExpanded() const { return mExpanded; }
    bool IsRoot() const { return mParent == nullptr; }
    bool HasPosition() const { return mPosition != INVALID_POSITION; }
    int GetPosition() const { return mPosition; }
    void SetPosition(int y) { mPosition = y; }
    int GetHeight() const { return mHeight; }
    int GetIndex() const { return mIndex; }

    bool IsHeader() const { return mStyle == STYLE_HEADER; }
    bool IsSpacer() const { return mStyle == STYLE_SPACER; }
    bool IsSubheader() const { return mStyle == STYLE_SUBHEADER; }
    bool IsReadOnly() const { return (mStyle & STYLE_READONLY) != 0; }
    bool IsSelectable() const { return !IsHeader() && !IsSpacer() && !IsSubheader(); }
    void SetReadOnly(bool ro) { mStyle = ro ? (mStyle | STYLE_READONLY) : (mStyle & ~STYLE_READONLY); }

    // Display order: pre-order of the tree, collapsed rows hiding their
    // subtrees, the root itself not shown.
    wxPropEditorRow* GetFirstChild() const { return mChildren.empty() ? nullptr : mChildren.front(); }
    wxPropEditorRow* GetLastChild();
    wxPropEditorRow* GetNextSibling() const;
    wxPropEditorRow* GetNext() const;
    wxPropEditorRow* GetPrev();
    void ResetPositions();
    // Clears the cached positions of every row shown after this row's subtree.
    void ResetPositionsAfter();
    void Expand(bool expand);
    wxString GetDisplayName() const;

private:
    wxPropEditorRow* mParent = nullptr;
    wxString mName;
    wxString mExtra;
    wxPropCellValue mValue;
    int mStyle = 0;
    wxString mTip;
    int mPosition = INVALID_POSITION;
    int mHeight = 0;
    wxArrayRows mChildren;
    int mIndex = 0;
    bool mExpanded = true;
};

// ---------------------------------------------------------------- events

class wxPropEditorEvent : public wxNotifyEvent {
public:
    wxPropEditorEvent() {}
    wxPropEditorEvent(wxPropEditor* grid, wxEventType type);
    wxPropEditorEvent(const wxPropEditorEvent& e);
    wxEvent* Clone() const override { return new wxPropEditorEvent(*this); }
    wxPropEditorRow* GetRow() const { return mRow; }
    void SetRow(wxPropEditorRow* r) { mRow = r; }

private:
    wxPropEditorRow* mRow = nullptr;
    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(wxPropEditorEvent);
};

wxDECLARE_EVENT(wxEVT_PROPEDITOR_SEL_CHANGING, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_SEL_CHANGED, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_SHOW_EDITOR, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_START_EDIT, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_CHANGED, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_END_EDIT, wxPropEditorEvent);
wxDECLARE_EVENT(wxEVT_PROPEDITOR_CLOSE, wxPropEditorEvent);

// Pushed onto the shown editor control: commits, cancels and hands the
// navigation keys on to the grid.
class wxPropEditorEvtHandler : public wxEvtHandler {
public:
    wxPropEditorEvtHandler(wxPropEditor* grid, wxWindow* control) : mGrid(grid), mControl(control) {}
    void OnKeyDown(wxKeyEvent& e);
    void OnKillFocus(wxFocusEvent& e) { e.Skip(); }

private:
    wxPropEditor* mGrid;
    wxWindow* mControl;
    wxDECLARE_EVENT_TABLE();
};

// ---------------------------------------------------------------- the grid

enum {
    wxPE_COLUMN_RESIZE = 1,   // header rows offer their column boundaries for dragging
    wxPE_EDIT_ON_SELECT = 2,  // SetSelection starts editing
};

class wxPropEditor : public wxControl {
    friend class wxPropEditorEvtHandler;

public:
    wxPropEditor();
    wxPropEditor(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0);
    ~wxPropEditor() override;
    bool Create(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    void Clear();

    // Columns
    void AddExtraColumn() { mHasExtraColumn = true; }
    bool HasExtraColumn() const { return mHasExtraColumn; }
    int GetColumnCount() const { return mHasExtraColumn ? 3 : 2; }
    int GetColumnMax() const { return GetColumnCount(); }
    void GetColumnWidths(int* name, int* value, int* extra) const;
    void SetColumnWidths(int name, int value, int extra);
    int GetTotalColWidth() const;
    int GetMaxWidth(size_t column);
    void UpdateLastColWidth();

    // Types
    void RegisterDataType(const wxString& name, wxPropCellDataTypeHandler* (*creator)());
    wxPropCellDataTypeHandler* GetHandlerByName(const wxString& name);
    wxPropCellDataTypeHandler* GetHandler(wxPropEditorRow* row);

    // Rows
    wxPropEditorRow* DoAddRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value, int style,
                              const wxString& extra, int height);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, const wxPropCellValue& value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, const wxString& value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, const char* value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, long value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, int value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, double value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(wxPropEditorRow* parent, const wxString& name, const wxArrayString& value,
                            const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRowBool(wxPropEditorRow* parent, const wxString& name, bool value,
                                const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddRow(const wxString& name, const wxPropCellValue& value, const wxString& extra = wxEmptyString)
    {
        return AddRow(nullptr, name, value, extra);
    }
    wxPropEditorRow* AddRowBool(const wxString& name, bool value, const wxString& extra = wxEmptyString)
    {
        return AddRowBool(nullptr, name, value, extra);
    }
    wxPropEditorRow* AddHeader(const wxString& name, const wxString& value, const wxString& extra = wxEmptyString);
    wxPropEditorRow* AddSubheader(const wxString& name);
    void AddSpacer(int height = -1);
    size_t GetRowCount() const { return mRowCount; }
    wxPropEditorRow* GetRoot() const { return mRoot; }

    wxString GetRowName(wxPropEditorRow* row) const;
    wxPropCellValue GetRowValue(wxPropEditorRow* row) const;
    wxString GetRowExtra(wxPropEditorRow* row) const;
    wxString GetRowTooltip(wxPropEditorRow* row) const;
    bool IsReadOnly(wxPropEditorRow* row) const;
    void SetRowName(wxPropEditorRow* row, const wxString& name);
    void SetRowValue(wxPropEditorRow* row, const wxPropCellValue& value);
    void SetRowExtra(wxPropEditorRow* row, const wxString& extra);
    void SetRowTooltip(wxPropEditorRow* row, const wxString& tip);
    void SetReadOnly(wxPropEditorRow* row, bool readOnly);

    // Layout, scrolling and hit testing
    int GetLineHeight();
    void SetMargins(int x, int y);
    int CalcItemsPerPage();
    int GetItemsPerPage();
    bool SetFont(const wxFont& font) override;
    int GetLogicalRowY(wxPropEditorRow* row);
    wxRect GetLogicalRowRect(wxPropEditorRow* row);
    wxRect GetRowRect(wxPropEditorRow* row);
    int GetTotalHeight();
    void RefreshRow(wxPropEditorRow* row);
    void UpdateScrollbars();
    void UpdateScrollbarsIfNeeded();
    void EnsureVisible(wxPropEditorRow* row);
    wxPropEditorRow* HitTestRow(const wxPoint& point);
    void HitTestRowRange(int y1, int y2, wxPropEditorRow** first, wxPropEditorRow** stop);
    bool IsScrollbarShown() const { return mScrollbarShown; }
    int GetScrollUnits() const { return mScrollUnits; }
    wxScrollHelper* GetScroller() const { return mScroller; }

    // Expansion
    bool HasChildren(wxPropEditorRow* row) const { return row && row->HasChildren(); }
    bool ExpandRow(wxPropEditorRow* row);
    bool CollapseRow(wxPropEditorRow* row);
    bool ToggleRow(wxPropEditorRow* row);
    bool DoExpandRow(wxPropEditorRow* row, bool expand);

    // Selection and editing
    wxPropEditorRow* GetSelection() const { return mSelection; }
    wxPropEditorRow* GetEditedRow() const { return mEditedRow; }
    wxControl* GetEditorControl() const { return mEditorControl; }
    bool GetSelectionName(wxString& out) const;
    void SetSelection(wxPropEditorRow* row);
    void UnsetSelection();
    bool StartEdit();
    bool EndEdit(bool cancel);
    void NotifyChanged();
    void SetTabNavigation(bool on) { mTabNavigation = on; }
    bool IsColumnDragging() const { return mDragging; }
    bool IsOnBoundary() const { return mOnBoundary; }
    wxTipWindow* GetTipWindow() const { return mTipWindow; }
    const wxTimer& GetToolTipTimer() const { return mTooltipTimer; }
    // While a tip shows, this timer watches that it may stay (TipMayStay).
    const wxTimer& GetTipWatchTimer() const { return mTipWatch; }
    // Closes the tip, if one shows, and stops its timers.
    void CloseTip();
    // As CloseTip, and the pointer counts as off every row: its next
    // motion over a row starts that row's tip.
    void DropTip();
    // A tip shows only while its grid is on the screen (its window neither
    // closed, hidden nor behind another page) and the pointer is on the
    // tip's row.
    bool TipMayStay() const;

protected:
    wxSize DoGetBestSize() const override;

    bool SelectItem(wxPropEditorRow* row);
    void SelectItemByPos(const wxPoint& point);
    void ShowEditor();
    void HideEditor();
    bool SendEvent(const wxEventType& type, wxPropEditorRow* row);
    void EndColumnResize(bool cancel);
    void ProcessMouseMove(const wxPoint& point);
    void ProcessMouseDrag(const wxPoint& point);
    // Whether the grid's top-level window is the active one: tooltips open
    // only then.
    virtual bool IsTopLevelActive() const;

    // Painting: PaintArea paints the update rectangle (client coordinates)
    // into a DC that the scroller has prepared.
    void PaintArea(wxDC& dc, const wxRect& update);
    void DrawRow(wxDC& dc, wxPropEditorRow* row);
    void DrawSpacer(wxDC& dc, wxPropEditorRow* row);
    void DrawColumnSeparatorLine(wxDC& dc, int x, int y1, int y2);

    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnIdle(wxIdleEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnMouseLeftDown(wxMouseEvent& e);
    void OnMouseLeftUp(wxMouseEvent& e);
    void OnMouseLeftDClick(wxMouseEvent& e);
    void OnMouseMove(wxMouseEvent& e);
    void OnMouseLeave(wxMouseEvent& e);
    void OnToolTipTimer(wxTimerEvent& e);

private:
    void Init();
    void ResetData();
    void ComputeLineMetrics();
    int LastColumn() const { return mHasExtraColumn ? 2 : 1; }
    void Move(int steps, bool down, bool fromEnd);
    void CancelEditInProgress();
    void DropSelection();

    wxScrollHelper* mScroller = nullptr;
    int mColWidths[3] = {100, 100, 100};
    int mAutoWidths[3] = {0, 0, 0};
    bool mHasExtraColumn = false;
    wxPropEditorRow* mRoot = nullptr;
    size_t mRowCount = 0;
    int mHeightSum = 0;
    wxArrayString mTypeNames;
    std::vector<wxPropCellHandlerCreator> mCreators;
    std::vector<wxPropCellDataTypeHandler*> mHandlers;
    // The height each handler's control took when a row was last measured,
    // with the line height and font it was measured for: one measurement
    // serves every row of the type until either changes.
    struct Measured {
        int lineHeight;
        int fontGeneration;
        int height;
    };
    int mFontGeneration = 0;  // counts the grid's font changes
    std::map<const wxPropCellDataTypeHandler*, Measured> mMeasured;
    int mMarginX = 2, mMarginY = 1;
    wxPen mGridPen;
    wxCursor mResizeCursor;
    wxPropEditorRow* mSelection = nullptr;
    wxPropEditorRow* mEditedRow = nullptr;
    wxControl* mEditorControl = nullptr;
    wxPropEditorEvtHandler* mKeyHandler = nullptr;
    wxPropEditorRow* mHoverRow = nullptr;
    wxPropCellDataTypeHandler* mEditingHandler = nullptr;
    int mLineHeight = 0;
    int mItemsPerPage = 0;
    wxTipWindow* mTipWindow = nullptr;
    wxTimer mTooltipTimer;
    wxTimer mTipWatch;
    bool mScrollbarUpdatePending = false;
    bool mScrollbarShown = false;
    int mScrollUnits = 0;
    int mLastMouseX = -1, mLastMouseY = -1;
    int mResizeColumn = 3;
    int mWidthAtDragStart = 0;
    bool mOnBoundary = false;
    bool mDragging = false;
    bool mTabNavigation = false;

    wxDECLARE_DYNAMIC_CLASS(wxPropEditor);
    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
