// Fatal container errors (called from the containers' inline code, so
// exported although internal): index and size faults in the containers are
// programming errors, so they end the program with status 1 through the
// error machinery (exitfn) after formatting the message.
#ifndef ZRCORE_BASE_DETAIL_ZRARRAYERR_H
#define ZRCORE_BASE_DETAIL_ZRARRAYERR_H

#include "zrcore/platform/zrapi.h"

#if defined(__GNUC__)
#define ZR_PRINTF_LIKE(a, b) __attribute__((format(printf, a, b)))
#else
#define ZR_PRINTF_LIKE(a, b)
#endif

[[noreturn]] ZRCORE_API void zrContainerFatal(const char* format, ...) ZR_PRINTF_LIKE(1, 2);

#include <cstddef>
#include <cstdint>

// p + k for the pre-offset data pointers of the containers, which point
// before their first element so that the declared bounds index them
// directly.  Computed on the address so that no out-of-range pointer
// arithmetic is involved.
template <class T>
inline T* zrOffsetPtr(T* p, std::ptrdiff_t k)
{
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(k) * sizeof(T));
}

#include <climits>
#include <type_traits>

// Indices of other integer types are narrowed to int with saturation, so an
// index outside the int range still fails the bounds check instead of
// wrapping into it.  (These overloads also keep a[k] with, say, a size_t k
// from being ambiguous with the built-in subscript through the pointer
// conversions of the containers.)
template <class I>
using zrOtherIndex = typename std::enable_if<std::is_integral<I>::value && !std::is_same<I, int>::value, int>::type;

template <class I>
inline int zrIndexToInt(I i)
{
    if constexpr (std::is_signed<I>::value) {
        if (static_cast<long long>(i) < INT_MIN) return INT_MIN;
    }
    if (static_cast<unsigned long long>(i) > static_cast<unsigned long long>(INT_MAX) &&
        !(std::is_signed<I>::value && i < 0))
        return INT_MAX;
    return static_cast<int>(i);
}

#endif  // ZRCORE_BASE_DETAIL_ZRARRAYERR_H
