/*
 * Shows the slab modes held by an FMM engine and runs checks on it: mode lists per slice, a plot
 * of one slab mode, overlap tests, and an error analysis that repeats the 2D mode search with
 * fewer and fewer slab modes. Free functions compute points, curves and text, while the dialog
 * template, instantiated for the real and the complex engine, adds the windows. The dialog works
 * on the caller's engine, so the error scan puts the engine's parameters back when it ends. Errors
 * travel in zrerr and are shown at the end of OnCommand.
 */
#include "tessolan/windows/solver/fmminfodlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include <wx/app.h>
#include <wx/listbox.h>

#include "tessolan/engines/wgmodefind2d.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fmm/fmmparms.h"
#include "tessolan/slab/swgmode.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/windows/rwgframe/wgslabplot.h"
#include "tessolan/windows/solver/wgsolverdlgs.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrrunsignal.h"
#include "tessolan/shell/tsapp.h"
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/app/zrappbase.h"
#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/project/zrcmdobject.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/zentavis/zvchartwindow.h"

namespace {

using cx = std::complex<double>;

// Drops rounding residue: a part smaller than 1e-10 of the other prints as 0, so 1.5 with an
// imaginary part of 1e-12 becomes {1.5 0}. Both parts cannot vanish this way, since after the
// first is zeroed the second is compared with 0.
std::string ModeLine(int k, cx v)
{
    double re = v.real(), im = v.imag();
    if (std::fabs(re) < 1e-10 * std::fabs(im)) re = 0;
    if (std::fabs(im) < 1e-10 * std::fabs(re)) im = 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%2d {%.7g %.7g}", k, re, im);
    return buf;
}

void FillList(DDialogB& d, const char* name, const std::vector<std::string>& lines)
{
    // A dialog without this list box is accepted and left as it is. An empty set of lines just
    // clears the box.
    auto* list = wxDynamicCast(d.FindChild(name), wxListBox);
    if (!list) return;
    list->Clear();
    wxArrayString items;
    for (const std::string& l : lines) items.push_back(wxString::FromUTF8(l));
    if (!items.empty()) list->Append(items);
}

// Gives the root finder a start value in the engine's own scalar type. Only the two
// specialisations below have a body, so another scalar type would fail to link.
template <class T>
T StartValue(const wgEval& m);
template <>
double StartValue<double>(const wgEval& m)
{
    return m.reval();
}
template <>
cx StartValue<cx>(const wgEval& m)
{
    return m.revalCx();
}

// The logarithm is taken of the magnitude, so the sign is lost: -0.001 gives -3. A zero difference
// returns 0, which keeps minus infinity out of the curve.
float LogOrPlain(double d, bool logScale)
{
    if (!logScale) return float(d);
    return d == 0 ? 0.0f : float(std::log10(std::fabs(d)));
}

}  // namespace

// Lists the square root of each mode's bsq, divided by k0 when the effective index is wanted. The
// first array index is the mode set, the second the slice; a slice out of range yields no lines.
// The printed number restarts at 1 in each set, whereas the row position runs on through the sets,
// and that position is what the dialog turns into selectedMode.
template <class T, class B>
std::vector<std::string> FMMSliceModeLines(const FMMEngineT<T, B>& engine, int slice, bool tm, bool effIndex)
{
    std::vector<std::string> lines;
    const auto& sets = tm ? engine.tmModes : engine.teModes;
    const double lambda = engine.origsvp.lambda.GetValue();
    // For a wavelength of 1.55, k0 is about 4.0537, so a root of 6.0805 shows as an index of about
    // 1.5. A wavelength that is not positive gets a huge k0, which drives the indices to
    // practically 0 instead of dividing by zero.
    const double k0 = lambda > 0 ? 2 * M_PI / lambda : 1e50;
    for (int s = 1; s <= sets.get_dim1(); ++s) {
        if (slice < 1 || slice > sets.get_dim2()) continue;
        const Array1d<wgEvswg>& modes = sets[s][slice];
        // Bounded by what the slice really stores as well as by nmode, so a shorter array is not
        // read past its end.
        const int n = std::min(int(engine.nmode), modes.get_dim());
        for (int k = 1; k <= n; ++k) {
            cx v = std::sqrt(modes[k].bsq);
            if (effIndex) v /= k0;
            lines.push_back(ModeLine(k, v));
        }
    }
    return lines;
}

// The template's body is in this source file, so the two engine types used elsewhere have to be
// instantiated here.
template std::vector<std::string> FMMSliceModeLines(const FMMEngineT<double, wgRCalcEngine>&, int, bool, bool);
template std::vector<std::string> FMMSliceModeLines(const FMMEngineT<cx, wgCCalcEngine>&, int, bool, bool);

std::string FMMTestsText(const FMMOverlapStats& s)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "test1: rms=%.3f max=%.3f\ntest2: rms=%.3f max=%.3f\ntest3: rms=%.3f max=%.3f\nmin(1dneff)=%.7g "
                  "(slice %d)\n\n",
                  s.test1Rms, s.test1Max, s.test2Rms, s.test2Max, s.test3Rms, s.test3Max, s.minNeff1d, s.minNeffSlice);
    std::string text = buf;
    // The two warnings are independent and may both appear. One rms value is enough for the
    // second: 0.15 in test2 triggers it even if the others are near 0.
    if (s.minNeff1d < 0.01) text += "WARNING: 1D mode with small neff - may cause problems\n";
    if (s.test1Rms > 0.1 || s.test2Rms > 0.1 || s.test3Rms > 0.1)
        text += "WARNING: rms elements > 0.1 - try increasing nmode\n";
    return text;
}

// One static set of values, so start, step and scale are offered again at the next opening. The
// end is preset afresh from the mode by AskErrAnal.
FMMErrAnalSettings& FMMErrAnalSettingsNow()
{
    static FMMErrAnalSettings settings;
    return settings;
}

// Solves the mode at nmode = end, then at smaller values down to start, each found mode serving as
// the start value for the next search. With start 10, end 20 and step 4 it visits 20, 16, 12 and
// 10. On failure it returns false, and the points found so far remain in the list.
template <class E>
bool FMMErrorScan(E& engine, const wgEval& mode, int start, int end, int step, std::vector<FMMErrAnalPoint>& points,
                  const std::function<void(double)>& progress)
{
    using T = typename FMMScalar<E>::type;
    // Cleared before the error test, so a refused scan does not leave the previous scan's points
    // behind.
    points.clear();
    if (zrerr() != 0) return false;
    // Flags the toolkit raised while the settings were asked for.
    zrFPReset();
    // Whatever the scan does to the engine, it leaves it as it found it.
    wgSolverParms entry;
    engine.GetCalcParms(entry);
    // A pending error is moved aside while the engine is reset, so that the calls run with a clear
    // error state, and is then put back. In that case an error raised by the reset itself is
    // discarded in favour of the scan's own.
    const auto restore = [&] {
        Error saved;
        const bool failed = zrerr() != 0;
        if (failed) zrerr().transferto(saved);
        engine.SetCalcParms(entry, engine.materbase);
        engine.UpdateEngine();
        if (failed) {
            zrerr().reset();
            saved.transferto(zrerr());
        }
    };
    wgSolverParms copy(mode.solverParms);
    int own = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions options;
    // Splits the mode's parameters so that the loop can rebuild them with a new nmode while the
    // matching position and the options stay those of the mode.
    SolverParms2FMM(copy, own, mmatch, inverseMM, options);
    // The scan runs over the range asked for: its first point, the
    // reference, at the end the user gave, not at the mode's own nmode.
    if (end <= 0) end = own;
    engine.SetCalcParms(copy, engine.materbase);
    engine.UpdateEngine();
    wgEval current(mode);
    int nmode = end;
    while (zrerr() == 0) {
        // Raises the last, possibly overshooting step to start: after 12 with step 4 the next
        // value would be 8 and becomes 10. The smallest nmode asked for is thus always the last
        // one tried.
        nmode = std::max(nmode, start);
        FMM2SolverParms(copy, nmode, mmatch, inverseMM, options);
        engine.SetCalcParms(copy, engine.materbase);
        engine.UpdateEngine();
        if (zrerr() != 0) break;
        wgEval found = wgFind2DMode<T>(engine, StartValue<T>(current));
        // A solver id of 0 marks a search that found nothing. The general message is set only when
        // the finder left no error of its own.
        if (found.solverParms.solvid == 0) {
            if (zrerr() == 0) zrerr().set("Root finder failed at nmode=%d", nmode);
            break;
        }
        current = found;
        FMMErrAnalPoint p;
        p.nmode = nmode;
        p.value = current.GetRealRoot();
        p.eval = current.eval();
        p.beta = current.beta();
        points.push_back(p);
        // The fraction grows as nmode falls: at 16 in a scan from 20 to 10 it is 4 / 10 = 0.4. The
        // test end > start avoids dividing by zero when there is a single point.
        if (progress && end > start) progress(double(end - nmode) / double(end - start));
        // The error state is read again here because the callback may have set it, which ends the
        // scan after the current point. Reaching start ends it normally.
        if (zrerr() != 0 || nmode == start) break;
        // Needs a positive step to come closer to start; AskErrAnal refuses anything below 1.
        nmode -= step;
    }
    // Read before the engine is restored, so the result speaks for the scan alone.
    const bool ok = zrerr() == 0;
    restore();
    return ok;
}

template bool FMMErrorScan(rFMMEngine&, const wgEval&, int, int, int, std::vector<FMMErrAnalPoint>&,
                           const std::function<void(double)>&);
template bool FMMErrorScan(cFMMEngine&, const wgEval&, int, int, int, std::vector<FMMErrAnalPoint>&,
                           const std::function<void(double)>&);

// Turns the points into differences from the first one, which has the largest nmode. The reference
// itself is left out, so each curve has one value fewer than there are points. The real build
// gives one curve; the complex build gives three, in the order real part, loss, imaginary part
// that ErrorAnalysis labels them in.
std::vector<std::vector<float>> FMMErrorCurves(const std::vector<FMMErrAnalPoint>& p, bool complexBuild, bool logScale)
{
    std::vector<std::vector<float>> curves(complexBuild ? 3 : 1);
    for (size_t i = 1; i < p.size(); ++i) {
        if (!complexBuild) {
            curves[0].push_back(LogOrPlain(p[i].value - p[0].value, logScale));
        } else {
            curves[0].push_back(LogOrPlain(p[i].eval.real() - p[0].eval.real(), logScale));
            // The factor brings the imaginary part of beta to the loss the chart labels in 1/cm: a
            // difference of 1e-6 becomes 0.02.
            curves[1].push_back(LogOrPlain((p[i].beta.imag() - p[0].beta.imag()) * 20000, logScale));
            curves[2].push_back(LogOrPlain(p[i].eval.imag() - p[0].eval.imag(), logScale));
        }
    }
    return curves;
}

// ------------------------------------------------------------------ dialog

FMMInfoDlg::FMMInfoDlg(wxWindow* parent, const wgEval* m) : DDialog(parent, "IDD_FMMINFO", 1)
{
    // The mode is copied, so later changes to the caller's object do not reach the dialog. A null
    // pointer leaves the default-constructed mode.
    if (m) mode = *m;
}

void FMMInfoDlg::SetData()
{
    DDialog::SetData();
    RWGuide* g = Guide();
    auto* slices = dynamic_cast<wxItemContainer*>(FindChild("IDC_ISLICE"));
    // The slice list is filled once, although this method runs again at each change of slice.
    // Without a guide it stays unfilled and the next call tries again.
    if (!sliceListFilled && slices && g) {
        slices->Clear();
        // A slice that uses a slab of the project shows that node's path.
        auto* own = dynamic_cast<RWGuide*>(Owner());
        for (int i = 1; i <= g->nSlices(); ++i) {
            wgSlabWGNode* slabNode = nullptr;
            // The owner's slices are matched to the engine's guide by index, which makes sense
            // only when both have the same number. Otherwise the entries show plain numbers.
            if (own && own->nSlices() == g->nSlices() && own->slice(i).slab)
                slabNode = dynamic_cast<wgSlabWGNode*>(own->slice(i).slab->getOwner());
            if (slabNode)
                slices->Append(wxString::Format("%2d %s", i, getSFHandlerName(slabNode).Chars()));
            else
                slices->Append(wxString::Format("%2d", i));
        }
        sliceListFilled = true;
    }
    // selectedSlice counts from 1 and the control from 0. A slice beyond the list leaves the
    // control's selection unchanged.
    if (slices && selectedSlice >= 1 && selectedSlice <= int(slices->GetCount()))
        slices->SetSelection(selectedSlice - 1);
    // A nonzero wgEvalType lists effective indices, zero the undivided roots.
    FillList(*this, "IDC_TELIST", Lines(false, wgEvalType != 0));
    FillList(*this, "IDC_TMLIST", Lines(true, wgEvalType != 0));
}

void FMMInfoDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // The actions below open windows and let events through during long calculations, so a second
    // command could arrive in the middle of one. The flag drops it, and is released only after the
    // error message has been closed.
    if (busy) return;
    busy = true;
    // What the toolkit raised while the window was shown is not the
    // calculation's failure.
    zrFPReset();
    const wxEventType type = event.GetEventType();
    if (name == "IDC_ISLICE") {
        selectedSlice = event.GetSelection() + 1;
        SetData();
    } else if (name == "IDC_TELIST" || name == "IDC_TMLIST") {
        // Both lists share one numbering, with the TE modes of all sets first. With 10 modes and 2
        // sets the offset is 20, so the first TM row becomes mode 21. PlotSlabMode takes the
        // number apart again.
        const int offset = name == "IDC_TMLIST" ? NModes() * Sets() : 0;
        // A single click records the mode for the Plot button; a double click records it and plots
        // at once.
        if (type == wxEVT_LISTBOX) selectedMode = event.GetSelection() + offset + 1;
        if (type == wxEVT_LISTBOX_DCLICK) {
            selectedMode = event.GetSelection() + offset + 1;
            PlotSlabMode();
        }
    } else if (name == "IDC_PLOT") {
        PlotSlabMode();
    } else if (name == "IDC_VIEWRWG") {
        DoViewRWG();
    } else if (name == "IDC_DGNVALS") {
        ShowTests();
    } else if (name == "IDC_ERROR_ANAL") {
        ErrorAnalysis();
    } else {
        DDialog::OnCommand(control, name, event);
    }
    if (zrerr() != 0) zrerr().display(1);
    busy = false;
}

// Has the owner generate a waveguide through a command assigned to a new global variable, then
// fetches the object from that variable and shows it. Going through the interpreter leaves the
// result under a name later commands can use.
void FMMInfoDlg::DoViewRWG()
{
    ZRCommandBase* cmd = commands ? commands : zrAppBase::getCommandObjPtr();
    if (!cmd || zrerr() != 0) return;
    wgSolverParms p;
    // Wavelength and curvature get defaults before GetParms, so they hold a value even if it does
    // not set them.
    p.lambda = wgDefaultLambda;
    p.hcurv = 0.0;
    GetParms(p);
    int nmode = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions o;
    if (!SolverParms2FMM(p, nmode, mmatch, inverseMM, o) || zrerr() != 0) return;
    const ZRString var = cmd->getNewGVARName();
    // The generator's arguments: wavelength, genMode, then the other six
    // options in their stored order.
    char args[200];
    std::snprintf(args, sizeof args, ",%d,%d,%d,%d,%d,%d,%d)", int(o.genMode), int(o.sampleXRES), int(o.sampleYRES),
                  int(o.profileXRES), int(o.profileYRES), int(o.nxHint), int(o.nyHint));
    const std::string text = std::string("Set ") + var.Chars() + "=" + CMDNAME(Owner()).Chars() + ".generaterwg(" +
                             numtoA(p.lambda.GetValue()).Chars() + args;
    lastCommand = text;
    cmd->Execute(text.c_str());
    if (zrerr() != 0) return;
    ZRCommandElt e = cmd->getPublishedElt(var.Chars(), false);
    // Only an object result is read as a pointer. Any other type, or an object that is not a
    // waveguide node, ends as an internal error below.
    ZRObject* o2 = e.getType() == ZRCMD_OBJECT ? static_cast<ZRObject*>(e.getScalarPtr()) : nullptr;
    auto* node = dynamic_cast<RWGuideNode*>(o2);
    if (!node) {
        CodeError("FMMInfoDlg::DoViewRWG", "fmmcegui", 0);
        return;
    }
    if (zrNodeViewManager* views = zrNodeViewManager::getNodeViewManager()) views->ShowView(node, true);
}

// Asks for the range and checks it. The output arguments are written only on success, so after
// false the caller's values are unchanged.
bool FMMInfoDlg::AskErrAnal(const wgEval& m, int& start, int& end, int& step, int& yscale)
{
    if (zrerr() != 0) return false;
    if (m.solverParms.solvid == 0) {
        zrerr().set("Select a valid eigenvalue\n");
        return false;
    }
    FMMErrAnalSettings& s = FMMErrAnalSettingsNow();
    int nmode = 0, inverseMM = 1;
    double mmatch = 0;
    FMMGenOptions options;
    SolverParms2FMM(m.solverParms, nmode, mmatch, inverseMM, options);
    // Proposes the mode's own nmode as the upper end, replacing whatever was entered last time.
    s.end = nmode;
    auto* d = new DDialog(this, "IDD_FMMERRANAL", 1);
    d->SetNameSpace(GetNameSpace());
    // The fields are bound directly to the shared settings, so entries refused below are still
    // remembered there.
    d->DConnect(s.start, "IDC_START");
    d->DConnect(s.end, "IDC_END");
    d->DConnect(s.step, "IDC_STEP");
    d->DConnect(s.yscale, "IDC_YSCALE");
    if (d->DoExecute() != 1) return false;
    // A step smaller than the range leaves at least one value strictly between the ends, hence at
    // least three points. For 10 to 20 a step of 9 passes and gives 20, 11 and 10, while 10 is
    // refused.
    if (s.end <= s.start || s.step < 1 || s.step >= s.end - s.start) {
        zrerr().set("scan params were silly");
        return false;
    }
    if (s.end > kFMMMaxModes) {
        zrerr().set("The error analysis ends at %d slab modes at most (end = %d).\n", kFMMMaxModes, s.end);
        return false;
    }
    start = s.start;
    end = s.end;
    step = s.step;
    yscale = s.yscale;
    return true;
}

template <class E>
std::vector<std::string> FMMInfoDlgT<E>::Lines(bool tm, bool effIndex)
{
    return FMMSliceModeLines(engine, selectedSlice, tm, effIndex);
}

// Decodes selectedMode into polarisation, set and mode index, then builds and plots that mode.
// With 10 modes and 2 sets, number 33 lies past the 20 TE modes: TM, remainder 13, hence set 2,
// mode 3.
template <class E>
void FMMInfoDlgT<E>::PlotSlabMode()
{
    RWGuide* g = engine.FullGuide();
    if (!g || selectedSlice < 1 || selectedSlice > g->nSlices()) return;
    const int sets = Sets(), nm = engine.nmode, total = nm * sets;
    const bool tm = selectedMode > total;
    int h = tm ? selectedMode - total : selectedMode;
    int set = 1;
    if (h > nm) h -= nm, set = 2;
    const auto& modes = tm ? engine.tmModes : engine.teModes;
    // Catches what the decoding could not place, including a selectedMode of 0 when nothing was
    // chosen, before the arrays are indexed.
    if (set > modes.get_dim1() || selectedSlice > modes.get_dim2() || h < 1 || h > modes[set][selectedSlice].get_dim())
        return;
    wgSlabWG slab;
    g->GetSliceSlab(selectedSlice, slab);
    const double lambda = engine.origsvp.lambda.GetValue();
    // The slab is prepared at the engine's wavelength and with its materials, so that it matches
    // the stored eigenvalue the field is built from.
    slab.Prepare(lambda, engine.materbase);
    if (zrerr() != 0) return;
    wgSwgMode<typename FMMScalar<E>::type> m;
    m.isTM = tm ? 1 : 0;
    m.slabEval = modes[set][selectedSlice][h];
    m.SetLambda(lambda);
    // Normalise works on the mode that BuildAA has just filled, so the two calls cannot be
    // swapped.
    swg::BuildAA(m, slab);
    swg::Normalise(m, slab);
    if (zrerr() != 0) return;
    // Resolved at compile time, so each build compiles only the plot call that fits its scalar
    // type.
    if constexpr (std::is_same_v<typename FMMScalar<E>::type, double>)
        PlotSwgModeR(m, slab, 200, nullptr);
    else
        PlotSwgModeC(m, slab, 200, nullptr, false);
}

template <class E>
void FMMInfoDlgT<E>::ShowTests()
{
    FMMOverlapStats stats;
    {
        // The overlap tests of the real build can take a while; the run
        // indicator keeps the windows live and its kill button ends them.
        zrFPReset();
        RunSignal run(std::is_same_v<typename FMMScalar<E>::type, double>);
        engine.CalcOmatrix(&stats);
    }
    // A failed or stopped calculation shows no figures; OnCommand reports the error instead. The
    // run indicator has already ended with the block above, before the message box opens.
    if (zrerr() != 0) return;
    zrMessageBox(wxString::FromUTF8(FMMTestsText(stats)), "FMM Engine", wxOK, this);
}

template <class E>
void FMMInfoDlgT<E>::ErrorAnalysis()
{
    int start = 0, end = 0, step = 0, yscale = 1;
    const wgEval m(mode);
    if (!AskErrAnal(m, start, end, step, yscale)) return;
    // An alias for the member, so the points stay available in the dialog after the chart is
    // drawn.
    std::vector<FMMErrAnalPoint>& points = lastPoints;
    // Cleared first, so a run that fails does not leave the previous chart looking like its
    // result.
    lastChart = nullptr;
    {
        // The run level checks the floating-point flags as it opens: those
        // the toolkit raised while the settings were asked for are not the
        // scan's.
        zrFPReset();
        RunSignal run;
        FMMErrorScan(engine, m, start, end, step, points, [&run](double f) {
            run.Progress(f);
            RunSignal::Spin();
        });
    }
    // The scan's return value is not needed, since each failure leaves an error set. This also
    // covers an error from restoring the engine.
    if (zrerr() != 0) return;
    // The first point is only the reference, so three points are the least that leave two to draw
    // a line through.
    if (points.size() < 3) {
        zrerr().set("Not enough steps to produce analysis.\nPlease increase range or reduce step size.\n");
        return;
    }
    constexpr bool complexBuild = !std::is_same_v<typename FMMScalar<E>::type, double>;
    const bool logScale = yscale != 0;
    const std::vector<std::vector<float>> curves = FMMErrorCurves(points, complexBuild, logScale);
    std::vector<float> xs;
    // Starts at 1 to pair each nmode with the curve value at the same position, since the curves
    // omit the reference too.
    for (size_t i = 1; i < points.size(); ++i) xs.push_back(float(points[i].nmode));
    // The last index is the number of points minus 2: four points give three plotted values, 0 to
    // 2.
    auto* chart = new zvChart(this, "Error anal", 0, int(points.size()) - 2, -1, -1);
    chart->SetGraphTitle("Error Analysis");
    chart->SetXData(xs.data(), "nmode", 0);
    if (!complexBuild) {
        chart->SetYData(curves[0].data(), logScale ? "log10(\\Deval)" : "\\Deval", 0);
    } else {
        chart->SetYData(curves[0].data(), logScale ? "log10(\\DRe(eval))" : "\\DRe(eval)", 0);
        chart->SetYData(curves[1].data(), logScale ? "log10(\\Dloss*(cm))" : "\\Dloss (1/cm)", 0);
        chart->SetYData(curves[2].data(), logScale ? "log10(\\DIm(eval))" : "\\DIm(eval)", 0);
    }
    chart->Plot(true);
    lastChart = chart;
}

template class FMMInfoDlgT<rFMMEngine>;
template class FMMInfoDlgT<cFMMEngine>;

// Opens the dialog for the real engine. An engine of another type, or a null one, fails the cast
// and is reported as an internal error.
void FMMInfoCB(wgUiParent* parent, wgCalcEngine* engine, wgEval* mode)
{
    auto* e = dynamic_cast<rFMMEngine*>(engine);
    if (!e) {
        CodeError("FMMInfoCB", "ceutilsgui", 0);
        return;
    }
    auto* d = new RFMMInfoDlg(wgUiWindow(parent), *e, mode);
    d->DoExecute();
}

// The counterpart for the complex engine, with the same check of the engine type.
void CFMMInfoCB(wgUiParent* parent, wgCalcEngine* engine, wgEval* mode)
{
    auto* e = dynamic_cast<cFMMEngine*>(engine);
    if (!e) {
        CodeError("CFMMInfoCB", "ceutilsgui", 0);
        return;
    }
    auto* d = new CFMMInfoDlg(wgUiWindow(parent), *e, mode);
    d->DoExecute();
}
