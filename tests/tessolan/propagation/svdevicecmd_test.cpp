// The device's commands as scripts issue them: element count and list,
// creation, deletion and copying of entries.
#include <gtest/gtest.h>

#include <string>

#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"

namespace {

using proptest::TestJoint;
using proptest::TestSection;

struct PropChangeCounter : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == ZREVT_PROPCHANGED) ++count;
    }
    int count = 0;
};

class DeviceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        // Sections of lengths 1, 2, ... at odd positions, joints between.
        for (int i = 1; i <= 6; ++i) {
            SVelement* e = i % 2 ? static_cast<SVelement*>(new TestSection(double(i))) : new TestJoint;
            dev->insertSubElt(e, i);
        }
        counter.ListenTo(dev->getEventNode(), 0, 0);
    }
    void TearDown() override
    {
        wgObjClipboard().Clear();
        zrerr().reset();
    }
    std::string Run(const std::string& text)
    {
        zrerr().reset();
        cmd.Run(text);
        return cmd.last;
    }

    zrRefPtr<SVcomponent> dev{new SVcomponent};
    wgtest::NamedInterp cmd{"dev", *dev};
    PropChangeCounter counter;
};

TEST_F(DeviceCommands, CountAndListReachTheElements)
{
    EXPECT_NE(Run("dev.nelts").find("6"), std::string::npos);
    EXPECT_FALSE(zrerr());
    // An element's own members through the list.
    Run("dev.eltlist[3].smat");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    Run("dev.eltlist[7]");
    EXPECT_TRUE(zrerr());
}

TEST_F(DeviceCommands, DeletionTakesPositionsOnceHighestFirst)
{
    SVelement* was[7] = {nullptr};
    for (int i = 1; i <= 6; ++i) was[i] = dev->Elt(i);
    Run("dev.deletesubelt(4,2,4)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(dev->nElts(), 4);
    const int left[] = {1, 3, 5, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dev->Elt(i + 1), was[left[i]]) << i;
    EXPECT_EQ(counter.count, 1);

    // A position that is not a number changes nothing and raises no event.
    Run("dev.deletesubelt(1,x)");
    EXPECT_TRUE(zrerr());
    EXPECT_EQ(dev->nElts(), 4);
    EXPECT_EQ(counter.count, 1);
}

TEST_F(DeviceCommands, CopyTakesOnlyExistingPositions)
{
    dev->deleteSubElt(6);
    ASSERT_EQ(dev->nElts(), 5);
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    // A position the device does not hold is refused, and nothing copied.
    for (const char* bad : {"2,99", "0", "-1", "6"}) {
        Run(std::string("dev.copysubelt(") + bad + ")");
        EXPECT_NE(std::string(zrerr().chars()).find("is outside its allowed range: 1 to 5"), std::string::npos)
            << bad << ": " << zrerr().chars();
        EXPECT_EQ(clip.size(), 0) << bad;
        zrerr().reset();
    }
    Run("dev.copysubelt(2)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(clip.size(), 1);
    EXPECT_EQ(clip.getSource(1), dev->Elt(2));
    ASSERT_NE(clip.getObject(1), nullptr);
    EXPECT_NE(clip.getObject(1), static_cast<ZRObject*>(dev->Elt(2)));
    EXPECT_TRUE(clip.getObject(1)->IsMainType(dev->Elt(2)->getClassInfo()));

    // Several positions: highest first on the clipboard.
    Run("dev.copysubelt(3,1)");
    ASSERT_EQ(clip.size(), 2);
    EXPECT_EQ(clip.getSource(1), dev->Elt(3));
    EXPECT_EQ(clip.getSource(2), dev->Elt(1));
    EXPECT_EQ(dev->nElts(), 5);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(DeviceCommands, CutCopiesThenRemoves)
{
    SVelement* first = dev->Elt(1);
    Run("dev.cutsubelt(1,2)");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(dev->nElts(), 4);
    EXPECT_EQ(wgObjClipboard().size(), 2);
    // The device held the cut elements' last counts: they are gone, the
    // clipboard forgot them as sources and kept its copies.
    (void)first;
    EXPECT_EQ(wgObjClipboard().getSource(2), nullptr);
    ASSERT_NE(wgObjClipboard().getObject(2), nullptr);
    EXPECT_TRUE(wgObjClipboard().getObject(2)->IsKindOf(SVelement::getStaticClassInfo()));
    EXPECT_EQ(counter.count, 1);
}

TEST_F(DeviceCommands, CreationOfAClassNotAvailableSaysSo)
{
    // Every class a creation command names is linked in by now: the
    // creation path is asked for one that is not.
    zrerr().reset();
    dev->NewElement("SVnoSuchElement", 2);
    EXPECT_STREQ(zrerr().chars(), "element class SVnoSuchElement not available\n");
    EXPECT_EQ(dev->nElts(), 6);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(DeviceCommands, CreationInsertsRelinksAndAnnounces)
{
    // The creation path with a class that exists: refused out of range
    // without an event, accepted with one.
    dev->NewElement("TestSection", 0);
    EXPECT_STREQ(zrerr().chars(), "insertion error: index 0 out of range!\n");
    EXPECT_EQ(dev->nElts(), 6);
    EXPECT_EQ(counter.count, 0);
    zrerr().reset();
    dev->NewElement("TestSection", 7);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(dev->nElts(), 7);
    EXPECT_EQ(static_cast<TestSection*>(dev->Elt(7))->relinks, 1);
    EXPECT_EQ(dev->Elt(7)->getParent(), dev.get());
    EXPECT_EQ(counter.count, 1);
    // A class that is not an element is not created.
    dev->NewElement("wgTRmatrix", 1);
    EXPECT_STREQ(zrerr().chars(), "element class wgTRmatrix not available\n");
}

TEST_F(DeviceCommands, CopyOfOneElementGoesToTheClipboardAlone)
{
    Run("dev.copysubelt(1,3)");
    ASSERT_EQ(wgObjClipboard().size(), 2);
    Run("dev.eltlist[3].copy()");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ObjClipboard& clip = wgObjClipboard();
    ASSERT_EQ(clip.size(), 1);
    EXPECT_EQ(clip.getSource(1), dev->Elt(3));
    ASSERT_NE(clip.getObject(1), nullptr);
    ASSERT_TRUE(clip.getObject(1)->IsMainType(&TestSection::cinfo));
    EXPECT_EQ(static_cast<TestSection*>(clip.getObject(1))->GetLength(), 3.0);
    EXPECT_EQ(static_cast<SVelement*>(clip.getObject(1))->getParent(), nullptr);
    EXPECT_EQ(clip.getOwner(1), dev.get());  // the device that holds it
}

TEST_F(DeviceCommands, ResetAndSmatOfAnElement)
{
    Run("dev.eltlist[1].reset()");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    dev->Elt(1)->smat.SetIdentity(2, 2);
    const std::string out = Run("dev.eltlist[1].smat.lr[2][2]");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NE(out.find("1"), std::string::npos) << out;
}

}  // namespace
