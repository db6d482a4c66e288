// Dialogs and message boxes answered instead of a person, and the controls
// of a dialog worked as the user works them, for window tests that open
// the program's dialogs modally.  A test queues the answers of the dialogs
// it expects, in the order they open; a dialog nothing answers is
// cancelled and counted, so that no test waits for a person.
#ifndef TESTS_TESSOLAN_DIALOG_ANSWERS_H
#define TESTS_TESSOLAN_DIALOG_ANSWERS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace dlgtest {

// Runs inside the dialog's modal loop; returns the dialog's result.
using Answer = std::function<int(wxDialog*)>;

class AnswerHook : public wxModalDialogHook {
public:
    std::deque<Answer> answers;
    std::vector<std::string> titles;  // of the dialogs shown
    int unanswered = 0;

protected:
    int Enter(wxDialog* d) override
    {
        titles.push_back(std::string(d->GetTitle().utf8_str()));
        if (answers.empty()) {
            ++unanswered;
            return wxID_CANCEL;
        }
        Answer a = answers.front();
        answers.pop_front();
        return a(d);
    }
    void Exit(wxDialog*) override {}
};

// The texts of the message boxes shown through RecordBox, and the answers
// for the next ones (wxOK when there is none).
inline std::vector<std::string> gBoxes;
inline std::deque<int> gBoxAnswers;

inline int RecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "box: %s\n", gBoxes.back().c_str());
    if (gBoxAnswers.empty()) return wxOK;
    const int a = gBoxAnswers.front();
    gBoxAnswers.pop_front();
    return a;
}

// How many of the boxes shown hold text.
inline int BoxCount(const std::string& text)
{
    int n = 0;
    for (const std::string& b : gBoxes) n += b.find(text) != std::string::npos;
    return n;
}

inline wxWindow* Find(wxWindow* d, const char* name) { return d->FindWindow(wxXmlResource::GetXRCID(name)); }

inline void Click(wxWindow* d, const char* name)
{
    wxWindow* b = Find(d, name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// The text of a field set without marking it edited.
inline void SetText(wxWindow* d, const char* name, const std::string& text)
{
    auto* t = wxDynamicCast(Find(d, name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->ChangeValue(wxString::FromUTF8(text.c_str()));
}

// The text of a field as the user types it: marked edited.
inline void Type(wxWindow* d, const char* name, const std::string& text)
{
    SetText(d, name, text);
    if (auto* t = wxDynamicCast(Find(d, name), wxTextCtrl)) t->MarkDirty();
}

// A field's text or a control's label ("<none>" without the control).
inline std::string Text(wxWindow* d, const char* name)
{
    wxWindow* w = Find(d, name);
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) return std::string(t->GetValue().utf8_str());
    return w ? std::string(w->GetLabel().utf8_str()) : "<none>";
}

// A radio box or combo box set as the user sets it.
inline void Select(wxWindow* d, const char* name, int k)
{
    wxWindow* w = Find(d, name);
    ASSERT_NE(w, nullptr) << name;
    if (auto* r = wxDynamicCast(w, wxRadioBox)) {
        r->SetSelection(k);
        wxCommandEvent e(wxEVT_RADIOBOX, r->GetId());
        e.SetEventObject(r);
        e.SetInt(k);
        r->GetEventHandler()->ProcessEvent(e);
    } else if (auto* c = wxDynamicCast(w, wxComboBox)) {
        c->SetSelection(k);
        wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
        e.SetEventObject(c);
        e.SetInt(k);
        c->GetEventHandler()->ProcessEvent(e);
    } else {
        ADD_FAILURE() << name << " is neither a radio box nor a combo box";
    }
}

inline bool Enabled(wxWindow* d, const char* name)
{
    wxWindow* w = Find(d, name);
    return w && w->IsEnabled();
}

inline bool Shown(wxWindow* d, const char* name)
{
    wxWindow* w = Find(d, name);
    return w && w->IsShown();
}

// The entries of the plot list of a plot-setting dialog.
inline std::vector<std::string> PlotListItems(wxWindow* d)
{
    std::vector<std::string> out;
    if (auto* l = wxDynamicCast(Find(d, "IDC_PLOTLIST"), wxListBox))
        for (unsigned i = 0; i < l->GetCount(); ++i) out.push_back(std::string(l->GetString(i).utf8_str()));
    return out;
}

}  // namespace dlgtest

#endif
