#include "tessolan/windows/fieldview/svsectionframe.h"

#include <cstdio>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/shell/cmdialog.h"
#include "tessolan/shell/tsmovie.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrproject.h"

zrClassInfo SVSectionFrame::cinfo_SVSectionFrame("SVSectionFrame", &PrjNodeFrame::cinfo_PrjNodeFrame, nullptr,
                                                 nullptr);

namespace {

std::string Int(int n) { return std::to_string(n); }

std::string Text(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

}  // namespace

wxBEGIN_EVENT_TABLE(SVSectionFrame, PrjNodeFrame) EVT_CLOSE(SVSectionFrame::OnCloseSection)
    EVT_CHAR(SVSectionFrame::OnCharSection) wxEND_EVENT_TABLE()

        SVSectionFrame::SVSectionFrame(zrNodeView* view, wxWindow* parent)
    : PrjNodeFrame(view, parent, true, 720, 310)
{
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE);
    zrProjectNode* n = getProjectNode();
    node = n && n->IsKindOf(SVSectionNode::getStaticClassInfo()) ? static_cast<SVSectionNode*>(n) : nullptr;
    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE,
                                    "splitter");
    xCanvas = new SVXCanvas(this, splitter);
    mainMovie = new MovieContainer;
    xMovie = new MovieContainer;
    if (node) fieldData = &node->zFieldData;
    for (UICZVObject*& c : jointCharts) c = new UICZVObject;
    for (int i = 0; i < 2; ++i) fieldGraphs[i] = new SVfieldGraph(node, fieldData);
    for (int i = 0; i < 2; ++i) rixGraphs[i] = new SVrixGraph(node);
}

SVSectionFrame::~SVSectionFrame()
{
    if (mainMovie) mainMovie->Stop();
    if (xMovie) xMovie->Stop();
    delete mainMovie;
    delete xMovie;
    // The canvases hold the charts and plots as objects: emptied first.
    if (mainCanvas) mainCanvas->ClearObjects();
    if (xCanvas) xCanvas->ClearObjects();
    for (UICZVObject* c : jointCharts) delete c;
    for (SVfieldGraph* g : fieldGraphs) delete g;
    for (SVrixGraph* g : rixGraphs) delete g;
}

int& SVSectionFrame::MovieType()
{
    static int type = 0;
    return type;
}

std::string& SVSectionFrame::ExportDataFileName()
{
    static std::string name;
    return name;
}

std::string& SVSectionFrame::ExportDataFormat()
{
    static std::string format = "%10.6f";
    return format;
}

std::string SVSectionFrame::NodeName() const { return Text(GetCmdName(node)); }

std::string SVSectionFrame::FrameName() const { return Text(GetCmdName(this)); }

void SVSectionFrame::Run(const std::string& line)
{
    if (ZRCommandBase* c = zrGetAppServices().commandObject) c->Execute(line.c_str());
}

SVfieldGraph* SVSectionFrame::GetFieldGraph() { return fieldGraphs[orientation == 2 ? 1 : 0]; }

SVrixGraph* SVSectionFrame::GetRixGraph() { return rixGraphs[orientation == 2 ? 1 : 0]; }

UICObject* SVSectionFrame::GetOverlayPlot(int& style)
{
    style = 1;
    if (viewState == 1 || viewState == 2) {
        SVfieldGraph* g = GetFieldGraph();
        if (!g || g->IsOutOfDate()) return nullptr;
        style = svFieldView().plotType;
        return g;
    }
    if (viewState == 3 || viewState == 4) {
        SVrixGraph* g = GetRixGraph();
        if (!g || g->IsOutOfDate()) return nullptr;
        style = svRixView().plotType;
        return g;
    }
    return nullptr;
}

void SVSectionFrame::UpdateCrossSection(double z, SVelement* element, double zInElement, bool refresh)
{
    if (running || !xCanvas) return;
    static_cast<SVXCanvas*>(xCanvas)->UpdateCrossSection(z, element, zInElement, refresh);
}

SVelement* SVSectionFrame::NodeElement() const { return node ? node->Element() : nullptr; }

bool SVSectionFrame::ExportFieldData(const char* file, const char* format)
{
    SVfieldGraph* g = GetFieldGraph();
    if (!g) {
        zrerr().set("no field plot to export\n");
        return false;
    }
    return g->WriteProfileFile(file, format);
}

void SVSectionFrame::OnCloseSection(wxCloseEvent& event)
{
    xMovie->Stop();
    mainMovie->Stop();
    event.Skip();
}

void SVSectionFrame::OnCharSection(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (event.ControlDown() && code == 20) {
        CopyNode();
        return;
    }
    // A plain "t" is the key Ctrl-T would be without its modifier: eaten.
    if (!event.ControlDown() && code == 't') return;
    event.Skip();
}

void SVSectionFrame::AddSectionTools(wxToolBar* bar)
{
    if (!bar) return;
    struct Tool {
        int id;
        const char* bitmap;
        const char* tip;
    };
    static const Tool tools[] = {
        {SVID_PLANSIDE, "IDB_SVPlanSideToggle", "toggle plan/side view"},
        {SVID_CALCDATA, "IDB_SVCalcDataToggle", "show/hide calc data"},
        {SVID_SMATRIX, "IDB_SVviewSmat", "inspect the device S matrix"},
        {SVID_SETINPUT, "IDB_SVsetinput", "set input field"},
        {SVID_OUTFIELD, "IDB_SVviewoutfield", "view output field"},
        {SVID_FIELDVIEW, "IDB_SVviewfield", "view field profile"},
        {SVID_TOGGLEFIELD, "IDB_SVToggleFieldView", "toggle field view"},
        {SVID_RIXVIEW, "IDB_SVviewrix", "view RIX profile"},
        {SVID_TOGGLERIX, "IDB_SVToggleRixView", "toggle rix view"},
        {SVID_DIAGNOSTICS, "IDB_SVdiagnostics", "view calculation diagnostics"},
    };
    const wxColour green = *wxGREEN;
    for (const Tool& t : tools) zrAddTool(bar, t.id, t.bitmap, &green, t.tip, zrMainProgramModule());
}

void SVSectionFrame::CheckJoints()
{
    if (!node || !node->jointCheckPending || !node->Element()) return;
    int flags = 0;
    node->Element()->sendMessage("RECEIVERS:SVelement;", SVMSG_JOINTCHECK, &flags, nullptr);
    if (!(flags & 3)) return;
    std::string text;
    if (flags & 1)
        text += "Hint: the solvers you have set in some sections might allow you\nto use the better \"Special "
                "Complete\" method in corresponding joints.\n";
    if (flags & 2)
        text += "You have chosen \"Special Complete\" joint method in one\nor more joints that does not support "
                "this.\n";
    text += "Would you like SORVANTE to fix affected joints now?\nWARNING: this will set the joints directly and "
            "override\nyour settings at device-level\n";
    if (zrMessageBox(wxString::FromUTF8(text.c_str()), "SORVANTE Joint Check", wxYES_NO | wxICON_EXCLAMATION, this) ==
        wxYES)
        node->Element()->sendMessage("RECEIVERS:SVelement;", SVMSG_JOINTFIX, nullptr, nullptr);
    node->jointCheckPending = false;
}

void SVSectionFrame::ShowSMatrix()
{
    CheckJoints();
    Run(NodeName() + ".update");
    if (zrerr()) {
        zrerr().set("The S matrix needs the device evaluated: mend what is named above, then choose View > S "
                    "matrix again.\n");
        return;
    }
    if (!node || !node->Element() || (node->Element()->smat.nLeft() == 0 && node->Element()->smat.nRight() == 0)) {
        zrerr().set("The device has no S matrix: its evaluation gave none (no modes at its ends?). Calculate the "
                    "device, mend what the calculation reports, then choose View > S matrix again.\n");
        return;
    }
    wgMatrixInspectDlg dlg(this, "Scattering matrix", node->Element()->smat, &smatViewSetting);
    dlg.DoExecute();
}

void SVSectionFrame::OnFrameCommand(int id)
{
    // These only start something: never while a calculation runs.
    const bool toggle =
        id == SVID_PLANSIDE || id == SVID_CALCDATA || id == SVID_TOGGLEFIELD || id == SVID_TOGGLERIX;
    switch (id) {
        case SVID_RESET0:
        case SVID_RESET1:
        case SVID_SMATRIX:
        case SVID_FIELDXY:
        case SVID_NOTYET:
        case SVID_UNAVAILABLE:
        case SVID_PRINT:
        case SVID_PRINTSETUP:
        case SVID_EXPORTIMAGE:
        case SVID_EXPORTDATA:
        case SVID_DIAGNOSTICS:
        case SVID_MODEPOWER:
        case SVID_MODEDATA:
        case SVID_ZFIELDS:
            if (running) return;
            break;
        case SVID_FIELDXZ:
        case SVID_FIELDYZ:
        case SVID_FIELDVIEW:
        case SVID_OUTFIELD:
        case SVID_RIXXZ:
        case SVID_RIXYZ:
        case SVID_RIXVIEW:
            if (running) return;
            CheckJoints();
            if (id == SVID_FIELDXZ || id == SVID_FIELDYZ || id == SVID_FIELDVIEW)
                ViewFieldDialog(id == SVID_FIELDXZ ? 1 : id == SVID_FIELDYZ ? 2 : orientation);
            else if (id == SVID_OUTFIELD)
                ViewOutputField();
            else
                ViewRixDialog(id == SVID_RIXXZ ? 1 : id == SVID_RIXYZ ? 2 : orientation, false);
            if (zrerr()) zrerr().display(1);
            return;
        default:
            if (!toggle) {
                PrjNodeFrame::OnFrameCommand(id);
                return;
            }
    }
    switch (id) {
        case SVID_RESET0:
            Run(NodeName() + ".reset0");
            break;
        case SVID_RESET1:
            if (zrMessageBox("this will reset EVERYTHING, including the Mode Lists.\nAre you sure you want to "
                             "continue?",
                             "TESSOLAN", wxOK | wxCANCEL, this) == wxOK)
                Run(NodeName() + ".reset1");
            break;
        case SVID_SMATRIX:
            ShowSMatrix();
            break;
        case SVID_PLANSIDE:
            Run(FrameName() + ".toggleplanside");
            break;
        case SVID_CALCDATA:
            Run(FrameName() + ".toggleviewcalcdata");
            break;
        case SVID_TOGGLEFIELD:
            Run(FrameName() + ".togglefieldview");
            break;
        case SVID_TOGGLERIX:
            Run(FrameName() + ".togglerixview");
            break;
        case SVID_FIELDXY:
            CheckJoints();
            ShowXYProfile(-1);
            break;
        case SVID_NOTYET:
            zrWarnfn(0, "not implemented yet ...\n");
            break;
        case SVID_UNAVAILABLE:
            CheckJoints();
            zrerr().set("This option is not available\n");
            break;
        case SVID_PRINT: {
            int xs = 0, ys = 0, xo = 0, yo = 0, colour = 0;
            bool eject = false, vstack = false;
            if (PrintDlgFunc(this, &xs, &ys, &xo, &yo, &colour, &eject, &vstack) == 1)
                Run(FrameName() + ".print(" + Int(xs) + "," + Int(ys) + "," + Int(xo) + "," + Int(yo) + "," +
                    Int(colour) + "," + Int(eject ? 1 : 0) + "," + Int(vstack ? 1 : 0) + ")");
            zrReportOutputFailure();
            break;
        }
        case SVID_PRINTSETUP:
            if (mainCanvas) mainCanvas->CmUICPrintSetup();
            break;
        case SVID_EXPORTIMAGE: {
            if (mainMovie->IsRunning()) {
                SaveMovieDialog();
                break;
            }
            ZRString file;
            int format = 0, mode = 0, w = 0, h = 0;
            bool toFile = false;
            if (ExportDlgFunc(this, file, &format, &mode, &w, &h, &toFile) == 1)
                Run(FrameName() + ".export(" + Text(InsertCtlChars(file)) + "," + Int(format) + "," + Int(mode) +
                    "," + Int(w) + "," + Int(h) + "," + Int(toFile ? 1 : 0) + ")");
            zrReportOutputFailure();
            break;
        }
        case SVID_EXPORTDATA:
            ExportDataDialog();
            break;
        case SVID_DIAGNOSTICS:
            DiagnosticsDialog();
            break;
        case SVID_MODEPOWER:
            CheckJoints();
            ViewModePower();
            break;
        case SVID_ZFIELDS:
            CheckJoints();
            ViewZFieldProfiles();
            break;
        case SVID_MODEDATA:
            CheckJoints();
            ViewEvalProfile();
            break;
        default:
            break;
    }
    if (zrerr()) zrerr().display(1);
}

void SVSectionFrame::SaveMovieDialog()
{
    FMMDialog dlg(this, "IDD_SAVEMOVIE");
    dlg.SetTitle("save movie");
    // Always offered afresh: the name typed last time is not kept.
    char file[261];
    std::snprintf(file, sizeof file, "%s", "movieframe");
    dlg.DConnect(file, "IDC_FILENAME", int(sizeof file));
    dlg.DConnect(MovieType(), "IDC_TYPE", 0, "bmp;gif");
    if (dlg.DoExecute() != 1) return;
    Run(FrameName() + ".exportmovie(" + Text(InsertCtlChars(ZRString(file))) + "," + Int(MovieType()) + ")");
}

void SVSectionFrame::ExportDataDialog()
{
    FMMDialog dlg(this, "IDD_EXPORTVZDATA");
    dlg.SetTitle("Export field data");
    ZRString name(ExportDataFileName().c_str()), format(ExportDataFormat().c_str());
    dlg.DConnect(name, "IDC_FILENAME");
    dlg.DConnect(format, "IDC_FORMAT");
    if (dlg.DoExecute() != 1) return;
    std::string file = Text(name);
    // Only the last path component decides: a dotted folder name does not
    // count as the file's suffix.
    if (!std::strchr(Text(sFileNameOnly(name)).c_str(), '.')) file += ".txt";
    ExportDataFileName() = file;
    ExportDataFormat() = Text(format);
    if (zrFileExists(file.c_str()) &&
        !zrWarnfn(1, "File \"%s\"\n already exists. Replace existing file?\n", file.c_str()))
        return;
    Run(FrameName() + ".exportdata(" + Text(InsertCtlChars(ZRString(file.c_str()))) + "," +
        Text(InsertCtlChars(ZRString(ExportDataFormat().c_str()))) + ")");
}

void SVSectionFrame::OnPublish()
{
    // The diagnostics evaluate the device: the project is locked against
    // structural commands while they run, as for every other view command.
    // The samples per element are those of a profile along z (0: one
    // record per element); a negative count would turn the field data to
    // records on demand, which draw nothing.
    zrPublishCommand(this, "viewpowerdiagnostic", "(nzsteps,useOneScale): show power diagnostics graph",
                     {zrarg::Whole(0, kSVMaxZSteps), zrarg::Whole(0, 1)},
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int nzsteps = a[1];
                         const bool oneScale = a[2];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->node);
                         f->ViewPowerDiagnostic(nzsteps, oneScale);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "viewjointdiagnostic", "(): show error diagnostics graph",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         zrProjNodeLock lock(f->node);
                         f->ViewJointDiagnostic();
                         return ZRCommandElt();
                     });
    // The toggles only change the view: they take no project lock.
    zrPublishCommand(this, "toggleplanside", "(): toggle plan to side view",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->orientation = f->orientation == 2 ? 1 : 2;
                         if (f->node) f->node->RefreshView(true);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "toggleviewcalcdata", "(): toggle show hide calc data",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->showCalcData = !f->showCalcData;
                         if (f->node) f->node->RefreshView(true);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "stopmovie", "(): stop movie (if one is running)",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         zrProjNodeLock lock(f->node);
                         f->xMovie->Stop();
                         f->mainMovie->Stop();
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "exportmovie", "(filename,type [BMP=0,GIF=1): export movie",
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const int type = a[2];
                         if (zrerr()) return ZRCommandElt();
                         // Any other number would write files of no image type.
                         if (type != 0 && type != 1) {
                             zrerr().set("movie type %d unknown: 0 writes BMP files, 1 GIF\n", type);
                             return ZRCommandElt();
                         }
                         zrProjNodeLock lock(f->node);
                         f->mainMovie->SaveFrames(file.Chars(), type == 0 ? wxBITMAP_TYPE_BMP : wxBITMAP_TYPE_GIF);
                         return ZRCommandElt();
                     });
    PublishFieldViews();
    zrPublishCommand(this, "togglefieldview", "(): toggle show hide field plot",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->viewState = f->viewState == 1 ? 2 : f->viewState == 2 ? 0 : 1;
                         if (f->node) f->node->RefreshView(true);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "togglerixview", "(): toggle show hide RIX plot",
                     [](SVSectionFrame* f, ZRCommandArgList&) -> ZRCommandElt {
                         f->viewState = f->viewState == 3 ? 4 : f->viewState == 4 ? 0 : 3;
                         if (f->node) f->node->RefreshView(true);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "print", "(XS,YS,XO,YO,colourMode,eject,vstack): print device",
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int xs = a[1], ys = a[2], xo = a[3], yo = a[4], c = a[5];
                         const bool eject = a[6], vstack = a[7];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->node);
                         if (f->mainCanvas) f->mainCanvas->CmUICPrint(xs, ys, xo, yo, c, eject, vstack);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "export", "(filename,Format,Mode,bmpXS,bmpYS,expToFile): export field image",
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const int format = a[2], mode = a[3], w = a[4], h = a[5];
                         const bool toFile = a[6];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->node);
                         if (f->mainCanvas) f->mainCanvas->CmUICExport(file.Chars(), format, w, h, mode, toFile);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "exportdata", "(filename,Format): export field data",
                     [](SVSectionFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const ZRString format = static_cast<const ZRString&>(a[2]);
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->node);
                         f->ExportFieldData(file.Chars(), format.Chars());
                         return ZRCommandElt();
                     });
    PrjNodeFrame::OnPublish();
}
