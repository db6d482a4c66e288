// The toolkit's own arithmetic (layout, drawing) may raise floating-point
// exception flags.  They are not the program's: left standing, the next
// calculation's check point would report them as its own error ("Divide by
// zero").  The guard puts the flags back as they were before the windows
// were made.
#ifndef TESSOLAN_SHELL_TSFPGUARD_H
#define TESSOLAN_SHELL_TSFPGUARD_H

#include <cfenv>

class tsToolkitFPGuard {
public:
    tsToolkitFPGuard() { std::fegetenv(&saved); }
    ~tsToolkitFPGuard() { std::fesetenv(&saved); }
    tsToolkitFPGuard(const tsToolkitFPGuard&) = delete;
    tsToolkitFPGuard& operator=(const tsToolkitFPGuard&) = delete;

private:
    std::fenv_t saved;
};

#endif
