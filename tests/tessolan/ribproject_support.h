// Fixture pieces shared by the tests that drive a waveguide project through
// commands, most of them on the silicon rib example of examples/waveguides/:
// files read whole or by line, the working directory put back on leaving,
// the project types the program registers, a scratch copy of the example
// tree, commands run with their errors checked, and the fixture of a test
// whose project is opened from a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"

namespace ribtest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> ReadLines(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Restores the working directory when it goes out of scope.
struct CwdKeeper {
    fs::path old = fs::current_path();
    ~CwdKeeper()
    {
        std::error_code ec;
        fs::current_path(old, ec);
    }
};

// The examples tree of the source checkout.
inline fs::path Examples() { return fs::path(ZR_SOURCE_DIR) / "examples"; }

// What the program sets up before it reads a project: materials of its own
// database type, its solvers, its mode lists, the test project node and the
// waveguide node types.
inline void InstallProjectTypes(zrProjectManager& manager)
{
    Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
    tsRegisterCalcEngines(nullptr);
    wgInstallEVlistFactory();
    zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    manager.getMetaDataTable().AddNode(new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr,
                                                      wgtest::TestPrj::Sig(), "Project", 0, "prj"));
    wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
}

// Closes every project and takes the mode list factory away again.
inline void CloseProjects(zrProjectManager& manager)
{
    manager.ProjectCloseAll();
    wgSetEVlistFactory(nullptr);
}

// A fresh folder /tmp/<stem>_XXXXXX; false when none could be made.
inline bool MakeTempDir(const std::string& stem, fs::path& dir)
{
    std::string tmpl = "/tmp/" + stem + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    dir = tmpl;
    return true;
}

inline void RemoveDir(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The examples' layout under root: materials/ with the silicon database and
// an empty waveguides/.
inline void CopyRibMaterials(const fs::path& root)
{
    fs::create_directories(root / "materials");
    fs::create_directories(root / "waveguides");
    fs::copy_file(Examples() / "materials" / "silicon.mat", root / "materials" / "silicon.mat");
}

// The same with the rib project itself in waveguides/; its path.
inline fs::path CopyRibExample(const fs::path& root)
{
    CopyRibMaterials(root);
    const fs::path prj = root / "waveguides" / "si_rib.prj";
    fs::copy_file(Examples() / "waveguides" / "si_rib.prj", prj);
    return prj;
}

// The rib guide of the first project's first node, if it is one.
inline RWGuide* RibGuide(zrProjectManager& manager)
{
    if (manager.getNodes().size() < 1) return nullptr;
    zrProjectNode* project = manager.getNodes()[1];
    if (project->getNodes().size() < 1) return nullptr;
    WGuideNode* node = dynamic_cast<WGuideNode*>(project->getNodes()[1]);
    return node ? dynamic_cast<RWGuide*>(node->getGuide()) : nullptr;
}

// Runs one command; its printed output.  An error fails the test and is
// cleared.
inline std::string Do(wgtest::AppInterp& cmd, const std::string& line)
{
    const std::string out = cmd.Run(line);
    EXPECT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    zrerr().reset();
    return out;
}

// Runs one command that may be refused; the error text it leaves ("" when
// it succeeds), cleared, and its printed output in out when asked.
inline std::string Refusal(wgtest::AppInterp& cmd, const std::string& line, std::string* out = nullptr)
{
    zrerr().reset();
    const std::string printed = cmd.Run(line);
    if (out) *out = printed;
    const std::string e = zrerr() ? zrerr().chars() : "";
    zrerr().reset();
    return e;
}

// Runs each command; stops at the first error, which fails the test.
inline void RunAll(wgtest::AppInterp& cmd, std::initializer_list<std::string> lines)
{
    for (const std::string& line : lines) {
        cmd.Run(line);
        ASSERT_FALSE(zrerr()) << line << ": " << zrerr().chars();
    }
}

// Runs a command script of examples/waveguides/ line by line; stops at the
// first error, which fails the test naming the line.
inline void RunExampleScript(wgtest::AppInterp& cmd, const std::string& name)
{
    int lineNo = 0;
    for (const std::string& line : ReadLines(Examples() / "waveguides" / name)) {
        ++lineNo;
        SCOPED_TRACE(name + ":" + std::to_string(lineNo) + ": " + line);
        cmd.Run(line);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }
}

// A published value as the command language prints it: "v" or "(re,im)".
inline std::complex<double> ParseValue(const std::string& text)
{
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\n') ++s;
    if (*s != '(') return std::complex<double>(std::atof(s), 0);
    char* end = nullptr;
    const double re = std::strtod(s + 1, &end);
    while (end && (*end == ',' || *end == ' ')) ++end;
    return std::complex<double>(re, end ? std::atof(end) : 0.0);
}

// A number as a command takes it, to the last digit.
inline std::string Fmt(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The fixture of a test whose project is opened from a scratch folder
// /tmp/<stem>_XXXXXX, the folder's cache/ holding the mode lists' state
// files (which a saved project finds again there): the project manager,
// the interpreter whose root "app" it is, and commands run with their
// errors checked.  A derived SetUp that goes on after one of the functions
// below wraps it in ASSERT_NO_FATAL_FAILURE.  TearDown stops the worker
// threads (none run unless a test starts them), closes every project, lets
// go of the cache and removes the folder.
class ScratchProjectTest : public ::testing::Test {
protected:
    using Install = void (*)(zrProjectManager&);

    // The node types install enters, and the folder with its cache, empty.
    void MakeScratch(const std::string& stem, Install install = InstallProjectTypes)
    {
        zrerr().reset();
        install(manager);
        ASSERT_TRUE(MakeTempDir(stem, root));
        SFHandler::InitialiseCacheDir((root / "cache").c_str());
    }
    // The project file at path opened.
    void OpenProject(const fs::path& path) { ASSERT_TRUE(manager.ProjectOpen(path.c_str(), "")) << zrerr().chars(); }
    // MakeScratch, then the rib example copied into the folder
    // (CopyRibExample) and opened; projectFile is its path.
    void OpenRibCopy(const std::string& stem, Install install = InstallProjectTypes)
    {
        ASSERT_NO_FATAL_FAILURE(MakeScratch(stem, install));
        projectFile = CopyRibExample(root);
        OpenProject(projectFile);
    }
    // The project text written into the folder as the file name, and
    // opened; projectFile is its path.
    void OpenProjectText(const std::string& name, const std::string& text)
    {
        projectFile = root / name;
        std::ofstream(projectFile) << text;
        OpenProject(projectFile);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        CloseProjects(manager);
        SFHandler::InitialiseCacheDir("");
        RemoveDir(root);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }

    fs::path root, projectFile;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

}  // namespace ribtest
