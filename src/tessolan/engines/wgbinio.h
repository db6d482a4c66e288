// Little-endian binary items of state files, read so that a damaged file
// can never ask for more memory than it holds: every count is checked
// against the bytes left, and arrays are read in pieces.
#ifndef TESSOLAN_ENGINES_WGBINIO_H
#define TESSOLAN_ENGINES_WGBINIO_H

#include <cstdint>
#include <cstdio>
#include <vector>

namespace wgbin {

template <class T>
void Put(FILE* f, const T& v)
{
    std::fwrite(&v, sizeof(T), 1, f);
}

template <class T>
bool Get(FILE* f, T& v)
{
    return std::fread(&v, sizeof(T), 1, f) == 1;
}

// Bytes between the read position and the end of the file; -1 when the
// stream cannot tell.
inline long long BytesLeft(FILE* f)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
    return (long long)end - here;
}

// count elements of size bytes fit in the rest of the file (count >= 0).
inline bool CountFits(FILE* f, long long count, size_t size)
{
    if (count < 0) return false;
    const long long left = BytesLeft(f);
    return left < 0 || count * (long long)size <= left;
}

// Reads count elements in pieces, so that a stream of unknown length cannot
// make one allocation larger than what it really delivers.
template <class T>
bool ReadPieces(FILE* f, long long count, std::vector<T>& out)
{
    constexpr long long kPiece = 1 << 16;
    out.clear();
    for (long long done = 0; done < count;) {
        const long long n = count - done < kPiece ? count - done : kPiece;
        out.resize(size_t(done + n));
        if (std::fread(out.data() + done, sizeof(T), size_t(n), f) != size_t(n)) return false;
        done += n;
    }
    return true;
}

}  // namespace wgbin

#endif
