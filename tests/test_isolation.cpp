// Linked into every test program: the output hooks are process-wide, and a
// fixture that installs its own for its cases would leave them to every
// later suite of the program, whose cases then pass when run alone (as ctest
// runs each suite) and fail in a run of the whole program.  After each
// suite the hooks the program started its cases with are put back.
#include <gtest/gtest.h>

#include "zrcore/base/zroutputhooks.h"

namespace {

class PutBackOutputHooks : public testing::EmptyTestEventListener {
public:
    void OnEnvironmentsSetUpEnd(const testing::UnitTest&) override { atStart = zrGetOutputHooks(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { zrSetOutputHooks(atStart); }

private:
    zrOutputHooks atStart;
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new PutBackOutputHooks);
    return true;
}();

}  // namespace
