// Threads that acquire, find and release profiles of a few shared keys, as
// the mode objects of a device evaluation do, under a small memory limit so
// that swapping runs beside them.  Every profile found under a key must hold
// that key's field; no profile may be lost or doubled.
#ifndef TESTS_TESSOLAN_ENGINES_PROFILESTRESS_H
#define TESTS_TESSOLAN_ENGINES_PROFILESTRESS_H

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"

// Each of `threads` threads takes `rounds` turns at the pool: a count, so a
// loaded machine makes the run slower, never shorter.
inline void runProfileStress(int rounds, int threads)
{
    constexpr int kKeys = 6;
    std::atomic<long> wrong{0}, built{0}, reused{0}, errors{0};
    auto body = [&](int id) {
        zrerr().reset();
        std::vector<wgVMProfile*> held;
        unsigned seed = 12345u + 977u * static_cast<unsigned>(id);
        for (int round = 0; round < rounds; ++round) {
            seed = seed * 1103515245u + 12345u;
            const int k = static_cast<int>((seed >> 16) % kKeys);
            CheckSum key;
            key.Append(k + 1);
            const std::complex<double> beta(1.0 + k, 0.0);
            wgProfileGrid g;
            g.nx = 20 + k;
            g.ny = 16;
            g.xmax = g.ymax = 1;
            wgVMProfile* p = wgFindInUseVMP(key, beta);
            if (p) {
                reused.fetch_add(1);
            } else {
                p = wgAcquireVMP(g, (k & 1) != 0);
                if (!p) {
                    errors.fetch_add(1);
                    continue;
                }
                p->SetGrid(g, (k & 1) != 0);
                wgVMPLine line;
                for (int i = 0; i <= g.nx; ++i) {
                    p->GetStoredLine(line, i);
                    for (int j = 0; j < line.size; ++j) line.re[0][j] = float(1000 * k + i);
                }
                line.release();
                p->components = WG_CPT_EX;
                p->setBeta(beta);
                wgSetVMPKey(p, key);
                built.fetch_add(1);
            }
            // The field must be this key's.
            {
                wgVMPLine line;
                for (int i = 0; i <= g.nx; i += 7) {
                    p->GetStoredLine(line, i);
                    if (zrerr() || line.size != g.ny + 1 || line.re[0][3] != float(1000 * k + i)) wrong.fetch_add(1);
                }
            }
            if (zrerr()) {
                errors.fetch_add(1);
                zrerr().reset();
            }
            held.push_back(p);
            if (held.size() > 3 || (seed & 0x100)) {
                unref(held.front());
                held.erase(held.begin());
            }
        }
        for (wgVMProfile* p : held) unref(p);
        if (zrerr()) errors.fetch_add(1);
    };
    const wgVMPoolCounts start = wgGetVMPoolCounts();
    wgSetVMPMemoryLimit(0.02);  // a few profiles in memory, the rest swapped
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) ts.emplace_back(body, t);
    for (std::thread& t : ts) t.join();
    wgSetVMPMemoryLimit(0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
    EXPECT_GT(built.load(), 0);
    EXPECT_GT(reused.load(), 0);
    const wgVMPoolCounts end = wgGetVMPoolCounts();
    EXPECT_EQ(end.inUse, start.inUse) << "every reference released";
    wgFreeSpareVMPs();
    const wgVMPoolCounts freed = wgGetVMPoolCounts();
    EXPECT_EQ(freed.live, start.live - start.spare) << "no profile lost or left behind";
    EXPECT_EQ(freed.swapped, 0);
    EXPECT_NEAR(freed.heldMB, freed.inMemoryMB, 1e-9) << "the pool's count matches the storage held";
}

#endif
