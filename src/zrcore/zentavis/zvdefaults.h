// The library-wide chart defaults: the record new chart widgets copy their
// settings from, kept in the user's settings under one group.
#ifndef ZRCORE_ZENTAVIS_ZVDEFAULTS_H
#define ZRCORE_ZENTAVIS_ZVDEFAULTS_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/zentavis/zvcolour.h"

class wxConfigBase;

struct zvViewPoint {
    float thetax, thetay, thetaz;
    float xside3d, yside3d, zside3d;
};

struct zvMeshProperties {
    zvColour meshColour, topColour, bottomColour, widgetColour, wallColour;
    int axisPlanesColour;
    bool isTransparent, areWallsTransparent;
};

struct zvColMapProperties {
    int fillSchemeIdx;
    zvColour widgetColour, graphColour;
    int nlevels, axisColour;
    bool widgetIsTransparent, graphIsTransparent;
};

struct zvGouraudProperties {
    float lightDirX, lightDirY, lightDirZ;
    int fillSchemeIdx;
    zvColour wallColour, widgetColour;
    int axisPlanesColour;
    bool wallsAreTransparent, widgetIsTransparent;
};

struct zvContourProperties {
    zvColour widgetColour, graphColour;
    float interval;
    zvColour penColour;
    int contourlabelspace;
    bool contourLabels;
    int axisColour;
    bool widgetIsTransparent, graphIsTransparent;
};

struct zvVectorPlotProperties {
    zvColour widgetColour, graphColour;
    int noOfThicknesses, axisColour;
    zvColour penColour;
    int fillSchemeIdx, penSchemeIdx;
    bool hasColourMap;
    int noOfColLevels;
    bool usePenScheme;
};

struct zvSliceProperties {
    zvColour widgetColour, graphColour, sliceColour, penColour;
    bool widgetIsTransparent, graphIsTransparent;
    int axisColour;
    double theta;
    int dispmt;
    bool doRows;
};

class zvDefaults {
public:
    zvDefaults();

    float fontsize, markerSize, aspect;
    short outticks, nowinframe, fontnum, winx, winy;
    int nxano, nyano, nzano;
    short numspace;
    zvViewPoint vpt;
    int maxx, miny, maxy;
    float contourlabelsize;
    int cursoripen[10];
    int axisipen[4];
    int markstyle[10];
    int linestyle[10];
    zvColour componentColour[20];  // 0 window background, 1 graph background
    zvMeshProperties meshProp;
    zvColMapProperties colMapProp;
    zvGouraudProperties gorProp;
    zvContourProperties conProp;
    zvVectorPlotProperties vecProp;
    zvSliceProperties sliceProp;
    int type3d;
    bool isContourShown, isColourMapShown;
    int contourPosition, colourMapPosition;
};

zvDefaults& zvp();

// Writes the record and the two user colour map schemes into `group`
// (relative to the configuration's current path, which is restored).
void zvWriteOptions(wxConfigBase& config, const char* group);
// Reads what `zvWriteOptions` wrote; every entry that is missing keeps its
// value.  zvInitialise with a configuration calls it.
void zvReadOptions(wxConfigBase& config, const char* group);

ZRCORE_API_END
#endif
