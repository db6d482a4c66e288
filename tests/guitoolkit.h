#ifndef ZR_TESTS_GUITOOLKIT_H
#define ZR_TESTS_GUITOOLKIT_H

// Starts the toolkit in a window test program: the given application object
// (a plain one by default), image handlers, log messages on standard error
// (never a modal log window) and message boxes through the test's seam.
#include <string>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "zrcore/app/zrguihooks.h"

inline bool StartTestToolkit(const char* program, zrMessageBoxFn boxes, wxApp* app = nullptr)
{
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = program;
    argv[0] = &name[0];
    wxApp::SetInstance(app ? app : new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
    wxInitAllImageHandlers();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    zrSetMessageBoxSeam(boxes);
    return true;
}

#endif
