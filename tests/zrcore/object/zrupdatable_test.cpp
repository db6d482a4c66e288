#include "zrcore/object/zrupdatable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

namespace fs = std::filesystem;

std::vector<int> gReports;
void Progress(ZRMessage& m, Updatable*) { gReports.push_back(m.kind); }

// Counts its evaluations; its result is twice its input plus its children's
// results, and its state file holds the result.
class Counter : public Updatable {
public:
    static zrClassInfo cinfo_Counter;
    zrClassInfo* getClassInfo() const override { return &cinfo_Counter; }
    explicit Counter(double in = 1, int version = 1) : input(in) { mStateVersion = version; }
    void setVersion(int v) { mStateVersion = v; }
    bool stateChanged() const { return mStateChanged; }

    double input;
    std::vector<Counter*> kids;
    bool parallel = false;
    bool failEvaluate = false;
    bool failSave = false;
    bool killInSave = false;
    bool errorInLoad = false;
    int evaluations = 0;
    double result = 0;
    CheckSum seenWhileEvaluating;

    void OnDeclareChildren(DepTreeEvent& e) override
    {
        if (CheckSum* c = getEvtCsum(e)) c->Append(input);
        if (parallel) {
            LoopDeclareTask t(static_cast<int>(kids.size()), this, e);
            for (Counter* k : kids) t.AddObject(k);
            t.DeclareObjects();
        } else {
            for (Counter* k : kids) e.DeclareChild(k);
        }
    }

protected:
    void OnEvaluate() override
    {
        ++evaluations;
        seenWhileEvaluating = getUpdatedCheckSum(nullptr);
        result = 2 * input;
        for (Counter* k : kids) result += k->result;
        if (failEvaluate) zrerr().set("evaluation failed\n");
    }
    void OnSaveState(FILE* f) override
    {
        std::fwrite(&result, sizeof result, 1, f);
        if (killInSave) {
            std::fflush(f);
            raise(SIGKILL);
        }
        if (failSave) zrerr().set("disk full\n");
    }
    bool OnLoadState(FILE* f, int) override
    {
        if (errorInLoad) {
            zrerr().set("unreadable body\n");
            return true;
        }
        return std::fread(&result, sizeof result, 1, f) == 1;
    }
};
zrClassInfo Counter::cinfo_Counter("Counter", &Updatable::cinfo_Updatable, nullptr, nullptr);

class Counter2 : public Counter {
public:
    static zrClassInfo cinfo_Counter2;
    zrClassInfo* getClassInfo() const override { return &cinfo_Counter2; }
};
zrClassInfo Counter2::cinfo_Counter2("Counter2", &Counter::cinfo_Counter, nullptr, nullptr);

// Declares nothing: its checksum is always empty.
class NoInputs : public Counter {
public:
    void OnDeclareChildren(DepTreeEvent&) override {}
};

void Install(ZRObject& o) { o.sendMessage("", ZRMSG_PROGRESS, reinterpret_cast<void*>(&Progress), nullptr); }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t Word(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

class Evaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Messages go to standard output, where one case reads them; a test
        // before this one in the same process may have left a hook in place.
        InitialiseZRUtils("test", ZRString("1"), nullptr, nullptr, nullptr, nullptr, nullptr);
        zrerr().reset();
        gReports.clear();
        char tmpl[] = "/tmp/h10upXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        SFHandler::InitialiseCacheDir((dir + "/zrcache").c_str());
    }
    void TearDown() override
    {
        SFHandler::InitialiseCacheDir("");
        fs::remove_all(dir);
        zrerr().reset();
    }
    std::string dir;
};

TEST_F(Evaluation, EvaluatesReusesAndResets)
{
    Counter c(3);
    Install(c);
    EXPECT_TRUE(c.IsOutOfDate());
    const CheckSum first = c.Update("");
    EXPECT_NE(first, CheckSum());
    const CheckSum again = c.Update("");
    EXPECT_EQ(first, again);
    EXPECT_EQ(c.evaluations, 1);
    EXPECT_EQ(c.result, 6);
    EXPECT_EQ(c.seenWhileEvaluating, first);  // the inputs being evaluated
    EXPECT_FALSE(c.IsOutOfDate());

    c.input = 4;
    EXPECT_TRUE(c.IsOutOfDate());
    EXPECT_NE(c.Update(nullptr), first);
    EXPECT_EQ(c.result, 8);
    c.ResetTop();
    EXPECT_EQ(c.GetCheckSum(), CheckSum());
    c.Update(nullptr);
    EXPECT_EQ(c.evaluations, 3);
    EXPECT_EQ(gReports, (std::vector<int>{7, 6, 7, 7}));

    // Declared inputs that add nothing: evaluated on every update.
    NoInputs n;
    n.Update("");
    n.Update("");
    EXPECT_EQ(n.evaluations, 2);
    EXPECT_EQ(n.GetCheckSum(), CheckSum());
}

TEST_F(Evaluation, ChildrenComeFirstAndOnlyChangedOnesRun)
{
    Counter root(1), a(10), b(100);
    root.kids = {&a, &b};
    Install(root);  // reaches every object of the tree
    root.Update("");
    EXPECT_EQ(root.result, 2 + 20 + 200);
    EXPECT_EQ(gReports, (std::vector<int>{7, 7, 7}));  // a, b, then root
    gReports.clear();
    b.input = 101;
    root.Update("");
    EXPECT_EQ(gReports, (std::vector<int>{6, 7, 7}));
    EXPECT_EQ(a.evaluations, 1);
    EXPECT_EQ(b.evaluations, 2);
    EXPECT_EQ(root.evaluations, 2);
    // One object of the tree without a valid result makes the tree out of date.
    EXPECT_FALSE(root.IsOutOfDate());
    a.ResetTop();
    EXPECT_TRUE(root.IsOutOfDate());
    root.Update("");
    EXPECT_EQ(root.evaluations, 2);  // a's result came back the same
    EXPECT_EQ(a.evaluations, 2);
    EXPECT_FALSE(root.IsOutOfDate());
    // A child's place in the declaration is part of the inputs.
    const CheckSum ab = root.getCurrCheckSum();
    root.kids = {&b, &a};
    EXPECT_NE(root.getCurrCheckSum(), ab);
    EXPECT_TRUE(root.IsOutOfDate());
}

TEST_F(Evaluation, ReceiversRestrictWhatIsEvaluated)
{
    Counter root(1), leaf(5);
    Counter2 mid;
    root.kids = {&mid};
    mid.kids = {&leaf};
    Install(root);
    EXPECT_EQ(root.Update("RECEIVERS:MAINTYPE(Counter2);"), CheckSum());
    EXPECT_EQ(root.evaluations, 0);
    EXPECT_EQ(mid.evaluations, 1);
    EXPECT_EQ(leaf.evaluations, 1);  // what mid depends on
    EXPECT_EQ(gReports, (std::vector<int>{7, 7, 9}));
    EXPECT_EQ(root.GetCheckSum(), CheckSum());
}

TEST_F(Evaluation, FailuresReportTen)
{
    Counter c;
    Install(c);
    ZRCODEERROR("pending");
    EXPECT_EQ(c.Update(""), CheckSum());
    EXPECT_EQ(c.evaluations, 0);
    zrerr().reset();

    c.failEvaluate = true;
    EXPECT_EQ(c.Update(""), CheckSum());
    EXPECT_STREQ(zrerr().chars(), "evaluation failed\n");  // left for the caller
    EXPECT_EQ(c.GetCheckSum(), CheckSum());
    zrerr().reset();

    // A state file needs a state version.
    SFHandler h;
    Counter v(1, 0);
    Install(v);
    v.setSFHandle(h, "v");
    EXPECT_EQ(v.Update(""), CheckSum());
    EXPECT_EQ(static_cast<int>(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("Updatable::Update"), std::string::npos);
    EXPECT_EQ(v.evaluations, 0);
    zrerr().reset();
    EXPECT_EQ(gReports, (std::vector<int>{10, 10, 10}));

    // Too many children for the loop task.
    GetCheckSumEvent e;
    LoopDeclareTask t(1, &c, e);
    t.AddObject(&c);
    t.AddObject(&v);
    EXPECT_STREQ(zrerr().chars(), "CodeError 1 in LoopDeclareTask\n");
    EXPECT_EQ(t.getCount(), 1);
    zrerr().reset();
}

TEST_F(Evaluation, StateFileIsReusedByAFreshObject)
{
    SFHandler h;
    Counter a(7, 2);
    a.setSFHandle(h, "a");
    const CheckSum ca = a.Update("");
    EXPECT_FALSE(a.stateChanged());
    const std::string path = h.RegisterSFHandle("a");

    // The header, read byte by byte.
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 40u + sizeof(double));
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(bytes.substr(4, 16), std::string("Counter\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(Word(bytes, 20), 2u);
    EXPECT_EQ(Word(bytes, 24), ca.w0);
    EXPECT_EQ(Word(bytes, 28), ca.w1);
    EXPECT_EQ(Word(bytes, 32), ca.w2);
    EXPECT_EQ(Word(bytes, 36), ca.w3);

    struct Case {
        double input;
        int version;
        int report;
    } cases[] = {
        {7, 2, 8},  // same inputs: loaded
        {7, 3, 8},  // a newer reader loads an older file
        {7, 1, 7},  // a file of a newer version is ignored
        {8, 2, 7},  // other inputs
    };
    for (const Case& c : cases) {
        SFHandler h2;
        h2 = h;  // a copy of the files, as a reopened project has
        Counter b(c.input, c.version);
        Install(b);
        b.setSFHandle(h2, "a");
        gReports.clear();
        EXPECT_EQ(b.Update(""), c.report == 8 ? ca : b.GetCheckSum());
        EXPECT_EQ(gReports, (std::vector<int>{c.report})) << c.input << " " << c.version;
        EXPECT_EQ(b.evaluations, c.report == 8 ? 0 : 1);
        EXPECT_EQ(b.result, 2 * c.input);
    }

    // A reset leaves a bare header that nobody reuses.
    a.ResetTop();
    const std::string bare = ReadAll(path);
    ASSERT_EQ(bare.size(), 40u);
    EXPECT_EQ(bare.substr(24), std::string(16, '\0'));
    Counter b(7, 2);
    b.setSFHandle(h, "a");
    Install(b);
    gReports.clear();
    b.Update("");
    EXPECT_EQ(gReports, (std::vector<int>{7}));

    // LoadState and SaveState of the object itself.
    Counter c(0, 2);
    c.setSFHandle(h, "a");
    EXPECT_TRUE(c.LoadState());
    EXPECT_EQ(c.GetCheckSum(), ca);
    EXPECT_EQ(c.result, 14);
    c.result = 99;
    EXPECT_TRUE(c.SaveState());
    Counter d(0, 2);
    d.setSFHandle(h, "a");
    EXPECT_TRUE(d.LoadState());
    EXPECT_EQ(d.result, 99);
    Counter none;
    EXPECT_FALSE(none.SaveState());
    EXPECT_STREQ(zrerr().chars(), "no state file specified\n");
    zrerr().reset();
}

TEST_F(Evaluation, AWriterThatFailsOrDiesLeavesNoLoadableFile)
{
    SFHandler h;
    const std::string path = h.RegisterSFHandle("w");
    {
        Counter old(1);
        old.setSFHandle(h, "w");
        old.Update("");  // a good file for input 1
    }
    // A writer killed in the middle of a new body.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Counter w(2);
        w.killInSave = true;
        w.setSFHandle(h, "w");
        w.Update("");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The old file still stands, and nothing of the new inputs loads.
    Counter fresh1(1);
    fresh1.setSFHandle(h, "w");
    Install(fresh1);
    fresh1.Update("");
    Counter fresh2(2);
    fresh2.setSFHandle(h, "w");
    Install(fresh2);
    fresh2.Update("");
    EXPECT_EQ(gReports, (std::vector<int>{8, 7}));
    EXPECT_EQ(fresh2.result, 4);

    // A body that fails: the new checksum is kept in memory, the file is
    // rejected, the error stays set.
    Counter bad(3);
    bad.failSave = true;
    bad.setSFHandle(h, "w");
    const CheckSum c3 = bad.Update("");
    EXPECT_NE(c3, CheckSum());
    EXPECT_EQ(bad.GetCheckSum(), c3);
    EXPECT_STREQ(zrerr().chars(), "disk full\n");
    zrerr().reset();
    EXPECT_EQ(ReadAll(path).substr(24, 16), std::string(16, '\0'));
    Counter retry(3);
    retry.setSFHandle(h, "w");
    retry.Update("");
    EXPECT_EQ(retry.evaluations, 1);

    // No cache directory: the result is kept and the write is reported.
    SFHandler::InitialiseCacheDir("");
    SFHandler h3;
    Counter nc(1);
    nc.setSFHandle(h3, "n");
    testing::internal::CaptureStdout();
    EXPECT_NE(nc.Update(""), CheckSum());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not open state file \n\n");
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(Evaluation, LoopTaskGivesTheSameChecksumOnAnyThreadCount)
{
    SFHandler h;
    auto run = [&](bool parallel, int tag, std::vector<int>* evaluations) {
        std::vector<Counter> kids(20);
        Counter root(0.5);
        root.parallel = parallel;
        for (int i = 0; i < 20; ++i) {
            kids[i].input = i * 1.25;
            std::string key = "k" + std::to_string(tag) + "_" + std::to_string(i);
            kids[i].setSFHandle(h, key.c_str());  // handles registered from the workers
            root.kids.push_back(&kids[i]);
        }
        const CheckSum c = root.Update("");
        EXPECT_EQ(root.result, 1 + 2 * 1.25 * (19 * 20 / 2));
        for (Counter& k : kids) evaluations->push_back(k.evaluations);
        return c;
    };
    std::vector<int> e1, e4, es;
    const CheckSum sequential = run(false, 0, &es);
    const CheckSum oneThread = run(true, 1, &e1);
    ASSERT_TRUE(zrTask::StartWorkerThreads(4) || zrTask::getNumThreads() > 0);
    const CheckSum fourThreads = run(true, 4, &e4);
    zrTask::StopWorkerThreads();
    EXPECT_EQ(static_cast<int>(zrerr()), 0) << zrerr().chars();
    EXPECT_EQ(oneThread, sequential);
    EXPECT_EQ(fourThreads, sequential);
    EXPECT_EQ(e4, std::vector<int>(20, 1));
    EXPECT_EQ(e1, std::vector<int>(20, 1));
    EXPECT_EQ(h.getHandles().size(), 60);
}

TEST_F(Evaluation, UnreadableStateFileIsAWarning)
{
    SFHandler h;
    Counter a(5);
    a.setSFHandle(h, "a");
    a.Update("");
    Counter b(5);
    b.errorInLoad = true;
    b.setSFHandle(h, "a");
    Install(b);
    testing::internal::CaptureStdout();
    b.Update("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "***WARNING***: unreadable body\n\n");
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    EXPECT_EQ(gReports, (std::vector<int>{7}));
    EXPECT_EQ(b.evaluations, 1);
}

// A plain object with a state file.
class Plain : public ZRObject {
public:
    Plain() { mStateVersion = 1; }
    int value = 0;
    bool stateChanged() const { return mStateChanged; }
    void markChanged() { mStateChanged = true; }

protected:
    void OnSaveState(FILE* f) override { std::fwrite(&value, sizeof value, 1, f); }
    bool OnLoadState(FILE* f, int) override { return std::fread(&value, sizeof value, 1, f) == 1; }
};

TEST_F(Evaluation, PlainObjectStateFiles)
{
    SFHandler h;
    Plain p;
    p.setSFHandle(h, "p");
    p.value = 42;
    p.markChanged();
    EXPECT_TRUE(Updatable::BaseSaveState(p));
    EXPECT_FALSE(p.stateChanged());
    const std::string bytes = ReadAll(h.RegisterSFHandle("p"));
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(4, 16), std::string("ZRObject\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(bytes.substr(24, 16), std::string(16, '\0'));  // never reused by an update
    Plain q;
    q.setSFHandle(h, "p");
    EXPECT_TRUE(Updatable::BaseLoadState(q));
    EXPECT_EQ(q.value, 42);
    Updatable::BaseResetTop(q);
    EXPECT_EQ(ReadAll(h.RegisterSFHandle("p")).size(), 40u);
    EXPECT_FALSE(Updatable::BaseLoadState(q));  // a bare header has no body to read

    // Without a cache directory saving is switched off, silently.
    SFHandler::InitialiseCacheDir("");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Updatable::BaseSaveState(p));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

// A state written again leaves the file under the name as it is only when
// every byte of it would be the same, the header's class name, version and
// checksum included, and the file is one the writer would have made (its
// permissions, no second name); otherwise the file is replaced.  The state-
// changed flag is not what decides: a body may change without it.
TEST_F(Evaluation, UnchangedStateLeavesItsFileAndAnyDifferenceReplacesIt)
{
    auto inode = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto entries = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir + "/zrcache")) n += e.is_regular_file();
        return n;
    };
    struct Case {
        const char* what;
        bool kept, sameBytes;
        // What happens between the two writes; the second write itself.
        std::function<void(Counter&, const std::string&)> change;
        std::function<bool(Counter&, SFHandler&)> write;
    };
    auto save = [](Counter& c, SFHandler&) { return c.SaveState(); };
    const Case cases[] = {
        {"nothing changed", true, true, [](Counter&, const std::string&) {}, save},
        {"the body changed, the flag left clear", false, false, [](Counter& c, const std::string&) { c.result = 6; },
         save},
        {"the header's checksum changed", false, false,
         [](Counter& c, const std::string&) {
             CheckSum k;
             k.Append(7.0);
             c.SetCheckSum(k);
         },
         save},
        {"the header's version changed", false, false, [](Counter& c, const std::string&) { c.setVersion(2); }, save},
        {"the header's class name changed", false, false, [](Counter&, const std::string&) {},
         [](Counter& c, SFHandler& h) {
             Counter2 other;
             other.result = c.result;
             other.SetCheckSum(c.GetCheckSum());
             other.setSFHandle(h, "c");
             return other.SaveState();
         }},
        {"the file open to others", false, true,
         [](Counter&, const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0644), 0); }, save},
        {"a second name linked to the file", false, true,
         [](Counter&, const std::string& path) { ASSERT_EQ(link(path.c_str(), (path + ".second").c_str()), 0); }, save},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SFHandler h;
        Counter c(3);
        c.setSFHandle(h, "c");
        c.result = 5;
        CheckSum sum;
        sum.Append(3.0);
        c.SetCheckSum(sum);
        ASSERT_TRUE(c.SaveState());
        const std::string path = h.RegisterSFHandle("c");
        const std::string before = ReadAll(path);
        const ino_t was = inode(path);
        ASSERT_NE(was, ino_t(0));
        k.change(c, path);
        const int files = entries();
        EXPECT_TRUE(k.write(c, h));
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(inode(path) == was, k.kept);
        EXPECT_EQ(ReadAll(path) == before, k.sameBytes);
        EXPECT_EQ(entries(), files) << "no temporary file left";
        EXPECT_FALSE(c.stateChanged());
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        fs::remove(path + ".second");
    }

    // A reset twice: the second bare header leaves the first one's file.
    SFHandler h;
    Counter c(3);
    c.setSFHandle(h, "r");
    ASSERT_EQ(c.Update(nullptr), c.getCurrCheckSum());
    c.ResetTop();
    const std::string path = h.RegisterSFHandle("r");
    const ino_t was = inode(path);
    EXPECT_EQ(ReadAll(path).size(), 40u);
    c.ResetTop();
    EXPECT_EQ(inode(path), was);
    // And the update after it evaluates and writes its result, loaded back
    // by a fresh object of the same inputs.
    ASSERT_EQ(c.Update(nullptr), c.getCurrCheckSum());
    EXPECT_NE(inode(path), was);
    Counter fresh(3);
    fresh.setSFHandle(h, "r");
    ASSERT_EQ(fresh.Update(nullptr), c.getCurrCheckSum());
    EXPECT_EQ(fresh.evaluations, 0);
    EXPECT_EQ(fresh.result, c.result);
}

TEST(UpdatableRecord, CreatedByName)
{
    ZRObject* o = zrCreateDynamicObject("Updatable");
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->getClassName(), "Updatable");
    EXPECT_TRUE(o->IsKindOf(&ZRObject::cinfo_ZRObject));
    EXPECT_TRUE(o->IsKindOf("Checkable"));
    delete o;
}

}  // namespace
