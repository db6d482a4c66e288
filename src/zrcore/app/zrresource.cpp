/*
 * Serves images and dialog layouts from memory blocks registered under a module, a type and a
 * name, and fits windows to the screen. A lookup goes through Find, which first makes sure the
 * core resources are registered and then searches the current module alone. Functions with a
 * module argument switch that current module for the length of the call. Layout chapters are
 * parsed into one shared XML resource object, from which panels and dialogs are loaded afterwards.
 * The window helpers work on the client area of the display that holds the window, or of the first
 * display when none does.
 */
#include "zrcore/app/zrresource.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/imaglist.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/sstream.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/object/zrstartup.h"

namespace {

// Refers to the registered bytes without copying them, so they must stay valid as long as lookups
// can happen.
struct Blob {
    const void* data;
    size_t size;
};

// Folds ASCII letters only, independent of the locale; null gives an empty string.
std::string Lower(const char* s)
{
    std::string out(s ? s : "");
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

using Key = std::tuple<zrname__*, std::string, std::string>;

std::map<Key, Blob>& Registry()
{
    // Built on first use, so registrations made by static initialisers elsewhere find it ready.
    static std::map<Key, Blob> registry;
    return registry;
}

// Only the addresses of these two tags matter: they are distinct values that serve as module
// handles and are never read through.
char mainModuleTag;
char coreModuleTag;
zrname__* currentModule = reinterpret_cast<zrname__*>(&mainModuleTag);

// Switches the current module for one lookup and back, also when the
// lookup throws.
class ModuleSwitch {
public:
    // Null keeps the current module, unlike zrSetResourceModule, where null selects the main
    // program.
    explicit ModuleSwitch(zrname__* module) : saved(currentModule)
    {
        if (module) currentModule = module;
    }
    ~ModuleSwitch() { currentModule = saved; }
    ModuleSwitch(const ModuleSwitch&) = delete;
    ModuleSwitch& operator=(const ModuleSwitch&) = delete;

private:
    zrname__* saved;
};

// There is no fallback to another module: a core resource is found only while the core module is
// current. The pointer stays valid as the map grows, since map nodes do not move.
const Blob* Find(const char* type, const char* name)
{
    zrRegisterCoreResources();
    auto& reg = Registry();
    auto it = reg.find(Key(currentModule, Lower(type), Lower(name)));
    return it == reg.end() ? nullptr : &it->second;
}

// A missing resource and undecodable data both give an invalid image, so callers need one IsOk
// test. The caller switches the module beforehand.
wxImage LoadImage(const char* name)
{
    const Blob* blob = Find("PNG", name);
    if (!blob) return wxImage();
    zrAddImageHandlers();
    wxMemoryInputStream in(blob->data, blob->size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

}  // namespace

// The tests make repeated calls harmless, so LoadImage can call this before each decode. wxImage
// owns the handlers it is given.
void zrAddImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PCX)) wxImage::AddHandler(new wxPCXHandler);
}

zrname__* zrMainProgramModule() { return reinterpret_cast<zrname__*>(&mainModuleTag); }
zrname__* zrCoreModule() { return reinterpret_cast<zrname__*>(&coreModuleTag); }

zrname__* zrGetResourceModule() { return currentModule; }

// Returns the previous module so that the caller can put it back.
zrname__* zrSetResourceModule(zrname__* module)
{
    zrname__* old = currentModule;
    currentModule = module ? module : zrMainProgramModule();
    return old;
}

// Type and name ignore case, so "PNG"/"Open" and "png"/"OPEN" are one entry, and a later
// registration replaces the earlier one. A null module means the current one.
void zrRegisterResource(zrname__* module, const char* type, const char* name, const void* data, size_t size)
{
    Registry()[Key(module ? module : currentModule, Lower(type), Lower(name))] = Blob{data, size};
}

// The caller owns the copy and frees it with delete[]. A zero is added so that text can be used as
// a C string: 5 bytes of data give a 6 byte buffer. An empty resource gives an empty string, a
// missing one null.
char* zrLoadUserResource(const wxString& name, const wxString& type, zrname__* module)
{
    ModuleSwitch sw(module);
    const Blob* blob = Find(type.utf8_str(), name.utf8_str());
    if (!blob) return nullptr;
    char* out = new char[blob->size + 1];
    if (blob->size) std::memcpy(out, blob->data, blob->size);
    out[blob->size] = 0;
    return out;
}

wxBitmap zrGetBitmap(const char* name, zrname__* module)
{
    ModuleSwitch sw(module);
    wxImage image = LoadImage(name);
    if (!image.IsOk()) return wxBitmap();
    return wxBitmap(image);
}

wxBitmap zrGetMaskedBitmap(const char* name, const wxColour* maskColour, zrname__* module)
{
    wxBitmap bitmap = zrGetBitmap(name, module);
    // The bitmap takes ownership of the mask. Without a mask colour it stays unmasked.
    if (bitmap.IsOk() && maskColour) bitmap.SetMask(new wxMask(bitmap, *maskColour));
    return bitmap;
}

wxBitmap zrGetMaskedBitmap(const char* name, zrname__* module)
{
    const wxColour red(255, 0, 0);
    return zrGetMaskedBitmap(name, &red, module);
}

wxIcon zrGetIcon(const char* name, zrname__* module)
{
    ModuleSwitch sw(module);
    wxImage image = LoadImage(name);
    wxIcon icon;
    if (!image.IsOk()) return icon;
    // Other sizes are scaled to 16 by 16 without keeping proportions: a 32 by 16 image is squeezed
    // to half its width.
    if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

wxCursor zrGetCursor(const char* name, zrname__* module)
{
    ModuleSwitch sw(module);
    wxImage image = LoadImage(name);
    if (!image.IsOk()) return wxCursor();
    // Puts the hot spot at the top left corner.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
}

// The tip serves as both the short and the long help. A missing bitmap does not stop the tool from
// being added.
void zrAddTool(wxToolBar* bar, int id, const char* bitmapName, const wxColour* maskColour, const char* tip,
               zrname__* module)
{
    if (!bar) return;
    wxBitmap bitmap = zrGetMaskedBitmap(bitmapName, maskColour, module);
    const wxString help = wxString::FromUTF8(tip ? tip : "");
    bar->AddTool(id, wxEmptyString, bitmap, wxNullBitmap, wxITEM_NORMAL, help, help, nullptr);
}

void zrAddTool(wxToolBar* bar, int id, const char* bitmapName, const char* tip, zrname__* module)
{
    const wxColour red(255, 0, 0);
    zrAddTool(bar, id, bitmapName, &red, tip, module);
}

// Moves but never resizes. With an area from 0 to 1000, a window 300 wide at x 900 would end at
// 1200 and is moved to 700.
void zrFitWindowInArea(wxWindow* window, int dx, int dy, int dw, int dh)
{
    if (!window) return;
    const wxPoint p = window->GetPosition();
    const wxSize s = window->GetSize();
    int x = p.x, y = p.y;
    if (p.x + s.x > dx + dw) x = dx + dw - s.x;
    if (p.y + s.y > dy + dh) y = dy + dh - s.y;
    if (p.x < dx) x = dx;
    if (p.y < dy) y = dy;
    if (x != p.x || y != p.y) window->Move(x, y);
}

// Without these two flags a frame can go behind its parent and may have its own taskbar entry.
long zrOwnWindowStyle(long style) { return style & ~long(wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR); }

void zrCheckWindowOnScreen(wxWindow* window)
{
    if (!window) return;
    int n = wxDisplay::GetFromWindow(window);
    wxDisplay display(n == wxNOT_FOUND ? 0u : static_cast<unsigned>(n));
    const wxRect area = display.GetClientArea();
    zrFitWindowInArea(window, area.x, area.y, area.width, area.height);
}

namespace {
wxRect DisplayAreaOf(wxWindow* window)
{
    const int n = wxDisplay::GetFromWindow(window);
    wxDisplay display(n == wxNOT_FOUND ? 0u : static_cast<unsigned>(n));
    return display.GetClientArea();
}
}  // namespace

void zrKeepOnScreen(wxWindow* window)
{
    if (!window) return;
    const wxRect area = DisplayAreaOf(window);
    const wxSize s = window->GetSize();
    // Shrunk before it is moved: zrFitWindowInArea can bring both edges inside only when the
    // window is no larger than the area.
    const wxSize fit(std::min(s.x, area.width), std::min(s.y, area.height));
    if (fit != s) window->SetSize(fit);
    zrFitWindowInArea(window, area.x, area.y, area.width, area.height);
}

void zrClosableOverModal(wxWindow* window)
{
    // Added to the extra styles already set, so none of those is lost.
    if (window && window->IsTopLevel()) window->SetExtraStyle(window->GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
}

// Takes the largest of the present size, the best size and the given share of the display,
// separately for width and height. On a 2000 by 1000 area with shares 0.45 and 0.55, a window that
// needs 1000 by 300 becomes 1000 by 550.
void zrFitFirstSize(wxWindow* window, double shareOfWidth, double shareOfHeight)
{
    if (!window) return;
    const wxRect area = DisplayAreaOf(window);
    wxSize s = window->GetSize();
    // measured afresh: the content may have grown since it was last asked
    window->InvalidateBestSize();
    s.IncTo(window->GetBestSize());
    // A frame's tool bar shows every tool: the frame is at least as wide.
    if (auto* frame = wxDynamicCast(window, wxFrame)) {
        if (wxToolBar* bar = frame->GetToolBar()) {
            // measured afresh: tools added after the bar was first laid out
            bar->InvalidateBestSize();
            // (the frame's border may not be known before it is mapped)
            const int border = std::max(8, frame->GetSize().x - frame->GetClientSize().x);
            // The zero height leaves the height as it is; the bar only widens the frame.
            s.IncTo(wxSize(bar->GetBestSize().x + border, 0));
        }
    }
    s.IncTo(wxSize(int(area.width * shareOfWidth), int(area.height * shareOfHeight)));
    window->SetSize(s);
    // The size found above may exceed the display, so it is cut back and placed here.
    zrKeepOnScreen(window);
}

// Two tabs with texts 60 and 40 pixels wide and no images give 24 + 96 + 76 = 196. An empty
// notebook gives 0.
int zrNotebookTabsWidth(wxNotebook* book)
{
    if (!book || book->GetPageCount() == 0) return 0;
    wxClientDC dc(book);
    dc.SetFont(book->GetFont());
    // A tab's padding and the space between tabs (32 pixels in the
    // desktop's theme), and the frame at either end of the row.
    const int padding = 36, frame = 24;
    int width = frame;
    wxImageList* images = book->GetImageList();
    for (size_t p = 0; p < book->GetPageCount(); ++p) {
        // The mnemonic marker is removed because it is not drawn and would make the tab look
        // wider.
        int tab = dc.GetTextExtent(wxControl::RemoveMnemonics(book->GetPageText(p))).x + padding;
        const int image = book->GetPageImage(p);
        int iw = 0, ih = 0;
        if (images && image >= 0 && images->GetSize(image, iw, ih)) tab += iw + 6;
        width += tab;
    }
    return width;
}

void zrFitNotebookTabs(wxNotebook* book)
{
    if (!book) return;
    const int width = zrNotebookTabsWidth(book);
    const wxSize least = book->GetMinSize();
    // The minimum width is only raised, and the minimum height is kept.
    if (least.x < width) book->SetMinSize(wxSize(width, least.y));
}

// Each button takes 7 extra pixels across and 6 down: 4 columns and 2 rows of 16 by 15 buttons
// give 92 by 42.
wxSize zrCalcDropDownWindowSize(int columns, int rows, int buttonWidth, int buttonHeight)
{
    return wxSize(columns * (buttonWidth + 7), rows * (buttonHeight + 6));
}

// The handlers have to be in place before a layout is loaded, as they create the controls.
wxXmlResourceStat::wxXmlResourceStat() : res(new wxXmlResource(wxXRC_USE_LOCALE)) { res->InitAllHandlers(); }

wxXmlResourceStat* wxXmlResourceStat::Get()
{
    static wxXmlResourceStat* instance = new wxXmlResourceStat();  // lives to process end
    return instance;
}

bool wxXmlResourceStat::LoadFromString(const char* text, const char* chapterName)
{
    if (!text) return false;
    wxStringInputStream in(wxString::FromUTF8(text));
    std::unique_ptr<wxXmlDocument> doc(new wxXmlDocument());
    {
        wxLogNull quiet;  // a broken chapter is reported by the caller
        // Text that is not XML, or whose root is not "resource", is refused before it reaches the
        // shared object.
        if (!doc->Load(in, "UTF-8") || !doc->GetRoot() || doc->GetRoot()->GetName() != "resource") return false;
    }
    // release hands the document over, since LoadDocument takes ownership of it.
    return res->LoadDocument(doc.release(), wxString::FromUTF8(chapterName ? chapterName : ""));
}

// Fills a panel object the caller has already constructed. Log messages are muted, so the result
// is the only sign of failure.
bool wxXmlResourceStat::LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name)
{
    wxLogNull quiet;
    return res->LoadPanel(panel, parent, name);
}

bool wxXmlResourceStat::LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name)
{
    wxLogNull quiet;
    return res->LoadDialog(dialog, parent, name);
}

// True only when a layout chapter was parsed into the shared object. A chapter of another type
// goes to the callback alone and gives false without a message.
bool zrLoadResourceChapter(const char* name, const char* type, void (*callback)(char*), zrname__* module)
{
    std::unique_ptr<char[]> text(zrLoadUserResource(wxString::FromUTF8(name), wxString::FromUTF8(type), module));
    if (!text) {
        zrMessageBox(wxString::Format("Failed to find resource chapter %s", wxString::FromUTF8(name)),
                     wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
        return false;
    }
    // The callback sees the text before it is parsed and may change it in place. The buffer is
    // freed on return, so the pointer must not be kept.
    if (callback) callback(text.get());
    const std::string t = type ? type : "";
    if (t != "WXRDATA" && t != "XRCDATA") return false;
    if (wxXmlResourceStat::Get()->LoadFromString(text.get(), name)) return true;
    zrMessageBox(wxString::Format("Resource parse error in chapter %s", wxString::FromUTF8(name)),
                 wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
    return false;
}

void zrRegisterEmbeddedCoreResources(zrname__* module);  // generated

// Find calls this on each lookup and call_once lets one registration through. The registering
// function must not look up a resource itself, as that would enter call_once again from within.
void zrRegisterCoreResources()
{
    static std::once_flag once;
    std::call_once(once, [] { zrRegisterEmbeddedCoreResources(zrCoreModule()); });
}
