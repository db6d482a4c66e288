// One program started in this process for the mode inspection windows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_inspect_XXXXXX"
#define INPROC_PICTURES "windows_inspect"
#include "../../inprocess_app_impl.h"
