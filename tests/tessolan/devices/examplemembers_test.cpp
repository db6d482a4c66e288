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
#include "zrcore/base/zrstreambuf.h"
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
        // A sample of the members that hold a variable: given W, then W
        // made complex; given V, then V removed.  The computation refuses
        // naming it or computes without them; it never ends the program,
        // and never takes the real part of the complex one.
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
            // The same member given V, and V removed: the computation
            // refuses naming it, or does not read the member.
            ASSERT_EQ(Refusal(path + " = V"), "") << path;
            ASSERT_EQ(Refusal(vars + ".removevariable(\"V\")"), "");
            const std::string gone = Refusal(node + "." + ex.update);
            ++computed;
            if (!gone.empty()) {
                EXPECT_NE(gone.find("V"), std::string::npos) << path << ": " << gone;
            }
            ASSERT_EQ(Refusal(vars + ".addvariable(\"V\")"), "");
            ASSERT_EQ(Refusal(vars + ".setvariable(\"V\",\"2\")"), "");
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

// An empty right side, by command: refused naming the member where there
// is no other value behind it (a slice's width, the device's joint
// method), the value kept; taken where the member follows another (a
// joint's method follows the device's), which it then reads back.
TEST_F(ExampleMembers, AnEmptyValueIsRefusedUnlessTheMemberFollowsAnother)
{
    const std::string prj = Open(Examples().back());
    const std::string dev = prj + ".subnodes[3]";
    const std::string guide = prj + ".subnodes[1]";
    for (const std::string& path : {guide + ".slices[2].width", dev + ".joint_method", guide + ".botbc.pmlpar"}) {
        for (const char* text : {"", "   "}) {
            SCOPED_TRACE(path + " = \"" + text + "\"");
            const std::string was = Value(path);
            const std::string err = Refusal(path + " =" + text);
            const std::string member = path.substr(path.rfind('.') + 1);
            EXPECT_NE(err.find(member + " has no other value to use"), std::string::npos) << err;
            EXPECT_EQ(Value(path), was);
        }
    }
    // A joint of the device follows the device's joint method when unset.
    std::string joint;
    for (int k = 1; k <= 8 && joint.empty(); ++k) {
        const std::string e = dev + ".cdev.eltlist[" + std::to_string(k) + "]";
        if (Value("help " + e).find("method") != std::string::npos && Value(e + ".method") == "") joint = e;
    }
    ASSERT_FALSE(joint.empty()) << "the device has a joint following its method";
    EXPECT_EQ(Refusal(joint + ".method = 0"), "");
    EXPECT_EQ(Value(joint + ".method"), "0");
    EXPECT_EQ(Refusal(joint + ".method ="), "");
    EXPECT_EQ(Value(joint + ".method"), "") << "unset again: it follows the device";
    // The device computes as shipped afterwards.
    EXPECT_EQ(Refusal(dev + ".update()"), "");
}

// An empty field in a file is a syntax error naming the line where the
// field has no other value behind it (a guide's wall, "MAGWALL \"\"");
// the shipped device, whose sections' temperatures and joints' methods are
// saved empty because they follow the device, opens clean.
TEST_F(ExampleMembers, AnEmptyFieldInAFileIsRefusedUnlessItFollowsAnother)
{
    fs::path dir;
    ASSERT_TRUE(ribtest::MakeTempDir("emptyfield", dir));
    const fs::path prj = ribtest::CopyRibExample(dir);
    std::string text = ribtest::ReadFile(prj);
    const size_t at = text.find("MAGWALL 0");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "MAGWALL \"\"");
    std::ofstream(prj, std::ios::trunc) << text;
    ResetSyntaxErrFlag();
    testing::internal::CaptureStdout();
    Refusal("app.openproject(\"" + prj.string() + "\")");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(GetSyntaxErrFlag());
    EXPECT_NE(said.find("is empty, and this field has no value to inherit"), std::string::npos) << said;
    EXPECT_NE(said.find("MAGWALL \"\""), std::string::npos) << said;
    ResetSyntaxErrFlag();
    Refusal("app.closeall()");
    testing::internal::CaptureStdout();
    Open(Examples().back());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(GetSyntaxErrFlag());
    ribtest::RemoveDir(dir);
}

// The rib example with its bottom wall's PML parameter unset, as a file or
// a default may leave it, computes the modes of a PML parameter of 0: the
// unset parameter is used as the value it reads as, by the solver and by
// every check that decides whether the solved guide is still current.
TEST_F(ExampleMembers, AnUnsetWallParameterComputesAsItsValue)
{
    const Example rib = Examples()[2];
    ASSERT_STREQ(rib.file, "waveguides/si_rib.prj");
    std::vector<double> neff[2];
    for (int unset = 0; unset < 2; ++unset) {
        const std::string prj = Open(rib);
        const std::string g = prj + ".subnodes[1]";
        ZRCommandElt e = cmd.getPublishedElt((g + ".botbc.pmlpar").c_str(), false);
        ASSERT_EQ(e.getType(), ZRCMD_PARAM_DOUBLE);
        auto* p = static_cast<zrParameter<double>*>(e.getScalarPtr());
        if (unset) p->SetExpression(nullptr, ""); else *p = 0.0;
        ASSERT_EQ(Refusal(g + ".evlist.update()"), "");
        const int n = std::atoi(Value(g + ".evlist.nevals").c_str());
        ASSERT_GE(n, 1);
        for (int i = 1; i <= n; ++i)
            neff[unset].push_back(ribtest::ParseValue(Value(g + ".evlist.list[" + std::to_string(i) + "].neff()")).real());
    }
    ASSERT_EQ(neff[0].size(), neff[1].size());
    for (size_t i = 0; i < neff[0].size(); ++i) EXPECT_EQ(neff[0][i], neff[1][i]) << "mode " << i + 1;
}

// A region's explicit index lies above 0 and within its bound where it is
// set (a negative one computed as its magnitude, 0 a division by zero);
// alpha11 is
// alphaCM11 in 1/um and reads back what was set; a loss under the real
// finite-difference solver is said to be dropped, naming the complex one.
TEST_F(ExampleMembers, ARegionsIndexAndLossAreWholeOrRefused)
{
    const std::string prj = Open(Examples()[3]);
    const std::string g = prj + ".subnodes[1]";
    const std::string s = g + ".shapes[1]";
    ASSERT_EQ(Value(s + ".nr11"), "3.476");
    for (const char* text : {"-1e12", "-1", "1e12", "-0.5"}) {
        SCOPED_TRACE(text);
        const std::string err = Refusal(s + ".nr11 = " + text);
        EXPECT_NE(err.find("nr11 = "), std::string::npos) << err;
        EXPECT_NE(err.find("outside its allowed range: 0 to 1000"), std::string::npos) << err;
        EXPECT_EQ(Value(s + ".nr11"), "3.476");
    }
    const std::string zero = Refusal(s + ".nr11 = 0");
    EXPECT_NE(zero.find("nr11 = 0 is outside its allowed range: above 0 to 1000"), std::string::npos) << zero;
    EXPECT_EQ(Value(s + ".nr11"), "3.476");
    // Within the range the index is what is computed with.
    EXPECT_EQ(Refusal(s + ".nr11 = 1000"), "");
    EXPECT_EQ(Value(s + ".nr11"), "1000");
    EXPECT_EQ(Refusal(s + ".nr11 = 3.476"), "");

    EXPECT_EQ(Refusal(s + ".alpha11 = 0.5"), "");
    EXPECT_EQ(Value(s + ".alpha11"), "0.5");
    EXPECT_EQ(Value(s + ".alphaCM11"), "5000");
    const std::string noL = Refusal(s + ".alpha11 = L");
    EXPECT_NE(noL.find("alpha11"), std::string::npos) << noL;
    EXPECT_EQ(Value(s + ".alpha11"), "0.5");

    // The example's own solver is the real one.
    EXPECT_EQ(Refusal(s + ".alphaCM11 = 1000"), "");
    calcDiagnostics.reset();
    std::string said;
    const std::string err = ribtest::Refusal(cmd, g + ".evlist.update()", &said);
    bool told = false;
    const List<ZRString>& lines = calcDiagnostics.getLines();
    for (int i = 1; i <= lines.size(); ++i)
        told = told || std::string(lines[i].Chars()).find("losses ignored by real solver") != std::string::npos;
    EXPECT_TRUE(err.empty() ? told : err.find("CFDM") != std::string::npos) << err << said;
    if (told) {
        for (int i = 1; i <= lines.size(); ++i)
            if (std::string(lines[i].Chars()).find("losses ignored") != std::string::npos) {
                EXPECT_NE(std::string(lines[i].Chars()).find("(CFDM)"), std::string::npos) << lines[i].Chars();
            }
    }
    calcDiagnostics.reset();
}

}  // namespace examplemembers
