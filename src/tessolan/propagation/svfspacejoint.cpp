/*
 * Models a joint whose two waveguide facets face each other across a gap that may hold filter
 * layers on either side. Parameters come from scripts, text blocks or copies, and the evaluator's
 * check sum covers the values the result depends on. Evaluation prepares the filters for the
 * wavelength, stacks them with the gap medium from left to right and computes the S matrix,
 * leaving the mode-to-plane-wave matrices, left cascades and transform grid as members. Field
 * plots need those members: a first stage turns mode amplitudes into plane-wave vectors and builds
 * the right cascades, after which profiles at one or more z can be made.
 */
#include "tessolan/propagation/svfspacejoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svfstransform.h"
#include "tessolan/propagation/svoverlap.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo SVfspaceJoint::cinfo_SVfspaceJoint("SVfspaceJoint", &SVjoint::cinfo_SVjoint, nullptr,
                                               SVfspaceJoint::CreateObject);

namespace {

using cx = std::complex<double>;

// The version WriteTB stamps on a block. ReadTB chooses the fields to expect by version, so a
// change to the written line needs a new version here and a branch there.
const TBlockSig kSig{"SVfspaceJoint", 3, 1};
const TBlockSig kLayerListSig{"layer_list", 1, 0};
// Written at the end of the data line, where ReadTB asks wgLineEnds whether the line is finished;
// it must remain text that counts as the end of a line.
const char kLine1Comment[] =
    "// h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 rotation2 h_tiltS v_tiltS "
    "length refIndex tffOffset nxscale nyscale nxsize nysize order unused";
// Layers one list may hold: a file or a script cannot make more.
constexpr int kMaxLayers = 100000;

template <class T>
void PublishParm(ZRObject* o, const char* name, zrParameter<T>& p, const char* help)
{
    PublishContainerParameter<T> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

ZRCommandElt NoValue() { return ZRCommandElt(); }

ZRCommandElt IntValue(int v)
{
    ZRCommandElt r;
    r.Init(new int(v), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
    return r;
}

// The command's integer arguments, ascending without duplicates.
bool SortedPositions(ZRCommandArgList& a, std::vector<int>& out)
{
    // Arguments are numbered from 1. Dropping duplicates matters to RemoveLayers, which would
    // otherwise erase a second layer that had moved into the same position: (3,1,3) becomes 1, 3.
    out.clear();
    for (int i = 1; i <= a.nargs() && !zrerr(); ++i) out.push_back(int(a[i]));
    if (zrerr()) return false;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Chomped(const char* l)
{
    std::string s(l ? l : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The gap medium: an explicit isotropic layer of index n and thickness t.
wgLayer GapLayer(double n, double t, double lambda)
{
    wgLayer l;
    for (int i = 1; i <= 3; ++i) {
        l.nr[i] = n;
        l.alphaCM[i] = 0.0;
    }
    l.size = t;
    // Without a positive wavelength the layer is returned unprepared. No material database is
    // needed, since index and loss are given as numbers.
    if (lambda > 0) l.Prepare(lambda, nullptr);
    return l;
}

// Null for an empty mode array as well as for a missing first mode, so callers have one test to
// make.
wgVMProfile* FirstProfile(const Array1d<wgEval*>& modes)
{
    return modes.get_ubd() >= 1 && modes[1] ? modes[1]->profile.Profile() : nullptr;
}


// The clipboard's owner of a copied layer: the top device, which the
// project node owns (the joint itself belongs to no node).
zrNodeObject* ClipOwner(SVfspaceJoint* j)
{
    SVelement* e = j;
    while (e->getParent()) e = e->getParent();
    return e;
}

// Replaces the clipboard with copies of the named layers, in ascending position order. Positions
// outside the list are passed over here, whereas RemoveLayers reports them.
void CopyLayers(SVfspaceJoint* j, List<wgLayer>& list, ZRCommandArgList& a)
{
    std::vector<int> pos;
    if (zrerr() || !SortedPositions(a, pos)) return;
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    for (int p : pos)
        if (p >= 1 && p <= list.size())
            clip.Insert(clip.size() + 1, std::unique_ptr<ZRObject>(new wgLayer(list[p])), ClipOwner(j));
}

// The filter layers a position list may name on each side.
double LayersL(void* joint) { return static_cast<SVfspaceJoint*>(joint)->filtersL.size(); }
// The argument rules hand the joint over as a bare pointer, so these functions may be used only
// for commands published on an SVfspaceJoint.
double LayersR(void* joint) { return static_cast<SVfspaceJoint*>(joint)->filtersR.size(); }
ZRArgRule LeftPositions() { return zrarg::Position(LayersL, "left filter layer").Repeats(); }
ZRArgRule RightPositions() { return zrarg::Position(LayersR, "right filter layer").Repeats(); }

// Delete (or cut) from the largest position down.
void RemoveLayers(SVfspaceJoint* j, List<wgLayer>& list, ZRCommandArgList& a, bool cut)
{
    std::vector<int> pos;
    if (zrerr() || !SortedPositions(a, pos)) return;
    ObjClipboard& clip = wgObjClipboard();
    if (cut) clip.Clear();
    // Going downwards keeps the positions still to come valid: to remove 2 and 4, layer 4 goes
    // first and layer 2 has not moved. A position beyond the list is also met first, before a
    // layer is erased.
    for (auto it = pos.rbegin(); it != pos.rend(); ++it) {
        if (*it < 1 || *it > list.size()) {
            zrerr().set("out of range");
            return;
        }
        // The copy is taken before the erase. Cutting 2 and 4 puts 4 and then 2 on the clipboard;
        // pastelayers inserts each at the same position, which brings 2 back in front of 4.
        if (cut) clip.Insert(clip.size() + 1, std::unique_ptr<ZRObject>(new wgLayer(list[*it])), ClipOwner(j));
        list.erase(*it);
    }
    RaisePropChanged(j->getEventNode());
}

}  // namespace

ZRObject* SVfspaceJoint::CreateObject() { return new SVfspaceJoint; }

SVfspaceJoint::SVfspaceJoint()
    : rotation1(0.0), rotation2(0.0), tffoffset(0.0), tsub(-1000.0), freeSpace(new wgFreeSpaceCalc)
{
    Reset();
}
zrClassInfo* SVfspaceJoint::getClassInfo() const { return &cinfo_SVfspaceJoint; }
SVfspaceJoint::~SVfspaceJoint() = default;

// Gives the parameters their defaults, for a new joint and before a text block is read. ReadTB
// relies on this for values that older versions do not hold, such as rotations, tffoffset and
// order.
void SVfspaceJoint::Reset()
{
    alignment.xoff = 0.0;
    alignment.yoff = 0.0;
    alignment.xalign = 0;
    alignment.yalign = 0;
    fsOptions.refindex = 1.0;
    fsOptions.nxfft = 32;
    fsOptions.nyfft = 32;
    fsOptions.xscale = 2.0;
    fsOptions.yscale = 2.0;
    fsOptions.routinetype = 2;
    fsOptions.length = 1.0;
    fsOptions.h_tilt1 = 0.0;
    fsOptions.v_tilt1 = 0.0;
    fsOptions.h_tilt2 = 0.0;
    fsOptions.v_tilt2 = 0.0;
    fsOptions.h_tiltS = 0.0;
    fsOptions.v_tiltS = 0.0;
    rotation1 = 0.0;
    rotation2 = 0.0;
    tffoffset = 0.0;
    tsub = -1000.0;
    order = 0;
    unused = 0;
    matfile.clear();
    // The evaluator reaches its data only through this pointer, so it has to be set before the
    // evaluator is used.
    evaluator.joint = this;
}

namespace {
constexpr double kMaxGap = 1e4;  // [um]
}  // namespace

void SVfspaceJoint::GetBounds(std::vector<zrBound>& out)
{
    // A transform of fewer points than the 4 intervals every window needs
    // is no request for one (the transform itself is never below 16), one
    // of more than the transform's limit per axis none it can make; the
    // limit on the points in all is checked where it is built, with the
    // other axis.
    out.push_back(zrBoundOf(fsOptions.nxfft, "nxsize", 4, kWgMaxFFT));
    out.push_back(zrBoundOf(fsOptions.nyfft, "nysize", 4, kWgMaxFFT));
    // The box holds the windows (a scale of 1 at least); each window must
    // be sampled 5 times across, which no transform within the limit does
    // in a box more than a fifth of its points times the window wide.
    out.push_back(zrBoundOf(fsOptions.xscale, "xscale", 1, kWgMaxFFT / 5.0));
    out.push_back(zrBoundOf(fsOptions.yscale, "yscale", 1, kWgMaxFFT / 5.0));
    // A negative gap or offset would pass as a shorter one.  Beyond a
    // centimetre the light leaving a guide's window of micrometres spreads
    // over millimetres, more than the largest box the transform holds
    // (a fifth of its points in windows across) keeps apart from its
    // repeats: no gap of a joint is that long.  A gap index below 1 is no
    // passive dielectric.
    out.push_back(zrBoundOf(fsOptions.length, "length", 0, kMaxGap));
    out.push_back(zrBoundOf(tffoffset, "tffoffset", 0, kMaxGap));
    out.push_back(zrBoundOf(fsOptions.refindex, "refIndex", 1, 100));
    out.push_back(zrBoundOf(order, "order", 0, 1));
    // The table refers to the parameters instead of copying them, and each angle may run equally
    // far either way from zero.
    const struct {
        const zrParameter<double>& p;
        const char* name;
        double most;
    } angles[] = {{fsOptions.h_tilt1, "h_tilt1", svMaxTilt}, {fsOptions.v_tilt1, "v_tilt1", svMaxTilt},
                  {fsOptions.h_tilt2, "h_tilt2", svMaxTilt}, {fsOptions.v_tilt2, "v_tilt2", svMaxTilt},
                  {fsOptions.h_tiltS, "h_tiltS", svMaxTilt}, {fsOptions.v_tiltS, "v_tiltS", svMaxTilt},
                  {rotation1, "rotation1", svMaxTurn},     {rotation2, "rotation2", svMaxTurn}};
    for (const auto& a : angles) out.push_back(zrBoundOf(a.p, a.name, -a.most, a.most));
    alignment.GetBounds(out);
}

void SVfspaceJoint::OnPublish()
{
    zrNameSpace* ns = GetNameSpace();
    // The alignment and the filter layers get this joint's name space before they are published,
    // so that expressions set through the published names are resolved in it.
    alignment.SetNameSpace(ns);
    PublishVar("jalign", alignment, "alignment", false, nullptr);
    PublishParm(this, "h_tilt1", fsOptions.h_tilt1, "[deg] horizontal LHS tilt");
    PublishParm(this, "v_tilt1", fsOptions.v_tilt1, "[deg] vertical LHS tilt");
    PublishParm(this, "rotation1", rotation1, "[deg] LHS rotation about z axis");
    PublishParm(this, "h_tilt2", fsOptions.h_tilt2, "[deg] horizontal RHS tilt");
    PublishParm(this, "v_tilt2", fsOptions.v_tilt2, "[deg] vertical RHS tilt");
    PublishParm(this, "rotation2", rotation2, "[deg] RHS rotation about z axis");
    PublishParm(this, "h_tiltS", fsOptions.h_tiltS, "[deg] horizontal space tilt");
    PublishParm(this, "v_tiltS", fsOptions.v_tiltS, "");
    PublishVar("nxsize", fsOptions.nxfft, "X resolution for integration", false);
    PublishVar("nysize", fsOptions.nyfft, "Y resolution for integration", false);
    PublishParm(this, "xscale", fsOptions.xscale, "scale fac for computational box in X dirn");
    PublishParm(this, "yscale", fsOptions.yscale, "scale fac for computational box in Y dirn");
    PublishParm(this, "length", fsOptions.length, "[um] total gap size");
    PublishParm(this, "tffoffset", tffoffset, "[um] distance of left TFF from left facet");
    PublishVar("order", order,
               "S Matrix Order - 0: ignores end reflections, 1: includes end reflections to first order", false);
    PublishParm(this, "tsub", tsub, "[deg C] material temperature");
    PublishParm(this, "refIndex", fsOptions.refindex, "gap refractive index");
    for (List<wgLayer>* l : {&filtersL, &filtersR})
        for (int i = 1; i <= l->size(); ++i) (*l)[i].SetNameSpace(ns);
    {
        PublishContainerList<wgLayer> c(filtersL);
        PublishObj("tfflayersL", c, "list of left tff layers", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerList<wgLayer> c(filtersR);
        PublishObj("tfflayersR", c, "list of right tff layers", false, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
    }
    zrPublishCommand(this, "nlayersL", "number of left TFF layers",
                     [](SVfspaceJoint* j, ZRCommandArgList&) { return IntValue(j->filtersL.size()); });
    zrPublishCommand(this, "nlayersR", "number of right TFF layers",
                     [](SVfspaceJoint* j, ZRCommandArgList&) { return IntValue(j->filtersR.size()); });
    zrPublishCommand(this, "insertlayer", "(side,posn): insert new layer; side=0(lhs)|1(rhs), posn:(1...N)",
                     [](SVfspaceJoint* j, ZRCommandArgList& a) -> ZRCommandElt {
                         const int side = a[1];
                         const int posn = a[2];
                         // Converting an argument reports failure through zrerr(), so both are
                         // converted first and tested once before either is used.
                         if (zrerr()) return NoValue();
                         // InsertLayer itself raises no event; the change is announced here, and
                         // only when a layer really went in.
                         if (j->InsertLayer(side, posn)) RaisePropChanged(j->getEventNode());
                         return NoValue();
                     });
    zrPublishCommand(this, "copylayersL", "", {LeftPositions()}, [](SVfspaceJoint* j, ZRCommandArgList& a) {
        CopyLayers(j, j->filtersL, a);
        return NoValue();
    });
    zrPublishCommand(this, "copylayersR", "(pos1,pos2,...): copy selected rhs layers to clipboard", {RightPositions()},
                     [](SVfspaceJoint* j, ZRCommandArgList& a) {
                         CopyLayers(j, j->filtersR, a);
                         return NoValue();
                     });
    zrPublishCommand(this, "deletelayersL", "(pos1,pos2,...): delete selected lhs layers; posn=(1...N)", {LeftPositions()},
                     [](SVfspaceJoint* j, ZRCommandArgList& a) {
                         RemoveLayers(j, j->filtersL, a, false);
                         return NoValue();
                     });
    zrPublishCommand(this, "deletelayersR", "(pos1,pos2,...): delete selected rhs layers; posn=(1...N)", {RightPositions()},
                     [](SVfspaceJoint* j, ZRCommandArgList& a) {
                         RemoveLayers(j, j->filtersR, a, false);
                         return NoValue();
                     });
    zrPublishCommand(this, "cutlayersL", "(pos1,pos2,...): cut selected lhs layers to clipboard; posn=(1...N)", {LeftPositions()},
                     [](SVfspaceJoint* j, ZRCommandArgList& a) {
                         RemoveLayers(j, j->filtersL, a, true);
                         return NoValue();
                     });
    zrPublishCommand(this, "cutlayersR", "(pos1,pos2,...): cut selected rhs layers to clipboard; posn=(1...N)", {RightPositions()},
                     [](SVfspaceJoint* j, ZRCommandArgList& a) {
                         RemoveLayers(j, j->filtersR, a, true);
                         return NoValue();
                     });
    zrPublishCommand(this, "pastelayers", "(side, posn): paste layers at posn; side: 0=lhs 1=rhs",
                     [](SVfspaceJoint* j, ZRCommandArgList& a) -> ZRCommandElt {
                         const int side = a[1];
                         const int posn = a[2];
                         if (zrerr()) return NoValue();
                         List<wgLayer>& list = j->Filters(side);
                         // One past the end is allowed and appends: a list of 3 layers accepts
                         // positions 1 to 4.
                         if (posn < 1 || posn > list.size() + 1) {
                             zrerr().set("out of range");
                             return NoValue();
                         }
                         const ObjClipboard& clip = wgObjClipboard();
                         zrNodeObject* mine = ClipOwner(j);
                         for (int i = 1; i <= clip.size(); ++i) {
                             ZRObject* o = clip.getObject(i);
                             if (!o || !o->IsKindOf(wgLayer::getStaticClassInfo())) return NoValue();
                             // Layers copied under another top device are refused unless
                             // wgSameOwners accepts them.
                             if (clip.getOwner(i) != mine && !wgSameOwners(clip, i, mine)) {
                                 zrerr().set("operation not allowed\n");
                                 return NoValue();
                             }
                             // Tested for each layer, since the list grows as the loop runs.
                             if (list.size() >= kMaxLayers) {
                                 zrerr().set("a filter list holds at most %d layers\n", kMaxLayers);
                                 return NoValue();
                             }
                             wgLayer l;
                             // The copy is made in this joint's name space, not in that of the
                             // joint it came from.
                             l.CopyFrom(j->GetNameSpace(), *static_cast<wgLayer*>(o));
                             list.insert(posn, l);
                         }
                         RaisePropChanged(j->getEventNode());
                         return NoValue();
                     });
    SVjoint::OnPublish();
}

// Puts a layer of size 1 in front of position posn, or at the end for size + 1. A false result
// means the list is unchanged and an error is set, unless one was already pending.
bool SVfspaceJoint::InsertLayer(int side, int posn)
{
    if (zrerr()) return false;
    List<wgLayer>& list = Filters(side);
    if (posn < 1 || posn > list.size() + 1) {
        zrerr().set("out of range");
        return false;
    }
    if (list.size() >= kMaxLayers) {
        zrerr().set("a filter list holds at most %d layers\n", kMaxLayers);
        return false;
    }
    wgLayer l;
    l.SetNameSpace(GetNameSpace());
    l.size = 1.0;
    list.insert(posn, l);
    return true;
}

// Copies the parameters and filter layers into this joint's name space. Results such as the S
// matrix data, cascades and grid are not copied here; they come from evaluating the copy. The
// source must be an SVfspaceJoint, as the cast does not check it.
void SVfspaceJoint::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVjoint::OnCopy(source, list);
    const SVfspaceJoint& s = static_cast<const SVfspaceJoint&>(source);
    zrNameSpace* ns = GetNameSpace();
    alignment.CopyFrom(ns, s.alignment);
    rotation1.CopyFrom(ns, s.rotation1);
    fsOptions.CopyFrom(ns, s.fsOptions);
    // The routine type and the six tilts are assigned one by one after fsOptions.CopyFrom, so they
    // are carried over whatever that call covers.
    fsOptions.routinetype = s.fsOptions.routinetype;
    for (zrParameter<double> wgFSoptions::*p : {&wgFSoptions::h_tilt1, &wgFSoptions::v_tilt1, &wgFSoptions::h_tilt2,
                                                &wgFSoptions::v_tilt2, &wgFSoptions::h_tiltS, &wgFSoptions::v_tiltS})
        (fsOptions.*p).CopyFrom(ns, s.fsOptions.*p);
    tffoffset.CopyFrom(ns, s.tffoffset);
    order = s.order;
    tsub.CopyFrom(ns, s.tsub);
    for (int side = 0; side < 2; ++side) {
        const List<wgLayer>& from = side == 0 ? s.filtersL : s.filtersR;
        List<wgLayer>& to = Filters(side);
        // Emptied first, so copying onto a joint that has layers replaces them instead of adding
        // to them.
        to.unalloc();
        for (int i = 1; i <= from.size(); ++i) {
            wgLayer l;
            l.CopyFrom(ns, from[i]);
            to.append(l);
        }
    }
    rotation2.CopyFrom(ns, s.rotation2);
    unused = s.unused;
    matfile = s.matfile;
    // The copy's evaluator has to work on the copy, never on the source.
    evaluator.joint = this;
}

// ------------------------------------------------------------------ text

void SVfspaceJoint::WriteLayerList(TextBlock& block, const List<wgLayer>& list)
{
    // One line per layer: size, material, cfseg and flags, in the order ReadLayerLine expects. An
    // empty list still gives a block, which WriteTB uses to keep the place of the left side.
    block.StartWrite(kLayerListSig, "");
    for (int i = 1; i <= list.size(); ++i) {
        const wgLayer& l = list[i];
        ZRString mat;
        l.WriteMaterial(mat);
        std::string text = l.size.Write().Chars();
        text += " ";
        text += mat.Chars();
        block.writeline("%-30s %5d %s", text.c_str(), l.cfseg, l.getFlags().Chars());
    }
    block.EndWrite();
}

// Reads size, material, cfseg and flags. The first character after the size decides the material
// form: a bracket starts a tensor, a letter a material call, and anything else an index and a loss
// for all three axes. For example "0.5 1.45 0 2" gives size 0.5, index 1.45, loss 0 and cfseg 2.
// On false the layer may be partly filled and must be dropped.
bool SVfspaceJoint::ReadLayerLine(const char* raw, wgLayer& l)
{
    const std::string line = Chomped(raw);
    const char* p = line.c_str();
    while (IsBlank(*p)) ++p;
    zrNameSpace* ns = GetNameSpace();
    l.SetNameSpace(ns);
    l.size = 1.0;
    ZRString rest(p);
    if (!l.size.Read(ns, rest)) {
        SyntaxErr("Syntax error on line:\n %s\n", line.c_str());
        return false;
    }
    const std::string after(rest.Chars());
    const char* q = after.c_str();
    while (IsBlank(*q)) ++q;
    int used = 0;
    std::string tail;
    if (*q == '[') {
        // Three groups as written; the two-group form of older files gives
        // the z components the x values.
        if (!wgReadTensorForm(l, ns, q, 3, used) && !wgReadTensorForm(l, ns, q, 2, used)) {
            SyntaxErr("Syntax error on line:\n %s\n", q);
            return false;
        }
        tail = q + used;
    } else if ((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z')) {
        // The length marks where the call ends, so that only the call goes to the material reader
        // and the rest of the line is kept for cfseg and flags. A length of 0 means that no
        // complete call was found.
        const size_t len = wgMaterialCallLength(q);
        if (len == 0) {
            SyntaxErr("Syntax error on line:\n %s\n", line.c_str());
            return false;
        }
        // The reader gives its own syntax message.
        if (l.ReadMaterialCall(ns, std::string(q, len).c_str()) || zrerr()) return false;
        tail = q + len;
    } else {
        ZRString t(q);
        zrParameter<double> n, a;
        if (!n.Read(ns, t) || !a.Read(ns, t)) {
            SyntaxErr("Syntax error on line:\n %s\n", line.c_str());
            return false;
        }
        for (int i = 1; i <= 3; ++i) {
            l.nr[i] = n;
            l.alphaCM[i] = a;
        }
        tail = t.Chars();
    }
    const char* c = tail.c_str();
    while (IsBlank(*c)) ++c;
    char* end = nullptr;
    const long v = std::strtol(c, &end, 10);
    // The integer must be followed by a blank or the end of the line, so "2.5" is refused instead
    // of being read as 2 with flags ".5". The range test also catches values too large for strtol,
    // and makes the conversion to int exact.
    if (end == c || (*end && !IsBlank(*end)) || v < -1000000 || v > 1000000) {
        SyntaxErr("Syntax error on line:\n %s\n", line.c_str());
        return false;
    }
    l.cfseg = int(v);
    l.setFlags(end);
    return true;
}

// Replaces the list. Reading stops at the first line that does not parse; the layers before it
// stay in the list, and the block is closed on every path after a successful StartRead.
void SVfspaceJoint::ReadLayerList(TextBlock& block, List<wgLayer>& list)
{
    list.unalloc();
    if (!block.StartRead(TBlockSig{kLayerListSig.type, -1, -1}, false)) return;
    // StartRead was given -1 for both version numbers, so the version is judged here, where an
    // unsupported one can get its own message.
    if (!block.IsVersion(1, 0, 0)) {
        SyntaxErrVersion(block);
        block.EndRead();
        return;
    }
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) break;
        const char* raw = block.gets();
        if (!raw || !*raw) break;
        const std::string line = Chomped(raw);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (list.size() >= kMaxLayers) {
            SyntaxErr("a filter list holds at most %d layers\n", kMaxLayers);
            break;
        }
        wgLayer l;
        if (!ReadLayerLine(line.c_str(), l)) break;
        list.append(l);
    }
    block.EndRead();
}

bool SVfspaceJoint::WriteTB(TextBlock& block, zrProjectNode*)
{
    block.StartWrite(kSig, block.getName());
    const wgFSoptions& o = fsOptions;
    // The field order is the one ReadTB reads, 21 values in all. The character pointers come from
    // temporaries that last only until the end of this statement, so they must not be taken out
    // into variables.
    block.writeline(" %s %s %d %d  %s %s %s  %s %s %s  %s %s  %s %s %s  %s %s  %d %d %d %d   %s",
                    alignment.xoff.Write().Chars(), alignment.yoff.Write().Chars(), alignment.xalign, alignment.yalign,
                    o.h_tilt1.Write().Chars(), o.v_tilt1.Write().Chars(), rotation1.Write().Chars(),
                    o.h_tilt2.Write().Chars(), o.v_tilt2.Write().Chars(), rotation2.Write().Chars(),
                    o.h_tiltS.Write().Chars(), o.v_tiltS.Write().Chars(), o.length.Write().Chars(),
                    o.refindex.Write().Chars(), tffoffset.Write().Chars(), o.xscale.Write().Chars(),
                    o.yscale.Write().Chars(), int(o.nxfft), int(o.nyfft), order, unused, kLine1Comment);
    block.writeline("%s %s ", wgQuote(matfile.c_str()).c_str(), tsub.Write().Chars());
    // The reader assigns list blocks by order, the first to the left side. With filters only on
    // the right, an empty left block is therefore still written; without it the right layers would
    // be read as left ones.
    if (filtersL.size() > 0 || filtersR.size() > 0) {
        TextBlock l;
        WriteLayerList(l, filtersL);
        block.Append(l);
    }
    if (filtersR.size() > 0) {
        TextBlock r;
        WriteLayerList(r, filtersR);
        block.Append(r);
    }
    block.EndWrite();
    return !zrerr();
}

// Reads the parameter line, then for version 3 the material file line and the filter lists.
// Defaults are set first, so absent values are defined. An unsupported version ends the read with
// an error before a value is taken.
bool SVfspaceJoint::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{kSig.type, -1, -1}, false)) return false;
    Reset();
    const int version = block.IsVersion(3, 1, 1) ? 31 : block.IsVersion(3, 0, 0) ? 30
                        : block.IsVersion(2, 0, 0) ? 20 : block.IsVersion(1, 0, 0) ? 10 : 0;
    if (version == 0) {
        // Reading on would leave a default joint that a save writes over the
        // newer one.
        SyntaxErrVersion(block);
        zrerr().set("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                    block.getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    wgFSoptions& o = fsOptions;
    // A block without a data line gives an empty string here, which then fails at the first field
    // and is reported as a syntax error.
    const std::string line = Chomped(block.EOB() ? nullptr : block.gets());
    ZRString text(line.c_str());
    // Each field there (an absent one would read as an unset one) and, at
    // the end, none after the last.
    auto dbl = [&](zrParameter<double>& p) { return !wgLineEnds(text.Chars()) && p.Read(ns, text); };
    auto num = [&](int& v) { return !wgLineEnds(text.Chars()) && zrParameter<int>::Read(v, text); };
    int nx = o.nxfft, ny = o.nyfft;
    // The chain stops at the first field that fails, so later ones keep their defaults. Version
    // 1.0 has 16 fields; 2.0 adds the two rotations for 18; 3.0 adds tffoffset and order for 20,
    // with an optional spare; 3.1 always has the spare, so 21.
    bool ok = dbl(alignment.xoff) && dbl(alignment.yoff) && num(alignment.xalign) && num(alignment.yalign) &&
              dbl(o.h_tilt1) && dbl(o.v_tilt1);
    if (ok && version >= 20) ok = dbl(rotation1);
    ok = ok && dbl(o.h_tilt2) && dbl(o.v_tilt2);
    if (ok && version >= 20) ok = dbl(rotation2);
    ok = ok && dbl(o.h_tiltS) && dbl(o.v_tiltS) && dbl(o.length) && dbl(o.refindex);
    if (ok && version >= 30) ok = dbl(tffoffset);
    ok = ok && dbl(o.xscale) && dbl(o.yscale) && num(nx) && num(ny);
    if (ok && version >= 30) ok = num(order);
    // The field written after the order is read as every field is, though
    // its value is not used: what else stands there is no such line.  The
    // first files of the order's version end after the order.
    int spare = 0;
    if (ok && (version >= 31 || (version == 30 && !wgLineEnds(text.Chars())))) ok = num(spare);
    ok = ok && wgLineEnds(text.Chars());
    // The sizes are read through plain ints that start from the defaults, so a line that breaks
    // off earlier leaves both at 32.
    o.nxfft = nx;
    o.nyfft = ny;
    // A code outside 0..2 is left as read: the device's read refuses it
    // with the range a command setting it meets, where clamping would
    // change the joint without a word.
    if (!ok) {
        SyntaxErr("syntax error in SVfspaceJoint data:\n%s\n", line.c_str());
        if (version >= 30)
            SyntaxErr("format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 "
                      "rotation2 h_tiltS v_tiltS length refIndex tffOffset nxscale nyscale nxsize nysize order");
        else if (version == 20)
            SyntaxErr("format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 rotation1 h_tilt2 v_tilt2 "
                      "rotation2 length refIndex nxscale nyscale nxsize nysizen");
        else
            SyntaxErr("format required: h_off v_off h_alignment v_alignment h_tilt1 v_tilt1 h_tilt2 v_tilt2 length "
                      "refIndex nxscale nyscale nxsize nysizen");
    }
    if (version == 10) {
        rotation1 = 0.0;
        rotation2 = 0.0;
    }
    if (version >= 30 && !block.EOB()) {
        const std::string l2 = Chomped(block.gets());
        const char* p = l2.c_str();
        while (IsBlank(*p)) ++p;
        const char* rest = p;
        if (*p == '"') {
            // Written with its quotes and backslashes escaped; any other
            // backslash (a path of an older file) stays as it is.
            matfile.clear();
            const char* q = p + 1;
            for (; *q && *q != '"'; ++q) {
                if (*q == '\\' && (q[1] == '"' || q[1] == '\\')) ++q;
                matfile += *q;
            }
            rest = *q ? q + 1 : q;
        } else {
            const char* e = p;
            while (*e && !IsBlank(*e)) ++e;
            matfile.assign(p, e);
            rest = e;
        }
        // The temperature follows the name, and nothing after it.
        ZRString t(rest);
        if (wgLineEnds(rest) || !tsub.Read(ns, t) || !wgLineEnds(t.Chars()))
            SyntaxErr("syntax error in SVfspaceJoint data:\n%s\n", l2.c_str());
    }
    // Version 3.0 keeps a single list between BEGINLIST and ENDLIST, and its layers go to the left
    // side.
    if (version == 30 && !block.EOB()) {
        const unsigned at = block.getPosn();
        const std::string next = Chomped(block.gets());
        if (next == "BEGINLIST") {
            filtersL.unalloc();
            while (!block.EOB()) {
                if (zrerr() == ZRERR_CANCEL) break;
                const std::string l = Chomped(block.gets());
                if (l.compare(0, 7, "ENDLIST") == 0) break;
                if (l.find_first_not_of(" \t") == std::string::npos) continue;
                if (filtersL.size() >= kMaxLayers) {
                    SyntaxErr("a filter list holds at most %d layers\n", kMaxLayers);
                    break;
                }
                wgLayer layer;
                if (!ReadLayerLine(l.c_str(), layer)) break;
                filtersL.append(layer);
            }
        } else {
            // The line was not the start of a list, so the block goes back to where it stood
            // before the line was taken.
            block.setPosn(at);
        }
    }
    if (version == 31) {
        List<wgLayer>* lists[2] = {&filtersL, &filtersR};
        for (List<wgLayer>* list : lists) {
            if (block.EOB()) break;
            const unsigned at = block.getPosn();
            TextBlock b;
            // A block of another type is given back to the reader and ends the search, so the
            // lists must directly follow the two data lines.
            if (!b.LoadBlock(block) || !b.IsType(kLayerListSig.type)) {
                block.setPosn(at);
                break;
            }
            ReadLayerList(b, *list);
        }
    }
    block.EndRead();
    return !zrerr();
}

// ------------------------------------------------------------------ geometry and evaluation

void SVfspaceJoint::relink(zrProjectNode*)
{
    // A pending error other than 503 or 507 is printed and cleared, so that it does not stop later
    // calls that test zrerr(); those two codes stay set.
    const int code = zrerr();
    if (code && code != 503 && code != 507) {
        wlprintf("%s", zrerr().chars(true));
        zrerr().reset();
    }
}

// Gives the shift and tilt of the axis at z. Inside the gap all four are zero, in the frame of the
// left guide; the change takes effect at z equal to the length, so for a gap of length 0 it
// already applies at z = 0.
void SVfspaceJoint::GetOffsets(double& x, double& y, double& hTilt, double& vTilt, double z)
{
    if (z < fsOptions.length.GetValue()) {
        x = y = hTilt = vTilt = 0;
        return;
    }
    if (left && right) {
        double wL = 0, hL = 0, wR = 0, hR = 0;
        left->getRhsSize(wL, hL);
        right->getLhsSize(wR, hR);
        alignment.CalcOffsets(x, y, RectT<double>(0, hL, wL, 0), RectT<double>(0, hR, wR, 0), 1);
    } else {
        // Without both neighbours the window sizes are unknown and edge alignment cannot be worked
        // out, so the plain offsets are used.
        x = alignment.xoff.GetValue();
        y = alignment.yoff.GetValue();
    }
    // The right guide's tilt relative to the left: 2 degrees on the left and 5 on the right give
    // 3.
    hTilt = fsOptions.h_tilt2.GetValue() - fsOptions.h_tilt1.GetValue();
    vTilt = fsOptions.v_tilt2.GetValue() - fsOptions.v_tilt1.GetValue();
}

double SVfspaceJoint::GetLength() { return fsOptions.length.GetValue(); }

// Sets this joint between two others of its own type; a type mismatch sets an error before the
// casts are relied on. Horizontal tilts follow the x weight, vertical tilts the y weight, and
// rotations, lengths, index and temperature the default weight.
void SVfspaceJoint::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    const SVfspaceJoint& A = *static_cast<SVfspaceJoint*>(a);
    const SVfspaceJoint& B = *static_cast<SVfspaceJoint*>(b);
    alignment.SetToWeighted(A.alignment, B.alignment, w);
    if (zrerr()) return;
    wgFSoptions& o = fsOptions;
    o.h_tilt1 = wgInterpolateParameter(A.fsOptions.h_tilt1, B.fsOptions.h_tilt1, w.xWeight);
    o.h_tilt2 = wgInterpolateParameter(A.fsOptions.h_tilt2, B.fsOptions.h_tilt2, w.xWeight);
    o.h_tiltS = wgInterpolateParameter(A.fsOptions.h_tiltS, B.fsOptions.h_tiltS, w.xWeight);
    o.v_tilt1 = wgInterpolateParameter(A.fsOptions.v_tilt1, B.fsOptions.v_tilt1, w.yWeight);
    o.v_tilt2 = wgInterpolateParameter(A.fsOptions.v_tilt2, B.fsOptions.v_tilt2, w.yWeight);
    o.v_tiltS = wgInterpolateParameter(A.fsOptions.v_tiltS, B.fsOptions.v_tiltS, w.yWeight);
    const double d = w.defaultWeight;
    rotation1 = wgInterpolateParameter(A.rotation1, B.rotation1, d);
    rotation2 = wgInterpolateParameter(A.rotation2, B.rotation2, d);
    o.length = wgInterpolateParameter(A.fsOptions.length, B.fsOptions.length, d);
    o.refindex = wgInterpolateParameter(A.fsOptions.refindex, B.fsOptions.refindex, d);
    tffoffset = wgInterpolateParameter(A.tffoffset, B.tffoffset, d);
    tsub = wgInterpolateParameter(A.tsub, B.tsub, d);
}

Updatable* SVfspaceJoint::GetEvaluator() { return &evaluator; }

// Brings both filter lists to the wavelength lam, and stops at the first layer that fails. It has
// to run before BuildGapLayers, which copies the layers as they are at that moment.
void SVfspaceJoint::PrepareFilters(double lam)
{
    Materbase* db = GetMaterbase();
    for (List<wgLayer>* list : {&filtersL, &filtersR})
        for (int i = 1; i <= list->size(); ++i) {
            (*list)[i].Prepare(lam, db);
            if (zrerr()) return;
        }
}

// Builds the layers in the order light from the left meets them. For length 10, offset 1, left
// layers 0.5 and 0.5 and a right layer 2, the medium between them gets 6 and the stack is 1, 0.5,
// 0.5, 6, 2. The stack always ends with at least one layer, which BuildXYprofile needs.
void SVfspaceJoint::BuildGapLayers(double lam)
{
    gapStack.unalloc();
    const double n = fsOptions.refindex.GetValue(), L = fsOptions.length.GetValue();
    const double off = tffoffset.GetValue();
    if (filtersL.size() > 0 && off > 0) gapStack.append(GapLayer(n, off, lam));
    double sumL = 0, sumR = 0;
    for (int i = 1; i <= filtersL.size(); ++i) {
        gapStack.append(filtersL[i]);
        sumL += filtersL[i].size.GetValue();
    }
    // Remembers where the left part ends: the medium's thickness is known only after the right
    // layers are summed, and it is then inserted at this place.
    const int before = gapStack.size();
    // Right layers are counted from the right facet inwards, so they join the left-to-right stack
    // in reverse.
    for (int i = filtersR.size(); i >= 1; --i) {
        gapStack.append(filtersR[i]);
        sumR += filtersR[i].size.GetValue();
    }
    double t = L - off - sumL - sumR;
    // An empty stack gets a medium layer even for a negative rest, with thickness 0, so that there
    // is a layer to work with.
    if (t >= 0 || gapStack.size() == 0) {
        if (t < 0) t = 0;
        gapStack.insert(before + 1, GapLayer(n, t, lam));
        return;
    }
    // The layers are longer than the gap: the excess goes from the right.
    double e = -t;
    // For length 3 with one left and one right layer of 2, the excess is 1 and the right layer is
    // cut to 1. A layer thinner than the excess is removed whole, and the remainder is taken from
    // the one before it.
    while (gapStack.size() > 1) {
        wgLayer& last = gapStack[gapStack.size()];
        const double d = last.size.GetValue();
        if (e <= d) {
            last.size = d - e;
            break;
        }
        e -= d;
        gapStack.erase(gapStack.size());
    }
}

// Checks the evaluated numbers, which may come from expressions, before a stack is built from
// them. Written as !(v >= 0), the test also refuses NaN, which a plain v < 0 would let through;
// isfinite refuses infinity.
bool SVfspaceJoint::CheckGap()
{
    // A negative gap or layer would pass as a shorter one (or make the
    // evanescent waves grow without bound).
    auto bad = [](double v) { return !(v >= 0) || !std::isfinite(v); };
    const double L = fsOptions.length.GetValue(), off = tffoffset.GetValue();
    if (bad(L)) {
        zrerr().set("free-space joint: length %.17g is not a finite number >= 0\n", L);
        return false;
    }
    if (bad(off)) {
        zrerr().set("free-space joint: tffoffset %.17g is not a finite number >= 0\n", off);
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        const List<wgLayer>& list = side == 0 ? filtersL : filtersR;
        for (int i = 1; i <= list.size(); ++i) {
            const double d = list[i].size.GetValue();
            if (bad(d)) {
                zrerr().set("free-space joint: %s filter layer %d: size %.17g is not a finite number >= 0\n",
                            side == 0 ? "left" : "right", i, d);
                return false;
            }
        }
    }
    return true;
}

// Checks its input, prepares the gap and then takes one of two ways: facets in contact go to the
// direct overlap, a real gap goes through plane waves. Only the second fills U, V, leftCascades
// and grid, which the field methods need.
void SVfspaceJoint::EvaluateJoint(wgTRmatrix& S, wgEVlistImpl* leftList, wgEVlistImpl* rightList,
                                  RTregionList* leftRegions, RTregionList* rightRegions)
{
    if ((leftRegions && leftRegions->count() > 0) || (rightRegions && rightRegions->count() > 0)) {
        zrerr().set("cannot use reflective layers with this joint method!");
        return;
    }
    if (zrerr()) return;
    Array1d<wgEval*> L, R;
    // Bounds 1 to 0 make an empty array, so a missing mode list fails the count test below instead
    // of leaving the bounds undefined.
    L.alloc(1, 0);
    R.alloc(1, 0);
    if (leftList) leftList->getActiveEVs(L);
    if (rightList) rightList->getActiveEVs(R);
    if (zrerr()) return;
    // The counts before anything of a first mode is read.
    if (L.get_ubd() < 1 || R.get_ubd() < 1) {
        zrerr().set("free-space joint needs modes on both sides\n");
        return;
    }
    wgVMProfile* PL = FirstProfile(L);
    wgVMProfile* PR = FirstProfile(R);
    if (!PL || !PR) {
        CodeError("EvalTRSpaceJoin", "svutils", __LINE__);
        return;
    }
    double x = 0, y = 0;
    alignment.CalcOffsets(x, y, RectT<double>(0, PL->guideHeight, PL->guideWidth, 0),
                          RectT<double>(0, PR->guideHeight, PR->guideWidth, 0), 1);
    // Both lists exist at this point: a null one would have left its mode array empty and ended
    // the call at the count test.
    WGuide* gl = leftList->GetWGuide();
    WGuide* gr = rightList->GetWGuide();
    if (!gl || !gr || !gl->IsIsotropic() || !gr->IsIsotropic()) {
        zrerr().set("this joint overlap method not implemented yet for anistropic waveguides\n");
        return;
    }
    // The effective index of each side's first mode, the propagation constant divided by that of
    // free space. They are kept as members because the field stage tests both for zero and uses nR
    // for the right cascades.
    nL = L[1]->beta().real() / L[1]->ko();
    nR = R[1]->beta().real() / R[1]->ko();
    if (zrerr()) return;
    // The layers at the wavelength of the light that crosses them, whether
    // or not a wavelength was announced since the joint was made or read.
    const double lam = PL->lambda;
    // The order matters: sizes are checked first, then the filters are prepared, and only then are
    // they copied into the stack.
    if (!CheckGap()) return;
    PrepareFilters(lam);
    if (zrerr()) return;
    BuildGapLayers(lam);
    if (zrerr()) return;
    // Every layer the light crosses must have a usable index.
    for (int i = 1; i <= gapStack.size(); ++i) {
        // Written so that NaN fails as well. It covers the filter layers too, whose indices may
        // come from a material rather than from a bounded parameter.
        const double n = StackLayerIndex(gapStack[i]);
        if (!(n > 0) || !std::isfinite(n)) {
            zrerr().set("free-space joint: gap layer %d: index %.17g is not a finite number > 0\n", i, n);
            return;
        }
    }
    const wgFSoptions& o = fsOptions;
    // Facets in contact: no gap for plane waves to cross, the guides simply
    // meet, whatever the transform grid.
    double gap = 0;
    for (int i = 1; i <= gapStack.size(); ++i) gap += gapStack[i].size.GetValue();
    if (gap == 0) {
        // Emptied so that matrices from an earlier evaluation with a gap cannot be taken for this
        // one; BuildXYprofileStage1 refuses to work when they have no rows.
        U.alloc(0, 0);
        V.alloc(0, 0);
        EvalJointTR(S, 0, alignment, o.h_tilt1.GetValue(), o.h_tilt2.GetValue(), o.v_tilt1.GetValue(),
                    o.v_tilt2.GetValue(), rotation1.GetValue(), rotation2.GetValue(), leftList, rightList, nullptr,
                    nullptr, gl, gr);
        return;
    }
    // Besides S this sets U and V, which map each side's modes to plane waves, and the left
    // cascades and grid. They belong together with the stack just built.
    EvalTRSpaceJoin(S, x, y, o.h_tilt1.GetValue(), o.h_tilt2.GetValue(), o.v_tilt1.GetValue(), o.v_tilt2.GetValue(),
                    rotation1.GetValue(), rotation2.GetValue(), L, R, o.xscale.GetValue(), o.yscale.GetValue(),
                    o.nxfft, o.nyfft, o.routinetype, nL, nR, gapStack, order, U, V, leftCascades, grid);
}

// Only the wavelength message with data is handled here, and it does not go on to the base class.
// The value is also remembered, as getXYfield falls back on it when the left section has no solver
// parameters.
void SVfspaceJoint::OnMessage(ZRMessage& message)
{
    if (message.kind == SVMSG_LAMBDA && message.data) {
        const double lam = *static_cast<double*>(message.data);
        PrepareFilters(lam);
        lambda = lam;
        return;
    }
    SVjoint::OnMessage(message);
}

// ------------------------------------------------------------------ evaluator

SVfspaceJointEvaluator::~SVfspaceJointEvaluator() = default;

// Contributes only to a check sum pass. What EvaluateJoint reads has to be represented here, or a
// change to it would leave an old S matrix in use; a new parameter that affects the result
// therefore needs its own line.
void SVfspaceJointEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    if (!c) return;
    SVfspaceJoint& j = *joint;
    if (SVsection* l = j.getLeft()) {
        // The neighbours' mode profiles are children, so the modes facing the gap are brought up
        // to date ahead of the joint. The left section is asked for its right-hand side and the
        // right section for its left-hand side.
        if (wgEVlistImpl* list = l->getRhsEVlist()) event.DeclareChild(&list->profiles);
        if (zrerr()) return;
        // Reflective regions count although EvaluateJoint refuses them, so adding or removing one
        // leads to a new evaluation and with it the right outcome.
        if (RTregionList* g = l->getRhsRTregList())
            for (int i = 1; i <= g->count(); ++i) c->Append((*g)[i].GetCheckSum());
    }
    if (SVsection* r = j.getRight()) {
        if (wgEVlistImpl* list = r->getLhsEVlist()) event.DeclareChild(&list->profiles);
        if (zrerr()) return;
        if (RTregionList* g = r->getLhsRTregList())
            for (int i = 1; i <= g->count(); ++i) c->Append((*g)[i].GetCheckSum());
    }
    const wgFSoptions& o = j.fsOptions;
    c->Append(j.alignment.GetCheckSum());
    c->Append(o.length.GetValue());
    c->Append(o.refindex.GetValue());
    c->Append(j.tffoffset.GetValue());
    c->Append(j.order);
    c->Append(j.tsub.GetValue());
    c->Append(int(o.nxfft));
    c->Append(int(o.nyfft));
    c->Append(o.xscale.GetValue());
    c->Append(o.yscale.GetValue());
    c->Append(o.h_tilt1.GetValue());
    c->Append(o.v_tilt1.GetValue());
    c->Append(j.rotation1.GetValue());
    c->Append(o.h_tilt2.GetValue());
    c->Append(o.v_tilt2.GetValue());
    c->Append(j.rotation2.GetValue());
    c->Append(o.h_tiltS.GetValue());
    c->Append(o.v_tiltS.GetValue());
    for (const List<wgLayer>* list : {&j.filtersL, &j.filtersR})
        for (int i = 1; i <= list->size(); ++i) {
            c->Append((*list)[i].GetCheckSum(0));
            // The thickness is appended on its own, beside the layer's check sum.
            c->Append((*list)[i].size.GetValue());
        }
}

void SVfspaceJointEvaluator::OnEvaluate()
{
    if (zrerr()) return;
    joint->Evaluate();
}

// ------------------------------------------------------------------ fields in the gap

namespace {
// Radians per degree, since the tilts are held in degrees and std::cos takes radians.
constexpr double kDegree = 0.017453292519943295;
}

// First stage of a field: turns the mode amplitudes entering from both sides into plane-wave
// vectors aL and aR, and builds the right cascades. It does not depend on z, so one call serves
// many calls of BuildXYprofile. EvaluateJoint must have run with a gap above zero, or U and V are
// empty and a code error results.
void SVfspaceJoint::BuildXYprofileStage1(const Vector<cx>& cL, const Vector<cx>& cR)
{
    if (zrerr()) return;
    if (nL == 0 || nR == 0 || !left || !right || U.get_rows() == 0 || V.get_rows() == 0) {
        CodeError("SVfspaceJoint::BuildXYprofileStage1", "svdevice", __LINE__);
        return;
    }
    // Each row of U or V belongs to one mode, so the amplitude vectors must have the mode counts
    // of the last evaluation.
    if (cL.size() != U.get_rows() || cR.size() != V.get_rows()) {
        CodeError("SVfspaceJoint::BuildXYprofileStage1", "svdevice", __LINE__);
        return;
    }
    const int P = U.get_cols();
    aL.alloc(P);
    aR.alloc(P);
    // Adds each mode's plane waves weighted by its amplitude: with amplitudes (1, 0) the result is
    // just the first row of U. The loops add to aL and aR, so both have to start at zero. The row
    // pointer counts from 0 and the vectors from 1, hence p + 1.
    for (int k = 1; k <= U.get_rows(); ++k) {
        const cx c = cL[k];
        const cx* row = &U(k, 1);
        if (c != cx(0))
            for (int p = 0; p < P; ++p) aL[p + 1] += c * row[p];
    }
    for (int k = 1; k <= V.get_rows(); ++k) {
        const cx c = cR[k];
        const cx* row = &V(k, 1);
        if (c != cx(0))
            for (int p = 0; p < P; ++p) aR[p + 1] += c * row[p];
    }
    const wgSolverParms* svp = left->getRhsSVP();
    const double lam = svp ? svp->lambda.GetValue() : 0;
    // The stack is built again for the left section's wavelength before the cascades run over it,
    // so that the two agree layer by layer.
    PrepareFilters(lam);
    if (zrerr()) return;
    BuildGapLayers(lam);
    CascadeLayersFromRight(grid, nR, fsOptions.routinetype, lam, gapStack, rightCascades);
}

// Second stage: the field at one z. It finds the layer holding z, combines the cascades on its two
// sides with aL and aR into forward and backward waves there, transforms the chosen waves to a
// profile and resamples it on the output window. The result lies in coordinates centred on the
// left guide's window.
void SVfspaceJoint::BuildXYprofile(wgVMProfile& out, int kind, double z, bool cut, int direction, double cutOffset)
{
    if (zrerr()) return;
    if (!left || !right) {
        zrerr().set("joint link missing");
        return;
    }
    const wgSolverParms* svp = left->getRhsSVP();
    wgZidodParms* mlp = left->getRhsMLP();
    if (zrerr()) return;
    const double lam = svp ? svp->lambda.GetValue() : 0;
    PrepareFilters(lam);
    if (zrerr()) return;
    BuildGapLayers(lam);
    const int L = gapStack.size();
    // The cascades must belong to this stack and the vectors to this grid.
    const int P = PlaneWaveCount(grid, fsOptions.routinetype);
    // For 3 layers the left cascades run from 0 to 2 and the right ones from 1 to 3: layer v uses
    // the left one at v - 1 and the right one at v. Other bounds mean that the stack or the grid
    // changed after the first stage.
    if (leftCascades.get_lbd() != 0 || leftCascades.get_ubd() != L - 1 || rightCascades.get_lbd() != 1 ||
        rightCascades.get_ubd() != L || aL.size() != P || aR.size() != P) {
        CodeError("SVfspaceJoint::BuildXYprofile", "svdevice", __LINE__);
        return;
    }
    int v = L;
    double lo = 0, hi = 0;
    // A layer holds its lower face but not its upper one. With thicknesses 1, 0.5 and 6, z = 1
    // falls in layer 2 at local position 0, and z = 7.5, the far end, matches none and stays with
    // layer 3.
    for (int i = 1; i <= L; ++i) {
        lo = hi;
        hi = lo + gapStack[i].size.GetValue();
        if (lo <= z && z < hi) {
            v = i;
            break;
        }
        if (i == L) v = L;
    }
    if (v == L) {
        hi = 0;
        for (int i = 1; i <= L; ++i) hi += gapStack[i].size.GetValue();
        lo = hi - gapStack[L].size.GetValue();
    }
    const double nv = StackLayerIndex(gapStack[v]);
    Vector<cx> fwd(P), bwd(P);
    LayerFieldAmplitudes(fwd, bwd, grid, nv, fsOptions.routinetype, hi - lo, z - lo, lam, leftCascades[v - 1],
                         rightCascades[v], aL, aR);
    // The backward vectors hold the physical fields of the backward waves
    // (their H of the opposite sign), so the total field is the sum.
    const double a = kind == 2 ? 0 : 1, b = kind == 1 ? 0 : 1;
    Vector<cx> value(P);
    for (int p = 1; p <= P; ++p) value[p] = a * fwd[p] + b * bwd[p];
    wgVMProfile field;
    PlaneWaveField(field, value, grid, fsOptions.routinetype, nv, 2 * 3.141592653589793 / lam * fsOptions.refindex.GetValue());
    if (zrerr()) return;
    // The output window: both guides' windows, centred on the left one.
    double wL = 0, hL = 0, wR = 0, hR = 0;
    left->getRhsSize(wL, hL);
    right->getLhsSize(wR, hR);
    // The right window placed by its centre, as the transform places it.
    double x = 0, y = 0;
    alignment.CalcOffsets(x, y, RectT<double>(0, hL, wL, 0), RectT<double>(0, hR, wR, 0), 1);
    const double hxL = wL * 0.5 / std::cos(fsOptions.v_tilt1.GetValue() * kDegree);
    const double hyL = hL * 0.5 / std::cos(fsOptions.h_tilt1.GetValue() * kDegree);
    const double hxR = wR * 0.5 / std::cos(fsOptions.v_tilt2.GetValue() * kDegree);
    const double hyR = hR * 0.5 / std::cos(fsOptions.h_tilt2.GetValue() * kDegree);
    wgProfileGrid g;
    // The smallest box around both windows. With half widths 5 on the left and 3 on the right and
    // an offset of 3, x runs from -5 to 6.
    g.xmin = std::min(-hxL, x - hxR);
    g.xmax = std::max(hxL, x + hxR);
    g.ymin = std::min(-hyL, y - hyR);
    g.ymax = std::max(hyL, y + hyR);
    g.nx = mlp ? mlp->nx.GetValue() : 0;
    g.ny = mlp ? mlp->ny.GetValue() : 0;
    // Without parameters both counts are 0 and are refused here. The test comes before a cut
    // reduces one count to 1, so a bad value is reported even in the direction the cut does not
    // use.
    if (g.nx < 1 || g.ny < 1 || g.nx > kWgProfileMaxSegments || g.ny > kWgProfileMaxSegments) {
        zrerr().set("bad nx,ny values\n");
        return;
    }
    if (cut) {
        // Direction 1 keeps the x axis and takes the line at y = cutOffset; otherwise the line
        // runs along y at x = cutOffset. Resampling one line is enough for a plot along z.
        if (direction == 1) {
            g.ny = 1;
            g.ymin = g.ymax = cutOffset;
        } else {
            g.nx = 1;
            g.xmin = g.xmax = cutOffset;
        }
    }
    // Resampled in the frame of the transform grid (origin at the left
    // window's lower-left corner), then shifted back.
    wgProfileGrid shifted = g;
    shifted.xmin += hxL;
    shifted.xmax += hxL;
    shifted.ymin += hyL;
    shifted.ymax += hyL;
    // The output grid tells ResampleFrom where to take values, so it has to be in the transform's
    // frame during the call. The subtraction afterwards moves only the coordinates, not the
    // values.
    out.grid = shifted;
    out.ResampleFrom(field, 0);
    if (zrerr()) return;
    out.grid.xmin -= hxL;
    out.grid.xmax -= hxL;
    out.grid.ymin -= hyL;
    out.grid.ymax -= hyL;
}

// What one field of the gap holds at once, named for the message when the
// memory runs out: the incoming plane-wave vectors, both cascades' four
// diagonals per layer, the amplitudes and their transform (16 bytes a
// plane wave each), and the profile on the transform grid (seven complex
// components of floats a point).
namespace {

struct GapFieldNeed {
    char text[96];
    double bytes;
    GapFieldNeed(const FSgrid& grid, int routinetype, int layers)
    {
        // Converted to double before multiplying, so large grids do not overflow an int. A grid of
        // 32 by 32 intervals has 33 by 33 = 1089 points and needs 60984 bytes for its profile;
        // each plane wave adds 480 bytes when there are 3 layers.
        const double points = double(grid.nx + 1) * double(grid.ny + 1);
        const double waves = double(PlaneWaveCount(grid, routinetype));
        bytes = waves * 16.0 * (2 + 8.0 * std::max(layers, 1) + 4) + points * 56.0;
        std::snprintf(text, sizeof text, "the free-space field of %d \u00d7 %d points", grid.nx + 1, grid.ny + 1);
    }
};

}  // namespace

// Runs both stages for a single z and hands out the profile with its origin moved to the
// lower-left corner. On an error guide stays null, so a caller never gets the guide of an earlier
// call.
void SVfspaceJoint::getXYfield(wgVMProfile& out, Vector<cx>& fwd, Vector<cx>& bwd, zrRefPtr<WGuide>& guide,
                               const Vector<cx>& Clf, const Vector<cx>& Crb, int type, double z)
{
    guide = zrRefPtr<WGuide>();
    if (zrerr()) return;
    // Declared before need, so the text it holds outlives the object that was given it.
    const GapFieldNeed n(grid, fsOptions.routinetype, gapStack.size());
    const zrMemoryNeed need(n.text, n.bytes);
    // A free-space joint gives no modal amplitudes.
    fwd.unalloc();
    bwd.unalloc();
    BuildXYprofileStage1(Clf, Crb);
    BuildXYprofile(out, type, z);
    if (zrerr()) return;
    // The upper edge is reduced before the lower one is zeroed, as it needs the old value: -5 to 6
    // becomes 0 to 11.
    out.grid.xmax -= out.grid.xmin;
    out.grid.xmin = 0;
    out.grid.ymax -= out.grid.ymin;
    out.grid.ymin = 0;
    const wgSolverParms* svp = left->getRhsSVP();
    out.lambda = svp ? svp->lambda.GetValue() : lambda;
    out.components = WG_CPT_ALL;
    out.bidirectional = type == SV_FIELD_TOTAL;
    guide = left->GetWG(1);
}

// Fills one plot record with n + 1 rows from z = 0 to the full length. The first stage runs once
// and each row needs only the second. After a failed first stage or averaging, the record is taken
// out of the list again.
void SVfspaceJoint::getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<cx>& Clf,
                               const Vector<cx>& Crb, uint32_t code, int type, int n, int direction, bool cut,
                               double cutOffset)
{
    svLogVZentry("buildVZprofile", Clf, Crb);
    const GapFieldNeed fieldNeed(grid, fsOptions.routinetype, gapStack.size());
    const zrMemoryNeed need(fieldNeed.text, fieldNeed.bytes);
    const double L = fsOptions.length.GetValue();
    if (!svZProfileStarts(rmin, rmax, L, n, direction)) return;
    list.append(PlotDataElt());
    const int at = list.size();
    // The reference stays usable because nothing else is appended to the list while the rows are
    // filled; after an erase it must not be touched.
    PlotDataElt& rec = list[at];
    rec.field1.alloc(0, n);
    rec.field2.alloc(0, n);
    BuildXYprofileStage1(Clf, Crb);
    if (zrerr()) {
        list.erase(at);
        return;
    }
    wgVMProfile work;
    int g = 0;
    for (int i = 0; i <= n; ++i) {
        BuildXYprofile(work, type, L / n * i, cut, direction, cutOffset);
        if (wgRunStep() || zrerr()) return;  // the rows filled so far stay
        // Reduces the profile to one or two rows over the cross axis and returns how many it made.
        // Zero counts as failure, and below two the second field is dropped after the loop.
        g = AverageProfile(rec.field1[i], rec.field2[i], work, code, direction);
        if (g == 0 || zrerr()) {
            list.erase(at);
            freeSpace->Unalloc();
            return;
        }
        GetProfileRange(rmin, rmax, rec.field1[i], rec.field2[i], g);
    }
    if (g < 2) rec.field2.unalloc();
    freeSpace->Unalloc();
    // Taken from the last profile made; the window does not depend on z, so it holds for each row.
    const double w0 = direction == 1 ? work.grid.xmin : work.grid.ymin;
    const double w1 = direction == 1 ? work.grid.xmax : work.grid.ymax;
    const int m = rec.field1[0].get_ubd();
    rec.xaxis.alloc(0, m);
    // Spreads the points evenly from edge to edge: -5 to 6 with m = 11 gives steps of 1. A row
    // with a single point would divide by zero, so it gets the lower edge.
    for (int i = 0; i <= m; ++i) rec.xaxis[i] = float(m > 0 ? i * (w1 - w0) / m + w0 : w0);
    rec.zaxis.alloc(0, n);
    // For a length of 10 and n = 4 the positions are 0, 2.5, 5, 7.5 and 10, the same ones the rows
    // were computed at.
    for (int i = 0; i <= n; ++i) rec.zaxis[i] = float(i * (L / n));
}
