// A GDS-II stream as an independent reader (gdspy, through
// gds_readback.py) sees it: library name and units, cells in file order,
// their boundaries (layer, datatype, area, points in user units) and
// references.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gdsread {

struct Boundary {
    int layer = 0, datatype = 0;
    double area = 0;
    std::vector<std::pair<double, double>> pts;
};
struct Ref {
    std::string cell;
    double x = 0, y = 0, rotation = 0, mag = 1;
};
struct Cell {
    std::string name;
    std::vector<Boundary> boundaries;
    std::vector<Ref> refs;
    // Only the number of paths is kept, not their points, so a test can check that a path arrived
    // but not its shape.
    int paths = 0;
};
struct Stream {
    std::string name;
    double unit = 0, precision = 0;
    std::vector<Cell> cells;
    bool ok = false;

    // The first cell of that name, or null; the pointer refers into cells and dies with the stream
    // or when cells grows.
    const Cell* Find(const std::string& n) const
    {
        for (const Cell& c : cells)
            if (c.name == n) return &c;
        return nullptr;
    }
};

// The debian python (where python3-gdspy lives) before whatever else
// "python3" names on the path.
inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Runs the script and sorts its output line by line on the first word; lines with another first
// word are skipped. Callers must check ok before using the rest.
inline Stream Read(const std::string& path)
{
    Stream r;
    // Error output joins the normal output, so the script's own complaint appears in the failure
    // text below.
    const std::string cmd =
        Python() + " '" + ZR_SOURCE_DIR + "/tests/tessolan/devices/gds_readback.py' '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The pipe is drained to its end first, then the exit status is collected.
    const int status = pclose(p);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "library") {
            l >> r.name >> r.unit >> r.precision;
        } else if (tag == "cell") {
            r.cells.emplace_back();
            l >> r.cells.back().name;
        } else if (tag == "boundary" && !r.cells.empty()) {
            Boundary b;
            int count = 0;
            // For example "boundary 3 0 5 4 0 0.25 ..." gives layer 3, datatype 0, area 5 and four
            // points, the first at (0, 0.25).
            l >> b.layer >> b.datatype >> b.area >> count;
            for (int i = 0; i < count; ++i) {
                double x, y;
                l >> x >> y;
                b.pts.emplace_back(x, y);
            }
            r.cells.back().boundaries.push_back(b);
        } else if (tag == "ref" && !r.cells.empty()) {
            Ref ref;
            l >> ref.cell >> ref.x >> ref.y >> ref.rotation >> ref.mag;
            r.cells.back().refs.push_back(ref);
        } else if (tag == "paths" && !r.cells.empty()) {
            l >> r.cells.back().paths;
        }
    }
    // A zero exit alone is not enough: a library line with a name must have been seen too.
    r.ok = status == 0 && !r.name.empty();
    if (!r.ok) ADD_FAILURE() << "gdspy could not read " << path << ":\n" << text;
    return r;
}

}  // namespace gdsread
