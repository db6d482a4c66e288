// ZRStringTokenizer: splits a text at delimiter characters once, on
// construction, and hands the pieces out in order.  The tokens are the
// list's own elements, so they can also be counted and read by position.
#ifndef ZRCORE_BASE_ZRTOKENIZER_H
#define ZRCORE_BASE_ZRTOKENIZER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

class ZRStringTokenizer : public List<ZRString> {
public:
    // Empty tokens are never produced: consecutive delimiters and delimiters
    // at either end are skipped.  With returnDelimiters each delimiter is
    // also handed out as a one-character token.
    ZRStringTokenizer(const ZRString& text, const ZRString& delimiters, bool returnDelimiters);

    bool HasMoreTokens() const { return cursor_ <= size(); }
    // The next token, or an empty string (cursor unchanged) when none is left.
    ZRString GetNextToken();

private:
    int cursor_ = 1;
};

ZRCORE_API_END
#endif
