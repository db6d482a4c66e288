// The eight built-in refractive-index tables (lambda in um, n, k) that the
// material keywords ANAL_ALUMINIUM, ANAL_ALUMINIUM2, ANAL_GOLD,
// ANAL_PLATINUM, ANAL_SILVER, ANAL_TUNGSTEN, ANAL_NICKEL and ANAL_SILICON2
// select.  Each is a two-curve CSpline: curve 1 is n, curve 2 is k.
#ifndef ZRCORE_MATERIALS_ZRMETALTABLES_H
#define ZRCORE_MATERIALS_ZRMETALTABLES_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class CSpline;

enum zrRefIndexTable {
    ZR_RIXTAB_ALUMINIUM = 0,  // "Alu ref. index", 15 rows
    ZR_RIXTAB_ALUMINIUM2,     // "Alu ref. index", 20 rows
    ZR_RIXTAB_GOLD,           // "Gold ref. index", 24 rows
    ZR_RIXTAB_PLATINUM,       // "Platinum ref. index", 14 rows
    ZR_RIXTAB_SILVER,         // "Silver ref. index", 10 rows
    ZR_RIXTAB_TUNGSTEN,       // "Tungsten ref. index", 18 rows
    ZR_RIXTAB_NICKEL,         // "Nickel ref. index", 11 rows
    ZR_RIXTAB_SILICON,        // "Silicon ref. index", 93 rows
    ZR_RIXTAB_COUNT
};

// The table's spline (built once, shared, never freed by callers); null for
// an unknown number.
const CSpline* zrGetRefIndexTable(int which);

ZRCORE_API_END
#endif
