// Node-type registration: pairing the node and view halves, loading the
// chapters a type needs, default parents, icons for the tree, duplicates
// and aliases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels_env.h"
#include "zrcore/app/zrnodereg.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

namespace {

// RegA and RegB add nothing but a class info of their own. The address of that class info is the
// key: Entry looks metadata up by it, and a node half and a view half belong together when they
// carry the same one.
class RegA : public zrProjectNode {
public:
    static inline zrClassInfo cinfo{"RegA", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};
class RegB : public zrProjectNode {
public:
    static inline zrClassInfo cinfo{"RegB", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

// One call of Loader. The callback is kept as a yes or no, as the tests ask just whether the
// filter was handed over.
struct Load {
    std::string name;
    bool withFilter;
};
std::vector<Load> loads;
// Loader reports failure for the chapter of this name and success for others; a row sets it before
// it registers.
std::string failing;
bool Loader(const char* name, const char*, void (*callback)(char*), zrname__*)
{
    loads.push_back(Load{name, callback != nullptr});
    return failing != name;
}
void Filter(char*) {}

class NodeHalf : public zrProjectNodeInfoClass {
public:
    // The members are complete before Register() runs, so GetInfo can be asked at any moment from
    // then on. The parents end in a null; a null parent therefore gives an empty list.
    NodeHalf(zrClassInfo* c, zrClassInfo* parent, const char* label) : m_class(c), m_label(label)
    {
        m_parents[0] = parent;
        m_parents[1] = nullptr;
        Register();
    }
    zrProjectNodeInfo GetInfo() const override
    {
        return zrProjectNodeInfo(m_class, m_parents, TBlockSig{m_label, 1, 0}, ZRString(m_label), 0, ZRString(""));
    }

private:
    zrClassInfo* m_class;
    zrClassInfo* m_parents[2];
    const char* m_label;
};

class ViewHalf : public zrProjectNodeViewInfoClass {
public:
    ViewHalf(zrClassInfo* c, const char* chapters) : m_class(c), m_chapters(chapters) { Register(); }
    zrProjectNodeViewInfo GetInfo() const override
    {
        // Filter does nothing itself: it is here to be non-null, which Loader records as
        // withFilter.
        return zrProjectNodeViewInfo(m_class, nullptr, &zrTNView::cinfo_zrTNView, "noicon", "noicon", m_chapters,
                                     Filter, nullptr);
    }

private:
    zrClassInfo* m_class;
    const char* m_chapters;
};

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        loads.clear();
        failing.clear();
        manager = new zrProjectManager;
    }
    void TearDown() override
    {
        delete manager;
        zrerr().reset();
    }
    // Null when the type has no entry, which is how a failed registration shows.
    zrMetaData* Entry(zrClassInfo* c) { return manager->getMetaDataTable().FindMetaDataByClassInfo(c); }
    zrProjectManager* manager = nullptr;
};

TEST_F(Registration, PairsHalvesAndLoadsTheirChapters)
{
    struct Row {
        const char* name;
        const char* chapters;
        const char* failingChapter;
        std::vector<std::string> expectLoads;
        bool registered;
    };
    // clang-format off
    const Row rows[] = {
        {"two chapters among blanks", "  CHA   CHB ", "",    {"CHA", "CHB"}, true},
        {"no chapter",                "",             "",    {},             true},
        {"a chapter that fails",      "CHA CHB",      "CHA", {"CHA"},        false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one manager and one type: without this the RegA entry of an earlier row
        // would still be found in the row that expects none.
        manager->getMetaDataTable().Clear();
        loads.clear();
        failing = row.failingChapter;
        NodeHalf n(&RegA::cinfo, nullptr, "Reg A");
        ViewHalf v(&RegA::cinfo, row.chapters);
        // The call reports success even in the row whose chapter fails; that failure shows in the
        // list of loads and the absent entry. CHA is refused there, so CHB is not asked for any
        // more.
        EXPECT_TRUE(RegisterProjectNodes(Loader));
        std::vector<std::string> names;
        for (const Load& l : loads) names.push_back(l.name);
        EXPECT_EQ(names, row.expectLoads);
        for (size_t k = 0; k < loads.size(); ++k) EXPECT_EQ(loads[k].withFilter, k == 0);  // the filter: first only
        zrMetaData* e = Entry(&RegA::cinfo);
        ASSERT_EQ(e != nullptr, row.registered);
        if (e) {
            // Without parents a type may stand under a project.
            EXPECT_EQ(e->parents[0], zrProject::getStaticClassInfo());
            EXPECT_EQ(e->treeViewClass, &zrTNView::cinfo_zrTNView);
            EXPECT_NE(dynamic_cast<zrMetaDataGUI*>(e), nullptr);
        }
    }
}

TEST_F(Registration, ANodeHalfWithoutViewHalfIsNotRegistered)
{
    // RegA names RegB as its parent, yet has no view half, so just RegB gets an entry.
    NodeHalf a(&RegA::cinfo, &RegB::cinfo, "Reg A");
    NodeHalf b(&RegB::cinfo, nullptr, "Reg B");
    ViewHalf vb(&RegB::cinfo, "");
    EXPECT_TRUE(RegisterProjectNodes(Loader));
    EXPECT_EQ(Entry(&RegA::cinfo), nullptr);
    ASSERT_NE(Entry(&RegB::cinfo), nullptr);
    // A second pass finds every type registered already and changes nothing.
    EXPECT_TRUE(RegisterProjectNodes(Loader));
    EXPECT_EQ(manager->getMetaDataTable().getMetaData().size(), 1);
}

TEST_F(Registration, ExplicitEntriesAliasesAndDuplicates)
{
    // AddMetaDataEntry is not given this manager, but the icon it enters is looked up here further
    // down, so the manager has to exist before the first entry is added.
    zrTreeViewManager tree;
    wxBitmap bmp(16, 16);
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    EXPECT_TRUE(AddMetaDataEntry(&RegA::cinfo, zrProject::getStaticClassInfo(), &RegB::cinfo, nullptr, nullptr,
                                 TBlockSig{"rega", 1, 0}, ZRString("Reg A"), 0, ZRString(""), icon, wxIcon()));
    // A second entry for the same class is refused as a whole: the new label and the null parents
    // do not replace the first ones.
    EXPECT_FALSE(AddMetaDataEntry(&RegA::cinfo, nullptr, nullptr, nullptr, nullptr, TBlockSig{"other", 1, 0},
                                  ZRString("Other"), 0, ZRString(""), icon, icon));
    zrMetaData* e = Entry(&RegA::cinfo);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->label.Chars()), "Reg A");  // the first stays
    EXPECT_EQ(e->parents[1], &RegB::cinfo);
    EXPECT_EQ(e->parents[2], nullptr);
    EXPECT_EQ(tree.FindIconIndex(ZRString("Reg A")), 0);
    EXPECT_EQ(tree.FindIconIndex(ZRString("Reg A_TypeHeader")), -1);  // the invalid icon is not entered
    // RegB was named as a parent but has no entry of its own, so there is nothing to give an alias
    // to.
    EXPECT_FALSE(AddMetaDataAlias(&RegB::cinfo, TBlockSig{"oldb", 1, 0}));
    EXPECT_TRUE(AddMetaDataAlias(&RegA::cinfo, TBlockSig{"olda", 1, 0}));
    EXPECT_EQ(manager->getMetaDataTable().FindMetaDataByBlockType(ZRString("olda")), e);
}

}  // namespace
