// Crystal orientation texts of the material keywords (ANAL_LINBO3,
// RIX_EOCOEF).
#ifndef ZRCORE_MATERIALS_ZRORIENTATION_H
#define ZRCORE_MATERIALS_ZRORIENTATION_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/linalg/zrmatrix.h"

// An orientation in angle brackets at p (leading blanks allowed): a cut
// name (first four letters, any case: XCUT 0, YCUT 1, ZCUT 2) or the nine
// elements "(a b c) (d e f) (g h i)" of a matrix, code -1, divided by its
// determinant.  M becomes the 3 x 3 orientation matrix and p moves behind
// the ">".  Errors: "Expected <orientation>\n", "unexpected string
// \"%s\"\n", "Expected 9 params in orientation matrix\n", "zero matrix
// determinant!\n".
bool zrReadOrientation(const char*& p, Matrix<double>& M, int& code);

ZRCORE_API_END
#endif
