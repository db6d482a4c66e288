// The section node's side of the analytic derivative: declaring and
// classifying project variables, the adjoint inputs, and the difference
// calculation that perturbs the variables, sums the contributions of the
// sections whose cross-sections change, and re-runs the device for the
// variables that change anything else.
//
// Every path that touches a variable puts back exactly what it found: the
// expression text of a variable given as one, the complex value of a
// constant, so that a project saved afterwards is the project it was.
#include <complex>
#include <vector>

#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svanalderivs.h"
#include "tessolan/devices/svsectionnode.h"
#include "tessolan/devices/svvarkeeper.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrnodeobj.h"

namespace {

using cx = std::complex<double>;

// The element model's evaluation events stay off while this lives.
class AdEvalEventsOff {
public:
    AdEvalEventsOff() : was(svRaiseEvalEvents) { svRaiseEvalEvents = false; }
    ~AdEvalEventsOff() { svRaiseEvalEvents = was; }
    AdEvalEventsOff(const AdEvalEventsOff&) = delete;
    AdEvalEventsOff& operator=(const AdEvalEventsOff&) = delete;

private:
    bool was;
};

}  // namespace

void SVSectionNode::DeclareAdjointVars(const std::vector<ZRString>& names)
{
    adjointVars.clear();
    adjointAnalytic.clear();
    zrNameSpace* ns = GetNameSpace();
    if (!ns || !zrIsNameSpace(ns)) {
        CodeError("SVSectionNode::DeclareAdjointVars", "svanalderivs", 778);
        return;
    }
    if (zrerr()) return;
    // The objects the element refers to, found by a deep copy that lists
    // every source with its copy; the copy itself is dropped at the end.
    zrNodeObjCopyList list;
    zrRefPtr<SVelement> scratch;
    if (element) {
        ZRObject* o = element->getClassInfo()->CreateObject();
        if (!o || !o->IsKindOf(SVelement::getStaticClassInfo())) {
            delete o;
            CodeError("SVSectionNode::DeclareAdjointVars", "svanalderivs", 790);
            return;
        }
        scratch = static_cast<SVelement*>(o);
        scratch->CloneFrom(*element, &list, ns, 0);
        if (zrerr()) return;
    }
    std::vector<zrNamedVariable*> vars;
    std::vector<unsigned char> analytic;
    for (const ZRString& name : names) {
        const int index = ns->FindVariable(name, true);
        zrNamedVariable* v = index >= 0 ? ns->GetVariable(index) : nullptr;
        if (!v) {
            zrerr().set("variable \"%s\" not found in project tree\n", name.Chars());
            return;
        }
        unsigned char flag = 0;
        for (int i = 1; i <= list.size() && !flag; ++i) {
            zrNodeObject* source = list[i].source;
            if (!source || !source->IsKindOf(WGuide::getStaticClassInfo())) continue;
            WGuide* g = static_cast<WGuide*>(source);
            svVariableKeeper keep;
            keep.Keep(v);
            const double c = v->GetValue().real();
            const CheckSum before = g->GetCheckSum(1, nullptr);
            v->SetValue(cx(c + 1e-8, 0));
            const CheckSum after = g->GetCheckSum(1, nullptr);
            keep.Restore();
            if (before != after) flag = 1;
        }
        if (zrerr()) return;
        vars.push_back(v);
        analytic.push_back(flag);
    }
    adjointVars = vars;
    adjointAnalytic = analytic;
}

void SVSectionNode::SetAdjointInput(const std::vector<double>& values)
{
    lhsInput.Update(nullptr);
    rhsInput.Update(nullptr);
    if (zrerr()) return;
    const int nL = lhsInput.coeffs.alloced() ? lhsInput.coeffs.size() : 0;
    const int nR = rhsInput.coeffs.alloced() ? rhsInput.coeffs.size() : 0;
    if (values.size() != size_t(2 * nL + 2 * nR)) {
        zrerr().set("wrong number of adjoint input values");
        return;
    }
    adjointInL.alloc(nL);
    adjointInR.alloc(nR);
    for (int k = 1; k <= nL; ++k) adjointInL[k] = cx(values[size_t(2 * k - 2)], values[size_t(2 * k - 1)]);
    for (int k = 1; k <= nR; ++k)
        adjointInR[k] = cx(values[size_t(2 * nL + 2 * k - 2)], values[size_t(2 * nL + 2 * k - 1)]);
    calcDiffElts.Clear();
    adjointStructure = DeviceStructureCheckSum(element.get());
}

void SVSectionNode::CalcDiff(const std::vector<double>& dp)
{
    AdEvalEventsOff eventsOff;
    analderivs_difference = 0;
    if (zrerr()) return;
    if (dp.size() != adjointVars.size()) {
        zrerr().set("wrong number of coefficients");
        return;
    }
    const size_t N = adjointVars.size();
    bool anyAnalytic = false;
    for (unsigned char a : adjointAnalytic) anyAnalytic = anyAnalytic || a;

    if (anyAnalytic && element) {
        // The records hold element pointers and matrices of the device as
        // it was at setinput: a device rebuilt since has none of them.
        if (DeviceStructureCheckSum(element.get()) != adjointStructure) {
            zrerr().set("device changed since analderivs_setinput\n");
            return;
        }
        if (Updatable* ev = element->GetEvaluator()) ev->Update(nullptr);
        lhsInput.Update(nullptr);
        rhsInput.Update(nullptr);
        zFieldData.eltData.Update(nullptr);
        if (zrerr()) return;
        for (int k = 1; k <= zFieldData.size(); ++k) {
            SVelement* e = zFieldData[k].elt;
            if (!e || !e->IsMainType(SVWGsection::getStaticClassInfo())) continue;
            if (wgEVlistImpl* l = static_cast<SVWGsection*>(e)->getLhsEVlist()) {
                l->mDiffCo.alloc(0, 0);
                l->mDiffContra.alloc(0, 0);
            }
        }
        SVsection* device = dynamic_cast<SVsection*>(element.get());
        if (!device) {
            CodeError("SVSectionNode::CalcDiff", "svanalderivs", 600);
            return;
        }
        const double Ltot = element->GetLength(), lambda = GetLambda();
        for (int k = 1; k <= zFieldData.size(); ++k) {
            svRunSignal::Step();
            if (zrerr()) return;
            const SVfieldDataElt& entry = zFieldData[k];
            SVelement* e = entry.elt;
            if (!e || !e->IsMainType(SVWGsection::getStaticClassInfo())) continue;
            SVWGsection* s = static_cast<SVWGsection*>(e);
            const double L = e->GetLength();
            zrRefPtr<WGuide> own = s->GetWG(0);
            if (zrerr()) return;
            if (!own) continue;
            RwgMap U, T;
            U.Build(*own);
            {
                svVariableKeeper keep;
                for (size_t i = 0; i < N; ++i)
                    if (adjointAnalytic[i]) keep.Keep(adjointVars[i]);
                for (size_t i = 0; i < N; ++i)
                    if (adjointAnalytic[i])
                        adjointVars[i]->SetValue(cx(adjointVars[i]->GetValue().real() + dp[i], 0));
                zrRefPtr<WGuide> moved = device->GetWG(Ltot > 0 ? (entry.zStart + L * 0.5) / Ltot : 0.0);
                if (!zrerr() && moved) T.Build(*moved);
                keep.Restore();
                if (!moved && !zrerr()) CodeError("SVSectionNode::CalcDiff", "svanalderivs", 610);
            }
            if (zrerr()) return;
            RwgMap D = U;
            if (!D.GenerateDiff(T, U)) {
                if (zrerr()) return;
                continue;
            }
            const CalcDiffElt* R = calcDiffElts.Get(*element, entry.eltIndex, e);
            if (!R || zrerr()) return;
            analderivs_difference +=
                svWGsectionDiff(*R, *s, D, lhsInput.coeffs, rhsInput.coeffs, adjointInL, adjointInR, lambda);
            if (zrerr()) return;
        }
    }

    // Other deformations: the device run with them applied, its output
    // coefficients kept, then run again as it was.
    analderivs_otherdeftest = 0;
    svVariableKeeper keep;
    for (size_t i = 0; i < N; ++i) keep.Keep(adjointVars[i]);
    for (size_t i = 0; i < N; ++i)
        if (!adjointAnalytic[i]) {
            analderivs_otherdeftest = 1;
            adjointVars[i]->SetValue(cx(adjointVars[i]->GetValue().real() + dp[i], 0));
        }
    if (analderivs_otherdeftest == 0) return;
    Run("");
    if (!zrerr()) CalcOutputField(SV_FIELD_AMPLITUDES, 0);
    const Vector<cx> bwd = bwdCoeffs;
    if (!zrerr()) CalcOutputField(SV_FIELD_AMPLITUDES, 1);
    bwdCoeffs = bwd;
    keep.Restore();
    if (!zrerr()) Run("");
}
