// The program's own application class started on the display for the
// window benchmarks, with its settings in a fresh temporary folder so that
// a run neither reads nor changes the user's.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "guibench.h"
#include "tessolan/shell/tsapp.h"

namespace guibench {

// The settings folder (name is its prefix under /tmp), or empty with a
// message when there is no display or the program did not start.  Only
// the program name of argv reaches the toolkit: the benchmarks' own
// arguments are theirs.
inline std::string StartProgram(char** argv, const char* name)
{
    std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    AppClass::setSettingsPath((tmpl + "/TESSOLAN.conf").c_str());
    wxApp::SetInstance(new AppClass);
    int one = 1;
    if (!wxEntryStart(one, argv)) {
        std::fprintf(stderr, "no display\n");
        return "";
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit()) return "";
    Pump();
    return tmpl;
}

}  // namespace guibench
