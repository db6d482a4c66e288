// The interpreter: statements and their exact outputs and messages, lines,
// comments and headers, global variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "zrcommand_fixture.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrparameter.h"

using namespace fixture;

namespace {

// Runs statement texts through the interpreter and compares outputs, messages, reports and the
// resulting values of the object tree. Each test of this fixture gets its own Node and Interp, and
// most go through Interp::Run, then look at its errors and at the members of app. The error state
// is shared by the whole process, so it is cleared before and after a test. Tests that point
// app.external or interp.app at something shorter-lived must set the pointer back before that
// object is gone.
class Interpreter : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        interp.app = &app;
    }
    void TearDown() override { zrerr().reset(); }
    Node app;
    Interp interp;
};

struct Case {
    const char* statement;
    const char* output;
    const char* error;
};

TEST_F(Interpreter, QueriesAndFailuresPrintExactly)
{
    // The rows share one interpreter and one node, so the refused writes must leave no trace for
    // later rows. A list queried without a semicolon starts with an empty line, "app.v;" does not.
    // A char replies with its code, 65 for 'A', and an object replies with nothing. A comment
    // after a query is carried into its output.
    const Case cases[] = {
        {"app.i", "7\n", ""},
        {"app.b", "0\n", ""},
        {"app.ch", "65\n", ""},
        {"app.sh", "3\n", ""},
        {"app.f", "0.25\n", ""},
        {"app.d", "1.5\n", ""},
        {"app.z", "(1,-2)\n", ""},
        {"app.s", "text\n", ""},
        {"app.buf", "abc\n", ""},
        {"app.child", "", ""},
        {"app.child.name", "kid\n", ""},
        {"app.leaves[2].name", "second\n", ""},
        {"app.leaves[2]", "", ""},
        {"app.v[3]", "2.5\n", ""},
        {"app.v", "\n     v[1]     0.5\n     v[2]     1.5\n     v[3]     2.5\n", ""},
        {"app.v;", "     v[1]     0.5\n     v[2]     1.5\n     v[3]     2.5\n", ""},
        {"app.none", "\n     <EMPTY>\n", ""},
        {"app.make(1,2).value", "3\n", ""},
        {"app.getchild().name", "kid\n", ""},
        {"app.echo(\"a;b//c\")", "a;b//c\n", ""},
        {"app.echo(\"q\\\"x;y\")", "q\"x;y\n", ""},
        {"app.nothing()", "", ""},
        {"app.i // note", "7  // note\n", ""},
        {"app.i[1]", "", "i is not an array!\n"},
        {"app.v[1][2]", "", "too many indices in v!\n"},
        {"app.leaves.name", "", "too few indices in leaves!\n"},
        {"app.leaves[0]", "", "index 0 out of bounds\n"},
        {"app.leaves[3].name", "", "index 3 out of bounds\n"},
        {"app.v[1][2][3]", "", "parse error: too many indices!\n"},
        // A component that does not parse is its parse error, named or not.
        {"app.child.zzz[1][2][3]", "", "parse error: too many indices!\n"},
        {"app.zzz[x]", "", "parse error: index not a number?\n"},
        {"app.v[x]", "", "parse error: index not a number?\n"},
        // 2^32 + 1 must not wrap to v[1].
        {"app.v[4294967297]", "", "parse error: index 4294967297 out of range\n"},
        {"app.v[-4294967295]", "", "parse error: index -4294967295 out of range\n"},
        {"app.v[99999999999999999999999]", "", "parse error: index 99999999999999999999999 out of range\n"},
        {"app.v[ 2 ]", "1.5\n", ""},
        {"app.v[1", "", "parse error: ']' missing?\n"},
        {"app.f)", "", "parse error: missing '(' ?\n"},
        {"help", "", "could not find item \"help\"\n"},
        {"Del", "", "could not find item \"Del\"\n"},
        {"nosuch.x", "", "could not find item \"nosuch.x\"\n"},
        {"app.nosuch", "", "could not find item \"app.nosuch\"\n"},
        {"app.child.nosuch", "", "could not find item \"app.child.nosuch\"\n"},
        // Only objects have members; this must not bypass read-only either.
        {"app.ro.x=1", "", "could not find item \"app.ro.x\"\n"},
        {"app.i.x", "", "could not find item \"app.i.x\"\n"},
        {"app.v[1].x", "", "could not find item \"app.v[1].x\"\n"},
        {"app.ro=1", "", "\"app.ro\" is read only!\n"},
        {"app.roChild.value=1", "", "\"app.roChild.value\" is read only!\n"},
        {"app.i=abc", "", "could not set \"app.i\" to \"abc\": not a number\n"},
        {"app.child=3", "", "could not set \"app.child\" to \"3\"\n"},
        {"=5", "", "parse error\n"},
        {"Ref& app = app.child", "", "cannot use key word app\n"},
        {"Set help = app.make(1,2)", "", "cannot use key word help\n"},
        {"Set r = app.getchild()", "", "app.getchild returns a REFERENCE\n"},
        {"Set r = app.i", "", "app.i is not a function\n"},
        {"Set r = app.nothing()", "", "app.nothing returns NULL\n"},
        {"Ref& r = app.make(1,2)", "", "app.make returns a COPY\n"},
        {"Ref& r = app.nothing()", "", "app.nothing returns NULL\n"},
        {"Ref& r = app.i", "", "only allowed to reference a zrobject!"},
        // A list of objects would be watched through its first cell only.
        {"Ref& r = app.leaves", "", "only allowed to reference a zrobject!"},
        {"Ref& r = app.leaves[1]", "", ""},
        {"Del zz", "", "could not find \"zz\"\n or this is not a reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(interp.Run(c.statement), c.output);
        EXPECT_EQ(interp.errors, c.error);
        // An error still pending here would be reported under the next row's statement.
        EXPECT_FALSE(zrerr());
    }
    // The refused assignments "app.i=abc" and "app.ro=1" left the starting values in place.
    EXPECT_EQ(app.i, 7);
    EXPECT_EQ(app.ro, 42);
    interp.Run("app.d");
    EXPECT_EQ(app.lastRead, "d");  // the publisher hears of every read
    EXPECT_EQ(app.roChild.value, 9);
}

TEST_F(Interpreter, AssignmentsStoreConvertedValues)
{
    // The semicolon separates statements, while the comma inside (3,4) belongs to the complex
    // value. A char is set by its code, so 66 stores 'B'.
    interp.Run("app.i=12;app.d=-2.5e3;app.z=(3,4);app.b=1;app.sh=7000;app.ch=66");
    EXPECT_EQ(interp.errors, "");
    EXPECT_EQ(app.i, 12);
    EXPECT_EQ(app.d, -2500);
    EXPECT_EQ(app.z, std::complex<double>(3, 4));
    EXPECT_TRUE(app.b);
    EXPECT_EQ(app.sh, 7000);
    EXPECT_EQ(app.ch, 'B');

    interp.Run("app.s=\"a\\tb\"");
    EXPECT_EQ(std::string(app.s.Chars()), "a\tb");
    interp.Run("app.s= \"ab\"");  // the blank after "=" does not keep the quotes
    EXPECT_EQ(std::string(app.s.Chars()), "ab");
    interp.Run("app.s=x//");  // a final "//" is no comment
    EXPECT_EQ(std::string(app.s.Chars()), "x//");
    // The array holds eight characters, so the text is cut after seven to leave room for the
    // terminator.
    interp.Run("app.buf=0123456789");
    EXPECT_EQ(std::string(app.buf), "0123456");
    // Three ways to reach a leaf: as a member, as a list cell and through a function's reference.
    // The last one must change child itself, not a copy of it.
    interp.Run("app.child.value=4;app.leaves[1].name=renamed;app.getchild().name=viafn");
    EXPECT_EQ(interp.errors, "");
    EXPECT_EQ(app.child.value, 4);
    EXPECT_EQ(std::string(app.leaves[1].name.Chars()), "renamed");
    EXPECT_EQ(std::string(app.child.name.Chars()), "viafn");
}

TEST_F(Interpreter, AnyTextSurvivesQuotingThroughStatements)
{
    std::string all;
    // Starts at 1 because a zero would end the C string. The range takes in quotes, semicolons,
    // slashes and line ends, all of which mean something to the parser outside quotes.
    for (int c = 1; c <= 255; ++c) all += static_cast<char>(c);
    all += "\\";  // a text ending in a backslash must close its quotes too
    const ZRString quoted = InsertCtlChars(ZRString(all.c_str()));

    interp.Run((std::string("app.s=") + quoted.Chars()).c_str());
    EXPECT_EQ(interp.errors, "");
    EXPECT_EQ(std::string(app.s.Chars()), all);

    // The same text as a function argument: the comma and the bracket inside it must not end the
    // argument early, and the ", 2" after it shows that the closing quote was found in the right
    // place.
    const std::string out = interp.Run((std::string("app.echo(") + quoted.Chars() + ", 2)").c_str());
    EXPECT_EQ(interp.errors, "");
    EXPECT_EQ(out, all + "\n");
}

TEST_F(Interpreter, CommandInAPathRunsExactlyOnceAndItsCopyIsFreed)
{
    EXPECT_EQ(interp.Run("app.make(1,2).value"), "3\n");
    // Resolving the path needs the leaf that make returns, but must not call make a second time to
    // get at its value. The freed copy shows in the live count.
    EXPECT_EQ(app.makeCalls, 1);
    EXPECT_EQ(Counted::live, 0);

    // The copy lives as long as the element reached through it.
    {
        // Fetches the element without printing it, so that the test can hold on to it. It points
        // at value inside the leaf that make created, here 4+5 = 9, and so has to keep that leaf
        // alive until the block ends.
        ZRCommandElt e = interp.getPublishedElt("app.make(4,5).value", false);
        ASSERT_FALSE(zrerr());
        int v = 0;
        ASSERT_TRUE(SafeCast(v, e.getScalarPtr(), e.getType()));
        EXPECT_EQ(v, 9);
        EXPECT_EQ(Counted::live, 1);
        EXPECT_EQ(app.makeCalls, 2);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(Interpreter, LinesCommentsAndHeadersAreReportedInOrder)
{
    using R = Interp::Report;
    interp.Run("app.i=5;app.d=6 // set both");
    // Each statement is announced with mode 1 and reported again with mode 2. The trailing comment
    // is part of the announcement only, since an assignment has no output that could carry it. The
    // empty mode 3 entry closes the text.
    const std::vector<R> expect = {
        {"app.i=5", "", 1}, {"app.i=5", "", 2}, {"app.d=6  // set both", "", 1}, {"app.d=6", "", 2}, {"", "", 3}};
    // The loop indexes both vectors, so a difference in length must end the test here.
    ASSERT_EQ(interp.reports.size(), expect.size());
    for (size_t k = 0; k < expect.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(interp.reports[k].statement, expect[k].statement);
        EXPECT_EQ(interp.reports[k].output, expect[k].output);
        EXPECT_EQ(interp.reports[k].mode, expect[k].mode);
    }
    EXPECT_EQ(app.i, 5);
    EXPECT_EQ(app.d, 6);

    // A comment-only line, a statement ended by ';' before a comment, empty
    // lines and both line ends.
    interp.Run("// note\n\napp.i=1; // after\r\napp.i");
    // A comment standing alone is handled like a statement: announced as such, then returned as
    // output with an empty statement. The comment after "app.i=1;" is alone too, because the
    // semicolon has already ended the assignment. The empty line yields no report, and "\r\n" ends
    // a line just as "\n" does.
    const std::vector<R> expect2 = {{"  // note", "", 1}, {"", "  // note\n", 2}, {"app.i=1", "", 1},
                                    {"app.i=1", "", 2},   {"  // after", "", 1},  {"", "  // after\n", 2},
                                    {"app.i", "", 1},     {"app.i", "1\n", 2},    {"", "", 3}};
    ASSERT_EQ(interp.reports.size(), expect2.size());
    for (size_t k = 0; k < expect2.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(interp.reports[k].statement, expect2[k].statement);
        EXPECT_EQ(interp.reports[k].output, expect2[k].output);
        EXPECT_EQ(interp.reports[k].mode, expect2[k].mode);
    }
}

TEST_F(Interpreter, AFailedStatementStopsTheTextOnlyWhenTheReportSaysSo)
{
    // By default the report returns true even after an error, so the second statement still runs
    // and the text reaches its mode 3 entry.
    interp.Run("app.nosuch;app.i=9");
    EXPECT_EQ(app.i, 9);
    EXPECT_EQ(interp.reports.back().mode, 3);

    interp.stopOnError = true;
    // Now the report returns false for the first statement. Neither the rest of its line nor the
    // next line may run, so i keeps the 9 from above and no mode 3 entry follows.
    interp.Run("app.nosuch;app.i=10\napp.i=11");
    EXPECT_EQ(app.i, 9);
    EXPECT_EQ(interp.errors, "could not find item \"app.nosuch\"\n");
    EXPECT_NE(interp.reports.back().mode, 3);
}

TEST_F(Interpreter, HelpPrintsInfoLinesAndSortedMembers)
{
    // The expected texts and the member count depend on whether the base class adds this member of
    // its own.
    const bool objtype = BasePublishesObjtype();
    EXPECT_EQ(interp.Run("help app.i"), "i     INTEGER - an int\n");
    EXPECT_EQ(interp.Run("help app.v"), "v     LIST<FLOAT>\n");
    EXPECT_EQ(interp.Run("help app.make"), "make     FUNCTION - ( a, b ): a new leaf of value a+b\n");
    std::string kid = "child     FixtureLeaf - the child\nChildren:\n     name     STRING - leaf name\n";
    if (objtype) kid += "     objtype     STRING - get the object type\n";
    kid += "     value     INTEGER - leaf value\n";
    EXPECT_EQ(interp.Run("help app.child"), kid);

    const std::string all = interp.Run("help app");
    EXPECT_EQ(interp.errors, "");
    // The root has no element name to print, so its line starts with the indent and the class
    // name.
    const std::string head = "     FixtureNode\nChildren:\n";
    ASSERT_EQ(all.compare(0, head.size(), head), 0) << all;
    std::vector<std::string> names;
    // Cuts the listing into lines and takes the name that follows the five blanks: "     ro
    // INTEGER - fixed" gives "ro".
    for (size_t p = head.size(); p < all.size();) {
        const size_t e = all.find('\n', p);
        const std::string line = all.substr(p, e - p);
        EXPECT_EQ(line.compare(0, 5, "     "), 0) << line;
        names.push_back(line.substr(5, line.find(' ', 5) - 5));
        p = e + 1;
    }
    // Node publishes twelve plain members, three lists and five functions, which makes 20;
    // "objtype" would be the 21st.
    EXPECT_EQ(names.size(), objtype ? 21u : 20u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A list of objects is shown with the general type ZRObject, not with the class of its cells,
    // whereas a list of doubles shows as LIST<FLOAT>.
    EXPECT_NE(all.find("\n     leaves     LIST<ZRObject> - the leaves\n"), std::string::npos);
    EXPECT_NE(all.find("\n     ro     INTEGER - fixed\n"), std::string::npos);
}

// A member published twice: help lists the later one first.
class Twice : public Leaf {
public:
    void OnPublish() override
    {
        // The base goes first, so its "value" is already in place when the double of the same name
        // arrives. The differing types tell the two apart in the listing.
        Leaf::OnPublish();
        PublishVar("value", other, "derived value", false);
    }
    double other = 0;
};

TEST_F(Interpreter, HelpPlacesAnEqualNameBeforeTheOneAlreadyPlaced)
{
    Twice t;
    app.external = &t;
    // The object is no member of app, so it gets its name in the interpreter by way of ext().
    interp.Run("Ref& t = app.ext()");
    ASSERT_EQ(interp.errors, "");
    const std::string out = interp.Run("help t");
    EXPECT_NE(out.find("     value     FLOAT - derived value\n     value     INTEGER - leaf value\n"),
              std::string::npos)
        << out;
    interp.Run("Del t");
    // The object ends with this test body while app lives on in the fixture, so the pointer must
    // not stay behind.
    app.external = nullptr;
}

TEST_F(Interpreter, ReferencesAndCopiesAsGlobalVariables)
{
    // The variable stands for child itself: the later "r.value=8" shows up in app.child.
    interp.Run("Ref& r = app.getchild()");
    ASSERT_EQ(interp.errors, "");
    EXPECT_EQ(interp.Run("r.value"), "5\n");
    interp.Run("r.value=8");
    EXPECT_EQ(app.child.value, 8);
    // The reverse lookup, from an object to the name of its variable; an object without one gives
    // an empty text.
    EXPECT_EQ(std::string(interp.getGVARCommandName(&app.child).Chars()), "r");
    EXPECT_EQ(std::string(interp.getGVARCommandName(&app.roChild).Chars()), "");

    interp.Run("Set c = app.make(2,3)");
    ASSERT_EQ(interp.errors, "");
    // Here the variable is what keeps the leaf from make alive, since no other holder is left once
    // the statement has ended.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_TRUE(interp.getGvar("c").IsCopy());
    EXPECT_EQ(interp.Run("c.value"), "5\n");
    interp.Run("Set c = app.make(1,1)");  // replaces, frees the first copy
    // Still one live leaf: assigning to the same name released the old one. Its value 5 gives way
    // to 1+1 = 2.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(interp.Run("c.value"), "2\n");
    interp.Run("Del c");
    EXPECT_EQ(interp.errors, "");
    EXPECT_EQ(Counted::live, 0);
    // Type 0 is how a name without a variable shows.
    EXPECT_EQ(interp.getGvar("c").getType(), 0);
    EXPECT_EQ(interp.Run("c.value"), "");
    EXPECT_EQ(interp.errors, "could not find item \"c.value\"\n");

    // A reference into a copy keeps the copy alive after the copy's variable
    // is gone.
    interp.Run("Set c = app.make(3,3);Ref& inner = c;Del c");
    EXPECT_EQ(interp.errors, "");
    // The leaf of value 3+3 = 6 is now held by "inner" alone. Freeing it together with "c" would
    // leave "inner" pointing at released memory; deleting "inner" as well must free it.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(interp.Run("inner.value"), "6\n");
    interp.Run("Del inner");
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(Interpreter, DestroyedObjectTakesItsVariableWithIt)
{
    DyingLeaf* leaf = new DyingLeaf;
    leaf->value = 3;
    app.external = leaf;
    interp.Run("Ref& e = app.ext()");
    EXPECT_EQ(interp.Run("e.value"), "3\n");
    // The destructor reports to the interpreter, which drops "e". From here on the name has to
    // fail like one that was never set.
    delete leaf;
    app.external = nullptr;
    EXPECT_EQ(interp.Run("e.value"), "");
    EXPECT_EQ(interp.errors, "could not find item \"e.value\"\n");
    EXPECT_EQ(interp.getGvar("e").getType(), 0);
}

TEST_F(Interpreter, ObjectOutlivingItsInterpreterDoesNotCallBack)
{
    DyingLeaf* leaf = new DyingLeaf;
    {
        Interp other;
        other.app = &app;
        app.external = leaf;
        other.Run("Ref& e = app.ext()");
        // Makes sure the reference was really made; otherwise the delete below would prove
        // nothing.
        EXPECT_EQ(other.errors, "");
    }
    // By now the interpreter has gone and must have cleared the leaf's back-pointer, which the
    // destructor tests before it calls.
    delete leaf;  // would reach the destroyed interpreter if it were still named
    app.external = nullptr;
}

// Objects and interpreters die in every order; run under the address
// sanitizer, a dangling back-pointer on either side fails here.
TEST_F(Interpreter, ReferencesSurviveAnyOrderOfDeath)
{
    struct Row {
        const char* name;
        const char* firstText;   // run by the first interpreter
        const char* secondText;  // run by the second one ("" none)
        // False leaves the interpreter alive beyond the object; it then ends with its pointer at
        // the close of the loop pass.
        bool killFirstBeforeObject;
        bool killSecondBeforeObject;
    };
    const Row rows[] = {
        {"Ref, Del, interpreter dies, then object", "Ref& e = app.ext();Del e", "", true, false},
        {"Ref, interpreter dies, then object", "Ref& e = app.ext()", "", true, false},
        {"two interpreters, object dies first", "Ref& e = app.ext()", "Ref& e = app.ext()", false, false},
        {"two interpreters, first dies, then object", "Ref& e = app.ext()", "Ref& e = app.ext()", true, false},
        {"two interpreters, second dies, then object", "Ref& e = app.ext()", "Ref& f = app.ext()", false, true},
        {"both die, then object", "Ref& e = app.ext();Ref& g = app.ext()", "Ref& e = app.ext()", true, true},
        {"one interpreter, two names, one deleted", "Ref& e = app.ext();Ref& g = app.ext();Del e", "", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A plain Leaf, unlike DyingLeaf, has no destructor code of its own, so the unlinking
        // tested here has to come from the object base.
        Leaf* leaf = new Leaf("ext", 11);
        app.external = leaf;
        // Held by pointer so that reset() can end either interpreter at the point the row asks
        // for.
        auto first = std::make_unique<Interp>();
        auto second = std::make_unique<Interp>();
        first->app = second->app = &app;
        first->Run(row.firstText);
        EXPECT_EQ(first->errors, "");
        if (*row.secondText) {
            second->Run(row.secondText);
            EXPECT_EQ(second->errors, "");
        }
        if (row.killFirstBeforeObject) first.reset();
        if (row.killSecondBeforeObject) second.reset();
        delete leaf;
        app.external = nullptr;
        // Whatever interpreter is left lost its variables with the object.
        for (Interp* in : {first.get(), second.get()}) {
            // An interpreter that the row has already ended leaves a null pointer here.
            if (!in) continue;
            // The three names cover all that the rows use. A name the row never set passes as
            // well, as it has type 0 anyway.
            for (const char* var : {"e", "f", "g"}) EXPECT_EQ(in->getGvar(var).getType(), 0) << var;
            EXPECT_EQ(in->Run("e.value"), "");
            EXPECT_EQ(in->errors, "could not find item \"e.value\"\n");
        }
    }
    // An object that outlives every interpreter, then dies, calls no one.
    Leaf survivor("s", 1);
    app.external = &survivor;
    {
        // Both interpreters end with this block and refer to the same leaf until then. The leaf
        // was declared before the block and so dies last.
        Interp a, b;
        a.app = b.app = &app;
        a.Run("Ref& e = app.ext()");
        b.Run("Ref& e = app.ext()");
        EXPECT_EQ(b.Run("e.value"), "1\n");
    }
    app.external = nullptr;
}

// Read-only elements refuse every write, even when a caller goes around
// the interpreter's own check.
TEST_F(Interpreter, ReadOnlyElementsRefuseWrites)
{
    ZRCommandElt type = app.getPublishedElt("objtype", false);
    // The base may not publish "objtype". The lookup then fails, and its error must not spill over
    // into the checks below.
    zrerr().reset();
    if (type.getType() != 0) {
        EXPECT_FALSE(type.SetVal("Hacked"));
        EXPECT_FALSE(type.SetVal(1.0));
        EXPECT_STREQ(app.getClassName(), "FixtureNode");
    }
    ZRCommandElt ro = interp.getPublishedElt("app.ro", false);
    ASSERT_EQ(ro.getType(), ZRCMD_INT);
    // Text, real and complex values are each tried, as every form of SetVal has to refuse on its
    // own.
    EXPECT_FALSE(ro.SetVal("5"));
    EXPECT_FALSE(ro.SetVal(5.0));
    EXPECT_FALSE(ro.SetVal(std::complex<double>(5, 0)));
    EXPECT_EQ(app.ro, 42);
    // The object's own storing path reports read-only, not a conversion.
    app.SetParam(ro, "5", "app.ro");
    // The text "5" is a valid integer, so the message has to name the read-only state as the
    // reason.
    EXPECT_EQ(std::string(zrerr().chars(true)), "\"app.ro\" is read only!\n");
    EXPECT_EQ(app.ro, 42);
}

// An integer takes a whole number its type holds, or refuses the text and
// names it as it was given: never clamped to the type's end, cut or
// wrapped, and a bool is 0 or 1.
TEST_F(Interpreter, IntegerTextsOutsideTheirTypeOrNotWholeAreRefused)
{
    struct Row {
        const char* statement;
        const char* error;  // "" taken
        // The three members after the statement. Rows that expect a message show the starting
        // values 7, 3 and false, which proves that nothing was stored.
        int i;
        short sh;
        bool b;
    };
    // A range message names the member alone and quotes the text as typed, so "0.1+0.2" appears
    // and not its sum. The ends of a range are themselves allowed, and 2e3 passes because its
    // value is whole. The smallest int is written as -2147483647 - 1 because 2147483648 does not
    // fit an int literal.
    const Row rows[] = {
        {"app.i=3000000000", "i = 3000000000 is outside its allowed range: -2147483648 to 2147483647\n", 7, 3, false},
        {"app.i=-3000000000", "i = -3000000000 is outside its allowed range: -2147483648 to 2147483647\n", 7, 3, false},
        {"app.i=99999999999999999999999",
         "i = 99999999999999999999999 is outside its allowed range: -2147483648 to 2147483647\n", 7, 3, false},
        {"app.i=7.9", "i = 7.9 is not a whole number\n", 7, 3, false},
        {"app.i= 0.1+0.2", "i = 0.1+0.2 is not a whole number\n", 7, 3, false},
        {"app.i=nan", "i = nan is not a whole number\n", 7, 3, false},
        {"app.sh=-70000", "sh = -70000 is outside its allowed range: -32768 to 32767\n", 7, 3, false},
        {"app.sh=4294967297", "sh = 4294967297 is outside its allowed range: -32768 to 32767\n", 7, 3, false},
        {"app.b=2", "b = 2 is outside its allowed range: 0 to 1\n", 7, 3, false},
        {"app.i=2147483647", "", 2147483647, 3, false},
        {"app.i=-2147483648", "", -2147483647 - 1, 3, false},
        {"app.i= -12", "", -12, 3, false},
        {"app.i=2e3", "", 2000, 3, false},
        {"app.sh=-32768", "", 7, -32768, false},
        {"app.b=1", "", 7, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        // Set back for every row, so that a value taken by one row cannot hide a failure in the
        // next.
        app.i = 7;
        app.sh = 3;
        app.b = false;
        interp.Run(row.statement);
        EXPECT_EQ(interp.errors, row.error);
        EXPECT_EQ(app.i, row.i);
        EXPECT_EQ(app.sh, row.sh);
        EXPECT_EQ(app.b, row.b);
    }
    app.i = 7;
    interp.Run("app.i=x3");
    // A text that cannot be evaluated gets the other message, with the full path of the element.
    EXPECT_EQ(interp.errors, "could not set \"app.i\" to \"x3\": not a number\n");
    EXPECT_EQ(app.i, 7);
}

// A value read back and set again is the same value: replies give every
// digit a double needs (the seventeenth too) and no more.
TEST_F(Interpreter, RepliesReadBackAsTheSameDouble)
{
    // The sum 0.1+0.2 needs all seventeen digits, while 0.1 must come back short. The float
    // replies with the digits a float needs, "0.1", and not with those of its widened double.
    const struct {
        const char* set;
        const char* query;
        const char* reply;
    } rows[] = {
        {"app.d = 0.1+0.2", "app.d", "0.30000000000000004\n"},
        // The same double as 1.2345678901234568; once replied as 1.234567890123457.
        {"app.d = 1.2345678901234568", "app.d", "1.2345678901234567\n"},
        {"app.d = 0.1", "app.d", "0.1\n"},
        {"app.d = 1/3", "app.d", "0.3333333333333333\n"},
        {"app.d = 5e-324", "app.d", "5e-324\n"},
        {"app.f = 0.1", "app.f", "0.1\n"},
        {"app.z = (0.30000000000000004,-1.2345678901234567)", "app.z", "(0.30000000000000004,-1.2345678901234567)\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.set);
        interp.Run(r.set);
        EXPECT_EQ(interp.errors, "");
        const std::string reply = interp.Run(r.query);
        EXPECT_EQ(reply, r.reply);
        // Both are noted before the reply is fed back in, so that the comparison is exact and
        // against the stored value.
        const double d = app.d;
        const std::complex<double> z = app.z;
        // The reply ends in a line end, which is cut off before the text becomes the new
        // right-hand side.
        interp.Run((std::string(r.query) + " = " + reply.substr(0, reply.size() - 1)).c_str());
        EXPECT_EQ(interp.errors, "");
        EXPECT_EQ(app.d, d) << "set again from its reply, the value is the same";
        EXPECT_EQ(app.z, z);
    }
}

TEST_F(Interpreter, NewVariableNamesSkipNamesInUse)
{
    const ZRString first = interp.getNewGVARName();
    // Skips the three letters of "var" to read the number; the next line confirms that nothing
    // else is in the name.
    const int n = std::atoi(first.Chars() + 3);
    ASSERT_EQ(std::string(first.Chars()), "var" + std::to_string(n));
    // Takes the name that would come next. If the first call gave var1, then var2 is now in use
    // and the second call has to answer var3, though var1 itself was never made a variable.
    interp.Run(("Ref& var" + std::to_string(n + 1) + " = app.child").c_str());
    ASSERT_EQ(interp.errors, "");
    EXPECT_EQ(std::string(interp.getNewGVARName().Chars()), "var" + std::to_string(n + 2));
}

}  // namespace

// A node with parameters beside its plain values, and a name space holding
// one variable w = 2.
class KindsNode : public Node {
public:
    // The name space is declared last in the class but is constructed before this body runs, so
    // the variable can be entered into it. Expressions set on this node find w through mNameSpace.
    KindsNode()
    {
        auto* w = new zrNamedVariable(&names);
        w->SetName("w");
        w->SetValue(std::complex<double>(2, 0));
        mNameSpace = &names;
    }
    zrParameter<double> pd{1.0};
    zrParameter<int> pi{1};
    zrParameter<std::complex<double>> pz{std::complex<double>(1, 1)};
    void OnPublish() override
    {
        // Keeps the plain members of Node published beside the parameters, so one table can cover
        // both.
        Node::OnPublish();
        PublishContainerParameter<double> cd(pd);
        PublishObj("pd", cd, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerParameter<int> ci(pi);
        PublishObj("pi", ci, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        PublishContainerParameter<std::complex<double>> cz(pz);
        PublishObj("pz", cz, "", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrNameSpace names;
};

// Every assignment takes the whole text: an expression is evaluated (over
// the object's variables), a text with anything left over is refused with
// the value unchanged, and a quoted text loses its quotes even after a
// blank.
TEST_F(Interpreter, AssignmentsTakeTheWholeTextOrRefuseIt)
{
    using Cx = std::complex<double>;
    using Get = Cx (*)(KindsNode&);
    // These lambdas capture nothing and so convert to the plain function pointer Get. They all
    // answer in complex form, which lets one column hold the expected value of any member.
    const Get d = [](KindsNode& n) { return Cx(n.d); };
    const Get f = [](KindsNode& n) { return Cx(n.f); };
    const Get i = [](KindsNode& n) { return Cx(n.i); };
    const Get b = [](KindsNode& n) { return Cx(n.b ? 1 : 0); };
    const Get sh = [](KindsNode& n) { return Cx(n.sh); };
    const Get ch = [](KindsNode& n) { return Cx(n.ch); };
    const Get z = [](KindsNode& n) { return n.z; };
    const Get pd = [](KindsNode& n) { return Cx(n.pd.GetValue()); };
    const Get pi = [](KindsNode& n) { return Cx(n.pi.GetValue()); };
    const Get pz = [](KindsNode& n) { return n.pz.GetValue(); };
    struct Row {
        const char* statement;
        Get get;
        Cx value;  // after the statement
        bool refused;
    };
    // A refused row lists the member's starting value, such as 1.5 for d or (1,-2) for z. With w =
    // 2, "2*w" gives 4 and "w*3" gives 6. A complex value is refused for a real or integer member,
    // while a real result such as w+1 is fine for z.
    const Row rows[] = {
        {"app.d = 0.1+0.2", d, 0.1 + 0.2, false},
        {"app.d = 2*w", d, 4, false},
        {"app.d = 1.5e3 ", d, 1500, false},
        {"app.d = 0.1 0.2", d, 1.5, true},
        {"app.d = 0.1x", d, 1.5, true},
        {"app.d = nosuch+1", d, 1.5, true},
        {"app.d = (1,2)", d, 1.5, true},
        {"app.f = 1/8+1/4", f, 0.375, false},
        {"app.i = 1-1", i, 0, false},
        {"app.i = 3*w+1", i, 7, false},
        {"app.i = 1e3", i, 1000, false},
        {"app.i = 2.7", i, 7, true},
        {"app.i = 12abc", i, 7, true},
        {"app.i = (1,2)", i, 7, true},
        {"app.b = 1-1", b, 0, false},
        {"app.b = 2-1", b, 1, false},
        {"app.b = 1)", b, 0, true},
        {"app.sh = 2*512", sh, 1024, false},
        {"app.ch = 60+6", ch, 66, false},
        {"app.z = (3,4)", z, Cx(3, 4), false},
        {"app.z = (3,4)x", z, Cx(1, -2), true},
        {"app.z = w+1", z, 3, false},
        {"app.pd = 0.1+0.2", pd, 0.1 + 0.2, false},
        {"app.pd = w*3", pd, 6, false},
        {"app.pd = 1+", pd, 1, true},
        {"app.pi = 1-1", pi, 0, false},
        {"app.pi = w+", pi, 1, true},
        {"app.pz = w-1", pz, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        // A new node for each row brings back the starting values that the refused rows compare
        // with.
        KindsNode kinds;
        interp.app = &kinds;
        interp.Run(row.statement);
        // Only the presence of a message counts here, not its wording.
        if (row.refused)
            EXPECT_NE(interp.errors, "");
        else
            EXPECT_EQ(interp.errors, "");
        EXPECT_EQ(row.get(kinds), row.value);
        zrerr().reset();
        // The node ends with this loop pass, so the interpreter goes back to the fixture's own.
        interp.app = &app;
    }
    const struct {
        const char* statement;
        const char* text;
    } texts[] = {
        {"app.s = \"dev\"", "dev"},
        {"app.s = \"dev\" ", "dev"},
        {"app.s=\"a b\"", "a b"},
        {"app.s = \"a\\\"\"", "a\""},
        {"app.s=x//", "x//"},
        {"app.buf = \"xy\"", "xy"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.statement);
        interp.Run(t.statement);
        EXPECT_EQ(interp.errors, "");
        // The statement itself tells which member to look at: the character array if it mentions
        // "buf", the string s otherwise.
        EXPECT_EQ(std::string(t.statement).find("buf") != std::string::npos ? std::string(app.buf)
                                                                              : std::string(app.s.Chars()),
                  t.text);
    }
}

// A query reads the whole statement: text after an index or an argument
// list is refused, not dropped.
TEST_F(Interpreter, QueriesWithTextAfterAPathAreRefused)
{
    // An index followed by "-3" is not taken as arithmetic: the reply is an error and not 1.5 less
    // 3. Blanks inside the brackets are still accepted, and a dot may follow an index as before.
    const Case cases[] = {
        {"app.v[2]-3", "", "parse error: unexpected \"-3\" after \"v[2]\"\n"},
        {"app.v[2] x", "", "parse error: unexpected \" x\" after \"v[2]\"\n"},
        {"app.v[2x]", "", "parse error: index not a number?\n"},
        {"app.make(1,2)x.value", "", "parse error: unexpected \"x.value\" after \"make(1,2)\"\n"},
        {"app.v[2]=4x", "", "could not set \"app.v[2]\" to \"4x\": not a number\n"},
        {"app.v[ 2 ]", "1.5\n", ""},
        {"app.leaves[2].name", "second\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(interp.Run(c.statement), c.output);
        EXPECT_EQ(interp.errors, c.error);
    }
    // The refused "app.v[2]=4x" did not store the 4 it starts with.
    EXPECT_EQ(app.v[2], 1.5);
}
