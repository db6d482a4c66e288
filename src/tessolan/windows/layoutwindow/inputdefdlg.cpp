/*
 * Lets the user set the input field at the left and right end of a device node as a single mode, a
 * vector of modes, a beam or a mode file. EditInputFields works on copies of both definitions,
 * opens a dialog with one page for each side, and stores the copies in the node only when the
 * dialog closes with code 1. Each page binds its child panels straight to the fields of its copy,
 * and OnLoadElt turns the list selection into the input type and that type's chart. A preview is
 * calculated from the same copy on request, so the controls must be read before it is drawn.
 */
#include "tessolan/windows/layoutwindow/inputdefdlg.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/windows/layoutwindow/svregionlists.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// Indexed by inputType, which runs from 1 to 4; entry 0 only fills the gap. The constructor
// registers the child panels under these strings and OnLoadElt puts the same ones into typeName,
// so the order must stay that of the types.
const char* const kTypeNames[5] = {"", "ONEMODE", "VECTOR", "BEAM", "MODEFILE"};
// The component code of each preview choice (0: no preview).
const uint32_t kPreviewCodes[5] = {0, 4, 516, 16, 528};

wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// A null vector counts as empty, so the range checks in OnLoadElt and OnStoreElt also keep them
// from following a null pointer.
int VectorSize(const Vector<std::complex<double>>* v)
{
    return v ? v->size() : 0;
}

}  // namespace

void PlaceAtFrame(wxWindow* window, DDialogB* container, const char* placeholder, wxWindow* reference)
{
    if (!window || !container) return;
    wxWindow* place = container->FindChild(placeholder);
    // Without the placeholder the window keeps whatever position and size it had.
    if (!place) return;
    place->Hide();
    const wxSize size = place->GetSize();
    const wxPoint at = place->GetPosition();
    // In a layout the window takes the placeholder's place, with the
    // placeholder's stated size as its least one.
    if (wxSizer* sizer = place->GetContainingSizer()) {
        // A negative component means that no least size was stated, and the actual size stands in
        // for it: a stated (-1, 200) with an actual 300 by 180 gives 300 by 200.
        wxSize least = place->GetMinSize();
        if (least.x < 0) least.x = size.x;
        if (least.y < 0) least.y = size.y;
        window->SetMinSize(least);
        window->SetSize(at.x, at.y, least.x, least.y);
        // Replace takes the placeholder out of the sizer but does not destroy it: it stays a
        // hidden child. The layout must be run again for the window to get its place.
        sizer->Replace(place, window);
        place->GetParent()->Layout();
        return;
    }
    int h = size.y;
    if (reference) h = reference->GetSize().y - at.x - at.y;
    window->SetSize(at.x, at.y, size.x, h);
}

// ---------------------------------------------------------------- vector

VectorPanel::VectorPanel(wxWindow* parent, Vector<std::complex<double>>* v, zrNameSpace* ns)
    : ListEditorPanel(parent, "IDP_VECTOR", LISTEDITOR_FIXED_LENGTH), vec(v)
{
    SetNameSpace(ns);
    // The controls are bound to the buffers real and imag, not to the vector; values travel
    // between the two in OnLoadElt and OnStoreElt.
    DConnect(real, "IDC_REAL", "%.14g");
    DConnect(imag, "IDC_IMAG", "%.14g");
}

int VectorPanel::OnGetNoOfElts() { return VectorSize(vec); }

void VectorPanel::OnLoadElt(int i)
{
    // Elements count from 1. An index out of range leaves the buffers and the loaded number as
    // they were.
    if (i < 1 || i > VectorSize(vec)) return;
    loaded = i;
    real = (*vec)[i].real();
    imag = (*vec)[i].imag();
}

void VectorPanel::OnStoreElt(int i)
{
    if (i < 1 || i > VectorSize(vec)) return;
    (*vec)[i] = std::complex<double>(real, imag);
}

void VectorPanel::OnGetSelectionString(ZRString& text)
{
    char line[96];
    // The line describes the element last loaded, as it reads the buffers and not the vector. Each
    // number is padded to 12 columns, so that short values line up from row to row.
    std::snprintf(line, sizeof line, "%d - {%-12.9g %-12.9g}", loaded, real, imag);
    text = ZRString(line);
}

// ---------------------------------------------------------------- beam

int BeamPanel::PolarisationKind(double theta, double phi)
{
    // The comparisons are exact: theta 0 with phi 0 is horizontal, theta 90 with phi 0 vertical,
    // while theta 89.9 with phi 0 falls through to general.
    if (phi == 0 && theta == 0) return 0;
    if (phi == 0 && theta == 90) return 1;
    // Only the hand that OK stores back is shown as "circular": phi -90
    // shown so would be stored as +90, the other hand.
    if (phi == 90 && theta == 45) return 2;
    return 3;
}

BeamPanel::BeamPanel(wxWindow* parent, SVInputDefinition* d, zrNameSpace* ns) : FMMPanel(parent, "IDP_BEAM"), def(d)
{
    SetNameSpace(ns);
    // The alignment editor works through a pointer into the definition, and its own address is
    // handed to the button below, so both must live as long as the panel.
    alignEdit.alignment = &def->pivxy;
    alignEdit.parent = TopWindow();
    SetAlignmentLabels(alignEdit);
    DConnect(alignEdit.hlabel, "IDC_HALIGN", 20);
    DConnect(alignEdit.vlabel, "IDC_VALIGN", 20);
    DConnect(EditAlignment, "IDC_ALIGN", &alignEdit);
    DConnect(def->pivz, "IDC_FCZ", "%.14g");
    DConnect(def->h_tilt, "IDC_HTILT", "%.14g");
    DConnect(def->v_tilt, "IDC_VTILT", "%.14g");
    DConnect(def->refrot, "IDC_REFROT", "%.14g");
    DConnect(def->refdist, "IDC_REFLEN", "%.14g");
    DConnect(def->phaseType, "IDC_PHASETYPE", 0, "collimated;spherical;cylindrical");
    DConnect(def->n0, "IDC_RIX", "%.14g");
    DConnect(def->iprofType, "IDC_IPROFTYPE", 0, "Uniform;Gaussian");
    // The choice is not part of the definition: it is worked out from the two angles here and
    // turned back into angles by GetData.
    polarisation = PolarisationKind(def->theta.GetValue(), def->phi.GetValue());
    DConnect(polarisation, "IDC_POLNTYPE", 0, "linear horiz.;linear vert.;circular;general");
    DConnect(EditIntensityWindowList, "IDC_INTENSITYWINDOWS", &def->intensitywindows);
    // The two labels only show the alignment; it is changed through the IDC_ALIGN button.
    for (const char* n : {"IDC_HALIGN", "IDC_VALIGN"})
        if (wxWindow* w = FindChild(n)) w->Disable();
    EnableButtons();
}

void BeamPanel::EnableButtons()
{
    if (wxWindow* w = FindChild("IDC_EDITIPROFILE")) w->Enable(def->iprofType != 0);
    if (wxWindow* w = FindChild("IDC_EDITPOLARISATION")) w->Enable(polarisation == 3);
}

void BeamPanel::GetData()
{
    // The controls are read first, because the switch depends on the choice just read. A named
    // polarisation then overwrites both angles; the general one leaves them as its own dialog set
    // them.
    DPanel::GetData();
    switch (polarisation) {
        case 0:
            def->phi.SetValue(0);
            def->theta.SetValue(0);
            break;
        case 1:
            def->phi.SetValue(0);
            def->theta.SetValue(90);
            break;
        case 2:
            def->phi.SetValue(90);
            def->theta.SetValue(45);
            break;
        default: break;
    }
}

void BeamPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_EDITIPROFILE") {
        DDialog d(TopWindow(), "IDD_GAUSSIANPROFILE", 1);
        d.SetTitle("Gaussian Profile");
        d.SetNameSpace(GetNameSpace());
        d.DConnect(def->gaussw, "IDC_HWIDTH", "%.14g");
        d.DConnect(def->gaussh, "IDC_VWIDTH", "%.14g");
        d.DoExecute();
        return;
    }
    if (name == "IDC_IPROFTYPE" || name == "IDC_POLNTYPE") {
        // The base class version is called on purpose: it reads the choice for EnableButtons
        // without overwriting the angles. Passing through "circular" on the way to "general"
        // therefore does not by itself lose the angles entered before.
        DPanel::GetData();
        EnableButtons();
        return;
    }
    if (name == "IDC_EDITPOLARISATION") {
        DDialog d(TopWindow(), "IDD_POLARISATION", 1);
        d.SetTitle("Polarisation in reference plane");
        d.SetNameSpace(GetNameSpace());
        d.DConnect(def->theta, "IDC_THETA", "%.14g");
        d.DConnect(def->phi, "IDC_PHI", "%.14g");
        d.DoExecute();
        return;
    }
    DPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- mode file

ModeFilePanel::ModeFilePanel(wxWindow* parent, SVInputDefinition* d, zrNameSpace* ns)
    : FMMPanel(parent, "IDP_MODEFILE"), def(d)
{
    SetNameSpace(ns);
    DConnect(def->fname, "IDC_FILENAME");
    DConnect(def->flipvmp, "IDC_FLIPVMP");
    DConnect(EditIntensityWindowList, "IDC_INTENSITYWINDOWS", &def->intensitywindows);
}

void ModeFilePanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_SELECTFILE") {
        const wxString chosen =
            wxFileSelector("Select a mode file", wxEmptyString, wxEmptyString, "?mf", "*.amf; *.bmf;", 0, nullptr);
        // A cancelled selection gives an empty string, and the file name is kept. SetData then
        // shows the new name in its field.
        if (!chosen.empty()) {
            def->fname = ZRString(chosen.utf8_str());
            SetData();
        }
        return;
    }
    DPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- page

InputDefPanel::InputDefPanel(wxWindow* parent, SVInputDefinition* d, zrNameSpace* ns)
    : ListEditorPanel(parent, "IDP_SETINPUTFIELD", LISTEDITOR_FIXED_LENGTH), def(d)
{
    SetNameSpace(ns);
    DConnect(previewChoice, "IDC_PREVIEWCHOICE", 0, "Off;abs(Ex);phase(Ex);abs(Ey);phase(Ey)");
    // Without the frame in the resource there is no canvas, and UpdatePreview returns at once; the
    // rest of the page works as usual.
    if (wxWindow* box = FindChild("IDC_PREVIEWFRAME")) {
        box->Hide();
        preview = new zvCanvas(this, wxID_ANY, box->GetPosition(), box->GetSize(), 0);
    }
    auto* one = new DPanel(this, "IDP_ONEMODE", 1);
    one->SetNameSpace(ns);
    DConnectType(one, "IDC_CHILDPOSN", kTypeNames[1]);
    one->DConnect(def->cpt, "IDC_CPT");
    // One chart is added for each type, in the order of kTypeNames, since OnLoadElt finds the
    // chart of type k at index k - 1.
    charts.push_back(new zvZentavisW);
    auto* vector = new VectorPanel(this, &def->vec, ns);
    DConnectType(vector, "IDC_CHILDPOSN", kTypeNames[2]);
    vector->DConnect(def->normalise, "IDC_NORMALISE");
    charts.push_back(new zvZentavisW);
    beam = new BeamPanel(this, def, ns);
    DConnectType(beam, "IDC_CHILDPOSN", kTypeNames[3]);
    charts.push_back(new zvZentavisW);
    auto* file = new ModeFilePanel(this, def, ns);
    DConnectType(file, "IDC_CHILDPOSN", kTypeNames[4]);
    charts.push_back(new zvZentavisW);
    if (def->inputType >= 1 && def->inputType <= 4) SetListSelectionA(unsigned(def->inputType));
}

InputDefPanel::~InputDefPanel()
{
    // The canvas is a child window and outlives this destructor's body, so the chart it shows must
    // be taken out before the charts are deleted.
    if (preview && current) preview->RemoveWidget(current);
    for (zvZentavisW* c : charts) delete c;
}

void InputDefPanel::OnLoadElt(int k)
{
    if (k >= 1 && k <= 4) {
        def->inputType = k;
        typeName = ZRString(kTypeNames[k]);
    }
    // The chart on show has to be remembered before current moves on, or UpdatePreview would
    // remove the new chart and leave the old one in the canvas.
    zvZentavisW* previous = current;
    if (k >= 1 && k <= 4) current = charts[size_t(k - 1)];
    UpdatePreview(previous, false);
}

void InputDefPanel::UpdatePreview(zvZentavisW* remove, bool recompute)
{
    if (!preview) return;
    // A null argument means that the chart on show is redrawn in place.
    if (!remove) remove = current;
    {
        // Painting is no calculation: what the toolkit's drawing raises
        // must not reach the field calculation's check.
        const zrKeepFPFlags keep;
        if (remove) preview->RemoveWidget(remove);
        preview->Refresh(true);
        wxYield();
    }
    // With an error pending, the preview off or no type loaded, the canvas stays empty.
    if (zrerr() || previewChoice == 0 || !current) return;
    preview->InsertWidget(current, false, 0);
    // Without recompute the chart comes back with what was last drawn in it. A mere change of type
    // thus costs no field calculation, but may show a picture older than the present settings.
    if (recompute) {
        values.clear();
        zRange = 0;
        current->Clear();
        // The calculation starts from clear flags: whatever the windows'
        // drawing raised before it is not its failure (calculations check
        // their own at their check points).
        std::feclearexcept(FE_ALL_EXCEPT);
        wgVMProfile* p = def->GetInputField();
        if (p && !zrerr()) {
            Array2d<float> a;
            double vmin = 0, vmax = 0;
            p->MakeArray(a, kPreviewCodes[previewChoice], false, &vmin, &vmax, true);
            if (!zrerr() && a.alloced()) {
                const zrKeepFPFlags keep;
                for (int i = a.get_lbd1(); i <= a.get_ubd1(); ++i)
                    for (int j = 0; j <= a.get_ubd2(); ++j) values.push_back(a[i][j]);
                // The axes start at 0 and not at the grid's own origin: a grid from 2 to 6 is
                // drawn from 0 to 4.
                const double W = p->grid.xmax - p->grid.xmin, H = p->grid.ymax - p->grid.ymin;
                current->SetBorders(0, 0, 0, 0);
                current->OpenGraph(0);
                current->SetXAxis(0, W, 0, "", 32, -1);
                current->SetYAxis(0, H, 0, "", 32, -1);
                // The scale is symmetric about zero: values from -0.2 to 0.5 give an axis from
                // -0.5 to 0.5. A field that is practically zero gets -1 to 1, as the axis would
                // otherwise have no extent.
                double m = std::max(std::fabs(vmin), std::fabs(vmax));
                if (m < 1e-10) m = 1;
                zRange = m;
                current->ZAxis3D(-m, m, 0, "", 32, -1);
                current->SetMapscheme(10, -1);
                current->ColourMap(static_cast<float**>(a), nullptr, nullptr, 0, a.get_ubd1(), 0, a.get_ubd2(), 255,
                                   false);
                if (wgEVlistImpl* list = def->SideList())
                    if (WGuide* g = list->GetWGuide()) DrawWGStructure(g, current, 0, 0, W, H, 0, 3, -1);
                current->CloseGraph();
            }
        }
    }
    preview->Refresh();
}

void InputDefPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // During a calculation only the kill button is obeyed. It works by setting an error, and the
    // check after it drops other commands, so that none of them starts a second calculation from
    // here.
    if (name == "IDC_KILL" && running) {
        zrerr().set(503, "Kill pressed\n");
        return;
    }
    if (running) return;
    if (name == "IDC_PREVIEWCHOICE" || name == "IDC_UPDATEPREVIEW") {
        // This reads the preview choice and must come before UpdatePreview, which decides by it.
        GetData();
        UpdatePreview(nullptr, true);
    }
    // An error left by the preview is shown here, and the command then goes no further.
    if (zrerr()) {
        zrerr().display(1);
        return;
    }
    ListEditorPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- dialog

InputDefDlg::InputDefDlg(wxWindow* parent, SVInputDefinition* lhs, SVInputDefinition* rhs, zrNameSpace* ns)
    : FMMDialog(parent, "IDD_SETINPUTFIELD")
{
    SetTitle("Input Field Profile");
    SetNameSpace(ns);
    notebook = new wxNotebook(this, wxID_ANY);
    PlaceAtFrame(notebook, this, "IDC_NOTEBOOKPOSN", nullptr);
    lhsPage = new InputDefPanel(notebook, lhs, ns);
    notebook->AddPage(lhsPage, "LHS", true);
    rhsPage = new InputDefPanel(notebook, rhs, ns);
    notebook->AddPage(rhsPage, "RHS", false);
    // The first size shows either side's page whole.
    wxSize pages = notebook->GetMinSize();
    // IncTo takes the larger value in each direction: pages of 400 by 300 and 350 by 420 ask for
    // 400 by 420.
    for (wxWindow* page : {static_cast<wxWindow*>(lhsPage), static_cast<wxWindow*>(rhsPage)})
        if (page->GetSizer()) pages.IncTo(notebook->CalcSizeFromPage(page->GetSizer()->CalcMin()));
    notebook->SetMinSize(pages);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
}

void InputDefDlg::GetData()
{
    // Both pages are read, the hidden one too, so that edits made before switching tabs are not
    // lost.
    FMMDialog::GetData();
    lhsPage->GetData();
    rhsPage->GetData();
}

void InputDefDlg::SetData()
{
    FMMDialog::SetData();
    lhsPage->SetData();
    rhsPage->SetData();
}

void InputDefDlg::SetupWindow()
{
    FMMDialog::SetupWindow();
    lhsPage->SetupWindow();
    rhsPage->SetupWindow();
}

namespace {

// The vector sized to the side's active modes, the values it had kept.
void SizeToModes(SVInputDefinition& d)
{
    wgEVlistImpl* list = d.SideList();
    const int n = list ? list->nActiveEVs() : 0;
    // With no known modes the vector is left alone. Otherwise it is cut or filled with zeros: two
    // values become three with a zero last when the side has three modes.
    if (n < 1 || d.vec.size() == n) return;
    Vector<std::complex<double>> v(n);
    for (int i = 1; i <= n; ++i) v[i] = i <= d.vec.size() ? d.vec[i] : std::complex<double>(0, 0);
    d.vec = v;
}

// A mode count the solver settings leave open ("maxnmodes" 0 or less: no
// limit) still finds modes: it counts as one at least.
int Requested(int maxnmodes) { return maxnmodes > 0 ? maxnmodes : 1; }

}  // namespace

int CountEndModes(SVelement* e, int side)
{
    // A component is represented by its outermost element on the given side, the first for the
    // left and the last for the right; an empty one has no modes. A layout is not opened in this
    // way.
    if (e && !e->IsKindOf(SVlayout::getStaticClassInfo()) && e->IsKindOf(SVcomponent::getStaticClassInfo())) {
        auto* c = static_cast<SVcomponent*>(e);
        e = c->nElts() < 1 ? nullptr : c->Elt(side == SV_SIDE_LHS ? 1 : c->nElts());
    }
    if (!e) return 0;
    if (e->IsKindOf(SVioSection::getStaticClassInfo())) {
        auto* io = static_cast<SVioSection*>(e);
        int n = 0;
        // The ports are added up: mode limits of 3 and 0 on two ports count as 3 + 1 = 4.
        for (int i = 1; i <= io->NPorts(); ++i) n += Requested(io->Port(i)->nummodes.GetValue());
        return n;
    }
    if (!e->IsKindOf(SVsection::getStaticClassInfo())) return 0;
    auto* s = static_cast<SVsection*>(e);
    wgZidodParms* p = side == SV_SIDE_LHS ? s->getLhsMLP() : s->getRhsMLP();
    return p ? Requested(p->maxnmodes.GetValue()) : 0;
}

bool EditInputFields(wxWindow* parent, SVSectionNode* node, zrNameSpace* ns)
{
    if (!node || running) return false;
    // An end without modes has no field to set: nothing is asked.
    if (CountEndModes(node->Element(), SV_SIDE_LHS) == 0 || CountEndModes(node->Element(), SV_SIDE_RHS) == 0)
        return false;
    SVInputDefinition lhs(node, SV_SIDE_LHS), rhs(node, SV_SIDE_RHS);
    lhs = node->Input(SV_SIDE_LHS);
    rhs = node->Input(SV_SIDE_RHS);
    // The vector page edits a list of fixed length, so the vectors need their final size before
    // the dialog is built.
    SizeToModes(lhs);
    SizeToModes(rhs);
    int code = 0;
    {
        // The pages hold pointers to lhs and rhs; the inner block ends the dialog while both still
        // exist and before they are copied back.
        InputDefDlg d(parent, &lhs, &rhs, ns);
        code = d.DoExecute();
    }
    if (code != 1) return false;
    node->Input(SV_SIDE_LHS) = lhs;
    node->Input(SV_SIDE_RHS) = rhs;
    // The change is announced once, after both sides are stored, so that a listener does not meet
    // one new side and one old.
    RaisePropChanged(node->getEventNode());
    return true;
}
