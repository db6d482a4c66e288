/*
 * Nested pages edit one shape, reached through a pointer to a pointer so that the host can swap
 * the shape under them. MWGShapePanel shows one of its sets at a time: position, hints, geometry
 * or material. ShapePanel is the geometry page and in turn shows the page for the shape's kind,
 * with PolygonPanel listing vertices. SetData copies the shape's values into the panels' own
 * fields; GetData reads the page shown, checks the values and copies them back. A refused value is
 * reported through zrerr(), which callers test after GetData.
 */
#include "tessolan/windows/mwgframe/mwgshapepanel.h"

#include <cstdio>
#include <cstring>

#include <wx/control.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "tessolan/waveguides/mwguide.h"
#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "tessolan/windows/rixprofile/rixprofilepanels.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"

// The set a new panel opens with. A change of set and the destructor both update it, so the next
// panel starts where the last one was.
int MWGShapePanel::lastParameterSet = MWGShapePanel::SET_MATERIAL;

namespace {

// The position of a text in these lists is the number stored as the shape's alignment, so the
// order is fixed: an xalign of 4 means LeftOfPrevious.
const char* const kXAlign =
    "Origin2Left;Origin2Centre;Origin2Right;Origin2Origin;LeftOfPrevious;RightOfPrevious;AlignLeft;AlignCentre;"
    "AlignRight";
const char* const kYAlign =
    "Origin2Bottom;Origin2Centre;Origin2Top;Origin2Origin;AbovePrevious;BelowPrevious;AlignTop;AlignCentre;"
    "AlignBottom";
// The layout editor's second axis is x: its y-alignment texts 0 and 2 swap.
const char* const kYAlignLayout =
    "Origin2Top;Origin2Centre;Origin2Bottom;Origin2Origin;AbovePrevious;BelowPrevious;AlignTop;AlignCentre;"
    "AlignBottom";

// Picks a text from the table that mwgFillAxisLabels lays out in slots of 100 characters. A null
// table gives empty labels.
const char* Label(const char* labels, int offset) { return labels ? labels + offset : ""; }

bool IsHoley(const MWGShape* s) { return s && s->GetShapeType() == MWGHoleyFibre::SHAPE_TYPE; }

// The core shape a simple shape holds, as the kind asked for; null otherwise.
template <class T>
T* Held(MWGShape* s)
{
    auto* simple = dynamic_cast<MWGSimpleShape*>(s);
    if (!simple || simple->held.IsEmpty()) return nullptr;
    return dynamic_cast<T*>(&simple->held.GetShape());
}

// What the panels store must read back from the project text: expressions
// are written there between double quotes, so one holding a quote would end
// its field early; counts beyond the reader's bounds would be refused by it.
template <class T>
bool Storable(const zrParameter<T>& p, const char* what)
{
    if (!std::strchr(p.GetMyExpression().Chars(), '"')) return true;
    zrerr().set("%s: a value holding a double quote cannot be stored\n", what);
    return false;
}

// Both bounds are allowed. A v of 11 for 0..10 sets the error "11 is outside 0..10" and returns
// false.
bool InRange(int v, int lo, int hi, const char* what)
{
    if (v >= lo && v <= hi) return true;
    zrerr().set("%s: %d is outside %d..%d\n", what, v, lo, hi);
    return false;
}

// Pages over a host's placeholder: the placeholder grows to hold the
// largest page and a margin, is hidden (keeping its room), and every page
// is placed inside it.
void PlacePages(DPanel& host, DPanel* const* pages, int n, int offset, int margin)
{
    wxWindow* place = host.FindChild("IDC_PANELPOSITION");
    wxSize need(0, 0);
    for (int k = 0; k < n; ++k)
        if (pages[k]) {
            pages[k]->Fit();
            // IncTo grows width and height separately: pages of 200x50 and 120x90 need 200x90.
            // With Arrange's margin of 15 the placeholder becomes 215x105, and its offset of 10
            // puts the pages 10 pixels in from the corner.
            need.IncTo(pages[k]->GetSize());
        }
    // Without a placeholder the pages share the top left corner, each at its own fitted size.
    if (!place) {
        for (int k = 0; k < n; ++k)
            if (pages[k]) pages[k]->Move(0, 0);
        return;
    }
    place->SetMinSize(need + wxSize(margin, margin));
    place->SetSize(need + wxSize(margin, margin));
    place->Hide();
    if (host.GetSizer()) host.GetSizer()->SetSizeHints(&host);
    host.Layout();
    // Read after the layout, which may have moved the placeholder. The pages all get the common
    // size, so switching between them does not change the room they take.
    const wxPoint at = place->GetPosition() + wxPoint(offset, offset);
    for (int k = 0; k < n; ++k)
        if (pages[k]) pages[k]->SetSize(wxRect(at, need));
}

}  // namespace

// Fills a table of 100-character slots, x name before y name: sizes at 0 and 100, positions at 200
// and 300, hints at 400 and 500, alignments at 600 and 700, and the bare names at 800 and 900. For
// example f = 1 and a = 1 write "y-posn (um)" at 300. The buffer must hold 1000 characters; a text
// that is too long is cut to fit its slot.
void mwgFillAxisLabels(char* labels, const char* xName, const char* yName)
{
    const char* names[2] = {xName ? xName : "x", yName ? yName : "y"};
    const char* formats[4] = {"%s-size (um)", "%s-posn (um)", "n%sHint", "%s-alignment"};
    for (int f = 0; f < 4; ++f)
        for (int a = 0; a < 2; ++a) std::snprintf(labels + 200 * f + 100 * a, 100, formats[f], names[a]);
    for (int a = 0; a < 2; ++a) std::snprintf(labels + 800 + 100 * a, 100, "%s", names[a]);
}

// ---------------------------------------------------------------- PolygonPanel

PolygonPanel::PolygonPanel(wxWindow* parent, const char* resourceName, ZRPolygon* p, const char* axisLabels,
                           MWGShape* owner)
    : ListEditorPanel(parent, resourceName, 0), polygon(p)
{
    DConnect(vertex.x, "IDC_X", "%.14g");
    DConnect(vertex.y, "IDC_Y", "%.14g");
    DConnect(Label(axisLabels, 200), "IDC_XPOSNLABEL");
    DConnect(Label(axisLabels, 300), "IDC_YPOSNLABEL");
    for (const char* n : {"IDC_X", "IDC_Y"})
        if (auto* c = wxDynamicCast(FindChild(n), wxControl)) DConnectType(c, "");
    SetOwner(owner);
}

// The polygon, the vertex under edit and the copied vertex change parent together. A null owner
// detaches them but leaves the panel's name space as it was.
void PolygonPanel::SetOwner(MWGShape* owner)
{
    // Vertices rebind their expressions through their parent: none is kept
    // for a shape that is no longer edited (and may be gone).
    if (owner) SetNameSpace(owner->GetNameSpace());
    polygon->SetParent(owner);
    vertex.SetParent(owner);
    clipVertex.SetParent(owner);
}

void PolygonPanel::OnGetSelectionType(ZRString& type) { type = ZRString("point"); }

// Formats the vertex buffer, so the element has to be loaded by OnLoadElt first.
void PolygonPanel::OnGetSelectionString(ZRString& text)
{
    char line[80];
    std::snprintf(line, sizeof line, "(%-9.14g %-9.14g)", vertex.x.GetValue(), vertex.y.GetValue());
    text = ZRString(line);
}

// Vertices are numbered from 1; a number outside the list deletes nothing and reports false.
bool PolygonPanel::OnDeleteElt(int i)
{
    if (i < 1 || i > polygon->plist.size()) return false;
    polygon->plist.erase(i);
    return true;
}

void PolygonPanel::OnInsertElt(int i, const ZRString&)
{
    // One past the end is allowed, which appends: with 3 vertices 4 is accepted and 5 is ignored.
    // OnPasteElt has the same bound.
    if (i < 1 || i > polygon->plist.size() + 1) return;
    polygon->plist.insert(i, CMDPoint(0.0, 0.0));
}

// The x and y fields are bound to the vertex buffer, not to the list, so an edit reaches the
// polygon only through OnStoreElt.
void PolygonPanel::OnLoadElt(int i)
{
    if (i >= 1 && i <= polygon->plist.size()) vertex = polygon->plist[i];
}

void PolygonPanel::OnStoreElt(int i)
{
    if (i >= 1 && i <= polygon->plist.size()) polygon->plist[i] = vertex;
}

void PolygonPanel::OnCopyElt(int i)
{
    if (i >= 1 && i <= polygon->plist.size()) clipVertex = polygon->plist[i];
}

void PolygonPanel::OnPasteElt(int i)
{
    if (i >= 1 && i <= polygon->plist.size() + 1) polygon->plist.insert(i, clipVertex);
}

int PolygonPanel::OnGetNoOfElts() { return polygon->plist.size(); }

// ---------------------------------------------------------------- ShapePanel

ShapePanel::ShapePanel(wxWindow* parent, MWGShape** s, const char* axisLabels, zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGSHAPEPARS", 1), shape(s)
{
    // The pages below are bound to this panel's own buffers, not to the shape, which may be null
    // or of another kind at this point. SetData and GetData move the values between the two.
    SetNameSpace(ns);
    zrParameter<double>* sizes[2][2] = {{&rectW, &rectH}, {&ellipseW, &ellipseH}};
    const char* names[2] = {"IDP_MWGS_RECTANGLE", "IDP_MWGS_ELLIPSE"};
    // The rectangle and ellipse pages have the same fields but separate buffers. The loop index
    // has to agree with RECTANGLE and ELLIPSE, since KindOf's result is used to index kinds.
    for (int k = 0; k < 2; ++k) {
        auto* p = new DPanel(this, names[k], 1);
        p->SetNameSpace(ns);
        p->DConnect(Label(axisLabels, 0), "IDC_XSIZELABEL");
        p->DConnect(Label(axisLabels, 100), "IDC_YSIZELABEL");
        p->DConnect(*sizes[k][0], "IDC_WIDTH", "%.14g");
        p->DConnect(*sizes[k][1], "IDC_HEIGHT", "%.14g");
        kinds[k] = p;
    }
    // No shape is loaded yet, so the polygon starts without an owner; SetData gives it one.
    polygonPanel = new PolygonPanel(this, "IDP_MWGS_POLYGON", &polygon, axisLabels, nullptr);
    kinds[POLYGON] = polygonPanel;
    auto* h = new DPanel(this, "IDP_MWGS_HOLEYFIBRE", 1);
    h->SetNameSpace(ns);
    const struct {
        zrParameter<double>* p;
        const char* name;
    } reals[] = {{&fibre.holeradius, "IDC_HOLE_RADIUS"},
                 {&fibre.latticeperiod, "IDC_LATTICE_PERIOD"},
                 {&fibre.claddingradius, "IDC_CLADDING_RADIUS"},
                 {&fibre.boundarydistance, "IDC_DISTANCE_TO_BOUNDARY"},
                 {&fibre.roundingdiameter, "IDC_ROUNDING_DIAMETER"},
                 {&fibre.hollowcorewallthickness, "IDC_HOLLOW_CORE_WALL_THICKNESS"},
                 {&fibre.hollowcoreroundingdiameter, "IDC_HOLLOW_CORE_ROUNDING_DIAMETER"},
                 {&fibre.holerix, "IDC_HOLERIX"},
                 {&fibre.holealpha, "IDC_HOLEALPHA"}};
    // The lattice fields are bound straight to the members of fibre, a whole holey fibre that
    // serves as the buffer.
    for (const auto& r : reals) h->DConnect(*r.p, r.name, "%.14g");
    h->DConnect(fibre.numrings, "IDC_NUM_RINGS");
    h->DConnect(fibre.holepolygonresolution, "IDC_HOLE_POLYGON_RESOLUTION");
    h->DConnect(fibre.cornerrounding, "IDC_CORNER_ROUNDING");
    h->DConnect(fibre.roundingresolution, "IDC_ROUNDING_RESOLUTION");
    kinds[HOLEYFIBRE] = h;
    // Called once the four pages exist, as the room is sized for the largest of them.
    PlacePages(*this, kinds, 4, 0, 0);
}

// The result is an index into kinds and typeNames. A null shape or an unknown type gives -1, for
// which SetData hides the four pages and GetData reads nothing back.
int ShapePanel::KindOf(const MWGShape* s) const
{
    if (!s) return -1;
    switch (s->GetShapeType()) {
        case ZRSHAPE_RECTANGLE:
            return RECTANGLE;
        case ZRSHAPE_ELLIPSE:
            return ELLIPSE;
        case ZRSHAPE_POLYGON:
            return POLYGON;
        case MWGHoleyFibre::SHAPE_TYPE:
            return HOLEYFIBRE;
        default:
            return -1;
    }
}

void ShapePanel::SetupWindow()
{
    for (DPanel* p : kinds) p->SetupWindow();
    DDialogB::SetupWindow();
}

void ShapePanel::SetData()
{
    MWGShape* s = shape ? *shape : nullptr;
    const int k = KindOf(s);
    static const char* const typeNames[4] = {"Rectangle", "Ellipse", "Polygon", "Holey Fibre"};
    switch (k) {
        case RECTANGLE:
            if (auto* r = Held<ZRRectangle>(s)) {
                rectW.CopyFrom(GetNameSpace(), r->width);
                rectH.CopyFrom(GetNameSpace(), r->height);
            }
            break;
        case ELLIPSE:
            if (auto* e = Held<ZREllipse>(s)) {
                ellipseW.CopyFrom(GetNameSpace(), e->width);
                ellipseH.CopyFrom(GetNameSpace(), e->height);
            }
            break;
        case POLYGON:
            if (auto* p = Held<ZRPolygon>(s)) {
                // Copied in the shape's own name space, and the owner is set afterwards so that
                // the vertices resolve their expressions against this shape.
                polygon.CopyFrom(s->GetNameSpace(), *p);
                polygonPanel->SetOwner(s);
            }
            break;
        case HOLEYFIBRE:
            fibre.CopyFrom(GetNameSpace(), *static_cast<MWGHoleyFibre*>(s));
            break;
        default:
            break;
    }
    // For another kind, or no shape, the polygon buffer lets go of the shape it was last loaded
    // from.
    if (k != POLYGON) polygonPanel->SetOwner(nullptr);
    // Remembered for GetData, which compares it with the kind of the shape it finds.
    shown = k;
    for (int i = 0; i < 4; ++i) {
        if (i == k) {
            kinds[i]->SetData();
            kinds[i]->Show();
        } else {
            kinds[i]->Hide();
        }
    }
    DDialogB::SetData();
    if (k >= 0) SetDlgItemText("IDC_TYPESTRING", typeNames[k]);
}

void ShapePanel::GetData()
{
    DDialogB::GetData();
    MWGShape* s = shape ? *shape : nullptr;
    const int k = KindOf(s);
    // Values are only read back into the kind of shape they were loaded from.
    if (k < 0 || k != shown) return;
    switch (k) {
        case RECTANGLE:
        case ELLIPSE: {
            kinds[k]->GetData();
            zrParameter<double>* w = k == RECTANGLE ? &rectW : &ellipseW;
            zrParameter<double>* h = k == RECTANGLE ? &rectH : &ellipseH;
            // Both sizes are checked before either is copied, so a refusal leaves the shape with
            // its old pair.
            if (zrerr() || !Storable(*w, "width") || !Storable(*h, "height")) return;
            if (auto* r = Held<ZRRectangle>(s)) {
                r->width.CopyFrom(s->GetNameSpace(), *w);
                r->height.CopyFrom(s->GetNameSpace(), *h);
            } else if (auto* e = Held<ZREllipse>(s)) {
                e->width.CopyFrom(s->GetNameSpace(), *w);
                e->height.CopyFrom(s->GetNameSpace(), *h);
            }
            break;
        }
        case POLYGON:
            polygonPanel->GetData();
            if (zrerr()) return;
            // The whole vertex list is checked before the copy, so one refused coordinate leaves
            // the shape's polygon untouched.
            for (int i = 1; i <= polygon.plist.size(); ++i)
                if (!Storable(polygon.plist[i].x, "x") || !Storable(polygon.plist[i].y, "y")) return;
            if (auto* p = Held<ZRPolygon>(s)) {
                p->CopyFrom(s->GetNameSpace(), polygon);
                // The copied vertices need the shape as their parent again, because their
                // expressions are bound through it.
                s->SetShapeParent(s);
            }
            break;
        case HOLEYFIBRE: {
            // The hole numbering follows the lattice: a new period, ring count or
            // boundary distance leaves no override pointing at the hole it meant.
            const double period = fibre.latticeperiod.GetValue(), distance = fibre.boundarydistance.GetValue();
            // The old values are taken before the page is read, since reading it writes into fibre
            // itself and would leave nothing to compare with.
            const int rings = fibre.numrings.GetValue();
            kinds[k]->GetData();
            if (zrerr() || !StorableLattice()) return;
            if (period != fibre.latticeperiod.GetValue() || rings != fibre.numrings.GetValue() ||
                distance != fibre.boundarydistance.GetValue()) {
                // The overrides are raw pointers, so the objects are deleted first and the list is
                // then emptied from its end. Going from 3 rings to 4 drops them; changing only the
                // hole radius keeps them.
                for (int i = 1; i <= fibre.holeoverrides.size(); ++i) delete fibre.holeoverrides[i];
                while (fibre.holeoverrides.size() > 0) fibre.holeoverrides.erase(fibre.holeoverrides.size());
            }
            // The whole buffer is handed over, not just the lattice, so it must have been loaded
            // from this shape. SetData does that whenever the page is shown.
            MwgCanvas::CopyShape(*s, fibre);
            break;
        }
        default:
            break;
    }
}

// Stops at the first refusal, so the pending error names one field. The expression check covers
// the parameters; the two resolutions are only checked for range. Zero rings are accepted.
bool ShapePanel::StorableLattice() const
{
    const struct {
        const zrParameter<double>* p;
        const char* what;
    } reals[] = {{&fibre.holeradius, "holeradius"},
                 {&fibre.latticeperiod, "latticeperiod"},
                 {&fibre.claddingradius, "claddingradius"},
                 {&fibre.boundarydistance, "boundarydistance"},
                 {&fibre.roundingdiameter, "roundingdiameter"},
                 {&fibre.hollowcorewallthickness, "hollowcorewallthickness"},
                 {&fibre.hollowcoreroundingdiameter, "hollowcoreroundingdiameter"},
                 {&fibre.holerix, "holerix"},
                 {&fibre.holealpha, "holealpha"}};
    for (const auto& r : reals)
        if (!Storable(*r.p, r.what)) return false;
    return Storable(fibre.numrings, "numrings") &&
           InRange(fibre.numrings.GetValue(), 0, MWGHoleyFibre::MAX_RINGS, "numrings") &&
           InRange(fibre.holepolygonresolution, -1000000, 1000000, "holepolygonresolution") &&
           InRange(fibre.roundingresolution, -1000000, 1000000, "roundingresolution");
}

wxString ShapePanel::CheckInput()
{
    wxString all = DDialogB::CheckInput();
    // Only the page shown is checked, as GetData reads no other; with no kind shown the base
    // class's result stands alone.
    if (shown >= 0) all += kinds[shown]->CheckInput();
    return all;
}

// ---------------------------------------------------------------- MWGShapePanel

MWGShapePanel::MWGShapePanel(wxWindow* parent, MWGuide* g, MWGShape** s, double lambda, Materbase* db,
                             const char* labels, zrNameSpace* ns)
    : WGPanel(parent, "IDP_MWGSHAPEEDIT", 1),
      guide(g),
      shape(s),
      wavelength(lambda),
      materbase(db),
      axisLabels(labels),
      parameterSet(lastParameterSet)
{
    SetNameSpace(ns);
    DConnect(chosenSet, "IDC_PARAMETERSET");

    auto* pos = new DPanel(this, "IDP_MWGPOSITIONPARS", 1);
    pos->SetNameSpace(ns);
    pos->DConnect(Label(labels, 200), "IDC_XPOSNLABEL");
    pos->DConnect(Label(labels, 300), "IDC_YPOSNLABEL");
    pos->DConnect(angle, "IDC_ROTATIONANGLE", "%.14g");
    pos->DConnect(Label(labels, 600), "IDC_XALIGNLABEL");
    pos->DConnect(Label(labels, 700), "IDC_YALIGNLABEL");
    pos->DConnect(xposn, "IDC_XPOSN", "%.14g");
    pos->DConnect(yposn, "IDC_YPOSN", "%.14g");
    pos->DConnect(xalign, "IDC_XALIGN", 0, kXAlign);
    // Slot 900 holds the bare name of the second axis. When that is "x", choice 0 reads Origin2Top
    // instead of Origin2Bottom while the stored number stays 0. A null label table gives the
    // ordinary texts.
    const bool layoutAxes = std::strcmp(Label(labels, 900), "x") == 0;
    pos->DConnect(yalign, "IDC_YALIGN", 0, layoutAxes ? kYAlignLayout : kYAlign);
    sets[SET_POSITION] = pos;

    auto* hints = new DPanel(this, "IDP_MWGGENHINTSPARS", 1);
    hints->SetNameSpace(ns);
    hints->DConnect(nxhint, "IDC_NXHINT");
    hints->DConnect(nyhint, "IDC_NYHINT");
    hints->DConnect(Label(labels, 400), "IDC_XHINTLABEL");
    hints->DConnect(Label(labels, 500), "IDC_YHINTLABEL");
    sets[SET_HINTS] = hints;

    shapePanel = new ShapePanel(this, shape, labels, ns);
    sets[SET_GEOMETRY] = shapePanel;

    // What the shape is made of and how its index varies: the material and
    // index-profile page, on the same shape location.
    SetSetPanel(SET_MATERIAL, new RixProfilePanel(this, guide, shape, wavelength, materbase, axisLabels, ns));
    Arrange();
}

MWGShapePanel::~MWGShapePanel() { lastParameterSet = parameterSet; }

void MWGShapePanel::Arrange() { PlacePages(*this, sets, NSETS, 10, 15); }

// Puts a page in a slot and destroys the one it replaces. Passing the page already there does
// nothing, which keeps it from being destroyed and then used. A null page empties the slot. The
// new page stays hidden until ShowSet brings it up.
void MWGShapePanel::SetSetPanel(int set, DPanel* page)
{
    if (set < 0 || set >= NSETS || page == sets[set]) return;
    if (sets[set]) sets[set]->Destroy();
    // shapePanel would otherwise point at the destroyed page; it becomes null when the new page is
    // not a ShapePanel.
    if (set == SET_GEOMETRY) shapePanel = dynamic_cast<ShapePanel*>(page);
    sets[set] = page;
    if (page) page->Hide();
    Arrange();
}

// Falls back to the position page when the requested set has none. parameterSet itself is not
// changed, so the request takes effect once a page is supplied.
int MWGShapePanel::GetShownSet() const
{
    return parameterSet >= 0 && parameterSet < NSETS && sets[parameterSet] ? parameterSet : SET_POSITION;
}

void MWGShapePanel::SetupWindow()
{
    for (DPanel* p : sets)
        if (p) p->SetupWindow();
    DDialogB::SetupWindow();
    // A set without a page cannot be chosen. The loop also stops at the number of buttons the
    // radio box really has.
    if (auto* r = wxDynamicCast(FindChild("IDC_PARAMETERSET"), wxRadioBox))
        for (int k = 0; k < NSETS && k < int(r->GetCount()); ++k) r->Enable(unsigned(k), sets[k] != nullptr);
}

void MWGShapePanel::ShowSet()
{
    const int shown = GetShownSet();
    for (int k = 0; k < NSETS; ++k) {
        if (!sets[k]) continue;
        if (k == shown) {
            // The page is loaded from the shape each time it is shown. Hidden pages may hold older
            // values, which does no harm because GetData does not read them.
            sets[k]->SetData();
            sets[k]->Show();
        } else {
            sets[k]->Hide();
        }
    }
}

void MWGShapePanel::SetData()
{
    MWGShape* s = shape ? *shape : nullptr;
    zrNameSpace* ns = GetNameSpace();
    // Without a shape the position and hint fields keep their earlier values; GetData then writes
    // nothing back.
    if (s) {
        xposn.CopyFrom(ns, s->xposn);
        yposn.CopyFrom(ns, s->yposn);
        angle.CopyFrom(ns, s->placement.angle);
        xalign = s->xalign;
        yalign = s->yalign;
        nxhint = s->nxhint;
        nyhint = s->nyhint;
    }
    // A holey fibre's lattice is not rotated.
    const bool holey = IsHoley(s);
    for (const char* n : {"IDC_ROTATIONANGLE", "statictext2"})
        if (wxWindow* w = sets[SET_POSITION] ? sets[SET_POSITION]->FindChild(n) : nullptr) w->Show(!holey);
    ShowSet();
    // Set before the base class fills the controls, so the radio box names the page really
    // visible, also when GetShownSet fell back to the position page.
    chosenSet = GetShownSet();
    DDialogB::SetData();
}

void MWGShapePanel::GetData()
{
    // The page shown is the one read, before the selector may name another.
    const int shown = GetShownSet();
    if (sets[shown]) sets[shown]->GetData();
    DDialogB::GetData();
    // A set without a page is never shown, but stays the one asked for
    // until another is chosen.
    if (chosenSet != shown && chosenSet >= 0 && chosenSet < NSETS) parameterSet = chosenSet;
    MWGShape* s = shape ? *shape : nullptr;
    if (!s || zrerr()) return;
    // These values are checked together before the first is written. Fields of a set that is not
    // shown still hold what SetData loaded, so writing them back leaves the shape's values as they
    // were. The page read above has already stored its own changes by now.
    if (!Storable(xposn, "xposn") || !Storable(yposn, "yposn") || !Storable(angle, "angle") ||
        !InRange(nxhint, 0, MWGShape::MAX_HINT, "nxhint") || !InRange(nyhint, 0, MWGShape::MAX_HINT, "nyhint"))
        return;
    zrNameSpace* ns = s->GetNameSpace();
    s->xposn.CopyFrom(ns, xposn);
    s->yposn.CopyFrom(ns, yposn);
    // The angle field is hidden for a holey fibre, so its value is not written either.
    if (!IsHoley(s)) s->placement.angle.CopyFrom(ns, angle);
    s->xalign = xalign;
    s->yalign = yalign;
    s->nxhint = nxhint;
    s->nyhint = nyhint;
}

wxString MWGShapePanel::CheckInput()
{
    wxString all = DDialogB::CheckInput();
    // As in ShapePanel, hidden pages are left out, so an entry that cannot be seen does not block
    // the dialog.
    if (DPanel* p = sets[GetShownSet()]) all += p->CheckInput();
    return all;
}

void MWGShapePanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_PARAMETERSET") {
        // What was typed in the set being left is kept in the shape.
        GetData();
        lastParameterSet = parameterSet;
        // GetData has read the page being left and then updated parameterSet, so SetData brings up
        // the newly chosen one. After a refusal the fields are still loaded again from the shape,
        // and the error is displayed afterwards.
        SetData();
        if (zrerr()) zrerr().display(1);
    }
    WGPanel::OnCommand(control, name, event);
}
