/*
 * Finds the local maxima of a sampled curve window by window, sharpens each with parabolas through
 * its neighbours and keeps the highest in the caller's arrays. getLargestPeaks picks the largest
 * sample of a window, hands it to a refine function, then merges, stores or drops the result.
 * Peaks ties the two output arrays to a parallel used flag, and its sort moves all three together.
 * A sort changes slot numbers, so none may be carried over from one candidate to the next.
 */
#include "zrcore/numerics/zrpeaks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

struct Vertex {
    double x, y;
};

// Parabola y = A (x - x0)^2 + B (x - x0) + y0 through three samples; false
// when it is degenerate (A = 0 or not finite).
bool parabolaVertex(const float* x, const float* y, int i0, int i1, int i2, Vertex& v)
{
    const double X0 = x[i0], X1 = x[i1], X2 = x[i2];
    const double Y0 = y[i0], Y1 = y[i1], Y2 = y[i2];
    // The samples (0,1), (1,3), (2,2) give A = -1.5 and B = 3.5, so d = 1.167 and the vertex is
    // about (1.167, 3.042). Two equal x values make the divisor zero, which the finite test turns
    // into false.
    const double A = ((X0 - X2) * (Y0 - Y1) - (Y0 - Y2) * (X0 - X1)) /
                     ((X2 - X0) * (X2 - X0) * (X0 - X1) - (X1 - X0) * (X1 - X0) * (X0 - X2));
    if (A == 0.0 || !std::isfinite(A)) return false;
    const double B = (Y0 - Y1 + A * (X1 - X0) * (X1 - X0)) / (X0 - X1);
    const double d = -B / (2.0 * A);
    v.x = X0 + d;
    v.y = (A * d + B) * d + Y0;
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool refine3(const float* x, const float* y, int g, Vertex& v) { return parabolaVertex(x, y, g - 1, g, g + 1, v); }

// Two parabolas, the first around g and the second through the samples from
// `second` on, combined by their heights; any doubt falls back to 3 points.
bool refineTwo(const float* x, const float* y, int g, int second, int last, Vertex& v)
{
    Vertex v1, v2;
    if (!parabolaVertex(x, y, g - 1, g, g + 1, v1)) return refine3(x, y, g, v);
    if (!parabolaVertex(x, y, second, second + 1, second + 2, v2)) return refine3(x, y, g, v);
    const double lo = x[g - 1], hi = x[last];
    if (v1.x < lo || v1.x > hi || v2.x < lo || v2.x > hi) return refine3(x, y, g, v);
    if (v1.x == v2.x) {
        v = v2;
        return true;
    }
    if (v2.y + v1.y == 0.0) return refine3(x, y, g, v);
    // Mean position weighted by height, with the height read off the line joining the vertices:
    // (2, 3) and (4, 1) give xm = 2.5 and y = 2.5. Equal positions and a zero height sum are
    // divisors here, hence the exits above.
    const double xm = (v2.x * v2.y + v1.x * v1.y) / (v2.y + v1.y);
    v.x = xm;
    v.y = v1.y + (xm - v1.x) / (v2.x - v1.x) * (v2.y - v1.y);
    return true;
}

bool refine4(const float* x, const float* y, int g, Vertex& v)
{
    if (!(y[g + 1] > y[g + 2])) return refine3(x, y, g, v);
    return refineTwo(x, y, g, g, g + 2, v);
}

bool refine5(const float* x, const float* y, int g, Vertex& v)
{
    // Heights 1, 5, 3, 4, 2 from g - 1 on rise again at g + 2 and fall after it, so the second
    // parabola is centred on that neighbouring hump. If the curve has not fallen by g + 3, three
    // points must do.
    if (y[g + 2] < y[g + 1]) return refine4(x, y, g, v);
    if (y[g + 3] >= y[g + 2]) return refine3(x, y, g, v);
    return refineTwo(x, y, g, g + 1, g + 3, v);
}

// The stored peaks: positions, heights and whether a slot holds a peak.
struct Peaks {
    float* px;
    float* py;
    // Zero can be a real position or height, so this flag, not the contents, tells an empty slot.
    std::vector<char> used;
    int count;
    bool byHeight;

    float key(int i) const { return byHeight ? py[i] : px[i]; }
    void swap(int i, int j)
    {
        std::swap(px[i], px[j]);
        std::swap(py[i], py[j]);
        std::swap(used[i], used[j]);
    }

    // Quicksort (median of three, insertion below 8 elements, smaller part
    // first) with a fixed pending-range stack of 50 entries.
    void sort()
    {
        constexpr int kStack = 50, kSmall = 7;
        int stack[kStack];
        int top = 0, l = 0, ir = count - 1;
        for (;;) {
            if (ir - l < kSmall) {
                for (int j = l + 1; j <= ir; ++j) {
                    int i = j;
                    while (i > l && key(i - 1) > key(i)) {
                        swap(i - 1, i);
                        --i;
                    }
                }
                if (top == 0) return;
                ir = stack[--top];
                l = stack[--top];
                continue;
            }
            const int k = (l + ir) / 2;
            swap(k, l + 1);
            // These three swaps leave key(l) <= key(l + 1) <= key(ir); the two scans below have no
            // bounds test and rely on that to stop.
            if (key(l) > key(ir)) swap(l, ir);
            if (key(l + 1) > key(ir)) swap(l + 1, ir);
            if (key(l) > key(l + 1)) swap(l, l + 1);
            int i = l + 1, j = ir;
            const float a = key(l + 1);
            for (;;) {
                do ++i;
                while (key(i) < a);
                do --j;
                while (key(j) > a);
                if (j < i) break;
                swap(i, j);
            }
            swap(l + 1, j);
            // Each pending range takes two entries, so 25 fit; going on with the smaller part
            // keeps their number logarithmic in count.
            if (top + 2 > kStack) {
                zrerr().set("%s", "NSTACK too small in sort2.");
                return;
            }
            // Push the larger part, go on with the smaller one.
            if (ir - i + 1 >= j - l) {
                stack[top++] = i;
                stack[top++] = ir;
                ir = j - 1;
            } else {
                stack[top++] = l;
                stack[top++] = j - 1;
                l = i;
            }
        }
    }
};

}  // namespace

int getLargestPeaks(float* x, float* y, int n, float*& peakX, float*& peakY, int maxPeaks, int window, bool byHeight)
{
    if (window < 2) window = 2;
    if (n < window || !x || !y || maxPeaks <= 0) return -1;
    if (!peakX) peakX = new float[maxPeaks];
    if (!peakY) peakY = new float[maxPeaks];
    for (int i = 0; i < maxPeaks; ++i) peakX[i] = peakY[i] = 0.0f;
    Peaks pk{peakX, peakY, std::vector<char>(static_cast<size_t>(maxPeaks), 0), maxPeaks, byHeight};

    // With samples 1 apart and a window of 5, u is 2: peaks less than 2 apart count as one.
    const double u = std::fabs(static_cast<double>(x[window - 1]) - x[0]) / 2.0;
    int found = 0;
    for (int e = 1; e < n; e += window) {
        const int last = std::min(e + window - 1, n - 1);
        int g = e;
        for (int i = e + 1; i <= last; ++i)
            if (y[i] > y[g]) g = i;
        if (g == n - 1) break;
        // Strict on the left only, so a flat top is taken at its first sample.
        if (!(y[g] > y[g - 1] && y[g] >= y[g + 1])) continue;
        ++found;
        Vertex v;
        bool ok;
        // refine3 reads up to g + 1, refine4 up to g + 2 and refine5 up to g + 3; the tests on g
        // keep those reads inside the data.
        if (window < 4 || g == n - 2)
            ok = refine3(x, y, g, v);
        else if (window < 5 || g == n - 3)
            ok = refine4(x, y, g, v);
        else
            ok = refine5(x, y, g, v);
        if (!ok) return -1;
        const float xp = static_cast<float>(v.x), yp = static_cast<float>(v.y);

        // Stored peaks are at least u apart, so no more than two can be nearer than u to a new
        // one.
        int near[2] = {-1, -1}, nNear = 0;
        for (int j = 0; j < maxPeaks && nNear < 2; ++j)
            if (pk.used[j] && std::fabs(static_cast<double>(xp) - peakX[j]) < u) near[nNear++] = j;
        if (nNear == 1) {
            if (yp > peakY[near[0]]) {
                peakX[near[0]] = xp;
                peakY[near[0]] = yp;
                pk.sort();
            }
        } else if (nNear == 2) {
            if (yp > peakY[near[0]] && yp > peakY[near[1]]) {
                peakX[near[0]] = peakY[near[0]] = 0.0f;
                pk.used[near[0]] = 0;
                peakX[near[1]] = xp;
                peakY[near[1]] = yp;
                pk.sort();
                --found;
            }
        } else {
            // A free slot first, so that no stored peak is overwritten;
            // when all are taken the lowest one gives way to a higher peak.
            int slot = -1;
            for (int j = 0; j < maxPeaks; ++j)
                if (!pk.used[j]) {
                    slot = j;
                    break;
                }
            if (slot >= 0) {
                peakX[slot] = xp;
                peakY[slot] = yp;
                pk.used[slot] = 1;
            } else {
                int low = 0;
                for (int j = 1; j < maxPeaks; ++j)
                    if (peakY[j] < peakY[low]) low = j;
                if (yp > peakY[low]) {
                    peakX[low] = xp;
                    peakY[low] = yp;
                    pk.sort();
                }
            }
        }
    }
    // Peaks put into free slots were not sorted on entry. The returned count includes peaks that
    // found no room, so it can exceed maxPeaks.
    pk.sort();
    return found;
}
