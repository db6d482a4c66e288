// What the desktop programs share: the program's main window on the
// screen, the node windows of every kind registered as the program's
// entry registers them, the modal dialogs answered in the order they come
// on the screen, an example project opened by File > Open Project...
// through the toolkit's file chooser, and the windows of the project's
// nodes found and opened from the project tree.  At the end of a test no
// error is left pending, every answer was used and no dialog opened
// unexpected.
#ifndef TESTS_TESSOLAN_WINDOWS_DESKTOP_DESKTOP_FIXTURE_H
#define TESTS_TESSOLAN_WINDOWS_DESKTOP_DESKTOP_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/treectrl.h>

#include "../../inprocess_app.h"
#include "desktop_input.h"
#include "file_chooser.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

// The windows of the node kinds the program's entry registers.
void svRegisterScanFrames();
void svRegisterDeviceFrames();
void svRegisterLayoutFrames();
void wgRegisterGuideFrames();

namespace desk {

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inproc::Started());
        static const bool registered = [] {
            wgRegisterGuideFrames();
            svRegisterScanFrames();
            svRegisterDeviceFrames();
            svRegisterLayoutFrames();
            return true;
        }();
        (void)registered;
        dialogs.Register();
        zrerr().reset();
        main = inproc::App()->getMainFrame();
        ASSERT_TRUE(main);
        main->SetSize(20, 20, 420, 600);
        main->Show();
        main->Raise();
        ASSERT_TRUE(Until([&] { return OnScreen(main); }));
        // One folder for each suite and test: suites of one program that
        // share a test name run side by side, and a folder is emptied
        // when its test starts.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = inproc::Folder(std::string(info->test_suite_name()) + "." + info->name());
    }
    void TearDown() override
    {
        EXPECT_EQ(zrerr(), 0) << "an error left pending: " << zrerr().chars();
        zrerr().reset();
        if (zrProjectManager* m = inproc::App()->getProjectManager()) m->ProjectCloseAll();
        Settle();
        dialogs.Unregister();
        EXPECT_TRUE(dialogs.answers.empty()) << "answers left for dialogs that never opened";
        EXPECT_EQ(dialogs.unanswered, 0) << "a dialog opened that the test did not expect";
        zrerr().reset();
    }

    // The shipped examples copied into the test's folder, their folders
    // side by side as shipped (a project finds its material files through
    // its own folder); the shipped files stay as they are.
    void CopyExamples()
    {
        namespace fs = std::filesystem;
        fs::copy(fs::path(ZR_SOURCE_DIR) / "examples", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // File > Open Project..., the file chooser answered with path; the
    // project is open when the step ends.
    void OpenProject(const std::string& path)
    {
        const auto before = Manager()->getNodes().size();
        dialogs.answers.push_back(ChooseFile(path));
        Menu(main, "File", "Open Project...");
        ASSERT_TRUE(Until([&] { return dialogs.answers.empty() && Manager()->getNodes().size() == before + 1; }))
            << "File > Open made no project\n" << Boxes();
        ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        projectFile = path;
    }
    // An example (its path under examples/) copied and opened, with no
    // message on the way.
    void OpenExample(const std::string& relative)
    {
        CopyExamples();
        ASSERT_NO_FATAL_FAILURE(OpenProject((std::filesystem::path(folder) / relative).string()));
        EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    }

    zrProjectManager* Manager() { return inproc::App()->getProjectManager(); }
    zrProjectNode* Project() { return Manager()->getNodes()[1]; }
    zrProjectNode* Guide() { return Project()->getNodes()[1]; }
    // The project's last node of kind T (a node class), null when none.
    template <class T>
    zrProjectNode* NodeOfKind()
    {
        zrProjectNode* found = nullptr;
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (Project()->getNodes()[i]->IsKindOf(T::getStaticClassInfo())) found = Project()->getNodes()[i];
        return found;
    }
    std::string Boxes() { return dialogs.Boxes(); }

    // The project tree, brought back by Window > Show Project Window when
    // the window's other pages (the warnings) cover it.
    wxTreeCtrl* Tree()
    {
        wxTreeCtrl* t = zrTreeViewManager::getTreeViewManager()->getProjectTreeCtrl();
        if (t && !t->IsShownOnScreen()) {
            Menu(main, "Window", "Show Project Window");
            Until([&] { return t->IsShownOnScreen(); });
        }
        return t;
    }
    wxTreeItemId ItemOf(zrProjectNode* n)
    {
        zrTNView* v = zrTreeViewManager::getTreeViewManager()->FindTNViewForObject(n);
        return v ? v->getTreeItem() : wxTreeItemId();
    }
    // The point of an item's label in the tree's client coordinates.
    wxPoint LabelOf(const wxTreeItemId& item)
    {
        wxRect r;
        Tree()->EnsureVisible(item);
        Quiet();
        EXPECT_TRUE(Tree()->GetBoundingRect(item, r, true));
        return wxPoint(r.x + std::min(r.width / 2, 20), r.y + r.height / 2);
    }
    wxPoint LabelOf(zrProjectNode* n) { return LabelOf(ItemOf(n)); }
    wxFrame* WindowOf(zrProjectNode* n)
    {
        zrNodeView* v = zrNodeViewManager::getNodeViewManager()->FindNodeViewForObject(n);
        return v ? v->getFrame() : nullptr;
    }
    // The window of a node of the open project, opened with a double click
    // on its label in the tree.
    void OpenWindowOf(zrProjectNode* n)
    {
        Tree()->Expand(ItemOf(Project()));
        std::string heard;
        ASSERT_TRUE(DoubleClickUntil(Tree(), LabelOf(ItemOf(n)), [&] { return OnScreen(WindowOf(n)); }, &heard))
            << "a double click on " << n->getName().Chars() << " opened no window (the tree heard " << heard << ")\n"
            << Boxes();
    }
    void OpenGuideWindow() { ASSERT_NO_FATAL_FAILURE(OpenWindowOf(Guide())); }

    Answers dialogs;
    wxFrame* main = nullptr;
    std::string folder;
    std::string projectFile;  // the file File > Open last opened
};

}  // namespace desk

#endif
