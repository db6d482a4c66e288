// One program started in this process for the main window's tools menu,
// the node types it offers and the device and layout windows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_frames_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop_frames"
#include "../../../inprocess_app_impl.h"
