// A value a settings dialog refuses, at the desktop: the text typed into
// the real field, OK pressed, the message answered by a click on its
// button; the dialog is still open, Cancel ends it, and the values read
// back by command are those from before, every one of them (nothing of
// the dialog went in).  What the dialog refuses is what the command
// refuses, and the message quotes the text as it was typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "section_menu.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/base/zrerror.h"

namespace {

class DialogRefusal : public desk::Fixture {
protected:
    // What the command language answers, as a client reads it.
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    std::vector<std::string> Values(const std::vector<std::string>& paths)
    {
        std::vector<std::string> out;
        for (const std::string& p : paths) out.push_back(Reply(p));
        return out;
    }
    wgEVlistImpl* List()
    {
        auto* g = dynamic_cast<WGuideNode*>(Guide());
        return g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
    }
    int NModes() { return List() ? List()->NModes() : -1; }

    // The refusal as a user meets it: field typed, OK pressed, the box
    // answered, the dialog seen still open, then cancelled.  open runs the
    // menu command that brings the dialog up.
    int shots = 0;
    void RefuseInDialog(const std::function<void()>& open, const char* field, const std::string& typed,
                        const std::string& says, const char* ok = "IDOK", const char* cancel = "IDCANCEL")
    {
        bool stillOpen = false, reached = false;
        dialogs.boxes.clear();
        dialogs.answers.push_back([&](wxDialog* d) {
            reached = true;
            desk::Type(d, field, typed);
            dialogs.answers.push_back(dialogs.Reply(wxID_OK));
            desk::Press(d, ok);
            // The box has been answered when no answer is left for it.
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() || !d->IsModal(); })) << Boxes();
            desk::Settle();
            stillOpen = d->IsModal() && d->IsShown();
            if (stillOpen) {
                EXPECT_GT(inproc::Screenshot(d, "dialog_refusal_" + std::to_string(++shots) + ".png"), 3);
                desk::Press(d, cancel);
            }
        });
        open();
        ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
        EXPECT_TRUE(stillOpen) << "OK closed the dialog over a refused field\n" << Boxes();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
        EXPECT_NE(dialogs.boxes[0].find(says), std::string::npos) << Boxes();
        EXPECT_EQ(zrerr(), 0) << zrerr().chars();
        zrerr().reset();
    }
};

// Solver > Options of the rib, solved first: each refused text leaves
// every builder value as it was, and the next solve finds the same modes.
TEST_F(DialogRefusal, SolverOptionsKeepEveryValue)
{
    const std::string mlp = "app.subnodes[1].subnodes[1].evlist.mlp";
    const std::vector<std::string> paths = {mlp + ".nx",        mlp + ".ny",        mlp + ".maxnmodes",
                                            mlp + ".mintefrac", mlp + ".maxtefrac", mlp + ".speed",
                                            mlp + ".evstart",   mlp + ".evend"};
    const struct {
        const char* field;
        const char* typed;
        const char* says;
    } rows[] = {
        {"IDC_NX", "-7", "nx = -7 is outside its allowed range: 1 to 4096"},
        {"IDC_NX", "abc", "nx = \"abc\" is not a number"},
        {"IDC_NY", "5000", "ny = 5000 is outside its allowed range: 1 to 4096"},
        {"IDC_MAXNMODES", "2.5", "maxnmodes = 2.5 is not a whole number"},
        {"IDC_MINTEFRAC", "120", "mintefrac = 120 is outside its allowed range: 0 to 100"},
    };
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    ASSERT_EQ(zrerr(), 0) << zrerr().chars();
    ASSERT_EQ(NModes(), 4);
    const std::vector<std::string> before = Values(paths);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " = " + r.typed);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog([&] { desk::Menu(WindowOf(Guide()), "Solver", "Options"); }, r.field,
                                               r.typed, r.says));
        EXPECT_EQ(Values(paths), before);
    }
    winenv::Commands().Execute("app.subnodes[1].subnodes[1].evlist.update()");
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    zrerr().reset();
    EXPECT_EQ(NModes(), 4);
}

// The device example's settings dialogs, each reached as a user reaches
// it: the device's Options and its mode list builder's options from its
// window's menu, a section's properties from the right click on it, the
// optimiser's settings and a guide scanner's options from their windows.
// Each refused text leaves every value that dialog shows as it was.
TEST_F(DialogRefusal, DeviceDialogsKeepEveryValue)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", dev = P + ".findnode(\"dev\")", opt = P + ".findnode(\"opt\")",
                      scan = P + ".findnode(\"wscan\")";
    for (const std::string& c : {P + ".addsubnode(\"SVOptimiser\",\"opt\")", opt + ".params.sourcenode=\"dev\"",
                                 P + ".addsubnode(\"WGScanNode\",\"wscan\")"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    zrProjectNode* device = NodeOfKind<SVDeviceNode>();
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(device));
    auto* frame = dynamic_cast<SVDeviceFrame*>(WindowOf(device));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 960, 700);
    desk::Settle();
    zrProjectNode* optimiser = nullptr;
    zrProjectNode* scanner = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i) {
        const std::string name = Project()->getNodes()[i]->getName().Chars();
        if (name == "opt") optimiser = Project()->getNodes()[i];
        if (name == "wscan") scanner = Project()->getNodes()[i];
    }
    ASSERT_TRUE(optimiser && scanner);

    // A right click on the middle of the first section, and its menu's
    // "Edit Properties ..." chosen by the arrow keys once it is shown.
    const auto sectionProperties = [&] { desk::SectionMenu(frame, 1, 3); };
    const auto windowMenu = [&](zrProjectNode* node, const char* title, const char* item) {
        return [this, node, title, item] {
            if (!desk::OnScreen(WindowOf(node))) {
                ASSERT_NO_FATAL_FAILURE(OpenWindowOf(node));
            }
            desk::Menu(WindowOf(node), title, item);
        };
    };
    const struct {
        const char* what;
        std::function<void()> open;
        const char* field;
        const char* typed;
        const char* says;
        std::vector<std::string> values;  // read back by command
        const char* ok = "IDOK";
        const char* cancel = "IDCANCEL";
    } rows[] = {
        {"device options: a wavelength the device refuses", windowMenu(device, "Edit", "Options"), "IDC_LAMBDA", "-1",
         "lambda = -1 is outside its allowed range: 0.05 to 1000",
         {dev + ".lambda", dev + ".prop_tolerance", dev + ".subtemp", dev + ".pswidth"}},
        {"device options: a tolerance that is no finite number", windowMenu(device, "Edit", "Options"),
         "IDC_TOLERANCE", "nan", "prop_tolerance = nan is not a finite number",
         {dev + ".lambda", dev + ".prop_tolerance", dev + ".subtemp", dev + ".pswidth"}},
        {"the device's mode list builder", windowMenu(device, "Edit", "MOLAB options"), "IDC_NX", "-7",
         "nx = -7 is outside its allowed range: 1 to 4096",
         {dev + ".mlp.nx", dev + ".mlp.ny", dev + ".mlp.maxnmodes", dev + ".mlp.evstart"}},
        {"section properties", sectionProperties, "IDC_LENGTH", "-1", "length = -1 is outside its allowed range",
         {dev + ".cdev.eltlist[1].length"}},
        {"optimiser settings", windowMenu(optimiser, "Optimiser", "Edit Settings"), "10007", "2.5",
         "Maximum Function Evaluations = 2.5 is not a whole number",
         {opt + ".params.maxfnevals", opt + ".params.precision", opt + ".params.optmethod"}, "wxID_OK",
         "wxID_CANCEL"},
        {"guide scanner options", windowMenu(scanner, "Edit", "Options"), "IDC_MINSTEP", "abc",
         "minstep = \"abc\" is not a number", {scan + ".minstep", scan + ".kinktol", scan + ".modetol"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<std::string> before = Values(r.values);
        ASSERT_NO_FATAL_FAILURE(RefuseInDialog(r.open, r.field, r.typed, r.says, r.ok, r.cancel));
        EXPECT_EQ(Values(r.values), before);
    }
}

// The guide scanner as a newcomer meets it: a scan over "lambda", which is
// no project variable, is refused by Scan > Start before the outputs are
// asked for, in a box that says what the scanner steps; with the variable
// made and used by the start guide the same menu asks for the outputs.
TEST_F(DialogRefusal, GuideScannerRefusesAtStartWhatItCannotScan)
{
    OpenExample("devices/u_device.prj");
    const std::string P = "app.subnodes[1]", scan = P + ".findnode(\"wscan\")";
    for (const std::string& c : {P + ".addsubnode(\"WGScanNode\",\"wscan\")", scan + ".wgname1 = \"U\"",
                                 scan + ".xlabel = \"lambda\"", scan + ".xstart = 1.5", scan + ".xend = 1.6",
                                 scan + ".nsteps = 2"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    zrProjectNode* scanner = nullptr;
    for (int i = 1; i <= Project()->getNodes().size(); ++i)
        if (std::string(Project()->getNodes()[i]->getName().Chars()) == "wscan") scanner = Project()->getNodes()[i];
    ASSERT_TRUE(scanner);
    ASSERT_NO_FATAL_FAILURE(OpenWindowOf(scanner));
    wxFrame* frame = WindowOf(scanner);
    ASSERT_TRUE(frame);

    dialogs.boxes.clear();
    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "Start asked for something before it refused\n" << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("undefined variable \"lambda\": the scanner steps a variable of the project"),
              std::string::npos)
        << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("evlist.svp.lambda = lambda"), std::string::npos) << Boxes();
    EXPECT_EQ(dynamic_cast<WGScanNode*>(scanner)->NPoints(), 0);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    zrerr().reset();

    // Made a variable and used by the guide, whose list is not built yet:
    // the scan polishes the start guide's own modes, and Start says to
    // build them first.
    for (const std::string& c : {P + ".addsubnode(\"zrVariablesNode\",\"vars\")",
                                 P + ".findnode(\"vars\").addvariable(\"lambda\")",
                                 P + ".findnode(\"vars\").setvariable(\"lambda\",\"1.55\")",
                                 P + ".findnode(\"U\").evlist.svp.lambda = lambda"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    dialogs.boxes.clear();
    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << Boxes();
    EXPECT_NE(dialogs.boxes[0].find("mode list in initial waveguide empty: the scan polishes the modes of \"U\""),
              std::string::npos)
        << Boxes();
    zrerr().reset();

    // Built: Start goes on to the outputs (cancelled here), and no box
    // refuses.
    winenv::Run(P + ".findnode(\"U\").evlist.update()");
    ASSERT_FALSE(HasFailure());
    dialogs.boxes.clear();
    bool asked = false;
    dialogs.answers.push_back([&](wxDialog* d) {
        asked = true;
        desk::Press(d, "IDCANCEL");
    });
    desk::Menu(frame, "Scan", "Start");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    EXPECT_TRUE(asked) << "Start did not ask for the outputs\n" << Boxes();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    zrerr().reset();
}

}  // namespace
