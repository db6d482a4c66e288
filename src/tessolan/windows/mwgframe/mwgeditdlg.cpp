/*
 * Two dialogs edit shape waveguides on copies. MWGShapeDlg copies one shape, lets a shape panel
 * work on the copy and, on OK, carries the differences back as commands and then by copying.
 * MWGEditDlg copies a whole guide: width and height are bound to the copy directly, while boundary
 * conditions and temperature pass through buffers that ApplyGlobals converts back on OK. Its list
 * callbacks load a shape into an edit buffer, which the panel reaches through a pointer, and store
 * it back. Shape numbers start at 1, and failures travel as the pending zrerr().
 */
#include "tessolan/windows/mwgframe/mwgeditdlg.h"

#include <cstdio>

#include <wx/ctrlsub.h>
#include <wx/sizer.h>

#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "tessolan/windows/rixprofile/rixprofileeditor.h"
#include "tessolan/windows/rixprofile/rixprofilepanels.h"
#include "tessolan/windows/rwgframe/rwgframe.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrtensor.h"

int MWGEditDlg::xBorderMode = 2;
int MWGEditDlg::yBorderMode = 2;

namespace {

// The number a guide stores when it has no temperature. The dialog shows it as an empty field, and
// ApplyGlobals turns an undefined field back into it.
const double kNoTemperature = -1000.0;
// newType indexes this choice list and the names below alike, so the two keep the same order:
// choice 3, Holey Fibre, inserts a "holeyfibre". OnInsertElt holds the index to 0..3.
const char* const kNewTypes = "Rectangle;Ellipse;Polygon;Holey Fibre";
const char* const kNewTypeNames[] = {"rectangle", "ellipse", "polygon", "holeyfibre"};

// The rows follow LHS, RHS, TOP, BOT, the order that bc and the local sides arrays share; the
// columns are the type choice, the impedance and the PML field. Opposite sides are neighbours, so
// s ^ 1 finds the partner.
const char* const kSides[4][3] = {{"IDC_LHSBC", "IDC_LHSIMPEDANCE", "IDC_LHSPMLPAR"},
                                  {"IDC_RHSBC", "IDC_RHSIMPEDANCE", "IDC_RHSPMLPAR"},
                                  {"IDC_TOPBC", "IDC_TOPIMPEDANCE", "IDC_TOPPMLPAR"},
                                  {"IDC_BOTBC", "IDC_BOTIMPEDANCE", "IDC_BOTPMLPAR"}};

// Turns an index of the type choice into a boundary code. An index outside 0..4, such as the -1 of
// a choice with nothing selected, gives 0.
int BCCode(int index) { return index >= 0 && index < 5 ? kWgBCChoiceCodes[index] : 0; }

}  // namespace

// ---- MWGShapeDlg

MWGShapeDlg::MWGShapeDlg(wxWindow* parent, MWGuide* g, MWGShape* s, double wavelength, Materbase* db,
                         const char* axisLabels, zrNameSpace* ns, const std::string& path)
    : WGDialog(parent, "IDD_MWGSHAPEEDIT"), guide(g), shape(s), shapePath(path)
{
    SetNameSpace(ns);
    if (shape) work.reset(shape->newCopy(shape->GetNameSpace()));
    // The panel is given the address of this pointer, so it is set before the panel is built. With
    // no shape it stays null.
    workLocation = work.get();
    panel = new MWGShapePanel(this, guide, &workLocation, wavelength, db, axisLabels, ns);
    if (wxWindow* place = FindChild("IDC_PANELPOSITION")) {
        panel->Fit();
        place->SetMinSize(panel->GetSize() + wxSize(1, 1));
        place->Hide();
    }
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    // The placeholder has its final position only after the layout, so the panel is moved in a
    // second step. The shift of one pixel goes with the pixel added to the minimum size.
    if (wxWindow* place = FindChild("IDC_PANELPOSITION")) panel->Move(place->GetPosition() + wxPoint(1, 1));
    AddSlavePanel(panel);
}

MWGShapeDlg::~MWGShapeDlg()
{
    RixProfileEditor::CloseEditorsOf(work.get());
    // The panel is a child window and lives on until the window base class destroys its children,
    // when the working copy is already freed. Null keeps it from following a dangling pointer.
    workLocation = nullptr;
}

RixProfilePanel* MWGShapeDlg::getProfilePanel() const
{
    return dynamic_cast<RixProfilePanel*>(panel->GetSetPanel(MWGShapePanel::SET_MATERIAL));
}

// Without a shape, a path or a command object there is nothing to send; that counts as success and
// leaves the whole change to CopyShape. Commands before a failing one have already run.
bool MWGShapeDlg::SendProfileCommands()
{
    ZRCommandBase* cmd = zrGetAppServices().commandObject;
    if (!shape || !work || shapePath.empty() || !cmd) return true;
    for (const std::string& c : mwgProfileCommands(*shape, *work, shapePath)) {
        cmd->Execute(c.c_str());
        if (zrerr()) return false;
    }
    return true;
}

void MWGShapeDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // When CheckInput reports a problem, nothing is read or written here and the event goes
    // straight to the base class.
    if (name == "IDOK" && CheckInput().empty()) {
        GetData();
        // The material and profile changes go first, as commands, so that
        // they are logged and replay; what they leave different (place,
        // geometry, hints) is then copied.  A refusal keeps the dialog open
        // with what was typed (a second OK sends what is still different).
        if (!zrerr()) SendProfileCommands();
        if (zrerr()) {
            zrerr().display(1);
            return;
        }
        if (shape && work) MwgCanvas::CopyShape(*shape, *work);
        // The copy lets go of a project profile (only a file profile goes
        // with a shape): the shape takes the guide's again.
        if (guide && shape && !shape->fileimport && shape->transparencymode >= MWG_OPQFILE &&
            shape->transparencymode <= MWG_INCRRADFILE)
            guide->LinkProjectProfile(*shape);
    }
    DDialog::OnCommand(control, name, event);
}

// ---- MWGEditDlg

MWGEditDlg::MWGEditDlg(wxWindow* parent, MWGuide* guide, const char* file, zrNameSpace* ns, const char* xName,
                       const char* yName)
    : ListEditorDlg(parent, "IDD_EDITMWG", 0)
{
    SetNameSpace(ns);
    // Filled before the size labels and the panel below use the texts. The buffer is a member
    // because the panel keeps the pointer it is given.
    mwgFillAxisLabels(axisLabels, xName ? xName : "x", yName ? yName : "y");
    const double wavelength = guide ? wgGuideWavelength(*guide) : 0.0;
    Materbase* db = guide ? wgGuideMaterbase(*guide) : nullptr;
    // Without a guide the dialog edits a newly made one, with wavelength 0 and no material
    // database.
    editGuide = new MWGuide;
    if (guide) editGuide->CopyFrom(*guide, nullptr, ns, 0);
    MWGuide& g = *editGuide;
    const wgBCpars* sides[4] = {&g.lhsbc, &g.rhsbc, &g.topbc, &g.botbc};
    for (int i = 0; i < 4; ++i) {
        bc[i].CopyFrom(ns, *sides[i]);
        // The copied type is a boundary code, but the choice control works with an index, so the
        // buffer's type is overwritten with the index. ApplyGlobals converts it back.
        wgParamCodeToIndex(bc[i].type, sides[i]->type, kWgBCChoiceCodes);
    }
    if (g.temp.IsValue() && g.temp.GetValue() == kNoTemperature) {
        temperature = zrParameter<double>();
        temperature.SetExpression(nullptr, ZRString(""));
    } else {
        temperature.CopyFrom(ns, g.temp);
    }
    newXAlign = g.defaultXAlign;
    newYAlign = g.defaultYAlign;
    DConnect(newType, "IDC_NEWTYPE2", 0, kNewTypes);
    DConnect(g.width, "IDC_WIDTH", "%.14g");
    DConnect(g.height, "IDC_HEIGHT", "%.14g");
    DConnect(newXAlign, "IDC_NEWXALIGN");
    DConnect(newYAlign, "IDC_NEWYALIGN");
    // The ranges the guide's and a shape's commands hold these to.
    DRange("IDC_WIDTH", MWGuide::kMinWindowSize, MWGuide::kMaxWindowSize);
    DRange("IDC_HEIGHT", MWGuide::kMinWindowSize, MWGuide::kMaxWindowSize);
    DRange("IDC_NEWXALIGN", 0, MWGShape::kMaxAlign);
    DRange("IDC_NEWYALIGN", 0, MWGShape::kMaxAlign);
    DConnect(temperature, "IDC_TSUB", "%.14g");
    DEmptyUnsets("IDC_TSUB");
    if (file) {
        // A longer file name is cut to 260 characters and the terminator.
        std::snprintf(materialFile, sizeof materialFile, "%s", file);
        DConnect(materialFile, "IDC_MATFILE", int(sizeof materialFile));
    }
    if (wxWindow* w = FindChild("IDC_MATFILE")) w->Enable(false);
    for (int i = 0; i < 4; ++i) {
        DConnect(bc[i].type, kSides[i][0], 0, kWgBCChoices);
        DConnect(bc[i].impedance, kSides[i][1], "%.14g");
        DConnect(bc[i].pmlpar, kSides[i][2], "%.14g");
    }
    DConnect(axisLabels, "IDC_XSIZELABEL");
    DConnect(axisLabels + 100, "IDC_YSIZELABEL");
    // The panel's pages work on the copy (a profile made in the project is
    // the copy's until OK).
    shapePanel = new MWGShapePanel(this, &g, &editPointer, wavelength, db, axisLabels, ns);
    if (wxWindow* place = FindChild("IDC_PANELPLACE1")) {
        shapePanel->Fit();
        place->SetMinSize(shapePanel->GetSize());
    }
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    DConnectType(shapePanel, "IDC_PANELPLACE1", "");
    // The first selected shape is the one shown first.
    for (int i = 1; i <= g.nShapes(); ++i)
        if (g.GetShape(i)->selected) {
            lastSelected = i;
            break;
        }
    SetListSelectionA(unsigned(lastSelected));
}

// A profile editor opened on the edit buffer must not outlive it.
MWGEditDlg::~MWGEditDlg() { RixProfileEditor::CloseEditorsOf(editShape.get()); }

void MWGEditDlg::SetupWindow()
{
    // The base set-up comes first, as the coupling works on the choice controls' current
    // selections. LHS and TOP are passed as the leading sides, so they win where only one side of
    // a pair is periodic.
    ListEditorDlg::SetupWindow();
    CoupleBoundaryConditions(LHS, RHS);
    CoupleBoundaryConditions(TOP, BOT);
    SetListSelection(unsigned(lastSelected));
}

// The first side leads. If either side is periodic and the choices differ, the other takes the
// leader's choice: picking periodic on the left makes the right periodic, and moving the left from
// periodic to impedance takes the right along to impedance. Two sides that are not periodic may
// differ. With nothing selected on the leading side, only the other side's fields are updated.
void MWGEditDlg::CoupleBoundaryConditions(int side, int other)
{
    // wxItemContainer is not a window class itself, so this is a cross-cast; it gives null for a
    // missing control or one without an item list.
    auto choiceOf = [&](int s) { return dynamic_cast<wxItemContainer*>(FindChild(kSides[s][0])); };
    auto enableFor = [&](int s, int index) {
        const int code = BCCode(index);
        if (wxWindow* w = FindChild(kSides[s][1])) w->Enable(code == WGBC_IMPEDANCE);
        if (wxWindow* w = FindChild(kSides[s][2])) w->Enable(code != WGBC_PERIODIC && code != WGBC_TRANSPARENT);
    };
    wxItemContainer* mine = choiceOf(side);
    wxItemContainer* theirs = choiceOf(other);
    if (!mine || !theirs) return;
    const int t = mine->GetSelection();
    int o = theirs->GetSelection();
    if (t >= 0) {
        enableFor(side, t);
        if (BCCode(t) == WGBC_PERIODIC || (o >= 0 && BCCode(o) == WGBC_PERIODIC)) {
            if (o != t) {
                theirs->SetSelection(t);
                // wxWidgets sends no event for a selection set by the program, so the change is
                // flagged by hand.
                SetModified(kSides[other][0], true);
            }
            o = t;
        }
    }
    if (o >= 0) enableFor(other, o);
}

void MWGEditDlg::ApplyGlobals()
{
    MWGuide& g = *editGuide;
    wgBCpars* sides[4] = {&g.lhsbc, &g.rhsbc, &g.topbc, &g.botbc};
    zrNameSpace* ns = GetNameSpace();
    for (int i = 0; i < 4; ++i) {
        // Starts from the code the guide copy already has, which stays when the choice is
        // undefined.
        zrParameter<int> code = sides[i]->type;
        if (!bc[i].type.IsUndefined()) wgParamIndexToCode(code, kWgBCChoiceCodes, bc[i].type);
        sides[i]->CopyFrom(ns, bc[i]);
        // CopyFrom brings over the buffer's type as well, and that is a choice index, so the code
        // is written after it.
        sides[i]->type = code;
    }
    if (temperature.IsUndefined())
        g.temp = kNoTemperature;
    else
        g.temp.CopyFrom(ns, temperature);
}

// Works on local values until the resize dialog ends with OK; a cancel or a pending error leaves
// the guide copy and the remembered border modes alone.
void MWGEditDlg::ResizeWindow()
{
    MWGuide& g = *editGuide;
    auto* d = new DDialog(this, "IDD_MWGRESIZE", 0);
    double w = g.width.GetValue(), h = g.height.GetValue();
    int xm = xBorderMode, ym = yBorderMode;
    d->DConnect(w, "IDC_XSIZE", "%.7g");
    d->DConnect(h, "IDC_YSIZE", "%.7g");
    d->DConnect(xm, "IDC_XBORDERMOVE");
    d->DConnect(ym, "IDC_YBORDERMOVE");
    // The sizes named by the editor's own axes.
    d->DConnect(axisLabels, "IDC_XSIZELABEL");
    d->DConnect(axisLabels + 100, "IDC_YSIZELABEL");
    if (d->DoExecute() != 1 || zrerr()) return;
    xBorderMode = xm;
    yBorderMode = ym;
    // What was typed in the editor is read into the copy before the resize; SetData would
    // otherwise replace it with the older values.
    GetData();
    g.Resize(w, h, xm, ym);
    SetData();
}

void MWGEditDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDOK") {
        // A refused field keeps the dialog open and the copy as it was.
        if (RefuseInput()) return;
        GetData();
        // The guide copy is completed before the base class handles OK, since the caller takes it
        // once the dialog is done.
        ApplyGlobals();
        ListEditorDlg::OnCommand(control, name, event);
        return;
    }
    if (name == "IDC_RESIZE") {
        ResizeWindow();
        if (zrerr()) zrerr().display(1);
        return;
    }
    for (int s = 0; s < 4; ++s)
        if (name == kSides[s][0]) {
            // 0 pairs with 1 and 2 with 3. The side just changed leads, and the base class still
            // gets the event below.
            CoupleBoundaryConditions(s, s ^ 1);
            break;
        }
    ListEditorDlg::OnCommand(control, name, event);
    // OnInsertElt and OnPasteElt change only the guide copy, so the list lines are built again
    // after the base class has handled the command.
    if (name == "IDC_PASTE" || name == "IDC_NEW") RefillListBox();
}

// Describes the shape in the edit buffer, not one looked up by number, so OnLoadElt has to run for
// an element before its line is made.
void MWGEditDlg::OnGetSelectionString(ZRString& text)
{
    text = ZRString("");
    if (!editShape) return;
    const MWGShape& s = *editShape;
    char m[300], line[500];
    // A named material shows its text. Otherwise isotropic values show their xx element, so nr
    // 1.5, alphaCM 0 and cfseg 1 read 1.5, 0 and 1 in columns; an anisotropic shape shows only
    // nr.xx, followed by dots.
    if (!s.getMaterialName().Empty()) {
        ZRString t;
        const_cast<MWGShape&>(s).GetMaterialText(t);
        std::snprintf(m, sizeof m, "%-19s %d", t.Chars(), s.cfseg);
    } else if (IsIsotropic(s.nr) && IsIsotropic(s.alphaCM)) {
        std::snprintf(m, sizeof m, "%-9.14g %-9.14g %d", double(s.nr.xx), double(s.alphaCM.xx), s.cfseg);
    } else {
        std::snprintf(m, sizeof m, "[xx:%-10.14g ...] %d", double(s.nr.xx), s.cfseg);
    }
    double w = 0, h = 0;
    s.getSize(w, h);
    const double x0 = s.xposn.GetValue(), y0 = s.yposn.GetValue();
    switch (s.GetShapeType()) {
        case ZRSHAPE_RECTANGLE:
            std::snprintf(line, sizeof line, "R - x0=%-7.4g y0=%-7.4g w=%-7.4g h=%-7.4g %-19s", x0, y0, w, h, m);
            break;
        case ZRSHAPE_ELLIPSE:
            std::snprintf(line, sizeof line, "E - x0=%-7.4g y0=%-7.4g w=%-7.4g h=%-7.4g %-19s", x0, y0, w, h, m);
            break;
        case ZRSHAPE_POLYGON:
            std::snprintf(line, sizeof line, "P - x0=%-7.4g y0=%-7.4g %-19s", x0, y0, m);
            break;
        case MWGHoleyFibre::SHAPE_TYPE:
            std::snprintf(line, sizeof line, "H - x0=%-7.4g y0=%-7.4g %-19s", x0, y0, m);
            break;
        default:
            CodeError("MWGEditDlg::OnGetSelectionString: Unknown shape", "mwgeditdlg", 0);
            return;
    }
    text = ZRString(line);
}

int MWGEditDlg::OnGetNoOfElts() { return editGuide->nShapes(); }

bool MWGEditDlg::OnDeleteElt(int i)
{
    // Numbers start at 1, so 0 marks that the shape last shown is gone.
    if (lastSelected == i) lastSelected = 0;
    return editGuide->DeleteShape(i);
}

// The type text handed in is not used: newType, bound to the dialog's own choice, decides the
// kind. The new shape starts at 0, 0 and takes the alignments chosen in the dialog.
void MWGEditDlg::OnInsertElt(int i, const ZRString&)
{
    if (newType < 0 || newType > 3) {
        CodeError("MWGEditDlg::OnInsertNewElt: Unknown shape", "mwgeditdlg", 0);
        return;
    }
    editGuide->InsertNewShape(i, kNewTypeNames[newType], 0.0, 0.0);
    if (MWGShape* s = editGuide->GetShape(i)) {
        s->xalign = newXAlign;
        s->yalign = newYAlign;
    }
}

void MWGEditDlg::OnLoadElt(int i)
{
    MWGShape* s = editGuide->GetShape(i);
    if (!s) return;
    // The order matters. Editors bound to the old buffer are closed while it still exists, then
    // the buffer is replaced, then editPointer follows, through which the panel finds the new
    // copy.
    RixProfileEditor::CloseEditorsOf(editShape.get());
    editShape.reset(s->newCopy(GetNameSpace()));
    editPointer = editShape.get();
    // The list is also loaded element by element to fill its lines: only the
    // element selected counts as shown.
    if (unsigned(i) == GetListSelection()) lastSelected = i;
}

void MWGEditDlg::OnStoreElt(int i)
{
    MWGShape* s = editGuide->GetShape(i);
    // A pending error, such as a value the panel refused, keeps the buffer from reaching the list.
    if (zrerr() || !s || !editShape) return;
    MwgCanvas::CopyShape(*s, *editShape);
}

void MWGEditDlg::OnCopyElt(int i)
{
    if (MWGShape* s = editGuide->GetShape(i)) clipShape.reset(s->newCopy(GetNameSpace()));
}

void MWGEditDlg::OnPasteElt(int i)
{
    // A fresh copy is inserted at each paste, so the clip can be pasted again and the pasted
    // shapes stay independent.
    if (clipShape) editGuide->InsertShape(i, clipShape->newCopy(GetNameSpace()));
}
