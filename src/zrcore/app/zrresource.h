// Resources compiled into the deliverables: resource chapters (XRC text),
// bitmaps, icons and cursors (PNG data), looked up by (module, name).
//
// Every deliverable registers its embedded data under its own module handle.
// A lookup takes a module handle; null means the module the lookups
// currently read from (the main program's unless some code switched it).
#ifndef ZRCORE_APP_ZRRESOURCE_H
#define ZRCORE_APP_ZRRESOURCE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/string.h>

class wxNotebook;
class wxToolBar;
class wxWindow;
class wxPanel;
class wxDialog;
class wxXmlResource;

// Opaque module handle.
struct zrname__;

// The main program's module and the core library's module.
zrname__* zrMainProgramModule();
zrname__* zrCoreModule();

// The module that lookups with a null handle read from.
zrname__* zrGetResourceModule();
zrname__* zrSetResourceModule(zrname__* module);  // returns the previous one

// Registers one resource of a module (null: the current module).  The data
// is not copied and must outlive the process's use of it.  Names and types
// are compared without regard to case.  A second registration of the same
// (module, type, name) replaces the first.
void zrRegisterResource(zrname__* module, const char* type, const char* name, const void* data, size_t size);

// A copy of the resource's bytes with a terminating zero, allocated with
// new[] for the caller, who frees it with delete[]; null when there is none.
char* zrLoadUserResource(const wxString& name, const wxString& type, zrname__* module);

// Bitmaps are resources of type "PNG".  An invalid bitmap when there is none.
wxBitmap zrGetBitmap(const char* name, zrname__* module);
wxBitmap zrGetMaskedBitmap(const char* name, const wxColour* maskColour, zrname__* module);
wxBitmap zrGetMaskedBitmap(const char* name, zrname__* module);  // mask pure red
wxIcon zrGetIcon(const char* name, zrname__* module);            // 16 x 16
wxCursor zrGetCursor(const char* name, zrname__* module);        // hot spot (0, 0)

void zrAddTool(wxToolBar* bar, int id, const char* bitmapName, const char* tip, zrname__* module);
void zrAddTool(wxToolBar* bar, int id, const char* bitmapName, const wxColour* maskColour, const char* tip,
               zrname__* module);

// Keeps a window within the display's client area (moved, never resized).
void zrCheckWindowOnScreen(wxWindow* window);
// As zrCheckWindowOnScreen, against a given client area (dx, dy, dw, dh).
void zrFitWindowInArea(wxWindow* window, int dx, int dy, int dw, int dh);
// The style of a window of its own beside the main one (a node's window, a
// text editor frame): one floating above the main window would cover the
// project tree it came from, and one off the task bar could not be found
// behind it.
long zrOwnWindowStyle(long style);
// Keeps a top-level window within the display's client area: shrunk to it
// when larger, then moved onto it.
void zrKeepOnScreen(wxWindow* window);
// A window opened from a modal dialog (a plot, a section view) is closed
// by its close box and the window manager's close like any other: the
// toolkit otherwise ignores the close request of every frame while a modal
// dialog runs, and the window could not be got rid of.
void zrClosableOverModal(wxWindow* window);
// The size of a window's first opening (no size kept from an earlier one):
// its own and its content's size, grown to the given shares of the
// display's client area, within that area and on it.
void zrFitFirstSize(wxWindow* window, double shareOfWidth, double shareOfHeight);
// The least width at which a notebook shows every tab (none scrolled out of
// view): each tab's label, measured with the notebook's font, its image and
// the tab's padding, and the notebook's frame.
int zrNotebookTabsWidth(wxNotebook* book);
// Raises the notebook's least width to zrNotebookTabsWidth, so that a
// layout gives it the room for all of its tabs.
void zrFitNotebookTabs(wxNotebook* book);
// Client size of a small window holding a grid of tool buttons.
wxSize zrCalcDropDownWindowSize(int columns, int rows, int buttonWidth, int buttonHeight);

// The XRC resource object of the toolkit build: dialogs, panels and menus
// of every loaded chapter.
class wxXmlResourceStat {
public:
    static wxXmlResourceStat* Get();
    // Parses one chapter's XRC text; false (nothing added) when it is not
    // well-formed XRC.
    bool LoadFromString(const char* text, const char* chapterName);
    bool LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name);
    bool LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name);
    wxXmlResource* resource() const { return res; }

private:
    wxXmlResourceStat();
    wxXmlResource* res;
};

// Loads one resource chapter ("WXRDATA" or "XRCDATA"; both are XRC text)
// from a module: the text callback may rewrite the text before it is
// parsed.  False with a message box when the chapter is missing or does not
// parse; false without a message for another type.
bool zrLoadResourceChapter(const char* name, const char* type, void (*callback)(char*), zrname__* module);

// Registers the core library's embedded chapters and bitmaps (idempotent).
void zrRegisterCoreResources();

// Registers the image handlers the library's own windows read and write
// (PNG for the embedded bitmaps, PCX for the bitmap export), each once: a
// program that uses the library's windows without an application class of
// its own that registers them still has its tool bars and exports.
void zrAddImageHandlers();

ZRCORE_API_END
#endif
