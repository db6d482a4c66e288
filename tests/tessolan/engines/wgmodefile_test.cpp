/*
 * Checks that profiles written to binary and text mode files come back unchanged, and that
 * unusable input ends in an error. Most tests fill a small profile from one formula, write it into
 * a per-test directory, read it into a fresh profile and compare against the formula. The binary
 * layout is also decoded by a separate reader, and the text reader is held against a slab mode
 * solved here, so a matching mistake in writer and reader would still show. Results are reported
 * through the shared error object zrerr(), which has to be cleared after each expected failure
 * before the next call is judged. The last part drives the same operations through published text
 * commands.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"

namespace {

// Gives each test its own directory and a clean error state. zrerr() outlives a single test, so it
// is reset on both sides: an error left behind would fail the next test's first check.
class ModeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/modefileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mDir = tmpl;
    }
    void TearDown() override
    {
        zrerr().reset();
        std::string cmd = "rm -rf '" + mDir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const char* name) const { return mDir + "/" + name; }
    std::string mDir;
};

// nx and ny count intervals, so rows run 0..nx and columns 0..ny inclusive. The y range is
// deliberately lopsided, -1.25 to 1.0, and all four bounds are exact in binary, which allows exact
// comparison after a round trip.
wgProfileGrid grid(int nx, int ny)
{
    wgProfileGrid g;
    g.nx = nx;
    g.ny = ny;
    g.xmin = -2.5;
    g.xmax = 2.5;
    g.ymin = -1.25;
    g.ymax = 1.0;
    return g;
}

// Test value of block c at row i, column j; part 0 is real, 1 imaginary. Every term is a multiple
// of 1/16, so floats hold it exactly and EXPECT_EQ is valid. For example value(2, 1, 1, 0) = 0.5 +
// 2 - 0.25 + 0.0625 = 2.3125, and its imaginary partner is -0.6875.
float value(int c, int i, int j, int part)
{
    return 0.5f + float(c) - 0.25f * float(i) + 0.0625f * float(j) - 3.0f * part;
}

// Builds the reference profile. SetGrid comes first because the line pointers refer to the
// profile's storage; components is then set to declare the written blocks present, which the
// writers check.
void fill(wgVMProfile& p, bool complex, int nx, int ny)
{
    p.SetGrid(grid(nx, ny), complex);
    wgVMPLine line;
    for (int i = 0; i <= nx; ++i) {
        p.GetStoredLine(line, i);
        for (int c = 0; c < kWgProfileBlocks; ++c)
            for (int j = 0; j <= ny; ++j) {
                // Blocks 0 to 5 are Ex, Ey, Ez, Hx, Hy, Hz and block 6 is the permittivity, the
                // index order the tests below rely on.
                line.re[c][j] = value(c, i, j, 0);
                if (line.im[c]) line.im[c][j] = value(c, i, j, 1);
            }
    }
    p.components = WG_CPT_ALL;
    p.setBeta({6.25, -0.125});
    p.lambda = 1.55;
}

// Reads raw bytes without skipping whitespace. A file that cannot be opened gives an empty vector,
// so callers check the size before indexing.
std::vector<unsigned char> bytesOf(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A reader written from the file layout alone: little-endian header of 104
// bytes, then per row eps, [eps im], and each component's re, [im].
struct Unpacked {
    std::string signature;
    int32_t nx = 0, ny = 0;
    double range[4] = {}, betaRe = 0, betaIm = 0, lambda = 0;
    uint32_t codes = 0;
    int16_t complexFlag = 0, betaFlag = 0;
    // All numbers after the header in file order, not split by row or component.
    std::vector<float> values;
};
// Fields are copied with memcpy because the byte buffer promises no alignment for them; the host
// is taken to be little-endian like the file. Input shorter than the header returns the defaults
// with no values.
Unpacked unpack(const std::vector<unsigned char>& b)
{
    Unpacked u;
    if (b.size() < 104) return u;
    // The length is capped at the 32-byte field, so a signature without a terminating NUL cannot
    // run into nx.
    u.signature.assign(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), 32));
    std::memcpy(&u.nx, &b[32], 4);
    std::memcpy(&u.ny, &b[36], 4);
    std::memcpy(u.range, &b[40], 32);
    std::memcpy(&u.betaRe, &b[72], 8);
    std::memcpy(&u.betaIm, &b[80], 8);
    std::memcpy(&u.lambda, &b[88], 8);
    std::memcpy(&u.codes, &b[96], 4);
    std::memcpy(&u.complexFlag, &b[100], 2);
    std::memcpy(&u.betaFlag, &b[102], 2);
    // For the 328-byte file below this gives (328 - 104) / 4 = 56 floats.
    u.values.resize((b.size() - 104) / 4);
    std::memcpy(u.values.data(), &b[104], u.values.size() * 4);
    return u;
}

TEST_F(ModeFileTest, BinaryFileMatchesItsLayoutAndReadsBack)
{
    wgVMProfile p;
    fill(p, true, 1, 1);
    // The name is given with .txt on purpose: the writer replaces the extension, and the file is
    // looked up as small.bmf.
    p.WriteBMF(path("small.txt").c_str(), WG_CPT_ALL);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::vector<unsigned char> bytes = bytesOf(path("small.bmf"));
    // Two rows of two points, 4 bytes each, for 7 blocks with 2 parts: 224 bytes after the
    // 104-byte header.
    ASSERT_EQ(bytes.size(), 328u) << "104 + 2*2*4*7*2";
    const Unpacked u = unpack(bytes);
    EXPECT_EQ(u.signature, "<fmm_rawprofile(1.2)>");
    EXPECT_EQ(u.nx, 1);
    EXPECT_EQ(u.ny, 1);
    EXPECT_EQ(u.range[0], -2.5);
    EXPECT_EQ(u.range[3], 1.0);
    EXPECT_EQ(u.betaRe, 6.25);
    EXPECT_EQ(u.betaIm, -0.125);
    EXPECT_EQ(u.lambda, 1.55);
    EXPECT_EQ(u.codes, 0xFCu);
    EXPECT_EQ(u.complexFlag, 1);
    EXPECT_EQ(u.betaFlag, 1);
    // Row i: eps re, eps im, then Ex, Ey, Ez, Hx, Hy, Hz each re, im.
    size_t k = 0;
    for (int i = 0; i <= 1; ++i) {
        // Permittivity is the last block in memory but the first in each file row. A row takes 7 *
        // 2 * 2 = 28 floats, so values[0] is value(6, 0, 0, 0) = 6.5 and row 1 starts at
        // values[28] with 6.25.
        const int order[7] = {6, 0, 1, 2, 3, 4, 5};
        for (int b : order)
            for (int part = 0; part < 2; ++part)
                for (int j = 0; j <= 1; ++j) EXPECT_EQ(u.values[k++], value(b, i, j, part)) << i << " " << b;
    }

    wgVMProfile q;
    q.readBMF(path("small.bmf").c_str());
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_TRUE(q.HasGrid(grid(1, 1), WG_CPT_ALL));
    EXPECT_TRUE(q.isComplex);
    EXPECT_EQ(q.getBeta(), std::complex<double>(6.25, -0.125));
    wgVMPLine line;
    for (int i = 0; i <= 1; ++i) {
        q.GetStoredLine(line, i);
        for (int c = 0; c < 7; ++c)
            for (int j = 0; j <= 1; ++j) {
                EXPECT_EQ(line.re[c][j], value(c, i, j, 0));
                EXPECT_EQ(line.im[c][j], value(c, i, j, 1));
            }
    }
}

// A real profile whose Ez is i times its stored value keeps that phase in a
// file: it is written as a complex profile.
TEST_F(ModeFileTest, ImaginaryComponentsOfRealProfilesSurviveAFile)
{
    wgVMProfile p;
    fill(p, false, 2, 1);
    // imagFlags is indexed by block, like line.re.
    p.imagFlags[2] = true;  // Ez
    p.imagFlags[5] = true;  // Hz
    struct Row {
        const char* name;
        bool binary;
    };
    for (const Row& r : {Row{"binary", true}, Row{"text", false}}) {
        SCOPED_TRACE(r.name);
        wgVMProfile q;
        if (r.binary) {
            // Writer and reader get the same bare name, so both have to arrive at the same file
            // name on their own.
            p.WriteBMF(path("flagged").c_str(), WG_CPT_ALL);
            q.readBMF(path("flagged").c_str());
        } else {
            // Nine significant digits are enough to recover any float exactly, which the equality
            // checks below need.
            p.writeAMF(path("flagged").c_str(), WG_CPT_ALL, "%.9g");
            q.readAMF(path("flagged").c_str());
        }
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        ASSERT_TRUE(q.isComplex);
        wgVMPLine line;
        for (int i = 0; i <= 2; ++i) {
            q.GetStoredLine(line, i);
            for (int j = 0; j <= 1; ++j) {
                // The stored number moves to the imaginary part: Ez at row 0, column 0 is held as
                // 2.5 and must come back as 0 + 2.5i. Ex, which is not flagged, stays real.
                EXPECT_EQ(line.re[2][j], 0.0f);
                EXPECT_EQ(line.im[2][j], value(2, i, j, 0));
                EXPECT_EQ(line.im[5][j], value(5, i, j, 0));
                EXPECT_EQ(line.re[0][j], value(0, i, j, 0));
                EXPECT_EQ(line.im[0][j], 0.0f);
            }
        }
        // The same p is written again in the next round, so a writer that converted it in place
        // would spoil that round too.
        EXPECT_FALSE(p.isComplex) << "the profile itself is unchanged";
    }
}

TEST_F(ModeFileTest, TextFileRoundTripsSymmetricProfilesInFull)
{
    wgVMProfile p;
    // Allocate takes no size, so the grid has to be in place before it.
    p.grid = grid(4, 3);
    p.Allocate(false, true, false);
    p.xSym = 1;
    wgVMPLine line;
    // With x symmetry just rows 0 to 2 of the five grid rows are filled; the others follow from
    // the symmetry.
    for (int i = 0; i <= 2; ++i) {
        p.GetStoredLine(line, i);
        for (int c = 0; c < 7; ++c)
            for (int j = 0; j <= 3; ++j) line.re[c][j] = value(c, i, j, 0);
    }
    p.components = WG_CPT_EY | WG_CPT_HX;
    p.setBeta({6.0, 0.0});
    p.lambda = 1.55;
    p.writeAMF(path("sym.amf").c_str(), p.components, "%.9g");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    std::ifstream in(path("sym.amf"));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "begin <amf(1.0)>");

    wgVMProfile q;
    q.readAMF(path("sym.amf").c_str());
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    // The file holds the full grid, so the profile read back has no symmetry left.
    EXPECT_EQ(q.xSym, 0);
    EXPECT_EQ(q.components, WG_CPT_EY | WG_CPT_HX);
    EXPECT_TRUE(q.HasGrid(grid(4, 3), WG_CPT_EY | WG_CPT_HX));
    wgVMPLine a, b;
    for (int i = 0; i <= 4; ++i) {
        // GetLine also serves the rows p does not store, while q must have all five in storage.
        // Comparing the two shows that the writer expanded the symmetry.
        p.GetLine(a, i);
        q.GetStoredLine(b, i);
        for (int j = 0; j <= 3; ++j) {
            EXPECT_EQ(b.re[1][j], a.re[1][j]) << "Ey row " << i;
            EXPECT_EQ(b.re[3][j], a.re[3][j]) << "Hx row " << i;
            EXPECT_EQ(b.re[6][j], 1.0f) << "no permittivity in the file: that of vacuum";
        }
    }
    // A bad user format is refused instead of being handed to printf.
    for (const char* f : {"%s", "%d", "%f %f", "%n", "plain"}) {
        SCOPED_TRACE(f);
        p.writeAMF(path("bad.amf").c_str(), p.components, f);
        EXPECT_TRUE(zrerr());
        // The refusal has to come before the file is created.
        EXPECT_NE(access(path("bad.amf").c_str(), F_OK), 0);
        zrerr().reset();
    }
}

// The fixture holds the TE0 mode of a symmetric slab (n 1.5 in |x| < 1 um,
// 1.45 outside, 1.55 um): its values follow from the dispersion relation
// kx d tan(kx d) = gamma d, solved here independently.
TEST_F(ModeFileTest, SlabModeFixtureReadsAsTheAnalyticMode)
{
    const double lam = 1.55, k0 = 2 * M_PI / lam, n1 = 1.5, n2 = 1.45, d = 1.0;
    const double V2 = k0 * k0 * d * d * (n1 * n1 - n2 * n2);
    // The upper bound stays below both pi/2, where tan diverges, and sqrt(V2), beyond which the
    // square root turns imaginary. Here V2 is about 2.424, so sqrt(V2) = 1.557 is the tighter one.
    double lo = 1e-9, hi = std::min(M_PI / 2 - 1e-9, std::sqrt(V2) - 1e-12);
    // u tan(u) rises and sqrt(V2 - u*u) falls, so they cross once in the bracket; if the left side
    // is larger, the root lies below u. 200 halvings go past double precision.
    for (int it = 0; it < 200; ++it) {
        const double u = 0.5 * (lo + hi);
        (u * std::tan(u) > std::sqrt(V2 - u * u) ? hi : lo) = u;
    }
    const double kx = 0.5 * (lo + hi) / d, g = std::sqrt(V2 - kx * kx * d * d) / d;
    wgVMProfile p;
    p.readAMF(ZR_TEST_DATA_DIR "/modes/slab_te0.amf");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    EXPECT_EQ(p.components, WG_CPT_EY);
    EXPECT_NEAR(p.getBeta().real(), std::sqrt(k0 * k0 * n1 * n1 - kx * kx), 1e-6);
    EXPECT_EQ(p.lambda, 1.55);
    wgVMPLine line;
    for (int i = 0; i <= p.grid.nx; ++i) {
        const double x = p.grid.xmin + (p.grid.xmax - p.grid.xmin) * i / p.grid.nx;
        // Cosine in the core and exponential decay outside, joined by the factor cos(kx d) so that
        // the field is continuous at |x| = d. The peak is 1 at x = 0, the scaling the fixture must
        // share.
        const double ey = std::fabs(x) <= d ? std::cos(kx * x) : std::cos(kx * d) * std::exp(-g * (std::fabs(x) - d));
        p.GetStoredLine(line, i);
        for (int j = 0; j <= p.grid.ny; ++j) EXPECT_NEAR(line.re[1][j], ey, 1e-6) << "x = " << x;
    }
}

// Damaged files are refused with an error and nothing is reported loaded.
TEST_F(ModeFileTest, DamagedFilesAreRefused)
{
    // A header that asks for far more than the file holds.
    {
        std::vector<unsigned char> b = bytesOf(ZR_TEST_DATA_DIR "/modes/truncated.bmf");
        ASSERT_GE(b.size(), 104u);
        // Overwrites nx in an otherwise usable header. The expected message is the header one, not
        // the one about missing data, so the size itself must be rejected.
        const int32_t huge = 1 << 30;
        std::memcpy(&b[32], &huge, 4);
        std::ofstream(path("huge.bmf"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        b = bytesOf(ZR_TEST_DATA_DIR "/modes/truncated.bmf");
        const uint32_t codes = 0x1FC;  // a bit beyond the six components
        std::memcpy(&b[96], &codes, 4);
        std::ofstream(path("codes.bmf"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        // 21 characters plus the NUL: the signature is complete, so the length is what gets the
        // file refused.
        std::ofstream(path("short.bmf"), std::ios::binary).write("<fmm_rawprofile(1.2)>", 22);
    }
    struct Row {
        const char* name;
        std::string file;
        bool binary;
        const char* message;
    };
    const Row rows[] = {
        {"binary cut short", ZR_TEST_DATA_DIR "/modes/truncated.bmf", true, "its header needs"},
        {"binary of another version", ZR_TEST_DATA_DIR "/modes/othersig.bmf", true, "signature in BMF file"},
        {"binary with an absurd size", path("huge.bmf"), true, "invalid header"},
        {"binary with unknown codes", path("codes.bmf"), true, "invalid header"},
        {"binary without a header", path("short.bmf"), true, "too short"},
        {"binary missing", path("none.bmf"), true, "Failed to open file"},
        {"text cut short", ZR_TEST_DATA_DIR "/modes/truncated.amf", false, "error in reading components"},
        {"text missing", path("none.amf"), false, "Failed to open file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wgVMProfile p;
        // The profile starts out filled, so the checks below can tell an untouched profile from a
        // cleared one.
        fill(p, false, 1, 1);
        if (r.binary)
            p.readBMF(r.file.c_str());
        else
            p.readAMF(r.file.c_str());
        ASSERT_TRUE(zrerr());
        EXPECT_NE(std::strstr(zrerr().chars(), r.message), nullptr) << zrerr().chars();
        // Binary files and files that cannot be opened are refused before the profile changes. A
        // text file fails while its components are being read, so there the promise is weaker: the
        // broken component must not be marked present.
        if (r.binary || std::strstr(r.message, "Failed to open")) {
            EXPECT_TRUE(p.HasGrid(grid(1, 1), WG_CPT_ALL)) << "a refused file leaves the profile as it was";
        } else {
            EXPECT_EQ(p.components & WG_CPT_EY, 0u) << "the cut component is not marked present";
        }
        zrerr().reset();
    }
    // A text file whose rows hold one number per point while it says complex.
    wgVMProfile p;
    fill(p, false, 2, 1);
    p.components = WG_CPT_EX;
    p.writeAMF(path("real.amf").c_str(), WG_CPT_EX);
    ASSERT_FALSE(zrerr());
    std::ifstream in(path("real.amf"));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const size_t at = text.find("0 //iscomplex");
    ASSERT_NE(at, std::string::npos);
    // The 3 x 2 points give 6 numbers for Ex, but the changed flag makes the reader want 12, so it
    // runs out of numbers.
    text[at] = '1';
    std::ofstream(path("liar.amf")) << text;
    wgVMProfile q;
    q.readAMF(path("liar.amf").c_str());
    EXPECT_NE(std::strstr(zrerr().chars(), "error in reading components"), nullptr) << zrerr().chars();
    EXPECT_EQ(q.components, 0u);
}

TEST_F(ModeFileTest, WritingNeedsTheComponentsAsked)
{
    wgVMProfile p;
    fill(p, false, 1, 1);
    p.components = WG_CPT_EX;
    // Ex is present and Hy is not; one missing component is enough to refuse the whole write.
    p.WriteBMF(path("x").c_str(), WG_CPT_EX | WG_CPT_HY);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(access(path("x.bmf").c_str(), F_OK), 0) << "nothing written";
    zrerr().reset();
    p.writeAMF(path("x").c_str(), WG_CPT_HY);
    EXPECT_EQ(int(zrerr()), ZRERR_CODE);
    EXPECT_NE(access(path("x.amf").c_str(), F_OK), 0);
}

}  // namespace

// ---------------------------------------------------------------- published commands

namespace {

// Runs a published command of obj by its command text and returns what it
// gives back.
ZRCommandElt RunCommand(ZRObject& obj, const char* name, const std::string& args)
{
    return obj.getPublishedElt(name, false).ExecuteFn(args.c_str());
}

// Returns -777 - 777i if the path gives no complex value. The type is checked before the cast, so
// a wrong result shows up as a failed comparison and not as a bad read.
std::complex<double> ComplexAt(ZRObject& obj, const std::string& path)
{
    ZRCommandElt e = obj.getPublishedElt(path.c_str(), false);
    std::complex<double> v(-777, -777);
    if (e.alloced() && e.getType() == ZRCMD_COMPLEX) v = *static_cast<std::complex<double>*>(e.getScalarPtr());
    return v;
}

// -777 marks a missing or non-integer result and stays distinct from the -1 that an empty field
// array reports as its dimensions.
int IntOf(const ZRCommandElt& e)
{
    return e.alloced() && e.getType() == ZRCMD_INT ? *static_cast<int*>(e.getScalarPtr()) : -777;
}

}  // namespace

// "getfieldarray" returns the field (H scaled by 1000, as plotted) as an
// object whose "fieldarray", "xdim" and "ydim" read back through the
// command language; a bad component is refused with an empty array.
TEST_F(ModeFileTest, GetFieldArrayCommandReadsTheProfile)
{
    wgVMProfile p;
    fill(p, true, 6, 4);
    struct Row {
        const char* name;
        const char* args;
        // The command counts components from 1, so this is its first argument minus one.
        int block;  // -1: refused
        double scale;
    };
    const Row rows[] = {
        {"Ex", "1", 0, 1},    {"Ey without PML", "2,0", 1, 1}, {"Ez", "3,1", 2, 1},           {"Hx", "4", 3, 1000},
        {"Hz", "6", 5, 1000}, {"component 8", "8", -1, 0},     {"component 0", "0,1", -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        ZRCommandElt got = RunCommand(p, "getfieldarray", r.args);
        ASSERT_EQ(got.getType(), ZRCMD_OBJECT);
        auto* arr = static_cast<ZRObject*>(got.getScalarPtr());
        ASSERT_NE(arr, nullptr);
        if (r.block < 0) {
            EXPECT_STREQ(zrerr().chars(), "component out of range\n");
            zrerr().reset();
            EXPECT_EQ(IntOf(RunCommand(*arr, "xdim", "")), -1);
            EXPECT_EQ(IntOf(RunCommand(*arr, "ydim", "")), -1);
            continue;
        }
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        const int xdim = IntOf(RunCommand(*arr, "xdim", "")), ydim = IntOf(RunCommand(*arr, "ydim", ""));
        EXPECT_EQ(xdim, 6);
        EXPECT_EQ(ydim, 4);
        // The strides hit both edges and the middle of each axis, 9 points in all.
        for (int i = 0; i <= 6; i += 3)
            for (int j = 0; j <= 4; j += 2) {
                // For Hx at i = 3, j = 2 the stored 2.875 - 0.125i becomes 2875 - 125i.
                const std::complex<double> want(r.scale * value(r.block, i, j, 0), r.scale * value(r.block, i, j, 1));
                const std::string at = "fieldarray[" + std::to_string(i) + "][" + std::to_string(j) + "]";
                // The tolerance is relative because H values are a thousand times larger. It
                // cannot shrink to zero, since the two parts of a test value differ by 3.
                EXPECT_NEAR(std::abs(ComplexAt(*arr, at) - want), 0, 1e-3 * std::abs(want)) << at;
            }
    }
}

// "writeamf" and "writebmf" save every component the profile holds; the
// files read back as the same profile.
TEST_F(ModeFileTest, WriteCommandsSaveTheWholeProfile)
{
    wgVMProfile p;
    fill(p, false, 5, 3);
    struct Row {
        const char* name;
        const char* command;
        std::string file, args;
        bool binary;
    };
    // The paths appear inside quotes in args because the command parses its arguments from text.
    const std::string amf = path("cmd.amf"), bmf = path("cmd.bmf"), g = path("cmdg.amf");
    const Row rows[] = {
        {"text, default format", "writeamf", amf, "\"" + amf + "\"", false},
        {"text, %g", "writeamf", g, "\"" + g + "\",\"%g\"", false},
        {"binary", "writebmf", bmf, "\"" + bmf + "\"", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RunCommand(p, r.command, r.args);
        // The command's return value is not used; success is judged by the error state alone.
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        wgVMProfile q;
        if (r.binary)
            q.readBMF(r.file.c_str());
        else
            q.readAMF(r.file.c_str());
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        EXPECT_EQ(q.components, p.components);
        EXPECT_EQ(q.grid.nx, 5);
        EXPECT_EQ(q.grid.ny, 3);
        wgVMPLine a, b;
        double worst = 0;
        for (int i = 0; i <= 5; ++i) {
            p.GetLine(a, i);
            q.GetLine(b, i);
            // Text files carry the six fields; binary ones also ε.
            for (int c = 0; c < (r.binary ? kWgProfileBlocks : 6); ++c)
                for (int j = 0; j <= 3; ++j) worst = std::max(worst, double(std::fabs(a.re[c][j] - b.re[c][j])));
        }
        // Even six significant digits from %g are enough here: the largest field value, 5.6875,
        // needs five.
        EXPECT_LT(worst, 1e-5);
    }
    // Both text files hold the same profile and pass the tolerance, so a difference in their bytes
    // shows that the format argument reached the writer.
    EXPECT_NE(bytesOf(g), bytesOf(amf)) << "the format is used";
}
