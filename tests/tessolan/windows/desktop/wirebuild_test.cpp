// The silicon wire of the examples through the mode finder as a user builds
// its list: Solver > Open Solver, Build list..., Builder parameters, the
// solver and max. modes 2 chosen, OK, OK, Yes to deleting the modes it
// holds, Close, Yes to keeping the list.  With film mode matching and with finite
// differences the list holds both guided modes, the quasi-TE and the
// quasi-TM one, at the figures the example gives (read by command).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/listbox.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"

namespace {

class WireModeList : public desk::Fixture {
protected:
    std::string Ask(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
        zrerr().reset();
        return r;
    }
};

TEST_F(WireModeList, TheBuilderListsBothGuidedModesWithMaxModesTwo)
{
    OpenExample("waveguides/si_wire_mwg.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string list = "app.subnodes[1].subnodes[1].evlist";
    struct Case {
        const char* solver;
        double te, tm;  // n_eff of the quasi-TE and quasi-TM modes
    };
    for (const Case& c : {Case{"FMM Solver (real)", 2.411867, 1.755251}, Case{"FDM Solver (real)", 2.409201, 1.754145}}) {
        SCOPED_TRACE(c.solver);
        dialogs.boxes.clear();
        std::vector<std::string> rows;  // the finder's list as it shows it
        dialogs.answers.push_back([&](wxDialog* finder) {
            // The guide's own solver is finite differences: with another
            // the finder asks first whether to go on (its modes then go
            // in as inactive), and from the second build on whether to
            // delete the modes it holds.
            dialogs.answers.push_back([&](wxDialog* builder) {
                // Builder parameters: the solver and the max. modes.
                dialogs.answers.push_back([&](wxDialog* parms) {
                    ASSERT_NO_FATAL_FAILURE(desk::Choose(parms, "IDC_SOLVERTYPE", c.solver));
                    ASSERT_NO_FATAL_FAILURE(desk::Type(parms, "IDC_MAXNMODES", "2"));
                    desk::Press(parms, "IDOK");
                });
                desk::Press(builder, "IDC_SHOWMOLABPARMS");
                ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && dialogs.IsOpen(builder); }));
                dialogs.answers.push_back(dialogs.Reply(wxID_YES));  // delete the modes it holds
                desk::Press(builder, "IDOK");
            });
            desk::Press(finder, "IDC_BUILDEVLIST");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0; }))
                << "Build list... did not end\n" << Boxes();
            auto* l = wxDynamicCast(desk::Control(finder, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            for (unsigned i = 0; i < l->GetCount(); ++i) rows.emplace_back(l->GetString(i).utf8_str());
            dialogs.answers.push_back(dialogs.Reply(wxID_YES));  // keep the list
            desk::Press(finder, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }))
            << Boxes();
        EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows) << Boxes();
        EXPECT_EQ(Ask(list + ".nevals"), "2");
        // Each mode's row shows its effective index.
        for (double n : {c.te, c.tm}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6f", n);
            int found = 0;
            for (const std::string& r : rows) found += r.find(text) != std::string::npos;
            EXPECT_EQ(found, 1) << "the mode " << text << " is not listed once: " << ::testing::PrintToString(rows);
        }
    }
}

}  // namespace
