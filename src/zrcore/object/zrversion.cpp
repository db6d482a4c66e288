/*
 * Splits a version text into name, major and minor, then compares the required text with the
 * loaded one. The exported checks differ in the loaded text they supply and share one comparison.
 * Null means no objection, while a failure returns the shared message buffer, which the next
 * failure overwrites.
 */
#include "zrcore/object/zrversion.h"

#include <cstdio>
#include <cstring>

namespace {

const char kCoreVersion[] = "zrcore(39.1)";
const char kToolkitVersion[] = "wxwindows(2.8)";
const char kToolkitBuildVersion[] = "Veltrane modified wxWidgets (2.1.1)";

char gMessage[1024];

struct VersionParts {
    char name[1024] = "";
    char major[1024] = "";
    int minor = 0;
};

// The parts the text reaches; the others keep their initial values.
VersionParts Parse(const char* text)
{
    VersionParts v;
    // The name keeps its trailing blank: "Veltrane modified wxWidgets (2.1.1)" gives major "2" and
    // minor 1, and scanning stops at the second dot, so the last number is not compared.
    if (text) std::sscanf(text, "%1023[^(]( %1023[^. ] . %d )", v.name, v.major, &v.minor);
    return v;
}

}  // namespace

const char* zrCoreVersionText() { return kCoreVersion; }

const char* CheckDllVersion(const char* required, const char* loaded, bool majorOnly)
{
    const VersionParts r = Parse(required);
    const VersionParts l = Parse(loaded);
    if (std::strcmp(r.name, l.name) != 0) return nullptr;
    if (std::strcmp(r.major, l.major) != 0) {
        // The precisions keep the longest message within the buffer, so the required version at
        // its end is not cut off.
        std::snprintf(gMessage, sizeof gMessage,
                      "DLL \"%.600s\" loaded by this module has wrong major version %.150s. Required "
                      "version is %.150s\n",
                      loaded ? loaded : "", l.major, r.major);
        return gMessage;
    }
    if (majorOnly || l.minor >= r.minor) return nullptr;
    std::snprintf(gMessage, sizeof gMessage, "loaded DLL %.900s has wrong minor version %d. Required at least %d\n",
                  loaded ? loaded : "", l.minor, r.minor);
    return gMessage;
}

const char* CheckWxwindowsDll(const char* required) { return CheckDllVersion(required, kToolkitVersion, false); }

const char* CheckZRwxVersion(const char* required) { return CheckDllVersion(required, kToolkitBuildVersion, false); }

const char* CheckZrcoreDll(const char* required)
{
    if (const char* m = CheckDllVersion(required, kCoreVersion, false)) return m;
    if (const char* m = CheckWxwindowsDll(kToolkitVersion)) return m;
    return CheckZRwxVersion(kToolkitBuildVersion);
}
