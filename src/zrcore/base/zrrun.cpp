#include "zrcore/base/zrrun.h"

#include <string>
#include <vector>

#include "zrcore/platform/zrprocess.h"

int zrRunCommand(ZRString program, ZRString args, bool shell)
{
    if (shell) {
        ZRString line = program;
        line += " ";
        line += args;
        return zrPlatformRunShell(line.Chars());
    }
    std::vector<std::string> argv;
    argv.emplace_back(program.Chars(), program.Length());
    if (args.Length() > 0) argv.emplace_back(args.Chars(), args.Length());
    return zrPlatformSpawnDetached(argv);
}
