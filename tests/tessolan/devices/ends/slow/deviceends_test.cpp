// The outputs a user reads at a device's two ends, for devices that begin
// and end with every kind of element and for a device of length 0: after
// "calcoutputfield(3,1)" the forward coefficients are what the device's S
// matrix sends out on the right, after "calcoutputfield(3,0)" the backward
// coefficients what it sends out on the left, and the mode powers and the
// field powers follow from them.  The guides are symmetric slabs between
// electric walls (core 2.00, cladding 1.45) at 1.31 um, solved by film mode
// matching.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../../../deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

namespace fs = std::filesystem;
using Cx = std::complex<double>;

// A guide node of three slices (widths w1 w2 w3 with the layers' indices:
// material 1 the cladding 1.45, 2 the core 2.00) between electric walls,
// keeping the given number of modes, solved by film mode matching at 1.31.
std::string EndsGuide(const char* name, double w1, double w2, double w3, int m1, int m2, int modes)
{
    char slices[160];
    std::snprintf(slices, sizeof slices, "      %g 0 %d\n      %g 0 %d\n      %g 0 %d\n", w1, m1, w2, m2, w3, m1);
    return std::string("  begin <rwguideNode(1.0)> \"") + name + "\"\n    begin <rwg_wguide(2.0)>\n      \"\" -1000\n" +
           "      METALWALL 0\n      METALWALL 0\n      METALWALL 0\n      METALWALL 0\n" + slices +
           "      ENDSLICELIST\n"
           "      begin <slabwg(3.3)>\n        0.3 1.45 0 0\n      end\n"
           "      begin <slabwg(3.3)>\n        0.3 2.00 0 0\n      end\n"
           "    end\n"
           "    begin <zidod_parms(1.3)>\n"
           "      1 0 0 100 // autoRun <unused> minTEfrac maxTEfrac\n"
           "      N(1e+50) N(-1e+50)  // evstart evend\n"
           "      " +
           std::to_string(modes) +
           " 0 120 4  // maxNmodes zidodOpt nx ny\n"
           "      1.31 0 R 0 0 V2 20 0 1   // lambda hCurv solverID Hsymmetries Vsymmetries solverParms\n"
           "    end\n"
           "  end\n";
}

// Guide "A": a 1.0 um core in a 6 um box (three guided modes); "B": a
// 1.5 um core (four).  Three modes each.  The lens squeezes the middle
// slice of "L": a 1 um gap of cladding between two cores out to the walls,
// whose two lowest modes stay guided wherever the gap closes.
std::string EndsProject()
{
    return "begin <tessolan_prj(1.0)> \"ends\"\n" + EndsGuide("A", 2.5, 1, 2.5, 1, 2, 3) +
           EndsGuide("B", 2.25, 1.5, 2.25, 1, 2, 3) + EndsGuide("L", 2.5, 1, 2.5, 2, 1, 2) + "end\n";
}

// One element of a device, as the commands insert it at position pos of
// the device dev.
struct Elt {
    const char* kind;
    const char* guide;
    double length;
};

void Insert(const std::function<std::string(const std::string&)>& run, const std::string& dev, int pos, const Elt& e)
{
    const std::string at = dev + ".cdev.eltlist[" + std::to_string(pos) + "]";
    const std::string k = e.kind, p = std::to_string(pos);
    if (k == "section") {
        run(dev + ".cdev.newwgsect(" + p + ",\"" + e.guide + "\",1)");
        run(at + ".length = " + ribtest::Fmt(e.length));
    } else if (k == "joint") {
        run(dev + ".cdev.newsjoint(" + p + ")");
        run(at + ".method = 0");
    } else if (k == "taper") {
        run(dev + ".cdev.newtaper(" + p + ",\"A\",\"B\")");
        run(at + ".length = " + ribtest::Fmt(e.length));
    } else if (k == "bend") {
        run(dev + ".cdev.newbend(" + p + ",\"" + e.guide + "\",1)");
        run(at + ".length = " + ribtest::Fmt(e.length));
        run(at + ".h_angle = 2");
    } else if (k == "lens") {
        run(dev + ".cdev.newwglens(" + p + ",\"" + e.guide + "\")");
        run(at + ".R = 2");
        run(at + ".mlp.maxnmodes = 2");
    } else if (k == "periodic") {
        run(dev + ".cdev.newpsect(" + p + ")");
        run(at + ".newwgsect(\"" + std::string(e.guide) + "\")");
        run(at + ".subsect.length = " + ribtest::Fmt(e.length));
        run(at + ".newsjoint()");
        run(at + ".subjoint.method = 0");
        run(at + ".nperiod = 2");
    } else if (k == "io") {
        // Its port is cut from the neighbour's face once the neighbour is in.
        run(dev + ".cdev.newiosection(" + p + ")");
    }
}

class DeviceEnds : public ribtest::ScratchProjectTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeScratch("deviceends", ribtest::InstallDeviceProjectTypes));
        OpenProjectText("ends.prj", EndsProject());
    }
    Cx Complex(const std::string& line) { return ribtest::ParseValue(Do(line)); }
    double Number(const std::string& line) { return Complex(line).real(); }
    // A new device node solving like the guides; its command path.
    std::string NewDevice()
    {
        const std::string p = "app.subnodes[1]";
        Do(p + ".addsubnode(\"SVdeviceNode\",\"D" + std::to_string(++devices) + "\")");
        const std::string d = p + ".subnodes[" + std::to_string(manager.getNodes()[1]->getNodes().size()) + "]";
        Do(d + ".lambda = 1.31");
        Do(d + ".svp.lambda = 1.31");
        Do(d + ".svp.solvid = 1");
        Do(d + ".svp.buff = \"V2 20 0 1\"");
        Do(d + ".mlp.maxnmodes = 3");
        Do(d + ".joint_method = 0");
        Do(d + ".mlp.nx = 120");
        Do(d + ".mlp.ny = 4");
        Do(d + ".mlp.mintefrac = 0");
        Do(d + ".mlp.maxtefrac = 100");
        Do(d + ".prop_tolerance = 0.01");
        return d;
    }

    // Builds the device of elts, updates it and compares its end outputs
    // with its S matrix; refused: the update's expected error.
    void Check(const std::vector<Elt>& elts, const char* refused)
    {
        const std::string d = NewDevice();
        int pos = 0;
        for (const Elt& e : elts) Insert([this](const std::string& l) { return Do(l); }, d, ++pos, e);
        pos = 0;
        for (const Elt& e : elts)
            if (++pos && e.kind == std::string("io")) Do(d + ".cdev.eltlist[" + std::to_string(pos) + "].addport(0)");
        zrerr().reset();
        cmd.Run(d + ".update()");
        if (refused) {
            EXPECT_STREQ(zrerr().chars(), refused);
            // Nothing to read at the ends: refused again, not an empty answer.
            zrerr().reset();
            cmd.Run(d + ".calcoutputfield(3,1)");
            EXPECT_TRUE(zrerr());
            zrerr().reset();
            return;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        zrProjectNode* project = manager.getNodes()[1];
        SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(project->getNodes()[project->getNodes().size()]);
        ASSERT_TRUE(node);
        const wgTRmatrix& S = node->Component()->smat;
        const int nl = S.ll.get_rows(), nr = S.lr.get_rows();
        ASSERT_GT(nl, 0);
        ASSERT_GT(nr, 0);
        // The default input: mode 1 from the left, nothing from the right.
        // An end at an I/O section gives the amplitudes of its ports, which
        // S's rows are there.
        const bool ioLeft = elts.front().kind == std::string("io");
        const bool ioRight = elts.back().kind == std::string("io");
        double sum[2] = {0, 0};
        for (int side : {1, 0}) {
            SCOPED_TRACE(side);
            Do(d + ".calcoutputfield(3," + std::to_string(side) + ")");
            const Vector<Cx>& got = side == 1 ? node->fwdCoeffs : node->bwdCoeffs;
            const char* block = side == 1 ? "lr" : "ll";
            const int n = side == 1 ? nr : nl;
            const bool io = side == 1 ? ioRight : ioLeft;
            ASSERT_EQ(got.size(), n);
            for (int j = 1; j <= n; ++j) {
                const Cx want = Complex(d + ".cdev.smat." + block + "[" + std::to_string(j) + "][1]");
                sum[side] += std::norm(want);
                const Cx have = Complex(d + (side == 1 ? ".fwdcoeffs[" : ".bwdcoeffs[") + std::to_string(j) + "]");
                EXPECT_LT(std::abs(have - want), 1e-10) << j << " " << want;
            }
            if (io) continue;
            // Mode powers from the coefficients; the field powers (overlaps
            // of the sampled profiles) agree with them.
            const std::string range = side == 1 ? "1->" + std::to_string(n) : "-1->-" + std::to_string(n);
            EXPECT_NEAR(Number(d + ".calcmodepower(\"" + range + "\")"), sum[side], 1e-10);
            EXPECT_NEAR(Number(d + (side == 1 ? ".calcfwdpower()" : ".calcbwdpower()")), sum[side], 2e-3);
        }
        // The lossless device gives out no more power than it is given (its
        // few modes need not hold all of it).
        EXPECT_LT(sum[0] + sum[1], 1 + 2e-3);
    }

    int devices = 0;
};

TEST_F(DeviceEnds, OutputsAtBothEndsAreWhatTheSMatrixSends)
{
    const struct {
        const char* name;
        std::vector<Elt> elts;
        const char* refused = nullptr;  // the update's error
    } rows[] = {
        {"section", {{"section", "A", 3}}},
        {"section joint section", {{"section", "A", 2}, {"joint", nullptr, 0}, {"section", "B", 3}}},
        {"taper", {{"taper", nullptr, 4}}},
        {"taper joint section", {{"taper", nullptr, 4}, {"joint", nullptr, 0}, {"section", "B", 2}}},
        {"section joint taper", {{"section", "A", 2}, {"joint", nullptr, 0}, {"taper", nullptr, 4}}},
        {"bend", {{"bend", "A", 4}}},
        {"section joint bend", {{"section", "A", 2}, {"joint", nullptr, 0}, {"bend", "A", 4}}},
        {"lens", {{"lens", "L", 0}}},
        {"section joint lens joint section",
         {{"section", "L", 1}, {"joint", nullptr, 0}, {"lens", "L", 0}, {"joint", nullptr, 0}, {"section", "L", 1}}},
        {"periodic", {{"periodic", "A", 1.5}}},
        {"section joint periodic", {{"section", "B", 1}, {"joint", nullptr, 0}, {"periodic", "A", 1.5}}},
        // A joint has no guide of its own to end a device with.
        {"joint section", {{"joint", nullptr, 0}, {"section", "A", 2}}, "device must not start with a joint"},
        {"section joint", {{"section", "A", 2}, {"joint", nullptr, 0}}, "error: device must not end with a joint"},
        {"section io", {{"section", "A", 2}, {"io", nullptr, 0}}},
        {"io section", {{"io", nullptr, 0}, {"section", "A", 2}}},
        {"length 0", {{"section", "A", 0}, {"joint", nullptr, 0}, {"section", "B", 0}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Check(r.elts, r.refused);
    }
}

}  // namespace

namespace {

// The pieces of a taper need the same number of modes at both ends: a
// piece from the narrow guide (three guided modes) to the wide one (four),
// with room for six, is refused with the positions, the counts and what to
// set.  A new taper takes the device's search range.
TEST_F(DeviceEnds, TaperOfUnequalModeCountsSaysWhereAndWhatToSet)
{
    const std::string d = NewDevice();
    Do(d + ".mlp.evend = 1.5");
    Insert([this](const std::string& l) { return Do(l); }, d, 1, {"taper", nullptr, 4});
    zrProjectNode* project = manager.getNodes()[1];
    SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(project->getNodes()[project->getNodes().size()]);
    ASSERT_TRUE(node);
    SVtaperBase* taper = dynamic_cast<SVtaperBase*>(node->Component()->Elt(1));
    ASSERT_TRUE(taper);
    // Not a value of its own: the device's, as it changes.
    EXPECT_EQ(Do(d + ".cdev.eltlist[1].mlp.evend"), "");
    EXPECT_EQ(taper->settings.mlp.evend.GetValue(), 1.5);
    Do(d + ".mlp.evend = -1e50");
    EXPECT_EQ(taper->settings.mlp.evend.GetValue(), -1e50);

    for (int g : {1, 2}) Do("app.subnodes[1].subnodes[" + std::to_string(g) + "].evlist.mlp.maxnmodes = 6");
    zrParameter<double> length(8.0);
    zrRefPtr<SVTPsection> piece(new SVTPsection);
    // The second half of the taper: from 4 um to 8 um.
    piece->Init(nullptr, &length, 1 << 27, 3 << 26, 0, 1);
    piece->lhsGuide = static_cast<WGuideNode*>(project->getNodes()[1])->getGuide();
    piece->rhsGuide = static_cast<WGuideNode*>(project->getNodes()[2])->getGuide();
    zrerr().reset();
    piece->jointEvaluator.Update(nullptr);
    EXPECT_STREQ(zrerr().chars(),
                 "failed to find sufficient modes!\nthe cross-section at z = 4 um holds 3 modes above the search "
                 "floor, the one at z = 8 um 4 (maxNmodes 6, evend -1e+50): every cross-section needs the same "
                 "number; set maxNmodes to 3, or raise the floor (evend) above the extra modes\n");
    zrerr().reset();
}

}  // namespace

namespace {

// The mode scanner follows the modes along a taper instead of solving each
// cross-section afresh: the modes it gives are the same modes, sign
// included, so switching it on changes no entry of S.
TEST_F(DeviceEnds, ModeScannerLeavesTheSMatrixAsItIs)
{
    wgTRmatrix S[2];
    for (int scan : {0, 1}) {
        SCOPED_TRACE(scan);
        const std::string d = NewDevice();
        Do(d + ".prop_enableevscan = " + std::to_string(scan));
        Insert([this](const std::string& l) { return Do(l); }, d, 1, {"taper", nullptr, 4});
        Do(d + ".update()");
        zrProjectNode* project = manager.getNodes()[1];
        SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(project->getNodes()[project->getNodes().size()]);
        ASSERT_TRUE(node);
        SVtaperBase* taper = dynamic_cast<SVtaperBase*>(node->Component()->Elt(1));
        ASSERT_TRUE(taper);
        EXPECT_EQ(taper->ScannerInUse(), scan == 1);
        S[scan] = node->Component()->smat;
    }
    const Matrix<Cx>* blocks[2][4] = {{&S[0].lr, &S[0].ll, &S[0].rl, &S[0].rr},
                                      {&S[1].lr, &S[1].ll, &S[1].rl, &S[1].rr}};
    for (int b = 0; b < 4; ++b) {
        const Matrix<Cx>& a = *blocks[0][b];
        const Matrix<Cx>& c = *blocks[1][b];
        ASSERT_EQ(a.get_rows(), c.get_rows());
        ASSERT_EQ(a.get_cols(), c.get_cols());
        for (int i = 1; i <= a.get_rows(); ++i)
            for (int j = 1; j <= a.get_cols(); ++j)
                EXPECT_LT(std::abs(a(i, j) - c(i, j)), 1e-8)
                    << "block " << b << " (" << i << "," << j << ") " << a(i, j) << " " << c(i, j);
    }
}

}  // namespace

namespace {

// Every entry of the four blocks of S, in order, as text.
std::string SText(const wgTRmatrix& S)
{
    std::string out;
    char b[96];
    for (const Matrix<Cx>* m : {&S.lr, &S.ll, &S.rl, &S.rr}) {
        std::snprintf(b, sizeof b, "%d %d\n", m->get_rows(), m->get_cols());
        out += b;
        for (int i = 1; i <= m->get_rows(); ++i)
            for (int j = 1; j <= m->get_cols(); ++j) {
                std::snprintf(b, sizeof b, "%.17g %.17g\n", (*m)(i, j).real(), (*m)(i, j).imag());
                out += b;
            }
    }
    return out;
}

std::vector<double> SNumbers(const std::string& text)
{
    std::vector<double> v;
    std::istringstream in(text);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// Two instances of the program evaluate the same taper device at once, with
// one cache folder for their state files (two child processes started
// together): each gets the S matrix one instance gets alone.
TEST_F(DeviceEnds, TwoInstancesSharingTheCacheGiveTheSingleInstanceS)
{
    const std::vector<Elt> elts = {{"taper", nullptr, 4}, {"joint", nullptr, 0}, {"section", "B", 2}};
    const fs::path go = root / "go";
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] != 0) continue;
        // The child: wait for the other one, evaluate, write S.  A hang
        // guard of minutes, not a timing.
        for (int i = 0; i < 600000 && !fs::exists(go); ++i) usleep(1000);
        const std::string d = NewDevice();
        int pos = 0;
        for (const Elt& e : elts) Insert([this](const std::string& l) { return cmd.Run(l); }, d, ++pos, e);
        zrerr().reset();
        cmd.Run(d + ".update()");
        std::ofstream out(root / ("child" + std::to_string(k) + ".txt"));
        if (zrerr()) {
            out << "error " << zrerr().chars();
        } else {
            zrProjectNode* project = manager.getNodes()[1];
            SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(project->getNodes()[project->getNodes().size()]);
            out << (node ? SText(node->Component()->smat) : std::string("error no node"));
        }
        out.close();
        zrTask::StopWorkerThreads();
        _exit(0);
    }
    std::ofstream(go) << "go";
    for (pid_t c : children) {
        int status = 0;
        ASSERT_EQ(waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Alone, with a cache folder of its own.
    SFHandler::InitialiseCacheDir((root / "alone").c_str());
    const std::string d = NewDevice();
    int pos = 0;
    for (const Elt& e : elts) Insert([this](const std::string& l) { return Do(l); }, d, ++pos, e);
    Do(d + ".update()");
    zrProjectNode* project = manager.getNodes()[1];
    SVDeviceNode* node = dynamic_cast<SVDeviceNode*>(project->getNodes()[project->getNodes().size()]);
    ASSERT_TRUE(node);
    const std::vector<double> alone = SNumbers(SText(node->Component()->smat));
    ASSERT_GT(alone.size(), 8u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        std::ifstream in(root / ("child" + std::to_string(k) + ".txt"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(text.rfind("error", 0), std::string::npos) << text;
        const std::vector<double> got = SNumbers(text);
        ASSERT_EQ(got.size(), alone.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], alone[i], 1e-10) << i;
    }
}

}  // namespace
