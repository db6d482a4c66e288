// An in-memory GDS-II library (structures of boundaries, paths, boxes and
// structure/array references, in database units) and its stream writer.
// The device export builds one of these from the rendered outlines; the
// writer lays it out as the published GDS-II stream: big-endian records,
// 8-byte reals in excess-64 base-16 form, strings padded to even length.
#ifndef TESSOLAN_DEVICES_GDSWRITER_H
#define TESSOLAN_DEVICES_GDSWRITER_H

#include <cstdint>
#include <string>
#include <vector>

// Element kinds, numbered as the elements tell them.
enum { GDS_BOUNDARY = 1, GDS_PATH = 2, GDS_SREF = 4, GDS_AREF = 5, GDS_BOX = 7 };

// The most points one XY record holds (its 16-bit length field); a boundary
// repeats its first point, so it has at most one point less of its own.
enum { GDS_MAX_XY_POINTS = 8191, GDS_MAX_BOUNDARY_POINTS = GDS_MAX_XY_POINTS - 1 };
// Records longer than 0x8000 bytes are misread by readers that take the
// length word as signed: an XY record of at most this many points stays
// below (4 + 8 * 4095 = 32764 bytes), and the export cuts its boundaries
// to at most one point less.
enum { GDS_SIGNED_XY_POINTS = 4095, GDS_SPLIT_BOUNDARY_POINTS = GDS_SIGNED_XY_POINTS - 1 };

struct GdsPoint {
    int32_t x = 0, y = 0;
};

// Year, month (1-12), day, hour, minute, second.
struct GdsDate {
    int16_t v[6] = {0, 0, 0, 0, 0, 0};
};
// The local time now.
GdsDate GdsNow();

struct GdsElement {
    int kind = GDS_BOUNDARY;
    int layer = 0;
    int datatype = 0;  // boundaries and paths; the box type for boxes
    // Boundary: its points, the first not repeated (the writer closes it).
    // Path: its points.  Box: its four corners.  SREF: the placement.
    // AREF: placement, column point, row point.
    std::vector<GdsPoint> xy;
    int pathType = 0;
    int32_t width = 0;
    std::string sname;  // references
    int columns = 0, rows = 0;
    double angle = 0;  // degrees, references
    double mag = 1;
};

struct GdsStructure {
    std::string name;
    GdsDate modified, accessed;
    std::vector<GdsElement> elements;
};

struct GdsLibrary {
    std::string name = "LAYOUT";
    int version = 5;
    double dbInUserUnits = 1e-3;  // one database unit in user units
    double dbInMetres = 1e-9;     // one database unit in metres
    GdsDate modified, accessed;
    // In stream order: structures referenced before the ones referring.
    std::vector<GdsStructure> structures;

    GdsStructure* Find(const std::string& name);
};

// The eight bytes of v in the stream's real form (sign, excess-64 base-16
// exponent, 56-bit fraction), rounded to nearest; 0 for |v| below the
// smallest normalised value.
void GdsReal8(double v, unsigned char out[8]);
// The value of eight such bytes.
double GdsReal8Value(const unsigned char in[8]);

// A structure name of letters, digits, "$", "?" and "_": blanks become "_",
// other characters are dropped, nothing left gives "unnamed".
std::string GdsCellName(const std::string& name);

// Cuts every boundary of the library's structure `top` with more than
// maxPoints points (or GDS_SPLIT_BOUNDARY_POINTS, when that is fewer)
// into pieces of at most that many points (cuts along
// constant x or y through their vertices, within `tolerance` database
// units), each set of pieces in a new structure "<top>_split",
// "<top>_split_2", … placed before `top` and referenced from it at the
// origin.  Other elements stay in order.  maxPoints must lie in
// 8..GDS_MAX_BOUNDARY_POINTS.  False when some boundary found no cut: it
// is then kept as pieces as far as they went, with the message "Failed to
// split boundary with more than %d points\n" in the warnings window.
bool GdsSplitLargeBoundaries(GdsLibrary& lib, const std::string& top, int maxPoints, double tolerance);

// Where the writer's own messages go (a boundary it could not split): a
// window counts and lists them.  Without a sink they are printed to the
// warnings window.  The sink is not owned.
class GdsMessageSink {
public:
    virtual ~GdsMessageSink() = default;
    virtual void Error(const char* text, const char* title) = 0;
    virtual void Warning(const char* text, const char* title) = 0;
};
void SetGdsMessageSink(GdsMessageSink* sink);
GdsMessageSink* GetGdsMessageSink();
// A warning of the writer through the sink (or the warnings window).
void GdsReportWarning(const char* text);

// Writes the stream to `path` through a temporary file beside it, renamed
// over the target only when complete: a failed write leaves an existing
// file as it was.  False with the thread's error set on failure ("could not
// open %s for writing\n", "could not write %s\n", "GDS-II: ..." for an
// element that no record can hold).
bool GdsWriteLibrary(const GdsLibrary& lib, const std::string& path);
// The stream bytes (what GdsWriteLibrary writes); false for an element no
// record can hold, with the error set.
bool GdsStreamBytes(const GdsLibrary& lib, std::vector<unsigned char>& out);

#endif
