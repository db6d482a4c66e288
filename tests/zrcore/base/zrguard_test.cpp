// The guard where an action begins: memory running out inside a named need
// is told with that need, also when another action runs while the failed
// one unwinds (a window event handled from a destructor on the way out),
// and that other action neither takes the need nor loses it.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

namespace {

// Runs a guarded action of its own when it goes, as a handler of window
// events does when a destructor lets the event loop run; fails that action
// with memory running out when asked.
struct ActionOnTheWayOut {
    ActionOnTheWayOut(bool f, Error* r) : fails(f), record(r) {}
    bool fails;
    Error* record;
    ~ActionOnTheWayOut()
    {
        zrGuardAction(
            "", [this] {
                if (fails) throw std::bad_alloc();
            },
            record);
    }
};

TEST(ActionGuard, MemoryRunningOutNamesTheNeedOfTheWorkThatRanOut)
{
    for (const bool nested : {false, true})
        for (const bool nestedFails : {false, true}) {
            if (!nested && nestedFails) continue;
            SCOPED_TRACE(std::string(nested ? "an action on the way out" : "alone") +
                         (nestedFails ? ", which runs out itself" : ""));
            Error outer, inner;
            const bool ok = zrGuardAction(
                "", [&] {
                    // Made before the need: it goes after the need has been
                    // told, while the failure unwinds.
                    std::optional<ActionOnTheWayOut> later;
                    if (nested) later.emplace(nestedFails, &inner);
                    const zrMemoryNeed need("the field of 512 \u00d7 2048 points", 96.0 * 1024 * 1024);
                    throw std::bad_alloc();
                },
                &outer);
            EXPECT_FALSE(ok);
            EXPECT_STREQ(outer.chars(), "out of memory: the field of 512 \u00d7 2048 points needs about 96 MB\n");
            EXPECT_EQ(outer.detail, ZRDETAIL_OUT_OF_MEMORY);
            if (nestedFails) {
                EXPECT_STREQ(inner.chars(), "out of memory\n");
                EXPECT_EQ(inner.detail, ZRDETAIL_OUT_OF_MEMORY);
            } else {
                EXPECT_FALSE(inner) << inner.chars();
            }
        }
    // The next action, failing outside any need, names none.
    Error next;
    EXPECT_FALSE(zrGuardAction("", [] { throw std::bad_alloc(); }, &next));
    EXPECT_STREQ(next.chars(), "out of memory\n");
}

// Work that tells of memory running out in its own words marks the error
// as such, so that no object keeps it as the answer to its inputs.
TEST(ActionGuard, OwnWordsForMemoryRunningOutCarryItsMark)
{
    Error e;
    zrOutOfMemory(&e, "FDM Solver error 2. Out of Memory\n");
    EXPECT_STREQ(e.chars(), "FDM Solver error 2. Out of Memory\n");
    EXPECT_EQ(int(e), ZRERR_GENERAL);
    EXPECT_EQ(e.detail, ZRDETAIL_OUT_OF_MEMORY);
    Error other;
    other.set("no modes found\n");
    EXPECT_NE(other.detail, ZRDETAIL_OUT_OF_MEMORY);
}

}  // namespace
