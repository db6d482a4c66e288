/*
 * Writes and reads a slab mode's eigenvalue record field by field in one fixed order, and derives
 * a mode's wavenumber from its wavelength.
 */
#include "tessolan/engines/wgslabmode.h"

#include <cmath>
#include <vector>

#include "tessolan/engines/wgbinio.h"

bool wgEvswg::Write(FILE* f) const
{
    using wgbin::Put;
    Put(f, bsq.real());
    Put(f, bsq.imag());
    Put(f, coef.real());
    Put(f, coef.imag());
    Put(f, first);
    Put(f, last);
    const int32_t n = ifaceVal.alloced() ? ifaceVal.size() : 0;
    Put(f, n);
    for (int i = 1; i <= n; ++i) {
        Put(f, ifaceVal[i].real());
        Put(f, ifaceVal[i].imag());
    }
    return std::ferror(f) == 0;
}

bool wgEvswg::Read(FILE* f)
{
    using wgbin::Get;
    double b[4];
    int32_t fl = 0, la = 0;
    // Unsigned, so a stored -1 becomes 4294967295 and fails the upper limit below.
    uint32_t n = 0;
    if (!Get(f, b[0]) || !Get(f, b[1]) || !Get(f, b[2]) || !Get(f, b[3]) || !Get(f, fl) || !Get(f, la) || !Get(f, n))
        return false;
    if (n > kMaxValues || !wgbin::CountFits(f, (long long)n, 16)) return false;
    std::vector<double> raw;
    if (!wgbin::ReadPieces(f, 2LL * n, raw)) return false;
    // Members change only from here on, after the last read that can fail.
    bsq = {b[0], b[1]};
    coef = {b[2], b[3]};
    first = fl;
    last = la;
    ifaceVal.alloc(int(n));
    // The vector counts from 1, raw from 0: raw[2] and raw[3] fill ifaceVal[2].
    for (uint32_t i = 0; i < n; ++i) ifaceVal[int(i) + 1] = {raw[2 * i], raw[2 * i + 1]};
    return true;
}

template <class T>
double wgSwgMode<T>::SetLambda(double l)
{
    lambda = l;
    k0 = l > 0 ? 2 * M_PI / l : 0.0;
    return k0;
}

// The template body is visible only here, so another T needs its own line.
template struct wgSwgMode<double>;
template struct wgSwgMode<std::complex<double>>;
