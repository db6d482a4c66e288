// One program started in this process for the plot utilities of the shell (inprocess_app.h).
#ifndef TESTS_TESSOLAN_SHELL_PLOTS_SUPPORT_H
#define TESTS_TESSOLAN_SHELL_PLOTS_SUPPORT_H

#include "../../inprocess_app.h"

namespace plots = inproc;

#endif
