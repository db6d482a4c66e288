// The program-wide settings of the GDS-II export: database resolution, the
// chord length of curves, point limits and three switches.  Read at start-up
// and written at exit with the application's settings (group
// "gdsiiOptions"); the export command swaps in its own for one export.
#ifndef TESSOLAN_DEVICES_GDSOPTIONS_H
#define TESSOLAN_DEVICES_GDSOPTIONS_H

class zrSettingsStore;

struct GdsiiOptions {
    double resolution_ = 1.0;    // nm: the database unit
    double chordLength = 0.1;    // um
    int ellipseMinPoints = 20;   // points of an ellipse at least
    int boundaryMaxPoints = 8000;
    bool useReferences = true;
    bool useArrays = true;
    bool mergeBoundaries = true;

    // The seven keys of the group; a missing or unreadable key gives its
    // default, numbers are raised to their lower bounds (1e-9, 1e-9, 3, 8).
    void Read(zrSettingsStore& store);
    // The seven keys as they are (no bounds applied).
    void Write(zrSettingsStore& store) const;
};

GdsiiOptions& GetGdsiiOptions();
void SetGdsiiOptions(const GdsiiOptions& options);
// max(chordLength, ten database units, 1e-9) in um, of the program-wide record.
double EffectiveChordLength();

// Installs `temporary` for its lifetime and puts the earlier record back
// however the scope ends.
class GdsiiOptionsScope {
public:
    explicit GdsiiOptionsScope(const GdsiiOptions& temporary);
    ~GdsiiOptionsScope();
    GdsiiOptionsScope(const GdsiiOptionsScope&) = delete;
    GdsiiOptionsScope& operator=(const GdsiiOptionsScope&) = delete;

private:
    GdsiiOptions saved;
};

#endif
