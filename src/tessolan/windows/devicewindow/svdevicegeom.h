// How the device window measures a device: the drawn length of each element
// kind to scale or schematically, its lateral extent in the plan or side
// view, the bounds of an element placed at a position, the z of the
// boundaries between elements and the two hit tests that turn a z or a
// canvas point into an element, its position and a zone.  Kept free of the
// GUI so that the canvas, the frame and the benches share one measure.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICEGEOM_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICEGEOM_H

#include <vector>

#include "zrcore/base/zrgeom.h"

class SVcomponent;
class SVelement;
class WGuide;

// Zones of a hit: nothing (empty device), body, left edge (insert before),
// right edge (insert after).
enum { SVZONE_NONE = 0, SVZONE_BODY = 1, SVZONE_LEFT = 2, SVZONE_RIGHT = 3 };

struct SVDeviceHit {
    SVelement* element = nullptr;
    int index = 0;
    int zone = SVZONE_NONE;
};

class SVDeviceGeometry {
public:
    explicit SVDeviceGeometry(SVcomponent* dev) : device(dev) {}

    // 1 plan view (lateral x), 2 side view (lateral y).
    int orientation = 1;
    // true: every element gets a nominal length.
    bool symbolicView = false;
    // The device's lateral extent in the current view; elements without
    // one (joints) span it.  Empty: latMin 0, latMax -1.
    double latMin = 0, latMax = -1;
    // The share of an element's length that counts as its edges.
    static constexpr double edgeFraction = 0.1;

    SVcomponent* Device() const { return device; }

    double getLength(SVelement* e) const;
    // Lateral rectangle: x1 least x, y1 greatest y, x2 greatest x, y2 least y.
    RectT<double> getSideDims(SVelement* e, double xoff, double yoff) const;
    RectT<double> getWGSideDims(WGuide* g, double xoff, double yoff) const;
    // z from x1 to x2, lateral from y2 (least) to y1 (greatest).
    RectT<double> getBounds(SVelement* e, double xoff, double yoff, double z0) const;
    double getCoord(int index) const;
    SVDeviceHit findElementAtZ(double z) const;
    // pt.x = z, pt.y = lateral.  Searches the layout taken by the last
    // UpdateLateralExtent (taken again first when the view, the drawing
    // mode or the device's element list has changed since).
    SVDeviceHit findElementAtPoint(const PointT<double>& pt) const;
    // Sets latMin, latMax from the device's extent in the current view and
    // takes the layout of its elements for the point test: call it after
    // the device changed (the canvas does on every rebuild).
    void UpdateLateralExtent();

    static RectT<double> EmptyRect() { return RectT<double>(0, -1, -1, 0); }
    // Grows acc by the dimensions in which r is present.
    static void UnionSide(RectT<double>& acc, const RectT<double>& r);

private:
    // One top-level element as placed: z from z1 to z2, lateral from lo to
    // hi (lo > hi: none of its own) in the view of the layout.
    struct Placed {
        SVelement* element;
        double z1, z2, hi, lo;
    };
    struct Layout {
        bool taken = false;
        int orientation = 0;
        bool symbolic = false;
        std::vector<Placed> elements;
    };
    // Measures the device's elements in order into layout and returns the
    // union of their lateral rectangles (the device's getSideDims).
    RectT<double> TakeLayout() const;
    const Layout& CurrentLayout() const;

    SVcomponent* device;
    // A measure of the device, not part of its state: the const hit test
    // retakes it when it no longer matches.  GUI thread only.
    mutable Layout layout;
};

#endif
