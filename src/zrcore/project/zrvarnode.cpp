#include "zrcore/project/zrvarnode.h"

#include <complex>
#include <string>
#include <strings.h>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrnumbertext.h"
#include "zrcore/object/zrpublish.h"

// Allocated at load, in this order.
int ZREVT_VARIABLE_ADDED = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_WILL_REMOVE = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_REMOVED = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_NAME_CHANGED = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_RAISED = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_LOWERED = zrEventIDServer::GetEventID();
int ZREVT_VARIABLE_SET = zrEventIDServer::GetEventID();

namespace {

ZRObject* MakeVariablesNode() { return new zrVariablesNode; }

template <class T>
ZRCommandElt ValueElt(const T& v, int type)
{
    ZRCommandElt e;
    e.Init(new T(v), type, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// A variable line whose first word is "begin" or "end" would open or close
// a block: such names cannot be written, so they are refused.
bool IsBlockWord(const ZRString& name)
{
    return strcasecmp(name.Chars(), "begin") == 0 || strcasecmp(name.Chars(), "end") == 0;
}

const char* RefusalWord(zrNamedVariable& v, const ZRString& name)
{
    return !name.Empty() && v.IsNameValid(name) && !IsBlockWord(name) ? "Duplicate" : "Invalid";
}

// SetName, refusing the block words and the empty name as invalid names.
bool SetVariableName(zrNamedVariable& v, const ZRString& name)
{
    return !name.Empty() && !IsBlockWord(name) && v.SetName(name);
}

// A name as a message shows it: quoted when it is empty or holds a blank,
// so that "v " and "" are told from "v" and from nothing.
std::string Shown(const ZRString& name)
{
    const std::string n(name.Chars(), name.Length());
    if (!n.empty() && n.find_first_of(" \t\r\n") == std::string::npos) return zrShownText(n.c_str()).Chars();
    return std::string("\"") + zrShownText(n.c_str()).Chars() + "\"";
}

// Whether the variable's value now follows the number rule: its own
// definition and every variable it refers to defined, computable, finite.
// reason receives the rule's words when not.
bool ValueHolds(zrNamedVariable& v, ZRString& reason)
{
    std::complex<double> z;
    ZRString message;
    // Its own text first (a name it uses that no variable bears), then the
    // variable itself (a definition that comes back to it is circular).
    const ZRString text = v.GetExpression();
    return zrNumberText(v.GetName().Chars(), text.Chars(), v.GetNameSpace(), ZRNUM_COMPLEX, 1, 0, z, &message,
                        &reason) == ZRNUM_OK &&
           zrNumberText(v.GetName().Chars(), v.GetName().Chars(), v.GetNameSpace(), ZRNUM_COMPLEX, 1, 0, z, &message,
                        &reason) == ZRNUM_OK;
}

std::string TrimBlanks(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A variable command given another number of arguments than it takes
// fails, naming itself and what it takes.
bool TakesArguments(const ZRCommandArgList& a, int n, const char* command, const char* names)
{
    if (a.nargs() == n) return true;
    zrerr().set("%s takes %d argument%s %s; %d given\n", command, n, n == 1 ? "" : "s", names, a.nargs());
    return false;
}

}  // namespace

zrClassInfo zrVariablesNode::cinfo_zrVariablesNode("zrVariablesNode", &zrProjectNode::cinfo_zrProjectNode, nullptr,
                                                   MakeVariablesNode);

zrVariablesNode::zrVariablesNode() = default;

zrClassInfo* zrVariablesNode::getClassInfo() const { return &cinfo_zrVariablesNode; }

zrVariablesNode::~zrVariablesNode()
{
    // Last to first; each deletion empties its slot of the name space.
    for (size_t k = mVariables.size(); k-- > 0;) delete VariableAt(mVariables[k]);
    mVariables.clear();
}

TBlockSig zrVariablesNode::getTextBlockSignature() { return TBlockSig{cinfo_zrVariablesNode.name, 1, 0}; }

zrNamedVariable* zrVariablesNode::VariableAt(int slot)
{
    zrNameSpace* ns = GetNameSpace();
    return zrIsNameSpace(ns) && slot >= 0 ? ns->GetVariable(slot) : nullptr;
}

zrNamedVariable* zrVariablesNode::GetVariable(int i)
{
    if (i < 0 || i >= int(mVariables.size())) return nullptr;
    return VariableAt(mVariables[size_t(i)]);
}

zrNamedVariable* zrVariablesNode::GetVariable(const ZRString& name)
{
    zrNamedVariable* v = nullptr;
    return FindMember(name, v) >= 0 ? v : nullptr;
}

int zrVariablesNode::FindMember(const ZRString& name, zrNamedVariable*& v)
{
    v = nullptr;
    zrNameSpace* ns = GetNameSpace();
    if (!zrIsNameSpace(ns)) return -1;
    const int index = ns->FindVariable(name, true);
    if (index < 0) return -1;
    v = ns->GetVariable(index);
    if (!v) return -1;
    // A variable of a parent space has the same slot number as some of ours:
    // compare the variables, not the numbers.
    for (size_t k = 0; k < mVariables.size(); ++k)
        if (VariableAt(mVariables[k]) == v) return int(k);
    return -1;
}

void zrVariablesNode::Raise(int id, zrNamedVariable* v)
{
    mVarEvents.RaiseEvent(id, this, v);
    if (id != ZREVT_VARIABLE_WILL_REMOVE) RaisePropChanged(mEventNode);
}

void zrVariablesNode::AddVariable(const ZRString& name)
{
    zrNameSpace* ns = GetNameSpace();
    if (!zrIsNameSpace(ns)) return;
    zrNamedVariable* v = new zrNamedVariable(ns, 0);
    if (!SetVariableName(*v, name)) {
        zrerr().set("%s variable name %s\n", RefusalWord(*v, name), Shown(name).c_str());
        delete v;
        return;
    }
    mVariables.push_back(v->GetNameSpaceIndex());
    Raise(ZREVT_VARIABLE_ADDED, v);
}

void zrVariablesNode::RemoveVariable(const ZRString& name)
{
    zrNamedVariable* v = nullptr;
    const int k = FindMember(name, v);
    if (!v) {
        zrerr().set("Variable %s not found\n", Shown(name).c_str());
        return;
    }
    mVarEvents.RaiseEvent(ZREVT_VARIABLE_WILL_REMOVE, this, v);
    if (k < 0) {
        zrerr().set("Variable %s not in this variables node\n", Shown(name).c_str());
        return;
    }
    mVariables.erase(mVariables.begin() + k);
    delete v;
    Raise(ZREVT_VARIABLE_REMOVED, v);
}

void zrVariablesNode::RenameVariable(const ZRString& oldName, const ZRString& newName)
{
    zrNamedVariable* v = nullptr;
    if (FindMember(oldName, v) < 0) {
        zrerr().set("Variable %s not found in this variables node\n", Shown(oldName).c_str());
        return;
    }
    if (!SetVariableName(*v, newName)) {
        zrerr().set("%s variable name %s\n", RefusalWord(*v, newName), Shown(newName).c_str());
        return;
    }
    Raise(ZREVT_VARIABLE_NAME_CHANGED, v);
}

int zrVariablesNode::FindOwnMember(const ZRString& name, zrNamedVariable*& v)
{
    v = nullptr;
    const int k = FindMember(name, v);
    if (!v) {
        zrerr().set("Variable %s not found\n", Shown(name).c_str());
        return -1;
    }
    if (k < 0) zrerr().set("Variable %s not in this variables node\n", Shown(name).c_str());
    return k;
}

void zrVariablesNode::RaiseVariable(const ZRString& name)
{
    zrNamedVariable* v = nullptr;
    const int k = FindOwnMember(name, v);
    if (k < 0) return;
    if (k == 0) return;
    std::swap(mVariables[size_t(k)], mVariables[size_t(k - 1)]);
    Raise(ZREVT_VARIABLE_RAISED, v);
}

void zrVariablesNode::LowerVariable(const ZRString& name)
{
    zrNamedVariable* v = nullptr;
    const int k = FindOwnMember(name, v);
    if (k < 0) return;
    if (k + 1 >= int(mVariables.size())) return;
    std::swap(mVariables[size_t(k)], mVariables[size_t(k + 1)]);
    Raise(ZREVT_VARIABLE_LOWERED, v);
}

void zrVariablesNode::SetVariable(const ZRString& name, const ZRString& expression)
{
    zrNamedVariable* v = nullptr;
    if (FindMember(name, v) < 0) {
        zrerr().set("Variable %s not found in this variables node\n", Shown(name).c_str());
        return;
    }
    // A definition follows the rule of every number typed ("2 3", "2 pi",
    // "4,4" would otherwise read 0 or 23), and a refused one leaves the
    // variable as it was.
    ZRString message;
    if (zrDefinitionText(name.Chars(), expression.Chars(), GetNameSpace(), false, &message) != ZRNUM_OK) {
        zrerr().set("%s\n", message.Chars());
        return;
    }
    const ZRString old = v->GetExpression();
    v->SetValueOrExpression(expression);
    // Only now can a definition that refers back to the variable itself be
    // seen: it is circular and is undone.
    ZRString reason;
    if (!ValueHolds(*v, reason)) {
        v->SetValueOrExpression(old);
        zrerr().set("%s %s\n", zrNamedText(name.Chars(), expression.Chars()).Chars(), reason.Chars());
        return;
    }
    Raise(ZREVT_VARIABLE_SET, v);
}

ZRString zrVariablesNode::MakeSetVariableCommand(const ZRString& nodePath, const ZRString& name,
                                                 const ZRString& expression)
{
    ZRString s(nodePath);
    s += ".setvariable(";
    s += InsertCtlChars(name);
    s += ", ";
    s += InsertCtlChars(expression);
    s += ")";
    return s;
}

// ------------------------------------------------------------ text block

bool zrVariablesNode::ReadBody(TextBlock& block, int pass)
{
    const TBlockSig sig = getTextBlockSignature();
    if (!block.CheckStartRead(sig, false)) return false;
    if (!CanReadTextBlockVersion(block.getMajorVer(), block.getMinorVer())) {
        SyntaxErr("Unsupported version in block beginning: %s   current version: %d.%d\n", block.getHeader(), sig.major,
                  sig.minor);
        return false;
    }
    zrNameSpace* ns = GetNameSpace();
    block.getcl();  // to the first content line
    while (!block.EOB()) {
        const unsigned start = block.getPosn();
        const char* raw = block.gets();
        if (!raw) break;
        std::string line(raw);
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
        if (line.empty()) continue;
        if (line.compare(0, 7, "begin <") == 0) {
            block.setPosn(start);
            break;
        }
        // An expression that could not stand on the line as it is comes in
        // the quoted form (see WriteTB); the comment then follows it.
        const size_t comment = line.find("//");
        const size_t eq = line.find('=');
        std::string quoted;
        bool isQuoted = false;
        if (eq != std::string::npos && (comment == std::string::npos || eq < comment)) {
            const char* p = line.c_str() + eq + 1;
            while (*p == ' ' || *p == '\t') ++p;
            const char* after = nullptr;
            if (*p == '"' && zrUnquoteLineText(p, quoted, &after)) {
                while (*after == ' ' || *after == '\t') ++after;
                isQuoted = !*after || (after[0] == '/' && after[1] == '/');
            }
        }
        std::string body = line;
        if (!isQuoted && comment != std::string::npos) body.erase(comment);
        if (eq == std::string::npos || eq >= body.size()) {
            if (pass == 0)
                SyntaxErr(
                    "Missing equals in variable definition: %s   required format: name = "
                    "expression\n",
                    line.c_str());
            continue;
        }
        const ZRString name(TrimBlanks(body.substr(0, eq)).c_str());
        const std::string exprText = isQuoted ? quoted : TrimBlanks(body.substr(eq + 1));
        const ZRString expression(exprText.c_str(), int(exprText.size()));
        if (!zrIsNameSpace(ns)) continue;
        ZRString refusal;
        if (pass == 0 && zrDefinitionText(name.Chars(), expression.Chars(), ns, true, &refusal) != ZRNUM_OK) {
            SyntaxErr("%s\n   in variable definition: %s\n", refusal.Chars(), line.c_str());
            continue;
        }
        if (pass == 0) {
            zrNamedVariable* v = new zrNamedVariable(ns, 0);
            if (SetVariableName(*v, name)) {
                v->SetValueOrExpression(expression);
                v->SetPreloaded();
            } else {
                SyntaxErr("%s variable name %s\n   in variable definition: %s", RefusalWord(*v, name), name.Chars(),
                          line.c_str());
                delete v;
            }
        } else {
            const int index = ns->FindVariable(name, true);
            zrNamedVariable* v = index >= 0 ? ns->GetVariable(index) : nullptr;
            if (v && v->IsPreloaded()) {
                v->ResetPreloaded();
                mVariables.push_back(v->GetNameSpaceIndex());
            }
        }
    }
    return true;
}

bool zrVariablesNode::PreloadVariables(TextBlock& block)
{
    // Reading into a node that holds variables (the block editor, the
    // "readblock" command) replaces them: their names must be free for the
    // block's definitions.  Nodes created for loading are empty here.
    if (!mVariables.empty() && block.Loaded() && block.IsType(getTextBlockSignature()) &&
        CanReadTextBlockVersion(block.getMajorVer(), block.getMinorVer())) {
        for (size_t k = mVariables.size(); k-- > 0;) delete VariableAt(mVariables[k]);
        mVariables.clear();
        RaisePropChanged(mEventNode);
    }
    const bool ok = ReadBody(block, 0);
    block.EndRead();
    return ok;
}

bool zrVariablesNode::ReadTB(TextBlock& block)
{
    if (!ReadBody(block, 1)) {
        block.EndRead();
        return false;
    }
    // Every variable of the file now exists: a definition that still
    // names none, or has no finite value, is no number and is not defined.
    for (size_t k = 0; k < mVariables.size();) {
        zrNamedVariable* v = VariableAt(mVariables[k]);
        ZRString reason;
        if (!v || ValueHolds(*v, reason)) {
            ++k;
            continue;
        }
        const ZRString text = v->GetExpression();
        SyntaxErr("%s %s\n   in variable definition: %s = %s\n", zrNamedText(v->GetName().Chars(), text.Chars()).Chars(),
                  reason.Chars(), v->GetName().Chars(), zrShownText(text.Chars()).Chars());
        mVariables.erase(mVariables.begin() + long(k));
        delete v;
    }
    CreateChildNodes(block);
    block.EndRead();
    return true;
}

bool zrVariablesNode::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    block.setCommentSrc(nullptr);  // no comments of an earlier version
    for (int slot : mVariables) {
        zrNamedVariable* v = VariableAt(slot);
        if (!v) continue;
        const ZRString& expression = v->GetExpression();
        const std::string text = zrEncodeLineText(std::string(expression.Chars(), expression.Length()), false);
        block.writeline("%s = %s\n", v->GetName().Chars(), text.c_str());
    }
    WriteChildNodes(block);
    block.EndWrite();
    return true;
}

// ------------------------------------------------------------ commands

void zrVariablesNode::OnPublish()
{
    zrProjectNode::OnPublish();
    zrPublishCommand(this, "addvariable", "( name ): add the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 1, "addvariable", "( name )")) return ZRCommandElt();
                         n->AddVariable(a[1]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "removevariable", "( name ): remove the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 1, "removevariable", "( name )")) return ZRCommandElt();
                         n->RemoveVariable(a[1]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "renamevariable", "( oldname, newname ): rename the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 2, "renamevariable", "( oldname, newname )")) return ZRCommandElt();
                         n->RenameVariable(a[1], a[2]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "raisevariable", "( name ): raise the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 1, "raisevariable", "( name )")) return ZRCommandElt();
                         n->RaiseVariable(a[1]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "lowervariable", "( name ): lower the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 1, "lowervariable", "( name )")) return ZRCommandElt();
                         n->LowerVariable(a[1]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "setvariable", "( name, expression ): set the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 2, "setvariable", "( name, expression )")) return ZRCommandElt();
                         n->SetVariable(a[1], a[2]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "getvariable", "( name ): get the value of the specified variable",
                     [](zrVariablesNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (!TakesArguments(a, 1, "getvariable", "( name )")) return ZRCommandElt();
                         const ZRString& name = a[1];
                         zrNamedVariable* v = n->GetVariable(name);
                         if (!v) {
                             zrerr().set("Variable %s not found in this variables node\n", Shown(name).c_str());
                             return ZRCommandElt();
                         }
                         // A definition that gives no value now answers so,
                         // never with the 0 its failure reads as.
                         std::complex<double> z;
                         ZRString why;
                         if (zrNamedVariable::EvaluateText(v->GetNameSpace(), v->GetName(), z, why) ==
                             zrNamedVariable::TEXT_NO_VALUE) {
                             zrerr().set("%s cannot be evaluated: %s\n",
                                         zrNamedText(v->GetName().Chars(), v->GetExpression().Chars()).Chars(),
                                         why.Chars());
                             return ZRCommandElt();
                         }
                         z = v->GetValue();
                         const double re = z.real();
                         if (DoubleIsZero(z.imag())) {
                             if (re >= -2147483647.0 && re <= 2147483647.0) {
                                 const int i = zrRoundDoubleToNearestInt(re);
                                 if (DoublesAreEqual(re, double(i))) return ValueElt<int>(i, ZRCMD_INT);
                             }
                             return ValueElt<double>(re, ZRCMD_DOUBLE);
                         }
                         return ValueElt<std::complex<double>>(z, ZRCMD_COMPLEX);
                     });
}
