// One program started in this process for the canvas's zoom dialogs.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_canvaszoom_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop_canvaszoom"
#include "../../../inprocess_app_impl.h"
