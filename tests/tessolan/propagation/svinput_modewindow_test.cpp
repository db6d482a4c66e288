// A mode file is a device's input field only when its header describes a
// field: a finite window increasing along each axis, a finite propagation
// constant and a finite, positive wavelength.  Each other header, in a text
// (AMF) or binary (BMF) file, is refused with a message naming the field and
// its text, and the input takes no value from it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "planegaussengine.h"
#include "proptestelements.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"

namespace {

const char* const kFields[7] = {"xmin", "xmax", "ymin", "ymax", "beta", "beta (imaginary part)", "lambda"};

std::string Slurp(const std::string& f)
{
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spill(const std::string& f, const std::string& bytes)
{
    std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
}

// The header as texts, in the order of kFields.
using Header = std::vector<std::string>;

std::string Num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The AMF text with its window, beta and lambda lines made of h.
std::string AmfWith(const std::string& text, const Header& h)
{
    std::istringstream in(text);
    std::string out, l;
    while (std::getline(in, l)) {
        if (l.find("//xmin xmax ymin ymax") != std::string::npos)
            l = "  " + h[0] + " " + h[1] + " " + h[2] + " " + h[3] + "//xmin xmax ymin ymax";
        else if (l.find("//beta") != std::string::npos)
            l = "  " + h[4] + " " + h[5] + "//beta";
        else if (l.find("//lambda") != std::string::npos)
            l = "  " + h[6] + "//lambda";
        out += l + "\n";
    }
    return out;
}

// The BMF bytes with the header's doubles made of h.
std::string BmfWith(std::string bytes, const Header& h)
{
    for (int k = 0; k < 7; ++k) {
        const double v = std::strtod(h[size_t(k)].c_str(), nullptr);
        std::memcpy(&bytes[40 + 8 * size_t(k)], &v, 8);
    }
    return bytes;
}

class ModeFileWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        node.lambda = 1.0;
        guide = pgtest::MakeGuide(1.0, {{pgtest::PG_GAUSS_X, 2}}, 40, 1.0);
        ASSERT_FALSE(zrerr()) << zrerr().chars();
        dev = new SVcomponent;
        dev->insertSubElt(new pgtest::ListSection(guide.get(), 1.0), 1);
        node.element = dev.get();
    }
    void TearDown() override
    {
        node.element = nullptr;
        dev = nullptr;
        zrerr().reset();
        for (const std::string& f : files) std::remove(f.c_str());
    }
    std::string Name(const char* suffix)
    {
        files.push_back("/tmp/modewindow_" + std::to_string(getpid()) + "_" + std::to_string(files.size()) + "." +
                        suffix);
        return files.back();
    }
    // The input from file f, set by command as a user sets it; the error
    // of its update ("" when it succeeds) and the first coefficient.
    std::string Input(const std::string& f, double& c1)
    {
        zrerr().reset();
        cmd.Run("node.lhsinput.inputtype = 4");
        cmd.Run("node.lhsinput.fname = \"" + f + "\"");
        EXPECT_FALSE(zrerr()) << zrerr().chars();
        node.lhsInput.SetCheckSum(CheckSum());  // read again, whatever the file's date
        node.lhsInput.Update(nullptr);
        const std::string m = zrerr() ? zrerr().chars() : "";
        c1 = node.lhsInput.coeffs.size() >= 1 ? std::abs(node.lhsInput.coeffs[1]) : 0;
        zrerr().reset();
        return m;
    }

    proptest::TestDeviceNode node;
    wgtest::NamedInterp cmd{"node", node};
    std::unique_ptr<pgtest::PGGuide> guide;
    zrRefPtr<SVcomponent> dev;
    std::vector<std::string> files;
};

TEST_F(ModeFileWindow, HeadersThatDescribeNoFieldAreRefusedNamingTheField)
{
    wgVMProfile* mode = guide->List()->getActiveEV(1)->profile.Profile();
    ASSERT_NE(mode, nullptr);
    const std::string amf = Name("amf"), bmf = Name("bmf");
    mode->writeAMF(amf.c_str(), WG_CPT_ALL, "%.17g");
    mode->WriteBMF(bmf.c_str(), WG_CPT_ALL);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string amfText = Slurp(amf), bmfBytes = Slurp(bmf);
    const wgProfileGrid& g = mode->grid;
    const Header good = {Num(g.xmin),
                         Num(g.xmax),
                         Num(g.ymin),
                         Num(g.ymax),
                         Num(mode->getBeta().real()),
                         Num(mode->getBeta().imag()),
                         Num(mode->lambda)};

    // The files as written are the mode itself: its power is one.
    for (const std::string& f : {amf, bmf}) {
        double c1 = 0;
        EXPECT_EQ(Input(f, c1), "") << f;
        EXPECT_NEAR(c1, 1, 2e-4) << f;
    }

    struct Case {
        int field;
        std::string text;
        std::string says;  // after "FIELD = TEXT"
    };
    const std::string below = Num(g.xmin - 1), under = Num(g.ymin - 0.5);
    const std::vector<Case> cases = {
        {0, "nan", " is not a finite number"},
        {1, "nan", " is not a finite number"},
        {1, "inf", " is not a finite number"},
        {1, below, " must be above xmin = " + good[0]},
        {1, good[0], " must be above xmin = " + good[0]},
        {2, "-inf", " is not a finite number"},
        {3, "inf", " is not a finite number"},
        {3, under, " must be above ymin = " + good[2]},
        {3, good[2], " must be above ymin = " + good[2]},
        {4, "nan", " is not a finite number"},
        {5, "inf", " is not a finite number"},
        {6, "nan", " is not a finite number"},
        {6, "0", " must be above 0"},
        {6, "-1.55", " must be above 0"},
    };
    for (const Case& k : cases) {
        Header h = good;
        h[size_t(k.field)] = k.text;
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "BMF " : "AMF ") + kFields[k.field] + " = " + k.text);
            const std::string f = binary ? bmf : amf;
            Spill(f, binary ? BmfWith(bmfBytes, h) : AmfWith(amfText, h));
            double c1 = -1;
            const std::string m = Input(f, c1);
            // The text as the file gives it: written in a text file, the
            // shortest text of the double in a binary one.
            const std::string text = binary ? Num(std::strtod(k.text.c_str(), nullptr)) : k.text;
            EXPECT_EQ(m, "mode file \"" + f + "\": " + kFields[k.field] + " = " + text + k.says + "\n");
            EXPECT_EQ(c1, 0);
            EXPECT_TRUE(node.lhsInput.GetCheckSum() == CheckSum());
        }
    }
}

// A file of one line (no segments along an axis, a cut through a field)
// reads, but is no input field: it is refused by name.
TEST_F(ModeFileWindow, ALineIsNoInputField)
{
    const std::string bmf = Name("bmf");
    wgVMProfile cut;
    wgProfileGrid g;
    g.nx = 8;
    g.ny = 0;
    g.xmin = -2;
    g.xmax = 2;
    g.ymin = g.ymax = 0.5;
    cut.SetGrid(g, false);
    cut.Zero(false);
    cut.lambda = 1.0;
    cut.components = WG_CPT_EX | WG_CPT_EY | WG_CPT_HX | WG_CPT_HY;
    cut.WriteBMF(bmf.c_str(), cut.components);
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    wgVMProfile back;
    back.readBMF(bmf.c_str());
    EXPECT_FALSE(zrerr()) << zrerr().chars();
    zrerr().reset();
    double c1 = -1;
    EXPECT_EQ(Input(bmf, c1), "mode file \"" + bmf + "\": nyseg = 0 must be above 0 for an input field\n");
    EXPECT_EQ(c1, 0);
}

// The counts and flags of a text file's header are read whole as well.
TEST_F(ModeFileWindow, HeaderCountsAreWholeNumbers)
{
    wgVMProfile* mode = guide->List()->getActiveEV(1)->profile.Profile();
    ASSERT_NE(mode, nullptr);
    const std::string amf = Name("amf");
    mode->writeAMF(amf.c_str(), WG_CPT_ALL, "%.17g");
    ASSERT_FALSE(zrerr()) << zrerr().chars();
    const std::string text = Slurp(amf);
    struct Case {
        const char* comment;  // of the line changed
        std::string line;
        std::string field, given;
    };
    const std::vector<Case> cases = {
        {"//nxseg nyseg", std::to_string(mode->grid.nx) + ".5 " + std::to_string(mode->grid.ny), "nxseg",
         std::to_string(mode->grid.nx) + ".5"},
        {"//nxseg nyseg", std::to_string(mode->grid.nx) + " " + std::to_string(mode->grid.ny) + "x", "nyseg",
         std::to_string(mode->grid.ny) + "x"},
        {"//hasEX", "1 1 0.5 1 1 1", "hasEZ", "0.5"},
        {"//iscomplex", "1e-3", "iscomplex", "1e-3"},
        {"//isWGmode", "nan", "isWGmode", "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(text);
        std::string out, l;
        while (std::getline(in, l))
            out += (l.find(c.comment) != std::string::npos ? "  " + c.line + " " + c.comment : l) + "\n";
        Spill(amf, out);
        double c1 = -1;
        EXPECT_EQ(Input(amf, c1),
                  "mode file \"" + amf + "\": " + c.field + " = " + c.given + " is not a whole number\n");
        EXPECT_EQ(c1, 0);
    }
}

}  // namespace
