// What the chart-file readers share: skipping blanks and comments, the
// name(version) signature check, float vectors and matrices over arbitrary
// index bounds (zero-filled, freed with free_farray1D / free_farray2D), and
// the quoted text of a line.
#ifndef ZRCORE_ZENTAVIS_ZVCHARTUTIL_H
#define ZRCORE_ZENTAVIS_ZVCHARTUTIL_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdio>

#include "zrcore/base/zrtextutil.h"  // getcl, getnlc

// 0 when the signature line `found` names `expected` (names and versions
// compared ignoring case, leading blanks and anything after the ')'
// ignored); else 1, with code 1 (wrong name) or 2 (wrong version) and the
// message in the library's error record.
int zvCheckSignature(const char* found, const char* expected, const char* path);
// Reads the first line (at most 199 characters), skips blanks and comments
// and checks it as zvCheckSignature does.
int zvReadSignature(FILE* f, const char* expected, const char* path);

// The most cells a chart file may ask a reader to hold.
constexpr long long ZV_MAX_FILE_CELLS = 100000000LL;

// A zero-filled vector lo..hi; null when the library's error record holds
// an error, or (with "Out of memory" set, unless the range is empty) when
// memory is exhausted.
float* zvFloatVector(int lo, int hi);
// A zero-filled matrix [rlo..rhi][clo..chi], rows made one by one; on
// exhaustion the rows made so far go back and the result is null.
float** zvFloatMatrix(int rlo, int rhi, int clo, int chi);

// The text between the first and second double quote of `line` (empty
// without a quote, the rest of the line without a second one).  The
// result lives in a buffer that the next call overwrites.
const char* zvQuotedText(const char* line);

ZRCORE_API_END
#endif
