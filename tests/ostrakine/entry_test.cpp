// The plug-in's entry: which host lists and library checks let it register
// its node and view types, what it answers otherwise, and that it always
// names itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/object/zrversion.h"

namespace {

// Membership is by address, so the test relies on OstrakineNodeInfo() and OstrakineViewInfo()
// returning the same object at each call.
template <class T>
bool InList(T* head, const T* obj)
{
    // The guard bounds the walk: a list linked back into itself ends in false after 100000 steps
    // instead of hanging the test.
    for (int guard = 0; head && guard < 100000; head = head->next, ++guard)
        if (head == obj) return true;
    return false;
}

// p points at the link that leads to the current element, first head itself and then each next
// field, so the first element needs no case of its own. head is a reference, so removing that
// element changes the caller's list. An object not in the list leaves it as it was.
template <class T>
void Unlink(T*& head, T* obj)
{
    for (T** p = &head; *p; p = &(*p)->next)
        if (*p == obj) {
            *p = obj->next;
            // Cleared so that the removed record keeps no link into a list it has left.
            obj->next = nullptr;
            return;
        }
}

// The two lists outlive a test, so a registration left by one row or test would pass for the next
// one's. Calling this with nothing registered is harmless.
void UnregisterAll()
{
    Unlink(zrProjectNodeInfoClass::TheInfoList, &OstrakineNodeInfo());
    Unlink(zrProjectNodeViewInfoClass::TheInfoList, &OstrakineViewInfo());
}

bool NodeRegistered() { return InList(zrProjectNodeInfoClass::TheInfoList, &OstrakineNodeInfo()); }
bool ViewRegistered() { return InList(zrProjectNodeViewInfoClass::TheInfoList, &OstrakineViewInfo()); }

// Raised by CoreOk and CoreOld but not by ToolkitOk, and set to 0 before each row.
int coreChecks = 0;
const char* CoreOk(const char* required)
{
    ++coreChecks;
    return CheckDllVersion(required, "zrcore(39.1)", false);
}
const char* CoreOld(const char* required)
{
    ++coreChecks;
    return CheckDllVersion(required, "zrcore(39.0)", false);
}
const char* ToolkitOk(const char* required) { return CheckDllVersion(required, "wxwindows(2.8)", false); }

TEST(PluginEntry, HostListsAndChecksDecideTheRegistration)
{
    struct Row {
        const char* name;
        std::vector<const char*> hosts;  // null-terminated by the test
        osVersionCheckFn core;
        // What error holds before the call; null means no earlier failure.
        const char* errorOnEntry;
        const char* error;  // expected result, null for success
        bool registers;
        int checks;  // calls of the core check
    };
    // One array serves as both the text on entry and the expected text, so its address can be
    // compared as well.
    static const char kSetBefore[] = "an earlier failure\n";
    // The core check is expected once even for an empty host list and when the toolkit is what
    // fails; only an error set on entry brings the count to 0.
    const std::vector<Row> rows = {
        {"the program's own list",
         {"zrcore(39.1)", "tessolan(1.0)", "wxwindows(2.8)"},
         CoreOk,
         nullptr,
         nullptr,
         true,
         1},
        {"a host with another core major version",
         {"zrcore(40.0)"},
         CoreOk,
         nullptr,
         "DLL \"zrcore(39.1)\" loaded by this module has wrong major version 39. Required version is 40\n",
         false,
         1},
        {"a newer core minor version passes", {"zrcore(39.7)"}, CoreOk, nullptr, nullptr, true, 1},
        {"only the terminator: the libraries' checks decide", {}, CoreOk, nullptr, nullptr, true, 1},
        {"an older core library than required",
         {"zrcore(39.1)"},
         CoreOld,
         nullptr,
         "loaded DLL zrcore(39.0) has wrong minor version 0. Required at least 1\n",
         false,
         1},
        {"another toolkit major version",
         {"zrcore(39.1)", "wxwindows(3.2)"},
         CoreOk,
         nullptr,
         "DLL \"wxwindows(2.8)\" loaded by this module has wrong major version 2. Required version is 3\n",
         false,
         1},
        {"an error set on entry is kept, nothing checked", {"zrcore(39.1)"}, CoreOk, kSetBefore, kSetBefore, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UnregisterAll();
        coreChecks = 0;
        std::vector<const char*> hosts = row.hosts;
        // Added before data() is taken, since push_back may move the elements. The row without
        // hosts becomes a list holding just the null.
        hosts.push_back(nullptr);
        PluginInfo info;
        const char* error = row.errorOnEntry;
        OstrakineInit(info, hosts.data(), error, row.core, ToolkitOk);
        if (row.error)
            EXPECT_STREQ(error, row.error);
        else
            EXPECT_EQ(error, nullptr) << error;
        if (row.errorOnEntry) {
            // EXPECT_EQ on two char pointers compares addresses, where EXPECT_STREQ above compares
            // the characters.
            EXPECT_EQ(error, row.errorOnEntry) << "the same text, not a copy";
        }
        EXPECT_EQ(NodeRegistered(), row.registers);
        // Both types share one expectation: a refused entry must not leave just one of them
        // registered.
        EXPECT_EQ(ViewRegistered(), row.registers);
        EXPECT_EQ(coreChecks, row.checks);
        EXPECT_STREQ(info.name.Chars(), "Ostrakine 1.5.1");
        EXPECT_STREQ(info.description.Chars(), "The generic optimisation tool");
    }
    UnregisterAll();
}

TEST(PluginEntry, TheExportedEntryAcceptsTheProgramsLibraries)
{
    UnregisterAll();
    const char* hosts[] = {"zrcore(39.1)", "tessolan(1.0)", "wxwindows(2.8)", nullptr};
    PluginInfo info;
    const char* error = nullptr;
    // Unlike OstrakineInit above, this call is given no check functions by the test.
    zrInitPlugin(info, hosts, error, nullptr);
    EXPECT_EQ(error, nullptr) << error;
    EXPECT_TRUE(NodeRegistered());
    EXPECT_TRUE(ViewRegistered());
    UnregisterAll();
}

TEST(PluginEntry, TheRegistrationRecordsDescribeTheOptimiser)
{
    const zrProjectNodeInfo n = OstrakineNodeInfo().GetInfo();
    EXPECT_EQ(n.classInfo, FindClass("OptimiserNode"));
    EXPECT_EQ(n.parents[0], nullptr) << "an empty parent list: the project";
    EXPECT_STREQ(n.sig.type, "SVOptimiser");
    EXPECT_EQ(n.sig.major, 1);
    EXPECT_EQ(n.sig.minor, 2);
    EXPECT_STREQ(n.label.Chars(), "OSTRAKINE optimiser");
    EXPECT_EQ(n.flags, 0);
    EXPECT_STREQ(n.suffix.Chars(), "");
    const zrProjectNodeViewInfo v = OstrakineViewInfo().GetInfo();
    EXPECT_EQ(v.classInfo, n.classInfo);
    EXPECT_STREQ(v.chapters, "optdialogswxr");
    EXPECT_STREQ(v.iconName, "ostrakine");
    // An ASSERT, because the next check dereferences the pointer.
    ASSERT_NE(v.module, nullptr);
    // The record holds the address of the handle variable, not the handle's value, hence the extra
    // level of indirection.
    EXPECT_EQ(*static_cast<zrname__**>(v.module), OstrakineHandle);
    // Without this the comparison above would also hold with both sides null.
    EXPECT_NE(OstrakineHandle, nullptr);
    for (const char* c : {"OptimiserNode", "OptimiserParms", "IndepVar", "ObjFunc", "ObjFuncElt", "OptPointDataPV"})
        EXPECT_NE(FindClass(c), nullptr) << c;
    EXPECT_TRUE(FindClass("OptimiserNode")->IsKindOf(FindClass("zrProjectNode")));
    // The object is made from the class record alone and belongs to the test. Were it null, the
    // cast would give null and fail the check, and the delete would do nothing.
    ZRObject* made = FindClass("OptimiserNode")->CreateObject();
    EXPECT_NE(dynamic_cast<OptimiserNode*>(made), nullptr);
    delete made;
}

}  // namespace
