// Every number an element takes, walked through the element's own
// published fields over every element kind the program registers, so that
// a field or a kind added later is walked too: zero, a negative and a huge
// value are each either refused where they are set (with the range, the
// old value kept) or computed, through the device, to a passive and
// reciprocal S matrix.  A value that would keep the program busy for
// minutes (a tolerance of 0, a bend of a million degrees) or describe no
// structure (a negative diameter) must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devicejoint_fixture.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/numerics/zrmatroutines.h"

namespace {

// How each element kind stands in a device that computes; the walk
// goes over the kinds the program registers, so that a kind added
// later without an entry here fails.
struct Kind {
    const char* className;
    std::vector<std::string> build;  // device commands
    int position;                    // of the element walked
    // Whether the element is made by its class, as a device file makes
    // it, before the commands (no command of the device makes it).
    bool made = false;
    // The device's lateral settings, where the kind solves its own
    // cross-sections by them (the guides' settings otherwise).
    bool filmModes = false;
};

class ElementRanges : public proptest::DeviceJointsFixture {
protected:
    void SetUp() override
    {
        proptest::DeviceJointsFixture::SetUp();
        // Slab-like silicon guides (one row of points, a few modes): each
        // solve is cheap.
        Guide("a", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 3, 60);
        Guide("b", {{1.70, 1.444}, {0.60, 3.476}, {1.70, 1.444}}, 1, 1.55, 3, 60);
        // The free-space joint transforms the modes' profiles over both
        // axes: guides like these, sampled across their height as well.
        Guide("a2", {{1.75, 1.444}, {0.50, 3.476}, {1.75, 1.444}}, 1, 1.55, 1, 24);
        Guide("b2", {{1.70, 1.444}, {0.60, 3.476}, {1.70, 1.444}}, 1, 1.55, 1, 24);
        // Cladding above and below the core, so that the modes fall off
        // towards every wall and a tilted window is a tilted guide.
        for (int i : {4, 5}) {
            const std::string g = "app.subnodes[1].subnodes[" + std::to_string(i) + "]";
            Do(g + ".evlist.mlp.nx = 24");
            Do(g + ".evlist.mlp.ny = 24");
            Do(g + ".evlist.svp.solvid = 1");
            Do(g + ".evlist.svp.buff=\"V2 12 0 1\"");
            for (int sl = 1; sl <= 3; ++sl) {
                const std::string l = g + ".slices[" + std::to_string(sl) + "]";
                Do(l + ".insertlayer(1)");
                Do(l + ".insertlayer(3)");
                for (int k : {1, 3}) {
                    Do(l + ".layers[" + std::to_string(k) + "].size = 1.5");
                    for (const char* c : {"11", "22", "33"}) Do(l + ".layers[" + std::to_string(k) + "].nr" + c + " = 1.444");
                }
                Do(l + ".layers[2].size = 0.4");
            }
        }
        // The slab stack of planar sections: the guides' core between
        // claddings.
        Do("app.subnodes[1].addsubnode(\"slabwgNode\",\"stack\")");
        const std::string slab = "app.subnodes[1].subnodes[" + std::to_string(guides + 2) + "]";
        const double sizes[3] = {1.5, 0.4, 1.5}, indices[3] = {1.444, 3.476, 1.444};
        for (int k = 1; k <= 3; ++k) {
            const std::string l = slab + ".layers[" + std::to_string(k) + "]";
            Do(slab + ".insertlayer(" + std::to_string(k) + ")");
            Do(l + ".size = " + Fmt(sizes[k - 1]));
            for (const char* c : {"11", "22", "33"}) Do(l + ".nr" + c + " = " + Fmt(indices[k - 1]));
        }
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
        // Metal walls around the device's lateral slab, as around the guides.
        for (wgBCpars& bc : node->bc) bc.type = WGBC_METAL;
        WGuide* g = FindWGuideByName("a", node);
        ASSERT_TRUE(g);
        const wgZidodSettings own = dynamic_cast<wgEVlistImpl*>(g->getEVlist())->GetSettings();
        node->zidod.svp = own.svp;
        node->zidod.mlp = own.mlp;
        lateral = node->zidod;
    }
    // The kind built alone in the device: the device's lateral settings
    // those of the set-up (film modes of the slab stack between the metal
    // walls where the kind solves by them), modes the count of the lists
    // the device and a layout solve.
    void BuildKind(const Kind& kind, int modes)
    {
        Clear();
        node->zidod = lateral;
        if (kind.filmModes) {
            node->zidod.svp.solvid = kFMMSolverIdReal;
            node->zidod.svp.buff = "V2 6 0 1";
            node->zidod.mlp.maxnmodes = modes;
            node->zidod.mlp.evend = 0.5;
        }
        if (kind.made) dev->NewElement(kind.className, kind.position);
        if (auto* lay = dynamic_cast<SVlayout*>(dev->Elt(kind.position))) {
            lay->settings.mlp.maxnmodes = modes;
            lay->settings.mlp.nx = 40;
        }
        for (const std::string& c : kind.build) DevOk(c);
    }
    void Clear()
    {
        zrerr().reset();
        while (dev->nElts() > 0) dev->deleteSubElt(1);
    }
    std::string Read(const std::string& path)
    {
        zrerr().reset();
        std::string r = devCmd->Run("dev" + path);
        zrerr().reset();
        return r;
    }
    // How far the device's S matrix is from passive (power out beyond
    // power in, over the propagating modes of both ends) and from
    // reciprocal (rl against lr transposed); a non-finite entry is far.
    void Faults(double& gain, double& asymmetry)
    {
        gain = asymmetry = 0;
        auto end = [&](int i) {
            SVelement* e = dev->Elt(i);
            return e && e->IsKindOf(SVsection::getStaticClassInfo()) ? static_cast<SVsection*>(e) : nullptr;
        };
        SVsection* first = end(1);
        SVsection* last = end(dev->nElts());
        wgEVlistImpl* left = first ? first->getLhsEVlist() : nullptr;
        wgEVlistImpl* right = last ? last->getRhsEVlist() : nullptr;
        const wgTRmatrix& S = dev->smat;
        if (!left || !right || !S.lr.alloced()) {
            gain = asymmetry = HUGE_VAL;
            return;
        }
        proptest::SMatrixFaults(S, left, right, gain, asymmetry);
        // Passive as a whole: no combination of incoming modes gains power,
        // so no singular value of S over the modes that carry power at
        // either end exceeds 1 (the columns' powers alone miss a gain two
        // inputs make together).
        std::vector<int> l, r;
        for (int j = 1; j <= S.lr.get_cols(); ++j)
            if (left->getActiveEV(j)->reval() > 0) l.push_back(j);
        for (int i = 1; i <= S.lr.get_rows(); ++i)
            if (right->getActiveEV(i)->reval() > 0) r.push_back(i);
        const int nl = int(l.size()), n = nl + int(r.size());
        if (n == 0) return;
        Matrix<std::complex<double>> a(n, n), v(n, n);
        auto at = [](const auto& m, int i, int j) {
            return m.alloced() ? m(i, j) : std::complex<double>(0, 0);
        };
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const bool outLeft = i <= nl, inLeft = j <= nl;
                const int oi = outLeft ? l[size_t(i - 1)] : r[size_t(i - nl - 1)];
                const int ij = inLeft ? l[size_t(j - 1)] : r[size_t(j - nl - 1)];
                a(i, j) = outLeft ? (inLeft ? at(S.ll, oi, ij) : at(S.rl, oi, ij))
                                  : (inLeft ? at(S.lr, oi, ij) : at(S.rr, oi, ij));
            }
        Vector<double> sv(n);
        MatrixTSVDB(a, sv, v);
        const double top = sv[1];
        gain = std::max(gain, std::isfinite(top) ? top * top - 1 : HUGE_VAL);
    }
    wgZidodSettings lateral;  // the device's lateral settings after set-up
};

// The numbers an element of this kind publishes that a user may set: its
// own, and those of every object it holds (walls, solver and mode-list
// settings, alignments, ...), by their paths.  A class of held object is
// walked once, on the first element met that holds it: its values are
// refused or taken by its own class wherever it is held, and walking it
// again on every element would only repeat the solves.
void SettableNumbers(List<ZRCommandElt>& fields, const std::string& prefix, int depth,
                     std::vector<const zrClassInfo*>& heldWalked, std::vector<std::string>& names)
{
    for (int f = 1; f <= fields.size(); ++f) {
        ZRCommandElt& x = fields[f];
        const int t = x.getType();
        if (x.getNdims() != 0 || x.IsReadOnly()) continue;
        const std::string name = prefix + x.getName().Chars();
        if (t == ZRCMD_OBJECT && depth < 2) {
            ZRObject* held = static_cast<ZRObject*>(x.getScalarPtr());
            const zrClassInfo* c = held ? held->getClassInfo() : nullptr;
            if (!c || std::find(heldWalked.begin(), heldWalked.end(), c) != heldWalked.end()) continue;
            heldWalked.push_back(c);
            List<ZRCommandElt> inner;
            x.getChildList(inner, true);
            SettableNumbers(inner, name + ".", depth + 1, heldWalked, names);
        }
        if (t == ZRCMD_INT || t == ZRCMD_DOUBLE || t == ZRCMD_PARAM_INT || t == ZRCMD_PARAM_DOUBLE)
            names.push_back(name);
    }
}
std::vector<std::string> SettableNumbers(SVelement& e, std::vector<const zrClassInfo*>& heldWalked)
{
    List<ZRCommandElt> fields;
    e.getChildList(fields, true);
    std::vector<std::string> names;
    SettableNumbers(fields, "", 0, heldWalked, names);
    return names;
}
std::vector<std::string> SettableNumbers(SVelement& e)
{
    std::vector<const zrClassInfo*> none;
    return SettableNumbers(e, none);
}

const std::vector<Kind>& Builds()
{
    static const std::vector<Kind> builds = {
        {"SVWGsection", {".newwgsect(1,\"a\",1)"}, 1},
        {"SVsimpleJoint",
         {".newwgsect(1,\"a\",1)", ".newsjoint(2)", ".eltlist[2].method = 0", ".newwgsect(3,\"b\",1)"},
         2},
        {"SVfspaceJoint",
         {".newwgsect(1,\"a2\",1)", ".newfsjoint(2)", ".eltlist[2].length = 0.02", ".eltlist[2].xscale = 2",
          ".eltlist[2].yscale = 4", ".eltlist[2].nxsize = 64", ".eltlist[2].nysize = 128", ".newwgsect(3,\"b2\",1)"},
         2},
        {"SVbend", {".newbend(1,\"a\")", ".eltlist[1].v_angle = 10"}, 1},
        {"SVtaper", {".newtaper(1,\"a\",\"b\")"}, 1},
        {"SVWGLens", {".newwglens(1,\"a\")", ".eltlist[1].R = 1"}, 1},
        {"SVperiodic",
         {".newpsect(1)", ".eltlist[1].newwgsect(\"a\",1)", ".eltlist[1].newsjoint()", ".eltlist[1].nperiod = 2"},
         1},
        {"SVsimplePeriodic", {".newspsect(1)", ".eltlist[1].newwgsect(\"a\",1)"}, 1},
        // A planar section over the slab stack, straight (a ridge of
        // constant width), so that only its straight switch runs the
        // taper route; a layout of three slices (a core over the first
        // half of a cladding), made by its class as a layout node holds it.
        {"SVPlanarSection",
         {".newgenridge(1,\"stack\")", ".eltlist[1].width = 4", ".eltlist[1].etchdepth = 0.2",
          ".eltlist[1].paths.addpath(1)", ".eltlist[1].paths.list[1].widthL = 0.5", ".eltlist[1].is_straight = 1",
          ".eltlist[1].tolerance = 0.01"},
         1,
         false,
         true},
        {"SVlayout",
         {".eltlist[1].width = 2", ".eltlist[1].height = 4", ".eltlist[1].lhsbc.type = 1", ".eltlist[1].rhsbc.type = 1",
          ".eltlist[1].insertshape(1,\"rectangle\",1,0)", ".eltlist[1].shapes[1].width = 2",
          ".eltlist[1].shapes[1].height = 4", ".eltlist[1].shapes[1].nr11 = 1.444",
          ".eltlist[1].shapes[1].nr22 = 1.444", ".eltlist[1].shapes[1].nr33 = 1.444",
          ".eltlist[1].insertshape(1,\"rectangle\",0.5,0)", ".eltlist[1].shapes[1].width = 1",
          ".eltlist[1].shapes[1].height = 0.5", ".eltlist[1].shapes[1].nr11 = 3.476",
          ".eltlist[1].shapes[1].nr22 = 3.476", ".eltlist[1].shapes[1].nr33 = 3.476"},
         1,
         true},
    };
    return builds;
}

// The kinds the program registers that take numbers, each with its entry
// in Builds(): a kind added later without an entry fails.
std::vector<const Kind*> WalkedKinds(int& kindsWithoutNumbers)
{
    // Elements other tests of this program register for their own checks.
    const std::vector<std::string> testKinds = {"TestSection", "TestJoint", "PGListSection", "IoTestArc"};
    std::vector<const Kind*> kinds;
    kindsWithoutNumbers = 0;
    for (const zrClassInfo* c = zrFirstClass(); c; c = c->next) {
        if (!c->GetConstructor() || !c->IsKindOf(SVelement::getStaticClassInfo())) continue;
        if (std::find(testKinds.begin(), testKinds.end(), c->name) != testKinds.end()) continue;
        zrRefPtr<SVelement> made(static_cast<SVelement*>(c->CreateObject()));
        if (SettableNumbers(*made).empty()) {
            ++kindsWithoutNumbers;
            continue;
        }
        const std::vector<Kind>& builds = Builds();
        auto b = std::find_if(builds.begin(), builds.end(),
                              [&](const Kind& k) { return std::string(k.className) == c->name; });
        if (b == builds.end()) {
            ADD_FAILURE() << "element kind " << c->name << " takes numbers, but the walk cannot build it";
            continue;
        }
        kinds.push_back(&*b);
    }
    return kinds;
}

TEST_F(ElementRanges, EveryNumberIsRefusedAtSetOrComputedPassiveAndReciprocal)
{
    int kindsWithoutNumbers = 0;
    const std::vector<const Kind*> kinds = WalkedKinds(kindsWithoutNumbers);
    const double values[] = {0, -1, 1e6};
    int refused = 0, computed = 0;
    std::vector<const zrClassInfo*> heldWalked;
    for (const Kind* k : kinds) {
        const Kind& kind = *k;
        SCOPED_TRACE(kind.className);
        BuildKind(kind, 3);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        // The element as built is as passive and reciprocal as its method
        // computes it (a taper's pieces to their tolerance); no value taken
        // may make it less so.
        double gain0 = 0, asymmetry0 = 0;
        Update();
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        Faults(gain0, asymmetry0);
        const double allowedGain = std::max(1e-2, 2 * gain0), allowedAsymmetry = std::max(1e-2, 2 * asymmetry0);
        int walked = 0;
        ASSERT_STREQ(dev->Elt(kind.position)->getClassInfo()->name, kind.className);
        for (const std::string& name : SettableNumbers(*dev->Elt(kind.position), heldWalked)) {
            ++walked;
            const std::string field = ".eltlist[" + std::to_string(kind.position) + "]." + name;
            for (double v : values) {
                SCOPED_TRACE(field + " = " + Fmt(v));
                const std::string before = Read(field);
                // The value the element was built with goes back after
                // each one taken: the same inputs as built, so that what
                // only the value changed is computed again.
                struct Restore {
                    std::function<void()> f;
                    ~Restore() { f(); }
                } restore{[&] {
                    zrerr().reset();
                    devCmd->Run("dev" + field + " = " + before);
                    EXPECT_FALSE(zrerr()) << "restoring " << before << ": " << zrerr().chars();
                    zrerr().reset();
                }};
                zrerr().reset();
                devCmd->Run("dev" + field + " = " + Fmt(v));
                if (zrerr()) {
                    const std::string why = zrerr().chars(true);
                    zrerr().reset();
                    ++refused;
                    EXPECT_NE(why.find("allowed range"), std::string::npos) << why;
                    EXPECT_EQ(Read(field), before);
                    continue;
                }
                ++computed;
                // What is taken reads back as the value set.
                const std::string now = Read(field);
                EXPECT_EQ(std::strtod(now.c_str(), nullptr), v) << "reads back as " << now;
                Update();
                if (zrerr()) {
                    ADD_FAILURE() << "taken, but not computed: " << zrerr().chars(true);
                    continue;
                }
                double gain = 0, asymmetry = 0;
                Faults(gain, asymmetry);
                EXPECT_LE(gain, allowedGain);
                EXPECT_LE(asymmetry, allowedAsymmetry);
            }
        }
        EXPECT_GT(walked, 0);
    }
    std::printf("%zu element kinds walked (%d more take no numbers), %d values refused at set, %d computed\n",
                kinds.size(), kindsWithoutNumbers, refused, computed);
}

// Every element kind computed with many modes in each mode list it uses,
// more than the guides' profile grid of 60 points resolves (30 modes).
// Each kind computes a passive, reciprocal S matrix, except those listed
// here, which must fail for the cause named: the lens's own cross-sections
// are not resolved by the grid (their joints, cascaded hundreds of times,
// made a gain of 15056), and the taper a -> b is off reciprocal by 0.069,
// beyond its joints' own defects.  A kind that fails otherwise, or a
// listed one that computes, fails the test: the guard must neither pass
// a gain nor refuse the defect its method promises.
TEST_F(ElementRanges, ManyModesComputePassiveOrFailForTheirCause)
{
    int kindsWithoutNumbers = 0;
    const std::vector<const Kind*> kinds = WalkedKinds(kindsWithoutNumbers);
    const std::string many = "30";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"SVWGLens", "the 30 modes are not resolved by their profile grid of 60 x 2 points"},
        {"SVtaper", "element SVtaper (eltlist[1]) is not reciprocal"},
    };
    // The slab-like guides a and b.  The guides sampled in two dimensions
    // keep their one mode: the free-space joint transforms every mode's
    // profile over both axes, a minute for six.
    for (int i : {2, 3}) Do("app.subnodes[1].subnodes[" + std::to_string(i) + "].evlist.mlp.maxnmodes = " + many);
    int passive = 0, failed = 0;
    for (const Kind* k : kinds) {
        const Kind& kind = *k;
        SCOPED_TRACE(kind.className);
        BuildKind(kind, std::stoi(many));
        if (HasFatalFailure()) return;
        // The element's own mode-list settings, where it has them.
        Read(".eltlist[" + std::to_string(kind.position) + "].mlp.maxnmodes = " + many);
        Update();
        auto refusal = std::find_if(refusals.begin(), refusals.end(),
                                    [&](const auto& r) { return r.first == kind.className; });
        if (refusal != refusals.end()) {
            ASSERT_TRUE(zrerr()) << "computed where it must fail: " << refusal->second;
            const std::string why = zrerr().chars(true);
            zrerr().reset();
            EXPECT_NE(why.find(refusal->second), std::string::npos) << why;
            ++failed;
            if (std::string(kind.className) == "SVtaper") {
                // Its remedy, followed, computes: its own cross-sections'
                // profiles on a grid that resolves their modes.
                EXPECT_NE(why.find("raise the mode lists' nx and ny"), std::string::npos) << why;
                BuildKind(kind, std::stoi(many));
                Read(".eltlist[" + std::to_string(kind.position) + "].mlp.maxnmodes = " + many);
                Read(".eltlist[" + std::to_string(kind.position) + "].mlp.nx = 240");
                Update();
                const std::string after = zrerr() ? zrerr().chars() : "";
                zrerr().reset();
                EXPECT_EQ(after, "");
                double gain = 0, asymmetry = 0;
                Faults(gain, asymmetry);
                EXPECT_LE(gain, 1e-2);
                EXPECT_LE(asymmetry, 1e-2);
            }
            continue;
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars(true);
        double gain = 0, asymmetry = 0;
        Faults(gain, asymmetry);
        EXPECT_LE(gain, 1e-2);
        EXPECT_LE(asymmetry, 1e-2);
        ++passive;
    }
    EXPECT_EQ(failed, int(refusals.size()));
    std::printf("%zu element kinds with %s modes: %d passive and reciprocal, %d refused\n", kinds.size(), many.c_str(),
                passive, failed);
}

}  // namespace
