// Objective functions: the sub-objective names, the objectives built from
// what the source node offers, their preparation before a run and their
// evaluation on the work node.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ostrakine/osrun.h"
#include "ostrakine/ostrakinenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/project/zrproject.h"

namespace {

// Strips blanks, tabs and line ends from both ends. Text made only of these gives an empty string,
// which the early return covers because there is then no last character to measure from.
std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not expanded again and the loop ends. An empty search text would match at every
// position, hence the early return.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Builds one comma-separated argument text without spaces. List counts from 1, and an empty list
// gives an empty string.
std::string Joined(const List<ZRString>& l)
{
    std::string out;
    for (int i = 1; i <= l.size(); ++i) {
        if (i > 1) out += ",";
        out += l[i].Chars();
    }
    return out;
}

}  // namespace

// Splits an optional index prefix from a row. "[k=1:3] fwdcoeffs[k]" gives var "k", lo 1, hi 3 and
// rest "fwdcoeffs[k]". A row without a prefix succeeds too, with an empty var. False comes back
// only for a range whose start exceeds its end, and the error is then set.
bool osReadIndexRange(const std::string& text, std::string& var, int& lo, int& hi, std::string& rest)
{
    // The name cannot be longer than the whole text, so text size plus the terminator is enough
    // room for the unbounded scan.
    std::vector<char> name(text.size() + 1, '\0');
    int a = 0, b = 0, used = 0;
    const int got = std::sscanf(text.c_str(), " [ %[^=]= %d : %d ]%n", name.data(), &a, &b, &used);
    // The %n conversion is not counted in got and is reached only after the closing bracket has
    // matched. An unclosed "[k=1:3 x" therefore leaves used at 0 and is read as plain text.
    if (got == 3 && used > 0) {
        if (a > b) {
            zrerr().set("silly index range in %s\n", text.c_str());
            return false;
        }
        var = name.data();
        lo = a;
        hi = b;
        rest = Trim(text.substr(size_t(used)));
        return true;
    }
    // The range 0..-1 is the mark of a row without an index. osRunObjective and TestObjective test
    // for exactly this pair, and an explicit range cannot produce it because a start above the end
    // is refused.
    var.clear();
    lo = 0;
    hi = -1;
    rest = Trim(text);
    return true;
}

// Rebuilds the cached list when it is marked dirty. A row with output variable "a" and range 1:3
// contributes a[1], a[2] and a[3], a plain row just "a", and a row without an output variable
// nothing. osRunObjective sizes its result vector by this list and fills it in the same order.
const List<ZRString>& ObjFunc::SubobjNames()
{
    if (!subobjnamesdirty) return subobjnames;
    subobjnames.unalloc();
    for (int i = 1; i <= instructionlist.size(); ++i) {
        const ObjFuncElt& e = instructionlist[i];
        if (e.outvar.Empty()) continue;
        std::string var, rest;
        int lo = 0, hi = -1;
        if (!osReadIndexRange(e.command.Chars(), var, lo, hi, rest)) {
            // The dirty mark stays set here, so the partly built list is discarded and rebuilt on
            // the next call.
            ZRCODEERROR("ObjFunc::SubobjNames");
            return subobjnames;
        }
        if (var.empty()) {
            subobjnames.append(e.outvar);
        } else {
            for (int k = lo; k <= hi; ++k) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "[%d]", k);
                subobjnames.append(ZRString((std::string(e.outvar.Chars()) + buf).c_str()));
            }
        }
    }
    subobjnamesdirty = false;
    return subobjnames;
}

// Turns a command offered by the source node into a one-row objective. Command "cmd" with
// parameters x and y becomes the row "cmd(%x%,%y%)" with output variable a, and the objective is
// real(a). The percent-marked names stay in the row until osPrepareObjective puts the arguments
// in.
void ObjFunc::BuildOfferedObjective(const ZRString& command, const ZRString& name, const List<ZRString>& params,
                                    const ZRString& args)
{
    ClearInstructions();
    // A marker left from an earlier Mode Power build would let the analytic
    // gradient run on an objective that has no adjoint.
    modepower = 0;
    objfnname = name;
    argnames = params;
    // True means the name was recognised, even if its arguments failed to parse. The generic row
    // is then left out and the caller has to look at zrerr.
    if (BuildModePower(name, args)) return;
    std::string c = std::string(command.Chars()) + "(";
    for (int i = 1; i <= params.size(); ++i) {
        if (i > 1) c += ",";
        c += std::string("%") + params[i].Chars() + "%";
    }
    c += ")";
    AddInstruction(ZRString(c.c_str()), ZRString("a"));
    objexpr.setExpression(ZRString("real(a)"));
}

// Writes one row per mode and sums the squared magnitudes. Arguments "1->2,-2->-1" give fwd 1, 2
// and bwd 2, 1, hence the expression abs(a1)**2+abs(a2)**2+abs(b2)**2+abs(b1)**2. Positive numbers
// read fwdcoeffs, negative ones read bwdcoeffs under their absolute value, and zero goes into
// neither list.
bool ObjFunc::BuildModePower(const ZRString& name, const ZRString& args)
{
    if (std::strcmp(name.Chars(), "Mode Power") != 0) return false;
    modepower = 1;
    std::vector<int> fwd, bwd;
    const std::string a = args.Chars();
    size_t start = 0;
    bool ok = true;
    // Every token is bounded by the argument text; the ranges are walked
    // only up to a bound that keeps the instruction list finite.
    const long kMaxModes = 100000;
    long total = 0;
    while (ok) {
        const size_t comma = a.find(',', start);
        const std::string tok = a.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int lo = 0, hi = 0;
        // The arrow is tested first because it contains a minus sign too: "1->2" read with the
        // plain minus format would fail at the ">".
        if (tok.find("->") != std::string::npos)
            ok = std::sscanf(tok.c_str(), "%d -> %d", &lo, &hi) == 2;
        else if (tok.find('-') != std::string::npos)
            ok = std::sscanf(tok.c_str(), "%d - %d", &lo, &hi) == 2;
        else {
            ok = std::sscanf(tok.c_str(), "%d", &lo) == 1;
            hi = lo;
        }
        if (!ok) break;
        // A range may be given in either direction; "3-1" is walked as 1 to 3.
        if (lo > hi) std::swap(lo, hi);
        // The count is raised before the range is walked, so an oversized range such as
        // "1->200000" is refused without filling the lists. The limit applies to the sum over all
        // tokens.
        total += long(hi) - long(lo) + 1;
        if (total > kMaxModes) {
            ok = false;
            break;
        }
        for (long k = lo; k <= hi; ++k) {
            if (k > 0) fwd.push_back(int(k));
            if (k < 0) bwd.push_back(int(-k));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // No row has been added at this point, since rows are written only after the whole argument
    // text has parsed.
    if (!ok) {
        zrerr().set("parse error in modepower parameters");
        return true;
    }
    std::string expr;
    char buf[64], var[64];
    if (!fwd.empty()) {
        // A row without an output variable is executed for its effect and yields no value. It is
        // added ahead of the coefficient rows because osRunObjective works through the rows in
        // list order.
        AddInstruction(ZRString("calcoutputfield(3,1)"), ZRString(""));
        for (int k : fwd) {
            std::snprintf(buf, sizeof buf, "fwdcoeffs[%d]", k);
            std::snprintf(var, sizeof var, "a%d", k);
            AddInstruction(ZRString(buf), ZRString(var));
            expr += std::string("abs(") + var + ")**2+";
        }
    }
    if (!bwd.empty()) {
        AddInstruction(ZRString("calcoutputfield(3,0)"), ZRString(""));
        for (int k : bwd) {
            std::snprintf(buf, sizeof buf, "bwdcoeffs[%d]", k);
            std::snprintf(var, sizeof var, "b%d", k);
            AddInstruction(ZRString(buf), ZRString(var));
            expr += std::string("abs(") + var + ")**2+";
        }
    }
    // Each term was added with a trailing plus sign, and the last one has to go for the expression
    // to parse.
    if (!expr.empty()) expr.pop_back();
    objexpr.setExpression(ZRString(expr.c_str()));
    return true;
}

// ------------------------------------------------------------ the node's side

ObjFunc* OptimiserNode::getCurrObjFunc()
{
    // mCurrObjFunc is 0 for the node's own objective and 1 up to the list size for a user
    // function; -1 means nothing has been chosen. An index out of range raises a code error but
    // still returns a usable pointer, so callers test zrerr and not the pointer.
    if (mCurrObjFunc < 0 || mCurrObjFunc > mRunParms.userobjfunclist.size()) {
        ZRCODEERROR("OptimiserNode::getCurrObjFunc");
        return &mOwnObjFunc;
    }
    if (mCurrObjFunc == 0) return &mOwnObjFunc;
    return &mRunParms.userobjfunclist[mCurrObjFunc];
}

// Resolves the objective's name, first among the user's functions and then among the children of
// the source node. A user function therefore hides an offered one of the same name.
bool OptimiserNode::ChooseObjective()
{
    // Reset first, so that a failed search leaves no objective chosen instead of the one from an
    // earlier run.
    mCurrObjFunc = -1;
    if (mRunParms.objfuncname.Empty()) {
        zrerr().set("undefined objective function\n");
        return false;
    }
    for (int k = 1; k <= mRunParms.userobjfunclist.size(); ++k)
        if (std::strcmp(mRunParms.userobjfunclist[k].objfnname.Chars(), mRunParms.objfuncname.Chars()) == 0) {
            mCurrObjFunc = k;
            return true;
        }
    if (!mRunParms.sourcenode.Empty() && mParent) {
        // The source node is looked up through the parent's published findnode command, after
        // control characters in its name have been replaced by InsertCtlChars.
        ZRCommandElt find = mParent->getPublishedElt("findnode", false);
        ZRCommandElt src = find.ExecuteFn(InsertCtlChars(mRunParms.sourcenode).Chars());
        if (zrerr()) return false;
        if (src.alloced() && src.IsKindOf(ZRCMD_OBJECT)) {
            List<ZRCommandElt> children;
            src.getChildList(children, true);
            for (int i = 1; i <= children.size(); ++i) {
                // The label in auxiliary text 3 carries the name and parameters the objective is
                // offered under. Children without one are passed over, and the child's own name
                // serves as the command to call.
                const ZRString label = children[i].getAuxText(3);
                if (label.Empty()) continue;
                ZRString name;
                List<ZRString> params;
                ParseFunc(name, params, label);
                if (std::strcmp(name.Chars(), mRunParms.objfuncname.Chars()) != 0) continue;
                // The index is set before the build, so getCurrObjFunc will return mOwnObjFunc
                // from here on.
                mCurrObjFunc = 0;
                mOwnObjFunc.BuildOfferedObjective(children[i].getName(), name, params,
                                                  ZRString(Joined(mRunParms.objfuncargs).c_str()));
                // The empty list is marked as up to date, so SubobjNames does not derive names
                // from the rows just built. osRunObjective then sizes its result vector to 0, and
                // an offered objective reports no sub-objective values although its rows have
                // output variables.
                mOwnObjFunc.subobjnames.unalloc();
                mOwnObjFunc.subobjnamesdirty = false;
                return !zrerr();
            }
        }
    }
    zrerr().set("invalid objective function \"%s\"\n", mRunParms.objfuncname.Chars());
    return false;
}

namespace {

// The names an expression of the objective may use, as a message lists them.
std::string NamesOf(const List<ZRParameterC>& ns)
{
    std::string out;
    for (int i = 1; i <= ns.size(); ++i) {
        if (i > 1) out += ", ";
        out += ns[i].name.Chars();
    }
    return out.empty() ? std::string("none") : out;
}

// The parser's message without its line end.
std::string Trimmed(const char* message)
{
    // A null message counts as empty, since std::string cannot be built from a null pointer.
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
}

}  // namespace

// mObjNameSpace must already hold the independent variables, as PrepareOptimiser arranges; the
// rows' output variables are added to it here.
bool OptimiserNode::PrepareObjective()
{
    return osPrepareObjective(*getCurrObjFunc(), mObjNameSpace, mRunParms.objfuncargs);
}

// Makes an objective ready for osRunObjective. Each row gets its arguments filled in, its index
// range read, and is compiled as an expression; if that fails it is kept as a command template.
// Its output variable joins ns only afterwards, so a row can use the independent variables and the
// rows above it, but neither itself nor the rows below.
bool osPrepareObjective(ObjFunc& fn, List<ZRParameterC>& ns, const List<ZRString>& args)
{
    ObjFunc* f = &fn;
    if (zrerr()) return false;
    const int nargs = f->argnames.size();
    // Too few arguments are an error; surplus ones are accepted.
    if (args.size() < nargs) {
        zrerr().set("function %s requires %d parameters\n", f->objfnname.Chars(), nargs);
        return false;
    }
    for (int i = 1; i <= f->instructionlist.size(); ++i) {
        ObjFuncElt& e = f->instructionlist[i];
        std::string text = e.command.Chars();
        // A single parameter takes the whole argument list: with arguments 1, 2 and 3,
        // "cmd(%modes%)" becomes "cmd(1,2,3)". With several parameters each takes the argument at
        // its own position.
        if (nargs == 1) {
            ReplaceAll(text, std::string("%") + f->argnames[1].Chars() + "%", Joined(args));
        } else {
            for (int k = 1; k <= nargs; ++k)
                ReplaceAll(text, std::string("%") + f->argnames[k].Chars() + "%", args[k].Chars());
        }
        std::string var, rest;
        int lo = 0, hi = -1;
        if (!osReadIndexRange(text, var, lo, hi, rest)) return false;
        // Everything derived from the row is set anew from here on, because the same row may have
        // been prepared before with other arguments. The command text itself stays unchanged, so
        // its placeholders are there for the next preparation.
        e.indexlo = lo;
        e.indexhi = hi;
        e.valueslot = nullptr;
        e.expr = ZRExpressionC();
        e.indexexprs.unalloc();
        e.cmdtemplate = ZRString("");
        e.exprerror = ZRString("");
        // The index variable is declared before the name space is attached, and osRunObjective
        // sets it as parameter 1 of the expression. The bounds 0 and -1 declare a single value,
        // not an array.
        if (!var.empty()) e.expr.DeclareParam(ZRString(var.c_str()), ZRString(""), 0, -1);
        e.expr.setNameSpace(ns, 1, ns.size());
        e.expr.setExpression(ZRString(rest.c_str()));
        e.expr.Compile(zrerr());
        if (zrerr()) {
            // Error 507 is passed on as it stands; any other compile error only means that the row
            // may be a command.
            if (int(zrerr()) == 507) return false;
            // Why the text is no expression, for the message of a row that
            // is no command either (found out when it is sent).
            std::string why = Trimmed(zrerr().chars());
            // The record must be clear before going on, because the index expressions below and
            // the checks after the loop take any pending error as their own failure.
            zrerr().reset();
            why = "not an expression over " + NamesOf(ns) + " (" + why + ")";
            e.exprerror = ZRString(why.c_str());
            // The empty expression is the mark by which osRunObjective knows that the row is to be
            // sent as a command.
            e.expr.setExpression(ZRString(""));
            std::string tmpl = rest;
            if (!var.empty()) {
                // Bracketed parts that name the index variable become
                // numbered placeholders, left to right.
                size_t p = 0;
                // With index variable k, "fwdcoeffs[k+1]" becomes the template "fwdcoeffs[$1]" and
                // "k+1" is kept as index expression 1. SubstituteIndices puts the number back for
                // each k. Brackets that do not contain the index name stay as written.
                while ((p = tmpl.find('[', p)) != std::string::npos) {
                    const size_t q = tmpl.find(']', p);
                    if (q == std::string::npos) break;
                    const std::string inner = tmpl.substr(p + 1, q - p - 1);
                    if (inner.find(var) == std::string::npos) {
                        p = q + 1;
                        continue;
                    }
                    ZRExpressionR ix;
                    ix.DeclareParam(ZRString(var.c_str()), ZRString(""), 0, -1);
                    ix.setExpression(ZRString(inner.c_str()));
                    ix.Compile(zrerr());
                    // Unlike the row itself, an index expression has no second reading, so a
                    // compile error here ends the preparation.
                    if (zrerr()) return false;
                    e.indexexprs.append(ix);
                    char ph[32];
                    std::snprintf(ph, sizeof ph, "[$%d]", e.indexexprs.size());
                    // Other brackets with the same text are replaced in the same step and share
                    // the placeholder, so one index expression serves them all. The search then
                    // continues behind the placeholder.
                    ReplaceAll(tmpl, tmpl.substr(p, q - p + 1), ph);
                    p += std::strlen(ph);
                }
            }
            e.cmdtemplate = ZRString(tmpl.c_str());
        }
        if (!e.outvar.Empty()) {
            // An indexed row gets an array entry with bounds lo to hi, a plain row a single value.
            // Inserting at the front shifts the list positions of the earlier entries.
            ns.insert(1, ZRParameterC(e.outvar, ZRString(""), lo, var.empty() ? -1 : hi));
            ZRParameterC& p = ns[1];
            // Points at the first value of the entry, so the value for index k lies at offset k -
            // lo. This slot and those taken earlier are written during the run, so the value
            // storage has to stay where it is while further entries are inserted.
            e.valueslot = &p.values[p.first];
        }
    }
    // Compares each pair of rows once. Rows without an output variable may repeat, since they
    // define nothing.
    for (int i = 1; i <= f->instructionlist.size(); ++i)
        for (int j = i + 1; j <= f->instructionlist.size(); ++j) {
            const ZRString& a = f->instructionlist[i].outvar;
            if (!a.Empty() && std::strcmp(a.Chars(), f->instructionlist[j].outvar.Chars()) == 0) {
                zrerr().set("multiple definition of user objective function variable \"%s\"\n", a.Chars());
                return false;
            }
        }
    // Compiled last, when ns holds the output variables of all rows beside the independent
    // variables.
    f->objexpr.setNameSpace(ns, 1, ns.size());
    f->objexpr.Compile(zrerr());
    if (zrerr() && int(zrerr()) != 507) {
        // What the objective may be written with, and how.
        const std::string text = f->objexpr.getExpression().Chars();
        // Rows insert at the front, so the first name is the last row's output variable if there
        // is one, and the example in the message uses a name that exists.
        const std::string first = ns.size() > 0 ? ns[1].name.Chars() : "x";
        std::string form = "the objective \"" + text + "\" of \"" + std::string(f->objfnname.Chars()) +
                           "\" must be an expression over the rows' output variables and the independent "
                           "variables (" + NamesOf(ns) + "), such as abs(" + first + ")**2";
        if (text.find('^') != std::string::npos) form += " (a power is written **)";
        zrerr().set("%s\n", form.c_str());
    }
    return !zrerr();
}

// Looks up each independent variable by name in the project and keeps the pointers in
// mProjectVars, in the order of indepvarlist. The first name not found stops the search, with the
// remaining entries still null.
bool OptimiserNode::BindProjectVariables()
{
    const int n = mRunParms.indepvarlist.size();
    // At least one element is allocated, so that a run without independent variables does not ask
    // for an empty range.
    mProjectVars.alloc(1, n > 0 ? n : 1);
    for (int i = 1; i <= mProjectVars.get_ubd(); ++i) mProjectVars[i] = nullptr;
    zrNameSpace* ns = GetNameSpace();
    if (!zrIsNameSpace(ns)) {
        CodeError("OptimiserNode::PrepareOptimiser", "ostrakinenode", 900);
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        const ZRString& name = mRunParms.indepvarlist[i].name;
        const int idx = ns->FindVariable(name, true);
        zrNamedVariable* v = idx < 0 ? nullptr : ns->GetVariable(idx);
        if (!v) {
            zrerr().set("variable \"%s\" not found in project tree\n", name.Chars());
            return false;
        }
        mProjectVars[i] = v;
    }
    return true;
}

// Places the work node at a given point without evaluating anything. values follows the order of
// indepvarlist.
bool OptimiserNode::MoveWorkNodeTo(const Vector<double>& values)
{
    FindWorkNode();
    if (zrerr()) return false;
    // Bound again each time: the run may have been replayed (nothing bound)
    // or the project's variables edited since the run.
    if (!BindProjectVariables()) return false;
    SetWorkNodeVariables(values, true);
    return !zrerr();
}

// Checks the settings and sets up what a run needs. The order matters: the objective is chosen
// first, then the work node is found, then the name space is filled with the independent
// variables, and only then are the rows compiled against it. varNames is written for a new run
// only.
bool OptimiserNode::PrepareOptimiser(bool newRun, ZRString& varNames)
{
    const int n = mRunParms.indepvarlist.size();
    // Values set in the block or before the checks existed: a run starts
    // only with bounds it can keep to.
    for (int i = 1; i <= n; ++i)
        if (!mRunParms.indepvarlist[i].CheckRange()) return false;
    // The allowed evaluation count runs from 0 to osMaxFnEvals.
    if (!zrCheckCount("maxfnevals", mRunParms.maxfnevals, 0, osMaxFnEvals)) return false;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j)
            if (std::strcmp(mRunParms.indepvarlist[i].name.Chars(), mRunParms.indepvarlist[j].name.Chars()) == 0) {
                zrerr().set("multiple definition of independent variable \"%s\"\n",
                            mRunParms.indepvarlist[i].name.Chars());
                return false;
            }
    if (!ChooseObjective()) return false;
    if (!newRun) {
        // A replay evaluates nothing: the slots of an earlier run's name
        // space go.  The project variables are bound afresh by name when
        // the work node is moved to the replayed run's chosen point.
        mValueSlots.unalloc();
        mProjectVars.unalloc();
        return true;
    }
    FindWorkNode();
    if (zrerr()) return false;
    if (!mWorkNode.alloced() || !mWorkNode.IsKindOf(ZRCMD_OBJECT)) {
        zrerr().set("could not find node \"%s\"\n", mRunParms.sourcenode.Chars());
        return false;
    }
    // Called only for its check: an invalid index sets the error tested on the next line.
    getCurrObjFunc();
    if (zrerr()) return false;
    // Emptied first, since preparing the objective inserts the output variables, and those of an
    // earlier run would otherwise remain visible to the rows.
    mObjNameSpace.unalloc();
    mValueSlots.alloc(1, n > 0 ? n : 1);
    for (int i = 1; i <= mValueSlots.get_ubd(); ++i) mValueSlots[i] = nullptr;
    if (!BindProjectVariables()) return false;
    std::string names;
    for (int i = 1; i <= n; ++i) {
        const ZRString& name = mRunParms.indepvarlist[i].name;
        mObjNameSpace.append(ZRParameterC(name, ZRString(""), 0, -1));
        ZRParameterC& p = mObjNameSpace[mObjNameSpace.size()];
        // The slot gives direct access to the variable's value in the name space. It is kept as a
        // pointer because the entry's list position changes when PrepareObjective inserts the
        // output variables in front.
        mValueSlots[i] = &p.values[p.first];
        names += name.Chars();
        if (i < n) names += ",";
    }
    varNames = ZRString(names.c_str());
    return PrepareObjective();
}

// ------------------------------------------------------------ evaluation

namespace {

// A name from the program's root ("app.subnodes[1].x"), the path a user
// reads everywhere else, as well as one relative to the source node.
ZRCommandElt LookUp(const std::string& name, ZRCommandElt& w)
{
    // The prefix "app." is cut off and the rest, here "subnodes[1].x", is asked of the project
    // manager. Without a manager the full name is tried on the node instead.
    if (name.rfind("app.", 0) == 0)
        if (zrProjectManager* app = zrProjectManager::getProjectManager())
            return app->getPublishedElt(name.substr(4).c_str(), false);
    return w.getChildElt(name.c_str(), false);
}

}  // namespace

// Runs one text against node w in one of three forms: a call "f(a,b)", an assignment "x=3", or a
// bare path, which is executed with empty arguments. Assignments and failures return an empty
// element. unknown is set only when the name was not found, so the caller can tell that from a
// command that was found and failed.
ZRCommandElt osExecuteCommandText(const std::string& t, ZRCommandElt& w, bool* unknown)
{
    if (unknown) *unknown = false;
    // The parenthesis is looked for before the equals sign, so that "f(a=1)" is a call and not an
    // assignment.
    const size_t open = t.find('(');
    if (open != std::string::npos) {
        // The arguments run to the parenthesis that closes the first one, so
        // that nested calls and texts in quotes reach the command whole.
        int depth = 0;
        bool quoted = false;
        size_t close = std::string::npos;
        for (size_t i = open; i < t.size(); ++i) {
            const char c = t[i];
            if (quoted) {
                // A backslash inside quotes skips the next character, so an escaped quote does not
                // end the quoted text.
                if (c == '\\' && i + 1 < t.size())
                    ++i;
                else if (c == '"')
                    quoted = false;
                continue;
            }
            if (c == '"') quoted = true;
            if (c == '(') ++depth;
            // In f(g(1),")") the inner call returns to depth 1 and the quoted parenthesis is
            // skipped, so the last character closes the call and the arguments are g(1),")".
            if (c == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        const std::string name = Trim(t.substr(0, open));
        // Without a closing parenthesis the arguments run to the end of the text.
        const std::string args = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        ZRCommandElt e = LookUp(name, w);
        if (zrerr() || !e.alloced()) {
            // Whatever the lookup reported is replaced by one message that quotes the full text.
            zrerr().reset();
            zrerr().set("unable to parse \"%s\"\n", t.c_str());
            if (unknown) *unknown = true;
            return ZRCommandElt();
        }
        return e.ExecuteFn(args.c_str());
    }
    const size_t eq = t.find('=');
    if (eq != std::string::npos) {
        const std::string name = Trim(t.substr(0, eq));
        const std::string value = Trim(t.substr(eq + 1));
        ZRCommandElt e = LookUp(name, w);
        if (zrerr() || !e.alloced()) {
            zrerr().reset();
            zrerr().set("could not find variable\"%s\"\n", name.c_str());
            if (unknown) *unknown = true;
            return ZRCommandElt();
        }
        // Objects and elements without a parent take the value themselves. Other elements are set
        // through their parent's SetParam, which also receives the name as the user wrote it.
        if (e.IsKindOf(ZRCMD_OBJECT) || !e.getParent()) {
            // A refused value that left no message gets one here, so that the failure does not go
            // unnoticed.
            if (!e.SetVal(value.c_str()) && !zrerr())
                zrerr().set("unable to set variable \"%s\" to %s\n", name.c_str(), value.c_str());
        } else {
            e.getParent()->SetParam(e, value.c_str(), name.c_str());
        }
        return ZRCommandElt();
    }
    // Reached only when the text has neither a parenthesis nor an equals sign.
    ZRCommandElt e = LookUp(Trim(t), w);
    if (zrerr() || !e.alloced()) {
        zrerr().reset();
        zrerr().set("unable to parse \"%s\"\n", t.c_str());
        if (unknown) *unknown = true;
        return ZRCommandElt();
    }
    return e.ExecuteFn("");
}

namespace {

// Fills a command template for one index value. With k = 2, template "fwdcoeffs[$1]" and index
// expression "k+1", the result is "fwdcoeffs[3]". If an expression fails, the partly filled text
// is returned and the caller must test zrerr.
std::string SubstituteIndices(int k, List<ZRExpressionR>& exprs, const ZRString& tmpl)
{
    std::string c = tmpl.Chars();
    for (int N = 1; N <= exprs.size(); ++N) {
        ZRExpressionR& x = exprs[N];
        // Parameter 1 is the index variable, the one osPrepareObjective declared on these
        // expressions.
        x[1].values[x[1].first] = double(k);
        const double v = x.Evaluate(zrerr());
        if (zrerr()) return c;
        char ph[32], num[32];
        std::snprintf(ph, sizeof ph, "$%d", N);
        // The cast drops the fraction towards zero, so an index of 2.7 is written as 2.
        std::snprintf(num, sizeof num, "%lld", static_cast<long long>(v));
        ReplaceAll(c, ph, num);
    }
    return c;
}

// The value of a command result that is one number.
bool ResultValue(ZRCommandElt& r, std::complex<double>& z)
{
    // Only a scalar can become an output value; a result with dimensions is refused instead of
    // taking its first element.
    if (r.getNdims() != 0) {
        ZRCODEERROR("Variable array's dimension should have been zero.");
        return false;
    }
    void* p = r.getScalarPtr();
    if (!p) {
        ZRCODEERROR("Variable array has no allocated memory.");
        return false;
    }
    switch (r.getType()) {
        case ZRCMD_BOOL:
            z = *static_cast<bool*>(p) ? 1.0 : 0.0;
            return true;
        case ZRCMD_SHORT:
            z = double(*static_cast<short*>(p));
            return true;
        case ZRCMD_INT:
            z = double(*static_cast<int*>(p));
            return true;
        case ZRCMD_FLOAT:
            z = double(*static_cast<float*>(p));
            return true;
        case ZRCMD_DOUBLE:
            z = *static_cast<double*>(p);
            return true;
        case ZRCMD_COMPLEX:
            z = *static_cast<std::complex<double>*>(p);
            return true;
        // For the parameter types the pointer leads to a parameter object and not to a bare
        // number, so the value is fetched with GetValue.
        case ZRCMD_PARAM_INT:
            z = double(static_cast<zrParameter<int>*>(p)->GetValue());
            return true;
        case ZRCMD_PARAM_FLOAT:
            z = double(static_cast<zrParameter<float>*>(p)->GetValue());
            return true;
        case ZRCMD_PARAM_DOUBLE:
            z = static_cast<zrParameter<double>*>(p)->GetValue();
            return true;
        case ZRCMD_PARAM_COMPLEX:
            z = static_cast<zrParameter<std::complex<double>>*>(p)->GetValue();
            return true;
        default:
            ZRCODEERROR("Variable array is of the wrong type.");
            return false;
    }
}

}  // namespace

// Evaluates the chosen objective at the work node's present state and reduces it to a real number.
// The 0 returned on failure is no value; callers have to test zrerr.
double OptimiserNode::RunObjective(Vector<std::complex<double>>& s)
{
    ObjFunc* f = getCurrObjFunc();
    if (zrerr()) return 0;
    const std::complex<double> z = osRunObjective(*f, mWorkNode, s, mRunParms.sourcenode.Chars());
    if (zrerr()) return 0;
    return ObjectiveValue(z);
}

// Evaluates a prepared objective. Rows run in order, and each value goes into its slot in the name
// space, where later rows and the final expression read it. Values are also collected in s, as far
// as SubobjNames provides room. work is the node that commands are sent to, and source is used for
// messages only.
std::complex<double> osRunObjective(ObjFunc& fn, ZRCommandElt& work, Vector<std::complex<double>>& s,
                                    const char* source)
{
    ObjFunc* f = &fn;
    if (zrerr()) return 0;
    const int m = f->SubobjNames().size();
    if (s.size() != m) s.alloc(m);
    // Without rows the objective depends on the independent variables alone and can be evaluated
    // at once.
    if (f->instructionlist.size() == 0) return f->objexpr.Evaluate(zrerr());
    int next = 1;
    for (int i = 1; i <= f->instructionlist.size(); ++i) {
        ObjFuncElt& e = f->instructionlist[i];
        // For the no-index mark 0..-1 this gives hi = 0, so a plain row runs once with k = 0. A
        // range 1..3 runs for k = 1, 2 and 3.
        const int hi = e.indexhi > e.indexlo ? e.indexhi : e.indexlo;
        for (int k = e.indexlo; k <= hi; ++k) {
            std::complex<double> z;
            if (e.expr.getExpression().Empty()) {
                const std::string t = SubstituteIndices(k, e.indexexprs, e.cmdtemplate);
                if (zrerr()) return 0;
                // The flag separates a name that does not exist, which gets the long message
                // below, from a command that failed with a message of its own, which is kept.
                bool unknown = false;
                ZRCommandElt r = osExecuteCommandText(t, work, &unknown);
                if (zrerr()) {
                    if (unknown) {
                        // Neither reading of the row holds: say both, and
                        // what a row is.
                        zrerr().set("row %d of \"%s\", \"%s\", is %s, nor a value or command of the source node "
                                    "\"%s\"; a row is an expression over those names, or a path to what the source "
                                    "node publishes, written as after \"%s.\" on the command line\n",
                                    i, f->objfnname.Chars(), e.command.Chars(),
                                    e.exprerror.Empty() ? "not an expression" : e.exprerror.Chars(), source, source);
                    }
                    return 0;
                }
                // The command has already run for its effect; no result is expected of it, so an
                // empty one is no error.
                if (e.outvar.Empty()) continue;
                if (!r.alloced()) {
                    zrerr().set("Ostrakine: command \"%s\" did not return a value for \"%s\"", t.c_str(),
                                e.outvar.Chars());
                    return 0;
                }
                if (!ResultValue(r, z)) return 0;
            } else {
                // An expression without an output variable has no effect, so it is not evaluated
                // at all.
                if (e.outvar.Empty()) continue;
                // Only an indexed row has its index variable as parameter 1, so the plain row's
                // mark must be excluded before writing there.
                if (!(e.indexlo == 0 && e.indexhi == -1)) e.expr[1].values[e.expr[1].first] = double(k);
                z = e.expr.Evaluate(zrerr());
                if (zrerr()) return 0;
            }
            // The slot starts at indexlo: in a range 3..5 the value for k = 4 goes to offset 1.
            if (e.valueslot) e.valueslot[k - e.indexlo] = z;
            // The bound matters for an offered objective, whose s is empty while its row still
            // yields a value.
            if (next <= s.size()) s[next++] = z;
        }
    }
    return f->objexpr.Evaluate(zrerr());
}

// Tries an edited objective once without starting a run. It works on the source node itself, with
// the settings in mParms, its own name list and a copy of the objective, so the work node and the
// slots of a run are not used. rows receives the labelled values and value the result. variables,
// when given, replaces the configured variable names.
bool OptimiserNode::TestObjective(const ObjFunc& edited,
                                  std::vector<std::pair<std::string, std::complex<double>>>& rows, double& value,
                                  const std::vector<std::string>* variables)
{
    rows.clear();
    value = 0;
    if (zrerr() || osRefuseWhileRunning()) return false;
    ZRCommandElt src = FindSourceNode();
    if (zrerr()) return false;
    if (!src.alloced() || !src.IsKindOf(ZRCMD_OBJECT)) {
        zrerr().set("could not find node \"%s\"\n", mParms.sourcenode.Chars());
        return false;
    }
    // The independent variables, named and looked up as a run does, at the
    // values the project holds now.
    zrNameSpace* ns = GetNameSpace();
    if (!zrIsNameSpace(ns)) {
        CodeError("OptimiserNode::TestObjective", "ostrakinenode", 900);
        return false;
    }
    const int n = variables ? int(variables->size()) : mParms.indepvarlist.size();
    List<ZRParameterC> names;
    // Kept at least one element long, so n and not the vector's size counts the variables.
    Vector<double> x(n > 0 ? n : 1);
    for (int i = 1; i <= n; ++i) {
        const ZRString name = variables ? ZRString((*variables)[size_t(i - 1)].c_str()) : mParms.indepvarlist[i].name;
        const int idx = ns->FindVariable(name, true);
        zrNamedVariable* v = idx < 0 ? nullptr : ns->GetVariable(idx);
        if (!v) {
            zrerr().set("variable \"%s\" not found in project tree\n", name.Chars());
            return false;
        }
        names.append(ZRParameterC(name, ZRString(""), 0, -1));
        ZRParameterC& p = names[names.size()];
        // The name space takes the complex value, while x keeps the real part for the message
        // about a refused point.
        p.values[p.first] = v->GetValue();
        x[i] = v->GetValue().real();
    }
    ObjFunc f(edited);
    // The names cached in the copied objective may belong to the rows before they were edited.
    f.subobjnamesdirty = true;
    // The call's arguments when f is the chosen objective.
    const List<ZRString> none;
    // The configured arguments belong to the chosen objective only. Any other function is prepared
    // without arguments and is refused if it needs some.
    const bool chosen = std::strcmp(f.objfnname.Chars(), mParms.objfuncname.Chars()) == 0;
    if (!osPrepareObjective(f, names, chosen ? mParms.objfuncargs : none)) return false;
    ZRCommandElt polish = src.getChildElt("analderivs_setpolishmode", false);
    // Clears the error that looking up a missing command may leave; a source node without this
    // command can be tested all the same.
    zrerr().reset();
    if (polish.alloced()) polish.ExecuteFn("0");
    if (zrerr()) return false;
    Vector<std::complex<double>> s;
    const std::complex<double> z = osRunObjective(f, src, s, mParms.sourcenode.Chars());
    if (zrerr()) return false;
    for (int i = 1; i <= f.instructionlist.size(); ++i) {
        const ObjFuncElt& e = f.instructionlist[i];
        if (e.outvar.Empty() || !e.valueslot) continue;
        // A plain row is labelled with its command text, an indexed one with its output variable
        // and index, such as "a[2]".
        if (e.indexlo == 0 && e.indexhi == -1) {
            rows.emplace_back(e.command.Chars(), e.valueslot[0]);
            continue;
        }
        for (int k = e.indexlo; k <= e.indexhi; ++k)
            rows.emplace_back(std::string(e.outvar.Chars()) + "[" + std::to_string(k) + "]", e.valueslot[k - e.indexlo]);
    }
    // A value a run would refuse is refused here with the same words.
    value = ObjectiveValue(z);
    if (!std::isfinite(value)) {
        // Copied to exactly n elements, because x has one element even when there are no
        // variables.
        Vector<double> at(n);
        for (int i = 1; i <= n; ++i) at[i] = x[i];
        std::vector<std::string> named;
        // Output variables were inserted in front, so the independent variables are the last n
        // names. With two rows and three variables the list has five entries, and i = 1 reads
        // entry 3.
        for (int i = 1; i <= n; ++i) named.push_back(names[names.size() - n + i].name.Chars());
        RefuseValueAt(at, value, &named);
        return false;
    }
    return true;
}

// Reduces the complex result to a real one. (2, 1e-13) gives 2, because the imaginary part is
// within 1e-12 times the real part; (2, 0.001) gives NaN, which callers refuse as not finite. The
// comparison is negated so that a NaN imaginary part also leads to NaN.
double OptimiserNode::ObjectiveValue(const std::complex<double>& z)
{
    // Kept so that RefuseValueAt can show the complex number behind a NaN.
    mLastObjective = z;
    // Only rounding may leave an imaginary part beside a real value.
    if (z.imag() != 0 && !(std::fabs(z.imag()) <= 1e-12 * std::fabs(z.real()))) return std::nan("");
    return z.real();
}

// Gets the value at x from the cache or, failing that, from the work node. A record holds the
// value and then, from version 1 on, the real and imaginary part of each sub-objective; reading
// and writing must keep the same order. computed is true only when the objective was evaluated
// here.
bool OptimiserNode::ValueAt(const Vector<double>& x, Vector<std::complex<double>>& s, double& v, bool& computed)
{
    computed = false;
    if (zrProjectBreatheHook) zrProjectBreatheHook();
    if (zrerr()) return false;
    v = 0;
    bool stored = ReadCachedValue(v);
    if (zrerr()) return false;
    ObjFunc* f = getCurrObjFunc();
    if (zrerr()) return false;
    const int m = f->SubobjNames().size();
    s.alloc(m);
    // Records below version 1 hold the value alone. On a hit, s then has the right size but is not
    // filled from the cache.
    const bool subobjStored = mCachedVersion >= 1;
    if (stored && subobjStored) {
        for (int i = 1; i <= m && stored; ++i) {
            double re = 0, im = 0;
            // One missing number makes the whole record count as absent, and the point is
            // evaluated again.
            stored = ReadCachedValue(re) && ReadCachedValue(im);
            if (stored) s[i] = std::complex<double>(re, im);
        }
        if (zrerr()) return false;
    }
    if (!stored) {
        SetPolishMode("0");
        if (zrerr()) return false;
        SetWorkNodeVariables(x, true);
        if (zrerr()) return false;
        v = RunObjective(s);
        computed = !zrerr();
        // A value that is not finite returns before it is written, so it does not enter the cache.
        if (computed && !std::isfinite(v)) {
            RefuseValueAt(x, v);
            return false;
        }
        WriteCachedValue(v);
        if (subobjStored)
            for (int i = 1; i <= s.size(); ++i) {
                WriteCachedValue(s[i].real());
                WriteCachedValue(s[i].imag());
            }
        EndCachedRecord();
    } else if (!std::isfinite(v)) {
        // A stored value has to pass the same test as a computed one.
        RefuseValueAt(x, v);
        return false;
    }
    return !zrerr();
}

// Sets the error for a value that is not finite, for example "complex, (2, 0.5), at x = 1, y = 3".
// The names come from named when it is given, as in TestObjective, and otherwise from the run's
// variables. A NaN is called complex only if the last result was finite with an imaginary part.
void OptimiserNode::RefuseValueAt(const Vector<double>& x, double v, const std::vector<std::string>* named)
{
    // The point as the variables name it: the user can evaluate the
    // objective there and see why.
    std::string point;
    const int n = named ? int(named->size()) : mRunParms.indepvarlist.size();
    // Bounded by both lengths, so a point shorter than the name list is printed as far as it goes.
    for (int i = 1; i <= n && i <= x.size(); ++i) {
        const char* name = named ? (*named)[size_t(i - 1)].c_str() : mRunParms.indepvarlist[i].name.Chars();
        char b[64];
        std::snprintf(b, sizeof b, "%s%s = %.10g", i > 1 ? ", " : "", name, x[i]);
        point += b;
    }
    char what[96];
    if (std::isnan(v) && std::isfinite(mLastObjective.real()) && std::isfinite(mLastObjective.imag()) &&
        mLastObjective.imag() != 0)
        std::snprintf(what, sizeof what, "complex, (%.10g, %.10g),", mLastObjective.real(), mLastObjective.imag());
    else
        std::snprintf(what, sizeof what, "%s", std::isnan(v) ? "not a number" : "infinite");
    zrerr().set("the objective is %s at %s: the run ends there; an objective must be a finite real number wherever "
                "the variables may go\n",
                what, point.c_str());
}

void OptimiserNode::SetPolishMode(const char* mode)
{
    if (!mWorkNode.alloced()) return;
    // The command runs with a clear record; an error already pending (the
    // reason a gradient stopped) is set aside and wins afterwards, so that the
    // work node is taken out of polish mode on the error paths too.
    Error pending;
    const bool hadError = zrerr() != 0;
    if (hadError) zrerr().transferto(pending);
    ZRCommandElt polish = mWorkNode.getChildElt("analderivs_setpolishmode", false);
    // A work node that does not publish the command is accepted, so an error from the lookup is
    // dropped.
    zrerr().reset();
    if (polish.alloced()) polish.ExecuteFn(mode);
    // With nothing set aside, an error from the command itself stays in zrerr for the caller.
    if (!hadError) return;
    Error own;
    if (zrerr()) zrerr().transferto(own);
    pending.transferto(zrerr());
    if (own) zrerr().set("%s", own.chars());
}

// Evaluates one point and records it. The record keeps the user's value, while the returned one is
// negated when maximising, so that a minimising caller sees 5 as -5. The 0 on failure has to be
// told from a value through zrerr.
double OptimiserNode::EvaluateObjective(const Vector<double>& x, int evalNumber)
{
    Vector<std::complex<double>> s;
    double v = 0;
    bool computed = false;
    if (!ValueAt(x, s, v, computed)) return 0;
    OptPointData p;
    p.evalNumber = evalNumber;
    p.objval = v;
    p.subobjvals = s;
    p.pars = x;
    AddPoint(p);
    return mRunParms.maximise ? -v : v;
}

// Differs from EvaluateObjective in recording no point: GradientFD adds it later together with its
// derivatives. fresh tells whether the value was computed and not read from the cache.
double OptimiserNode::EvaluateValueQN(const Vector<double>& x, Vector<std::complex<double>>& s, bool& fresh)
{
    fresh = false;
    double v = 0;
    if (!ValueAt(x, s, v, fresh)) return 0;
    return mRunParms.maximise ? -v : v;
}

// Gives the gradient at x, from the cache or by one extra evaluation per variable, and records the
// point. f must be the value EvaluateValueQN returned for the same x, sign included, and
// subobjvals the values that came with it.
void OptimiserNode::GradientFD(double f, const Vector<double>& x, Vector<double>& g, int evalNumber,
                               const Vector<std::complex<double>>& subobjvals)
{
    if (zrProjectBreatheHook) zrProjectBreatheHook();
    if (zrerr()) return;
    const int n = mRunVars;
    if (x.size() != n || g.size() != n) {
        CodeError("BFGSOpt_dobjfunc", "ostrakineFns", 131);
        return;
    }
    // Undoes the sign change of EvaluateValueQN, so that f can be compared with what RunObjective
    // returns and recorded as the user's value.
    if (mRunParms.maximise) f = -f;
    bool stored = true;
    // Reading stops at the first missing component, and then the whole gradient is computed again.
    for (int i = 1; i <= n && stored; ++i) stored = ReadCachedValue(g[i]);
    if (zrerr()) return;
    if (!stored) {
        // Forward differences with the absolute step, the views left alone.
        const double h = 0.0001;
        // Polish mode is on only for the shifted evaluations; each way out of this block sets it
        // back to 0.
        SetPolishMode("1");
        Vector<double> p(x);
        Vector<std::complex<double>> scratch;
        for (int i = 1; i <= n; ++i) {
            // One variable is shifted at a time and restored as soon as the work node has been
            // set. With f = 4 and a shifted value of 4.0003, the component is about 0.0003 /
            // 0.0001 = 3.
            p[i] = x[i] + h;
            SetWorkNodeVariables(p, false);
            p[i] = x[i];
            // The sub-objectives of the shifted point go into scratch, since the recorded point
            // needs those of x itself.
            const double w = RunObjective(scratch);
            if (!zrerr() && !std::isfinite(w)) {
                // Shifted again so that the message names the point that was evaluated and not x.
                p[i] = x[i] + h;
                RefuseValueAt(p, w);
                SetPolishMode("0");
                return;
            }
            g[i] = (w - f) / h;
        }
        SetPolishMode("0");
        // Stored before the sign change below, so the cache holds derivatives of the user's
        // objective.
        for (int i = 1; i <= n; ++i) WriteCachedValue(g[i]);
        EndCachedRecord();
    }
    if (zrerr()) return;
    OptPointData pt;
    pt.evalNumber = evalNumber;
    pt.objval = f;
    pt.subobjvals = subobjvals;
    pt.pars = x;
    pt.derivs = g;
    AddPoint(pt);
    // The caller minimises, so the gradient must carry the same sign as the value it was given.
    // The recorded point keeps the unchanged one.
    if (mRunParms.maximise)
        for (int i = 1; i <= n; ++i) g[i] = -g[i];
}

// Value callback of the quasi-Newton search. It leaves the sub-objective values in the context,
// from where BFGSOpt_dobjfunc passes them on, so the gradient at a point has to be asked for
// before the value at another point.
double EvaluateObjectiveQN(const Vector<double>& x, int, QNContext& context)
{
    context.fresh = false;
    if (!context.node) {
        if (!zrerr()) zrerr().set("CODEERROR");
        return 0;
    }
    return context.node->EvaluateValueQN(x, context.subobjvals, context.fresh);
}

void BFGSOpt_dobjfunc(double f, int n, const Vector<double>& x, Vector<double>& g, int evalNumber,
                      QNContext& context)
{
    // With no node or a mismatched size g is left untouched, and the caller learns of the failure
    // through zrerr.
    if (!context.node || n != x.size()) {
        if (zrProjectBreatheHook) zrProjectBreatheHook();
        if (!zrerr()) CodeError("BFGSOpt_dobjfunc", "ostrakineFns", 131);
        return;
    }
    context.node->GradientFD(f, x, g, evalNumber, context.subobjvals);
}
