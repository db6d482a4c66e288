// Number formats typed for a chart export: only a format that prints
// exactly one double is taken.
#include <gtest/gtest.h>

#include "zrcore/zentavis/zvutil.h"

namespace {

TEST(ChartNumberFormat, OnlyOneDoubleConversionIsTaken)
{
    struct Case {
        const char* format;
        bool taken;
    } cases[] = {
        {"%-12.6g", true},       {"%.3f", true},   {"%8.3f", true}, {"%E", true},     {"x=%+#010.4e%%", true},
        {"%% %G", true},         {"%s", false},    {"%n", false},   {"%f %f", false}, {"%d", false},
        {"%lf", false},          {"%Lf", false},   {"%*f", false},  {"%.*f", false},  {"%101f", false},
        {"%.999999999f", false}, {"plain", false}, {"%", false},    {"%%", false},    {"", false},
        {"%.3", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zvIsOneDoubleFormat(c.format), c.taken) << c.format;
    EXPECT_FALSE(zvIsOneDoubleFormat(nullptr));
}

}  // namespace
