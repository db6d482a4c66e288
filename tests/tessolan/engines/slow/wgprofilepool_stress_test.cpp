#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "../profilestress.h"

TEST(ProfilePoolStress, EightThreadsForTenSeconds)
{
    char tmpl[] = "/tmp/vmpstressXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/swap";
    wgSetVMPSwapDir(dir.c_str());
    runProfileStress(10.0, 8);
}
