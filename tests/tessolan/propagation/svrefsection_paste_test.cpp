// Pasting clipboard elements into devices of a project by the device
// commands: copies, references, and the entries refused, between two
// device nodes of one project and a node of another project.
#include <gtest/gtest.h>

#include <string>

#include "paste_devices_fixture.h"
#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using proptest::TestJoint;
using proptest::TestSection;

class PasteProject : public proptest::PasteDevicesFixture {};

TEST_F(PasteProject, CutThenInsertRestoresCopiesInOrder)
{
    SVelement* first = a->Elt(1);
    // Held here so that the copy cannot be given the freed original's address.
    zrRefPtr<SVelement> keepFirst(first);
    ASSERT_EQ(Run(a, ".cutsubelt(1,2)"), "");
    ASSERT_EQ(a->nElts(), 1);
    ASSERT_EQ(Run(a, ".insertsubelt(1)"), "");
    ASSERT_EQ(a->nElts(), 3);
    EXPECT_NE(a->Elt(1), first);
    EXPECT_TRUE(a->Elt(1)->IsMainType(&TestSection::cinfo));
    EXPECT_EQ(a->Elt(1)->GetLength(), 1.0);
    EXPECT_TRUE(a->Elt(2)->IsMainType(&TestJoint::cinfo));
    EXPECT_EQ(a->Elt(3)->GetLength(), 3.0);
    a->CheckStructure();
    EXPECT_FALSE(zrerr()) << zrerr().chars();
}

TEST_F(PasteProject, ReferencesWhereTheyAreAllowed)
{
    // A joint is never referred to: a copy, and a warning.
    ASSERT_EQ(Run(a, ".copysubelt(2)"), "");
    ASSERT_EQ(RunCatching(a, ".insertsubeltasref(2)"), "");
    EXPECT_NE(printed.find("WARNING: copy of Joint inserted instead of ref\n"), std::string::npos);
    ASSERT_EQ(a->nElts(), 4);
    EXPECT_TRUE(a->Elt(2)->IsMainType(&TestJoint::cinfo));
    EXPECT_NE(a->Elt(2), a->Elt(3));
    ASSERT_EQ(Run(a, ".deletesubelt(2)"), "");

    // A sub-section of device A: into A a reference, into B refused.
    ASSERT_EQ(Run(a, ".copysubelt(3)"), "");
    ASSERT_EQ(RunCatching(b, ".insertsubeltasref(4)"), "");
    EXPECT_NE(printed.find(proptest::kNoReferenceIntoAnotherNode), std::string::npos);
    EXPECT_EQ(b->nElts(), 3);
    ASSERT_EQ(Run(a, ".insertsubeltasref(4)"), "");
    ASSERT_EQ(a->nElts(), 4);
    ASSERT_TRUE(a->Elt(4)->IsMainType(SVRefSection::getStaticClassInfo()));
    EXPECT_EQ(static_cast<SVRefSection*>(a->Elt(4))->Ref(), a->Elt(3));
    ASSERT_EQ(Run(a, ".deletesubelt(4)"), "");

    // A whole device of the project is always referred to; pasted into
    // itself it is refused.
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    clip.Insert(1, std::unique_ptr<ZRObject>(), b);
    clip.setSource(1, b);
    ASSERT_EQ(Run(a, ".insertsubelt(4)"), "");
    ASSERT_EQ(a->nElts(), 4);
    ASSERT_TRUE(a->Elt(4)->IsMainType(SVRefSection::getStaticClassInfo()));
    EXPECT_EQ(static_cast<SVRefSection*>(a->Elt(4))->Ref(), b);
    EXPECT_EQ(a->Elt(4)->GetLength(), 40.0);
    ASSERT_EQ(RunCatching(b, ".insertsubelt(4)"), "");
    EXPECT_NE(printed.find("unable to insert elt 1: recursive insertions not allowed!\n"), std::string::npos);
    EXPECT_EQ(b->nElts(), 3);
    // Device A now refers to B: B may not refer to A either.
    clip.Clear();
    clip.Insert(1, std::unique_ptr<ZRObject>(), a);
    clip.setSource(1, a);
    ASSERT_EQ(RunCatching(b, ".insertsubelt(4)"), "");
    EXPECT_NE(printed.find("unable to insert elt 1: recursive insertions not allowed!\n"), std::string::npos);
    EXPECT_EQ(b->nElts(), 3);
}

TEST_F(PasteProject, EntriesOfAnotherProjectAreRefused)
{
    ASSERT_EQ(Run(c, ".copysubelt(1)"), "");
    EXPECT_EQ(Run(a, ".insertsubelt(1)"), "operation not allowed.\n");
    EXPECT_EQ(Run(a, ".insertsubeltasref(1)"), "operation not allowed.\n");
    EXPECT_EQ(a->nElts(), 3);
}

TEST_F(PasteProject, SharedCellAndNodeReferencesAreWrittenByPathAndFoundAgain)
{
    // A periodic section in B whose cell is device A, and a reference to A.
    SVperiodic* p = new SVperiodic;
    p->nperiod = 2;
    b->insertSubElt(p, 4);
    b->insertSubElt(new TestJoint, 4);
    p->setPelt(a);
    p->setPelt(new TestJoint);
    SVRefSection* r = new SVRefSection;
    b->insertSubElt(new TestJoint, 6);
    b->insertSubElt(r, 7);
    r->setRef(a);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    TextBlock first;
    ASSERT_TRUE(b->WriteTB(first, nodes[1]));
    const std::string text = first.getText();
    EXPECT_NE(text.find("2 \"../devA\" 1 //nperiod cdsref cdjref"), std::string::npos) << text;
    EXPECT_NE(text.find("0 \"../devA\" // zFlip refSectionID"), std::string::npos) << text;

    zrRefPtr<SVcomponent> back(new SVcomponent);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in)) << zrerr().chars();
    back->setOwner(nodes[1]);
    back->relink(nodes[1]);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(back->nElts(), 7);
    EXPECT_EQ(static_cast<SVperiodic*>(back->Elt(5))->subsect.get(), a);
    EXPECT_EQ(static_cast<SVRefSection*>(back->Elt(7))->Ref(), a);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, nodes[1]));
    EXPECT_EQ(std::string(second.getText()), text);
    back->setOwner(nullptr);
}

TEST_F(PasteProject, PeriodicSectionTakesItsCellFromTheClipboard)
{
    ASSERT_EQ(Run(b, ".newpsect(3)"), "");
    ASSERT_EQ(Run(b, ".deletesubelt(4)"), "");  // S J P S less the old second section
    ASSERT_EQ(b->nElts(), 3);
    SVperiodic* p = static_cast<SVperiodic*>(b->Elt(3));
    ASSERT_TRUE(p->IsMainType(SVperiodic::getStaticClassInfo()));
    // A sub-section: a copy becomes the cell.
    ASSERT_EQ(Run(a, ".copysubelt(3)"), "");
    ASSERT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "");
    ASSERT_TRUE(p->subsect.get());
    EXPECT_NE(p->subsect.get(), a->Elt(3));
    EXPECT_EQ(p->subsect->GetLength(), 3.0);
    // A whole device of the project is shared.
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    clip.Insert(1, std::unique_ptr<ZRObject>(), a);
    clip.setSource(1, a);
    ASSERT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "");
    EXPECT_EQ(p->subsect.get(), a);
    // Not across projects.
    ASSERT_EQ(Run(c, ".copysubelt(1)"), "");
    EXPECT_EQ(Run(b, ".eltlist[3].pastesubelt()"), "operation not allowed\n");
    EXPECT_EQ(p->subsect.get(), a);
    // The free-space joint is linked in: it becomes the cell's joint.
    EXPECT_EQ(Run(b, ".eltlist[3].newfsjoint()"), "");
    EXPECT_NE(dynamic_cast<SVfspaceJoint*>(p->subjoint.get()), nullptr);
    EXPECT_EQ(Run(b, ".eltlist[3].newwgsect(\"nowg\")"), "could not find waveguide nowg");
    EXPECT_EQ(p->subsect.get(), a);
    // A new bend becomes the cell.
    EXPECT_EQ(Run(b, ".eltlist[3].newbend()"), "");
    EXPECT_NE(dynamic_cast<SVbend*>(p->subsect.get()), nullptr);
}

}  // namespace
