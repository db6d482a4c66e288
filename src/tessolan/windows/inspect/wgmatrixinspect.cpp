#include "tessolan/windows/inspect/wgmatrixinspect.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"

namespace {

constexpr double kUnlisted = 1e50;

void Append(std::string& out, const char* spec, double v);

// A coefficient format cut into its literal pieces and its two
// conversions; plain fixed conversions ("%12.9f", "%-8.3f") are written
// without the C library's format parser, which takes most of the time of a
// large export.
struct CoefFormat {
    std::string pieces[3];  // before, between, after (with "%%" resolved)
    std::string specs[2];
    int width[2] = {0, 0}, precision[2] = {6, 6};
    bool fast[2] = {false, false}, left[2] = {false, false};

    explicit CoefFormat(const char* f)
    {
        int k = 0;
        for (const char* p = f; *p; ++p) {
            if (*p != '%') {
                pieces[k] += *p;
                continue;
            }
            if (p[1] == '%') {
                pieces[k] += '%';
                ++p;
                continue;
            }
            const char* start = p++;
            bool minus = false, other = false;
            while (*p && std::strchr("-+ #0", *p)) (*p == '-' ? minus : other) = true, ++p;
            int w = 0, prec = 6;
            while (*p >= '0' && *p <= '9') w = w * 10 + (*p++ - '0');
            if (*p == '.') {
                prec = 0;
                ++p;
                while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
            }
            if (*p == 'l') ++p;
            if (k < 2) {
                specs[k].assign(start, size_t(p - start + 1));
                width[k] = w;
                precision[k] = prec;
                left[k] = minus;
                fast[k] = *p == 'f' && !other && w < 64 && prec < 40;
            }
            ++k;
        }
    }

    // Conversion k of v at p (fast conversions only); returns the end.  At
    // most kMaxFast bytes.
    static constexpr int kMaxFast = 440;
    char* PutFast(char* p, int k, double v) const
    {
        if (std::isfinite(v) && std::fabs(v) < 1e300) {
            // Written in place: the number goes where its expected length
            // puts it, and moves when rounding made it one digit longer.
            const double a = std::fabs(v);
            int digits = 1;
            for (double t = 10; t <= a && digits < 310; t *= 10) ++digits;
            const int guess = digits + (precision[k] > 0 ? 1 + precision[k] : 0) + (std::signbit(v) ? 1 : 0);
            int pad = !left[k] && guess < width[k] ? width[k] - guess : 0;
            const std::to_chars_result r =
                std::to_chars(p + pad, p + pad + kMaxFast - 64, v, std::chars_format::fixed, precision[k]);
            if (r.ec == std::errc()) {
                int len = int(r.ptr - (p + pad));
                if (len != guess && !left[k]) {
                    const int want = len < width[k] ? width[k] - len : 0;
                    std::memmove(p + want, p + pad, size_t(len));
                    pad = want;
                }
                for (int i = 0; i < pad; ++i) p[i] = ' ';
                p += pad + len;
                for (int i = len; left[k] && i < width[k]; ++i) *p++ = ' ';
                return p;
            }
        }
        char buf[kMaxFast];
        int len = std::snprintf(buf, sizeof buf, specs[k].c_str(), v);
        len = len < 0 ? 0 : std::min(len, kMaxFast - 1);
        std::memcpy(p, buf, size_t(len));
        return p + len;
    }

    void Put(std::string& out, int k, double v) const
    {
        char buf[400];
        if (fast[k] && std::isfinite(v) && std::fabs(v) < 1e300) {
            const std::to_chars_result r =
                std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision[k]);
            if (r.ec == std::errc()) {
                const int len = int(r.ptr - buf);
                if (!left[k] && len < width[k]) out.append(size_t(width[k] - len), ' ');
                out.append(buf, size_t(len));
                if (left[k] && len < width[k]) out.append(size_t(width[k] - len), ' ');
                return;
            }
        }
        Append(out, specs[k].c_str(), v);
    }
};

void Append(std::string& out, const char* spec, double v)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, spec, v);
    if (n < 0) return;
    if (n < int(sizeof buf)) {
        out.append(buf, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), spec, v);
    out.append(big.data(), size_t(n));
}

}  // namespace

bool wgCoefficientPair(std::complex<double> z, int format, bool scattering, double& a, double& b)
{
    const int kind = scattering ? format : (format == 0 ? 1 : format == 1 ? 2 : -1);
    switch (kind) {
        case 0:
            a = std::norm(z), b = std::arg(z);
            return true;
        case 1:
            a = std::abs(z), b = std::arg(z);
            return true;
        case 2:
            a = z.real(), b = z.imag();
            return true;
        default:
            a = b = 0;
            return false;
    }
}

std::vector<std::string> wgMatrixListLines(const Matrix<std::complex<double>>& m, int input, int format,
                                           bool scattering)
{
    std::vector<std::string> lines;
    if (input < 1 || input > m.get_cols()) return lines;
    lines.reserve(size_t(m.get_rows()));
    char buf[96];
    for (int j = 1; j <= m.get_rows(); ++j) {
        double a = 0, b = 0;
        wgCoefficientPair(m(j, input), format, scattering, a, b);
        if (!(std::fabs(a) < kUnlisted) || !(std::fabs(b) < kUnlisted))
            std::snprintf(buf, sizeof buf, "%-2d ???", j);
        else
            std::snprintf(buf, sizeof buf, "%-2d %12.7g %12.7g", j, a, b);
        lines.push_back(buf);
    }
    return lines;
}

bool wgCoefFormatValid(const char* format)
{
    if (!format) return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == 'l') ++p;
        if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 2;
}

bool wgWriteSMatrixText(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat,
                        const std::function<bool(const char*, size_t)>& sink)
{
    if (!wgCoefFormatValid(coefFormat)) {
        zrerr().set("coefficient format must hold two number conversions\n");
        return false;
    }
    std::string head = "// TESSOLAN S matrix\n";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d %d %d // input_modes output_modes coef_type\n", m.get_cols(), m.get_rows(),
                  format);
    head += buf;
    const char* const ampl = "// coefficients {ampl,phase}  - one row per input mode\n";
    const char* const real = "// coefficients {real,imag}   - one row per input mode\n";
    const char* comment = nullptr;
    if (scattering)
        comment = format == 0   ? "// coefficients {norm,phase}  - one row per input mode\n"
                  : format == 1 ? ampl
                  : format == 2 ? real
                                : nullptr;
    else
        comment = format == 0 ? ampl : format == 1 ? real : nullptr;
    if (comment) head += comment;
    if (!sink(head.data(), head.size())) return false;
    const CoefFormat f(coefFormat);
    if (f.fast[0] && f.fast[1]) {
        // Each line is built in a reused buffer that holds its longest form;
        // only the pages a line really fills are touched, so a large export
        // costs no new memory per line.  Large matrices are formatted by
        // several threads a batch of lines at a time, and the batch is
        // handed to the sink in order.
        const size_t lit = f.pieces[0].size() + f.pieces[1].size() + f.pieces[2].size();
        const size_t longest = size_t(m.get_rows()) * (lit + 2 * CoefFormat::kMaxFast) + 32;
        auto formatLine = [&](int i, char* p) {
            char* const start = p;
            p += std::snprintf(p, 32, "%-2d ", i);
            for (int j = 1; j <= m.get_rows(); ++j) {
                double a = 0, b = 0;
                wgCoefficientPair(m(j, i), format, scattering, a, b);
                std::memcpy(p, f.pieces[0].data(), f.pieces[0].size());
                p = f.PutFast(p + f.pieces[0].size(), 0, a);
                std::memcpy(p, f.pieces[1].data(), f.pieces[1].size());
                p = f.PutFast(p + f.pieces[1].size(), 1, b);
                std::memcpy(p, f.pieces[2].data(), f.pieces[2].size());
                p += f.pieces[2].size();
            }
            *p++ = '\n';
            return size_t(p - start);
        };
        const size_t cells = size_t(m.get_rows()) * size_t(m.get_cols());
        const int threads =
            cells < 200000 ? 1 : int(std::min<unsigned>(8, std::max(1u, std::thread::hardware_concurrency())));
        const int perThread = 8;
        const int batch = threads * perThread;
        // Left uninitialised: zeroing the longest form of every buffer would
        // touch far more memory than the text itself.
        std::vector<std::unique_ptr<char[]>> bufs(static_cast<size_t>(batch));
        std::vector<size_t> lengths(static_cast<size_t>(batch), 0);
        for (int first = 1; first <= m.get_cols(); first += batch) {
            const int count = std::min(batch, m.get_cols() - first + 1);
            auto work = [&](int t) {
                for (int k = t; k < count; k += threads) {
                    std::unique_ptr<char[]>& b = bufs[size_t(k)];
                    if (!b) b.reset(new char[longest]);
                    lengths[size_t(k)] = formatLine(first + k, b.get());
                }
            };
            if (threads == 1 || count < 2) {
                work(0);
                for (int t = 1; t < threads; ++t) work(t);
            } else {
                std::vector<std::thread> pool;
                for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
                work(0);
                for (std::thread& th : pool) th.join();
            }
            for (int k = 0; k < count; ++k)
                if (!sink(bufs[size_t(k)].get(), lengths[size_t(k)])) return false;
        }
        return true;
    }
    std::string out;
    for (int i = 1; i <= m.get_cols(); ++i) {
        out.clear();
        std::snprintf(buf, sizeof buf, "%-2d ", i);
        out += buf;
        for (int j = 1; j <= m.get_rows(); ++j) {
            double a = 0, b = 0;
            wgCoefficientPair(m(j, i), format, scattering, a, b);
            out += f.pieces[0];
            f.Put(out, 0, a);
            out += f.pieces[1];
            f.Put(out, 1, b);
            out += f.pieces[2];
        }
        out += "\n";
        if (!sink(out.data(), out.size())) return false;
    }
    return true;
}

std::string wgSMatrixText(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat)
{
    std::string out;
    out.reserve(size_t(m.get_cols()) * (size_t(m.get_rows()) * 32 + 8) + 256);
    if (!wgWriteSMatrixText(m, format, scattering, coefFormat, [&out](const char* p, size_t n) {
            out.append(p, n);
            return true;
        }))
        return std::string();
    return out;
}

bool wgWriteSMatrixFile(const Matrix<std::complex<double>>& m, int format, bool scattering, const char* coefFormat,
                        const char* path)
{
    if (!wgCoefFormatValid(coefFormat)) {
        zrerr().set("coefficient format must hold two number conversions\n");
        return false;
    }
    FILE* f = efopen(path, "w");
    if (!f) return false;
    bool ok = wgWriteSMatrixText(m, format, scattering, coefFormat,
                                 [f](const char* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        zrerr().set("Failed to write file \"%s\"\n", path);
        return false;
    }
    return true;
}

std::string wgWithCRLF(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string& wgMatrixInspectFileName()
{
    static std::string name;
    return name;
}

std::string& wgMatrixInspectFormat()
{
    static std::string format = "{%12.9f %12.9f} ";
    return format;
}

// ------------------------------------------------------------------ dialog

namespace {
// The display choices keep their short names; each says what its two
// numbers are.
void SayWhatTheNumbersAre(wxWindow* dialog)
{
    const char* const scattering[] = {
        "norm: |s|², the fraction of the input mode's power carried into the output mode; phase: arg s in "
        "radians",
        "ampl: |s|, the amplitude; phase: arg s in radians", "real and imaginary parts of s"};
    const char* const single[] = {"ampl: |c|, the amplitude; phase: arg c in radians",
                                  "real and imaginary parts of c"};
    if (auto* r = wxDynamicCast(dialog->FindWindow("IDC_DISPLAYCTRL1"), wxRadioBox))
        for (unsigned i = 0; i < r->GetCount() && i < 3; ++i) r->SetItemToolTip(i, wxString::FromUTF8(scattering[i]));
    if (auto* r = wxDynamicCast(dialog->FindWindow("IDC_DISPLAYCTRL2"), wxRadioBox))
        for (unsigned i = 0; i < r->GetCount() && i < 2; ++i) r->SetItemToolTip(i, wxString::FromUTF8(single[i]));
}
}  // namespace

wgMatrixInspectDlg::wgMatrixInspectDlg(wxWindow* parent, const char* title, const Matrix<std::complex<double>>& m)
    : DDialog(parent, "IDD_SMATINSPECT", 1), shown(m)
{
    SetTitle(wxString::FromUTF8(title ? title : ""));
    for (const char* name : {"IDC_COMPONENT", "IDC_DISPLAYCTRL1"})
        if (wxWindow* w = FindChild(name)) w->Hide();
    coefList = wxDynamicCast(FindChild("IDC_COEFLIST"), wxListBox);
    SayWhatTheNumbersAre(this);
    Layout();
}

wgMatrixInspectDlg::wgMatrixInspectDlg(wxWindow* parent, const char* title, const wgTRmatrix& tr, int* comp)
    : DDialog(parent, "IDD_SMATINSPECT", 1), component(comp), scattering(true)
{
    static_cast<ZRObject&>(trans) = static_cast<const ZRObject&>(tr);
    trans.lr = tr.lr;
    trans.ll = tr.ll;
    trans.rl = tr.rl;
    trans.rr = tr.rr;
    if (!comp) CodeError("wgMatrixInspectDlg::wgMatrixInspectDlg", "wgutilsgui", 48);
    SetTitle(wxString::FromUTF8(title ? title : ""));
    if (wxWindow* w = FindChild("IDC_DISPLAYCTRL2")) w->Hide();
    coefList = wxDynamicCast(FindChild("IDC_COEFLIST"), wxListBox);
    SayWhatTheNumbersAre(this);
    Layout();
}

void wgMatrixInspectDlg::SelectComponent()
{
    if (!scattering || !component) return;
    switch (*component) {
        case 0:
            shown = trans.lr;
            break;
        case 1:
            shown = trans.rl;
            break;
        case 2:
            shown = trans.ll;
            break;
        case 3:
            shown = trans.rr;
            break;
        default:
            break;
    }
}

void wgMatrixInspectDlg::SetData()
{
    DDialog::SetData();
    if (auto* t = wxDynamicCast(FindChild("IDC_FILENAME"), wxTextCtrl))
        t->ChangeValue(wxString::FromUTF8(wgMatrixInspectFileName()));
    if (auto* t = wxDynamicCast(FindChild("IDC_FORMAT"), wxTextCtrl))
        t->ChangeValue(wxString::FromUTF8(wgMatrixInspectFormat()));
    if (wxWindow* w = FindChild("IDC_IPMODE")) {
        const wxString text = wxString::Format("%d", inputMode);
        if (auto* t = wxDynamicCast(w, wxTextCtrl))
            t->ChangeValue(text);
        else
            w->SetLabel(text);
    }
    if (auto* r = wxDynamicCast(FindChild(scattering ? "IDC_DISPLAYCTRL1" : "IDC_DISPLAYCTRL2"), wxRadioBox))
        if (displayFormat >= 0 && displayFormat < int(r->GetCount())) r->SetSelection(displayFormat);
    if (scattering && component) {
        if (auto* r = wxDynamicCast(FindChild("IDC_COMPONENT"), wxRadioBox))
            if (*component >= 0 && *component < int(r->GetCount())) r->SetSelection(*component);
    }
    if (scattering && !component) return;
    SelectComponent();
    if (!coefList) return;
    coefList->Freeze();
    coefList->Clear();
    const std::vector<std::string> lines = wgMatrixListLines(shown, inputMode, displayFormat, scattering);
    wxArrayString items;
    items.reserve(lines.size());
    for (const std::string& l : lines) items.push_back(wxString::FromUTF8(l));
    if (!items.empty()) coefList->Append(items);
    if (firstVisible > 0 && firstVisible < int(coefList->GetCount())) coefList->SetFirstItem(firstVisible);
    coefList->Thaw();
}

void wgMatrixInspectDlg::GetData()
{
    DDialog::GetData();
    if (auto* t = wxDynamicCast(FindChild("IDC_FILENAME"), wxTextCtrl))
        wgMatrixInspectFileName() = std::string(t->GetValue().utf8_str());
    if (auto* t = wxDynamicCast(FindChild("IDC_FORMAT"), wxTextCtrl))
        wgMatrixInspectFormat() = std::string(t->GetValue().utf8_str());
    if (auto* r = wxDynamicCast(FindChild(scattering ? "IDC_DISPLAYCTRL1" : "IDC_DISPLAYCTRL2"), wxRadioBox))
        displayFormat = r->GetSelection();
    if (scattering && component)
        if (auto* r = wxDynamicCast(FindChild("IDC_COMPONENT"), wxRadioBox)) *component = r->GetSelection();
    if (coefList) firstVisible = coefList->GetTopItem();
}

bool wgMatrixInspectDlg::WriteFile()
{
    return wgWriteSMatrixFile(shown, displayFormat, scattering, wgMatrixInspectFormat().c_str(),
                              wgMatrixInspectFileName().c_str());
}

void wgMatrixInspectDlg::WriteClipboard()
{
    const std::string text = wgSMatrixText(shown, displayFormat, scattering, wgMatrixInspectFormat().c_str());
    if (zrerr() != 0) return;
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(wgWithCRLF(text))));
    wxTheClipboard->Close();
}

void wgMatrixInspectDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    const int columns = shown.get_cols();
    if (name == "IDC_UP") {
        if (inputMode < columns) {
            GetData();
            ++inputMode;
            SetData();
        }
    } else if (name == "IDC_DOWN") {
        if (inputMode > 1) {
            GetData();
            --inputMode;
            SetData();
        }
    } else if (name == (scattering ? "IDC_DISPLAYCTRL1" : "IDC_DISPLAYCTRL2") || name == "IDC_COMPONENT") {
        DDialog::OnCommand(control, name, event);
        GetData();
        SetData();
    } else if (name == "IDC_WRITEFILE") {
        GetData();
        if (WriteFile() && zrerr() == 0) {
            char buf[600];
            std::snprintf(buf, sizeof buf, "File \"%s\" written", wgMatrixInspectFileName().c_str());
            zrMessageBox(wxString::FromUTF8(buf), "TESSOLAN", wxOK | wxCENTRE, this);
        }
    } else if (name == "IDC_WRITECB") {
        GetData();
        WriteClipboard();
    } else {
        DDialog::OnCommand(control, name, event);
    }
    if (zrerr() != 0) zrerr().display(1);
}
