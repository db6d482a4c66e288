// The mode finder's Build list, worked as a user works it: the silicon rib
// of the examples opened, its slab-mode count set in Solver > Options >
// Parameters..., Solver > Open Solver, Build list, OK, and the list kept on
// closing.  The list the window built is the list the command language
// builds for the same settings (evlist.update() on an emptied list): the
// same modes, in the same order, to the solver's own precision, whether
// the modes found before with other settings were kept or deleted.  Until
// Build list, the finder says that its list was found with other settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/listbox.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"

namespace finderbuild_test {

const std::string kList = "app.subnodes[1].subnodes[1].evlist";

class FinderBuild : public desk::Fixture {
protected:
    wgEVlistImpl* List()
    {
        auto* g = dynamic_cast<WGuideNode*>(Guide());
        return g && g->getGuide() ? dynamic_cast<wgEVlistImpl*>(g->getGuide()->getEVlist()) : nullptr;
    }
    // The effective indices of the list's active modes, highest first.
    std::vector<double> Active()
    {
        std::vector<double> out;
        wgEVlistImpl* l = List();
        if (!l) return out;
        for (int i = 1; i <= l->NModes(); ++i)
            if (l->Mode(i).state == wgActiveEVtype::ACTIVE) out.push_back(l->Mode(i).eval.eval().real());
        return out;
    }
    static std::string Heading(wxDialog* d)
    {
        wxWindow* h = d->FindWindow("IDC_ROOTHEADING");
        return h ? std::string(h->GetLabel().utf8_str()) : "<no heading>";
    }
    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    // Solver > Options, Parameters..., the slab-mode count typed, OK, OK.
    void SetSlabModes(int n)
    {
        bool reached = false;
        dialogs.answers.push_back([&, n](wxDialog* d) {
            reached = true;
            desk::Settle();
            dialogs.answers.push_back([n](wxDialog* p) {
                desk::Type(p, "IDC_NMODE", std::to_string(n));
                desk::Press(p, "IDOK");
            });
            desk::Press(d, "IDC_EDITSOLVERPARMS");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty(); })) << "no parameter dialog";
            desk::Settle();
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Options");
        ASSERT_TRUE(desk::Until([&] { return reached && dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
        desk::Settle();
    }
    // Solver > Open Solver, Build list, OK in the builder's options; the
    // list the finder shows; closed keeping the list.
    // deleteAnswer: the answer to "delete all existing Modes?" (0: the
    // question does not come); headings: the list's heading before and
    // after the build.
    std::vector<std::string> BuildInTheFinder(int deleteAnswer, std::string headings[2])
    {
        std::vector<std::string> shown;
        dialogs.answers.push_back([&, deleteAnswer](wxDialog* d) {
            desk::Settle();
            headings[0] = Heading(d);
            dialogs.answers.push_back([](wxDialog* o) { desk::Press(o, "IDOK"); });
            if (deleteAnswer) dialogs.answers.push_back(dialogs.Reply(deleteAnswer));
            desk::Press(d, "IDC_BUILDEVLIST");
            ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && running == 0; })) << Boxes();
            desk::Settle();
            headings[1] = Heading(d);
            auto* l = wxDynamicCast(desk::Control(d, "IDC_ROOTLIST"), wxListBox);
            ASSERT_TRUE(l);
            for (unsigned i = 0; i < l->GetCount(); ++i) shown.push_back(std::string(l->GetString(i).utf8_str()));
            dialogs.answers.push_back(dialogs.Reply(wxID_YES));
            desk::Press(d, "IDOK");
        });
        desk::Menu(WindowOf(Guide()), "Solver", "Open Solver");
        EXPECT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !desk::Shown<wgRootScannerDlg>(); }))
            << Boxes();
        desk::Settle();
        return shown;
    }
};

// At the example's own 30 slab modes, then at 120 keeping the 30's modes
// (No to the delete question), then at 60 deleting the 120's (Yes), the
// window's list holds the command's modes: four (the example asks for
// four, and the rib guides at least four at each count).  Opened after a
// change of settings, the finder says how many of its modes are of other
// settings; after Build list none is.
TEST_F(FinderBuild, BuildListFindsWhatTheCommandFinds)
{
    const struct {
        int slabModes;
        int deleteAnswer;  // 0: the list is empty, no question
    } rounds[] = {{30, 0}, {120, wxID_NO}, {60, wxID_YES}};
    OpenExample("waveguides/si_rib.prj");
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    const std::string other = "of these 4 modes were found with other solver settings";
    for (const auto& r : rounds) {
        SCOPED_TRACE("slab modes " + std::to_string(r.slabModes));
        if (r.slabModes != 30) {
            ASSERT_NO_FATAL_FAILURE(SetSlabModes(r.slabModes));
        }
        const std::string buff = Reply(kList + ".svp.buff");
        EXPECT_EQ(buff.find("V2 " + std::to_string(r.slabModes) + " "), 0u) << buff;
        dialogs.boxes.clear();
        std::string headings[2];
        const std::vector<std::string> shown = BuildInTheFinder(r.deleteAnswer, headings);
        EXPECT_EQ(dialogs.BoxCount("Save Mode List changes?"), 1) << Boxes();
        if (r.deleteAnswer)
            EXPECT_NE(headings[0].find("4 " + other), std::string::npos) << headings[0];
        else
            EXPECT_EQ(headings[0].find("other solver settings"), std::string::npos) << headings[0];
        EXPECT_EQ(headings[1].find("other solver settings"), std::string::npos) << headings[1];
        const std::vector<double> window = Active();
        std::string lines;
        for (const std::string& s : shown) lines += "[" + s + "]\n";
        // Every mode the finder shows is one of the list's active modes.
        EXPECT_EQ(shown.size(), window.size()) << lines;

        // The command's list for the same settings, on the list emptied;
        // the next round starts from it.
        Reply(kList + ".unalloc()");
        Reply(kList + ".update()");
        const std::vector<double> command = Active();
        ASSERT_EQ(command.size(), 4u);
        ASSERT_EQ(window.size(), command.size()) << "the finder's list:\n" << lines;
        for (size_t i = 0; i < command.size(); ++i) EXPECT_NEAR(window[i], command[i], 1e-8) << "mode " << i + 1;
        dialogs.boxes.clear();
    }
}

}  // namespace finderbuild_test
