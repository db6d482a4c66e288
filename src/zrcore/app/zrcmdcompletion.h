// The completion box of the command window: an input line, the candidate
// names and a pane with the selected candidate's type and description.
// Typing selects the closest name; Up, Down, Home and End move the
// selection; Tab, Enter or a double click accept (5100); Escape or the
// back-quote key cancel (5101).
#ifndef ZRCORE_APP_ZRCMDCOMPLETION_H
#define ZRCORE_APP_ZRCMDCOMPLETION_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

class ZrCommandCompletionBox;

class CompletionBoxLineCtrl : public wxTextCtrl {
public:
    CompletionBoxLineCtrl(wxWindow* parent, int id, const wxString& value, ZrCommandCompletionBox* box);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

private:
    ZrCommandCompletionBox* m_box;  // not owned
    wxDECLARE_EVENT_TABLE();
};

class ZrCommandCompletionBox : public wxDialog {
public:
    enum { ID_LIST = 100, ID_LINE = 101 };

    ZrCommandCompletionBox(wxWindow* parent, const wxString& title, const wxString& text, const wxFont& font,
                           const wxArrayString& candidates, const wxPoint& pos, const wxSize& size, bool above);

    // Splits a candidate's information line into its name (the leading run
    // of identifier characters) and its description (from the next
    // identifier character on).
    static void SplitCandidate(const wxString& candidate, wxString& name, wxString& description);

    void SetCommandText(const wxString& text);
    void OnListBox(wxCommandEvent& event);
    void OnListBoxDblClick(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnEnterPressed(char ch);
    void OnEscape();
    void OnMoveToEnd(bool toEnd);
    void OnMoveSelection(bool up);
    void OnLineTextChanged(wxCommandEvent& event);
    void FindClosestMatch();

    // Ends the box with the code, also when it is not shown modally.
    void Finish(int code);

    CompletionBoxLineCtrl* getLineCtrl() const { return m_line; }
    wxListBox* getListBox() const { return m_list; }
    wxTextCtrl* getDescriptionPane() const { return m_descPane; }
    const wxArrayString& getDescriptions() const { return m_descriptions; }

private:
    void ShowSelected();

    CompletionBoxLineCtrl* m_line;
    wxListBox* m_list;
    wxArrayString m_descriptions;
    wxTextCtrl* m_descPane;

    wxDECLARE_EVENT_TABLE();
};

// Runs a box modally and returns its end code.  A test installs a function
// that drives the box instead of a person; null restores ShowModal.
typedef int (*zrCompletionBoxRunFn)(ZrCommandCompletionBox& box);
zrCompletionBoxRunFn zrSetCompletionBoxSeam(zrCompletionBoxRunFn fn);
int zrRunCompletionBox(ZrCommandCompletionBox& box);

ZRCORE_API_END
#endif
