// Publishing: lookups by path, enumerations, inheritance of read-only and
// user pointers, members merged under an empty name, list and matrix shapes.
#include <gtest/gtest.h>

#include <string>

#include "zrcommand_fixture.h"

using namespace fixture;

namespace {

// Publishes the Node's members twice under new names, a grid, a member that
// merges its child's members, and a second "i" that must lose to the base's.
class Derived : public Node {
public:
    Derived() : grid(1, 2, 1, 3), row(0, 2)
    {
        // Each value spells its position, so grid[2][3] holds 23.
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) grid[r][c] = 10 * r + c;
    }
    Array2d<double> grid;  // rows 1..2, columns 1..3
    Array1d<int> row;      // indices 0..2
    // A double, unlike the base's int "i", so the type of a looked-up element also tells which of
    // the two was found.
    double i2 = 99;
    Leaf merged{"merged", 77};
    // Only the address matters: it is the user pointer handed out with "tagged".
    int tag = 0;
    void OnPublish() override
    {
        // The base must publish first, because a lookup takes the first match; after the line
        // below it, "i" would find i2.
        Node::OnPublish();
        PublishVar("i", i2, "shadowed", false);
        // The container is a local that gives access to the member itself: the path tests expect
        // addresses inside obj.grid, not inside a copy.
        PublishContainerArray2d<double> g(grid);
        PublishObj("grid", g, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerArray1d<int> a(row);
        PublishObj("row", a, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerScalar<ZRObject> m(merged);
        PublishObj("", m, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        // This is the same child object under a second name, so "tagged.name" resolves to the
        // address of child.name.
        PublishContainerScalar<ZRObject> u(child);
        PublishObj("tagged", u, "with user pointer", false, &tag, nullptr, 0, "a1", "a2", "a3");
    }
};

class Publishing : public ::testing::Test {
protected:
    // The error state is shared by the whole program. It is cleared on both sides so that errors
    // provoked on purpose neither come in from nor leak into other tests.
    void SetUp() override { zrerr().reset(); }
    void TearDown() override { zrerr().reset(); }
    Derived obj;
};

TEST_F(Publishing, LookupFindsTheFirstPublishedOfAName)
{
    ZRCommandElt e = obj.getPublishedElt("i", false);
    EXPECT_EQ(e.getType(), ZRCMD_INT);
    EXPECT_EQ(e.getScalarPtr(), &obj.i);
    EXPECT_EQ(e.getParent(), &obj);
    EXPECT_EQ(std::string(e.getName().Chars()), "i");
    EXPECT_TRUE(e.getDescription().Empty());
    EXPECT_EQ(std::string(obj.getPublishedElt("i", true).getDescription().Chars()), "an int");

    List<ZRCommandElt> all;
    // An enumeration does not hide the shadowed entry: both "i" members are listed, though a
    // lookup reaches only the first.
    obj.getChildList(all, false);
    int named = 0;
    for (int k = 1; k <= all.size(); ++k) named += all[k].getName() == "i";
    EXPECT_EQ(named, 2);

    // The empty path names the object itself, which has no parent.
    ZRCommandElt self = obj.getPublishedElt("", false);
    EXPECT_EQ(self.getType(), ZRCMD_OBJECT);
    EXPECT_EQ(self.getScalarPtr(), static_cast<ZRObject*>(&obj));
    EXPECT_EQ(self.getParent(), nullptr);
}

TEST_F(Publishing, PathsThroughObjectsListsAndMatrices)
{
    // dims counts the dimensions left open by the path, and target is the first element of what
    // remains: "grid" leaves 2 and starts at [1][1], "grid[2]" leaves 1 and starts at [2][1],
    // "grid[2][3]" leaves 0.
    struct Case {
        const char* path;
        void* target;
        int type;
        int dims;
    };
    const Case cases[] = {
        {"child.value", &obj.child.value, ZRCMD_INT, 0},
        {"leaves[2].name", &obj.leaves[2].name, ZRCMD_STRING, 0},
        {"leaves[2]", static_cast<ZRObject*>(&obj.leaves[2]), ZRCMD_OBJECT, 0},
        {"leaves", static_cast<ZRObject*>(&obj.leaves[1]), ZRCMD_OBJECT, 1},
        {"grid[2][3]", &obj.grid[2][3], ZRCMD_DOUBLE, 0},
        {"grid[2]", &obj.grid[2][1], ZRCMD_DOUBLE, 1},
        {"grid", &obj.grid[1][1], ZRCMD_DOUBLE, 2},
        {"row[0]", &obj.row[0], ZRCMD_INT, 0},  // an array keeps its own bounds
        {"row", &obj.row[0], ZRCMD_INT, 1},
        {"value", &obj.merged.value, ZRCMD_INT, 0},  // merged from the unnamed member
        {"tagged.name", &obj.child.name, ZRCMD_STRING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZRCommandElt e = obj.getPublishedElt(c.path, false);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(e.getScalarPtr(), c.target);
        EXPECT_EQ(e.getType(), c.type);
        EXPECT_EQ(e.getNdims(), c.dims);
        zrerr().reset();
    }
    // A list reports its length as the second dimension; 2 leaves fit the index 3 that is refused
    // in the next test.
    EXPECT_EQ(obj.getPublishedElt("leaves", false).getArray().get_dim2(), 2);
}

TEST_F(Publishing, FailedLookupsReportOrStayEmpty)
{
    // An empty error text means the lookup fails silently and gives an element of type 0. Unknown
    // names and members of non-objects fail this way, while wrong use of indices is reported.
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"nosuch", ""},
        {"i[1]", "i is not an array!\n"},
        {"grid[1][2][3]", "parse error: too many indices!\n"},
        {"leaves.name", "too few indices in leaves!\n"},
        {"leaves[0]", "index 0 out of bounds\n"},
        {"leaves[3]", "index 3 out of bounds\n"},
        {"grid[3][1]", "index 3 out of bounds\n"},
        {"grid[1][4]", "index 4 out of bounds\n"},
        {"row[3]", "index 3 out of bounds\n"},
        {"child.nosuch", ""},
        {"i.x", ""},  // only objects have members
        {"ro.x", ""},
        {"leaves[1].name.x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZRCommandElt e = obj.getPublishedElt(c.path, false);
        EXPECT_EQ(std::string(zrerr().chars()), c.error);
        if (!*c.error) {
            EXPECT_EQ(e.getType(), 0);
        }
        zrerr().reset();
    }
}

TEST_F(Publishing, ReadOnlyAndUserPointerAreInheritedDownAPath)
{
    // The flag comes from roChild further up the path; value under child stays writable.
    EXPECT_TRUE(obj.getPublishedElt("roChild.value", false).IsReadOnly());
    EXPECT_FALSE(obj.getPublishedElt("child.value", false).IsReadOnly());
    EXPECT_TRUE(obj.getPublishedElt("ro", false).IsReadOnly());
    // The pointer was given to "tagged" only, yet its member value returns it.
    EXPECT_EQ(obj.getPublishedElt("tagged.value", false).getUserPtr(), &obj.tag);
    ZRCommandElt t = obj.getPublishedElt("tagged", true);
    EXPECT_EQ(std::string(t.getAuxText(1).Chars()) + t.getAuxText(2).Chars() + t.getAuxText(3).Chars(), "a1a2a3");
}

TEST_F(Publishing, EnumerationCarriesParentAndDescriptionOnlyWithInfo)
{
    List<ZRCommandElt> bare, full;
    obj.getChildList(bare, false);
    obj.getChildList(full, true);
    // Must stop the test on failure, since the loop indexes bare by the size of full.
    ASSERT_EQ(bare.size(), full.size());
    // The checks in the loop run only for entries that are found, so these flags catch an entry
    // that is missing altogether.
    bool sawMake = false, sawMergedName = false, sawGrid = false;
    for (int k = 1; k <= full.size(); ++k) {
        EXPECT_EQ(bare[k].getParent(), nullptr);
        EXPECT_TRUE(bare[k].getDescription().Empty());
        EXPECT_NE(full[k].getParent(), nullptr);
        if (full[k].getName() == "make") {
            sawMake = true;
            EXPECT_EQ(full[k].getType(), ZRCMD_FUNCTION);
            EXPECT_EQ(std::string(full[k].getDescription().Chars()), "( a, b ): a new leaf of value a+b");
            // Taken from an enumeration, a command has no object to run on.
            full[k].ExecuteFn("1,2");
            EXPECT_EQ(int(zrerr()), ZRERR_CODE);
            zrerr().reset();
        }
        // A merged member keeps the inner object as its parent, not obj, which tells this "name"
        // from others.
        if (full[k].getName() == "name" && full[k].getParent() == &obj.merged) sawMergedName = true;
        if (full[k].getName() == "grid") {
            sawGrid = true;
            EXPECT_EQ(full[k].getNdims(), 2);
            EXPECT_EQ(full[k].getArray().get_dim1() * full[k].getArray().get_dim2(), 6);
        }
    }
    EXPECT_TRUE(sawMake);
    EXPECT_TRUE(sawMergedName);
    EXPECT_TRUE(sawGrid);
    // The refused call above must not have reached the function.
    EXPECT_EQ(obj.makeCalls, 0);
}

TEST_F(Publishing, BaseObjectPublishesObjtypeAlone)
{
    if (!BasePublishesObjtype()) GTEST_SKIP() << "the object base does not publish \"objtype\" yet";
    ZRObject o;
    List<ZRCommandElt> l;
    o.getChildList(l, true);
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(std::string(l[1].getName().Chars()), "objtype");
    EXPECT_TRUE(l[1].IsReadOnly());
    // The value is read through the element's pointer and type, as a generic reader would, and
    // gives the class name.
    ZRString s;
    ToString(s, l[1].getScalarPtr(), l[1].getType());
    EXPECT_EQ(std::string(s.Chars()), "ZRObject");
}

// An unnamed member must be a single object.
class BadMerge : public ZRObject {
public:
    int x = 0;
    void OnPublish() override
    {
        // An int has no members to merge, so under an empty name there is nothing it could
        // contribute.
        PublishContainerScalar<int> c(x);
        PublishObj("", c, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
};

TEST_F(Publishing, UnnamedMemberThatIsNotAnObjectIsACodeError)
{
    BadMerge b;
    // Lookup and enumeration detect the bad member at different places, hence the numbers 1 and 3
    // in the messages. The reset between them makes sure the second message is new.
    b.getPublishedElt("x", false);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("ZRObject::PublishVar 1"), std::string::npos);
    zrerr().reset();
    List<ZRCommandElt> l;
    b.getChildList(l, false);
    EXPECT_NE(std::string(zrerr().chars()).find("ZRObject::PublishVar 3"), std::string::npos);
    // OnPublish does not call the base here, so the rejected member was the only candidate and the
    // list stays empty.
    EXPECT_EQ(l.size(), 0);
}

}  // namespace
