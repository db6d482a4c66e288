// The synthetic propagation constant of a mode; the copy of the mode's
// waveguide checksum it keeps is persisted with the mode.
#ifndef TESSOLAN_ENGINES_WGSYNTHBETA_H
#define TESSOLAN_ENGINES_WGSYNTHBETA_H

#include "zrcore/object/zrchecksum.h"

class wgEval;

class wgEVsynthBeta {
public:
    CheckSum modeSum;        // the mode's waveguide checksum (level 2)
    wgEval* mode = nullptr;  // back link, not owned
};

#endif
