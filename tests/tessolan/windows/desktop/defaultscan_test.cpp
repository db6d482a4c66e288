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

#include "desktop_fixture.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace defaultscan {

namespace fs = std::filesystem;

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

class DefaultScan : public desk::Fixture {};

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
    CopyExamples();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(OpenProject((fs::path(folder) / c.file).string()));
        zrProjectNode* guide = Guide();
        ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());

        std::vector<std::string> shown;
        dialogs.answers.push_back([&](wxDialog* d) {
            desk::Press(d, "IDC_SCAN");
            ASSERT_TRUE(desk::Until([] { return running == 0; }));
            // Scanner options, Start: collect at the peaks of the scan.
            dialogs.answers.push_back([](wxDialog* o) { desk::Press(o, "IDC_STARTBUILD"); });
            desk::Press(d, "IDC_SCANNEROPTIONS");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0; }));
            desk::Settle();
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            for (unsigned i = 0; i < l->GetCount(); ++i) shown.push_back(std::string(l->GetString(i).utf8_str()));
            // Closed without keeping the list.
            dialogs.answers.push_back(dialogs.Reply(wxID_NO));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(guide), "Solver", "Open Solver");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }));
        std::string all;
        for (const std::string& s : shown) all += "[" + s + "]\n";
        for (double n : c.modes) {
            bool hit = false;
            for (const std::string& s : shown)
                for (double v : Numbers(s)) hit = hit || std::fabs(v - n) < 2e-6;
            EXPECT_TRUE(hit) << "mode " << n << " not in the finder's list:\n" << all;
        }
        dialogs.boxes.clear();
        Manager()->ProjectCloseAll();
        desk::Settle();
    }
}

}  // namespace defaultscan
