// One program started in this process for the plot utilities of the shell.
#define INPROC_TEMP_TEMPLATE "/tmp/tessolan_plots_XXXXXX"
#define INPROC_PICTURES "shell_plots"
#include "../../inprocess_app_impl.h"
