// The taper element as the device text and the commands reach it: its
// line reads back as itself, older lines and odd parameter lists read, a
// line without a right waveguide (which the writer makes) reads, the
// waveguide commands report an unknown name and keep the old guide, guides
// of two kinds cannot be mixed, the joint-method query, a stored tree of
// pieces that is not a tree of halves is refused, and the pieces come out
// the same on any number of worker threads.
#include <cstdio>
#include <vector>

#include "tessolan/propagation/svtaper_slab_fixture.h"
#include "zrcore/object/zrmessage.h"

namespace {

using namespace tapertest;

// What follows the line in every block: the mode-list settings and the
// two region lists.
#define TE_TAIL                                                   \
    "  begin <zidod_parms(1.3)>\n"                                 \
    "    1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac\n"      \
    "    N(1e+50) N(-1e+50)  // evstart evend\n"                   \
    "    \"\" 0 \"\" \"\"  // maxNmodes zidodOpt nx ny\n"            \
    "    1.55 0 NULL 0 0   // lambda hCurv solverID\n"             \
    "  end\n"                                                      \
    "  begin <RTregionList(1.0)>\n"                                \
    "  end\n"                                                      \
    "  begin <RTregionList(1.0)>\n"                                \
    "  end\n"

const char* const kTeBlock11 =
    "begin <SVtaper(1.1)> \"\"\n"
    "  \"narrow\" \"wide\" 12.5 0 0 0 0 0 1 0.02 0.125 0 \"\" //\n" TE_TAIL
    "end\n";

const char* const kTeBlock10 =
    "begin <SVtaper(1.0)> \"\"\n"
    "  \"narrow\" \"wide\" 4 0.5 0.25 1 2 0 2 0.03 0.0625 \"\" //\n" TE_TAIL
    "end\n";

// One parameter, three value lines: the extra ones are skipped.
const char* const kTeBlockPars =
    "begin <SVtaper(1.2)> \"\"\n"
    "  \"narrow\" \"wide\" 3 0 0 0 0 0 1 0 0.01 0.01 0 \"FORMULA (t a=2) t*a\" //\n"
    "BEGINPARS\n"
    "0.75 //value\n"
    "0.5 //value\n"
    "0.25 //value\n"
    "ENDPARS\n" TE_TAIL
    "end\n";

// The writer's line for a taper without a right waveguide.
const char* const kTeBlockOneName =
    "begin <SVtaper(1.2)> \"\"\n"
    "  \"narrow\" \"\" 2 0 0 0 0 0 1 0 0.01 0.01 0 \"\" //\n" TE_TAIL
    "end\n";

class TaperElement : public TaperSlab {
protected:
    zrRefPtr<SVtaper> Read(const char* text)
    {
        zrRefPtr<SVtaper> t(new SVtaper);
        t->SetNameSpace(dev->GetNameSpace());
        TextBlock b;
        EXPECT_TRUE(b.LoadBlock(text));
        ResetSyntaxErrFlag();
        EXPECT_TRUE(t->ReadTB(b)) << zrerr().chars() << "\n" << text;
        return t;
    }
    static std::string Written(SVtaper& t, zrProjectNode* ref)
    {
        TextBlock b;
        EXPECT_TRUE(t.WriteTB(b, ref));
        return b.getText();
    }
};

TEST_F(TaperElement, TheLineReadsBackAsItself)
{
    MakeTaper("narrow", "wide", 6.5, 0.004);
    DevOk(".eltlist[1].minSTPfrac = 0.02");
    DevOk(".eltlist[1].joint_method = 2");
    const std::string text = Written(*Taper(), node);
    // No lateral offsets or alignments of its own.
    EXPECT_NE(text.find("\"../narrow\" \"../wide\" 6.5 0 0 0 0 2 "), std::string::npos) << text;
    zrRefPtr<SVtaper> back = Read(text.c_str());
    EXPECT_FALSE(GetSyntaxErrFlag());
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(back->getWG1(), Taper()->getWG1());
    EXPECT_EQ(back->getWG2(), Taper()->getWG2());
    EXPECT_EQ(Written(*back, node), text);
}

TEST_F(TaperElement, ACopyIsTheSameTaper)
{
    MakeTaper("narrow", "wide", 6.5, 0.004);
    DevOk(".eltlist[1].shape_type = 0");
    DevOk(".copysubelt(1)");
    DevOk(".insertsubelt(2)");
    ASSERT_EQ(dev->nElts(), 2);
    SVtaper* copy = Taper(2);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, Taper(1));
    EXPECT_EQ(copy->getWG1(), Taper(1)->getWG1());
    EXPECT_EQ(Written(*copy, node), Written(*Taper(1), node));
}

TEST_F(TaperElement, OlderAndOddLinesRead)
{
    struct Row {
        const char* name;
        const char* block;
        double length, tolerance, minstep;
        int jointMethod, intMethod;
    };
    const Row rows[] = {
        {"version 1.1", kTeBlock11, 12.5, 0.02, 0.125, 0, 1},
        {"version 1.0, offsets ignored", kTeBlock10, 4, 0.03, 0.0625, 0, 2},
        {"right waveguide empty", kTeBlockOneName, 2, 0.01, 0.01, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrRefPtr<SVtaper> t = Read(r.block);
        EXPECT_FALSE(GetSyntaxErrFlag());
        EXPECT_EQ(t->shape_type, 0);
        EXPECT_DOUBLE_EQ(t->length.GetValue(), r.length);
        EXPECT_DOUBLE_EQ(t->tolerance.GetValue(), r.tolerance);
        EXPECT_DOUBLE_EQ(t->minSTPfrac.GetValue(), r.minstep);
        EXPECT_EQ(t->joint_method.GetValue(), r.jointMethod);
        EXPECT_EQ(t->int_method.GetValue(), r.intMethod);
    }
    // Three value lines for one parameter: the first is taken.
    zrRefPtr<SVtaper> p = Read(kTeBlockPars);
    EXPECT_FALSE(GetSyntaxErrFlag());
    ASSERT_EQ(p->itpfunc.params.size(), 1);
    EXPECT_DOUBLE_EQ(p->itpfunc.params[1].GetValue(), 0.75);
    // The one-name line keeps its left guide and writes itself again.
    zrRefPtr<SVtaper> one = Read(kTeBlockOneName);
    one->relink(node);
    ASSERT_TRUE(one->getWG1());
    EXPECT_FALSE(one->getWG2());
    EXPECT_NE(Written(*one, node).find("\"../narrow\" \"\" 2 0 0 0 0 "), std::string::npos);
    // A version of another major number is refused.
    zrRefPtr<SVtaper> v(new SVtaper);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <SVtaper(2.0)> \"\"\nend\n"));
    EXPECT_FALSE(v->ReadTB(b));
    zrerr().reset();
}

TEST_F(TaperElement, WaveguideCommandsFindTheNodeOrSayWhy)
{
    DevOk(".newtaper(1)");
    ASSERT_TRUE(Taper());
    DevOk(".eltlist[1].setwg1(\"narrow\")");
    WGuide* before = Taper()->getWG1();
    ASSERT_TRUE(before);
    Dev(".eltlist[1].setwg1(\"nope\")");
    EXPECT_STREQ(zrerr().chars(), "could not find waveguide nope");
    EXPECT_EQ(Taper()->getWG1(), before);
    // The creation command checks both names before it inserts anything.
    Dev(".newtaper(2,\"narrow\",\"nope\")");
    EXPECT_STREQ(zrerr().chars(), "could not find waveguide nope");
    EXPECT_EQ(dev->nElts(), 1);
    // An evaluation without both guides says so.
    Update();
    EXPECT_STREQ(zrerr().chars(), "waveguide crossections in taper not set!\n");
}

TEST_F(TaperElement, GuidesOfTwoKindsCannotBeMixed)
{
    zrerr().reset();
    ribtest::Do(cmd, "app.subnodes[1].addsubnode(\"fwguideNode\",\"fibre\")");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    MakeTaper("narrow", "fibre", 5.0, 0.01);
    Update();
    EXPECT_STREQ(zrerr().chars(), "taper algo failed generating cross-sections\n");
}

TEST_F(TaperElement, JointMethodQuery)
{
    MakeTaper("narrow", "wide", 5.0, 0.01);
    struct Row {
        const char* name;
        int jointMethod;
        int bits;
    };
    // Film mode matching on slice guides cannot use the special joint: a
    // taper set to it is flagged, one that does not use it is not.
    const Row rows[] = {{"uses method 3", 3, 2}, {"uses method 0", 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Taper()->joint_method = r.jointMethod;
        int bits = 0;
        Taper()->sendMessage("", 3001, &bits, nullptr);
        EXPECT_EQ(bits, r.bits);
    }
}

// An effective-index solver can form the special joint only in its
// one-dimensional modes; its text keeps the dimension in another place in
// each of its versions, and the query reads it as the solver does.
TEST_F(TaperElement, JointMethodQueryReadsTheEffectiveIndexDimension)
{
    MakeTaper("narrow", "narrow", 5.0, 0.01);
    DevOk(".eltlist[1].joint_method = 0");
    DevOk(".eltlist[1].svp.solvid = 6");
    struct Row {
        const char* text;
        int bits;
    };
    const Row rows[] = {
        {"V3 1 40 40 40 40 0 0 0", 1},  // one-dimensional: could use method 3
        {"V3 0 40 40 40 40 0 0 0", 0},
        {"V2 40 40 40 40 1 0", 1},
        {"V2 40 40 40 40 0 0", 0},  // the sampling counts are no dimension
        {"V1 40 40 40 40", 0},      // no dimension: two-dimensional
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        DevOk(std::string(".eltlist[1].svp.buff = \"") + r.text + "\"");
        int bits = 0;
        Taper()->sendMessage("", 3001, &bits, nullptr);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        EXPECT_EQ(bits, r.bits);
    }
}

TEST_F(TaperElement, AStoredTreeMustBeATreeOfHalves)
{
    MakeTaper("narrow", "wide", 5.0, 0.01, 4);
    SVtaper* t = Taper();
    struct Node {
        int32_t size, centre, method;
        unsigned char l, r;
    };
    auto write = [](FILE* f, const std::vector<Node>& nodes) {
        for (const Node& n : nodes) {
            fwrite(&n.size, 4, 1, f);
            fwrite(&n.centre, 4, 1, f);
            fwrite(&n.method, 4, 1, f);
            fwrite(&n.l, 1, 1, f);
            fwrite(&n.r, 1, 1, f);
        }
        rewind(f);
    };
    const int32_t R = 1 << 28, H = 1 << 27, Q = 1 << 26;
    struct Row {
        const char* name;
        std::vector<Node> nodes;
        bool accepted;
        int leaves;
    };
    const Row rows[] = {
        {"root cut once", {{R, H, 1, 1, 1}, {H, Q, 1, 0, 0}, {H, H + Q, 1, 0, 0}}, true, 2},
        {"left half cut again",
         {{R, H, 1, 1, 1}, {H, Q, 1, 1, 1}, {Q, Q / 2, 1, 0, 0}, {Q, Q + Q / 2, 1, 0, 0}, {H, H + Q, 1, 0, 0}},
         true,
         3},
        {"child not a half", {{R, H, 1, 1, 1}, {H, Q + 1, 1, 0, 0}, {H, H + Q, 1, 0, 0}}, false, 0},
        {"child of the wrong size", {{R, H, 1, 1, 1}, {R, Q, 1, 0, 0}, {H, H + Q, 1, 0, 0}}, false, 0},
        {"ends early", {{R, H, 1, 1, 1}, {H, Q, 1, 0, 0}}, false, 0},
        {"root not cut", {{R, H, 1, 0, 0}}, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FILE* f = tmpfile();
        ASSERT_TRUE(f);
        write(f, r.nodes);
        zrerr().reset();
        const long long before = t->SlicesBuilt();
        EXPECT_EQ(t->LoadPieceTree(f), r.accepted);
        fclose(f);
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        if (!r.accepted) {
            EXPECT_FALSE(t->Root()->split);
            continue;
        }
        int leaves = 0;
        for (SVTPsection* p = SVtaperBase::FirstPiece(t->Root()); p; p = SVtaperBase::NextPiece(p)) ++leaves;
        EXPECT_EQ(leaves, r.leaves);
        // Two ends and one midpoint per cut, each built once.
        EXPECT_EQ(t->SlicesBuilt() - before, 2 + (r.leaves - 1));
    }
    // A piece of size 2 is never cut, so no file can ask for it.
    FILE* f = tmpfile();
    std::vector<Node> deep;
    int32_t size = R, centre = H;
    for (int k = 0; k < 28; ++k) {
        deep.push_back({size, centre, 1, 1, 1});
        centre -= size / 4;
        size /= 2;
    }
    write(f, deep);
    EXPECT_FALSE(t->LoadPieceTree(f));
    fclose(f);
    EXPECT_FALSE(t->Root()->split);
}

TEST_F(TaperElement, ThreadCountDoesNotChangeTheResult)
{
    MakeTaper("narrow", "wide", 6.0, 0.3, 4);
    std::vector<wgTRmatrix> results;
    std::vector<std::vector<int32_t>> trees;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        zrTask::StopWorkerThreads();
        if (threads > 1) zrTask::StartWorkerThreads(threads);
        DevOk(".eltlist[1].tolerance = 0.3");
        Taper()->ResetPieces();
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        results.push_back(dev->smat);
        std::vector<int32_t> tree;
        for (SVTPsection* p = SVtaperBase::FirstPiece(Taper()->Root()); p; p = SVtaperBase::NextPiece(p))
            tree.push_back(p->centre);
        trees.push_back(tree);
    }
    ASSERT_GT(trees[0].size(), 2u);
    for (size_t k = 1; k < results.size(); ++k) {
        EXPECT_EQ(trees[k], trees[0]);
        EXPECT_EQ(MaxTRDifference(results[k], results[0]), 0.0);
    }
}

TEST_F(TaperElement, APieceBetweenOneCrossSectionIsTheIdentity)
{
    WGuideNode* narrow = static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1]);
    WGuideNode* wide = static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2]);
    zrParameter<double> length(4.0);
    zrRefPtr<SVTPsection> p(new SVTPsection);
    p->Init(nullptr, &length, 1 << 28, 1 << 27, 0, 2);
    p->lhsGuide = narrow->getGuide();
    p->rhsGuide = wide->getGuide();
    // The waveguide at a fraction is the nearer end's, the right one from
    // the middle on.
    EXPECT_EQ(p->GetWG(0.49).get(), narrow->getGuide());
    EXPECT_EQ(p->GetWG(0.5).get(), wide->getGuide());
    // The same cross-section at both ends, unshifted: identity joint and
    // maps without any overlap.
    p->rhsGuide = p->lhsGuide;
    const long long overlaps = svTaperJointOverlaps();
    p->jointEvaluator.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(svTaperJointOverlaps(), overlaps);
    const int n = p->getLhsEVlist()->nActiveEVs();
    ASSERT_GE(n, 1);
    EXPECT_EQ(p->trackedCount, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            EXPECT_EQ(p->joint.lr(i, j), TsCx(i == j ? 1 : 0));
            EXPECT_EQ(p->joint.ll(i, j), TsCx(0));
            EXPECT_EQ(p->rhsMap(i, j), TsCx(i == j ? 1 : 0));
        }
    // A tilt at one end is a real joint.
    p->rhsHoff = 0.5;
    p->jointEvaluator.Update(nullptr);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(svTaperJointOverlaps(), overlaps + 1);
}

// A taper whose mode search fails at the cuts of the first pass, as a
// mode scan that cannot follow its modes does.
class TeFailingTaper : public SVtaper {
public:
    bool BuildSlice(zrRefPtr<WGuide>& out, double x) override
    {
        if (x != 0 && x != 0.5 && x != 1) {
            zrerr().set(600, "unable to scan for modes (3)");
            return false;
        }
        return SVtaper::BuildSlice(out, x);
    }
};

TEST_F(TaperElement, AFailedModeScanSuggestsWhatToChange)
{
    zrRefPtr<TeFailingTaper> t(new TeFailingTaper);
    t->setWG1(static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[1])->getGuide());
    t->setWG2(static_cast<WGuideNode*>(manager.getNodes()[1]->getNodes()[2])->getGuide());
    dev->insertSubElt(t.get(), 1);
    t->relink(node);
    t->settings.mlp.maxnmodes = 4;
    t->settings.mlp.evend = 0.5;
    t->length = 5.0;
    Update();
    EXPECT_EQ(int(zrerr()), 600);
    EXPECT_STREQ(zrerr().chars(),
                 "try increasing the accuracy parameters for finding modes\n(e.g. (1d)nmode if you are using the FMM "
                 "solver),\nalternatively alter the minstepsize frac\n");
}

struct TeCutCounter : public zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        if (e.id == SVEVT_TAPER_CUT) ++cuts;
    }
    int cuts = 0;
};

TEST_F(TaperElement, AStoredTreeSavesTheRefinement)
{
    const fs::path cache = root / "cache";
    fs::create_directories(cache);
    ASSERT_TRUE(SFHandler::InitialiseCacheDir(cache.c_str()));
    MakeTaper("narrow", "wide", 6.0, 0.3, 4);
    TeCutCounter counter;
    counter.ListenTo(Taper()->getEventNode(), SVEVT_TAPER_CUT);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_GT(counter.cuts, 0);
    const wgTRmatrix first = dev->smat;
    const int pieces = (Taper()->nElts() + 1) / 2;
    // Saving writes the tree; binding the element again starts from it.
    Written(*Taper(), node);
    Taper()->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    ASSERT_TRUE(Taper()->Root()->split);
    counter.cuts = 0;
    const long long built = Taper()->SlicesBuilt();
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(counter.cuts, 0);
    EXPECT_EQ(Taper()->SlicesBuilt(), built);
    EXPECT_EQ((Taper()->nElts() + 1) / 2, pieces);
    EXPECT_LT(MaxTRDifference(dev->smat, first), 1e-12);
    SFHandler::InitialiseCacheDir("");
}

// The freeze marks of all the taper's cross-sections in use: 1 all set,
// 0 all clear, -1 mixed.
int TeFreezeMarks(SVtaper& t)
{
    int set = 0, clear = 0;
    auto count = [&](const zrRefPtr<WGuide>& g) {
        wgEVlistImpl* l = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
        if (!l) return;
        (l->GetPolish() ? set : clear)++;
    };
    count(t.Root()->lhsGuide);
    for (SVTPsection* p = SVtaperBase::FirstPiece(t.Root()); p; p = SVtaperBase::NextPiece(p)) count(p->rhsGuide);
    EXPECT_GT(set + clear, 2);
    return clear == 0 ? 1 : set == 0 ? 0 : -1;
}

TEST_F(TaperElement, AFrozenTaperKeepsItsPiecesAndItsModes)
{
    MakeTaper("narrow", "wide", 6.0, 0.3, 2);
    TeCutCounter counter;
    counter.ListenTo(Taper()->getEventNode(), SVEVT_TAPER_CUT);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string unfrozen = Written(*Taper(), node);
    const int pieces = (Taper()->nElts() + 1) / 2;
    EXPECT_EQ(TeFreezeMarks(*Taper()), 0);

    // The device node's message after one run.
    bool on = true;
    Taper()->sendMessage("", 1003, &on, nullptr);
    EXPECT_TRUE(Taper()->fixedSlices);
    EXPECT_EQ(TeFreezeMarks(*Taper()), 1);
    // The freeze belongs to the run, not to the device: the text is the
    // unfrozen taper's, and it reads back unfrozen.
    const std::string frozen = Written(*Taper(), node);
    EXPECT_EQ(frozen, unfrozen);
    zrRefPtr<SVtaper> back = Read(frozen.c_str());
    EXPECT_FALSE(back->fixedSlices);
    EXPECT_EQ(Written(*back, node), frozen);
    // A longer taper would be cut anew; frozen, the pieces stay and only
    // stretch.
    counter.cuts = 0;
    DevOk(".eltlist[1].length = 7");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(counter.cuts, 0);
    EXPECT_EQ((Taper()->nElts() + 1) / 2, pieces);

    // Free again, the taper answers for the inputs it has now, also for
    // the length it took while frozen: it is refined afresh, and comes out
    // as a taper of length 7 refined from the start.
    on = false;
    Taper()->sendMessage("", 1003, &on, nullptr);
    EXPECT_FALSE(Taper()->fixedSlices);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_GT(counter.cuts, 0);
    EXPECT_EQ(TeFreezeMarks(*Taper()), 0);
    const wgTRmatrix refined = dev->smat;
    Taper()->ResetPieces();
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_LT(MaxTRDifference(dev->smat, refined), 1e-12);
}

}  // namespace
