/*
 * Edits how a shape's index is given: as an opaque region, as a graded increment, or as an
 * imported profile. RixProfilePanel picks the sub-panels by transparency mode and holds a working
 * region, which it fills from the shape in SetData and copies back in Store. The sub-panels reach
 * the shape through a pointer to its location, so they follow it when the location changes. On a
 * change of mode the old mode's sub-panels are read before the new ones are loaded. At the end,
 * mwgProfileCommands turns the difference between two shapes into a list of command strings.
 */
#include "tessolan/windows/rixprofile/rixprofilepanels.h"

#include <algorithm>
#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rixprofile.h"
#include "tessolan/windows/rixprofile/rixprofileeditor.h"
#include "tessolan/windows/rwgframe/wgframe.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/dialogs/ddialog.h"

std::function<wxString()> RixImportPanel::browseSeam;

namespace {

const char* const kEditorTitle = "Edit Rix shape profile";

const char* const kTransparencyModes =
    "Opaque;Incremental index;Incremental x parameter;Opaque index file;Incremental index file;"
    "Opaque radial file import;Incremental radial file import";
const char* const kProfileTypes = "Rectangular;Circular;Diffuse";
// The position of an entry is the function number that ShowLengthFields tests, so reordering the
// entries would show the wrong length fields. In the first two lists 4 is "Gauss (CTR)" and 7 is
// "Double Erf. (CTR)"; in the circular list 1 is "Gauss".
const char* const kFuncChoices[3] = {
    "Flat;Lin (LHS);Lin (RHS);Gauss (LHS);Gauss (CTR);Gauss (RHS);Double Erf. (LHS);Double Erf. (CTR);"
    "Double Erf. (RHS);Parabolic (Down);Parbolic (Up)",
    "Flat;Lin (BOT);Lin (TOP);Gauss (BOT);Gauss (CTR);Gauss (TOP);Double Erf. (BOT);Double Erf. (CTR);"
    "Double Erf. (TOP);Parabolic (Down);Parabolic (Up)",
    "Lin;Gauss;Parabolic"};

void ShowNamed(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Show(on);
}

void EnableNamedCtl(DDialogB& d, const char* name, bool on)
{
    if (wxWindow* w = d.FindChild(name)) w->Enable(on);
}

// Puts sub-panels over a placeholder of their panel: each at the
// placeholder's corner plus its offset, the placeholder sized to hold them
// all and hidden (its room stays in the layout).
void PlaceOver(wxWindow& panel, wxWindow* place, const std::vector<std::pair<wxWindow*, wxPoint>>& subs)
{
    if (!place) return;
    // Grows to the furthest right and bottom edges. Two panels of 200 by 60 at (5, 10) and (5, 70)
    // need 205 by 130. Panels given the same offset overlap, so the caller must show only one of
    // them at a time.
    wxSize need(1, 1);
    for (const auto& [w, at] : subs) {
        w->Fit();
        const wxSize s = w->GetSize();
        need.x = std::max(need.x, at.x + s.x);
        need.y = std::max(need.y, at.y + s.y);
    }
    place->SetMinSize(need);
    place->SetSize(need);
    if (panel.GetSizer()) panel.GetSizer()->SetSizeHints(&panel);
    panel.Layout();
    place->Hide();
    // Read after Layout, which settles where the placeholder stands; an earlier position could be
    // out of date.
    const wxPoint origin = place->GetPosition();
    for (const auto& [w, at] : subs) w->SetPosition(origin + at);
}

// A graded length into the shape, keeping an expression whose value is
// unchanged: the edit then writes back only what the user changed.
void StoreLength(zrParameter<double>& p, double v)
{
    // If the parameter is an expression worth 3 and the field still says 3, it stays an
    // expression; a 4 in the field replaces it by the plain number.
    if (p.GetValue() != v) p = v;
}

void OpenEditor(MWGuide* guide, MWGShape* shape, const void* opener)
{
    if (!shape) return;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // No pointer is kept here: the editor shows itself and enters its own list of open editors.
    // The opener token is what lets a panel close it later through CloseOpenedBy.
    new RixProfileEditor(top, kEditorTitle, guide, shape, opener);
}

}  // namespace

// ---------------------------------------------------------------- FuncPanel

FuncPanel::FuncPanel(wxWindow* parent, int* t, double* first, double* second, int k, const char* labels,
                     zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGFUNCTYPEPARS", 1), kind(k), type(t)
{
    SetNameSpace(ns);
    // The type and first length are dereferenced below, so they must be present; second may be
    // null. A kind of -1 marks the panel as unusable and makes ShowLengthFields return early.
    if (k < 0 || k > 2 || !t || !first) {
        CodeError("FuncPanel::FuncPanel", "rixprofilepanels", __LINE__);
        kind = -1;
        return;
    }
    DConnect(*t, "IDC_PROFILEFUNC", 0, kFuncChoices[k]);
    DConnect(*first, "IDC_DFSL", "%.14g");
    if (k != 2 && second) DConnect(*second, "IDC_DFSW", "%.14g");
    // The label block has slots of 100 characters, with the two axis names at 800 and 900. Kind 0
    // takes the first and kind 1 the second, or "x" and "y" when there is no block.
    const char* dirn = k == 2 ? "R" : (labels ? labels + (k == 0 ? 800 : 900) : (k == 0 ? "x" : "y"));
    if (auto* caption = wxDynamicCast(FindChild("IDC_DIRN"), wxStaticText)) caption->SetLabel(wxString::FromUTF8(dirn));
    // A circular function has one length only, for good.
    if (k == 2) {
        ShowNamed(*this, "IDC_DFSW", false);
        ShowNamed(*this, "IDC_DFSWMSG", false);
    }
}

void FuncPanel::ShowLengthFields()
{
    if (kind < 0 || !type) return;
    // The function number decides which lengths matter. For kinds 0 and 1, Gauss (3 to 5) needs
    // IDC_DFSL, the double error function (6 to 8) needs IDC_DFSW as well, and the flat, linear
    // and parabolic ones need neither. So 4 shows one field and 7 shows two.
    const int f = *type;
    if (kind == 2) {
        ShowNamed(*this, "IDC_DFSL", f == 1);
        ShowNamed(*this, "IDC_DFSLMSG", f == 1);
        return;
    }
    bool sigma, separation;
    if (f >= 3 && f <= 5) {
        sigma = true;
        separation = false;
    } else if (f >= 6 && f <= 8) {
        sigma = separation = true;
    } else if ((f >= 0 && f <= 2) || f == 9 || f == 10) {
        sigma = separation = false;
    } else {
        // An unknown number leaves the fields as they were shown before.
        return;
    }
    ShowNamed(*this, "IDC_DFSL", sigma);
    ShowNamed(*this, "IDC_DFSLMSG", sigma);
    ShowNamed(*this, "IDC_DFSW", separation);
    ShowNamed(*this, "IDC_DFSWMSG", separation);
}

void FuncPanel::SetData()
{
    ShowLengthFields();
    WGPanel::SetData();
}

void FuncPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_PROFILEFUNC") {
        // GetData brings the newly chosen function into the bound variable, and SetData then shows
        // the fields that belong to it. Typed lengths survive, because they are read before they
        // are written back.
        GetData();
        SetData();
    }
    WGPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- TranspModePanel

TranspModePanel::TranspModePanel(wxWindow* parent, MWGShape** s, wgRegion* w, zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGTRANSPPARMS", 1), shape(s), work(w)
{
    SetNameSpace(ns);
    DConnect(dmx, "IDC_DMX", "%.14g");
    DConnect(dnr, "IDC_DNR", "%.14g");
    DConnect(dalpha, "IDC_DALPHA", "%.14g");
    // These two flags switch the fields on by mode: one serves the IDC_DMX field, the other the
    // index, loss and type controls. SetData sets at most one of them.
    DConnectEnable(dmxOn, "IDC_DMX");
    DConnectEnable(dnrOn, "IDC_DNR");
    DConnectEnable(dnrOn, "IDC_DALPHA");
    DConnectEnable(dnrOn, "IDC_RIXTYPE");
    DConnect(indexType, "IDC_RIXTYPE");
    // The button of the anisotropic increments stands where the two
    // isotropic fields stand, and only one of the two shows.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    wxWindow* button = FindChild("IDC_ANISOTROPIC");
    wxWindow* dnrField = FindChild("IDC_DNR");
    wxWindow* dalphaField = FindChild("IDC_DALPHA");
    if (button && dnrField && dalphaField) {
        // Once out of its sizer the button keeps the place given to it below; a later layout would
        // otherwise move it away from the two fields.
        if (wxSizer* holder = button->GetContainingSizer()) holder->Detach(button);
        const wxRect a = dnrField->GetRect(), b = dalphaField->GetRect();
        // The width runs from the left edge of the first field to the right edge of the second,
        // both included. With a left edge at 100 and a right edge at 219 it is 219 - 100 + 1 =
        // 120, and it never falls below 20.
        button->SetSize(a.x, a.y, std::max(20, b.GetRight() - a.x + 1), b.height);
        button->Hide();
    }
}

void TranspModePanel::ApplyVisibility()
{
    // Remembers which state the controls are in, so that SetData calls this again only when the
    // type has changed.
    shownType = indexType;
    const bool aniso = indexType == 1;
    ShowNamed(*this, "IDC_DNR", !aniso);
    ShowNamed(*this, "IDC_DALPHA", !aniso);
    if (wxWindow* b = FindChild("IDC_ANISOTROPIC")) {
        b->SetLabel(aniso ? "anisotropic parms" : "");
        b->Show(aniso);
    }
}

void TranspModePanel::SetData()
{
    // Both flags start off, so a mode other than the two incremental ones leaves the fields
    // disabled.
    dmxOn = dnrOn = 0;
    MWGShape* s = shape ? *shape : nullptr;
    if (s && work) {
        if (s->transparencymode == MWG_DRIX) {
            // The single pair of fields is used only when there is no material name and both
            // tensors are isotropic. A named material therefore opens as anisotropic even if its
            // three values agree.
            indexType = s->getMaterialName().Empty() && IsIsotropic(work->nr) && IsIsotropic(work->alphaCM) ? 0 : 1;
            for (int i = 1; i <= 3; ++i) {
                dIndex[i] = work->nr[i].GetValue();
                dAlpha[i] = work->alphaCM[i].GetValue();
            }
            // The isotropic fields take the xx element. In the anisotropic case they still receive
            // it, so switching the type back shows the first axis value.
            dnr = dIndex.xx.GetValue();
            dalpha = dAlpha.xx.GetValue();
            dnrOn = 1;
        } else if (s->transparencymode == MWG_DMX) {
            dmx = s->mx.GetValue();
            dmxOn = 1;
        }
    }
    if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox))
        if (indexType >= 0 && indexType < int(radio->GetCount())) radio->SetSelection(indexType);
    if (indexType != shownType) ApplyVisibility();
    WGPanel::SetData();
}

void TranspModePanel::GetData()
{
    WGPanel::GetData();
    MWGShape* s = shape ? *shape : nullptr;
    if (s && work) {
        if (s->transparencymode == MWG_DRIX) {
            for (int i = 1; i <= 3; ++i) {
                // In isotropic mode one number goes to all three axes. An index increment of 0.01
                // and a loss of 5 give nr = 0.01, alphaCM = 5 and alpha = 5 / 10000 = 0.0005 on
                // each axis.
                const double n = indexType == 1 ? dIndex[i].GetValue() : dnr;
                const double a = indexType == 1 ? dAlpha[i].GetValue() : dalpha;
                // The values go to the working region, not straight to the shape;
                // RixProfilePanel::Store copies them on afterwards. Without that copy the shape
                // would keep its old tensors.
                work->nr[i] = n;
                work->alphaCM[i] = a;
                work->alpha[i] = a / 10000.0;
            }
            // An increment is a value, never a material: the page copies
            // the working region's name back into the shape.
            s->setMaterialName(ZRString(""));
            work->setMaterialName(ZRString(""));
        } else if (s->transparencymode == MWG_DMX) {
            s->mx = dmx;
            work->mx = dmx;
            s->setMaterialName(ZRString(""));
            work->setMaterialName(ZRString(""));
        }
    }
    if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox)) indexType = radio->GetSelection();
}

void TranspModePanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_RIXTYPE") {
        indexType = event.GetSelection();
        // Only the visible controls change here. The shape and the working region see the new type
        // at the next GetData.
        ApplyVisibility();
        return;
    }
    if (name == "IDC_ANISOTROPIC") {
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        auto* d = new DDialog(top ? top : wxGetTopLevelParent(this), "IDD_ANISOTROPIC", 1);
        d->SetNameSpace(GetNameSpace());
        const char* rix[3] = {"IDC_RIX11", "IDC_RIX22", "IDC_RIX33"};
        const char* alpha[3] = {"IDC_ALPHA11", "IDC_ALPHA22", "IDC_ALPHA33"};
        for (int i = 0; i < 3; ++i) {
            // The dialog edits dIndex and dAlpha, which reach the working region in GetData. The
            // control names count from 0 and the tensor elements from 1, hence i + 1.
            d->DConnect(dIndex[i + 1], rix[i], "%.14g");
            d->DConnect(dAlpha[i + 1], alpha[i], "%.14g");
        }
        d->DoExecute();
        if (zrerr()) zrerr().display(1);
        return;
    }
    WGPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- ProfileshapePanel

ProfileshapePanel::ProfileshapePanel(wxWindow* parent, MWGuide* g, MWGShape** s, const char* labels,
                                     zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGPROFILESHAPE", 1), guide(g), shape(s)
{
    SetNameSpace(ns);
    DConnect(profileType, "IDC_PROFILETYPE", 0, kProfileTypes);
    // The function panels write straight into this page's members, so those members must outlive
    // them. The circular one gets no second length.
    funcs[0] = new FuncPanel(this, &hType, &hSigma, &hSep, 0, labels, ns);
    funcs[1] = new FuncPanel(this, &vType, &vSigma, &vSep, 1, labels, ns);
    funcs[2] = new FuncPanel(this, &cType, &cSigma, nullptr, 2, labels, ns);
    diffusion = new DPanel(this, "IDP_MWGDIFFUSETYPEPARS", 1);
    diffusion->SetNameSpace(ns);
    diffusion->DConnect(sourceW, "IDC_DFSW", "%.14g");
    diffusion->DConnect(hDiff, "IDC_DFSLH", "%.14g");
    diffusion->DConnect(vDiff, "IDC_DFSLV", "%.14g");
    diffusion->DConnect(labels ? labels + 800 : "x", "IDC_XDIFFUSELABEL");
    diffusion->DConnect(labels ? labels + 900 : "y", "IDC_YDIFFUSELABEL");
    // Fitted before its height is used as the offset of the second panel, which stands directly
    // below it. The circular and diffusion panels share the first panel's corner, since they are
    // shown for other profile types.
    funcs[0]->Fit();
    const wxPoint at(5, 10);
    PlaceOver(*this, FindChild("IDC_PANELPOSITION"),
              {{funcs[0], at},
               {funcs[1], at + wxPoint(0, funcs[0]->GetSize().y)},
               {funcs[2], at},
               {diffusion, at}});
}

// An editor is a separate frame and would outlive the page, so the ones opened with this page as
// their token are detached here.
ProfileshapePanel::~ProfileshapePanel() { RixProfileEditor::CloseOpenedBy(this); }

void ProfileshapePanel::SetupWindow()
{
    for (FuncPanel* f : funcs) f->SetupWindow();
    diffusion->SetupWindow();
    WGPanel::SetupWindow();
}

void ProfileshapePanel::ShowFor(int type, bool load)
{
    const bool show[4] = {type == MWG_RECTFN, type == MWG_RECTFN, type == MWG_CIRCFN, type == MWG_DFUSFN};
    DPanel* panels[4] = {funcs[0], funcs[1], funcs[2], diffusion};
    // A type outside the range loads the four panels but leaves their visibility alone. A known
    // type loads only the panels it shows, and does so before showing them.
    const bool known = type >= MWG_RECTFN && type <= MWG_DFUSFN;
    for (int i = 0; i < 4; ++i) {
        if (load && (show[i] || !known)) panels[i]->SetData();
        if (known) panels[i]->Show(show[i]);
    }
}

void ProfileshapePanel::SetData()
{
    MWGShape* s = shape ? *shape : nullptr;
    // Editors of a shape this page no longer edits have lost their shape.
    RixProfileEditor::CloseOpenedBy(this, s);
    if (s) {
        // The meaning of the gpar slots depends on the profile type: gpar[0] is the horizontal
        // sigma, the circular sigma or the horizontal diffusion length. Loading, storing and
        // mwgProfileCommands must agree on this layout.
        profileType = s->profiletype;
        switch (profileType) {
            case MWG_RECTFN:
                hType = s->hfunctype;
                vType = s->vfunctype;
                hSigma = s->gpar[0].GetValue();
                hSep = s->gpar[1].GetValue();
                vSigma = s->gpar[2].GetValue();
                vSep = s->gpar[3].GetValue();
                break;
            case MWG_CIRCFN:
                cType = s->hfunctype;
                cSigma = s->gpar[0].GetValue();
                break;
            case MWG_DFUSFN:
                hDiff = s->gpar[0].GetValue();
                vDiff = s->gpar[1].GetValue();
                sourceW = s->gpar[2].GetValue();
                break;
            default:
                break;
        }
    }
    ShowFor(profileType, true);
    WGPanel::SetData();
}

void ProfileshapePanel::GetData()
{
    WGPanel::GetData();
    MWGShape* s = shape ? *shape : nullptr;
    if (!s) return;
    // Only the slots of the current type are written, so the remaining gpar entries keep their
    // values. The circular function shares hfunctype with the rectangular one.
    s->profiletype = profileType;
    switch (profileType) {
        case MWG_RECTFN:
            funcs[0]->GetData();
            funcs[1]->GetData();
            s->hfunctype = hType;
            s->vfunctype = vType;
            StoreLength(s->gpar[0], hSigma);
            StoreLength(s->gpar[1], hSep);
            StoreLength(s->gpar[2], vSigma);
            StoreLength(s->gpar[3], vSep);
            break;
        case MWG_CIRCFN:
            funcs[2]->GetData();
            s->hfunctype = cType;
            StoreLength(s->gpar[0], cSigma);
            break;
        case MWG_DFUSFN:
            diffusion->GetData();
            StoreLength(s->gpar[0], hDiff);
            StoreLength(s->gpar[1], vDiff);
            StoreLength(s->gpar[2], sourceW);
            break;
        default:
            break;
    }
}

wxString ProfileshapePanel::CheckInput()
{
    wxString bad = WGPanel::CheckInput();
    // Only visible panels are checked; a bad entry in a hidden one would otherwise stop the user
    // over a field that cannot be seen.
    for (DPanel* p : {static_cast<DPanel*>(funcs[0]), static_cast<DPanel*>(funcs[1]), static_cast<DPanel*>(funcs[2]),
                      diffusion})
        if (p->IsShown()) bad += p->CheckInput();
    return bad;
}

void ProfileshapePanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_PROFILETYPE") {
        // The new type takes the lengths this page holds for it.
        GetData();
        // Reloads from the shape that GetData has just written, and shows the panels of the new
        // type.
        SetData();
    } else if (name == "IDC_EDITARRAY") {
        OpenEditor(guide, shape ? *shape : nullptr, this);
    }
    WGPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- RixImportPanel

RixImportPanel::RixImportPanel(wxWindow* parent, MWGuide* g, MWGShape** s, zrNameSpace* ns)
    : WGPanel(parent, "IDP_RIXIMPORT", 1), guide(g), shape(s)
{
    SetNameSpace(ns);
    DConnect(fileName, "IDC_FILENAME");
    DConnect(source, "IDC_PROFILESOURCE");
}

RixImportPanel::~RixImportPanel() { RixProfileEditor::CloseOpenedBy(this); }

void RixImportPanel::UpdateRule()
{
    const bool file = fileImport != 0;
    // The name and its buttons are usable only while the profile comes from a file. The source
    // text is written to both the bound buffer and the control, so the two agree without a full
    // SetData.
    for (const char* n : {"IDC_CREATEINPROJECT", "IDC_FILENAME", "IDC_BROWSE"}) EnableNamedCtl(*this, n, file);
    std::snprintf(source, sizeof source, "%s", file ? "File" : "Project");
    SetDlgItemText("IDC_PROFILESOURCE", source);
}

void RixImportPanel::ClearFileName()
{
    // The variable and the control are cleared together; if the control kept the old text, the
    // next GetData would bring the name back.
    fileName = ZRString("");
    SetDlgItemText("IDC_FILENAME", "");
}

void RixImportPanel::SetData()
{
    MWGShape* s = shape ? *shape : nullptr;
    // Editors of the shape now in the location stay open, and others opened by this page are
    // detached. With no shape there is nothing to keep, so those opened here all go.
    RixProfileEditor::CloseOpenedBy(this, s);
    if (s) {
        fileName = s->importFile;
        fileImport = s->fileimport;
    }
    UpdateRule();
    WGPanel::SetData();
}

void RixImportPanel::GetData()
{
    WGPanel::GetData();
    // Rewrites the source text, since the base call has just read the bound fields back from the
    // controls.
    UpdateRule();
    MWGShape* s = shape ? *shape : nullptr;
    if (!s) return;
    s->importFile = fileName;
    s->fileimport = fileImport;
}

void RixImportPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    MWGShape* s = shape ? *shape : nullptr;
    if (name == "IDC_CREATEINPROJECT") {
        if (guide && s) {
            RixProfile* p = guide->NewRixProfile(*s);
            // The default profile is radial for the two radial import modes and not for the
            // others.
            if (p) p->SetDefault(s->transparencymode == MWG_OPQRADFILE || s->transparencymode == MWG_INCRRADFILE);
        }
        SetData();
    } else if (name == "IDC_EDIT") {
        // Stores the typed file name first, because the editor looks a project profile up by the
        // shape's importFile.
        GetData();
        OpenEditor(guide, s, this);
    } else if (name == "IDC_BROWSE") {
        GetData();
        const wxString chosen =
            browseSeam ? browseSeam() : wxFileSelector("Select a file name", "", "", "txt", "*.txt", 0, GetParent());
        if (!chosen.empty() && s) {
            const ZRString path(chosen.utf8_str().data());
            ZRString stored = path;
            const ZRString project = guide ? guide->getProjectFilename() : ZRString("");
            if (!project.Empty()) {
                // A path relative to the project's folder is stored when one can be formed;
                // otherwise the path stays as chosen. It goes into the shape, and the SetData
                // below carries it to the field.
                const ZRString rel = sRelPath(path, sPathOnly(project));
                if (!rel.Empty()) stored = rel;
            }
            s->importFile = stored;
        }
        SetData();
    }
    WGPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- RixProfilePanel

RixProfilePanel::RixProfilePanel(wxWindow* parent, MWGuide* g, MWGShape** s, double lambda, Materbase* db,
                                 const char* labels, zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGRIXPROFILEPARS", 1), guide(g), shape(s)
{
    SetNameSpace(ns);
    work.SetNameSpace(ns);
    DConnect(mode, "IDC_TRANSPARENCYMODE", 0, kTransparencyModes);
    // The region panel edits only the working region, while the incremental panel works on both
    // that region and the shape. The working region must therefore be filled before either of them
    // is loaded.
    regionPanel = new WGRegionPanel(this, &work, db, lambda, ns);
    transpPanel = new TranspModePanel(this, shape, &work, ns);
    profilePanel = new ProfileshapePanel(this, guide, shape, labels, ns);
    importPanel = new RixImportPanel(this, guide, shape, ns);
    transpPanel->Fit();
    // The profile and import panels share the space under the incremental panel. ShowForMode never
    // shows those two together, nor the region panel with any of the others, so the overlap is not
    // seen.
    const wxPoint below(0, transpPanel->GetSize().y);
    PlaceOver(*this, FindChild("IDC_PANELPOSITION"),
              {{regionPanel, wxPoint(0, 0)}, {transpPanel, wxPoint(0, 0)}, {profilePanel, below}, {importPanel, below}});
}

RixProfilePanel::~RixProfilePanel() = default;

void RixProfilePanel::SetupWindow()
{
    regionPanel->SetupWindow();
    transpPanel->SetupWindow();
    profilePanel->SetupWindow();
    importPanel->SetupWindow();
    WGPanel::SetupWindow();
}

void RixProfilePanel::ShowForMode(bool load)
{
    const bool opaque = mode == MWG_OPQ;
    const bool incremental = mode == MWG_DRIX || mode == MWG_DMX;
    const bool imported = mode >= MWG_OPQFILE && mode <= MWG_INCRRADFILE;
    // Only the panels of the current mode are loaded, and before they are shown. Panels of other
    // modes may hold old values until their mode is chosen.
    if (load) {
        if (opaque) regionPanel->SetData();
        if (incremental) {
            transpPanel->SetData();
            profilePanel->SetData();
        }
        if (imported) importPanel->SetData();
    }
    regionPanel->Show(opaque);
    transpPanel->Show(incremental);
    profilePanel->Show(incremental);
    importPanel->Show(imported);
}

void RixProfilePanel::SetData()
{
    MWGShape* s = shape ? *shape : nullptr;
    if (s) {
        mode = s->transparencymode;
        // Copies just the region part of the shape. Edits made there reach the shape through
        // Store, so a reload without a Store drops them.
        work.CopyFrom(s->GetNameSpace(), static_cast<const wgRegion&>(*s));
        regionPanel->UpdatePanels();
    }
    ShowForMode(true);
    WGPanel::SetData();
}

// Reads the page as it stands in readMode, then leaves the shape in newMode. Changing from opaque
// to an index file reads the region panel, resets the import to an empty file name, and only then
// sets the new mode.
void RixProfilePanel::Store(int readMode, int newMode)
{
    MWGShape* s = shape ? *shape : nullptr;
    if (!s) return;
    if (readMode == MWG_OPQ) regionPanel->GetData();
    if (readMode == MWG_DRIX || readMode == MWG_DMX) {
        transpPanel->GetData();
        profilePanel->GetData();
    }
    if (readMode >= MWG_OPQ && readMode <= MWG_DMX) {
        // Nothing is imported in these modes: the next import starts afresh
        // from a file.
        s->fileimport = 1;
        s->importFile = ZRString("");
        importPanel->ClearFileName();
    } else if (readMode <= MWG_INCRRADFILE) {
        importPanel->GetData();
    }
    // Set only after the sub-panels were read: TranspModePanel::GetData chooses its branch by the
    // shape's mode, and with the new mode already in place it would skip or misplace the values.
    s->transparencymode = newMode;
    zrNameSpace* ns = s->GetNameSpace();
    // Copied after the sub-panels have updated the working region, and bound to the shape's own
    // name space rather than the page's.
    s->nr.CopyFrom(ns, work.nr);
    s->alphaCM.CopyFrom(ns, work.alphaCM);
    s->alpha.CopyFrom(ns, work.alpha);
    s->mx.CopyFrom(ns, work.mx);
    s->my.CopyFrom(ns, work.my);
    s->setMaterialName(work.getMaterialName());
    s->cfseg = work.cfseg;
    s->T.CopyFrom(ns, work.T);
    s->ex.CopyFrom(ns, work.ex);
    s->ey.CopyFrom(ns, work.ey);
}

void RixProfilePanel::GetData()
{
    WGPanel::GetData();
    Store(mode, mode);
}

wxString RixProfilePanel::CheckInput()
{
    wxString bad = WGPanel::CheckInput();
    for (DPanel* p : {static_cast<DPanel*>(regionPanel), static_cast<DPanel*>(transpPanel),
                      static_cast<DPanel*>(profilePanel), static_cast<DPanel*>(importPanel)})
        if (p->IsShown()) bad += p->CheckInput();
    return bad;
}

void RixProfilePanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_TRANSPARENCYMODE") {
        // What the page shows belongs to the mode left: it is read in that
        // mode, then the page turns to the new one.
        MWGShape* s = shape ? *shape : nullptr;
        const int before = s ? s->transparencymode : mode;
        // The base version reads the selector without touching the sub-panels. This class's own
        // GetData would call Store with the new mode for reading too, and so read panels that were
        // never loaded for it.
        WGPanel::GetData();
        if (s) Store(before, mode);
        SetData();
    }
    WGPanel::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- commands

namespace {

// Gives an empty string for a null character pointer, which std::string cannot be built from.
std::string Text(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

// Collects assignments of the form path.name=value, and only for values that differ. With the path
// "p", Int("cfseg", 1, 2) adds "p.cfseg=2", while Int("cfseg", 2, 2) adds nothing.
struct CommandList {
    const std::string& path;
    std::vector<std::string>& out;
    void Set(const char* name, const std::string& value) { out.push_back(path + "." + name + "=" + value); }
    void Param(const char* name, const zrParameter<double>& from, const zrParameter<double>& to)
    {
        // Compares the written texts, not the numbers, so two forms that write differently count
        // as a change even if their values are equal.
        const std::string a = Text(from.Write()), b = Text(to.Write());
        if (a != b) Set(name, b);
    }
    void Int(const char* name, int from, int to)
    {
        if (from != to) Set(name, std::to_string(to));
    }
};

bool Imports(int mode) { return mode >= MWG_OPQFILE && mode <= MWG_INCRRADFILE; }

}  // namespace

// Lists the commands that lead from one shape to the other, in the order they must run. Two shapes
// that agree in the compared properties give an empty list.
std::vector<std::string> mwgProfileCommands(const MWGShape& from, const MWGShape& to, const std::string& path)
{
    std::vector<std::string> out;
    CommandList c{path, out};
    const int m0 = from.transparencymode, m1 = to.transparencymode;
    // The import file is published only in the import modes: it is set
    // while the shape is in one of them.
    const bool fileChanged = Text(from.importFile) != Text(to.importFile);
    const std::string fileText = Text(InsertCtlChars(to.importFile));
    // On leaving an import mode, the name is set while the old mode still holds. On entering one
    // it follows the mode change, and between two import modes it comes first. If neither mode
    // imports, a changed name yields no command.
    if (fileChanged && Imports(m0)) c.Set("importFile", fileText);
    c.Int("transparencymode", m0, m1);
    if (fileChanged && !Imports(m0) && Imports(m1)) c.Set("importFile", fileText);
    c.Int("fileimport", from.fileimport, to.fileimport);
    // The grading is published while the shape is not opaque, its names by
    // the profile type.
    if (m1 != MWG_OPQ) {
        c.Int("profiletype", from.profiletype, to.profiletype);
        // The type after the change picks the names, but the slots are compared by position. Going
        // from rectangular to circular with the same text in gpar[0] gives a profiletype command
        // and no csigma command.
        switch (to.profiletype) {
            case MWG_RECTFN:
                c.Int("hfunctype", from.hfunctype, to.hfunctype);
                c.Param("hsigma", from.gpar[0], to.gpar[0]);
                c.Param("hseparation", from.gpar[1], to.gpar[1]);
                c.Int("vfunctype", from.vfunctype, to.vfunctype);
                c.Param("vsigma", from.gpar[2], to.gpar[2]);
                c.Param("vseparation", from.gpar[3], to.gpar[3]);
                break;
            case MWG_CIRCFN:
                // The circular function is kept in hfunctype but goes out under the name
                // cfunctype.
                c.Int("cfunctype", from.hfunctype, to.hfunctype);
                c.Param("csigma", from.gpar[0], to.gpar[0]);
                break;
            case MWG_DFUSFN:
                c.Param("hdiffuseLen", from.gpar[0], to.gpar[0]);
                c.Param("vdiffuseLen", from.gpar[1], to.gpar[1]);
                c.Param("sourcew", from.gpar[2], to.gpar[2]);
                break;
            default:
                break;
        }
    }
    // The material: a name, or (without one) the index and loss tensors.
    const ZRString& mat = to.getMaterialName();
    // Dropping the material gives setMAT with empty brackets, and this stands ahead of the tensor
    // values that then take its place.
    if (Text(from.getMaterialName()) != Text(mat))
        out.push_back(path + ".setMAT(" + (mat.Empty() ? std::string() : Text(InsertCtlChars(mat))) + ")");
    if (mat.Empty()) {
        static const char* const nrNames[] = {"nr11", "nr22", "nr33"};
        static const char* const cmNames[] = {"alphaCM11", "alphaCM22", "alphaCM33"};
        for (int i = 1; i <= 3; ++i) {
            // Tensor elements count from 1 and the name tables from 0, so i = 2 pairs nr[2] with
            // "nr22".
            c.Param(nrNames[i - 1], from.nr[i], to.nr[i]);
            c.Param(cmNames[i - 1], from.alphaCM[i], to.alphaCM[i]);
        }
    }
    c.Param("mx", from.mx, to.mx);
    c.Param("my", from.my, to.my);
    c.Int("cfseg", from.cfseg, to.cfseg);
    c.Param("ex", from.ex, to.ex);
    c.Param("ey", from.ey, to.ey);
    return out;
}
