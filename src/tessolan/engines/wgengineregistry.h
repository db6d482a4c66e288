// The registry of calc engines: one global table from solver id to what the
// rest of the program needs to know about a solver (factory, availability,
// accepted waveguide kinds, names, option suffixes) and the ten operations on
// its solver-specific parameters.  It is filled once on the main thread at
// start-up and read without locks afterwards; entries never move, so callers
// may keep their addresses.  Lookups never fail: unknown ids and names give
// the null entry ("?", "Null Engine", id 0).
//
// Solver id bits: 0..2 family (1 FMM, 2 SMF fibre, 3 FEM, 4 GFS fibre,
// 5 Gaussian-mode fibre, 6 effective index, 7 FDM), 8 complex build,
// 0x70 option (0x10 "TE", 0x20 "TM", 0x30 "TEM", 0x40 "VEC"), 0x80 the fibre
// variant of the FDM family; entries are selected by id & 0x38f.
#ifndef TESSOLAN_ENGINES_WGENGINEREGISTRY_H
#define TESSOLAN_ENGINES_WGENGINEREGISTRY_H

#include <cstdint>
#include <deque>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

class WGuide;
class wgCalcEngine;
class wgSolverParms;
class wgEval;
class NEPOptions;
class zrNameSpace;
struct wgUiParent;  // a window of the shell; opaque to headless code

constexpr int wgSOLVER_ENTRY_MASK = 0x38f;   // selects a registry entry
constexpr int wgSOLVER_FAMILY_MASK = 0x387;  // the family, real or complex
constexpr int wgSOLVER_COMPLEX = 8;
constexpr int wgSOLVER_OPTION_MASK = 0x70;

using wgEngineFactory = wgCalcEngine* (*)(WGuide* guideNode);

// The ten parameter operations, in their record order.
struct wgSolverOps {
    bool (*isValid)(const wgSolverParms&);
    bool (*sameParms)(const wgSolverParms&, const wgSolverParms&);
    void (*limitParms)(wgSolverParms&, bool oneD);
    void (*getGenOptions)(const wgSolverParms&, int& dimension, NEPOptions&);
    CheckSum (*checkSum)(const wgSolverParms&, bool all);
    void (*publishParms)(wgEval&);
    ZRString (*describe)(const wgEval&);
    void (*showInfo)(wgUiParent*, wgCalcEngine*, wgEval*);
    int (*editParms)(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
    bool (*specialCompleteOK)(const wgSolverParms&, const wgSolverParms&, double hTiltSum, double vTiltSum, double xOff,
                              double yOff);
};

using wgEditParmsFn = int (*)(wgUiParent*, wgSolverParms&, bool lambdaEditable, bool twoD, bool readOnly, zrNameSpace*);
using wgShowInfoFn = void (*)(wgUiParent*, wgCalcEngine*, wgEval*);

// The shell's dialogs for the standard engines: each non-null callback
// replaces the inert one of its entry once the entries are registered.
// Entries without a dialog (FEM, the fibre FDM and GFS) keep theirs.
struct wgEngineUiHooks {
    wgEditParmsFn editFMM = nullptr, editCFMM = nullptr;  // "R", "C"
    wgShowInfoFn infoFMM = nullptr, infoCFMM = nullptr;
    wgEditParmsFn editREffIdx = nullptr, editCEffIdx = nullptr;
    wgEditParmsFn editRFDM = nullptr, editCFDM = nullptr;
    wgEditParmsFn editGMF = nullptr, editSMF = nullptr;
};

// The operations of the null entry and of engine-less entries: nothing is
// valid or equal, nothing is edited, the checksum is empty.
const wgSolverOps& wgNullSolverOps();

struct wgCalcEngineInfo {
    wgEngineFactory create = nullptr;
    wgSolverOps ops = wgNullSolverOps();
    const zrClassInfo* classInfo = nullptr;
    bool available = false;
    int32_t id = 0, defaultOptions = 0;
    ZRString shortName, displayName;
    int32_t wgKinds[10] = {};  // waveguide kind codes, 0-terminated when fewer
    ZRString options[10];      // option names, empty-terminated when fewer
    bool canRefine = false, matrixSolver = false, inSolverList = false;

    // The guide's kind is one of wgKinds; an entry without kinds supports
    // nothing.
    bool SupportsWGuide(const WGuide& g) const;
    bool SupportsKind(int kind) const;
};

class wgCalcEngineRegistry {
public:
    wgCalcEngineRegistry();
    wgCalcEngineRegistry(const wgCalcEngineRegistry&) = delete;
    wgCalcEngineRegistry& operator=(const wgCalcEngineRegistry&) = delete;

    // The program's registry.
    static wgCalcEngineRegistry& Instance();

    // Copies at most ten kinds (until a 0) and ten option names (until a
    // null) and appends the entry.
    void Register(const zrClassInfo* classInfo, wgEngineFactory create, const wgSolverOps& ops, bool available, int id,
                  int defaultOptions, const char* shortName, const char* displayName, const int* kinds,
                  const char* const* options, bool canRefine, bool matrixSolver, bool inSolverList);
    void AddAlias(const char* alias, const char* target);
    // Gives the entries of exactly this id the callbacks that are not null.
    void SetDialogs(int id, wgEditParmsFn edit, wgShowInfoFn info);

    // First entry whose id is id & 0x38f, else the null entry.
    const wgCalcEngineInfo& Find(int id) const;
    const wgCalcEngineInfo& FindByClassInfo(const zrClassInfo* info) const;
    // The entry named by a short code (any case) with or without an option
    // suffix (exact case).
    const wgCalcEngineInfo& FindByName(const char* name) const;
    // 0 for "NULL", -1 for a name that is no code, suffixed code or alias.
    int ParseSolverName(const char* name) const;
    // "NULL" for 0, "?" for an unknown id, else code plus option suffix.
    // The buffer belongs to the calling thread; its next call overwrites it.
    const char* GetSolverName(int id) const;
    // All entries (or those offered in the solver lists) in registration
    // order, indexed from 0.
    void GetEntries(Array1d<const wgCalcEngineInfo*>& out, bool listedOnly) const;

    const wgCalcEngineInfo& NullEntry() const { return nullEntry; }
    int EntryCount() const { return int(entries.size()); }

private:
    std::deque<wgCalcEngineInfo> entries;  // stable addresses
    std::deque<ZRString> aliasNames, aliasTargets;
    wgCalcEngineInfo nullEntry;
    int32_t nInSolverList = 0;
};

// The available solvers that serve the guide, as "id (name)" joined by
// ", " with each entry's default options ("none" when there is none): what
// a refusal of a solver names for the user to set.
ZRString wgSolversServing(const WGuide& guide);

// The solvers live in folders above this one; each hands in the function
// that registers its entries (real build, then complex), and the table
// calls them at their place in the order.  A null function: the solver is
// not built in and its rows are absent.
using wgEngineRegistrar = void (*)(wgCalcEngineRegistry& reg);
struct wgSolverRegistrars {
    wgEngineRegistrar fmm = nullptr;       // "R", "C"
    wgEngineRegistrar effIdx = nullptr;    // "REFFIDX", "CEFFIDX"
    wgEngineRegistrar fdm = nullptr;       // "RFDM", "CFDM"
    wgEngineRegistrar fibreFdm = nullptr;  // "RFDMFS", "CFDMFS"
    wgEngineRegistrar gfs = nullptr;       // "RGFS"
    wgEngineRegistrar fibres = nullptr;    // "GMF", "SMF"
};

// Fills the program's registry with the standard engines, in their
// registration order, and the two aliases; later calls do nothing.  ui may
// be null (headless programs): the dialogs then stay inert.  solvers may
// be null: only the rows of solvers without an engine are registered.
void wgRegisterStandardEngines(const wgEngineUiHooks* ui, const wgSolverRegistrars* solvers = nullptr);

#endif
