// The project text of the device example (examples/devices/u_device.prj:
// two guides, a device of three guide sections, one of them in a periodic
// section), solved once and then written 100 times, as the text view and
// every save write it.  Each write of a guide section saves its mode list's
// state; a state that did not change leaves its file as it is, so a write
// costs the text and a comparison, not a synced rewrite of every state
// file.  The cache is on the disk of the temporary folder (a memory file
// system would hide the syncs).  Prints the processor and wall time per
// write and how many state files were replaced over all writes.
// Target: no state file replaced, <= 1 ms of processor time per write.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrsfhandler.h"
#include "benchcase.h"
#include "projectbench.h"
#include "solverbench.h"

namespace fs = std::filesystem;

namespace {

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The cache's files by name, each with its inode.
std::map<std::string, ino_t> Files(const fs::path& dir)
{
    std::map<std::string, ino_t> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st;
        if (stat(e.path().c_str(), &st) == 0) out[e.path().filename().string()] = st.st_ino;
    }
    return out;
}

}  // namespace

int main(int, char** argv)
{
    solverbench::StartAsProgram(argv);
    zrProjectManager manager;
    projectbench::InstallDeviceProjectTypes(manager);
    wgtest::AppInterp cmd;

    const std::string own = "projecttext_bench_" + std::to_string(getpid());
    const fs::path dir = fs::temp_directory_path() / own, cache = dir / "cache";
    fs::create_directories(cache);
    SFHandler::InitialiseCacheDir(cache.c_str());
    const fs::path prj = dir / "u_device.prj";
    fs::copy_file(fs::path(ZR_SOURCE_DIR) / "examples" / "devices" / "u_device.prj", prj);
    int status = 0;
    if (!manager.ProjectOpen(prj.c_str(), "")) {
        std::printf("project not opened: %s\n", zrerr().chars());
        status = 1;
    }
    zrerr().reset();
    if (!status) {
        cmd.Run("app.subnodes[1].subnodes[3].update()");
        if (zrerr()) {
            std::printf("update failed: %s\n", zrerr().chars());
            status = 1;
        }
    }
    if (!status) {
        cmd.Run("app.subnodes[1].writeblock()");
        const std::map<std::string, ino_t> before = Files(cache);
        const int writes = benchcase::Pick(100, 3);
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        size_t chars = 0;
        for (int i = 0; i < writes; ++i) chars += cmd.Run("app.subnodes[1].writeblock()").size();
        const double cpu = CpuSeconds() - c0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int replaced = 0;
        for (const auto& [name, inode] : Files(cache)) replaced += before.count(name) == 0 || before.at(name) != inode;
        if (zrerr()) {
            std::printf("writeblock failed: %s\n", zrerr().chars());
            status = 1;
        }
        std::printf(
            "u_device.prj: %zu state files, text of %zu characters written %d times: %.3f ms processor, "
            "%.3f ms wall per write; %d state files replaced\n",
            before.size(), chars / size_t(writes), writes, 1e3 * cpu / writes, 1e3 * wall / writes, replaced);
        solverbench::Figure("processor time per project text write", 1e3 * cpu / writes, "ms", 1.0);
        solverbench::Figure("state files replaced by unchanged writes", replaced, "files", 0);
    }
    zrTask::StopWorkerThreads();
    manager.ProjectCloseAll();
    SFHandler::InitialiseCacheDir("");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
