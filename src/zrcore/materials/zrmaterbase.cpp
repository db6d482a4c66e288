// Material database files: loading, INCLUDE, data blocks, the registry of
// loaded files and reloading in place.
#include "zrcore/materials/zrmaterbase.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrlock.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/materials/zrmaterial.h"

// Turns material text files into shared in-memory databases and rereads them when the file on disk
// changes. LoadMaterbase resolves a path to a canonical key, looks it up in gRegistry, and runs a
// MaterbaseLoader for a new or altered file. The loader parses into its own staging lists,
// following INCLUDE lines recursively, and Commit then moves the result into the Materbase under
// its content lock. Failures are recorded in zrerr(), which is tested between items so that a read
// ends soon after one is set. A material factory must be installed with setNewMaterFn before the
// first load, since Load refuses to read without it.
char materbaseDir[264] = "";

namespace {

const char* kSignature = "<materbase(2.21)>";
const int kItemLine = 900;     // item lines: at most 899 characters
const int kHeaderLine = 1999;  // material header lines: at most 1998
const int kBlockHeader = 101;  // data block header lines: at most 99
const int kMaxBlockText = 99999;
const int kMaxWord = 99;
// Longest path accepted (the system's own limit) and largest file read: a
// database of 50 materials and 20 data blocks is far below it.
const size_t kMaxPath = 4095;
const long long kMaxFileBytes = 64LL << 20;
// Files open at once through INCLUDE lines: each holds a file and a few KB
// of stack, and a chain of them is read recursively.
const size_t kMaxIncludeDepth = 64;

// Creates the object for a name that the current read has not met yet. The objects are released
// with delete, so the function must allocate them with new.
Materbase::NewMaterFn gNewMaterFn = nullptr;
// Held for the whole of LoadMaterbase, so that lookup, parsing, commit and the entry of a new
// database form one step. The registry's own lock covers single table operations and is taken
// while this one is held.
zrSpinLock gLoadLock("loadMaterbaseLock");

// File time in nanoseconds (0 when there is no such file): whole seconds
// would miss a change made within the second of the last load.
int64_t FileTimeNs(const char* path)
{
    std::error_code ec;
    // The form with an error code does not throw for a missing file, which callers expect to see
    // as 0.
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return 0;
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// One line (without line end or carriage return) of at most size - 1
// characters; sets *tooLong and consumes the rest when it is longer.
bool ReadLine(FILE* f, char* buf, int size, bool* tooLong)
{
    if (tooLong) *tooLong = false;
    if (!std::fgets(buf, size, f)) {
        buf[0] = '\0';
        return false;
    }
    size_t n = std::strlen(buf);
    // A full buffer without a newline means that the line goes on, unless the file ended there: a
    // last line without a line end is complete. With size 2000, fgets reads up to 1999 characters,
    // so 1998 characters and their newline still fit.
    if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
        if (tooLong) {
            *tooLong = true;
            int c;
            while ((c = std::getc(f)) != EOF && c != '\n') {}
        }
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return true;
}

// First word of s (at most size - 1 characters) into w; returns the rest.
const char* Word(const char* s, char* w, int size)
{
    while (*s == ' ' || *s == '\t') ++s;
    int n = 0;
    while (*s && *s != ' ' && *s != '\t') {
        // Characters past the limit are dropped but still consumed, so the returned pointer stands
        // after the whole word and not in its middle.
        if (n < size - 1) w[n++] = *s;
        ++s;
    }
    w[n] = '\0';
    return s;
}

// One word from the stream (blank space and comments already skipped).
bool StreamWord(FILE* f, char* w, int size)
{
    int n = 0, c;
    while ((c = std::getc(f)) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        // The character just read is lost and the rest of the word stays in the stream, so a
        // caller must give up on false. The first part is kept in w for the error message.
        if (n >= size - 1) {
            w[n] = '\0';
            return false;
        }
        w[n++] = static_cast<char>(c);
    }
    // The blank or line end goes back into the stream, so that the next skip still sees where the
    // line ends.
    if (c != EOF) std::ungetc(c, f);
    w[n] = '\0';
    return true;
}

}  // namespace

// ---- the registry of loaded databases ---------------------------------------------
struct MaterbaseRegistry {
    // The first count entries are in use, without gaps; the slots above them are null.
    int count = 0;
    Materbase* entries[ZR_MATERBASE_MAXFILES] = {};
    zrSpinLock lock{"materbaseTableLock"};

    void Add(Materbase* db)
    {
        zrAutoLock guard(lock);
        // A full table would leave the database unregistered. LoadMaterbase therefore tests
        // Count() before it constructs one.
        if (count < ZR_MATERBASE_MAXFILES) entries[count++] = db;
    }
    void Remove(Materbase* db)
    {
        zrAutoLock guard(lock);
        for (int i = 0; i < count; ++i)
            if (entries[i] == db) {
                // Closing the gap keeps the entries dense: removing B from A, B, C leaves A, C,
                // and the freed last slot is cleared.
                for (int j = i; j + 1 < count; ++j) entries[j] = entries[j + 1];
                entries[--count] = nullptr;
                return;
            }
    }
    // The pointer returned carries no reference of its own; LoadMaterbase calls Ref on it before
    // handing it out.
    Materbase* Find(const char* key)
    {
        zrAutoLock guard(lock);
        for (int i = 0; i < count; ++i)
            if (entries[i]->fileName == key) return entries[i];
        return nullptr;
    }
    int Count()
    {
        zrAutoLock guard(lock);
        return count;
    }
    // Frees every database still loaded when the library goes.
    ~MaterbaseRegistry()
    {
        while (count > 0) delete entries[count - 1];
    }
};

// The destructor's loop ends because ~Materbase calls Remove, which lowers count. Remove takes the
// registry lock, so the loop runs without holding it.
static MaterbaseRegistry gRegistry;

// ---- Materbase ------------------------------------------------------------------------
Materbase::Materbase() : numMaters(0), numDataBlocks(0), refCount(0), modTime(0)
{
    std::memset(maters, 0, sizeof maters);
    std::memset(dataBlocks, 0, sizeof dataBlocks);
    gRegistry.Add(this);
}

Materbase::~Materbase()
{
    // Materials and block texts go with the database, so pointers from MaterHandle and
    // DataBlockHandle end with the last reference.
    for (int i = 0; i < numMaters; ++i) delete maters[i];
    for (int i = 0; i < numDataBlocks; ++i) delete[] dataBlocks[i];
    gRegistry.Remove(this);
}

void Materbase::setNewMaterFn(NewMaterFn fn) { gNewMaterFn = fn; }
Materbase::NewMaterFn Materbase::getNewMaterFn() { return gNewMaterFn; }

void Materbase::Ref() { __atomic_add_fetch(&refCount, 1, __ATOMIC_ACQ_REL); }

void Materbase::UnRef()
{
    // A new database has count 0 and gets its first reference from LoadMaterbase. The value
    // returned by the atomic subtraction decides, not a second read of refCount, which another
    // thread could have changed in between.
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) <= 0) delete this;
}

// A file that has gone reads as time 0, so it differs from the time of a successful load and
// counts as changed.
bool Materbase::HasFileChanged() const { return FileTimeNs(fileName.c_str()) != modTime; }

MaterB* Materbase::MaterHandle(const char* name, bool report)
{
    char part[kMaxWord + 1];
    const char* s = name ? name : "";
    while (*s == ' ' || *s == '\t') ++s;
    int n = 0;
    // Composition arguments are not part of the name: "Si(0.3)" is looked up as "Si".
    while (s[n] && s[n] != '(' && n < kMaxWord) {
        part[n] = s[n];
        ++n;
    }
    part[n] = '\0';
    if (n > 0)
        for (int i = 0; i < numMaters; ++i)
            if (std::strcmp(maters[i]->name, part) == 0) return maters[i];
    if (report) zrerr().set(" Error:\n Material \"%s\" not found in\n database \"%s\" ", part, fileName.c_str());
    return nullptr;
}

const char* Materbase::DataBlockHandle(const char* type, const char* name, bool report)
{
    // The limits follow from the 55-character fields scanned below: the type gains two brackets,
    // 53 + 2 = 55.
    if (!type || !name || std::strlen(type) > 53 || std::strlen(name) > 55) return nullptr;
    const std::string sig = std::string("<") + type + ">";
    for (int i = 0; i < numDataBlocks; ++i) {
        char w1[56] = "", w2[56] = "";
        // A stored text starts with the rest of its header line, so its first two words are the
        // bracketed type and the name. Each buffer has 56 bytes, one more than the scan width, for
        // the terminator.
        std::sscanf(dataBlocks[i], "%55s %55s", w1, w2);
        const size_t l = std::strlen(w1);
        if (l < 2 || w1[0] != '<' || w1[l - 1] != '>') {
            if (report) zrerr().set("Datablock type signature \"%s\" has incorrect format", w1);
            return nullptr;
        }
        // When two blocks share type and name, the one earlier in the file is returned. The result
        // is the stored text itself, not a copy.
        if (sig == w1 && std::strcmp(name, w2) == 0) return dataBlocks[i];
    }
    return nullptr;
}

// ---- reading a file -------------------------------------------------------------------------
// A file is read completely into a staging area; only a successful read is
// moved into the live database.
struct MaterbaseLoader {
    Materbase* db;                // the live database
    // Owned here until Commit takes an entry over and leaves null in its place. The destructor
    // deletes what remains, so an abandoned read frees its materials.
    std::vector<MaterB*> maters;  // staged definitions, file order
    std::vector<std::string> blocks;
    // Used as a stack: a path is pushed once its file is open and popped when it is closed. A file
    // may thus be included twice in sequence, but not from within itself.
    std::vector<std::string> loading;  // files being read (INCLUDE chain)

    explicit MaterbaseLoader(Materbase* d) : db(d) {}
    ~MaterbaseLoader()
    {
        for (MaterB* m : maters) delete m;
    }

    MaterB* Staged(const char* name)
    {
        for (MaterB* m : maters)
            if (std::strcmp(m->name, name) == 0) return m;
        return nullptr;
    }

    bool Load(const std::string& path);
    bool ReadMaterBlock(FILE* f);
    bool ReadDataBlock(FILE* f);
    void Commit(const char* key, int64_t time);
};

bool MaterbaseLoader::Load(const std::string& given)
{
    // Compared in canonical form, so that a cycle through "./" or a
    // symbolic link is still recognised.
    std::error_code ec;
    std::string path = std::filesystem::weakly_canonical(given, ec).string();
    // If the path cannot be resolved it is used as given, and the open below reports the trouble.
    if (ec || path.empty()) path = given;
    if (!gNewMaterFn) {
        ZRCODEERROR("Materbase::Load: no material factory installed (Materbase::setNewMaterFn)");
        return false;
    }
    if (zrerr()) return false;
    for (const std::string& p : loading)
        if (p == path) {
            zrerr().set("File %s includes itself (cyclic INCLUDE)\n", path.c_str());
            return false;
        }
    if (loading.size() >= kMaxIncludeDepth) {
        zrerr().set("File %s is included more than %d files deep (INCLUDE nested too deep)\n", path.c_str(),
                    int(kMaxIncludeDepth));
        return false;
    }
    // Only regular files of a sane size: a device or a pipe named in an
    // INCLUDE line would otherwise be read for ever.
    struct stat st;
    // Tested before opening, because opening a pipe that has no writer can block.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        zrerr().set(ZRERR_OPENFILE, "File %s is not a regular file\n", path.c_str());
        return false;
    }
    FILE* f = efopen(path.c_str(), "r");
    if (!f) return false;
    // Tested again on the open file, since the path may name something else by now. A file of
    // exactly 64 MiB passes; one byte more is refused.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        zrerr().set(ZRERR_OPENFILE,
                    S_ISREG(st.st_mode) ? "File %s is larger than %lld bytes\n" : "File %s is not a regular file\n",
                    path.c_str(), kMaxFileBytes);
        std::fclose(f);
        return false;
    }
    loading.push_back(path);
    const std::string dir = static_cast<const char*>(sPathOnly(ZRString(path.c_str())));
    bool ok = true;
    getcl(f);
    if (checksig(f, kSignature, path.c_str()) != 0) ok = false;
    while (ok) {
        if (getcl(f) == EOF) break;
        // The block readers parse their own header line, with their own length limits, so the
        // position is kept to return to.
        const long at = std::ftell(f);
        char line[kItemLine];
        ReadLine(f, line, kItemLine, nullptr);
        char w[32];
        const char* rest = Word(line, w, sizeof w);
        // A line that starts with none of the three keywords is skipped without an error.
        if (strcasecmp(w, "BEGIN") == 0) {
            std::fseek(f, at, SEEK_SET);
            ok = ReadMaterBlock(f);
        } else if (strcasecmp(w, "BEGIN_DATABLOCK") == 0) {
            std::fseek(f, at, SEEK_SET);
            ok = ReadDataBlock(f);
        } else if (strcasecmp(w, "INCLUDE") == 0) {
            char inc[kItemLine];
            Word(rest, inc, sizeof inc);
            const ZRString full =
                sIsAbsolutePath(ZRString(inc)) ? ZRString(inc) : sFullPath(ZRString(inc), ZRString(dir.c_str()));
            // The included file fills the same staging lists, so its materials can serve as bases
            // for definitions after the INCLUDE line. Relative names start from the folder of the
            // including file, not from the current one.
            ok = Load(std::string(static_cast<const char*>(full)));
            if (!ok && zrerr().getErrNoRef() == ZRERR_OPENFILE)
                zrerr().set("- referenced in line: \"INCLUDE %s\"", inc);
        }
        if (ok && zrerr()) ok = false;
    }
    std::fclose(f);
    loading.pop_back();
    if (!ok) zrerr().set("\nFailed to load material file: %s\n", path.c_str());
    return ok;
}

bool MaterbaseLoader::ReadMaterBlock(FILE* f)
{
    char header[kHeaderLine + 1];
    bool tooLong = false;
    ReadLine(f, header, sizeof header, &tooLong);
    if (tooLong) {
        zrerr().set("%.60s... \r\n:syntax error, header line longer than %d characters", header, kHeaderLine - 1);
        return false;
    }
    getcl(f);
    // The name: after BEGIN and its blanks, up to "<", cut at "(" and blank.
    const char* s = header;
    while (*s == ' ' || *s == '\t') ++s;
    // Load has already matched the first word, so its five letters are skipped without a test.
    s += 5;  // BEGIN
    while (*s == ' ' || *s == '\t') ++s;
    const char* lt = std::strchr(s, '<');
    std::string nm(s, lt ? static_cast<size_t>(lt - s) : std::strlen(s));
    // For "BEGIN AlGaAs(x) << GaAs" the text before "<" is "AlGaAs(x) " and the cut leaves
    // "AlGaAs".
    const size_t cut = nm.find_first_of("( \t");
    if (cut != std::string::npos) nm.resize(cut);
    if (nm.empty()) {
        zrerr().set("%s \r\n:syntax error, name() not found", header);
        return false;
    }
    if (nm.size() > kMaxWord) {
        zrerr().set("%s \r\n:syntax error, name longer than %d characters", header, kMaxWord);
        return false;
    }
    MaterB* m = Staged(nm.c_str());
    const bool isNew = m == nullptr;
    if (m) {
        // A name defined twice in one read starts again from defaults in the same object, so
        // staged names stay unique and the later definition wins.
        m->Init();
    } else {
        // Live materials that this read does not define stay in the
        // database, so they count against the limit too.
        int total = db->numMaters + 1;
        // The total is the number of names after Commit: the live ones, the staged ones that are
        // not live, and this one unless it is live. With 48 live, 1 staged newcomer and another
        // new name it is 50, which still fits. Commit relies on this count and does not test the
        // array bound itself.
        for (MaterB* sm : maters)
            if (!db->MaterHandle(sm->name, false)) ++total;
        if (db->MaterHandle(nm.c_str(), false)) --total;
        if (total > ZR_MATERBASE_MAXMATERS) {
            zrerr().set("Too many materials in one database (max %d)", ZR_MATERBASE_MAXMATERS);
            return false;
        }
        m = gNewMaterFn(nm.c_str());
        if (!m) {
            zrerr().set("Could not create material \"%s\"\n", nm.c_str());
            return false;
        }
        // A redefinition of a live material starts from it and its defaults,
        // as a reset in place would.
        if (MaterB* live = db->MaterHandle(nm.c_str(), false)) {
            // CopyAll brings over the members that Init leaves alone, such as constantEg and
            // spline; Init then resets the others.
            m->CopyAll(*live);
            m->Init();
        }
        m->database = db;
    }
    if (lt) {
        const char* p = lt;
        std::string op, operand;
        while (*p && *p != ' ' && *p != '\t' && !std::isalpha(static_cast<unsigned char>(*p)) && *p != '_') op += *p++;
        while (*p == ' ' || *p == '\t') ++p;
        while (*p && *p != ' ' && *p != '\t') operand += *p++;
        if (!operand.empty() && op.compare(0, 2, "//") != 0) {
            if (op != "<<") {
                zrerr().set("%s :syntax error, extra characters after name()", op.c_str());
                if (isNew) delete m;
                return false;
            }
            // Bases are sought among the definitions staged so far, so a base has to come earlier
            // in the file or in a file included above.
            if (MaterB* base = Staged(operand.c_str())) {
                if (base != m) {
                    // Copy also takes the name, so the material's own name is saved and put back
                    // around it.
                    char keep[sizeof m->name];
                    std::memcpy(keep, m->name, sizeof keep);
                    // Copy, unlike CopyAll, leaves out thermal expansion, Poisson ratio and
                    // Young's modulus, so a derived material does not inherit these.
                    m->Copy(*base);
                    std::memcpy(m->name, keep, sizeof keep);
                }
            }
        }
    }
    m->skipRestOfLine = true;
    bool ok = true;
    for (;;) {
        if (getcl(f) == EOF) {
            // ok stays true here: the material still goes to the staging list, which frees it, and
            // the recorded error turns the result into false.
            zrerr().set("Error in material \"%s\"\nUnexpected end-of-file", m->name);
            break;
        }
        char word[kMaxWord + 1];
        if (!StreamWord(f, word, sizeof word)) {
            zrerr().set("Error in material \"%s\"\nword \"%s...\" longer than %d characters", m->name, word, kMaxWord);
            ok = false;
            break;
        }
        if (strcasecmp(word, "END") == 0) break;
        if (!m->ReadDef(word, f)) {
            // A reason recorded by ReadDef is more exact than this general one and is kept.
            if (!zrerr()) zrerr().set("Error in material \"%s\"\nunrecognised parameter name \"%s\" ", m->name, word);
            ok = false;
            break;
        }
        if (m->skipRestOfLine)
            getnlc(f);
        else
            getcl(f);
    }
    if (!ok) {
        // A new material is in no list yet and would be lost. A redefined one belongs to the
        // staging list and is freed with it.
        if (isNew) delete m;
        return false;
    }
    if (isNew) maters.push_back(m);
    return !zrerr();
}

bool MaterbaseLoader::ReadDataBlock(FILE* f)
{
    char header[kBlockHeader + 1];
    bool tooLong = false;
    ReadLine(f, header, sizeof header, &tooLong);
    getcl(f);
    char w0[32], sig[kBlockHeader], nm[kBlockHeader];
    const char* rest = Word(header, w0, sizeof w0);
    // The stored text begins just after the keyword, because DataBlockHandle scans type and name
    // from its start.
    const char* after = rest;
    rest = Word(rest, sig, sizeof sig);
    Word(rest, nm, sizeof nm);
    const size_t sl = std::strlen(sig);
    if (tooLong || sl < 3 || sig[0] != '<' || sig[sl - 1] != '>' || !nm[0]) {
        zrerr().set("%s \r\n:syntax error, incorrect format", header);
        return false;
    }
    if (static_cast<int>(blocks.size()) >= ZR_MATERBASE_MAXBLOCKS) {
        zrerr().set("Too many data blocks in one database (max %d)", ZR_MATERBASE_MAXBLOCKS);
        return false;
    }
    std::string text = std::string(after) + "\n";
    for (;;) {
        if (getcl(f) == EOF) {
            zrerr().set("Error in datablock. Unexpected end-of-file after line %s", header);
            break;
        }
        char word[kMaxWord + 1];
        if (!StreamWord(f, word, sizeof word)) {
            zrerr().set("Error in datablock \"%s\": word longer than %d characters", nm, kMaxWord);
            return false;
        }
        if (strcasecmp(word, "END_DATABLOCK") == 0) break;
        if (zrerr().getErrNoRef() == ZRERR_CANCEL) return false;
        text += word;
        // Words are joined with single blanks, so spacing and line breaks inside the block are not
        // kept. The newline after the header part is the one line end in the text.
        text += ' ';
        if (static_cast<int>(text.size()) > kMaxBlockText) {
            zrerr().set("Error in datablock \"%s\": text longer than %d characters", nm, kMaxBlockText);
            return false;
        }
    }
    blocks.push_back(text);
    return !zrerr();
}

void MaterbaseLoader::Commit(const char* key, int64_t time)
{
    // Waits for readers that hold a zrMaterbaseReadLock and keeps new ones out until the end, so
    // that they do not see half-moved materials.
    std::unique_lock<std::shared_mutex> guard(db->lock_);
    // Marks the slots this read defines. Slots of added materials are marked as well, or the reset
    // below would wipe them.
    bool seen[ZR_MATERBASE_MAXMATERS] = {};
    for (MaterB*& s : maters) {
        MaterB* live = nullptr;
        for (int i = 0; i < db->numMaters; ++i)
            if (std::strcmp(db->maters[i]->name, s->name) == 0) {
                live = db->maters[i];
                seen[i] = true;
                break;
            }
        if (live) {
            // The address persists: holders keep their pointers.
            live->Init();
            live->CopyAll(*s);
            live->database = db;
        } else {
            seen[db->numMaters] = true;
            db->maters[db->numMaters++] = s;
            // Ownership has passed to the database; deleting the null left here does nothing.
            s = nullptr;
        }
    }
    for (int i = 0; i < db->numMaters; ++i)
        if (!seen[i]) db->maters[i]->Init();  // no longer defined: back to its defaults
    // Block texts, unlike materials, do not keep their addresses: pointers obtained from
    // DataBlockHandle before a reload are invalid from here on.
    for (int i = 0; i < db->numDataBlocks; ++i) delete[] db->dataBlocks[i];
    db->numDataBlocks = 0;
    for (const std::string& b : blocks) {
        char* t = new char[b.size() + 1];
        std::memcpy(t, b.c_str(), b.size() + 1);
        db->dataBlocks[db->numDataBlocks++] = t;
    }
    // Runs after the new blocks are in place and includes the materials that were just reset, so
    // each one is prepared against the complete contents.
    for (int i = 0; i < db->numMaters; ++i) db->maters[i]->Prepare();
    db->fileName = key;
    db->modTime = time;
}

// ---- loading ------------------------------------------------------------------------------------
Materbase* LoadMaterbase(const char* path)
{
    zrAutoLock guard(gLoadLock);
    if (!path) return nullptr;
    if (std::strcmp(path, "NULL") == 0) return nullptr;
    std::string found = path;
    if (found.size() > kMaxPath) {
        zrerr().set("Could not find material file %s\n", path);
        return nullptr;
    }
    if (FileTimeNs(found.c_str()) == 0 && !zrFileExists(found.c_str())) {
        if (!sIsAbsolutePath(ZRString(path)) && materbaseDir[0]) {
            found = std::string(materbaseDir) + "/" + path;
            if (found.size() > kMaxPath || !zrFileExists(found.c_str())) {
                zrerr().set("Could not find material file %s\n", path);
                return nullptr;
            }
        } else {
            zrerr().set("Could not find material file %s\n", path);
            return nullptr;
        }
    }
    std::error_code ec;
    // Resolving links and ".." gives two spellings of one file the same key, and so one shared
    // database.
    const std::string key = std::filesystem::canonical(found, ec).string();
    if (ec || key.size() > kMaxPath) {
        zrerr().set("Could not find material file %s\n", path);
        return nullptr;
    }
    // Read before parsing: an edit made during the read leaves a different time on disk, and the
    // next load picks it up.
    const int64_t time = FileTimeNs(key.c_str());
    if (Materbase* db = gRegistry.Find(key.c_str())) {
        if (time != db->modTime) {
            warnfn("NOTICE! reloading file altered on disk:\n  %s\n", path);
            MaterbaseLoader loader(db);
            // On failure the database keeps its contents and its old time,
            // so that the next load tries the file again.
            if (loader.Load(key)) loader.Commit(key.c_str(), time);
        }
        // Also reached after a failed reload. The caller then gets the former contents, with the
        // reason left in the error record.
        db->Ref();
        return db;
    }
    if (gRegistry.Count() >= ZR_MATERBASE_MAXFILES) {
        zrerr().set("Too many .mat files loaded (max %d)", ZR_MATERBASE_MAXFILES);
        return nullptr;
    }
    Materbase* db = new Materbase();
    db->fileName = key;
    db->Ref();
    {
        // The inner scope frees leftover staged materials before the database they point to can be
        // deleted.
        MaterbaseLoader loader(db);
        if (loader.Load(key)) loader.Commit(key.c_str(), time);
    }
    if (zrerr()) {
        delete db;
        return nullptr;
    }
    if (db->numMaters == 0) lprintf("WARNING: No valid materials found in %s\n", path);
    return db;
}

void ChangeMaterbase(Materbase*& holder, const char* path)
{
    Materbase* old = holder;
    holder = LoadMaterbase(path);
    // Released after the load: if both are the same file, its count goes 1, 2, 1 and the database
    // is not freed and read again. When the load fails, holder becomes null and the former
    // reference is dropped all the same.
    if (old) old->UnRef();
}
