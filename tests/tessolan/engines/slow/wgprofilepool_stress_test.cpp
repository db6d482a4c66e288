/*
 * Points the profile pool's swap at a path inside a fresh temporary directory, then runs the
 * shared stress.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "../profilestress.h"

TEST(ProfilePoolStress, EightThreadsTwentyThousandRoundsEach)
{
    char tmpl[] = "/tmp/vmpstressXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/swap";
    wgSetVMPSwapDir(dir.c_str());
    runProfileStress(20000, 8);
}
