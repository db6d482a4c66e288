// The quasi-Newton method's adjoint gradients on a device node: a stand-in
// source node of class "SVDeviceNode" whose output coefficients are linear
// in the variables, a = α + A·(x, y) (forward, two modes) and
// b = β + B·(x, y) (backward, one mode), and whose "analderivs_calcdiff"
// returns 2·Im(Σ p·Δa − Σ q·Δb), the first-order change that the adjoint
// inputs imply.  The gradients are checked against the exact derivative of
// the model, the run's end against the model's own stationary point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrakine_fixture.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

using OsaCx = std::complex<double>;

// The text "osadevTB" is what SetUp passes to addsubnode. The same signature serves ReadTB,
// WriteTB and the metadata entry, so the name has to change in all of these together.
const TBlockSig kOsaDeviceSig{"osadevTB", 1, 0};

// A 1-based complex vector published read-only as an array.
struct OsaPublishVector : public PublishContainer {
    // Only a pointer is kept, and the size and elements are read on each request. Coefficients
    // that Model replaces, or that noForward clears, therefore show without publishing again. The
    // vector has to outlive the wrapper.
    explicit OsaPublishVector(std::vector<OsaCx>& v) : vec(&v) {}
    int getNdims() const override { return 1; }
    // With dims 1 the table becomes one row of element addresses: two modes give table[1][1] and
    // table[1][2], pointing at vec[0] and vec[1]. With dims 0 it is a single cell for the 1-based
    // index i.
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = zrPublishTypeCode<OsaCx>::value;
        const int n = int(vec->size());
        if (dims == 1) {
            if (n < 1) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = zrPublishAddress(&(*vec)[size_t(k - 1)]);
        } else if (dims == 0) {
            // An index outside 1..n leaves the table as it came, with only the type set.
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&(*vec)[size_t(i - 1)]);
        }
    }
    std::vector<OsaCx>* vec;
};

// The joined text goes into the log, which the tests compare word for word, as in
// "calcoutputfield(3,1)". A different separator or an added blank would break those comparisons.
std::string OsaArgs(ZRCommandArgList& a)
{
    std::string s;
    for (int i = 1; i <= a.nargs(); ++i) s += (i > 1 ? "," : "") + std::string(static_cast<const char*>(a[i]));
    return s;
}

class OsaDevice : public zrProjectNode {
public:
    static ZRObject* Make() { return new OsaDevice; }
    static inline zrClassInfo cinfo{"SVDeviceNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        if (!b.StartRead(kOsaDeviceSig, true)) return false;
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(kOsaDeviceSig, getName().Chars(), nullptr);
        b.EndWrite();
        return true;
    }
    template <class Body>
    void Offer(const char* name, const char* label, Body body)
    {
        // Each lambda has a type of its own, so each Body gets its own static command, built from
        // the first body passed. Later devices share it, which works because the body captures
        // nothing and receives its device as an argument.
        static ZRBoundCommand<OsaDevice, Body> command(body);
        PublishObj(name, command, "offer", false, nullptr, this, 0, nullptr, nullptr, label);
    }
    double Var(const char* name)
    {
        zrNameSpace* ns = GetNameSpace();
        const int i = ns->FindVariable(ZRString(name), true);
        // A variable that is not found counts as 0, and only the real part of a value is used.
        return i < 0 ? 0.0 : ns->GetVariable(i)->GetValue().real();
    }
    // The model's coefficients at (x, y).
    static void Model(double x, double y, std::vector<OsaCx>& a, std::vector<OsaCx>& b)
    {
        // Both vectors are replaced whole, so they come out with two and one elements whatever
        // they held before. At (0, 0) they are α and β; at (1, 0) a1 is 1.1 + 0.6i and b1 is 0.5 -
        // 0.4i.
        a = {alpha[0] + A[0][0] * x + A[0][1] * y, alpha[1] + A[1][0] * x + A[1][1] * y};
        b = {beta + B[0] * x + B[1] * y};
    }
    void OnPublish() override
    {
        // The objective label the optimiser offers.
        Offer("calcmodepower", "Mode Power(mode list)",
              [](OsaDevice*, ZRCommandArgList&) -> ZRCommandElt { return ZRCommandElt(); });
        zrPublishCommand(this, "calcoutputfield", "(type,refpt)", [](OsaDevice* n, ZRCommandArgList& a) -> ZRCommandElt {
            n->log.push_back("calcoutputfield(" + OsaArgs(a) + ")");
            Model(n->Var("x"), n->Var("y"), n->fwd, n->bwd);
            // With no forward coefficients, Difference expects 2 numbers in the adjoint input
            // instead of 6.
            if (n->noForward) n->fwd.clear();
            return ZRCommandElt();
        });
        zrPublishCommand(this, "analderivs_declarevars", "<internal use>", {zrarg::Text().Optional().Repeats()},
                         [](OsaDevice* n, ZRCommandArgList& a) -> ZRCommandElt {
                             n->log.push_back("analderivs_declarevars(" + OsaArgs(a) + ")");
                             return ZRCommandElt();
                         });
        zrPublishCommand(this, "analderivs_setinput", "<internal use>", {zrarg::Number().Optional().Repeats()},
                         [](OsaDevice* n, ZRCommandArgList& a) -> ZRCommandElt {
                             n->log.push_back("analderivs_setinput(" + OsaArgs(a) + ")");
                             // Each input replaces the one before; if values piled up, the exact
                             // count check in Difference would fail.
                             n->input.clear();
                             for (int i = 1; i <= a.nargs(); ++i) n->input.push_back(double(a[i]));
                             return ZRCommandElt();
                         });
        zrPublishCommand(this, "analderivs_calcdiff", "<internal use>", {zrarg::Number().Optional().Repeats()},
                         [](OsaDevice* n, ZRCommandArgList& a) -> ZRCommandElt {
                             n->log.push_back("analderivs_calcdiff(" + OsaArgs(a) + ")");
                             // The count is raised before the comparison: with calcdiffs at 0 and
                             // failAt at 2, the first call passes and the second fails. The
                             // default of -1 never matches a count that rises from 0.
                             if (++n->calcdiffs == n->failAt) {
                                 zrerr().set("wrong number of coefficients");
                                 return ZRCommandElt();
                             }
                             const double dx = a[1], dy = a[2];
                             n->Difference(dx, dy);
                             return ZRCommandElt();
                         });
        // The command itself returns an empty element; its results are left in these two
        // variables, to be read after each analderivs_calcdiff.
        PublishVar("analderivs_difference", difference, "<internal use>", true);
        PublishVar("analderivs_otherdeftest", otherdeftest, "<internal use>", true);
        {
            OsaPublishVector f(fwd), b(bwd);
            PublishObj("fwdcoeffs", f, "forward", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
            PublishObj("bwdcoeffs", b, "backward", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
        zrProjectNode::OnPublish();
    }
    // The analytic part for x; y, when it is an other deformation, by the
    // coefficients of the perturbed model.
    void Difference(double dx, double dy)
    {
        const size_t nb = bwd.size(), nf = fwd.size();
        // Each coefficient takes two numbers, real part then imaginary part: one backward and two
        // forward modes make 2 * (1 + 2) = 6.
        if (input.size() != 2 * (nb + nf)) {
            zrerr().set("wrong number of adjoint input values");
            return;
        }
        std::vector<OsaCx> q(nb), p(nf);
        // Backward pairs come first. With one backward and two forward modes, q[0] is read from
        // positions 0 and 1, p[0] from 2 and 3, and p[1] from 4 and 5.
        for (size_t k = 0; k < nb; ++k) q[k] = OsaCx(input[2 * k], input[2 * k + 1]);
        for (size_t k = 0; k < nf; ++k) p[k] = OsaCx(input[2 * nb + 2 * k], input[2 * nb + 2 * k + 1]);
        // When y is an other deformation, its step is kept out of the analytic sum and shows only
        // in the coefficients recomputed at the end; counting it in both places would double its
        // effect.
        const double ay = yIsOther ? 0.0 : dy;
        OsaCx s = 0;
        for (size_t k = 0; k < nf; ++k) s += p[k] * (A[k][0] * dx + A[k][1] * ay);
        for (size_t k = 0; k < nb; ++k) s -= q[k] * (B[0] * dx + B[1] * ay);
        // For |a1|² the input pair (Im a1, Re a1) is p = i·conj(a1), so 2·Im(p·Δa1) equals
        // 2·Re(conj(a1)·Δa1), the first-order change of |a1|². At (0, 0) a step of 0.0001 in x
        // gives 2 · 0.14 · 0.0001 = 2.8e-5.
        difference = 2 * s.imag();
        otherdeftest = yIsOther ? 1 : 0;
        // This overwrites the coefficients that calcoutputfield left. The step in x is not added
        // here, because the sum above already covers it.
        if (yIsOther) Model(Var("x"), Var("y") + dy, fwd, bwd);
    }

    static inline const OsaCx alpha[2] = {{0.6, 0.8}, {-0.3, 0.1}};
    // Rows are modes and columns are variables. OsaExact and the tests compute their expected
    // values from these same constants, so changing one moves both sides, except for the numbers
    // written out in AdjointInputText.
    static inline const OsaCx A[2][2] = {{{0.5, -0.2}, {0.1, 0.3}}, {{-0.2, 0.4}, {0.25, 0.05}}};
    static inline const OsaCx beta = {0.2, -0.5};
    static inline const OsaCx B[2] = {{0.3, 0.1}, {-0.15, 0.2}};

    std::vector<OsaCx> fwd, bwd;
    std::vector<double> input;
    // Commands are logged in the order they arrive, before they act, so a call that fails is
    // recorded too. The tests clear the log before a run whose calls they count.
    std::vector<std::string> log;
    double difference = 0;
    int otherdeftest = 0, calcdiffs = 0, failAt = -1;
    bool yIsOther = false, noForward = false;
};

// The objective |a1|² + |b1|² of the model and its exact gradient.
void OsaExact(double x, double y, double& F, double g[2])
{
    std::vector<OsaCx> a, b;
    OsaDevice::Model(x, y, a, b);
    // Only the first forward mode and the backward mode count, to match "Mode Power(1,-1->-1)" set
    // in SetUp. At (0, 0) F is 1 + 0.29 = 1.29 and the gradient is (0.30, 0.34).
    F = std::norm(a[0]) + std::norm(b[0]);
    for (int j = 0; j < 2; ++j)
        g[j] = 2 * (std::conj(a[0]) * OsaDevice::A[0][j]).real() + 2 * (std::conj(b[0]) * OsaDevice::B[j]).real();
}

class AnalyticGradients : public ostest::Optimiser {
protected:
    void SetUp() override
    {
        ostest::Optimiser::SetUp();
        zrClassInfo* parents[] = {zrProject::getStaticClassInfo(), nullptr};
        // The device type has to be known before addsubnode asks for it by its block name below.
        manager->getMetaDataTable().AddNode(
            new zrMetaData(&OsaDevice::cinfo, parents, nullptr, nullptr, kOsaDeviceSig, "Device", 0, ""));
        MakeFixtureT();
        Run("app.findnode(\"P\").addsubnode(\"osadevTB\",\"dev\")");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        dev = dynamic_cast<OsaDevice*>(project->FindNode("dev", nullptr, nullptr));
        ASSERT_NE(dev, nullptr);
        for (const char* c : {"opt.params.sourcenode=\"dev\"", "opt.params.setobjfunc(\"Mode Power(1,-1->-1)\")",
                              "opt.params.optmethod=1", "opt.params.precision=1e-6", "opt.params.analyticderivs=1"}) {
            // Commands are checked one at a time, so a refused setting is reported by its own text
            // and not as a later failure of the run.
            Run(c);
            ASSERT_EQ(int(zrerr()), 0) << c << ": " << Err();
        }
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        // Only the start of an entry is compared, so "analderivs_" counts all the adjoint commands
        // together.
        for (const std::string& s : dev->log) n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    OsaDevice* dev = nullptr;
};

}  // namespace

TEST_F(AnalyticGradients, GradientsAreTheModelsAndTheRunEndsAtItsMinimum)
{
    const struct {
        bool yIsOther, maximise;
        // The tolerance is wider where y comes from a perturbed run. A forward difference of this
        // quadratic over 0.0001 is off by half the step times the second derivative 0.325, about
        // 1.6e-5, which 1e-6 would reject.
        double tol;
    } rows[] = {{false, false, 1e-6}, {true, false, 1e-3}, {false, true, 1e-6}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.yIsOther ? "y by a perturbed run" : "both analytic") +
                     (r.maximise ? ", maximising" : ""));
        dev->log.clear();
        dev->yIsOther = r.yIsOther;
        Run(std::string("opt.params.maximise=") + (r.maximise ? "1" : "0"));
        // Maximising a convex objective runs to the box: bound the requests.
        Run(std::string("opt.params.precision=") + (r.maximise ? "1e-2" : "1e-6"));
        Run("opt.deletecachedrun()");
        zrerr().reset();
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        // The variables once, first.
        EXPECT_EQ(Count("analderivs_declarevars"), 1);
        ASSERT_FALSE(dev->log.empty());
        EXPECT_EQ(dev->log[0], "analderivs_declarevars(x,y)");
        const List<OptPointData*>& pts = opt->getPointList();
        ASSERT_GE(pts.size(), 2);
        // Per gradient: one input, one difference per variable.
        EXPECT_EQ(Count("analderivs_setinput"), pts.size());
        // There are two variables, each with a difference of its own, hence twice the number of
        // points.
        EXPECT_EQ(Count("analderivs_calcdiff"), 2 * pts.size());
        for (int i = 1; i <= pts.size(); ++i) {
            const OptPointData& p = *pts[i];
            ASSERT_EQ(p.derivs.size(), 2);
            double F = 0, g[2];
            OsaExact(p.pars[1], p.pars[2], F, g);
            // The value and gradient are expected with their own signs in the maximising row too,
            // not negated.
            EXPECT_NEAR(p.objval, F, 1e-12);
            EXPECT_NEAR(p.derivs[1], g[0], r.tol) << i;
            EXPECT_NEAR(p.derivs[2], g[1], r.tol) << i;
        }
        if (!r.maximise) {
            // The stationary point of the quadratic: Re(AᴴA + BᴴB)·x = −Re(Aᴴα + Bᴴβ)
            // over the rows of a1 and b1.
            double M[2][2], v[2];
            // Setting the gradient in OsaExact to zero gives two linear equations M·(x, y) = v,
            // solved below by Cramer's rule. Here M is (0.39, -0.035; -0.035, 0.1625) and v is
            // (-0.15, -0.17). The determinant 0.06215 is positive, so the minimum is unique, near
            // (-0.4879, -1.1513).
            for (int j = 0; j < 2; ++j) {
                v[j] = -(std::conj(OsaDevice::A[0][j]) * OsaDevice::alpha[0] + std::conj(OsaDevice::B[j]) * OsaDevice::beta)
                            .real();
                for (int k = 0; k < 2; ++k)
                    M[j][k] = (std::conj(OsaDevice::A[0][j]) * OsaDevice::A[0][k] +
                               std::conj(OsaDevice::B[j]) * OsaDevice::B[k])
                                  .real();
            }
            const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
            const double xs = (v[0] * M[1][1] - M[0][1] * v[1]) / det, ys = (M[0][0] * v[1] - M[1][0] * v[0]) / det;
            const OptPointData& last = *pts[pts.size()];
            EXPECT_NEAR(last.pars[1], xs, 1e-4);
            EXPECT_NEAR(last.pars[2], ys, 1e-4);
        }
    }
    Run("opt.params.maximise=0");
}

TEST_F(AnalyticGradients, AdjointInputText)
{
    // Forward only: abs(a1)**2 at a1 = α1 = 0.6 + 0.8i gives the pair
    // (Im a1, Re a1) plus the forward difference's h/2, after one pair of
    // zeros per backward coefficient; a backward mode gets the negative.
    const struct {
        const char* objective;
        // The order is the backward pair, then the two forward pairs. The 5e-8 comes from a
        // forward difference: ((r + h)² - r²) / h is 2r + h, half of which is r + h/2, with h =
        // 1e-7.
        double want[6];
    } rows[] = {
        {"Mode Power(1)", {0, 0, 0.8 + 5e-8, 0.6 + 5e-8, 0, 0}},
        {"Mode Power(-1->-1)", {-(-0.5 + 5e-8), -(0.2 + 5e-8), 0, 0, 0, 0}},
        {"Mode Power(1,2)", {0, 0, 0.8 + 5e-8, 0.6 + 5e-8, 0.1 + 5e-8, -0.3 + 5e-8}},
    };
    Run("opt.params.maxfnevals=1");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.objective);
        dev->log.clear();
        Run(std::string("opt.params.setobjfunc(\"") + r.objective + "\")");
        Run("opt.deletecachedrun()");
        zrerr().reset();
        Run("opt.run()");
        ASSERT_EQ(int(zrerr()), 0) << Err();
        // The first gradient at (0, 0) follows the value's instructions.
        const std::vector<std::string> head(dev->log.begin(), dev->log.begin() + std::min<size_t>(dev->log.size(), 1));
        // The copied head holds at most one entry, so an empty log fails this comparison instead
        // of being read past its end.
        ASSERT_EQ(head, std::vector<std::string>{"analderivs_declarevars(x,y)"});
        ASSERT_EQ(dev->input.size(), 6u);
        size_t first = 0;
        while (first < dev->log.size() && dev->log[first].compare(0, 19, "analderivs_setinput") != 0) ++first;
        ASSERT_LT(first, dev->log.size());
        // Before it: the coefficients of both ends, right end first.
        ASSERT_GE(first, 2u);
        EXPECT_EQ(dev->log[first - 2], "calcoutputfield(3,1)");
        EXPECT_EQ(dev->log[first - 1], "calcoutputfield(3,0)");
        // The input of the first gradient, read back from the log.
        std::vector<double> in;
        // The 20 characters skipped are "analderivs_setinput" and its opening bracket; the closing
        // one is dropped next, leaving numbers and commas.
        std::string t = dev->log[first].substr(20);
        t.pop_back();
        for (size_t s = 0; s <= t.size();) {
            const size_t c = t.find(',', s);
            in.push_back(std::atof(t.substr(s, c == std::string::npos ? std::string::npos : c - s).c_str()));
            // The last number has no comma after it and ends the loop.
            if (c == std::string::npos) break;
            s = c + 1;
        }
        ASSERT_EQ(in.size(), 6u);
        // The tolerance is smaller than the 5e-8 offset, so an input without the h/2 term fails as
        // well.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(in[size_t(k)], r.want[k], 2e-8) << k;
        // Each difference moves one variable and leaves the other's step at 0, x before y as they
        // were declared.
        EXPECT_EQ(dev->log[first + 1], "analderivs_calcdiff(0.0001,0)");
        EXPECT_EQ(dev->log[first + 2], "analderivs_calcdiff(0,0.0001)");
    }
}

TEST_F(AnalyticGradients, RefusalsAndFallbacks)
{
    // A user objective has no adjoint.
    Run("opt.params.setobjfunc(\"f\")");
    Run("opt.run()");
    EXPECT_EQ(Err(), "the objective function is not suitable for the analytic method");
    // A failing difference at the second variable: no point for that
    // gradient, the run stops on the error.
    Run("opt.params.setobjfunc(\"Mode Power(1,-1->-1)\")");
    Run("opt.deletecachedrun()");
    zrerr().reset();
    dev->failAt = 2;
    // Earlier runs may have raised the count, and failAt is compared with the count since this
    // reset.
    dev->calcdiffs = 0;
    Run("opt.run()");
    EXPECT_EQ(Err(), "wrong number of coefficients");
    EXPECT_EQ(opt->getPointList().size(), 0);
    dev->failAt = -1;
    // Without the flag: finite differences, nothing declared.
    dev->log.clear();
    Run("opt.params.analyticderivs=0");
    Run("opt.deletecachedrun()");
    zrerr().reset();
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << Err();
    EXPECT_EQ(Count("analderivs_"), 0);
    // A device without forward coefficients and a backward objective: the
    // input is the backward pair alone.
    Run("opt.params.analyticderivs=1");
    Run("opt.params.setobjfunc(\"Mode Power(-1->-1)\")");
    Run("opt.params.maxfnevals=1");
    Run("opt.deletecachedrun()");
    zrerr().reset();
    dev->noForward = true;
    dev->log.clear();
    Run("opt.run()");
    dev->noForward = false;
    int inputs = 0;
    for (const std::string& s : dev->log)
        if (s.compare(0, 20, "analderivs_setinput(") == 0) {
            ++inputs;
            // One comma means two numbers, which is a single complex pair.
            EXPECT_EQ(std::count(s.begin(), s.end(), ','), 1) << s;
        }
    // Without this check the loop above would pass when no input was sent at all.
    EXPECT_GE(inputs, 1);
    // The outcome of this last run is not asserted, only its input, so any error it left is
    // cleared here.
    zrerr().reset();
}
