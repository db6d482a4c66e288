/*
 * Ties a layout node to its window: it builds the menu, tool bar and canvas, answers the section
 * frame's geometry questions through the canvas and turns menu commands into dialogs and edits.
 * Some dialog values are written straight into the layout, while others go out as command text on
 * the node's name. The canvas exists only after a successful construction, so the methods that use
 * it test for it or are reached through one that does. Changes are announced as property events,
 * and errors from commands are shown when the command handler ends.
 */
#include "tessolan/windows/layoutwindow/svlayoutframe.h"

#include <cstdio>
#include <cstring>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/layoutwindow/inputdefdlg.h"
#include "tessolan/windows/layoutwindow/svlayoutcanvas.h"
#include "tessolan/windows/layoutwindow/svregionlists.h"
#include "tessolan/windows/solver/wgsolverdlgs.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrproject.h"

zrClassInfo SVLayoutFrame::cinfo_SVLayoutFrame("SVLayoutFrame", &SVSectionFrame::cinfo_SVSectionFrame, nullptr,
                                               nullptr);

namespace {

// The tag of the layout element's events at the frame.
constexpr int kLayoutEvents = 0x5d02;
// A taper split while the layout is evaluated.
constexpr int kTaperSplit = 10001;

// A ZRString may hold a null pointer, from which a std::string must not be built; it becomes empty
// text here.
std::string Text(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

// The range limits shown empty.
bool OpenUpper(double v) { return v > 1.0000000000000001e49; }
// The limits sit a factor of ten inside the values stored for an empty field, 1.0e50 and -1.0e50,
// so that those are recognised without an exact comparison.
bool OpenLower(double v) { return v < -1.0000000000000001e49; }

class AdvOptsDlg : public DDialog {
public:
    AdvOptsDlg(wxWindow* parent, SVlayout& l, zrNameSpace* ns) : DDialog(parent, "IDD_ADVANCEDOPTS", 1)
    {
        SetTitle("Advanced Opts");
        SetNameSpace(ns);
        // Here 0 means 2-D and 1 means 3-D, the order of the radio buttons and the reverse of
        // is2Dmode. The caller turns it back.
        dimension = l.is2Dmode ? 0 : 1;
        DConnect(dimension, "IDC_IS2DMODE");
        DConnect(l.depth, "IDC_DEPTH", "%.14g");
    }
    void SetupWindow() override
    {
        DDialog::SetupWindow();
        // The depth field has to match the initial choice as well, not just later clicks.
        EnableDepth();
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_IS2DMODE") {
            // Only the choice is read here: the depth is bound to the layout
            // itself and goes in on OK, so that Cancel leaves it as it was.
            const int chosen = GetRadioButtonSel("IDC_IS2DMODE");
            if (chosen >= 0) dimension = chosen;
            EnableDepth();
        }
        DDialog::OnCommand(control, name, event);
    }
    void EnableDepth()
    {
        if (wxWindow* d = FindChild("IDC_DEPTH")) d->Enable(dimension == 1);
    }
    int dimension = 0;
};

}  // namespace

// One state for the whole program, made on the first call. All layout windows share it, so the
// field dialog opens with the part chosen last, whichever window that was in.
LayoutXYFieldState& GetLayoutXYFieldState()
{
    static LayoutXYFieldState s;
    return s;
}

SVLayoutFrame::SVLayoutFrame(zrNodeView* view, wxWindow* parent) : SVSectionFrame(view, parent)
{
    // The cast is made only after the kind test. getLayout() depends on this pointer, so it is set
    // before the first use.
    layoutNode = node && node->IsKindOf(SVLayoutNode::getStaticClassInfo()) ? static_cast<SVLayoutNode*>(node)
                                                                            : nullptr;
    // Without a layout the constructor stops here, leaving no canvas, menu or event link.
    if (!layoutNode || !getLayout()) {
        CodeError("SVLayoutFrame::SVLayoutFrame", "svlayoutframe", __LINE__);
        return;
    }
    wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_SVLAYOUT");
    if (!bar) exitfn("resource error in SVSectionFrame constructor", 1);
    SetMenuBar(bar);
    BuildToolBar();
    showCalcData = false;
    // The canvas constructor already draws, using this frame's view settings, while the canvas
    // member is not yet assigned. The rebuild after the split draws it again with everything in
    // place.
    canvas = new SVLayoutCanvas(this);
    mainCanvas = canvas;
    // The tag lets OnEvent tell the layout's events from those the section frame listens to.
    getEventNode().ListenTo(getLayout()->getEventNode(), 0, kLayoutEvents);
    splitter->SetMinimumPaneSize(100);
    splitter->SplitVertically(xCanvas, canvas, 150);
    canvas->RebuildView(true);
    canvas->lastClickedZ = 0;
    // Set before the first cross-section is drawn, which is then a curve or a map as the layout
    // requires.
    SetLateralMode();
    UpdateCrossSectionAt(0, true);
    Centre(wxBOTH);
}

// Unlinks the frame from its event sources, so that a layout living on does not call a destroyed
// window.
SVLayoutFrame::~SVLayoutFrame() { getEventNode().RemoveAllSources(); }

SVlayout* SVLayoutFrame::getLayout() const { return layoutNode ? layoutNode->Layout() : nullptr; }

void SVLayoutFrame::BuildToolBar()
{
    if (!toolBar) return;
    toolBar->SetToolBitmapSize(wxSize(28, 20));
    const wxColour green = *wxGREEN;
    zrAddTool(toolBar, SVLID_EDITLAYOUT, "IDB_SVLayoutEdit", &green, "edit layout", zrMainProgramModule());
    zrAddTool(toolBar, SVLID_SNAP, "IDB_WGsnapToGrid", &green, "toggle snap to grid", zrMainProgramModule());
    zrAddTool(toolBar, SVLID_SNAPPARS, "IDB_WGsnapToGridPars", &green, "enable snap to grid",
              zrMainProgramModule());
    zrAddTool(toolBar, SVLID_OPTIONS, "IDB_WGoptions", &green, "device and mode solver options",
              zrMainProgramModule());
    AddSectionTools(toolBar);
    toolBar->Realize();
}

// ---- the section frame's questions

void SVLayoutFrame::LocateZ(double z, SVelement*& e, int& index, int& kind)
{
    e = nullptr;
    index = kind = 0;
    // The outputs are cleared above, so without a canvas the caller gets a null element with index
    // and kind 0.
    if (canvas) canvas->LocateZ(z, e, index, kind);
}

RectT<double> SVLayoutFrame::GetBounds() { return canvas ? canvas->getBounds() : RectT<double>(); }

SVelement* SVLayoutFrame::GetElement(int i)
{
    SVlayout* l = getLayout();
    return l ? l->SubElt(i) : nullptr;
}

double SVLayoutFrame::GetZStart(int i) { return canvas ? canvas->getCoord(i) : 0.0; }

double SVLayoutFrame::GetLength(SVelement* e) { return e ? e->GetLength() : 0.0; }

void SVLayoutFrame::UpdateCrossSectionAt(double z, bool refresh) { UpdateCrossSection(z, getLayout(), z, refresh); }

// A 2-D layout has no depth: its cross-section is a lateral profile along
// x, drawn as a curve rather than as a map.
void SVLayoutFrame::SetLateralMode()
{
    SVlayout* l = getLayout();
    // Read anew at each refresh, because the advanced options can switch the layout between 2-D
    // and 3-D while the window is open.
    if (xCanvas && l) static_cast<SVXCanvas*>(xCanvas)->lateralMode = l->is2Dmode != 0;
}

void SVLayoutFrame::OnRefreshView()
{
    if (!canvas) return;
    SetLateralMode();
    canvas->RebuildView(true);
    // The cross-section returns to the z clicked last, so a refresh does not lose the user's
    // place; it is skipped when the rebuild left an error.
    if (!zrerr()) UpdateCrossSectionAt(canvas->lastClickedZ, true);
}

void SVLayoutFrame::OnEvent(zrEvent& event, int tag)
{
    if (tag != kLayoutEvents) {
        SVSectionFrame::OnEvent(event, tag);
        return;
    }
    // Layout events may come from a calculation thread, where windows must not be touched; such
    // events are dropped, as are those for a hidden frame.
    if (!IsShown() || !zrIsMainThread()) return;
    // A split changes the sections, which only the calculation grid shows, so the plan view needs
    // no refresh.
    if (event.id == kTaperSplit && showCalcData && node) node->RefreshView(true);
}

void SVLayoutFrame::OnFrameCommand(int id)
{
    // The ids handled below. An id added to the switch must be added here too, or it goes to the
    // section frame and its case is never reached.
    const bool own = id == SVLID_OPTIONS || id == SVLID_EDITLAYOUT || id == SVLID_MATERBASE || id == SVID_RIXXZ ||
                     id == SVID_RIXYZ || id == SVID_RIXVIEW || id == SVLID_UNDOMOVE || id == SVLID_SNAP ||
                     id == SVLID_SNAPPARS || id == SVLID_ADVANCED || id == SVLID_UNSETMATERBASE ||
                     id == SVID_SETINPUT;
    if (!own || !canvas) {
        SVSectionFrame::OnFrameCommand(id);
        return;
    }
    // A running calculation is still using the layout, so commands are ignored until it ends; the
    // two snap commands are the exception.
    if (running && id != SVLID_SNAP && id != SVLID_SNAPPARS) return;
    switch (id) {
        case SVLID_OPTIONS: EditCalcOptions(); break;
        case SVLID_EDITLAYOUT: canvas->EditWaveguide(); break;
        case SVLID_MATERBASE: SetMaterialDatabase(); break;
        case SVID_RIXXZ:
        case SVID_RIXYZ:
        case SVID_RIXVIEW:
            // The layout is one element with its shapes in the plan: its
            // index view has no depth grid of its own.
            ViewRixDialog(id == SVID_RIXXZ ? 1 : id == SVID_RIXYZ ? 2 : orientation, true);
            break;
        case SVLID_UNDOMOVE: canvas->UndoLastMove(); break;
        case SVLID_SNAP:
            // The flag is static and so shared by all shape canvases, not just the one in this
            // window.
            MwgCanvas::snapToGrid = !MwgCanvas::snapToGrid;
            if (node) node->RefreshView(true);
            break;
        case SVLID_SNAPPARS: canvas->EditSnapParameters(); break;
        case SVLID_ADVANCED: EditAdvancedOptions(); break;
        case SVLID_UNSETMATERBASE: UnsetMaterialDatabase(); break;
        case SVID_SETINPUT: EditInputFields(this, node, GetNameSpace()); break;
        default: break;
    }
    // The one place where errors left by the cases above are shown, so the dialog methods can
    // simply return with the error set.
    if (zrerr()) zrerr().display(1);
    DisplayCalcDiagnostics(this);
}

// ---- dialogs

bool SVLayoutFrame::EditCalcOptions()
{
    SVlayout* l = getLayout();
    if (!l) return false;
    wgSolverParms& svp = l->settings.svp;
    wgZidodParms& mlp = l->settings.mlp;
    // The numbers go in by their commands, refused as the commands refuse
    // them; the rest is the dialog's own.
    CMDialog dlg(this, "IDD_EDLAYOUTCALCOPTIONS", zrGetAppServices().commandObject, GetNameSpace(),
                 &l->getEventNode());
    dlg.SetTitle("SORVANTE Layout Options");
    const ZRString n(NodeName().c_str());
    // Maps the solver number to the list index: 6 in the masked bits is the first entry, anything
    // else the second. Bit 8 is read separately as the complex option.
    int solverType = (svp.solvid & 0x387) == 6 ? 0 : 1;
    bool complexSolver = (svp.solvid & 8) != 0;
    const double start = mlp.evstart.GetValue(), end = mlp.evend.GetValue();
    ZRString startText(OpenUpper(start) ? "" : Text(mlp.evstart.GetExpression()).c_str());
    ZRString endText(OpenLower(end) ? "" : Text(mlp.evend.GetExpression()).c_str());
    // The two-way choice is cut at 50, so a mixed range also shows as one of the two. The shown
    // value is kept for comparison after OK.
    const int shownPoln = mlp.maxtefrac.GetValue() <= 50 ? 1 : 0;
    int poln = shownPoln;
    dlg.DConnect(solverType, "IDC_SOLVERTYPE", 0, "Eff. Index Solver;FDM Solver");
    dlg.DConnect(complexSolver, "IDC_ISCOMPLEXSOLVER");
    dlg.ConnectPV(n + ".svp.lambda", "IDC_LAMBDA", "%.8g");
    dlg.ConnectPV(n + ".mlp.maxnmodes", "IDC_MAXNMODES");
    dlg.ConnectPV(n + ".mlp.nx", "IDC_NX");
    // A value that could not be connected ends the dialog before it opens; the error stays set for
    // the caller to show.
    if (zrerr()) return false;
    dlg.DConnect(startText, "IDC_XSTART");
    dlg.DConnect(endText, "IDC_XEND");
    dlg.DConnect(poln, "IDC_POLN");
    dlg.DConnect(l->joint_method, "IDC_JOINTMETHOD", 0, "complete;normal Fresnel;oblique Fresnel;special complete");
    dlg.DConnect(EditRTregionList, "IDC_EDITLHSRTREGLIST", &l->lhsRegions);
    dlg.DConnect(EditRTregionList, "IDC_EDITRHSRTREGLIST", &l->rhsRegions);
    dlg.DConnect(wgEditRWGGenParmsCB, "IDC_EDIT_RWGGENOPTIONS", &l->GenOptions());
    if (dlg.DoExecute() != 1) return false;
    // Rebuilt from both choices: the FDM solver gives 7, and 15 with the complex option; the
    // effective index solver gives 6 or 14.
    svp.solvid = (complexSolver ? 8 : 0) + (solverType == 1 ? 7 : 6);
    // Written only when the user changed the choice. Otherwise pressing OK would collapse a range
    // such as 20 to 80 into a single value.
    if (poln != shownPoln) {
        const int f = poln == 0 ? 100 : 0;
        mlp.mintefrac.SetValue(f);
        mlp.maxtefrac.SetValue(f);
    }
    // An empty field means no limit and is stored as 1.0e50 for the start and -1.0e50 for the end.
    // The start is the upper limit, as the search runs downwards from it.
    mlp.evstart.SetValueOrExpression(GetNameSpace(), startText.Empty() ? ZRString("1.0e50") : startText);
    mlp.evend.SetValueOrExpression(GetNameSpace(), endText.Empty() ? ZRString("-1.0e50") : endText);
    RaisePropChanged(l->getEventNode());
    return true;
}

bool SVLayoutFrame::EditAdvancedOptions()
{
    SVlayout* l = getLayout();
    if (!l) return false;
    // The choice is copied out so that the dialog is gone before the command below runs.
    int dimension = 0;
    {
        AdvOptsDlg dlg(this, *l, GetNameSpace());
        if (dlg.DoExecute() != 1) return false;
        dimension = dlg.dimension;
    }
    // The mode goes in as a command on the node, with 0 and 1 turned round: choice 0 sends
    // is2dmode=1.
    Run(NodeName() + ".cdev.is2dmode=" + (dimension == 0 ? "1" : "0"));
    RaisePropChanged(layoutNode->getEventNode());
    return true;
}

std::string SVLayoutFrame::MaterialArgument(const std::string& file) const
{
    zrProject* root = layoutNode ? layoutNode->getRootProject() : nullptr;
    const ZRString projectDir = root ? sPathOnly(root->getFilename()) : ZRString("");
    const ZRString path(file.c_str());
    const ZRString dir = sPathOnly(path);
    // A file in the project's or the material database's folder is passed by name alone, and one
    // from elsewhere keeps its full path. Without a project file the project folder counts as
    // empty.
    const bool elsewhere =
        std::strcmp(dir.Chars(), projectDir.Chars()) != 0 && std::strcmp(dir.Chars(), materbaseDir) != 0;
    return Text(InsertCtlChars(elsewhere ? path : sFileNameOnly(path)));
}

void SVLayoutFrame::SetMaterialDatabase()
{
    const wxString chosen = wxFileSelector("Select a material database file, or NULL", wxEmptyString,
                                           wxEmptyString, "mat", "*.mat", 0, this);
    // Cancelling the file dialog returns an empty name and leaves the present database in place.
    if (chosen.empty()) return;
    Run(NodeName() + ".setmaterbase(" + MaterialArgument(std::string(chosen.utf8_str())) + ")");
    if (zrerr()) zrerr().display(1);
}

void SVLayoutFrame::UnsetMaterialDatabase()
{
    Run(NodeName() + ".setmaterbase()");
    if (zrerr()) zrerr().display(1);
}

void SVLayoutFrame::ShowXYProfile(double z)
{
    SVlayout* l = getLayout();
    if (!l) return;
    LayoutXYFieldState& s = GetLayoutXYFieldState();
    const double L = l->GetLength();
    const double m = GetLength(l);
    if (m > 0) s.offset = z / m * L;
    // A click outside the layout moves to the nearer end: with length 100, z = 120 becomes offset
    // 0 from the end and z = -5 becomes offset 0 from the start.
    if (s.offset > L) {
        s.refPoint = 1;
        s.offset = 0;
    } else if (s.offset < 0) {
        s.refPoint = 0;
        s.offset = 0;
    }
    {
        // Gone before the calculation: its run indicator lets the toolkit
        // delete closed windows.
        DDialog dlg(this, "IDD_VIEWXYFIELD", 1);
        dlg.SetTitle("View XY field");
        dlg.SetNameSpace(GetNameSpace());
        dlg.DConnect(s.fieldPart, "IDC_FIELDPART", 0,
                     "Total field plot;Fwd field plot;Bwd field plot;field vectors...");
        dlg.DConnect(s.refPoint, "IDC_FROMPOS", 0, "start of element;end of element");
        dlg.DConnect(s.offset, "IDC_OFFSETPOS", "%.14g");
        if (dlg.DoExecute() != 1) return;
    }
    // An offset of exactly 0 is moved a tiny step inside the element, unless the layout has no
    // length.
    if (s.offset == 0 && L > 0) s.offset = 1e-10;
    // Checked after the dialog because any number can be typed there. With length 100, an offset
    // of 120 sets the error and nothing is calculated; the canvas's menu handler shows it.
    if (s.offset < 0 || s.offset > L) {
        zrerr().set("offset pos must be >=0 and <= %.14g\n", L);
        return;
    }
    // The arguments are offset, field part and reference end, so 2.5 from the start with the total
    // field is sent as calcfieldprofile(2.5,0,0).
    Run(NodeName() + ".calcfieldprofile(" + Text(numtoA(s.offset)) + "," + std::to_string(s.fieldPart) + "," +
        std::to_string(s.refPoint) + ")");
    ShowXYFieldResult(s.fieldPart);
}

// Has to run before a layout node's window is opened, since it is what links the node type's name
// to this frame.
void svRegisterLayoutFrames()
{
    PrjRegisterNodeFrame("SVLayoutNode", [](zrNodeView* view, wxWindow* parent) -> PrjNodeFrame* {
        return new SVLayoutFrame(view, parent);
    });
}
