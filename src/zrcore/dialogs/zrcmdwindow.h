// The options dialog of the command window (Options > "&Command-Line..."):
// the command and output log files, the behaviour on errors and in step-by-
// step mode, and the window's font and colours with a preview.  OK applies
// everything at once; Cancel changes nothing.
#ifndef ZRCORE_DIALOGS_ZRCMDWINDOW_H
#define ZRCORE_DIALOGS_ZRCMDWINDOW_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/colour.h>
#include <wx/font.h>

#include "zrcore/dialogs/ddialog.h"

class zrCommandWindow : public DDialog {
public:
    zrCommandWindow(wxWindow* parent, const char* resourceName);

    // Copies the controls into the command object's settings and the font
    // and colours into the application, and repaints the command window.
    void GetData() override;

    const wxFont& getFont() const { return mFont; }
    const wxColour& getBackground() const { return mBackground; }
    const wxColour& getForeground() const { return mForeground; }
    // What the choosers pick (the font and text colour, the background).
    void setFont(const wxFont& font, const wxColour& text);
    void setBackground(const wxColour& background);

    static void ShowPreview(zrCommandWindow& dialog);

private:
    wxFont mFont;
    wxColour mBackground;
    wxColour mForeground;
};

// Runs the dialog modally over the parent; the menu command's body.
void zrRunCommandLineOptions(wxWindow* parent);

ZRCORE_API_END
#endif
