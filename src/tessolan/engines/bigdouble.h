// Numbers with a separate decimal exponent, for characteristic-function
// values (determinants of large matching and transfer matrices) far beyond
// the range of a double.  A value is mantissa * 10^exponent.
//
// Every constructor and arithmetic result keeps its mantissa's magnitude
// below 10 (a small mantissa is not scaled up, zero keeps its exponent);
// comparisons bring copies into [1, 10) so that equal values have equal
// parts.  Plain values: no heap, no virtual operations.
//
// Infinite and NaN mantissas are left as they are by the scaling, and sums
// whose operands lie more than 20 decades apart give the larger operand, so
// no operation loops without end or overflows through the alignment.
#ifndef TESSOLAN_ENGINES_BIGDOUBLE_H
#define TESSOLAN_ENGINES_BIGDOUBLE_H

#include <complex>

class bigdouble {
public:
    double m;  // mantissa
    int e;     // decimal exponent

    bigdouble() : m(0.0), e(0) {}
    bigdouble(double mantissa, int exponent = 0);

    // Scales (m, e) by powers of ten until lo <= |m| < hi (bounds taken by
    // magnitude); non-finite mantissas and impossible ranges stop at once.
    static void Normalise(double& m, int& e, double lo, double hi);

    bigdouble operator-() const { return bigdouble(-m, e); }
    bigdouble& operator*=(const bigdouble& o);
    bigdouble& operator/=(const bigdouble& o);
    bigdouble& operator+=(const bigdouble& o);

    bool operator==(const bigdouble& o) const;
    bool operator!=(const bigdouble& o) const { return !(*this == o); }

    // log10 of the magnitude: log10(|m|) + e.
    double log10() const;
    // m * 10^e as a double (infinite or 0 beyond its range).
    double ToDouble() const;
    // "%.4ge%d" of (m, e), C locale; the buffer belongs to the calling thread
    // and is overwritten by its next call.
    const char* ToString() const;
};

bigdouble operator*(bigdouble a, const bigdouble& b);
bigdouble operator/(bigdouble a, const bigdouble& b);
bigdouble operator+(const bigdouble& a, const bigdouble& b);
bigdouble operator-(const bigdouble& a, const bigdouble& b);
bool operator>(const bigdouble& a, const bigdouble& b);
bool operator>=(const bigdouble& a, const bigdouble& b);
bool operator<=(const bigdouble& a, const bigdouble& b);
bool operator<(const bigdouble& a, const bigdouble& b);
bigdouble sqr(const bigdouble& x);
bigdouble sqrt(const bigdouble& x);
bigdouble fabs(const bigdouble& x);

class bigcomplex {
public:
    std::complex<double> m;  // mantissa
    int e;                   // decimal exponent shared by both parts

    bigcomplex() : m(0.0, 0.0), e(0) {}
    bigcomplex(std::complex<double> mantissa, int exponent = 0);
    // Real part r, imaginary part i.
    bigcomplex(const bigdouble& r, const bigdouble& i);

    static void Normalise(std::complex<double>& m, int& e, double lo, double hi);

    bigcomplex& operator*=(const bigcomplex& o);
    bool operator==(const bigcomplex& o) const;
    bool operator!=(const bigcomplex& o) const { return !(*this == o); }

    std::complex<double> ToComplex() const;
    // "{%.4gE%d,%.4gE%d}" of (Re m, e, Im m, e), C locale; per-thread buffer.
    const char* ToString() const;
};

bigcomplex operator*(bigcomplex a, const bigcomplex& b);
bigcomplex operator/(const bigcomplex& a, const bigcomplex& b);
bigcomplex operator-(const bigcomplex& a, const bigcomplex& b);
bigdouble real(const bigcomplex& z);
bigdouble imag(const bigcomplex& z);
bigdouble norm(const bigcomplex& z);
bigdouble abs(const bigcomplex& z);

// 10^d as the alignment of sums uses it (binary powering; 1/10^|d| for d < 0).
double bigPow10(int d);

#endif
