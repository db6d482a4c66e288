// The layout of a device: its waveguide cores drawn as outline polygons in
// the device plane (SVcomponent::RenderLayout) and written as a GDS-II
// stream (ExportDeviceGds, the device node's "exportgdsii").
#ifndef TESSOLAN_DEVICES_LAYOUTEXPORT_H
#define TESSOLAN_DEVICES_LAYOUTEXPORT_H

#include <string>

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrlist.h"

class SVDeviceNode;
class WGuide;
struct GdsStructure;

// The core strips of one cross-section: entry i of starts and ends holds in
// y the lower and upper lateral edge of strip i, relative to the guide's
// centre (x is 0).  Rib guides: slices shallower than the threshold are
// cores, neighbouring core slices right of the centre line join into one
// strip, a zero threshold makes every slice a strip.  Shape guides: one
// strip per shape not spanning the whole width.  Any other guide: the
// error "Can only render RWG & MWG waveguides".
struct StripEdges {
    List<PointT<double>> starts, ends;
};
void GetWaveguideStrips(StripEdges& strips, WGuide* guide, double etchThreshold);

// The angle (radians) at which the arc of radius r about (0, R) meets the
// face line z = -t x through the origin; false when the line misses it.
bool ArcFaceAngle(double r, double t, double R, double& theta);

// The export's steps.  Outlines (um) become boundaries on layer of s, in
// database units of dbu um (x = z, y = -x, rounded half away from zero;
// repeated points dropped, outlines left with fewer than three points
// skipped); false with "layout too large for the database unit\n" beyond
// the stream's 32-bit coordinates.  The merge replaces the boundaries of
// layer `from` by their union, on layer `to`.
bool GdsOutlinesToStructure(GdsStructure& s, const List<List<PointT<double>>>& outlines, double dbu, int layer);
bool GdsMergeLayer(GdsStructure& s, int from, int to);

// Renders the device of node and writes it to path with the program-wide
// GDS-II options (the database unit, chord length, point limit and merge):
// library "LAYOUT", one structure "top", boundaries on layer
// max(layerIndex, 1) with x = z and y = -x in database units.  False, with
// the thread's error set and nothing written, when the options or the
// layout cannot be written or the device cannot be drawn.
// The highest layer index an export takes: stream layers are 0..255, and
// the merge draws one and two layers above the index.
int GdsHighestLayerIndex(bool merge);

bool ExportDeviceGds(SVDeviceNode* node, const std::string& path, double maxChordAngle, double etchThreshold,
                     int layerIndex);

#endif
