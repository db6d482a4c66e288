/*
 * Exercises named variables and the name spaces that hold them: constants and their texts,
 * expressions resolved up a parent chain, cached values, circular and over-deep references,
 * events, checksums, snapshots and concurrent reads. A variable joins its space through the
 * constructor argument, so no separate add call appears here. The fixture installs CaptureLine as
 * message sink, so warnings raised while a value is evaluated land in gLog, and TakeLog hands them
 * over and empties it. Since one log serves the whole program, a test that provokes warnings it
 * does not compare must drain them before its next exact comparison.
 */
#include "zrcore/object/zrnamedvar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/program_stack.h"

namespace {

typedef std::complex<double> Cx;

std::mutex gLogMutex;
std::string gLog;

// Keeps messages of kind 1 and drops the others. The lock is needed because several reader threads
// can warn at the same moment.
void CaptureLine(int kind, const char* text)
{
    if (kind != 1) return;
    std::lock_guard<std::mutex> g(gLogMutex);
    gLog += text;
}

// Swapping under the lock makes fetching and emptying one step: a line logged meanwhile goes
// wholly into this result or wholly into the next.
std::string TakeLog()
{
    std::lock_guard<std::mutex> g(gLogMutex);
    std::string s;
    s.swap(gLog);
    return s;
}

class NamedVariableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, CaptureLine, nullptr);
        zrerr().reset();
        // Comes last so that anything logged up to here cannot slip into the test's first
        // comparison.
        TakeLog();
    }
    void TearDown() override
    {
        zrerr().reset();
        // Takes the sink out again, so code running after the test no longer writes into the log.
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Sets the name first and the definition second, which counts as two separate changes of the
    // space. A refused name is reported as a test failure, but the variable is still returned.
    zrNamedVariable* Var(zrNameSpace& space, const char* name, const char* definition)
    {
        zrNamedVariable* v = new zrNamedVariable(&space);
        EXPECT_TRUE(v->SetName(name)) << name;
        v->SetValueOrExpression(definition);
        return v;
    }

    // Counts the events of a space.
    struct Counter : zrEventListener {
        int willChange = 0, changed = 0;
        // Starts as an address that is neither null nor a variable, so a null or a variable found
        // here later must have come from an event. It is only compared, never dereferenced.
        void* lastData2 = reinterpret_cast<void*>(1);
        void OnEvent(zrEvent& e, int) override
        {
            if (e.id == ZREVT_NAME_SPACE_VARIABLE_WILL_CHANGE) ++willChange;
            if (e.id == ZREVT_NAME_SPACE_VARIABLE_CHANGED) {
                ++changed;
                lastData2 = e.data2;
            }
        }
    };
};

TEST_F(NamedVariableTest, ConstantsAndTheirTexts)
{
    zrNameSpace space;
    zrNamedVariable v(&space);
    EXPECT_EQ(v.GetValue(), Cx(0, 0));
    EXPECT_STREQ(v.GetExpression().Chars(), "0");
    EXPECT_STREQ(v.GetValueString().Chars(), "0");
    // A value without an imaginary part is written as a bare number, any other as a pair.
    // 2.0000000000000004 is the next double above 2, so a text cut to 15 digits would wrongly show
    // 2. Large integers get no exponent, and negative zero keeps its sign.
    const struct {
        Cx value;
        const char* text;
    } cases[] = {{Cx(2.0000000000000004, 0), "2.0000000000000004"},  // not an integer: every digit kept
                 {Cx(2, 0), "2"},
                 {Cx(2.5, 0), "2.5"},
                 {Cx(0.1, 0), "0.1"},
                 {Cx(1, -2), "(1, -2)"},
                 {Cx(1.23456789012, 1e-300), "(1.23456789012, 1e-300)"},
                 {Cx(-3e9, 0), "-3000000000"},
                 {Cx(-0.0, 0), "-0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        v.SetValue(c.value);
        EXPECT_STREQ(v.GetExpression().Chars(), c.text);
        EXPECT_STREQ(v.GetValueString().Chars(), c.text);
    }
    EXPECT_TRUE(v.SetValue(ZRString("(3, 4)")));
    EXPECT_EQ(v.GetValue(), Cx(3, 4));
    // The whole text must be a number. A leading 3 is not enough, and a refused text leaves the
    // old value in place.
    EXPECT_FALSE(v.SetValue(ZRString("3 apples")));
    EXPECT_EQ(v.GetValue(), Cx(3, 4));
}

TEST_F(NamedVariableTest, NamesAndEncodedIndices)
{
    // The parents are declared first and so are destroyed after the spaces that point to them.
    zrNameSpace top, mid, low;
    mid.setParent(&top);
    low.setParent(&mid);
    // Three unnamed variables occupy indices 0 to 2 of top, which puts far at index 3.
    for (int i = 0; i < 3; ++i) new zrNamedVariable(&top);
    zrNamedVariable* far = new zrNamedVariable(&top);
    ASSERT_TRUE(far->SetName("far"));
    zrNamedVariable* a = Var(low, "a", "1");
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"x", true},    {"x_1b", true},  {"1x", false},  {"_x", false},   {"a b", false},
                 {"a-b", false}, {"sqrt", false}, {"_PI", false}, {"real", false}, {"\xe9t\xe9", false}};
    // A valid name starts with a letter and goes on with letters, digits or underscores. Names
    // that already mean something in an expression, such as sqrt, are refused too.
    for (const auto& n : names) EXPECT_EQ(a->IsNameValid(n.name), n.valid) << n.name;
    EXPECT_TRUE(a->SetName("a"));  // its own name
    zrNamedVariable* b = Var(low, "b", "2");
    EXPECT_FALSE(b->SetName("a"));
    EXPECT_TRUE(b->SetName("far"));  // only a parent bears it
    // Clearing the name takes b out of the lookup. Otherwise the search below would stop at b in
    // low and never reach the variable in top.
    EXPECT_TRUE(b->SetName(""));
    // The result packs two numbers: levels up the parent chain times 65536, plus the index in that
    // space's table. From low, top is two levels up, so index 3 becomes 131075, which GetVariable
    // decodes again.
    EXPECT_EQ(low.FindVariable("far", true), 2 * 65536 + 3);
    EXPECT_EQ(low.GetVariable(131075), far);
    EXPECT_EQ(low.FindVariable("far", false), -1);
    EXPECT_EQ(low.FindVariable("a", true), 0);
    EXPECT_EQ(low.GetVariable(5), nullptr);  // beyond the table
}

TEST_F(NamedVariableTest, ExpressionsFollowTheParentChain)
{
    zrNameSpace parent, child;
    child.setParent(&parent);
    zrNamedVariable* b = Var(parent, "b", "2");
    zrNamedVariable* a = Var(child, "a", "b + 1");
    EXPECT_EQ(a->GetValue(), Cx(3, 0));
    b->SetValue(Cx(10, 0));
    EXPECT_EQ(a->GetValue(), Cx(11, 0));
    b->SetExpression("_PI*0+sin(0)+4j");  // functions and constants are not references
    // b is now 0 + 0 + 4j, so b + 1 is (1, 4). The cached 11 must have been dropped when b
    // changed.
    EXPECT_EQ(a->GetValue(), Cx(1, 4));
    EXPECT_STREQ(a->GetValueString().Chars(), "(1, 4)");
    EXPECT_EQ(TakeLog(), "");

    // Renaming the referenced variable makes the name undefined.
    EXPECT_TRUE(b->SetName("c"));
    // An undefined name counts as 0 and raises a warning instead of failing the expression: 0 + 1
    // is 1.
    EXPECT_EQ(a->GetValue(), Cx(1, 0));
    EXPECT_EQ(TakeLog(), "Variable a = b + 1 refers to undefined variable b\n");
    // A variable in the child's own space hides the parent chain. The e in 1e-3 belongs to the
    // number and must not be taken for a reference; the product is 1, so a reads 2.
    zrNamedVariable* b2 = Var(child, "b", "1e-3*1000");
    EXPECT_EQ(a->GetValue(), Cx(2, 0));
    delete b2;
    EXPECT_EQ(a->GetValue(), Cx(1, 0));
    TakeLog();

    zrNamedVariable* u = Var(child, "u2", "q + r*2 + q");
    EXPECT_EQ(u->GetValue(), Cx(0, 0));
    // Each undefined name is listed once, in order of first use, although q occurs twice.
    EXPECT_EQ(TakeLog(), "Variable u2 = q + r*2 + q refers to undefined variables q, r\n");
    u->SetExpression("1/0");
    EXPECT_EQ(u->GetValue(), Cx(0, 0));
    EXPECT_EQ(TakeLog(), "Variable \"u2\" = \"1/0\" could not be evaluated: division by zero\n");
    EXPECT_EQ(u->GetValue(), Cx(0, 0));  // the value 0 is cached: no second warning
    EXPECT_EQ(TakeLog(), "");

    // A pending error of the thread stops evaluation and keeps the cache.
    a->SetExpression("b + 5");
    zrerr().set(503, "Kill pressed\n");
    // The read returns 0 without evaluating, and that 0 must not be stored: once the error is
    // reset the same read yields 5, b still being undefined.
    EXPECT_EQ(a->GetValue(), Cx(0, 0));
    zrerr().reset();
    EXPECT_EQ(a->GetValue(), Cx(5, 0));
}

TEST_F(NamedVariableTest, DependentsFollowChangesOfAnySize)
{
    // A scan moves a variable by ever smaller steps and then puts it back:
    // the dependent must read the value put back, not the one before.
    zrNameSpace space;
    zrNamedVariable* w = Var(space, "w", "2");
    zrNamedVariable* width = Var(space, "width", "(12-w)/2");
    EXPECT_EQ(width->GetValue(), Cx(5, 0));
    // Two representable steps above 2, a change of about 8.9e-16. Treating so small a change as
    // none would leave dependents stale.
    const double nudged = 2.0 + 4 * 2.220446049250313e-16;
    w->SetValue(Cx(nudged, 0));
    // The expected value uses the same arithmetic as the expression, so the comparison can be
    // exact.
    EXPECT_EQ(width->GetValue(), Cx((12 - nudged) / 2, 0));
    w->SetExpression("1+1");
    EXPECT_EQ(width->GetValue(), Cx(5, 0));
    delete width;
    delete w;
}

TEST_F(NamedVariableTest, CircularDefinitionsWarnAndReadZero)
{
    zrNameSpace space;
    zrNamedVariable* s = Var(space, "s", "s + 1");
    // Unlike a division by zero, a circular reference is not cached as 0: the second read must
    // warn again.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(s->GetValue(), Cx(0, 0));
        EXPECT_EQ(TakeLog(), "Variable \"s\" has circular reference\n");
    }
    zrNamedVariable* a = Var(space, "a", "b");
    zrNamedVariable* b = Var(space, "b", "a");
    EXPECT_EQ(a->GetValue(), Cx(0, 0));
    EXPECT_EQ(TakeLog(), "Variable a = b is directly or indirectly circular\n");
    EXPECT_EQ(b->GetValue(), Cx(0, 0));
    // A constant breaks the cycle, and b must recover although its last read ended in the circular
    // case.
    a->SetValue(Cx(1, 0));
    EXPECT_EQ(b->GetValue(), Cx(1, 0));
    TakeLog();

    // Anonymous variables use the expression texts.
    zrNamedVariable anon(&space, zrNamedVariable::ANONYMOUS);
    anon.SetExpression("nothing*2");
    EXPECT_EQ(anon.GetValue(), Cx(0, 0));
    EXPECT_EQ(TakeLog(), "Expression \"nothing*2\" refers to undefined variable nothing\n");
}

// Two threads reading a = b + 1 and b = a + 1 from opposite ends at the
// same moment: every read must end (with the circular warning) instead of
// both threads spinning on each other's lock.
TEST_F(NamedVariableTest, CircularDefinitionsAcrossThreadsDoNotDeadlock)
{
    zrNameSpace space;
    zrNamedVariable* a = Var(space, "a", "b + 1");
    zrNamedVariable* b = Var(space, "b", "a + 1");
    std::atomic<int> done{0};
    for (int round = 0; round < 300; ++round) {
        a->SetExpression("b + 1");  // both must be evaluated afresh
        b->SetExpression("a + 1");
        std::atomic<int> ready{0};
        // Each reader waits until both have arrived, so that the two reads overlap as closely as
        // possible.
        auto reader = [&](zrNamedVariable* v) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            v->GetValue();
            ++done;
        };
        std::thread t1(reader, a), t2(reader, b);
        // Both joins must come before the round ends, because the threads hold a reference to
        // ready, which lives for one round only.
        t1.join();
        t2.join();
    }
    // 300 rounds with two readers each.
    EXPECT_EQ(done.load(), 600);
    // How many warnings appear, and from which end, depends on the interleaving, so the log is
    // only searched.
    EXPECT_NE(TakeLog().find("is directly or indirectly circular"), std::string::npos);
}

// Many threads reading one chain of references agree on its value.
TEST_F(NamedVariableTest, ConcurrentReadersShareOneEvaluation)
{
    zrNameSpace space;
    zrNamedVariable* x = Var(space, "x", "1");
    std::vector<zrNamedVariable*> chain;
    chain.push_back(Var(space, "v0", "x"));
    for (int i = 1; i < 50; ++i)
        chain.push_back(Var(space, ("v" + std::to_string(i)).c_str(), ("v" + std::to_string(i - 1) + "+1").c_str()));
    for (int round = 1; round <= 20; ++round) {
        // The change is made before any reader starts, so the threads compete over evaluation
        // only. v0 equals x and each link adds 1, so variable k must read round + k.
        x->SetValue(Cx(round, 0));
        std::vector<std::thread> ts;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 4; ++t)
            ts.emplace_back([&, t] {
                // Thread t steps by 1 + t: thread 0 visits all fifty variables, thread 3 visits
                // 49, 45, 41 and so on. The readers therefore enter the chain at different depths.
                for (int k = 49; k >= 0; k -= 1 + t)
                    if (chain[k]->GetValue() != Cx(round + k, 0)) ++wrong;
            });
        for (auto& t : ts) t.join();
        EXPECT_EQ(wrong.load(), 0) << round;
    }
    // Waiting for another thread's evaluation must not be mistaken for a circular reference, which
    // would log a warning.
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(NamedVariableTest, VeryLongChainsAreRefusedNotOverflowed)
{
    zrNameSpace space;
    std::vector<zrNamedVariable*> chain;
    chain.push_back(Var(space, "w0", "1"));
    for (int i = 1; i < 3000; ++i)
        chain.push_back(Var(space, ("w" + std::to_string(i)).c_str(), ("w" + std::to_string(i - 1) + "+1").c_str()));
    // Nothing is cached yet, so reading the top first would need 3000 nested evaluations.
    chain.back()->GetValue();  // must return
    EXPECT_NE(TakeLog().find("could not be evaluated: expression too complicated\n"), std::string::npos);
    // After a change, read from the bottom up: each step is shallow and exact.
    chain.front()->SetValue(Cx(1, 0));
    // Each variable finds its predecessor already cached. With w0 at 1, the last one, w2999, reads
    // 3000.
    for (zrNamedVariable* v : chain) v->GetValue();
    EXPECT_EQ(chain.back()->GetValue(), Cx(3000, 0));
}

// A chain deeper than the evaluation cap is a failure on every read, never
// a partial sum cached as the value; reading it from the bottom up works.
TEST_F(NamedVariableTest, TooDeepChainFailsOnEveryReadAndCachesNothing)
{
    // The second row sits only just beyond the 1000 variables that
    // ChainAtTheCapEvaluatesOnTheProgramsStack evaluates whole, so it pins the limit from above.
    const struct {
        const char* name;
        int length;
    } rows[] = {{"1500 variables", 1500}, {"just over the cap", 1002}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zrNameSpace space;
        std::vector<zrNamedVariable*> chain;
        chain.push_back(Var(space, "w0", "0"));
        for (int i = 1; i < row.length; ++i)
            chain.push_back(
                Var(space, ("w" + std::to_string(i)).c_str(), ("w" + std::to_string(i - 1) + "+1").c_str()));
        for (int read = 0; read < 3; ++read) {
            SCOPED_TRACE(read);
            const Cx v = chain.back()->GetValue();
            EXPECT_EQ(v, Cx(0, 0));  // the failure value, not a partial chain
            EXPECT_NE(TakeLog().find("could not be evaluated: expression too complicated\n"), std::string::npos);
        }
        // A middle variable within the cap is exact, and then so is the top.
        EXPECT_EQ(chain[row.length / 2]->GetValue(), Cx(row.length / 2, 0));
        EXPECT_EQ(chain.back()->GetValue(), Cx(row.length - 1, 0));
        EXPECT_EQ(TakeLog(), "");
    }
}

// A chain at the evaluation cap evaluates whole on the stack a command
// gets in the program: the cap is small enough for the frames a level of
// evaluation (its expression included) takes.
TEST_F(NamedVariableTest, ChainAtTheCapEvaluatesOnTheProgramsStack)
{
    zrNameSpace space;
    std::vector<zrNamedVariable*> chain;
    chain.push_back(Var(space, "w0", "0"));
    for (int i = 1; i < 1000; ++i)
        chain.push_back(Var(space, ("w" + std::to_string(i)).c_str(), ("w" + std::to_string(i - 1) + "+1").c_str()));
    // Filled inside the call and checked after it, so that a failed comparison can also show the
    // warnings.
    Cx v;
    std::string log;
    ASSERT_TRUE(zrtest::OnProgramStack([&] {
        v = chain.back()->GetValue();
        log = TakeLog();
    }));
    EXPECT_EQ(v, Cx(999, 0)) << log;
    EXPECT_EQ(log, "");
}

TEST_F(NamedVariableTest, EventsAndPseudoTime)
{
    zrNameSpace parent, child;
    child.setParent(&parent);
    // Declared after the spaces, so the listeners are destroyed before the event sources they
    // listen to.
    Counter onParent, onChild;
    onParent.ListenTo(parent.GetEventSource());
    onChild.ListenTo(child.GetEventSource());
    zrNamedVariable* p = Var(parent, "p", "1");  // name + value: two changes
    EXPECT_EQ(onParent.willChange, 2);
    EXPECT_EQ(onParent.changed, 2);
    EXPECT_EQ(onParent.lastData2, p);
    EXPECT_EQ(onChild.changed, 2);  // passed on by the child space
    zrNamedVariable* quiet = new zrNamedVariable(&parent, zrNamedVariable::NOT_PROPERTY);
    quiet->SetValue(Cx(3, 0));
    zrNamedVariable anon(&parent, zrNamedVariable::ANONYMOUS);
    anon.SetExpression("p*2");
    // Neither the NOT_PROPERTY variable nor the anonymous one announces its changes, so the count
    // stays at 2.
    EXPECT_EQ(onParent.changed, 2);
    EXPECT_EQ(anon.GetValue(), Cx(2, 0));
    delete p;
    // Deleting a variable counts as one change, and its event carries null instead of a pointer to
    // the variable.
    EXPECT_EQ(onParent.changed, 3);
    EXPECT_EQ(onParent.lastData2, nullptr);
    EXPECT_EQ(anon.GetValue(), Cx(0, 0));  // p is gone
    TakeLog();
}

TEST_F(NamedVariableTest, CheckSumsFollowReferencedValues)
{
    zrNameSpace space;
    zrNamedVariable* w = Var(space, "w", "3");
    zrNamedVariable* e = Var(space, "e", "w*2");
    auto sum = [&](int mode) {
        CheckSum c;
        e->AppendCheckSum(c, mode);
        return c;
    };
    const CheckSum first = sum(0);
    EXPECT_EQ(sum(0), first);
    w->SetValue(Cx(4, 0));
    EXPECT_NE(sum(0), first);
    // Built by hand to pin what is summed and in which order: the expression text, then the value
    // of the referenced variable, as a real number in mode 0 and as a complex one in mode 1.
    CheckSum independent;
    independent.Append("w*2");
    independent.Append(4.0);
    EXPECT_EQ(sum(0), independent);
    CheckSum complexForm;
    complexForm.Append("w*2");
    complexForm.Append(Cx(4, 0));
    EXPECT_EQ(sum(1), complexForm);
    // A mode other than these two adds nothing, so the sum equals an untouched one.
    EXPECT_EQ(sum(7), CheckSum());
}

TEST_F(NamedVariableTest, SnapshotRestoreAndUnrestore)
{
    zrNameSpace space;
    zrNamedVariable* a = Var(space, "a", "1");
    zrNamedVariable* b = Var(space, "b", "2");
    zrNamedVariable* sum = Var(space, "s", "a+b+c");
    TakeLog();
    zrNameSpaceSnapshot snap(&space);
    a->SetValue(Cx(10, 0));
    delete b;
    Var(space, "c", "100");
    // 10 for a, 0 for the deleted b and 100 for the new c.
    EXPECT_EQ(sum->GetValue(), Cx(110, 0));
    TakeLog();

    snap.Restore();
    EXPECT_EQ(sum->GetValue(), Cx(3, 0));  // old a, b back, c hidden
    EXPECT_NE(TakeLog().find("undefined variable c"), std::string::npos);
    snap.Restore();  // a second time does nothing
    EXPECT_EQ(sum->GetValue(), Cx(3, 0));
    snap.Unrestore();
    EXPECT_EQ(sum->GetValue(), Cx(110, 0));
    TakeLog();
    EXPECT_EQ(space.FindVariable("b", false), -1);
    // After Unrestore the same snapshot can be restored once more; only a repeated Restore without
    // it has no effect.
    snap.Restore();
    // Looked up by name, because the question is what the space holds now. After Unrestore it must
    // hold the very object a again.
    EXPECT_EQ(space.GetVariable(space.FindVariable("a", false))->GetValue(), Cx(1, 0));
    snap.Unrestore();
    EXPECT_EQ(space.GetVariable(space.FindVariable("a", false)), a);
}

TEST_F(NamedVariableTest, PreloadMarks)
{
    zrNameSpace space;
    zrNamedVariable* a = Var(space, "a", "1");
    a->SetPreloaded();
    EXPECT_TRUE(a->IsPreloaded());
    space.PrepareToLoad();
    EXPECT_FALSE(a->IsPreloaded());
    // Empties the slots but keeps them: the size stays 1 and index 0 yields null. The pointer a is
    // not used past this point.
    space.unalloc();
    EXPECT_EQ(space.getSize(), 1);
    EXPECT_EQ(space.GetVariable(0), nullptr);
}

}  // namespace
