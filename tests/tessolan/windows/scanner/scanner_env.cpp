// One program started in this process for the scanner windows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_scanner_XXXXXX"
#define INPROC_PICTURES "windows_scanner"
#include "../../inprocess_app_impl.h"
