// A writer of uncompressed AVI movies: one video stream of 32-bit bottom-up
// device-independent bitmaps ("DIB ", BI_RGB), every frame a key frame, an
// index at the end.  The RIFF sizes are 32-bit: a frame that would take the
// file past the size limit (just under 2 GiB by default) is refused, and the
// file closed so far stays a valid movie.
#ifndef ZRCORE_BASE_ZRAVI_H
#define ZRCORE_BASE_ZRAVI_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class zrAviWriter {
public:
    static constexpr uint64_t kRiffLimit = 0x7FFFFFFFull;  // 32-bit RIFF sizes, signed readers

    zrAviWriter() = default;
    zrAviWriter(const zrAviWriter&) = delete;
    zrAviWriter& operator=(const zrAviWriter&) = delete;
    ~zrAviWriter() { Close(); }

    // Creates the file with the headers of a width x height stream (width a
    // multiple of 4, both 1 ... 32767) of `rate` frames per second; false
    // when it cannot be written or the arguments are out of range.
    bool Open(const std::string& path, int width, int height, int rate, uint32_t handler);
    // Appends a frame of width x height x 4 bytes, bottom row first.  False
    // when closed, on a write error, or when the frame would take the file
    // past the size limit (the frame is not written then).
    bool AddFrame(const unsigned char* data);
    // Writes the index and the final sizes; true when the file is complete.
    bool Close();

    bool IsOpen() const { return file != nullptr; }
    int FrameCount() const { return int(offsets.size()); }
    size_t FrameBytes() const { return frameBytes; }
    // Bytes the file would have when closed after the frames so far.
    uint64_t ClosedSize() const;
    // Lowers the size limit (tests); never above the RIFF limit.
    void SetSizeLimit(uint64_t bytes) { limit = bytes < kRiffLimit ? bytes : kRiffLimit; }

private:
    void Put32(uint32_t v);
    void Put16(uint16_t v);
    void PutTag(const char* t);
    void Patch32(long at, uint32_t v);

    FILE* file = nullptr;
    int width = 0, height = 0, rate = 0;
    size_t frameBytes = 0;
    long riffSizeAt = 0, totalFramesAt = 0, lengthAt = 0, moviSizeAt = 0, moviStart = 0;
    uint64_t written = 0;  // bytes in the file so far
    std::vector<uint32_t> offsets;  // of each frame chunk from the "movi" tag
    uint64_t limit = kRiffLimit;
    bool failed = false;
};

ZRCORE_API_END
#endif
