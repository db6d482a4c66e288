/*
 * Owns the state that all charts share: two palettes, the stock brushes, two cursors, the error
 * record and the parent window for messages. zvInitialise builds it once, the small accessors lend
 * out pointers and references to it, and CloseDown frees it and permits a new start. A resource
 * module has to be set before the first zvInitialise, because the menu and dialog chapters are
 * loaded from it there. Borrowed pointers must not be kept beyond the clean-up.
 */
#include "zrcore/zentavis/zventavis.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/detail/zvtextstate.h"
#include "zrcore/zentavis/zvdefaults.h"

int zvErrorRaised = 0;
int zvAxisSubTicks = 0;

namespace {

bool initialised = false;
std::string dataFolder;
Error* errorRecord = nullptr;
// True only while errorRecord was allocated here; a record supplied by the caller is never
// deleted.
bool ownsErrorRecord = false;
wxWindow* messageParent = nullptr;
zrname__* resourceModule = nullptr;

wxColour* colourPalette = nullptr;
wxColour* monoPalette = nullptr;
bool monoCurrent = false;
// First index 0 is the colour set and 1 the monochrome set. Raw pointers are used, so no brush
// exists before zvInitialise and none is destroyed automatically at exit.
wxBrush* stock[2][ZV_STOCK_FILLS] = {};
wxBrush* transparentBrush = nullptr;
wxCursor* arrowCursor = nullptr;
wxCursor* crossCursor = nullptr;

const unsigned char paletteRGB[ZV_PALETTE_SIZE][3] = {
    {255, 255, 255}, {0, 0, 0},       {0, 0, 255},     {0, 128, 0},     {255, 0, 0},     {0, 128, 128},
    {128, 0, 128},   {255, 255, 0},   {192, 192, 192}, {128, 128, 128}, {255, 128, 128}, {125, 0, 0},
    {0, 80, 0},      {0, 0, 128},     {0, 255, 255},   {255, 0, 255},   {255, 255, 128}, {255, 128, 160},
    {128, 255, 128}, {128, 160, 255}, {192, 255, 255}, {224, 192, 255}, {255, 255, 192}, {255, 192, 208},
    {192, 255, 192}, {192, 208, 255}};

// Runs parallel to paletteRGB: name n belongs to colour n, so both tables must be changed
// together.
const char* const colourNames[ZV_PALETTE_SIZE] = {
    "White",       "Black",         "Blue",         "Green",     "Red",         "Cyan",       "Magenta",
    "Yellow",      "Light Gray",    "Dark Gray",    "Brown",     "Dark Red",    "Dark Green", "Dark Blue",
    "Light Cyan",  "Light Magenta", "Light Yellow", "Light Red", "Light Green", "Light Blue", "Pale Cyan",
    "Pale Magenta", "Pale Yellow",  "Pale Red",     "Pale Green", "Pale Blue"};

// Monochrome stand-ins for light grey, dark grey and blue: 8 x 8 one-bit
// patterns, one byte per row from the top.
const unsigned char stipples[3][8] = {{0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF},
                                      {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
                                      {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}};

// A stipple brush: set bits are white, clear bits black (the toolkit's
// bitmap-from-bits order: bit 0 of a byte is the leftmost pixel).
wxBrush* StippleBrush(const unsigned char rows[8])
{
    wxImage img(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Bit x of the row byte decides pixel x; a row of 0x01 would give one white pixel at
            // the left and seven black ones.
            const unsigned char v = (rows[y] >> x) & 1 ? 255 : 0;
            img.SetRGB(x, y, v, v, v);
        }
    wxBrush* b = new wxBrush(*wxWHITE);
    b->SetStipple(wxBitmap(img));
    return b;
}

// Frees the old brushes and makes both sets again. It reads the palettes without a null check, so
// they must be allocated and filled first. Any brush pointer obtained earlier through zvStockFill
// is dead afterwards.
void BuildFills()
{
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < ZV_STOCK_FILLS; ++s) {
            delete stock[m][s];
            stock[m][s] = nullptr;
        }
    const wxColour* pal = monoCurrent ? monoPalette : colourPalette;
    stock[0][0] = new wxBrush(pal[0], wxBRUSHSTYLE_TRANSPARENT);
    stock[0][1] = new wxBrush(pal[0], wxBRUSHSTYLE_SOLID);
    stock[0][2] = new wxBrush(pal[8], wxBRUSHSTYLE_SOLID);
    stock[0][3] = new wxBrush(pal[9], wxBRUSHSTYLE_SOLID);
    stock[0][4] = new wxBrush(pal[2], wxBRUSHSTYLE_SOLID);
    // Slot 5 takes its colour from the colour palette even when the monochrome one is current,
    // unlike slots 0 to 4.
    stock[0][5] = new wxBrush(colourPalette[0], wxBRUSHSTYLE_SOLID);
    stock[1][0] = new wxBrush(*wxWHITE, wxBRUSHSTYLE_TRANSPARENT);
    stock[1][1] = new wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID);
    for (int k = 0; k < 3; ++k) stock[1][2 + k] = StippleBrush(stipples[k]);
    stock[1][5] = new wxBrush(monoPalette[0], wxBRUSHSTYLE_SOLID);
}

// Loads from the module given to zvSetResourceModule, or from the core module when none is set.
// The core resources are registered first on every call.
void LoadChapter(const char* name)
{
    zrRegisterCoreResources();
    // The chart menus and dialogs are not optional: without them no chart
    // window can be built, so the program stops here.
    if (!zrLoadResourceChapter(name, "WXRDATA", nullptr, resourceModule ? resourceModule : zrCoreModule()))
        std::exit(1);
}

// Always yields a usable colour. Without a palette it is a static black; an index outside the
// table, such as -1, is replaced by 1, which is black in both palettes.
const wxColour& Checked(const wxColour* pal, int n)
{
    static const wxColour black(0, 0, 0);
    if (!pal) return black;
    if (n < 0 || n >= ZV_PALETTE_SIZE) n = 1;
    return pal[n];
}

}  // namespace

// May be called again while the library is running: the folder, the font table and the error
// record are renewed each time, and the rest is built only once. A null error makes the library
// allocate a record of its own.
void zvInitialise(const char* folder, Error* error)
{
    dataFolder = folder ? folder : "";
    zvBuildFontTable();
    if (ownsErrorRecord) delete errorRecord;
    ownsErrorRecord = error == nullptr;
    errorRecord = error ? error : new Error;
    if (initialised) return;
    zrAddImageHandlers();

    // The new palettes first: a failed allocation leaves the old ones.
    wxColour* colours = new wxColour[ZV_PALETTE_SIZE];
    wxColour* monos = new wxColour[ZV_PALETTE_SIZE];
    delete[] colourPalette;
    delete[] monoPalette;
    colourPalette = colours;
    monoPalette = monos;
    for (int i = 0; i < ZV_PALETTE_SIZE; ++i) {
        colourPalette[i] = wxColour(paletteRGB[i][0], paletteRGB[i][1], paletteRGB[i][2]);
        // Only entries 0 and 8 turn white; every other colour, even a pale one, becomes black.
        monoPalette[i] = (i == 0 || i == 8) ? wxColour(255, 255, 255) : wxColour(0, 0, 0);
    }
    LoadChapter("zvwmwxr");
    // The drawing print and export dialogs load this chapter on demand, so
    // it may be there already: a second copy would double every node.
    if (!wxXmlResourceStat::Get()->resource()->GetResourceNode("IDD_ZVEXPORT")) LoadChapter("zvwbwxr");
    initialised = true;
    monoCurrent = false;
    // Each new one first: a failed allocation leaves the old ones in place.
    wxBrush* brush = new wxBrush(*wxWHITE, wxBRUSHSTYLE_TRANSPARENT);
    delete transparentBrush;
    transparentBrush = brush;
    wxCursor* arrow = new wxCursor(wxCURSOR_ARROW);
    delete arrowCursor;
    arrowCursor = arrow;
    wxCursor* cross = new wxCursor(wxCURSOR_CROSS);
    delete crossCursor;
    crossCursor = cross;
    // Comes after the palettes are filled and monoCurrent is cleared, so the first set of brushes
    // is made from the colour palette.
    BuildFills();
    zvAxisSubTicks = 1;
}

// The settings are read on every call, even when the library is already running and the second
// step returns early.
void zvInitialise(wxConfigBase& config, const char* group, const char* folder, Error* error)
{
    zvReadOptions(config, group);
    zvInitialise(folder, error);
}

// Each pointer is set to null after its delete, so a second call does no harm and the accessors
// return null, or black for colours. The data folder, message parent and resource module are left
// as they are.
void zvCleanUp()
{
    delete[] colourPalette;
    colourPalette = nullptr;
    delete[] monoPalette;
    monoPalette = nullptr;
    delete transparentBrush;
    transparentBrush = nullptr;
    delete arrowCursor;
    arrowCursor = nullptr;
    delete crossCursor;
    crossCursor = nullptr;
    if (ownsErrorRecord) delete errorRecord;
    errorRecord = nullptr;
    ownsErrorRecord = false;
    for (auto& set : stock)
        for (wxBrush*& b : set) {
            delete b;
            b = nullptr;
        }
    zvClearFontTable();
}

void zvZentavis::CloseDown()
{
    if (initialised) {
        for (auto& set : stock)
            for (wxBrush*& b : set) {
                delete b;
                b = nullptr;
            }
        // Clearing the flag is what lets a later zvInitialise build everything again; zvCleanUp
        // does not touch it. The brushes freed above are null by then, so its own loop over them
        // does nothing.
        initialised = false;
    }
    zvCleanUp();
}

void Zentavis::CloseDown() { zvZentavis::CloseDown(); }

bool zvIsInitialised() { return initialised; }
const char* zvDataFolder() { return dataFolder.c_str(); }
Error* zvGetErrorRecord() { return errorRecord; }

const wxColour& zvPaletteColour(int n) { return Checked(monoCurrent ? monoPalette : colourPalette, n); }
const wxColour& zvColourPaletteColour(int n) { return Checked(colourPalette, n); }
const wxColour& zvMonoPaletteColour(int n) { return Checked(monoPalette, n); }
// Switches only what zvPaletteColour returns; the stock brushes are not rebuilt. The first
// zvInitialise resets the choice to colour.
void zvUseMonoPalette(bool mono) { monoCurrent = mono; }
bool zvMonoPaletteInUse() { return monoCurrent; }
const char* const* zvColourNames() { return colourNames; }

// Returns null for a slot out of range and also before the brushes are built. The brush stays
// owned by this library, so the caller must not delete it.
const wxBrush* zvStockFill(bool mono, int slot)
{
    if (slot < 0 || slot >= ZV_STOCK_FILLS) return nullptr;
    return stock[mono ? 1 : 0][slot];
}
const wxBrush* zvTransparentBrush() { return transparentBrush; }
const wxCursor* zvArrowCursor() { return arrowCursor; }
const wxCursor* zvCrossCursor() { return crossCursor; }

void zvError(const char* text, wxWindow* parent)
{
    zrMessageBox(wxString::FromUTF8(text ? text : ""), "Zentavis Error", wxOK | wxICON_EXCLAMATION, parent);
    // Set once the message box has been closed. Nothing here sets it back to zero, so code that
    // tests it must clear it beforehand.
    zvErrorRaised = 1;
}

void zvCodeError(const char* text) { zvError(text, messageParent); }

wxWindow* zvGetMessageParent() { return messageParent; }
void zvSetMessageParent(wxWindow* parent) { messageParent = parent; }

// Returns 0 on a match and then leaves the buffer untouched; otherwise it returns 1 with a message
// in the buffer, which must hold 64 bytes. The fixed text takes 42 characters, leaving 21 for the
// two numbers and one for the closing zero.
int zvCheckVersion(char* buffer, int expected)
{
    if (expected == ZV_INTERFACE_VERSION) return 0;
    std::snprintf(buffer, 64, "The file %s is version %d, expected %d\n", "ZID32.DLL", int(ZV_INTERFACE_VERSION),
                  expected);
    return 1;
}

// Returns the previous module so that a caller can put it back; null selects the core module
// again.
zrname__* zvSetResourceModule(zrname__* module)
{
    zrname__* old = resourceModule;
    resourceModule = module;
    return old;
}
