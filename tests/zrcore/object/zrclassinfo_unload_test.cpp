// Class records of a library that is unloaded again (a plug-in that failed
// its checks): its records leave the registry with it, so that looking up a
// class afterwards reads no unmapped memory.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zrcore/object/zrobject.h"

namespace {

// A library with three class records, one of them deriving from a record of
// the core, built with the system compiler.
const char* kLibrary = R"(
#include "zrcore/object/zrobject.h"
static ZRObject* Make() { return nullptr; }
zrClassInfo first("UnloadTestFirst", &ZRObject::cinfo_ZRObject, nullptr, Make);
zrClassInfo second("UnloadTestSecond", &first, nullptr, nullptr);
zrClassInfo third("UnloadTestThird", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
)";

bool Build(const std::string& dir, std::string& lib, std::string& log)
{
    const std::string src = dir + "/classes.cpp";
    lib = dir + "/libclasses.so";
    std::ofstream(src) << kLibrary;
    const std::string cmd = "c++ -std=c++17 -shared -fPIC -I" ZR_SOURCE_DIR "/src -o '" + lib + "' '" + src +
                            "' -L" ZR_BINARY_DIR "/bin -lzrCore39 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) log += buf;
    return pclose(p) == 0;
}

TEST(ClassRegistry, RecordsOfAnUnloadedLibraryLeaveTheRegistry)
{
    char tmpl[] = "/tmp/zrclassinfo_XXXXXX";
    const char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    const std::string dir = d;
    std::string lib, log;
    ASSERT_TRUE(Build(dir, lib, log)) << log;

    // A record made after the library's, so that the library's records sit
    // inside the list, not only at its end.
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    ASSERT_NE(FindClass("UnloadTestFirst"), nullptr);
    ASSERT_NE(FindClass("UnloadTestThird"), nullptr);
    EXPECT_TRUE(FindClass("UnloadTestSecond")->IsKindOf(&ZRObject::cinfo_ZRObject));
    static zrClassInfo* later = nullptr;
    if (!later) later = new zrClassInfo("UnloadTestLater", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
    ASSERT_EQ(dlclose(h), 0);

    for (const char* name : {"UnloadTestFirst", "UnloadTestSecond", "UnloadTestThird"})
        EXPECT_EQ(FindClass(name), nullptr) << name;
    // The walk reaches past where the records were; records made after the
    // unload still go to the end of the list.
    EXPECT_EQ(FindClass("UnloadTestLater"), later);
    EXPECT_EQ(FindClass("NoSuchClassAnywhere"), nullptr);
    zrClassInfo after("UnloadTestAfter", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
    EXPECT_EQ(FindClass("UnloadTestAfter"), &after);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A record that goes away unlinks itself only; a copy was never linked.
TEST(ClassRegistry, DestroyedRecordsAndCopies)
{
    zrClassInfo* a = new zrClassInfo("RegistryTestA", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
    zrClassInfo* b = new zrClassInfo("RegistryTestB", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
    {
        const zrClassInfo copy(*a);
        EXPECT_EQ(copy.name, a->name);
    }
    EXPECT_EQ(FindClass("RegistryTestA"), a);
    delete a;
    EXPECT_EQ(FindClass("RegistryTestA"), nullptr);
    EXPECT_EQ(FindClass("RegistryTestB"), b);
    delete b;  // the last record: the next one is appended after its predecessor
    zrClassInfo c("RegistryTestC", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
    EXPECT_EQ(FindClass("RegistryTestC"), &c);
    EXPECT_EQ(FindClass("ZRObject"), &ZRObject::cinfo_ZRObject);
}

}  // namespace
