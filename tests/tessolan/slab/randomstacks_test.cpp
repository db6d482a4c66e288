// Random stacks of a few materials against their transfer matrices: the
// modes between walls are the zeros of the field (or its derivative) shot
// from one wall to the other, the modes of a periodic stack the values
// where the period's trace is 2.  The references are found by sign changes
// on a fine grid and bisection, independent of the search's own shooting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tessolan/slab/rswgmode.h"
#include "tessolan/slab/slab_stack.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"

namespace randomstacks {

using slabstack::Carry;
using slabstack::ExpectModes;
using slabstack::kK02;
using slabstack::Layer;
using slabstack::MakeStack;
using slabstack::Roots;

std::vector<Layer> RandomStack(std::mt19937& rng, int fewest, int most, double thickest)
{
    static const double eps[] = {1.0, 2.1025, 4.0, 12.25};
    std::vector<Layer> st;
    const int n = fewest + int(rng() % unsigned(most - fewest + 1));
    for (int i = 0; i < n; ++i) st.push_back({eps[rng() % 4], 0.05 + thickest * double(rng() % 1000) / 1000.0});
    return st;
}

std::string Describe(const std::vector<Layer>& st)
{
    std::string s;
    for (const Layer& l : st) s += " {" + std::to_string(l.eps) + ", " + std::to_string(l.d) + "}";
    return s;
}

class RandomStacks : public slabstack::ErrorsCleared {};

// The walls' conditions: TE's electric field vanishes on a metal wall and
// its derivative on a magnetic one; TM's magnetic field the other way round.
TEST_F(RandomStacks, WalledStacksMatchTheirTransferMatrix)
{
    struct Case {
        bool tm;
        int wall;
        bool fieldVanishes;
    };
    const Case cases[] = {
        {false, WGBC_METAL, true}, {false, WGBC_MAGWALL, false}, {true, WGBC_METAL, false}, {true, WGBC_MAGWALL, true}};
    std::mt19937 rng(20261218);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 12; ++trial) {
            const std::vector<Layer> st = RandomStack(rng, 1, 5, 0.8);
            SCOPED_TRACE(std::string(c.tm ? "TM" : "TE") + (c.wall == WGBC_METAL ? " metal" : " magnetic") +
                         Describe(st));
            double emax = 0;
            for (const Layer& l : st) emax = std::max(emax, l.eps);
            const double hi = kK02 * emax + 1, lo = hi - 150;
            const auto f = [&](double b2) {
                double v = c.fieldVanishes ? 0 : 1, u = c.fieldVanishes ? 1 : 0;
                Carry(st, b2, c.tm, v, u);
                return c.fieldVanishes ? v : u;
            };
            wgSlabWG s;
            MakeStack(s, st, c.wall);
            zrerr().reset();
            ExpectModes(s, c.tm, lo, Roots(f, hi, lo, 30000));
        }
    }
}

// Periods of two to four layers of at least two materials (a uniform
// period's pairs touch 2 without crossing it, which the reference's sign
// changes would miss).
TEST_F(RandomStacks, PeriodicStacksMatchTheirTrace)
{
    std::mt19937 rng(1812);
    for (int trial = 0, done = 0; done < 24 && trial < 1000; ++trial) {
        const std::vector<Layer> st = RandomStack(rng, 2, 4, 0.8);
        const bool tm = rng() % 2;
        double emax = 0, emin = 1e9;
        for (const Layer& l : st) {
            emax = std::max(emax, l.eps);
            emin = std::min(emin, l.eps);
        }
        if (emin == emax) continue;
        ++done;
        SCOPED_TRACE(std::string(tm ? "TM" : "TE") + Describe(st));
        const double hi = kK02 * emax + 1, lo = hi - 150;
        const auto f = [&](double b2) {
            double a = 1, b = 0, c = 0, d = 1;
            Carry(st, b2, tm, a, b, true);
            Carry(st, b2, tm, c, d, true);
            return a + d - 2;
        };
        wgSlabWG s;
        MakeStack(s, st, WGBC_PERIODIC);
        zrerr().reset();
        ExpectModes(s, tm, lo, Roots(f, hi, lo, 60000));
    }
}

}  // namespace randomstacks
