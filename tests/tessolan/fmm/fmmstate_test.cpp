// The engine's state file: a round trip gives the same payload, a file with
// more slab modes serves a smaller count, and no damaged file is believed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fmmtest_guides.h"

using namespace fmmtest;

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::vector<unsigned char> Payload(rFMMEngine& e)
{
    File f(std::tmpfile());
    e.OnSaveState(f.get());
    std::vector<unsigned char> v(size_t(std::ftell(f.get())));
    std::rewind(f.get());
    EXPECT_EQ(std::fread(v.data(), 1, v.size(), f.get()), v.size());
    return v;
}

File FileOf(const std::vector<unsigned char>& bytes)
{
    File f(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

struct Engine {
    std::unique_ptr<RWGuide> guide;
    std::unique_ptr<rFMMEngine> e;
    explicit Engine(int nmode, bool layered = false) : guide(MakeGuide(layered ? GuideD() : GuideC()))
    {
        e.reset(new rFMMEngine(guide.get()));
        e->SetCalcParms(Parms("V2 " + std::to_string(nmode) + " 0 1"), nullptr);
    }
};

// W at three trial values, bit for bit.
std::vector<double> Ws(rFMMEngine& e)
{
    std::vector<double> v;
    for (double x : {120.0, 150.0, 180.0}) {
        e.BuildW(x);
        for (int i = 1; i <= e.n; ++i)
            for (int j = 1; j <= e.n; ++j) v.push_back(e.work[i][j]);
    }
    return v;
}

}  // namespace

TEST(FMMState, RoundTripGivesTheSamePayload)
{
    zrerr().reset();
    Engine a(6);
    a.e->UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const std::vector<unsigned char> first = Payload(*a.e);
    Engine b(6);
    File f = FileOf(first);
    ASSERT_TRUE(b.e->OnLoadState(f.get(), 5));
    EXPECT_EQ(Payload(*b.e), first);
    EXPECT_EQ(b.e->betaSqMax, a.e->betaSqMax);
    EXPECT_EQ(Ws(*b.e), Ws(*a.e));
}

TEST(FMMState, LargerModeCountsServeSmallerOnes)
{
    zrerr().reset();
    Engine big(10), small(6), fresh(8);
    big.e->UpdateEngine();
    small.e->UpdateEngine();
    fresh.e->UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const std::vector<unsigned char> bigFile = Payload(*big.e), smallFile = Payload(*small.e);
    Engine load(8);
    File f = FileOf(bigFile);
    ASSERT_TRUE(load.e->OnLoadState(f.get(), 5));
    const std::vector<double> got = Ws(*load.e), want = Ws(*fresh.e);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i])));
    Engine refuse(8);
    File g = FileOf(smallFile);
    EXPECT_FALSE(refuse.e->OnLoadState(g.get(), 5));
}

TEST(FMMState, DamagedFilesAreRefused)
{
    zrerr().reset();
    Engine a(6, true);
    a.e->UpdateEngine();
    ASSERT_EQ(zrerr(), 0) << zrerr().chars(true);
    const std::vector<unsigned char> good = Payload(*a.e);
    ASSERT_GT(good.size(), 200u);
    struct Row {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int version;
    };
    auto flip = [](size_t at, unsigned char bit) { return [=](std::vector<unsigned char>& v) { v[at] ^= bit; }; };
    auto setInt = [](size_t at, int32_t value) {
        return [=](std::vector<unsigned char>& v) { std::memcpy(&v[at], &value, 4); };
    };
    const size_t n = good.size();
    const Row rows[] = {
        {"old version", [](std::vector<unsigned char>&) {}, 3},
        {"empty", [](std::vector<unsigned char>& v) { v.clear(); }, 5},
        {"cut after the mode count", [](std::vector<unsigned char>& v) { v.resize(4); }, 5},
        {"last byte missing", [](std::vector<unsigned char>& v) { v.pop_back(); }, 5},
        {"half the file", [n](std::vector<unsigned char>& v) { v.resize(n / 2); }, 5},
        {"a byte too many", [](std::vector<unsigned char>& v) { v.push_back(0); }, 5},
        {"huge stored count", setInt(0, 0x7fffffff), 5},
        {"negative stored count", setInt(0, -6), 5},
        {"stored count one more", setInt(0, 7), 5},
        {"search bound", flip(4 + 3, 0x10), 5},
        {"first slab eigenvalue", flip(28 + 2, 0x01), 5},
        {"a field value inside the stack", flip(28 + 44 + 16 + 5, 0x08), 5},
        {"a field value count", setInt(28 + 40, 3), 5},
        {"middle of the overlaps", flip(n - 8 * 40 + 1, 0x02), 5},
        {"last overlap value", flip(n - 1, 0x01), 5},
        {"lowest bit of an overlap", flip(n - 8 * 7, 0x01), 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> bad = good;
        row.damage(bad);
        Engine b(6, true);
        File f = FileOf(bad);
        EXPECT_FALSE(b.e->OnLoadState(f.get(), row.version));
        zrerr().reset();
    }
    // The update then evaluates again and holds sound modes.
    Engine c(6, true);
    c.e->UpdateEngine();
    EXPECT_EQ(Ws(*c.e), Ws(*a.e));
}
