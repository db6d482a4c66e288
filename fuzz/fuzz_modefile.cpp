// Mode files as an input definition or a user opens them: the text (AMF)
// and binary (BMF) readers, each input read as both.  A file that reads
// without an error holds a field a device can take: a finite window that
// increases along each axis, a finite beta and a finite, positive
// wavelength.
#include <cmath>
#include <cstdlib>

#include "fuzz_support.h"
#include "tessolan/engines/wgprofile.h"
#include "zrcore/base/zrerror.h"

namespace {

void CheckTaken(const wgVMProfile& p)
{
    if (zrerr()) {
        zrerr().reset();
        return;
    }
    const wgProfileGrid& g = p.grid;
    const bool window = std::isfinite(g.xmin) && std::isfinite(g.xmax) && std::isfinite(g.ymin) &&
                        std::isfinite(g.ymax) && (g.xmax > g.xmin || (g.nx == 0 && g.xmax == g.xmin)) &&
                        (g.ymax > g.ymin || (g.ny == 0 && g.ymax == g.ymin));
    const bool field = std::isfinite(p.getBeta().real()) && std::isfinite(p.getBeta().imag()) &&
                       std::isfinite(p.lambda) && p.lambda > 0;
    if (!window || !field) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Clear();
    const std::string path = fuzzsupport::Write("mode.amf", data, size);
    {
        wgVMProfile p;
        p.readAMF(path.c_str());
        CheckTaken(p);
    }
    fuzzsupport::Clear();
    {
        wgVMProfile p;
        p.readBMF(path.c_str());
        CheckTaken(p);
    }
    fuzzsupport::Clear();
    return 0;
}
