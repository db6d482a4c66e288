// Vector mode profiles: storage, life cycle and line views.
#include "tessolan/engines/wgprofile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "tessolan/engines/wgprofilepool.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"

const uint32_t kWgCptOfBlock[6] = {WG_CPT_EX, WG_CPT_EY, WG_CPT_EZ, WG_CPT_HX, WG_CPT_HY, WG_CPT_HZ};
const char* const kWgCptName[6] = {"Ex", "Ey", "Ez", "Hx", "Hy", "Hz"};

namespace {

// What could not be had, and which limit the profiles were kept to.
void OutOfProfileMemory()
{
    zrOutOfMemory(nullptr, "Not enough memory to build mode profile\n%s\n", wgVMPMemoryLimitText().c_str());
}
}  // namespace

bool wgProfileGrid::operator==(const wgProfileGrid& o) const
{
    return std::memcmp(this, &o, sizeof(wgProfileGrid)) == 0;
}

float ClampTiny(double v)
{
    const float tiny = 1e-30f;
    if (v > -tiny && v < tiny) return 0.0f;
    return static_cast<float>(v);
}

// ---- line views -------------------------------------------------------------

wgVMPLine::~wgVMPLine() { release(); }

void wgVMPLine::release()
{
    if (mProfile) {
        mProfile->DecrementVMPLineCounter();
        mProfile = nullptr;
    }
    for (int c = 0; c < kWgProfileBlocks; ++c) re[c] = im[c] = nullptr;
    size = 0;
    std::vector<float>().swap(mOwn);
}

// ---- construction -------------------------------------------------------------

namespace wgvmpdetail {
void listInsert(wgVMProfile* p, std::list<wgVMProfile*>::iterator& pos);
void listRemove(std::list<wgVMProfile*>::iterator pos);
}  // namespace wgvmpdetail

wgVMProfile::wgVMProfile()
{
    Init();
    wgvmpdetail::listInsert(this, mListPos);
}

wgVMProfile::wgVMProfile(const wgVMProfile& other) : ZRObject()
{
    Init();
    wgvmpdetail::listInsert(this, mListPos);
    CopyFrom(other);
    refCount.store(0);
}

wgVMProfile::~wgVMProfile()
{
    // Off the global list first: from here on no memory-limit walk finds it.
    wgvmpdetail::listRemove(mListPos);
    if (managedGuard != 0) ZRCODEERROR("~wgVMProfile");
    aliveGuard = 0;
    std::lock_guard<std::recursive_mutex> g(mLock);
    deleteCacheFileLocked();
    freeStorage();
}

void wgVMProfile::Init()
{
    aliveGuard = kGuard;
    managedGuard = 0;
    normState = 0;
    allocated = isComplex = false;
    components = 0;
    lambda = 0;
    for (bool& f : imagFlags) f = false;
    mBeta = 0;
    betaSet = false;
    bidirectional = false;
    normFactorSq = normSq = 0;
    xSym = ySym = 0;
    pmlXlo = pmlXhi = pmlYlo = pmlYhi = -1;
    for (double& w : pmlWidth) w = 0;
    guideWidth = guideHeight = 0;
    dimension = solverId = 0;
    checksum = CheckSum();
    grid = wgProfileGrid();
    mLineCount.store(0);
}

// ---- storage -------------------------------------------------------------------

void wgVMProfile::freeStorage()
{
    std::vector<float>().swap(mRe);
    std::vector<float>().swap(mIm);
    mRows = mCols = mImRows = mImCols = 0;
    settleLocked();
}

bool wgVMProfile::allocateStorage(bool complex, int rows, int cols)
{
    freeStorage();
    try {
        mRe.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        mRows = rows;
        mCols = cols;
        if (complex && !allocateImag(rows, cols)) return false;
    } catch (const std::bad_alloc&) {
        freeStorage();
        return false;
    }
    settleLocked();
    return true;
}

bool wgVMProfile::canReuseStorageLocked(bool complex, int rows, int cols) const
{
    // Only the same size: a profile never keeps more than one grid's
    // worth of storage.
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    return mSwapFd < 0 && mRe.size() == n && mRe.capacity() == n &&
           (mIm.capacity() == n || (!complex && mIm.capacity() == 0));
}

void wgVMProfile::reuseStorageLocked(bool complex, int rows, int cols)
{
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // Zero-filled as a fresh allocation is.
    mRe.assign(n, 0.0f);
    mRows = rows;
    mCols = cols;
    if (complex) {
        mIm.assign(n, 0.0f);
        mImRows = rows;
        mImCols = cols;
    } else {
        mIm.clear();  // the capacity stays for a later MakeComplex
        mImRows = mImCols = 0;
    }
    settleLocked();
}

bool wgVMProfile::allocateImag(int rows, int cols)
{
    try {
        mIm.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0f);
    } catch (const std::bad_alloc&) {
        std::vector<float>().swap(mIm);
        mImRows = mImCols = 0;
        settleLocked();
        return false;
    }
    mImRows = rows;
    mImCols = cols;
    settleLocked();
    return true;
}

void wgVMProfile::SetGrid(const wgProfileGrid& g, bool complex)
{
    grid = g;
    xSym = ySym = 0;
    Allocate(complex, false, false);
}

void wgVMProfile::Allocate(bool complex, bool halveX, bool halveY)
{
    DeleteCacheFile();
    const wgProfileGrid g = grid;
    if (g.nx < 0 || g.ny < 0 || g.nx > kWgProfileMaxSegments || g.ny > kWgProfileMaxSegments ||
        (static_cast<long long>(g.nx) + 1) * (static_cast<long long>(g.ny) + 1) > kWgProfileMaxPoints) {
        Clear();
        zrerr().set("mode profile grid %d x %d out of range\n", g.nx, g.ny);
        return;
    }
    const int nxs = halveX ? g.nx / 2 : g.nx;
    const int nys = halveY ? g.ny / 2 : g.ny;
    const int rows = kWgProfileBlocks * (nxs + 1), cols = nys + 1;
    bool reuse;
    {
        // A profile rebuilt on a grid of the same size (the next wavelength
        // of a sweep) keeps its storage: no allocation, no pages given back
        // and faulted in again.  Otherwise the old storage goes before room
        // is made for the new.
        std::lock_guard<std::recursive_mutex> l(mLock);
        reuse = canReuseStorageLocked(complex, rows, cols);
        if (!reuse) freeStorage();
    }
    bool ok;
    {
        // Under a memory limit the others still make room for this one,
        // the most recently used (no lock at all without a limit).
        std::unique_lock<std::mutex> room = reserveRoom();
        std::lock_guard<std::recursive_mutex> l(mLock);
        if (reuse && canReuseStorageLocked(complex, rows, cols)) {
            reuseStorageLocked(complex, rows, cols);
            ok = true;
        } else {
            deleteCacheFileLocked();  // swapped out meanwhile: its file goes
            ok = allocateStorage(complex, rows, cols);
        }
    }
    if (!ok) {
        // Out of memory below the pool's limit (the solvers' own work took
        // the rest): every other profile goes to its cache file, then one
        // more try.
        makeRoom(0, this, nullptr);
        std::lock_guard<std::recursive_mutex> l(mLock);
        deleteCacheFileLocked();
        ok = allocateStorage(complex, rows, cols);
    }
    if (!ok) {
        Clear();
        OutOfProfileMemory();
        return;
    }
    isComplex = complex;
    components = 0;
    allocated = true;
    betaSet = false;
    BringToFrontInGlobalList(this);
}

void wgVMProfile::Clear()
{
    {
        std::lock_guard<std::recursive_mutex> l(mLock);
        deleteCacheFileLocked();
        freeStorage();
    }
    grid = wgProfileGrid();
    components = 0;
    allocated = isComplex = false;
    xSym = ySym = 0;
    pmlXlo = pmlXhi = pmlYlo = pmlYhi = -1;
    for (double& w : pmlWidth) w = 0;
    guideWidth = guideHeight = 0;
    solverId = 0;
}

void wgVMProfile::CopyFrom(const wgVMProfile& sourceIn)
{
    if (&sourceIn == this) return;
    wgVMProfile& source = const_cast<wgVMProfile&>(sourceIn);  // its lock only
    {
        std::lock_guard<std::recursive_mutex> l(mLock);
        deleteCacheFileLocked();
        freeStorage();
    }
    {
        // Room for the copy before it is made; the source is not swapped
        // out to make it.
        std::unique_lock<std::mutex> room = reserveRoom(&source);
        std::scoped_lock both(mLock, source.mLock);
        grid = source.grid;
        allocated = source.allocated;
        isComplex = source.isComplex;
        lambda = source.lambda;
        normState = source.normState;
        components = source.components;
        mRe = source.mRe;
        mIm = source.mIm;
        mRows = source.mRows;
        mCols = source.mCols;
        mImRows = source.mImRows;
        mImCols = source.mImCols;
        std::copy(source.imagFlags, source.imagFlags + 6, imagFlags);
        mBeta = source.mBeta;
        betaSet = source.betaSet;
        bidirectional = source.bidirectional;
        normFactorSq = source.normFactorSq;
        normSq = source.normSq;
        pmlXlo = source.pmlXlo;
        pmlXhi = source.pmlXhi;
        pmlYlo = source.pmlYlo;
        pmlYhi = source.pmlYhi;
        std::copy(source.pmlWidth, source.pmlWidth + 4, pmlWidth);
        guideWidth = source.guideWidth;
        guideHeight = source.guideHeight;
        dimension = source.dimension;
        solverId = source.solverId;
        xSym = source.xSym;
        ySym = source.ySym;
        settleLocked();
        if (source.mSwapFd >= 0) {
            // The copy reads the source's storage from its file: the source
            // stays swapped out and this profile is as well.
            deleteCacheFileLocked();
            const bool had = source.loadFromCacheKeepingFile(mRe, mIm);
            if (had) {
                mRows = source.mSwapHeader.reBounds[1] + 1;
                mCols = source.mSwapHeader.reBounds[3] + 1;
                mImRows = source.mSwapHeader.imBounds[1] + 1;
                mImCols = source.mSwapHeader.imBounds[3] + 1;
                settleLocked();
                sendToCacheLocked(true);
            }
        }
        settleLocked();
    }
}

void wgVMProfile::MakeComplex()
{
    if (isComplex) return;
    if (allocated) {
        wgVMPLine pin;
        GetStoredLine(pin, 0);  // pins the storage in memory
        if (zrerr()) return;
        // Room is reserved only when the storage grows (capacity kept from
        // an earlier complex build does not).
        bool grows;
        {
            std::lock_guard<std::recursive_mutex> l(mLock);
            grows = mIm.capacity() < mRe.size();
        }
        std::unique_lock<std::mutex> room;
        if (grows) room = reserveRoom();
        std::lock_guard<std::recursive_mutex> l(mLock);
        if (!allocateImag(mRows, mCols)) {
            OutOfProfileMemory();
            return;
        }
        const int blockRows = mRows / kWgProfileBlocks;
        for (int c = 0; c < 6; ++c) {
            if (!imagFlags[c]) continue;
            for (int i = 0; i < blockRows; ++i) {
                float* r = storedRow(mRe, c, i);
                float* m = storedRow(mIm, c, i);
                for (int j = 0; j < mCols; ++j) {
                    m[j] = r[j];
                    r[j] = 0.0f;
                }
            }
        }
    }
    isComplex = true;
    for (bool& f : imagFlags) f = false;
}

void wgVMProfile::Zero(bool markUndefined)
{
    betaSet = false;
    if (!allocated) return;
    wgVMPLine line;
    const int nxs = storedNx();
    for (int i = 0; i <= nxs; ++i) {
        GetStoredLine(line, i);
        if (zrerr()) return;
        for (int c = 0; c < 6; ++c) {
            std::fill(line.re[c], line.re[c] + line.size, 0.0f);
            if (line.im[c]) std::fill(line.im[c], line.im[c] + line.size, 0.0f);
        }
        std::fill(line.re[6], line.re[6] + line.size, markUndefined ? -99999.0f : 1.0f);
        if (line.im[6]) std::fill(line.im[6], line.im[6] + line.size, 0.0f);
    }
}

void wgVMProfile::Unfold(bool unfoldX, bool unfoldY)
{
    const int newX = unfoldX ? 0 : xSym;
    const int newY = unfoldY ? 0 : ySym;
    if (newX == xSym && newY == ySym) return;
    wgVMProfile copy(*this);
    if (zrerr()) return;
    Allocate(copy.isComplex, newX != 0, newY != 0);
    if (zrerr()) return;
    xSym = newX;
    ySym = newY;
    wgVMPLine src, dst;
    const int nxs = storedNx();
    for (int i = 0; i <= nxs; ++i) {
        copy.GetLine(src, i);
        GetStoredLine(dst, i);
        if (zrerr()) break;
        for (int c = 0; c < kWgProfileBlocks; ++c) {
            std::copy(src.re[c], src.re[c] + dst.size, dst.re[c]);
            if (dst.im[c] && src.im[c]) std::copy(src.im[c], src.im[c] + dst.size, dst.im[c]);
        }
    }
    lambda = copy.lambda;
    normState = copy.normState;
    components = copy.components;
    std::copy(copy.imagFlags, copy.imagFlags + 6, imagFlags);
    mBeta = copy.mBeta;
    betaSet = copy.betaSet;
    bidirectional = copy.bidirectional;
    normFactorSq = copy.normFactorSq;
    normSq = copy.normSq;
    pmlXlo = copy.pmlXlo;
    pmlXhi = copy.pmlXhi;
    pmlYlo = copy.pmlYlo;
    pmlYhi = copy.pmlYhi;
    std::copy(copy.pmlWidth, copy.pmlWidth + 4, pmlWidth);
    guideWidth = copy.guideWidth;
    guideHeight = copy.guideHeight;
    dimension = copy.dimension;
    solverId = copy.solverId;
}

double wgVMProfile::memSizeLocked() const
{
    double values;
    if (mSwapFd >= 0) {
        const int32_t* r = mSwapHeader.reBounds;
        const int32_t* m = mSwapHeader.imBounds;
        values = double(r[1] - r[0] + 1) * (r[3] - r[2] + 1) + double(m[1] - m[0] + 1) * (m[3] - m[2] + 1);
    } else {
        // What the storage holds, capacity kept for reuse included (the
        // pool counts the same).
        values = double(mRe.capacity()) + double(mIm.capacity());
    }
    return values * 4.0 / (1024.0 * 1024.0);
}

double wgVMProfile::MemSize()
{
    std::lock_guard<std::recursive_mutex> l(mLock);
    return memSizeLocked();
}

std::complex<double> wgVMProfile::getBeta() const
{
    if (!betaSet) ZRCODEERROR("wgVMProfile::getBeta");
    return mBeta;
}

void wgVMProfile::setBeta(std::complex<double> b)
{
    mBeta = b;
    betaSet = true;
}

bool wgVMProfile::HasGrid(const wgProfileGrid& g, uint32_t codes) const
{
    const uint32_t need = codes & WG_CPT_ALL;
    return allocated && (need & components) == need && g == grid;
}

void wgVMProfile::GetStoredSize(int& nxs, int& nys) const
{
    nxs = storedNx();
    nys = storedNy();
}

// ---- rows ------------------------------------------------------------------------

float* wgVMProfile::storedRow(std::vector<float>& a, int c, int i)
{
    const int blockRows = mRows / kWgProfileBlocks;
    return a.data() + (static_cast<size_t>(c) * blockRows + i) * static_cast<size_t>(mCols);
}

bool wgVMProfile::DecrementVMPLineCounter()
{
    if (mLineCount.fetch_sub(1) - 1 < 0) {
        mLineCount.fetch_add(1);
        ZRCODEERROR("DecrementVMPLineCounter");
        return false;
    }
    return true;
}

bool wgVMProfile::prepareRows()
{
    // Room is reserved before the file is read back (LoadFromCache).
    LoadFromCache();
    return !zrerr();
}

void wgVMProfile::GetStoredLine(wgVMPLine& line, int i)
{
    mLineCount.fetch_add(1);
    if (line.mProfile) {
        wgVMProfile* old = line.mProfile;
        line.mProfile = nullptr;
        if (!old->DecrementVMPLineCounter()) {
            mLineCount.fetch_sub(1);
            return;
        }
    }
    line.release();
    line.mProfile = this;
    if (zrerr()) return;
    std::unique_lock<std::recursive_mutex> l(mLock);
    if (mSwapFd >= 0) {
        // Swapped out: read back (room first, so without this lock).  The
        // pin taken above keeps it in memory from then on.
        l.unlock();
        if (!prepareRows()) return;
        l.lock();
    }
    if (mRe.empty()) return;  // not allocated: an empty view
    // Clamped to the rows actually stored: with half-size storage a larger
    // index would reach into the next component's block.
    const int blockRows = mRows / kWgProfileBlocks;
    i = std::max(0, std::min(i, blockRows - 1));
    line.size = mCols;
    for (int c = 0; c < kWgProfileBlocks; ++c) {
        line.re[c] = storedRow(mRe, c, i);
        line.im[c] = mIm.empty() ? nullptr : storedRow(mIm, c, i);
    }
}

namespace {
// Signs of the unfolded half: [component][code - 1] for x and for y.
// clang-format off
const int kSignX[7][2] = {{+1, -1}, {-1, +1}, {-1, +1}, {-1, +1}, {+1, -1}, {+1, -1}, {+1, +1}};
const int kSignY[7][2] = {{-1, +1}, {+1, -1}, {-1, +1}, {+1, -1}, {-1, +1}, {+1, -1}, {+1, +1}};
// clang-format on
int signOf(const int table[7][2], int c, int sym) { return sym == 1 || sym == 2 ? table[c][sym - 1] : 1; }
}  // namespace

void wgVMProfile::GetLine(wgVMPLine& line, int i)
{
    if (xSym == 0 && ySym == 0) {
        GetStoredLine(line, i);
        return;
    }
    {
        // A view walked along a profile keeps its buffer for the next row:
        // an allocation per row cost more than the row's overlap.
        std::vector<float> keep;
        keep.swap(line.mOwn);
        line.release();
        line.mOwn.swap(keep);
    }
    // A pin of our own while the stored rows are read.
    wgVMPLine stored;
    const int nx = grid.nx, ny = grid.ny;
    i = std::max(0, std::min(i, nx));
    const int nxs = storedNx();
    const bool mirrored = xSym != 0 && i > nxs;
    GetStoredLine(stored, mirrored ? nx - i : i);
    if (zrerr() || stored.size == 0) return;
    const int nys = storedNy();
    const int width = ny + 1;
    const bool cx = stored.im[0] != nullptr;
    line.mOwn.assign(static_cast<size_t>(width) * kWgProfileBlocks * (cx ? 2 : 1), 0.0f);
    line.size = width;
    for (int c = 0; c < kWgProfileBlocks; ++c) {
        line.re[c] = line.mOwn.data() + static_cast<size_t>(c) * width;
        line.im[c] = cx ? line.mOwn.data() + static_cast<size_t>(kWgProfileBlocks + c) * width : nullptr;
        const float sx = mirrored ? float(signOf(kSignX, c, xSym)) : 1.0f;
        const float sy = float(signOf(kSignY, c, ySym));
        for (int j = 0; j <= nys && j < stored.size; ++j) {
            line.re[c][j] = sx * stored.re[c][j];
            if (cx) line.im[c][j] = sx * stored.im[c][j];
            if (ySym != 0) {
                line.re[c][ny - j] = sx * sy * stored.re[c][j];
                if (cx) line.im[c][ny - j] = sx * sy * stored.im[c][j];
            }
        }
    }
}
