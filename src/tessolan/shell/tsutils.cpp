#include "tessolan/shell/tsutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/engines/wgsettings.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"

namespace {

struct FieldCptRow {
    int value;
    const char* shortName;
    const char* label;
};

const FieldCptRow kComponents[9] = {
    {0x4, "Ex", "(E_x) [V/um]"},
    {0x10, "Ey", "(E_y) [V/um]"},
    {0x40, "Ez", "(E_z) [V/um]"},
    {0x8, "Hx", "(H_x) [mA/um]"},
    {0x20, "Hy", "(H_y) [mA/um]"},
    {0x80, "Hz", "(H_z) [mA/um]"},
    {0x13c, "Pz", "power density [W/um^2]"},
    {0x1fc, "Intensity", "energy density [fJ/um^3]"},
    {0x3, "Ne", "ref. index"},
};

struct FieldQtyRow {
    int value;
    const char* name;
};

const FieldQtyRow kQuantities[4] = {{0x000, "abs"}, {0x200, "phase"}, {0x400, "real"}, {0x600, "imag"}};

// A NaN counts as larger than every number, so that the order stays strict
// and weak whatever the values.
bool LessWithNaNLast(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

Vector<int> SortIndices(const Vector<double>& values)
{
    const int n = values.alloced() ? values.size() : 0;
    Vector<int> p;
    if (n < 1) return p;
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[size_t(k)] = k + 1;
    // A stable sort keeps equal values in index order.
    std::stable_sort(order.begin(), order.end(),
                     [&values](int a, int b) { return LessWithNaNLast(values[a], values[b]); });
    p.alloc(n);
    for (int k = 1; k <= n; ++k) p[k] = order[size_t(k - 1)];
    return p;
}

void SetFromArgs(List<int>& list, const ZRCommandArgList& args)
{
    list.unalloc();
    // The argument count is bounded by the command text; sorting once keeps
    // a long list from costing a quadratic number of insertions.
    std::vector<int> taken;
    const int n = args.nargs();
    taken.reserve(size_t(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        const int v = args[i];
        if (zrerr()) break;
        taken.push_back(v);
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (int v : taken) list.append(v);
}

void DecodeFieldCpt(int code, int& component, int& quantity)
{
    component = FC_CPT_NE;
    for (int k = 0; k < 8; ++k)
        if (kComponents[k].value == (code & FC_COMPONENT_MASK)) {
            component = k;
            break;
        }
    quantity = FC_QTY_IMAG;
    for (int k = 0; k < 3; ++k)
        if (kQuantities[k].value == (code & FC_QUANTITY_MASK)) {
            quantity = k;
            break;
        }
}

const char* GetFieldCptLabel(int code, bool withQuantity)
{
    static char buffer[80];
    int c = 0, q = 0;
    DecodeFieldCpt(code, c, q);
    if (withQuantity && c != FC_CPT_PZ) {
        if (q == FC_QTY_PHASE)
            std::snprintf(buffer, sizeof buffer, "%s(%s)", kQuantities[q].name, kComponents[c].shortName);
        else
            std::snprintf(buffer, sizeof buffer, "%s %s", kQuantities[q].name, kComponents[c].label);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s", kComponents[c].label);
    }
    return buffer;
}

const char* GetFieldCptShortName(int component)
{
    return component >= 0 && component < 9 ? kComponents[component].shortName : "";
}

void GetEngineOptionNames(List<ZRString>& names, int solverId, int& count)
{
    names.unalloc();
    const wgCalcEngineInfo& e = wgCalcEngineRegistry::Instance().Find(solverId);
    int n = 0;
    if (e.id != 0)
        while (n < 10 && e.options[n].Length() > 0) ++n;
    if (n == 0) {
        names.append(ZRString("none"));
        count = 1;
        return;
    }
    for (int k = 0; k < n; ++k) names.append(e.options[k]);
    count = n;
}

ModeFinderSettings::ModeFinderSettings()
{
    solverParms.lambda = wgDefaultLambda;
    solverParms.hcurv = 0.0;
    solverParms.solvid = 71;
    solverParms.hsymmetry = 0;
    solverParms.vsymmetry = 0;
}

ModeFinderSettings& tsModeFinderDefaults()
{
    static ModeFinderSettings s;
    return s;
}

ModeFinderSettings tsFreshModeFinderSettings()
{
    ModeFinderSettings s = tsModeFinderDefaults();
    s.startRe = s.startIm = 0;
    s.endRe = s.endIm = 0;
    return s;
}

ModeFinderSettings& tsModeFinderSettings2()
{
    static ModeFinderSettings s;
    return s;
}
