// One program started in this process for the mode inspection windows (inprocess_app.h).
#ifndef TESTS_TESSOLAN_WINDOWS_INSPECT_SUPPORT_H
#define TESTS_TESSOLAN_WINDOWS_INSPECT_SUPPORT_H

#include "../../inprocess_app.h"

namespace insp = inproc;

#endif
