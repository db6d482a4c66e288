// The pieces the device and waveguide scanner windows share: the panel's
// bindings to the node's published values, the layout of the panel over
// the progress canvas, the mode-dependent labels and the check of the name
// of an intermediate node before it goes into a command text.
#ifndef TESSOLAN_WINDOWS_SCANNER_SCANFRAMEPARTS_H
#define TESSOLAN_WINDOWS_SCANNER_SCANFRAMEPARTS_H

#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "zrcore/base/zrstring.h"

class CMPanel;
class DDialogB;
class ZRCommandBase;
class wxSize;
class wxWindow;
class zrClassInfo;
class zrProjectNode;
class zvCanvas;

// The panel's values by their live storage, with their member names.
using ScanPanelValues = std::vector<std::pair<void*, std::string>>;

// One panel control and the member of the node it edits (format for a
// number, or none).
struct ScanPanelBinding {
    const char* control;
    const char* value;
    const char* format;
};

ZRCommandBase* ScanCommands();
void RunScanCommand(const std::string& text);
void EnableScanControl(DDialogB& d, const char* name, bool on);

// Connects every binding to "cmd.value" and records the live storage of
// those the command object publishes; a value it does not publish leaves
// no error behind.
void ConnectScanPanel(CMPanel& panel, const std::string& cmd, const ScanPanelBinding* bindings, size_t count,
                      ScanPanelValues& values);
template <size_t N>
void ConnectScanPanel(CMPanel& panel, const std::string& cmd, const ScanPanelBinding (&bindings)[N],
                      ScanPanelValues& values)
{
    ConnectScanPanel(panel, cmd, bindings, N, values);
}

// "cmd.member" of a live value, or "" when the value is none of them.
ZRString ScanValuePath(const ScanPanelValues& values, const std::string& cmd, void* live);

// Sets the panel up, fits it and makes the progress canvas below it.
zvCanvas* MakeScanCanvas(wxWindow* frame, CMPanel& panel);
// The panel across the top of the client area, the canvas in the rest.
void LayoutScanFrame(const wxSize& client, CMPanel& panel, zvCanvas& canvas);
// The axis labels of a two-item scan or of a parameter scan.
void SetScanModeLabels(DDialogB& panel, bool param);

// Picks the start or end item of scanner node with the node selector,
// among the nodes of kind beside it, and assigns its path through the
// command assignment ("cmd.member="); the panel shows the node's values
// first.
void ChooseScanItem(CMPanel& panel, zrProjectNode* node, const char* title, const ZRString& current,
                    zrClassInfo* kind, const std::string& assignment);
// Opens the window of a start or end item found without an error.
void ShowScanItem(zrProjectNode* item);

// Whether name may become a new node under parent: a valid node name
// (else an error is set) and, when a node of that name is there, the user
// agrees to overwrite it.
bool AcceptIntermediateName(const std::string& name, zrProjectNode* parent, wxWindow* owner);
// The refusal line of a dialog whose text field IDC_NAME names the node an
// intermediate scan step becomes: empty when the typed text is a valid node
// name, so that OK with no name (or one no node can have) keeps the dialog
// open instead of closing it and making nothing.
wxString IntermediateNameRefusal(DDialogB& dialog);

#endif
