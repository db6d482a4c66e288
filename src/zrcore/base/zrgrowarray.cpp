/*
 * Instantiates zrGrowArrayT for the element types its header declares extern.
 */
#include "zrcore/base/zrgrowarray.h"

template class zrGrowArrayT<void*>;
template class zrGrowArrayT<bool>;
template class zrGrowArrayT<int>;
template class zrGrowArrayT<float>;
template class zrGrowArrayT<double>;
