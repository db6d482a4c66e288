// The options dialog with 500 independent variables (under a virtual
// display): building it (aim: under 0.5 s) and the checks run on OK (under
// 0.2 s; the equal-name check is the part that grows with the rows).
// Prints its figures.
#include <chrono>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "ostrakine/osentry.h"
#include "ostrakine/ostrakinenode.h"
#include "ostrakine/windows/osoptions.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "benchcase.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    zrRegisterCoreResources();
    osRegisterResources();
    zrLoadResourceChapter("optdialogswxr", "XRCDATA", nullptr, OstrakineHandle);
    auto* top = new wxFrame(nullptr, wxID_ANY, "top");
    wxTheApp->SetTopWindow(top);
    auto* node = new OptimiserNode;
    const int n = benchcase::Pick(500, 20);
    for (int i = 1; i <= n; ++i)
        node->getParms().AddIndepVar(ZRString(("v" + std::to_string(i)).c_str()), -1.0, 1.0, 0.0);
    if (node->getParms().indepvarlist.size() != n) {
        std::fprintf(stderr, "variables not added\n");
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto* dialog = new OptionsDialog(top, node);
    const double build = Seconds(t0);
    const auto t1 = std::chrono::steady_clock::now();
    const bool ok = dialog->CheckOptions();
    const double check = Seconds(t1);
    std::printf("options dialog, %d variables: build %.3f s (aim < 0.5), checks %.4f s (aim < 0.2), %s\n", n, build,
                check, ok ? "passed" : "FAILED");
    dialog->Destroy();
    top->Destroy();
    wxTheApp->ProcessPendingEvents();
    return ok ? 0 : 1;
}
