// Step-size control of a continuation: a set of real quantities followed
// along a scalar parameter x by small steps.  The stepper proposes the next
// x, predicts the quantities there by linear extrapolation from the last two
// accepted points (written into the caller's variables as starting values),
// judges after the caller's solve whether the path kinked, and grows or
// shrinks the step.
//
// One path: start, gradient_control as needed; then repeatedly
// request_step or demand_step, the caller's solve at the new x,
// check_gradients, step_succeeded or step_failed.
#ifndef ZRCORE_NUMERICS_ZRSTEPPER_H
#define ZRCORE_NUMERICS_ZRSTEPPER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

class Stepper {
public:
    // Per-variable flag bits of gradient_control.
    enum {
        kUseTol1 = 1,      // prediction error against tol1
        kUseTol2 = 2,      // prediction error against tol2
        kUseSlope = 4,     // change of slope against the gradient tolerance
        kUseCurvature = 8  // when the slope test fails, change of curvature
    };

    Stepper();
    virtual ~Stepper();
    Stepper(const Stepper&) = default;
    Stepper& operator=(const Stepper&) = default;

    // Begins a path at x with the n variables *vars[0..n-1] (not owned).
    // 0 when n <= 0 (nothing started), else 1.  A gradient tolerance between
    // 0 and 1.01 is reported; 0 switches the gradient check off.
    int start(double** vars, double x, double maxStep, double default_gradtol, int n);
    // Per-variable arrays (not owned, any may be null); wrong combinations
    // are internal errors.  Without flags every variable has flags 6.
    void gradient_control(double* tol1, double* tol2, double* gradTols, int* flags);

    // x: the target in, the x to try now out; the prediction is written.
    void request_step(double& x);
    // The caller imposes the next x; the prediction is written.
    void demand_step(double& x);
    // After the solve at the tried x: 1 smooth, 0 kinked; *err (when given)
    // receives the largest per-variable error.
    virtual int check_gradients(double* err);
    // Accepts the tried x; err (when given and positive) sets the growth.
    void step_succeeded(double* err);
    // Rejects the tried x and shrinks the step; err is not used.
    void step_failed(double* err);

    int Ntries() const { return ntries; }
    double step_length() const { return xTry - x0; }
    const double* get_gradient_errors() const { return gradErr.data(); }

protected:
    void unalloc();

private:
    void restoreStart();
    void predict();

    int n;
    double** vars;
    double maxStep;
    double default_gradtol;
    double* tol1;
    double* tol2;
    double* gradTols;
    int* flags;

    double x0, x1, x2;
    std::vector<double> y0, y1, y2;
    double xTry;
    std::vector<double> pred;
    double step;
    int stage;
    int ntries;
    std::vector<double> gradErr;
};

ZRCORE_API_END
#endif  // ZRCORE_NUMERICS_ZRSTEPPER_H
