// Damaged block headers in the shipped projects: a header whose angle
// brackets, parentheses or version digits were changed is a syntax error of
// the file, and opening it says so naming the line; it never ends in an
// internal error of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace damagedheaders {

namespace fs = std::filesystem;

class DamagedHeaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("damagedheaders", root));
        fs::copy(ribtest::Examples(), root, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(root);
        zrerr().reset();
        ResetSyntaxErrFlag();
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    fs::path root;
};

// One byte of a header line changed: which byte, and to what.
struct Damage {
    const char* name;
    // The offset in the line of the byte to change, npos when the line
    // has no such byte.
    size_t (*at)(const std::string& line);
    char to;
};

size_t Open(const std::string& l) { return l.find('<'); }
size_t Close(const std::string& l) { return l.find('>'); }
size_t OpenParen(const std::string& l) { return l.find('('); }
size_t CloseParen(const std::string& l) { return l.find(')'); }
size_t Major(const std::string& l)
{
    const size_t p = l.find('(');
    return p == std::string::npos ? p : p + 1;
}
size_t Minor(const std::string& l)
{
    const size_t p = l.find(')');
    return p == std::string::npos || p == 0 ? std::string::npos : p - 1;
}

TEST_F(DamagedHeaders, NestedHeaderDamageIsASyntaxErrorNamingTheLine)
{
    const std::vector<Damage> damages = {
        {"< changed", Open, '?'},       {"> changed", Close, '?'},           {"( changed", OpenParen, '['},
        {") changed", CloseParen, ']'}, {"major digit changed", Major, 'x'}, {"minor digit changed", Minor, ':'},
    };
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".prj") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 6u);
    int cases = 0;
    for (const fs::path& f : files) {
        const std::vector<std::string> lines = ribtest::ReadLines(f);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Nested headers: indented, inside a node's block.
            if (line.empty() || line[0] != ' ' || line.find("begin <") == std::string::npos) continue;
            for (const Damage& d : damages) {
                const size_t at = d.at(line);
                if (at == std::string::npos || at >= line.size()) continue;
                std::string bad = line;
                bad[at] = d.to;
                SCOPED_TRACE(f.filename().string() + ":" + std::to_string(i + 1) + " " + d.name + ": " + bad);
                const fs::path damaged = f.parent_path() / ("damaged_" + f.filename().string());
                {
                    std::ofstream out(damaged, std::ios::binary);
                    for (size_t k = 0; k < lines.size(); ++k) out << (k == i ? bad : lines[k]) << "\n";
                }
                ResetSyntaxErrFlag();
                testing::internal::CaptureStdout();
                const std::string e = ribtest::Refusal(cmd, "app.openproject(\"" + damaged.string() + "\")");
                const std::string printed = testing::internal::GetCapturedStdout();
                const std::string said = e + printed;
                EXPECT_EQ(said.find("Code Error"), std::string::npos) << said;
                const std::string header = bad.substr(bad.find_first_not_of(' '));
                EXPECT_NE(said.find("syntax error in line:\n" + header + "\n"), std::string::npos) << said;
                // The open says that the file did not read as it was.
                EXPECT_NE(e, "") << printed;
                manager.ProjectCloseAll();
                ++cases;
            }
        }
    }
    std::printf("%d damaged headers opened\n", cases);
    EXPECT_GE(cases, 250);
}

}  // namespace damagedheaders
