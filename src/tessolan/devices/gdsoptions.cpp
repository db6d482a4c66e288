/*
 * Keeps one process-wide record of export settings and moves it to and from a settings store,
 * where each key carries the group prefix. Read and Write work on whichever record they are called
 * on. The getter, the setter, the chord calculation and the scope class share the one global
 * record, so a reference from the getter shows a scope's temporary values while that scope lives.
 */
#include "tessolan/devices/gdsoptions.h"

#include <algorithm>
#include <cmath>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

GdsiiOptions gOptions;

const char* const kGroup = "gdsiiOptions/";

ZRString Key(const char* name)
{
    ZRString k(kGroup);
    k += name;
    return k;
}

double ReadDouble(zrSettingsStore& store, const char* name, double def, double lower)
{
    const ZRString text = store.ReadString(Key(name).Chars(), "");
    double v;
    // A NaN would pass through std::max unchanged, so text that is not a finite number is turned
    // away first.
    if (!zrStringToNumber<double>(text, v) || !std::isfinite(v)) return def;
    return std::max(v, lower);
}

}  // namespace

void GdsiiOptions::Read(zrSettingsStore& store)
{
    // Defaults come from a fresh record, so the values held before the call have no influence.
    const GdsiiOptions d;
    resolution_ = ReadDouble(store, "resolution_", d.resolution_, 1e-9);
    chordLength = ReadDouble(store, "chordLength", d.chordLength, 1e-9);
    ellipseMinPoints = std::max(store.ReadInt(Key("ellipseMinPoints").Chars(), d.ellipseMinPoints), 3);
    boundaryMaxPoints = std::max(store.ReadInt(Key("boundaryMaxPoints").Chars(), d.boundaryMaxPoints), 8);
    useReferences = store.ReadBool(Key("useReferences").Chars(), d.useReferences);
    useArrays = store.ReadBool(Key("useArrays").Chars(), d.useArrays);
    mergeBoundaries = store.ReadBool(Key("mergeBoundaries").Chars(), d.mergeBoundaries);
}

void GdsiiOptions::Write(zrSettingsStore& store) const
{
    store.WriteString(Key("resolution_").Chars(), zrWriteNumber<double>(resolution_).Chars());
    store.WriteString(Key("chordLength").Chars(), zrWriteNumber<double>(chordLength).Chars());
    store.WriteInt(Key("ellipseMinPoints").Chars(), ellipseMinPoints);
    store.WriteInt(Key("boundaryMaxPoints").Chars(), boundaryMaxPoints);
    store.WriteBool(Key("useReferences").Chars(), useReferences);
    store.WriteBool(Key("useArrays").Chars(), useArrays);
    store.WriteBool(Key("mergeBoundaries").Chars(), mergeBoundaries);
}

GdsiiOptions& GetGdsiiOptions() { return gOptions; }

void SetGdsiiOptions(const GdsiiOptions& options) { gOptions = options; }

// With resolution_ 1 the middle term is 0.01 and the default chord 0.1 wins; with 20 it is 0.2 and
// wins.
double EffectiveChordLength() { return std::max({gOptions.chordLength, gOptions.resolution_ * 0.001 * 10, 1e-9}); }

GdsiiOptionsScope::GdsiiOptionsScope(const GdsiiOptions& temporary) : saved(gOptions) { gOptions = temporary; }

GdsiiOptionsScope::~GdsiiOptionsScope() { gOptions = saved; }
