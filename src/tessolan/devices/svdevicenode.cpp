/*
 * Implements the project node that holds a whole device: it keeps the wavelength, substrate
 * temperature, boundary conditions, propagation and joint options, two input fields and solver
 * settings around one SVcomponent element. The wavelength lives in the node, in the solver
 * settings and in the element, and SetLambda is the path that brings the three into step. Prepare
 * loads the material database by the stored name before the base class prepares. WriteTB and
 * ReadTB mirror each other line by line, so a change to one needs the same change in the other.
 * OnPublish exposes the members and commands to scripts, and SetParam checks script assignments
 * against the ranges before anything is stored.
 */
#include "tessolan/devices/svdevicenode.h"

#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/devices/gdsoptions.h"
#include "tessolan/devices/layoutexport.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/waveguides/wgmatfilename.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrproject.h"

namespace {

ZRObject* MakeDeviceNode() { return new SVDeviceNode; }

// The finite-difference parameter text a new device starts with.
const char* const kDefaultFDMText = "V1 90 50 0 100 0.000100 16";
// The real finite-difference solver with its vectorial option bit.
constexpr int kDefaultSolverId = 71;
// The longest material database name read from a block.
constexpr size_t kMaxMaterialName = 9999;

// Only line ends are cut, so "1.55 \r\n" becomes "1.55 " with its blank kept. A null pointer gives
// an empty string, which the readers then report as a missing field.
std::string SVDevTrimmed(const char* s)
{
    std::string t(s ? s : "");
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

// Keeps the working directory and puts it back.
class SVDevKeepCwd {
public:
    SVDevKeepCwd()
    {
        // When getcwd fails, for instance because the path is longer than the buffer, dir stays
        // empty and the destructor leaves the directory as it is.
        char b[4096];
        if (getcwd(b, sizeof b)) dir = b;
    }
    ~SVDevKeepCwd()
    {
        // A destructor has no way to report a failed chdir, so the result is tested and dropped.
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
        }
    }

private:
    std::string dir;
};

// Wraps the parameter in a container so that it is published as an object that can hold an
// expression as well as a plain number.
template <class T>
void SVDevPublishParm(ZRObject* o, const char* name, zrParameter<T>& p, const char* help)
{
    PublishContainerParameter<T> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// The text of a parameter without the quotes Write puts around expressions.
template <class T>
bool SVDevSameText(const zrParameter<T>& a, const zrParameter<T>& b)
{
    // Compares what would be written, not the values: "1.55" and an expression w that is 1.55 at
    // the moment are equal in value but differ here.
    return std::strcmp(a.Write().Chars(), b.Write().Chars()) == 0;
}

}  // namespace

zrClassInfo SVDeviceNode::cinfo_SVDeviceNode("SVDeviceNode", &SVSectionNode::cinfo_SVSectionNode, nullptr,
                                             MakeDeviceNode);
zrClassInfo* SVDeviceNode::getClassInfo() const { return &cinfo_SVDeviceNode; }

SVDeviceNode::SVDeviceNode()
{
    lambda = wgDefaultLambda;
    // Unset, the substrate temperature is each material's own default.
    substrateTemp.SetExpression(nullptr, "");
    // The solver settings carry their own copy of the wavelength, which must start equal to the
    // node's.
    zidodSettings.svp.lambda = wgDefaultLambda;
    zidodSettings.svp.hcurv = 0.0;
    zidodSettings.svp.solvid = kDefaultSolverId;
    zidodSettings.svp.buff = kDefaultFDMText;
    zidodSettings.mlp.nx = 120;
    zidodSettings.mlp.ny = 90;
    // By default the left and right sides are metal, the top and bottom magnetic walls. These
    // types are plain values that a block of minor version 2 or later replaces.
    lhsBC.type = WGBC_METAL;
    rhsBC.type = WGBC_METAL;
    topBC.type = WGBC_MAGWALL;
    botBC.type = WGBC_MAGWALL;
    for (wgBCpars* bc : {&lhsBC, &rhsBC, &topBC, &botBC}) {
        bc->pmlpar = 0.0;
        bc->impedance = 0.0;
    }
    // Every device starts with an element, and the type of this one is what the unchecked cast in
    // Component relies on.
    SVSectionNode::SetNodeObject(new SVcomponent);
}

SVDeviceNode::~SVDeviceNode() = default;

// The cast is unchecked. It holds because the constructor installs an SVcomponent and
// SetNodeObject refuses other types. An empty element gives null, so callers test the result.
SVcomponent* SVDeviceNode::Component() const { return static_cast<SVcomponent*>(element.get()); }

// Returns a reference, so the caller can change the side in place. A value that is not left, right
// or bottom ends at the top side instead of raising an error.
wgBCpars& SVDeviceNode::BC(int side)
{
    switch (side) {
    case SV_BC_LEFT: return lhsBC;
    case SV_BC_RIGHT: return rhsBC;
    case SV_BC_BOTTOM: return botBC;
    default: return topBC;
    }
}

void SVDeviceNode::SetNodeObject(SVelement* object)
{
    // Null is refused just like a wrong type, and the element already held stays in place.
    if (!object || !object->IsKindOf(SVcomponent::getStaticClassInfo())) {
        CodeError("SVDeviceNode", "wx/tessolan/svdevicenode", 285);
        return;
    }
    SVSectionNode::SetNodeObject(object);
}

zrParameter<double> SVDeviceNode::GetLambdaParameter()
{
    // Reading also refreshes the solver's copy, so the settings follow the node's wavelength even
    // after lambda was stored without SetLambda, as the text block reader does.
    zidodSettings.svp.lambda.CopyFrom(GetNameSpace(), lambda);
    return lambda;
}

void SVDeviceNode::SetLambda(const zrParameter<double>& value)
{
    if (zrerr()) return;
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(value.GetValue() > 0)) {
        zrerr().set("invalid wavelength\n");
        return;
    }
    // Both tests are needed. If lambda is 1.55 and the new value is an expression w that also
    // gives 1.55, the value test alone would drop the expression and later changes of w would have
    // no effect.
    if (value == lambda && SVDevSameText(value, lambda)) return;
    lambda.CopyFrom(GetNameSpace(), value);
    zidodSettings.svp.lambda.CopyFrom(GetNameSpace(), value);
    double v = lambda.GetValue();
    // The element receives the evaluated number, not the expression, so it has to be told again
    // when a variable changes; ReapplyLambda does that. The change event follows only when the
    // element raised no error.
    if (element) element->sendMessage("", SVMSG_LAMBDA, &v, nullptr);
    if (!zrerr()) RaisePropChanged(mEventNode);
}

// Sends the wavelength again after a variable may have changed. If lambda is the expression w and
// w goes from 1.50 to 1.55, the stored text is still the same, so SetLambda would see no
// difference and return early.
void SVDeviceNode::ReapplyLambda()
{
    // A plain number cannot change through a variable, and an undefined wavelength has nothing to
    // send.
    if (zrerr() || lambda.IsUndefined() || lambda.IsValue()) return;
    double v = lambda.GetValue();
    // An expression that now gives zero, a negative number or NaN is passed over without an error,
    // and the element keeps the wavelength it was last sent.
    if (!(v > 0)) return;
    zidodSettings.svp.lambda.CopyFrom(GetNameSpace(), lambda);
    if (element) element->sendMessage("", SVMSG_LAMBDA, &v, nullptr);
    if (!zrerr()) RaisePropChanged(mEventNode);
}

void SVDeviceNode::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The command language names the member by its whole path.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // For "dev.lambda" this leaves "lambda"; a name without a dot is used whole.
    const char* member = dot ? dot + 1 : name;
    // The wavelength is taken out before the bounds table because storing it is not enough: the
    // solver settings and the element must follow, and that goes through SetLambda.
    if (member && std::strcmp(member, "lambda") == 0) {
        std::string text(value ? value : "");
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.pop_back();
        // The number rule of every field: a finite real number, or an
        // expression over variables that exist with such a value now.
        std::complex<double> now;
        if (!zrCheckNumberText("lambda", text.c_str(), GetNameSpace(), ZRNUM_REAL, 1, 0, now)) return;
        // The wavelength of every solver's settings, refused alike.
        if (!text.empty() && !wgCheckWavelength(now.real())) return;
        zrParameter<double> p;
        p.SetValueOrExpression(GetNameSpace(), ZRString(text.c_str()));
        if (zrerr()) return;
        SetLambda(p);
        return;
    }
    // The strings are the names OnPublish publishes these members under. Renaming one there alone
    // would let assignments to it slip past its range here.
    const zrBound bounds[] = {zrBoundOf(jointMethod, "joint_method", 0, 3),
                              zrBoundOf(jointNormalise, "joint_normalise", 0, 1),
                              zrBoundOf(enableEVScan, "prop_enableevscan", 0, 1),
                              zrBoundOf(enModeSharing, "prop_enablemodesharing", 0, 1),
                              zrBoundOf(propTolerance, "prop_tolerance", svTaperMinTolerance, 1),
                              zrBoundOf(propMinStepFrac, "prop_min_stepfrac", svTaperMinStepFrac, 1),
                              // The defaults of the sections' integration, of the
                              // planar sections' width and etch depth, and the
                              // sections' temperature: the sections' own ranges.
                              zrBoundOf(propMethod, "prop_method", 0, 2),
                              zrBoundOf(psWidth, "pswidth", svPlanarMinWidth, svPlanarMaxWidth),
                              zrBoundOf(psEtchDepth, "psetchdepth", 0, svPlanarMaxEtchDepth),
                              zrBoundOf(substrateTemp, "subtemp", svMinTemperature, svMaxTemperature)};
    // A true result means the name was one of the table's and has been dealt with; other names go
    // to the base class.
    if (zrStoreBounded(elt, value, name, bounds, sizeof bounds / sizeof bounds[0])) return;
    SVSectionNode::SetParam(elt, value, name);
}

void SVDeviceNode::Run(const char* text)
{
    SVcomponent* c = Component();
    if (!c) return;
    // The structure is checked before the base class runs the command, so a device that fails the
    // check stops here with the error set.
    c->CheckStructure();
    if (zrerr()) return;
    SVSectionNode::Run(text);
}

// Copies the settings but not the node's own lambda and material name, which CopyFrom handles
// itself. A new option member has to be added here or copies of a device will lose it.
void SVDeviceNode::CopyOptions(SVDeviceNode& s, zrNameSpace* ns)
{
    zidodSettings.svp.CopyFrom(ns, s.zidodSettings.svp);
    zidodSettings.mlp.CopyFrom(ns, s.zidodSettings.mlp);
    propMethod.CopyFrom(ns, s.propMethod);
    propTolerance.CopyFrom(ns, s.propTolerance);
    propMinStepFrac.CopyFrom(ns, s.propMinStepFrac);
    enModeSharing = s.enModeSharing;
    enableEVScan.CopyFrom(ns, s.enableEVScan);
    jointMethod.CopyFrom(ns, s.jointMethod);
    jointNormalise.CopyFrom(ns, s.jointNormalise);
    psWidth.CopyFrom(ns, s.psWidth);
    psEtchDepth.CopyFrom(ns, s.psEtchDepth);
    lhsBC.CopyFrom(ns, s.lhsBC);
    rhsBC.CopyFrom(ns, s.rhsBC);
    topBC.CopyFrom(ns, s.topBC);
    botBC.CopyFrom(ns, s.botBC);
    substrateTemp.CopyFrom(ns, s.substrateTemp);
    lhsInput = s.lhsInput;
    rhsInput = s.rhsInput;
}

void SVDeviceNode::CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* ns)
{
    SVDeviceNode* s = dynamic_cast<SVDeviceNode*>(&source);
    // A source that is not a device is ignored without an error, and nothing is copied.
    if (!s) return;
    SVSectionNode::CopyFrom(source, list, ns);
    CopyOptions(*s, ns);
    // Only the name is copied at this point; Prepare loads the database by it.
    materialName = s->materialName;
    if (!getParent()) CodeError("", "svdevicenode", 737);
    // Comes last and goes through SetLambda so that the element this node holds after the base
    // copy gets the wavelength. The getter returns the source's expression, not just its value.
    SetLambda(s->GetLambdaParameter());
}

// Makes this device a blend of two others. The planar width follows the x weight and the etch
// depth the y weight, while the other scalar parameters follow the default weight.
void SVDeviceNode::SetToWeighted(SVSectionNode& na, SVSectionNode& nb, const WeightType& w)
{
    SVDeviceNode* a = dynamic_cast<SVDeviceNode*>(&na);
    SVDeviceNode* b = dynamic_cast<SVDeviceNode*>(&nb);
    if (!a || !b) return;
    SVSectionNode::SetToWeighted(na, nb, w);
    lhsInput.SetToWeighted(a->lhsInput, b->lhsInput, w);
    rhsInput.SetToWeighted(a->rhsInput, b->rhsInput, w);
    propTolerance = wgInterpolateParameter(a->propTolerance, b->propTolerance, w.defaultWeight);
    propMinStepFrac = wgInterpolateParameter(a->propMinStepFrac, b->propMinStepFrac, w.defaultWeight);
    psWidth = wgInterpolateParameter(a->psWidth, b->psWidth, w.xWeight);
    psEtchDepth = wgInterpolateParameter(a->psEtchDepth, b->psEtchDepth, w.yWeight);
    // Undefined means each material uses its own default temperature, which is no number to blend
    // with. One undefined side therefore makes the result undefined.
    if (a->substrateTemp.IsUndefined() || b->substrateTemp.IsUndefined())
        substrateTemp = zrParameter<double>();
    else
        substrateTemp = wgInterpolateParameter(a->substrateTemp, b->substrateTemp, w.defaultWeight);
    wgBCpars* mine[4] = {&lhsBC, &rhsBC, &topBC, &botBC};
    wgBCpars* as[4] = {&a->lhsBC, &a->rhsBC, &a->topBC, &a->botBC};
    wgBCpars* bs[4] = {&b->lhsBC, &b->rhsBC, &b->topBC, &b->botBC};
    for (int i = 0; i < 4; ++i) {
        // A boundary type is a choice and has no value halfway between two others, so both devices
        // must agree on it side by side. The fields blended above have already been changed when
        // this fails.
        if (as[i]->type.GetValue() != bs[i]->type.GetValue()) {
            zrerr().set("incompatible boundary contitions\n");
            return;
        }
        mine[i]->type = as[i]->type.GetValue();
        mine[i]->SetToWeighted(*as[i], *bs[i], w);
        if (zrerr()) return;
    }
    // Uses SetLambda rather than an assignment so that the solver settings and the element receive
    // the blended wavelength too.
    SetLambda(wgInterpolateParameter(a->GetLambdaParameter(), b->GetLambdaParameter(), w.defaultWeight));
}

void SVDeviceNode::SetMaterialDatabase(const char* name)
{
    if (zrerr()) return;
    SVcomponent* c = Component();
    const ZRString wanted(name ? name : "");
    // An empty or null name means no database: the name is cleared and the element lets go of the
    // one it had.
    if (wanted.Empty()) {
        materialName = "";
        if (c) c->SetMaterbase(nullptr);
        return;
    }
    // The load comes before any change, so a failure leaves both name and element as they were.
    // The pointer returned carries a reference that each path below must release or hand on.
    Materbase* db = wgLoadMaterbaseForNode(*this, wanted);
    if (zrerr()) {
        // Nothing changes: the name, the element's database.
        if (db) db->UnRef();
        return;
    }
    materialName = wanted;
    if (!c) {
        // With no element to take the database, the reference from the load is released here; the
        // name is still kept.
        if (db) db->UnRef();
        return;
    }
    Materbase* previous = c->GetMaterbase();
    // Loading a name again can return the very object the element holds. Its extra reference is
    // dropped, because setting it again would count it twice.
    if (db && db == previous)
        db->UnRef();  // the element holds its reference already
    else
        c->SetMaterbase(db);
}

void SVDeviceNode::Prepare()
{
    // Declared first so that the old working directory comes back on leaving the method, after the
    // base class has prepared as well.
    SVDevKeepCwd keep;
    // Moves to the project file's folder, so that a relative database name is looked up from there
    // and not from where the program was started. A project without a file name leaves the
    // directory alone.
    if (zrProject* root = getRootProject(); root && !root->getFilename().Empty()) {
        const ZRString dir = sPathOnly(root->getFilename());
        if (!dir.Empty() && chdir(dir.Chars()) != 0) {
        }
    }
    // A copy, because SetMaterialDatabase assigns materialName while it works with the text it was
    // given.
    const ZRString name = materialName;
    SetMaterialDatabase(name.Chars());
    // Cleared before the base call, so that a repeated Prepare does not start out marked as
    // prepared.
    mPrepared = false;
    SVSectionNode::Prepare();
}

void SVDeviceNode::ExtractSFiles(FILE* pack)
{
    // The element goes first and the base class second, the same order as in StoreSFiles, and both
    // use the node's handler name to mark the element's data.
    if (SVcomponent* c = Component()) c->ExtractSFiles(pack, getSFHandlerName(this).Chars());
    SVSectionNode::ExtractSFiles(pack);
}

void SVDeviceNode::StoreSFiles(FILE* pack)
{
    if (SVcomponent* c = Component()) c->StoreSFiles(pack, getSFHandlerName(this).Chars());
    SVSectionNode::StoreSFiles(pack);
}

// ------------------------------------------------------------ text block

bool SVDeviceNode::WriteTB(TextBlock& block)
{
    // A string without a buffer is made an empty one, so that the name has real text when it is
    // written.
    if (materialName.Chars() == nullptr) materialName = "";
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.writeline("%s %s // lambda [um] temperature [oC]", lambda.Write().Chars(), substrateTemp.Write().Chars());
    SVcomponent* c = Component();
    // The helper may settle on another name than the stored one; the callback then puts it into
    // materialName, so node and file agree.
    block.writeline(
        "\"%s\" // materialDatabase",
        wgMaterialNameToWrite(*this, materialName, c ? c->GetMaterbase() : nullptr, [this](const ZRString& n) {
            materialName = n;
        }).Chars());
    // Left, right, top, bottom: ReadTB takes the four lines in this order, and they carry no side
    // name that would show a swap.
    for (wgBCpars* bc : {&lhsBC, &rhsBC, &topBC, &botBC}) block.writeline("%-21s ", bc->Write().Chars());
    block.writeline(
        "%s %s %s %s %s %d // propMethod propTolerance propMinStepsizeFrac jointMethod jointNormalise "
        "enmodesharing",
        propMethod.Write().Chars(), propTolerance.Write().Chars(), propMinStepFrac.Write().Chars(),
        jointMethod.Write().Chars(), jointNormalise.Write().Chars(), enModeSharing);
    block.writeline("%s %s // psWidth[um] psEtchDepth[um]", psWidth.Write().Chars(), psEtchDepth.Write().Chars());
    // The element's block must come before the input fields, since the reader takes the first
    // nested block it finds as the element.
    if (element) {
        TextBlock sub;
        element->WriteTB(sub, this);
        block.Append(sub);
    }
    for (int side = 0; side < 2; ++side) {
        // These label lines start no block, so the reader skips them while looking for the next
        // one.
        block.writeline(side == 0 ? "//lhs input field" : "//rhs input field");
        TextBlock sub;
        (side == 0 ? lhsInput : rhsInput).WriteTB(sub);
        block.Append(sub);
    }
    if (TextBlock* z = zidodSettings.WriteTB()) block.Append(*z);
    // Children follow the node's own blocks because ReadTB creates them from whatever is left
    // after those.
    WriteChildNodes(block);
    block.EndWrite();
    return !zrerr();
}

bool SVDeviceNode::ReadTB(TextBlock& block)
{
    if (!block.StartRead(TBlockSig{"SVdeviceNode", 1, -1}, false)) return false;
    if (block.eCheckVersion(1, 0, 4)) {
        block.EndRead();
        return false;
    }
    // The minor version decides which lines exist: 1 adds the material name, 2 the boundaries,
    // propagation, planar and solver settings, 3 the temperature, 4 the mode sharing number.
    const int minor = block.getMinorVer();
    zrNameSpace* ns = GetNameSpace();

    // A field of a line: there (an absent one is no undefined one, which
    // is written ""), and read by the parameter's rule.
    const auto field = [ns](auto& p, ZRString& text) { return !wgLineEnds(text.Chars()) && p.Read(ns, text); };
    // At the end of the block an empty line stands in for the missing one, so the field test fails
    // and reports it.
    std::string line = SVDevTrimmed(block.EOB() ? "" : block.gets());
    {
        ZRString text(line.c_str());
        // Each successful read moves text past its field. From 1.55 "" the first call takes 1.55
        // and the second the empty quotes, which is an undefined temperature.
        bool ok = field(lambda, text);
        if (ok && minor >= 3) ok = field(substrateTemp, text);
        // Nothing after the fields: "1.55 7" is no wavelength 1.55.
        ok = ok && wgLineEnds(text.Chars());
        if (!ok) {
            SyntaxErr("syntax error at line\n %s\n", line.c_str());
            SyntaxErr("format required: lambda substrateTemp\n");
        }
        // The line was read straight into lambda, without SetLambda, so the solver's copy is
        // brought up to date by hand.
        zidodSettings.svp.lambda.CopyFrom(ns, lambda);
    }
    if (minor >= 1) {
        line = SVDevTrimmed(block.EOB() ? "" : block.gets());
        std::string name;
        if (!line.empty() && line[0] == '"') {
            const size_t close = line.find('"', 1);
            // For "abc" the closing quote is at 4, and the 3 characters from 1 are taken. Without
            // a closing quote the rest of the line is the name; a line that does not start with a
            // quote gives an empty name.
            name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            if (name.size() > kMaxMaterialName) name.resize(kMaxMaterialName);
        }
        materialName = ZRString(name.c_str());
    }
    if (minor >= 2) {
        for (wgBCpars* bc : {&lhsBC, &rhsBC, &topBC, &botBC}) {
            line = SVDevTrimmed(block.EOB() ? "" : block.gets());
            // An unreadable boundary line ends the whole read, unlike a bad number line, which is
            // reported while reading goes on.
            if (!bc->Read(ns, line.c_str())) {
                SyntaxErr("Syntax error: expected boundary condition, line was:\n");
                SyntaxErr("%s\n", line.c_str());
                block.EndRead();
                return false;
            }
        }
        line = SVDevTrimmed(block.EOB() ? "" : block.gets());
        {
            ZRString text(line.c_str());
            // A line may end after its third value: the joint's two are
            // then undefined.  Otherwise each field is there, from the mode
            // sharing's version on that one too, a whole number.
            bool ok = field(propMethod, text) && field(propTolerance, text) && field(propMinStepFrac, text);
            const bool short3 = ok && wgLineEnds(text.Chars());
            if (short3) {
                jointMethod.SetExpression(nullptr, "");
                jointNormalise.SetExpression(nullptr, "");
            } else if (ok) {
                ok = field(jointMethod, text) && field(jointNormalise, text);
            }
            const char* rest = text.Chars() ? text.Chars() : "";
            // The mode sharing number is required from minor version 4 unless the line was the
            // short form. In an older block a sixth value is left over and reported as a syntax
            // error below.
            if (ok && !short3 && minor >= 4) {
                int v = 0;
                ok = !wgLineEnds(rest) && zrReadIntField(rest, "modeSharing", -2147483647, 2147483647, v, &rest);
                if (ok) enModeSharing = v;
            }
            if (!ok)
                SyntaxErr("Missing parameters in line:\n%s\n", line.c_str());
            else if (!wgLineEnds(rest))
                SyntaxErr("syntax error at line\n %s\n", line.c_str());
        }
        line = SVDevTrimmed(block.EOB() ? "" : block.gets());
        {
            ZRString text(line.c_str());
            if (!(field(psWidth, text) && field(psEtchDepth, text)))
                SyntaxErr("Missing parameters in line:\n%s\n", line.c_str());
            else if (!wgLineEnds(text.Chars()))
                SyntaxErr("syntax error at line\n %s\n", line.c_str());
        }
    }
    // The nested blocks: the element, both inputs, the solver settings.
    const auto next = [&](TextBlock& sub) {
        // Finds the next nested block by trying each position. A failed load may have moved on, so
        // the position is put back before one line is skipped. Cancelling or reaching the end
        // gives false.
        while (!block.EOB()) {
            if (zrerr() == ZRERR_CANCEL) return false;
            const unsigned pos = block.getPosn();
            if (sub.LoadBlock(block)) return true;
            block.setPosn(pos);
            if (!block.gets()) break;
        }
        return false;
    };
    {
        TextBlock sub;
        if (next(sub) && element) {
            // The name space is set before the read so that expressions in the element's block can
            // find their variables.
            element->SetNameSpace(ns);
            element->ReadTB(sub);
        } else {
            SyntaxErr("expecting a %s block\n", "SVdeviceNode");
        }
    }
    for (SVInputDefinition* in : {&lhsInput, &rhsInput}) {
        TextBlock sub;
        // Remembered because the search may run past lines or load a block that belongs to someone
        // else.
        const unsigned pos = block.getPosn();
        // In minor version 0 the inputs are optional, so the block's type is checked as well. A
        // block of another kind is left for the child nodes by going back to pos.
        if (next(sub) && (minor > 0 || sub.IsType("SVInputDefinition"))) {
            in->SetNameSpace(ns);
            in->ReadTB(sub);
        } else if (minor > 0) {
            SyntaxErr("expecting a %s block\n", "SVInputDefinition");
        } else {
            // Devices of the old files may have no input definitions.
            block.setPosn(pos);
        }
    }
    if (minor >= 2) {
        const unsigned pos = block.getPosn();
        TextBlock sub;
        if (next(sub) && sub.IsType("zidod_parms")) {
            zidodSettings.ReadTB(ns, sub);
        } else {
            // Going back keeps a child block that was loaded by mistake available to
            // CreateChildNodes.
            block.setPosn(pos);
            SyntaxErr("expecting a %s block\n", "zidod_parms");
        }
    }
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

// ------------------------------------------------------------ publishing

void SVDeviceNode::CalcFieldProfile(double zpos, int fieldType, int refelt, int refpt)
{
    SVcomponent* c = Component();
    if (!c) return;
    // Elements count from 1 and 0 means the whole device, so refelt may equal the number of
    // elements.
    const int n = c->nElts();
    if (refelt < 0 || refelt > n) {
        zrerr().set("refelt out of range");
        return;
    }
    if (refpt != 0 && refpt != 1) {
        zrerr().set("refpt out of range");
        return;
    }
    const double length = c->GetLength();
    const double L = refelt > 0 ? c->Elt(refelt)->GetLength() : length;
    if (!CheckFieldRequest(zpos, L, fieldType)) return;
    // The two ends are moved inward by 1e-12, so that the position falls inside the chosen element
    // and not on the joint with its neighbour.
    if (zpos == 0)
        zpos = 1e-12;
    else if (zpos == L)
        zpos = L - 1e-12;
    // Turns the relative position into one from the start of the device. With elements of 10, 5
    // and 20, refelt 2 and zpos 1 give 10 + 1 = 11 from its beginning, or 10 + 5 - 1 = 14 from its
    // end.
    double z = 0;
    if (refelt == 0) {
        z = refpt == 0 ? zpos : length - zpos;
    } else {
        double before = 0;
        for (int i = 1; i < refelt; ++i) before += c->Elt(i)->GetLength();
        z = refpt == 0 ? before + zpos : before + L - zpos;
    }
    CalcProfileAt(z, fieldType);
}

void SVDeviceNode::OnPublish()
{
    SVDevPublishParm(this, "lambda", lambda, "[um] current wavelength");
    // Without a name space the nested settings keep the one they have. Otherwise it is set before
    // they are published, so that expressions assigned to their fields can be resolved.
    if (zrNameSpace* ns = GetNameSpace()) {
        zidodSettings.mlp.SetNameSpace(ns);
        zidodSettings.svp.SetNameSpace(ns);
        for (wgBCpars* bc : {&lhsBC, &rhsBC, &topBC, &botBC}) bc->SetNameSpace(ns);
    }
    PublishVar("mlp", zidodSettings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", zidodSettings.svp, "solver parameters", false, nullptr);
    PublishVar("lhsbc", lhsBC, "lhs boundary condition", false, nullptr);
    PublishVar("rhsbc", rhsBC, "rhs boundary condition", false, nullptr);
    PublishVar("botbc", botBC, "bottom boundary condition", false, nullptr);
    PublishVar("topbc", topBC, "top boundary condition", false, nullptr);
    SVDevPublishParm(this, "prop_method", propMethod, "propagation integration order");
    SVDevPublishParm(this, "prop_tolerance", propTolerance, "propagation tolerance");
    SVDevPublishParm(this, "prop_min_stepfrac", propMinStepFrac, "propagation minimum step size fraction");
    SVDevPublishParm(this, "prop_enableevscan", enableEVScan, "enable EV scanner where available");
    PublishVar("prop_enablemodesharing", enModeSharing, "allow sections to share mode lists if possible", false);
    SVDevPublishParm(this, "joint_method", jointMethod,
                     "joint overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete");
    SVDevPublishParm(this, "joint_normalise", jointNormalise, "joint power normalise: 0=off, 1=on");
    SVDevPublishParm(this, "pswidth", psWidth, "default width of Planar Sections [um]");
    SVDevPublishParm(this, "psetchdepth", psEtchDepth, "default etch-depth of Planar Sections [um]");
    SVDevPublishParm(this, "subtemp", substrateTemp, "substrate temperature [oC]");
    PublishVar("materbasename", materialName, "name of material database file (See also setmaterbasename)", true);

    zrPublishCommand(this, "setmaterbase", "set the material database used for grow-paths", {zrarg::Text().Optional()},
                     [](SVDeviceNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!n || zrerr()) return ZRCommandElt();
                         // Command arguments count from 1, and leaving out the name clears the
                         // database.
                         const ZRString name = a.nargs() >= 1 ? static_cast<const ZRString&>(a[1]) : ZRString("");
                         // Prepare loads the database of materialName: the
                         // name asked for is loaded first, and kept only when
                         // that succeeds.
                         n->SetMaterialDatabase(name.Chars());
                         if (zrerr()) return ZRCommandElt();
                         // Prepare loads the same name again, this time from the project's folder;
                         // SetMaterialDatabase drops the extra reference if it gets the same
                         // object.
                         n->Prepare();
                         if (!zrerr()) RaisePropChanged(n->getEventNode());
                         return ZRCommandElt();
                     });
    {
        // Computed from the device's S matrices.
        const zrPublishResults results(*this, ResultSource(nullptr));
        // Both objects apply to the command published inside these braces, so exportgdsii below is
        // not marked as using results or filling the profile.
        const zrPublishFills profile(*this, &profileFill);
        zrPublishCommand(this, "calcfieldprofile",
                         "(zpos,fieldType[0-total,1-fwd,2-bwd,3-field vecs],refelt[0-wrt cpt,N-wrt elt N],refpt[0-beg "
                         "elt,1-end elt]): stores field Xsection in fieldprofile. refpt,refelt default to 0,0",
                         [](SVDeviceNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                             if (!n || zrerr()) return ZRCommandElt();
                             zrProjNodeLock lock(n);
                             // The words for refelt and refpt match the errors CalcFieldProfile
                             // sets, so a refused argument reads the same whichever check catches
                             // it.
                             a.setRefusalWords(1, "zpos out of range");
                             a.setRefusalWords(3, "refelt out of range");
                             a.setRefusalWords(4, "refpt out of range");
                             const double zpos = a[1];
                             const int type = a[2];
                             // Converting an argument can set the error, so it is tested once
                             // after the conversions and before the values are used.
                             if (zrerr()) return ZRCommandElt();
                             const int refelt = a.nargs() >= 3 ? int(a[3]) : 0;
                             const int refpt = a.nargs() >= 4 ? int(a[4]) : 0;
                             if (!zrerr()) n->CalcFieldProfile(zpos, type, refelt, refpt);
                             return ZRCommandElt();
                         });
    }
    zrPublishCommand(this, "exportgdsii",
                     "( pathname, resolution, chordlength, maxchordangle, boundarymaxpoints, etchthreshold, "
                     "layerindex, mergeboundaries ): export the device to the specified GDSII file with the specified "
                     "options",
                     [](SVDeviceNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!n || zrerr()) return ZRCommandElt();
                         if (a.nargs() != 8) {
                             zrerr().set("exportgdsii needs 8 arguments\n");
                             return ZRCommandElt();
                         }
                         const std::string path = static_cast<const ZRString&>(a[1]).Chars();
                         GdsiiOptions temporary;
                         temporary.resolution_ = a[2];
                         temporary.chordLength = a[3];
                         // The chord angle, etch threshold and layer index are not part of the
                         // options object and go to the export as arguments.
                         const double maxChordAngle = a[4];
                         temporary.boundaryMaxPoints = a[5];
                         const double etchThreshold = a[6];
                         const int layerIndex = a[7];
                         temporary.mergeBoundaries = int(a[8]) != 0;
                         // Tested before the options take effect and the export starts, so a bad
                         // argument writes no file.
                         if (zrerr()) return ZRCommandElt();
                         // The command's options hold for this export only.
                         GdsiiOptionsScope scope(temporary);
                         ExportDeviceGds(n, path, maxChordAngle, etchThreshold, layerIndex);
                         return ZRCommandElt();
                     });
    SVSectionNode::OnPublish();
}

// Registers the device as a node type that can be placed under a project; the parent list ends
// with a null pointer. The table keeps the record when it accepts it, and a refused one is deleted
// here.
void svRegisterDeviceNodeType(zrMetaDataTable& table)
{
    zrClassInfo* parents[] = {&wgProject::cinfo_wgProject, nullptr};
    zrMetaData* m = new zrMetaData(&SVDeviceNode::cinfo_SVDeviceNode, parents, nullptr, nullptr,
                                   SVDeviceNode::getTextBlockSignature(), "Device", 0, "");
    if (!table.AddNode(m)) delete m;
}
