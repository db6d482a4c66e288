// The complex continuation where the engine's basis changes with the
// weight: past a weight of 0.3 the engine describes the same field by
// another coefficient vector (as the slab modes of a slice reorder when
// they cross), so the eigenvector of a trial turns away from the
// prediction.  The field profiles decide then: the same field is followed
// to weight 1; a field that really changed is still refused.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tessolan/engines/wgcxscan.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "testguide.h"
#include "zrcore/base/zrerror.h"

namespace wgcxprofile {

using cx = std::complex<double>;
constexpr int kSolver = 0x380 | 8;

class UniformGuide : public TestGuide {
public:
    UniformGuide() : TestGuide(1) {}
    CStensor& GetEpsAt(CStensor& e, double, double, wgGetRixWorkSp&) override
    {
        e = CStensor(cx(2, 0));
        return e;
    }
};

class BasisSwapEngine : public wgCCalcEngine {
public:
    using wgCCalcEngine::wgCCalcEngine;
    // The one mode, at the weight engineAt set: eigenvalue 2 + 0.05 i w,
    // coefficients (1, 0) below w = 0.3 and (0, 1) above.
    wgEval FindRoot(const wgEval&, int, int) override
    {
        wgEval m(true);
        wgSolverParms p;
        GetCalcParms(p);
        m.StampGuide(*guideCopy, materbase);
        m.SetEval(cx(2.0, 0.05 * weight), p);
        Vector<cx> v(2);
        v[1] = Swapped() ? 0.0 : 1.0;
        v[2] = Swapped() ? 1.0 : 0.0;
        m.setEvec(v);
        return m;
    }
    void SetFromEval(const wgEval& m, int) override
    {
        Vector<cx> v;
        m.getEvec(v);
        heldSecond = v.size() == 2 && std::abs(v[2]) > std::abs(v[1]);
    }
    // sin(pi x) sin(pi y) for either vector, unless the field changes with
    // the basis: then the second vector is sin(2 pi x) sin(pi y).
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataC& line, unsigned) override
    {
        const double fx = heldSecond && fieldChanges ? std::sin(2 * M_PI * x) : std::sin(M_PI * x);
        for (int j = 0; j <= nseg; ++j) {
            const double y = y0 + (y1 - y0) * j / nseg;
            line.comp[0][j] = fx * std::sin(M_PI * y);
            line.comp[4][j] = 1.4 * line.comp[0][j];
        }
    }
    bool Swapped() const { return weight > 0.3; }
    double weight = 0;
    bool heldSecond = false, fieldChanges = false;
};

class CxProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        savedEvalType = wgEvalType;
        wgEvalType = 0;
    }
    void TearDown() override
    {
        wgFreeSpareVMPs();
        wgEvalType = savedEvalType;
        zrerr().reset();
    }
    int savedEvalType = 0;
};

TEST_F(CxProfile, TheFieldDecidesWhereTheCoefficientsTurn)
{
    struct Row {
        const char* name;
        bool fieldChanges, followed;
    };
    const Row rows[] = {
        {"same field, new coefficients: followed to weight 1", false, true},
        {"another field: refused, the mode is dropped", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zrerr().reset();
        UniformGuide guide;
        BasisSwapEngine engine(&guide);
        engine.fieldChanges = row.fieldChanges;
        wgSolverParms p;
        p.solvid = kSolver;
        p.lambda = 1.55;
        engine.SetCalcParms(p, nullptr);
        engine.UpdateEngine();
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        wgEval m0;
        m0.StampGuide(*engine.guideCopy, nullptr);
        m0.SetEval(cx(2.0, 0.0), p);
        Vector<cx> v(2);
        v[1] = 1.0;
        v[2] = 0.0;
        m0.setEvec(v);
        std::vector<double> weights;
        wgCxScanEngines engines;
        engines.engineAt = [&](double w, const wgEval&) -> wgCCalcEngine* {
            weights.push_back(w);
            engine.weight = w;
            return &engine;
        };
        const wgEval r = ScanCxPlane(m0, p, engines);
        EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
        if (row.followed) {
            ASSERT_NE(r.solverParms.solvid, 0);
            EXPECT_LT(std::abs(r.revalCx() - cx(2.0, 0.05)), 1e-12);
            ASSERT_FALSE(weights.empty());
            EXPECT_EQ(weights.front(), 1.0);  // accepted at the first trial
        } else {
            EXPECT_EQ(r.solverParms.solvid, 0);
            // It went on trying below the change, never past it.
            bool beyond = false;
            for (size_t k = 1; k < weights.size(); ++k) beyond |= weights[k] > 0.3 && weights[k] < 1;
            EXPECT_TRUE(beyond);
        }
    }
}

}  // namespace wgcxprofile
