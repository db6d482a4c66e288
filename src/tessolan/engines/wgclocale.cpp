/*
 * Switches the calling thread to one shared C locale, restoring the previous one on destruction.
 */
#include "tessolan/engines/wgclocale.h"

namespace {
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}
}  // namespace

wgCLocaleScope::wgCLocaleScope() : old(CLocale() ? uselocale(CLocale()) : (locale_t)0) {}

wgCLocaleScope::~wgCLocaleScope()
{
    // Null means the constructor switched nothing.
    if (old) uselocale(old);
}
