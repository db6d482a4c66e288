// A list holds no more regions or windows than a device's text reads back:
// the insert beyond the bound is refused by command, the list kept, and the
// full list reads back whole.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

template <class L>
std::string Text(L& l)
{
    TextBlock b;
    l.WriteTB(b);
    return b.getText() ? std::string(b.getText()) : std::string();
}

template <class L>
int ReadBackCount(const std::string& text)
{
    L back;
    TextBlock b;
    if (!b.LoadBlock(text.c_str())) return -1;
    const int before = GetSyntaxErrCount();
    const bool ok = back.ReadTB(b);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetSyntaxErrCount(), before);
    EXPECT_EQ(Text(back), text);
    return back.count();
}

TEST(RegionLimits, InsertBeyondTheReadersBoundIsRefused)
{
    zrerr().reset();
    RTregionList regions;
    IntensityWindowList windows;
    wgtest::NamedInterp rc("reg", regions);
    wgtest::NamedInterp wc("win", windows);
    for (int i = 1; i < kSVMaxRegions; ++i) {
        regions.InsertRegion(i, i % 2);
        windows.InsertWindow(i, i % 2);
    }
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The last that fits is taken by command, the next refused.
    struct Row {
        wgtest::NamedInterp& cmd;
        const char* command;
        std::string error;
    } rows[] = {
        {rc, "reg.insertregion(1,0)", ""},
        {rc, "reg.insertregion(10001,0)",
         "a region list holds at most " + std::to_string(kSVMaxRegions) + " regions\n"},
        {rc, "reg.insertregion(1,1)", "a region list holds at most " + std::to_string(kSVMaxRegions) + " regions\n"},
        {wc, "win.insertwindow(1,0)", ""},
        {wc, "win.insertwindow(10001,1)",
         "a window list holds at most " + std::to_string(kSVMaxRegions) + " intensity windows\n"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.command);
        zrerr().reset();
        row.cmd.Run(row.command);
        EXPECT_EQ(zrerr() ? std::string(zrerr().chars()) : std::string(), row.error);
        zrerr().reset();
        EXPECT_EQ(regions.count(), kSVMaxRegions);
    }
    EXPECT_EQ(windows.count(), kSVMaxRegions);
    EXPECT_EQ(ReadBackCount<RTregionList>(Text(regions)), kSVMaxRegions);
    EXPECT_EQ(ReadBackCount<IntensityWindowList>(Text(windows)), kSVMaxRegions);
}

}  // namespace
