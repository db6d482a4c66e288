/*
 * Edits the command window's settings and look in a dialog that holds its own copies of the font
 * and colours. The two choosers change those copies through the setters, which redraw the preview;
 * GetData is what hands them to the application. A file-level object registers the entry function
 * with the application during static initialization.
 */
#include "zrcore/dialogs/zrcmdwindow.h"

#include <cstring>

#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrcmdinput.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

// Shortens the string in place from its end: "run.log \t" becomes "run.log", and a string of
// blanks becomes empty. The pointer must not be null.
void StripTrailingBlanks(char* s)
{
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
}

void ChooseFont(const char*, DDialogB* b, void*)
{
    // The callback receives the base type, so the cast finds the options dialog; for another kind
    // of dialog it does nothing.
    zrCommandWindow* d = dynamic_cast<zrCommandWindow*>(b);
    if (!d) return;
    wxFontData data;
    data.SetInitialFont(d->getFont());
    data.SetColour(d->getForeground());
    wxFontDialog chooser(d, data);
    if (chooser.ShowModal() != wxID_OK) return;
    d->setFont(chooser.GetFontData().GetChosenFont(), chooser.GetFontData().GetColour());
}

void ChooseBackground(const char*, DDialogB* b, void*)
{
    zrCommandWindow* d = dynamic_cast<zrCommandWindow*>(b);
    if (!d) return;
    wxColourData data;
    data.SetColour(d->getBackground());
    wxColourDialog chooser(d, &data);
    // Cancelling leaves the dialog's colour and its preview as they were.
    if (chooser.ShowModal() != wxID_OK) return;
    d->setBackground(chooser.GetColourData().GetColour());
}

// The menu command of the application framework reaches the dialog here.
struct Registration {
    Registration() { zrApp::setCommandLineOptionsFn(zrRunCommandLineOptions); }
} registration;

}  // namespace

zrCommandWindow::zrCommandWindow(wxWindow* parent, const char* resourceName) : DDialog(parent, resourceName, 1)
{
    // Without an application the copies stay invalid, and the preview then keeps the control's own
    // look.
    if (zrApp* app = zrApp::getInstance()) {
        mFont = app->cmdFont;
        mBackground = app->cmdBgColour;
        mForeground = app->cmdFgColour;
    }
    zrCommandSettings& s = zrAppBase::getCommandObj().Settings();
    // Trimming comes before the fields are connected and alters the settings themselves.
    StripTrailingBlanks(s.commandLogFile);
    StripTrailingBlanks(s.outputLogFile);
    ShowPreview(*this);
    DConnect(ChooseFont, "ID_SELECTFONT", nullptr);
    DConnect(ChooseBackground, "ID_SELECTBG", nullptr);
    // sizeof gives the buffer's capacity only while the member is an array; for a pointer it would
    // give the pointer's size.
    DConnect(s.commandLogFile, "IDC_COMMANDLOGFILE", int(sizeof s.commandLogFile));
    DConnect(s.outputLogFile, "IDC_OUTPUTLOGFILE", int(sizeof s.outputLogFile));
    DConnect(s.pauseOnError, "IDC_PAUSEONERROR");
    DConnect(s.stopOnError, "IDC_STOPONERROR");
    DConnect(s.stepByStep, "IDC_STEPBYSTEP");
    Fit();
    Centre();
}

void zrCommandWindow::ShowPreview(zrCommandWindow& d)
{
    wxTextCtrl* p = dynamic_cast<wxTextCtrl*>(d.FindChild("ID_CMDWINPREVIEW"));
    if (!p) return;
    // ChangeValue sets the sample text without sending a text event.
    p->ChangeValue("help app.subnodes[1]");
    if (d.mBackground.IsOk()) p->SetBackgroundColour(d.mBackground);
    if (d.mForeground.IsOk()) p->SetForegroundColour(d.mForeground);
    if (d.mFont.IsOk()) p->SetFont(d.mFont);
    p->Refresh();
}

void zrCommandWindow::setFont(const wxFont& font, const wxColour& text)
{
    mFont = font;
    mForeground = text;
    ShowPreview(*this);
}

void zrCommandWindow::setBackground(const wxColour& background)
{
    mBackground = background;
    ShowPreview(*this);
}

void zrCommandWindow::GetData()
{
    // The base class transfers the connected fields first, so they are handled even when there is
    // no application to take the font and colours.
    DDialog::GetData();
    zrApp* app = zrApp::getInstance();
    if (!app) return;
    app->cmdFont = mFont;
    app->cmdBgColour = mBackground;
    app->cmdFgColour = mForeground;
    // The command window may not exist; the new look is then only stored in the application.
    if (ZrCommandInputCtrl* w = app->getCmdlineWindow()) {
        w->ApplyFont();
        w->Refresh();
    }
}

void zrRunCommandLineOptions(wxWindow* parent)
{
    zrCommandWindow* d = new zrCommandWindow(parent, "IDD_CMDLINEOPTIONS");
    d->DoExecute();
}
