#ifndef ZR_TESTS_DRAWINGCOMPARE_H
#define ZR_TESTS_DRAWINGCOMPARE_H

// Comparing an exported drawing with its bitmap: the SVG file rendered by
// an independent renderer (rsvg-convert, Debian's librsvg2-bin), the share
// of one picture's ink that the other has near by, and a recorder of the
// toolkit's assertions met on the way.
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/debug.h>
#include <wx/image.h>
#include <wx/string.h>

namespace drawcmp {

inline bool HaveRenderer() { return std::system("rsvg-convert --version > /dev/null 2>&1") == 0; }

// The SVG file rendered on white at w x h into `png`; an invalid image when
// the renderer failed.
inline wxImage RenderSvg(const std::string& svg, const std::string& png, int w, int h)
{
    std::remove(png.c_str());
    const std::string cmd = "rsvg-convert -b white -w " + std::to_string(w) + " -h " + std::to_string(h) + " -o '" +
                            png + "' '" + svg + "'";
    wxImage img;
    if (std::system(cmd.c_str()) != 0 || !img.LoadFile(wxString::FromUTF8(png), wxBITMAP_TYPE_PNG)) return wxImage();
    return img;
}

inline bool Inked(const wxImage& i, int x, int y)
{
    return i.GetRed(x, y) < 235 || i.GetGreen(x, y) < 235 || i.GetBlue(x, y) < 235;
}

// The share of the inked pixels of `a` that have an inked pixel of `b`
// within `reach` pixels (anti-aliasing and rounding move edges a little).
inline double Covered(const wxImage& a, const wxImage& b, int reach)
{
    long inked = 0, covered = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (!Inked(a, x, y)) continue;
            ++inked;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.GetWidth() && v < b.GetHeight() && Inked(b, u, v);
                }
            covered += found;
        }
    return inked ? double(covered) / double(inked) : 0;
}

// Records every toolkit assertion while it lives.
class AssertRecorder {
public:
    AssertRecorder()
    {
        seen().clear();
        old = wxSetAssertHandler(Record);
    }
    ~AssertRecorder() { wxSetAssertHandler(old); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;
    static std::vector<std::string>& seen()
    {
        static std::vector<std::string> s;
        return s;
    }

private:
    static void Record(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg)
    {
        seen().push_back(
            std::string((file + ":" + wxString::Format("%d", line) + " " + func + ": " + cond + " " + msg).utf8_str()));
    }
    wxAssertHandler_t old;
};

}  // namespace drawcmp

#endif
