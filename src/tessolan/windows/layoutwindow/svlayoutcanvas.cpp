/*
 * Draws a layout as the plan of its shapes, as a plain side view or as the grid of sections and
 * layers, with the frame's field plot above or below. RebuildView makes that choice from the
 * frame's view state, orientation and calculation flag. Mouse events come here before the base
 * classes: a left press moves the frame's cross-section, a right press builds the menu whose
 * commands then read the remembered mouse position. Shape editing runs on a dialog's own copy of
 * the plan, which is copied back on OK and followed by a rebuild.
 */
#include "tessolan/windows/layoutwindow/svlayoutcanvas.h"

#include <cmath>
#include <string>

#include <wx/ctrlsub.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/mwgframe/mwgeditdlg.h"
#include "tessolan/windows/layoutwindow/svlayoutframe.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/modefinder/wgrootscan.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"
#include "zrcore/zentavis/zvwidget.h"
#include "tessolan/engines/wgsolverparms.h"

PointT<double> SVLayoutCanvas::lastMouse;

namespace {

// Both colours go to the base canvas by address, so they stay at namespace scope, where the
// addresses hold for the whole run.
const zvColour kLayoutLow(234, 173, 255);
const zvColour kLayoutHigh(125, 100, 170);

// Accepts a null frame, because the canvas constructor evaluates its base arguments before it can
// test anything.
SVlayout* LayoutOf(SVLayoutFrame* f) { return f ? f->getLayout() : nullptr; }

// The layout's plan guide (a shape guide always held by the layout).
MWGuide* PlanGuide(SVLayoutFrame* f)
{
    // The result points into the layout, so it is valid only as long as the layout lives; without
    // a layout it is null.
    SVlayout* l = LayoutOf(f);
    return l ? &l->shapeGuide : nullptr;
}

// The shape waveguide editor on the layout's plan: its width is the layout
// length, its height the layout width; a layout's walls are electric,
// magnetic, periodic or impedance walls (no transparent one), and a 2-D
// layout has no top or bottom wall.
class SVLayoutEditDlg : public MWGEditDlg {
public:
    SVLayoutEditDlg(wxWindow* parent, MWGuide* plan, const char* material, zrNameSpace* ns, bool is2D)
        : MWGEditDlg(parent, plan, material, ns, "z", "x"), twoD(is2D)
    {
        SetTitle("SVLayout Editor");
    }
    void SetupWindow() override
    {
        // The base setup comes first: the code below reads the selections and counts of the wall
        // lists as that setup leaves them.
        MWGEditDlg::SetupWindow();
        if (auto* w = dynamic_cast<wxStaticText*>(FindChild("IDC_XSIZELABEL"))) w->SetLabel("layout length");
        if (auto* w = dynamic_cast<wxStaticText*>(FindChild("IDC_YSIZELABEL"))) w->SetLabel("layout width");
        // The choices are in code order up to "Impedance"; the fifth,
        // "Transparent", goes unless a wall read from a file holds it.
        for (const char* side : {"IDC_LHSBC", "IDC_RHSBC", "IDC_TOPBC", "IDC_BOTBC"})
            if (auto* c = dynamic_cast<wxItemContainer*>(FindChild(side)))
                if (c->GetCount() == 5 && c->GetSelection() != 4) c->Delete(4);
        if (twoD) {
            // The names are put together from side and part, for example "IDC_" + "BOT" + "BC"
            // gives IDC_BOTBC. A name that has no control is passed over.
            for (const char* side : {"BOT", "TOP"})
                for (const char* part : {"BC", "BCLABEL", "IMPEDANCE", "IMPEDANCELABEL", "PMLPAR", "PMLPARLABEL"})
                    if (wxWindow* w = FindChild((std::string("IDC_") + side + part).c_str())) w->Hide();
            // The rows' own labels carry no name.
            for (wxWindow* w : GetChildren())
                if (auto* t = dynamic_cast<wxStaticText*>(w))
                    if (t->GetLabel() == "top" || t->GetLabel() == "bottom") t->Hide();
        }
        // Laid out again last, since labels have changed their text and rows may have been hidden.
        Layout();
    }

private:
    bool twoD;
};

}  // namespace

// This base is listed before MwgCanvas, so the name is already constructed when its address is
// handed to the canvas constructor. Swapping the two bases would pass the address of a string that
// does not exist yet.
SVLayoutCanvasMaterial::SVLayoutCanvasMaterial(SVLayoutFrame* f)
    : materialName(f && f->getLayoutNode() ? f->getLayoutNode()->layoutMaterialName.c_str() : "")
{
}

SVLayoutCanvas::SVLayoutCanvas(SVLayoutFrame* f)
    : SVLayoutCanvasMaterial(f),
      MwgCanvas(f ? f->getSplitter() : nullptr, PlanGuide(f), &materialName, LayoutOf(f), "Layout",
                &kLayoutLow, &kLayoutHigh, "z", "x", false, f ? f->GetNameSpace() : nullptr),
      frame(f),
      layout(LayoutOf(f))
{
    // The layout element is published as the node's "cdev" member, and its
    // command name says so already: the shape commands address NODE.cdev
    // without a second suffix.
    setDoubleBuffered(false);
    // A plan is tens of micrometres long and a few wide: it fills the pane.
    setKeepAspect(false);
    setRulerLabels("z/um", "x/um");
    // Bound handlers come before the event table: the shape menu of the
    // base class gets the ids skipped here.
    Bind(wxEVT_MENU, &SVLayoutCanvas::OnMenuCommand, this);
    // Comes last, as the rebuild needs the frame and layout members, which are set only after both
    // base classes are constructed.
    RebuildView(true);
}

// The first y is the upper edge, so y1 > y2. A plan of length 100 and width 4 gives x 0 to 100, y1
// = 2 and y2 = -2. An orientation other than 1 or 2 raises a code error and returns an empty
// rectangle.
RectT<double> SVLayoutCanvas::getBounds()
{
    RectT<double> r(0, 0, 0, 0);
    if (!layout || !frame) return r;
    r.x1 = 0;
    r.x2 = layout->shapeGuide.width.GetValue();
    if (frame->orientation == 1) {
        const double h = layout->shapeGuide.height.GetValue();
        r.y1 = h / 2;
        r.y2 = -h / 2;
    } else if (frame->orientation == 2) {
        const double d = layout->is2Dmode ? 1.0 : layout->depth.GetValue();
        r.y1 = d / 2;
        r.y2 = -d / 2;
    } else {
        CodeError("SVLayoutCanvas::getBounds(...)", "svlayoutcanvas", __LINE__);
        return RectT<double>(0, 0, 0, 0);
    }
    return r;
}

double SVLayoutCanvas::getCoord(int i)
{
    if (!layout) return 0;
    const int n = layout->nSubElts();
    // Tested before the range check, so an empty layout answers 0 for every index without raising
    // an error.
    if (n == 0) return 0;
    if (i < 1 || i > n + 1) {
        CodeError("SVLayoutCanvas::getCoord(..)", "svlayoutcanvas", __LINE__);
        return 0;
    }
    // Sums the lengths of the sections before i. With lengths 10 and 5, i = 1 gives 0, i = 2 gives
    // 10 and i = 3 gives 15, the end of the layout.
    double z = 0;
    for (int k = 1; k < i; ++k) z += layout->SubElt(k)->GetLength();
    return z;
}

void SVLayoutCanvas::LocateZ(double z, SVelement*& element, int& index, int& code)
{
    // The layout itself is the answer whenever no section holds z. Code 0 is left for a missing or
    // empty layout.
    element = layout;
    index = 0;
    code = 0;
    if (!layout) return;
    const int n = layout->nSubElts();
    if (n == 0) return;
    if (z < 0) {
        index = 1;
        code = 2;
        return;
    }
    double a = 0;
    for (int i = 1; i <= n; ++i) {
        const double L = layout->SubElt(i)->GetLength();
        // Both ends count as inside and the first match wins. With lengths 10 and 5, z = 10 gives
        // section 1, z = 12 gives section 2, and z = 16 leaves the loop with index 3 and code 3.
        if (a <= z && z <= a + L) {
            element = layout->SubElt(i);
            index = i;
            code = 1;
            return;
        }
        a += L;
    }
    element = layout;
    index = n + 1;
    code = 3;
}

void SVLayoutCanvas::RebuildView(bool refresh)
{
    // The base constructor's own rebuild runs before this part exists.
    if (!frame || !layout) {
        MwgCanvas::RebuildView(refresh);
        return;
    }
    // The layers are made anew on each rebuild, so the old objects go first and both layer numbers
    // return to 0, which below means that there is no overlay layer.
    ClearObjects();
    mainLayer = overlayLayer = 0;
    int v = frame->viewState;
    int style = 1;
    UICObject* overlay = v >= 1 && v <= 4 ? frame->GetOverlayPlot(style) : nullptr;
    // A plot that is out of date (or missing) is not shown.
    if (!overlay) v = 0;
    if (v == 0) {
        indexColour = 1;
        mainLayer = AddLayer(2);
    } else if (v == 1 || v == 3) {
        // Layers are added from the bottom up. For style 1 the plot lies underneath and
        // indexColour 0 makes the structure be drawn without fill, so that the plot shows through;
        // for another style the filled structure lies underneath.
        if (style == 1) {
            indexColour = 0;
            overlayLayer = AddLayer(2);
            mainLayer = AddLayer(2);
        } else {
            indexColour = 1;
            mainLayer = AddLayer(2);
            overlayLayer = AddLayer(2);
        }
    } else {
        overlayLayer = AddLayer(2);
        mainLayer = AddLayer(1);
    }
    getLayer(mainLayer).setLayerEditor(nullptr);
    setActiveLayer(mainLayer);
    const RectT<double> r = getBounds();
    layout->shapeGuide.Prepare(true, 0);
    // Errors from preparing the shapes are dropped so that the drawing goes on, except for code
    // 503. That one stays set, and the side view and the grid then draw nothing inside their axes.
    if (zrerr() && int(zrerr()) != 503) zrerr().reset();
    if (frame->orientation == 2) {
        DrawSideView(indexColour == 0, r);
    } else if (frame->showCalcData) {
        // The grid is drawn from the sub-elements, so the structure is updated before they are
        // read.
        layout->Structure().Update(nullptr);
        DrawCalcGrid(r);
    } else {
        DrawStructure(chart.widget, indexColour == 0, r);
    }
    chart.rect = r;
    AddObject(&chart, mainLayer, false);
    if (overlayLayer && overlay) {
        overlay->Resize(r);
        AddObject(overlay, overlayLayer, false);
    }
    // The bounds carry the upper edge in y1. The plan and the grid need the user rectangle the
    // other way round, so y1 = 2, y2 = -2 becomes y1 = -2, y2 = 2; the side view keeps the order.
    RectT<double> usr = r;
    if (frame->orientation != 2) std::swap(usr.y1, usr.y2);
    setUsrRect(usr);
    setContainerRect(r, 0.05, 0.05);
    if (refresh) {
        Invalidate();
        RefreshNow(true, nullptr);
        Refresh(false);
    }
}

// The side view is a single rectangle of layout length by depth and does not show the sections.
// With noFill a field map underneath stays visible.
void SVLayoutCanvas::DrawSideView(bool noFill, const RectT<double>& r)
{
    zvZentavisW& w = chart.widget;
    w.Clear();
    w.componentColour[0] = zvColour(int(0xff000000u));
    w.componentColour[1] = zvColour(int(0xff000000u));
    w.SetBorders(0, 0, 0, 0);
    w.OpenGraph(12);
    w.SetXAxis(r.x1, r.x2, 0, "", 32, -1);
    w.SetYAxis(r.y2, r.y1, 0, "", 32, -1);
    if (!zrerr()) {
        if (noFill)
            w.SetFillStyleA(zvColour(0), 106, 5);
        else
            w.SetFillStyleA(kLayoutLow, 100, 5);
        w.UserRectangle(r.x1, r.y1, r.x2, r.y2, -1);
    }
    w.End();
}

void SVLayoutCanvas::DrawCalcGrid(const RectT<double>& r)
{
    zvZentavisW& w = chart.widget;
    w.Clear();
    w.componentColour[0] = zvColour(int(0xff000000u));
    w.componentColour[1] = zvColour(int(0xff000000u));
    w.SetBorders(0, 0, 0, 0);
    w.OpenGraph(28);
    // The grid counts both axes from 0 at the lower left corner, so that z positions and layer
    // heights can be plain running sums. The height is y1 - y2 because y1 is the upper edge.
    const double W = r.x2 - r.x1, H = r.y1 - r.y2;
    w.SetXAxis(0, W, 0, "", 32, -1);
    w.SetYAxis(0, H, 0, "", 32, -1);
    if (!zrerr()) {
        w.UserLine(0, 0, 0, H, -1);
        w.UserLine(0, H, W, H, -1);
        w.UserLine(W, H, W, 0, -1);
        w.UserLine(W, 0, 0, 0, -1);
        double c = 0;
        for (int i = 1; i <= layout->nSubElts(); ++i) {
            SVelement* e = layout->SubElt(i);
            const double d = c + e->GetLength();
            w.UserLine(d, 0, d, H, -1);
            // The section's layers, from the bottom: its cross-section is a
            // row of slices, one a layer, each as wide as the layer is thick.
            if (e->IsKindOf(SVWGsection::getStaticClassInfo()))
                if (auto* g = dynamic_cast<RWGuide*>(static_cast<SVWGsection*>(e)->GetWG().get())) {
                    // Layers 1, 0.5 and 2 thick give lines at 1, 1.5 and 3.5, each running only
                    // across this section, from c to d.
                    double sum = 0;
                    for (int k = 1; k <= g->nSlices(); ++k) {
                        sum += g->slice(k).width.GetValue();
                        w.UserLine(c, sum, d, sum, -1);
                    }
                }
            // Moves on for every kind of element, including those without layers; otherwise the
            // following sections would be drawn too far left.
            c = d;
        }
    }
    w.End();
}

void SVLayoutCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& p)
{
    // Stored before anything else, since the menu commands arrive later without a position and
    // take z from here.
    lastMouse = p;
    const bool leftPress = e.GetEventType() == wxEVT_LEFT_DOWN;
    const bool rightPress = e.GetEventType() == wxEVT_RIGHT_DOWN;
    if (leftPress) SetFocus();
    const bool playing = frame && frame->getMainMovie().IsRunning();
    if (!playing) {
        if (rightPress && currentTool == 0) {
            // While a calculation runs or an error is pending, the right press opens no menu and
            // is not handed to the base class either.
            if (!running && !zrerr()) {
                setMenuPoint(p);
                popupMenu.reset(new wxMenu);
                if (frame && !frame->showCalcData && frame->orientation == 1) {
                    FillContextMenu(*popupMenu, p);
                    popupMenu->AppendSeparator();
                }
                popupMenu->Append(SVLID_VIEWMODES, "view &Modes at ...");
                popupMenu->Append(SVLID_VIEWXY, "&View XY field at ...", "");
                popupMenu->AppendSeparator();
                uiCanvas::AddCommonMenus(*popupMenu, true);
                // When popupSeam is set it receives the filled menu, and the menu is not shown on
                // screen.
                if (popupSeam)
                    popupSeam(*this, *popupMenu);
                else
                    PopupMenu(popupMenu.get(), e.GetPosition());
            }
        } else if ((frame && frame->showCalcData) || (frame && frame->orientation == 2)) {
            // The grid and the side view show no editable shapes, so the shape canvas is bypassed
            // and only the general canvas handling runs.
            uiCanvas::OnMouseEvent(e, p);
        } else {
            MwgCanvas::OnMouseEvent(e, p);
        }
    } else if (rightPress) {
        // During a movie the right button offers nothing but the stop command, and the other mouse
        // events are not passed on to the base classes.
        popupMenu.reset(new wxMenu);
        popupMenu->Append(8000, "&Stop Movie");
        if (popupSeam)
            popupSeam(*this, *popupMenu);
        else
            PopupMenu(popupMenu.get(), e.GetPosition());
    }
    // Runs after the normal handling and during a movie too. The position is kept so that a later
    // refresh can redraw the cross-section at the same z.
    if (leftPress && currentTool == 0 && frame) {
        frame->UpdateCrossSectionAt(p.x, true);
        lastClickedZ = p.x;
    }
}

void SVLayoutCanvas::OnMenuCommand(wxCommandEvent& e)
{
    const int id = e.GetId();
    if (id == 8000) {
        if (!running && frame) SVSectionFrame::Run(frame->FrameName() + ".stopmovie()");
        if (zrerr()) zrerr().display(1);
        return;
    }
    if (id == SVLID_VIEWXY) {
        if (!running && frame) {
            frame->ShowXYProfile(lastMouse.x);
            if (zrerr()) zrerr().display(1);
            DisplayCalcDiagnostics(frame);
        }
        return;
    }
    if (id == SVLID_VIEWMODES) {
        if (running || !frame) return;
        SVelement* element = nullptr;
        int index = 0, code = 0;
        LocateZ(lastMouse.x, element, index, code);
        // Outside the sections LocateZ returns the layout itself. That fails this test, as does an
        // element of another kind, and the command then does nothing more than show pending
        // errors.
        if (element && element->IsKindOf(SVWGsection::getStaticClassInfo())) {
            auto* s = static_cast<SVWGsection*>(element);
            if (wgEVlistImpl* list = s->getLhsEVlist()) {
                const double lambda = frame->getLayoutNode() ? frame->getLayoutNode()->GetLambda() : 0;
                // Both the wavelength and the solver parameters are checked before the mode finder
                // starts. Each refusal shows two messages, one for the cause and one for the
                // remedy.
                if (lambda <= 0) {
                    zrerr().set("invalid lambda %.14g value in project item\n", lambda);
                    zrerr().display(1);
                    zrerr().set("please set a valid lambda first\n");
                    zrerr().display(1);
                } else if (s->getLhsSVP() && s->getLhsSVP()->IsValid()) {
                    ModeFinderSettings settings = tsFreshModeFinderSettings();
                    RunModeFinder(frame, settings, *list, nullptr, false, frame->GetNameSpace(), true);
                } else {
                    zrerr().set("parameters not sensible.\n");
                    zrerr().display(1);
                    zrerr().set("Please edit EV ZIDOD parms first\n");
                    zrerr().display(1);
                }
            }
        }
        if (zrerr()) zrerr().display(1);
        DisplayCalcDiagnostics(frame);
        return;
    }
    // Without this the shape commands of the base class would end here and never reach its event
    // table.
    e.Skip();
}

void SVLayoutCanvas::EditWaveguide()
{
    if (!layout || !frame) return;
    MWGuide& plan = layout->shapeGuide;
    auto* d = new SVLayoutEditDlg(this, &plan, materialName.Empty() ? nullptr : materialName.Chars(),
                                  frame->GetNameSpace(), layout->is2Dmode);
    // The dialog is destroyed at the next idle time: its copy is read now.
    TextBlock before;
    // The plan is written out before the dialog runs, because after OK it is overwritten and the
    // earlier state could not be recovered.
    plan.WriteTB(before, materialName.Chars());
    const bool ok = d->DoExecute() == 1;
    const int last = d->getLastSelected();
    if (!ok) {
        // Cancel leaves the shapes as they were but still carries the dialog's last selection over
        // to the canvas. If no shape has that index, nothing stays selected.
        plan.SelectShape(nullptr, false, true);
        if (MWGShape* s = plan.GetShape(last)) plan.SelectShape(s, true, true);
        Refresh(false);
        return;
    }
    if (zrerr()) return;
    plan.CopyFrom(d->getEditGuide(), nullptr, ZRNS_OWN, 0);
    // The node's saved text is the one before the edit.
    plan.EnsureCachedBlock();
    // Must follow CopyFrom and EnsureCachedBlock: the copy replaces the plan's contents, and the
    // block has to exist before the earlier text is put into it.
    plan.SetCachedBlock(before);
    plan.Prepare(true, 0);
    if (MWGShape* s = plan.GetShape(last)) plan.SelectShape(s, true, true);
    // The change is announced only when the edited plan was prepared without error; the view is
    // rebuilt in either case.
    if (!zrerr()) RaisePropChanged(layout->getEventNode());
    RebuildView(true);
}
