// Shared set-up of the canvas tests: one toolkit application with a hidden
// parent frame, canvases whose drawing area is an off-screen bitmap, and a
// recorder of the DC calls the drawing primitives issue.
#ifndef TESTS_ZRCORE_CANVAS_CANVAS_ENV_H
#define TESTS_ZRCORE_CANVAS_CANVAS_ENV_H

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uidrawoptions.h"

namespace canvastest {

wxFrame* Parent();

// A canvas whose device rectangle is (0, 0, width, height) showing the user
// rectangle `view`, with a memory DC on a bitmap of that size filled with
// `background`, and drawing options without a layer.
struct Surface {
    Surface(int width, int height, const RectT<double>& view, const wxColour& background = *wxWHITE);
    ~Surface();
    // The bitmap as it is now (the DC is deselected and selected again).
    wxImage Image();

    uiCanvas* canvas;
    wxBitmap bitmap;
    wxMemoryDC dc;
    RectT<double> update;
    std::unique_ptr<uiDrawOptions> options;
};

// One DC call as the primitives issued it.
struct Call {
    int call;
    std::vector<wxPoint> points;
};

// Records every call while it lives (one recorder at a time: a newer one
// takes over).
class CallRecorder {
public:
    CallRecorder();
    ~CallRecorder();
    std::vector<Call> calls;
    int Count(int call) const;
};

bool IsColour(const wxImage& img, int x, int y, unsigned char r, unsigned char g, unsigned char b);
bool IsDark(const wxImage& img, int x, int y);
// Pixels of the image that differ from the colour.
int CountNot(const wxImage& img, unsigned char r, unsigned char g, unsigned char b);

}  // namespace canvastest

#endif
