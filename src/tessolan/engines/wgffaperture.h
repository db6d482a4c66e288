// The share of a far field's power that passes a rectangular or elliptic
// aperture at a distance, and that share along a scan between two
// apertures.  The far field must be of the planar projection (coordinates
// are positions over the distance).
#ifndef TESSOLAN_ENGINES_WGFFAPERTURE_H
#define TESSOLAN_ENGINES_WGFFAPERTURE_H

#include <vector>

struct wgFFProfile;

// Width, height, offsets in micrometres; shape 0 a rectangle, any other
// value an ellipse.  Inside is strict: |x - xoff| < w/2 and |y - yoff| < h/2,
// or the ellipse's form below 1.
struct FFAperture {
    float width = 0, height = 0, xoffset = 0, yoffset = 0;
    int shape = 0;
    bool Inside(double x, double y) const;
};

// The largest sampling count per half cell edge: a cell the aperture's edge
// crosses is sampled on (2n + 1)^2 points.
constexpr int kFFApertureMaxSamples = 100;

// Inside power over total power of the far field at distance z.  A width or
// height not above 0 is refused ("aperture width & height must be >
// zero"); with an error pending (a kill included) the result is 0.
double wgFFApertureFraction(const wgFFProfile& F, const FFAperture& a, double z);

// The fractions of steps apertures interpolated linearly from start to end
// (t = i / (steps - 1)).  Refused: steps of 1 or less ("nstep was silly"),
// apertures of different shapes ("shape types do not match\n").  A pending
// error ends the scan; fractions then holds those computed.
void wgFFApertureScan(const wgFFProfile& F, const FFAperture& start, const FFAperture& end, double z, int steps,
                      std::vector<double>& fractions);

#endif
