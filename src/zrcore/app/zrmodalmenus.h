// Menus of windows that stay usable beside a modal dialog.  The toolkit
// drops every menu command of a frame while any modal dialog is open; the
// plot windows that a modal dialog opens (the mode plots of the inspect
// dialog, say) are meant to be worked while it waits, so their menu bars
// and pop-up menus deliver their commands themselves when the toolkit
// would drop them.
#ifndef ZRCORE_APP_ZRMODALMENUS_H
#define ZRCORE_APP_ZRMODALMENUS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxMenu;
class wxMenuBar;

// Every item of the menu and of its submenus sends its command even while a
// modal dialog runs (once per item, however often it is called).
void zrAnswerMenuBesideModal(wxMenu* menu);
void zrAnswerMenuBarBesideModal(wxMenuBar* bar);

ZRCORE_API_END
#endif
