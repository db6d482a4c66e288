// The vector field of one mode on a rectangular grid across the waveguide:
// Ex, Ey, Ez, Hx, Hy, Hz and the permittivity at every point, in single
// precision, real or complex, possibly stored for half (or a quarter) of the
// grid when the mode is symmetric.  Profiles are counted by the profile pool
// (wgprofilepool.h), which keeps their storage in memory up to a limit and
// swaps the least recently used ones to private files.  All reading and
// writing of values goes row by row through line views (wgVMPLine).
#ifndef TESSOLAN_ENGINES_WGPROFILE_H
#define TESSOLAN_ENGINES_WGPROFILE_H

#include <atomic>
#include <complex>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "zrcore/base/zrarray.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"

// The grid: points 0..nx by 0..ny over [xmin, xmax] x [ymin, ymax].  Written
// byte for byte into binary mode files.
struct wgProfileGrid {
    int32_t nx = 0, ny = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool operator==(const wgProfileGrid& o) const;
    bool operator!=(const wgProfileGrid& o) const { return !(*this == o); }
};
static_assert(sizeof(wgProfileGrid) == 40, "the grid is 40 bytes in files");

// Component codes (bits of one integer) and their storage blocks.
enum : uint32_t {
    WG_CPT_EX = 4,
    WG_CPT_HX = 8,
    WG_CPT_EY = 16,
    WG_CPT_HY = 32,
    WG_CPT_EZ = 64,
    WG_CPT_HZ = 128,
    WG_CPT_ALL = 0xFC,
};
// Storage block of each component: Ex, Ey, Ez, Hx, Hy, Hz, eps.
constexpr int kWgProfileBlocks = 7;
extern const uint32_t kWgCptOfBlock[6];  // code of block 0..5
extern const char* const kWgCptName[6];  // "Ex" .. "Hz"

// Largest grid a profile accepts (segments per axis, and points in all):
// sizes read from files and given by callers are checked against these
// before anything is allocated.
constexpr int32_t kWgProfileMaxSegments = 1 << 15;
constexpr long long kWgProfileMaxPoints = 1LL << 26;

// Header of a swap file (64 bytes): signature, bounds of the real and of the
// imaginary storage (row low, row high, column low, column high; 0, -1, 0, -1
// when not allocated).
struct VMPCacheHeader {
    char signature[32];
    int32_t reBounds[4];
    int32_t imBounds[4];
};
static_assert(sizeof(VMPCacheHeader) == 64, "the swap header is 64 bytes");

// Derived quantities of MakeArray (besides the six component codes) and the
// part selectors of a complex value (bits 0x600 of the code).
enum : uint32_t {
    WG_QTY_EPS = 2,
    WG_QTY_INDEX = 3,
    WG_QTY_POYNTING = 316,
    WG_QTY_ENERGY = 508,
    WG_PART_MODULUS = 0,
    WG_PART_PHASE = 0x200,
    WG_PART_REAL = 0x400,
    WG_PART_IMAG = 0x600,
};
// One part of re + i im by a selector above; an unknown selector is an
// internal error and gives 0.
double CXpart(double re, double im, int selector);

class wgVMProfile;
class wgEval;
class wgCalcEngine;
template <class T>
class wgCalcEngineT;

// A view of one row of a profile: seven real and seven imaginary arrays over
// the columns.  Attached by GetStoredLine it points into the storage and pins
// it in memory (no swapping while the view lives); filled by GetLine from a
// symmetric profile it holds its own unfolded copies.
class wgVMPLine {
public:
    wgVMPLine() = default;
    wgVMPLine(const wgVMPLine&) = delete;
    wgVMPLine& operator=(const wgVMPLine&) = delete;
    ~wgVMPLine();

    float* re[kWgProfileBlocks] = {};
    float* im[kWgProfileBlocks] = {};  // null for a real profile
    int size = 0;                      // columns 0 .. size-1

    wgVMProfile* pinned() const { return mProfile; }
    // Releases the pin (if any) and the own copies.
    void release();

private:
    friend class wgVMProfile;
    wgVMProfile* mProfile = nullptr;
    std::vector<float> mOwn;  // unfolded copies
};

// Published to the command language: "getfieldarray" (a field or the
// energy density as a VMPFieldArray), "writeamf" and "writebmf" (every
// component the profile holds, to a mode file).
class wgVMProfile : public ZRObject {
public:
    wgVMProfile();
    wgVMProfile(const wgVMProfile& other);
    wgVMProfile& operator=(const wgVMProfile&) = delete;
    ~wgVMProfile() override;
    void OnPublish() override;

    // ---- the profile's data ----
    wgProfileGrid grid;
    double lambda = 0;
    bool allocated = false;
    bool isComplex = false;
    int32_t normState = 0;
    uint32_t components = 0;
    std::atomic<int> refCount{0};
    CheckSum checksum;
    bool bidirectional = false;
    std::complex<double> normFactorSq = 0, normSq = 0;
    uint32_t aliveGuard = 0;
    uint32_t managedGuard = 0;
    int32_t pmlXlo = -1, pmlXhi = -1, pmlYlo = -1, pmlYhi = -1;
    double pmlWidth[4] = {0, 0, 0, 0};
    double guideWidth = 0, guideHeight = 0;
    int32_t dimension = 0;
    int32_t solverId = 0;
    bool imagFlags[6] = {false, false, false, false, false, false};
    int32_t xSym = 0, ySym = 0;

    static constexpr uint32_t kGuard = 0x5EC7F11Du;

    void Init();
    void CopyFrom(const wgVMProfile& source);
    // grid := g, no symmetry, storage for the full grid.
    void SetGrid(const wgProfileGrid& g, bool complex);
    // Storage for the grid with the given halving; contents undefined.
    // Fails with "Not enough memory to build mode profile" (profile cleared)
    // and refuses grids beyond the size limits.
    void Allocate(bool complex, bool halveX, bool halveY);
    void Clear();
    void MakeComplex();
    void Zero(bool markUndefined);
    void Unfold(bool unfoldX, bool unfoldY);
    double MemSize();  // megabytes of field storage (also while swapped out)
    std::complex<double> getBeta() const;
    void setBeta(std::complex<double> b);
    bool hasBeta() const { return betaSet; }
    bool HasGrid(const wgProfileGrid& g, uint32_t codes) const;
    void GetStoredSize(int& nxs, int& nys) const;
    int storedNx() const { return xSym ? grid.nx / 2 : grid.nx; }
    int storedNy() const { return ySym ? grid.ny / 2 : grid.ny; }

    // ---- rows ----
    // Stored row i (clamped to the stored rows), a view into the storage.
    void GetStoredLine(wgVMPLine& line, int i);
    // Full-grid row i (clamped to 0..nx), symmetric storage unfolded.
    void GetLine(wgVMPLine& line, int i);
    bool DecrementVMPLineCounter();
    int lineViews() const { return mLineCount.load(); }

    // ---- building from an engine, arrays (wgprofilebuild.cpp) ----
    // Samples `mode` on grid g with the engine that solved it: one engine
    // line per stored row, the structure's permittivity at every point.
    // A grid centred on a symmetric guide is stored half size.  Errors of
    // the engine, a kill or a swap failure stay pending; the rows filled so
    // far stay but no component is then marked present.
    void Build(const wgProfileGrid& g, const wgEval& mode, wgCalcEngine& engine, uint32_t codes);
    // One quantity (a component, eps, index, Poynting z, energy density)
    // over the grid, or the guide's window without the absorbing layers.
    // The float form applies a part selector and reports its range (which
    // always contains 0); H components are scaled by 1000 with scaleH.
    void MakeArray(Array2d<float>& out, uint32_t code, bool includePML, double* vmin, double* vmax, bool scaleH);
    void MakeArray(Array2d<std::complex<double>>& out, uint32_t code, bool includePML, double* vmin, double* vmax,
                   bool scaleH);

    // ---- overlaps and transforms (wgprofileoverlap.cpp) ----
    // ∫ of one cross product of A and B over their common grid: type 0
    // (E_A x H_B)z, 1 (E_A x H_B*)z, 2 (H_A x E_B)z, 3 (H_A x E_B*)z,
    // divided by the square roots of both profiles' normSq when set.
    static std::complex<double> wgCalcVMPOverlap(wgVMProfile& A, wgVMProfile& B, int type);
    // Square root of the self-overlap (conjugated or not); may convert the
    // profile to complex storage.
    std::complex<double> normalise(bool conjugate);
    // Every present field component times factor (complex storage first
    // when the factor is not real).
    void MultiplyBy(std::complex<double> factor);
    // The phase ramp of a plane tilted by htilt (along y) and vtilt (along
    // x), degrees, about the grid centre; complex profiles only.
    void tiltVMP(double htilt, double vtilt);
    // This profile's grid filled from src rotated by angle (degrees) about
    // src's centre and interpolated bilinearly.
    void ResampleFrom(wgVMProfile& src, double angle);
    // Bilinear sample of all of src's arrays at (x, y) into column j.
    static void SampleAt(wgVMPLine& line, int j, double x, double y, wgVMProfile& src);
    // The six overlaps of a joint between guides that meet at angles: this
    // profile (A) and B as full vectors rotated by their tilts (degrees;
    // tilts[0], tilts[2] are A's about x and y, tilts[1], tilts[3] B's), in
    // forward (+) and z-reversed (-) form, projected on the tilted plane
    // with the matching phase ramps; B is offset by (xoff, yoff) and read
    // at A's grid indices; rect = {x0, x1, y0, y1} centres the projection.
    //   o1 = ∫(E'B- x H'A-)Φ1, o2 = -∫(E'A- x H'B-)Φ1, o3 = ∫(E'B+ x H'A-)Φ2,
    //   o4 = -∫(E'A- x H'B+)Φ2, o5 = ∫(E'A+ x H'B+)/Φ1, o6 = -∫(E'B+ x H'A+)/Φ1
    // with Φ1 = PA·PB, Φ2 = PA/PB, all divided by the square roots of both
    // normSq.  Either profile complex converts both in place.  Errors (grid
    // counts, modes of different dimension or of quasi-2-D guides of other
    // widths or heights, a missing beta, a failed line view) leave all six 0.
    void CalcTiltedOverlaps(wgVMProfile& B, const double tilts[4], double xoff, double yoff, const double rect[4],
                            std::complex<double>& o1, std::complex<double>& o2, std::complex<double>& o3,
                            std::complex<double>& o4, std::complex<double>& o5, std::complex<double>& o6);

    // ---- swap cache (wgprofilepool.cpp) ----
    void SendToCache();
    bool LoadFromCache();
    void DeleteCacheFile();
    bool isSwapped();
    std::string swapFileName();
    VMPCacheHeader swapHeader();

    // ---- mode files (wgmodefile.cpp) ----
    void writeAMF(const char* fileName, uint32_t codes, const char* format = "%10.6f");
    void readAMF(const char* fileName);
    void WriteBMF(const char* fileName, uint32_t codes);
    void readBMF(const char* fileName);

private:
    template <class T>
    void BuildWith(const wgEval& mode, wgCalcEngineT<T>& engine, uint32_t codes);
    // Rows r0..r1 and columns c0..c1 of MakeArray's window.
    void ArrayWindow(bool includePML, bool keepThinY, int& r0, int& r1, int& c0, int& c1) const;

    friend void EnforceVMPMemoryLimit(const wgVMProfile* except);
    friend void BringToFrontInGlobalList(wgVMProfile* p);
    friend struct wgVMPoolCounts wgGetVMPoolCounts();

    bool allocateStorage(bool complex, int rows, int cols);  // under mLock
    bool allocateImag(int rows, int cols);                   // under mLock
    // Whether storage of the given shape fits in the capacity already held
    // (in memory); then that storage, zeroed.  Under mLock.
    bool canReuseStorageLocked(bool complex, int rows, int cols) const;
    void reuseStorageLocked(bool complex, int rows, int cols);
    void freeStorage();                                      // under mLock
    // Reads the swap file back; false with *outOfMemory set (the file and
    // its data kept, no message) when the storage could not be had.
    bool loadFromCacheLocked(bool* outOfMemory = nullptr);   // under mLock
    bool sendToCacheLocked(bool report);                     // under mLock
    void deleteCacheFileLocked();                            // under mLock
    void dropCleanCopyLocked();                              // under mLock
    // Reads the swap file into re and im, keeping the file; under mLock.
    // Out of memory: false, with *outOfMemory set and no message when
    // outOfMemory is given.
    bool loadFromCacheKeepingFile(std::vector<float>& re, std::vector<float>& im, bool* outOfMemory = nullptr);
    double memSizeLocked() const;
    // Memory accounting of the pool (wgprofilepool.cpp).  Before storage
    // grows, reserveRoom swaps out other profiles (neither this one nor
    // alsoExcept) until they hold at most the limit, and returns the
    // reservation lock: the caller keeps it until its storage is allocated
    // and settled, so the limit holds however many threads allocate at
    // once; without a limit there is nothing to reserve and no lock is
    // taken.  Called with no profile lock held.  settleLocked brings the
    // pool's count in line with the storage this profile holds (its
    // capacity: storage kept for reuse counts).
    std::unique_lock<std::mutex> reserveRoom(const wgVMProfile* alsoExcept = nullptr);
    void settleLocked();
    long long storageBytesLocked() const;
    // Swaps out least recently used profiles, neither a nor b, until the
    // pool holds at most target bytes; under the reservation lock.
    static void makeRoom(long long target, const wgVMProfile* a, const wgVMProfile* b);
    // Brings the storage into memory for a line view; false on an error.
    bool prepareRows();
    float* storedRow(std::vector<float>& a, int c, int i);

    std::complex<double> mBeta = 0;
    bool betaSet = false;

    std::vector<float> mRe, mIm;   // rows x cols, row after row
    int mRows = 0, mCols = 0;      // of mRe
    int mImRows = 0, mImCols = 0;  // of mIm (0 when absent)
    long long mAccounted = 0;      // bytes of storage counted by the pool

    // Swap state: the file stays open from its creation to its removal, so
    // it is never reopened by name.
    int mSwapFd = -1;
    std::string mSwapName;
    VMPCacheHeader mSwapHeader{};
    // The file a profile was read back from, kept while the storage holds
    // what it holds (checked by a hash of the storage when the profile is
    // sent out again): an unchanged profile then goes out without being
    // written again, so a pool under pressure does not write the same
    // profiles over and over.  -1 when there is none.
    int mCleanFd = -1;
    std::string mCleanName;
    VMPCacheHeader mCleanHeader{};
    uint64_t mCleanHash[2] = {0, 0};

    // Serialises storage changes, swapping and file operations of this
    // profile.  Lock order: the global list lock, then a profile's lock;
    // never the other way round.
    std::recursive_mutex mLock;
    std::atomic<int> mLineCount{0};

    std::list<wgVMProfile*>::iterator mListPos;  // in the global list
};

// The result of "getfieldarray": one quantity of a profile over its grid,
// published read-only as "fieldarray" with its upper bounds "xdim", "ydim".
class VMPFieldArray : public ZRObject {
public:
    Array2d<std::complex<double>> fieldarray;
    void OnPublish() override;
};

// dst := src rotated by angle (degrees) about the centre of src's grid.
void RotateVMProfile(wgVMProfile& dst, wgVMProfile& src, double angle);

// Stored value of a computed quantity: magnitudes below 1e-30 become 0.
float ClampTiny(double v);

#endif  // TESSOLAN_ENGINES_WGPROFILE_H
