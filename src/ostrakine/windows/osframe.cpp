// The optimiser node's view and frame, the optimiser panel and the frame
// of a detached output view.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "ostrakine/osentry.h"
#include "ostrakine/windows/osoptions.h"
#include "ostrakine/windows/oswindows.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrblockeditor.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrnodeselector.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/project/zrclipboard.h"

void osRegisterEmbeddedResources(zrname__* module);  // generated from resources/ostrakine

namespace {

// The factory named in the class record below; the view starts without a node.
ZRObject* MakeOptimiserNodeView() { return new OptimiserNodeView(nullptr); }

// The chapter and bitmaps are there before the core matches the view record
// at the plug-in's registration.
const bool gResourcesRegistered = (osRegisterResources(), true);

// The view kind selects the set of pages in ArrangeOutputViews: 0 shows none, 1 leads with the
// line path, 3 with the tree.
struct MethodEntry {
    const char* name;
    int viewKind;
};
// The position in the table is the method number stored in optmethod, so entries must not be
// reordered, and a new one belongs at the end.
const MethodEntry kMethods[] = {
    {"Null", 0}, {"Local Quasi Newton", 1}, {"Global", 3}, {"Local Powell", 1}, {"Local Simplex", 1}};
const int kMethodCount = int(sizeof(kMethods) / sizeof(kMethods[0]));

// ZRString text is read as UTF-8, so names with other than ASCII letters show correctly.
wxString W(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }

}  // namespace

// Runs once however often it is called. The first call comes from the initialiser of
// gResourcesRegistered, while the static objects are being set up.
void osRegisterResources()
{
    static bool done = false;
    if (done) return;
    done = true;
    osRegisterEmbeddedResources(OstrakineHandle);
}

// A number outside the table gives an empty name here and view kind 0 below, so an unknown method
// shows no pages instead of reading past the table.
const char* osMethodName(int m) { return m >= 0 && m < kMethodCount ? kMethods[m].name : ""; }
int osMethodViewKind(int m) { return m >= 0 && m < kMethodCount ? kMethods[m].viewKind : 0; }

// Runs a member of the node as command text: for a node whose command name is "opt1", ".run()"
// becomes "opt1.run()". Without a command object or node nothing happens. There is no result to
// test; OnMenuCommand looks at zrerr afterwards.
void osExecuteOnNode(OptimiserNode* node, const std::string& member)
{
    ZRCommandBase* c = zrGetAppServices().commandObject;
    if (!c || !node) return;
    const std::string text = std::string(getCommandName(node).Chars()) + member;
    c->Execute(text.c_str());
}

// ---------------------------------------------------------------- view

zrClassInfo OptimiserNodeView::cinfo_OptimiserNodeView("OptimiserNodeView", &zrNodeView::cinfo_zrNodeView, nullptr,
                                                       MakeOptimiserNodeView);

// The frame points back to its view and must not outlive it with that link intact; Undisplay cuts
// the link and destroys the frame.
OptimiserNodeView::~OptimiserNodeView() { Undisplay(); }

// Null when there is no frame or when it is of another type.
OptimiserNodeFrame* OptimiserNodeView::getOptimiserFrame() const
{
    return dynamic_cast<OptimiserNodeFrame*>(getFrame());
}

void OptimiserNodeView::OnPublish()
{
    zrNodeView::OnPublish();
    // The frame's commands ("hide") are the view's own while a frame exists.
    if (OptimiserNodeFrame* f = getOptimiserFrame()) PublishVar("", static_cast<ZRObject&>(*f), nullptr, false, nullptr);
}

// Brings back the existing frame, even if hidden or minimised, and otherwise builds a new one. A
// view whose node is not an optimiser gets no frame and returns false.
bool OptimiserNodeView::Display()
{
    if (wxFrame* f = getFrame()) {
        f->Iconize(false);
        f->Show();
    } else {
        if (!dynamic_cast<OptimiserNode*>(getProjectNode())) return false;
        OptimiserNodeFrame* nf = new OptimiserNodeFrame(this, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        // The frame is set before setTitle, which needs a frame to put the title on.
        setFrame(nf);
        setTitle();
        nf->Show();
    }
    if (zrNodeFrame* nf = dynamic_cast<zrNodeFrame*>(getFrame())) nf->MustRaise(true);
    return true;
}

// Also succeeds when there is no frame, so it may be called again, as the destructor does after an
// earlier Undisplay.
bool OptimiserNodeView::Undisplay()
{
    if (wxFrame* f = getFrame()) {
        // Destroy deletes a frame later, when pending events are done. Until then the frame still
        // exists, so its link to the view is cut first: the view may be gone by that time.
        if (zrNodeFrame* nf = dynamic_cast<zrNodeFrame*>(f)) nf->setNodeView(nullptr);
        f->Hide();
        f->Destroy();
        setFrame(nullptr);
    }
    return true;
}

// ---------------------------------------------------------------- frame

wxBEGIN_EVENT_TABLE(OptimiserNodeFrame, zrNodeFrame)
    EVT_MENU(wxID_ANY, OptimiserNodeFrame::OnMenuCommand)
    EVT_CLOSE(OptimiserNodeFrame::OnCloseWindow)
wxEND_EVENT_TABLE()

OptimiserNodeFrame::OptimiserNodeFrame(zrNodeView* view, wxWindow* parent)
    : zrNodeFrame(view, parent, -1, "title", wxDefaultPosition, wxSize(800, 620),
                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR)
{
    mNode = dynamic_cast<OptimiserNode*>(getProjectNode());
    // After this return there is neither panel nor menu, which is why other methods test mNode and
    // mPanel.
    if (!mNode) {
        CodeError("OptimiserNodeFrame::OptimiserNodeFrame", "ostrakineGUI", 3713);
        return;
    }
    // The panel's constructor may ask to load an earlier run and replays the event log, so this
    // can take a while and show message boxes before the menus exist.
    mPanel = new OptimiserPanel(this, mNode);
    // The panel fills the frame; its layout's least size is the frame's
    // best one (the first opening takes it).
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(mPanel, 1, wxEXPAND);
    SetSizer(fill);
    wxMenu* source = new wxMenu;
    source->Append(OSID_SETSOURCENODE, "&Set source node");
    source->Append(OSID_VIEWSOURCENODE, "&View source node");
    wxMenu* opt = new wxMenu;
    opt->Append(OSID_RUN, "&Run");
    opt->Append(OSID_RESETCALC, "R&eset Calc.");
    opt->Append(OSID_PREVIOUSCALC, "&Previous Calc.");
    opt->Append(OSID_EDITSETTINGS, "&Edit Settings");
    opt->Append(OSID_EDITASTEXT, "Edit Settings as &text");
    wxMenu* help = new wxMenu;
    help->Append(OSID_ABOUT, "&About...");
    // The bar takes ownership of the menus appended to it and the frame that of the bar, so none
    // of them is deleted here.
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(source, "&Source node");
    bar->Append(opt, "&Optimiser");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
    wxToolBar* tools = CreateToolBar(wxTB_DEFAULT_STYLE, -1);
    tools->SetToolBitmapSize(wxSize(16, 16));
    struct Tool {
        int id;
        const char* bitmap;
        const char* tip;
    };
    // The buttons use the ids of the menu items. wxWidgets sends tool clicks as menu events, so
    // OnMenuCommand serves both.
    static const Tool kTools[] = {{OSID_SETSOURCENODE, "OSTK_SETSOURCENODE", "set source node"},
                                  {OSID_VIEWSOURCENODE, "OSTK_SHOWSOURCENODE", "view source node"},
                                  {OSID_EDITSETTINGS, "OSTK_OPTIMISERSETTINGS", "edit settings"},
                                  {OSID_EDITASTEXT, "OSTK_TEXTEDIT", "edit settings as text"},
                                  {OSID_RUN, "OSTK_RUN", "run optimisation"},
                                  {OSID_RESETCALC, "OSTK_RESET", "reset optimisation"},
                                  {OSID_PREVIOUSCALC, "OSTK_CACHE", "previous optimisation"}};
    const wxColour green(0, 255, 0);
    for (const Tool& t : kTools) zrAddTool(tools, t.id, t.bitmap, &green, t.tip, OstrakineHandle);
    // Tools added to the bar show up only after Realize.
    tools->Realize();
    // The first opening's size (the bars changed it), or the size the last
    // opening kept.
    SetSize(view && view->getFrameSize() != wxDefaultSize ? view->getFrameSize() : wxSize(800, 620));
}

// The command hides the frame without closing it; the view keeps it, and Display shows the same
// one again.
void OptimiserNodeFrame::OnPublish()
{
    zrPublishCommand(this, "hide", "hide this window", [](OptimiserNodeFrame* f, ZRCommandArgList&) -> ZRCommandElt {
        f->Show(false);
        return ZRCommandElt();
    });
}

void OptimiserNodeFrame::OnRefreshView()
{
    if (mPanel) mPanel->RefreshSettings();
}

// While running is not 0, a close that can be refused just hides the frame, so the panel and its
// listener live on during the run. A close that cannot be refused goes through to the base class.
void OptimiserNodeFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (running != 0 && event.CanVeto()) {
        Show(false);
        event.Veto();
        return;
    }
    zrNodeFrame::OnCloseWindow(event);
}

void OptimiserNodeFrame::OnMenuCommand(wxCommandEvent& event)
{
    // While the node runs, choosing a source node, starting, resetting and loading an earlier run
    // are ignored. Viewing the source node and editing the settings stay possible.
    const bool busy = mNode && mNode->IsRunning();
    switch (event.GetId()) {
    case OSID_SETSOURCENODE:
        if (!busy) OnSetSourceNode();
        break;
    case OSID_VIEWSOURCENODE:
        OnViewSourceNode();
        break;
    case OSID_RUN:
        if (!busy) osExecuteOnNode(mNode, ".run()");
        break;
    case OSID_RESETCALC:
        if (!busy) OnResetCalc();
        break;
    case OSID_PREVIOUSCALC:
        if (!busy && mNode) {
            CacheDialog* d = new CacheDialog(mPanel, mNode);
            // A result of 1 means that the dialog was accepted; with any other result no run is
            // loaded.
            if (d->DoExecute() == 1) osExecuteOnNode(mNode, ".loadcachedrun(" + std::to_string(d->getRunIndex()) + ")");
        }
        break;
    case OSID_EDITSETTINGS:
        if (mNode) {
            OptionsDialog* d = new OptionsDialog(mPanel, mNode);
            // The dialog is given the node itself; after it is accepted, the change is announced
            // so that others can follow it.
            if (d->DoExecute() == 1) RaisePropChanged(mNode->getEventNode());
        }
        break;
    case OSID_EDITASTEXT:
        if (mNode) zrGlobalBlockEditorFrame::EditBlock(mNode);
        break;
    case OSID_ABOUT:
        zrMessageBox("OSTRAKINE version 1.5.1", "About OSTRAKINE", wxOK | wxICON_INFORMATION, this);
        break;
    default:
        // The event table sends every menu id here, so ids not handled above have to be passed on.
        event.Skip();
        break;
    }
    // The commands above report failure through zrerr, so one check after the switch shows the
    // errors of all cases.
    if (int(zrerr()) != 0) zrerr().display(1);
}

void OptimiserNodeFrame::OnSetSourceNode()
{
    if (!mNode) return;
    zrProjectNode* parent = mNode->getParent();
    const ZRString answer =
        zrNodeSelector("select a node", parent, mNode->getParms().sourcenode, nullptr, 1, parent, this);
    // An empty answer means that no node was chosen, and the setting stays as it was.
    if (answer.Empty()) return;
    // The optimiser varies its source node's values: it cannot be its own.
    if (std::strcmp(answer.Chars(), mNode->getName().Chars()) == 0) {
        zrMessageBox(wxString::Format("\"%s\" is this optimiser: its source node is the node whose values it "
                                      "varies and whose results it reads.",
                                      wxString::FromUTF8(answer.Chars())),
                     "", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The setting is written directly, so the change has to be announced by hand.
    mNode->getParms().sourcenode = answer;
    RaisePropChanged(mNode->getEventNode());
}

// Each step that fails leaves its error in zrerr and returns quietly; OnMenuCommand displays it.
// The view is opened by calling the source node's own findorcreateview with no arguments.
void OptimiserNodeFrame::OnViewSourceNode()
{
    if (!mNode || mNode->getParms().sourcenode.Empty()) return;
    ZRCommandElt src = mNode->FindSourceNode();
    if (int(zrerr()) != 0) return;
    ZRCommandElt fn = src.getChildElt("findorcreateview", false);
    if (int(zrerr()) != 0) return;
    fn.ExecuteFn("");
}

void OptimiserNodeFrame::OnResetCalc()
{
    // The command runs only after OK, as it deletes the data of the current run.
    if (zrMessageBox("This will erase all data in the current run.\nDo you want to continue?", "",
                     wxOK | wxCANCEL | wxICON_QUESTION, this) == wxOK)
        osExecuteOnNode(mNode, ".deletecachedrun()");
}

// ---------------------------------------------------------------- panel

wxBEGIN_EVENT_TABLE(OptimiserPanel, DPanel)
    EVT_BUTTON(OSID_BTN_DETACH, OptimiserPanel::OnDetachView)
    EVT_BUTTON(OSID_BTN_BEST, OptimiserPanel::OnSelectBestPoint)
    EVT_BUTTON(OSID_BTN_INITIAL, OptimiserPanel::OnSetInitialPoint)
    EVT_SIZE(OptimiserPanel::OnSize)
wxEND_EVENT_TABLE()

void OptimiserPanel::EventListener::OnEvent(zrEvent& event, int)
{
    // A new run may have another method and other variables, so the pages are arranged and the
    // grid is filled anew. Deleted points empty the grid's values, and a new selection fills them.
    // Other events change nothing in the panel itself.
    switch (event.id) {
    case OPTEVT_RUNSTARTED:
        mPanel->ArrangeOutputViews();
        mPanel->FillPointGrid();
        break;
    case OPTEVT_POINTSDELETED:
        mPanel->FillPointGrid();
        break;
    case OPTEVT_SELECTIONCHANGED:
        mPanel->ShowSelectedPoint();
        break;
    default:
        break;
    }
}

OptimiserPanel::OptimiserPanel(wxWindow* parent, OptimiserNode* node)
    : DPanel(parent, "IDP_OPTIMISER", 1), mListener(this)
{
    // Points at the node's own run parameters, not at a copy, so later reads see the parameters of
    // the current run. FillPointGrid and ArrangeOutputViews depend on it, which is why it is set
    // first.
    mRunParms = &node->getRunParms();
    // Runs are offered before the views exist and before the panel listens; the events of a loaded
    // run reach the views through the replay of the log further down.
    if (node->RecoverLostCacheFiles()) {
        if (zrMessageBox("Recovered an Interrupted Run! Would you like to load it now?", "Opening Optimiser",
                         wxYES_NO | wxICON_QUESTION, this) == wxYES)
            osExecuteOnNode(node, ".loadcachedrun()");
    } else if (!node->IsRunning() && node->getEventLog().size() == 0 && node->FindMatchingCachedRun() > 0) {
        // Asked only if no run is going on, the log is empty and a stored run matches the
        // settings, so loading cannot replace points already there.
        if (zrMessageBox("Load Previous Run?", "Opening Optimiser", wxYES_NO | wxICON_QUESTION, this) == wxYES)
            osExecuteOnNode(node, ".loadcachedrun()");
    }
    // A search that found nothing leaves no error for the next display.
    if (int(zrerr()) != 0 && int(zrerr()) != 507) zrerr().display(1);
    mNode = node;
    for (int id : {OSID_LBL_SOURCE, OSID_LBL_METHOD, OSID_LBL_ANALYTIC, OSID_LBL_MAXEVALS, OSID_LBL_PRECISION,
                   OSID_LBL_OBJECTIVE, OSID_LBL_OBJVAL})
        FindChildWindow(this, id, true);
    mBox = dynamic_cast<wxStaticBox*>(FindChildWindow(this, OSID_BOX, true));
    mBest = dynamic_cast<wxButton*>(FindChildWindow(this, OSID_BTN_BEST, true));
    mInitial = dynamic_cast<wxButton*>(FindChildWindow(this, OSID_BTN_INITIAL, true));
    mDetach = dynamic_cast<wxButton*>(FindChildWindow(this, OSID_BTN_DETACH, true));

    // The grid stands where its placeholder does, in the box of the
    // selected point.
    wxWindow* place = FindChildWindow(this, OSID_PH_GRID, true);
    mGrid = new MkGrid(place ? place->GetParent() : this, 1, wxPoint(0, 0), wxSize(0, 0), 0, "grid");
    // Starts without rows; FillPointGrid adds them to suit the run.
    mGrid->CreateGrid(0, 3, wxGrid::wxGridSelectCells);
    PlaceAtPlaceholder(mGrid, this, OSID_PH_GRID, nullptr);
    mGrid->ApplyStandardLook();
    mGrid->SetRowLabelSize(1);
    const char* labels[] = {"Name", "Value", "Derivative"};
    for (int c = 0; c < 3; ++c) {
        mGrid->SetColSize(c, 65);
        mGrid->SetColLabelValue(c, labels[c]);
    }
    mGrid->FitColumnLabels();
    // Needs the grid and mRunParms but no view, so it can come before the notebook is made.
    FillPointGrid();

    mNotebook = new wxNotebook(this, -1, wxDefaultPosition, wxDefaultSize, 0);
    PlaceAtPlaceholder(mNotebook, this, OSID_PH_NOTEBOOK, nullptr);
    // The four views are children of the notebook but not yet pages. They are made once and kept;
    // ArrangeOutputViews decides which of them become pages.
    mTreeView = new TreeOutputPanel(mNotebook, this);
    mLineView = new LinePathOutputPanel(mNotebook, this);
    mCubeView = new HyperCubeOutputPanel(mNotebook, this);
    mDataView = new DataOutputPanel(mNotebook, this);
    for (OutputPanel* v : {static_cast<OutputPanel*>(mTreeView), static_cast<OutputPanel*>(mLineView),
                           static_cast<OutputPanel*>(mCubeView), static_cast<OutputPanel*>(mDataView)})
        v->SetActive(false);

    // Listening starts once the grid and views exist, as the handlers use them without testing for
    // null.
    mListener.ListenTo(mNode->getRunEventSource(), 0, 0);
    // No method has the kind -1, so the first ArrangeOutputViews does its work even for kind 0.
    mViewKind = -1;
    // (its layout: the first size holds every label and tab)
    RefreshSettings();
    // The pages are cleared and rebuilt before the log is replayed, so that each logged event
    // enters them once.
    for (size_t p = 0; p < mNotebook->GetPageCount(); ++p)
        if (OutputPanel* v = dynamic_cast<OutputPanel*>(mNotebook->GetPage(p))) {
            v->OnRunStart();
            v->Rebuild();
        }
    const List<EventDataElt>& log = mNode->getEventLog();
    const int n = log.size();
    if (n > 0) {
        // The log is replayed in its original order, since the views build their pictures event by
        // event. Progress runs from 1/n to 1: with four events 0.25, 0.5, 0.75 and 1.
        RunSignal signal(true);
        for (int i = 1; i <= n; ++i) {
            signal.Progress(double(i) / n);
            for (size_t p = 0; p < mNotebook->GetPageCount(); ++p)
                if (OutputPanel* v = dynamic_cast<OutputPanel*>(mNotebook->GetPage(p)))
                    v->OnRunEvent(log[i].code, log[i].data);
        }
    }
    // The selected point of a run loaded before the panel listened (the
    // offer above, or a run made while no window was open) is shown as the
    // node's selection event shows it.
    const OptPointData& selected = mNode->getSelectedPoint().point;
    // A point without parameters means that nothing is selected, and the grid's values stay empty.
    if (selected.pars.size() > 0) {
        ShowSelectedPoint();
        for (size_t p = 0; p < mNotebook->GetPageCount(); ++p)
            if (OutputPanel* v = dynamic_cast<OutputPanel*>(mNotebook->GetPage(p))) v->OnSelectedPoint(selected);
    }
}

// Ends the listening first, so that no event of the node reaches a panel being destroyed.
OptimiserPanel::~OptimiserPanel() { mListener.RemoveAllSources(); }

// Null if the panel has no such label or the control is of another type; callers test for it. The
// search function takes a window that is not const, hence the cast.
wxStaticText* OptimiserPanel::Label(int id) const
{
    return dynamic_cast<wxStaticText*>(FindChildWindow(const_cast<OptimiserPanel*>(this), id, false));
}

// The labels show the node's settings, while the pages and the grid follow the parameters of the
// run. After an edit the two can differ, for instance when the settings name another method than
// the run used.
void OptimiserPanel::RefreshSettings()
{
    TransferDataToWindow();
    const OptimiserParms& p = mNode->getParms();
    auto set = [this](int id, const wxString& text) {
        if (wxStaticText* l = Label(id)) l->SetLabel(text);
    };
    set(OSID_LBL_SOURCE, W(p.sourcenode));
    set(OSID_LBL_METHOD, osMethodName(p.optmethod));
    // Method 0 is the null method, to which derivatives, evaluation limit and precision do not
    // apply.
    if (p.optmethod != 0) {
        set(OSID_LBL_ANALYTIC, p.analyticderivs ? "yes" : "no");
        set(OSID_LBL_MAXEVALS, wxString::Format("%d", int(p.maxfnevals)));
        set(OSID_LBL_PRECISION, wxString::Format("%g", p.precision));
    } else {
        for (int id : {OSID_LBL_ANALYTIC, OSID_LBL_MAXEVALS, OSID_LBL_PRECISION}) set(id, "N/A");
    }
    ArrangeOutputViews();
    LayoutControls();
}

// The view is made active before it becomes a page, so that it is ready when the notebook shows
// it.
void OptimiserPanel::AddOutputPage(OutputPanel* view, const char* title, bool select)
{
    if (!view) return;
    view->SetActive(true);
    mNotebook->AddPage(view, title, select);
}

// Takes the method from the run parameters and exchanges the pages only when the view kind
// changes. Going from method 1 to method 3, both of kind 1, leaves the pages as they are, along
// with views the user has detached.
void OptimiserPanel::ArrangeOutputViews()
{
    const int method = mRunParms->optmethod;
    const int kind = osMethodViewKind(method);
    if (kind == mViewKind) return;
    mViewKind = kind;
    OutputPanel* all[] = {mTreeView, mLineView, mCubeView, mDataView};
    // Closing a detached view's frame runs PanelFrame::OnCloseWindow, which hands the view back to
    // the notebook as a page. This must come before the pages are removed, or the view would be
    // left over as an extra page.
    for (OutputPanel* v : all)
        if (v && v->GetParent() != mNotebook)
            if (wxFrame* f = dynamic_cast<wxFrame*>(v->GetParent())) f->Close(false);
    while (mNotebook->GetPageCount() > 0) mNotebook->RemovePage(0);
    // RemovePage does not delete the views. They are switched off here, and AddOutputPage switches
    // on those that are shown again.
    for (OutputPanel* v : all) v->SetActive(false);
    if (method != 0) {
        if (kind == 1) {
            AddOutputPage(mLineView, "linepath view", true);
            AddOutputPage(mCubeView, "hypercube view", false);
            AddOutputPage(mDataView, "data view", false);
        } else if (kind == 2) {
            AddOutputPage(mCubeView, "hypercube view", true);
            AddOutputPage(mDataView, "data view", false);
        } else if (kind == 3) {
            AddOutputPage(mTreeView, "tree view", true);
            AddOutputPage(mCubeView, "hypercube view", false);
            AddOutputPage(mDataView, "data view", false);
        }
    }
    // Detaching needs two pages, so that one remains in the notebook.
    if (mDetach) mDetach->Enable(mNotebook->GetPageCount() >= 2);
    // Every page's tab shows.
    zrFitNotebookTabs(mNotebook);
}

// Lays out the rows in a fixed order, first the chosen subobjectives and then the variables, with
// the value columns empty. ShowSelectedPoint relies on this order: with 2 subobjectives and 3
// variables, rows 0 and 1 hold the former and rows 2 to 4 the latter.
void OptimiserPanel::FillPointGrid()
{
    if (wxStaticText* l = Label(OSID_LBL_OBJECTIVE)) l->SetLabel(W(ObjectiveCallString(*mRunParms)));
    if (wxStaticText* l = Label(OSID_LBL_OBJVAL)) l->SetLabel("");
    if (mGrid->GetNumberRows() > 0) mGrid->DeleteRows(0, mGrid->GetNumberRows());
    auto addRow = [this](const ZRString& name) {
        mGrid->AppendRows(1);
        const int r = mGrid->GetNumberRows() - 1;
        mGrid->SetCellValue(r, 0, W(name));
        for (int c = 0; c < 3; ++c) mGrid->SetReadOnly(r, c, true);
    };
    // The list may be null, in which case the grid starts with the variables.
    if (const List<ZRString>* names = ChosenSubobjNames(*mRunParms))
        for (int k = 1; k <= names->size(); ++k) addRow((*names)[k]);
    for (int k = 1; k <= mRunParms->indepvarlist.size(); ++k) addRow(mRunParms->indepvarlist[k].name);
    LayoutControls();
}

// Writes values into the rows made by FillPointGrid, without adding any. Both loops stop at the
// last row, so a point with more values than the grid has rows does no harm.
void OptimiserPanel::ShowSelectedPoint()
{
    const OptPointData& p = mNode->getSelectedPoint().point;
    if (wxStaticText* l = Label(OSID_LBL_OBJVAL)) l->SetLabel(wxString::Format("%12.9g", p.objval));
    const int m = p.subobjvals.size();
    const int rows = mGrid->GetNumberRows();
    // Subobjective values are complex numbers; the grid shows their real part. Lists count from 1
    // and rows from 0, hence i + 1.
    for (int i = 0; i < m && i < rows; ++i)
        mGrid->SetCellValue(i, 1, wxString::Format("%9.5g", p.subobjvals[i + 1].real()));
    // Derivatives are shown only if there is one for every parameter; otherwise the cells are
    // cleared, so that none remain from the point shown before.
    const bool derivs = p.derivs.size() >= p.pars.size() && p.derivs.size() > 0;
    for (int j = 0; j < p.pars.size() && m + j < rows; ++j) {
        // The variables follow the m subobjectives: with m = 2 the first variable stands in row 2.
        mGrid->SetCellValue(m + j, 1, wxString::Format("%9.5g", p.pars[j + 1]));
        mGrid->SetCellValue(m + j, 2, derivs ? wxString::Format("%9.5g", p.derivs[j + 1]) : wxString());
    }
    LayoutControls();
}

// The panel's layout (its resource's sizers) places the settings, the
// selected point with its grid (at least 20 pixels high) and buttons, and
// the notebook with the detach button; labels whose text changed take the
// width they need.
void OptimiserPanel::LayoutControls()
{
    if (wxSizer* sizer = GetSizer()) {
        const wxSize least = sizer->CalcMin();
        SetMinSize(least);
        // The window caches its best size, which would otherwise still be that of the old labels.
        InvalidateBestSize();
        // A window already on the screen grows to what its labels need.
        wxWindow* top = wxGetTopLevelParent(this);
        // Only a shown window that holds the panel directly is resized, and it grows but does not
        // shrink: a client area of 700 by 500 with a least size of 760 by 480 becomes 760 by 500.
        if (top && top->IsShown() && GetParent() == top) {
            const wxSize c = top->GetClientSize();
            if (c.x < least.x || c.y < least.y) {
                top->SetClientSize(wxSize(std::max(c.x, least.x), std::max(c.y, least.y)));
                zrKeepOnScreen(top);
            }
        }
    }
    Layout();
}

void OptimiserPanel::OnSize(wxSizeEvent& event)
{
    Layout();
    // Passed on so that other handlers of the size event also get it.
    event.Skip();
}

void OptimiserPanel::OnSelectBestPoint(wxCommandEvent&)
{
    osExecuteOnNode(mNode, ".setselectedpointtobest()");
    // The selection may change during a run, but the work node is left alone until the run is
    // over.
    if (!mNode->IsRunning()) osExecuteOnNode(mNode, ".updateworknode()");
}

// Refused during a run and confirmed by the user, as it overwrites the initial values in the
// settings.
void OptimiserPanel::OnSetInitialPoint(wxCommandEvent&)
{
    if (mNode->IsRunning()) return;
    if (zrMessageBox("Update initial conditions settings to current selection?", "", wxOK | wxCANCEL | wxICON_QUESTION,
                     this) == wxOK)
        osExecuteOnNode(mNode, ".setinitialpoint()");
}

// Moves the selected page into a frame of its own. The view object stays the same, so what it has
// drawn is kept; closing the frame brings it back.
void OptimiserPanel::OnDetachView(wxCommandEvent&)
{
    if (mNotebook->GetPageCount() < 2) return;
    const int sel = mNotebook->GetSelection();
    if (sel < 0) return;
    OutputPanel* view = dynamic_cast<OutputPanel*>(mNotebook->GetPage(size_t(sel)));
    // Read before the page is removed. It becomes the frame's title, from which
    // PanelFrame::OnCloseWindow gives the page its name again.
    const wxString title = mNotebook->GetPageText(size_t(sel));
    // Takes the page out without deleting its window, which can then be given to another parent.
    mNotebook->RemovePage(size_t(sel));
    mNotebook->SetSelection(0);
    if (!view) return;
    PanelFrame* f = new PanelFrame(this, view, title, wxPoint(50, 50), mNotebook->GetSize());
    // Hidden while it changes parents, so that it does not flicker in the wrong place.
    view->Hide();
    view->Reparent(f);
    view->Show();
    f->Show();
    // The view is laid out in its frame at once: its size there comes
    // otherwise only with the window manager's placement of the frame,
    // which on a busy desktop comes late, and until then the view's panes
    // showed at no size, their controls cut.
    f->Layout();
    view->Layout();
    if (mNotebook->GetPageCount() < 2 && mDetach) mDetach->Enable(false);
}

wxBEGIN_EVENT_TABLE(PanelFrame, wxFrame)
    EVT_CLOSE(PanelFrame::OnCloseWindow)
wxEND_EVENT_TABLE()

PanelFrame::PanelFrame(OptimiserPanel* owner, OutputPanel* view, const wxString& title, const wxPoint& pos,
                       const wxSize& size)
    : wxFrame(owner, -1, title, pos, size, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR),
      mOwner(owner),
      mView(view)
{}

// Returns the view to the notebook as the last and selected page, whatever its place was before.
// ArrangeOutputViews also uses this path, by closing the frame.
void PanelFrame::OnCloseWindow(wxCloseEvent& event)
{
    wxNotebook* nb = mOwner->getNotebook();
    mView->Hide();
    // Must happen before the frame goes, as a window destroys its children with it. The notebook
    // also expects its pages to be its own children, so this precedes AddPage.
    mView->Reparent(nb);
    nb->AddPage(mView, GetTitle(), true);
    mView->Show();
    Hide();
    if (nb->GetPageCount() > 1 && mOwner->getDetachButton()) mOwner->getDetachButton()->Enable(true);
    // Lets the default handling destroy the frame, which by now no longer holds the view.
    event.Skip();
}
