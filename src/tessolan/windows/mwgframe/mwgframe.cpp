/*
 * Hosts an MwgCanvas on the shape waveguide of a project node and routes refreshes and menu
 * commands to it. The constructor sets guide and canvas together, and only when the frame's
 * waveguide is an MWGuide; otherwise both stay null, refresh and edit calls do nothing, and menu
 * commands go to WGuideFrame. Commands without a case of their own also go to that base class.
 */
#include "tessolan/windows/mwgframe/mwgframe.h"

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/project/zrprojnode.h"

zrClassInfo MWGuideFrame::cinfo_MWGuideFrame("MWGuideFrame", &WGuideFrame::cinfo_WGuideFrame, nullptr, nullptr);

MWGuideFrame::MWGuideFrame(zrNodeView* view, wxWindow* parent) : WGuideFrame(view, parent)
{
    if (!waveguide || !waveguide->IsKindOf(MWGuide::getStaticClassInfo())) return;
    guide = static_cast<MWGuide*>(waveguide);
    zrProjectNode* node = getProjectNode();
    if (auto* wn = dynamic_cast<WGuideNode*>(node)) materialFile = wn->getMaterialFileName();
    // The colours and the material file name are passed to the canvas by address, so they are
    // statics and a member that outlast this constructor. OnRefreshView updates the name in place.
    static const zvColour low(180, 180, 255), high(51, 102, 255);
    canvas = new MwgCanvas(this, guide, &materialFile, guide, "MWGuide", &low, &high, "x", "y", true,
                           node ? node->GetNameSpace() : nullptr);
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_MWGEDIT")) {
        SetMenuBar(bar);
    }
    if (toolBar) {
        toolBar->SetToolBitmapSize(wxSize(28, 20));
        AddWaveguideTools(toolBar);
        const wxColour green = *wxGREEN;
        zrAddTool(toolBar, MWGID_TOGGLESNAP, "IDB_WGsnapToGrid", &green, "toggle snap to grid", zrMainProgramModule());
        zrAddTool(toolBar, MWGID_SNAPPARS, "IDB_WGsnapToGridPars", &green, "enable snap to grid",
                  zrMainProgramModule());
        toolBar->Realize();
    }
    Layout();
}

MWGuideFrame::~MWGuideFrame() = default;

void MWGuideFrame::OnPublish()
{
    PublishPrintExport();
    WGuideFrame::OnPublish();
}

void MWGuideFrame::OnRefreshView()
{
    if (!canvas) return;
    if (auto* wn = dynamic_cast<WGuideNode*>(getProjectNode())) materialFile = wn->getMaterialFileName();
    // The rebuild places the shapes; an open index preview then shows the
    // guide as it now is, not as it was when the preview was asked for.
    canvas->RebuildView(true);
    if (rixView) rixView->Update();
}

void MWGuideFrame::EditWaveguide()
{
    if (canvas) canvas->EditWaveguide();
}

void MWGuideFrame::OnMenuCommand(int id)
{
    zrFPReset();
    if (!canvas) {
        WGuideFrame::OnMenuCommand(id);
        return;
    }
    switch (id) {
    case WGID_RIXVIEW:
        // The guide is prepared before the base class handles the index view.
        guide->Prepare(true, 0);
        WGuideFrame::OnMenuCommand(id);
        break;
    case MWGID_UNDOMOVE:
        if (!running) canvas->UndoLastMove();
        break;
    case MWGID_TOGGLESNAP:
        // The flag is static and so shared between canvases; only this window's canvas is rebuilt
        // here.
        MwgCanvas::snapToGrid = !MwgCanvas::snapToGrid;
        canvas->RebuildView(true);
        Refresh();
        break;
    case MWGID_SNAPPARS:
        canvas->EditSnapParameters();
        break;
    case WGID_PRINTSETUP:
        if (!running) canvas->CmUICPrintSetup();
        break;
    default:
        WGuideFrame::OnMenuCommand(id);
    }
    // While running is set, a pending error is left alone. Otherwise it is shown and cleared, so
    // that it is not taken for a failure of the next command.
    if (zrerr() && !running) {
        zrerr().display(1);
        zrerr().reset();
    }
}
