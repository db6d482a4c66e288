// The waveguide section on a real waveguide of a project, driven as
// scripts drive it: the device's "newwgsect", the section's "length", the
// waveguide's own commands.  The physics is a lateral silicon slab between
// oxide (three slices solved in the one-dimensional XZ form of the
// effective-index engine), whose fundamental mode the test finds from the
// slab's own dispersion relation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <string>

#include "proptestelements.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"

namespace {

using Cx = std::complex<double>;

const double kLambda = 1.55, kK0 = 2 * M_PI / kLambda;
const double kCore = 3.476, kClad = 1.444, kWidth = 0.30;

// The TE0 root of kappa tan(kappa a) = gamma, a the half width, by bisection.
double SlabTE0()
{
    const double a = kWidth / 2;
    auto f = [&](double n) {
        const double kappa = kK0 * std::sqrt(kCore * kCore - n * n), gamma = kK0 * std::sqrt(n * n - kClad * kClad);
        return kappa * std::tan(kappa * a) - gamma;
    };
    // Above the first pole of the tangent (kappa a = pi/2), below the core index.
    double lo = std::sqrt(kCore * kCore - std::pow(M_PI / 2 / a / kK0, 2)) + 1e-12, hi = kCore - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Counts the solves of mode lists (their generators' evaluations).
std::atomic<int> gSolves{0};
void CountSolve(ZRMessage& m, Updatable*)
{
    if (m.kind == ZRMSG_EVALUATED) ++gSolves;
}

class WGsectionProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        gSolves = 0;
        ribtest::InstallProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        for (const char* name : {"wg1", "wg2"}) {
            Do(std::string("app.subnodes[1].addsubnode(\"rwguideNode\",\"") + name + "\")");
            BuildGuide(name == std::string("wg1") ? 1 : 2);
        }
        node = new proptest::TestDeviceNode;
        node->Rename("dev");
        ASSERT_TRUE(manager.getNodes()[1]->AddNode(node));
        dev = new SVcomponent;
        dev->setOwner(node);
        node->element = dev.get();
        node->zidod.svp.lambda = kLambda;
        node->zidod.svp.solvid = 6;
        node->zidod.svp.buff = "V3 1 300 300 15 25 0 5 5";
        devCmd.reset(new wgtest::NamedInterp("dev", *dev));
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        devCmd.reset();
        node->element = nullptr;
        dev = nullptr;
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The slices oxide | silicon | oxide, 4 um in all, metal on every wall.
    void BuildGuide(int k)
    {
        const std::string g = "app.subnodes[1].subnodes[" + std::to_string(k) + "]";
        Do(g + ".evlist.svp.lambda = 1.55");
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 3");
        const double widths[] = {(4.0 - kWidth) / 2, kWidth, (4.0 - kWidth) / 2};
        const double index[] = {kClad, kCore, kClad};
        for (int s = 1; s <= 3; ++s) {
            Do(g + ".insertslice(" + std::to_string(s) + ")");
            const std::string l = g + ".slices[" + std::to_string(s) + "]";
            Do(l + ".width = " + Fmt(widths[s - 1]));
            Do(l + ".layers[1].size = 1");
            for (const char* c : {"11", "22", "33"}) Do(l + ".layers[1].nr" + c + " = " + Fmt(index[s - 1]));
        }
        for (const char* side : {".lhsbc", ".rhsbc", ".topbc", ".botbc"}) Do(g + side + ".type = 1");
    }
    static std::string Fmt(double v)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    std::string Dev(const std::string& rest)
    {
        zrerr().reset();
        devCmd->Run("dev" + rest);
        return devCmd->last;
    }
    void DevOk(const std::string& rest)
    {
        Dev(rest);
        ASSERT_FALSE(zrerr()) << rest << ": " << zrerr().chars();
    }
    SVWGsection* Section(int i) { return static_cast<SVWGsection*>(dev->Elt(i)); }
    // Sections of the given lengths on the guide named for each, identity
    // joints between them.
    void Chain(std::initializer_list<std::pair<double, const char*>> sections)
    {
        int pos = 1;
        for (const auto& s : sections) {
            if (pos > 1) dev->insertSubElt(new SVdummyJoint, pos++);
            DevOk(".newwgsect(" + std::to_string(pos) + ",\"" + s.second + "\",1)");
            DevOk(".eltlist[" + std::to_string(pos) + "].length = " + Fmt(s.first));
            ++pos;
        }
    }
    void Update()
    {
        zrerr().reset();
        dev->GetEvaluator()->Update(nullptr);
    }
    void CountSolvesOf(SVWGsection* s)
    {
        s->OwnEVlist()->generator.sendMessage("", ZRMSG_PROGRESS, reinterpret_cast<void*>(&CountSolve), nullptr);
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    proptest::TestDeviceNode* node = nullptr;  // owned by the project
    zrRefPtr<SVcomponent> dev;
    std::unique_ptr<wgtest::NamedInterp> devCmd;
};

TEST_F(WGsectionProject, SlabPhaseAndCascadeAtEveryInterface)
{
    Chain({{3.0, "wg1"}, {5.0, "wg1"}, {7.0, "wg1"}});
    ASSERT_EQ(dev->nElts(), 5);
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();

    // The fundamental mode is the slab's TE0.
    wgEVlistImpl* l = Section(1)->getLhsEVlist();
    ASSERT_TRUE(l);
    ASSERT_GE(l->nActiveEVs(), 1);
    const Cx beta = l->getActiveEV(1)->GetBetaWithLoss();
    const double root = SlabTE0();
    EXPECT_NEAR(root, 3.049161339, 1e-9);
    EXPECT_NEAR(beta.real() / kK0, root, 1e-9);
    EXPECT_EQ(beta.imag(), 0.0);

    // 15 um of straight propagation through identity joints: no reflection,
    // the phase of the whole length.
    const int n = dev->smat.nLeft();
    ASSERT_EQ(n, l->nActiveEVs());
    EXPECT_LT(std::abs(dev->smat.lr(1, 1) - std::exp(Cx(0, 1) * beta * 15.0)), 1e-9);
    EXPECT_LT(std::abs(dev->smat.lr(1, 1) - std::exp(Cx(0, kK0 * root * 15.0))), 1e-9);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(std::abs(dev->smat.ll(i, i)), 0.0);
        EXPECT_LT(std::abs(dev->smat.rl(i, i) - dev->smat.lr(i, i)), 1e-15);
        EXPECT_NEAR(std::abs(dev->smat.lr(i, i)), 1.0, 1e-12) << i;
    }

    // Left part then right part is the whole, at every interface.
    for (int k = 1; k <= dev->CountElts() + 1; ++k) {
        wgTRmatrix a, b, ab;
        dev->GetTR1(a, k);
        dev->GetTR2(b, k);
        CombineTR(ab, a, b);
        ASSERT_FALSE(zrerr()) << k << ": " << zrerr().chars();
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_LT(std::abs(ab.lr(i, j) - dev->smat.lr(i, j)), 1e-12) << k;
                EXPECT_LT(std::abs(ab.rl(i, j) - dev->smat.rl(i, j)), 1e-12) << k;
                EXPECT_LT(std::abs(ab.ll(i, j) - dev->smat.ll(i, j)), 1e-12) << k;
            }
    }

    // A longer middle section moves the phase by exactly that much.
    DevOk(".eltlist[3].length = 6");
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_LT(std::abs(dev->smat.lr(1, 1) - std::exp(Cx(0, 1) * beta * 16.0)), 1e-9);
}

TEST_F(WGsectionProject, CreationCommandFindsTheGuideOrSaysSo)
{
    Dev(".newwgsect(1,\"nowg\")");
    EXPECT_STREQ(zrerr().chars(), "could not find waveguide nowg");
    EXPECT_EQ(dev->nElts(), 0);
    Dev(".newwgsect(0)");
    EXPECT_STREQ(zrerr().chars(), "insertion error: index 0 out of range!\n");
    EXPECT_EQ(dev->nElts(), 0);

    // Without a third argument the settings follow the device's; with 1
    // they are the waveguide's own.
    DevOk(".newwgsect(1,\"wg1\")");
    DevOk(".newwgsect(2,\"wg1\",1)");
    ASSERT_EQ(dev->nElts(), 2);
    EXPECT_EQ(Section(1)->settings.svp.solvid, 0);
    EXPECT_EQ(Section(1)->getLhsSVP()->solvid, 6);  // the device's, through the link
    EXPECT_EQ(Section(2)->settings.svp.solvid, 6);
    EXPECT_STREQ(Section(2)->settings.svp.buff.Chars(), "V3 1 300 300 15 25 0 5 5");
    EXPECT_EQ(Section(1)->GetWG().get(), Section(2)->GetWG().get());
    EXPECT_TRUE(Section(1)->GetWG());

    // "setwg" by name; an unknown one is reported.
    Dev(".eltlist[1].setwg(\"wg2\")");
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_NE(Section(1)->GetWG().get(), Section(2)->GetWG().get());
    Dev(".eltlist[1].setwg(\"nowg\")");
    EXPECT_STREQ(zrerr().chars(), "could not find waveguide nowg");
}

TEST_F(WGsectionProject, PasteTakesTheCopiedGuideOfTheSameProjectOnly)
{
    DevOk(".newwgsect(1,\"wg1\")");
    auto guideOf = [&](int root, int k) {
        return dynamic_cast<WGuideNode*>(manager.getNodes()[root]->getNodes()[k])->getGuide();
    };
    WGuide* wg2 = guideOf(1, 2);
    ObjClipboard& clip = wgObjClipboard();
    // Nothing on the clipboard: nothing happens.
    clip.Clear();
    DevOk(".eltlist[1].pastewg()");
    EXPECT_EQ(Section(1)->GetWG().get(), guideOf(1, 1));
    // The copy of wg2 pastes wg2 itself, although the section inside the
    // device has no owner of its own (the device's project decides).
    clip.Insert(1, std::unique_ptr<ZRObject>(new RWGuide), wg2);
    clip.setSource(1, wg2);
    DevOk(".eltlist[1].pastewg()");
    EXPECT_EQ(Section(1)->GetWG().get(), wg2);
    // A guide outside this project is refused and the section keeps its own.
    zrRefPtr<RWGuide> other(new RWGuide);
    clip.Clear();
    clip.Insert(1, std::unique_ptr<ZRObject>(new RWGuide), other.get());
    clip.setSource(1, other.get());
    Dev(".eltlist[1].pastewg()");
    EXPECT_STREQ(zrerr().chars(), "operation not allowed\n");
    EXPECT_EQ(Section(1)->GetWG().get(), wg2);
    zrerr().reset();
    clip.Clear();
}

TEST_F(WGsectionProject, CutThenInsertRestoresCopiesInOrder)
{
    Chain({{3.0, "wg1"}, {5.0, "wg2"}});
    SVelement* first = dev->Elt(1);
    // Held here: the clipboard does not keep a cut element alive, and the
    // test reads the original after the cut.
    zrRefPtr<SVelement> keepFirst(first);
    DevOk(".cutsubelt(1,2)");
    ASSERT_EQ(dev->nElts(), 1);
    DevOk(".insertsubelt(1)");
    ASSERT_EQ(dev->nElts(), 3);
    EXPECT_NE(dev->Elt(1), first);  // a copy
    ASSERT_TRUE(dev->Elt(1)->IsMainType(SVWGsection::getStaticClassInfo()));
    EXPECT_EQ(dev->Elt(1)->GetLength(), 3.0);
    EXPECT_TRUE(dev->Elt(2)->IsMainType(SVdummyJoint::getStaticClassInfo()));
    EXPECT_EQ(Section(1)->GetWG().get(), static_cast<SVWGsection*>(first)->GetWG().get());
    EXPECT_EQ(Section(3)->GetLength(), 5.0);
    // The links are those of the chain again: the restored device evaluates.
    Update();
    EXPECT_FALSE(zrerr()) << zrerr().chars();

    // Pasted as a reference into its own device: a reference section to
    // the very element, not a copy.
    DevOk(".copysubelt(1)");
    DevOk(".insertsubeltasref(1)");
    ASSERT_EQ(dev->nElts(), 4);
    ASSERT_TRUE(dev->Elt(1)->IsMainType(SVRefSection::getStaticClassInfo()));
    EXPECT_EQ(static_cast<SVRefSection*>(dev->Elt(1))->Ref(), dev->Elt(2));
    DevOk(".deletesubelt(1)");
    EXPECT_EQ(dev->nElts(), 3);
    // An entry from no project is not pasted.
    wgObjClipboard().Clear();
    wgObjClipboard().Insert(1, std::unique_ptr<ZRObject>(new SVWGsection), nullptr);
    Dev(".insertsubelt(1)");
    EXPECT_STREQ(zrerr().chars(), "operation not allowed.\n");
    EXPECT_EQ(dev->nElts(), 3);
    wgObjClipboard().Clear();
}

TEST_F(WGsectionProject, GetWGLeavesAPendingErrorAlone)
{
    DevOk(".newwgsect(1,\"wg1\")");
    for (int code : {500, 503, 507}) {
        zrerr().reset();
        zrerr().set(code, "earlier failure");
        EXPECT_TRUE(Section(1)->GetWG(0.5));
        EXPECT_EQ(int(zrerr()), code);
    }
    zrerr().reset();
}

TEST_F(WGsectionProject, EqualSectionsOnOneGuideShareOneSolve)
{
    Chain({{3.0, "wg1"}, {5.0, "wg1"}});
    CountSolvesOf(Section(1));
    CountSolvesOf(Section(3));
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Section(3)->GetEVlistSource(), Section(1));
    EXPECT_EQ(Section(3)->getLhsEVlist(), Section(1)->getLhsEVlist());
    EXPECT_EQ(gSolves.load(), 1);
    EXPECT_EQ(Section(3)->smat.nLeft(), Section(1)->smat.nLeft());
}

TEST_F(WGsectionProject, SourceGoneMeansOwnListAgain)
{
    Chain({{3.0, "wg1"}, {5.0, "wg1"}});
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    SVWGsection* user = Section(3);
    ASSERT_EQ(user->GetEVlistSource(), Section(1));
    // The device held the only reference: the source is destroyed.
    dev->deleteSubElt(1);
    EXPECT_EQ(user->GetEVlistSource(), nullptr);
    EXPECT_EQ(user->getLhsEVlist(), user->OwnEVlist());
}

TEST_F(WGsectionProject, WavelengthMessageReachesSectionAndList)
{
    Chain({{3.0, "wg1"}});
    double lambda = 1.31;
    dev->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
    EXPECT_EQ(Section(1)->settings.svp.lambda.GetValue(), 1.31);
    EXPECT_EQ(Section(1)->OwnEVlist()->svp.lambda.GetValue(), 1.31);
    // The modes follow: the slab's index at the new wavelength is higher.
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const Cx beta = Section(1)->getLhsEVlist()->getActiveEV(1)->GetBetaWithLoss();
    EXPECT_GT(beta.real() / (2 * M_PI / 1.31), 3.0491613391763264);
}

TEST_F(WGsectionProject, SharingOffOrAutorunOffMeansTwoLists)
{
    // The device node's switch off: each section solves its own modes.
    node->modeSharing = 0;
    Chain({{3.0, "wg1"}, {5.0, "wg1"}});
    CountSolvesOf(Section(1));
    CountSolvesOf(Section(3));
    Update();
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(Section(3)->GetEVlistSource(), nullptr);
    EXPECT_NE(Section(3)->getLhsEVlist(), Section(1)->getLhsEVlist());
    EXPECT_EQ(gSolves.load(), 2);

    // Sharing on again, but one list is not built automatically: it is not
    // shared, and, never built, it has no modes.  The update fails with the
    // caller told why, the joint is not reached and the device keeps its
    // record.
    node->modeSharing = 1;
    const wgTRmatrix before = dev->smat;
    DevOk(".eltlist[3].mlp.autorun = 0");
    Section(3)->OwnEVlist()->Clear();
    static_cast<SVdummyJoint*>(dev->Elt(2))->smat = wgTRmatrix();
    Update();
    EXPECT_NE(std::string(zrerr().chars()).find("wgEVlist: no active modes found\nCheck that the ZIDOD parameters"),
              std::string::npos)
        << zrerr().chars();
    EXPECT_EQ(Section(3)->GetEVlistSource(), nullptr);
    EXPECT_EQ(dev->Elt(2)->smat.nLeft(), 0);
    ASSERT_EQ(dev->smat.nLeft(), before.nLeft());
    EXPECT_EQ(dev->smat.lr(1, 1), before.lr(1, 1));
    zrerr().reset();
}

TEST_F(WGsectionProject, SameRecordOnAnyPool)
{
    // Eight sections, four on each guide, none sharing: the guide's
    // sections go one after another, the two guides side by side.
    node->modeSharing = 0;
    wgTRmatrix reference;
    for (int threads : {1, 2, 8}) {
        zrTask::StopWorkerThreads();
        if (threads > 1) {
            ASSERT_TRUE(zrTask::StartWorkerThreads(threads));
        }
        dev->deleteSubElts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        ASSERT_EQ(dev->nElts(), 0);
        Chain({{1.0, "wg1"}, {1.5, "wg2"}, {2.0, "wg1"}, {2.5, "wg2"},
               {3.0, "wg1"}, {3.5, "wg2"}, {4.0, "wg1"}, {4.5, "wg2"}});
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        for (int i = 1; i <= 15; i += 2) EXPECT_EQ(Section(i)->GetEVlistSource(), nullptr);
        const int n = dev->smat.nLeft();
        ASSERT_GE(n, 1);
        if (threads == 1) {
            reference = dev->smat;
            continue;
        }
        ASSERT_EQ(n, reference.nLeft());
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_EQ(std::memcmp(&dev->smat.lr(i, j), &reference.lr(i, j), sizeof(Cx)), 0) << threads;
                EXPECT_EQ(std::memcmp(&dev->smat.rl(i, j), &reference.rl(i, j), sizeof(Cx)), 0) << threads;
            }
    }
}

TEST_F(WGsectionProject, TextReadsBackAsWritten)
{
    Chain({{3.0, "wg1"}, {5.0, "wg2"}});
    // And a section without a waveguide.
    DevOk(".newwgsect(4)");
    TextBlock first;
    ASSERT_TRUE(dev->WriteTB(first, node));
    const std::string text = first.getText();
    EXPECT_NE(text.find("begin <SVWGsection(1.1)>"), std::string::npos) << text;
    EXPECT_NE(text.find("\"../wg1\" 3  // \"wgfilename\" length"), std::string::npos) << text;
    EXPECT_NE(text.find("// LHS rtRegList follows"), std::string::npos) << text;
    EXPECT_NE(text.find("begin <zidod_parms("), std::string::npos) << text;

    zrRefPtr<SVcomponent> back(new SVcomponent);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in));
    back->setOwner(node);
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Identity joints are not stored: the three sections come back.
    ASSERT_EQ(back->nElts(), 3);
    EXPECT_FALSE(static_cast<SVWGsection*>(back->Elt(3))->GetWG());
    auto* s = static_cast<SVWGsection*>(back->Elt(2));
    EXPECT_EQ(s->GetWG().get(), Section(3)->GetWG().get());
    EXPECT_EQ(s->settings.svp.solvid, 6);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, node));
    EXPECT_EQ(std::string(second.getText()), text);
}

TEST_F(WGsectionProject, FirstLineFormsAndUnsupportedVersions)
{
    const struct {
        const char* name;
        const char* block;
        bool ok;
        double length;
        bool named;
        int syntax;  // syntax messages expected
    } rows[] = {
        {"empty name", "begin <SVWGsection(1.1)>\n\"\" 5\nend\n", true, 5, false, 2},
        {"no quotes", "begin <SVWGsection(1.0)>\n5\nend\n", true, 5, false, 2},
        {"named", "begin <SVWGsection(1.0)>\n\"wg1\" 7 // comment\nend\n", true, 7, true, 2},
        {"version 1.2", "begin <SVWGsection(1.2)>\n\"wg1\" 7\nend\n", false, 1, false, 1},
        {"version 2.0", "begin <SVWGsection(2.0)>\n\"wg1\" 7\nend\n", false, 1, false, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        const int before = GetSyntaxErrCount();
        SVWGsection s;
        TextBlock b;
        ASSERT_TRUE(b.LoadBlock(r.block));
        EXPECT_EQ(s.ReadTB(b), r.ok);
        if (!r.ok) {
            EXPECT_NE(std::string(zrerr().chars()).find("not supported in this program version"), std::string::npos);
        }
        EXPECT_EQ(s.GetLength(), r.length);
        EXPECT_EQ(s.GetWG().getNodeName() != nullptr, r.named);
        // Only the missing region lists are reported for the short blocks
        // here, never the first line.
        EXPECT_EQ(GetSyntaxErrCount() - before, r.syntax);
    }
    zrerr().reset();

    // A device holding such a section does not read as a good device.
    zrRefPtr<SVcomponent> d(new SVcomponent);
    TextBlock b;
    ASSERT_TRUE(b.LoadBlock("begin <SVcomponent(2.0)>\nbegin <SVWGsection(1.2)>\n\"wg1\" 7\nend\nend\n"));
    EXPECT_FALSE(d->ReadTB(b));
    zrerr().reset();
}

}  // namespace

namespace {

// The interfaces' reflective regions, set through the section's published
// lists, survive the device text and reach the section's queries.
TEST_F(WGsectionProject, RegionListsReadBackAsWritten)
{
    Chain({{3.0, "wg1"}, {5.0, "wg2"}});
    DevOk(".eltlist[1].getrhsrtreglist().insertregion(1,0)");
    DevOk(".eltlist[1].getrhsrtreglist().list[1].setcoeffs(0.36,30)");
    DevOk(".eltlist[3].getlhsrtreglist().insertregion(1,1)");
    DevOk(".eltlist[3].getlhsrtreglist().insertregion(2,0)");
    ASSERT_EQ(Section(1)->getLhsRTregList()->count(), 0);
    ASSERT_EQ(Section(1)->getRhsRTregList()->count(), 1);
    ASSERT_EQ(Section(3)->getLhsRTregList()->count(), 2);
    EXPECT_NEAR(std::abs((*Section(1)->getRhsRTregList())[1].R() - std::polar(0.6, M_PI / 6)), 0, 1e-12);

    TextBlock first;
    ASSERT_TRUE(dev->WriteTB(first, node));
    const std::string text = first.getText();
    EXPECT_NE(text.find("// RHS rtRegList follows"), std::string::npos) << text;
    EXPECT_NE(text.find("begin <RTregionList(1.0)>"), std::string::npos) << text;

    zrRefPtr<SVcomponent> back(new SVcomponent);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in));
    back->setOwner(node);
    back->relink(node);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // Identity joints are not stored: the two sections come back.
    ASSERT_EQ(back->nElts(), 2);
    auto* s1 = static_cast<SVWGsection*>(back->Elt(1));
    auto* s3 = static_cast<SVWGsection*>(back->Elt(2));
    EXPECT_EQ(s1->getLhsRTregList()->count(), 0);
    ASSERT_EQ(s1->getRhsRTregList()->count(), 1);
    EXPECT_EQ(s3->getLhsRTregList()->count(), 2);
    EXPECT_EQ(s3->getRhsRTregList()->count(), 0);
    EXPECT_NEAR(std::abs((*s1->getRhsRTregList())[1].R() - std::polar(0.6, M_PI / 6)), 0, 1e-12);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, node));
    EXPECT_EQ(std::string(second.getText()), text);

    // A pasted copy owns its region lists: changing them leaves the
    // original's alone.
    SVWGsection* original = Section(1);
    DevOk(".copysubelt(1)");
    DevOk(".insertsubelt(1)");
    ASSERT_EQ(dev->nElts(), 4);
    ASSERT_EQ(Section(2), original);
    ASSERT_NE(Section(1)->getRhsRTregList(), original->getRhsRTregList());
    ASSERT_EQ(Section(1)->getRhsRTregList()->count(), 1);
    DevOk(".eltlist[1].getrhsrtreglist().list[1].setcoeffs(0.25,0)");
    EXPECT_NEAR(std::abs((*Section(1)->getRhsRTregList())[1].R() - 0.5), 0, 1e-12);
    EXPECT_NEAR(std::abs((*original->getRhsRTregList())[1].R() - std::polar(0.6, M_PI / 6)), 0, 1e-12);
    wgObjClipboard().Clear();
}

// A section's region block is the text earlier versions of the program
// wrote (and kept as read): projects they saved write back unchanged.
TEST_F(WGsectionProject, RegionBlockIsTheEarlierText)
{
    TextBlock earlier;
    earlier.StartWrite(TBlockSig{"RTregionList", 1, 0}, "");
    earlier.writeline("//rCoeff_re rCoeff_im tCoeff_re tCoeff_im xoff yoff xalign yalign shape pars\n");
    earlier.EndWrite();
    SVWGsection s;
    TextBlock now;
    s.getLhsRTregList()->WriteTB(now);
    EXPECT_EQ(std::string(now.getText()), std::string(earlier.getText()));

    // A section block of the earlier writer, with a region, read and
    // written again.
    Chain({{3.0, "wg1"}});
    DevOk(".eltlist[1].getlhsrtreglist().insertregion(1,0)");
    TextBlock first;
    ASSERT_TRUE(dev->WriteTB(first, node));
    const std::string text = first.getText();
    EXPECT_NE(text.find("0 0 1 0 0 0 0 0 "), std::string::npos) << text;
    zrRefPtr<SVcomponent> back(new SVcomponent);
    TextBlock in;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(back->ReadTB(in));
    back->setOwner(node);
    back->relink(node);
    TextBlock second;
    ASSERT_TRUE(back->WriteTB(second, node));
    EXPECT_EQ(std::string(second.getText()), text);
}

}  // namespace
