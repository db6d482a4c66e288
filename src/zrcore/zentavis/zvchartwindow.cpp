/*
 * Puts a chart into a window of its own, with a tool bar above the canvas. A choice in the
 * drop-down goes through zvChartTBar::SelectTool, which changes the button, captions and visible
 * fields and hands the tool's command to the window's DoCommand. Results come back through
 * zvChart::SetReadouts, which passes them to the chart part and to the bar. The zvQuickPlot
 * functions build such a window from two plain arrays.
 */
#include "zrcore/zentavis/zvchartwindow.h"

#include <vector>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/zventavis.h"

namespace {

struct DropTool {
    int id;
    const char* picture;
    const char* tip;        // in the drop-down
    const char* buttonTip;  // of the button afterwards
    const char* caption1;
    const char* caption2;
    int command;
};

// The rows appear in the popup in this order. The commands do not follow it (11042 comes before
// 11041 and 11040), so they cannot be worked out from a row's index.
const DropTool kDropTools[5] = {
    {ZV_TB_POINTER, "IDB_ZV_pointer", "select dataset", "select dataset", "", "", 11038},
    {ZV_TB_ZOOM, "IDB_ZV_zoom", "zoom in on dataset", "zoom on dataset", "", "", 11039},
    {ZV_TB_CROSSHAIR, "IDB_ZV_crosshair", "measure position", "cross-hair cursor", "X ", "Y ", 11042},
    {ZV_TB_DISTANCE, "IDB_ZV_distance", "measure distance", "measure distance", "deltaX ", "deltaY ", 11041},
    {ZV_TB_PEAK, "IDB_ZV_peak", "measure peak width and height", "measure peak width & height", "xPeak ", "yPeak ",
     11040},
};

// The pictures are the core library's, whichever program shows the chart.
wxBitmap ChartToolBitmap(const char* name)
{
    wxBitmap b = zrGetMaskedBitmap(name, zrCoreModule());
    // A picture that cannot be loaded is replaced by a blank one of the bar's 16 by 16 tool size,
    // so the tool can still be added.
    return b.IsOk() ? b : wxBitmap(16, 16);
}

// A read-out at least `width` pixels wide and wide enough for the longest
// number a tool writes ("%.7g" with a sign and a two-digit exponent).
wxTextCtrl* ChartReadOnlyText(wxToolBar* bar, int id, int width)
{
    auto* t = new wxTextCtrl(bar, id, "", wxDefaultPosition, wxSize(width, 20), wxTE_READONLY);
    t->SetBackgroundColour(wxColour(224, 224, 224));
    // Narrow fields such as the 24 pixel dataset index keep their width, as they never show a
    // measured number.
    if (width > 30) {
        const int need = t->GetTextExtent("-8.888888e-88").x + t->GetSizeFromTextSize(0).x;
        if (need > width) t->SetSize(need, -1);
    }
    return t;
}

// The popup of the tool drop-down: a one-column tool bar whose clicks go to
// the chart's tool bar.
class ChartToolsPopup : public wxPopupTransientWindow {
public:
    ChartToolsPopup(zvChartTBar* owner) : wxPopupTransientWindow(owner), bar(owner)
    {
        tools = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_VERTICAL | wxTB_FLAT | wxNO_BORDER);
        tools->SetToolBitmapSize(wxSize(16, 16));
        for (const DropTool& t : kDropTools) tools->AddTool(t.id, "", ChartToolBitmap(t.picture), t.tip);
        tools->Realize();
        tools->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
            // The id and the bar are copied to locals first, so that nothing after Dismiss reads
            // the event or a member of the popup.
            const int id = e.GetId();
            zvChartTBar* b = bar;
            Dismiss();
            b->SelectTool(id);
        });
        // A popup lays out no child: the tool bar is given its size, else it
        // stays a few pixels wide and the popup shows an empty strip.
        const wxSize best = tools->GetBestSize();
        tools->SetSize(best);
        SetClientSize(best);
    }
    void OnDismiss() override
    {
        // Only the bar's current popup is forgotten. If the bar has already let go of this one or
        // opened another, its pointer stays as it is.
        if (bar && bar->dropDown == this) bar->dropDown = nullptr;
        Destroy();
    }
    zvChartTBar* bar;
    wxToolBar* tools;
};

}  // namespace

// ------------------------------------------------------------ toolbar

zvChartTBar::zvChartTBar(zvChart* w)
    : wxToolBar(w, wxID_ANY, wxPoint(0, 0), wxSize(100, 30), wxTB_HORIZONTAL | wxNO_BORDER), window(w)
{
    SetToolBitmapSize(wxSize(16, 16));
    AddTool(ZV_TB_TOOL, "", ChartToolBitmap("IDB_ZV_pointer"), "select dataset", wxITEM_DROPDOWN);
    AddSeparator();
    // The two arrow tools have no handler bound in this class. Their clicks are command events,
    // which wxWidgets passes on to the parent window.
    AddTool(11043, "", ChartToolBitmap("IDB_ZV_leftarrow"), "select prev dataset");
    datasetIndex = ChartReadOnlyText(this, ZV_TB_DATASET, 24);
    datasetIndex->SetToolTip("selected dataset index");
    AddControl(datasetIndex);
    AddTool(11044, "", ChartToolBitmap("IDB_ZV_rightarrow"), "select next dataset");
    AddSeparator();
    label1 = new wxStaticText(this, ZV_TB_LABEL1, "", wxDefaultPosition, wxSize(10, 20));
    AddControl(label1);
    readout1 = ChartReadOnlyText(this, ZV_TB_READOUT1, 64);
    AddControl(readout1);
    AddSeparator();
    label2 = new wxStaticText(this, ZV_TB_LABEL2, "", wxDefaultPosition, wxSize(10, 20));
    AddControl(label2);
    readout2 = ChartReadOnlyText(this, ZV_TB_READOUT2, 64);
    AddControl(readout2);
    AddSeparator();
    // The order has to match zvPeakLevel, because the index of the chosen entry is stored as
    // peakWidthChoice.
    const wxString widths[3] = {"w(1/2)", "w(1/e)", "w(1/e2)"};
    widthChoice = new wxChoice(this, ZV_TB_WIDTH, wxDefaultPosition, wxSize(60, 20), 3, widths);
    // at least 60 pixels, and room for its longest entry beside the arrow
    if (widthChoice->GetBestSize().x > 60) widthChoice->SetSize(widthChoice->GetBestSize().x, -1);
    widthChoice->SetSelection(0);
    widthChoice->SetBackgroundColour(wxColour(224, 224, 224));
    widthChoice->SetToolTip("measure peak full width at a) half peak, b) peak/e, c) peak/e^2");
    AddControl(widthChoice);
    readout3 = ChartReadOnlyText(this, ZV_TB_READOUT3, 64);
    AddControl(readout3);
    Realize();
    // The width choice and the third read-out belong to the peak tool, so they stay hidden until
    // SelectTool shows them.
    widthChoice->Hide();
    readout3->Hide();

    Bind(wxEVT_TOOL_DROPDOWN, &zvChartTBar::OnToolsDropDown, this, ZV_TB_TOOL);
    Bind(wxEVT_TOOL, &zvChartTBar::OnClickTool, this, ZV_TB_TOOL);
    Bind(wxEVT_TOOL, &zvChartTBar::OnSelectTools, this, 11052, 11058);
    Bind(wxEVT_CHOICE, &zvChartTBar::OnWidthChoice, this, ZV_TB_WIDTH);
}

void zvChartTBar::OnToolsDropDown(wxCommandEvent&) { ShowToolsDropDown(); }

// A popup that is still open is kept and no second one is made. The new one is placed in screen
// coordinates under the bar's left end.
void zvChartTBar::ShowToolsDropDown()
{
    if (dropDown) return;
    auto* p = new ChartToolsPopup(this);
    dropDown = p;
    const wxPoint at = ClientToScreen(wxPoint(0, GetSize().y));
    p->Position(at, wxSize(0, 0));
    p->Popup();
}

void zvChartTBar::OnSelectTools(wxCommandEvent& e) { SelectTool(e.GetId()); }

// Makes t the tool of the button and starts it. An id that is not in kDropTools starts nothing,
// but still hides the peak fields and clears the read-outs.
void zvChartTBar::SelectTool(int t)
{
    if (dropDown) {
        wxPopupTransientWindow* d = dropDown;
        // Cleared before Dismiss, so that the bar no longer refers to the popup while it closes.
        dropDown = nullptr;
        d->Dismiss();
    }
    const bool peak = t == ZV_TB_PEAK;
    widthChoice->Show(peak);
    readout3->Show(peak);
    for (const DropTool& k : kDropTools) {
        if (k.id != t) continue;
        SetToolNormalBitmap(ZV_TB_TOOL, ChartToolBitmap(k.picture));
        SetToolShortHelp(ZV_TB_TOOL, k.buttonTip);
        SetToolLongHelp(ZV_TB_TOOL, "");
        label1->SetLabel(k.caption1);
        label2->SetLabel(k.caption2);
        currentCommand = k.command;
        window->DoCommand(k.command);
    }
    // Comes after DoCommand, so the new tool starts with empty fields whatever the command wrote
    // there.
    SetReadouts("", "", "");
    // wxToolBar has to be realized again after its tools change, and here the picture, the
    // captions and the visible controls may all have changed.
    Realize();
}

void zvChartTBar::OnClickTool(wxCommandEvent&)
{
    // the button runs the tool it shows again (a fresh tool)
    window->DoCommand(currentCommand);
}

void zvChartTBar::OnWidthChoice(wxCommandEvent& e)
{
    // No selection (-1) counts as 0, the half height. The choice is stored before the command
    // runs, as PeakUITool reads it for its next measurement.
    window->peakWidthChoice = e.GetSelection() < 0 ? 0 : e.GetSelection();
    window->DoCommand(currentCommand);
}

// ChangeValue sets the text without sending a text event, which SetValue would do.
void zvChartTBar::SetReadouts(const std::string& a, const std::string& b, const std::string& c)
{
    readout1->ChangeValue(wxString::FromUTF8(a.c_str()));
    readout2->ChangeValue(wxString::FromUTF8(b.c_str()));
    readout3->ChangeValue(wxString::FromUTF8(c.c_str()));
}

// A dataset number of 0 or less leaves the field blank.
void zvChartTBar::ShowDataset(int d) { datasetIndex->ChangeValue(d > 0 ? wxString::Format("%d", d) : wxString()); }

// ------------------------------------------------------------ window

zvChart::zvChart(wxWindow* parent, const char* title, int first, int last, int width, int height)
    : zvFrame(parent, title, width, height, false), zvChartW(first, last)
{
    // When the frame did not open, no bar is made and nothing is inserted. The methods below
    // therefore test toolbar and GetCanvas() before they use them.
    if (!IsOpened()) return;
    toolbar = new zvChartTBar(this);
    errorParent = this;
    Insert(static_cast<zvChartW*>(this), false, 0);
    Bind(wxEVT_SIZE, &zvChart::OnSize, this);
    const wxSize s = GetSize();
    // A width or height of 0 or less keeps the frame's present size. The size event is then sent
    // explicitly, so that OnSize lays out the bar and the canvas even if the size did not change.
    SetSize(width > 0 ? width : s.x, height > 0 ? height : s.y);
    SendSizeEvent();
}

zvChart::~zvChart()
{
    // the widget part goes first: the canvas must forget it (and its tool)
    if (zvCanvas* c = GetCanvas()) {
        // The tool is taken off while the chart is still whole, because the chart tools hold a
        // plain pointer to it.
        c->setUiTool(nullptr);
        Remove(static_cast<zvChartW*>(this));
    }
}

void zvChart::Plot(bool refresh)
{
    zvChartW::Plot();
    if (refresh) Refresh(true);
}

void zvChart::OnSize(wxSizeEvent& e)
{
    const wxSize s = GetClientSize();
    if (toolbar) toolbar->SetSize(0, 0, s.x, 30);
    // The canvas gets what the 30 pixel bar leaves, but at least one pixel: a client height of 400
    // gives 370, and a height of 20 gives 1.
    if (GetCanvas()) GetCanvas()->SetSize(0, 30, s.x, s.y - 30 > 1 ? s.y - 30 : 1, wxSIZE_AUTO);
    e.Skip(false);
}

void zvChart::SelectDataset(int d)
{
    if (toolbar) toolbar->ShowDataset(d);
    zvChartW::SelectDataset(d);
}

void zvChart::SetReadouts(const std::string& a, const std::string& b, const std::string& c)
{
    zvChartW::SetReadouts(a, b, c);
    if (toolbar) toolbar->SetReadouts(a, b, c);
}

void zvQuickPlot(int first, int last, const float* x, const float* y, const char* title, const char* xTitle,
                 const char* yTitle)
{
    // Without an application object the chart gets no parent.
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* c = new zvChart(parent, title, first, last, -1, -1);
    c->SetXData(x, xTitle, 0);
    c->SetYData(y, yTitle, 0);
    c->Plot(false);
}

// Narrows the values to float and leaves the plotting to the float version. An empty range, or one
// where last - first reaches 2^28, is dropped without a window.
void zvQuickPlot(int first, int last, const double* x, const double* y, const char* title, const char* xTitle,
                 const char* yTitle)
{
    if (last < first || long(last) - first >= (1L << 28)) return;
    std::vector<float> fx(size_t(last - first + 1)), fy(fx.size());
    for (int i = first; i <= last; ++i) {
        fx[size_t(i - first)] = float(x[i]);
        fy[size_t(i - first)] = float(y[i]);
    }
    // The shift by first lets the float version index the vectors from first to last, as it does
    // the caller's arrays. Both vectors end with this function, so the chart must not need them
    // afterwards.
    zvQuickPlot(first, last, fx.data() - first, fy.data() - first, title, xTitle, yTitle);
}
