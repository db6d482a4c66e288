// The mode list a waveguide owns, as the waveguide sees it.
//
// The list itself (its modes, solver parameters, builder settings and the
// engines that fill it) lives one layer up, with the calc engines.  A
// waveguide only creates its list, binds it to itself and to its material
// database, clears it when the structure changes, copies its settings, and
// reads and writes its settings block with the waveguide's node.  The
// engines layer installs the factory at start-up; until then a waveguide
// has no list and says so when a list is needed.
#ifndef TESSOLAN_WAVEGUIDES_WGMODELIST_H
#define TESSOLAN_WAVEGUIDES_WGMODELIST_H

#include <memory>

#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrobject.h"

class WGuide;
class Materbase;
class NEPOptions;
class zrNameSpace;

class wgEVlist : public Checkable {
public:
    static zrClassInfo cinfo_wgEVlist;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgEVlist; }
    zrClassInfo* getClassInfo() const override;
    ~wgEVlist() override;

    // Keeps guide (not owned) and db (one reference taken, the previous one
    // released) and drops the list's engines; with a guide, picks a solver
    // that suits the guide's kind and attaches the list's state files to
    // the guide's state-file handler under "wgevlist".
    virtual void SetWGuide(WGuide* guide, Materbase* db) = 0;
    // Takes a reference to db (when not null), then releases the old one.
    virtual void SetMaterbase(Materbase* db) = 0;
    virtual Materbase* GetMaterbase() const = 0;
    // Removes all modes and resets the list's checksums.
    virtual void Clear() = 0;
    // The solver and builder settings of src (expressions bound to ns) and
    // its material database; the modes are not copied.
    virtual void CopySettingsFrom(zrNameSpace* ns, const wgEVlist& src) = 0;
    // The "zidod_parms" block.  ReadSettingsTB: false on a wrong block,
    // with the reason pending.
    virtual bool ReadSettingsTB(TextBlock& block) = 0;
    virtual void WriteSettingsTB(TextBlock& block) = 0;
    // Empties the solver text and picks a solver that suits the guide.
    virtual void ResetSolver() = 0;
    // The profile grid of the list's builder settings.
    virtual void SetProfileGrid(int nx, int ny) = 0;
    // Polish flag (refine the held modes at the next update) and the flag
    // telling that the held modes can be refined.
    virtual void SetPolish(bool on) = 0;
    virtual bool GetPolish() const = 0;
    virtual bool GetPolishReady() const = 0;
    virtual void ClearPolishReady() = 0;
    // The wavelength of the list's solver parameters and the generation
    // options its solver asks for; false when the list cannot tell.
    virtual bool GetGeneratorSettings(double& lambda, NEPOptions& options) const
    {
        (void)lambda;
        (void)options;
        return false;
    }

protected:
    wgEVlist() = default;
};

using wgEVlistFactory = std::unique_ptr<wgEVlist> (*)();

// Installed once by the engines layer at start-up (null removes it).
void wgSetEVlistFactory(wgEVlistFactory factory);
wgEVlistFactory wgGetEVlistFactory();
// A new list from the installed factory; null (no error) without one.
std::unique_ptr<wgEVlist> wgNewEVlist();

#endif
