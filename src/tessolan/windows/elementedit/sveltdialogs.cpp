/*
 * Builds and runs the property dialogs of device elements. The element's exact class selects a
 * dialog resource, and a matching branch binds the controls to command paths below the element's
 * own path, adding button handlers and start-up steps where the class needs them. A confirmed
 * dialog raises a property change on the element so that its listeners react. Two further dialogs
 * serve the canvas menu: one turns a click into a distance from the element's left end, the other
 * edits the ports of an I/O section. Some dialog data lives in function statics because controls
 * refer to it by address or because it is remembered between calls.
 */
#include "tessolan/windows/elementedit/sveltdialogs.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/shell/tsweightedit.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/windows/elementedit/svalignment.h"
#include "tessolan/windows/devicewindow/svdevicecanvas.h"
#include "tessolan/windows/devicewindow/svdeviceframe.h"
#include "tessolan/windows/elementedit/svplanaredit.h"
#include "tessolan/windows/layoutwindow/svregionlists.h"
#include "tessolan/windows/elementedit/svtffedit.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/project/zrproject.h"

namespace {

constexpr const char* kSource = "svdevicecanvas";

const char* const kOverlapItems[] = {"complete", "normal Fresnel", "oblique Fresnel", "special complete"};
const char* const kOverlapList = "complete;normal Fresnel;oblique Fresnel;special complete";
const char* const kShapeItems[] = {"interpolation function", "expression(Z)"};
const char* const kLensItems[] = {"distorted-waveguide", "convex polish/etch", "concave polish/etch"};
const char* const kEndItems[] = {"left", "right"};
const char* const kBoundaryList = "Electric wall;Magnetic wall;Periodic wall;Transparent;Impedance";

// ConnectPV takes a char**, so the const is cast away here. The tables hold string literals and
// must never be written through this pointer.
char** Items(const char* const* items) { return const_cast<char**>(items); }

// Compares the class record itself, so an object of a derived class does not match its base.
// IsKindOf would let a base class claim elements that have a dialog of their own.
bool Exactly(const SVelement* e, const zrClassInfo& c) { return e && e->getClassInfo() == &c; }

void EnableChild(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

// A panel laid over a placeholder of the dialog (the placeholder hidden).
void PlaceOver(DDialogB& d, const char* placeholder, wxWindow* panel)
{
    wxWindow* box = d.FindChild(placeholder);
    if (!box || !panel) return;
    wxSizer* s = box->GetContainingSizer();
    // Replace swaps the panel into the placeholder's slot of the sizer but does not destroy the
    // placeholder, so that is hidden. Without a sizer the panel simply takes over the
    // placeholder's rectangle.
    if (s && s->Replace(box, panel)) {
        box->Hide();
        panel->SetMinSize(panel->GetBestSize());
    } else {
        panel->SetSize(box->GetRect());
        box->Hide();
    }
    if (wxWindow* w = d.getWindow()) {
        // The panel can be larger than what it replaces, so the dialog's minimum size is worked
        // out again before the layout.
        if (w->GetSizer()) w->GetSizer()->SetSizeHints(w);
        w->Layout();
    }
}

// The element dialog: the bound values of a command-bound dialog plus the
// buttons and choices of its kind.
class SVElementDlg : public CMDialog {
public:
    using Handler = std::function<bool(SVElementDlg&, const wxString&, wxCommandEvent&)>;
    SVElementDlg(wxWindow* parent, const char* resource, zrNameSpace* ns)
        : CMDialog(parent, resource, zrGetAppServices().commandObject, ns, nullptr)
    {
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        // A handler that returns true ends the event here. One that returns false lets CMDialog
        // process it too, which the choice handlers rely on to keep the normal binding at work.
        if (handler && handler(*this, name, event)) return;
        CMDialog::OnCommand(control, name, event);
    }
    void SetupWindow() override
    {
        CMDialog::SetupWindow();
        // Runs after the base class has set up the window, so the controls that setup enables or
        // disables are in their initial state by then.
        if (setup) setup(*this);
    }
    Handler handler;
    std::function<void(SVElementDlg&)> setup;
};

bool IsChoiceEvent(const wxCommandEvent& e)
{
    // The same control name can arrive with other event types; only a made selection counts, from
    // either kind of control.
    return e.GetEventType() == wxEVT_CHOICE || e.GetEventType() == wxEVT_COMBOBOX;
}

int ChoiceSelection(DDialogB& d, const char* name)
{
    auto* c = wxDynamicCast(d.FindChild(name), zrChoice);
    // -1 also stands for a control that is missing or is not a zrChoice.
    return c ? c->GetSelection() : -1;
}

// The two reflective-layer buttons: the region lists of the section's
// faces, replaced when their editor is confirmed.
void BindReflectiveButtons(SVElementDlg& d, SVsection* s)
{
    d.DConnect(EditRTregionList, "IDC_EDITLHSRTREGLIST", s->getLhsRTregList());
    d.DConnect(EditRTregionList, "IDC_EDITRHSRTREGLIST", s->getRhsRTregList());
}

// The two 20-character texts of a joint's alignment, shown only.
struct AlignmentTexts {
    // Twenty characters and the terminator. snprintf cuts a longer text to fit, so a 25-character
    // text shows its first 20.
    char h[21] = {0}, v[21] = {0};
    void Fill(wgJointAlignment& a)
    {
        std::string x, y;
        a.GetText(x, y);
        std::snprintf(h, sizeof h, "%s", x.c_str());
        std::snprintf(v, sizeof v, "%s", y.c_str());
    }
};

void BindJointTilts(SVElementDlg& d, const ZRString& p)
{
    d.ConnectPV(p + ".h_tilt1", "IDC_HTILT1", "%.14g");
    d.ConnectPV(p + ".v_tilt1", "IDC_VTILT1", "%.14g");
    d.ConnectPV(p + ".h_tilt2", "IDC_HTILT2", "%.14g");
    d.ConnectPV(p + ".v_tilt2", "IDC_VTILT2", "%.14g");
}

void BindCalcParms(SVElementDlg& d, const ZRString& p)
{
    d.ConnectPV(p + ".tolerance", "IDC_TOLERANCE", "%.14g");
    d.ConnectPV(p + ".minSTPfrac", "IDC_MINSTPFRAC", "%.14g");
    d.ConnectPV(p + ".int_method", "IDC_INTMETHOD", 0, "Zero;One");
    d.ConnectPV(p + ".enableevscan", "IDC_ENABLEEVSCAN", 0, "Off;On");
    d.ConnectPV(p + ".joint_method", "IDC_JOINTMETHOD", 0, kOverlapList);
}

// The folder of the project file the element belongs to ("" without one).
std::string ProjectFolder(SVcomponent* c)
{
    zrProjectNode* n = c ? c->getOwner() : nullptr;
    zrProject* root = n ? n->getRootProject() : nullptr;
    if (!root) return "";
    const ZRString dir = sPathOnly(root->getFilename());
    return dir.Chars() ? dir.Chars() : "";
}

// What the taper's interpolation buttons act on (kept between calls).
struct TaperContext {
    std::string functionPath;
    // Not owned. It is set anew each time a taper dialog is prepared, before that dialog's handler
    // can run.
    SVtaper* taper = nullptr;
    std::string folder;
};
TaperContext& Taper()
{
    static TaperContext t;
    return t;
}

// The thin-film stacks the free-space joint's buttons edit.
struct TFFButtons {
    TFFEditArgs left, right;
};
TFFButtons& TFF()
{
    // The buttons are given the addresses of left and right, so these live in static storage and
    // are refilled whenever a free-space joint dialog is prepared.
    static TFFButtons t;
    return t;
}

}  // namespace

SVElementDialogInfo ElementDialogInfo(const SVelement* e)
{
    struct Row {
        const zrClassInfo* kind;
        SVElementDialogInfo info;
    };
    // The order of the rows does not matter, as a row matches on the exact class only. A new
    // element class needs a row here as well as a binding branch in EditElementProperties.
    static const Row rows[] = {
        {&SVcomponent::cinfo_SVcomponent, {"IDD_EDSVCOMPDEV", "Edit Compound Device", 250, 100}},
        {&SVWGsection::cinfo_SVWGsection, {"IDD_EDSVWGSECTION", "Edit Waveguide Section", 250, 160}},
        {&SVsimpleJoint::cinfo_SVsimpleJoint, {"IDD_EDSVSJOINT", "Edit Simple Joint", 266, 396}},
        {&SVioSection::cinfo_SVioSection, {"IDD_PORTLISTED", "Port List", 300, 210}},
        {&SVfspaceJoint::cinfo_SVfspaceJoint, {"IDD_EDSVFSJOINT", "Edit Free Space Joint", 440, 400}},
        {&SVsimplePeriodic::cinfo_SVsimplePeriodic, {"IDD_EDSVSIMPLEPERIODIC", "Edit Simple Periodic Section", 350, 120}},
        {&SVbend::cinfo_SVbend, {"IDD_EDSVBEND", "Edit Bend Section", 282, 330}},
        {&SVtaper::cinfo_SVtaper, {"IDD_EDSVTAPER", "Edit Taper Section", 460, 260}},
        {&SVWGLens::cinfo_SVWGLens, {"IDD_EDSVWGLENS", "Edit WGLens Section", 390, 310}},
        {&SVPlanarSection::cinfo_SVPlanarSection, {"IDD_EDSVBASERIDGE", "Planar Section Editor", 680, 500}},
        {&SVperiodic::cinfo_SVperiodic, {"IDD_EDSVPERIODIC", "Edit Periodic Section", 350, 100}},
        {&SVRefSection::cinfo_SVRefSection, {"IDD_EDSVREFSECTION", "Edit Reference Section", 211, 144}},
    };
    for (const Row& r : rows)
        if (Exactly(e, *r.kind)) return r.info;
    // Reached for a null element or a class without a row. The caller looks at the first character
    // of resource to tell, so resource must not be a null pointer.
    return SVElementDialogInfo();
}

void OnLensTypeChanged(DDialogB* d, int t, bool sliceGuide)
{
    if (!d) return;
    // Type 0 is the distorted-waveguide entry of kLensItems and uses the three D fields. The
    // polish/etch types use one field, depending on the guide: type 1 with sliceGuide true enables
    // the etch depth and disables the fill index, and with sliceGuide false the reverse.
    for (const char* n : {"IDC_D", "IDC_D1", "IDC_D2"}) EnableChild(*d, n, t == 0);
    EnableChild(*d, "IDC_ETCHDEPTH", t != 0 && sliceGuide);
    EnableChild(*d, "IDC_FILLRIX", t != 0 && !sliceGuide);
}

void OnTaperShapeType(DDialogB* d, int shape)
{
    if (!d) return;
    // Shape 0 is the interpolation function, the first entry of kShapeItems; the expression shape
    // has no use for these three buttons.
    for (const char* n : {"IDC_ITPFUNCTION", "IDC_ITPFUNCPARS", "IDC_ITPPLOT"}) EnableChild(*d, n, shape == 0);
}

void ShowElementHelp(wxWindow* parent, const char* bitmapName)
{
    wxDialog help(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    const wxBitmap bmp = zrGetBitmap(bitmapName, zrMainProgramModule());
    if (bmp.IsOk()) {
        // The bitmap control is a child of help and is destroyed with it, so there is no delete.
        new wxStaticBitmap(&help, wxID_ANY, bmp, wxDefaultPosition);
        help.SetClientSize(bmp.GetWidth(), bmp.GetHeight());
    } else {
        // Without a bitmap the dialog still opens, with an empty client area.
        help.SetClientSize(0, 0);
    }
    help.ShowModal();
}

void EditElementProperties(SVelement* e, const std::string& path, wxWindow* parent, zrNameSpace*, SVcomponent* component)
{
    if (!e) return;
    // The name space comes from the node that owns the component. The name space parameter is
    // unnamed and has no effect.
    zrProjectNode* owner = component ? component->getOwner() : nullptr;
    zrNameSpace* ns = owner ? owner->GetNameSpace() : nullptr;
    const SVElementDialogInfo info = ElementDialogInfo(e);
    if (!*info.resource) {
        zrMessageBox("cannot edit this type ...", "TESSOLAN", wxOK, parent);
        return;
    }
    if (Exactly(e, SVioSection::cinfo_SVioSection)) {
        auto* d = new PortListEditor(parent, static_cast<SVioSection*>(e));
        // The port list has its own dialog class and leaves early, so none of the bindings below
        // apply to an I/O section.
        if (d->DoExecute() != 0) RaisePropChanged(e->getEventNode());
        return;
    }
    SVElementDlg d(parent, info.resource, ns);
    d.SetTitle(wxString::FromUTF8(info.title));
    const ZRString p(path.c_str());
    // Declared outside the branches because the dialog works on them by address until DoExecute
    // returns.
    AlignmentTexts align;
    AlignmentEditRecord alignEdit;
    SVPlanarSecPanel* planar = nullptr;

    if (Exactly(e, SVcomponent::cinfo_SVcomponent)) {
        // nx and ny are shown for the layout only; nothing is bound.
    } else if (Exactly(e, SVWGsection::cinfo_SVWGsection)) {
        d.ConnectPV(p + ".length", "IDC_LENGTH", "%.14g");
        BindReflectiveButtons(d, static_cast<SVsection*>(e));
    } else if (Exactly(e, SVsimpleJoint::cinfo_SVsimpleJoint) || Exactly(e, SVfspaceJoint::cinfo_SVfspaceJoint)) {
        const bool fs = Exactly(e, SVfspaceJoint::cinfo_SVfspaceJoint);
        // A reference to the joint's own alignment, not a copy: the edit record below takes its
        // address.
        wgJointAlignment& jalign = fs ? static_cast<SVfspaceJoint*>(e)->alignment : static_cast<SVsimpleJoint*>(e)->alignment;
        align.Fill(jalign);
        d.DConnect(align.h, "IDC_HALIGN", int(sizeof align.h));
        d.DConnect(align.v, "IDC_VALIGN", int(sizeof align.v));
        // Edit: the alignment through its command path, so that it is logged;
        // a confirmed edit rebuilds the two texts.
        alignEdit.alignment = &jalign;
        alignEdit.path = p + ".jalign";
        alignEdit.parent = &d;
        d.DConnect(EditAlignmentByCommand, "IDC_ALIGN", &alignEdit);
        BindJointTilts(d, p);
        if (!fs) {
            d.ConnectPV(p + ".rotation1", "IDC_ROTATION1", "%.14g");
            d.ConnectPV(p + ".rotation2", "IDC_ROTATION2", "%.14g");
            d.ConnectPV(p + ".method", "IDC_METHOD", 4, Items(kOverlapItems));
            d.ConnectPV(p + ".powernormalise", "IDC_NORMALISE");
        } else {
            auto* j = static_cast<SVfspaceJoint*>(e);
            d.ConnectPV(p + ".h_tiltS", "IDC_HTILTS", "%.14g");
            d.ConnectPV(p + ".v_tiltS", "IDC_VTILTS", "%.14g");
            d.ConnectPV(p + ".nxsize", "IDC_NXSIZE");
            d.ConnectPV(p + ".nysize", "IDC_NYSIZE");
            d.ConnectPV(p + ".xscale", "IDC_XSCALE", "%.14g");
            d.ConnectPV(p + ".yscale", "IDC_YSCALE", "%.14g");
            d.ConnectPV(p + ".length", "IDC_LENGTH", "%.14g");
            d.ConnectPV(p + ".refIndex", "IDC_REFINDEX", "%.14g");
            d.ConnectPV(p + ".tffoffset", "IDC_TFFOFFSET", "%.14g");
            d.ConnectPV(p + ".order", "IDC_ORDER");
            TFFButtons& t = TFF();
            // Filter set 0 belongs to the left button and set 1 to the right one.
            t.left = TFFEditArgs{&d, j, &j->Filters(0), p};
            t.right = TFFEditArgs{&d, j, &j->Filters(1), p};
            // The lambda captures nothing and so can serve as a plain function pointer; it turns
            // the untyped argument back into the TFFEditArgs whose address is passed after the
            // control name.
            d.DConnect([](const char* n, DDialogB* dlg, void* a) { EditTFFLayers(n, dlg, *static_cast<TFFEditArgs*>(a)); },
                       "IDC_EDIT_LTFFLAYERS", &t.left);
            d.DConnect([](const char* n, DDialogB* dlg, void* a) { EditTFFLayers(n, dlg, *static_cast<TFFEditArgs*>(a)); },
                       "IDC_EDIT_RTFFLAYERS", &t.right);
        }
        // The alignment texts are a display only, so their fields are disabled; changes go through
        // the IDC_ALIGN button.
        d.setup = [](SVElementDlg& dlg) {
            EnableChild(dlg, "IDC_HALIGN", false);
            EnableChild(dlg, "IDC_VALIGN", false);
        };
    } else if (Exactly(e, SVsimplePeriodic::cinfo_SVsimplePeriodic)) {
        d.ConnectPV(p + ".nperiod", "IDC_PERIOD");
        d.ConnectPV(p + ".joint_method", "IDC_METHOD", 4, Items(kOverlapItems));
    } else if (Exactly(e, SVbend::cinfo_SVbend)) {
        d.ConnectPV(p + ".length", "IDC_LENGTH", "%.14g");
        d.ConnectPV(p + ".h_angle", "IDC_HANGLE", "%.14g");
        d.ConnectPV(p + ".v_angle", "IDC_VANGLE", "%.14g");
        // The control named for a tolerance holds the bend's resfactor here, although the same
        // name is bound to tolerance for other classes.
        d.ConnectPV(p + ".resfactor", "IDC_TOLERANCE", "%.14g");
        d.ConnectPV(p + ".joint_method", "IDC_JOINTMETHOD", 0, kOverlapList);
        BindReflectiveButtons(d, static_cast<SVsection*>(e));
    } else if (Exactly(e, SVtaper::cinfo_SVtaper)) {
        auto* t = static_cast<SVtaper*>(e);
        d.ConnectPV(p + ".length", "IDC_LENGTH", "%.14g");
        BindCalcParms(d, p);
        d.ConnectPV(p + ".shape_type", "IDC_SHAPETYPE", 2, Items(kShapeItems));
        // Filled before the handler can be called, as its buttons read the path, taper and folder
        // from here at the moment of the click.
        TaperContext& c = Taper();
        c.functionPath = path + ".itpfunc";
        c.taper = t;
        c.folder = ProjectFolder(component);
        const int shape = t->shape_type;
        // The first enabling follows the value stored in the element; later ones follow the
        // selection in the control.
        d.setup = [shape](SVElementDlg& dlg) { OnTaperShapeType(&dlg, shape); };
        BindReflectiveButtons(d, static_cast<SVsection*>(e));
        d.handler = [ns](SVElementDlg& dlg, const wxString& name, wxCommandEvent& ev) {
            TaperContext& tc = Taper();
            if (name == "IDC_SHAPETYPE" && IsChoiceEvent(ev)) {
                OnTaperShapeType(&dlg, ChoiceSelection(dlg, "IDC_SHAPETYPE"));
                // False, so that the bound dialog sees the choice event as well.
                return false;
            }
            if (name == "IDC_ITPFUNCTION") {
                EditWeightFuncPV(ZRString(tc.functionPath.c_str()), &dlg, ns);
                // Announced as soon as the editor returns, without waiting for the element dialog
                // itself to be confirmed.
                if (tc.taper) RaisePropChanged(tc.taper->getEventNode());
                return true;
            }
            if (name == "IDC_ITPFUNCPARS") {
                EditWeightFuncParsPV(ZRString(tc.functionPath.c_str()), &dlg, ns);
                if (tc.taper) RaisePropChanged(tc.taper->getEventNode());
                return true;
            }
            if (name == "IDC_ITPPLOT") {
                char previous[4096];
                // The working directory belongs to the whole process. It is noted here and put
                // back after the plot, so that relative paths used elsewhere keep their meaning.
                const bool keep = getcwd(previous, sizeof previous) != nullptr;
                if (!tc.folder.empty() && chdir(tc.folder.c_str()) != 0) {
                    // The plot reads nothing from the folder; go on where we are.
                }
                if (tc.taper) PlotWeightFunction(tc.taper->itpfunc);
                if (keep && chdir(previous) != 0) {
                    // The previous folder is gone: nothing to return to.
                }
                return true;
            }
            return false;
        };
    } else if (Exactly(e, SVWGLens::cinfo_SVWGLens)) {
        auto* l = static_cast<SVWGLens*>(e);
        d.ConnectPV(p + ".lens_type", "IDC_LENSTYPE", 3, Items(kLensItems));
        d.ConnectPV(p + ".which_end", "IDC_WHICHEND", 2, Items(kEndItems));
        d.ConnectPV(p + ".R", "IDC_R", "%.14g");
        d.ConnectPV(p + ".D", "IDC_D", "%.14g");
        d.ConnectPV(p + ".d1", "IDC_D1", "%.14g");
        d.ConnectPV(p + ".d2", "IDC_D2", "%.14g");
        d.ConnectPV(p + ".fillrix", "IDC_FILLRIX", "%.14g");
        d.ConnectPV(p + ".etchdepth", "IDC_ETCHDEPTH", "%.14g");
        BindCalcParms(d, p);
        WGuide* g = l->GetLensWG();
        // A missing guide counts as not being an RWGuide, which makes the fill index the field for
        // the polish/etch types.
        const bool rwg = g && g->IsKindOf(&RWGuide::cinfo_RWGuide);
        const int type = l->lens_type;
        d.setup = [type, rwg](SVElementDlg& dlg) { OnLensTypeChanged(&dlg, type, rwg); };
        d.handler = [rwg](SVElementDlg& dlg, const wxString& name, wxCommandEvent& ev) {
            if (name == "IDC_LENSTYPE" && IsChoiceEvent(ev)) {
                OnLensTypeChanged(&dlg, ChoiceSelection(dlg, "IDC_LENSTYPE"), rwg);
                return false;
            }
            if (name == "IDC_HELP") {
                ShowElementHelp(&dlg, "wglenshelp");
                return true;
            }
            return false;
        };
    } else if (Exactly(e, SVPlanarSection::cinfo_SVPlanarSection)) {
        auto* s = static_cast<SVPlanarSection*>(e);
        d.ConnectPV(p + ".length", "IDC_LENGTH", "%.14g");
        d.ConnectPV(p + ".width", "IDC_WIDTH", "%.14g");
        d.ConnectPV(p + ".etchdepth", "IDC_ETCHDEPTH", "%.14g");
        d.ConnectPV(p + ".tolerance", "IDC_TOLERANCE", "%.14g");
        d.ConnectPV(p + ".minSTPfrac", "IDC_MINSTPFRAC", "%.14g");
        d.ConnectPV(p + ".joint_method", "IDC_JOINTMETHOD", 0, kOverlapList);
        d.ConnectPV(p + ".int_method", "IDC_INTMETHOD", 0, "Zero;One");
        d.ConnectPV(p + ".enableevscan", "IDC_ENABLEEVSCAN", 0, "Off;On");
        d.ConnectPV(p + ".is_straight", "IDC_ISSTRAIGHT");
        // Names one wall of the section: the member below the element's path and the three
        // controls bound to it.
        struct Side {
            const char* member;
            const char* type;
            const char* impedance;
            const char* pml;
        };
        static const Side sides[] = {{"lhsbc", "IDC_LHSBC", "IDC_LHSIMPEDANCE", "IDC_LHSPMLPAR"},
                                     {"rhsbc", "IDC_RHSBC", "IDC_RHSIMPEDANCE", "IDC_RHSPMLPAR"},
                                     {"botbc", "IDC_BOTBC", "IDC_BOTIMPEDANCE", "IDC_BOTPMLPAR"},
                                     {"topbc", "IDC_TOPBC", "IDC_TOPIMPEDANCE", "IDC_TOPPMLPAR"}};
        // The first turn binds path.lhsbc.type to IDC_LHSBC, path.lhsbc.impedance to
        // IDC_LHSIMPEDANCE and path.lhsbc.pmlpar to IDC_LHSPMLPAR; the other walls follow the same
        // pattern.
        for (const Side& b : sides) {
            d.ConnectPV(p + "." + b.member + ".type", b.type, 1, kBoundaryList);
            d.ConnectPV(p + "." + b.member + ".impedance", b.impedance, "%.14g");
            d.ConnectPV(p + "." + b.member + ".pmlpar", b.pml, "%.14g");
        }
        // The panel is a child window of d and goes with it, so it is not deleted here. It is laid
        // over its placeholder first, then registered with the dialog, and the variable grid comes
        // last. A non-null planar also marks that variables must be applied after the dialog is
        // confirmed.
        planar = new SVPlanarSecPanel(&d, s, s->GetNameSpace(), component);
        PlaceOver(d, "IDC_SVBASERIDGE", planar);
        d.AddSlavePanel(planar);
        planar->CreateVariableGrid(d);
        d.handler = [planar](SVElementDlg& dlg, const wxString& name, wxCommandEvent&) {
            // Applies the panel's values while the dialog stays open.
            if (name == "IDC_APPLY") {
                planar->OnApply(dlg);
                return true;
            }
            if (name == "IDC_ADDVAR") {
                planar->OnAddVariable();
                return true;
            }
            if (name == "IDC_DELVAR") {
                planar->OnDeleteVariables();
                return true;
            }
            if (name == "IDC_HELP") {
                ShowElementHelp(&dlg, "SVbaseRidgeHelp");
                return true;
            }
            return false;
        };
    } else if (Exactly(e, SVperiodic::cinfo_SVperiodic)) {
        d.ConnectPV(p + ".nperiod", "IDC_PERIOD");
    } else if (Exactly(e, SVRefSection::cinfo_SVRefSection)) {
        d.ConnectPV(p + ".flip", "IDC_ZFLIP");
    }
    // Errors from binding are shown and cleared, and the dialog opens all the same. Left pending,
    // they would look like errors of the edit itself.
    if (zrerr()) {
        zrerr().display(1);
        zrerr().reset();
    }
    // Any result other than 1 ends here, with no variables applied and no change announced.
    if (d.DoExecute() != 1) return;
    if (planar) {
        // Done before the change is announced, so that listeners already find the new variables.
        planar->ApplyVariables(d);
        if (zrerr()) zrerr().display(1);
    }
    RaisePropChanged(e->getEventNode());
}

// ---------------------------------------------------------------- position

int& ChoosePositionSide()
{
    // Remembered between calls, so the dialog opens with the side used last. 1 measures the offset
    // from the right end, any other value from the left.
    static int side = 0;
    return side;
}

double& ChoosePositionOffset()
{
    static double offset = 0;
    return offset;
}

double ChooseElementPosition(SVDeviceCanvas* canvas, double z)
{
    if (!canvas) return -1;
    SVDeviceGeometry& geo = canvas->Geometry();
    const SVDeviceHit h = geo.findElementAtZ(z);
    // Elements count from 1 here; a click that hits none is reported, and -1 tells the callers to
    // stop.
    if (h.index < 1 || !h.element) {
        CodeError("", kSource, __LINE__);
        return -1;
    }
    SVelement* e = h.element;
    const double drawn = geo.getLength(e);
    const double L = e->GetLength();
    // Scales the drawn position to the real length. A click at 45 in an element drawn from 40 with
    // a drawn length of 20 and a real length of 100 proposes (45 - 40) / 20 * 100 = 25. An element
    // drawn with no length keeps the offset of the previous call.
    if (drawn > 0) ChoosePositionOffset() = (z - geo.getCoord(h.index)) / drawn * L;
    FMMDialog d(canvas, "IDD_CHOOSEPOSITION");
    if (SVDeviceFrame* f = canvas->Frame()) d.SetNameSpace(f->GetNameSpace());
    d.DConnect(ChoosePositionSide(), "IDC_FROMPOS");
    d.DConnect(ChoosePositionOffset(), "IDC_OFFSETPOS", "%.14g");
    if (d.DoExecute() != 1) return -1;
    const double off = ChoosePositionOffset();
    if (off < 0 || off > L) {
        // A position outside the element is refused: the callers stop.
        zrerr().set("offset pos must be >=0 and <= %.14g\n", L);
        return -1;
    }
    // off was checked against 0 and L, so the mirrored value lies in the same range. For L = 100
    // an offset of 25 from the right gives 75.
    return ChoosePositionSide() == 1 ? L - off : off;
}

// ---------------------------------------------------------------- ports

std::string PortListEditor::PortLine(int number, double position, double width)
{
    char line[96];
    // Port 1 at 2.5 with width 1 starts as " 1 x:2.5" padded to the w column. The 7 is a minimum
    // width: a longer number is not cut but shifts what follows.
    std::snprintf(line, sizeof line, "%2d x:%-7.3g w:%-7.3g", number, position, width);
    return line;
}

PortListEditor::PortListEditor(wxWindow* parent, SVioSection* s) : DDialog(parent, "IDD_PORTLISTED", 1), section(s)
{
    SetTitle("Port List");
    // Null when the resource has no such list box; the methods that use portList test for that.
    portList = wxDynamicCast(FindChild("IDC_PORTLIST"), wxListBox);
}

PortListEditor::~PortListEditor() = default;

void PortListEditor::SetData()
{
    DDialog::SetData();
    if (!portList || !section) return;
    // The list is rebuilt from the section, which also drops the selection. After a delete or an
    // edit the user has to select a port again before the next one.
    portList->Clear();
    for (int i = 1; i <= section->NPorts(); ++i) {
        SVioPort* p = section->Port(i);
        portList->Append(wxString::FromUTF8(PortLine(i, p->portoffset.GetValue(), p->portwidth.GetValue()).c_str()));
    }
}

void PortListEditor::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const int sel = portList ? portList->GetSelection() : wxNOT_FOUND;
    // The list box counts from 0 and the ports from 1. No selection becomes k = 0, which the range
    // test in valid rejects, so deleting or editing without a selection only refreshes the list.
    const int k = sel == wxNOT_FOUND ? 0 : sel + 1;
    const bool valid = section && k >= 1 && k <= section->NPorts();
    if (name == "IDC_ADD") {
        section->AddPort(0.0, 1.0);
        changed = true;
        SetData();
    } else if (name == "IDC_DELETE") {
        // By its number: a port moved into another one's span would send
        // the delete by position to the other port.
        if (valid && section->RemovePort(k)) changed = true;
        SetData();
    } else if (name == "IDC_EDIT" || (name == "IDC_PORTLIST" && event.GetEventType() == wxEVT_LISTBOX_DCLICK)) {
        if (valid && EditIOPortProperties(this, section->Port(k), section)) changed = true;
        SetData();
    } else if (name == "IDC_PORTLIST") {
        // A selection changes nothing.
    } else {
        DDialog::OnCommand(control, name, event);
    }
    if (zrerr()) {
        zrerr().display(1);
        // Cleared after display, or the next button press would show the same message again.
        zrerr().reset();
    }
}

bool EditIOPortProperties(wxWindow* parent, SVioPort* port, SVioSection* section)
{
    if (!port || !section) return false;
    zrNameSpace* ns = section->GetNameSpace();
    zrPropertyEditor ed(parent, "I/O Port", wxDefaultPosition, true);
    // The editor is handed the port's own fields, with lengths in um. The port list and menu code
    // 43 both edit through here.
    ed.AddProp("portPosn", "position of centre of port relative to centre of section", port->portoffset, "um", ns);
    ed.AddProp("portWidth", "width of port", port->portwidth, "um", ns);
    ed.AddProp("numModes", "number of modes to use in port (blank for automatic)", port->nummodes, "", ns);
    ed.AddProp("vaxisTilt", "measured tilt of waveguide about vertical axis", port->vaxistilt, "", "%.9g", true);
    ed.AddProp("hCurv", "curvature waveguide about vertical axis", port->vaxiscurv, "", "%.9g", true);
    const bool changed = ed.Execute(false);
    // The section announces the change on behalf of its port.
    if (changed) RaisePropChanged(section->getEventNode());
    return changed;
}
