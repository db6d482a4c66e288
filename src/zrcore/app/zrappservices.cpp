#include "zrcore/app/zrappservices.h"

zrAppServices& zrGetAppServices()
{
    static zrAppServices services;
    return services;
}
