/*
 * Turns a sparse pattern and the half-step places of its unknowns into an elimination order by
 * cutting index ranges again and again. fdmPlaceOrder checks the input, builds a symmetric
 * adjacency, sets periodic ends aside at the tail and then works through a stack of ranges of one
 * permutation array. A range is split into connected pieces, loses a separator to its end, or,
 * once small, is ordered by AMD. The steps share that array, a scratch array and one stamp per
 * unknown, so they run one after another on a single Dissection.
 */
#include "tessolan/fdm/fdmorder.h"

#include <amd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Parts of at most this many unknowns are eliminated as they come: their
// fronts are small whatever their order.
constexpr int32_t kLeaf = 64;

// Half-open slice [lo, hi) of ord. Ranges waiting on the stack never overlap, so the order in
// which they are taken does not change the result.
struct Range {
    int32_t lo, hi;
};

// Working state of one ordering run. The place arrays are borrowed from the caller and must
// outlive the object; the vectors are scratch kept between calls so that parts do not allocate
// them anew.
class Dissection {
public:
    Dissection(int32_t n_, const int32_t* px_, const int32_t* py_) : n(n_), px(px_), py(py_) {}

    int32_t n;
    const int32_t* px;
    const int32_t* py;
    std::vector<int64_t> adjStart;
    std::vector<int32_t> adj;
    // ord is the permutation being refined in place; tmp is scratch that Part and Leaf refill
    // before reading, so nothing in it survives from one call to the next.
    std::vector<int32_t> ord, tmp;
    std::vector<char> cross;  // coupled to an unknown of the other component anywhere
    // Membership mark: an unknown belongs to the part at hand when its stamp equals a number drawn
    // for that part. Fresh numbers make clearing the array between parts unnecessary.
    std::vector<uint32_t> stamp;
    std::vector<int32_t> coord;
    std::vector<int32_t> pu, pv;  // the places turned by 45 degrees
    uint32_t counter = 0;

    // The pattern made symmetric, without its diagonal.
    bool Graph(const int64_t* colStart, const int64_t* rowIndex)
    {
        // Counting pass: an off-diagonal entry (i, j) adds one neighbour to both ends, shifted by
        // one place so that the running sum below turns counts into starts. Counts 2, 1, 3 become
        // starts 0, 2, 3, 6.
        adjStart.assign(size_t(n) + 1, 0);
        for (int32_t j = 0; j < n; ++j)
            for (int64_t k = colStart[j]; k < colStart[j + 1]; ++k) {
                const int64_t i = rowIndex[k];
                // The row range is checked in this first pass, which is what allows the second
                // pass to narrow the index to 32 bits and use it directly.
                if (i < 0 || i >= n) return false;
                if (i == j) continue;
                ++adjStart[size_t(i) + 1];
                ++adjStart[size_t(j) + 1];
            }
        for (int32_t i = 0; i < n; ++i) adjStart[size_t(i) + 1] += adjStart[size_t(i)];
        adj.resize(size_t(adjStart[size_t(n)]));
        std::vector<int64_t> at(adjStart.begin(), adjStart.end() - 1);
        for (int32_t j = 0; j < n; ++j)
            for (int64_t k = colStart[j]; k < colStart[j + 1]; ++k) {
                const int32_t i = int32_t(rowIndex[k]);
                if (i == j) continue;
                // A pattern that stores both (i, j) and (j, i) gets the neighbour twice in each
                // list. The searches tolerate that; Leaf removes the repeats before it calls AMD.
                adj[size_t(at[size_t(i)]++)] = j;
                adj[size_t(at[size_t(j)]++)] = i;
            }
        cross.assign(size_t(n), 0);
        for (int32_t u = 0; u < n; ++u)
            for (int64_t e = adjStart[size_t(u)]; e < adjStart[size_t(u) + 1]; ++e)
                if (Set(px[adj[size_t(e)]]) != Set(px[u])) cross[size_t(u)] = 1;
        return true;
    }

    // The unknowns with couplings across the window (periodic walls), on
    // the low side of each: eliminated last, they leave a graph whose
    // couplings all stay within two half steps.
    void Wraps(std::vector<char>& last) const
    {
        last.assign(size_t(n), 0);
        for (int32_t u = 0; u < n; ++u)
            for (int64_t k = adjStart[size_t(u)]; k < adjStart[size_t(u) + 1]; ++k) {
                const int32_t v = adj[size_t(k)];
                const int32_t dx = std::abs(px[v] - px[u]), dy = std::abs(py[v] - py[u]);
                // Marking one end is enough, since removing it removes the coupling. A coupling
                // from x = 0 to x = 40 marks the unknown at 0; the y distance is looked at only
                // when x does not already reach across.
                if (dx > 2)
                    last[size_t(px[u] < px[v] ? u : v)] = 1;
                else if (dy > 2)
                    last[size_t(py[u] < py[v] ? u : v)] = 1;
            }
    }

    static int Set(int32_t x) { return x & 1; }

    // Orders ord[r.lo, r.hi): separators after the parts they separate.
    void Part(Range r, std::vector<Range>& todo)
    {
        const int32_t size = r.hi - r.lo;
        // Two numbers per call: "in" for members not yet reached, "seen" for members already
        // gathered. Leaf runs before the search and so tests for "in", while the code after the
        // search tests for "seen".
        const uint32_t in = ++counter, seen = ++counter;
        for (int32_t k = r.lo; k < r.hi; ++k) stamp[size_t(ord[size_t(k)])] = in;
        if (size <= kLeaf) {
            Leaf(r, in);
            return;
        }
        // Connected pieces, each gathered in tmp.
        std::vector<int32_t> starts;
        // Breadth-first search with tmp as its own queue: q reads, w writes, and a piece occupies
        // the slots from its start up to w. Separators and periodic ends carry other stamps, so
        // the search does not pass through them.
        int32_t w = r.lo;
        for (int32_t k = r.lo; k < r.hi; ++k) {
            const int32_t s = ord[size_t(k)];
            if (stamp[size_t(s)] != in) continue;
            starts.push_back(w);
            int32_t q = w;
            tmp[size_t(w++)] = s;
            stamp[size_t(s)] = seen;
            while (q < w) {
                const int32_t u = tmp[size_t(q++)];
                for (int64_t e = adjStart[size_t(u)]; e < adjStart[size_t(u) + 1]; ++e) {
                    const int32_t v = adj[size_t(e)];
                    if (stamp[size_t(v)] != in) continue;
                    stamp[size_t(v)] = seen;
                    tmp[size_t(w++)] = v;
                }
            }
        }
        // Several pieces need no separator: they are laid side by side and queued. With a single
        // piece ord is left as it was and tmp is free again for the separator.
        if (starts.size() > 1) {
            std::copy(tmp.begin() + r.lo, tmp.begin() + r.hi, ord.begin() + r.lo);
            starts.push_back(r.hi);
            for (size_t c = 0; c + 1 < starts.size(); ++c) todo.push_back({starts[c], starts[c + 1]});
            return;
        }
        // One piece: its box, and the box and counts of the unknowns coupled
        // to the other component within it.
        int32_t x0 = std::numeric_limits<int32_t>::max(), x1 = std::numeric_limits<int32_t>::min();
        int32_t y0 = x0, y1 = x1, rx0 = x0, rx1 = x1, ry0 = x0, ry1 = x1;
        int64_t coupled[2] = {0, 0};
        for (int32_t k = r.lo; k < r.hi; ++k) {
            const int32_t u = ord[size_t(k)];
            x0 = std::min(x0, px[u]), x1 = std::max(x1, px[u]);
            y0 = std::min(y0, py[u]), y1 = std::max(y1, py[u]);
            bool c = false;
            // The cross flag covers the whole graph and skips most of the work; the stamp test
            // then asks whether the partner is still in this part, as earlier separators may have
            // taken it away.
            for (int64_t e = adjStart[size_t(u)]; cross[size_t(u)] && e < adjStart[size_t(u) + 1] && !c; ++e) {
                const int32_t v = adj[size_t(e)];
                c = stamp[size_t(v)] == seen && Set(px[v]) != Set(px[u]);
            }
            if (c) {
                ++coupled[Set(px[u])];
                rx0 = std::min(rx0, px[u]), rx1 = std::max(rx1, px[u]);
                ry0 = std::min(ry0, py[u]), ry1 = std::max(ry1, py[u]);
            }
        }
        // The diagonal cut across the longer side (in turned places) at the
        // median place.
        int32_t u0 = std::numeric_limits<int32_t>::max(), u1 = std::numeric_limits<int32_t>::min(), v0 = u0, v1 = u1;
        for (int32_t k = r.lo; k < r.hi; ++k) {
            const int32_t u = ord[size_t(k)];
            u0 = std::min(u0, pu[size_t(u)]), u1 = std::max(u1, pu[size_t(u)]);
            v0 = std::min(v0, pv[size_t(u)]), v1 = std::max(v1, pv[size_t(u)]);
        }
        const int32_t* p = u1 - u0 >= v1 - v0 ? pu.data() : pv.data();
        coord.resize(size_t(size));
        for (int32_t k = 0; k < size; ++k) coord[size_t(k)] = p[ord[size_t(r.lo + k)]];
        // The median place always holds at least one unknown, so the line is never empty and the
        // remaining range shrinks. With 100 unknowns, c is the value at sorted position 50.
        std::nth_element(coord.begin(), coord.begin() + size / 2, coord.end());
        const int32_t c = coord[size_t(size / 2)];
        int64_t line = 0;
        for (int32_t k = r.lo; k < r.hi; ++k) {
            const int32_t v = p[ord[size_t(k)]];
            // The line is two places thick. A coupling that moves the turned place by at most 2
            // gets from c - 1 no further than c + 1, so it cannot jump across.
            line += v == c || v == c + 1;
        }
        enum { kLine, kRing, kOneSet } kind = kLine;
        int64_t best = line;
        int oneSet = 0;
        if (coupled[0] + coupled[1] > 0) {
            // A ring separates something only if the part reaches more than two half steps beyond
            // the coupled box. The piece is connected, so a path leading out of the box must step
            // on the ring, which therefore cannot be empty.
            const bool outside = x0 < rx0 - 2 || x1 > rx1 + 2 || y0 < ry0 - 2 || y1 > ry1 + 2;
            if (outside) {
                int64_t ring = 0;
                for (int32_t k = r.lo; k < r.hi; ++k) {
                    const int32_t u = ord[size_t(k)];
                    ring += InRing(u, rx0, rx1, ry0, ry1);
                }
                if (ring <= best) kind = kRing, best = ring;
            }
            // Couplings are symmetric, so both counts are positive here. Removing the coupled
            // unknowns of the smaller side cuts the two components apart, and the next call finds
            // them as separate pieces.
            oneSet = coupled[0] <= coupled[1] ? 0 : 1;
            if (coupled[oneSet] < best) kind = kOneSet, best = coupled[oneSet];
        }
        // The separator to the end of the range, the rest before it in order.
        int32_t a = r.lo, b = 0;
        // The kept unknowns are compacted in place; a never passes k, so no unread entry is
        // overwritten. The separator goes behind them and is not queued again, so it keeps its
        // present order and is eliminated after the rest.
        for (int32_t k = r.lo; k < r.hi; ++k) {
            const int32_t u = ord[size_t(k)];
            bool sep;
            if (kind == kLine) {
                const int32_t v = p[u];
                sep = v == c || v == c + 1;
            } else if (kind == kRing) {
                sep = InRing(u, rx0, rx1, ry0, ry1);
            } else {
                sep = false;
                if (Set(px[u]) == oneSet && cross[size_t(u)])
                    for (int64_t e = adjStart[size_t(u)]; e < adjStart[size_t(u) + 1] && !sep; ++e) {
                        const int32_t v = adj[size_t(e)];
                        sep = stamp[size_t(v)] == seen && Set(px[v]) != oneSet;
                    }
            }
            if (sep)
                tmp[size_t(b++)] = u;
            else
                ord[size_t(a++)] = u;
        }
        std::copy(tmp.begin(), tmp.begin() + b, ord.begin() + a);
        if (a > r.lo) todo.push_back({r.lo, a});
    }

    // A small part by minimum degree within it.
    std::vector<int64_t> lp, li, lperm;
    std::vector<int32_t> local;
    void Leaf(Range r, uint32_t in)
    {
        const int32_t size = r.hi - r.lo;
        if (size < 3) return;
        // Maps a global unknown to its position in the leaf. Values from earlier leaves stay
        // behind, so an entry may be read only after the stamp test has shown membership.
        if (local.size() != size_t(n)) local.assign(size_t(n), -1);
        for (int32_t k = 0; k < size; ++k) local[size_t(ord[size_t(r.lo + k)])] = k;
        lp.assign(size_t(size) + 1, 0);
        li.clear();
        for (int32_t k = 0; k < size; ++k) {
            const int32_t u = ord[size_t(r.lo + k)];
            for (int64_t e = adjStart[size_t(u)]; e < adjStart[size_t(u) + 1]; ++e) {
                const int32_t v = adj[size_t(e)];
                if (stamp[size_t(v)] == in) li.push_back(local[size_t(v)]);
            }
            // Sorting and removing repeats within the column gives AMD strictly increasing row
            // indices; lp is set afterwards, from the shortened list.
            std::sort(li.begin() + lp[size_t(k)], li.end());
            li.erase(std::unique(li.begin() + lp[size_t(k)], li.end()), li.end());
            lp[size_t(k) + 1] = int64_t(li.size());
        }
        lperm.resize(size_t(size));
        double control[AMD_CONTROL];
        amd_l_defaults(control);
        // Codes below AMD_OK are errors, and the leaf then keeps its incoming order, which is
        // still a valid permutation.
        if (amd_l_order(size, lp.data(), li.data(), lperm.data(), control, nullptr) < AMD_OK) return;
        for (int32_t k = 0; k < size; ++k) tmp[size_t(k)] = ord[size_t(r.lo + lperm[size_t(k)])];
        std::copy(tmp.begin(), tmp.begin() + size, ord.begin() + r.lo);
    }

    bool InRing(int32_t u, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1) const
    {
        const int32_t x = px[u], y = py[u];
        if (x < rx0 - 2 || x > rx1 + 2 || y < ry0 - 2 || y > ry1 + 2) return false;
        // Within two half steps of the box but not in it. For a box with x from 10 to 20, and y
        // inside its own range, x = 8, 9, 21 and 22 belong to the ring.
        return x < rx0 || x > rx1 || y < ry0 || y > ry1;
    }
};

}  // namespace

bool fdmPlaceOrder(int64_t n, const int64_t* colStart, const int64_t* rowIndex, const int32_t* placeX,
                   const int32_t* placeY, std::vector<int64_t>& order)
{
    // Unknowns are held as int32_t from here on, so larger problems are refused instead of
    // narrowed. The column starts must begin at 0 and never fall, because Graph uses them as loop
    // bounds.
    if (n < 1 || n >= std::numeric_limits<int32_t>::max() / 2 || !colStart || !rowIndex || !placeX || !placeY)
        return false;
    if (colStart[0] != 0) return false;
    for (int64_t j = 0; j < n; ++j)
        if (colStart[j + 1] < colStart[j]) return false;
    try {
        Dissection d(int32_t(n), placeX, placeY);
        if (!d.Graph(colStart, rowIndex)) return false;
        std::vector<char> last;
        d.Wraps(last);
        d.ord.reserve(size_t(n));
        for (int32_t u = 0; u < d.n; ++u)
            if (!last[size_t(u)]) d.ord.push_back(u);
        // The periodic ends fill the tail from here on and never enter the stack, so they stay
        // behind the dissected unknowns in index order.
        const int32_t inner = int32_t(d.ord.size());
        for (int32_t u = 0; u < d.n; ++u)
            if (last[size_t(u)]) d.ord.push_back(u);
        d.tmp.resize(size_t(n));
        d.stamp.assign(size_t(n), 0);
        d.pu.resize(size_t(n));
        d.pv.resize(size_t(n));
        for (int32_t u = 0; u < d.n; ++u) {
            d.pu[size_t(u)] = placeX[u] + placeY[u];
            d.pv[size_t(u)] = placeX[u] - placeY[u];
        }
        std::vector<Range> todo{{0, inner}};
        // Terminates because a call finishes a leaf, splits a range into smaller pieces, or takes
        // a non-empty separator off it.
        while (!todo.empty()) {
            const Range r = todo.back();
            todo.pop_back();
            d.Part(r, todo);
        }
        order.assign(d.ord.begin(), d.ord.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
