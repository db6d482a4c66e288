// One program started in this process for the plots along z of the
// section windows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_zprofiles_XXXXXX"
#define INPROC_PICTURES "windows_zprofiles"
#include "../../inprocess_app_impl.h"
