/*
 * Holds what the waveguide kinds share: ownership of the auxiliary objects and the mode list,
 * copying, and the query of the material at a point. A query runs from GetNTensorAt through
 * GetEpsAt, which pulls the point into the window and asks the kind's GetRegionAt. The sampling
 * functions repeat it over a grid with one work space. The mode list may be null, so it is tested
 * before use, and a changed event clears it.
 */
#include "tessolan/waveguides/wguide.h"

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/zrpublish.h"

namespace {
const char* const kSource = "wguide";
}

wgGetRixWorkSp::~wgGetRixWorkSp()
{
    // Only the guide's kind knows how to free kindData, so the release goes through the guide,
    // which must outlive the work space.
    if (!kindData) return;
    if (!guide) {
        CodeError("wgGetRixWorkSp::~wgGetRixWorkSp", kSource, __LINE__);
        return;  // whose data it is cannot be told: left alone
    }
    guide->FreeWorkSpace(*this);
}

zrClassInfo WGuide::cinfo_WGuide("WGuide", &zrNodeObject::cinfo_zrNodeObject, nullptr, nullptr);

WGuide::WGuide() : temp(-1000.0), evlist(wgNewEVlist()) {}

WGuide::~WGuide()
{
    WGuide::Clear();
    if (evlist) evlist->SetWGuide(nullptr, nullptr);
}

zrClassInfo* WGuide::getClassInfo() const { return &cinfo_WGuide; }

void WGuide::BindEVlist(Materbase* db)
{
    if (evlist) evlist->SetWGuide(this, db);
}

void WGuide::Clear()
{
    for (int i = 1; i <= aux.size(); ++i) delete aux[i];
    aux.unalloc();
}

void WGuide::OnEvent(zrEvent& event, int tag)
{
    if (event.id == ZREVT_CHANGED && evlist) evlist->Clear();
    zrNodeObject::OnEvent(event, tag);
}

void WGuide::OnPublish()
{
    if (evlist) PublishVar("evlist", *evlist, nullptr, false, nullptr);
    PublishContainerParameter<double> c(temp);
    PublishObj("temp", c, "[deg] temperature (-1000=default)", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    zrNodeObject::OnPublish();
}

void WGuide::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    zrNodeObject::OnCopy(source, list);
    const WGuide& src = static_cast<const WGuide&>(source);
    if (!(list.flags & 2)) setOwner(src.getOwner());
    zrNameSpace* ns = GetNameSpace();
    Clear();
    kind = src.kind;
    generated = src.generated;
    temp.CopyFrom(ns, src.temp);
    if (evlist && src.evlist) evlist->CopySettingsFrom(ns, *src.evlist);
    for (int i = 1; i <= src.aux.size(); ++i) {
        // Null entries and failed clones are left out, so a later element can have a lower index
        // here than in the source.
        ZRObject* c = src.aux[i] ? src.aux[i]->Clone() : nullptr;
        if (c) aux.append(c);
    }
    cachedBlock.reset();
    lambda = src.lambda;
}

void WGuide::SetCachedBlock(const TextBlock& block) { cachedBlock.reset(new TextBlock(block)); }

void WGuide::EnsureCachedBlock()
{
    if (!cachedBlock) cachedBlock.reset(new TextBlock);
}

void WGuide::IntoWindow(double& x, double& y, wgGetRixWorkSp& ws)
{
    if (ws.sizedFor != this) {
        GetSize(ws.width, ws.height);
        ws.sizedFor = this;
    }
    const double w = ws.width, h = ws.height;
    // For w = 5 a query at x = -1 moves to 5e-10 and one at x = 5 to 5 - 5e-10, so a point on or
    // beyond an edge is looked up just inside it.
    Limit(x, w * 1e-10, w - w * 1e-10);
    Limit(y, h * 1e-10, h - h * 1e-10);
}

CStensor& WGuide::GetEpsAt(CStensor& eps, double x, double y, wgGetRixWorkSp& ws)
{
    IntoWindow(x, y, ws);
    GetRegionAt(ws.region, x, y, ws);
    eps = ws.region.eps;
    return eps;
}

void WGuide::GetPMLPars(double& left, double& right, double& bottom, double& top) { left = right = bottom = top = 0; }

void WGuide::ResolveProjectSlabs() {}

CStensor WGuide::GetNTensorAt(double x, double y, wgGetRixWorkSp& ws)
{
    CStensor e;
    GetEpsAt(e, x, y, ws);
    CStensor n;
    // Only the three diagonal elements are converted, with the principal root: -4 + 0i gives 2i.
    for (int i = 1; i <= 3; ++i) n[i] = std::sqrt(e[i]);
    return n;
}

namespace {

template <class T>
bool SampleRixArray(WGuide& guide, Array2d<T>& out, const wgSampleGrid& g, bool imaginary, int component, bool average)
{
    out.unalloc();
    // The point count is multiplied in double, where an int product could overflow. 8191 x 8191
    // steps make 8192 * 8192 = 67108864 points, exactly the limit, and pass.
    if (g.nx < 1 || g.ny < 1 || double(g.nx + 1) * double(g.ny + 1) > double(wgSampleMaxPoints)) {
        zrerr().set("sampling grid %d x %d out of range\n", g.nx, g.ny);
        return false;
    }
    wgGetRixWorkSp ws;
    out.alloc(0, g.nx, 0, g.ny);
    const double dx = (g.x1 - g.x0) / g.nx, dy = (g.y1 - g.y0) / g.ny;
    auto pick = [&](const CStensor& n) {
        if (component < 1 || component > 3) return T(0);
        return T(imaginary ? n[component].imag() : n[component].real());
    };
    for (int i = 0; i <= g.nx; ++i) {
        // A cancel leaves out allocated and filled only for indices below i, so callers must go by
        // the return value.
        if (zrerr() == ZRERR_CANCEL) return false;
        for (int j = 0; j <= g.ny; ++j) {
            const double x = g.x0 + i * dx, y = g.y0 + j * dy;
            if (!average) {
                out[i][j] = pick(guide.GetNTensorAt(x, y, ws));
                continue;
            }
            CStensor mean;
            for (int k = -1; k <= 1; ++k)
                for (int l = -1; l <= 1; ++l) {
                    // With dx = 0.3 the samples lie at x - 0.1, x and x + 0.1, the centres of the
                    // thirds of the cell around the grid point. The index is averaged, not the
                    // permittivity.
                    const CStensor n = guide.GetNTensorAt(x + k * dx / 3, y + l * dy / 3, ws);
                    for (int c = 1; c <= 3; ++c) mean[c] += n[c] / 9.0;
                }
            out[i][j] = pick(mean);
        }
    }
    return true;
}

}  // namespace

bool wgSampleRixArray(WGuide& guide, Array2d<float>& out, const wgSampleGrid& g, bool imaginary, int component,
                      bool average)
{
    return SampleRixArray(guide, out, g, imaginary, component, average);
}

bool wgSampleRixArray(WGuide& guide, Array2d<double>& out, const wgSampleGrid& g, bool imaginary, int component,
                      bool average)
{
    return SampleRixArray(guide, out, g, imaginary, component, average);
}
