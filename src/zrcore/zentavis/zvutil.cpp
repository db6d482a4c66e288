/*
 * Supplies small helpers for the charts: palette lookups by number, arrays addressed by their own
 * index range, a text prompt, window placement and the printing of one number with a chosen
 * format. The functions keep no state of their own. Some belong together: a range array goes back
 * to its free function with the base it was made with, and a format must pass zvIsOneDoubleFormat
 * before zvAppendDouble gets it.
 */
#include "zrcore/zentavis/zvutil.h"

#include <cstdio>
#include <cstring>

#include <wx/settings.h>
#include <wx/textdlg.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/zentavis/zventavis.h"

namespace {
int ColourIndex(int n) { return (n < 0 || n >= ZV_PALETTE_SIZE) ? 1 : n; }
}  // namespace

const char* zvGetColourString(int n) { return zvColourNames()[ColourIndex(n)]; }

uint32_t zvGetColourValue(int n, uint32_t& out)
{
    const wxColour& c = zvColourPaletteColour(ColourIndex(n));
    out = uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
    return out;
}

wxColour zvToWxColour(const zvColour& c) { return wxColour(c.red, c.green, c.blue, 255); }

void zvSetBrushStyle(wxBrush& brush, const zvColour& c)
{
    brush.SetColour(wxColour(c.red, c.green, c.blue));
    brush.SetStyle(c.flag ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
}

void zvFreeFloatRange(float*& array, int base)
{
    // array points lb elements before the block, so adding base gives back what new returned; with
    // lb 3, array[3] is the first element.
    if (array) delete[] (array + base);
    array = nullptr;
}

bool zvCopyFloatRange(float*& array, const float* source, int& base, int lb, int ub)
{
    // Needs the old base, so it comes before base is overwritten; source must not point into the
    // old array.
    zvFreeFloatRange(array, base);
    if (ub <= 0 || lb > ub || long(ub) - long(lb) >= (1L << 28)) return ub <= 0 || lb > ub;
    float* block = new float[size_t(ub - lb + 1)]();
    array = block - lb;
    base = lb;
    if (source)
        for (int i = lb; i <= ub; ++i) array[i] = source[i];
    return true;
}

void zvFreeComplexRange(std::complex<double>*& array, int base)
{
    if (array) delete[] (array + base);
    array = nullptr;
}

bool zvCopyComplexRange(std::complex<double>*& array, const std::complex<double>* source, int& base, int lb, int ub)
{
    zvFreeComplexRange(array, base);
    // 2^26 values of 16 bytes are 1 GiB, the same limit as 2^28 floats. An empty range counts as
    // success with no array.
    if (ub <= 0 || lb > ub || long(ub) - long(lb) >= (1L << 26)) return ub <= 0 || lb > ub;
    std::complex<double>* block = new std::complex<double>[size_t(ub - lb + 1)]();
    array = block - lb;
    base = lb;
    if (source)
        for (int i = lb; i <= ub; ++i) array[i] = source[i];
    return true;
}

int zvInputBox(wxWindow* parent, const char* caption, const char* prompt, char* buffer, int length)
{
    if (!buffer || length < 1) return 0;
    const wxString answer = wxGetTextFromUser(wxString::FromUTF8(prompt ? prompt : ""),
                                              wxString::FromUTF8(caption ? caption : ""), wxString::FromUTF8(buffer),
                                              zrBoxParent(parent), wxDefaultCoord, wxDefaultCoord, true);
    if (answer.empty()) return 0;
    const wxScopedCharBuffer utf8 = answer.utf8_str();
    std::strncpy(buffer, utf8.data(), size_t(length - 1));
    // strncpy writes no terminator when it fills the space.
    buffer[length - 1] = 0;
    return 1;
}

wxPoint getSuggestedScreenPosition(const wxRect& r, const wxSize& size, const wxSize& screen)
{
    // Right of r if there is room, else left of it, else against a screen edge. On a screen 1000
    // wide, a window of 300 beside a rectangle at 600 that is 200 wide does not fit on the right
    // and goes to 600 - 300 - 4 = 296.
    const int sw = screen.x, sh = screen.y;
    int x;
    if (r.x + r.width + size.x + 3 < sw)
        x = r.x + r.width + 3;
    else if (r.x - size.x - 4 > 0)
        x = r.x - size.x - 4;
    else if (r.x + r.width + size.x - sw - 1 > size.x - r.x)
        x = 0;
    else
        x = sw - size.x;
    int y = r.y < 0 ? 0 : r.y;
    if (y + size.y > sh) y = sh - size.y;
    return wxPoint(x, y);
}

wxPoint getSuggestedScreenPosition(const wxRect& r, const wxSize& size)
{
    return getSuggestedScreenPosition(
        r, size, wxSize(wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)));
}

bool zvIsOneDoubleFormat(const char* format)
{
    if (!format) return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // width and precision: digits only, and not so large that one value
        // asks for megabytes
        auto number = [&p]() {
            int v = 0;
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p - '0');
                if (v > 100) return false;
                ++p;
            }
            return true;
        };
        if (!number()) return false;
        if (*p == '.') {
            ++p;
            if (!number()) return false;
        }
        // strchr also finds the terminator, so the end of the text is tested first; a lone % at
        // the end fails here.
        if (!*p || !std::strchr("eEfFgG", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

void zvAppendDouble(std::string& out, const char* format, double v)
{
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    if (n <= 0) return;
    // The count leaves out the terminator, so a result of 128 was already cut. Longer text is
    // printed again straight into the string, with one byte more for the terminator, which is
    // trimmed off after.
    if (n < int(sizeof buf)) {
        out.append(buf, size_t(n));
        return;
    }
    const size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::snprintf(&out[at], size_t(n) + 1, format, v);
    out.resize(at + size_t(n));
}
