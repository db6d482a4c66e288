/*
 * Turns an in-memory library into GDS-II bytes, puts them into a file and cuts oversized
 * boundaries beforehand. GdsWriteLibrary calls GdsStreamBytes, which walks structures and elements
 * through WriteElement; a small record writer appends the results to one byte vector. Limits are
 * checked before an element's records begin, so most record calls there need no result check.
 * GdsSplitLargeBoundaries must run before writing, since it rebuilds the structure list. Errors go
 * to zrerr(), while warnings go through a shared sink pointer.
 */
#include "tessolan/devices/gdswriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/materials/zrpolysplit.h"

namespace {
GdsMessageSink* gGdsSink = nullptr;
}  // namespace

// Only the pointer is kept, so the sink must outlive its use or be replaced by null, which sends
// warnings to wlprintf again.
void SetGdsMessageSink(GdsMessageSink* sink) { gGdsSink = sink; }
GdsMessageSink* GetGdsMessageSink() { return gGdsSink; }

void GdsReportWarning(const char* text)
{
    if (gGdsSink)
        gGdsSink->Warning(text, "GDS-II");
    else
        wlprintf("%s\n", text);
}

namespace {

// Record types and their data types.
enum : unsigned char {
    R_HEADER = 0x00,
    R_BGNLIB = 0x01,
    R_LIBNAME = 0x02,
    R_UNITS = 0x03,
    R_ENDLIB = 0x04,
    R_BGNSTR = 0x05,
    R_STRNAME = 0x06,
    R_ENDSTR = 0x07,
    R_BOUNDARY = 0x08,
    R_PATH = 0x09,
    R_SREF = 0x0A,
    R_AREF = 0x0B,
    R_LAYER = 0x0D,
    R_DATATYPE = 0x0E,
    R_WIDTH = 0x0F,
    R_XY = 0x10,
    R_ENDEL = 0x11,
    R_SNAME = 0x12,
    R_COLROW = 0x13,
    R_STRANS = 0x1A,
    R_MAG = 0x1B,
    R_ANGLE = 0x1C,
    R_PATHTYPE = 0x21,
    R_BOX = 0x2D,
    R_BOXTYPE = 0x2E,
};
enum : unsigned char { D_NONE = 0, D_BITS = 1, D_INT2 = 2, D_INT4 = 3, D_REAL8 = 5, D_ASCII = 6 };

// Appends records to the caller's vector, which must outlive this object. Each record is a
// big-endian length, a type byte, a data type byte and then the data.
class Stream {
public:
    explicit Stream(std::vector<unsigned char>& out) : bytes(out) {}

    // False when the data does not fit one record's 16-bit length.
    bool Begin(unsigned char type, unsigned char dtype, size_t dataBytes)
    {
        // The length counts its own four header bytes. 8191 points give 8 * 8191 + 4 = 65532,
        // which fits; 8192 would give 65540 and is refused before a byte is written. The data must
        // then match the announced size exactly, or a reader loses its place at the next record.
        const size_t len = dataBytes + 4;
        if (len > 0xFFFF) return false;
        Put16(static_cast<uint16_t>(len));
        bytes.push_back(type);
        bytes.push_back(dtype);
        return true;
    }
    void Empty(unsigned char type) { Begin(type, D_NONE, 0); }
    void Bits(unsigned char type, uint16_t v)
    {
        Begin(type, D_BITS, 2);
        Put16(v);
    }
    void Int2(unsigned char type, std::initializer_list<int> values)
    {
        Begin(type, D_INT2, 2 * values.size());
        // Negative values go out in two's complement, -1 as FF FF.
        for (int v : values) Put16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    void Int4(unsigned char type, int32_t v)
    {
        Begin(type, D_INT4, 4);
        Put32(static_cast<uint32_t>(v));
    }
    void Real8(unsigned char type, std::initializer_list<double> values)
    {
        Begin(type, D_REAL8, 8 * values.size());
        for (double v : values) {
            unsigned char b[8];
            GdsReal8(v, b);
            bytes.insert(bytes.end(), b, b + 8);
        }
    }
    bool Ascii(unsigned char type, const std::string& s)
    {
        // The length includes the padding: a name of 3 characters announces 4 data bytes and a
        // record length of 8.
        const size_t n = s.size() + (s.size() & 1);
        if (!Begin(type, D_ASCII, n)) return false;
        bytes.insert(bytes.end(), s.begin(), s.end());
        if (s.size() & 1) bytes.push_back(0);
        return true;
    }
    void Dates(unsigned char type, const GdsDate& a, const GdsDate& b)
    {
        // Two dates of six 2-byte numbers make the 24 bytes.
        Begin(type, D_INT2, 24);
        for (const GdsDate* d : {&a, &b})
            for (int16_t v : d->v) Put16(static_cast<uint16_t>(v));
    }
    bool XY(const std::vector<GdsPoint>& pts, bool close)
    {
        // Closing repeats the first point, so a closed list must not be empty; WriteElement's
        // point checks see to that.
        const size_t n = pts.size() + (close ? 1 : 0);
        if (!Begin(R_XY, D_INT4, 8 * n)) return false;
        for (const GdsPoint& p : pts) {
            Put32(static_cast<uint32_t>(p.x));
            Put32(static_cast<uint32_t>(p.y));
        }
        if (close) {
            Put32(static_cast<uint32_t>(pts.front().x));
            Put32(static_cast<uint32_t>(pts.front().y));
        }
        return true;
    }

private:
    void Put16(uint16_t v)
    {
        bytes.push_back(static_cast<unsigned char>(v >> 8));
        bytes.push_back(static_cast<unsigned char>(v));
    }
    void Put32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(v >> s));
    }
    std::vector<unsigned char>& bytes;
};

bool Fail(const char* what, const std::string& where)
{
    zrerr().set("GDS-II: %s in structure %s\n", what, where.c_str());
    return false;
}

// Writes an element's records up to but not including ENDEL, which GdsStreamBytes adds after
// success. Each case checks its element before its first record, so a refused element adds no
// bytes. The name in where serves only the error message.
bool WriteElement(Stream& s, const GdsElement& e, const std::string& where)
{
    const bool isRef = e.kind == GDS_SREF || e.kind == GDS_AREF;
    // References carry no layer record, so their layer field is not looked at.
    if (!isRef && (e.layer < 0 || e.layer > 255)) return Fail("layer outside 0..255", where);
    switch (e.kind) {
    case GDS_BOUNDARY:
        if (e.xy.size() < 3) return Fail("boundary with fewer than 3 points", where);
        // The largest count allowed, 8190, becomes 8191 points once closed, so the XY call below
        // cannot be refused.
        if (e.xy.size() > GDS_MAX_BOUNDARY_POINTS) return Fail("boundary with too many points", where);
        s.Empty(R_BOUNDARY);
        s.Int2(R_LAYER, {e.layer});
        s.Int2(R_DATATYPE, {e.datatype});
        s.XY(e.xy, true);
        break;
    case GDS_PATH:
        if (e.xy.size() < 2 || e.xy.size() > GDS_MAX_XY_POINTS) return Fail("path point count", where);
        s.Empty(R_PATH);
        s.Int2(R_LAYER, {e.layer});
        s.Int2(R_DATATYPE, {e.datatype});
        s.Int2(R_PATHTYPE, {e.pathType});
        s.Int4(R_WIDTH, e.width);
        s.XY(e.xy, false);
        break;
    case GDS_BOX:
        // The four corners go out as five points, the first repeated.
        if (e.xy.size() != 4) return Fail("box without four corners", where);
        s.Empty(R_BOX);
        s.Int2(R_LAYER, {e.layer});
        s.Int2(R_BOXTYPE, {e.datatype});
        s.XY(e.xy, true);
        break;
    case GDS_SREF:
    case GDS_AREF: {
        if (e.xy.size() != (e.kind == GDS_SREF ? 1u : 3u)) return Fail("reference points", where);
        if (e.kind == GDS_AREF && (e.columns < 1 || e.columns > 32767 || e.rows < 1 || e.rows > 32767))
            return Fail("array counts outside 1..32767", where);
        if (e.sname.empty() || e.sname.size() > 65530) return Fail("reference name", where);
        s.Empty(e.kind == GDS_SREF ? R_SREF : R_AREF);
        s.Ascii(R_SNAME, e.sname);
        // Rotation and magnification only when they are not the identity.
        if (e.angle != 0 || e.mag != 1) {
            // The magnification and angle records may only follow a STRANS record, so one is
            // written even though its flag bits are all zero.
            s.Bits(R_STRANS, 0);
            if (e.mag != 1) s.Real8(R_MAG, {e.mag});
            if (e.angle != 0) s.Real8(R_ANGLE, {e.angle});
        }
        if (e.kind == GDS_AREF) s.Int2(R_COLROW, {e.columns, e.rows});
        s.XY(e.xy, false);
        break;
    }
    default:
        return Fail("unknown element kind", where);
    }
    return true;
}

}  // namespace

// The first structure of that name wins. The pointer goes stale when the structures vector
// reallocates or is replaced.
GdsStructure* GdsLibrary::Find(const std::string& n)
{
    for (GdsStructure& s : structures)
        if (s.name == n) return &s;
    return nullptr;
}

GdsDate GdsNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    GdsDate d;
    // The C library counts years from 1900 and months from 0, while the stream dates hold the full
    // year and months from 1.
    d.v[0] = static_cast<int16_t>(tm.tm_year + 1900);
    d.v[1] = static_cast<int16_t>(tm.tm_mon + 1);
    d.v[2] = static_cast<int16_t>(tm.tm_mday);
    d.v[3] = static_cast<int16_t>(tm.tm_hour);
    d.v[4] = static_cast<int16_t>(tm.tm_min);
    d.v[5] = static_cast<int16_t>(tm.tm_sec);
    return d;
}

// Scales |v| by 16 until it lies in [1/16, 1), counting the steps in the exponent. For 1.0, m
// becomes 1/16 and e 65, giving the bytes 41 10 followed by zeros; -2.0 gives C1 20 and zeros.
void GdsReal8(double v, unsigned char out[8])
{
    std::memset(out, 0, 8);
    // The negated comparison also catches NaN, which like infinity leaves the eight bytes zero.
    // Returning here also keeps zero out of the scaling loop below, which would never end for it.
    if (!(std::fabs(v) >= std::ldexp(1.0, -260)) || !std::isfinite(v)) return;  // 16^-65: below the range
    const bool negative = v < 0;
    double m = std::fabs(v);
    int e = 64;
    while (m >= 1.0) {
        m /= 16.0;
        ++e;
    }
    while (m < 1.0 / 16.0) {
        m *= 16.0;
        --e;
    }
    // 56 bits of fraction, rounded; a carry into a 57th bit renormalises.
    uint64_t f = static_cast<uint64_t>(std::llround(std::ldexp(m, 56)));
    if (f >> 56) {
        f >>= 4;
        ++e;
    }
    // The exponent has seven bits; a larger one would run into the sign bit.
    if (e > 127) {  // beyond the largest value: the largest value
        e = 127;
        f = (uint64_t(1) << 56) - 1;
    }
    out[0] = static_cast<unsigned char>((negative ? 0x80 : 0) | e);
    for (int k = 1; k < 8; ++k) out[k] = static_cast<unsigned char>(f >> (8 * (7 - k)));
}

double GdsReal8Value(const unsigned char in[8])
{
    uint64_t f = 0;
    for (int k = 1; k < 8; ++k) f = (f << 8) | in[k];
    const int e = (in[0] & 0x7F) - 64;
    // The fraction is an integer over 2^56 and each exponent step is four bits. For 41 10 and
    // zeros, f is 2^52 and e is 1, so the power is 52 + 4 - 56 = 0 and the value 1.
    const double v = std::ldexp(static_cast<double>(f), 4 * e - 56);
    return (in[0] & 0x80) ? -v : v;
}

// "ring 2/a" becomes "ring_2a". Different names can end up equal, as "a-b" and "ab" do, so a
// caller that needs unique names must see to that itself.
std::string GdsCellName(const std::string& name)
{
    std::string r;
    for (char c : name) {
        if (c == ' ') c = '_';
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
                          c == '?' || c == '_';
        if (keep) r += c;
    }
    return r.empty() ? std::string("unnamed") : r;
}

// On failure, out keeps the records written so far and is not a usable stream.
bool GdsStreamBytes(const GdsLibrary& lib, std::vector<unsigned char>& out)
{
    out.clear();
    Stream s(out);
    s.Int2(R_HEADER, {lib.version});
    s.Dates(R_BGNLIB, lib.modified, lib.accessed);
    if (!s.Ascii(R_LIBNAME, lib.name)) return Fail("library name too long", lib.name);
    s.Real8(R_UNITS, {lib.dbInUserUnits, lib.dbInMetres});
    for (const GdsStructure& st : lib.structures) {
        // 65530 is the longest name that fits: 65531 would be padded to 65532, and the four header
        // bytes make 65536, one more than the length field holds. The STRNAME call below therefore
        // needs no check.
        if (st.name.empty() || st.name.size() > 65530) return Fail("structure name", st.name);
        s.Dates(R_BGNSTR, st.modified, st.accessed);
        s.Ascii(R_STRNAME, st.name);
        for (const GdsElement& e : st.elements) {
            if (!WriteElement(s, e, st.name)) return false;
            s.Empty(R_ENDEL);
        }
        s.Empty(R_ENDSTR);
    }
    s.Empty(R_ENDLIB);
    return true;
}

bool GdsWriteLibrary(const GdsLibrary& lib, const std::string& path)
{
    std::vector<unsigned char> bytes;
    // The whole stream is built in memory first, so an element that cannot be written fails before
    // a file is created.
    if (!GdsStreamBytes(lib, bytes)) return false;
    // Beside the target, so that the rename stays on one file system.
    std::string tmpl = path + ".XXXXXX";
    // mkstemp writes the chosen name back over the X's, so tmpl names the real temporary file from
    // here on.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        zrerr().set("could not open %s for writing\n", path.c_str());
        return false;
    }
    // mkstemp makes the file private; an exported library is the user's
    // file like any other: the mode of the file it replaces, or the one the
    // umask gives a new file.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        // The mask drops the file type bits that st_mode also carries.
        fchmod(fd, st.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so it is put back at once. With a umask of 022
        // the new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* f = fdopen(fd, "wb");
    bool ok = f != nullptr;
    if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may fail to reach the disk only at fclose, so its result counts and it comes
    // before the rename. It stands left of the && so that the file is closed even after a short
    // write. It also closes fd, which is closed by hand only when fdopen failed.
    if (f) ok = (std::fclose(f) == 0) && ok;
    else ::close(fd);
    if (ok) ok = std::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tmpl.c_str());
        zrerr().set("could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

// False has two meanings: a limit out of range sets zrerr(), while a boundary that could not be
// cut is reported here as a warning. ExportDeviceGds ignores the result and looks at zrerr()
// instead.
bool GdsSplitLargeBoundaries(GdsLibrary& lib, const std::string& top, int maxPoints, double tolerance)
{
    GdsStructure* source = lib.Find(top);
    // Without the structure there is nothing to cut, which counts as success.
    if (!source) return true;
    if (maxPoints < 8 || maxPoints > GDS_MAX_BOUNDARY_POINTS) {
        zrerr().set("boundarymaxpoints must lie between 8 and %d\n", static_cast<int>(GDS_MAX_BOUNDARY_POINTS));
        return false;
    }
    // No record may pass 0x8000 bytes, whatever limit the options allow.
    maxPoints = std::min(maxPoints, static_cast<int>(GDS_SPLIT_BOUNDARY_POINTS));
    bool allCut = true;
    GdsStructure kept;
    kept.name = source->name;
    kept.modified = source->modified;
    kept.accessed = source->accessed;
    // New structures are gathered apart, because adding them to lib.structures inside the loop
    // could reallocate it and leave source dangling.
    std::vector<GdsStructure> pieces;
    for (GdsElement& e : source->elements) {
        // The limit compares the boundary's own points, without the closing one. With maxPoints at
        // 8000, lowered to 4094 above, a boundary of 4094 points stays whole and one of 4095 is
        // cut.
        if (e.kind != GDS_BOUNDARY || static_cast<int>(e.xy.size()) <= maxPoints) {
            kept.elements.push_back(std::move(e));
            continue;
        }
        // The splitter works on lists of heap polygons; a double holds every int32 coordinate
        // exactly.
        List<List<PointT<double>>*> polys;
        List<PointT<double>>* poly = new List<PointT<double>>;
        for (const GdsPoint& p : e.xy) poly->append(PointT<double>(p.x, p.y));
        polys.append(poly);
        // The list is both input and result. A failure does not stop the export: whatever the list
        // then holds is still written out below.
        if (!zrSplitPolygons(polys, maxPoints, 2, tolerance)) {
            char text[96];
            std::snprintf(text, sizeof text, "Failed to split boundary with more than %d points", maxPoints);
            GdsReportWarning(text);
            allCut = false;
        }
        GdsStructure part;
        const int i = static_cast<int>(pieces.size());
        // For "top" the first cut boundary gives "top_split", the second "top_split_2", the third
        // "top_split_3".
        part.name = top + (i == 0 ? std::string("_split") : "_split_" + std::to_string(i + 1));
        part.modified = part.accessed = GdsNow();
        for (List_element<List<PointT<double>>*>* pe = polys.first_element(); pe; pe = pe->next) {
            GdsElement b;
            b.kind = GDS_BOUNDARY;
            b.layer = e.layer;
            // A cut can cross an edge between grid points, so the corners are rounded back to
            // whole database units.
            for (List_element<PointT<double>>* q = pe->value->first_element(); q; q = q->next)
                b.xy.push_back(GdsPoint{static_cast<int32_t>(std::lround(q->value.x)),
                                        static_cast<int32_t>(std::lround(q->value.y))});
            // The list holds plain pointers, so each polygon is freed here once its points are
            // copied.
            delete pe->value;
            part.elements.push_back(std::move(b));
        }
        GdsElement ref;
        ref.kind = GDS_SREF;
        ref.sname = part.name;
        // The pieces keep their absolute coordinates, so a reference at (0, 0) without rotation or
        // magnification puts them where the boundary was. It also takes the boundary's place in
        // the element order.
        ref.xy.push_back(GdsPoint{});
        kept.elements.push_back(std::move(ref));
        pieces.push_back(std::move(part));
    }
    // The split structures stand before the one referring to them.
    std::vector<GdsStructure> order;
    // source still points into lib.structures, which stays unresized until the assignment at the
    // end, so comparing addresses finds the structure to replace even if another has the same
    // name.
    for (GdsStructure& st : lib.structures) {
        if (&st == source) {
            for (GdsStructure& p : pieces) order.push_back(std::move(p));
            order.push_back(std::move(kept));
        } else {
            order.push_back(std::move(st));
        }
    }
    lib.structures = std::move(order);
    return allCut;
}
