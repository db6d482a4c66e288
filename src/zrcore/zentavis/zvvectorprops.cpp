// The vector chart's properties dialog: the paint panel "IDD_VECTOR" in a
// modal dialog, bound to a working copy of the properties.
#include <cstdio>

#include <wx/dialog.h>
#include <wx/sizer.h>

#include "zrcore/zentavis/zvschemeedit.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"

namespace {

// One dialog at a time edits this record.
zvVectorPlotProperties work;

void CorrectVectorProps(zvVectorPlotProperties& p)
{
    if (p.noOfThicknesses > 40 || p.noOfThicknesses < 1) p.noOfThicknesses = 1;
    if (p.noOfColLevels < 2) p.noOfColLevels = 80;
}

char** SchemeNames()
{
    static char names[14][ZV_SCHEME_NAME_MAX + 1];
    static char* table[14];
    for (int i = 0; i < 14; ++i) {
        std::snprintf(names[i], sizeof names[i], "%s", zvGetMapScheme(i).name);
        table[i] = names[i];
    }
    return table;
}

class VectorPropsPanel : public DPaintPanel {
public:
    VectorPropsPanel(wxWindow* parent, wxDialog* dlg) : DPaintPanel(parent, "IDD_VECTOR"), dialog(dlg)
    {
        char** schemes = SchemeNames();
        DConnect(work.usePenScheme, "IDC_USEPENSCHEME");
        DConnect(work.penSchemeIdx, "IDC_PENSCHEMEIDX", 14, schemes);
        DConnect(work.hasColourMap, "IDC_USECOLOURMAP");
        DConnect(work.fillSchemeIdx, "IDC_FILLSCHEMEIDX", 14, schemes);
        DConnect(work.noOfColLevels, "IDC_COLOURLEVELS");
        DConnect(work.axisColour, "IDC_EDITAXESCOLOUR", 20, const_cast<char**>(zvColourNames()));
        DConnect(work.noOfThicknesses, "IDC_THICKNESSES");
    }

    void Enable()
    {
        GetData();
        const bool scheme = work.usePenScheme;
        const char* on[3] = {"IDC_ACSTEXT", "IDC_PENSCHEMEIDX", "IDC_EDITCOLOURSCHEME"};
        for (const char* n : on)
            if (wxWindow* w = FindChild(n)) w->Enable(scheme);
        const char* off[2] = {"IDC_ACTEXT", "IDC_EDITPENCOLOUR"};
        for (const char* n : off)
            if (wxWindow* w = FindChild(n)) w->Enable(!scheme);
    }

    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_EDITWIDGETCOLOUR") {
            EditColours("IDC_EDITWIDGETCOLOUR", &work.widgetColour);
        } else if (name == "IDC_EDITGRAPHCOLOUR") {
            EditColours("IDC_EDITGRAPHCOLOUR", &work.graphColour);
        } else if (name == "IDC_EDITPENCOLOUR") {
            EditColours("IDC_EDITPENCOLOUR", &work.penColour);
        } else if (name == "IDC_EDITAXESCOLOUR") {
            UpdateCanvas();
            control.Hide();
            control.Show();
        } else if (name == "IDC_SETASDEFAULT") {
            GetData();
            zvVectorPlotProperties copy = work;
            CorrectVectorProps(copy);
            zvp().vecProp = copy;
        } else if (name == "IDC_OK") {
            dialog->EndModal(0);
        } else if (name == "IDC_CANCEL") {
            dialog->EndModal(1);
        } else if (name == "IDC_USEPENSCHEME") {
            Enable();
        } else if (name == "IDC_EDITCOLOURSCHEME") {
            DoSchemeEditor("IDC_EDITCOLOURSCHEME", this, &work.penSchemeIdx);
        } else if (name == "IDC_EDITMAPSCHEME") {
            DoSchemeEditor("IDC_EDITMAPSCHEME", this, &work.fillSchemeIdx);
        } else {
            DPaintPanel::OnCommand(control, name, event);
        }
    }

private:
    wxDialog* dialog;
};

}  // namespace

int EditVectorPlotProps(wxWindow* parent, zvVectorPlotProperties& props)
{
    wxDialog dlg(parent, wxID_ANY, "Display Options", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    work = props;
    auto* panel = new VectorPropsPanel(&dlg, &dlg);
    const wxSize s = panel->GetBestSize();
    panel->SetSize(s);
    dlg.SetClientSize(s.x, s.y + 20);
    panel->AddPatch("IDC_WIDGETCOLOUR", "IDC_EDITWIDGETCOLOUR", props.widgetColour);
    panel->AddPatch("IDC_GRAPHCOLOUR", "IDC_EDITGRAPHCOLOUR", props.graphColour);
    panel->AddPatch("IDC_PENCOLOUR", "IDC_EDITPENCOLOUR", props.penColour);
    panel->AddPatch("IDC_AXESCOLOUR", "IDC_EDITAXESCOLOUR", zvColour(0, 0, 0));
    panel->SetupWindow();
    panel->SetData();
    panel->Enable();
    const int code = dlg.ShowModal();
    if (code != 0) return 2;
    panel->GetData();
    CorrectVectorProps(work);
    props = work;
    return 1;
}
