/*
 * Checks a 128-bit checksum held in four 32-bit words against hand-worked values and against a
 * second implementation on one wide integer. An append first rotates the whole state left by 3
 * bits, then XORs the input words in from w0 on, so the result depends on the order of the inputs.
 * The mixed tests feed the same inputs to both sides and compare the hex strings. Appending
 * another checksum also rotates that one, by an amount taken from the current state.
 */
#include "zrcore/object/zrchecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Independent model: the value as one unsigned 128-bit integer, inputs as
// byte strings cut into little-endian words.
using u128 = unsigned __int128;

struct Model {
    u128 v = 0;
    static u128 rotl(u128 x, unsigned s)
    {
        s &= 127;
        // Zero needs its own branch because shifting a 128-bit value right by 128 is undefined.
        return s ? (x << s) | (x >> (128 - s)) : x;
    }
    void words(const std::vector<uint32_t>& d)
    {
        v = rotl(v, 3);
        // Word i lands in lane i % 4, so a fifth word is XORed onto the first. The rotation
        // happens once per call, not once per word.
        for (size_t i = 0; i < d.size(); ++i) v ^= u128(d[i]) << (32 * (i % 4));
    }
    void text(const std::string& t)
    {
        std::string b = t;
        // Adds one to four bytes, never none: "abc" gets one, while "abcd" and the empty text get
        // a full word of FE.
        b.append(4 - t.size() % 4, '\xFE');
        std::vector<uint32_t> d;
        for (size_t i = 0; i < b.size(); i += 4) {
            uint32_t w = 0;
            // Going from the last byte down puts the first one lowest, whatever the byte order of
            // the host.
            for (int k = 3; k >= 0; --k) w = (w << 8) | (unsigned char)b[i + k];
            d.push_back(w);
        }
        words(d);
    }
    void dbl(double x)
    {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        words({uint32_t(u), uint32_t(u >> 32)});
    }
    void sum(const Model& c)
    {
        // The amount is the XOR of the four words, cut to 7 bits (0 to 127). It has to be read
        // before words() rotates v.
        unsigned s = unsigned((v ^ (v >> 32) ^ (v >> 64) ^ (v >> 96)) & 127);
        u128 r = rotl(c.v, s);
        words({uint32_t(r), uint32_t(r >> 32), uint32_t(r >> 64), uint32_t(r >> 96)});
    }
    std::string hex() const
    {
        char buf[40];
        // The lowest word is printed first, matching w0 to w3, so this is not the usual hex form
        // of the 128-bit number.
        std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", unsigned(v), unsigned(v >> 32), unsigned(v >> 64),
                      unsigned(v >> 96));
        return buf;
    }
};

std::string Hex(const CheckSum& c)
{
    char buf[33];
    c.WriteString(buf, sizeof buf);
    return buf;
}

TEST(CheckSum, DocumentedValues)
{
    CheckSum abc;
    abc.Append("abc");
    EXPECT_EQ(abc.w0, 0xFE636261u);
    EXPECT_EQ(Hex(abc), "FE636261000000000000000000000000");

    CheckSum self = abc;
    // Rotating by 97 is three words plus one bit: FE636261 becomes FCC6C4C2 in w3 with a carry of
    // 1 into w0. The state rotated by 3 is F31B1308 with 7 in w1, and the XOR makes w0 F31B1309.
    // Source and target are one object, so the source must be read before the state changes.
    self.Append(self);  // s = 0x61 = 97
    EXPECT_EQ(Hex(self), "F31B13090000000700000000FCC6C4C2");

    CheckSum a, b;
    a.Append(1);
    a.Append(2);
    b.Append(2);
    b.Append(1);
    // 1 rotated by 3 is 8, and 8 ^ 2 = 0xA; the other way round, 2 becomes 16, and 16 ^ 1 = 0x11.
    EXPECT_EQ(a.w0, 0x0000000Au);
    EXPECT_EQ(b.w0, 0x00000011u);
    EXPECT_NE(a, b);  // order matters

    CheckSum one;
    one.Append(1.0);
    EXPECT_EQ(one.w0, 0u);
    EXPECT_EQ(one.w1, 0x3FF00000u);
    EXPECT_EQ(one.w2, 0u);
    EXPECT_EQ(one.w3, 0u);

    CheckSum empty;
    empty.Append("");
    EXPECT_EQ(Hex(empty), "FEFEFEFE000000000000000000000000");
}

TEST(CheckSum, TextPaddingAndLongInputsMatchModel)
{
    // Lengths around word boundaries and a text longer than four words, so
    // that words wrap onto w0 again within one call.
    const char* texts[] = {
        "",     "a",     "ab",        "abc",
        "abcd", "abcde", "x/y/z.mat", "a text of more than sixteen bytes, wrapping twice over the words"};
    for (const char* t : texts) {
        CheckSum c;
        Model m;
        c.Append(t);
        m.text(t);
        // The second append rotates a state that is already filled, which the first, starting from
        // zero, cannot test.
        c.Append(t);
        m.text(t);
        EXPECT_EQ(Hex(c), m.hex()) << "text \"" << t << "\"";
    }
}

TEST(CheckSum, MixedSequenceMatchesModel)
{
    CheckSum c, child;
    Model m, mc;
    child.Append(-7);
    mc.words({uint32_t(-7)});
    child.Append(1.5e-3);
    mc.dbl(1.5e-3);

    c.Append(true);
    m.words({1});
    c.Append(false);
    m.words({0});
    c.Append(0x123456789ABCDEFLL);
    m.words({0x89ABCDEFu, 0x01234567u});
    c.Append(-1LL);
    m.words({0xFFFFFFFFu, 0xFFFFFFFFu});
    c.Append(3.25);
    m.dbl(3.25);
    c.Append(std::complex<double>(1.0, -2.0));
    {
        Model t;
        uint64_t r, i;
        double a = 1.0, b = -2.0;
        std::memcpy(&r, &a, 8);
        std::memcpy(&i, &b, 8);
        // Both parts go in as four words under one rotation; two separate double appends would
        // rotate twice and give another result.
        m.words({uint32_t(r), uint32_t(r >> 32), uint32_t(i), uint32_t(i >> 32)});
    }
    c.Append("wg.mat");
    m.text("wg.mat");
    // Two appends per round rotate by 6 bits, so 40 rounds make 240, more than a full turn of 128.
    for (int k = 0; k < 40; ++k) {  // rotations carry bits across all words
        c.Append(child);
        m.sum(mc);
        c.Append(k);
        m.words({uint32_t(k)});
    }
    EXPECT_EQ(Hex(c), m.hex());

    // A zero rotation amount leaves the appended checksum as it is.
    CheckSum z, cz;
    Model mz, mcz;
    cz.Append(5);
    mcz.words({5});
    z.Append(cz);
    mz.sum(mcz);
    EXPECT_EQ(z.w0, 5u);
    EXPECT_EQ(Hex(z), mz.hex());
}

TEST(CheckSum, WriteStringRespectsBufferLength)
{
    CheckSum c;
    c.w0 = 0x01234567;
    c.w1 = 0x89ABCDEF;
    c.w2 = 0xDEADBEEF;
    c.w3 = 0x0000000F;
    struct Case {
        int len;
        const char* out;
    };
    // Only whole words of eight digits are written, as many as fit with the terminator: 32 leaves
    // room for three words, 33 for four.
    const Case cases[] = {
        {33, "0123456789ABCDEFDEADBEEF0000000F"},
        {40, "0123456789ABCDEFDEADBEEF0000000F"},
        {32, "0123456789ABCDEFDEADBEEF"},
        {17, "0123456789ABCDEF"},
        {16, "01234567"},
        {9, "01234567"},
    };
    for (const Case& k : cases) {
        char buf[48];
        std::memset(buf, 'Q', sizeof buf);
        c.WriteString(buf, k.len);
        EXPECT_STREQ(buf, k.out) << "len " << k.len;
        for (int i = k.len; i < (int)sizeof buf; ++i) ASSERT_EQ(buf[i], 'Q') << "wrote beyond len " << k.len;
    }
    char small[8];
    std::memset(small, 'Q', sizeof small);
    c.WriteString(small, 8);
    // Eight characters cannot hold a word and its terminator, so nothing is written, not even the
    // terminator. The buffer must not be read as a string then.
    for (char ch : small) EXPECT_EQ(ch, 'Q');
}

TEST(CheckSum, EqualityAndEmpty)
{
    CheckSum a, b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.w0 | a.w1 | a.w2 | a.w3, 0u);
    b.Append(0);  // rotation of zero and XOR of zero: still empty
    EXPECT_EQ(a, b);
    // Only the last word differs, so a comparison that stopped early would still call the two
    // equal.
    b.w3 = 1;
    EXPECT_NE(a, b);
    CheckSum c(b);
    EXPECT_EQ(c, b);
}

}  // namespace
