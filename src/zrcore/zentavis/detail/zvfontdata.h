// The built-in stroke fonts 0..3 (generated tables).
#ifndef ZRCORE_ZENTAVIS_DETAIL_ZVFONTDATA_H
#define ZRCORE_ZENTAVIS_DETAIL_ZVFONTDATA_H

extern const unsigned char* const zvBuiltinStrokeFonts[4];
extern const unsigned zvBuiltinStrokeFontSizes[4];

#endif
