// The subscripts of the least-squares solver's real work vector V (one-based),
// shared by the iteration and the step computations.
#ifndef ZRCORE_NUMERICS_NL2SOL_SUBSCRIPTS_H
#define ZRCORE_NUMERICS_NL2SOL_SUBSCRIPTS_H

namespace nl2solV {

enum {
    DGNORM = 1,
    DSTNRM = 2,
    DST0 = 3,
    GTSTEP = 4,
    STPPAR = 5,
    NREDUC = 6,
    PREDUC = 7,
    RADIUS = 8,
    RAD0 = 9,
    F = 10,
    FDIF = 11,
    FLSTGD = 12,
    F0 = 13,
    GTSLST = 14,
    PLSTGD = 15,
    RADFAC = 16,
    RELDX = 17,
    DSTSAV = 18,
    EPSLON = 19,
    PHMNFC = 20,
    PHMXFC = 21,
    DECFAC = 22,
    INCFAC = 23,
    RDFCMN = 24,
    RDFCMX = 25,
    TUNER1 = 26,
    TUNER2 = 27,
    TUNER3 = 28,
    TUNER4 = 29,
    TUNER5 = 30,
    AFCTOL = 31,
    RFCTOL = 32,
    XCTOL = 33,
    XFTOL = 34,
    LMAX0 = 35,
    D0INIT = 37,
    DINIT = 38,
    JTINIT = 39,
    DLTFDC = 40,
    RLIMIT = 42,
    COSMIN = 43,
    DELTA0 = 44,
    FUZZ = 45,
    FXCOV = 46,
    SIZE = 47,
    WSCALE = 48,
    XSAVE = 49,
    HSAVE = 50,
    VSAVE = 78,
    JTOL0 = 86
};

}  // namespace nl2solV

#endif
