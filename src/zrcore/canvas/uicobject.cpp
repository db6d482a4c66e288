/*
 * Gives canvas objects their default answers and implements the rectangle and the background built
 * on them. The base class describes an object that can be moved and selected as a whole but has no
 * geometry of its own; a concrete class must supply drawing, hit testing and bounds. Some defaults
 * forward to another virtual method, so overriding the target changes both. The rectangle keeps
 * its geometry in one field, which hit tests, moves, resizes and drawing use directly. Pen, brush
 * and menu come through a borrowed class record that may be null.
 */
#include "zrcore/canvas/uicobject.h"

#include <algorithm>
#include <cmath>

#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"

namespace {
ZRObject* NewUICRectangle() { return new UICRectangle; }
ZRObject* NewBackgroundObject() { return new uiBackgroundObject; }
}  // namespace

// UICObject has pure virtual methods and cannot be created, so it registers no factory; the two
// concrete classes pass one. The second argument links each record to that of its base class.
zrClassInfo UICObject::cinfo_UICObject("UICObject", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo UICRectangle::cinfo_UICRectangle("UICRectangle", &UICObject::cinfo_UICObject, nullptr, NewUICRectangle);
zrClassInfo uiBackgroundObject::cinfo_uiBackgroundObject("uiBackgroundObject", &UICRectangle::cinfo_UICRectangle,
                                                         nullptr, NewBackgroundObject);

// ---------------------------------------------------------------- UICObject

UICObject::UICObject() : UICObject(nullptr) {}

UICObject::UICObject(UICClassData* data)
    : classData(data),
      selected(false),
      canSelect(true),
      canMultiSelect(true),
      canCopy(true),
      showResizeHandleFlags(3),
      prjObject(nullptr),
      owned(false)
{}

// A copy shares classData and prjObject with its source and also takes over the selected and owned
// flags.
UICObject::UICObject(const UICObject& other) = default;
UICObject& UICObject::operator=(const UICObject& other) = default;
UICObject::~UICObject() {}

zrClassInfo* UICObject::getClassInfo() const { return &cinfo_UICObject; }

void UICObject::DrawLayer(uiDrawOptions&, int) {}
void UICObject::DrawSelection(uiDrawOptions&) {}
bool UICObject::ContainsInLayer(const PointT<double>&, int) const { return false; }
RectT<double> UICObject::getObjBoundingRect() { return getBoundingRect(); }
RectT<double> UICObject::getInvalidateRect() { return getBoundingRect(); }
bool UICObject::CanMove() { return true; }
bool UICObject::CanResize() { return false; }
bool UICObject::CanRotate() { return false; }
PointT<double> UICObject::getPosition() { return PointT<double>(0, 0); }
PointT<double> UICObject::getRotationCentre() { return PointT<double>(0, 0); }
double UICObject::getAngle() { return 0; }
void UICObject::Move(const PointT<double>&) {}
void UICObject::Resize(double, double, const PointT<double>&) {}
void UICObject::Resize(const RectT<double>&) {}
void UICObject::Rotate(double) {}
void UICObject::GenerateMoveCommand(const PointT<double>&) {}
void UICObject::GenerateResizeCommand(double, double, const PointT<double>&) {}
void UICObject::GenerateResizeCommand(const RectT<double>&) {}
void UICObject::GenerateRotateCommand(double) {}
void UICObject::OnStartMove() {}
void UICObject::OnFinishMove() {}
void UICObject::OnStartResize() {}
void UICObject::OnFinishResize() {}
void UICObject::OnStartRotate() {}
void UICObject::OnFinishRotate() {}
bool UICObject::ContainedBy(const RectT<double>&) { return false; }
// Together with ContainedBy above, an object that overrides neither is inside no rectangle and
// outside every one.
bool UICObject::IsOutsideOf(const RectT<double>&) { return true; }

void UICObject::MoveBeyond(UICObject& other, bool vertical, uiCanvas&)
{
    const PointT<double> p = getPosition();
    const RectT<double> r = getBoundingRect(), o = other.getBoundingRect();
    // Shifts the position by the gap between the bounding boxes, so the position need not be a
    // corner of the box. With p.x = 10, r.x1 = 8 and o.x2 = 50 the new x is 52 and the left edge
    // lands on 50. The vertical case puts the bottom edge on the other's top.
    const PointT<double> q = vertical ? PointT<double>(p.x, o.y1 - r.y2 + p.y) : PointT<double>(o.x2 - r.x1 + p.x, p.y);
    Move(q);
    // The command receives the position from before the move, which is why p is read first.
    GenerateMoveCommand(p);
}

wxMenu* UICObject::GetRightClickMenu(const PointT<double>&) { return classData ? &classData->menu : nullptr; }
void UICObject::OnEditProperties() {}
void UICObject::OnEditPropertiesAtPosition(const PointT<double>&) { OnEditProperties(); }
void UICObject::OnEditSelectedPartsProperties() { OnEditProperties(); }
void UICObject::OnStartEdit() {}
void UICObject::OnFinishEdit() {}
ZRObject* UICObject::getPrjObject() const { return prjObject; }
void UICObject::setPrjObject(ZRObject* object) { prjObject = object; }
UICObject* UICObject::getParentUi() { return nullptr; }
UICClassData* UICObject::getUIClassData() { return classData; }
void UICObject::setUIClassData(UICClassData* data) { classData = data; }
void UICObject::OnAdd(uiCanvas&) {}
void UICObject::OnRemove(uiCanvas&) {}
void UICObject::RaiseStartPropertyChanges(bool*) {}
void UICObject::RaiseFinishPropertyChanges() {}
ZRString UICObject::getName() { return ZRString(); }
void UICObject::SelectParts() {}
void UICObject::SelectPartsInRect(const RectT<double>&) {}
void UICObject::SelectAtPosition(const PointT<double>&) { selected = true; }
void UICObject::UnselectParts() {}
void UICObject::UnselectAtPosition(const PointT<double>&) { selected = false; }
// Without parts of its own, an object reports its whole-object flag here.
bool UICObject::IsPartSelected() { return selected; }
bool UICObject::IsSelectedAtPosition(const PointT<double>&) { return selected; }
void UICObject::RemoveSelectedParts() {}

// ---------------------------------------------------------------- UICRectangle

UICRectangle::UICRectangle() : UICObject(nullptr), rect() {}
UICRectangle::UICRectangle(UICClassData* data, const RectT<double>& r) : UICObject(data), rect(r) {}
UICRectangle::UICRectangle(const UICRectangle& other) = default;
UICRectangle& UICRectangle::operator=(const UICRectangle& other) = default;
UICRectangle::~UICRectangle() {}

zrClassInfo* UICRectangle::getClassInfo() const { return &cinfo_UICRectangle; }

wxRect UICRectangle::DeviceRect(uiDrawOptions& options) const
{
    const wxPoint a = options.transform->ToDev(rect.x1, rect.y1), b = options.transform->ToDev(rect.x2, rect.y2);
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // The added 1 counts both corner pixels: corners at 10 and 14 give a width of 5.
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

void UICRectangle::Draw(uiDrawOptions& options)
{
    const wxRect d = DeviceRect(options);
    // An object without class data draws with the stock grey of an
    // uncoloured layer rather than reading a missing record.
    const wxPen& pen = classData ? classData->pen : *wxGREY_PEN;
    const wxBrush& brush = classData ? classData->brush : *wxGREY_BRUSH;
    // A pen or brush that was never set is not valid for the DC, so black and transparent stand
    // in. The layer may then still replace either by grey.
    options.dc->SetPen(options.getLayerPen(pen.IsOk() ? pen : *wxBLACK_PEN));
    options.dc->SetBrush(options.getLayerBrush(brush.IsOk() ? brush : *wxTRANSPARENT_BRUSH));
    options.dc->DrawRectangle(d.x, d.y, d.width, d.height);
}

void UICRectangle::DrawSelection(uiDrawOptions& options)
{
    const wxRect d = DeviceRect(options);
    // One pixel larger on each side than the drawn rectangle, with whatever pen and brush the DC
    // holds at the time.
    options.dc->DrawRectangle(d.x - 1, d.y - 1, d.width + 2, d.height + 2);
}

bool UICRectangle::Contains(const PointT<double>& p) const
{
    // Sorting the edges lets a rectangle with swapped corners be hit as well; points on the border
    // count.
    return std::min(rect.x1, rect.x2) <= p.x && p.x <= std::max(rect.x1, rect.x2) &&
           std::min(rect.y1, rect.y2) <= p.y && p.y <= std::max(rect.y1, rect.y2);
}

RectT<double> UICRectangle::getBoundingRect() { return rect; }

double UICRectangle::getBoundingCircle() const
{
    const double w = rect.x2 - rect.x1, h = std::fabs(rect.y1 - rect.y2);
    // The diagonal is the diameter of the enclosing circle, not its radius: 3 by 4 gives 5.
    return std::sqrt(w * w + h * h);
}

PointT<double> UICRectangle::getPosition() { return PointT<double>(rect.x1, rect.y2); }

void UICRectangle::Move(const PointT<double>& q)
{
    // Both shifts are worked out before any edge changes, since they depend on x1 and y2. The
    // anchor is the corner getPosition returns, and the size stays the same.
    const double dx = q.x - rect.x1, dy = q.y - rect.y2;
    rect.x1 += dx;
    rect.x2 += dx;
    rect.y1 += dy;
    rect.y2 += dy;
}

void UICRectangle::Resize(double w, double h, const PointT<double>& q)
{
    // The given position becomes (x1, y2), the same anchor as for Move. Position (0, 0) with width
    // 4 and height 3 gives x from 0 to 4, y2 = 0 and y1 = 3.
    rect.x1 = q.x;
    rect.x2 = q.x + w;
    rect.y2 = q.y;
    rect.y1 = q.y + h;
}

void UICRectangle::Resize(const RectT<double>& r) { rect = r; }

bool UICRectangle::ContainedBy(const RectT<double>& r)
{
    // Compares matching edges without sorting them, so both rectangles must be normalised. Shared
    // edges still count as contained.
    return rect.x1 >= r.x1 && rect.x2 <= r.x2 && rect.y2 >= r.y2 && rect.y1 <= r.y1;
}

bool UICRectangle::IsOutsideOf(const RectT<double>& r)
{
    // The corners of r may come in any order; a corner of this object on the border of r counts as
    // inside.
    const double xl = std::min(r.x1, r.x2), xh = std::max(r.x1, r.x2);
    const double yl = std::min(r.y1, r.y2), yh = std::max(r.y1, r.y2);
    const PointT<double> corners[4] = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y2}};
    for (const PointT<double>& c : corners)
        if (xl <= c.x && c.x <= xh && yl <= c.y && c.y <= yh) return false;
    return true;
}

// ---------------------------------------------------------------- uiBackgroundObject

namespace {
const RectT<double> kWholePlane(-1e7, 1e7, 1e7, -1e7);
}

uiBackgroundObject::uiBackgroundObject() : UICRectangle(nullptr, kWholePlane) {}
uiBackgroundObject::uiBackgroundObject(UICClassData* data) : UICRectangle(data, kWholePlane) {}
uiBackgroundObject::uiBackgroundObject(const uiBackgroundObject& other) : UICRectangle(other)
{
    // The source may have been moved or resized through the inherited methods, so the copy is set
    // back to the whole plane.
    rect = kWholePlane;
}

zrClassInfo* uiBackgroundObject::getClassInfo() const { return &cinfo_uiBackgroundObject; }

void uiBackgroundObject::Draw(uiDrawOptions& options)
{
    options.dc->SetPen(*wxTRANSPARENT_PEN);
    // Nothing is painted; the pen and brush are only left selected in the DC. Without a valid
    // class brush the DC keeps the brush it had, and the layer's grey does not apply here.
    if (classData && classData->brush.IsOk()) options.dc->SetBrush(classData->brush);
}
