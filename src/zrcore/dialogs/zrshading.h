// Fill shadings: solid, six hatches and 23 stipple patterns; their brushes,
// the see-through stipple fill and the shading picker dialog.
#ifndef ZRCORE_DIALOGS_ZRSHADING_H
#define ZRCORE_DIALOGS_ZRSHADING_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dialog.h>
#include <wx/pen.h>

#include "zrcore/base/zrlist.h"
#include "zrcore/dialogs/zrswatchgrid.h"

class wxDC;

// 0: no shading; 1 solid; 2-7 hatches; 8-30 stipple patterns.
enum zrShading : int32_t { zrShadingNone = 0 };

bool zrIsShadingValid(zrShading shading);
// Gives the brush the shading's pattern and keeps its colour; a value that
// is not a shading leaves the brush as it was.
void zrSetBrushStyle(wxBrush& brush, zrShading shading);

// The pattern bitmaps (black pattern on a white mask), loaded once.
struct zrShadingBitmaps {
    static void Initialise();
    // The bitmap of a stipple shading (8 ... 30), else null.
    static const wxBitmap* Get(zrShading shading);

    static wxBitmap msTightHeavyHoriz, msTightLightHoriz, msLooseHeavyHoriz, msLooseLightHoriz;
    static wxBitmap msTightHeavyVert, msTightLightVert, msLooseHeavyVert, msLooseLightVert;
    static wxBitmap msTightHeavyForward, msTightLightForward, msLooseHeavyForward, msLooseLightForward;
    static wxBitmap msTightHeavyBack, msTightLightBack, msLooseHeavyBack, msLooseLightBack;
    static wxBitmap msStippleVeryLight, msStippleLight, msStippleQuiteLight, msStippleMedium;
    static wxBitmap msStippleQuiteHeavy, msStippleHeavy, msStippleVeryHeavy;
    static bool msInitialised;
};

// Draws an area with a masked stipple brush so that the pattern pixels take
// the brush colour and the gaps let the background show through.  With the
// brush selected into the DC, the caller draws the area after
// PrepareDrawMask and again after PrepareDrawColour, then (for an outline)
// after PrepareDrawOutline, and finally calls Restore.  The saved state is
// process-wide: the passes of two areas must not interleave.
//
// Cairo DCs do not perform the raster operations that a two-pass mask and
// colour fill would need, so the first pass paints the pattern pixels in
// the brush colour through a brush whose other pixels are transparent, and
// the second pass paints nothing.
struct zrMaskedStippleDrawer {
    static void PrepareDrawMask(wxDC* dc);
    static void PrepareDrawColour(wxDC* dc);
    static void PrepareDrawOutline(wxDC* dc);
    static void Restore(wxDC* dc);

    static wxPen msPreviousPen;
    static wxBrush msPreviousBrush;
    static wxColour msPreviousTextForeground, msPreviousTextBackground;
    static int msPreviousLogicalFunction;
};

class zrShadingDialog;

class zrShadingSwatch : public wxWindow {
public:
    zrShadingSwatch(zrShadingDialog* dialog, zrShading shading, int index);
    zrShading GetShading() const { return shading_; }
    int GetIndex() const { return index_; }
    // Paints the swatch into any DC (the paint handler uses it).
    void Draw(wxDC& dc) const;

private:
    void OnPaint(wxPaintEvent& e);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDoubleClick(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);

    zrShadingDialog* dialog_;
    zrShading shading_;
    int index_;
    friend class zrShadingDialog;
};

class zrShadingDialog : public zrSwatchGridDialog<zrShadingSwatch> {
public:
    enum { NumSwatches = 30, RowLength = 8 };
    zrShadingDialog(wxWindow* parent, zrShading shading, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxDEFAULT_DIALOG_STYLE);
    ~zrShadingDialog() override;

    zrShading GetShading() const;

    void HandleArrowKey(int keyCode);

protected:
    void SetShading(zrShading shading);

private:
    friend class zrShadingSwatch;
};

ZRCORE_API_END
#endif
