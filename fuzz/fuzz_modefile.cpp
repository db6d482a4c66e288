// Mode files as an input definition or a user opens them: the text (AMF)
// and binary (BMF) readers, each input read as both.
#include "fuzz_support.h"
#include "tessolan/engines/wgprofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Clear();
    const std::string path = fuzzsupport::Write("mode.amf", data, size);
    {
        wgVMProfile p;
        p.readAMF(path.c_str());
    }
    fuzzsupport::Clear();
    {
        wgVMProfile p;
        p.readBMF(path.c_str());
    }
    fuzzsupport::Clear();
    return 0;
}
