// What the items of the device canvas's element menus do: one handler for
// every menu id of the canvas (8000 stops the movie; 8000 + 100 * k + code
// acts on the k-th element path of the open menu), most actions as command
// text on the element's path so that they are logged; the mode-solver
// options of an element's waveguide, the local mode list of a taper or
// planar section at a position, and an element's lateral offset in its
// device.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVELEMENTMENU_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVELEMENTMENU_H

#include <string>

class SVcomponent;
class SVDeviceFrame;
class SVelement;
class wgEVlistImpl;
class wxWindow;
class zrNameSpace;

// The action of menu id for the frame's canvas; ids 7899 to 7999 are the
// canvas's common items and are not handled here.
void SVElementMenuCommand(SVDeviceFrame* frame, int id);

// The element published at a command path, or null.
SVelement* SVFindElement(const std::string& path);

// The solver and ZIDOD options of the waveguide an element is built from
// (path + ".svp" and path + ".mlp"); makeCompatible first fits the solver
// parameters to the waveguide's kind.
void EditElementZidodOptions(SVelement* element, const std::string& path, bool makeCompatible, wxWindow* parent,
                             zrNameSpace* ns);

// The mode list of the evaluated piece of a taper, lens or planar section
// at z (um from its left end): the piece's right list when z is nearer its
// right end, else its left list.  Null with "device is not evaluated\n"
// when the element holds no pieces.
wgEVlistImpl* GetLocalModeList(SVelement* element, double z);

// Minus the sum of the horizontal offsets the component's elements before
// element introduce (um).
double GetElementLateralOffset(SVcomponent* component, SVelement* element);

#endif
