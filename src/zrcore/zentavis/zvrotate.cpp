/*
 * Combines the drag step's rotation with the one from the state's current angles, as 3 x 3
 * matrices scaled by 2048, and reads both the new angles and the preview transform from the
 * product. The outline is drawn from the stored transform alone, so a redraw-only call repeats the
 * last one. A call with both points overwrites the angles it started from, so the next such call
 * turns on from its result.
 */
#include "zrcore/zentavis/zvrotate.h"

#include <cmath>

#include <wx/dc.h>

#include "zrcore/zentavis/zvdc.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

// The twelve edges of the widget's box, rotated by the preview transform.
void DrawBoxPreview(wxDC& dc, const zvZentavisW& w, const int32_t view[12])
{
    zvProjection p;
    p.cx = view[0];
    p.cy = view[1];
    p.cz = view[2];
    for (int i = 0; i < 9; ++i) p.R[i] = view[3 + i];
    const int xs[2] = {w.x1, w.x2}, ys[2] = {w.y1, w.y2}, zs[2] = {w.z1, w.z2};
    int X[8], Y[8];
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5 is (x2, y1, z2).
    for (int c = 0; c < 8; ++c) zvProjectPoint(p, xs[c & 1], ys[(c >> 1) & 1], zs[(c >> 2) & 1], X[c], Y[c]);
    // corners differing in exactly one coordinate bit share an edge
    for (int c = 0; c < 8; ++c)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(c & bit)) dc.DrawLine(X[c], Y[c], X[c | bit], Y[c | bit]);
}

}  // namespace

void zvRotateDrag(zvRotationState& s, wxDC* dc, zvZentavisW* w, const int anchor[2], const int pointer[2], bool shift,
                  bool redrawOnly)
{
    if (!w) return;
    if (!redrawOnly && anchor && pointer) {
        s.shift = shift;
        const int cx = (w->x1 + w->x2) / 2, cy = (w->y1 + w->y2) / 2, cz = (w->z1 + w->z2) / 2;
        s.view[0] = cx;
        s.view[1] = cy;
        s.view[2] = cz;
        // The box centre is the centre of the widget's view, so its view
        // projection is itself; on the DC it lands where the widget maps it.
        int pcx, pcy;
        zvProjection current;
        zvComputeProjection(w->thetax, w->thetay, w->thetaz, cx, cy, cz, w->aspect, current);
        zvProjectPoint(current, cx, cy, cz, pcx, pcy);
        const double dcx = dc ? dc->LogicalToDeviceX(pcx) : pcx, dcy = dc ? dc->LogicalToDeviceY(pcy) : pcy;
        if (shift) {
            s.tiltX = s.tiltY = 0;
            const double ax = anchor[0] - dcx, ay = anchor[1] - dcy, bx = pointer[0] - dcx, by = pointer[1] - dcy;
            // Device y grows downward, so a counterclockwise sweep on screen is positive: from
            // (10, 0) to (0, -10) about the centre, cross is 100, dot 0 and the spin pi/2.
            const double cross = bx * ay - ax * by, dot = bx * ax + by * ay;
            s.spin = cross == 0 ? 0 : std::atan2(cross, dot);
        } else {
            const double e = (double(w->x2 - w->x1) + double(w->y2 - w->y1) + double(w->z2 - w->z1)) / 3;
            s.spin = 0;
            if (e != 0) {
                // With box sides 300, 200 and 100, e is 200, and a pointer 50 pixels below the
                // anchor gives 0.25.
                s.tiltX = (pointer[1] - dcy) / e - (anchor[1] - dcy) / e;
                s.tiltY = (anchor[0] - dcx) / e - (pointer[0] - dcx) / e;
            } else {
                s.tiltX = s.tiltY = 0;
            }
        }
        int C[9];
        zvRotationMatrix(float(s.tiltX), float(s.tiltY), float(s.spin), s.drag);
        zvRotationMatrix(float(s.angle1), float(s.angle2), float(s.angle3), C);
        int64_t M[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                int64_t sum = 0;
                for (int k = 0; k < 3; ++k) sum += int64_t(s.drag[3 * r + k]) * C[3 * k + c];
                // Both factors carry the 2048 scale, so one is divided out again.
                M[3 * r + c] = sum / 2048;  // toward zero
            }
        double m = double(M[7]) / 2048;
        if (m > 1) m = 1;  // fixed-point rounding must not take the root of a negative
        if (m < -1) m = -1;
        s.angle1 = std::atan2(m, std::sqrt(1 - m * m));
        s.angle2 = std::atan2(-double(M[6]), double(M[8]));
        s.angle3 = std::atan2(double(M[1]), double(M[4]));
        for (int i = 0; i < 9; ++i) s.view[3 + i] = int32_t(M[i]);
        // The middle row takes the aspect only here, after the angles were read from the unscaled
        // product.
        for (int i = 3; i < 6; ++i) s.view[3 + i] = int32_t(double(M[i]) * w->aspect);
    }
    if (dc) DrawBoxPreview(*dc, *w, s.view);
}
