/*
 * Keeps the table of solvers and translates between solver ids, short names and entries. Register
 * appends entries and SetDialogs later swaps in their callbacks; the lookups then walk the table
 * from the front, so the first match in registration order wins. A lookup that finds nothing
 * returns the one null entry, which is recognised by its address. ParseSolverName and
 * GetSolverName build on these lookups and add the option bits or the suffix that the entries
 * themselves do not carry.
 */
#include "tessolan/engines/wgengineregistry.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// One inert function for each slot of the null record, so a call through an entry that kept them
// needs no test for a null pointer.
bool NoValid(const wgSolverParms&) { return false; }
bool NoSame(const wgSolverParms&, const wgSolverParms&) { return false; }
void NoLimit(wgSolverParms&, bool) {}
void NoGenOptions(const wgSolverParms&, int&, NEPOptions&) {}
CheckSum NoCheckSum(const wgSolverParms&, bool) { return CheckSum(); }
void NoPublish(wgEval&) {}
ZRString NoDescribe(const wgEval&) { return ZRString(""); }
void NoInfo(wgUiParent*, wgCalcEngine*, wgEval*) {}
int NoEdit(wgUiParent*, wgSolverParms&, bool, bool, bool, zrNameSpace*) { return 0; }
bool NoSpecial(const wgSolverParms&, const wgSolverParms&, double, double, double, double) { return false; }

// Suffixes in the order they are cut off a name.
const char* const kCutOrder[] = {"TEM", "TE", "TM", "VEC"};
struct Suffix {
    const char* text;
    int bits;
};
// Suffixes in the order they set option bits (a later match replaces).
const Suffix kBitOrder[] = {{"TEM", 0x30}, {"TE", 0x10}, {"TM", 0x20}, {"VEC", 0x40}};

// The length is compared first, since a suffix longer than the text would make memcmp start before
// the text's beginning.
bool EndsWith(const char* s, size_t len, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return len >= n && std::memcmp(s + len - n, suffix, n) == 0;
}

// Longest name the lookups look at; longer texts are cut, as a name can
// never be that long.
constexpr size_t kMaxName = 99;

}  // namespace

const wgSolverOps& wgNullSolverOps()
{
    // A local static is built at the first call, so the record is ready for the first
    // wgCalcEngineInfo whenever that is constructed.
    static const wgSolverOps ops = {NoValid,   NoSame,     NoLimit, NoGenOptions, NoCheckSum,
                                    NoPublish, NoDescribe, NoInfo,  NoEdit,       NoSpecial};
    return ops;
}

bool wgCalcEngineInfo::SupportsKind(int kind) const
{
    // A 0 ends the list, so kind 0 is never supported, and a full list of ten needs no terminator.
    for (int i = 0; i < 10 && wgKinds[i] != 0; ++i)
        if (wgKinds[i] == kind) return true;
    return false;
}

wgCalcEngineRegistry::wgCalcEngineRegistry()
{
    nullEntry.shortName = "?";
    nullEntry.displayName = "Null Engine";
}

wgCalcEngineRegistry& wgCalcEngineRegistry::Instance()
{
    static wgCalcEngineRegistry registry;
    return registry;
}

void wgCalcEngineRegistry::Register(const zrClassInfo* classInfo, wgEngineFactory create, const wgSolverOps& ops,
                                    bool available, int id, int defaultOptions, const char* shortName,
                                    const char* displayName, const int* kinds, const char* const* options,
                                    bool canRefine, bool matrixSolver, bool inSolverList)
{
    wgCalcEngineInfo e;
    e.create = create;
    e.ops = ops;
    e.classInfo = classInfo;
    e.available = available;
    e.id = id;
    e.defaultOptions = defaultOptions;
    e.shortName = shortName ? shortName : "";
    e.displayName = displayName ? displayName : "";
    for (int i = 0; kinds && i < 10 && kinds[i] != 0; ++i) e.wgKinds[i] = kinds[i];
    for (int i = 0; options && i < 10 && options[i] != nullptr; ++i) e.options[i] = options[i];
    e.canRefine = canRefine;
    e.matrixSolver = matrixSolver;
    e.inSolverList = inSolverList;
    entries.push_back(e);
    // GetEntries sizes its result by this counter, so it must stay equal to the number of entries
    // with inSolverList set.
    if (inSolverList) ++nInSolverList;
}

void wgCalcEngineRegistry::SetDialogs(int id, wgEditParmsFn edit, wgShowInfoFn info)
{
    for (wgCalcEngineInfo& e : entries) {
        if (e.id != id) continue;
        // A null callback leaves the entry's present one in place, so one dialog can be set
        // without the other.
        if (edit) e.ops.editParms = edit;
        if (info) e.ops.showInfo = info;
    }
}

void wgCalcEngineRegistry::AddAlias(const char* alias, const char* target)
{
    aliasNames.push_back(ZRString(alias ? alias : ""));
    aliasTargets.push_back(ZRString(target ? target : ""));
}

const wgCalcEngineInfo& wgCalcEngineRegistry::Find(int id) const
{
    // Option bits play no part in the choice: 0x44 and 4 both select the entry with id 4.
    const int key = id & wgSOLVER_ENTRY_MASK;
    for (const wgCalcEngineInfo& e : entries)
        if (e.id == key) return e;
    return nullEntry;
}

const wgCalcEngineInfo& wgCalcEngineRegistry::FindByClassInfo(const zrClassInfo* info) const
{
    for (const wgCalcEngineInfo& e : entries)
        if (e.classInfo == info) return e;
    return nullEntry;
}

const wgCalcEngineInfo& wgCalcEngineRegistry::FindByName(const char* name) const
{
    if (!name) return nullEntry;
    char copy[kMaxName + 1];
    size_t len = strnlen(name, kMaxName);
    std::memcpy(copy, name, len);
    copy[len] = 0;
    // At most one suffix is cut, and only in upper case. "rgfsVEC" becomes "rgfs" and finds RGFS
    // because the later comparison ignores case, while "rgfsvec" stays whole and does not.
    for (const char* s : kCutOrder) {
        if (EndsWith(copy, len, s)) {
            len -= std::strlen(s);
            copy[len] = 0;
            break;
        }
    }
    for (const wgCalcEngineInfo& e : entries)
        if (strcasecmp(e.shortName.Chars(), copy) == 0) return e;
    return nullEntry;
}

// Codes are tried before aliases, and an alias must match in exact case. "RVGFS" is no code, so
// its target "RGFSVEC" is looked up instead: entry id 4 with the bits 0x40 gives 0x44.
int wgCalcEngineRegistry::ParseSolverName(const char* name) const
{
    if (!name) return -1;
    if (std::strcmp(name, "NULL") == 0) return 0;
    const char* used = name;
    const wgCalcEngineInfo* e = &FindByName(name);
    if (e == &nullEntry) {
        for (size_t i = 0; i < aliasNames.size(); ++i) {
            if (std::strcmp(aliasNames[i].Chars(), name) == 0) {
                // The suffix is later read from the target, not from the alias, which need not
                // show one.
                used = aliasTargets[i].Chars();
                e = &FindByName(used);
                break;
            }
        }
    }
    if (e == &nullEntry) return -1;
    int bits = 0;
    const size_t len = std::strlen(used);
    // A name without a suffix leaves the bits 0; the entry's default options are not filled in.
    for (const Suffix& s : kBitOrder)
        if (EndsWith(used, len, s.text)) bits = s.bits;
    return e->id | bits;
}

// The reverse of ParseSolverName for the suffixes: 0x44 gives "RGFS" plus "VEC". Option bits with
// no suffix of their own, such as 0x50, are left out of the name.
const char* wgCalcEngineRegistry::GetSolverName(int id) const
{
    thread_local char buf[128];
    if (id == 0) return "NULL";
    const wgCalcEngineInfo& e = Find(id);
    if (&e == &nullEntry) return "?";
    const char* suffix = "";
    switch (id & wgSOLVER_OPTION_MASK) {
        case 0x10:
            suffix = "TE";
            break;
        case 0x20:
            suffix = "TM";
            break;
        case 0x30:
            suffix = "TEM";
            break;
        case 0x40:
            suffix = "VEC";
            break;
        default:
            break;
    }
    std::snprintf(buf, sizeof buf, "%s%s", e.shortName.Chars(), suffix);
    return buf;
}

void wgCalcEngineRegistry::GetEntries(Array1d<const wgCalcEngineInfo*>& out, bool listedOnly) const
{
    const int n = listedOnly ? nInSolverList : int(entries.size());
    out.alloc(0, n - 1);
    int k = 0;
    for (const wgCalcEngineInfo& e : entries)
        if (!listedOnly || e.inSolverList) out[k++] = &e;
}
