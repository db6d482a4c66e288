/*
 * Tests the object base: the linked list of class records with its lookup, factories and kind
 * tests, then the name space, copying, state file handle and dependency events of single objects.
 * The records are static objects that register themselves when constructed, so the order of their
 * definitions here is part of what the registry test expects. Probe exposes protected state, and
 * name spaces and handlers are stood in for by bare addresses. Errors collect in zrerr(), so a
 * test that provokes one resets it before looking for the next. The last test pins the layout of
 * the virtual tables.
 */
#include "zrcore/object/zrobject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

// A small class family registered by this test program, after the library's
// own records:  TestAlpha : Checkable;  TestBeta : TestAlpha, TestMixin.
zrClassInfo cinfo_TestMixin("TestMixin", nullptr, nullptr, nullptr);

// Has one base and a factory, so it can be created through its record. Overriding getClassInfo is
// what makes name, kind and main type queries report this class instead of Checkable.
class TestAlpha : public Checkable {
public:
    static zrClassInfo cinfo_TestAlpha;
    zrClassInfo* getClassInfo() const override { return &cinfo_TestAlpha; }
};
ZRObject* NewAlpha() { return new TestAlpha; }
zrClassInfo TestAlpha::cinfo_TestAlpha("TestAlpha", &Checkable::cinfo_Checkable, nullptr, NewAlpha);

// Its record has no factory: the class can be constructed directly but not created by name.
class TestBeta : public TestAlpha {
public:
    static zrClassInfo cinfo_TestBeta;
    zrClassInfo* getClassInfo() const override { return &cinfo_TestBeta; }
};
// The mixin is named only in the record; the C++ class does not derive from it. Kind tests follow
// the records, not the C++ inheritance.
zrClassInfo TestBeta::cinfo_TestBeta("TestBeta", &TestAlpha::cinfo_TestAlpha, &cinfo_TestMixin, nullptr);

// A second base without a first one is never consulted.
zrClassInfo cinfo_TestOrphan("TestOrphan", nullptr, &Checkable::cinfo_Checkable, nullptr);
// The reverse of TestBeta: in C++ it derives from ZRObject, but its record has no first base, so
// it is a kind of nothing but itself.
class TestOrphan : public ZRObject {
public:
    zrClassInfo* getClassInfo() const override { return &cinfo_TestOrphan; }
};

// Two records of one name: only the first counts.
zrClassInfo cinfo_TestDup1("TestDup", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
// Has a factory where the first record has none, so a null result from creating TestDup shows that
// the search stopped at the first match.
zrClassInfo cinfo_TestDup2("TestDup", &ZRObject::cinfo_ZRObject, nullptr, NewAlpha);

// Opens the protected state of the object base to the tests.
class Probe : public Checkable {
public:
    using Checkable::mInProgressCheckSum;
    using ZRObject::appendEvent;
    using ZRObject::mDepEvents;
    using ZRObject::mNameSpace;
    using ZRObject::mNDepEvents;
    using ZRObject::mSFHandler;
    using ZRObject::mSFKey;
    using ZRObject::mStateChanged;
    using ZRObject::mStateVersion;
    // Empties the list without touching the events, so that the destructor finds nothing to
    // report.
    void ClearEvents()
    {
        mDepEvents = nullptr;
        mNDepEvents = 0;
    }
};

class KindEvent : public DepTreeEvent {
public:
    explicit KindEvent(int k) : DepTreeEvent(k) {}
    // Events are equal when their kinds are, so two separate objects of kind 1 count as the same
    // visit.
    bool IsEqual(const DepTreeEvent& o) const override { return o.kind == kind; }
    void DeclareChild(ZRObject* child) override { children.push_back(child); }
    std::vector<ZRObject*> children;
};

// Turns the address of a local int into a distinct pointer. It may be stored and compared but
// never dereferenced, so only operations that merely keep the pointer can be tested with it.
zrNameSpace* FakeSpace(int& anchor) { return reinterpret_cast<zrNameSpace*>(&anchor); }
SFHandler& FakeHandler(int& anchor) { return *reinterpret_cast<SFHandler*>(&anchor); }

class ObjectBase : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
};

TEST_F(ObjectBase, RegistryLookupsAndFactories)
{
    EXPECT_EQ(FindClass("ZRObject"), &ZRObject::cinfo_ZRObject);
    EXPECT_EQ(FindClass("Checkable"), &Checkable::cinfo_Checkable);
    EXPECT_EQ(FindClass("TestBeta"), &TestBeta::cinfo_TestBeta);
    EXPECT_EQ(FindClass("zrobject"), nullptr);  // names are case-sensitive
    EXPECT_EQ(FindClass("Nothing"), nullptr);
    EXPECT_EQ(FindClass(nullptr), nullptr);
    EXPECT_EQ(FindClass("TestDup"), &cinfo_TestDup1);

    // The record is found but has no factory, so the result is null, just as for an unknown name.
    EXPECT_EQ(zrCreateDynamicObject("ZRObject"), nullptr);
    EXPECT_EQ(zrCreateDynamicObject("TestBeta"), nullptr);
    EXPECT_EQ(zrCreateDynamicObject("TestDup"), nullptr);  // the later record is not looked at
    EXPECT_EQ(zrCreateDynamicObject("Nothing"), nullptr);
    ZRObject* c = zrCreateDynamicObject("Checkable");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getClassInfo(), &Checkable::cinfo_Checkable);
    EXPECT_STREQ(c->getClassName(), "Checkable");
    // A newly created object belongs to no name space and has no state file handle. The caller
    // owns it and deletes it.
    EXPECT_EQ(c->GetNameSpace(), nullptr);
    EXPECT_EQ(c->getSFHandle(), nullptr);
    delete c;
    ZRObject* a = TestAlpha::cinfo_TestAlpha.CreateObject();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getClassName(), "TestAlpha");
    delete a;
    EXPECT_EQ(cinfo_TestMixin.GetConstructor(), nullptr);
    EXPECT_EQ(TestAlpha::cinfo_TestAlpha.GetConstructor(), &NewAlpha);

    // One list in registration order: the object base first, this program's
    // records after the library's, in the order they were defined.
    std::vector<std::string> order;
    // The record of ZRObject is the head of the list, so following next from there reaches every
    // registered record.
    for (const zrClassInfo* r = &ZRObject::cinfo_ZRObject; r; r = r->next) order.push_back(r->name);
    auto at = [&](const char* n) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == n) return int(i);
        // A missing name yields -1. Every name but the first stands on the right of a comparison
        // below, where -1 makes it fail.
        return -1;
    };
    EXPECT_EQ(at("ZRObject"), 0);
    EXPECT_LT(at("ZRObject"), at("Checkable"));
    EXPECT_LT(at("Checkable"), at("TestMixin"));
    EXPECT_LT(at("TestMixin"), at("TestAlpha"));
    EXPECT_LT(at("TestAlpha"), at("TestBeta"));
    EXPECT_LT(at("TestBeta"), at("TestDup"));

    // A copy of a record holds its fields but is not registered.
    zrClassInfo copy = TestAlpha::cinfo_TestAlpha;
    EXPECT_STREQ(copy.name, "TestAlpha");
    EXPECT_EQ(copy.firstBase, &Checkable::cinfo_Checkable);
    // The lookup must still find the static record. Were the copy linked into the list, the list
    // would point into this stack frame after the test.
    EXPECT_EQ(FindClass("TestAlpha"), &TestAlpha::cinfo_TestAlpha);
}

TEST_F(ObjectBase, KindOfTests)
{
    struct Case {
        const zrClassInfo* rec;
        const zrClassInfo* other;
        bool kind;
    };
    // Kinship runs upwards only: TestBeta is a TestAlpha but not the reverse. The mixin is reached
    // through the second base, which TestAlpha does not have.
    const Case cases[] = {
        {&TestBeta::cinfo_TestBeta, &TestBeta::cinfo_TestBeta, true},
        {&TestBeta::cinfo_TestBeta, &TestAlpha::cinfo_TestAlpha, true},
        {&TestBeta::cinfo_TestBeta, &Checkable::cinfo_Checkable, true},
        {&TestBeta::cinfo_TestBeta, &ZRObject::cinfo_ZRObject, true},
        {&TestBeta::cinfo_TestBeta, &cinfo_TestMixin, true},
        {&TestAlpha::cinfo_TestAlpha, &TestBeta::cinfo_TestBeta, false},
        {&TestAlpha::cinfo_TestAlpha, &cinfo_TestMixin, false},
        {&ZRObject::cinfo_ZRObject, &Checkable::cinfo_Checkable, false},
        {&cinfo_TestOrphan, &cinfo_TestOrphan, true},
        {&cinfo_TestOrphan, &Checkable::cinfo_Checkable, false},
        {&cinfo_TestOrphan, &ZRObject::cinfo_ZRObject, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rec->IsKindOf(c.other), c.kind) << c.rec->name << " of " << c.other->name;

    TestBeta beta;
    struct Name {
        const char* name;
        bool kind;
    };
    // The test by name covers the same ancestry, compares case-sensitively, and answers false for
    // an empty name or one outside the ancestry.
    const Name names[] = {{"TestBeta", true},  {"TestAlpha", true}, {"Checkable", true},  {"ZRObject", true},
                          {"TestMixin", true}, {"testbeta", false}, {"Updatable", false}, {"", false}};
    for (const Name& n : names) EXPECT_EQ(beta.IsKindOf(n.name), n.kind) << n.name;
    // The cast selects the overload taking a name; a bare nullptr would fit the one taking a
    // record as well.
    EXPECT_FALSE(beta.IsKindOf(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(beta.IsKindOf(&TestAlpha::cinfo_TestAlpha));
    // Asks for the exact class, so a base that passes IsKindOf fails here.
    EXPECT_TRUE(beta.IsMainType(&TestBeta::cinfo_TestBeta));
    EXPECT_FALSE(beta.IsMainType(&TestAlpha::cinfo_TestAlpha));

    TestOrphan orphan;
    EXPECT_TRUE(orphan.IsKindOf("TestOrphan"));
    EXPECT_FALSE(orphan.IsKindOf("Checkable"));
    EXPECT_STREQ(Checkable::getStaticClassInfo()->name, "Checkable");
    EXPECT_EQ(ZRObject::getStaticClassInfo(), &ZRObject::cinfo_ZRObject);
}

TEST_F(ObjectBase, NameSpaceCopyAndClone)
{
    int a = 0, b = 0;
    Probe p;
    EXPECT_FALSE(p.mStateChanged);
    EXPECT_EQ(p.mStateVersion, 0);
    EXPECT_EQ(p.mSFKey, nullptr);
    p.SetNameSpace(FakeSpace(a));
    EXPECT_EQ(p.GetNameSpace(), FakeSpace(a));
    // The marker for an own name space leaves the current one in place.
    p.SetNameSpace(ZRNS_OWN);
    EXPECT_EQ(p.GetNameSpace(), FakeSpace(a));
    p.SetNameSpace(ZRNS_VALUES_ONLY);  // only the "own" marker is never stored
    EXPECT_EQ(p.GetNameSpace(), ZRNS_VALUES_ONLY);
    p.SetNameSpace(nullptr);
    EXPECT_EQ(p.GetNameSpace(), nullptr);

    p.SetNameSpace(FakeSpace(a));
    // Each of these fields is moved off its default, so the copies below show which ones are
    // carried over.
    p.mStateChanged = true;
    p.mStateVersion = 4;
    p.setSFHandle(FakeHandler(b), "key");
    p.mInProgressCheckSum.Append(3);

    Probe copy(p);  // flag, name space and in-progress checksum; nothing else
    EXPECT_TRUE(copy.mStateChanged);
    EXPECT_EQ(copy.GetNameSpace(), FakeSpace(a));
    EXPECT_EQ(copy.mStateVersion, 0);
    EXPECT_EQ(copy.getSFHandle(), nullptr);
    EXPECT_EQ(copy.mSFKey, nullptr);
    EXPECT_EQ(copy.mInProgressCheckSum, p.mInProgressCheckSum);

    Probe target;  // assignment: name space (and the checksum) only
    target = p;
    EXPECT_FALSE(target.mStateChanged);
    EXPECT_EQ(target.GetNameSpace(), FakeSpace(a));
    EXPECT_EQ(target.mSFKey, nullptr);
    EXPECT_EQ(target.mInProgressCheckSum, p.mInProgressCheckSum);

    ZRObject base;
    base.SetNameSpace(FakeSpace(b));
    ZRObject* clone = base.Clone();
    EXPECT_EQ(clone->getClassInfo(), &ZRObject::cinfo_ZRObject);
    EXPECT_EQ(clone->GetNameSpace(), FakeSpace(b));
    // The base comparison answers false even for a clone just made from the object.
    EXPECT_FALSE(clone->EqualsTo(base));
    delete clone;
    EXPECT_EQ((int)zrerr(), 0);
}

TEST_F(ObjectBase, StateFileHandle)
{
    int h1 = 0, h2 = 0;
    Probe p;
    p.setSFHandle(FakeHandler(h1), "first");
    EXPECT_EQ(p.getSFHandle(), &FakeHandler(h1));
    EXPECT_STREQ(p.mSFKey, "first");

    // The call is refused as a whole: neither the handler nor the key may change when the key is
    // null.
    p.setSFHandle(FakeHandler(h2), nullptr);  // code error, nothing changes
    EXPECT_EQ((int)zrerr(), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("ZRObject::setSFHandle"), std::string::npos);
    EXPECT_EQ(p.getSFHandle(), &FakeHandler(h1));
    EXPECT_STREQ(p.mSFKey, "first");
    zrerr().reset();

    // The argument points at the text the object itself holds, so that text must still be readable
    // when the new key is taken from it; releasing the old key first would lose it.
    p.setSFHandle(FakeHandler(h2), p.mSFKey);  // its own key passed back in
    EXPECT_STREQ(p.mSFKey, "first");
    EXPECT_EQ(p.getSFHandle(), &FakeHandler(h2));
    p.DeleteSFHandle();
    EXPECT_EQ(p.getSFHandle(), nullptr);
    EXPECT_EQ(p.mSFKey, nullptr);
    EXPECT_EQ((int)zrerr(), 0);
}

TEST_F(ObjectBase, DependencyEventList)
{
    // Declared outside the inner block because the object links the events by pointer and must not
    // outlive them.
    KindEvent e1(1), e1b(1), e2(2);
    {
        Probe p;
        EXPECT_TRUE(p.appendEvent(&e1));
        EXPECT_FALSE(p.appendEvent(&e1b));  // an equal event is visiting: a cycle
        EXPECT_TRUE(p.appendEvent(&e2));
        // The refused event is neither counted nor linked. New events go in at the head, so e2
        // leads and its link points to e1.
        EXPECT_EQ(p.mNDepEvents, 2);
        EXPECT_EQ(p.mDepEvents, &e2);
        EXPECT_EQ(e2.link, &e1);
        EXPECT_EQ((int)zrerr(), 0);

        Probe other;
        p = other;  // reported, but the assignment still happens
        EXPECT_EQ((int)zrerr(), 507);
        EXPECT_NE(std::string(zrerr().chars()).find("ZRObject::operator="), std::string::npos);
        // Reset here so that the next error can only come from the destructor at the end of the
        // block.
        zrerr().reset();
    }  // destroyed with events listed
    EXPECT_EQ((int)zrerr(), 507);
    EXPECT_NE(std::string(zrerr().chars()).find("~ZRObject::ZRObject"), std::string::npos);
    zrerr().reset();

    Probe bad;
    // Puts the count and the list at odds. The mismatch is reported, yet the event is still
    // accepted.
    bad.mNDepEvents = 1;  // count without a head
    KindEvent e3(3);
    EXPECT_TRUE(bad.appendEvent(&e3));
    EXPECT_EQ((int)zrerr(), 507);
    // Searching backwards from position 0 tests for a prefix: the message must begin with this
    // text.
    EXPECT_EQ(std::string(zrerr().chars()).rfind("Checkable::appendEvent 1", 0), 0u);
    // e3 is declared after bad and is destroyed before it, so the list must be empty by then; it
    // also keeps the destructor from reporting another error.
    bad.ClearEvents();
    zrerr().reset();

    // Message walks collect no checksum.
    EXPECT_EQ(getEvtCsum(e1), nullptr);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The table slot of a virtual operation, read from its pointer-to-member
// value (offset in the table plus one, in the usual 64-bit C++ ABI).
template <class F>
long Slot(F f)
{
    // Mirrors how this ABI stores a pointer to member function: a code address or table offset,
    // then an adjustment of the object pointer.
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof(F) == sizeof(Raw), "unexpected member pointer size");
    std::memcpy(&raw, &f, sizeof raw);
    // An odd value marks a virtual function. For slot 3 the offset is 24 and the stored value 25,
    // and (25 - 1) / 8 is 3 again. A function that is not virtual yields -1.
    return (raw.ptr & 1) ? long((raw.ptr - 1) / sizeof(void*)) : -1;
}

// Derives from ZRObject because pointers to protected members can be formed only through a derived
// class.
class SlotProbe : public ZRObject {
public:
    static std::vector<long> ProtectedSlots()
    {
        return {Slot(&SlotProbe::OnDeclareChildren), Slot(&SlotProbe::OnSaveState), Slot(&SlotProbe::OnLoadState),
                Slot(&SlotProbe::OnMessage), Slot(&SlotProbe::OnReset)};
    }
};

// Inserting, removing or moving a virtual function shifts the slots after it, and anything built
// against the old order would then call the wrong one.
TEST_F(ObjectBase, VirtualOperationsKeepTheirSlots)
{
    // Slots 1 and 2 are the two destructor entries.
    EXPECT_EQ(Slot(&ZRObject::getClassInfo), 0);
    EXPECT_EQ(Slot(&ZRObject::Clone), 3);
    EXPECT_EQ(Slot(&ZRObject::OnEvent), 4);
    EXPECT_EQ(Slot(&ZRObject::LoadState), 5);
    EXPECT_EQ(Slot(&ZRObject::SaveState), 6);
    EXPECT_EQ(Slot(&ZRObject::ResetTop), 7);
    EXPECT_EQ(Slot(&ZRObject::ResetAll), 8);
    EXPECT_EQ(Slot(&ZRObject::GetNameSpace), 9);
    EXPECT_EQ(Slot(&ZRObject::EqualsTo), 10);
    // The five protected operations come directly after EqualsTo, in the order listed above.
    EXPECT_EQ(SlotProbe::ProtectedSlots(), (std::vector<long>{11, 12, 13, 14, 15}));
    EXPECT_EQ(Slot(&ZRObject::OnPublish), 16);
    EXPECT_EQ(Slot(&ZRObject::SetParam), 17);
    EXPECT_EQ(Slot(&ZRObject::OnGetParam), 18);
    // Checkable adds none of its own.
    EXPECT_EQ(Slot(&Checkable::OnGetParam), 18);
    // These two start at slot 0, so no virtual destructor is declared ahead of them.
    EXPECT_EQ(Slot(&DepTreeEvent::IsEqual), 0);
    EXPECT_EQ(Slot(&DepTreeEvent::DeclareChild), 1);
}
#endif

}  // namespace
