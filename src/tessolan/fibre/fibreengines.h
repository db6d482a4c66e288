// The two fibre engines.  "SMF" solves the fundamental LP01 mode of a
// step-index fibre in the weak-guidance approximation (core radius a, index
// n1, cladding n2) from u J1(u)/J0(u) = w K1(w)/K0(w), u^2 + w^2 = V^2, and
// offers it as two degenerate polarisations with closed-form Bessel fields.
// "GMF" offers the Gaussian beam exp(-(r/sigma)^2) of a Gaussian-profile
// fibre with the propagation constant of a plane wave in the core.
#ifndef TESSOLAN_FIBRE_FIBREENGINES_H
#define TESSOLAN_FIBRE_FIBREENGINES_H

#include "tessolan/engines/wgcalcengine.h"

class FWGuide;
class wgCalcEngineRegistry;

// 1/Z0 of free space, 1/Ohm.
extern const double wgInvZ0;

// Any ring of the fibre thinner than 1e-10 um (the core is not looked at
// for the spline profile).
bool wgFibreHasZeroWidthLayer(const FWGuide& f);

class wgSMFEngine : public wgRCalcEngine {
public:
    static zrClassInfo cinfo_wgSMFEngine;
    static wgCalcEngine* CreateObject(WGuide* guideNode);

    explicit wgSMFEngine(WGuide* guideNode);
    zrClassInfo* getClassInfo() const override;
    ~wgSMFEngine() override;

    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override;
    void SetFromEval(const wgEval& mode, int bcKind) override;
    void StoreInEval(wgEval& mode) override;
    WGuide* GetSolvedGuide() override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    void CalcModeData(wgModeData& data, int& done) override;
    void BuildW(double beta2) override;
    void AmplitudeLine(double x, double y0, double y1, int n, wgFieldLineDataR& line, unsigned codes) override;

    // u J1(u)/J0(u) - w K1(w)/K0(w) with w = sqrt(V^2 - u^2) (kept in
    // wClad); 1 where w^2 <= 0.
    double CharEqn(double u);
    // The LP01 root of polarisation pol (-1 keeps lpPol); errors
    // "Bracketing failure in FWGuide routine\n" (no root),
    // "Overrun in FWGuide routine\n" (no convergence).
    void FindRoot1(int pol);
    double GetBetaSq() const;  // k0^2 n1^2 - u^2/a^2
    double USqFromBetaSq(double beta2);
    // Component code 4 Ex, 8 Hx, 16 Ey, 32 Hy, 64 Ez, 128 Hz.
    double FieldComp(double r, double phi, int code) const;

    int rootFound = 0;
    double coreRadius = 0, nCore = 0, nClad = 0;
    double uCore = 0, vNumber = 0, wClad = 0, relIndexDiff = 0;
    double besselJ0u = 0, besselK0w = 0, powerNorm = 0;
    int lpPol = 1;

private:
    void FillFromU();
};

class wgGMFEngine : public wgRCalcEngine {
public:
    static zrClassInfo cinfo_wgGMFEngine;
    static wgCalcEngine* CreateObject(WGuide* guideNode);

    explicit wgGMFEngine(WGuide* guideNode);
    zrClassInfo* getClassInfo() const override;
    ~wgGMFEngine() override;

    void SetCalcParms(const wgSolverParms& svp, Materbase* db) override;
    void SetFromEval(const wgEval& mode, int bcKind) override;
    void StoreInEval(wgEval& mode) override;
    WGuide* GetSolvedGuide() override;
    void FindModes(const wgZidodParms& zp, wgProgressSink progress, wgModeSink perMode,
                   wgBasisSetContext* ctx) override;
    void CalcModeData(wgModeData& data, int& done) override;
    void BuildW(double beta2) override;
    void AmplitudeLine(double x, double y0, double y1, int n, wgFieldLineDataR& line, unsigned codes) override;

    double GetBetaSq() const;  // (n1 k0)^2
    // exp(-(r/sigma)^2) for Ex/Ey, (n1/Z0) times it for Hy/-Hx, 0 otherwise.
    double FieldComp(double r, int code) const;

    FWGuide* fibre();  // the engine's copy of the fibre, or null
    double nCore = 0;
    int lpPol = 1;

private:
    bool isFibre = false;
};

// The registry rows "GMF" and "SMF", in that order.
void wgRegisterFibreEngines(wgCalcEngineRegistry& reg);

#endif
