/*
 * Runs the device window: it joins a node's component to a canvas that draws it, a tool bar with
 * drop-down tool groups, menus, a status line and an XY cross-section. User commands enter through
 * OnFrameCommand, and many become command lines that Run hands to the interpreter. The node's
 * refresh comes back through OnRefreshView, which rebuilds the canvas. Element events reach
 * OnEvent under one tag and move the canvas cursor while a calculation proceeds. Element numbers
 * are 1-based here, with 0 standing for the device or for no element, whereas the insertion cursor
 * counts the elements in front of it.
 */
#include "tessolan/windows/devicewindow/svdeviceframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/windows/layoutwindow/gdsexportdlg.h"
#include "tessolan/windows/layoutwindow/inputdefdlg.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/elementedit/svdeviceedit.h"
#include "tessolan/windows/elementedit/svelementmenu.h"
#include "tessolan/windows/devicewindow/svnewelement.h"
#include "tessolan/windows/devicewindow/svdevicestatus.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrproject.h"

zrClassInfo SVDeviceFrame::cinfo_SVDeviceFrame("SVDeviceFrame", &SVSectionFrame::cinfo_SVSectionFrame, nullptr,
                                               nullptr);

namespace {

// The tag of the device component's events at the frame.
constexpr int kDeviceEvents = 0x5d01;

// Chars() may give null, and building a std::string from null is undefined, so null becomes the
// empty string.
std::string Text(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

// An id counts as a new-element command exactly when the canvas has a call for it, so the list of
// codes is kept in one place.
bool IsNewElementId(int id) { return SVDeviceCanvas::NewElementCall(id) != nullptr; }

}  // namespace

// ---------------------------------------------------------------- drop-down window

// The tool bar inside a group's drop-down: its tools carry id + 1000; a
// click selects (and performs) the tool, hovering shows its long help in
// the owning frame's status line.
class zrDropDownToolBar : public wxToolBar {
public:
    zrDropDownToolBar(wxWindow* parent, SVDeviceFrame* owner)
        : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxTB_VERTICAL | wxTB_FLAT | wxTB_NODIVIDER | wxBORDER_NONE, wxPanelNameStr),
          ownerFrame(owner)
    {
        // Selecting a tool closes the drop-down and so destroys this very bar. The call is
        // therefore queued on the frame and runs after this handler has returned. The lambda
        // copies the frame pointer and the id, because neither the bar nor the event may exist by
        // then.
        Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
            if (ownerFrame) ownerFrame->CallAfter([f = ownerFrame, id = e.GetId()] { f->OnDropDownSelect(id); });
        });
        // For this event GetSelection() holds the tool id, or -1 when the pointer leaves the
        // tools. OnDropDownHover relies on the negative value to clear the status line.
        Bind(wxEVT_TOOL_ENTER, [this](wxCommandEvent& e) {
            if (ownerFrame) ownerFrame->OnDropDownHover(e.GetSelection());
        });
    }
    // Set to null by the frame when it lets go of the drop-down. Destruction is deferred, so
    // events can still arrive here afterwards, and both handlers test the pointer first.
    SVDeviceFrame* ownerFrame;
};

// The small floating window under a group's button. The frame holds the one pointer to it, and
// both sides can end the link: the frame clears ownerFrame before destroying the window, and a
// window that goes away by itself reports to the frame.
class SVDropDownWindow : public wxFrame {
public:
    SVDropDownWindow(SVDeviceFrame* owner, SVToolGroup& group, const wxPoint& at)
        : wxFrame(owner, wxID_ANY, "", at, wxDefaultSize,
                  wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxBORDER_SIMPLE),
          ownerFrame(owner),
          groupId(group.GroupId())
    {
        const int rows = int(group.Tools().size());
        bar = new zrDropDownToolBar(this, owner);
        bar->SetToolBitmapSize(wxSize(SVToolGroup::kBitmapWidth, SVToolGroup::kBitmapHeight));
        const wxColour green = *wxGREEN;
        for (const SVToolData& t : group.Tools()) {
            const wxBitmap bmp = zrGetMaskedBitmap(t.bitmapName, &green, zrMainProgramModule());
            // The offset keeps these ids apart from the frame's own commands: tool 51 appears here
            // as 1051. A tool without long help shows its short help in the status line.
            bar->AddTool(t.id + SVToolGroup::kDropDownOffset, wxEmptyString, bmp, wxNullBitmap, wxITEM_NORMAL,
                         wxString::FromUTF8(t.shortHelp), wxString::FromUTF8(t.longHelp ? t.longHelp : t.shortHelp));
        }
        bar->Realize();
        // One tool per row: the grid's size, or more when the toolkit's
        // buttons ask for it.
        wxSize size = zrCalcDropDownWindowSize(1, rows, SVToolGroup::kBitmapWidth, SVToolGroup::kBitmapHeight);
        const wxSize best = bar->GetBestSize();
        size.x = std::max(size.x, best.x);
        size.y = std::max(size.y, best.y);
        bar->SetSize(0, 0, size.x, size.y);
        // The client area is sized rather than the whole window, so the border does not cut into
        // the tools.
        SetClientSize(size);
    }
    ~SVDropDownWindow() override
    {
        // Reached with a frame still set when the window is closed from outside CloseDropDown.
        // Without this call the frame would keep a dangling dropDown pointer.
        if (ownerFrame) ownerFrame->DropDownClosed(this);
    }
    zrDropDownToolBar* getToolBar() const { return bar; }
    int GroupId() const { return groupId; }
    SVDeviceFrame* ownerFrame;

private:
    zrDropDownToolBar* bar = nullptr;
    int groupId;
};

// ---------------------------------------------------------------- SVDeviceFrame

wxBEGIN_EVENT_TABLE(SVDeviceFrame, SVSectionFrame) EVT_TOOL_DROPDOWN(50, SVDeviceFrame::OnToolDropDown)
    EVT_TOOL_DROPDOWN(60, SVDeviceFrame::OnToolDropDown) EVT_TOOL_DROPDOWN(70, SVDeviceFrame::OnToolDropDown)
        EVT_TOOL_DROPDOWN(80, SVDeviceFrame::OnToolDropDown)
            wxEND_EVENT_TABLE()

                SVDeviceFrame::SVDeviceFrame(zrNodeView* view, wxWindow* parent)
    : SVSectionFrame(view, parent)
{
    // getComponent() works through deviceNode, so this has to be set before the test below. For a
    // node of another class it is null and the constructor stops early, leaving no canvas; this is
    // why so many methods begin by testing canvas.
    deviceNode = node && node->IsKindOf(SVDeviceNode::getStaticClassInfo()) ? static_cast<SVDeviceNode*>(node)
                                                                            : nullptr;
    if (!deviceNode || !getComponent()) {
        CodeError("SVDeviceFrame::SVDeviceFrame", "svdeviceframe", __LINE__);
        return;
    }
    wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_SVDEVICE");
    if (!bar) exitfn("resource error in SVSectionFrame constructor", 1);
    // With base 0 the menu ids are the bare element codes, which is the form IsNewElementId
    // recognises in OnFrameCommand.
    bar->Append(SVDeviceCanvas::BuildNewElementMenu(&SVelement::cinfo_SVelement, &SVcomponent::cinfo_SVcomponent, 0),
                "&New Element");
    SetMenuBar(bar);
    BuildToolBar();
    canvas = new SVDeviceCanvas(this, splitter);
    mainCanvas = canvas;
    // The component is registered here and its top-level elements in ListenToElements, under the
    // same tag, so OnEvent can tell these events from those of the section frame.
    getEventNode().ListenTo(getComponent()->getEventNode(), 0, kDeviceEvents);
    ListenToElements();
    splitter->SetMinimumPaneSize(100);
    splitter->SplitVertically(xCanvas, canvas, 150);
    // Needs the canvas, since the selection and the geometry are read from it.
    ShowSelectionStatus(true);
    Centre(wxBOTH);
    canvas->SetFocus();
}

SVDeviceFrame::~SVDeviceFrame()
{
    // Sources are dropped first, so that no element event is delivered to a frame that is half
    // destroyed.
    getEventNode().RemoveAllSources();
    if (dropDown) {
        // Destroy() deletes the window later, when this part of the frame is already gone. With
        // both back pointers cleared, neither its destructor nor a late hover can call into the
        // frame.
        dropDown->ownerFrame = nullptr;
        dropDown->getToolBar()->ownerFrame = nullptr;
        dropDown->Destroy();
        dropDown = nullptr;
    }
}

SVcomponent* SVDeviceFrame::getComponent() const { return deviceNode ? deviceNode->Component() : nullptr; }

// Each group contributes one button that carries the group's id and the picture and help of its
// selected tool. A group with no selected tool gets no button. Realize() has to follow the last
// added tool for the bar to be laid out.
void SVDeviceFrame::BuildToolBar()
{
    if (!toolBar) return;
    toolBar->SetToolBitmapSize(wxSize(SVToolGroup::kBitmapWidth, SVToolGroup::kBitmapHeight));
    const wxColour green = *wxGREEN;
    for (SVToolGroup* g : {&toolGroups.wgSectionTools, &toolGroups.jointTools, &toolGroups.periodicTools,
                           &toolGroups.planarTools}) {
        const SVToolData* t = g->Selected();
        if (!t) continue;
        toolBar->AddTool(g->GroupId(), wxEmptyString, zrGetMaskedBitmap(t->bitmapName, &green, zrMainProgramModule()),
                         wxNullBitmap, wxITEM_DROPDOWN, wxString::FromUTF8(t->shortHelp),
                         wxString::FromUTF8(t->longHelp ? t->longHelp : t->shortHelp), nullptr);
    }
    toolBar->AddSeparator();
    zrAddTool(toolBar, SVID_REALSYMBOLIC, "IDB_SVSymbolicRealToggle", &green, "toggle symbolic/real view",
              zrMainProgramModule());
    AddSectionTools(toolBar);
    zrAddTool(toolBar, SVID_EXPORTGDS, "IDB_SVexportGDS", &green, "export GDSII", zrMainProgramModule());
    toolBar->Realize();
}

// ---- drop-down groups

void SVDeviceFrame::OnToolDropDown(wxCommandEvent& e) { ShowDropDown(e.GetId()); }

// Opens the list of a group, replacing one that is open. An unknown or empty group leaves an open
// list as it is, because the test comes before the close.
void SVDeviceFrame::ShowDropDown(int groupId)
{
    SVToolGroup* g = toolGroups.Group(groupId);
    if (!g || g->Tools().empty() || !toolBar) return;
    CloseDropDown();
    // Under the group's button.
    wxPoint at = toolBar->GetScreenPosition();
    const int pos = toolBar->GetToolPos(groupId);
    const wxSize button = toolBar->GetToolSize();
    // GetToolPos gives -1 for a tool that is not on the bar, and the list then opens at the left
    // edge. With buttons 28 wide, position 2 moves it 56 to the right.
    at.x += std::max(0, pos) * button.x;
    at.y += button.y;
    dropDown = new SVDropDownWindow(this, *g, at);
    dropDown->Show();
}

wxFrame* SVDeviceFrame::getDropDownWindow() const { return dropDown; }

wxToolBar* SVDeviceFrame::getDropDownToolBar() const { return dropDown ? dropDown->getToolBar() : nullptr; }

// The back pointers are cleared before Destroy(), because the old window may be deleted only after
// ShowDropDown has stored a new one. Calling this with nothing open does nothing.
void SVDeviceFrame::CloseDropDown()
{
    if (!dropDown) return;
    dropDown->ownerFrame = nullptr;
    dropDown->getToolBar()->ownerFrame = nullptr;
    dropDown->Destroy();
    dropDown = nullptr;
}

void SVDeviceFrame::DropDownClosed(SVDropDownWindow* w)
{
    // Compares first, so that a window other than the current one cannot clear the pointer.
    if (dropDown == w) dropDown = nullptr;
}

// Makes the clicked tool the group's current one, gives the group's button its picture and help,
// then performs it. The button keeps the group's id, which OnFrameCommand maps before it looks at
// the command.
void SVDeviceFrame::OnDropDownSelect(int eventId)
{
    SVToolGroup* g = toolGroups.GroupOfDropDownId(eventId);
    if (!g) return;
    CloseDropDown();
    // Removes the help text that hovering left behind.
    if (GetStatusBar()) SetStatusText("", 0);
    const int id = g->Select(eventId);
    if (const SVToolData* t = g->Find(id)) {
        if (toolBar) {
            const wxColour green = *wxGREEN;
            toolBar->SetToolNormalBitmap(g->GroupId(), zrGetMaskedBitmap(t->bitmapName, &green, zrMainProgramModule()));
            toolBar->SetToolShortHelp(g->GroupId(), wxString::FromUTF8(t->shortHelp));
            toolBar->SetToolLongHelp(g->GroupId(), wxString::FromUTF8(t->longHelp ? t->longHelp : t->shortHelp));
        }
    }
    if (toolBar) toolBar->Realize();
    // Comes last, since the command may open a dialog; by now the drop-down is closed and the
    // button is up to date.
    if (id >= 1) OnFrameCommand(id);
}

void SVDeviceFrame::OnDropDownHover(int toolId)
{
    if (!GetStatusBar()) return;
    if (toolId < 0) {
        SetStatusText("", 0);
        return;
    }
    if (SVToolGroup* g = toolGroups.GroupOfDropDownId(toolId))
        if (const SVToolData* t = g->Find(toolId - SVToolGroup::kDropDownOffset))
            SetStatusText(wxString::FromUTF8(t->longHelp ? t->longHelp : t->shortHelp), 0);
}

// ---- the section frame's questions

void SVDeviceFrame::LocateZ(double z, SVelement*& element, int& index, int& kind)
{
    // The outputs get defined values first, so a caller without a canvas reads null, 0 and 0
    // instead of leftovers.
    element = nullptr;
    index = kind = 0;
    if (!canvas) return;
    const SVDeviceHit h = canvas->Geometry().findElementAtZ(z);
    element = h.element;
    index = h.index;
    kind = h.zone;
}

RectT<double> SVDeviceFrame::GetBounds()
{
    if (!canvas) return RectT<double>();
    return canvas->Geometry().getBounds(getComponent(), 0, 0, 0);
}

// Takes a 1-based index; 0, a negative number or one beyond the count gives null rather than an
// access outside the list.
SVelement* SVDeviceFrame::GetElement(int i)
{
    SVcomponent* c = getComponent();
    return c && i >= 1 && i <= c->nElts() ? c->Elt(i) : nullptr;
}

double SVDeviceFrame::GetZStart(int i) { return canvas ? canvas->Geometry().getCoord(i) : 0.0; }

// The length as drawn, which the canvas geometry decides for the current view. It can differ from
// e->GetLength(), and ShowXYProfile converts between the two.
double SVDeviceFrame::GetLength(SVelement* e) { return canvas ? canvas->Geometry().getLength(e) : 0.0; }

// This and the next two are function statics: one value shared by all device frames, kept while
// the program runs. They let the XY dialog open with the previous choices.
int& SVDeviceFrame::XYFieldPart()
{
    static int part = 0;
    return part;
}

int& SVDeviceFrame::XYReferencePoint()
{
    static int point = 0;
    return point;
}

double& SVDeviceFrame::XYOffset()
{
    static double offset = 0;
    return offset;
}

// Turns a clicked position into an element and an offset, lets the user correct them, and runs the
// field calculation for the result. The index i carries the choice: 0 measures from the device,
// and a positive i from that top-level element.
void SVDeviceFrame::ShowXYProfile(double z)
{
    if (!canvas || !deviceNode) return;
    SVcomponent* c = getComponent();
    SVelement* e = nullptr;
    int i = 0, kind = 0;
    LocateZ(z, e, i, kind);
    bool underMouse = true;
    // The hit is the device itself, so there is no element to measure from and the "under mouse"
    // box is disabled below.
    if (e == c) {
        underMouse = false;
        i = 0;
    } else if (i > 0) {
        z -= GetZStart(i);
    }
    const double m = GetLength(e), L = e ? e->GetLength() : 0.0;
    // From the drawn length to the element's own.
    if (m > 0) XYOffset() = z / m * L;
    double offset = XYOffset();
    // A click beyond the device picks the end it lies past as the reference point: 1 for the end,
    // 0 for the start. The offset then starts at 0, since a value outside the device would be
    // refused below.
    if (i == 0) {
        if (offset > L) XYReferencePoint() = 1;
        if (offset < 0) XYReferencePoint() = 0;
        offset = 0;
    }
    FMMDialog dlg(this, "IDD_VIEWXYFIELD");
    dlg.SetTitle("View XY field");
    int part = XYFieldPart(), from = XYReferencePoint();
    bool mouse = underMouse;
    dlg.DConnect(part, "IDC_FIELDPART", 0, "Total field plot;Fwd field plot;Bwd field plot;field vectors...");
    dlg.DConnect(from, "IDC_FROMPOS", 0, "start of element;end of element");
    dlg.DConnect(offset, "IDC_OFFSETPOS", "%.14g");
    dlg.DConnect(mouse, "IDC_UNDERMOUSE");
    if (e == c)
        if (wxWindow* w = dlg.FindWindow(wxXmlResource::GetXRCID("IDC_UNDERMOUSE"))) w->Enable(false);
    if (dlg.DoExecute() != 1) return;
    XYFieldPart() = part;
    XYReferencePoint() = from;
    XYOffset() = offset;
    // With the box unticked the offset counts along the whole device, and the range test must then
    // use the device's length instead of the element's.
    if (!mouse) i = 0;
    SVelement* ref = i < 1 ? static_cast<SVelement*>(c) : e;
    const double Lref = ref ? ref->GetLength() : 0.0;
    if (offset < 0 || offset > Lref) {
        zrerr().set("offset pos must be >=0 and <= %.14g\n", Lref);
        return;
    }
    // The argument order is offset, field part, element index, reference point: an offset of 50
    // from the start of element 3 for the total field passes 50, 0, 3 and 0.
    Run(NodeName() + ".calcfieldprofile(" + Text(numtoA(offset)) + "," + std::to_string(part) + "," +
        std::to_string(i) + "," + std::to_string(from) + ")");
    ShowXYFieldResult(part);
}

void SVDeviceFrame::OnRefreshView()
{
    // Parameter scans and derivatives switch live updates off: the device
    // they change step by step is redrawn once they are done, not at every
    // step.
    if (!canvas || !svRaiseEvalEvents) return;
    {
        // No input may reach the frame while its canvas is half rebuilt.
        const bool peeking = zrPeekEnable(false);
        canvas->Rebuild(true);
        ShowSelectionStatus(true);
        // Puts back the earlier state rather than simply enabling, so that a caller which had
        // already switched input off keeps it off.
        zrPeekEnable(peeking);
    }
    // The refresh may follow an insertion or a paste, whose new elements are not yet registered as
    // sources.
    ListenToElements();
}

void SVDeviceFrame::ListenToElements()
{
    // The elements raise their evaluation and cut events on their own
    // sources; a second registration of one is ignored.  Never while a
    // calculation runs: its workers raise events on these sources.
    if (running) return;
    if (SVcomponent* c = getComponent())
        for (int k = 1; k <= c->nElts(); ++k)
            if (SVelement* e = c->Elt(k)) getEventNode().ListenTo(e->getEventNode(), 0, kDeviceEvents);
}

// Follows a running calculation by moving the canvas cursor to the top-level element concerned.
// Events with another tag belong to the section frame and are passed on untouched.
void SVDeviceFrame::OnEvent(zrEvent& event, int tag)
{
    if (tag != kDeviceEvents) {
        SVSectionFrame::OnEvent(event, tag);
        return;
    }
    const bool cut = event.id == SVEVT_TAPER_CUT;
    // Workers raise these too: only the main thread touches the window.
    if (!zrIsMainThread() || !canvas || (event.id != SVEVT_EVALUATING && !cut) || !IsShown()) return;
    // Cuts are followed just when calculation data is being shown; evaluation events are followed
    // regardless.
    if (cut && !showCalcData) return;
    SVcomponent* c = getComponent();
    auto* e = static_cast<SVelement*>(event.data1);
    int i = 0;
    if (e == c) {
        // The device as a whole is being evaluated, so the cursor goes in front of its first
        // element.
        i = 1;
    } else if (cut) {
        for (int k = 1; k <= c->nElts() && !i; ++k)
            if (c->Elt(k) == e) i = k;
    } else {
        // The top-level element that holds the one being evaluated.
        for (SVelement* p = e; p && !i; p = p->getParent())
            for (int k = 1; k <= c->nElts(); ++k)
                if (c->Elt(k) == p) {
                    i = k;
                    break;
                }
    }
    // Layers count from 1 and elementLayer is 0 when there is none, hence both bounds. Equal
    // anchor and cursor set a position without a selected range: element 4 gives (3, 3), with
    // three elements in front.
    if (i >= 1 && canvas->elementLayer >= 1 && canvas->elementLayer <= canvas->getNumLayers())
        canvas->getLayer(canvas->elementLayer).SetObjListCursors(i - 1, i - 1);
    // A cut shows at once while the pieces are drawn.
    if (cut && node) node->RefreshView(true);
}

// ---- commands

void SVDeviceFrame::OnPublish()
{
    // The tool bar button runs this same command by the frame's name, so a click and a script take
    // one path.
    zrPublishCommand(this, "togglerealsymbolic", "(): toggle real to symbolic view",
                     [](SVDeviceFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->symbolicView = f->symbolicView ? 0 : 1;
                         if (f->node) f->node->RefreshView(false);
                         // The node's views refresh when it asks; this frame
                         // redraws at once so that the command's effect shows.
                         f->OnRefreshView();
                         return ZRCommandElt();
                     });
    SVSectionFrame::OnPublish();
}

// Sorts commands into the frame's own and those of the section frame. An id handled in the switch
// must also be listed in the own test, or it goes to the base class and its case is not reached.
void SVDeviceFrame::OnFrameCommand(int id)
{
    // Mapped first, because a click on a group's button arrives with the group's id and the tests
    // below expect a command id.
    id = toolGroups.MapGroupButton(id);
    const bool own = id == SVID_ZIDODOPTIONS || id == SVID_DEVICEOPTIONS || id == SVID_PASTEREF ||
                     id == SVID_REALSYMBOLIC || id == SVID_SELECTALL || id == SVID_MATERBASE || id == SVID_CUT ||
                     id == SVID_COPY || id == SVID_PASTE || id == SVID_DELETE || id == SVID_EXPORTGDS ||
                     id == SVID_PREVIEW || id == SVID_SETINPUT || IsNewElementId(id);
    if (!own || !canvas) {
        SVSectionFrame::OnFrameCommand(id);
        return;
    }
    // The device must not change under a running calculation, so the frame's own commands are
    // dropped until it ends.
    if (running) return;
    switch (id) {
        case SVID_ZIDODOPTIONS: EditZidodOptions(); break;
        case SVID_DEVICEOPTIONS: EditDeviceOptions(); break;
        case SVID_PASTEREF: PasteElements(true); break;
        case SVID_REALSYMBOLIC: Run(FrameName() + ".togglerealsymbolic"); break;
        case SVID_SELECTALL: SelectAllElements(); break;
        case SVID_MATERBASE: SetMaterialDatabase(); break;
        case SVID_CUT: CutElements(); break;
        case SVID_COPY: CopyElements(); break;
        case SVID_PASTE: PasteElements(false); break;
        case SVID_DELETE: DeleteElements(); break;
        case SVID_EXPORTGDS: ExportGDSII(this); break;
        // The preview window lives until it is closed; the frame keeps no
        // pointer to it.
        case SVID_PREVIEW: (new SVDevicePreviewFrame(this))->Show(); break;
        case SVID_SETINPUT: EditInputFields(this, node, GetNameSpace()); break;
        // Among the own ids, those without a case are the new-element codes.
        default: NewElement(id); break;
    }
    // The handlers leave their errors in zrerr(), and this one place shows them after the command.
    if (zrerr()) zrerr().display(1);
    DisplayCalcDiagnostics(this);
}

namespace {

// The editor knows no window: it gets the node's name, a function that runs a command line and one
// that asks a yes or no question. The question captures the frame's raw pointer, so the editor
// should not outlive the call that made it; the callers here use it as a temporary.
SVDeviceEditor MakeEditor(SVDeviceFrame* f)
{
    return SVDeviceEditor(
        f->NodeName(), [](const std::string& line) { SVSectionFrame::Run(line); },
        [f](const char* q) { return zrMessageBox(q, "TESSOLAN", wxOK | wxCANCEL, f) == wxOK; });
}

}  // namespace

void SVDeviceFrame::CutElements()
{
    int pos = 0;
    // The insertion point follows the edit only when the editor reports success. After a cancelled
    // question or a failure pos is not used and the cursor stays.
    if (MakeEditor(this).Cut(canvas->SelectedIndices(), pos)) canvas->SetInsertPosition(pos);
}

void SVDeviceFrame::CopyElements() { MakeEditor(this).Copy(canvas->SelectedIndices()); }

void SVDeviceFrame::DeleteElements()
{
    int pos = 0;
    if (MakeEditor(this).Delete(canvas->SelectedIndices(), pos)) canvas->SetInsertPosition(pos);
}

// Both the selection and the insertion point are passed, so the editor can decide where the
// elements go. The flag is what separates Paste from Paste Reference.
void SVDeviceFrame::PasteElements(bool asReference)
{
    int pos = 0;
    if (MakeEditor(this).Paste(canvas->SelectedIndices(), canvas->InsertCursor(), SVDeviceEditor::ElementsOnClipboard(),
                               asReference, pos))
        canvas->SetInsertPosition(pos);
}

void SVDeviceFrame::NewElement(int id) { SVInsertNewElement(this, id); }

void SVDeviceFrame::SelectAllElements()
{
    SVcomponent* c = getComponent();
    if (!c || canvas->elementLayer < 1 || canvas->elementLayer > canvas->getNumLayers()) return;
    // Cursor positions lie between elements, so a device of five elements is covered by anchor 0
    // and cursor 5.
    canvas->getLayer(canvas->elementLayer).SetObjListCursors(0, c->nElts());
}

void SVDeviceFrame::EditZidodOptions()
{
    // The dialog works directly on the node's settings, so listeners have to be told once it
    // reports acceptance.
    if (RunZidodParmsDlg(this, deviceNode->zidodSettings, 138, GetNameSpace()))
        RaisePropChanged(deviceNode->getEventNode());
}

// Connects most controls to the node's properties by command name, such as ".lambda", so their
// values pass through the command object. Returns true after OK and false on cancel or when an
// error is pending.
bool SVDeviceFrame::EditDeviceOptions()
{
    ZRCommandBase* commands = zrGetAppServices().commandObject;
    // Reading the wavelength brings the settings' copy up to date.
    deviceNode->GetLambda();
    const wgZidodSettings before = deviceNode->zidodSettings;
    CMDialog dlg(this, "IDD_EDSVOPTIONS", commands, GetNameSpace(), &deviceNode->getEventNode());
    dlg.SetTitle("SORVANTE Device Options");
    const ZRString n(NodeName().c_str());
    const char* bc = "Electric wall;Magnetic wall;Periodic wall;Transparent;Impedance";
    const char* offOn = "Off;On";
    char material[264];
    std::snprintf(material, sizeof material, "%s", Text(deviceNode->materialName).c_str());
    dlg.ConnectPV(n + ".lambda", "IDC_LAMBDA", "%.14g");
    dlg.ConnectPV(n + ".subtemp", "IDC_TEMPERATURE", "%.14g");
    dlg.DConnect(material, "IDC_MATERNAME", int(sizeof material));
    dlg.ConnectPV(n + ".botbc.type", "IDC_BOTBC", 1, bc);
    dlg.ConnectPV(n + ".lhsbc.type", "IDC_LHSBC", 1, bc);
    dlg.ConnectPV(n + ".rhsbc.type", "IDC_RHSBC", 1, bc);
    dlg.ConnectPV(n + ".topbc.type", "IDC_TOPBC", 1, bc);
    // The dialog keeps the control names it is given: literals only.
    struct Side {
        const char* member;
        const char* impedance;
        const char* pml;
    };
    static const Side sides[] = {{"lhs", "IDC_LHSIMPEDANCE", "IDC_LHSPMLPAR"},
                                 {"rhs", "IDC_RHSIMPEDANCE", "IDC_RHSPMLPAR"},
                                 {"top", "IDC_TOPIMPEDANCE", "IDC_TOPPMLPAR"},
                                 {"bot", "IDC_BOTIMPEDANCE", "IDC_BOTPMLPAR"}};
    // Builds two names per side: for "lhs" they end in ".lhsbc.impedance" and ".lhsbc.pmlpar".
    for (const Side& s : sides) {
        dlg.ConnectPV(n + "." + s.member + "bc.impedance", s.impedance, "%.14g");
        dlg.ConnectPV(n + "." + s.member + "bc.pmlpar", s.pml, "%.14g");
    }
    dlg.ConnectPV(n + ".prop_method", "IDC_INTMETHOD", 0, "Zero;One");
    dlg.ConnectPV(n + ".prop_tolerance", "IDC_TOLERANCE", "%.14g");
    dlg.ConnectPV(n + ".prop_enableevscan", "IDC_ENABLEEVSCAN", 0, offOn);
    dlg.ConnectPV(n + ".prop_enablemodesharing", "IDC_EN_MODESHARING", 0, offOn);
    dlg.ConnectPV(n + ".prop_min_stepfrac", "IDC_MINSTPFRAC", "%.14g");
    dlg.ConnectPV(n + ".joint_method", "IDC_JOINTMETHOD", 0, "complete;normal Fresnel;oblique Fresnel;special complete");
    dlg.ConnectPV(n + ".joint_normalise", "IDC_JOINTNORMALISE", 0, offOn);
    dlg.ConnectPV(n + ".pswidth", "IDC_PSWIDTH", "%.14g");
    dlg.ConnectPV(n + ".psetchdepth", "IDC_PSETCHDEPTH", "%.14g");
    // With an error pending the dialog is not opened; OnFrameCommand displays the error when the
    // command came from there.
    if (zrerr()) return false;
    if (dlg.DoExecute() != 1) return false;
    deviceNode->zidodSettings = before;
    RaisePropChanged(deviceNode->getEventNode());
    return true;
}

void SVDeviceFrame::SetMaterialDatabase()
{
    zrProject* root = deviceNode->getRootProject();
    const ZRString projectDir = root ? sPathOnly(root->getFilename()) : ZRString("");
    const ZRString currentDir = sPathOnly(deviceNode->materialName);
    // The file dialog opens where the current database lies, or in the project's directory when
    // the stored name has no path.
    const wxString start = wxString::FromUTF8((currentDir.Empty() ? projectDir : currentDir).Chars());
    const wxString chosen = wxFileSelector("Select a material database file, or NULL", start, wxEmptyString, "mat",
                                           "*.mat", 0, this);
    if (chosen.empty()) return;
    const ZRString path(chosen.utf8_str());
    const ZRString dir = sPathOnly(path);
    // A file in the project's or the standard material directory is stored by its bare name, one
    // from elsewhere by its full path. With a project in /work/a, /work/a/x.mat becomes x.mat,
    // while /tmp/x.mat stays whole. The comparison is by text, so another spelling of the same
    // directory counts as elsewhere.
    const bool elsewhere =
        std::strcmp(dir.Chars(), projectDir.Chars()) != 0 && std::strcmp(dir.Chars(), materbaseDir) != 0;
    Run(NodeName() + ".setmaterbase(" + Text(InsertCtlChars(elsewhere ? path : sFileNameOnly(path))) + ")");
    if (zrerr()) zrerr().display(1);
}

// ---- status line

void SVDeviceFrame::ShowSelectionStatus(bool flag)
{
    SVcomponent* c = getComponent();
    if (!c || !canvas) return;
    // One selected element, or the element behind the insertion point, is described and its
    // cross-section shown. An empty device or a selection of several elements clears both.
    const int n = c->nElts();
    const std::vector<int> sel = canvas->SelectedIndices();
    char text[600] = "";
    if (n >= 1 && sel.empty()) {
        // With three elements, cursor 1 gives d = 2 and shows the start of element 2. Cursor 3
        // gives d = 4, behind the last element, so element 3 is described and its far end shown,
        // under the number 4.
        const int d = canvas->InsertCursor() + 1;
        if (d <= n) {
            std::snprintf(text, sizeof text, " %d ; %s", d, Text(SVDescribeElement(c->Elt(d))).c_str());
            UpdateCrossSection(GetZStart(d), c->Elt(d), 0, flag);
        } else {
            std::snprintf(text, sizeof text, " %d ; %s", d, Text(SVDescribeElement(c->Elt(n))).c_str());
            UpdateCrossSection(GetZStart(n), c->Elt(n), GetLength(c->Elt(n)), flag);
        }
    } else if (sel.size() == 1 && sel[0] >= 1 && sel[0] <= n) {
        const int i = sel[0];
        std::snprintf(text, sizeof text, " %d ; %s", i, Text(SVDescribeElement(c->Elt(i))).c_str());
        UpdateCrossSection(GetZStart(i), c->Elt(i), 0, flag);
    } else {
        UpdateCrossSection(0, nullptr, 0, false);
    }
    if (GetStatusBar()) SetStatusText(wxString::FromUTF8(text), 0);
}

// Shows the status for a position on the canvas. SVDeviceStatusAt gets the address of zAt and may
// replace the position, so the element is looked up at zAt and not at z.
void SVDeviceFrame::ShowStatusAt(double z, bool flag)
{
    if (!canvas || !deviceNode) return;
    double zAt = z;
    const ZRString text = SVDeviceStatusAt(canvas->Geometry(), deviceNode->GetLambda(), z, &zAt);
    SVelement* e = nullptr;
    int i = 0, kind = 0;
    LocateZ(zAt, e, i, kind);
    // The index can exceed the number of elements, and the clamp then measures the offset from the
    // start of the last one. Index 0 means no top-level element, so the cross-section is cleared.
    if (i != 0)
        UpdateCrossSection(zAt, e, zAt - GetZStart(std::min(i, getComponent()->nElts())), flag);
    else
        UpdateCrossSection(0, nullptr, 0, false);
    if (GetStatusBar()) SetStatusText(wxString::FromUTF8(Text(text).c_str()), 0);
}

// ---- element menus

void SVDeviceFrame::PopupMenuCallback(int id) { SVElementMenuCommand(this, id); }

// Ties the node class name to a factory for its window. It has to run before a window is requested
// for such a node.
void svRegisterDeviceFrames()
{
    PrjRegisterNodeFrame("SVDeviceNode", [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* {
        return new SVDeviceFrame(view, parent);
    });
}
