// Every mode finder and every mode list returns the modes it is asked for:
// with a count k, the first k modes (in the list's order) of the same search
// asked for many; with an upper bound, the first k of that full list below
// the bound.  A finder that stops as soon as it holds k modes, wherever it
// found them, returns others.  The complex slab row is checked against the
// roots of an independent transfer-matrix root finder as well.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tessolan/ribproject_support.h"
#include "tessolan/slab/cswgmode.h"
#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"

namespace leadingmodes {

using cd = std::complex<double>;
const double kNoBound = 1e50;

struct StackLayer {
    cd eps;
    double d;
};

// The stack between metal walls at 1.55 um, the outer layers stretched by
// PMLs of the given strengths.
void Stack(wgSlabWG& s, const std::vector<StackLayer>& layers, double pmlBot, double pmlTop)
{
    for (const StackLayer& l : layers) {
        wgLayer w;
        w.size = l.d;
        w.nr = zrParameter<double>(std::sqrt(l.eps.real()));
        s.AppendLayer(w);
    }
    s.botBC.type = WGBC_METAL;
    s.topBC.type = WGBC_METAL;
    s.botBC.pmlpar = pmlBot;
    s.topBC.pmlpar = pmlTop;
    s.Prepare(1.55);
    for (size_t i = 0; i < layers.size(); ++i) s.layer(int(i) + 1).eps = CStensor(layers[i].eps);
}

std::vector<cd> Values(const Array1d<wgEvswg>& out)
{
    std::vector<cd> v;
    for (int i = 1; i <= out.get_dim(); ++i) v.push_back(out[i].bsq);
    return v;
}

// One finder: run(k, upper) gives its modes in its list's order, as values
// whose real part the bound applies to; large is a count that holds every
// mode of the range the rows look at.
struct Finder {
    const char* name;
    std::function<std::vector<cd>(int k, double upper)> run;
    int large;
    std::vector<int> counts;
    std::vector<double> uppers;
    double tol;
    std::vector<cd> reference;  // the leading modes, from an independent finder
};

class LeadingModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallProjectTypes(manager);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }

    // The guide of a shipped example opened as a project; its command path.
    std::string Open(const char* file)
    {
        const std::filesystem::path p = ribtest::Examples() / "waveguides" / file;
        ribtest::Do(cmd, "app.openproject(\"" + p.string() + "\")");
        return "app.subnodes[" + std::to_string(manager.getNodes().size()) + "].subnodes[1]";
    }

    // The mode list of guide g emptied and brought up to date with count k
    // and upper bound upper (effective index); its effective indices in
    // list order.  (A list keeps the modes it holds and adds the new ones.)
    std::vector<cd> List(const std::string& g, int k, double upper)
    {
        ribtest::Do(cmd, g + ".evlist.unalloc()");
        ribtest::Do(cmd, g + ".evlist.mlp.maxnmodes = " + std::to_string(k));
        ribtest::Do(cmd, g + ".evlist.mlp.evstart = " + ribtest::Fmt(upper));
        refusal = ribtest::Refusal(cmd, g + ".evlist.update()");
        std::vector<cd> v;
        // A failed update's list answers the failure, not modes.
        if (!refusal.empty()) {
            EXPECT_NE(ribtest::Refusal(cmd, g + ".evlist.nevals()"), "");
            return v;
        }
        const int n = std::atoi(ribtest::Do(cmd, g + ".evlist.nevals()").c_str());
        for (int i = 1; i <= n; ++i)
            v.push_back(ribtest::ParseValue(ribtest::Do(cmd, g + ".evlist.list[" + std::to_string(i) + "].neff()")));
        return v;
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string refusal;  // the last update's error, "" when it succeeded
};

TEST_F(LeadingModes, ACountOrABoundGivesTheLeadingModesOfTheFullSearch)
{
    // A lossy core and a lossless one in silica, PMLs at both walls: the
    // two cores' modes interleave, the lossy ones higher in the plane.
    wgSlabWG twoCores;
    Stack(twoCores, {{2.085136, 2}, {cd(12.25, 0.05), 0.3}, {2.085136, 0.5}, {12.25, 0.3}, {2.085136, 2}}, 0.5, 0.5);
    wgSlabWG realStack;
    Stack(realStack, {{2.085136, 2}, {12.25, 0.3}, {2.085136, 0.5}, {11.0, 0.4}, {2.085136, 2}}, 0, 0);
    // The film of the example guide u_slab3: below the cladding's index its
    // thick claddings are searched as regions of their own.
    wgSlabWG film;
    Stack(film, {{1.444 * 1.444, 2}, {3.476 * 3.476, 0.22}, {1.444 * 1.444, 2}}, 0, 0);

    const std::string u = Open("u_slab3.prj");
    const char* kFMM = "V2 10 0 1 300 300 15 25 0 5 5";
    const char* kFDM = "V1 40 80 0 3 1e-10 8";
    const std::string fibre = Open("smf_fibre.prj");
    auto onList = [this](const std::string& g, int solvid, const char* buff) {
        return [this, g, solvid, buff](int k, double upper) {
            ribtest::Do(cmd, g + ".evlist.svp.solvid = " + std::to_string(solvid));
            if (buff) ribtest::Do(cmd, g + ".evlist.svp.buff = \"" + std::string(buff) + "\"");
            return List(g, k, upper);
        };
    };
    const std::vector<Finder> finders = {
        {"real slab",
         [&](int k, double upper) {
             Array1d<wgEvswg> out;
             swg::FindSlabModes(realStack, out, 1, k, upper, -1e50);
             return Values(out);
         },
         20,
         {1, 2, 3},
         {kNoBound, 150, 100, 60},
         1e-9,
         {}},
        {"real slab, regions",
         [&](int k, double upper) {
             Array1d<wgEvswg> out;
             swg::FindSlabModes(film, out, 1, k, upper, -1e50);
             return Values(out);
         },
         20,
         {1, 2, 3},
         {kNoBound, 40, 32.2, 20},
         1e-9,
         {}},
        {"complex slab",
         [&](int k, double upper) {
             Array1d<wgEvswg> out;
             swg::FindSlabModesC(twoCores, out, 1, k, upper, -1e50);
             return Values(out);
         },
         8,
         {1, 3, 4},
         {kNoBound, 150, 100, 60},
         1e-9,
         {{155.239251006377, 0.014691463148},
          {155.238562378046, 0.721433743255},
          {49.898521777732, 0.164807739031},
          {44.421144415036, 0.183478167082},
          {32.780499632868, 0.635773588221},
          {32.696507048844, 0.693246543999},
          {28.400343619323, 2.449345793997},
          {28.113536923662, 2.625373908742}}},
        // The mode-list scans of the two film mode matching engines.
        {"film mode matching, real", onList(u, 65, kFMM), 8, {1, 2, 3}, {kNoBound, 2.7, 2.0}, 1e-7, {}},
        {"film mode matching, complex", onList(u, 73, kFMM), 8, {1, 2, 3}, {kNoBound, 2.7, 2.0}, 1e-7, {}},
        {"effective index, real", onList(u, 70, nullptr), 8, {1, 2, 3}, {kNoBound, 2.7, 1.5, 1.4}, 1e-7, {}},
        {"effective index, complex", onList(u, 78, nullptr), 8, {1, 2, 3}, {kNoBound, 2.7, 1.5, 1.4}, 1e-7, {}},
        {"finite differences, real", onList(u, 71, kFDM), 8, {1, 2, 3}, {kNoBound, 2.7, 2.0}, 1e-7, {}},
        {"finite differences, complex", onList(u, 79, kFDM), 8, {1, 2, 3}, {kNoBound, 2.7, 2.0}, 1e-7, {}},
        // The step-index fibre's analytic root, in both polarisations.
        {"fibre", onList(fibre, 50, nullptr), 8, {1, 2, 3}, {kNoBound, 1.4474, 1.447}, 1e-9, {}},
    };
    for (const Finder& f : finders) {
        SCOPED_TRACE(f.name);
        zrerr().reset();
        refusal.clear();
        const std::vector<cd> full = f.run(f.large, kNoBound);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_EQ(refusal, "");
        std::printf("%s: %zu modes\n", f.name, full.size());
        ASSERT_GE(full.size(), f.reference.size());
        for (size_t i = 0; i < f.reference.size(); ++i)
            EXPECT_LT(std::abs(full[i] - f.reference[i]), 1e-9 * std::abs(f.reference[i])) << i;
        for (double upper : f.uppers) {
            std::vector<cd> below;
            for (const cd& z : full)
                if (z.real() <= upper) below.push_back(z);
            for (int k : f.counts) {
                SCOPED_TRACE("count " + std::to_string(k) + ", upper " + ribtest::Fmt(upper));
                refusal.clear();
                const std::vector<cd> got = f.run(k, upper);
                EXPECT_FALSE(zrerr()) << zrerr().chars();
                zrerr().reset();
                // A list whose range holds no mode says so; a finder gives
                // none.
                if (below.empty())
                    EXPECT_TRUE(refusal.empty() || refusal.find("no modes found") != std::string::npos) << refusal;
                else
                    EXPECT_EQ(refusal, "");
                const size_t want = std::min(below.size(), size_t(k));
                ASSERT_EQ(got.size(), want);
                for (size_t i = 0; i < want; ++i)
                    EXPECT_LT(std::abs(got[i] - below[i]), f.tol * std::abs(below[i])) << i << ": " << got[i];
            }
        }
    }
}

}  // namespace leadingmodes
