// The conversion of old project and waveguide files into the current node
// blocks (see tsconvert.h).
#include "tessolan/shell/tsconvert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/platform/zrfolders.h"

namespace {

// Signatures of the files of one suffix: the block expected in the file,
// the block written for it and the node block that wraps it.
struct SuffixSigs {
    const char* suffix;
    TBlockSig oldSig;
    TBlockSig newSig;
    TBlockSig nodeSig;
};

// The first two signatures of a row differ only for slabs: a "slabwg" block is read as 2.0 and
// written as 2.1. The other kinds keep their version and just gain the wrapping node block.
const SuffixSigs kSuffixes[] = {
    {"rwg", {"rwg_wguide", 1, 0}, {"rwg_wguide", 1, 0}, {"rwguideNode", 1, 0}},
    {"fwg", {"fwg_wguide", 3, 0}, {"fwg_wguide", 3, 0}, {"fwguideNode", 1, 0}},
    {"mwg", {"mwg_wguide", 1, 0}, {"mwg_wguide", 1, 0}, {"mwguideNode", 1, 0}},
    {"swg", {"slabwg", 2, 0}, {"slabwg", 2, 1}, {"slabwgNode", 1, 0}},
};

const SuffixSigs* SigsOf(const std::string& suffix)
{
    for (const SuffixSigs& s : kSuffixes)
        if (suffix == s.suffix) return &s;
    return nullptr;  // cwg: no format of its own is known
}

// Old element lists nest components; deeper chains than the device reader
// takes are cut off (each level is a stack frame here).
constexpr size_t kMaxElementDepth = 64;

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for the negative values a plain char can take with
    // non-ASCII file names.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // An empty search text would match at every position without moving p, so the loop below would
    // not end.
    if (from.empty()) return;
    std::string out;
    size_t p = 0;
    for (size_t q; (q = s.find(from, p)) != std::string::npos; p = q + from.size()) {
        out.append(s, p, q - p);
        out += to;
    }
    // A match moves p to at least 1, since from is not empty; p still 0 means no match, and s
    // stays as it is. Replaced text goes to out and is not searched again, so turning "\n" into "
    // \n" ends normally.
    if (p == 0) return;
    out.append(s, p, std::string::npos);
    s.swap(out);
}

// The entry of a path as written in a line (without its suffix).
tsOldWaveguide MakeEntry(const std::string& path, const std::string& suffix)
{
    // With path "Guides\WG1" and suffix "rwg", file becomes "Guides/WG1.rwg", key "guides/wg1.rwg"
    // and nodeName "wg1_rwg". The folder is dropped from the node name but kept in the key, so
    // files of the same name in two folders stay separate entries. Trim removes the leading space
    // that an unquoted reference brings along.
    tsOldWaveguide w;
    w.suffix = suffix;
    w.file = Trim(path + "." + suffix);
    std::replace(w.file.begin(), w.file.end(), '\\', '/');
    w.key = Lower(w.file);
    std::string name = path;
    const size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    w.nodeName = Lower(Trim(name + "_" + suffix));
    return w;
}

std::string ErrorText()
{
    const char* t = zrerr().chars();
    return t ? t : "";
}

// Accepts block for sig when its type matches and its version is exactly
// sig's; a matching type of another version prints the reason (unless
// quiet) and counts as no match.
bool Accept(TextBlock& block, const TBlockSig& sig, bool quiet = false)
{
    if (!block.IsType(sig.type)) return false;
    // Success leaves the block open for reading, so the caller goes straight on with NextLine.
    if (block.StartRead(sig, true)) return true;
    if (!quiet) wlprintf("%s", ErrorText().c_str());
    // A refused version must not stay pending: the conversion goes on with other signatures or
    // blocks, and later checks of zrerr() would take it for their own failure.
    zrerr().reset();
    return false;
}

void StartFresh(TextBlock& b, const TBlockSig& sig, const char* name)
{
    b.StartWrite(sig, name);
    b.setCommentSrc(nullptr);
}

// The next body line of b, or "" at the end of its body.
std::string NextLine(TextBlock& b)
{
    if (b.EOB()) return std::string();
    const char* l = b.gets();
    return l ? std::string(l) : std::string();
}

void PutLine(TextBlock& out, const std::string& line)
{
    // Lines taken from a block may already end in a newline, lines built here may not; either way
    // one line is written. An empty string gives a blank line.
    if (!line.empty() && line.back() == '\n')
        out.WriteLine(line.c_str());
    else
        out.WriteLine((line + "\n").c_str());
}

// Copies the lines of in that follow up to its "end\n" line (or the end of
// in's body) into out; their count.
int CopyUntilEnd(TextBlock& out, TextBlock& in)
{
    int n = 0;
    while (!in.EOB()) {
        if (zrerr() == ZRERR_CANCEL) break;
        const std::string l = NextLine(in);
        // The closing line is consumed but neither copied nor counted, so the caller's next read
        // starts behind the inner block. The comparison is with the whole line, newline included.
        if (l == "end\n") break;
        PutLine(out, l);
        ++n;
    }
    return n;
}

// The next block of parent's body at its read position; false (position
// kept) when a line there begins no block or the body has ended.
bool NextBlock(TextBlock& parent, TextBlock& sub)
{
    parent.getcl();
    if (parent.EOB()) return false;
    const unsigned pos = parent.getPosn();
    if (sub.LoadBlock(parent)) return true;
    parent.setPosn(pos);
    return false;
}

// An old device item.
struct OldDevice {
    double lambda = 0;
    std::string name;
    // The number of the device's component element; 0 means none, and Convert(0) then yields an
    // element without a block.
    int rootElement = 0;
    TextBlock input1, input2, notes;
};

bool IsElementType(const TextBlock& b)
{
    // Just the type is tested here. Versions are checked later in Dispatch, so an element of an
    // unsupported version still enters the pool and is reported when something refers to it.
    static const char* const kTypes[] = {"SVcomponent",   "SVWGsection", "SVsimplePeriodic", "SVperiodic",
                                         "SVbend",        "SVtaper",     "SVsimpleJoint",    "SVfspaceJoint"};
    for (const char* t : kTypes)
        if (b.IsType(t)) return true;
    return false;
}

class ElementConverter {
public:
    // Pool and list are held by reference and must outlive the converter. Converting adds the
    // waveguide files it meets to the list but does not change the pool.
    ElementConverter(const tsOldElementPool& p, tsOldWaveguideList& l) : pool(p), list(l) {}
    tsConvertedElement Convert(int n);

private:
    tsConvertedElement Dispatch(const tsOldElement& e, int n);
    tsConvertedElement Component(TextBlock& b, const tsOldElement& e);
    tsConvertedElement Copied(TextBlock& b);
    tsConvertedElement Periodic(TextBlock& b, bool simple);

    const tsOldElementPool& pool;
    tsOldWaveguideList& list;
    // Serves both as the guard against cycles and as the measure of nesting depth.
    std::vector<int> chain;  // the element numbers being converted
    // Each element is converted once: a list that names one element many
    // times through nested components would otherwise grow exponentially.
    std::unordered_map<int, tsConvertedElement> done;
};

tsConvertedElement ElementConverter::Convert(int n)
{
    // Failures are reported and give an element without a block, so the caller can carry on. If
    // element 1 lists 2 and 2 lists 1, converting 1 puts 1 and then 2 on the chain; the second
    // request for 1 finds it there, prints the message and ends the recursion.
    if (n == 0) return tsConvertedElement();
    auto d = done.find(n);
    if (d != done.end()) return d->second;
    if (std::find(chain.begin(), chain.end(), n) != chain.end()) {
        wlprintf("element %d contains itself\n", n);
        return tsConvertedElement();
    }
    const tsOldElement* e = pool.Find(n);
    if (!e) {
        wlprintf("could not find eltTB %d\n", n);
        return tsConvertedElement();
    }
    // Neither this result nor that of a cycle is stored in done, because both depend on the chain
    // that led here; the same element may convert normally when reached by a shorter way.
    if (chain.size() >= kMaxElementDepth) {
        wlprintf("element %d: components nested deeper than %d\n", n, int(kMaxElementDepth));
        return tsConvertedElement();
    }
    // The number has to be on the chain before Dispatch, which can come back to Convert for the
    // elements this one refers to, and off it again before a sibling is converted.
    chain.push_back(n);
    tsConvertedElement r = Dispatch(*e, n);
    chain.pop_back();
    done.emplace(n, r);
    return r;
}

tsConvertedElement ElementConverter::Dispatch(const tsOldElement& e, int)
{
    // The pool is const and reading moves a block's position, so the work is done on a copy.
    TextBlock b(e.block);
    // Accept tests type and version together. A known type in another version therefore prints its
    // version message, falls through the remaining tests and ends at the "Unrecognised type" line.
    if (Accept(b, TBlockSig{"SVcomponent", 0, 1})) return Component(b, e);
    static const TBlockSig kCopied[] = {{"SVWGsection", 1, 1},
                                        {"SVbend", 1, 2},
                                        {"SVtaper", 1, 4},
                                        {"SVsimpleJoint", 1, 0},
                                        {"SVfspaceJoint", 1, 0}};
    for (const TBlockSig& s : kCopied)
        if (Accept(b, s)) return Copied(b);
    if (Accept(b, TBlockSig{"SVsimplePeriodic", 1, 0})) return Periodic(b, true);
    if (Accept(b, TBlockSig{"SVperiodic", 1, 0})) return Periodic(b, false);
    wlprintf("Unrecognised type \"%s\"\n", b.getType());
    return tsConvertedElement();
}

tsConvertedElement ElementConverter::Component(TextBlock& b, const tsOldElement& e)
{
    // The element numbers may be spread over several lines; joining them with blanks lets one
    // strtol loop read them all.
    std::string text;
    while (!b.EOB()) {
        std::string l = NextLine(b);
        std::replace(l.begin(), l.end(), '\n', ' ');
        text += l;
    }
    text = Trim(text) + " ";
    tsConvertedElement r;
    r.name = e.deviceName;
    r.component = true;
    StartFresh(r.block, TBlockSig{"SVcomponent", 1, 0}, "");
    r.block.WriteLine("BEGINLIST\n");
    std::vector<TextBlock> kept;
    std::unordered_map<int, size_t> listed;
    const char* p = text.c_str();
    for (;;) {
        if (zrerr() == ZRERR_CANCEL) break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // No progress means the end of the text or something that is not a number; the list stops
        // there.
        if (end == p) break;
        p = end;
        // strtol gives a long, which may be wider than int. A number such as 3000000000 is held at
        // 2147483647 instead of wrapping round to some other element's number.
        const int m = int(std::max<long>(std::min<long>(v, 2147483647L), -2147483647L));
        tsConvertedElement c = Convert(m);
        // A nested component is not embedded: the list names the device it belongs to, as
        // "../name", and that device gets its own node in the project.
        if (c.IsComponent()) {
            r.block.writeline("\"../%s\"\n", c.name.c_str());
            continue;
        }
        // List entries are positions among the embedded blocks, counted from 1, not the old
        // element numbers. For "5 7 5" with two plain elements, 5 becomes 1, 7 becomes 2 and the
        // second 5 is written as 1 again, so its block is stored once.
        auto at = listed.find(m);
        if (at != listed.end()) {
            r.block.writeline("%d\n", int(at->second));
            continue;
        }
        kept.push_back(c.block);
        listed.emplace(m, kept.size());
        r.block.writeline("%d\n", int(kept.size()));
    }
    r.block.WriteLine("ENDLIST\n");
    // The blocks can follow only after ENDLIST, hence the detour through kept.
    for (const TextBlock& k : kept)
        if (k.Loaded()) r.block.Append(k);
    r.block.EndWrite();
    return r;
}

tsConvertedElement ElementConverter::Copied(TextBlock& b)
{
    tsConvertedElement r;
    // The type is kept and the version becomes 1.0, whichever of the accepted old versions was
    // read.
    StartFresh(r.block, TBlockSig{b.getType(), 1, 0}, "");
    while (!b.EOB()) {
        std::string l = NextLine(b);
        // The empty context gives references of the form "../name". The result is not tested: a
        // line with a parse error has been reported already and is still written.
        tsRewriteWaveguideReferences(l, list, "");
        PutLine(r.block, l);
    }
    r.block.EndWrite();
    return r;
}

tsConvertedElement ElementConverter::Periodic(TextBlock& b, bool simple)
{
    const std::string first = NextLine(b);
    int nperiod = 0, cds = 0, third = 0;
    tsConvertedElement r;
    StartFresh(r.block, TBlockSig{b.getType(), 1, 0}, "");
    // An empty line makes sscanf return a negative value, which this test catches too. The block
    // is then closed without a body.
    if (std::sscanf(first.c_str(), "%d %d %d", &nperiod, &cds, &third) < 3) {
        wlprintf("syntax error in line:\n%s\n", first.c_str());
        wlprintf(simple ? "format required: nperiod cdsref jointMethod\n" : "format required: nperiod cdsref cdjref\n");
        r.block.EndWrite();
        return r;
    }
    // The second number is an old element number. In the output it becomes 0 when there is no such
    // element, a quoted device name when it is a component, or 1 when its block follows. For a
    // simple periodic "10 4 2" with a plain element 4, the line starts "10 1 2" and the block of 4
    // comes after it.
    const tsConvertedElement s = Convert(cds);
    if (simple) {
        if (!s.block.Loaded())
            r.block.writeline("%d 0 %d //nperiod cdsref jointMethod\n", nperiod, third);
        else if (s.IsComponent())
            r.block.writeline("%d \"../%s\" %d //nperiod cdsref cdjref\n", nperiod, s.name.c_str(), third);
        else {
            r.block.writeline("%d 1 %d //nperiod cdsref jointMethod\n", nperiod, third);
            r.block.Append(s.block);
        }
        r.block.EndWrite();
        return r;
    }
    // For this type the third number is an element as well, not a method code. It shrinks to a
    // flag, 1 or 0, and its block must come after that of the period, in the order of the numbers
    // on the line.
    const tsConvertedElement j = Convert(third);
    const int jFound = j.block.Loaded() ? 1 : 0;
    if (!s.block.Loaded())
        r.block.writeline("%d 0 %d //nperiod cdsref cdjref\n", nperiod, jFound);
    else if (s.IsComponent())
        r.block.writeline("%d \"../%s\" %d //nperiod cdsref cdjref\n", nperiod, s.name.c_str(), jFound);
    else {
        r.block.writeline("%d 1 %d //nperiod cdsref cdjref\n", nperiod, jFound);
        r.block.Append(s.block);
    }
    if (jFound) r.block.Append(j.block);
    r.block.EndWrite();
    return r;
}

// The scan of an old project's "SVComponentItem" block.
OldDevice ReadOldDevice(TextBlock& item, tsOldElementPool& pool)
{
    OldDevice d;
    d.name = item.getName();
    const std::string first = NextLine(item);
    // A missing or malformed wavelength line is reported and leaves lambda at 0; the rest of the
    // device is still read.
    if (std::sscanf(first.c_str(), "%lf", &d.lambda) != 1) {
        d.lambda = 0;
        wlprintf("syntax error at line\n %s\n", first.c_str());
        wlprintf("format required: lambda\n");
    }
    bool firstInput = true;
    for (TextBlock inner; NextBlock(item, inner); inner = TextBlock()) {
        if (zrerr() == ZRERR_CANCEL) break;
        if (IsElementType(inner)) {
            const bool component = inner.IsType("SVcomponent");
            // Components carry the device's name because other elements refer to them by it; the
            // other element types get an empty name.
            pool.Add(inner, component ? d.name : std::string());
            // An element's block name is its number. When an item holds several components, the
            // last one becomes the root.
            if (component) d.rootElement = std::atoi(inner.getName());
        } else if (inner.IsType("notesTB")) {
            d.notes = inner;
        } else if (inner.IsType("SVInputDefinition")) {
            (firstInput ? d.input1 : d.input2) = inner;
            // The first definition goes to input1 and any later one to input2, where a third would
            // replace the second.
            firstInput = false;
        }
    }
    return d;
}

// The folder against which the references of the converted file resolve.
std::string Resolve(const std::string& file, const std::string& folder)
{
    // Absolute names pass unchanged; "sub/a.rwg" with folder "/home/p" becomes
    // "/home/p/sub/a.rwg".
    if (file.empty() || file[0] == '/' || folder.empty()) return file;
    return folder + "/" + file;
}

// Inline slab names of an old rib guide's body, each " name " lower-cased.
std::vector<std::string> InlineSlabNames(TextBlock& b)
{
    std::vector<std::string> names;
    while (!b.EOB()) {
        const std::string l = NextLine(b);
        if (l.find("begin <slabwg(") == std::string::npos) continue;
        const size_t q1 = l.find('"');
        const size_t q2 = q1 == std::string::npos ? q1 : l.find('"', q1 + 1);
        if (q2 == std::string::npos) continue;
        // The blanks on both sides make the later search match whole words, so a slab "core" is
        // not found inside "core2". The order of the names counts: a name's place in the list is
        // the number that replaces it.
        names.push_back(" " + Lower(l.substr(q1 + 1, q2 - q1 - 1)) + " ");
    }
    return names;
}

void ReplaceNulls(std::string& l)
{
    // The quoted form has to be tried first: the bare rule would turn "NULL" with its quotes into
    // four quotes in a row. One line gets one of the two rules, not both.
    if (l.find("\"NULL\"") != std::string::npos)
        ReplaceAll(l, "\"NULL\"", "\"\"");
    else
        ReplaceAll(l, "NULL", "\"\"");
}

// Writes text to a new file of the private cache folder; its path, or "" with
// the file error pending.
std::string SaveTemporary(const char* text, size_t len)
{
    const std::string dir = zrPlatformUserCacheDir("tessolan");
    std::string why;
    if (!zrPlatformEnsurePrivateDir(dir.c_str(), &why)) {
        zrerr().set(500, "Failed to write file \"%s\"\n", dir.c_str());
        return std::string();
    }
    std::string name;
    FILE* f = zrPlatformCreateTempIn(dir.c_str(), "", name);
    if (!f) {
        zrerr().set(500, "Failed to write file \"%s/XXXXXX\"\n", dir.c_str());
        return std::string();
    }
    // An empty text is a valid, empty file, so a length of 0 counts as written.
    bool ok = len == 0 || std::fwrite(text, 1, len, f) == len;
    // The close stands before the && so that it also runs after a failed write; a failure of
    // either one discards the file.
    ok = zrPlatformSyncClose(f) && ok;
    if (!ok) {
        zrPlatformRemoveFile(name.c_str());
        zrerr().set(500, "Failed to write file \"%s\"\n", name.c_str());
        return std::string();
    }
    return name;
}

}  // namespace

// ------------------------------------------------------------ lists

size_t tsOldWaveguideList::Find(const tsOldWaveguide& w)
{
    // Finds the entry with w's key or adds w, and gives its index. Keys are lower-case, so names
    // differing only in case share one entry, the first one's spelling being kept. An index stays
    // valid when the list grows, while a reference to an entry may not.
    auto it = index.find(w.key);
    if (it != index.end()) return it->second;
    items.push_back(w);
    index.emplace(w.key, items.size() - 1);
    return items.size() - 1;
}

void tsOldElementPool::Add(const TextBlock& block, const std::string& deviceName)
{
    tsOldElement e;
    e.block = block;
    e.deviceName = deviceName;
    items.push_back(e);
    first.emplace(std::atoi(block.getName()), items.size() - 1);  // keeps the first of a number
}

const tsOldElement* tsOldElementPool::Find(int n) const
{
    // The pointer goes into the items vector and holds until the next Add, so all elements have to
    // be in the pool before conversion starts.
    auto it = first.find(n);
    return it == first.end() ? nullptr : &items[it->second];
}

// ------------------------------------------------------------ references

bool tsAddWaveguideFile(tsOldWaveguideList& list, const std::string& path, const std::string& suffix)
{
    lprintf("converting old waveguide format...\n");
    tsOldWaveguide w;
    w.suffix = suffix;
    w.file = Trim(sFullPath(ZRString(path.c_str())).Chars());
    w.key = Lower(w.file);
    std::string name = Trim(sFileNameOnly(ZRString(path.c_str())).Chars());
    // Expects a three-letter extension and checks just the position of its dot; the suffix itself
    // comes from the caller. "Guide.rwg" becomes the node name "guide_rwg".
    if (name.size() < 4 || name[name.size() - 4] != '.') {
        zrerr().set(1, "unrecognised suffix in waveguide filename\n");
        return false;
    }
    name[name.size() - 4] = '_';
    w.nodeName = Lower(name);
    list.Find(w);
    return true;
}

bool tsRewriteFileReferences(std::string& line, tsOldWaveguideList& list, const std::string& suffix,
                             const std::string& context)
{
    // With an empty context, the line "Sub\WG1.rwg" 3 turns into "../wg1_rwg" 3; with any other
    // context the "../" is left out. Only whether the context is empty matters, not its text.
    const std::string up = context.empty() ? "../" : "";
    const std::string quoted = "." + suffix + "\"";
    for (size_t at; (at = line.find(quoted)) != std::string::npos;) {
        const std::string before = line.substr(0, at);
        const std::string after = line.substr(at + quoted.size());
        const size_t q = before.rfind('"');
        if (q == std::string::npos) {
            wlprintf("parse error in line \n%s\n", line.c_str());
            return false;
        }
        const tsOldWaveguide& w = list[list.Find(MakeEntry(before.substr(q + 1), suffix))];
        line = before.substr(0, q + 1) + up + w.nodeName + "\"" + after;
    }
    // Unquoted names come second, when the quoted ones are already gone. A name starts after the
    // last blank before the suffix: in 3 wg1.rwg 0 the result is 3 "../wg1_rwg" 0. Without a blank
    // it starts at the beginning of the line, which then gains a leading blank.
    const std::string bare = "." + suffix;
    for (size_t at; (at = line.find(bare)) != std::string::npos;) {
        const std::string before = line.substr(0, at);
        const std::string after = line.substr(at + bare.size());
        const size_t sp = before.rfind(' ');
        const size_t start = sp == std::string::npos ? 0 : sp;
        const tsOldWaveguide& w = list[list.Find(MakeEntry(before.substr(start), suffix))];
        line = before.substr(0, start) + " \"" + up + w.nodeName + "\"" + after;
    }
    return true;
}

bool tsRewriteWaveguideReferences(std::string& line, tsOldWaveguideList& list, const std::string& context)
{
    // Slab files are absent here because they belong in a list of their own; ConvertWaveguideFiles
    // rewrites "swg" separately. A failure ends the loop, leaving the changes for earlier suffixes
    // in the line.
    for (const char* s : {"rwg", "fwg", "cwg", "mwg"})
        if (!tsRewriteFileReferences(line, list, s, context)) return false;
    return true;
}

tsConvertedElement tsConvertDeviceElement(const tsOldElementPool& pool, int n, tsOldWaveguideList& list)
{
    // The cache of converted elements lasts for one call, so an element shared by two devices is
    // converted for each of them.
    ElementConverter c(pool, list);
    return c.Convert(n);
}

bool tsCopyNotesBlock(TextBlock& out, TextBlock& in, const char* line)
{
    // True means that the notes were consumed from in and the caller must not write the line
    // itself. That holds for empty notes too, which are dropped without a trace in out.
    if (!line || !std::strstr(line, "begin <notesTB(1.0)>")) return false;
    TextBlock body;
    body.setBlockIndent(0);
    const int n = CopyUntilEnd(body, in);
    if (n > 0) {
        PutLine(out, line);
        // The indent is kept across Append and put back before the closing line is written.
        const int indent = out.getBlockIndent();
        out.Append(body);
        out.setBlockIndent(indent);
        out.WriteLine("end\n");
    }
    return true;
}

// ------------------------------------------------------------ conversion

namespace {

// The first block of a referenced file.  False when the file cannot be read
// (its error printed as a warning and cleared; unreadable set) or holds no
// block.
bool LoadReferenced(const std::string& path, TextBlock& block, bool& unreadable)
{
    FBuff file;
    file.LoadFile(path.c_str());
    unreadable = zrerr() != 0;
    if (unreadable) {
        wlprintf("%s", ErrorText().c_str());
        // Cleared so that one missing file costs just its own node and not the whole conversion.
        // The unreadable flag tells the caller that a message was already printed.
        zrerr().reset();
        return false;
    }
    file.SkipComments(true);
    file.getcl();
    return block.LoadBlock(file);
}

// The waveguide and slab files of one conversion appended to out (or, in
// stand-alone mode, the first of them made the output block itself).
bool ConvertWaveguideFiles(TextBlock& out, tsOldWaveguideList& guides, tsOldWaveguideList& slabs,
                           const std::string& folder, bool standAlone)
{
    std::string context;
    // The size is read anew on each pass because the body of a guide can name further guides,
    // which join the end of the list. Files that name each other do not loop forever, as a known
    // key adds no entry.
    for (size_t i = 0; i < guides.size(); ++i) {
        if (zrerr() == ZRERR_CANCEL) return false;
        // A copy, not a reference: rewriting the lines below can add to guides and move its
        // entries while w is still needed.
        const tsOldWaveguide w = guides[i];
        const SuffixSigs* sigs = SigsOf(w.suffix);
        if (!sigs) {
            wlprintf("old cwg waveguide files are not supported: \"%s\"\n", w.file.c_str());
            // The first guide of a stand-alone conversion is the output itself, so its failure
            // ends the conversion with an error. Any other guide is skipped with a warning.
            if (standAlone && i == 0) {
                zrerr().set("old cwg waveguide files are not supported: \"%s\"\n", w.file.c_str());
                return false;
            }
            continue;
        }
        TextBlock old;
        bool unreadable = false;
        if (!LoadReferenced(Resolve(w.file, folder), old, unreadable)) {
            if (!unreadable) wlprintf("unable to interpret file \"%s\"\n", w.file.c_str());
            continue;
        }
        // From here on references lose their "../", because the other nodes are appended inside
        // this guide's own node. In a project the context stays empty.
        if (standAlone && i == 0) context = w.nodeName;
        std::vector<std::string> slabNames;
        // The names are collected in a pass of their own because lines ahead of the slab blocks
        // already use them. The Accept that follows starts the reading of the body again.
        if (Accept(old, TBlockSig{"rwg_wguide", 1, 0}, true)) slabNames = InlineSlabNames(old);
        if (!Accept(old, sigs->oldSig)) {
            if (standAlone && i == 0) {
                zrerr().set("unable to interpret file \"%s\"\n", w.file.c_str());
                return false;
            }
            continue;
        }
        TextBlock guide, zidod, notes;
        StartFresh(guide, sigs->newSig, "");
        StartFresh(zidod, TBlockSig{"zidod_parms", 1, 1}, "");
        StartFresh(notes, TBlockSig{"notesTB", 1, 0}, "notes");
        int noteLines = 0;
        bool inlineSlab = false;
        while (!old.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            std::string l = NextLine(old);
            ReplaceNulls(l);
            if (l.find("begin <zidod_parms(1.0)>") != std::string::npos) {
                // Starting afresh drops what an earlier block of this kind left, so the last one
                // counts. Both these settings and the notes move out of the guide's body into
                // blocks beside it in the node.
                StartFresh(zidod, TBlockSig{"zidod_parms", 1, 1}, "");
                CopyUntilEnd(zidod, old);
                continue;
            }
            if (l.find("begin <notesTB(1.0)>") != std::string::npos) {
                StartFresh(notes, TBlockSig{"notesTB", 1, 0}, "notes");
                noteLines = CopyUntilEnd(notes, old);
                continue;
            }
            // Once the first inline slab begins, the rest of the body is copied with no change
            // except for NULL.
            if (l.find("begin <slabwg") != std::string::npos) inlineSlab = true;
            if (!inlineSlab) {
                ReplaceAll(l, "\n", " \n");
                for (size_t k = 0; k < slabNames.size(); ++k) {
                    if (Lower(l).find(slabNames[k]) == std::string::npos) continue;
                    l = Lower(l);
                    ReplaceAll(l, slabNames[k], " " + std::to_string(k + 1) + " ");
                }
                tsRewriteFileReferences(l, slabs, "swg", context);
                tsRewriteWaveguideReferences(l, guides, context);
            }
            PutLine(guide, l);
        }
        guide.EndWrite();
        zidod.EndWrite();
        notes.EndWrite();
        TextBlock node;
        // The stand-alone output is left open here: further guides and slabs are still appended to
        // it, and ConvertOldFormat closes it.
        TextBlock& target = (standAlone && i == 0) ? out : node;
        StartFresh(target, sigs->nodeSig, w.nodeName.c_str());
        target.Append(guide);
        target.Append(zidod);
        if (noteLines > 0) target.Append(notes);
        if (&target == &node) {
            node.EndWrite();
            out.Append(node);
        }
    }
    // Slabs come last because their list is complete only when every guide has been read. Nothing
    // adds to it in this loop, so a reference to the entry is enough.
    for (size_t i = 0; i < slabs.size(); ++i) {
        if (zrerr() == ZRERR_CANCEL) return false;
        const tsOldWaveguide& w = slabs[i];
        TextBlock old;
        bool unreadable = false;
        if (!LoadReferenced(Resolve(w.file, folder), old, unreadable)) continue;
        // The 1.0 attempt is quiet because a 2.0 file is just as welcome; a message appears when
        // the second attempt fails on the version. Lines of both versions are copied unchanged
        // under the 2.1 signature.
        if (!Accept(old, TBlockSig{"slabwg", 1, 0}, true) && !Accept(old, TBlockSig{"slabwg", 2, 0})) continue;
        TextBlock slab, node;
        StartFresh(slab, TBlockSig{"slabwg", 2, 1}, "");
        while (!old.EOB()) PutLine(slab, NextLine(old));
        slab.EndWrite();
        StartFresh(node, TBlockSig{"slabwgNode", 1, 0}, w.nodeName.c_str());
        node.Append(slab);
        node.EndWrite();
        out.Append(node);
    }
    return true;
}

}  // namespace

ZRString ConvertOldFormat(const ZRString& path)
{
    FBuff file;
    file.LoadFile(path.Chars());
    if (zrerr()) return ZRString();
    file.SkipComments(true);
    file.getcl();
    TextBlock first;
    if (!first.LoadBlock(file)) return ZRString();

    static const char* const kGuideTypes[][2] = {
        {"rwg_wguide", "rwg"}, {"fwg_wguide", "fwg"}, {"cwg_wguide", "cwg"}, {"mwg_wguide", "mwg"}};
    const char* guideSuffix = nullptr;
    for (const auto& g : kGuideTypes)
        if (first.IsType(g[0])) guideSuffix = g[1];
    // A file that is in neither old format also returns the empty string, with no error set here,
    // so a caller has to look at zrerr() to tell this from a failure.
    if (!first.IsType("fmmproject") && !guideSuffix) return ZRString();

    const std::string full = sFullPath(path).Chars();
    const size_t slash = full.rfind('/');
    // For "/p/a.prj" the folder is "/p"; for "/a.prj" the slash itself is kept, as an empty folder
    // would make references resolve against the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);

    tsOldWaveguideList guides, slabs;
    TextBlock out;
    if (guideSuffix) {
        if (!tsAddWaveguideFile(guides, path.Chars(), guideSuffix)) return ZRString();
        if (!ConvertWaveguideFiles(out, guides, slabs, folder, true)) return ZRString();
    } else {
        lprintf("converting old project format...\n");
        if (!first.StartRead(TBlockSig{"fmmproject", 1, 0}, true)) return ZRString();
        StartFresh(out, TBlockSig{"tessolan_prj", 1, 0}, "project");
        tsOldElementPool pool;
        std::vector<OldDevice> devices;
        // Each round starts with a new block. Blocks of types other than the three below are
        // passed over, and devices are just collected for now.
        for (TextBlock b; NextBlock(first, b); b = TextBlock()) {
            if (zrerr() == ZRERR_CANCEL) return ZRString();
            if (Accept(b, TBlockSig{"WGGenscan", 2, 2})) {
                TextBlock node;
                StartFresh(node, TBlockSig{"WGScanNode", 1, 0}, b.getName());
                while (!b.EOB()) {
                    std::string l = NextLine(b);
                    if (tsCopyNotesBlock(node, b, l.c_str())) continue;
                    // The context "scan" serves to be non-empty: references in a scan node are
                    // written without "../".
                    tsRewriteWaveguideReferences(l, guides, "scan");
                    PutLine(node, l);
                }
                node.EndWrite();
                out.Append(node);
            } else if (Accept(b, TBlockSig{"SVGenscan", 1, 0})) {
                TextBlock node;
                StartFresh(node, TBlockSig{"SVScanNode", 1, 0}, b.getName());
                while (!b.EOB()) {
                    const std::string l = NextLine(b);
                    if (!tsCopyNotesBlock(node, b, l.c_str())) PutLine(node, l);
                }
                node.EndWrite();
                out.Append(node);
            } else if (Accept(b, TBlockSig{"SVComponentItem", 1, 0})) {
                devices.push_back(ReadOldDevice(b, pool));
            }
        }
        // Devices wait until the whole project has been read, since their elements share one pool
        // and may refer to components of a device that comes later in the file.
        for (OldDevice& d : devices) {
            if (zrerr() == ZRERR_CANCEL) return ZRString();
            TextBlock node;
            StartFresh(node, TBlockSig{"SVdeviceNode", 1, 0}, d.name.c_str());
            node.writeline("%s //lambda\n", zrWriteNumber(d.lambda).Chars());
            const tsConvertedElement e = tsConvertDeviceElement(pool, d.rootElement, guides);
            if (e.block.Loaded()) node.Append(e.block);
            if (d.input1.Loaded()) node.Append(d.input1);
            if (d.input2.Loaded()) node.Append(d.input2);
            if (d.notes.Loaded() && d.notes.getNBodyLines() > 0) node.Append(d.notes);
            node.EndWrite();
            out.Append(node);
        }
        // Has to follow the scans and devices, which fill the list of guides while their lines are
        // rewritten.
        if (!ConvertWaveguideFiles(out, guides, slabs, folder, false)) return ZRString();
    }
    out.EndWrite();
    const char* text = out.getText();
    // The new file stays in the cache folder and its path goes to the caller; nothing here deletes
    // it after success.
    const std::string name = SaveTemporary(text ? text : "", out.getLen());
    if (name.empty()) return ZRString();
    lprintf("done\n");
    return ZRString(name.c_str());
}
