// Small services of the waveguide windows: the parent of a new chart
// window, a waveguide cross-section drawn over a chart, and the
// command-language names by which windows address project nodes, views,
// node windows, node objects and the slices of a slice waveguide.
#ifndef TESSOLAN_WINDOWS_COMMON_WGUTILSGUI_H
#define TESSOLAN_WINDOWS_COMMON_WGUTILSGUI_H

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/zentavis/zvcolour.h"

class RWGuide;
class WGuide;
class ZRObject;
class uiLayer;
class wgSlabWG;
class wxWindow;
class zvZentavisW;
struct uiObjRef;

// ---- chart services

// The parent of a new chart window: the application's top window when
// useTopWindow, else window.  A chart window hanging on window is first
// asked to close (an ordinary close request).
wxWindow* GetPlotParent(wxWindow* window, bool useTopWindow);

// Frees the chart windows hanging on window from the input grab of a modal
// dialog running now (the dialog that opened them, say): their menus,
// tools and close boxes take input while that dialog waits for its answer.
void FreeChartsFromModalGrab(wxWindow* window);

// The colours of the lowest and the highest refractive index of a drawing.
extern const zvColour wgLowIndexColour;   // light blue (180, 180, 255)
extern const zvColour wgHighIndexColour;  // blue (51, 102, 255)

// Drawing flags.
enum {
    WGDRAW_OVER = 1,         // over an existing chart: no axes, no box, not finished
    WGDRAW_OUTLINE_ONLY = 2  // no colour fills; shapes hatched in black
};

// Draws the cross-section of a slice, shape or fibre guide over the window
// box x0..x1, y0..y1 (um), rotated by angle (degrees) about the box centre;
// other kinds draw nothing.  pen >= 0 draws the structure lines with that
// chart pen (the chart's pen entry is put back at the end).
void DrawWGStructure(WGuide* guide, zvZentavisW* chart, double x0, double y0, double x1, double y1, double angle,
                     int flags, int pen);

// ---- command names ("" means no name)

// The command-language name of a project node, node view, node window or
// node object (shell's CMDNAME rules); another object is an internal error.
ZRString GetCmdName(const ZRObject* object);
// Without rwg the name of swg's node; with rwg the name of the slice of rwg
// whose slab is swg, "<node>.slices[i]".  No such slice is an internal
// error.
ZRString wgGetCmdName(RWGuide* rwg, wgSlabWG* swg);
// The 1-based positions of the layer's selected objects joined by ",".
ZRString SelectedObjectIndexList(uiLayer* layer);
// The object positions of the references joined by ",".  The text lives in
// one buffer that the next call refills: copy it at once.
const char* uiObjRefListToString(List<uiObjRef>& refs);

#endif
