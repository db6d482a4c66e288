/*
 * Builds a modal dialog that completes a name: text typed in the line control selects the closest
 * list entry, and moving through the list writes the chosen name back into the line. The line
 * control only turns keys into calls on the box. Every accept or cancel ends in Finish, and the
 * caller then reads the result from the line control. List entry k and m_descriptions[k] belong to
 * the same candidate, and the description pane relies on that pairing.
 */
#include "zrcore/app/zrcmdcompletion.h"

#include <wx/sizer.h>

#include "zrcore/app/zrrunlevel.h"

namespace {

// Only ASCII letters, digits and the underscore count, whatever the locale, so an accented letter
// ends a name.
bool isIdentChar(wxUniChar c)
{
    const int v = static_cast<int>(c.GetValue());
    return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') || v == '_';
}

zrCompletionBoxRunFn s_runFn = nullptr;

}  // namespace

// Returns the previous function so that a caller can put it back afterwards.
zrCompletionBoxRunFn zrSetCompletionBoxSeam(zrCompletionBoxRunFn fn)
{
    zrCompletionBoxRunFn old = s_runFn;
    s_runFn = fn;
    return old;
}

int zrRunCompletionBox(ZrCommandCompletionBox& box)
{
    if (s_runFn) return s_runFn(box);
    return box.ShowModal();
}

// ---------------------------------------------------------------- line

wxBEGIN_EVENT_TABLE(CompletionBoxLineCtrl, wxTextCtrl) EVT_KEY_DOWN(CompletionBoxLineCtrl::OnKeyDown)
    EVT_CHAR(CompletionBoxLineCtrl::OnChar) wxEND_EVENT_TABLE()

        CompletionBoxLineCtrl::CompletionBoxLineCtrl(wxWindow* parent, int id, const wxString& value,
                                                     ZrCommandCompletionBox* box)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize,
                 wxWANTS_CHARS | wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB),
      m_box(box)
{}

void CompletionBoxLineCtrl::OnKeyDown(wxKeyEvent& event)
{
    // Returning without Skip swallows the key, so nothing moves or closes while running is set.
    if (running) return;
    switch (event.GetKeyCode()) {
        // The movement keys go on to Skip below, so the text control handles them too. Escape and
        // Tab return instead, because the box is already ending.
        case WXK_DOWN:
            m_box->OnMoveSelection(false);
            break;
        case WXK_UP:
            m_box->OnMoveSelection(true);
            break;
        case WXK_HOME:
            m_box->OnMoveToEnd(false);
            break;
        case WXK_END:
            m_box->OnMoveToEnd(true);
            break;
        case WXK_ESCAPE:
            m_box->OnEscape();
            return;
        case WXK_TAB: {
            wxCommandEvent dummy;
            m_box->OnEnter(dummy);
            return;
        }
        default:
            break;
    }
    event.Skip();
}

void CompletionBoxLineCtrl::OnChar(wxKeyEvent& event)
{
    if (running) return;
    const int c = event.GetKeyCode();
    // The back-quote is tested here because a char event carries the translated character, while a
    // key-down event carries a key code.
    if (c == '`') {
        m_box->OnEscape();
        return;
    }
    if (c == WXK_TAB) {
        wxCommandEvent dummy;
        m_box->OnEnter(dummy);
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------- box

wxBEGIN_EVENT_TABLE(ZrCommandCompletionBox, wxDialog)
    EVT_LISTBOX(ZrCommandCompletionBox::ID_LIST, ZrCommandCompletionBox::OnListBox)
        EVT_LISTBOX_DCLICK(ZrCommandCompletionBox::ID_LIST, ZrCommandCompletionBox::OnListBoxDblClick)
            EVT_TEXT_ENTER(ZrCommandCompletionBox::ID_LINE, ZrCommandCompletionBox::OnEnter)
                EVT_TEXT(ZrCommandCompletionBox::ID_LINE, ZrCommandCompletionBox::OnLineTextChanged) wxEND_EVENT_TABLE()

                    ZrCommandCompletionBox::ZrCommandCompletionBox(wxWindow* parent, const wxString& title,
                                                                   const wxString& text, const wxFont& font,
                                                                   const wxArrayString& candidates, const wxPoint& pos,
                                                                   const wxSize& size, bool above)
    : wxDialog(parent, wxID_ANY, title, pos, size, wxWANTS_CHARS)
{
    m_line = new CompletionBoxLineCtrl(this, ID_LINE, text, this);
    m_list = new wxListBox(this, ID_LIST);
    m_descPane = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, size, wxTE_READONLY | wxTE_MULTILINE);
    SetFont(font);
    m_line->SetFont(font);
    m_list->SetFont(font);
    m_descPane->SetFont(font);

    wxArrayString names;
    for (const wxString& c : candidates) {
        wxString name, desc;
        // Each pass adds one name and one description, even when the description is empty, to keep
        // the two arrays in step.
        SplitCandidate(c, name, desc);
        names.Add(name);
        m_descriptions.Add(desc);
    }
    // The list was created without a sort style, so it keeps the candidates' order and its indexes
    // fit m_descriptions.
    if (!names.empty()) m_list->Set(names);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_list, 0, wxEXPAND | wxALL, 5);
    row->Add(m_descPane, 1, wxEXPAND | wxALL, 5);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    if (above) {
        column->Add(row, 1, wxEXPAND | wxALL, 5);
        column->Add(m_line, 0, wxEXPAND | wxALL, 5);
    } else {
        column->Add(m_line, 0, wxEXPAND | wxALL, 5);
        column->Add(row, 1, wxEXPAND | wxALL, 5);
    }
    SetSizer(column);
    // Fits the dialog to its contents and makes that its minimum size, so the size argument counts
    // mainly through the description pane created with it.
    column->SetSizeHints(this);

    m_line->SetFocus();
    m_line->SetInsertionPointEnd();
    // With empty text nothing is preselected, and accepting at once returns the empty line.
    if (!text.empty()) FindClosestMatch();
}

// For "count(int n)" the first loop stops at k = 5, giving the name "count". The second skips "("
// and leaves "int n)" as the description. A candidate that starts with another character gets an
// empty name.
void ZrCommandCompletionBox::SplitCandidate(const wxString& candidate, wxString& name, wxString& description)
{
    size_t k = 0;
    const size_t n = candidate.length();
    while (k < n && isIdentChar(candidate[k])) ++k;
    name = candidate.substr(0, k);
    while (k < n && !isIdentChar(candidate[k])) ++k;
    description = candidate.substr(k);
}

void ZrCommandCompletionBox::ShowSelected()
{
    const int sel = m_list->GetSelection();
    if (sel != wxNOT_FOUND && sel < static_cast<int>(m_descriptions.size())) m_descPane->SetValue(m_descriptions[sel]);
}

void ZrCommandCompletionBox::SetCommandText(const wxString& text)
{
    ShowSelected();
    // ChangeValue sends no text event, unlike SetValue. Otherwise OnLineTextChanged would search
    // again, and with two entries of the same name the selection would jump back to the first.
    m_line->ChangeValue(text);
    m_line->SetInsertionPointEnd();
}

void ZrCommandCompletionBox::OnListBox(wxCommandEvent&)
{
    const int sel = m_list->GetSelection();
    if (sel != wxNOT_FOUND) SetCommandText(m_list->GetString(sel));
}

void ZrCommandCompletionBox::OnListBoxDblClick(wxCommandEvent&) { Finish(wxID_OK); }

void ZrCommandCompletionBox::OnEnter(wxCommandEvent&)
{
    const wxString t = m_line->GetValue();
    // Text holding "(" or "[" is kept as typed, so "foo(3)" survives. Plain text gives way to the
    // selected name: "fo" becomes "foo" if that entry is selected.
    if (t.Find('(') == wxNOT_FOUND && t.Find('[') == wxNOT_FOUND) {
        const int sel = m_list->GetSelection();
        if (sel != wxNOT_FOUND) SetCommandText(m_list->GetString(sel));
    }
    Finish(wxID_OK);
}

// Accepts the selected name with ch added, for example "foo" and "(" give "foo(". With no
// selection ch goes after the typed text.
void ZrCommandCompletionBox::OnEnterPressed(char ch)
{
    const int sel = m_list->GetSelection();
    wxString t = sel != wxNOT_FOUND ? m_list->GetString(sel) : m_line->GetValue();
    t += ch;
    SetCommandText(t);
    Finish(wxID_OK);
}

void ZrCommandCompletionBox::OnEscape() { Finish(wxID_CANCEL); }

void ZrCommandCompletionBox::OnMoveToEnd(bool toEnd)
{
    const int n = static_cast<int>(m_list->GetCount());
    if (n == 0) return;
    m_list->SetSelection(toEnd ? n - 1 : 0);
    wxCommandEvent dummy;
    OnListBox(dummy);
}

void ZrCommandCompletionBox::OnMoveSelection(bool up)
{
    const int n = static_cast<int>(m_list->GetCount());
    if (n == 0) return;
    int sel = m_list->GetSelection();
    if (sel == wxNOT_FOUND)
        sel = up ? 0 : 0;
    else if (up)
        sel = sel > 0 ? sel - 1 : 0;
    else
        sel = sel + 1 < n ? sel + 1 : n - 1;
    m_list->SetSelection(sel);
    SetCommandText(m_list->GetString(sel));
}

void ZrCommandCompletionBox::OnLineTextChanged(wxCommandEvent&) { FindClosestMatch(); }

// Selects the entry sharing the longest caseless prefix with the line. For "be" among "alpha",
// "beta" and "bell" the lengths are 0, 2 and 2, and the strict comparison keeps the earlier
// "beta". Since bestLen starts at -1, the first entry is selected even when nothing matches.
void ZrCommandCompletionBox::FindClosestMatch()
{
    const int n = static_cast<int>(m_list->GetCount());
    if (n == 0) return;
    const wxString t = m_line->GetValue().Lower();
    int best = 0, bestLen = -1;
    for (int k = 0; k < n; ++k) {
        const wxString name = m_list->GetString(k).Lower();
        int len = 0;
        while (len < static_cast<int>(name.length()) && len < static_cast<int>(t.length()) && name[len] == t[len])
            ++len;
        if (len > bestLen) {
            bestLen = len;
            best = k;
        }
    }
    m_list->SetSelection(best);
    ShowSelected();
}

void ZrCommandCompletionBox::Finish(int code)
{
    // EndModal is valid only inside ShowModal. A function installed through the seam may drive the
    // box without showing it, and then the code is just stored.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}
