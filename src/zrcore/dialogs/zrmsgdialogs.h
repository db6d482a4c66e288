// Small ready-made dialogs built in code: message boxes with one, two or
// three buttons of the caller's labels, a message window without buttons
// shown while work runs, a radio choice, a text viewer and two single-line
// entry dialogs (plain and hidden).  Run them with ShowModal and read the
// answer from its return code (wxID_OK, wxID_CANCEL, or 100 for the middle
// button) and from the accessors.  Escape and the close box answer
// wxID_CANCEL in every modal one.
#ifndef ZRCORE_DIALOGS_ZRMSGDIALOGS_H
#define ZRCORE_DIALOGS_ZRMSGDIALOGS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/utils.h>

class wxRadioButton;
class wxTextCtrl;

// Return code of the middle button of zrThreeButtonDialog.
enum { ZRID_MIDDLEBUTTON = 100 };

class zrOneButtonDialog : public wxDialog {
public:
    zrOneButtonDialog(wxWindow* parent, const wxString& title, const wxString& message, const wxString& buttonLabel,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~zrOneButtonDialog() override;
};

class zrTwoButtonDialog : public wxDialog {
public:
    zrTwoButtonDialog(wxWindow* parent, const wxString& title, const wxString& message, const wxString& label1,
                      const wxString& label2, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
    ~zrTwoButtonDialog() override;
};

class zrThreeButtonDialog : public wxDialog {
public:
    zrThreeButtonDialog(wxWindow* parent, const wxString& title, const wxString& message, const wxString& label1,
                        const wxString& label2, const wxString& label3, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
    ~zrThreeButtonDialog() override;
    void OnMiddleButton(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

// Shown modelessly while work runs; it cannot be closed by the user and
// keeps every other top-level window disabled until it is deleted.
class zrNoButtonMessageDialog : public wxDialog {
public:
    zrNoButtonMessageDialog(wxWindow* parent, const wxString& title, const wxString& message,
                            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                            long style = wxDEFAULT_DIALOG_STYLE);
    ~zrNoButtonMessageDialog() override;

private:
    wxWindowDisabler mDisabler;
};

class zrRadioChoiceDialog : public wxDialog {
public:
    zrRadioChoiceDialog(wxWindow* parent, const wxString& title, const wxArrayString& choices,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxDEFAULT_DIALOG_STYLE);
    ~zrRadioChoiceDialog() override;
    // 0-based index of the checked choice, -1 when none is checked.
    int GetSelection() const;
    int GetCount() const { return mCount; }
    wxRadioButton* GetButton(int i) const { return i >= 0 && i < mCount ? mButtons[i] : nullptr; }

private:
    int mCount = 0;
    wxRadioButton** mButtons = nullptr;  // the array is ours, the buttons are children
};

// A read-only view of a longer text, closed with the close box or Escape.
class zrTextDialog : public wxDialog {
public:
    zrTextDialog(wxWindow* parent, const wxString& title, const wxString& text, bool fixedFont,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_DIALOG_STYLE);
    ~zrTextDialog() override;
};

class zrTextEntryDialog : public wxDialog {
public:
    zrTextEntryDialog(wxWindow* parent, const wxString& title, const wxString& prompt, const wxString& defaultValue,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~zrTextEntryDialog() override;
    wxString GetText() const;
    wxTextCtrl* GetEntry() const { return mEntry; }

private:
    wxTextCtrl* mEntry = nullptr;
};

class zrPasswordEntryDialog : public wxDialog {
public:
    zrPasswordEntryDialog(wxWindow* parent, const wxString& title, const wxString& prompt,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                          long style = wxDEFAULT_DIALOG_STYLE);
    ~zrPasswordEntryDialog() override;
    wxString GetPassword() const;
    wxTextCtrl* GetEntry() const { return mEntry; }

private:
    wxTextCtrl* mEntry = nullptr;
};

ZRCORE_API_END
#endif
