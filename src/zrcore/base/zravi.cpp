/*
 * Streams a RIFF file in one forward pass, then goes back to fill in what was unknown at the
 * start. Open writes the headers with zeros for sizes and frame counts and remembers where those
 * fields lie; AddFrame appends chunks and records their offsets; Close writes the index from these
 * offsets and patches the fields. The Put helpers share a byte count, which doubles as the current
 * file position, and a failure flag that stays set until the next Open.
 */
#include "zrcore/base/zravi.h"

#include <cstring>

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
// Adds up to 192: the list tag, the avih chunk, and the strl list with its strh and strf chunks.
// It must change with any field added in Open.
constexpr int kHeaderListBytes = 4 + (8 + 56) + (8 + 4 + (8 + 56) + (8 + 40));  // "hdrl" list body

}  // namespace

void zrAviWriter::Put32(uint32_t v)
{
    // Bytes are split by shifts, so the file is little-endian on any host.
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (std::fwrite(b, 1, 4, file) != 4) failed = true;
    written += 4;
}

void zrAviWriter::Put16(uint16_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    if (std::fwrite(b, 1, 2, file) != 2) failed = true;
    written += 2;
}

void zrAviWriter::PutTag(const char* t)
{
    if (std::fwrite(t, 1, 4, file) != 4) failed = true;
    written += 4;
}

void zrAviWriter::Patch32(long at, uint32_t v)
{
    const long here = std::ftell(file);
    if (std::fseek(file, at, SEEK_SET) != 0) {
        failed = true;
        return;
    }
    // Put32 counts four bytes, but a patch overwrites existing ones, so the count is restored;
    // Close derives the RIFF size from it.
    const uint64_t keep = written;
    Put32(v);
    written = keep;
    if (std::fseek(file, here, SEEK_SET) != 0) failed = true;
}

bool zrAviWriter::Open(const std::string& path, int w, int h, int r, uint32_t handler)
{
    // An earlier movie is finished first, even if the new arguments are then refused.
    Close();
    if (w < 1 || w > 32767 || h < 1 || h > 32767 || (w % 4) != 0 || r < 1 || r > 1000000) return false;
    file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    width = w;
    height = h;
    rate = r;
    frameBytes = size_t(w) * size_t(h) * 4;
    written = 0;
    failed = false;
    offsets.clear();

    PutTag("RIFF");
    riffSizeAt = long(written);
    Put32(0);
    PutTag("AVI ");
    PutTag("LIST");
    Put32(kHeaderListBytes);
    PutTag("hdrl");
    PutTag("avih");
    Put32(56);
    Put32(uint32_t(1000000 / r));                   // microseconds per frame
    Put32(uint32_t(uint64_t(frameBytes) * r));      // maximum bytes per second
    Put32(0);                                       // padding granularity
    Put32(kAvifHasIndex);
    totalFramesAt = long(written);
    Put32(0);                                       // total frames
    Put32(0);                                       // initial frames
    Put32(1);                                       // streams
    Put32(uint32_t(frameBytes));                    // suggested buffer size
    Put32(uint32_t(w));
    Put32(uint32_t(h));
    for (int i = 0; i < 4; ++i) Put32(0);
    PutTag("LIST");
    Put32(4 + (8 + 56) + (8 + 40));
    PutTag("strl");
    PutTag("strh");
    Put32(56);
    PutTag("vids");
    Put32(handler);
    Put32(0);  // flags
    Put16(0);  // priority
    Put16(0);  // language
    Put32(0);  // initial frames
    Put32(1);  // scale
    Put32(uint32_t(r));
    Put32(0);  // start
    lengthAt = long(written);
    Put32(0);  // length in frames
    Put32(uint32_t(frameBytes));
    Put32(0xFFFFFFFFu);  // quality: the default
    Put32(0);            // sample size
    Put16(0);
    Put16(0);
    Put16(uint16_t(w));
    Put16(uint16_t(h));
    PutTag("strf");
    Put32(40);
    Put32(40);             // biSize
    Put32(uint32_t(w));    // biWidth
    Put32(uint32_t(h));    // biHeight, positive: bottom-up rows
    Put16(1);              // biPlanes
    Put16(32);             // biBitCount
    Put32(0);              // BI_RGB
    Put32(uint32_t(frameBytes));
    for (int i = 0; i < 4; ++i) Put32(0);
    PutTag("LIST");
    moviSizeAt = long(written);
    Put32(0);
    moviStart = long(written);
    PutTag("movi");
    if (failed) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

// Adds the 8-byte idx1 header and 16 bytes per index entry; with no frames that is 224 + 8 = 232.
uint64_t zrAviWriter::ClosedSize() const { return written + 8 + 16 * uint64_t(offsets.size()); }

bool zrAviWriter::AddFrame(const unsigned char* data)
{
    if (!file || failed) return false;
    // The frame chunk and its index entry must fit under the limit.
    if (ClosedSize() + 8 + frameBytes + 16 > limit) return false;
    // Taken before the chunk tag is written, so it points at the tag; the first frame gets 224 -
    // 220 = 4.
    offsets.push_back(uint32_t(written - uint64_t(moviStart)));
    PutTag("00db");
    Put32(uint32_t(frameBytes));
    if (std::fwrite(data, 1, frameBytes, file) != frameBytes) failed = true;
    written += frameBytes;
    // A frame that failed part way is neither counted nor indexed.
    if (failed) offsets.pop_back();
    return !failed;
}

bool zrAviWriter::Close()
{
    if (!file) return false;
    // Taken before the index is written, since idx1 lies outside the movi list.
    const uint64_t moviEnd = written;
    PutTag("idx1");
    Put32(uint32_t(16 * offsets.size()));
    for (uint32_t off : offsets) {
        PutTag("00db");
        Put32(kAviifKeyFrame);
        Put32(off);
        Put32(uint32_t(frameBytes));
    }
    Patch32(moviSizeAt, uint32_t(moviEnd - uint64_t(moviStart)));
    Patch32(totalFramesAt, uint32_t(offsets.size()));
    Patch32(lengthAt, uint32_t(offsets.size()));
    // The RIFF size leaves out its own tag and size field, hence 8 less.
    Patch32(riffSizeAt, uint32_t(written - 8));
    const bool ok = !failed && std::fclose(file) == 0;
    file = nullptr;
    return ok;
}
