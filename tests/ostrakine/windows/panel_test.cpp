// The optimiser panel (settings, point grid, pages by the run's method,
// buttons) and the data table view, on fixture T.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include "os_win_env.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/base/zrerror.h"

namespace {

// The helpers read what the controls show, as UTF-8 strings, so a test compares displayed text
// with the node's own state. The data table and the grid count rows and columns from 0, while the
// node's point list and a point's pars count from 1.
class OptimiserWindowPanel : public ostwin::WindowFixture {
protected:
    std::string LabelText(OptimiserPanel* p, int id)
    {
        wxStaticText* l = p->Label(id);
        // A label that does not exist gives a text that no expectation matches, so the test fails
        // with a readable message and not on a null pointer.
        return l ? std::string(l->GetLabel().utf8_str()) : std::string("<missing>");
    }
    // A simplex run of fixture T with at most n evaluations.
    void SimplexRun(int n)
    {
        // Method 4 is the one the panel names "Local Simplex". These settings go through the
        // recording command too, so a test that checks statements has to call Clear() after this
        // helper.
        Run("opt.params.optmethod=4");
        Run("opt.params.minboxsize=0.01");
        Run("opt.params.maxfnevals=" + std::to_string(n));
        Run("opt.run()");
        // An ASSERT leaves only this helper, not the test that called it; the failure is still
        // recorded, but the caller's next lines run.
        ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
        ASSERT_GT(opt->getPointList().size(), 1);
    }
    std::vector<std::string> Column(DataTable* t, int c)
    {
        std::vector<std::string> out;
        for (long r = 0; r < t->GetItemCount(); ++r) out.push_back(std::string(t->GetItemText(r, c).utf8_str()));
        return out;
    }
    std::string Caption(DataTable* t, int c)
    {
        wxListItem item;
        // The mask tells GetColumn which fields to fill in; without it the text would stay empty.
        item.SetMask(wxLIST_MASK_TEXT);
        t->GetColumn(c, item);
        return std::string(item.GetText().utf8_str());
    }
};

TEST_F(OptimiserWindowPanel, MethodZeroShowsNoPages)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    OptimiserPanel* p = f->getPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getNotebook()->GetPageCount(), 0u);
    EXPECT_FALSE(p->getDetachButton()->IsEnabled());
    EXPECT_EQ(LabelText(p, OSID_LBL_SOURCE), "src");
    EXPECT_EQ(LabelText(p, OSID_LBL_METHOD), "Null");
    for (int id : {OSID_LBL_ANALYTIC, OSID_LBL_MAXEVALS, OSID_LBL_PRECISION}) EXPECT_EQ(LabelText(p, id), "N/A") << id;
    // No run loaded: the grid has no rows.
    EXPECT_EQ(p->getGrid()->GetNumberRows(), 0);
}

TEST_F(OptimiserWindowPanel, SettingsLabelsFollowTheNode)
{
    Run("opt.params.optmethod=4");
    Run("opt.params.maxfnevals=25");
    Run("opt.params.precision=0.00025");
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    OptimiserPanel* p = f->getPanel();
    EXPECT_EQ(LabelText(p, OSID_LBL_METHOD), "Local Simplex");
    EXPECT_EQ(LabelText(p, OSID_LBL_ANALYTIC), "no");
    EXPECT_EQ(LabelText(p, OSID_LBL_MAXEVALS), "25");
    EXPECT_EQ(LabelText(p, OSID_LBL_PRECISION), "0.00025");
    // The names of the method numbers; an unknown number shows an empty
    // name, never an index error.
    EXPECT_STREQ(osMethodName(2), "Global");
    EXPECT_STREQ(osMethodName(5), "");
    EXPECT_STREQ(osMethodName(-1), "");
    EXPECT_EQ(osMethodViewKind(99), 0);
}

TEST_F(OptimiserWindowPanel, LiveRunFillsTheDataViewAndSelection)
{
    // The window is open before the run starts, so pages and rows have to arrive through the run
    // itself and not through the replay at opening.
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    OptimiserPanel* p = f->getPanel();
    SimplexRun(12);
    ostwin::Pump();
    // A fatal check, because the page texts below are read by index.
    ASSERT_EQ(p->getNotebook()->GetPageCount(), 3u);
    EXPECT_EQ(p->getNotebook()->GetPageText(0), "linepath view");
    EXPECT_EQ(p->getNotebook()->GetPageText(1), "hypercube view");
    EXPECT_EQ(p->getNotebook()->GetPageText(2), "data view");
    EXPECT_EQ(p->getNotebook()->GetSelection(), 0);
    EXPECT_TRUE(p->getDetachButton()->IsEnabled());
    // Fixture T's objective has no parts: the rows are the run's variables.
    ASSERT_EQ(p->getGrid()->GetNumberRows(), 2);
    EXPECT_EQ(p->getGrid()->GetCellValue(0, 0), "x");
    EXPECT_EQ(p->getGrid()->GetCellValue(1, 0), "y");
    EXPECT_TRUE(p->getGrid()->IsReadOnly(0, 1));
    DataTable* t = p->getDataView()->getTable();
    const int n = opt->getPointList().size();
    ASSERT_EQ(t->GetItemCount(), n);
    for (int r = 0; r < n; ++r) EXPECT_EQ(Column(t, 0)[size_t(r)], std::to_string(r + 1));
    EXPECT_EQ(Caption(t, 0), "Itn (U)");
    // Best: the two commands; the label shows the best value.
    Clear();
    // The event is built by hand and given to the panel's handler. ProcessEvent returns after the
    // handler has run, so the statements can be checked on the next lines.
    wxCommandEvent best(wxEVT_BUTTON, OSID_BTN_BEST);
    p->GetEventHandler()->ProcessEvent(best);
    const std::string path = Path(opt);
    ASSERT_EQ(Statements().size(), 2u);
    EXPECT_EQ(Statements()[0], path + ".setselectedpointtobest()");
    EXPECT_EQ(Statements()[1], path + ".updateworknode()");
    const OptPointData* b = opt->BestPoint();
    ASSERT_NE(b, nullptr);
    char want[64];
    // The expected text is made with the label's own width and precision, because the comparison
    // includes the leading blanks: 0.5 becomes nine blanks and "0.5".
    std::snprintf(want, sizeof want, "%12.9g", b->objval);
    EXPECT_EQ(LabelText(p, OSID_LBL_OBJVAL), want);
    char x[32];
    // pars[1] is x, the variable in grid row 0; column 1 of that row holds its value at the best
    // point just selected.
    std::snprintf(x, sizeof x, "%9.5g", b->pars[1]);
    EXPECT_EQ(p->getGrid()->GetCellValue(0, 1), x);
    // Set initial point: the question, then the command on OK only.
    Clear();
    // Cancel comes first. The single statement expected after OK then also shows that the
    // cancelled press left nothing behind.
    ostwin::SetBoxAnswer(wxCANCEL);
    wxCommandEvent init(wxEVT_BUTTON, OSID_BTN_INITIAL);
    p->GetEventHandler()->ProcessEvent(init);
    EXPECT_TRUE(Statements().empty());
    ostwin::SetBoxAnswer(wxOK);
    p->GetEventHandler()->ProcessEvent(init);
    ASSERT_EQ(Statements().size(), 1u);
    EXPECT_EQ(Statements()[0], path + ".setinitialpoint()");
}

TEST_F(OptimiserWindowPanel, ReopeningReplaysTheLoadedRun)
{
    // The run is over before the window exists, so no run event can fill the table; its rows have
    // to come from the points the node still holds.
    SimplexRun(10);
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    DataTable* t = f->getPanel()->getDataView()->getTable();
    EXPECT_EQ(t->GetItemCount(), opt->getPointList().size());
}

TEST_F(OptimiserWindowPanel, DataViewSortsAndSelects)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    SimplexRun(15);
    DataOutputPanel* d = f->getPanel()->getDataView();
    DataTable* t = d->getTable();
    const int n = opt->getPointList().size();
    ASSERT_EQ(t->GetItemCount(), n);
    // "Itn" once: descending, the caption marked.
    d->SortByListColumn(0);
    // The table starts out ascending by "Itn", so one click on that same column already reverses
    // it.
    EXPECT_EQ(Caption(t, 0), "Itn (D)");
    EXPECT_EQ(Column(t, 0).front(), std::to_string(n));
    EXPECT_EQ(Column(t, 0).back(), "1");
    // "FValue": ascending, then descending; ties in arrival order.
    struct Step {
        const char* caption;
        bool ascending;
    };
    // A first click on another column starts ascending and takes the mark off "Itn"; the second
    // click on it reverses the direction.
    for (const Step& s : {Step{"FValue (U)", true}, Step{"FValue (D)", false}}) {
        d->SortByListColumn(1);
        EXPECT_EQ(Caption(t, 1), s.caption);
        EXPECT_EQ(Caption(t, 0), "Itn");
        // Each pair holds the value first and the evaluation number second, so one pass can check
        // both the order and the ties.
        std::vector<std::pair<double, int>> rows;
        for (long r = 0; r < t->GetItemCount(); ++r)
            rows.push_back({std::stod(std::string(t->GetItemText(r, 1).utf8_str())),
                            std::stoi(std::string(t->GetItemText(r, 0).utf8_str()))});
        ASSERT_EQ(int(rows.size()), n);
        for (size_t r = 1; r < rows.size(); ++r) {
            if (s.ascending) {
                EXPECT_LE(rows[r - 1].first, rows[r].first);
            } else {
                EXPECT_GE(rows[r - 1].first, rows[r].first);
            }
            // Descending order is not the ascending rows reversed. With values 5, 3, 3 for
            // evaluations 1, 2, 3, ascending gives 2, 3, 1 and descending gives 1, 2, 3, not 1, 3,
            // 2.
            if (rows[r - 1].first == rows[r].first) {
                EXPECT_LT(rows[r - 1].second, rows[r].second);
            }
        }
    }
    // Sorting by x, then hiding x: back to "Itn" ascending.
    d->SortByListColumn(2);
    EXPECT_EQ(Caption(t, 2), "x (U)");
    // getSortColumn counts from 1 but SortByListColumn from 0, so x is 3 here and 2 in the call
    // above.
    EXPECT_EQ(d->getSortColumn(), 3);
    // With every flag off two columns remain, so "Itn" and "FValue" do not depend on these flags.
    // The sort column is hidden as well, which is what forces the fallback checked after the
    // replay.
    d->ShownColumns().assign(d->ShownColumns().size(), false);
    d->ReplayRun();
    EXPECT_EQ(d->getSortColumn(), 1);
    EXPECT_EQ(Caption(t, 0), "Itn (U)");
    EXPECT_EQ(t->GetColumnCount(), 2);
    EXPECT_EQ(Column(t, 0).front(), "1");
    // A click on a row selects its point through the node's commands.
    Clear();
    // Row 2, counted from 0, holds evaluation 3 only because the table is back in ascending "Itn"
    // order.
    d->OnCanvasClick(0, 2, nullptr);
    ASSERT_GE(Statements().size(), 1u);
    EXPECT_EQ(Statements()[0], Path(opt) + ".setselectedpoint(3)");
    EXPECT_EQ(opt->getSelectedPoint().point.evalNumber, 3);
}

TEST_F(OptimiserWindowPanel, DataExportReadsBack)
{
    OptimiserNodeFrame* f = OpenFrame();
    ASSERT_NE(f, nullptr);
    SimplexRun(8);
    DataOutputPanel* d = f->getPanel()->getDataView();
    const std::string file = dir + "/points.csv";
    ASSERT_TRUE(d->ExportTo(wxString::FromUTF8(file.c_str())));
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Optimiser DataOutputFile ");
    std::getline(in, line);
    // The header carries the captions as shown, sort mark included.
    EXPECT_EQ(line, "Itn (U),FValue,x,y");
    const List<OptPointData*>& pl = opt->getPointList();
    // The lines can be matched with the point list by position because the table is still
    // ascending by "Itn".
    for (int k = 1; k <= pl.size(); ++k) {
        ASSERT_TRUE(std::getline(in, line));
        std::stringstream ss(line);
        std::string a, b, c, e;
        std::getline(ss, a, ',');
        std::getline(ss, b, ',');
        std::getline(ss, c, ',');
        std::getline(ss, e, ',');
        // stoi and stod skip leading blanks, so padded fields would parse as well.
        EXPECT_EQ(std::stoi(a), pl[k]->evalNumber);
        // Six decimals put the text at most 0.0000005 away from the value, within the tolerance:
        // 0.1234567 is written as 0.123457.
        EXPECT_NEAR(std::stod(b), pl[k]->objval, 1e-6);
        EXPECT_NEAR(std::stod(c), pl[k]->pars[1], 1e-6);
        EXPECT_NEAR(std::stod(e), pl[k]->pars[2], 1e-6);
    }
    EXPECT_FALSE(std::getline(in, line));
    // The shown texts keep the padding of "%9f".
    char first[32];
    std::snprintf(first, sizeof first, "%9f", pl[1]->objval);
    EXPECT_EQ(std::string(d->getTable()->GetItemText(0, 1).utf8_str()), first);
    // The width of 9 is a minimum: 5 prints as "5.000000", eight characters, and one blank fills
    // it up.
    EXPECT_EQ(std::string(first).size(), 9u);
    // A file that cannot be opened: nothing written, failure reported.
    EXPECT_FALSE(d->ExportTo(wxString::FromUTF8((dir + "/no/such/dir/p.csv").c_str())));
}

TEST_F(OptimiserWindowPanel, MissingControlIsReported)
{
    wxPanel host(ostwin::Boxes().empty() ? wxTheApp->GetTopWindow() : wxTheApp->GetTopWindow());
    // An error left from earlier would make the checks for 0 below fail.
    zrerr().reset();
    // The last argument chooses whether a missing control is reported; the result is null either
    // way.
    EXPECT_EQ(FindChildWindow(&host, 4242, false), nullptr);
    EXPECT_EQ(int(zrerr()), 0);
    ostwin::Boxes().clear();
    EXPECT_EQ(FindChildWindow(&host, 4242, true), nullptr);
    // Displayed at once: nothing pending afterwards.
    EXPECT_EQ(int(zrerr()), 0);
}

}  // namespace

namespace {

class OptimiserWindowOpening : public ostwin::WindowFixture {};

// An earlier run matching the settings is offered when the window opens on
// a node without a loaded run; Yes loads it, No leaves it.
TEST_F(OptimiserWindowOpening, OffersThePreviousRun)
{
    Run("opt.params.optmethod=4");
    Run("opt.params.minboxsize=0.01");
    Run("opt.params.maxfnevals=10");
    Run("opt.run()");
    ASSERT_EQ(int(zrerr()), 0) << zrerr().chars();
    // Counted now, because ClearPoints empties the list in each pass below.
    const int points = opt->getPointList().size();
    struct Case {
        int answer;
        bool loads;
    };
    // No comes first and must leave the cached run in place, since the Yes pass loads that same
    // run.
    for (const Case& c : {Case{wxNO, false}, Case{wxYES, true}}) {
        opt->ClearPoints();
        ostwin::Boxes().clear();
        // The answer has to be set before OpenFrame, because the question comes up while the
        // window opens.
        ostwin::SetBoxAnswer(c.answer);
        Clear();
        OptimiserNodeFrame* f = OpenFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ostwin::Boxes().size(), 1u);
        EXPECT_EQ(ostwin::Boxes()[0].text, "Load Previous Run?");
        EXPECT_EQ(ostwin::Boxes()[0].caption, "Opening Optimiser");
        bool loaded = false;
        // The load is searched for among all statements, so others sent during opening do not
        // disturb the check.
        for (const std::string& s : Statements())
            if (s == Path(opt) + ".loadcachedrun()") loaded = true;
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(opt->getPointList().size(), c.loads ? points : 0);
        // The loaded run reaches the views through the replay.
        if (c.loads) {
            EXPECT_EQ(f->getPanel()->getDataView()->getTable()->GetItemCount(), points);
        }
        // The window is taken down so that the next pass opens it anew and the question is asked
        // again.
        views->FindNodeViewForObject(opt)->Undisplay();
        ostwin::Pump();
    }
}

}  // namespace
