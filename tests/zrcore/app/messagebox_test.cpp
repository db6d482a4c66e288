// Every way the library shows a message box (a box given no title of its
// own or an empty one, a warning, a question, an error shown) puts the
// program's title on it and opens it over the window in use: the modal
// dialog that runs, else the main window.  (Each call of the program goes
// through the one function these ways share; the source check
// message_boxes_have_one_way_to_the_screen keeps it so.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "app_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmainframe.h"
#include "zrcore/base/zrerror.h"

namespace {

struct Way {
    const char* what;
    std::function<void()> show;
};

const Way kWays[] = {
    {"a box given no title", [] { zrMessageBox("no title", wxMessageBoxCaptionStr, wxOK, nullptr); }},
    {"a box given an empty title", [] { zrMessageBox("empty title", "", wxOK, nullptr); }},
    {"a warning", [] { warnfnHookGUI("a warning"); }},
    {"a question", [] { zrWarnfnHookGUI(1, "a question?"); }},
    {"an error shown",
     [] {
         zrerr().set("an error");
         zrerr().display(1);
     }},
};

TEST(MessageBoxes, CarryTheProgramsTitleAndOpenOverTheWindowInUse)
{
    const std::string title = static_cast<const char*>(zrProgTitle);
    ASSERT_FALSE(title.empty());
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        // A modal dialog in use: the box is its.
        apptest::Boxes().clear();
        wxDialog dialog(apptest::Frame(), wxID_ANY, "in use");
        dialog.CallAfter([&] {
            way.show();
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        ASSERT_EQ(apptest::Boxes().size(), 1u);
        EXPECT_EQ(apptest::Boxes()[0].caption, title);
        EXPECT_EQ(apptest::Boxes()[0].parent, &dialog) << "the box opened away from the dialog in use";
        // No dialog: the box is the main window's.
        apptest::Boxes().clear();
        apptest::Frame()->Raise();
        apptest::Pump();
        way.show();
        ASSERT_EQ(apptest::Boxes().size(), 1u);
        EXPECT_EQ(apptest::Boxes()[0].caption, title);
        EXPECT_EQ(apptest::Boxes()[0].parent, static_cast<wxWindow*>(apptest::Frame()));
        zrerr().reset();
    }
}

}  // namespace
