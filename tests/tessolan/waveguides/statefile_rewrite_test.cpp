// The state files of a device's mode lists as a user meets them: the rib
// example with a device of two sections on its guide, solved, its text
// written by command as the text view and every save write it.  A state
// written again unchanged leaves its file as it was (same inode, same
// modification time, no temporary file left beside it); a changed state
// replaces it; and the kept file is the one that the project's state pack
// carries, so that the project opened again has the same modes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <complex>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tessolan/deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svwgsection.h"

namespace statefilerewrite {

namespace fs = std::filesystem;

const char* const kDev = "app.subnodes[1].subnodes[2]";

// A file of the cache as the file system knows it: which file it is and
// when it was last written.
struct FileFacts {
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileFacts& o) const { return inode == o.inode && mtimeNs == o.mtimeNs; }
};

class StateFileRewrite : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override { OpenRibCopy("staterewrite", ribtest::InstallDeviceProjectTypes); }
    std::map<std::string, FileFacts> Cache() const
    {
        std::map<std::string, FileFacts> out;
        for (const auto& e : fs::directory_iterator(root / "cache")) {
            struct stat st;
            if (stat(e.path().c_str(), &st) != 0) continue;
            out[e.path().filename().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return out;
    }
    SVWGsection* Section(int i)
    {
        zrProjectNode* p = manager.getNodes()[1];
        auto* d = p->getNodes().size() >= 2 ? dynamic_cast<SVDeviceNode*>(p->getNodes()[2]) : nullptr;
        return d ? dynamic_cast<SVWGsection*>(d->Component()->Elt(i)) : nullptr;
    }
    // The modes of a section's list: state and effective index of each.
    std::vector<std::pair<int, std::complex<double>>> Modes(int i)
    {
        std::vector<std::pair<int, std::complex<double>>> out;
        SVWGsection* s = Section(i);
        if (!s || !s->OwnEVlist()) return out;
        wgEVlistImpl& l = *s->OwnEVlist();
        for (int k = 1; k <= l.NModes(); ++k) out.push_back({static_cast<int>(l.Mode(k).state), l.Mode(k).eval.beta2});
        return out;
    }
};

TEST_F(StateFileRewrite, UnchangedStateKeepsItsFileAndAChangeReplacesIt)
{
    Do("app.subnodes[1].addsubnode(\"SVdeviceNode\",\"d\")");
    const std::string d = kDev;
    Do(d + ".setmaterbase(\"../materials/silicon.mat\")");
    Do(d + ".lambda = 1.55");
    ribtest::JoinSections([&](const std::string& c) { return Do(c); }, d, {{"../rib", 1.0}, {"../rib", 2.0}});
    for (int e : {1, 3}) {
        // The effective-index solver, a few modes: a solve in a moment.
        // Settings that differ, so that each section solves its own list.
        const std::string s = d + ".cdev.eltlist[" + std::to_string(e) + "]";
        Do(s + ".svp.solvid = 6");
        Do(s + ".svp.buff=\"\"");
        Do(s + ".mlp.maxnmodes = " + std::to_string(e == 1 ? 2 : 3));
    }
    Do(d + ".update()");
    ASSERT_FALSE(Modes(1).empty());
    Do(d + ".writeblock()");
    const std::map<std::string, FileFacts> first = Cache();
    ASSERT_GE(first.size(), 2u) << "each section's list has its state file";

    // Written again with nothing changed: every file stays the one it was.
    const std::string text = Do(d + ".writeblock()");
    EXPECT_EQ(Do(d + ".writeblock()"), text);
    EXPECT_EQ(Cache(), first);

    // One section's modes change: its list's state file is replaced, the
    // other section's stays.
    Do(d + ".cdev.eltlist[1].mlp.maxnmodes = 1");
    Do(d + ".update()");
    Do(d + ".writeblock()");
    const std::map<std::string, FileFacts> second = Cache();
    EXPECT_EQ(second.size(), first.size()) << "no temporary file left";
    int replaced = 0;
    for (const auto& [name, facts] : second) {
        ASSERT_EQ(first.count(name), 1u) << name;
        if (!(first.at(name) == facts)) ++replaced;
    }
    EXPECT_GE(replaced, 1);
    EXPECT_LT(replaced, static_cast<int>(first.size()));

    // The state kept is the one saved with the project and loaded again.
    const auto modes1 = Modes(1), modes3 = Modes(3);
    ASSERT_FALSE(modes1.empty());
    ASSERT_FALSE(modes3.empty());
    Do(d + ".writeblock()");
    Do("app.subnodes[1].savetofile(\"" + projectFile.string() + "\")");
    Do("app.closeall()");
    Do("app.openproject(\"" + projectFile.string() + "\")");
    EXPECT_EQ(Modes(1), modes1);
    EXPECT_EQ(Modes(3), modes3);
}

}  // namespace statefilerewrite
