// One program started in this process for the plot and export workflows.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_plots_XXXXXX"
#define INPROC_REAL_BOXES
#define INPROC_PICTURES "windows_desktop_plots"
#include "../../../inprocess_app_impl.h"
