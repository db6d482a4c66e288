#include "zrcore/canvas/uitransform.h"

#include <algorithm>

#include "zrcore/materials/zrgeometry.h"

void RectTransform::SetUsrRect(const RectT<double>& r)
{
    usrRect = r;
    transformFlags |= 1;
    if (transformFlags == 3) Recompute();
}

void RectTransform::SetDevRect(const wxRect& r)
{
    devRect = r;
    transformFlags |= 2;
    if (transformFlags == 3) Recompute();
}

void RectTransform::Recompute()
{
    if (devRect.height == 0) devRect.height = 1;
    if (devRect.width == 0) devRect.width = 1;
    devOriginX = devRect.x;
    devOriginY = devRect.y + devRect.height;
    devSpanX = devRect.width;
    devSpanY = -devRect.height;
    usrOriginX = usrRect.x1;
    usrOriginY = usrRect.y2;
    usrSpanX = usrRect.x2 - usrRect.x1;
    usrSpanY = usrRect.y1 - usrRect.y2;
}

wxRect RectTransform::ToDev(const RectT<double>& r) const
{
    const wxPoint a = ToDev(r.x1, r.y1), b = ToDev(r.x2, r.y2);
    return wxRect(a.x, a.y, b.x - a.x, b.y - a.y);
}

wxRect RectTransform::ToDevValidated(const RectT<double>& r) const
{
    const wxPoint a = ToDev(r.x1, r.y1), b = ToDev(r.x2, r.y2);
    return wxRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

RectT<double> RectTransform::ToUsr(const wxRect& r) const
{
    const PointT<double> a = ToUsr(r.x, r.y), b = ToUsr(r.x + r.width, r.y + r.height);
    return RectT<double>(a.x, a.y, b.x, b.y);
}

RectT<double> RectTransform::ToUsrValidated(const wxRect& r) const
{
    RectT<double> u = ToUsr(r);
    if (u.x1 > u.x2) std::swap(u.x1, u.x2);
    if (u.y1 < u.y2) std::swap(u.y1, u.y2);
    return u;
}

double RectTransform::DirectionalScale(double angle) const
{
    const double sx = double(devSpanX) / usrSpanX, sy = double(devSpanY) / usrSpanY;
    const double a = std::cos(angle) * sx, b = std::sin(angle) * sy;
    return std::sqrt(a * a + b * b);
}

double RectTransform::ToDevAngle(double degrees) const
{
    const double pi = 3.14159265358979323846;
    double r = degrees * pi / 180;
    if (usrRect.x1 > usrRect.x2) r = pi - r;
    if (usrRect.y1 > usrRect.y2) r = -r;
    return std::atan2(std::sin(r) * devSpanY / usrSpanY, devSpanX * std::cos(r) / usrSpanX) * 180 / pi;
}

bool zrIsPointHit(const PointT<double>& p, const PointT<double>& q, const RectTransform& t, int tolerance)
{
    const PointT<double> a = t.ToDevAccurate(p), b = t.ToDevAccurate(q);
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= double(tolerance) * tolerance;
}

bool zrIsLineHit(const PointT<double>& p, const PointT<double>& a, const PointT<double>& b, const RectTransform& t,
                 int tolerance)
{
    double along = 0, across = 0;
    zrGetDistanceFromLine(p, a, b, along, across);
    const double angle = std::atan2(b.y - a.y, b.x - a.x);
    const double half = 3.14159265358979323846 / 2;
    return tolerance > std::fabs(t.DirectionalScale(angle) * along) &&
           tolerance > std::fabs(t.DirectionalScale(angle + half) * across);
}

double pixels_to_units_x(double pixels, RectTransform& t)
{
    return std::fabs(std::trunc(pixels) * t.usrSpanX / t.devSpanX);
}

double pixels_to_units_y(double pixels, RectTransform& t)
{
    return std::fabs(std::trunc(pixels) * t.usrSpanY / t.devSpanY);
}
