// The field-profile view of a mode: the resolution at which its profile is
// sampled and the link back to the mode it belongs to.
#ifndef TESSOLAN_ENGINES_WGEVPROFILE_H
#define TESSOLAN_ENGINES_WGEVPROFILE_H

#include <cstdint>

class wgEval;
class wgCalcEngine;

class wgEVprofile {
public:
    int32_t nx = 60, ny = 60;
    wgEval* mode = nullptr;          // back link; null for a detached mode
    wgCalcEngine* engine = nullptr;  // engine for the next profile update, borrowed
};

#endif
