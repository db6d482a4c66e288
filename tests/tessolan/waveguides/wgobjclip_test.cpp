// The clipboard's hold on the node objects its entries were copied from:
// none.  A destroyed source is forgotten, the copy stays, and clearing
// deletes every copy once.
#include <gtest/gtest.h>

#include <memory>

#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/project/zrnodeobj.h"

namespace {

// A copied object that counts its destructions.
class ObjClipCountedCopy : public ZRObject {
public:
    explicit ObjClipCountedCopy(int* counter) : deaths(counter) {}
    ~ObjClipCountedCopy() override { ++*deaths; }
    int value = 42;

private:
    int* deaths;
};

TEST(ObjClipboardSources, DestroyedSourceLeavesTheCopyAndClearDeletesItOnce)
{
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    int deaths = 0;
    auto* source = new zrNodeObject;
    auto* other = new zrNodeObject;
    zrRefPtr<zrNodeObject> holdOther(other);
    clip.Insert(1, std::unique_ptr<ZRObject>(new ObjClipCountedCopy(&deaths)), nullptr);
    clip.setSource(1, source);
    clip.Insert(2, nullptr, nullptr);
    clip.setSource(2, other);
    ASSERT_EQ(clip.size(), 2);
    {
        // The source is held by one counted reference, as in a node, and
        // dies with its release: the clipboard does not keep it alive.
        zrRefPtr<zrNodeObject> hold(source);
    }
    EXPECT_EQ(clip.getSource(1), nullptr);
    EXPECT_EQ(clip.getSource(2), other);  // only the destroyed one is forgotten
    ASSERT_NE(clip.getObject(1), nullptr);
    EXPECT_EQ(static_cast<ObjClipCountedCopy*>(clip.getObject(1))->value, 42);
    EXPECT_EQ(deaths, 0);
    clip.Clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(clip.size(), 0);
    clip.Clear();
    EXPECT_EQ(deaths, 1);
}

TEST(ObjClipboardSources, ClearingACopyThatIsAnotherEntrysSourceIsSafe)
{
    // Deleting the first entry's copy tells the clipboard that a source
    // died while it is being emptied.
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    auto* copy = new zrNodeObject;
    clip.Insert(1, std::unique_ptr<ZRObject>(copy), nullptr);
    clip.Insert(2, nullptr, nullptr);
    clip.setSource(2, copy);
    clip.setSource(1, copy);
    clip.Clear();
    EXPECT_EQ(clip.size(), 0);
    EXPECT_EQ(clip.getSource(1), nullptr);
}

}  // namespace
