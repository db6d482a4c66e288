// Values of an optimiser that no run can keep to, refused through commands
// with a message that names the value and its allowed range, the settings
// as they were; and an objective that is not a number ends its run with a
// message naming the point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrakine_fixture.h"

namespace ostest {
namespace {

TEST_F(Optimiser, SettingsNoRunCanKeepToAreRefusedNamingTheirRange)
{
    const struct Case {
        std::vector<std::string> setup;  // each must succeed
        std::string command;             // refused
        std::string readback;            // reads back the same afterwards
        const char* message;
    } cases[] = {
        {{}, "opt.params.addindepvar(\"w\",5,-5,0)", "opt.params.indepvarlist[2].name",
         "maxval of w = -5 is outside its allowed range: 5 to 1.797693135e+308\n"},
        {{}, "opt.params.addindepvar(\"w\",nan,5,0)", "opt.params.indepvarlist[2].name",
         "minval = nan is not a finite number\n"},
        {{}, "opt.params.maxfnevals = -1", "opt.params.maxfnevals",
         "maxfnevals = -1 is outside its allowed range: 0 to 10000000\n"},
        {{}, "opt.params.maxfnevals = 2147483647", "opt.params.maxfnevals",
         "maxfnevals = 2147483647 is outside its allowed range: 0 to 10000000\n"},
        // A count is whole or refused as given: never cut to 7 or to 0.
        {{}, "opt.params.maxfnevals = 7.9", "opt.params.maxfnevals", "maxfnevals = 7.9 is not a whole number\n"},
        {{}, "opt.params.maxfnevals = 0.1+0.2", "opt.params.maxfnevals",
         "maxfnevals = 0.1+0.2 is not a whole number\n"},
        {{}, "opt.params.maxfnevals = 3000000000", "opt.params.maxfnevals",
         "maxfnevals = 3000000000 is outside its allowed range: 0 to 10000000\n"},
        // One bound at a time may pass the other; the run refuses the range.
        {{"opt.params.indepvarlist[1].minval = 6"}, "opt.run()", "opt.pointlistsize()",
         "maxval of x = 5 is outside its allowed range: 6 to 1.797693135e+308\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TearDown();
        SetUp();
        MakeFixtureT();
        for (const std::string& s : c.setup) {
            Run(s);
            ASSERT_EQ(int(zrerr()), 0) << s << ": " << Err();
        }
        const std::string was = Run(c.readback);
        ASSERT_EQ(int(zrerr()), 0) << Err();
        Run(c.command);
        EXPECT_EQ(Err(), c.message);
        EXPECT_EQ(Run(c.readback), was);
        EXPECT_EQ(int(zrerr()), 0) << Err();
        EXPECT_EQ(opt->getParms().indepvarlist.size(), 2) << "no variable added";
    }
}

// The objective is not a real number anywhere (infinity less infinity, or
// the square root of a negative number, whose real part 0 was once taken
// for its value): the run ends at its first point with a message naming
// that point, whatever the method.
TEST_F(Optimiser, AnObjectiveThatIsNotANumberEndsTheRunNamingThePoint)
{
    const struct {
        const char* objective;
        const char* what;
    } kinds[] = {{"exp(1000+x*x)-exp(1000+x*x)", "not a number"}, {"sqrt(-1-x*x)", "complex, ("}};
    for (const auto& kind : kinds)
    for (const char* method : {"0", "1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string(kind.objective) + ", method " + method);
        TearDown();
        SetUp();
        MakeFixtureT();
        for (const std::string& s : {std::string("opt.params.getuserobjfunc(\"f\").setobjfunc(\"") + kind.objective + "\")",
                                    std::string("opt.params.optmethod=") + method, std::string("opt.params.minboxsize=0.1"),
                                    std::string("opt.params.indepvarlist[2].initval=0.5")}) {
            Run(s);
            ASSERT_EQ(int(zrerr()), 0) << s << ": " << Err();
        }
        Run("opt.run()");
        const std::string e = Err();
        EXPECT_EQ(e.rfind(std::string("the objective is ") + kind.what, 0), 0u) << e;
        EXPECT_NE(e.find(" at x = "), std::string::npos) << e;
        EXPECT_NE(e.find(", y = "), std::string::npos) << e;
        EXPECT_NE(e.find("the run ends there"), std::string::npos) << e;
        EXPECT_EQ(Run("opt.pointlistsize()"), "0") << "no point of a run that ended on its first";
    }
}

}  // namespace
}  // namespace ostest
