// Command elements: shared copies, storing values, text forms, type texts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "zrcommand_fixture.h"
#include "zrcore/object/zrparameter.h"

using namespace fixture;

namespace {

// Wraps a variable of the caller as an element that does not own it. The element keeps only the
// address, so v must outlive it. Nothing compares T with the type code, so the caller has to pass
// a matching pair. memSize matters here for ZRCMD_CHARBUF alone.
template <class T>
ZRCommandElt RefTo(T& v, int type, int memSize = 0)
{
    ZRCommandElt e;
    e.Init(&v, type, false, false, memSize, nullptr, nullptr, nullptr);
    return e;
}

std::string Str(const ZRString& s) { return s.Chars(); }

TEST(CommandElt, OwnedCopyIsFreedWithItsLastShareOnly)
{
    // The counts below are absolute, so an object left alive by another test would falsify them
    // all; ASSERT stops the test in that case.
    ASSERT_EQ(Counted::live, 0);
    {
        ZRCommandElt* a = new ZRCommandElt;
        // The first flag, true here and false in RefTo, makes the element the owner. The cast to
        // ZRObject* comes before the pointer turns into void*, since the type is lost from then
        // on.
        a->Init(static_cast<ZRObject*>(new Counted), ZRCMD_OBJECT, true, false, 0, nullptr, nullptr, nullptr);
        EXPECT_TRUE(a->IsCopy());
        ZRCommandElt b(*a);
        ZRCommandElt c;
        c = b;
        // The first holder goes first: b and c still share the object, so the count must stay at
        // 1.
        delete a;
        EXPECT_EQ(Counted::live, 1);
        EXPECT_TRUE(c.alloced());
        // Overwriting b with an empty element gives up its share, which leaves c as the only
        // holder.
        b = ZRCommandElt();
        EXPECT_EQ(Counted::live, 1);
        // An assignment that dropped the old share before taking the new one would free the object
        // here.
        c = c;  // the last share, assigned to itself
        EXPECT_EQ(Counted::live, 1);
        EXPECT_TRUE(c.alloced());
    }
    EXPECT_EQ(Counted::live, 0);

    // A reference never frees what it points at.
    Counted stays;
    {
        ZRCommandElt r = ZRCommandEltRef(stays);
    }
    // The 1 is stays itself, still in scope. Had r freed it, the count would be 0.
    EXPECT_EQ(Counted::live, 1);
}

// An integer element takes a whole number its type holds (a bool 0 or 1)
// and refuses any other value, the element unchanged: never clamped or cut.
TEST(CommandElt, SetValFromNumbersTakesWholeNumbersInRangeOnly)
{
    const double nan = std::nan("");
    struct Case {
        int type;
        double v;
        bool ok;
        long long expect;
    };
    // A refused row expects the starting value set in the loop: 1 for the bool, 123 for the
    // others. So 1.5 into an int must leave 123, neither 1 nor 2, and 300 into a char must not
    // wrap to 44.
    const Case cases[] = {
        {ZRCMD_BOOL, 1.5, false, 1},        {ZRCMD_BOOL, 0, true, 0},
        {ZRCMD_BOOL, nan, false, 1},        {ZRCMD_BOOL, 2, false, 1},
        {ZRCMD_INT, 1.5, false, 123},       {ZRCMD_INT, -1.9, false, 123},
        {ZRCMD_INT, -7, true, -7},          {ZRCMD_INT, 1e20, false, 123},
        {ZRCMD_INT, -1e20, false, 123},     {ZRCMD_INT, nan, false, 123},
        {ZRCMD_INT, INT_MAX, true, INT_MAX}, {ZRCMD_INT, INT_MIN, true, INT_MIN},
        {ZRCMD_SHORT, 1e9, false, 123},     {ZRCMD_SHORT, -32768, true, SHRT_MIN},
        {ZRCMD_CHAR, 300, false, 123},      {ZRCMD_CHAR, -300, false, 123},
        {ZRCMD_CHAR, nan, false, 123},      {ZRCMD_INT, INFINITY, false, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.v);
        bool b = true;
        char ch = 123;
        short sh = 123;
        int i = 123;
        // Picks the local whose C++ type fits the code. Any other code falls through to the int,
        // so a row with a new type needs an arm both here and in the chain that reads the result.
        ZRCommandElt e = c.type == ZRCMD_BOOL    ? RefTo(b, c.type)
                         : c.type == ZRCMD_CHAR  ? RefTo(ch, c.type)
                         : c.type == ZRCMD_SHORT ? RefTo(sh, c.type)
                                                 : RefTo(i, c.type);
        EXPECT_EQ(e.SetVal(c.v), c.ok);
        const long long got = c.type == ZRCMD_BOOL ? b : c.type == ZRCMD_CHAR ? ch : c.type == ZRCMD_SHORT ? sh : i;
        EXPECT_EQ(got, c.expect);
    }

    double d = 1;
    std::complex<double> z;
    ZRString s;
    // An imaginary part of 2 would be lost in a double, so the value is refused and d stays 1. The
    // other way round a real number widens, with imaginary part 0.
    EXPECT_FALSE(RefTo(d, ZRCMD_DOUBLE).SetVal(std::complex<double>(1, 2)));
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(RefTo(z, ZRCMD_COMPLEX).SetVal(2.5));
    EXPECT_EQ(z, std::complex<double>(2.5, 0));
    EXPECT_TRUE(RefTo(s, ZRCMD_STRING).SetVal(std::complex<double>(1, -2)));
    EXPECT_EQ(Str(s), "(1,-2)");
    Leaf o;
    // Neither an object nor an empty element has a place for a number.
    EXPECT_FALSE(ZRCommandEltRef(o).SetVal(1.0));
    EXPECT_FALSE(ZRCommandElt().SetVal(1.0));
}

TEST(CommandElt, SetValFromText)
{
    int i = 5;
    EXPECT_FALSE(RefTo(i, ZRCMD_INT).SetVal("12abc"));  // never a leading part
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(RefTo(i, ZRCMD_INT).SetVal("12"));
    EXPECT_EQ(i, 12);
    double d = 2;
    EXPECT_FALSE(RefTo(d, ZRCMD_DOUBLE).SetVal("abc"));
    EXPECT_EQ(d, 2);
    std::complex<double> z;
    EXPECT_TRUE(RefTo(z, ZRCMD_COMPLEX).SetVal("(1,2)"));
    EXPECT_EQ(z, std::complex<double>(1, 2));

    // Escapes are resolved only between quotes. Quoted, a\tb becomes three characters with a tab
    // in the middle; unquoted, it keeps its four. A single quote character cannot both open and
    // close a text, so it is stored as it is.
    const struct {
        const char* in;
        const char* out;
    } texts[] = {
        {"\"a\\tb\"", "a\tb"}, {"a\\tb", "a\\tb"},  // not quoted: taken as it stands
        {"\"\"", ""},          {"\"x\\\\y\\\"z\\n\"", "x\\y\"z\n"},
        {"\"end\\\"", "end"},  // a backslash at the very end is dropped
        {"\"", "\""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.in);
        ZRString s("old");
        EXPECT_TRUE(RefTo(s, ZRCMD_STRING).SetVal(t.in));
        EXPECT_EQ(Str(s), t.out);
    }

    char buf[8] = "xxxxxxx";
    // Unlike a number, a text too long for its place is cut and still accepted: 8 bytes hold 7
    // characters and the terminator, so 20 digits end as 0123456.
    EXPECT_TRUE(RefTo(*buf, ZRCMD_CHARBUF, 8).SetVal("01234567890123456789"));
    EXPECT_EQ(std::string(buf), "0123456");
    char none[1] = {'q'};
    // Size 0 has no room even for the terminator, so nothing may be written.
    EXPECT_FALSE(RefTo(*none, ZRCMD_CHARBUF, 0).SetVal("a"));
    EXPECT_EQ(none[0], 'q');
}

TEST(CommandElt, SetValOnParameters)
{
    zrParameter<double> p(1.0);
    ZRCommandElt e = RefTo(p, ZRCMD_PARAM_DOUBLE);
    EXPECT_TRUE(e.SetVal(2.5));
    EXPECT_EQ(p.GetValue(), 2.5);
    EXPECT_TRUE(e.SetVal("4"));  // without a parent only a number is taken
    EXPECT_EQ(p.GetValue(), 4);
    ZRString t;
    // The text form of a parameter is its expression, hence the comparison with GetMyExpression.
    EXPECT_TRUE(ToString(t, &p, ZRCMD_PARAM_DOUBLE));
    EXPECT_EQ(Str(t), Str(p.GetMyExpression()));

    zrParameter<int> pi(0);
    // An int parameter follows the same rule as a plain int: not finite, out of range (1e12 is
    // above INT_MAX) and fractional values are all refused, and the 0 stays.
    EXPECT_FALSE(RefTo(pi, ZRCMD_PARAM_INT).SetVal(std::nan("")));
    EXPECT_FALSE(RefTo(pi, ZRCMD_PARAM_INT).SetVal(1e12));  // refused, never clamped
    EXPECT_FALSE(RefTo(pi, ZRCMD_PARAM_INT).SetVal(2.5));
    EXPECT_EQ(pi.GetValue(), 0);
    EXPECT_TRUE(RefTo(pi, ZRCMD_PARAM_INT).SetVal(-12.0));
    EXPECT_EQ(pi.GetValue(), -12);
    zrParameter<std::complex<double>> pc;
    EXPECT_TRUE(RefTo(pc, ZRCMD_PARAM_COMPLEX).SetVal(std::complex<double>(1, 1)));
    EXPECT_EQ(pc.GetValue(), std::complex<double>(1, 1));
}

TEST(CommandElt, TextForms)
{
    char a = 'A';
    char neg = static_cast<char>(-3);
    bool b = true;
    float f = 0.5f;
    double d = 0.1;
    Leaf o;
    ZRString s;
    const struct {
        void* p;
        int type;
        const char* text;
        bool ok;
    } cases[] = {
        {&a, ZRCMD_CHAR, "65", true},        {&neg, ZRCMD_CHAR, "-3", true},
        {&b, ZRCMD_BOOL, "1", true},         {&f, ZRCMD_FLOAT, "0.5", true},
        {&d, ZRCMD_DOUBLE, "0.1", true},     {static_cast<ZRObject*>(&o), ZRCMD_OBJECT, "", true},
        {nullptr, ZRCMD_INT, "????", false}, {&d, 99, "????", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToString(s, c.p, c.type), c.ok);
        EXPECT_EQ(Str(s), c.text);
    }
}

TEST(CommandElt, TypeTextsAndInfoLines)
{
    Node n;
    // A line is the name, five spaces, the type text and, where there is a description, a dash and
    // that description. An object shows the name of its class, a list the type of its entries.
    const struct {
        const char* path;
        const char* info;
    } cases[] = {
        {"b", "b     INTEGER - a flag"},
        {"ch", "ch     CHARACTER"},
        {"d", "d     FLOAT - a double"},
        {"z", "z     COMPLEX"},
        {"buf", "buf     STRING"},
        {"s", "s     STRING - a text"},
        {"child", "child     FixtureLeaf - the child"},
        {"leaves", "leaves     LIST<ZRObject> - the leaves"},
        {"v", "v     LIST<FLOAT>"},
        {"none", "none     LIST<INTEGER>"},
        {"make", "make     FUNCTION - ( a, b ): a new leaf of value a+b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZRCommandElt e = n.getPublishedElt(c.path, true);
        EXPECT_EQ(Str(GetInfoString(e)), c.info);
    }
    ZRCommandElt empty;
    EXPECT_EQ(Str(GetInfoString(empty)), "     <unknown type>");
    ZRCommandElt nullObject;
    // A null object has no class to name, so it reads like an empty element.
    nullObject.Init(nullptr, ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Str(GetInfoString(nullObject)), "     <unknown type>");
    EXPECT_TRUE(n.getPublishedElt("child", false).IsKindOf(&Leaf::cinfo_Leaf));
    EXPECT_FALSE(n.getPublishedElt("child", false).IsKindOf(&Node::cinfo_Node));
}

TEST(CommandElt, RepublishingSelectsRowsAndCells)
{
    Node n;
    ZRCommandElt list = n.getPublishedElt("v", false);
    Array2d<void*> t;
    int type = 0;
    // The table holds addresses inside n.v, not copies, so n must outlive it.
    list.GetPtrArray(t, type, 0, 2, 1);
    EXPECT_EQ(type, ZRCMD_DOUBLE);
    ASSERT_TRUE(t.alloced());
    EXPECT_EQ(t[1][1], &n.v[2]);
    // Indices 0, 0 pick no single cell: all 3 entries come back side by side.
    list.GetPtrArray(t, type, 1, 0, 0);
    EXPECT_EQ(t.get_dim2(), 3);

    zrerr().reset();
    Array2d<void*> untouched;
    // The list has 3 entries, so index 4 is reported and the table is not even allocated.
    list.GetPtrArray(untouched, type, 0, 4, 1);
    EXPECT_EQ(std::string(zrerr().chars()), "index 4 out of bounds\n");
    EXPECT_FALSE(untouched.alloced());
    zrerr().reset();

    // A scalar asked for a list leaves the table as it was.
    ZRCommandElt scalar = n.getPublishedElt("i", false);
    // The type is filled in although the table is not, so a caller must test alloced() and not
    // rely on type.
    scalar.GetPtrArray(untouched, type, 1, 1, 1);
    EXPECT_FALSE(untouched.alloced());
    EXPECT_EQ(type, ZRCMD_INT);
}

TEST(CommandElt, ListElementsTakeNoValue)
{
    Node n;
    ZRCommandElt v = n.getPublishedElt("v", false);
    // A whole list has no single place for a value, so number and text are both refused and the
    // entries keep theirs.
    EXPECT_FALSE(v.SetVal(1.0));
    EXPECT_FALSE(v.SetVal("1"));
    EXPECT_EQ(n.v[1], 0.5);
    EXPECT_FALSE(n.getPublishedElt("none", false).alloced());
}

}  // namespace
