/*
 * Carries out the element menu of the device canvas. A menu id is split into an element number and
 * an action code, the number picks a command path of the open menu, and the path is resolved to
 * the live element before a switch on the code runs the action. Actions either send a command line
 * on that path or open a dialog on the element itself. Helpers report trouble through the thread's
 * error, which the menu handler displays once the action returns. What an action does depends on
 * the element's class, so the order of the class tests matters where an element passes more than
 * one.
 */
#include "tessolan/windows/elementedit/svelementmenu.h"

#include <cstdio>

#include <wx/msgdlg.h>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsutils.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/devicewindow/svcrosssection.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/elementedit/sveltdialogs.h"
#include "tessolan/windows/devicewindow/svnewelement.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrmessage.h"

namespace {

constexpr const char* kSource = "svdevicecanvas";

// Null gives false, so a caller may test and then static_cast without a null check of its own. The
// const_cast is there because IsKindOf takes a non-const class pointer.
bool Is(const ZRObject* o, const zrClassInfo& c) { return o && o->IsKindOf(const_cast<zrClassInfo*>(&c)); }

ZRCommandBase* Commands() { return zrGetAppServices().commandObject; }

void Exec(const std::string& line)
{
    // Without a command object the line is dropped and no error is set here.
    if (ZRCommandBase* c = Commands()) c->Execute(line.c_str());
}

// A number as the command language writes it, whatever the locale.
std::string Number(double v)
{
    const ZRString t = numtoA(v);
    // A std::string must not be built from a null pointer, hence the fallback to an empty text.
    return t.Chars() ? t.Chars() : "";
}

ZRObject* PublishedObject(const std::string& path, const zrClassInfo& c)
{
    ZRCommandBase* cmd = Commands();
    if (!cmd) return nullptr;
    ZRCommandElt elt = cmd->getPublishedElt(path.c_str(), false);
    // The kind is checked before the cast because static_cast checks nothing at run time. An error
    // that was already pending on entry gives null as well, so clear old errors before relying on
    // the result.
    if (zrerr() || !elt.IsKindOf(ZRCMD_OBJECT) || !elt.IsKindOf(&c)) return nullptr;
    return static_cast<ZRObject*>(elt.getScalarPtr());
}

// The first piece of an evaluated taper or planar section; null before its
// first evaluation (no cross-section made yet).
SVTPsection* FirstPiece(SVtaperBase* t)
{
    SVTPsection* root = t ? t->Root() : nullptr;
    if (!root || !root->lhsGuide) return nullptr;
    return SVtaperBase::FirstPiece(root);
}

bool IsTaperLike(const SVelement* e)
{
    return Is(e, SVtaper::cinfo_SVtaper) || Is(e, SVPlanarSection::cinfo_SVPlanarSection);
}

// The only object on the object clipboard, or null.
ZRObject* SoleClipboardObject()
{
    ObjClipboard& clip = wgObjClipboard();
    return clip.size() == 1 ? clip.getObject(1) : nullptr;
}

void ShowNode(zrProjectNode* n)
{
    if (!n) return;
    if (zrNodeViewManager* m = zrNodeViewManager::getNodeViewManager()) m->ShowView(n, true);
}

// "Set v=path.getwg(arg)" and the window of the guide node it gives.
void ShowWaveguideAt(const std::string& path, const std::string& arg)
{
    ZRCommandBase* cmd = Commands();
    if (!cmd) return;
    // Exec gives no value back, so the result of getwg is stored in a command variable under a new
    // name and then read back through PublishedObject by that name.
    const ZRString v = cmd->getNewGVARName();
    Exec("Set " + std::string(v.Chars()) + "=" + path + ".getwg(" + arg + ")");
    // The error stays set for the menu handler to display.
    if (zrerr()) return;
    ShowNode(static_cast<WGuideNode*>(PublishedObject(v.Chars(), WGuideNode::cinfo_WGuideNode)));
}

WGuideNode* NodeOfGuide(WGuide* g)
{
    if (!g) return nullptr;
    zrProjectNode* n = g->getOwner();
    // A guide's window is that of the node owning it; a guide owned by something else gives null,
    // on which ShowNode does nothing.
    return Is(n, WGuideNode::cinfo_WGuideNode) ? static_cast<WGuideNode*>(n) : nullptr;
}

// Codes 7, 20 and 22.
void ShowWaveguide(SVDeviceFrame* frame, SVelement* e, const std::string& path, int code, double portX)
{
    SVDeviceCanvas* canvas = frame->getCanvas();
    // For code 22 the argument of getwg depends on the element: an I/O section gets the lateral
    // click position, a taper or planar section a fraction of its length.
    if (code == 22) {
        if (Is(e, SVioSection::cinfo_SVioSection)) {
            ShowWaveguideAt(path, Number(portX));
            return;
        }
        if (!IsTaperLike(e)) {
            CodeError("PopupMenuCallback 5", kSource, __LINE__);
            return;
        }
        const double z = ChooseElementPosition(canvas, canvas->menuPoint.x);
        // Negative means the position dialog was cancelled or its entry refused.
        if (z < 0) return;
        const double L = e->GetLength();
        // With z = 25 in an element 100 long the command reads getwg(0.25). A zero length asks for
        // 0 instead of dividing by zero.
        ShowWaveguideAt(path, Number(L > 0 ? z / L : 0.0));
        return;
    }
    if (Is(e, SVPlanarSection::cinfo_SVPlanarSection)) {
        // Only codes 7 and 20 get this far, and they ask for the two ends of the section: 0.0 for
        // code 7 and 1.0 for code 20.
        ShowWaveguideAt(path, code == 7 ? "0.0" : "1.0");
        return;
    }
    WGuide* g = nullptr;
    if (code == 7) {
        if (Is(e, SVWGsection::cinfo_SVWGsection))
            g = static_cast<SVWGsection*>(e)->GetWG().get();
        else if (Is(e, SVbend::cinfo_SVbend))
            g = static_cast<SVbend*>(e)->GetWG().get();
        else if (Is(e, SVtaper::cinfo_SVtaper))
            g = static_cast<SVtaper*>(e)->getWG1();
        else {
            CodeError("PopupMenuCallback 3", kSource, __LINE__);
            return;
        }
    } else if (Is(e, SVtaper::cinfo_SVtaper)) {
        g = static_cast<SVtaper*>(e)->getWG2();
    }
    // Code 20 on an element that is not a taper leaves g null, and then nothing is shown.
    ShowNode(NodeOfGuide(g));
}

// Code 10: a node of the right kind, then its setting command.
void ChooseWaveguide(SVDeviceFrame* frame, SVelement* e, const std::string& path)
{
    SVDeviceNode* node = frame->getDeviceNode();
    const bool planar = Is(e, SVPlanarSection::cinfo_SVPlanarSection);
    // The selector offers slab nodes for a planar section and general guide nodes otherwise, so
    // that the choice fits the command sent below.
    zrClassInfo* filter = planar ? &wgSlabWGNode::cinfo_wgSlabWGNode : &WGuideNode::cinfo_WGuideNode;
    const ZRString choice = zrNodeSelector("select a waveguide", node->getParent(), "", filter, 0, node);
    if (choice.Empty()) return;
    const std::string c = choice.Chars();
    // The lens is tested before the taper: an element that passes both tests must get setwg and
    // not setwg1.
    if (Is(e, SVWGsection::cinfo_SVWGsection) || Is(e, SVbend::cinfo_SVbend) || Is(e, SVWGLens::cinfo_SVWGLens))
        Exec(path + ".setwg(" + c + ")");
    else if (Is(e, SVtaper::cinfo_SVtaper))
        Exec(path + ".setwg1(" + c + ")");
    else if (planar)
        Exec(path + ".setswg(" + c + ")");
    else
        CodeError("PopupMenuCallback 4", kSource, __LINE__);
}

// Code 28.
void PasteWaveguide(SVelement* e, const std::string& path)
{
    ZRObject* o = SoleClipboardObject();
    if (!o) return;
    // The clipboard object decides which group of elements can take it, and the element's class
    // then decides the command. Inside the group the lens again comes before the taper. An object
    // that is neither a guide nor a slab is ignored without an error.
    if (Is(o, WGuide::cinfo_WGuide)) {
        if (Is(e, SVWGsection::cinfo_SVWGsection) || Is(e, SVbend::cinfo_SVbend) || Is(e, SVWGLens::cinfo_SVWGLens))
            Exec(path + ".pastewg()");
        else if (Is(e, SVtaper::cinfo_SVtaper))
            Exec(path + ".pastewg1()");
        else
            CodeError("PopupMenuCallback 4", kSource, __LINE__);
    } else if (Is(o, wgSlabWG::cinfo_wgSlabWG)) {
        if (Is(e, SVPlanarSection::cinfo_SVPlanarSection))
            Exec(path + ".pasteswg()");
        else
            CodeError("PopupMenuCallback 4", kSource, __LINE__);
    }
}

// While the node's wavelength is not positive: the messages, then the
// device options; false when they are cancelled.
bool WavelengthGate(SVDeviceFrame* frame)
{
    SVDeviceNode* node = frame->getDeviceNode();
    // The condition is written as !(lambda > 0) so that a NaN is refused too. The value is read
    // again after each options dialog, so the loop ends only with a positive wavelength or a
    // cancelled dialog.
    for (double lambda = node->GetLambda(); !(lambda > 0); lambda = node->GetLambda()) {
        zrerr().set("invalid lambda %.14g value in project item\n", lambda);
        zrerr().set("please set a valid lambda first\n");
        zrerr().display(1);
        // Cleared after display, so that neither the next turn nor the caller finds these messages
        // still pending.
        zrerr().reset();
        if (!frame->EditDeviceOptions()) return false;
    }
    return true;
}

// Code 16.
void EditModes(SVDeviceFrame* frame, SVelement* e)
{
    SVDeviceCanvas* canvas = frame->getCanvas();
    wgEVlistImpl* list = nullptr;
    bool own = false;
    SVWGsection* ws = Is(e, SVWGsection::cinfo_SVWGsection) ? static_cast<SVWGsection*>(e) : nullptr;
    SVbend* bend = Is(e, SVbend::cinfo_SVbend) ? static_cast<SVbend*>(e) : nullptr;
    // Asks for a position and fetches the mode list there; false when the question was cancelled
    // or no list was found. Used for tapers and for planar sections that are not straight.
    auto local = [&]() {
        const double z = ChooseElementPosition(canvas, canvas->menuPoint.x);
        if (z < 0) return false;
        list = GetLocalModeList(e, z);
        if (zrerr() || !list) return false;
        lprintf("editing local modes at %.2g\n", z);
        return true;
    };
    if (ws || bend) {
        list = ws ? ws->getLhsEVlist() : bend->getLhsEVlist();
        if (!list) return;
        // Sections and bends keep their own finder settings. They are loaded into the list here
        // and copied back from it after the finder has run, so the user's changes stay with the
        // element.
        list->SetSettings(ws ? ws->settings : bend->settings);
        // own is true only for a section or bend that takes its list from no other source; in the
        // other branches it stays false.
        own = (ws ? ws->GetEVlistSource() : bend->GetEVlistSource()) == nullptr;
    } else if (Is(e, SVPlanarSection::cinfo_SVPlanarSection) && static_cast<SVPlanarSection*>(e)->IsStraight()) {
        auto* ps = static_cast<SVPlanarSection*>(e);
        // A straight planar section is not asked for a position: the left list of its first piece
        // is used.
        SVTPsection* first = FirstPiece(ps);
        if (!first) {
            zrerr().set("device not evaluated\n");
            return;
        }
        list = first->getLhsEVlist();
        if (!list) return;
    } else if (IsTaperLike(e)) {
        if (!local()) return;
    } else {
        CodeError("PopupMenuCallback 11", kSource, __LINE__);
        return;
    }
    if (!WavelengthGate(frame)) return;
    const wgSolverParms& p = list->GetSolverParms();
    // A wavelength on the node is not enough: the list's own parameters must also hold a positive
    // lambda and be valid before the finder is started.
    if (p.lambda.GetValue() > 0 && p.IsValid()) {
        ModeFinderSettings settings = tsFreshModeFinderSettings();
        RunModeFinder(frame, settings, *list, nullptr, false, frame->GetNameSpace(), own);
        if (ws) ws->settings = list->GetSettings();
        if (bend) bend->settings = list->GetSettings();
    } else {
        zrerr().set("parameters not sensible.\n");
        zrerr().set("Please edit EV ZIDOD parms first\n");
        zrerr().display(1);
    }
}

// Code 17.
void ResetModesAt(SVDeviceFrame* frame, SVelement* e)
{
    SVDeviceCanvas* canvas = frame->getCanvas();
    double z = 0;
    // A straight planar section keeps z = 0, for which GetLocalModeList picks the left list of the
    // first piece, the same list that EditModes edits.
    if (!(Is(e, SVPlanarSection::cinfo_SVPlanarSection) && static_cast<SVPlanarSection*>(e)->IsStraight())) {
        z = ChooseElementPosition(canvas, canvas->menuPoint.x);
        if (z < 0) return;
    }
    wgEVlistImpl* list = GetLocalModeList(e, z);
    if (zrerr() || !list) return;
    lprintf("resetting local modes at %.2g\n", z);
    list->generator.ResetTop();
}

// Code 25.
void ShowElementSMatrix(SVDeviceFrame* frame, SVelement* e)
{
    if (!WavelengthGate(frame)) return;
    {
        // The block limits the life of signal to the joint check and the update, so it is gone
        // before the modal dialog opens. The matrix shown below is read from the element after
        // this update.
        RunSignal signal;
        frame->CheckJoints();
        if (Updatable* u = e->GetEvaluator()) u->Update(nullptr);
    }
    if (zrerr()) return;
    wgMatrixInspectDlg dlg(frame, "Scattering matrix", e->smat, &frame->smatViewSetting);
    dlg.DoExecute();
}

// Codes 51 .. 85 on a periodic element.
void NewSubElement(SVDeviceFrame* frame, SVelement* e, const std::string& path, int code)
{
    // The menu handler calls this for a periodic element after whatever code it has handled, so
    // codes that create nothing are dropped here. Codes 54, 65, 71 and 72 are dropped whether or
    // not they have a creation call.
    if (!SVDeviceCanvas::NewElementCall(code) || code == 54 || code == 65 || code == 71 || code == 72) return;
    auto* p = static_cast<SVperiodic*>(e);
    // Codes 61 and 62 fill the joint, the other accepted codes fill the cell. The question is
    // asked only when that place is already taken.
    const bool joint = code == 61 || code == 62;
    const bool present = joint ? p->Joint() != nullptr : p->Cell() != nullptr;
    if (present) {
        const char* q = joint ? "are you sure you want to replace sub joint?" : "are you sure you want to replace sub section?";
        if (zrMessageBox(q, "TESSOLAN", wxOK | wxCANCEL, frame) != wxOK) return;
    }
    CreateNewElement(path, code, 0, frame->getDeviceNode(), frame);
}

}  // namespace

SVelement* SVFindElement(const std::string& path)
{
    return static_cast<SVelement*>(PublishedObject(path, SVelement::cinfo_SVelement));
}

void SVElementMenuCommand(SVDeviceFrame* frame, int id)
{
    SVDeviceCanvas* canvas = frame ? frame->getCanvas() : nullptr;
    if (!canvas || (id >= 7899 && id <= 7999)) return;
    // Handled before the node, device and wavelength are looked at, so stopping a movie depends on
    // none of them.
    if (id == SVID_STOPMOVIE) {
        if (!running) Exec(frame->FrameName() + ".stopmovie()");
        if (zrerr()) zrerr().display(1);
        return;
    }
    SVDeviceNode* node = frame->getDeviceNode();
    SVcomponent* device = frame->getComponent();
    if (!node || !device) return;
    // Every element below takes the node's wavelength.
    double lambda = node->GetLambda();
    ZRMessage m("", SVMSG_LAMBDA, &lambda, nullptr);
    device->sendMessage(m);
    if (int(zrerr()) == 503) return;
    // PublishedObject gives null while an error is pending, so errors from the lambda message
    // other than 503 and 507 are cleared before the path is looked up. Error 503 has already ended
    // the command, with the error left set.
    if (zrerr() && int(zrerr()) != 507) zrerr().reset();

    // With the base of 8000, id 8316 gives k = 3 and code 16, which edits the modes of the third
    // path. menuPaths counts from 1, and an id less than 100 above the base gives k = 0 and is
    // refused.
    const int k = (id - SVID_ELTMENU_BASE) / 100;
    if (k < 1 || k > canvas->menuPaths.size()) return;
    const std::string path = canvas->menuPaths[k].Chars() ? canvas->menuPaths[k].Chars() : "";
    // The element is looked up from its path when the command arrives, so a path that no longer
    // names an element is caught here and no old pointer is followed.
    SVelement* e = SVFindElement(path);
    if (!e) {
        CodeError("SVDeviceFrame::PopupMenuCallback 2", kSource, __LINE__);
        return;
    }
    const int code = id - SVID_ELTMENU_BASE - 100 * k;
    // The lateral position of the click in the section's own frame.
    const double portX = canvas->menuPoint.y + GetElementLateralOffset(device, e);
    // Actions that act while a calculation runs: view Join, Show Component,
    // Edit SWG.  Everything else that changes or computes waits.
    const bool live = code == 8 || code == 11 || code == 44;
    if (running && !live) return;
    switch (code) {
        case 1: Exec(path + ".copy"); break;
        case 2: {
            ZRObject* o = SoleClipboardObject();
            // Pasting needs exactly one object on the clipboard, and it must be an element;
            // otherwise the item does nothing.
            if (Is(o, SVelement::cinfo_SVelement)) Exec(path + ".pastesubelt");
            break;
        }
        case 4: EditElementProperties(e, path, canvas, frame->GetNameSpace(), device); break;
        case 7:
        case 20:
        case 22: ShowWaveguide(frame, e, path, code, portX); break;
        case 8:
            if (Is(e, SVjoint::cinfo_SVjoint))
                ShowJointView(frame, e);
            else
                CodeError("PopupMenuCallback 2", kSource, __LINE__);
            break;
        case 10: ChooseWaveguide(frame, e, path); break;
        case 11: {
            SVelement* c = e;
            // A reference section stands for another component, so the window opened is that of
            // the component it refers to.
            if (Is(e, SVRefSection::cinfo_SVRefSection)) c = static_cast<SVRefSection*>(e)->Ref();
            zrProjectNode* owner = c ? c->getOwner() : nullptr;
            if (!owner)
                CodeError("SVDeviceFrame::PopupMenuCallback 11", kSource, __LINE__);
            else
                ShowNode(owner);
            break;
        }
        case 12:
            if (Is(e, SVsimpleJoint::cinfo_SVsimpleJoint))
                CodeError("PopupMenuCallback 3", kSource, __LINE__);
            else
                frame->ShowXYProfile(canvas->menuPoint.x);
            break;
        case 16: EditModes(frame, e); break;
        case 17: ResetModesAt(frame, e); break;
        case 18: EditElementZidodOptions(e, path, false, frame, frame->GetNameSpace()); break;
        case 21: {
            const ZRString c = zrNodeSelector("select the RHS waveguide", node->getParent(), "",
                                              &WGuideNode::cinfo_WGuideNode, 0, node);
            if (!c.Empty()) Exec(path + ".setwg2(" + c.Chars() + ")");
            break;
        }
        case 23:
            if (Is(e, SVWGsection::cinfo_SVWGsection) || Is(e, SVbend::cinfo_SVbend) || IsTaperLike(e)) {
                // The reset is addressed to the mode lists and list generators named in the text.
                if (Updatable* u = e->GetEvaluator()) u->ResetAll("RECEIVERS:wgEVlist,wgEVlistGenerator;");
            } else {
                CodeError("PopupMenuCallback 8", kSource, __LINE__);
            }
            break;
        case 25: ShowElementSMatrix(frame, e); break;
        case 28: PasteWaveguide(e, path); break;
        case 29: {
            ZRObject* o = SoleClipboardObject();
            if (!Is(o, WGuide::cinfo_WGuide)) break;
            // A lens is turned down even if it passes the taper test: its guide is pasted with
            // pastewg under code 28.
            if (Is(e, SVtaper::cinfo_SVtaper) && !Is(e, SVWGLens::cinfo_SVWGLens))
                Exec(path + ".pastewg2()");
            else
                CodeError("PopupMenuCallback 6", kSource, __LINE__);
            break;
        }
        case 41:
            if (Is(e, SVioSection::cinfo_SVioSection)) Exec(path + ".addport(" + Number(portX) + ")");
            break;
        case 42:
            if (Is(e, SVioSection::cinfo_SVioSection)) Exec(path + ".delport(" + Number(portX) + ")");
            break;
        case 43:
            if (Is(e, SVioSection::cinfo_SVioSection)) {
                auto* io = static_cast<SVioSection*>(e);
                // Where no port is found at the click there is nothing to edit and no message.
                if (SVioPort* p = io->Port(io->FindPort(portX))) EditIOPortProperties(canvas, p, io);
            }
            break;
        case 44:
            if (Is(e, SVPlanarSection::cinfo_SVPlanarSection))
                if (wgSlabWG* s = static_cast<SVPlanarSection*>(e)->GetSlab()) ShowNode(s->getOwner());
            break;
        default: break;
    }
    if (zrerr()) zrerr().display(1);
    // Creation codes have no case of their own in the switch and are handled here. running is
    // tested again because the live actions get this far during a calculation.
    if (Is(e, SVperiodic::cinfo_SVperiodic) && !running) NewSubElement(frame, e, path, code);
    if (zrerr()) zrerr().display(1);
}

void EditElementZidodOptions(SVelement* e, const std::string& path, bool makeCompatible, wxWindow* parent,
                             zrNameSpace* ns)
{
    // Static, because the dialog is given bare character pointers into these strings. They stay
    // valid after the return, until the next call assigns new paths.
    static std::string solverPath, zidodPath;
    zrRefPtr<WGuide> g;
    const bool section = Is(e, SVWGsection::cinfo_SVWGsection) || Is(e, SVbend::cinfo_SVbend);
    if (Is(e, SVWGsection::cinfo_SVWGsection))
        g = static_cast<SVWGsection*>(e)->GetWG();
    else if (Is(e, SVbend::cinfo_SVbend))
        g = static_cast<SVbend*>(e)->GetWG();
    else if (Is(e, SVtaper::cinfo_SVtaper))
        g = zrRefPtr<WGuide>(static_cast<SVtaper*>(e)->getWG1());
    else if (Is(e, SVPlanarSection::cinfo_SVPlanarSection))
        g = static_cast<SVPlanarSection*>(e)->GetWG(0.0);
    else {
        CodeError("PopupMenuCallback 9", kSource, __LINE__);
        return;
    }
    solverPath = path + ".svp";
    zidodPath = path + ".mlp";
    // A guide whose mode list is of another type is treated like a missing guide.
    auto* list = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
    if (!g || !list) {
        zrerr().set("No waveguide");
        return;
    }
    if (makeCompatible)
        if (auto* p = static_cast<wgSolverParms*>(PublishedObject(solverPath, wgSolverParms::cinfo_wgSolverParms)))
            p->MakeCompatible(g.get(), false);
    // Clears what the lookups may have left, because the test below takes any pending error as a
    // failed edit.
    zrerr().reset();
    if (RunZidodParmsDlgFor(parent, *list, zidodPath.c_str(), solverPath.c_str(), 78, ns) && !zrerr()) {
        // For a section or bend the options belong to the guide, so the change is announced by the
        // guide's owner node, or by the guide itself when it has none. For tapers and planar
        // sections the element announces it.
        if (section) {
            if (zrProjectNode* n = g->getOwner())
                RaisePropChanged(n->getEventNode());
            else
                RaisePropChanged(g->getEventNode());
        } else {
            RaisePropChanged(e->getEventNode());
        }
    }
}

wgEVlistImpl* GetLocalModeList(SVelement* e, double z)
{
    // A wrong kind of element gives null with no error set, so callers have to test the pointer as
    // well as the error.
    if (!IsTaperLike(e)) return nullptr;
    auto* t = static_cast<SVtaperBase*>(e);
    SVTPsection* p = FirstPiece(t);
    if (!p) {
        zrerr().set("device is not evaluated\n");
        return nullptr;
    }
    double a = 0, b = 0;
    // Walks the pieces with a and b as the ends of the current one. For lengths 10, 20 and 30 and
    // z = 25 it stops with a = 10 and b = 30; z is 15 from the left and 5 from the right, so the
    // right list is returned. A z beyond the end stays in the last piece, and a tie takes the left
    // list.
    for (;;) {
        b = a + p->GetLength();
        SVTPsection* next = SVtaperBase::NextPiece(p);
        if (z < b || !next) break;
        a = b;
        p = next;
    }
    if (!Is(p, SVTPsection::cinfo_SVTPsection)) {
        CodeError("", kSource, __LINE__);
        return nullptr;
    }
    return z - a > b - z ? p->getRhsEVlist() : p->getLhsEVlist();
}

double GetElementLateralOffset(SVcomponent* c, SVelement* e)
{
    double sum = 0;
    if (!c) return 0;
    for (int i = 1; i <= c->nElts(); ++i) {
        SVelement* x = c->Elt(i);
        // Stops before adding, so the element's own offset is not counted. An element that is not
        // in the component gives the sum over the whole component.
        if (x == e) break;
        double h = 0, v = 0, a3 = 0, a4 = 0;
        x->GetOffsets(h, v, a3, a4, 1.0e50);
        sum += h;
    }
    return -sum;
}
