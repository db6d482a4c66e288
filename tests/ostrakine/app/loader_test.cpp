// The built plug-in module as the program's loader meets it: refused by a
// host with another core, ignored under another core's file name, loaded and
// registered by the program's own host list.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "zrcore/app/zrappbase.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/project/zrnodetype.h"

namespace {

// A folder holding the module under the given file name.
std::string FolderWith(const std::string& root, const std::string& sub, const std::string& fileName)
{
    // Each case gets its own subfolder, so the loader finds just the one copy under the file name
    // being tried.
    const std::string dir = root + "/" + sub;
    mkdir(dir.c_str(), 0700);
    // OSTRAKINE_MODULE has to be a string literal, since it is joined to its neighbours at compile
    // time.
    std::system(("cp '" OSTRAKINE_MODULE "' '" + dir + "/" + fileName + "'").c_str());
    return dir;
}

bool OptimiserTypeRegistered()
{
    // The limit of 1000 steps ends the walk even if the list's links run in a circle.
    int guard = 0;
    for (zrProjectNodeInfoClass* n = zrProjectNodeInfoClass::TheInfoList; n && guard < 1000; n = n->next, ++guard)
        if (std::string(n->GetInfo().label.Chars()) == "OSTRAKINE optimiser") return true;
    return false;
}

// The two cases that must not load come first: they check that the module's classes are absent,
// which would no longer hold once the last case has loaded it.
TEST(PluginModule, LoadedByTheProgramsLoader)
{
    char tmpl[] = "/tmp/ostrakine_loader_XXXXXX";
    const char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    const std::string root = d;
    zrerr().reset();

    {
        SCOPED_TRACE("a host with another core major version");
        zrAppBase app;
        // The host claims core 40 while the module asks for 39.1, so the file name is accepted and
        // the major version is what stops it.
        app.RegisterDLL("zrcore(40.0)", nullptr);
        const std::string dir = FolderWith(root, "refused", "ostrakine39_00.plugin");
        testing::internal::CaptureStdout();
        // The call returns true even though the plug-in is refused; the refusal shows in the
        // printed text and in the error code.
        EXPECT_TRUE(app.LoadPluginsFrom(dir.c_str(), nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("plugin \"Ostrakine 1.5.1\" load failed:"), std::string::npos) << out;
        EXPECT_NE(out.find("DLL \"zrcore(39.1)\" loaded by this module has wrong major version 39. Required "
                           "version is 40"),
                  std::string::npos)
            << out;
        EXPECT_EQ(int(zrerr()), ZRERR_PLUGIN);
        // The error is cleared so that the zero expected in the next case speaks for that case
        // alone.
        zrerr().reset();
        EXPECT_EQ(app.getLoadedPluginInfo().size(), 0);
        // The unloaded module's class records went with it: the lookups
        // walk the whole registry without touching its memory.
        EXPECT_EQ(FindClass("OptimiserNode"), nullptr);
        EXPECT_EQ(FindClass("OptPointDataPV"), nullptr);
        EXPECT_EQ(FindClass("NoSuchClass"), nullptr);
        EXPECT_FALSE(OptimiserTypeRegistered());
    }
    {
        SCOPED_TRACE("another core's file name");
        zrAppBase app;
        app.RegisterDLL("zrcore(39.1)", nullptr);
        // The module's contents are the same as before and only the name says 38. Such a file is
        // passed over silently, with no output and no error.
        const std::string dir = FolderWith(root, "other", "ostrakine38_00.plugin");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(app.LoadPluginsFrom(dir.c_str(), nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(int(zrerr()), 0);
        EXPECT_EQ(app.getLoadedPluginInfo().size(), 0);
        EXPECT_EQ(FindClass("OptimiserNode"), nullptr);
    }
    {
        SCOPED_TRACE("the program's own host list");
        zrAppBase app;
        app.RegisterDLL("zrcore(39.1)", nullptr);
        app.RegisterDLL("tessolan(1.0)", nullptr);
        app.RegisterDLL("wxwindows(2.8)", nullptr);
        const std::string dir = FolderWith(root, "good", "ostrakine39_00.plugin");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(app.LoadPluginsFrom(dir.c_str(), nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("loaded plugin \"Ostrakine 1.5.1\""), std::string::npos) << out;
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(app.getLoadedPluginInfo().size(), 1);
        EXPECT_STREQ(app.getLoadedPluginInfo()[1].description.Chars(), "The generic optimisation tool");
        EXPECT_NE(FindClass("OptimiserNode"), nullptr);
        EXPECT_TRUE(OptimiserTypeRegistered());
        // The module exports its entry and its handle.
        void* h = dlopen((dir + "/ostrakine39_00.plugin").c_str(), RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD gives a handle only if the module is already in memory, so the symbols
        // looked up below belong to the copy the loader brought in.
        ASSERT_NE(h, nullptr);
        EXPECT_NE(dlsym(h, "zrInitPlugin"), nullptr);
        void* handle = dlsym(h, "OstrakineHandle");
        ASSERT_NE(handle, nullptr);
        // dlsym gives the address of the exported variable; the pointer stored in it must be set
        // as well.
        EXPECT_NE(*static_cast<void**>(handle), nullptr);
        // The initialising function must stay hidden, so finding it by name counts as a failure.
        EXPECT_EQ(dlsym(h, "OstrakineInit"), nullptr);
        dlclose(h);  // the loader's own reference keeps it loaded
    }
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
