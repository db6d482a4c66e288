// The field along z inside a taper, on guides U and U25 of
// examples/devices/u_device.prj (silicon slabs of 0.22 and 0.25 um in
// silica between metal walls): U (1 um) | taper U to U25 (2 um) | U25
// (1 um), the first mode sent in.  The taper is short against nothing it
// could couple to (one mode each side), so it is lossless and adiabatic:
// the mode's power stays the input's all along, and the field inside
// follows from the pieces' mode amplitudes, continuous with the
// neighbouring sections' at both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/project/zrprojnode.h"

namespace taperz {

namespace fs = std::filesystem;
using cx = std::complex<double>;

class TaperZField : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        ribtest::InstallDeviceProjectTypes(manager);
        ASSERT_TRUE(ribtest::MakeTempDir("svtaperz", folder));
        const fs::path prj = folder / "u_device.prj";
        fs::copy_file(ribtest::Examples() / "devices" / "u_device.prj", prj);
        Do("app.openproject(\"" + prj.string() + "\")");
        ASSERT_EQ(manager.getNodes().size(), 1);
        dev = "app.subnodes[1].subnodes[3]";
        for (int g : {1, 2}) Do("app.subnodes[1].subnodes[" + std::to_string(g) + "].evlist.mlp.maxnmodes = 1");
        Do(dev + ".mlp.maxnmodes = 1");
        Do(dev + ".cdev.deletesubelt(1,2,3,4,5)");
        Do(dev + ".cdev.newwgsect(1,\"U\",1)");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newtaper(3,\"U\",\"U25\")");
        Do(dev + ".cdev.newsjoint(4)");
        Do(dev + ".cdev.newwgsect(5,\"U25\",1)");
        for (int e : {1, 5}) Do(Elt(e) + ".mlp.maxnmodes = 1");
        Do(Elt(3) + ".length = 2");
        Do(dev + ".update()");
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        ribtest::RemoveDir(folder);
        zrerr().reset();
    }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    std::string Elt(int i) { return dev + ".cdev.eltlist[" + std::to_string(i) + "]"; }
    cx Read(const std::string& what) { return ribtest::ParseValue(Do(dev + what)); }
    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string dev;
    fs::path folder;
};

TEST_F(TaperZField, FieldInsideFollowsThePiecesAndJoinsTheSections)
{
    ASSERT_NEAR(std::norm(Read(".cdev.smat.lr[1][1]")), 1, 1e-3) << "lossless and adiabatic";
    // The mode's power along the taper: the input's (the amplitudes at z,
    // the mode normalised to unit power).
    for (double z : {0.5, 1.0 + 1e-6, 1.5, 2.0, 2.5, 3.0 - 1e-6, 3.5}) {
        SCOPED_TRACE(z);
        Do(dev + ".calcfieldprofile(" + ribtest::Fmt(z) + ",3)");
        EXPECT_NEAR(std::norm(Read(".fwdcoeffs[1]")), 1, 2e-3);
    }
    // 81 samples over the device, 0.05 um apart: 1 and 3 um (the taper's
    // ends) are samples 21 and 61; Ex and Hy at the slab's centre.
    const int n = 81;
    Do(dev + ".calczfield(" + std::to_string(n) + ",0,4,0,0,1)");
    auto at = [&](const char* c, int i) { return Read(".zfieldcomp." + std::string(c) + "Total[" + std::to_string(i) + "]"); };
    const char *kEx = "Ex", *kHy = "Hy", *kPz = "Pzz";
    double pzU = 0, pzU25 = 0, lo = 1e300, hi = 0, first = 0, last = 0;
    for (int i = 1; i <= n; ++i) {
        const double pz = at(kPz, i).real();
        if (i == 20) pzU = pz;
        if (i == 62) pzU25 = pz;
        if (i == 22) first = pz;
        if (i == 60) last = pz;
        if (i > 21 && i < 61) {
            lo = std::min(lo, pz);
            hi = std::max(hi, pz);
        }
    }
    std::printf("Pz at the centre: U %.6g, U25 %.6g, inside the taper %.6g to %.6g\n", pzU, pzU25, lo, hi);
    ASSERT_GT(pzU, 0);
    ASSERT_GT(pzU25, 0);
    // Inside, the power density at the centre goes from U's to U25's: the
    // unit power in a mode whose shape changes from one to the other.
    const double pmin = std::min(pzU, pzU25), pmax = std::max(pzU, pzU25);
    EXPECT_GT(lo, pmin * (1 - 2e-2));
    EXPECT_LT(hi, pmax * (1 + 2e-2));
    // Near each end the field is that end's mode (the taper's own mode grid
    // differs a little from the sections').
    EXPECT_LT(std::abs(first - pzU), 0.3 * (pmax - pmin)) << first;
    EXPECT_LT(std::abs(last - pzU25), 0.3 * (pmax - pmin)) << last;
    // Continuous with the sections at both ends: a sample just inside the
    // taper against one just outside.
    Do(dev + ".calczfield(4," + ribtest::Fmt(1 - 1e-4) + "," + ribtest::Fmt(1 + 3 * 1e-4) + ",0,0,1)");
    const cx exBefore = at(kEx, 1), exAfter = at(kEx, 3), hyBefore = at(kHy, 1), hyAfter = at(kHy, 3);
    EXPECT_NEAR(std::abs(exAfter - exBefore) / std::abs(exBefore), 0, 1e-2) << exBefore << " " << exAfter;
    EXPECT_NEAR(std::abs(hyAfter - hyBefore) / std::abs(hyBefore), 0, 1e-2) << hyBefore << " " << hyAfter;
    Do(dev + ".calczfield(4," + ribtest::Fmt(3 - 3e-4) + "," + ribtest::Fmt(3 + 1e-4) + ",0,0,1)");
    const cx exEnd = at(kEx, 3), exIn = at(kEx, 1);
    EXPECT_NEAR(std::abs(exEnd - exIn) / std::abs(exEnd), 0, 1e-2) << exIn << " " << exEnd;
}

}  // namespace taperz
