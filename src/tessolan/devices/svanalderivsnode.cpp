// The section node's side of the analytic derivative: declaring and
// classifying project variables, the adjoint inputs, and the difference
// calculation that perturbs the variables, sums the contributions of the
// sections and taper pieces whose cross-sections change, and re-runs the
// device for the variables that change anything else (and for all of them
// when a moved end guide takes a beam or a mode file as its input).
//
// Every path that touches a variable puts back exactly what it found: the
// expression text of a variable given as one, the complex value of a
// constant, so that a project saved afterwards is the project it was.
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tessolan/devices/rwgmap.h"
#include "tessolan/devices/svanalderivs.h"
#include "tessolan/devices/svsectionnode.h"
#include "tessolan/devices/svvarkeeper.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svlens.h"
#include "tessolan/propagation/svrunsignal.h"
#include "tessolan/propagation/svperiodic.h"
#include "tessolan/propagation/svplanar.h"
#include "tessolan/propagation/svtaper.h"
#include "tessolan/propagation/svtaperbase.h"
#include "tessolan/propagation/svtaperpiece.h"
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

// The device's element structure with every taper counted as one element:
// a taper cuts itself anew whenever it is evaluated after a change (the
// perturbed runs of other deformations do), which gives new pieces of the
// same device, not another device.
CheckSum AdjointStructureCheckSum(SVelement* e)
{
    CheckSum c;
    if (!e) return c;
    if (e->IsKindOf(SVcomponent::getStaticClassInfo()) && !e->IsKindOf(SVtaperBase::getStaticClassInfo())) {
        SVcomponent* d = static_cast<SVcomponent*>(e);
        for (int i = 1; i <= d->nElts(); ++i) c.Append(AdjointStructureCheckSum(d->Elt(i)));
        return c;
    }
    if (e->IsKindOf(SVperiodic::getStaticClassInfo())) return DeviceStructureCheckSum(e);
    c.Append(static_cast<long long>(e->Serial()));
    return c;
}

// The lengths and offsets of the device's elements (a taper, lens or
// planar section by its own, not its pieces'), and the layouts met.  The
// element contributions hold lengths and placements fixed: a variable that
// moves any of them is left to the perturbed runs.
void AdjointGeometry(SVelement* e, std::vector<double>& out, std::vector<SVlayout*>& layouts)
{
    if (!e) return;
    out.push_back(e->GetLength());
    double x = 0, y = 0, a3 = 0, a4 = 0;
    e->GetOffsets(x, y, a3, a4, 1e50);
    out.insert(out.end(), {x, y, a3, a4});
    if (e->IsKindOf(SVlayout::getStaticClassInfo())) layouts.push_back(static_cast<SVlayout*>(e));
    if (e->IsKindOf(SVcomponent::getStaticClassInfo()) && !e->IsKindOf(SVtaperBase::getStaticClassInfo())) {
        SVcomponent* d = static_cast<SVcomponent*>(e);
        for (int i = 1; i <= d->nElts(); ++i) AdjointGeometry(d->Elt(i), out, layouts);
    } else if (e->IsKindOf(SVperiodic::getStaticClassInfo())) {
        SVperiodic* p = static_cast<SVperiodic*>(e);
        AdjointGeometry(p->subsect.get(), out, layouts);
        AdjointGeometry(p->subjoint.get(), out, layouts);
    }
}

// Whether the slices of map differ from one another and some slice has
// two or more layers: a cross-section guided in both directions, whose
// edges and interfaces end on corners.  A change of such a cross-section
// is not taken analytically: the permittivity changes are integrated over
// the profile grid, which does not settle for fields that jump at the
// corners as the grid is refined, and the device's joints overlap the
// modes on that grid, so that the full runs' objective moves with a side
// wall by more than the modes do (its difference quotients change sign
// from one grid to the next) while the analytic sum follows the modes.
// A map of equal slices (a layered slab) or of one-layer slices (a
// lateral slab) is taken analytically.
bool AdjointTwoDimensional(const RwgMap& m)
{
    bool layered = false, differ = false;
    for (int s = 1; s <= m.nSlices(); ++s) {
        const List<RwgLayer>& L = m.slice(s).layers;
        if (L.size() >= 2) layered = true;
        if (s == 1) continue;
        const List<RwgLayer>& F = m.slice(1).layers;
        if (L.size() != F.size()) {
            differ = true;
            continue;
        }
        for (int k = 1; k <= L.size() && !differ; ++k)
            differ = std::fabs(L[k].height - F[k].height) > 1e-10 || std::abs(L[k].eps - F[k].eps) > 1e-10;
    }
    return layered && differ;
}

}  // namespace

void SVSectionNode::DeclareAdjointVars(const std::vector<ZRString>& names)
{
    adjointVars.clear();
    adjointAnalytic.clear();
    adjointReach.clear();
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
    std::vector<unsigned char> analytic, reach;
    // A layout node's every variable is analytic.
    const bool layoutNode = element && element->IsKindOf(SVlayout::getStaticClassInfo());
    for (const ZRString& name : names) {
        const int index = ns->FindVariable(name, true);
        zrNamedVariable* v = index >= 0 ? ns->GetVariable(index) : nullptr;
        if (!v) {
            zrerr().set("variable \"%s\" not found in project tree\n", name.Chars());
            return;
        }
        unsigned char flag = layoutNode ? 1 : 0, reaches = 0;
        // Whether v moves what `summary` sums up: taken as v is and with v
        // moved by 1e-8, v put back exactly.
        const auto moves = [&](const std::function<CheckSum()>& summary) {
            svVariableKeeper keep;
            keep.Keep(v);
            const double c = v->GetValue().real();
            const CheckSum before = summary();
            v->SetValue(cx(c + 1e-8, 0));
            const CheckSum after = summary();
            keep.Restore();
            return before != after;
        };
        // Every copied object is looked at: the classification stops at
        // the first that makes v analytic, what v reaches needs them all.
        for (int i = 1; i <= list.size() && !(flag && reaches); ++i) {
            zrNodeObject* source = list[i].source;
            if (!source) continue;
            if (source->IsKindOf(WGuide::getStaticClassInfo())) {
                WGuide* g = static_cast<WGuide*>(source);
                if (moves([g] { return g->GetCheckSum(1, nullptr); })) flag = reaches = 1;
                continue;
            }
            if (source->IsKindOf(SVtaper::getStaticClassInfo())) {
                // A taper whose weighting uses the name (as any part of its
                // parameters' expressions) changes its cross-sections.
                const WeightFunc& wf = static_cast<SVtaper*>(source)->itpfunc;
                for (int k = 1; k <= wf.params.size() && !reaches; ++k)
                    if (!wf.params[k].IsValue() && std::strstr(wf.params[k].GetExpression().Chars(), name.Chars()))
                        flag = reaches = 1;
            }
            if (source->IsKindOf(SVWGLens::getStaticClassInfo())) {
                flag = 1;
                SVWGLens* l = static_cast<SVWGLens*>(source);
                if (!reaches && moves([l] {
                        CheckSum c;
                        for (const zrParameter<double>* p : {&l->D, &l->R, &l->d1, &l->d2, &l->fillRix, &l->etchDepth})
                            c.Append(p->GetValue());
                        return c;
                    }))
                    reaches = 1;
            } else if (source->IsKindOf(SVPlanarSection::getStaticClassInfo())) {
                flag = 1;
                SVPlanarSection* ps = static_cast<SVPlanarSection*>(source);
                if (!reaches && moves([ps] {
                        CheckSum c;
                        ps->AppendStructCheckSum(c);
                        c.Append(ps->width.GetValue());
                        c.Append(ps->etchdepth.GetValue());
                        if (ps->GetSlab()) c.Append(ps->GetSlab()->GetCheckSum(1));
                        return c;
                    }))
                    reaches = 1;
            } else if (source->IsKindOf(SVlayout::getStaticClassInfo())) {
                // The walk stops here for the classification.  What the
                // variable does to the layout is found out by the
                // calculation: a layout cut anew is left to the perturbed
                // runs.
                flag = 1;
                SVlayout* lay = static_cast<SVlayout*>(source);
                if (!reaches && moves([lay] { return lay->Structure().getCurrCheckSum(); })) reaches = 1;
            }
        }
        if (zrerr()) return;
        vars.push_back(v);
        analytic.push_back(flag);
        reach.push_back(reaches);
    }
    adjointVars = vars;
    adjointAnalytic = analytic;
    adjointReach = reach;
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
    adjointStructure = AdjointStructureCheckSum(element.get());
    adjointPieces = DeviceStructureCheckSum(element.get());
}

void SVSectionNode::CalcDiff(const std::vector<double>& dp)
{
    AdEvalEventsOff eventsOff;
    // A refused calculation leaves the last difference as it was.
    if (zrerr()) return;
    if (dp.size() != adjointVars.size()) {
        zrerr().set("wrong number of coefficients");
        return;
    }
    const size_t N = adjointVars.size();
    // The variables taken analytically: classified so, and moving something
    // the element contributions cover.
    std::vector<unsigned char> analytic(N, 0);
    bool anyAnalytic = false;
    for (size_t i = 0; i < N; ++i) {
        analytic[i] = adjointAnalytic[i] && i < adjointReach.size() && adjointReach[i];
        anyAnalytic = anyAnalytic || analytic[i];
    }
    // The records hold element pointers and matrices of the device as it
    // was at setinput: a device rebuilt since has none of them.
    if (anyAnalytic && element && AdjointStructureCheckSum(element.get()) != adjointStructure) {
        zrerr().set("device changed since analderivs_setinput\n");
        return;
    }
    analderivs_difference = 0;
    // Set when the analytic part cannot answer: every variable is then
    // handled by the perturbed runs.
    bool perturbAll = false;

    if (anyAnalytic && element) {
        if (Updatable* ev = element->GetEvaluator()) ev->Update(nullptr);
        lhsInput.Update(nullptr);
        rhsInput.Update(nullptr);
        zFieldData.eltData.Update(nullptr);
        if (zrerr()) return;
        // A taper cut anew: the records of its old pieces are gone with
        // them, and the element indices after it may have moved.
        const CheckSum pieces = DeviceStructureCheckSum(element.get());
        if (pieces != adjointPieces) {
            calcDiffElts.Clear();
            adjointPieces = pieces;
        }
        for (int k = 1; k <= zFieldData.size(); ++k) {
            SVelement* e = zFieldData[k].elt;
            if (!e ||
                !(e->IsMainType(SVWGsection::getStaticClassInfo()) || e->IsMainType(SVTPsection::getStaticClassInfo())))
                continue;
            SVsection* s = static_cast<SVsection*>(e);
            for (wgEVlistImpl* l : {s->getLhsEVlist(), s->getRhsEVlist()})
                if (l) {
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
        // The device's cross-sections at relative positions with the
        // analytic variables moved by dp, as maps; the variables are back
        // as they were before anything else happens.
        const auto movedMaps = [&](std::initializer_list<double> zs, std::initializer_list<RwgMap*> maps) {
            svVariableKeeper keep;
            for (size_t i = 0; i < N; ++i)
                if (analytic[i]) keep.Keep(adjointVars[i]);
            for (size_t i = 0; i < N; ++i)
                if (analytic[i]) adjointVars[i]->SetValue(cx(adjointVars[i]->GetValue().real() + dp[i], 0));
            auto map = maps.begin();
            for (double z : zs) {
                if (zrerr()) break;
                zrRefPtr<WGuide> moved = device->GetWG(Ltot > 0 ? z / Ltot : 0.0);
                if (!zrerr() && moved) (*map)->Build(*moved);
                if (!moved && !zrerr()) CodeError("SVSectionNode::CalcDiff", "svanalderivs", 610);
                ++map;
            }
            keep.Restore();
        };
        // The modes at a port are the inputs' and outputs' own basis when the
        // input there is a mode or a vector of modes; a beam or a mode file
        // overlapped with the changed guide's modes is not covered, and such
        // a calculation is done by perturbed runs instead.
        const auto modalPort = [](const SVInputDefinition& in) {
            return in.inputType == SV_INPUT_MODE || in.inputType == SV_INPUT_VECTOR;
        };
        bool perturbedRuns = false;
        {
            // Lengths, offsets and the cut of layouts with the analytic
            // variables moved, before any cross-section is asked for (a
            // layout asked would cut itself anew).
            std::vector<double> here, moved;
            std::vector<SVlayout*> layouts, unused;
            AdjointGeometry(element.get(), here, layouts);
            std::vector<CheckSum> cuts;
            for (SVlayout* l : layouts) cuts.push_back(l->Structure().getCurrCheckSum());
            svVariableKeeper keep;
            for (size_t i = 0; i < N; ++i)
                if (analytic[i]) keep.Keep(adjointVars[i]);
            for (size_t i = 0; i < N; ++i)
                if (analytic[i]) adjointVars[i]->SetValue(cx(adjointVars[i]->GetValue().real() + dp[i], 0));
            AdjointGeometry(element.get(), moved, unused);
            for (size_t i = 0; i < layouts.size() && !perturbedRuns; ++i)
                perturbedRuns = layouts[i]->Structure().getCurrCheckSum() != cuts[i];
            keep.Restore();
            if (zrerr()) return;
            if (moved.size() != here.size()) {
                perturbedRuns = true;
            } else {
                for (size_t i = 0; i < here.size() && !perturbedRuns; ++i)
                    perturbedRuns = std::fabs(moved[i] - here[i]) > 1e-12 * (1 + std::fabs(here[i]));
            }
        }
        for (int k = 1; k <= zFieldData.size() && !perturbedRuns; ++k) {
            svRunSignal::Step();
            if (zrerr()) return;
            const SVfieldDataElt& entry = zFieldData[k];
            SVelement* e = entry.elt;
            if (!e) continue;
            const double L = e->GetLength();
            const int faces = (entry.zStart <= 1e-12 ? 1 : 0) | (entry.zStart + L >= Ltot - 1e-12 ? 2 : 0);
            if (e->IsMainType(SVWGsection::getStaticClassInfo())) {
                SVWGsection* s = static_cast<SVWGsection*>(e);
                zrRefPtr<WGuide> own = s->GetWG(0);
                if (zrerr()) return;
                if (!own) continue;
                RwgMap U, T;
                U.Build(*own);
                movedMaps({entry.zStart + L * 0.5}, {&T});
                if (zrerr()) return;
                RwgMap D = U;
                if (!D.GenerateDiff(T, U)) {
                    if (zrerr()) return;
                    continue;
                }
                if (((faces & 1) && !modalPort(lhsInput)) || ((faces & 2) && !modalPort(rhsInput))) {
                    perturbedRuns = true;
                    break;
                }
                if (AdjointTwoDimensional(U)) {
                    perturbedRuns = true;
                    break;
                }
                const CalcDiffElt* R = calcDiffElts.Get(*element, entry.eltIndex, e);
                if (!R || zrerr()) return;
                analderivs_difference +=
                    svWGsectionDiff(*R, *s, D, lhsInput.coeffs, rhsInput.coeffs, adjointInL, adjointInR, lambda, faces);
                if (zrerr()) return;
            } else if (e->IsMainType(SVTPsection::getStaticClassInfo())) {
                SVTPsection* piece = static_cast<SVTPsection*>(e);
                if (!piece->lhsGuide || !piece->rhsGuide) {
                    CodeError("SVSectionNode::CalcDiff", "svanalderivs", 620);
                    return;
                }
                RwgMap UL, UR, TL, TR;
                UL.Build(*piece->lhsGuide);
                UR.Build(*piece->rhsGuide);
                movedMaps({entry.zStart + 1e-12, entry.zStart + L - 1e-12}, {&TL, &TR});
                if (zrerr()) return;
                RwgMap DL = UL, DR = UR;
                const bool cl = DL.GenerateDiff(TL, UL);
                const bool cr = DR.GenerateDiff(TR, UR);
                if (zrerr()) return;
                if (!cl && !cr) continue;
                if (((faces & 1) && cl && !modalPort(lhsInput)) || ((faces & 2) && cr && !modalPort(rhsInput))) {
                    perturbedRuns = true;
                    break;
                }
                if ((cl && AdjointTwoDimensional(UL)) || (cr && AdjointTwoDimensional(UR))) {
                    perturbedRuns = true;
                    break;
                }
                const CalcDiffElt* R = calcDiffElts.Get(*element, entry.eltIndex, e);
                if (!R || zrerr()) return;
                analderivs_difference += svTPsectionDiff(*R, *piece, DL, DR, lhsInput.coeffs, rhsInput.coeffs,
                                                         adjointInL, adjointInR, lambda, faces);
                if (zrerr()) return;
            } else if (L > 1e-12) {
                // An element of another kind (a bend, a layout, a periodic
                // stack ...) has no contribution here: if the variables move
                // its cross-section, the whole calculation is done by
                // perturbed runs rather than leave its part out.
                const double mid = Ltot > 0 ? (entry.zStart + L * 0.5) / Ltot : 0.0;
                zrRefPtr<WGuide> here = device->GetWG(mid);
                if (zrerr()) return;
                if (!here) continue;
                RwgMap U, T;
                U.Build(*here);
                movedMaps({entry.zStart + L * 0.5}, {&T});
                if (zrerr()) return;
                RwgMap D = U;
                if (D.GenerateDiff(T, U)) {
                    perturbedRuns = true;
                    break;
                }
                if (zrerr()) return;
            }
        }
        if (perturbedRuns) analderivs_difference = 0;
        perturbAll = perturbedRuns;
    }

    // Other deformations: the device run with them applied, its output
    // coefficients kept, then run again as it was.
    analderivs_otherdeftest = 0;
    svVariableKeeper keep;
    for (size_t i = 0; i < N; ++i) keep.Keep(adjointVars[i]);
    for (size_t i = 0; i < N; ++i)
        if (!analytic[i] || perturbAll) {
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
