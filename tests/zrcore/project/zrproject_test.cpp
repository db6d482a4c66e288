#include "zrcore/project/zrproject.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zrcore/base/zrstreambuf.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/program_stack.h"
#include "zrproject_fixture.h"

using namespace tfix;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class ProjectFiles : public ProjectTree {
protected:
    void SetUp() override
    {
        ProjectTree::SetUp();
        char tmpl[] = "/tmp/zrproject_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        SFHandler::InitialiseCacheDir("");
        ProjectTree::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir;
};

}  // namespace

TEST_F(ProjectFiles, SavedProjectReopensWithTheSameTree)
{
    TProject* p = MakeProject();
    const std::string file = dir + "/ring.prj";
    p->MarkDirty(true);
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    EXPECT_FALSE(p->getDirty());
    EXPECT_EQ(p->getFilename(), ZRString(file.c_str()));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("begin <zrApplicationInfo(1.1)>\n", 0), 0u) << text;
    const std::string tree = Write(p);
    EXPECT_NE(text.find(tree), std::string::npos);

    // The same name is taken: opening again needs another node name.
    EXPECT_FALSE(manager->ProjectOpen(file.c_str(), ""));
    EXPECT_EQ(zrerr(), 1000);
    EXPECT_EQ(Err(), "An object with name P already exists.\n");
    zrerr().reset();
    log.ids.clear();
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "P2")) << Err();
    ASSERT_EQ(manager->ProjectCount(), 2);
    zrProjectNode* q = manager->getNodes()[2];
    EXPECT_NE(std::find(log.ids.begin(), log.ids.end(), int(NODEEVT_PROJECT_OPENED)), log.ids.end());
    EXPECT_TRUE(q->IsPrepared());
    q->setName("P");  // compare the trees under one name
    EXPECT_EQ(Write(q), tree);
    // File names compare ignoring case; the first match in the tree wins.
    ZRString upper(file.c_str());
    upper.UpperCase();
    EXPECT_EQ(manager->FindNodeByFilename(upper), p);
    EXPECT_EQ(manager->FindNodeByFilename((dir + "/none.prj").c_str()), nullptr);
}

TEST_F(ProjectFiles, OpeningAcceptsFilesWithoutHeaderAndReportsUnknownTypes)
{
    const std::string bare = dir + "/bare.prj";
    WriteFile(bare, "// a comment\n\nbegin <tstprj(1.0)> \"B\"\n  value 5\nend\n");
    ASSERT_TRUE(manager->ProjectOpen(bare.c_str(), "")) << Err();
    EXPECT_EQ(static_cast<TProject*>(manager->getNodes()[1])->value, 5);

    const std::string other = dir + "/other.prj";
    WriteFile(other,
              "begin <zrApplicationInfo(9.9)>\n  x\n  y\n  z\n  w\nend\n"
              "begin <nosuch(1.0)> \"N\"\nend\n");
    EXPECT_FALSE(manager->ProjectOpen(other.c_str(), ""));
    EXPECT_EQ(Err(), "Unrecognised project node type: begin <nosuch(1.0)> \"N\"\n");
    zrerr().reset();
    EXPECT_EQ(manager->ProjectCount(), 1);

    // Syntax errors: the project opens, the explanation is in the record.
    const std::string syn = dir + "/syn.prj";
    WriteFile(syn,
              "begin <tstprj(1.0)> \"S\"\n  value 1\n  begin <tstnode(2.1)> \"x\"\n"
              "    value -1\n  end\nend\n");
    EXPECT_TRUE(manager->ProjectOpen(syn.c_str(), ""));
    EXPECT_EQ(zrerr(), 1);
    EXPECT_NE(Err().find("Parts of the project could not be loaded due to syntax errors."), std::string::npos);
    EXPECT_NE(Err().find("negative value in x"), std::string::npos);
    zrerr().reset();
    EXPECT_EQ(manager->ProjectCount(), 2);

    EXPECT_FALSE(manager->ProjectOpen((dir + "/missing.prj").c_str(), ""));
    EXPECT_EQ(zrerr(), ZRERR_OPENFILE);
    zrerr().reset();

    // A material database opened as a project: the message says what the
    // file is and how it is used, and nothing is opened.
    const std::string mat = dir + "/glass.mat";
    WriteFile(mat, "<materbase(2.21)>\n// glass\n");
    EXPECT_FALSE(manager->ProjectOpen(mat.c_str(), ""));
    EXPECT_EQ(Err().rfind(mat + " is a material database, not a project.\n", 0), 0u) << Err();
    EXPECT_NE(Err().find("material database"), std::string::npos) << Err();
    zrerr().reset();
    EXPECT_EQ(manager->ProjectCount(), 2);
}

// A file that holds no node block fails to open with a message naming the
// file, never the bare "not successfully loaded": an empty file (one being
// rewritten by another program is empty for a moment), only blanks and
// comments, the header block alone, text that begins no block.  The file
// also read empty by the second of the opening's two reads (emptied while
// the GUI breathed between them) is reported the same way.
TEST_F(ProjectFiles, AFileWithoutANodeBlockIsReportedByName)
{
    const std::string header = "begin <zrApplicationInfo(1.1)>\n  TESSOLAN 1\n  01/01/2026 0:00:00\nend\n";
    const std::string project = "begin <tstprj(1.0)> \"E\"\n  value 5\nend\n";
    struct Case {
        const char* what;
        std::string text;
        bool emptiedWhileOpening;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"blanks and comments", "\n// nothing here\n\n", false},
        {"the header alone", header, false},
        {"no block", "value 5\n" + project, false},
        {"emptied between the two reads", header + project, true},
    };
    static std::string emptied;
    static int breaths;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = dir + "/e.prj";
        WriteFile(file, k.text);
        void (*saved)() = zrProjectBreatheHook;
        emptied = k.emptiedWhileOpening ? file : std::string();
        breaths = 0;
        zrProjectBreatheHook = [] {
            if (++breaths == 1 && !emptied.empty()) WriteFile(emptied, "");
        };
        const bool opened = manager->ProjectOpen(file.c_str(), "");
        zrProjectBreatheHook = saved;
        EXPECT_FALSE(opened);
        EXPECT_NE(zrerr(), 0);
        EXPECT_EQ(Err(), file + " holds no project: no node block begins in it\n");
        EXPECT_EQ(manager->ProjectCount(), 0);
        zrerr().reset();
    }
    // The same file whole opens.
    WriteFile(dir + "/e.prj", header + project);
    EXPECT_TRUE(manager->ProjectOpen((dir + "/e.prj").c_str(), "")) << Err();
}

TEST_F(ProjectFiles, FailedSaveKeepsThePreviousFile)
{
    TProject* p = MakeProject();
    const std::string file = dir + "/keep.prj";
    ASSERT_TRUE(p->SaveToFile(file.c_str()));
    const std::string before = ReadFile(file);

    // A full file system: writes beyond a small size fail.
    for (int i = 0; i < 50; ++i) AddChild(p, ("n" + std::to_string(i)).c_str(), i);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = p->SaveToFile(file.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(zrerr(), ZRERR_OPENFILE);
    zrerr().reset();
    EXPECT_EQ(ReadFile(file), before);
    // No temporary file is left behind.
    EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);

    // A folder that does not exist: nothing is written, error 500.
    EXPECT_FALSE(p->SaveToFile((dir + "/no/such.prj").c_str()));
    EXPECT_EQ(zrerr(), ZRERR_OPENFILE);
    zrerr().reset();
}

TEST_F(ProjectFiles, StatePackIsWrittenBesideAndRemovedWhenEmpty)
{
    TProject* p = MakeProject();
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir.c_str()));
    const std::string file = dir + "/st.prj";
    const std::string pack = dir + "/st_prj.sta";
    c->state = "STATE-C";
    ASSERT_TRUE(p->SaveToFile(file.c_str()));
    const std::string packed = ReadFile(pack);  // the stamp record, then the state
    EXPECT_EQ(packed.rfind("FILENAME_VER2", 0), 0u);
    EXPECT_EQ(packed.substr(packed.size() - 7), "STATE-C");
    c->state.clear();
    ASSERT_TRUE(p->SaveToFile(file.c_str()));
    EXPECT_FALSE(zrFileExists(pack.c_str()));  // the stale pack is gone
}

// A pack that cannot be written fails the save: the project file, the old
// pack and the dirty flag stay as they were, and no temporary file is left.
TEST_F(ProjectFiles, FailedStatePackWriteFailsTheSave)
{
    TProject* p = MakeProject();
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir.c_str()));
    const std::string file = dir + "/keep.prj";
    const std::string pack = dir + "/keep_prj.sta";
    c->state = "OLD";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    const std::string before = ReadFile(file);
    const std::string packBefore = ReadFile(pack);

    p->value = 7;
    c->state = std::string(4096, 's');  // more than the file system takes
    p->MarkDirty(true);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = p->SaveToFile(file.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(zrerr(), ZRERR_OPENFILE);
    EXPECT_NE(Err().find("failed to save statefile"), std::string::npos) << Err();
    zrerr().reset();
    EXPECT_TRUE(p->getDirty());
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(ReadFile(pack), packBefore);
    EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 2").c_str()), 0);
}

// What a killed save leaves beside the files (".keep.prj.XXXXXX") goes with
// the next save of that project; other files stay.
TEST_F(ProjectFiles, NextSaveRemovesTemporaryFilesOfAKilledSave)
{
    TProject* p = MakeProject();
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir.c_str()));
    c->state = "S";
    const std::string file = dir + "/keep.prj";
    const char* stale[] = {"/.keep.prj.Ab12Cd", "/.keep_prj.sta.x9Y8z7"};
    const char* kept[] = {"/.keep.prj.toolong1", "/.other.prj.Ab12Cd", "/keep.prj.Ab12Cd"};
    for (const char* f : stale) WriteFile(dir + f, "partial");
    for (const char* f : kept) WriteFile(dir + f, "mine");
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    for (const char* f : stale) EXPECT_FALSE(zrFileExists((dir + f).c_str())) << f;
    for (const char* f : kept) EXPECT_EQ(ReadFile(dir + f), "mine") << f;
}

// Saving through a symbolic link replaces the file it points to; the link
// stays a link, and the file keeps its permission bits.
TEST_F(ProjectFiles, SaveThroughALinkReplacesItsTarget)
{
    TProject* p = MakeProject();
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
    const std::string target = dir + "/real/ring.prj";
    WriteFile(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/ring.prj", (dir + "/hop.prj").c_str()), 0);
    ASSERT_EQ(symlink("hop.prj", (dir + "/link.prj").c_str()), 0);  // a chain of two
    ASSERT_TRUE(p->SaveToFile((dir + "/link.prj").c_str())) << Err();
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.prj").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir + "/hop.prj").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(ReadFile(target).find(Write(p)), std::string::npos);
    // A dangling link makes its target.
    ASSERT_EQ(symlink("real/new.prj", (dir + "/dangling.prj").c_str()), 0);
    ASSERT_TRUE(p->SaveToFile((dir + "/dangling.prj").c_str())) << Err();
    EXPECT_NE(ReadFile(dir + "/real/new.prj").find(Write(p)), std::string::npos);
}

// A pack that belongs to another version of the project file (a save cut
// off between its two renames) is not loaded.
TEST_F(ProjectFiles, StatePackOfAnotherProjectVersionIsNotLoaded)
{
    TProject* p = MakeProject();
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(dir.c_str()));
    const std::string file = dir + "/gen.prj";
    c->state = "G1";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    const std::string first = ReadFile(file);
    p->value = 2;
    c->state = "G2";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    manager->ProjectClose(p);

    struct Row {
        const char* name;
        bool restoreOldProject;
        const char* printed;
    } rows[] = {
        {"matching", false, "loading statefile gen_prj.sta"},
        {"stale", true, "statefile gen_prj.sta does not belong to this version of gen.prj"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.restoreOldProject) WriteFile(file, first);
        testing::internal::CaptureStdout();
        const bool opened = manager->ProjectOpen(file.c_str(), "");
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened) << Err();
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        manager->ProjectCloseAll();
    }
}

// Every name a node accepts comes back from the project file, and a name
// that could not come back is refused when it is given.
TEST_F(ProjectFiles, EveryAcceptedNodeNameReadsBack)
{
    TProject* p = MakeProject();
    std::vector<std::string> names;
    for (int ch = 1; ch < 256; ++ch) {
        const std::string name = std::string(1, char(ch)) + " n" + std::string(1, char(ch));
        if (zrIsNodeNameValid(name.c_str())) {
            AddChild(b, name.c_str(), ch);
            names.push_back(name);
        }
    }
    EXPECT_EQ(names.size(), 255u - 12u - 1u);  // all but the thirteen refused bytes
    // Two long names that share their first 255 characters: the longer one
    // is refused rather than cut on reading.
    const std::string longest(kMaxNodeName, 'L');
    AddChild(a, longest.c_str(), 1);
    p->AddSubnode("tstnode", (longest + "2").c_str());
    EXPECT_EQ(Err(), "invalid name \"" + longest + "2\"\n");
    zrerr().reset();
    c->Rename((longest + "3").c_str());
    EXPECT_EQ(Err(), "invalid name.\n");
    zrerr().reset();

    const std::string file = dir + "/names.prj";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    const std::string before = Write(p);
    manager->ProjectClose(p);
    testing::internal::CaptureStdout();
    const bool opened = manager->ProjectOpen(file.c_str(), "");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << Err() << out;
    EXPECT_EQ(out.find("invalid name"), std::string::npos) << out;
    zrProjectNode* q = manager->getNodes()[1];
    zrProjectNode* qb = q->FindNode("b", nullptr, nullptr);
    ASSERT_NE(qb, nullptr);
    ASSERT_EQ(qb->getNodes().size(), int(names.size()));
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE("name " + std::to_string(k));
        const ZRString& n = qb->getNodes()[int(k) + 1]->getName();
        EXPECT_EQ(std::string(n.Chars(), n.Length()), names[k]);
    }
    EXPECT_NE(q->FindNode(("a/" + longest).c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(Write(q), before);
}

// A name that a save could not carry is refused where it is given, also
// when code sets it directly: saving and reopening then keeps every node
// and every name.
TEST_F(ProjectFiles, SetNameRefusesNamesASaveWouldLose)
{
    TProject* p = MakeProject();
    std::vector<TNode*> kids;
    for (const char* n : {"k1", "k2", "k3", "k4", "k5"}) kids.push_back(AddChild(b, n, 5));
    const struct Row {
        const char* what;
        std::string name;
    } rows[] = {
        {"longer than 255 bytes", std::string(kMaxNodeName + 1, 'x')},
        {"a carriage return", std::string("cr\rname")},
        {"a line end", std::string("new\nline")},
        {"a double quote", std::string("quo\"te")},
    };
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(rows[k].what);
        kids[k]->setName(rows[k].name.c_str());
        EXPECT_EQ(Err(), "invalid name.\n");
        zrerr().reset();
        EXPECT_EQ(std::string(kids[k]->getName().Chars()), "k" + std::to_string(k + 1));
    }
    kids[4]->setName(std::string(kMaxNodeName, 'y').c_str());  // the longest name that reads back
    EXPECT_FALSE(zrerr()) << Err();

    const std::string file = dir + "/setname.prj";
    ASSERT_TRUE(p->SaveToFile(file.c_str())) << Err();
    manager->ProjectClose(p);
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << Err();
    zrProjectNode* qb = manager->getNodes()[1]->FindNode("b", nullptr, nullptr);
    ASSERT_NE(qb, nullptr);
    ASSERT_EQ(qb->getNodes().size(), 5);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(std::string(qb->getNodes()[k]->getName().Chars()), "k" + std::to_string(k));
    EXPECT_EQ(std::string(qb->getNodes()[5]->getName().Chars()), std::string(kMaxNodeName, 'y'));
}

// Deep trees load (each level viewing its parent's text), and a tree
// deeper than the reader's limit is refused before the stack runs out.  The
// opening runs on a thread with a large stack, so that sanitiser builds,
// whose frames are larger, reach the limit too.
TEST_F(ProjectFiles, DeepTreesLoadUpToTheLimit)
{
    struct Row {
        const char* name;
        int depth;
        bool opens;
    } rows[] = {{"3000 levels", 3000, true}, {"over the limit", 10001, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string head = "begin <tstprj(1.0)> \"D\"\nvalue 1\n", tail = "end\n";
        for (int i = 0; i < row.depth; ++i) {
            head += "begin <tstnode(2.1)> \"n\"\nvalue 2\n";
            tail += "end\n";
        }
        const std::string file = dir + "/deep.prj";
        WriteFile(file, head + tail);
        struct Job {
            zrProjectManager* m;
            const char* file;
            bool opened;
            std::string error;
        } job{manager, file.c_str(), false, ""};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 512u << 20);
        pthread_t t;
        ASSERT_EQ(pthread_create(
                      &t, &attr,
                      [](void* p) -> void* {
                          Job& j = *static_cast<Job*>(p);
                          testing::internal::CaptureStdout();
                          j.opened = j.m->ProjectOpen(j.file, "");
                          testing::internal::GetCapturedStdout();
                          j.error = zrerr().chars(true);
                          return nullptr;
                      },
                      &job),
                  0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(job.opened, row.opens) << job.error;
        if (row.opens) {
            ASSERT_EQ(manager->ProjectCount(), 1);
            int levels = 0;
            for (zrProjectNode* n = manager->getNodes()[1]; n->getNodes().size() == 1; n = n->getNodes()[1]) ++levels;
            EXPECT_EQ(levels, row.depth);
            manager->ProjectCloseAll();
        } else {
            EXPECT_NE(job.error.find("nested more than 10000 levels"), std::string::npos) << job.error;
            EXPECT_EQ(manager->ProjectCount(), 0);
        }
    }
}

// A tree at the reader's bound opens on the stack the program gives a
// command: the bound is small enough for the frames a level takes.
TEST_F(ProjectFiles, TreeAtTheDepthBoundOpensOnTheProgramsStack)
{
    const int depth = 9999;  // below the project: 10000 levels in all
    std::string head = "begin <tstprj(1.0)> \"D\"\nvalue 1\n", tail = "end\n";
    for (int i = 0; i < depth; ++i) {
        head += "begin <tstnode(2.1)> \"n\"\nvalue 2\n";
        tail += "end\n";
    }
    const std::string file = dir + "/deep.prj";
    WriteFile(file, head + tail);
    bool opened = false;
    std::string error;
    ASSERT_TRUE(zrtest::OnProgramStack([&] {
        testing::internal::CaptureStdout();
        opened = manager->ProjectOpen(file.c_str(), "");
        testing::internal::GetCapturedStdout();
        error = zrerr().chars(true);
    }));
    ASSERT_TRUE(opened) << error;
    int levels = 0;
    for (zrProjectNode* n = manager->getNodes()[1]; n->getNodes().size() == 1; n = n->getNodes()[1]) ++levels;
    EXPECT_EQ(levels, depth);
}

TEST_F(ProjectFiles, SaveCommandErrors)
{
    TProject* p = MakeProject();
    Interp in;
    in.Run("app.subnodes[1].savetofile()");
    EXPECT_EQ(Err(), "no filename specified\n");
    zrerr().reset();
    in.Run("app.subnodes[1].subnodes[1].subnodes[1].getparent()");  // a node, not a project
    zrerr().reset();
    // A project added under the manager names a folder: the save must fail.
    manager->AddSubnode("tstprj", "New");
    in.Run("app.subnodes[2].savetofile()");
    EXPECT_EQ(zrerr(), ZRERR_OPENFILE);
    EXPECT_NE(Err().find("unable to save file\n"), std::string::npos);
    zrerr().reset();
    const std::string file = dir + "/cmd.prj";
    in.Run("app.subnodes[1].savetofile(\"" + file + "\")");
    EXPECT_EQ(zrerr(), 0) << Err();
    EXPECT_TRUE(zrFileExists(file.c_str()));
    EXPECT_EQ(in.Run("app.subnodes[1].filename"), file + "\n");
    (void)p;
}

TEST_F(ProjectTree, DirtyFlagCommands)
{
    TProject* p = MakeProject();
    Interp in;
    in.Run("app.subnodes[1].setdirty(1)");
    EXPECT_TRUE(p->getDirty());
    in.Run("app.subnodes[1].setdirty(0)");
    EXPECT_FALSE(p->getDirty());
    // A project below the root: false does nothing to the root.
    TProject* inner = new TProject;
    inner->setName("inner");
    zrClassInfo* parents[] = {&TNode::cinfo, nullptr};
    (void)parents;
    ASSERT_TRUE(a->AddNode(inner));
    inner->MarkDirty(true);
    EXPECT_TRUE(p->getDirty());
    in.Run("app.subnodes[1].subnodes[1].subnodes[2].setdirty(0)");
    EXPECT_TRUE(p->getDirty());
    EXPECT_EQ(in.Run("app.subnodes[1].subnodes[1].subnodes[2].getdirty()"), "0\n");
}

TEST_F(ProjectTree, CloseAskListenersAndCloseAllEmptiesTheManager)
{
    MakeProject("P");
    MakeProject("Q");
    struct Refuser : ZRObject {
        void OnEvent(zrEvent& e, int) override
        {
            if (e.id == NODEEVT_PROJECT_CLOSING) *static_cast<bool*>(e.data2) = false;
        }
        zrEventListener l;
    } refuser;
    refuser.l.setEventHandler(refuser);
    refuser.l.ListenTo(manager->getEventNode(), NODEEVT_PROJECT_CLOSING);
    EXPECT_FALSE(manager->ProjectCloseAll());
    EXPECT_EQ(manager->ProjectCount(), 2);
    refuser.l.RemoveAllSources();
    EXPECT_TRUE(manager->ProjectCloseAll());
    EXPECT_EQ(manager->ProjectCount(), 0);
}

TEST(ProjectNames, CacheFileNamesWildcardsAndNewNames)
{
    struct Case {
        const char* file;
        const char* pack;
    } cases[] = {
        {"a.b.prj", "a.b_prj.sta"}, {"C:\\x\\ring", "C:\\x\\ring_.sta"}, {"/w/ring.prj", "/w/ring_prj.sta"},
        {"ring", "ring_.sta"},      {"C:ring.prj", "C:./ring_prj.sta"},
    };
    for (const Case& k : cases) EXPECT_STREQ(getCacheFileName(k.file).Chars(), k.pack) << k.file;

    zrProjectManager m;
    zrClassInfo* parents[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    m.getMetaDataTable().AddNode(
        new zrMetaData(&TProject::cinfo, parents, nullptr, nullptr, kProjectSig, "A", 0, "prj"));
    m.getMetaDataTable().AddNode(new zrMetaData(&TNode::cinfo, parents, nullptr, nullptr, kNodeSig, "B", 0, "wgp"));
    EXPECT_STREQ(m.getProjectWildcard(true).Chars(),
                 "All application files (*.prj;*.wgp)|*.prj;*.wgp|A files (*.prj)|*.prj|"
                 "B files (*.wgp)|*.wgp|All files (*.*)|*.*");
    EXPECT_STREQ(m.getProjectWildcard(false).Chars(), "A files (*.prj)|*.prj|B files (*.wgp)|*.wgp");
    TProject p;
    EXPECT_STREQ(p.getWildcard().Chars(), "A files (*.prj)|*.prj");
    EXPECT_STREQ(p.getDefaultExtension().Chars(), "prj");
    zrProject plain;
    EXPECT_STREQ(plain.getWildcard().Chars(), "All files (*.*)|*.*");
    EXPECT_STREQ(plain.getDefaultExtension().Chars(), "txt");
    // One counter for every base.
    EXPECT_STREQ(m.GenerateNewName("Project").Chars(), "Project 1");
    EXPECT_STREQ(m.GenerateNewName("Other").Chars(), "Other 2");
    EXPECT_STREQ(m.GenerateNewName("Project").Chars(), "Project 3");
}

TEST_F(ProjectTree, OpensAProjectWrittenWithWindowsLineEnds)
{
    const std::string file = std::string(ZR_TEST_DATA_DIR) + "/projects/windows_crlf.prj";
    ASSERT_TRUE(manager->ProjectOpen(file.c_str(), "")) << Err();
    zrProjectNode* p = manager->FindNode("Chip", nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    zrProjectNode* inner = p->FindNode("ring 1/inner", nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(static_cast<TNode*>(inner)->value, 13);
    EXPECT_EQ(p->getNodes().size(), 2);
    EXPECT_FALSE(static_cast<zrProject*>(p)->getDirty());
    EXPECT_STREQ(getCommandName(inner).Chars(), "app.subnodes[1].subnodes[1].subnodes[1]");
}

// The warnings a project's calculations collected stay with it: closing it,
// or opening the next project, leaves none for the next calculation to show.
TEST_F(ProjectFiles, CollectedWarningsDoNotOutliveTheirProject)
{
    const int level = calcDiagnostics.getLevel();
    calcDiagnostics.setLevel(0);
    MakeProject("A");
    const std::string file = dir + "/b.prj";
    ASSERT_TRUE(MakeProject("B")->SaveToFile(file.c_str())) << Err();
    Interp in;
    in.Run("app.subnodes[2].close()");
    ASSERT_EQ(manager->ProjectCount(), 1);
    struct Case {
        const char* step;
        std::string command;
    } cases[] = {{"close", "app.subnodes[1].close()"}, {"open", "app.openproject(\"" + file + "\")"}};
    for (const Case& step : cases) {
        SCOPED_TRACE(step.step);
        calcDiagnostics.set("PML are ignored with periodic BCs\n");
        ASSERT_EQ(calcDiagnostics.getLines().size(), 1);
        in.Run(step.command);
        EXPECT_EQ(int(zrerr()), 0) << Err();
        EXPECT_EQ(calcDiagnostics.getLines().size(), 0);
    }
    EXPECT_EQ(manager->ProjectCount(), 1);
    calcDiagnostics.setLevel(level);
}
