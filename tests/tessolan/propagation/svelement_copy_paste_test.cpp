// An element's own "copy" followed by the pastes that take elements: the
// periodic section's "pastesubelt" and the device's "insertsubelt" and
// "insertsubeltasref", within one project and across two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paste_devices_fixture.h"
#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace {

using proptest::TestJoint;
using proptest::TestSection;

class ElementCopyPaste : public proptest::PasteDevicesFixture {
protected:
    void SetUp() override
    {
        proptest::PasteDevicesFixture::SetUp();
        if (HasFatalFailure()) return;
        // Device B: S J P S, the periodic section with a cell of length 7.
        ASSERT_EQ(Run(b, ".newpsect(3)"), "");
        ASSERT_EQ(Run(b, ".deletesubelt(4)"), "");
        p = static_cast<SVperiodic*>(b->Elt(3));
        ASSERT_TRUE(p->IsMainType(SVperiodic::getStaticClassInfo()));
        p->setPelt(new TestSection(7.0));
        p->setPelt(new TestJoint);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
    }

    SVperiodic* p = nullptr;
};

// What an element's copy is pasted as, by where it was copied from.
TEST_F(ElementCopyPaste, ACopiedElementIsPastedAsACopy)
{
    struct Case {
        const char* what;
        int device;        // 0: A, 1: B, 2: C (another project)
        const char* copy;  // the copy command on that device
        double length;     // of the element copied
    };
    const Case cases[] = {
        {"entry of another device", 0, ".eltlist[3].copy()", 3.0},
        {"entry of the same device", 1, ".eltlist[1].copy()", 10.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SVcomponent* from = k.device == 0 ? a : b;
        ASSERT_EQ(Run(from, k.copy), "");
        ASSERT_EQ(wgObjClipboard().size(), 1);
        SVelement* source = static_cast<SVelement*>(wgObjClipboard().getSource(1));
        // Into the periodic section of B: the copy becomes its cell.
        ASSERT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "");
        ASSERT_TRUE(p->subsect.get());
        EXPECT_NE(p->subsect.get(), source);
        EXPECT_EQ(p->subsect->GetLength(), k.length);
        // Into device A: a copy at position 1, the rest moved on.
        ASSERT_EQ(Run(a, ".insertsubelt(1)"), "");
        ASSERT_EQ(a->nElts(), 4);
        EXPECT_TRUE(a->Elt(1)->IsMainType(&TestSection::cinfo));
        EXPECT_NE(a->Elt(1), source);
        EXPECT_EQ(a->Elt(1)->GetLength(), k.length);
        ASSERT_EQ(Run(a, ".deletesubelt(1)"), "");
    }
}

// A periodic section's cell knows its section, and through it the device
// and the project: its copy is pasted as any entry's is, also over the cell
// itself, and once the cell it was copied from is gone.
TEST_F(ElementCopyPaste, ACopiedCellIsPastedAsACopy)
{
    SVelement* cell = p->subsect.get();
    ASSERT_EQ(Run(b, ".eltlist[3].subsect.copy()"), "");
    ASSERT_EQ(wgObjClipboard().size(), 1);
    ASSERT_EQ(Run(a, ".insertsubelt(1)"), "");
    ASSERT_EQ(a->nElts(), 4);
    EXPECT_NE(a->Elt(1), cell);
    EXPECT_EQ(a->Elt(1)->GetLength(), 7.0);
    // A reference names an entry of the device by position: a cell is none.
    ASSERT_EQ(RunCatching(b, ".insertsubeltasref(1)"), "");
    EXPECT_NE(printed.find(proptest::kNoReferenceIntoAnotherNode), std::string::npos);
    EXPECT_EQ(b->nElts(), 3);
    // Over the cell it was copied from, which goes.
    ASSERT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "");
    ASSERT_TRUE(p->subsect.get());
    EXPECT_EQ(p->subsect->GetLength(), 7.0);
    ASSERT_EQ(Run(a, ".insertsubelt(5)"), "");
    ASSERT_EQ(a->nElts(), 5);
    EXPECT_EQ(a->Elt(5)->GetLength(), 7.0);
}

TEST_F(ElementCopyPaste, ReferencesOnlyToAnEntryOfTheDeviceItself)
{
    ASSERT_EQ(Run(a, ".eltlist[3].copy()"), "");
    ASSERT_EQ(Run(a, ".insertsubeltasref(4)"), "");
    ASSERT_EQ(a->nElts(), 4);
    ASSERT_TRUE(a->Elt(4)->IsMainType(SVRefSection::getStaticClassInfo()));
    EXPECT_EQ(static_cast<SVRefSection*>(a->Elt(4))->Ref(), a->Elt(3));
    // Into another device of the project: no reference, the other device's
    // text could not name it.
    ASSERT_EQ(RunCatching(b, ".insertsubeltasref(4)"), "");
    EXPECT_NE(printed.find(proptest::kNoReferenceIntoAnotherNode), std::string::npos);
    EXPECT_EQ(b->nElts(), 3);
}

// Copies that may not be pasted are refused plainly by every paste.
TEST_F(ElementCopyPaste, CopiesFromElsewhereAreRefused)
{
    const struct {
        const char* what;
        SVcomponent* device;
        const char* copy;
    } cases[] = {
        {"entry of another project", c, ".eltlist[1].copy()"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(Run(k.device, k.copy), "");
        ASSERT_EQ(wgObjClipboard().size(), 1);
        SVelement* cell = p->subsect.get();
        EXPECT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "operation not allowed\n");
        EXPECT_EQ(p->subsect.get(), cell);
        EXPECT_EQ(Run(a, ".insertsubelt(1)"), "operation not allowed.\n");
        EXPECT_EQ(Run(a, ".insertsubeltasref(1)"), "operation not allowed.\n");
        EXPECT_EQ(a->nElts(), 3);
    }
}

}  // namespace
