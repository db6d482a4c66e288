/*
 * Builds message, choice, text and entry dialogs in code, with shared helpers doing the layout.
 * The constructors pass their parent through zrBoxParent, create the controls as children of the
 * dialog, stack them in a vertical sizer and end in SizeAndPlace. Answers travel as button ids:
 * wxDialog itself turns wxID_OK and wxID_CANCEL into the modal result, while the middle button
 * needs its own handler. The window without buttons blocks Escape and closing, which the others
 * bind to wxID_CANCEL.
 */
#include "zrcore/dialogs/zrmsgdialogs.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"

namespace {

// Escape and the close box end a modal run with wxID_CANCEL, also in the
// dialogs that have no Cancel button.
void BindCancelKeys(wxDialog* d)
{
    // Left at its default, the escape id falls back to the affirmative button when there is no
    // Cancel button, so Escape in the one-button box would answer wxID_OK.
    d->SetEscapeId(wxID_CANCEL);
    // The char hook sees a key before the focused control does, so a text field cannot swallow
    // Escape. EndModal is valid only during a modal run, and other keys must be skipped or typing,
    // Tab and Enter would stop working.
    d->Bind(wxEVT_CHAR_HOOK, [d](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && d->IsModal()) {
            d->EndModal(wxID_CANCEL);
            return;
        }
        e.Skip();
    });
    d->Bind(wxEVT_CLOSE_WINDOW, [d](wxCloseEvent& e) {
        if (d->IsModal()) {
            d->EndModal(wxID_CANCEL);
            return;
        }
        e.Skip();
    });
}

// Fits the dialog to its sizer (sizing == true) and places it: centred when
// the position is the default one, else kept on the display.
void SizeAndPlace(wxDialog* d, wxSizer* top, const wxPoint& pos, bool sizing)
{
    // The text viewer passes false: it has set its sizer already, and SetSizeHints would replace
    // the caller's size with the sizer's minimum.
    if (sizing) {
        d->SetSizer(top);
        top->SetSizeHints(d);
        d->Layout();
    }
    // Runs after the fit, because centring depends on the final size.
    if (pos == wxDefaultPosition)
        d->Centre(wxBOTH);
    else
        zrCheckWindowOnScreen(d);
}

// labels and ids are parallel arrays of at least n entries, shown left to right. The buttons
// belong to parent; the returned row has no owner until the caller adds it to a sizer.
wxSizer* ButtonRow(wxWindow* parent, const wxString* labels, const int* ids, int n)
{
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < n; ++i) row->Add(new wxButton(parent, ids[i], labels[i]), 0, wxALL, 5);
    return row;
}

void MessageWithButtons(wxDialog* d, const wxString& message, const wxString* labels, const int* ids, int n,
                        const wxPoint& pos)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(d, wxID_ANY, message), 0, wxALL, 10);
    top->Add(ButtonRow(d, labels, ids, n), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Needs the button row in place, since the button is looked up by id among the children. Enter
    // then answers wxID_OK.
    if (wxButton* ok = wxDynamicCast(d->FindWindow(wxID_OK), wxButton)) ok->SetDefault();
    BindCancelKeys(d);
    SizeAndPlace(d, top, pos, true);
}

// Adds the row only: the caller binds the cancel keys and sizes the dialog afterwards, so that the
// row counts in the fitted size.
void OkCancelRow(wxDialog* d, wxBoxSizer* top)
{
    const wxString labels[] = {"OK", "Cancel"};
    const int ids[] = {wxID_OK, wxID_CANCEL};
    top->Add(ButtonRow(d, labels, ids, 2), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    if (wxButton* ok = wxDynamicCast(d->FindWindow(wxID_OK), wxButton)) ok->SetDefault();
}

// entry must already be a child of d. Being created before the buttons, it also precedes them in
// the tab order.
void EntryLayout(wxDialog* d, const wxString& prompt, wxTextCtrl* entry, const wxPoint& pos)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(12);
    top->Add(new wxStaticText(d, wxID_ANY, prompt), 0, wxLEFT | wxRIGHT, 10);
    top->AddSpacer(10);
    top->Add(entry, 0, wxLEFT | wxRIGHT, 10);
    top->AddSpacer(10);
    OkCancelRow(d, top);
    BindCancelKeys(d);
    SizeAndPlace(d, top, pos, true);
}

}  // namespace

// ---------------------------------------------------------------- message boxes

zrOneButtonDialog::zrOneButtonDialog(wxWindow* parent, const wxString& title, const wxString& message,
                                     const wxString& buttonLabel, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    const wxString labels[] = {buttonLabel};
    const int ids[] = {wxID_OK};
    MessageWithButtons(this, message, labels, ids, 1, pos);
}

zrOneButtonDialog::~zrOneButtonDialog() = default;

zrTwoButtonDialog::zrTwoButtonDialog(wxWindow* parent, const wxString& title, const wxString& message,
                                     const wxString& label1, const wxString& label2, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    // The second button shares wxID_CANCEL with Escape and the close box, so the return code does
    // not tell them apart.
    const wxString labels[] = {label1, label2};
    const int ids[] = {wxID_OK, wxID_CANCEL};
    MessageWithButtons(this, message, labels, ids, 2, pos);
}

zrTwoButtonDialog::~zrTwoButtonDialog() = default;

// clang-format off
wxBEGIN_EVENT_TABLE(zrThreeButtonDialog, wxDialog)
    EVT_BUTTON(ZRID_MIDDLEBUTTON, zrThreeButtonDialog::OnMiddleButton)
wxEND_EVENT_TABLE()
    // clang-format on

    zrThreeButtonDialog::zrThreeButtonDialog(wxWindow* parent, const wxString& title, const wxString& message,
                                             const wxString& label1, const wxString& label2, const wxString& label3,
                                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    const wxString labels[] = {label1, label2, label3};
    const int ids[] = {wxID_OK, ZRID_MIDDLEBUTTON, wxID_CANCEL};
    MessageWithButtons(this, message, labels, ids, 3, pos);
}

zrThreeButtonDialog::~zrThreeButtonDialog() = default;

void zrThreeButtonDialog::OnMiddleButton(wxCommandEvent&)
{
    // wxDialog does not end the run for this id by itself. Shown modelessly, the dialog only
    // records the code and stays open.
    if (IsModal())
        EndModal(ZRID_MIDDLEBUTTON);
    else
        SetReturnCode(ZRID_MIDDLEBUTTON);
}

// ---------------------------------------------------------------- message window without buttons

// The dialog is created (not yet shown) before the disabler, so the disabler
// leaves it enabled and disables every other shown top-level window.
zrNoButtonMessageDialog::zrNoButtonMessageDialog(wxWindow* parent, const wxString& title, const wxString& message,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style), mDisabler(static_cast<wxWindow*>(nullptr))
{
    EnableCloseButton(false);
    // Nothing the user does closes it; its owner deletes it.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
        // A forced close cannot be vetoed, but the event is not skipped either, so wxDialog's
        // default close handler does not run.
        if (e.CanVeto()) e.Veto();
    });
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_ESCAPE) e.Skip();
    });
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, message), 0, wxALL, 20);
    SizeAndPlace(this, top, pos, true);
}

// Destroying mDisabler enables the other windows again; as a member it goes before the wxDialog
// base is torn down.
zrNoButtonMessageDialog::~zrNoButtonMessageDialog() = default;

// ---------------------------------------------------------------- radio choice

zrRadioChoiceDialog::zrRadioChoiceDialog(wxWindow* parent, const wxString& title, const wxArrayString& choices,
                                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    wxBoxSizer* list = new wxBoxSizer(wxVERTICAL);
    mCount = static_cast<int>(choices.size());
    // With no choices one slot is allocated but never read, since the loops and GetButton stop at
    // mCount, which is then 0.
    mButtons = new wxRadioButton*[mCount > 0 ? mCount : 1];
    for (int i = 0; i < mCount; ++i) {
        // Style 0 for every button: they form one group.
        mButtons[i] = new wxRadioButton(this, wxID_ANY, choices[i], wxDefaultPosition, wxDefaultSize, 0);
        list->Add(mButtons[i], 0, wxALL, 4);
    }
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(list, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    OkCancelRow(this, top);
    // Preselects the first choice, so GetSelection gives 0 if the user changes nothing.
    if (mCount > 0) mButtons[0]->SetValue(true);
    BindCancelKeys(this);
    SizeAndPlace(this, top, pos, true);
}

zrRadioChoiceDialog::~zrRadioChoiceDialog() { delete[] mButtons; }

// Reads the buttons, not the way the dialog ended: after a cancel it still gives the checked
// index, so test the return code first. With the second of three checked it returns 1.
int zrRadioChoiceDialog::GetSelection() const
{
    for (int i = 0; i < mCount; ++i)
        if (mButtons[i]->GetValue()) return i;
    return -1;
}

// ---------------------------------------------------------------- text viewer

zrTextDialog::zrTextDialog(wxWindow* parent, const wxString& title, const wxString& text, bool fixedFont,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    wxTextCtrl* view =
        new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
    // The empty face name leaves the choice of a fixed-pitch face to the platform.
    if (fixedFont)
        view->SetFont(wxFont(9, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                             wxFONTENCODING_DEFAULT));
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(view, 1, wxEXPAND, 0);
    SetSizer(top);
    // Set by hand because SetSizeHints, which gives the other dialogs their minimum size, is not
    // run for the viewer.
    SetMinSize(wxSize(64, 64));
    Layout();
    BindCancelKeys(this);
    // The viewer keeps the caller's size: it is not fitted to its text.
    SizeAndPlace(this, top, pos, false);
}

zrTextDialog::~zrTextDialog() = default;

// ---------------------------------------------------------------- entries

zrTextEntryDialog::zrTextEntryDialog(wxWindow* parent, const wxString& title, const wxString& prompt,
                                     const wxString& defaultValue, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    // Only the width is fixed; -1 keeps the control's default height.
    mEntry = new wxTextCtrl(this, wxID_ANY, defaultValue, wxDefaultPosition, wxSize(300, -1), 0);
    EntryLayout(this, prompt, mEntry, pos);
}

zrTextEntryDialog::~zrTextEntryDialog() = default;

// Valid while the dialog object exists, and returns the typed text after a cancel too.
wxString zrTextEntryDialog::GetText() const { return mEntry->GetValue(); }

zrPasswordEntryDialog::zrPasswordEntryDialog(wxWindow* parent, const wxString& title, const wxString& prompt,
                                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(zrBoxParent(parent), wxID_ANY, title, pos, size, style)
{
    // wxTE_PASSWORD masks the display only; GetPassword returns the text as typed.
    mEntry = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), wxTE_PASSWORD);
    EntryLayout(this, prompt, mEntry, pos);
}

zrPasswordEntryDialog::~zrPasswordEntryDialog() = default;

wxString zrPasswordEntryDialog::GetPassword() const { return mEntry->GetValue(); }
