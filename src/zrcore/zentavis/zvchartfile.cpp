// The line chart's text file (ZVCHART): written by ExportData, read by
// ImportFile, and the export command with its number format dialog.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/toplevel.h>
#include <wx/dataobj.h>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvchart.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvutil.h"

namespace {

const char* const kChartSeparator = "//----------------------------------------------------------";
const char* const kChartCorrupt = "corrupt chart file?";
// No line of a chart file is longer than this (a data row of 1026 columns
// with wide formats is well below it).
const size_t kChartMaxLine = 1 << 20;

// A title goes between double quotes on one line: a quote or a line end in
// it would end it early, so they are written as a single quote and a blank.
std::string ChartQuotable(const std::string& s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '"') c = '\'';
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

void ChartColumnLine(std::string& out, const char* keyword, const std::string& title, const zvChartAxis& r,
                     char axis)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s %2d \"", keyword, r.styleIndex);
    out += buf;
    out += ChartQuotable(title);
    out += "\" \"";
    out += ChartQuotable(r.minText);
    out += "\" \"";
    out += ChartQuotable(r.maxText);
    std::snprintf(buf, sizeof buf,
                  "\" %d %d %d %d %d %d %d %d %d %d // %c title min max position logscale tickstyle nano linestyle "
                  "linecolour markstyle plotstyle include matchscale\n",
                  r.position, r.logScale, r.tickStyle, r.nAnnotations, r.lineStyle, r.lineColour, r.markStyle,
                  r.plotStyle, r.include, r.matchScale, axis);
    out += buf;
}

// One line without its line end (LF, CR LF or CR); false at the end of the
// file.  A line longer than `limit` sets `tooLong`.
bool ChartReadLine(FILE* f, std::string& line, bool& tooLong)
{
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            const int n = std::fgetc(f);
            if (n != '\n' && n != EOF) std::ungetc(n, f);
            break;
        }
        if (line.size() >= kChartMaxLine) {
            tooLong = true;
            return false;
        }
        line += char(c);
        c = std::fgetc(f);
    }
    return true;
}

bool ChartBlankOrComment(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    return i == line.size() || line.compare(i, 2, "//") == 0;
}

// The next line that is neither blank nor a "//" comment.
bool ChartReadContent(FILE* f, std::string& line, bool& tooLong)
{
    while (ChartReadLine(f, line, tooLong))
        if (!ChartBlankOrComment(line)) return true;
    return false;
}

// The text between the n-th and (n+1)-th double quote (n from 0, counting
// pairs: 0 is the first pair); the rest of the line when the closing quote
// is missing, empty when there is no opening one.
std::string ChartQuoted(const std::string& line, int pair)
{
    size_t at = 0;
    for (int k = 0; k < 2 * pair; ++k) {
        at = line.find('"', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    const size_t open = line.find('"', at);
    if (open == std::string::npos) return "";
    const size_t close = line.find('"', open + 1);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string ChartFirstWord(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    return line.substr(i, j - i);
}

bool ChartStartsNoCase(const std::string& line, const char* word)
{
    const size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

class ChartExportDialog : public DDialog {
public:
    ChartExportDialog(wxWindow* parent, const char* format) : DDialog(parent, "IDD_CHEXPORT", 1)
    {
        std::strncpy(buffer, format, sizeof buffer - 1);
        DConnect(buffer, "IDC_FORMAT", int(sizeof buffer));
    }
    char buffer[20] = {};
};

}  // namespace

bool zvChartW::SetExportFormat(const char* format)
{
    if (!zvIsOneDoubleFormat(format)) return false;
    numberFormat = format;
    return true;
}

std::string zvChartW::ExportText(bool header) const
{
    std::string out;
    const std::string f1 = numberFormat + " ";
    const std::string f2 = numberFormat;
    if (header) {
        out += "ZVCHART // signature\n";
        out += "\"" + ChartQuotable(graphTitle) + "\" // title\n";
        out += std::to_string(long(lastIndex) - firstIndex + 1) + " // npoints\n";
        if (!notes.empty()) {
            // the notes keep their own last line end: reading them back
            // gives the same text, and another write the same file
            out += "BEGIN-NOTES\n" + notes;
            if (notes.back() != '\n') out += '\n';
            out += "END\n";
        }
        out += kChartSeparator;
        out += '\n';
        for (int k = 1; k <= ZV_CHART_MAX_X; ++k)
            if (xKind[k]) ChartColumnLine(out, "XAXIS", xTitle[k], *xAxis[k], 'x');
        for (int d = 1; d <= nDatasets; ++d)
            if (yKind[d] == 1) ChartColumnLine(out, "YREAL", yTitle[d], *yAxis[d], 'y');
        for (int d = 1; d <= std::min(nDatasets, int(ZV_CHART_MAX_COMPLEX)); ++d)
            if (yKind[d] == 2) ChartColumnLine(out, "YCOMPLEX", yTitle[d], *yAxis[d], 'y');
        out += kChartSeparator;
        out += '\n';
    }
    for (long i = firstIndex; i <= lastIndex; ++i) {
        for (int k = 1; k <= ZV_CHART_MAX_X; ++k)
            if (xKind[k]) zvAppendDouble(out, f1.c_str(), xValues[k] ? xValues[k][i] : 0.0);
        for (int d = 1; d <= nDatasets; ++d)
            if (yKind[d] == 1) zvAppendDouble(out, f1.c_str(), yValues[d] ? yValues[d][i] : 0.0);
        for (int d = 1; d <= std::min(nDatasets, int(ZV_CHART_MAX_COMPLEX)); ++d) {
            if (yKind[d] != 2) continue;
            const std::complex<double> z = zValues[d] ? zValues[d][i] : 0.0;
            out += '(';
            zvAppendDouble(out, f2.c_str(), z.real());
            out += ' ';
            zvAppendDouble(out, f2.c_str(), z.imag());
            out += ')';
        }
        out += '\n';
    }
    return out;
}

bool zvChartW::ExportData(const char* path, bool header)
{
    // A chart over an empty range keeps no value arrays: there is nothing
    // a file could hold for it.
    // Nor one without columns: its rows would be blank lines, which a reader
    // takes for nothing.
    if (lastIndex < firstIndex || (nXColumns > 0 && !xValues[1]) || nXColumns + nDatasets == 0) {
        zvError("the chart holds no values to export", errorParent);
        return false;
    }
    const std::string text = ExportText(header);
    if (path) {
        FILE* f = std::fopen(path, "w");
        if (!f) {
            char msg[1100];
            std::snprintf(msg, sizeof msg, "failed to open file %s", path);
            zvError(msg, errorParent);
            return false;
        }
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) != 0 || !ok) {
            char msg[1100];
            std::snprintf(msg, sizeof msg, "failed to write file %s", path);
            zvError(msg, errorParent);
            return false;
        }
        return true;
    }
    if (!wxTheClipboard->Open()) return false;
    const bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.c_str())));
    wxTheClipboard->Close();
    return ok;
}

bool zvChartW::ImportFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        zvError("failed to open file", errorParent);
        return false;
    }
    const bool ok = ReadChart(f, path);
    std::fclose(f);
    return ok;
}

bool zvChartW::ReadChart(FILE* f, const char*)
{
    std::string line;
    bool tooLong = false;
    if (!ChartReadLine(f, line, tooLong) || ChartFirstWord(line) != "ZVCHART") {
        zvError("Invalid Chart file", errorParent);
        return false;
    }
    // The whole header is read and checked before the chart is touched: a
    // refused file leaves it as it was, and nothing is allocated for a
    // file whose columns would not fit the bounds.
    auto refuse = [this]() {
        zvError(kChartCorrupt, errorParent);
        return false;
    };
    std::string titleLine, countLine;
    if (!ChartReadContent(f, titleLine, tooLong) || !ChartReadContent(f, countLine, tooLong)) return refuse();
    const char* cp = countLine.c_str();
    char* end = nullptr;
    const long count = std::strtol(cp, &end, 10);
    if (end == cp || count < 1 || count > ZV_CHART_MAX_POINTS) return refuse();

    struct Column {
        char kind;  // 'x', 'r' or 'c'
        std::string line;
    };
    std::vector<Column> columns;
    std::string newNotes;
    int nx = 0, ny = 0;
    double bytes = 0;
    bool have = ChartReadContent(f, line, tooLong);
    while (have) {
        if (ChartStartsNoCase(line, "BEGIN-NOTES")) {
            newNotes.clear();
            bool closed = false;
            while (ChartReadLine(f, line, tooLong)) {
                if (ChartStartsNoCase(line, "END")) {
                    closed = true;
                    break;
                }
                newNotes += line;
                newNotes += '\n';
            }
            if (!closed) return refuse();
            have = ChartReadContent(f, line, tooLong);
            continue;
        }
        const std::string word = ChartFirstWord(line);
        const char kind = word == "XAXIS" ? 'x' : (word == "YREAL" ? 'r' : (word == "YCOMPLEX" ? 'c' : 0));
        if (!kind) break;  // the separator that ends the header
        const bool over = (kind == 'x' && nx >= ZV_CHART_MAX_X) || (kind == 'r' && ny >= ZV_CHART_MAX_DATASETS) ||
                          (kind == 'c' && ny >= ZV_CHART_MAX_COMPLEX);
        if (!over) {
            (kind == 'x' ? nx : ny) += 1;
            bytes += double(count + 1) * (kind == 'c' ? 16.0 : 4.0);
            columns.push_back(Column{kind, line});
        }
        have = ChartReadLine(f, line, tooLong);
    }
    // A chart without a column would be taken and then refused by its own
    // export: refused here, once, with the chart as it was.
    if (tooLong || bytes > zvChartMaxBytes || columns.empty()) return refuse();

    Unalloc();
    firstIndex = 0;
    lastIndex = int(count) - 1;
    graphTitle = ChartQuoted(titleLine, 0);
    notes = newNotes;
    for (const Column& c : columns) {
        const std::string& text = c.line;
        int styleIndex = 0;
        if (std::sscanf(text.c_str(), "%*s %d", &styleIndex) != 1) styleIndex = 0;
        const std::string title = ChartQuoted(text, 0);
        zvChartAxis* r;
        bool allocated;
        if (c.kind == 'x') {
            const int k = ++nXColumns;
            r = xAxis[k] = ChooseAxis(styleIndex, 0, false, title.c_str());
            allocated = zvCopyFloatRange(xValues[k], nullptr, arrayBase, 0, int(count)) && xValues[k];
            xTitle[k] = title;
            xKind[k] = 1;
        } else {
            const int k = ++nDatasets;
            r = yAxis[k] = ChooseAxis(styleIndex, k, true, title.c_str());
            allocated = c.kind == 'c' ? zvCopyComplexRange(zValues[k], nullptr, arrayBase, 0, int(count)) && zValues[k]
                                      : zvCopyFloatRange(yValues[k], nullptr, arrayBase, 0, int(count)) && yValues[k];
            yTitle[k] = title;
            yKind[k] = c.kind == 'c' ? 2 : 1;
            hasYData = 1;
        }
        if (!allocated) {
            Unalloc();
            return refuse();
        }
        // the limits and the ten settings follow the title
        size_t quote = 0;
        int quotes = 0;
        for (size_t i = 0; i < text.size() && quotes < 6; ++i)
            if (text[i] == '"') {
                ++quotes;
                quote = i;
            }
        if (quotes < 6) continue;
        std::strncpy(r->minText, ChartQuoted(text, 1).substr(0, 17).c_str(), 17);
        r->minText[17] = 0;
        std::strncpy(r->maxText, ChartQuoted(text, 2).substr(0, 17).c_str(), 17);
        r->maxText[17] = 0;
        int v[10];
        if (std::sscanf(text.c_str() + quote + 1, "%d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7], &v[8], &v[9]) == 10) {
            r->position = v[0];
            r->logScale = v[1];
            r->tickStyle = v[2];
            r->nAnnotations = v[3];
            r->lineStyle = v[4];
            r->lineColour = v[5];
            r->markStyle = v[6];
            r->plotStyle = v[7];
            r->include = v[8];
            r->matchScale = v[9];
        }
    }

    for (int i = 0; i <= lastIndex; ++i) {
        bool rowOk = ChartReadLine(f, line, tooLong);
        const char* p = line.c_str();
        char* stop = nullptr;
        auto real = [&](float& out) {
            if (!rowOk) return;
            out = std::strtof(p, &stop);
            if (stop == p) rowOk = false;
            p = stop;
        };
        for (int k = 1; k <= nXColumns; ++k) real(xValues[k][i]);
        for (int d = 1; d <= nDatasets; ++d)
            if (yKind[d] == 1) real(yValues[d][i]);
        for (int d = 1; d <= std::min(nDatasets, int(ZV_CHART_MAX_COMPLEX)); ++d) {
            if (yKind[d] != 2 || !rowOk) continue;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p++ != '(') {
                rowOk = false;
                break;
            }
            const double re = std::strtod(p, &stop);
            if (stop == p) rowOk = false;
            p = stop;
            const double im = rowOk ? std::strtod(p, &stop) : 0;
            if (stop == p) rowOk = false;
            p = stop;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p++ != ')') rowOk = false;
            if (!rowOk) break;
            zValues[d][i] = std::complex<double>(re, im);
        }
        if (!rowOk) {
            // the rows read stay, the rest are zeros
            char msg[120];
            std::snprintf(msg, sizeof msg, "(reading data row %d) %s", i, kChartCorrupt);
            zvError(msg, errorParent);
            return false;
        }
    }
    return true;
}

void zvChartW::CmExport(bool toFile, bool header)
{
    wxString path;
    if (toFile && !zrAskSavePath(errorParent, "Export Data", "*.cht", path)) return;
    // the dialog needs a parent window to be built from its resource
    wxWindow* parent = DialogParent();
    if (!parent) {
        zvError("Export Data needs a chart window", errorParent);
        zvErrorRaised = 0;
        return;
    }
    auto* dlg = new ChartExportDialog(parent, numberFormat.c_str());
    if (dlg->DoExecute() != 1) return;
    if (!SetExportFormat(dlg->buffer)) {
        char msg[200];
        std::snprintf(msg, sizeof msg,
                      "\"%s\" is not a number format: give one e, f or g conversion (for example %%-12.6g)",
                      dlg->buffer);
        zvError(msg, errorParent);
        zvErrorRaised = 0;
        return;
    }
    ExportData(toFile ? static_cast<const char*>(path.utf8_str()) : nullptr, header);
    zvErrorRaised = 0;
}
