// A project file that holds a node of a known kind where that kind may not
// stand: the node is left out of the tree, and the reader says so, so that
// the project is not saved over it unaware; the same kind where it may
// stand is read.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "zrcore/object/zrsfhandler.h"
#include "zrproject_fixture.h"

using namespace tfix;

namespace {

const TBlockSig kLeafSig{"tstleaf", 1, 0};

class TLeaf : public zrProjectNode {
public:
    static ZRObject* Make() { return new TLeaf; }
    static inline zrClassInfo cinfo{"TestLeaf", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override { return ReadValueBlock(*this, b, kLeafSig); }
    bool WriteTB(TextBlock& b) override { return WriteValueBlock(*this, b, kLeafSig); }
    int value = 0;
};

class Placement : public ProjectTree {
protected:
    void SetUp() override
    {
        ProjectTree::SetUp();
        // Leaves stand in projects only.
        zrClassInfo* leafParents[] = {zrProject::getStaticClassInfo(), nullptr};
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&TLeaf::cinfo, leafParents, nullptr, nullptr, kLeafSig, "Test leaf", 0, ""));
        char tmpl[] = "/tmp/zrplacement_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        SFHandler::InitialiseCacheDir("");
        ProjectTree::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir;
};

}  // namespace

TEST_F(Placement, ANodeWhereItsKindMayNotStandIsNamedAndLeftOut)
{
    TProject* p = MakeProject();
    const std::string file = dir + "/placed.prj";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    manager->ProjectCloseAll();
    std::string text;
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // A leaf inside node a, and one in the project itself.
    const std::string inA = "begin <tstnode(2.1)> \"a\"\n";
    const size_t at = text.find(inA);
    ASSERT_NE(at, std::string::npos) << text;
    size_t line = text.find('\n', text.find("value 2", at)) + 1;
    text.insert(line, "begin <tstleaf(1.0)> \"x\"\nvalue 5\nend\n");
    const size_t last = text.rfind("end");
    text.insert(last, "begin <tstleaf(1.0)> \"y\"\nvalue 6\nend\n");
    std::ofstream(file, std::ios::trunc) << text;

    testing::internal::CaptureStdout();
    const bool opened = manager->ProjectOpen(file.c_str(), "");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << Err() << "\n" << text;
    zrProjectNode* q = manager->getNodes()[1];
    ASSERT_TRUE(q->FindNode("a", nullptr, nullptr));
    EXPECT_EQ(q->FindNode("a/x", nullptr, nullptr), nullptr);
    zrProjectNode* y = q->FindNode("y", nullptr, nullptr);
    ASSERT_TRUE(y) << out << "\n" << text;
    EXPECT_EQ(static_cast<TLeaf*>(y)->value, 6);
    EXPECT_NE(out.find("tstleaf \"x\" cannot be placed in a: left out"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"y\" cannot be placed"), std::string::npos) << out;
    manager->ProjectCloseAll();
    zrerr().reset();
}
