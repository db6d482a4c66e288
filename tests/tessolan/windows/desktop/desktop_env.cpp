// One program started in this process for the desktop workflows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_desktop_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop"
#include "../../inprocess_app_impl.h"
