// The input/output section, driven through the device's and the section's
// commands: where a device accepts it, its ports (automatic widths, deletion,
// lookups, state-file names), the port waveguides cut from the neighbour's
// face, its text, and its record on guides of lateral silicon slices solved
// by the effective-index engine in its 1-D XZ form:
//  - one port over the whole face transmits the fundamental completely;
//  - two identical cores 2 um apart, one port over each half: the even
//    supermode (phi1 + phi2)/sqrt(2) sends half its power into each port's
//    fundamental, and the ports couple to each other only as weakly as the
//    face reflects;
//  - next to a section that the layout draws as an arc, or a bend, the port
//    mode list is bent by the vertical turn over its length;
//  - next to a lens there is no I/O section.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>
#include <string>
#include <vector>

#include "devicejoint_fixture.h"
#include "proptestelements.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svbend.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

using IoCx = std::complex<double>;
using proptest::Slice;

constexpr double kIoSi = 3.48, kIoSiO2 = 1.444;

class IoSectionTest : public proptest::DeviceJointsFixture {
protected:
    void SetUp() override
    {
        proptest::DeviceJointsFixture::SetUp();
        // Complete mode matching, as the device node's "joint_method" asks.
        node->jointMethod = 0;
    }
    SVioSection* Io(int i) { return static_cast<SVioSection*>(dev->Elt(i)); }
    // The command's error text ("" when it passed); the error is cleared.
    std::string IoRun(const std::string& rest)
    {
        zrerr().reset();
        devCmd->Run("dev" + rest);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    std::string IoOutput(const std::string& rest)
    {
        zrerr().reset();
        const std::string out = devCmd->Run("dev" + rest);
        EXPECT_FALSE(zrerr()) << rest << ": " << zrerr().chars();
        zrerr().reset();
        return out;
    }
    static std::string IoText(SVelement& e)
    {
        TextBlock b;
        e.WriteTB(b, nullptr);
        return b.getText() ? std::string(b.getText()) : std::string();
    }
};

// ------------------------------------------------------------- placement

// Elements of a device before the insertion: S a section, I an I/O section.
void IoBuildChain(SVcomponent& d, const std::string& chain)
{
    int pos = 0;
    for (char c : chain) {
        ++pos;
        if (c == 'S')
            d.insertSubElt(new proptest::TestSection(1.0), pos);
        else
            d.NewElement("SVioSection", pos);
        ASSERT_FALSE(zrerr()) << chain << ": " << zrerr().chars();
    }
}

TEST_F(IoSectionTest, InsertionKeepsIoSectionsAtTheEnds)
{
    const char* const refused = "Can only have an I/O Section at ends";
    const struct {
        const char* chain;
        const char* cls;
        int pos;
        const char* error;
    } rows[] = {
        {"IS", "SVsimpleJoint", 1, refused},  // in front of the section that opens the device
        {"IS", "SVsimpleJoint", 2, ""},
        {"SI", "SVsimpleJoint", 3, refused},  // behind the section that closes it
        {"SI", "SVsimpleJoint", 2, ""},
        {"SS", "SVioSection", 2, refused},  // between two elements
        {"IS", "SVioSection", 2, refused},  // a second one after the first
        {"I", "SVioSection", 1, refused},   // a second one in front of the first
        {"S", "SVioSection", 1, ""},
        {"S", "SVioSection", 2, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.chain) + " + " + row.cls + " at " + std::to_string(row.pos));
        zrRefPtr<SVcomponent> d(new SVcomponent);
        IoBuildChain(*d, row.chain);
        const int before = d->nElts();
        zrerr().reset();
        d->NewElement(row.cls, row.pos);
        EXPECT_EQ(std::string(zrerr() ? zrerr().chars() : ""), row.error);
        EXPECT_EQ(d->nElts(), before + (*row.error ? 0 : 1));
        zrerr().reset();
    }
}

TEST_F(IoSectionTest, NeighboursFollowTheDeviceAndBothAreRefused)
{
    // Opening the device: its neighbour is on its right.
    IoBuildChain(*dev, "S");
    dev->NewElement("SVioSection", 1);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVioSection* io = Io(1);
    EXPECT_EQ(io->RhsNeighbour(), dev->Elt(2));
    EXPECT_EQ(io->LhsNeighbour(), nullptr);
    EXPECT_TRUE(io->OnLeftEnd());
    // The neighbour leaves the device: the pointer goes with it.
    dev->deleteSubElt(2);
    EXPECT_EQ(io->Neighbour(), nullptr);

    // A file that puts one between two sections reads, and the device's
    // relink refuses it.
    {
        const char* text =
            "begin <SVcomponent(2.0)> \"\"\n"
            "//list of subelements follow:\n"
            "begin <TestSection(1.0)> \"\"\n1  // length\nend\n"
            "begin <SVioSection(1.0)>\n  0 // numPorts\nend\n"
            "begin <TestSection(1.0)> \"\"\n2  // length\nend\n"
            "end\n";
        zrRefPtr<SVcomponent> d(new SVcomponent);
        TextBlock tb;
        ASSERT_TRUE(tb.LoadBlock(text));
        zrerr().reset();
        EXPECT_TRUE(d->ReadTB(tb)) << zrerr().chars();
        ASSERT_EQ(d->nElts(), 3);
        d->relink(static_cast<zrProjectNode*>(node));
        EXPECT_STREQ(zrerr().chars(), "Found IO Section in middle of device\n");
        zrerr().reset();
    }
    // A section on either side, set by hand.
    proptest::TestSection a(1.0), b(1.0);
    SVioSection middle;
    middle.SetLhsNeighbour(&a);
    middle.SetRhsNeighbour(&b);
    zrerr().reset();
    middle.relink(nullptr);
    EXPECT_STREQ(zrerr().chars(), "Found IO Section in middle of device\n");
    zrerr().reset();
    // Only sections are neighbours.
    SVsimpleJoint j;
    middle.SetRhsNeighbour(&j);
    EXPECT_EQ(middle.RhsNeighbour(), nullptr);
    middle.relink(nullptr);
    EXPECT_FALSE(zrerr());
    middle.SetLhsNeighbour(nullptr);
}

// ------------------------------------------------------------------ ports

TEST_F(IoSectionTest, PortsGetTheirWidthsAndDistinctStateFiles)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    DevOk(".newwgsect(1,\"face\",1)");
    DevOk(".newiosection(2)");
    SVioSection* io = Io(2);
    const struct {
        const char* command;
        const char* error;
        int nports;
    } steps[] = {
        {".eltlist[2].addport(0)", "", 1},  // half the face: [-1, 1]
        {".eltlist[2].addport(0.5)", "No space for new port\n", 1},  // inside it
        {".eltlist[2].addport(1)", "No space for new port\n", 1},    // on its edge
        {".eltlist[2].addport(1.5)", "", 2},   // twice the distance to the edge at 1: [1, 2]
        {".eltlist[2].addport(-1.25)", "", 3},  // [-1.5, -1]
        {".eltlist[2].delport(0)", "", 2},
        {".eltlist[2].delport(5)", "", 2},      // outside every port: nothing
        {".eltlist[2].addport(0.2)", "", 3},   // between -1 and 1: 2 min(1.2, 0.8) = 1.6
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(IoRun(s.command), s.error);
        EXPECT_EQ(io->NPorts(), s.nports);
        EXPECT_EQ(IoOutput(".eltlist[2].nports()"), std::to_string(s.nports) + "\n");
    }
    const struct {
        double offset, width;
    } expected[] = {{1.5, 1.0}, {-1.25, 0.5}, {0.2, 1.6}};
    std::set<std::string> keys;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(io->Port(i)->portoffset.GetValue(), expected[i - 1].offset, 1e-12);
        EXPECT_NEAR(io->Port(i)->portwidth.GetValue(), expected[i - 1].width, 1e-12);
        keys.insert(io->Port(i)->StateFileKey());
    }
    // After a deletion and an addition every port still has its own modes.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(io->Port(3)->StateFileKey(), "port4evlist");
    // The published port values.
    EXPECT_EQ(IoOutput(".eltlist[2].portlist[3].portwidth"), "1.6\n");
    EXPECT_EQ(IoOutput(".eltlist[2].portlist[3].wg"), "NULL\n");
    // getwg outside every port: an empty result; inside one: a guide node
    // of the port's width.
    EXPECT_EQ(IoOutput(".eltlist[2].getwg(5)"), "");
    ZRCommandElt got = io->getPublishedElt("getwg", false).ExecuteFn("0.2");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(got.alloced());
    EXPECT_EQ(got.getType(), int(ZRCMD_OBJECT));
    ASSERT_TRUE(io->Port(3)->wg);
    double W = 0, H = 0;
    io->Port(3)->wg->GetSize(W, H);
    EXPECT_NEAR(W, 1.6, 1e-12);
}

TEST_F(IoSectionTest, PortGuidesAreWindowsOfTheFace)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    DevOk(".newwgsect(1,\"face\",1)");
    DevOk(".eltlist[1].svp.hsymmetry = 1");
    DevOk(".newiosection(2)");
    DevOk(".eltlist[2].addport(0)");
    SVioSection* io = Io(2);
    SVioPort* p = io->Port(1);
    const double W = 4;
    const struct {
        double offset, width;
        std::vector<double> slices;
        int hsymmetry;
    } rows[] = {
        {0, 0.2, {0.2}, 1},                  // narrower than the core slice: one slice
        {0, 4, {1.75, 0.5, 1.75}, 1},        // the whole face: unchanged
        {0, 1.5, {0.5, 0.5, 0.5}, 1},        // across the core
        {-1, 1, {1.0}, 0},                   // inside the left cladding
        {0.4 * W * 1e-8, 1, {0.25, 0.5, 0.25}, 1},  // off centre by less than W 1e-8
        {3 * W * 1e-8, 1, {0.25, 0.5, 0.25}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.offset);
        SCOPED_TRACE(row.width);
        p->portoffset = row.offset;
        p->portwidth = row.width;
        zrerr().reset();
        p->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(p->wg);
        ASSERT_EQ(p->wg->getKind(), int(WGKIND_RWG));
        RWGuide& g = static_cast<RWGuide&>(*p->wg);
        ASSERT_EQ(g.nSlices(), int(row.slices.size()));
        for (int i = 1; i <= g.nSlices(); ++i) EXPECT_NEAR(g.slice(i).width.GetValue(), row.slices[size_t(i - 1)], 2e-7);
        ASSERT_NE(p->ModeList(), nullptr);
        EXPECT_EQ(p->ModeList()->svp.hsymmetry, row.hsymmetry);
        EXPECT_EQ(p->ModeList()->mlp.maxnmodes.GetValue(), 1);
        // Straight walls: the window is crossed square and unbent.
        EXPECT_EQ(p->vaxistilt, 0);
        EXPECT_EQ(p->vaxiscurv, 0);
        EXPECT_EQ(p->ModeList()->svp.hcurv.GetValue(), 0);
    }
    // The face's guide itself is left as it was.
    double Wf = 0, Hf = 0;
    static_cast<SVWGsection*>(dev->Elt(1))->GetWG()->GetSize(Wf, Hf);
    EXPECT_NEAR(Wf, 4, 1e-12);
}

// A copy carries the ports' settings, numbered afresh, and no waveguides.
TEST_F(IoSectionTest, CopiesRenumberThePorts)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    DevOk(".newwgsect(1,\"face\",1)");
    DevOk(".newiosection(2)");
    for (const char* c : {".eltlist[2].addport(0)", ".eltlist[2].addport(1.5)", ".eltlist[2].addport(-1.25)",
                          ".eltlist[2].delport(0)", ".eltlist[2].portlist[2].nummodes = 3",
                          ".eltlist[2].portlist[1].usecurv = 1"})
        DevOk(c);
    SVioSection* io = Io(2);
    io->Port(1)->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(io->Port(1)->wg);
    ASSERT_EQ(io->Port(1)->index, 2);
    SVioSection copy;
    copy.CopyFrom(*io, nullptr, ZRNS_OWN, 0);
    ASSERT_EQ(copy.NPorts(), 2);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy.Port(i)->index, i);
        EXPECT_EQ(copy.Port(i)->owner, &copy);
        EXPECT_FALSE(copy.Port(i)->wg);
        EXPECT_EQ(copy.Port(i)->portoffset.GetValue(), io->Port(i)->portoffset.GetValue());
        EXPECT_EQ(copy.Port(i)->portwidth.GetValue(), io->Port(i)->portwidth.GetValue());
    }
    EXPECT_EQ(copy.Port(2)->nummodes.GetValue(), 3);
    EXPECT_EQ(copy.Port(1)->usecurv, 1);
    EXPECT_EQ(IoText(copy), IoText(*io));
    // A copy onto a section with more ports drops the surplus.
    SVioSection bigger;
    for (int i = 0; i < 5; ++i) bigger.AddPort(10.0 * i, 1);
    bigger.CopyFrom(*io, nullptr, ZRNS_OWN, 0);
    EXPECT_EQ(bigger.NPorts(), 2);
    EXPECT_EQ(IoText(bigger), IoText(*io));
}

// Faces the ports cannot be cut from, and neighbours they cannot follow.
TEST_F(IoSectionTest, UnsupportedNeighboursAreReported)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    // A fibre's face has no slices and no shapes.
    Do("app.subnodes[1].addsubnode(\"fwguideNode\",\"fibre\")");
    DevOk(".newwgsect(1,\"fibre\",1)");
    DevOk(".newiosection(2)");
    DevOk(".eltlist[2].addport(0)");
    zrerr().reset();
    Io(2)->GetEvaluator()->Update(nullptr);
    EXPECT_STREQ(zrerr().chars(), "Can only use I/O Section for RWGuides and MWGuides\n");
    zrerr().reset();
    // The port itself refuses to cut it.
    Io(2)->Port(1)->Update(nullptr);
    EXPECT_STREQ(zrerr().chars(), "I/O Section cannot process this waveguide type\n");
    EXPECT_FALSE(Io(2)->Port(1)->wg);
    EXPECT_EQ(Io(2)->GetRhsNmodes(), 0);
    zrerr().reset();

    // A section of a kind the ports know nothing of.
    while (dev->nElts() > 0) dev->deleteSubElt(1);
    dev->insertSubElt(new proptest::TestSection(1.0), 1);
    DevOk(".newiosection(2)");
    zrerr().reset();
    Io(2)->GetEvaluator()->Update(nullptr);
    ASSERT_TRUE(zrerr());
    EXPECT_NE(std::string(zrerr().chars()).find("Unexpected section type in IO-Section"), std::string::npos)
        << zrerr().chars();
    zrerr().reset();
    // Without ports the record has no port modes: the device says so
    // rather than failing to cascade it.
    while (dev->nElts() > 0) dev->deleteSubElt(1);
    DevOk(".newwgsect(1,\"face\",1)");
    DevOk(".newiosection(2)");
    Update();
    EXPECT_STREQ(zrerr().chars(), "no active modes found for I/O Section!\n");
    zrerr().reset();
    EXPECT_EQ(Io(2)->smat.nRight(), 0);
    EXPECT_EQ(Io(2)->GetLhsNmodes(), 0);
}

// A shape guide of two silicon wires (centres 1 um from the middle) on
// oxide: each half-window keeps the oxide and its own wire, moved into the
// port's coordinates, and loses the other wire.
TEST_F(IoSectionTest, ShapeGuidePortsKeepTheirOwnShapes)
{
    Do("app.subnodes[1].addsubnode(\"mwguideNode\",\"wires\")");
    const std::string G = "app.subnodes[1].subnodes[2]";
    for (const std::string& line :
         {G + ".width = 4", G + ".height = 3", G + ".insertshape(1,\"rectangle\")", G + ".shapes[1].xalign = 0",
          G + ".shapes[1].yalign = 0", G + ".shapes[1].width = 4", G + ".shapes[1].height = 3",
          G + ".shapes[1].nr11 = 1.444", G + ".shapes[1].nr22 = 1.444", G + ".shapes[1].nr33 = 1.444"})
        Do(line);
    for (const char* x : {"1", "3"}) {
        Do(G + ".insertshape(1,\"rectangle\"," + x + ",1.5)");
        Do(G + ".shapes[1].width = 0.5");
        Do(G + ".shapes[1].height = 0.22");
        for (const char* c : {"11", "22", "33"}) Do(G + ".shapes[1].nr" + c + " = 3.476");
    }
    DevOk(".newwgsect(1,\"wires\",1)");
    DevOk(".newiosection(2)");
    DevOk(".eltlist[2].addport(-1)");
    DevOk(".eltlist[2].addport(1)");
    SVioSection* io = Io(2);
    ASSERT_EQ(io->NPorts(), 2);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        SVioPort* p = io->Port(i);
        EXPECT_NEAR(p->portwidth.GetValue(), 2, 1e-12);
        zrerr().reset();
        p->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(p->wg);
        ASSERT_EQ(p->wg->getKind(), int(WGKIND_MWG));
        MWGuide& g = static_cast<MWGuide&>(*p->wg);
        double W = 0, H = 0;
        g.GetSize(W, H);
        EXPECT_NEAR(W, 2, 1e-12);
        EXPECT_NEAR(H, 3, 1e-12);
        EXPECT_EQ(g.nShapes(), 2);
        // The port's own wire sits at its centre, oxide on either side.
        g.Prepare(1.55, nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgGetRixWorkSp ws;
        const struct {
            double x, n;
        } probes[] = {{1.0, 3.476}, {0.3, 1.444}, {1.7, 1.444}};
        for (const auto& q : probes) EXPECT_NEAR(g.GetNTensorAt(q.x, 1.5, ws).xx.real(), q.n, 1e-9) << q.x;
        g.FreeWorkSpace(ws);
    }
}

// A nested device or a periodic section is looked through: the ports are
// cut from the face of the section at the device's end, with its walls.
TEST_F(IoSectionTest, NestedNeighboursAreLookedThrough)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    Guide("other", {{1.5, kIoSiO2}, {1.0, kIoSi}, {1.5, kIoSiO2}}, 1, 1.55, 4, 40);
    WGuide* face = FindWGuideByName("face", node);
    WGuide* other = FindWGuideByName("other", node);
    ASSERT_TRUE(face && other);
    auto section = [](WGuide* g) {
        SVWGsection* s = new SVWGsection;
        s->settings.svp.solvid = 6;
        s->SetWG(g);
        return s;
    };
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "device" : "periodic");
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        SVsection* outer = nullptr;
        if (kind == 0) {
            // other | joint | face: the face at the device's right end.
            SVcomponent* d = new SVcomponent;
            d->insertSubElt(section(other), 1);
            d->NewElement("SVsimpleJoint", 2);
            d->insertSubElt(section(face), 3);
            outer = d;
        } else {
            SVperiodic* p = new SVperiodic;
            p->setPelt(section(face));
            outer = p;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        dev->insertSubElt(outer, 1);
        DevOk(".newiosection(2)");
        DevOk(".eltlist[2].addport(0)");
        SVioPort* p = Io(2)->Port(1);
        EXPECT_NEAR(p->portwidth.GetValue(), 2, 1e-12);
        zrerr().reset();
        p->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(p->wg);
        RWGuide& g = static_cast<RWGuide&>(*p->wg);
        ASSERT_EQ(g.nSlices(), 3);
        const double widths[3] = {0.75, 0.5, 0.75};
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.slice(i).width.GetValue(), widths[i - 1], 1e-12);
        EXPECT_EQ(p->vaxistilt, 0);
    }
}

// ------------------------------------------------------------------- text

TEST_F(IoSectionTest, TextRoundTripsAndBoundsThePortCount)
{
    zrNameSpace space;
    zrNamedVariable* w = new zrNamedVariable(&space);  // owned by the space
    ASSERT_TRUE(w->SetName("w"));
    w->SetValueOrExpression("0.5");
    zrRefPtr<SVcomponent> d(new SVcomponent);
    d->SetNameSpace(&space);
    d->insertSubElt(new proptest::TestSection(1.0), 1);
    d->NewElement("SVioSection", 2);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVioSection* io = static_cast<SVioSection*>(d->Elt(2));
    const char* block =
        "begin <SVioSection(1.0)>\n"
        "  2 // numPorts\n"
        "  // list of ports follow\n"
        "  \"2*w\" -1 2 0 // portWidth portPosn portNModes portUseCurv\n"
        "  1.5 \"w+1\" 3 1 // portWidth portPosn portNModes portUseCurv\n"
        "end\n";
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(block));
    ASSERT_TRUE(io->ReadTB(in)) << zrerr().chars();
    ASSERT_EQ(io->NPorts(), 2);
    EXPECT_EQ(io->Port(1)->portwidth.GetValue(), 1);
    EXPECT_EQ(io->Port(2)->portoffset.GetValue(), 1.5);
    EXPECT_EQ(io->Port(2)->nummodes.GetValue(), 3);
    EXPECT_EQ(io->Port(2)->usecurv, 1);
    EXPECT_EQ(io->Port(2)->index, 2);
    EXPECT_EQ(IoText(*io), block);

    // The whole device twice: the same bytes, the expressions still bound.
    TextBlock first;
    ASSERT_TRUE(d->WriteTB(first, nullptr));
    const std::string text = first.getText();
    zrRefPtr<SVcomponent> back(new SVcomponent);
    back->SetNameSpace(&space);
    TextBlock again;
    ASSERT_TRUE(again.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(again)) << zrerr().chars();
    ASSERT_EQ(back->nElts(), 2);
    ASSERT_TRUE(back->Elt(2)->IsMainType(SVioSection::getStaticClassInfo()));
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, nullptr));
    EXPECT_EQ(std::string(second.getText()), text);
    w->SetValueOrExpression("1");
    EXPECT_EQ(static_cast<SVioSection*>(back->Elt(2))->Port(1)->portwidth.GetValue(), 2);

    // A count beyond the bound reads that many ports and no more; a
    // negative one none.
    const struct {
        int declared, lines, kept;
    } counts[] = {{1000, 1000, 999}, {-5, 2, 0}, {3, 2, 2}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.declared);
        std::string big = "begin <SVioSection(1.0)> \"\"\n" + std::to_string(c.declared) +
                          " // numPorts\n// list of ports follow\n";
        for (int i = 0; i < c.lines; ++i) big += "1 " + std::to_string(i) + " 1 0\n";
        big += "end\n";
        SVioSection s;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(big.c_str()));
        zrerr().reset();
        EXPECT_TRUE(s.ReadTB(b)) << zrerr().chars();
        EXPECT_EQ(s.NPorts(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(s.Port(c.kept)->portoffset.GetValue(), c.kept - 1);
        }
    }
}

// ---------------------------------------------------------------- physics

// Power of the record's entry [out][in].
double IoPower(const Matrix<IoCx>& m, int out, int in) { return std::norm(m(out, in)); }

TEST_F(IoSectionTest, OnePortOverTheWholeFaceTransmitsEverything)
{
    Guide("core", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 200);
    // Closing the device (ports on the right) and opening it (on the left).
    for (int left = 0; left <= 1; ++left) {
        SCOPED_TRACE(left ? "left end" : "right end");
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newwgsect(1,\"core\",1)");
        DevOk(".eltlist[1].length = 1");
        const int at = left ? 1 : 2, section = left ? 2 : 1;
        DevOk(".newiosection(" + std::to_string(at) + ")");
        DevOk(".eltlist[" + std::to_string(at) + "].addport(0)");
        DevOk(".eltlist[" + std::to_string(at) + "].portlist[1].portwidth = 4");
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        const int g = Section(section)->getLhsEVlist()->nActiveEVs();
        ASSERT_GE(g, 2);
        const wgTRmatrix& S = Io(at)->smat;
        if (left) {
            // Ports on the left: one port mode in, the section's modes out.
            ASSERT_EQ(S.lr.get_rows(), g);
            ASSERT_EQ(S.lr.get_cols(), 1);
            ASSERT_EQ(S.ll.get_rows(), 1);
            ASSERT_EQ(S.rr.get_rows(), g);
        } else {
            ASSERT_EQ(S.lr.get_rows(), 1);
            ASSERT_EQ(S.lr.get_cols(), g);
            ASSERT_EQ(S.ll.get_rows(), g);
            ASSERT_EQ(S.rr.get_rows(), 1);
        }
        EXPECT_NEAR(IoPower(S.lr, 1, 1), 1, 1e-6);
        EXPECT_NEAR(IoPower(S.rl, 1, 1), 1, 1e-6);
        // The port's fundamental is the section's: nothing else is fed.
        for (int k = 2; k <= g; ++k)
            EXPECT_LT(left ? IoPower(S.lr, k, 1) : IoPower(S.lr, 1, k), 1e-6) << k;
        // The device cascades the section's propagation with it.
        EXPECT_NEAR(std::norm(dev->smat.lr(1, 1)), 1, 1e-6);
        // getwg hands out the port's guide with the modes found for it.
        ZRCommandElt got = Io(at)->getPublishedElt("getwg", false).ExecuteFn("0");
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(got.alloced());
        WGuideNode* n = dynamic_cast<WGuideNode*>(static_cast<ZRObject*>(got.getScalarPtr()));
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->getGuide(), nullptr);
        wgEVlistImpl* copied = dynamic_cast<wgEVlistImpl*>(n->getGuide()->getEVlist());
        ASSERT_NE(copied, nullptr);
        ASSERT_EQ(copied->nActiveEVs(), 1);
        EXPECT_EQ(copied->getActiveEV(1)->GetBetaWithLoss(),
                  Io(at)->Port(1)->ModeList()->getActiveEV(1)->GetBetaWithLoss());
    }
}

TEST_F(IoSectionTest, TwoCoreSupermodesSplitEvenlyIntoTwoPorts)
{
    // The overlaps sample the profiles: the split converges to one half as
    // the square of the grid step.
    double deviation[2] = {0, 0};
    const int grids[2] = {600, 1200};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(grids[k]);
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        const std::string name = "twin" + std::to_string(grids[k]);
        // Cores of 0.30 um centred at -1 and +1 in a 6 um box.
        Guide(name, {{1.85, kIoSiO2}, {0.3, kIoSi}, {1.7, kIoSiO2}, {0.3, kIoSi}, {1.85, kIoSiO2}}, 1, 1.55, 4,
              grids[k]);
        DevOk(".newwgsect(1,\"" + name + "\",1)");
        DevOk(".newiosection(2)");
        DevOk(".eltlist[2].addport(-1.5)");
        DevOk(".eltlist[2].portlist[1].portwidth = 3");
        DevOk(".eltlist[2].addport(1.5)");
        SVioSection* io = Io(2);
        ASSERT_EQ(io->NPorts(), 2);
        EXPECT_NEAR(io->Port(2)->portwidth.GetValue(), 3, 1e-12);  // twice the distance to the edge at 0
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        wgEVlistImpl* modes = Section(1)->getLhsEVlist();
        const int g = modes->nActiveEVs();
        ASSERT_GE(g, 2);
        // The even and the odd supermode, nearly degenerate (1.7 um apart).
        const double k0 = 2 * M_PI / 1.55;
        const double n1 = modes->getActiveEV(1)->GetBetaWithLoss().real() / k0;
        const double n2 = modes->getActiveEV(2)->GetBetaWithLoss().real() / k0;
        EXPECT_NEAR(n1, n2, 1e-3);
        EXPECT_GT(n1, kIoSiO2);
        for (int p = 1; p <= 2; ++p) {
            ASSERT_NE(io->Port(p)->ModeList(), nullptr);
            ASSERT_EQ(io->Port(p)->ActiveModes(), 1);
            // Each half holds one isolated core: its fundamental lies close
            // to the supermodes.
            EXPECT_NEAR(io->Port(p)->ModeList()->getActiveEV(1)->GetBetaWithLoss().real() / k0, n1, 1e-3);
        }
        const wgTRmatrix& S = io->smat;
        ASSERT_EQ(S.lr.get_rows(), 2);
        ASSERT_EQ(S.lr.get_cols(), g);
        for (int m = 1; m <= 2; ++m) {
            SCOPED_TRACE(m == 1 ? "even" : "odd");
            EXPECT_NEAR(IoPower(S.lr, 1, m), 0.5, 1e-3);
            EXPECT_NEAR(IoPower(S.lr, 2, m), 0.5, 1e-3);
            EXPECT_NEAR(IoPower(S.lr, 1, m), IoPower(S.lr, 2, m), 1e-6);
            // Energy: what the ports take plus what comes back is no more
            // than what came in.
            double out = IoPower(S.lr, 1, m) + IoPower(S.lr, 2, m);
            for (int l = 1; l <= g; ++l) out += IoPower(S.ll, l, m);
            EXPECT_LE(out, 1 + 1e-6);
        }
        deviation[k] = 0.5 - IoPower(S.lr, 1, 1);
        // The ports' fundamentals are the sum and the difference of the
        // supermodes: the even one enters them in phase, the odd one in
        // opposition.
        const IoCx even = S.lr(1, 1) / S.lr(2, 1), odd = S.lr(1, 2) / S.lr(2, 2);
        EXPECT_NEAR(std::abs(even - odd), 2, 1e-3);
        // The ports couple only through what the face reflects back: as
        // weakly as the face reflects, and the same both ways.
        EXPECT_LT(std::abs(S.rr(1, 2)), 1e-3);
        EXPECT_NEAR(std::abs(S.rr(1, 2) - S.rr(2, 1)), 0, 1e-8);
    }
    EXPECT_GT(deviation[1], 0);
    EXPECT_NEAR(deviation[0] / deviation[1], 4, 0.5);
}

// A linear taper from a 0.5 um to a 1.0 um core over L: each wall turns by
// atan(0.25 / L) and does not bend.  The port window is crossed obliquely
// where it holds one wall, and square where it holds both or none.
TEST_F(IoSectionTest, NextToATaperTheWallsTiltThePorts)
{
    Guide("narrow", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    Guide("wide", {{1.5, kIoSiO2}, {1.0, kIoSi}, {1.5, kIoSiO2}}, 1, 1.55, 4, 40);
    const double L = 10, turn = std::atan(0.25 / L);
    const struct {
        bool left;  // the section opens the device (face: the narrow end)
        double offset, width, tilt;
        std::vector<double> slices;  // before the narrowing by cos(tilt)
    } rows[] = {
        {false, 0.5, 1, turn, {0.5, 0.5}},             // the wide end's right wall at 2.5
        {false, -0.5, 1, -turn, {0.5, 0.5}},           // its left wall at 1.5 leans the other way
        {false, 0, 2, 0, {0.5, 1.0, 0.5}},             // both walls: they cancel
        {false, -1.5, 0.5, 0, {0.5}},                  // no wall
        {true, 0.25, 1, -turn, {0.5, 0.5}},            // the narrow end's right wall at 2.25, seen from the
                                                       // other side; the left wall lies on the window's edge
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.left ? "left " : "right ") + std::to_string(row.offset));
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newtaper(1,\"narrow\",\"wide\")");
        DevOk(".eltlist[1].length = " + Fmt(L));
        DevOk(".eltlist[1].svp.solvid = 6");
        DevOk(".eltlist[1].svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        const int at = row.left ? 1 : 2;
        DevOk(".newiosection(" + std::to_string(at) + ")");
        DevOk(".eltlist[" + std::to_string(at) + "].addport(0)");
        SVioPort* p = Io(at)->Port(1);
        p->portoffset = row.offset;
        p->portwidth = row.width;
        zrerr().reset();
        p->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_NEAR(p->vaxistilt, row.tilt, 1e-9);
        EXPECT_NEAR(p->vaxiscurv, 0, 1e-6);
        ASSERT_NE(p->ModeList(), nullptr);
        EXPECT_NEAR(p->ModeList()->svp.hcurv.GetValue(), p->vaxiscurv, 1e-15);
        ASSERT_TRUE(p->wg);
        RWGuide& g = static_cast<RWGuide&>(*p->wg);
        ASSERT_EQ(g.nSlices(), int(row.slices.size()));
        for (int i = 1; i <= g.nSlices(); ++i)
            EXPECT_NEAR(g.slice(i).width.GetValue(), row.slices[size_t(i - 1)] * std::cos(row.tilt), 1e-9) << i;
    }
}

// A section that the layout draws as an arc of 30 degrees and that
// publishes a turn of its own ("v_angle", 45 degrees): the ports bend by the
// published turn over its length.
class IoTestArc : public SVsection {
public:
    static ZRObject* Make() { return new IoTestArc; }
    static inline zrClassInfo cinfo{"IoTestArc", &SVsection::cinfo_SVsection, nullptr, &IoTestArc::Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    class Evaluator : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) c->Append(0);
        }
    };
    void OnPublish() override
    {
        PublishVar("v_angle", vAngle, "[deg] turn", false);
        SVsection::OnPublish();
    }
    bool ReadTB(TextBlock&) override { return true; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return true; }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return length; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }
    zrRefPtr<WGuide> GetWG(double) override { return guide; }
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return &settings.mlp; }
    wgZidodParms* getRhsMLP() override { return &settings.mlp; }
    const wgSolverParms* getLhsSVP() override { return &settings.svp; }
    const wgSolverParms* getRhsSVP() override { return &settings.svp; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override
    {
        w = h = 0;
        if (guide) guide->GetSize(w, h);
    }
    void getRhsSize(double& w, double& h) override { getLhsSize(w, h); }
    int LayoutSweep() override { return SV_SWEEP_BEND; }
    double LayoutBendAngle() override { return 30; }

    zrRefPtr<WGuide> guide;
    double length = 20, vAngle = 45;
    wgZidodSettings settings;
    Evaluator evaluator;
};

TEST_F(IoSectionTest, NextToAnArcOnlyTheCurvatureIsSet)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    WGuide* g = FindWGuideByName("face", node);
    ASSERT_NE(g, nullptr);
    zrRefPtr<IoTestArc> arc(new IoTestArc);
    arc->guide = g;
    arc->settings.svp.solvid = 6;
    dev->insertSubElt(arc.get(), 1);
    DevOk(".newiosection(2)");
    DevOk(".eltlist[2].addport(0)");
    SVioPort* p = Io(2)->Port(1);
    const struct {
        double length, angle, curvature;
    } rows[] = {
        {20, 45, -(45 * M_PI / 180) / 20},
        {10, -90, (90 * M_PI / 180) / 10},
        {0, 45, 0},  // no length: no curvature
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.angle);
        arc->length = row.length;
        arc->vAngle = row.angle;
        zrerr().reset();
        p->Update(nullptr);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_NE(p->ModeList(), nullptr);
        EXPECT_EQ(p->vaxistilt, 0);
        EXPECT_NEAR(p->vaxiscurv, row.curvature, 1e-15);
        EXPECT_NEAR(p->ModeList()->svp.hcurv.GetValue(), row.curvature, 1e-15);
        EXPECT_EQ(IoOutput(".eltlist[2].portlist[1].vaxistilt"), "0\n");
    }
    dev->deleteSubElt(1);
}

// Next to a bend made by "newbend" the ports take the bend's guide, no
// tilt, and the bend's vertical turn over its length as their curvature;
// the bend's horizontal turn plays no part.  The bend is a cell repeated
// along its length, but its face is its own, at either end of the device.
TEST_F(IoSectionTest, NextToABendThePortsAreBentByItsVerticalTurn)
{
    Guide("face", {{1.75, kIoSiO2}, {0.5, kIoSi}, {1.75, kIoSiO2}}, 1, 1.55, 4, 40);
    const struct {
        int io;  // the I/O section's place; the bend takes the other
        double length, vAngle, hAngle;
    } rows[] = {
        {2, 20, 45, 0},
        {2, 10, -90, 0},
        {1, 20, 45, 0},  // at the left end: the same sign
        {2, 5, 0, 30},   // a horizontal turn only: straight ports
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.io) + ": v " + Fmt(row.vAngle) + ", h " + Fmt(row.hAngle));
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        DevOk(".newbend(1,\"face\",1)");
        DevOk(".eltlist[1].length = " + Fmt(row.length));
        DevOk(".eltlist[1].v_angle = " + Fmt(row.vAngle));
        DevOk(".eltlist[1].h_angle = " + Fmt(row.hAngle));
        DevOk(".newiosection(" + std::to_string(row.io) + ")");
        ASSERT_TRUE(dynamic_cast<SVbend*>(dev->Elt(3 - row.io)));
        const std::string io = ".eltlist[" + std::to_string(row.io) + "]";
        DevOk(io + ".addport(0)");
        EXPECT_EQ(Io(row.io)->EndSection(), dev->Elt(3 - row.io));
        // The device cascades the bend with the section.
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        SVioPort* p = Io(row.io)->Port(1);
        ASSERT_NE(p->ModeList(), nullptr);
        const double curvature = -(row.vAngle * 3.141592653589793 / 180) / row.length;
        EXPECT_EQ(p->vaxistilt, 0);
        EXPECT_NEAR(p->vaxiscurv, curvature, 1e-15);
        EXPECT_NEAR(p->ModeList()->svp.hcurv.GetValue(), curvature, 1e-15);
        // The first port spans half the bend's 4 um face, untilted.
        double W = 0, H = 0;
        ASSERT_TRUE(p->wg);
        p->wg->GetSize(W, H);
        EXPECT_NEAR(W, 2, 1e-12);
        EXPECT_GT(Io(row.io)->TotalPortModes(), 0);
        EXPECT_EQ(IoOutput(io + ".portlist[1].vaxistilt"), "0\n");
    }
}

// A lens is no face to cut ports from, on either side of the I/O section:
// evaluating the device refuses it and leaves the device as it was.
TEST_F(IoSectionTest, NoIoSectionNextToALens)
{
    Guide("lensface", {{3, kIoSiO2}, {2, kIoSi}, {3, kIoSiO2}}, 1, 1.55, 2, 40);
    WGuide* guide = FindWGuideByName("lensface", node);
    ASSERT_TRUE(guide);
    const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(guide->getEVlist())->GetSettings();
    node->zidod.svp = own.svp;
    node->zidod.mlp = own.mlp;
    const struct {
        const char* order;
        std::vector<std::string> commands;
        int lensAt;
    } rows[] = {
        {"lens, I/O", {".newwglens(1,\"lensface\")", ".newiosection(2)"}, 1},
        {"I/O, lens", {".newiosection(1)", ".newwglens(2,\"lensface\")"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.order);
        while (dev->nElts() > 0) dev->deleteSubElt(1);
        for (const std::string& c : row.commands) DevOk(c);
        const std::string lens = ".eltlist[" + std::to_string(row.lensAt) + "]";
        DevOk(lens + ".R = 2");
        DevOk(lens + ".D = 2");
        const int io = 3 - row.lensAt;
        DevOk(".eltlist[" + std::to_string(io) + "].addport(0)");
        ASSERT_TRUE(dynamic_cast<SVWGLens*>(dev->Elt(row.lensAt)));
        SVelement* const l = dev->Elt(row.lensAt);
        SVelement* const s = dev->Elt(io);
        const std::string before = IoText(*dev);
        Update();
        EXPECT_STREQ(zrerr().chars(), "Can't put I/O Section after WGLens Section\n");
        zrerr().reset();
        ASSERT_EQ(dev->nElts(), 2);
        EXPECT_EQ(dev->Elt(row.lensAt), l);
        EXPECT_EQ(dev->Elt(io), s);
        EXPECT_EQ(Io(io)->NPorts(), 1);
        EXPECT_EQ(IoText(*dev), before);
        // Nothing passes for the section's record.
        EXPECT_EQ(Io(io)->GetLhsNmodes() + Io(io)->GetRhsNmodes(), 0);
    }
}

}  // namespace
