// One program started in this process for the mode inspection windows
// (inprocess_app.h), and what its test files share: controls set as the
// user sets them, the chart windows a dialog made, a file selector
// answered with a fixed name, and the fixture that opens dialogs modeless.
#ifndef TESTS_TESSOLAN_WINDOWS_INSPECT_SUPPORT_H
#define TESTS_TESSOLAN_WINDOWS_INSPECT_SUPPORT_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "../../inprocess_app.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"

namespace insp = inproc;

namespace insptest {

inline void SetText(wxWindow* d, const char* name, const char* text)
{
    auto* t = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->SetValue(wxString::FromUTF8(text));
}

inline void Select(wxWindow* d, const char* name, int pos)
{
    auto* c = wxDynamicCast(d->FindWindow(wxXmlResource::GetXRCID(name)), wxComboBox);
    ASSERT_NE(c, nullptr) << name;
    c->SetSelection(pos);
    wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
    e.SetEventObject(c);
    e.SetInt(pos);
    c->GetEventHandler()->ProcessEvent(e);
}

// The windows of kind T whose parent is w (the charts a dialog made).
template <class T>
std::vector<T*> ChildrenOf(wxWindow* w)
{
    std::vector<T*> out;
    for (wxWindow* c : w->GetChildren())
        if (auto* t = dynamic_cast<T*>(c))
            if (!t->IsBeingDeleted()) out.push_back(t);
    return out;
}

// A save or open selector answered with a fixed name.
inline std::string gAnswer;
inline wxString AnswerFile(const wxString&, const wxString&, const wxString&, const wxString&, const wxString&, int,
                           wxWindow*)
{
    return wxString::FromUTF8(gAnswer.c_str());
}

// Dialogs opened modeless (destroyed after the test), the file selector
// answered with gAnswer, boxes and errors cleared.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insp::Started());
        zrerr().reset();
        insp::ClearBoxes();
        oldSelector = zrSetFileSelectorSeam(AnswerFile);
    }
    void TearDown() override
    {
        for (wxDialog* d : dialogs) d->Destroy();
        insp::Pump();
        zrSetFileSelectorSeam(oldSelector);
        zrerr().reset();
    }
    template <class D>
    D* Open(D* d)
    {
        static_cast<DDialogB*>(d)->SetupWindow();
        d->Show();
        dialogs.push_back(d);
        return d;
    }
    wxWindow* Main() { return insp::App()->getMainFrame(); }

    std::vector<wxDialog*> dialogs;
    zrFileSelectorFn oldSelector = nullptr;
};

}  // namespace insptest

#endif
