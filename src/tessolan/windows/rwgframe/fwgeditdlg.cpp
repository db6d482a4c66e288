/*
 * Lets the user edit a fibre's rings and global values on a working copy, and puts the copy back
 * into the caller's fibre only after OK. The size and region panels edit one ring buffer,
 * editLayer, and the list hooks, whose indices start at 1, move rings between that buffer and the
 * copy. Command handlers that change the copy first read the controls with GetData, then refresh
 * them, so typed values survive the change. Values that need translating, such as boundary choice
 * and temperature, sit in dialog members until ApplyGlobals writes them to the copy.
 */
#include "tessolan/windows/rwgframe/fwgeditdlg.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "tessolan/waveguides/fwgrixfile.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrtensor.h"

const char* const kFwgBCChoices = "Electric wall;Magnetic wall;Transparent";
// Parallel to the choice texts above: position 0, "Electric wall", stands for WGBC_METAL, and so
// on. Reordering one list without the other would silently assign the wrong boundary condition.
// The -1 closes the table and has no text.
const int kFwgBCChoiceCodes[] = {WGBC_METAL, WGBC_MAGWALL, WGBC_TRANSPARENT, -1};

namespace {

// Marks a fibre with no temperature set. The constructor turns it into an empty field, and
// ApplyGlobals turns an undefined field back into it, so the number itself isn't shown to the
// user.
const double kNoTemperature = -1000.0;

void EnableNamed(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

// Keeps a spline's centre point as text while the fibre is a step fibre, to be parsed again on the
// way back. The width of 19 matches the %19lf used there: an index of 1.45 becomes
// "1.450000000000" with five blanks in front. Only the xx components are written.
ZRString CentreTextOf(const wgLayer& l)
{
    char text[80];
    std::snprintf(text, sizeof text, "%19.12f %19.12f", double(l.nr.xx), double(l.alphaCM.xx));
    return ZRString(text);
}

}  // namespace

FWGEditDlg::FWGEditDlg(wxWindow* parent, FWGuide* fibre, Materbase* db, const char* file, zrNameSpace* ns)
    : ListEditorDlg(parent, "IDD_EDITFWG", 0)
{
    SetNameSpace(ns);
    editFibre = new FWGuide;
    // With a null fibre the dialog starts from a default FWGuide.
    if (fibre) editFibre->CopyFrom(*fibre, nullptr, ns, 0);
    FWGuide& f = *editFibre;
    bcCopy.CopyFrom(ns, f.bc);
    wgParamCodeToIndex(bcChoice, f.bc.type, kFwgBCChoiceCodes);
    // Tested only when the temperature is a plain value, since an expression has to be carried
    // over as it stands.
    if (f.temp.IsValue() && f.temp.GetValue() == kNoTemperature) {
        temperature = zrParameter<double>();
        temperature.SetExpression(nullptr, ZRString(""));
    } else {
        temperature.CopyFrom(ns, f.temp);
    }
    // Two separate fields start from the same radius: totalRadius is the overall figure, while
    // gaussRadius is the one ApplyGlobals stores as the size of layer 1.
    totalRadius = gaussRadius = f.GetRadius();
    // Gives a paste made before any copy a ring of size 1 to insert.
    clipLayer.size = 1.0;
    editLayer.size = 1.0;

    DConnect(bcChoice, "IDC_BC1", 0, kFwgBCChoices);
    DConnect(temperature, "IDC_TSUB", "%.14g");
    DEmptyUnsets("IDC_TSUB");
    DConnect(f.subtype, "IDC_SUBTYPE");
    DConnect(f.spline_nseg, "IDC_SPLINENSEG");
    DConnect(bcCopy.pmlpar, "IDC_RPMLPAR", "%.14g");
    DConnect(rixFile, "IDC_RIXFILE", int(sizeof rixFile));
    DConnect(incremental, "IDC_ISINCREMENTAL");
    DConnect(f.rixbase, "IDC_RIXBASE", "%.14g");
    DConnect(totalRadius, "IDC_TOTAL", "%.14g");
    DConnect(f.gaus_sigma, "IDC_GSIGMA", "%.14g");
    DConnect(f.gaus_neff, "IDC_GNEFF", "%.14g");
    DConnect(gaussRadius, "IDC_GRADIUS", "%.14g");
    if (file) {
        std::snprintf(materialFile, sizeof materialFile, "%s", file);
        DConnect(materialFile, "IDC_MATFILE", int(sizeof materialFile));
    }
    EnableNamed(*this, "IDC_MATFILE", false);

    layerPanel = new DPanel(this, "IDP_LAYERDIM", 1);
    layerPanel->SetNameSpace(ns);
    layerPanel->DConnect(editLayer.size, "IDC_WIDTH", "%.14g");
    // A ring's size is a finite number >= 0 (the fibre refuses any other
    // when it is prepared): refused at OK, the dialog still open.
    layerPanel->DRange("IDC_WIDTH", 0, std::numeric_limits<double>::max());
    // The slab editor's size panel also has the layer flags; a ring has none.
    if (wxWindow* flags = layerPanel->FindChild("IDC_FLAGS")) flags->Hide();
    if (wxWindow* label = layerPanel->FindChild("IDC_FLAGSLABEL")) label->Hide();
    regionPanel = new WGRegionPanel(this, &editLayer, db, f.getLambda() > 0 ? f.getLambda() : 0.0, ns);
    wxPoint at(10, 10);
    if (wxWindow* seg = regionPanel->FindChild("IDC_CFSEG")) at = seg->GetPosition() - wxPoint(0, 20);
    cornerBox = new wxCheckBox(regionPanel, wxID_ANY, "corner point", at, wxDefaultSize, 0, wxDefaultValidator,
                               "IDC_CORNERPOINT");
    regionPanel->DConnect(cornerPoint, "IDC_CORNERPOINT");
    // The placeholders take the size of the fitted panels before SetSizeHints runs; otherwise the
    // dialog's minimum size would be computed without room for them.
    for (auto [place, panel] : {std::pair<const char*, wxWindow*>{"IDC_WPOSN", layerPanel},
                                std::pair<const char*, wxWindow*>{"IDC_WGREGION", regionPanel}}) {
        if (wxWindow* w = FindChild(place)) {
            panel->Fit();
            w->SetMinSize(panel->GetSize());
        }
    }
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    DConnectType(layerPanel, "IDC_WPOSN", "");
    DConnectType(regionPanel, "IDC_WGREGION", "");
}

FWGEditDlg::~FWGEditDlg() = default;

void FWGEditDlg::SetData()
{
    ListEditorDlg::SetData();
    UpdateControls();
}

// Derives the enabled and visible state from the subtype and the incremental flag in memory, so
// both must have been read from the controls first. A Gaussian fibre hides the ring panels and
// disables the list; the index base is open only for a non-Gaussian fibre with incremental set.
void FWGEditDlg::UpdateControls()
{
    const int s = editFibre->subtype;
    const bool G = s == FWGuide::GAUSS, S = s == FWGuide::SPLINE;
    for (const char* n : {"IDC_GRADIUS", "IDC_GNEFF", "IDC_GSIGMA"}) EnableNamed(*this, n, G);
    for (const char* n : {"IDC_DATALIST", "IDC_CUT", "IDC_COPY", "IDC_PASTE", "IDC_NEW", "IDC_BC1", "IDC_RIXFILE",
                          "IDC_ISINCREMENTAL", "IDC_LOAD"})
        EnableNamed(*this, n, !G);
    EnableNamed(*this, "IDC_RIXBASE", !G && incremental);
    if (regionPanel) regionPanel->Show(!G);
    if (layerPanel) layerPanel->Show(!G);
    if (cornerBox) cornerBox->Show(S);
    EnableNamed(*this, "IDC_SPLINENSEG", S);
    if (auto* label = wxDynamicCast(FindChild("IDC_LAYERLISTLABEL"), wxStaticText))
        label->SetLabel(S ? "Spline Points (from centre)" : "Layers (from centre)");
}

// Fails with an error on a fibre without rings, since the Gaussian values below are written into
// layer 1.
bool FWGEditDlg::ApplyGlobals()
{
    FWGuide& f = *editFibre;
    if (f.nLayers() < 1) {
        zrerr().set("Silly! fibre should have at least one layer.");
        return false;
    }
    // Starts from the present code, so an undefined choice leaves the boundary type unchanged.
    zrParameter<int> code = f.bc.type;
    if (!bcChoice.IsUndefined()) wgParamIndexToCode(code, kFwgBCChoiceCodes, bcChoice);
    f.bc.type = code;
    if (f.subtype == FWGuide::GAUSS) {
        f.layer(1).size = gaussRadius;
        f.layer(1).nr.xx.CopyFrom(GetNameSpace(), f.gaus_neff);
    }
    if (temperature.IsUndefined())
        f.temp = kNoTemperature;
    else
        f.temp.CopyFrom(GetNameSpace(), temperature);
    f.bc.pmlpar.CopyFrom(GetNameSpace(), bcCopy.pmlpar);
    return true;
}

// Needs the file name and index base already read from the controls, and leaves refilling the list
// box to the caller. An error already pending stops it before the file is opened.
void FWGEditDlg::LoadRixProfile()
{
    if (zrerr()) return;
    std::vector<FWGRixRow> rows;
    // The reader leaves the rows (and so the list) alone on any fault.
    if (!fwgReadRixFile(rixFile, rows)) return;
    FWGuide& f = *editFibre;
    fwgApplyRixRows(f, rows, double(f.rixbase), centreText);
    RecomputeRadius();
    SetListSelectionA(f.nLayers() > 0 ? 1u : 0u);
}

void FWGEditDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    FWGuide& f = *editFibre;
    if (name == "IDOK") {
        // A refused field keeps the dialog open with one message, before
        // anything is read back.
        if (RefuseInput()) return;
        ListEditorDlg::GetData();
        // Checked before the dialog closes: an empty list keeps it open with
        // every edit in it.
        if (!zrerr() && f.nLayers() < 1) {
            zrerr().set("Silly! fibre should have at least one layer.");
        } else if (!zrerr()) {
            // The list editor's OK stores the ring under edit once more, so
            // the globals (the Gaussian core) go in after it.
            ListEditorDlg::OnCommand(control, name, event);
            if (!zrerr() && !IsModal()) ApplyGlobals();
            return;
        }
    } else if (name == "IDC_SUBTYPE") {
        // Brings the newly chosen subtype into the copy and stores the ring under edit before the
        // list is reshaped below.
        ListEditorDlg::GetData();
        // A spline needs a point at radius 0, so one is put ahead of the rings: sizes 2 and 5
        // become 0, 2 and 5. Its index and loss come from the remembered centre text if that
        // parses, otherwise from the first ring.
        if (f.subtype == FWGuide::SPLINE) {
            wgLayer centre;
            centre.size = 0.0;
            double n = 0, k = 0;
            const char* t = centreText.Chars();
            if (!centreText.Empty() &&
                (std::sscanf(t, "%19lf %19lf", &n, &k) == 2 || std::sscanf(t, "%lf %lf", &n, &k) == 2)) {
                centre.nr = zrParameter<double>(n);
                centre.alphaCM = zrParameter<double>(k);
                // The text holds only index and loss, so the permittivity is worked out again at
                // the fibre's wavelength; the branch below copies it from the ring instead.
                fwgSetLayerPermittivity(centre, f.getLambda());
            } else if (f.nLayers() > 0) {
                centre.nr = f.layer(1).nr;
                centre.alphaCM = f.layer(1).alphaCM;
                centre.eps = f.layer(1).eps;
            }
            // A fibre of no ring gets a centre point of the defaults.
            f.InsertLayer(1);
            f.layer(1) = centre;
        } else if (f.subtype == FWGuide::STEP && f.nLayers() > 0) {
            // Only a first layer of size 0 is a centre point worth remembering for a later return
            // to spline.
            if (f.layer(1).size.GetValue() == 0) centreText = CentreTextOf(f.layer(1));
            if (f.nLayers() == 1)
                f.RemoveAllLayers();
            else
                f.DeleteLayer(1);
        }
        RecomputeRadius();
        SetData();
    } else if (name == "IDC_LOAD") {
        ListEditorDlg::GetData();
        LoadRixProfile();
        RefillListBox();
        SetData();
    } else if (name == "IDC_ISINCREMENTAL") {
        ListEditorDlg::GetData();
        UpdateControls();
    } else if (name == "IDC_BROWSE") {
        // Read first because the SetData below rewrites the controls from memory, even when the
        // selector is cancelled, and would discard unsaved typing.
        ListEditorDlg::GetData();
        const wxString chosen =
            wxFileSelector("Select a file name", wxEmptyString, wxEmptyString, "txt", "*.txt", 0, this);
        if (!chosen.empty()) {
            const wxScopedCharBuffer utf8 = chosen.utf8_str();
            // A name that does not fit the field is refused, not cut short.
            if (std::strlen(utf8.data()) >= sizeof rixFile)
                zrerr().set("file name too long: \"%s\"", utf8.data());
            else
                std::snprintf(rixFile, sizeof rixFile, "%s", utf8.data());
        }
        SetData();
    } else {
        ListEditorDlg::OnCommand(control, name, event);
    }
    if (zrerr()) zrerr().display(1);
}

// Describes the ring in editLayer, not one looked up by index, so that ring has to be loaded
// first. A named material shows its text in place of numbers. An isotropic ring of size 4.1, index
// 1.45, loss 0 and cfseg 2 reads "4.1 1.45 0 2", with the first three padded to nine columns; an
// anisotropic one shows just the xx index.
void FWGEditDlg::OnGetSelectionString(ZRString& text)
{
    char line[400];
    const double size = editLayer.size;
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

int FWGEditDlg::OnGetNoOfElts() { return editFibre->nLayers(); }

bool FWGEditDlg::OnDeleteElt(int i)
{
    if (i < 1 || i > editFibre->nLayers()) return false;
    // Deleting the last ring is allowed here and leaves an empty list, which OK then refuses.
    if (editFibre->nLayers() == 1)
        editFibre->RemoveAllLayers();
    else
        editFibre->DeleteLayer(i);
    RecomputeRadius();
    return true;
}

// The new entry takes the values now in the edit buffer; if the insertion is refused, no ring is
// written.
void FWGEditDlg::OnInsertElt(int i, const ZRString&)
{
    if (editFibre->InsertLayer(i)) editFibre->layer(i) = editLayer;
    RecomputeRadius();
}

void FWGEditDlg::OnLoadElt(int i)
{
    if (i < 1 || i > editFibre->nLayers()) return;
    editLayer = editFibre->layer(i);
    cornerPoint = editLayer.cornerp != 0;
    if (regionPanel) regionPanel->UpdatePanels();
}

void FWGEditDlg::OnStoreElt(int i)
{
    // A pending error blocks the store, so values from a failed read don't overwrite the ring.
    if (zrerr() || i < 1 || i > editFibre->nLayers()) return;
    editLayer.cornerp = cornerPoint ? 1 : 0;
    editFibre->layer(i) = editLayer;
    RecomputeRadius();
}

void FWGEditDlg::OnCopyElt(int i)
{
    if (i >= 1 && i <= editFibre->nLayers()) clipLayer = editFibre->layer(i);
}

void FWGEditDlg::OnPasteElt(int i)
{
    if (editFibre->InsertLayer(i)) editFibre->layer(i) = clipLayer;
    RecomputeRadius();
}

// Returns true only when OK was given and no error is pending; on a null fibre, a cancel or an
// error the caller's fibre is left unchanged.
bool EditFibreDialog(wxWindow* parent, FWGuide* fibre, Materbase* db, const char* materialFile, zrNameSpace* ns)
{
    if (!fibre) return false;
    auto* d = new FWGEditDlg(parent, fibre, db, materialFile, ns);
    // The dialog is destroyed at the next idle time: its copy is read now.
    if (d->DoExecute() != 1 || zrerr()) return false;
    fibre->CopyFrom(d->getEditFibre(), nullptr, ZRNS_OWN, 0);
    return true;
}
