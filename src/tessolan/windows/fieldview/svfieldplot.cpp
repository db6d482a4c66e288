/*
 * Builds and draws two longitudinal maps of a device, one of its field and one of its index or
 * loss, and exports the field map as text. In both graphs SetView stores the cut and updates the
 * evaluator, whose OnEvaluate leads to Fill; Fill gathers per-element profiles, moves them to
 * device coordinates and finds the value range. BuildChart then draws the stored profiles without
 * computing them again. The view settings are shared by the graphs of a kind, so checksums over
 * them and the device structure tell whether a graph's profiles still match.
 */
#include "tessolan/windows/fieldview/svfieldplot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svnodecontext.h"
#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uidrawoptions.h"

zrClassInfo SVfieldGraph::cinfo_SVfieldGraphObject("SVfieldGraphObject", &UICZVObject::cinfo_UICZVObject, nullptr,
                                                   nullptr);
zrClassInfo SVfieldGraph::Evaluation::cinfo_SVfieldGraph("SVfieldGraph", &Updatable::cinfo_Updatable, nullptr, nullptr);
zrClassInfo SVrixGraph::cinfo_SVrixGraphObject("SVrixGraphObject", &UICZVObject::cinfo_UICZVObject, nullptr, nullptr);
zrClassInfo SVrixGraph::Evaluation::cinfo_SVrixGraph("SVrixGraph", &Updatable::cinfo_Updatable, nullptr, nullptr);

// One instance, created on first use, serves the field graphs together: a changed setting can put
// several of them out of date at once.
SVFieldViewSettings& svFieldView()
{
    static SVFieldViewSettings s;
    return s;
}

SVRixViewSettings& svRixView()
{
    static SVRixViewSettings s;
    return s;
}

namespace {

// kCodes and kCodeNames are parallel: an index from svFieldComponentIndex selects the same
// component in both, so their order must be changed together.
const int kCodes[7] = {SV_CPT_EX, SV_CPT_EY, SV_CPT_EZ, SV_CPT_HX, SV_CPT_HY, SV_CPT_HZ, SV_CPT_INTENSITY};
const char* const kCodeNames[7] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz", "Intensity (t.avg.)"};
const char* const kRixNames[6] = {"Nxx", "Nyy", "Nzz", "ALPHAxx", "ALPHAyy", "ALPHAzz"};

// The z samples of a device: 200 when not positive.
int ZSteps(int n) { return n > 0 ? n : 200; }

// Widens [lo, hi] by [a, b]; an empty range (lo > hi) is replaced.
void Widen(float& lo, float& hi, float a, float b)
{
    if (lo > hi) {
        lo = a;
        hi = b;
        return;
    }
    lo = std::min(lo, a);
    hi = std::max(hi, b);
}

// Moves the profiles from position from (counted from 1) to the end of the list by dz along the
// device and dt across it. Callers pass the size before an element was added plus one, so earlier
// elements are not moved twice.
void Shift(List<PlotDataElt>& list, int from, double dz, double dt)
{
    for (int i = from; i <= list.size(); ++i) {
        PlotDataElt& p = list[i];
        for (int k = p.zaxis.get_lbd(); k <= p.zaxis.get_ubd(); ++k) p.zaxis[k] = float(p.zaxis[k] + dz);
        for (int k = p.xaxis.get_lbd(); k <= p.xaxis.get_ubd(); ++k) p.xaxis[k] = float(p.xaxis[k] + dt);
    }
}

// The cut rectangle with a zero extent opened to 0 .. 1.
RectT<double> OpenRange(RectT<double> r)
{
    // The vertical pair runs downwards, y1 being the top and y2 the bottom, so the default is y1 =
    // 1, y2 = 0. A zero extent at 3 becomes 0 .. 1, not a range around 3.
    if (r.y1 == r.y2) {
        r.y2 = 0;
        r.y1 = 1;
    }
    if (r.x2 == r.x1) {
        r.x1 = 0;
        r.x2 = 1;
    }
    return r;
}

}  // namespace

int svFieldComponentCode(int index) { return index >= 0 && index < 7 ? kCodes[index] : -1; }

int svFieldComponentIndex(int code)
{
    // The component is looked up by the low nine bits, so part flags above them do not prevent a
    // match.
    const int c = code & 511;
    for (int i = 0; i < 7; ++i)
        if (kCodes[i] == c) return i;
    return -1;
}

const char* svFieldComponentName(int index) { return index >= 0 && index < 7 ? kCodeNames[index] : ""; }

const char* svRixComponentName(int component)
{
    return component >= 1 && component <= 6 ? kRixNames[component - 1] : "";
}

// The format is later handed to fprintf with one double, so it must hold exactly one floating
// conversion. "%.6g" and "%%%e" pass; "%d", "%s", "%*g", "%lf" and "%g %g" are refused, as is a
// lone "%" at the end, where the terminator is no conversion letter.
bool svIsNumberFormat(const char* format)
{
    if (!format) return false;
    int conversions = 0;
    for (const char* s = format; *s; ++s) {
        if (*s != '%') continue;
        ++s;
        if (*s == '%') continue;
        while (*s == '-' || *s == '+' || *s == ' ' || *s == '#' || *s == '0' || *s == '\'') ++s;
        // Width and precision are bounded: a huge one writes without end.
        int width = 0;
        while (std::isdigit(static_cast<unsigned char>(*s))) {
            width = width * 10 + (*s - '0');
            if (width > 100) return false;
            ++s;
        }
        if (*s == '.') {
            ++s;
            int precision = 0;
            while (std::isdigit(static_cast<unsigned char>(*s))) {
                precision = precision * 10 + (*s - '0');
                if (precision > 100) return false;
                ++s;
            }
        }
        const char c = *s;
        if (!(c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G' || c == 'a' || c == 'A'))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

double svProfileValue(const PlotDataElt& d, int k, int t, double phase)
{
    if (!d.field1.alloced() || k < d.field1.get_lbd() || k > d.field1.get_ubd()) return 0;
    const Array1d<float>& re = d.field1[k];
    if (!re.alloced() || t < re.get_lbd() || t > re.get_ubd()) return 0;
    double v = re[t];
    if (phase != 0 && d.field2.alloced() && k <= d.field2.get_ubd() && d.field2[k].alloced() &&
        t <= d.field2[k].get_ubd())
        v = v * std::cos(2 * M_PI * phase) + d.field2[k][t] * std::sin(2 * M_PI * phase);
    return v;
}

void svPlotProfiles(zvZentavisW& chart, const List<PlotDataElt>& profiles, int viewMode, int levels, int contours,
                    double vmin, double vmax, double phase)
{
    if (viewMode != 0 && viewMode != 1) return;
    // At least one contour is needed, because the contour step below divides by this number.
    if (viewMode == 0 && contours < 1) return;
    const double c = std::cos(2 * M_PI * phase), s = std::sin(2 * M_PI * phase);
    std::vector<float> values;
    std::vector<float*> rows;
    for (int p = 1; p <= profiles.size(); ++p) {
        const PlotDataElt& d = profiles[p];
        if (!d.field1.alloced() || !d.xaxis.alloced() || !d.zaxis.alloced()) continue;
        const int n = d.field1.get_ubd(), m = d.xaxis.get_ubd();
        if (n < 0 || m < 0 || d.zaxis.get_ubd() < n) continue;
        const bool complex = d.field2.alloced() && phase != 0;
        // The chart takes a table of row pointers, so the samples are laid out in one block of (n
        // + 1) * (m + 1) floats. The block gets its full size before pointers into it are taken,
        // since a later growth would invalidate them. Cells that a short row does not reach stay
        // 0.
        values.assign(size_t(n + 1) * size_t(m + 1), 0.0f);
        rows.assign(size_t(n + 1), nullptr);
        for (int k = 0; k <= n; ++k) {
            float* row = &values[size_t(k) * size_t(m + 1)];
            rows[size_t(k)] = row;
            const Array1d<float>& re = d.field1[k];
            for (int t = 0; t <= m && t <= re.get_ubd(); ++t) {
                double v = re[t];
                if (complex && k <= d.field2.get_ubd() && d.field2[k].alloced() && t <= d.field2[k].get_ubd())
                    v = v * c + d.field2[k][t] * s;
                row[t] = float(v);
            }
        }
        float* z = const_cast<float*>(&d.zaxis[0]);
        float* x = const_cast<float*>(&d.xaxis[0]);
        if (viewMode == 1)
            chart.ColourMap(rows.data(), z, x, 0, n, 0, m, levels, false);
        else
            chart.Contour(rows.data(), z, x, 0, n, 0, m, (vmax - vmin) / contours);
    }
}

// ============================================================ field plot

SVfieldGraph::SVfieldGraph(SVnodeContext* n, SVfieldData* data) : node(n), fieldData(data)
{
    widget.SetMapscheme(2, -1);
}

SVfieldGraph::~SVfieldGraph() { profiles.unalloc(); }

void SVfieldGraph::SetView(const RectT<double>& r, int p)
{
    plane = p;
    if (wgMsgLevel > 0) lprintf("building field profile...\n");
    // Written as a negated comparison so that a NaN wavelength is refused as well as zero or a
    // negative one. With an error pending the old range and profiles stay in place.
    if (!node || !(node->GetLambda() > 0)) zrerr().set("invalid wavelength\n");
    if (zrerr()) return;
    range = OpenRange(r);
    deviceLength = range.x2 - range.x1;
    evaluator.Update(nullptr);
}

// The inputs of the field plot that are its own; the chain of the field
// data below can report itself out of date while its results stand.
CheckSum SVfieldGraph::ViewSum()
{
    // Plot type, map levels, contour count and phase are left out because they affect just the
    // chart, not the profiles. The depth counts only with depthProfile 1, so moving it otherwise
    // causes no recalculation. A new setting that Fill reads belongs here and in
    // OnDeclareChildren.
    CheckSum c;
    const SVFieldViewSettings& v = svFieldView();
    c.Append(v.fieldComponent);
    c.Append(v.fieldPart);
    c.Append(v.depthProfile);
    if (v.depthProfile == 1) c.Append(v.depthPos);
    c.Append(plane);
    c.Append(ZSteps(nzsteps));
    c.Append(deviceLength);
    c.Append(DeviceStructureCheckSum(fieldData ? fieldData->Device() : nullptr));
    return c;
}

bool SVfieldGraph::IsOutOfDate() { return !made || !(ViewSum() == madeFor); }

void SVfieldGraph::Evaluation::OnDeclareChildren(DepTreeEvent& event)
{
    // The coefficients are declared as a child so that the dependency tree knows the profiles rest
    // on them; Fill reads them through fieldData.
    if (graph->fieldData) event.DeclareChild(&graph->fieldData->coeffData);
    if (CheckSum* c = getEvtCsum(event)) {
        const SVFieldViewSettings& v = svFieldView();
        c->Append(v.fieldComponent);
        c->Append(v.fieldPart);
        c->Append(v.depthProfile);
        if (v.depthProfile == 1) c->Append(v.depthPos);
        c->Append(graph->plane);
        // The sampling and the cut's length decide the profiles as well.
        c->Append(ZSteps(graph->nzsteps));
        c->Append(graph->deviceLength);
    }
}

void SVfieldGraph::Evaluation::OnEvaluate() { graph->Evaluate(); }

void SVfieldGraph::Evaluate()
{
    // Cleared first and set again only without an error, so a failed fill leaves the graph out of
    // date. The checksum is taken after the fill and describes the settings of the last success.
    made = false;
    Fill();
    made = !zrerr();
    if (made) madeFor = ViewSum();
}

namespace {
// The intensity, or the amplitude (part bits 0) of one component: values
// that are never negative.
bool IsMagnitude(int code) { return code == SV_CPT_INTENSITY || (code & (SV_CPT_IMAG | SV_CPT_REAL)) == 0; }
}  // namespace

// Goes through the field records in order. An element supplies profiles in its own coordinates,
// which are then moved by the record's start and the element's offset. The range starts empty as 0
// .. -1, so the first element with data replaces it instead of being merged with zero.
void SVfieldGraph::Fill()
{
    if (wgMsgLevel > 0) lprintf("building field plot data ....\n");
    RunSignal run;
    run.Progress(0);
    vmin = 0;
    vmax = -1;
    profiles.unalloc();
    if (zrerr() || !fieldData || !node) return;
    SVelement* device = fieldData->Device();
    if (!device) return;
    const SVFieldViewSettings& view = svFieldView();
    const int N = ZSteps(nzsteps);
    const int count = fieldData->size();
    const double length = deviceLength > 0 ? deviceLength : device->GetLength();
    for (int i = 1; i <= count; ++i) {
        SVfieldDataElt& rec = (*fieldData)[i];
        SVelement* e = rec.elt;
        if (!e) continue;
        const double Le = e->GetLength();
        if (Le == 0) continue;
        double h = 0, v = 0, a3 = 0, a4 = 0;
        // The tiny step past the start asks for the offsets inside this element and not on the
        // joint with the one before.
        device->GetOffsets(h, v, a3, a4, rec.zStart + 1e-12);
        // In plane 1 the map is moved by h and the cut depth is measured from v; otherwise the
        // roles swap. With h = 2, v = 0.5 and depthPos = 1.5, plane 1 gives shift 2 and cut 1.
        const double shift = plane == 1 ? h : v;
        const double cut = plane == 1 ? view.depthPos - v : view.depthPos - h;
        // Samples are shared out by length: 200 over a length of 100 gives an element of length 25
        // its 50. Short elements still get 2, enough for a start and an end.
        const int nz = std::max(2, int(N * Le / (length > 0 ? length : Le)));
        float lo = 0, hi = -1;
        const int before = profiles.size();
        // A reversed element is entered from its far end, so what travels forward in the device
        // travels backward in the element and the two coefficient sets change places.
        const Vector<std::complex<double>>& A = rec.reversed ? rec.bwdCoeffs : rec.fwdCoeffs;
        const Vector<std::complex<double>>& B = rec.reversed ? rec.fwdCoeffs : rec.bwdCoeffs;
        if (!rec.reversed) {
            e->getVZfield(lo, hi, profiles, A, B, uint32_t(view.fieldComponent), view.fieldPart, nz, plane,
                          view.depthProfile == 1, cut);
        } else {
            List<PlotDataElt> tmp;
            e->getVZfield(lo, hi, tmp, A, B, uint32_t(view.fieldComponent), view.fieldPart, nz, plane,
                          view.depthProfile == 1, cut);
            if (tmp.size() > 0) {
                const PlotDataElt& last = tmp[tmp.size()];
                const double E = last.zaxis.alloced() ? last.zaxis[last.zaxis.get_ubd()] : 0;
                // Mirrors the element: the profiles are taken last to first, and within one the
                // rows are reversed and z becomes E - z. With E = 10, samples at 0, 4, 10 become
                // 0, 6, 10, so z still rises along the device.
                for (int j = tmp.size(); j >= 1; --j) {
                    const PlotDataElt& src = tmp[j];
                    PlotDataElt m;
                    const int n = src.zaxis.get_ubd();
                    m.xaxis = src.xaxis;
                    m.zaxis.alloc(0, n);
                    if (src.field1.alloced()) m.field1.alloc(0, src.field1.get_ubd());
                    if (src.field2.alloced()) m.field2.alloc(0, src.field2.get_ubd());
                    for (int k = 0; k <= n; ++k) {
                        m.zaxis[k] = float(E - src.zaxis[n - k]);
                        if (src.field1.alloced() && n - k <= src.field1.get_ubd() && k <= m.field1.get_ubd())
                            m.field1[k] = src.field1[n - k];
                        if (src.field2.alloced() && n - k <= src.field2.get_ubd() && k <= m.field2.get_ubd())
                            m.field2[k] = src.field2[n - k];
                    }
                    profiles.append(m);
                }
            }
        }
        if (zrerr()) return;
        if (hi >= lo) {
            Widen(vmin, vmax, lo, hi);
            Shift(profiles, before + 1, rec.zStart, shift);
            if (profiles.size() > 0) {
                PlotDataElt& last = profiles[profiles.size()];
                const int top = last.zaxis.get_ubd();
                if (top >= 0) {
                    // Elements without a record leave a gap, which is closed by stretching the
                    // last sample. If records 3 and 5 follow each other, element 3 is drawn up to
                    // the start of 5; after the last record the map is stretched to the device's
                    // end.
                    if (i < count && (*fieldData)[i + 1].eltIndex > rec.eltIndex + 1)
                        last.zaxis[top] = float((*fieldData)[i + 1].zStart);
                    else if (i == count && rec.eltIndex < device->CountElts())
                        last.zaxis[top] = float(device->GetLength());
                }
            }
        }
        run.Progress(double(i) / count);
        if (zrerr()) return;
    }
    if (profiles.size() > 0 && profiles[1].field2.alloced()) {
        // With two field parts vmax is handled as a squared amplitude. Its root bounds re * cos +
        // im * sin at any phase, so 4 gives the fixed range -2 .. 2 and the colours keep their
        // meaning as the phase changes. Intensity starts at 0 instead.
        vmax = std::sqrt(std::max(vmax, 0.0f));
        vmin = (view.fieldComponent == SV_CPT_INTENSITY) ? 0 : -vmax;
    } else if (vmax >= vmin && IsMagnitude(view.fieldComponent)) {
        // An intensity or amplitude map starts at zero: spread over its own
        // minimum to maximum, a few per cent of beating would take the whole
        // colour range and a nearly even field would look dark in places.
        vmin = 0;
    }
}

void SVfieldGraph::BuildChart(double p)
{
    // A new phase needs only this call: the stored profiles hold both parts, and svPlotProfiles
    // combines them.
    phase = p;
    const SVFieldViewSettings& view = svFieldView();
    widget.Clear();
    widget.SetBorders(0, 0, 0, 0);
    widget.OpenGraph(12);
    widget.SetXAxis(range.x1, range.x2, 0, "", 32, -1);
    widget.SetYAxis(range.y2, range.y1, 0, "", 32, -1);
    widget.ZAxis3D(vmin, vmax, 0, "", 32, -1);
    svPlotProfiles(widget, profiles, view.plotType, view.mapLevels, view.nContours, vmin, vmax, p);
    widget.End();
}

void SVfieldGraph::Draw(uiDrawOptions& options) { UICZVObject::Draw(options); }

bool SVfieldGraph::WriteProfileFile(const char* file, const char* format)
{
    if (zrerr()) return false;
    if (profiles.size() == 0) {
        zrerr().set("no field profile available!\n");
        return false;
    }
    // The checks on data and format come before the file is opened, since opening with "w" would
    // already have emptied an existing file.
    if (!svIsNumberFormat(format)) {
        zrerr().set("export format must hold one number conversion\n");
        return false;
    }
    FILE* f = file ? std::fopen(file, "w") : nullptr;
    if (!f) {
        zrerr().set("could not write to file \n%s\n", file ? file : "");
        return false;
    }
    auto number = [&](double v) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::fprintf(f, format, v);
#pragma GCC diagnostic pop
        std::fputs(" ", f);
    };
    // Profiles can share one table when their vertical samples agree in number and, within 1e-10,
    // in position, because a table has a single header row for them.
    auto sameCoords = [](const PlotDataElt& a, const PlotDataElt& b) {
        if (a.xaxis.get_ubd() != b.xaxis.get_ubd()) return false;
        for (int k = 0; k <= a.xaxis.get_ubd(); ++k)
            if (std::fabs(double(a.xaxis[k]) - double(b.xaxis[k])) > 1e-10) return false;
        return true;
    };
    auto block = [&](int j, int i, bool imag) {
        const PlotDataElt& last = profiles[i];
        const int V = last.xaxis.get_ubd();
        std::fputs("//first row is vertical coord:\n", f);
        std::fputs("//first columm is horizontal coord:\n", f);
        // Fills the corner above the column of z values, so that the header row has as many
        // entries as the rows below it.
        number(0);
        for (int t = 0; t <= V; ++t) number(last.xaxis[t]);
        std::fputs("\n", f);
        for (int l = j; l <= i; ++l) {
            const PlotDataElt& p = profiles[l];
            const Array1d<Array1d<float>>& grid = imag ? p.field2 : p.field1;
            for (int k = 0; k <= p.zaxis.get_ubd(); ++k) {
                number(p.zaxis[k]);
                const bool row = grid.alloced() && k <= grid.get_ubd() && grid[k].alloced();
                // Writes a value for each vertical coordinate even when the row is short or
                // absent, putting 0 there, which keeps the table rectangular.
                for (int t = 0; t <= V; ++t) number(row && t <= grid[k].get_ubd() ? grid[k][t] : 0.0);
                std::fputs("\n", f);
            }
        }
        std::fputs("\n", f);
    };
    const int count = profiles.size();
    int j = 1, H = 0;
    for (int i = 1; i <= count; ++i) {
        const PlotDataElt& p = profiles[i];
        H += p.zaxis.get_ubd();
        // Extends the current run while the next profile has the same vertical samples; j is the
        // run's first profile and also the section number. If profiles 1 to 3 agree and 4 differs,
        // the file holds SECTION 1 and SECTION 4.
        if (i < count && sameCoords(p, profiles[i + 1])) continue;
        const bool complex = p.field2.alloced();
        std::fprintf(f, "SECTION %d:\n", j);
        std::fputs("//horizontal, vertical array dimensions\n", f);
        std::fprintf(f, "%d %d\n", H, p.xaxis.get_ubd());
        std::fputs(
            complex ? "//real field matrix (horizontal X vertical):\n" : "//field matrix (horizontal X vertical):\n",
            f);
        block(j, i, false);
        if (complex) {
            std::fputs("//imag field matrix (horizontal X vertical):\n", f);
            block(j, i, true);
        }
        j = i + 1;
        H = 0;
    }
    // Buffered text may not reach the disk until the close, so its result decides whether the
    // export succeeded.
    const bool ok = std::fclose(f) == 0;
    if (!ok) zrerr().set("could not write to file \n%s\n", file);
    return ok;
}

// ============================================================ index plot

SVrixGraph::SVrixGraph(SVnodeContext* n) : node(n) { widget.SetMapscheme(2, -1); }

SVrixGraph::~SVrixGraph() { profiles.unalloc(); }

void SVrixGraph::SetView(const RectT<double>& r, int p)
{
    plane = p;
    if (wgMsgLevel > 0) lprintf("building field profile...\n");
    if (zrerr()) return;
    range = OpenRange(r);
    deviceLength = range.x2 - range.x1;
    evaluator.Update(nullptr);
}

void SVrixGraph::Evaluation::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    // The work below only feeds a checksum, so an event that carries none needs nothing from here.
    if (!c) return;
    SVelement* device = graph->node ? graph->node->Element() : nullptr;
    if (device) {
        if (Updatable* ev = device->GetEvaluator()) c->Append(ev->GetCheckSum());
        // An edit not yet evaluated still changes the structure drawn.
        c->Append(DeviceStructureCheckSum(device));
    }
    const SVRixViewSettings& v = svRixView();
    c->Append(v.rixComponent);
    c->Append(graph->nx);
    c->Append(graph->ny);
    c->Append(v.nz);
    c->Append(graph->plane);
    c->Append(v.depthProfile);
    if (v.depthProfile == 1) c->Append(v.depthPos);
}

void SVrixGraph::Evaluation::OnEvaluate() { graph->Evaluate(); }

// Sums the view's own inputs and the device structure, but not the device evaluator's checksum
// that OnDeclareChildren adds. Settings read by Fill must appear in both places.
CheckSum SVrixGraph::ViewSum()
{
    CheckSum c;
    const SVRixViewSettings& v = svRixView();
    c.Append(v.rixComponent);
    c.Append(nx);
    c.Append(ny);
    c.Append(v.nz);
    c.Append(plane);
    c.Append(v.depthProfile);
    if (v.depthProfile == 1) c.Append(v.depthPos);
    c.Append(DeviceStructureCheckSum(node ? node->Element() : nullptr));
    return c;
}

bool SVrixGraph::IsOutOfDate() { return !made || !(ViewSum() == madeFor); }

void SVrixGraph::Evaluate()
{
    made = false;
    Fill();
    made = !zrerr();
    if (made) madeFor = ViewSum();
}

// Walks the device by position, asking LocateZ which element lies at z, collecting its profiles in
// local coordinates and shifting them to the element's start. Unlike the field plot it needs
// neither field records nor a wavelength.
void SVrixGraph::Fill()
{
    SVelement* device = node ? node->Element() : nullptr;
    const double L = device ? device->GetLength() : 0;
    if (!(L > 0)) {
        zrerr().set("device length must be > zero!");
        return;
    }
    if (wgMsgLevel > 0) lprintf("building RIX plot data ....\n");
    RunSignal run;
    run.Progress(0);
    if (zrerr()) return;
    const SVRixViewSettings& view = svRixView();
    vmin = 0;
    vmax = -1;
    const int u = view.nz >= 1 ? view.nz : 200;
    profiles.unalloc();
    // Starts just inside the first element. As z then grows by whole element lengths, the small
    // excess carries over and the next lookup also falls past the joint, not on it.
    double z = 1e-10;
    // Every pass moves on by at least L / u: a position without an element
    // of non-zero length cannot hold the walk.
    for (int pass = 0; pass <= 4 * u + 4; ++pass) {
        const SVeltLocation at = device->LocateZ(z, true);
        double d = 0;
        if (at.elt) {
            SVelement* e = at.elt;
            const double z0 = at.zStart;
            d = e->GetLength();
            double h = 0, v = 0, a3 = 0, a4 = 0;
            device->GetOffsets(h, v, a3, a4, z0 + 1e-12);
            const double shift = plane == 1 ? h : v;
            const double cut = plane == 1 ? view.depthPos - v : view.depthPos - h;
            // An element gets its share of the u slices by length, at least 2: u = 200, d = 5 and
            // L = 100 give 10.
            const int count = std::max(2, int(u * d / L));
            float lo = 0, hi = -1;
            const int before = profiles.size();
            if (!at.reversed) {
                e->getXZYZprofile(lo, hi, profiles, view.rixComponent, nx, ny, count, plane, view.depthProfile == 1,
                                  cut);
            } else {
                List<PlotDataElt> tmp;
                e->getXZYZprofile(lo, hi, tmp, view.rixComponent, nx, ny, count, plane, view.depthProfile == 1, cut);
                // Puts the slices in reverse order and gives them new, evenly spaced ends. With d
                // = 10 and count = 5 the last slice comes first and covers 0 .. 2, the one before
                // it 2 .. 4. A slice with a single z sample has no two ends to set and is left
                // alone.
                for (int j = 0, k = tmp.size(); k >= 1; --k, ++j) {
                    PlotDataElt m = tmp[k];
                    if (m.zaxis.get_ubd() >= 1) {
                        m.zaxis[0] = float(j * d / count);
                        m.zaxis[m.zaxis.get_ubd()] = float((j + 1) * d / count);
                    }
                    profiles.append(m);
                }
            }
            if (zrerr()) return;
            if (hi >= lo) {
                Widen(vmin, vmax, lo, hi);
                Shift(profiles, before + 1, z0, shift);
            }
        }
        z += std::max(d, L / u);
        if (z > L) break;
        // Carries the last profile on to the next position, so a stretch that yields no profiles
        // is covered by its predecessor and not left blank.
        if (profiles.size() > 0) {
            PlotDataElt& last = profiles[profiles.size()];
            if (last.zaxis.get_ubd() >= 0) last.zaxis[last.zaxis.get_ubd()] = float(z);
        }
        run.Progress(z / L);
    }
    if (profiles.size() == 0) return;
    PlotDataElt& last = profiles[profiles.size()];
    // The walk stops before stretching the final profile, so its end is set here to the exact
    // device length.
    if (last.zaxis.get_ubd() >= 0) last.zaxis[last.zaxis.get_ubd()] = float(L);
    if (profiles[1].field2.alloced()) {
        vmax = std::sqrt(std::max(vmax, 0.0f));
        vmin = -vmax;
    }
}

// Drawn at phase 0, which shows field1 alone even when a second part exists.
void SVrixGraph::BuildChart()
{
    const SVRixViewSettings& view = svRixView();
    widget.Clear();
    widget.SetBorders(0, 0, 0, 0);
    widget.OpenGraph(12);
    widget.SetXAxis(range.x1, range.x2, 0, "", 32, -1);
    widget.SetYAxis(range.y2, range.y1, 0, "", 32, -1);
    widget.ZAxis3D(vmin, vmax, 0, "", 32, -1);
    svPlotProfiles(widget, profiles, view.plotType, view.mapLevels, view.nContours, vmin, vmax, 0);
    widget.End();
}

void SVrixGraph::Draw(uiDrawOptions& options)
{
    const std::string label = std::string("Field: ") + svRixComponentName(svRixView().rixComponent);
    // The label is centred over the horizontal range and set 6 per cent of the height below the
    // bottom edge: for y1 = 1 and y2 = 0 it lies at -0.06.
    options.UCS_DrawText(wxString::FromUTF8(label.c_str()), (range.x1 + range.x2) / 2,
                         range.y2 - 0.06 * (range.y1 - range.y2), true);
    UICZVObject::Draw(options);
}
