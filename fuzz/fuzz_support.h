// Shared by the fuzz targets: each input is written to a file of its own
// (the readers take paths), and errors left by one input are cleared before
// the next.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "zrcore/base/zrerror.h"

namespace fuzzsupport {

// A file under the system's temporary folder, made once per process.
inline std::string ScratchPath(const char* stem)
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zrfuzz_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + stem;
}

inline std::string Write(const char* stem, const uint8_t* data, size_t size)
{
    const std::string path = ScratchPath(stem);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

inline void Clear()
{
    zrerr().reset();
    ResetSyntaxErrFlag();
}

}  // namespace fuzzsupport
