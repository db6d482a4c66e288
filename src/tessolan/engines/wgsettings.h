// The application settings that the calculation code reads.  The shell fills
// them at start-up from its own settings record and whenever the user changes
// them; the defaults here are the built-in ones, so that headless programs
// and tests calculate exactly as a fresh installation does.
#ifndef TESSOLAN_ENGINES_WGSETTINGS_H
#define TESSOLAN_ENGINES_WGSETTINGS_H

// "evaltype": non-zero shows eigenvalues as effective indices, 0 as
// propagation constants.
extern int wgEvalType;
// "defaultlambda": the wavelength (µm) new solver parameters start with.
extern double wgDefaultLambda;
// "msglevel" (working copy): 1 to 4, how much the calculations print.
extern int wgMsgLevel;
// "debug" (working copy): bit 0x80 adds evaluation traces.
extern int wgDebugLevel;
// Iteration limit when homing on a root; every caller of FindRoot passes it.
extern int wgRootIterLimit;
// "homer_opt": the manual root finder of the root scanner, 0 the fast
// secant search on W (wgFind2DMode), 1 the stable boxed search
// (wgVfindroot2).
extern int wgHomerOpt;

// Conversions between β², β, n_eff and the user units that "evaltype"
// selects (n_eff when non-zero, β otherwise), for wavelength lambda in µm.
// Each returns its argument unchanged when "evaltype" is 0 or lambda <= 0,
// except wgEvalFromNeff, whose callers pass lambda > 0.
double wgEvalFromBeta2(double beta2, double lambda);
double wgBeta2FromEval(double x, double lambda);
double wgEvalFromBeta(double beta, double lambda);
double wgEvalFromNeff(double neff, double lambda);

#endif
