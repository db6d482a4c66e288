#include "tessolan/engines/wgsolverparms.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessolan/engines/wgclocale.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

// ---------------------------------------------------------------- wgSolverParms

zrClassInfo wgSolverParms::cinfo_wgSolverParms("wgSolverParms", &ZRObject::cinfo_ZRObject, nullptr,
                                               wgSolverParms::CreateObject);

ZRObject* wgSolverParms::CreateObject() { return new wgSolverParms; }

zrClassInfo* wgSolverParms::getClassInfo() const { return &cinfo_wgSolverParms; }

wgSolverParms::wgSolverParms() : lambda(wgDefaultLambda), hcurv(0.0) {}

wgSolverParms::wgSolverParms(const wgSolverParms& other)
    : ZRObject(other),
      lambda(other.lambda),
      hcurv(other.hcurv),
      solvid(other.solvid),
      hsymmetry(other.hsymmetry),
      vsymmetry(other.vsymmetry),
      buff(other.buff),
      parent(other.parent)
{}

wgSolverParms& wgSolverParms::operator=(const wgSolverParms& other)
{
    if (this == &other) return *this;
    ZRObject::operator=(other);
    lambda = other.lambda;
    hcurv = other.hcurv;
    solvid = other.solvid;
    hsymmetry = other.hsymmetry;
    vsymmetry = other.vsymmetry;
    buff = other.buff;
    parent = other.parent;
    return *this;
}

wgSolverParms::~wgSolverParms() = default;

void wgSolverParms::CopyFrom(zrNameSpace* space, const wgSolverParms& other)
{
    lambda.CopyFrom(space, other.lambda);
    hcurv.CopyFrom(space, other.hcurv);
    solvid = other.solvid;
    hsymmetry = other.hsymmetry;
    vsymmetry = other.vsymmetry;
    buff = other.buff;
}

void wgSolverParms::SetParent(const wgSolverParms* p)
{
    parent = p;
    lambda.SetParent(p ? &p->lambda : nullptr);
    hcurv.SetParent(p ? &p->hcurv : nullptr);
}

const wgSolverParms& wgSolverParms::FindActive() const
{
    const wgSolverParms* r = this;
    // A chain is a handful of records; the bound only stops a cycle that a
    // broken owner could have made.
    for (int depth = 0; r->solvid == 0 && r->parent && depth < 1000; ++depth) r = r->parent;
    return *r;
}

void wgSolverParms::SetSolverId(int id)
{
    if ((id ^ solvid) & wgSOLVER_FAMILY_MASK) buff = "";
    solvid = id;
}

bool wgSolverParms::IsValid() const
{
    if (!(lambda.GetValue() > 0.0)) return false;
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solvid);
    return e.ops.isValid && e.ops.isValid(*this);
}

bool wgSolverParms::BasicEquals(const wgSolverParms& other) const
{
    return lambda == other.lambda && solvid == other.solvid;
}

bool wgSolverParms::SameSolverParms(const wgSolverParms& other) const
{
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solvid);
    return e.ops.sameParms && e.ops.sameParms(*this, other);
}

CheckSum wgSolverParms::GetCheckSum() const { return wgSolverParmsCheckSum(*this, true); }

CheckSum wgSolverParmsCheckSum(const wgSolverParms& p, bool all)
{
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(p.solvid);
    if (e.id == 0) {
        zrerr().set("Unexpected solver id\n");
        return CheckSum();
    }
    return e.ops.checkSum ? e.ops.checkSum(p, all) : CheckSum();
}

void wgSolverParms::MakeCompatibleKind(int guideKind, int fibreSubtype, bool oneD)
{
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (guideKind != 0) {
        const int inForce = FindActive().solvid;
        int f = inForce & wgSOLVER_FAMILY_MASK;
        int c = inForce & wgSOLVER_COMPLEX;
        int o = inForce & wgSOLVER_OPTION_MASK;
        bool known = true;
        if (guideKind == 1 || guideKind == 4) {
            if (f != 1 && f != 3 && f != 6) f = 7;
            if (f == 1 || f == 7) {
                if (o != 64 && o != 16 && o != 32) o = 64;
            } else if (f == 3) {
                o = 64;
            }
        } else if (guideKind == 2 && fibreSubtype != 1 && f == 1 && reg.Find(f | c).available &&
                   reg.Find(f | c).SupportsKind(2)) {
            // Film mode matching solves a fibre cut into slices: a fibre
            // whose solver is chosen so keeps it, with that solver's options.
            if (o != 64 && o != 16 && o != 32) o = 64;
        } else if (guideKind == 2) {
            if (fibreSubtype == 1) {
                f = 5;
                c = 0;
                if (o == 0) o = 48;
            } else if (f == 2) {
                if (o == 0) o = 48;
            } else if (f == 4) {
                if (o != 0 && o != 64) o = 0;
            } else if (f == 128) {
                // options stay
            } else if (reg.Find(4).available) {
                f = 4;
                o = 64;
            } else {
                f = 2;
                o = 48;
            }
        } else {
            known = false;
        }
        const int id = f | c | o;
        if (known && id != inForce) SetSolverId(id);
    }
    const wgSolverParms& active = FindActive();
    if (active.hsymmetry < 0 || active.hsymmetry > 3) hsymmetry = 0;
    if (active.vsymmetry < 0 || active.vsymmetry > 3) vsymmetry = 0;
    const wgCalcEngineInfo& e = reg.Find(FindActive().solvid);
    if (e.ops.limitParms) e.ops.limitParms(*this, oneD);
}

const char* wgSymmetryText(int code, bool horizontal)
{
    if (horizontal) return code == 1 ? "ExHsymm" : code == 2 ? "EyHsymm" : "";
    return code == 1 ? "EyVsymm" : code == 2 ? "ExVsymm" : "";
}

bool wgCheckWavelength(double l) { return zrCheckRange("lambda", l, wgMinLambda, wgMaxLambda); }

bool wgCheckSolverId(int id)
{
    const wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
    if (id == 0 || (id > 0 && id <= wgMaxSolverId && reg.Find(id).id != 0)) return true;
    std::string ids;
    Array1d<const wgCalcEngineInfo*> all;
    reg.GetEntries(all, false);
    for (int i = 0; i < all.get_dim(); ++i) {
        char b[64];
        std::snprintf(b, sizeof b, ", %d (%s)", int(all[i]->id), reg.GetSolverName(all[i]->id));
        ids += b;
    }
    zrerr().set("solvid = %d is outside its allowed range: 0 (the parent's solver)%s, each with its option bits\n",
                id, ids.c_str());
    return false;
}

void wgSolverParms::GetBounds(std::vector<zrBound>& out) const
{
    out.push_back(zrBoundOf(solvid, "solvid", 0, wgMaxSolverId));
    out.push_back(zrBoundOf(hsymmetry, "hsymmetry", 0, 3));
    out.push_back(zrBoundOf(vsymmetry, "vsymmetry", 0, 3));
}

bool wgSolverParms::CheckBounds() const
{
    if (!zrCheckBoundsOf(*this) || !wgCheckSolverId(solvid)) return false;
    return lambda.IsUndefined() || wgCheckWavelength(lambda.GetValue());
}

namespace {

// The longest parameter text a block carries.
constexpr size_t kMaxSolverTextLength = 1000;

// The solver text as the block keeps it: the line of the block ends where
// the text ends, so blanks around it do not survive a save and are dropped
// here, once; a text the line cannot carry (a line end, the comment mark
// "//", the 0xA3 end mark, or more than the reader takes) is refused.
bool NormaliseSolverText(ZRString& text, const char* name)
{
    std::string t = text.Chars();
    const size_t b = t.find_first_not_of(" \t");
    t.erase(0, b == std::string::npos ? t.size() : b);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    // "buff = \"V2 30 0 1\"" (a blank after the "=") hands the text over
    // with its quotes, which no solver text holds: take them off as the
    // command language does for a quoted text.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        t = UnquoteText(ZRString(t.c_str())).Chars();
        const size_t c = t.find_first_not_of(" \t");
        t.erase(0, c == std::string::npos ? t.size() : c);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    }
    if (t.find_first_of("\r\n\xA3") != std::string::npos || t.find("//") != std::string::npos ||
        t.size() > kMaxSolverTextLength) {
        zrerr().set("could not set \"%s\" to \"%s\": a solver text is one line of at most %d characters without "
                    "\"//\"\n",
                    name ? name : "", zrShownText(text.Chars()).Chars(), int(kMaxSolverTextLength));
        return false;
    }
    text = t.c_str();
    return true;
}

}  // namespace

void wgSolverParms::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (elt.getScalarPtr() == static_cast<void*>(&buff)) {
        const ZRString old = buff;
        if (zrStoreParam(elt, value, name) && !NormaliseSolverText(buff, name)) buff = old;
        return;
    }
    if (elt.getScalarPtr() != static_cast<void*>(&lambda)) {
        const int oldId = solvid;
        if (!zrStoreBoundedOf(*this, elt, value, name)) {
            ZRObject::SetParam(elt, value, name);
            return;
        }
        if (elt.getScalarPtr() == static_cast<void*>(&solvid) && !wgCheckSolverId(solvid)) solvid = oldId;
        return;
    }
    const zrParameter<double> old(lambda);
    if (!zrStoreParam(elt, value, name)) return;
    // An unset wavelength shows the parent's.
    if (lambda.IsUndefined() || wgCheckWavelength(lambda.GetValue())) return;
    lambda = old;
}

void wgSolverParms::OnPublish()
{
    ZRObject::OnPublish();
    PublishContainerParameter<double> cl(lambda);
    PublishObj("lambda", cl, "[um] wavelength", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> cc(hcurv);
    PublishObj("hcurv", cc, "[1/um] horizontal waveguide curvature (=1/rad. of curvature)", false, nullptr, nullptr, 0,
               nullptr, nullptr, nullptr);
    int& id = solvid;
    PublishVar("solvid", id, "solver ID", false);
    int& hs = hsymmetry;
    PublishVar("hsymmetry", hs, "allowed horizontal mode symmetries0=none,1=symmetric Ex,2=symmetric Ey,3=both", false);
    int& vs = vsymmetry;
    PublishVar("vsymmetry", vs, "allowed vertical mode symmetries0=none,1=symmetric Ey,2=symmetric Ex,3=both", false);
    PublishVar("buff", buff, "solver-specific parameters", false);
}

// ---------------------------------------------------------------- wgZidodParms

zrClassInfo wgZidodParms::cinfo_wgZidodParms("wgZidodParms", &ZRObject::cinfo_ZRObject, nullptr,
                                             wgZidodParms::CreateObject);

ZRObject* wgZidodParms::CreateObject() { return new wgZidodParms; }

zrClassInfo* wgZidodParms::getClassInfo() const { return &cinfo_wgZidodParms; }

wgZidodParms::wgZidodParms() : maxnmodes(10), speed(0), mintefrac(0), maxtefrac(100), nx(60), ny(60)
{
    evstart.SetValue(ZRString("1.0e50"));
    evend.SetValue(ZRString("-1.0e50"));
}

wgZidodParms::wgZidodParms(const wgZidodParms& other)
    : ZRObject(other),
      maxnmodes(other.maxnmodes),
      evstart(other.evstart),
      evend(other.evend),
      speed(other.speed),
      mintefrac(other.mintefrac),
      maxtefrac(other.maxtefrac),
      nx(other.nx),
      ny(other.ny),
      autorun(other.autorun)
{}

wgZidodParms& wgZidodParms::operator=(const wgZidodParms& other)
{
    if (this == &other) return *this;
    ZRObject::operator=(other);
    maxnmodes = other.maxnmodes;
    evstart = other.evstart;
    evend = other.evend;
    speed = other.speed;
    mintefrac = other.mintefrac;
    maxtefrac = other.maxtefrac;
    nx = other.nx;
    ny = other.ny;
    autorun = other.autorun;
    return *this;
}

wgZidodParms::~wgZidodParms() = default;

void wgZidodParms::CopyFrom(zrNameSpace* space, const wgZidodParms& other)
{
    autorun = other.autorun;
    maxnmodes.CopyFrom(space, other.maxnmodes);
    evstart.CopyFrom(space, other.evstart);
    evend.CopyFrom(space, other.evend);
    speed.CopyFrom(space, other.speed);
    mintefrac.CopyFrom(space, other.mintefrac);
    maxtefrac.CopyFrom(space, other.maxtefrac);
    nx.CopyFrom(space, other.nx);
    ny.CopyFrom(space, other.ny);
}

bool wgZidodParms::operator==(const wgZidodParms& o) const
{
    return maxnmodes == o.maxnmodes && evstart == o.evstart && evend == o.evend && speed == o.speed &&
           mintefrac == o.mintefrac && maxtefrac == o.maxtefrac && nx == o.nx && ny == o.ny && autorun == o.autorun;
}

void wgZidodParms::SetParent(const wgZidodParms* p)
{
    maxnmodes.SetParent(p ? &p->maxnmodes : nullptr);
    evstart.SetParent(p ? &p->evstart : nullptr);
    evend.SetParent(p ? &p->evend : nullptr);
    speed.SetParent(p ? &p->speed : nullptr);
    mintefrac.SetParent(p ? &p->mintefrac : nullptr);
    maxtefrac.SetParent(p ? &p->maxtefrac : nullptr);
    nx.SetParent(p ? &p->nx : nullptr);
    ny.SetParent(p ? &p->ny : nullptr);
}

void wgSolverParms::MayInherit()
{
    lambda.MayInherit();
    hcurv.MayInherit();
}

void wgZidodParms::MayInherit()
{
    for (zrParameter<int>* p : {&maxnmodes, &speed, &mintefrac, &maxtefrac, &nx, &ny}) p->MayInherit();
    evstart.MayInherit();
    evend.MayInherit();
}

void wgZidodSettings::MayInherit()
{
    svp.MayInherit();
    mlp.MayInherit();
}

void wgZidodParms::UnsetAll()
{
    const ZRString none("");
    maxnmodes.SetExpression(nullptr, none);
    evstart.SetExpression(nullptr, none);
    evend.SetExpression(nullptr, none);
    speed.SetExpression(nullptr, none);
    mintefrac.SetExpression(nullptr, none);
    maxtefrac.SetExpression(nullptr, none);
    nx.SetExpression(nullptr, none);
    ny.SetExpression(nullptr, none);
}

void wgZidodParms::GetBounds(std::vector<zrBound>& out) const
{
    // "No limit" (0) asks for every mode of the window: only a window with
    // a floor holds a finite number of them, so 0 needs a floor and a
    // floor may be lifted only while there is a limit.  The window is
    // bounded by the largest index any element takes, and each end lies on
    // its side of the other.
    const double top = evstart.GetValue(), floor = evend.GetValue();
    const bool noFloor = wgIsNoLowerBound(floor), noLimit = maxnmodes.GetValue() <= 0;
    out.push_back(zrBoundOf(maxnmodes, "maxnmodes", noFloor ? 1 : 0, wgMaxModes));
    out.push_back(zrBoundOf(evstart, "evstart", noFloor ? -wgMaxEvBound : std::max(floor, -wgMaxEvBound), 1e50));
    out.push_back(zrBoundOf(evend, "evend", noLimit ? -wgMaxEvBound : -1e50,
                            wgIsNoUpperBound(top) ? wgMaxEvBound : std::min(top, wgMaxEvBound)));
    out.push_back(zrBoundOf(speed, "speed", 0, 1));
    out.push_back(zrBoundOf(nx, "nx", 1, wgMaxProfilePoints));
    out.push_back(zrBoundOf(ny, "ny", 1, wgMaxProfilePoints));
    out.push_back(zrBoundOf(mintefrac, "mintefrac", 0, 100));
    out.push_back(zrBoundOf(maxtefrac, "maxtefrac", 0, 100));
}

bool wgZidodParms::CheckBounds() const
{
    return zrCheckBoundsOf(*this);
}

void wgZidodParms::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (!zrStoreBoundedOf(*this, elt, value, name)) ZRObject::SetParam(elt, value, name);
}

namespace {
double SignedSquare(double v) { return v < 0 ? -v * v : v * v; }
double SignedRoot(double u) { return u < 0 ? -std::sqrt(-u) : std::sqrt(u); }
}  // namespace

// The markers are 1e50; files written by earlier versions may hold a value
// a few units off it (their number reader was not correctly rounded): any
// bound at least this large is the marker.
bool wgIsNoUpperBound(double v) { return v >= 0.999999999e50; }
bool wgIsNoLowerBound(double v) { return v <= -0.999999999e50; }

void wgZidodParms::GetEvRange(double& upper, double& lower) const
{
    const double s = evstart.GetValue(), e = evend.GetValue();
    upper = wgIsNoUpperBound(s) ? 1e50 : SignedSquare(s);
    lower = wgIsNoLowerBound(e) ? -1e50 : SignedSquare(e);
}

void wgZidodParms::SetEvRange(double upper, double lower)
{
    evstart.SetValue(wgIsNoUpperBound(upper) ? 1e50 : SignedRoot(upper));
    evend.SetValue(wgIsNoLowerBound(lower) ? -1e50 : SignedRoot(lower));
}

void wgZidodParms::OnPublish()
{
    ZRObject::OnPublish();
    PublishVar("autorun", autorun, "run autobuilder automatically, val: 1 or 0", false);
    struct Item {
        const char* name;
        zrParameter<int>* p;
        const char* help;
    };
    const Item ints1[] = {{"speed", &speed, "zidod behaviour, val: 0=best,1=fast"},
                          {"mintefrac", &mintefrac, "min TE frac of ev's found"},
                          {"maxtefrac", &maxtefrac, "max TE frac of ev's found"},
                          {"maxnmodes", &maxnmodes, "max num. of ev's found"}};
    for (const Item& it : ints1) {
        PublishContainerParameter<int> c(*it.p);
        PublishObj(it.name, c, it.help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    PublishContainerParameter<double> cs(evstart);
    PublishObj("evstart", cs, "upper bound on ev's found", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<double> ce(evend);
    PublishObj("evend", ce, "lower bound on ev's found", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<int> cx(nx);
    PublishObj("nx", cx, "X resolution of profiles", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    PublishContainerParameter<int> cy(ny);
    PublishObj("ny", cy, "Y resolution of profiles", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

CheckSum wgGetZidodCheckSum(const wgSolverParms& svp, const wgZidodParms& mlp)
{
    CheckSum c = wgSolverParmsCheckSum(svp, true);
    c.Append(int(mlp.maxnmodes.GetValue()));
    c.Append(mlp.evstart.GetValue());
    c.Append(mlp.evend.GetValue());
    c.Append(int(mlp.mintefrac.GetValue()));
    c.Append(int(mlp.maxtefrac.GetValue()));
    if (svp.solvid & 7) {
        c.Append(int(mlp.nx.GetValue()));
        c.Append(int(mlp.ny.GetValue()));
    }
    return c;
}

// ---------------------------------------------------------------- wgZidodSettings

const TBlockSig wgZidodSettings::tbSig = {"zidod_parms", 1, 3};

wgZidodSettings::wgZidodSettings(const wgZidodSettings& other) : svp(other.svp), mlp(other.mlp) {}

wgZidodSettings& wgZidodSettings::operator=(const wgZidodSettings& other)
{
    if (this == &other) return *this;
    block.reset();
    svp = other.svp;
    mlp = other.mlp;
    return *this;
}

void wgZidodSettings::SetParent(const wgZidodSettings* p)
{
    svp.SetParent(p ? &p->svp : nullptr);
    mlp.SetParent(p ? &p->mlp : nullptr);
}

const wgSolverParms& wgZidodSettings::GetActiveSolverParms() const
{
    if (svp.solvid != 0 || !svp.GetParent()) return svp;
    return svp.GetParent()->FindActive();
}

namespace {

// A bound as written: a plain value in its shortest exact form, anything
// else in the parameter's own text form.
std::string BoundText(const zrParameter<double>& p)
{
    if (p.IsValue()) return zrWriteNumber<double>(p.GetValue()).Chars();
    return std::string(p.Write().Chars());
}

}  // namespace

TextBlock* wgZidodSettings::WriteTB()
{
    if (!block) block.reset(new TextBlock);
    TextBlock& b = *block;
    b.StartWrite(tbSig, nullptr, nullptr);
    // Only the comment lines at the top survive; each line ends as written.
    b.setCommentSrc(nullptr);
    b.writeline("%d %d %s %s // autoRun <unused> minTEfrac maxTEfrac\n", mlp.autorun ? 1 : 0, 0,
                mlp.mintefrac.Write().Chars(), mlp.maxtefrac.Write().Chars());
    const char tag = wgEvalType != 0 ? 'N' : 'B';
    b.writeline("%c(%s) %c(%s)  // evstart evend\n", tag, BoundText(mlp.evstart).c_str(), tag,
                BoundText(mlp.evend).c_str());
    b.writeline("%s %s %s %s  // maxNmodes zidodOpt nx ny\n", mlp.maxnmodes.Write().Chars(), mlp.speed.Write().Chars(),
                mlp.nx.Write().Chars(), mlp.ny.Write().Chars());
    b.writeline("%s %s %s %d %d %s  // lambda hCurv solverID Hsymmetries Vsymmetries solverParms\n",
                svp.lambda.Write().Chars(), svp.hcurv.Write().Chars(),
                wgCalcEngineRegistry::Instance().GetSolverName(svp.solvid), int(svp.hsymmetry), int(svp.vsymmetry),
                svp.buff.Chars());
    b.EndWrite();
    return &b;
}

namespace {

// The longest solver flag a block may carry, and the longest parameter text.
constexpr size_t kMaxFlag = 20;
constexpr size_t kMaxSolverText = kMaxSolverTextLength;

// Bounded reading of the items of one line.  Words are taken whole, so a
// word longer than its field is one (unrecognised) word, never split into
// several items; numbers are read in the C locale.
struct LineScan {
    std::string s;
    size_t pos = 0;

    explicit LineScan(const std::string& text) : s(text)
    {
        // A trailing comment names the items; it is no part of them.
        const size_t c = s.find("//");
        if (c != std::string::npos) s.erase(c);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
    }
    void SkipBlanks()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    bool Word(std::string& out)
    {
        SkipBlanks();
        const size_t b = pos;
        while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') ++pos;
        out.assign(s, b, pos - b);
        return pos > b;
    }
    bool Int(int& out)
    {
        SkipBlanks();
        if (pos >= s.size()) return false;
        wgCLocaleScope c;
        const char* start = s.c_str() + pos;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(start, &end, 10);
        if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
        // The whole field is the number: "4x" or "4e0" is not 4.
        if (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') return false;
        pos += size_t(end - start);
        out = int(v);
        return true;
    }
    // The rest of the line up to a 0xA3 byte, at most kMaxSolverText bytes.
    bool Rest(std::string& out)
    {
        SkipBlanks();
        size_t e = pos;
        while (e < s.size() && (unsigned char)s[e] != 0xA3 && e - pos < kMaxSolverText) ++e;
        out.assign(s, pos, e - pos);
        pos = e;
        return !out.empty();
    }
    // One "%c(text)" item: a tag character and the text up to ')'.
    bool Tagged(char& tag, std::string& text)
    {
        SkipBlanks();
        if (pos + 1 >= s.size()) return false;
        tag = s[pos];
        if (s[pos + 1] != '(') return false;
        const size_t close = s.find(')', pos + 2);
        if (close == std::string::npos) return false;
        text.assign(s, pos + 2, close - pos - 2);
        pos = close + 1;
        return !text.empty();
    }
    ZRString Remaining() const { return ZRString(s.c_str() + pos); }
};

std::string NextLine(TextBlock& b)
{
    if (b.EOB()) return std::string();
    const char* l = b.gets();
    return l ? std::string(l) : std::string();
}

}  // namespace

bool wgZidodSettings::ReadTB(zrNameSpace* ns, TextBlock& b)
{
    if (ns != ZRNS_OWN) {
        svp.SetNameSpace(ns);
        mlp.SetNameSpace(ns);
    }
    if (!b.VersionAtLeast(1, 0) || b.VersionAtLeast(1, 4)) {
        SyntaxErr("syntax error in line:\n%sblock %s version (%d,%d) not supported\n", b.getHeader(), "zidod_parms",
                  b.getMajorVer(), b.getMinorVer());
        return false;
    }
    const TBlockSig any = {"zidod_parms", 1, -1};
    if (!b.StartRead(any, false) || zrerr() != 0) return false;

    // Line 1: auto-run flag, an unused integer, the TE-fraction window.
    int runFlag = mlp.autorun ? 1 : 0;
    {
        const std::string l1 = LineScan(NextLine(b)).s;
        ZRString t(l1.c_str());
        int got = 0, unused = 0;
        // A field that is not there is no undefined one (that is "").
        const auto there = [&t] { return !LineScan(t.Chars()).s.empty(); };
        got += zrParameter<int>::Read(runFlag, t) ? 1 : 0;
        got += zrParameter<int>::Read(unused, t) ? 1 : 0;
        got += there() && mlp.mintefrac.Read(ns, t) ? 1 : 0;
        got += there() && mlp.maxtefrac.Read(ns, t) ? 1 : 0;
        // The four fields and nothing after them: "3 3" is no field 3.
        if (got < 4 || !LineScan(t.Chars()).s.empty()) SyntaxErr("parse error in line\n%s\n", l1.c_str());
    }

    // Line 2: the eigenvalue window, each bound tagged with its units.
    char tag1 = 'N', tag2 = 'N';
    zrParameter<double> upper(1e50), lower(-1e50);
    // A bound written empty is one that follows the list's parent (an
    // element's settings follow its device's): read as it was written.
    upper.MayInherit();
    lower.MayInherit();
    {
        const std::string l2 = NextLine(b);
        LineScan l(l2);
        std::string t1, t2;
        int got = 0;
        if (l.Tagged(tag1, t1)) {
            got += 2;
            ZRString z(t1.c_str());
            got += upper.Read(ns, z) ? 1 : 0;
            if (l.Tagged(tag2, t2)) {
                got += 2;
                ZRString w(t2.c_str());
                got += lower.Read(ns, w) ? 1 : 0;
            }
        }
        if (got < 6) SyntaxErr("parse error in line\n%s\n", LineScan(l2).s.c_str());
    }

    // Line 3: mode count, behaviour, profile resolution, taken whole or not
    // at all, each count by the rule of its command.  Old files hold
    // negative behaviour settings (read as best below).
    {
        const std::string l3 = LineScan(NextLine(b)).s;
        const zrIntFieldSpec fields[4] = {{"maxNmodes", 0, wgMaxModes},
                                          {"zidodOpt", -2147483647, 2147483647},
                                          {"nx", 1, wgMaxProfilePoints},
                                          {"ny", 1, wgMaxProfilePoints}};
        if (!zrCheckIntParamFields(l3.c_str(), fields, 4)) {
            // The settings keep what they held.
            SyntaxErr("parse error in line\n%s\n", l3.c_str());
        } else {
            ZRString t(l3.c_str());
            int got = 0;
            got += mlp.maxnmodes.Read(ns, t) ? 1 : 0;
            got += mlp.speed.Read(ns, t) ? 1 : 0;
            got += mlp.nx.Read(ns, t) ? 1 : 0;
            got += mlp.ny.Read(ns, t) ? 1 : 0;
            if (got < 4 || !LineScan(t.Chars()).s.empty()) SyntaxErr("parse error in line\n%s\n", l3.c_str());
        }
    }

    // Line 4: wavelength, curvature, solver flag, symmetries, solver text.
    const std::string line4 = NextLine(b);
    zrParameter<double> lam, curv(0.0);
    std::string flag, text;
    int hs = 0, vs = 0;
    {
        ZRString t(LineScan(line4).s.c_str());
        int count = 0;
        count += lam.Read(ns, t) ? 1 : 0;
        count += curv.Read(ns, t) ? 1 : 0;
        LineScan l(std::string(t.Chars()));
        if (l.Word(flag)) {
            ++count;
            if (b.VersionAtLeast(1, 1)) {
                if (l.Int(hs)) {
                    ++count;
                    if (l.Int(vs)) {
                        ++count;
                        if (l.Rest(text)) ++count;
                    }
                }
                // After the solver flag both symmetries are whole numbers:
                // a field that is none is no older form of the line.
                if (count >= 3 && count < 5) {
                    SyntaxErr("parse error in line\n%s\n", LineScan(line4).s.c_str());
                    hs = vs = 0;
                    count = 4;
                }
            } else if (l.Rest(text)) {
                ++count;
            }
        }
        if (count < 4) {
            // A line without curvature: wavelength, flag and text only.
            curv = 0.0;
            hs = vs = 0;
            flag.clear();
            text.clear();
            ZRString again(LineScan(line4).s.c_str());
            int got = lam.Read(ns, again) ? 1 : 0;
            LineScan l2(std::string(again.Chars()));
            if (l2.Word(flag)) {
                ++got;
                if (l2.Rest(text)) ++got;
            }
            if (got < 3) SyntaxErr("parse error in line\n%s\n", LineScan(line4).s.c_str());
        }
    }
    // Cut at the end mark, the text may end in blanks the next save drops.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    svp.buff = text.c_str();
    b.EndRead();
    mlp.autorun = runFlag != 0;

    // A word longer than any solver flag names no solver.
    const int id = flag.size() > kMaxFlag ? -1 : wgCalcEngineRegistry::Instance().ParseSolverName(flag.c_str());
    if (id >= 0) svp.solvid = id;
    svp.lambda = lam;

    double up = upper.GetValue();
    const double lo = lower.GetValue();
    if (lo > up || up >= 99999) up = 1e50;
    const bool noUpper = wgIsNoUpperBound(up);
    const double lambdaValue = svp.lambda.GetValue();
    if (lambdaValue > 0) {
        auto toUser = [lambdaValue](char tag, double v) {
            return (tag == 'B' || tag == 'b') ? wgEvalFromBeta(v, lambdaValue) : wgEvalFromNeff(v, lambdaValue);
        };
        if (upper.IsUndefined())
            mlp.evstart.SetExpression(nullptr, ZRString(""));
        else if (noUpper)
            mlp.evstart.SetValue(ZRString("1.0e50"));
        else
            mlp.evstart.SetValue(toUser(tag1, up));
        if (lower.IsUndefined())
            mlp.evend.SetExpression(nullptr, ZRString(""));
        else if (lo <= -99999)
            mlp.evend.SetValue(ZRString("-1.0e50"));
        else
            mlp.evend.SetValue(toUser(tag2, lo));
    }

    // Before any early return: a block refused for its solver flag is still
    // kept and saved, and its first save must write what the second does.
    if (mlp.speed.GetValue() < 0) {
        // Old files hold negative settings; they mean best, and the user is
        // told, since the next save writes 0 in their place.
        wlprintf("zidodOpt %d read as 0 (best)\n", mlp.speed.GetValue());
        mlp.speed = 0;
    }
    if (id < 0) {
        SyntaxErr("Solver flag \"%s\" unrecognised\n", flag.c_str());
        return false;
    }
    svp.hcurv = curv;
    svp.hsymmetry = hs;
    svp.vsymmetry = vs;
    return true;
}
