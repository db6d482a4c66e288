// The placement of one cross-section against another where two waveguide
// sections meet: horizontal and vertical alignment (centres, left/right,
// bottom/top edges) plus offsets that may be expressions over project
// variables.
#ifndef TESSOLAN_ENGINES_WGJOINTALIGN_H
#define TESSOLAN_ENGINES_WGJOINTALIGN_H

#include <string>

#include "zrcore/base/zrgeom.h"
#include "zrcore/materials/zrweight.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

class wgJointAlignment : public ZRObject {
public:
    static zrClassInfo cinfo_wgJointAlignment;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgJointAlignment; }
    static ZRObject* Create();

    wgJointAlignment();
    zrClassInfo* getClassInfo() const override;
    ~wgJointAlignment() override;
    void OnPublish() override;

    // Codes outside 0..2 are brought to the nearest end.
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
