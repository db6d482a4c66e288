// The placement of one cross-section against another where two waveguide
// sections meet: horizontal and vertical alignment (centres, left/right,
// bottom/top edges) plus offsets that may be expressions over project
// variables.
#ifndef TESSOLAN_ENGINES_WGJOINTALIGN_H
#define TESSOLAN_ENGINES_WGJOINTALIGN_H

#include <string>
#include <vector>

#include "zrcore/base/zrgeom.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

// The largest offset of one cross-section against the other [um]: a
// centimetre, the largest chip; two guides further apart share no light,
// and the free-space joint's box, which holds both windows, could not
// sample them.
constexpr double wgMaxJointOffset = 1e4;

class wgJointAlignment : public ZRObject {
public:
    static zrClassInfo cinfo_wgJointAlignment;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgJointAlignment; }
    static ZRObject* Create();

    wgJointAlignment();
    zrClassInfo* getClassInfo() const override;
    ~wgJointAlignment() override;
    void OnPublish() override;

    // A code outside 0..2, or an offset beyond wgMaxJointOffset either way,
    // set by a command is refused with its range; the joints that hold an
    // alignment check the same bounds before they compute.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    void GetBounds(std::vector<zrBound>& out) const;
    // Codes outside 0..2 (read from a file) are brought to the nearest end.
    void ClampCodes();
    void CopyFrom(zrNameSpace* ns, const wgJointAlignment& src);
    // Position of b's lower-left corner relative to a's (ref 1: of b's
    // centre relative to a's centre).
    void CalcOffsets(double& dx, double& dy, const RectT<double>& a, const RectT<double>& b, int ref);
    CheckSum GetCheckSum();
    // "Cntr + 0.5" and the like, for labels.
    void GetText(std::string& xtext, std::string& ytext);
    // Offsets interpolated between a and b with w's x and y weights; the
    // codes must agree ("inconsistent alignments\n" otherwise, nothing
    // changes).
    void SetToWeighted(const wgJointAlignment& a, const wgJointAlignment& b, const WeightType& w);

    int xalign = 0;  // 0 centre, 1 left, 2 right
    int yalign = 0;  // 0 centre, 1 bottom, 2 top
    zrParameter<double> xoff;
    zrParameter<double> yoff;
};

#endif
