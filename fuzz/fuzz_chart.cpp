// Chart files as the chart window imports them (line, array and vector
// charts); what reads is exported again, as the export menu does.  Message
// boxes are answered at once.
#include <wx/init.h>

#include "fuzz_support.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"

namespace {
int NoBox(const wxString&, const wxString&, long, wxWindow*) { return wxOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zrSetMessageBoxSeam(NoBox);
        if (!wxInitialize()) return false;
        zvInitialise(fuzzsupport::ScratchPath("").c_str(), nullptr);
        return true;
    }();
    if (!ready) return 0;
    fuzzsupport::Clear();
    const std::string path = fuzzsupport::Write("chart.txt", data, size);
    zvChartW chart(0, 4);
    if (chart.ImportFile(path.c_str())) chart.ExportData(fuzzsupport::ScratchPath("export.txt").c_str(), true);
    fuzzsupport::Clear();
    return 0;
}
