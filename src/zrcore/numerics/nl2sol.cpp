// Drivers, defaults, parameter checks, reports and machine constants of the
// least-squares solver.  One-based arrays; all output through lprintf.
#include "zrcore/numerics/nl2sol.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

// ---------------------------------------------------------------------------
// Machine constants (IEEE double precision).

int IMDCON(int k)
{
    // The table maps each index to itself, so the constants used as defaults can be replaced here
    // alone; DFAULT takes entry 1 as the output setting IV[21].
    static const int mdcon[] = {0, 1, 2, 3, 4};
    if (k < 0 || k > 4) return 0;
    return mdcon[k];
}

// Codes 1 to 6 select a constant, and a code outside that range gives the same value as code 1.
// The square roots are computed once, on first use.
double RMDCON(int k)
{
    static const double eta = 1.7e-308;
    static const double big = 1.7e308;
    static const double machep = 2.22044604925e-16;
    switch (k) {
        case 1:
            return eta;
        case 2: {
            // The factor 1.001 keeps the square of the root, about 1.3e-154, from rounding to
            // below eta; the 0.999 in code 5 likewise keeps the square from exceeding big.
            static const double v = std::sqrt(1.001 * eta);
            return v;
        }
        case 3:
            return machep;
        case 4: {
            static const double v = std::sqrt(0.999 * machep);
            return v;
        }
        case 5: {
            static const double v = std::sqrt(0.999 * big);
            return v;
        }
        case 6:
            return big;
        default:
            return eta;
    }
}

void IVVSET(int* IV, double* V)
{
    (void)V;
    // Turns output on: print_on accepts the values 1 to 3.
    IV[21] = 1;
}

// ---------------------------------------------------------------------------
// Defaults.

void DFAULT(int* IV, double* V)
{
    const double machep = RMDCON(3);
    // 12 marks a new problem whose defaults are already set; NL2SOL, NL2SNO and PARCHK all branch
    // on it.
    IV[1] = 12;
    IV[14] = 1;
    IV[15] = 1;
    IV[16] = 1;
    IV[17] = 200;
    IV[18] = 150;
    IV[19] = 1;
    IV[20] = 1;
    IV[21] = IMDCON(1);
    IV[22] = 1;
    IV[23] = 1;
    IV[24] = 1;
    IV[25] = 0;

    // V[19] to V[45] are the tunable values. PARCHK reads them in this order against kVarNames and
    // Bounds, so a value added or moved here must be moved there too.
    V[19] = 0.1;
    V[20] = -0.1;
    V[21] = 0.1;
    V[22] = 0.5;
    V[23] = 2.0;
    V[24] = 0.1;
    V[25] = 4.0;
    V[26] = 0.1;
    V[27] = 1.0e-4;
    V[28] = 0.75;
    V[29] = 0.5;
    V[30] = 0.75;
    V[31] = 1.0e-20;
    if (machep > 1.0e-10) V[31] = machep * machep;
    // The cube root of machep is about 6.1e-6 and its square about 3.7e-11, so the floor of 1e-10
    // wins with the present machep.
    V[32] = std::fmax(1.0e-10, std::pow(std::cbrt(machep), 2.0));
    V[33] = RMDCON(4);
    V[34] = 100.0 * machep;
    V[35] = 100.0;
    V[36] = RMDCON(4);
    V[37] = 1.0;
    // 0 leaves the scale vector D to other settings; NL2SNO fills D from this value only when it
    // is positive.
    V[38] = 0.0;
    // A positive value lets PARCHK skip the JTOL entries of a new problem; with 0 they must
    // already stand in V from V[87] on.
    V[39] = 1.0e-6;
    V[40] = std::cbrt(machep);
    V[41] = 0.6;
    V[42] = RMDCON(5);
    V[43] = std::fmax(1.0e-6, 100.0 * machep);
    V[44] = RMDCON(4);
    V[45] = 1.5;
}

// ---------------------------------------------------------------------------
// Parameter checks.

namespace {

// Entry k - 19 is the printed name of V[k], so entry 20, JTINIT, belongs to V[39].
const char* const kVarNames[27] = {"EPSLON..", "PHMNFC..", "PHMXFC..", "DECFAC..", "INCFAC..", "RDFCMN..", "RDFCMX..",
                                   "TUNER1..", "TUNER2..", "TUNER3..", "TUNER4..", "TUNER5..", "AFCTOL..", "RFCTOL..",
                                   "XCTOL...", "XFTOL...", "LMAX0...", "DLTFDJ..", "D0INIT..", "DINIT...", "JTINIT..",
                                   "DLTFDC..", "DFAC....", "RLIMIT..", "COSMIN..", "DELTA0..", "FUZZ...."};

// Inclusive limits for V[19] to V[45], stored under index k - 19 like kVarNames.
struct Bounds {
    double lo[27];
    double hi[27];
};

// The fixed entries are constants; those depending on ETA, MACHEP and BIG
// are filled in on first use.
const Bounds& bounds()
{
    static const Bounds b = [] {
        const double eta = RMDCON(1), machep = RMDCON(3), big = RMDCON(6);
        Bounds t{{0.001, -0.99, 0.001, 0.01,   1.2, 0.01,  1.2, 0.0,    0.0, 0.001,  -1.0,   machep, eta, machep,
                  0.0,   0.0,   eta,   machep, 0.0, -10.0, 0.0, machep, 0.0, 1.0e10, machep, machep, 1.01},
                 {0.9, -0.001, 10.0, 0.8, 100.0, 0.8, 100.0, 0.5, 0.5, 1.0,       1.0, big, big,  0.1,
                  1.0, 1.0,    big,  1.0, big,   big, big,   1.0, 1.0, RMDCON(5), 1.0, 1.0, 100.0}};
        return t;
    }();
    return b;
}

// Values of IV[21] outside 1 to 3 silence both PARCHK and ITSMRY.
inline bool print_on(const int* IV) { return IV[21] >= 1 && IV[21] <= 3; }

}  // namespace

// Checks the settings before iterating. IV[1] stays as it is when they pass and otherwise becomes
// an error code: 16 or 17 for dimensions, 50 for a bad IV[1], 18 for IV[25], or the index of the
// offending V entry.
void PARCHK(int* IV, int N, int NN, int P, double* V)
{
    // DFAULT sets IV[1] to 12, so a zero start goes on as a new problem. It has to run before the
    // output setting is read in the next line.
    if (IV[1] == 0) DFAULT(IV, V);
    const bool pr = print_on(IV);
    const bool newprob = IV[1] == 12;
    if (newprob) {
        if (!(NN >= N && N >= P && P >= 1)) {
            IV[1] = 16;
            if (pr) lprintf("///// BAD NN, N, OR P... NN =%5d N =%5d, P =%5d\n", NN, N, P);
            return;
        }
        int pu = IV[21];
        // Writing the defaults through shifted pointers puts a reference copy of V[19..45] in
        // V[51..77], against which changed values are found below. The same call stores 12 in
        // IV[21], which is why the output setting is saved and put back around it.
        DFAULT(IV + 20, V + 32);
        IV[21] = pu;
        // IV[36] is the shifted copy of the default for IV[16], so IV[29] starts as the reference
        // value for DTYPE.
        IV[29] = IV[36];
        // The dimensions are remembered because a continued run must use the same ones: the
        // positions of the arrays inside V depend on N and P.
        IV[45] = N;
        IV[46] = NN;
        IV[47] = P;
    } else {
        if (N != IV[45] || NN != IV[46] || P != IV[47]) {
            IV[1] = 17;
            if (pr)
                lprintf("///// (NN,N,P) CHANGED FROM (%5d,%5d,%3d,) TO (%5d,,%5d,%3d).\n", IV[46], IV[45], IV[47], NN,
                        N, P);
            return;
        }
        if (IV[1] < 1 || IV[1] > 11) {
            // The message comes before the assignment so that it shows the rejected value and not
            // 50.
            if (pr) lprintf("/////  IV[1] =%5d SHOULD BE BETWEEN 0 AND 12.\n", IV[1]);
            IV[1] = 50;
            return;
        }
    }

    const Bounds& b = bounds();
    int e = 0;
    if (IV[25] < 0 || IV[25] > 2) {
        if (pr) lprintf("/////  INITS... IV[25] =%4d SHOULD BE BETWEEN 0 AND 2.\n", IV[25]);
        e = 18;
    }
    // Each value out of range is reported, but e keeps only the last one: with V[19] and V[32]
    // both bad, IV[1] ends as 32.
    for (int k = 19; k <= 45; ++k) {
        double vk = V[k];
        double lo = b.lo[k - 19], hi = b.hi[k - 19];
        // NaN fails both comparisons, hence the separate test. The limits themselves are allowed,
        // which matters for V[42], whose default equals its upper limit.
        if (vk < lo || vk > hi || std::isnan(vk)) {
            e = k;
            if (pr)
                lprintf("/////  ,%s.. V(%2d) =%11.3e SHOULD, BE BETWEEN%11.3le AND%11.3e\n", kVarNames[k - 19], k, vk,
                        lo, hi);
        }
    }
    // JTOL occupies V[87] to V[86 + P]. The negated comparison below rejects NaN as well as zero
    // and negative entries.
    if (!(newprob && V[39] > 0.0)) {
        for (int k = 87; k <= 86 + P; ++k) {
            if (!(V[k] > 0.0)) {
                e = k;
                if (pr) lprintf("///// JTOL(%3d) = V(%3d) =%11.3e SHOULD BE POSITIVE.\n", k - 86, k, V[k]);
            }
        }
    }
    if (e != 0) {
        IV[1] = e;
        return;
    }
    // Leaving here also skips the update of the reference copies, so changes made while output is
    // off are still listed by a later call that prints.
    if (!pr || IV[20] == 0) return;

    bool headed = false;
    const char* heading = newprob ? "NONDEFAULT VALUES....\n" : "---CHANGED VALUES....\n";
    // Prints the heading ahead of the first difference only, so a run without changes prints none.
    auto head = [&]() {
        if (!headed) {
            lprintf("%s", heading);
            headed = true;
        }
    };
    if (newprob && IV[25] != 0) {
        lprintf("NONDEFAULT VALUES....\n INITS..... IV[25] =%3d\n", IV[25]);
        headed = true;
    }
    if (IV[29] != IV[16]) {
        head();
        lprintf("DTYPE..... IV[16] =%3d\n", IV[16]);
    }
    for (int k = 19; k <= 45; ++k) {
        if (V[k] != V[k + 32]) {
            head();
            lprintf("%s V(%2d) =%15.7e\n", kVarNames[k - 19], k, V[k]);
        }
    }
    // The values just reported become the new reference, so the next call lists only what has
    // changed since.
    IV[29] = IV[16];
    for (int k = 19; k <= 45; ++k) V[k + 32] = V[k];
    if (newprob) {
        if (V[39] <= 0.0) {
            lprintf("[INITIAL] JTOL ARRAY...\n");
            for (int i = 1; i <= P; ++i) lprintf(" %12.3e", V[86 + i]);
            lprintf("\n");
        }
        // The D0 entries follow directly after JTOL: for P = 3, JTOL is V[87..89] and D0 is
        // V[90..92].
        if (V[37] <= 0.0) {
            lprintf("\n[INITIAL] D0 ARRAY...\n");
            for (int i = 1; i <= P; ++i) lprintf("%12.3e", V[86 + P + i]);
        }
    }
}

// ---------------------------------------------------------------------------
// Reports.

void ITSMRY(double* D, int* IV, int P, double* V, double* X)
{
    // Reports according to the state in IV[1]: 2 gives an iteration line, 3 to 11 the closing
    // report, 12 the starting point, and 13 to 15 a failure. It also updates the counters IV[39]
    // and IV[48], but only when output is on.
    if (!print_on(IV)) return;
    static const char* const model1[6] = {"  ", "  ", "  ", "  ", " G", " S"};
    static const char* const model2[6] = {" G  ", " S  ", "G-S ", "S-G ", "-S-G", "-G-S"};
    const int c = IV[1];
    if (c < 2 || c > 15) {
        lprintf("***** IV[1] =,%5d *****\n", c);
        return;
    }
    // Evaluations spent on the covariance are taken out of the count shown per iteration.
    const int nf = IV[6] - std::abs(IV[40]);
    double reldf = 0.0, preldf = 0.0, nreldf = 0.0;
    // The three ratios stay 0 when V[13] is not positive, which avoids a division by zero.
    if (V[13] > 0.0) {
        reldf = V[11] / V[13];
        preldf = V[7] / V[13];
        nreldf = V[6] / V[13];
    }
    bool lineok = true;
    // |IV[19]| is the number of iterations per printed line, and a negative sign selects the short
    // form. With IV[19] = 3, two calls with state 2 only raise IV[48] and the third prints and
    // resets it. States 10 and 11 print a line only if iterations have gone by since the last one.
    if (IV[19] != 0 && c < 12 && (c < 10 || IV[48] != 0)) {
        if (c <= 2) {
            IV[48] += 1;
            if (IV[48] < std::abs(IV[19])) lineok = false;
        }
        if (lineok) {
            IV[48] = 0;
            if (IV[19] < 0) {
                // IV[39] = 1 means other output has come between, so the column heading is due
                // again.
                if (IV[39] == 1) lprintf(" IT  NF      F        RELDF      PRELDF     RELDX\n");
                IV[39] = 0;
                lprintf(" %3d %3d %10.3e %10.3e %10.3e %10.3e\n", IV[31], nf, V[10], reldf, preldf, V[17]);
            } else {
                if (IV[39] == 1)
                    lprintf(
                        " IT  NF      F        RELDF      PRELDF     RELDX    MODEL    STPPAR      "
                        "SIZE      D*STEP     NPRELDF\n");
                IV[39] = 0;
                int m = IV[57];
                // Keeps the table lookup in range. The two tables join into one text: code 5 gives
                // \" G\" and \"-S-G\".
                if (m < 1 || m > 6) m = 1;
                lprintf(" %3d %3d %10.3e %10.3e %10.3e %10.3e %2s%4s %10.3e %10.3e %10.3e %10.3e\n", IV[31], nf, V[10],
                        reldf, preldf, V[17], model1[m - 1], model2[m - 1], V[5], V[47], V[2], nreldf);
            }
        }
    }
    bool stats = false, solution = false;
    switch (c) {
        case 2:
            return;
        case 3:
            lprintf("***** X-CONVERGENCE *****\n");
            stats = true;
            break;
        case 4:
            lprintf("***** RELATIVE FUNCTION CONVERGENCE *****\n");
            stats = true;
            break;
        case 5:
            lprintf("***** X- AND RELATIVE FUNCTION CONVERGENCE *****\n");
            stats = true;
            break;
        case 6:
            lprintf("***** ABSOLUTE FUNCTION CONVERGENCE *****\n");
            stats = true;
            break;
        case 7:
            lprintf("***** SINGULAR CONVERGENCE *****\n");
            stats = true;
            break;
        case 8:
            lprintf("***** FALSE CONVERGENCE *****\n");
            stats = true;
            break;
        case 9:
            lprintf("***** FUNCTION EVALUATION LIMIT *****\n");
            stats = true;
            break;
        case 10:
            lprintf("***** ITERATION LIMIT *****\n");
            stats = true;
            break;
        case 11:
            lprintf("***** STOPX *****\n");
            stats = true;
            break;
        case 12:
            break;
        case 13:
            lprintf("***** INITIAL SUM OF SQUARES OVERFLOWS *****\n");
            break;
        case 14:
            lprintf("***** BAD PARAMETERS TO ASSESS *****\n");
            return;
        case 15:
            lprintf("***** J COULD NOT BE COMPUTED *****\n");
            // After at least one iteration the current X is reported as a solution; before that,
            // control goes on to print the starting point.
            if (IV[31] > 0) solution = true;
            break;
    }
    if (stats) {
        IV[39] = 1;
        if (IV[23] != 0) {
            lprintf(
                "FUNCTION%17.6e   RELDX%20.6e\n FUNC. EVALS%8d         GRAD. EVALS%8d\n "
                "PRELDF%19.6e   NRELDF%18.6e\n",
                V[10], V[17], IV[6] - IV[40], IV[30] - IV[41], preldf, nreldf);
            if (IV[40] > 0) lprintf("%4d EXTRA FUNC. EVALS FOR COVARIANCE\n", IV[40]);
            if (IV[41] > 0) lprintf("%4d EXTRA GRAD. EVALS FOR COVARIANCE\n", IV[41]);
        }
        solution = true;
    }
    if (solution) {
        if (IV[22] != 0) {
            IV[39] = 1;
            lprintf("    I      FINAL X(I)        D(I)          G(I)\n");
            // IV[28] is the one-based position of the gradient in V, so G[1] is V[IV[28]].
            const double* G = V + IV[28] - 1;
            for (int i = 1; i <= P; ++i) lprintf("%5d%17.6e%14.3e%14.3e\n", i, X[i], D[i], G[i]);
        }
        if (IV[14] != 0) {
            IV[39] = 1;
            // A positive value is the position in V of the covariance matrix; 0, -1 and -2 say why
            // there is none.
            const int cm = IV[26];
            if (cm == -1) {
                lprintf("++++++ INDEFINITE COVARIANCE MATRIX ++++++\n");
            } else if (cm == -2) {
                lprintf("++++++ OVERSIZE STEPS IN COMPUTING COVARIANCE +++++\n");
            } else if (cm == 0) {
                lprintf("++++++ COVARIANCE MATRIX NOT COMPUTED ++++++\n");
            } else if (cm > 0) {
                // The sign is dropped because NL2SNO makes IV[15] negative.
                int kind = std::abs(IV[15]);
                if (kind <= 1)
                    lprintf("COVARIANCE = SCALE * H**-1 * (J**T * J) * H**-1\n");
                else if (kind == 2)
                    lprintf("COVARIANCE = SCALE * H**-1\n");
                else
                    lprintf("COVARIANCE = SCALE * (J**T * J)**-1\n");
                // The lower triangle is stored row by row, so k simply runs on: for P = 3 it
                // covers six values, V[cm] to V[cm + 5].
                int k = cm;
                for (int i = 1; i <= P; ++i) {
                    lprintf("ROW%3d  ", i);
                    for (int j = 1; j <= i; ++j) lprintf("%12.4e", V[k++]);
                    lprintf("\n");
                }
            }
        }
        return;
    }
    // starting point
    if (IV[24] != 0) {
        lprintf("    I     INITIAL X[I]       D[I]\n");
        for (int i = 1; i <= P; ++i) lprintf("%5d%17.6e%14.3e\n", i, X[i], D[i]);
    }
    // States 13 and 15 end here after showing X and D; only state 12 opens the iteration table.
    if (c > 12) return;
    IV[39] = 0;
    IV[48] = 0;
    if (IV[19] != 0) {
        if (IV[19] < 0)
            lprintf("  IT  NF      F        RELDF      PRELDF     RELDX\n");
        else
            lprintf(
                "  IT  NF      F        RELDF      PRELDF     RELDX    MODEL    STPPAR      SIZE  "
                "    D*STEP     NPRELDF\n");
        lprintf("   0   1 %10.3e           \n", V[10]);
    }
}

// ---------------------------------------------------------------------------
// Drivers.

namespace {

// Row-pointer matrix J[1..n][1..p]; null when an error is pending in the
// calling thread's record or memory runs out ("Out of memory" then).
double** make_jacobian(int n, int p)
{
    if (int(zrerr()) != 0) return nullptr;
    int rows = n > 0 ? n : 0;
    int cols = p > 0 ? p : 0;
    double** m = new (std::nothrow) double*[size_t(rows) + 1];
    if (!m) {
        zrOutOfMemory(nullptr, "Out of memory");
        return nullptr;
    }
    // Row 0 is unused because rows and columns count from 1. The elements are not initialised, so
    // callers fill the matrix before handing it on.
    m[0] = nullptr;
    for (int i = 1; i <= rows; ++i) {
        m[i] = new (std::nothrow) double[size_t(cols) + 1];
        if (!m[i]) {
            // Frees the rows made so far, so a failure leaves nothing allocated.
            for (int k = i - 1; k >= 1; --k) delete[] m[k];
            delete[] m;
            zrOutOfMemory(nullptr, "Out of memory");
            return nullptr;
        }
    }
    return m;
}

void free_jacobian(double** m, int n)
{
    // n must be the count given to make_jacobian, since the matrix does not store its size.
    for (int i = (n > 0 ? n : 0); i >= 1; --i) delete[] m[i];
    delete[] m;
}

void block_to_matrix(double** J, const double* blk, int n, int p)
{
    // The block is stored by columns: with n = 4, J[3][2] is blk[7].
    for (int k = 1; k <= p; ++k)
        for (int i = 1; i <= n; ++i) J[i][k] = blk[(k - 1) * n + i];
}

void matrix_to_block(double* blk, double** J, int n, int p)
{
    // The inverse of block_to_matrix, with the same index formula; the two must be changed
    // together.
    for (int k = 1; k <= p; ++k)
        for (int i = 1; i <= n; ++i) blk[(k - 1) * n + i] = J[i][k];
}

// Pointers into V, each set one element early so that index 1 is the first element. They own
// nothing and hold as long as V does.
struct Layout {
    double* D;
    double* R;
    double* Jb;  // one-based: element (i,k) at Jb[(k-1)*N + i]
};

Layout place(int N, int P, int* IV, double* V)
{
    // P and 3P + 31 differ in parity, so the halving is exact. For N = 10 and P = 3, D starts at
    // 174, R at 177 and the Jacobian at 187, and V must reach index 216. The positions depend on N
    // and P alone, so a continued run finds its data again.
    int d1 = 94 + 2 * N + P * (3 * P + 31) / 2;
    IV[27] = d1;
    int r1 = d1 + P;
    IV[50] = r1;
    int j1 = r1 + N;
    IV[33] = j1;
    return Layout{V + d1 - 1, V + r1 - 1, V + j1 - 1};
}

// One pass of the iteration with a fresh row-pointer copy of J; false when
// the matrix could not be made (IV(1) is then 51).
bool iterate(int N, int P, double* X, int* IV, double* V, const Layout& L)
{
    double** J = make_jacobian(N, P);
    if (!J) {
        IV[1] = 51;
        return false;
    }
    block_to_matrix(J, L.Jb, N, P);
    NL2ITR(L.D, IV, J, N, N, P, L.R, V, X);
    // The matrix lives for one pass only; copying it back keeps in V what NL2ITR left in it for
    // the next pass.
    matrix_to_block(L.Jb, J, N, P);
    free_jacobian(J, N);
    return true;
}

}  // namespace

void NL2SOL(int N, int P, double* X, NL2ResidualFn CALCR, NL2JacobianFn CALCJ, int* IV, double* V, int* UI, double* UR,
            NL2UserFn UF)
{
    const Layout L = place(N, P, IV, V);
    // Defaults first, so that an early failure reports with known settings.
    if (IV[1] == 0) DFAULT(IV, V);
    // Any other state skips the first evaluations and enters the loop directly, which continues an
    // earlier run from the contents of IV and V.
    if (IV[1] == 12) {
        IV[6] = 1;
        IV[7] = 1;
        int nf = 1;
        CALCR(N, P, X, nf, L.R, UI, UR, UF);
        // CALCR refuses a point by setting nf to 0 or less. At the starting point there is nothing
        // to fall back on, so the run ends with 13.
        if (nf <= 0) {
            IV[1] = 13;
            ITSMRY(L.D, IV, P, V, X);
            return;
        }
        goto jacobian;
    }
    for (;;) {
        if (!iterate(N, P, X, IV, V, L)) return;
        // NL2ITR asks for work through IV[1]: 1 wants residuals at X, 2 wants the Jacobian, and
        // anything else ends the run. A refused trial point is passed back through IV[2] and does
        // not end it.
        if (IV[1] == 1) {
            int nf = IV[6];
            CALCR(N, P, X, nf, L.R, UI, UR, UF);
            if (nf <= 0) IV[2] = 1;
            continue;
        }
        if (IV[1] != 2) return;
    jacobian : {
        double** J = make_jacobian(N, P);
        if (!J) {
            IV[1] = 51;
            return;
        }
        block_to_matrix(J, L.Jb, N, P);
        // CALCJ gets IV[7] itself and refuses by setting it to 0.
        CALCJ(N, P, X, IV[7], J, UI, UR, UF);
        matrix_to_block(L.Jb, J, N, P);
        free_jacobian(J, N);
        if (IV[7] == 0) {
            IV[1] = 15;
            ITSMRY(L.D, IV, P, V, X);
            return;
        }
    }
    }
}

void NL2SNO(int N, int P, double* X, NL2ResidualFn CALCR, int* IV, double* V, int* UI, double* UR, NL2UserFn UF)
{
    // The smallest difference step tried, about 2.2e-13.
    static const double hlim = 1000.0 * RMDCON(3);
    const Layout L = place(N, P, IV, V);
    if (IV[1] == 0) DFAULT(IV, V);
    // A negative IV[15] goes with having no CALCJ; a zero becomes -1 if a covariance is wanted, so
    // that the sign is not lost.
    IV[15] = -std::abs(IV[15]);
    if (IV[14] != 0 && IV[15] == 0) IV[15] = -1;
    if (IV[1] == 12) {
        IV[6] = 1;
        IV[7] = 1;
        // D must be filled before the first differences because the step divides by D[k]. A
        // positive V[38] overrides the 1.0; if neither test holds, D keeps what V already
        // contains.
        if (IV[16] > 0) VSCOPY(P, L.D, 1.0);
        if (V[38] > 0.0) VSCOPY(P, L.D, V[38]);
        int nf = 1;
        CALCR(N, P, X, nf, L.R, UI, UR, UF);
        if (nf <= 0) {
            IV[1] = 13;
            ITSMRY(L.D, IV, P, V, X);
            return;
        }
        goto differences;
    }
    for (;;) {
        if (!iterate(N, P, X, IV, V, L)) return;
        if (IV[1] == 1) {
            int nf = IV[6];
            CALCR(N, P, X, nf, L.R, UI, UR, UF);
            if (nf <= 0) IV[2] = 1;
            continue;
        }
        if (IV[1] != 2) return;
    differences:
        for (int k = 1; k <= P; ++k) {
            // The residuals at the shifted point go straight into column k of the Jacobian block
            // and are turned into differences in place.
            double* col = L.Jb + (k - 1) * N;
            const double xk = X[k];
            // The step follows the size of X[k], with 1/D[k] as a floor so that it is not zero at
            // X[k] = 0. With the default V[36] of about 1.5e-8 and D[k] = 1, X[k] = 200 gives
            // about 3e-6.
            double h = V[36] * std::fmax(std::fabs(xk), 1.0 / L.D[k]);
            X[k] = xk + h;
            int nf = IV[7];
            CALCR(N, P, X, nf, col, UI, UR, UF);
            while (nf <= 0) {
                // A refused point is retried on the other side at half the distance: h, -h/2, h/4
                // and so on. Starting from 1.49e-8, sixteen retries fit before the limit is
                // passed.
                h = -0.5 * h;
                if (std::fabs(h) < hlim) {
                    IV[1] = 15;
                    ITSMRY(L.D, IV, P, V, X);
                    return;
                }
                X[k] = xk + h;
                nf = IV[7];
                CALCR(N, P, X, nf, col, UI, UR, UF);
            }
            // Restored before the next column, so that only one component is displaced at a time.
            X[k] = xk;
            // h keeps its sign, so the quotient is also right for a step to the left. L.R must
            // still hold the residuals at the unshifted X.
            for (int i = 1; i <= N; ++i) col[i] = (col[i] - L.R[i]) / h;
        }
    }
}
