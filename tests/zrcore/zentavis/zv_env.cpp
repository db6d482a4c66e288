/*
 * Runs one toolkit and chart library session around all the tests of the program and gives them
 * helpers to draw, inspect and script. A global test environment, registered during static
 * initialisation, starts the session and later closes it. Message boxes raised meanwhile are
 * appended to a shared list, which tests read through Boxes() and empty with Reset(). Play and
 * Records offer two views of a chart: its painted pixels and its decoded drawing list.
 */
#include "zv_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>
#include <wx/log.h>

#include "guitoolkit.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

std::vector<Box> boxes;
// Only the address matters: it gives EmptyModule() a unique non-null handle.
char emptyModuleTag;
std::string tempDir;

int RecordBox(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    boxes.push_back(Box{std::string(text.utf8_str()), std::string(caption.utf8_str()), style});
    // A death test reads what the fatal box said from standard error.
    std::fprintf(stderr, "[box] %s | %s\n", static_cast<const char*>(caption.utf8_str()),
                 static_cast<const char*>(text.utf8_str()));
    // Answering at once lets the code that raised the box go on without a click.
    return wxOK;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_zrcore_zentavis", RecordBox));
        char tmpl[] = "/tmp/zentavis_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tempDir = tmpl;
        zvInitialise(nullptr, nullptr);
        started = true;
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp returns early and leaves this false, so nothing half started is
        // closed.
        if (!started) return;
        zvZentavis::CloseDown();
        std::system(("rm -rf '" + tempDir + "'").c_str());
        zvtest::Pump();
        wxEntryCleanup();
    }

private:
    bool started = false;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

namespace zvtest {

std::vector<Box>& Boxes() { return boxes; }
void Reset() { boxes.clear(); }
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
zrname__* EmptyModule() { return reinterpret_cast<zrname__*>(&emptyModuleTag); }

wxImage Play(zvZentavisW& w, int width, int height, double fx1, double fy1, double fx2, double fy2)
{
    wxBitmap bmp(width, height, 24);
    {
        // The inner block ends the DC's hold on the bitmap before the pixels are converted.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        w.SetupDC(&dc, RectT<int>(0, 0, width, height), RectT<double>(fx1, fy1, fx2, fy2));
        w.DoPaint(&dc);
        dc.SelectObject(wxNullBitmap);
    }
    return bmp.ConvertToImage();
}

bool IsWhite(const wxImage& img, int x, int y)
{
    return img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 255;
}

// Each record starts with its own length in bytes, which leads to the next one. A null buffer
// gives an empty result.
std::vector<Record> Records(const zvPrimData& list, unsigned from)
{
    std::vector<Record> out;
    const unsigned char* b = list.buffer;
    auto get = [&](unsigned at) {
        int32_t v;
        std::memcpy(&v, b + at, 4);
        return int(v);
    };
    for (unsigned at = from; b && at + 12 <= list.end;) {
        const int len = get(at);
        // A length under 12, zero included, would stall or misread the walk, and one past the end
        // would overrun the list.
        if (len < 12 || at + unsigned(len) > list.end) break;
        Record r;
        r.kind = char(b[at + 4]);
        if (r.kind == '[') {
            r.args = {get(at + 8), get(at + 12)};
            r.text = reinterpret_cast<const char*>(b + at + 16);
            r.alignH = b[at + 5];
            r.alignV = b[at + 6];
        } else {
            // The last four bytes are not an argument: a 20-byte record yields two, from offsets 8
            // and 12.
            for (unsigned p = at + 8; p + 4 <= at + unsigned(len) - 4; p += 4) r.args.push_back(get(p));
        }
        out.push_back(r);
        at += unsigned(len);
    }
    return out;
}

std::string TempPath(const char* name) { return tempDir + "/" + name; }

std::string Python(const std::string& script, const std::string& args)
{
    const std::string path = TempPath("script.py");
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // python3 starts.
    std::ofstream(path) << script;
    FILE* p = popen(("python3 '" + path + "' " + args).c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace zvtest
