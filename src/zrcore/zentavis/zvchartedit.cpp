/*
 * Lets the user edit a line chart in two dialogs and keeps style records on disk between runs. The
 * chart dialog shows the chart through SetData and writes it back through GetData; pageStart
 * decides which datasets its four rows stand for, so both depend on it. Its edit buttons open the
 * axis dialog, which works on copies of one record and stores them after OK. Separately,
 * zvChartApp loads records in Initialise, hands them to charts in Register and saves them when
 * destroyed, so Initialise comes first.
 */
#include "zrcore/zentavis/zvchartedit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrappconfig.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvutil.h"

namespace {

// Null when no window has the name or it is of another class than T, so callers test the result.
template <class T>
T* EdChartFind(wxWindow* dialog, const char* name)
{
    return wxDynamicCast(dialog->FindWindow(name), T);
}

void EdChartEnable(wxWindow* dialog, const char* name, bool on)
{
    if (wxWindow* w = dialog->FindWindow(name)) w->Enable(on);
}

}  // namespace

zvEdChart::zvEdChart(wxWindow* parent, zvChartW* c) : DDialog(parent, "IDD_ZVEDCHART", 1), chart(c) {}

void zvEdChart::SetupWindow()
{
    // The placeholder gives its place to a multi-line field. Without a placeholder notesText stays
    // null, and SetData and GetData then pass over the notes.
    if (wxWindow* old = FindWindow("IDC_CHNOTES")) {
        const wxPoint pos = old->GetPosition();
        const wxSize size = old->GetSize();
        wxSizer* sizer = old->GetContainingSizer();
        notesText = new wxTextCtrl(old->GetParent(), wxID_ANY, "", pos, size, wxTE_MULTILINE, wxDefaultValidator,
                                   "IDC_CHNOTESW");
        // The new field takes the slot before the old one is destroyed: a destroyed window drops
        // out of its sizer, and the slot would go with it.
        if (sizer) sizer->Replace(old, notesText);
        old->Destroy();
    }
    DDialog::SetupWindow();
}

void zvEdChart::SetData()
{
    DDialog::SetData();
    if (!chart->hasYData) return;
    if (auto* t = EdChartFind<wxStaticText>(this, "IDC_CHFILE")) t->SetLabel("");
    if (auto* t = EdChartFind<wxTextCtrl>(this, "IDC_CHTITLE")) t->ChangeValue(wxString::FromUTF8(chart->GetGraphTitle()));
    if (notesText) {
        notesText->Clear();
        notesText->ChangeValue(wxString::FromUTF8(chart->GetNotes()));
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string name = "IDC_X" + std::to_string(k) + "NAME", button = "IDC_EDX" + std::to_string(k);
        const bool present = k <= chart->nXColumns;
        if (auto* t = EdChartFind<wxStaticText>(this, name.c_str()))
            t->SetLabel(present ? wxString::FromUTF8(chart->Axis(k, true)->name) : wxString());
        EdChartEnable(this, name.c_str(), present);
        EdChartEnable(this, button.c_str(), present);
    }
    // The chart counts x columns from 1, the radio box from 0.
    if (auto* r = EdChartFind<wxRadioBox>(this, "IDC_XCHOICE")) r->SetSelection(std::clamp(chart->currentX, 1, 2) - 1);
    if (auto* c = EdChartFind<wxCheckBox>(this, "IDC_ONEYSCALE")) c->SetValue(chart->oneYScale != 0);
    EdChartEnable(this, "IDC_PREVIOUS", pageStart > 1);
    EdChartEnable(this, "IDC_NEXT", pageStart + 3 < chart->nDatasets);
    for (int j = 1; j <= 4; ++j) {
        const int k = pageStart + j - 1;
        const std::string box = "IDC_ENY" + std::to_string(j), button = "IDC_EDY" + std::to_string(j);
        auto* c = EdChartFind<wxCheckBox>(this, box.c_str());
        const bool present = k <= chart->nDatasets;
        if (c && present) {
            zvChartAxis* r = chart->Axis(k, false);
            // 0 names no dataset, so the dataset is given its own scale; showing the page is
            // enough to change the record.
            if (r->matchScale == 0) r->matchScale = k;
            char label[64];
            std::snprintf(label, sizeof label, "Y%d: %s", k, r->name);
            c->SetLabel(wxString::FromUTF8(label));
            c->SetValue(r->include != 0);
        }
        EdChartEnable(this, box.c_str(), present);
        EdChartEnable(this, button.c_str(), present);
    }
}

void zvEdChart::GetData()
{
    // SetData filled nothing in this case, so reading the controls back would overwrite the
    // chart's title and notes.
    if (!chart->hasYData) return;
    DDialog::GetData();
    if (auto* t = EdChartFind<wxTextCtrl>(this, "IDC_CHTITLE")) chart->SetGraphTitle(t->GetValue().utf8_str());
    if (notesText) chart->SetNotes(notesText->GetValue().utf8_str());
    if (auto* r = EdChartFind<wxRadioBox>(this, "IDC_XCHOICE")) chart->currentX = r->GetSelection() + 1;
    if (auto* c = EdChartFind<wxCheckBox>(this, "IDC_ONEYSCALE")) chart->oneYScale = c->GetValue() ? 1 : 0;
    for (int j = 1; j <= 4; ++j) {
        const int k = pageStart + j - 1;
        if (k > chart->nDatasets) continue;
        const std::string box = "IDC_ENY" + std::to_string(j);
        if (auto* c = EdChartFind<wxCheckBox>(this, box.c_str())) chart->Axis(k, false)->include = c->GetValue();
    }
}

int zvEdChart::CmEdAxis(zvChartAxis* record, int number) { return zvChartAxisDialog(this, chart, record, number); }

void zvEdChart::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_EDX1" || name == "IDC_EDX2") {
        CmEdAxis(chart->Axis(name == "IDC_EDX1" ? 1 : 2, true), 0);
    } else if (name.StartsWith("IDC_EDY") && name.length() == 8 && name[7] >= '1' && name[7] <= '4') {
        // The length test leaves a single digit: on a page starting at 4, button 3 gives 4 + 2 =
        // dataset 6.
        const int k = pageStart + int(name[7] - '1');
        if (k <= chart->nDatasets) CmEdAxis(chart->Axis(k, false), k);
    } else if (name == "IDC_PREVIOUS") {
        // The ticks are saved before pageStart moves: GetData works out the dataset from it and
        // would otherwise put them in another page's records.
        GetData();
        pageStart = pageStart >= 4 ? pageStart - 3 : 1;
        SetData();
    } else if (name == "IDC_NEXT") {
        GetData();
        // The last page is pulled back to stay full: 9 datasets give the starts 1, 4 and min(7, 6)
        // = 6. Stepping by 3 with four rows repeats one dataset on the following page.
        pageStart = std::min(pageStart + 3, chart->nDatasets >= 4 ? chart->nDatasets - 3 : 1);
        SetData();
    } else {
        DDialog::OnCommand(control, name, event);
    }
}

// ------------------------------------------------------------ axis dialog

namespace {

// The fields hold the settings in the form the controls need. The record itself is written in
// Store alone, so a cancelled dialog leaves it unchanged.
class ChartAxisDialog : public DDialog {
public:
    ChartAxisDialog(wxWindow* parent, zvChartW* chart, zvChartAxis* r, int number)
        : DDialog(parent, "IDD_CHEDAXIS", 1), rec(r)
    {
        static const char* yPos[3] = {"none", "left", "right"};
        static const char* xPos[3] = {"none", "bottom", "top"};
        static const char* types[2] = {"linear", "log"};
        static const char* ticks[4] = {"ticks", "grid", "both", "none"};
        static const char* lines[4] = {"solid", "dashed", "dotted", "dash-dot"};
        static const char* marks[6] = {"octagon", "square", "diamond", "triangle", "cross", "x-cross"};
        static const char* plots[7] = {"none", "line", "markers", "line & markers", "band", "limits", "band & limits"};
        for (int i = 0; i < 26; ++i) colourNames[i] = const_cast<char*>(zvGetColourString(i));
        // At least one entry, even without a chart or datasets; this also keeps n - 1 from falling
        // below 0, the lower bound in the clamp of match.
        const int n = std::max(1, chart ? chart->nDatasets : 1);
        for (int i = 1; i <= n; ++i) scaleTexts.push_back("Y" + std::to_string(i));
        // The pointers are taken in a second loop because push_back may move the strings and leave
        // earlier pointers dangling.
        for (std::string& s : scaleTexts) scaleNames.push_back(&s[0]);
        if (number > 0)
            std::snprintf(title, sizeof title, "Y%d: %s", number, r->name);
        else
            std::snprintf(title, sizeof title, "X: %s", r->name);
        // the dialog's choices are 0-based and list only the plot styles it knows
        position = r->position;
        logScale = r->logScale;
        // A tick style of 6 gives 2 (both) here and 4 in numberless; Store adds them back to 6.
        tickStyle = r->tickStyle & 3;
        // styles 4..7 are 0..3 without numbers, which the choice cannot show
        numberless = r->tickStyle >= 4 && r->tickStyle <= 7 ? 4 : 0;
        lineStyle = r->lineStyle & 3;
        markStyle = std::clamp(int(r->markStyle), 0, 5);
        colour = std::clamp(int(r->lineColour), 0, 25);
        // Bit sums become list entries: 8 is entry 5 and 12 (band 4 + limits 8) entry 6, while 0
        // to 4 are their own entries. Store maps them back, so both places and the plots list must
        // change together.
        plot = r->plotStyle == 8 ? 5 : (r->plotStyle == 12 ? 6 : std::clamp(int(r->plotStyle), 0, 4));
        // Dataset numbers start at 1, entries at 0: with 3 datasets a matchScale of 7 becomes 6,
        // is clamped to 2 and shows as Y3.
        match = std::clamp(int(r->matchScale) - 1, 0, n - 1);
        std::memcpy(label, r->label, sizeof label);
        std::memcpy(minText, r->minText, sizeof minText);
        std::memcpy(maxText, r->maxText, sizeof maxText);
        nano = r->nAnnotations;
        DConnect(static_cast<const char*>(title), "IDC_CHEDNAME");
        DConnect(position, "IDC_CHEDPOSN", 3, const_cast<char**>(number > 0 ? yPos : xPos));
        DConnect(logScale, "IDC_CHEDTYPE", 2, const_cast<char**>(types));
        DConnect(tickStyle, "IDC_CHEDTICK", 4, const_cast<char**>(ticks));
        DConnect(label, "IDC_CHEDLABEL", int(sizeof label));
        DConnect(nano, "IDC_CHEDNANO");
        DConnect(minText, "IDC_CHEDMIN", int(sizeof minText));
        DConnect(maxText, "IDC_CHEDMAX", int(sizeof maxText));
        DConnect(colour, "IDC_CHEDCOLOUR", 26, colourNames);
        if (number > 0) {
            DConnect(lineStyle, "IDC_CHEDLINE", 4, const_cast<char**>(lines));
            DConnect(markStyle, "IDC_CHEDMARK", 6, const_cast<char**>(marks));
            DConnect(plot, "IDC_CHEDPLOT", 7, const_cast<char**>(plots));
            DConnect(match, "IDC_CHEDMATCH", int(scaleNames.size()), scaleNames.data());
        } else {
            for (const char* name : {"IDC_CHEDLINE", "IDC_CHEDMARK", "IDC_CHEDPLOT", "IDC_CHEDMATCH"})
                DConnectEnable(off, name);
        }
    }
    // Stores the dialog's values in the record.
    void Store()
    {
        rec->position = std::clamp(position, 0, 2);
        rec->logScale = logScale ? 1 : 0;
        rec->tickStyle = std::clamp(tickStyle, 0, 3) + numberless;
        rec->lineStyle = std::clamp(lineStyle, 0, 3);
        rec->markStyle = std::clamp(markStyle, 0, 5);
        rec->lineColour = std::clamp(colour, 0, 25);
        rec->plotStyle = plot == 5 ? 8 : (plot == 6 ? 12 : std::clamp(plot, 0, 4));
        rec->matchScale = int(match) + 1;
        // This bounds the number whatever was entered: 0 is stored as 1, 250 as 100.
        rec->nAnnotations = std::clamp(nano, 1, 100);
        std::memcpy(rec->label, label, sizeof label);
        std::memcpy(rec->minText, minText, sizeof minText);
        std::memcpy(rec->maxText, maxText, sizeof maxText);
    }
    zvChartAxis* rec;
    char title[64] = {};
    int position = 0, logScale = 0, tickStyle = 0, lineStyle = 0, markStyle = 0, colour = 1, plot = 1, match = 0;
    int nano = 6, off = 0, numberless = 0;
    // These sizes must equal those of the record's fields, since memcpy copies sizeof these arrays
    // in both directions.
    char label[35] = {}, minText[18] = {}, maxText[18] = {};
    char* colourNames[26] = {};
    std::vector<std::string> scaleTexts;
    std::vector<char*> scaleNames;
};

}  // namespace

int zvChartAxisDialog(wxWindow* parent, zvChartW* chart, zvChartAxis* record, int number)
{
    if (!record || !parent) return 2;
    auto* d = new ChartAxisDialog(parent, chart, record, number);
    const int result = d->DoExecute();
    if (result == 1) d->Store();
    return result == 1 ? 1 : 2;
}

// ------------------------------------------------------------ style records

void zvChartApp::Initialise(const char* fileName, int count)
{
    // Without a data folder the per-user settings folder holds the file.
    std::string folder = zvDataFolder() ? zvDataFolder() : "";
    if (folder.empty()) {
        // Cutting the last five characters turns a path such as a/b.conf into the folder a/b, so
        // the path has to end in .conf.
        std::string conf = zrAppConfigPath("Veltrane", "TESSOLAN");
        folder = conf.substr(0, conf.size() - std::strlen(".conf"));
        wxFileName::Mkdir(wxString::FromUTF8(folder.c_str()), 0755, wxPATH_MKDIR_FULL);
    }
    path = folder + "/" + (fileName ? fileName : "");
    records.assign(size_t(std::clamp(count, 0, int(ZV_CHART_MAX_DATASETS))), zvChartAxis());
    // Defaults go in before the read, because zvReadChartStyles leaves the records alone when the
    // file cannot be opened, as when none exists yet.
    for (zvChartAxis& r : records) r.Init(0);
    if (!records.empty()) zvReadChartStyles(path.c_str(), records.data(), int(records.size()));
    for (zvChartAxis& r : records) r.next = nullptr;
}

void zvChartApp::Register(zvChartW& chart)
{
    // This passes the address of the vector's storage, which another Initialise may move; pointers
    // taken earlier are then no longer valid.
    chart.SetStyleRecords(records.data(), int(records.size()));
    chart.registered = 1;
}

zvChartApp::~zvChartApp()
{
    // Without Initialise the path is empty and no file is touched; otherwise the file is rewritten
    // whole from the current records.
    if (!path.empty() && !records.empty()) zvWriteChartStyles(path.c_str(), records.data(), int(records.size()));
}
