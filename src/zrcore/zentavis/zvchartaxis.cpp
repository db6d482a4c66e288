#include "zrcore/zentavis/zvchartaxis.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/zvchartutil.h"

const char* const zvChartStyleSignature = "<chart32.pfg(1.02)>";

int zvChartDefaultColour(int index)
{
    static const int colours[10] = {1, 2, 3, 4, 6, 5, 7, 8, 9, 1};
    const int i = index % 10;
    return colours[i < 0 ? i + 10 : i];
}

void zvChartAxis::Init(int index)
{
    std::memset(this, 0, sizeof(*this));
    position = index <= 1 ? 1 : (index == 2 ? 2 : 0);
    nAnnotations = 6;
    lineColour = zvChartDefaultColour(index);
    plotStyle = 1;
    include = 1;
    matchScale = index;
}

namespace {

void ChartStyleDefaults(zvChartAxis& r)
{
    std::memset(&r, 0, sizeof(r));
    r.position = 1;
    r.nAnnotations = 6;
    r.lineColour = 1;
    r.plotStyle = 1;
    r.include = 1;
    r.styleOrigin = 1;
}

}  // namespace

bool zvWriteChartStyles(const char* path, const zvChartAxis* records, int n)
{
    if (!path || n < 0 || (n > 0 && !records)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "%s\n", zvChartStyleSignature);
    for (int i = 0; i < n; ++i) {
        // the pointers mean nothing in another run: they are stored as zeros
        zvChartAxis r = records[i];
        r.xValues = r.yValues = nullptr;
        r.next = nullptr;
        r.colours = nullptr;
        std::fwrite(&r, sizeof(r), 1, f);
    }
    std::fclose(f);
    return true;
}

bool zvReadChartStyles(const char* path, zvChartAxis* records, int n)
{
    if (!path || n < 0 || (n > 0 && !records)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // The signature is the first line.  The records follow its line feed
    // at once: skipping blanks or "//" there would eat the leading bytes of
    // a first record whose name starts with a blank or "/".
    char line[200] = {};
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    if (line[0] && !std::strchr(line, '\n')) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
    }
    bool matched = zvCheckSignature(line, zvChartStyleSignature, path) == 0;
    for (int i = 0; i < n; ++i) {
        zvChartAxis r;
        if (matched && std::fread(&r, sizeof(r), 1, f) == 1) {
            r.styleOrigin = 2;
            r.xValues = r.yValues = nullptr;
            r.colours = nullptr;
            // texts read from a file end within their fields
            r.name[sizeof r.name - 1] = r.label[sizeof r.label - 1] = 0;
            r.minText[sizeof r.minText - 1] = r.maxText[sizeof r.maxText - 1] = 0;
        } else {
            matched = false;  // a short file: the rest get the defaults
            ChartStyleDefaults(r);
        }
        r.next = nullptr;
        records[i] = r;
    }
    std::fclose(f);
    return true;
}
