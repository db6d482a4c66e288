// Unphysical values of a device refused through commands: each is refused
// where it is set, or, when it comes through an expression whose variable
// changed, at the update, with a message that names the value and its
// allowed range; the value reads back as before and the result of the last
// update stands.  And every integer count a user can set, at the limits of
// its type, followed by an update: refused or computed, never undefined
// arithmetic (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandelt.h"

namespace devbounds {

using Cx = std::complex<double>;
const std::string kPrj = "app.subnodes[1]";

// A slab guide (1-D effective-index solve, a few modes) and a device on it:
// a section of 2 um, a joint and a periodic section of three 0.5 um cells
// with joints between them.
class DeviceBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = kPrj + ".subnodes[1]";
        Do(vars + ".addvariable(\"L\")");
        Do(vars + ".setvariable(\"L\",\"2\")");
        Do(vars + ".addvariable(\"N\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        const std::string g = kPrj + ".subnodes[2]";
        Do(g + ".evlist.svp.lambda = 1.55");
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 2");
        const double widths[] = {1.85, 0.3, 1.85}, index[] = {1.444, 3.476, 1.444};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, g, widths, index);
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kPrj + ".subnodes[3]";
        Do(dev + ".lambda = 1.55");
        Do(dev + ".cdev.newwgsect(1,\"slab\",1)");
        Do(dev + ".cdev.eltlist[1].length = L");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newpsect(3)");
        const std::string p = dev + ".cdev.eltlist[3]";
        Do(p + ".newwgsect(\"slab\",1)");
        Do(p + ".newsjoint()");
        Do(p + ".subsect.length = 0.5");
        Do(p + ".nperiod = 3");
        Do(dev + ".update()");
        before = Output();
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The first mode's amplitude at the right end for the first mode sent in.
    Cx Output()
    {
        Do(dev + ".calcoutputfield(3,1)");
        return ribtest::ParseValue(Do(dev + ".fwdcoeffs[1]"));
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string vars, dev;
    Cx before;
};

TEST_F(DeviceBounds, UnphysicalValuesAreRefusedNamingTheirRange)
{
    // The device carries the slab mode's phase over 2 + 3 x 0.5 um.
    ASSERT_GT(std::abs(before), 0.99) << before;
    const std::string p = dev + ".cdev.eltlist[3]";
    const struct Case {
        const char* what;
        std::string set;      // the refused command
        std::string readback; // what still reads back the same afterwards
        const char* message;  // the whole error text
    } cases[] = {
        {"negative length", dev + ".cdev.eltlist[1].length = -1", dev + ".cdev.eltlist[1].length",
         "length = -1 is outside its allowed range: 0 to 1000000000\n"},
        {"length of 1e300", dev + ".cdev.eltlist[1].length = 1e300", dev + ".cdev.eltlist[1].length",
         "length = 1e+300 is outside its allowed range: 0 to 1000000000\n"},
        {"cell length", p + ".subsect.length = -0.5", p + ".subsect.length",
         "length = -0.5 is outside its allowed range: 0 to 1000000000\n"},
        // The largest int counts N cells and N - 1 joints of one element each
        // up to N = 2^30; 1e12 is held as the largest int.
        {"nperiod of 1e12", p + ".nperiod = 1e12", p + ".nperiod",
         "nperiod = 1e12 is outside its allowed range: 1 to 1073741824\n"},
        {"nperiod of 2^31-1", p + ".nperiod = 2147483647", p + ".nperiod",
         "nperiod = 2147483647 is outside its allowed range: 1 to 1073741824\n"},
        {"nperiod of 2^31", p + ".nperiod = 2147483648", p + ".nperiod",
         "nperiod = 2147483648 is outside its allowed range: 1 to 1073741824\n"},
        {"nperiod of 0", p + ".nperiod = 0", p + ".nperiod",
         "error in SVperiodic: bad nperiod!\nnperiod = 0 is outside its allowed range: 1 to 1073741824\n"},
        {"mode count", dev + ".cdev.eltlist[1].mlp.maxnmodes = 2000000000", dev + ".cdev.eltlist[1].mlp.maxnmodes",
         "maxnmodes = 2000000000 is outside its allowed range: 1 to 10000\n"},
        {"device mode count", dev + ".mlp.maxnmodes = -5", dev + ".mlp.maxnmodes",
         "maxnmodes = -5 is outside its allowed range: 1 to 10000\n"},
        {"profile points", dev + ".cdev.eltlist[1].mlp.nx = 0", dev + ".cdev.eltlist[1].mlp.nx",
         "nx = 0 is outside its allowed range: 1 to 4096\n"},
        {"TE fraction", dev + ".mlp.maxtefrac = 101", dev + ".mlp.maxtefrac",
         "maxtefrac = 101 is outside its allowed range: 0 to 100\n"},
        {"joint method", dev + ".joint_method = 4", dev + ".joint_method",
         "joint_method = 4 is outside its allowed range: 0 to 3\n"},
        {"field position NaN", dev + ".calcfieldprofile(nan,0)", dev + ".cdev.eltlist[1].length",
         "zpos out of range: zpos = nan is not a finite number\n"},
        {"field position beyond the end", dev + ".calcfieldprofile(4,0)", dev + ".cdev.eltlist[1].length",
         "zpos out of range: zpos = 4 is outside its allowed range: 0 to 3.5\n"},
        {"field type 99", dev + ".calcfieldprofile(1,99)", dev + ".cdev.eltlist[1].length",
         "fieldType = 99 is outside its allowed range: 0 to 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string was = Do(c.readback);
        zrerr().reset();
        cmd.Run(c.set);
        EXPECT_STREQ(zrerr().chars(), c.message);
        zrerr().reset();
        EXPECT_EQ(Do(c.readback), was) << "the refused value must not be kept";
        Do(dev + ".update()");
        EXPECT_LT(std::abs(Output() - before), 1e-12) << "the device must compute as before";
    }
}

// An integer field takes a whole number within its range, or refuses the
// text and names it as it was given: never rounded (2.5 once became 3),
// cut (7.9 became 7, 0.1+0.2 became 0), clamped (3000000000 became
// 2147483647) or taken outside its range (mode sharing 3).
TEST_F(DeviceBounds, IntegerFieldsTakeWholeNumbersInRangeOrRefuseTheText)
{
    const std::string s = dev + ".cdev.eltlist[1]", p = dev + ".cdev.eltlist[3]";
    const struct Case {
        std::string field, text;
        const char* message;
    } cases[] = {
        {p + ".nperiod", "2.5", "nperiod = 2.5 is not a whole number\n"},
        {p + ".nperiod", "1.2345678901234568", "nperiod = 1.2345678901234568 is not a whole number\n"},
        {p + ".nperiod", "3000000000", "nperiod = 3000000000 is outside its allowed range: 1 to 1073741824\n"},
        {p + ".nperiod", "nan", "nperiod = nan is not a whole number\n"},
        {s + ".mlp.nx", "2.5", "nx = 2.5 is not a whole number\n"},
        {s + ".mlp.nx", "1.2345678901234568", "nx = 1.2345678901234568 is not a whole number\n"},
        {s + ".mlp.maxnmodes", "3000000000", "maxnmodes = 3000000000 is outside its allowed range: 1 to 10000\n"},
        {s + ".mlp.speed", "0.5", "speed = 0.5 is not a whole number\n"},
        {dev + ".prop_enablemodesharing", "3", "prop_enablemodesharing = 3 is outside its allowed range: 0 to 1\n"},
        {dev + ".prop_enablemodesharing", "7.9", "prop_enablemodesharing = 7.9 is not a whole number\n"},
        {dev + ".prop_enablemodesharing", "0.1+0.2", "prop_enablemodesharing = 0.1+0.2 is not a whole number\n"},
        {dev + ".prop_enablemodesharing", "3000000000",
         "prop_enablemodesharing = 3000000000 is outside its allowed range: 0 to 1\n"},
        {dev + ".joint_method", "2.5", "joint_method = 2.5 is not a whole number\n"},
        {dev + ".cdev.eltlist[2].method", "1.5", "method = 1.5 is not a whole number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " = " + c.text);
        const std::string was = Do(c.field);
        zrerr().reset();
        cmd.Run(c.field + " = " + c.text);
        EXPECT_STREQ(zrerr().chars(), c.message);
        zrerr().reset();
        EXPECT_EQ(Do(c.field), was) << "the refused value must not be kept";
    }
    // Whole numbers within range are taken as given, also as expressions.
    for (const auto& ok : {std::make_pair(p + ".nperiod", std::string("2+2")), std::make_pair(s + ".mlp.nx", std::string("2e1")),
                           std::make_pair(dev + ".prop_enablemodesharing", std::string("0"))}) {
        SCOPED_TRACE(ok.first);
        zrerr().reset();
        cmd.Run(ok.first + " = " + ok.second);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        zrerr().reset();
    }
    EXPECT_EQ(Do(p + ".nperiod"), " 2+2\n");
    EXPECT_EQ(Do(s + ".mlp.nx"), "20\n");
    EXPECT_EQ(Do(dev + ".prop_enablemodesharing"), "0\n");
}

// A value that is not a number is refused where it is set, whatever form
// it comes in, and the device computes as before.
TEST_F(DeviceBounds, NotANumberIsRefusedWithTheValueNamed)
{
    const std::string p = dev + ".cdev.eltlist[3]";
    for (const std::string& field : {dev + ".cdev.eltlist[1].length", p + ".subsect.length", dev + ".lambda"})
        for (const char* text : {"nan", "0/0", "1e308*10"}) {
            SCOPED_TRACE(field + " = " + text);
            const std::string was = Do(field);
            zrerr().reset();
            cmd.Run(field + " = " + text);
            EXPECT_NE(int(zrerr()), 0) << "taken";
            EXPECT_NE(std::string(zrerr().chars()).find(text), std::string::npos) << zrerr().chars();
            zrerr().reset();
            EXPECT_EQ(Do(field), was);
            Do(dev + ".update()");
            EXPECT_LT(std::abs(Output() - before), 1e-12);
        }
}

// A length given as an expression passes where it is set and leaves its
// range when its variable changes: the update refuses it before computing
// anything, and the last result answers with that refusal (it was computed
// from a length that is no longer there) until an update succeeds.
TEST_F(DeviceBounds, AnUpdateRefusesAnExpressionThatLeftItsRange)
{
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"-1", "length = -1 is outside its allowed range: 0 to 1000000000\n"},
        {"1e300", "length = 1e+300 is outside its allowed range: 0 to 1000000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Do(vars + ".setvariable(\"L\",\"" + std::string(c.value) + "\")");
        for (const char* command : {".update()", ".calcoutputfield(3,1)", ".calczfield(10,0,3,0,0,1)"}) {
            SCOPED_TRACE(command);
            zrerr().reset();
            cmd.Run(dev + command);
            EXPECT_STREQ(zrerr().chars(), c.message);
        }
        EXPECT_EQ(ribtest::Refusal(cmd, dev + ".fwdcoeffs[1]"), c.message);
    }
    Do(vars + ".setvariable(\"L\",\"2\")");
    Do(dev + ".update()");
    EXPECT_LT(std::abs(Output() - before), 1e-12);
}

// Every number the device's options publish (its own, as its options
// dialog and its file carry them), walked through the device node's
// published fields so that an option added later is walked too: zero, a
// negative and a huge value are each refused where they are set, naming
// the range and keeping the old value, or taken, read back as set, and
// computed by the device to a passive result.
TEST_F(DeviceBounds, EveryDeviceOptionIsRefusedNamingItsRangeOrTakenAndComputed)
{
    // A second device of one straight planar section over a slab stack
    // (film modes between metal walls): a ridge of 0.5 um, whose section
    // width, etch depth beside the ridge and temperature are left to follow
    // the device's options.
    Do(kPrj + ".addsubnode(\"slabwgNode\",\"stack\")");
    const std::string slab = kPrj + ".subnodes[4]";
    const double sizes[3] = {1.5, 0.4, 1.5}, indices[3] = {1.444, 3.476, 1.444};
    for (int k = 1; k <= 3; ++k) {
        const std::string l = slab + ".layers[" + std::to_string(k) + "]";
        Do(slab + ".insertlayer(" + std::to_string(k) + ")");
        Do(l + ".size = " + std::to_string(sizes[k - 1]));
        for (const char* c : {"11", "22", "33"}) Do(l + ".nr" + c + " = " + std::to_string(indices[k - 1]));
    }
    Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev2\")");
    dev = kPrj + ".subnodes[5]";
    for (const char* line :
         {".lambda = 1.55", ".svp.solvid = 1", ".svp.buff = \"V2 6 0 1\"", ".mlp.maxnmodes = 3", ".mlp.evend = 0.5",
          ".lhsbc.type = 1", ".rhsbc.type = 1", ".topbc.type = 1", ".botbc.type = 1", ".cdev.newgenridge(1,\"stack\")",
          ".cdev.eltlist[1].is_straight = 1", ".cdev.eltlist[1].length = 2", ".cdev.eltlist[1].paths.addpath(1)",
          ".cdev.eltlist[1].paths.list[1].widthL = 0.5", ".update()"})
        Do(dev + line);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GT(std::abs(Output()), 0.99);
    zrProjectNode* project = manager.getNodes()[1];
    ZRObject* node = project->getNodes()[5];
    ASSERT_TRUE(dynamic_cast<SVDeviceNode*>(node));
    List<ZRCommandElt> fields;
    ZRCommandElt self;
    self.Init(node, ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
    self.getChildList(fields, true);
    std::vector<std::string> names;
    for (int f = 1; f <= fields.size(); ++f) {
        ZRCommandElt& x = fields[f];
        const int t = x.getType();
        if (x.getNdims() != 0 || x.IsReadOnly() || x.IsResult()) continue;
        if (t == ZRCMD_INT || t == ZRCMD_DOUBLE || t == ZRCMD_PARAM_INT || t == ZRCMD_PARAM_DOUBLE)
            names.push_back(x.getName().Chars());
    }
    for (const char* option : {"lambda", "pswidth", "psetchdepth", "subtemp", "prop_tolerance"})
        EXPECT_NE(std::find(names.begin(), names.end(), option), names.end()) << option << " is not walked";
    int refused = 0, taken = 0;
    for (const std::string& name : names) {
        const std::string field = dev + "." + name;
        for (const double v : {0.0, -1.0, 1e6}) {
            SCOPED_TRACE(field + " = " + std::to_string(v));
            const std::string was = Do(field);
            zrerr().reset();
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", v);
            cmd.Run(field + " = " + text);
            if (zrerr()) {
                ++refused;
                EXPECT_NE(std::string(zrerr().chars()).find(name + " = " + text + " is outside its allowed range"),
                          std::string::npos)
                    << zrerr().chars();
                zrerr().reset();
                EXPECT_EQ(Do(field), was) << "the refused value must not be kept";
                continue;
            }
            ++taken;
            EXPECT_EQ(std::strtod(Do(field).c_str(), nullptr), v) << "reads back as " << Do(field);
            zrerr().reset();
            cmd.Run(dev + ".update()");
            EXPECT_FALSE(zrerr()) << "taken, but not computed: " << zrerr().chars();
            zrerr().reset();
            EXPECT_LE(std::abs(Output()), 1 + 1e-9) << "the device must stay passive";
            EXPECT_FALSE(zrerr()) << zrerr().chars();
            zrerr().reset();
            cmd.Run(field + " = " + was);
            EXPECT_FALSE(zrerr()) << "restoring " << was << ": " << zrerr().chars();
            zrerr().reset();
        }
    }
    std::printf("%zu device options walked: %d values refused at set, %d taken\n", names.size(), refused, taken);
}

// Every integer count and method a user can set on the device, its
// sections and their mode-list settings, at the limits of its type, then
// an update: either refused with a message naming the value, or computed.
// Nothing here may overflow (the sanitizer build stops at the first).
TEST_F(DeviceBounds, EveryCountAtItsTypesLimitsIsRefusedOrComputed)
{
    const std::string s = dev + ".cdev.eltlist[1]", p = dev + ".cdev.eltlist[3]";
    std::vector<std::string> counts;
    for (const std::string& owner : {dev, s, p + ".subsect"})
        for (const char* m : {".mlp.maxnmodes", ".mlp.nx", ".mlp.ny", ".mlp.mintefrac", ".mlp.maxtefrac", ".mlp.speed"})
            counts.push_back(owner + m);
    for (const char* m : {".joint_method", ".prop_method", ".joint_normalise", ".prop_enableevscan", ".cdev.eltlist[2].method"})
        counts.push_back(dev + m);
    counts.push_back(p + ".nperiod");
    counts.push_back(p + ".subjoint.method");
    for (const std::string& count : counts) {
        for (const long long limit : {(long long)INT_MAX, (long long)INT_MIN, 1LL << 40}) {
            SCOPED_TRACE(count + " = " + std::to_string(limit));
            zrerr().reset();
            std::string was = cmd.Run(count);
            while (!was.empty() && (was.back() == '\n' || was.back() == ' ')) was.pop_back();
            if (zrerr()) {
                ADD_FAILURE() << count << " is not published: " << zrerr().chars();
                zrerr().reset();
                continue;
            }
            cmd.Run(count + " = " + std::to_string(limit));
            const std::string set = zrerr() ? zrerr().chars() : "";
            zrerr().reset();
            if (!set.empty()) {
                EXPECT_NE(set.find("is outside its allowed range"), std::string::npos) << set;
                // (An empty value, a joint following the device's method, prints nothing.)
                EXPECT_EQ(cmd.Run(count), was.empty() ? std::string() : was + "\n") << "a refused count must not be kept";
            }
            cmd.Run(dev + ".update()");
            zrerr().reset();
            // The same count through a variable that reaches the limit after
            // it was set: the update meets it.
            // (An empty value, a joint following the device's method, starts
            // the variable at 0.)
            Do(vars + ".setvariable(\"N\",\"" + (was.empty() ? std::string("0") : was) + "\")");
            Do(count + " = N");
            Do(vars + ".setvariable(\"N\",\"" + std::to_string(limit) + "\")");
            cmd.Run(dev + ".update()");
            zrerr().reset();
            cmd.Run(count + " = " + was);
            zrerr().reset();
        }
    }
    Do(dev + ".update()");
    EXPECT_LT(std::abs(Output() - before), 1e-12) << "the counts put back, the device computes as before";
}

}  // namespace devbounds
