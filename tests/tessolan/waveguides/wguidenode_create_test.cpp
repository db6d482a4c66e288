// The node made around an existing guide (what "getwg" and "generaterwg"
// hand a script): one of the guide's own kind, holding that guide.
#include <gtest/gtest.h>

#include <memory>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"

namespace {

TEST(GuideNodeForGuide, EveryGuideKindGetsItsOwnNode)
{
    zrerr().reset();
    struct Row {
        const char* name;
        WGuide* guide;  // handed to the node
        zrClassInfo* node;
    };
    const Row rows[] = {
        {"slice guide", new RWGuide, &RWGuideNode::cinfo_RWGuideNode},
        {"fibre", new FWGuide, &FWGuideNode::cinfo_FWGuideNode},
        {"shape guide", new MWGuide, &MWGuideNode::cinfo_MWGuideNode},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<WGuideNode> n(CreateForWGuide(r.guide));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->IsKindOf(r.node));
        EXPECT_EQ(n->getGuide(), r.guide);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
    }
    EXPECT_EQ(CreateForWGuide(nullptr), nullptr);
}

}  // namespace
