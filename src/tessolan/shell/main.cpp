// Program entry of tessolan.
//
// The application windows are not built yet: until they are, the program
// reports which deliverables this build holds and exits.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessolan 6.0.1\n");
            return 0;
        }
    }
    std::printf(
        "TESSOLAN 6.0.1 - a vectorial waveguide solver\n"
        "This build holds the core library zrCore39, the waveguide library and the\n"
        "optimiser plug-in ostrakine39_00.plugin; the application windows are not\n"
        "built yet, so there is nothing to show. Run scripts/test for the test suite.\n");
    return 0;
}
