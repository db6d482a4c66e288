// The device scanner as a user reaches it: added by command next to a
// device whose section length is a project variable, set by assignments,
// run by "scan", its results read by command.  The physics is the
// propagation phase of a slab mode between metal walls (the test finds the
// root itself): unit transmission and a phase linear in the length.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/propagation/svelement.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/project/zrvarnode.h"

namespace {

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

class ScanNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallProjectTypes(manager);
        svRegisterDeviceNodeType(manager.getMetaDataTable());
        svRegisterScanNodeType(manager.getMetaDataTable());
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr,
                                                          nullptr, zrVariablesNode::getTextBlockSignature(),
                                                          "Variables", 0, ""));
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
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
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        svRaiseEvalEvents = true;
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Refusal(const std::string& line)
    {
        zrerr().reset();
        cmd.Run(line);
        const std::string e = zrerr() ? zrerr().chars() : "";
        zrerr().reset();
        return e;
    }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    std::string Path() { return kScanPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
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

    zrProjectManager manager;
    wgtest::AppInterp cmd;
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
            EXPECT_STREQ(zrerr().chars(), "SVScanNode(1,2) version not supported\n");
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

}  // namespace
