// The property grid's cell values and the handlers of its built-in cell
// types ("string", "integer", "real", "choice", "bool", "none"), and the base
// of the custom handlers whose values are edited by an action of their own.
#include <climits>
#include <cmath>

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropeditor.h"

// ---------------------------------------------------------------- wxPropCellValue

void wxPropCellValue::Init()
{
    // The typed constructors all pass here. The format is not touched and so stays empty, which
    // the real handler shows as "%g".
    mIndex = 0;
    mClientData = nullptr;
}

// Copies only the fields this class adds. The name and the data belong to wxVariant, so each
// caller copies that part itself.
void wxPropCellValue::Assign(const wxPropCellValue& v)
{
    mFormat = v.mFormat;
    mIndex = v.mIndex;
    mClientData = v.mClientData;
}

wxPropCellValue::wxPropCellValue(const wxPropCellValue& v) : wxVariant(v) { Assign(v); }
// The name given to wxVariant is the cell's type: the grid looks up the handler by it, so it must
// match a registered type name exactly.
wxPropCellValue::wxPropCellValue(double d) : wxVariant(d, "real") { Init(); }
wxPropCellValue::wxPropCellValue(long l) : wxVariant(l, "integer") { Init(); }
wxPropCellValue::wxPropCellValue(bool b) : wxVariant(b, "bool") { Init(); }
wxPropCellValue::wxPropCellValue(const wxString& s) : wxVariant(s, "string") { Init(); }
// A null pointer becomes an empty string cell.
wxPropCellValue::wxPropCellValue(const char* s) : wxVariant(wxString(s ? s : ""), "string") { Init(); }
wxPropCellValue::wxPropCellValue(const wxArrayString& entries) : wxVariant(entries, "choice") { Init(); }
// The caller names the type of a pointer value, which lets cells of any registered custom type
// find their handler.
wxPropCellValue::wxPropCellValue(void* p, const wxString& name) : wxVariant(p, name) { Init(); }

wxPropCellValue& wxPropCellValue::operator=(const wxPropCellValue& v)
{
    if (this == &v) return *this;
    Assign(v);
    wxVariant::operator=(v);
    return *this;
}

// Assigning plain data changes the data and then the type name, so a cell that held a number is
// drawn and edited as text from then on. Format, index and client data keep their old values. The
// other typed assignments work the same way.
wxPropCellValue& wxPropCellValue::operator=(const wxString& s)
{
    wxVariant::operator=(s);
    SetName("string");
    return *this;
}

wxPropCellValue& wxPropCellValue::operator=(long l)
{
    wxVariant::operator=(l);
    SetName("integer");
    return *this;
}

wxPropCellValue& wxPropCellValue::operator=(double d)
{
    wxVariant::operator=(d);
    SetName("real");
    return *this;
}

// The index is not reset, so a shorter list can leave it past the end. The choice handler checks
// it against the entry count before each use.
wxPropCellValue& wxPropCellValue::operator=(const wxArrayString& entries)
{
    wxVariant::operator=(entries);
    SetName("choice");
    return *this;
}

wxPropCellValue& wxPropCellValue::operator=(bool b)
{
    wxVariant::operator=(b);
    SetName("bool");
    return *this;
}

// ---------------------------------------------------------------- base handler

void wxPropCellDataTypeHandler::MakeReadonly(wxControl* control, bool readOnly) const
{
    // The general way to lock an editor is to disable it. The text handler overrides this to keep
    // its text selectable.
    if (control) control->Enable(!readOnly);
}

// ---------------------------------------------------------------- text handlers

void wxPropCellStringViewableHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    // The text is not clipped here: the grid sets a clipping region around the cell before it
    // calls Draw.
    dc.DrawLabel(FormatValue(value), rect, wxALIGN_CENTER_VERTICAL);
}

int wxPropCellStringViewableHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    // Measures the same string that Draw writes, so a column fitted to this width shows the whole
    // text.
    return dc.GetTextExtent(FormatValue(value)).GetWidth();
}

// The handler owns the control although the grid is its parent window. It must therefore go before
// the grid's window destroys its children.
wxPropCellStringHandler::~wxPropCellStringHandler() { delete mText; }

// One text control serves all cells of this handler: it is made at the first call and refilled at
// each later one. Calling again with the row's value is also how the grid throws away what was
// typed.
wxControl* wxPropCellStringHandler::GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const
{
    if (!mText)
        mText = new wxTextCtrl(grid, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxNO_BORDER | wxTE_PROCESS_ENTER, wxDefaultValidator, wxTextCtrlNameStr);
    // Kept so that the number handlers can tell an untouched text from an edited one.
    mShown = FormatValue(value);
    // ChangeValue, unlike SetValue, sends no text event, so filling the control does not look like
    // typing.
    mText->ChangeValue(mShown);
    // (-1, -1) selects the whole text, so the first key typed replaces it.
    mText->SetSelection(-1, -1);
    return mText;
}

bool wxPropCellStringHandler::AcceptChanges(wxPropCellValue* value)
{
    // Without a control or a target there is nothing to commit, which does not count as refused
    // input.
    if (!mText || !value) return true;
    *value = mText->GetValue();
    return true;
}

void wxPropCellStringHandler::MakeReadonly(wxControl* control, bool readOnly) const
{
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(control);
    if (!text) return;
    // A read-only text can still be selected and copied. The background colour marks the state,
    // and the grid fills the rest of the cell with the same colour.
    text->SetEditable(!readOnly);
    text->SetBackgroundColour(wxSystemSettings::GetColour(readOnly ? wxSYS_COLOUR_BTNFACE : wxSYS_COLOUR_WINDOW));
}

wxString wxPropCellStringHandler::FormatValue(const wxPropCellValue& value) const
{
    return value.IsNull() ? wxString() : value.MakeString();
}

// Every binder of an integer cell stores an int: a text outside the 32-bit
// range is refused like any other text that is not an integer.
bool wxPropCellIntegerHandler::AcceptChanges(wxPropCellValue* value)
{
    if (!mText || !value) return true;
    // The text shown, unedited, keeps the value it stands for.
    if (mText->GetValue() == mShown) return true;
    wxString text = mText->GetValue();
    text.Trim(true).Trim(false);
    long l = 0;
    // ToLong must use up the whole text: "12a" and "0x10" are refused, and base 10 makes "010"
    // ten, not eight.
    if (text.empty() || !text.ToLong(&l, 10)) return false;
    // Matters where long has 64 bits: 3000000000 parses there and is refused only by this test.
    if (l < long(INT_MIN) || l > long(INT_MAX)) return false;
    *value = l;
    return true;
}

wxString wxPropCellIntegerHandler::FormatValue(const wxPropCellValue& value) const
{
    long l = 0;
    // A null value, or one that does not convert to an integer, shows as 0.
    if (!value.IsNull() && !value.Convert(&l)) l = 0;
    return wxString::Format("%ld", l);
}

// A value that does not read back as a finite number (inf, nan) is refused.
bool wxPropCellRealHandler::AcceptChanges(wxPropCellValue* value)
{
    if (!mText || !value) return true;
    // The text shown, unedited, keeps the number it stands for: "%g" shows
    // six digits, and reading them back would round the value.
    if (mText->GetValue() == mShown) return true;
    wxString text = mText->GetValue();
    text.Trim(true).Trim(false);
    double d = 0;
    if (text.empty() || !text.ToDouble(&d) || !std::isfinite(d)) return false;
    *value = d;
    return true;
}

wxString wxPropCellRealHandler::FormatValue(const wxPropCellValue& value) const
{
    double d = 0;
    if (!value.IsNull() && !value.Convert(&d)) d = 0;
    // With "%g", 1234567.8 shows as "1.23457e+06". AcceptChanges compares with that shown text, so
    // leaving the cell untouched does not turn the value into 1234570.
    const wxString fmt = value.GetFormat().empty() ? wxString("%g") : value.GetFormat();
    return wxString::Format(fmt, d);
}

// ---------------------------------------------------------------- choice handler

wxPropCellChoiceHandler::~wxPropCellChoiceHandler() { delete mChoice; }

void wxPropCellChoiceHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    // "arrstring" is wxVariant's data type for a string array, while "choice" is only the cell's
    // name. Both tests are needed before GetArrayString.
    if (value.IsNull() || value.GetType() != "arrstring") return;
    const wxArrayString entries = value.GetArrayString();
    if (value.GetIndex() < entries.GetCount()) dc.DrawLabel(entries[value.GetIndex()], rect, wxALIGN_CENTER_VERTICAL);
}

wxControl* wxPropCellChoiceHandler::GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const
{
    // The control is reused, so the entries of the previous cell must go before the new ones are
    // appended.
    if (mChoice)
        mChoice->Clear();
    else
        mChoice = new zrChoice(grid, -1, wxDefaultPosition, wxDefaultSize, wxNO_BORDER, "choice");
    if (!value.IsNull() && value.GetType() == "arrstring") {
        const wxArrayString entries = value.GetArrayString();
        mChoice->Append(entries);
        // An index past the end selects nothing, and AcceptChanges then refuses until an entry is
        // picked.
        if (value.GetIndex() < entries.GetCount())
            mChoice->SetSelection(int(value.GetIndex()));
        else
            mChoice->SetSelection(wxNOT_FOUND);
    }
    return mChoice;
}

bool wxPropCellChoiceHandler::AcceptChanges(wxPropCellValue* value)
{
    if (!mChoice || !value) return true;
    const int sel = mChoice->GetSelection();
    if (sel < 0) return false;
    // Only the index is written back. The entries in the value stay as they are.
    value->SetIndex(unsigned(sel));
    return true;
}

int wxPropCellChoiceHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    // All entries are measured, not just the chosen one, so picking a longer entry later does not
    // outgrow the column. With a widest entry of 60 pixels and a character width of 7 the result
    // is 60 + 35 = 95.
    int widest = 0;
    if (!value.IsNull() && value.GetType() == "arrstring")
        for (const wxString& s : value.GetArrayString()) widest = std::max(widest, dc.GetTextExtent(s).GetWidth());
    return widest + 5 * dc.GetCharWidth();
}

// ---------------------------------------------------------------- bool handler

wxPropCellBoolHandler::wxPropCellBoolHandler()
{
    // The order is fixed: AsChoice and AcceptChanges both take entry 0 as true and entry 1 as
    // false.
    mEntries.Add(wxGetTranslation("True"));
    mEntries.Add(wxGetTranslation("False"));
}

// Dresses the bool up as a two-entry choice so that the choice handler can draw, measure and edit
// it. A null value counts as false.
wxPropCellValue wxPropCellBoolHandler::AsChoice(const wxPropCellValue& value) const
{
    wxPropCellValue c(mEntries);
    bool b = false;
    if (!value.IsNull()) value.Convert(&b);
    c.SetIndex(b ? 0 : 1);
    return c;
}

void wxPropCellBoolHandler::Draw(const wxPropCellValue& value, wxDC& dc, const wxRect& rect)
{
    wxPropCellChoiceHandler::Draw(AsChoice(value), dc, rect);
}

wxControl* wxPropCellBoolHandler::GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const
{
    return wxPropCellChoiceHandler::GetEditor(AsChoice(value), grid);
}

bool wxPropCellBoolHandler::AcceptChanges(wxPropCellValue* value)
{
    // The choice handler's version would only set the index and leave the bool unchanged, so the
    // selection is turned back into a bool here.
    if (!mChoice || !value) return true;
    const int sel = mChoice->GetSelection();
    if (sel < 0) return false;
    *value = (sel == 0);
    return true;
}

int wxPropCellBoolHandler::GetWidth(const wxPropCellValue& value, wxDC& dc) const
{
    return wxPropCellChoiceHandler::GetWidth(AsChoice(value), dc);
}

// ---------------------------------------------------------------- custom handler

wxPropCellCustomHandler::wxPropCellCustomHandler() : mValue(new wxPropCellValue) {}

// A copy takes the value only: the control belongs to the handler that
// made it (both would delete a shared one), and the copy makes its own at
// its first use.
wxPropCellCustomHandler::wxPropCellCustomHandler(const wxPropCellCustomHandler& h)
    : wxPropCellDataTypeHandler(h), mValue(new wxPropCellValue(*h.mValue))
{}

wxPropCellCustomHandler& wxPropCellCustomHandler::operator=(const wxPropCellCustomHandler& h)
{
    if (this != &h) *mValue = *h.mValue;
    return *this;
}

wxPropCellCustomHandler::~wxPropCellCustomHandler()
{
    // The control goes first, because it calls back into this handler for the value it draws.
    delete mControl;
    delete mValue;
}

// The edit action works on the handler's own copy of the value. The row changes only when
// AcceptChanges hands the copy back, so calling GetEditor again with the row's value drops the
// edit.
wxControl* wxPropCellCustomHandler::GetEditor(const wxPropCellValue& value, wxPropEditor* grid) const
{
    *mValue = value;
    if (!mControl) mControl = new wxPropCellCustomControl(const_cast<wxPropCellCustomHandler*>(this), grid);
    return mControl;
}

bool wxPropCellCustomHandler::AcceptChanges(wxPropCellValue* value)
{
    // Nothing is refused here: the value was already settled by the edit action that changed the
    // copy.
    if (value) *value = *mValue;
    return true;
}

// Two and a half character widths, the formula the control uses for its button. A width of 7 gives
// 35 / 2 = 17.
int wxPropCellCustomHandler::GetWidth(const wxPropCellValue&, wxDC& dc) const { return dc.GetCharWidth() * 5 / 2; }

// ---------------------------------------------------------------- custom control

// clang-format off
wxBEGIN_EVENT_TABLE(wxPropCellCustomControl, wxControl)
    EVT_BUTTON(wxID_ANY, wxPropCellCustomControl::OnButton)
    EVT_PAINT(wxPropCellCustomControl::OnPaint)
    EVT_LEFT_UP(wxPropCellCustomControl::OnLeftUp)
    EVT_CHAR(wxPropCellCustomControl::OnChar)
wxEND_EVENT_TABLE()
    // clang-format on

    wxPropCellCustomControl::wxPropCellCustomControl(wxPropCellCustomHandler* handler, wxWindow* grid)
    : mHandler(handler)
{
    wxControl::Create(grid, -1, wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxWANTS_CHARS, wxDefaultValidator,
                      wxControlNameStr);
    mButton = new wxButton(this, -1, wxString::FromUTF8("\xE2\x80\xA6"), wxDefaultPosition, wxDefaultSize, 0);
    mButton->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString,
                            wxFONTENCODING_DEFAULT));
    {
        // The width must be measured in the button's own font, which is not the grid's.
        wxClientDC dc(mButton);
        dc.SetFont(mButton->GetFont());
        mButtonWidth = dc.GetCharWidth() * 5 / 2;
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

void wxPropCellCustomControl::DoSetSize(int x, int y, int width, int height, int flags)
{
    wxControl::DoSetSize(x, y, width, height, flags);
    // Creating the window can already size it, before the button exists.
    if (!mButton) return;
    const wxSize c = GetClientSize();
    // In a client area 100 wide, a 17-pixel button starts at 84 and ends one pixel past the edge.
    // OnPaint leaves 100 - 16 = 84 pixels for the value, so the two meet without a gap.
    mButton->SetSize(c.GetWidth() - mButtonWidth + 1, 0, mButtonWidth, c.GetHeight(), wxSIZE_AUTO);
}

void wxPropCellCustomControl::Edit()
{
    // The control repaints only after an accepted edit. The parent must be the grid for the
    // handler to receive it; for another parent the cast gives null.
    if (mHandler->EditValue(mHandler->GetValue(), dynamic_cast<wxPropEditor*>(GetParent()))) Refresh();
}

void wxPropCellCustomControl::OnButton(wxCommandEvent&)
{
    Edit();
    // The click left the focus on the button, but the grid's key handler is pushed on this
    // control, so the focus must return here for its keys to work.
    SetFocus();
}

void wxPropCellCustomControl::OnPaint(wxPaintEvent&)
{
    // A paint handler must create a wxPaintDC, or the window stays marked as needing a repaint on
    // some platforms.
    wxPaintDC dc(this);
    if (GetParent()) dc.SetFont(GetParent()->GetFont());
    wxRect r = GetClientRect();
    r.width -= mButtonWidth - 1;
    mHandler->Draw(mHandler->GetValue(), dc, r);
}

// A click on the value itself does the same as the button.
void wxPropCellCustomControl::OnLeftUp(wxMouseEvent&) { Edit(); }

void wxPropCellCustomControl::OnChar(wxKeyEvent& e)
{
    if (e.GetKeyCode() == WXK_SPACE)
        Edit();
    else
        e.Skip();
}
