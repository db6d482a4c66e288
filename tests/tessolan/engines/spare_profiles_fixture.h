// A test of mode profiles: the error cleared before it, and the spare
// profiles the pool keeps freed after it, so that no test starts with what
// another left behind.
#ifndef TESTS_TESSOLAN_ENGINES_SPARE_PROFILES_FIXTURE_H
#define TESTS_TESSOLAN_ENGINES_SPARE_PROFILES_FIXTURE_H

#include <gtest/gtest.h>

#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

class SpareProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { zrerr().reset(); }
    void TearDown() override
    {
        wgFreeSpareVMPs();
        zrerr().reset();
    }
};

#endif
