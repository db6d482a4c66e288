// Planar ridge sections driven through the device's commands: the
// cross-section builder (slices, etch depths, grown layers, the shared
// frozen slab), the evaluation's checks and its straight route against a
// waveguide section on the same cross-section and the slab's own
// dispersion relation, the text block of every version, the local
// variables' commands, and the mended faults with the input that showed
// each of them.
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tessolan/propagation/svplanar_fixture.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"

namespace {

using planartest::PlanarFixture;

// Drives planar ridge sections through device commands and compares the cross-sections, mode data,
// texts and errors that result. The fixture opens a project with the slabs "core" and "stack", and
// its commands address the section as eltlist[1]. A section takes a slab by name and builds a
// cross-section by cutting its width at the ridge edges; grown ridges get a slab of their own
// through InsertGrowLayer. That function is also tested alone, without a project. For texts the
// order is Write, Read, then relink, because reading leaves the slab unbound. Lateral positions
// count from the middle, so a width of 10 runs from -5 to 5.
class PlanarSection : public PlanarFixture {
protected:
    // A path added by command at the end: constant width and offset, etch
    // (kind 0) or grow (kind 1) with the given depth and thickness texts.
    void AddBand(double w, double offset, int kind, const char* depth, const char* thickness = "0")
    {
        // Path numbers in commands count from 1, so the next free place is count() + 1. The
        // section must already be element 1 of the device.
        const int n = Planar()->paths.count() + 1;
        const std::string p = ".eltlist[1].paths.list[" + std::to_string(n) + "]";
        DevOk(".eltlist[1].paths.addpath(" + std::to_string(n) + ")");
        DevOk(p + ".widthL = " + ribtest::Fmt(w));
        DevOk(p + ".offsetL = " + ribtest::Fmt(offset));
        DevOk(p + ".etchgrowtype = " + std::to_string(kind));
        // Depth and thickness go in as quoted expression text, so a caller can pass "0.3" as well
        // as the name of a local variable such as "a".
        DevOk(p + ".setetchdepthfn(\"" + depth + "\")");
        DevOk(p + ".setgrowthicknessfn(\"" + thickness + "\")");
    }
    // Gives the section's text block the fixed name "ps", which appears in its first line, so two
    // sections with the same content write identical text.
    std::string Write(SVPlanarSection* s)
    {
        TextBlock b;
        b.setName("ps");
        EXPECT_TRUE(s->WriteTB(b, node));
        return b.getText();
    }
    // A text that does not load as a block fails the test here. The result of ReadTB is handed
    // back instead, because some tests expect a refusal.
    bool Read(SVPlanarSection& s, const std::string& text)
    {
        TextBlock b;
        EXPECT_TRUE(b.LoadBlock(text.c_str()));
        return s.ReadTB(b);
    }
};

// One expected slice, listed from the left wall to the right one.
struct PlSliceWant {
    double width, etch;
};
// One path of constant width and offset. Kind 0 etches and kind 1 grows; another number cuts the
// slices but leaves the etch depth as it was.
struct PlBandSpec {
    double width, offset;
    int kind;
    const char* depth;
};
struct PlBuilderCase {
    const char* name;
    std::vector<PlBandSpec> bands;
    std::vector<PlSliceWant> slices;
};

// The section is 10 wide with a general etch depth of 0.1. A ridge of width 1 at offset 0 spans
// -0.5 to 0.5 and leaves 4.5 on either side. The ridge of width 4 at offset 5 spans 3 to 7 and is
// cut at the wall at 5, which leaves slices of 8 and 2. A ridge at offset 20 lies outside and cuts
// nothing.
TEST_F(PlanarSection, BuilderCutsSlicesAtTheRidgeEdges)
{
    const PlBuilderCase cases[] = {
        {"no paths", {}, {{10, 0.1}}},
        {"one unetched ridge", {{1, 0, 0, "0"}}, {{4.5, 0.1}, {1, 0}, {4.5, 0.1}}},
        {"ridge outside the walls", {{1, 20, 0, "0"}}, {{10, 0.1}}},
        {"ridge across the wall", {{4, 5, 0, "0.05"}}, {{8, 0.1}, {2, 0.05}}},
        // [-1, 1] at 0.05 and [0, 2] at 0.2: the overlap keeps the first.
        {"overlapping etches",
         {{2, 0, 0, "0.05"}, {2, 1, 0, "0.2"}},
         {{4, 0.1}, {1, 0.05}, {1, 0.05}, {1, 0.2}, {3, 0.1}}},
        {"a grow ridge is not etched", {{1, 0, 1, "0.3"}}, {{4.5, 0.1}, {1, 0.1}, {4.5, 0.1}}},
        {"a band of another kind only cuts", {{1, -2, 7, "0.25"}}, {{2.5, 0.1}, {1, 0.1}, {6.5, 0.1}}},
    };
    for (const PlBuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the section of the previous case, so that the new one is again element 1 for the
        // commands. On the first pass the device is still empty.
        dev->deleteSubElts({1});
        DevOk(".newgenridge(1,\"core\")");
        DevOk(".eltlist[1].width = 10");
        DevOk(".eltlist[1].etchdepth = 0.1");
        for (const PlBandSpec& b : c.bands) AddBand(b.width, b.offset, b.kind, b.depth);
        zrRefPtr<RWGuide> g = Build(Planar(), 0.5);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(g->nSlices(), int(c.slices.size()));
        double total = 0;
        for (int i = 1; i <= g->nSlices(); ++i) {
            EXPECT_NEAR(g->slice(i).width.GetValue(), c.slices[size_t(i - 1)].width, 1e-12) << "slice " << i;
            EXPECT_NEAR(g->slice(i).etch.GetValue(), c.slices[size_t(i - 1)].etch, 1e-15) << "slice " << i;
            total += g->slice(i).width.GetValue();
            // No grow ridge here: every slice holds the one frozen slab.
            if (c.bands.empty() || c.bands[0].kind != 1) {
                EXPECT_EQ(g->slice(i).slab.get(), g->slice(1).slab.get());
            }
        }
        // The cuts divide the width between the walls and must neither lose nor add any of it.
        EXPECT_NEAR(total, 10, 1e-12);
        // The new section sets no wall of its own, so the metal wall comes from the device.
        EXPECT_EQ(g->lhsbc.type.GetValue(), WGBC_METAL);
        // The slices hold a clone, not the project node's own slab, so a build does not tie its
        // result to the object the user edits.
        EXPECT_NE(g->slice(1).slab.get(), SlabNode("core"));
    }
}

TEST_F(PlanarSection, GrowRidgesReplaceMaterialOnlyUnderThemselves)
{
    DevOk(".newgenridge(1,\"core\")");
    DevOk(".eltlist[1].width = 10");
    AddBand(1, 0, 1, "0", "0.2");
    // This ridge spans 2.5 to 3.5. Together with the one from -0.5 to 0.5 it gives five slices,
    // the grown ones being slices 2 and 4.
    AddBand(1, 3, 1, "0.3", "0.3");
    SVPlanarSection* s = Planar();
    s->paths.path(2)->growlayer.nr = zrParameter<double>(1.60);
    // The counters run on over the section's life, so the test takes their values first and
    // compares the differences.
    const long long copies = s->SlabCopies(), clones = s->SlabClones();
    zrRefPtr<RWGuide> g = Build(s, 0);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(g->nSlices(), 5);
    // Depth 0 puts the layer above the top: nothing is grown (the slice
    // under it holds a copy of its own all the same).  Depth = thickness
    // replaces the whole 0.3 um core.
    wgSlabWG* shared = g->slice(1).slab.get();
    for (int i : {1, 3, 5}) EXPECT_EQ(g->slice(i).slab.get(), shared) << i;
    // Exactly three holders, slices 1, 3 and 5: the builder has given up its own reference by the
    // time it returns.
    EXPECT_EQ(shared->getRefcount(), 3);
    wgSlabWG* above = g->slice(2).slab.get();
    ASSERT_NE(above, shared);
    ASSERT_EQ(above->nLayers(), 1);
    EXPECT_NEAR(above->layer(1).nr.xx.GetValue(), 1.45, 1e-15);
    EXPECT_NEAR(above->GetHeight(), 0.3, 1e-15);
    wgSlabWG* grown = g->slice(4).slab.get();
    ASSERT_NE(grown, shared);
    EXPECT_EQ(grown->getRefcount(), 1);
    EXPECT_NEAR(grown->layer(1).nr.xx.GetValue(), 1.60, 1e-15);
    EXPECT_NEAR(grown->layer(1).size.GetValue(), 0.3, 1e-15);
    EXPECT_NEAR(grown->GetHeight(), 0.3, 1e-15);
    // The grown layer must go into the private copy. Written into the shared slab, 1.60 would
    // appear in the slices beside the ridge too.
    EXPECT_NEAR(shared->layer(1).nr.xx.GetValue(), 1.45, 1e-15);
    EXPECT_EQ(shared->nLayers(), 1);
    // One clone of the slab per build, one private copy per grown slice.
    EXPECT_EQ(s->SlabClones() - clones, 1);
    EXPECT_EQ(s->SlabCopies() - copies, 2);
}

// One expected layer, its thickness and index, listed from the bottom up.
struct PlLayerWant {
    double size, n;
};
// Depth is measured from the top of the slab down to the underside of the grown layer, and
// thickness upwards from there.
struct PlGrowCase {
    const char* name;
    double depth, thickness;
    std::vector<PlLayerWant> layers;
};

// Returns a new slab of height 1 with the same layers as the "stack" node. Each trial needs a
// fresh one because InsertGrowLayer changes the slab it is given.
zrRefPtr<wgSlabWG> PlStack() { return wgtest::Slab({{0.5, 1.45}, {0.2, 3.2}, {0.3, 1.0}}); }

// The grown layer replaces material and does not push it up. In a slab of height 1, depth 0.4 and
// thickness 0.2 fill 0.6 to 0.8: the layer of index 3.2 from 0.5 to 0.7 keeps 0.1 and the top
// layer keeps 0.2. Depth 1.5 with thickness 1 would fill -0.5 to 0.5 and is clipped to 0 to 0.5. A
// layer used up exactly at the upper edge stays in the list with thickness 0, so code that walks
// the layers must accept that.
TEST(PlanarGrowLayer, TakesThePlaceOfWhatLayThere)
{
    const double M = 2.0;
    const PlGrowCase cases[] = {
        {"inside one layer splits it in three",
         0.25,
         0.1,
         {{0.5, 1.45}, {0.2, 3.2}, {0.05, 1.0}, {0.1, M}, {0.15, 1.0}}},
        {"across an interface", 0.4, 0.2, {{0.5, 1.45}, {0.1, 3.2}, {0.2, M}, {0.2, 1.0}}},
        {"over a whole layer", 0.6, 0.5, {{0.4, 1.45}, {0.5, M}, {0.1, 1.0}}},
        {"the top layer exactly", 0.3, 0.3, {{0.5, 1.45}, {0.2, 3.2}, {0.3, M}, {0, 1.0}}},
        {"above the top: nothing", 0, 0.2, {{0.5, 1.45}, {0.2, 3.2}, {0.3, 1.0}}},
        {"below the bottom: clipped", 1.5, 1.0, {{0.5, M}, {0, 1.45}, {0.2, 3.2}, {0.3, 1.0}}},
        {"no thickness: nothing", 0.5, 0, {{0.5, 1.45}, {0.2, 3.2}, {0.3, 1.0}}},
    };
    wgRegion m;
    m.nr = zrParameter<double>(M);
    for (const PlGrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        zrRefPtr<wgSlabWG> s = PlStack();
        InsertGrowLayer(*s, m, c.depth, c.thickness);
        ASSERT_EQ(s->nLayers(), int(c.layers.size()));
        for (int i = 1; i <= s->nLayers(); ++i) {
            EXPECT_NEAR(s->layer(i).size.GetValue(), c.layers[size_t(i - 1)].size, 1e-14) << i;
            // The index is copied, not computed, so it is compared exactly; the thicknesses come
            // from subtractions and get a tolerance.
            EXPECT_EQ(s->layer(i).nr.xx.GetValue(), c.layers[size_t(i - 1)].n) << i;
        }
        EXPECT_NEAR(s->GetHeight(), 1.0, 1e-14);
    }
}

TEST(PlanarGrowLayer, KeepsTheHeightForAnyDepthAndThickness)
{
    std::mt19937 rng(20261216);
    // The ranges go beyond the slab on purpose: layers wholly above the top or below the bottom
    // occur, and so do negative thicknesses. The fixed seed repeats the same 300 trials on each
    // run.
    std::uniform_real_distribution<double> depth(-0.5, 1.5), thick(-0.2, 1.2);
    wgRegion m;
    m.nr = zrParameter<double>(2.5);
    for (int trial = 0; trial < 300; ++trial) {
        zrRefPtr<wgSlabWG> s = PlStack();
        const int n = 1 + trial % 3;
        for (int k = 0; k < n; ++k) InsertGrowLayer(*s, m, depth(rng), thick(rng));
        double h = 0;
        for (int i = 1; i <= s->nLayers(); ++i) {
            const double t = s->layer(i).size.GetValue();
            // Zero is allowed, since a used-up layer may stay in the list; a negative thickness
            // would mean that a cut was taken on the wrong side of an interface.
            ASSERT_GE(t, 0.0) << "trial " << trial << " layer " << i;
            h += t;
        }
        ASSERT_NEAR(h, 1.0, 1e-12) << "trial " << trial;
        // One insertion adds two layers at most, when it splits a single layer in three. Starting
        // from 3 layers, three insertions can give no more than 9.
        ASSERT_LE(s->nLayers(), 3 + 2 * n);
    }
}

TEST_F(PlanarSection, EvaluationRefusesWhatItCannotBuild)
{
    // No slab.
    DevOk(".newstraightridge(1)");
    Update();
    EXPECT_STREQ(zrerr().chars(), "slab waveguide crossection not set!\n");
    zrerr().reset();
    // Asking for the waveguide without a slab returns null and leaves no error, while the
    // evaluation just before reports the same state. Callers of GetWG must test the pointer.
    EXPECT_FALSE(Planar()->GetWG(0.5));
    EXPECT_FALSE(zrerr());
    DevOk(".eltlist[1].setswg(\"core\")");
    EXPECT_EQ(Planar()->GetSlab(), SlabNode("core"));
    EXPECT_EQ(DevErr(".eltlist[1].setswg(\"nothing\")"), "could not find slab waveguide nothing");
    // Boundary conditions the solvers cannot take: an impedance wall, or
    // one that neither the section nor the device defines.
    Planar()->lhsbc.type = WGBC_IMPEDANCE;
    Update();
    EXPECT_STREQ(zrerr().chars(), "boundary conditions in Planar Section are not correct or undefined!\n");
    // An empty expression makes the wall undefined again, so the section falls back on the
    // device's metal wall. The next failure then comes from the device's top wall alone.
    Planar()->lhsbc.type.SetExpression(Planar()->GetNameSpace(), "");
    node->bc[SV_BC_TOP].type = 0;
    Update();
    EXPECT_STREQ(zrerr().chars(), "boundary conditions in Planar Section are not correct or undefined!\n");
    zrerr().reset();
}

TEST_F(PlanarSection, RidgeCommandsBindTheSlabTheyName)
{
    EXPECT_EQ(DevErr(".newstraightridge(1,\"nothing\")"), "could not find slab waveguide nothing");
    // The slab is looked up before anything is inserted, or the insertion is undone: a wrong name
    // leaves the device without a new element.
    EXPECT_EQ(dev->nElts(), 0);
    DevOk(".newgenridge(1,\"stack\")");
    ASSERT_TRUE(Planar());
    EXPECT_EQ(Planar()->GetSlab(), SlabNode("stack"));
    EXPECT_EQ(Planar()->paths.count(), 0);
    double w = 0, h = 0;
    Planar()->GetWGSize(w, h);
    EXPECT_EQ(w, 12.0);  // the device's "pswidth"
    // The height is the sum of the layers of "stack", 0.5 + 0.2 + 0.3.
    EXPECT_NEAR(h, 1.0, 1e-15);
    // The cell of a periodic section is made the same way.
    DevOk(".newpsect(2)");
    EXPECT_EQ(DevErr(".eltlist[2].newtwinridge(\"nothing\")"), "could not find slab waveguide nothing");
    DevOk(".eltlist[2].newtwinridge(\"core\")");
    SVperiodic* per = dynamic_cast<SVperiodic*>(dev->Elt(2));
    ASSERT_TRUE(per);
    SVPlanarSection* cell = dynamic_cast<SVPlanarSection*>(per->subsect.get());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetSlab(), SlabNode("core"));
    // The twin ridge counts as two ridges.
    EXPECT_EQ(cell->GetNumRidges(), 2);
    // "pasteswg" with an empty clipboard does nothing.
    wgObjClipboard().Clear();
    DevOk(".eltlist[1].pasteswg()");
    EXPECT_EQ(Planar()->GetSlab(), SlabNode("stack"));
}

TEST_F(PlanarSection, ACopyBuildsAlikeAndOnItsOwn)
{
    DevOk(".newsinridge(1,\"core\")");
    DevOk(".eltlist[1].varlist.add(\"gone\")");
    DevOk(".eltlist[1].varlist.add(\"a\")");
    DevOk(".eltlist[1].varlist.set(\"a\", 2)");
    // Deleting leaves an empty slot and does not move the later variables, so "a" stays in slot 1,
    // counted from 0.
    DevOk(".eltlist[1].varlist.delete(\"gone\")");
    // With a = 2 the section is 4 * 2 = 8 wide and its ridge 2 / 2 = 1. Both values go through a
    // local variable, so a copy whose expressions still pointed at the source's variables would
    // show up below.
    DevOk(".eltlist[1].width = 4*a");
    DevOk(".eltlist[1].paths.list[1].widthL = a/2");
    DevOk(".copysubelt(1)");
    DevOk(".insertsubelt(2)");
    SVPlanarSection* s = Planar(1);
    SVPlanarSection* c = Planar(2);
    ASSERT_TRUE(s && c && s != c);
    EXPECT_EQ(c->GetSlab(), s->GetSlab());
    // Slot for slot, the emptied one included.
    ASSERT_EQ(c->localNameSpace.getSize(), 2);
    EXPECT_EQ(c->localNameSpace.GetVariable(0), nullptr);
    ASSERT_TRUE(c->localNameSpace.GetVariable(1));
    EXPECT_STREQ(c->localNameSpace.GetVariable(1)->GetName().Chars(), "a");
    zrRefPtr<RWGuide> gs = Build(s, 0.3), gc = Build(c, 0.3);
    ASSERT_EQ(gc->nSlices(), gs->nSlices());
    for (int i = 1; i <= gs->nSlices(); ++i)
        EXPECT_EQ(gc->slice(i).width.GetValue(), gs->slice(i).width.GetValue()) << i;
    EXPECT_EQ(gs->nSlices(), 3);
    EXPECT_EQ(gs->slice(2).width.GetValue(), 1.0);
    // The copy's variable is its own.
    DevOk(".eltlist[2].varlist.set(\"a\", 3)");
    // The copy follows its own a = 3 and becomes 4 * 3 = 12 wide, while the source keeps 4 * 2 =
    // 8.
    EXPECT_EQ(c->width.GetValue(), 12.0);
    EXPECT_EQ(s->width.GetValue(), 8.0);
}

TEST_F(PlanarSection, StraightMarkIsRefusedForPathsThatChange)
{
    // The taper ridge's widths 1 and 2 are plain numbers: they differ.
    DevOk(".newtaperridge(1,\"core\")");
    DevOk(".eltlist[1].is_straight = 1");
    SVPlanarSection* s = Planar();
    EXPECT_FALSE(s->PathsAreConstant());
    Update();
    EXPECT_STREQ(zrerr().chars(), "PlanarSection 'isStraight' set for non-constant paths");
    zrerr().reset();
    // The refusal comes before any inner section is made, so nothing is left behind that a later
    // evaluation could take for a valid result.
    EXPECT_EQ(s->nElts(), 0);
    // Plain values compare as numbers, expressions by their text.
    struct {
        const char *l, *r;
        bool lExpr, rExpr, constant;
    } forms[] = {{"2", "2", false, false, true},
                 {"2", "2.0", false, false, true},
                 {"pw", "pw", true, true, true},
                 {"1", "1.0", true, true, false},
                 {"1", "1", false, true, false}};
    SVPath* p = s->paths.path(1);
    for (const auto& f : forms) {
        SCOPED_TRACE(std::string(f.l) + " / " + f.r);
        // Both ends are set anew for each row, as number or expression, so no row depends on the
        // one before it.
        if (f.lExpr)
            p->widthL.SetExpression(p->PathNameSpace(), f.l);
        else
            p->widthL = std::atof(f.l);
        if (f.rExpr)
            p->widthR.SetExpression(p->PathNameSpace(), f.r);
        else
            p->widthR = std::atof(f.r);
        EXPECT_EQ(s->PathsAreConstant(), f.constant);
    }
    DevOk(".eltlist[1].paths.list[1].widthtype = 3");
    EXPECT_FALSE(s->PathsAreConstant());
}

TEST_F(PlanarSection, StraightSectionIsTheSlabModeOfItsCrossSection)
{
    // The grown ridge of 1.60 over the whole 0.3 um core: the lateral slab
    // of core 1 um between metal walls 12 um apart.
    DevOk(".newstraightridge(1,\"core\")");
    DevOk(".eltlist[1].is_straight = 1");
    DevOk(".eltlist[1].length = 7");
    // Type 1 makes the path grow. Depth 0.3 and thickness 0.3 reach from the bottom to the top of
    // the 0.3 core, so the ridge is 1.60 through its full height.
    DevOk(".eltlist[1].paths.list[1].etchgrowtype = 1");
    DevOk(".eltlist[1].paths.list[1].setetchdepthfn(\"0.3\")");
    DevOk(".eltlist[1].paths.list[1].setgrowthicknessfn(\"0.3\")");
    SVPlanarSection* s = Planar();
    s->paths.path(1)->growlayer.nr = zrParameter<double>(tapertest::kTsCore);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // A section marked straight evaluates through a single inner waveguide section, which it keeps
    // as its element 1.
    ASSERT_EQ(s->nElts(), 1);
    SVWGsection* straight = dynamic_cast<SVWGsection*>(s->Elt(1));
    ASSERT_TRUE(straight);
    wgEVlistImpl* l = straight->getLhsEVlist();
    ASSERT_TRUE(l);
    ASSERT_GE(l->nActiveEVs(), 1);
    Array1d<wgEval*> modes;
    // Modes count from 1, and the first one is compared with the slab's lowest TE mode.
    l->getActiveEVs(modes);
    const double n0 = tapertest::TsSlabTE(1.0, 0);
    EXPECT_NEAR(n0, 1.540405036785, 1e-11);
    EXPECT_NEAR(std::real(modes[1]->eval()), n0, 1e-9);
    const wgTRmatrix mine = dev->smat;
    const std::complex<double> want = std::exp(std::complex<double>(0, tapertest::kTsK0 * n0 * 7.0));
    // The transmission of a straight piece is exp(i k0 n L). At wavelength 1.55 k0 is about 4.05,
    // so an index error of 1e-9 over a length of 7 shifts the phase by about 2.8e-8, which is why
    // this tolerance is wider than the one on the index.
    EXPECT_LT(std::abs(mine.lr(1, 1) - want), 1e-7);
    // The same cross-section in a plain waveguide section of the device.
    zrRefPtr<WGuide> g = s->GetWG(0);
    ASSERT_TRUE(g);
    zrRefPtr<SVcomponent> other(new SVcomponent);
    // The second device needs the same owner, from which it takes the solver settings, so that the
    // two records can agree to 1e-12.
    other->setOwner(node);
    zrRefPtr<SVWGsection> w(new SVWGsection);
    w->SetWG(g.get());
    w->length = 7.0;
    other->insertSubElt(w.get(), 1);
    w->relink(node);
    other->GetEvaluator()->Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_LT(MaxTRDifference(other->smat, mine), 1e-12);
    // Detaches the second device from the node, which lives on until the project closes.
    other->setOwner(nullptr);
    // A new length keeps the straight section and only moves the phase.
    DevOk(".eltlist[1].length = 3.5");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_EQ(s->nElts(), 1);
    // The inner section must be the very same object. The mode pointers read above belong to its
    // list and are used again in the next lines.
    EXPECT_EQ(s->Elt(1), straight);
    const double nFound = std::real(modes[1]->eval());
    const std::complex<double> half = std::exp(std::complex<double>(0, tapertest::kTsK0 * nFound * 3.5));
    // The expected phase uses the index the solver found instead of the exact one, so the solver's
    // own error drops out and the tolerance can be tighter than before.
    EXPECT_LT(std::abs(dev->smat.lr(1, 1) - half), 1e-9);
}

TEST_F(PlanarSection, TextRoundTripsAndFindsItsSlabAgain)
{
    DevOk(".newtwinridge(1,\"core\")");
    // With pw = 3 from the project the width is 2 * 3 + 4 = 10. The text has to keep the
    // expression, not the number.
    DevOk(".eltlist[1].width = 2*pw+4");
    DevOk(".eltlist[1].is_straight = 1");
    DevOk(".eltlist[1].lhsbc.type = 2");
    DevOk(".eltlist[1].varlist.add(\"a\")");
    DevOk(".eltlist[1].varlist.set(\"a\", \"0.125\")");
    DevOk(".eltlist[1].varlist.add(\"b\")");
    DevOk(".eltlist[1].varlist.set(\"b\", \"2*a\")");
    // Depth and thickness refer to the local variables: a = 0.125 and b = 2 * a = 0.25. They
    // resolve after reading only if the variables come back as well.
    AddBand(1.5, 2, 1, "a", "b");
    DevOk(".eltlist[1].paths.list[1].setwidthfn(\"1+Z*b\")");
    SVPlanarSection* s = Planar();
    s->paths.path(2)->growlayer.nr = zrParameter<double>(1.6);
    const std::string first = Write(s);
    zrRefPtr<SVPlanarSection> back(new SVPlanarSection);
    ASSERT_TRUE(Read(*back, first));
    // The text names the slab, and reading does not search the project. Until relink has run,
    // GetSlab returns null.
    EXPECT_EQ(back->GetSlab(), nullptr);
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(back->GetSlab(), SlabNode("core"));
    EXPECT_EQ(Write(back.get()), first);
    // What came back means the same.
    EXPECT_EQ(back->width.GetValue(), 10.0);
    EXPECT_EQ(back->isStraight, 1);
    EXPECT_EQ(back->lhsbc.type.GetValue(), WGBC_MAGWALL);
    // The right wall was never set, so the reader must leave it undefined; what GetValue returns
    // is the device's wall.
    EXPECT_EQ(back->rhsbc.type.GetValue(), WGBC_METAL);  // still the device's
    ASSERT_EQ(back->paths.count(), 2);
    EXPECT_EQ(back->paths.path(2)->depth.GetValue(), 0.125);
    EXPECT_EQ(back->paths.path(2)->growthickness.GetValue(), 0.25);
    // The twin ridge is stored as one mirrored path, so the two paths here are the twin and the
    // added band.
    EXPECT_TRUE(back->paths.path(1)->ismirrored);
    EXPECT_NE(first.find("\"b\" \"2*a\""), std::string::npos) << first;
    EXPECT_NE(first.find("begin <SVPlanarSection(3.1)> \"ps\""), std::string::npos) << first;
}

// An older or damaged text and what reading it should give. When ok is false the remaining fields
// are not looked at; a null depth means that there is no path to check.
struct PlVersionCase {
    const char* name;
    const char* text;
    bool ok;
    int paths, variables;
    const char* depth;  // first path's depth expression
};

TEST_F(PlanarSection, OlderTextVersionsRead)
{
    // The version in the first line decides which parts are expected: boundary lines come with
    // 3.1, paths replace the ridge list with 3.0, and 1.x is refused. A variable line that does
    // not read is skipped, so of "a", "b", "c" and "d" the two good ones remain. A bad boundary
    // line makes the whole read fail.
    const PlVersionCase cases[] = {
        {"3.0: no boundary lines",
         "begin <SVPlanarSection(3.0)>\n  \"core\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" 1 //\n  \"Z\" //\n"
         "  BEGINPARS\n  \"a\" 2 //\n  ENDPARS\n"
         "  begin <SVPath(1.0)>\n    0 0\n    0 1 0 \"\"\n    1 0 0 \"\"\n    \"0.05\"\n    \"0\"\n    1.5 0\n  end\n"
         "end\n",
         true, 1, 1, "0.05"},
        {"2.x: a ridge list",
         "begin <SVPlanarSection(2.1)>\n  \"core\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" //\n  \"Z\" //\n"
         "  BEGINRIDGES\n  1 0 0 0.5 1 0 0 \"\" \"\"\n  0 1 1 0 1 2 3 \"\" \"\"\n  ENDRIDGES\nend\n",
         true, 2, 0, "0"},
        {"3.1 without variables",
         "begin <SVPlanarSection(3.1)>\n  \"core\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" 0 //\n"
         "  METALWALL 0\n  METALWALL 0\n  MAGWALL 0\n  METALWALL 0\n  \"Z\" //\n"
         "  begin <SVPath(1.0)>\n    0 0\n    0 1 0 \"\"\n    0 0 0 \"\"\n    \"0.2\"\n    \"0\"\n    1.5 0\n  end\n"
         "end\n",
         true, 1, 0, "0.2"},
        {"a line between BEGINPARS and ENDPARS that does not read",
         "begin <SVPlanarSection(3.1)>\n  \"core\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" 0 //\n"
         "  METALWALL 0\n  METALWALL 0\n  MAGWALL 0\n  METALWALL 0\n  \"Z\" //\n"
         "  BEGINPARS\n  \"a\" 2 //\n  \"b\" 2x\n  \"c\"\n  \"d\" \"3*a\" //\n  ENDPARS\nend\n",
         true, 0, 2, nullptr},
        {"1.x", "begin <SVPlanarSection(1.2)>\n  \"core\" 8 20 0.1 //\nend\n", false, 0, 0, nullptr},
        {"a bad boundary line",
         "begin <SVPlanarSection(3.1)>\n  \"core\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" 0 //\n"
         "  METALWALL 0\n  SOMEWALL\n  MAGWALL 0\n  METALWALL 0\n  \"Z\" //\nend\n",
         false, 0, 0, nullptr},
    };
    for (const PlVersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        zrRefPtr<SVPlanarSection> s(new SVPlanarSection);
        EXPECT_EQ(Read(*s, c.text), c.ok);
        // Clears what a refused text may have left, so that it does not carry over into the next
        // case.
        zrerr().reset();
        if (!c.ok) continue;
        EXPECT_EQ(s->width.GetValue(), 8.0);
        EXPECT_EQ(s->length.GetValue(), 20.0);
        EXPECT_EQ(s->paths.count(), c.paths);
        EXPECT_EQ(s->localNameSpace.getSize(), c.variables);
        if (c.depth && c.paths > 0) {
            EXPECT_EQ(std::string(s->paths.path(1)->depth.GetExpression().Chars()), c.depth);
        }
        s->relink(node);
        EXPECT_EQ(s->GetSlab(), SlabNode("core"));
        // Without boundary lines the section follows the device.
        if (std::string(c.text).find("MAGWALL") == std::string::npos) {
            EXPECT_TRUE(s->topbc.type.IsUndefined());
        } else {
            EXPECT_EQ(s->topbc.type.GetValue(), WGBC_MAGWALL);
        }
    }
}

// An old ridge line has no depth, so the reader supplies an etch path with depth "0". The ridge is
// 1 wide and its offset reaches 1.5 at the right end, where it spans 1 to 2. Its mirror image is
// ridge 2 and spans -2 to -1, with the left edge still the smaller number.
TEST_F(PlanarSection, VersionTwoRidgeLinesAreEtchPathsOfDepthZero)
{
    zrRefPtr<SVPlanarSection> s(new SVPlanarSection);
    ASSERT_TRUE(Read(*s,
                     "begin <SVPlanarSection(2.0)>\n  \"\" 8 20 0.1 \"\" \"\" \"\" \"\" \"\" //\n  \"Z\" //\n"
                     "  BEGINRIDGES\n  1 1 0 0.5 1 1.5 0 \"\" \"\"\n  ENDRIDGES\nend\n"));
    ASSERT_EQ(s->paths.count(), 1);
    const SVPath* p = s->paths.path(1);
    EXPECT_TRUE(p->ismirrored);
    EXPECT_EQ(p->offsettype, SVPATH_LINEAR);
    EXPECT_EQ(p->etchgrowtype, SVPATH_ETCH);
    EXPECT_EQ(std::string(p->depth.GetExpression().Chars()), "0");
    // Paths and ridges are counted differently: a mirrored path is one path but two ridges.
    EXPECT_EQ(s->GetNumRidges(), 2);
    double l = 0, r = 0;
    s->GetRidgeEdges(2, 1.0, l, r);
    EXPECT_DOUBLE_EQ(l, -2.0);
    EXPECT_DOUBLE_EQ(r, -1.0);
}

TEST_F(PlanarSection, ALocalVariableChangeRefreshesTheDevicesViews)
{
    DevOk(".newgenridge(1,\"core\")");
    const std::string v = ".eltlist[1].varlist";
    DevOk(v + ".add(\"b\")");
    // the views of a node are refreshed through the project manager
    struct Views : zrEventListener {
        std::vector<zrProjectNode*> nodes;
        std::vector<bool> flags;
        void OnEvent(zrEvent& e, int) override
        {
            if (e.id != NODEEVT_REFRESH_VIEW) return;
            nodes.push_back(static_cast<zrProjectNode*>(e.data1));
            flags.push_back(e.data2 && *static_cast<bool*>(e.data2));
        }
    } views;
    views.ListenTo(manager.getEventNode(), NODEEVT_REFRESH_VIEW);
    // the node hears its device as a device node does
    zrEventNode& device = node->element->getEventNode();
    // The first argument is the object to stop hearing and the second the one to start hearing.
    // The call after the change swaps them and so ends the connection.
    node->SetupAppObj(nullptr, &device);
    // a change made through the name space, as the variables window makes it
    zrNamedVariable* b = nullptr;
    // A slot can be empty, so the pointer is tested before the name is read.
    for (int i = 0; i < Planar()->localNameSpace.getSize(); ++i)
        if (zrNamedVariable* x = Planar()->localNameSpace.GetVariable(i); x && x->GetName() == ZRString("b")) b = x;
    ASSERT_NE(b, nullptr);
    b->SetValue(std::complex<double>(3));
    node->SetupAppObj(&device, nullptr);
    // The number of refresh events is left open. There must be one at least, and those that come
    // must name this device's node.
    ASSERT_FALSE(views.nodes.empty());
    for (size_t i = 0; i < views.nodes.size(); ++i) {
        EXPECT_EQ(views.nodes[i], static_cast<zrProjectNode*>(node)) << i;
        EXPECT_FALSE(views.flags[i]) << i;
    }
}

TEST_F(PlanarSection, LocalVariablesByCommand)
{
    DevOk(".newgenridge(1,\"core\")");
    const std::string v = ".eltlist[1].varlist";
    DevOk(v + ".add(\"a\")");
    // Adding a name twice is refused, and the size read next is still 1.
    EXPECT_EQ(DevErr(v + ".add(\"a\")"), "parameter name \"a\" in use\n");
    EXPECT_EQ(DevOut(v + ".size"), "1");
    DevOk(v + ".add(\"b\")");
    DevOk(v + ".set(\"b\", \"2*pw\")");
    EXPECT_EQ(DevOut(v + ".getval(\"b\")"), "2*pw");
    DevOk(v + ".delete(\"a\")");
    // Deleting "a" empties its slot without closing the gap. The size stays 2, position 1 has an
    // empty name and no error, and "b" keeps position 2.
    EXPECT_EQ(DevOut(v + ".size"), "2");
    EXPECT_EQ(DevOut(v + ".getname(1)"), "");
    EXPECT_FALSE(zrerr());
    EXPECT_EQ(DevOut(v + ".getname(2)"), "b");
    // Command positions run from 1 to size, so 0 and 3 are both outside and give an error, unlike
    // the emptied position 1.
    EXPECT_EQ(DevErr(v + ".getname(0)"), "parameter 0 not found");
    EXPECT_EQ(DevErr(v + ".getname(3)"), "parameter 3 not found");
    EXPECT_EQ(DevErr(v + ".getval(\"zz\")"), "parameter  zz not found");
    EXPECT_EQ(DevErr(v + ".set(\"zz\", 1)"), "parameter zz not found");
    // "set" and "delete" both reach the project's variables.
    DevOk(v + ".set(\"pw\", 5)");
    EXPECT_EQ(DevOut(v + ".getval(\"pw\")"), "5");
    // The local variable follows the project's.
    EXPECT_EQ(Planar()->localNameSpace.GetVariable(1)->GetValue(), std::complex<double>(10, 0));
    zrVariablesNode* vars = nullptr;
    // Searches the direct children of the project for its variables node, to check there that the
    // deletion reached the project.
    for (zrProjectNode* n : {manager.getNodes()[1]})
        for (int i = 1; i <= n->getNodes().size(); ++i)
            if (auto* p = dynamic_cast<zrVariablesNode*>(n->getNodes()[i])) vars = p;
    ASSERT_NE(vars, nullptr);
    ASSERT_EQ(vars->GetNumVariables(), 1u);
    DevOk(v + ".delete(\"pw\")");
    EXPECT_EQ(DevErr(v + ".getval(\"pw\")"), "parameter  pw not found");
    // A second deletion finds the name neither in the section nor in the project and reports it.
    EXPECT_EQ(DevErr(v + ".delete(\"pw\")"), "parameter pw not found");
    EXPECT_EQ(vars->GetNumVariables(), 0u) << "gone from the project's variables node";
    EXPECT_EQ(vars->GetVariable(ZRString("pw")), nullptr);
    // The section's own variables stay.
    EXPECT_EQ(DevOut(v + ".getname(2)"), "b");
}

TEST_F(PlanarSection, WeightedMixNeedsMatchingPathsAndVariables)
{
    // Makes a section with the given numbers of paths and variables. It gets its own copy of the
    // slab values, so mixing sections cannot touch the project's slab. The first variable is
    // called "x" and the others "y".
    auto section = [&](int nPaths, int nVars, double widthL, double var) {
        zrRefPtr<SVPlanarSection> s(new SVPlanarSection);
        zrRefPtr<wgSlabWG> own(new wgSlabWG);
        own->CopyFrom(*SlabNode("core"), nullptr, ZRNS_VALUES_ONLY, 0);
        s->SetSlab(own.get());
        s->length = 10.0;
        s->width = 12.0;
        s->etchdepth = 0.0;
        for (int i = 0; i < nPaths; ++i) s->AddStraightRidge();
        if (nPaths) s->paths.path(1)->widthL = widthL;
        for (int i = 0; i < nVars; ++i) {
            zrNamedVariable* x = new zrNamedVariable(&s->localNameSpace);
            x->SetName(ZRString(i == 0 ? "x" : "y"));
            x->SetValue(std::complex<double>(var));
        }
        return s;
    };
    zrRefPtr<SVPlanarSection> target = section(1, 1, 1, 1), a = section(1, 1, 1, 1), b = section(1, 1, 3, 3);
    const WeightType half(0.5, 0.5, 0.5);
    // With equal weights the widths 1 and 3 give 2, and so do the variables.
    target->SetToWeighted(a.get(), b.get(), half);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(target->paths.path(1)->widthL.GetValue(), 2.0);
    EXPECT_EQ(target->localNameSpace.GetVariable(0)->GetValue(), std::complex<double>(2));
    struct {
        // The target has one path and one variable. In each row just one of the two sources
        // differs from that in one count, so the check has to cover both sources and both counts.
        const char* name;
        int pathsA, varsA, pathsB, varsB;
    } bad[] = {{"b has no path", 1, 1, 0, 1},
               {"a has two paths", 2, 1, 1, 1},
               {"b has no variable", 1, 1, 1, 0},
               {"a has a second variable", 1, 2, 1, 1}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        zrRefPtr<SVPlanarSection> t = section(1, 1, 5, 5), x = section(c.pathsA, c.varsA, 1, 1),
                                  y = section(c.pathsB, c.varsB, 3, 3);
        t->SetToWeighted(x.get(), y.get(), half);
        EXPECT_STREQ(zrerr().chars(), "incompatible paths");
        zrerr().reset();
        // The counts must be checked before anything is written: the target keeps its width of 5,
        // where a mix of 1 and 3 would have left 2.
        EXPECT_EQ(t->paths.path(1)->widthL.GetValue(), 5.0);
        EXPECT_EQ(t->length.GetValue(), 10.0);
    }
}

TEST_F(PlanarSection, ScannerCallbacksAfterTheSlabNodeIsGone)
{
    DevOk(".newstraightridge(1,\"core\")");
    SVPlanarSection* s = Planar();
    // With the slab: the cross-section and a checksum that follows the width.
    zrRefPtr<WGuide> built;
    // The callbacks are static and get the section as their last argument, so they can be called
    // without the scanner itself.
    SVPlanarSection::ScanBuildWG(built, 0.5, s);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    RWGuide* rwg = dynamic_cast<RWGuide*>(built.get());
    ASSERT_TRUE(rwg);
    EXPECT_EQ(rwg->nSlices(), 3);
    CheckSum before, after;
    SVPlanarSection::ScanCheckSum(before, s);
    DevOk(".eltlist[1].width = 11");
    SVPlanarSection::ScanCheckSum(after, s);
    // A scan can tell that its results are out of date only if the checksum reacts to what shapes
    // the cross-section. Here the width goes from the device's 12 to 11.
    EXPECT_TRUE(before != after);
    zrProjectNode* prj = manager.getNodes()[1];
    zrProjectNode* slabNode = prj->FindNode(ZRString("core"), nullptr, wgSlabWGNode::getStaticClassInfo());
    ASSERT_TRUE(slabNode);
    ASSERT_TRUE(prj->RemoveNode(slabNode, true));
    // Removing the node clears the section's link to the slab, so the callbacks meet a null slab
    // and not a pointer to a deleted one.
    EXPECT_EQ(s->GetSlab(), nullptr);
    zrRefPtr<WGuide> out;
    SVPlanarSection::ScanBuildWG(out, 0.5, s);
    EXPECT_STREQ(zrerr().chars(), "slab waveguide crossection not set!\n");
    EXPECT_FALSE(out);
    zrerr().reset();
    CheckSum sum;
    SVPlanarSection::ScanCheckSum(sum, s);
    EXPECT_STREQ(zrerr().chars(), "slab waveguide crossection not set!\n");
    // Without a slab nothing is added to the sum: it still equals a fresh CheckSum, and the error
    // text is the sign that the call failed.
    EXPECT_TRUE(sum == CheckSum());
    zrerr().reset();
}

}  // namespace
