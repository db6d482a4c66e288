// The settings record of one line chart column (an x column or a dataset):
// its titles, axis limits, axis and curve style.  The record is also the
// binary record of the dataset style file, so its layout is fixed: 216
// bytes, little-endian, the pointers stored as zeros.
#ifndef ZRCORE_ZENTAVIS_ZVCHARTAXIS_H
#define ZRCORE_ZENTAVIS_ZVCHARTAXIS_H

#include <cstddef>
#include <cstdint>

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

struct zvChartAxis {
    char name[35];     // column title
    char label[35];    // axis title
    char minText[18];  // fixed axis limits as text; empty: from the data
    char maxText[18];
    unsigned char unused[2];
    int32_t position;      // x: 0 none, 1 bottom, 2 top; y: 0 none, 1 left, 2 right
    int32_t logScale;      // nonzero: logarithmic
    int32_t tickStyle;     // 0 ticks, 1 grid, 2 both, 3 none; 4..7 the same without numbers
    int32_t nAnnotations;  // wanted number of annotated intervals
    int32_t lineStyle;     // 0 solid, 1 dashed, 2 dotted, 3 dash-dot
    int32_t lineColour;    // colour number of the curve and its y axis
    int32_t markStyle;     // 0 octagon, 1 square, 2 diamond, 3 triangle, 4 cross, 5 x-cross
    int32_t plotStyle;     // bits: 1 line, 2 markers, 4 band, 8 limits
    int32_t include;       // plotted (0 hidden)
    int32_t matchScale;    // dataset whose y scale this one uses
    unsigned char pad1[4];
    float* xValues;  // in use at the last plot
    float* yValues;
    int32_t first, last;
    int32_t styleIndex;   // style record given with the data (0 none)
    int32_t styleOrigin;  // style records: 1 default, 2 read from the style file
    zvChartAxis* next;    // next record of the owning chain
    float plotMin, plotMax;
    int32_t colourMode;  // 1: each segment in the colour of its end point
    unsigned char pad2[4];
    int32_t* colours;

    // The defaults of the record of column `index`.
    void Init(int index);
};

static_assert(sizeof(zvChartAxis) == 216, "the style file record is 216 bytes");
static_assert(offsetof(zvChartAxis, position) == 108, "style record layout");
static_assert(offsetof(zvChartAxis, nAnnotations) == 120, "style record layout");
static_assert(offsetof(zvChartAxis, xValues) == 152, "style record layout");
static_assert(offsetof(zvChartAxis, next) == 184, "style record layout");
static_assert(offsetof(zvChartAxis, colours) == 208, "style record layout");

// The default curve colour of a column index (the index modulo 10).
int zvChartDefaultColour(int index);

// The style file's signature line.
extern const char* const zvChartStyleSignature;

// Writes n records after the signature line, their pointers as zeros; false
// (nothing written) when the file cannot be opened.
bool zvWriteChartStyles(const char* path, const zvChartAxis* records, int n);
// Reads n records: each one read whole after a matching signature is taken
// (styleOrigin 2), the others get the defaults (styleOrigin 1); pointers are
// cleared.  A signature that does not match is set in the error record.
// False when the file cannot be opened (the records are left alone).
bool zvReadChartStyles(const char* path, zvChartAxis* records, int n);

ZRCORE_API_END
#endif
