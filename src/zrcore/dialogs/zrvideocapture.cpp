/*
 * Turns equally sized pictures into the frames of an AVI file. Initialise checks the request,
 * sizes frameBuffer and opens the writer; each AddNextFrame converts a picture into that buffer
 * and appends it; Release closes the file. The flag capturing is raised only at the end of a
 * successful Initialise, and without it AddNextFrame returns false at once. Errors met while
 * adding frames go to zrerr and end in Release, so recording on needs a new Initialise.
 */
#include "zrcore/dialogs/zrvideocapture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"

namespace {

// Frames of more than this many pixels are refused (a 32767 x 32767 frame
// would ask for 4 GiB per frame).
constexpr int64_t kMaxFramePixels = 64 * 1024 * 1024;

}  // namespace

// The casts to uint8_t keep a char above 127 from spreading its sign over the higher bytes. "DIB "
// gives 0x20424944, 'D' being the lowest byte.
uint32_t ZrVideoCapture::FourCC(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

ZrVideoCapture::ZrVideoCapture()
{
    codecs[0] = FourCC("DIB ");
    codecs[1] = FourCC("MSVC");
    codecs[2] = FourCC("XVID");
    codecs[3] = FourCC("DIVX");
}

ZrVideoCapture::~ZrVideoCapture() { Release(); }

bool ZrVideoCapture::Initialise(const ZRString& name, int w, int h, int r, int c)
{
    fileName = name;
    bitsPerPixel = 32;
    rate = r;
    width = w;
    height = h;
    frameWidth = w + (w % 2 ? 1 : 0);
    // A width of 5 becomes 6 above and 8 here; a height of 5 becomes 6.
    if (frameWidth % 4) frameWidth += 4 - frameWidth % 4;
    frameHeight = h + (h % 2 ? 1 : 0);
    codec = c == -1 ? codecs[0] : uint32_t(c);
    // The product is taken in 64 bits because it can exceed an int. 8192 x 8192 is exactly the
    // limit and passes. The test precedes the allocation, which multiplies these numbers by 4.
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || int64_t(frameWidth) * frameHeight > kMaxFramePixels || r < 1) {
        zrerr().set("%s", "video capture failed.\nThe picture size or the frame rate is out of range.");
        Release();
        return false;
    }
    frameBuffer.assign(size_t(frameWidth) * size_t(frameHeight) * 4, 0);

    struct stat st;
    if (::stat(fileName.Chars(), &st) == 0) {
        const int answer = zrMessageBox("An avi file of the same name already exists, do you wish to overwrite it?",
                                        "File Overwrite Warning", wxOK | wxCANCEL, nullptr);
        // A cancelled overwrite returns false without setting an error, as it is the user's
        // choice.
        if (answer == wxCANCEL) return false;
    }
    if (codec != codecs[0]) {
        zrerr().set("%s", "the chosen compression method could not be used.\n"
                          "Check if the specified codec is available on your system.");
        Release();
        return false;
    }
    writer.reset(new zrAviWriter);
    writer->SetSizeLimit(sizeLimit);
    if (!writer->Open(fileName.Chars(), frameWidth, frameHeight, rate, codec)) {
        zrerr().set("the file %s could not be opened.", fileName.Chars());
        Release();
        return false;
    }
    frameIndex = 0;
    // Raised last: while a first Open is failing the flag is still false, so Release does not add
    // its own message about an incomplete file.
    capturing = true;
    return true;
}

bool ZrVideoCapture::AddNextFrame(const wxBitmap& bitmap)
{
    // Tested here too, to spare the conversion of the bitmap when nothing is being recorded.
    if (!capturing) return false;
    return AddNextFrame(bitmap.ConvertToImage());
}

bool ZrVideoCapture::AddNextFrame(const wxImage& image)
{
    if (!capturing) return false;
    if (image.GetWidth() != width || image.GetHeight() != height || bitsPerPixel != 32) {
        zrerr().set("%s", "video capture failed.\nMake sure that the chosen codec is available on your system.");
        Release();
        return false;
    }
    const unsigned char* src = image.GetData();
    for (int row = 0; row < height; ++row) {
        // The first picture row goes to the last buffer row. With height 5 and frameHeight 6, rows
        // 0 to 4 land in buffer rows 5 to 1, and row 0, the bottom of the movie frame, stays
        // black. Padding is not written here: it keeps the zeros of Initialise from frame to
        // frame.
        unsigned char* dst = frameBuffer.data() + size_t(frameHeight - 1 - row) * size_t(frameWidth) * 4;
        const unsigned char* s = src + size_t(row) * size_t(width) * 3;
        for (int col = 0; col < width; ++col, s += 3, dst += 4) {
            // wxImage stores red, green, blue; the frame wants blue first and a fourth byte.
            dst[0] = s[2];
            dst[1] = s[1];
            dst[2] = s[0];
            dst[3] = 0;
        }
    }
    // Tested before writing, so that the file is closed while it still fits. The first frame is
    // exempt and goes to the writer whatever the limit.
    if (writer->FrameCount() > 0 && writer->ClosedSize() + 8 + writer->FrameBytes() + 16 >
                                        std::min<uint64_t>(sizeLimit, zrAviWriter::kRiffLimit)) {
        zrerr().set("%s", "video capture stopped: the file reached the size limit of AVI files");
        Release();
        return false;
    }
    if (!writer->AddFrame(frameBuffer.data())) {
        zrerr().set("%s", "video capture failed.\nMake sure that the chosen codec is available on your system.");
        Release();
        return false;
    }
    ++frameIndex;
    return true;
}

// May be called repeatedly: without a writer it only empties the buffer and lowers the flag. The
// flag is lowered last because the error report for Close depends on it. The frame index and sizes
// stay readable.
void ZrVideoCapture::Release()
{
    if (writer) {
        if (!writer->Close() && capturing) zrerr().set("the file %s could not be completed.", fileName.Chars());
        writer.reset();
    }
    frameBuffer.clear();
    frameBuffer.shrink_to_fit();
    capturing = false;
}
