#include "zrcore/object/zrsfhandler.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every name below dir, relative to it.
std::set<std::string> Tree(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Runs python3 with the arguments; its exit status.
int RunPython(const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"python3"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An independent reader of the project state pack: one line per record,
// "owner|id|size|hex of the bytes|check", where check is "checked" when the
// record is followed by its guard (a record of owner "<record check>" that
// holds the CRC-32 of the record's owner, ID, size and body), "unchecked"
// without one and "BAD" when the guard does not match.
const char kPackReader[] = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
out = open(sys.argv[2], 'w')
pos = 0
lines = []
while pos < len(data):
    start = pos
    assert data[pos:pos + 13] == b'FILENAME_VER2', pos
    pos += 13
    (n,) = struct.unpack_from('<i', data, pos); pos += 4
    owner = data[pos:pos + n].decode(); pos += n
    (m,) = struct.unpack_from('<i', data, pos); pos += 4
    ident = data[pos:pos + m].decode(); pos += m
    (size,) = struct.unpack_from('<i', data, pos); pos += 4
    body = data[pos:pos + size]; pos += size
    assert len(body) == size
    if owner == '<record check>':
        assert ident == 'crc32' and size == 4 and lines, pos
        (want,) = struct.unpack_from('<I', body, 0)
        lines[-1][1] = 'checked' if zlib.crc32(lines[-1][2]) == want else 'BAD'
        continue
    lines.append(['%s|%s|%d|%s' % (owner, ident, size, body.hex()), 'unchecked', data[start + 13:pos]])
for text, check, _ in lines:
    out.write('%s|%s\n' % (text, check))
)PY";

std::string Pack(const std::string& owner, const std::string& id, const std::string& body)
{
    auto i32 = [](int32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return s;
    };
    return "FILENAME_VER2" + i32(static_cast<int32_t>(owner.size())) + owner + i32(static_cast<int32_t>(id.size())) +
           id + i32(static_cast<int32_t>(body.size())) + body;
}

class StateFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/h10sfXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // One level down, so that the folder above the project (where an
        // escaping name would land) is this test's own too.
        outer = tmpl;
        dir = outer + "/work";
        fs::create_directory(dir);
        cache = dir + "/zrcache";
        SFHandler::InitialiseCacheDir(cache.c_str());
    }
    void TearDown() override
    {
        SFHandler::InitialiseCacheDir("");
        fs::remove_all(outer);
        zrerr().reset();
    }
    std::string Name(const char* path) { return fs::path(path).filename().string(); }
    std::string outer, dir, cache;
};

TEST_F(StateFiles, IdsAndPaths)
{
    SFHandler root, a, b, other;
    root.RegisterChild(a, "A");
    a.RegisterChild(b, "B");
    root.RegisterChild(other, "O");

    const std::string pk = root.RegisterSFHandle("k");
    EXPECT_EQ(fs::path(pk).parent_path().string(), cache);
    EXPECT_EQ(Name(pk.c_str()).rfind("@k~", 0), 0u) << pk;
    EXPECT_EQ(pk, root.RegisterSFHandle("k"));  // the same key, the same file

    const std::string pa = a.RegisterSFHandle("k");
    const std::string pb = b.RegisterSFHandle("k");
    const std::string po = other.RegisterSFHandle("k");
    EXPECT_EQ(Name(pa.c_str()).rfind("@A@k~", 0), 0u) << pa;
    EXPECT_EQ(Name(pb.c_str()).rfind("@A@B@k~", 0), 0u) << pb;
    EXPECT_EQ(Name(po.c_str()).rfind("@O@k~", 0), 0u) << po;
    EXPECT_EQ(Name(root.RegisterSFHandle("x/y")).rfind("@x@y~", 0), 0u);

    std::vector<std::string> ids;
    for (ConstListIter<SVcacheElt> it = b.getHandles().const_first(); !it.at_end(); ++it) ids.push_back(it->id.Chars());
    EXPECT_EQ(ids, (std::vector<std::string>{"k", "A@k", "A@B@k", "O@k", "x/y"}));

    // The cache directory was made private to the user, without chdir.
    struct stat st;
    ASSERT_EQ(lstat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// A child registered again, under another name or another parent (a taper
// files the same cross-section under each position it is built for), is
// listed once, with its one parent: when it goes, no parent keeps it.
TEST_F(StateFiles, AChildRegisteredAgainIsListedOnceWithItsLastParent)
{
    SFHandler a, b;
    {
        SFHandler child;
        a.RegisterChild(child, "1");
        a.RegisterChild(child, "2");
        b.RegisterChild(child, "3");
        const std::string p = child.RegisterSFHandle("k");
        EXPECT_EQ(Name(p.c_str()).rfind("@3@k~", 0), 0u) << p;
    }
    // Under the address sanitizer a parent that still listed the child
    // would read freed memory here.
    for (SFHandler* h : {&a, &b}) EXPECT_EQ(Name(h->RegisterSFHandle("k")).rfind("@k~", 0), 0u);
}

// Two instances of the program share the user's cache directory.  Each
// names the state files of the same objects, none written yet: no name may
// be handed to both, or one instance would read (or replace) the other's
// state.
TEST_F(StateFiles, TwoInstancesNeverShareAName)
{
    const char* const keys[] = {"k", "taper@0", "taper@268435456"};
    const std::string list = outer + "/child.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SFHandler root;
        std::ofstream out(list);
        for (const char* k : keys) out << root.RegisterSFHandle(k) << "\n";
        out.close();
        _exit(out ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> theirs;
    std::istringstream in(ReadAll(list));
    for (std::string line; std::getline(in, line);) theirs.insert(line);
    ASSERT_EQ(theirs.size(), 3u);
    SFHandler root;
    for (const char* k : keys) {
        const std::string mine = root.RegisterSFHandle(k);
        EXPECT_EQ(fs::path(mine).parent_path().string(), cache);
        EXPECT_EQ(theirs.count(mine), 0u) << mine;
    }
}

TEST_F(StateFiles, NoCacheDirectoryGivesNoPathSilently)
{
    SFHandler::InitialiseCacheDir("");
    SFHandler root;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(root.RegisterSFHandle("k"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(StateFiles, UserCacheDirectory)
{
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", (dir + "/xdg").c_str(), 1);
    EXPECT_EQ(std::string(SFHandler::UserCacheDir("tessolan").Chars()), dir + "/xdg/tessolan/zrcache");
    setenv("XDG_CACHE_HOME", "relative", 1);  // only an absolute one counts
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(std::string(SFHandler::UserCacheDir("tessolan").Chars()), home + "/.cache/tessolan/zrcache");
    }
    if (old)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");

    // Every missing level is made private.
    const std::string deep = dir + "/xdg/tessolan/zrcache";
    SFHandler::InitialiseCacheDir(deep.c_str());
    SFHandler root;
    EXPECT_EQ(fs::path(root.RegisterSFHandle("k")).parent_path().string(), deep);
    for (const std::string& level : {dir + "/xdg", dir + "/xdg/tessolan", deep}) {
        struct stat st;
        ASSERT_EQ(lstat(level.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
}

TEST_F(StateFiles, ForeignOrLinkedCacheDirectoryIsRefused)
{
    // A symbolic link planted under the cache directory's name.
    fs::create_directory(dir + "/elsewhere");
    fs::create_directory_symlink(dir + "/elsewhere", cache);
    SFHandler root;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(root.RegisterSFHandle("k"), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not create cache directory \"" + cache + "\""), std::string::npos) << out;
}

TEST_F(StateFiles, CraftedNamesStayInsideTheCache)
{
    struct Case {
        const char* prefix;
        const char* id;
        const char* name;  // "" = refused
    } cases[] = {
        {"", "k", "@k"},  {"own", "A@k", "own@A@k"}, {"", "a b%", "@a%20b%25"}, {"", "x/y", "@x@y"},
        {"", "../x", ""}, {"", "..\\..\\x", ""},     {"..", "k", ""},           {"", "\xff\n", "@%FF%0A"},
    };
    for (const Case& c : cases) EXPECT_STREQ(SFHandler::EncodeFileName(c.prefix, c.id).Chars(), c.name) << c.id;

    // A project whose records name files outside the cache.
    const std::string pack = Pack("p", "../x", "AAAA") + Pack("p", "..\\..\\x", "BBBB") +
                             Pack("p", "/abs/evil", "CCCC") + Pack("p", "ok", "DDDD");
    WriteAll(dir + "/crafted.sta", pack);
    FILE* in = std::fopen((dir + "/crafted.sta").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    SFHandler root;
    root.ExtractSFiles(in, "p");
    std::fclose(in);

    std::set<std::string> expectedTop = {"crafted.sta", "zrcache"};
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(dir)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, expectedTop);
    for (const auto& e : fs::directory_iterator(dir + "/..")) EXPECT_NE(e.path().filename().string(), "x");
    // The two safe records arrived, each as one file directly in the cache.
    std::set<std::string> contents;
    for (const std::string& n : Tree(cache)) {
        EXPECT_EQ(n.find('/'), std::string::npos) << n;
        contents.insert(ReadAll(cache + "/" + n));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"CCCC", "DDDD"}));
    EXPECT_STREQ(root.RegisterSFHandle("ok"), root.RegisterSFHandle("ok"));
    EXPECT_EQ(ReadAll(root.RegisterSFHandle("ok")), "DDDD");
}

TEST_F(StateFiles, ReleaseMatchesWholeIds)
{
    SFHandler root, a, b;
    root.RegisterChild(a, "A");
    a.RegisterChild(b, "B");
    // "Z@A" and "X@A@k" would be taken for A's handles by a match on the part
    // after the first "@".
    const char* rootKeys[] = {"k", "Z@A", "X@A@k"};
    for (const char* k : rootKeys) WriteAll(root.RegisterSFHandle(k), k);
    WriteAll(a.RegisterSFHandle("k"), "A@k");
    WriteAll(b.RegisterSFHandle("k"), "A@B@k");

    auto used = [&]() {
        std::set<std::string> s;
        for (ConstListIter<SVcacheElt> it = root.getHandles().const_first(); !it.at_end(); ++it)
            if (it->used) s.insert(it->id.Chars());
        return s;
    };
    b.ReleaseSFHandle(nullptr);
    EXPECT_EQ(used(), (std::set<std::string>{"k", "Z@A", "X@A@k", "A@k"}));
    a.RegisterSFHandle("k");
    b.RegisterSFHandle("k");
    a.ReleaseSFHandle(nullptr);  // A's handles and those of B below it
    EXPECT_EQ(used(), (std::set<std::string>{"k", "Z@A", "X@A@k"}));
    a.RegisterSFHandle("k");
    b.RegisterSFHandle("k");
    a.ReleaseChild(b);
    EXPECT_EQ(used(), (std::set<std::string>{"k", "Z@A", "X@A@k", "A@k"}));
    EXPECT_EQ(b.getParent(), nullptr);
    root.ReleaseSFHandle("Z@A");
    EXPECT_EQ(used(), (std::set<std::string>{"k", "X@A@k", "A@k"}));

    // Released handles are left out of the pack; registering brings them back.
    FILE* out = std::fopen((dir + "/p.sta").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    root.StoreSFiles(out, "me");
    std::fclose(out);
    WriteAll(dir + "/reader.py", kPackReader);
    ASSERT_EQ(RunPython({dir + "/reader.py", dir + "/p.sta", dir + "/records.txt"}), 0);
    EXPECT_EQ(ReadAll(dir + "/records.txt"),
              "me|k|1|6b|checked\nme|X@A@k|5|584041406b|checked\nme|A@k|3|41406b|checked\n");

    // Deleting a child's handles takes only its own files.
    const std::string fileOfA = root.RegisterSFHandle("X@A@k");
    a.DeleteSFHandle(nullptr);
    EXPECT_TRUE(fs::exists(fileOfA));
    EXPECT_EQ(used(), (std::set<std::string>{"k", "X@A@k"}));
}

TEST_F(StateFiles, PackWrittenAndExtractedByteForByte)
{
    SFHandler root, child;
    root.RegisterChild(child, "sec");
    std::string big(25000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
    WriteAll(root.RegisterSFHandle("mode"), big);  // several chunks
    WriteAll(child.RegisterSFHandle("s/1"), std::string("\x00\x01\xff", 3));
    root.RegisterSFHandle("nofile");  // no file yet: left out

    const std::string packPath = dir + "/proj.sta";
    FILE* out = std::fopen(packPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    root.StoreSFiles(out, "proj");
    child.StoreSFiles(out, "proj");  // only on a root
    EXPECT_EQ(static_cast<int>(zrerr()), ZRERR_CODE);
    zrerr().reset();
    std::fclose(out);

    // An independent reader of the pack.
    WriteAll(dir + "/reader.py", kPackReader);
    ASSERT_EQ(RunPython({dir + "/reader.py", packPath, dir + "/records.txt"}), 0);
    auto hex = [](const std::string& s) {
        static const char* d = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s) {
            h += d[c >> 4];
            h += d[c & 15];
        }
        return h;
    };
    EXPECT_EQ(ReadAll(dir + "/records.txt"),
              "proj|mode|25000|" + hex(big) + "|checked\nproj|sec@s/1|3|0001ff|checked\n");

    // Another owner's records are skipped; they stay in the pack for it.
    {
        std::ofstream app(packPath, std::ios::binary | std::ios::app);
        app << Pack("other", "x", "OTHER");
    }
    SFHandler fresh;
    FILE* in = std::fopen(packPath.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    testing::internal::CaptureStdout();
    fresh.ExtractSFiles(in, "proj");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // ends without a warning
    std::fclose(in);
    EXPECT_STREQ(fresh.getPrefix().Chars(), "proj");
    const std::string pm = fresh.RegisterSFHandle("mode");
    EXPECT_EQ(Name(pm.c_str()).rfind("proj@mode~", 0), 0u) << pm;
    EXPECT_EQ(ReadAll(pm), big);
    EXPECT_EQ(ReadAll(fresh.RegisterSFHandle("sec@s/1")), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(fresh.getHandles().size(), 2);

    // Storing what was extracted gives the same pack again.
    const std::string again = dir + "/again.sta";
    out = std::fopen(again.c_str(), "wb");
    fresh.StoreSFiles(out, "proj");
    std::fclose(out);
    EXPECT_EQ(ReadAll(again) + Pack("other", "x", "OTHER"), ReadAll(packPath));

    // A copy of a root has its own files with the same bytes.
    SFHandler copy;
    copy = fresh;
    const std::string pc = copy.RegisterSFHandle("mode");
    EXPECT_NE(pc, pm);
    EXPECT_EQ(ReadAll(pc), big);
    {
        SFHandler gone;
        gone = fresh;
        const std::string pg = gone.RegisterSFHandle("mode");
        EXPECT_TRUE(fs::exists(pg));
        gone.RegisterSFHandle("unused");
    }
    EXPECT_TRUE(fs::exists(pc));
    EXPECT_TRUE(fs::exists(pm));
}

TEST_F(StateFiles, BrokenPacks)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;
        int records;
    } cases[] = {
        {"other bytes", "HELLO-WORLD-12345", "***WARNING*** invalid project state file\n", 0},
        {"size 0 ends it", Pack("p", "a", "1") + Pack("p", "b", "") + Pack("p", "c", "3"), "", 1},
        {"negative length", Pack("p", "a", "1") + "FILENAME_VER2\xff\xff\xff\xff", "", 1},
        {"cut body", Pack("p", "a", "1") + Pack("p", "b", "22222").substr(0, 30), "unexpected end of file\n", 2},
    };
    for (const Case& c : cases) {
        WriteAll(dir + "/b.sta", c.bytes);
        FILE* in = std::fopen((dir + "/b.sta").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        SFHandler root;
        testing::internal::CaptureStdout();
        root.ExtractSFiles(in, "p");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning) << c.what;
        std::fclose(in);
        EXPECT_EQ(root.getHandles().size(), c.records) << c.what;
        if (c.records > 0) {
            EXPECT_EQ(ReadAll(root.RegisterSFHandle("a")), "1") << c.what;
        }
    }
    // Nothing but the extracted files is left in the cache (no temporary).
    EXPECT_TRUE(Tree(cache).empty());
}

// Each record of a pack is checked: one whose bytes were changed after it
// was written is dropped with one warning (no file, so that its object
// computes it again), and the records around it still arrive.  A pack of
// an older program, without checks, is taken as it is.
TEST_F(StateFiles, DamagedRecordsAreDroppedWithOneWarning)
{
    SFHandler src;
    WriteAll(src.RegisterSFHandle("a"), "AAAA");
    WriteAll(src.RegisterSFHandle("b"), "BBBBBBBB");
    WriteAll(src.RegisterSFHandle("c"), "CCCC");
    const std::string packPath = dir + "/good.sta";
    FILE* out = std::fopen(packPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    src.StoreSFiles(out, "p");
    std::fclose(out);
    const std::string good = ReadAll(packPath);
    const size_t bAt = good.find("BBBBBBBB");
    ASSERT_NE(bAt, std::string::npos);
    const size_t bId = good.rfind("\x01\x00\x00\x00" "b", bAt) + 4;  // the ID "b"
    const size_t bGuard = bAt + 8 + good.substr(bAt + 8).find("crc32") + 5 + 4;  // the guard's value
    auto flip = [&](size_t at) {
        std::string d = good;
        d[at] = char(d[at] ^ 0x20);
        return d;
    };
    const std::string dropped = "***WARNING*** damaged record \"b\" in the project state file dropped: it is computed "
                                "again when needed\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;
        const char* b;  // what the handle b holds afterwards ("" no file)
    } cases[] = {
        {"as written", good, "", "BBBBBBBB"},
        {"one byte of the body", flip(bAt + 3), dropped.c_str(), ""},
        {"the last byte of the body", flip(bAt + 7), dropped.c_str(), ""},
        {"the guard itself", flip(bGuard), dropped.c_str(), ""},
        {"an older pack without checks", Pack("p", "a", "AAAA") + Pack("p", "b", "BBBxBBBB") + Pack("p", "c", "CCCC"),
         "", "BBBxBBBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(dir + "/d.sta", c.bytes);
        FILE* in = std::fopen((dir + "/d.sta").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        SFHandler root;
        testing::internal::CaptureStdout();
        root.ExtractSFiles(in, "p");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning);
        std::fclose(in);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(ReadAll(root.RegisterSFHandle("a")), "AAAA");
        const std::string pb = root.RegisterSFHandle("b");
        EXPECT_EQ(fs::exists(pb), *c.b != 0);
        if (*c.b) {
            EXPECT_EQ(ReadAll(pb), c.b);
        }
        EXPECT_EQ(ReadAll(root.RegisterSFHandle("c")), "CCCC");
        root.DeleteAll();
    }
    // A changed ID no longer matches its guard either: the record is dropped
    // under the name it now has, and b is simply missing.
    {
        WriteAll(dir + "/d.sta", flip(bId));
        FILE* in = std::fopen((dir + "/d.sta").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        SFHandler root;
        testing::internal::CaptureStdout();
        root.ExtractSFiles(in, "p");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "***WARNING*** damaged record \"B\" in the project state file dropped: it is computed again when "
                  "needed\n");
        std::fclose(in);
        EXPECT_FALSE(fs::exists(root.RegisterSFHandle("b")));
        EXPECT_FALSE(fs::exists(root.RegisterSFHandle("B")));
        EXPECT_EQ(ReadAll(root.RegisterSFHandle("c")), "CCCC");
        root.DeleteAll();
    }
    src.DeleteAll();
    EXPECT_TRUE(Tree(cache).empty());
}

TEST_F(StateFiles, MisuseOnAChildAndDeletion)
{
    SFHandler root, child;
    root.RegisterChild(child, "C");
    const std::string pr = root.RegisterSFHandle("r");
    const std::string pc = child.RegisterSFHandle("c");
    WriteAll(pr, "r");
    WriteAll(pc, "c");
    child.DeleteAll();
    EXPECT_EQ(static_cast<int>(zrerr()), ZRERR_CODE);
    EXPECT_NE(std::string(zrerr().chars()).find("SFHandler::DeleteAll"), std::string::npos);
    zrerr().reset();
    EXPECT_TRUE(fs::exists(pc));
    root.DeleteSFHandle("r");
    EXPECT_FALSE(fs::exists(pr));
    EXPECT_TRUE(fs::exists(pc));
    root.DeleteAll();
    EXPECT_FALSE(fs::exists(pc));
    EXPECT_EQ(root.getHandles().size(), 0);
}

}  // namespace
