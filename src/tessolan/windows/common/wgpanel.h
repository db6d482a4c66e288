// The resource-panel base of the waveguide windows' panels: a form panel
// that only names its kind, so that the shape, index-profile and region
// panels can be told apart from the core's panels.
#ifndef TESSOLAN_WINDOWS_COMMON_WGPANEL_H
#define TESSOLAN_WINDOWS_COMMON_WGPANEL_H

#include "zrcore/dialogs/ddialog.h"

class WGPanel : public DPanel {
public:
    WGPanel(wxWindow* parent, const char* resourceName, int resourceKind) : DPanel(parent, resourceName, resourceKind)
    {
    }
};

#endif
