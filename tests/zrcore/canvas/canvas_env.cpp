/*
 * Starts the toolkit once for the whole test program and supplies the shared parent frame,
 * bitmap-backed canvases, a recorder of drawing calls and pixel checks. The global environment
 * creates the frame before the first test runs, so Parent() is null until then. A Surface ties
 * canvas, bitmap, DC and options together, and its construction and destruction orders matter.
 */
#include "canvas_env.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "guitoolkit.h"

namespace {

wxFrame* parentFrame = nullptr;

// Prints a message box to stderr and answers OK, so that no test waits for a user.
int AnswerBox(const wxString& text, const wxString& caption, long, wxWindow*)
{
    std::fprintf(stderr, "[box] %s | %s\n", static_cast<const char*>(caption.utf8_str()),
                 static_cast<const char*>(text.utf8_str()));
    return wxOK;
}

class CanvasEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_zrcore_canvas", AnswerBox));
        parentFrame = new wxFrame(nullptr, wxID_ANY, "canvas tests", wxPoint(0, 0), wxSize(300, 200));
        // Reached only if the toolkit started, because a failed ASSERT leaves SetUp early;
        // TearDown then has nothing to undo.
        started_ = true;
    }
    void TearDown() override
    {
        if (!started_) return;
        parentFrame->Destroy();
        // A destroyed frame is deleted only in idle processing, so a few rounds run before the
        // toolkit is shut down.
        for (int i = 0; i < 3; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new CanvasEnvironment);

void Record(int call, int n, const wxPoint* points, void* user)
{
    auto* r = static_cast<canvastest::CallRecorder*>(user);
    // The points are copied into the call, so they stay readable after the observer returns.
    r->calls.push_back(canvastest::Call{call, std::vector<wxPoint>(points, points + n)});
}

}  // namespace

namespace canvastest {

wxFrame* Parent() { return parentFrame; }

Surface::Surface(int width, int height, const RectT<double>& view, const wxColour& background)
    : canvas(new uiCanvas(parentFrame, wxPoint(0, 0), wxSize(width, height), 0, false)), bitmap(width, height, 24)
{
    // The device rectangle comes first because the view is fitted to it.
    canvas->getRectTransform().SetDevRect(wxRect(0, 0, width, height));
    canvas->setUsrRect(view);
    canvas->setZoomRect(view);
    dc.SelectObject(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    update = view;
    // Built last, since the options work on the transform, DC and update rectangle prepared above.
    options.reset(new uiDrawOptions(canvas->getRectTransform(), nullptr, dc, *canvas, update, canvas->getMatrixStack()));
}

Surface::~Surface()
{
    // The options go first because they were built on the DC and the canvas.
    options.reset();
    dc.SelectObject(wxNullBitmap);
    canvas->Destroy();
}

wxImage Surface::Image()
{
    // A bitmap should not be read while selected into a DC, so it is released for the conversion
    // and selected again for further drawing.
    dc.SelectObject(wxNullBitmap);
    wxImage img = bitmap.ConvertToImage();
    dc.SelectObject(bitmap);
    return img;
}

CallRecorder::CallRecorder() { uiDrawOptions::SetDrawObserver(Record, this); }
CallRecorder::~CallRecorder() { uiDrawOptions::SetDrawObserver(nullptr, nullptr); }

int CallRecorder::Count(int call) const
{
    int n = 0;
    for (const Call& c : calls) n += c.call == call ? 1 : 0;
    return n;
}

bool IsColour(const wxImage& img, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    // Positions outside the image match no colour, so callers may probe near the edges.
    if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) return false;
    return img.GetRed(x, y) == r && img.GetGreen(x, y) == g && img.GetBlue(x, y) == b;
}

bool IsDark(const wxImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) return false;
    // The three channels add up to at most 765; below 200 also accepts darkish antialiased pixels.
    return img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y) < 200;
}

int CountNot(const wxImage& img, unsigned char r, unsigned char g, unsigned char b)
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) n += IsColour(img, x, y, r, g, b) ? 0 : 1;
    return n;
}

}  // namespace canvastest
