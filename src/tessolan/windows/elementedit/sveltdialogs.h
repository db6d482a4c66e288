// The edit dialog of each element kind of a device (command-bound dialogs
// whose controls edit the element's published values), the port list of an
// I/O section and the property editor of one port, the controls of the lens
// and taper dialogs, and the question of a position along an element.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVELTDIALOGS_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVELTDIALOGS_H

#include <string>

#include "tessolan/shell/cmdialog.h"

class SVcomponent;
class SVDeviceCanvas;
class SVelement;
class SVioPort;
class SVioSection;
class wxListBox;
class wxWindow;
class zrNameSpace;

// The dialog of the element's exact kind; OK sends the changed values as
// assignments on path and raises the element's change event.  Kinds
// without a dialog: "cannot edit this type ...".
void EditElementProperties(SVelement* element, const std::string& path, wxWindow* parent, zrNameSpace* nameSpace,
                           SVcomponent* component);

// The resource, title and size of the dialog of an element's exact kind
// (empty resource: none).
struct SVElementDialogInfo {
    const char* resource = "";
    const char* title = "";
    int width = 0, height = 0;
};
SVElementDialogInfo ElementDialogInfo(const SVelement* element);

// A position along the element the canvas shows at z (um from its left
// end); -1 when cancelled or outside the element (then with "offset pos
// must be >=0 and <= %.14g\n" pending).
double ChooseElementPosition(SVDeviceCanvas* canvas, double z);
// The side (0 left end, 1 right end) and offset the question keeps.
int& ChoosePositionSide();
double& ChoosePositionOffset();

// "I/O Port": position, width and modes of a port; the measured tilt and
// curvature shown only.  OK raises the section's change event.
bool EditIOPortProperties(wxWindow* parent, SVioPort* port, SVioSection* section);

class PortListEditor : public DDialog {
public:
    PortListEditor(wxWindow* parent, SVioSection* section);
    ~PortListEditor() override;
    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    wxListBox* getPortList() const { return portList; }
    // A port's line: "%2d x:%-7.3g w:%-7.3g".
    static std::string PortLine(int number, double position, double width);

private:
    wxListBox* portList = nullptr;
    SVioSection* section;
    bool changed = false;
};

// The lens dialog's controls by lens type t and whether the lens's guide is
// a slice guide: diameter, d1 and d2 for t = 0, the etch depth for t != 0
// on a slice guide, the fill index for t != 0 otherwise.
void OnLensTypeChanged(DDialogB* dialog, int lensType, bool sliceGuide);
// The taper's interpolation buttons: enabled exactly for shape 0.
void OnTaperShapeType(DDialogB* dialog, int shapeType);
// A help picture of the program's resources in a window of its own.
void ShowElementHelp(wxWindow* parent, const char* bitmapName);

#endif
