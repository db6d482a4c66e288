/*
 * Builds and keeps the finite-difference grids on which the real and complex solvers look for
 * waveguide modes. SetCalcParms takes the grid size, polarisation and wave number from the solver
 * parameters, and OnEvaluate then turns the guide copy into one grid per symmetry case: walls and
 * PMLs first, then the sampled permittivity, the guard nodes and the build of the mesh. Slice
 * guides are used as they are, while shape guides also get a generated slice copy, which the mode
 * data integrate over. The grids can be written to a state file and read back in place of an
 * evaluation. Failures go to the thread's error record and remarks to calcDiagnostics, so a return
 * alone does not tell success from failure in the methods without a result.
 */
#include "tessolan/fdm/fdmengine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <new>
#include <cstring>
#include <limits>
#include <list>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgmodedata.h"
#include "tessolan/engines/wgprofilepool.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/fdm/fdmmessages.h"
#include "tessolan/fdm/fdmoperator.h"
#include "tessolan/fdm/fdmparms.h"
#include "tessolan/fdm/fdmsample.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgslabwg.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrstreambuf.h"
#include "zrcore/platform/zrsysinfo.h"

namespace {

// Free-space wave number, 2 pi / lambda: a wavelength of 1.55 gives about 4.0537. There is no
// guard against zero here; SetCalcParms returns before the call unless lambda is positive.
double K0(double lambda) { return 6.283185307179586 / lambda; }

// The modes a search is assumed to hold when the evaluation checks that its
// grid fits in memory (ten, and the eight more that a chunk asks for).
constexpr int kMemoryCheckModes = 18;

// The interface is stepped through the application's hook; a kill sets 503.
void StepInterface(void*) { wgRunStep(); }

// The relative permittivity of a guide at a point of its window.
class GuideEps : public fdmEpsSource {
public:
    // The cast leaves shapes null for a guide that is not made of shapes, and ShapeContains then
    // answers -1 for every id.
    explicit GuideEps(WGuide& g) : guide(g), shapes(dynamic_cast<MWGuide*>(&g)) {}
    // The workspace is handed to GetEpsAt on each sample and given back to the guide here. The
    // guide must therefore outlive this object, and copying is deleted because two copies would
    // release the same workspace.
    ~GuideEps() override { guide.FreeWorkSpace(ws); }
    GuideEps(const GuideEps&) = delete;
    GuideEps& operator=(const GuideEps&) = delete;

    // Each call works out the whole tensor at the point and hands back only component k, so asking
    // for three components costs three evaluations of the guide.
    std::complex<double> Eps(double x, double y, int k) override
    {
        CStensor t;
        guide.GetEpsAt(t, x, y, ws);
        return t[k];
    }
    // Three answers: 1 for inside, 0 for outside or for an id with no shape, and -1 when the guide
    // has no shapes at all.
    int ShapeContains(int id, double x, double y) override
    {
        if (!shapes) return -1;
        const MWGShape* s = shapes->GetShape(id);
        return s && s->Contains(PointT<double>(x, y)) ? 1 : 0;
    }

private:
    WGuide& guide;
    MWGuide* shapes;
    wgGetRixWorkSp ws;
};

// The outlines and layer interfaces the cell marking needs.
void DescribeGuide(WGuide& g, fdmGuideFeatures& f)
{
    g.GetSize(f.width, f.height);
    if (RWGuide* r = dynamic_cast<RWGuide*>(&g)) {
        for (int i = 1; i <= r->nSlices(); ++i) {
            fdmSliceFeature s;
            s.width = r->slice(i).width.GetValue();
            wgSlabWG slab;
            r->GetSliceSlab(i, slab);
            for (int k = 1; k <= slab.nLayers(); ++k) s.layers.push_back(slab.layer(k).size.GetValue());
            f.slices.push_back(std::move(s));
        }
    } else if (MWGuide* m = dynamic_cast<MWGuide*>(&g)) {
        for (int i = 1; i <= m->nShapes(); ++i) {
            const MWGShape* s = m->GetShape(i);
            if (!s) continue;
            fdmShapeFeature sf;
            Array1d<PointT<double>> o;
            // A shape that yields no outline still gets its entry below, with an empty outline
            // list, so that its graded and opaque flags reach the cell marking.
            if (const_cast<MWGShape*>(s)->GetSubShapeOutline(1, o, 256) && o.alloced() && o.get_dim() > 0) {
                fdmPolygon p;
                for (int k = o.get_lbd(); k <= o.get_ubd(); ++k) p.push_back(o[k]);
                sf.outlines.push_back(std::move(p));
            }
            sf.graded = s->HasGradedProfile();
            sf.opaque = s->transparencymode == MWG_OPQ;
            f.shapes.push_back(std::move(sf));
        }
    }
}

// Symmetry-case codes of the grids for (hsymmetry, vsymmetry).
std::vector<int> SymmetryCases(int h, int v)
{
    // clang-format off
    static const std::vector<int> table[4][4] = {
        /* v 0 */ {{0}, {5}, {6}, {5, 6}},
        /* v 1 */ {{7}, {1}, {2}, {1, 2}},
        /* v 2 */ {{8}, {3}, {4}, {3, 4}},
        /* v 3 */ {{7, 8}, {1, 3}, {2, 4}, {1, 2, 3, 4}},
    };
    // clang-format on
    if (h < 0 || h > 3 || v < 0 || v > 3) return {0};
    // The row is the vertical setting and the column the horizontal one. For h = 1, v = 3 this
    // gives cases 1 and 3: both put metal on the right, and the top is metal in the first and a
    // magnetic wall in the second. A setting of 3 thus asks for both wall kinds, and 3 on both
    // axes makes four grids.
    return table[v][h];
}

// The walls a case puts on the right and top sides (0: unchanged).
void CaseWalls(int code, int& right, int& top)
{
    // clang-format off
    static const int r[9] = {0, fdmMETAL, fdmMAGWALL, fdmMETAL, fdmMAGWALL, fdmMETAL, fdmMAGWALL, 0, 0};
    static const int t[9] = {0, fdmMETAL, fdmMETAL, fdmMAGWALL, fdmMAGWALL, 0, 0, fdmMETAL, fdmMAGWALL};
    // clang-format on
    right = code >= 0 && code <= 8 ? r[code] : 0;
    // Codes 5 and 6 leave the top alone and codes 7 and 8 leave the right side alone. A code
    // outside 0 to 8 changes neither wall.
    top = code >= 0 && code <= 8 ? t[code] : 0;
}

// Copies the window's edge nodes into the guard layers around it (periodic
// sides from the opposite edge).
void FillGuardNodes(fdmMesh& m)
{
    // With nx = 100 and periodic sides, guard column -1 is filled from column 99 and column 100
    // from column 0. Without periodicity they take columns 0 and 99, the nearest edge. The clamps
    // keep the source inside the window even where the guard layers are wider than the window
    // itself.
    const int nx = m.nx, ny = m.ny;
    auto wrapX = [&](int i) {
        if (i < 0) return m.bcLeft == fdmPERIODIC ? std::min(std::max(i + nx, 0), nx - 1) : 0;
        if (i >= nx) return m.bcRight == fdmPERIODIC ? std::min(std::max(i - nx, 0), nx - 1) : nx - 1;
        return i;
    };
    auto wrapY = [&](int j) {
        if (j < 0) return m.bcBottom == fdmPERIODIC ? std::min(std::max(j + ny, 0), ny - 1) : 0;
        if (j >= ny) return m.bcTop == fdmPERIODIC ? std::min(std::max(j - ny, 0), ny - 1) : ny - 1;
        return j;
    };
    for (int i = m.xMin - 1; i <= m.xMax + 1; ++i)
        for (int j = m.yMin - 1; j <= m.yMax + 1; ++j) {
            // Window nodes are skipped, so they keep their samples. As wrapX and wrapY only lead
            // to window nodes, no guard node is copied from another and the loop order does not
            // matter.
            if (i >= 0 && i < nx && j >= 0 && j < ny) continue;
            m.eps[i][j] = m.eps[wrapX(i)][wrapY(j)];
        }
}

// Bytes the machine can still give without swapping (the kernel's estimate
// of available memory), or a negative value when it is not known.
double FreeMemoryBytes()
{
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        // Stays at -1 when the line is not found, which sends the function on to the page counts
        // below.
        double kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return kb * 1024.0;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? double(pages) * double(size) : -1.0;
}

// Bytes of address space this process may still map under its cap
// (ulimit -v), or a negative value when it has no cap.
double AddressSpaceLeftBytes()
{
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1.0;
    // The first number in statm is the size of the whole address space in pages, the same quantity
    // that RLIMIT_AS caps; resident memory would be the wrong measure. If it cannot be read, used
    // is 0 and the full cap counts as left.
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const double used = double(pages) * double(sysconf(_SC_PAGESIZE));
    return std::max(0.0, double(r.rlim_cur) - used);
}

}  // namespace

// Compares the estimated need in bytes with three bounds: the configured limit, the machine's free
// memory and what is left under the address-space cap. A bound that is unset or unknown is
// skipped. On refusal the error is already set when false comes back, so the caller only has to
// return. The arguments nx and ny serve the message alone; the estimate uses cellsX and cellsY,
// which include the PML cells.
bool fdmCheckGridMemory(double cellsX, double cellsY, int grids, int dimension, int pol, bool complexValues, int nev,
                        int nx, int ny)
{
    // One search is counted in full, and each further grid adds only its stored nodes at 80 bytes,
    // with five extra nodes per direction. Four grids of 200 x 100 cells add 3 * 205 * 105 * 80 =
    // 5166000 bytes.
    const double need = fdmSearchMemoryEstimate(cellsX, cellsY, dimension, pol, complexValues, nev) +
                        double(std::max(grids - 1, 0)) * (cellsX + 5) * (cellsY + 5) * 80.0;
    const double limitMB = wgGetVMPMemoryLimit();
    const double freeBytes = FreeMemoryBytes();
    const double capLeft = AddressSpaceLeftBytes();
    const bool overLimit = limitMB > 0 && need > limitMB * 1048576.0;
    const bool overFree = freeBytes >= 0 && need > freeBytes;
    const bool overCap = capLeft >= 0 && need > capLeft;
    // When several bounds are exceeded the configured limit is named first, then the address-space
    // cap, and the machine's free memory last.
    if (overCap && !overLimit) {
        struct rlimit r;
        getrlimit(RLIMIT_AS, &r);
        zrerr().set(
            "FDM Solver: the grid %d x %d needs about %.0f MB, more than the memory this process may still use: "
            "%.0f MB of its address-space cap of %.0f MB (ulimit -v)\n",
            nx, ny, need / 1048576.0, capLeft / 1048576.0, double(r.rlim_cur) / 1048576.0);
        return false;
    }
    if (!overLimit && !overFree) return true;
    char limitText[64];
    if (limitMB > 0)
        std::snprintf(limitText, sizeof limitText, "%.0f MB", limitMB);
    else
        std::snprintf(limitText, sizeof limitText, "not set");
    zrerr().set(
        "FDM Solver: the grid %d x %d needs about %.0f MB, more than %s: the memory limit (moderamcache) is %s and "
        "the machine has %.0f MB free\n",
        nx, ny, need / 1048576.0, overLimit ? "the memory limit" : "the machine's free memory", limitText,
        freeBytes / 1048576.0);
    return false;
}

// ---------------------------------------------------------------- object

zrClassInfo wgFDMEngineR::cinfo_wgFDMEngineR("wgFDMEngineR", &wgRCalcEngine::cinfo_wgRCalcEngine, nullptr, nullptr);
zrClassInfo wgFDMEngineC::cinfo_wgFDMEngineC("wgFDMEngineC", &wgCCalcEngine::cinfo_wgCCalcEngine, nullptr, nullptr);

// Gives null when the memory for the object itself cannot be had; an exception thrown inside the
// constructor still passes through.
wgCalcEngine* wgFDMEngineR::Create(WGuide* guideNode) { return new (std::nothrow) wgFDMEngineR(guideNode); }
wgCalcEngine* wgFDMEngineC::Create(WGuide* guideNode) { return new (std::nothrow) wgFDMEngineC(guideNode); }
zrClassInfo* wgFDMEngineR::getClassInfo() const { return &cinfo_wgFDMEngineR; }
zrClassInfo* wgFDMEngineC::getClassInfo() const { return &cinfo_wgFDMEngineC; }

// Marks a mode that grows along a guide without gain; the mode is kept but flagged imprecise. The
// cheap test on beta comes first, so the walk over the grid nodes is made only for a mode that
// does grow.
void wgFDMEngineC::CheckEval(wgEval& mode)
{
    wgFDMEngineT<std::complex<double>>::CheckEval(mode);
    if (zrerr() != 0 || GridCount() < 1) return;
    const std::complex<double> beta = std::sqrt(mode.rawEval());
    // Growth shows as a negative imaginary part of beta, and the relative margin lets rounding
    // pass. With beta near 4 the bound is -4e-9: an imaginary part of -1e-9 gives -2e-9 and
    // returns here, while -1e-8 gives -2e-8 and goes on. The negated comparison also returns on
    // NaN.
    if (!(2 * beta.imag() < -1e-9 * std::abs(beta))) return;
    // A single node with a negative imaginary permittivity, in any of the grids, is gain that can
    // explain the growth, so the mode is then left unmarked.
    for (int g = 1; g <= GridCount(); ++g) {
        const Array2d<fdmEpsilon>& e = grids[g].eps;
        for (int i = e.get_lbd1(); i <= e.get_ubd1(); ++i)
            for (int j = e.get_lbd2(); j <= e.get_ubd2(); ++j)
                if (e[i][j].epsX.imag() < 0 || e[i][j].epsY.imag() < 0 || e[i][j].epsZ.imag() < 0) return;
    }
    mode.imprecise = 1;
    const double ko = mode.ko();
    calcDiagnostics.set(
        "mode n_eff = %.8f%+.3ei marked bad: it grows along the guide, which a guide without gain cannot do; its "
        "field reaches the PMLs and its value is their error: move the PMLs further from the guide\n",
        beta.real() / ko, beta.imag() / ko);
}

template <class T>
wgFDMEngineT<T>::wgFDMEngineT(WGuide* guideNode) : Base(guideNode)
{
    // The update machinery refuses an object with a state file but no
    // version of it.
    this->mStateVersion = kStateVersion;
    BindGuide();
}
template <class T>
wgFDMEngineT<T>::~wgFDMEngineT() = default;

template <class T>
RWGuide* wgFDMEngineT<T>::rwg()
{
    // The guide copy itself when it is made of slices, otherwise the generated slice copy. That
    // one is null until BuildSliceCopy has succeeded, so callers test the result.
    if (RWGuide* r = dynamic_cast<RWGuide*>(guideCopy.get())) return r;
    return generated.get();
}

template <class T>
void wgFDMEngineT<T>::BindGuide()
{
    // The four pointers lead into the guide copy, not to copies of the walls. They have to be
    // taken again whenever the copy may have been replaced, which is why OnEvaluate and
    // OnLoadState call this right after the base evaluation. Without a guide copy they stay as
    // they were.
    WGuide* g = guideCopy.get();
    if (RWGuide* r = dynamic_cast<RWGuide*>(g)) {
        lhsBC = &r->lhsbc, rhsBC = &r->rhsbc, botBC = &r->botbc, topBC = &r->topbc;
    } else if (MWGuide* m = dynamic_cast<MWGuide*>(g)) {
        lhsBC = &m->lhsbc, rhsBC = &m->rhsbc, botBC = &m->botbc, topBC = &m->topbc;
    } else if (g && g->getKind() != WGKIND_FWG) {
        // A fibre is refused in words by the evaluation.
        CodeError("", "fdmcecomm", 6394);
    }
}

template <class T>
WGuide* wgFDMEngineT<T>::GetSolvedGuide()
{
    // A shape guide is answered by its slice copy once there is one. Before that, or after a
    // failed generation, the caller gets the shape guide itself.
    if (dynamic_cast<MWGuide*>(guideCopy.get()) && generated) return generated.get();
    return guideCopy.get();
}

template <class T>
int64_t wgFDMEngineT<T>::CountStoredUnknowns(int g) const
{
    if (!grids.alloced() || g < grids.get_lbd() || g > grids.get_ubd()) return 0;
    return FdmUnknownCount(grids[g], dimension, pol);
}

// ---------------------------------------------------------------- set-up

template <class T>
void wgFDMEngineT<T>::SetCalcParms(const wgSolverParms& svp, Materbase* db)
{
    Base::SetCalcParms(svp, db);
    // Cleared ahead of the early returns below, so that fields made with earlier parameters are
    // not taken as current even when the new ones are refused.
    fieldsReady = false;
    const double lambda = origsvp.lambda.GetValue();
    // Written this way round so that NaN is turned away along with zero and negative wavelengths;
    // k0 and the grid settings then keep their previous values.
    if (!(lambda > 0)) return;
    fdmParms p;
    if (!SolverParms2FDM(origsvp, p)) return;
    nxres = p.nxres;
    nyres = p.nyres;
    dimension = p.dimension;
    rixTol = p.rixTol;
    overSample = p.overSample;
    subSamples = 2 * overSample;
    if (grids.alloced())
        for (int m = grids.get_lbd(); m <= grids.get_ubd(); ++m) grids[m].hCurv = origsvp.hcurv.GetValue();
    k0 = K0(lambda);
    if (dimension == 0) {
        // The tests are not exclusive and the last bit that is set wins: 0x30 gives TM and 0x70
        // the vector case. With none of the three set, pol keeps its former value.
        if (origsvp.solvid & 0x10) pol = fdmPOL_TE;
        if (origsvp.solvid & 0x20) pol = fdmPOL_TM;
        if (origsvp.solvid & 0x40) pol = fdmPOL_VEC;
    } else {
        pol = p.pol;
    }
    // The direction that a one-dimensional solver does not resolve gets a fixed four steps. This
    // replaces the user's figure before the checks below, so a value there can neither be refused
    // nor cause the message about a raised resolution.
    if (dimension == 1) nyres = 4;
    if (dimension == 2) nxres = 4;
    if (nxres < 1 || nyres < 1) {
        // No grid: a step count below one is refused, not raised.
        zrerr().set("FDM Solver: a grid of %d x %d steps is not allowed: each side needs at least one step\n",
                    nxres, nyres);
        return;
    }
    if (nxres < 4) {
        nxres = 4;
        calcDiagnostics.set("X-Resolution cannot be less than 4. \n Resolution was increased\n");
    }
    if (nyres < 4) {
        nyres = 4;
        calcDiagnostics.set("Y-Resolution cannot be less than 4. \n Resolution was increased\n");
    }
    if (dimension == 0) {
        hsymUsed = origsvp.hsymmetry;
        vsymUsed = origsvp.vsymmetry;
    } else {
        hsymUsed = vsymUsed = 0;
    }
}

template <class T>
void wgFDMEngineT<T>::OnDeclareChildren(DepTreeEvent& ev)
{
    Base::OnDeclareChildren(ev);
    CheckSum* c = getEvtCsum(ev);
    if (!c) return;
    c->Append(FDMParmsCheckSum(origsvp, true));
    // The settings the text does not carry but the grids depend on.
    c->Append(nxres);
    c->Append(nyres);
    c->Append(pol);
    if (lhsBC) c->Append(lhsBC->GetCheckSum());
    if (botBC) c->Append(botBC->GetCheckSum());
    // With a symmetry plane the right side of the grid takes the wall of the symmetry case, and
    // OnEvaluate demands that the guide's right wall equal the left one, whose checksum is already
    // included. The same holds for top and bottom.
    if (rhsBC && origsvp.hsymmetry == 0) c->Append(rhsBC->GetCheckSum());
    if (topBC && origsvp.vsymmetry == 0) c->Append(topBC->GetCheckSum());
}

template <class T>
void wgFDMEngineT<T>::UpdateEngine()
{
    // Held from the choice of the state file until Update returns, because the name must still fit
    // the polarisation when the state is read or written. Without an owner guide or a cache
    // directory the handle is left alone and Update runs all the same.
    zrAutoLock hold(lock);
    WGuide* g = OwnerGuide();
    // Each polarisation keeps its own state file: the name follows the
    // polarisation of this update, which a later SetCalcParms may change.
    if (g && !SFHandler::getCacheDir().Empty()) this->setSFHandle(g->getSFHandler(), StateFileName(pol));
    this->Update(nullptr);
}

template <class T>
const char* wgFDMEngineT<T>::StateFileName(int polarisation)
{
    // The first letter keeps real and complex states apart and the ending follows the
    // polarisation, where a value other than TE and TM counts as vector. Changing a name leaves
    // the files saved under the old one unused.
    if (kComplex) return polarisation == fdmPOL_TE ? "cfdmte" : polarisation == fdmPOL_TM ? "cfdmtm" : "cfdmvec";
    return polarisation == fdmPOL_TE ? "rfdmte" : polarisation == fdmPOL_TM ? "rfdmtm" : "rfdmvec";
}

// ---------------------------------------------------------------- evaluation

template <class T>
void wgFDMEngineT<T>::OnEvaluate()
{
    if ((OwnerGuide() && OwnerGuide()->getKind() == WGKIND_FWG) || (guideCopy && guideCopy->getKind() == WGKIND_FWG)) {
        zrerr().set("Cannot run FDM engine on FWG\n");
        return;
    }
    Base::OnEvaluate();
    // The slice copy belongs to the previous guide copy. Dropping it keeps rwg and GetSolvedGuide
    // from handing out old geometry if this evaluation stops before a new one is built.
    generated = nullptr;
    BindGuide();
    WGuide* gc = guideCopy.get();
    if (zrerr()) return;
    if (!gc) return;
    if (gc->getKind() == WGKIND_FWG) {
        zrerr().set("Cannot run FDM engine on FWG\n");
        return;
    }
    if (RWGuide* r = dynamic_cast<RWGuide*>(gc); r && r->nSlices() == 0) {
        zrerr().set("waveguide contains no slices!\n");
        return;
    }
    const int hsym = origsvp.hsymmetry, vsym = origsvp.vsymmetry;
    const double hcurv = origsvp.hcurv.GetValue(), lambda = origsvp.lambda.GetValue();
    if (dimension == 1 && vsym != 0)
        zrerr().set("vertical symmetry plane is irrelevant for 1X+Z solver! Edit Solver Parameters!\n");
    if (dimension == 2 && hsym != 0)
        zrerr().set("horizontal symmetry plane is irrelevant for 1Y+Z solver! Edit Solver Parameters!\n");
    if (hcurv != 0 && hsym != 0)
        zrerr().set("horizontal symmetry plane can not be used while solving modes in bent waveguides!\n");
    fdmRunScope scope(StepInterface, nullptr);
    markThinFeatures = true;
    // A two-dimensional run builds the slice copy once its grids are up, so
    // that a grid refused for its size is refused before any generation.
    const bool shapeSource = !dynamic_cast<RWGuide*>(gc);
    // The one-dimensional solvers need the slices now, since the checks below count slices and
    // layers: the X solver takes exactly one layer in each slice, the Y solver a single slice.
    if (dimension != 0 && shapeSource && !BuildSliceCopy()) return;
    if (dimension == 1 && rwg()) {
        RWGuide* r = rwg();
        for (int i = 1; i <= r->nSlices(); ++i) {
            wgSlabWG s;
            r->GetSliceSlab(i, s);
            if (s.nLayers() > 1) {
                zrerr().set("too many vertical layers for quasi-2d XZ solver\n");
                return;
            }
            if (s.nLayers() == 0) {
                zrerr().set("too few vertical layers in quasi-2d XZ solver\n");
                return;
            }
        }
    }
    if (dimension == 2 && rwg() && rwg()->nSlices() > 1) {
        zrerr().set("too many slices in rwg for quasi-2d YZ solver\n");
        return;
    }
    const std::vector<int> cases = SymmetryCases(hsym, vsym);
    const int nGrids = int(cases.size());
    if (!grids.alloced() || grids.get_dim() != nGrids || grids.get_lbd() != 1) grids.alloc(1, nGrids);
    symCases.alloc(1, nGrids);
    for (int m = 1; m <= nGrids; ++m) symCases[m] = cases[size_t(m - 1)];
    if (gridIndex < 1 || gridIndex > nGrids) gridIndex = 1;

    // The four walls (left, right, bottom, top) as the guide holds them.
    struct Wall {
        int type = 0;
        double pml = 0, impedance = 0;
    } walls[4];
    // The order left, right, bottom, top is shared by walls, pml and type, and SetSide gets the
    // same index plus one. A side without a bound pointer keeps type 0 and zero widths.
    wgBCpars* bcs[4] = {lhsBC, rhsBC, botBC, topBC};
    for (int s = 0; s < 4; ++s)
        if (bcs[s]) {
            walls[s].type = bcs[s]->type.GetValue();
            walls[s].pml = bcs[s]->pmlpar.GetValue();
            walls[s].impedance = bcs[s]->impedance.GetValue();
        }
    auto same = [](const Wall& a, const Wall& b) {
        return a.type == b.type && a.pml == b.pml && a.impedance == b.impedance;
    };
    // Only the left half of the window is solved and the mirror plane becomes its right wall. The
    // far wall is thus represented by the left one, so the two must agree exactly in type, PML
    // width and impedance, and a periodic side has no meaning.
    if (hsym != 0) {
        if (walls[0].type == fdmPERIODIC) {
            zrerr().set("Cant use periodic BCs with symmetries");
            return;
        }
        if (!same(walls[0], walls[1])) {
            zrerr().set("left and right boundaries must be identical for horizontal symmetry to work");
            return;
        }
    }
    if (vsym != 0) {
        if (walls[2].type == fdmPERIODIC) {
            zrerr().set("Cant use periodic BCs with symmetries");
            return;
        }
        if (!same(walls[2], walls[3])) {
            zrerr().set("top and bottom boundaries must be identical for vertical symmetry to work");
            return;
        }
    }
    double width = 0, height = 0;
    gc->GetSize(width, height);
    int nx = nxres, ny = nyres;
    // Steps and width are halved together, so the step stays the same: 100 steps over 10 become 50
    // over 5, still 0.1. An odd count rounds down, so 101 steps also become 50 and the step grows
    // slightly.
    if (hsym != 0) nx /= 2, width /= 2;
    if (vsym != 0) ny /= 2, height /= 2;

    {
        // Refused before any grid is allocated when it cannot fit.
        double pml[4] = {0, 0, 0, 0};
        gc->GetPMLPars(pml[0], pml[1], pml[2], pml[3]);
        const double dx = nx > 0 ? width / nx : 0, dy = ny > 0 ? height / ny : 0;
        // Whole PML cells that fit into a width: 0.85 at a step of 0.1 gives 8. A zero step, a
        // width that is not positive or a ratio that is not finite counts as no cells, which keeps
        // the estimate finite.
        auto cells = [](double w, double d) { return d > 0 && std::isfinite(w / d) && w > 0 ? std::floor(w / d) : 0.0; };
        // On a symmetry plane the right side has no PML, so its cells are left out, as are those
        // of the top below.
        const double cellsX = double(nx) + cells(pml[0], dx) + (hsym != 0 ? 0 : cells(pml[1], dx));
        const double cellsY = double(ny) + cells(pml[2], dy) + (vsym != 0 ? 0 : cells(pml[3], dy));
        if (!fdmCheckGridMemory(cellsX, cellsY, nGrids, dimension, pol, kComplex, kMemoryCheckModes, nxres, nyres)) return;
    }
    fdmGuideFeatures features;
    DescribeGuide(*gc, features);
    const bool isotropic = gc->IsIsotropic();
    // Carried from one grid to the next, so the largest value over the grids stands in betaSqMax
    // after the last one; an earlier grid holds the maximum as it was at its turn. With k0 =
    // 4.0537 and a largest permittivity of 12.25, betaSqMax is about 201.3.
    double runningMax = 0;
    // The estimate above counts the grids, not what the process already
    // holds: under an address-space limit an allocation may still be
    // refused, and that is told as memory, never let out as an exception.
    try {
    for (int m = 1; m <= nGrids; ++m) {
        fdmMesh& M = grids[m];
        M.Clear();
        // The grid counts as invalid until it is sampled and its guard nodes are filled, so an
        // early return below does not leave a half-made grid marked as usable.
        M.valid = false;
        M.lambda = lambda;
        M.isotropic = isotropic;
        // Read again for each grid, because the lines below zero the widths on the symmetry planes
        // and those differ from case to case.
        double pml[4] = {0, 0, 0, 0};
        gc->GetPMLPars(pml[0], pml[1], pml[2], pml[3]);
        int type[4] = {walls[0].type, walls[1].type, walls[2].type, walls[3].type};
        int right = 0, top = 0;
        CaseWalls(symCases[m], right, top);
        // A symmetry plane must reflect, so the side loses its PML along with its own wall. This
        // comes before ReportPMLs, which then makes no remark about a width that is not used.
        if (right) type[1] = right, pml[1] = 0;
        if (top) type[3] = top, pml[3] = 0;
        ReportPMLs(pml, width, height, nx, ny);
        for (int s = 0; s < 4; ++s) M.SetSide(s + 1, pml[s], 0.1);
        M.SetImpedances(walls[0].impedance, walls[1].impedance, walls[2].impedance, walls[3].impedance);
        M.Setup(nx, ny, width, height, type[0], type[1], type[2], type[3], hcurv, pol, dimension);
        if (zrerr()) return;
        CellMarkingArray marks[3];
        for (auto& a : marks) a.Init(M.nx, M.ny);
        thinShapes.Clear();
        if (markThinFeatures) {
            if (!CollectThinShapes(thinShapes, features, M.dx, M.dy, overSample)) return;
            MarkCells(M, features, marks, thinShapes);
        }
        GuideEps src(*gc);
        fdmSampleParms sp;
        sp.overSample = overSample;
        sp.subSamples = subSamples;
        sp.rixTol = rixTol;
        sp.realBuild = !kComplex;
        fdmSampler sampler(M, src, marks, thinShapes, sp);
        if (!sampler.Fill(M, runningMax)) return;
        // The real build takes the real part of every sample: the reply
        // says the loss was not used, and which solver uses it.
        if (!kComplex && sampler.anyLossSeen)
            calcDiagnostics.set(
                "losses ignored by real solver: the guide has a lossy or gain region, which only the complex "
                "solver (CFDM) takes\n\n");
        // Has to follow Fill, since the guard nodes are copies of window nodes and would otherwise
        // take over values from before the sampling.
        FillGuardNodes(M);
        M.valid = true;
        betaSqMax = M.betaSqMax = k0 * k0 * runningMax;
        // Only the complex build absorbs in its PMLs: it keeps the stretch.
        M.Build(kComplex);
        if (zrerr()) return;
    }
    } catch (const std::bad_alloc&) {
        // Grids already finished are dropped too: this gives their memory back and leaves no set
        // in which only some of the symmetry cases exist.
        for (int m = 1; m <= nGrids; ++m) {
            grids[m].Clear();
            grids[m].valid = false;
        }
        zrOutOfMemory(nullptr, "FDM Solver error 2. Out of Memory\n");
        zrerr().set("the grid did not fit in the memory this process may use: use a coarser grid or a smaller "
                    "window\n");
        return;
    }
    epsMax = runningMax;
    if (dimension == 0 && shapeSource) BuildSliceCopy();
}

// Makes the slice version of a shape guide. For a slice guide or a missing copy there is nothing
// to do and the result is true with generated left null. The new copy is stored only after Prepare
// has passed without error, so on failure generated stays null.
template <class T>
bool wgFDMEngineT<T>::BuildSliceCopy()
{
    generated = nullptr;
    WGuide* gc = guideCopy.get();
    if (!gc || dynamic_cast<RWGuide*>(gc)) return true;
    const double lambda = origsvp.lambda.GetValue();
    NEPOptions gen;
    // The sample grid only serves shapes without a closed form; beyond the
    // generator's bound it keeps its default.
    if (static_cast<long long>(nxres) * nyres <= NEPOptions::MAX_SAMPLES) {
        gen.sampleXRES = nxres;
        gen.sampleYRES = nyres;
    }
    gen.nxHint = nxres;
    gen.nyHint = nyres;
    gen.genMode = NEPOptions::GEN_PERELEMENT;
    zrRefPtr<RWGuide> g = wgUpdateSliceCopy(rwgGen, sliceCopy, *gc, lambda, gen, OwnerGuide());
    if (!g) return false;
    g->Prepare(lambda, materbase);
    if (zrerr()) return false;
    generated = g;
    return true;
}

template <class T>
void wgFDMEngineT<T>::ReportPMLs(const double pml[4], double width, double height, int nx, int ny)
{
    // The real solver has no absorbing layers, so it gives one remark if any width is set and
    // skips the size checks.
    if (!kComplex) {
        if (pml[0] != 0 || pml[1] != 0 || pml[2] != 0 || pml[3] != 0)
            calcDiagnostics.set("pml's ignored by real solver\n\n");
        return;
    }
    // Each check on its own; none stops the evaluation.  A width of one
    // step or less gives the grid no PML cell on that side.
    if (pml[0] > 10 * width || pml[1] > 10 * width)
        calcDiagnostics.set("lhs/rhs pml's are rather large! \n Suggested size is between 0 and guide width\n\n");
    if (pml[2] > 10 * height || pml[3] > 10 * height)
        calcDiagnostics.set("top/bottom pml's are rather large! \n Suggested size is between 0 and guide height\n\n");
    const double sx = nx > 0 ? width / nx : 0, sy = ny > 0 ? height / ny : 0;
    // A width of 0 means no PML and passes without remark. For a width of 10 in 100 steps, a PML
    // of 0.05 is reported here and one above 100 by the check for large sizes. With symmetry both
    // limits follow from the halved window.
    if ((pml[0] != 0 && pml[0] <= sx) || (pml[1] != 0 && pml[1] <= sx))
        calcDiagnostics.set(
            "lhs/rhs pml's is less than the node size and will be ignored! \n Suggested size is at least 8 mesh "
            "points\n\n");
    if ((pml[2] != 0 && pml[2] <= sy) || (pml[3] != 0 && pml[3] <= sy))
        calcDiagnostics.set(
            "top/bottom pml's is less than the node size and will be ignored! \n Suggested size is at least 8 mesh "
            "points\n\n");
}

// ---------------------------------------------------------------- saved state

template <class T>
void wgFDMEngineT<T>::OnSaveState(FILE* f)
{
    // The layout is three doubles, three 32-bit integers and then the grids in order, all as raw
    // memory. OnLoadState reads exactly this sequence, so a change here needs the same change
    // there and a new kStateVersion, or old files would be misread.
    const double head[3] = {betaSqMax, searchExtra[0], searchExtra[1]};
    const int32_t ints[3] = {int32_t(pol), int32_t(dimension), int32_t(GridCount())};
    if (fwrite(head, sizeof head, 1, f) != 1 || fwrite(ints, sizeof ints, 1, f) != 1) {
        zrerr().set("FDM engine: state could not be written\n");
        return;
    }
    for (int m = 1; m <= GridCount(); ++m)
        if (!grids[m].Write(f)) {
            zrerr().set("FDM engine: state could not be written\n");
            return;
        }
}

template <class T>
bool wgFDMEngineT<T>::OnLoadState(FILE* f, int version)
{
    fieldsReady = false;
    if (version != kStateVersion) return false;
    double head[3];
    int32_t ints[3];
    if (fread(head, sizeof head, 1, f) != 1 || fread(ints, sizeof ints, 1, f) != 1) return false;
    // Checked before the numbers are used, as the third sizes the array: polarisation 1 to 3,
    // dimension 0 to 2, and one to four grids, four being the most that SymmetryCases returns. A
    // damaged header therefore ends as a failed load.
    if (ints[0] < 1 || ints[0] > 3 || ints[1] < 0 || ints[1] > 2 || ints[2] < 1 || ints[2] > 4) return false;
    // The grids are read into a local array and assigned only once all have been read and the
    // slice copy is made, so a file cut short leaves the grids of the engine untouched.
    Array1d<fdmMesh> loaded(1, ints[2]);
    for (int m = 1; m <= ints[2]; ++m)
        if (!loaded[m].Read(f)) {
            // An unreadable state is reported through the result alone; an error left on the
            // record would be taken for a failure of the solver.
            zrerr().reset();
            return false;
        }
    // The guide copy and its bindings are the evaluation's first step; the
    // grids come from the file. A shape guide's slice copy is built again
    // from the copy: the mode data integrate over it.
    Base::OnEvaluate();
    BindGuide();
    dimension = ints[1];
    if (!BuildSliceCopy()) {
        zrerr().reset();
        return false;
    }
    betaSqMax = head[0];
    searchExtra[0] = head[1];
    searchExtra[1] = head[2];
    pol = ints[0];
    dimension = ints[1];
    grids = loaded;
    const std::vector<int> cases = SymmetryCases(origsvp.hsymmetry, origsvp.vsymmetry);
    symCases.alloc(1, ints[2]);
    // The file holds no case codes, so they are derived again from the symmetry settings. A grid
    // beyond the list of cases gets code 0, which leaves its walls unchanged.
    for (int m = 1; m <= ints[2]; ++m) symCases[m] = m - 1 < int(cases.size()) ? cases[size_t(m - 1)] : 0;
    // The largest permittivity is not stored either but follows from betaSqMax = k0 * k0 * epsMax:
    // 201.3 at k0 = 4.0537 gives back 12.25. Before a wavelength is set k0 may be 0, and the
    // division is skipped.
    epsMax = k0 > 0 ? betaSqMax / (k0 * k0) : 0;
    gridIndex = 1;
    return true;
}

// ---------------------------------------------------------------- registry

void wgRegisterFDMEngines(wgCalcEngineRegistry& reg)
{
    wgSolverOps ops = wgNullSolverOps();
    ops.isValid = FDMParmsValid;
    ops.sameParms = FDMParmsEqual;
    ops.limitParms = FDMParmsLimit;
    ops.checkSum = FDMParmsCheckSum;
    ops.specialCompleteOK = FDMSpecialCompleteOK;
    ops.getGenOptions = FDMParmsGetGenOptions;
    ops.publishParms = FDMParmsPublish;
    ops.describe = FDMParmsDescribe;
    // The list ends with 0. Fibre guides are not in it, in keeping with OnEvaluate, which refuses
    // them.
    static const int kinds[] = {WGKIND_RWG, WGKIND_MWG, 0};
    reg.Register(&wgFDMEngineR::cinfo_wgFDMEngineR, wgFDMEngineR::Create, ops, true, 7, 64, "RFDM", "FDM Solver (real)",
                 kinds, nullptr, true, true, true);
    wgSolverOps cops = ops;
    reg.Register(&wgFDMEngineC::cinfo_wgFDMEngineC, wgFDMEngineC::Create, cops, true, 15, 64, "CFDM",
                 "FDM Solver (complex)", kinds, nullptr, true, true, true);
}

// The member templates are defined in this source file only, so these two instantiations supply
// the code that other files link against. A further value type would need its own line here.
template class wgFDMEngineT<double>;
template class wgFDMEngineT<std::complex<double>>;
