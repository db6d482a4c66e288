// One program started in this process for the ways the program ends.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_shutdown_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop_shutdown"
#include "../../../inprocess_app_impl.h"
