// The shipped example script run from the program's Scripts menu while
// another project is open first: it works on the project it makes, by its
// name, and leaves the open one as it was.  The program runs from the
// examples' folder, as the script asks.  The script chosen in the real
// file chooser; the projects read back by their own text and the saved
// file read from the disk; a picture of the screen kept in the working
// folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop_fixture.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace examplescripts_test {

namespace fs = std::filesystem;

std::string TextOf(zrProjectNode* n)
{
    TextBlock b;
    n->WriteTB(b);
    return b.getText() ? b.getText() : "";
}

std::string FileText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExampleScripts : public desk::Fixture {
protected:
    void TearDown() override
    {
        if (!cwd.empty()) fs::current_path(cwd);
        desk::Fixture::TearDown();
    }
    fs::path cwd;
};

TEST_F(ExampleScripts, TheRibScriptBuildsItsOwnProjectBesideAnOpenOne)
{
    OpenExample("waveguides/u_slab3.prj");
    const std::string slab = TextOf(Project());
    ASSERT_NE(slab.find("\"U\""), std::string::npos) << slab;
    const fs::path here = fs::path(folder) / "waveguides";
    cwd = fs::current_path();
    fs::current_path(here);
    dialogs.answers.push_back(desk::ChooseFile((here / "si_rib.cmd").string()));
    desk::Menu(main, "Scripts", "Run a script...");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    ASSERT_TRUE(desk::Until([&] { return Manager()->getNodes().size() == 2; })) << "the script made no project\n"
                                                                                 << Boxes();
    desk::Settle(20);
    EXPECT_EQ(zrerr(), 0) << zrerr().chars();
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
    if (std::system("command -v import >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("import -window root '" + folder + "/after_script.png'").c_str()), 0);
    }
    // The open project is as it was; the new one holds the rib.
    EXPECT_EQ(TextOf(Manager()->getNodes()[1]), slab) << "the script wrote into the project open first";
    zrProjectNode* built = Manager()->getNodes()[2];
    EXPECT_EQ(std::string(built->getName().Chars()), "si_rib");
    ASSERT_EQ(built->getNodes().size(), 1);
    EXPECT_EQ(std::string(built->getNodes()[1]->getName().Chars()), "rib");
    const std::string rib = TextOf(built);
    EXPECT_NE(rib.find("ENDSLICELIST"), std::string::npos) << rib;
    // The file the script saved is the rib's project, nothing of the slab.
    const std::string saved = FileText(here / "si_rib_built.prj");
    EXPECT_NE(saved.find("<tessolan_prj(1.0)> \"si_rib\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"rib\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"U\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("0.5 0 1"), std::string::npos) << "the ridge slice is missing\n" << saved;
}

}  // namespace examplescripts_test
