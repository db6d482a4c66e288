#include "tessolan/windows/elementedit/svplanaredit.h"

#include <cstdio>
#include <set>
#include <string>

#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svplanar.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

ZRString Shortened(const ZRString& s)
{
    const std::string t = s.Chars() ? s.Chars() : "";
    if (t.size() <= 15) return ZRString(t.c_str());
    return ZRString((t.substr(0, 15) + "...").c_str());
}

std::string Str(const ZRString& s) { return s.Chars() ? s.Chars() : ""; }

bool IsotropicTensor(const DStensor& t)
{
    return Str(t.xx.GetExpression()) == Str(t.yy.GetExpression()) &&
           Str(t.xx.GetExpression()) == Str(t.zz.GetExpression());
}

void FillIsotropic(DStensor& t)
{
    t.yy = t.xx;
    t.zz = t.xx;
}

const char* const kForms = "Constant;Linear;Function;S-Function;Arc";

}  // namespace

ZRString PathFormText(int form, const zrParameter<double>& left, const zrParameter<double>& right,
                      const zrParameter<double>& fn)
{
    const std::string l = Str(Shortened(left.GetExpression()));
    const std::string r = Str(Shortened(right.GetExpression()));
    const std::string f = Str(Shortened(fn.GetExpression()));
    std::string t;
    switch (form) {
        case 0: t = "CONST(" + l + ")"; break;
        case 1: t = "LIN(" + l + "," + r + ")"; break;
        case 2: t = "FUNC(" + f + ")"; break;
        case 3: t = "SFUNC(" + l + "," + r + ")"; break;
        case 4: t = "ARC(" + l + "," + r + ")"; break;
        default: break;
    }
    return ZRString(t.c_str());
}

void LayoutVariableGrid(wxGrid* grid, double f)
{
    if (!grid) return;
    grid->SetScrollLineX(1);
    grid->SetMargins(0, 0);
    grid->SetRowLabelSize(20);
    grid->SetColLabelSize(20);
    grid->DisableDragRowSize();
    const int w = grid->GetSize().x - 20;
    grid->SetColSize(0, int(w * f));
    grid->SetColSize(1, int((1 - f) * w));
}

// ---------------------------------------------------------------- path list panel

SVPlanarSecPanel::SVPlanarSecPanel(wxWindow* parent, SVPlanarSection* s, zrNameSpace* ns, SVcomponent* dev)
    : DPanel(parent, "IDP_SVBASERIDGE", 1), section(s), device(dev), paths(s), clipPath(s)
{
    SetNameSpace(ns);
    if (section) {
        paths.CopyFrom(section->paths);
        zrNameSpace* own = section->LocalNameSpace();
        for (int i = 0; i < own->getSize(); ++i)
            if (own->GetVariable(i)) variables.push_back(i);
    }
    pathList = wxDynamicCast(FindChild("IDC_DATALIST"), wxListBox);
}

SVPlanarSecPanel::~SVPlanarSecPanel() = default;

ZRString SVPlanarSecPanel::DescribePath(const SVPath& p)
{
    char line[400];
    std::snprintf(line, sizeof line, "width: %s , offset: %s , mirrored: %s, %s",
                  Str(PathFormText(p.widthtype, p.widthL, p.widthR, p.widthfn)).c_str(),
                  Str(PathFormText(p.offsettype, p.offsetL, p.offsetR, p.offsetfn)).c_str(),
                  p.ismirrored ? "yes" : "no", p.etchgrowtype != 0 ? "Grow" : "Etch");
    return ZRString(line);
}

void SVPlanarSecPanel::SetData()
{
    RefreshList(0);
    DPanel::SetData();
}

void SVPlanarSecPanel::RefreshList(int row)
{
    if (!pathList) return;
    const int keep = pathList->GetSelection();
    if (row == 0) {
        pathList->Clear();
        for (int i = 1; i <= paths.count(); ++i)
            pathList->Append(wxString::FromUTF8(DescribePath(*paths.path(i)).Chars()));
    } else if (row >= 1 && row <= paths.count() && row <= int(pathList->GetCount())) {
        pathList->SetString(unsigned(row - 1), wxString::FromUTF8(DescribePath(*paths.path(row)).Chars()));
    } else {
        return;
    }
    if (keep != wxNOT_FOUND && keep < int(pathList->GetCount())) pathList->SetSelection(keep);
}

void SVPlanarSecPanel::MovePath(int direction, int i)
{
    const int n = paths.count();
    if (i < 1 || i > n || (direction < 0 && i == 1) || (direction > 0 && i == n)) return;
    SVPath copy(section);
    copy.CopyFrom(*paths.path(i));
    paths.remove(i);
    const int to = direction > 0 ? i + 1 : i - 1;
    paths.insert(to, copy);
    if (pathList) {
        RefreshList(i);
        RefreshList(to);
        pathList->SetSelection(to - 1);
    }
    if (section) RaisePropChanged(section->getEventNode());
}

void SVPlanarSecPanel::EditPath(int i)
{
    if (i < 1 || i > paths.count()) return;
    PathPropEditor ed(this, paths.path(i), device ? device->GetMaterbase() : nullptr,
                      section ? section->GetNameSpace() : nullptr);
    if (ed.Execute(false) && section) RaisePropChanged(section->getEventNode());
}

void SVPlanarSecPanel::OnCommand(wxWindow&, const wxString& name, wxCommandEvent& event)
{
    const int s = pathList ? pathList->GetSelection() : wxNOT_FOUND;
    const int k = s == wxNOT_FOUND ? 0 : s + 1;
    const int p = k > 1 ? k : 1;
    const bool valid = k >= 1 && k <= paths.count();
    if (name == "IDC_NEW") {
        SVPath fresh(section);
        paths.insert(std::min(p, paths.count() + 1), fresh);
        RefreshList(0);
    } else if (name == "IDC_DELETE") {
        if (valid) paths.remove(k);
        RefreshList(0);
    } else if (name == "IDC_CUT") {
        if (valid) {
            clipPath.CopyFrom(*paths.path(k));
            clipValid = true;
            paths.remove(k);
        }
        RefreshList(0);
    } else if (name == "IDC_COPY") {
        if (valid) {
            clipPath.CopyFrom(*paths.path(k));
            clipValid = true;
        }
    } else if (name == "IDC_PASTE") {
        if (clipValid) paths.insert(std::min(p, paths.count() + 1), clipPath);
        RefreshList(0);
    } else if (name == "IDC_UP") {
        MovePath(-1, k);
    } else if (name == "IDC_DOWN") {
        MovePath(1, k);
    } else if (name == "IDC_EDIT" || (name == "IDC_DATALIST" && event.GetEventType() == wxEVT_LISTBOX_DCLICK)) {
        if (k >= 1) {
            EditPath(k);
            RefreshList(k);
        }
    }
}

// ---------------------------------------------------------------- variables

void SVPlanarSecPanel::CreateVariableGrid(DDialogB& dialog)
{
    wxWindow* box = dialog.FindChild("ID_BASERIDGEVARGRIDSPACE");
    wxWindow* owner = box ? box->GetParent() : dialog.getWindow();
    grid = new wxGrid(owner, wxID_ANY, box ? box->GetPosition() : wxDefaultPosition,
                      box ? box->GetSize() : wxSize(220, 120));
    grid->SetName("ID_BASERIDGEVARGRID");
    grid->CreateGrid(int(variables.size()), 2, wxGrid::wxGridSelectCells);
    if (box) {
        wxSizer* s = box->GetContainingSizer();
        if (s) s->Replace(box, grid);
        box->Hide();
        grid->SetMinSize(box->GetSize());
    }
    LayoutVariableGrid(grid, 0.5);
    grid->SetColLabelValue(0, "param");
    grid->SetColLabelValue(1, "value");
    zrNameSpace* own = section ? section->LocalNameSpace() : nullptr;
    for (size_t i = 0; i < variables.size(); ++i) {
        zrNamedVariable* v = own ? own->GetVariable(variables[i]) : nullptr;
        if (!v) continue;
        grid->SetCellValue(int(i), 0, wxString::FromUTF8(Str(v->GetName()).c_str()));
        grid->SetCellValue(int(i), 1, wxString::FromUTF8(Str(v->GetExpression()).c_str()));
    }
}

void SVPlanarSecPanel::OnAddVariable()
{
    if (grid) grid->AppendRows(1);
}

void SVPlanarSecPanel::OnDeleteVariables()
{
    bool deleted = false;
    if (grid) {
        for (int r = grid->GetNumberRows() - 1; r >= 0; --r) {
            bool all = grid->GetNumberCols() > 0;
            for (int c = 0; c < grid->GetNumberCols() && all; ++c) all = grid->IsInSelection(r, c);
            if (all) {
                grid->DeleteRows(r, 1);
                deleted = true;
            }
        }
    }
    if (!deleted)
        zrMessageBox("You have not selected any rows!", "Table Error", wxOK | wxICON_INFORMATION, GetParent());
}

void SVPlanarSecPanel::ApplyVariables(DDialogB&)
{
    GetData();
    if (!section) return;
    section->paths.CopyFrom(paths);
    if (!grid) return;
    if (grid->IsCellEditControlEnabled()) grid->SaveEditControlValue();
    zrNameSpace* own = section->LocalNameSpace();
    const int rows = grid->GetNumberRows();
    // Every new name is checked before any variable changes, so that
    // names swapped between rows go through and a refused name leaves the
    // section as it was.
    std::vector<ZRString> names, expressions;
    std::set<std::string> seen;
    zrNamedVariable* probe = nullptr;
    for (int v : variables)
        if ((probe = own->GetVariable(v))) break;
    for (int r = 0; r < rows; ++r) {
        const ZRString n(grid->GetCellValue(r, 0).Trim(true).Trim(false).utf8_str());
        names.push_back(n);
        expressions.push_back(ZRString(grid->GetCellValue(r, 1).utf8_str()));
        const std::string t = Str(n);
        if (t.empty()) continue;  // an unnamed variable keeps no name
        if (probe && !probe->IsNameValid(n)) {
            zrerr().set("invalid variable name %s\n", t.c_str());
            return;
        }
        if (!seen.insert(t).second) {
            zrerr().set("variable name %s given twice\n", t.c_str());
            return;
        }
        const int at = own->FindVariable(n, false);
        bool ours = false;
        for (int v : variables) ours = ours || v == at;
        if (at != -1 && !ours) {
            zrerr().set("variable name %s is already used\n", t.c_str());
            return;
        }
    }
    while (int(variables.size()) < rows) {
        auto* v = new zrNamedVariable(own, 0);
        variables.push_back(v->GetNameSpaceIndex());
    }
    while (int(variables.size()) > rows) {
        delete own->GetVariable(variables.back());
        variables.pop_back();
    }
    // Renames go through names no row asks for, so that a swap never meets
    // the other row's old name.
    for (size_t i = 0; i < variables.size(); ++i) {
        zrNamedVariable* v = own->GetVariable(variables[i]);
        if (!v || Str(v->GetName()) == Str(names[i]) || Str(v->GetName()).empty()) continue;
        for (int k = 1;; ++k) {
            const std::string tmp = "zrRenamed" + std::to_string(i) + "x" + std::to_string(k);
            if (seen.count(tmp) || own->FindVariable(ZRString(tmp.c_str()), false) != -1) continue;
            v->SetName(ZRString(tmp.c_str()));
            break;
        }
    }
    for (size_t i = 0; i < variables.size() && !zrerr(); ++i) {
        zrNamedVariable* v = own->GetVariable(variables[i]);
        if (!v) continue;
        if (Str(v->GetName()) != Str(names[i]) && !Str(names[i]).empty()) v->SetName(names[i]);
        v->SetExpression(expressions[i]);
    }
}

void SVPlanarSecPanel::OnApply(DDialogB& dialog)
{
    dialog.GetData();
    ApplyVariables(dialog);
    if (zrerr()) {
        zrerr().display(1);
        zrerr().reset();
    } else if (section) {
        RaisePropChanged(section->getEventNode());
    }
}

// ---------------------------------------------------------------- path properties

PathPropEditor::PathPropEditor(wxWindow* parent, SVPath* p, Materbase* db, zrNameSpace* ns)
    : zrPropertyEditor(parent, "Path Parameters", wxDefaultPosition, true), path(p), region(&p->growlayer),
      materials(db)
{
    widthType = path->widthtype;
    offsetType = path->offsettype;
    etchGrowType = path->etchgrowtype;
    if (!region->getMaterialName().Empty())
        spec = 2;
    else
        spec = IsotropicTensor(region->nr) && IsotropicTensor(region->alphaCM) ? 0 : 1;
    std::string choices = "(undefined)";
    materialIndex = 0;
    if (materials) {
        for (int i = 0; i < materials->numMaters; ++i) {
            const char* n = materials->maters[i] ? materials->maters[i]->getName() : "";
            choices += std::string(";") + n;
            if (Str(region->getMaterialName()) == n) materialIndex = i + 1;
        }
    }
    materialChoices = ZRString(choices.c_str());

    AddProp("isMirrored", "mirrors the path about z=0", path->ismirrored);
    AddProp("etchGrowType", "etch swg or grow new material", etchGrowType, "Etch;Grow", nullptr);
    AddSubheader("Width Form");
    AddProp("widthType", "form of width versus z function", widthType, kForms, nullptr);
    AddProp("widthLhs", "ridge width at left hand side (Z=0) or arc width", path->widthL, "um", ns);
    AddProp("widthRhs", "ridge width at right hand side (Z=1) or arc radius", path->widthR, "um", ns);
    AddProp("widthFunction", "width(Z) expression", path->widthfn, "um", ns);
    AddSubheader("Offset Form");
    AddProp("offsetType", "form of offset versus z function", offsetType, kForms, nullptr);
    AddProp("offsetLhs", "ridge offset at left hand side (Z=0) or arc centre x-position", path->offsetL, "um", ns);
    AddProp("offsetRhs", "ridge offset at right hand side (Z=1) or arc centre relative z-position", path->offsetR,
            "um", ns);
    AddProp("offsetFunction", "offset(Z) expression", path->offsetfn, "um", ns);
    AddSubheader("Etch/Grow Form");
    AddProp("depth",
            "defines the depth(Z) of the etching measured from top of SWG if etchGrowType is Etch, defines the "
            "depth(Z) at which the growth starts if etchGrowType is Grow",
            path->depth, "um", ns);
    AddProp("growThickness", "growThickness(Z) expression", path->growthickness, "um", ns);
    AddSubheader("Grow Material");
    AddProp("Spec",
            "whether to specify the material through ref-index, material loss etc, or through a material from "
            "database",
            spec, "RIX;Anisotropic;Material", nullptr);
    AddProp("RIX", "refractive index(Z) (applies only if Spec is RIX)", region->nr.xx, "", ns, spec != 0);
    AddProp("Alpha", "material loss(Z) (applies only if Spec is RIX)", region->alphaCM.xx, "1/cm", ns, spec != 0);
    AddProp("AnisoRIX", "anisotropic refractive index (applies only if Spec is Anisotropic)",
            static_cast<void*>(&region->nr), new zrAnisotropicPopUp(this, "RIX", "-", "refractive index", ns), "");
    AddProp("AnisoAlpha", "anisotropic material loss (applies only if Spec is Anisotropic)",
            static_cast<void*>(&region->alphaCM), new zrAnisotropicPopUp(this, "Alpha", "1/cm", "material loss", ns),
            "");
    AddProp("Material", "material (applies only if Spec is Material)", materialIndex, materialChoices.Chars(), nullptr,
            spec != 2);
    AddProp("mx", "mx(Z) composition parameter for the material (applies only if Spec is Material)", region->mx, "",
            ns, spec != 2);
    AddProp("my", "my(Z) composition parameter for the material (applies only if Spec is Material)", region->my, "",
            ns, spec != 2);
    if (panel) {
        panel->SetData();
        if (panel->GetGrid()) panel->GetGrid()->Bind(wxEVT_PROPEDITOR_CHANGED, &PathPropEditor::OnPropChanged, this);
    }
    UpdateFormRows();
    UpdateEtchGrowRows();
    UpdateSpecRows();
    UpdateMaterialRows();
}

PathPropEditor::~PathPropEditor() = default;

wxPropEditorRow* PathPropEditor::Row(const char* name) const
{
    if (!panel) return nullptr;
    int n = 0;
    if (!panel->GetPropListIdx(name, n)) return nullptr;
    return panel->GetRow(n);
}

int PathPropEditor::Shown(const char* name) const
{
    wxPropEditorRow* r = Row(name);
    if (!r) return -1;
    if (r->GetValue().GetType() == "bool") return r->GetValue().GetBool() ? 1 : 0;
    return int(r->GetValue().GetIndex());
}

bool PathPropEditor::IsRowEditable(const char* name) const
{
    wxPropEditorRow* r = Row(name);
    return r && panel->GetGrid() && !panel->GetGrid()->IsReadOnly(r);
}

void PathPropEditor::SetRow(const char* name, const char* label, bool editable)
{
    wxPropEditorRow* r = Row(name);
    if (!r) return;
    if (label) r->SetName(wxString::FromUTF8(label));
    panel->SetPropReadOnly(name, !editable);
}

void PathPropEditor::UpdateFormRows()
{
    struct Labels {
        const char* l;
        bool le;
        const char* r;
        bool re;
        const char* f;
        bool fe;
    };
    static const Labels width[] = {{"width [um]", true, "(unused)", false, "(unused)", false},
                                   {"widthLhs [um]", true, "widthRhs [um]", true, "(unused)", false},
                                   {"(unused)", false, "(unused)", false, "widthFunction", true},
                                   {"widthLhs [um]", true, "widthRhs [um]", true, "(unused)", false},
                                   {"width [um]", true, "radius [um]", true, "(unused)", false}};
    static const Labels offset[] = {{"offset [um]", true, "(unused)", false, "(unused)", false},
                                    {"offsetLhs [um]", true, "offsetRhs [um]", true, "(unused)", false},
                                    {"(unused)", false, "(unused)", false, "offsetFunction", true},
                                    {"offsetLhs [um]", true, "offsetRhs [um]", true, "(unused)", false},
                                    {"centreX [um]", true, "centreZFrac [-]", true, "(unused)", false}};
    const int w = Shown("widthType"), o = Shown("offsetType");
    if (w >= 0 && w <= 4) {
        SetRow("widthLhs", width[w].l, width[w].le);
        SetRow("widthRhs", width[w].r, width[w].re);
        SetRow("widthFunction", width[w].f, width[w].fe);
    }
    if (o >= 0 && o <= 4) {
        SetRow("offsetLhs", offset[o].l, offset[o].le);
        SetRow("offsetRhs", offset[o].r, offset[o].re);
        SetRow("offsetFunction", offset[o].f, offset[o].fe);
    }
    if (panel && panel->GetGrid()) panel->GetGrid()->Refresh();
}

void PathPropEditor::UpdateEtchGrowRows()
{
    const bool grow = Shown("etchGrowType") == 1;
    SetRow("Spec", nullptr, grow);
    SetRow("growThickness", nullptr, grow);
}

void PathPropEditor::UpdateSpecRows()
{
    const int s = Shown("Spec");
    if (s < 0 || s > 2) return;
    const bool etch = Shown("etchGrowType") != 1;
    SetRow("RIX", nullptr, s == 0 && !etch);
    SetRow("Alpha", nullptr, s == 0 && !etch);
    SetRow("AnisoRIX", nullptr, s == 1 && !etch);
    SetRow("AnisoAlpha", nullptr, s == 1 && !etch);
    SetRow("Material", nullptr, s == 2 && !etch);
    if (s != 2 || etch) {
        SetRow("mx", nullptr, false);
        SetRow("my", nullptr, false);
    }
    if (s == 0) {
        FillIsotropic(region->nr);
        FillIsotropic(region->alphaCM);
    }
}

void PathPropEditor::UpdateMaterialRows()
{
    const int m = Shown("Material");
    MaterB* mat = nullptr;
    if (m <= 0 || !materials || m > materials->numMaters) {
        region->setMaterialName(ZRString(""));
    } else {
        mat = materials->maters[m - 1];
        region->setMaterialName(ZRString(mat ? mat->getName() : ""));
    }
    region->SetMaterbase(materials);
    const bool material = Shown("Spec") == 2 && Shown("etchGrowType") == 1;
    const std::string mx = mat ? mat->getmxName() : "", my = mat ? mat->getmyName() : "";
    SetRow("mx", mx.c_str(), material && !mx.empty());
    SetRow("my", my.c_str(), material && !my.empty());
}

void PathPropEditor::MakeIsotropic()
{
    if (Shown("Spec") != 0) return;
    FillIsotropic(region->nr);
    FillIsotropic(region->alphaCM);
}

void PathPropEditor::OnPropChanged(wxPropEditorEvent& e)
{
    e.Skip();
    wxPropEditorRow* r = e.GetRow();
    if (!r || !panel) return;
    // The rows are looked up by their property names, whatever they show.
    const int n = panel->GetRowIndex(r);
    ZRProperty* p = n >= 1 ? panel->GetProperty(n) : nullptr;
    const std::string name = p ? p->getName() : "";
    if (name == "widthType" || name == "offsetType") {
        UpdateFormRows();
    } else if (name == "etchGrowType") {
        UpdateEtchGrowRows();
        UpdateSpecRows();
    } else if (name == "Spec") {
        UpdateSpecRows();
    } else if (name == "Material") {
        UpdateMaterialRows();
    } else if (name == "RIX" || name == "Alpha") {
        MakeIsotropic();
    } else {
        return;
    }
    if (panel->GetGrid()) panel->GetGrid()->Refresh();
}

void PathPropEditor::GetData()
{
    zrPropertyEditor::GetData();
    path->widthtype = widthType;
    path->offsettype = offsetType;
    path->etchgrowtype = etchGrowType;
    if (spec == 0) {
        FillIsotropic(region->nr);
        FillIsotropic(region->alphaCM);
    }
    if (spec != 2) region->setMaterialName(ZRString(""));
    for (int i = 0; i < 3; ++i) region->alpha[i] = region->alphaCM[i].GetValue() / 10000;
}

// ---------------------------------------------------------------- anisotropic tensors

zrAnisotropicPopUp::zrAnisotropicPopUp(wxWindow* owner, const char* n, const char* u, const char* d, zrNameSpace* ns)
    : PopEditor(owner, n), name(n), description(d), unit(u), nameSpace(ns)
{
}

zrAnisotropicPopUp::~zrAnisotropicPopUp() = default;

wxString zrAnisotropicPopUp::GetValueString()
{
    auto* t = static_cast<DStensor*>(getProp());
    if (!t) return "";
    const std::string s = Str(t->xx.GetExpression()) + ", " + Str(t->yy.GetExpression()) + ", " +
                          Str(t->zz.GetExpression());
    return wxString::FromUTF8(s.c_str());
}

bool zrAnisotropicPopUp::Edit(bool)
{
    auto* t = static_cast<DStensor*>(getProp());
    if (!t) return false;
    auto* ed = new zrAnisotropicPropEditor(getParent(), GetEditorPosn(), name.Chars(), unit.Chars(),
                                           description.Chars(), *t, nameSpace);
    ed->Execute(false);
    ed->Destroy();
    return true;
}

zrAnisotropicPropEditor::zrAnisotropicPropEditor(wxWindow* parent, const wxPoint& pos, const char* name,
                                                 const char* unit, const char* description, DStensor& t,
                                                 zrNameSpace* ns)
    : zrPropertyEditor(parent, wxString::FromUTF8((std::string(name) + "Anisotropic Properties").c_str()), pos, true)
{
    static const char* const axes[] = {"xx", "yy", "zz"};
    rowTexts.reserve(6);
    for (int i = 0; i < 3; ++i) {
        const std::string row = std::string(name) + axes[i];
        const std::string help = std::string(axes[i]) + "-tensor element of " + description;
        // The property keeps pointers to its texts: they live with the editor.
        rowTexts.push_back(row);
        rowTexts.push_back(help);
    }
    for (int i = 0; i < 3; ++i)
        AddProp(rowTexts[size_t(2 * i)].c_str(), rowTexts[size_t(2 * i + 1)].c_str(), t[i], unit, ns);
}

zrAnisotropicPropEditor::~zrAnisotropicPropEditor() = default;
