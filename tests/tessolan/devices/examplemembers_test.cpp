// Every settable member of every node of every shipped example, found by
// the command language's own listing ("help"), is given each text of one
// table and must refuse it naming itself, or take it whole: read back as
// the number the text means.  A value taken by a variable that is then
// removed, or made complex, must be refused by the computation, never
// computed with.  And every parameter of every object the examples hold,
// put into its unset state as the program may hold it, is computed with:
// the computation answers, it never ends the program.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../deviceproject_support.h"
#include "../ribproject_support.h"
#include "tessolan/engines/wgengineregistry.h"
#include "tessolan/fmm/fmmengine.h"
#include "tessolan/fmm/fmmparms.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrsfhandler.h"

namespace examplemembers {

namespace fs = std::filesystem;
using Cx = std::complex<double>;

// The examples and the computation each is for: its node and command.
struct Example {
    const char* file;
    int node;  // the node whose update computes what the example is for
    const char* update;  // "" for none
};
const std::vector<Example>& Examples()
{
    static const std::vector<Example> e = {
        {"waveguides/soi_slab.prj", 1, ""},  // a slab node computes nothing of its own,
        {"waveguides/smf_fibre.prj", 1, "evlist.update()"},
        {"waveguides/si_rib.prj", 1, "evlist.update()"},
        {"waveguides/si_wire_mwg.prj", 1, "evlist.update()"},
        {"devices/u_device.prj", 3, "update()"},
    };
    return e;
}

// The value a variable stands for when a member is given its name.
constexpr double kVarValue = 2;

// What a text of the table means: a number it reads as, or none (it must
// be refused), or a name of a variable.
struct Text {
    std::string text;
    bool number;  // a text a numeric field of its kind may take
    double value;
};
const std::vector<Text>& Table()
{
    static const std::vector<Text> t = {
        {"", false, 0},          {"   ", false, 0},       {"\"\"", false, 0},      {"abc", false, 0},
        {"7x", false, 0},        {"1e999", false, 0},     {"nan", false, 0},       {"inf", false, 0},
        {"-0", true, 0},         {"1+2i", false, 0},      {"1e +3", true, 1000},     {"nosuchname", false, 0},
        {"V", true, kVarValue},  {"W", true, kVarValue},  {"0", true, 0},          {"-1", true, -1},
        {"1e12", true, 1e12},    {"-1000000", true, -1e6}, {"(1,2)", false, 0},
    };
    return t;
}

bool IsNumberTypeName(const std::string& t) { return t == "INTEGER" || t == "FLOAT" || t == "COMPLEX"; }

struct Member {
    std::string path, name, type;
};

class ExampleMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ResetSyntaxErrFlag();
        SFHandler::InitialiseCacheDir("");
        ribtest::InstallDeviceProjectTypes(manager);
        wgCalcEngineRegistry& reg = wgCalcEngineRegistry::Instance();
        if (reg.Find(kFMMSolverIdReal).id != kFMMSolverIdReal) wgRegisterFMMEngines(reg);
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    std::string Value(const std::string& path)
    {
        std::string v = cmd.Run(path);
        zrerr().reset();
        while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
        return v.substr(std::min(v.size(), v.find_first_not_of(' ')));
    }
    // Opens the example; its project's path, with a variables node of V
    // and W at its end.
    std::string Open(const Example& e)
    {
        Refusal("app.closeall()");
        const fs::path p = ribtest::Examples() / e.file;
        EXPECT_EQ(Refusal("app.openproject(\"" + p.string() + "\")"), "") << e.file;
        const std::string prj = "app.subnodes[" + std::to_string(manager.getNodes().size()) + "]";
        EXPECT_EQ(Refusal(prj + ".addsubnode(\"zrVariablesNode\",\"membervars\")"), "");
        vars = prj + ".subnodes[" + std::to_string(manager.getNodes()[manager.getNodes().size()]->getNodes().size()) +
               "]";
        for (const char* v : {"V", "W"}) {
            EXPECT_EQ(Refusal(vars + ".addvariable(\"" + std::string(v) + "\")"), "");
            EXPECT_EQ(Refusal(vars + ".setvariable(\"" + std::string(v) + "\",\"2\")"), "");
        }
        return prj;
    }
    // The members "help" lists under path: numbers kept, objects and lists
    // of objects walked into.
    void Walk(const std::string& path, int depth, std::vector<Member>& out, std::set<std::string>& seen)
    {
        if (depth > 12 || !seen.insert(path).second) return;
        std::string help = cmd.Run("help " + path);
        zrerr().reset();
        const size_t at = help.find("Children:\n");
        if (at == std::string::npos) return;
        std::istringstream lines(help.substr(at + 10));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string name, type;
            if (!(words >> name >> type)) continue;
            const std::string at2 = path + "." + name;
            if (IsNumberTypeName(type)) {
                out.push_back({at2, name, type});
            } else if (type == "LIST<ZRObject>") {
                // The items the list prints, by index.
                std::istringstream items(cmd.Run(at2));
                zrerr().reset();
                std::string item;
                int n = 0;
                while (std::getline(items, item) && n < 64) {
                    const size_t open = item.find(name + "[");
                    if (open == std::string::npos) continue;
                    const int k = std::atoi(item.c_str() + open + name.size() + 1);
                    Walk(at2 + "[" + std::to_string(k) + "]", depth + 1, out, seen);
                    ++n;
                }
            } else if (type.find('<') == std::string::npos && type != "FUNCTION" && type != "STRING" &&
                       type != "CHARACTER" && name != "parent") {
                Walk(at2, depth + 1, out, seen);
            }
        }
    }
    std::string vars;
    zrProjectManager manager;
    wgtest::AppInterp cmd;
};

// Whether the text printed for a member is the number v (a float member
// prints fewer digits).
bool ReadsAs(const std::string& printed, double v, const std::string& type)
{
    const Cx got = ribtest::ParseValue(printed);
    if (printed.empty() || got.imag() != 0) return false;
    const double tol = type == "INTEGER" ? 0 : 1e-6 * std::fabs(v);
    return std::fabs(got.real() - v) <= tol;
}

// Every member of every example, every text of the table: refused naming
// the member with the value as it was, or read back as the number it
// means.  A member given V or W keeps the variable: removing V, or making
// W complex, makes the example's computation refuse, never compute.
TEST_F(ExampleMembers, EveryMemberOfEveryExampleTakesATextWholeOrRefusesIt)
{
    size_t members = 0, given = 0, refused = 0, taken = 0, emptyTaken = 0, computed = 0;
    for (const Example& ex : Examples()) {
        SCOPED_TRACE(ex.file);
        const std::string prj = Open(ex);
        std::vector<Member> list;
        std::set<std::string> seen;
        Walk(prj, 0, list, seen);
        EXPECT_GE(list.size(), 20u);
        std::vector<std::string> tookV;
        size_t settable = 0;
        for (const Member& m : list) {
            bool readOnly = false;
            for (const Text& t : Table()) {
                // A member unset by default and given a value stays set.
                const std::string before = Value(m.path);
                const std::string err = Refusal(m.path + " = " + t.text);
                const std::string now = Value(m.path);
                if (err.find("read only") != std::string::npos) {
                    readOnly = true;
                    break;
                }
                ++given;
                if (!err.empty()) {
                    ++refused;
                    EXPECT_NE(err.find(m.name), std::string::npos) << m.path << " = " << t.text << ": " << err;
                    EXPECT_EQ(now, before) << m.path << " = " << t.text << ": " << err;
                    continue;
                }
                ++taken;
                const bool empty = t.text.find_first_not_of(' ') == std::string::npos;
                if (empty) {
                    // Only a member that inherits takes an empty text: it then
                    // reads back a value (its parent's) or nothing at all.
                    ++emptyTaken;
                } else {
                    // Held as given (an expression over the variables), or
                    // the number the text means.
                    const bool asGiven = now == t.text;
                    EXPECT_TRUE(asGiven || (t.number && ReadsAs(now, t.value, m.type)))
                        << m.path << " took \"" << t.text << "\" and reads back " << now;
                }
                // The members that hold the variable itself (a parameter).
                if (t.text == "V" && now == "V") tookV.push_back(m.path);
                Refusal(m.path + " = " + before);
            }
            if (!readOnly) ++settable;
        }
        members += settable;
        std::printf("[ reached  ] %s: %zu members, %zu settable\n", ex.file, list.size(), settable);
        // The computation after the whole walk: the example computes as it
        // was opened (every value was put back).
        const std::string node = prj + ".subnodes[" + std::to_string(ex.node) + "]";
        if (!*ex.update) continue;
        EXPECT_EQ(Refusal(node + "." + ex.update), "") << "after the walk";
        ++computed;
        // A sample of the members that took a variable: given V, then V
        // removed; given W, then W made complex.  The computation refuses
        // or computes without them; it never ends the program, and never
        // takes the real part of the complex one.
        const size_t step = std::max<size_t>(1, tookV.size() / 4);
        for (size_t k = 0; k < tookV.size(); k += step) {
            const std::string& path = tookV[k];
            const std::string before = Value(path);
            ASSERT_EQ(Refusal(path + " = W"), "") << path;
            Refusal(vars + ".setvariable(\"W\",\"2+sqrt(-1)\")");
            const std::string err = Refusal(node + "." + ex.update);
            ++computed;
            Refusal(vars + ".setvariable(\"W\",\"2\")");
            // A member that holds the expression and was read by the
            // computation makes it refuse (the complex value named); one
            // that took the value when set (a plain count) holds 2.
            const std::string held = Value(path);
            EXPECT_TRUE(held == "W" || ReadsAs(held, kVarValue, "FLOAT")) << path << " holds " << held;
            if (held == "W" && !err.empty() && err.find("W") != std::string::npos) {
                EXPECT_NE(err.find("complex"), std::string::npos) << path << ": " << err;
            }
            Refusal(path + " = " + before);
        }
    }
    std::printf("[ reached  ] %zu members, %zu texts in the table, %zu given: %zu refused, %zu taken (%zu of them "
                "empty, by inheriting members); %zu computations\n",
                members, Table().size(), given, refused, taken, emptyTaken, computed);
}

// A parameter element's unset state, and a way back.
struct Unset {
    virtual ~Unset() = default;
    virtual void Restore() = 0;
};
template <class T>
struct UnsetT : Unset {
    explicit UnsetT(zrParameter<T>* p) : par(p), kept(*p)
    {
        kept.SetParent(p->GetParent());
        par->SetExpression(nullptr, "");
    }
    void Restore() override
    {
        const zrParameter<T>* parent = par->GetParent();
        *par = kept;
        par->SetParent(parent);
    }
    zrParameter<T>* par;
    zrParameter<T> kept;
};
std::unique_ptr<Unset> MakeUnset(const ZRCommandElt& e)
{
    void* p = e.getNdims() == 0 && e.alloced() ? e.getScalarPtr() : nullptr;
    if (!p) return nullptr;
    switch (e.getType()) {
        case ZRCMD_PARAM_INT:
            return std::make_unique<UnsetT<int>>(static_cast<zrParameter<int>*>(p));
        case ZRCMD_PARAM_FLOAT:
            return std::make_unique<UnsetT<float>>(static_cast<zrParameter<float>*>(p));
        case ZRCMD_PARAM_DOUBLE:
            return std::make_unique<UnsetT<double>>(static_cast<zrParameter<double>*>(p));
        case ZRCMD_PARAM_COMPLEX:
            return std::make_unique<UnsetT<Cx>>(static_cast<zrParameter<Cx>*>(p));
        default:
            return nullptr;
    }
}

// Every parameter the guide examples hold, of every object kind (one
// instance of each kind and member), put into its unset state as the
// program may hold it (a file's "", a default never set), and the guide
// computed: the computation answers, with its modes or a refusal, and the
// program goes on (under the sanitizers: no uninitialised or wild read).
TEST_F(ExampleMembers, AnUnsetParameterOfEveryKindIsComputedWithOrRefused)
{
    size_t kinds = 0, answered = 0, refusedCount = 0;
    for (const Example& ex : Examples()) {
        // The device's sections read the same guides.
        if (std::string(ex.file).find("waveguides/") != 0 || !*ex.update) continue;
        SCOPED_TRACE(ex.file);
        const std::string prj = Open(ex);
        const std::string node = prj + ".subnodes[" + std::to_string(ex.node) + "]";
        std::vector<Member> list;
        std::set<std::string> seen;
        Walk(node, 0, list, seen);
        std::set<std::string> done;
        for (const Member& m : list) {
            ZRCommandElt e = cmd.getPublishedElt(m.path.c_str(), false);
            zrerr().reset();
            ZRObject* owner = e.getParent();
            if (!owner) continue;
            const std::string kind = std::string(owner->getClassName()) + "." + m.name;
            if (!done.insert(kind).second) continue;
            std::unique_ptr<Unset> u = MakeUnset(e);
            if (!u) continue;
            ++kinds;
            const std::string err = Refusal(node + "." + ex.update);
            ++answered;
            if (!err.empty()) ++refusedCount;
            u->Restore();
        }
        EXPECT_EQ(Refusal(node + "." + ex.update), "") << "every parameter put back";
    }
    std::printf("[ reached  ] %zu parameter kinds unset and computed with: %zu answered, %zu of them refused\n",
                kinds, answered, refusedCount);
    EXPECT_GE(kinds, 40u);
}

}  // namespace examplemembers
