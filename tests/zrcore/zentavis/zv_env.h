// Shared set-up of the chart library tests: one toolkit application, the
// library started once, a message-box seam that records every box, and
// helpers that play a widget's display list into a memory bitmap and read
// its pixels back.
#ifndef TESTS_ZRCORE_ZENTAVIS_ZV_ENV_H
#define TESTS_ZRCORE_ZENTAVIS_ZV_ENV_H

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

struct zrname__;
class zvZentavisW;

struct Box {
    std::string text, caption;
    long style;
};

class zvPrimData;

namespace zvtest {
// One record of a display list as the tests read it back.
struct Record {
    char kind;
    std::vector<int> args;
    std::string text;  // of a text record
    int alignH = 0, alignV = 0;  // of a text record
};
// The records of `list` from byte `from` on.
std::vector<Record> Records(const zvPrimData& list, unsigned from = 0);

std::vector<Box>& Boxes();
void Reset();
void Pump();
zrname__* EmptyModule();
// A white w x h bitmap with the widget's list played onto it through
// SetupDC with the given fractions.
wxImage Play(zvZentavisW& w, int width, int height, double fx1 = 0, double fy1 = 0, double fx2 = 1,
             double fy2 = 1);
bool IsWhite(const wxImage& img, int x, int y);
std::string TempPath(const char* name);
// Runs a python3 script with arguments; its standard output.
std::string Python(const std::string& script, const std::string& args);
}  // namespace zvtest

#endif
