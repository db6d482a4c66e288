/*
 * Checks the memory, file and path functions, using a real folder under /tmp. The fixture makes a
 * fresh folder before a test, points TMPDIR at it and removes it afterwards; its helpers use the
 * standard library, so they do not lean on the functions under test. Failures are read from the
 * shared record zrerr(), which is reset between steps because efopen and the allocators do nothing
 * while an error is pending. Suffix and path functions are driven by tables of names and expected
 * strings.
 */
#include "zrcore/base/zrfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "zrcore/base/zrerror.h"

namespace {

// Each test works in a fresh folder of its own, which is also $TMPDIR.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        char tmpl[] = "/tmp/zrfiles_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const char* old = std::getenv("TMPDIR");
        hadTmpdir = old != nullptr;
        oldTmpdir = old ? old : "";
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        zrerr().reset();
        if (hadTmpdir)
            setenv("TMPDIR", oldTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Counts what is in the folder apart from . and .., so that a leftover temporary file shows up
    // as a difference; TMPDIR is this same folder. A folder that cannot be opened counts as 0.
    int entries() const
    {
        int n = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
            closedir(d);
        }
        return n;
    }

    std::string dir;
    bool hadTmpdir = false;
    std::string oldTmpdir;
};

TEST_F(Files, MemoryFunctionsReportExhaustionAndRespectPendingErrors)
{
    unsigned char* p = static_cast<unsigned char*>(ecalloc(64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    p = static_cast<unsigned char*>(erealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    std::free(p);

    // Size zero is not a failure, whatever the heap does with it.
    std::free(ecalloc(0));
    std::free(emalloc(0));
    EXPECT_EQ(static_cast<int>(zrerr()), 0);

    void* keep = emalloc(16);
    ASSERT_NE(keep, nullptr);
    // Half the range of size_t is more than the heap can hand out, so the request fails without
    // using up real memory.
    const std::size_t huge = SIZE_MAX / 2;
    EXPECT_EQ(erealloc(keep, huge), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 1);
    EXPECT_STREQ(zrerr().chars(), "Out of memory");
    std::memset(keep, 7, 16);  // the old block is still ours

    // While the error is pending nothing is allocated and the record stays.
    EXPECT_EQ(emalloc(8), nullptr);
    EXPECT_EQ(ecalloc(8), nullptr);
    EXPECT_EQ(erealloc(keep, 32), nullptr);
    EXPECT_STREQ(zrerr().chars(), "Out of memory");
    zrerr().reset();

    // The reset above is needed: with the first error pending this call would return null without
    // trying, and would prove nothing about exhaustion.
    EXPECT_EQ(emalloc(huge), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 1);
    std::free(keep);
}

TEST_F(Files, EfopenFailureTexts)
{
    // A missing file: code 500 and the failure line alone.
    const std::string missing = path("missing.txt");
    EXPECT_EQ(efopen(missing.c_str(), "r"), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 500);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + missing + "\"\n");
    zrerr().reset();

    // A name that exists and can be read but not written (a folder, which
    // even the superuser cannot open for writing): the read-only hint.
    const std::string sub = path("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(efopen(sub.c_str(), "w"), nullptr);
    EXPECT_EQ(static_cast<int>(zrerr()), 500);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + sub + "\"\nFile was read only?\n");
    zrerr().reset();

    // Permission bits do not stop the superuser, who could open the 0444 file for writing, so this
    // part runs for other users.
    if (geteuid() != 0) {
        write("ro.txt", "x");
        chmod(path("ro.txt").c_str(), 0444);
        EXPECT_EQ(efopen(path("ro.txt").c_str(), "w"), nullptr);
        EXPECT_EQ(std::string(zrerr().chars()),
                  "Failed to open file \"" + path("ro.txt") + "\"\nFile was read only?\n");
        zrerr().reset();
    }

    // With an error pending no file is opened (so none is created) at all.
    zrerr().set(504, "earlier");
    EXPECT_EQ(efopen(path("new.txt").c_str(), "w"), nullptr);
    EXPECT_FALSE(zrFileExists(path("new.txt").c_str()));
    EXPECT_EQ(static_cast<int>(zrerr()), 504);
    EXPECT_STREQ(zrerr().chars(), "earlier");
    zrerr().reset();

    FILE* f = efopen(path("new.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(Files, NamesWrittenOnWindowsReachTheirFiles)
{
    ASSERT_EQ(mkdir(path("materials").c_str(), 0755), 0);
    write("materials/glass.mat", "n 1.5");
    std::string winName = dir + "\\materials\\glass.mat";
    FILE* f = efopen(winName.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(zrFileExists(winName.c_str()));
    EXPECT_NE(zrFileModDate(winName.c_str()), 0);

    // Writing creates the file in the folder, not a name with backslashes.
    f = efopen((dir + "\\materials\\new.mat").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(zrFileExists(path("materials/new.mat").c_str()));
    // Both names are given with backslashes; the copy is then read back through its ordinary name,
    // which shows that the target name was converted as well.
    EXPECT_TRUE(zrCopyFile(winName.c_str(), (dir + "\\copy.mat").c_str()));
    EXPECT_EQ(read("copy.mat"), "n 1.5");

    // Messages quote the name as given.
    const std::string missing = dir + "\\materials\\none.mat";
    EXPECT_EQ(efopen(missing.c_str(), "r"), nullptr);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + missing + "\"\n");
}

TEST_F(Files, EfopensuffixOpensAndQuotesTheChangedName)
{
    write("data.dat", "42");
    // data.txt does not exist in this folder, so a successful open proves that the suffix was
    // replaced before opening.
    FILE* f = efopensuffix(path("data.txt").c_str(), "r", ".dat");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    EXPECT_EQ(efopensuffix(path("data.txt").c_str(), "r", ".nope"), nullptr);
    EXPECT_EQ(std::string(zrerr().chars()), "Failed to open file \"" + path("data.nope") + "\"\n");
}

struct SuffixCase {
    const char* name;
    const char* getsuffix;  // also sSuffix of the name
    const char* noSuffix;
    const char* addDat;  // sAddSuffix(name, ".dat") and addsuffix
};

TEST_F(Files, SuffixArithmetic)
{
    // The functions do not all split at the same dot. For a..txt the suffix is taken after the
    // first dot, giving .txt, while removal and replacement cut at the second, giving a. and
    // a..dat. For .hidden there is no suffix to return or remove, yet adding one replaces the name
    // from its first character, giving .dat. A dot before a slash or backslash belongs to a folder
    // and does not count.
    const SuffixCase cases[] = {
        {"model.txt", "txt", "model", "model.dat"},
        {"dir.d/model", "", "dir.d/model", "dir.d/model.dat"},
        {"dir.d\\model", "", "dir.d\\model", "dir.d\\model.dat"},
        {"C:\\proj\\a.b.c", "c", "C:\\proj\\a.b", "C:\\proj\\a.b.dat"},
        {"a..txt", ".txt", "a.", "a..dat"},  // the dot not preceded by a dot
        {".hidden", "", ".hidden", ".dat"},  // the first character is never the dot
        {"C:name", "", "C:name", "C:name.dat"},
        {"", "", "", ".dat"},
    };
    for (const SuffixCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(getsuffix(c.name), c.getsuffix);
        EXPECT_STREQ(sSuffix(ZRString(c.name)).Chars(), c.getsuffix);
        EXPECT_STREQ(sNoSuffix(ZRString(c.name)).Chars(), c.noSuffix);
        EXPECT_STREQ(sAddSuffix(ZRString(c.name), ZRString(".dat")).Chars(), c.addDat);
        char buf[64];
        std::strcpy(buf, c.name);
        EXPECT_STREQ(addsuffix(buf, ".dat", sizeof buf), c.addDat);
    }
    EXPECT_STREQ(sSuffix(ZRString("file.cpp \t")).Chars(), "cpp");
    // The caller's buffer bounds the result.
    char small[8] = "abc.txt";
    // Eight bytes hold seven characters and the terminator, so abc plus .longer is cut to abc.lon.
    EXPECT_STREQ(addsuffix(small, ".longer", sizeof small), "abc.lon");
}

struct PathCase {
    const char* p;
    bool absolute;
    const char* fileNameOnly;
    const char* pathOnly;
};

TEST_F(Files, PathComponents)
{
    // Path and file name do not always add up to the input. The separator between them is dropped,
    // but /wg.txt keeps its root slash. C:wg.txt is relative to the current folder of its drive,
    // hence the path C:. with a dot. The name [vms]wg.txt counts as a file name in full, while its
    // path part ends before the closing bracket.
    const PathCase cases[] = {
        {"/home/u/proj/wg.txt", true, "wg.txt", "/home/u/proj"},
        {"proj/sub/wg.txt", false, "wg.txt", "proj/sub"},
        {"proj\\sub\\wg.txt", false, "wg.txt", "proj\\sub"},
        {"C:\\wg.txt", true, "wg.txt", "C:"},
        {"C:wg.txt", true, "wg.txt", "C:."},
        {"\\\\server\\share\\wg.txt", true, "wg.txt", "\\\\server\\share"},
        {"[vms]wg.txt", false, "[vms]wg.txt", "[vms"},
        {"/wg.txt", true, "wg.txt", "/"},
        {"wg.txt", false, "wg.txt", ""},
        {"", false, "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(sIsAbsolutePath(ZRString(c.p)), c.absolute);
        EXPECT_STREQ(sFileNameOnly(ZRString(c.p)).Chars(), c.fileNameOnly);
        EXPECT_STREQ(sPathOnly(ZRString(c.p)).Chars(), c.pathOnly);
    }
}

TEST_F(Files, FullPathJoinsRelativeNamesWithSlashes)
{
    // The result uses forward slashes and gets one separator whether or not the folder ends in
    // one. White space around the name is dropped. An absolute name ignores the folder but still
    // has its backslashes turned: C:\proj\wg.txt becomes C:/proj/wg.txt.
    struct {
        const char* p;
        const char* dir;
        const char* full;
    } cases[] = {
        {"wg.txt", "/home/u", "/home/u/wg.txt"},
        {" \tsub\\wg.txt\r\n", "/home/u/", "/home/u/sub/wg.txt"},
        {"x", "/data", "/data/x"},
        {"", "/data", "/data/"},
        {"/abs/wg.txt", "/data", "/abs/wg.txt"},
        {"C:\\proj\\wg.txt", "/data", "C:/proj/wg.txt"},
    };
    for (const auto& c : cases) EXPECT_STREQ(sFullPath(ZRString(c.p), ZRString(c.dir)).Chars(), c.full) << c.p;

    // Against the working directory; a one-letter name is no drive.
    ZRString old = sGetCWD();
    ASSERT_TRUE(sSetCWD(ZRString(dir.c_str())));
    // Read back instead of using dir, because the system may report another spelling, for instance
    // when /tmp is a symbolic link.
    ZRString cwd = sGetCWD();
    EXPECT_STREQ(sFullPath(ZRString("a")).Chars(), (std::string(cwd.Chars()) + "/a").c_str());
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
    EXPECT_TRUE(sSetCWD(old));
    EXPECT_FALSE(sSetCWD(ZRString(path("no/such").c_str())));
}

TEST_F(Files, RelativePaths)
{
    // The common leading folders are dropped, one .. is written for each base folder that remains,
    // and the rest of the path follows. For /a/b/c.txt from /a/x/y/z the common part is /a and the
    // base has x, y and z left, so the result is ../../../b/c.txt. If the roots differ, a path
    // with its own drive or share comes back unchanged, while one without gives an empty string.
    struct {
        const char* path;
        const char* base;
        const char* rel;
    } cases[] = {
        {"/home/u/proj/sub/wg.txt", "/home/u/proj", "sub/wg.txt"},
        {"/home/u/proj/wg.txt", "/home/u/proj/", "wg.txt"},
        {"/home/u/other/wg.txt", "/home/u/proj", "../other/wg.txt"},
        {"/a/b/c.txt", "/a/x/y/z", "../../../b/c.txt"},
        {"/home/U/wg.txt", "/home/u", "../U/wg.txt"},     // case-sensitive
        {"  /home/u/wg.txt\n", "\t/home/u  ", "wg.txt"},  // trimmed first
        // Projects written on Windows.
        {"C:\\proj\\sub\\wg.txt", "C:\\proj", "sub/wg.txt"},
        {"C:\\proj\\wg.txt", "C:\\other\\deep", "../../proj/wg.txt"},
        {"D:\\proj\\wg.txt", "C:\\proj", "D:\\proj\\wg.txt"},  // other drive: as given
        {"C:\\proj\\wg.txt", "/home/u", "C:\\proj\\wg.txt"},   // drive, base without
        {"/home/u/wg.txt", "C:\\proj", ""},                    // base only has a drive
        {"\\\\srv\\share\\wg.txt", "\\\\srv\\share\\sub", "../wg.txt"},
        {"\\\\srv\\share\\wg.txt", "\\\\other\\share", "\\\\srv\\share\\wg.txt"},
        {"/home/u/wg.txt", "\\\\srv\\share", ""},
        // Nothing of the path left: the base itself, or only levels up.
        {"/home/u/proj", "/home/u/proj", "."},
        {"/home/u", "/home/u/proj/sub", "../.."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(sRelPath(ZRString(c.path), ZRString(c.base)).Chars(), c.rel) << c.path << " from " << c.base;
}

TEST_F(Files, CopyRenameAndConcatenate)
{
    // The length is passed because the text holds a null byte after the a, where a plain C string
    // would end. The carriage return and line feed would reveal a conversion of line ends.
    const std::string binary("a\0b\r\nc", 6);
    write("one", binary);
    write("two", "second");

    EXPECT_TRUE(zrCopyFile(path("one").c_str(), path("copy").c_str()));
    EXPECT_EQ(read("copy"), binary);
    EXPECT_FALSE(zrCopyFile(path("absent").c_str(), path("copy2").c_str()));
    EXPECT_FALSE(zrFileExists(path("copy2").c_str()));
    EXPECT_FALSE(zrCopyFile(path("one").c_str(), path("no/such/dir").c_str()));
    // Copying a file onto itself must not empty it.
    EXPECT_TRUE(zrCopyFile(path("one").c_str(), path("one").c_str()));
    EXPECT_EQ(read("one"), binary);

    // Renaming onto an existing target replaces it.
    write("target", "old contents");
    EXPECT_TRUE(zrRenameFile(path("copy").c_str(), path("target").c_str()));
    EXPECT_EQ(read("target"), binary);
    EXPECT_FALSE(zrFileExists(path("copy").c_str()));
    EXPECT_FALSE(zrRenameFile(path("copy").c_str(), path("target").c_str()));

    // Concatenation, also onto one of its own inputs.
    EXPECT_TRUE(zrConcatFiles(path("one").c_str(), path("two").c_str(), path("cat").c_str()));
    EXPECT_EQ(read("cat"), binary + "second");
    // The target is also the first input, so its old contents must not be lost before they are
    // read: two holds second and becomes second followed by the six binary bytes.
    EXPECT_TRUE(zrConcatFiles(path("two").c_str(), path("one").c_str(), path("two").c_str()));
    EXPECT_EQ(read("two"), "second" + binary);

    // A missing input writes nothing to the target and leaves no temporary
    // file behind.
    const int before = entries();
    EXPECT_FALSE(zrConcatFiles(path("one").c_str(), path("absent").c_str(), path("cat").c_str()));
    EXPECT_EQ(read("cat"), binary + "second");
    EXPECT_EQ(entries(), before);
    // These functions report failure by their return value; none of the failed calls above left an
    // error in the record.
    EXPECT_EQ(static_cast<int>(zrerr()), 0);
}

TEST_F(Files, ExistenceModificationDateAndTemporaryNames)
{
    EXPECT_FALSE(zrFileExists(nullptr));
    EXPECT_FALSE(zrFileExists(path("absent").c_str()));
    EXPECT_TRUE(zrFileExists(dir.c_str()));
    write("dated", "x");
    // The first field is the access time and the second the modification time; they differ so that
    // returning the wrong one is noticed.
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(path("dated").c_str(), &times), 0);
    EXPECT_EQ(zrFileModDate(path("dated").c_str()), 1234567890);
    EXPECT_EQ(zrFileModDate(path("absent").c_str()), 0);

    // Unique, created empty, inside $TMPDIR, named from the prefix.
    ZRString a = zrGetTempFileName("zrt"), b = zrGetTempFileName("zrt");
    ASSERT_FALSE(a.Empty());
    EXPECT_STRNE(a.Chars(), b.Chars());
    EXPECT_STREQ(sPathOnly(a).Chars(), dir.c_str());
    EXPECT_EQ(std::strncmp(sFileNameOnly(a).Chars(), "zrt", 3), 0);
    EXPECT_TRUE(zrFileExists(a.Chars()));
    EXPECT_EQ(read(sFileNameOnly(a).Chars()), "");
    // A prefix cannot steer the file out of the folder.
    ZRString c = zrGetTempFileName("../escape");
    EXPECT_STREQ(sPathOnly(c).Chars(), dir.c_str());
}

TEST_F(Files, CtoS)
{
    EXPECT_STREQ(CtoS(nullptr).Chars(), "");
    EXPECT_STREQ(CtoS("abc").Chars(), "abc");
}

}  // namespace
