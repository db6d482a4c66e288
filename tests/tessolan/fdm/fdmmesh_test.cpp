/*
 * Checks the finite-difference mesh from its set-up to its saved record and back. A mesh is driven
 * in a fixed order: SetSide gives the absorbing layers, Setup derives steps and index ranges,
 * Build fills the stretch factors, and Write and Read carry the result through a temporary file.
 * The record tests share ValidMesh and look at raw bytes through Contents and At, so a matching
 * mistake in the writer and the reader still shows. Failures are reported through the shared zrerr
 * state, which tests reset around the calls that are expected to fail.
 */
#include "tessolan/fdm/fdmmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads the whole stream back from its start, whatever the position was. It leaves the position at
// the end, so a caller must rewind before handing the same stream to Read.
std::vector<unsigned char> Contents(FILE* f)
{
    fflush(f);
    rewind(f);
    std::vector<unsigned char> b;
    // An int, not a char: a stored byte 0xFF must stay distinct from EOF, or the copy would end
    // early.
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((unsigned char)c);
    return b;
}

// Reads little-endian fields at fixed offsets, independent of the writer.
template <class T>
T At(const std::vector<unsigned char>& b, size_t off)
{
    T v;
    // Copied rather than read through a cast pointer, because offsets such as 69 are not aligned
    // for the field's type.
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

TEST(FdmMesh, StepsRangesAndPositions)
{
    // Expected values for one pair of side walls: x1a to x1b and x2a to x2b are the inclusive
    // index ranges of the two sets, pos1 and pos2 the positions of index 0 in each.
    struct Row {
        const char* name;
        int nx;
        double width;
        int left, right;
        double dx;
        int x1a, x1b, x2a, x2b;
        double pos1, pos2;
    };
    // The widths are chosen so that dx is 0.5 in each row: 5 / 10 where both walls are of one
    // kind, 5.25 / 10.5 where a magnetic wall faces a metal one. A magnetic left wall moves both
    // sets right by half a step, 0.25.
    const Row rows[] = {
        {"metal both sides", 10, 5, fdmMETAL, fdmMETAL, 0.5, 0, 9, 1, 9, 0.25, 0},
        {"magnetic left, metal right", 10, 5.25, fdmMAGWALL, fdmMETAL, 0.5, 0, 9, 0, 9, 0.5, 0.25},
        {"metal left, magnetic right", 10, 5.25, fdmMETAL, fdmMAGWALL, 0.5, 0, 9, 1, 10, 0.25, 0},
        {"magnetic both", 10, 5, fdmMAGWALL, fdmMAGWALL, 0.5, 0, 8, 0, 9, 0.5, 0.25},
        {"periodic", 10, 5, fdmPERIODIC, fdmPERIODIC, 0.5, 0, 9, 0, 9, 0.25, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zrerr().reset();
        fdmMesh m;
        m.Setup(r.nx, 8, r.width, 4, r.left, r.right, fdmMETAL, fdmMETAL, 0, 3, 0);
        EXPECT_EQ(int(zrerr()), 0);
        EXPECT_DOUBLE_EQ(m.dx, r.dx);
        EXPECT_EQ(m.x1First, r.x1a);
        EXPECT_EQ(m.x1Last, r.x1b);
        EXPECT_EQ(m.x2First, r.x2a);
        EXPECT_EQ(m.x2Last, r.x2b);
        // Both ends count: the range 0 to 8 between two magnetic walls is 9 cells.
        EXPECT_EQ(m.nx1, r.x1b - r.x1a + 1);
        EXPECT_DOUBLE_EQ(m.XPos(0, 1), r.pos1);
        EXPECT_DOUBLE_EQ(m.XPos(0, 2), r.pos2);
        // y: metal both, set 1 from yMin + 1.
        EXPECT_EQ(m.y1First, 1);
        EXPECT_EQ(m.y2First, 0);
        // Widened before multiplying, so that the expected product is formed in 64 bits like the
        // member it is compared with.
        EXPECT_EQ(m.unknowns1, int64_t(m.nx1) * m.ny1);
    }
}

TEST(FdmMesh, PmlCellsIndicesAndPairedPeriodicSides)
{
    zrerr().reset();
    fdmMesh m;
    // The layer has to be given before Setup, which turns its width into whole cells: 1.0 / 0.3 is
    // 3.3, hence the xMin of -3 below.
    m.SetSide(1, 1.0, 0.1);
    m.SetSide(1, 0.0, 0.1);  // a later zero width keeps the earlier one
    m.Setup(10, 10, 3, 3, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    EXPECT_DOUBLE_EQ(m.dx, 0.3);
    EXPECT_EQ(m.xMin, -3);
    EXPECT_EQ(m.pmlGiven, 1);
    // Rounding noise just below zero still belongs to cell 0, while a true half step below it
    // falls in cell -1.
    EXPECT_EQ(m.XIndex(-1e-21, 2), 0);
    EXPECT_EQ(m.XIndex(0, 2), 0);
    EXPECT_EQ(m.XIndex(-0.5 * m.dx, 2), -1);
    // A position far outside is held at the grid's end: 100 / 0.3 would otherwise be an index
    // above 300.
    EXPECT_EQ(m.XNearestIndex(100, 2), 10);

    fdmMesh p;
    // Only the left side is periodic. Setup reports this through zrerr, so the text is the thing
    // to check.
    p.Setup(10, 10, 3, 3, fdmPERIODIC, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    EXPECT_STREQ(zrerr().chars(), "Found periodic BCs on only one side - must be paired");
    zrerr().reset();
}

TEST(FdmMesh, PmlStretchFactors)
{
    const double w = 1.0;
    fdmMesh m;
    m.lambda = 1;
    m.SetSide(1, w, 0.1);
    m.Setup(10, 10, 5, 5, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    // Edge permittivity 1 (the fresh value).
    m.Build(true);
    // The stretch arrays are indexed in half cells: with dx = 0.5 a layer of width 1 ends at -4,
    // and h / 2 = -2 is its middle.
    const int h = int(std::lround(-2 * w / m.dx));
    EXPECT_NEAR(m.stretchX[h].real(), 1, 1e-15);
    EXPECT_NEAR(m.stretchX[h].imag(), 5.995849158388584, 1e-12);
    // Half the depth: a quarter of the conductivity.
    EXPECT_NEAR(m.stretchX[h / 2].imag(), 5.995849158388584 / 4, 1e-12);
    // The layer begins at index 0 with no stretch. No layer was given for y, so its factors stay 1
    // outside the window too.
    EXPECT_EQ(m.stretchX[0], std::complex<double>(1, 0));
    EXPECT_EQ(m.stretchY[-2], std::complex<double>(1, 0));

    // The same layer built with false: the width is still given, but no stretch is applied and
    // pmlAny stays off.
    fdmMesh real;
    real.lambda = 1;
    real.SetSide(1, w, 0.1);
    real.Setup(10, 10, 5, 5, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    real.Build(false);
    EXPECT_FALSE(real.pmlAny);
    EXPECT_EQ(real.stretchX[h], std::complex<double>(1, 0));

    fdmMesh none;
    none.lambda = 1;
    none.Setup(10, 10, 5, 5, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 3, 0);
    none.Build(true);
    // The array's own bounds are used because its indices start below zero.
    for (int k = none.stretchX.get_lbd(); k <= none.stretchX.get_ubd(); ++k)
        EXPECT_EQ(none.stretchX[k], std::complex<double>(1, 0));
}

TEST(FdmMesh, BentGuideStretchesOnlyX)
{
    fdmMesh m;
    m.lambda = 1;
    m.SetSide(1, 1.0, 0.1);
    // The same layer on a y side, so that the two directions differ by the curvature alone. In x
    // the divisor is 1 - 0.1 * (-3.5) = 1.35.
    m.SetSide(3, 1.0, 0.1);
    m.Setup(10, 10, 5, 5, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0.1, 3, 0);
    m.Build(true);
    const int h = int(std::lround(-2 * 1.0 / m.dx));
    // x: divided by 1 - hCurv (X - W/2) at X = -1; y: no curvature factor.
    EXPECT_NEAR(m.stretchX[h].imag(), 5.995849158388584 / (1 - 0.1 * (-1 - 2.5)), 1e-12);
    EXPECT_NEAR(m.stretchY[h].imag(), 5.995849158388584, 1e-12);
}

// A small complete mesh for the record tests. The walls differ between opposite sides, and epsX
// varies with i in its real part and with j in its imaginary part, so swapped sides or indices
// show: cell (3, 4) holds 5.25 + 0.04i.
fdmMesh ValidMesh()
{
    fdmMesh m;
    m.lambda = 1.55;
    m.SetSide(2, 0.5, 0.1);
    m.Setup(6, 5, 3, 2.5, fdmMETAL, fdmMAGWALL, fdmMAGWALL, fdmMETAL, 0, 3, 0);
    for (int i = 0; i < m.nx; ++i)
        for (int j = 0; j < m.ny; ++j) {
            m.eps[i][j].epsX = {2.25 + i, 0.01 * j};
            m.eps[i][j].epsY = {-20.0, 1.5};  // a metal is acceptable
            m.eps[i][j].epsZ = {4, 0};
        }
    m.betaSqMax = 12.5;
    // Set by hand, as no solver fills this grid; Write refuses a mesh without it.
    m.valid = true;
    m.Build(false);
    return m;
}

TEST(FdmMesh, RecordLayoutAndByteIdenticalRewrite)
{
    zrerr().reset();
    fdmMesh m = ValidMesh();
    File f(tmpfile());
    ASSERT_TRUE(f);
    ASSERT_TRUE(m.Write(f.get()));
    const std::vector<unsigned char> b = Contents(f.get());
    // One margin node is stored beyond each end, so a direction has max - min + 3 nodes. Each
    // takes 48 bytes, three complex doubles, after 263 bytes of header.
    const size_t nodes = size_t(m.xMax - m.xMin + 3) * size_t(m.yMax - m.yMin + 3);
    ASSERT_EQ(b.size(), nodes * 48 + 263);
    EXPECT_EQ(At<int32_t>(b, 0), 2);
    EXPECT_EQ(At<int32_t>(b, 69), 6);  // nx
    EXPECT_EQ(At<int32_t>(b, 207), fdmMETAL);
    EXPECT_EQ(At<int32_t>(b, 211), fdmMAGWALL);
    EXPECT_EQ(At<int32_t>(b, 215), fdmMETAL);    // top
    EXPECT_EQ(At<int32_t>(b, 219), fdmMAGWALL);  // bottom
    EXPECT_EQ(At<double>(b, 255), 12.5);
    // The first stored node is (xMin-1, yMin-1): the untouched margin value 1.
    EXPECT_EQ(At<double>(b, 263), 1.0);
    // Node (0, 0) in record order: x outer, y inner.
    const size_t col = size_t(m.yMax - m.yMin + 3);
    // Whole columns before x = 0, then nodes before y = 0: if both minima were 0 this would be col
    // + 1.
    const size_t n00 = size_t(0 - (m.xMin - 1)) * col + size_t(0 - (m.yMin - 1));
    EXPECT_EQ(At<double>(b, 263 + 48 * n00), 2.25);

    rewind(f.get());
    fdmMesh r;
    ASSERT_TRUE(r.Read(f.get())) << zrerr().chars();
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.eps[3][4].epsX, std::complex<double>(5.25, 0.04));
    File g(tmpfile());
    ASSERT_TRUE(r.Write(g.get()));
    // Byte equality after a read and a second write shows that each stored field survives,
    // including those not checked singly above.
    EXPECT_EQ(Contents(g.get()), b);
}

TEST(FdmMesh, DamagedRecordsAreRefused)
{
    fdmMesh m = ValidMesh();
    File f(tmpfile());
    ASSERT_TRUE(m.Write(f.get()));
    const std::vector<unsigned char> good = Contents(f.get());
    // One way to damage a good record: overwrite an int32 or a double at an offset, or drop bytes
    // from the end.
    struct Row {
        const char* name;
        size_t offset;  // 0 with cut > 0: cut the record short
        int32_t int32;
        double real;
        bool isDouble;
        size_t cut;
    };
    const Row rows[] = {
        {"version 3", 0, 3, 0, false, 0},
        {"dy zero", 199, 0, 0.0, true, 0},
        {"nx negative", 69, -5, 0, false, 0},
        {"xMax huge", 81, 1 << 29, 0, false, 0},
        {"set-1 range beyond the grid", 93 + 4, 400, 0, false, 0},
        {"unknown count mismatch", 141, 7, 0, false, 0},
        {"boundary kind 9", 207, 9, 0, false, 0},
        {"non-finite permittivity", 263 + 48 * 9, 0, NAN, true, 0},
        {"short record", 0, 0, 0, false, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new copy for each row, so that one damage cannot hide behind an earlier one.
        std::vector<unsigned char> b = good;
        if (r.cut)
            b.resize(b.size() - r.cut);
        else if (r.isDouble)
            std::memcpy(b.data() + r.offset, &r.real, 8);
        else
            std::memcpy(b.data() + r.offset, &r.int32, 4);
        File g(tmpfile());
        ASSERT_EQ(fwrite(b.data(), 1, b.size(), g.get()), b.size());
        rewind(g.get());
        zrerr().reset();
        fdmMesh x;
        EXPECT_FALSE(x.Read(g.get()));
        EXPECT_FALSE(x.valid);
        EXPECT_NE(int(zrerr()), 0);
        zrerr().reset();
    }
    // An incomplete grid is not saved at all.
    fdmMesh notValid;
    File h(tmpfile());
    EXPECT_FALSE(notValid.Write(h.get()));
    // The refusal comes before the first byte, so no partial record is left.
    EXPECT_TRUE(Contents(h.get()).empty());
    zrerr().reset();
}

TEST(FdmMesh, BetaAndExpandedEigenvectors)
{
    // A negative square gives the root on the positive imaginary axis, -4 to 2i.
    EXPECT_EQ(fdmGetBeta(-4.0), std::complex<double>(0, 2));
    EXPECT_EQ(fdmGetBeta(4.0), std::complex<double>(2, 0));
    fdmMesh m;
    // A 3 x 2 Ex box: metal all round.
    m.Setup(3, 3, 3, 3, fdmMETAL, fdmMETAL, fdmMETAL, fdmMETAL, 0, 1, 0);
    ASSERT_EQ(m.nx1, 3) << m.x1First << " " << m.x1Last;
    ASSERT_EQ(m.ny1, 2);
    std::vector<double> out;
    // One value per x cell is repeated over the two y cells, x outer and y inner.
    ASSERT_TRUE(m.ExpandEigenvectors(1, std::vector<double>{1, 2, 3}, out, 1, 1, 3));
    EXPECT_EQ(out, (std::vector<double>{1, 1, 2, 2, 3, 3}));
    // Two values cannot fill three x cells, so the call fails.
    EXPECT_FALSE(m.ExpandEigenvectors(1, std::vector<double>{1, 2}, out, 1, 1, 2));
    // With 0 as the first argument the vector is passed on as it is.
    ASSERT_TRUE(m.ExpandEigenvectors(0, std::vector<double>{5, 6}, out, 1, 1, 2));
    EXPECT_EQ(out, (std::vector<double>{5, 6}));
}

}  // namespace
