// The layout export of a long periodic device: a periodic section of 1e5
// periods whose cell is a 0.5 um straight section with one 0.5 um core and
// whose joint shifts the next cell sideways by 0.6 um (disjoint outlines)
// or by 0.3 um (each outline meeting the next along part of its end: one
// merged outline, split at 8000 points).  Prints the time of the render,
// the merge, the split and the write, the file size, and what an
// independent reader (gdspy) finds in the file: the boundary count and the
// total area on the layer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/gdswriter.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Figures {
    double render = 0, merge = 0, split = 0, write = 0;
    long long bytes = 0;
    size_t boundaries = 0, structures = 0;
};

// gdspy's count of boundaries and their total area, summed over all cells
// (the split pieces sit in their own structures at the origin).
bool ReadBack(const std::string& path, long& count, double& area)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " '" + ZR_SOURCE_DIR + "/tests/tessolan/devices/gds_readback.py' '" + path +
                            "' | awk '$1==\"boundary\"{n++; a+=$4} END{printf \"%d %.17g\\n\", n, a}'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    const bool ok = std::fscanf(p, "%ld %lf", &count, &area) == 2;
    return pclose(p) == 0 && ok;
}

Figures Run(SVcomponent& dev, bool merge, const std::string& path)
{
    Figures f;
    const double dbu = GetGdsiiOptions().resolution_ * 1e-3;
    double t0 = Now();
    List<List<PointT<double>>> outlines;
    dev.RenderLayout(outlines, EffectiveChordLength(), 1, 0.1);
    GdsLibrary lib;
    lib.dbInUserUnits = dbu;
    lib.dbInMetres = dbu * 1e-6;
    lib.modified = lib.accessed = GdsNow();
    GdsStructure top;
    top.name = "top";
    top.modified = top.accessed = GdsNow();
    GdsOutlinesToStructure(top, outlines, dbu, merge ? 2 : 1);
    f.render = Now() - t0;
    t0 = Now();
    if (merge) GdsMergeLayer(top, 2, 1);
    f.merge = Now() - t0;
    lib.structures.push_back(std::move(top));
    t0 = Now();
    GdsSplitLargeBoundaries(lib, "top", GetGdsiiOptions().boundaryMaxPoints, 1.0);
    f.split = Now() - t0;
    t0 = Now();
    GdsWriteLibrary(lib, path);
    f.write = Now() - t0;
    for (const GdsStructure& s : lib.structures)
        for (const GdsElement& e : s.elements) f.boundaries += e.kind == GDS_BOUNDARY;
    f.structures = lib.structures.size();
    struct stat st;
    if (stat(path.c_str(), &st) == 0) f.bytes = st.st_size;
    return f;
}

}  // namespace

int main()
{
    zrRefPtr<RWGuide> guide(new RWGuide);
    zrRefPtr<wgSlabWG> slab(new wgSlabWG);
    guide->InsertSlice(1, slab.get());
    guide->SetSliceWidth(1, zrParameter<double>(0.5));

    char dir[] = "/tmp/gds_bench_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::printf("GDS-II export of a periodic section (cell 0.5 um, core 0.5 um); times in s, best of 3\n");
    std::printf("%-24s %8s %8s %8s %8s %10s %11s %6s %9s %14s\n", "case", "render", "merge", "split", "write",
                "total s", "bytes", "structs", "gdspy n", "gdspy area");
    int status = 0;
    // Two counts a decade apart show how each step grows with the count.
    for (const int periods : benchcase::Smallest() ? std::vector<int>{1000} : std::vector<int>{10000, 100000})
        for (const double shift : benchcase::Smallest() ? std::vector<double>{0.3} : std::vector<double>{0.6, 0.3}) {
            SVDeviceNode* node = new SVDeviceNode;
            SVcomponent& dev = *node->Component();
            SVperiodic* p = new SVperiodic;
            SVWGsection* cell = new SVWGsection;
            cell->SetWG(guide.get());
            cell->length = 0.5;
            SVsimpleJoint* joint = new SVsimpleJoint;
            joint->alignment.xoff = shift;
            p->setPelt(cell);
            p->setPelt(joint);
            p->nperiod = periods;
            dev.insertSubElt(p, 1);
            for (const bool merge : {false, true}) {
                zrerr().reset();
                const std::string path = std::string(dir) + "/bench.gds";
                // The best of three runs of each step (the first also pays for
                // the allocator's warm-up).
                Figures f = Run(dev, merge, path);
                for (int rep = 0; rep < benchcase::Reps(3) - 1 && !zrerr(); ++rep) {
                    const Figures g = Run(dev, merge, path);
                    f.render = std::min(f.render, g.render);
                    f.merge = std::min(f.merge, g.merge);
                    f.split = std::min(f.split, g.split);
                    f.write = std::min(f.write, g.write);
                }
                if (zrerr()) {
                    std::printf("failed: %s", zrerr().chars());
                    status = 1;
                    continue;
                }
                long n = 0;
                double area = 0;
                const bool read = ReadBack(path, n, area);
                char label[64];
                std::snprintf(label, sizeof label, "%d x %.1f, %s", periods, shift, merge ? "merged" : "plain");
                std::printf("%-24s %8.3f %8.3f %8.3f %8.3f %10.3f %11lld %6zu %9ld %14.6f\n", label, f.render, f.merge,
                            f.split, f.write, f.render + f.merge + f.split + f.write, f.bytes, f.structures,
                            read ? n : -1, read ? area : -1.0);
                // The strips only touch, so the union keeps the total area;
                // unmerged (and disjoint merged) every strip is one boundary.
                const bool one = merge && shift < 0.5;
                if (!read || std::fabs(area - 0.25 * periods) > 1e-9 * 0.25 * periods || (!one && n != long(periods))) {
                    std::printf("  read-back differs: expected total area %.6f%s\n", 0.25 * periods,
                                one ? "" : " in one boundary per period");
                    status = 1;
                }
                std::remove(path.c_str());
            }
            delete node;
        }
    rmdir(dir);
    return status;
}
