// The device scanner's plot list on a real scan: a device of one section of
// slab guide between metal walls, its length a project variable scanned by
// command.  The transmitted mode keeps unit power and turns its phase by
// beta L (beta from the slab's own dispersion relation, solved here), and
// every plot quantity is checked against that.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/windows/scanner/svscanplot.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrvarnode.h"

namespace {

// Runs a length scan through the command interpreter and compares the stored results, read through
// the plot entries, with a phase computed independently of the solver. The fixture ties the
// section length to a project variable and names that variable in the scan node; the first test
// scans it and evaluates a table of entries at each step. The second test needs no project: it
// fills a plot list from the shared input and output range texts and checks labels, duplicates and
// refusals.
const std::string kPlotPrj = "app.subnodes[1]";
constexpr double kPlotLam = 1.55, kPlotCore = 1.60, kPlotClad = 1.45, kPlotWidth = 12.0;

// The first TE mode of a symmetric slab of half width a between metal
// walls at distance d from its faces.
double PlotSlabRoot(double nc, double ns, double a, double d, double lambda)
{
    // The unknown n is the mode's effective index. Its root is where the tangent term in the core
    // equals the hyperbolic term in the cladding, the latter taking in the walls at distance d.
    const double k0 = 2 * M_PI / lambda;
    const auto f = [&](double n) {
        const double kappa = k0 * std::sqrt(nc * nc - n * n), gamma = k0 * std::sqrt(n * n - ns * ns);
        return kappa * std::tan(kappa * a) - gamma / std::tanh(gamma * d);
    };
    // The lower end is the cladding index or the index where kappa * a reaches pi/2, whichever is
    // larger, so that the tangent stays on its first branch. Here the second is sqrt(2.56 -
    // 0.6006), about 1.40, so 1.45 applies. The 1e-13 margin keeps gamma above zero, where the
    // quotient would be 0/0.
    double lo = std::max(ns, std::sqrt(std::max(0.0, nc * nc - std::pow(M_PI / 2 / a / k0, 2)))) + 1e-13;
    double hi = nc - 1e-13;
    // The end whose sign matches the midpoint moves, which keeps the root bracketed. Starting from
    // a width of 0.15, 200 halvings go well past the resolution of a double.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The application's command object for the frame, keeping every statement.
class ScanRecorder : public wgtest::AppInterp {
public:
    // Statements are noted only in mode 1 and only when not null, since a string cannot be built
    // from a null pointer. The call is passed on either way, so recording does not change what is
    // run.
    bool OnParseCommand(const char* statement, const char* output, int mode) override
    {
        if (mode == 1 && statement) statements.push_back(statement);
        return wgtest::AppInterp::OnParseCommand(statement, output, mode);
    }
    std::vector<std::string> statements;
};

class ScanPlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPlotPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        const std::string vars = Path();
        Do(vars + ".addvariable(\"len\")");
        // The initial 7 lies outside the scanned range of 10 to 20, so a scan that left the
        // variable alone would give the phase of a wrong length.
        Do(vars + ".setvariable(\"len\",\"7\")");
        Do(kPlotPrj + ".addsubnode(\"rwguideNode\",\"wg\")");
        const std::string g = Path();
        Do(g + ".evlist.svp.lambda = " + ribtest::Fmt(kPlotLam));
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 4");
        Do(g + ".evlist.mlp.mintefrac = 0");
        Do(g + ".evlist.mlp.maxtefrac = 0");
        Do(g + ".evlist.mlp.nx = 100");
        Do(g + ".evlist.mlp.ny = 1");
        // The slices are 5.5, 1 and 5.5 wide. The test passes the same geometry to PlotSlabRoot as
        // a = 0.5 and d = 5.5, so a change here has to be made there too.
        const double w[3] = {(kPlotWidth - 1) / 2, 1, (kPlotWidth - 1) / 2};
        const double n[3] = {kPlotClad, kPlotCore, kPlotClad};
        for (int i = 1; i <= 3; ++i) {
            Do(g + ".insertslice(" + std::to_string(i) + ")");
            const std::string s = g + ".slices[" + std::to_string(i) + "]";
            Do(s + ".width = " + ribtest::Fmt(w[i - 1]));
            Do(s + ".layers[1].size = 1");
            // All three diagonal components get the same index, because the dispersion relation is
            // that of an isotropic slab.
            for (const char* c : {"11", "22", "33"}) Do(s + ".layers[1].nr" + c + " = " + ribtest::Fmt(n[i - 1]));
        }
        Do(g + ".lhsbc.type = 1");
        Do(g + ".rhsbc.type = 1");
        Do(g + ".topbc.type = 2");
        Do(g + ".botbc.type = 2");
        Do(kPlotPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        const std::string dev = Path();
        Do(dev + ".lambda = " + ribtest::Fmt(kPlotLam));
        Do(dev + ".cdev.newwgsect(1,\"wg\",1)");
        // The length is given as the variable's name, not as a number, so that it follows each
        // value the scan sets.
        Do(dev + ".cdev.eltlist[1].length = len");
        Do(kPlotPrj + ".addsubnode(\"SVScanNode\",\"scan\")");
        scan = Path();
        Do(scan + ".cdname1 = \"dev\"");
        Do(scan + ".xlabel = \"len\"");
        Do(scan + ".scannermode = 1");
        Do(scan + ".nsteps = 5");
        Do(scan + ".xstart = 10");
        Do(scan + ".xend = 20");
    }
    void TearDown() override
    {
        // Queued events are handled while the nodes and the command object still exist. Several
        // rounds are run because a handler can queue further events.
        for (int i = 0; i < 3; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        // The services object is global and outlives the fixture, while cmd is a member of it, so
        // the pointer must not stay behind.
        zrGetAppServices().commandObject = nullptr;
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    zrProjectNode* Project() { return manager.getNodes()[1]; }
    // Gives the path of the last subnode, so it has to be called right after the node is added and
    // its result kept before the next one is.
    std::string Path() { return kPlotPrj + ".subnodes[" + std::to_string(Project()->getNodes().size()) + "]"; }
    // Searches by type, so it does not depend on the order in which SetUp adds nodes; the list
    // counts from 1, and the result is null if there is no scan node.
    SVScanNode* Scanner()
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (auto* s = dynamic_cast<SVScanNode*>(Project()->getNodes()[i])) return s;
        return nullptr;
    }

    zrProjectManager manager;
    ScanRecorder cmd;
    std::string scan;
};

// The expression is set only when one is given; otherwise it stays as the entry was constructed.
SVSmatCpt Entry(int inputType, int outputPos, int profile, int inputMode = 1, int outputMode = 1,
                const char* expression = nullptr)
{
    SVSmatCpt c;
    c.inputType = inputType;
    c.outputPos = outputPos;
    c.profile = profile;
    c.inputMode = inputMode;
    c.outputMode = outputMode;
    if (expression) c.expression.setExpression(expression);
    return c;
}

TEST_F(ScanPlotTest, QuantitiesOfALengthScanFollowTheSlabMode)
{
    Do(scan + ".scan(1,0,1)");
    SVScanNode* s = Scanner();
    ASSERT_EQ(s->ydata.size(), 5);
    // Beta is the vacuum wavenumber times the effective index.
    const double beta = 2 * M_PI / kPlotLam * PlotSlabRoot(kPlotCore, kPlotClad, 0.5, 5.5, kPlotLam);
    using D = SVSmatCpt;
    struct Case {
        SVSmatCpt c;
        int kind;  // 0 unit value, 1 the phase beta L, 2 zero, 3 fails, 4 unit power to 1e-3
    };
    Case cases[] = {
        {Entry(D::DEVICE_INPUT, 1, D::NORM), 0},
        {Entry(D::DEVICE_INPUT, 1, D::ABS), 0},
        {Entry(D::DEVICE_INPUT, 1, D::ARG), 1},
        {Entry(D::DEVICE_INPUT, 1, D::TOTPOWER), 4},  // the stored power, a field integral
        {Entry(D::DEVICE_INPUT, 1, D::EXPRESSION, 1, 1, "abs(a[1])**2"), 0},
        {Entry(D::LHS_INPUT, 1, D::NORM), 0},
        {Entry(D::LHS_INPUT, 1, D::ARG), 1},
        {Entry(D::LHS_INPUT, 1, D::TOTPOWER), 0},
        {Entry(D::LHS_INPUT, 0, D::NORM), 2},  // no reflection from a plain guide
        {Entry(D::RHS_INPUT, 0, D::ARG), 1},   // reciprocity: the same phase back
        {Entry(D::DEVICE_INPUT, 1, D::NORM, 1, 99), 3},
        {Entry(D::LHS_INPUT, 1, D::NORM, 99, 1), 3},
        {Entry(D::LHS_INPUT, 1, D::NORM, 0, 1), 3},
        // Bounds checking stays on: past the end of the vector fails.
        {Entry(D::DEVICE_INPUT, 1, D::EXPRESSION, 1, 1, "a[99]"), 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(SVSmatCptLabel(c.c));
        for (int i = 1; i <= 5; ++i) {
            const double L = s->xdata[i];
            // The start value -7 would fail the unit and zero checks, so a call that reports
            // success without writing a result is noticed.
            float v = -7;
            const bool ok = SVSmatCptValue(c.c, s->ydata[i], v);
            if (c.kind == 3) {
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok) << i;
            // For a phase entry the expected value is v itself, which makes the next comparison
            // pass by construction; the real check of the phase comes after it.
            const double want = c.kind == 0 || c.kind == 4 ? 1.0 : c.kind == 2 ? 0.0 : v;
            EXPECT_NEAR(v, want, c.kind == 4 ? 1e-3 : 1e-5);
            if (c.kind == 1) {
                // The remainder drops whole turns, as the plotted phase is known only modulo 2 pi.
                // At a length of 20 the mode has turned more than 18 times (1.45 * 20 / 1.55), so
                // 1e-5 in phase tests the index to about 1e-7.
                EXPECT_NEAR(std::remainder(v - beta * L, 2 * M_PI), 0, 1e-5) << L;
            }
        }
    }
    zrerr().reset();
}

TEST(ScanPlotList, LabelsAndAdding)
{
    zrerr().reset();
    List<SVSmatCpt> list;
    using D = SVSmatCpt;
    EXPECT_EQ(SVSmatCptLabel(Entry(D::DEVICE_INPUT, 1, D::NORM, 1, 2)), "input DEV - output RHS norm(mode[2])");
    EXPECT_EQ(SVSmatCptLabel(Entry(D::LHS_INPUT, 0, D::ARG, 3, 2)), "input LHS mode[3] - output LHS arg(mode[2])");
    EXPECT_EQ(SVSmatCptLabel(Entry(D::DEVICE_INPUT, 1, D::TOTPOWER)), "input DEV - output RHS TotPower");
    EXPECT_EQ(SVSmatCptLabel(Entry(D::RHS_INPUT, 1, D::EXPRESSION, 2, 1, "abs(a[1])**2")),
              "input RHS mode[2] - output RHS abs(a[1])**2");

    // The ranges are not arguments of SVScanAddEntries: it reads these texts, which keep their
    // value from call to call.
    SVScanInputRange() = "1 - 3";
    SVScanOutputRange() = "2";
    // Inputs 1 to 3 with the single output 2 make three entries. The same call again adds none,
    // because entries already in the list are skipped.
    EXPECT_EQ(SVScanAddEntries(list, D::LHS_INPUT, 1, D::NORM, 4, 4, false, false), 3);
    EXPECT_EQ(SVScanAddEntries(list, D::LHS_INPUT, 1, D::NORM, 4, 4, false, false), 0);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(SVSmatCptLabel(list[3]), "input LHS mode[3] - output RHS norm(mode[2])");
    // The counts clamp the range when known.
    SVScanInputRange() = "2 - 9";
    // Of inputs 2 to 9 only 2 and 3 exist with a count of 3, hence two entries.
    EXPECT_EQ(SVScanAddEntries(list, D::RHS_INPUT, 1, D::NORM, 3, 3, false, false), 2);
    EXPECT_FALSE(zrerr());

    struct Refusal {
        int inputType, outputPos, profile;
        bool lhsPower, rhsPower;
        const char* message;
    } refusals[] = {
        {D::LHS_INPUT, 1, D::TOTPOWER, true, true,
         "totpower for arbitrary input mode not implemented.\nSet DEVICE input instead.\n"},
        {D::DEVICE_INPUT, 0, D::TOTPOWER, false, true, "unable to view LHS total power.\n Run a scan first.\n"},
        {D::DEVICE_INPUT, 1, D::TOTPOWER, true, false, "unable to view RHS total power.\n Run a scan first.\n"},
    };
    // The first case is refused even with both powers present, the other two because the power on
    // their own output side is absent. The error is reset after each case so that the next message
    // is compared alone.
    for (const Refusal& r : refusals) {
        const int before = list.size();
        EXPECT_EQ(SVScanAddEntries(list, r.inputType, r.outputPos, r.profile, 3, 3, r.lhsPower, r.rhsPower), 0);
        EXPECT_STREQ(zrerr() ? zrerr().chars() : "", r.message);
        EXPECT_EQ(list.size(), before);
        zrerr().reset();
    }
    SVScanOutputRange() = "x";
    EXPECT_EQ(SVScanAddEntries(list, D::DEVICE_INPUT, 1, D::NORM, 3, 3, true, true), 0);
    EXPECT_STREQ(zrerr() ? zrerr().chars() : "", "bad range!\n");
    zrerr().reset();
    // Device input TotPower is one entry, whatever the output range.
    SVScanOutputRange() = "1 - 3";
    // With device input and total power, neither the input nor the output mode tells entries
    // apart, so outputs 1 to 3 give one entry and a repeat gives none.
    EXPECT_EQ(SVScanAddEntries(list, D::DEVICE_INPUT, 1, D::TOTPOWER, 3, 3, true, true), 1);
    EXPECT_EQ(SVScanAddEntries(list, D::DEVICE_INPUT, 1, D::TOTPOWER, 3, 3, true, true), 0);
    // The texts outlive this test, so they are set to a plain single mode before it ends.
    SVScanInputRange() = "1";
    SVScanOutputRange() = "1";
}

}  // namespace
