#include "zrcore/project/zrnodeobj.h"

#include <vector>

#include "zrcore/object/zrnamedvar.h"
#include "zrproject_fixture.h"

using namespace tfix;

namespace {

// A node object with one reference to another (shared or private) and a
// number; it counts its instances and the delete notifier's calls.
class Thing : public zrNodeObject {
public:
    static ZRObject* Make() { return new Thing; }
    static inline zrClassInfo cinfo{"TestThing", &zrNodeObject::cinfo_zrNodeObject, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    Thing() { ++live; }
    ~Thing() override { --live; }

    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override
    {
        zrNodeObject::OnCopy(source, list);
        const Thing& s = static_cast<const Thing&>(source);
        value = s.value;
        other.setPtr(s.other.FindOrCreateCopy(list, GetNameSpace()));
        second.setPtr(s.second.FindOrCreateCopy(list, GetNameSpace()));
        ListenAndDelegate(other.get());
    }
    int value = 0;
    zrRefPtr<Thing> other;
    zrRefPtr<Thing> second;
    static inline int live = 0;
};

class Plain : public zrNodeObject {  // a class without factory
public:
    static inline zrClassInfo cinfo{"TestPlain", &zrNodeObject::cinfo_zrNodeObject, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
};

std::vector<zrNodeObject*> gDeleted;
void Notify(zrNodeObject* o) { gDeleted.push_back(o); }

class NodeObjects : public ProjectTree {
protected:
    void SetUp() override
    {
        ProjectTree::SetUp();
        gDeleted.clear();
        zrNodeObject::RegisterDeleteNotifier(Notify);
        Thing::live = 0;
    }
    void TearDown() override
    {
        zrNodeObject::RegisterDeleteNotifier(nullptr);
        EXPECT_EQ(Thing::live, 0);
        ProjectTree::TearDown();
    }
};

struct Recorder : ZRObject {
    void OnEvent(zrEvent& e, int) override { ids.push_back(e.id); }
    std::vector<int> ids;
    zrEventListener l;
};

}  // namespace

TEST_F(NodeObjects, CountingKeepsAndDeletesOnce)
{
    Thing* t = new Thing;
    {
        zrRefPtr<Thing> r(t);
        EXPECT_EQ(t->getRefcount(), 1);
        r = t;  // the object already held: count unchanged, not deleted
        EXPECT_EQ(t->getRefcount(), 1);
        zrRefPtr<Thing> r2(r);
        EXPECT_EQ(t->getRefcount(), 2);
        r2 = nullptr;
        EXPECT_EQ(t->getRefcount(), 1);
        EXPECT_TRUE(gDeleted.empty());
    }
    ASSERT_EQ(gDeleted.size(), 1u);
    EXPECT_EQ(gDeleted[0], t);
    EXPECT_EQ(Thing::live, 0);
}

TEST_F(NodeObjects, UnresolvedReferencesCopyTheirNameAndReleaseTargets)
{
    Thing* held = new Thing;
    zrRefPtr<Thing> named;
    named.setNodeName("/P/a");
    zrRefPtr<Thing> dest(held);
    dest = named;
    EXPECT_EQ(dest.get(), nullptr);
    ASSERT_NE(dest.getNodeName(), nullptr);
    EXPECT_STREQ(dest.getNodeName(), "/P/a");
    EXPECT_NE(dest.getNodeName(), named.getNodeName());  // a separate copy
    EXPECT_EQ(gDeleted.size(), 1u);                      // held lost its only count
    // Resolving drops the name.
    Thing* t = new Thing;
    dest = t;
    EXPECT_EQ(dest.getNodeName(), nullptr);
    EXPECT_EQ(dest.get(), t);
}

TEST_F(NodeObjects, PlainCopySharesOwnedObjectsAndCloneCopiesThem)
{
    MakeProject();
    Thing* owned = new Thing;
    owned->setOwner(a);
    owned->value = 7;
    zrRefPtr<Thing> keep(owned);
    Thing src;
    src.other = owned;

    Thing copy;
    copy.CopyFrom(src, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(copy.other.get(), owned);
    EXPECT_EQ(owned->getRefcount(), 3);

    Thing clone;
    clone.CloneFrom(src, nullptr, ZRNS_OWN, 0);
    ASSERT_NE(clone.other.get(), nullptr);
    EXPECT_NE(clone.other.get(), owned);
    EXPECT_EQ(clone.other->value, 7);
    EXPECT_EQ(clone.other->getOwner(), a);  // copies start with the source's owner
    EXPECT_EQ(getProjNodeNameFromObject(owned, nullptr), ZRString("/P/a"));
    EXPECT_EQ(getProjNodeNameFromObject(owned, b), ZRString("../a"));
    EXPECT_EQ(getProjNodeNameFromObject(&src, nullptr), ZRString(""));
    EXPECT_EQ(getProjNodeNameFromObject(nullptr, nullptr), ZRString(""));
}

TEST_F(NodeObjects, OneCopyPerObjectAndNoEndlessRecursion)
{
    Thing* shared = new Thing;
    shared->value = 3;
    Thing* container = new Thing;
    zrRefPtr<Thing> holdContainer(container);
    container->other = shared;
    container->second = shared;
    shared->other = container;  // refers back to its container (a cycle)

    zrRefPtr<Thing> copy;
    copy.CopyFrom(container, nullptr, ZRNS_OWN, 0);
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_NE(copy->other.get(), nullptr);
    EXPECT_NE(copy->other.get(), shared);
    EXPECT_EQ(copy->other.get(), copy->second.get());
    EXPECT_EQ(copy->other->value, 3);
    // The copy of the back reference is a further copy of the container,
    // made once, whose parts are the same shared copy.
    ASSERT_NE(copy->other->other.get(), nullptr);
    EXPECT_EQ(copy->other->other->other.get(), copy->other.get());
    // Break the cycles so that every object is released.
    copy->other->other->other = nullptr;
    copy->other->other->second = nullptr;
    copy->other->other = nullptr;
    shared->other = nullptr;
}

TEST_F(NodeObjects, RefCopyFromReusesASoleObjectOfTheSameClass)
{
    Thing source;
    source.value = 5;
    zrRefPtr<Thing> r(new Thing);
    Thing* before = r.get();
    r.CopyFrom(&source, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(r.get(), before);
    EXPECT_EQ(r->value, 5);
    EXPECT_EQ(r->getRefcount(), 1);

    zrRefPtr<Thing> other(r);  // now shared: a new object is made
    source.value = 6;
    r.CopyFrom(&source, nullptr, ZRNS_OWN, 0);
    EXPECT_NE(r.get(), before);
    EXPECT_EQ(before->getRefcount(), 1);
    EXPECT_EQ(r->value, 6);

    // A class that cannot be created: reported, the reference unchanged.
    Plain plain;
    zrRefPtr<Plain> p;
    p.CopyFrom(&plain, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(zrerr(), ZRERR_CODE);
    zrerr().reset();
    EXPECT_EQ(p.get(), nullptr);
}

TEST_F(NodeObjects, SelfCopyAndWrongClassChangeNothing)
{
    Thing t;
    t.value = 4;
    t.CopyFrom(t, nullptr, reinterpret_cast<zrNameSpace*>(8), 0);
    EXPECT_EQ(t.GetNameSpace(), nullptr);  // not even the name space
    zrNodeObject base, base2;
    base.CopyFrom(base2, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(zrerr(), 0);
    // Into an object of a class unrelated to (here: a base of) the source's.
    base.CopyFrom(t, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(zrerr(), ZRERR_CODE);
    zrerr().reset();
    // Releasing an object without count is a code error and changes nothing.
    struct Probe : zrRefPtr<Thing> {
        static void Release(Thing* o) { Unref(o); }
    };
    Probe::Release(&t);
    EXPECT_EQ(zrerr(), ZRERR_CODE);
    zrerr().reset();
    EXPECT_EQ(t.getRefcount(), 0);
}

TEST_F(NodeObjects, EventsAreDelegatedWithoutOwnerAndRaisedAgainWithOne)
{
    MakeProject();
    Thing container;
    Thing* part = new Thing;
    zrRefPtr<Thing> hold(part);
    container.other = part;
    Recorder containerSide, partSide;
    containerSide.l.setEventHandler(containerSide);
    containerSide.l.ListenTo(container.getEventNode(), 0);
    partSide.l.setEventHandler(partSide);
    partSide.l.ListenTo(part->getEventNode(), 0);
    // The container listens to its part (as its OnCopy would bind it).
    struct Binder : Thing {
        static void Bind(Thing& c, Thing* p) { static_cast<Binder&>(c).ListenAndDelegate(p); }
    };
    Binder::Bind(container, part);

    const int other = ZREVT_MOVED_UP;
    zrEvent e(other, nullptr, nullptr);
    part->getEventNode().RaiseEvent(e);  // reaches the container's listener
    // The container has no owner: the event is delegated, not raised again.
    EXPECT_TRUE(std::find(containerSide.ids.begin(), containerSide.ids.end(), other) == containerSide.ids.end());
    container.setOwner(a);
    part->getEventNode().RaiseEvent(other);
    EXPECT_EQ(std::count(containerSide.ids.begin(), containerSide.ids.end(), other), 1);
    // A change of the part becomes a change of the container.
    containerSide.ids.clear();
    part->getEventNode().RaiseEvent(ZREVT_CHANGED);
    EXPECT_EQ(containerSide.ids, std::vector<int>{ZREVT_CHANGED});
    // With an owner the object follows its project's name space, and binding
    // hands it on to the part.
    EXPECT_EQ(part->GetNameSpace(), nullptr);
    EXPECT_EQ(container.GetNameSpace(), a->GetNameSpace());
    Binder::Bind(container, part);
    EXPECT_EQ(part->GetNameSpace(), a->GetNameSpace());
    containerSide.l.RemoveAllSources();
    partSide.l.RemoveAllSources();
    container.other = nullptr;
}
