// The work node's polish mode around the finite-difference gradient: on
// while the gradient's evaluations run, off again afterwards on every path,
// also when an evaluation fails, is killed or gives no finite value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

const TBlockSig kPolishSig{"polishTB", 1, 0};

// A source node with the polish-mode command of a device node, its mode
// readable as "polishmode", and a command "step" for the objective's
// instructions that goes wrong in the given way at its given call while
// polish mode is on.
class PolishNode : public zrProjectNode {
public:
    enum Fault { kNone, kFail, kKill, kNaN };
    static ZRObject* Make() { return new PolishNode; }
    static inline zrClassInfo cinfo{"OsTestPolishNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kPolishSig, true)) return false;
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kPolishSig, getName().Chars(), nullptr);
        b.EndWrite();
        return true;
    }
    static ZRCommandElt Double(double v)
    {
        ZRCommandElt e;
        e.Init(new double(v), ZRCMD_DOUBLE, true, false, 0, nullptr, nullptr, nullptr);
        return e;
    }
    void OnPublish() override
    {
        zrPublishCommand(this, "analderivs_setpolishmode", "<internal use>", {zrarg::Whole(0, 1)},
                         [](PolishNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                             n->polishmode = std::string(static_cast<const char*>(a[1])) == "1" ? 1 : 0;
                             n->modes.push_back(n->polishmode);
                             return ZRCommandElt();
                         });
        zrPublishCommand(this, "step", "()", [](PolishNode* n, ZRCommandArgList&) -> ZRCommandElt {
            if (n->polishmode == 1 && ++n->polishedSteps == n->faultAt) {
                if (n->fault == kFail) zrerr().set("step failed\n");
                if (n->fault == kKill) zrerr().set(503, "Kill pressed\n");
                if (n->fault == kNaN) return Double(std::numeric_limits<double>::quiet_NaN());
            }
            return Double(0);
        });
        PublishVar("polishmode", polishmode, "polish mode", true);
        zrProjectNode::OnPublish();
    }
    int polishmode = 0, polishedSteps = 0, faultAt = -1;
    Fault fault = kNone;
    std::vector<int> modes;
};

class PolishMode : public ostest::Optimiser {
protected:
    void SetUp() override
    {
        ostest::Optimiser::SetUp();
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), nullptr};
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&PolishNode::cinfo, parents, nullptr, nullptr, kPolishSig, "Polish", 0, ""));
        MakeFixtureT();
        for (const char* c : {"app.findnode(\"P\").addsubnode(\"polishTB\",\"dev\")", "Ref& dev = app.findnode(\"P/dev\")",
                              "opt.params.sourcenode=\"dev\"",
                              "opt.params.getuserobjfunc(\"f\").addinstruction(\"step()\",\"p\")",
                              "opt.params.getuserobjfunc(\"f\").setobjfunc(\"real(p)+(x-1)**2+(y-2)**2\")",
                              "opt.params.optmethod=1", "opt.params.precision=1e-6"}) {
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << Err();
        }
        dev = dynamic_cast<PolishNode*>(project->FindNode("dev", nullptr, nullptr));
        ASSERT_NE(dev, nullptr);
    }
    PolishNode* dev = nullptr;
};

TEST_F(PolishMode, OffAgainAfterEveryGradient)
{
    struct Row {
        const char* name;
        PolishNode::Fault fault;
        int faultAt;   // the polished step that goes wrong
        int code;      // the run's error code, 0 for none
        const char* error;  // the start of the run's error text
    };
    const Row rows[] = {
        {"clean", PolishNode::kNone, -1, 0, ""},
        {"failed command", PolishNode::kFail, 1, 1, "step failed\n"},
        {"failed second step", PolishNode::kFail, 2, 1, "step failed\n"},
        {"kill", PolishNode::kKill, 1, 503, "Kill pressed\n"},
        {"not a number", PolishNode::kNaN, 2, 1, "the objective is not a number at x = "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Run("opt.deletecachedrun()");
        zrerr().reset();
        dev->fault = r.fault;
        dev->faultAt = r.faultAt;
        dev->polishedSteps = 0;
        dev->modes.clear();
        Run("opt.run()");
        EXPECT_EQ(int(zrerr()), r.code);
        const std::string error = Err();
        EXPECT_EQ(error.compare(0, std::string(r.error).size(), r.error), 0) << error;
        // Polish mode was switched on for a gradient and is off at the end.
        ASSERT_FALSE(dev->modes.empty());
        EXPECT_NE(std::find(dev->modes.begin(), dev->modes.end(), 1), dev->modes.end());
        EXPECT_EQ(dev->modes.back(), 0);
        EXPECT_EQ(Run("dev.polishmode"), "0");
        EXPECT_EQ(int(zrerr()), 0) << Err();
    }
}

}  // namespace
