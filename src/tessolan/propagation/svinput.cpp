#include "tessolan/propagation/svinput.h"

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgeval.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgprofileoverlap.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"

using cx = std::complex<double>;

zrClassInfo SVInputDefinition::cinfo_SVInputDefinition("SVInputDefinition", &Updatable::cinfo_Updatable, nullptr,
                                                       nullptr);
const TBlockSig SVInputDefinition::tbSig = {"SVInputDefinition", 2, 2};

namespace {

constexpr double kDeg = 0.017453292519943295;
// The admittance of free space in the field units of the mode profiles.
const double kY0 = std::sqrt(7.045938793062373e-6);

ZRCommandElt NoValue() { return ZRCommandElt(); }

void PublishParm(ZRObject* o, const char* name, zrParameter<double>& p, const char* help)
{
    PublishContainerParameter<double> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

std::string Trimmed(const char* l)
{
    std::string s(l ? l : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void SyntaxLine(const char* line, const char* required)
{
    SyntaxErr("syntax error at line\n %s\n", Trimmed(line).c_str());
    SyntaxErr("%s", required);
}

struct ModeSet {
    Array1d<wgEval*> modes;
    int n = 0;
    wgEval* at(int i) { return modes[modes.get_lbd() + i - 1]; }
};

void GetModes(wgEVlistImpl* l, ModeSet& s)
{
    s.n = 0;
    if (!l) return;
    l->getActiveEVs(s.modes);
    s.n = s.modes.alloced() ? s.modes.get_dim() : 0;
}

void CopyWindows(IntensityWindowList& dst, const IntensityWindowList& src, zrNameSpace* ns)
{
    dst.unalloc();
    dst.SetNameSpace(ns);
    for (int i = 1; i <= src.count(); ++i) {
        IntensityWindow w;
        w.CopyFrom(ns, src[i]);
        dst.append(w);
    }
}

}  // namespace

SVInputDefinition::SVInputDefinition(SVnodeContext* o, int s)
    : cpt(s == SV_SIDE_LHS ? 1 : 0),
      h_tilt(0.0),
      v_tilt(0.0),
      pivz(0.0),
      refdist(1.0),
      refrot(0.0),
      gaussw(1.0),
      gaussh(1.0),
      theta(0.0),
      phi(0.0),
      n0(1.0),
      owner(o),
      side(s)
{
}

zrClassInfo* SVInputDefinition::getClassInfo() const { return &cinfo_SVInputDefinition; }
SVInputDefinition::~SVInputDefinition() = default;

SVInputDefinition& SVInputDefinition::operator=(const SVInputDefinition& o)
{
    if (this == &o) return *this;
    Updatable::operator=(o);
    zrNameSpace* ns = GetNameSpace();
    inputType = o.inputType;
    cpt = o.cpt;
    normalise = o.normalise;
    vec = o.vec;
    h_tilt.CopyFrom(ns, o.h_tilt);
    v_tilt.CopyFrom(ns, o.v_tilt);
    pivxy.CopyFrom(ns, o.pivxy);
    pivz.CopyFrom(ns, o.pivz);
    refdist.CopyFrom(ns, o.refdist);
    refrot.CopyFrom(ns, o.refrot);
    phaseType = o.phaseType;
    iprofType = o.iprofType;
    gaussw.CopyFrom(ns, o.gaussw);
    gaussh.CopyFrom(ns, o.gaussh);
    theta.CopyFrom(ns, o.theta);
    phi.CopyFrom(ns, o.phi);
    n0.CopyFrom(ns, o.n0);
    fname = o.fname;
    flipvmp = o.flipvmp;
    CopyWindows(intensitywindows, o.intensitywindows, ns);
    coeffs = o.coeffs;
    return *this;
}

wgEVlistImpl* SVInputDefinition::SideList() const
{
    SVelement* e = owner ? owner->Element() : nullptr;
    if (!e || !e->IsKindOf(SVsection::getStaticClassInfo())) return nullptr;
    SVsection* s = static_cast<SVsection*>(e);
    return side == SV_SIDE_LHS ? s->getLhsEVlist() : s->getRhsEVlist();
}

namespace {

// Whether the text is a whole number within lo..hi by the number rule.
bool WholeIn(const char* v, long lo, long hi)
{
    std::complex<double> z;
    return zrNumberText("", v, nullptr, ZRNUM_WHOLE, double(lo), double(hi), z, nullptr) == ZRNUM_OK;
}

}  // namespace

// Only values that the device's text can hold and read back are taken: the
// four kinds of input, the phase and intensity profile types the beam knows,
// and a mode file name no longer than a file's reader accepts.
void SVInputDefinition::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    const void* at = elt.getScalarPtr();
    // The value as given: without the quotes of the command's quoted form.
    const ZRString typed = UnquoteText(zrcmd::Trimmed(ZRString(value ? value : "")));
    const char* v = typed.Chars();
    const ZRString memberName = elt.getName();
    const char* member = memberName.Chars();
    if (at == static_cast<void*>(&inputType) && !WholeIn(v, SV_INPUT_MODE, SV_INPUT_FILE)) {
        zrerr().set("%s: input type must be 1 (one mode), 2 (vector), 3 (beam) or 4 (mode file), not \"%s\"\n", member,
                    zrShownText(v).Chars());
        return;
    }
    if (at == static_cast<void*>(&phaseType) && !WholeIn(v, 0, 2)) {
        zrerr().set("%s: phase type must be 0 (collimated), 1 (spherical) or 2 (cylindrical), not \"%s\"\n", member,
                    zrShownText(v).Chars());
        return;
    }
    if (at == static_cast<void*>(&iprofType) && !WholeIn(v, 0, 1)) {
        zrerr().set("%s: intensity profile type must be 0 (planar) or 1 (gaussian), not \"%s\"\n", member,
                    zrShownText(v).Chars());
        return;
    }
    if (at == static_cast<void*>(&fname)) {
        const ZRString before = fname;
        ZRObject::SetParam(elt, value, name);
        if (zrerr()) return;
        if (std::strlen(fname.Chars()) > size_t(kSVMaxFileName)) {
            fname = before;
            zrerr().set("mode file name longer than %d characters\n", kSVMaxFileName);
        } else if (std::strpbrk(fname.Chars(), "\"\n\r")) {
            // The name is written between double quotes on one line.
            const ZRString given = fname;
            fname = before;
            zrerr().set("mode file name must not hold a double quote or a line break: \"%s\"\n", given.Chars());
        }
        return;
    }
    ZRObject::SetParam(elt, value, name);
}

// ---------------------------------------------------------------- publishing

void SVInputDefinition::OnPublish()
{
    PublishVar("inputtype", inputType, "input type:1-onemode,2-vector,3-beam,4-mode file", false);
    zrNameSpace* ns = GetNameSpace();
    switch (inputType) {
    case SV_INPUT_MODE:
        PublishVar("cpt", cpt, "mode index", false);
        break;
    case SV_INPUT_VECTOR:
        PublishVar("normalise", normalise, "normalise vector", false);
        zrPublishCommand(this, "setvec", "(c1R,c1I,...,cNR,cNI): set real and imag vector mode coefficients",
                         [](SVInputDefinition* d, ZRCommandArgList& a) -> ZRCommandElt {
                             const int n = a.nargs();
                             if (n == 0) {
                                 zrerr().set("no values specified!\n");
                                 return NoValue();
                             }
                             if (n % 2) {
                                 zrerr().set("must have real-imag pairs!\n");
                                 return NoValue();
                             }
                             if (n / 2 > kSVMaxInputAmplitudes) {
                                 zrerr().set("too many vector inputs (at most %d amplitudes)\n", kSVMaxInputAmplitudes);
                                 return NoValue();
                             }
                             d->vec.alloc(n / 2);
                             for (int i = 1; i <= n; ++i) {
                                 const double v = a[i];
                                 if (zrerr()) return NoValue();
                                 if (i % 2)
                                     d->vec[(i + 1) / 2] = cx(v, d->vec[(i + 1) / 2].imag());
                                 else
                                     d->vec[i / 2] = cx(d->vec[i / 2].real(), v);
                             }
                             d->inputType = SV_INPUT_VECTOR;
                             if (zrProjectNode* node = dynamic_cast<zrProjectNode*>(d->owner))
                                 RaisePropChanged(node->getEventNode());
                             return NoValue();
                         });
        break;
    case SV_INPUT_BEAM:
        pivxy.SetNameSpace(ns);
        PublishVar("pivxy", pivxy, "xy pos. of beam pivot point", false, nullptr);
        PublishParm(this, "pivz", pivz, "z pos. of beam pivot point");
        PublishParm(this, "h_tilt", h_tilt, " beam horl tilt");
        PublishParm(this, "v_tilt", v_tilt, " beam vert tilt");
        PublishParm(this, "refrot", refrot, "rotation of reference plane");
        PublishParm(this, "refdist", refdist, "pivot distance of reference plane");
        PublishVar("phasetype", phaseType, "phase profile type:0-collimated,1-spherical,2-cylindrical", false);
        PublishVar("iproftype", iprofType, "intensity profile type:0-planar,1-gaussian", false);
        if (iprofType == 1) {
            PublishParm(this, "gaussw", gaussw, "gaussian width");
            PublishParm(this, "gaussh", gaussh, "gaussian height");
        }
        PublishParm(this, "theta", theta, "inclination of E cpt. wrt horizontal in reference plane");
        PublishParm(this, "phi", phi, "phase delay of vert. cpt. of E wrt. horiz. cpt.");
        PublishParm(this, "n0", n0, "refractive index of input medium");
        break;
    case SV_INPUT_FILE:
        PublishVar("fname", fname, "mode file name (amf or bmf)", false);
        PublishVar("flipvmp", flipvmp, "flip mode direction", false);
        break;
    default:
        break;
    }
    if (inputType != SV_INPUT_MODE && inputType != SV_INPUT_VECTOR) {
        intensitywindows.SetNameSpace(ns);
        PublishVar("intensitywindows", intensitywindows, "list of intensity windows", false, nullptr);
    }
    Updatable::OnPublish();
}

bool SVInputDefinition::SetVector(const double* values, int count)
{
    if (count < 2 || count % 2) {
        zrerr().set(count < 1 ? "no values specified!\n" : "must have real-imag pairs!\n");
        return false;
    }
    if (count / 2 > kSVMaxInputAmplitudes) {
        zrerr().set("too many vector inputs (at most %d amplitudes)\n", kSVMaxInputAmplitudes);
        return false;
    }
    vec.alloc(count / 2);
    for (int i = 1; i <= count / 2; ++i) vec[i] = cx(values[2 * i - 2], values[2 * i - 1]);
    inputType = SV_INPUT_VECTOR;
    return true;
}

// ---------------------------------------------------------------------- text

void SVInputDefinition::WriteTB(TextBlock& block)
{
    block.StartWrite(tbSig, block.getName());
    block.writeline("%d //input type\n", inputType);
    switch (inputType) {
    case SV_INPUT_MODE:
        block.writeline("%d //single mode input\n", cpt);
        block.EndWrite();
        return;
    case SV_INPUT_VECTOR: {
        block.writeline("%d //normalise vector\n", normalise ? 1 : 0);
        block.writeline("//vector input (real,imag,...,real,imag):\n");
        block.writeline("STARTVEC\n");
        std::string line;
        char buf[80];
        for (int i = 1; i <= vec.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s %s ", zrWriteNumber(vec[i].real()).Chars(), zrWriteNumber(vec[i].imag()).Chars());
            line += buf;
            if (line.size() > 60) {
                block.writeline("%s\n", line.c_str());
                line.clear();
            }
        }
        if (!line.empty()) block.writeline("%s\n", line.c_str());
        block.writeline("ENDVEC\n");
        block.EndWrite();
        return;
    }
    case SV_INPUT_BEAM:
        block.writeline("%s %s %d %d %s %s %s %s %s //hoff,voff,halign,valign,zoff,h_tilt,v_tilt,refdist,refrot\n",
                        pivxy.xoff.Write().Chars(), pivxy.yoff.Write().Chars(), pivxy.xalign, pivxy.yalign,
                        pivz.Write().Chars(), h_tilt.Write().Chars(), v_tilt.Write().Chars(),
                        refdist.Write().Chars(), refrot.Write().Chars());
        block.writeline("%d %d %s %s //phaseType iprofType,ipar1,ipar2\n", phaseType, iprofType,
                        gaussw.Write().Chars(), gaussh.Write().Chars());
        block.writeline("%s %s %s //no,theta,phi for plane wave input\n", n0.Write().Chars(), theta.Write().Chars(),
                        phi.Write().Chars());
        break;
    case SV_INPUT_FILE:
        block.writeline("%d \"%s\" //flipvmp vmpfile\n", flipvmp ? 1 : 0, fname.Chars());
        break;
    default:
        CodeError("SVInputDefinition::WriteTB", "svutils", __LINE__);
        break;
    }
    block.writeline("//mask region list follows\n");
    TextBlock masks;
    intensitywindows.WriteTB(masks);
    block.Append(masks);
    block.EndWrite();
}

bool SVInputDefinition::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    struct EndReading {
        TextBlock& b;
        ~EndReading() { b.EndRead(); }
    } ending{block};
    if (block.getMajorVer() < 2 || block.getMajorVer() > tbSig.major) {
        SyntaxErrVersion(block);
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    const char* l = block.gets();
    int type = 0;
    if (!l || !zrReadIntLine(l, "type", -2147483647, 2147483647, type)) {
        SyntaxLine(l, "format required: type\n");
        return false;
    }
    if (type < 1 || type > 4) {
        SyntaxErr("input type out of range\n");
        return false;
    }
    inputType = type;
    if (type == SV_INPUT_MODE) {
        l = block.gets();
        int c = 0;
        // The mode index read whole, never wrapped into range.
        if (!l || !zrReadIntLine(l, "cpt", -2147483647, 2147483647, c)) {
            SyntaxLine(l, "format required: cpt\n");
            return false;
        }
        cpt = c;
        return true;
    }
    if (type == SV_INPUT_VECTOR) {
        normalise = false;
        if (block.VersionAtLeast(2, 2)) {
            l = block.gets();
            int f = 0;
            if (!l || !zrReadIntLine(l, "normaliseVec", -2147483647, 2147483647, f)) {
                SyntaxLine(l, "format required: normaliseVec\n");
                return false;
            }
            normalise = f == 1;
        }
        l = block.gets();
        char word[16] = "";
        if (!l || std::sscanf(l, "%15s", word) != 1 || std::strcmp(word, "STARTVEC") != 0) {
            SyntaxLine(l, "STARTVEC expected\n");
            return false;
        }
        std::vector<double> numbers;
        while (!block.EOB()) {
            l = block.gets();
            if (!l) break;
            const char* p = l;
            while (*p == ' ' || *p == '\t') ++p;
            if (std::strncmp(p, "ENDVEC", 6) == 0 && (p[6] == 0 || p[6] == '\n' || p[6] == '\r')) break;
            // Every word must be a number: a word that is not would
            // otherwise end its line and drop the amplitudes after it.
            while (true) {
                while (std::isspace(static_cast<unsigned char>(*p))) ++p;
                if (!*p) break;
                char* end = nullptr;
                const double v = std::strtod(p, &end);
                if (end == p || (*end && !std::isspace(static_cast<unsigned char>(*end)))) {
                    SyntaxLine(l, "format required: real,imag,...real,imag\n");
                    return false;
                }
                numbers.push_back(v);
                p = end;
                if (numbers.size() > size_t(2) * kSVMaxInputAmplitudes) {
                    SyntaxErr("too many vector inputs (at most %d amplitudes)\n", kSVMaxInputAmplitudes);
                    return false;
                }
            }
        }
        if (numbers.size() % 2) {
            SyntaxErr("syntax error in vector inputs. Must come in pairs!\n");
            SyntaxErr("format required: real,imag,...real,imag\n");
            return false;
        }
        vec.alloc(int(numbers.size() / 2));
        for (int i = 1; i <= vec.size(); ++i) vec[i] = cx(numbers[size_t(2 * i - 2)], numbers[size_t(2 * i - 1)]);
        return true;
    }
    if (type == SV_INPUT_BEAM) {
        l = block.gets();
        ZRString text(l ? l : "");
        bool ok = l && pivxy.xoff.Read(ns, text) && pivxy.yoff.Read(ns, text) &&
                  zrParameter<int>::Read(pivxy.xalign, text) && zrParameter<int>::Read(pivxy.yalign, text) &&
                  pivz.Read(ns, text) && h_tilt.Read(ns, text) && v_tilt.Read(ns, text) && refdist.Read(ns, text) &&
                  refrot.Read(ns, text);
        if (!ok) {
            SyntaxLine(l, "format required: xoff yoff xalign yalign zoff h_tilt v_tilt refdist refrot\n");
            return false;
        }
        l = block.gets();
        text = ZRString(l ? l : "");
        ok = l && zrParameter<int>::Read(phaseType, text) && zrParameter<int>::Read(iprofType, text) &&
             gaussw.Read(ns, text) && gaussh.Read(ns, text);
        if (!ok) {
            SyntaxLine(l, "format required: phaseType iprofType ipar1 ipar2\n");
            return false;
        }
        if (phaseType < 0 || phaseType > 2) {
            SyntaxErr("bad phase type\n");
            return false;
        }
        if (iprofType < 0 || iprofType > 1) {
            SyntaxErr("bad intensity profile type\n");
            return false;
        }
        l = block.gets();
        text = ZRString(l ? l : "");
        ok = l && n0.Read(ns, text) && theta.Read(ns, text) && phi.Read(ns, text);
        if (!ok) {
            SyntaxLine(l, "format required: n0 theta phi\n");
            return false;
        }
    } else {
        l = block.gets();
        const std::string line = Trimmed(l);
        flipvmp = false;
        if (block.getMinorVer() != 0) {
            // flag, then the name between double quotes (blanks allowed).
            int flag = 0, used = 0;
            const char* rest = line.c_str();
            if (!zrReadIntField(rest, "flipvmp", -2147483647, 2147483647, flag, &rest) ||
                std::sscanf(rest, " \"%n", &used) < 0 || used == 0) {
                SyntaxLine(l, "format required: flipvmp \"vmpfile\"\n");
                return false;
            }
            used += int(rest - line.c_str());
            const size_t close = line.find('"', size_t(used));
            const std::string name =
                line.substr(size_t(used), close == std::string::npos ? std::string::npos : close - size_t(used));
            if (name.size() > size_t(kSVMaxFileName)) {
                SyntaxErr("mode file name longer than %d characters\n", kSVMaxFileName);
                return false;
            }
            fname = name.c_str();
            flipvmp = flag == 1;
        } else {
            size_t b = line.find_first_not_of(" \t");
            const size_t e = b == std::string::npos ? b : line.find_first_of(" \t", b);
            const std::string word = b == std::string::npos ? std::string() : line.substr(b, e - b);
            if (word.size() > size_t(kSVMaxFileName)) {
                SyntaxErr("mode file name longer than %d characters\n", kSVMaxFileName);
                return false;
            }
            fname = word == "NULL" ? "" : word.c_str();
        }
    }
    intensitywindows.unalloc();
    intensitywindows.SetNameSpace(ns);
    TextBlock masks;
    if (masks.LoadBlock(block))
        intensitywindows.ReadTB(masks);
    else
        SyntaxErr("could not load mask regions\n");
    return true;
}

// -------------------------------------------------------------------- mixing

void SVInputDefinition::SetToWeighted(const SVInputDefinition& a, const SVInputDefinition& b, const WeightType& w)
{
    if (zrerr()) return;
    if (inputType != a.inputType || inputType != b.inputType) {
        zrerr().set("incompatible input types\n");
        return;
    }
    const double wm = w.defaultWeight;
    auto mix = [&](zrParameter<double>& p, const zrParameter<double>& pa, const zrParameter<double>& pb, double wt) {
        p = wgInterpolateParameter(pa, pb, wt);
    };
    switch (inputType) {
    case SV_INPUT_MODE:
        if (cpt != a.cpt || cpt != b.cpt) zrerr().set("canot interpolate different input modes\n");
        return;
    case SV_INPUT_VECTOR: {
        const int n = std::min(a.vec.size(), b.vec.size());
        vec.alloc(n);
        for (int i = 1; i <= n; ++i) vec[i] = a.vec[i] + (b.vec[i] - a.vec[i]) * wm;
        return;
    }
    case SV_INPUT_BEAM:
        if (iprofType != a.iprofType || iprofType != b.iprofType) {
            zrerr().set("incompatible intensity profiles\n");
            return;
        }
        if (phaseType != a.phaseType || phaseType != b.phaseType) {
            zrerr().set("incompatible phase profiles\n");
            return;
        }
        intensitywindows.SetToWeighted(a.intensitywindows, b.intensitywindows, w);
        if (zrerr()) return;
        pivxy.SetToWeighted(a.pivxy, b.pivxy, w);
        if (zrerr()) return;
        mix(pivz, a.pivz, b.pivz, wm);
        mix(h_tilt, a.h_tilt, b.h_tilt, w.xWeight);
        mix(v_tilt, a.v_tilt, b.v_tilt, w.yWeight);
        mix(refrot, a.refrot, b.refrot, wm);
        mix(refdist, a.refdist, b.refdist, wm);
        mix(gaussw, a.gaussw, b.gaussw, wm);
        mix(gaussh, a.gaussh, b.gaussh, wm);
        mix(theta, a.theta, b.theta, wm);
        mix(n0, a.n0, b.n0, wm);
        mix(phi, a.phi, b.phi, wm);
        return;
    default:
        intensitywindows.SetToWeighted(a.intensitywindows, b.intensitywindows, w);
        return;
    }
}

// ---------------------------------------------------------------- evaluation

void SVInputDefinition::OnDeclareChildren(DepTreeEvent& event)
{
    if (!owner) {
        CodeError("SVInputDefinition 1", "svutils", __LINE__);
        return;
    }
    CheckSum* c = getEvtCsum(event);
    if (c) c->Append(inputType);
    if (wgEVlistImpl* l = SideList()) {
        if (inputType == SV_INPUT_MODE || inputType == SV_INPUT_VECTOR)
            event.DeclareChild(&l->synthBetas);
        else
            event.DeclareChild(&l->profiles);
    }
    if (!c) return;
    switch (inputType) {
    case SV_INPUT_MODE:
        c->Append(cpt);
        break;
    case SV_INPUT_VECTOR:
        for (int i = 1; i <= vec.size(); ++i) c->Append(vec[i]);
        c->Append(normalise);
        break;
    case SV_INPUT_BEAM:
        for (int i = 1; i <= intensitywindows.count(); ++i) c->Append(intensitywindows[i].GetCheckSum());
        c->Append(pivxy.GetCheckSum());
        c->Append(pivz.GetValue());
        c->Append(h_tilt.GetValue());
        c->Append(v_tilt.GetValue());
        c->Append(refrot.GetValue());
        c->Append(iprofType);
        if (iprofType != 0) {
            c->Append(gaussw.GetValue());
            c->Append(gaussh.GetValue());
            c->Append(refdist.GetValue());
        }
        c->Append(phaseType);
        c->Append(theta.GetValue());
        c->Append(phi.GetValue());
        c->Append(n0.GetValue());
        break;
    case SV_INPUT_FILE:
        for (int i = 1; i <= intensitywindows.count(); ++i) c->Append(intensitywindows[i].GetCheckSum());
        c->Append(fname.Chars());
        c->Append(flipvmp);
        c->Append(static_cast<long long>(zrFileModDate(fname.Chars())));
        break;
    default:
        break;
    }
}

void SVInputDefinition::OnEvaluate()
{
    if (zrerr()) return;
    SVelement* e = owner ? owner->Element() : nullptr;
    int n = 0;
    if (e && e->IsKindOf(SVsection::getStaticClassInfo())) {
        SVsection* s = static_cast<SVsection*>(e);
        n = side == SV_SIDE_LHS ? s->GetLhsNmodes() : s->GetRhsNmodes();
    }
    coeffs.alloc(n);
    if (inputType == SV_INPUT_MODE) {
        if (cpt > n) {
            zrerr().set("Input mode index was out of range");
            return;
        }
        if (cpt >= 1) coeffs[cpt] = 1;
        return;
    }
    if (inputType == SV_INPUT_VECTOR) {
        const int m = std::min(n, vec.size());
        double sum = 0;
        for (int i = 1; i <= m; ++i) {
            coeffs[i] = vec[i];
            sum += std::norm(vec[i]);
        }
        const cx s = std::sqrt(cx(sum, 0));
        if (normalise && s != cx(0))
            for (int i = 1; i <= m; ++i) coeffs[i] /= s;
        return;
    }
    wgEVlistImpl* l = SideList();
    if (!l) return;
    if (inputType != SV_INPUT_BEAM && inputType != SV_INPUT_FILE) return;
    BuildInputField();
    if (zrerr()) return;
    ModeSet ms;
    GetModes(l, ms);
    const int nx = l->mlp.nx.GetValue(), ny = l->mlp.ny.GetValue();
    wgLayerStackArray map1, map2;
    map1.resize(nx, ny);
    map2.resize(nx, ny);
    const double tilts[4] = {0, 0, 0, 0};
    for (int i = 1; i <= std::min(n, ms.n); ++i) {
        wgVMProfile* p = ms.at(i)->profile.Profile();
        if (!p) {
            zrerr().set("unable to build profile\n");
            return;
        }
        cx o1 = 0, o2 = 0;
        wgCalcVMPOverlap(inputField, *p, *p, tilts, o1, o2, 0x10101u, &map1, &map2, false);
        if (zrerr()) return;
        coeffs[i] = side == SV_SIDE_LHS ? (o1 + o2) / 2.0 : (o1 - o2) / 2.0;
        if (wgRunStep()) return;
    }
}

// -------------------------------------------------------------- input field

void SVInputDefinition::BuildInputField()
{
    if (zrerr()) return;
    // A mode file's field takes no divisor: it is read once.
    if (inputType != SV_INPUT_BEAM) {
        CalcInputField(1);
        return;
    }
    // The unit of power: the same beam untilted, centred and unmasked.
    zrNameSpace* ns = GetNameSpace();
    const zrParameter<double> ht(ns, h_tilt), vt(ns, v_tilt);
    wgJointAlignment align;
    align.CopyFrom(pivxy.GetNameSpace(), pivxy);
    IntensityWindowList masks;
    CopyWindows(masks, intensitywindows, intensitywindows.GetNameSpace());
    h_tilt = 0.0;
    v_tilt = 0.0;
    pivxy.xalign = pivxy.yalign = 0;
    pivxy.xoff = 0.0;
    pivxy.yoff = 0.0;
    intensitywindows.unalloc();
    CalcInputField(1);
    cx P = 0;
    if (!zrerr()) P = inputField.normalise(true);
    const double N = std::abs(P) != 0 ? std::abs(P) : 1;
    h_tilt.CopyFrom(ns, ht);
    v_tilt.CopyFrom(ns, vt);
    pivxy.CopyFrom(align.GetNameSpace(), align);
    CopyWindows(intensitywindows, masks, masks.GetNameSpace());
    if (!zrerr()) CalcInputField(N);
}

double SVInputDefinition::getiprofile(double u, double v) const
{
    if (iprofType == 0) return 1;
    if (iprofType == 1) {
        const double gw = gaussw.GetValue(), gh = gaussh.GetValue();
        if (!(gw > 0 && gh > 0)) return 0;
        auto f = [](double q) { return q * q > 100 ? 0.0 : std::exp(-q * q); };
        return f(u / gw) * f(v / gh);
    }
    CodeError("getiprofile", "svutils", __LINE__);
    return 0;
}

void SVInputDefinition::BuildIntensityMask(Array2d<double>& M, int nx, int ny, double W, double H)
{
    M.alloc(0, ny, 0, nx);
    const int nw = intensitywindows.count();
    std::vector<double> ox(size_t(nw) + 1), oy(size_t(nw) + 1);
    const RectT<double> box(0, H, W, 0);
    for (int k = 1; k <= nw; ++k) {
        IntensityWindow& w = intensitywindows[k];
        double sw = 0, sh = 0;
        if (w.shape) w.shape->getBounds(sw, sh);
        w.alignment.CalcOffsets(ox[size_t(k)], oy[size_t(k)], box, RectT<double>(0, sh, sw, 0), 1);
    }
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            if (nw == 0) {
                M[j][i] = 1;
                continue;
            }
            const double X = (nx > 0 ? W * i / nx : 0) - W / 2, Y = (ny > 0 ? H * j / ny : 0) - H / 2;
            double p = 1;
            for (int k = 1; k <= nw; ++k) {
                IntensityWindow& w = intensitywindows[k];
                if (w.shape && w.shape->Contains(PointT<double>(X - ox[size_t(k)], Y - oy[size_t(k)])))
                    p *= 1 - w.tCoeff.GetValue();
            }
            M[j][i] = 1 - p;
        }
}

void SVInputDefinition::CalcInputField(double divisor)
{
    if (zrerr()) return;
    wgEVlistImpl* l = SideList();
    if (!l || !l->GetWGuide()) {
        zrerr().set(
            "Modes of Input Waveguide have not been calculated. Please calculate the modes and try again/n");
        return;
    }
    const int nx = l->mlp.nx.GetValue(), ny = l->mlp.ny.GetValue();
    double W = 0, H = 0;
    l->GetWGuide()->GetSize(W, H);
    wgProfileGrid G;
    G.nx = nx;
    G.ny = ny;
    G.xmin = 0;
    G.xmax = W;
    G.ymin = 0;
    G.ymax = H;
    const double lambda = l->GetSolverParms().lambda.GetValue();
    if (inputType == SV_INPUT_BEAM) {
        if (!(lambda > 0)) {
            zrerr().set("invalid wavelength\n");
            return;
        }
        const double k0 = 6.283185307179586 / lambda;
        Array2d<double> M;
        BuildIntensityMask(M, nx, ny, W, H);
        double xp = 0, yp = 0;
        pivxy.CalcOffsets(xp, yp, RectT<double>(0, H, W, 0), RectT<double>(0, 0, 0, 0), 0);
        const double th = h_tilt.GetValue() * kDeg, tv = v_tilt.GetValue() * kDeg, rho = refrot.GetValue() * kDeg;
        const double sh = std::sin(th), ch = std::cos(th), sv = std::sin(tv), cv = std::cos(tv);
        const double sr = std::sin(rho), cr = std::cos(rho);
        const double d[3] = {sv * ch, sh, -cv * ch};
        const double e1[3] = {-sv * sh * cr - sr * cv, cr * ch, cv * sh * cr - sr * sv};
        const double e2[3] = {-sv * sh * sr + cr * cv, sr * ch, cv * sh * sr + cr * sv};
        const double pz = pivz.GetValue();
        const double s = pz > 0 ? 1 : -1;
        const double D = 1e-12 * std::sqrt(W * W + H * H);
        const double zp = std::fabs(pz) > D ? pz : s * D;
        // A beam axis in the input plane never reaches it.
        if (std::fabs(cv * ch) < 1e-12) {
            zrerr().set("beam axis lies in the input plane (tilt of 90 degrees)\n");
            return;
        }
        const double t = zp / (cv * ch);
        const double xa = xp - t * d[0], ya = yp - t * d[1];
        const double nIn = n0.GetValue();
        const double K = (side == SV_SIDE_LHS ? 1 : -1) * nIn * kY0;
        const double thE = theta.GetValue() * kDeg, ph = phi.GetValue();
        const double st = std::sin(thE), ct = std::cos(thE);
        const double rd = refdist.GetValue();
        inputField.SetGrid(G, true);
        if (zrerr()) return;
        inputField.Zero(false);
        inputField.lambda = lambda;
        // The beam's wavenumber in its medium (the overlaps' tilt ramps).
        inputField.setBeta(nIn * k0);
        wgVMPLine line;
        for (int i = 0; i <= nx; ++i) {
            inputField.GetStoredLine(line, i);
            if (zrerr()) return;
            const double x = nx > 0 ? W * i / nx : 0;
            for (int j = 0; j <= ny; ++j) {
                const double y = ny > 0 ? H * j / ny : 0;
                double u = 0, v = 0, psi = 0;
                if (phaseType == 0) {
                    u = (x - xa) * e2[0] + (y - ya) * e2[1];
                    v = (x - xa) * e1[0] + (y - ya) * e1[1];
                    psi = nIn * k0 * (x * d[0] + y * d[1]);
                } else if (phaseType == 1 || phaseType == 2) {
                    const double r[3] = {x - xp, y - yp, zp};
                    const double a = r[0] * e1[0] + r[1] * e1[1] + r[2] * e1[2];
                    const double b = r[0] * e2[0] + r[1] * e2[1] + r[2] * e2[2];
                    const double w = (xp - x) * d[0] + (yp - y) * d[1] - zp * d[2];
                    const double R = phaseType == 1 ? std::sqrt(a * a + b * b + w * w) : std::sqrt(a * a + w * w);
                    u = rd * b / t;
                    v = rd * a / t;
                    psi = -s * nIn * k0 * R;
                } else {
                    CodeError("SVInputDefinition::OnEvaluate", "svutils", __LINE__);
                    inputField.Zero(false);
                    return;
                }
                const double A = getiprofile(u, v) * M[j][i] / divisor;
                const cx Q = std::polar(1.0, psi), P = Q * std::polar(1.0, ph);
                // E = A (sin th e1 P + cos th e2 Q); H = n0 Y0 z x E.
                const cx ex = A * (st * e1[0] * P + ct * e2[0] * Q), ey = A * (st * e1[1] * P + ct * e2[1] * Q);
                const cx hx = A * K * (ct * e1[0] * Q - st * e2[0] * P), hy = A * K * (ct * e1[1] * Q - st * e2[1] * P);
                line.re[0][j] = float(ex.real());
                line.im[0][j] = float(ex.imag());
                line.re[1][j] = float(ey.real());
                line.im[1][j] = float(ey.imag());
                line.re[3][j] = float(hx.real());
                line.im[3][j] = float(hx.imag());
                line.re[4][j] = float(hy.real());
                line.im[4][j] = float(hy.imag());
                line.re[6][j] = float(nIn * nIn);
                line.im[6][j] = 0;
            }
            line.release();
        }
        inputField.components = WG_CPT_EX | WG_CPT_EY | WG_CPT_HX | WG_CPT_HY;
        return;
    }
    if (inputType != SV_INPUT_FILE) return;
    const char* suffix = getsuffix(fname.Chars());
    wgVMProfile file;
    if (suffix && std::strcmp(suffix, "amf") == 0)
        file.readAMF(fname.Chars());
    else if (suffix && std::strcmp(suffix, "bmf") == 0)
        file.readBMF(fname.Chars());
    else {
        zrerr().set("unrecognised suffix in mode file\n\"%s\"", fname.Chars());
        return;
    }
    if (zrerr()) return;
    // A file of a single line (a cut) holds no field over an area.
    if (file.grid.nx < 1 || file.grid.ny < 1) {
        zrerr().set("mode file \"%s\": %s = 0 must be above 0 for an input field\n", fname.Chars(),
                    file.grid.nx < 1 ? "nxseg" : "nyseg");
        return;
    }
    const uint32_t need = WG_CPT_EX | WG_CPT_EY | WG_CPT_HX | WG_CPT_HY;
    if ((file.components & need) != need) {
        zrerr().set("fields missing from amf/bmf file - need Ex,Ey,Hx,Hy");
        return;
    }
    wgVMProfile res;
    res.grid = G;
    res.ResampleFrom(file, 0);
    if (zrerr()) return;
    res.MakeComplex();
    if (zrerr()) return;
    inputField.SetGrid(G, true);
    if (zrerr()) return;
    inputField.Zero(false);
    inputField.lambda = lambda;
    inputField.setBeta(file.hasBeta() ? file.getBeta() : cx(lambda > 0 ? 6.283185307179586 / lambda : 0, 0));
    Array2d<double> M;
    BuildIntensityMask(M, nx, ny, W, H);
    wgVMPLine line, src;
    const float flip = flipvmp ? -1.0f : 1.0f;
    for (int i = 0; i <= nx; ++i) {
        inputField.GetStoredLine(line, i);
        res.GetLine(src, i);
        if (zrerr()) return;
        for (int j = 0; j <= ny && j < src.size; ++j) {
            const float m = float(M[j][i]);
            for (int c : {1, 4}) {
                line.re[c][j] = m * src.re[c][j];
                line.im[c][j] = m * src.im[c][j];
            }
            for (int c : {0, 3}) {
                line.re[c][j] = flip * m * src.re[c][j];
                line.im[c][j] = flip * m * src.im[c][j];
            }
        }
        line.release();
        src.release();
    }
    inputField.components = need;
}

wgVMProfile* SVInputDefinition::GetInputField()
{
    if (zrerr()) return nullptr;
    SVelement* e = owner ? owner->Element() : nullptr;
    if (owner && e) {
        double lambda = owner->GetLambda();
        e->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
    }
    if (zrerr()) return nullptr;
    wgEVlistImpl* l = SideList();
    if (inputType == SV_INPUT_MODE) {
        if (!l) return nullptr;
        // The modes as the coefficients see them (the search follows the
        // list's own settings), then their profiles.
        l->synthBetas.Update(nullptr);
        if (zrerr() || cpt < 1 || cpt > l->nActiveEVs()) return nullptr;
        l->profiles.Update(nullptr);
        wgEval* m = l->getActiveEV(cpt);
        if (zrerr() || !m) return nullptr;
        return m->profile.Profile();
    }
    if (inputType == SV_INPUT_VECTOR) {
        if (!l || !l->GetWGuide()) return nullptr;
        l->profiles.Update(nullptr);
        if (zrerr()) return nullptr;
        const int n = l->nActiveEVs();
        Vector<cx> c(n), zero(n), F, B;
        for (int i = 1; i <= std::min(n, vec.size()); ++i) c[i] = vec[i];
        const wgProfileGrid g =
            wgGetProfileGrid(*l->GetWGuide(), l->GetSolverParms(), l->mlp.nx.GetValue(), l->mlp.ny.GetValue());
        buildXYprofile(inputField, g, F, B, l, 1, c, zero, SV_FIELD_FWD, 0);
        return zrerr() ? nullptr : &inputField;
    }
    BuildInputField();
    return zrerr() ? nullptr : &inputField;
}
