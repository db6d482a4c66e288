// The quasi-Newton gradient of a Mode Power objective from a device node's
// adjoint calculation: the derivative of the objective with respect to the
// device's output coefficients is handed to the device as its adjoint
// input, and the device returns, per variable, the first-order change of
// the objective; variables the device cannot treat so come back as the
// output coefficients of a perturbed run.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/project/zrproject.h"

namespace {

using cx = std::complex<double>;

const char* const kNotSuitable = "the objective function is not suitable for the analytic method";

// One coefficient read of a Mode Power objective: its instruction, the
// direction of its block (1 forward at the right end, 0 backward at the
// left end) and the mode index.
struct OsCoeffRead {
    // Points into the objective's own instruction list, so a read is valid only while that list
    // stays unchanged.
    ObjFuncElt* elt;
    int direction;
    int k;
};

// The integer after the first occurrence of open in text up to close; 0
// when there is none.
int OsIntBetween(const char* text, char open, char close)
{
    // For example "calcoutputfield(3,1)" with ',' and ')' gives 1, and "fwdcoeffs[2]" with '[' and
    // ']' gives 2. Text without a number also gives 0, which callers reject as a mode index.
    const char* a = std::strchr(text, open);
    if (!a) return 0;
    std::string s(a + 1);
    const size_t e = s.find(close);
    if (e != std::string::npos) s.erase(e);
    return std::atoi(s.c_str());
}

// The coefficient reads of f's instruction blocks; false after an internal
// error (an instruction that is no read of its block's direction).
bool OsCoeffReads(ObjFunc& f, std::vector<OsCoeffRead>& reads, int line)
{
    reads.clear();
    int d = 0;
    for (int i = 1; i <= f.instructionlist.size(); ++i) {
        ObjFuncElt& e = f.instructionlist[i];
        const char* c = e.command.Chars();
        // The first instruction, or one without an output variable, heads a block. Its direction d
        // stays in force for the reads that follow until another calcoutputfield changes it.
        if (i == 1 || e.outvar.Empty()) {
            if (std::strstr(c, "calcoutputfield")) d = OsIntBetween(c, ',', ')');
            continue;
        }
        // A direction other than 0 or 1 has no matching word and ends in the error below. The slot
        // is checked as well because callers write through it; line only tells which caller
        // reported the error.
        const char* word = d == 1 ? "fwdcoeffs" : d == 0 ? "bwdcoeffs" : nullptr;
        if (!word || !std::strstr(c, word) || !e.valueslot) {
            CodeError("", "analderivs", line);
            return false;
        }
        reads.push_back(OsCoeffRead{&e, d, OsIntBetween(c, '[', ']')});
    }
    return true;
}

// A published one-dimensional complex array of the work node; an empty
// array is an empty vector.  false when it is no such array.
bool OsReadCoeffs(ZRCommandElt& work, const char* name, Vector<cx>& out)
{
    // Emptied before the first check, so values from an earlier read cannot survive a failure.
    out.unalloc();
    ZRCommandElt r = work.getChildElt(name, false);
    if (zrerr()) return false;
    if (!r.alloced()) return r.getNdims() == 1 || r.getNdims() == 0;
    if (r.getNdims() != 1 || r.getType() != ZRCMD_COMPLEX) return false;
    const Array2d<void*>& t = r.getArray();
    // The array may have lower bounds other than 0, so indexing starts from them. The single row
    // holds the values, and out counts from 1.
    const int row = t.get_lbd1(), n = t.get_dim2();
    out.alloc(n);
    for (int j = 0; j < n; ++j) {
        const cx* v = static_cast<const cx*>(t[row][t.get_lbd2() + j]);
        if (!v) return false;
        out[j + 1] = *v;
    }
    return true;
}

// Turns the unallocated vector that stands for "no modes" into length 0, so loops and range checks
// need no special case.
int OsLen(const Vector<cx>& v) { return v.alloced() ? v.size() : 0; }

}  // namespace

// The analytic gradient applies only when the setting is positive and the work node reports itself
// as an SVDeviceNode. Any doubt about the type means no, not an error.
bool OptimiserNode::UsesAnalyticGradient()
{
    if (!(mRunParms.analyticderivs > 0) || !mWorkNode.alloced()) return false;
    ZRCommandElt t = mWorkNode.getChildElt("objtype", false);
    if (zrerr()) {
        // A node without objtype is an ordinary case, so the error from the lookup is cleared and
        // does not stop the run.
        zrerr().reset();
        return false;
    }
    const void* p = t.getScalarPtr();
    if (!p) return false;
    // The type may be published as plain characters or as a ZRString; the cast has to follow the
    // type tag.
    if (t.getType() == ZRCMD_CHARBUF || t.getType() == ZRCMD_CHAR)
        return std::strcmp(static_cast<const char*>(p), "SVDeviceNode") == 0;
    if (t.getType() == ZRCMD_STRING) return std::strcmp(static_cast<const ZRString*>(p)->Chars(), "SVDeviceNode") == 0;
    return false;
}

// Differentiates the objective expression by each coefficient it reads and turns the result into
// the device's adjoint input: p for forward coefficients a, q for backward ones b. It expects the
// value slots to hold the coefficients of the current point.
bool OptimiserNode::ComputeAdjointInputs(Vector<cx>& q, Vector<cx>& p, const Vector<cx>& b, const Vector<cx>& a)
{
    ObjFunc* f = getCurrObjFunc();
    if (zrerr()) return false;
    if (!f->modepower) {
        zrerr().set("%s", kNotSuitable);
        return false;
    }
    const int L = OsLen(b), M = OsLen(a);
    // At least one element is allocated so the vectors can be filled and indexed; those standing
    // for no modes are released again at the end.
    q.alloc(L > 0 ? L : 1);
    p.alloc(M > 0 ? M : 1);
    for (int k = 1; k <= q.size(); ++k) q[k] = 0;
    for (int k = 1; k <= p.size(); ++k) p[k] = 0;
    std::vector<OsCoeffRead> reads;
    if (!OsCoeffReads(*f, reads, 226)) return false;
    const double h = 1e-7;
    for (const OsCoeffRead& r : reads) {
        const int n = r.direction == 1 ? M : L;
        // The index comes from the instruction text, so it is checked against the modes the device
        // returned. A backward index is reported with a minus sign: mode 3 appears as -3.
        if (r.k < 1 || r.k > n) {
            zrerr().set("mode index %d out of range\n", r.direction == 1 ? r.k : -r.k);
            return false;
        }
        cx& slot = *r.elt->valueslot;
        const cx c = slot;
        // The expression reads its coefficients through the slots, so stepping one slot by h,
        // first along the real and then the imaginary axis, gives both partial derivatives without
        // running the device.
        const double F0 = f->objexpr.Evaluate(zrerr()).real();
        slot = c + h;
        const double Dre = (f->objexpr.Evaluate(zrerr()).real() - F0) / h;
        slot = c + cx(0, h);
        const double Dim = (f->objexpr.Evaluate(zrerr()).real() - F0) / h;
        // Restored before the error check, so a failed evaluation does not leave a shifted
        // coefficient behind.
        slot = c;
        if (zrerr()) return false;
        // With D = Dre - i Dim, p is i D / 2 and q is -i D / 2. For the objective |c|^2 at c = 1,
        // Dre is about 2 and Dim about 0, which gives p near i and q near -i.
        if (r.direction == 1)
            p[r.k] = cx(0.5 * Dim, 0.5 * Dre);
        else
            q[r.k] = cx(-0.5 * Dim, -0.5 * Dre);
    }
    if (L == 0) q.unalloc();
    if (M == 0) p.unalloc();
    return true;
}

// Puts the given coefficients into the slots and evaluates the expression. The slots keep the new
// values, unlike in ComputeAdjointInputs. A return of 0 can be a value or a failure, so callers
// must look at zrerr().
double OptimiserNode::EvaluateFromCoefficients(const Vector<cx>& b, const Vector<cx>& a)
{
    ObjFunc* f = getCurrObjFunc();
    if (zrerr()) return 0;
    if (!f->modepower) {
        zrerr().set("%s", kNotSuitable);
        return 0;
    }
    std::vector<OsCoeffRead> reads;
    if (!OsCoeffReads(*f, reads, 131)) return 0;
    for (const OsCoeffRead& r : reads) {
        const Vector<cx>& v = r.direction == 1 ? a : b;
        if (r.k < 1 || r.k > OsLen(v)) {
            zrerr().set("mode index %d out of range\n", r.direction == 1 ? r.k : -r.k);
            return 0;
        }
        *r.elt->valueslot = v[r.k];
    }
    return f->objexpr.Evaluate(zrerr()).real();
}

void OptimiserNode::GradientAnalytic(double f, const Vector<double>& x, Vector<double>& g, int evalNumber,
                                     const Vector<cx>& subobjvals, bool fresh)
{
    if (zrProjectBreatheHook) zrProjectBreatheHook();
    if (zrerr()) return;
    const int n = mRunVars;
    if (x.size() != n || g.size() != n) {
        CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 191);
        return;
    }
    // When maximising, f arrives negated for the minimiser. It is turned back here, so
    // differences, cached values and recorded points all refer to the real objective: -0.8 becomes
    // 0.8.
    if (mRunParms.maximise) f = -f;
    bool stored = true;
    // Reading stops at the first value not in the cache. One missing component means the whole
    // gradient is computed again, even if earlier ones were found.
    for (int i = 1; i <= n && stored; ++i) stored = ReadCachedValue(g[i]);
    if (zrerr()) return;
    Vector<cx> subobj(subobjvals);
    if (!stored) {
        // The steps below need the work node in its state at x. If the last run was at another
        // point, the variables are set and the objective run again, which also renews the
        // sub-objective values.
        if (!fresh) {
            SetPolishMode("0");
            if (zrerr()) return;
            SetWorkNodeVariables(x, true);
            if (zrerr()) return;
            RunObjective(subobj);
            if (zrerr()) return;
        }
        Vector<cx> a, b, p, q;
        // The second argument is the direction, 1 forward and 0 backward, as in the objective's
        // own instructions. Each result is read straight after the command that produces it.
        osExecuteCommandText("calcoutputfield(3,1)", mWorkNode);
        if (zrerr()) return;
        if (!OsReadCoeffs(mWorkNode, "fwdcoeffs", a)) {
            // An error already set is the real cause and is kept; the internal error is raised
            // only when there is none.
            if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 218);
            return;
        }
        osExecuteCommandText("calcoutputfield(3,0)", mWorkNode);
        if (zrerr()) return;
        if (!OsReadCoeffs(mWorkNode, "bwdcoeffs", b)) {
            if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 223);
            return;
        }
        if (!ComputeAdjointInputs(q, p, b, a)) {
            if (!zrerr()) zrerr().set("the optimisation function is not suitable for the analytic formulation");
            return;
        }
        // Every pair of q, then every pair of p: either may be empty.
        std::string text;
        // The device takes one flat list of real and imaginary parts. With q = (1+2i) and p =
        // (3+4i) the values go in the order 1, 2, 3, 4.
        for (const Vector<cx>* v : {&q, &p})
            for (int k = 1; k <= OsLen(*v); ++k) {
                if (!text.empty()) text += ",";
                text += std::string(numtoA((*v)[k].real()).Chars()) + "," + numtoA((*v)[k].imag()).Chars();
            }
        // The adjoint input must be in place before the first analderivs_calcdiff, and it serves
        // all variables.
        osExecuteCommandText("analderivs_setinput(" + text + ")", mWorkNode);
        if (zrerr()) return;
        const double h = 0.0001;
        for (int i = 1; i <= n; ++i) {
            if (zrProjectBreatheHook) zrProjectBreatheHook();
            if (zrerr()) return;
            std::string dir;
            // One step vector per variable, with h in place i and 0 elsewhere: for n = 3 and i = 2
            // that is 0, 0.0001, 0.
            for (int j = 1; j <= n; ++j) {
                if (j > 1) dir += ",";
                dir += numtoA(j == i ? h : 0.0).Chars();
            }
            osExecuteCommandText("analderivs_calcdiff(" + dir + ")", mWorkNode);
            if (zrerr()) return;
            ZRCommandElt d = mWorkNode.getChildElt("analderivs_difference", false);
            if (zrerr() || !d.alloced() || d.getType() != ZRCMD_DOUBLE) {
                if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 270);
                return;
            }
            // The device returns the change for a step of h, so a difference of 0.00002 becomes a
            // derivative of 0.2.
            g[i] = *static_cast<const double*>(d.getScalarPtr()) / h;
            ZRCommandElt o = mWorkNode.getChildElt("analderivs_otherdeftest", false);
            if (zrerr() || !o.alloced() || o.getType() != ZRCMD_INT) {
                if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 278);
                return;
            }
            // A flag of 1 means the coefficients now come from a perturbed run. Its forward
            // difference is added to the adjoint part, not put in its place: f = 0.5 and v =
            // 0.50003 add 0.3.
            if (*static_cast<const int*>(o.getScalarPtr()) == 1) {
                if (!OsReadCoeffs(mWorkNode, "fwdcoeffs", a)) {
                    if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 283);
                    return;
                }
                if (!OsReadCoeffs(mWorkNode, "bwdcoeffs", b)) {
                    if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 288);
                    return;
                }
                const double v = EvaluateFromCoefficients(b, a);
                if (zrerr()) return;
                g[i] += (v - f) / h;
            }
        }
        // Written only once all n components are known, so an error on the way leaves no partial
        // gradient. The order is the one ReadCachedValue expects above.
        for (int i = 1; i <= n; ++i) WriteCachedValue(g[i]);
        EndCachedRecord();
    }
    if (zrerr()) return;
    // A point is recorded for replayed gradients too. It takes g before the sign change below, so
    // its derivatives match its unnegated objval.
    OptPointData pt;
    pt.evalNumber = evalNumber;
    pt.objval = f;
    pt.subobjvals = subobj;
    pt.pars = x;
    pt.derivs = g;
    AddPoint(pt);
    if (mRunParms.maximise)
        for (int i = 1; i <= n; ++i) g[i] = -g[i];
}

// Connects the optimiser's plain function interface to the node, which travels in the context
// along with the last sub-objective values and the fresh flag.
void BFGSOpt_analytic_dobjfunc(double f, int n, const Vector<double>& x, Vector<double>& g, int evalNumber,
                               QNContext& context)
{
    if (!context.node || n != x.size()) {
        // The hook runs first, and an error it sets takes precedence over the internal one.
        if (zrProjectBreatheHook) zrProjectBreatheHook();
        if (!zrerr()) CodeError("BFGSOpt_analytic_dobjfunc", "ostrakineFns", 191);
        return;
    }
    context.node->GradientAnalytic(f, x, g, evalNumber, context.subobjvals, context.fresh);
}
