// The array chart's text file ("ZVCHART2D(1.0)"): written by ExportData,
// read by ImportFile, and the export command with its number format.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/window.h>

#include "zrcore/base/zrnumutil.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvchartutil.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvutil.h"

namespace {

// The reader takes the signature as a single word with %199s, so it must not contain a blank.
const char* const kArraySignature = "ZVCHART2D(1.0)";
const char* const kArraySeparator = "//----------------------------------------------------------";
const char* const kArrayCorrupt = "corrupt chart file?";
const char* const kArrayDefaultFormat = "%-11.5g";

// The format must be a literal of the caller with one %s; a long path is cut to fit the buffer.
void ArrayFileError(const char* format, const char* value, wxWindow* parent)
{
    char msg[1200];
    std::snprintf(msg, sizeof msg, format, value);
    zvError(msg, parent);
}

// One line without its line end; false at the end of the file.  A line
// longer than `limit` is cut there (the rest is dropped).
bool ArrayReadLine(FILE* f, std::string& line, size_t limit)
{
    line.clear();
    char chunk[65536];
    bool any = false;
    while (std::fgets(chunk, sizeof chunk, f)) {
        any = true;
        size_t n = std::strlen(chunk);
        const bool end = n > 0 && chunk[n - 1] == '\n';
        if (end) --n;
        // Reading goes on after the limit is reached, so the stream still ends up at the start of
        // the next line. With a limit of 998, a line of 1200 characters loses its last 202.
        if (line.size() < limit) line.append(chunk, std::min(n, limit - line.size()));
        if (end) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line gives true with an empty string; only a read that finds nothing at all gives
    // false.
    return any;
}

bool BeginsIgnoringCase(const std::string& line, const char* word)
{
    // Only the line is put into upper case, so the word must be passed in capitals.
    const size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

// Reads up to n numbers of one line into out[first..first + n - 1]; the
// count read.
int ReadNumbers(const std::string& line, float* out, int first, int n)
{
    const char* p = line.c_str();
    int got = 0;
    while (got < n) {
        char* end = nullptr;
        // strtof skips leading blanks and leaves end at p when no number follows, which ends the
        // loop on short lines or other text.
        const float v = std::strtof(p, &end);
        if (end == p) break;
        out[first + got++] = v;
        p = end;
    }
    return got;
}

// A data row holds at most this many characters per number.
size_t RowLimit(long long numbers) { return size_t(numbers) * 64 + 4096; }

}  // namespace

bool zvArrayW::ExportData(const char* path)
{
    // A file of no cells could not be read back (its sizes would be 0).
    if (!data || ixHi < ixLo || iyHi < iyLo) {
        zvError("the chart holds no values to export", errorParent);
        return false;
    }
    // The order of what follows is the file format: ImportFile reads the same items in the same
    // sequence, so a change here needs its counterpart there.
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) {
        ArrayFileError("failed to open file %s", path ? path : "", errorParent);
        return false;
    }
    // This text is used as a printf format for one double, so a format that does not pass the test
    // is replaced by the default. The added blank keeps neighbouring numbers apart for strtof,
    // even with a format like %.3f.
    const std::string format =
        std::string(exportFormat && zvIsOneDoubleFormat(exportFormat) ? exportFormat : kArrayDefaultFormat) + " ";
    std::fprintf(f, "%s // signature\n", kArraySignature);
    if (notes && *notes) std::fprintf(f, "BEGIN-NOTES\n%s\nEND\n", notes);
    std::fprintf(f, "\"%s\"   // title\n", graphTitle ? graphTitle : "");
    std::fprintf(f, "\"%s\"   // x-title\n", xTitle ? xTitle : "");
    std::fprintf(f, "\"%s\"   // y-title\n", yTitle ? yTitle : "");
    std::fprintf(f, "\"%s\"   // z-title\n", zTitle ? zTitle : "");
    const int nx = ixHi - ixLo + 1, ny = iyHi - iyLo + 1;
    std::fprintf(f, "%d %d    // nx ny\n", nx, ny);
    // These flags tell the reader whether a line of x values follows and whether each data row
    // starts with its y value.
    std::fprintf(f, "%d %d    // x-data? y-data?\n", xData ? 1 : 0, yData ? 1 : 0);
    std::fprintf(f, "%s\n", kArraySeparator);
    if (xData) {
        for (int i = ixLo; i <= ixHi; ++i) std::fprintf(f, format.c_str(), double(xData[i]));
        std::fprintf(f, "\n%s\n", kArraySeparator);
    }
    // a row is formatted into one buffer and written at once
    std::string row;
    auto put = [&](double v) { zvAppendDouble(row, format.c_str(), v); };
    // One line per y sample, running over x: with nx = 3 and y data a line holds four numbers, y
    // first.
    for (int j = iyLo; j <= iyHi; ++j) {
        row.clear();
        if (yData) put(yData[j]);
        for (int i = ixLo; i <= ixHi; ++i) put(data[i][j]);
        row.push_back('\n');
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fprintf(f, "%s\n", kArraySeparator);
    // a full disc shows as an error on the stream or at closing
    const bool written = !std::ferror(f);
    // fclose stands first in the condition so that the file is closed even when an earlier write
    // has failed.
    if (std::fclose(f) != 0 || !written) {
        ArrayFileError("failed to write file %s", path, errorParent);
        return false;
    }
    return true;
}

bool zvArrayW::ImportFile(const char* path)
{
    zvErrorRaised = 0;
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        ArrayFileError("failed to open file %s", path ? path : "", errorParent);
        return false;
    }
    char word[200] = {};
    // An empty file leaves no word, which then fails the signature test like any wrong one.
    if (std::fscanf(f, "%199s", word) != 1) word[0] = 0;
    getnlc(f);
    if (std::strcmp(word, kArraySignature) != 0) {
        zvError("Invalid 2DChart file", errorParent);
        std::fclose(f);
        return false;
    }
    // The old chart is dropped only once the signature matches. From here on a failure returns
    // false, but the previous data is gone.
    Unalloc();
    DataInit(nullptr);

    std::string line;
    // The notes are optional, so the position is remembered and the line is read again as the
    // title when it does not open any notes.
    const long where = std::ftell(f);
    if (ArrayReadLine(f, line, 59999) && BeginsIgnoringCase(line, "BEGIN-NOTES")) {
        // the writer ends the notes with a line feed of its own before END
        std::string text;
        bool first = true;
        while (ArrayReadLine(f, line, 59999) && !BeginsIgnoringCase(line, "END")) {
            if (!first) text += '\n';
            text += line;
            first = false;
        }
        strdupnew(notes, text.c_str());
        getcl(f);
    } else {
        std::fseek(f, where, SEEK_SET);
    }
    // Same order as ExportData writes them: graph, x, y, z.
    char** titles[4] = {&graphTitle, &xTitle, &yTitle, &zTitle};
    for (char** t : titles) {
        ArrayReadLine(f, line, 998);
        strdupnew(*t, zvQuotedText(line.c_str()));
    }
    int nx = 0, ny = 0, hasX = 0, hasY = 0;
    int got = std::fscanf(f, "%d %d", &nx, &ny);
    getnlc(f);
    got += std::fscanf(f, "%d %d", &hasX, &hasY);
    getnlc(f);
    // The product is formed in 64 bits because two valid ints can overflow: 100000 * 100000 is
    // 10,000,000,000. A failed fscanf adds -1 or too little to got, so it is caught by the same
    // test.
    const long long cells = static_cast<long long>(nx) * ny;
    if (got < 4 || nx < 1 || ny < 1 || cells > ZV_MAX_FILE_CELLS) {
        zvError(kArrayCorrupt, errorParent);
        std::fclose(f);
        return false;
    }
    ixLo = iyLo = 1;
    ixHi = nx;
    iyHi = ny;
    // zero-filled: a short file leaves zeros, never what the heap held
    data = zvFloatMatrix(1, nx, 1, ny);
    if (!data) {
        // With the lower bounds at 1 this makes both ranges empty, so no loop over them touches
        // the missing matrix.
        ixHi = iyHi = 0;
        std::fclose(f);
        return false;
    }
    if (hasX) {
        xData = zvFloatVector(1, nx);
        if (xData) {
            xDataLo = 1;
            xDataHi = nx;
        }
    }
    if (hasY) {
        yData = zvFloatVector(1, ny);
        if (yData) {
            yDataLo = 1;
            yDataHi = ny;
        }
    }
    bool ok = true;
    if (hasX && xData) {
        getcl(f);
        ArrayReadLine(f, line, RowLimit(nx));
        // Fewer than nx values refuse the file; ok then also keeps the row loop from starting.
        if (ReadNumbers(line, xData, 1, nx) < nx) {
            zvError(kArrayCorrupt, errorParent);
            ok = false;
        }
    }
    for (int j = 1; ok && j <= ny; ++j) {
        getcl(f);
        // A missing row becomes an empty line, so it is reported below as a corrupt row with its
        // number.
        if (!ArrayReadLine(f, line, RowLimit(static_cast<long long>(nx) + 1))) line.clear();
        int read = 0;
        const char* p = line.c_str();
        if (hasY && yData) {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end != p) {
                yData[j] = v;
                p = end;
            }
        }
        // The values of one line go to data[1][j], data[2][j] and so on, across the first index,
        // so ReadNumbers with its contiguous output does not fit here.
        for (int i = 1; i <= nx; ++i) {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end == p) break;
            data[i][j] = v;
            p = end;
            ++read;
        }
        if (read < nx) {
            char msg[100];
            std::snprintf(msg, sizeof msg, "(reading data row %d) corrupt chart file?", j);
            zvError(msg, errorParent);
            // Ends the loop at the first bad row; the rows before it stay in the chart and the
            // later ones stay zero.
            ok = false;
        }
    }
    std::fclose(f);
    return ok;
}

void zvArrayW::CmExportData()
{
    wxString path;
    if (!zrAskSavePath(errorParent, "Export Data", "*.cht", path)) return;
    if (!errorParent) return;
    struct FormatDialog : DDialog {
        FormatDialog(wxWindow* p, const char* format) : DDialog(p, "IDD_CHEXPORT", 1)
        {
            // Takes at most 19 characters of the current format, and an empty text when none is
            // set.
            std::snprintf(buffer, sizeof buffer, "%s", format ? format : "");
            DConnect(buffer, "IDC_FORMAT", int(sizeof buffer));
        }
        char buffer[20];
    };
    auto* dlg = new FormatDialog(errorParent, exportFormat);
    if (dlg->DoExecute() != 1) return;
    // only a format for exactly one number is taken
    if (zvIsOneDoubleFormat(dlg->buffer)) SetExportFormat(dlg->buffer);
    // A rejected format does not stop the export, which then uses the format set before or the
    // default.
    ExportData(static_cast<const char*>(path.utf8_str()));
    // ExportData has already shown its own error box, so the flag is cleared and not left for
    // later code to find.
    zvErrorRaised = 0;
}
