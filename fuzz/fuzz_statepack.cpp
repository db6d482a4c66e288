// Project state packs as a project's open finds them: the input is the
// pack, extracted into the cache by a handler tree of two levels, its stamp
// read, and what was extracted packed again and extracted once more, which
// must give the same files (a record is taken whole or dropped, never cut
// into something else).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/object/zrsfhandler.h"

namespace {

bool ReadFile(const char* path, std::string& s)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, k);
    std::fclose(f);
    return true;
}

// The bytes of every handle that has a file, in list order (a handle of a
// dropped or cut record has none: its object computes it again).
std::string Contents(SFHandler& root)
{
    std::string all;
    for (ConstListIter<SVcacheElt> it = root.getHandles().const_first(); !it.at_end(); ++it) {
        std::string bytes;
        if (it->path.Empty() || !ReadFile(it->path.Chars(), bytes)) continue;
        all += it->id.Chars();
        all += '=';
        all += bytes;
        all += '\n';
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SFHandler::InitialiseCacheDir(fuzzsupport::ScratchPath("cache").c_str());
    if (!ready) return 0;
    fuzzsupport::Clear();
    const std::string pack = fuzzsupport::Write("in.sta", data, size);
    FILE* in = std::fopen(pack.c_str(), "rb");
    if (!in) return 0;
    std::string stamp;
    SFHandler::ReadPackStamp(in, stamp);
    SFHandler root, child;
    root.RegisterChild(child, "sec");
    root.ExtractSFiles(in, "p");
    std::fclose(in);
    const std::string first = Contents(root);

    const std::string again = fuzzsupport::ScratchPath("again.sta");
    if (FILE* out = std::fopen(again.c_str(), "wb")) {
        root.StoreSFiles(out, "p");
        std::fclose(out);
    }
    fuzzsupport::Clear();
    SFHandler back;
    if (FILE* in2 = std::fopen(again.c_str(), "rb")) {
        back.ExtractSFiles(in2, "p");
        std::fclose(in2);
    }
    if (Contents(back) != first) std::abort();  // a pack this program wrote reads back as it was
    back.DeleteAll();
    root.ReleaseChild(child);
    root.DeleteAll();
    fuzzsupport::Clear();
    return 0;
}
