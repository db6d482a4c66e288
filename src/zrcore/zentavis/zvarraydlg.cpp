// The array chart's dialogs: the display options (display type and one
// page per plot kind), the 3-D view point with a preview of the box, the
// axes, and the cross-section position.  The record dialogs edit a copy of
// the chart's configuration and write it back on OK.
#include <cmath>
#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvconfig.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvschemeedit.h"
#include "zrcore/zentavis/zvutil.h"
#include "zrcore/base/zrnumutil.h"

namespace {

// The one record the record dialogs edit (they are modal, so never two).
zvArrayCfg& Buffer()
{
    // The record is made on first use and never deleted, so the field addresses that the pages
    // hand to DConnect stay valid for the life of the process. Each command must copy its chart's
    // cfg in here before it builds a dialog.
    static zvArrayCfg* b = new zvArrayCfg;
    return *b;
}

char** StandardColourNames()
{
    // Static because DConnect is given the array's address, not a copy made here. The const_cast
    // only fits the names to the char** parameter.
    static char* names[20];
    for (int i = 0; i < 20; ++i) names[i] = const_cast<char*>(zvGetColourString(i));
    return names;
}

char** SchemeNames()
{
    // The names are fetched again at each call, so a dialog built later lists the schemes under
    // the names they have by then.
    static char* names[14];
    for (int i = 0; i < 14; ++i) names[i] = zvGetMapScheme(i).name;
    return names;
}

char** BottomTop()
{
    // The list index is not the record's value: entry 0 stands for position 0 but entry 1 for
    // position 2. ModesPage converts in both directions.
    static const char* names[2] = {"Bottom", "Top"};
    return const_cast<char**>(names);
}

zvColour StandardColour(int n)
{
    // An index outside 0 .. 19 falls back to colour 1, so a stray value such as 25 never reaches
    // the palette lookup.
    const wxColour& c = zvColourPaletteColour(n >= 0 && n < 20 ? n : 1);
    return zvColour(c.Red(), c.Green(), c.Blue());
}

void EnableNamed(wxWindow* w, const char* name, bool on)
{
    // A name without a control is passed over, so callers need not check what the resource
    // contains.
    if (wxWindow* c = w->FindWindow(name)) c->Enable(on);
}

void EditColourHandler(const char* name, DDialogB* d, void* target)
{
    // The handler only gets a DDialogB, so the cast finds the painted panel that can edit colours;
    // for another kind of dialog nothing happens. The target is the address of the colour field
    // connected by ColourPage::Colour.
    if (auto* p = dynamic_cast<DPaintPanel*>(d)) p->EditColours(name, target);
}

// What the pages hold besides the record when OK is pressed.
struct PageResults {
    // These are slider positions, not record fields. The Gouraud and contour pages store them in
    // GetData, and CmDisplOpt turns them into the light vector and the label spacing after OK.
    int lightTheta = 0, lightPhi = 0, labels = 0;
};

// ------------------------------------------------------------ display modes

class ModesPage : public DPanel {
public:
    explicit ModesPage(wxWindow* parent) : DPanel(parent, "IDD_DISPLAYMODES", 1)
    {
        zvArrayCfg& b = Buffer();
        // type3d is split over two controls: the view type (0 for 3-D, 1 for 2-D, 2 for slices)
        // and the choice between mesh and Gouraud. ZV_GOURAUD gives 0 and 1, ZV_2D gives 1 and 0.
        viewType = b.type3d == ZV_2D ? 1 : (b.type3d == ZV_SLICE ? 2 : 0);
        threeD = b.type3d == ZV_GOURAUD ? 1 : 0;
        contour = b.isContourShown != 0;
        map = b.isColourMapShown != 0;
        contourPos = b.contourPosition == 2 ? 1 : 0;
        mapPos = b.colourMapPosition == 2 ? 1 : 0;
        DConnect(viewType, "IDC_VIEWTYPE");
        DConnect(threeD, "IDC_THREEDMODES");
        DConnect(contour, "IDC_CONTOUR");
        DConnect(map, "IDC_COLOURMAP");
        DConnect(contourPos, "IDC_CONTOURPOSITION", 2, BottomTop());
        DConnect(mapPos, "IDC_COLOURMAPPOSITION", 2, BottomTop());
        DConnect(&ModesPage::SetDefault, "IDC_SETDEF", this);
    }
    void SetupWindow() override
    {
        DPanel::SetupWindow();
        // Only entries 0 and 1, mesh and Gouraud, have a display type of their own, so the third
        // entry is made unselectable.
        if (auto* r = wxDynamicCast(FindWindow("IDC_THREEDMODES"), wxRadioBox)) r->Enable(2, false);
        // The rule reads the check boxes and the radio box, so it has to follow the base class's
        // set-up.
        ViewTypeRule();
    }
    void GetData() override
    {
        DPanel::GetData();
        zvArrayCfg& b = Buffer();
        b.isContourShown = contour ? 1 : 0;
        b.isColourMapShown = map ? 1 : 0;
        // ViewTypeRule has kept type3d in step with the view type while the dialog was open. Only
        // the 3-D case is still to be settled by the radio box; a 2-D or slice type must not be
        // overwritten.
        if (b.type3d != ZV_2D && b.type3d != ZV_SLICE) b.type3d = threeD != 0 ? ZV_GOURAUD : ZV_MESH;
        b.contourPosition = contourPos == 1 ? 2 : 0;
        b.colourMapPosition = mapPos == 1 ? 2 : 0;
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_VIEWTYPE") {
            // The new choice is taken from the event because the rule needs it now, before a
            // GetData has brought the member up to date.
            viewType = event.GetInt();
            ViewTypeRule();
            return;
        }
        // A click on either box ticks the other one, so unticking can never leave both empty.
        // SetValue on a wxCheckBox sends no event, so this handler is not entered again. In 3-D
        // the click goes to the base class, as the surface may stand without overlays.
        if ((name == "IDC_CONTOUR" || name == "IDC_COLOURMAP") && Buffer().type3d == ZV_2D) {
            // A 2-D view always keeps at least one of the two.
            if (auto* other =
                    wxDynamicCast(FindWindow(name == "IDC_CONTOUR" ? "IDC_COLOURMAP" : "IDC_CONTOUR"), wxCheckBox))
                other->SetValue(true);
            return;
        }
        DPanel::OnCommand(control, name, event);
    }

private:
    // Brings the enabled controls and the buffer's type3d in line with viewType, at set-up and at
    // each change of view type. OnCommand and GetData both decide by the type3d that is set here.
    void ViewTypeRule()
    {
        zvArrayCfg& b = Buffer();
        const bool three = viewType == 0, two = viewType == 1;
        EnableNamed(this, "IDC_THREEDMODES", three);
        for (const char* n : {"IDC_CONTOURPOSITION", "IDC_CONTOURTEXT", "IDC_COLOURMAPPOSITION", "IDC_COLOURMAPTEXT"})
            EnableNamed(this, n, three);
        for (const char* n : {"IDC_CONTOUR", "IDC_COLOURMAP", "IDC_TWODOPT"}) EnableNamed(this, n, three || two);
        if (three) {
            auto* r = wxDynamicCast(FindWindow("IDC_THREEDMODES"), wxRadioBox);
            b.type3d = r && r->GetSelection() > 0 ? ZV_GOURAUD : ZV_MESH;
        } else if (two) {
            b.type3d = ZV_2D;
            auto* c = wxDynamicCast(FindWindow("IDC_CONTOUR"), wxCheckBox);
            auto* m = wxDynamicCast(FindWindow("IDC_COLOURMAP"), wxCheckBox);
            // Coming from 3-D with both boxes empty, a 2-D view would have nothing to draw, so
            // contours are switched on. Control, member and buffer are set together so that they
            // agree whichever is read next.
            if (c && m && !c->GetValue() && !m->GetValue()) {
                c->SetValue(true);
                contour = true;
                map = false;
                b.isContourShown = 1;
                b.isColourMapShown = 0;
            }
        } else {
            b.type3d = ZV_SLICE;
        }
    }
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        // GetData comes first so that the latest edits are in the buffer before they are copied.
        // The defaults change at once, even if the dialog is cancelled later, while the chart's
        // own cfg is left alone. The other pages' SetDefault handlers work the same way.
        d->GetData();
        const zvArrayCfg& b = Buffer();
        zvDefaults& z = zvp();
        z.isColourMapShown = b.isColourMapShown != 0;
        z.isContourShown = b.isContourShown != 0;
        z.contourPosition = b.contourPosition;
        z.colourMapPosition = b.colourMapPosition;
        z.type3d = b.type3d;
    }
    int viewType = 0, threeD = 0, contourPos = 0, mapPos = 0;
    bool contour = false, map = false;
};

// ------------------------------------------------------------- painted pages

class ColourPage : public DPaintPanel {
public:
    ColourPage(wxWindow* parent, const char* resource) : DPaintPanel(parent, resource) {}
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        // A new standard colour only changes its patch.
        if (event.GetEventType() == wxEVT_COMBOBOX && name.StartsWith("IDC_EDIT") && name.EndsWith("COLOUR")) {
            UpdateCanvas();
            return;
        }
        DPaintPanel::OnCommand(control, name, event);
    }

protected:
    // For a field that holds a full colour: the edit control calls EditColourHandler with the
    // field's address, so the field must outlive the page, as those in Buffer do.
    void Colour(const char* patch, const char* edit, zvColour& field)
    {
        AddPatch(patch, edit, field);
        DConnect(EditColourHandler, edit, &field);
    }
    // For a field that holds an index into the 20 standard colours: the patch gets the colour
    // looked up from it, the combo box the index itself.
    void Standard(const char* patch, const char* edit, int& field)
    {
        AddPatch(patch, edit, StandardColour(field));
        DConnect(field, edit, 20, StandardColourNames());
    }
};

// Its controls connect straight to meshProp in the buffer, so the inherited GetData is enough and
// nothing goes through PageResults.
class MeshPage : public ColourPage {
public:
    explicit MeshPage(wxWindow* parent) : ColourPage(parent, "IDD_MESH")
    {
        zvMeshProperties& m = Buffer().meshProp;
        Colour("IDC_WINCOLOUR", "IDC_EDITWINCOLOUR", m.widgetColour);
        Colour("IDC_TOPCOLOUR", "IDC_EDITTOPCOLOUR", m.topColour);
        Colour("IDC_BOTTOMCOLOUR", "IDC_EDITBOTTOMCOLOUR", m.bottomColour);
        Colour("IDC_PENCOLOUR", "IDC_EDITPENCOLOUR", m.meshColour);
        Colour("IDC_WALLCOLOUR", "IDC_EDITWALLCOLOUR", m.wallColour);
        Standard("IDC_AXISPLANECOLOUR", "IDC_EDITAXISPLANECOLOUR", m.axisPlanesColour);
        DConnect(m.isTransparent, "IDC_ISTRANSPARENT");
        DConnect(m.areWallsTransparent, "IDC_ISWALLTRANSPARENT");
        DConnect(&MeshPage::SetDefault, "IDC_SETDEF", this);
    }

private:
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        d->GetData();
        zvp().meshProp = Buffer().meshProp;
    }
};

// The light direction in slider positions and back.
void LightToSliders(float& x, float& y, float& z, int& theta, int& phi)
{
    // Scales the vector to length 1 in place, then maps the polar angle 0 .. pi and the azimuth
    // -pi .. pi each to -50 .. 50. For (-0.577, -0.577, 0.577) the values are -19.6 and -37.5, cut
    // to -19 and -37. A zero vector stays as it is and gives 0 and 0.
    const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    theta = phi = 0;
    if (len == 0) return;
    x = float(x / len);
    y = float(y / len);
    z = float(z / len);
    double c = z;
    // Rounding could leave the cosine just beyond 1 or -1, where acos gives NaN, which has no
    // valid conversion to int.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    theta = int(std::acos(c) / zrPi * 100 - 50);
    // With x and y both zero the light lies along the z axis and has no azimuth, so the slider is
    // put at 0.
    phi = (x != 0 || y != 0) ? int(std::atan2(double(y), double(x)) * 50 / zrPi) : 0;
}

class GouraudPage : public ColourPage {
public:
    GouraudPage(wxWindow* parent, PageResults& r) : ColourPage(parent, "IDD_GOURAUD"), results(r)
    {
        zvGouraudProperties& g = Buffer().gorProp;
        // The light fields are not connected to controls themselves: they become slider positions
        // here, and CmDisplOpt computes them anew from the results. The call also leaves the
        // buffer's vector at unit length.
        LightToSliders(g.lightDirX, g.lightDirY, g.lightDirZ, theta, phi);
        DConnect(g.fillSchemeIdx, "IDC_SHADESCHEME", 14, SchemeNames());
        DConnect(DoSchemeEditor, "IDC_EDITSHADESCHEME", &g.fillSchemeIdx);
        DConnect(theta, "IDC_LIGHTTHETA");
        DConnect(phi, "IDC_LIGHTPHI");
        Colour("IDC_WINCOLOUR", "IDC_EDITWINCOLOUR", g.widgetColour);
        Colour("IDC_WALLCOLOUR", "IDC_EDITWALLCOLOUR", g.wallColour);
        Standard("IDC_AXISPLANECOLOUR", "IDC_EDITAXISPLANECOLOUR", g.axisPlanesColour);
        DConnect(g.widgetIsTransparent, "IDC_WIDGETISTRANSPARENT");
        DConnect(g.wallsAreTransparent, "IDC_WALLSARETRANSPARENT");
        DConnect(&GouraudPage::SetDefault, "IDC_SETDEF", this);
    }
    void GetData() override
    {
        // The base class has to run first, since it is what moves the slider positions into theta
        // and phi.
        ColourPage::GetData();
        results.lightTheta = theta;
        results.lightPhi = phi;
    }

private:
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        d->GetData();
        // Works on a copy, so a zero light in the buffer stays zero while the defaults get a real
        // direction, about (0.577, 0.577, -0.577).
        zvGouraudProperties g = Buffer().gorProp;
        if (g.lightDirX == 0 && g.lightDirY == 0 && g.lightDirZ == 0) {
            g.lightDirX = g.lightDirY = float(1 / std::sqrt(3.0));
            g.lightDirZ = -g.lightDirX;
        }
        zvp().gorProp = g;
    }
    PageResults& results;
    int theta = 0, phi = 0;
};

class ContourPage : public ColourPage {
public:
    ContourPage(wxWindow* parent, PageResults& r) : ColourPage(parent, "IDD_CONTOUR"), results(r)
    {
        zvContourProperties& c = Buffer().conProp;
        // Shows the label spacing as a count limited to 0 .. 20: a spacing of 15 gives 6 labels,
        // while 2 gives 50, cut to 20. Spacing 0 is tested first to avoid dividing by it and shows
        // as 0.
        labels = c.contourlabelspace != 0 ? int(100 / c.contourlabelspace) : 0;
        if (labels < 0) labels = 0;
        if (labels > 20) labels = 20;
        Colour("IDC_WINCOLOUR", "IDC_EDITWINCOLOUR", c.widgetColour);
        Colour("IDC_GRAPHCOLOUR", "IDC_EDITGRAPHCOLOUR", c.graphColour);
        Colour("IDC_PENCOLOUR", "IDC_EDITPENCOLOUR", c.penColour);
        Standard("IDC_AXISCOLOUR", "IDC_EDITAXISCOLOUR", c.axisColour);
        DConnect(c.interval, "IDC_INTERVAL", "%.5g");
        DConnect(c.contourLabels, "IDC_CONTOURLABELS");
        DConnect(labels, "IDC_LABELSPACE");
        DConnect(c.widgetIsTransparent, "IDC_WIDGETISTRANSPARENT");
        DConnect(c.graphIsTransparent, "IDC_GRAPHISTRANSPARENT");
        DConnect(&ContourPage::SetDefault, "IDC_SETDEF", this);
    }
    void SetupWindow() override
    {
        ColourPage::SetupWindow();
        LabelsRule();
    }
    void GetData() override
    {
        ColourPage::GetData();
        results.labels = labels;
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        // The rule only reads the check box, so the event still goes on to the base class, unlike
        // a change of view type in ModesPage.
        if (name == "IDC_CONTOURLABELS") LabelsRule();
        ColourPage::OnCommand(control, name, event);
    }

private:
    void LabelsRule()
    {
        auto* c = wxDynamicCast(FindWindow("IDC_CONTOURLABELS"), wxCheckBox);
        // A missing check box counts as off, which also disables the label slider and its text.
        const bool on = c && c->GetValue();
        EnableNamed(this, "IDC_LABELSPACE", on);
        EnableNamed(this, "IDC_NOOFLABELSTEXT", on);
    }
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        d->GetData();
        zvp().conProp = Buffer().conProp;
    }
    PageResults& results;
    int labels = 0;
};

class ColMapPage : public ColourPage {
public:
    explicit ColMapPage(wxWindow* parent) : ColourPage(parent, "IDD_COLMAP")
    {
        zvColourMapProperties& m = Buffer().colMapProp;
        DConnect(m.fillSchemeIdx, "IDC_CURRSCHEME", 14, SchemeNames());
        DConnect(DoSchemeEditor, "IDC_EDITMAPSCHEMEBUTTON", &m.fillSchemeIdx);
        // The count is connected unchecked; its limits are applied when it leaves the page, in
        // SetDefault and, for the chart, in CmDisplOpt.
        DConnect(m.nlevels, "IDC_NLEVELS");
        Colour("IDC_WINCOLOUR", "IDC_EDITWINCOLOUR", m.widgetColour);
        Colour("IDC_GRAPHCOLOUR", "IDC_EDITGRAPHCOLOUR", m.graphColour);
        Standard("IDC_AXISCOLOUR", "IDC_EDITAXISCOLOUR", m.axisColour);
        DConnect(m.widgetIsTransparent, "IDC_WIDGETISTRANSPARENT");
        DConnect(m.graphIsTransparent, "IDC_GRAPHISTRANSPARENT");
        DConnect(&ColMapPage::SetDefault, "IDC_SETDEF", this);
    }

private:
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        d->GetData();
        zvColourMapProperties& m = Buffer().colMapProp;
        // A negative count becomes 80 for the defaults, whereas CmDisplOpt falls back on the
        // chart's current count. As m is a reference, the buffer receives the adjusted value too.
        m.nlevels = m.nlevels < 0 ? 80 : zvClampColourLevels(m.nlevels);
        zvp().colMapProp = m;
    }
};

class SlicePage : public ColourPage {
public:
    explicit SlicePage(wxWindow* parent) : ColourPage(parent, "IDD_SLICEPLOT")
    {
        // All controls connect straight to sliceProp, and CmDisplOpt passes these fields on to the
        // chart unchanged.
        zvSlicePlotProperties& s = Buffer().sliceProp;
        Colour("IDC_WIDGETCOLOUR", "IDC_EDITWIDGETCOLOUR", s.widgetColour);
        Colour("IDC_GRAPHCOLOUR", "IDC_EDITGRAPHCOLOUR", s.graphColour);
        Colour("IDC_SLICECOLOUR", "IDC_EDITSLICECOLOUR", s.sliceColour);
        Colour("IDC_PENCOLOUR", "IDC_EDITPENCOLOUR", s.penColour);
        Standard("IDC_AXISCOLOUR", "IDC_EDITAXISCOLOUR", s.axisColour);
        DConnect(s.widgetIsTransparent, "IDC_WIDGETISTRANSPARENT");
        DConnect(s.graphIsTransparent, "IDC_GRAPHISTRANSPARENT");
        DConnect(s.doRows, "IDC_DOROWS");
        DConnect(s.dispmt, "IDC_DISPLACEMENT");
        DConnect(s.theta, "IDC_THETA", "%.5g");
        DConnect(&SlicePage::SetDefault, "IDC_SETDEF", this);
    }

private:
    static void SetDefault(const char*, DDialogB* d, void*)
    {
        d->GetData();
        zvp().sliceProp = Buffer().sliceProp;
    }
};

class DisplOptDialog : public DDialog {
public:
    // The Gouraud and contour pages keep a reference to results, so the caller's object must live
    // as long as the dialog does.
    DisplOptDialog(wxWindow* parent, PageResults& results) : DDialog(parent, "IDD_ZVADISPLOPT", 1)
    {
        auto* book = new wxNotebook(this, 1000);
        // With a sizer the notebook goes above the existing items and takes the spare room.
        // Without one it is placed by hand: a client area of 400 x 300 gives a book of 392 x 247
        // at (4, 4), with 49 pixels left free below it.
        if (wxSizer* s = GetSizer())
            s->Insert(0, book, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
        else {
            const wxSize size = GetClientSize();
            book->SetSize(4, 4, size.x - 8, size.y - 53);
        }
        pages[0] = new ModesPage(book);
        pages[1] = new MeshPage(book);
        pages[2] = new GouraudPage(book, results);
        pages[3] = new ContourPage(book, results);
        pages[4] = new ColMapPage(book);
        pages[5] = new SlicePage(book);
        static const char* titles[6] = {"Display Modes", "Mesh Plot",  "Gouraud Plot",
                                        "Contour Plot",  "Colour Map", "Slice Plot"};
        // Pages and titles are paired by index, and GetData names the pages by the same numbers,
        // so a page that is added or moved must be changed in all of these places.
        for (int k = 0; k < 6; ++k) {
            pages[k]->SetupWindow();
            book->AddPage(pages[k], titles[k]);
        }
        book->SetSelection(0);
        Layout();
    }
    void GetData() override
    {
        // The colour map, contour, Gouraud, mesh, display modes and slice pages.
        for (int k : {4, 3, 2, 1, 0, 5}) pages[k]->GetData();
        DDialog::GetData();
    }

private:
    // The pages are children of the notebook, so wxWidgets destroys them with it and they must not
    // be deleted here.
    DPanel* pages[6] = {};
};

// The result can still be null, which is why each command tests it and gives up before it builds a
// dialog.
wxWindow* DialogParent(wxWindow* errorParent) { return errorParent ? errorParent : zvGetMessageParent(); }

// ---------------------------------------------------------------- view point

class ZVADialog : public DDialog {
public:
    ZVADialog(wxWindow* parent, zvArrayW* w) : DDialog(parent, "IDD_ZVAVIEWPOINT", 1), widget(w)
    {
        // The fields belong to the buffer, which PaintPreview reads too, so an edit shows in the
        // preview only after a GetData. The widget itself is used just for its device size and
        // aspect.
        zvArrayCfg& b = Buffer();
        DConnect(b.thetax, "IDC_ZVTHETAX", "%.3g");
        DConnect(b.thetay, "IDC_ZVTHETAY", "%.3g");
        DConnect(b.thetaz, "IDC_ZVTHETAZ", "%.3g");
        DConnect(b.xside3d, "IDC_ZVXSIDE3D", "%.3g");
        DConnect(b.yside3d, "IDC_ZVYSIDE3D", "%.3g");
        DConnect(b.zside3d, "IDC_ZVZSIDE3D", "%.3g");
        DConnect(b.xskip, "IDC_XSKIP");
        DConnect(b.yskip, "IDC_YSKIP");
        DConnect(b.flipx, "IDC_FLIPX");
        DConnect(b.flipy, "IDC_FLIPY");
        DConnect(b.flipz, "IDC_FLIPZ");
        Bind(wxEVT_PAINT, &ZVADialog::OnPaint, this);
    }
    int ShowModal() override
    {
        // The frame control only marks the place of the preview: its rectangle is kept and the
        // control destroyed, so that it does not cover the drawing. Without it the rectangle stays
        // empty and PaintPreview draws nothing.
        if (wxWindow* frame = FindWindow("IDC_PREVIEWFRAME")) {
            preview = frame->GetRect();
            frame->Destroy();
        }
        // As the default button, Update answers the Enter key, so Enter redraws the preview
        // instead of closing the dialog.
        if (auto* b = wxDynamicCast(FindWindow("IDC_ZVUPDATE"), wxButton)) b->SetDefault();
        return DDialog::ShowModal();
    }
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_ZVUPDATE") {
            // GetData must come before the repaint, or the preview would show the old view. The
            // chart itself does not change until OK.
            GetData();
            Refresh(true);
            return;
        }
        if (name == "IDC_DEFAULT") {
            GetData();
            const zvArrayCfg& b = Buffer();
            // Only the three angles and three side lengths become defaults; the skips and
            // inversions on this dialog are not part of the view point.
            zvp().vpt = zvViewPoint{b.thetax, b.thetay, b.thetaz, b.xside3d, b.yside3d, b.zside3d};
            return;
        }
        DDialog::OnCommand(control, name, event);
    }
    wxRect PreviewRect() const { return preview; }
    // The twelve box edges of the previewed view, in dialog pixels.
    void PaintPreview(wxDC& dc) const
    {
        if (preview.width <= 0 || preview.height <= 0) return;
        const zvArrayCfg& b = Buffer();
        dc.SetClippingRegion(preview);
        dc.DrawRectangle(preview);
        const int devW = widget->devWidth, devH = widget->devHeight;
        // The x and y sides are divisors below, so a zero is replaced by 1. The z side is only
        // multiplied; a zero there just flattens the box.
        const float xs = b.xside3d != 0 ? b.xside3d : 1, ys = b.yside3d != 0 ? b.yside3d : 1;
        // Half edge lengths in chart pixels, each derived from the one before. With a plot 400
        // wide and sides 0.5, 1 and 0.25, hx is 100, hy is 200 and hz is 50.
        const int hx = int((widget->devRight - widget->devLeft) * xs * 0.5);
        const int hy = int(hx * ys / xs);
        const int hz = int(hy * b.zside3d / ys);
        const int cx = (widget->devLeft + widget->devRight) / 2, cy = (widget->devTop + widget->devBottom) / 2;
        zvProjection p;
        zvComputeProjection(b.thetax, b.thetay, b.thetaz, cx, cy, 0, widget->aspect, p);
        // The projection works in pixels of the chart window, and these factors shrink the result
        // to the preview. For a window 800 wide and a preview 199 wide sx is 0.25, so X = 400
        // lands 100 pixels from the left edge.
        const double sx = (preview.width + 1) / double(devW), sy = (preview.height + 1) / double(devH);
        auto at = [&](int corner) {
            int X, Y;
            // The bits of the corner number choose the signs: 1 for x, 2 for y, 4 for z. Corner 5
            // is therefore (+hx, -hy, +hz) about the centre.
            zvProjectPoint(p, cx + ((corner & 1) ? hx : -hx), cy + ((corner & 2) ? hy : -hy), (corner & 4) ? hz : -hz,
                           X, Y);
            return wxPoint(preview.x + int(X * sx), preview.y + int(Y * sy));
        };
        // Corners joined by an edge differ in one bit. Drawing only from the corner where that bit
        // is clear gives each edge once: 8 * 3 / 2 = 12.
        for (int a = 0; a < 8; ++a)
            for (int bit : {1, 2, 4})
                if (!(a & bit)) dc.DrawLine(at(a), at(a | bit));
        dc.DestroyClippingRegion();
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        // wxWidgets requires a wxPaintDC in every paint handler, even when PaintPreview then
        // returns without drawing.
        wxPaintDC dc(this);
        PaintPreview(dc);
    }
    zvArrayW* widget;
    wxRect preview;
};

// -------------------------------------------------------------------- axes

class AxesDialog : public DDialog {
public:
    explicit AxesDialog(wxWindow* parent) : DDialog(parent, "IDD_ZVAAXES", 1)
    {
        zvArrayCfg& b = Buffer();
        DConnect(b.xlog, "IDC_ZVAXLOG");
        DConnect(b.ylog, "IDC_ZVAYLOG");
        DConnect(b.zlog, "IDC_ZVAZLOG");
        // The lengths 18 and 35 are the sizes of the record's char arrays and must be changed
        // together with them.
        DConnect(b.xmin, "IDC_ZVAXMIN", 18);
        DConnect(b.ymin, "IDC_ZVAYMIN", 18);
        DConnect(b.zmin, "IDC_ZVAZMIN", 18);
        DConnect(b.xmax, "IDC_ZVAXMAX", 18);
        DConnect(b.ymax, "IDC_ZVAYMAX", 18);
        DConnect(b.zmax, "IDC_ZVAZMAX", 18);
        DConnect(b.xlabel, "IDC_ZVAXLABEL", 35);
        DConnect(b.ylabel, "IDC_ZVAYLABEL", 35);
        DConnect(b.zlabel, "IDC_ZVAZLABEL", 35);
    }
};

// The cross-section dialog's last values, for the life of the process.
int sectionDirection = 0;
// Kept outside the widget, so the values entered for one chart are offered again for the next one.
double sectionPosition = 0;

}  // namespace

void zvArrayW::CmDisplOpt()
{
    wxWindow* parent = DialogParent(errorParent);
    if (!parent) return;
    // The page constructors read the buffer, so it must hold this chart's record before the dialog
    // is built.
    Buffer() = *cfg;
    PageResults results;
    auto* d = new DisplOptDialog(parent, results);
    if (d->DoExecute() != 1) return;
    zvArrayCfg& b = Buffer();
    // The light from its sliders; a zero result keeps the current one.
    {
        // The inverse of LightToSliders: positions -19 and -37 give about (-0.57, -0.60, 0.56),
        // and theta position -50 points the light straight along +z.
        const double theta = (results.lightTheta + 50) * zrPi / 100, phi = results.lightPhi * 2 * zrPi / 100;
        double v[3] = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len > 0) {
            b.gorProp.lightDirX = float(v[0] / len);
            b.gorProp.lightDirY = float(v[1] / len);
            b.gorProp.lightDirZ = float(v[2] / len);
        }
    }
    // Turns the label count back into a spacing, in whole numbers: 6 labels give 16, 20 give 5. A
    // count of 0 is stored as spacing 0 and never used as a divisor.
    b.conProp.contourlabelspace = results.labels > 0 ? int(100 / results.labels) : 0;
    // A negative number of levels keeps the current one; the fill table
    // bounds any other.
    b.colMapProp.nlevels =
        b.colMapProp.nlevels < 0 ? cfg->colMapProp.nlevels : zvClampColourLevels(b.colMapProp.nlevels);
    *cfg = b;
    CmPlot(1, -1, true);
}

void zvArrayW::CmEdViewpoint()
{
    wxWindow* parent = DialogParent(errorParent);
    if (!parent) return;
    Buffer() = *cfg;
    auto* d = new ZVADialog(parent, this);
    if (d->DoExecute() != 1) return;
    zvArrayCfg& b = Buffer();
    // The skips are steps through the data, so anything below one sample is raised to 1 before the
    // record is written back.
    if (b.xskip < 1) b.xskip = 1;
    if (b.yskip < 1) b.yskip = 1;
    *cfg = b;
    // The widget holds its own copy of the view point besides the one in cfg; both have to agree
    // before the chart is plotted again.
    thetax = cfg->thetax;
    thetay = cfg->thetay;
    thetaz = cfg->thetaz;
    xside3d = cfg->xside3d;
    yside3d = cfg->yside3d;
    zside3d = cfg->zside3d;
    CmPlot(1, -1, true);
}

void zvArrayW::CmEdAxes()
{
    wxWindow* parent = DialogParent(errorParent);
    if (!parent) return;
    Buffer() = *cfg;
    auto* d = new AxesDialog(parent);
    // Any result but 1 leaves the chart untouched, since until then only the buffer was edited.
    if (d->DoExecute() != 1) return;
    *cfg = Buffer();
    CmPlot(1, -1, true);
}

void zvArrayW::CmPlotSection()
{
    wxWindow* parent = DialogParent(errorParent);
    if (!parent) return;
    // The dialog edits local copies, so the remembered values change only on OK.
    int direction = sectionDirection;
    double position = sectionPosition;
    auto* d = new DDialog(parent, "IDD_PLOTSEC", 1);
    d->DConnect(direction, "IDC_DIRECTION");
    d->DConnect(position, "IDC_POSITION", "%-5.7g");
    if (d->DoExecute() != 1) return;
    sectionDirection = direction;
    sectionPosition = position;
    CmPlotSection(position, direction, false);
}
