#include "tessolan/windows/modefinder/wgrootscandlg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/graphics.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/windows/inspect/wginspect.h"
#include "tessolan/windows/inspect/wgmatrixinspect.h"
#include "tessolan/windows/solver/wgzidoddlg.h"
#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrrunsignal.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/shell/tssettings.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrcalcdiagnostics.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/zentavis/zvcolour.h"
#include "zrcore/zentavis/zvschemeedit.h"

// ---------------------------------------------------------------- the plot

void wgScanPlot::SetFrame(int x, int y, int w, int h)
{
    frame[0] = x;
    frame[1] = y;
    frame[2] = w;
    frame[3] = h;
    // The curves keep a thirtieth of the width on every side; the left side
    // also holds the numbers of the red curve's scale, the top the legend
    // and the bottom the range's ends.
    const int m = w / 30;
    const int left = std::max(m, kScaleMargin), top = std::max(m, kTextMargin), bottom = std::max(m, kTextMargin);
    inner[0] = x + left;
    inner[1] = y + top;
    inner[2] = w - left - m;
    inner[3] = h - top - bottom;
}

wxPoint wgScanPlot::ToPixel(double v, double f) const
{
    if (!data || data->xend == data->xstart) {
        zrerr().set("scale out of range!\n");
        return wxPoint(int(v), int(f));
    }
    const double X = (v - data->xstart) * inner[2] / (data->xend - data->xstart) + inner[0];
    double Y = (1 - f) * inner[3] + inner[1];
    Y = std::min(std::max(Y, double(inner[1])), double(inner[1] + inner[3]));
    return wxPoint(int(std::lround(X)), int(std::lround(Y)));
}

void wgScanPlot::FromPixel(int X, int Y, double& v, double& f) const
{
    v = data && inner[2] > 0 ? double(X - inner[0]) / inner[2] * (data->xend - data->xstart) + data->xstart : 0.0;
    f = inner[3] > 0 ? 1 - double(Y - inner[1]) / inner[3] : 0.0;
}

bool wgScanPlot::HitTest(int x, int y) const
{
    return x > inner[0] && x < inner[0] + inner[2] && y > frame[1] && y < frame[1] + frame[3];
}

void wgScanPlot::Draw(wxDC& dc, int mode)
{
    if (frame[2] <= 0 || !data) return;
    MMScanData& s = *data;
    if (mode != 3) {
        cursor = 0;
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(frame[0], frame[1], frame[2], frame[3]);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(inner[0], inner[1], inner[2] + 1, inner[3] + 1);
    }
    if (mode == 1 || s.xstart == s.xend) return;
    if (mode == 0 || mode == 2 || mode == 4) {
        dc.SetPen(wxPen(wxColour("BLUE"), 1, wxPENSTYLE_SOLID));
        dc.DrawLine(ToPixel(s.xstart, 0.5), ToPixel(s.xend, 0.5));
        dc.SetPen(*wxBLACK_PEN);
        dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        const int y = inner[1] + inner[3] + 1;
        char buf[200];
        std::snprintf(buf, sizeof buf, "%.7g", s.xstart);
        // Under the curves' left edge: the scale's numbers stand left of it.
        dc.DrawText(buf, inner[0], y);
        std::snprintf(buf, sizeof buf, "%.7g", s.xend);
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(buf, &tw, &th);
        dc.DrawText(buf, frame[0] + frame[2] - tw - 6, y);
        const wgSolverParms& p = s.svp.FindActive();
        int n = std::snprintf(buf, sizeof buf, "%s %s", wgCalcEngineRegistry::Instance().GetSolverName(p.solvid),
                              p.buff.Chars() ? p.buff.Chars() : "");
        if (n > 0 && n < int(sizeof buf)) {
            if (s.scanImag)
                std::snprintf(buf + n, sizeof buf - size_t(n), " Re(eval)=%.7g", s.fixedEval.real());
            else if (s.fixedEval.imag() != 0)
                std::snprintf(buf + n, sizeof buf - size_t(n), " Im(eval)=%.7g", s.fixedEval.imag());
        }
        dc.GetTextExtent(buf, &tw, &th);
        dc.DrawText(buf, frame[0] + frame[2] / 2 - tw / 2, y);
        DrawScale(dc);
        DrawLegend(dc);
    }
    if (!(mode == 0 || mode == 3 || mode == 4) || s.count <= 1) return;
    int lo = 0, hi = s.count - 1;
    if (mode == 3) {
        const int other = s.ascending ? s.cursor - 1 : s.cursor + 1;
        lo = std::min(s.cursor, other);
        hi = std::max(s.cursor, other);
        if (lo < 0 || hi > s.count - 1) return;
    } else if (mode == 4) {
        if (s.ascending)
            hi = std::min(s.cursor, s.count - 1);
        else
            lo = std::max(s.cursor, 0);
    }
    if (!(s.maximum > s.minimum)) {
        zrerr().set("invalid norm scale");
        return;
    }
    // One polyline per curve: a pen change and a line call per segment
    // cost more than the whole curve's arithmetic.
    std::vector<wxPoint> pb, pg, pr;
    CurvePoints(lo, hi, pb, pg, pr);
    if (pb.size() < 2) return;
    const wxPen blue(wxColour("BLUE"), 1, wxPENSTYLE_SOLID), green(wxColour("GREEN"), 1, wxPENSTYLE_SOLID),
        red(wxColour("RED"), 1, wxPENSTYLE_SOLID);
    dc.SetPen(blue);
    dc.DrawLines(int(pb.size()), pb.data());
    dc.SetPen(green);
    dc.DrawLines(int(pg.size()), pg.data());
    dc.SetPen(red);
    dc.DrawLines(int(pr.size()), pr.data());
    dc.SetPen(*wxBLACK_PEN);
}

bool wgScanPlot::ComplexScan() const
{
    return data && (data->svp.FindActive().solvid & 8) != 0;
}

void wgScanPlot::DrawScale(wxDC& dc) const
{
    const MMScanData& s = *data;
    const int decades = int(std::lround(s.maximum - s.minimum));
    if (decades < 1 || inner[3] <= 0) return;
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent("1e0", &tw, &th);
    // Every k-th decade: the numbers a line and a half apart at least.
    const double perDecade = double(inner[3]) / decades;
    const int k = std::max(1, int(std::ceil(1.5 * th / perDecade)));
    const int first = int(std::lround(s.minimum));
    dc.SetPen(wxPen(wxColour("RED"), 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(wxColour("RED"));
    for (int d = 0; d <= decades; ++d) {
        const int e = first + d;
        const int Y = ToPixel(s.xstart, double(d) / decades).y;
        const bool labelled = e % k == 0;
        dc.DrawLine(inner[0] - (labelled ? 4 : 2), Y, inner[0], Y);
        if (!labelled) continue;
        char buf[24];
        std::snprintf(buf, sizeof buf, "1e%d", e);
        dc.GetTextExtent(buf, &tw, &th);
        dc.DrawText(buf, std::max(frame[0] + 1, inner[0] - 6 - tw), Y - th / 2);
    }
    // The blue and green curves are W's parts, scaled and compressed: only
    // their zero has a value.
    dc.SetTextForeground(wxColour("BLUE"));
    dc.GetTextExtent("0", &tw, &th);
    dc.DrawText("0", inner[0] + inner[2] + 2, ToPixel(s.xstart, 0.5).y - th / 2);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
}

std::vector<std::string> wgScanPlot::LegendTexts() const
{
    // A real engine stores W with a zero imaginary part (its green curve
    // lies on the zero line) and 1/W^2.
    return {"Re(W)", "Im(W)", ComplexScan() ? "log10(1/|W|)" : "log10(1/W^2)"};
}

void wgScanPlot::DrawLegend(wxDC& dc) const
{
    const std::vector<std::string> texts = LegendTexts();
    const wxColour colours[3] = {wxColour("BLUE"), wxColour("GREEN"), wxColour("RED")};
    // Right to left along the top margin, each text after a stroke of its
    // curve's colour.
    int x = inner[0] + inner[2];
    for (size_t i = texts.size(); i-- > 0;) {
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(texts[i], &tw, &th);
        x -= tw;
        const int y = std::max(frame[1] + 1, inner[1] - th - 1);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(texts[i], x, y);
        dc.SetPen(wxPen(colours[i], 2, wxPENSTYLE_SOLID));
        dc.DrawLine(x - 16, y + th / 2, x - 3, y + th / 2);
        x -= 16 + 10;
    }
    dc.SetPen(*wxBLACK_PEN);
}

void wgScanPlot::CurvePoints(int lo, int hi, std::vector<wxPoint>& pb, std::vector<wxPoint>& pg,
                             std::vector<wxPoint>& pr) const
{
    pb.clear();
    pg.clear();
    pr.clear();
    if (!data || lo < 0 || hi > data->count - 1 || lo > hi) return;
    const MMScanData& s = *data;
    const bigcomplex S = wgScanScale(s);
    const bigdouble sRe = real(S), sIm = imag(S);
    // W over the scale as mantissa quotient times a power of ten, straight
    // from the stored parts: the curves are clamped to [-1, 1] after the
    // fifth root, so exponents beyond the double range only need their sign.
    auto ratio = [](double m, int e, const bigdouble& by) {
        if (by.m == 0.0 || m == 0.0) return 0.0;
        const int de = std::max(-300, std::min(300, e - by.e));
        return m / by.m * std::pow(10.0, de);
    };
    auto compress = [](double v) { return v < 0 ? -std::pow(-v, 0.2) : std::pow(v, 0.2); };
    const size_t n = size_t(hi - lo + 1);
    pb.reserve(n);
    pg.reserve(n);
    pr.reserve(n);
    for (int i = lo; i <= hi; ++i) {
        const size_t u = size_t(i);
        const bigcomplex& w = s.W[u];
        const double r = compress(ratio(w.m.real(), w.e, sRe));
        const double m = compress(ratio(w.m.imag(), w.e, sIm));
        const double c = s.rec[u].m == 0 ? 0.0 : (s.rec[u].log10() - s.minimum) / (s.maximum - s.minimum);
        pb.push_back(ToPixel(s.x[u], 0.5 + 0.5 * std::max(-1.0, std::min(1.0, r))));
        pg.push_back(ToPixel(s.x[u], 0.5 + 0.5 * std::max(-1.0, std::min(1.0, m))));
        pr.push_back(ToPixel(s.x[u], c));
    }
}

// ---------------------------------------------------------------- the buffer

void wgScanPlotBuffer::Create(int w, int h)
{
    bitmap.Create(std::max(w, 1), std::max(h, 1), 24);
    plot.SetFrame(0, 0, w, h);
    full = true;
    pending.clear();
}

void wgScanPlotBuffer::Request(int mode, const MMScanData* s)
{
    if (mode == 3 && s && !full && s->cursor >= 0 && s->cursor < s->count) {
        // A sample between two older ones (a refinement) reshapes the curve
        // on both sides: only a redraw shows that.
        const int k = s->cursor;
        const bool between = s->ascending ? k + 1 < s->count : k > 0;
        if (between) {
            full = true;
            return;
        }
        // The sample just stored, by value: indices move as samples come in
        // before it.
        pending.push_back(s->x[size_t(k)]);
        // Past a few hundred segments one redraw of the whole is cheaper.
        if (pending.size() > 256) full = true;
        return;
    }
    full = true;
}

bool wgScanPlotBuffer::Update(MMScanData* data)
{
    if (!bitmap.IsOk()) return false;
    if (!full && pending.empty() && plot.data == data) return false;
    const auto t0 = std::chrono::steady_clock::now();
    wxMemoryDC dc(bitmap);
    // Crisp one-pixel curves: antialiased strokes of a thousand segments
    // cost several times as much and blur the pure curve colours.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
    const int keep = plot.cursor;
    if (full || plot.data != data) {
        plot.data = data;
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        plot.Draw(dc, 0);
        ++fullDraws;
    } else if (data && data->count > 1 && data->maximum > data->minimum && data->xstart != data->xend) {
        // Each new sample joins its neighbour towards the scan start, as
        // the scan draws it: the pens are set once for all of them.
        std::vector<std::pair<int, int>> segs;
        segs.reserve(pending.size());
        for (double v : pending) {
            const int k = data->Find(v);
            const int other = data->ascending ? k - 1 : k + 1;
            if (other < 0 || other > data->count - 1) continue;
            segs.emplace_back(std::min(k, other), std::max(k, other));
        }
        std::vector<wxPoint> pb, pg, pr;
        const wxPen blue(wxColour("BLUE"), 1, wxPENSTYLE_SOLID), green(wxColour("GREEN"), 1, wxPENSTYLE_SOLID),
            red(wxColour("RED"), 1, wxPENSTYLE_SOLID);
        std::vector<wxPoint> lb, lg, lr;
        for (const auto& sg : segs) {
            plot.CurvePoints(sg.first, sg.second, pb, pg, pr);
            if (pb.size() != 2) continue;
            lb.insert(lb.end(), pb.begin(), pb.end());
            lg.insert(lg.end(), pg.begin(), pg.end());
            lr.insert(lr.end(), pr.begin(), pr.end());
        }
        for (auto c : {std::make_pair(&blue, &lb), std::make_pair(&green, &lg), std::make_pair(&red, &lr)}) {
            dc.SetPen(*c.first);
            for (size_t i = 0; i + 1 < c.second->size(); i += 2) dc.DrawLine((*c.second)[i], (*c.second)[i + 1]);
        }
        dc.SetPen(wxNullPen);
        ++segmentDraws;
    }
    plot.cursor = keep;
    full = false;
    pending.clear();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

// ---------------------------------------------------------------- the window

namespace {

const char* const kGuessFormat = "%.10g";

bool HasControl(wxWindow* w, const char* name) { return w->FindWindow(wxXmlResource::GetXRCID(name)) != nullptr; }

void EnableControl(wxWindow* w, const char* name, bool on)
{
    if (wxWindow* c = w->FindWindow(wxXmlResource::GetXRCID(name))) c->Enable(on);
}

void ShowControl(wxWindow* w, const char* name, bool on)
{
    if (wxWindow* c = w->FindWindow(wxXmlResource::GetXRCID(name))) c->Show(on);
}

}  // namespace

wgRootScannerDlg::wgRootScannerDlg(wxWindow* parent, ModeFinderSettings& s, wgEVlistImpl& src, bool standAlone,
                                   bool isEditable, zrNameSpace* ns)
    : DDialog(parent, "IDD_GWGSOLVER", 1),
      wgModeFinderCore(s, src, ns),
      standalone(standAlone),
      editable(isEditable)
{
    SetNameSpace(ns);
    plot.data = current;
    DConnect(rootText, "IDC_ROOT", int(sizeof rootText));
    DConnect(currentIndex, "IDC_EVIDX");
    DConnect(activeFlag, "IDC_ACTIVE");
    DConnect(settings->startRe, "IDC_START", "%.10g");
    DConnect(settings->endRe, "IDC_END", "%.10g");
    DConnect(guess[0], "IDC_RGUESS", kGuessFormat);
    DConnect(maxEV, "IDC_MAXEV", "%.7g");
    DConnect(settings->nSteps, "IDC_NSTEP");
    DConnect(settings->showScanner, "IDC_SHOWSCANNER");
    DConnectEnable(toListEnabled, "IDC_TO_ROOTLIST");
    DConnectEnable(nextEnabled, "IDC_NEXT");
    DConnectEnable(previousEnabled, "IDC_PREVIOUS");
    DConnect(guess[1], "IDC_IGUESS", "%.7g");
    DConnect(settings->startIm, "IDC_ISTART", "%.7g");
    DConnect(settings->endIm, "IDC_IEND", "%.7g");
    DConnect(settings->scanImag, "IDC_SCANIMAG");
    DConnect(previewChoice, "IDC_PREVIEWCHOICE");
    previewWidget.SetMapscheme(tsSettings.mapScheme, -1);
    root.solverParms.lambda = double(s.solverParms.FindActive().lambda);
    if (root.solverParms.lambda.GetValue() <= 0 && zrerr() == 0) zrerr().set("huh? bad lambda!\n");
    listChanged = false;
    if (!editable)
        for (const char* c : {"IDC_TO_ROOTLIST", "IDC_DELETE", "IDC_ACTIVE", "IDC_ACTIVATEALL", "IDC_DEACTIVATEALL",
                              "IDC_BUILDEVLIST", "IDC_SCANNEROPTIONS"})
            ShowControl(this, c, false);
}

static void ForgetBuildingFinder(wgRootScannerDlg* finder);

wgRootScannerDlg::~wgRootScannerDlg()
{
    // The build's progress must never reach a finder that has gone.
    ForgetBuildingFinder(this);
}

void wgRootScannerDlg::SetupWindow()
{
    DDialog::SetupWindow();
    // A heading over the mode list says what its numbers are.
    if (wxWindow* l = FindWindow(wxXmlResource::GetXRCID("IDC_ROOTLIST")); l && !FindWindow("IDC_ROOTHEADING"))
        if (wxSizer* row = l->GetContainingSizer()) {
            size_t at = 0;
            while (at < row->GetItemCount() && row->GetItem(at)->GetWindow() != l) ++at;
            const wxSizerItem* item = at < row->GetItemCount() ? row->GetItem(at) : nullptr;
            if (item) {
                const int flags = item->GetFlag(), border = item->GetBorder(), proportion = item->GetProportion();
                row->Detach(l);
                auto* heading = new wxStaticText(l->GetParent(), wxID_ANY, ModeHeading());
                heading->SetName("IDC_ROOTHEADING");
                auto* column = new wxBoxSizer(wxVERTICAL);
                column->Add(heading, 0, wxBOTTOM, 2);
                column->Add(l, 1, wxEXPAND);
                row->Insert(at, column, proportion, flags, border);
                Layout();
            }
        }
    UpdateListHeading();
    // The question that closing asks keeps its own words; the button says
    // what each answer does.
    if (wxWindow* close = FindWindow(wxXmlResource::GetXRCID("IDOK")))
        close->SetToolTip(
            "Closes the mode finder. When its list has changed, it asks \"Save Mode List changes?\": Yes makes "
            "this list the waveguide's mode list, and every device built on the waveguide uses it as it is (Utils > "
            "Reset > Level 0 in the device window, or a section's Mode list > Reset there, has it built again); No "
            "leaves the waveguide's list as it was.");
    if (wxWindow* f = FindWindow(wxXmlResource::GetXRCID("IDC_PLOTFRAME"))) {
        const wxRect r = f->GetRect();
        f->Hide();
        plotPanel = new wxPanel(this, wxID_ANY, r.GetPosition(), r.GetSize());
        plotPanel->SetName("IDC_PLOTPANEL");
        plotPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
        plotPanel->Bind(wxEVT_PAINT, &wgRootScannerDlg::OnPlotPaint, this);
        for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                              wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION})
            plotPanel->Bind(wxEventTypeTag<wxMouseEvent>(t), &wgRootScannerDlg::OnPlotMouse, this);
        buffer.Create(r.width, r.height);
        plot.data = current;
        RedrawPlot();
    }
    if (wxWindow* f = FindWindow(wxXmlResource::GetXRCID("IDC_PREVIEWFRAME")); f && !previewCanvas) {
        // The canvas fills the placeholder rather than standing in its
        // place: the dialog's layout may still move and size it.
        const wxSize sz = f->GetClientSize();
        previewCanvas = new PreviewCanvas(this, f, sz.x, sz.y, 0, 0);
        previewCanvas->SetName("IDC_PREVIEWCANVAS");
        PreviewCanvas* c = previewCanvas;
        f->Bind(wxEVT_SIZE, [c, f](wxSizeEvent& e) {
            c->SetSize(f->GetClientSize());
            e.Skip();
        });
    }
    if (wxWindow* d = FindWindow(wxXmlResource::GetXRCID("IDC_DELIMITER"))) {
        const wxRect r = d->GetRect();
        d->Hide();
        shortHeight = r.y + r.height / 2;
        fullHeight = GetClientSize().y;
    }
    ShowScanner(settings->showScanner);
    // Showing the dialog fits it to its sizer, which leaves out the hidden
    // plot placeholder: the height the box asks for is set again once the
    // dialog is on the screen.
    CallAfter([this] { ShowScanner(settings->showScanner); });
}

void wgRootScannerDlg::ShowScanner(bool show)
{
    if (fullHeight <= 0) return;
    // The plot below the delimiter goes with the dialog's lower part: a
    // plot cut off by the dialog's edge would still take the pointer.
    if (plotPanel) plotPanel->Show(show);
    SetClientSize(GetClientSize().x, show ? fullHeight : shortHeight);
}

void wgRootScannerDlg::SetData()
{
    const wgSolverParms& p = GetSolverParms();
    wgCalcEngine* e = PrepareEngine(p);
    if (zrerr() == 0) {
        const double B = e->betaSqMax;
        const double lambda = p.lambda.GetValue();
        if (B >= 0)
            maxEV = wgEvalFromBeta(std::sqrt(B), lambda);
        else
            maxEV = -wgEvalFromBeta(std::sqrt(-B), lambda);
    }
    UpdateControls(7);
}

void wgRootScannerDlg::UpdateControls(int flags)
{
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(SettingsParmsInForce().solvid);
    const bool cplx = IsComplexSolver();
    // Effective-index engines have no characteristic function to scan;
    // matrix solvers find their modes as eigenvalues, not as roots.
    const bool scan = info.canRefine && !info.matrixSolver;
    for (const char* c : {"IDC_IGUESS", "IDC_ISTART", "IDC_IEND", "IDC_SCANIMAG"}) EnableControl(this, c, cplx && scan);
    for (const char* c : {"IDC_START", "IDC_END", "IDC_RGUESS", "IDC_STARTSET", "IDC_ENDSET", "IDC_HOME",
                          "IDC_NSTEP", "IDC_2NSTEP", "IDC_SCAN", "IDC_TO_ROOTLIST"})
        EnableControl(this, c, scan);
    EnableControl(this, "IDC_SCANNEROPTIONS", !info.matrixSolver);
    scanFlag = scan;
    optionsFlag = !info.matrixSolver;
    SetDefaultScanRange(maxEV);
    nextEnabled = current && current->next;
    previousEnabled = current && current->previous;
    if (flags & 2) {
        double re = guess[0], im = guess[1];
        if (std::fabs(im) < 1e-10 * std::fabs(re)) im = 0;
        if (std::fabs(re) < 1e-10 * std::fabs(im)) re = 0;
        char b[40];
        std::snprintf(b, sizeof b, "%.12g", re);
        if (HasControl(this, "IDC_RGUESS")) SetDlgItemText("IDC_RGUESS", b);
        std::snprintf(b, sizeof b, "%.12g", im);
        if (HasControl(this, "IDC_IGUESS")) SetDlgItemText("IDC_IGUESS", b);
    }
    // "To list" is open while the root shown is a mode the list lacks: asked
    // afresh on every update, since a Delete, a failed Home or a list
    // rebuilt changes the answer as much as a new root does.  An error the
    // calling step left pending is kept aside for it to show.
    toListEnabled = 0;
    if (scan && root.solverParms.solvid != 0) {
        Error pending;
        zrerr().transferto(pending);
        wgCalcEngine* e = handle.GetEngine(root.solverParms.solvid);
        bool there = false;
        for (int i = 1; i <= work.NModes() && !there; ++i) there = wgIsSameMode(e, work.Mode(i).eval, root, false);
        zrerr().reset();
        pending.transferto(zrerr());
        toListEnabled = there ? 0 : 1;
    }
    FillRootList(flags);
}

void wgRootScannerDlg::FillRootList(int flags)
{
    if (currentIndex > work.NModes()) currentIndex = work.NModes();
    activeFlag = currentIndex > 0 && work.Mode(currentIndex).state == wgActiveEVtype::ACTIVE;
    if (flags & 1) DDialog::SetData();
    if (flags & 4) {
        if (auto* l = wxDynamicCast(FindWindow(wxXmlResource::GetXRCID("IDC_ROOTLIST")), wxListBox)) {
            l->Clear();
            char line[64];
            for (int i = 1; i <= work.NModes(); ++i) {
                FormatMode(work.Mode(i).eval, work.Mode(i).state, true, line, sizeof line);
                l->Append(line);
            }
            if (currentIndex > 0) l->SetSelection(currentIndex - 1);
        }
        UpdateListHeading();
    }
}

void wgRootScannerDlg::UpdateListHeading()
{
    auto* heading = wxDynamicCast(FindWindow("IDC_ROOTHEADING"), wxStaticText);
    if (!heading) return;
    wxString text = wxString::FromUTF8(ModeHeading());
    // Modes found with other solver settings (the list kept from before a
    // change in Solver > Options) are no modes of the settings in force:
    // Build list drops them, as the list's own update does.
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(SettingsParmsInForce().solvid);
    const int other = info.id != 0 && zrerr() == 0 ? ModesOfOtherSettings() : 0;
    if (other > 0)
        text += wxString::Format("\n%d of these %d modes were found with other solver settings:\nBuild list "
                                 "finds the modes of the settings in force.",
                                 other, work.NModes());
    if (heading->GetLabel() == text) return;
    heading->SetLabel(text);
    Layout();
}

void wgRootScannerDlg::TransferValues(bool toControls)
{
    // The searches insert modes as they go: the root list follows them.
    if (toControls)
        UpdateControls(5);
    else
        DDialog::GetData();
}

bool wgRootScannerDlg::AskYesNo(const char* text, const char* title)
{
    return zrMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(title), wxYES_NO | wxCENTRE, this) == wxYES;
}

void wgRootScannerDlg::ShowMessage(const char* text, const char* title)
{
    zrMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(title), wxOK | wxCENTRE, this);
}

void wgRootScannerDlg::OnRootShown()
{
    UpdatePreview();
    if (IsComplexSolver()) {
        const std::complex<double> z = root.eval();
        guess[0] = z.real();
        guess[1] = z.imag();
    } else {
        guess[0] = root.GetRealRoot();
        guess[1] = 0;
    }
    UpdateControls(3);
    DrawGuessMarker();
}

void wgRootScannerDlg::DrawGuessMarker()
{
    if (!current || current->planned <= 0 || current->xstart == current->xend) return;
    const double v = current->scanImag ? guess[1] : guess[0];
    const wxPoint p = plot.ToPixel(v, 0.5);
    plot.cursor = int(p.x + 0.4999);
    if (plotPanel) plotPanel->Refresh(false);
}

void wgRootScannerDlg::RedrawPlot()
{
    buffer.Invalidate();
    if (plotPanel) plotPanel->Refresh(false);
}

void wgRootScannerDlg::UpdatePlotBuffer() { buffer.Update(current); }

wxImage wgRootScannerDlg::PlotImage()
{
    UpdatePlotBuffer();
    return buffer.bitmap.IsOk() ? buffer.bitmap.ConvertToImage() : wxImage();
}

void wgRootScannerDlg::DrawScan(int mode)
{
    // The scan asks for its frame, its newest segment or its covered part
    // as each sample comes in; the buffer only notes the request and draws
    // when the panel paints, which the event pump lets happen a few times
    // a second while the scan runs.
    buffer.Request(mode, current);
    // One refresh asked for until the panel has painted: the toolkit's
    // invalidation costs a few microseconds a call, a fair part of one
    // evaluation of W.
    if (plotPanel && !refreshQueued) {
        refreshQueued = true;
        plotPanel->Refresh(false);
    }
}

void wgRootScannerDlg::OnPlotPaint(wxPaintEvent&)
{
    refreshQueued = false;
    UpdatePlotBuffer();
    wxPaintDC dc(plotPanel);
    if (buffer.bitmap.IsOk()) dc.DrawBitmap(buffer.bitmap, 0, 0);
    if (plot.cursor > 0) {
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(plot.cursor, plot.inner[1], plot.cursor, plot.inner[1] + plot.inner[3] + 1);
    }
}

void wgRootScannerDlg::OnPlotMouse(wxMouseEvent& event)
{
    if (running || !plot.HitTest(event.GetX(), event.GetY()) || !current || current->xstart == current->xend) {
        event.Skip();
        return;
    }
    const bool moveCursor = event.LeftDown() || (event.Dragging()) || event.LeftDClick() || event.RightDown();
    if (moveCursor) {
        plot.cursor = event.GetX();
        plotPanel->Refresh(false);
    }
    if (!(event.LeftUp() || event.RightUp() || event.LeftDClick())) return;
    double v = 0, f = 0;
    plot.FromPixel(plot.cursor > 0 ? plot.cursor : event.GetX(), event.GetY(), v, f);
    DDialog::GetData();
    const bool cplx = IsComplexSolver();
    // A complex solver's pick is the scan's fixed eigenvalue with the
    // scanned component v; a real solver's is v itself.
    const std::complex<double> z = MakeScanEval(current->fixedEval, v, current->scanImag);
    if (event.LeftUp()) {
        if (setMode == 1) {
            (current->scanImag ? settings->startIm : settings->startRe) = v;
        } else if (setMode == 2) {
            (current->scanImag ? settings->endIm : settings->endRe) = v;
        } else if (cplx) {
            guess[0] = z.real();
            guess[1] = z.imag();
        } else {
            guess[0] = v;
            guess[1] = 0;
        }
        setMode = 0;
        UpdateControls(3);
        return;
    }
    if (cplx) {
        guess[0] = z.real();
        guess[1] = z.imag();
    } else {
        guess[0] = v;
    }
    const bool found = SearchFromPick(v);
    UpdateControls(found ? 3 : 1);
    if (found && zrerr() == 0) InspectRoot();
    if (zrerr() != 0 && !running) zrerr().display();
}

void wgRootScannerDlg::CloseWindow(int code)
{
    if (running) return;
    DDialog::CloseWindow(code);
}

void wgRootScannerDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    setMode = 0;
    if (running) {
        if (name == "IDC_KILL") zrerr().set(503, "Kill pressed");
        return;
    }
    bool handled = true;
    if (name == "IDC_HOME") {
        DDialog::GetData();
        // A failed Home leaves the root as it was; the controls follow it
        // all the same (the guess typed stays).
        UpdateControls(HomeOnRoot() ? 3 : 1);
    } else if (name == "IDC_SCAN") {
        Scan(false);
        UpdateControls(1);
    } else if (name == "IDC_2NSTEP") {
        Scan(true);
        UpdateControls(1);
    } else if (name == "IDC_TO_ROOTLIST") {
        AddRootToList();
        UpdateControls(5);
    } else if (name == "IDC_STARTSET") {
        setMode = 1;
    } else if (name == "IDC_ENDSET") {
        setMode = 2;
    } else if (name == "IDC_PREVIOUS" || name == "IDC_NEXT") {
        MMScanData* r = name == "IDC_NEXT" ? current->next : current->previous;
        if (r) {
            current = r;
            plot.data = r;
            RedrawPlot();
            if (r->scanImag) {
                settings->startIm = r->xstart;
                settings->endIm = r->xend;
            } else {
                settings->startRe = r->xstart;
                settings->endRe = r->xend;
            }
            UpdateControls(1);
        }
    } else if (name == "IDC_SHOWSCANNER") {
        settings->showScanner = IsDlgButtonChecked("IDC_SHOWSCANNER");
        ShowScanner(settings->showScanner);
    } else if (name == "IDC_KILL") {
        // Nothing runs: a kill has nothing to stop.
    } else if (name == "IDC_ACTIVE") {
        DDialog::GetData();
        if (currentIndex > 0) {
            const bool want = IsDlgButtonChecked("IDC_ACTIVE");
            if (want && !work.IsEvalCurrent(work.Mode(currentIndex).eval))
                zrerr().set("inconsistent mode!\n");
            else if (want && work.Mode(currentIndex).eval.imprecise)
                zrerr().set("numerically imprecise eigenvalue!\n");
            else
                work.SetEvalState(currentIndex, want);
            listChanged = true;
        }
        UpdateControls(5);
    } else if (name == "IDC_ACTIVATEALL" || name == "IDC_DEACTIVATEALL") {
        const bool on = name == "IDC_ACTIVATEALL";
        for (int i = 1; i <= work.NModes(); ++i)
            if (!on || work.IsEvalCurrent(work.Mode(i).eval)) work.SetEvalState(i, on);
        listChanged = true;
        UpdateControls(5);
    } else if (name == "IDC_DELETE") {
        if (currentIndex > 0) {
            work.RemoveEval(currentIndex);
            listChanged = true;
            if (currentIndex > work.NModes()) currentIndex = work.NModes();
            if (currentIndex > 0) ShowRoot(work.Mode(currentIndex).eval);
        }
        UpdateControls(5);
    } else if (name == "IDC_ROOTLIST") {
        auto* l = wxDynamicCast(&control, wxListBox);
        const int n = l ? l->GetSelection() : wxNOT_FOUND;
        if (event.GetEventType() == wxEVT_LISTBOX_DCLICK) {
            DDialog::GetData();
            InspectRoot();
        } else if (n != wxNOT_FOUND && n < work.NModes()) {
            DDialog::GetData();
            currentIndex = n + 1;
            ShowRoot(work.Mode(currentIndex).eval);
        }
    } else if (name == "IDC_EXPORTEVALS") {
        const wxString file =
            zrSelectFile("Select a file name", "", "", "txt", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
        if (!file.empty()) work.ExportText(file.utf8_str());
    } else if (name == "IDC_ORTHOGTEST") {
        OrthogonalityTest();
    } else if (name == "IDC_INSPECT") {
        DDialog::GetData();
        InspectRoot();
    } else if (name == "IDC_EVVIEW") {
        DDialog::GetData();
        ShowEvalDetails(this, root);
    } else if (name == "IDC_ENGINEINFO") {
        ShowEngineInfo();
    } else if (name == "IDC_SCANNEROPTIONS") {
        OnScannerOptions();
    } else if (name == "IDC_BUILDEVLIST") {
        DDialog::GetData();
        ShowEvlistBuilderOptions();
        UpdateControls(5);
    } else if (name == "IDC_PREVIEWCHOICE") {
        DDialog::GetData();
        UpdatePreview();
    } else {
        handled = false;
    }
    if (zrerr() != 0) {
        zrerr().display();
        return;
    }
    if (!handled) DDialog::OnCommand(control, name, event);
}

void wgRootScannerDlg::InspectRoot()
{
    if (root.solverParms.solvid == 0 || zrerr() != 0) return;
    if (guide && !root.IsValidFor(*guide, work.GetMaterbase())) {
        zrerr().set("Mode is not consistent with this waveguide\n");
        return;
    }
    wgCalcEngine* e = handle.GetEngine(root.solverParms.solvid);
    if (zrerr() != 0) return;
    const std::complex<double> b2 = root.beta2;
    const bool cplx = root.IsComplexSolver() || b2.real() < 0 || std::fabs(b2.imag()) > 1e-6 * std::fabs(b2.real());
    InspectDlg* d = cplx ? static_cast<InspectDlg*>(new CInspectDlg(this, settings, root, e))
                         : static_cast<InspectDlg*>(new RInspectDlg(this, settings, root, e));
    if (zrerr() != 0) {
        d->Destroy();
        return;
    }
    d->DoExecute();
    // DoExecute leaves the dialog readable until the next idle time.
    const double te = double(d->Mode().modedata.tefrac);
    if (te >= 0) {
        root.modedata.tefrac = d->Mode().modedata.tefrac;
        if (currentIndex > 0 && currentIndex <= work.NModes()) {
            wgEval& listed = work.Mode(currentIndex).eval;
            if (wgIsSameMode(e, listed, root, false) && work.IsEvalCurrent(root))
                listed.modedata.tefrac = root.modedata.tefrac;
        }
    }
    ShowRoot(root);
    UpdateControls(5);
}

void wgRootScannerDlg::ShowEngineInfo()
{
    const wgSolverParms& p = GetSolverParms();
    wgCalcEngine* e = PrepareEngine(p);
    if (zrerr() != 0) return;
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(p.solvid);
    if (info.ops.showInfo)
        info.ops.showInfo(reinterpret_cast<wgUiParent*>(static_cast<wxWindow*>(this)), e, &root);
}

void wgRootScannerDlg::OrthogonalityTest()
{
    const wgSolverParms& p = GetSolverParms();
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(p.solvid);
    bool special = false;
    if (info.ops.specialCompleteOK && info.ops.specialCompleteOK(p, p, 0, 0, 0, 0)) {
        const int a = zrMessageBox("Use Special Overlaps?", "TESSOLAN Orthogonality Test",
                                   wxYES_NO | wxCANCEL | wxCENTRE, this);
        if (a == wxCANCEL) return;
        special = a == wxYES;
    }
    Matrix<cx> m;
    work.CalcOverlapMatrix(m, special);
    if (zrerr() != 0) return;
    double best = -1e50;
    int bj = 0, bk = 0;
    for (int j = 1; j <= m.get_rows(); ++j)
        for (int k = j + 1; k <= m.get_cols(); ++k) {
            if (std::fabs(m(j, k).real()) >= 1e50) continue;
            if (std::abs(m(j, k)) > best) {
                best = std::abs(m(j, k));
                bj = j;
                bk = k;
            }
        }
    bool view = false;
    if (bj > 0) {
        char b[200];
        std::snprintf(b, sizeof b, "Max. overlap:\n%.7g (mode %d to %d)\n\nView complete overlap matrix?", best, bj,
                      bk);
        view = zrMessageBox(b, "TESSOLAN Orthogonality Test", wxYES_NO | wxICON_EXCLAMATION, this) == wxYES;
    } else if (m.get_rows() == 1) {
        view = true;
    } else {
        zrerr().set("found no consistent modes");
    }
    if (view) {
        auto* d = new wgMatrixInspectDlg(this, "orthogonality matrix", m);
        d->DoExecute();
    }
}

// ---------------------------------------------------------------- preview

namespace {

PreviewCanvas::PopupSeam gPreviewPopupSeam = nullptr;

}  // namespace

wxBEGIN_EVENT_TABLE(PreviewCanvas, zvCanvas)
    EVT_MOUSE_EVENTS(PreviewCanvas::OnMouseEvent)
    EVT_COMMAND_RANGE(1, 999999, wxEVT_MENU, PreviewCanvas::OnMenu)
wxEND_EVENT_TABLE()

PreviewCanvas::PreviewCanvas(wgRootScannerDlg* o, wxWindow* parent, int width, int height, int x, int y)
    : zvCanvas(parent ? parent : static_cast<wxWindow*>(o), width, height, x, y), owner(o)
{
}

PreviewCanvas::PopupSeam PreviewCanvas::SetPopupSeam(PopupSeam seam)
{
    const PopupSeam old = gPreviewPopupSeam;
    gPreviewPopupSeam = seam;
    return old;
}

int PreviewCanvas::ActiveScheme() const
{
    const int s = bipolar ? tsSettings.mapSchemeBipolar : tsSettings.mapScheme;
    return s >= 0 && s < NSCHEMES ? s : 0;
}

wxMenu* PreviewCanvas::BuildMenu() const
{
    auto* menu = new wxMenu;
    menu->Append(ID_EXPORT, "&Export image");
    menu->Append(ID_EDITSCHEME, "Edit &current mapscheme");
    auto* schemes = new wxMenu;
    const int active = ActiveScheme();
    for (int s = 0; s < NSCHEMES; ++s) {
        schemes->AppendCheckItem(ID_SCHEMES + s, wxString::FromUTF8(zvGetMapScheme(s).name));
        if (s == active) schemes->Check(ID_SCHEMES + s, true);
    }
    // The submenu's own entry carries no command: an id of its own keeps it
    // apart from the first scheme's.
    menu->AppendSubMenu(schemes, "mapschemes...");
    return menu;
}

void PreviewCanvas::OnMouseEvent(wxMouseEvent& event)
{
    // The chart canvas's own pointer tools (crosshair, rotation, notes)
    // have no use on the preview: only the menu is offered.
    if (!event.RightDown()) return;
    std::unique_ptr<wxMenu> menu(BuildMenu());
    if (gPreviewPopupSeam)
        gPreviewPopupSeam(*this, *menu, event.GetPosition());
    else
        PopupMenu(menu.get(), event.GetPosition());
}

void PreviewCanvas::OnMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == ID_EXPORT) {
        CmZVExport();
        return;
    }
    if (!owner) return;
    if (id == ID_EDITSCHEME) {
        int code = 0;
        {
            // The editor's drawing is no calculation of the program.
            const zrKeepFPFlags keep;
            auto* ed = new EditMapScheme(this, zvGetMapScheme(owner->previewWidget.GetMapscheme()));
            code = ed->DoExecute();
        }
        if (code == 1) owner->UpdatePreview();
    } else {
        const int s = id - ID_SCHEMES;
        if (s < 0 || s >= NSCHEMES) return;
        (bipolar ? tsSettings.mapSchemeBipolar : tsSettings.mapScheme) = s;
        owner->previewWidget.SetMapscheme(s, -1);
        owner->UpdatePreview();
    }
    if (zrerr() != 0) zrerr().display();
}

void wgRootScannerDlg::UpdatePreview()
{
    previewCode = 0;
    previewData.unalloc();
    previewMin = previewMax = 0;
    if (previewCanvas) {
        // The old picture goes at once: a field that takes a while to build
        // must not be mistaken for the one shown.
        const zrKeepFPFlags keep;
        previewCanvas->RemoveWidget(&previewWidget);
        previewCanvas->Refresh();
        previewCanvas->Update();
    }
    static const uint32_t codes[4] = {0, WG_CPT_EX, WG_CPT_EY, WG_QTY_ENERGY};
    const uint32_t code = previewChoice >= 0 ? codes[previewChoice % 4] : 0;
    if (code == 0 || root.solverParms.solvid == 0 || !guide) return;
    const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(root.solverParms.solvid);
    if (info.id == 0 || !info.available) return;
    if (!root.IsValidFor(*guide, work.GetMaterbase())) return;
    wgCalcEngine* e = EngineFor(root.solverParms.solvid);
    if (zrerr() != 0 || !e) return;
    root.profile.nx = int(zidod.nx);
    root.profile.ny = int(zidod.ny);
    wgSetCalcEngine(root.profile, e);
    root.profile.Update();
    wgVMProfile* p = root.profile.Profile();
    if (zrerr() != 0 || !p) return;
    double vmin = 0, vmax = 0;
    p->MakeArray(previewData, code, false, &vmin, &vmax, false);
    if (zrerr() != 0 || !previewData.alloced()) {
        previewData.unalloc();
        return;
    }
    previewCode = int(code);
    previewMin = vmin;
    previewMax = vmax;
    double w = 0, h = 0;
    guide->GetSize(w, h);
    if (!previewCanvas || !(w > 0 && h > 0)) return;
    // Drawing is no calculation: what the chart code raises must not reach
    // the next search's checks.
    const zrKeepFPFlags keep;
    zvZentavisW& c = previewWidget;
    c.Clear();
    previewCanvas->InsertWidget(&c, false, 0.f, 0.f, 1.f, 1.f);
    c.SetBorders(0, 0, 0, 0);
    // The section to scale (a fibre's core a circle), centred in the preview.
    c.KeepEqualScale(w, h);
    c.OpenGraph(0);
    c.SetXAxis(0, w, 0, "", 0x20, -1);
    c.SetYAxis(0, h, 0, "", 0x20, -1);
    if (code == WG_QTY_ENERGY || code == WG_QTY_POYNTING) {
        // An intensity takes its colour range from the data.
        c.axis[2].defined = 0;
        c.SetMapscheme(tsSettings.mapScheme, -1);
        previewCanvas->bipolar = false;
    } else {
        // A signed component is drawn symmetric about zero, so that zero
        // has the scheme's middle colour whatever the sign of the mode.
        double m = std::max(std::fabs(vmin), std::fabs(vmax));
        if (!(m > 0)) m = 1;
        zvAxisParams& z = c.axis[2];
        z.min = -m;
        z.max = m;
        z.step = 0;
        z.title = "";
        z.style = 0x20;
        z.defined = 1;
        c.SetMapscheme(tsSettings.mapSchemeBipolar, -1);
        previewCanvas->bipolar = true;
    }
    c.ColourMap(static_cast<float**>(previewData), nullptr, nullptr, 0, previewData.get_ubd1(), 0,
                previewData.get_ubd2(), 255, false);
    DrawWGStructure(guide, &c, 0, 0, w, h, 0, WGDRAW_OVER | WGDRAW_OUTLINE_ONLY, 0);
    c.CloseGraph();
    // The chart defaults (the scheme new colour maps start from) are the
    // user's: the preview draws with its own scheme and leaves them alone.
    ++previewDraws;
    previewCanvas->Refresh();
}

// ---------------------------------------------------------------- list builder

namespace {

// The finder whose list is being built: the build's progress reaches it
// through this pointer, set before every build.
wgRootScannerDlg* gBuildingFinder = nullptr;

}  // namespace

static void ForgetBuildingFinder(wgRootScannerDlg* finder)
{
    if (gBuildingFinder == finder) gBuildingFinder = nullptr;
}

namespace {

bool ModeBuildProgress(const ZidodProgress& p)
{
    if (zrerr() != 0) return false;
    if (p.phase == 1) {
        RunSignal::Step();
        if (zrerr() != 0) return false;
    } else if (p.phase == 2 && gBuildingFinder) {
        gBuildingFinder->FillRootList(5);
    }
    return true;
}

void ShowZidodParmsCB(const char*, DDialogB* d, void*)
{
    if (gBuildingFinder) gBuildingFinder->ShowZidodParms(d);
}

void SetEvlistParmsCB(const char*, DDialogB*, void*)
{
    if (gBuildingFinder) gBuildingFinder->SetEvlistParms();
}

}  // namespace

void wgRootScannerDlg::ShowZidodParms(DDialogB* builder)
{
    if (builder) builder->GetData();
    int f = 10;
    if (standalone) f |= 1;
    if (settings->solverParms.GetParent()) f |= 64;
    auto* z = new wgZidodParmsDlg(builder ? builder->getWindow() : this, "IDD_MOLABPARMS", &work, &settings->solverParms,
                                  &zidod, f, finderSpace);
    z->Run();
    if (zrerr() != 0) zrerr().display();
    if (builder) builder->SetData();
}

void wgRootScannerDlg::SetEvlistParms()
{
    if (!AskYesNo("This will change the default ev list builder options\ndo you want to continue?\n", "TESSOLAN"))
        return;
    work.mlp = zidod;
    source->mlp = work.mlp;
    work.svp = settings->solverParms;
    source->svp = work.svp;
    if (WGuide* g = source->GetWGuide()) RaisePropChanged(g->getEventNode());
    if (!standalone) {
        const double workLambda = work.svp.lambda.GetValue();
        if (workLambda != settings->solverParms.FindActive().lambda.GetValue()) {
            wlprintf("WARNING new lambda will not be copied\nmust do this from SORVANTE options menu\n");
            work.svp.lambda = workLambda;
        }
    }
    work.MarkChanged();
    UpdateControls(5);
}

void wgRootScannerDlg::ShowEvlistBuilderOptions()
{
    gBuildingFinder = this;
    auto* d = new DDialog(this, "IDD_EVLISTBUILDEROPTIONS", 1);
    d->SetNameSpace(finderSpace);
    d->DConnect(buildMethod, "IDC_BUILDMETHOD");
    d->DConnect(ShowZidodParmsCB, "IDC_SHOWMOLABPARMS", nullptr);
    d->DConnect(SetEvlistParmsCB, "IDC_SETEVLISTPARMS", nullptr);
    const int code = d->DoExecute();
    // The flags the toolkit raised while the dialog was up belong to no
    // calculation: the checksums and the build below must not report them.
    zrFPReset();
    if (code != 1) return;
    RunSignal rs;
    if (!SameSolverChecksum(settings->solverParms, work.svp) &&
        !AskYesNo("the current mode finder settings are inconsistent with the solver options stored in the "
                  "waveguide.\nModes will be inserted as inactive\ndo you want to continue?\n",
                  "TESSOLAN"))
        return;
    if (buildMethod == 1) {
        PolishModes();
    } else {
        if (work.NModes() > 0 && AskYesNo("delete all existing Modes?\n", "TESSOLAN")) {
            work.Clear();
            currentIndex = 0;
            listChanged = true;
        }
        UpdateControls(5);
        gBuildingFinder = this;
        if (zrerr() != 0) return;
        BuildList(ModeBuildProgress);
    }
    UpdateControls(5);
    // What the solvers noted about their input while the list was built
    // (pml's a real solver ignores, a resolution raised) is shown now, not
    // with the next calculation that happens to show the collection.
    DisplayCalcDiagnostics(this);
}

// ---------------------------------------------------------------- scanner options

int& wgScannerBuildMethod()
{
    static int method = 0;
    return method;
}

bool SameSolverChecksum(const wgSolverParms& a, const wgSolverParms& b)
{
    return wgSolverParmsCheckSum(a.FindActive(), false) == wgSolverParmsCheckSum(b.FindActive(), false);
}

wgRootScannerOptionsDlg::wgRootScannerOptionsDlg(wgRootScannerDlg* owner, const wgSolverParms& parms, int* method,
                                                 zrNameSpace* ns)
    : DDialog(owner, "IDD_SCANNEROPTIONS", 1), svp(parms), buildMethod(method), finder(owner)
{
    SetNameSpace(ns);
    Array1d<const wgCalcEngineInfo*> all;
    wgCalcEngineRegistry::Instance().GetEntries(all, false);
    const int want = parms.FindActive().solvid & 0x38f;
    // Only what runs on the guide is offered; the solver set is shown
    // whatever it is.
    const WGuide* g = owner ? owner->guide : nullptr;
    for (int i = 0; i < all.get_dim(); ++i) {
        const wgCalcEngineInfo* e = all[all.get_lbd() + i];
        if (e->id == want || wgSolverRunsOn(*e, g, parms, false)) entries.push_back(e);
    }
    names = new char*[entries.size() + 1];
    for (size_t i = 0; i < entries.size(); ++i) {
        const char* n = entries[i]->displayName.Chars() ? entries[i]->displayName.Chars() : "";
        names[i] = new char[std::strlen(n) + 1];
        std::strcpy(names[i], n);
        if (entries[i]->id == want && selected == 0 && want != 0) selected = int(i);
    }
    names[entries.size()] = nullptr;
    // The binding selects among the items; the items are the names.
    if (auto* c = wxDynamicCast(FindWindow(wxXmlResource::GetXRCID("IDC_SOLVERTYPE")), wxComboBox)) {
        c->Clear();
        for (size_t i = 0; i < entries.size(); ++i) c->Append(wxString::FromUTF8(names[i]));
    }
    DConnect(*buildMethod, "IDC_BUILDMETHOD");
    DConnect(wgHomerOpt, "IDC_HOROPTIMISATION");
    DConnect(selected, "IDC_SOLVERTYPE", int(entries.size()), names);
    EnableForEntry();
}

wgRootScannerOptionsDlg::~wgRootScannerOptionsDlg()
{
    if (!names) return;
    for (size_t i = 0; i < entries.size(); ++i) delete[] names[i];
    delete[] names;
}

void wgRootScannerOptionsDlg::EnableForEntry()
{
    const bool scans = selected >= 0 && size_t(selected) < entries.size() && entries[size_t(selected)]->canRefine;
    for (const char* c : {"IDC_BUILDMETHOD", "IDC_CALCTEFRACS", "IDC_HOROPTIMISATION", "IDC_STARTBUILD"})
        EnableControl(this, c, scans);
}

void wgRootScannerOptionsDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_STARTBUILD") {
        DDialog::GetData();
        startBuild = true;
        CloseWindow(1);
        return;
    }
    if (name == "IDC_SOLVERTYPE") {
        const int before = selected;
        DDialog::GetData();
        if (selected < 0 || size_t(selected) >= entries.size()) selected = before;
        if (selected != before) {
            const wgCalcEngineInfo& e = *entries[size_t(selected)];
            const char* n = e.displayName.Chars() ? e.displayName.Chars() : "";
            if (!e.available)
                zrerr().set("%s solver not available", n);
            else if (finder && finder->guide && !e.SupportsWGuide(*finder->guide))
                zrerr().set("%s solver incompatible with waveguide", n);
            if (zrerr() != 0) {
                zrerr().display();
                selected = before;
            }
        }
        const wgCalcEngineInfo& e = *entries[size_t(selected)];
        if (e.id != 0) svp.SetSolverId(e.id | e.defaultOptions);
        DDialog::SetData();
        EnableForEntry();
        return;
    }
    if (name == "IDC_EDITSOLVERPARMS") {
        EditSolverParms(this, svp, true, false, false, GetNameSpace());
        if (zrerr() != 0) zrerr().display();
        return;
    }
    DDialog::OnCommand(control, name, event);
}

void wgRootScannerDlg::OnScannerOptions()
{
    DDialog::GetData();
    auto* d = new wgRootScannerOptionsDlg(this, settings->solverParms, &wgScannerBuildMethod(), finderSpace);
    if (zrerr() != 0) {
        d->Destroy();
        return;
    }
    // The dialog stays readable until the next idle time.
    const int code = d->DoExecute();
    zrFPReset();
    if (code != 1) return;
    settings->solverParms = d->svp;
    const bool start = d->startBuild;
    UpdateControls(1);
    if (!start) return;
    if (!SameSolverChecksum(settings->solverParms, work.svp) &&
        !AskYesNo("the current mode finder settings are inconsistent with the solver options stored in the "
                  "waveguide.\nModes will be inserted as inactive\ndo you want to continue?\n",
                  "TESSOLAN"))
        return;
    if (work.NModes() > 0 && AskYesNo("delete all existing Modes?\n", "TESSOLAN")) {
        work.Clear();
        currentIndex = 0;
        listChanged = true;
    }
    UpdateControls(5);
    // Scan and collection each run under their own run indicator (a scan
    // refuses to start inside a running one).
    if (wgScannerBuildMethod() == 1) Scan(false);

    if (zrerr() == 0) FindRootsAtPeaks();
    UpdateControls(5);
}

// ---------------------------------------------------------------- entry points

int EditSolverParms(wxWindow* parent, wgSolverParms& parms, bool lambdaEditable, bool twoD, bool readOnly,
                    zrNameSpace* ns)
{
    if (zrerr() != 0) return 0;
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(parms.FindActive().solvid);
    if (e.id == 0) {
        zrerr().set("Unexpected mode solver id");
        return 2;
    }
    if (!e.ops.editParms) return 0;
    return e.ops.editParms(reinterpret_cast<wgUiParent*>(parent), parms, lambdaEditable, twoD, readOnly, ns);
}

void RunModeFinder(wxWindow* parent, ModeFinderSettings& settings, wgEVlistImpl& list, WGuideNode* node,
                   bool standalone, zrNameSpace* ns, bool editable)
{
    if (running) return;
    if (!list.GetSolverParms().IsValid()) {
        zrerr().set("Solver parameters not sensible\n");
        if (list.svp.solvid == 0) return;
        zrerr().display();
        // A solver text that does not read (an empty FMM text, say) would
        // keep the solver's dialog from opening at all, leaving no way to
        // mend it here: the dialog opens on a copy that the solver's own
        // limits have made readable, and only its OK reaches the list.
        wgSolverParms mend(list.svp);
        const wgCalcEngineInfo& info = wgCalcEngineRegistry::Instance().Find(mend.solvid);
        if (info.id != 0 && info.ops.limitParms) info.ops.limitParms(mend, false);
        if (EditSolverParms(parent, mend, standalone, false, false, ns) == 1) list.svp = mend;
        if (!list.GetSolverParms().IsValid()) {
            zrerr().set("Solver parameters not sensible\n");
            return;
        }
    }
    settings.solverParms = list.svp;
    wgSolverParms inForce(list.GetSolverParms());
    wgRootScannerDlg* dlg = new wgRootScannerDlg(parent, settings, list, standalone, editable, ns);
    if (zrerr() == 0) {
        wgCalcEngine* e = dlg->handle.GetEngine(inForce.solvid);
        if (zrerr() == 0) {
            e->SetCalcParms(inForce, list.GetMaterbase());
            e->UpdateEngine();
        }
    }
    if (zrerr() != 0) {
        zrerr().display();
        dlg->Destroy();
        return;
    }
    dlg->DoExecute();
    // The finder can go while the question below is open (its box runs an
    // event loop of its own): it is asked for through a weak reference, and
    // what the question decides on is taken from it before the box opens.
    wxWeakRef<wgRootScannerDlg> finder(dlg);
    wgEVlistImpl collected;
    bool changed = false;
    for (;;) {
        if (finder) {
            changed = finder->listChanged;
            if (changed) collected.CopyFrom(finder->work);
        }
        // An error the finder's last command left pending is shown once
        // here: the question below must still come, and the modes collected
        // with it.
        if (zrerr() != 0) zrerr().display();
        if (!changed) break;
        const int answer = zrMessageBox(
            "Save Mode List changes?\n\nWARNING: if you say YES, current list will be used within SORVANTE.\nTo "
            "force SORVANTE to rebuild the list do one of the following:\n  - /Utils/Reset/Level 0 in SORVANTE "
            "component window\n  - /Mode list/reset in popup menu of section.\n",
            "Mode Finder", wxYES_NO, parent);
        if (answer == wxYES) {
            // The list keeps its own solver parameters and material
            // database: only the modes and their state come from the work.
            wgSolverParms keep(list.svp);
            Materbase* db = list.GetMaterbase();
            if (db) db->Ref();
            list.CopyFrom(collected);
            list.svp = keep;
            if (db) {
                list.SetMaterbase(db);
                db->UnRef();
            }
            list.SaveState();
            if (zrerr() == 0 && node) RaisePropChanged(node->getEventNode());
            break;
        }
        if (answer == wxNO) break;
        // The box was closed without an answer (Escape, its close box): a
        // search is not thrown away on that, the finder comes back with its
        // list, and closing it asks again.  A finder that has gone leaves
        // the question to be asked again.
        if (finder) {
            finder->ShowModal();
            zrDestroyWhenCallerDone(finder.get());
        }
    }
    tsModeFinderDefaults() = settings;
}

void RunModeFinderForNode(wxWindow* parent, ModeFinderSettings& settings, WGuideNode& node, bool standalone,
                          zrNameSpace* ns, bool editable)
{
    WGuide* g = node.getGuide();
    wgEVlistImpl* l = g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr;
    if (!l) {
        zrerr().set("the waveguide has no mode list");
        return;
    }
    RunModeFinder(parent, settings, *l, &node, standalone, ns, editable);
}
