// The optimiser's window after a run, as a user meets it: the objective
// dialog's Test says what Run will say (an objective over a name that no
// row gives is refused by both, in the same words, saying what form is
// wanted), a run from the menu leaves its best point selected and drawn
// with no command given, the messages say why it ended, and its points come
// back when the saved project is opened again and the offer to load the
// previous run is taken.  Everything goes through menus, the tree, the
// dialogs' own boxes and grids; the results are read by command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/odcombo.h>
#include <wx/stattext.h>

#include "../../inprocess_app.h"
#include "../../window_env.h"
#include "desktop_fixture.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicgraph.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/project/zrproject.h"

namespace optrun {

class OptimiserRun : public desk::Fixture {
protected:
    const std::string P = "app.subnodes[1]";
    const std::string dev = P + ".findnode(\"dev\")";
    const std::string vars = P + ".findnode(\"vars\")";
    const std::string opt = P + ".findnode(\"opt\")";

    std::string Reply(const std::string& command)
    {
        std::string r = winenv::Commands().ExecuteFromRemote(command.c_str());
        if (r.rfind("RETVAL:", 0) == 0) r = r.substr(7);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
        EXPECT_EQ(r.find("ERROR"), std::string::npos) << command << ": " << r;
        zrerr().reset();
        return r;
    }
    double Number(const std::string& command) { return std::strtod(Reply(command).c_str(), nullptr); }
    zrProjectNode* Node()
    {
        for (int i = 1; i <= Project()->getNodes().size(); ++i)
            if (std::string(Project()->getNodes()[i]->getName().Chars()) == "opt") return Project()->getNodes()[i];
        return nullptr;
    }
    // A control of a dialog by its number, clicked and heard.
    void PressNumber(wxWindow* dialog, int id)
    {
        wxWindow* b = dialog->FindWindow(id);
        ASSERT_TRUE(b) << "no control " << id;
        ASSERT_TRUE(b->IsEnabled()) << id << " is greyed";
        bool pressed = false;
        auto heard = [&](wxCommandEvent& e) {
            pressed = true;
            e.Skip();
        };
        b->Bind(wxEVT_BUTTON, heard);
        desk::Click(b);
        const bool done = desk::Until([&] { return pressed; });
        b->Unbind(wxEVT_BUTTON, heard);
        ASSERT_TRUE(done) << "the click on " << id << " never reached it";
    }
    void ClickTab(wxWindow* top, const char* title)
    {
        wxNotebook* book = desk::FirstChild<wxNotebook>(top);
        ASSERT_TRUE(book) << "no notebook";
        int page = -1;
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            if (book->GetPageText(i) == title) page = int(i);
        ASSERT_GE(page, 0) << "no page " << title;
        const std::vector<wxRect> tabs = desk::TabRects(book);
        ASSERT_FALSE(tabs[size_t(page)].IsEmpty()) << "the tab " << title << " is not in view";
        const wxRect r = tabs[size_t(page)];
        desk::Click(book, wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        ASSERT_TRUE(desk::Until([&] { return book->GetSelection() == page; })) << "the click chose no page " << title;
    }
    void ChooseEntry(wxWindow* dialog, int id, const char* label)
    {
        auto* c = dynamic_cast<wxOwnerDrawnComboBox*>(dialog->FindWindow(id));
        ASSERT_TRUE(c) << "no choice " << id;
        const int to = c->FindString(wxString::FromUTF8(label));
        ASSERT_NE(to, wxNOT_FOUND) << "no entry " << label;
        desk::Click(c);
        ASSERT_TRUE(desk::Until([&] { return c->IsPopupShown(); })) << "the click opened no list";
        const int from = std::max(c->GetSelection(), 0);
        for (int k = from; k != to; k += to > from ? 1 : -1) {
            desk::Sim().Char(to > from ? WXK_DOWN : WXK_UP);
            desk::Settle(3);
        }
        desk::Sim().Char(WXK_RETURN);
        ASSERT_TRUE(desk::Until([&] { return !c->IsPopupShown(); })) << "Return left the list open";
        ASSERT_EQ(c->GetSelection(), to) << "the choice did not take " << label;
    }
    static wxGrid* GridOf(wxWindow* w) { return desk::FirstChild<wxGrid>(w); }
    void ClickCell(wxGrid* g, int row, int col)
    {
        const wxRect r = g->CellToRect(row, col);
        const wxPoint at = g->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        desk::Click(g->GetGridWindow(), at);
        ASSERT_TRUE(desk::Until([&] { return g->GetGridCursorRow() == row && g->GetGridCursorCol() == col; }))
            << "the click did not reach cell " << row << "," << col;
    }
    void TypeCell(wxGrid* g, int row, int col, const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, row, col));
        desk::Sim().Text(text.c_str());
        desk::Settle(5);
        ASSERT_TRUE(desk::Until([&] { return g->IsCellEditControlShown(); })) << "typing opened no editor";
    }
    // The objective dialog's Test pressed; the box it showed (an answer
    // given for it) is returned.
    std::string PressTest(wxDialog* objective)
    {
        const size_t before = dialogs.boxes.size();
        dialogs.answers.push_back(dialogs.Reply(wxID_OK));
        PressNumber(objective, 30723);
        if (::testing::Test::HasFatalFailure()) return "";
        // The box is shown and answered inside the button's handler.
        EXPECT_TRUE(desk::Until([&] { return dialogs.boxes.size() > before && dialogs.answers.empty(); }))
            << "Test showed no box";
        desk::Settle();
        return dialogs.boxes.size() > before ? dialogs.boxes.back() : std::string();
    }
    // The graphs of every canvas of a window, in the order made (the plot
    // first, the marker second).
    static std::vector<std::vector<UICGraph*>> Graphs(wxWindow* w)
    {
        std::vector<std::vector<UICGraph*>> all;
        std::function<void(wxWindow*)> walk = [&](wxWindow* p) {
            for (wxWindow* c : p->GetChildren()) {
                if (auto* canvas = dynamic_cast<uiCanvas*>(c)) {
                    std::vector<UICGraph*> graphs;
                    for (int l = 1; l <= canvas->getNumLayers(); ++l)
                        for (int k = 1; k <= canvas->getLayer(l).getNumObjects(); ++k)
                            if (auto* g = dynamic_cast<UICGraph*>(canvas->getLayer(l).getObject(k)))
                                graphs.push_back(g);
                    all.push_back(graphs);
                }
                walk(c);
            }
        };
        walk(w);
        return all;
    }
    struct Segment {
        double x1, y1, x2, y2;
    };
    static std::vector<Segment> Lines(const UICGraph& g)
    {
        std::vector<Segment> out;
        for (int k = 1; k <= g.actions->size(); ++k) {
            const DrawAction& a = (*g.actions)[k];
            if (a.kind == 2) out.push_back({a.values[1], a.values[2], a.values[3], a.values[4]});
        }
        return out;
    }
    // The pixels of a window as shown that are the objective curve's red: a
    // plot whose graphs hold segments shows them, not an old picture.
    static long RedPixels(wxWindow* w)
    {
        long red = 0;
        wxImage last;
        for (int attempt = 0; attempt < 200 && red == 0; ++attempt) {
            wxYield();
            wxMilliSleep(20);
            // Read from the window itself: its place on the screen is the
            // window manager's and may be told late.
            const wxSize r = w->GetClientSize();
            if (r.x <= 0 || r.y <= 0) continue;
            wxBitmap bmp(r.x, r.y, 24);
            {
                wxClientDC own(w);
                wxMemoryDC mem(bmp);
                mem.Blit(0, 0, r.x, r.y, &own, 0, 0);
            }
            last = bmp.ConvertToImage();
            const unsigned char* d = last.GetData();
            for (long i = 0; i < long(r.x) * r.y; ++i)
                if (d[3 * i] > 200 && d[3 * i + 1] < 80 && d[3 * i + 2] < 80) ++red;
        }
        if (red == 0 && last.IsOk()) last.SaveFile(std::string(ZR_BINARY_DIR) + "/screenshots/optimiser_nocurve.png");
        return red;
    }
    static std::string LabelText(wxWindow* top, int id)
    {
        auto* l = dynamic_cast<wxStaticText*>(top->FindWindow(id));
        return l ? std::string(l->GetLabel().utf8_str()) : std::string("(no label)");
    }
    std::string Messages()
    {
        std::string all;
        if (wxListBox* m = inproc::App()->getMessagesListBox())
            for (unsigned i = 0; i < m->GetCount(); ++i) all += std::string(m->GetString(i).utf8_str()) + "\n";
        return all;
    }
    // The optimiser's window, opened from the tree; with a stored run that
    // its settings find, the offer to load it is answered Yes.
    wxFrame* OpenOptimiser(bool offered)
    {
        if (offered) dialogs.answers.push_back(dialogs.Reply(wxID_YES));
        Tree()->Expand(ItemOf(Project()));
        std::string heard;
        EXPECT_TRUE(desk::DoubleClickUntil(
            Tree(), LabelOf(ItemOf(Node())),
            [&] { return desk::OnScreen(WindowOf(Node())) && dialogs.answers.empty(); }, &heard))
            << "the optimiser's window did not open (the tree heard " << heard << ")\n"
            << Boxes();
        return WindowOf(Node());
    }
    // The line-path view, the page shown.
    wxWindow* LinePath(wxFrame* frame)
    {
        wxNotebook* book = nullptr;
        std::function<void(wxWindow*)> find = [&](wxWindow* w) {
            for (wxWindow* c : w->GetChildren())
                if (!book && !c->IsTopLevel()) {
                    book = wxDynamicCast(c, wxNotebook);
                    find(c);
                }
        };
        find(frame);
        if (!book || book->GetSelection() < 0) return nullptr;
        EXPECT_EQ(book->GetPageText(size_t(book->GetSelection())), "linepath view");
        return book->GetPage(size_t(book->GetSelection()));
    }
    // What the window shows of the selected point and the run, against the
    // node's points: the selected point is the best (largest) one, its value
    // and length in the Selected point pane, a mark at its iteration in both
    // plots, and a segment from each point to the next.
    void ExpectRunShown(wxFrame* frame, const char* when)
    {
        SCOPED_TRACE(when);
        const int n = int(Number(opt + ".pointlistsize()"));
        ASSERT_GE(n, 2);
        // First what the window shows, against the selected point as the
        // command language reads it.
        const double value = Number(opt + ".selectedpoint.objval");
        const double length = Number(opt + ".selectedpoint.pars[1]");
        EXPECT_EQ(LabelText(frame, 6063), std::string(wxString::Format("%12.9g", value).utf8_str()));
        wxGrid* grid = GridOf(frame);
        ASSERT_TRUE(grid && grid->GetNumberRows() >= 2);
        // The objective's part t first; the length is the last row.
        EXPECT_EQ(grid->GetCellValue(grid->GetNumberRows() - 1, 0), "LB");
        EXPECT_EQ(grid->GetCellValue(grid->GetNumberRows() - 1, 1), wxString::Format("%9.5g", length));
        wxWindow* page = LinePath(frame);
        ASSERT_TRUE(page && page->IsShownOnScreen());
        const auto graphs = Graphs(page);
        ASSERT_EQ(graphs.size(), 2u);
        std::vector<double> marks;
        for (const auto& g : graphs) {
            ASSERT_EQ(g.size(), 2u);
            const std::vector<Segment> mark = Lines(*g[1]);
            ASSERT_EQ(mark.size(), 1u) << "no mark at the selected point";
            EXPECT_EQ(mark[0].x1, mark[0].x2);
            marks.push_back(mark[0].x1);
        }
        const std::vector<Segment> obj = Lines(*graphs[0][0]);
        // Then every point by command: the selected one is the best
        // (largest, the run maximises), the mark at its iteration, and a
        // segment from each point to the next.
        std::vector<double> f(size_t(n) + 1);
        int best = 1;
        for (int i = 1; i <= n; ++i) {
            winenv::Run(opt + ".setselectedpoint(" + std::to_string(i) + ")");
            f[size_t(i)] = Number(opt + ".selectedpoint.objval");
            if (f[size_t(i)] > f[size_t(best)]) best = i;
        }
        EXPECT_EQ(value, f[size_t(best)]) << "the selected point is not the best";
        for (double m : marks) EXPECT_EQ(m, best) << "the mark is not at the best point";
        for (int i = 2; i <= n; ++i)
            EXPECT_TRUE(std::any_of(obj.begin(), obj.end(), [&](const Segment& s) {
                return s.x1 == i - 1 && s.x2 == i && std::fabs(s.y1 - f[size_t(i - 1)]) < 1e-9 &&
                       std::fabs(s.y2 - f[size_t(i)]) < 1e-9;
            })) << "no objective segment to point " << i;
        winenv::Run(opt + ".setselectedpoint(" + std::to_string(best) + ")");
    }
};

TEST_F(OptimiserRun, TestSaysWhatRunSaysAndTheRunIsShownAndKept)
{
    OpenExample("devices/u_device.prj");
    for (const std::string& c : {P + ".addsubnode(\"zrVariablesNode\",\"vars\")", vars + ".addvariable(\"LB\")",
                                 vars + ".setvariable(\"LB\",\"1\")", dev + ".cdev.eltlist[3].length = LB",
                                 dev + ".update()", P + ".addsubnode(\"SVOptimiser\",\"opt\")",
                                 opt + ".params.sourcenode=\"dev\"", opt + ".params.minboxsize=0.001"})
        winenv::Run(c);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Node());
    wxFrame* frame = OpenOptimiser(false);
    ASSERT_TRUE(frame);

    // Edit Settings: Local Powell with at most 12 evaluations, LB in
    // 0.8 ... 1.2 from 1, maximised, and a new objective f whose row reads
    // the transmission as t while its objective names q, which nothing
    // gives.  Test refuses it.
    std::string tested;
    const auto newObjective = [&](wxDialog* d) {
        desk::Type(d, "6029", "f");
        desk::Type(d, "6031", "abs(t)*abs(q)");
        desk::Press(d, "9998");
        wxGrid* g = GridOf(d);
        ASSERT_TRUE(g && g->GetNumberRows() == 1) << "Add gave no instruction row";
        ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, 0, "cdev.smat.lr[1][1]"));
        ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, 1, "t"));
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, 0, 0));
        tested = PressTest(d);
        if (HasFatalFailure()) return;
        desk::Press(d, "wxID_OK");
    };
    dialogs.answers.push_back([&](wxDialog* d) {
        ChooseEntry(d, 30644, "Local Powell");
        if (HasFatalFailure()) return;
        desk::Type(d, "10007", "12");
        ClickTab(d, "Independent Variables");
        if (HasFatalFailure()) return;
        desk::Press(d, "101");
        wxGrid* g = GridOf(d);
        ASSERT_TRUE(g && g->GetNumberRows() == 1) << "Add gave no variable row";
        const char* cells[4] = {"LB", "0.8", "1.2", "1"};
        for (int col = 0; col < 4; ++col) ASSERT_NO_FATAL_FAILURE(TypeCell(g, 0, col, cells[col]));
        ASSERT_NO_FATAL_FAILURE(ClickCell(g, 0, 0));
        ClickTab(d, "Objective");
        if (HasFatalFailure()) return;
        dialogs.answers.push_back(newObjective);
        desk::Press(d, "6033");
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && dialogs.IsOpen(d); }));
        desk::Press(d, "10001");
        desk::Press(d, "wxID_OK");
    });
    desk::Menu(frame, "Optimiser", "Edit Settings");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    ASSERT_FALSE(HasFailure()) << Boxes();
    EXPECT_EQ(Reply(opt + ".params.optmethod"), "3");
    EXPECT_EQ(Reply(opt + ".params.maximise"), "1");
    const std::string form = "the objective \"abs(t)*abs(q)\" of \"f\" must be an expression over the rows' output "
                             "variables and the independent variables (t, LB)";
    EXPECT_NE(tested.find(form), std::string::npos) << tested;

    // Run says the same and records nothing.
    dialogs.answers.push_back(dialogs.Reply(wxID_OK));
    const size_t before = dialogs.boxes.size();
    desk::Menu(frame, "Optimiser", "Run");
    ASSERT_TRUE(desk::Until([&] { return running == 0 && dialogs.boxes.size() > before && !dialogs.AnyOpen(); }))
        << "Run showed no message\n" << Boxes();
    const std::string ran = dialogs.boxes.back();
    EXPECT_NE(ran.find(form), std::string::npos) << ran;
    EXPECT_EQ(ran, tested);
    EXPECT_EQ(Reply(opt + ".pointlistsize()"), "0");

    // The objective mended in its dialog (Edit on the chosen one): Test now
    // shows the row's value and the objective's.
    std::string mended;
    dialogs.answers.push_back([&](wxDialog* options) {
        ClickTab(options, "Objective");
        if (HasFatalFailure()) return;
        dialogs.answers.push_back([&](wxDialog* objective) {
            desk::Type(objective, "6031", "abs(t)*abs(t)");
            mended = PressTest(objective);
            if (HasFatalFailure()) return;
            desk::Press(objective, "wxID_OK");
        });
        PressNumber(options, 6019);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && dialogs.IsOpen(options); }));
        desk::Press(options, "wxID_OK");
    });
    desk::Menu(frame, "Optimiser", "Edit Settings");
    ASSERT_TRUE(desk::Until([&] { return dialogs.answers.empty() && !dialogs.AnyOpen(); })) << Boxes();
    desk::Settle();
    winenv::Run(dev + ".update()");
    const std::string t = Reply(dev + ".cdev.smat.lr[1][1]");
    EXPECT_EQ(mended.rfind("command succeeded!\ncdev.smat.lr[1][1] = " + t + "\nobjective abs(t)*abs(t) = ", 0), 0u)
        << mended;

    // Run: no box, and with no command given the window shows the run with
    // its best point selected; the messages say why it ended.
    const size_t quiet = dialogs.boxes.size();
    desk::Menu(frame, "Optimiser", "Run");
    ASSERT_TRUE(desk::Until([&] { return running == 0 && Number(opt + ".pointlistsize()") >= 2; }))
        << "Optimiser > Run evaluated no points\n" << Boxes();
    desk::Settle();
    EXPECT_EQ(dialogs.boxes.size(), quiet) << Boxes();
    const int n = int(Number(opt + ".pointlistsize()"));
    ASSERT_NO_FATAL_FAILURE(ExpectRunShown(frame, "after the run"));
    const std::string said = Messages();
    const std::string ended = "Local Powell ended after " + std::to_string(n) + " evaluations of at most 12: ";
    EXPECT_NE(said.find(ended), std::string::npos) << said;
    EXPECT_TRUE(said.find(ended + "converged") != std::string::npos ||
                said.find(ended + "the limit of 12 evaluations was reached") != std::string::npos)
        << said;
    // The run left LB at its best point in place of the user's 1: the
    // messages say so, with both values.
    const std::string lb = Reply(vars + ".getvariable(\"LB\")");
    if (lb != "1") {
        const std::string left = "the variables are left at evaluation ";
        const size_t at = said.find(left);
        ASSERT_NE(at, std::string::npos) << "LB became " << lb << " without a word:\n" << said;
        EXPECT_NE(said.find("LB = " + lb + " (was 1)", at), std::string::npos) << said;
    }
    // (in front, as a user brings it: the reopened project's windows came later)
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    winenv::GrabFrame(frame, "desktop_optimiser_after_run.png", 5, 0.9);
    ASSERT_TRUE(LinePath(frame));
    ASSERT_FALSE(Graphs(LinePath(frame)).empty());
    EXPECT_GT(RedPixels(desk::FirstChild<uiCanvas>(LinePath(frame))), 20) << "the objective plot shows no curve";
    const double selected = Number(opt + ".selectedpoint.objval");

    // Saved, closed, opened again: the window offers the stored run, and
    // Yes brings back every point, the same one selected.
    desk::Menu(main, "File", "Save Project");
    ASSERT_TRUE(desk::Until([&] { return running == 0 && !Project()->getRootProject()->getDirty(); }))
        << "File > Save did not save\n" << Boxes();
    desk::Menu(main, "File", "Close Project");
    ASSERT_TRUE(desk::Until([&] { return Manager()->getNodes().size() == 0 && !dialogs.AnyOpen(); }))
        << "File > Close left the project\n" << Boxes();
    ASSERT_NO_FATAL_FAILURE(OpenProject(projectFile));
    ASSERT_TRUE(Node());
    EXPECT_EQ(Reply(opt + ".pointlistsize()"), "0");
    const size_t offers = dialogs.BoxCount("Load Previous Run?");
    frame = OpenOptimiser(true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(dialogs.BoxCount("Load Previous Run?"), int(offers) + 1) << Boxes();
    ASSERT_TRUE(desk::Until([&] { return running == 0 && int(Number(opt + ".pointlistsize()")) == n; }))
        << "the stored run came back with " << Reply(opt + ".pointlistsize()") << " of " << n << " points";
    desk::Settle();
    EXPECT_EQ(Number(opt + ".selectedpoint.objval"), selected);
    ASSERT_NO_FATAL_FAILURE(ExpectRunShown(frame, "after reopening"));
    // (in front, as a user brings it: the reopened project's windows came later)
    ASSERT_NO_FATAL_FAILURE(desk::Activate(frame));
    winenv::GrabFrame(frame, "desktop_optimiser_reopened.png", 5, 0.9);
    EXPECT_GT(RedPixels(desk::FirstChild<uiCanvas>(LinePath(frame))), 20) << "the objective plot shows no curve";
}

}  // namespace optrun
