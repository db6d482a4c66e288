// Saving, writing and copying a deep project tree: slice guides nested one
// in another, at half the reader's depth bound and at the bound itself.
// Each writes its text once per level (not once per level above it), so
// the time at the bound is near twice the time at half of it; the figure
// is that ratio for each of the three, beside the sizes they wrote.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../tests/tessolan/waveguides/wgtest_support.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"
#include "benchcase.h"
#include "projectbench.h"
#include "solverbench.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string NestedGuides(int n)
{
    std::string head = "begin <tessolan_prj(1.0)> \"deep\"\n", tail = "end\n";
    for (int i = 1; i <= n; ++i) {
        head += "begin <rwguideNode(1.0)> \"g" + std::to_string(i) +
                "\"\n"
                "begin <rwg_wguide(2.0)>\n\"\" -1000\nMETALWALL 0\nMETALWALL 0\nMAGWALL 0\nMAGWALL 0\nENDSLICELIST\n"
                "begin <slabwg(3.3)>\nend\nend\n"
                "begin <zidod_parms(1.3)>\n1 0 0 100\nN(1e+50) N(-1e+50)\n4 0 120 90\n"
                "1.55 0 RVEC 0 0 V2 30 0 1 300 300 15 25 0 5 5\nend\n";
        tail += "end\n";
    }
    return head + tail;
}

// Runs work on a thread with a stack of the size a command gets in the
// program (the main thread's 8 MB less the toolkit's frames).
void OnProgramStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(6) << 20);
    pthread_t t;
    std::function<void()> job = work;
    pthread_create(
        &t, &attr,
        [](void* p) -> void* {
            (*static_cast<std::function<void()>*>(p))();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    pthread_join(t, nullptr);
}

struct Times {
    double save = 0, write = 0, copy = 0;
    size_t bytes = 0;
};

}  // namespace

int main(int, char** argv)
{
    // The engines a guide's mode list needs, registered as the program does.
    solverbench::StartAsProgram(argv);
    zrProjectManager manager;
    projectbench::InstallDeviceProjectTypes(manager);
    wgtest::AppInterp cmd;
    SFHandler::InitialiseCacheDir("");
    const fs::path dir = fs::temp_directory_path() / ("deeptree_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const int bound = benchcase::Pick(9999, 200);
    auto measure = [&](int n) {
        Times t;
        const fs::path in = dir / "in.prj", out = dir / "out.prj";
        std::ofstream(in) << NestedGuides(n);
        OnProgramStack([&] {
            zrerr().reset();
            cmd.Run("app.openproject(\"" + in.string() + "\")");
            if (zrerr()) std::printf("open: %s\n", zrerr().chars());
            zrerr().reset();
            auto t0 = Clock::now();
            cmd.Run("app.subnodes[1].savetofile(\"" + out.string() + "\")");
            auto t1 = Clock::now();
            if (zrerr()) std::printf("save: %s\n", zrerr().chars());
            zrerr().reset();
            const std::string block = cmd.Run("app.subnodes[1].subnodes[1].writeblock()");
            auto t2 = Clock::now();
            cmd.Run("app.subnodes[1].subnodes[1].copy()");
            auto t3 = Clock::now();
            if (zrerr()) std::printf("error: %s\n", zrerr().chars());
            zrerr().reset();
            t.save = std::chrono::duration<double>(t1 - t0).count();
            t.write = std::chrono::duration<double>(t2 - t1).count();
            t.copy = std::chrono::duration<double>(t3 - t2).count();
            std::error_code ec;
            t.bytes = size_t(fs::file_size(out, ec));
            manager.ProjectCloseAll();
        });
        std::printf("%5d levels: save %.3f s (%zu bytes), writeblock %.3f s, copy %.3f s\n", n, t.save, t.bytes,
                    t.write, t.copy);
        return t;
    };
    const Times half = measure(bound / 2), full = measure(bound);
    solverbench::Figure("deep tree save, time at the bound / at half", full.save / half.save, "", 3);
    solverbench::Figure("deep tree writeblock, time at the bound / at half", full.write / half.write, "", 3);
    solverbench::Figure("deep tree copy, time at the bound / at half", full.copy / half.copy, "", 3);
    fs::remove_all(dir);
    return 0;
}
