// Line ends of the texts the readers take in (files, edited blocks).
#ifndef ZRCORE_BASE_ZRLINEENDS_H
#define ZRCORE_BASE_ZRLINEENDS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <string>

// The text with every line end made one LF: a CR LF pair and a lone CR each
// end a line, as editors and the command language show them.  A CR kept in
// a line hid what an editor shows as the next lines (a layer after a
// comment), and the CRs before a line end went one at each save.
std::string zrNormaliseLineEnds(const char* text, size_t len);

ZRCORE_API_END
#endif
