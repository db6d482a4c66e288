// One toolkit start for the layout-window tests: the application as the
// program starts it, message boxes and file choices answered by the test,
// modal dialogs answered from their own loop, the command log read back,
// and window grabs into the build folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/odcombo.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/layoutwindow/gdsexportdlg.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/layoutwindow/svlayoutframe.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/project/zrproject.h"

#include "../../window_env.h"

namespace lw {

namespace fs = std::filesystem;

inline std::vector<std::string> gBoxes;
inline int gAnswer = wxOK;
inline std::vector<std::string> gPaths;  // the next file choices, in order
inline bool gAnswering = false;

inline int RecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gBoxes.back().c_str());
    return gAnswer;
}

inline wxString ChoosePath(const wxString&, const wxString&, wxWindow*)
{
    if (gPaths.empty()) return wxString();
    const std::string p = gPaths.front();
    gPaths.erase(gPaths.begin());
    return wxString::FromUTF8(p.c_str());
}

class ModalHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return gAnswering ? wxID_NONE : wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};
inline ModalHook gHook;

inline winenv::AppEnvironment* const gEnv = static_cast<winenv::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new winenv::AppEnvironment(
        "layoutwin", RecordBox, &gHook,
        [] {
            SetGdsFileChooserSeam(ChoosePath);
            svRegisterDeviceFrames();
            svRegisterLayoutFrames();
        },
        [] { zrTask::StopWorkerThreads(); })));

using winenv::Commands;
using winenv::PostMenu;
using winenv::Pump;
inline std::vector<std::string> TakeLog() { return winenv::TakeLog(gEnv->log); }
inline void Cmd(const std::string& text) { winenv::Run(text); }

// The modal dialog shown now (the innermost).
inline wxDialog* ModalDialog()
{
    wxDialog* found = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* m = wxDynamicCast(top, wxDialog))
            if (m->IsModal()) found = m;
    return found;
}

// Runs start, which opens modal dialogs; each answer in turn gets the
// next dialog once it shows (a guard ends dialogs nothing answered).
// Returns how many were answered.
inline int RunAnsweredAll(const std::function<void()>& start, std::vector<std::function<void(wxDialog*)>> answers)
{
    gAnswering = true;
    int answered = 0;
    std::function<void()> next;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (answered >= int(answers.size())) return;
        if (wxDialog* m = ModalDialog()) {
            if (m->GetClientData() == &answered) return;
            m->SetClientData(&answered);
            auto a = answers[answered++];
            m->CallAfter([m, a] { a(m); });
        }
    });
    poll.Start(30);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* m = wxDynamicCast(top, wxDialog))
                if (m->IsModal()) {
                    std::fprintf(stderr, "unanswered dialog \"%s\" ended\n", std::string(m->GetTitle().utf8_str()).c_str());
                    m->EndModal(-77);
                }
    });
    guard.StartOnce(20000);
    start();
    poll.Stop();
    guard.Stop();
    gAnswering = false;
    Pump();
    return answered;
}

inline void RunAnswered(const std::function<void()>& start, const std::function<void(wxDialog*)>& answer)
{
    EXPECT_EQ(RunAnsweredAll(start, {answer}), 1) << "no dialog was shown";
}

// A named control; of several with the name (one per kind panel) the one
// whose panel is shown.
inline wxWindow* FindShownIn(wxWindow* w, const wxString& name)
{
    for (wxWindow* c : w->GetChildren()) {
        if (!c->IsShown()) continue;
        if (c->GetName() == name) return c;
        if (wxWindow* f = FindShownIn(c, name)) return f;
    }
    return nullptr;
}

inline wxWindow* Find(wxWindow* dialog, const char* name)
{
    if (wxWindow* w = FindShownIn(dialog, wxString::FromUTF8(name))) return w;
    if (wxWindow* w = dialog->FindWindow(wxXmlResource::GetXRCID(name))) return w;
    return wxWindow::FindWindowByName(name, dialog);
}

inline void Click(wxWindow* dialog, const char* name)
{
    wxWindow* b = Find(dialog, name);
    ASSERT_NE(b, nullptr) << name;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

inline void TypeIn(wxWindow* dialog, const char* name, const char* text)
{
    auto* t = wxDynamicCast(Find(dialog, name), wxTextCtrl);
    ASSERT_NE(t, nullptr) << name;
    t->SetValue(text);
    t->MarkDirty();
}

// A choice control set as the user picks an entry.
inline void Select(wxWindow* dialog, const char* name, int pos)
{
    auto* c = dynamic_cast<wxOwnerDrawnComboBox*>(Find(dialog, name));
    ASSERT_NE(c, nullptr) << name;
    c->SetSelection(pos);
    wxCommandEvent e(wxEVT_COMBOBOX, c->GetId());
    e.SetEventObject(c);
    e.SetInt(pos);
    c->GetEventHandler()->ProcessEvent(e);
}

inline std::string TextOf(wxWindow* dialog, const char* name)
{
    auto* t = wxDynamicCast(Find(dialog, name), wxTextCtrl);
    return t ? std::string(t->GetValue().utf8_str()) : std::string("<none>");
}

// A window's pixels read back from the display into the build folder,
// grabbed until painted; its distinct colours (0 when not captured).
inline int GrabWindow(wxWindow* w, const std::string& file)
{
    if (!w) return 0;
    wxWindow* top = wxGetTopLevelParent(w);
    if (top) {
        top->Move(160, 120);
        top->Show();
        top->Raise();
    }
    return winenv::GrabClient(w, file, 10, 500, true);
}

// Each test opens its project and closes every window and project after.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gEnv->initOk);
        zrerr().reset();
        manager = gEnv->app->getProjectManager();
        ASSERT_NE(manager, nullptr);
        std::snprintf(Commands().Settings().commandLogFile, sizeof Commands().Settings().commandLogFile, "%s",
                      gEnv->log.c_str());
        gBoxes.clear();
        gPaths.clear();
        gAnswer = wxOK;
    }
    void TearDown() override
    {
        Commands().Settings().commandLogFile[0] = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<wxDialog*>(w) && !static_cast<wxDialog*>(w)->IsModal()) w->Destroy();
        std::vector<zrNodeView*> views;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* f = dynamic_cast<wgObjectFrame*>(w))
                if (f->getNodeView()) views.push_back(f->getNodeView());
        for (zrNodeView* v : views) v->Undisplay();
        Pump();
        zrTask::StopWorkerThreads();
        if (manager) manager->ProjectCloseAll();
        Pump();
        zrerr().reset();
    }
    void OpenProject(const char* file)
    {
        const std::string prj = (fs::path(ZR_SOURCE_DIR) / "examples" / "waveguides" / file).string();
        Cmd("app.openproject(\"" + prj + "\")");
        ASSERT_EQ(manager->getNodes().size(), 1);
    }
    // The frame of a node, opened as the project tree opens it.
    template <class F>
    F* OpenFrame(const std::string& path, const zrProjectNode* node)
    {
        Cmd(path + ".findorcreateview()");
        Pump();
        zrNodeView* view = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(node);
        auto* f = view ? dynamic_cast<F*>(view->getFrame()) : nullptr;
        TakeLog();
        return f;
    }
    zrProjectManager* manager = nullptr;
};

}  // namespace lw
