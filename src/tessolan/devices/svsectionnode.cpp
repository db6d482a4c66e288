#include "tessolan/devices/svsectionnode.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/sviosection.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrproject.h"

using cxd = std::complex<double>;

zrClassInfo SVSectionNode::cinfo_SVSectionNode("SVSectionNode", &wgProjectNode::cinfo_wgProjectNode, nullptr, nullptr);
zrClassInfo* SVSectionNode::getClassInfo() const { return &cinfo_SVSectionNode; }

namespace {

// Keeps the working directory and puts it back.
class SVKeepCwd {
public:
    SVKeepCwd()
    {
        char b[4096];
        if (getcwd(b, sizeof b)) dir = b;
    }
    ~SVKeepCwd()
    {
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
        }
    }

private:
    std::string dir;
};

// Runs of section nodes under way on this thread.
thread_local int svNodeRunDepth = 0;
struct SVRunDepth {
    SVRunDepth() { ++svNodeRunDepth; }
    ~SVRunDepth() { --svNodeRunDepth; }
    SVRunDepth(const SVRunDepth&) = delete;
    SVRunDepth& operator=(const SVRunDepth&) = delete;
};

// The folder of the node's project file, or "" without one.
std::string ProjectFolder(zrProjectNode& node)
{
    zrProject* root = node.getRootProject();
    if (!root || root->getFilename().Empty()) return std::string();
    return std::string(sPathOnly(root->getFilename()).Chars());
}

ZRCommandElt SVDoubleResult(double v)
{
    ZRCommandElt e;
    e.Init(new double(v), ZRCMD_DOUBLE, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// A published command whose body holds the project lock while it runs.
template <class Body>
class SVLockedCommand final : public ZRCommandFNClass {
public:
    explicit SVLockedCommand(Body b) : body(b) {}
    SVLockedCommand(Body b, std::vector<ZRArgRule> rules) : ZRCommandFNClass(std::move(rules)), body(b) {}
    ZRCommandElt Invoke(ZRCommandArgList& a) override
    {
        SVSectionNode* n = static_cast<SVSectionNode*>(a.getCommandObject());
        if (!n || zrerr()) return ZRCommandElt();
        zrProjNodeLock lock(n);
        return body(*n, a);
    }

private:
    Body body;
};

template <class Body>
void SVPublishLocked(SVSectionNode* self, const char* name, const char* help, const char* label, Body body)
{
    static SVLockedCommand<Body> command(body);
    // The result label is the last text: the optimiser offers what carries one.
    self->PublishObj(name, command, help, false, nullptr, self, 0, nullptr, nullptr, label);
}

// The same for a command that declares its arguments (zrCheckCommandCall).
template <class Body>
void SVPublishLocked(SVSectionNode* self, const char* name, const char* help, const char* label,
                     std::vector<ZRArgRule> rules, Body body)
{
    static SVLockedCommand<Body> command(body, std::move(rules));
    self->PublishObj(name, command, help, false, nullptr, self, 0, nullptr, nullptr, label);
}

// The length of the node's device, the range of a z along it (0 without one).
double DeviceLength(void* node)
{
    SVSectionNode* n = static_cast<SVSectionNode*>(node);
    return n->element ? n->element->GetLength() : 0.0;
}

// calczfield's arguments: a count of samples, a z range along the device
// (zmin below zmax), a point of the cross-section and the direction of the
// field (0 total, 1 forward, 2 backward).
std::vector<ZRArgRule> CalcZFieldRules()
{
    ZRArgRule z = zrarg::Number(0, 0);
    z.hiOf = DeviceLength;
    return {zrarg::Whole(kSVMinZSteps, kSVMaxZSteps), z, z.Above(2), zrarg::Number(), zrarg::Number(),
            zrarg::Whole(0, 2)};
}

// A 1-based complex vector, published read-only like an array.
struct SVPublishVector : public PublishContainer {
    explicit SVPublishVector(Vector<cxd>& v) : vec(&v) {}
    int getNdims() const override { return 1; }
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = zrPublishTypeCode<cxd>::value;
        const int n = vec->size();
        if (dims == 1) {
            if (n < 1) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = zrPublishAddress(&(*vec)[k]);
        } else if (dims == 0) {
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = zrPublishAddress(&(*vec)[i]);
        }
    }
    Vector<cxd>* vec;
};

}  // namespace

SVSectionNode::SVSectionNode()
{
    profileData.SetDeviceNode(this);
    zFieldData.SetDeviceNode(this);
    zField.Total.alloc(1, 1, 1, 1);
    zField.Fwg.alloc(1, 1, 1, 1);
    zField.Bwg.alloc(1, 1, 1, 1);
}

SVSectionNode::~SVSectionNode()
{
    if (element) {
        element->getEventNode().RaiseEvent(ZREVT_OBJDELETING, element.get(), nullptr);
        if (element->getOwner() == this) element->setOwner(nullptr);
    }
    profileSource = nullptr;
    profileData.SetDeviceNode(nullptr);
    zFieldData.SetDeviceNode(nullptr);
    element = nullptr;
}

void SVSectionNode::FollowNameSpace()
{
    mEventNode.RemoveAllSources(ZREVT_NAME_SPACE_VARIABLE_CHANGED);
    if (zrNameSpace* ns = GetNameSpace(); ns && zrIsNameSpace(ns))
        mEventNode.ListenTo(ns->GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_CHANGED, 0);
}

bool SVSectionNode::Create()
{
    FollowNameSpace();
    return wgProjectNode::Create();
}

void SVSectionNode::setParent(zrProjectNode* parent)
{
    wgProjectNode::setParent(parent);
    FollowNameSpace();
}

void SVSectionNode::OnEvent(zrEvent& event, int tag)
{
    // A wavelength given as an expression over project variables is applied
    // again when a variable changes.
    if (event.id == ZREVT_NAME_SPACE_VARIABLE_CHANGED) ReapplyLambda();
    wgProjectNode::OnEvent(event, tag);
}

void SVSectionNode::OnDeclareChildren(DepTreeEvent& event)
{
    if (element) event.DeclareChild(element.get());
}

bool SVSectionNode::CanContainItem(const TBlockSig& sig) const
{
    if (wgProjectNode::CanContainItem(sig)) return true;
    zrProjectManager* m = zrProjectManager::getProjectManager();
    zrMetaData* e = m && sig.type ? m->getMetaDataTable().FindMetaDataByBlockType(ZRString(sig.type)) : nullptr;
    if (!e || !e->classInfo) return false;
    for (const zrClassInfo* kind : {WGuideNode::getStaticClassInfo(), wgSlabWGNode::getStaticClassInfo(),
                                    SVSectionNode::getStaticClassInfo()})
        if (e->classInfo->IsKindOf(kind)) return true;
    return false;
}

bool SVSectionNode::Copy()
{
    wgProjectNode::Copy();
    ObjClipboard& clip = wgObjClipboard();
    clip.Clear();
    if (element) {
        clip.Insert(1, nullptr, element.get());
        clip.setSource(1, element.get());
    }
    return true;
}

void SVSectionNode::Prepare()
{
    const bool prepared = IsPrepared();
    wgProjectNode::Prepare();
    if (!prepared && element) element->relink(this);
}

void SVSectionNode::SetEvalFlag(bool flag)
{
    if (zrerr()) return;
    if (!flag)
        evalCount = 0;
    else
        flag = evalCount == 1;
    if (element) element->sendMessage("", SVMSG_FREEZE, &flag, nullptr);
}

void SVSectionNode::CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* space)
{
    if (!source.element) return;
    zrRefPtr<SVelement> copy;
    copy.CopyFrom(source.element.get(), &list, space, zrNodeObjCopyList::DEEP);
    if (copy) SetNodeObject(copy.get());
}

void SVSectionNode::SetToWeighted(SVSectionNode& a, SVSectionNode& b, const WeightType& w)
{
    if (element && a.element && b.element) element->SetToWeighted(a.element.get(), b.element.get(), w);
}

void SVSectionNode::SetNodeObject(SVelement* object)
{
    if (object == element.get()) return;
    SetupAppObj(element ? &element->getEventNode() : nullptr, object ? &object->getEventNode() : nullptr);
    if (element && element->getOwner() == this) element->setOwner(nullptr);
    element = object;
    if (element) element->setOwner(this);
    // Rebinding empties the field data's entries.
    profileData.SetDeviceNode(nullptr);
    profileData.SetDeviceNode(this);
    zFieldData.SetDeviceNode(nullptr);
    zFieldData.SetDeviceNode(this);
    if (element && GetNameSpace()) element->SetNameSpace(GetNameSpace());
}

void SVSectionNode::Run(const char* text)
{
    SVRunDepth inRun;
    zrTask::EnableTimers(true);
    zrTask::ResetTimers();
    ++evalCount;
    svRunSignal run(true);
    if (!CheckInputs()) return;
    double lambda = GetLambdaParameter().GetValue();
    if (!element) return;
    element->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
    if (SVsection* s = dynamic_cast<SVsection*>(element.get())) {
        RTregionList* l = s->getLhsRTregList();
        RTregionList* r = s->getRhsRTregList();
        if ((l && l->size() > 0) || (r && r->size() > 0))
            lprintf(
                "WARNING:\nreflective layers at beginning and end of device are ignored.\nIf you want to use these, "
                "you can append another\nsection of zero length with the same WG cross section.\n");
    }
    mEventNode.RaiseEvent(SVEVT_NODE_RUN_START, this, nullptr);
    if (Updatable* ev = element->GetEvaluator()) ev->Update(text ? text : "");
    mEventNode.RaiseEvent(SVEVT_NODE_RUN_END, this, nullptr);
    run.Stop();
    // Timing lines once per outermost run.
    if (svRunSignal::Running() == 0) {
        lprintf("runTime: %.3fs\n", svRunSignal::getRunTime());
        double wall = 0, work = 0, wait = 0, spin = 0;
        zrTask::getTimeStats(wall, work, wait, spin);
        lprintf("SVcpt wallTime=%.3gs workTime=%.3g waitTime=%.3g spinTime=%.3g\n", wall, work, wait, spin);
    }
}

bool SVSectionNode::InRun() const { return svNodeRunDepth > 0; }

Updatable* SVSectionNode::ResultSource(Updatable* data)
{
    // A run's own steps read what they build as it stands.
    if (InRun() || !element) return nullptr;
    return data ? data : element->GetEvaluator();
}

void SVSectionNode::BringUpToDate()
{
    // A read from inside a run (its own steps looking at the matrices they
    // build) takes them as they stand.
    if (svNodeRunDepth > 0 || zrerr() || !element) return;
    Updatable* ev = element->GetEvaluator();
    if (!ev) return;
    // A calculation of its own: flags raised before belong to what ran
    // before.
    zrFPCalculation calc;
    // The wavelength reaches the elements only with a run: an element
    // still holding another one is out of date as well.
    double lambda = 0;
    if (!GetLambdaParameter().CheckedValue("lambda", lambda)) return;
    if (lambda > 0) element->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
    // An update that failed with the inputs as they stand is not run again
    // by a read: the read answers with its failure.
    if (!zrerr() && !ev->FailedWithInputsNow() && ev->IsOutOfDate()) Run("");
}

// ------------------------------------------------------------ field results

bool SVSectionNode::CheckInputs()
{
    // A wavelength given as an expression is checked as it stands now: a
    // variable made complex is no wavelength, never its real part.
    double lambda = 0;
    if (GetLambdaParameter().CheckedValue("lambda", lambda) && !(lambda > 0))
        zrerr().set("invalid wavelength %.14g value in component\n", lambda);
    // Values set as expressions may have left their range since they were
    // set: nothing is computed with one outside.
    if (!zrerr() && element) element->CheckBounds();
    if (!zrerr()) return true;
    // The device's update fails here, before it starts: what it holds was
    // computed from inputs that are no longer there.
    if (element)
        if (Updatable* ev = element->GetEvaluator()) ev->MarkFailed();
    return false;
}

void SVSectionNode::UpdateFieldData()
{
    if (!CheckInputs()) return;
    ++evalCount;
    SVKeepCwd keep;
    const std::string folder = ProjectFolder(*this);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
    }
    profileData.Update(nullptr);
}

void SVSectionNode::ProfileAt(double z, int fieldType, zrRefPtr<WGuide>& source, int end)
{
    UpdateFieldData();
    if (zrerr()) return;
    if (wgMsgLevel >= 1) lprintf("building XY profile...\n");
    SVfieldDataElt* e = end >= 0 ? profileData.getDataEltAtEnd(end) : profileData.getDataEltFromZ(z);
    if (zrerr()) return;
    if (!e || !e->elt) {
        zrerr().set("zpos out of range");
        return;
    }
    if (wgDebugLevel & 128) lprintf("nsect=%d , elt=%s\n", e->eltIndex, e->elt->getClassName());
    const Vector<cxd> clf = e->fwdCoeffs, crb = e->bwdCoeffs;
    e->elt->getXYfield(fieldProfile, fwdCoeffs, bwdCoeffs, source, clf, crb, fieldType, e->zLocal);
}

bool SVSectionNode::CheckFieldRequest(double zpos, double length, int fieldType)
{
    // The range follows the words that name the fault.
    if (!(zpos >= 0 && zpos <= length)) zrerr().set("zpos out of range: ");
    return zrCheckRange("zpos", zpos, 0, length) &&
           zrCheckCount("fieldType", fieldType, SV_FIELD_TOTAL, SV_FIELD_AMPLITUDES);
}

void SVSectionNode::CalcProfileAt(double z, int fieldType)
{
    svRunSignal run(true);
    zrRefPtr<WGuide> source;
    ProfileAt(z, fieldType, source);
    if (!zrerr()) profileSource = source;
}

namespace {

// At an end of a device that an I/O section closes, the amplitudes of the
// neighbour's modes at the face become the amplitudes leaving through the
// ports: at the right end out = lr a + rr c (a the forward amplitudes at
// the face, c the ports' incoming amplitudes), at the left end
// out = rl b + ll c (b the backward ones).
void ToPortAmplitudes(SVelement* element, int refpt, const Vector<cxd>& inL, const Vector<cxd>& inR,
                      Vector<cxd>& fwd, Vector<cxd>& bwd)
{
    auto* c = dynamic_cast<SVcomponent*>(element);
    if (!c || c->nElts() == 0) return;
    SVelement* end = c->Elt(refpt == 1 ? c->nElts() : 1);
    if (!dynamic_cast<SVioSection*>(end)) return;
    const wgTRmatrix& S = end->smat;
    const Matrix<cxd>& through = refpt == 1 ? S.lr : S.rl;
    const Matrix<cxd>& back = refpt == 1 ? S.rr : S.ll;
    const Vector<cxd>& face = refpt == 1 ? fwd : bwd;
    const Vector<cxd>& in = refpt == 1 ? inR : inL;
    if (through.get_cols() != face.size() || (in.size() != 0 && in.size() != back.get_cols())) {
        zrerr().set("the I/O section's ports (%d modes) do not match the device's end (%d modes, %d inputs): "
                    "update the device first\n",
                    through.get_rows(), face.size(), in.size());
        return;
    }
    Vector<cxd> out = through * face;
    if (in.size() != 0) {
        const Vector<cxd> r = back * in;
        for (int i = 1; i <= out.size(); ++i) out[i] += r[i];
    }
    (refpt == 1 ? fwd : bwd) = out;
}

}  // namespace

void SVSectionNode::CalcOutputField(int fieldType, int refpt)
{
    if (refpt != 0 && refpt != 1) {
        zrerr().set("refpt out of range");
        return;
    }
    if (!element) return;
    svRunSignal run(true);
    zrRefPtr<WGuide> source;
    ProfileAt(0, fieldType, source, refpt);
    if (!zrerr()) ToPortAmplitudes(element.get(), refpt, lhsInput.coeffs, rhsInput.coeffs, fwdCoeffs, bwdCoeffs);
    if (!zrerr()) profileSource = source;
}

double SVSectionNode::CalcPower(int type)
{
    if (type == 1)
        CalcOutputField(SV_FIELD_FWD, 1);
    else if (type == 2)
        CalcOutputField(SV_FIELD_BWD, 0);
    if (zrerr()) return 0;
    if (!fieldProfile.allocated) return 0;
    // The overlap is the flux along +z: a backward field carries its power
    // out of the left end as a negative flux.
    const double flux = wgVMProfile::wgCalcVMPOverlap(fieldProfile, fieldProfile, 1).real();
    return type == 2 ? -flux : flux;
}

namespace {

// One mode text of calcmodepower: "k", "a->b" or "a-b" (a lone "-k" is
// backward mode k); false when it does not parse.
bool SVParseModeRange(const char* text, int& lo, int& hi)
{
    const char* s = text;
    while (*s == ' ' || *s == '\t') ++s;
    int a = 0, b = 0, used = 0;
    if (std::strstr(s, "->")) {
        if (std::sscanf(s, "%d -> %d %n", &a, &b, &used) != 2 || s[used]) return false;
    } else if (std::sscanf(s, "%d %n", &a, &used) == 1 && !s[used]) {
        b = a;
    } else if (std::strchr(s + 1, '-')) {
        if (std::sscanf(s, "%d - %d %n", &a, &b, &used) != 2 || s[used]) return false;
    } else {
        return false;
    }
    lo = a < b ? a : b;
    hi = a < b ? b : a;
    return true;
}

}  // namespace

double SVSectionNode::CalcModePower(const std::vector<ZRString>& modes)
{
    // The ranges as given: positive indices name forward modes at the right
    // end, negative ones backward modes at the left end, 0 nothing.  They
    // are walked, not expanded, so that a range as wide as an int costs
    // nothing before its first index past the modes is refused.
    struct Range {
        int lo, hi;
    };
    std::vector<Range> fwd, bwd;
    for (const ZRString& m : modes) {
        int lo = 0, hi = 0;
        if (!SVParseModeRange(m.Chars(), lo, hi)) {
            zrerr().set("parse error in modepower parameters");
            return 0;
        }
        // A range that names no mode would sum to a power of 0.
        if (lo == 0 && hi == 0) {
            zrerr().set("calcmodepower: mode %s names no mode: forward modes are 1, 2, ..., backward modes -1, -2, ...\n",
                        m.Chars());
            return 0;
        }
        if (hi >= 1) fwd.push_back({lo > 1 ? lo : 1, hi});
        if (lo <= -1) bwd.push_back({hi < -1 ? -hi : 1, lo == INT_MIN ? INT_MAX : -lo});
    }
    double sum = 0;
    const auto add = [&](const std::vector<Range>& ranges, const Vector<cxd>& c, int sign) {
        for (const Range& r : ranges)
            for (long long k = r.lo; k <= r.hi; ++k) {
                if (k > c.size()) {
                    zrerr().set("mode index %lld out of range\n", sign * k);
                    return false;
                }
                sum += std::norm(c[int(k)]);
            }
        return true;
    };
    if (!fwd.empty()) {
        CalcOutputField(SV_FIELD_AMPLITUDES, 1);
        if (zrerr() || !add(fwd, fwdCoeffs, 1)) return 0;
    }
    if (!bwd.empty()) {
        CalcOutputField(SV_FIELD_AMPLITUDES, 0);
        if (zrerr() || !add(bwd, bwdCoeffs, -1)) return 0;
    }
    return sum;
}

void SVSectionNode::CalcZField(int nzStep, double zmin, double zmax, double xpoint, double ypoint, int)
{
    if (nzStep < kSVMinZSteps || nzStep > kSVMaxZSteps) {
        zrerr().set("nzStep must lie between %d and %d\n", kSVMinZSteps, kSVMaxZSteps);
        return;
    }
    zFieldCalls = 0;
    zField.Total.alloc(1, SV_ZS_COUNT, 1, nzStep);
    zField.Fwg.alloc(1, SV_ZS_COUNT, 1, nzStep);
    zField.Bwg.alloc(1, SV_ZS_COUNT, 1, nzStep);
    for (Array2d<cxd>* a : {&zField.Total, &zField.Fwg, &zField.Bwg})
        for (int c = 1; c <= SV_ZS_COUNT; ++c)
            for (int i = 1; i <= nzStep; ++i) (*a)[c][i] = 0;
    if (!CheckInputs()) return;
    // The amplitudes of every entry (their update brings the records first).
    zFieldData.coeffData.Update(nullptr);
    if (zrerr()) return;
    const int n = zFieldData.size();
    double total = 0;
    for (int i = 1; i <= n; ++i)
        if (zFieldData[i].elt) total += zFieldData[i].elt->GetLength();
    if (n == 0) return;
    if (zmax > total * 0.999999999999) zmax = total * 0.999999999999;
    const double step = (zmax - zmin) / (nzStep - 1);
    int entry = 1, checked = 0;
    double acc = 0;
    Array2d<cxd> t, f, b;
    for (int i = 1; i <= nzStep; ++i) {
        svRunSignal::Step();
        if (zrerr()) return;
        const double z = zmin + (i - 1) * step;
        if (!(z < total)) {
            for (int c = 1; c <= SV_ZS_COUNT; ++c) {
                zField.Total[c][i] = 0;
                zField.Fwg[c][i] = 0;
                zField.Bwg[c][i] = 0;
            }
            continue;
        }
        while (entry < n && z - acc > zFieldData[entry].elt->GetLength()) {
            acc += zFieldData[entry].elt->GetLength();
            ++entry;
        }
        SVfieldDataElt& e = zFieldData[entry];
        if (!e.elt) continue;
        // Only sections carry modes along z; a joint with a length of its
        // own (a free-space gap) has no field here to give.
        const bool section = e.elt->IsKindOf(SVsection::getStaticClassInfo());
        if (!section && e.elt->GetLength() > 0) {
            zrerr().set("calczfield: no field along z inside the %s at z = %.6g\n", e.elt->getClassInfo()->name, z);
            return;
        }
        if (!section) continue;
        // The point must lie in the section's cross-section at both its
        // ends: outside it there is no field computed, and a 0 there would
        // read as one.
        if (checked != entry) {
            checked = entry;
            SVsection* sec = static_cast<SVsection*>(e.elt);
            double wl = 0, hl = 0, wr = 0, hr = 0;
            sec->getLhsSize(wl, hl);
            sec->getRhsSize(wr, hr);
            if (zrerr()) return;
            const double w = std::min(wl, wr), h = std::min(hl, hr);
            const auto outside = [&](const char* name, double v, double most) {
                if (v >= 0 && v <= most) return false;
                zrerr().set("calczfield: %s = %s lies outside the cross-section of the %s at z = %s: 0 to %s\n", name,
                            numtoA(v).Chars(), e.elt->getClassInfo()->name, numtoA(z).Chars(), numtoA(most).Chars());
                return true;
            };
            if (outside("xpoint", xpoint, w) || outside("ypoint", ypoint, h)) return;
        }
        double local = z - acc;
        // Each sample from its own element's answer: tables of an earlier
        // sample must not stand in for one that gave none.
        t.unalloc();
        f.unalloc();
        b.unalloc();
        if (e.reversed) {
            local = e.elt->GetLength() - local;
            e.elt->getZsequence(t, b, f, e.bwdCoeffs, e.fwdCoeffs, local, 1, xpoint, ypoint, step);
        } else {
            e.elt->getZsequence(t, f, b, e.fwdCoeffs, e.bwdCoeffs, local, 1, xpoint, ypoint, step);
        }
        ++zFieldCalls;
        if (zrerr()) return;
        if (!t.alloced() || !f.alloced() || !b.alloced()) {
            if (e.elt->GetLength() > 0) {
                zrerr().set("calczfield: no field along z inside the %s at z = %.6g\n", e.elt->getClassInfo()->name,
                            z);
                return;
            }
            continue;
        }
        const int row = t.get_lbd1();
        for (int c = 1; c <= SV_ZS_COUNT; ++c) {
            zField.Total[c][i] = t[row][c];
            zField.Fwg[c][i] = f[f.get_lbd1()][c];
            zField.Bwg[c][i] = b[b.get_lbd1()][c];
        }
    }
}

void SVSectionNode::ResetResults(bool modeLists)
{
    svRunSignal run(true);
    if (!element) return;
    const char* keep = "RECEIVERS:*,-wgEVlist,-wgEVlistScanner;";
    if (modeLists) {
        if (Updatable* ev = element->GetEvaluator()) ev->ResetAll(nullptr);
        element->ResetAll(nullptr);
        lhsInput.ResetAll(nullptr);
        rhsInput.ResetAll(nullptr);
    } else {
        if (Updatable* ev = element->GetEvaluator()) ev->ResetAll(keep);
        // "All but the mode lists": the element's reset that spares the
        // solver settings spares the mode lists too (without them it would
        // discard every section's modes).
        element->ResetAll("RECEIVERS:*,-wgZidodParms,-wgEVlist,-wgEVlistScanner;");
        element->ResetAll(keep);
        lhsInput.ResetAll(keep);
        rhsInput.ResetAll(keep);
    }
    if (!zrerr()) RaisePropChanged(mEventNode);
}

// ------------------------------------------------------------ publishing

void SVSectionNode::OnPublish()
{
    if (element) PublishVar("cdev", *element, "", false, nullptr);
    {
        const zrPublishResults results(*this, ResultSource(&profileFill));
        PublishVar("fieldprofile", fieldProfile, "field Xsection evaluated by calcfieldprofile", true, nullptr);
    }
    {
        const zrPublishResults results(*this, ResultSource(&zFieldFill));
        PublishVar("zfieldcomp", zField, "total,fwg and bwg of Ex,Ey,Ez,Hx,Hy,Hz,Px,Py,Pz,I,rix_xx,rix_yy,rix_zz on z",
                   true, nullptr);
    }
    if (zrNameSpace* ns = GetNameSpace()) {
        lhsInput.SetNameSpace(ns);
        rhsInput.SetNameSpace(ns);
    }
    PublishVar("lhsinput", lhsInput, "field input on lhs", false, nullptr);
    PublishVar("rhsinput", rhsInput, "field input on rhs", false, nullptr);
    {
        const zrPublishResults results(*this, ResultSource(&profileFill));
        SVPublishVector c(fwdCoeffs);
        PublishObj("fwdcoeffs", c, "forward field coefficients evaluated by calcfieldprofile", true, nullptr, nullptr,
                   0, nullptr, nullptr, nullptr);
    }
    {
        const zrPublishResults results(*this, ResultSource(&profileFill));
        SVPublishVector c(bwdCoeffs);
        PublishObj("bwdcoeffs", c, "backward field coefficients evaluated by calcfieldprofile", true, nullptr, nullptr,
                   0, nullptr, nullptr, nullptr);
    }
    PublishVar("analderivs_difference", analderivs_difference, "<internal use>", false);
    PublishVar("analderivs_otherdeftest", analderivs_otherdeftest, "<internal use>", false);

    SVPublishLocked(this, "reset0", "(): reset all but the evlists", nullptr,
                    [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                        n.ResetResults(false);
                        return ZRCommandElt();
                    });
    SVPublishLocked(this, "reset1", "(): reset EVERYTHING, including evlists", nullptr,
                    [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                        n.ResetResults(true);
                        return ZRCommandElt();
                    });
    {
        // Computed from the device's S matrices.
        const zrPublishResults results(*this, ResultSource(nullptr));
        const zrPublishFills zfield(*this, &zFieldFill);
        SVPublishLocked(this, "calczfield",
                        "(nzStep, zmin, zmax, xpoint, ypoint, direction): builds mZField13Data array - total, fwd, bwd on "
                        "z, 2d - Ex,Ey,Ez,Hx,..,Px,..,I,Rxx,...",
                        nullptr, CalcZFieldRules(), [](SVSectionNode& n, ZRCommandArgList& a) -> ZRCommandElt {
                            const int direction = a[6];
                            const double ypoint = a[5], xpoint = a[4], zmax = a[3], zmin = a[2];
                            const int nz = a[1];
                            if (!zrerr()) n.CalcZField(nz, zmin, zmax, xpoint, ypoint, direction);
                            return ZRCommandElt();
                        });
        const zrPublishFills profile(*this, &profileFill);
        SVPublishLocked(this, "calcoutputfield",
                        "(fieldType[0-total,1-fwd,2-bwd,3-field vecs],refpt[0-lhs,1-rhs]): stores field output Xsection in "
                        "fieldprofile.",
                        nullptr, [](SVSectionNode& n, ZRCommandArgList& a) -> ZRCommandElt {
                            a.setRefusalWords(2, "refpt out of range");
                            const int type = a[1], refpt = a[2];
                            if (!zrerr()) n.CalcOutputField(type, refpt);
                            return ZRCommandElt();
                        });
    }
    SVPublishLocked(this, "update", "(): update calculations", nullptr,
                    [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                        n.Run("");
                        return ZRCommandElt();
                    });
    {
        // Computed from the device's S matrices.
        const zrPublishResults results(*this, ResultSource(nullptr));
        // Each finds its power from the cross-section it fills.
        const zrPublishFills profile(*this, &profileFill);
        SVPublishLocked(this, "calctotpower",
                        "(): returns total exiting power as a sum of forward power at RHS and backward power at LHS (relies "
                        "on integral over total fwd/bwd propagating fields and may need higher resolution to converge).",
                        "Total Power", [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                            // The second half is not computed over the first's
                            // failure, which an update may clear.
                            const double f = n.CalcPower(1);
                            if (zrerr()) return SVDoubleResult(0.0);
                            const double b = n.CalcPower(2);
                            return SVDoubleResult(zrerr() ? 0.0 : f + b);
                        });
        SVPublishLocked(this, "calcfwdpower",
                        "(): returns forward power at RHS (relies on integral over total fwd/bwd propagating fields and may "
                        "need higher resolution to converge).",
                        "Tot. Forward Power", [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                            return SVDoubleResult(n.CalcPower(1));
                        });
        SVPublishLocked(this, "calcbwdpower",
                        "(): returns backward power at LHS (relies on integral over total fwd/bwd propagating fields and "
                        "may need higher resolution to converge).",
                        "Tot. Backward Power", [](SVSectionNode& n, ZRCommandArgList&) -> ZRCommandElt {
                            return SVDoubleResult(n.CalcPower(2));
                        });
        SVPublishLocked(this, "calcmodepower",
                        "(1,3,4-10,11->12,-1,-3->-5,-6,...): returns in a sum of powers in each of chosen modes; modes can "
                        "be forward propagating (positive indices) at RHS and backward propagating (negative indices)at "
                        "LHS (relies on modes amplitudes only). Can use analytic derivatives in Ostrakine.",
                        "Mode Power(mode list)", {zrarg::Text().Repeats()},
                        [](SVSectionNode& n, ZRCommandArgList& a) -> ZRCommandElt {
                            std::vector<ZRString> modes;
                            for (int i = 1; i <= a.nargs(); ++i) modes.push_back(static_cast<const ZRString&>(a[i]));
                            const double p = n.CalcModePower(modes);
                            return SVDoubleResult(zrerr() ? 0.0 : p);
                        });
    }
    // The analytic derivative's protocol (for the optimiser); these take
    // no project lock.
    zrPublishCommand(this, "analderivs_declarevars", "<internal use>", {zrarg::Text().Optional().Repeats()},
                     [](SVSectionNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         std::vector<ZRString> names;
                         for (int i = 1; i <= a.nargs(); ++i) names.push_back(static_cast<const ZRString&>(a[i]));
                         if (!zrerr()) n->DeclareAdjointVars(names);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "analderivs_setinput", "<internal use>", {zrarg::Number().Optional().Repeats()},
                     [](SVSectionNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         std::vector<double> v;
                         for (int i = 1; i <= a.nargs() && !zrerr(); ++i) v.push_back(double(a[i]));
                         if (!zrerr()) n->SetAdjointInput(v);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "analderivs_calcdiff", "<internal use>", {zrarg::Number().Optional().Repeats()},
                     [](SVSectionNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         std::vector<double> dp;
                         for (int i = 1; i <= a.nargs() && !zrerr(); ++i) dp.push_back(double(a[i]));
                         if (zrerr()) return ZRCommandElt();
                         svRunSignal run(true);
                         n->CalcDiff(dp);
                         return ZRCommandElt();
                     });
    wgProjectNode::OnPublish();
}

SVelement* FindSVNodeElement(const ZRString& name, zrProjectNode* start)
{
    if (!start) return nullptr;
    zrProjectNode* n = start->FindNode(name, nullptr, SVSectionNode::getStaticClassInfo());
    SVSectionNode* s = dynamic_cast<SVSectionNode*>(n);
    return s ? s->element.get() : nullptr;
}
