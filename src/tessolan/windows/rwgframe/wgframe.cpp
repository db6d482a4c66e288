#include "tessolan/windows/rwgframe/wgframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "tessolan/shell/tsfpguard.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvcanvas.h"

namespace {

const double kNoTemperature = -1000.0;

wxString U(const char* s) { return wxString::FromUTF8(s ? s : ""); }

void EnableChild(DDialogB& panel, const char* name, bool on)
{
    if (wxWindow* w = panel.FindChild(name)) w->Enable(on);
}

void ShowChild(DDialogB& panel, const char* name, bool on)
{
    if (wxWindow* w = panel.FindChild(name)) w->Show(on);
}

}  // namespace

// ---------------------------------------------------------------- AniPanel

AniPanel::AniPanel(wxWindow* parent, WGRegionPanel* o) : DPanel(parent, "IDP_ANIPANEL", 1), owner(o) {}

void AniPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name != "IDC_ANISOTROPIC") {
        DPanel::OnCommand(control, name, event);
        return;
    }
    wxWindow* parent = wxGetTopLevelParent(this);
    auto* d = new DDialog(parent ? parent : this, "IDD_ANISOTROPIC", 1);
    d->SetNameSpace(owner->GetNameSpace());
    DStensor& n = owner->getAniIndex();
    DStensor& a = owner->getAniLoss();
    d->DConnect(n.xx, "IDC_RIX11", "%.14g");
    d->DConnect(n.yy, "IDC_RIX22", "%.14g");
    d->DConnect(n.zz, "IDC_RIX33", "%.14g");
    d->DConnect(a.xx, "IDC_ALPHA11", "%.14g");
    d->DConnect(a.yy, "IDC_ALPHA22", "%.14g");
    d->DConnect(a.zz, "IDC_ALPHA33", "%.14g");
    if (wgRegion* r = owner->getRegion()) {
        const std::function<void(wgRegion&)> explicitIndex = [](wgRegion& x) { x.setMaterialName(""); };
        d->DRule("IDC_RIX11", DMemberRule<wgRegion>(*r, "nr11", explicitIndex));
        d->DRule("IDC_RIX22", DMemberRule<wgRegion>(*r, "nr22", explicitIndex));
        d->DRule("IDC_RIX33", DMemberRule<wgRegion>(*r, "nr33", explicitIndex));
    }
    // The tensors are diagonal: the other six fields are not edited.
    for (const char* off : {"IDC_RIX12", "IDC_RIX23", "IDC_RIX13", "IDC_ALPHA12", "IDC_ALPHA23", "IDC_ALPHA13"})
        EnableChild(*d, off, false);
    d->DoExecute();
}

// ---------------------------------------------------------------- WGRegionPanel

WGRegionPanel::WGRegionPanel(wxWindow* parent, wgRegion* r, Materbase* db, double lambda, zrNameSpace* ns)
    : DPanel(parent, "IDP_WGREGION", 1), region(r), materbase(db)
{
    SetNameSpace(ns);
    rixPanel = new DPanel(this, "IDP_RIXPANEL", 1);
    aniPanel = new AniPanel(this, this);
    matPanel = new DPanel(this, "IDP_MATPANEL", 1);
    for (DPanel* p : {rixPanel, static_cast<DPanel*>(aniPanel), matPanel}) p->SetNameSpace(ns);

    DConnect(cfseg, "IDC_CFSEG");
    rixPanel->DConnect(index, "IDC_RIX", "%.14g");
    rixPanel->DConnect(loss, "IDC_ALPHA", "%.14g");
    // An explicit index and loss typed are held to the region's own rules
    // (the index above 0, up to the largest a region takes), tried on a
    // copy that holds no material, as the command sets them.
    if (region) {
        const std::function<void(wgRegion&)> explicitIndex = [](wgRegion& copy) { copy.setMaterialName(""); };
        rixPanel->DRule("IDC_RIX", DMemberRule<wgRegion>(*region, "nr11", explicitIndex));
        rixPanel->DRule("IDC_ALPHA", DMemberRule<wgRegion>(*region, "alphaCM11", explicitIndex));
    }
    matPanel->DConnect(materialChoice, "IDC_MATERCOMBO");
    matPanel->DConnect(parm1, "IDC_XPARM", "%.14g");
    matPanel->DConnect(parm2, "IDC_YPARM", "%.14g");

    wavelength = lambda;
    if (region) indexType = loadedType = IndexTypeOf(*region);
    EnableChild(*this, "IDC_T", false);
    Layout();
    PlaceSubPanels();
    Bind(wxEVT_SIZE, &WGRegionPanel::OnSize, this);
}

WGRegionPanel::~WGRegionPanel() = default;

int WGRegionPanel::IndexTypeOf(const wgRegion& r)
{
    if (!r.getMaterialName().Empty()) return 2;
    return IsIsotropic(r.nr) && IsIsotropic(r.alphaCM) ? 0 : 1;
}

void WGRegionPanel::SetMaterbase(Materbase* db) { materbase = db; }

void WGRegionPanel::PlaceSubPanels()
{
    wxWindow* place = FindChild("IDC_RIXPARS");
    if (!place) return;
    place->Hide();
    const wxRect r = place->GetRect();
    for (wxWindow* p : {static_cast<wxWindow*>(rixPanel), static_cast<wxWindow*>(aniPanel),
                        static_cast<wxWindow*>(matPanel)})
        if (p) p->SetSize(r);
}

void WGRegionPanel::OnSize(wxSizeEvent& event)
{
    event.Skip();
    Layout();
    PlaceSubPanels();
}

void WGRegionPanel::SetupWindow()
{
    rixPanel->SetupWindow();
    matPanel->SetupWindow();
    aniPanel->SetupWindow();
    listed.clear();
    if (auto* combo = wxDynamicCast(matPanel->FindChild("IDC_MATERCOMBO"), zrChoice)) {
        combo->Clear();
        if (materbase) {
            zrMaterbaseReadLock lock(materbase);
            for (int i = 0; i < materbase->numMaters && i < ZR_MATERBASE_MAXMATERS; ++i) {
                MaterB* m = materbase->maters[i];
                if (!m) continue;
                listed.push_back(m);
                combo->Append(U(m->getName()));
            }
        }
    }
    EnableChild(*matPanel, "IDC_MATERCOMBO", materbase != nullptr);
    UpdatePanels();
    DPanel::SetupWindow();
    PlaceSubPanels();
}

void WGRegionPanel::ShowParameterFields(MaterB* m, bool onlyForMaterialType)
{
    struct Field {
        const char* label;
        const char* field;
        bool has;
        const char* name;
    } fields[2] = {{"IDC_XPARMLABEL", "IDC_XPARM", m && (m->mxFlags & 1), m ? m->getmxName() : ""},
                   {"IDC_YPARMLABEL", "IDC_YPARM", m && (m->myFlags & 1), m ? m->getmyName() : ""}};
    for (const Field& f : fields) {
        if (!m) {
            ShowChild(*matPanel, f.label, false);
            EnableChild(*matPanel, f.field, false);
            continue;
        }
        if (!f.has) {
            // Parameters the material lacks: off when the data are shown,
            // left as they are when only the type changed.
            if (!onlyForMaterialType) {
                ShowChild(*matPanel, f.label, false);
                EnableChild(*matPanel, f.field, false);
            }
            continue;
        }
        const bool on = !onlyForMaterialType || indexType == 2;
        if (auto* label = wxDynamicCast(matPanel->FindChild(f.label), wxStaticText))
            if (!onlyForMaterialType) label->SetLabel(U(f.name));
        ShowChild(*matPanel, f.label, on);
        EnableChild(*matPanel, f.field, on);
    }
}

void WGRegionPanel::UpdatePanels()
{
    if (region) region->SetMaterbase(materbase);
    ShowParameterFields(region ? region->getMaterial() : nullptr, true);
    rixPanel->Show(indexType == 0);
    aniPanel->Show(indexType == 1);
    matPanel->Show(indexType == 2);
}

void WGRegionPanel::SetData()
{
    if (!region) {
        DPanel::SetData();
        return;
    }
    wgRegion& r = *region;
    const double T = r.T.GetValue();
    SetDlgItemText("IDC_T", T == kNoTemperature ? "" : r.T.GetExpression().Chars());
    parm1 = r.mx;
    parm2 = r.my;
    cfseg = r.cfseg;
    const int before = indexType;
    const int type = IndexTypeOf(r);
    aniIndex = r.nr;
    aniLoss = r.alphaCM;
    index = r.nr.xx;
    loss = r.alphaCM.xx;
    if (type == 2) {
        for (size_t i = 0; i < listed.size(); ++i)
            if (r.getMaterialName() == listed[i]->getName()) {
                materialChoice = int(i);
                break;
            }
        const double lambda = wavelength.GetValue();
        if (lambda > 0 && materbase) r.Prepare(lambda, materbase);
        MaterB* m = r.getMaterial();
        if (m && lambda > 0 && !zrerr()) {
            zrMaterbaseReadLock lock(materbase);
            const double vx = r.mx, vy = r.my, t = r.T;
            const DStensor n = m->nrani(vx, vy, lambda, t);
            const DStensor a = m->alphaani(vx, vy, lambda, t);
            for (int i = 1; i <= 3; ++i) {
                aniIndex[i] = n[i].GetValue();
                aniLoss[i] = a[i].GetValue() * 10000.0;
                r.alphaCM[i] = aniLoss[i].GetValue();
            }
            index = aniIndex.xx.GetValue();
            loss = aniLoss.xx.GetValue();
        }
    }
    indexType = loadedType = type;
    if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox)) radio->SetSelection(type);
    if (type != before) UpdatePanels();
    ShowParameterFields(r.getMaterial(), false);
    DPanel::SetData();
    rixPanel->SetData();
    aniPanel->SetData();
    matPanel->SetData();
}

wxString WGRegionPanel::CheckInput()
{
    wxString bad = DPanel::CheckInput();
    for (DPanel* p : {rixPanel, static_cast<DPanel*>(aniPanel), matPanel})
        if (p && p->IsShown()) bad += p->CheckInput();
    return bad;
}

void WGRegionPanel::GetData()
{
    DPanel::GetData();
    rixPanel->GetData();
    aniPanel->GetData();
    matPanel->GetData();
    if (!region) return;
    wgRegion& r = *region;
    const int before = indexType;
    if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox)) indexType = radio->GetSelection();
    if (indexType < 0 || indexType > 2) indexType = before;
    if (indexType == 2) {
        r.setMaterialName(ZRString(""));
        if (materbase && materialChoice >= 0 && size_t(materialChoice) < listed.size())
            r.setMaterialName(ZRString(listed[size_t(materialChoice)]->getName()));
        if (r.getMaterialName().Empty()) {
            // No material chosen: the region keeps the type it was loaded
            // with (the radio box may have been switched since).
            indexType = before != 2 ? before : loadedType != 2 ? loadedType : IndexTypeOf(r);
            if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox)) radio->SetSelection(indexType);
        }
        r.SetMaterbase(materbase);
    }
    if (indexType != 2) r.setMaterialName(ZRString(""));
    if (indexType == 0) {
        r.nr = index;
        r.alphaCM = loss;
    } else if (indexType == 1) {
        for (int i = 1; i <= 3; ++i) {
            r.nr[i] = aniIndex[i];
            r.alphaCM[i] = aniLoss[i];
        }
    }
    r.mx = parm1;
    r.my = parm2;
    r.cfseg = cfseg;
    wxString text;
    GetDlgItemText("IDC_T", text);
    text.Trim(true).Trim(false);
    if (!text.empty())
        r.T.SetValueOrExpression(GetNameSpace(), ZRString(static_cast<const char*>(text.utf8_str())));
    else
        r.T = kNoTemperature;
}

void WGRegionPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_RIXTYPE") {
        const int chosen = event.GetSelection();
        if (chosen == 2 && !materbase) {
            warnfn("no materal database defined!");
            if (auto* radio = wxDynamicCast(FindChild("IDC_RIXTYPE"), wxRadioBox)) radio->SetSelection(indexType);
        } else if (chosen >= 0 && chosen <= 2) {
            indexType = chosen;
            UpdatePanels();
        }
    } else if (name == "IDC_MATERCOMBO") {
        GetData();
        SetData();
        UpdatePanels();
    } else {
        DPanel::OnCommand(control, name, event);
    }
    if (zrerr()) zrerr().display(1);
}

// ---------------------------------------------------------------- wgRIXView

wgRIXView::wgRIXView(WGuideFrame* o, int x, int y, int width, int height)
    : wxFrame(o, wxID_ANY, "RIX/Loss profile", wxPoint(x, y), wxSize(width, height),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR),
      owner(o)
{
    {
        // The toolkit's and the chart's own arithmetic is not the program's.
        tsToolkitFPGuard guard;
        const wxSize client = GetClientSize();
        canvas = new zvCanvas(this, wxID_ANY, wxPoint(0, 0), client, 0);
        messagePanel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), client);
        message = new wxStaticText(messagePanel, wxID_ANY, "ERROR: invalid wavelength");
        messagePanel->Hide();
        chart = new zvArrayW(owner ? owner->getArrayCfg() : nullptr);
        canvas->InsertWidget(chart, true, 0.f, 0.f, 1.f, 1.f);
    }
    Bind(wxEVT_SIZE, &wgRIXView::OnSize, this);
    Update();
}

wgRIXView::~wgRIXView()
{
    if (owner && owner->getRIXView() == this) owner->setRIXView(nullptr);
}

void wgRIXView::PlaceMessage()
{
    const wxSize client = GetClientSize();
    if (messagePanel) messagePanel->SetSize(0, 0, client.x, client.y);
    if (canvas) canvas->SetSize(0, 0, client.x, client.y);
    if (message) {
        const wxSize text = message->GetSize();
        message->Move(std::max(0, client.x / 2 - text.x / 2), client.y / 2);
    }
}

void wgRIXView::OnSize(wxSizeEvent& event)
{
    PlaceMessage();
    event.Skip();
}

void wgRIXView::Update()
{
    // Flags the toolkit raised (the plot dialog, the window) are not this
    // computation's.
    zrFPReset();
    RunSignal busy;
    values.clear();
    WGuide* guide = owner ? owner->getWaveguide() : nullptr;
    if (!guide || !chart) return;
    double w = 0, h = 0;
    guide->GetSize(w, h);
    x0 = 0;
    x1 = w;
    y0 = 0;
    y1 = h;
    const char* texts[4] = {owner->rixXMin, owner->rixXMax, owner->rixYMin, owner->rixYMax};
    double* ends[4] = {&x0, &x1, &y0, &y1};
    for (int i = 0; i < 4; ++i) {
        double v;
        char end;
        // A number alone; anything else keeps the guide's extent.
        if (std::sscanf(texts[i], "%lf %c", &v, &end) == 1 && std::isfinite(v)) *ends[i] = v;
    }
    // No sample on the outer boundary itself.
    const double dx = (x1 - x0) / 10000000.0, dy = (y1 - y0) / 10000000.0;
    x0 += dx;
    x1 -= dx;
    y0 += dy;
    y1 -= dy;
    const double lambda = wgGuideWavelength(guide);
    {
        tsToolkitFPGuard guard;
        chart->Clear();
        canvas->Show(lambda > 0);
        messagePanel->Show(!(lambda > 0));
        PlaceMessage();
        Refresh();
    }
    if (lambda > 0) {
        const int nx = owner->rixNx, ny = owner->rixNy;
        if (nx < 1 || ny < 1 || nx > wgRIXMaxSteps || ny > wgRIXMaxSteps) {
            zrerr().set("index preview grid %d x %d: 1 to %d steps either way\n", nx, ny, int(wgRIXMaxSteps));
            return;
        }
        guide->Prepare(lambda, wgGuideMaterbase(guide));
        if (zrerr()) return;
        const int c = owner->rixComponent;
        const bool isLoss = c >= 3 && c <= 5;
        const int component = isLoss ? c - 2 : (c >= 0 && c <= 2 ? c + 1 : 1);
        Array2d<double> a;
        if (!wgSampleRixArray(*guide, a, wgSampleGrid{nx, ny, x0, x1, y0, y1}, isLoss, component, false)) return;
        // The extinction coefficient as a loss per cm for a wavelength in um.
        const double toLoss = 12.566370614359172 / lambda * 10000.0;
        values.assign(size_t(nx) + 1, std::vector<double>(size_t(ny) + 1, 0.0));
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j) {
                if (isLoss) a[i][j] *= toLoss;
                values[size_t(i)][size_t(j)] = a[i][j];
            }
        valueTitle = isLoss ? "loss (1/cm)" : "ref. index";
        tsToolkitFPGuard guard;
        chart->SetData(static_cast<double**>(a), 0, nx, 0, ny);
        chart->SetXData(float(x0), float(x1), "x axis/\\mm");
        chart->SetYData(float(y0), float(y1), "y axis/\\mm");
        chart->SetZTitle(valueTitle);
        chart->CmPlot(1, -1, true);
    }
    tsToolkitFPGuard guard;
    if (IsIconized()) Iconize(false);
    Show();
}
