// Program entry of tessolan: the toolkit's entry with the program's
// application class.
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/init.h>

#include "tessolan/shell/tsapp.h"
#include "zrcore/linalg/zrml.h"

// Defined with the scanner windows; the program entry sits above every layer.
void svRegisterScanFrames();
// Defined with the device windows.
void svRegisterDeviceFrames();
// Defined with the layout windows.
void svRegisterLayoutFrames();

int main(int argc, char** argv)
{
    zrmlStartBlasSingleThreaded(argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessolan %s\n", AppClass::ProgramVersion());
            return 0;
        }
    }
    // The windows of node kinds above the shell.
    svRegisterScanFrames();
    svRegisterDeviceFrames();
    svRegisterLayoutFrames();
    wxApp::SetInstance(new AppClass);
    return wxEntry(argc, argv);
}
