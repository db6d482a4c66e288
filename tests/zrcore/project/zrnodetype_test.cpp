#include "zrcore/project/zrnodetype.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

#include <gtest/gtest.h>

namespace {

// Classes standing for node types; only their records matter here.
zrClassInfo kBase("RegBase", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);
zrClassInfo kDerived("RegDerived", &kBase, nullptr, nullptr);
zrClassInfo kA("RegA", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);
zrClassInfo kB("RegB", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);
zrClassInfo kC("RegC", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);
zrClassInfo kTwin("RegA", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr);  // same name as kA

zrMetaData* Entry(zrClassInfo* c, std::initializer_list<zrClassInfo*> parents, const char* type, const char* label,
                  const char* suffix = "", long flags = 0)
{
    std::vector<zrClassInfo*> p(parents);
    p.push_back(nullptr);
    return new zrMetaData(c, p.data(), nullptr, nullptr, TBlockSig{type, 1, 0}, label, flags, suffix);
}

std::vector<zrClassInfo*> ToVector(List<zrClassInfo*>& l)
{
    std::vector<zrClassInfo*> v;
    for (int i = 1; i <= l.size(); ++i) v.push_back(l[i]);
    return v;
}

}  // namespace

TEST(NodeTypeRegistry, LookupsFollowRegistrationOrder)
{
    zrMetaDataTable t;
    ASSERT_TRUE(t.AddNode(Entry(&kA, {&kBase}, "atype", "Alpha", "prj", 1)));
    zrMetaData* twin = Entry(&kTwin, {&kBase}, "other", "Twin");
    EXPECT_FALSE(t.AddNode(twin));  // the caller still owns it
    delete twin;
    ASSERT_TRUE(t.AddNode(Entry(&kB, {&kBase}, "atype", "Beta", "wgp")));
    zrMetaData* c = Entry(&kC, {&kBase}, "", "Gamma");
    c->aliases.append(TBlockSig{"oldc", 1, 0});
    c->aliases.append(TBlockSig{"atype", 1, 0});
    ASSERT_TRUE(t.AddNode(c));
    EXPECT_EQ(t.getMetaData().size(), 3);

    struct Case {
        const char* type;
        const char* label;  // null: not found
    } cases[] = {
        {"atype", "Alpha"}, {"ATYPE", nullptr}, {"oldc", "Gamma"}, {"", nullptr}, {"none", nullptr},
    };
    for (const Case& k : cases) {
        zrMetaData* e = t.FindMetaDataByBlockType(k.type);
        EXPECT_STREQ(e ? e->label.Chars() : nullptr, k.label) << k.type;
    }
    EXPECT_EQ(t.FindMetaDataBySuffix("WGP")->label, ZRString("Beta"));
    EXPECT_EQ(t.FindMetaDataBySuffix("wg"), nullptr);
    EXPECT_EQ(t.FindMetaDataByClass("RegA")->label, ZRString("Alpha"));
    EXPECT_EQ(t.FindMetaDataByName("Beta")->classInfo, &kB);
    EXPECT_EQ(t.FindMetaDataByName("beta"), nullptr);
    EXPECT_EQ(t.FindMetaDataByClassInfo(&kTwin), nullptr);
    EXPECT_EQ(t.FindMetaDataFlags(&kA), 1);
    EXPECT_EQ(t.FindMetaDataFlags(&kDerived), 0);
}

TEST(NodeTypeRegistry, ChildrenFollowBaseClassesExceptUnderTheManager)
{
    zrMetaDataTable t;
    zrClassInfo* manager = zrProjectManager::getStaticClassInfo();
    zrClassInfo* project = zrProject::getStaticClassInfo();
    t.AddNode(Entry(&kA, {manager}, "a", "Alpha"));
    t.AddNode(Entry(&kB, {&zrProjectNode::cinfo_zrProjectNode, &kBase}, "b", "Beta"));  // two slots match kDerived
    t.AddNode(Entry(&kC, {project, &kBase}, "c", "Gamma"));

    List<zrClassInfo*> out;
    EXPECT_TRUE(t.FindChildren(manager, out));
    EXPECT_EQ(ToVector(out), (std::vector<zrClassInfo*>{&kA}));
    out.unalloc();
    EXPECT_TRUE(t.FindChildren(project, out));  // via the base zrProjectNode too
    EXPECT_EQ(ToVector(out), (std::vector<zrClassInfo*>{&kB, &kC}));
    out.unalloc();
    EXPECT_TRUE(t.FindChildren(&kDerived, out));
    EXPECT_EQ(ToVector(out), (std::vector<zrClassInfo*>{&kB, &kC}));
    EXPECT_FALSE(t.FindChildren(&kDerived, out));  // nothing new appended
    EXPECT_EQ(out.size(), 2);

    List<const char*> names;
    EXPECT_TRUE(t.FindChildNames(project, names));
    ASSERT_EQ(names.size(), 2);
    EXPECT_STREQ(names[1], "Beta");
    EXPECT_STREQ(names[2], "Gamma");
}

namespace {

struct Info : zrProjectNodeInfoClass {
    explicit Info(zrClassInfo* c) : cls(c) {}
    zrProjectNodeInfo GetInfo() const override
    {
        return zrProjectNodeInfo(cls, nullptr, TBlockSig{"x", 1, 0}, cls->name, 0, "");
    }
    zrClassInfo* cls;
};

}  // namespace

TEST(NodeTypeRegistry, RegistrationObjectsListLastFirstAndUnlinkThemselves)
{
    zrProjectNodeInfoClass* const before = zrProjectNodeInfoClass::TheInfoList;
    Info a(&kA), c(&kC);
    {
        Info b(&kB);
        a.Register();
        b.Register();
        c.Register();
        std::vector<zrClassInfo*> order;
        for (zrProjectNodeInfoClass* p = zrProjectNodeInfoClass::TheInfoList; p != before; p = p->next)
            order.push_back(p->GetInfo().classInfo);
        EXPECT_EQ(order, (std::vector<zrClassInfo*>{&kC, &kB, &kA}));
    }
    // b's destructor unlinked it; the list stays intact.
    EXPECT_EQ(zrProjectNodeInfoClass::TheInfoList, &c);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.next, before);
    zrProjectNodeInfo info = a.GetInfo();
    EXPECT_EQ(info.parents[0], nullptr);
    EXPECT_EQ(info.parents[19], nullptr);
}

TEST(NodeTypeRegistry, ParentArraysAreCutToTwenty)
{
    std::vector<zrClassInfo*> many(25, &kBase);
    many.push_back(nullptr);
    zrMetaData e(&kA, many.data(), nullptr, nullptr, TBlockSig{"a", 1, 0}, "A", 0, "");
    for (int i = 0; i < ZRNODETYPE_MAXPARENTS; ++i) EXPECT_EQ(e.parents[i], &kBase);
    zrClassInfo* two[] = {&kA, &kB, nullptr};
    zrProjectNodeInfo n(&kC, two, TBlockSig{"c", 1, 0}, "C", 0, "");
    EXPECT_EQ(n.parents[1], &kB);
    EXPECT_EQ(n.parents[2], nullptr);
}
