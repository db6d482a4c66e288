/*
 * Chooses step sizes for following a set of variables along x, growing them while the path is
 * smooth and cutting them after a failure. After start, each round calls request_step or
 * demand_step, which write starting values straight into the caller's variables; the caller
 * updates these, may ask check_gradients for a verdict, and reports step_succeeded or step_failed.
 * The last accepted points are y0, y1, y2 at x0, x1, x2, newest first, and stage, which begins at
 * 1, tells how many of them are real.
 */
#include "zrcore/numerics/zrstepper.h"

#include <algorithm>
#include <cmath>

#include "zrcore/base/zrerror.h"

Stepper::Stepper()
    : n(0),
      vars(nullptr),
      maxStep(0.0),
      default_gradtol(0.0),
      tol1(nullptr),
      tol2(nullptr),
      gradTols(nullptr),
      flags(nullptr),
      x0(0.0),
      x1(0.0),
      x2(0.0),
      xTry(0.0),
      step(0.0),
      stage(0),
      ntries(0)
{}

Stepper::~Stepper() { unalloc(); }

void Stepper::unalloc()
{
    y0.clear();
    y1.clear();
    y2.clear();
    pred.clear();
    gradErr.clear();
    n = 0;
}

int Stepper::start(double** v, double x, double maxS, double gradtol, int nn)
{
    unalloc();
    // Settings from gradient_control are dropped here, so that call must follow start. The
    // pointers in v are kept, so the variables must outlive the stepping.
    tol1 = tol2 = gradTols = nullptr;
    flags = nullptr;
    if (nn <= 0) return 0;
    n = nn;
    vars = v;
    const size_t len = static_cast<size_t>(nn);
    pred.assign(len, 0.0);
    y0.assign(len, 0.0);
    y1.assign(len, 0.0);
    y2.assign(len, 0.0);
    gradErr.assign(len, 0.0);
    for (int i = 0; i < n; ++i) y0[i] = pred[i] = *vars[i];
    x0 = x1 = x2 = xTry = x;
    ntries = 0;
    stage = 1;
    maxStep = std::fabs(maxS);
    default_gradtol = std::fabs(gradtol);
    step = maxStep / 20.0;
    // check_gradients divides by 1 - 1 / C, which vanishes at C = 1. Zero is allowed because it
    // switches the check off.
    if (default_gradtol != 0.0 && default_gradtol < 1.01) zrerr().set("%s", "Stepper:default_gradtol was too small");
    return 1;
}

void Stepper::gradient_control(double* t1, double* t2, double* gt, int* fl)
{
    tol1 = t1;
    tol2 = t2;
    gradTols = gt;
    flags = fl;
    if (!flags) return;
    for (int i = 0; i < n; ++i) {
        const int f = flags[i];
        if ((f & kUseTol1) && (!tol1 || tol1[i] < 0.0)) {
            ZRCODEERROR("Stepper::gradient_control: flag 1 needs tol1 >= 0");
            return;
        }
        if ((f & kUseTol2) && (!tol2 || !(tol2[i] > 0.0))) {
            ZRCODEERROR("Stepper::gradient_control: flag 2 needs tol2 > 0");
            return;
        }
        if ((f & (kUseSlope | kUseCurvature)) && gradTols && !(gradTols[i] > 1.01)) {
            ZRCODEERROR("Stepper::gradient_control: flags 4 and 8 need gradTols > 1.01");
            return;
        }
    }
}

void Stepper::restoreStart()
{
    for (int i = 0; i < n; ++i) *vars[i] = y0[i];
}

// Straight line through the two last accepted points, at xTry.
void Stepper::predict()
{
    // Stage 2 and above imply x0 != x1, because step_succeeded advances the stage only after a
    // real move.
    if (x0 == x1) {
        zrerr().set("%s", "Code error in Stepper");
        return;
    }
    for (int i = 0; i < n; ++i) {
        pred[i] = ((xTry - x1) * y0[i] - (xTry - x0) * y1[i]) / (x0 - x1);
        *vars[i] = pred[i];
    }
}

void Stepper::request_step(double& x)
{
    if (n <= 0) return;
    if (stage == 1) {
        restoreStart();
        // The first steps go towards the target, whichever side it lies.
        if (x0 > x)
            step = -std::fabs(step);
        else if (x0 < x)
            step = std::fabs(step);
        if (x != x0) {
            if (std::fabs(step) > std::fabs(x - x0)) step = x - x0;
            x = x0 + step;
        }
        xTry = x;
    } else {
        const double s = std::fabs(step);
        const double dist = x - x0;
        double inc = 0.0;
        int d = 1;
        // Splits the way to the target into the fewest equal parts that fit the step, with 1%
        // slack: distance 1 and step 0.3 give d = 4 and a move of 0.25. If 99 parts are too few, a
        // plain step is taken.
        for (; d < 100; ++d)
            if (std::fabs(dist / d) <= 1.01 * s) break;
        if (d < 100)
            inc = dist / d;
        else
            inc = dist < 0.0 ? -s : s;
        x = x0 + inc;
        xTry = x;
        predict();
    }
    ++ntries;
}

void Stepper::demand_step(double& x)
{
    if (n <= 0) return;
    if (stage == 1) restoreStart();
    // The demanded distance is taken as it is, without the maxStep limit, and becomes the base for
    // the next change of step.
    step = x - x0;
    xTry = x;
    if (stage > 1) predict();
    ++ntries;
}

int Stepper::check_gradients(double* err)
{
    if (default_gradtol == 0.0) return 1;
    double worst = 0.0;
    for (int i = 0; i < n; ++i) gradErr[i] = 0.0;
    if (stage >= 3 && xTry != x0 && x0 != x1 && x1 != x2) {
        // Slopes are magnitudes per unit |x|, so that paths towards smaller
        // x are judged like paths towards larger x.
        const double h0 = std::fabs(xTry - x0), h1 = std::fabs(x0 - x1), h2 = std::fabs(x1 - x2);
        const double h01 = std::fabs(xTry - x1), h12 = std::fabs(x0 - x2);
        for (int i = 0; i < n; ++i) {
            const int f = flags ? flags[i] : (kUseTol2 | kUseSlope);
            if (f == 0) continue;
            const double v = *vars[i];
            // 1e10 stands for a test not in use, so the minimum below ignores it.
            const double g = ((f & kUseTol1) && tol1) ? std::fabs(v - pred[i]) / tol1[i] : 1e10;
            const double t = ((f & kUseTol2) && tol2) ? std::fabs(v - pred[i]) / tol2[i] : 1e10;
            const double B = std::fabs(y0[i] - y1[i]) / h1;
            const double u = std::fabs(v - y0[i]) / h0;
            const double C = gradTols ? gradTols[i] : default_gradtol;
            double F = 1.0;
            const double bu = std::max(B, u);
            // Scaled so that slopes differing by the factor C give exactly 1. With C = 2, slopes 2
            // and 3 give 0.67 and slopes 1 and 3 give 1.33.
            if (bu != 0.0 && (f & kUseSlope)) F = (1.0 - std::min(B, u) / bu) / (1.0 - 1.0 / C);
            if (F > 1.0) {
                const double k1 = std::fabs(u - B) / h01;
                const double k0 = std::fabs(std::fabs(y0[i] - y1[i]) / h1 - std::fabs(y1[i] - y2[i]) / h2) / h12;
                const double kk = std::max(k0, k1);
                if (kk != 0.0 && (f & kUseCurvature)) {
                    const double G = (1.0 - std::min(k0, k1) / kk) / (1.0 - 1.0 / C);
                    F = std::min(F, G);
                }
            }
            // Taking the smallest lets one good test excuse the others: a value close to its
            // prediction passes despite a sharp change of slope.
            gradErr[i] = std::min(F, std::min(t, g));
            worst = std::max(worst, gradErr[i]);
        }
    }
    if (err) *err = worst;
    return worst > 1.0 ? 0 : 1;
}

void Stepper::step_succeeded(double* err)
{
    if (n <= 0) return;
    // Accepting the same x again only refreshes y0; shifting the history would make x0 equal x1
    // and break predict.
    if (xTry != x0) {
        // An error of 0.1 gives 0.2^-0.33, about 1.7; 0.5 keeps the step and 1 shrinks it to about
        // 0.8.
        double c;
        if (stage == 1)
            c = 5.0;
        else if (err && *err > 0.0)
            c = std::min(4.0, std::pow(std::max(0.01, 2.0 * *err), -0.33));
        else
            c = 1.2;
        step *= c;
        if (std::fabs(step) > maxStep) step = step < 0.0 ? -maxStep : maxStep;
        y2 = y1;
        y1 = y0;
        x2 = x1;
        x1 = x0;
        ++stage;
    }
    for (int i = 0; i < n; ++i) y0[i] = *vars[i];
    ntries = 0;
    x0 = xTry;
}

void Stepper::step_failed(double*)
{
    if (xTry == x0) return;
    // Later stages halve the distance really tried, which can be shorter than step: with step 1
    // and the target 0.3 away, halving step would try 0.3 again.
    if (stage == 1)
        step *= 0.5;
    else
        step = (xTry - x0) / 2.0;
}
