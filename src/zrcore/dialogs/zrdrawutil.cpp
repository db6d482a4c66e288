/*
 * Computes the shades, recoloured bitmaps, handle markers and short texts that drawing windows
 * need, as free functions that keep no state apart from two marker bitmaps loaded on first use.
 * The two shade functions call each other for factors below 1, so each formula only deals with
 * factors of 1 and up. Recolouring sorts the pixels of a blue template into full blue, darker and
 * lighter ones and mixes the target colour with black or white accordingly. The text measuring
 * function needs a live window for its device context and font.
 */
#include "zrcore/dialogs/zrdrawutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/window.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

// NaN fails the comparison and infinity fails isfinite, so callers never divide by zero or work
// with an undefined result.
bool UsableFactor(double factor) { return factor > 0 && std::isfinite(factor); }

unsigned char Clamp255(int v) { return static_cast<unsigned char>(std::min(255, std::max(0, v))); }

}  // namespace

wxColour zrBrightenColour(const wxColour& colour, double factor)
{
    if (!UsableFactor(factor)) return colour;
    // 1 / factor is at least 1 here, so the other function does the work and does not call back.
    if (factor < 1) return zrDarkenColour(colour, 1 / factor);
    // Shrinks the distance to white: a channel of 155 with factor 2 gives 255 - 100 / 2 = 205.
    auto f = [factor](unsigned char v) { return Clamp255(255 - zrRoundDoubleToNearestInt((255 - v) / factor)); };
    return wxColour(f(colour.Red()), f(colour.Green()), f(colour.Blue()));
}

wxColour zrDarkenColour(const wxColour& colour, double factor)
{
    if (!UsableFactor(factor)) return colour;
    if (factor < 1) return zrBrightenColour(colour, 1 / factor);
    // Shrinks the distance to black: a channel of 200 with factor 2 gives 100.
    auto f = [factor](unsigned char v) { return Clamp255(zrRoundDoubleToNearestInt(v / factor)); };
    return wxColour(f(colour.Red()), f(colour.Green()), f(colour.Blue()));
}

bool zrColoursMatch(const wxColour& a, const wxColour& b, int tolerance)
{
    // Each channel is held to the tolerance separately, the limit included; alpha plays no part.
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

wxBitmap zrChangeBlueBitmapColour(const wxBitmap& bitmap, const wxColour& colour)
{
    if (!bitmap.IsOk()) return bitmap;
    wxImage img = bitmap.ConvertToImage();
    // A full channel counts as 256 to match the divisor 256 below: blue 128 then yields exactly
    // 128, and Clamp255 brings 256 back to 255.
    const int R = colour.Red() == 255 ? 256 : colour.Red();
    const int G = colour.Green() == 255 ? 256 : colour.Green();
    const int B = colour.Blue() == 255 ? 256 : colour.Blue();
    unsigned char* d = img.GetData();
    const long n = static_cast<long>(img.GetWidth()) * img.GetHeight();
    for (long i = 0; i < n; ++i, d += 3) {
        const int r = d[0], g = d[1], b = d[2];
        // Without this test the pixel would count as a very dark blue, be scaled, and no longer
        // carry the mask colour.
        if (r == 1 && g == 2 && b == 3) continue;  // masked: keep the mask
        if (r < 8 && b >= 249) {
            d[0] = Clamp255(R);
            d[1] = Clamp255(G);
            d[2] = Clamp255(B);
        } else if (r < 8 && b <= 247) {
            // Darker than full blue, mixed with black: blue 128 and a target channel of 200 give
            // 100. Pixels that fit none of the three cases keep their colour.
            const double f = b / 256.0;
            d[0] = Clamp255(zrRoundDoubleToNearestInt(R * f));
            d[1] = Clamp255(zrRoundDoubleToNearestInt(G * f));
            d[2] = Clamp255(zrRoundDoubleToNearestInt(B * f));
        } else if (r > 8 && b >= 249) {
            // Lighter than full blue, mixed with white: red 128 and a target channel of 100 give
            // 100 + 156 / 2 = 178. Red 255 counts as 256, so white stays white.
            const double f = (r == 255 ? 256 : r) / 256.0;
            d[0] = Clamp255(R + zrRoundDoubleToNearestInt((256 - R) * f));
            d[1] = Clamp255(G + zrRoundDoubleToNearestInt((256 - G) * f));
            d[2] = Clamp255(B + zrRoundDoubleToNearestInt((256 - B) * f));
        }
    }
    return wxBitmap(img);
}

void zrDrawDeformHandle(wxDC* dc, const wxPoint& centre)
{
    zrSetRasterOp(*dc, wxCOPY);
    // The white ring is drawn first and one pixel larger, so the black one inside it stands out on
    // dark ground too. The brush is the caller's.
    dc->SetPen(*wxWHITE_PEN);
    dc->DrawEllipse(centre.x - 4, centre.y - 4, 9, 9);
    dc->SetPen(*wxBLACK_PEN);
    dc->DrawEllipse(centre.x - 3, centre.y - 3, 7, 7);
}

namespace {

void DrawMarker(wxDC* dc, const wxPoint& centre, const char* name, wxBitmap*& cache)
{
    // The reference is to the caller's static pointer, so each marker is loaded once. A failed
    // load is kept as well and is not tried again.
    if (!cache) cache = new wxBitmap(zrGetMaskedBitmap(name, zrCoreModule()));  // kept for the process
    if (cache->IsOk()) dc->DrawBitmap(*cache, centre.x - 7, centre.y - 7, true);
}

}  // namespace

void zrDrawRotationCentre(wxDC* dc, const wxPoint& centre)
{
    static wxBitmap* bitmap = nullptr;
    DrawMarker(dc, centre, "IDB_rotation_centre", bitmap);
}

void zrDrawDisabledHandle(wxDC* dc, const wxPoint& centre)
{
    static wxBitmap* bitmap = nullptr;
    DrawMarker(dc, centre, "IDB_disabled_handle", bitmap);
}

char zrRomanToGreek(char ch)
{
    // Capital Greek codes for A ... Z; 0 marks the letters left unchanged.
    static const unsigned char capital[26] = {
        0xC1, 0xC2, 0xD7, 0xC4, 0xC5, 0xD6, 0xC3, 0xC7, 0xC9, 0,    0xCA, 0xCB, 0xCC,
        0xCD, 0xD9, 0xD0, 0,    0xD1, 0xD3, 0xD4, 0xD5, 0,    0xC8, 0xCE, 0xD8, 0xC6,
    };
    int idx = -1, shift = 0;
    if (ch >= 'A' && ch <= 'Z') {
        idx = ch - 'A';
    } else if (ch >= 'a' && ch <= 'z') {
        idx = ch - 'a';
        shift = 0x20;
    }
    if (idx < 0 || capital[idx] == 0) return ch;
    // Small letters lie 0x20 above the capitals: 'a' gives 0xC1 + 0x20 = 0xE1.
    return static_cast<char>(capital[idx] + shift);
}

void zrGetTextExtent(wxWindow* window, const wxString& text, int& width, int& height)
{
    width = 0;
    height = 0;
    if (text.empty()) return;
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxString rest = text;
    while (!rest.empty()) {
        const int br = rest.Find('\n');
        wxString line = br == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(br));
        rest = br == wxNOT_FOUND ? wxString() : rest.Mid(static_cast<size_t>(br) + 1);
        // An empty string would add no height, so a space stands in for the blank line.
        if (line.empty()) line = " ";
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(line, &w, &h);
        width = std::max(width, static_cast<int>(w));
        height += h;
    }
}

wxString zrGetTimeRemainingDescription(int seconds)
{
    if (seconds < 0) seconds = 0;
    const int hours = seconds / 3600, minutes = (seconds % 3600) / 60, s = seconds % 60;
    if (hours >= 2) {
        const int r = zrRoundDoubleToNearestInt(minutes / 10.0);
        if (r == 0) return wxString::Format("%d hours", hours);
        // Minutes are rounded to tens, so 2 hours 57 minutes gives r = 6 and reads "3 hours"
        // instead of "2 hours 60 minutes".
        if (r == 6) return wxString::Format("%d hours", hours + 1);
        return wxString::Format("%d hours %d0 minutes", hours, r);
    }
    if (hours == 1) {
        if (minutes == 0) return "1 hour";
        return wxString::Format("1 hour %d minute%s", minutes, minutes == 1 ? "" : "s");
    }
    // Seconds are dropped from here on up: 179 seconds read "2 minutes".
    if (minutes >= 2) return wxString::Format("%d minutes", minutes);
    if (minutes == 1) {
        if (s >= 55 || s < 5) return "1 minute";
        return wxString::Format("1 minute %d0 seconds", zrRoundDoubleToNearestInt(s / 10.0));
    }
    if (s >= 55) return "1 minute";
    if (s < 10) return "less than 10 seconds";
    return wxString::Format("%d0 seconds", zrRoundDoubleToNearestInt(s / 10.0));
}
