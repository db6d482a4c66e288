/*
 * Models a cross section as slices laid side by side, each with a width, an etch depth and a
 * counted reference to a slab of layers that other slices or guides may share. Edits go through
 * SetSliceSlab, InsertSlice and DeleteSlice, which keep the guide's event links in step with the
 * slabs it holds. Prepare checks the slices and prepares their slabs; samplers then walk a cursor,
 * kept in the caller's work space, over slabs cut to their etch depth. Text is read in two steps:
 * ReadTB, then ResolveProjectSlabs, which looks up project slabs by name and sets the event links.
 */
#include "tessolan/waveguides/rwguide.h"
#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/wgtext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>
#include <string>
#include <vector>

#include "tessolan/waveguides/fwguide.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrclipboard.h"

namespace {

const char* const kSource = "wguides";

ZRObject* MakeRWGuide() { return new RWGuide; }
ZRObject* MakeSliceList() { return new RWGsliceDataList; }
ZRObject* MakeRWGuideNode() { return new RWGuideNode; }

// Ascending positions without duplicates from a command's arguments.
bool ReadPositionSet(ZRCommandArgList& a, std::vector<int>& out)
{
    // The set both sorts and drops repeats, so arguments 3, 1, 3 become 1, 3. Callers that remove
    // slices rely on this: they walk the result from its end, and a repeat would take out a second
    // slice that was not asked for.
    std::set<int> s;
    for (int i = 1; i <= a.nargs() && !zrerr(); ++i) s.insert(int(a[i]));
    out.assign(s.begin(), s.end());
    return !zrerr();
}

}  // namespace

// ============================================================ slice records

zrClassInfo RWGsliceData::cinfo_RWGsliceData("RWGsliceData", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

RWGsliceData::RWGsliceData(const RWGsliceData& o) : ZRObject(o), width(o.width), etch(o.etch), slab(o.slab)
{
    // A slice read from text may hold only the name of a project slab and no slab yet. The name is
    // carried over here so that the copy can still be resolved later; ReadTB itself copies slices
    // in this state on their way into the list.
    if (o.slab.getNodeName() && !o.slab) slab.setNodeName(o.slab.getNodeName());
}

RWGsliceData& RWGsliceData::operator=(const RWGsliceData& o)
{
    if (this == &o) return *this;
    ZRObject::operator=(o);
    width = o.width;
    etch = o.etch;
    slab = o.slab;
    if (o.slab.getNodeName() && !o.slab) slab.setNodeName(o.slab.getNodeName());
    return *this;
}

RWGsliceData::~RWGsliceData() = default;
zrClassInfo* RWGsliceData::getClassInfo() const { return &cinfo_RWGsliceData; }

// Width and etch are rebound to the name space ns, while the slab stays the one that other holds.
// A caller that wants a separate slab has to replace it afterwards, as RWGuide::OnCopy does.
void RWGsliceData::CopyFrom(zrNameSpace* ns, const RWGsliceData& other)
{
    SetNameSpace(ns);
    slab = other.slab;
    width.CopyFrom(mNameSpace, other.width);
    etch.CopyFrom(mNameSpace, other.etch);
}

// Only the width has bounds here. The etch depth may be negative or larger than the guide is high;
// Prepare merely asks that it be finite, and GetSliceSlab copes with both cases.
void RWGsliceData::GetBounds(std::vector<zrBound>& out) const
{
    out.push_back(zrBoundOf(width, "width", 0, wgMaxSliceWidth));
}

void RWGsliceData::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (!zrStoreBoundedOf(*this, elt, value, name)) ZRObject::SetParam(elt, value, name);
}

void RWGsliceData::OnPublish()
{
    PublishContainerParameter<double> w(width);
    PublishObj("width", w, "[um] slice width", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> e(etch);
    PublishObj("etch", e, "[um] etch depth", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (slab) PublishVar("", *slab, nullptr, false, nullptr);
}

zrClassInfo RWGsliceDataList::cinfo_RWGsliceDataList("RWGsliceDataList", &zrNodeObject::cinfo_zrNodeObject, nullptr,
                                                     MakeSliceList);
zrClassInfo* RWGsliceDataList::getClassInfo() const { return &cinfo_RWGsliceDataList; }
RWGsliceDataList::~RWGsliceDataList() { slices.unalloc(); }

void RWGsliceDataList::OnEvent(zrEvent& event, int)
{
    if (event.id != ZREVT_OBJDELETING) return;
    // The index stays put after an erase, because the next slice has moved into that position. The
    // same slab may sit in several slices, so the walk goes on to the end of the list.
    for (int i = 1; i <= slices.size();) {
        if (slices[i].slab.get() == event.data1)
            slices.erase(i);
        else
            ++i;
    }
}

// ============================================================ the guide

struct RWGuide::Cursor {
    // Slice and layer count from 1, and 0 means that none has been entered yet. The four edges
    // always belong to the current slice and layer, so a step to a neighbour needs just that
    // neighbour's width or thickness, not a new sum from the origin.
    int slice = 0;
    int layer = 0;
    // Differs from slice whenever slab, layer and the vertical edges still belong to another
    // slice. FindSliceAt sets it to -1 at each horizontal step and then loads the slab once, after
    // the last step.
    int cachedSlice = -1;
    double left = 0, right = 0, bottom = 0, top = 0;
    wgSlabWG* slab = nullptr;  // the current slice's, one of slabs
    // The cut slab of each slice met so far (owned), made once per work
    // space: samplers go back and forth across slice edges (a cell's mean
    // straddles them), and remaking the slab at each crossing took two
    // fifths of the sampling of a finite-difference track.
    std::vector<wgSlabWG*> slabs;
    ~Cursor()
    {
        for (wgSlabWG* s : slabs) delete s;
    }
    // The layer last copied into a caller's region: a region is a heavy
    // copy (parameters, material names), and points sampled one after the
    // other mostly lie in the same layer.
    const wgRegion* copiedInto = nullptr;
    int copiedSlice = -1, copiedLayer = 0;
    // The layer whose permittivity GetEpsAt read last (it copies none).
    int readSlice = -1, readLayer = 0;
};

zrClassInfo RWGuide::cinfo_RWGuide("RWGuide", &WGuide::cinfo_WGuide, nullptr, MakeRWGuide);

RWGuide::RWGuide()
{
    kind = WGKIND_RWG;
    BindEVlist(evlist ? evlist->GetMaterbase() : nullptr);
    if (evlist) evlist->SetProfileGrid(120, 90);
    // Defaults of a new guide: metal walls at the sides, magnetic walls at top and bottom. ReadTB
    // does not build on them, since it first resets all four conditions to a default wgBCpars.
    rhsbc.type = WGBC_METAL;
    lhsbc.type = WGBC_METAL;
    topbc.type = WGBC_MAGWALL;
    botbc.type = WGBC_MAGWALL;
}

namespace {
// A slab that outlives this guide (another guide or copy still holds it)
// must not pass its events on to the guide's dead node.
void Undelegate(zrNodeObject& whole, wgSlabWG& slab)
{
    whole.getEventNode().RemoveSource(slab.getEventNode());
    if (slab.getEventNode().GetDelegate() == &whole.getEventNode()) slab.getEventNode().setDelegate(nullptr);
}
}  // namespace

RWGuide::~RWGuide()
{
    // The links must be undone before the slices are released, because the slab pointers needed
    // for it are gone after unalloc. Clear keeps the same order.
    for (int i = 1; i <= slices.size(); ++i)
        if (slices[i].slab) Undelegate(*this, *slices[i].slab);
    slices.unalloc();
}

zrClassInfo* RWGuide::getClassInfo() const { return &cinfo_RWGuide; }

void RWGuide::Clear()
{
    WGuide::Clear();
    for (int i = 1; i <= slices.size(); ++i)
        if (slices[i].slab) Undelegate(*this, *slices[i].slab);
    slices.unalloc();
    generated = false;
}

void RWGuide::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    WGuide::OnCopy(source, list);
    const RWGuide& s = static_cast<const RWGuide&>(source);
    zrNameSpace* ns = GetNameSpace();
    while (slices.size() < s.slices.size()) slices.append(RWGsliceData());
    for (int i = 1; i <= slices.size(); ++i) {
        slices[i].CopyFrom(ns, s.slices[i]);
        if (s.slices[i].slab) {
            // CopyFrom has just left this slice on the source's own slab. It is replaced by the
            // copy registered in list, and the guide listens to that copy, so events of the
            // source's slab do not reach this guide through it.
            slices[i].slab = s.slices[i].slab.FindOrCreateCopy(list, ns);
            ListenAndDelegate(slices[i].slab.get());
        }
    }
    lhsbc.CopyFrom(ns, s.lhsbc);
    rhsbc.CopyFrom(ns, s.rhsbc);
    topbc.CopyFrom(ns, s.topbc);
    botbc.CopyFrom(ns, s.botbc);
}

void RWGuide::OnEvent(zrEvent& event, int tag)
{
    if (event.id == ZREVT_OBJDELETING && slices.size()) {
        bool any = false;
        for (int i = 1; i <= slices.size();) {
            if (slices[i].slab.get() == event.data1) {
                DeleteSlice(i);
                any = true;
            } else {
                ++i;
            }
        }
        // One change event covers the whole pass, even when several slices held the deleted slab.
        // DeleteSlice raises none itself.
        if (any) RaisePropChanged(getEventNode());
    }
    WGuide::OnEvent(event, tag);
}

void RWGuide::GetSize(double& width, double& height)
{
    width = height = 0;
    for (int i = 1; i <= slices.size(); ++i) {
        width += slices[i].width.GetValue();
        if (slices[i].slab) {
            const double h = slices[i].slab->GetHeight();
            if (h > height) height = h;
        }
    }
}

void RWGuide::GetPMLPars(double& left, double& right, double& bottom, double& top)
{
    left = right = bottom = top = 0;
    // Without slices the four lengths stay 0, even if the boundary conditions carry values.
    if (!slices.size()) return;
    left = lhsbc.pmlpar.GetValue();
    right = rhsbc.pmlpar.GetValue();
    bottom = botbc.pmlpar.GetValue();
    top = topbc.pmlpar.GetValue();
}

// Writes into out the slab of slice i as it stands in the guide: cut at height H - etch, then
// filled up to H with the material of its top layer. With layers 0.5, 0.3 and 0.2, H = 1 and etch
// 0.4, the cut is at 0.6: layer 1 stays whole, 0.1 of layer 2 is kept, and 0.4 of layer 3's
// material goes on top. The slab in the slice is not changed.
void RWGuide::GetSliceSlab(int i, wgSlabWG& out)
{
    double w = 0, H = 0;
    GetSize(w, H);
    const wgSlabWG* src = slices[i].slab.get();
    double c = H - slices[i].etch.GetValue();
    // An etch deeper than the guide is high cuts at the bottom, so the whole slice becomes
    // top-layer material.
    if (c < 0) c = 0;
    while (out.nLayers()) out.DeleteLayer(out.nLayers());
    if (!src) return;
    // Boundary conditions and temperature are passed on even when the slab has no layers, which
    // leaves out empty but otherwise set.
    out.botBC = src->botBC;
    out.topBC = src->topBC;
    out.temp = src->temp;
    if (src->nLayers() == 0) return;
    double h = 0;
    for (int k = 1; k <= src->nLayers(); ++k) {
        const double size = src->layer(k).size.GetValue();
        if (c >= h + size) {
            out.AppendLayer(src->layer(k));
            h += size;
            continue;
        }
        // A cut that falls exactly on a layer boundary has c equal to h and adds no part, so no
        // layer of thickness zero arises. With layers 0.5 and 0.5 and a cut at 0.5, layer 1 is
        // kept whole and layer 2 adds nothing.
        if (c - h > 0) {
            wgLayer part = src->layer(k);
            part.size = c - h;
            out.AppendLayer(part);
        }
        break;
    }
    if (H - c > 0) {
        // The fill is taken from the source slab, not from out, because the top layer may just
        // have been cut off there.
        wgLayer fill = src->layer(src->nLayers());
        fill.size = H - c;
        out.AppendLayer(fill);
    }
    out.RemoveThinLayers();
    const double total = out.GetHeight();
    // The last layer takes up whatever is missing to H. This covers a slab lower than the guide:
    // 0.6 high with no etch in a guide of height 1 gets no fill above, so its last layer grows by
    // 0.4. It also absorbs rounding and any height lost with the thin layers, so the cut slabs end
    // level.
    if (out.nLayers() && total != H) {
        wgLayer& last = out.layer(out.nLayers());
        last.size = last.size.GetValue() + (H - total);
    }
}

// Moves the cursor from where it stands to the slice and layer that hold (x, y), which is cheap
// when successive points lie close together. The guide must have at least one slice. Points
// outside are not refused: negative coordinates count as 0, and points past the far edges stay in
// the last slice or layer.
void RWGuide::FindSliceAt(double x, double y, Cursor& c)
{
    if (x < 0) x = 0;
    if (c.slice == 0) c.left = c.right = 0;
    const int n = slices.size();
    // Intervals include their left edge and exclude their right one. With widths 1, 2, 1 the point
    // x = 1 lies in slice 2, which spans 1 to 3. A slice of width 0 is stepped over, since its
    // right edge equals its left; the walk back below passes it in the same way.
    while (x >= c.right && c.slice < n) {
        c.left = c.right;
        ++c.slice;
        c.right = c.left + slices[c.slice].width.GetValue();
        c.cachedSlice = -1;
    }
    while (x < c.left && c.slice > 1) {
        c.right = c.left;
        --c.slice;
        c.left = c.right - slices[c.slice].width.GetValue();
        c.cachedSlice = -1;
    }
    if (c.slice != c.cachedSlice) {
        // Slot i belongs to slice i, hence the extra element; slot 0 holds the empty slab that
        // CursorOf put there.
        if (c.slabs.size() < size_t(n) + 1) c.slabs.resize(size_t(n) + 1, nullptr);
        wgSlabWG*& cut = c.slabs[size_t(c.slice)];
        // The cut is made once and then kept as long as the work space lives. Later changes to
        // widths, etch depths or layers do not reach it, so a work space has to be freed after the
        // guide is edited or prepared again.
        if (!cut) {
            cut = new wgSlabWG;
            GetSliceSlab(c.slice, *cut);
        }
        c.slab = cut;
        c.cachedSlice = c.slice;
        // Forgetting the copied slice makes the next region request copy afresh. The layer search
        // below starts again from the bottom, because the edges of the former slab mean nothing in
        // this one.
        c.copiedSlice = -1;
        c.layer = 0;
        c.bottom = c.top = 0;
    }
    if (y < 0) y = 0;
    // With no layers the loops do nothing and layer stays 0. Callers must therefore check layer
    // against nLayers before they use it.
    const int m = c.slab->nLayers();
    while (y >= c.top && c.layer < m) {
        c.bottom = c.top;
        ++c.layer;
        c.top = c.bottom + c.slab->layer(c.layer).size.GetValue();
    }
    while (y < c.bottom && c.layer > 1) {
        c.top = c.bottom;
        --c.layer;
        c.bottom = c.top - c.slab->layer(c.layer).size.GetValue();
    }
}

// Creates the cursor the first time a work space is used and hands its ownership to kindData, from
// which FreeWorkSpace deletes it. The same work space must not serve two guides without being
// freed in between, because an existing cursor is returned without asking which guide made it.
RWGuide::Cursor& RWGuide::CursorOf(wgGetRixWorkSp& ws)
{
    if (!ws.kindData) {
        Cursor* c = new Cursor;
        c->slabs.push_back(new wgSlabWG);  // an empty slab until a slice is found
        c->slab = c->slabs.back();
        ws.kindData = c;
        ws.guide = this;
    }
    return *static_cast<Cursor*>(ws.kindData);
}

CStensor& RWGuide::GetEpsAt(CStensor& eps, double x, double y, wgGetRixWorkSp& ws)
{
    // The permittivity is read from the layer itself: a sampler that
    // bisects an interface changes layer at every step, and a copy of the
    // whole region (parameters, material names) at each change cost more
    // than the search for the layer.
    if (!slices.size()) return WGuide::GetEpsAt(eps, x, y, ws);
    IntoWindow(x, y, ws);
    Cursor& c = CursorOf(ws);
    FindSliceAt(x, y, c);
    // Fails in a slice whose cut slab is empty, for instance one that has no slab.
    if (c.layer >= 1 && c.layer <= c.slab->nLayers()) {
        c.readSlice = c.slice;
        c.readLayer = c.layer;
        eps = c.slab->layer(c.layer).eps;
        return eps;
    }
    // No layer here: the value is that of the region last met, as the
    // region's own path gives it.
    if (c.readLayer >= 1 && size_t(c.readSlice) < c.slabs.size() && c.slabs[size_t(c.readSlice)] &&
        !(c.copiedInto == &ws.region && c.copiedSlice == c.readSlice && c.copiedLayer == c.readLayer)) {
        // Reading the tensor alone never fills ws.region, so the copy is made up for here. Suppose
        // layer 3 of slice 1 was read last and the next point falls in an empty slice 2: layer 3
        // is copied once, and further points in slice 2 reuse it through the test above. If no
        // layer was met before, ws.region is used as it stands.
        ws.region = c.slabs[size_t(c.readSlice)]->layer(c.readLayer);
        c.copiedInto = &ws.region;
        c.copiedSlice = c.readSlice;
        c.copiedLayer = c.readLayer;
    }
    eps = ws.region.eps;
    return eps;
}

// Leaves region untouched when the guide has no slices or the point meets no layer, so the caller
// keeps the region of its previous point.
void RWGuide::GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws)
{
    if (!slices.size()) return;
    Cursor& c = CursorOf(ws);
    FindSliceAt(x, y, c);
    if (c.layer < 1 || c.layer > c.slab->nLayers()) return;
    // GetEpsAt falls back on ws.region, so only requests into that region may move the note of the
    // layer last read. A request into a region of the caller's own leaves it alone.
    if (&region == &ws.region) {
        c.readSlice = c.slice;
        c.readLayer = c.layer;
    }
    // The copy is skipped only if destination, slice and layer all agree with the last one. The
    // test looks at the address and not the contents, so a caller that alters its region between
    // two calls gets it back altered.
    if (&region == c.copiedInto && c.slice == c.copiedSlice && c.layer == c.copiedLayer) return;
    region = c.slab->layer(c.layer);
    c.copiedInto = &region;
    c.copiedSlice = c.slice;
    c.copiedLayer = c.layer;
}

// May be called again on the same work space, or on one that was never used: with kindData null
// nothing is left to delete.
void RWGuide::FreeWorkSpace(wgGetRixWorkSp& ws)
{
    ws.sizedFor = nullptr;
    Cursor* c = static_cast<Cursor*>(ws.kindData);
    if (!c) return;
    delete c;
    ws.kindData = nullptr;
}

bool RWGuide::IsLossless()
{
    for (int i = 1; i <= slices.size(); ++i) {
        const wgSlabWG* s = slices[i].slab.get();
        // Looks at the slabs as stored, not as cut, so an absorbing layer that is wholly etched
        // away still makes the guide lossy. The negated comparison also counts an imaginary part
        // that is not a number as loss. Slices without a slab are passed over.
        for (int k = 1; s && k <= s->nLayers(); ++k)
            for (int a = 1; a <= 3; ++a)
                if (!(s->layer(k).eps[a].imag() == 0.0)) return false;
    }
    return true;
}

bool RWGuide::IsIsotropic()
{
    for (int i = 1; i <= slices.size(); ++i) {
        const wgSlabWG* s = slices[i].slab.get();
        // The leading :: is needed, because inside this method the plain name would find the
        // member and not the function that takes a tensor.
        for (int k = 1; s && k <= s->nLayers(); ++k)
            if (!::IsIsotropic(s->layer(k).eps)) return false;
    }
    return true;
}

void RWGuide::Prepare(double l, Materbase* materials)
{
    lambda = l;
    // Written as a negation so that a wavelength that is not a number is refused along with zero
    // and negative ones.
    if (!(l > 0)) {
        zrerr().set("wavelength was <=0");
        return;
    }
    // A slice of negative or undefined extent has no place in the cross
    // section; the solvers would index outside their tables.  Width 0 is a
    // slice the solvers skip (the periodic closure slice is one).
    for (int i = 1; i <= slices.size(); ++i) {
        const double w = slices[i].width.GetValue(), e = slices[i].etch.GetValue();
        if (!(std::isfinite(w) && w >= 0)) {
            zrerr().set("slice %d: width %g is not a finite number >= 0\n", i, w);
            return;
        }
        if (!std::isfinite(e)) {
            zrerr().set("slice %d: etch %g is not a finite number\n", i, e);
            return;
        }
        if (!zrCheckBoundsOf(slices[i])) {
            // The text is copied before the error is reset and then set again with the slice
            // number in front, so that the user can tell which slice broke its bounds.
            const std::string why = zrerr().chars(true);
            zrerr().reset();
            zrerr().set("slice %d: %s", i, why.c_str());
            return;
        }
        const std::string where = "slice " + std::to_string(i) + ", ";
        if (slices[i].slab && !wgCheckLayerSizes(*slices[i].slab, where.c_str())) return;
    }
    // Runs only after every slice has passed the checks above, so a bad slice at the end does not
    // leave the slabs before it already prepared.
    for (int i = 1; i <= slices.size() && !zrerr(); ++i) {
        wgSlabWG* s = slices[i].slab.get();
        if (!s) continue;
        // A guide temperature other than the default replaces that of each layer. It is written
        // into the slab itself, so it remains after this call and shows wherever the slab is
        // shared. At the default temperature the layers keep their own.
        if (!wgIsDefaultTemperature(temp.GetValue()))
            for (int k = 1; k <= s->nLayers(); ++k) s->layer(k).T = temp;
        s->Prepare(l, materials);
    }
}

// Returns the slab that lives in a project node, looked up from this guide's own place in the
// project. A guide outside a project has no place to search from and gets null.
wgSlabWG* RWGuide::FindSlabWGByName(const char* name)
{
    zrProjectNode* owner = getOwner();
    if (!owner || !name) return nullptr;
    zrProjectNode* n = owner->FindNode(ZRString(name), nullptr, &wgSlabWGNode::cinfo_wgSlabWGNode);
    return n ? &static_cast<wgSlabWGNode*>(n)->getSlab() : nullptr;
}

// The second half of loading, to be run after ReadTB once the guide has its place in the project.
// It is needed even if no slice names a project slab, since ReadTB sets up no event links.
void RWGuide::ResolveProjectSlabs()
{
    for (int i = 1; i <= slices.size();) {
        RWGsliceData& s = slices[i];
        if (!s.slab && s.slab.getNodeName()) {
            const std::string name = s.slab.getNodeName();
            wgSlabWG* found = FindSlabWGByName(name.c_str());
            if (!found) {
                wlprintf("could not find project slab %s!\n", name.c_str());
                wlprintf("slice %d not inserted!\n", i);
                // A slice whose slab is not found is dropped with a log line and sets no error, so
                // the rest of the guide still loads. The index is kept, because the next slice has
                // moved into its position.
                slices.erase(i);
                continue;
            }
            s.slab = found;
        }
        ++i;
    }
    for (int i = 1; i <= slices.size(); ++i)
        if (slices[i].slab) ListenAndDelegate(slices[i].slab.get());
    // A version 1 block gives only the left and right conditions, and ReadTB leaves the other two
    // at their defaults. When botbc has type 0, both bottom and top are taken from the first
    // slice's slab; topbc is not tested on its own.
    if (slices.size() && botbc.type.GetValue() == 0 && slices[1].slab) {
        botbc = slices[1].slab->botBC;
        topbc = slices[1].slab->topBC;
    }
}

// k selects what counts: any value but 1 adds the time stamp of the material data if there is one,
// and bit 4 adds the four boundary conditions. For k = 5 the conditions of the guide are in the
// sum while the slabs are asked with 2. With an error pending the sum comes back empty.
CheckSum RWGuide::GetCheckSum(int k, Materbase* db)
{
    CheckSum sum;
    if (zrerr()) return sum;
    if (k != 1 && db) sum.Append(static_cast<long long>(db->getModTime()));
    for (int i = 1; i <= slices.size(); ++i) {
        const wgSlabWG* s = slices[i].slab.get();
        bool seen = false;
        // A shared slab enters the sum once, at its first slice. For slabs A, B, A the third slice
        // adds only its width and etch.
        for (int j = 1; j < i && !seen; ++j) seen = slices[j].slab.get() == s;
        if (s && !seen) sum.Append(s->GetCheckSum(k == 5 ? 2 : k));
        sum.Append(slices[i].width.GetValue());
        sum.Append(slices[i].etch.GetValue());
    }
    sum.Append(temp.GetValue());
    if (k & 4) {
        sum.Append(lhsbc.GetCheckSum());
        sum.Append(rhsbc.GetCheckSum());
        sum.Append(botbc.GetCheckSum());
        sum.Append(topbc.GetCheckSum());
    }
    return sum;
}

void RWGuide::SetToWeighted(const WGuide& aw, const WGuide& bw, const WeightType& w, bool withBoundaries)
{
    // The kinds are compared first, and the casts in the second half are reached only when both
    // guides are slice waveguides.
    if (aw.getKind() != kind || bw.getKind() != kind ||
        static_cast<const RWGuide&>(aw).slices.size() != static_cast<const RWGuide&>(bw).slices.size()) {
        zrerr().set(
            "RWG guides were not compatible!\nCheck that materials, number of slices and\n"
            "number of slabs in each slice match");
        return;
    }
    const RWGuide& a = static_cast<const RWGuide&>(aw);
    const RWGuide& b = static_cast<const RWGuide&>(bw);
    // This guide must already have the right number of slices, normally as a copy of one of the
    // two. A mismatch is a programming error and not one of the user's input, hence CodeError.
    if (slices.size() != a.slices.size()) {
        CodeError("SetToWeighted", kSource, __LINE__);
        return;
    }
    if (withBoundaries) {
        lhsbc.SetToWeighted(a.lhsbc, b.lhsbc, w);
        rhsbc.SetToWeighted(a.rhsbc, b.rhsbc, w);
        topbc.SetToWeighted(a.topbc, b.topbc, w);
        botbc.SetToWeighted(a.botbc, b.botbc, w);
        if (zrerr()) return;
    }
    for (int i = 1; i <= slices.size() && !zrerr(); ++i) {
        // Widths follow the horizontal weight and etch depths the vertical one, so the two
        // directions can be interpolated independently.
        slices[i].width = wgInterpolateParameter(a.slices[i].width, b.slices[i].width, w.xWeight);
        slices[i].etch = wgInterpolateParameter(a.slices[i].etch, b.slices[i].etch, w.yWeight);
        // The result is written into the slab this guide already holds. It must not be one of the
        // slabs of a or b, or they would change as well.
        if (slices[i].slab && a.slices[i].slab && b.slices[i].slab)
            slices[i].slab->SetToWeighted(*a.slices[i].slab, *b.slices[i].slab, w, withBoundaries);
    }
    temp = wgInterpolateParameter(a.temp, b.temp, w.defaultWeight);
}

// ============================================================ text block

void RWGuide::WriteTB(TextBlock& block, const char* materialFileName) { WriteBlock(block, materialFileName); }

// A slab with an owner belongs to the project and is written as a quoted node name; the others are
// numbered in order of first use and follow as nested blocks. Slices with slabs L1, P, L2, L1,
// where P is in the project, end in 1, the name of P, 2 and 1, and two blocks follow. Slices that
// share a local slab thus share it again after reading.
bool RWGuide::WriteBlock(TextBlock& block, const char* materialFileName)
{
    block.StartWrite(getTextBlockSignature(), nullptr, nullptr);
    block.writeline("%s %s ", wgQuoteName(materialFileName).Chars(), temp.Write().Chars());
    // Left, right, top, bottom: ReadTB takes the four lines in this order, without labels, so both
    // places have to change together.
    block.writeline("%-21s ", lhsbc.Write().Chars());
    block.writeline("%-21s ", rhsbc.Write().Chars());
    block.writeline("%-21s ", topbc.Write().Chars());
    block.writeline("%-21s ", botbc.Write().Chars());
    block.setCommentSrc(nullptr);
    std::vector<wgSlabWG*> local;
    for (int i = 1; i <= slices.size(); ++i) {
        wgSlabWG* s = slices[i].slab.get();
        if (!s) return false;
        if (!s->getOwner() && std::find(local.begin(), local.end(), s) == local.end()) local.push_back(s);
    }
    for (int i = 1; i <= slices.size(); ++i) {
        wgSlabWG* s = slices[i].slab.get();
        const ZRString w = slices[i].width.Write(), e = slices[i].etch.Write();
        if (s->getOwner()) {
            zrProjectNode* base = getOwner();
            // The name is formed relative to the guide's own project node, which is also where
            // FindSlabWGByName starts its search.
            block.writeline("%s %s \"%s\"\n", w.Chars(), e.Chars(), getProjNodeNameFromObject(s, base).Chars());
        } else {
            const int num = int(std::find(local.begin(), local.end(), s) - local.begin()) + 1;
            block.writeline("%s %s %d\n", w.Chars(), e.Chars(), num);
        }
    }
    // Ends the list for the reader, which otherwise stops at the first line that starts with
    // begin.
    block.writeline("ENDSLICELIST\n");
    for (wgSlabWG* s : local) {
        TextBlock b;
        if (s->getCachedBlock()) b = *s->getCachedBlock();
        s->WriteTB(b);
        block.Append(b);
    }
    block.EndWrite();
    SetCachedBlock(block);
    return !zrerr();
}

bool RWGuide::ReadTB(TextBlock& block, ZRString& materialFileName)
{
    // The old content goes first, so a read that fails leaves a cleared or partly filled guide and
    // not the former one.
    Clear();
    if (!block.StartRead(TBlockSig{"rwg_wguide", 2, -1}, false)) return false;
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    if (!((major == 1 || major == 2) && minor == 0)) {
        zrerr().set("syntax error in line:\n%srwg version (%d,%d) not supported", block.getHeader(), major, minor);
        return false;
    }
    lhsbc = wgBCpars();
    rhsbc = wgBCpars();
    topbc = wgBCpars();
    botbc = wgBCpars();
    zrNameSpace* ns = GetNameSpace();
    ZRString name;
    if (!wgReadQuotedName(ns, block, name, temp)) {
        if (zrerr() && zrerr() != ZRERR_CODE && zrerr() != ZRERR_CANCEL) SyntaxErr("%s", zrerr().chars());
        if (!zrerr()) zrerr().set(ZRERR_SYNTAX, "Syntax error on line:\n %s\n", block.getLastLine());
        return false;
    }
    materialFileName = name;

    struct Pending {
        RWGsliceData slice;
        std::string node;
        long number = 0;
    };
    // Slice lines refer to nested blocks that come later in the text, so they are held back until
    // those blocks have been read.
    std::vector<Pending> pending;
    auto readSlice = [&](const std::string& line) {
        Pending p;
        p.slice.SetNameSpace(ns);
        ZRString rest(line.c_str());
        const bool ok = p.slice.width.Read(ns, rest) && p.slice.etch.Read(ns, rest);

        const char* r = rest.Chars();
        while (wgIsBlank(*r)) ++r;
        if (ok && *r == '"') {
            const char* close = std::strchr(r + 1, '"');
            // With the closing quote missing, the rest of the line is taken as the name.
            p.node.assign(r + 1, close ? close : r + std::strlen(r));
            if (p.node.empty()) p.number = -1;  // an empty name names no slab
        } else {
            char* end = nullptr;
            // The index must be the last thing on the line. Something like 2x gives -1, which no
            // local slab matches, so the slice is logged and left out further down instead of
            // failing the whole read.
            p.number = std::strtol(r, &end, 10);
            if (end == r || !wgOnlyBlanks(end)) p.number = -1;
        }
        pending.push_back(std::move(p));
    };

    if (major == 1) {
        // In version 1 the conditions stand around the slices. A condition on the first line that
        // is not blank is the left one; any later one is the right one and ends the list. If the
        // text starts with a slice, the left condition keeps its default.
        bool first = true;
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            const std::string line = wgTrimmed(block.gets());
            if (line.empty()) continue;
            const char c = line[0];
            // A slice line starts with a number or a quote; anything else is read as a boundary
            // condition. The cast matters because isdigit is undefined for negative character
            // values.
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '"')) {
                wgBCpars& bc = first ? lhsbc : rhsbc;
                if (!bc.Read(ns, line.c_str())) {
                    SyntaxErr("Unrecognised boundary condition in line: %s\n", line.c_str());
                    zrerr().set(ZRERR_SYNTAX, "Unrecognised boundary condition in line: %s\n", line.c_str());
                    return false;
                }
                if (!first) break;
                first = false;
                continue;
            }
            first = false;
            readSlice(line);
        }
    } else {
        wgBCpars* bcs[] = {&lhsbc, &rhsbc, &topbc, &botbc};
        for (wgBCpars* bc : bcs) {
            // If the block ends early, an empty line is handed to the condition's own Read, which
            // decides whether that is acceptable.
            const std::string line = block.EOB() ? std::string() : wgTrimmed(block.gets());
            if (!bc->Read(ns, line.c_str())) {
                SyntaxErr("Unexpected boundary condition in line: \"%s\"\n", line.c_str());
                zrerr().set(ZRERR_SYNTAX, "Unexpected boundary condition in line: \"%s\"\n", line.c_str());
                return false;
            }
        }
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            // Remembered so that a begin line can be given back: LoadBlock below has to see the
            // header of the nested block.
            const unsigned pos = block.getPosn();
            const std::string line = wgTrimmed(block.gets());
            if (line.rfind("begin", 0) == 0) {
                block.setPosn(pos);  // no ENDSLICELIST: the nested blocks follow
                break;
            }
            if (line.rfind("ENDSLICELIST", 0) == 0) break;
            if (!line.empty()) readSlice(line);
        }
    }

    std::vector<zrRefPtr<wgSlabWG>> local;
    while (!zrerr() && !block.EOB()) {
        TextBlock nested;
        if (!nested.LoadBlock(block)) break;
        if (!nested.IsType("slabwg")) {
            SyntaxErr("syntax error in line:\n%sUnexpected block type %s\n", nested.getHeader(), nested.getType());
            break;
        }
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        s->SetNameSpace(ns);
        if (!s->ReadTB(nested)) {
            SyntaxErr("failed swg load, in line:\n%s\n", nested.getHeader());
            // The error is cleared, and the slabs read so far stay usable. If the second of three
            // blocks fails, reading stops with one slab in local: slices numbered 1 are kept,
            // while those numbered 2 or 3 are logged as out of range and left out.
            zrerr().reset();
            break;
        }
        local.push_back(s);
    }
    block.EndRead();
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        if (!p.node.empty()) {
            // Only the name is kept at this point; ResolveProjectSlabs finds the slab itself.
            p.slice.slab.setNodeName(p.node.c_str());
        } else if (p.number < 1 || p.number > long(local.size())) {
            SyntaxErr("local slab index %ld out of range!\n", p.number);
            SyntaxErr("slice %d not inserted!\n", int(i + 1));
            continue;
        } else {
            // Slices with the same number get the same slab object, not copies of it.
            p.slice.slab = local[size_t(p.number - 1)].get();
        }
        slices.append(p.slice);
    }
    SetCachedBlock(block);
    return !zrerr();
}

// ============================================================ editing

void RWGuide::RemoveSource(wgSlabWG* slab)
{
    if (!slab) return;
    int n = 0;
    for (int i = 1; i <= slices.size(); ++i)
        if (slices[i].slab.get() == slab) ++n;
    if (n == 0)
        CodeError("RemoveSource", kSource, __LINE__);
    else if (n == 1)
        getEventNode().RemoveSource(slab->getEventNode());
}

bool RWGuide::SetSliceSlab(int i, wgSlabWG* slab)
{
    if (i < 1 || i > slices.size()) {
        zrerr().set("slice index out of range\n");
        return false;
    }
    zrRefPtr<wgSlabWG> keep(slab);  // holds a new or shared slab across the swap
    // A null slab asks for a new one with a single default layer, so a slice set through here
    // always ends up with a slab.
    if (!slab) {
        keep = new wgSlabWG;
        keep->InsertLayer(1);
    }
    if (slices[i].slab.get() != keep.get()) {
        // The link is dropped before the assignment, because RemoveSource counts this slice as a
        // holder. If the slice already has the slab, both steps are skipped.
        RemoveSource(slices[i].slab.get());
        slices[i].slab = keep.get();
    }
    ListenAndDelegate(keep.get());
    return !zrerr();
}

// Positions run from 1 to one past the end, where the slice is appended. A new slice starts 1 um
// wide and without etch.
bool RWGuide::InsertSlice(int i, wgSlabWG* slab)
{
    if (zrerr()) return false;
    if (i < 1 || i > slices.size() + 1) {
        zrerr().set("slice index out of range\n");
        return false;
    }
    RWGsliceData s;
    s.SetNameSpace(GetNameSpace());
    s.width = 1.0;
    s.etch = 0.0;
    // The slice goes in without a slab and SetSliceSlab then supplies it, which is why
    // RemoveSource has to accept null. If that step fails the slice is taken out again.
    slices.insert(i, s);
    zrRefPtr<wgSlabWG> keep(slab);
    if (!SetSliceSlab(i, slab)) {
        slices.erase(i);
        return false;
    }
    return true;
}

// Raises no change event, so that a caller removing several slices can raise one at the end.
bool RWGuide::DeleteSlice(int i)
{
    if (zrerr()) return false;
    if (i < 1 || i > slices.size()) {
        zrerr().set("out of range\n");
        return false;
    }
    RemoveSource(slices[i].slab.get());
    slices.erase(i);
    return true;
}

bool RWGuide::SetSlabFromSlice(int i, int j)
{
    if (zrerr()) return false;
    if (j < 1 || j > slices.size()) {
        zrerr().set("localIdx out of range\n");
        return false;
    }
    // Slice i shares the slab of slice j from here on, and an edit through either shows in both.
    // If slice j has no slab, SetSliceSlab gives slice i a new one. It also checks the range of i.
    zrRefPtr<wgSlabWG> s(slices[j].slab);
    return SetSliceSlab(i, s.get());
}

bool RWGuide::SetSlabFromNode(int i, const char* nodeName)
{
    if (zrerr()) return false;
    if (!getOwner()) {
        zrerr().set("operation not allowed\n");
        return false;
    }
    wgSlabWG* s = FindSlabWGByName(nodeName);
    if (!s) {
        zrerr().set("could not find a slab wg %s\n", nodeName ? nodeName : "");
        return false;
    }
    return SetSliceSlab(i, s);
}

// Stores the parameter as given, without looking at its value or raising an event. Unfit widths
// are reported by Prepare.
bool RWGuide::SetSliceWidth(int i, const zrParameter<double>& p)
{
    if (i < 1 || i > slices.size()) {
        zrerr().set("slice index out of range\n");
        return false;
    }
    slices[i].width = p;
    return true;
}

bool RWGuide::SetSliceEtch(int i, const zrParameter<double>& p)
{
    if (i < 1 || i > slices.size()) {
        zrerr().set("slice index out of range\n");
        return false;
    }
    slices[i].etch = p;
    return true;
}

// ============================================================ commands

namespace {

RWGuide* Guide(ZRCommandArgList& a) { return static_cast<RWGuide*>(a.getCommandObject()); }

void Changed(RWGuide* g)
{
    if (!zrerr()) RaisePropChanged(g->getEventNode());
}

// Wraps a function as a command. The command objects in OnPublish are static and serve all guides,
// so the functions get their guide from the arguments of the call and must not capture one.
template <class F>
struct GuideCommand : public ZRCommandFNClass {
    explicit GuideCommand(F f) : fn(f) {}
    GuideCommand(F f, std::vector<ZRArgRule> rules) : ZRCommandFNClass(std::move(rules)), fn(f) {}
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        // Nothing runs while an error is pending, so an error seen inside a command arose from
        // that command.
        if (zrerr()) return ZRCommandElt();
        return fn(a, Guide(a));
    }
    F fn;
};

template <class F>
GuideCommand<F> MakeCommand(F f)
{
    return GuideCommand<F>(f);
}

// A command over a list of slice positions, each 1..nslice of the guide.
double SliceCount(void* guide) { return static_cast<RWGuide*>(guide)->nSlices(); }

template <class F>
GuideCommand<F> MakeSlicesCommand(F f)
{
    return GuideCommand<F>(f, {zrarg::Position(SliceCount, "slice").Repeats()});
}

}  // namespace

void RWGuide::OnPublish()
{
    {
        class unnamedclass : public ZRCommandFNClass {
        public:
            ZRCommandElt Invoke(ZRCommandArgList& a) override
            {
                ZRCommandElt r;
                r.Init(new int(Guide(a)->nSlices()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
                return r;
            }
        };
        static unnamedclass fn;
        PublishObj("nslice", fn, "number of slices", true, nullptr, this, 0, nullptr, nullptr, nullptr);
    }
    for (int i = 1; i <= slices.size(); ++i) slices[i].SetNameSpace(GetNameSpace());
    {
        PublishContainerList<RWGsliceData> c(slices);
        PublishObj("slices", c, "slice list", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishVar("lhsbc", lhsbc, "LHS boundary condition", false, nullptr);
    PublishVar("rhsbc", rhsbc, "RHS boundary condition", false, nullptr);
    PublishVar("topbc", topbc, "TOP boundary condition", false, nullptr);
    PublishVar("botbc", botbc, "BOTTOM boundary condition", false, nullptr);

    static auto copyslices = MakeSlicesCommand([](ZRCommandArgList& a, RWGuide* g) {
        std::vector<int> pos;
        if (!ReadPositionSet(a, pos)) return ZRCommandElt();
        ObjClipboard& clip = wgObjClipboard();
        clip.Clear();
        std::unique_ptr<RWGsliceDataList> carried(new RWGsliceDataList);
        // Each slice goes in at the front, so the list runs from the highest position to the
        // lowest. Copying 2 and 4 gives 4, 2; pasteslices inserts each at the same position, which
        // turns the order round to 2, 4. The carried slices refer to the guide's slabs and do not
        // copy them.
        for (int p : pos)
            if (p >= 1 && p <= g->nSlices()) carried->slices.insert(1, g->slice(p));
        clip.Insert(1, std::unique_ptr<ZRObject>(carried.release()), g);
        return ZRCommandElt();
    });
    PublishObj("copyslices", copyslices, "(pos1,pos2,...): copy selected slices to clipboard", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    static auto deleteslices = MakeSlicesCommand([](ZRCommandArgList& a, RWGuide* g) {
        std::vector<int> pos;
        if (!ReadPositionSet(a, pos)) return ZRCommandElt();
        // From the highest position down, so the ones still to come stay valid. Deleting 2 and 4
        // of five slices in rising order would remove 2 and then the former slice 5.
        for (auto it = pos.rbegin(); it != pos.rend(); ++it)
            if (!g->DeleteSlice(*it)) break;
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("deleteslices", deleteslices, "(pos1,pos2,...): delete selected slices", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    static auto cutslices = MakeSlicesCommand([](ZRCommandArgList& a, RWGuide* g) {
        std::vector<int> pos;
        if (!ReadPositionSet(a, pos)) return ZRCommandElt();
        ObjClipboard& clip = wgObjClipboard();
        clip.Clear();
        RWGsliceDataList* carried = new RWGsliceDataList;
        // The clipboard owns the list from here on, and carried only points into it. If the loop
        // stops early, the slices already cut are still on the clipboard.
        clip.Insert(1, std::unique_ptr<ZRObject>(carried), g);
        for (auto it = pos.rbegin(); it != pos.rend(); ++it) {
            if (*it < 1 || *it > g->nSlices()) {
                zrerr().set("out of range\n");
                break;
            }
            // Stored before the guide lets go of it, so the slab keeps a holder throughout.
            // Walking downwards gives the same falling order as copyslices, which pasteslices
            // depends on.
            carried->slices.append(g->slice(*it));
            if (!g->DeleteSlice(*it)) break;
        }
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("cutslices", cutslices, "(pos1,pos2,...): cut selected slices to clipboard", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    static auto pasteslices = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        ObjClipboard& clip = wgObjClipboard();
        // Anything but a single slice list on the clipboard makes the command do nothing, without
        // an error.
        if (zrerr() || clip.size() != 1 || !clip.getObject(1) ||
            !clip.getObject(1)->IsKindOf(&RWGsliceDataList::cinfo_RWGsliceDataList))
            return ZRCommandElt();
        const RWGsliceDataList& carried = *static_cast<RWGsliceDataList*>(clip.getObject(1));
        const bool own = clip.getOwner(1) == g;
        for (int k = 1; k <= carried.slices.size() && !zrerr(); ++k) {
            const RWGsliceData& c = carried.slices[k];
            zrRefPtr<wgSlabWG> slab(c.slab);
            // A local slab must not be shared between two guides, so one from another guide is
            // copied. The copy is made per slice: two slices that shared a local slab there get
            // one each here. Project slabs, and slabs pasted back into the guide they came from,
            // stay shared.
            if (slab && !slab->getOwner() && !own) {
                zrRefPtr<wgSlabWG> copy(new wgSlabWG);
                copy->CopyFrom(*slab, nullptr, g->GetNameSpace(), 0);
                slab = copy;
            }
            // The position stays the same for every slice, so each one pushes those before it to
            // the right and the stored falling order comes out rising.
            if (!g->InsertSlice(posn, slab.get())) break;
            g->SetSliceWidth(posn, c.width);
            g->SetSliceEtch(posn, c.etch);
        }
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("pasteslices", pasteslices, "(posn): paste slices at posn", false, nullptr, this, 0, nullptr, nullptr,
               nullptr);

    static auto insertslice = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        if (!zrerr()) g->InsertSlice(posn, nullptr);
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("insertslice", insertslice, "(posn): insert new slice", false, nullptr, this, 0, nullptr, nullptr,
               nullptr);

    static auto setnewslab = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        if (!zrerr()) g->SetSliceSlab(posn, nullptr);
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("setnewslab", setnewslab, "(posn): set new slab", false, nullptr, this, 0, nullptr, nullptr, nullptr);

    static auto setslabfromslice = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        const int j = a[2];
        if (!zrerr()) g->SetSlabFromSlice(posn, j);
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("setslabfromslice", setslabfromslice,
               "(posn,localidx): set slab in slice at posn to one in slice at localidx", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    static auto setslabfromnode = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        const ZRString name = static_cast<const ZRString&>(a[2]);
        if (!zrerr()) g->SetSlabFromNode(posn, name.Chars());
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("setslabfromnode", setslabfromnode, "(posn,nodename): set slab in slice at posn to slab in nodename",
               false, nullptr, this, 0, nullptr, nullptr, nullptr);

    static auto copyslab = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        if (zrerr()) return ZRCommandElt();
        if (posn < 1 || posn > g->nSlices() || !g->slice(posn).slab) {
            zrerr().set("out of range\n");
            return ZRCommandElt();
        }
        wgSlabWG* src = g->slice(posn).slab.get();
        ObjClipboard& clip = wgObjClipboard();
        clip.Clear();
        std::unique_ptr<wgSlabWG> copy(new wgSlabWG);
        copy->CopyFrom(*src, nullptr, g->GetNameSpace(), 0);
        // Three things are left behind for two ways of pasting: pasteslab reads the text block
        // written below, while pasteslabref checks the kind of this copy and then uses the source
        // slab. The owner recorded is the slab itself if it belongs to the project, otherwise the
        // guide.
        clip.Insert(1, std::unique_ptr<ZRObject>(copy.release()),
                    src->getOwner() ? static_cast<zrNodeObject*>(src) : g);
        clip.setSource(1, src);
        TextBlock b;
        src->WriteTB(b);
        zrCopyBlockToClipboard(b);
        zrerr().reset();  // no system clipboard is not a failure of the copy
        return ZRCommandElt();
    });
    PublishObj("copyslab", copyslab, "(posn): copy slab of slice at posn to clipboard", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    static auto pasteslab = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        if (zrerr()) return ZRCommandElt();
        TextBlock b;
        if (!zrGetBlockFromClipboard(b)) {
            zrerr().reset();
            return ZRCommandElt();
        }
        if (b.IsType("slabwgNode")) {
            zrerr().set("SWG Node must be pasted as reference");
            return ZRCommandElt();
        }
        zrRefPtr<wgSlabWG> s(new wgSlabWG);
        // Set before reading, as for the nested slabs in ReadTB, so that the parameters are read
        // in this guide's name space.
        s->SetNameSpace(g->GetNameSpace());
        if (!s->ReadTB(b)) return ZRCommandElt();
        if (posn < 1 || posn > g->nSlices() + 1) {
            zrerr().set("index out of range\n");
            return ZRCommandElt();
        }
        g->SetSliceSlab(posn, s.get());
        Changed(g);
        return ZRCommandElt();
    });
    PublishObj("pasteslab", pasteslab, "(posn): paste slab into slice at posn", false, nullptr, this, 0, nullptr,
               nullptr, nullptr);

    static auto pasteslabref = MakeCommand([](ZRCommandArgList& a, RWGuide* g) {
        const int posn = a[1];
        ObjClipboard& clip = wgObjClipboard();
        if (zrerr() || clip.size() != 1 || !clip.getObject(1) ||
            !clip.getObject(1)->IsKindOf(&wgSlabWG::cinfo_wgSlabWG))
            return ZRCommandElt();
        if (posn < 1 || posn > g->nSlices() + 1) {
            zrerr().set("index out of range\n");
            return ZRCommandElt();
        }
        wgSlabWG* s = static_cast<wgSlabWG*>(clip.getSource(1));
        if (!s) return ZRCommandElt();
        // A local slab may be referred to only within the guide it was copied from.
        if (!s->getOwner() && clip.getOwner(1) != g) {
            zrerr().set("cannot insert local slab into a different waveguide");
            return ZRCommandElt();
        }
        // For a local slab the first test holds, as copyslab recorded the guide as owner. For a
        // project slab the recorded owner is the slab, so wgSameOwners decides whether this guide
        // may refer to it.
        if (clip.getOwner(1) == g || wgSameOwners(clip, 1, g)) {
            g->SetSliceSlab(posn, s);
            Changed(g);
        } else {
            zrerr().set("operation not allowed.\n");
        }
        return ZRCommandElt();
    });
    PublishObj("pasteslabref", pasteslabref, "(posn): paste slab reference into slice at posn", false, nullptr, this, 0,
               nullptr, nullptr, nullptr);

    WGuide::OnPublish();
}

// ============================================================ generated guides

bool RWGuide::BuildFromGuide(WGuide& source, double lam, const NEPOptions& options)
{
    if (zrerr()) return false;
    RWGGenerator gen(&source);
    gen.output = this;
    gen.lambda = lam;
    gen.opts = options;
    gen.opts.DropCachedBlock();
    // Checked before the generator runs, so a bad wavelength leaves this guide as it was. A value
    // that is not a number is refused too.
    if (!(lam > 0)) {
        zrerr().set("lambda in solver parms must be positive!\n");
        return false;
    }
    // The generator writes its result straight into this guide through output. It lives only for
    // this call and owns neither the source nor the result.
    gen.Update(nullptr);
    if (zrerr()) return false;
    // Mode list settings are taken over only after the generation has succeeded, and only if both
    // guides have a list.
    if (evlist && source.getEVlist()) evlist->CopySettingsFrom(GetNameSpace(), *source.getEVlist());
    return !zrerr();
}

// ============================================================ node

zrClassInfo RWGuideNode::cinfo_RWGuideNode("RWGuideNode", &WGuideNode::cinfo_WGuideNode, nullptr, MakeRWGuideNode);
RWGuideNode::RWGuideNode() { SetObject(new RWGuide); }
RWGuideNode::RWGuideNode(RWGuide* g) { SetObject(g); }
RWGuideNode::~RWGuideNode() = default;
zrClassInfo* RWGuideNode::getClassInfo() const { return &cinfo_RWGuideNode; }

// Wraps a guide in the node class that fits its kind. The result is null for a null guide or one
// of none of the three kinds; otherwise the node takes its material file name from the database of
// the guide's mode list, or an empty one without a database.
WGuideNode* CreateForWGuide(WGuide* guide)
{
    if (!guide) return nullptr;
    WGuideNode* n = nullptr;
    if (guide->IsKindOf(&RWGuide::cinfo_RWGuide))
        n = new RWGuideNode(static_cast<RWGuide*>(guide));
    else if (guide->IsKindOf(&FWGuide::cinfo_FWGuide))
        n = new FWGuideNode(static_cast<FWGuide*>(guide));
    else if (guide->IsKindOf(&MWGuide::cinfo_MWGuide))
        n = new MWGuideNode(static_cast<MWGuide*>(guide));
    if (!n) return nullptr;
    Materbase* db = guide->getEVlist() ? guide->getEVlist()->GetMaterbase() : nullptr;
    n->setMaterialFileName(db ? db->fileName.c_str() : "");
    return n;
}
