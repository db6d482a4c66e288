// The plane-wave solver MPB (the Debian package mpb) as the peer of the
// mode solvers' benchmarks: the quasi-TE0 effective index of a rectangular
// core centred in a window (periodic there), run as a child process, and
// its processor seconds, on one core.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mpbpeer {

struct Wire {
    double winW, winH;    // window, um
    double coreW, coreH;  // core, um
    double nCore, nClad;
    double lambda;  // um
};

// The processor seconds of the children waited for so far.
inline double ChildCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

inline bool Installed() { return std::system("command -v mpb >/dev/null 2>&1") == 0; }

// The index at `resolution` points per um, the search for k started at the
// index `guess`; its processor and wall seconds.  False when MPB cannot run
// or prints no index.
inline bool Run(const Wire& w, int resolution, double guess, double& neff, double& cpu, double& wall)
{
    char ctl[] = "/tmp/bench_mpb_XXXXXX";
    const int fd = mkstemp(ctl);
    if (fd < 0) return false;
    char text[1200];
    const int len = std::snprintf(
        text, sizeof text,
        "(set! geometry-lattice (make lattice (size %.4f %.4f no-size)))\n"
        "(set! geometry (list (make block (center 0 0 0) (size %.4f %.4f infinity)"
        " (material (make dielectric (index %.6f))))))\n"
        "(set! default-material (make dielectric (index %.6f)))\n"
        "(set! resolution %d)\n(set! num-bands 1)\n"
        "(define omega (/ 1 %.6f))\n"
        "(define kz (find-k NO-PARITY omega 1 1 (vector3 0 0 1) 1e-7 (* omega %.9f) (* omega %.6f)"
        " (* omega %.6f)))\n"
        "(print \"bench-neff: \" (/ (car kz) omega) \"\\n\")\n",
        w.winW, w.winH, w.coreW, w.coreH, w.nCore, w.nClad, resolution, w.lambda, guess, w.nClad, w.nCore);
    const bool wrote = len > 0 && len < int(sizeof text) && write(fd, text, size_t(len)) == len;
    close(fd);
    if (!wrote) {
        unlink(ctl);
        return false;
    }
    char cmd[256];
    // On one core, as the solvers it is set beside run, in /tmp, where it
    // writes its permittivity file (removed below).
    std::snprintf(cmd, sizeof cmd, "cd /tmp && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 mpb %s 2>/dev/null", ctl);
    const double c0 = ChildCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd, "r");
    neff = 0;
    if (p) {
        char line[512];
        while (std::fgets(line, sizeof line, p))
            if (std::strncmp(line, "bench-neff: ", 12) == 0) neff = std::atof(line + 12);
        pclose(p);
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = ChildCpuSeconds() - c0;
    unlink(ctl);
    std::string eps = std::string(ctl) + "-epsilon.h5";
    unlink(eps.c_str());
    return neff > 1;
}

}  // namespace mpbpeer
