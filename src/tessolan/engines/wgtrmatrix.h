// Transmission and reflection matrices: the scattering description of
// anything that couples a set of modes on its left to a set on its right
// (a slice interface, a straight piece of guide, a device section, a whole
// cascade).  Element [op][ip] is the amplitude of output mode op for a unit
// input in mode ip; all products are unconjugated, as the modes of lossy
// and leaky guides are orthogonal in the symmetric bilinear form.
#ifndef TESSOLAN_ENGINES_WGTRMATRIX_H
#define TESSOLAN_ENGINES_WGTRMATRIX_H

#include <complex>
#include <cstdio>
#include <utility>

#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrobject.h"

class wgTRmatrix : public ZRObject {
public:
    static zrClassInfo cinfo_wgTRmatrix;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgTRmatrix; }
    static ZRObject* CreateObject();

    wgTRmatrix() = default;
    wgTRmatrix(const wgTRmatrix&) = default;
    wgTRmatrix& operator=(const wgTRmatrix&) = default;
    // A set kept in a growing container moves without copying its matrices
    // (the source is left empty).
    wgTRmatrix(wgTRmatrix&& o) noexcept
        : ZRObject(o), lr(std::move(o.lr)), ll(std::move(o.ll)), rl(std::move(o.rl)), rr(std::move(o.rr))
    {
    }
    zrClassInfo* getClassInfo() const override;
    ~wgTRmatrix() override;
    void OnPublish() override;

    // nL modes on the left, nR on the right: unit transmissions (ones on
    // the leading diagonal), zero reflections.  A count of 0 leaves the
    // matrices concerned unallocated.
    void SetIdentity(int nL, int nR);

    // A straight guide of length L (um) whose modes keep their shape: no
    // reflection, no coupling, lr = rl = diag(exp(i beta_m L)).  Modes past
    // nkeep (nkeep >= 0) and modes attenuated to e^-100 or less transmit
    // nothing.  A gaining mode whose factor would exceed e^700 is an error
    // and the record is left as it was.  Nothing happens while an error is
    // pending.
    void SetPropagation(const Vector<std::complex<double>>& betas, double L, int nkeep);

    int nLeft() const { return lr.get_cols(); }
    int nRight() const { return lr.get_rows(); }

    // int32 nL, int32 nR, then lr, ll, rl, rr row by row as complex
    // doubles.  Reading refuses counts outside 0..10000 before anything
    // changes and fails on a short file; the four matrices are then full.
    void WriteBinary(FILE* f) const;
    bool ReadBinary(FILE* f);

    // Reciprocity and power normalisation.  n > 0: orthogonalise the
    // leading n columns of lr and of rl.  n <= 0: symmetrise (lr and rl
    // each other's transpose, ll and rr symmetric); then, with normalise,
    // replace the whole S matrix [ll rl; lr rr] by its nearest unitary
    // matrix (the polar factor), which stays symmetric, so that the power
    // of every input adds up to one and the set stays reciprocal; without
    // normalise, orthogonalise the response to each input, transmitted over
    // reflected part.  A failed decomposition leaves the symmetrised set and
    // an error on the record.
    void Symmetrise(int n, bool normalise);

    Matrix<std::complex<double>> lr;  // nR x nL, transmission left to right
    Matrix<std::complex<double>> ll;  // nL x nL, reflection back to the left
    Matrix<std::complex<double>> rl;  // nL x nR, transmission right to left
    Matrix<std::complex<double>> rr;  // nR x nR, reflection back to the right
};

// Classical Gram-Schmidt on the columns of Q in the unconjugated form
// sum_k a_k b_k; n > 0 works on the leading n x n block only.  With
// normalise each column's product with itself becomes 1.
void GramSchmidtColumns(Matrix<std::complex<double>>& Q, int n, bool normalise);
// The same on the columns of A stacked over the leading c x c block of B
// (c = A's column count).
void GramSchmidtStacked(Matrix<std::complex<double>>& A, Matrix<std::complex<double>>& B, bool normalise);

// ---- cascading (the Redheffer star product) and interface amplitudes ----

// R = A then B.  R must be another object than A and B.  Nothing happens
// while an error is pending; a size mismatch is a code error.
void CombineTR(wgTRmatrix& R, const wgTRmatrix& A, const wgTRmatrix& B);
// X with B then X = A: the right part of a cascade A whose left part is B.
void CombineInvTR(wgTRmatrix& X, const wgTRmatrix& A, const wgTRmatrix& B);

// Amplitudes at the interface between a left set and a right set when x
// arrives from the left into the left set and y from the right into the
// right set.  Forward (right-going) ones: M1 x + M2 y, or v directly.
void CalcMintf(Matrix<std::complex<double>>& M1, Matrix<std::complex<double>>& M2, const wgTRmatrix& T,
               const wgTRmatrix& J);
void CalcCintf(Vector<std::complex<double>>& v, const Vector<std::complex<double>>& x,
               const Vector<std::complex<double>>& y, const wgTRmatrix& T, const wgTRmatrix& J);
// Backward (left-going) ones at the interface of J (left) and T (right).
void CalcCintb(Matrix<std::complex<double>>& C1, Matrix<std::complex<double>>& C2, const wgTRmatrix& J,
               const wgTRmatrix& T);
void CalcCintb(Vector<std::complex<double>>& v, const Vector<std::complex<double>>& x,
               const Vector<std::complex<double>>& y, const wgTRmatrix& J, const wgTRmatrix& T);

#endif
