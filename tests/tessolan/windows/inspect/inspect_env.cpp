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

#include "inspect_support.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrcmdobjectgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"

namespace {

AppClass* gInspApp = nullptr;
bool gInspStarted = false;
std::string gInspHome;
std::vector<std::string> gInspBoxes;

int InspRecordBox(const wxString& text, const wxString&, long, wxWindow*)
{
    gInspBoxes.push_back(std::string(text.utf8_str()));
    std::fprintf(stderr, "message box: %s\n", gInspBoxes.back().c_str());
    return wxOK;
}

void InspQuiet(const char*) {}

class InspEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessolan_inspect_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        gInspHome = tmpl;
        setenv("XDG_CACHE_HOME", (gInspHome + "/cache").c_str(), 1);
        AppClass::setSettingsPath((gInspHome + "/TESSOLAN.conf").c_str());
        static int argc = 1;
        static char name[] = "tessolan";
        static char* argv[] = {name, nullptr};
        gInspApp = new AppClass;
        wxApp::SetInstance(gInspApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        delete wxLog::SetActiveTarget(new wxLogStderr);
        zrSetMessageBoxSeam(InspRecordBox);
        gInspStarted = wxTheApp->CallOnInit();
        zrCommandObjectGUI::setOutputFn(InspQuiet);
        insp::Pump();
    }
    void TearDown() override
    {
        if (gInspApp) gInspApp->OnExit();
        wxEntryCleanup();
        std::system(("rm -rf '" + gInspHome + "'").c_str());
    }
};

::testing::Environment* const gInspEnv = ::testing::AddGlobalTestEnvironment(new InspEnvironment);

}  // namespace

namespace insp {

AppClass* App() { return gInspApp; }
bool Started() { return gInspStarted; }
std::vector<std::string>& Boxes() { return gInspBoxes; }
void ClearBoxes() { gInspBoxes.clear(); }

std::string Box(size_t i)
{
    if (i >= gInspBoxes.size()) return "<no box>";
    std::string t = gInspBoxes[i];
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
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_inspect/" + name;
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
    gInspApp->getMainFrame()->GetEventHandler()->ProcessEvent(e);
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
    wxTheApp->CallAfter([answer] {
        if (wxDialog* d = ModalDialog()) answer(d);
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (wxDialog* d = ModalDialog()) d->EndModal(-77);
    });
    guard.StartOnce(5000);
    start();
    guard.Stop();
    Pump();
}

int Screenshot(wxWindow* w, const std::string& file)
{
    if (!w) return 0;
    w->Raise();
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
    wxImage img = bmp.ConvertToImage();
    const std::string dir = std::string(ZR_BINARY_DIR) + "/tests/windows_inspect";
    std::system(("mkdir -p '" + dir + "'").c_str());
    img.SaveFile(wxString::FromUTF8((dir + "/" + file).c_str()), wxBITMAP_TYPE_PNG);
    std::set<unsigned> colours;
    const unsigned char* p = img.GetData();
    for (int i = 0; i < size.x * size.y && colours.size() < 1000; ++i)
        colours.insert(unsigned(p[3 * i]) << 16 | unsigned(p[3 * i + 1]) << 8 | p[3 * i + 2]);
    return int(colours.size());
}

}  // namespace insp
