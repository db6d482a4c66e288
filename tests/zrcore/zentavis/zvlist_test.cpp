// The display list as bytes: what each drawing call records, read back by
// an independent reader of the record layout (python's struct module), and
// the calls that refuse their input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"
#include "zv_env.h"

namespace {

// Every record as "kind b1 b2: a0 a1 ...", one a line; a text record ends
// with its text in quotes.  The trailing length must equal the leading one.
const char* const reader = R"(
import struct, sys
for path in sys.argv[1:]:
  data = open(path, 'rb').read()
  at = 0
  while at < len(data):
    (n,) = struct.unpack_from('<i', data, at)
    kind, b1, b2, zero = struct.unpack_from('<cBBB', data, at + 4)
    (tail,) = struct.unpack_from('<i', data, at + n - 4)
    assert tail == n and zero == 0, (at, n, tail)
    body = data[at + 8: at + n - 4]
    if kind == b'[':
        x, y = struct.unpack_from('<ii', body)
        text = body[8:].split(b'\0')[0].decode('latin-1')
        print('%s %d %d %d: %d %d "%s"' % (kind.decode(), n, b1, b2, x, y, text))
    else:
        args = struct.unpack_from('<%di' % (len(body) // 4), body)
        print('%s %d %d %d:' % (kind.decode(), n, b1, b2) + ''.join(' %d' % a for a in args))
    at += n
  print('===')
)";

// The records of several widgets' lists, read in one run of the reader.
std::vector<std::string> RecordsOf(const std::vector<zvZentavisW*>& widgets)
{
    std::string args;
    for (size_t i = 0; i < widgets.size(); ++i) {
        // The index in the name keeps the lists of one call apart.
        const std::string path = zvtest::TempPath(("list" + std::to_string(i) + ".bin").c_str());
        const zvPrimData* l = widgets[i]->GetList();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before python opens it. Only the bytes up to end are written; the capacity
        // behind them is not part of the list.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(l->buffer), l->end);
        args += "'" + path + "' ";
    }
    const std::string out = zvtest::Python(reader, args);
    std::vector<std::string> lists;
    // The reader prints "===" after each file, so an empty list still yields an entry, the empty
    // string. For "P 20 0 0: 1 2\n===\n" the separator is found at 14, the entry is the first 14
    // characters and the search goes on at 18. If an assert stops the reader, the result is
    // shorter than the widget vector, which is why callers check its size before indexing.
    size_t at = 0;
    while (at < out.size()) {
        const size_t sep = out.find("===\n", at);
        if (sep == std::string::npos) break;
        lists.push_back(out.substr(at, sep - at));
        at = sep + 4;
    }
    return lists;
}

// An unreadable list gives a text of its own, so that it cannot be mistaken for an empty list,
// which gives "".
std::string Records(zvZentavisW& w)
{
    const std::vector<std::string> r = RecordsOf({&w});
    return r.empty() ? "(unreadable)" : r[0];
}

// The bytes are copied, so the result stays as it is when the widget records more.
std::vector<unsigned char> Bytes(zvZentavisW& w)
{
    const zvPrimData* l = w.GetList();
    return std::vector<unsigned char>(l->buffer, l->buffer + l->end);
}

class DisplayList : public ::testing::Test {
protected:
    // The recorded message boxes and zvErrorRaised outlive a single test, so both start afresh
    // here; otherwise a box from one test would be counted in the next.
    void SetUp() override
    {
        zvtest::Reset();
        zvErrorRaised = 0;
    }
    void TearDown() override { zvErrorRaised = 0; }
};

TEST_F(DisplayList, MoveToIsTwentyBytesWithTheLengthAtBothEnds)
{
    zvZentavisW w;
    w.MoveToW(100, 200);
    // The integers are little-endian: length 0x14 = 20, then the kind 0x50 = 'P' with its three
    // small bytes, x = 0x64 = 100, y = 0xC8 = 200, and the length again. That is 4 + 4 + 8 + 4 =
    // 20 bytes.
    const std::vector<unsigned char> want = {0x14, 0, 0, 0, 0x50, 0, 0, 0, 0x64, 0,    0, 0,
                                             0xC8, 0, 0, 0, 0x14, 0, 0, 0};
    EXPECT_EQ(Bytes(w), want);
    // Recording leaves the cursor at the end of the list; playback from the start has to set it
    // back to 0.
    EXPECT_EQ(w.GetList()->cursor, w.GetList()->end);
}

TEST_F(DisplayList, EachCallRecordsItsKindAndItsCheckedArguments)
{
    struct Row {
        const char* name;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*draw)(zvZentavisW&);
        const char* records;
    };
    // A record without text is 12 bytes plus 4 for each argument, so one argument gives 16 and
    // four give 28. The text record adds the characters and a closing zero to its two coordinates:
    // 12 + 8 + 2 + 1 = 23 for "ab". Colours are packed with red in the low byte: (1, 2, 3) is
    // 0x030201 = 197121.
    const Row rows[] = {
        {"relative move", [](zvZentavisW& w) { w.MoveToW(100, 100), w.MoveRelW(5, -5); },
         "P 20 0 0: 100 100\nP 20 0 0: 105 95\n"},
        {"line and relative line", [](zvZentavisW& w) { w.LineToW(7, 8), w.LineRelW(1, 1); },
         "Q 20 0 0: 7 8\nQ 20 0 0: 8 9\n"},
        {"pen above 20 is pen 1", [](zvZentavisW& w) { w.SelectPen(25); }, "W 16 0 0: 1\n"},
        {"no pen stays no pen", [](zvZentavisW& w) { w.SelectPen(-1); }, "W 16 0 0: -1\n"},
        {"pen style: pen and colour out of range", [](zvZentavisW& w) { w.SetPenStyle(-1, 30, 100, 2); },
         "X 28 0 0: 0 1 100 2\n"},
        {"explicit colour", [](zvZentavisW& w) { w.SetPenStyleA(3, zvColour(1, 2, 3), 100, 4); },
         "a 28 0 0: 3 197121 100 4\n"},
        {"transparent colour fill resolves style -1 to transparent",
         [](zvZentavisW& w) {
             zvColour c(255, 0, 0);
             // The flag lands in the top byte of the packed colour: 0x010000FF = 16777471.
             c.flag = 1;
             w.SetFillStyleA(c, -1, 7);
         },
         "_ 24 0 0: 16777471 106 7\n"},
        {"palette fill resolves style -1 to solid", [](zvZentavisW& w) { w.SetFillStyle(4, -1, 9); },
         "d 24 0 0: 4 100 9\n"},
        {"fill select, negative kept", [](zvZentavisW& w) { w.SelectFill(-3); }, "Z 16 0 0: -3\n"},
        {"rectangles", [](zvZentavisW& w) { w.RectangleW(1, 2, 3, 4), w.FillRectangleW(5, 6, 7, 8); },
         "S 28 0 0: 1 2 3 4\nR 28 0 0: 5 6 7 8\n"},
        {"marker and logical function", [](zvZentavisW& w) { w.PutPixelW(6), w.SetLogicalFunction(2); },
         "V 16 0 0: 6\n` 16 0 0: 2\n"},
        {"text with its alignment", [](zvZentavisW& w) { w.TextAlign(1, 4), w.OutTextXY(10, 20, "ab"); },
         "[ 23 1 4: 10 20 \"ab\"\n"},
        {"deselected plane", [](zvZentavisW& w) { w.DeselectProjectPlane(); }, "c 12 0 0:\n"},
    };
    std::vector<std::unique_ptr<zvZentavisW>> widgets;
    std::vector<zvZentavisW*> all;
    for (const Row& r : rows) {
        // Each widget is held by pointer, so the addresses in all stay valid while the vector
        // grows, and the lists live until the single reader run below.
        widgets.emplace_back(new zvZentavisW);
        r.draw(*widgets.back());
        all.push_back(widgets.back().get());
    }
    // The replaced pens and styles above are corrected silently, unlike the fill number 600 tested
    // further down.
    EXPECT_TRUE(zvtest::Boxes().empty());
    const std::vector<std::string> got = RecordsOf(all);
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], rows[i].records) << rows[i].name;
}

TEST_F(DisplayList, PolygonsTakeAtMost255PointsAndRefuseMoreWithOneBox)
{
    // There are 256 points, so the refused call also gets a complete array. x equals the point's
    // index, which makes the last point recognisable in the bytes.
    std::vector<int> pts(2 * 256);
    for (int i = 0; i < 256; ++i) {
        pts[size_t(2 * i)] = i;
        pts[size_t(2 * i + 1)] = 2 * i;
    }
    for (char kind : {'T', 'U'}) {
        SCOPED_TRACE(kind);
        zvZentavisW w;
        if (kind == 'T')
            w.PolygonW(255, pts.data());
        else
            w.PolylineW(255, pts.data());
        const std::vector<unsigned char> b = Bytes(w);
        // 255 points of 8 bytes and 12 bytes around them make 2052. The count is held in the
        // single byte at offset 5, so 255 is the largest it can express.
        ASSERT_EQ(b.size(), 2052u);
        EXPECT_EQ(b[4], kind);
        EXPECT_EQ(b[5], 255);
        EXPECT_EQ(b[8 + 8 * 254], 254);  // x of the last point
        EXPECT_TRUE(zvtest::Boxes().empty());

        zvZentavisW v;
        if (kind == 'T')
            v.PolygonW(256, pts.data());
        else
            v.PolylineW(256, pts.data());
        // The refused call must leave no partial record behind.
        EXPECT_EQ(v.GetList()->end, 0u);
        ASSERT_EQ(zvtest::Boxes().size(), 1u);
        EXPECT_EQ(zvtest::Boxes()[0].text, "Trying to plot polygon with too many vertices");
        EXPECT_EQ(zvtest::Boxes()[0].caption, "Zentavis Error");
        EXPECT_EQ(zvErrorRaised, 1);
        // The second kind expects no boxes after its accepted call, so those of the first have to
        // go.
        zvtest::Reset();
        zvErrorRaised = 0;
    }
}

TEST_F(DisplayList, AFillNumberOutOfRangeBecomesFiveWithOneBox)
{
    zvZentavisW w;
    // A number that is too high is replaced and still recorded, while a negative one is kept, as
    // the row with -3 above shows.
    w.SelectFill(600);
    EXPECT_EQ(Records(w), "Z 16 0 0: 5\n");
    ASSERT_EQ(zvtest::Boxes().size(), 1u);
    EXPECT_EQ(zvtest::Boxes()[0].text, "Code Error: brushIdx is out of range in zvDC::CheckAddBrush");
    EXPECT_EQ(zvErrorRaised, 1);
}

TEST_F(DisplayList, ALongTextIsCutTo399Characters)
{
    zvZentavisW w;
    const std::string text(1000, 'q');
    w.OutTextXY(1, 2, text.c_str());
    // 12 + 8 + 399 characters + the closing zero = 420 bytes.
    EXPECT_EQ(Records(w), "[ 420 0 0: 1 2 \"" + std::string(399, 'q') + "\"\n");
}

// Growing past 2 GiB is refused as running out of memory: the list empties
// and the next record starts a new list at position 0.
TEST_F(DisplayList, AListThatWouldPassTwoGigabytesEmptiesAndStartsAgain)
{
    zvZentavisW w;
    zvPrimData* l = w.GetList();
    w.MoveToW(1, 1);
    // Pretend the list is nearly full; its real buffer is small, so no byte
    // beyond it may be written.
    l->cursor = l->end = 0x7FFFFFF0u;
    // Only 8 bytes appear to be left, so the next 20-byte record forces the list to grow, and
    // 0x7FFFFFF0 + 20 = 0x80000004 lies past the limit.
    l->capacity = 0x7FFFFFF8u;
    w.MoveToW(2, 2);
    // Buffer, end and capacity are reset together; a leftover capacity would let the next record
    // be written through a null buffer.
    EXPECT_EQ(l->buffer, nullptr);
    EXPECT_EQ(l->end, 0u);
    EXPECT_EQ(l->capacity, 0u);
    w.MoveToW(3, 4);
    EXPECT_EQ(Records(w), "P 20 0 0: 3 4\n");
}

// Planes: the box points a plane maps to, computed here from the basis
// table by a separate implementation in python, then through an untilted
// view (which leaves box x and y as they are).
TEST_F(DisplayList, PlanePointsLandOnTheBoxPointsOfTheBasisTable)
{
    // Each group holds ten integers and then the points as "p,q". Kinds 2 and 3 fix x, 0 and 1 fix
    // y, the others fix z. In the second row both axes are reversed, so sx = sy = -1 and (1200,
    // 4800) becomes (7000 - 200, 1000 + 200) = (6800, 1200). Only x and y are printed, so the z
    // part is not compared.
    const char* const planes = R"(
import sys
groups = ' '.join(sys.argv[1:]).split('--')
for g in groups:
  a = g.split()
  x1, x2, y1, y2, z1, z2, px, py, pz, kind = map(int, a[:10])
  pts = [tuple(map(int, t.split(','))) for t in a[10:]]
  sx = 1 if x1 < x2 else -1
  sy = -1 if y1 < y2 else 1
  sz = 1 if z1 < z2 else -1
  minx, maxx, miny, maxy, minz, maxz = min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2), min(z1, z2), max(z1, z2)
  for p, q in pts:
      if kind in (2, 3):
          b = (px, py + sy * (q - maxy), pz + sz * (p - minz))
      elif kind in (0, 1):
          b = (px + sx * (p - minx), py, pz - sz * (q - maxz))
      else:
          b = (px + sx * (p - minx), py + sy * (q - maxy), pz)
      print(b[0], b[1])
  print('===')
)";
    struct Row {
        int kind, x1, x2, y1, y2;
    };
    const Row rows[] = {{4, 1000, 7000, 5000, 1000}, {4, 7000, 1000, 1000, 5000}, {2, 1000, 7000, 5000, 1000},
                        {0, 1000, 7000, 5000, 1000}};
    const int pts[3][2] = {{1200, 4800}, {3000, 2000}, {1500, 1500}};
    std::vector<std::unique_ptr<zvZentavisW>> widgets;
    std::vector<zvZentavisW*> all;
    std::vector<std::string> want;
    for (const Row& r : rows) {
        widgets.emplace_back(new zvZentavisW);
        zvZentavisW& w = *widgets.back();
        w.x1 = r.x1;
        w.x2 = r.x2;
        w.y1 = r.y1;
        w.y2 = r.y2;
        w.z1 = 0;
        w.z2 = 3000;
        w.ViewPoint3D(0, 0, 0);
        w.SetProjectPlane(r.x1, r.y1, 1000, r.kind);
        // Whatever the set-up calls recorded is dropped, leaving exactly one record for each of
        // the three points.
        w.GetList()->Clear();
        w.MoveTo(pts[0][0], pts[0][1]);
        w.LineTo(pts[1][0], pts[1][1]);
        w.LineTo(pts[2][0], pts[2][1]);
        all.push_back(&w);
        std::string args;
        // The order must match the script's unpacking of its first ten values.
        for (int v : {r.x1, r.x2, r.y1, r.y2, 0, 3000, r.x1, r.y1, 1000, r.kind}) args += std::to_string(v) + " ";
        for (auto& p : pts) args += std::to_string(p[0]) + "," + std::to_string(p[1]) + " ";
        want.push_back(args);
    }
    // One run of each reader for all rows.
    std::string args;
    for (const std::string& a : want) args += a + " -- ";
    // Cuts the final " -- ", four characters; split would otherwise give an empty last group,
    // which cannot be unpacked into ten integers.
    args.resize(args.size() - 4);
    const std::string expected = zvtest::Python(planes, args);
    const std::vector<std::string> got = RecordsOf(all);
    ASSERT_EQ(got.size(), std::size(rows));
    std::vector<std::string> expect;
    for (size_t i = 0; i < got.size(); ++i) {
        // "P 20 0 0: x y" -> "x y"
        std::string simplified;
        size_t at = 0;
        while (at < got[i].size()) {
            const size_t eol = got[i].find('\n', at);
            const std::string line = got[i].substr(at, eol - at);
            // The + 2 skips the colon and the blank after it.
            simplified += line.substr(line.find(':') + 2) + "\n";
            at = eol + 1;
        }
        // Keeping the separator in the comparison ties each point to its row.
        expect.push_back(simplified + "===\n");
    }
    std::string joined;
    for (const std::string& e : expect) joined += e;
    EXPECT_EQ(joined, expected);
}

}  // namespace
