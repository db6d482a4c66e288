// Library-internal pieces of the stroke-font text state.
#ifndef ZRCORE_ZENTAVIS_DETAIL_ZVTEXTSTATE_H
#define ZRCORE_ZENTAVIS_DETAIL_ZVTEXTSTATE_H

#include "zrcore/zentavis/zvdc.h"

// Builds the font table anew with the four built-in fonts.
void zvBuildFontTable();
// Empties the font table and forgets the current font.
void zvClearFontTable();
// True when the text state is not built for the context's font and angle,
// or its size.
bool zvTextStateDiffers(const zvDC& dc);

#endif
