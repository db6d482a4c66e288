/*
 * Turns marked-up strings into strokes on a wxDC, into polylines in user units, or into a measured
 * width, height or rectangle. The work hangs on one shared text state: a font must be selected and
 * the scale and rotation set first, by SetTextStyle for drawing or by UserSetup for outlines.
 * FontView then decodes the font bytes, Offsets turns the alignment into font units, and Walk
 * steps through the characters and hands each stroke point to a move or draw callback. Some
 * measurements change the state for a moment, so calls on it must not overlap.
 */
#include "zrcore/zentavis/zvtext.h"

#include <cmath>
#include <cstring>

#include <wx/dc.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/zentavis/detail/zvfontdata.h"
#include "zrcore/zentavis/detail/zvtextstate.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

zvTextState state;
zvStrokeFont fontTable[4];
bool fontTableBuilt = false;

// The two negative states, -1 and -2, both have bit 16 set in two's complement, so this one test
// covers no font chosen and a failed font alike.
bool NoFont() { return (state.fontNo & 16) != 0; }

// Header fields of a font.
struct FontView {
    const unsigned char* d = nullptr;
    unsigned size = 0;
    int count = 0, first = 0, capTop = 0, descBottom = 0;
    bool ok = false;
    explicit FontView(const unsigned char* data, unsigned n) : d(data), size(n)
    {
        if (!d || size < 16) return;
        // Low byte first: bytes 0x60 and 0x00 give a count of 96.
        count = d[1] | d[2] << 8;
        first = d[4];
        // The vertical extents are signed, since a descender can lie below the baseline: 0xF9 is
        // -7.
        capTop = static_cast<signed char>(d[8]);
        descBottom = static_cast<signed char>(d[10]);
        // Offsets take two bytes and widths one per glyph, so 96 glyphs need 16 + 288 = 304 bytes;
        // with ok set, both tables can be read for an index below count.
        ok = 16u + 3u * unsigned(count) <= size;
    }
    // Index of a code in the font, or -1 (the difference is taken in 8 bits).
    int Index(unsigned char ch) const
    {
        // With first 32, 'A' (65) gives 33, while 31 wraps to 255 and falls outside a font of 96
        // glyphs.
        const int i = (ch - first) & 0xFF;
        return ok && i < count ? i : -1;
    }
    int Width(int i) const { return d[16 + 2 * count + i]; }
    // The stroke words of glyph i: start and the number of words up to the
    // end of the data.
    const unsigned char* Strokes(int i, unsigned& words) const
    {
        const unsigned base = 16u + 3u * unsigned(count);
        // Offsets count from the end of the width table. The word count runs on past the glyph
        // into its neighbours, so the reader has to stop at the end mark itself.
        const unsigned off = base + unsigned(d[16 + 2 * i] | d[17 + 2 * i] << 8);
        if (off >= size) {
            words = 0;
            return nullptr;
        }
        words = (size - off) / 2;
        return d + off;
    }
};

FontView Current() { return FontView(state.font, state.fontSize); }

// Sign-extends a 7-bit coordinate: 0x3F stays 63, 0x40 becomes -64 and 0x7F becomes -1.
int Sign7(int v) { return (v & 0x40) ? v - 0x80 : v; }

// Selects the font of number n as the current one; false (and no text
// from now on) when its data fail the signature check.
bool SelectFont(int n)
{
    // A number with bit 16 keeps the current font; with none chosen yet it falls back to font 0. A
    // request for the current number also returns early, without a look at the table.
    if (state.fontNo == -1 && (n & 16)) n = 0;
    if ((n & 16) || n == state.fontNo) return true;
    if (!fontTableBuilt) zvBuildFontTable();
    const zvStrokeFont& f = fontTable[n & 3];
    if (!f.data || f.size < 16 || f.data[0] != '+') {
        zvError("Font file corrupt or invalid\n", zvGetMessageParent());
        // With -2 here NoFont holds, and SetTextStyle and UserSetup give up before they select
        // anything, so text stays off until the state is reset, as zvClearFontTable does.
        state.fontNo = -2;
        state.font = nullptr;
        state.fontSize = 0;
        return false;
    }
    state.font = f.data;
    state.fontSize = f.size;
    state.fontNo = n;
    return true;
}

// Stores the scale as a fraction with neither part above 16000: 0.5 becomes 8000/16000 and 2
// becomes 16000/8000.
void SetScale(double c)
{
    // A negative size is the size; the scale stays within what the integer
    // transform can carry.
    c = std::fabs(c);
    if (c < 1) {
        state.numerator = int(c * 16000);
        state.denominator = 16000;
    } else {
        state.numerator = 16000;
        state.denominator = int(16000 / c);
    }
    // Above 16000 the quotient truncates to 0; a denominator of 1 caps the scale at 16000.
    if (state.denominator == 0) state.denominator = 1;
}

// The text walker shared by drawing, measuring and outlining.  Coordinates
// are those of the caller (device units for drawing).
struct Walk {
    const FontView& f;
    int x0, y0;
    int Px, Py;
    bool measureOnly;
    template <class Move, class Draw>
    void Run(const char* text, Move move, Draw draw)
    {
        const zvTextState& s = state;
        const int d = s.denominator, h = d / 2;
        int Bx = x0, By = y0, Mx = x0, My = y0;
        Px = x0;
        Py = y0;
        // A is the advance so far in font units, A0 the advance at the end of the last normal
        // character, Amax the furthest reached; Bx, By and Mx, My are the pen positions that go
        // with A0 and Amax. For x_1^2 with widths 20, 16 and 20, the subscript ends at 20 + 12 =
        // 32, '^' goes back to 20, the superscript ends at 35, and the next character starts
        // there.
        int A = 0, A0 = 0, Amax = 0, script = 0;
        bool escape = false, group = false;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
            unsigned char ch = *p;
            if (escape) {
                // A backslash and b give code 177, a backslash and B 203; a backslash before a
                // brace, '^' or '_' draws that character instead of acting on it.
                if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(176 + ch - 'a');
                else if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(202 + ch - 'A');
                escape = false;
            } else if (ch == '\\') {
                escape = true;
                continue;
            } else if (ch == '^' || ch == '_') {
                // Both scripts start from the end of the base character, which lets a subscript
                // and a superscript stand one above the other.
                script = ch == '^' ? 1 : -1;
                Px = Bx;
                Py = By;
                A = A0;
                continue;
            } else if (ch == '{') {
                group = true;
                continue;
            } else if (ch == '}') {
                script = 0;
                Px = Mx;
                Py = My;
                A = Amax;
                group = false;
                continue;
            }
            const int i = f.Index(ch);
            // A character the font lacks takes no room, and a pending '^' or '_' waits for the
            // next one that it has.
            if (i < 0) continue;
            if (!measureOnly) {
                unsigned words = 0;
                const unsigned char* w = f.Strokes(i, words);
                for (unsigned k = 0; k < words; ++k) {
                    const int word = w[2 * k] | w[2 * k + 1] << 8;
                    const bool op1 = word & 0x80, op2 = word & 0x8000;
                    // A word holds x in its low byte and y in its high byte, 7 bits each, with the
                    // top bits as the operation: 0x0A85 moves to (5, 10), 0x8A85 draws to it, and
                    // a word with neither bit ends the glyph.
                    if (!op1 && !op2) break;
                    const int sx = Sign7(word & 0x7F);
                    int sy = Sign7((word >> 8) & 0x7F);
                    // The shift is added before the three-quarter scaling: with capTop 32 it is 16
                    // units, which come out as 12.
                    if (script > 0) sy += f.capTop / 2;
                    if (script < 0) sy += f.capTop / (-2);
                    int X = (sy * s.xy + h + sx * s.xx) / d;
                    int Y = (h + sx * s.yx + sy * s.yy) / d;
                    if (script) {
                        X = X * 3 / 4;
                        Y = Y * 3 / 4;
                    }
                    if (op1 && !op2)
                        move(Px + X, Py - Y);
                    else
                        draw(Px + X, Py - Y);
                }
            }
            const int width = f.Width(i);
            const int before = script;
            A += script ? 3 * width / 4 : width;
            // The position is worked out afresh from the whole advance, so the rounding of single
            // characters does not add up along the line.
            const int X = (h + A * s.xx) / d, Y = (h + A * s.yx) / d;
            Px = x0 + X;
            Py = y0 - Y;
            if (A > Amax) {
                Amax = A;
                Mx = Px;
                My = Py;
            }
            // Tested before script is cleared below, so a script character never moves the base
            // position.
            if (script == 0) {
                Bx = Px;
                By = Py;
            }
            if (!group && script != 0) {
                script = 0;
                Px = Mx;
                Py = My;
                A = Amax;
            }
            if (before == 0) A0 = A;
        }
    }
};

// Vertical and horizontal offsets of the alignment, in font units.
void Offsets(const FontView& f, const char* text, int h, int v, int flags, int& fo, int& go)
{
    // A mirrored text runs the other way from its start, so left and right, or top and bottom,
    // change places; centring stays.
    if (flags & 1) {
        if (h == 0) h = 2;
        else if (h == 2) h = 0;
    }
    if (flags & 2) {
        if (v == 0) v = 2;
        else if (v == 2) v = 0;
        else if (v == 3) v = 4;
        else if (v == 4) v = 3;
    }
    // With capTop 32 and descBottom -7 the cases give -16, -39, 7 and -32; 0 leaves the baseline
    // on the point.
    switch (v) {
    case 1: fo = -f.capTop / 2; break;
    case 2: fo = f.descBottom - f.capTop; break;
    case 3: fo = -f.descBottom; break;
    case 4: fo = -f.capTop; break;
    default: fo = 0;
    }
    go = 0;
    if (h != 0) {
        const int n = state.numerator, d = state.denominator;
        // zvTextWidth multiplies by the shared scale, so the scale is 1/1 for this call to get
        // font units and is then put back; the transform applies the real scale later.
        state.numerator = state.denominator = 1;
        const int W = zvTextWidth(text, 1);
        state.numerator = n;
        state.denominator = d;
        go = h == 1 ? -W / 2 : -W;
    }
}

}  // namespace

zvTextState& zvGetTextState() { return state; }

// The first selection fills all four entries, so zvBuildFontTable has to run before other data are
// put in one, or the fill overwrites them.
zvStrokeFont* zvGetStrokeFont(int n) { return n >= 0 && n < 4 ? &fontTable[n] : nullptr; }

void zvBuildFontTable()
{
    for (int i = 0; i < 4; ++i) fontTable[i] = zvStrokeFont{zvBuiltinStrokeFonts[i], zvBuiltinStrokeFontSizes[i]};
    fontTableBuilt = true;
    // The current font's data may have been replaced: select it again.
    if (state.fontNo >= 0) {
        state.font = fontTable[state.fontNo & 3].data;
        state.fontSize = fontTable[state.fontNo & 3].size;
    }
}

void zvClearFontTable()
{
    for (zvStrokeFont& f : fontTable) f = zvStrokeFont{nullptr, 0};
    fontTableBuilt = false;
    // Drops the font pointer along with the table and also ends the failed state -2; the next
    // selection builds the table again.
    state = zvTextState();
}

bool zvTextStateDiffers(const zvDC& dc)
{
    // Only these three are compared; aspect, textFlags and refHeight, which SetTextStyle also
    // reads, play no part.
    return dc.font != state.fontNo || dc.angle16 != state.angle16 || dc.size != state.size;
}

void zvDC::SetTextStyle()
{
    if (state.fontNo == -2) return;
    if (state.fontNo == -1 && (font & 16)) font = 0;
    if (!SelectFont(font)) return;
    const FontView f = Current();
    // Makes a capital size/560 of refHeight tall: size 35 and refHeight 640 ask for 40 units,
    // which with capTop 32 is a scale of 1.25, stored as 16000/12800. A capTop of 0 gives scale 0
    // instead of a division by zero.
    const double c = f.capTop != 0 ? (size / 560.0) * refHeight / f.capTop : 0;
    SetScale(c);
    // angle16 counts sixteenths of a degree, so 1440 is 90 degrees. The four terms carry the
    // numerator only; the division by the denominator comes at each use.
    const double a = angle16 * 0.0625 / 57.2957795;
    const double cs = std::cos(a), sn = std::sin(a);
    state.angle16 = angle16;
    state.size = size;
    const double asp = aspect != 0 ? aspect : 1;
    state.yy = int(state.numerator * cs + 0.5);
    state.xx = int(cs / asp * state.numerator + 0.5);
    state.yx = int(state.numerator * sn + 0.5);
    state.xy = int(0.5 - sn / asp * state.numerator);
    // Flag 1 negates the terms that multiply a glyph's x and flag 2 those of its y, which mirrors
    // the text about its own axes, not those of the device.
    if (textFlags & 1) {
        state.yx = -state.yx;
        state.xx = -state.xx;
    }
    if (textFlags & 2) {
        state.yy = -state.yy;
        state.xy = -state.xy;
    }
}

void zvDC::DrawTextLine(wxDC& dc, int x1, int y1, int x2, int y2)
{
    // Works on the parameter copies, so the caller's pen position stays unprojected for the next
    // stroke.
    ProjectThroughPlane(x1, y1);
    ProjectThroughPlane(x2, y2);
    dc.DrawLine(MapX(x1), MapY(y1), MapX(x2), MapY(y2));
}

void zvDC::OutText(wxDC& dc, int x, int y, const char* text)
{
    if (NoFont() || !text) return;
    const FontView f = Current();
    if (!f.ok) return;
    int fo = 0, go = 0;
    Offsets(f, text, alignH, alignV, textFlags, fo, go);
    const int d = state.denominator, h = d / 2;
    // The alignment shift goes through the same transform as the strokes, so it follows rotated
    // text.
    const int x0 = x + (go * state.xx + h + fo * state.xy) / d;
    const int y0 = y - (h + go * state.yx + fo * state.yy) / d;
    curX = x0;
    curY = y0;
    Walk w{f, x0, y0, x0, y0, false};
    w.Run(
        text,
        [&](int px, int py) {
            curX = px;
            curY = py;
        },
        [&](int px, int py) {
            DrawTextLine(dc, curX, curY, px, py);
            curX = px;
            curY = py;
        });
    // Takes the vertical alignment shift out again, but not the horizontal one: the current
    // position ends up behind the text, on the line the caller gave.
    curX = w.Px - (h + fo * state.xy) / d;
    curY = w.Py + (h + fo * state.yy) / d;
}

int zvTextWidth(const char* text, float divisor)
{
    if (NoFont() || !text) return 10;
    if (divisor == 0) divisor = 1;
    const FontView f = Current();
    if (!f.ok) return 10;
    const int n = state.numerator, d = state.denominator;
    // The same markup rules as Walk::Run, without positions; a change to one must be made in the
    // other, or the alignment no longer fits the drawing.
    int A = 0, A0 = 0, Amax = 0, script = 0;
    bool escape = false, group = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char ch = *p;
        if (escape) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(176 + ch - 'a');
            else if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(202 + ch - 'A');
            escape = false;
        } else if (ch == '\\') {
            escape = true;
            continue;
        } else if (ch == '^' || ch == '_') {
            script = ch == '^' ? 1 : -1;
            A = A0;
            continue;
        } else if (ch == '{') {
            group = true;
            continue;
        } else if (ch == '}') {
            script = 0;
            A = Amax;
            group = false;
            continue;
        }
        const int i = f.Index(ch);
        if (i < 0) continue;
        // Each width is scaled and truncated by itself: at 1/2, two characters of 21 give 10 + 10
        // = 20, not 21.
        const int w = n * f.Width(i) / d;
        const int before = script;
        A += script ? 3 * w / 4 : w;
        if (A > Amax) Amax = A;
        if (!group && script != 0) {
            script = 0;
            A = Amax;
        }
        if (before == 0) A0 = A;
    }
    return int(float(Amax) / divisor);
}

int zvTextHeight(const char*)
{
    if (NoFont()) return 10;
    const FontView f = Current();
    return (f.capTop - f.descBottom) * state.numerator / state.denominator;
}

void zvTextTransform(int& x, int& y)
{
    const int d = state.denominator, h = d / 2;
    // Both results are computed before either argument is overwritten, as each needs the old x and
    // y.
    const int nx = (h + y * state.xy + x * state.xx) / d;
    const int ny = (h + y * state.yy + x * state.yx) / d;
    x = nx;
    y = ny;
}

namespace {

// The set-up shared by the bounding rectangle and the outlines: false when
// nothing is to be produced.
bool UserSetup(const char* text, double angle, double height, double aspect, int alignH, int alignV, int font,
               int flags, double& u, int& fo, int& go)
{
    if (std::fabs(height) < 1.7e-306 || !text) return false;
    // The sign turns so that, with the y terms flipped below, a positive angle turns the text
    // anticlockwise where y grows upwards.
    const int a16 = zrRoundDoubleToNearestInt(angle * -16);
    if (state.fontNo == -2) return false;
    if (!SelectFont(font)) return false;
    if (font & 16) return false;
    const FontView f = Current();
    if (!f.ok || f.capTop - f.descBottom == 0) return false;
    // Makes the height from descender to capital top about 11428.57 steps whatever the font. One
    // step, u, is 8.75e-5 of the height, and the product of the two is 1, so the text comes out
    // about height tall on a fine integer grid.
    SetScale(11428.571428571428 / (f.capTop - f.descBottom));
    // The shared state stays set for outlines afterwards; zvTextStateDiffers reports this for a DC
    // with another angle or size.
    state.angle16 = a16;
    state.size = 320;
    const double k = aspect == 0 ? 1 : 1 / aspect;
    const double a = a16 * 0.0625 / 57.2957795, cs = std::cos(a), sn = std::sin(a);
    state.xx = int(cs / k * state.numerator + 0.5);
    state.yy = int(state.numerator * cs + 0.5);
    state.yx = int(state.numerator * sn + 0.5);
    state.xy = int(0.5 - sn / k * state.numerator);
    if (flags & 1) {
        state.xx = -state.xx;
        state.yx = -state.yx;
    }
    // The reverse of SetTextStyle: text without flag 2 gets its y terms negated, which with the
    // subtraction in Walk makes y grow upwards.
    if (!(flags & 2)) {
        state.yy = -state.yy;
        state.xy = -state.xy;
    }
    Offsets(f, text, alignH, alignV, flags, fo, go);
    u = height / 320 / 100 * 2.8;
    return true;
}

}  // namespace

RectT<double> zvGetTextBoundingRect(const char* text, const PointT<double>& origin, double angle, double height,
                                    double aspect, int alignH, int alignV, int font, int flags)
{
    double u = 0;
    int fo = 0, go = 0;
    if (!UserSetup(text, angle, height, aspect, alignH, alignV, font, flags, u, fo, go)) return RectT<double>();
    const FontView f = Current();
    const int n = state.numerator, dd = state.denominator;
    state.numerator = state.denominator = 1;
    const int W = zvTextWidth(text, 1);
    state.numerator = n;
    state.denominator = dd;
    const int d = state.denominator, h = d / 2;
    // Positions are counted in steps of u and multiplied back at the end. J is the x of the
    // aligned start and K the alignment shift in y; W and capTop give the far top corner,
    // descBottom the lower edge.
    const int J = int(origin.x / u) + (fo * state.xy + h + go * state.xx) / d;
    const int K = (h + go * state.yx + fo * state.yy) / d;
    const int Y0 = int(origin.y / u);
    return RectT<double>(J * u, (Y0 - (h + W * state.yx + f.capTop * state.yy) / d - K) * u,
                         (J + (h + f.capTop * state.xy + W * state.xx) / d) * u,
                         (Y0 - (h + f.descBottom * state.yy) / d - K) * u);
}

void zvGenerateTextPolylines(List<List<PointT<double>>*>& out, const char* text, const PointT<double>& origin,
                             double angle, double height, double aspect, int alignH, int alignV, int font, int flags)
{
    double u = 0;
    int fo = 0, go = 0;
    if (!UserSetup(text, angle, height, aspect, alignH, alignV, font, flags, u, fo, go)) return;
    const FontView f = Current();
    const int d = state.denominator, h = d / 2;
    const int x0 = int(origin.x / u) + (fo * state.xy + h + go * state.xx) / d;
    const int y0 = int(origin.y / u) - (h + go * state.yx + fo * state.yy) / d;
    // A polyline opens at the first draw after a move, so a move with no draw leaves nothing in
    // out. The lists are made with new and pass to out as raw pointers; nothing here deletes them.
    List<PointT<double>>* open = nullptr;
    int cx = x0, cy = y0;
    Walk w{f, x0, y0, x0, y0, false};
    w.Run(
        text,
        [&](int px, int py) {
            if (open) out.append(open);
            open = nullptr;
            cx = px;
            cy = py;
        },
        [&](int px, int py) {
            if (!open) {
                open = new List<PointT<double>>;
                open->append(PointT<double>(cx * u, cy * u));
            }
            open->append(PointT<double>(px * u, py * u));
            cx = px;
            cy = py;
        });
    // The last polyline has no following move to hand it over.
    if (open) out.append(open);
}
