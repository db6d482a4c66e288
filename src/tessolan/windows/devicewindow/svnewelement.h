// New elements of a device or of a periodic element's cell: the questions
// the element's kind needs (waveguide nodes, where the mode-solver
// parameters come from), the creating command on the receiving element's
// path, then the new element's solver options and its edit dialog.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVNEWELEMENT_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVNEWELEMENT_H

#include <string>

class SVDeviceNode;
class wxWindow;

// "IDD_NEWWGSEC_MOLABSETUP" titled title: 0 cancelled, else bit 0 the
// choice (1: copy the waveguide node's parameters), bit 1 accepted, bit 2
// customise.
int RunNewSectionSetup(wxWindow* parent, const char* title);

// path: the receiving element (NODE.cdev or a periodic element); code: a
// new-element code (51 .. 85); index >= 1 inserts at that position of the
// device, below 1 makes the cell section or joint.  True when the
// creating command ran without error.
bool CreateNewElement(const std::string& path, int code, int index, SVDeviceNode* node, wxWindow* parent);

class SVDeviceFrame;
// The device window's new element of code: asks before replacing the
// selection, inserts in front of it (or at the insert cursor) and deletes
// the elements it replaces.
void SVInsertNewElement(SVDeviceFrame* frame, int code);

#endif
