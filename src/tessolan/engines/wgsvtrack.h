// Tracking of the singular value decomposition of an engine's characteristic
// matrix W(x) along a line of trial values.  A state holds W = U diag(s) V^H
// at one trial value; updating it at the next value matches every new
// singular pair to a stored one, so that each singular value keeps its
// identity and is continued through zero as a signed (in the complex build:
// phase-continued) smooth function of x.  A projection gives u_i^H W v_i for
// the stored vectors at a new matrix without a new decomposition.
//
// Complex pairs are only defined up to a common phase, which the library
// decomposition chooses freely: every fresh pair is normalised so that the
// largest component of v is real and positive, and matching carries the
// phase of the overlap with the stored pair over to the value.  For real
// matrices the phase factors are the signs +-1.
#ifndef TESSOLAN_ENGINES_WGSVTRACK_H
#define TESSOLAN_ENGINES_WGSVTRACK_H

#include <complex>
#include <vector>

#include "zrcore/base/zrarray.h"
#include "zrcore/linalg/zrmatrix.h"

template <class T>
struct wgSVDstateT {
    T x{};        // trial value (set by the scans)
    Matrix<T> U;  // left singular vectors in the columns, tracked order
    Matrix<T> V;  // right singular vectors in the columns
    Vector<T> s;  // tracked values, signed / phase-continued
    bool tracked = false;
    int rootIndex = 0;
    // How far the last prediction of the vectors missed (over its
    // tolerance; 0 after a fresh decomposition or a prediction that held):
    // a line of states whose vectors turn fast stops trying them.
    double predictionMiss = 0;

    int order() const { return s.size(); }
};

class wgSVDstateR : public wgSVDstateT<double> {};
class wgSVDstateC : public wgSVDstateT<std::complex<double>> {};

template <class T>
struct wgSVDscratch {
    Matrix<T> A, B;
    // The overlaps of a match and the columns of a partial projection.
    Matrix<T> P, Q, C;
    Vector<T> values;
    Array1d<unsigned char> used;
};

// Decomposes W (n x n).  Untracked: stores it, change = -1 everywhere.
// Tracked: matches the new pairs to the stored ones (change(i) = sine of the
// angle between stored and matched vectors, 1 for a random direction);
// stored vectors that already diagonalise W to far within the smallest
// value are kept instead, with their projected values and change = 0,
// while the last prediction missed by little.  A kill (503) or code error (507) returns before anything is
// stored.
template <class T>
void wgSVDUpdate(wgSVDstateT<T>& st, Vector<double>& change, const Matrix<T>& W, wgSVDscratch<T>& sc);
// Matching of a new decomposition (Unew, Vnew, values in st.s) to st.
template <class T>
void wgSVDMatch(wgSVDstateT<T>& st, const Matrix<T>& Unew, const Matrix<T>& Vnew, Vector<double>& change,
                wgSVDscratch<T>& sc);
// s(i) = u_i^H W v_i for the stored vectors.  With full, returns the largest
// off-diagonal |u_i^H W v_j| over the mean |s(i)|; else 0.
template <class T>
double wgSVDProject(wgSVDstateT<T>& st, const Matrix<T>& W, wgSVDscratch<T>& sc, bool full);
// The same values into out, the state untouched.
template <class T>
void wgSVDProjectValues(const wgSVDstateT<T>& st, const Matrix<T>& W, wgSVDscratch<T>& sc, Vector<T>& out);
// The same for the indices in `which` only (1-based, increasing); the
// other entries of out are left as they are.  A scan that needs a few
// values of a large state saves the products of the others.
template <class T>
void wgSVDProjectSome(const wgSVDstateT<T>& st, const Matrix<T>& W, const std::vector<int>& which, wgSVDscratch<T>& sc,
                      Vector<T>& out);
// t's vectors predicted at t.x by linear interpolation between a and b,
// normalised; t becomes tracked, with the larger miss of the two.
template <class T>
void wgSVDExtrapolate(wgSVDstateT<T>& t, const wgSVDstateT<T>& a, const wgSVDstateT<T>& b);
// W = sum_i s(i) u_i v_i^H.
template <class T>
void wgSVDRebuildW(Matrix<T>& W, const wgSVDstateT<T>& st);

// The decompositions wgSVDUpdate made on the calling thread and their wall
// time: what a scan costs beside the builds of its matrices (benchmarks).
struct wgSVDCounters {
    long decompositions = 0;
    double seconds = 0;
};
wgSVDCounters& wgSVDThreadCounters();

// Extrapolation error of the fourth of four samples, relative to the
// larger of the change of y and its mean magnitude.
double wgExtrapError(double x1, double x2, double x3, double x4, double y1, double y2, double y3, double y4);

#endif
