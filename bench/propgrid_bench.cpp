// The property grid with 10,000 rows (a sub-header every 100, the value
// rows of mixed types): adding them all should take under 0.5 s, painting a
// page under 15 ms, scrolling to the last row and painting under 20 ms, and
// 100 Page Downs (each moving the selection and opening the next editor)
// under 1 s.  A property panel of 2,000 bound rows of mixed kinds: Execute
// (fill and fit the columns) under 0.3 s, GetData under 50 ms.  Prints each
// figure with its bound.
#include <chrono>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/scrolwin.h>

#include "zrcore/dialogs/zrpropeditor.h"
#include "zrcore/dialogs/zrpropertypanel.h"
#include "zrcore/object/zrnamedvar.h"
#include "benchcase.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steady-clock time is wall time, so load from other processes counts in these figures. The
// double-based duration keeps fractions of a millisecond.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

class BenchGrid : public wxPropEditor {
public:
    BenchGrid(wxWindow* parent) : wxPropEditor(parent, wxID_ANY, wxPoint(0, 0), wxSize(500, 600), 0) {}
    // Paints without waiting for a paint event: the page goes into a bitmap in memory, so the time
    // covers the grid's own drawing and not the display's refresh. The bitmap is deselected when
    // dc goes out of scope, which lets the next call use it again.
    void PaintPage(wxBitmap& bmp)
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        // Shifts the DC's origin by the current scroll position. Without it a paint after
        // EnsureVisible would not follow the scroll.
        GetScroller()->DoPrepareDC(dc);
        PaintArea(dc, wxRect(wxPoint(0, 0), GetClientSize()));
    }
};

// The comparison is strict, so a time equal to its bound is marked OVER. The mark is only printed;
// the exit status of main does not depend on it.
void Report(const char* what, double ms, double bound)
{
    std::printf("%-40s %9.2f ms   (bound %g ms)%s\n", what, ms, bound, ms < bound ? "" : "   OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object must be set before wxEntryStart, which then uses it. OnInit is called
    // by hand because no main loop runs here. wxEntryCleanup deletes the object at the end.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "propgrid_bench: no display\n");
        return 1;
    }
    int status = 0;
    {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(520, 640));
        frame->Show();
        BenchGrid* grid = new BenchGrid(frame);
        grid->AddExtraColumn();
        grid->SetClientSize(500, 600);
        wxArrayString entries;
        for (const char* e : {"first", "second", "third"}) entries.Add(e);

        const Clock::time_point t0 = Clock::now();
        // Follows each row as it is added, so after the loop it is the bottom row, the target of
        // EnsureVisible below.
        wxPropEditorRow* last = nullptr;
        const int rows = benchcase::Pick(10000, 200);
        for (int i = 0; i < rows; ++i) {
            // Sub-headers count among the rows: 10,000 rows are 100 sub-headers and 9,900 value
            // rows. Each multiple of 100 is also a multiple of 5, so the sub-headers all come out
            // of case 0, leaving 1,900 text rows against 2,000 of each other type.
            if (i % 100 == 0) {
                last = grid->AddSubheader(wxString::Format("Section %d", i / 100));
                continue;
            }
            const wxString name = wxString::Format("row %d", i);
            switch (i % 5) {
                case 0:
                    last = grid->AddRow(nullptr, name, wxPropCellValue(wxString::Format("text %d", i)), "m");
                    break;
                case 1:
                    last = grid->AddRow(nullptr, name, wxPropCellValue(long(i)), "");
                    break;
                case 2:
                    last = grid->AddRow(nullptr, name, wxPropCellValue(i * 0.5), "um");
                    break;
                case 3:
                    last = grid->AddRowBool(nullptr, name, i % 2 == 0, "");
                    break;
                default:
                    last = grid->AddRow(nullptr, name, wxPropCellValue(entries), "");
                    break;
            }
        }
        const Clock::time_point t1 = Clock::now();
        // A wrong count sets the exit status but does not stop the run, so the remaining figures
        // are still printed.
        if (grid->GetRowCount() != size_t(rows) || !last) {
            std::fprintf(stderr, "propgrid_bench: %zu rows added\n", grid->GetRowCount());
            status = 1;
        }
        Report("add 10,000 rows", Ms(t0, t1), 500);

        // Kept between the timed spans, so neither the adding nor the painting figure includes it.
        grid->UpdateScrollbarsIfNeeded();
        wxBitmap bmp(500, 600, 24);
        grid->PaintPage(bmp);  // the first paint caches the row positions
        const Clock::time_point t2 = Clock::now();
        grid->PaintPage(bmp);
        const Clock::time_point t3 = Clock::now();
        Report("paint one page", Ms(t2, t3), 15);

        const Clock::time_point t4 = Clock::now();
        grid->EnsureVisible(last);
        grid->PaintPage(bmp);
        const Clock::time_point t5 = Clock::now();
        Report("scroll to the last row and paint", Ms(t4, t5), 20);

        // Clears the selection and returns to the top, undoing the scroll just timed. Since
        // nothing is selected here, a selection after the loop shows that the key presses had an
        // effect.
        grid->UnsetSelection();
        grid->GetScroller()->Scroll(0, 0);
        const Clock::time_point t6 = Clock::now();
        // Each press gets a new event, because an event object carries state such as its skipped
        // flag from one handling to the next. The handler is also looked up again, as the previous
        // press may have opened another editor.
        for (int i = 0; i < benchcase::Pick(100, 2); ++i) {
            wxKeyEvent k(wxEVT_KEY_DOWN);
            k.m_keyCode = WXK_PAGEDOWN;
            // While an editor is open the key reaches it first, as it would
            // from the keyboard.
            wxEvtHandler* h = grid->GetEditedRow() && grid->GetEditorControl()
                                  ? grid->GetEditorControl()->GetEventHandler()
                                  : grid->GetEventHandler();
            // ProcessEvent runs the handlers before it returns, so the span up to t7 holds their
            // work although no event loop is running.
            h->ProcessEvent(k);
        }
        const Clock::time_point t7 = Clock::now();
        Report("100 Page Downs", Ms(t6, t7), 1000);
        if (!grid->GetSelection()) {
            std::fprintf(stderr, "propgrid_bench: Page Down selected nothing\n");
            status = 1;
        }
        // Destroy on a frame only queues its deletion. With no main loop, the two calls after it
        // let the pending work happen before the panel is timed.
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    {
        // The variables of 2,000 rows: numbers, texts, flags, choices,
        // complex numbers, colours, shadings and expression parameters.
        const int n = benchcase::Pick(2000, 20);
        // Every vector gets its full size here and is never resized, so the elements bound to rows
        // stay at the same addresses.
        std::vector<double> doubles(n, 0.25);
        std::vector<int> ints(n, 3), choices(n, 1);
        // A plain array, because std::vector<bool> packs its flags into bits and cannot give a
        // bool& to bind. The trailing () sets them all to false.
        std::unique_ptr<bool[]> flags(new bool[n]());
        std::vector<ZRString> texts(n, ZRString("a text"));
        std::vector<std::complex<double>> complexes(n, std::complex<double>(1, 2));
        std::vector<wxColour> colours(n, *wxRED);
        std::vector<zrShading> shadings(n, static_cast<zrShading>(9));
        std::vector<zrParameter<double>> params(n);
        zrNameSpace space;
        zrNamedVariable* w = new zrNamedVariable(&space);
        w->SetName("w");
        w->SetValue(std::complex<double>(2, 0));
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "panel bench", wxPoint(0, 0), wxSize(700, 640));
        frame->Show();
        PropertyEditorPnl* panel = new PropertyEditorPnl(frame, 0, 0, true);
        for (int i = 0; i < n; ++i) {
            const std::string name = "row " + std::to_string(i);
            // Row i uses element i of the one array that suits its kind. With 2,000 rows (222 * 9
            // + 2), kinds 0 and 1 get 223 rows and the others 222.
            switch (i % 9) {
                case 0:
                    panel->AddProp(name.c_str(), "help", doubles[i], "um", "%g");
                    break;
                case 1:
                    panel->AddProp(name.c_str(), nullptr, ints[i], "");
                    break;
                case 2:
                    panel->AddProp(name.c_str(), nullptr, texts[i], "");
                    break;
                case 3:
                    panel->AddProp(name.c_str(), nullptr, flags[i]);
                    break;
                case 4:
                    panel->AddProp(name.c_str(), nullptr, choices[i], "one;two;three", nullptr);
                    break;
                case 5:
                    panel->AddProp(name.c_str(), nullptr, complexes[i], "", "%g", 3);
                    break;
                case 6:
                    panel->AddColourProp(name.c_str(), nullptr, colours[i], nullptr);
                    break;
                case 7:
                    panel->AddShadingProp(name.c_str(), nullptr, shadings[i]);
                    break;
                default:
                    // Only the parameters that get a row receive the expression; with w at 2 it is
                    // worth 4.
                    params[i].SetExpression(&space, "2*w");
                    panel->AddProp(name.c_str(), nullptr, params[i], "um", &space);
                    break;
            }
        }
        const Clock::time_point t0 = Clock::now();
        panel->Execute(false);
        const Clock::time_point t1 = Clock::now();
        panel->GetData();
        const Clock::time_point t2 = Clock::now();
        Report("panel of 2,000 rows: Execute", Ms(t0, t1), 300);
        Report("panel of 2,000 rows: GetData", Ms(t1, t2), 50);
        // Nothing was edited, so a dirty mark can only come from filling the panel, Execute or
        // GetData. The row count must be n, one for each pass of the loop.
        if (panel->getDirty() || panel->GetNumRows() != n) {
            std::fprintf(stderr, "propgrid_bench: an unedited panel changed its variables\n");
            status = 1;
        }
        // The rows are bound to locals of this block, so the panel is taken down while those
        // variables still exist.
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Runs after both blocks have closed, so the bitmap and colours they held are released while
    // wxWidgets is still up.
    wxEntryCleanup();
    return status;
}
