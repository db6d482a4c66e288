// Every double a device project writes reads back bit for bit: values of
// seventeen significant digits are set by command (or, for the snap grid,
// as the layout window sets it), the project is saved and opened again, and
// each value is compared exactly with the one before the save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_project.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/propagation/svlayout.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/project/zrproject.h"

namespace {

namespace fs = std::filesystem;

// Adds the scanner and layout node types to the project's type table and reads published values by
// path.
class SavedDigits : public devtest::CommandProject {
protected:
    void RegisterNodeTypes() override
    {
        svRegisterScanNodeType(manager.getMetaDataTable());
        svRegisterLayoutNodeType(manager.getMetaDataTable());
        wgRegisterScanNodeType(manager.getMetaDataTable());
    }
    // The double a published path names (a plain value or a parameter).
    double Value(const std::string& path)
    {
        // The path is looked up on each call, so the same reader works on the reopened project. An
        // element that is missing or not a scalar gives -1.
        ZRCommandElt e = cmd.getPublishedElt(path.c_str(), false);
        EXPECT_FALSE(zrerr()) << path << ": " << zrerr().chars();
        zrerr().reset();
        if (!e.alloced() || e.getNdims() != 0) return -1;
        if (e.getType() == ZRCMD_DOUBLE) return *static_cast<double*>(e.getScalarPtr());
        if (e.getType() == ZRCMD_PARAM_DOUBLE) return static_cast<zrParameter<double>*>(e.getScalarPtr())->GetValue();
        ADD_FAILURE() << path << " is no double";
        return -1;
    }
};

TEST_F(SavedDigits, EveryDoubleReadsBackBitExact)
{
    struct Row {
        const char* what;
        // Runs once before the save and once after reopening. It finds its object anew each time,
        // because closing the project ends the life of the old nodes.
        std::function<double()> read;
    };
    std::vector<Row> rows;
    // Sets a value by command and adds its reader. The path is captured by copy, since the reader
    // is called after this helper has returned.
    const auto published = [&](const char* what, const std::string& path, const char* text) {
        Do(path + " = " + text);
        rows.push_back({what, [this, path] { return Value(path); }});
    };

    const std::string dev = AddNode("SVdeviceNode", "dev");
    Do(dev + ".lhsinput.inputtype = 2");
    // Four numbers make two complex entries, real part first. 3.0000000000000004 is the next
    // double above 3, so a file written with fifteen digits would give back 3.
    Do(dev + ".lhsinput.setvec(0.12345678901234568,-1.2345678901234567e-7,3.0000000000000004,0.1)");
    for (int k = 1; k <= 2; ++k)
        for (int part = 0; part < 2; ++part)
            rows.push_back({"vector input", [this, dev, k, part] {
                                auto* d = dynamic_cast<SVDeviceNode*>(Project()->FindNode(ZRString("dev"), nullptr, nullptr));
                                // The size check keeps vec[k] in range if the vector comes back
                                // shorter.
                                if (!d || d->lhsInput.vec.size() < k) return -1.0;
                                const auto z = d->lhsInput.vec[k];
                                return part ? z.imag() : z.real();
                            }});

    const std::string scan = AddNode("SVScanNode", "scan");
    // More digits than a double holds: the reference is the value read back after this command,
    // not the text.
    published("device scanner xstart", scan + ".xstart", "0.1234567890123456789");
    published("device scanner xend", scan + ".xend", "1.2345678901234568");

    const std::string wgscan = AddNode("WGScanNode", "wgscan");
    published("waveguide scanner xstart", wgscan + ".xstart", "-0.30000000000000004");
    published("waveguide scanner xend", wgscan + ".xend", "1.2345678901234568");
    published("waveguide scanner minstep", wgscan + ".minstep", "0.000123456789012345");

    AddNode("SVLayoutNode", "lay");
    const auto layout = [this]() -> SVlayout* {
        auto* n = dynamic_cast<SVLayoutNode*>(Project()->FindNode(ZRString("lay"), nullptr, nullptr));
        return n ? n->Layout() : nullptr;
    };
    // The lines below write through this pointer, so a missing layout has to stop the test here.
    ASSERT_TRUE(layout());
    layout()->shapeGuide.snapX = 0.123456789;
    layout()->shapeGuide.snapY = 0.98765432109876543;
    rows.push_back({"layout snap grid z", [layout] { return layout() ? layout()->shapeGuide.snapX : -1.0; }});
    rows.push_back({"layout snap grid x", [layout] { return layout() ? layout()->shapeGuide.snapY : -1.0; }});

    std::vector<double> before;
    // Taken after all values are set and before the save, in the order of the rows, so that index
    // k matches in the final loop.
    for (const Row& r : rows) before.push_back(r.read());

    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("savedigits", dir));
    auto* p = dynamic_cast<zrProject*>(Project());
    ASSERT_TRUE(p && p->SaveToFile((dir / "a.prj").c_str())) << zrerr().chars();
    // Closing first makes sure that the values read afterwards come from the file and not from the
    // project in memory; p is not used beyond this point.
    manager.ProjectCloseAll();
    ASSERT_TRUE(manager.ProjectOpen((dir / "a.prj").c_str(), "")) << zrerr().chars();
    EXPECT_FALSE(GetSyntaxErrFlag());
    ribtest::RemoveDir(dir);
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].what);
        const double after = rows[k].read();
        // Comparing bytes is stricter than ==, which would accept -0.0 for 0.0. The hexadecimal
        // output shows a difference in the last bit that rounded decimals would hide.
        EXPECT_EQ(std::memcmp(&after, &before[k], sizeof after), 0) << std::hexfloat << before[k] << " read back as "
                                                                     << after;
    }
}

}  // namespace
