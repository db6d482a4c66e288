// The window of a device node: a section frame whose right pane is the
// device canvas, with the device menu, the tool bar and its four drop-down
// groups of new-element tools, the element clipboard commands, the solver
// defaults and device options dialogs, the material database choice, the
// real/symbolic switch and the status line that describes the element
// under the mouse or at the insert cursor.  Edits are command text on the
// node's command name (NODE.cdev...), so that each is logged.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICEFRAME_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICEFRAME_H

#include <string>
#include <vector>

#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/devicewindow/svtoolgroups.h"

class SVcomponent;
class SVDeviceCanvas;
class SVDeviceNode;
class SVDropDownWindow;
class SVelement;

// Menu and tool ids of the device frame beyond the section frame's.
enum {
    SVID_ZIDODOPTIONS = 12,
    SVID_DEVICEOPTIONS = 21,
    SVID_PASTEREF = 22,
    SVID_REALSYMBOLIC = 26,
    SVID_SELECTALL = 30,
    SVID_EXPORTGDS = 36,
    SVID_PREVIEW = 59,
    SVID_MATERBASE = 64,
    SVID_CUT = 121,
    SVID_COPY = 122,
    SVID_PASTE = 123,
    SVID_DELETE = 124
};

class SVDeviceFrame : public SVSectionFrame {
public:
    static zrClassInfo cinfo_SVDeviceFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVDeviceFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_SVDeviceFrame; }

    SVDeviceFrame(zrNodeView* view, wxWindow* parent);
    ~SVDeviceFrame() override;

    void OnRefreshView() override;
    void OnFrameCommand(int id) override;
    void LocateZ(double z, SVelement*& element, int& index, int& kind) override;
    RectT<double> GetBounds() override;
    SVelement* GetElement(int i) override;
    double GetZStart(int i) override;
    double GetLength(SVelement* element) override;
    // The XY field dialog for position z (-1: none chosen); OK computes
    // the cross-section by NODE.calcfieldprofile and shows it.
    void ShowXYProfile(double z) override;
    // The dialog's choices, shared by all device windows while the program
    // runs: field part, reference point (0 start, 1 end), offset (um).
    static int& XYFieldPart();
    static int& XYReferencePoint();
    static double& XYOffset();
    void OnPublish() override;
    void OnEvent(zrEvent& event, int tag) override;

    // ---- element edits (commands on NODE.cdev) ----
    void CutElements();
    void CopyElements();
    void DeleteElements();
    void PasteElements(bool asReference);
    void SelectAllElements();
    // A new element of tool or menu id 51 .. 85 in front of the selection
    // (or at the insert cursor); the selection is replaced.
    void NewElement(int id);

    // ---- dialogs ----
    void EditZidodOptions();
    bool EditDeviceOptions();
    void SetMaterialDatabase();

    // ---- status line ----
    void ShowSelectionStatus(bool flag);
    void ShowStatusAt(double z, bool flag);

    // An element menu's item (8000 + 100 * level + code).
    void PopupMenuCallback(int id);

    // ---- drop-down tool groups ----
    void ShowDropDown(int groupId);
    void OnDropDownSelect(int eventId);
    void OnDropDownHover(int toolId);
    // The open drop-down window and its tool bar (null when closed).
    wxFrame* getDropDownWindow() const;
    wxToolBar* getDropDownToolBar() const;
    void DropDownClosed(SVDropDownWindow* w);
    void CloseDropDown();

    SVDeviceCanvas* getCanvas() const { return canvas; }
    SVDeviceNode* getDeviceNode() const { return deviceNode; }
    SVcomponent* getComponent() const;
    SVDeviceToolGroups& getToolGroups() { return toolGroups; }

    // Preview settings of the layout preview window.
    int resolution = 300;
    double etchThreshold = 0.001;
    int autoRescale = 1;

private:
    void BuildToolBar();
    void ListenToElements();
    void OnToolDropDown(wxCommandEvent& e);

    SVDeviceNode* deviceNode = nullptr;
    SVDeviceCanvas* canvas = nullptr;
    SVDeviceToolGroups toolGroups;
    SVDropDownWindow* dropDown = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Makes the project-node view open this frame for device nodes.
void svRegisterDeviceFrames();

#endif
