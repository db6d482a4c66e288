// Matching the layer interfaces of two slabs displaced against each other.
#include <cmath>

#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace {

// Layer k of s becomes two layers of thicknesses first and (old - first).
void Split(List<wgLayer>& layers, List<int>& splits, int k, double first, double second)
{
    const wgLayer copy = layers[k];
    layers.insert(k, copy);
    splits.append(k);
    layers[k].size = first;
    layers[k + 1].size = second;
}

}  // namespace

void wgSlabWG::wgMatchslabs(wgSlabWG& B, int& pA, int& pB, double x)
{
    if (splits.size() || B.splits.size()) {
        CodeError("wgMatchslabs", "effidxcecomm", 1936);
        return;
    }
    const double hA = GetHeight(), hB = B.GetHeight();
    const double tol = 1e-14 * (hA > hB ? hA : hB);
    pA = pB = 1;
    // Position of B's layer-1 edge measured from A's layer-1 edge.
    double a = x + (hA - hB) / 2;
    if (std::fabs(a) > tol) {
        // The slab whose layer-1 edge lies outside the common extent is cut
        // where the other begins.
        wgSlabWG& S = a > tol ? *this : B;
        int& index = a > tol ? pA : pB;
        if (a < 0) a = -a;
        double sum = 0;
        int k = 1;
        for (; k <= S.layers.size(); ++k) {
            const double t = S.layers[k].size.GetValue();
            sum += t;
            if (sum > a + tol) {
                Split(S.layers, S.splits, k, t - (sum - a), sum - a);
                index = k + 1;
                break;
            }
        }
        if (k > S.layers.size()) {
            index = k;  // no overlap: past the last layer
            return;
        }
    }
    for (int i = pA, j = pB; i <= layers.size() && j <= B.layers.size(); ++i, ++j) {
        if (zrerr() == ZRERR_CANCEL) return;
        const double tA = layers[i].size.GetValue(), tB = B.layers[j].size.GetValue();
        if (std::fabs(tA - tB) <= tol) continue;
        if (tA > tB)
            Split(layers, splits, i, tB, tA - tB);
        else
            Split(B.layers, B.splits, j, tA, tB - tA);
    }
}
