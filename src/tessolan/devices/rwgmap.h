// A cross-section reduced to vertical slices of horizontal layers, each
// layer one permittivity: the common form in which two waveguides (before
// and after a change of the project's variables) are compared.  A
// difference map records how far each slice edge and each layer interface
// moved and how much each layer's permittivity changed; the difference
// matrices of a mode list integrate the modes' fields over it.
//
// Coordinates: x from 0 at the left edge of slice 1, y from 0 at the bottom
// of each slice's first layer.
#ifndef TESSOLAN_DEVICES_RWGMAP_H
#define TESSOLAN_DEVICES_RWGMAP_H

#include <complex>

#include "zrcore/base/zrlist.h"

class WGuide;
class wgEVlist;

struct RwgLayer {
    double height = 0;
    std::complex<double> eps = 0;   // xx entry of the prepared permittivity
    std::complex<double> deps = 0;  // permittivity change
    double shift = 0;               // movement of the layer's top interface
};

struct RwgSlice {
    double width = 0;
    double shift = 0;  // movement of the slice's right edge
    List<RwgLayer> layers;  // bottom to top
};

class RwgMap {
public:
    RwgMap() = default;
    // Slices and layers are copied; the mode list is not (the user of a
    // copy names the list it integrates over).
    RwgMap(const RwgMap& o) : slices(o.slices) {}
    RwgMap& operator=(const RwgMap& o)
    {
        if (this != &o) slices = o.slices;
        return *this;
    }

    // The map of wg.  A slice guide gives its slices directly (each slab
    // with the slice's etch removed); any other guide is first turned into
    // a slice guide by the waveguide generator with the options of its mode
    // list's solver, at the wavelength wg was last prepared for.  Errors
    // stay pending (the map is then incomplete).
    void Build(WGuide& wg);
    // This map becomes the difference map of the perturbed map T against
    // the unperturbed map U: a copy of U with the edge and interface shifts
    // and the permittivity changes.  true when anything moved or changed by
    // more than 1e-10.  Maps of different topology are an internal error
    // and report no change.  The outer boundary (right edge of the last
    // slice, top of each top layer) never moves.
    bool GenerateDiff(const RwgMap& T, const RwgMap& U);

    int nSlices() const { return slices.size(); }
    RwgSlice& slice(int a) { return slices[a]; }
    const RwgSlice& slice(int a) const { return slices[a]; }
    void Clear() { slices.unalloc(); }

    double SliceLeft(int a) const;
    double SliceRight(int a) const;
    double LayerBottom(int a, int b) const;
    double LayerTop(int a, int b) const;
    // The right edge of the last slice.
    double Width() const { return nSlices() ? SliceRight(nSlices()) : 0.0; }

    List<RwgSlice> slices;
    wgEVlist* modeList = nullptr;  // not owned, not copied
};

#endif
