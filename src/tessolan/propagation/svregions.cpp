/*
 * Handles two kinds of shaped patches: regions with complex transmission and reflection
 * coefficients, and windows with a real transmission. Entries come into a list through a published
 * command or a text block, and both ways stop at kSVMaxRegions. Failures travel through the shared
 * zrerr() state: the editing and weighting methods of the lists do nothing once it is set, and the
 * block readers report success as its absence. Region lists end in BuildRegionMap, which places
 * each shape against a grid and collects, node by node, the coefficient pairs of the shapes that
 * contain it. List positions count from 1 throughout.
 */
#include "tessolan/propagation/svregions.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo RTregion::cinfo_RTregion("RTregion", &ZRObject::cinfo_ZRObject, nullptr, RTregion::Create);
zrClassInfo IntensityWindow::cinfo_IntensityWindow("IntensityWindow", &ZRObject::cinfo_ZRObject, nullptr,
                                                   IntensityWindow::Create);
zrClassInfo RTregionList::cinfo_RTregionList("RTregionList", &ZRObject::cinfo_ZRObject, nullptr,
                                             RTregionList::Create);
zrClassInfo IntensityWindowList::cinfo_IntensityWindowList("IntensityWindowList", &ZRObject::cinfo_ZRObject, nullptr,
                                                           IntensityWindowList::Create);

namespace {

constexpr double kPi = 3.141592653589793;
ZRCommandElt NoValue() { return ZRCommandElt(); }

// The number goes on the heap because the element is given its address and is returned to the
// caller, past the life of v.
ZRCommandElt IntValue(int v)
{
    ZRCommandElt r;
    r.Init(new int(v), ZRCMD_INT, true, true, 0, nullptr, nullptr, nullptr);
    return r;
}

void PublishParm(ZRObject* o, const char* name, zrParameter<double>& p, const char* help, bool readOnly)
{
    PublishContainerParameter<double> c(p);
    o->PublishObj(name, c, help, readOnly, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// The shape made for a new entry: type 0 rectangle, 1 ellipse; null with
// "undefined type\n" otherwise.
std::unique_ptr<ZRShape> NewShape(int type)
{
    if (type == 0) return std::unique_ptr<ZRShape>(new ZRRectangle);
    if (type == 1) return std::unique_ptr<ZRShape>(new ZREllipse);
    zrerr().set("undefined type\n");
    return nullptr;
}

// The line without its line break, for messages.
std::string Trimmed(const char* l)
{
    // A null line becomes an empty string. The loop takes off any mix of trailing breaks, so "1
    // 0\r\n" gives "1 0".
    std::string s(l ? l : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The text is passed by reference so that calls can be chained: each read has to go on where the
// one before it stopped.
bool ReadInt(int& v, ZRString& text) { return zrParameter<int>::Read(v, text); }

// The shape text: whatever follows the fields, leading blanks dropped.
bool ReadShape(ZRShapeContainer& c, zrNameSpace* ns, const ZRString& rest)
{
    const char* t = rest.Chars();
    while (*t == ' ' || *t == '\t') ++t;
    // A line that ends after its numeric fields is refused, so an entry accepted from a block has
    // been given a shape.
    if (!*t || *t == '\n' || *t == '\r') return false;
    return c.SetShape(ns, t) > 0;
}

}  // namespace

// The constness is cast away only to call getHeader for the message.
void SyntaxErrVersion(const TextBlock& block)
{
    SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
              const_cast<TextBlock&>(block).getHeader(), block.getType(), block.getMajorVer(), block.getMinorVer());
}

// ------------------------------------------------------------------- RTregion

ZRObject* RTregion::Create() { return new RTregion; }
// A new region transmits fully and reflects nothing. This is the state SetCoeffs(0, -90) gives;
// with a phase of 0 the transmission would be i instead of 1.
RTregion::RTregion() : tCoeff_re(1.0), tCoeff_im(0.0), rCoeff_re(0.0), rCoeff_im(0.0) {}
RTregion::RTregion(const RTregion& o)
    : ZRObject(o),
      ZRShapeContainer(o),
      alignment(),
      tCoeff_re(o.tCoeff_re),
      tCoeff_im(o.tCoeff_im),
      rCoeff_re(o.rCoeff_re),
      rCoeff_im(o.rCoeff_im)
{
    // The alignment is built empty and then filled by CopyFrom, which needs a name space: the
    // source's own one is used, so the copy starts out bound to the same names.
    alignment.CopyFrom(const_cast<wgJointAlignment&>(o.alignment).GetNameSpace(), o.alignment);
}
// Takes over shape, alignment and coefficients. The ZRObject base is not assigned, so what belongs
// to the object itself stays as it was.
RTregion& RTregion::operator=(const RTregion& o)
{
    if (this == &o) return *this;
    ZRShapeContainer::operator=(o);
    alignment.CopyFrom(const_cast<wgJointAlignment&>(o.alignment).GetNameSpace(), o.alignment);
    tCoeff_re = o.tCoeff_re;
    tCoeff_im = o.tCoeff_im;
    rCoeff_re = o.rCoeff_re;
    rCoeff_im = o.rCoeff_im;
    return *this;
}
zrClassInfo* RTregion::getClassInfo() const { return &cinfo_RTregion; }
RTregion::~RTregion() = default;

void RTregion::OnPublish()
{
    // The alignment gets the region's current name space first, so that it is already bound when
    // it is published on the next line.
    alignment.SetNameSpace(GetNameSpace());
    PublishVar("jalign", alignment, "alignment", false, nullptr);
    // The four coefficients are published read-only because they belong together: "setcoeffs"
    // changes them in one step and keeps |r|^2 + |t|^2 = 1. The single transmission of an
    // IntensityWindow has no such partner and is published writable.
    PublishParm(this, "tcoeffre", tCoeff_re, "real transmission coeff.", true);
    PublishParm(this, "tcoeffim", tCoeff_im, "imaginary transmission coeff.", true);
    PublishParm(this, "rcoeffre", rCoeff_re, "real reflection coeff.", true);
    PublishParm(this, "rcoeffim", rCoeff_im, "imaginary reflection coeff.", true);
    // The empty name makes the shape's members appear as the region's own. A region without a
    // shape publishes only its alignment, coefficients and command.
    if (shape) PublishVar("", *shape, "", false, nullptr);
    zrPublishCommand(this, "setcoeffs", "(reflection factor, phase shift [deg])",
                     [](RTregion* r, ZRCommandArgList& a) -> ZRCommandElt {
                         // Arguments count from 1. Both are converted before the error check, so a
                         // failed conversion leaves the coefficients untouched.
                         const double R = a[1];
                         const double phi = a[2];
                         if (zrerr()) return NoValue();
                         r->SetCoeffs(R, phi);
                         return NoValue();
                     });
    ZRObject::OnPublish();
}

// Coefficients enter by their current values, in a fixed order; changing the order changes every
// sum. A region without a shape just adds no shape part.
CheckSum RTregion::GetCheckSum()
{
    CheckSum c;
    c.Append(alignment.GetCheckSum());
    c.Append(tCoeff_re.GetValue());
    c.Append(tCoeff_im.GetValue());
    c.Append(rCoeff_re.GetValue());
    c.Append(rCoeff_im.GetValue());
    if (shape) c.Append(shape->GetCheckSum());
    return c;
}

// Unlike assignment, which keeps the source's name space for the alignment, this binds every part
// to ns. Use it when the target lives in another name space than the source.
void RTregion::CopyFrom(zrNameSpace* ns, const RTregion& o)
{
    SetNameSpace(ns);
    ZRShapeContainer::CopyFrom(ns, o);
    alignment.CopyFrom(ns, o.alignment);
    tCoeff_re.CopyFrom(ns, o.tCoeff_re);
    tCoeff_im.CopyFrom(ns, o.tCoeff_im);
    rCoeff_re.CopyFrom(ns, o.rCoeff_re);
    rCoeff_im.CopyFrom(ns, o.rCoeff_im);
}

// Real and imaginary parts are interpolated separately, not as magnitude and phase, and with the
// default weight only. The alignment and the shape receive the whole of w and can weight their own
// members.
void RTregion::SetToWeighted(const RTregion& a, const RTregion& b, const WeightType& w)
{
    tCoeff_re = wgInterpolateParameter(a.tCoeff_re, b.tCoeff_re, w.defaultWeight);
    tCoeff_im = wgInterpolateParameter(a.tCoeff_im, b.tCoeff_im, w.defaultWeight);
    rCoeff_re = wgInterpolateParameter(a.rCoeff_re, b.rCoeff_re, w.defaultWeight);
    rCoeff_im = wgInterpolateParameter(a.rCoeff_im, b.rCoeff_im, w.defaultWeight);
    alignment.SetToWeighted(a.alignment, b.alignment, w);
    if (zrerr()) return;
    // The shape is weighted in place, so this region must already have one. If any of the three
    // has none, the shape stays unchanged and no error is raised.
    if (shape && a.shape && b.shape) shape->SetToWeighted(*a.shape, *b.shape, w);
}

// R is a power fraction, so the amplitudes are its roots, and the transmission is set 90 degrees
// ahead of the reflection, the phase relation of a lossless symmetric splitter. For R = 0.25 and a
// phase of 0: r = 0.5, t = sqrt(0.75) at 90 degrees, that is about 0.866i, and 0.25 + 0.75 = 1.
void RTregion::SetCoeffs(double R, double phiDeg)
{
    if (zrerr()) return;
    // The sign is dropped, so -0.25 acts as 0.25. The test below is written as a negation so that
    // NaN, which fails every comparison, is refused as well.
    R = std::fabs(R);
    // Beyond 1 the transmission sqrt(1 - R) is not a number, and it would
    // flow into every joint of the interface.
    if (!(R <= 1)) {
        zrerr().set("reflection factor must lie in 0..1\n");
        return;
    }
    const double phi = phiDeg * kPi / 180;
    const double r = std::sqrt(R), t = std::sqrt(1 - R);
    rCoeff_re = r * std::cos(phi);
    rCoeff_im = r * std::sin(phi);
    tCoeff_re = t * std::cos(phi + kPi / 2);
    tCoeff_im = t * std::sin(phi + kPi / 2);
}

// ------------------------------------------------------------ IntensityWindow

ZRObject* IntensityWindow::Create() { return new IntensityWindow; }
// A new window transmits fully until its coefficient is set.
IntensityWindow::IntensityWindow() : tCoeff(1.0) {}
IntensityWindow::IntensityWindow(const IntensityWindow& o) : ZRObject(o), ZRShapeContainer(o), tCoeff(o.tCoeff)
{
    alignment.CopyFrom(const_cast<wgJointAlignment&>(o.alignment).GetNameSpace(), o.alignment);
}
IntensityWindow& IntensityWindow::operator=(const IntensityWindow& o)
{
    if (this == &o) return *this;
    ZRShapeContainer::operator=(o);
    alignment.CopyFrom(const_cast<wgJointAlignment&>(o.alignment).GetNameSpace(), o.alignment);
    tCoeff = o.tCoeff;
    return *this;
}
zrClassInfo* IntensityWindow::getClassInfo() const { return &cinfo_IntensityWindow; }
IntensityWindow::~IntensityWindow() = default;

void IntensityWindow::OnPublish()
{
    alignment.SetNameSpace(GetNameSpace());
    PublishVar("jalign", alignment, "alignment", false, nullptr);
    PublishParm(this, "tcoeff", tCoeff, "transmission coeff.", false);
    if (shape) PublishVar("", *shape, "", false, nullptr);
    ZRObject::OnPublish();
}

CheckSum IntensityWindow::GetCheckSum()
{
    CheckSum c;
    c.Append(alignment.GetCheckSum());
    c.Append(tCoeff.GetValue());
    if (shape) c.Append(shape->GetCheckSum());
    return c;
}

void IntensityWindow::CopyFrom(zrNameSpace* ns, const IntensityWindow& o)
{
    SetNameSpace(ns);
    ZRShapeContainer::CopyFrom(ns, o);
    alignment.CopyFrom(ns, o.alignment);
    tCoeff.CopyFrom(ns, o.tCoeff);
}

// Works like the method of RTregion with one coefficient: an error from the alignment stops it
// before the shape, and the shape needs a counterpart in a, in b and here.
void IntensityWindow::SetToWeighted(const IntensityWindow& a, const IntensityWindow& b, const WeightType& w)
{
    tCoeff = wgInterpolateParameter(a.tCoeff, b.tCoeff, w.defaultWeight);
    alignment.SetToWeighted(a.alignment, b.alignment, w);
    if (zrerr()) return;
    if (shape && a.shape && b.shape) shape->SetToWeighted(*a.shape, *b.shape, w);
}

// --------------------------------------------------------------- RTregionList

ZRObject* RTregionList::Create() { return new RTregionList; }
RTregionList::RTregionList() = default;
RTregionList::RTregionList(const RTregionList& o) : ZRObject(o), List<RTregion>(o) {}
zrClassInfo* RTregionList::getClassInfo() const { return &cinfo_RTregionList; }
RTregionList::~RTregionList() = default;

void RTregionList::OnPublish()
{
    {
        PublishContainerList<RTregion> c(*this);
        PublishObj("list", c, "list of RT regions", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "nregions", "number of regions",
                     [](RTregionList* l, ZRCommandArgList&) -> ZRCommandElt { return IntValue(l->count()); });
    zrPublishCommand(this, "insertregion", "(pos,type[0-rectangle,1-ellipse]): insert new region",
                     [](RTregionList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         // InsertRegion is called only when both conversions succeeded; its own
                         // refusals reach the caller through zrerr(), since the command returns no
                         // value either way.
                         const int pos = a[1];
                         const int type = a[2];
                         if (!zrerr()) l->InsertRegion(pos, type);
                         return NoValue();
                     });
    zrPublishCommand(this, "deleteregion", "(pos): delete a region",
                     [](RTregionList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (!zrerr()) l->DeleteRegion(pos);
                         return NoValue();
                     });
    zrPublishCommand(this, "unalloc", "deletes all region", [](RTregionList* l, ZRCommandArgList&) -> ZRCommandElt {
        l->unalloc();
        return NoValue();
    });
    ZRObject::OnPublish();
}

void RTregionList::InsertRegion(int pos, int type)
{
    if (zrerr()) return;
    // The position is that of the new entry, so count() + 1 appends: a list of 2 accepts 1 to 3,
    // and an empty list accepts only 1.
    if (pos < 1 || pos > count() + 1) {
        zrerr().set("position out of range\n");
        return;
    }
    // A device's text reads at most this many regions back.
    if (count() >= kSVMaxRegions) {
        zrerr().set("a region list holds at most %d regions\n", kSVMaxRegions);
        return;
    }
    // The shape is made before the list is touched, so an undefined type leaves the list as it
    // was.
    std::unique_ptr<ZRShape> s = NewShape(type);
    if (!s) return;
    RTregion r;
    r.SetNameSpace(GetNameSpace());
    // The local pointer still owns the shape it made and frees it on return, so the region must
    // end up with a shape of its own.
    r.SetShape(*s, GetNameSpace());
    insert(pos, r);
}

void RTregionList::DeleteRegion(int pos)
{
    if (zrerr()) return;
    // Here count() itself is the last valid position, one less than for inserting; an empty list
    // refuses every position.
    if (pos < 1 || pos > count()) {
        zrerr().set("position out of range\n");
        return;
    }
    erase(pos);
}

// The column order is shared with ReadTB and must change together with it, under a new version.
// Reflection comes before transmission. The shape text stands last because its length varies and
// the reader takes all that is left of the line.
void RTregionList::WriteTB(TextBlock& block)
{
    block.StartWrite(TBlockSig{"RTregionList", 1, 0}, nullptr);
    block.writeline("//rCoeff_re rCoeff_im tCoeff_re tCoeff_im xoff yoff xalign yalign shape pars\n");
    for (int i = 1; i <= count(); ++i) {
        RTregion& r = (*this)[i];
        const ZRString shape = r.shape ? r.shape->getDefString() : ZRString("");
        block.writeline("%s %s %s %s %s %s %d %d %s\n", r.rCoeff_re.Write().Chars(), r.rCoeff_im.Write().Chars(),
                        r.tCoeff_re.Write().Chars(), r.tCoeff_im.Write().Chars(), r.alignment.xoff.Write().Chars(),
                        r.alignment.yoff.Write().Chars(), r.alignment.xalign, r.alignment.yalign, shape.Chars());
    }
    block.EndWrite();
}

bool RTregionList::ReadTB(TextBlock& block)
{
    // A block of another type returns false with the list untouched. The -1 values leave the
    // version open here, because two versions are told apart below. Once the block is accepted the
    // old entries are gone, even if its version is then refused.
    if (!block.StartRead(TBlockSig{"RTregionList", -1, -1}, false)) return false;
    unalloc();
    // Version 0.0 lines lack the two alignment columns, so their regions keep the default xalign
    // and yalign.
    const bool v10 = block.IsVersion(1, 0, -1), v00 = block.IsVersion(0, 0, -1);
    if (!v10 && !v00) {
        SyntaxErrVersion(block);
        block.EndRead();
        return !zrerr();
    }
    zrNameSpace* ns = GetNameSpace();
    while (!block.EOB() && !zrerr()) {
        const char* l = block.gets();
        if (!l) break;
        const std::string line = Trimmed(l);
        if (line.empty()) continue;
        // Checked before the line is parsed: an entry beyond the limit ends the reading with a
        // message, and the entries read so far stay.
        if (count() >= kSVMaxRegions) {
            SyntaxErr("parse error in reading rt region %s\n", line.c_str());
            break;
        }
        ZRString text(line.c_str());
        RTregion r;
        r.SetNameSpace(ns);
        // The chain follows the column order and stops at the first field that fails. A version
        // 1.0 line starting "0.5 0 0 0.866 1 2 0 0" gives r = 0.5, t = 0.866i, offsets 1 and 2 and
        // both alignments 0; in a version 0.0 line the shape would follow right after the 2.
        bool ok = r.rCoeff_re.Read(ns, text) && r.rCoeff_im.Read(ns, text) && r.tCoeff_re.Read(ns, text) &&
                  r.tCoeff_im.Read(ns, text) && r.alignment.xoff.Read(ns, text) && r.alignment.yoff.Read(ns, text);
        if (ok && v10) ok = ReadInt(r.alignment.xalign, text) && ReadInt(r.alignment.yalign, text);
        if (ok) ok = ReadShape(r, ns, text);
        if (!ok) {
            SyntaxErr("parse error in reading rt region %s\n", line.c_str());
            // A bad line is dropped and the next one tried, as long as zrerr() is not set, which
            // the loop condition checks.
            continue;
        }
        // Copying a region takes the alignment's name space from the source, so it has to be set
        // before the region goes into the list.
        r.alignment.SetNameSpace(ns);
        append(r);
    }
    // Every path after a successful StartRead comes to an EndRead, the breaks above and the
    // refused version included.
    block.EndRead();
    return !zrerr();
}

// The list is first brought to the length of the other one, from its end, and then each entry is
// copied in place. With 5 entries here and 3 there, entries 5 and 4 are erased and 1 to 3
// overwritten.
void RTregionList::CopyFrom(zrNameSpace* ns, const RTregionList& other)
{
    SetNameSpace(ns);
    if (&other == this) return;
    while (count() > other.count()) erase(count());
    while (count() < other.count()) append(RTregion());
    for (int i = 1; i <= count(); ++i) (*this)[i].CopyFrom(ns, other[i]);
}

void RTregionList::SetToWeighted(const RTregionList& a, const RTregionList& b, const WeightType& w)
{
    if (zrerr()) return;
    // The target must already have as many entries as a and b, since entries are paired by
    // position and none are added. Three empty lists pass and nothing happens. An error in an
    // entry stops the loop, with the entries before it already changed.
    if (count() != a.count() || count() != b.count()) {
        zrerr().set("incompatible reflective region lists\n");
        return;
    }
    for (int i = 1; i <= count() && !zrerr(); ++i) (*this)[i].SetToWeighted(a[i], b[i], w);
}

// -------------------------------------------------------- IntensityWindowList

ZRObject* IntensityWindowList::Create() { return new IntensityWindowList; }
IntensityWindowList::IntensityWindowList() = default;
IntensityWindowList::IntensityWindowList(const IntensityWindowList& o) : ZRObject(o), List<IntensityWindow>(o) {}
zrClassInfo* IntensityWindowList::getClassInfo() const { return &cinfo_IntensityWindowList; }
IntensityWindowList::~IntensityWindowList() = default;

void IntensityWindowList::OnPublish()
{
    {
        PublishContainerList<IntensityWindow> c(*this);
        PublishObj("list", c, "list of intensity windows", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "nregions", "number of intensity windows",
                     [](IntensityWindowList* l, ZRCommandArgList&) -> ZRCommandElt { return IntValue(l->count()); });
    zrPublishCommand(this, "insertwindow", "(pos,type[0-rectangle,1-ellipse]): insert new intensity window",
                     [](IntensityWindowList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         const int type = a[2];
                         if (!zrerr()) l->InsertWindow(pos, type);
                         return NoValue();
                     });
    zrPublishCommand(this, "deletewindow", "(pos): delete an intensity window",
                     [](IntensityWindowList* l, ZRCommandArgList& a) -> ZRCommandElt {
                         const int pos = a[1];
                         if (!zrerr()) l->DeleteWindow(pos);
                         return NoValue();
                     });
    zrPublishCommand(this, "unalloc", "deletes all intensity windows",
                     [](IntensityWindowList* l, ZRCommandArgList&) -> ZRCommandElt {
                         l->unalloc();
                         return NoValue();
                     });
    ZRObject::OnPublish();
}

void IntensityWindowList::InsertWindow(int pos, int type)
{
    // All refusals come before the insertion, so a pending error, a bad position, a full list or
    // an undefined type leaves the windows as they were.
    if (zrerr()) return;
    if (pos < 1 || pos > count() + 1) {
        zrerr().set("position out of range\n");
        return;
    }
    if (count() >= kSVMaxRegions) {
        zrerr().set("a window list holds at most %d intensity windows\n", kSVMaxRegions);
        return;
    }
    std::unique_ptr<ZRShape> s = NewShape(type);
    if (!s) return;
    IntensityWindow w;
    w.SetShape(*s, GetNameSpace());
    insert(pos, w);
}

void IntensityWindowList::DeleteWindow(int pos)
{
    if (zrerr()) return;
    if (pos < 1 || pos > count()) {
        zrerr().set("position out of range\n");
        return;
    }
    erase(pos);
}

// The columns follow the order in which ReadTB takes them, with the shape text last as in the
// region list.
void IntensityWindowList::WriteTB(TextBlock& block)
{
    block.StartWrite(TBlockSig{"IntensityWindowList", 1, 0}, nullptr);
    block.writeline("//tCoeff xoff yoff xalign yalign shape pars\n");
    for (int i = 1; i <= count(); ++i) {
        IntensityWindow& w = (*this)[i];
        const ZRString shape = w.shape ? w.shape->getDefString() : ZRString("");
        block.writeline("%s %s %s %d %d %s\n", w.tCoeff.Write().Chars(), w.alignment.xoff.Write().Chars(),
                        w.alignment.yoff.Write().Chars(), w.alignment.xalign, w.alignment.yalign, shape.Chars());
    }
    block.EndWrite();
}

bool IntensityWindowList::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{"IntensityWindowList", -1, -1}, false)) return false;
    unalloc();
    // Only one layout is accepted here, so the alignment columns are always expected. The old
    // windows have already been dropped when a version is refused.
    if (!block.IsVersion(1, 0, -1)) {
        SyntaxErrVersion(block);
        block.EndRead();
        return !zrerr();
    }
    zrNameSpace* ns = GetNameSpace();
    while (!block.EOB() && !zrerr()) {
        const char* l = block.gets();
        if (!l) break;
        const std::string line = Trimmed(l);
        if (line.empty()) continue;
        if (count() >= kSVMaxRegions) {
            SyntaxErr("parse error in reading mask region %s\n", line.c_str());
            break;
        }
        ZRString text(line.c_str());
        IntensityWindow w;
        // The entry is built in a local window and appended only when every field and the shape
        // were read, so a half-read line never enters the list.
        bool ok = w.tCoeff.Read(ns, text) && w.alignment.xoff.Read(ns, text) && w.alignment.yoff.Read(ns, text) &&
                  ReadInt(w.alignment.xalign, text) && ReadInt(w.alignment.yalign, text) && ReadShape(w, ns, text);
        if (!ok) {
            SyntaxErr("parse error in reading mask region %s\n", line.c_str());
            continue;
        }
        append(w);
    }
    block.EndRead();
    return !zrerr();
}

void IntensityWindowList::SetToWeighted(const IntensityWindowList& a, const IntensityWindowList& b,
                                        const WeightType& w)
{
    if (zrerr()) return;
    // Entries are paired by position, so all three lists must agree in length before any window is
    // changed.
    if (count() != a.count() || count() != b.count()) {
        zrerr().set("incompatible mask region lists\n");
        return;
    }
    for (int i = 1; i <= count() && !zrerr(); ++i) (*this)[i].SetToWeighted(a[i], b[i], w);
}

// ----------------------------------------------------------------- sampling

bool BuildRegionMap(wgLayerStackArray& map, int nx, int ny, RTregionList* regions, const wgProfileGrid& g)
{
    // Negative sizes become -1, which stands for no nodes, since a direction has n + 1 of them.
    // The map is sized before the early return, so it matches the grid even when there is no list.
    map.resize(nx < 0 ? -1 : nx, ny < 0 ? -1 : ny);
    if (!regions || nx < 0 || ny < 0) return false;
    bool imaginary = false;
    const double W = g.xmax - g.xmin, H = g.ymax - g.ymin;
    // The box and the shape's bounds below are both given from a corner at 0, with their arguments
    // in the same order, so the placement depends on sizes and alignment and not on where the grid
    // starts.
    const RectT<double> box(0, H, W, 0);
    // Placement of each region against the grid's box, once.
    std::vector<PointT<double>> shift(size_t(regions->count()) + 1);
    // The vector has one slot more than there are regions so that k can index it directly; slot 0
    // stays unused. A region without a shape is placed with size 0, but the node loop skips it.
    for (int k = 1; k <= regions->count(); ++k) {
        RTregion& r = (*regions)[k];
        double sw = 0, sh = 0;
        if (r.shape) r.shape->getBounds(sw, sh);
        r.alignment.CalcOffsets(shift[size_t(k)].x, shift[size_t(k)].y, box, RectT<double>(0, sh, sw, 0), 1);
    }
    for (int i = 0; i <= nx; ++i) {
        // There are nx intervals and so nx + 1 nodes. With xmin = 0, W = 10 and nx = 4 the nodes
        // lie at -5, -2.5, 0, 2.5 and 5. The test on nx avoids a division by zero for a single
        // node.
        const double x = g.xmin + (nx > 0 ? i * W / nx : 0) - W / 2;
        for (int j = 0; j <= ny; ++j) {
            const double y = g.ymin + (ny > 0 ? j * H / ny : 0) - H / 2;
            // Nodes are stored row by row: with nx = 4, column 3 of row 2 is element 2 * 5 + 3 =
            // 13. The factors are widened before multiplying so that the product is not formed in
            // int.
            std::vector<wgLayerTR>& node = map.stacks[size_t(j) * size_t(nx + 1) + size_t(i)];
            for (int k = 1; k <= regions->count(); ++k) {
                RTregion& r = (*regions)[k];
                if (!r.shape) continue;
                // Subtracting the shift moves the node into the shape's own coordinates, so the
                // shape itself is never altered.
                if (!r.shape->Contains(PointT<double>(x - shift[size_t(k)].x, y - shift[size_t(k)].y))) continue;
                const std::complex<double> t = r.T(), rc = r.R();
                // Overlapping regions do not replace each other: a node inside two shapes gets two
                // pairs, in list order.
                node.emplace_back(t, rc);
                // The threshold keeps rounding from counting as a phase: SetCoeffs(1, 180) leaves
                // sin(pi), about 1.2e-16, in the reflection. Only regions that contain a node are
                // tested, so a complex one lying between or outside the nodes does not set the
                // flag.
                if (std::fabs(t.imag()) > 1e-10 || std::fabs(rc.imag()) > 1e-10) imaginary = true;
            }
        }
    }
    return imaginary;
}
