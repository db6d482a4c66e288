// Slice guides of the effective-index tests, given as tables: each slice a
// width and its layers (thickness and index, bottom first), metal walls
// all round; and the silicon-on-insulator stacks of their ribs.
#ifndef TESTS_TESSOLAN_EIM_EIMTEST_GUIDES_H
#define TESTS_TESSOLAN_EIM_EIMTEST_GUIDES_H

#include <gtest/gtest.h>

#include <vector>

#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"

namespace eimtest {

struct Lay {
    double d, n;
};
struct Slice {
    double width;
    std::vector<Lay> layers;
};

// The layers appended to slab s, bottom first.
inline void AppendLayers(wgSlabWG& s, const std::vector<Lay>& layers)
{
    for (const Lay& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(l.n);
        s.AppendLayer(w);
    }
}

inline zrRefPtr<RWGuide> Guide(const std::vector<Slice>& slices)
{
    zrRefPtr<RWGuide> g(new RWGuide);
    for (size_t i = 0; i < slices.size(); ++i) {
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        AppendLayers(*s, slices[i].layers);
        EXPECT_TRUE(g->InsertSlice(int(i) + 1, s.get()));
        g->SetSliceWidth(int(i) + 1, zrParameter<double>(slices[i].width));
    }
    for (wgBCpars* bc : {&g->lhsbc, &g->rhsbc, &g->botbc, &g->topbc}) bc->type = WGBC_METAL;
    return g;
}

// 0.22 um of silicon between 2 um of oxide each side: the rib's core; its
// sides etched to 0.09 um, the stack kept 4.22 um high.
inline const std::vector<Lay> kSoiCore = {{2.0, 1.444}, {0.22, 3.476}, {2.0, 1.444}};
inline const std::vector<Lay> kSoiSide = {{2.0, 1.444}, {0.09, 3.476}, {2.13, 1.444}};

}  // namespace eimtest

#endif
