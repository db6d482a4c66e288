// One program started in this process for the walk of the dialogs' fields.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_fields_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop_fields"
#include "../../../inprocess_app_impl.h"
