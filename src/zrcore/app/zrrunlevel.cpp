/*
 * Holds the storage of the run level count, initially zero.
 */
#include "zrcore/app/zrrunlevel.h"

int32_t running = 0;
