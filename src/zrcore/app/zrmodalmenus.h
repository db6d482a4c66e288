// Windows that stay usable beside a modal dialog.  The toolkit drops every
// menu command of a frame while any modal dialog is open, and the dialog's
// input grab holds every window of its window group; the plot windows that
// a modal dialog opens (the mode plots of the inspect dialog, say) are
// meant to be worked while it waits, so their menu bars and pop-up menus
// deliver their commands themselves when the toolkit would drop them, and
// the windows take input in a window group of their own.
#ifndef ZRCORE_APP_ZRMODALMENUS_H
#define ZRCORE_APP_ZRMODALMENUS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxMenu;
class wxMenuBar;
class wxTopLevelWindow;

// Every item of the menu and of its submenus sends its command even while a
// modal dialog runs (once per item, however often it is called).
void zrAnswerMenuBesideModal(wxMenu* menu);
void zrAnswerMenuBarBesideModal(wxMenuBar* bar);

// The window takes input while a modal dialog runs, as a separate
// program's window would: it is put into a window group of its own (a
// modal dialog's grab holds only inside its own group) and its menu bar
// answers.  It keeps that group for as long as it lives: the toolkit moves
// a window back into the group of the window it floats on, and grabs the
// input for it there, when a scroll bar of it is realized under a modal
// dialog, which would leave the dialog and every other window of its group
// without input for good; the window is then given its own group again
// before the next input arrives.  Calling it again for the same window
// changes nothing.
void zrTakeInputBesideModal(wxTopLevelWindow* window);

ZRCORE_API_END
#endif
