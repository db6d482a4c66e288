// Video capture: AVI files read back by an independent RIFF walk (python3)
// and, where the system has it, by ffprobe and ffmpeg; padding, refusals,
// the overwrite question, the size limit of 32-bit RIFF files, and the
// canvas appending its repaints.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>

#include "canvas_env.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/dialogs/zrvideocapture.h"

namespace {

// Outputs go to the build folder, never into the sources.
std::string VcPath(const char* name) { return std::string(ZR_BINARY_DIR) + "/" + name; }

// A picture whose every pixel says where it is.
wxImage VcPicture(int w, int h, int frame)
{
    // Red follows x, green y, and blue their sum plus 40 per frame, all modulo 256. Pixel (300,
    // 10) of frame 1 is (44, 10, 94). A flipped picture, swapped channels or a wrong row length
    // therefore shows as wrong colours.
    wxImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.SetRGB(x, y, x % 256, y % 256, (x + y + 40 * frame) % 256);
    return img;
}

// Returns what the command writes to standard output. A command that cannot be started gives an
// empty string, and the exit status is not looked at, so callers judge by the text alone.
std::string VcRun(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// Walks the RIFF tree and prints: handler, bit count, compression, width,
// height, rate, frame chunk count, their sizes (distinct), index entries,
// whether the RIFF size matches the file; then checks the first frame's
// pixels against the picture's formula (bottom-up rows, BGRA, black pad).
const char* kVcWalk = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
w0, h0 = int(sys.argv[2]), int(sys.argv[3])
assert d[:4] == b'RIFF' and d[8:12] == b'AVI '
out = {'frames': [], 'idx': 0}
def walk(a, b):
    while a + 8 <= b:
        tag = d[a:a+4]; n = struct.unpack('<I', d[a+4:a+8])[0]
        if tag == b'LIST':
            walk(a + 12, a + 8 + n)
        elif tag == b'strh':
            out['handler'] = d[a+12:a+16].decode()
            out['rate'] = struct.unpack('<I', d[a+32:a+36])[0]
        elif tag == b'strf':
            bi = struct.unpack('<IiiHHI', d[a+8:a+28])
            out['bits'], out['comp'], out['w'], out['h'] = bi[4], bi[5], bi[1], bi[2]
        elif tag == b'00db':
            out['frames'].append((a + 8, n))
        elif tag == b'idx1':
            out['idx'] = n // 16
        a += 8 + n + (n & 1)
walk(12, len(d))
riff_ok = struct.unpack('<I', d[4:8])[0] == len(d) - 8
sizes = sorted(set(n for _, n in out['frames']))
print(out['handler'], out['bits'], out['comp'], out['w'], out['h'], out['rate'], len(out['frames']),
      ','.join(map(str, sizes)), out['idx'], riff_ok)
if out['frames'] and w0 > 0:
    off, _ = out['frames'][0]
    W, H = out['w'], out['h']
    bad = 0
    for (x, y) in [(0, 0), (w0 - 1, 0), (0, h0 - 1), (w0 - 1, h0 - 1), (min(123, w0 - 1), min(456, h0 - 1)), (W - 1, 0), (0, H - 1)]:
        p = off + ((H - 1 - y) * W + x) * 4
        b, g, r = d[p], d[p+1], d[p+2]
        want = (x % 256, y % 256, (x + y) % 256) if x < w0 and y < h0 else (0, 0, 0)
        if (r, g, b) != want: bad += 1
    print('pixels', 'ok' if bad == 0 else 'bad %d' % bad)
)PY";

// Returns the script's report on the file. With w or h as 0 the caller gets the header line only
// when w is 0, since the pixel check runs just for a positive width.
std::string VcWalk(const std::string& file, int w, int h)
{
    const std::string script = VcPath("vc_walk.py");
    // The temporary stream is closed at the end of this statement, so the script is completely on
    // disk before python3 reads it.
    std::ofstream(script) << kVcWalk;
    // Error output is merged into the result: if an assertion in the script fails, its traceback
    // appears in the text that the test compares, instead of being lost.
    return VcRun("python3 " + script + " " + file + " " + std::to_string(w) + " " + std::to_string(h) + " 2>&1");
}

// What the replaced message box answers. It keeps its value from test to test, so a test sets it
// before starting a capture.
int vcAnswer = wxOK;
std::string vcLastQuestion;

int VcBox(const wxString& text, const wxString& caption, long, wxWindow*)
{
    // Caption and text are joined as "caption: text", so one comparison checks both. The last
    // question overwrites the one before.
    vcLastQuestion = std::string(caption.utf8_str()) + ": " + std::string(text.utf8_str());
    return vcAnswer;
}

// Installs the message box for the lifetime of the object and puts the previous one back on
// destruction, also when an ASSERT leaves the test early. It forgets the last question but leaves
// vcAnswer alone.
struct VcSeam {
    VcSeam() : old(zrSetMessageBoxSeam(VcBox)) { vcLastQuestion.clear(); }
    ~VcSeam() { zrSetMessageBoxSeam(old); }
    zrMessageBoxFn old;
};

}  // namespace

TEST(VideoCapture, FramesArePaddedBottomUpBgraAndReadBack)
{
    VcSeam seam;
    vcAnswer = wxOK;
    const std::string file = VcPath("t.avi");
    // A file left from an earlier run would bring up the overwrite question, so each test begins
    // by removing its output.
    std::remove(file.c_str());
    // The error object is shared by the whole program; a leftover error would fail the check for 0
    // below.
    zrerr().reset();
    {
        ZrVideoCapture v;
        ASSERT_TRUE(v.Initialise(file.c_str(), 1001, 601, 10, -1));
        // The width is rounded up to a multiple of 4, from 1001 to 1004, and the height to an even
        // number, from 601 to 602. The added columns and the added row are black.
        EXPECT_EQ(v.getFrameWidth(), 1004);
        EXPECT_EQ(v.getFrameHeight(), 602);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(v.AddNextFrame(VcPicture(1001, 601, i)));
        v.Release();
        v.Release();  // harmless
        // Once released, the capture refuses frames quietly: the error number is still 0 after the
        // block.
        EXPECT_FALSE(v.AddNextFrame(VcPicture(1001, 601, 0)));
    }
    EXPECT_EQ(int(zrerr()), 0) << zrerr().chars();
    const std::string walk = VcWalk(file, 1001, 601);
    // A frame takes 1004 * 602 * 4 = 2417632 bytes. All five have this one size and each has its
    // index entry. The double space is there because the handler is the four characters "DIB "
    // followed by print's separator.
    EXPECT_EQ(walk, "DIB  32 0 1004 602 10 5 2417632 5 True\npixels ok\n");

    // Where ffmpeg is installed, it reads the movie the same way.
    if (VcRun("command -v ffprobe").empty()) {
        // The own walk above has already checked the file, so a system without ffprobe ends the
        // test here with a note and without a failure.
        std::fprintf(stderr, "ffprobe not installed: the ffmpeg reading is not checked\n");
        return;
    }
    // Counting the frames makes ffprobe read the whole stream, so the 5 at the end is not just the
    // number claimed by the header.
    EXPECT_EQ(VcRun("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
                    file),
              "rawvideo,1004,602,10/1,5\n");
    const std::string png = VcPath("t_frame1.png");
    // Removed first, so that a failing ffmpeg cannot pass by leaving an older picture to be
    // loaded.
    std::remove(png.c_str());
    VcRun("ffmpeg -v error -y -i " + file + " -frames:v 1 " + png);
    wxImage got;
    ASSERT_TRUE(got.LoadFile(png, wxBITMAP_TYPE_PNG));
    ASSERT_EQ(got.GetWidth(), 1004);
    ASSERT_EQ(got.GetHeight(), 602);
    const wxImage want = VcPicture(1001, 601, 0);
    int bad = 0;
    for (int y = 0; y < 602; ++y)
        for (int x = 0; x < 1004; ++x) {
            // Pixels beyond 1001 x 601 are padding and have to be black; the others must equal the
            // source exactly, which is possible since the video is uncompressed and PNG loses
            // nothing.
            const bool in = x < 1001 && y < 601;
            const int r = in ? want.GetRed(x, y) : 0, g = in ? want.GetGreen(x, y) : 0, b = in ? want.GetBlue(x, y) : 0;
            // Each wrong pixel adds 1 whichever of its channels differ, so one number is reported
            // instead of up to 604408 failures.
            bad += got.GetRed(x, y) != r || got.GetGreen(x, y) != g || got.GetBlue(x, y) != b;
        }
    EXPECT_EQ(bad, 0);
}

TEST(VideoCapture, RefusalsEndTheCaptureWithTheirReasons)
{
    VcSeam seam;
    const std::string file = VcPath("t_refused.avi");
    struct Case {
        const char* what;
        int codec;
        bool preexisting;
        int answer;
        bool starts;
        const char* message;  // start of the error text, or "" for none
    };
    const Case cases[] = {
        {"xvid", int(ZrVideoCapture::FourCC("XVID")), false, wxOK, false,
         "the chosen compression method could not be used.\nCheck if the specified codec is available"},
        {"cancelled overwrite", -1, true, wxCANCEL, false, ""},
        {"accepted overwrite", -1, true, wxOK, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::remove(file.c_str());
        // Seven bytes without a line break, which is the size checked below when the overwrite is
        // cancelled.
        if (k.preexisting) std::ofstream(file) << "keep me";
        vcAnswer = k.answer;
        zrerr().reset();
        ZrVideoCapture v;
        // A start may be refused for the codec or by the user's answer; in both cases Initialise
        // returns false and the object is not capturing.
        EXPECT_EQ(v.Initialise(file.c_str(), 64, 48, 25, k.codec), k.starts);
        EXPECT_EQ(v.IsCapturing(), k.starts);
        // Searching backwards from position 0 can match only at the start, so the text is compared
        // as a prefix and whatever follows the message may vary.
        EXPECT_EQ(std::string(zrerr().chars()).rfind(k.message, 0), 0u) << zrerr().chars();
        if (k.preexisting) {
            EXPECT_EQ(vcLastQuestion, "File Overwrite Warning: An avi file of the same name already exists, do you "
                                      "wish to overwrite it?");
            struct stat st;
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            if (!k.starts) {
                EXPECT_EQ(st.st_size, 7) << "the file is untouched";
            }
        }
        zrerr().reset();
    }
    // A picture of another size ends the capture; later frames are refused.
    vcAnswer = wxOK;
    std::remove(file.c_str());
    ZrVideoCapture v;
    EXPECT_FALSE(v.AddNextFrame(VcPicture(64, 48, 0))) << "before any start";
    ASSERT_TRUE(v.Initialise(file.c_str(), 64, 48, 25, -1));
    EXPECT_TRUE(v.AddNextFrame(VcPicture(64, 48, 0)));
    // One pixel wider than announced is enough to end the capture, although 65 would be a valid
    // width for a new one.
    EXPECT_FALSE(v.AddNextFrame(VcPicture(65, 48, 0)));
    EXPECT_EQ(std::string(zrerr().chars()).rfind("video capture failed.", 0), 0u) << zrerr().chars();
    zrerr().reset();
    // The error was reported once, with the wrong picture. Later frames return false but raise no
    // new error, which is why the number stays 0 after the reset.
    EXPECT_FALSE(v.AddNextFrame(VcPicture(64, 48, 0)));
    EXPECT_EQ(int(zrerr()), 0);
    // Ending on an error still completes the file: the one accepted frame of 64 * 48 * 4 = 12288
    // bytes is there with its index entry. 64 x 48 needs no padding.
    EXPECT_EQ(VcWalk(file, 64, 48), "DIB  32 0 64 48 25 1 12288 1 True\npixels ok\n");
}

// The RIFF sizes are 32-bit: the capture stops before the file passes the
// limit, and what was written is a complete movie.
TEST(VideoCapture, StopsAtTheSizeLimitLeavingAValidFile)
{
    VcSeam seam;
    vcAnswer = wxOK;
    const std::string file = VcPath("t_limit.avi");
    std::remove(file.c_str());
    zrerr().reset();
    ZrVideoCapture v;
    const uint64_t frame = 64 * 48 * 4;
    // Each frame costs its 12288 bytes, 8 for the chunk header and 16 for the index entry, 12312
    // in all. Three come to 36936, and with 1000 for the headers the limit is 37936, too little
    // for a fourth.
    v.SetSizeLimit(1000 + 3 * (frame + 8 + 16));  // headers and three frames
    ASSERT_TRUE(v.Initialise(file.c_str(), 64, 48, 25, -1));
    int accepted = 0;
    // The count goes up only after an accepted frame and the loop ends at the first refusal, so
    // ten tries are merely an upper bound in case the limit does not act.
    for (int i = 0; i < 10 && v.AddNextFrame(VcPicture(64, 48, 0)); ++i) ++accepted;
    EXPECT_EQ(accepted, 3);
    EXPECT_FALSE(v.IsCapturing());
    EXPECT_STREQ(zrerr().chars(), "video capture stopped: the file reached the size limit of AVI files");
    zrerr().reset();
    EXPECT_EQ(VcWalk(file, 64, 48), "DIB  32 0 64 48 25 3 12288 3 True\npixels ok\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The index is written after the frames, so the finished file is measured here: it too must
    // stay within the limit, not just the frame data.
    EXPECT_LE(uint64_t(st.st_size), 1000 + 3 * (frame + 8 + 16));
}

TEST(VideoCapture, CanvasAppendsEachRepaint)
{
    VcSeam seam;
    vcAnswer = wxOK;
    const std::string file = VcPath("t_canvas.avi");
    std::remove(file.c_str());
    // A wx window is created with new and ended with Destroy, not with delete; the call at the end
    // of the test does this.
    auto* c = new uiCanvas(canvastest::Parent(), wxPoint(0, 0), wxSize(300, 200), 0, false);
    c->setUsrRect(RectT<double>(0, 10, 10, 0));
    ASSERT_TRUE(c->StartVideoCapture(file.c_str(), 5, -1));
    EXPECT_TRUE(c->isVideoCaptureOn());
    // Each repaint appends one frame, so the three passes give three frames, and the repaint after
    // the stop must not raise that number.
    for (int i = 0; i < 3; ++i) c->RefreshNow(true, nullptr);
    c->StopVideoCapture();
    EXPECT_FALSE(c->isVideoCaptureOn());
    c->RefreshNow(true, nullptr);  // not recorded
    // The drawing area reaches (21 + 267, 22 + 166): frames of 288 x 188.
    EXPECT_EQ(VcWalk(file, 0, 0), "DIB  32 0 288 188 5 3 216576 3 True\n");
    c->Destroy();
}
