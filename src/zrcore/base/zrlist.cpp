/*
 * Explicitly instantiates the list templates for a fixed set of element types, which gives the
 * extern template declarations in zrlist.h their definitions. An element type must be copyable and
 * assignable.
 */
#include "zrcore/base/zrlist.h"

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"

// ListBase<T> has its own entries because explicitly instantiating List<T> does not do the same
// for the members of its base.
template class ListBase<bool>;
template class ListBase<int>;
template class ListBase<float>;
template class ListBase<double>;
template class ListBase<std::complex<double>>;
template class List<bool>;
template class List<int>;
template class List<float>;
template class List<double>;
template class List<std::complex<double>>;
template class List<void*>;
template class ListBase<ZRString>;
template class List<ZRString>;
template class ItList<ZRString>;
template class List<PointT<int>>;
template class List<PointT<float>>;
template class List<PointT<double>>;
template class List<SizeT<int>>;
template class List<SizeT<float>>;
template class List<SizeT<double>>;
template class List<RectT<int>>;
template class List<RectT<float>>;
template class List<RectT<double>>;
template class List<char*>;
template class List<const char*>;
template class List<int*>;
template class List<double*>;
template class List<List<int>*>;
template class List<List<double>*>;
template class List<List<PointT<double>>*>;
