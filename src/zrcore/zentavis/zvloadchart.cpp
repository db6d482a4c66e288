/*
 * Reads the first word of a chart file, creates the window class that word calls for and hands it
 * the path, so that the window imports and plots the file by itself.
 */
#include "zrcore/zentavis/zvloadchart.h"

#include <cstdio>
#include <cstring>

#include "zrcore/zentavis/zvarraywindow.h"
#include "zrcore/zentavis/zvchartwindow.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvvector.h"

zvFrame* zvLoadChart(wxWindow* parent, const char* path)
{
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        char msg[1100];
        std::snprintf(msg, sizeof msg, "failed to open file %s", path ? path : "");
        zvError(msg, parent);
        return nullptr;
    }
    char word[200] = {};
    // At most 199 characters are taken, which leaves room for the closing zero. An empty file
    // gives an empty word, which matches no kind and ends in the error box.
    if (std::fscanf(f, "%199s", word) != 1) word[0] = 0;
    std::fclose(f);
    // The branches below test this flag besides the result of ImportFile, so a value left by an
    // earlier chart must not count against this one.
    zvErrorRaised = 0;
    // ZVCHART2D first: the line chart's word is part of it
    if (std::strstr(word, "ZVCHART2D")) {
        auto* w = new zvArray(parent, "", nullptr, 0, 0);
        // a refused file leaves its window open and empty
        if (!w->ImportFile(path) || zvErrorRaised) return w;
        w->SetTitle(wxString::FromUTF8(w->GetGraphTitle() ? w->GetGraphTitle() : ""));
        w->CmPlot(1, -1, true);
        return w;
    }
    if (std::strstr(word, "ZVCHART")) {
        auto* w = new zvChart(parent, "ZV Chart", 0, 0, -1, -1);
        if (w->ImportFile(path) && !zvErrorRaised) w->Plot(false);
        return w;
    }
    if (std::strstr(word, "ZVVECTORCHART")) {
        auto* w = new zvVector(parent, "Vector Plot", 0, 0);
        if (w->ImportFile(path) && !zvErrorRaised) w->CmPlot();
        return w;
    }
    zvError("unrecognised chart file, corrupt?", parent);
    return nullptr;
}
