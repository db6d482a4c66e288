// A test solver "PLANEGAUSS" on a homogeneous 20 x 20 um window of index n:
// its modes are a plane wave (Ex = 1, Hy = n Y0 Ex, beta = 2 pi n / lambda) or
// x- and y-polarised Gaussians exp(-r^2/w0^2) about the window centre, so
// that joint overlaps have closed forms; or an evanescent mode (neff = i n)
// whose flux is reactive, a sum of near-cancelling parts: an x-polarised
// Gaussian of waist w0 with the admittance of a TM wave (Hy = -i n Y0 Ex)
// and a y-polarised one of waist w0/2 with that of a TE wave (Hx = -i n Y0
// Ey), weighted so that the TE part's flux is 1.1 times the TM part's and
// of the other sign.  Its special-complete answer is
// switchable; its own overlaps (method 3) are the closed forms of plane
// waves.  Also: a section that only carries a mode list and propagates its
// modes, for devices of joints between such lists.
#ifndef TESTS_TESSOLAN_PROPAGATION_PLANEGAUSSENGINE_H
#define TESTS_TESSOLAN_PROPAGATION_PLANEGAUSSENGINE_H

#include <cmath>
#include <memory>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrtensor.h"

namespace pgtest {

constexpr int kPlaneGaussId = 0x383;
enum { PG_PLANE = 0, PG_GAUSS_X = 1, PG_GAUSS_Y = 2, PG_REACTIVE = 3 };

// Whether the solver offers its own overlaps; counts of their use.
inline bool& SpecialAllowed()
{
    static bool on = false;
    return on;
}
inline int& SpecialOverlapCalls()
{
    static int n = 0;
    return n;
}

class PGGuide : public WGuide {
public:
    static zrClassInfo cinfo_PGGuide;
    static ZRObject* Create() { return new PGGuide(1.0); }
    explicit PGGuide(double index, bool iso = true) : n(index), isotropic(iso)
    {
        kind = 1;
        BindEVlist(nullptr);
    }
    zrClassInfo* getClassInfo() const override { return &cinfo_PGGuide; }
    bool ReadTB(TextBlock&, ZRString&) override { return false; }
    void WriteTB(TextBlock&, const char*) override {}
    void SetToWeighted(const WGuide&, const WGuide&, const WeightType&, bool) override {}
    CStensor& GetEpsAt(CStensor& eps, double, double, wgGetRixWorkSp&) override
    {
        eps = CStensor(std::complex<double>(n * n, 0));
        return eps;
    }
    void GetRegionAt(wgRegion&, double, double, wgGetRixWorkSp&) override {}
    bool IsLossless() override { return true; }
    bool IsIsotropic() override { return isotropic; }
    void GetSize(double& w, double& h) override { w = h = 20; }
    void Prepare(double l, Materbase*) override { preparedLambda = l; }
    CheckSum GetCheckSum(int mode, Materbase*) override
    {
        CheckSum s;
        s.Append(mode);
        s.Append(n);
        s.Append(isotropic);
        return s;
    }
    void FreeWorkSpace(wgGetRixWorkSp&) override {}
    wgEVlistImpl* List() const { return static_cast<wgEVlistImpl*>(getEVlist()); }

    double n;
    bool isotropic;
    double preparedLambda = 0;

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override
    {
        WGuide::OnCopy(source, list);
        const PGGuide& s = static_cast<const PGGuide&>(source);
        n = s.n;
        isotropic = s.isotropic;
    }
};
inline zrClassInfo PGGuide::cinfo_PGGuide("PGGuide", &WGuide::cinfo_WGuide, nullptr, PGGuide::Create);

class PlaneGaussEngine : public wgRCalcEngine {
public:
    explicit PlaneGaussEngine(WGuide* g) : wgRCalcEngine(g) {}
    double Index() const { return guideCopy ? static_cast<PGGuide*>(guideCopy.get())->n : 1.0; }
    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override
    {
        wgRCalcEngine::SetCalcParms(svp, db);
        k0 = 2 * M_PI / origsvp.lambda.GetValue();
        dimension = 0;
    }
    // A mode of the guide: kind and waist in the eigenvector.
    wgEval Make(int modeKind, double w0)
    {
        wgEval m(true);
        wgSolverParms p;
        GetCalcParms(p);
        m.StampGuide(*guideCopy, materbase);
        m.SetEval(modeKind == PG_REACTIVE ? -Index() * Index() : Index() * Index(), p);
        Vector<double> v(2);
        v[1] = modeKind;
        v[2] = w0;
        m.setEvec(v);
        return m;
    }
    void SetFromEval(const wgEval& m, int) override
    {
        Vector<double> v;
        m.getEvec(v);
        heldKind = int(v[1]);
        heldW0 = v[2];
    }
    int AreEqual(const wgEval& a, const wgEval& b) override
    {
        Vector<double> va, vb;
        a.getEvec(va);
        b.getEvec(vb);
        return va[1] == vb[1] && va[2] == vb[2] ? 1 : 0;
    }
    void AmplitudeLine(double x, double y0, double y1, int nseg, wgFieldLineDataR& line, unsigned) override
    {
        // H = n Y0 z x E, Y0 the admittance of free space in the field
        // units of every engine.
        const double idx = Index() * std::sqrt(7.045938793062373e-6);
        for (int i = 0; i <= nseg; ++i) {
            const double y = y0 + (y1 - y0) * i / nseg;
            const double r2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
            const double g = heldKind == PG_PLANE ? 1.0 : std::exp(-r2 / (heldW0 * heldW0));
            for (int c = 0; c < 6; ++c) {
                line.comp[c][i] = 0;
                line.imag[c] = heldKind == PG_REACTIVE && (c == 3 || c == 4);
            }
            if (heldKind == PG_REACTIVE) {
                // Flux i n Y0 (4.4 int g2^2 - int g^2) = 0.1 i n Y0 int g^2.
                const double g2 = std::exp(-4 * r2 / (heldW0 * heldW0)), s = std::sqrt(4.4);
                line.comp[0][i] = g;
                line.comp[4][i] = -idx * g;
                line.comp[1][i] = s * g2;
                line.comp[3][i] = -idx * s * g2;
            } else if (heldKind == PG_GAUSS_Y) {
                line.comp[1][i] = g;
                line.comp[3][i] = -idx * g;
            } else {
                line.comp[0][i] = g;
                line.comp[4][i] = idx * g;
            }
        }
    }
    bool getNormFact(cx&) override { return false; }
    // Plane waves only: with normalised fields the E-H overlap of index n1
    // with n2 is sqrt(n2 / n1).
    bool CalcOverlaps(wgCalcEngine* other, const Array1d<wgEval*>& mine, const Array1d<wgEval*>& theirs,
                      Matrix<cx>& O1, Matrix<cx>& O2, Matrix<cx>& O3, Matrix<cx>& O4, Matrix<cx>& O5, Matrix<cx>& O6,
                      double, double, double, double) override
    {
        ++SpecialOverlapCalls();
        const double n1 = Index();
        const double n2 = other ? static_cast<PlaneGaussEngine*>(other)->Index() : n1;
        const double A = std::sqrt(n2 / n1), B = std::sqrt(n1 / n2);
        for (int j = 1; j <= theirs.get_ubd(); ++j)
            for (int i = 1; i <= mine.get_ubd(); ++i) {
                O1(j, i) = -B;
                O2(j, i) = A;
                O3(j, i) = -B;
                O4(j, i) = -A;
                O5(i, j) = A;
                O6(i, j) = -B;
            }
        return !zrerr();
    }

    int heldKind = PG_PLANE;
    double heldW0 = 2;
};

inline wgCalcEngine* MakePlaneGauss(WGuide* g) { return new PlaneGaussEngine(g); }

inline bool PGSpecialOK(const wgSolverParms&, const wgSolverParms&, double, double, double, double)
{
    return SpecialAllowed();
}

// Registers the solver once (with the program's engines and the list
// factory).  The program's engines come first: the standard table registers
// only once, so registering it here without the solvers would leave the
// later suites of the same program without their real engines.
inline void RegisterPlaneGauss()
{
    // Project fixtures take the list factory away when they close.
    wgInstallEVlistFactory();
    static bool done = false;
    if (done) return;
    done = true;
    tsRegisterCalcEngines(nullptr);
    wgSolverOps ops = wgNullSolverOps();
    ops.specialCompleteOK = PGSpecialOK;
    const int kinds[] = {1, 0};
    wgCalcEngineRegistry::Instance().Register(&wgRCalcEngine::cinfo_wgRCalcEngine, MakePlaneGauss, ops, true,
                                              kPlaneGaussId, 0, "PLANEGAUSS", "Plane wave and Gaussian test solver",
                                              kinds, nullptr, false, false, false);
}

struct PGMode {
    int kind;
    double w0;
};

// A guide of index n whose list holds the given modes with profiles of
// nx x nx intervals at wavelength lambda.
inline std::unique_ptr<PGGuide> MakeGuide(double n, const std::vector<PGMode>& modes, int nx = 20,
                                          double lambda = 1.0, bool isotropic = true)
{
    RegisterPlaneGauss();
    wgEvalType = 1;
    std::unique_ptr<PGGuide> g(new PGGuide(n, isotropic));
    wgEVlistImpl* l = g->List();
    l->svp.solvid = kPlaneGaussId;
    l->svp.lambda = lambda;
    l->mlp.nx = nx;
    l->mlp.ny = nx;
    l->mlp.autorun = false;
    {
        wgCalcEngineHandle h(l);
        PlaneGaussEngine* e = static_cast<PlaneGaussEngine*>(h.GetEngine(kPlaneGaussId));
        if (zrerr()) return g;
        zrAutoLock hold(e->lock);
        e->SetCalcParms(l->GetSolverParms(), nullptr);
        e->UpdateEngine();
        for (const PGMode& m : modes) {
            wgEval ev = e->Make(m.kind, m.w0);
            l->AddEval(ev, true, true);
        }
    }
    l->profiles.Update(nullptr);
    return g;
}

// A section that only carries a guide's mode list at both ends (and its
// region lists) and propagates its modes over its length.
class ListSection : public SVsection {
public:
    static ZRObject* Make() { return new ListSection; }
    static inline zrClassInfo cinfo{"PGListSection", &SVsection::cinfo_SVsection, nullptr, &ListSection::Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }

    class Evaluator : public Updatable {
    public:
        explicit Evaluator(ListSection* s) : owner(s) {}
        ListSection* owner;

    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            if (CheckSum* c = getEvtCsum(event)) {
                c->Append(owner->length);
                if (owner->guide) c->Append(owner->guide->n);
            }
            if (owner->guide) event.DeclareChild(&owner->guide->List()->profiles);
        }
        void OnEvaluate() override
        {
            if (zrerr() || !owner->guide) return;
            wgEVlistImpl* l = owner->guide->List();
            const int n = l->nActiveEVs();
            Vector<std::complex<double>> betas(n);
            for (int i = 1; i <= n; ++i) betas[i] = l->getActiveEV(i)->GetBetaWithLoss();
            owner->smat.SetPropagation(betas, owner->length, -1);
        }
    };

    ListSection() = default;
    ListSection(PGGuide* g, double L) : guide(g), length(L) {}

    bool ReadTB(TextBlock&) override { return false; }
    bool WriteTB(TextBlock&, zrProjectNode*) override { return false; }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return length; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }
    zrRefPtr<WGuide> GetWG(double) override { return zrRefPtr<WGuide>(); }
    wgEVlistImpl* getLhsEVlist() override { return guide ? guide->List() : nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return guide ? guide->List() : nullptr; }
    wgZidodParms* getLhsMLP() override { return guide ? &guide->List()->mlp : nullptr; }
    wgZidodParms* getRhsMLP() override { return getLhsMLP(); }
    const wgSolverParms* getLhsSVP() override { return guide ? &guide->List()->GetSolverParms() : nullptr; }
    const wgSolverParms* getRhsSVP() override { return getLhsSVP(); }
    RTregionList* getLhsRTregList() override { return &lhsRegions; }
    RTregionList* getRhsRTregList() override { return &rhsRegions; }
    void getLhsSize(double& w, double& h) override { w = h = 20; }
    void getRhsSize(double& w, double& h) override { w = h = 20; }

    PGGuide* guide = nullptr;  // not owned
    double length = 0;
    RTregionList lhsRegions, rhsRegions;
    Evaluator evaluator{this};
};

}  // namespace pgtest

#endif
