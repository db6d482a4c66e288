#include "zrcore/object/zrsfhandler.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/platform/zrfolders.h"
#include "zrcore/platform/zrprocess.h"

struct SFHandler::Table {
    ItList<SVcacheElt> handles;   // filled in a root only
    ZRString name;                // this handler's name under its parent
    ItList<SFHandler*> children;  // not owned
};

namespace {

const char kPackTag[] = "FILENAME_VER2";
const int kPackTagLen = 13;
const int kMaxPackName = 271;
const size_t kChunk = 10000;

ZRString& cacheDir()
{
    static ZRString dir;
    return dir;
}

// Serialises the making of file paths: the cache directory's creation and
// the file-name counter.
zrSpinLock& pathLock()
{
    static zrSpinLock lock("");
    return lock;
}
long gFileCounter = 0;

typedef List_element<SVcacheElt> Node;

void PutInt32(unsigned char* b, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    b[0] = static_cast<unsigned char>(u);
    b[1] = static_cast<unsigned char>(u >> 8);
    b[2] = static_cast<unsigned char>(u >> 16);
    b[3] = static_cast<unsigned char>(u >> 24);
}

bool WriteInt32(FILE* f, int32_t v)
{
    unsigned char b[4];
    PutInt32(b, v);
    return std::fwrite(b, 1, 4, f) == 4;
}

bool ReadInt32(FILE* f, int32_t& v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

// A length-prefixed name of a pack record; false for a bad length or a
// short read.
bool ReadPackName(FILE* in, std::string& s)
{
    int32_t n;
    if (!ReadInt32(in, n) || n < 0 || n > kMaxPackName) return false;
    s.assign(static_cast<size_t>(n), '\0');
    return n == 0 || std::fread(&s[0], 1, static_cast<size_t>(n), in) == static_cast<size_t>(n);
}

// The guard of a record: CRC-32 (the polynomial of zlib and PNG) of its
// owner, ID, size and body, in a record of its own that follows it.  The
// owner cannot be a node's name, so a reader that does not know the guard
// passes over it as over another project's record.
const char kSumOwner[] = "<record check>";
const char kSumID[] = "crc32";

uint32_t Crc32(uint32_t crc, const void* data, size_t n)
{
    static const struct Table {
        uint32_t t[256];
        Table()
        {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
        }
    } table;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The check of a record's head: owner, ID and size as they are written.
uint32_t HeadCrc(const std::string& owner, const std::string& id, int32_t size)
{
    unsigned char b[4];
    uint32_t c = 0;
    PutInt32(b, int32_t(owner.size()));
    c = Crc32(c, b, 4);
    c = Crc32(c, owner.data(), owner.size());
    PutInt32(b, int32_t(id.size()));
    c = Crc32(c, b, 4);
    c = Crc32(c, id.data(), id.size());
    PutInt32(b, size);
    return Crc32(c, b, 4);
}

bool WriteSumRecord(FILE* out, uint32_t crc)
{
    const int32_t ownLen = int32_t(sizeof kSumOwner - 1), idLen = int32_t(sizeof kSumID - 1);
    return std::fwrite(kPackTag, 1, kPackTagLen, out) == size_t(kPackTagLen) && WriteInt32(out, ownLen) &&
           std::fwrite(kSumOwner, 1, size_t(ownLen), out) == size_t(ownLen) && WriteInt32(out, idLen) &&
           std::fwrite(kSumID, 1, size_t(idLen), out) == size_t(idLen) && WriteInt32(out, 4) &&
           WriteInt32(out, int32_t(crc));
}

// The guard that follows the record just read, when there is one; the pack
// is left behind it, or where it was when none follows.
bool ReadSumRecord(FILE* in, uint32_t& crc)
{
    const long at = std::ftell(in);
    char tag[kPackTagLen];
    std::string owner, id;
    int32_t size = 0, v = 0;
    if (at >= 0 && std::fread(tag, 1, kPackTagLen, in) == size_t(kPackTagLen) &&
        std::memcmp(tag, kPackTag, kPackTagLen) == 0 && ReadPackName(in, owner) && owner == kSumOwner &&
        ReadPackName(in, id) && id == kSumID && ReadInt32(in, size) && size == 4 && ReadInt32(in, v)) {
        crc = uint32_t(v);
        return true;
    }
    if (at >= 0) std::fseek(in, at, SEEK_SET);
    std::clearerr(in);
    return false;
}

// Reads past n bytes of in.
void SkipBytes(FILE* in, long n)
{
    if (std::fseek(in, n, SEEK_CUR) == 0) return;
    char buf[4096];
    while (n > 0) {
        const size_t k = std::fread(buf, 1, n < 4096 ? static_cast<size_t>(n) : 4096, in);
        if (k == 0) return;
        n -= static_cast<long>(k);
    }
}

// Copies a whole file into a new file of the cache directory and puts it in
// place under to.
bool CopyIntoCache(const char* from, const char* to)
{
    FILE* in = zrPlatformOpenNoFollow(from, "rb");
    if (!in) return false;
    std::string tmp;
    FILE* out = zrPlatformCreateTempIn(cacheDir().Chars(), "cpy", tmp);
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buf[kChunk];
    bool ok = true;
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, k, out) != k) {
            ok = false;
            break;
        }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (!zrPlatformSyncClose(out)) ok = false;
    if (ok && zrPlatformReplaceFile(tmp.c_str(), to)) return true;
    zrPlatformRemoveFile(tmp.c_str());
    return false;
}

}  // namespace

// ---------------------------------------------------------------- cache directory

bool SFHandler::InitialiseCacheDir(const char* path)
{
    zrAutoLock guard(pathLock());
    cacheDir() = path ? path : "";
    return true;
}

const ZRString& SFHandler::getCacheDir() { return cacheDir(); }

ZRString SFHandler::UserCacheDir(const char* program)
{
    const std::string base = zrPlatformUserCacheDir(program);
    if (base.empty()) return ZRString("");
    const std::string dir = base + "/zrcache";
    return ZRString(dir.c_str(), static_cast<int>(dir.size()));
}

ZRString SFHandler::EncodeFileName(const char* prefix, const char* id)
{
    std::string raw = std::string(prefix ? prefix : "") + "@" + (id ? id : "");
    std::string name;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : raw) {
        if (c == '/') c = '@';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '@' || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    // One component of the cache directory, and never a way out of it.
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos)
        return ZRString("");
    return ZRString(name.c_str(), static_cast<int>(name.size()));
}

const char* SFHandler::MakePath(SVcacheElt& elt, const char* prefix)
{
    zrAutoLock guard(pathLock());
    const ZRString& dir = cacheDir();
    std::string why;
    if (dir.Empty() || !zrPlatformEnsurePrivateDir(dir.Chars(), &why)) {
        if (!dir.Empty()) wlprintf("could not create cache directory \"%s\"", dir.Chars());
        return "";
    }
    if (!elt.path.Empty()) return elt.path.Chars();
    const ZRString name = EncodeFileName(prefix, elt.id.Chars());
    if (name.Empty()) return "";
    std::string base = std::string(dir.Chars());
    if (base.empty() || base.back() != '/') base += '/';
    base += name.Chars();
    // Other instances of the program share the cache directory: the
    // process id keeps their names apart (a name merely free when looked
    // at could be taken by another instance before this one writes it).
    base += "~" + std::to_string(zrPlatformProcessId()) + "-";
    std::string path;
    do {
        ++gFileCounter;
        path = base + std::to_string(gFileCounter);
    } while (zrPlatformNameTaken(path.c_str()));
    elt.path = ZRString(path.c_str(), static_cast<int>(path.size()));
    return elt.path.Chars();
}

// ---------------------------------------------------------------- the handler

SFHandler::SFHandler() : mLock(""), mParent(nullptr), mTable(new Table) {}

SFHandler::~SFHandler()
{
    if (mParent) {
        mParent->ReleaseChild(*this);
    } else {
        DeleteAll();
    }
    // Children are not owned; they become roots rather than point at us.
    for (ListIter<SFHandler*> it = mTable->children.first(); !it.at_end(); ++it)
        if (*it && (*it)->mParent == this) {
            (*it)->mParent = nullptr;
            (*it)->mTable->name = "";
        }
    delete mTable;
}

SFHandler* SFHandler::getRoot()
{
    SFHandler* h = this;
    while (h->mParent) h = h->mParent;
    return h;
}

const ItList<SVcacheElt>& SFHandler::getHandles() const
{
    const SFHandler* h = this;
    while (h->mParent) h = h->mParent;
    return h->mTable->handles;
}

ZRString SFHandler::getFullID(const char* key) const
{
    ZRString text("");
    if (mParent) text = mParent->getFullID(mTable->name.Chars());
    if (key) {
        if (text.Empty())
            text = key;
        else {
            text += "@";
            text += key;
        }
    }
    return text;
}

void SFHandler::AppendCacheElt(const SVcacheElt& elt)
{
    zrAutoLock guard(mLock);
    mTable->handles.append(elt);
}

bool SFHandler::Selects(const SVcacheElt& elt, const ZRString& full, bool withKey) const
{
    if (withKey) return std::strcmp(elt.id.Chars(), full.Chars()) == 0;
    if (full.Empty())  // a root: the handles registered at the root itself
        return std::strchr(elt.id.Chars(), '@') == nullptr;
    // This handler's handles and those of the handlers below it.
    const size_t n = full.Length();
    return std::strncmp(elt.id.Chars(), full.Chars(), n) == 0 && elt.id.Chars()[n] == '@';
}

const char* SFHandler::RegisterSFHandle(const char* key)
{
    const ZRString full = getFullID(key);
    SFHandler* root = getRoot();
    zrAutoLock guard(root->mLock);
    for (Node* e = root->mTable->handles.first_element(); e; e = e->next)
        if (std::strcmp(e->value.id.Chars(), full.Chars()) == 0) {
            e->value.used = 1;
            return MakePath(e->value, mPrefix.Chars());
        }
    SVcacheElt elt;
    elt.used = 1;
    elt.id = full;
    root->AppendCacheElt(elt);
    return MakePath(root->mTable->handles.last_cpt(), mPrefix.Chars());
}

void SFHandler::ReleaseSFHandle(const char* key)
{
    const ZRString full = getFullID(key);
    SFHandler* root = getRoot();
    zrAutoLock guard(root->mLock);
    for (Node* e = root->mTable->handles.first_element(); e; e = e->next)
        if (Selects(e->value, full, key != nullptr)) {
            e->value.used = 0;
            if (key) return;
        }
}

void SFHandler::DeleteSFHandle(const char* key)
{
    const ZRString full = getFullID(key);
    SFHandler* root = getRoot();
    zrAutoLock guard(root->mLock);
    ItList<SVcacheElt>& list = root->mTable->handles;
    for (ListIter<SVcacheElt> it = list.first(); !it.at_end();) {
        if (!it->path.Empty() && Selects(*it, full, key != nullptr)) {
            zrPlatformRemoveFile(it->path.Chars());
            it = list.erase(it);
            if (key) return;
        } else {
            ++it;
        }
    }
}

void SFHandler::DeleteAll()
{
    if (mParent) {
        ZRCODEERROR("SFHandler::DeleteAll");
        return;
    }
    zrAutoLock guard(mLock);
    ItList<SVcacheElt>& list = mTable->handles;
    while (list.size() > 0) {
        ListIter<SVcacheElt> it = list.first();
        if (!it->path.Empty()) zrPlatformRemoveFile(it->path.Chars());
        list.erase(it);
    }
}

void SFHandler::RegisterChild(SFHandler& child, const char* name)
{
    // A child has one parent: one registered elsewhere is released there
    // first, or the old parent would keep it in its list after it is gone.
    if (child.mParent && child.mParent != this) child.mParent->ReleaseChild(child);
    zrAutoLock guard(mLock);
    child.mParent = this;
    child.mTable->name = name ? name : "";
    ItList<SFHandler*>& kids = mTable->children;
    for (ListIter<SFHandler*> it = kids.first(); !it.at_end(); ++it)
        if (*it == &child) return;  // registered again: listed once
    kids.append(&child);
}

void SFHandler::ReleaseChild(SFHandler& child)
{
    zrAutoLock guard(mLock);
    if (child.mParent != this) return;
    {
        zrAutoLock childGuard(child.mLock);
        const ZRString full = child.getFullID(nullptr);
        SFHandler* root = getRoot();
        zrAutoLock rootGuard(root->mLock);
        for (Node* e = root->mTable->handles.first_element(); e; e = e->next)
            if (Selects(e->value, full, false)) e->value.used = 0;
        child.mParent = nullptr;
        child.mTable->name = "";
    }
    ItList<SFHandler*>& kids = mTable->children;
    for (ListIter<SFHandler*> it = kids.first(); !it.at_end(); ++it)
        if (*it == &child) {
            kids.erase(it);
            break;
        }
}

// ---------------------------------------------------------------- the project state pack

void SFHandler::StoreSFiles(FILE* out, const char* owner)
{
    if (mParent) {
        ZRCODEERROR("SFHandler::StoreSFiles");
        return;
    }
    if (!out) return;
    const char* own = owner ? owner : "";
    const int32_t ownLen = static_cast<int32_t>(std::strlen(own));
    if (ownLen > kMaxPackName)  // no reader would accept the records
        return;
    zrAutoLock guard(mLock);
    bool ok = true;
    for (Node* e = mTable->handles.first_element(); e && ok; e = e->next) {
        const SVcacheElt& r = e->value;
        if (!r.used || r.path.Empty()) continue;
        const int32_t idLen = static_cast<int32_t>(r.id.Length());
        if (idLen > kMaxPackName) continue;
        FILE* in = zrPlatformOpenNoFollow(r.path.Chars(), "rb");
        if (!in) continue;
        long size = -1;
        if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
        if (size < 0 || size > INT32_MAX || std::fseek(in, 0, SEEK_SET) != 0) {
            std::fclose(in);
            continue;
        }
        ok = std::fwrite(kPackTag, 1, kPackTagLen, out) == static_cast<size_t>(kPackTagLen) &&
             WriteInt32(out, ownLen) &&
             std::fwrite(own, 1, static_cast<size_t>(ownLen), out) == static_cast<size_t>(ownLen) &&
             WriteInt32(out, idLen) &&
             std::fwrite(r.id.Chars(), 1, static_cast<size_t>(idLen), out) == static_cast<size_t>(idLen) &&
             WriteInt32(out, static_cast<int32_t>(size));
        uint32_t crc = HeadCrc(own, std::string(r.id.Chars(), size_t(idLen)), int32_t(size));
        char buf[kChunk];
        long left = size;
        while (ok && left > 0) {
            const size_t want = left < static_cast<long>(kChunk) ? static_cast<size_t>(left) : kChunk;
            const size_t k = std::fread(buf, 1, want, in);
            if (k == 0) break;
            ok = std::fwrite(buf, 1, k, out) == k;
            crc = Crc32(crc, buf, k);
            left -= static_cast<long>(k);
        }
        std::fclose(in);
        if (ok && left > 0) {
            // The file shrank while it was packed: the record would swallow
            // the next one.
            zrerr().set("state file \"%s\" changed while the project was saved\n", r.path.Chars());
            return;
        }
        ok = ok && WriteSumRecord(out, crc);
    }
    if (!ok) zrerr().set("could not write the project state file\n");
}

namespace {

// Node names cannot hold "<" or ">": no handler owns this name.
const char kStampOwner[] = "<project text>";
const char kStampID[] = "stamp";

}  // namespace

bool SFHandler::WritePackStamp(FILE* out, const char* stamp)
{
    const std::string s = stamp ? stamp : "";
    if (!out || s.empty() || s.size() > size_t(kMaxPackName)) return false;
    const int32_t ownLen = int32_t(sizeof kStampOwner - 1);
    const int32_t idLen = int32_t(sizeof kStampID - 1);
    // The stamp's own check marks the pack as one in which every record
    // carries its check.
    const uint32_t crc = Crc32(HeadCrc(kStampOwner, kStampID, int32_t(s.size())), s.data(), s.size());
    return std::fwrite(kPackTag, 1, kPackTagLen, out) == size_t(kPackTagLen) && WriteInt32(out, ownLen) &&
           std::fwrite(kStampOwner, 1, size_t(ownLen), out) == size_t(ownLen) && WriteInt32(out, idLen) &&
           std::fwrite(kStampID, 1, size_t(idLen), out) == size_t(idLen) && WriteInt32(out, int32_t(s.size())) &&
           std::fwrite(s.data(), 1, s.size(), out) == s.size() && WriteSumRecord(out, crc);
}

namespace {

std::set<std::string>& uncheckedPaths()
{
    static std::set<std::string> paths;
    return paths;
}
zrSpinLock& uncheckedLock()
{
    static zrSpinLock lock("");
    return lock;
}
void MarkUnchecked(const std::string& path, bool unchecked)
{
    zrAutoLock guard(uncheckedLock());
    if (unchecked)
        uncheckedPaths().insert(path);
    else
        uncheckedPaths().erase(path);
}
thread_local bool tLoadingUnchecked = false;

}  // namespace

bool SFHandler::IsFromUncheckedPack(const char* path)
{
    if (!path || !*path) return false;
    zrAutoLock guard(uncheckedLock());
    return uncheckedPaths().count(path) != 0;
}

bool zrLoadingUncheckedState() { return tLoadingUnchecked; }

zrUncheckedStateScope::zrUncheckedStateScope(bool unchecked) : mWas(tLoadingUnchecked)
{
    tLoadingUnchecked = unchecked;
}

zrUncheckedStateScope::~zrUncheckedStateScope() { tLoadingUnchecked = mWas; }

bool SFHandler::PackHasChecks(FILE* in)
{
    if (!in) return false;
    std::rewind(in);
    bool checks = false;
    for (;;) {
        char tag[kPackTagLen];
        std::string owner, id;
        int32_t size = 0;
        if (std::fread(tag, 1, kPackTagLen, in) != size_t(kPackTagLen) ||
            std::memcmp(tag, kPackTag, kPackTagLen) != 0 || !ReadPackName(in, owner) || !ReadPackName(in, id) ||
            !ReadInt32(in, size) || size <= 0)
            break;
        // Any check marks the pack; the stamp's own check keeps the mark of
        // a pack whose only record lost its check.
        if (owner == kSumOwner) {
            checks = true;
            break;
        }
        SkipBytes(in, size);
    }
    std::rewind(in);
    std::clearerr(in);
    return checks;
}

bool SFHandler::ReadPackStamp(FILE* in, std::string& stamp)
{
    stamp.clear();
    if (!in) return false;
    std::rewind(in);
    char tag[kPackTagLen];
    std::string owner, id;
    int32_t size = 0;
    bool ok = std::fread(tag, 1, kPackTagLen, in) == size_t(kPackTagLen) &&
              std::memcmp(tag, kPackTag, kPackTagLen) == 0 && ReadPackName(in, owner) && ReadPackName(in, id) &&
              ReadInt32(in, size) && owner == kStampOwner && id == kStampID && size > 0 && size <= kMaxPackName;
    if (ok) {
        stamp.assign(size_t(size), '\0');
        ok = std::fread(&stamp[0], 1, size_t(size), in) == size_t(size);
    }
    std::rewind(in);
    if (!ok) stamp.clear();
    return ok;
}

void SFHandler::ExtractSFiles(FILE* in, const char* owner)
{
    if (mParent) {
        ZRCODEERROR("SFHandler::ExtractSFiles");
        return;
    }
    DeleteAll();
    mPrefix = owner ? owner : "";
    if (!in) return;
    // In a pack of the current format every record carries its check; in an
    // older one none does, and its states are marked for their loaders.
    const bool checked = PackHasChecks(in);
    std::rewind(in);
    const std::string own = owner ? owner : "";
    for (;;) {
        char tag[kPackTagLen];
        const size_t got = std::fread(tag, 1, kPackTagLen, in);
        if (got == 0 && std::feof(in)) return;
        if (got != static_cast<size_t>(kPackTagLen) || std::memcmp(tag, kPackTag, kPackTagLen) != 0) {
            wlprintf("***WARNING*** invalid project state file\n");
            return;
        }
        std::string recOwner, id;
        int32_t size;
        if (!ReadPackName(in, recOwner) || !ReadPackName(in, id) || !ReadInt32(in, size) || size <= 0) return;

        if (recOwner != own) {
            // Another node's record, or the guard of one (a guard without its
            // record is passed over like any other).
            SkipBytes(in, size);
        } else {
            SVcacheElt elt;
            elt.used = 1;
            elt.id = ZRString(id.c_str(), static_cast<int>(id.size()));
            AppendCacheElt(elt);
            SVcacheElt& rec = mTable->handles.last_cpt();
            const std::string path = MakePath(rec, mPrefix.Chars());
            std::string tmp;
            FILE* out = nullptr;
            if (path.empty()) {
                // No cache directory, or an ID that names no safe file.
                SkipBytes(in, size);
            } else if (!(out = zrPlatformCreateTempIn(cacheDir().Chars(), "cat", tmp))) {
                wlprintf("***WARNING*** could not create temp file");
                wlprintf("State not loaded\n");
                SkipBytes(in, size);
            } else {
                char buf[kChunk];
                long left = size;
                bool ok = true;
                uint32_t crc = HeadCrc(recOwner, id, size);
                while (left > 0 && !zrerr()) {
                    const size_t want = left < static_cast<long>(kChunk) ? static_cast<size_t>(left) : kChunk;
                    const size_t k = std::fread(buf, 1, want, in);
                    if (k != want) {
                        wlprintf("unexpected end of file\n");
                        std::fclose(out);
                        zrPlatformRemoveFile(tmp.c_str());
                        return;  // nothing follows a cut record
                    }
                    if (std::fwrite(buf, 1, k, out) != k) ok = false;
                    crc = Crc32(crc, buf, k);
                    left -= static_cast<long>(k);
                }
                if (!zrPlatformSyncClose(out)) ok = false;
                // A record that fails its check, or lacks it in a pack of the
                // current format, is not believed: its state is left out, and
                // its object computes it again when asked.  A pack of an
                // older program has no checks and is taken as it is.
                uint32_t want = 0;
                const bool hasSum = ok && left == 0 && ReadSumRecord(in, want);
                if (ok && left == 0 && (hasSum ? want != crc : checked)) {
                    wlprintf("***WARNING*** damaged record \"%s\" in the project state file dropped: it is computed "
                             "again when needed\n",
                             id.c_str());
                    zrPlatformRemoveFile(tmp.c_str());
                    rec.path = "";
                } else if (!ok || left > 0) {
                    if (!ok) wlprintf("***WARNING*** could not open temp file \n%s\n", tmp.c_str());
                    wlprintf("State not loaded\n");
                    zrPlatformRemoveFile(tmp.c_str());
                } else if (!zrPlatformReplaceFile(tmp.c_str(), path.c_str())) {
                    wlprintf("***WARNING*** could not rename temp file \n%s\nto\n%s\n", tmp.c_str(), path.c_str());
                    zrPlatformRemoveFile(tmp.c_str());
                } else {
                    MarkUnchecked(path, !checked);
                }
            }
        }
        if (zrerr()) return;
    }
}

// ---------------------------------------------------------------- copies

SFHandler& SFHandler::operator=(const SFHandler& other)
{
    if (mParent) {
        ZRCODEERROR("SFHandler::Copy");
        return *this;
    }
    if (this == &other) return *this;
    DeleteAll();
    SFHandler* src = const_cast<SFHandler*>(&other);
    while (src->mParent) src = src->mParent;
    zrAutoLock guard(mLock);
    zrAutoLock otherGuard(src->mLock);
    for (Node* e = src->mTable->handles.first_element(); e; e = e->next) {
        SVcacheElt copy = e->value;
        copy.path = "";
        mTable->handles.append(copy);
        if (e->value.path.Empty()) continue;
        SVcacheElt& rec = mTable->handles.last_cpt();
        const char* path = MakePath(rec, mPrefix.Chars());
        if (*path && !CopyIntoCache(e->value.path.Chars(), path)) rec.path = "";  // no file: an update evaluates
    }
    return *this;
}
