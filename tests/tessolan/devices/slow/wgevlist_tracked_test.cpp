// A mode list that takes its modes from a scanner (a cross-section of a
// scanned family): the tracked modes polished for the list's own guide,
// made up by a search of the list's own when the scanner tracks fewer modes
// than the list asks for.  The reference is the dispersion relation of the
// lateral slab between metal walls, which film mode matching solves exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgmodescan.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/slab_family.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

using namespace slabfamily;

// The family from core width 2 to 4, its scan tracking two modes, run.
class TrackedModeList : public FamilyScan {
protected:
    void SetUp() override
    {
        FamilyScan::SetUp();
        scanner.Update(nullptr);
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_GE(scanner.NPoints(), 2);
        // As a taper does: the scan is made with its own settings.
        scanner.updatedByOwner = true;
    }
};

TEST_F(TrackedModeList, ScannedCrossSectionHoldsTheModesItAsksFor)
{
    struct Row {
        const char* name;
        int modes;  // the cross-section's "maxnmodes"
    };
    const Row rows[] = {
        {"as many as tracked", 2},
        {"more than tracked: the rest searched", 3},  // every guided mode
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        // Fraction 0.37 of the linear family: the core width 2.74.
        zrRefPtr<RWGuide> t = FmmGuide(2.74, r.modes);
        wgEVlistImpl* l = static_cast<wgEVlistImpl*>(t->getEVlist());
        l->scanner = &scanner;
        l->scanPosition = 0.37;
        l->UpdateModes();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_EQ(l->nActiveEVs(), r.modes);
        for (int k = 1; k <= r.modes; ++k) {
            const wgEval& m = l->Mode(l->getActiveEVIdx(k)).eval;
            EXPECT_NEAR(m.beta().real() / m.ko(), SlabTE(2.74, k - 1), 1e-9) << "mode " << k;
        }
        // Unchanged settings: a second update keeps the list as it is.
        l->UpdateModes();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(l->nActiveEVs(), r.modes);
        l->scanner = nullptr;
    }
}

}  // namespace
