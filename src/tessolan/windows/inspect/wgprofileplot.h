// One field component of a mode profile plotted as a colour map in a chart
// window of its own, or as contours over a chart.  The profile class itself
// stays free of the toolkit: these are the window side of it.
#ifndef TESSOLAN_WINDOWS_INSPECT_WGPROFILEPLOT_H
#define TESSOLAN_WINDOWS_INSPECT_WGPROFILEPLOT_H

class wgVMProfile;
class wxWindow;
class zvFrame;
class zvZentavisW;

// Opens a chart window (title, or "Mode Profile") on parent holding an
// array chart of the component (a MakeArray code: component and part) as a
// surface over the profile's grid in the chart's 3-D box.  When the grid
// cannot be made the error stays pending and the window stays empty.
// Returns the window.
zvFrame* PlotMap(wgVMProfile& profile, wxWindow* parent, int component, const char* title);

// Contours of the component over chart at steps of max|value| / levels;
// with newAxes the chart gets axes over the grid and is finished.  Nothing
// is drawn when the grid cannot be made (the error stays pending).
void PlotContour(wgVMProfile& profile, zvZentavisW* chart, int component, int levels, bool newAxes);

#endif
