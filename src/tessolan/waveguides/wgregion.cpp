/*
 * Describes what a waveguide region is made of and how the outer edges behave, and converts both
 * between text, parameters and numbers. A region holds either explicit index and loss values or a
 * material name with two parameters; an empty name selects the explicit mode. Reading text or a
 * command fills these inputs, then Prepare resolves the name in the database and computes the
 * complex permittivity that GetNTensor takes its root of. Prepare therefore has to run again after
 * a change of inputs. Boundary conditions pass through a keyword table and a parallel code table,
 * which must stay in step.
 */
#include "tessolan/waveguides/wgregion.h"
#include "tessolan/waveguides/wgtext.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the boundary record and the stored modes are little-endian"
#endif

namespace {

const char* const kSource = "wguide";
const double kPi = 3.14159265358979323846;

ZRObject* MakeRegion() { return new wgRegion; }
ZRObject* MakeLayer() { return new wgLayer; }
ZRObject* MakeBCpars() { return new wgBCpars; }

// Reads one parameter from the front of text (removing it); false when
// nothing readable is there.
template <class T>
bool ReadOne(zrParameter<T>& p, zrNameSpace* ns, ZRString& text)
{
    // Blank text is refused before the read, so that a missing number is not taken for an unset
    // parameter.
    if (wgOnlyBlanks(text.Chars())) return false;
    return p.Read(ns, text);
}

void SyntaxLine(const char* text) { SyntaxErr("Syntax error on line:\n %s\n", text); }

// The longest material name a database holds.
constexpr int kMaterialNameMax = 99;

// A name is written as the material call NAME(mx[,my]) and read back by
// its first letter and the bracket after it: a name that does not begin
// with a letter, or holds a blank, a quote or a bracket, would be read
// back as another name or as no call at all.  Empty is the explicit-value
// mode.
bool MaterialNameReadsBack(const char* name)
{
    const size_t n = std::strlen(name);
    if (n == 0) return true;
    // The cast is needed because isalpha has no defined result for a negative char, which a
    // non-ASCII letter can be.
    if (n > size_t(kMaterialNameMax) || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The first test also refuses tabs, line ends and other control characters, since their
        // codes lie below that of the blank.
        if (c <= ' ' || c == '"' || c == '(' || c == ')' || c == 127) return false;
    }
    return true;
}

}  // namespace

// Measures a material call from its first letter to the bracket that closes it, or gives 0 when
// the text is no complete call. For "AB(0.3,0) rest" the result is 9. The text must start at the
// name: a leading blank gives 0, so callers skip blanks first.
size_t wgMaterialCallLength(const char* text)
{
    if (!text) return 0;
    size_t i = 0;
    while (text[i] && text[i] != '(') {
        if (wgIsBlank(text[i]) || text[i] == '\n' || text[i] == '"' || text[i] == ')') return 0;
        ++i;
    }
    // The loop above also stops at the end of the text, so a name without a bracket is refused
    // here, as is a bracket without a name.
    if (i == 0 || text[i] != '(') return 0;
    int depth = 0;
    bool quoted = false;
    for (; text[i]; ++i) {
        const char c = text[i];
        if (c == '\n') return 0;
        if (c == '"') {
            // Brackets inside quotes belong to an expression and do not count towards the depth. A
            // quote left open hides the closing bracket, and the call then ends in 0.
            quoted = !quoted;
        } else if (!quoted && c == '(') {
            ++depth;
        } else if (!quoted && c == ')') {
            if (--depth == 0) return i + 1;
        }
    }
    return 0;
}

// ============================================================ wgRegion

zrClassInfo wgRegion::cinfo_wgRegion("wgRegion", &ZRObject::cinfo_ZRObject, nullptr, MakeRegion);

wgRegion::wgRegion() { Clear(); }
wgRegion::~wgRegion() = default;
zrClassInfo* wgRegion::getClassInfo() const { return &cinfo_wgRegion; }

// Sets the explicit mode with index 1 and no loss, and drops the cached material. With resolved
// false, the next SetMaterbase starts from a fresh lookup instead of comparing with an older name
// or database.
void wgRegion::Clear()
{
    nr = zrParameter<double>(1.0);
    alphaCM = zrParameter<double>(0.0);
    alpha = zrParameter<double>(0.0);
    mx = 0.0;
    my = 0.0;
    materialName = "";
    eps = CStensor();
    cfseg = 0;
    cornerp = 0;
    flags = "";
    T = -1000.0;
    ex = 0.0;
    ey = 0.0;
    material = nullptr;
    resolvedDb = nullptr;
    resolvedName = "";
    resolved = false;
}

// Stores the flags as one trimmed line: " a\nb " becomes "a b", and null becomes the empty text.
void wgRegion::setFlags(const char* text)
{
    std::string s(text ? text : "");
    size_t b = 0;
    while (b < s.size() && (wgIsBlank(s[b]) || s[b] == '\n' || s[b] == '\r')) ++b;
    size_t e = s.size();
    while (e > b && (wgIsBlank(s[e - 1]) || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
    s = s.substr(b, e - b);
    // The flags are the rest of the layer's line in a file: a line end
    // inside them would start a line of its own there.
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    // The cut comes after the trimming, so leading blanks do not use up any of the FLAGS_MAX
    // characters.
    if (s.size() > size_t(FLAGS_MAX)) s.resize(FLAGS_MAX);
    flags = s.c_str();
}

void wgRegion::CopyFrom(zrNameSpace* ns, const wgRegion& src)
{
    if (&src == this) return;
    SetNameSpace(ns);
    // The parameters need a real name space to be copied into, so the ZRNS_OWN marker is replaced
    // by the one this region holds.
    zrNameSpace* space = ns == ZRNS_OWN ? mNameSpace : ns;
    nr.CopyFrom(space, src.nr);
    alphaCM.CopyFrom(space, src.alphaCM);
    alpha.CopyFrom(space, src.alpha);
    mx.CopyFrom(space, src.mx);
    my.CopyFrom(space, src.my);
    T.CopyFrom(space, src.T);
    ex.CopyFrom(space, src.ex);
    ey.CopyFrom(space, src.ey);
    materialName = src.materialName;
    eps = src.eps;
    cfseg = src.cfseg;
    cornerp = src.cornerp;
    flags = src.flags;
    // The material pointer of src is not taken over. This region may be used with another
    // database, so it has to resolve the copied name by itself.
    material = nullptr;
    resolvedDb = nullptr;
    resolvedName = "";
    resolved = false;
}

// Binds the material name to an entry of db and remembers the name and database it did this for. A
// new lookup is made when nothing is resolved yet, when the database differs or when the name has
// changed; otherwise the bound entry is kept. On an error it returns before the remembered pair is
// updated, so a repeat of the same request is looked up again.
void wgRegion::SetMaterbase(Materbase* db)
{
    const bool named = !materialName.Empty();
    // A name the database refuses leaves no material bound: the entry bound
    // before belongs to the old name or database, which may be gone.
    if (!resolved || db != resolvedDb) {
        material = named && db ? db->MaterHandle(materialName.Chars(), true) : nullptr;
        if (zrerr()) {
            material = nullptr;
            return;
        }
    } else if (!named) {
        // The name was removed while the database stayed the same: the region is now in explicit
        // mode and must not keep the old entry.
        material = nullptr;
    } else if (resolvedName.Empty() || resolvedName != materialName) {
        material = db ? db->MaterHandle(materialName.Chars(), true) : nullptr;
        if (zrerr()) {
            material = nullptr;
            return;
        }
    }
    resolvedName = materialName;
    resolvedDb = db;
    resolved = true;
    // This test stands outside the branches above, so a name without a database reports its error
    // on each call, even when nothing has changed since the last one.
    if (named && !db) zrerr().set("undefined material database\n");
}

// Computes eps for one wavelength. A named material first has its index and loss fetched from the
// database; an explicit one uses the values stored in nr and alphaCM. The returns on an error come
// before eps is written, so it then keeps its former value and the caller has to look at zrerr().
void wgRegion::Prepare(double lambda, Materbase* db)
{
    SetMaterbase(db);
    if (zrerr()) return;
    // Written as a negation so that a wavelength that is not a number is refused too.
    if (!(lambda > 0)) {
        zrerr().set("wavelength was <=0");
        return;
    }
    if (!materialName.Empty() && !material) {
        // A name the database did not resolve must never read as vacuum.
        zrerr().set("material %s not resolved\n", materialName.Chars());
        return;
    }
    if (material) {
        // The lock lives to the end of this block and so covers the index, loss and full tensor
        // queries together.
        zrMaterbaseReadLock lock(db);
        const double vx = mx, vy = my, t = T;
        const DStensor n = material->nrani(vx, vy, lambda, t);
        const DStensor a = material->alphaani(vx, vy, lambda, t);
        if (zrerr()) return;
        for (int i = 1; i <= 3; ++i) {
            nr[i] = n[i].GetValue();
            // The fetched values overwrite nr and alphaCM, which for a named material show the
            // result of the last Prepare. The loss changes from 1/um to 1/cm here: 0.002 becomes
            // 20.
            alphaCM[i] = a[i].GetValue() * 10000.0;
        }
        // Such a material supplies its permittivity directly, so the calculation from index and
        // loss further down is skipped.
        if (material->isFullTensor()) {
            const CFtensor full = material->getAniEpsFull(vx, vy, lambda, t);
            if (zrerr()) return;
            eps.xx = full.xx;
            eps.yy = full.yy;
            eps.zz = full.zz;
            return;
        }
    }
    // An explicit index may be an expression whose variables moved since
    // it was set, or be read from a file.
    if (!material) {
        std::vector<zrBound> b;
        GetBounds(b);
        if (!zrCheckBounds(b.data(), b.size())) return;
    }
    const double k0 = 2 * kPi / lambda;
    for (int i = 1; i <= 3; ++i) {
        // The loss is a power loss, twice k0 times the imaginary index, hence the factor 0.5. With
        // lambda 1.55, an index of 3.5 and a loss of 10 per cm, k0 is about 4.054 and kappa about
        // 0.000123, which gives eps of about 12.25 + 0.00086i. Lambda has to be in um to match the
        // loss after the division by 10000.
        const double kappa = (alphaCM[i].GetValue() / 10000.0) * 0.5 / k0;
        const std::complex<double> n(nr[i].GetValue(), kappa);
        eps[i] = n * n;
    }
}

// Takes the principal root of the diagonal entries, whose real part is not negative, so an index
// squared by Prepare comes back as it was. Without a Prepare before it, the result only reflects
// whatever eps held.
CStensor wgRegion::GetNTensor() const
{
    CStensor n;
    for (int i = 1; i <= 3; ++i) n[i] = std::sqrt(eps[i]);
    return n;
}

// Sums the inputs that define the material. For a named one nr and alphaCM are left out, because
// Prepare overwrites them and the sum would otherwise change with the last wavelength used. The
// confinement setting cfseg counts only in mode 1.
CheckSum wgRegion::GetCheckSum(int mode) const
{
    CheckSum s;
    if (mode == 1) s.Append(cfseg);
    if (!materialName.Empty()) {
        s.Append(materialName.Chars());
        mx.AppendCheckSum(s);
        // An undefined y parameter is used as 0: the structure is the one
        // with a y parameter of 0, whichever way the call was written.
        if (my.IsUndefined() && !my.GetParent())
            zrParameter<double>(my.GetValue()).AppendCheckSum(s);
        else
            my.AppendCheckSum(s);
    } else {
        for (int i = 1; i <= 3; ++i) {
            nr[i].AppendCheckSum(s);
            alphaCM[i].AppendCheckSum(s);
        }
    }
    return s;
}

// Gives 2 for a named material, 0 for explicit values equal in all directions and 1 for explicit
// values that differ. WriteMaterial picks its text form by this number.
int wgRegion::GetMaterialKind() const
{
    if (!materialName.Empty()) return 2;
    return IsIsotropic(nr) && IsIsotropic(alphaCM) ? 0 : 1;
}

bool wgRegion::GetMaterialText(ZRString& out) const
{
    out = "";
    if (materialName.Empty()) {
        CodeError("", kSource, __LINE__);
        return false;
    }
    ZRString s = materialName;
    s += "(";
    s += mx.Write();
    // A y parameter that is a plain 0 is left out, so mx 0.3 gives NAME(0.3) while my 0.1 gives
    // NAME(0.3,0.1). An expression is written even if it is 0 at the moment, because its value can
    // change later.
    if (my.GetValue() != 0.0 || !my.IsValue()) {
        if (!my.IsUndefined()) {
            s += ",";
            s += my.Write();
        }
    }
    s += ")";
    out = s;
    return true;
}

// Writes one of three forms that ReadMaterial tells apart by their first character: a call starts
// with a letter, the anisotropic form with "[", and the isotropic pair with neither.
void wgRegion::WriteMaterial(ZRString& out) const
{
    switch (GetMaterialKind()) {
        case 2:
            GetMaterialText(out);
            break;
        case 0: {
            ZRString s = nr.xx.Write();
            s += " ";
            s += alphaCM.xx.Write();
            out = s;
            break;
        }
        default: {
            ZRString s = "[";
            // Gives three index and loss pairs, such as "[3.5 0;3.4 0;3.5 0]". The separator must
            // be the semicolon that ScanTensor splits at.
            for (int i = 1; i <= 3; ++i) {
                if (i > 1) s += ";";
                s += nr[i].Write();
                s += " ";
                s += alphaCM[i].Write();
            }
            s += "]";
            out = s;
        }
    }
}

// Returns true when the call cannot be read and false on success, the reverse of ReadMaterial.
// Both parameters are set to 0 before anything is read, and a call with empty brackets, such as
// AB(), leaves them so.
bool wgRegion::ReadMaterialCall(zrNameSpace* ns, const char* text)
{
    mx = 0.0;
    my = 0.0;
    const char* t = text ? text : "";
    while (wgIsBlank(*t)) ++t;
    const size_t len = wgMaterialCallLength(t);
    if (len == 0) {
        SyntaxLine(text ? text : "");
        return true;
    }
    const char* open = std::strchr(t, '(');
    const std::string name(t, size_t(open - t));
    // Takes the text strictly between the brackets: len counts the closing one, so the end is one
    // character before it.
    ZRString args(std::string(open + 1, t + len - 1).c_str());
    if (ns != ZRNS_OWN) SetNameSpace(ns);
    zrNameSpace* space = mNameSpace;
    materialName = name.c_str();
    if (!wgOnlyBlanks(args.Chars())) {
        // The arguments are fields of their own: each is read whole, up
        // to the comma between them (outside a quoted expression).
        const std::string all(args.Chars(), args.Length());
        // Finds the first comma outside quotes. In "max(a,b)",0.2 with the quotes as shown, the
        // comma inside the expression is passed over and cut becomes 10, the place of the second
        // comma.
        size_t cut = 0;
        for (bool quoted = false; cut < all.size() && (quoted || all[cut] != ','); ++cut)
            if (all[cut] == '"') quoted = !quoted;
        ZRString first(all.substr(0, cut).c_str());
        // Characters left over after the number make the argument invalid, so "0.3 x" is refused
        // instead of being read as 0.3.
        if (!mx.Read(space, first) || !wgOnlyBlanks(first.Chars())) {
            SyntaxLine(text);
            return true;
        }
        args = ZRString(all.c_str() + cut);
        const char* comma = cut < all.size() ? args.Chars() : nullptr;
        if (comma) {
            ZRString rest(comma + 1);
            // A comma with nothing but blanks behind it is accepted and keeps the y parameter of 0
            // set at the start.
            if (!wgOnlyBlanks(rest.Chars()) && !my.Read(space, rest)) {
                SyntaxLine(text);
                return true;
            }
        } else if (!wgOnlyBlanks(args.Chars())) {
            SyntaxLine(text);
            return true;
        } else {
            // A call of one argument gives no y parameter at all, which is
            // not the same as a y parameter of 0.
            my = zrParameter<double>();
        }
    }
    return false;
}

namespace {

// Splits the text between "[" and its "]" at ";" outside quotes into
// groups of two parameters.  Returns the number of characters up to and
// including "]", 0 when the form is broken.
size_t ScanTensor(const char* text, std::vector<std::string>& groups)
{
    // For "[1 0;2 0]" the groups are "1 0" and "2 0" and the result is 9. Leading blanks are
    // counted in the result. Empty brackets still give one empty group, which ReadPair then
    // refuses.
    groups.clear();
    size_t i = 0;
    while (wgIsBlank(text[i])) ++i;
    if (text[i] != '[') return 0;
    ++i;
    std::string cur;
    bool quoted = false;
    for (; text[i]; ++i) {
        const char c = text[i];
        if (c == '\n') return 0;
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ';') {
            groups.push_back(cur);
            cur.clear();
        } else if (!quoted && c == ']') {
            groups.push_back(cur);
            return i + 1;
        } else {
            cur += c;
        }
    }
    return 0;
}

// Reads an index and then a loss from one group. Both must be there and nothing may follow them,
// so "3.5" and "3.5 0 1" are both refused.
bool ReadPair(zrNameSpace* ns, const std::string& g, zrParameter<double>& n, zrParameter<double>& a)
{
    ZRString t(g.c_str());
    if (!ReadOne(n, ns, t) || !ReadOne(a, ns, t)) return false;
    return wgOnlyBlanks(t.Chars());
}

}  // namespace

// Reads the bracketed form with two or three groups; the local arrays have room for no more than
// three. The values are collected there first, so r and consumed are untouched when a group is
// bad.
bool wgReadTensorForm(wgRegion& r, zrNameSpace* ns, const char* text, int groupsWanted, int& consumed)
{
    std::vector<std::string> groups;
    const size_t len = ScanTensor(text, groups);
    if (len == 0 || int(groups.size()) != groupsWanted) return false;
    zrParameter<double> n[3], a[3];
    for (int k = 0; k < groupsWanted; ++k)
        if (!ReadPair(ns, groups[size_t(k)], n[k], a[k])) return false;
    // With two groups the third direction repeats the first: "[3.5 0;3.4 0]" gives the indices
    // 3.5, 3.4 and 3.5.
    if (groupsWanted == 2) {
        n[2] = n[0];
        a[2] = a[0];
    }
    for (int i = 1; i <= 3; ++i) {
        r.nr[i] = n[i - 1];
        r.alphaCM[i] = a[i - 1];
    }
    // The length is added, not assigned, because the caller may already have counted blanks in
    // front of the bracket.
    consumed += int(len);
    return true;
}

// Reads a material in any of the forms WriteMaterial produces and reports in consumed how far it
// got, leading blanks included, so that the caller can go on with the rest of the line.
bool wgRegion::ReadMaterial(zrNameSpace* ns, const char* text, int& consumed)
{
    const char* t = text ? text : "";
    consumed = 0;
    while (wgIsBlank(t[consumed])) ++consumed;
    const char* p = t + consumed;
    if (ns != ZRNS_OWN) SetNameSpace(ns);
    zrNameSpace* space = mNameSpace;
    const bool letter = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z');
    if (letter) {
        const size_t len = wgMaterialCallLength(p);
        if (len == 0) {
            SyntaxLine(t);
            return false;
        }
        consumed += int(len);
        ReadMaterialCall(ns, std::string(p, len).c_str());
        return true;
    }
    if (*p == '[') {
        wgRegion trial(*this);
        if (!wgReadTensorForm(trial, space, p, 3, consumed)) {
            SyntaxLine(t);
            return false;
        }
        nr = trial.nr;
        alphaCM = trial.alphaCM;
        // Emptying the name is what switches to explicit mode. With a name left in place,
        // GetMaterialKind would still report a named material and Prepare would replace the
        // numbers just read.
        materialName = "";
        return true;
    }
    ZRString rest(p);
    zrParameter<double> n, a;
    if (!ReadOne(n, space, rest) || !ReadOne(a, space, rest)) {
        SyntaxLine(t);
        return false;
    }
    // The reads shorten rest from the front, so the difference in length is what they used: if 4
    // of 9 characters remain, consumed grows by 5.
    consumed += int(std::strlen(p) - rest.Length());
    nr = n;
    alphaCM = a;
    materialName = "";
    return true;
}

// Mixes the numeric inputs of a and b by the default weight. Names and flags cannot be mixed, so a
// difference there stops the work before anything is changed. This region keeps its own name,
// flags and cfseg, which are compared between a and b but not copied.
void wgRegion::SetToWeighted(const wgRegion& a, const wgRegion& b, const WeightType& w)
{
    if (a.materialName != b.materialName) {
        zrerr().set("Cannot create weighted waveguide - incompatible material profiles\n");
        return;
    }
    if (a.flags != b.flags) {
        zrerr().set("Cannot create weighted waveguide - incompatible flags in shape or layer\n");
        return;
    }
    if (a.cfseg != b.cfseg)
        zrerr().set(
            "Cannot create weighted waveguide - incompatible cfseg settings in shape or "
            "layer\n");
    const double f = w.defaultWeight;
    for (int i = 1; i <= 3; ++i) {
        nr[i] = wgInterpolateParameter(a.nr[i], b.nr[i], f);
        alphaCM[i] = wgInterpolateParameter(a.alphaCM[i], b.alphaCM[i], f);
        // The index is what gets interpolated, not the permittivity, so eps is cleared until
        // Prepare computes it from the mixed values.
        eps[i] = 0.0;
    }
    mx = wgInterpolateParameter(a.mx, b.mx, f);
    my = wgInterpolateParameter(a.my, b.my, f);
    T = wgInterpolateParameter(a.T, b.T, f);
    ex = wgInterpolateParameter(a.ex, b.ex, f);
    ey = wgInterpolateParameter(a.ey, b.ey, f);
}

void wgRegion::GetBounds(std::vector<zrBound>& out) const
{
    static const char* const nrNames[] = {"nr11", "nr22", "nr33"};
    // With a named material the index comes from the database and is no input, so there is nothing
    // to check.
    if (!materialName.Empty()) return;
    for (int i = 1; i <= 3; ++i) out.push_back(zrBoundOf(nr[i], nrNames[i - 1], 0, kMaxIndex));
}

// Sorts a command's value into three routes: the loss per um, which is converted, the explicit
// index, which must be above 0, and the remaining members, which take the common bounded store.
void wgRegion::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    static const char* const names[] = {"alpha11", "alpha22", "alpha33"};
    // The element, or the member's name: the name may come as the whole
    // path ("...shapes[1].alpha11"), which no member's name equals.
    const void* target = elt.getNdims() == 0 && elt.alloced() ? elt.getScalarPtr() : nullptr;
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    const char* member = dot ? dot + 1 : name ? name : "";
    for (int i = 0; i < 3; ++i) {
        if (target == static_cast<const void*>(&alpha[i + 1]) || std::strcmp(member, names[i]) == 0) {
            // alpha is a view of alphaCM: the number is kept there, in 1/cm.
            std::complex<double> z;
            // When the text is no acceptable number the function returns here, before either loss
            // field is touched.
            if (!zrCheckNumberText(names[i], value, GetNameSpace(), ZRNUM_REAL, 1, 0, z)) return;
            const double v = z.real();
            alpha[i + 1] = v;
            // Both fields are set together to keep them in step: 0.002 per um is stored as 20 per
            // cm.
            alphaCM[i + 1] = v * 10000.0;
            return;
        }
    }
    // An index set by command is above 0: 0 is a permittivity of 0 with no
    // loss, which no solver divides by.  (One read from a file or made by
    // an expression is checked, 0 to kMaxIndex, where it is used; a gap's
    // own check names its 0 there.)
    static const char* const nrNames[] = {"nr11", "nr22", "nr33"};
    for (int i = 1; i <= 3 && materialName.Empty(); ++i) {
        if (target != static_cast<const void*>(&nr[i])) continue;
        // The value is stored before it can be tested for 0, so the former parameter is kept whole
        // to be put back, including an expression it may hold.
        const zrParameter<double> old(nr[i]);
        if (!zrStoreBoundedOf(*this, elt, value, name) || zrerr()) return;
        if (nr[i].GetValue() == 0) {
            nr[i] = old;
            const char* shown = value ? value : "";
            while (*shown == ' ' || *shown == '\t') ++shown;
            zrerr().set("%s = %s is outside its allowed range: above 0 to %g\n", nrNames[i - 1],
                        zrShownText(shown).Chars(), kMaxIndex);
        }
        return;
    }
    // Whatever the bounded store does not take on is left to the base class.
    if (!zrStoreBoundedOf(*this, elt, value, name)) ZRObject::SetParam(elt, value, name);
}

void wgRegion::OnGetParam(const char* name)
{
    static const char* const names[] = {"alpha11", "alpha22", "alpha33"};
    // The readers and Prepare write only alphaCM, so the view in 1/um is brought up to date just
    // before it is read: 20 per cm gives 0.002.
    for (int i = 0; i < 3; ++i)
        if (name && std::strcmp(name, names[i]) == 0) alpha[i + 1] = alphaCM[i + 1].GetValue() / 1e4;
    ZRObject::OnGetParam(name);
}

void wgRegion::OnPublish()
{
    {
        PublishContainerParameter<double> c(mx);
        PublishObj("mx", c, "x material parameter", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(my);
        PublishObj("my", c, "y material parameter", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // The members offered depend on the mode at the time of publishing: a named material shows its
    // name, an explicit one shows its index and both forms of the loss.
    if (!materialName.Empty()) {
        PublishVar("material", materialName, "material name", true);
    } else {
        static const char* const nrNames[] = {"nr11", "nr22", "nr33"};
        static const char* const aNames[] = {"alpha11", "alpha22", "alpha33"};
        static const char* const cmNames[] = {"alphaCM11", "alphaCM22", "alphaCM33"};
        for (int i = 1; i <= 3; ++i) {
            PublishContainerParameter<double> n(nr[i]);
            PublishObj(nrNames[i - 1], n, nullptr, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
            PublishContainerParameter<double> a(alpha[i]);
            PublishObj(aNames[i - 1], a, "[1/um]", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
            PublishContainerParameter<double> c(alphaCM[i]);
            PublishObj(cmNames[i - 1], c, "[1/cm]", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
    }
    PublishVar("cfseg", cfseg, "set to 1 to include region in confinement factor calculation", false);
    {
        PublishContainerParameter<double> c(T);
        PublishObj("T", c, "[deg]: temperature", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(ex);
        PublishObj("ex", c, "X cpt of electric field", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(ey);
        PublishObj("ey", c, "Y cpt of electric field", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    zrPublishCommand(this, "setMAT", "(matname): set material (no parameter => RIX mode)",
                     [](auto*, ZRCommandArgList& a) -> ZRCommandElt {
                         wgRegion* r = static_cast<wgRegion*>(a.getCommandObject());
                         if (zrerr()) return ZRCommandElt();
                         const ZRString name =
                             a.nargs() >= 1 ? ZRString(static_cast<const ZRString&>(a[1])) : ZRString("");
                         // The name is tested before it is stored because it will later be written
                         // as the head of a call. "Al As" would be refused for its blank, while
                         // the empty name passes and selects the explicit mode.
                         if (!MaterialNameReadsBack(name.Chars())) {
                             zrerr().set(
                                 "material name \"%s\" cannot stand in a material call: it must begin with a "
                                 "letter, hold no blank, quote or bracket and have at most %d characters\n",
                                 name.Chars(), kMaterialNameMax);
                             return ZRCommandElt();
                         }
                         r->setMaterialName(name);
                         return ZRCommandElt();
                     });
}

// ============================================================ wgLayer

zrClassInfo wgLayer::cinfo_wgLayer("wgLayer", &wgRegion::cinfo_wgRegion, nullptr, MakeLayer);

wgLayer::wgLayer() : size(1.0) {}
wgLayer::~wgLayer() = default;
zrClassInfo* wgLayer::getClassInfo() const { return &cinfo_wgLayer; }

void wgLayer::CopyFrom(zrNameSpace* ns, const wgLayer& src)
{
    if (&src == this) return;
    // The base copy has to come first: it sets mNameSpace, into which the size is then copied.
    wgRegion::CopyFrom(ns, src);
    size.CopyFrom(mNameSpace, src.size);
}

void wgLayer::OnPublish()
{
    PublishContainerParameter<double> c(size);
    PublishObj("size", c, "size of layer", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    wgRegion::OnPublish();
}

// ============================================================ boundary conditions

void wgBCrecord::Pack(unsigned char (&out)[BYTES]) const
{
    // The fields are packed without gaps: the type at 0, the impedance at 4 and the PML parameter
    // at 12, 20 bytes together. Copying bytes avoids the padding a struct may have and the
    // misaligned access a double at offset 4 would need.
    std::memcpy(out, &type, 4);
    std::memcpy(out + 4, &impedance, 8);
    std::memcpy(out + 12, &pmlpar, 8);
}

// Uses the same offsets as Pack, so a change to the layout has to be made in both. Values are
// taken as they are, without a range check.
wgBCrecord wgBCrecord::Unpack(const unsigned char (&in)[BYTES])
{
    wgBCrecord r;
    std::memcpy(&r.type, in, 4);
    std::memcpy(&r.impedance, in + 4, 8);
    std::memcpy(&r.pmlpar, in + 12, 8);
    return r;
}

// The position of a word here is the position of its number in codes. The closing null stands
// opposite the -1 there, so a word that is not found leads straight to -1.
const char* const wgBCpars::keywords[] = {"UNDEFINED", "METALWALL",   "MAGWALL", "PERIODIC",
                                          "IMPEDANCE", "TRANSPARENT", nullptr};
// Position and number are not the same thing: IMPEDANCE is at position 4 with code 5, and
// TRANSPARENT is at position 5 with code 4.
const int wgBCpars::codes[] = {0, 1, 2, 3, 5, 4, -1};

zrClassInfo wgBCpars::cinfo_wgBCpars("wgBCpars", &ZRObject::cinfo_ZRObject, nullptr, MakeBCpars);

wgBCpars::wgBCpars() : type(0), impedance(0.0), pmlpar(0.0) {}
wgBCpars::~wgBCpars() = default;
zrClassInfo* wgBCpars::getClassInfo() const { return &cinfo_wgBCpars; }

bool wgBCpars::Read(zrNameSpace* ns, const char* text)
{
    const char* p = text ? text : "";
    while (wgIsBlank(*p)) ++p;
    const char* w = p;
    while (*p && !wgIsBlank(*p) && *p != '\n' && *p != '\r') ++p;
    const std::string word(w, size_t(p - w));
    // Fields the line's kind does not hold are 0; one that is unset (it
    // follows a parent's) stays so, and may be read unset.
    if (!impedance.IsUndefined()) impedance = 0.0;
    if (!pmlpar.IsUndefined()) pmlpar = 0.0;
    const int pos = wgFindNameIndex(keywords, word.c_str());
    const int code = codes[pos];
    if (ns != ZRNS_OWN) SetNameSpace(ns);
    zrNameSpace* space = mNameSpace;
    ZRString rest(p);
    if (code == -1) {
        // Null, empty or unknown text ends here with a type of -1, which differs from the unset
        // type that the word UNDEFINED gives.
        type = -1;
        return false;
    }
    // The fields the kind holds, each there (an absent one would read as an
    // unset one), and nothing after them: the PML parameter is written for
    // every kind.
    const auto pmlAndEnd = [&] {
        return !wgLineEnds(rest.Chars()) && pmlpar.Read(space, rest) && wgLineEnds(rest.Chars());
    };
    if (code == 0) {
        type.SetExpression(nullptr, "");  // the kind the file names: undefined
        return ReadOne(impedance, space, rest) && pmlAndEnd();
    }
    type = code;
    if (code == WGBC_IMPEDANCE && !ReadOne(impedance, space, rest)) return false;
    return pmlAndEnd();
}

// Writes the line that Read takes back. The undefined and impedance kinds carry two numbers, the
// others only the PML parameter, and the count has to match what Read expects for the keyword.
ZRString wgBCpars::Write() const
{
    ZRString s;
    if (type.IsUndefined()) {
        s = "UNDEFINED ";
        s += impedance.Write();
        s += " ";
        s += pmlpar.Write();
        return s;
    }
    const int t = type.GetValue();
    if (t == WGBC_IMPEDANCE) {
        s = "IMPEDANCE ";
        s += impedance.Write();
        s += " ";
        s += pmlpar.Write();
        return s;
    }
    int pos = -1;
    // The search starts at 1, past UNDEFINED, so a type of 0 leaves pos at -1 and is written below
    // with both numbers but without the message.
    for (int i = 1; codes[i] != -1; ++i)
        if (codes[i] == t) pos = i;
    if (pos < 0 && t != 0) {
        // A type the keywords cannot name would not read back; it is kept
        // as undefined, which every solver refuses, rather than as a wall
        // it is not.
        wlprintf("boundary condition type %d is not one of 1..5: written as UNDEFINED\n", t);
    }
    if (pos < 0) {  // 0: not set
        s = "UNDEFINED ";
        s += impedance.Write();
        s += " ";
        s += pmlpar.Write();
        return s;
    }
    s = keywords[pos];
    s += " ";
    s += pmlpar.Write();
    return s;
}

ZRString wgBCpars::GetDescription() const
{
    char buf[96];
    // An unset type is treated as 0, which like an unknown one falls to the default and gives an
    // empty description.
    switch (type.IsUndefined() ? 0 : type.GetValue()) {
        case WGBC_METAL:
            std::snprintf(buf, sizeof buf, "METAL; pml=%g", pmlpar.GetValue());
            break;
        case WGBC_MAGWALL:
            std::snprintf(buf, sizeof buf, "MAGNETIC; pml=%g", pmlpar.GetValue());
            break;
        case WGBC_PERIODIC:
            std::snprintf(buf, sizeof buf, "PERIODIC");
            break;
        case WGBC_TRANSPARENT:
            std::snprintf(buf, sizeof buf, "TRANSPARENT");
            break;
        case WGBC_IMPEDANCE:
            std::snprintf(buf, sizeof buf, "IMPEDANCE; par=%g", impedance.GetValue());
            break;
        default:
            buf[0] = 0;
    }
    return ZRString(buf);
}

// Gives the present numbers only: an expression behind a field is evaluated and does not survive
// in the record.
void wgBCpars::GetValues(wgBCrecord& out) const
{
    out.type = type.GetValue();
    out.impedance = impedance.GetValue();
    out.pmlpar = pmlpar.GetValue();
}

// Kind 1 takes over the type alone, kind 2 all three fields, and another kind changes nothing.
void wgBCpars::SetValues(const wgBCrecord& in, int kind)
{
    if (kind == 1) {
        type = in.type;
    } else if (kind == 2) {
        type = in.type;
        impedance = in.impedance;
        pmlpar = in.pmlpar;
    }
}

void wgBCpars::CopyFrom(zrNameSpace* ns, const wgBCpars& src)
{
    if (&src == this) return;
    // The name space is set first because the copies below go into mNameSpace.
    SetNameSpace(ns);
    impedance.CopyFrom(mNameSpace, src.impedance);
    pmlpar.CopyFrom(mNameSpace, src.pmlpar);
    type.CopyFrom(mNameSpace, src.type);
}

CheckSum wgBCpars::GetCheckSum() const
{
    CheckSum s;
    const int t = type.GetValue();
    s.Append(t);
    // The impedance counts only for the type that uses it, so two metal walls with impedances 0
    // and 0.5 have the same sum, although IsEqual tells them apart.
    if (t == WGBC_IMPEDANCE) impedance.AppendCheckSum(s);
    pmlpar.AppendCheckSum(s);
    return s;
}

bool wgBCpars::IsEqual(const wgBCpars& other) const
{
    return type.GetValue() == other.type.GetValue() && DoublesAreEqual(pmlpar.GetValue(), other.pmlpar.GetValue()) &&
           DoublesAreEqual(impedance.GetValue(), other.impedance.GetValue());
}

void wgBCpars::SetToWeighted(const wgBCpars& a, const wgBCpars& b, const WeightType& w)
{
    // The type cannot be mixed: this object must already have the type that a and b share,
    // otherwise an error is set and nothing changes.
    const int t = type.GetValue();
    if (a.type.GetValue() != t || b.type.GetValue() != t) {
        zrerr().set("incompatible boundary contitions\n");
        return;
    }
    impedance = wgInterpolateParameter(a.impedance, b.impedance, w.defaultWeight);
    pmlpar = wgInterpolateParameter(a.pmlpar, b.pmlpar, w.defaultWeight);
}

void wgBCpars::OnPublish()
{
    {
        PublishContainerParameter<int> c(type);
        PublishObj("type", c, "bd. condition: 1=METAL,2=MAGWALL,3=PERIODIC,4=TRANSPARENT,5=IMPEDANCE", false, nullptr,
                   nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(impedance);
        PublishObj("impedance", c, "param for IMPEDANCE BC: -1<impedance<1", false, nullptr, nullptr, 0, nullptr,
                   nullptr, nullptr);
    }
    {
        PublishContainerParameter<double> c(pmlpar);
        PublishObj("pmlpar", c, "pml paramenter: pmlpar>=0", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
}

void wgBCpars::GetBounds(std::vector<zrBound>& out) const
{
    // The range runs from 1 to 5, so neither a type of 0 nor the -1 that Read stores for an
    // unknown word lies within it.
    out.push_back(zrBoundOf(type, "type", WGBC_METAL, WGBC_IMPEDANCE));
    out.push_back(zrBoundOf(impedance, "impedance", -1, 1));
    out.push_back(zrBoundOf(pmlpar, "pmlpar", 0, kMaxPml));
}

bool wgBCpars::CheckBounds() const
{
    return zrCheckBoundsOf(*this);
}

void wgBCpars::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (!zrStoreBoundedOf(*this, elt, value, name)) ZRObject::SetParam(elt, value, name);
}

// Points the record at the fields themselves, so later changes to bc show through it. The record
// does not keep bc alive; binding it to null clears the three pointers.
void Bind(wgBCbinding* record, wgBCpars* bc)
{
    if (!record) return;
    record->type = bc ? &bc->type : nullptr;
    record->impedance = bc ? &bc->impedance : nullptr;
    record->pmlpar = bc ? &bc->pmlpar : nullptr;
}

// ============================================================ small functions

int wgFindNameIndex(const char* const* names, const char* name)
{
    // When the name is null or not in the list, the result is the position of the closing null,
    // which is the number of names. wgBCpars::Read uses it as an index into codes without a
    // further test, which works because that table has its -1 there.
    int i = 0;
    for (; names[i]; ++i)
        if (name && strcasecmp(names[i], name) == 0) return i;
    return i;
}

// Turns a stored code into its position in a list that ends in -1. With the boundary codes, code 5
// gives index 4. A code that is not in the list leaves the index undefined.
void wgParamCodeToIndex(zrParameter<int>& index, const zrParameter<int>& code, const int* codes)
{
    if (code.IsUndefined()) {
        // The whole parameter is copied, not its value, so that the unset state carries over.
        index = code;
        return;
    }
    const int c = code.GetValue();
    for (int i = 0; codes[i] != -1; ++i) {
        if (codes[i] == c) {
            index = i;
            return;
        }
    }
    index.SetExpression(nullptr, "");  // undefined
}

// The reverse of wgParamCodeToIndex: with the boundary codes, index 4 gives code 5. The list is
// counted up to its -1 first, and an index outside it leaves code unchanged.
void wgParamIndexToCode(zrParameter<int>& code, const int* codes, const zrParameter<int>& index)
{
    if (index.IsUndefined()) {
        code = index;
        return;
    }
    const int i = index.GetValue();
    int n = 0;
    while (codes[n] != -1) ++n;
    if (i < 0 || i >= n) {
        CodeError("wgParamIndexToCode", kSource, __LINE__);
        return;
    }
    code = codes[i];
}

// Works on the present values and returns a plain number, so expressions in a or b are not carried
// on. Weight 0 gives a and weight 1 gives b: for 3.0 and 3.4 a weight of 0.25 gives 3.1. A weight
// outside 0 to 1 is not limited and extends the line beyond them.
zrParameter<double> wgInterpolateParameter(const zrParameter<double>& a, const zrParameter<double>& b, double w)
{
    const double va = a.GetValue(), vb = b.GetValue();
    return zrParameter<double>(va + (vb - va) * w);
}
