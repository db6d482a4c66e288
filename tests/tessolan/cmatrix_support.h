// Comparison of complex matrices for the tests of the numeric parts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

#include "zrcore/linalg/zrmatrix.h"

namespace cmtest {

// The largest entry-wise difference of two matrices of the same shape (a
// different shape fails the test).
inline double MaxDiff(const Matrix<std::complex<double>>& a, const Matrix<std::complex<double>>& b)
{
    EXPECT_EQ(a.get_rows(), b.get_rows());
    EXPECT_EQ(a.get_cols(), b.get_cols());
    double d = 0;
    for (int i = 1; i <= a.get_rows(); ++i)
        for (int j = 1; j <= a.get_cols(); ++j) d = std::max(d, std::abs(a(i, j) - b(i, j)));
    return d;
}

}  // namespace cmtest
