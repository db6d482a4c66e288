/*
 * Runs the dialog for the chart defaults and the colour picker it opens. ConfigDialog binds its
 * controls to a working copy and to a few members of its own, and zvConfig calls Store to write
 * them back once the dialog was accepted. Colours take another path: zvColourEdit changes the live
 * defaults at once, through a replaceable dialog function. The selected background, that function
 * and the sixteen custom colours are kept in variables that outlive a dialog.
 */
#include "zrcore/zentavis/zvconfig.h"

#include <wx/colordlg.h>
#include <wx/combobox.h>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"

int zvSelectedBackground = 0;

namespace {

// Hands the dialog's data back after a cancel too, because zvColourEdit keeps the custom colours
// whatever the answer.
bool RunToolkitColourDialog(wxWindow* parent, wxColourData& data)
{
    wxColourDialog dlg(parent, &data);
    const bool ok = dlg.ShowModal() == wxID_OK;
    data = dlg.GetColourData();
    return ok;
}

zvColourDialogFn colourDialog = RunToolkitColourDialog;
wxColour customColours[16];
bool customFilled = false;

// Any value but 1 counts as 0, which keeps the index into componentColour at 0 or 1.
int Background() { return zvSelectedBackground == 1 ? 1 : 0; }

// The dialog edits a copy of the defaults; OK stores the bound fields.
// Colours and their transparency are edited in place and stay even when
// the dialog is then cancelled.
class ConfigDialog : public DDialog {
public:
    explicit ConfigDialog(wxWindow* parent) : DDialog(parent, "IDD_ZVCONFIG", 1), work(zvp())
    {
        transparent = zvp().componentColour[Background()].flag ? 1 : 0;
        font = work.fontnum;
        choice = Background();
        DConnect("Defaults file: ", "IDC_ININAME");
        DConnect(work.winx, "IDC_ZVWINX");
        DConnect(work.winy, "IDC_ZVWINY");
        DConnect(font, "IDC_ZVFONT");
        DConnect(work.fontsize, "IDC_ZVCHARSIZE", "%.3g");
        DConnect(work.markerSize, "IDC_ZVMARKERSIZE", "%.3g");
        DConnect(work.outticks, "IDC_ZVOUTTICKS");
        DConnect(work.nowinframe, "IDC_ZVWINFRAME");
        DConnect(work.aspect, "IDC_ZVASPECT", "%.3g");
        DConnect(work.nxano, "IDC_ZVNXANO");
        DConnect(work.nyano, "IDC_ZVNYANO");
        DConnect(work.nzano, "IDC_ZVNZANO");
        DConnect(work.numspace, "IDC_ZVNUMSPACE");
        DConnect(choice, "IDC_COLOURCHOICE");
        DConnect(transparent, "IDC_ISTRANSPARENT");
    }

    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override
    {
        if (name == "IDC_COLOURCHOICE" &&
            (event.GetEventType() == wxEVT_COMBOBOX || event.GetEventType() == wxEVT_CHOICE)) {
            // GetData comes first, so that the SetData below does not overwrite what was typed in
            // other fields. The transparent tick still belongs to the old background and is stored
            // there before the selection moves; then the new background's flag is loaded and
            // shown.
            const int before = Background();
            GetData();
            zvp().componentColour[before].flag = static_cast<unsigned char>(transparent ? 1 : 0);
            zvSelectedBackground = choice == 1 ? 1 : 0;
            transparent = zvp().componentColour[Background()].flag ? 1 : 0;
            SetData();
            return;
        }
        if (name == "IDC_SETCOLOUR" && event.GetEventType() == wxEVT_BUTTON) {
            // zvColourEdit changes only red, green and blue, so the flag stored here survives the
            // edit.
            GetData();
            zvp().componentColour[Background()].flag = static_cast<unsigned char>(transparent ? 1 : 0);
            zvColourEdit(this, zvp().componentColour[Background()]);
            return;
        }
        DDialog::OnCommand(control, name, event);
    }

    // Stores what OK accepted.
    void Store()
    {
        // Copied field by field on purpose: work also holds the colours as they were when the
        // dialog opened, and assigning it whole would undo the colour edits made since.
        zvDefaults& d = zvp();
        d.winx = work.winx;
        d.winy = work.winy;
        d.fontsize = work.fontsize;
        d.markerSize = work.markerSize;
        d.outticks = work.outticks;
        d.nowinframe = work.nowinframe;
        d.aspect = work.aspect;
        d.nxano = work.nxano;
        d.nyano = work.nyano;
        d.nzano = work.nzano;
        d.numspace = work.numspace;
        d.componentColour[Background()].flag = static_cast<unsigned char>(transparent ? 1 : 0);
        d.fontnum = font;
    }

private:
    zvDefaults work;
    int transparent = 0;
    short font = 0;
    int choice = 0;
};

}  // namespace

zvColourDialogFn zvSetColourDialogSeam(zvColourDialogFn fn)
{
    zvColourDialogFn old = colourDialog;
    colourDialog = fn ? fn : RunToolkitColourDialog;
    return old;
}

bool zvColourEdit(wxWindow* parent, zvColour& colour)
{
    wxColourData data;
    data.SetColour(wxColour(colour.red, colour.green, colour.blue));
    data.SetChooseFull(true);
    if (customFilled) {
        for (int i = 0; i < 16; ++i) data.SetCustomColour(i, customColours[i]);
    } else {
        // Until a dialog has run there are no kept custom colours, so the first slot offers the
        // colour being edited.
        data.SetCustomColour(0, wxColour(colour.red, colour.green, colour.blue));
    }
    const bool ok = colourDialog(parent, data);
    for (int i = 0; i < 16; ++i) customColours[i] = data.GetCustomColour(i);
    customFilled = true;
    const wxColour c = data.GetColour();
    // Only a confirmed, valid colour is taken over; otherwise the caller's colour stays unchanged.
    if (ok && c.IsOk()) {
        colour.red = c.Red();
        colour.green = c.Green();
        colour.blue = c.Blue();
    }
    return ok;
}

void zvConfig(wxWindow* parent)
{
    // Must come before the dialog is built, since its constructor copies zvp().
    if (!zvIsInitialised()) zvInitialise(nullptr, nullptr);
    ConfigDialog* dlg = new ConfigDialog(parent);
    if (dlg->DoExecute() == 1) dlg->Store();
}
