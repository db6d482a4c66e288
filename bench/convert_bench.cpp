// Conversion of an old project: 200 scans and 50 devices of 40 elements that
// refer 5,000 times to 500 waveguide files, at 1x and 4x that size.  Prints
// the time of each and their ratio (no quadratic growth in references).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tessolan/shell/tsconvert.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace fs = std::filesystem;

namespace {

// Passed to InitialiseZRUtils as a callback; it drops whatever it is given, so that text does not
// mix with the printed figures.
void Quiet(int, const char*) {}

// Returns the seconds spent in ConvertOldFormat alone, since the input files are written before
// the clock starts. A failed conversion ends the process, so a returned time always belongs to a
// conversion that succeeded.
double ConvertOnce(const fs::path& dir, int scale)
{
    const int scans = 200 * scale, devices = 50 * scale, files = 500 * scale;
    fs::create_directories(dir / "g");
    for (int f = 0; f < files; ++f)
        std::ofstream(dir / "g" / ("w" + std::to_string(f) + ".rwg"))
            << "begin <rwg_wguide(1.0)>\n  \"\" -1000\n  METALWALL 0\n  1 0 1\n  METALWALL 0\n"
               "  begin <slabwg(1.0)> \"s\"\n    1 1.45 0 0\n  end\nend\n";
    std::string prj = "begin <fmmproject(1.0)> \"old\"\n";
    // Runs on through scans and devices, and its remainder by files picks the guide. At scale 1
    // that is 200 * 15 + 50 * 40 = 5000 references to 500 files, ten each; scale 4 keeps ten each.
    int ref = 0;
    for (int s = 0; s < scans; ++s) {
        prj += "  begin <WGGenscan(2.2)> \"s" + std::to_string(s) + "\"\n";
        for (int k = 0; k < 15; ++k) prj += "    \"g/w" + std::to_string(ref++ % files) + ".rwg\"\n";
        prj += "    0\n    4 0.001 \"\"\n    0 1\n    \"x\"\n  end\n";
    }
    for (int d = 0; d < devices; ++d) {
        prj += "  begin <SVComponentItem(1.0)> \"d" + std::to_string(d) + "\"\n    1.55\n";
        // Steps of 100 keep the numbers of different devices apart: device 1 is 100 with elements
        // 101 to 140, device 2 starts at 200.
        const int base = d * 100;
        prj += "    begin <SVcomponent(0.1)> \"" + std::to_string(base) + "\"\n     ";
        for (int e = 1; e <= 40; ++e) prj += " " + std::to_string(base + e);
        prj += "\n    end\n";
        for (int e = 1; e <= 40; ++e)
            prj += "    begin <SVWGsection(1.1)> \"" + std::to_string(base + e) + "\"\n      \"g/w" +
                   std::to_string(ref++ % files) + ".rwg\" 10\n    end\n";
        prj += "  end\n";
    }
    prj += "end\n";
    // The temporary stream closes at the end of this statement, so the project is fully written
    // before it is read.
    std::ofstream(dir / "old.prj") << prj;
    const auto t0 = std::chrono::steady_clock::now();
    const ZRString out = ConvertOldFormat(ZRString((dir / "old.prj").c_str()));
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (out.Empty() || zrerr()) {
        std::printf("conversion failed: %s\n", zrerr().chars());
        std::exit(1);
    }
    std::printf("scale %d: %d scans, %d devices of 40 elements, %d references to %d files: %.3f s\n", scale, scans,
                devices, ref, files, t);
    fs::remove(out.Chars());
    return t;
}

}  // namespace

int main()
{
    InitialiseZRUtils("bench", ZRString("1"), nullptr, nullptr, nullptr, Quiet, nullptr);
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/convert_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const double t1 = ConvertOnce(dir / "x1", 1);
    if (!benchcase::Smallest()) {
        const double t4 = ConvertOnce(dir / "x4", 4);
        // Linear growth gives a ratio near 4, quadratic growth near 16.
        std::printf("ratio 4x / 1x: %.2f (target <= 5; 1x target < 1 s)\n", t4 / t1);
    }
    fs::remove_all(dir);
    return 0;
}
