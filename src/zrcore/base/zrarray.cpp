#include "zrcore/base/zrarray.h"

#include <cstdarg>
#include <cstdlib>

#include "zrcore/base/zrerror.h"

void zrContainerFatal(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    exitfn(1, "%s", buf);
    // exitfn ends the program; should an installed hook return, the fault
    // must still not reach the caller.
    std::exit(1);
}

template class Array1d<char>;
template class Array1d<char*>;
template class Array1d<const char*>;
template class Array1d<int>;
template class Array1d<float>;
template class Array1d<double>;
template class Array1d<std::complex<double>>;
template class Array1d<void*>;
template class Array1d<Array1d<double>>;
template class Array2d<char>;
template class Array2d<char*>;
template class Array2d<int>;
template class Array2d<float>;
template class Array2d<double>;
template class Array2d<void*>;
