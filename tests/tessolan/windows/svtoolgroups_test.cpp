// The device window's tool groups: the tools each group offers, the tool a
// group button performs after a drop-down choice, and two frames' groups
// kept apart.
#include <gtest/gtest.h>

#include <string>

#include "tessolan/windows/devicewindow/svtoolgroups.h"

namespace {

TEST(DeviceToolGroups, ButtonsStartOnTheirFirstToolAndFollowTheChoice)
{
    SVDeviceToolGroups g;
    struct Case {
        int button, first;
    };
    for (const Case c : {Case{50, 51}, Case{60, 61}, Case{70, 72}, Case{80, 81}})
        EXPECT_EQ(g.MapGroupButton(c.button), c.first) << c.button;
    EXPECT_EQ(g.MapGroupButton(121), 121);  // not a group button
    // "free-space joint" from the joint group's drop-down.
    SVToolGroup* joints = g.GroupOfDropDownId(1062);
    ASSERT_EQ(joints, &g.jointTools);
    EXPECT_EQ(joints->Select(1062), 62);
    ASSERT_NE(joints->Selected(), nullptr);
    EXPECT_EQ(std::string(joints->Selected()->bitmapName), "IDB_SVfspaceJoint");
    EXPECT_EQ(std::string(joints->Selected()->shortHelp), "free-space joint");
    EXPECT_EQ(std::string(joints->Selected()->longHelp), "add a free-space joint");
    EXPECT_EQ(g.MapGroupButton(60), 62);  // a later click inserts another
    // The periodic choice changes only the periodic group; button 70 maps too.
    ASSERT_EQ(g.GroupOfDropDownId(1071), &g.periodicTools);
    EXPECT_EQ(g.periodicTools.Select(1071), 71);
    EXPECT_EQ(g.MapGroupButton(70), 71);
    EXPECT_EQ(g.MapGroupButton(80), 81);
    EXPECT_EQ(g.MapGroupButton(50), 51);
    // An id without a tool leaves the button as it was.
    EXPECT_EQ(g.jointTools.Select(1063), 63);
    EXPECT_EQ(g.MapGroupButton(60), 62);
    // Ranges: 1051-1054, 1061-1065, 1071-1072, 1081-1085.
    EXPECT_EQ(g.GroupOfDropDownId(1050), nullptr);
    EXPECT_EQ(g.GroupOfDropDownId(1054), &g.wgSectionTools);
    EXPECT_EQ(g.GroupOfDropDownId(1065), &g.jointTools);
    EXPECT_EQ(g.GroupOfDropDownId(1085), &g.planarTools);
    EXPECT_EQ(g.GroupOfDropDownId(62), nullptr);
    EXPECT_EQ(g.wgSectionTools.Tools().size(), 4u);
    EXPECT_EQ(g.jointTools.Tools().size(), 3u);
    EXPECT_EQ(g.periodicTools.Tools().size(), 2u);
    EXPECT_EQ(g.planarTools.Tools().size(), 4u);
}

TEST(DeviceToolGroups, TwoFramesKeepTheirOwnSelections)
{
    SVDeviceToolGroups first;
    first.jointTools.Select(1062);
    SVDeviceToolGroups second;  // a second frame opens
    EXPECT_EQ(second.MapGroupButton(60), 61);
    EXPECT_EQ(first.MapGroupButton(60), 62);
    second.wgSectionTools.Select(1053);
    EXPECT_EQ(first.MapGroupButton(50), 51);
    EXPECT_EQ(second.MapGroupButton(50), 53);
}

}  // namespace
