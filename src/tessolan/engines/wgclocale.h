// Numbers written to or read from texts that travel (project files, state
// files, command strings, printed diagnostics) use the C locale, whatever
// locale the toolkit has set for the thread.
#ifndef TESSOLAN_ENGINES_WGCLOCALE_H
#define TESSOLAN_ENGINES_WGCLOCALE_H

#include <locale.h>

class wgCLocaleScope {
public:
    wgCLocaleScope();
    ~wgCLocaleScope();
    wgCLocaleScope(const wgCLocaleScope&) = delete;
    wgCLocaleScope& operator=(const wgCLocaleScope&) = delete;

private:
    locale_t old;
};

#endif
