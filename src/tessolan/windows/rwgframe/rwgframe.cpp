/*
 * Supplies the windows and dialogs in which rectangular guides and slabs are drawn and edited, and
 * the base frame that guide windows share. Cut, paste, insert and delete on the canvases are sent
 * as command text through RunText, with the object's command name in front, and the frames rebuild
 * their drawings from the model in OnRefreshView. The list dialogs work on a copy instead, which
 * is copied back after OK and then announced with RaisePropChanged. In a guide window the slice
 * canvas leads: a click or cursor move there chooses the slab its neighbour shows. Drawn objects
 * hold pointers into the guide or slab, so a Rebuild has to follow whatever replaces slices or
 * layers.
 */
#include "tessolan/windows/rwgframe/rwgframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/ctrlsub.h>
#include <wx/layout.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "tessolan/windows/rwgframe/fwgframe.h"
#include "tessolan/windows/mwgframe/mwgframe.h"
#include "tessolan/windows/modefinder/wgrootscandlg.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/project/zrnodeobj.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/zentavis/zvarray.h"

namespace {

// Runs the text through the application's command object, or does nothing when there is none. No
// result comes back: callers look at zrerr() afterwards to learn whether the command failed.
void RunText(const ZRString& text)
{
    if (ZRCommandBase* cmd = zrGetAppServices().commandObject) cmd->Execute(text.Chars());
}

// The buffer has room for any 32-bit value: the longest, -2147483648, takes 11 characters and the
// terminator.
ZRString Num(int n)
{
    char b[24];
    std::snprintf(b, sizeof b, "%d", n);
    return ZRString(b);
}

// The print and export dialogs of a guide or slab frame; OK runs the
// frame's own "print" or "export" command with what was chosen.
void RunPrintDialog(wgNodeFrame* frame)
{
    int xs = 0, ys = 0, xo = 0, yo = 0, colour = 0;
    bool eject = false, vstack = false;
    if (PrintDlgFunc(frame->GetParent(), &xs, &ys, &xo, &yo, &colour, &eject, &vstack) != 1) return;
    // The arguments must stand in the order in which the frames publish "print", with the two
    // flags as 1 or 0, for example name.print(100,80,0,0,1,0,0).
    RunText(GetCmdName(frame) + ".print(" + Num(xs) + "," + Num(ys) + "," + Num(xo) + "," + Num(yo) + "," +
            Num(colour) + "," + Num(eject ? 1 : 0) + "," + Num(vstack ? 1 : 0) + ")");
    zrReportOutputFailure();
}

void RunExportDialog(wgNodeFrame* frame)
{
    ZRString file;
    int format = 0, mode = 0, w = 0, h = 0;
    bool toFile = false;
    if (ExportDlgFunc(frame, file, &format, &mode, &w, &h, &toFile) != 1) return;
    // The order is that of the published "export" command: format, mode, width, height. The
    // frame's handler puts them in the order its canvas wants.
    RunText(GetCmdName(frame) + ".export(" + InsertCtlChars(file) + "," + Num(format) + "," + Num(mode) + "," +
            Num(w) + "," + Num(h) + "," + Num(toFile ? 1 : 0) + ")");
    zrReportOutputFailure();
}

// The selection of a canvas as "i,j,..." and its 1-based positions.
ZRString SelectionText(uiCanvas& canvas, List<uiObjRef>& refs)
{
    // The references are left in refs for the caller, who may need the lowest index or, when
    // pasting, shifted ones.
    canvas.getSelectionList(refs);
    return ZRString(uiObjRefListToString(refs));
}

// The lowest index whatever the order of the list: 5, 3, 4 gives 3. Indices count from 1, so 0
// stands for an empty selection.
int FirstSelected(List<uiObjRef>& refs)
{
    int first = 0;
    for (int i = 1; i <= refs.size(); ++i)
        if (first == 0 || refs[i].index < first) first = refs[i].index;
    return first;
}

void ShowPendingError()
{
    if (zrerr()) zrerr().display(1);
}

// Chooses a material database for the node and runs "<node>.setmaterbase(…)";
// a file in the project's folder or in the material folder is sent by its
// bare name, any other with its whole path.
void ChooseMaterialDatabase(wxWindow* parent, zrProjectNode* node, const ZRString& current)
{
    if (!node) return;
    zrProject* root = node->getRootProject();
    if (!root) return;
    const ZRString projectDir = sPathOnly(root->getFilename());
    const ZRString currentDir = sPathOnly(current);
    // The dialog opens in the folder of the current database, or in the project's folder when that
    // name carries no path.
    const wxString start = wxString::FromUTF8((currentDir.Empty() ? projectDir : currentDir).Chars());
    const wxString chosen = wxFileSelector("Select a material database file, or NULL", start, wxEmptyString, "mat",
                                           "*.mat", 0, parent);
    // An empty answer means the dialog was cancelled, and the node keeps its database.
    if (chosen.empty()) return;
    const ZRString path(chosen.utf8_str());
    const ZRString dir = sPathOnly(path);
    // The folders are compared as exact text. With the project in /p/a, the choice /p/a/x.mat is
    // sent as x.mat, while /q/x.mat is sent whole unless /q is the material folder.
    const bool elsewhere = std::strcmp(dir.Chars(), projectDir.Chars()) != 0 && std::strcmp(dir.Chars(), materbaseDir) != 0;
    const ZRString argument = elsewhere ? path : sFileNameOnly(path);
    RunText(GetCmdName(node) + ".setmaterbase(" + InsertCtlChars(argument) + ")");
    ShowPendingError();
}

// Runs the same setmaterbase command as ChooseMaterialDatabase, but with an empty argument list.
void ClearMaterialDatabase(zrProjectNode* node)
{
    if (!node) return;
    RunText(GetCmdName(node) + ".setmaterbase()");
    ShowPendingError();
}

// The key code as the canvases read it: Ctrl+letter as the plain letter.
int KeyCode(const wxKeyEvent& e)
{
    int code = e.GetKeyCode();
    // Character events give Ctrl+A to Ctrl+Z as 1 to 26, so Ctrl+C arrives as 3 and 3 + 96 = 99 is
    // 'c'. The control state must still be tested by the caller, since the result looks like a
    // plain letter.
    if (e.ControlDown() && code >= 1 && code <= 26) code += 96;
    return code;
}

// Class data of the canvases, made once for the program's run.
struct CanvasClasses {
    // Pens, brushes and popup menus shared by the drawn objects, which keep a pointer to their
    // entry here. The entries must therefore outlive the canvases.
    UICClassData slice, background, slab;
    UICClassData layer[4];  // cfseg 0 plain, 0 grating, cfseg plain, cfseg grating
    wxPen dottedPen;
    CanvasClasses()
    {
        slice.pen = *wxBLACK_PEN;
        slice.brush = wxBrush(wxColour(180, 180, 255));
        uiCanvas::AddCommonObjMenus(slice.menu, true);
        slice.menu.AppendSeparator();
        slice.menu.Append(WGID_COPYSWG, "&Copy SWG");
        slice.menu.Append(WGID_PASTESWG, "&Paste SWG");
        slice.menu.Append(WGID_PASTESWGREF, "Paste SWG &Ref.");
        slice.menu.Append(WGID_EDITSWGDLG, "&Edit SWG...");
        background.brush = wxBrush(wxColour(255, 255, 255));
        uiCanvas::AddCommonMenus(background.menu, true);
        slab.brush = wxBrush(wxColour(255, 255, 255));
        uiCanvas::AddCommonMenus(slab.menu, false);
        const wxColour colours[4] = {wxColour(180, 180, 255), wxColour(220, 220, 255), wxColour(248, 126, 123),
                                     wxColour(180, 180, 255)};
        for (int i = 0; i < 4; ++i) {
            layer[i].pen = *wxBLACK_PEN;
            layer[i].brush = wxBrush(colours[i]);
            uiCanvas::AddCommonObjMenus(layer[i].menu, false);
            // The odd entries, 1 and 3, are those of grating layers, matching the index that
            // SwgCanvas::Rebuild works out; only they get the grating item.
            if (i % 2 == 1) {
                layer[i].menu.AppendSeparator();
                layer[i].menu.Append(WGID_GRATINGPROPS, "Grating properties");
            }
        }
        dottedPen = wxPen(wxColour(120, 120, 200), 1, wxPENSTYLE_DOT);
    }
};

CanvasClasses& Classes()
{
    // Made at the first call and not at load time, because wx pens, brushes and menus need the
    // toolkit to be started.
    static CanvasClasses* classes = new CanvasClasses;  // lives to the end of the run
    return *classes;
}

// Picks the frame by the class of the node; the first match wins, and a node of none of the four
// kinds gives null.
wgNodeFrame* MakeGuideFrame(wgNodeFrameView* view, zrProjectNode* node, wxWindow* parent)
{
    if (node->IsKindOf(RWGuideNode::getStaticClassInfo())) return new RWGuideFrame(view, parent);
    if (node->IsKindOf(wgSlabWGNode::getStaticClassInfo())) return new SlabWGFrame(view, parent);
    if (node->IsKindOf(MWGuideNode::getStaticClassInfo())) return new MWGuideFrame(view, parent);
    if (node->IsKindOf(FWGuideNode::getStaticClassInfo())) return new FWGuideFrame(view, parent);
    return nullptr;
}

// The tag under which SlabWGFrame listens to its slab, by which OnEvent tells these events from
// those it passes to the base class.
const int kSlabChanged = 7;

}  // namespace

void wgRegisterGuideFrames() { wgSetFrameFactory(MakeGuideFrame); }

// The program links this unit with its frames; registering at load time
// needs no call from the layers below.
namespace {
struct GuideFrameRegistrar {
    GuideFrameRegistrar() { wgRegisterGuideFrames(); }
} gGuideFrameRegistrar;
}  // namespace

// Empty on purpose: a reference to this name makes the linker take the unit out of a static
// library, and the registrar above comes with it.
extern "C" void tsLinkGuideFrames() {}

// True for a non-empty name, a colon and a number of at least 1: "g:2" passes, while "g:0", "g"
// and ":3" do not, the last because %[ must match at least one character. Text after the number is
// ignored.
bool wgIsGratingFlags(const char* flags)
{
    if (!flags) return false;
    char name[64];
    char sep = 0;
    int n = 0;
    // The flags text holds at most 59 characters; the widths keep every
    // conversion inside its buffer.
    if (std::sscanf(flags, "%63[^:]%c%d", name, &sep, &n) != 3) return false;
    return sep == ':' && n >= 1;
}

// Gives an empty text for a slice number out of range or a slice without a slab, the project name
// for a slab that has an owner, and "local:" with a slice number for the rest. When slices 2 and 4
// share a local slab, both read "local:2".
ZRString wgSliceSlabName(RWGuide& guide, int k, zrProjectNode* base)
{
    if (k < 1 || k > guide.nSlices()) return ZRString("");
    wgSlabWG* slab = guide.slice(k).slab.get();
    if (!slab) return ZRString("");
    if (slab->getOwner()) return getProjNodeNameFromObject(slab, base);
    // A local slab is named by the first slice that holds it: the slices
    // that share it read the same name, and the first one its own number
    // (an empty name read as a slice without a slab).
    for (int j = 1; j < k; ++j)
        if (guide.slice(j).slab.get() == slab) return ZRString("local:") + Num(j);
    return ZRString("local:") + Num(k);
}

// ---------------------------------------------------------------- UICSlice

UICSlice::UICSlice(UICClassData* data, const RectT<double>& r, RWGsliceData* s, bool same)
    : UICRectangle(data, r), slice(s), sameSlabAsNext(same)
{}

UICSlice::~UICSlice() = default;

void UICSlice::Draw(uiDrawOptions& o)
{
    wxDC& dc = *o.dc;
    const wxPoint p1 = o.ToDev(PointT<double>(rect.x1, rect.y1));
    const wxPoint p2 = o.ToDev(PointT<double>(rect.x2, rect.y2));
    const wxPen& pen = classData && classData->pen.IsOk() ? classData->pen : *wxBLACK_PEN;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(o.getLayerBrush(classData ? classData->brush : *wxGREY_BRUSH));
    // The fill starts one pixel to the right of the slice's left edge, since that column holds the
    // right-hand line of the slice before. With edges at pixels 0, 10 and 20 the second fill
    // covers 11 to 20 and the line at 10 survives.
    dc.DrawRectangle(p1.x + 1, p1.y, p2.x - p1.x, p2.y - p1.y + 1);
    dc.SetPen(o.getLayerPen(pen));
    dc.DrawLine(p1.x, p1.y, p2.x, p1.y);
    dc.DrawLine(p1.x, p2.y, p2.x, p2.y);
    // The right edge is dotted when the next slice holds the very same slab, which shows that
    // editing one changes the other. The left edge is left to the neighbour.
    dc.SetPen(sameSlabAsNext ? Classes().dottedPen : o.getLayerPen(pen));
    dc.DrawLine(p2.x, p1.y, p2.x, p2.y);
    dc.SetPen(*wxBLACK_PEN);
    if (slice && slice->slab.get()) {
        wgSlabWG& s = *slice->slab.get();
        double h = 0;
        // Heights add up from the bottom of the guide. The loop stops before the last layer, so
        // its upper face gets no line of its own: sizes 1, 0.5 and 2 give lines at 1 and 1.5.
        for (int j = 1; j < s.nLayers(); ++j) {
            h += double(s.layer(j).size);
            const wxPoint a = o.ToDev(PointT<double>(rect.x1, h)), b = o.ToDev(PointT<double>(rect.x2, h));
            dc.DrawLine(a.x, a.y, b.x, b.y);
        }
    }
    const double e = slice ? double(slice->etch) : 0;
    if (e > 0) {
        const double top = rect.y1;
        const wxPoint a = o.ToDev(PointT<double>(rect.x1, top));
        // The etched part reaches down from the top and is cut off at the bottom of the guide: at
        // height 4 an etch of 1.5 is drawn from 4 to 2.5, and one of 6 from 4 to 0.
        const wxPoint b = o.ToDev(PointT<double>(rect.x2, top - std::min(e, top)));
        dc.SetBrush(*wxLIGHT_GREY_BRUSH);
        dc.DrawRectangle(a.x, a.y, b.x - a.x + 1, b.y - a.y + 1);
    }
    dc.SetPen(wxNullPen);
}

// ---------------------------------------------------------------- UICLayer

UICLayer::UICLayer(UICClassData* data, const RectT<double>& r, wgLayer* l, wgSlabWG* s, bool grating)
    : UICRectangle(data, r), layer(l), slab(s), gratingLayer(grating)
{}

UICLayer::~UICLayer() = default;

void UICLayer::Draw(uiDrawOptions& o)
{
    UICRectangle::Draw(o);
    if (!layer) return;
    if (slab) {
        bool present = false;
        // Looks for the layer by address, without reading through the pointer, because the slab
        // may have dropped it since this object was made. The slab itself must still exist for the
        // test.
        for (int j = 1; j <= slab->nLayers() && !present; ++j) present = &slab->layer(j) == layer;
        if (!present) return;
    }
    wxDC& dc = *o.dc;
    const wxPoint p1 = o.ToDev(PointT<double>(rect.x1, rect.y1));
    const wxPoint p2 = o.ToDev(PointT<double>(rect.x2, rect.y2));
    char label[96];
    // The label is the material's name if it has one, else the xx index to four digits (3.4567
    // reads 3.457), with dots added when GetMaterialKind() is not 0.
    if (!layer->getMaterialName().Empty())
        std::snprintf(label, sizeof label, "%s", layer->getMaterialName().Chars());
    else if (layer->GetMaterialKind() == 0)
        std::snprintf(label, sizeof label, "%.4g", double(layer->nr.xx));
    else
        std::snprintf(label, sizeof label, "%.4g...", double(layer->nr.xx));
    const int H = p2.y - p1.y;
    if (gratingLayer && H > 3) {
        // The zigzag is as tall as the layer allows, between 1 and 15 pixels: a height of 10 gives
        // d = 6, one of 30 gives 15. It is also the horizontal step, so the lower bound of 1 keeps
        // the loop moving.
        const int d = std::clamp(H - 4, 1, 15);
        const int y = (p1.y - d + p2.y) / 2;
        bool up = true;
        for (int x = p1.x + d / 2; x + d <= p2.x - d / 2; x += d) {
            if (up)
                dc.DrawLine(x, y + d, x + d, y);
            else
                dc.DrawLine(x, y, x + d, y + d);
            up = !up;
        }
    }
    const wxString text = wxString::FromUTF8(label);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    // The label is left out when it would not fit inside the layer.
    if (w < p2.x - p1.x && h < std::abs(p2.y - p1.y))
        dc.DrawText(text, (p1.x + p2.x) / 2 - w / 2, (p1.y + p2.y) / 2 - h / 2);
}

// ---------------------------------------------------------------- SwgCanvas

wxBEGIN_EVENT_TABLE(SwgCanvas, uiCanvas) EVT_MENU(WGID_GRATINGPROPS, SwgCanvas::OnGratingMenu) wxEND_EVENT_TABLE()

SwgCanvas::SwgCanvas(SlabWGFrame* sf, RWGuideFrame* hf, const wxPoint& pos, const wxSize& size)
    : uiCanvas(sf ? static_cast<wxWindow*>(sf) : static_cast<wxWindow*>(hf), pos, size, 0, false),
      slabFrame(sf),
      hostFrame(hf)
{
    // One of the two frames is given and the other is null: the slab's own window or the guide
    // window that hosts this pane. EditSlab and Rebuild later choose their sources by it.
    Classes();
    setBackgroundUICClass(Classes().slab);
    // All layers are drawn from 0 to 1 in x, so a horizontal scale would mean nothing; only
    // heights are to scale.
    setNoXScale(true);
    EnableRulers(false, true);
    EnableScrollBars(false, true);
    CreateDefaultLayers();
}

SwgCanvas::~SwgCanvas() = default;

// Changes the slab and asks for a repaint, but leaves the drawn layers of the former slab in
// place. Callers follow it with Rebuild, which makes the objects for the new one.
void SwgCanvas::SetSlab(wgSlabWG* s)
{
    slab = s;
    Refresh();
}

// The slab's layers go into object layer 2, kept in order of y and made the active one, so that
// selection indices and the cursor position there count slab layers.
void SwgCanvas::AddTheLayers()
{
    AddLayer(2);
    AddLayer(3);
    getLayer(2).setYOrdered(true);
    setActiveLayer(2);
    SetSelectTool();
}

void SwgCanvas::Rebuild(bool refresh)
{
    // The object layers are put back before the early return for an empty slab, so that an empty
    // pane is still set up for selection and the cursor.
    ClearObjects();
    AddTheLayers();
    if (refresh) Refresh();
    if (!slab || slab->GetHeight() == 0 || slab->nLayers() == 0) return;
    double z = 0;
    // Layers are stacked upwards from 0, with the upper edge as the rectangle's first y: sizes 1
    // and 0.5 give 1 to 0 and 1.5 to 1. They are added in slab order, so object index and layer
    // number agree.
    for (int j = 1; j <= slab->nLayers(); ++j) {
        wgLayer& l = slab->layer(j);
        const double z0 = z;
        z += double(l.size);
        const bool grating = wgIsGratingFlags(l.getFlags().Chars());
        // The four looks are numbered from two flags: a grating with cfseg 0 takes entry 1, a
        // plain layer with cfseg set takes 2, and a grating with cfseg set takes 3.
        UICClassData* data = &Classes().layer[(l.cfseg ? 2 : 0) + (grating ? 1 : 0)];
        AddObject(new UICLayer(data, RectT<double>(0, z, 1.0, z0), &l, slab, grating), 2, true);
    }
    double top = z, bottom = 0;
    if (hostFrame && hostFrame->getGuide()) {
        double w = 0, h = 0;
        hostFrame->getGuide()->GetSize(w, h);
        top = h;
        // The heights the slice drawing shows, so that a layer stands level
        // with its place in the guide.
        if (RwgCanvas* slices = hostFrame->getSliceCanvas()) {
            const RectT<double>& shown = slices->getZoomRect();
            // Until the slice canvas has a proper range, with the top above the bottom, the whole
            // guide height is used instead.
            if (shown.y1 > shown.y2) {
                top = shown.y1;
                bottom = shown.y2;
            }
        }
    }
    setUsrRect(RectT<double>(0, top, 1.0, bottom));
    // Puts the cursor where the last insert, cut, delete or paste wanted it, now that the objects
    // have been made anew.
    getLayer(2).SetObjListCursors(restoreCursor, restoreCursor);
}

// Inside a guide window the name is formed through the guide; in a slab window it is the slab's
// own.
ZRString SwgCanvas::SlabName()
{
    if (!slab) return ZRString("");
    return guide ? wgGetCmdName(guide, slab) : GetCmdName(slab);
}

void SwgCanvas::InsertLayer()
{
    if (!slab || getNumLayers() < 2) return;
    const int c = getLayer(2).getCursorPosn();
    // The cursor position is the number of layers below it, so a cursor at 2 sends insertlayer(3)
    // and asks for cursor 4. It is set before the command so that a Rebuild during the command
    // already finds it.
    restoreCursor = c + 2;
    RunText(SlabName() + ".insertlayer(" + Num(c + 1) + ")");
}

void SwgCanvas::CopyLayers()
{
    if (!slab) return;
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (!list.Empty()) RunText(SlabName() + ".copylayers(" + list + ")");
}

void SwgCanvas::CutLayers()
{
    if (!slab) return;
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (list.Empty()) return;
    RunText(SlabName() + ".cutlayers(" + list + ")");
    // The cursor goes to the gap before the first layer removed: cutting 3 and 5 gives 2. After a
    // failed command the layers are taken as unchanged and the old value stays.
    if (!zrerr()) restoreCursor = FirstSelected(refs) - 1;
}

void SwgCanvas::DeleteLayers()
{
    if (!slab) return;
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (list.Empty()) return;
    // Deleting asks first, whereas CutLayers does not. This also covers the Delete key and Ctrl+D,
    // which both come here.
    if (zrMessageBox("are you sure you want to delete selected layers?", "TESSOLAN", wxOK | wxCANCEL, this) != wxOK)
        return;
    RunText(SlabName() + ".deletelayers(" + list + ")");
    if (!zrerr()) restoreCursor = FirstSelected(refs) - 1;
}

void SwgCanvas::PasteLayers()
{
    if (!slab || getNumLayers() < 2) return;
    ObjClipboard& clip = wgObjClipboard();
    // Copied layers lie on the clipboard as separate objects, so its size is the number of layers.
    // The first one is tested for its class, to turn away slabs and slice lists.
    if (clip.size() < 1 || !clip.getObject(1) || !clip.getObject(1)->IsKindOf(wgLayer::getStaticClassInfo())) return;
    const int N = clip.size();
    List<uiObjRef> refs;
    getSelectionList(refs);
    // A paste replaces the selection. The new layers go in at or below the lowest selected one,
    // which pushes the selected ones up by N, so the indices are raised first. With cursor 4,
    // layers 3 and 4 selected and N = 2, p is 3: pastelayers(3), then deletelayers(5,6), and the
    // cursor goes to 2 + 3 - 1 = 4.
    int p = getLayer(2).getCursorPosn() + 1;
    for (int i = 1; i <= refs.size(); ++i) {
        p = std::min(p, refs[i].index);
        refs[i].index += N;
    }
    const ZRString raised(uiObjRefListToString(refs));
    const ZRString name = SlabName();
    RunText(name + ".pastelayers(" + Num(p) + ")");
    if (refs.size() > 0) RunText(name + ".deletelayers(" + raised + ")");
    if (!zrerr()) restoreCursor = N + p - 1;
}

void SwgCanvas::EditSlab(int k)
{
    if (!slab) return;
    Materbase* db = nullptr;
    ZRString file;
    double lambda = 0;
    zrNameSpace* ns = nullptr;
    // In a guide window database, wavelength and name space come from the guide and its frame, and
    // no material file name is passed. A slab window has no wavelength, so 0 is passed, and its
    // file name comes from the node.
    if (hostFrame) {
        db = wgGuideMaterbase(hostFrame->getGuide());
        lambda = wgGuideWavelength(hostFrame->getGuide());
        ns = hostFrame->GetNameSpace();
    } else if (slabFrame) {
        db = slab->GetMaterbase();
        zrProjectNode* node = slabFrame->getProjectNode();
        if (node && node->IsKindOf(wgSlabWGNode::getStaticClassInfo()))
            file = static_cast<wgSlabWGNode*>(node)->getMaterialFileName();
        ns = slabFrame->GetNameSpace();
    }
    // The slab is noted before the dialog opens, so that the one edited is also the one announced,
    // even if the pane is given another meanwhile.
    wgSlabWG* shown = slab;
    if (EditSlabDialog(this, shown, db, file.Empty() ? nullptr : file.Chars(), lambda, k, ns) && !zrerr())
        RaisePropChanged(shown->getEventNode());
}

void SwgCanvas::OnEditProperties(wxPoint&, uiObjRef& ref)
{
    // The index of the object is the layer number, because Rebuild adds the objects in slab order;
    // the dialog opens on that layer.
    if (slab) EditSlab(ref.index);
    ShowPendingError();
}

void SwgCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    // Takes the keyboard focus, without which OnKey would not see the editing keys.
    if (e.LeftDown()) SetFocus();
    // While something runs or an error is pending, a right click is dropped before the base canvas
    // sees it.
    if (e.RightDown() && (running || zrerr())) return;
    uiCanvas::OnMouseEvent(e, usr);
}

void SwgCanvas::OnKey(wxKeyEvent& e)
{
    const int code = KeyCode(e);
    const bool ctrl = e.ControlDown();
    // 127 is the Delete key. The editing letters without Ctrl are swallowed, and any other key is
    // skipped so that it can be handled elsewhere. The range test guards strchr, which would find
    // the terminating zero for code 0 and compares its argument as a char.
    if (ctrl && code == 'c')
        CopyLayers();
    else if ((ctrl && code == 'd') || code == 127)
        DeleteLayers();
    else if (ctrl && code == 'n')
        InsertLayer();
    else if (ctrl && code == 'v')
        PasteLayers();
    else if (ctrl && code == 'x')
        CutLayers();
    else if (!ctrl && code > 0 && code < 128 && std::strchr("cdnvx", code))
        return;
    else {
        e.Skip();
        return;
    }
    ShowPendingError();
}

// ---------------------------------------------------------------- RwgCanvas

wxBEGIN_EVENT_TABLE(RwgCanvas, uiCanvas) EVT_MENU_RANGE(WGID_COPYSWG, WGID_EDITSWGDLG, RwgCanvas::OnSliceMenu)
    wxEND_EVENT_TABLE()

        RwgCanvas::RwgCanvas(RWGuideFrame* f, RWGuide* g, const wxPoint& pos, const wxSize& size)
    : uiCanvas(f, pos, size, 0, false), guide(g), frame(f)
{
    ClearObjects();
    AddTheLayers();
    Classes();
    setBackgroundUICClass(Classes().background);
    EnableScrollBars(true, true);
    // The guide is drawn to scale (a micrometre spans as many pixels
    // across as up), centred with a margin at any window size.
    setKeepAspect(true);
    CreateDefaultLayers();
    // The slab column beside it follows the heights shown here.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        SetClientSize(GetClientSize());
        // The slice canvas is made before the slab canvas, so an early size event may find no
        // neighbour yet.
        if (frame && frame->getSlabCanvas()) frame->getSlabCanvas()->Rebuild(false);
        e.Skip();
    });
}

RwgCanvas::~RwgCanvas() = default;

void RwgCanvas::AddTheLayers()
{
    AddLayer(2);
    AddLayer(3);
    getLayer(2).setXOrdered(true);
    setActiveLayer(2);
    SetSelectTool();
}

void RwgCanvas::Rebuild(bool refresh)
{
    ClearObjects();
    AddTheLayers();
    if (refresh) Refresh();
    if (!guide) return;
    double width = 0, height = 0;
    guide->GetSize(width, height);
    const int n = guide->nSlices();
    // Written as !(x > 0) so that a width or height that is not a number is turned away too.
    if (!(width > 0) || !(height > 0) || n == 0) return;
    double x = 0;
    for (int i = 1; i <= n; ++i) {
        RWGsliceData& s = guide->slice(i);
        // Slices lie side by side from x = 0, each over the full height of the guide: widths 2, 3
        // and 2 give 0 to 2, 2 to 5 and 5 to 7.
        const double x0 = x;
        x += double(s.width);
        // Two neighbouring slices without a slab do not count as sharing one, hence the test for
        // null.
        const bool same = i < n && s.slab.get() && guide->slice(i + 1).slab.get() == s.slab.get();
        AddObject(new UICSlice(&Classes().slice, RectT<double>(x0, height, x, 0), &s, same), 2, true);
    }
    // A rectangle of no width at x = 0 stands for the left edge of the guide, since UICSlice::Draw
    // draws right edges but no left one. It goes into object layer 1, where it does not disturb
    // the slice indices of layer 2.
    AddObject(new UICRectangle(&Classes().slice, RectT<double>(0, height, 0, 0)), 1, true);
    // A guide of a new size opens fitted; the same size keeps the user's zoom.
    SetContainerRect(RectT<double>(0, height, width, 0), 0.05, 0.05);
    getLayer(2).SetObjListCursors(restoreCursor, restoreCursor);
}

// Finds the first slice whose right edge lies beyond the last click. With widths 2 and 3, a click
// at 1.9 gives 1, one at exactly 2 gives 2, and one at 5 or more gives 0, as does a click at or
// left of 0. A clickX of -1 therefore means that there is no click to go by.
int RwgCanvas::SliceAtClick() const
{
    if (!guide || !(clickX > 0)) return 0;
    double sum = 0;
    for (int i = 1; i <= guide->nSlices(); ++i) {
        sum += double(guide->slice(i).width);
        if (sum > double(clickX)) return i;
    }
    return 0;
}

void RwgCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    if (e.LeftDown()) SetFocus();
    if (e.RightDown()) {
        if (running || zrerr()) return;
        clickX = float(usr.x);
        clickY = float(usr.y);
        // The selection the canvas makes under a right click does not move
        // the slab pane: the slice menu acts on the slice at the click.
        clickHandled = !(clickX < 0);
    }
    if (e.LeftDown()) {
        // The click is noted before the base canvas handles the event, because the selection made
        // there may come back through OnMoveObjListCursors, which must find the pane already set.
        clickHandled = true;
        clickX = float(usr.x);
        clickY = float(usr.y);
        const int k = SliceAtClick();
        SwgCanvas* sc = frame->getSlabCanvas();
        sc->SetSlab(nullptr);
        // A click outside the slices leaves the pane without a slab, and SetSliceStatus(0) empties
        // the status line.
        if (k > 0) sc->SetSlab(guide->slice(k).slab.get());
        sc->Rebuild(true);
        frame->SetSliceStatus(k);
    }
    uiCanvas::OnMouseEvent(e, usr);
}

void RwgCanvas::OnMoveObjListCursors(int, int)
{
    // A left click has set the slab pane and the status itself, also for a
    // click left of the guide, which shows no slice.
    if (!guide || guide->nSlices() == 0 || clickHandled) {
        // The flag serves for one notification; a later cursor move, from the keyboard for
        // instance, goes by the selection again.
        clickHandled = false;
        clickX = -1;
        return;
    }
    if (getNumLayers() < 2) return;
    List<uiObjRef> refs;
    getSelectionList(refs);
    const int n = guide->nSlices();
    // A single selected slice decides. Otherwise it is the slice after the cursor, held within 1
    // to n: with 3 slices a cursor at 3 gives slice 3, not 4.
    int k;
    if (refs.size() == 1)
        k = refs[1].index;
    else
        k = std::max(1, std::min(n, getLayer(2).getCursorPosn() + 1));
    SwgCanvas* sc = frame->getSlabCanvas();
    sc->SetSlab(nullptr);
    // With several slices selected the pane stays empty, because no one slab stands for them all.
    if (refs.size() <= 1 && k >= 1 && k <= n) sc->SetSlab(guide->slice(k).slab.get());
    sc->Rebuild(true);
    frame->SetSliceStatus(k);
}

void RwgCanvas::OnEditProperties(wxPoint&, uiObjRef&)
{
    EditGuide(SliceAtClick());
    ShowPendingError();
}

// Edits a copy of the guide in the list dialog and, after OK, copies it back into the same guide
// object. A k above 0 is the slice the dialog opens on; 0 or -1 asks for none in particular.
void RwgCanvas::EditGuide(int k)
{
    if (!guide) return;
    zrProjectNode* node = frame->getProjectNode();
    WGuideNode* wn = node && node->IsKindOf(WGuideNode::getStaticClassInfo()) ? static_cast<WGuideNode*>(node)
                                                                              : nullptr;
    const ZRString file = wn ? wn->getMaterialFileName() : ZRString("");
    TextBlock before;
    // The guide's text is written out before the dialog, while it still describes the old state;
    // it becomes the cached block after the copy.
    guide->WriteTB(before, file.Chars());
    auto* d = new RWGEditDlg(this, guide, node, wgGuideMaterbase(guide), file.Empty() ? nullptr : file.Chars(),
                             wgGuideWavelength(guide), frame->GetNameSpace(), k);
    // The dialog is destroyed at the next idle time: its copy is read now.
    if (d->DoExecute() != 1 || zrerr()) return;
    SwgCanvas* sc = frame->getSlabCanvas();
    // The copy replaces the guide's slices and local slabs: nothing may
    // point at the old ones any more.
    sc->SetSlab(nullptr);
    sc->Rebuild(false);
    guide->CopyFrom(d->getEditGuide(), nullptr, ZRNS_OWN, 0);
    guide->EnsureCachedBlock();
    guide->SetCachedBlock(before);
    // The slice objects point at the guide's slices, which CopyFrom has just replaced, so they are
    // made anew before the change is announced and others start to react to it.
    Rebuild(true);
    OnMoveObjListCursors(0, 0);
    if (!zrerr()) RaisePropChanged(guide->getEventNode());
    sc->SetSlab(nullptr);
    sc->Rebuild(true);
}

void RwgCanvas::InsertSlice()
{
    if (!guide || getNumLayers() < 2) return;
    const int c = getLayer(2).getCursorPosn();
    // Works as in SwgCanvas::InsertLayer: a cursor after slice 1 sends insertslice(2) and asks for
    // cursor 3.
    restoreCursor = c + 2;
    RunText(GetCmdName(guide) + ".insertslice(" + Num(c + 1) + ")");
}

void RwgCanvas::CopySlices()
{
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (!list.Empty()) RunText(GetCmdName(guide) + ".copyslices(" + list + ")");
}

void RwgCanvas::CutSlices()
{
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (list.Empty()) return;
    RunText(GetCmdName(guide) + ".cutslices(" + list + ")");
    if (!zrerr()) restoreCursor = FirstSelected(refs) - 1;
}

void RwgCanvas::DeleteSlices()
{
    List<uiObjRef> refs;
    const ZRString list = SelectionText(*this, refs);
    if (list.Empty()) return;
    if (zrMessageBox("delete selected slices?", "TESSOLAN", wxOK | wxCANCEL, this) != wxOK) return;
    RunText(GetCmdName(guide) + ".deleteslices(" + list + ")");
    if (!zrerr()) restoreCursor = FirstSelected(refs) - 1;
}

void RwgCanvas::PasteSlices()
{
    if (!guide || getNumLayers() < 2) return;
    ObjClipboard& clip = wgObjClipboard();
    // Copied slices lie on the clipboard as one list object, unlike layers, which lie there one by
    // one. The size must therefore be 1, and the number of slices is read from inside the list.
    if (clip.size() != 1 || !clip.getObject(1) ||
        !clip.getObject(1)->IsKindOf(&RWGsliceDataList::cinfo_RWGsliceDataList))
        return;
    const int s = static_cast<RWGsliceDataList*>(clip.getObject(1))->slices.size();
    List<uiObjRef> refs;
    getSelectionList(refs);
    // The selection is replaced as in PasteLayers. With three slices on the clipboard, cursor 1
    // and slice 2 selected, p is 2 and the selected slice will move to 5: pasteslices(2), then
    // deleteslices(5), and the cursor goes to 3 + 2 - 1 = 4.
    int p = getLayer(2).getCursorPosn() + 1;
    for (int i = 1; i <= refs.size(); ++i) {
        p = std::min(p, refs[i].index);
        refs[i].index += s;
    }
    const ZRString raised(uiObjRefListToString(refs));
    const ZRString name = GetCmdName(guide);
    RunText(name + ".pasteslices(" + Num(p) + ")");
    if (refs.size() > 0) RunText(name + ".deleteslices(" + raised + ")");
    if (!zrerr()) restoreCursor = s + p - 1;
}

void RwgCanvas::OnSliceMenu(wxCommandEvent& e)
{
    // The menu works on the slice under the click, not on the selection. Outside the guide k is 0
    // and no item does anything.
    const int k = SliceAtClick();
    const ZRString name = GetCmdName(guide);
    switch (e.GetId()) {
    case WGID_COPYSWG:
        if (k > 0) RunText(name + ".copyslab(" + Num(k) + ")");
        break;
    case WGID_PASTESWG:
        if (k > 0) RunText(name + ".pasteslab(" + Num(k) + ")");
        break;
    case WGID_PASTESWGREF: {
        ObjClipboard& clip = wgObjClipboard();
        // A reference can be pasted only when the clipboard holds a single slab; otherwise the
        // item is passed over without a message.
        if (clip.size() == 1 && clip.getObject(1) && clip.getObject(1)->IsKindOf(wgSlabWG::getStaticClassInfo()) &&
            k > 0)
            RunText(name + ".pasteslabref(" + Num(k) + ")");
        break;
    }
    case WGID_EDITSWGDLG:
        if (k > 0) {
            // Holds a reference of its own while the dialog is open, so that the slab lives on
            // even if the slice is given another one.
            zrRefPtr<wgSlabWG> slab(guide->slice(k).slab);
            EditSlabDialog(this, slab.get(), wgGuideMaterbase(guide), nullptr, wgGuideWavelength(guide), 0,
                           frame->GetNameSpace());
            if (slab) RaisePropChanged(slab->getEventNode());
        }
        break;
    default:
        break;
    }
    ShowPendingError();
}

void RwgCanvas::OnKey(wxKeyEvent& e)
{
    const int code = KeyCode(e);
    const bool ctrl = e.ControlDown();
    // The keys are those of the slab canvas, with Ctrl+T added to copy the whole node. The frame's
    // own character handler has the same key for when no canvas has taken it.
    if (ctrl && code == 'c')
        CopySlices();
    else if ((ctrl && code == 'd') || code == 127)
        DeleteSlices();
    else if (ctrl && code == 'n')
        InsertSlice();
    else if (ctrl && code == 't')
        frame->CopyNode();
    else if (ctrl && code == 'v')
        PasteSlices();
    else if (ctrl && code == 'x')
        CutSlices();
    else if (!ctrl && code > 0 && code < 128 && std::strchr("cdntvx", code))
        return;
    else {
        e.Skip();
        return;
    }
    ShowPendingError();
}

// ---------------------------------------------------------------- WGuideFrame

zrClassInfo WGuideFrame::cinfo_WGuideFrame("WGuideFrame", &wgNodeFrame::cinfo_wgNodeFrame, nullptr, nullptr);

wxBEGIN_EVENT_TABLE(WGuideFrame, wgNodeFrame) EVT_CLOSE(WGuideFrame::OnCloseFrame)
    EVT_CHAR(WGuideFrame::OnCharFrame) wxEND_EVENT_TABLE()

        WGuideFrame::WGuideFrame(zrNodeView* view, wxWindow* parent)
    : wgNodeFrame(view, parent, true, 450, 280)
{
    zrProjectNode* node = getProjectNode();
    WGuideNode* wn = node && node->IsKindOf(WGuideNode::getStaticClassInfo()) ? static_cast<WGuideNode*>(node)
                                                                              : nullptr;
    // Leaves waveguide unset when the node holds no guide. The constructors of the derived frames
    // test for that and stop before they make their canvases.
    if (!wn || !wn->getGuide()) {
        CodeError("WGuideFrame::WGuideFrame", "wgframe", 0);
        return;
    }
    waveguide = wn->getGuide();
    CreateStatusBar(1, wxSTB_SIZEGRIP);
    modeFinderSettings = tsFreshModeFinderSettings();
    arrayCfg.reset(new zvArrayCfg);
    arrayCfg->backgroundType3d = 2;
    arrayCfg->type3d = ZV_2D;
    arrayCfg->isColourMapShown = 1;
}

WGuideFrame::~WGuideFrame()
{
    // The view is a child window, destroyed with this frame: it must not
    // report to a frame half gone.
    if (rixView) rixView->ForgetOwner();
    rixView = nullptr;
}

bool WGuideFrame::Show(bool show)
{
    // The index preview is a window of its own beside the frame, so it is shown and hidden along
    // with it.
    if (rixView) rixView->Show(show);
    return wgNodeFrame::Show(show);
}

void WGuideFrame::PlotIndexProfile()
{
    if (!waveguide) return;
    // The dialog edits copies: a refused grid leaves the settings as they were.
    char range[4][20];
    char* kept[4] = {rixXMin, rixXMax, rixYMin, rixYMax};
    for (int i = 0; i < 4; ++i) {
        // The range texts are copied as whole 20-byte fields and the last byte is set to zero, so
        // that they end even if the stored text filled the field.
        std::memcpy(range[i], kept[i], sizeof range[i]);
        range[i][sizeof range[i] - 1] = 0;
    }
    int nx = rixNx, ny = rixNy, component = rixComponent;
    auto* d = new DDialog(this, "IDD_PLOTWGRIX", 1);
    d->SetNameSpace(GetNameSpace());
    const char* names[4] = {"IDC_XMIN", "IDC_XMAX", "IDC_YMIN", "IDC_YMAX"};
    for (int i = 0; i < 4; ++i) d->DConnect(range[i], names[i], 20);
    // A grid out of range is refused at OK, the dialog still open.
    d->DConnect(nx, "IDC_NXSEG");
    d->DRange("IDC_NXSEG", 1, wgRIXMaxSteps);
    d->DConnect(ny, "IDC_NYSEG");
    d->DRange("IDC_NYSEG", 1, wgRIXMaxSteps);
    d->DConnect(component, "IDC_TENSORCPT", 0, "Nxx;Nyy;Nzz;ALPHAxx;ALPHAyy;ALPHAzz");
    if (d->DoExecute() != 1) return;
    // The grid is tested once more after the dialog, before any setting is touched; a refusal
    // leaves the earlier preview and its settings alone.
    if (nx < 1 || ny < 1 || nx > wgRIXMaxSteps || ny > wgRIXMaxSteps) {
        zrerr().set("index preview grid %d x %d refused: 1 to %d steps either way\n", nx, ny, int(wgRIXMaxSteps));
        return;
    }
    for (int i = 0; i < 4; ++i) std::memcpy(kept[i], range[i], sizeof range[i]);
    rixNx = nx;
    rixNy = ny;
    // Held to the six choices of the list above, which are numbered from 0.
    rixComponent = std::clamp(component, 0, 5);
    const wxPoint p = GetPosition();
    const wxSize s = GetSize();
    // The preview is a square as high as the frame, set against its right edge: a frame at (100,
    // 50) of 450 by 280 puts it at (550, 50) with 280 by 280. An open preview is cleared, moved
    // and updated rather than made again.
    if (rixView) {
        rixView->getChart()->Clear();
        rixView->SetSize(p.x + s.x, p.y, s.y, s.y);
        rixView->Update();
    } else {
        rixView = new wgRIXView(this, p.x + s.x, p.y, s.y, s.y);
    }
}

// Adds the tools but does not call Realize, which wx needs after the last tool; the frames do that
// once they have finished the bar.
void WGuideFrame::AddWaveguideTools(wxToolBar* bar)
{
    const wxColour green = *wxGREEN;
    zrAddTool(bar, WGID_EDITWG, "IDB_WGedit", &green, "edit waveguide", zrMainProgramModule());
    zrAddTool(bar, WGID_TEXTEDIT, "IDB_WGtextedit", &green, "edit waveguide as text", zrMainProgramModule());
    zrAddTool(bar, WGID_RIXVIEW, "IDB_WGrixView", &green, "refractive index preview", zrMainProgramModule());
    zrAddTool(bar, WGID_OPTIONS, "IDB_WGoptions", &green, "preconfigure solver options", zrMainProgramModule());
    zrAddTool(bar, WGID_SOLVE, "IDB_WGsolve", &green, "open the default TESSOLAN solver", zrMainProgramModule());
}

void WGuideFrame::OnMenuCommand(int id)
{
    // These commands are dropped while something runs. The index preview and the text editor are
    // not in the list and stay available.
    const bool idleOnly = id == WGID_SOLVE || id == WGID_OPTIONS || id == WGID_EDITWG || id == WGID_SETMATERBASE ||
                          id == WGID_UNSETMATERBASE || id == WGID_PRINT || id == WGID_EXPORT;
    if (idleOnly && running) return;
    zrProjectNode* node = getProjectNode();
    WGuideNode* wn = node && node->IsKindOf(WGuideNode::getStaticClassInfo()) ? static_cast<WGuideNode*>(node)
                                                                              : nullptr;
    switch (id) {
    case WGID_SOLVE:
        if (wn && waveguide) RunModeFinderForNode(this, modeFinderSettings, *wn, true, GetNameSpace(), true);
        break;
    case WGID_OPTIONS: {
        // The solver options exist for a wgEVlistImpl alone; a guide with no list or one of
        // another class makes the command do nothing.
        wgEVlistImpl* list = waveguide ? dynamic_cast<wgEVlistImpl*>(waveguide->getEVlist()) : nullptr;
        if (!list || !wn) break;
        const ZRString name = GetCmdName(node);
        const ZRString mlp = name + ".evlist.mlp", svp = name + ".evlist.svp";
        if (RunZidodParmsDlgFor(this, *list, mlp.Chars(), svp.Chars(), 15, GetNameSpace()) && !zrerr())
            RaisePropChanged(node->getEventNode());
        break;
    }
    case WGID_RIXVIEW:
        PlotIndexProfile();
        break;
    // Taken here so that this id does not reach the base class.
    case WGID_NOTHING:
        break;
    case WGID_EDITWG:
        EditWaveguide();
        break;
    case WGID_TEXTEDIT:
        zrGlobalBlockEditorFrame::EditBlock(getProjectNode());
        break;
    case WGID_SETMATERBASE:
        SetMaterialDatabase();
        break;
    case WGID_UNSETMATERBASE:
        UnsetMaterialDatabase();
        break;
    case WGID_PRINT:
        RunPrintDialog(this);
        break;
    case WGID_EXPORT:
        RunExportDialog(this);
        break;
    default:
        wgNodeFrame::OnMenuCommand(id);
    }
}

void WGuideFrame::SetMaterialDatabase()
{
    zrProjectNode* node = getProjectNode();
    WGuideNode* wn = node && node->IsKindOf(WGuideNode::getStaticClassInfo()) ? static_cast<WGuideNode*>(node)
                                                                              : nullptr;
    ChooseMaterialDatabase(this, node, wn ? wn->getMaterialFileName() : ZRString(""));
}

void WGuideFrame::UnsetMaterialDatabase() { ClearMaterialDatabase(getProjectNode()); }

void WGuideFrame::PublishPrintExport()
{
    // The canvas is asked for when the command runs, not when it is published, so a derived frame
    // decides through PrintCanvas what is printed. A null canvas makes both commands end without
    // output.
    zrPublishCommand(this, "print", "(XS,YS,XO,YO,colourMode,eject,vstack): print device",
                     [](WGuideFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int xs = a[1], ys = a[2], xo = a[3], yo = a[4], c = a[5];
                         const bool eject = a[6], vstack = a[7];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         if (uiCanvas* canvas = f->PrintCanvas()) canvas->CmUICPrint(xs, ys, xo, yo, c, eject, vstack);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "export", "(filename,Format,Mode,bmpXS,bmpYS,expToFile): export device image",
                     [](WGuideFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const int format = a[2], mode = a[3], w = a[4], h = a[5];
                         const bool toFile = a[6];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         // CmUICExport wants the bitmap size before the mode, so the arguments
                         // change places against the command's own order.
                         if (uiCanvas* canvas = f->PrintCanvas())
                             canvas->CmUICExport(file.Chars(), format, w, h, mode, toFile);
                         return ZRCommandElt();
                     });
}

void WGuideFrame::OnCloseFrame(wxCloseEvent& event)
{
    zrProjectNode* node = getProjectNode();
    // Closing the window of a node without a parent deletes the node by command. The event is not
    // skipped in that case, so the default close handling is not reached. A node inside a project,
    // or one closed during a run, takes the ordinary way.
    if (node && !node->getParent() && !running) {
        RunText(ZRString("Del ") + GetCmdName(node));
        return;
    }
    event.Skip();
}

void WGuideFrame::OnCharFrame(wxKeyEvent& event)
{
    if (KeyCode(event) == 't' && event.ControlDown())
        CopyNode();
    else
        event.Skip();
    ShowPendingError();
}

// ---------------------------------------------------------------- RWGuideFrame

zrClassInfo RWGuideFrame::cinfo_RWGuideFrame("RWGuideFrame", &WGuideFrame::cinfo_WGuideFrame, nullptr, nullptr);

RWGuideFrame::RWGuideFrame(zrNodeView* view, wxWindow* parent) : WGuideFrame(view, parent)
{
    if (!waveguide || !waveguide->IsKindOf(RWGuide::getStaticClassInfo())) return;
    guide = static_cast<RWGuide*>(waveguide);
    sliceCanvas = new RwgCanvas(this, guide, wxPoint(0, 0), wxSize(263, 289));
    slabCanvas = new SwgCanvas(nullptr, this, wxPoint(310, 0), wxSize(150, 289));
    // Gives the pane its guide, through which SlabName then forms the names for the layer
    // commands.
    slabCanvas->setGuide(guide);
    // The canvases share the frame 60 to 40 over its full height; SetAutoLayout below makes wx
    // apply these constraints again whenever the frame changes size.
    auto* c1 = new wxLayoutConstraints;
    c1->left.SameAs(this, wxLeft);
    c1->top.SameAs(this, wxTop);
    c1->bottom.SameAs(this, wxBottom);
    c1->width.PercentOf(this, wxWidth, 60);
    sliceCanvas->SetConstraints(c1);
    auto* c2 = new wxLayoutConstraints;
    c2->right.SameAs(this, wxRight);
    c2->top.SameAs(this, wxTop);
    c2->bottom.SameAs(this, wxBottom);
    c2->width.PercentOf(this, wxWidth, 40);
    slabCanvas->SetConstraints(c2);
    SetAutoLayout(true);
    if (guide->nSlices() > 0) {
        slabCanvas->SetSlab(guide->slice(1).slab.get());
        SetSliceStatus(1);
    }
    slabCanvas->Rebuild(false);
    sliceCanvas->Rebuild(false);
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_RWGEDIT")) SetMenuBar(bar);
    if (toolBar) {
        toolBar->SetToolBitmapSize(wxSize(28, 20));
        AddWaveguideTools(toolBar);
        toolBar->Realize();
    }
    Layout();
}

RWGuideFrame::~RWGuideFrame() = default;

uiCanvas* RWGuideFrame::PrintCanvas() { return sliceCanvas; }

void RWGuideFrame::OnPublish()
{
    // The base frame does not publish print and export by itself; a frame that draws on a uiCanvas
    // asks for them here.
    PublishPrintExport();
    WGuideFrame::OnPublish();
}

void RWGuideFrame::SetSliceStatus(int k)
{
    if (!guide || !GetStatusBar()) return;
    // A slice number outside the guide, such as the 0 of a click beside it, clears the line.
    if (k < 1 || k > guide->nSlices()) {
        SetStatusText("", 0);
        return;
    }
    RWGsliceData& s = guide->slice(k);
    const ZRString slab = wgSliceSlabName(*guide, k, getProjectNode());
    char text[400];
    // A local slab in slice 1 reads, for example, "width: 2um ; etch: 0.5um ; slab: local:1"; a
    // longer name is cut off at the end of the buffer.
    std::snprintf(text, sizeof text, "width: %gum ; etch: %gum ; slab: %s", double(s.width), double(s.etch),
                  slab.Chars());
    SetStatusText(wxString::FromUTF8(text), 0);
}

void RWGuideFrame::OnRefreshView()
{
    if (!guide || !sliceCanvas) return;
    if (rixView) rixView->Update();
    // The slices come first, because the slab pane below takes both its height range and, through
    // the cursor, its slab from this canvas.
    sliceCanvas->Rebuild(true);
    const int n = guide->nSlices();
    if (n > 0) {
        const int c = sliceCanvas->getNumLayers() >= 2 ? sliceCanvas->getLayer(2).getCursorPosn() : 0;
        // The cursor counts the slices before it, so the one after it is shown, held within the
        // guide: with 3 slices, cursors 2 and 3 both show slice 3.
        slabCanvas->SetSlab(guide->slice(std::max(1, std::min(n, c + 1))).slab.get());
    } else {
        slabCanvas->SetSlab(nullptr);
    }
    slabCanvas->Rebuild(true);
}

void RWGuideFrame::OnViewStateChange(bool upToDate)
{
    // Painting is switched off while the view is out of date, since the drawn objects point at
    // slices and layers that an edit may already have replaced.
    if (sliceCanvas) sliceCanvas->EnablePaint(upToDate);
    if (slabCanvas) slabCanvas->EnablePaint(upToDate);
}

void RWGuideFrame::EditWaveguide()
{
    if (sliceCanvas) sliceCanvas->EditGuide(-1);
}

void RWGuideFrame::OnMenuCommand(int id)
{
    zrFPReset();
    // Without a guide the canvases were not made either, so their commands must not be reached.
    if (!guide) {
        WGuideFrame::OnMenuCommand(id);
        return;
    }
    // The range tests rely on the ids from insert to cut being consecutive, for slices and for
    // layers. A new id between them counts as this frame's own and needs a case below.
    const bool own = id == WGID_EDITSWG || (id >= WGID_INSERTSLICE && id <= WGID_CUTSLICES) ||
                     (id >= WGID_INSERTLAYER && id <= WGID_CUTLAYERS) || id == WGID_PRINTSETUP;
    if (own) {
        // During a run these commands are dropped here and are not passed to the base class
        // either.
        if (!running) switch (id) {
            case WGID_EDITSWG: slabCanvas->EditSlab(-1); break;
            case WGID_INSERTSLICE: sliceCanvas->InsertSlice(); break;
            case WGID_COPYSLICES: sliceCanvas->CopySlices(); break;
            case WGID_PASTESLICES: sliceCanvas->PasteSlices(); break;
            case WGID_DELETESLICES: sliceCanvas->DeleteSlices(); break;
            case WGID_CUTSLICES: sliceCanvas->CutSlices(); break;
            case WGID_INSERTLAYER: slabCanvas->InsertLayer(); break;
            case WGID_COPYLAYERS: slabCanvas->CopyLayers(); break;
            case WGID_PASTELAYERS: slabCanvas->PasteLayers(); break;
            case WGID_DELETELAYERS: slabCanvas->DeleteLayers(); break;
            case WGID_CUTLAYERS: slabCanvas->CutLayers(); break;
            case WGID_PRINTSETUP: sliceCanvas->CmUICPrintSetup(); break;
            default: break;
            }
    } else {
        WGuideFrame::OnMenuCommand(id);
    }
    if (zrerr() && !running) zrerr().display(1);
}

// ---------------------------------------------------------------- SlabWGFrame

zrClassInfo SlabWGFrame::cinfo_SlabWGFrame("SlabWGFrame", &wgNodeFrame::cinfo_wgNodeFrame, nullptr, nullptr);

wxBEGIN_EVENT_TABLE(SlabWGFrame, wgNodeFrame) EVT_CLOSE(SlabWGFrame::OnCloseFrame) wxEND_EVENT_TABLE()

    SlabWGFrame::SlabWGFrame(zrNodeView* view, wxWindow* parent)
    : wgNodeFrame(view, parent, true, 450, 280)
{
    zrProjectNode* node = getProjectNode();
    if (!node || !node->IsKindOf(wgSlabWGNode::getStaticClassInfo())) {
        CodeError("SlabWGFrame::SlabWGFrame", "rwgframe", 1388);
        return;
    }
    CreateStatusBar(1);
    slabCanvas = new SwgCanvas(this, nullptr, wxDefaultPosition, wxDefaultSize);
    wgSlabWG& slab = static_cast<wgSlabWGNode*>(node)->getSlab();
    slabCanvas->SetSlab(&slab);
    slabCanvas->Rebuild(false);
    // The layer commands announce their change on the slab, not on the node.
    getEventNode().ListenTo(slab.getEventNode(), ZREVT_PROPCHANGED, kSlabChanged);
    if (wxMenuBar* bar = wxXmlResourceStat::Get()->resource()->LoadMenuBar("IDM_SWGEDIT")) SetMenuBar(bar);
    if (toolBar) {
        toolBar->SetToolBitmapSize(wxSize(28, 20));
        const wxColour green = *wxGREEN;
        zrAddTool(toolBar, WGID_EDITSWG, "IDB_WGedit", &green, "edit structure", zrMainProgramModule());
        toolBar->Realize();
    }
}

SlabWGFrame::~SlabWGFrame() = default;

wgSlabWG* SlabWGFrame::getSlab() const { return slabCanvas ? slabCanvas->GetSlab() : nullptr; }

void SlabWGFrame::OnPublish()
{
    // This frame does not derive from WGuideFrame, so it has to publish print and export for its
    // one canvas itself.
    zrPublishCommand(this, "print", "(XS,YS,XO,YO,colourMode,eject,vstack): print device",
                     [](SlabWGFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int xs = a[1], ys = a[2], xo = a[3], yo = a[4], c = a[5];
                         const bool eject = a[6], vstack = a[7];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         if (f->slabCanvas) f->slabCanvas->CmUICPrint(xs, ys, xo, yo, c, eject, vstack);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "export", "(filename,Format,Mode,bmpXS,bmpYS,expToFile): export device image",
                     [](SlabWGFrame* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString file = static_cast<const ZRString&>(a[1]);
                         const int format = a[2], mode = a[3], w = a[4], h = a[5];
                         const bool toFile = a[6];
                         if (zrerr()) return ZRCommandElt();
                         zrProjNodeLock lock(f->getProjectNode());
                         if (f->slabCanvas) f->slabCanvas->CmUICExport(file.Chars(), format, w, h, mode, toFile);
                         return ZRCommandElt();
                     });
    wgNodeFrame::OnPublish();
}

void SlabWGFrame::OnEvent(zrEvent& event, int tag)
{
    // A changed slab redraws the whole view, since a single layer's size moves every layer above
    // it.
    if (tag == kSlabChanged)
        OnRefreshView();
    else
        wgNodeFrame::OnEvent(event, tag);
}

void SlabWGFrame::OnRefreshView()
{
    if (slabCanvas) slabCanvas->Rebuild(true);
}

void SlabWGFrame::SetMaterialDatabase()
{
    zrProjectNode* node = getProjectNode();
    auto* sn = node && node->IsKindOf(wgSlabWGNode::getStaticClassInfo()) ? static_cast<wgSlabWGNode*>(node) : nullptr;
    ChooseMaterialDatabase(this, node, sn ? sn->getMaterialFileName() : ZRString(""));
}

void SlabWGFrame::UnsetMaterialDatabase() { ClearMaterialDatabase(getProjectNode()); }

void SlabWGFrame::OnMenuCommand(int id)
{
    zrFPReset();
    // Material and print commands are in the list too, because the base class here is wgNodeFrame
    // and not WGuideFrame, which handles them for guides. While running, commands from the list
    // are dropped and not passed on.
    const bool own = id == WGID_EDITSWG || id == WGID_SETMATERBASE || id == WGID_UNSETMATERBASE ||
                     (id >= WGID_INSERTLAYER && id <= WGID_CUTLAYERS) || id == WGID_PRINTSETUP ||
                     id == WGID_PRINT || id == WGID_EXPORT;
    if (!own) {
        wgNodeFrame::OnMenuCommand(id);
    } else if (!running && slabCanvas) {
        switch (id) {
        case WGID_EDITSWG: slabCanvas->EditSlab(-1); break;
        case WGID_SETMATERBASE: SetMaterialDatabase(); break;
        case WGID_UNSETMATERBASE: UnsetMaterialDatabase(); break;
        case WGID_INSERTLAYER: slabCanvas->InsertLayer(); break;
        case WGID_COPYLAYERS: slabCanvas->CopyLayers(); break;
        case WGID_PASTELAYERS: slabCanvas->PasteLayers(); break;
        case WGID_DELETELAYERS: slabCanvas->DeleteLayers(); break;
        case WGID_CUTLAYERS: slabCanvas->CutLayers(); break;
        case WGID_PRINTSETUP: slabCanvas->CmUICPrintSetup(); break;
        // The same dialogs and commands as the guide frames.
        case WGID_PRINT: RunPrintDialog(this); break;
        case WGID_EXPORT: RunExportDialog(this); break;
        default: break;
        }
    }
    if (zrerr() && !running) zrerr().display(1);
}

void SlabWGFrame::OnCloseFrame(wxCloseEvent& event)
{
    zrProjectNode* node = getProjectNode();
    // The same rule as for guide windows: closing the window of a node that has no parent deletes
    // the node.
    if (node && !node->getParent() && !running) {
        RunText(ZRString("Del ") + GetCmdName(node));
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------- editor dialogs

const char* const kWgBCChoices = "Electric wall;Magnetic wall;Periodic wall;Impedance;Transparent";
// The codes stand in the order of the choices above, because a choice is kept as its position in
// that text. A new boundary needs an entry in both and a higher limit in BCCode; the -1 must stay
// last.
const int kWgBCChoiceCodes[] = {WGBC_METAL, WGBC_MAGWALL, WGBC_PERIODIC, WGBC_IMPEDANCE, WGBC_TRANSPARENT, -1};

namespace {

// The number by which a guide or slab says that no temperature is set. LoadTemperature turns it
// into an empty field and StoreTemperature turns an empty field back into it, so opening and
// confirming a dialog keeps an unset temperature unset.
const double kNoTemperature = -1000.0;

// A temperature as the editors show it: the default marker as an empty
// (unset) field.
void LoadTemperature(zrParameter<double>& shown, zrNameSpace* ns, const zrParameter<double>& t)
{
    // The marker is looked for in plain values only; where IsValue() is false the parameter is
    // copied as it stands.
    if (t.IsValue() && t.GetValue() == kNoTemperature) {
        shown = zrParameter<double>();
        shown.SetExpression(nullptr, ZRString(""));
    } else {
        shown.CopyFrom(ns, t);
    }
}

void StoreTemperature(zrParameter<double>& t, zrNameSpace* ns, const zrParameter<double>& shown)
{
    if (shown.IsUndefined())
        t = kNoTemperature;
    else
        t.CopyFrom(ns, shown);
}

// From the position in the choice list to the boundary code; with nothing selected, or a position
// beyond the five, the result is 0.
int BCCode(int index)
{
    return index >= 0 && index < 5 ? kWgBCChoiceCodes[index] : 0;
}

// The rows stand in the order left, right, bottom, top, the same as in the arrays of sides below.
// Opposite sides are thus neighbours, and s ^ 1 turns 0 into 1, 1 into 0, 2 into 3 and 3 into 2.
const char* const kBCNames[4][3] = {{"IDC_LHSBC", "IDC_LHSIMPEDANCE", "IDC_LHSPMLPAR"},
                                    {"IDC_RHSBC", "IDC_RHSIMPEDANCE", "IDC_RHSPMLPAR"},
                                    {"IDC_BOTBC", "IDC_BOTIMPEDANCE", "IDC_BOTPMLPAR"},
                                    {"IDC_TOPBC", "IDC_TOPIMPEDANCE", "IDC_TOPPMLPAR"}};

void DisableChild(DDialogB& d, const char* name)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(false);
}

// Gives a placeholder the size of the panel laid over it, so that the
// dialog's layout keeps room for it.
void ReserveFor(DDialogB& d, const char* placeholder, wxWindow* panel)
{
    wxWindow* place = d.FindChild(placeholder);
    if (!place || !panel) return;
    panel->Fit();
    place->SetMinSize(panel->GetSize());
}

}  // namespace

Materbase* wgGuideMaterbase(WGuide* guide)
{
    wgEVlist* l = guide ? guide->getEVlist() : nullptr;
    return l ? l->GetMaterbase() : nullptr;
}

// Gives 0 when there is no guide or its list is not a wgEVlistImpl; callers such as the fibre
// drawing read 0 as having no wavelength.
double wgGuideWavelength(WGuide* guide)
{
    auto* l = guide ? dynamic_cast<wgEVlistImpl*>(guide->getEVlist()) : nullptr;
    return l ? double(l->GetSolverParms().lambda) : 0.0;
}

// ---- RWGEditDlg

RWGEditDlg::RWGEditDlg(wxWindow* parent, RWGuide* guide, zrProjectNode* n, Materbase* db, const char* file,
                       double l, zrNameSpace* ns, int initialSlice)
    : ListEditorDlg(parent, "IDD_EDITRWG", 0), node(n), materbase(db), lambda(l)
{
    SetNameSpace(ns);
    // Everything in the dialog works on this copy. The guide itself is left alone until the caller
    // copies getEditGuide() back after OK.
    editGuide = new RWGuide;
    if (guide) editGuide->CopyFrom(*guide, nullptr, ns, 0);
    // A paste before any copy thus inserts a slice with zero width and etch.
    clipSlice.width = 0.0;
    clipSlice.etch = 0.0;
    RWGuide& g = *editGuide;
    const wgBCpars* sides[4] = {&g.lhsbc, &g.rhsbc, &g.botbc, &g.topbc};
    for (int i = 0; i < 4; ++i) {
        bc[i].CopyFrom(ns, *sides[i]);
        // From here until ApplyDialogValues, bc[i].type holds the position in the choice list and
        // not the boundary code: a periodic wall is kept as 2.
        wgParamCodeToIndex(bc[i].type, sides[i]->type, kWgBCChoiceCodes);
    }
    LoadTemperature(temperature, ns, g.temp);
    if (file) {
        std::snprintf(materialFile, sizeof materialFile, "%s", file);
        DConnect(materialFile, "IDC_MATFILE", int(sizeof materialFile));
    }
    DisableChild(*this, "IDC_MATFILE");
    for (int i = 0; i < 4; ++i) {
        DConnect(bc[i].type, kBCNames[i][0], 0, kWgBCChoices);
        DConnect(bc[i].impedance, kBCNames[i][1], "%.14g");
        DConnect(bc[i].pmlpar, kBCNames[i][2], "%.14g");
    }
    DConnect(totalWidth, "IDC_TOTAL", "%12.7g");
    DConnect(temperature, "IDC_TSUB", "%.14g");
    DEmptyUnsets("IDC_TSUB");
    DConnect(editSlice.width, "IDC_WIDTH", "%.14g");
    DConnect(editSlice.etch, "IDC_ETCHDEPTH", "%.14g");
    DConnect(editSlabName, "IDC_SWGFILE");
    DisableChild(*this, "IDC_SWGFILE");
    for (const char* c : {"IDC_WIDTH", "IDC_ETCHDEPTH", "IDC_SWGFILE"})
        if (auto* w = wxDynamicCast(FindChild(c), wxControl)) DConnectType(w, "");
    RecomputeSize();
    SetListSelectionA(initialSlice > 0 ? unsigned(initialSlice) : 0u);
}

RWGEditDlg::~RWGEditDlg() = default;

void RWGEditDlg::RecomputeSize() { editGuide->GetSize(totalWidth, totalHeight); }

void RWGEditDlg::SetupWindow()
{
    ListEditorDlg::SetupWindow();
    // Runs after the base class has set up the window, because it reads the selections of the
    // choice controls.
    CoupleBoundaryConditions(LHS, RHS);
    CoupleBoundaryConditions(BOT, TOP);
}

// Brings a pair of opposite sides into line after the choice on side has changed, so side wins
// over other. The impedance field is open for an impedance wall alone, and the pml field is closed
// for periodic and transparent walls.
void RWGEditDlg::CoupleBoundaryConditions(int side, int other)
{
    auto choiceOf = [&](int s) { return dynamic_cast<wxItemContainer*>(FindChild(kBCNames[s][0])); };
    auto enableFor = [&](int s, int index) {
        const int code = BCCode(index);
        if (wxWindow* w = FindChild(kBCNames[s][1])) w->Enable(code == WGBC_IMPEDANCE);
        if (wxWindow* w = FindChild(kBCNames[s][2])) w->Enable(code != WGBC_PERIODIC && code != WGBC_TRANSPARENT);
    };
    wxItemContainer* mine = choiceOf(side);
    wxItemContainer* theirs = choiceOf(other);
    if (!mine || !theirs) return;
    const int t = mine->GetSelection();
    int o = theirs->GetSelection();
    if (t >= 0) {
        enableFor(side, t);
        // A periodic wall is on both sides of the pair or on neither.
        if (BCCode(t) == WGBC_PERIODIC || (o >= 0 && BCCode(o) == WGBC_PERIODIC)) {
            // If the left side becomes periodic while the right is a metal wall, the right becomes
            // periodic too. If the left then goes back to metal, the right, still periodic,
            // follows it. The change is made by code and not by the user, so the control is marked
            // as modified by hand.
            if (o != t) {
                theirs->SetSelection(t);
                SetModified(kBCNames[other][0], true);
            }
            o = t;
        } else if (o < 0) {
            return;
        }
    }
    if (o < 0) return;
    enableFor(other, o);
}

void RWGEditDlg::ApplyDialogValues()
{
    RWGuide& g = *editGuide;
    wgBCpars* sides[4] = {&g.lhsbc, &g.rhsbc, &g.botbc, &g.topbc};
    zrNameSpace* ns = GetNameSpace();
    for (int i = 0; i < 4; ++i) {
        // The real code is set aside first, because CopyFrom below also copies the type, which in
        // bc[i] is a list position. It is put back afterwards.
        zrParameter<int> code = sides[i]->type;
        // A code the choices do not list stays as it was.
        if (!bc[i].type.IsUndefined()) wgParamIndexToCode(code, kWgBCChoiceCodes, bc[i].type);
        sides[i]->CopyFrom(ns, bc[i]);
        sides[i]->type = code;
    }
    StoreTemperature(g.temp, ns, temperature);
}

void RWGEditDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DATALIST" && event.GetEventType() == wxEVT_LISTBOX_DCLICK) {
        // List lines count from 0 and slices from 1, and -1 means that no line is selected.
        const int a = GetListBox() ? GetListBox()->GetSelection() : -1;
        if (a >= 0 && a + 1 <= editGuide->nSlices()) {
            wgSlabWG* slab = editGuide->slice(a + 1).slab.get();
            // A slab of a slab node is shared with the guide and changed at
            // once: its windows hear of it as they do from the slab menu.
            if (slab && EditSlabDialog(this, slab, materbase, nullptr, lambda, 1, GetNameSpace()) && !zrerr())
                RaisePropChanged(slab->getEventNode());
        }
        ShowPendingError();
        return;
    }
    if (name == "IDOK") {
        // A refused field keeps the dialog open with one message, and the
        // boundary conditions and temperature stay as they were.
        if (RefuseInput()) return;
        // The order matters: the fields are read into the members, these are applied to the copy,
        // and then the base class handles OK.
        ListEditorDlg::GetData();
        ApplyDialogValues();
        ListEditorDlg::OnCommand(control, name, event);
        return;
    }
    for (int s = 0; s < 4; ++s)
        if (name == kBCNames[s][0]) {
            // Only the changed side and its opposite are looked at; the other pair is not
            // affected.
            CoupleBoundaryConditions(s, s ^ 1);
            ListEditorDlg::OnCommand(control, name, event);
            return;
        }
    ListEditorDlg::OnCommand(control, name, event);
    // A new slice shifts the numbers of those after it, and "local:" names carry slice numbers:
    // the line of an unshared local slab in slice 2 must read "local:3" after an insertion before
    // it. So all lines are written again, not the new one alone.
    if (name == "IDC_PASTE" || name == "IDC_NEW") RefillListBox();
}

// The line is made from the slice being edited and not from the guide, so it shows what OnLoadElt
// last loaded and the fields have changed since.
void RWGEditDlg::OnGetSelectionString(ZRString& text)
{
    char line[400];
    std::snprintf(line, sizeof line, "%-9.14g %-9.14g %s", double(editSlice.width), double(editSlice.etch),
                  editSlabName.Chars());
    text = ZRString(line);
}

int RWGEditDlg::OnGetNoOfElts() { return editGuide->nSlices(); }

// The total width is worked out again after the removal; the result is false when an error is
// pending.
bool RWGEditDlg::OnDeleteElt(int i)
{
    editGuide->DeleteSlice(i);
    RecomputeSize();
    return !zrerr();
}

void RWGEditDlg::OnInsertElt(int i, const ZRString&)
{
    editGuide->InsertSlice(i, nullptr);
    RecomputeSize();
}

void RWGEditDlg::OnLoadElt(int i)
{
    if (i < 1 || i > editGuide->nSlices()) return;
    // Copied into the same member each time, because the width and etch fields were connected to
    // editSlice in the constructor.
    editSlice = editGuide->slice(i);
    editSlabName = wgSliceSlabName(*editGuide, i, node);
}

void RWGEditDlg::OnStoreElt(int i)
{
    // With an error pending nothing is stored, so a bad entry does not reach the copy.
    if (zrerr() || i < 1 || i > editGuide->nSlices()) return;
    editGuide->SetSliceSlab(i, editSlice.slab.get());
    editGuide->SetSliceWidth(i, editSlice.width);
    editGuide->SetSliceEtch(i, editSlice.etch);
    RecomputeSize();
}

void RWGEditDlg::OnCopyElt(int i)
{
    if (i >= 1 && i <= editGuide->nSlices()) clipSlice = editGuide->slice(i);
}

void RWGEditDlg::OnPasteElt(int i)
{
    // Width and etch are set only if the insertion succeeded; otherwise they would overwrite the
    // slice that already stands at that place.
    if (editGuide->InsertSlice(i, clipSlice.slab.get())) {
        editGuide->SetSliceWidth(i, clipSlice.width);
        editGuide->SetSliceEtch(i, clipSlice.etch);
    }
    RecomputeSize();
}

// ---- SWGEditDlg

SWGEditDlg::SWGEditDlg(wxWindow* parent, wgSlabWG* slab, Materbase* db, const char* file, double lambda,
                       zrNameSpace* ns, int initial)
    : ListEditorDlg(parent, "IDD_EDITSWG", 0), initialLayer(initial)
{
    SetNameSpace(ns);
    editSlab = new wgSlabWG;
    if (slab) editSlab->CopyFrom(*slab, nullptr, ns, 0);
    LoadTemperature(temperature, ns, editSlab->temp);
    // A paste before any copy thus inserts a layer of size 1 and not an empty one.
    clipLayer.size = 1.0;
    editLayer.size = 1.0;
    if (file) {
        std::snprintf(materialFile, sizeof materialFile, "%s", file);
        DConnect(materialFile, "IDC_MATFILE", int(sizeof materialFile));
    }
    DisableChild(*this, "IDC_MATFILE");
    DConnect(totalHeight, "IDC_TOTAL", "%.14g");
    DConnect(temperature, "IDC_TSUB", "%.14g");
    DEmptyUnsets("IDC_TSUB");
    layerPanel = new DPanel(this, "IDP_LAYERDIM", 1);
    layerPanel->SetNameSpace(ns);
    layerPanel->DConnect(editLayer.size, "IDC_WIDTH", "%.14g");
    // A layer's size is a finite number >= 0, as the guide holds every
    // layer to when it is prepared (wgCheckLayerSizes): refused at OK, the
    // dialog still open, not drawn as overlapping layers.
    layerPanel->DRange("IDC_WIDTH", 0, std::numeric_limits<double>::max());
    layerPanel->DConnect(editFlags, "IDC_FLAGS", int(sizeof editFlags));
    // The panel is given the address of editLayer and works on it directly, so that member must
    // stay where it is while the dialog lives.
    regionPanel = new WGRegionPanel(this, &editLayer, db, lambda, ns);
    // The room for both panels is reserved before the size hints and the layout are worked out, as
    // those go by the minimum sizes set here.
    ReserveFor(*this, "IDC_LAYERDIM", layerPanel);
    ReserveFor(*this, "IDC_WGREGION", regionPanel);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    DConnectType(layerPanel, "IDC_LAYERDIM", "");
    DConnectType(regionPanel, "IDC_WGREGION", "");
    totalHeight = editSlab->GetHeight();
}

SWGEditDlg::~SWGEditDlg() = default;

void SWGEditDlg::SetupWindow()
{
    ListEditorDlg::SetupWindow();
    // Counted from the bottom; a layer outside the slab selects nothing.
    const int line = OnGetNoOfElts() - initialLayer + 1;
    SetListSelection(line >= 1 ? unsigned(line) : 0u);
    if (GetListBox() && (line < 1 || line > OnGetNoOfElts())) {
        GetListBox()->SetSelection(wxNOT_FOUND);
        // A list box that takes the focus selects its first line on its own.
        if (wxWindow* ok = FindChild("IDOK")) ok->SetFocus();
    }
}

void SWGEditDlg::ApplyTemperature() { StoreTemperature(editSlab->temp, GetNameSpace(), temperature); }

void SWGEditDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // A layer has no dialog of its own to open, unlike the slab of a slice; the double click ends
    // here and does not reach the base class.
    if (name == "IDC_DATALIST" && event.GetEventType() == wxEVT_LISTBOX_DCLICK) return;
    if (name == "IDOK") {
        // A refused field keeps the dialog open with one message, before
        // anything is read back.
        if (RefuseInput()) return;
        // The fields are read before the temperature is applied, since ApplyTemperature takes it
        // from the member that GetData fills.
        GetData();
        ApplyTemperature();
    }
    ListEditorDlg::OnCommand(control, name, event);
}

void SWGEditDlg::OnGetSelectionString(ZRString& text)
{
    char line[400];
    const double size = editLayer.size;
    // A named material is shown by its text. Without a name, a layer whose index and loss are both
    // isotropic shows the two numbers, and any other shows its xx index followed by dots. The
    // cfseg value ends the line in all three forms.
    if (!editLayer.getMaterialName().Empty()) {
        ZRString m;
        editLayer.GetMaterialText(m);
        std::snprintf(line, sizeof line, "%-9.14g %-19s %d", size, m.Chars(), editLayer.cfseg);
    } else if (IsIsotropic(editLayer.nr) && IsIsotropic(editLayer.alphaCM)) {
        std::snprintf(line, sizeof line, "%-9.14g %-9.14g %-9.14g %d", size, double(editLayer.nr.xx),
                      double(editLayer.alphaCM.xx), editLayer.cfseg);
    } else {
        std::snprintf(line, sizeof line, "%-9.14g [xx:%-10.14g ...] %d", size, double(editLayer.nr.xx),
                      editLayer.cfseg);
    }
    text = ZRString(line);
}

int SWGEditDlg::OnGetNoOfElts() { return editSlab->nLayers(); }

bool SWGEditDlg::OnDeleteElt(int i)
{
    editSlab->DeleteLayer(LayerAt(i));
    totalHeight = editSlab->GetHeight();
    return !zrerr();
}

void SWGEditDlg::OnInsertElt(int i, const ZRString&)
{
    // Above the layer of the line: the new layer takes the line's place.
    editSlab->InsertLayer(OnGetNoOfElts() - i + 2);
    totalHeight = editSlab->GetHeight();
}

void SWGEditDlg::OnLoadElt(int i)
{
    const int l = LayerAt(i);
    if (l < 1 || l > OnGetNoOfElts()) return;
    // Copied into the existing member, to which the layer and region panels are tied; the region
    // panel is then told to show the new contents.
    editLayer = editSlab->layer(l);
    std::snprintf(editFlags, sizeof editFlags, "%s", editLayer.getFlags().Chars());
    if (regionPanel) regionPanel->UpdatePanels();
}

void SWGEditDlg::OnStoreElt(int i)
{
    const int l = LayerAt(i);
    if (zrerr() || l < 1 || l > OnGetNoOfElts()) return;
    // The flags are edited in a text buffer of their own, so they are put back into the layer
    // before it is stored.
    editLayer.setFlags(editFlags);
    editSlab->layer(l) = editLayer;
    totalHeight = editSlab->GetHeight();
}

void SWGEditDlg::OnCopyElt(int i)
{
    const int l = LayerAt(i);
    if (l >= 1 && l <= OnGetNoOfElts()) clipLayer = editSlab->layer(l);
}

void SWGEditDlg::OnPasteElt(int i)
{
    const int l = OnGetNoOfElts() - i + 2;
    if (editSlab->InsertLayer(l)) editSlab->layer(l) = clipLayer;
    totalHeight = editSlab->GetHeight();
}

// Edits a copy of the slab and returns true when a confirmed edit has been copied back. The change
// is not announced here: callers that need others to hear of it raise the event themselves. A null
// slab gives false.
bool EditSlabDialog(wxWindow* parent, wgSlabWG* slab, Materbase* db, const char* file, double lambda,
                    int initialLayer, zrNameSpace* ns)
{
    if (!slab) return false;
    TextBlock before;
    // The old text is taken before the dialog and becomes the slab's cached block once the edit
    // has been copied in.
    slab->WriteTB(before);
    auto* d = new SWGEditDlg(parent, slab, db, file, lambda, ns, initialLayer);
    // The dialog is destroyed at the next idle time: its copy is read now.
    if (d->DoExecute() != 1 || zrerr()) return false;
    // The contents are copied into the same slab object, so slices that share it keep their
    // pointer and show the edit as well.
    slab->CopyFrom(d->getEditSlab(), nullptr, ZRNS_OWN, 0);
    slab->SetCachedBlock(before);
    return true;
}
