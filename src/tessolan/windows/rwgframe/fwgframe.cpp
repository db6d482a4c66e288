/*
 * Draws the window of a fibre waveguide: the cross-section takes the left 60 % of one chart canvas
 * and the radial index profile the right 40 %. DrawFibre makes both charts anew from the fibre at
 * construction, when the canvas changes size and when the view is refreshed, and it records the
 * radii and index steps it drew. Menu commands other than print setup go on to the base frame,
 * whose edit command comes back through the virtual EditWaveguide. That runs the fibre editor,
 * keeps the fibre's earlier text as its cached block, announces the change and redraws.
 */
#include "tessolan/windows/rwgframe/fwgframe.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/rwgframe/fwgeditdlg.h"
#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/project/zrnodeobj.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zvcanvas.h"

zrClassInfo FWGuideFrame::cinfo_FWGuideFrame("FWGuideFrame", &WGuideFrame::cinfo_WGuideFrame, nullptr, nullptr);

FWGuideFrame::FWGuideFrame(zrNodeView* view, wxWindow* parent) : WGuideFrame(view, parent)
{
    // Without a fibre the constructor stops here and both fibre and canvas stay null, which is why
    // the other methods test them before use.
    if (!waveguide || !waveguide->IsKindOf(FWGuide::getStaticClassInfo())) return;
    fibre = static_cast<FWGuide*>(waveguide);
    canvas = new zvCanvas(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_FWGEDIT")) {
        SetMenuBar(bar);
    }
    if (toolBar) {
        toolBar->SetToolBitmapSize(wxSize(28, 20));
        AddWaveguideTools(toolBar);
        toolBar->Realize();
    }
    DrawFibre();
    Layout();
    // The cross-section keeps one scale in x and y: a new size draws anew.
    canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        DrawFibre();
        canvas->Refresh(false);
        e.Skip();
    });
}

FWGuideFrame::~FWGuideFrame()
{
    // The canvas, a child window, goes after the members: it must not keep them.
    if (canvas) {
        canvas->RemoveWidget(&section);
        canvas->RemoveWidget(&profile);
    }
}

void FWGuideFrame::OnPublish()
{
    // The fibre is drawn on a chart canvas and PrintCanvas returns null, so this frame publishes
    // its own print and export instead of calling PublishPrintExport.
    zrPublishCommand(this, "print", "(XS,YS,XO,YO,colourMode,eject,vstack): print device",
                     [](FWGuideFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int xs = a[1], ys = a[2], xo = a[3], yo = a[4], c = a[5];
                         const bool eject = a[6], vstack = a[7];
                         if (zrerr() || !f->canvas) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         f->canvas->CmZVPrint(xs, ys, xo, yo, c, eject, vstack);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "export", "(filename,Format,Mode,bmpXS,bmpYS,expToFile): export device image",
                     [](FWGuideFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const int format = a[2], mode = a[3], w = a[4], h = a[5];
                         const bool toFile = a[6];
                         if (zrerr() || !f->canvas) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         // CmZVExport takes the mode before the bitmap size, while CmUICExport in
                         // the other frames takes it after; the order can't be copied from one to
                         // the other.
                         f->canvas->CmZVExport(file.Chars(), format, mode, w, h, toFile);
                         return ZRCommandElt();
                     });
    WGuideFrame::OnPublish();
}

void FWGuideFrame::OnRefreshView()
{
    DrawFibre();
    if (canvas) canvas->Refresh();
}

void FWGuideFrame::OnMenuCommand(int id)
{
    zrFPReset();
    if (id == WGID_PRINTSETUP) {
        if (!running && canvas) canvas->CmZVPrintSetup();
    } else {
        WGuideFrame::OnMenuCommand(id);
    }
    // The error is reset once shown, so that it does not stop the next command; while something is
    // running it is left in place.
    if (zrerr() && !running) {
        zrerr().display(1);
        zrerr().reset();
    }
}

void FWGuideFrame::EditWaveguide()
{
    if (!fibre) return;
    auto* wn = dynamic_cast<WGuideNode*>(getProjectNode());
    const ZRString file = wn ? wn->getMaterialFileName() : ZRString("");
    TextBlock before;
    // The text has to be taken before the dialog runs, because a confirmed edit is written
    // straight into this fibre.
    fibre->WriteTB(before, file.Chars());
    if (!EditFibreDialog(this, fibre, wgGuideMaterbase(*fibre), file.Empty() ? nullptr : file.Chars(), GetNameSpace()))
        return;
    fibre->EnsureCachedBlock();
    fibre->SetCachedBlock(before);
    if (!zrerr()) RaisePropChanged(fibre->getEventNode());
    OnRefreshView();
}

void FWGuideFrame::DrawFibre()
{
    // The record is emptied before any early return, so that it can't describe an older drawing.
    drawn = Drawn();
    if (!fibre || !canvas) return;
    double w = 0, h = 0;
    fibre->GetSize(w, h);
    // GetSize gives full extents and the charts have their origin at the fibre's centre, hence the
    // halves.
    const double a = w / 2, b = h / 2;

    // ---- the cross-section
    canvas->RemoveWidget(&section);
    // The right edge at 0.6 returns as the factor 0.6 in plotW below; if one changes without the
    // other, circles come out as ellipses.
    canvas->InsertWidget(&section, false, 0.0f, 0.0f, 0.6f, 1.0f);
    section.clear();
    section.componentColour[1] = zvColour(int(0x01000000));
    section.componentColour[0] = zvColour(200, 207, 227);
    section.opengraph(20);
    section.plotTop = (section.devTop + section.plotTop) / 2;
    section.plotBottom = (section.plotBottom + section.devBottom) / 2;
    // Equal micrometres per pixel in x and y, so that a circle is drawn as
    // a circle: the axis with room to spare spans more than the fibre.
    double ax = a, by = b;
    const wxSize px = canvas->GetClientSize();
    const double plotW = double(section.plotRight - section.plotLeft) * 0.6 * px.x / section.worldWidth;
    const double plotH = double(section.plotBottom - section.plotTop) * px.y / section.worldHeight;
    if (plotW > 0 && plotH > 0 && a > 0 && b > 0) {
        // With a = b = 10 and a plot of 300 by 200 pixels, 10/300 is less than 10/200, so ax
        // becomes 10 * 300 / 200 = 15: 30 across 300 pixels and 20 across 200 are the same scale.
        if (a / plotW > b / plotH)
            by = a * plotH / plotW;
        else
            ax = b * plotW / plotH;
    }
    section.SetXAxis(-ax, ax, 0, "", 16, -1);
    section.SetYAxis(-by, by, 0, "", 16, -1);
    section.DrawArc(0, 0, a, b, 0, 6.283185307179586, -1);
    section.SelectPen(2);
    if (fibre->subtype == FWGuide::STEP || fibre->subtype == FWGuide::SPLINE) {
        double r = 0;
        // The sizes are ring widths, so their running sum is the outer radius: step rings of 4, 2
        // and 56 give circles at 4, 6 and 62. A spline fibre starts at its second layer, and the
        // first one's size is not added.
        for (int j = fibre->subtype == FWGuide::STEP ? 1 : 2; j <= fibre->nLayers(); ++j) {
            r += fibre->layer(j).size.GetValue();
            if (r > 0) {
                section.DrawArc(0, 0, r, r, 0, 6.283185307179586, -1);
                drawn.circleRadii.push_back(r);
            }
        }
    }
    section.end();

    // ---- the radial index profile
    canvas->RemoveWidget(&profile);
    canvas->InsertWidget(&profile, false, 0.6f, 0.0f, 1.0f, 1.0f);
    profile.clear();
    profile.componentColour[1] = zvColour(int(0x01000000));
    profile.componentColour[0] = zvColour(174, 185, 215);
    profile.opengraph(20);
    profile.plotLeft = profile.devLeft;
    profile.plotTop = (profile.devTop + profile.plotTop) / 2;
    profile.plotBottom = (profile.plotBottom + profile.devBottom) / 2;
    const double lambda = wgGuideWavelength(*fibre);
    if (lambda > 0) {
        fibre->Prepare(lambda, wgGuideMaterbase(*fibre));
        const FWGuideRadialProfile& p = fibre->getProfile();
        double lo = 1e40, hi = -1e40;
        auto index = [&](int j) { return std::sqrt(p.eps[size_t(j)]).real(); };
        if (fibre->subtype == FWGuide::STEP || fibre->subtype == FWGuide::SPLINE) {
            for (int j = 1; j <= p.n; ++j) {
                lo = std::min(lo, index(j));
                hi = std::max(hi, index(j));
            }
        } else if (fibre->subtype == FWGuide::GAUSS && fibre->nLayers() > 0) {
            lo = hi = fibre->layer(1).nr.xx.GetValue();
        }
        // A tenth of the index span is left free on both sides: 1.44 to 1.46 gives an axis from
        // 1.438 to 1.462.
        const double d = (hi - lo) / 10;
        drawn.profile = true;
        drawn.xMin = lo - d;
        drawn.xMax = hi + d;
        profile.SetXAxis(lo - d, hi + d, 0, "ref-index", 16, -1);
        profile.SetYAxis(-a, a, 0, "", 32, -1);
        profile.Move(lo, -a, -1);
        profile.Draw(lo, a, -1);
        profile.SelectPen(2);
        if (p.n >= 1) {
            // Radius runs up the chart and index across it. The profile is drawn from the centre
            // downwards, then upwards, and the upward pass alone is recorded. For each ring the
            // first Draw is the jump in index at the inner radius and the second the run to the
            // outer one, so widths 4 and 2 record radii 4 and 6.
            for (int sign : {-1, 1}) {
                double s = 0;
                profile.Move(index(1), 0, -1);
                for (int j = 1; j <= p.n; ++j) {
                    profile.Draw(index(j), s, -1);
                    s += sign * p.width[size_t(j)];
                    profile.Draw(index(j), s, -1);
                    if (sign > 0) {
                        drawn.stepIndex.push_back(index(j));
                        drawn.stepRadius.push_back(s);
                    }
                }
            }
        }
    }
    profile.end();
}
