// The mode-list grid a new waveguide starts with: the grid of its mode
// plots and, for the finite-difference solver, of its search.
#include <gtest/gtest.h>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/base/zrerror.h"

namespace {

TEST(GuideProfileGrid, NewGuidesStartWithTheirKindsGrid)
{
    zrerr().reset();
    wgInstallEVlistFactory();
    struct Row {
        const char* name;
        zrRefPtr<WGuide> guide;
        int nx, ny;
    };
    const Row rows[] = {
        {"slice guide", zrRefPtr<WGuide>(new RWGuide), 120, 90},
        {"shape guide", zrRefPtr<WGuide>(new MWGuide), 100, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* l = dynamic_cast<wgEVlistImpl*>(r.guide->getEVlist());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->mlp.nx.GetValue(), r.nx);
        EXPECT_EQ(l->mlp.ny.GetValue(), r.ny);
    }
    wgSetEVlistFactory(nullptr);
}

}  // namespace
