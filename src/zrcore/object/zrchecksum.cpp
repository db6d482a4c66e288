/*
 * Reduces each kind of value to 32-bit words, laid out byte by byte in little-endian order so the
 * host's byte order does not matter, and feeds them to one private mixing routine. That routine
 * rotates the state before it XORs, so the result depends on the order of the calls. The type of a
 * value is not mixed in: true and the int 1 have the same effect.
 */
#include "zrcore/object/zrchecksum.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "zrcore/base/zrfpu.h"

namespace {

uint32_t LoadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
    p[2] = (unsigned char)((v >> 16) & 0xFF);
    p[3] = (unsigned char)((v >> 24) & 0xFF);
}

}  // namespace

void CheckSum::Rotate3()
{
    // The old words are copied first because each new word needs the top three bits of its
    // neighbour's old value. With only w3 = 0x80000000 set, the result is w0 = 4.
    const uint32_t a = w0, b = w1, c = w2, d = w3;
    w0 = (a << 3) | (d >> 29);
    w1 = (b << 3) | (a >> 29);
    w2 = (c << 3) | (b >> 29);
    w3 = (d << 3) | (c >> 29);
}

void CheckSum::Append(const void* words, unsigned count)
{
    Rotate3();
    uint32_t* w[4] = {&w0, &w1, &w2, &w3};
    const unsigned char* p = static_cast<const unsigned char*>(words);
    for (unsigned i = 0; i < count; ++i) *w[i % 4] ^= LoadLE32(p + 4 * i);
}

void CheckSum::Append(bool b)
{
    unsigned char buf[4];
    StoreLE32(buf, b ? 1u : 0u);
    Append(static_cast<const void*>(buf), 1);
}

void CheckSum::Append(int i)
{
    unsigned char buf[4];
    StoreLE32(buf, static_cast<uint32_t>(i));
    Append(static_cast<const void*>(buf), 1);
}

// The low word goes first, so a small non-negative value mixes like the same int, its zero high
// word changing nothing.
void CheckSum::Append(long long v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    unsigned char buf[8];
    StoreLE32(buf, uint32_t(u & 0xFFFFFFFFu));
    StoreLE32(buf + 4, uint32_t(u >> 32));
    Append(static_cast<const void*>(buf), 2);
}

void CheckSum::Append(double d)
{
    uint64_t u;
    // The bit pattern is taken, not the value, so 0.0 and -0.0 differ.
    std::memcpy(&u, &d, sizeof u);
    unsigned char buf[8];
    StoreLE32(buf, uint32_t(u & 0xFFFFFFFFu));
    StoreLE32(buf + 4, uint32_t(u >> 32));
    Append(static_cast<const void*>(buf), 2);
}

void CheckSum::Append(const std::complex<double>& c)
{
    // A summary is no check point: the flags raised before it (by the
    // toolkit's event handling, when a window asks for a mode's profile)
    // are left to the calculation whose they are, or dropped by the next
    // one's start.
    zrFPRoundingCheck();
    const double parts[2] = {c.real(), c.imag()};
    unsigned char buf[16];
    for (int k = 0; k < 2; ++k) {
        uint64_t u;
        std::memcpy(&u, &parts[k], sizeof u);
        StoreLE32(buf + 8 * k, uint32_t(u & 0xFFFFFFFFu));
        StoreLE32(buf + 8 * k + 4, uint32_t(u >> 32));
    }
    Append(static_cast<const void*>(buf), 4);
}

void CheckSum::Append(const char* text)
{
    // A null text is summarised like the empty one.
    const size_t len = text ? std::strlen(text) : 0;
    // At least one padding byte always remains: "abc" takes one word, "abcd" two, an empty text
    // one.
    const size_t nwords = (len + 4) / 4;
    std::vector<unsigned char> buf(nwords * 4, 0xFE);
    if (len) std::memcpy(buf.data(), text, len);
    Append(static_cast<const void*>(buf.data()), static_cast<unsigned>(nwords));
}

void CheckSum::Append(const CheckSum& c)
{
    // Read before Append rotates the state. For s = 37, k = 1 and b = 5, so out[0] is in[3] << 5 |
    // in[2] >> 27.
    const unsigned s = (w0 ^ w1 ^ w2 ^ w3) & 127u;
    uint32_t in[4] = {c.w0, c.w1, c.w2, c.w3};
    uint32_t out[4];
    const unsigned k = s / 32, b = s % 32;
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t hi = in[(i + 4 - k) % 4];
        const uint32_t lo = in[(i + 3 - k) % 4];
        // With b = 0 the other branch would shift by 32, which is undefined.
        out[i] = b ? (hi << b) | (lo >> (32 - b)) : hi;
    }
    unsigned char buf[16];
    for (unsigned i = 0; i < 4; ++i) StoreLE32(buf + 4 * i, out[i]);
    Append(static_cast<const void*>(buf), 4);
}

void CheckSum::WriteString(char* buf, int len) const
{
    if (!buf) return;
    const uint32_t w[4] = {w0, w1, w2, w3};
    int written = 0;
    // Each word overwrites the previous terminator, so all four need 33 bytes; below 9, buf stays
    // untouched.
    for (int i = 0; i < 4 && written + 9 <= len; ++i) {
        std::snprintf(buf + written, 9, "%08X", static_cast<unsigned>(w[i]));
        written += 8;
    }
}
