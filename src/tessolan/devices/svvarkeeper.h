// Scans and derivative runs set project variables to trial values; these
// keep each variable's text (a value, or an expression kept as written) and
// put it back on every exit, errors included.
#ifndef TESSOLAN_DEVICES_SVVARKEEPER_H
#define TESSOLAN_DEVICES_SVVARKEEPER_H

#include <complex>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrprojnode.h"

// The error pending now, put aside while something that must run anyway
// runs, then put back.
class svErrorAside {
public:
    svErrorAside() : code(int(zrerr())), text(zrerr().chars()) { zrerr().reset(); }
    void Restore()
    {
        zrerr().reset();
        if (code) zrerr().set(code, "%s", text.c_str());
    }

private:
    int code;
    std::string text;
};

// The project variable of that name seen from the node; null when none.
inline zrNamedVariable* svFindProjectVariable(zrProjectNode& node, const char* name)
{
    zrNameSpace* ns = node.GetNameSpace();
    if (!zrIsNameSpace(ns) || !name || !*name) return nullptr;
    const int i = ns->FindVariable(ZRString(name), true);
    return i == -1 ? nullptr : ns->GetVariable(i);
}

class svVariableKeeper {
public:
    svVariableKeeper() = default;
    explicit svVariableKeeper(zrNamedVariable* v) { Keep(v); }
    svVariableKeeper(const svVariableKeeper&) = delete;
    svVariableKeeper& operator=(const svVariableKeeper&) = delete;
    ~svVariableKeeper() { Restore(); }

    // Remembers v as it is now (once; null is ignored).
    void Keep(zrNamedVariable* v)
    {
        if (!v) return;
        for (const State& s : kept)
            if (s.var == v) return;
        State s;
        s.var = v;
        s.constant = v->IsConstant();
        if (s.constant)
            s.value = v->GetValue();
        else
            s.expression = v->GetExpression();
        kept.push_back(s);
    }
    // Puts every variable back (an error already pending does not stop it
    // and stays pending) and forgets them.
    void Restore()
    {
        if (kept.empty()) return;
        svErrorAside aside;
        for (const State& s : kept) {
            if (s.constant)
                s.var->SetValue(s.value);
            else
                s.var->SetExpression(s.expression);
        }
        aside.Restore();
        kept.clear();
    }

private:
    struct State {
        zrNamedVariable* var = nullptr;
        bool constant = true;
        std::complex<double> value;
        ZRString expression;
    };
    std::vector<State> kept;
};

#endif
