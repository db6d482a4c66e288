// State of the charting library shared by all chart widgets while they
// record plots: the last series whose pen was selected, the tick length of
// the last opened plot, the auto-plot counters, and the axis being drawn.
#ifndef ZRCORE_ZENTAVIS_DETAIL_ZVPLOTSTATE_H
#define ZRCORE_ZENTAVIS_DETAIL_ZVPLOTSTATE_H

struct zvPlotGlobals {
    int lastPenCursor = -1;
    int tickLength = 0;
    int autoCursor = 1, autoCountX = 0, autoCountY = 0;
    // the axis being drawn
    int style = 0, logFlag = 0, nSub = 5, maxNumWidth = 0, numOffset = 0, axisPen = 1;
};

zvPlotGlobals& zvPlotState();

#endif
