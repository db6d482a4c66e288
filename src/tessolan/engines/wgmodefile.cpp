// Mode files: a profile as a text block (.amf) or as a binary file (.bmf).
// Both hold the full grid (symmetric storage unfolded) and the components
// asked for.  A real profile with components flagged imaginary is written as
// a complex one, so that the 90 degree phase of those components survives.
// Readers check every read and refuse sizes that the file cannot hold
// before anything is allocated.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessolan/engines/wgclocale.h"
#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/object/zrcommandelt.h"

// Moves a mode profile between a wgVMProfile and disk, and publishes commands that write it or
// extract one field as an array. Each writer masks the component codes, sends a real profile with
// flagged components through a complex copy, then walks the grid line by line with GetLine. Each
// reader checks the whole header before SetGrid, so a refused header leaves the profile as it was,
// and then fills the lines through GetStoredLine. Line slots 0 to 5 hold the field components and
// slot 6 the permittivity, which the binary format stores and the text format leaves out. Failures
// are reported through the shared zrerr state.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mode files are little-endian, written as in memory");

namespace {

// With its terminating null this takes 22 of the 32 bytes reserved for it at the start of the
// header.
const char kBmfSignature[] = "<fmm_rawprofile(1.2)>";
// Byte layout: signature at 0, nx at 32, ny at 36, seven doubles at 40 to 95, component codes at
// 96, and two 16-bit flags (complex, betaSet) at 100. WriteBMF and readBMF both spell out these
// offsets and must change together.
constexpr size_t kBmfHeader = 104;
constexpr long long kMaxAmfBytes = 1LL << 31;  // text files beyond 2 GB are refused
constexpr size_t kMaxName = 260;

// Closes the file on every early return. The writers release the handle and call fclose
// themselves, because a deleter could not report its result.
struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The scalars of a mode file's header, each with the text it was given as
// (as written in a text file, or printed from the binary value), in the
// order xmin, xmax, ymin, ymax, beta (real, imaginary), lambda.
const char* const kHeaderFields[7] = {"xmin", "xmax", "ymin", "ymax", "beta", "beta (imaginary part)", "lambda"};
// The field name points at a static string of kHeaderFields and is not owned.
struct HeaderScalar {
    const char* field;
    double value;
    std::string text;
};

// 17 significant digits are enough to tell any two doubles apart, and the longest result, such as
// -1.7976931348623157e+308, fits the buffer with room to spare.
std::string PrintedDouble(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Whether the header describes a field a device can take: a finite window
// that increases along each axis (a single line, of no segments, may have
// one coordinate), a finite propagation constant and a finite, positive
// wavelength.  Otherwise the error names the file, the field and its text.
bool HeaderHolds(const std::string& file, const HeaderScalar (&h)[7], int nx, int ny)
{
    // Finiteness comes first so that the comparisons below never meet a NaN or an infinity.
    for (const HeaderScalar& f : h)
        if (!std::isfinite(f.value)) {
            zrerr().set("mode file \"%s\": %s = %s is not a finite number\n", file.c_str(), f.field, f.text.c_str());
            return false;
        }
    const int segments[2] = {nx, ny};
    for (int axis = 0; axis < 2; ++axis) {
        const HeaderScalar& lo = h[2 * axis];
        const HeaderScalar& hi = h[2 * axis + 1];
        // With nx = 0, xmin = xmax = 0 passes as a single line; with nx = 10 the same window is
        // refused, since the grid step would be zero. A window that runs backwards is refused in
        // both cases.
        if (hi.value > lo.value || (segments[axis] == 0 && hi.value == lo.value)) continue;
        zrerr().set("mode file \"%s\": %s = %s must be above %s = %s\n", file.c_str(), hi.field, hi.text.c_str(),
                    lo.field, lo.text.c_str());
        return false;
    }
    if (!(h[6].value > 0)) {
        zrerr().set("mode file \"%s\": %s = %s must be above 0\n", file.c_str(), h[6].field, h[6].text.c_str());
        return false;
    }
    return true;
}

// The whole numbers of one header line of a text file, each field's text
// read whole as a count is by command ("8.5" and "8x" are no counts, "1e1"
// is 10); false with the error naming the file, the field and its text.
bool LineCounts(const std::string& file, const std::string& line, int n, const char* const* names, int* out)
{
    const char* p = line.c_str();
    for (int k = 0; k < n; ++k) {
        while (*p == ' ' || *p == '\t') ++p;
        // A token ends at a blank or at "//", so "1//iscomplex" yields "1". For "40 //nxseg nyseg"
        // the second token is empty, and nyseg is reported as missing.
        const char* q = p;
        while (*q && *q != ' ' && *q != '\t' && !(q[0] == '/' && q[1] == '/')) ++q;
        const std::string text(p, size_t(q - p));
        if (text.empty()) {
            zrerr().set("mode file \"%s\": %s is missing\n", file.c_str(), names[k]);
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        long long whole = 0;
        // strtod must consume the whole token, which is what rejects "8x". The symmetric limits
        // keep the later cast to int in range.
        if (end != text.c_str() + text.size() || zrWholeNumber(v, -2147483647, 2147483647, whole) != ZRWHOLE_OK) {
            zrerr().set("mode file \"%s\": %s = %s is not a whole number\n", file.c_str(), names[k], text.c_str());
            return false;
        }
        out[k] = int(whole);
        p = q;
    }
    return true;
}

// The numbers of one header line of a text file, each with its text (a
// trailing comment may follow the last without a blank); false when fewer
// than n numbers start the line.
bool LineNumbers(const std::string& line, int n, double* out, std::string* texts)
{
    const char* p = line.c_str();
    for (int k = 0; k < n; ++k) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // No error is set here, unlike in LineCounts; readAMF notices the false result and issues
        // its general header message.
        if (end == p) return false;
        out[k] = v;
        texts[k].assign(p, size_t(end - p));
        p = end;
    }
    return true;
}

// The name with its extension (after the last "." of the last component)
// replaced by suffix; empty when the result is too long.
std::string withSuffix(const char* name, const char* suffix)
{
    std::string s = name ? name : "";
    const size_t slash = s.find_last_of('/');
    const size_t dot = s.find_last_of('.');
    // The dot must follow the last slash, so "run.1/mode" keeps its directory and becomes
    // "run.1/mode.bmf". Whatever follows the last dot of the file name counts as an extension:
    // "mode1.55" turns into "mode1.bmf".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
    s += suffix;
    // Callers treat the empty string as a file that cannot be opened.
    return s.size() <= kMaxName ? s : std::string();
}

// Blocks written per point in component order, with the code of each.
int writtenBlocks(uint32_t codes, int blocks[6])
{
    // For Ex and Hy, blocks becomes {0, 4} and the result is 2; entries from the result onwards
    // are left unset. The reader calls this with the codes of the header, so both sides agree on
    // the order of the blocks in each line.
    int k = 0;
    for (int c = 0; c < 6; ++c)
        if (codes & kWgCptOfBlock[c]) blocks[k++] = c;
    return k;
}

// Neither format has a place for imagFlags, so a true result makes the writers convert to complex
// first. A complex profile gives false at once, which is what ends the writers' recursion after
// one step.
bool anyFlagged(const wgVMProfile& p, uint32_t codes)
{
    if (p.isComplex) return false;
    for (int c = 0; c < 6; ++c)
        if ((codes & kWgCptOfBlock[c]) && p.imagFlags[c]) return true;
    return false;
}

// A user's number format must hold exactly one floating conversion (flags,
// width and precision allowed) and nothing else that printf would read.
bool safeFloatFormat(const char* f)
{
    // The string later reaches snprintf with exactly one double, so a second conversion or one of
    // another type would read arguments that were not passed.
    if (!f || std::strlen(f) > 32) return false;
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        // "%%" prints a plain percent sign and takes no argument; both characters are stepped over
        // without being counted.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // "%10.6f" ends here on "f" and passes. "%*f" stops at the star, "%lf" at the "l" and "%s"
        // at the "s", and all three are refused. The test for the end of the string is needed
        // because strchr also finds the terminating null.
        if (!*p || !std::strchr("feEgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

// ---- BMF -------------------------------------------------------------------------

void wgVMProfile::WriteBMF(const char* fileName, uint32_t codes)
{
    if (zrerr()) return;
    // readBMF refuses a header with bits outside WG_CPT_ALL, so they are dropped before the codes
    // are stored.
    codes &= WG_CPT_ALL;
    const std::string name = withSuffix(fileName, ".bmf");
    if (name.empty()) {
        zrerr().set(500, "Failed to open file \"%s\"\n", fileName ? fileName : "");
        return;
    }
    if (!HasGrid(grid, codes)) {
        ZRCODEERROR("wgVMProfile::WriteBMF");
        return;
    }
    // The conversion works on a copy, and the nested call does all the writing. It gets past this
    // test because anyFlagged is false once isComplex is set.
    if (anyFlagged(*this, codes)) {
        wgVMProfile copy(*this);
        copy.MakeComplex();
        if (!zrerr()) copy.WriteBMF(fileName, codes);
        return;
    }
    File f(std::fopen(name.c_str(), "wb"));
    if (!f) {
        zrerr().set(500, "Failed to open file \"%s\"\n", name.c_str());
        return;
    }
    // Zeroing the header gives the bytes after the signature a defined value.
    unsigned char h[kBmfHeader] = {};
    std::memcpy(h, kBmfSignature, sizeof kBmfSignature);
    const double scalars[7] = {grid.xmin, grid.xmax, grid.ymin, grid.ymax, mBeta.real(), mBeta.imag(), lambda};
    std::memcpy(h + 32, &grid.nx, 4);
    std::memcpy(h + 36, &grid.ny, 4);
    std::memcpy(h + 40, scalars, sizeof scalars);
    std::memcpy(h + 96, &codes, 4);
    const int16_t flags[2] = {int16_t(isComplex ? 1 : 0), int16_t(betaSet ? 1 : 0)};
    std::memcpy(h + 100, flags, 4);
    bool ok = std::fwrite(h, 1, kBmfHeader, f.get()) == kBmfHeader;
    int blocks[6];
    const int k = writtenBlocks(codes, blocks);
    const size_t w = static_cast<size_t>(grid.ny) + 1;
    wgVMPLine line;
    // Each line i is written as ny + 1 floats of permittivity, then the same number for each
    // component in block order. In a complex profile every real run is followed directly by its
    // imaginary run. readBMF mirrors this order.
    for (int i = 0; ok && i <= grid.nx; ++i) {
        GetLine(line, i);
        // A line may be longer than the grid needs; just its first ny + 1 values are written.
        if (zrerr() || line.size < static_cast<int>(w)) {
            ok = false;
            break;
        }
        ok = std::fwrite(line.re[6], sizeof(float), w, f.get()) == w;
        if (ok && isComplex) ok = std::fwrite(line.im[6], sizeof(float), w, f.get()) == w;
        for (int b = 0; ok && b < k; ++b) {
            ok = std::fwrite(line.re[blocks[b]], sizeof(float), w, f.get()) == w;
            if (ok && isComplex) ok = std::fwrite(line.im[blocks[b]], sizeof(float), w, f.get()) == w;
        }
    }
    line.release();
    FILE* raw = f.release();
    // Buffered data may reach the disk as late as fclose, so its result counts as part of the
    // write. The handle was released first to keep FileCloser from closing it a second time.
    if (std::fclose(raw) != 0) ok = false;
    if (!ok) {
        // A partial file is removed. An earlier file of this name is already lost, as opening with
        // "wb" emptied it.
        std::remove(name.c_str());
        if (!zrerr()) zrerr().set(500, "Failed to write file \"%s\"\n", name.c_str());
        return;
    }
    lprintf("%s mode file written\n", name.c_str());
}

void wgVMProfile::readBMF(const char* fileName)
{
    const std::string name = withSuffix(fileName, ".bmf");
    File f(name.empty() ? nullptr : std::fopen(name.c_str(), "rb"));
    if (!f) {
        zrerr().set(500, "Failed to open file \"%s\"\n", name.empty() ? (fileName ? fileName : "") : name.c_str());
        return;
    }
    unsigned char h[kBmfHeader];
    if (std::fread(h, 1, kBmfHeader, f.get()) != kBmfHeader) {
        zrerr().set(500, "BMF file \"%s\" is too short for its header\n", name.c_str());
        return;
    }
    char seen[33];
    // The extra byte terminates the text even if the field holds no null, so that it can be
    // compared and printed in the message.
    std::memcpy(seen, h, 32);
    seen[32] = 0;
    if (std::memchr(h, 0, 32) == nullptr || std::strcmp(seen, kBmfSignature) != 0) {
        zrerr().set("Expected \"%s\" signature in BMF file\nBut was \"%s\"", kBmfSignature, seen);
        return;
    }
    wgProfileGrid g;
    double scalars[7];
    uint32_t codes;
    int16_t flags[2];
    // The fields are copied out with memcpy because the header is a plain byte buffer, with no
    // guarantee of alignment for ints or doubles.
    std::memcpy(&g.nx, h + 32, 4);
    std::memcpy(&g.ny, h + 36, 4);
    std::memcpy(scalars, h + 40, sizeof scalars);
    std::memcpy(&codes, h + 96, 4);
    std::memcpy(flags, h + 100, 4);
    g.xmin = scalars[0];
    g.xmax = scalars[1];
    g.ymin = scalars[2];
    g.ymax = scalars[3];
    // The product is formed in 64 bits, so large counts cannot wrap around and slip under the
    // point limit. Unknown component bits are refused because writtenBlocks would not count them
    // and the expected size would be wrong.
    if (g.nx < 0 || g.ny < 0 || g.nx > kWgProfileMaxSegments || g.ny > kWgProfileMaxSegments ||
        (static_cast<long long>(g.nx) + 1) * (static_cast<long long>(g.ny) + 1) > kWgProfileMaxPoints ||
        (codes & ~static_cast<uint32_t>(WG_CPT_ALL)) != 0 || (flags[0] != 0 && flags[0] != 1) ||
        (flags[1] != 0 && flags[1] != 1)) {
        zrerr().set(500, "BMF file \"%s\" has an invalid header\n", name.c_str());
        return;
    }
    const bool complex = flags[0] != 0;
    int blocks[6];
    const int k = writtenBlocks(codes, blocks);
    const long long w = static_cast<long long>(g.ny) + 1;
    // For nx = 2, ny = 3 and two components, a real file needs 104 + 3 * 4 * 4 * 3 = 248 bytes and
    // a complex one 104 + 288 = 392. The 1 + k counts the permittivity together with the
    // components.
    const long long expected =
        static_cast<long long>(kBmfHeader) + (static_cast<long long>(g.nx) + 1) * w * 4 * (1 + k) * (complex ? 2 : 1);
    struct stat st;
    // The size must match exactly, so a truncated file and one with trailing bytes are both
    // refused before SetGrid allocates anything.
    if (::fstat(::fileno(f.get()), &st) != 0 || static_cast<long long>(st.st_size) != expected) {
        zrerr().set(500, "BMF file \"%s\" holds %lld bytes, its header needs %lld\n", name.c_str(),
                    static_cast<long long>(st.st_size), expected);
        return;
    }
    {
        HeaderScalar given[7];
        for (int q = 0; q < 7; ++q) given[q] = {kHeaderFields[q], scalars[q], PrintedDouble(scalars[q])};
        if (!HeaderHolds(name, given, g.nx, g.ny)) return;
    }
    SetGrid(g, complex);
    if (zrerr()) return;
    mBeta = std::complex<double>(scalars[4], scalars[5]);
    lambda = scalars[6];
    betaSet = flags[1] != 0;
    // Flags left from a profile held earlier would shift the phase of the new components; the file
    // expresses that phase through complex values instead.
    for (bool& fl : imagFlags) fl = false;
    bool ok = true;
    {
        // The inner scope ends the life of the line before Clear can run in the failure branch
        // below.
        wgVMPLine line;
        const size_t n = static_cast<size_t>(w);
        for (int i = 0; ok && i <= g.nx; ++i) {
            GetStoredLine(line, i);
            if (zrerr() || line.size != static_cast<int>(n)) {
                ok = false;
                break;
            }
            ok = std::fread(line.re[6], sizeof(float), n, f.get()) == n;
            if (ok && complex) ok = std::fread(line.im[6], sizeof(float), n, f.get()) == n;
            for (int b = 0; ok && b < k; ++b) {
                ok = std::fread(line.re[blocks[b]], sizeof(float), n, f.get()) == n;
                if (ok && complex) ok = std::fread(line.im[blocks[b]], sizeof(float), n, f.get()) == n;
            }
        }
    }
    if (!ok) {
        // The grid and scalars have been replaced by now, so a half-filled profile is cleared
        // rather than left looking usable.
        Clear();
        if (!zrerr()) zrerr().set(500, "BMF file \"%s\" could not be read\n", name.c_str());
        return;
    }
    // The codes are set last, once every line has been read.
    components = codes;
    lprintf("%s mode file loaded\n", name.c_str());
}

// ---- AMF ------------------------------------------------------------------------------

void wgVMProfile::writeAMF(const char* fileName, uint32_t codes, const char* format)
{
    if (zrerr()) return;
    codes &= WG_CPT_ALL;
    // The default keeps six decimals: 1.4567891 is written as 1.456789, and a field value of 4e-7
    // as 0.000000. A format such as "%.9g" keeps every float exactly.
    if (!format || !*format) format = "%10.6f";
    if (!safeFloatFormat(format)) {
        zrerr().set("format \"%.40s\" must hold one floating-point conversion\n", format);
        return;
    }
    const std::string name = withSuffix(fileName, ".amf");
    if (name.empty()) {
        zrerr().set(500, "Failed to open file \"%s\"\n", fileName ? fileName : "");
        return;
    }
    if (!HasGrid(grid, codes)) {
        ZRCODEERROR("wgVMProfile::writeAMF");
        return;
    }
    if (anyFlagged(*this, codes)) {
        wgVMProfile copy(*this);
        copy.MakeComplex();
        if (!zrerr()) copy.writeAMF(fileName, codes, format);
        return;
    }
    // snprintf takes its decimal sign from the locale. With a comma, 1.5 would become "1,5", which
    // strtod in the C locale reads as 1.
    wgCLocaleScope cLocale;
    // The whole block is built in memory and the file opened at the end, so a row that fails
    // leaves an existing file of that name untouched.
    std::string text = "begin <amf(1.0)>\n";
    char buf[128];
    // Every write of the block's body is indented by two spaces.
    auto put = [&text](const char* s) {
        text += "  ";
        text += s;
    };
    auto num = [&](double v) {
        std::snprintf(buf, sizeof buf, format, v);
        put(buf);
    };
    std::snprintf(buf, sizeof buf, "%d %d //nxseg nyseg\n", grid.nx, grid.ny);
    put(buf);
    num(grid.xmin), put(" "), num(grid.xmax), put(" "), num(grid.ymin), put(" "), num(grid.ymax);
    put("//xmin xmax ymin ymax\n");
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d //hasEX hasEY hasEZ hasHX hasHY hasHZ\n",
                  (codes & WG_CPT_EX) ? 1 : 0, (codes & WG_CPT_EY) ? 1 : 0, (codes & WG_CPT_EZ) ? 1 : 0,
                  (codes & WG_CPT_HX) ? 1 : 0, (codes & WG_CPT_HY) ? 1 : 0, (codes & WG_CPT_HZ) ? 1 : 0);
    put(buf);
    num(mBeta.real()), put(" "), num(mBeta.imag()), put("//beta\n");
    num(lambda), put("//lambda\n");
    std::snprintf(buf, sizeof buf, "%d //iscomplex\n", isComplex ? 1 : 0);
    put(buf);
    std::snprintf(buf, sizeof buf, "%d //isWGmode\n", betaSet ? 1 : 0);
    put(buf);
    put(isComplex ? "//components follow as nyseg by nxseg matrices (real imag real imag ....)\n"
                  : "//components follow as nyseg by nxseg matrices\n");
    bool ok = true;
    wgVMPLine line;
    // Components form the outer loop here, unlike in the binary file: the text holds one full
    // matrix after another, with one text line per i and ny + 1 points on each.
    for (int c = 0; ok && c < 6; ++c) {
        if (!(codes & kWgCptOfBlock[c])) continue;
        std::snprintf(buf, sizeof buf, "//%s components\n", kWgCptName[c]);
        put(buf);
        for (int i = 0; i <= grid.nx; ++i) {
            GetLine(line, i);
            if (zrerr() || line.size < grid.ny + 1) {
                ok = false;
                break;
            }
            for (int j = 0; j <= grid.ny; ++j) {
                num(line.re[c][j]), put(" ");
                // The comma operator keeps both calls under the condition.
                if (isComplex) num(line.im[c][j]), put(" ");
            }
            put("\n");
        }
    }
    line.release();
    if (!ok) return;  // nothing is saved after a failed row
    // readAMF relies on this word to tell a complete block from one that was cut short.
    text += "end\n";
    File f(std::fopen(name.c_str(), "w"));
    if (!f) {
        zrerr().set(500, "Failed to open file \"%s\"\n", name.c_str());
        return;
    }
    ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    if (std::fclose(f.release()) != 0) ok = false;
    if (!ok) {
        std::remove(name.c_str());
        zrerr().set(500, "Failed to write file \"%s\"\n", name.c_str());
        return;
    }
    lprintf("%s mode file written\n", name.c_str());
}

namespace {

// The content lines of one text block: blank lines and "//" lines skipped.
class AmfLines {
public:
    explicit AmfLines(std::string text) : mText(std::move(text)) {}

    // The next line of any kind; false at the end of the text.
    bool raw(std::string& out)
    {
        // After a last line without a newline, mPos is one past the size, so the comparison must
        // be >= rather than equality.
        if (mPos >= mText.size()) return false;
        size_t e = mText.find('\n', mPos);
        if (e == std::string::npos) e = mText.size();
        out.assign(mText, mPos, e - mPos);
        // Files with CRLF line ends read the same as those with plain newlines.
        if (!out.empty() && out.back() == '\r') out.pop_back();
        mPos = e + 1;
        return true;
    }
    static bool skippable(const std::string& s)
    {
        const size_t b = s.find_first_not_of(" \t");
        // With a single character left, compare looks at that one alone, so a lone "/" is content
        // and not a comment.
        return b == std::string::npos || s.compare(b, 2, "//") == 0;
    }
    // Ignores case in the text, so word itself must be in lower case. What follows must be a
    // blank, "<" or the end of the line: "Begin<amf(1.0)>" matches "begin", while "ending" does
    // not match "end".
    static bool isWord(const std::string& s, const char* word)
    {
        const size_t b = s.find_first_not_of(" \t");
        const size_t n = std::strlen(word);
        if (b == std::string::npos || s.size() - b < n) return false;
        for (size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(s[b + k])) != word[k]) return false;
        return b + n == s.size() || s[b + n] == ' ' || s[b + n] == '\t' || s[b + n] == '<';
    }
    // The next content line of the body; false at its "end" or the text's.
    bool content(std::string& out)
    {
        // False has two meanings, which ended() tells apart. The header and row loops in readAMF
        // treat both as an error.
        while (raw(out)) {
            if (skippable(out)) continue;
            if (isWord(out, "end")) {
                mEnded = true;
                return false;
            }
            return true;
        }
        return false;
    }
    bool ended() const { return mEnded; }

private:
    std::string mText;
    size_t mPos = 0;
    bool mEnded = false;
};

bool readText(const std::string& name, std::string& text)
{
    File f(std::fopen(name.c_str(), "rb"));
    if (!f) return false;
    struct stat st;
    // The size is checked before the resize, so an oversized file costs no memory. An empty file
    // is read successfully and fails later for lack of a header.
    if (::fstat(::fileno(f.get()), &st) != 0 || st.st_size < 0 || st.st_size > kMaxAmfBytes) return false;
    text.resize(static_cast<size_t>(st.st_size));
    return std::fread(&text[0], 1, text.size(), f.get()) == text.size();
}

}  // namespace

void wgVMProfile::readAMF(const char* fileName)
{
    const std::string name = withSuffix(fileName, ".amf");
    std::string text;
    if (name.empty() || !readText(name, text)) {
        zrerr().set(500, "Failed to open file \"%s\"\n", name.empty() ? (fileName ? fileName : "") : name.c_str());
        return;
    }
    wgCLocaleScope cLocale;
    // Taken before the text is moved into the line reader, as its size cannot be relied on
    // afterwards.
    const long long fileBytes = static_cast<long long>(text.size());
    AmfLines lines(std::move(text));
    std::string s;
    bool header = false;
    while (lines.raw(s)) {
        if (AmfLines::skippable(s)) continue;
        // The first line that is neither blank nor a comment decides; the block is not searched
        // for further down.
        header = AmfLines::isWord(s, "begin") && s.find("<amf(1.0)>") != std::string::npos;
        break;
    }
    if (!header) {
        zrerr().set("Expected block <amf(1.0)> in \"%s\"\n", name.c_str());
        return;
    }
    wgProfileGrid g;
    int has[6] = {0, 0, 0, 0, 0, 0};
    double br = 0, bi = 0, lam = 0;
    int complexFlag = 0, wgMode = 0;
    double window[4] = {0, 0, 0, 0}, beta[2] = {0, 0};
    std::string texts[7];
    static const char* const gridNames[2] = {"nxseg", "nyseg"};
    static const char* const hasNames[6] = {"hasEX", "hasEY", "hasEZ", "hasHX", "hasHY", "hasHZ"};
    static const char* const complexName[1] = {"iscomplex"};
    static const char* const modeName[1] = {"isWGmode"};
    int counts[2] = {0, 0};
    // Each step depends on ok, so reading stops at the first bad line and the remaining values
    // keep their zeros. The order of these steps is the order in which writeAMF puts out the
    // lines.
    bool ok = lines.content(s) && LineCounts(name, s, 2, gridNames, counts);
    g.nx = counts[0];
    g.ny = counts[1];
    ok = ok && lines.content(s) && LineNumbers(s, 4, window, texts);
    ok = ok && lines.content(s) && LineCounts(name, s, 6, hasNames, has);
    ok = ok && lines.content(s) && LineNumbers(s, 2, beta, texts + 4);
    ok = ok && lines.content(s) && LineNumbers(s, 1, &lam, texts + 6);
    g.xmin = window[0];
    g.xmax = window[1];
    g.ymin = window[2];
    g.ymax = window[3];
    br = beta[0];
    bi = beta[1];
    ok = ok && lines.content(s) && LineCounts(name, s, 1, complexName, &complexFlag);
    ok = ok && lines.content(s) && LineCounts(name, s, 1, modeName, &wgMode);
    // LineCounts and LineNumbers fail differently: an error already set names the exact field and
    // must not be replaced by the general message below.
    if (zrerr()) return;
    if (!ok) {
        zrerr().set("error in reading amf header of \"%s\"\n", name.c_str());
        return;
    }
    if (g.nx < 0 || g.ny < 0 || g.nx > kWgProfileMaxSegments || g.ny > kWgProfileMaxSegments ||
        (static_cast<long long>(g.nx) + 1) * (static_cast<long long>(g.ny) + 1) > kWgProfileMaxPoints) {
        zrerr().set("mode profile grid %d x %d out of range\n", g.nx, g.ny);
        return;
    }
    {
        const double values[7] = {g.xmin, g.xmax, g.ymin, g.ymax, br, bi, lam};
        HeaderScalar h[7];
        for (int k = 0; k < 7; ++k) h[k] = {kHeaderFields[k], values[k], texts[k]};
        if (!HeaderHolds(name, h, g.nx, g.ny)) return;
    }
    // The grid is only a claim of the header: before anything is allocated
    // it must fit the numbers the file holds (each at least one character)
    // and the memory the profile pool may use.
    const long long points = (static_cast<long long>(g.nx) + 1) * (static_cast<long long>(g.ny) + 1);
    const int perValue = complexFlag != 0 ? 2 : 1;
    int declared = 0;
    for (int c = 0; c < 6; ++c) declared += has[c] != 0;
    // Three complex components on a 100 x 100 segment grid need 3 * 10201 * 2 = 61206 numbers, so
    // a file of 50000 bytes is refused.
    if (static_cast<long long>(declared) * points * perValue > fileBytes) {
        zrerr().set("amf file \"%s\" of %lld bytes cannot hold the %d components of its %d x %d grid\n",
                    name.c_str(), fileBytes, declared, g.nx, g.ny);
        return;
    }
    const double limitMB = wgGetVMPMemoryLimit();
    // The estimate counts all blocks of a profile, not just the declared ones, so it still bounds
    // a header that declares no components and passes the check above. A limit of zero or less
    // turns the test off.
    const double needMB = double(points) * kWgProfileBlocks * sizeof(float) * perValue / (1024.0 * 1024.0);
    if (limitMB > 0 && needMB > limitMB) {
        zrerr().set("amf file \"%s\": its %d x %d grid needs %.3g MB, more than the mode cache limit of %.3g MB\n",
                    name.c_str(), g.nx, g.ny, needMB, limitMB);
        return;
    }
    SetGrid(g, complexFlag != 0);
    if (zrerr()) return;
    mBeta = std::complex<double>(br, bi);
    lambda = lam;
    betaSet = wgMode != 0;
    for (bool& fl : imagFlags) fl = false;
    // The file carries no permittivity: it is set to that of vacuum.
    {
        wgVMPLine line;
        for (int i = 0; i <= g.nx; ++i) {
            GetStoredLine(line, i);
            if (zrerr()) return;
            std::fill(line.re[6], line.re[6] + line.size, 1.0f);
            if (line.im[6]) std::fill(line.im[6], line.im[6] + line.size, 0.0f);
        }
    }
    const int perPoint = isComplex ? 2 : 1;
    wgVMPLine line;
    for (int c = 0; c < 6; ++c) {
        if (!has[c]) continue;
        for (int i = 0; i <= g.nx; ++i) {
            // One content line carries one i. With nx = 2 and ny = 3, a complex component takes 3
            // lines of 8 numbers each, and comments may stand between them.
            if (!lines.content(s)) {
                zrerr().set("error in reading components");
                return;
            }
            GetStoredLine(line, i);
            if (zrerr()) return;
            const char* p = s.c_str();
            for (int j = 0; j <= g.ny; ++j) {
                for (int q = 0; q < perPoint; ++q) {
                    char* end = nullptr;
                    errno = 0;
                    const float v = std::strtof(p, &end);
                    // The text ends with the current line, so a short row is caught here instead
                    // of borrowing numbers from the next one. Numbers after the last expected one
                    // are ignored.
                    if (end == p) {
                        zrerr().set("error in reading components");
                        return;
                    }
                    p = end;
                    (q == 0 ? line.re[c] : line.im[c])[j] = v;
                }
            }
        }
        // The bit is set after the last row of the component, so a failure midway does not
        // announce it.
        components |= kWgCptOfBlock[c];
    }
    line.release();
    // A block cut short lacks its "end": the file is incomplete.
    while (lines.content(s)) {}
    if (!lines.ended()) {
        zrerr().set("amf block in \"%s\" has no end\n", name.c_str());
        return;
    }
    lprintf("%s mode file loaded\n", name.c_str());
}

// ---- published commands ----------------------------------------------------------------

namespace {

// The int is allocated afresh for each call, so the result holds the bound as it was then and does
// not point into the array object.
ZRCommandElt IntResult(int v)
{
    ZRCommandElt r;
    r.Init(new int(v), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
    return r;
}

// Quantity codes of "getfieldarray" 1..7: Ex, Ey, Ez, Hx, Hy, Hz, energy density.
// clang-format off
const uint32_t kFieldArrayCodes[8] = {0, WG_CPT_EX, WG_CPT_EY, WG_CPT_EZ, WG_CPT_HX, WG_CPT_HY, WG_CPT_HZ,
                                      WG_QTY_ENERGY};
// clang-format on

}  // namespace

void wgVMProfile::OnPublish()
{
    ZRObject::OnPublish();
    zrPublishCommand(this, "getfieldarray",
                     "(cpt,includePML=1): returns array with a field cpt - cpt=1->7 for ex,ey,ez,hx,hy,hz,I",
                     [](wgVMProfile* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const int cpt = a[1];
                         const bool includePML = a.nargs() >= 2 ? bool(a[2]) : true;
                         // The object is created before the arguments are judged and is returned
                         // even after an error, with its array left unfilled.
                         auto* f = new VMPFieldArray;
                         if (!zrerr()) {
                             // The range check guards the table lookup. Entry 0 is a filler that
                             // lets cpt serve directly as the index: 5 selects Hy and 7 the energy
                             // density.
                             if (cpt < 1 || cpt > 7)
                                 zrerr().set("component out of range\n");
                             else
                                 p->MakeArray(f->fieldarray, kFieldArrayCodes[cpt], includePML, nullptr, nullptr, true);
                         }
                         ZRCommandElt r;
                         r.Init(f, ZRCMD_OBJECT, true, false, 0, nullptr, nullptr, nullptr);
                         return r;
                     });
    zrPublishCommand(this, "writeamf", "(fname,format(optional)): write cpt to text file",
                     [](wgVMProfile* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = static_cast<const ZRString&>(a[1]);
                         const ZRString format =
                             a.nargs() >= 2 ? static_cast<const ZRString&>(a[2]) : ZRString("%10.6f");
                         // An error raised while the arguments were fetched stops the write. The
                         // codes passed are those of the components the profile holds, so the
                         // command offers no selection.
                         if (!zrerr()) p->writeAMF(name.Chars(), p->components, format.Chars());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "writebmf", "(fname): write cpt to bmf file",
                     [](wgVMProfile* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = static_cast<const ZRString&>(a[1]);
                         // As with the text command, nothing is written with an error pending, and
                         // all the components held are passed on.
                         if (!zrerr()) p->WriteBMF(name.Chars(), p->components);
                         return ZRCommandElt();
                     });
}

void VMPFieldArray::OnPublish()
{
    ZRObject::OnPublish();
    PublishContainerArray2d<std::complex<double>> c(fieldarray);
    PublishObj("fieldarray", c, "", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    zrPublishCommand(
        this, "xdim", "max. x-index of fieldarray",
        [](VMPFieldArray* f, ZRCommandArgList&) -> ZRCommandElt { return IntResult(f->fieldarray.get_ubd1()); });
    zrPublishCommand(
        this, "ydim", "max. y-index of fieldarray",
        [](VMPFieldArray* f, ZRCommandArgList&) -> ZRCommandElt { return IntResult(f->fieldarray.get_ubd2()); });
}
