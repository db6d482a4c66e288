// Recording pictures as the frames of an AVI movie: the canvas starts a
// capture with the size of its drawing area and appends every repaint.
// Frames are stored uncompressed as 32-bit bottom-up bitmaps, padded to an
// even height and a width that is a multiple of 4 (black padding at the
// right and the bottom).  Failures are reported through the thread's error
// record and end the capture; the file written so far stays a valid movie.
#ifndef ZRCORE_DIALOGS_ZRVIDEOCAPTURE_H
#define ZRCORE_DIALOGS_ZRVIDEOCAPTURE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "zrcore/base/zravi.h"
#include "zrcore/base/zrstring.h"

class ZrVideoCapture {
public:
    ZrVideoCapture();
    ZrVideoCapture(const ZrVideoCapture&) = delete;
    ZrVideoCapture& operator=(const ZrVideoCapture&) = delete;
    ~ZrVideoCapture();

    // codec: a four-character code (first character in the lowest byte) or
    // -1 for "DIB ", uncompressed, the only one this system writes.
    bool Initialise(const ZRString& fileName, int width, int height, int rate, int codec);
    bool AddNextFrame(const wxImage& image);
    bool AddNextFrame(const wxBitmap& bitmap);
    void Release();

    bool IsCapturing() const { return capturing; }
    int getFrameIndex() const { return frameIndex; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    // Lowers the file size limit (tests).
    void SetSizeLimit(uint64_t bytes) { sizeLimit = bytes; }

    static uint32_t FourCC(const char* code);

private:
    ZRString fileName;
    int width = 0, height = 0;
    int frameWidth = 0, frameHeight = 0;
    int bitsPerPixel = 0;
    std::vector<unsigned char> frameBuffer;
    int rate = 0;
    int frameIndex = 0;
    uint32_t codecs[4];
    uint32_t codec = 0;
    std::unique_ptr<zrAviWriter> writer;
    bool capturing = false;
    uint64_t sizeLimit = zrAviWriter::kRiffLimit;
};

ZRCORE_API_END
#endif
