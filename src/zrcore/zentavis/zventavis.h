// Start-up and shut-down of the charting library, its palettes and stock
// fills, its error box and its interface version.
#ifndef ZRCORE_ZENTAVIS_ZVENTAVIS_H
#define ZRCORE_ZENTAVIS_ZVENTAVIS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/brush.h>
#include <wx/colour.h>

#include "zrcore/zentavis/zvcolour.h"

class Error;
class wxConfigBase;
class wxCursor;
class wxWindow;
struct zrname__;

// Starts the library (palettes, fills, cursors, stroke fonts, its resource
// chapters).  Only the first call after start-up or a shut-down builds;
// every call replaces the data folder and the error record (none: one of
// the library's own).  A missing or broken resource chapter ends the
// program with status 1 after its message box.
void zvInitialise(const char* folder, Error* error);
// Reads the chart defaults from `group` first.
void zvInitialise(wxConfigBase& config, const char* group, const char* folder, Error* error);
void zvCleanUp();

// zvZentavis::CloseDown() closes the library at program exit; the class
// is a chart window (zvwindows.h).
class zvZentavis;
class Zentavis;

bool zvIsInitialised();
const char* zvDataFolder();
Error* zvGetErrorRecord();

// The palettes: 26 colours each; the current one is what palette numbers
// index.
enum { ZV_PALETTE_SIZE = 26, ZV_STOCK_FILLS = 6 };
const wxColour& zvPaletteColour(int n);  // of the current palette; out of range: colour 1
const wxColour& zvColourPaletteColour(int n);
const wxColour& zvMonoPaletteColour(int n);
void zvUseMonoPalette(bool mono);
bool zvMonoPaletteInUse();
const char* const* zvColourNames();  // 26 names, "White" .. "Pale Blue"
// Stock fill 0..5 of the colour or monochrome set (null before start-up).
const wxBrush* zvStockFill(bool mono, int slot);
const wxBrush* zvTransparentBrush();
const wxCursor* zvArrowCursor();
const wxCursor* zvCrossCursor();
extern int zvAxisSubTicks;

// Error box and flag.  The box goes through the framework's message-box
// seam; the flag stays set until the next plot starts.
extern int zvErrorRaised;
void zvError(const char* text, wxWindow* parent);
// Parent of the library's own code-error boxes (the last chart frame).
wxWindow* zvGetMessageParent();
void zvSetMessageParent(wxWindow* parent);
// A code-error box of the library: caption, buttons and icon of zvError.
void zvCodeError(const char* text);

enum { ZV_INTERFACE_VERSION = 104 };
// 0 when `expected` is the library's version; otherwise 1 and the reason
// in `buffer` (at least 64 bytes).
int zvCheckVersion(char* buffer, int expected);

// The module the resource chapters are loaded from (the core library's
// unless a test points elsewhere); returns the previous one.
zrname__* zvSetResourceModule(zrname__* module);

ZRCORE_API_END

#include "zrcore/zentavis/zvwindows.h"
#endif
