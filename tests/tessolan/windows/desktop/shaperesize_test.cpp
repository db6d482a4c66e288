// The resize dialog of the shape waveguide editor, reached as a user
// reaches it (Edit > Waveguide of a shape guide's window, Edit > Layout of
// a layout's window, then Resize...): its two sizes are named after the
// editor's axes (x and y across a guide, z and x along a layout's plan),
// and the size typed is the guide's after OK, read back by command.
#include <gtest/gtest.h>

#include <string>

#include <wx/dialog.h>
#include <wx/stattext.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "zrcore/base/zrerror.h"

namespace shaperesize_test {

std::string Label(wxWindow* d, const char* name)
{
    auto* t = wxDynamicCast(desk::Control(d, name), wxStaticText);
    return t ? std::string(t->GetLabel().utf8_str()) : "<none>";
}

class ShapeResize : public desk::Fixture {
protected:
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
};

TEST_F(ShapeResize, SizesAreNamedByTheAxes)
{
    const std::string P = "app.subnodes[1]";
    const struct {
        const char* project;
        const char* node;
        std::string setup;  // run by command before the window opens
        const char* menu;
        std::string width;  // the size the dialog changes, by command
        const char* xLabel;
        const char* yLabel;
    } rows[] = {
        {"waveguides/si_wire_mwg.prj", "W", "", "Waveguide", P + ".findnode(\"W\").width", "x-size (um)",
         "y-size (um)"},
        {"waveguides/u_slab3.prj", "lay", P + ".addsubnode(\"SVLayoutNode\",\"lay\")", "Layout",
         P + ".findnode(\"lay\").cdev.width", "z-size (um)", "x-size (um)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.node);
        OpenExample(r.project);
        if (!r.setup.empty()) {
            winenv::Commands().Execute(r.setup.c_str());
            ASSERT_EQ(zrerr(), 0) << zrerr().chars();
        }
        zrProjectNode* node = nullptr;
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (std::string(Project()->getNodes()[i]->getName().Chars()) == r.node) node = Project()->getNodes()[i];
        ASSERT_TRUE(node);
        ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
        const double width = std::stod(Reply(r.width));
        std::string xLabel, yLabel;
        dialogs.answers.push_back([&](wxDialog* editor) {
            desk::Settle();
            dialogs.answers.push_back([&](wxDialog* resize) {
                desk::Settle();
                xLabel = Label(resize, "IDC_XSIZELABEL");
                yLabel = Label(resize, "IDC_YSIZELABEL");
                desk::Type(resize, "IDC_XSIZE", std::to_string(width + 1));
                EXPECT_GT(inproc::Screenshot(resize, std::string("shaperesize_") + r.node + ".png"), 3);
                desk::Press(resize, "IDOK");
            });
            desk::Press(editor, "IDC_RESIZE");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); }));
            desk::Settle();
            desk::Press(editor, "IDOK");
        });
        desk::Menu(WindowOf(node), "Edit", r.menu);
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
        EXPECT_EQ(xLabel, r.xLabel);
        EXPECT_EQ(yLabel, r.yLabel);
        EXPECT_NEAR(std::stod(Reply(r.width)), width + 1, 1e-9);
        if (zrProjectManager* m = Manager()) m->ProjectCloseAll();
        desk::Settle();
        dialogs.boxes.clear();
    }
}

}  // namespace shaperesize_test
