// The editors of the canvas tools: the ordered selection of a row or column
// of objects (click, shift-click, drag, arrow keys), the scroll hand that
// drags the view, and the zoom tool (click in, shift-click out, drag a
// rectangle).  Each acts only inside the canvas's drawing area and holds
// the mouse capture while it drags.
#ifndef ZRCORE_CANVAS_UICANVASEDITORS_H
#define ZRCORE_CANVAS_UICANVASEDITORS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/canvas/uicobjecteditor.h"

class uiOrderedSelectionEditor : public UICObjectEditor {
public:
    void Draw(uiDrawOptions& options) override;
    RectT<double> getBoundingRect() override { return RectT<double>(); }
    bool OnLeftDown(wxMouseEvent& e, PointT<double>& p) override;
    bool OnMoving(wxMouseEvent& e, PointT<double>& p) override;
    bool OnLeftUp(wxMouseEvent& e, PointT<double>& p) override;
    bool OnKeyEvent(wxKeyEvent& e) override;
    virtual void setBounds(const RectT<double>&) {}

    bool dragging = false;

private:
    int ClickGap(wxMouseEvent& e);
};

class uiScrollHandEditor : public UICObjectEditor {
public:
    bool OnLeftDown(wxMouseEvent& e, PointT<double>& p) override;
    bool OnMoving(wxMouseEvent& e, PointT<double>& p) override;
    bool OnLeftUp(wxMouseEvent& e, PointT<double>& p) override;

    wxPoint startPos{0, 0};
    RectT<double> startView;
    bool dragging = false;

protected:
    // The view of the press moved by the drag so far.
    bool ScrollTo(wxMouseEvent& e, PointT<double>& p);
};

class uiZoomEditor : public UICObjectEditor {
public:
    void Draw(uiDrawOptions& options) override;
    RectT<double> getBoundingRect() override { return zoomRect; }
    bool OnLeftDown(wxMouseEvent& e, PointT<double>& p) override;
    bool OnMoving(wxMouseEvent& e, PointT<double>& p) override;
    bool OnLeftUp(wxMouseEvent& e, PointT<double>& p) override;
    bool OnKeyDownEvent(wxKeyEvent& e) override;
    bool OnKeyUpEvent(wxKeyEvent& e) override;

    wxPoint startPos{0, 0};
    bool dragging = false;
    RectT<double> zoomRect;

protected:
    void SetCursor(wxPoint devicePoint, bool shift);
};

ZRCORE_API_END
#endif
