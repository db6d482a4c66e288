// The silicon rib's window as a user opens it from the tree: the slice
// view draws every slice in the slice colour with a black line at the top
// of each layer of its slab, so that each material of a slice is told from
// the next by its boundary, and the etched part of a slice in light grey;
// the layer column beside it colours the layers that count in the
// confinement factor (the silicon) red and the others in the layer colour.
// Read from the pixels of the two canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/statusbr.h>

#include "../../inprocess_app.h"
#include "desktop_fixture.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/canvas/uitransform.h"

namespace sliceview {

struct Rgb {
    int r, g, b;
};
Rgb At(const wxImage& im, const wxPoint& p)
{
    return {im.GetRed(p.x, p.y), im.GetGreen(p.x, p.y), im.GetBlue(p.x, p.y)};
}
bool Near(const Rgb& c, int r, int g, int b, int tol = 12)
{
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}
std::string Text(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

wxImage Shot(wxWindow* w, const std::string& file)
{
    wxImage im;
    if (inproc::Screenshot(w, file) > 2)
        im.LoadFile(wxString(ZR_BINARY_DIR) + "/tests/windows_desktop/" + file, wxBITMAP_TYPE_PNG);
    return im;
}

class SliceView : public desk::Fixture {};

TEST_F(SliceView, SlicesShowTheirLayersAndTheColumnTheConfinedOnes)
{
    ASSERT_NO_FATAL_FAILURE(OpenExample("waveguides/si_rib.prj"));
    ASSERT_NO_FATAL_FAILURE(OpenGuideWindow());
    auto* frame = dynamic_cast<RWGuideFrame*>(WindowOf(Guide()));
    ASSERT_TRUE(frame);
    frame->SetSize(300, 40, 900, 600);
    desk::Settle();
    RwgCanvas* slices = frame->getSliceCanvas();
    SwgCanvas* column = frame->getSlabCanvas();
    ASSERT_TRUE(slices && column);
    auto* guide = dynamic_cast<RWGuide*>(frame->getWaveguide());
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->nSlices(), 3);

    // A click on the ridge, the middle slice: the column shows its slab.
    double width = 0, height = 0;
    guide->GetSize(width, height);
    const double ridgeX = guide->slice(1).width.GetValue() + guide->slice(2).width.GetValue() / 2;
    // The status line says each slice's width, etch and slab: the three
    // share the slab the first slice holds, named after it.
    const struct {
        double x;
        const char* status;
    } clicks[] = {{guide->slice(1).width.GetValue() / 2, "width: 2um ; etch: 1.13um ; slab: local:1"},
                  {ridgeX, "width: 0.5um ; etch: 0um ; slab: local:1"}};
    for (const auto& c : clicks) {
        desk::Click(slices, slices->getRectTransform().ToDev(c.x, height / 2));
        desk::Settle();
        ASSERT_TRUE(frame->GetStatusBar());
        EXPECT_EQ(std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str()), c.status);
    }
    const wxImage im = Shot(slices, "sliceview_slices.png");
    ASSERT_TRUE(im.IsOk());
    wgSlabWG& slab = *guide->slice(2).slab.get();
    ASSERT_EQ(slab.nLayers(), 3);
    // Each layer's middle in the slice colour; each layer's top a black
    // line, between two layers of different materials.
    const RectTransform& t = slices->getRectTransform();
    double bottom = 0;
    for (int j = 1; j <= slab.nLayers(); ++j) {
        SCOPED_TRACE("layer " + std::to_string(j));
        const double top = bottom + slab.layer(j).size.GetValue();
        const wxPoint mid = t.ToDev(ridgeX, (bottom + top) / 2);
        EXPECT_TRUE(Near(At(im, mid), 180, 180, 255)) << "the layer's middle is " << Text(At(im, mid));
        if (j < slab.nLayers()) {
            const wxPoint line = t.ToDev(ridgeX, top);
            bool black = false;
            for (int dy = -1; dy <= 1 && !black; ++dy) black = Near(At(im, wxPoint(line.x, line.y + dy)), 0, 0, 0, 40);
            EXPECT_TRUE(black) << "no boundary line at the layer's top, " << Text(At(im, line));
        }
        bottom = top;
    }

    // The column: the silicon (counted in the confinement factor) red,
    // the oxide in the layer colour.
    const wxImage col = Shot(column, "sliceview_column.png");
    ASSERT_TRUE(col.IsOk());
    const RectTransform& ct = column->getRectTransform();
    bottom = 0;
    for (int j = 1; j <= slab.nLayers(); ++j) {
        SCOPED_TRACE("column layer " + std::to_string(j));
        const double top = bottom + slab.layer(j).size.GetValue();
        // Beside the label in the middle.
        const wxPoint p = ct.ToDev(0.1, (bottom + top) / 2);
        const Rgb c = At(col, p);
        if (slab.layer(j).cfseg)
            EXPECT_TRUE(Near(c, 248, 126, 123)) << "a confined layer drawn " << Text(c);
        else
            EXPECT_TRUE(Near(c, 180, 180, 255)) << "a layer drawn " << Text(c);
        bottom = top;
    }
    EXPECT_TRUE(dialogs.boxes.empty()) << Boxes();
}

}  // namespace sliceview
