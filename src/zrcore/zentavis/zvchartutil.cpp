/*
 * Checks the signature line of chart files, allocates float arrays over arbitrary index bounds and
 * picks quoted text out of a line. zvReadSignature takes the line from the file and leaves the
 * comparison to zvCheckSignature. Failed checks and exhausted memory are reported through
 * LibraryRecord, which the allocators also consult before they start.
 */
#include "zrcore/zentavis/zvchartutil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

// The library's own record is used when there is one, otherwise the general zrerr().
Error& LibraryRecord()
{
    if (Error* e = zvGetErrorRecord()) return *e;
    return zrerr();
}

struct Signature {
    std::string name, version;
};

// " Chart(1.2) x" splits into "Chart" and "1.2". A blank before the '(' stays part of the name,
// and a missing ')' leaves the version empty. Null gives two empty parts.
Signature SplitSignature(const char* s)
{
    Signature out;
    if (!s) return out;
    while (*s == ' ' || *s == '\t') ++s;
    const char* open = std::strchr(s, '(');
    if (!open) {
        out.name.assign(s);
    } else {
        out.name.assign(s, size_t(open - s));
        const char* close = std::strchr(open + 1, ')');
        out.version = close ? std::string(open + 1, size_t(close - open - 1)) : std::string();
    }
    // a line read whole still carries its line end
    while (!out.name.empty() && (out.name.back() == '\n' || out.name.back() == '\r')) out.name.pop_back();
    if (out.name.size() > 59) out.name.resize(59);
    if (out.version.size() > 59) out.version.resize(59);
    return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values, hence the casts for characters above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The name is compared first, so a file that is wrong in both name and version reports code 1.
int zvCheckSignature(const char* found, const char* expected, const char* path)
{
    const Signature f = SplitSignature(found), e = SplitSignature(expected);
    if (!SameIgnoringCase(f.name, e.name)) {
        LibraryRecord().set(1, "Invalid signature in file \"%s\" - wrong file?\nExpected signature \"%s\" ",
                            path ? path : "", expected ? expected : "");
        return 1;
    }
    if (!SameIgnoringCase(f.version, e.version)) {
        LibraryRecord().set(2, "Invalid version number in file %s\r\nExpected version %s", path ? path : "",
                            e.version.c_str());
        return 1;
    }
    return 0;
}

int zvReadSignature(FILE* f, const char* expected, const char* path)
{
    char line[200] = {};
    // A null file or a failed read counts as an empty line, which then fails against any expected
    // name.
    if (!f || !std::fgets(line, sizeof line, f)) line[0] = 0;
    // the rest of an over-long first line is not part of the signature
    if (f && !std::strchr(line, '\n')) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
    }
    if (f) getcl(f);
    return zvCheckSignature(line, expected, path);
}

// The pointer is moved back by lo, so that v[lo] is the first cell; freeing needs the same lo. The
// count is taken in long long because hi - lo can overflow an int. An empty range still gets one
// cell and a non-null result.
float* zvFloatVector(int lo, int hi)
{
    if (int(LibraryRecord()) != 0) return nullptr;
    const long long n = static_cast<long long>(hi) - lo + 1;
    const size_t count = size_t(n > 0 ? n : 1);
    void* p = n > (1LL << 40) ? nullptr : std::calloc(count, sizeof(float));
    if (!p) {
        if (n > 0) zrOutOfMemory(&LibraryRecord(), "Out of memory");
        return nullptr;
    }
    return static_cast<float*>(p) - lo;
}

float** zvFloatMatrix(int rlo, int rhi, int clo, int chi)
{
    if (int(LibraryRecord()) != 0) return nullptr;
    const long long rows = static_cast<long long>(rhi) - rlo + 1;
    const long long cols = static_cast<long long>(chi) - clo + 1;
    const size_t nr = size_t(rows > 0 ? rows : 1), nc = size_t(cols > 0 ? cols : 1);
    void* table = rows > (1LL << 40) ? nullptr : std::calloc(nr, sizeof(float*));
    if (!table) {
        if (rows > 0) zrOutOfMemory(&LibraryRecord(), "Out of memory");
        return nullptr;
    }
    float** m = static_cast<float**>(table) - rlo;
    for (int r = rlo; r <= rhi; ++r) {
        void* row = cols > (1LL << 40) ? nullptr : std::calloc(nc, sizeof(float));
        if (!row) {
            // Adding clo undoes the shift and gives free the address that calloc returned.
            for (int k = rlo; k < r; ++k) std::free(m[k] + clo);
            std::free(table);
            if (cols > 0) zrOutOfMemory(&LibraryRecord(), "Out of memory");
            return nullptr;
        }
        m[r] = static_cast<float*>(row) - clo;
    }
    return m;
}

// At most 999 characters are kept, and a line end also stops the text. Do not pass in the result
// of an earlier call: the buffer is emptied before line is scanned.
const char* zvQuotedText(const char* line)
{
    static char buffer[1000];
    buffer[0] = 0;
    if (!line) return buffer;
    const char* q = std::strchr(line, '"');
    if (!q) return buffer;
    ++q;
    size_t n = 0;
    while (q[n] && q[n] != '"' && q[n] != '\n' && q[n] != '\r' && n < sizeof buffer - 1) ++n;
    std::memcpy(buffer, q, n);
    buffer[n] = 0;
    return buffer;
}
