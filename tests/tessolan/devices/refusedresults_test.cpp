// An element whose evaluation was refused has no result: after a device
// update fails at one of its elements, the element's S matrix, the
// device's and the fields and powers answer with the failure instead of
// the identity the evaluation started from or the last good result.  One
// row per element kind that can refuse, each first computed, then made to
// refuse by a command.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace refused {

using Cx = std::complex<double>;
const std::string kPrj = "app.subnodes[1]";

// A slab guide (1-D effective-index solve, two modes) and a variable L that
// the elements' lengths follow.
class RefusedResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = kPrj + ".subnodes[1]";
        Do(vars + ".addvariable(\"L\")");
        Do(vars + ".setvariable(\"L\",\"2\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        const std::string g = kPrj + ".subnodes[2]";
        Do(g + ".evlist.svp.lambda = 1.55");
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 2");
        const double widths[] = {1.85, 0.3, 1.85}, index[] = {1.444, 3.476, 1.444};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, g, widths, index);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The error of a command, or "" when it succeeds; its output in out.
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line, &out); }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string vars, out;
};

TEST_F(RefusedResults, ARefusedElementReadsAsItsFailure)
{
    struct Row {
        const char* kind;
        int elt;                                            // the element that refuses
        std::function<void(const std::string& cdev)> build;  // a device that computes
        std::string refuse;                                  // the command that makes it refuse, on the element
        const char* message;                                 // what the update's error holds
    };
    const Row rows[] = {
        {"free-space joint", 2,
         [&](const std::string& d) {
             Do(d + ".newwgsect(1,\"slab\",1)");
             Do(d + ".newfsjoint(2)");
             Do(d + ".newwgsect(3,\"slab\",1)");
             for (const char* s : {"length = 0.05", "xscale = 12", "yscale = 1", "nxsize = 4096", "nysize = 16"})
                 Do(d + ".eltlist[2]." + s);
         },
         // The box cut by the field diffracted across the gap.
         ".xscale = 2", "FreeSpace error\nthe 8 x 1 um box cuts the field"},
        {"taper", 1,
         [&](const std::string& d) {
             Do(d + ".newtaper(1,\"slab\",\"slab\")");
             Do(d + ".eltlist[1].length = L");
         },
         "", "length"},
        {"bend", 1,
         [&](const std::string& d) {
             Do(d + ".newbend(1,\"slab\",1)");
             Do(d + ".eltlist[1].length = L");
         },
         "", "length"},
        {"lens", 1,
         [&](const std::string& d) {
             Do(d + ".newwglens(1,\"slab\")");
             Do(d + ".eltlist[1].joint_method = 0");
             Do(d + ".eltlist[1].R = L");
         },
         "", "R = -1 is outside its allowed range"},
        {"I/O section", 2,
         [&](const std::string& d) {
             Do(d + ".newwgsect(1,\"slab\",1)");
             Do(d + ".newiosection(2)");
             Do(d + ".eltlist[2].addport(0)");
         },
         ".delport(0)", "no active modes found for I/O Section!"},
        {"periodic section", 1,
         [&](const std::string& d) {
             Do(d + ".newpsect(1)");
             Do(d + ".eltlist[1].newwgsect(\"slab\",1)");
             Do(d + ".eltlist[1].newsjoint()");
             Do(d + ".eltlist[1].subsect.length = L");
             Do(d + ".eltlist[1].nperiod = 3");
         },
         "", "length"},
    };
    int nodes = 2;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        Do(vars + ".setvariable(\"L\",\"2\")");
        ++nodes;
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev" + std::to_string(nodes) + "\")");
        const std::string dev = kPrj + ".subnodes[" + std::to_string(nodes) + "]", cdev = dev + ".cdev";
        const std::string elt = cdev + ".eltlist[" + std::to_string(r.elt) + "]";
        Do(dev + ".lambda = 1.55");
        // The elements that solve their own cross-sections (taper, bend,
        // lens) with the slab's solver.
        Do(dev + ".svp.solvid = 6");
        Do(dev + ".svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(dev + ".mlp.maxnmodes = 2");
        r.build(cdev);
        ASSERT_EQ(Refusal(dev + ".update()"), "");
        const Cx good = ribtest::ParseValue(Do(elt + ".smat.lr[1][1]"));
        EXPECT_LE(std::abs(good), 1 + 1e-9) << "computed, passive";
        // Refused inside the evaluation (a command) or at the update (the
        // variable L that a length or radius follows).
        if (!r.refuse.empty())
            Do(elt + r.refuse);
        else
            Do(vars + ".setvariable(\"L\",\"-1\")");
        const std::string failure = Refusal(dev + ".update()");
        ASSERT_NE(failure.find(r.message), std::string::npos) << failure;
        // Every read of a result answers with the failure, again and again.
        for (const std::string& read : {elt + ".smat.lr[1][1]", elt + ".smat.ll[1][1]", cdev + ".smat.lr[1][1]",
                                        elt + ".smat.lr[1][1]", dev + ".calctotpower()",
                                        dev + ".calcoutputfield(3,1)"}) {
            SCOPED_TRACE(read);
            const std::string e = Refusal(read);
            EXPECT_NE(e, "") << "read " << out;
        }
        EXPECT_EQ(Refusal(elt + ".smat.lr[1][1]"), failure) << "the update's own failure";
        // Mended, the element computes again.
        Do(vars + ".setvariable(\"L\",\"2\")");
        if (!r.refuse.empty()) continue;
        EXPECT_EQ(Refusal(dev + ".update()"), "");
        EXPECT_LT(std::abs(ribtest::ParseValue(Do(elt + ".smat.lr[1][1]")) - good), 1e-9);
    }
}

}  // namespace refused
