// Shapes of the shape guide as the tests build them: a definition placed
// by its centre, of one index and no loss.
#ifndef TESTS_TESSOLAN_WAVEGUIDES_SHAPE_SUPPORT_H
#define TESTS_TESSOLAN_WAVEGUIDES_SHAPE_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "tessolan/waveguides/mwguide.h"

namespace wgtest {

// Appends to g the shape of definition def ("RECTANGLE(2,1)", ...)
// centred on (cx, cy): index n, no loss, no grading, opaque unless mode
// says otherwise.  A definition that does not parse fails the test and
// appends nothing: the result is then null.
inline MWGSimpleShape* AddShape(MWGuide& g, const std::string& def, double cx, double cy, double n,
                                int mode = MWG_OPQ)
{
    auto* s = new MWGSimpleShape;
    int count = 0;
    if (s->ParseString(nullptr, def.c_str(), count) <= 0) {
        ADD_FAILURE() << "the shape " << def << " does not parse";
        delete s;
        return nullptr;
    }
    s->xalign = s->yalign = 1;
    s->xposn = cx;
    s->yposn = cy;
    s->transparencymode = mode;
    s->hfunctype = s->vfunctype = 0;
    s->nr = zrParameter<double>(n);
    s->alphaCM = zrParameter<double>(0.0);
    g.AppendShape(s);
    return s;
}

}  // namespace wgtest

#endif
