// Turning a mouse drag over a 3-D chart into new view angles, with the
// preview of the rotated box outline.
#ifndef ZRCORE_ZENTAVIS_ZVROTATE_H
#define ZRCORE_ZENTAVIS_ZVROTATE_H

#include <cstdint>

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class wxDC;
class zvZentavisW;

// The state of one rotation drag, kept by the canvas while it lasts.
struct zvRotationState {
    double tiltX = 0, tiltY = 0, spin = 0;                             // radians, the current drag step
    int32_t drag[9] = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};            // that step's rotation, 2048 = 1.0
    double angle1 = 0, angle2 = 0, angle3 = 0;                         // the view angles being built
    unsigned char canvasBytes[24] = {};                                // the canvas's own
    bool shift = false;                                                // rotate about the viewing direction
    int32_t view[12] = {0, 0, 0, 2048, 0, 0, 0, 2048, 0, 0, 0, 2048};  // centre x, y, z, then 3 x 3
};

// Without redrawOnly, the drag from anchor to pointer (device points) turns
// the angles the drag started from into new ones and the preview transform
// follows; a drag across the widget's mean box extent is one radian, a shift
// drag turns by the angle it sweeps about the box centre.  The box outline
// is then drawn on dc (when given) with the preview transform, in the DC's
// current pen and logical function (drawn twice in invert mode, it leaves
// the picture as it was).
void zvRotateDrag(zvRotationState& state, wxDC* dc, zvZentavisW* widget, const int anchor[2], const int pointer[2],
                  bool shift, bool redrawOnly);

ZRCORE_API_END
#endif
