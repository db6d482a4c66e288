// The sparse shift-invert eigensolver of the finite-difference engines: the
// eigenpairs of A x = lambda B x nearest to a shift sigma, by implicitly
// restarted Arnoldi iteration on (A - sigma B)^-1 B with an LU factorisation
// of A - sigma B.  One template for double and std::complex<double>.
//
// Threads: the Arnoldi library keeps state between its reverse-communication
// calls in static storage and is not re-entrant, so every iteration runs
// under one process-wide lock: the factorisations of two solves on two
// threads run at the same time, their Arnoldi loops (with the back-solves
// inside them) take turns.  The LU library is re-entrant per factorisation
// object.
//
// The process keeps the ordering and symbolic analysis of the last pattern
// factored (one per value type, the pattern kept with it as its key): a
// later solve of the same pattern, whatever its values, skips them.
#ifndef TESSOLAN_FDM_FDMEIGS_H
#define TESSOLAN_FDM_FDMEIGS_H

#include <complex>
#include <cstdint>
#include <vector>

#include "tessolan/fdm/fdmsparse.h"


// Turns a driver code and detail into a message on the thread's record.
using fdmEigenErrorFn = int (*)(int& code, int& detail);

struct fdmEigenStats {
    double factorSeconds = 0;    // symbolic and numeric factorisation
    double symbolicSeconds = 0;  // of which the ordering and symbolic analysis
    double solveSeconds = 0;     // the whole call
    int64_t backSolves = 0;      // applications of the inverse
    double backSolveSeconds = 0;
    double iterationSeconds = 0;  // the Arnoldi iteration and extraction, back-solves included
    int factorisations = 0;       // LU factorisations made
    int analyses = 0;             // orderings and symbolic analyses made (0: one kept from before was used)
    // The ordering of the last analysis made: fdmOrderMinimumDegree,
    // fdmOrderLibraryDissection, fdmOrderPlaceDissection; 0 when none was made.
    int ordering = 0;
    // Adds another call's figures.
    void Add(const fdmEigenStats& o)
    {
        factorSeconds += o.factorSeconds;
        symbolicSeconds += o.symbolicSeconds;
        iterationSeconds += o.iterationSeconds;
        solveSeconds += o.solveSeconds;
        backSolves += o.backSolves;
        backSolveSeconds += o.backSolveSeconds;
        factorisations += o.factorisations;
        analyses += o.analyses;
        if (ordering == 0) ordering = o.ordering;
    }
};

// The figures of every eigen solve made on this thread, summed: the LU
// factorisations and back-solves counted where the LU library is called
// (those of a failed solve too), the times added as each solve ends.  The
// work of a solve that a caller reaches only through a mode list
// (benchmarks, work-counting tests) is the difference of two readings.
fdmEigenStats& fdmThreadStats();

enum { fdmOrderMinimumDegree = 1, fdmOrderLibraryDissection = 2, fdmOrderPlaceDissection = 3 };

// The number of unknowns from which the factorisation is ordered by nested
// dissection (from the grid places of the unknowns where the operator gives
// them, else by the LU library's); minimum degree below it.  By default the
// places order from 5e4 unknowns, the library's from 2e5; a floor set here
// stands for both, 0 restores the defaults.  For tests: the orderings of a
// small operator compared.
void fdmSetNestedDissectionFloor(int64_t n);

// Finds nev eigenpairs nearest sigma (real build: the real part of sigma),
// sorted by descending real part of the eigenvalue; eigenvalues above
// sigma + 1e-5 are discarded unless polishing.  With polish, vectors holds
// the start vector (n entries) on entry and nev must be 1.  On success
// values holds up to nev eigenvalues, vectors the matching eigenvectors one
// after the other, count the number of converged values kept, and the
// result is true.  On failure (error reported through report, or a pending
// error or kill seen by the abort poll) nothing is written and the result
// is false.  Error codes: 1 nothing converged, 2 symbolic factorisation,
// 3 numeric factorisation (singular after one nudge of sigma), 4 Arnoldi
// iteration, 5 extraction or non-finite Ritz value, 6 B outside A's
// pattern, 7 bad sizes.
// spectrumFloor, when positive and below sigma, is a guess of a value below
// which the wanted eigenvalues are likely to reach (in the real build, for
// three or more values): the solve then tries a shift between the two
// first, and keeps its answer only where it is provably the answer at sigma.
// The values are the same either way; only the time differs.
// start, when given (n entries, not polishing), is an approximation of the
// wanted eigenvectors (the sum of the modes of a coarser grid carried over):
// the iteration starts from it with the fixed start vector added (both of
// unit length), instead of the fixed start alone.  The values are the same to the
// tolerance; a good start needs fewer restarts.
template <class T>
bool fdmSparseEigs(const SparseMatrix<T>& A, const SparseMatrix<T>& B, int nev, std::complex<double> sigma, double tol,
                   bool polish, std::vector<std::complex<double>>& values, std::vector<T>& vectors, int& count,
                   fdmEigenErrorFn report, fdmEigenStats* stats = nullptr, double spectrumFloor = 0,
                   const std::vector<T>* start = nullptr);

extern template bool fdmSparseEigs<double>(const SparseMatrix<double>&, const SparseMatrix<double>&, int,
                                           std::complex<double>, double, bool, std::vector<std::complex<double>>&,
                                           std::vector<double>&, int&, fdmEigenErrorFn, fdmEigenStats*, double,
                                           const std::vector<double>*);
extern template bool fdmSparseEigs<std::complex<double>>(const SparseMatrix<std::complex<double>>&,
                                                         const SparseMatrix<std::complex<double>>&, int,
                                                         std::complex<double>, double, bool,
                                                         std::vector<std::complex<double>>&,
                                                         std::vector<std::complex<double>>&, int&, fdmEigenErrorFn,
                                                         fdmEigenStats*, double, const std::vector<std::complex<double>>*);

#endif  // TESSOLAN_FDM_FDMEIGS_H
