// 128-bit summary of an object's inputs.  Evaluation on demand compares it
// with the summary of the result an object holds, and state files store it,
// so the mixing below must never change.
#ifndef ZRCORE_OBJECT_ZRCHECKSUM_H
#define ZRCORE_OBJECT_ZRCHECKSUM_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <cstdint>

class CheckSum {
public:
    // w0 is the least significant word of the 128-bit value.  All four zero
    // is the empty checksum: there is no valid result.
    uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;

    CheckSum() = default;
    CheckSum(const CheckSum&) = default;
    CheckSum& operator=(const CheckSum&) = default;

    bool operator==(const CheckSum& o) const { return w0 == o.w0 && w1 == o.w1 && w2 == o.w2 && w3 == o.w3; }
    bool operator!=(const CheckSum& o) const { return !(*this == o); }

    // Each call rotates the value left by 3 bits once, then XORs the input's
    // 32-bit words into w0, w1, w2, w3, w0, ... in turn.
    void Append(bool b);
    void Append(int i);
    void Append(long long v);
    void Append(double d);
    void Append(const std::complex<double>& c);
    void Append(const char* text);   // bytes padded with 1 to 4 bytes 0xFE
    void Append(const CheckSum& c);  // c rotated by (w0^w1^w2^w3) & 127

    // "%08X" per word, w0 first, while 9 more bytes fit into len.
    void WriteString(char* buf, int len) const;

private:
    // count little-endian 32-bit words starting at words
    void Append(const void* words, unsigned count);
    void Rotate3();
};

ZRCORE_API_END
#endif
