/*
 * Holds a slab as a list of layers counted from 1 at the bottom, between two boundary conditions,
 * and takes it from text to prepared permittivities. The text form runs from the top down, so
 * WriteTB walks the list backwards and ReadTB appends in file order and then flips the result.
 * Matching two slabs cuts layers and notes every cut in splits, which GetLayerRange later replays
 * to translate layer numbers given before the cuts. Failures are reported through the shared zrerr
 * state, which many methods test before going on. The published commands edit the layers through
 * InsertLayer and DeleteLayer and exchange them with the object clipboard.
 */
#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wgtext.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

namespace {

const double kPi = 3.14159265358979323846;

// Factory handed to the class info below, which makes a slab without naming its type.
ZRObject* MakeSlab() { return new wgSlabWG; }

// ASCII letters only, whatever the locale. The readers use it to tell a material call or boundary
// keyword from a line or field that starts with a number.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The optional cfseg integer and the flags text after a layer's material.
bool ReadTail(const char* p, wgLayer& l)
{
    while (wgIsBlank(*p)) ++p;
    // The whole tail is optional: a line that stops after its material gets segment 0 and no
    // flags.
    if (!*p) {
        l.cfseg = 0;
        l.setFlags("");
        return true;
    }
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // The number must end at a blank or the line end, so "12 ab" gives 12 with flags "ab" while
    // "12ab" is refused. The range test comes before the narrowing to int.
    if (end == p || (*end && !wgIsBlank(*end) && *end != '\n' && *end != '\r') || v < -1000000 || v > 1000000)
        return false;
    l.cfseg = int(v);
    l.setFlags(end);
    return true;
}

// The integer positions of a command's arguments.
bool ReadPositions(ZRCommandArgList& a, std::vector<int>& out)
{
    out.clear();
    // Converting an argument can itself raise an error, which ends the loop and makes the result
    // false; out may then be incomplete.
    for (int i = 1; i <= a.nargs() && !zrerr(); ++i) out.push_back(int(a[i]));
    return !zrerr();
}

}  // namespace

zrClassInfo wgSlabWG::cinfo_wgSlabWG("wgSlabWG", &zrNodeObject::cinfo_zrNodeObject, nullptr, MakeSlab);

wgSlabWG::wgSlabWG() : temp(-1000.0) { Clear(); }

// Gives back the reference to the material base that SetMaterbase took.
wgSlabWG::~wgSlabWG() { SetMaterbase(nullptr); }

zrClassInfo* wgSlabWG::getClassInfo() const { return &cinfo_wgSlabWG; }

// Returns the slab to its state after construction, except that a cached text block stays. The
// walls end as magnetic walls, not as the undefined type ReadTB starts from.
void wgSlabWG::Clear()
{
    lambda = 0;
    k0 = 0;
    botBC = wgBCpars();
    topBC = wgBCpars();
    botBC.type = WGBC_MAGWALL;
    topBC.type = WGBC_MAGWALL;
    layers.unalloc();
    splits.unalloc();
    SetMaterbase(nullptr);
    temp = -1000.0;
}

void wgSlabWG::SetMaterbase(Materbase* db)
{
    // Setting the same base again must not change its count. For a different one, the new
    // reference is taken before the old is given up, and null simply releases the present base.
    if (db == materbase) return;
    if (db) db->Ref();
    if (materbase) materbase->UnRef();
    materbase = db;
}

bool wgSlabWG::InsertLayer(int posn)
{
    if (zrerr()) return false;
    // One position past the last layer is allowed and appends. An error already pending refuses
    // the insertion before the position is looked at.
    if (posn < 1 || posn > layers.size() + 1) {
        zrerr().set("out of range");
        return false;
    }
    wgLayer l;
    // The new layer belongs to the slab's name space, so expressions set in it later are resolved
    // there.
    l.SetNameSpace(GetNameSpace());
    layers.insert(posn, l);
    return true;
}

bool wgSlabWG::DeleteLayer(int posn)
{
    if (zrerr()) return false;
    if (posn < 1 || posn > layers.size()) {
        zrerr().set("out of range");
        return false;
    }
    layers.erase(posn);
    return true;
}

void wgSlabWG::AppendLayer(const wgLayer& l) { layers.append(l); }

// Sum of the thicknesses in um, 0 for a slab without layers. It is computed afresh on each call,
// so it follows any edit.
double wgSlabWG::GetHeight() const
{
    double h = 0;
    for (int i = 1; i <= layers.size(); ++i) h += layers[i].size.GetValue();
    return h;
}

CheckSum wgSlabWG::GetCheckSum(int flag) const
{
    CheckSum s;
    for (int i = 1; i <= layers.size(); ++i) {
        s.Append(layers[i].GetCheckSum(flag));
        // The region's checksum knows nothing of the thickness, which is a member of wgLayer, so
        // it is added here. Boundary conditions, wavelength and the slab's own temperature do not
        // enter.
        layers[i].size.AppendCheckSum(s);
    }
    return s;
}

// True when every thickness is finite and not negative; 0 passes. The first offending layer is
// reported with its number, where being put in front of the message, and null counts as no prefix.
bool wgCheckLayerSizes(const wgSlabWG& slab, const char* where)
{
    for (int i = 1; i <= slab.nLayers(); ++i) {
        const double v = slab.layer(i).size.GetValue();
        if (std::isfinite(v) && v >= 0) continue;
        zrerr().set("%slayer %d: size %g is not a finite number >= 0\n", where ? where : "", i, v);
        return false;
    }
    return true;
}

void wgSlabWG::Prepare(double lambdaIn, Materbase* db)
{
    // Written as a negated comparison so that a NaN wavelength is refused too. Both this test and
    // the size check come before lambda and k0 are stored, so a refused call leaves the former
    // values.
    if (!(lambdaIn > 0)) {
        zrerr().set("wavelength was <=0");
        return;
    }
    if (!wgCheckLayerSizes(*this, "")) return;
    lambda = lambdaIn;
    // Vacuum wave number in 1/um: 1.55 um gives about 4.054.
    k0 = 2 * kPi / lambdaIn;
    // A base passed by the caller takes precedence over the slab's own, which is not replaced by
    // it.
    Materbase* use = db ? db : materbase;
    const bool ownTemp = !wgIsDefaultTemperature(temp.GetValue());
    for (int i = 1; i <= layers.size() && !zrerr(); ++i) {
        // The slab's temperature overwrites the layer's own T, and must do so before the layer is
        // prepared. The loop stops at the first error, leaving the layers above it unprepared.
        if (ownTemp) layers[i].T.CopyFrom(GetNameSpace(), temp);
        layers[i].Prepare(lambdaIn, use);
    }
}

void wgSlabWG::flip()
{
    // Recorded cuts are positions counted from layer 1; reversing the layers would make them point
    // elsewhere, so a slab with cuts is not flipped.
    if (splits.size() != 0) {
        CodeError("wgSlabWG::flip", __FILE__, __LINE__);
        return;
    }
    layers.reverse();
    wgBCpars t = botBC;
    botBC = topBC;
    topBC = t;
}

// Translates a range in the numbering before matching into present layer numbers. Returns false,
// with the full extent, for the range 0 to 0, and true for an explicit range.
bool wgSlabWG::GetLayerRange(const wgLayerRange& range, int& first, int& last) const
{
    if (range.first == 0 && range.last == 0) {
        first = 1;
        last = layers.size();
        return false;
    }
    first = range.first;
    last = range.last;
    // Cuts are replayed in the order they were made, as each position refers to the list at that
    // moment. A cut below first shifts both ends; a cut inside the range only widens it. Range 2
    // to 3 with a cut at 2 becomes 2 to 4, and with a cut at 1 becomes 3 to 4.
    for (int k = 1; k <= splits.size(); ++k) {
        const int p = splits[k];
        if (p < first) ++first;
        if (p <= last) ++last;
    }
    return true;
}

void wgSlabWG::RemoveThinLayers()
{
    // The limit is relative to the total height. In a slab of height 0 it is 0 as well, and since
    // the comparison is strict the zero layers stay.
    const double limit = 1e-14 * GetHeight();
    // Runs downwards so that an erased layer does not shift those still to be tested.
    for (int i = layers.size(); i >= 1; --i)
        if (layers[i].size.GetValue() < limit) layers.erase(i);
}

void wgSlabWG::CopyLayers(const wgSlabWG& source, zrNameSpace* ns)
{
    // The list is first brought to the source's length, then each layer is overwritten with its
    // expressions rebound to ns. Copying a slab onto itself changes nothing.
    if (&source == this) return;
    while (layers.size() > source.layers.size()) layers.erase(layers.size());
    while (layers.size() < source.layers.size()) layers.append(wgLayer());
    for (int i = 1; i <= layers.size(); ++i) layers[i].CopyFrom(ns, source.layers[i]);
}

void wgSlabWG::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    zrNodeObject::OnCopy(source, list);
    // The source must be a slab: the cast is not checked.
    const wgSlabWG& s = static_cast<const wgSlabWG&>(source);
    zrNameSpace* ns = GetNameSpace();
    CopyLayers(s, ns);
    lambda = s.lambda;
    k0 = s.k0;
    botBC.CopyFrom(ns, s.botBC);
    topBC.CopyFrom(ns, s.topBC);
    // The cuts go along with the layers, so GetLayerRange gives the same answers on the copy. The
    // cached text block is not copied.
    splits = s.splits;
    temp.CopyFrom(ns, s.temp);
    SetMaterbase(s.materbase);
}

void wgSlabWG::SetToWeighted(const wgSlabWG& a, const wgSlabWG& b, const WeightType& w, bool withBoundaries)
{
    // The receiver must already have the common number of layers; none are added or removed here.
    // Only the counts are compared, so matching the slabs beforehand is the caller's task.
    if (a.layers.size() != b.layers.size() || layers.size() != a.layers.size()) {
        zrerr().set(
            "Slab guides were not compatible!\nCheck that materials, number of slices "
            "and\nnumber of slabs in each slice match");
        return;
    }
    if (withBoundaries) {
        botBC.SetToWeighted(a.botBC, b.botBC, w);
        topBC.SetToWeighted(a.topBC, b.topBC, w);
        if (zrerr()) return;
    }
    for (int i = 1; i <= layers.size(); ++i) {
        layers[i].SetToWeighted(a.layers[i], b.layers[i], w);
        if (zrerr()) return;
        const double sa = a.layers[i].size.GetValue(), sb = b.layers[i].size.GetValue();
        // Thickness is interpolated linearly by yWeight alone: 2 um and 4 um at 0.25 give 2.5 um.
        // The result is a plain number, not an expression. An error in a later layer leaves the
        // earlier ones already mixed.
        layers[i].size = sa + (sb - sa) * w.yWeight;
    }
}

// Keeps a private copy, made before the former block is released.
void wgSlabWG::SetCachedBlock(const TextBlock& block) { cachedBlock.reset(new TextBlock(block)); }

void wgSlabWG::EnsureCachedBlock()
{
    if (!cachedBlock) cachedBlock.reset(new TextBlock);
}

bool wgSlabWG::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), block.getName(), nullptr);
    // Last layer first, the order ReadTB expects. Boundary conditions and the slab's temperature
    // are not part of what is written.
    for (int i = layers.size(); i >= 1; --i) {
        const wgLayer& l = layers[i];
        ZRString d = l.size.Write();
        d += " ";
        ZRString m;
        l.WriteMaterial(m);
        d += m;
        block.writeline("%-30s %5d %s", d.Chars(), l.cfseg, l.getFlags().Chars());
    }
    block.EndWrite();
    return !zrerr();
}

// Reads thickness, material, segment and flags of one layer. The layer is built apart and appended
// only when the entire line has been understood, so a bad line adds nothing.
bool wgSlabWG::ReadLayerLine(const char* line, const TextBlock& block)
{
    zrNameSpace* ns = GetNameSpace();
    wgLayer l;
    l.SetNameSpace(ns);
    ZRString rest(line);
    if (!l.size.Read(ns, rest)) {
        SyntaxErr("Syntax error on line:\n %s\n", line);
        return false;
    }
    const char* p = rest.Chars();
    while (wgIsBlank(*p)) ++p;
    bool ok = true;
    int consumed = 0;
    // The first character after the thickness picks the material's form: a letter starts a named
    // call, a bracket the tensor form, and anything else a plain index and loss.
    if (IsLetter(*p)) {
        const size_t len = wgMaterialCallLength(p);
        // ReadMaterialCall returns true on failure, the reverse of ReadTail. A length of 0 means
        // there is no complete call and falls through to the general syntax error.
        if (len != 0 && l.ReadMaterialCall(ns, std::string(p, len).c_str()))
            return false;  // reported by the call's reader
        ok = len != 0 && ReadTail(p + len, l);
    } else if (*p == '[') {
        // Blocks before version 3.3 hold two groups, later ones three.
        const int groups = block.VersionAtLeast(3, 3) ? 3 : 2;
        ok = wgReadTensorForm(l, ns, p, groups, consumed) && ReadTail(p + consumed, l);
    } else {
        ZRString v(p);
        zrParameter<double> n, a;
        // Index, loss and cfseg are all required: a line that ends after
        // the loss has lost its confinement flag.
        ok = !wgOnlyBlanks(v.Chars()) && n.Read(ns, v) && !wgOnlyBlanks(v.Chars()) && a.Read(ns, v) &&
             !wgOnlyBlanks(v.Chars()) && ReadTail(v.Chars(), l);
        if (ok) {
            l.nr = n;
            l.alphaCM = a;
        }
    }
    if (!ok) {
        SyntaxErr("Syntax error on line:\n %s\n", line);
        return false;
    }
    // Explicit losses in version 3.1 blocks are scaled from 1/um to 1/cm: 0.0002 becomes 2. A
    // named material brings its own loss and is left alone.
    if (block.getMajorVer() == 3 && block.getMinorVer() == 1 && l.getMaterialName().Empty()) {
        for (int i = 1; i <= 3; ++i) l.alphaCM[i] = l.alphaCM[i].GetValue() * 10000.0;
    }
    layers.append(l);
    return true;
}

bool wgSlabWG::ReadTB(TextBlock& block)
{
    // The old layers go before the block is opened, so a block that cannot be read leaves an empty
    // slab.
    layers.unalloc();
    if (!block.StartRead(getTextBlockSignature(), false)) return false;
    if (block.VersionAtLeast(3, 4)) {
        zrerr().set("syntax error in line:\n%sslabwg version (%d,%d) not supported", block.getHeader(),
                    block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    // A type of 0 marks a boundary not read yet; the loop and the check after it rely on this.
    botBC = wgBCpars();
    topBC = wgBCpars();
    const bool old = block.IsBeforeVersion(3, 0);
    zrNameSpace* ns = GetNameSpace();
    std::string bad;
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) break;
        const char* raw = block.gets();
        // A null or empty raw line ends the reading, whereas a line that is empty only after
        // trimming is skipped.
        if (!raw || !*raw) break;
        const std::string line = wgTrimmed(raw);
        if (line.empty()) continue;
        if (IsLetter(line[0])) {
            // The first boundary line goes to botBC and the next to topBC, although the text
            // starts at the top; the flip at the end puts them right. Boundary lines are accepted
            // only in blocks before version 3.0.
            wgBCpars& bc = botBC.type.GetValue() == 0 ? botBC : topBC;
            if (!old || !bc.Read(ns, line.c_str())) {
                SyntaxErr("Syntax error in %s, line was: %s\n", block.getName(), line.c_str());
                bad = line;
                break;
            }
            continue;
        }
        if (!ReadLayerLine(line.c_str(), block)) {
            bad = line;
            break;
        }
    }
    // Old blocks must name both walls. Newer ones carry none, and their types stay undefined for
    // the caller to set.
    if (bad.empty() && old && !zrerr() && (botBC.type.GetValue() == 0 || topBC.type.GetValue() == 0)) {
        SyntaxErr("Error in %s, expected two boundary conditions\n   in block: %s\n", block.getName(),
                  block.getHeader());
        bad = "(boundary conditions)";
    }
    SetCachedBlock(block);
    block.EndRead();
    // Turns the top-down order of the text into bottom-up layers and swaps the walls with them. It
    // is done after a bad line too.
    flip();
    // The result is taken from zrerr, so a bad line that has not left an error there gets one now.
    if (!bad.empty() && !zrerr())
        zrerr().set(ZRERR_SYNTAX, "Syntax error in %s, line was: %s\n", block.getName(), bad.c_str());
    return !zrerr();
}

namespace {

// The layers a position list may name: 1..nlayers of the guide.
double LayerCount(void* guide) { return static_cast<wgSlabWG*>(guide)->nLayers(); }

}  // namespace

void wgSlabWG::OnPublish()
{
    {
        PublishContainerList<wgLayer> c(layers);
        PublishObj("layers", c, "list of layers", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "nlayers", "number of layers", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
        ZRCommandElt r;
        r.Init(new int(s->nLayers()), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
        return r;
    });
    zrPublishCommand(this, "insertlayer", "(posn): insert new layer", [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
        wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
        if (zrerr()) return ZRCommandElt();
        // Fetching the argument may fail, hence the second look at zrerr before the slab is
        // touched. The change event is raised only after a successful insertion.
        const int posn = a[1];
        if (!zrerr() && s->InsertLayer(posn)) RaisePropChanged(s->getEventNode());
        return ZRCommandElt();
    });
    zrPublishCommand(this, "copylayers", "(pos1,pos2,...): copy selected layers to clipboard",
                     {zrarg::Position(LayerCount, "layer").Repeats()},
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
                         std::vector<int> pos;
                         if (zrerr() || !ReadPositions(a, pos)) return ZRCommandElt();
                         // Emptied only once the positions have been read, so a call with a bad
                         // argument keeps the former contents. Positions outside the slab are
                         // passed over here, while cutlayers reports them.
                         ObjClipboard& clip = wgObjClipboard();
                         clip.Clear();
                         for (int p : pos)
                             if (p >= 1 && p <= s->nLayers())
                                 clip.Insert(clip.size() + 1, std::unique_ptr<ZRObject>(new wgLayer(s->layer(p))), s);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "deletelayers", "(pos1,pos2,...): delete selected layers",
                     {zrarg::Position(LayerCount, "layer").Repeats()},
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
                         std::vector<int> pos;
                         if (zrerr() || !ReadPositions(a, pos)) return ZRCommandElt();
                         // Each position applies to the list as the deletions before it left it,
                         // so (3,1) removes what were layers 3 and 1.
                         for (int p : pos)
                             if (!s->DeleteLayer(p)) break;
                         if (!zrerr()) RaisePropChanged(s->getEventNode());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "cutlayers", "(pos1,pos2,...): cut selected layers to clipboard",
                     {zrarg::Position(LayerCount, "layer").Repeats()},
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
                         std::vector<int> pos;
                         if (zrerr() || !ReadPositions(a, pos)) return ZRCommandElt();
                         ObjClipboard& clip = wgObjClipboard();
                         clip.Clear();
                         for (int p : pos) {
                             if (p < 1 || p > s->nLayers()) {
                                 zrerr().set("out of range");
                                 break;
                             }
                             // The clipboard receives its own copy before the layer is deleted, in
                             // the order the positions were given.
                             clip.Insert(clip.size() + 1, std::unique_ptr<ZRObject>(new wgLayer(s->layer(p))), s);
                             s->DeleteLayer(p);
                         }
                         if (!zrerr()) RaisePropChanged(s->getEventNode());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "pastelayers", "(posn): paste layers at posn",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgSlabWG* s = static_cast<wgSlabWG*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const int posn = a[1];
                         // A position out of range pastes nothing and reports nothing; one past
                         // the last layer pastes at the end.
                         if (zrerr() || posn < 1 || posn > s->nLayers() + 1) return ZRCommandElt();
                         // The layers keep their clipboard order.
                         const ObjClipboard& clip = wgObjClipboard();
                         int at = posn;
                         for (int i = 1; i <= clip.size(); ++i) {
                             ZRObject* o = clip.getObject(i);
                             // The first clipboard object that is not a layer ends the paste;
                             // layers already inserted stay.
                             if (!o || !o->IsKindOf(&wgLayer::cinfo_wgLayer)) break;
                             wgLayer l;
                             // CopyFrom rather than assignment, so that expressions are rebound to
                             // this slab's name space. InsertLayer then makes an empty layer,
                             // which is filled with these values.
                             l.CopyFrom(s->GetNameSpace(), *static_cast<wgLayer*>(o));
                             if (!s->InsertLayer(at)) break;
                             s->layer(at).CopyFrom(s->GetNameSpace(), l);
                             ++at;
                         }
                         if (!zrerr()) RaisePropChanged(s->getEventNode());
                         return ZRCommandElt();
                     });
    zrNodeObject::OnPublish();
}

// Cuts both slabs at each other's interfaces until they have equally many layers of pairwise equal
// thickness, as SetToWeighted needs. On failure, height changes and cuts already made remain.
bool wgMatchslabs(wgSlabWG& a, wgSlabWG& b)
{
    // Both records must start empty, since GetLayerRange takes them as the full history from the
    // uncut numbering.
    if (a.splits.size() || b.splits.size()) {
        CodeError("wgMatchslabs", __FILE__, __LINE__);
        return false;
    }
    const double ha = a.GetHeight(), hb = b.GetHeight();
    const double H = ha > hb ? ha : hb;
    if (std::fabs(ha - H) + std::fabs(hb - H) > 1e-6 * H) lprintf("WARNING: program found slices of unequal height\n");
    if (a.layers.size() == 0 || b.layers.size() == 0) {
        zrerr().set("wgMatchslabs() failed, unequal total depth in .swg files?\n");
        return false;
    }
    // The lower slab's first layer takes up the height difference: heights 4 and 5 add 1 to the
    // former and 0 to the latter. Unequal heights thus only cause a warning.
    a.layers[1].size = a.layers[1].size.GetValue() + (H - ha);
    b.layers[1].size = b.layers[1].size.GetValue() + (H - hb);
    const double t = 1e-14 * H;
    for (int i = 1; i <= a.layers.size() && i <= b.layers.size(); ++i) {
        if (zrerr() == ZRERR_CANCEL) return false;
        const double sa = a.layers[i].size.GetValue(), sb = b.layers[i].size.GetValue();
        // Thicknesses within the tolerance count as equal; otherwise rounding would cut off layers
        // of almost no thickness.
        if (std::fabs(sa - sb) <= t) continue;
        wgSlabWG& thick = sa > sb ? a : b;
        const double m = sa > sb ? sb : sa;
        const double old = thick.layers[i].size.GetValue();
        // With thicknesses 2,3 against 1,4 the first pass cuts 2 into 1,1 and the second cuts 4
        // into 1,3, so both end as 1,1,3. The remainder stays at the next index, where the
        // following pass compares it.
        const wgLayer copy = thick.layers[i];
        thick.layers.insert(i, copy);
        thick.splits.append(i);
        thick.layers[i].size = m;
        thick.layers[i + 1].size = old - m;
    }
    // The loop stops at the end of the shorter list, so leftover layers or a last pair that
    // differs show up only here.
    bool bad = a.layers.size() != b.layers.size();
    for (int i = 1; !bad && i <= a.layers.size(); ++i)
        bad = std::fabs(a.layers[i].size.GetValue() - b.layers[i].size.GetValue()) > t;
    if (bad) {
        zrerr().set("wgMatchslabs() failed, unequal total depth in .swg files?\n");
        return false;
    }
    return true;
}

bool wgReadQuotedName(zrNameSpace* ns, TextBlock& block, ZRString& name, zrParameter<double>& p)
{
    if (block.EOB()) return false;
    const char* raw = block.gets();
    if (!raw) return false;
    const char* s = raw;
    while (wgIsBlank(*s)) ++s;
    std::string n;
    if (*s == '"') {
        // Moves s past the closing quote; a bare name instead ends at the first blank or line end.
        if (!wgUnquoteName(s, n, &s)) return false;
    } else {
        const char* b = s;
        while (*s && !wgIsBlank(*s) && *s != '\n' && *s != '\r') ++s;
        n.assign(b, s);
        // Such a name could not be written back as it was read.
        if (n.find('"') != std::string::npos) return false;
    }
    // Stored before the temperature is read, so name may have changed even when the result is
    // false.
    name = n.c_str();
    // One temperature and nothing after it: "-1000 7" is no temperature,
    // and none at all is no unset one (that is written "\"\"").
    ZRString rest(s);
    return !wgLineEnds(rest.Chars()) && p.Read(ns, rest) && wgLineEnds(rest.Chars());
}

ZRString wgQuoteName(const char* name) { return InsertCtlChars(ZRString(name ? name : "")); }

// Reads the quoted string at the front of s. For "a\"b" 20 with its quotes, out becomes a"b and
// end points at the blank before 20. Without a closing quote the result is false, end is untouched
// and out holds what was collected.
bool wgUnquoteName(const char* s, std::string& out, const char** end)
{
    out.clear();
    if (!s || *s != '"') return false;
    for (const char* p = s + 1; *p; ++p) {
        if (*p == '"') {
            if (end) *end = p + 1;
            return true;
        }
        // Only the escapes for quote, backslash, n, t and r are decoded. Before any other
        // character the backslash is kept as text and the character follows as itself.
        if (*p == '\\' && p[1]) {
            const char c = p[1];
            if (c == '"' || c == '\\') {
                out += c;
                ++p;
                continue;
            }
            if (c == 'n' || c == 't' || c == 'r') {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : '\r';
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return false;
}
