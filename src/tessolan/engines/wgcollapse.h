// The collapse of a slice waveguide into a one-dimensional complex index
// profile, weighted by a mode's power density: along x each column is
// averaged over y, along y each row over x.  Written as a text file of
// lines "position re(n) im(n)".
#ifndef TESSOLAN_ENGINES_WGCOLLAPSE_H
#define TESSOLAN_ENGINES_WGCOLLAPSE_H

class Materbase;
class RWGuide;
class WGuide;
class wgVMProfile;

// mode 0 weights each sample by the square root of its local power
// density; any other mode by that of the power integrated along the line
// of the average (so that the weights of a column depend on y only).  The
// guide is prepared at the profile's wavelength when it is not (with db).
// Errors (the profile's power density refused, a file that cannot be
// opened) stay pending and no file is written.
void CollapseToXProfile(RWGuide& guide, wgVMProfile& profile, int mode, const char* fileName, Materbase* db = nullptr);
void CollapseToYProfile(RWGuide& guide, wgVMProfile& profile, int mode, const char* fileName, Materbase* db = nullptr);
// The one the collapse dialog calls: direction 0 along x, else along y;
// a guide that is not a slice guide is refused ("Can only collapse an RWG
// guide").
void wgCollapseGuide(WGuide& guide, wgVMProfile& profile, int direction, int mode, const char* fileName,
                     Materbase* db = nullptr);

#endif
