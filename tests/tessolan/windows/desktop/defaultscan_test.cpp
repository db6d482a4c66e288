// The first scan a user runs on each waveguide example, at the desktop:
// the example opened by File > Open Project, its guide's window from the
// tree, Solver > Open Solver, then in the mode finder Scan over the default
// range and Start in the scanner options (collect at the scan's peaks).
// The finder's list shows every guided mode the example's comment names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/treectrl.h>

#include "../../dialog_answers.h"
#include "../../inprocess_app.h"
#include "desktop_input.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

void wgRegisterGuideFrames();

namespace defaultscan {

namespace fs = std::filesystem;

std::string gExample;

bool AnswerExample(bool, const wxString&, const wxString&, const wxString&, const wxString&, wxString& path)
{
    path = wxString::FromUTF8(gExample.c_str());
    return !gExample.empty();
}

// The numbers a list entry shows.
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p) {
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

class DefaultScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inproc::Started());
        static const bool registered = [] {
            wgRegisterGuideFrames();
            return true;
        }();
        (void)registered;
        hook.Register();
        zrTreePrompts p;
        p.askFile = AnswerExample;
        oldPrompts = zrSetTreePrompts(p);
        zrerr().reset();
        main = inproc::App()->getMainFrame();
        ASSERT_TRUE(main);
        main->SetSize(20, 20, 420, 600);
        main->Show();
        main->Raise();
        ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(main); }));
    }
    void TearDown() override
    {
        EXPECT_EQ(zrerr(), 0) << "an error left pending: " << zrerr().chars();
        zrerr().reset();
        if (zrProjectManager* m = inproc::App()->getProjectManager()) m->ProjectCloseAll();
        desk::Settle();
        zrSetTreePrompts(oldPrompts);
        hook.Unregister();
        EXPECT_TRUE(hook.answers.empty()) << "answers left for dialogs that never opened";
        EXPECT_EQ(hook.unanswered, 0) << "a dialog opened that the test did not expect";
    }

    zrProjectManager* Manager() { return inproc::App()->getProjectManager(); }
    wxFrame* WindowOf(zrProjectNode* n)
    {
        zrNodeView* v = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(n);
        return v ? v->getFrame() : nullptr;
    }
    wxTreeCtrl* Tree()
    {
        wxTreeCtrl* t = zrTreeViewManager::getTreeViewManager()->getProjectTreeCtrl();
        if (t && !t->IsShownOnScreen()) {
            desk::Menu(main, "Window", "Show Project Window");
            desk::Until([&] { return t->IsShownOnScreen(); });
        }
        return t;
    }
    wxTreeItemId ItemOf(zrProjectNode* n)
    {
        zrTNView* v = zrTreeViewManager::getTreeViewManager()->FindTNViewForObject(n);
        return v ? v->getTreeItem() : wxTreeItemId();
    }
    wxPoint LabelOf(const wxTreeItemId& item)
    {
        wxRect r;
        Tree()->EnsureVisible(item);
        desk::Settle(5);
        EXPECT_TRUE(Tree()->GetBoundingRect(item, r, true));
        return wxPoint(r.x + std::min(r.width / 2, 20), r.y + r.height / 2);
    }

    desk::Answers hook;
    zrTreePrompts oldPrompts;
    wxFrame* main = nullptr;
};

TEST_F(DefaultScan, CollectsEveryGuidedModeOfEachExample)
{
    // The guided modes each example's comment names (effective indices).
    const struct {
        const char* file;
        std::vector<double> modes;
    } cases[] = {
        {"waveguides/u_slab3.prj", {2.847782, 2.538003, 1.596158}},
        {"waveguides/si_rib.prj", {2.567734}},
        {"waveguides/smf_fibre.prj", {1.447314}},
    };
    const fs::path folder = inproc::Folder("defaultscan");
    fs::copy(fs::path(ZR_SOURCE_DIR) / "examples", folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        gExample = (folder / c.file).string();
        desk::Menu(main, "File", "Open Project...");
        ASSERT_TRUE(desk::Until([&] { return Manager()->getNodes().size() == 1; })) << "File > Open made no project";
        zrProjectNode* project = Manager()->getNodes()[1];
        zrProjectNode* guide = project->getNodes()[1];
        Tree()->Expand(ItemOf(project));
        desk::Click(Tree(), LabelOf(ItemOf(guide)), true);
        ASSERT_TRUE(desk::Until([&] { return desk::OnScreen(WindowOf(guide)); })) << "the guide's window did not open";

        std::vector<std::string> shown;
        hook.answers.push_back([&](wxDialog* d) {
            desk::Press(d, "IDC_SCAN");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            // Scanner options, Start: collect at the peaks of the scan.
            hook.answers.push_back([](wxDialog* o) { desk::Press(o, "IDC_STARTBUILD"); });
            desk::Press(d, "IDC_SCANNEROPTIONS");
            ASSERT_TRUE(desk::Until([&] { return hook.answers.empty() && running == 0; }));
            desk::Settle();
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            for (unsigned i = 0; i < l->GetCount(); ++i) shown.push_back(std::string(l->GetString(i).utf8_str()));
            // Closed without keeping the list.
            hook.answers.push_back(hook.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(guide), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return hook.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
        std::string all;
        for (const std::string& s : shown) all += "[" + s + "]\n";
        for (double n : c.modes) {
            bool hit = false;
            for (const std::string& s : shown)
                for (double v : Numbers(s)) hit = hit || std::fabs(v - n) < 2e-6;
            EXPECT_TRUE(hit) << "mode " << n << " not in the finder's list:\n" << all;
        }
        hook.boxes.clear();
        Manager()->ProjectCloseAll();
        desk::Settle();
    }
}

}  // namespace defaultscan
