// The device scanner as a user reaches it: added by command next to a
// device whose section length is a project variable, set by assignments,
// run by "scan", its results read by command.  The physics is the
// propagation phase of a slab mode between metal walls (the test finds the
// root itself): unit transmission and a phase linear in the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "command_project.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svrefsection.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrvarnode.h"

namespace {

namespace fs = std::filesystem;
using ScanCx = std::complex<double>;

const std::string kScanPrj = "app.subnodes[1]";
constexpr double kScanLam = 1.55, kScanCore = 1.60, kScanClad = 1.45, kScanWidth = 12.0;

// The first TE mode of a symmetric slab of half width a between metal
// walls at distance d from its faces.
double ScanSlabRoot(double nc, double ns, double a, double d, double lambda)
{
    const double k0 = 2 * M_PI / lambda;
    const auto f = [&](double n) {
        const double kappa = k0 * std::sqrt(nc * nc - n * n), gamma = k0 * std::sqrt(n * n - ns * ns);
        return kappa * std::tan(kappa * a) - gamma / std::tanh(gamma * d);
    };
    double lo = std::max(ns, std::sqrt(std::max(0.0, nc * nc - std::pow(M_PI / 2 / a / k0, 2)))) + 1e-13;
    double hi = nc - 1e-13;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

struct ScanEventLog : zrEventListener {
    void OnEvent(zrEvent& e, int) override
    {
        ids.push_back(e.id);
        raising.push_back(svRaiseEvalEvents);
    }
    std::vector<int> ids;
    std::vector<bool> raising;
};

class ScanNodeTest : public devtest::CommandProject {
protected:
    void RegisterNodeTypes() override { svRegisterScanNodeType(manager.getMetaDataTable()); }
    void SetUp() override
    {
        CommandProject::SetUp();
        Do(kScanPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = Path();
        Do(vars + ".addvariable(\"len\")");
        Do(vars + ".setvariable(\"len\",\"7\")");
        // The 1 um stripe of index 1.60 in 1.45 between metal walls 12 um apart.
        AddGuide("wg", 1.0);
        Do(kScanPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = Path();
        Do(dev + ".lambda = " + ribtest::Fmt(kScanLam));
        Do(dev + ".cdev.newwgsect(1,\"wg\",1)");
        Do(dev + ".cdev.eltlist[1].length = len");
        Do(kScanPrj + ".addsubnode(\"SVScanNode\",\"scan\")");
        scan = Path();
        Do(scan + ".cdname1 = \"dev\"");
        Do(scan + ".xlabel = \"len\"");
        Do(scan + ".scannermode = 1");
    }
    // A slice guide of one core stripe of the given width.
    void AddGuide(const std::string& name, double core)
    {
        Do(kScanPrj + ".addsubnode(\"rwguideNode\",\"" + name + "\")");
        const std::string g = Path();
        Do(g + ".evlist.svp.lambda = " + ribtest::Fmt(kScanLam));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 4");
        Do(g + ".evlist.mlp.mintefrac = 0");
        Do(g + ".evlist.mlp.maxtefrac = 0");
        Do(g + ".evlist.mlp.nx = 100");
        Do(g + ".evlist.mlp.ny = 1");
        const double w[3] = {(kScanWidth - core) / 2, core, (kScanWidth - core) / 2};
        const double n[3] = {kScanClad, kScanCore, kScanClad};
        for (int i = 1; i <= 3; ++i) {
            Do(g + ".insertslice(" + std::to_string(i) + ")");
            const std::string s = g + ".slices[" + std::to_string(i) + "]";
            Do(s + ".width = " + ribtest::Fmt(w[i - 1]));
            Do(s + ".layers[1].size = 1");
            for (const char* c : {"11", "22", "33"}) Do(s + ".layers[1].nr" + c + " = " + ribtest::Fmt(n[i - 1]));
        }
        Do(g + ".lhsbc.type = 1");
        Do(g + ".rhsbc.type = 1");
        Do(g + ".topbc.type = 2");
        Do(g + ".botbc.type = 2");
    }
    void TearDown() override
    {
        CommandProject::TearDown();
        svRaiseEvalEvents = true;
    }
    // A device of sections (guide, length) joined by simple joints.
    std::string AddDevice(const std::string& name, std::initializer_list<std::pair<const char*, double>> secs)
    {
        Do(kScanPrj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        const std::string d = Path();
        Do(d + ".lambda = " + ribtest::Fmt(kScanLam));
        int pos = 1;
        for (const auto& sec : secs) {
            if (pos > 1) Do(d + ".cdev.newsjoint(" + std::to_string(pos++) + ")");
            Do(d + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + sec.first + "\",1)");
            Do(d + ".cdev.eltlist[" + std::to_string(pos++) + "].length = " + ribtest::Fmt(sec.second));
        }
        return d;
    }
    zrProjectNode* Child(zrProjectNode* n, const char* name) { return n->FindNode(ZRString(name), nullptr, nullptr); }
    SVScanNode* Scanner()
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (auto* s = dynamic_cast<SVScanNode*>(Project()->getNodes()[i])) return s;
        return nullptr;
    }
    std::vector<double> Xs()
    {
        std::vector<double> v;
        for (int i = 1; i <= Scanner()->xdata.size(); ++i) v.push_back(Scanner()->xdata[i]);
        return v;
    }
    std::string VarText()
    {
        std::string t = Do(vars + ".getvariable(\"len\")");
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
        return t;
    }

    std::string vars, dev, scan;
};

TEST(ScanFractions, BisectionOrder)
{
    List<double> f;
    int cursor = 0;
    std::vector<double> order;
    for (int i = 0; i < 10; ++i) {
        double x = 0;
        const int pos = SVNextScanFraction(f, cursor, x);
        f.insert(pos, x);
        order.push_back(x);
    }
    const std::vector<double> want = {0, 1, 0.5, 0.25, 0.75, 0.125, 0.375, 0.625, 0.875, 0.0625};
    EXPECT_EQ(order, want);
    for (int i = 2; i <= f.size(); ++i) EXPECT_LT(f[i - 1], f[i]);
}

TEST_F(ScanNodeTest, SteppingStoresTheFractionsInOrder)
{
    const struct {
        int nstep;
        double xstart, xend;
        std::vector<double> xs;
    } rows[] = {
        {3, 10, 20, {10, 15, 20}},
        {6, 0, 8, {0, 1, 2, 4, 6, 8}},
        {3, 20, 10, {20, 15, 10}},
        {1, 10, 20, {10}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.nstep);
        Do(scan + ".nsteps = " + std::to_string(r.nstep));
        Do(scan + ".xstart = " + ribtest::Fmt(r.xstart));
        Do(scan + ".xend = " + ribtest::Fmt(r.xend));
        Do(scan + ".scan()");
        EXPECT_EQ(Xs(), r.xs);
        EXPECT_EQ(Scanner()->ydata.size(), int(r.xs.size()));
        EXPECT_EQ(VarText(), "7") << "the scanned variable keeps its text";
    }
}

// A length scan of the stripe: unit transmission of the guided mode and a
// phase that grows by k0 n_eff per micrometre.
TEST_F(ScanNodeTest, LengthScanFollowsThePropagationPhase)
{
    Do(scan + ".nsteps = 5");
    Do(scan + ".xstart = 10");
    Do(scan + ".xend = 20");
    Do(scan + ".scan(1,0,1)");
    SVScanNode* s = Scanner();
    ASSERT_EQ(s->ydata.size(), 5);
    const double slope = 2 * M_PI / kScanLam * ScanSlabRoot(kScanCore, kScanClad, 0.5, 5.5, kScanLam);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const double L = s->xdata[i];
        EXPECT_NEAR(L, 10 + 2.5 * (i - 1), 1e-12);
        const ScanCx v = ribtest::ParseValue(Do(scan + ".ydata[" + std::to_string(i) + "].rhsvec[1]"));
        EXPECT_NEAR(std::abs(v), 1, 1e-9);
        EXPECT_LT(std::abs(v - std::exp(ScanCx(0, slope * L))), 1e-9) << v;
        EXPECT_NEAR(ribtest::ParseValue(Do(scan + ".ydata[" + std::to_string(i) + "].rhspower")).real(), 1, 1e-3);
        EXPECT_EQ(s->ydata[i].lhspower, -1);
        EXPECT_EQ(s->ydata[i].smat.lr.get_rows(), s->ydata[i].rhsvec.size()) << "the record keeps the S matrix";
    }
    EXPECT_EQ(VarText(), "7");
}

TEST_F(ScanNodeTest, ScanFaults)
{
    SVScanNode* s = Scanner();
    ScanEventLog log;
    log.ListenTo(s->getScanEvents());
    Do(scan + ".xlabel = \"t\"");
    EXPECT_EQ(Refusal(scan + ".scan()"), "undefined variable \"t\"");
    EXPECT_EQ(s->xdata.size(), 0);
    ASSERT_FALSE(log.ids.empty());
    EXPECT_EQ(log.ids.front(), 0);
    EXPECT_EQ(log.ids.back(), 2);
    EXPECT_TRUE(svRaiseEvalEvents);
    Do(scan + ".xlabel = \"len\"");
    const struct {
        const char* set;
        const char* error;
    } rows[] = {
        {".xend = 10", "xstart and xend were equal"},
        {".cdname1 = \"none\"",
         "Did not find initial point device none \nthis must be a valid name of a SORVANTE item in this project"},
    };
    Do(scan + ".xstart = 10");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.set);
        Do(scan + r.set);
        EXPECT_EQ(Refusal(scan + ".scan()"), r.error);
        Do(scan + ".xend = 20");
    }
    EXPECT_EQ(s->xdata.size(), 0);
    // The label holds at most 99 characters.
    EXPECT_NE(Refusal(scan + ".xlabel = \"" + std::string(100, 'x') + "\""), "");
    EXPECT_EQ(s->xlabel, "len");
    Do(scan + ".xlabel = \"" + std::string(99, 'x') + "\"");
    EXPECT_EQ(s->xlabel.size(), 99u);
}

// A kill from the run indicator ends the scan before the next step: the
// steps done stay, are saved to the state file and read back, and the
// scanned variable, the evaluation events and the scan events are as after
// a complete scan.
int gScanKillAfter = 0;
SVScanNode* gScanKilled = nullptr;
TEST_F(ScanNodeTest, KilledScanKeepsAndSavesItsSteps)
{
    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("svscan_kill", dir));
    const ZRString oldCache = SFHandler::getCacheDir();
    SFHandler::InitialiseCacheDir(dir.c_str());
    SVScanNode* s = Scanner();
    ScanEventLog log;
    log.ListenTo(s->getScanEvents());
    Do(scan + ".nsteps = 5");
    Do(scan + ".xstart = 10");
    Do(scan + ".xend = 20");
    gScanKillAfter = 2;
    gScanKilled = s;
    void (*saved)() = zrProjectBreatheHook;
    zrProjectBreatheHook = [] {
        if (gScanKilled && gScanKilled->ydata.size() == gScanKillAfter && !zrerr())
            zrerr().set(ZRERR_CANCEL, "killed\n");
    };
    zrerr().reset();
    cmd.Run(scan + ".scan(1,0,1)");
    const int code = zrerr();
    zrerr().reset();
    zrProjectBreatheHook = saved;
    gScanKilled = nullptr;
    EXPECT_EQ(code, int(ZRERR_CANCEL));
    EXPECT_EQ(Xs(), (std::vector<double>{10, 20}));
    EXPECT_EQ(VarText(), "7");
    EXPECT_TRUE(svRaiseEvalEvents);
    ASSERT_FALSE(log.ids.empty());
    EXPECT_EQ(log.ids.back(), 2);
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), 1), 2) << "one event per stored step";
    const ScanCx last = s->ydata[2].rhsvec[1];
    s->ClearResults();
    EXPECT_TRUE(s->LoadState());
    SFHandler::InitialiseCacheDir(oldCache.Chars());
    ribtest::RemoveDir(dir);
    EXPECT_EQ(Xs(), (std::vector<double>{10, 20}));
    ASSERT_EQ(s->ydata.size(), 2);
    EXPECT_EQ(s->ydata[2].rhsvec[1], last);
    EXPECT_NEAR(s->ydata[2].rhspower, 1, 1e-3);
}

// Between two devices: the waveguides of the two must correspond place by
// place; a waveguide repeated in the start device must repeat in the end
// device as well, since the mixed device keeps the start's sharing.
TEST_F(ScanNodeTest, EndToEndScansNeedCorrespondingWaveguides)
{
    AddGuide("wide", 2.0);
    const auto AddDev = [&](const std::string& name, std::initializer_list<const char*> guides) {
        Do(kScanPrj + ".addsubnode(\"SVdeviceNode\",\"" + name + "\")");
        const std::string d = Path();
        Do(d + ".lambda = " + ribtest::Fmt(kScanLam));
        int pos = 1;
        for (const char* w : guides) {
            if (pos > 1) Do(d + ".cdev.newsjoint(" + std::to_string(pos++) + ")");
            Do(d + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + w + "\",1)");
            Do(d + ".cdev.eltlist[" + std::to_string(pos++) + "].length = 5");
        }
        return d;
    };
    AddDev("one", {"wg"});
    AddDev("same2", {"wg", "wg"});
    AddDev("diff2", {"wg", "wide"});
    Do(scan + ".scannermode = 0");
    Do(scan + ".nsteps = 3");
    const struct {
        const char* from;
        const char* to;
        const char* error;  // null: the scan runs
    } rows[] = {
        {"one", "same2", "Components one , same2 are incompatible"},
        // One guide at both places cannot become two different ones.
        {"same2", "diff2",
         "cannot scan from device same2 to device diff2\ncheck that to each wg in the second device diff2 there "
         "corresponds a wg in the first device same2.\n"},
        {"diff2", "same2", nullptr},
        {"dev", "dev", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
        Do(scan + ".cdname1 = \"" + r.from + "\"");
        Do(scan + ".cdname2 = \"" + r.to + "\"");
        const std::string e = Refusal(scan + ".scan(0,0,1)");
        if (r.error) {
            EXPECT_EQ(e, r.error);
            continue;
        }
        EXPECT_EQ(e, "");
        ASSERT_TRUE(Scanner());
        ASSERT_EQ(Scanner()->ydata.size(), 3);
        for (int i = 1; i <= 3; ++i) {
            const double p = Scanner()->ydata[i].rhspower;
            // A straight guide passes all; a step passes less, never more.
            if (std::string(r.from) == r.to)
                EXPECT_NEAR(p, 1, 1e-3) << i;
            else
                EXPECT_TRUE(p > 0.5 && p < 1 + 1e-3) << i << " " << p;
        }
    }
}

// The start item's mode profiles, built for its joint, are released once
// the mixed device has its own to build again (at the second step); the
// start builds them again when next asked for.
TEST_F(ScanNodeTest, EndToEndScanReleasesTheStartProfiles)
{
    AddGuide("wide", 2.0);
    const std::string from = AddDevice("ab", {{"wg", 5}, {"wide", 5}});
    AddDevice("ba", {{"wide", 5}, {"wg", 5}});
    // The complete joint method overlaps the modes' profiles.
    for (const std::string& d : {from, std::string(Path())}) Do(d + ".cdev.eltlist[2].method = 0");
    Do(from + ".update()");
    auto* a = dynamic_cast<SVDeviceNode*>(Child(Project(), "ab"));
    const auto profiles = [&]() {
        int n = 0;
        for (int i : {1, 3}) {
            wgEVlistImpl* l = static_cast<SVWGsection*>(a->Component()->Elt(i))->OwnEVlist();
            for (int k = 1; l && k <= l->NModes(); ++k) n += l->Mode(k).eval.profile.Profile() != nullptr;
        }
        return n;
    };
    ASSERT_GT(profiles(), 0) << "the joint's overlaps need the profiles";
    Do(scan + ".scannermode = 0");
    Do(scan + ".cdname1 = \"ab\"");
    Do(scan + ".cdname2 = \"ba\"");
    Do(scan + ".nsteps = 3");
    Do(scan + ".scan(0,0,1)");
    ASSERT_EQ(Scanner()->ydata.size(), 3);
    EXPECT_EQ(profiles(), 0);
    // Reciprocity: the mirror image transmits the first mode as much.
    EXPECT_NEAR(std::abs(Scanner()->ydata[3].rhsvec[1]), std::abs(Scanner()->ydata[1].rhsvec[1]), 1e-5);
    // The start builds its profiles again when asked: its power is the
    // scan's first step.
    const double p = ribtest::ParseValue(Do(from + ".calcfwdpower()")).real();
    EXPECT_GT(profiles(), 0);
    EXPECT_NEAR(p, Scanner()->ydata[1].rhspower, 1e-9);
}

// The scan results as the state file holds them.
struct ScanStateProbe : SVScanNode {
    using SVScanNode::OnLoadState;
    using SVScanNode::OnSaveState;
};

TEST(ScanState, ResultsReadBackInEveryVersion)
{
    ScanStateProbe a;
    for (int i = 1; i <= 2; ++i) {
        a.xdata.append(0.5 * i);
        SVGenscanData r;
        r.smat.SetIdentity(2, 3);
        r.lhsvec = Vector<ScanCx>(2);
        r.rhsvec = Vector<ScanCx>(3);
        r.rhsvec[3] = ScanCx(0.25, -i);
        r.lhspower = 0.1 * i;
        r.rhspower = 0.9;
        a.ydata.append(r);
    }
    FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    a.OnSaveState(f);
    const struct {
        int version;
        bool ok;
        double lhspower2;  // of the second record
    } rows[] = {{2, true, 0.2}, {1, false, 0}, {0, false, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        std::rewind(f);
        ScanStateProbe b;
        // Read as version 1 (no powers) a version-2 body loses its step and
        // is refused rather than misread; version 0 is refused at once.
        const bool ok = b.OnLoadState(f, r.version);
        EXPECT_EQ(ok, r.ok);
        if (!r.ok) continue;
        ASSERT_EQ(b.ydata.size(), 2);
        EXPECT_EQ(b.xdata[2], 1.0);
        EXPECT_EQ(b.ydata[2].rhsvec[3], ScanCx(0.25, -2));
        EXPECT_EQ(b.ydata[2].lhspower, r.lhspower2);
        EXPECT_EQ(b.nLeftModes, 2);
        EXPECT_EQ(b.nRightModes, 3);
    }
    std::fclose(f);
    // A version-1 file: no powers, which read as -1; no records: empty.
    FILE* g = std::tmpfile();
    ASSERT_TRUE(g);
    const int32_t one = 1;
    std::fwrite(&one, 4, 1, g);
    const double x = 3.5;
    std::fwrite(&x, 8, 1, g);
    SVGenscanData r;
    r.smat.SetIdentity(1, 1);
    r.smat.WriteBinary(g);
    const int32_t nl = 0, nr = 1;
    std::fwrite(&nl, 4, 1, g);
    std::fwrite(&nr, 4, 1, g);
    const double c[2] = {0.5, 0.5};
    std::fwrite(c, 8, 2, g);
    std::rewind(g);
    ScanStateProbe v1;
    ASSERT_TRUE(v1.OnLoadState(g, 1));
    ASSERT_EQ(v1.ydata.size(), 1);
    EXPECT_EQ(v1.ydata[1].lhspower, -1);
    EXPECT_EQ(v1.ydata[1].rhspower, -1);
    EXPECT_EQ(v1.ydata[1].rhsvec[1], ScanCx(0.5, 0.5));
    std::fclose(g);
    FILE* e = std::tmpfile();
    const int32_t zero = 0;
    std::fwrite(&zero, 4, 1, e);
    std::rewind(e);
    ScanStateProbe empty;
    EXPECT_TRUE(empty.OnLoadState(e, 2));
    EXPECT_EQ(empty.ydata.size(), 0);
    std::fclose(e);
}

TEST_F(ScanNodeTest, BlockVersions)
{
    SVScanNode* s = Scanner();
    Do(scan + ".nsteps = 7");
    Do(scan + ".xstart = 2.5");
    Do(scan + ".xend = -1");
    TextBlock b;
    s->WriteTB(b);
    const std::string text = b.getText();
    const auto version = [&](const char* v) {
        std::string t = text;
        t.replace(t.find("SVScanNode(1.2)"), 15, std::string("SVScanNode(") + v + ")");
        return t;
    };
    const auto cut = [](std::string t, const char* comment) {
        const size_t at = t.find(comment);
        const size_t from = t.rfind('\n', at) + 1;
        return t.erase(from, t.find('\n', at) + 1 - from);
    };
    const struct {
        std::string text;
        bool ok;
        int mode;
        bool store;
    } rows[] = {
        {text, true, 1, false},
        {cut(version("1.1"), "//scannermode"), true, 0, false},
        {cut(cut(version("1.0"), "//scannermode"), "//storeSmat"), true, 0, false},
        {version("1.3"), false, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        SVScanNode n;
        n.scannermode = 7;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(r.text.c_str()));
        EXPECT_EQ(n.ReadTB(in), r.ok);
        if (!r.ok) {
            EXPECT_NE(std::string(zrerr().chars()).find("syntax error in line:\nbegin <SVScanNode(1.3)>"),
                      std::string::npos)
                << zrerr().chars();
            EXPECT_NE(std::string(zrerr().chars()).find("\nSVScanNode(1,2) version not supported\n"),
                      std::string::npos);
            zrerr().reset();
            continue;
        }
        EXPECT_EQ(n.scannermode, r.mode);
        EXPECT_EQ(n.storeSmat, r.store);
        EXPECT_EQ(n.nstep, 7);
        EXPECT_EQ(n.xstart, 2.5);
        EXPECT_EQ(n.xend, -1);
        EXPECT_EQ(std::string(n.cdname1.Chars()), "dev");
        EXPECT_EQ(n.xlabel, "len");
    }
    // What is read writes back the same.
    SVScanNode n;
    TextBlock in, out;
    ASSERT_TRUE(in.LoadBlock(text.c_str()));
    ASSERT_TRUE(n.ReadTB(in));
    n.setName(s->getName());
    n.WriteTB(out);
    EXPECT_EQ(std::string(out.getText()), text);
}

// ------------------------------------------------------------ new nodes

double ScanMaxDiff(const Matrix<ScanCx>& a, const Matrix<ScanCx>& b)
{
    if (a.get_rows() != b.get_rows() || a.get_cols() != b.get_cols()) return 1e300;
    double m = 0;
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j) m = std::max(m, std::abs(a[i][j] - b[i][j]));
    return m;
}

double ScanMaxDiff(const wgTRmatrix& a, const wgTRmatrix& b)
{
    return std::max(std::max(ScanMaxDiff(a.lr, b.lr), ScanMaxDiff(a.ll, b.ll)),
                    std::max(ScanMaxDiff(a.rl, b.rl), ScanMaxDiff(a.rr, b.rr)));
}

std::string ScanTextOf(zrProjectNode& n)
{
    TextBlock b;
    n.WriteTB(b);
    return b.getText() ? b.getText() : "";
}

std::string ScanReplaced(std::string t, const std::string& from, const std::string& to)
{
    for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
        t.replace(at, from.size(), to);
    return t;
}

// The core width of the middle slice of the guide a section runs on.
double ScanCoreOf(SVelement* e)
{
    auto* s = dynamic_cast<SVWGsection*>(e);
    auto* g = s ? dynamic_cast<RWGuide*>(s->GetWG().get()) : nullptr;
    return g && g->nSlices() == 3 ? g->slice(2).width.GetValue() : -1;
}

// The replica is the start device again: its own lines and its waveguide's
// block are the originals' under the new names, it is saved and opened
// unchanged, and it runs to the same S matrix.
// A step count in a project file is read whole: one that does not fit is
// refused with a message naming it as written, never wrapped (10^12 once
// came back as -727379968 and was saved so).
TEST_F(ScanNodeTest, StepCountsThatDoNotFitAreRefusedOnOpen)
{
    SVScanNode* s = Scanner();
    Do(scan + ".nsteps = 7");
    TextBlock b;
    s->WriteTB(b);
    const std::string text = b.getText();
    const size_t at = text.find("7 //nstep");
    ASSERT_NE(at, std::string::npos) << text;
    const struct {
        const char* nstep;
        bool ok;
        int value;
    } rows[] = {
        {"1000000000000", false, 0}, {"2147483648", false, 0},   {"-2147483648", false, 0},
        {"99999999999999999999999", false, 0}, {"2147483647", true, 2147483647}, {"0", true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.nstep);
        std::string t = text;
        t.replace(at, 1, r.nstep);
        SVScanNode n;
        TextBlock in;
        ASSERT_TRUE(in.LoadBlock(t.c_str()));
        ResetSyntaxErrFlag();
        testing::internal::CaptureStdout();
        const bool ok = n.ReadTB(in);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, r.ok) << said;
        if (r.ok) {
            EXPECT_EQ(n.nstep, r.value);
            EXPECT_FALSE(GetSyntaxErrFlag()) << said;
        } else {
            EXPECT_TRUE(GetSyntaxErrFlag());
            EXPECT_NE(said.find(std::string("nstep = ") + r.nstep +
                                " is outside its allowed range: -2147483647 to 2147483647\n"),
                      std::string::npos)
                << said;
        }
        ResetSyntaxErrFlag();
        zrerr().reset();
    }
    // By command the count is whole too, or the text is refused as given.
    const struct {
        const char* text;
        const char* message;
    } sets[] = {
        {"7.9", "nsteps = 7.9 is not a whole number\n"},
        {"0.1+0.2", "nsteps = 0.1+0.2 is not a whole number\n"},
        {"3000000000", "nsteps = 3000000000 is outside its allowed range: -2147483648 to 2147483647\n"},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.text);
        zrerr().reset();
        cmd.Run(scan + ".nsteps = " + c.text);
        EXPECT_STREQ(zrerr().chars(), c.message);
        zrerr().reset();
        EXPECT_EQ(s->nstep, 7);
    }
}

TEST_F(ScanNodeTest, ReplicaIsTheStartDeviceAgain)
{
    Do(scan + ".replicate()");
    SVScanNode* s = Scanner();
    EXPECT_EQ(std::string(s->cdname2.Chars()), "REPLICA");
    auto* r = dynamic_cast<SVDeviceNode*>(Child(s, "REPLICA"));
    ASSERT_TRUE(r);
    EXPECT_EQ(s->replica, r);
    auto* g = dynamic_cast<RWGuideNode*>(Child(r, "wg (replica)"));
    ASSERT_TRUE(g);
    ASSERT_EQ(r->getNodes().size(), 1);
    auto* d = dynamic_cast<SVDeviceNode*>(Child(Project(), "dev"));
    auto* wg = dynamic_cast<RWGuideNode*>(Child(Project(), "wg"));
    ASSERT_TRUE(d && wg);
    // The replica's section runs on its own waveguide, the start's on its.
    auto* rs = dynamic_cast<SVWGsection*>(r->Component()->Elt(1));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->GetWG().get(), g->getGuide());
    EXPECT_EQ(dynamic_cast<SVWGsection*>(d->Component()->Elt(1))->GetWG().get(), wg->getGuide());

    const std::string devText = ScanTextOf(*d), replicaText = ScanTextOf(*r);
    const size_t child = replicaText.find("  begin <rwguideNode(1.0)> \"wg (replica)\"");
    ASSERT_NE(child, std::string::npos) << replicaText;
    std::string own = ScanReplaced(devText.substr(0, devText.rfind("end")), "\"dev\"", "\"REPLICA\"");
    own = ScanReplaced(own, "\"../wg\"", "\"wg (replica)\"");
    EXPECT_EQ(replicaText.substr(0, child), own);
    EXPECT_EQ(ScanTextOf(*g), ScanReplaced(ScanTextOf(*wg), "\"wg\"", "\"wg (replica)\""));
    // The length keeps its expression.
    EXPECT_NE(own.find("\" len\"  // \"wgfilename\" length"), std::string::npos) << own;

    // Saved and opened: the scanner with its replica reads back as written.
    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("svscan_replica", dir));
    const std::string scanText = ScanTextOf(*s);
    auto* p = dynamic_cast<zrProject*>(Project());
    ASSERT_TRUE(p && p->SaveToFile((dir / "a.prj").c_str())) << zrerr().chars();
    manager.ProjectCloseAll();
    ASSERT_TRUE(manager.ProjectOpen((dir / "a.prj").c_str(), "")) << zrerr().chars();
    ribtest::RemoveDir(dir);
    s = Scanner();
    ASSERT_TRUE(s);
    EXPECT_EQ(ScanTextOf(*s), scanText);
    r = dynamic_cast<SVDeviceNode*>(s->FindEndItem(true));
    ASSERT_TRUE(r);
    g = dynamic_cast<RWGuideNode*>(Child(r, "wg (replica)"));
    ASSERT_TRUE(g);
    rs = dynamic_cast<SVWGsection*>(r->Component()->Elt(1));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->GetWG().get(), g->getGuide()) << "the reopened replica finds its own waveguide";

    // Both run to one S matrix.
    d = dynamic_cast<SVDeviceNode*>(Child(Project(), "dev"));
    ASSERT_TRUE(d);
    Do(dev + ".update()");
    Do(scan + ".subnodes[1].update()");
    ASSERT_GT(d->Component()->smat.lr.get_rows(), 0);
    EXPECT_LT(ScanMaxDiff(d->Component()->smat, r->Component()->smat), 1e-12);
    const double beta = 2 * M_PI / kScanLam * ScanSlabRoot(kScanCore, kScanClad, 0.5, 5.5, kScanLam);
    EXPECT_LT(std::abs(r->Component()->smat.lr[1][1] - std::exp(ScanCx(0, beta * 7))), 1e-9);
}

// Copied waveguides are named after their nodes with the suffix, or with
// 1, 2, ... when that name is taken under the new node; a second replica
// replaces the first.
TEST_F(ScanNodeTest, ReplicaNamesItsWaveguides)
{
    Do(kScanPrj + ".addsubnode(\"rwguideNode\",\"holder\")");
    const std::string holder = Path();
    Do(holder + ".addsubnode(\"rwguideNode\",\"wg\")");
    AddDevice("two", {{"wg", 3}, {"../holder/wg", 4}});
    Do(scan + ".cdname1 = \"two\"");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Do(scan + ".replicate()");
        SVScanNode* s = Scanner();
        ASSERT_EQ(s->getNodes().size(), 1);
        zrProjectNode* r = Child(s, "REPLICA");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->getNodes().size(), 2);
        EXPECT_EQ(std::string(r->getNodes()[1]->getName().Chars()), "wg (replica)");
        EXPECT_EQ(std::string(r->getNodes()[2]->getName().Chars()), "wg1");
    }
    // "REPLICA" in any case names the replica.
    Do(scan + ".cdname2 = \"rEpLiCa\"");
    EXPECT_EQ(Scanner()->FindEndItem(true), Child(Scanner(), "REPLICA"));
}

// A device that refers to another device node: the replica gets a device
// node of its own for the copy of the one referred to, with that copy's
// waveguide beside it, and still runs to the start's S matrix, also after
// the project is saved and opened again.
TEST_F(ScanNodeTest, ReplicaCopiesTheDevicesReferredTo)
{
    AddGuide("wide", 3.0);
    const std::string inner = AddDevice("inner", {{"wide", 5}});
    Do(dev + ".cdev.newsjoint(2)");
    Do(inner + ".copy()");
    Do(dev + ".cdev.insertsubelt(3)");
    auto* d = dynamic_cast<SVDeviceNode*>(Child(Project(), "dev"));
    ASSERT_EQ(d->Component()->nElts(), 3);
    ASSERT_TRUE(d->Component()->Elt(3)->IsKindOf(SVRefSection::getStaticClassInfo()));
    Do(scan + ".replicate()");
    auto* r = dynamic_cast<SVDeviceNode*>(Child(Scanner(), "REPLICA"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->getNodes().size(), 3);
    EXPECT_EQ(std::string(r->getNodes()[1]->getName().Chars()), "wg (replica)");
    auto* in = dynamic_cast<SVDeviceNode*>(Child(r, "inner (replica)"));
    auto* wide = dynamic_cast<RWGuideNode*>(Child(r, "wide (replica)"));
    ASSERT_TRUE(in && wide);
    auto* ref = dynamic_cast<SVRefSection*>(r->Component()->Elt(3));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Ref(), in->Component());
    EXPECT_EQ(in->GetLambda(), kScanLam);
    EXPECT_EQ(dynamic_cast<SVWGsection*>(in->Component()->Elt(1))->GetWG().get(), wide->getGuide());

    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("svscan_refcopy", dir));
    const std::string scanText = ScanTextOf(*Scanner());
    auto* p = dynamic_cast<zrProject*>(Project());
    ASSERT_TRUE(p && p->SaveToFile((dir / "a.prj").c_str())) << zrerr().chars();
    manager.ProjectCloseAll();
    ASSERT_TRUE(manager.ProjectOpen((dir / "a.prj").c_str(), "")) << zrerr().chars();
    ribtest::RemoveDir(dir);
    ASSERT_TRUE(Scanner());
    EXPECT_EQ(ScanTextOf(*Scanner()), scanText);
    r = dynamic_cast<SVDeviceNode*>(Child(Scanner(), "REPLICA"));
    in = dynamic_cast<SVDeviceNode*>(r ? Child(r, "inner (replica)") : nullptr);
    ASSERT_TRUE(r && in);
    ref = dynamic_cast<SVRefSection*>(r->Component()->Elt(3));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Ref(), in->Component()) << "the reopened replica refers to its own copy";
    d = dynamic_cast<SVDeviceNode*>(Child(Project(), "dev"));
    Do(dev + ".update()");
    Do(scan + ".subnodes[1].update()");
    ASSERT_GT(d->Component()->smat.lr.get_rows(), 0);
    EXPECT_LT(ScanMaxDiff(d->Component()->smat, r->Component()->smat), 1e-12);
}

// The intermediate device at the middle of xstart..xend: each section the
// mean of the two items' sections (waveguides and lengths), as a device
// built directly of those waveguides; beyond xend the weights extrapolate.
TEST_F(ScanNodeTest, IntermediateDeviceIsTheDeviceInBetween)
{
    AddGuide("wide", 3.0);
    AddGuide("big", 5.0);
    AddGuide("g2", 2.0);
    AddGuide("g4", 4.0);
    AddDevice("a", {{"wg", 10}, {"wide", 5}});
    AddDevice("b", {{"wide", 20}, {"big", 7}});
    const std::string direct = AddDevice("direct", {{"g2", 15}, {"g4", 6}});
    Do(scan + ".scannermode = 0");
    Do(scan + ".cdname1 = \"a\"");
    Do(scan + ".cdname2 = \"b\"");
    Do(scan + ".xstart = 0");
    Do(scan + ".xend = 2");
    Do(scan + ".generatecdx(1,\"mid\")");
    auto* mid = dynamic_cast<SVDeviceNode*>(Child(Project(), "mid"));
    ASSERT_TRUE(mid);
    const std::string midPath = Path();
    ASSERT_EQ(mid->Component()->nElts(), 3);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(1)), 2.0);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(3)), 4.0);
    EXPECT_EQ(mid->Component()->Elt(1)->GetLength(), 15.0);
    // Its waveguides are its own nodes, named after the start's.
    ASSERT_EQ(mid->getNodes().size(), 2);
    EXPECT_EQ(std::string(mid->getNodes()[1]->getName().Chars()), "wg");
    EXPECT_EQ(std::string(mid->getNodes()[2]->getName().Chars()), "wide");
    EXPECT_EQ(ScanCoreOf(dynamic_cast<SVDeviceNode*>(Child(Project(), "a"))->Component()->Elt(1)), 1.0)
        << "the start item is left as it was";

    // Saved and opened, it runs on its own waveguides, not on the project's
    // of the same names.
    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("svscan_mid", dir));
    auto* p = dynamic_cast<zrProject*>(Project());
    ASSERT_TRUE(p && p->SaveToFile((dir / "a.prj").c_str())) << zrerr().chars();
    manager.ProjectCloseAll();
    ASSERT_TRUE(manager.ProjectOpen((dir / "a.prj").c_str(), "")) << zrerr().chars();
    ribtest::RemoveDir(dir);
    mid = dynamic_cast<SVDeviceNode*>(Child(Project(), "mid"));
    ASSERT_TRUE(mid);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(1)), 2.0);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(3)), 4.0);
    EXPECT_EQ(dynamic_cast<SVWGsection*>(mid->Component()->Elt(1))->GetWG().get(),
              dynamic_cast<WGuideNode*>(Child(mid, "wg"))->getGuide());

    Do(midPath + ".update()");
    Do(direct + ".update()");
    auto* dn = dynamic_cast<SVDeviceNode*>(Child(Project(), "direct"));
    ASSERT_GT(dn->Component()->smat.lr.get_rows(), 0);
    EXPECT_LT(ScanMaxDiff(mid->Component()->smat, dn->Component()->smat), 1e-10);
    // The joint between unlike guides scatters: not the identity.
    EXPECT_LT(std::abs(dn->Component()->smat.lr[1][1]), 1 - 1e-4);

    // Again under the same name: the former result is replaced; past xend
    // the weights run beyond 1.
    Do(scan + ".generatecdx(3,\"mid\")");
    mid = dynamic_cast<SVDeviceNode*>(Child(Project(), "mid"));
    ASSERT_TRUE(mid);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(1)), 4.0);
    EXPECT_EQ(ScanCoreOf(mid->Component()->Elt(3)), 6.0);
    EXPECT_EQ(mid->Component()->Elt(3)->GetLength(), 8.0);
}

// Refusals leave the project as it was: no node replaced, none added.
TEST_F(ScanNodeTest, NewNodeRefusals)
{
    AddGuide("wide", 3.0);
    AddDevice("a", {{"wg", 10}});
    AddDevice("b", {{"wide", 20}});
    AddDevice("ab", {{"wg", 10}, {"wide", 20}});
    Do(scan + ".cdname2 = \"b\"");
    const struct {
        const char* setup;  // assignments before the command
        const char* command;
        const char* error;
    } rows[] = {
        {".scannermode = 1", ".generatecdx(0.5,\"m\")", "This option is not available when scanning parameters.\n"},
        {"", ".generatecdx(0.5,\"\")", "you must specify a name!"},
        {"", ".generatecdx(0.5,\"scan\")", "cannot replace node scan\n"},
        {"", ".generatecdx(0.5,\"dev\")", "cannot replace node dev\n"},
        {"", ".generatecdx(0.5,\"b\")", "cannot replace node b\n"},
        // A waveguide of an item, and a node of another kind.
        {"", ".generatecdx(0.5,\"wg\")", "cannot replace node wg\n"},
        {"", ".generatecdx(0.5,\"vars\")", "cannot replace node vars\n"},
        {"", ".generatecdx(0.5,\"../x\")", "invalid name \"../x\"\n"},
        {".xend = 0", ".generatecdx(0.5,\"m\")", "xstart and xend were equal"},
        {".cdname2 = \"ab\"", ".generatecdx(0.5,\"m\")", "Components dev , ab are incompatible"},
        {".cdname2 = \"REPLICA\"", ".generatecdx(0.5,\"m\")", "please replicate device.\n"},
        {".cdname1 = \"none\"", ".replicate()",
         "Did not find initial point device none \nthis must be a valid name of a SORVANTE item in this project"},
        {".cdname1 = \"none\"", ".generatecdx(0.5,\"m\")",
         "Did not find initial point device none \nthis must be a valid name of a SORVANTE item in this project"},
    };
    const std::string before = ScanTextOf(*Project());
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.command);
        Do(scan + ".scannermode = 0");
        Do(scan + ".cdname1 = \"dev\"");
        Do(scan + ".cdname2 = \"b\"");
        Do(scan + ".xstart = 0");
        Do(scan + ".xend = 1");
        if (*r.setup) Do(scan + r.setup);
        EXPECT_EQ(Refusal(scan + r.command), r.error);
        EXPECT_FALSE(Child(Project(), "m"));
        EXPECT_EQ(Scanner()->getNodes().size(), 0);
    }
    Do(scan + ".scannermode = 1");
    Do(scan + ".cdname1 = \"dev\"");
    Do(scan + ".cdname2 = \"b\"");
    Do(scan + ".xend = 1");
    EXPECT_EQ(ScanTextOf(*Project()), before);
    // Nothing is replaced while a calculation holds the project.
    {
        zrProjNodeLock busy(Scanner());
        EXPECT_EQ(Refusal(scan + ".replicate()"), "the project is locked while a calculation runs\n");
        Do(scan + ".scannermode = 0");
        EXPECT_EQ(Refusal(scan + ".generatecdx(0.5,\"m\")"), "the project is locked while a calculation runs\n");
        Do(scan + ".scannermode = 1");
    }
    EXPECT_EQ(ScanTextOf(*Project()), before);
    // A start item reached through the replica is not replaced by the next.
    Do(scan + ".replicate()");
    Do(scan + ".cdname1 = \"scan/REPLICA\"");
    EXPECT_EQ(Refusal(scan + ".replicate()"), "cannot replace node REPLICA\n");
    EXPECT_TRUE(Child(Scanner(), "REPLICA"));
}

}  // namespace
