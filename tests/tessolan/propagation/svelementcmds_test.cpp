// The editing commands of devices, elements and periodic sections as a
// script calls them: which of them keep the run indicator on while they
// work (the interface then stays out of the element being changed), and
// the order in which the commands are published (the order help and the
// command completion list them in).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svsimpleperiodic.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

namespace {

int cmdRunOpens = 0, cmdRunCloses = 0;
int cmdRunLevel = 0;

class ElementCommands : public proptest::DeviceJointsFixture {
protected:
    void SetUp() override
    {
        proptest::DeviceJointsFixture::SetUp();
        saved = zrProjectRunHooks;
        zrProjectRunHooks = zrRunIndicatorHooks();
        zrProjectRunHooks.open = []() -> void* {
            ++cmdRunOpens;
            return &cmdRunLevel;
        };
        zrProjectRunHooks.close = [](void*) { ++cmdRunCloses; };
        Guide("si", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 2, 60);
    }
    void TearDown() override
    {
        zrProjectRunHooks = saved;
        wgObjClipboard().Clear();
        proptest::DeviceJointsFixture::TearDown();
    }
    // Names an object publishes, in order.
    static std::vector<std::string> Published(ZRObject& o)
    {
        List<ZRCommandElt> l;
        o.getChildList(l, false);
        std::vector<std::string> names;
        for (int i = 1; i <= l.size(); ++i) names.push_back(l[i].getName().Chars());
        return names;
    }
    // The names from first on, as many as want holds.
    static std::vector<std::string> From(const std::vector<std::string>& names, const std::string& first, size_t n)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == first) return {names.begin() + long(i), names.begin() + long(std::min(names.size(), i + n))};
        return {};
    }

    zrRunIndicatorHooks saved;
};

TEST_F(ElementCommands, EditingCommandsRunWithTheIndicator)
{
    Build({{"si", 1.0}, {"si", 2.0}});
    DevOk(".newpsect(4)");
    DevOk(".newsjoint(4)");
    ASSERT_EQ(dev->nElts(), 5);
    const struct {
        const char* command;
        bool indicator;
    } rows[] = {
        {".eltlist[1].copy()", true},
        {".copysubelt(1)", true},
        {".eltlist[5].pastesubelt()", true},
        {".eltlist[1].reset()", true},
        {".copysubelt(1,3)", true},
        {".insertsubeltasref(1)", false},
        {".deletesubelt(1,2)", true},
        {".insertsubelt(1)", true},
        {".cutsubelt(1,2)", true},
        {".nelts", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        cmdRunOpens = cmdRunCloses = 0;
        DevOk(r.command);
        EXPECT_EQ(cmdRunOpens, r.indicator ? 1 : 0);
        EXPECT_EQ(cmdRunCloses, cmdRunOpens);
    }
    // What they did: the periodic section took the copied section as its
    // cell, and the device ends as it began less the cut pair.
    SVperiodic* p = dynamic_cast<SVperiodic*>(dev->Elt(dev->nElts()));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->subsect.get());
    EXPECT_EQ(dev->nElts(), 5);
}

TEST_F(ElementCommands, PublishingOrder)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(From(Published(*dev), "copysubelt", 5),
              (Names{"copysubelt", "cutsubelt", "deletesubelt", "insertsubelt", "insertsubeltasref"}));
    zrRefPtr<SVperiodic> p(new SVperiodic);
    EXPECT_EQ(From(Published(*p), "nperiod", 5), (Names{"nperiod", "subsect", "subjoint", "pastesubelt", "newwgsect"}));
    zrRefPtr<SVsimplePeriodic> s(new SVsimplePeriodic);
    EXPECT_EQ(From(Published(*s), "nperiod", 4), (Names{"nperiod", "subsect", "pastesubelt", "newwgsect"}));
}

}  // namespace
