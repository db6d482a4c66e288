// The mapping between a canvas's user coordinates (doubles, y up) and the
// pixels of its drawing area (ints, y down), and the hit tests and length
// conversions built on it.
//
// Device coordinates computed from user coordinates are clamped to +-2^30
// before rounding (halves away from zero), so that points far outside the
// window stay representable as int.  Conversions before both rectangles
// were set read the zero derived fields and are meaningless.
#ifndef ZRCORE_CANVAS_UITRANSFORM_H
#define ZRCORE_CANVAS_UITRANSFORM_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cmath>

#include <wx/gdicmn.h>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrnumutil.h"

class RectTransform {
public:
    static constexpr double kDeviceClamp = 1073741824.0;  // 2^30

    RectTransform() = default;

    void SetUsrRect(const RectT<double>& r);
    void SetDevRect(const wxRect& r);
    RectT<double> GetUsrRect() const { return usrRect; }
    wxRect GetDevRect() const { return devRect; }

    static int ClampRound(double v)
    {
        if (v > kDeviceClamp) v = kDeviceClamp;
        if (v < -kDeviceClamp) v = -kDeviceClamp;
        return zrRoundDoubleToNearestInt(v);
    }

    double DevX(double x) const { return (x - usrOriginX) * devSpanX / usrSpanX + devOriginX; }
    double DevY(double y) const { return (y - usrOriginY) * devSpanY / usrSpanY + devOriginY; }

    wxPoint ToDev(double x, double y) const { return wxPoint(ClampRound(DevX(x)), ClampRound(DevY(y))); }
    wxPoint ToDev(const PointT<double>& p) const { return ToDev(p.x, p.y); }
    // Width and height may be negative (corners as given).
    wxRect ToDev(const RectT<double>& r) const;
    // Corners ordered: width and height >= 0.
    wxRect ToDevValidated(const RectT<double>& r) const;
    PointT<double> ToDevAccurate(double x, double y) const { return PointT<double>(DevX(x), DevY(y)); }
    PointT<double> ToDevAccurate(const PointT<double>& p) const { return ToDevAccurate(p.x, p.y); }

    PointT<double> ToUsr(int x, int y) const
    {
        return PointT<double>(double(x - devOriginX) * usrSpanX / devSpanX + usrOriginX,
                              double(y - devOriginY) * usrSpanY / devSpanY + usrOriginY);
    }
    PointT<double> ToUsr(const wxPoint& p) const { return ToUsr(p.x, p.y); }
    RectT<double> ToUsr(const wxRect& r) const;
    // Ordered: x1 <= x2, y1 >= y2.
    RectT<double> ToUsrValidated(const wxRect& r) const;
    PointT<double> ToUsrAccurate(double x, double y) const
    {
        return PointT<double>((x - devOriginX) * usrSpanX / devSpanX + usrOriginX,
                              (y - devOriginY) * usrSpanY / devSpanY + usrOriginY);
    }
    PointT<double> ToUsrAccurate(const PointT<double>& p) const { return ToUsrAccurate(p.x, p.y); }

    double ToDevDistanceX(double length) const { return length * std::fabs(devSpanX / usrSpanX); }
    double ToDevDistanceY(double length) const { return length * std::fabs(devSpanY / usrSpanY); }
    double ToUsrDistanceX(double pixels) const { return pixels * std::fabs(usrSpanX / devSpanX); }
    double ToUsrDistanceY(double pixels) const { return pixels * std::fabs(usrSpanY / devSpanY); }
    // Pixels per user unit along direction angle (radians, user space).
    double DirectionalScale(double angle) const;
    double ToDevDistanceRadians(double length, double angle) const { return length * DirectionalScale(angle); }
    double ToUsrDistanceRadians(double pixels, double angle) const { return pixels / DirectionalScale(angle); }
    double ToDevDistanceDegrees(double length, double angle) const
    {
        return ToDevDistanceRadians(length, angle * 3.14159265358979323846 / 180);
    }
    double ToUsrDistanceDegrees(double pixels, double angle) const
    {
        return ToUsrDistanceRadians(pixels, angle * 3.14159265358979323846 / 180);
    }
    // The on-screen angle (degrees, counter-clockwise as seen) of a user
    // direction, taking both flips and unequal scales into account.
    double ToDevAngle(double degrees) const;

    int transformFlags = 0;  // 1 user rectangle set, 2 device rectangle set
    wxRect devRect{0, 0, 0, 0};
    RectT<double> usrRect;
    int devOriginX = 0;
    int devOriginY = 0;
    int devSpanX = 0;
    int devSpanY = 0;
    double usrOriginX = 0;
    double usrOriginY = 0;
    double usrSpanX = 0;
    double usrSpanY = 0;

private:
    void Recompute();
};

// The two points lie within tolerance pixels (edge included).
bool zrIsPointHit(const PointT<double>& p, const PointT<double>& q, const RectTransform& t, int tolerance);
// p lies within the rectangle tolerance pixels around segment a-b and past
// its ends (strict on both axes).
bool zrIsLineHit(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, const RectTransform& t,
                 int tolerance);
// User length of the whole pixels of `pixels` (truncated toward zero).
double pixels_to_units_x(double pixels, RectTransform& t);
double pixels_to_units_y(double pixels, RectTransform& t);

ZRCORE_API_END
#endif
