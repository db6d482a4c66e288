// The polygon preview: its fit to the shapes' common bounds, the reversed
// vertical axis, shapes that are never hit, and the shapes' pixels.
#include <gtest/gtest.h>

#include "canvas_env.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/canvas/zrpolygonpreview.h"

namespace {

List<PointT<double>> PpPoints(std::initializer_list<PointT<double>> pts)
{
    List<PointT<double>> l;
    for (const PointT<double>& p : pts) l.append(p);
    return l;
}

bool PpRectIs(const RectT<double>& r, double x1, double y1, double x2, double y2)
{
    return std::fabs(r.x1 - x1) < 1e-9 && std::fabs(r.y1 - y1) < 1e-9 && std::fabs(r.x2 - x2) < 1e-9 &&
           std::fabs(r.y2 - y2) < 1e-9;
}

}  // namespace

TEST(PolygonPreview, FitsTheShapesAndFlipsOnRequest)
{
    auto* d = new zrPolygonPreviewDialog(canvastest::Parent(), "preview", wxDefaultPosition, wxDefaultSize);
    uiCanvas* c = d->getCanvas();
    EXPECT_TRUE(PpRectIs(c->getContainerRect(), -1, 1, 1, -1)) << "no shapes: the square about the origin";
    EXPECT_EQ(c->getNumLayers(), 2);
    EXPECT_EQ(c->getActiveLayerIndex(), 2);

    d->AddPolygon(PpPoints({{10, 10}, {20, 10}, {20, 30}, {10, 30}}), wxColour(0, 0, 255));
    EXPECT_TRUE(PpRectIs(d->getBounds(), 0, 30, 20, 0)) << "the bounds start at the origin";
    EXPECT_TRUE(PpRectIs(c->getContainerRect(), -2, 33, 22, -3));
    EXPECT_TRUE(PpRectIs(c->getZoomRect(), -2, 33, 22, -3));
    // The blue polygon fills the device pixels of its inside.
    const wxImage img = c->getBackBuffer()->ConvertToImage();
    const wxPoint in = c->ToDev(15, 20), out = c->ToDev(5, 20);
    EXPECT_TRUE(canvastest::IsColour(img, in.x, in.y, 0, 0, 255));
    EXPECT_FALSE(canvastest::IsColour(img, out.x, out.y, 0, 0, 255));

    d->SetAxes("z/um", "x/um", true);
    EXPECT_TRUE(PpRectIs(c->getContainerRect(), -2, -3, 22, 33));
    EXPECT_EQ(c->getRulerInfo().xLabel, "z/um");
    // The vertical axis runs downwards now: y 30 lies below y 10.
    EXPECT_GT(c->ToDev(15, 30).y, c->ToDev(15, 10).y);

    // Shapes are never hit; a single point gives an empty rectangle.
    uiObjRef ref;
    EXPECT_FALSE(c->FindObject(ref, PointT<double>(15, 20), 0xFFFF, 255, false, nullptr, -1));
    RectT<double> b(1, 2, 3, 1);
    zrAddPolylineToCanvas(*c, PpPoints({{4, 4}}), *wxRED, 2, 2, &b);
    EXPECT_TRUE(PpRectIs(c->getLayer(2).getObject(2)->getBoundingRect(), 0, 0, 0, 0));
    zrAddPolygonToCanvas(*c, PpPoints({{1, 1}, {2, 5}}), *wxRED, 2, nullptr);
    EXPECT_EQ(c->getLayer(2).getNumObjects(), 3);
    d->Destroy();
}
