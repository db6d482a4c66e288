/*
 * Records drawing commands as packed byte records in a growable list and plays them back onto a
 * wxDC. Append writes a record with its length at both ends. Play sets up the coordinate mapping,
 * then PlayRecords walks from the list's cursor to its end, dispatching on the kind byte and
 * merging runs of lines, rectangles and colour cells into few toolkit calls. The zvDC carries the
 * state that records change as they go: current point, pens, fills, text settings and plane. Low
 * fill slots may hold brushes borrowed from the library, and stockOwned tells which of them may be
 * changed or deleted. The projection code works in fixed point around one shared projection.
 */
#include "zrcore/zentavis/zvdc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <wx/brush.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/detail/zvtextstate.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/dialogs/zrprintexport.h"

// ---------------------------------------------------------------- display list

zvPrimData::~zvPrimData() { Release(); }

// Uses free because Append obtains the buffer from realloc. The list stays usable: with capacity
// back at zero, the next Append allocates afresh. What next points to is not touched.
void zvPrimData::Clear()
{
    std::free(buffer);
    buffer = nullptr;
    cursor = end = capacity = undoMark = 0;
}

// The object owns what next points to. Both pointers end up null, so a second Release, such as the
// one from the destructor, does nothing.
void zvPrimData::Release()
{
    Clear();
    delete next;
    next = nullptr;
}

namespace {

// Writes the low byte first whatever the host's byte order, and byte by byte, so p needs no
// alignment. Get32 is the inverse.
void Put32(unsigned char* p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

int32_t Get32(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

// Adds one record: length (4 bytes), kind, b1, b2, a zero byte, the arguments, the tail, and the
// length again. Two arguments and no tail give 12 + 8 = 20 bytes, the size the line-run loop in
// PlayRecords looks for. Returns false when the list cannot grow, and then everything recorded so
// far is gone too.
bool zvPrimData::Append(char kind, unsigned char b1, unsigned char b2, const int32_t* args, int nargs,
                        const void* tail, size_t tailBytes)
{
    // The sums are done in 64 bits so that a large tail cannot wrap them before they are compared
    // with the limit.
    const uint64_t length = 12 + 4 * uint64_t(nargs) + tailBytes;
    const uint64_t need = uint64_t(cursor) + length;
    if (need > capacity) {
        // Grows by a tenth, but by at least 4096 bytes, so that a long list is not reallocated for
        // every record. An empty list given 20 bytes gets 4096; one of 100000 bytes grows to
        // 110000.
        const uint64_t grow = capacity / 10 > 4096 ? capacity / 10 : 4096;
        uint64_t want = uint64_t(capacity) + grow;
        if (want < need) want = need;
        // Near the limit the spare room is given up before the record is: growth is cut to the
        // limit as long as the record itself still fits.
        if (want > ZV_MAX_LIST_BYTES && need <= ZV_MAX_LIST_BYTES) want = ZV_MAX_LIST_BYTES;
        void* grown = want > ZV_MAX_LIST_BYTES ? nullptr : std::realloc(buffer, size_t(want));
        if (!grown) {
            wlprintf("Not enough memory for plot\n");
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            Clear();
            return false;
        }
        buffer = static_cast<unsigned char*>(grown);
        capacity = uint32_t(want);
    }
    unsigned char* p = buffer + cursor;
    Put32(p, int32_t(length));
    p[4] = static_cast<unsigned char>(kind);
    p[5] = b1;
    p[6] = b2;
    // Must be zero: the line-run loop in PlayRecords compares this byte as part of a fixed
    // eight-byte header.
    p[7] = 0;
    for (int i = 0; i < nargs; ++i) Put32(p + 8 + 4 * i, args[i]);
    if (tailBytes) std::memcpy(p + 8 + 4 * nargs, tail, tailBytes);
    Put32(p + length - 4, int32_t(length));
    cursor += uint32_t(length);
    // The record goes in at the cursor, so appending with the cursor moved back overwrites what
    // was there and cuts off the rest of the list.
    end = cursor;
    return true;
}

// ------------------------------------------------------------------ projection

zvProjection& zvCurrentProjection()
{
    // One instance serves all callers. It is handed out by plain reference, so a change made
    // through it affects every later projection, including those of ProjectThroughPlane.
    static zvProjection p;
    return p;
}

// Takes angles in radians and stores the rows in fixed point with 2048 standing for 1.0, truncated
// towards zero. With all three angles zero the result is 2048 on the diagonal and 0 elsewhere.
// Rows 0, 1 and 2 yield screen X, screen Y and depth.
void zvRotationMatrix(float A, float B, float C, int R[9])
{
    const float sa = std::sin(A), ca = std::cos(A), sb = std::sin(B), cb = std::cos(B), sc = std::sin(C),
                cc = std::cos(C);
    const float r[9] = {cb * cc + sa * sb * sc, ca * sc, sb * cc - sa * cb * sc, sa * sb * cc - cb * sc, ca * cc,
                        -sb * sc - sa * cb * cc, -sb * ca, sa, ca * cb};
    for (int i = 0; i < 9; ++i) R[i] = int(r[i] * 2048.0f);
}

void zvComputeProjection(float A, float B, float C, int cx, int cy, int cz, float aspect, zvProjection& out)
{
    out.cx = cx;
    out.cy = cy;
    out.cz = cz;
    zvRotationMatrix(A, B, C, out.R);
    // Only the screen Y row is stretched, so X and the depth from zvProjectDepth do not depend on
    // the aspect.
    for (int i = 3; i < 6; ++i) out.R[i] = int(float(out.R[i]) * aspect);
}

// Rotates about the centre (cx, cy, cz), which maps onto itself. The shift by 11 removes the
// factor of 2048: with R[0] = 1024 and dx = 100, the product 102400 becomes 50. The sums are plain
// int, so distances from the centre have to stay well below 2^20 units.
void zvProjectPoint(const zvProjection& p, int x, int y, int z, int& X, int& Y)
{
    const int dx = x - p.cx, dy = y - p.cy, dz = z - p.cz;
    X = p.cx + ((dx * p.R[0] + dy * p.R[1] + dz * p.R[2]) >> 11);
    Y = p.cy + ((dx * p.R[3] + dy * p.R[4] + dz * p.R[5]) >> 11);
}

int zvProjectDepth(const zvProjection& p, int x, int y, int z)
{
    const int dx = x - p.cx, dy = y - p.cy, dz = z - p.cz;
    return p.cz + ((dx * p.R[6] + dy * p.R[7] + dz * p.R[8]) >> 11);
}

// ---------------------------------------------------------------------- zvDC

zvDC::zvDC()
{
    const zvDefaults& d = zvp();
    font = d.fontnum;
    size = int(d.fontsize);
    aspect = d.aspect;
    for (int i = 0; i < ZV_PENS; ++i) pens[i] = new wxPen(zvPaletteColour(i), 1, wxPENSTYLE_SOLID);
}

zvDC::~zvDC() { Delete(); }

// Leaves every slot null, so it can run again from the destructor, and BeginDrawing can fill the
// slots anew.
void zvDC::Delete()
{
    for (wxPen*& p : pens) {
        delete p;
        p = nullptr;
    }
    for (int i = 0; i < ZV_FILLS; ++i) {
        // A low slot normally points at a brush of the library, which must not be deleted here. It
        // is ours only once ApplyFill or PendingFills has replaced it with a copy and set
        // stockOwned.
        if (i >= ZV_STOCK_FILLS || stockOwned[i]) delete fills[i];
        fills[i] = nullptr;
    }
    for (bool& o : stockOwned) o = false;
}

// Copies plain state but neither pens nor fills: with shared pointers both objects would delete
// the same brushes and pens. curPen and curFill are slot numbers, so after the copy they refer to
// this object's own slots.
zvDC& zvDC::operator=(const zvDC& o)
{
    if (this == &o) return *this;
    curX = o.curX;
    curY = o.curY;
    refHeight = o.refHeight;
    aspect = o.aspect;
    accurate = o.accurate;
    scaleX = o.scaleX;
    scaleY = o.scaleY;
    originX = o.originX;
    originY = o.originY;
    alignH = o.alignH;
    alignV = o.alignV;
    font = o.font;
    angle16 = o.angle16;
    size = o.size;
    textFlags = o.textFlags;
    curPen = o.curPen;
    curFill = o.curFill;
    mono = o.mono;
    return *this;
}

void zvDC::BeginDrawing()
{
    const zvDefaults& d = zvp();
    curPen = 1;
    font = d.fontnum;
    size = int(d.fontsize);
    textFlags = 0;
    curFill = 0;
    zvUseMonoPalette(mono);
    // Only empty slots are filled. A low slot that already holds an owned, recoloured copy keeps
    // it until Delete, whereas the pens below are all reset.
    for (int i = 0; i < ZV_STOCK_FILLS; ++i)
        if (!fills[i]) fills[i] = const_cast<wxBrush*>(zvStockFill(mono, i));
    for (int i = 0; i < ZV_PENS; ++i) {
        if (!pens[i]) pens[i] = new wxPen;
        pens[i]->SetColour(zvPaletteColour(i));
        pens[i]->SetWidth(1);
        pens[i]->SetStyle(wxPENSTYLE_SOLID);
    }
    drawing = true;
}

// A negative colour or style, or a width of zero or less, keeps what the pen has. If the slot is
// empty, those values fall back to palette colour 1, a solid style and width 1. An out-of-range
// pen number is ignored. Only the slot changes; a device context uses the pen once it is selected
// again.
void zvDC::SetPenStyle(int pen, int colourNo, int style, int width)
{
    if (pen < 0 || pen >= ZV_PENS) return;
    wxPen*& p = pens[pen];
    if (!p) {
        p = new wxPen(zvPaletteColour(colourNo >= 0 ? colourNo : 1), width > 0 ? width : 1,
                      style >= 0 ? wxPenStyle(style) : wxPENSTYLE_SOLID);
        return;
    }
    const wxColour want = colourNo >= 0 ? zvPaletteColour(colourNo) : p->GetColour();
    if (p->GetWidth() == width && int(p->GetStyle()) == style && p->GetColour() == want) return;
    if (colourNo >= 0) p->SetColour(want);
    if (style >= 0) p->SetStyle(wxPenStyle(style));
    if (width > 0) p->SetWidth(width);
}

// Like SetPenStyle but with a direct colour, so there is no "keep the colour" value; style and
// width can still be left as they are.
void zvDC::SetPenStyleA(int pen, zvColour colour, int style, int width)
{
    if (pen < 0 || pen >= ZV_PENS) return;
    const wxColour want(colour.red, colour.green, colour.blue);
    wxPen*& p = pens[pen];
    if (!p) {
        p = new wxPen(want, width > 0 ? width : 1, style >= 0 ? wxPenStyle(style) : wxPENSTYLE_SOLID);
        return;
    }
    const wxColour have = p->GetColour();
    if (p->GetWidth() == width && int(p->GetStyle()) == style && have.Red() == want.Red() &&
        have.Green() == want.Green() && have.Blue() == want.Blue())
        return;
    p->SetColour(want);
    if (style >= 0) p->SetStyle(wxPenStyle(style));
    if (width > 0) p->SetWidth(width);
}

// Makes a fill number usable as an index and reports whether its brush already existed (1) or not
// (0). An out-of-range number is changed to 5 in the caller's own variable. That path does not
// create a brush for slot 5, which is why callers still test the slot for null.
int zvDC::CheckAddBrush(int& fillNo)
{
    if (fillNo < 0 || fillNo >= ZV_FILLS) {
        zvCodeError("Code Error: brushIdx is out of range in zvDC::CheckAddBrush");
        fillNo = 5;
        return 0;
    }
    if (fills[fillNo]) return 1;
    if (fillNo < ZV_STOCK_FILLS) {
        fills[fillNo] = const_cast<wxBrush*>(zvStockFill(mono, fillNo));
        if (fills[fillNo]) return 0;
    }
    fills[fillNo] = new wxBrush(zvPaletteColour(0), wxBRUSHSTYLE_SOLID);
    return 0;
}

namespace {
// A mapped coordinate as an int; coordinates from a list may be anything,
// so the result is kept far inside the int range.
inline int ToInt(double v) { return int(v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v); }
}  // namespace

// Adding 0.5 before the truncation rounds positive results to nearest: x = 1234 at scale 0.05 and
// origin 10 gives 61.7 + 10 + 0.5 = 72.2, so 72. Because ToInt limits results to a billion either
// way, the difference of two mapped values, used for rectangle sizes, still fits an int.
int zvDC::MapX(int x) const { return accurate ? ToInt(x * scaleX + originX + 0.5) : x; }
int zvDC::MapY(int y) const { return accurate ? ToInt(y * scaleY + originY + 0.5) : y; }
int zvDC::MapWidth(int w) const
{
    if (!accurate) return w;
    const int mapped = ToInt(std::sqrt(std::fabs(scaleX * scaleY)) * w + 0.5);
    return thinPens && w > 0 && mapped < 1 ? 1 : mapped;
}

// Turns a point within the active plane into a 3D point, using the first two basis columns as the
// plane's axes, and projects that to the screen. Without an active plane x and y stay as they are.
void zvDC::ProjectThroughPlane(int& x, int& y) const
{
    if (!plane.active) return;
    const int du = x - plane.inPlaneOriginX, dv = y - plane.inPlaneOriginY;
    const int bx = plane.pointX + plane.basis[0][0] * du + plane.basis[0][1] * dv;
    const int by = plane.pointY + plane.basis[1][0] * du + plane.basis[1][1] * dv;
    const int bz = plane.pointZ + plane.basis[2][0] * du + plane.basis[2][1] * dv;
    zvProjectPoint(zvCurrentProjection(), bx, by, bz, x, y);
}

// --------------------------------------------------------------------- Play

namespace {

// Reads the arguments of a record safely: a record shorter than its kind
// needs reads zeros.
struct Rec {
    // Starts at the kind byte, just after the leading length. B(0) is therefore the kind, and
    // arguments begin at payload offset 4.
    const unsigned char* p;  // payload
    // The record's length less its two length words. A 20-byte line record has n = 12: A(0) and
    // A(1) are read, and A(2) would need 16 bytes and gives 0.
    uint32_t n;              // payload bytes
    int32_t A(int i) const { return 4 + 4 * uint32_t(i) + 4 <= n ? Get32(p + 4 + 4 * i) : 0; }
    unsigned char B(int i) const { return uint32_t(i) < n ? p[i] : 0; }
};

bool IsStipple(const wxDC& dc)
{
    const wxBrushStyle s = dc.GetBrush().GetStyle();
    return s == wxBRUSHSTYLE_STIPPLE || s == wxBRUSHSTYLE_STIPPLE_MASK || s == wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE;
}

// A stipple is a pattern of device pixels; drawn under a user scale the
// toolkit would scale the pattern with the shape.  Such shapes are drawn in
// device coordinates.
class DeviceUnits {
public:
    // The brush is looked at once, here, so it must be selected before this object is made. Inside
    // a Play that does its own mapping the scale is already 1 and the origin 0, and P then returns
    // its input.
    explicit DeviceUnits(wxDC& d) : dc(d), on(IsStipple(d))
    {
        if (!on) return;
        dc.GetUserScale(&sx, &sy);
        ox = dc.GetDeviceOrigin();
        dc.SetUserScale(1, 1);
        dc.SetDeviceOrigin(0, 0);
    }
    ~DeviceUnits()
    {
        if (!on) return;
        dc.SetUserScale(sx, sy);
        dc.SetDeviceOrigin(ox.x, ox.y);
    }
    DeviceUnits(const DeviceUnits&) = delete;
    DeviceUnits& operator=(const DeviceUnits&) = delete;
    wxPoint P(int x, int y) const
    {
        if (!on) return wxPoint(x, y);
        // floor, unlike a plain cast, also rounds negative coordinates to nearest.
        return wxPoint(int(std::floor(x * sx + ox.x + 0.5)), int(std::floor(y * sy + ox.y + 0.5)));
    }

private:
    wxDC& dc;
    bool on;
    double sx = 1, sy = 1;
    wxPoint ox;
};

// The fill records: select a fill ('Z'), or set a fill's colour and style
// and select it ('_' with a packed colour, 'd' with a palette number).
// Returns the brush the record selects (null when it selects none); with
// `select` false the device context is left alone (the caller selects it).
wxBrush* ApplyFill(zvDC& self, wxDC& dc, const Rec& r, bool select = true)
{
    if (r.B(0) == 'Z') {
        const int f = r.A(0);
        // A negative number only records the fill as current, with its sign removed. The device
        // context keeps its brush.
        if (f < 0) {
            self.curFill = -f;
            return nullptr;
        }
        self.curFill = f;
        self.CheckAddBrush(self.curFill);
        wxBrush* b = self.fills[self.curFill];
        if (b && select) dc.SetBrush(*b);
        return b;
    }
    // The brush is taken off the device context while it may change and is put back at the end. If
    // the slot turns out empty, the context stays without a fill. curFill is not changed on this
    // path.
    if (select) dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const zvColour packed(r.A(0));
    const wxColour col = r.B(0) == '_' ? wxColour(packed.red, packed.green, packed.blue) : zvPaletteColour(r.A(0));
    int n = r.A(2);
    self.CheckAddBrush(n);
    wxBrush* b = self.fills[n];
    if (!b) return nullptr;
    const wxColour have = b->GetColour();
    const int style = r.A(1);
    if (!(have.Red() == col.Red() && have.Green() == col.Green() && have.Blue() == col.Blue() &&
          int(b->GetStyle()) == style)) {
        if (n < ZV_STOCK_FILLS && !self.stockOwned[n]) {  // never change a library fill: own a copy
            b = new wxBrush(col, wxBrushStyle(style));
            self.fills[n] = b;
            self.stockOwned[n] = true;
        } else {
            b->SetStyle(wxBrushStyle(style));
            b->SetColour(col);
        }
    }
    if (select) dc.SetBrush(*b);
    return b;
}

// Colours given to solid fills during a rectangle run, handed to their
// brushes once at its end.
class PendingFills {
public:
    void Note(int slot, const wxColour& c)
    {
        // An invalid colour marks a slot without a pending change, so a slot enters the list once
        // however often it is noted, and its last colour wins.
        if (colour[slot].IsOk() == false) touched.push_back(slot);
        colour[slot] = c;
    }
    // Until this runs, the brushes still have their old colours. Anything that reads a brush
    // during a run has to call it first.
    void Apply(zvDC& self)
    {
        for (int slot : touched) {
            wxBrush*& b = self.fills[slot];
            if (slot < ZV_STOCK_FILLS && !self.stockOwned[slot]) {  // never change a library fill
                b = new wxBrush(colour[slot], wxBRUSHSTYLE_SOLID);
                self.stockOwned[slot] = true;
            } else if (b->GetColour() != colour[slot] || b->GetStyle() != wxBRUSHSTYLE_SOLID) {
                b->SetColour(colour[slot]);
                b->SetStyle(wxBRUSHSTYLE_SOLID);
            }
            // Back to invalid, so that the slot can be noted again later in the same run.
            colour[slot] = wxColour();
        }
        touched.clear();
    }

private:
    std::vector<wxColour> colour = std::vector<wxColour>(ZV_FILLS);
    std::vector<int> touched;
};

bool NoPen(const wxDC& dc)
{
    const wxPen& p = dc.GetPen();
    return !p.IsOk() || p.GetStyle() == wxPENSTYLE_TRANSPARENT;
}

bool SolidBrush(const wxDC& dc)
{
    const wxBrush& b = dc.GetBrush();
    return b.IsOk() && b.GetStyle() == wxBRUSHSTYLE_SOLID;
}

// Filled rectangles without outline, in one solid colour each, are painted
// into a pixel buffer of our own and put on the device in one go: a colour
// map of millions of cells costs one toolkit call instead of one per cell.
// Each covers the device pixels [X1, X2) x [Y1, Y2), as the toolkit fills
// them, and the last one over a pixel wins, as it would on the device.
class RectangleRaster {
public:
    explicit RectangleRaster(wxDC& d) : dc(d)
    {
        int cx, cy, cw, ch;
        dc.GetClippingBox(&cx, &cy, &cw, &ch);
        const wxSize s = dc.GetSize();
        // No clipping region is set, so the whole device counts as the area.
        if (cw <= 0 || ch <= 0) {
            cx = cy = 0;
            cw = s.x;
            ch = s.y;
        }
        x0 = std::max(cx, 0);
        y0 = std::max(cy, 0);
        x1 = std::min(cx + cw, s.x);
        y1 = std::min(cy + ch, s.y);
        // Pixels are addressed by absolute device coordinates, so a row starts at column 0 and its
        // stride is the right edge, not x1 - x0.
        width = std::max(x1, 0);
    }
    bool Usable() const { return x1 > x0 && y1 > y0; }
    // The top byte is the alpha. Painted pixels have it at 255, so opaque black differs from 0,
    // which means not painted.
    void Colour(const wxColour& c) { rgb = 0xFF000000u | uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue(); }
    // Corners may come in either order: (10, 5) to (4, 8) covers columns 4 to 9 and rows 5 to 7,
    // which is 18 pixels. A rectangle with two equal edges paints nothing.
    void Fill(int ax, int ay, int bx, int by)
    {
        if (ax > bx) std::swap(ax, bx);
        if (ay > by) std::swap(ay, by);
        ax = std::max(ax, x0);
        ay = std::max(ay, y0);
        bx = std::min(bx, x1);
        by = std::min(by, y1);
        if (ax >= bx || ay >= by) return;
        // Allocated with the first visible rectangle, so a run that lies wholly outside the area
        // costs no memory.
        if (pixels.empty()) pixels.assign(size_t(width) * size_t(y1), 0);
        for (int y = ay; y < by; ++y) {
            uint32_t* row = pixels.data() + size_t(y) * size_t(width);
            for (int x = ax; x < bx; ++x) row[x] = rgb;
        }
        // The bounding box of what was painted lets Flush convert and draw only that part.
        bx0 = std::min(bx0, ax);
        by0 = std::min(by0, ay);
        bx1 = std::max(bx1, bx);
        by1 = std::max(by1, by);
    }
    // Has to be called explicitly, as the destructor draws nothing. Unpainted pixels within the
    // box go out with alpha 0, so what is on the device beneath them shows through.
    void Flush()
    {
        if (bx0 >= bx1 || by0 >= by1) return;
        const int w = bx1 - bx0, h = by1 - by0;
        wxImage img(w, h, false);
        img.InitAlpha();
        unsigned char* rgbOut = img.GetData();
        unsigned char* alpha = img.GetAlpha();
        for (int y = 0; y < h; ++y) {
            uint32_t* row = pixels.data() + size_t(y + by0) * size_t(width) + bx0;
            for (int x = 0; x < w; ++x) {
                const uint32_t v = row[x];
                // Clearing while reading makes the buffer ready for another round without a pass
                // over the whole of it.
                row[x] = 0;
                *rgbOut++ = static_cast<unsigned char>(v >> 16);
                *rgbOut++ = static_cast<unsigned char>(v >> 8);
                *rgbOut++ = static_cast<unsigned char>(v);
                *alpha++ = static_cast<unsigned char>(v >> 24);
            }
        }
        dc.DrawBitmap(wxBitmap(img), bx0, by0, false);
        bx0 = by0 = INT32_MAX;
        bx1 = by1 = INT32_MIN;
    }

private:
    wxDC& dc;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 0;
    uint32_t rgb = 0;
    std::vector<uint32_t> pixels;
    int bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
};

// Whether the records from `at` hold enough filled rectangles to be worth
// the pixel buffer: at least 8 among the next 32.
bool RectangleRunAhead(const unsigned char* buf, uint32_t at, uint32_t end)
{
    int seen = 0, rects = 0;
    while (at < end && end - at >= 12 && seen < 32) {
        const int32_t n = Get32(buf + at);
        // A damaged record means no run; the main loop deals with it when it gets there.
        if (n < 12 || uint32_t(n) > end - at) return false;
        const unsigned char k = buf[at + 4];
        // Fill records may stand between the rectangles, and they use up places in the window of
        // 32. Any other kind ends the count, so seven rectangles followed by a move give false.
        if (k == 'R') ++rects;
        else if (k != 'Z' && k != 'd' && k != '_') break;
        ++seen;
        at += uint32_t(n);
    }
    return rects >= 8;
}

bool IsSolidPen(const wxDC& dc)
{
    const wxPen& p = dc.GetPen();
    return p.IsOk() && p.GetStyle() == wxPENSTYLE_SOLID && p.GetWidth() <= 1;
}

}  // namespace

// Plays from the list's cursor, not from its start, and leaves the cursor behind the last record
// played. Append also leaves it at the end, so a list must be rewound before it draws anything.
// What next points to is not played. If accurate is already set, the caller's scale and origin are
// used as they stand.
void zvDC::Play(wxDC& dc, zvPrimData* list)
{
    if (!list) {
        zvCodeError("Code error in zvDC::Play()");
        std::exit(1);
    }
    // The toolkit scales pen widths and patterns with the user scale, and
    // a one-unit pen drawn at a chart's scale of a few hundredths would all
    // but vanish.  So the context maps every point itself with the device
    // context's own scale and origin, and draws at scale 1: thin pens stay
    // one pixel wide.
    const bool ownMapping = !accurate;
    double dcScaleX = 1, dcScaleY = 1;
    const wxPoint dcOrigin = dc.GetDeviceOrigin();
    if (ownMapping) {
        dc.GetUserScale(&dcScaleX, &dcScaleY);
        scaleX = dcScaleX;
        scaleY = dcScaleY;
        originX = dcOrigin.x;
        originY = dcOrigin.y;
        accurate = true;
        thinPens = true;
        // Resetting the context keeps the toolkit from applying the scale and origin a second time
        // to points that MapX and MapY have already mapped.
        dc.SetUserScale(1, 1);
        dc.SetDeviceOrigin(0, 0);
    }
    PlayRecords(dc, list);
    if (ownMapping) {
        dc.SetUserScale(dcScaleX, dcScaleY);
        dc.SetDeviceOrigin(dcOrigin.x, dcOrigin.y);
        accurate = false;
        thinPens = false;
        scaleX = scaleY = 1;
        originX = originY = 0;
    }
}

void zvDC::PlayRecords(wxDC& dc, zvPrimData* list)
{
    SetTextStyle();
    const unsigned char* buf = list->buffer;
    const uint32_t end = list->end;
    std::vector<wxPoint> run, pts;
    std::vector<wxRect> spans;
    while (list->cursor != end) {
        const uint32_t at = list->cursor;
        if (!buf || end - at < 12) break;  // a torn record: stop
        const int32_t length = Get32(buf + at);
        if (length < 12 || uint32_t(length) > end - at) break;
        // The cursor moves on before the record is handled, so a case that rejects its record can
        // simply break. The cases that swallow a whole run set it again.
        list->cursor = at + uint32_t(length);
        const Rec r{buf + at + 4, uint32_t(length) - 8};
        switch (r.B(0)) {
        case 'P':
            // The current point is kept in mapped coordinates, so line and marker records use it
            // without mapping it again.
            curX = MapX(r.A(0));
            curY = MapY(r.A(1));
            break;
        case 'Q': {
            // A run of line-to records is one polyline.  With a thin solid
            // pen the points that fall into one device column are reduced
            // to the column's first and last point and the span of its rows:
            // the pixels that column inks are the same.  Points are already
            // device coordinates here (the device context draws at scale 1).
            run.clear();
            spans.clear();
            const bool reduce = IsSolidPen(dc);
            // The column state starts with the current point, which is where the polyline begins.
            // Example: from (10,5) through (10,9), (10,2), (10,7) to (11,7), column 10 gives the
            // polyline points (10,5) and (10,7) plus a span over rows 2 to 9.
            wxPoint first(curX, curY), lo = first, hi = first, last = first;
            int inColumn = 1;
            // A column's ink is the span of its rows: it is filled as one
            // pixel-wide rectangle (no antialiased stroking along it), and
            // the polyline only joins each column's first and last points.
            auto emit = [&]() {
                run.push_back(first);
                if (inColumn == 1) return;
                if (hi.y > lo.y) spans.push_back(wxRect(first.x, lo.y, 1, hi.y - lo.y + 1));
                if (last != first) run.push_back(last);
            };
            // Starts over at the record just read, so that one loop handles the first line record
            // and those after it.
            uint32_t c = at;
            // The first eight bytes of every line record: length 20, 'Q', 0, 0, 0.
            unsigned char head[8];
            Put32(head, 20);
            head[4] = 'Q';
            head[5] = head[6] = head[7] = 0;
            const double sx = scaleX, sy = scaleY, ox = originX + 0.5, oy = originY + 0.5;
            // A single comparison checks length, kind and the three zero bytes together. The first
            // record that differs ends the run and is left to the main loop.
            while (end - c >= 20 && std::memcmp(buf + c, head, 8) == 0) {
                // The same mapping as MapX and MapY, with the half already added to the origin and
                // no test of accurate per point.
                const wxPoint p(ToInt(Get32(buf + c + 8) * sx + ox), ToInt(Get32(buf + c + 12) * sy + oy));
                c += 20;
                if (!reduce) {
                    run.push_back(p);
                    continue;
                }
                if (p.x != first.x) {
                    emit();
                    first = lo = hi = last = p;
                    inColumn = 1;
                    continue;
                }
                ++inColumn;
                last = p;
                if (p.y < lo.y) lo = p;
                if (p.y > hi.y) hi = p;
            }
            if (reduce)
                emit();
            else
                run.insert(run.begin(), wxPoint(curX, curY));
            if (c == at) {  // not a well-formed line record: skip it
                list->cursor = at + uint32_t(length);
                break;
            }
            list->cursor = c;
            // c stands just past the last 20-byte record, so its arguments at offsets 8 and 12 are
            // at c - 12 and c - 8. This end point is where a following line starts.
            curX = MapX(Get32(buf + c - 12));
            curY = MapY(Get32(buf + c - 8));
            // Happens when all points share one column and the last equals the first, which leaves
            // one polyline point. Doubling it gives DrawLine its two ends.
            if (run.size() == 1) run.push_back(run[0]);
            if (run.size() == 2)
                dc.DrawLine(run[0], run[1]);
            else
                dc.DrawLines(int(run.size()), run.data());
            if (!spans.empty()) {
                // Real copies, since GetPen and GetBrush refer to what the context holds and the
                // next lines replace it. The spans take the pen's colour as their fill, and an
                // outline would only widen them.
                const wxPen pen = dc.GetPen();
                const wxBrush brush = dc.GetBrush();
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(pen.GetColour()));
                for (const wxRect& rc : spans) dc.DrawRectangle(rc);
                dc.SetBrush(brush);
                dc.SetPen(pen);
            }
            break;
        }
        case 'k': {
            // Columns of colour cells.  Runs of them without outlines in
            // solid fills are painted through one pixel buffer.
            int lastSlot = -1;
            // A cell record holds two x edges, a count, then three values per run: two y edges and
            // a fill slot. Two runs need 4 + 4 * 9 = 40 payload bytes. A count that does not fit
            // the record is read as 0, and the 64-bit sum keeps a huge count from wrapping past
            // this test.
            auto runsOf = [](const Rec& q) {
                const int runs = q.A(2);
                return runs < 1 || uint64_t(4) + 4 * (3 + 3 * uint64_t(runs)) > q.n ? 0 : runs;
            };
            // The buffer replaces pixels and knows no outlines, so it can stand in for direct
            // drawing only with no pen and the plain copy operation.
            if (NoPen(dc) && zrRasterOp(dc) == wxCOPY) {
                RectangleRaster raster(dc);
                uint32_t c = at;
                while (raster.Usable() && end - c >= 12) {
                    const int32_t n = Get32(buf + c);
                    if (n < 12 || uint32_t(n) > end - c || buf[c + 4] != 'k') break;
                    const Rec q{buf + c + 4, uint32_t(n) - 8};
                    const int runs = runsOf(q);
                    bool solid = true;
                    // All fills of a column are checked before any of it is painted, so a column
                    // with a patterned fill is left whole for the drawing loop below.
                    for (int k = 0; k < runs && solid; ++k) {
                        int slot = q.A(5 + 3 * k);
                        CheckAddBrush(slot);
                        solid = fills[slot] && fills[slot]->GetStyle() == wxBRUSHSTYLE_SOLID;
                    }
                    if (!solid) break;
                    const int xa = MapX(q.A(0)), xb = MapX(q.A(1));
                    for (int k = 0; k < runs; ++k) {
                        int slot = q.A(5 + 3 * k);
                        CheckAddBrush(slot);
                        raster.Colour(fills[slot]->GetColour());
                        raster.Fill(xa, MapY(q.A(3 + 3 * k)), xb, MapY(q.A(4 + 3 * k)));
                        lastSlot = slot;
                    }
                    c += uint32_t(n);
                }
                raster.Flush();
                // At least one column went through the buffer, and the cursor moves to the first
                // one that did not. If the very first column was unsuitable, c is still at and the
                // code below draws it.
                if (c != at) {
                    list->cursor = c;
                    // Leaves the brush and curFill as drawing cell by cell would have left them.
                    if (lastSlot >= 0) {
                        curFill = lastSlot;
                        dc.SetBrush(*fills[lastSlot]);
                    }
                    break;
                }
            }
            const int runs = runsOf(r);
            for (int k = 0; k < runs; ++k) {
                int slot = r.A(5 + 3 * k);
                CheckAddBrush(slot);
                if (fills[slot]) dc.SetBrush(*fills[slot]);
                curFill = slot;
                // Made after SetBrush and anew for each cell, because its constructor tests the
                // brush now selected.
                DeviceUnits u(dc);
                const wxPoint a = u.P(MapX(r.A(0)), MapY(r.A(3 + 3 * k)));
                const wxPoint b = u.P(MapX(r.A(1)), MapY(r.A(4 + 3 * k)));
                dc.DrawRectangle(a.x, a.y, b.x - a.x, b.y - a.y);
            }
            break;
        }
        case 'R':
            if (NoPen(dc) && SolidBrush(dc) && zrRasterOp(dc) == wxCOPY &&
                RectangleRunAhead(buf, at, end)) {
                RectangleRaster raster(dc);
                if (raster.Usable()) {
                    raster.Colour(dc.GetBrush().GetColour());
                    wxBrush* selected = nullptr;
                    PendingFills pending;
                    uint32_t c = at;
                    while (end - c >= 12) {
                        const int32_t n = Get32(buf + c);
                        if (n < 12 || uint32_t(n) > end - c) break;
                        const Rec q{buf + c + 4, uint32_t(n) - 8};
                        const unsigned char k = q.B(0);
                        if (k == 'R') {
                            // Only the buffer is written here; the device is first touched by
                            // Flush, after the run.
                            raster.Fill(MapX(q.A(0)), MapY(q.A(1)), MapX(q.A(2)), MapY(q.A(3)));
                        } else if (k == 'd' || k == '_') {
                            // The fill's new colour is noted and given to its
                            // brush once, when the run ends.
                            int slot = q.A(2);
                            CheckAddBrush(slot);
                            const int style = q.A(1);
                            const zvColour packed(q.A(0));
                            const wxColour col = k == '_' ? wxColour(packed.red, packed.green, packed.blue)
                                                          : zvPaletteColour(q.A(0));
                            if (style != wxBRUSHSTYLE_SOLID || !fills[slot]) {
                                // Earlier colours must reach their brushes first, as ApplyFill
                                // compares with the brush's real colour. It also selects the
                                // brush, and clearing selected keeps the end of the run from
                                // replacing it.
                                pending.Apply(*this);
                                ApplyFill(*this, dc, q);
                                selected = nullptr;
                                c += uint32_t(n);
                                break;
                            }
                            pending.Note(slot, col);
                            selected = fills[slot];
                            raster.Colour(col);
                        } else if (k == 'Z') {
                            // The record may select a slot whose new colour is still only noted,
                            // and the raster takes its colour from the brush.
                            pending.Apply(*this);
                            wxBrush* b = ApplyFill(*this, dc, q, false);
                            if (b) selected = b;
                            if (b && b->GetStyle() != wxBRUSHSTYLE_SOLID) {
                                dc.SetBrush(*b);
                                selected = nullptr;
                                c += uint32_t(n);
                                break;
                            }
                            if (b) raster.Colour(b->GetColour());
                        } else {
                            break;
                        }
                        c += uint32_t(n);
                    }
                    raster.Flush();
                    pending.Apply(*this);
                    if (selected) dc.SetBrush(*selected);
                    // The record that ended the run is played next by the main loop, after the
                    // buffer has reached the device, so the drawing order is kept.
                    list->cursor = c;
                    break;
                }
            }
            [[fallthrough]];
        case 'S': {
            // An 'S' rectangle is an outline only, while an 'R' that falls through keeps the fill
            // now selected.
            if (r.B(0) == 'S' && zvTransparentBrush()) dc.SetBrush(*zvTransparentBrush());
            DeviceUnits u(dc);
            const wxPoint a = u.P(MapX(r.A(0)), MapY(r.A(1))), b = u.P(MapX(r.A(2)), MapY(r.A(3)));
            dc.DrawRectangle(a.x, a.y, b.x - a.x, b.y - a.y);
            break;
        }
        case 'T':
        case 'U': {
            // The count is a single byte, so a record carries at most 255 points. A triangle needs
            // 4 + 24 = 28 payload bytes; a shorter record draws nothing.
            const int n = r.B(1);
            if (n < 1 || r.n < 4 + 8 * uint32_t(n)) break;
            pts.resize(size_t(n));
            DeviceUnits u(dc);
            for (int i = 0; i < n; ++i) pts[size_t(i)] = u.P(MapX(r.A(2 * i)), MapY(r.A(2 * i + 1)));
            if (r.B(0) == 'T')
                dc.DrawPolygon(n, pts.data(), 0, 0, wxODDEVEN_RULE);
            else
                dc.DrawLines(n, pts.data(), 0, 0);
            break;
        }
        case 'V': {
            // The marker size is used as recorded, without mapping. With accurate set, a size of 5
            // at x = 100 gives a square of width 4 starting at 98.
            const int s = r.A(0);
            if (s <= 1) {
                dc.DrawPoint(curX, curY);
            } else if (accurate) {
                const int h = s / 2;
                dc.DrawRectangle(curX - h, curY - h, 2 * h, 2 * h);
            } else {
                const int dx = dc.LogicalToDeviceX(curX), dy = dc.LogicalToDeviceY(curY);
                const int ax = dc.DeviceToLogicalX(dx - s / 2), ay = dc.DeviceToLogicalY(dy - s / 2);
                const int bx = dc.DeviceToLogicalX(dx + s / 2), by = dc.DeviceToLogicalY(dy + s / 2);
                dc.DrawRectangle(ax, ay, bx - ax, by - ay);
            }
            break;
        }
        case 'W':
            curPen = r.A(0);
            // An unknown pen number draws without an outline; curPen still keeps the number as
            // recorded.
            if (curPen < 0 || curPen >= ZV_PENS || !pens[curPen])
                dc.SetPen(*wxTRANSPARENT_PEN);
            else
                dc.SetPen(*pens[curPen]);
            break;
        case 'X':
            // Changes the slot alone. The new look shows after a later 'W' record selects the pen.
            SetPenStyle(r.A(0), r.A(1), r.A(2), MapWidth(r.A(3)));
            break;
        case 'Y':
            font = r.A(0);
            angle16 = r.A(1);
            size = r.A(2);
            textFlags = r.A(3);
            SetTextStyle();
            break;
        case '[': {
            alignH = r.B(1);
            alignV = r.B(2);
            // The alignment has been stored by now, so a record without text still sets it.
            if (r.n <= 12) break;
            const char* text = reinterpret_cast<const char*>(r.p + 12);
            // Payload offset 12 follows the kind bytes and two arguments, and r.n leaves out the
            // trailing length. The terminator must therefore lie within the record's own text, and
            // reading it as a string cannot run into the next record.
            if (std::memchr(text, 0, r.n - 12) == nullptr) break;  // not terminated: not ours
            if (zvTextStateDiffers(*this)) SetTextStyle();
            if (zvErrorRaised) return;
            // The position is passed on as recorded; unlike the other cases it is not mapped here.
            OutText(dc, r.A(0), r.A(1), text);
            break;
        }
        case '_':
        case 'd':
        case 'Z':
            ApplyFill(*this, dc, r);
            break;
        case '`':
            // Any operation other than plain copy also switches off the buffered painting of
            // rectangles and cells.
            zrSetRasterOp(dc, wxRasterOperationMode(r.A(0)));
            break;
        case 'a': {
            const int w = MapWidth(r.A(3));
            // The pen is taken off the context while its slot changes and is selected again
            // afterwards. With a bad pen number the context stays without an outline.
            dc.SetPen(*wxTRANSPARENT_PEN);
            const int pen = r.A(0);
            SetPenStyleA(pen, zvColour(r.A(1)), r.A(2), w);
            if (pen >= 0 && pen < ZV_PENS && pens[pen]) dc.SetPen(*pens[pen]);
            break;
        }
        case 'b':
            // Stores the plane for ProjectThroughPlane: a point, a kind, nine basis values row by
            // row and the in-plane origin, 15 arguments in all. The shape cases here map with MapX
            // and MapY and do not apply it. It stays active until a 'c' record.
            plane.active = true;
            plane.pointX = r.A(0);
            plane.pointY = r.A(1);
            plane.pointZ = r.A(2);
            plane.kind = r.A(3);
            for (int i = 0; i < 9; ++i) plane.basis[i / 3][i % 3] = r.A(4 + i);
            plane.inPlaneOriginX = r.A(13);
            plane.inPlaneOriginY = r.A(14);
            break;
        case 'c':
            plane.active = false;
            break;
        default:
            break;  // never written, or not ours: skipped
        }
    }
    // Leaves the context without fill or outline, so whoever draws on it next has to select a pen
    // and brush first.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
}
