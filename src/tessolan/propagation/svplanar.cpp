/*
 * Builds the cross-sections of a planar waveguide section: a layered slab cut laterally into
 * slices by paths whose edges vary along Z. BuildRWGLocked sets Z, freezes the slab to plain
 * values, cuts the width at the ridge edges and inserts grown layers; BuildSlice and the scanner
 * callbacks pass on its result. The evaluator either builds one cross-section for a straight
 * section or lets the taper base class refine a tree of pieces, while the structure object sums up
 * the inputs and drops the pieces when they change. The Z variables, the slab pointer and the
 * freeze flags are shared state. A section read from text holds only the name of its slab until
 * relink finds it.
 */
#include "tessolan/propagation/svplanar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessolan/engines/wgevlist.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svwgsection.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "tessolan/waveguides/wgtext.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrprojnode.h"
#include "zrcore/project/zrvarnode.h"

zrClassInfo SVPlanarSection::cinfo_SVPlanarSection("SVPlanarSection", &SVtaperBase::cinfo_SVtaperBase, nullptr,
                                                   SVPlanarSection::CreateObject);
zrClassInfo SVPlanarSectionStruct::cinfo_SVPlanarSectionStruct("SVPlanarSectionStruct", &Updatable::cinfo_Updatable,
                                                               nullptr, nullptr);
// WriteTB stamps these version numbers. ReadTB has its own limits, major 2 or major 3 up to minor
// 1, so raising the version here without raising them there makes new text unreadable.
const TBlockSig SVPlanarSection::tbSig = {"SVPlanarSection", 3, 1};

namespace {

const char* const kPlanarSrc = "svplanar";
const char* const kNoSlab = "slab waveguide crossection not set!\n";
enum { TAG_PLANAR_SLAB = 1, TAG_PLANAR_LOCALS = 2 };
enum { PLANAR_MSG_RESET = 4, PLANAR_MSG_FREEZE = 1003, PLANAR_MSG_JOINTQUERY = 3001, PLANAR_MSG_JOINTAPPLY = 3002 };
// Stored with the saved piece tree; OnLoadState refuses a tree of any other version, so a change
// in the tree's format needs a new number here.
constexpr int kPlanarStateVersion = 2;
// What a block may ask for: more paths or variables than any section
// needs, few enough that a build and a checksum stay quick.
constexpr int kPlanarMaxPaths = 1000;
constexpr int kPlanarMaxVariables = 4096;

ZRCommandElt PlanarNoValue() { return ZRCommandElt(); }

ZRCommandElt PlanarText(const char* s)
{
    ZRCommandElt e;
    e.Init(new ZRString(s), ZRCMD_STRING, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// Null both for a null guide and for a guide whose mode list is of another class, so callers test
// the result before use.
wgEVlistImpl* PlanarList(WGuide* g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

template <class T>
void PublishPlanarParm(ZRObject* o, const char* name, zrParameter<T>& p, const char* help)
{
    PublishContainerParameter<T> c(p);
    o->PublishObj(name, c, help, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// The slab of the slab node of that name below node or, for a plain name,
// below one of its ancestors; null when there is none.
wgSlabWG* PlanarFindSlab(const char* name, zrProjectNode* node)
{
    if (!name || !*name || !node) return nullptr;
    const ZRString path(name);
    // A name with a slash is looked up once, from node itself. A plain name such as "core" is
    // tried at node, then at its parent and so on up to the root, so the nearest match wins.
    const bool plain = path.Index("/") < 0;
    for (int depth = 0; node && depth < 1000; ++depth, node = plain ? node->getParent() : nullptr) {
        zrProjectNode* n = node->FindNode(path, nullptr, wgSlabWGNode::getStaticClassInfo());
        if (n) return &static_cast<wgSlabWGNode*>(n)->getSlab();
    }
    return nullptr;
}

// The project node of the device that holds e.
zrProjectNode* PlanarContextNode(SVelement* e)
{
    // Climbs from an inner element to the first holder that has a project node. The result is null
    // when the outermost holder has none, which PlanarFindSlab takes as not found.
    for (int depth = 0; e->getParent() && !e->getOwner() && depth < 1024; ++depth) e = e->getParent();
    return e->getOwner();
}

void PlanarInherit(wgBCpars& bc, zrNameSpace* ns)
{
    bc.type.SetExpression(ns, "");
    bc.impedance.SetExpression(ns, "");
    bc.pmlpar.SetExpression(ns, "");
}

// Copies the present values, not the expressions, so the guide being built keeps numbers that no
// longer depend on the section's name spaces.
void PlanarCopyBCValues(wgBCpars& to, const wgBCpars& from)
{
    to.type = from.type.GetValue();
    to.impedance = from.impedance.GetValue();
    to.pmlpar = from.pmlpar.GetValue();
}

// A new cut before the first one strictly greater: equal cuts keep the
// order in which they were made.
void PlanarInsertCut(std::vector<double>& cuts, double x)
{
    cuts.insert(std::upper_bound(cuts.begin(), cuts.end(), x), x);
}

// One ridge as the builder sees it at a single Z. A mirrored path yields two of these that differ
// in left and right only. The path pointer is borrowed from the section's list and must not
// outlive the build.
struct PlanarRidge {
    double left = 0, right = 0, depth = 0, thickness = 0;
    int kind = SVPATH_ETCH;
    const SVPath* path = nullptr;
};

// Returns the ridge's number from 1, or 0 for none. The lowest number wins: with etch ridges 1
// over [-1, 1] and 2 over [0, 2], x = 0.5 gives 1.
int PlanarFindEtchRidge(double x, const std::vector<PlanarRidge>& r)
{
    for (size_t k = 0; k < r.size(); ++k)
        if (r[k].kind == SVPATH_ETCH && r[k].left <= x && x <= r[k].right) return int(k) + 1;
    return 0;
}

// Searches downwards from limit, so a caller visits the grow ridges over x one after another by
// passing the last result minus 1. A limit of 0 ends the walk, and one beyond the list is cut to
// its size.
int PlanarFindGrowRidge(double x, const std::vector<PlanarRidge>& r, int limit)
{
    for (int k = std::min(int(r.size()), limit); k >= 1; --k) {
        const PlanarRidge& g = r[size_t(k - 1)];
        if (g.kind == SVPATH_GROW && g.left <= x && x <= g.right) return k;
    }
    return 0;
}

// "name" value or "name" "expression" (a trailing comment allowed).
bool PlanarReadVariableLine(const std::string& line, std::string& name, bool& isExpr, double& value, std::string& expr)
{
    // On failure the output arguments may already be partly filled, as name is assigned before the
    // value is looked at, so the caller must discard them when this returns false.
    const char* p = line.c_str();
    while (wgIsBlank(*p)) ++p;
    if (*p != '"') return false;
    const char* close = std::strchr(p + 1, '"');
    if (!close) return false;
    name.assign(p + 1, close);
    p = close + 1;
    while (wgIsBlank(*p)) ++p;
    if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        if (!end) return false;
        expr.assign(p + 1, end);
        isExpr = true;
        p = end + 1;
    } else {
        ZRString rest(p);
        if (!zrParameter<double>::Read(value, rest)) return false;
        isExpr = false;
        // Read shortens rest by what it used, so the place in the line follows from the length
        // left over. In a line of 12 characters with 5 left in rest, p points at character 7,
        // counted from 0.
        p = line.c_str() + (line.size() - size_t(rest.Length()));
    }
    while (wgIsBlank(*p)) ++p;
    // Only blanks or a // comment may follow; anything else makes the whole line invalid instead
    // of being dropped silently.
    return *p == 0 || (p[0] == '/' && p[1] == '/');
}

}  // namespace

// ------------------------------------------------------------ grow layers

void InsertGrowLayer(wgSlabWG& s, const wgRegion& m, double depth, double thickness)
{
    // Depth counts down from the top of the stack while layers are numbered from the bottom. The
    // new layer replaces material and does not raise the stack: layers of 1 and 2 with depth 1 and
    // thickness 0.5 give lower = 2 and upper = 2.5, and end as 1, 1, 0.5, 0.5, still 3 high.
    const double H = s.GetHeight();
    // Clipped to the stack; the thickness is what remains between the
    // clipped edges, so that a layer wholly above the top leaves exactly 0.
    double lower = H - depth, upper = lower + thickness;
    if (lower < 0) lower = 0;
    if (upper > H) upper = H;
    const double t = upper - lower;
    // Written as a negation so that a NaN thickness is turned away along with zero and negative
    // ones.
    if (!(t > 0)) return;
    int mIdx = 0, lIdx = 0;
    double h = 0, g = 0, o = 0;
    // Finds the layer holding each edge; h is the part of the lower one that stays below the new
    // layer, g the part of the upper one that stays above it. An edge exactly on a boundary
    // belongs to the layer beneath, since the first match counts.
    for (int i = 1; i <= s.nLayers(); ++i) {
        const double u = o + s.layer(i).size.GetValue();
        if (!mIdx && o <= lower && lower <= u) {
            mIdx = i;
            h = lower - o;
        }
        if (!lIdx && o <= upper && upper <= u) {
            lIdx = i;
            g = u - upper;
        }
        o = u;
    }
    // An edge that fell into no layer leaves the stack untouched; no size has been changed up to
    // here.
    if (!mIdx || !lIdx) return;
    // A copy, because the layer at mIdx may itself be overwritten with the new material below, and
    // its old region is needed again when both edges lie in that one layer.
    const wgLayer tmpl(s.layer(mIdx));
    int j = lIdx, p = mIdx;
    // With h = 0 the new layer starts at the very bottom and takes over the existing layer's slot.
    // Otherwise that layer is shortened to h and a slot is inserted above it, which moves the
    // upper edge's layer up by one as well.
    if (h > 0) {
        s.layer(mIdx).size = h;
        p = mIdx + 1;
        s.InsertLayer(p);
        j = lIdx + 1;
    }
    static_cast<wgRegion&>(s.layer(p)) = m;
    s.layer(p).size = t;
    // Both edges in one layer: it is split, and the part above the new layer gets the old material
    // back with thickness g.
    if (mIdx == lIdx) {
        s.InsertLayer(p + 1);
        static_cast<wgRegion&>(s.layer(p + 1)) = static_cast<const wgRegion&>(tmpl);
        s.layer(p + 1).size = g;
    } else {
        s.layer(j).size = g;
        // The layers strictly between the edges are covered entirely. They go from the top down so
        // that the indices still to be deleted stay valid: 1, 1, 1 with edges at 0.5 and 2.5
        // becomes 0.5, 2, 0.5.
        for (int k = j - 1; k >= p + 1; --k) s.DeleteLayer(k);
    }
}

// ------------------------------------------------------------ structure

SVPlanarSectionStruct::SVPlanarSectionStruct(SVPlanarSection* s) : section(s) { mStateVersion = kPlanarStateVersion; }
zrClassInfo* SVPlanarSectionStruct::getClassInfo() const { return &cinfo_SVPlanarSectionStruct; }

// Sums up what the pieces depend on. An input added to the section must be appended here too, or a
// change to it leaves old pieces in use. The length is not here; the evaluator appends it to its
// own sum.
void SVPlanarSectionStruct::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* c = getEvtCsum(event);
    SVPlanarSection* s = section;
    if (!c || !s->GetSlab()) return;
    if (zrerr() == ZRERR_CANCEL) return;
    // An earlier error is cleared before the values below are evaluated; a cancel has already
    // returned, and ZRERR_CODE is kept.
    if (zrerr() && zrerr() != ZRERR_CODE) zrerr().reset();
    // Slab and path expressions may use Z, and a build leaves Z where its last cross-section was.
    // Setting it to 0 keeps the sum from depending on that place.
    s->SetZ(0);
    c->Append(s->GetSlab()->GetCheckSum(1));
    c->Append(s->width.GetValue());
    c->Append(s->etchdepth.GetValue());
    c->Append(s->joint_method.GetValue());
    c->Append(s->isStraight);
    c->Append(s->int_method.GetValue());
    c->Append(s->tolerance.GetValue());
    c->Append(s->minSTPfrac.GetValue());
    c->Append(s->enableevscan.GetValue());
    c->Append(s->TemperatureValue());
    for (wgBCpars* bc : {&s->lhsbc, &s->rhsbc, &s->topbc, &s->botbc}) {
        c->Append(bc->type.GetValue());
        c->Append(bc->impedance.GetValue());
        c->Append(bc->pmlpar.GetValue());
    }
    s->AppendStructCheckSum(*c);
    c->Append(s->settings.svp.FindActive().GetCheckSum());
    c->Append(s->settings.svp.lambda.GetValue());
    const wgZidodParms& m = s->settings.mlp;
    c->Append(m.maxnmodes.GetValue());
    c->Append(m.evstart.GetValue());
    c->Append(m.evend.GetValue());
    c->Append(m.mintefrac.GetValue());
    c->Append(m.maxtefrac.GetValue());
    // The mode grid counts nx and ny enter the sum only when the low 24 bits of the joint method
    // are not 3; with 3, a change to them leaves this sum as it was.
    if ((s->joint_method.GetValue() & 0xffffff) != 3) {
        c->Append(m.nx.GetValue());
        c->Append(m.ny.GetValue());
    }
}

// While the slices are frozen the pieces stay and the change is only noted. The freeze message in
// OnMessage makes up for it by resetting them on release.
void SVPlanarSectionStruct::OnEvaluate()
{
    if (!section->fixedSlices)
        section->ResetPieces();
    else
        section->changedWhileFrozen = true;
}

void SVPlanarSectionStruct::OnSaveState(FILE* f) { SVtaperBase::WritePieceTree(f, section->Root()); }

bool SVPlanarSectionStruct::OnLoadState(FILE* f, int version)
{
    // A straight section keeps no piece tree, and without a slab there is nothing the tree could
    // belong to, so neither loads one.
    if (version != kPlanarStateVersion || section->IsStraight() || !section->GetSlab()) return false;
    const bool ok = section->LoadPieceTree(f);
    // A tree that does not load is no error for the caller, since the pieces can be computed
    // again; a cancel is still passed on.
    if (!ok && zrerr() != ZRERR_CANCEL) zrerr().reset();
    return ok;
}

// ------------------------------------------------------------ evaluator

void SVPlanarSectionEvaluator::OnDeclareChildren(DepTreeEvent& event)
{
    SVPlanarSection* s = section;
    // The pieces or sub-elements are declared for this kind of event only, while the structure
    // below is declared for every kind.
    if (event.kind == 1) {
        if (s->IsStraight()) {
            for (int i = 1; i <= s->nElts(); ++i)
                if (Updatable* u = s->Elt(i)->GetEvaluator()) event.DeclareChild(u);
        } else {
            if (s->Root()->lhsGuide)
                if (wgEVlistImpl* l = PlanarList(s->Root()->lhsGuide.get())) event.DeclareChild(&l->synthBetas);
            event.DeclareChild(s->Root());
        }
    }
    event.DeclareChild(&s->structure);
    // The length is appended at this level and not in the structure's sum, so a new length does
    // not by itself count as a new structure.
    if (CheckSum* c = getEvtCsum(event)) c->Append(s->length.GetValue());
}

void SVPlanarSectionEvaluator::OnEvaluate()
{
    SVPlanarSection* s = section;
    // Made before the first check so that its scope covers every early return below.
    const SVUnsetOnError unset(*s);
    if (zrerr()) return;
    if (!s->GetSlab()) {
        zrerr().set("%s", kNoSlab);
        return;
    }
    for (const wgBCpars* bc : {&s->lhsbc, &s->rhsbc, &s->topbc, &s->botbc}) {
        // Checked before anything is built, because PlanarCopyBCValues takes over the types as
        // they are.
        const int t = bc->type.GetValue();
        if (t < WGBC_METAL || t > WGBC_TRANSPARENT) {
            zrerr().set("boundary conditions in Planar Section are not correct or undefined!\n");
            return;
        }
    }
    s->AnnounceEvaluation("SVPlanarSection");
    if (s->IsStraight()) {
        // The straight flag is set from outside, by text or by publishing, so it is held against
        // the paths before one cross-section is taken to stand for the whole length.
        if (!s->PathsAreConstant()) {
            zrerr().set("PlanarSection 'isStraight' set for non-constant paths");
            return;
        }
        s->BuildStraightSection();
        if (zrerr()) return;
        s->CheckStructure();
        if (zrerr()) return;
        // One element makes up the whole section, so its scattering matrix is the result, and
        // partial products left from an earlier run with pieces must not stay.
        s->leftPartials.clear();
        s->rightPartials.clear();
        s->smat = s->Elt(1)->smat;
        return;
    }
    s->scanner.options.minstep = s->minSTPfrac.GetValue();
    // The scanner takes plain function pointers, so the section travels as userData and is cast
    // back in the two callbacks. All of this must be set before the base class evaluates, as that
    // run uses the scanner.
    s->scanner.makeGuide = SVPlanarSection::ScanBuildWG;
    s->scanner.addCheckSum = SVPlanarSection::ScanCheckSum;
    s->scanner.userData = s;
    s->SVtaperBase::OnEvaluate();
    // The evaluation may have refined the piece tree, which is what the structure saves as its
    // state, so the tree is marked changed afterwards.
    s->structure.MarkTreeChanged();
}

void SVPlanarSectionEvaluator::OnReset() { section->ResetPieces(); }

// ------------------------------------------------------------ variables

PlanarSectionVarList::~PlanarSectionVarList() = default;

namespace {

// The variables node of the section's project that lists var, or none.
zrVariablesNode* PlanarVariableHolder(const SVPlanarSection* s, zrNamedVariable* var)
{
    // An element of a device has no node of its own: the outermost
    // holder's node is the section's place in the project.
    const SVelement* e = s;
    while (e && !e->getOwner() && e->getParent()) e = e->getParent();
    // Null when the section is not linked into a project; there is then no variables node to find.
    zrProjectNode* root = e ? e->getOwner() : nullptr;
    if (!root) return nullptr;
    while (root->getParent()) root = root->getParent();
    std::vector<zrProjectNode*> todo{root};
    // Bounded by the tree's own size: every node is visited once.
    while (!todo.empty()) {
        zrProjectNode* p = todo.back();
        todo.pop_back();
        if (auto* vars = dynamic_cast<zrVariablesNode*>(p)) {
            // The same name may stand in several variables nodes, so the name alone is not enough:
            // the node must return this very variable object.
            if (vars->GetVariable(var->GetName()) == var) return vars;
        }
        const List<zrProjectNode*>& kids = p->getNodes();
        for (int i = 1; i <= kids.size(); ++i)
            if (kids[i]) todo.push_back(kids[i]);
    }
    return nullptr;
}

}  // namespace

// Turns the name space's index from 0 into a position from 1, with 0 for not found. With enclosing
// set, variables of the parent name spaces are found as well, and their index has bits set above
// the low 16.
int PlanarSectionVarList::FindParam(const char* label, bool enclosing) const
{
    const int i = owner->localNameSpace.FindVariable(ZRString(label ? label : ""), enclosing);
    return i < 0 ? 0 : i + 1;
}

void PlanarSectionVarList::OnPublish()
{
    // The count is copied into a member at each publishing, since PublishVar is given a variable
    // to refer to and not a call.
    sizeShown = owner->localNameSpace.getSize();
    PublishVar("size", sizeShown, "number of variables; beware - counts deleted ones too", true);
    zrPublishCommand(this, "set", "(label,value): set value of parameter \"label\"",
                     [](PlanarSectionVarList* v, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString label(static_cast<const char*>(a[1]));
                         const ZRString value(static_cast<const char*>(a[2]));
                         // Turning the arguments into text can itself raise an error, so nothing
                         // is looked up until that is ruled out.
                         if (zrerr()) return PlanarNoValue();
                         const int pos = v->FindParam(label.Chars(), true);
                         zrNamedVariable* var = pos ? v->owner->localNameSpace.GetVariable(pos - 1) : nullptr;
                         if (!var) {
                             zrerr().set("parameter %s not found", label.Chars());
                             return PlanarNoValue();
                         }
                         // The definition rule of every variable: no number is no value.
                         ZRString refusal;
                         // Checked before the variable is touched, so a refused text leaves the
                         // old value in place.
                         if (zrDefinitionText(label.Chars(), value.Chars(), &v->owner->localNameSpace, false,
                                              &refusal) != ZRNUM_OK) {
                             zrerr().set("%s\n", refusal.Chars());
                             return PlanarNoValue();
                         }
                         var->SetValueOrExpression(value);
                         if (!zrerr()) RaisePropChanged(v->owner->getEventNode());
                         return PlanarNoValue();
                     });
    zrPublishCommand(
        this, "add", "(label): add a new parameter \"label\"",
        [](PlanarSectionVarList* v, ZRCommandArgList& a) -> ZRCommandElt {
            const ZRString label(static_cast<const char*>(a[1]));
            if (zrerr()) return PlanarNoValue();
            zrNameSpace& ns = v->owner->localNameSpace;
            {
                // Tried aside first: a refused name leaves no slot behind.
                zrNamedVariable probe(&ns, zrNamedVariable::TEMPORARY);
                // The limit applies to the number of slots, and getSize counts emptied ones as
                // well as live variables.
                if (ns.getSize() >= kPlanarMaxVariables) {
                    zrerr().set("too many local variables (at most %d)\n", kPlanarMaxVariables);
                    return PlanarNoValue();
                }
                if (!probe.IsNameValid(label) || !probe.IsNameUnique(label)) {
                    // Clears an error the name checks may have raised, so that the message below
                    // is what the user sees; a cancel is not cleared.
                    if (zrerr() != ZRERR_CANCEL) zrerr().reset();
                    zrerr().set("parameter name \"%s\" in use\n", label.Chars());
                    return PlanarNoValue();
                }
            }
            zrNamedVariable* var = new zrNamedVariable(&ns);
            // The name is set on the real variable and can still be refused; the variable is then
            // deleted so that no nameless one remains.
            if (!var->SetName(label)) {
                delete var;
                zrerr().set("parameter name \"%s\" in use\n", label.Chars());
                return PlanarNoValue();
            }
            var->SetValue(std::complex<double>(0));
            if (!zrerr()) RaisePropChanged(v->owner->getEventNode());
            return PlanarNoValue();
        });
    zrPublishCommand(this, "delete", "(label): delete parameter \"label\"",
                     [](PlanarSectionVarList* v, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString label(static_cast<const char*>(a[1]));
                         if (zrerr()) return PlanarNoValue();
                         // Found as "set" finds it: the section's own first, then
                         // the device's and the project's.
                         const int pos = v->FindParam(label.Chars(), true);
                         zrNamedVariable* var = pos ? v->owner->localNameSpace.GetVariable(pos - 1) : nullptr;
                         if (!var) {
                             zrerr().set("parameter %s not found", label.Chars());
                             return PlanarNoValue();
                         }
                         // An index below 65536 is a slot of the section's own name space, where
                         // the variable may simply be deleted; "add" and ReadTB stop at 4096
                         // slots, far below that. Index 65536 shifts to 1 and so belongs to an
                         // enclosing name space.
                         if (((pos - 1) >> 16) == 0) {
                             delete var;
                             return PlanarNoValue();
                         }
                         // A variable of an enclosing name space goes through the
                         // variables node that lists it, which keeps its list and
                         // tells its views; the section's values follow it.
                         // One held by anything else (an object's own variable) is
                         // not the section's to destroy.
                         zrVariablesNode* holder = PlanarVariableHolder(v->owner, var);
                         if (!holder) {
                             zrerr().set("parameter %s is not held by a variables node of the project\n",
                                         label.Chars());
                             return PlanarNoValue();
                         }
                         holder->RemoveVariable(var->GetName());
                         if (!zrerr()) RaisePropChanged(v->owner->getEventNode());
                         return PlanarNoValue();
                     });
    zrPublishCommand(this, "getval", "(label): get value of parameter \"label\"",
                     [](PlanarSectionVarList* v, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString label(static_cast<const char*>(a[1]));
                         if (zrerr()) return PlanarNoValue();
                         const int pos = v->FindParam(label.Chars(), true);
                         zrNamedVariable* var = pos ? v->owner->localNameSpace.GetVariable(pos - 1) : nullptr;
                         if (!var) {
                             zrerr().set("parameter  %s not found", label.Chars());
                             return PlanarNoValue();
                         }
                         // Returns the definition as text, not the evaluated number: a variable
                         // defined as "2*a" gives that expression back.
                         return PlanarText(var->GetExpression().Chars());
                     });
    zrPublishCommand(this, "getname", "(index): get name of parameter at posn \"index\" 1..N",
                     [](PlanarSectionVarList* v, ZRCommandArgList& a) -> ZRCommandElt {
                         // An index by the number rule: "2x" is no index 2.
                         const ZRString text(static_cast<const char*>(a[1]));
                         const int index = a[1];
                         if (zrerr()) return PlanarNoValue();
                         zrNameSpace& ns = v->owner->localNameSpace;
                         if (index < 1 || index > ns.getSize()) {
                             zrerr().set("parameter %s not found", text.Chars());
                             return PlanarNoValue();
                         }
                         zrNamedVariable* var = ns.GetVariable(index - 1);
                         // The slot of a deleted variable is within the range but empty; it yields
                         // no value and raises no error, so a script can walk 1 to size.
                         if (!var) return PlanarNoValue();
                         return PlanarText(var->GetName().Chars());
                     });
}

// ------------------------------------------------------------ the section

ZRObject* SVPlanarSection::CreateObject() { return new SVPlanarSection; }

SVPlanarSection::SVPlanarSection() : paths(this)
{
    // Paths and slab each get a name space with a Z of their own, and SetZ moves both together.
    // They are separate because their parents differ: path expressions see the section's local
    // variables, while relink puts the slab's name space directly under the project's.
    zVarPaths = new zrNamedVariable(&pathNameSpace, zrNamedVariable::NOT_PROPERTY);
    zVarPaths->SetName("Z");
    zVarPaths->SetValue(std::complex<double>(0));
    zVarSlab = new zrNamedVariable(&slabNameSpace, zrNamedVariable::NOT_PROPERTY);
    zVarSlab->SetName("Z");
    zVarSlab->SetValue(std::complex<double>(0));
    pathNameSpace.setParent(&localNameSpace);
    for (wgBCpars* bc : {&lhsbc, &rhsbc, &topbc, &botbc}) bc->SetNameSpace(&localNameSpace);
    structure.setSFHandle(sfHandle, "elt");
    sfHandle.RegisterChild(scanner.sfHandler, "scanner");
    // The scanner falls back on the section's settings, and those in turn may follow the device's.
    scanner.settings.SetParent(&settings);
    settings.MayInherit();  // linked into a device, they follow the device's
    // A change to a local variable reaches OnEvent, which reports the section as changed. The
    // destructor removes this source again.
    getEventNode().ListenTo(localNameSpace.GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_CHANGED, TAG_PLANAR_LOCALS);
    SetDefaults();
}

zrClassInfo* SVPlanarSection::getClassInfo() const { return &cinfo_SVPlanarSection; }

SVPlanarSection::~SVPlanarSection()
{
    // The local variables stop being an event source first, so that taking the section apart does
    // not report changes on a section that is half gone.
    getEventNode().RemoveSource(localNameSpace.GetEventSource());
    elts.clear();
    ResetPieces();
    SetSlab(nullptr);
    paths.clear();
}

void SVPlanarSection::SetDefaults()
{
    InitDefaults();
    isStraight = 0;
    length = 50.0;
    width.SetExpression(&localNameSpace, "");
    etchdepth.SetExpression(&localNameSpace, "");
    for (wgBCpars* bc : {&lhsbc, &rhsbc, &topbc, &botbc}) PlanarInherit(*bc, &localNameSpace);
    // The pointer goes first and the stored name after it; a name left behind would make relink
    // look the old slab up again.
    SetSlab(nullptr);
    slab.setNodeName(nullptr);
    structure.section = this;
    fixedSlices = false;
}

void SVPlanarSection::SetSlab(wgSlabWG* s)
{
    // Setting the same slab again must not subscribe to its events a second time.
    if (slab.get() == s) return;
    // The old slab's node is needed to unsubscribe, so this comes before the pointer is replaced.
    if (slab) getEventNode().RemoveSource(slab->getEventNode());
    slab = s;
    if (slab) getEventNode().ListenTo(slab->getEventNode(), 0, TAG_PLANAR_SLAB);
}

void SVPlanarSection::SetSlabByName(const char* name)
{
    if (zrerr()) return;
    // The search starts at the device holding this section, as an element inside a device has no
    // project node of its own.
    wgSlabWG* s = PlanarFindSlab(name, PlanarContextNode(this));
    if (zrerr()) return;
    if (!s) {
        zrerr().set("could not find slab waveguide %s", name);
        return;
    }
    SetSlab(s);
    RaisePropChanged(getEventNode());
}

void SVPlanarSection::GetWGSize(double& w, double& h)
{
    w = h = 0;
    if (!slab) return;
    w = width.GetValue();
    h = slab->GetHeight();
}

bool SVPlanarSection::PathsAreConstant() const
{
    for (int i = 1; i <= paths.count(); ++i) {
        const SVPath* p = paths.path(i);
        // Relies on the constant and linear kinds being numbered up to SVPATH_LINEAR. A path of a
        // higher kind counts as varying even if its two ends are equal.
        if (p->offsettype > SVPATH_LINEAR || p->widthtype > SVPATH_LINEAR) return false;
        // Compared as written (the number or the quoted expression): plain
        // values compare by value, expressions by their text.
        if (p->offsettype == SVPATH_LINEAR && p->offsetL.Write() != p->offsetR.Write()) return false;
        if (p->widthtype == SVPATH_LINEAR && p->widthL.Write() != p->widthR.Write()) return false;
    }
    return true;
}

// Both variables belong to the section and not to one build, so two builds at different Z must not
// overlap; BuildRWG holds buildLock for that reason.
void SVPlanarSection::SetZ(double z)
{
    zVarPaths->SetValue(std::complex<double>(z, 0));
    zVarSlab->SetValue(std::complex<double>(z, 0));
}

int SVPlanarSection::GetNumRidges() const
{
    int n = 0;
    for (int i = 1; i <= paths.count(); ++i) n += paths.path(i)->ismirrored ? 2 : 1;
    return n;
}

// Numbers the ridges from 1, each path followed by its image: for paths A, B (mirrored) and C,
// ridge 2 is B, ridge 3 is B's image and ridge 4 is C. BuildRWGLocked lists its ridges in the same
// order. A number out of range gives null.
SVPath* SVPlanarSection::GetRidge(int k, bool& mirror) const
{
    mirror = false;
    int n = 0;
    for (int i = 1; i <= paths.count(); ++i) {
        SVPath* p = paths.path(i);
        if (++n == k) return p;
        if (p->ismirrored && ++n == k) {
            mirror = true;
            return p;
        }
    }
    return nullptr;
}

void SVPlanarSection::GetRidgeEdges(int k, double z, double& left, double& right) const
{
    bool mirror = false;
    // With no ridge of that number, left and right keep whatever the caller had in them.
    if (const SVPath* p = GetRidge(k, mirror)) p->GetEdges(z, mirror, left, right);
}

void SVPlanarSection::AddDefaultRidge(int widthType, double wl, double wr, int offsetType, double ol, double orr,
                                      bool mirrored)
{
    SVPath p(this);
    p.widthtype = widthType;
    p.widthL = wl;
    p.widthR = wr;
    p.offsettype = offsetType;
    p.offsetL = ol;
    p.offsetR = orr;
    p.ismirrored = mirrored;
    paths.append(p);
}

// The offset is linear with both ends at 0, which PathsAreConstant still accepts as constant, so a
// section with just this ridge may be marked straight.
void SVPlanarSection::AddStraightRidge() { AddDefaultRidge(SVPATH_CONST, 1, 0, SVPATH_LINEAR, 0, 0, false); }
void SVPlanarSection::AddTaperRidge() { AddDefaultRidge(SVPATH_LINEAR, 1, 2, SVPATH_CONST, 0, 0, false); }
// The offset runs from 0 to 1.5 at a constant width of 1, so the paths are not constant; the twin
// below is the same with an image.
void SVPlanarSection::AddSinRidge() { AddDefaultRidge(SVPATH_CONST, 1, 0, SVPATH_SFUNC, 0, 1.5, false); }
void SVPlanarSection::AddTwinRidge() { AddDefaultRidge(SVPATH_CONST, 1, 0, SVPATH_SFUNC, 0, 1.5, true); }

// The caller takes over the returned section. A null swgname gives a section without a slab, and a
// kind not listed gives one without paths; a slab name that is not found gives null with the error
// set.
SVPlanarSection* SVPlanarSection::NewRidgeSection(int kind, const char* swgname, zrProjectNode* node)
{
    if (zrerr()) return nullptr;
    SVPlanarSection* s = new SVPlanarSection;
    if (swgname) {
        wgSlabWG* found = PlanarFindSlab(swgname, node);
        if (!found) {
            if (!zrerr()) zrerr().set("could not find slab waveguide %s", swgname);
            delete s;
            return nullptr;
        }
        s->SetSlab(found);
    }
    switch (kind) {
        case SVRIDGE_STRAIGHT:
            s->AddStraightRidge();
            break;
        case SVRIDGE_TAPER:
            s->AddTaperRidge();
            break;
        case SVRIDGE_SIN:
            s->AddSinRidge();
            break;
        case SVRIDGE_TWIN:
            s->AddTwinRidge();
            break;
        default:
            break;
    }
    return s;
}

// ------------------------------------------------------------ builder

void SVPlanarSection::BuildRWG(RWGuide& W, double z)
{
    // The build writes the shared Z variables and evaluates expressions that read them, so one
    // build runs at a time. The mutex is not recursive: code reached from BuildRWGLocked must not
    // call BuildRWG.
    std::lock_guard<std::mutex> hold(buildLock);
    BuildRWGLocked(W, z);
}

void SVPlanarSection::BuildRWGLocked(RWGuide& W, double z)
{
    if (zrerr()) return;
    if (!slab) {
        zrerr().set("%s", kNoSlab);
        return;
    }
    const int n = GetNumRidges();
    // Must come before the slab is cloned and the ridges are read, since their expressions are
    // evaluated at this Z.
    SetZ(z);
    // The slab as its expressions stand at this Z, then frozen to values:
    // the one slab object every slice starts from.
    zrRefPtr<wgSlabWG> clone(new wgSlabWG), frozen(new wgSlabWG);
    // Two steps: the clone ties the slab's expressions to the name space with the current Z, and
    // the copy after it keeps only their values. The section's own slab is not changed.
    clone->CloneFrom(*slab, nullptr, &slabNameSpace, 0);
    ++slabClones;
    if (zrerr()) return;
    frozen->CopyFrom(*clone, nullptr, ZRNS_VALUES_ONLY, 0);
    clone = nullptr;
    if (zrerr()) return;
    // The ridges in their numbering: each path, then its image.
    std::vector<PlanarRidge> ridges;
    ridges.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= paths.count(); ++i) {
        const SVPath* p = paths.path(i);
        PlanarRidge r;
        r.depth = p->depth.GetValue();
        r.thickness = p->growthickness.GetValue();
        r.kind = p->etchgrowtype;
        r.path = p;
        p->GetEdges(z, false, r.left, r.right);
        ridges.push_back(r);
        if (p->ismirrored) {
            p->GetEdges(z, true, r.left, r.right);
            ridges.push_back(r);
        }
    }
    if (zrerr()) return;
    const double w = width.GetValue(), e0 = etchdepth.GetValue();
    if (zrerr()) return;
    // The negated comparison and the finite check together refuse zero, negative, infinite and NaN
    // widths, any of which would spoil the cutting below.
    if (!std::isfinite(w) || !(w > 0)) {
        zrerr().set("PlanarSection width %g is not a positive number\n", w);
        return;
    }
    std::vector<double> cuts;
    cuts.reserve(size_t(2 * n + 1));
    // The right border is a cut as well, so the last piece reaches it. With two cuts for each
    // ridge this makes the 2n + 1 reserved above.
    PlanarInsertCut(cuts, w / 2);
    for (PlanarRidge& r : ridges) {
        // Edges are clipped to the section. For w = 4 a ridge over [3, 5] shrinks to [2, 2]: its
        // cuts fall on the border and make no slice.
        r.left = std::min(std::max(r.left, -w / 2), w / 2);
        r.right = std::min(std::max(r.right, -w / 2), w / 2);
        PlanarInsertCut(cuts, r.left);
        PlanarInsertCut(cuts, r.right);
    }
    W.Clear();
    PlanarCopyBCValues(W.lhsbc, lhsbc);
    PlanarCopyBCValues(W.rhsbc, rhsbc);
    PlanarCopyBCValues(W.topbc, topbc);
    PlanarCopyBCValues(W.botbc, botbc);
    std::vector<int> sliceOf(cuts.size(), 0);
    double b = -w / 2;
    // Coinciding cuts, or cuts apart only by rounding, must not make a slice. The limit scales
    // with the width: for w = 10 it is 1e-9.
    const double thin = w * 1e-10;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const double c = cuts[i];
        // For w = 4, a default depth of 2 and an etch ridge over [-1, 1] of depth 0.5, the cuts
        // -1, 1 and 2 give three slices 1, 2 and 1 wide, etched 2, 0.5 and 2. A piece that is too
        // thin keeps 0 in sliceOf, which the second pass skips.
        if (c - b >= thin) {
            const int k = W.nSlices() + 1;
            sliceOf[i] = k;
            W.InsertSlice(k, frozen.get());
            W.SetSliceWidth(k, zrParameter<double>(c - b));
            // The middle of the piece is tested, not its edges, which adjoining ridges may share.
            // The first etch ridge over it sets the depth; without one the section's own etch
            // depth holds.
            const int r = PlanarFindEtchRidge((b + c) / 2, ridges);
            W.SetSliceEtch(k, zrParameter<double>(r ? ridges[size_t(r - 1)].depth : e0));
        }
        b = c;
    }
    // Only the slices hold the frozen slab now: its count tells whether a
    // slice shares it.
    frozen = nullptr;
    // Layers are grown in a second pass over the same cuts, once the slices exist and share one
    // slab. Doing it while slices are still being inserted from the frozen slab would put the
    // grown layers into later slices too.
    b = -w / 2;
    for (size_t i = 0; i < cuts.size() && !zrerr(); ++i) {
        const double c = cuts[i];
        const int k = sliceOf[i];
        if (k) {
            const double m = (b + c) / 2;
            // Goes from the highest ridge number to the lowest. Where two grown layers overlap,
            // the later insertion replaces the earlier, so the lower number wins, as it does for
            // etch ridges.
            for (int r = PlanarFindGrowRidge(m, ridges, n); r; r = PlanarFindGrowRidge(m, ridges, r - 1)) {
                // Copies on first write: a slab shared with other slices is replaced by a private
                // copy before it is changed. With three slices and growth in the middle one only,
                // the count is 3, one copy is made and the outer two go on sharing.
                if (W.slice(k).slab->getRefcount() > 1) {
                    zrRefPtr<wgSlabWG> own(new wgSlabWG);
                    own->CopyFrom(*W.slice(k).slab, nullptr, ZRNS_VALUES_ONLY, 0);
                    W.SetSliceSlab(k, own.get());
                    ++slabCopies;
                }
                const PlanarRidge& g = ridges[size_t(r - 1)];
                wgRegion material;
                // The material's expressions are reduced to values while Z still stands at this
                // cross-section.
                material.CopyFrom(ZRNS_VALUES_ONLY, g.path->growlayer);
                InsertGrowLayer(*W.slice(k).slab, material, g.depth, g.thickness);
            }
        }
        b = c;
    }
    W.temp = TemperatureValue();
}

void SVPlanarSection::PrepareGuide(WGuide& g, bool oneByOne)
{
    wgEVlistImpl* l = PlanarList(&g);
    if (l) {
        // The guide may be a reused one whose list holds modes of an earlier geometry.
        l->Clear();
        if (oneByOne) {
            // The guide gets settings of its own in this mode, copied from the section's and with
            // them as parent. The autorun flag is assigned separately after the copy of the mode
            // parameters.
            wgZidodSettings own;
            own.svp = settings.svp;
            own.mlp.CopyFrom(&localNameSpace, settings.mlp);
            own.mlp.autorun = settings.mlp.autorun;
            own.SetParent(&settings);
            l->SetSettings(own);
        } else {
            l->SetSettings(settings);
        }
        // Set last as a plain number, so that it replaces what the settings just given may hold,
        // and so that Prepare below uses the same wavelength as the list.
        l->svp.lambda = settings.svp.lambda.GetValue();
        l->SetMaterbase(GetMaterbase());
    }
    g.Prepare(l ? l->svp.lambda.GetValue() : settings.svp.FindActive().lambda.GetValue(), GetMaterbase());
}

bool SVPlanarSection::BuildSlice(zrRefPtr<WGuide>& out, double x)
{
    // Taken before buildLock, which BuildRWG acquires inside; code that needs both must keep this
    // order or two threads can block each other.
    std::lock_guard<std::mutex> hold(sliceLock);
    if (!slab || zrerr()) return false;
    // A rectangular guide passed in is filled again; with any other kind, or none, a new one takes
    // its place in out.
    RWGuide* g = out ? dynamic_cast<RWGuide*>(out.get()) : nullptr;
    if (!g) {
        g = new RWGuide;
        out = g;
    }
    BuildRWG(*g, x);
    // A cross-section that did not build is not handed on as if it had:
    // its modes would be those of the wrong structure.
    if (zrerr()) {
        out = nullptr;
        return false;
    }
    PrepareGuide(*g, false);
    if (zrerr()) {
        out = nullptr;
        return false;
    }
    return true;
}

// Called by the scanner with the section as user. Unlike BuildSlice it does not clear out after a
// failed build, so the error state tells whether the guide may be used.
void SVPlanarSection::ScanBuildWG(zrRefPtr<WGuide>& out, double z, void* user)
{
    SVPlanarSection* s = static_cast<SVPlanarSection*>(user);
    if (!s || zrerr()) return;
    if (!s->slab) {
        zrerr().set("%s", kNoSlab);
        return;
    }
    RWGuide* g = out ? dynamic_cast<RWGuide*>(out.get()) : nullptr;
    if (!g) {
        g = new RWGuide;
        out = g;
    }
    s->BuildRWG(*g, z);
    if (zrerr()) return;
    s->PrepareGuide(*g, true);
}

void SVPlanarSection::ScanCheckSum(CheckSum& sum, void* user)
{
    SVPlanarSection* s = static_cast<SVPlanarSection*>(user);
    if (!s || zrerr() == ZRERR_CANCEL) return;
    if (zrerr() && zrerr() != ZRERR_CODE) zrerr().reset();
    if (!s->slab) {
        zrerr().set("%s", kNoSlab);
        return;
    }
    sum.Append(s->slab->GetCheckSum(2));
    sum.Append(s->width.GetValue());
    sum.Append(s->etchdepth.GetValue());
    s->AppendStructCheckSum(sum);
}

// Shared by the structure's sum and the scanner's, so an input of the local variables or paths
// added here reaches both. Emptied variable slots are passed over.
void SVPlanarSection::AppendStructCheckSum(CheckSum& sum)
{
    for (int i = 0; i < localNameSpace.getSize(); ++i)
        if (zrNamedVariable* v = localNameSpace.GetVariable(i)) v->AppendCheckSum(sum, 1);
    for (int i = 1; i <= paths.count(); ++i) paths.path(i)->AppendCheckSum(sum);
}

zrRefPtr<WGuide> SVPlanarSection::GetWG(double f)
{
    zrRefPtr<WGuide> out;
    if (!slab || zrerr()) return out;
    if (!BuildSlice(out, f)) return zrRefPtr<WGuide>();
    return out;
}

// ------------------------------------------------------------ straight

void SVPlanarSection::BuildStraightSection()
{
    if (zrerr()) return;
    SVWGsection* sec = nullptr;
    // An element left from an earlier run is kept together with its guide and the modes in it;
    // only length, wavelength and evaluation are renewed at the end.
    if (nElts() >= 1 && Elt(1)->IsKindOf(SVWGsection::getStaticClassInfo())) {
        sec = static_cast<SVWGsection*>(Elt(1));
    } else {
        while (nElts() > 0) deleteSubElt(1);
        zrRefPtr<SVWGsection> made(new SVWGsection);
        made->settings.SetParent(&settings);
        made->settings.mlp.evstart.CopyFrom(&localNameSpace, settings.mlp.evstart);
        made->settings.mlp.evend.CopyFrom(&localNameSpace, settings.mlp.evend);
        insertSubElt(made.get(), 1);
        if (zrerr()) return;
        zrRefPtr<WGuide> g;
        // Position 0 stands for all others, since the evaluator has already made sure that the
        // paths are constant.
        MakeCrossSection(g, 0, &lhsSearchLog);
        if (zrerr()) return;
        if (!g) {
            zrerr().set("taper algo failed generating cross-sections\n");
            return;
        }
        made->SetWG(g.get());
        // Both ends refer to the same guide object. WriteTB relies on this when it saves only the
        // left one for a straight section.
        Root()->lhsGuide = g;
        Root()->rhsGuide = g;
        sfHandle.RegisterChild(made->sfHandle, "straightsec");
        if (wgEVlistImpl* l = made->OwnEVlist()) {
            // Modes saved earlier are picked up if there are any; failing to load them is not an
            // error, as they can be computed again, but a cancel stays.
            l->LoadState();
            if (zrerr() && zrerr() != ZRERR_CANCEL) zrerr().reset();
        }
        // The plain pointer is used after made goes out of scope, which is possible because the
        // element list holds the section by then.
        sec = made.get();
    }
    // Outside the branches on purpose: a kept section has to follow a changed length or wavelength
    // as well as a new one.
    sec->length.CopyFrom(&localNameSpace, length);
    sec->settings.svp.lambda = settings.svp.lambda.GetValue();
    sec->GetEvaluator()->Update(nullptr);
}

// ------------------------------------------------------------ element

void SVPlanarSection::GetOffsets(double& x, double& y, double& a3, double& a4, double) { x = y = a3 = a4 = 0; }

SVeltLocation SVPlanarSection::LocateZ(double z, bool deep)
{
    if (deep) return SVcomponent::LocateZ(z, deep);
    return SVelement::LocateZ(z, deep);
}

// Returns the joint method to change to, shifted left by 8, or -1 for no change: 768 is 3 << 8 and
// asks for method 3, while 0 asks for method 0. OnMessage decodes it.
int SVPlanarSection::SpecialJointCheck()
{
    const wgSolverParms& p = settings.svp.FindActive();
    // Keeps bits 0 to 2 and 7 to 9 and ignores the rest: 0x0F gives 7 and counts as capable, 0x87
    // stays 0x87 and does not.
    const int kind = p.solvid & 0x387;
    bool capable = kind == 7;
    if (kind == 6) {
        int dim = 0;
        // Both numbers go into dim, so the second one decides: "V1 2" leaves 2 and passes, "V2 0"
        // leaves 0 and fails, and "V2" alone fails because just one number was read.
        capable = std::sscanf(p.buff.Chars(), "V%d %d", &dim, &dim) == 2 && dim != 0;
    }
    const int jm = joint_method.GetValue();
    if (capable) return jm != 3 ? 768 : -1;
    return jm == 3 ? 0 : -1;
}

void SVPlanarSection::OnMessage(ZRMessage& message)
{
    switch (message.kind) {
        case PLANAR_MSG_RESET:
            settings.mlp.autorun = true;
            return;
        case SVMSG_LAMBDA:
            if (message.data) settings.svp.lambda = *static_cast<const double*>(message.data);
            return;
        case PLANAR_MSG_FREEZE:
            if (message.data) {
                fixedSlices = *static_cast<const unsigned char*>(message.data) != 0;
                // The cross-sections keep their modes while frozen.
                MarkCrossSectionsFrozen(fixedSlices);
                // What changed while frozen was never cut into the pieces:
                // once free, the section refines afresh.
                if (!fixedSlices && changedWhileFrozen) ResetPieces();
                // Cleared after the test above has used it, so that the next freeze starts with no
                // change noted.
                if (!fixedSlices) changedWhileFrozen = false;
            }
            return;
        case PLANAR_MSG_JOINTQUERY:
            if (message.data) {
                const int r = SpecialJointCheck();
                int* bits = static_cast<int*>(message.data);
                // The bits are added and not assigned, so several sections can answer into the
                // same integer.
                if (r == 768) *bits |= 1;
                if (r == 0) *bits |= 2;
            }
            return;
        case PLANAR_MSG_JOINTAPPLY: {
            const int r = SpecialJointCheck();
            // 768 >> 8 is 3 and 0 >> 8 is 0; a result of -1 means the method already fits and is
            // left alone.
            if (r >= 0) joint_method = r >> 8;
            return;
        }
        default:
            SVsection::OnMessage(message);
    }
}

void SVPlanarSection::OnEvent(zrEvent& event, int tag)
{
    // The slab is about to go, so the section lets go of it now. The pointer is converted to
    // ZRObject first because the event is compared by that base's address, which may differ from
    // the slab's own.
    if (event.id == ZREVT_OBJDELETING && slab &&
        event.data1 == static_cast<void*>(static_cast<ZRObject*>(slab.get()))) {
        SetSlab(nullptr);
        RaisePropChanged(getEventNode());
    } else if (event.id == ZREVT_NAME_SPACE_VARIABLE_CHANGED && event.data1 == &localNameSpace) {
        RaisePropChanged(getEventNode());
        return;
    }
    SVcomponent::OnEvent(event, tag);
}

void SVPlanarSection::relink(zrProjectNode* node)
{
    if (!node) return;
    zrNameSpace* ns = node->GetNameSpace();
    if (!zrIsNameSpace(ns)) {
        CodeError("", kPlanarSrc, __LINE__);
        return;
    }
    // The name spaces get their parents first, since the slab, the device links and the saved
    // state below depend on expressions that may use project variables.
    slabNameSpace.setParent(ns);
    localNameSpace.setParent(ns);
    ResetPieces();
    if (const char* stored = slab.getNodeName(); stored && !slab) {
        // A copy of the name, as SetSlab changes the object that holds the stored one while the
        // name may still be needed.
        const std::string name(stored);
        wgSlabWG* s = PlanarFindSlab(name.c_str(), node);
        if (s)
            SetSlab(s);
        else
            wlprintf("could not find node %s\n", name.c_str());
    }
    LinkToNode(node);
    if (SVnodeContext* ctx = SVgetNodeContext(node); ctx && ctx->IsDeviceNode()) {
        width.SetParent(&ctx->PSWidth());
        etchdepth.SetParent(&ctx->PSEtchDepth());
        // The order here is left, right, bottom, top, unlike the other loops over these four; it
        // must match sides entry by entry.
        wgBCpars* mine[4] = {&lhsbc, &rhsbc, &botbc, &topbc};
        const int sides[4] = {SV_BC_LEFT, SV_BC_RIGHT, SV_BC_BOTTOM, SV_BC_TOP};
        for (int i = 0; i < 4; ++i) {
            wgBCpars& dev = ctx->BC(sides[i]);
            mine[i]->type.SetParent(&dev.type);
            mine[i]->impedance.SetParent(&dev.impedance);
            mine[i]->pmlpar.SetParent(&dev.pmlpar);
        }
    }
    if (zrerr()) return;
    if (slab && slab->getOwner()) slab->getOwner()->Prepare();
    if (zrerr()) return;
    // Comes last because OnLoadState refuses to load without a slab, and the structure's sum
    // covers values that the device parents set above can change.
    structure.LoadState();
    if (zrerr() && zrerr() != ZRERR_CANCEL) zrerr().reset();
}

void SVPlanarSection::SetToWeighted(SVelement* a, SVelement* b, const WeightType& w)
{
    SVelementsSameType(this, a, b);
    if (zrerr()) return;
    SVPlanarSection* pa = static_cast<SVPlanarSection*>(a);
    SVPlanarSection* pb = static_cast<SVPlanarSection*>(b);
    // This section needs a slab object of its own, as the mix is written into it; sharing one with
    // either end would overwrite that end.
    if (!slab || !pa->slab || !pb->slab || slab.get() == pa->slab.get() || slab.get() == pb->slab.get()) {
        CodeError("SVPlanarSection::SetToWeighted 1", kPlanarSrc, __LINE__);
        return;
    }
    // The mix is taken path by path and slot by slot: ends that do not
    // match this section in both are refused before anything changes.
    const int np = paths.count(), nv = localNameSpace.getSize();
    bool compatible = pa->paths.count() == np && pb->paths.count() == np && pa->localNameSpace.getSize() == nv &&
                      pb->localNameSpace.getSize() == nv;
    // Slots are compared by position: a variable here needs one in the same slot of both ends. A
    // slot that is empty here is skipped in the mix, so it asks nothing of them.
    for (int i = 0; compatible && i < nv; ++i)
        if (localNameSpace.GetVariable(i))
            compatible = pa->localNameSpace.GetVariable(i) && pb->localNameSpace.GetVariable(i);
    if (!compatible) {
        zrerr().set("incompatible paths");
        return;
    }
    slab->SetToWeighted(*pa->slab, *pb->slab, w, true);
    if (zrerr()) return;
    const double wz = w.defaultWeight;
    length = wgInterpolateParameter(pa->length, pb->length, wz);
    width = wgInterpolateParameter(pa->width, pb->width, wz);
    etchdepth = wgInterpolateParameter(pa->etchdepth, pb->etchdepth, wz);
    for (int i = 0; i < nv; ++i) {
        zrNamedVariable* v = localNameSpace.GetVariable(i);
        if (!v) continue;
        const std::complex<double> x = pa->localNameSpace.GetVariable(i)->GetValue();
        const std::complex<double> y = pb->localNameSpace.GetVariable(i)->GetValue();
        // A weight of 0 gives the first end and 1 the second: values 2 and 4 at 0.25 give 2.5. The
        // result is stored as a plain number, replacing an expression.
        v->SetValue(x + (y - x) * wz);
    }
    for (int i = 1; i <= np; ++i) {
        SVPath* p = paths.path(i);
        const SVPath* q = pa->paths.path(i);
        const SVPath* r = pb->paths.path(i);
        if (q->ismirrored != r->ismirrored || q->widthtype != r->widthtype || q->offsettype != r->offsettype) {
            zrerr().set("incompatible paths");
            return;
        }
        p->widthL = wgInterpolateParameter(q->widthL, r->widthL, wz);
        p->offsetL = wgInterpolateParameter(q->offsetL, r->offsetL, wz);
        p->widthR = wgInterpolateParameter(q->widthR, r->widthR, wz);
        p->offsetR = wgInterpolateParameter(q->offsetR, r->offsetR, wz);
    }
}

void SVPlanarSection::OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list)
{
    SVsection::OnCopy(source, list);
    const SVPlanarSection& s = static_cast<const SVPlanarSection&>(source);
    zrNameSpace* ns = &localNameSpace;
    ResetPieces();
    // Parents and local variables are set up before the parameters are copied, because those are
    // copied into this name space and their expressions may use both.
    slabNameSpace.setParent(s.slabNameSpace.getParent());
    localNameSpace.setParent(s.localNameSpace.getParent());
    localNameSpace.unalloc();
    // Slot for slot, empty ones included, so that the copy mixes with its
    // source variable by variable.
    for (int i = 0; i < s.localNameSpace.getSize(); ++i) {
        zrNamedVariable* v = s.localNameSpace.GetVariable(i);
        // Temporary variables are probes that live for a moment only and are not part of the
        // section.
        if (v && v->IsTemporary()) continue;
        zrNamedVariable* made = new zrNamedVariable(ns, v && !v->IsProperty() ? zrNamedVariable::NOT_PROPERTY : 0);
        if (!v) {
            delete made;  // its slot stays, empty
            continue;
        }
        made->SetName(v->GetName());
        made->SetValueOrExpression(v->GetExpression());
    }
    joint_method.CopyFrom(ns, s.joint_method);
    int_method.CopyFrom(ns, s.int_method);
    enableevscan.CopyFrom(ns, s.enableevscan);
    tolerance.CopyFrom(ns, s.tolerance);
    minSTPfrac.CopyFrom(ns, s.minSTPfrac);
    length.CopyFrom(ns, s.length);
    temperature.CopyFrom(ns, s.temperature);
    settings = s.settings;
    width.CopyFrom(ns, s.width);
    etchdepth.CopyFrom(ns, s.etchdepth);
    isStraight = s.isStraight;
    lhsbc.CopyFrom(ns, s.lhsbc);
    rhsbc.CopyFrom(ns, s.rhsbc);
    topbc.CopyFrom(ns, s.topbc);
    botbc.CopyFrom(ns, s.botbc);
    SetSlab(s.slab ? s.slab.FindOrCreateCopy(list, ns) : nullptr);
    // The paths come after the local variables, which their expressions can refer to through
    // pathNameSpace.
    paths.CopyFrom(s.paths);
}

// ------------------------------------------------------------ text

bool SVPlanarSection::WriteTB(TextBlock& block, zrProjectNode* referenceNode)
{
    block.StartWrite(tbSig, block.getName());
    ZRString name("");
    // A slab name that was read but never resolved is written back as it is, so saving an unlinked
    // section does not lose it.
    if (slab)
        name = getProjNodeNameFromObject(slab.get(), referenceNode);
    else if (slab.getNodeName())
        name = slab.getNodeName();
    // ReadTB takes these fields by position, so order and number must stay the same in both, or
    // change together with the version.
    block.writeline(
        "\"%s\" %s %s %s %s %s %s %s %s %d //\"swgname\" width length depth joint_method int_method "
        "tolerance minSTPfrac enableEVscan isStraight\n",
        name.Chars(), width.Write().Chars(), length.Write().Chars(), etchdepth.Write().Chars(),
        joint_method.Write().Chars(), int_method.Write().Chars(), tolerance.Write().Chars(), minSTPfrac.Write().Chars(),
        enableevscan.Write().Chars(), isStraight);
    for (const wgBCpars* bc : {&lhsbc, &rhsbc, &topbc, &botbc}) block.writeline("%-21s \n", bc->Write().Chars());
    block.writeline("\"%s\" //\"zCoordName\"\n", zVarPaths->GetName().Chars());
    block.writeline("BEGINPARS\n");
    // Emptied slots are not written, so after reading back the variables stand closer together and
    // may have other positions.
    for (int i = 0; i < localNameSpace.getSize(); ++i)
        if (zrNamedVariable* v = localNameSpace.GetVariable(i))
            block.writeline("\"%s\" \"%s\" // \"name\" \"value\"\n", v->GetName().Chars(), v->GetExpression().Chars());
    block.writeline("ENDPARS\n");
    for (int i = 1; i <= paths.count(); ++i) {
        TextBlock p;
        paths.path(i)->WriteTB(p);
        block.Append(p);
    }
    if (TextBlock* z = settings.WriteTB()) block.Append(*z);
    block.EndWrite();
    // Mode lists and piece tree are saved beside the text, not in it. They can be computed again,
    // so a failure here is cleared below and the text still counts as written.
    if (!zrerr()) {
        structure.SaveState();
        std::vector<WGuide*> slices;
        if (Root()->lhsGuide) slices.push_back(Root()->lhsGuide.get());
        // The left guide of the root and the right guide of each piece cover every cross-section
        // once, as neighbouring pieces meet in one.
        if (!IsStraight())
            for (SVTPsection* p = FirstPiece(Root()); p; p = NextPiece(p))
                if (p->rhsGuide) slices.push_back(p->rhsGuide.get());
        for (WGuide* g : slices)
            if (wgEVlistImpl* l = PlanarList(g)) l->SaveState();
        if (zrerr()) zrerr().reset();
    }
    return true;
}

bool SVPlanarSection::ReadTB(TextBlock& block)
{
    // The version is left open here so that older blocks get through; the limits are checked
    // below, where the message can name both numbers. By then the section has been emptied, so a
    // refused block leaves it at its defaults.
    if (!block.StartRead(TBlockSig{tbSig.type, -1, -1}, false)) return false;
    ResetPieces();
    SetDefaults();
    paths.clear();
    localNameSpace.unalloc();
    const int major = block.getMajorVer(), minor = block.getMinorVer();
    if (major < 2 || major > 3 || (major == 3 && minor > 1)) {
        SyntaxErr("syntax error in line:\n%s%s data version (%d,%d) not supported in this program version\n",
                  block.getHeader(), block.getType(), major, minor);
        block.EndRead();
        return false;
    }
    zrNameSpace* ns = &localNameSpace;
    auto nextLine = [&](std::string& out) -> bool {
        if (block.EOB()) return false;
        const char* l = block.gets();
        if (!l) return false;
        out = wgTrimmed(l);
        return true;
    };
    std::string line, slabName;
    if (nextLine(line)) {
        bool ok = false;
        const size_t q1 = line.find('"');
        const size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 != std::string::npos) {
            slabName = line.substr(q1 + 1, q2 - q1 - 1);
            ZRString rest(line.c_str() + q2 + 1);
            // Each field there (an absent one would read as an unset one,
            // which is written "") and none after the last.
            const auto there = [&rest] { return !wgLineEnds(rest.Chars()); };
            const auto param = [&](auto& p) { return there() && p.Read(ns, rest); };
            ok = param(width) && param(length) && param(etchdepth) && param(joint_method) && param(int_method) &&
                 param(tolerance) && param(minSTPfrac) && param(enableevscan);
            // The straight flag came with major version 3. In a version 2 block the line ends one
            // field earlier and the default 0 stays.
            if (ok && major > 2) ok = zrParameter<int>::Read(isStraight, rest);
            ok = ok && !there();
        }
        // A bad first line is reported but reading goes on, so the paths and variables after it
        // are still picked up.
        if (!ok) {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            SyntaxErr(
                "format required: \"swgname\" width length depth joint_method int_method tolerance minSTPfrac "
                "enableEVscan isStraight\n");
        }
    }
    // Blocks of versions 2 and 3.0 have no boundary lines; the values from SetDefaults stand for
    // them.
    if (major > 3 || (major == 3 && minor >= 1)) {
        for (wgBCpars* bc : {&lhsbc, &rhsbc, &topbc, &botbc}) {
            if (!nextLine(line) || !bc->Read(ns, line.c_str())) {
                SyntaxErr("Syntax error: expected boundary condition, line was:\n");
                SyntaxErr("%s", line.c_str());
                block.EndRead();
                return false;
            }
        }
    }
    if (nextLine(line)) {
        std::string zname;
        if (!wgUnquote(line.c_str(), zname)) {
            SyntaxErr("syntax error in line:\n%s\n", line.c_str());
            SyntaxErr("format required: \"zCoordName\" \n");
        }
    }
    // Remembered so that a line other than BEGINPARS can be given back and read again as what it
    // is.
    unsigned pos = block.getPosn();
    if (nextLine(line) && line == "BEGINPARS") {
        while (nextLine(line) && line != "ENDPARS") {
            if (zrerr() == ZRERR_CANCEL) break;
            std::string name, expr;
            bool isExpr = false;
            double value = 0;
            // A line that does not read creates nothing: a half-read
            // variable would carry a value nobody wrote.
            if (!PlanarReadVariableLine(line, name, isExpr, value, expr)) {
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("format required: \"name\" value or \"name\" \"expression\" \n");
                continue;
            }
            if (localNameSpace.getSize() >= kPlanarMaxVariables) {
                SyntaxErr("too many local variables (at most %d): line skipped:\n%s\n", kPlanarMaxVariables,
                          line.c_str());
                continue;
            }
            zrNamedVariable probe(ns, zrNamedVariable::TEMPORARY);
            const ZRString zname(name.c_str());
            if (!probe.IsNameValid(zname) || !probe.IsNameUnique(zname)) {
                if (zrerr() != ZRERR_CANCEL) zrerr().reset();
                SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                SyntaxErr("parameter name \"%s\" invalid or in use\n", name.c_str());
                continue;
            }
            zrNamedVariable* v = new zrNamedVariable(ns);
            v->SetName(zname);
            if (isExpr)
                v->SetExpression(ZRString(expr.c_str()));
            else
                v->SetValue(std::complex<double>(value));
        }
    } else {
        block.setPosn(pos);
    }
    auto appendPath = [&](const SVPath& p, const std::string& where) {
        if (paths.count() >= kPlanarMaxPaths) {
            SyntaxErr("too many paths (at most %d): %s skipped\n", kPlanarMaxPaths, where.c_str());
            return;
        }
        paths.append(p);
    };
    // Version 2 kept its paths as one line each in a table; from version 3 on each is a nested
    // block, read by the loop further down.
    if (major < 3) {
        pos = block.getPosn();
        if (nextLine(line) && line == "BEGINRIDGES") {
            zrNameSpace* pns = &pathNameSpace;
            while (nextLine(line) && line != "ENDRIDGES") {
                if (zrerr() == ZRERR_CANCEL) break;
                SVPath p(this);
                ZRString rest(line.c_str());
                int m = 0;
                // The fields are consumed from rest strictly from left to right, and the first
                // that fails stops the chain.
                bool ok = zrParameter<int>::Read(m, rest) && zrParameter<int>::Read(p.offsettype, rest) &&
                          zrParameter<int>::Read(p.widthtype, rest) && p.offsetL.Read(pns, rest) &&
                          p.widthL.Read(pns, rest) && p.offsetR.Read(pns, rest) && p.widthR.Read(pns, rest);
                std::string ofn, wfn;
                if (ok) {
                    ok = wgUnquote(rest.Chars(), ofn);
                    // wgUnquote has found a quoted text, so the first search cannot fail; the
                    // second gives the closing quote, after which the second function text must
                    // start.
                    const char* after = ok ? std::strchr(std::strchr(rest.Chars(), '"') + 1, '"') : nullptr;
                    ok = ok && after && wgUnquote(after + 1, wfn);
                }
                if (!ok) {
                    SyntaxErr("syntax error in line:\n%s\n", line.c_str());
                    SyntaxErr(
                        "format required: isMirrored offsetType widthType offsetL widthL offsetR widthR "
                        "\"offsetfn\" \"widthfn\"\n");
                    continue;
                }
                p.ismirrored = m == 1;
                p.offsetfn.SetExpression(pns, ZRString(ofn.c_str()));
                p.widthfn.SetExpression(pns, ZRString(wfn.c_str()));
                appendPath(p, "ridge line");
            }
        } else {
            block.setPosn(pos);
        }
    }
    while (!block.EOB()) {
        if (zrerr() == ZRERR_CANCEL) break;
        const unsigned at = block.getPosn();
        TextBlock nested;
        if (!nested.LoadBlock(block)) {
            block.setPosn(at);
            // A line that starts no block is skipped. If the position does not move the loop ends,
            // as it would otherwise never finish.
            if (!block.gets() || block.getPosn() == at) break;
            continue;
        }
        if (nested.IsType(SVPath::tbSig.type)) {
            SVPath p(this);
            if (p.ReadTB(nested)) appendPath(p, "path block");
        } else if (nested.IsType("zidod_parms")) {
            settings.ReadTB(ns, nested);
        } else {
            // A block of no kind the section holds: said, naming its line,
            // and the section is not read whole.
            if (nested.Loaded())
                SyntaxErr("syntax error in line:\n%sunexpected block type %s\n", nested.getHeader(), nested.getType());
            block.EndRead();
            return false;
        }
    }
    block.EndRead();
    // Only the name is kept at this point; relink looks the slab up once the section has a place
    // in the project.
    if (!slabName.empty()) slab.setNodeName(slabName.c_str());
    return true;
}

// ------------------------------------------------------------ publishing

void SVPlanarSection::GetBounds(std::vector<zrBound>& out)
{
    SVtaperBase::GetBounds(out);
    // The builder cuts the lateral slab of this width into slices: a width
    // of 0 holds none.
    out.push_back(zrBoundOf(width, "width", svPlanarMinWidth, svPlanarMaxWidth));
    // A depth of 0 is allowed, unlike a width of 0: it means an unetched slice.
    out.push_back(zrBoundOf(etchdepth, "etchdepth", 0, svPlanarMaxEtchDepth));
}

void SVPlanarSection::OnPublish()
{
    PublishPlanarParm(this, "length", length, "[um] length");
    PublishPlanarParm(this, "width", width, "[um] width");
    PublishVar("lhsbc", lhsbc, "lhs boundary condition", false, nullptr);
    PublishVar("rhsbc", rhsbc, "rhs boundary condition", false, nullptr);
    PublishVar("botbc", botbc, "bottom boundary condition", false, nullptr);
    PublishVar("topbc", topbc, "top boundary condition", false, nullptr);
    PublishPlanarParm(this, "etchdepth", etchdepth, "[um] etch depth");
    PublishPlanarParm(this, "tolerance", tolerance, "integration tolerance");
    PublishPlanarParm(this, "minSTPfrac", minSTPfrac, "minimum integration step size");
    PublishPlanarParm(this, "enableevscan", enableevscan, "enable mode scanner");
    PublishPlanarParm(this, "joint_method", joint_method,
                      "overlap method: 0=complete,1=normal Fresnel,2=oblique Fresnel,3=special complete");
    PublishPlanarParm(this, "int_method", int_method, "integration method");
    PublishVar("is_straight", isStraight, "section has no z-variations - use fast algorithm", false);
    PublishVar("paths", paths, "list of paths", false, nullptr);
    PublishVar("varlist", varlist, "list of local variables", false, nullptr);
    if (slab) {
        // A slab that belongs to a project node is shown as that node, otherwise as the bare slab.
        ZRObject* shown =
            slab->getOwner() ? static_cast<ZRObject*>(slab->getOwner()) : static_cast<ZRObject*>(slab.get());
        PublishVar("swg", *shown, "slab crossection", false, nullptr);
    }
    // Set before the two are published, so that expressions assigned through them can use the
    // section's local variables.
    settings.mlp.SetNameSpace(&localNameSpace);
    settings.svp.SetNameSpace(&localNameSpace);
    PublishVar("mlp", settings.mlp, "zidod parameters", false, nullptr);
    PublishVar("svp", settings.svp, "solver parameters", false, nullptr);
    zrPublishCommand(this, "setswg", "(swgname): set swg", [](SVPlanarSection* s, ZRCommandArgList& a) -> ZRCommandElt {
        const ZRString name(static_cast<const char*>(a[1]));
        if (!zrerr()) s->SetSlabByName(name.Chars());
        return PlanarNoValue();
    });
    zrPublishCommand(this, "pasteswg", "(): paste swg from clipboard",
                     [](SVPlanarSection* s, ZRCommandArgList&) -> ZRCommandElt {
                         ObjClipboard& clip = wgObjClipboard();
                         // An empty clipboard, several objects or an object that is no slab make
                         // the command do nothing, without an error; a slab that fails the owner
                         // check is refused with a message.
                         if (clip.size() != 1) return PlanarNoValue();
                         zrNodeObject* from = clip.getSource(1);
                         if (!from || !from->IsKindOf(wgSlabWG::getStaticClassInfo())) return PlanarNoValue();
                         if (!wgSameOwners(clip, 1, s)) {
                             zrerr().set("operation not allowed\n");
                             return PlanarNoValue();
                         }
                         s->SetSlab(static_cast<wgSlabWG*>(from));
                         RaisePropChanged(s->getEventNode());
                         return PlanarNoValue();
                     });
    SVsection::OnPublish();
}
