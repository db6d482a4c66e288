// The mode list's search side: the context every mode search reports
// through, and the sink that files each mode found.
#ifndef TESSOLAN_ENGINES_WGEVLIST_H
#define TESSOLAN_ENGINES_WGEVLIST_H

#include <cstdint>

#include "tessolan/engines/wgsolverparms.h"

class wgEVlist;
class wgCalcEngine;

struct wgBasisSetContext {
    wgZidodParms zidod;
    int32_t nFound = 0, first = 0, last = 0;
    wgEVlist* list = nullptr;
    wgCalcEngine* engine = nullptr;
    void* cxScan = nullptr;  // the complex scan's context while it runs
};

#endif
