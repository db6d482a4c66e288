// The in-process program of inprocess_app.h.  The including file defines
// INPROC_TEMP_TEMPLATE (the mkdtemp template of the private home folder) and
// INPROC_PICTURES (the folder under the build folder's tests/ for pictures).
#if !defined(INPROC_TEMP_TEMPLATE) || !defined(INPROC_PICTURES)
#error "define INPROC_TEMP_TEMPLATE and INPROC_PICTURES before including inprocess_app_impl.h"
#endif
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "inprocess_app.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"

namespace {

AppClass* gInprocApp = nullptr;
bool gInprocStarted = false;
std::string gInprocHome;
std::vector<std::string> gInprocBoxes;

int InprocRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gInprocBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gInprocBoxes.back().c_str());
    return wxOK;
}

void InprocQuiet(const char*) {}

class InprocEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = INPROC_TEMP_TEMPLATE;
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        gInprocHome = tmpl;
        setenv("XDG_CACHE_HOME", (gInprocHome + "/cache").c_str(), 1);
        AppClass::setSettingsPath((gInprocHome + "/TESSOLAN.conf").c_str());
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        gInprocApp = new AppClass;
        wxApp::SetInstance(gInprocApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(InprocRecordBox);
        gInprocStarted = wxTheApp->CallOnInit();
        zrCommandObjectGUI::setOutputFn(InprocQuiet);
        inproc::Pump();
#ifdef INPROC_REAL_BOXES
        // Past the start-up, every box is the toolkit's own, answered by
        // the tests as a user answers it (a click on its button).
        zrSetMessageBoxSeam(nullptr);
#endif
    }
    void TearDown() override
    {
        if (gInprocApp) gInprocApp->OnExit();
        wxEntryCleanup();
        std::system(("rm -rf '" + gInprocHome + "'").c_str());
    }
};

::testing::Environment* const gInprocEnv = ::testing::AddGlobalTestEnvironment(new InprocEnvironment);

}  // namespace

namespace inproc {

AppClass* App() { return gInprocApp; }
bool Started() { return gInprocStarted; }
std::vector<std::string>& Boxes() { return gInprocBoxes; }
void ClearBoxes() { gInprocBoxes.clear(); }

std::string Box(size_t i)
{
    if (i >= gInprocBoxes.size()) return "<no box>";
    std::string t = gInprocBoxes[i];
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\n\n") == 0) t.pop_back();
    return t;
}

bool PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        Pump();
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

std::string Folder(const std::string& name)
{
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/" INPROC_PICTURES "/" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

void Pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

void Menu(int id)
{
    wxCommandEvent e(wxEVT_MENU, id);
    gInprocApp->getMainFrame()->GetEventHandler()->ProcessEvent(e);
}

void Click(wxWindow* dialog, const char* control)
{
    wxWindow* b = dialog ? dialog->FindWindow(wxXmlResource::GetXRCID(control)) : nullptr;
    ASSERT_NE(b, nullptr) << control;
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

wxDialog* ModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog))
            if (d->IsModal()) return d;
    return nullptr;
}

void RunAnswered(const std::function<void()>& start, const std::function<void(wxDialog*)>& answer)
{
    // The dialog is looked for until it is there (a calculation before it
    // lets the windows' events run while it goes on, so a first look may
    // come before the dialog opens); then the answer is posted, to run once
    // the dialog's loop has handled what is pending.
    bool posted = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&posted, &look, answer](wxTimerEvent&) {
        if (posted || !ModalDialog()) return;
        posted = true;
        look.Stop();
        wxTheApp->CallAfter([answer] {
            if (wxDialog* d = ModalDialog()) answer(d);
        });
    });
    look.Start(10);
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = ModalDialog()) d->EndModal(-77);
    });
    guard.StartOnce(5000);
    start();
    guard.Stop();
    look.Stop();
    Pump();
}

int Screenshot(wxWindow* w, const std::string& file)
{
    if (!w) return 0;
    w->Raise();
    wxImage img;
    std::set<unsigned> colours;
    // The server paints a new window in its own time: grab until it shows
    // more than its background (at most about ten seconds on a loaded
    // machine).
    for (int attempt = 0; attempt < 500 && colours.size() <= 2; ++attempt) {
        if (attempt > 0) wxMilliSleep(20);
        w->Update();
        Pump();
        wxYield();
        const wxSize size = w->GetClientSize();
        if (size.x <= 0 || size.y <= 0) return 0;
        wxBitmap bmp(size.x, size.y);
        {
            wxClientDC source(w);
            wxMemoryDC target(bmp);
            target.Blit(0, 0, size.x, size.y, &source, 0, 0);
        }
        img = bmp.ConvertToImage();
        colours.clear();
        const unsigned char* p = img.GetData();
        for (int i = 0; i < size.x * size.y && colours.size() < 1000; ++i)
            colours.insert(unsigned(p[3 * i]) << 16 | unsigned(p[3 * i + 1]) << 8 | p[3 * i + 2]);
    }
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/" INPROC_PICTURES;
    std::system(("mkdir -p '" + dir + "'").c_str());
    img.SaveFile(wxString::FromUTF8((dir + "/" + file).c_str()), wxBITMAP_TYPE_PNG);
    return int(colours.size());
}

}  // namespace inproc
