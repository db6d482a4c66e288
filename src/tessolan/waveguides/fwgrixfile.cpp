/*
 * Reads a sampled radial profile from text and turns its rows into rings of a fibre. The reader
 * checks the signature, then the header, then each row, and hands the rows over only once the last
 * one has passed. The second stage takes those rows, forms each ring's width as the difference of
 * successive radii and computes its permittivity. How a row with no width is treated depends on
 * the fibre's subtype, which therefore has to be set beforehand.
 */
#include "tessolan/waveguides/fwgrixfile.h"

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrstreambuf.h"

namespace {

const char kSignature[] = "<tsln-rix-profile(1,1)>";

bool Blank(const std::string& line)
{
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

bool Comment(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // On a blank line i equals the line's length, which compare still accepts as a start; the
    // comparison is then with an empty piece and gives false.
    return line.compare(i, 2, "//") == 0;
}

// The next line that is neither blank nor a comment; false at the end.
bool NextContentLine(std::istream& in, std::string& line)
{
    while (std::getline(in, line))
        if (!Blank(line) && !Comment(line)) return true;
    return false;
}

}  // namespace

bool fwgReadRixFile(const char* path, std::vector<FWGRixRow>& rows)
{
    if (zrerr()) return false;
    // efopen reports a file that does not open (error 500 with its name).
    FILE* probe = efopen(path, "r");
    if (!probe) return false;
    std::fclose(probe);
    std::ifstream in(path);
    std::string line;
    bool signed_ = false;
    if (NextContentLine(in, line)) {
        char word[64] = {0};
        signed_ = std::sscanf(line.c_str(), "%63s", word) == 1 && std::strcmp(word, kSignature) == 0;
    }
    if (!signed_) {
        zrerr().set("Signature not found in rix file: \"%s\"\n", path);
        return false;
    }
    int n = 0, complexFlag = 0;
    if (!NextContentLine(in, line) || std::sscanf(line.c_str(), "%d %d", &n, &complexFlag) < 2) {
        zrerr().set("Data missing in line one of rix file: \"%s\"\n", path);
        return false;
    }
    if (n < 1 || n > FWG_RIX_MAX_ROWS) {
        zrerr().set("Row count %d of rix file out of range 1..%d: \"%s\"\n", n, int(FWG_RIX_MAX_ROWS), path);
        return false;
    }
    std::vector<FWGRixRow> read;
    read.reserve(size_t(n));
    for (int j = 1; j <= n; ++j) {
        // Blank and comment lines are skipped only before row 1. From row 2 on the very next line
        // is taken, so a blank line between rows counts as missing data.
        bool got = j == 1 ? NextContentLine(in, line) : bool(std::getline(in, line));
        FWGRixRow row;
        int fields = 0;
        if (got) {
            int used = 0;
            // %n stores how many characters the radius took and is not counted in the result, so
            // the rest of the line can be scanned in either form.
            if (std::sscanf(line.c_str(), "%lf%n", &row.radius, &used) == 1) {
                fields = 1;
                const char* rest = line.c_str() + used;
                if (complexFlag)
                    fields += std::sscanf(rest, " {%lf%lf}", &row.value, &row.loss);
                else
                    fields += std::sscanf(rest, "%lf", &row.value);
            }
        }
        // A real row needs radius and value and keeps its loss of 0; a complex row needs all
        // three. A scan that meets the end of the line returns -1, which also lands below the
        // limit.
        if (fields < (complexFlag ? 3 : 2)) {
            zrerr().set("Missing data in row %d of rix file: \"%s\"\n", j, path);
            return false;
        }
        // The scan accepts words such as nan and inf. They have to go before the order test,
        // because a comparison with NaN is false and would let the row pass.
        if (!std::isfinite(row.radius) || !std::isfinite(row.value) || !std::isfinite(row.loss)) {
            zrerr().set("Missing data in row %d of rix file: \"%s\"\n", j, path);
            return false;
        }
        // Equal radii pass here and later give a ring of width 0.
        if (!read.empty() && row.radius < read.back().radius) {
            zrerr().set("radii must increase in rix file: row %d", j);
            return false;
        }
        if (j == 1 && row.radius < 0) {
            zrerr().set("radii must increase in rix file: row %d", j);
            return false;
        }
        read.push_back(row);
    }
    rows.swap(read);
    return true;
}

void fwgSetLayerPermittivity(wgLayer& l, double lambda)
{
    // At 0 the wave number would be infinite and kappa would come out as 0, silently dropping the
    // loss.
    if (lambda == 0) lambda = 1;
    for (int k = 1; k <= 3; ++k) {
        const double n = l.nr[k].GetValue(), alpha = l.alphaCM[k].GetValue();
        // For example, alpha = 1 per cm at 1.55 um gives 0.0001 * 0.5 / 4.0537, a kappa of about
        // 1.23e-5.
        const double kappa = alpha / 10000 * 0.5 / (6.283185307179586 / lambda);
        const std::complex<double> m(n, kappa);
        l.eps[k] = m * m;
    }
}

void fwgApplyRixRows(FWGuide& fibre, const std::vector<FWGRixRow>& rows, double base, ZRString& centreText)
{
    while (fibre.nLayers() > 0) fibre.DeleteLayer(1);
    const int s = fibre.subtype;
    const double lambda = fibre.getLambda();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int j = int(i) + 1;
        wgLayer l;
        // Radii 2, 5, 5 give widths 2, 3, 0.
        l.size = j == 1 ? rows[i].radius : rows[i].radius - rows[i - 1].radius;
        l.nr = zrParameter<double>(base + rows[i].value);
        l.alphaCM = zrParameter<double>(rows[i].loss);
        fwgSetLayerPermittivity(l, lambda);
        const double width = l.size.GetValue();
        if (s == FWGuide::STEP && rows[i].radius == 0) {
            char text[80];
            std::snprintf(text, sizeof text, "%19.12f %19.12f", l.nr.xx.GetValue(), l.alphaCM.xx.GetValue());
            centreText = ZRString(text);
        } else if (width != 0 && !(j == 1 && s == FWGuide::SPLINE)) {
            fibre.AppendLayer(l);
        } else if (j == 1 && s == FWGuide::SPLINE) {
            // Prepare sets the first ring of a spline fibre to width 0, so a first row off the
            // axis is stored twice: once as the centre sample and once with its real width.
            if (width != 0) {
                wgLayer centre(l);
                centre.size = 0.0;
                fibre.AppendLayer(centre);
            }
            fibre.AppendLayer(l);
        } else {
            calcDiagnostics.set(
                "1. If number of expected layers exceeds the number of inputs, \n then the missing inputs are ignored. \n");
            calcDiagnostics.set("2. Multiple equivalent inputs are ignored. \n");
        }
    }
}
