// The optimiser's data objects: settings, independent variables, objective
// functions and the published view of a point, with their commands and the
// settings block.
#include <locale.h>

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "ostrakine/ostrakinenode.h"
#include "ostrakine/osrun.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrbounds.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"

zrClassInfo IndepVar::cinfo_IndepVar("IndepVar", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo ObjFuncElt::cinfo_ObjFuncElt("ObjFuncElt", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo ObjFunc::cinfo_ObjFunc("ObjFunc", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo OptimiserParms::cinfo_OptimiserParms("OptimiserParms", &ZRObject::cinfo_ZRObject, nullptr, nullptr);
zrClassInfo OptPointDataPV::cinfo_OptPointDataPV("OptPointDataPV", &ZRObject::cinfo_ZRObject, nullptr, nullptr);

namespace {

// The one signature used for both directions: WriteBlock starts its block with it, and
// ReadSettings uses its type to tell objective blocks from other nested blocks. A changed type
// text would send the blocks of existing settings to the unknown ones.
const TBlockSig kObjFuncSig{"SVOptimiserObjFuncData", 1, 0};

// Numbers of the settings block are written and read in the C locale,
// whatever locale the toolkit has set.
class CLocaleScope {
public:
    // The C locale object is created once, at the first use, and kept for the life of the program.
    // uselocale switches the calling thread only and returns what was in force before. If
    // newlocale fails, old_ is zero and the destructor leaves the locale alone. Without the
    // switch, a locale with a decimal comma would make sscanf stop at the point: "0.5" would come
    // back as 0 and still count as a number read.
    CLocaleScope()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        old_ = c ? uselocale(c) : (locale_t)0;
    }
    // Scopes may nest: ReadSettings and WriteSettings hold one, and WriteBlock opens a second
    // inside it. Each puts back what it found, so the inner one returns to the C locale and only
    // the outer one to the toolkit's.
    ~CLocaleScope()
    {
        if (old_) uselocale(old_);
    }
    // A copy would restore the old locale a second time, possibly after another scope had begun.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t old_;
};

// Cuts blanks, tabs and line ends at both ends and keeps those inside. A text of nothing but such
// characters gives an empty string; the early return is needed because the position found is then
// npos.
std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// A null object gives an empty element, so getuserobjfunc can set its error and still return
// through here.
ZRCommandElt RefElt(ZRObject* o) { return o ? ZRCommandEltRef(*o) : ZRCommandElt(); }

// The element gets its own heap copy of the text, so it does not depend on how long s lives.
ZRCommandElt StringElt(const ZRString& s)
{
    ZRCommandElt e;
    e.Init(new ZRString(s), ZRCMD_STRING, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// A Vector<T> published as a list within its bounds 1..n.
template <class T>
struct PublishContainerVector : public PublishContainer {
    explicit PublishContainerVector(Vector<T>& v) : vec(&v) {}
    int getNdims() const override { return 1; }
    // Fills the table with pointers to the vector's own elements, not with copies, so they hold
    // only as long as the vector is not resized. With dims 1 the whole vector becomes one row,
    // columns 1..n; with dims 0 the table is the single element i.
    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int) override
    {
        type = zrPublishTypeCode<T>::value;
        const int n = vec->size();
        if (dims == 1) {
            // An empty vector has no row 1..0 to allocate, so the table is released instead.
            if (n == 0) {
                table.unalloc();
                return;
            }
            table.alloc(1, 1, 1, n);
            for (int k = 1; k <= n; ++k) table[1][k] = &(*vec)[k];
        } else if (dims == 0) {
            // An index outside 1..n leaves the table as it was. For a vector of 3 elements, 0 and
            // 4 stop here.
            if (!CheckRange(1, n, i)) return;
            table.alloc(1, 1, 1, 1);
            table[1][1] = &(*vec)[i];
        }
    }
    Vector<T>* vec;
};

template <class T>
void PublishList(ZRObject* self, const char* name, List<T>& list, const char* description)
{
    PublishContainerList<T> c(list);
    self->PublishObj(name, c, description, false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

// Copies a list of objects element by element, reusing the elements there
// are, appending missing ones and deleting surplus ones.
template <class T>
void AssignList(List<T>& to, const List<T>& from)
{
    while (to.size() > from.size()) to.erase(to.size());
    // The surplus is gone by now, so each index up to to.size() has a counterpart in from. Going
    // from 2 elements to 3, the first two are assigned in place and the third is appended.
    for (int i = 1; i <= from.size(); ++i) {
        if (i <= to.size())
            to[i] = from[i];
        else
            to.append(from[i]);
    }
}

// Commas without blanks between the entries: a, b and c give "a,b,c", and an empty list gives an
// empty text. CallText and ObjFuncText put the brackets around it.
ZRString Joined(const List<ZRString>& list)
{
    ZRString s;
    for (int i = 1; i <= list.size(); ++i) {
        if (i > 1) s += ",";
        s += list[i];
    }
    return s;
}

// Splits a call text into name and argument list; false with the error set
// when the brackets do not balance.
bool SplitCall(const ZRString& text, ZRString& name, List<ZRString>& args)
{
    // Notes whether an error was already pending, since the record alone cannot tell an old error
    // from one set by ParseFunc. Only a new one counts as a failure of this call.
    const int before = zrerr();
    // Parsing goes into locals first, so a text that fails leaves the caller's name and arguments
    // as they were. SetObjFunc relies on this to keep the previous objective.
    ZRString n;
    List<ZRString> a;
    ParseFunc(n, a, text);
    if (zrerr() && !before) return false;
    name = n;
    args = a;
    return true;
}

// The value of a "key : value" line: false when the line has no colon.
bool SplitKeyLine(const std::string& line, std::string& key, std::string& value)
{
    // Only the first colon separates, so a value may contain more of them: "OBJECTIVE : a:b" gives
    // the key OBJECTIVE and the value "a:b". Without a colon, key and value stay untouched.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = Trim(line.substr(0, colon));
    value = Trim(line.substr(colon + 1));
    return true;
}

// Cuts at the first double slash and knows nothing of quotes. ReadBlock therefore goes back to the
// uncut line for a quoted command.
std::string CutComment(const std::string& line)
{
    const size_t c = line.find("//");
    return c == std::string::npos ? line : line.substr(0, c);
}

// The pending error's message as a warning line of its own; the error is
// cleared.
void WarnPendingError()
{
    if (!zrerr()) return;
    // The message is copied before the record is reset, and a line end is added only when it has
    // none.
    const std::string m = zrerr().chars();
    wlprintf("%s%s", m.c_str(), m.empty() || m.back() != '\n' ? "\n" : "");
    zrerr().reset();
}

// Prints only and does not touch the error record; the readers remember the failure in their own
// ok flag. The value goes in as an argument of the format, so a percent sign in it is printed as
// it stands.
void ParseError(const std::string& value) { wlprintf("parse error in line \"%s\"\n", value.c_str()); }

}  // namespace

// The first rule broken sets the error and ends the check. Blanks matter because the settings line
// is read back word by word: a variable called "core width" would give the name "core" and then
// "width" where the lower bound is expected. Names of output variables go through the same check,
// but their callers let an empty one pass first.
bool osCheckVariableName(const ZRString& name)
{
    if (name.Empty()) {
        zrerr().set("name is blank\n");
        return false;
    }
    if (std::strpbrk(name.Chars(), "[]()")) {
        zrerr().set("variable cannot contain square or round brackets!\n");
        return false;
    }
    // The cast is needed because isspace is undefined for a negative char, which letters outside
    // ASCII can be.
    for (const char* p = name.Chars(); *p; ++p)
        if (std::isspace(static_cast<unsigned char>(*p))) {
            zrerr().set("variable name cannot contain blanks!\n");
            return false;
        }
    return true;
}

// A line end inside a command or expression would split its keyword line in two, and the reader
// would take the second half for a line of its own. An empty text passes.
bool osCheckOneLine(const ZRString& text)
{
    if (std::strpbrk(text.Chars(), "\r\n")) {
        zrerr().set("text cannot contain line ends\n");
        return false;
    }
    return true;
}

// ============================================================ IndepVar

IndepVar& IndepVar::operator=(const IndepVar& o)
{
    name = o.name;
    minval = o.minval;
    maxval = o.maxval;
    initval = o.initval;
    return *this;
}

// SetParam recognises a published member by its address, so the members published here are the
// ones it has to tell apart.
void IndepVar::OnPublish()
{
    PublishVar("name", name, "name", false);
    PublishVar("minval", minval, "lower bound", false);
    PublishVar("maxval", maxval, "upper bound", false);
    PublishVar("initval", initval, "initial value (used in local optimisers", false);
    ZRObject::OnPublish();
}

// The lower bound is checked first, and the second check uses it as its limit, so it runs only
// when minval is finite. Equal bounds pass. With minval 1 and maxval 0.5 the first check passes
// and the second fails, because 0.5 lies outside 1 to DBL_MAX. The initial value is not looked at.
bool IndepVar::CheckRange() const
{
    const std::string lo = std::string("minval of ") + name.Chars(), hi = std::string("maxval of ") + name.Chars();
    return zrCheckRange(lo.c_str(), minval, -DBL_MAX, DBL_MAX) && zrCheckRange(hi.c_str(), maxval, minval, DBL_MAX);
}

void IndepVar::SetParam(ZRCommandElt& elt, const char* value, const char* n)
{
    // Each bound alone must be finite; their order is checked when both
    // are given (addindepvar) and when a run starts, so that a range may
    // be moved one bound at a time.
    const std::string lo = std::string("minval of ") + name.Chars(), hi = std::string("maxval of ") + name.Chars();
    const zrBound bounds[] = {zrBoundOf(minval, lo.c_str(), -DBL_MAX, DBL_MAX),
                              zrBoundOf(maxval, hi.c_str(), -DBL_MAX, DBL_MAX)};
    // A true result ends the call here; any other member goes on to the tests below. The strings
    // lo and hi are named locals so that their texts stay valid until this call has used them.
    if (zrStoreBounded(elt, value, n, bounds, 2)) return;
    if (elt.getScalarPtr() != static_cast<void*>(&name)) {
        ZRObject::SetParam(elt, value, n);
        return;
    }
    // The text must be stored before it can be checked, so the old name is kept and put back if
    // the check fails. The error stays set for the command to report.
    const ZRString old = name;
    if (zrStoreParam(elt, value, n) && !osCheckVariableName(name)) name = old;
}

// ============================================================ ObjFuncElt

ObjFuncElt::ObjFuncElt(const ObjFuncElt& o)
    : ZRObject(),
      command(o.command),
      outvar(o.outvar),
      valueslot(o.valueslot),
      expr(o.expr),
      indexlo(o.indexlo),
      indexhi(o.indexhi),
      indexexprs(o.indexexprs),
      cmdtemplate(o.cmdtemplate),
      exprerror(o.exprerror)
{}

// Copies the row's prepared state along with its texts. valueslot is copied as a bare pointer:
// both rows then refer to the same value, which neither of them owns. A new member must be added
// here and in the copy constructor.
ObjFuncElt& ObjFuncElt::operator=(const ObjFuncElt& o)
{
    command = o.command;
    outvar = o.outvar;
    valueslot = o.valueslot;
    expr = o.expr;
    indexlo = o.indexlo;
    indexhi = o.indexhi;
    indexexprs = o.indexexprs;
    cmdtemplate = o.cmdtemplate;
    exprerror = o.exprerror;
    return *this;
}

void ObjFuncElt::OnPublish()
{
    PublishVar("outvar", outvar,
               "name of output variable (used in the objective function - can be empty in command returns nothing)",
               false);
    PublishVar("command", command, "command used to evaluate objVar", false);
    ZRObject::OnPublish();
}

// Finds out by address which member is being set. Both texts are stored first and put back if
// their check refuses them, so a failed command leaves the row as it was.
void ObjFuncElt::SetParam(ZRCommandElt& elt, const char* value, const char* n)
{
    if (elt.getScalarPtr() == static_cast<void*>(&command)) {
        const ZRString old = command;
        if (zrStoreParam(elt, value, n) && !osCheckOneLine(command)) command = old;
        return;
    }
    if (elt.getScalarPtr() != static_cast<void*>(&outvar)) {
        ZRObject::SetParam(elt, value, n);
        return;
    }
    const ZRString old = outvar;
    // The test for an empty text comes before the name check, which would refuse it: a row whose
    // command returns nothing has no output variable.
    if (zrStoreParam(elt, value, n) && !outvar.Empty() && !osCheckVariableName(outvar)) outvar = old;
}

// ============================================================ ObjFunc

ObjFunc::ObjFunc(const ObjFunc& o)
    : ZRObject(),
      objfnname(o.objfnname),
      argnames(o.argnames),
      objexpr(o.objexpr),
      modepower(o.modepower),
      instructionlist(o.instructionlist),
      subobjnames(o.subobjnames),
      subobjnamesdirty(o.subobjnamesdirty)
{}

ObjFunc& ObjFunc::operator=(const ObjFunc& o)
{
    objfnname = o.objfnname;
    argnames = o.argnames;
    objexpr = o.objexpr;
    modepower = o.modepower;
    // Rows that both lists have are assigned in place; only the difference in length is appended
    // or deleted.
    AssignList(instructionlist, o.instructionlist);
    // The names and their flag travel together. Without the flag, a list that was out of date in
    // the source would pass for current in the copy.
    subobjnames = o.subobjnames;
    subobjnamesdirty = o.subobjnamesdirty;
    return *this;
}

// Used by the addinstruction command and by ReadBlock, so rows from both meet the same rules. Both
// checks come before the append, so a refused row changes nothing. The new row holds only its two
// texts; its prepared state is still at its defaults.
bool ObjFunc::AddInstruction(const ZRString& command, const ZRString& outvar)
{
    if (!osCheckOneLine(command)) return false;
    if (!outvar.Empty() && !osCheckVariableName(outvar)) return false;
    ObjFuncElt e;
    e.command = command;
    e.outvar = outvar;
    instructionlist.append(e);
    // Each change of the row list made here has to set this flag, or the sub-objective names would
    // still describe the old rows.
    subobjnamesdirty = true;
    return true;
}

// Rows count from 1, and later rows move up: removing 2 of 3 makes the former third row the
// second. With an error already pending nothing is removed, so that error is not overwritten.
void ObjFunc::RemoveInstruction(int idx)
{
    if (zrerr()) return;
    if (idx < 1 || idx > instructionlist.size()) {
        zrerr().set("idx out of range\n");
        return;
    }
    instructionlist.erase(idx);
    subobjnamesdirty = true;
}

// Empties the rows only; the name, the parameters and the objective expression stay.
void ObjFunc::ClearInstructions()
{
    instructionlist.unalloc();
    subobjnamesdirty = true;
}

// With the name f and the parameters a and b this gives "f(a,b)"; without parameters there are no
// brackets. WriteBlock uses the text as the name of the block, and ReadBlock splits it again with
// SplitCall.
ZRString ObjFunc::CallText() const
{
    if (argnames.size() == 0) return objfnname;
    return objfnname + "(" + Joined(argnames) + ")";
}

void ObjFunc::OnPublish()
{
    PublishVar("objfnname", objfnname, "name of objective function", false);
    PublishList(this, "instructionlist", instructionlist, "list of instructions defining output variables");
    // Gives the expression's text for reading only. It is changed through setobjfunc, which
    // refuses a text with line ends.
    zrPublishCommand(
        this, "objfunc", "expression in terms of parameters",
        [](ObjFunc* f, ZRCommandArgList&) -> ZRCommandElt { return StringElt(f->objexpr.getExpression()); });
    zrPublishCommand(this, "addinstruction",
                     "(command,outvar): add an command. command is a command func/var. outvar can be empty if the "
                     "command returns nothing",
                     [](ObjFunc* f, ZRCommandArgList& a) -> ZRCommandElt {
                         // Taking an argument out of the list can set the error record, so each
                         // command here fetches all its arguments first and acts only when no
                         // error is pending.
                         const ZRString command = a[1];
                         ZRString outvar;
                         if (a.nargs() >= 2) outvar = static_cast<const ZRString&>(a[2]);
                         if (!zrerr()) f->AddInstruction(command, outvar);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "removeinstruction", "(idx): remove entry idx in the command list",
                     [](ObjFunc* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const int idx = a[1];
                         if (!zrerr()) f->RemoveInstruction(idx);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "setobjfunc", "(expression): set objective function in terms of output variables",
                     [](ObjFunc* f, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString text = a[1];
                         if (!zrerr() && osCheckOneLine(text)) f->objexpr.setExpression(text);
                         return ZRCommandElt();
                     });
    ZRObject::OnPublish();
}

// Writes the command between double quotes without escaping the quotes inside it: the command
// f("x") with the output variable p becomes "f("x")" p. The reader copes by searching for the last
// quote of the line. A row without an output variable ends after the closing quote.
void ObjFunc::WriteBlock(TextBlock& block) const
{
    const CLocaleScope c;
    block.StartWrite(kObjFuncSig, CallText().Chars(), nullptr);
    for (int i = 1; i <= instructionlist.size(); ++i)
        block.writeline("CALC_COMMAND : \"%s\" %s", instructionlist[i].command.Chars(),
                        instructionlist[i].outvar.Chars());
    block.writeline("OBJECTIVE : %s", objexpr.getExpression().Chars());
    block.EndWrite();
}

// Replaces the name and the rows with those of the block. A bad line is reported and skipped, and
// reading goes on, so false means that something was refused while the rest has been taken over.
// Lines without a colon or with an unknown keyword are passed over in silence.
bool ObjFunc::ReadBlock(TextBlock& block)
{
    bool ok = true;
    if (!SplitCall(block.getName(), objfnname, argnames)) {
        wlprintf("parse error while reading objfunc name\"%s\"\n", block.getName());
        WarnPendingError();
        ok = false;
    }
    ClearInstructions();
    // Two stops against a damaged block: the guard limits the number of rounds, and a read that
    // does not move the position ends the loop.
    for (int guard = 0; !block.EOB() && guard < 10000000; ++guard) {
        const unsigned pos = block.getPosn();
        const char* l = block.gets();
        if (!l || block.getPosn() == pos) break;
        const std::string raw(l);
        std::string key, value;
        // The keyword comes from the line without its comment, so a line that is commented out as
        // a whole has no colon left and is skipped.
        if (!SplitKeyLine(CutComment(raw), key, value)) continue;
        if (key == "CALC_COMMAND") {
            // The command is quoted and may itself hold double quotes and
            // "//": it reaches up to the last double quote of the line, and
            // only what follows that quote can be a comment.
            std::string v;
            // Splits the uncut line again. The colon found is the same one, as it lies before any
            // double slash, but the value now holds the whole quoted command.
            SplitKeyLine(raw, key, v);
            // For the value "f(1)" p the last quote is at position 5, so the command is the 4
            // characters from position 1, f(1), and the rest is p. A position of 0 means that the
            // opening quote is the only one, and 1 means an empty command; both are refused.
            const size_t close = v.rfind('"');
            if (v.empty() || v[0] != '"' || close == 0 || close == 1) {
                ParseError(v);
                ok = false;
                continue;
            }
            const std::string command = v.substr(1, close - 1);
            const std::string rest = Trim(CutComment(v.substr(close + 1)));
            // Only the first word after the closing quote is the output variable. With nothing
            // there the name is empty, which AddInstruction accepts.
            const std::string outvar = rest.substr(0, rest.find_first_of(" \t"));
            if (!AddInstruction(command.c_str(), outvar.c_str())) {
                ParseError(v);
                WarnPendingError();
                ok = false;
            }
        } else if (key == "OBJECTIVE") {
            if (value.empty()) {
                ParseError(value);
                // Cleared explicitly, so that the expression of an earlier OBJECTIVE line does not
                // remain. When there are several such lines, the last one counts.
                objexpr.setExpression("");
                ok = false;
            } else {
                objexpr.setExpression(value.c_str());
            }
        }
    }
    return ok;
}

// ============================================================ OptimiserParms

OptimiserParms::OptimiserParms(const OptimiserParms& o) : ZRObject() { *this = o; }

// Copies the settings without asking osRefuseParmsChange, unlike the commands below; whoever
// assigns has to know that the target may change. The copy constructor comes through here too, so
// a new member needs adding only once.
OptimiserParms& OptimiserParms::operator=(const OptimiserParms& o)
{
    if (this == &o) return *this;
    sourcenode = o.sourcenode;
    optmethod = o.optmethod;
    maximise = o.maximise;
    precision = o.precision;
    maxfnevals = o.maxfnevals;
    analyticderivs = o.analyticderivs;
    minboxsize = o.minboxsize;
    AssignList(indepvarlist, o.indepvarlist);
    AssignList(userobjfunclist, o.userobjfunclist);
    objfuncname = o.objfuncname;
    objfuncargs = o.objfuncargs;
    return *this;
}

void OptimiserParms::OnPublish()
{
    PublishVar("sourcenode", sourcenode, "project source node name", false);
    PublishVar("optmethod", optmethod,
               "optimisation method: 0=Null,1=Local Quasi Newton,2=Global,3=Local Powell,4=Local Simplex", false);
    PublishVar("precision", precision, "precision required in optimal solution", false);
    PublishVar("maxfnevals", maxfnevals, "max. number of function evaluations", false);
    PublishVar("maximise", maximise, "1/0: maximise/minimise objective function", false);
    PublishVar("analyticderivs", analyticderivs, "1/0: use/not use analytic derivatives", false);
    PublishVar("minboxsize", minboxsize, "mnimum box size in global optimiser", false);
    PublishList(this, "userobjfunclist", userobjfunclist, "list of user defined objective functions");
    PublishList(this, "indepvarlist", indepvarlist, "list of independent variables");
    zrPublishCommand(this, "setobjfunc", "(objfuncstring): set the objective function string of form\"name(args)\"",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString text = a[1];
                         if (!zrerr()) p->SetObjFunc(text);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "addindepvar", "(name,minval,maxval,initval): add an independent variable",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         const double lo = a[2], hi = a[3], init = a[4];
                         if (!zrerr()) p->AddIndepVar(name, lo, hi, init);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "removeindepvar", "(idx): remove entry idx in independent variable list",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const int idx = a[1];
                         if (!zrerr()) p->RemoveIndepVar(idx);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "createuserobjfunc",
                     "(name): create an new user objective function and append to userobjfunclist",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (!zrerr()) p->CreateUserObjFunc(name);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "removeuserobjfunc", "(name): remove entry idx in userobjfunclist",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (!zrerr()) p->RemoveUserObjFunc(name);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "getuserobjfunc",
                     "(name): return a reference to user objective function (e.g. use \"Ref& a = "
                     "getuserobjfunc(\"myFN\")\")",
                     [](OptimiserParms* p, ZRCommandArgList& a) -> ZRCommandElt {
                         const ZRString name = a[1];
                         if (zrerr()) return ZRCommandElt();
                         // Looks the function up by its bare name, without parameters. The result
                         // refers to the element in this list, not to a copy, so commands on the
                         // reference change these settings.
                         ObjFunc* f = p->FindUserObjFunc(name);
                         if (!f) zrerr().set("user objective function with this name not found\n");
                         return RefElt(f);
                     });
    ZRObject::OnPublish();
}

// Asks osRefuseParmsChange before anything is stored, so a refused change leaves all values as
// they were. Then maxfnevals is held between 0 and osMaxFnEvals, optmethod gets its own check, and
// everything else goes to the base class.
void OptimiserParms::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    if (osRefuseParmsChange(this)) return;
    const zrBound bounds[] = {zrBoundOf(maxfnevals, "maxfnevals", 0, osMaxFnEvals)};
    if (zrStoreBounded(elt, value, name, bounds, 1)) return;
    if (elt.getScalarPtr() != static_cast<void*>(&optmethod)) {
        ZRObject::SetParam(elt, value, name);
        return;
    }
    const int32_t old = optmethod;
    if (!zrStoreParam(elt, value, name)) return;
    // A method number of 5 is stored, found out of range and replaced by the old one, with the
    // error set. ReadSettings treats such a number differently: it falls back to 0.
    if (optmethod < 0 || optmethod >= NumMethods) {
        optmethod = old;
        zrerr().set("optmethod must be between 0 and 4\n");
    }
}

// Only splits the text; whether an objective of that name exists is not checked here. If the
// brackets do not balance, the previous name and arguments stay.
void OptimiserParms::SetObjFunc(const ZRString& text)
{
    if (osRefuseParmsChange(this)) return;
    SplitCall(text, objfuncname, objfuncargs);
}

// Serves the addindepvar command and the INDEPENDENTVAR lines of the settings. It refuses to work
// while an error is pending. The variable is built first so that its own CheckRange can judge it,
// and it joins the list only after passing. The initial value need not lie between the bounds, and
// a name already in the list is not refused.
bool OptimiserParms::AddIndepVar(const ZRString& name, double minval, double maxval, double initval)
{
    if (osRefuseParmsChange(this)) return false;
    if (zrerr() || !osCheckVariableName(name)) return false;
    const IndepVar v(name, minval, maxval, initval);
    if (!v.CheckRange()) return false;
    indepvarlist.append(v);
    return true;
}

void OptimiserParms::RemoveIndepVar(int idx)
{
    if (osRefuseParmsChange(this)) return;
    if (idx < 1 || idx > indepvarlist.size()) {
        zrerr().set("idx out of range\n");
        return;
    }
    indepvarlist.erase(idx);
}

ObjFunc* OptimiserParms::CreateUserObjFunc(const ZRString& text)
{
    if (osRefuseParmsChange(this)) return nullptr;
    if (text.Empty()) {
        zrerr().set("name is blank\n");
        return nullptr;
    }
    if (FindUserObjFunc(text)) {
        zrerr().set("name already in use\n");
        return nullptr;
    }
    // Parsed into a local object, so a text that cannot be split adds nothing to the list.
    ObjFunc f;
    if (!SplitCall(text, f.objfnname, f.argnames)) return nullptr;
    userobjfunclist.append(f);
    // The pointer is to the element in the list, not to the local f, which ends with this call.
    // The list counts from 1, so its size is the index of the last element.
    return &userobjfunclist[userobjfunclist.size()];
}

// Removes the first function with exactly this name. An unknown name changes nothing and sets no
// error.
void OptimiserParms::RemoveUserObjFunc(const ZRString& name)
{
    if (osRefuseParmsChange(this)) return;
    for (int i = 1; i <= userobjfunclist.size(); ++i)
        if (userobjfunclist[i].objfnname == name) {
            userobjfunclist.erase(i);
            return;
        }
}

// Compares the bare name exactly, case and blanks included; the first match wins. Null means not
// found and sets no error, so the callers decide whether that is one.
ObjFunc* OptimiserParms::FindUserObjFunc(const ZRString& name)
{
    for (int i = 1; i <= userobjfunclist.size(); ++i)
        if (userobjfunclist[i].objfnname == name) return &userobjfunclist[i];
    return nullptr;
}

// The counterpart of SetObjFunc: the name "Mode Power" with the arguments 1 and 0 gives "Mode
// Power(1,0)", which SplitCall takes apart again on reading.
ZRString OptimiserParms::ObjFuncText() const
{
    if (objfuncname.Empty()) return ZRString("");
    if (objfuncargs.size() == 0) return objfuncname;
    return objfuncname + "(" + Joined(objfuncargs) + ")";
}

// Writes into a block that the caller has opened. The reader goes by keyword, so the order of the
// single values is free, but the order of the INDEPENDENTVAR lines is the order of the variable
// list. The locale scope covers all numbers written here.
bool OptimiserParms::WriteSettings(TextBlock& block) const
{
    const CLocaleScope c;
    block.writeline("PRJITEMNAME : \"%s\"", sourcenode.Chars());
    block.writeline("PRECISION : %s", zrWriteNumber(precision).Chars());
    block.writeline("MAXFUNCEVALS : %d", int(maxfnevals));
    block.writeline("MAXIMISE : %d", int(maximise));
    block.writeline("OPTMETHOD : %d", int(optmethod));
    block.writeline("OBJFUNCTYPE : %s", ObjFuncText().Chars());
    block.writeline("ANALYTICMETHOD : %d", int(analyticderivs));
    // All digits: a box size of a few 1e-7 must not come back as zero.
    block.writeline("BOXSIZE : %s", zrWriteNumber(minboxsize).Chars());
    for (int i = 1; i <= indepvarlist.size(); ++i) {
        const IndepVar& v = indepvarlist[i];
        block.writeline("INDEPENDENTVAR : %s %s %s %s", v.name.Chars(), zrWriteNumber(v.minval).Chars(), zrWriteNumber(v.maxval).Chars(), zrWriteNumber(v.initval).Chars());
    }
    for (int i = 1; i <= userobjfunclist.size(); ++i) {
        // Each objective is written as a complete block of its own and then appended, so it ends
        // up nested in the settings after the keyword lines.
        TextBlock b;
        userobjfunclist[i].WriteBlock(b);
        block.Append(b);
    }
    return true;
}

namespace {

// Objective names of blocks older than 1.2.
std::string ConvertOldObjFuncName(const std::string& value)
{
    // A user objective was written with its name in quotes: a value like user("myFN") becomes
    // myFN. Without a pair of quotes the result is empty.
    if (value.find("user") != std::string::npos) {
        const size_t q1 = value.find('"');
        const size_t q2 = q1 == std::string::npos ? q1 : value.find('"', q1 + 1);
        if (q2 == std::string::npos) return std::string();
        return value.substr(q1 + 1, q2 - q1 - 1);
    }
    static const char* const kOld[][2] = {{"totpower", "Total Power"},
                                          {"fwdpower", "Tot. Forward Power"},
                                          {"bwdpower", "Tot. Backward Power"},
                                          {"modepower", "Mode Power"}};
    // Only the first old word found is replaced, at each place where it occurs; the rest of the
    // text, such as the arguments, stays. So "modepower(1)" becomes "Mode Power(1)". A value
    // without any of the old words is returned unchanged.
    for (const auto& o : kOld) {
        if (value.find(o[0]) == std::string::npos) continue;
        std::string s = value;
        const size_t n = std::strlen(o[0]);
        // Goes on searching behind the inserted text, so the replacement itself is never scanned
        // again.
        for (size_t p = s.find(o[0]); p != std::string::npos; p = s.find(o[0], p + std::strlen(o[1])))
            s.replace(p, n, o[1]);
        return s;
    }
    return value;
}

}  // namespace

// Empties both lists and fills them from the block, while a single value whose line is missing or
// unreadable keeps what it had before. Most bad lines are reported and skipped, so false can come
// with settings that are partly read. Nested blocks of other types are handed to the caller in
// others.
bool OptimiserParms::ReadSettings(TextBlock& block, FBuff& others)
{
    const CLocaleScope c;
    indepvarlist.unalloc();
    userobjfunclist.unalloc();
    // True for versions below 1.2: 1.1 counts as old, 1.2 and 2.0 do not. It affects only the
    // objective name in OBJFUNCTYPE.
    const bool old = block.getMajorVer() < 1 || (block.getMajorVer() == 1 && block.getMinorVer() < 2);
    // Remembers an error from before the call, so that it is not mistaken below for one left by an
    // unfinished nested block.
    const bool pending = zrerr() != 0;
    bool ok = true;
    for (int guard = 0; !block.EOB() && guard < 10000000; ++guard) {
        const unsigned pos = block.getPosn();
        {
            TextBlock nested;
            // Each round first tries to read a nested block at the present position; only when
            // there is none is the same place read as a keyword line.
            if (nested.LoadBlock(block)) {
                if (nested.IsType(kObjFuncSig.type)) {
                    if (!nested.StartRead(kObjFuncSig, true)) {
                        ok = false;
                        WarnPendingError();
                        continue;
                    }
                    ObjFunc f;
                    if (!f.ReadBlock(nested)) WarnPendingError();
                    nested.EndRead();
                    userobjfunclist.append(f);
                } else {
                    others.Append(nested);
                }
                continue;
            }
            // An unfinished nested block leaves its error: the rest of the
            // body is no block of ours.
            if (!pending && zrerr()) return false;
        }
        // Goes back to the start of the round, as the attempt to load a block may have moved the
        // position. Without this, keyword lines could be lost.
        block.setPosn(pos);
        const char* l = block.gets();
        if (!l || block.getPosn() == pos) break;
        std::string key, value;
        if (!SplitKeyLine(CutComment(l), key, value)) continue;
        if (key == "PRJITEMNAME") {
            char buf[4096];
            // The field width of 4095 leaves room for the closing zero in buf. The value must
            // begin with a double quote, and the name runs up to the next one, so it may contain
            // blanks.
            if (value.size() < sizeof buf && std::sscanf(value.c_str(), " \"%4095[^\"]\" ", buf) == 1)
                sourcenode = Trim(buf).c_str();
        } else if (key == "PRECISION") {
            if (std::sscanf(value.c_str(), "%lf", &precision) != 1) {
                ParseError(value);
                ok = false;
            }
        } else if (key == "MAXFUNCEVALS" || key == "MAXIMISE" || key == "ANALYTICMETHOD") {
            // Three whole-number keywords share one branch, and target picks the member. The
            // number is read into v first, so a bad line leaves the member as it was: 10000001 for
            // MAXFUNCEVALS is one above the limit and is refused.
            int32_t& target = key == "MAXFUNCEVALS" ? maxfnevals : key == "MAXIMISE" ? maximise : analyticderivs;
            int v = 0;
            // Whole and in range, never wrapped: the count bounded as the command bounds it.
            const bool evals = key == "MAXFUNCEVALS";
            if (!zrReadIntLine(value.c_str(), key.c_str(), evals ? 0 : -2147483647, evals ? osMaxFnEvals : 2147483647,
                               v)) {
                ParseError(value);
                ok = false;
            } else {
                target = v;
            }
        } else if (key == "INDEPENDENTVAR") {
            char name[4096];
            double lo = 0, hi = 0, init = 0;
            // All four fields must be there: "width 1 2 1.5" gives the bounds 1 and 2 and the
            // initial value 1.5, while "width 1 2" yields only three and is refused. The length
            // test comes first so that a long name is never cut short without notice.
            if (value.size() >= sizeof name ||
                std::sscanf(value.c_str(), "%4095s %lf %lf %lf", name, &lo, &hi, &init) != 4) {
                ParseError(value);
                ok = false;
            } else if (!AddIndepVar(name, lo, hi, init)) {
                ParseError(value);
                WarnPendingError();
                ok = false;
            }
        } else if (key == "OBJFUNCTYPE") {
            const std::string text = old ? ConvertOldObjFuncName(value) : value;
            if (!SplitCall(text.c_str(), objfuncname, objfuncargs)) {
                ParseError(value);
                WarnPendingError();
                ok = false;
            }
        } else if (key == "OPTMETHOD") {
            int v = 0;
            // Any whole number is accepted here, and one that is no method number then becomes 0,
            // the null method, without counting as a failure. Only a text that is no whole number
            // is reported, and optmethod then keeps its value.
            if (!zrReadIntLine(value.c_str(), key.c_str(), -2147483647, 2147483647, v)) {
                ParseError(value);
                ok = false;
            } else {
                optmethod = v >= 0 && v < NumMethods ? v : 0;
            }
        } else if (key == "BOXSIZE") {
            if (std::sscanf(value.c_str(), "%lf", &minboxsize) != 1) {
                ParseError(value);
                ok = false;
            }
        }
    }
    return ok;
}

// ============================================================ OptPointDataPV

void OptPointDataPV::OnPublish()
{
    PublishVar("objval", point.objval, "objective function", false);
    {
        PublishContainerVector<std::complex<double>> c(point.subobjvals);
        PublishObj("subobjvals", c, "sub objective vals", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerVector<double> c(point.pars);
        PublishObj("pars", c, "parameters", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    {
        PublishContainerVector<double> c(point.derivs);
        PublishObj("derivs", c, "derivatives", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
    ZRObject::OnPublish();
}
