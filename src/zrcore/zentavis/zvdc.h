// The display list of a chart widget and the drawing context that plays it
// onto any device context.
//
// A record is: int32 length (of the whole record), the kind byte, a count or
// alignment byte, a second alignment byte, a zero byte, 32-bit arguments,
// then the length again so that the list can be walked backwards.  All
// integers are little-endian.
#ifndef ZRCORE_ZENTAVIS_ZVDC_H
#define ZRCORE_ZENTAVIS_ZVDC_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <cstdint>

#include "zrcore/zentavis/zvcolour.h"

class wxDC;
class wxPen;
class wxBrush;

// A 2-D drawing plane inside the 3-D box of a chart.
#pragma pack(push, 2)
struct projectPlaneParms {
    bool active;
    int32_t pointX, pointY, pointZ;
    int32_t kind;
    int32_t inPlaneOriginX, inPlaneOriginY;
    int32_t basis[3][3];  // rows box x, y, z; columns in-plane x, in-plane y, normal
};
#pragma pack(pop)

class zvPrimData {
public:
    zvPrimData() = default;
    ~zvPrimData();
    zvPrimData(const zvPrimData&) = delete;
    zvPrimData& operator=(const zvPrimData&) = delete;

    unsigned char* buffer = nullptr;
    uint32_t cursor = 0;
    uint32_t end = 0;
    uint32_t capacity = 0;
    uint32_t undoMark = 0;
    zvPrimData* next = nullptr;

    void Clear();
    void Release();
    // Appends one record (kind, bytes 1 and 2, the arguments, an optional
    // tail of bytes).  False when the list could not grow: the list is then
    // empty and the record dropped ("Not enough memory for plot\n").
    bool Append(char kind, unsigned char b1, unsigned char b2, const int32_t* args, int nargs,
                const void* tail = nullptr, size_t tailBytes = 0);
};

// The largest display list: positions are 32-bit and records are addressed
// by signed lengths.
constexpr uint64_t ZV_MAX_LIST_BYTES = 0x7FFFFFFFu;

enum { ZV_PENS = 21, ZV_FILLS = 518 };

class zvDC {
public:
    zvDC();
    ~zvDC();
    zvDC(const zvDC&) = delete;
    zvDC& operator=(const zvDC& other);
    void Delete();

    void BeginDrawing();
    void EndDrawing() {}
    void SetPenStyle(int pen, int colourNo, int style, int width);
    void SetPenStyleA(int pen, zvColour colour, int style, int width);
    int CheckAddBrush(int& fillNo);
    void SetTextAlignment(int h, int v)
    {
        alignH = h;
        alignV = v;
    }
    void SetTextStyle();
    void OutText(wxDC& dc, int x, int y, const char* text);
    void Play(wxDC& dc, zvPrimData* list);

    bool IsAccurate() const { return accurate; }
    void SetAccurate(bool a) { accurate = a; }
    void GetUserScale(double& x, double& y) const
    {
        x = scaleX;
        y = scaleY;
    }
    void SetUserScale(double x, double y)
    {
        scaleX = x;
        scaleY = y;
    }
    void GetDeviceOrigin(int& x, int& y) const
    {
        x = originX;
        y = originY;
    }
    void SetDeviceOrigin(int x, int y)
    {
        originX = x;
        originY = y;
    }
    // Accurate-mode mapping of a point and of a pen width (identity
    // otherwise).
    int MapX(int x) const;
    int MapY(int y) const;
    int MapWidth(int w) const;

    int curX = 0, curY = 0;
    int refHeight = 0;
    float aspect = 1;
    bool drawing = false;
    bool accurate = false;
    double scaleX = 1, scaleY = 1;
    int originX = 0, originY = 0;
    int alignH = 0, alignV = 0;
    int font = 0, angle16 = 0, size = 0, textFlags = 0;
    int curPen = 1, curFill = 0;
    bool mono = false;
    wxPen* pens[ZV_PENS] = {};
    wxBrush* fills[ZV_FILLS] = {};  // 0..5 borrowed stock fills, the rest owned
    bool stockOwned[6] = {};         // a stock slot recoloured by the list holds a brush of ours
    projectPlaneParms plane{};

    // Maps a point through the active plane (plane units to world units).
    void ProjectThroughPlane(int& x, int& y) const;

private:
    void DrawTextLine(wxDC& dc, int x1, int y1, int x2, int y2);
    void PlayRecords(wxDC& dc, zvPrimData* list);
    bool thinPens = false;  // while playing with the device context's own scale
};

// The library's 3-D view: a fixed-point rotation (entries scaled by 2048)
// about the centre of the box.  The last ViewPoint3D of any widget sets it.
struct zvProjection {
    int cx = 0, cy = 0, cz = 0;
    int R[9] = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};
};
zvProjection& zvCurrentProjection();
// The fixed-point rotation of the view angles (row-major, 2048 = 1.0).
void zvRotationMatrix(float thetax, float thetay, float thetaz, int R[9]);
void zvComputeProjection(float thetax, float thetay, float thetaz, int cx, int cy, int cz, float aspect,
                         zvProjection& out);
// A box point to world coordinates (X across, Y down).
void zvProjectPoint(const zvProjection& p, int x, int y, int z, int& X, int& Y);
// The depth of a box point under the projection.
int zvProjectDepth(const zvProjection& p, int x, int y, int z);

ZRCORE_API_END
#endif
