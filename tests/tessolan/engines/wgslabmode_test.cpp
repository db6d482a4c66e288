/*
 * Checks the slab mode records: what a freshly allocated record holds, and that the binary form of
 * wgEvswg survives writing and reading. Bytes and ReadBack run Write and Read on memory streams,
 * so no file is touched. The second test takes one good byte image, damages copies of it in
 * different ways, and requires each Read to fail without altering its target.
 */
#include "tessolan/engines/wgslabmode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "zrcore/base/zrarray.h"

namespace {

std::vector<unsigned char> Bytes(const wgEvswg& e)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    EXPECT_TRUE(e.Write(f));
    std::fclose(f);
    // buf and len are certain to be up to date only after the stream is flushed or closed, so the
    // copy comes after fclose. The buffer then belongs to the caller and is freed here.
    std::vector<unsigned char> out(buf, buf + len);
    std::free(buf);
    return out;
}

bool ReadBack(wgEvswg& e, std::vector<unsigned char> b)
{
    // fmemopen may refuse a zero length, so the empty case is read from a single zero byte. b is a
    // copy, and the caller's bytes stay as they are.
    if (b.empty()) b.push_back(0);
    FILE* f = fmemopen(b.data(), b.size(), "rb");
    const bool ok = e.Read(f);
    std::fclose(f);
    return ok;
}

TEST(SlabModeRecord, FreshRecordsHoldTheirInitialValues)
{
    Array1d<wgSwgModeR> r(1, 3);
    Array1d<wgSwgModeC> c(1, 2);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r[i].boundaryField.size(), 0);
        EXPECT_EQ(r[i].boundaryDeriv.size(), 0);
        EXPECT_EQ(r[i].isTM, 0);
        EXPECT_EQ(r[i].normalised, 0);
        EXPECT_EQ(r[i].lambda, 0);
        EXPECT_EQ(r[i].slabEval.bsq, std::complex<double>(0, 0));
        EXPECT_EQ(r[i].slabEval.coef, std::complex<double>(1e50, 0));
        EXPECT_EQ(r[i].slabEval.ifaceVal.size(), 0);
    }
    c[2].boundaryField.alloc(4);
    c.alloc(1, 5);  // reallocation: the new elements start fresh
    // Element 2 exists before and after, so a size of 0 shows that its old four entries were not
    // carried over.
    EXPECT_EQ(c[2].boundaryField.size(), 0);
    EXPECT_DOUBLE_EQ(c[1].SetLambda(1.55), 2 * M_PI / 1.55);
    EXPECT_DOUBLE_EQ(c[1].lambda, 1.55);
}

TEST(SlabModeRecord, BinaryFormRoundTripsAndRefusesDamage)
{
    wgEvswg e;
    e.bsq = {12.5, -0.25};
    e.coef = {3, 4};
    e.first = 2;
    e.last = 5;
    e.ifaceVal.alloc(3);
    e.ifaceVal[1] = {1, -1};
    e.ifaceVal[3] = {0.5, 2};
    const std::vector<unsigned char> good = Bytes(e);
    // Two complex numbers of 16 bytes, three 4-byte integers, then three interface values of 16
    // bytes: 92 in all.
    ASSERT_EQ(good.size(), 32u + 12 + 48);
    wgEvswg r;
    ASSERT_TRUE(ReadBack(r, good));
    EXPECT_EQ(r.bsq, e.bsq);
    EXPECT_EQ(r.coef, e.coef);
    EXPECT_EQ(r.first, 2);
    EXPECT_EQ(r.last, 5);
    ASSERT_EQ(r.ifaceVal.size(), 3);
    EXPECT_EQ(r.ifaceVal[3], e.ifaceVal[3]);
    EXPECT_EQ(Bytes(r), good);

    // The count is the third integer, after the 32 bytes of complex numbers and the 8 of first and
    // last, hence offset 40.
    auto setCount = [](std::vector<unsigned char>& b, int32_t n) { std::memcpy(&b[40], &n, 4); };
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const Case cases[] = {
        {"count above a million", [&](std::vector<unsigned char>& b) { setCount(b, 1000001); }},
        {"negative count", [&](std::vector<unsigned char>& b) { setCount(b, -1); }},
        {"count beyond the file", [&](std::vector<unsigned char>& b) { setCount(b, 4); }},
        {"short coefficients", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }},
        {"short header", [](std::vector<unsigned char>& b) { b.resize(30); }},
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> b = good;
        c.damage(b);
        wgEvswg k;
        // A marker that shows whether a failed read stored part of the header.
        k.first = 77;
        EXPECT_FALSE(ReadBack(k, b));
        EXPECT_EQ(k.first, 77);  // unchanged
    }
    wgEvswg empty;
    wgEvswg er;
    ASSERT_TRUE(ReadBack(er, Bytes(empty)));
    EXPECT_EQ(er.ifaceVal.size(), 0);
    EXPECT_EQ(er.coef, std::complex<double>(1e50, 0));
}

}  // namespace
