// Every door a value enters by holds it to one rule, checked by walking the
// program's own tables rather than a list of fields: a project with a node
// of every kind the project may hold, and a device with an element of
// every kind its insertion commands make, is walked through the publish
// registry; every settable numeric field is given each text that is no
// number (or not the field's kind), and must refuse it, naming itself,
// with its value as it was, or take it as the value it means; every
// published command is called with one argument more than its
// description lists and must refuse, naming itself; every command that
// declares its arguments is called with too few, with texts that are no
// number of an argument's kind and with positions and bounds outside its
// object, and must refuse before it runs; and every number
// field of every block the saved project holds is given the same texts in
// the file and must be a syntax error naming the line.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "command_project.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrpublish.h"
#include "zrcore/project/zrnodetype.h"

namespace valuedoors {

namespace fs = std::filesystem;
using Cx = std::complex<double>;

// The texts given to every field.  None is a number of a real field: blanks
// that split a number (ASCII or not), stray marks, words, two numbers run
// together, what is no finite number, a complex value, a name no variable
// bears and nothing at all.
const std::vector<std::string>& BadTexts()
{
    static const std::vector<std::string> texts = {
        "4\xC2\xA0" "4", "4\xE2\x80\x83" "4", "4\xE3\x80\x80" "4", "4\xE2\x80\x89" "4", "4\xE2\x80\xAF" "4",
        "2 (3)", "(2) 3", "(2)(3)", "2 pi", "1_0", "4,4", "4;4", "4#4", "4 // 4", "- -4", "4--4", "3 3", "2.5 5",
        "4\t4", "4e", "4e+", "4..4", "4.4.4", "1e3.5", "4 e3", "4$", "$4", "4'", "(4", "4)", "[4]", "{4}", "4 x",
        "0x1G", "4\\", "\"4\"", "4@4",
        // beyond the thirty-seven
        "nan", "1e400", "7x", "1+sqrt(-1)", "nosuchvariable", ""};
    return texts;
}
const char* const kComplexText = "1+sqrt(-1)";

bool IsNumberType(int t)
{
    switch (t) {
        case ZRCMD_SHORT:
        case ZRCMD_INT:
        case ZRCMD_FLOAT:
        case ZRCMD_DOUBLE:
        case ZRCMD_COMPLEX:
        case ZRCMD_PARAM_INT:
        case ZRCMD_PARAM_FLOAT:
        case ZRCMD_PARAM_DOUBLE:
        case ZRCMD_PARAM_COMPLEX:
            return true;
        default:
            return false;
    }
}
bool IsComplexType(int t) { return t == ZRCMD_COMPLEX || t == ZRCMD_PARAM_COMPLEX; }

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

struct Field {
    std::string path;
    std::string member;
    int type;
};
struct Command {
    std::string path;
    std::string member;
    std::string description;
    const ZRCommandFNClass* fn;  // the published command itself
};

Command MakeCommand(const std::string& path, const ZRCommandElt& k)
{
    return {path, k.getName().Chars(), k.getDescription().Chars(),
            static_cast<const ZRCommandFNClass*>(k.getScalarPtr())};
}

class ValueDoors : public devtest::CommandProject {
protected:
    void SetUp() override
    {
        devtest::CommandProject::SetUp();
        // A node of every kind the project may hold, by the registry.
        zrMetaDataTable& t = manager.getMetaDataTable();
        List<zrClassInfo*> kinds;
        t.FindChildren(Project()->getClassInfo(), kinds);
        for (int i = 1; i <= kinds.size(); ++i) {
            zrMetaData* m = t.FindMetaDataByClassInfo(kinds[i]);
            if (!m || !m->sig.type) continue;
            const std::string name = "n" + std::to_string(i);
            if (!ribtest::Refusal(cmd, devtest::kPrj + ".addsubnode(\"" + m->sig.type + "\",\"" + name + "\")")
                     .empty())
                continue;
            nodeKinds.push_back(m->sig.type);
            if (std::string(m->sig.type) == "SVdeviceNode") device = Path();
        }
        ASSERT_FALSE(device.empty()) << "no device node kind";
        // An element of every kind the device's insertion commands make.
        for (const Command& c : Commands(device + ".cdev", false))
            if (c.member.compare(0, 3, "new") == 0 &&
                ribtest::Refusal(cmd, c.path + "(1)").empty())
                elementKinds.push_back(c.member);
    }

    // The members of the object at path: commands and, walking into the
    // objects it holds (a list's first items), every field.
    void Walk(const std::string& path, int depth)
    {
        if (depth > 8) return;
        ZRCommandElt e = cmd.getPublishedElt(path.c_str(), false);
        zrerr().reset();
        if (e.getType() != ZRCMD_OBJECT || e.getNdims() != 0 || !e.alloced()) return;
        auto* o = static_cast<ZRObject*>(e.getScalarPtr());
        if (!o || !visited.insert(o).second) return;
        List<ZRCommandElt> kids;
        o->getChildList(kids, true);
        for (int i = 1; i <= kids.size(); ++i) {
            const ZRCommandElt& k = kids[i];
            const std::string name = k.getName().Chars();
            const std::string at = path + "." + name;
            if (k.getType() == ZRCMD_FUNCTION) {
                commands.push_back(MakeCommand(at, k));
            } else if (IsNumberType(k.getType()) && k.getNdims() == 0 && !k.IsReadOnly()) {
                fields.push_back({at, name, k.getType()});
            } else if (k.getType() == ZRCMD_OBJECT && k.getNdims() == 0) {
                Walk(at, depth + 1);
            } else if (k.getType() == ZRCMD_OBJECT && k.getNdims() == 1 && k.getArray().alloced()) {
                const int lo = k.getArray().get_lbd2(), hi = std::min(k.getArray().get_ubd2(), lo + 63);
                for (int j = lo; j <= hi; ++j) Walk(at + "[" + std::to_string(j) + "]", depth + 1);
            }
        }
    }

    std::vector<Command> Commands(const std::string& path, bool withFields)
    {
        commands.clear();
        if (!withFields) {
        fields.clear();
            ZRCommandElt e = cmd.getPublishedElt(path.c_str(), false);
            zrerr().reset();
            if (e.getType() == ZRCMD_OBJECT && e.alloced()) {
                List<ZRCommandElt> kids;
                static_cast<ZRObject*>(e.getScalarPtr())->getChildList(kids, true);
                for (int i = 1; i <= kids.size(); ++i)
                    if (kids[i].getType() == ZRCMD_FUNCTION)
                        commands.push_back(MakeCommand(path + "." + kids[i].getName().Chars(), kids[i]));
            }
            return commands;
        }
        visited.clear();
        fields.clear();
        Walk(devtest::kPrj, 0);
        return commands;
    }

    std::string Value(const std::string& path)
    {
        const std::string v = Trimmed(cmd.Run(path));
        zrerr().reset();
        return v;
    }

    std::vector<std::string> nodeKinds, elementKinds;
    std::string device;
    std::set<ZRObject*> visited;
    std::vector<Field> fields;
    std::vector<Command> commands;
};

// Every settable numeric field of every node and element kind, given every
// bad text: refused with its name and the value kept, or (a complex field
// and a complex value) taken as that value.
TEST_F(ValueDoors, EveryPublishedFieldRefusesWhatIsNoNumberOfItsKind)
{
    Commands(devtest::kPrj, true);
    ASSERT_GE(fields.size(), 100u);
    std::printf("[ reached  ] %zu node kinds, %zu element kinds, %zu settable numeric fields, %zu commands\n",
                nodeKinds.size(), elementKinds.size(), fields.size(), commands.size());
    size_t given = 0;
    for (const Field& f : fields) {
        const std::string before = Value(f.path);
        for (const std::string& text : BadTexts()) {
            const std::string err = ribtest::Refusal(cmd, f.path + " = " + InsertCtlChars(ZRString(text.c_str())).Chars());
            ++given;
            const std::string now = Value(f.path);
            if (err.empty()) {
                // Taken: only a complex field may take a complex value,
                // and then as that value.
                Cx v;
                EXPECT_TRUE(IsComplexType(f.type) && text == kComplexText &&
                            zrStringToNumber<Cx>(ZRString(now.c_str()), v) && v == Cx(1, 1))
                    << f.path << " took \"" << text << "\" as " << now;
                ribtest::Refusal(cmd, f.path + " = " + InsertCtlChars(ZRString(before.c_str())).Chars());
                continue;
            }
            EXPECT_NE(err.find(f.member), std::string::npos) << f.path << " = \"" << text << "\": " << err;
            // The text as given, or as the command gave it (its quoted form).
            if (!text.empty()) {
                EXPECT_TRUE(err.find(text) != std::string::npos ||
                            err.find(InsertCtlChars(ZRString(text.c_str())).Chars()) != std::string::npos)
                    << f.path << " = \"" << text << "\": " << err;
            }
            EXPECT_EQ(now, before) << f.path << " = \"" << text << "\": " << err;
        }
    }
    std::printf("[ reached  ] %zu texts given to fields\n", given);
}

// Every published command of every node and element kind, called with one
// argument more than its description lists, fails naming itself and runs
// nothing.
TEST_F(ValueDoors, EveryCommandRefusesAnArgumentBeyondItsDescription)
{
    Commands(devtest::kPrj, true);
    const std::string tree = Value(devtest::kPrj + ".writeblock()");
    size_t limited = 0;
    for (const Command& c : commands) {
        int fewest = 0, limit = 0;
        zrCommandArity(c.description.c_str(), c.fn, fewest, limit);
        if (limit < 0) continue;
        ++limited;
        std::string args;
        for (int k = 0; k <= limit; ++k) args += k ? ",1" : "1";
        const std::string err = ribtest::Refusal(cmd, c.path + "(" + args + ")");
        EXPECT_NE(err.find(c.member + " takes "), std::string::npos) << c.path << "(" << args << "): " << err;
    }
    std::printf("[ reached  ] %zu commands, %zu with a bounded argument list\n", commands.size(), limited);
    EXPECT_GE(limited, 50u);
    EXPECT_EQ(Value(devtest::kPrj + ".writeblock()"), tree) << "a refused call changed the project";
}

// A value a declared argument takes: the low end of its range (the high
// end for one that must exceed another), 1 where it has none; empty when
// the object holds nothing it could name.
std::string TakenValue(const ZRArgRule& r, void* object)
{
    if (r.kind == ZRArgRule::TEXT) return "1";
    const double lo = r.loOf ? r.loOf(object) : r.lo, hi = r.hiOf ? r.hiOf(object) : r.hi;
    zrerr().reset();
    if ((r.loOf || r.hiOf) && lo > hi) return "";
    const double v = lo > hi ? 1 : r.above ? hi : lo;
    return numtoA(v).Chars();
}

// Every command that declares its arguments, called with one too few, with
// each of its number arguments given every text that is no number of its
// kind, and with each position or bounded value just outside what its
// object holds (0, -1, one past the count, a huge one): refused before it
// runs, naming the command and the argument (and the range where one was
// passed), the project as it was.  A command taking a list of positions
// ("(pos1,pos2,...)") must declare them, so that one added without its
// rule fails here.
TEST_F(ValueDoors, EveryDeclaredCommandRefusesArgumentsOutsideItsRules)
{
    Commands(devtest::kPrj, true);
    // A list a position names is given items first by its object's own
    // insertion commands ("insertlayer", "insertslice"; a joint's take a
    // side first), so that positions inside and just outside it are met.
    std::set<std::string> filled;
    for (const Command& c : std::vector<Command>(commands)) {
        if (!c.fn->IsDeclared() || c.fn->getRules().empty() || !c.fn->getRules().front().hiOf) continue;
        const std::string parent = c.path.substr(0, c.path.rfind('.'));
        if (!filled.insert(parent).second) continue;
        for (const Command& s : std::vector<Command>(commands))
            if (s.path.compare(0, parent.size() + 1, parent + ".") == 0 && s.member.compare(0, 6, "insert") == 0 &&
                s.path.find('.', parent.size() + 1) == std::string::npos)
                for (const char* args : {"(1)", "(1)", "(0,1)", "(0,1)", "(1,1)", "(1,1)"}) Refusal(s.path + args);
    }
    Commands(devtest::kPrj, true);
    std::string tree = Value(devtest::kPrj + ".writeblock()");
    size_t declared = 0, calls = 0, positionLists = 0, reached = 0;
    const std::vector<std::string> notNumbers = {"abc", "0/0", "1e999", "nosuchvariable", "nan", "7x", "1+sqrt(-1)", ""};
    for (const Command& c : commands) {
        const std::string list = c.description.substr(0, c.description.find(')') + 1);
        if (list.find("pos1,pos2,...") != std::string::npos || list.find("posn1,posn2,...") != std::string::npos) {
            ++positionLists;
            EXPECT_TRUE(c.fn->IsDeclared() && !c.fn->getRules().empty() && c.fn->getRules().front().hiOf)
                << c.path << " takes positions " << list << " but does not declare them";
        }
        if (!c.fn->IsDeclared()) continue;
        ++declared;
        // The object the command serves, as a call finds it.
        const ZRCommandElt found = cmd.getPublishedElt(c.path.c_str(), false);
        ASSERT_EQ(zrerr().chars(), std::string()) << c.path;
        void* const object = found.getCommandObject();
        ASSERT_NE(object, nullptr) << c.path;
        const std::vector<ZRArgRule>& rules = c.fn->getRules();
        int fewest = 0, most = 0;
        zrCommandArity(c.description.c_str(), c.fn, fewest, most);
        const std::vector<std::string> names = zrCommandArgNames(c.description.c_str());
        // The rules and the help text a user reads agree on the count.
        if (c.description.compare(0, 1, "(") == 0) {
            EXPECT_EQ(most, zrCommandArgLimit(c.description.c_str())) << c.path << ": " << c.description;
        }
        std::vector<std::string> taken;
        bool reachable = true;
        for (const ZRArgRule& r : rules) {
            taken.push_back(TakenValue(r, object));
            reachable = reachable && !taken.back().empty();
        }
        const auto call = [&](int at, const std::string& text, int count) {
            std::string args;
            for (int k = 1; k <= count; ++k) {
                args += k > 1 ? "," : "";
                args += k == at ? text : taken[size_t(std::min<int>(k, int(taken.size())) - 1)];
            }
            ++calls;
            return ribtest::Refusal(cmd, c.path + "(" + args + ")");
        };
        if (fewest >= 1) {
            const std::string err = call(0, "", fewest - 1);
            EXPECT_NE(err.find(c.member + " takes "), std::string::npos) << c.path << " short: " << err;
        }
        if (most >= 0) {
            const std::string err = call(0, "", most + 1);
            EXPECT_NE(err.find(c.member + " takes"), std::string::npos) << c.path << " long: " << err;
        }
        reached += reachable ? 1 : 0;
        if (!reachable) {
            // Nothing to name: any position is refused as naming none.
            for (std::string& t : taken) t = "1";
            const std::string err = call(0, "", std::max(fewest, 1));
            EXPECT_NE(err.find("names no"), std::string::npos) << c.path << ": " << err;
        }
        for (size_t i = 1; i <= rules.size() && reachable; ++i) {
            const ZRArgRule& r = rules[i - 1];
            if (r.kind == ZRArgRule::TEXT) continue;
            const std::string label = i <= names.size() ? names[i - 1] : c.member + " argument " + std::to_string(i);
            const int count = std::max<int>(int(i), fewest);
            std::vector<std::string> outside = notNumbers;
            if (r.kind == ZRArgRule::WHOLE) outside.push_back("2.5");
            const double lo = r.loOf ? r.loOf(object) : r.lo, hi = r.hiOf ? r.hiOf(object) : r.hi;
            if (lo <= hi)
                for (double v : {lo - 1, hi + 1, hi * 2 + 1e6, lo - 1e6}) outside.push_back(numtoA(v).Chars());
            if (r.loOf || r.hiOf) outside.push_back("0"), outside.push_back("-1");
            for (const std::string& text : outside) {
                // 0 and -1 may lie inside a range that starts below them.
                if ((text == "0" || text == "-1") && std::stod(text) >= lo && std::stod(text) <= hi) continue;
                const std::string err = call(int(i), InsertCtlChars(ZRString(text.c_str())).Chars(), count);
                EXPECT_NE(err.find(c.member + ": " + label + " = "), std::string::npos)
                    << c.path << " " << label << " = \"" << text << "\": " << err;
                if (!text.empty() && text != "0" && text != "-1" && lo <= hi && std::isdigit(text.back()) &&
                    text.find_first_not_of("0123456789.e+-") == std::string::npos &&
                    err.find("outside") != std::string::npos) {
                    EXPECT_NE(err.find(std::string(numtoA(lo).Chars()) + " to " + numtoA(hi).Chars()), std::string::npos)
                        << c.path << " " << label << " = " << text << ": " << err;
                }
            }
        }
        const std::string now = Value(devtest::kPrj + ".writeblock()");
        EXPECT_EQ(now, tree) << c.path << ": a refused call changed the project";
        tree = now;
    }
    std::printf("[ reached  ] %zu commands walked, %zu declare their arguments (%zu with items to name), %zu take "
                "position lists; %zu calls\n",
                commands.size(), declared, reached, positionLists, calls);
    EXPECT_GE(reached, declared - 2);
    EXPECT_GE(declared, 15u);
    EXPECT_GE(positionLists, 12u);
}

// The calls a user met, on the walked project: each refused with the words
// that name it, and the valid ones beside them computing what they should.
TEST_F(ValueDoors, ListedArgumentCallsAreRefusedAndTheirValidFormsCompute)
{
    Commands(devtest::kPrj, true);
    // The first command of that name whose path ends so.
    const auto find = [&](const std::string& tail) {
        for (const Command& c : commands)
            if (c.path.size() >= tail.size() && c.path.compare(c.path.size() - tail.size(), tail.size(), tail) == 0)
                return c.path;
        ADD_FAILURE() << "no command " << tail;
        return std::string("app.nosuchcommand");
    };
    const std::string evlist = find(".evlist.update"), zfield = find(".calczfield");
    const std::string evl = evlist.substr(0, evlist.rfind('.')), dev = zfield.substr(0, zfield.rfind('.'));
    const std::string cdev = dev + ".cdev";
    const std::string slab = find(".copylayers").substr(0, find(".copylayers").rfind('.'));
    const std::string rib = find(".copyslices").substr(0, find(".copyslices").rfind('.'));
    const int elts = std::stoi(Value(cdev + ".nelts"));
    ASSERT_GE(elts, 5);
    // Two layers and two slices to copy.
    for (int k = 0; k < 2; ++k) Refusal(slab + ".insertlayer(1)"), Refusal(rib + ".insertslice(1)");
    const int layers = std::stoi(Value(slab + ".nlayers")), slices = std::stoi(Value(rib + ".nslice"));
    ASSERT_GE(layers, 2);
    ASSERT_GE(slices, 2);
    const std::string tree = Value(devtest::kPrj + ".writeblock()");
    const std::string e = std::to_string(elts), l = std::to_string(layers), n = std::to_string(slices);
    // The device's length, as the range of a z along it tells it.
    const std::string far = Refusal(dev + ".calczfield(11,0,1e300,0,0,1)");
    const size_t to = far.find("0 to ");
    ASSERT_NE(to, std::string::npos) << far;
    const std::string L = Trimmed(far.substr(to + 5));
    ASSERT_GT(std::stod(L), 0) << far;
    struct Case {
        std::string call, refusal;
    };
    const std::vector<Case> refused = {
        {evl + ".update(0/0, 7)", "update takes no argument; 2 given\n"},
        {evl + ".nevals(nosuchvar)", "nevals takes no argument; 1 given\n"},
        {evl + ".polishevs(1e999)", "polishevs takes no argument; 1 given\n"},
        {evl + ".unalloc(abc)", "unalloc takes no argument; 1 given\n"},
        {rib + ".nslice(1)", "nslice takes no argument; 1 given\n"},
        {slab + ".nlayers(1)", "nlayers takes no argument; 1 given\n"},
        {cdev + ".nelts(1,2,3,4,5,6,7,8,9,10)", "nelts takes no argument; 10 given\n"},
        {cdev + ".copysubelt(0)", "copysubelt: posn1 = 0 is outside its allowed range: 1 to " + e + "\n"},
        {cdev + ".copysubelt(-1)", "copysubelt: posn1 = -1 is outside its allowed range: 1 to " + e + "\n"},
        {cdev + ".copysubelt(1,99)", "copysubelt: posn2 = 99 is outside its allowed range: 1 to " + e + "\n"},
        {cdev + ".copysubelt(1.5)", "copysubelt: posn1 = 1.5 is not a whole number\n"},
        {cdev + ".copysubelt()", "copysubelt takes at least 1 argument (posn1,posn2,...); 0 given\n"},
        {rib + ".copyslices(" + std::to_string(slices + 1) + ")",
         "copyslices: pos1 = " + std::to_string(slices + 1) + " is outside its allowed range: 1 to " + n + "\n"},
        {slab + ".copylayers(1," + std::to_string(layers + 1) + ")",
         "copylayers: pos2 = " + std::to_string(layers + 1) + " is outside its allowed range: 1 to " + l + "\n"},
        {dev + ".calczfield(11,0,abc,0,0,1)", "calczfield: zmax = abc is not a number"},
        {dev + ".calczfield(11,0,1e300,0,0,1)", "calczfield: zmax = 1e300 is outside its allowed range: 0 to " + L + "\n"},
        {dev + ".calczfield(11," + L + ",0,0,0,1)", "calczfield: zmax = 0 is not greater than zmin = " + L + "\n"},
        {dev + ".calczfield(11,-1,0,0,0,1)", "calczfield: zmin = -1 is outside its allowed range: 0 to "},
        {dev + ".calczfield(11,0,0,0,0,1)", "calczfield: zmax = 0 is not greater than zmin = 0\n"},
        {dev + ".calczfield(11,0," + L + ",1e999,0,1)", "calczfield: xpoint = 1e999 is not a finite number"},
        {dev + ".calczfield(11,0," + L + ",0,0,9)", "calczfield: direction = 9 is outside its allowed range: 0 to 2\n"},
        {dev + ".calczfield(1,0," + L + ",0,0,1)", "calczfield: nzStep = 1 is outside its allowed range: 2 to 100000\n"},
        {dev + ".calczfield(11,0,0,0,0)", "calczfield takes 6 arguments (nzStep, zmin, zmax, xpoint, ypoint, direction); 5 given\n"},
        {dev + ".calcmodepower()", "calcmodepower takes at least 1 argument"},
        {dev + ".analderivs_setinput(1,nosuchvar)", "analderivs_setinput: analderivs_setinput argument 2 = nosuchvar"},
    };
    for (const Case& c : refused) {
        const std::string err = Refusal(c.call);
        EXPECT_EQ(err.substr(0, c.refusal.size()), c.refusal) << c.call;
    }
    EXPECT_EQ(Value(devtest::kPrj + ".writeblock()"), tree) << "a refused call changed the project";

    // The valid forms: the counts answer as they stand, and what is copied
    // is what a paste puts back, in the order it had.
    EXPECT_EQ(Value(cdev + ".nelts()"), e);
    EXPECT_EQ(Value(evl + ".nevals"), "0");
    EXPECT_EQ(Refusal(slab + ".layers[1].size = 0.25"), "");
    EXPECT_EQ(Refusal(slab + ".layers[2].size = 0.5"), "");
    EXPECT_EQ(Refusal(slab + ".copylayers(1,2)"), "");
    EXPECT_EQ(Refusal(slab + ".pastelayers(" + std::to_string(layers + 1) + ")"), "");
    EXPECT_EQ(Value(slab + ".nlayers"), std::to_string(layers + 2));
    EXPECT_EQ(Value(slab + ".layers[" + std::to_string(layers + 1) + "].size"), "0.25");
    EXPECT_EQ(Value(slab + ".layers[" + std::to_string(layers + 2) + "].size"), "0.5");
    EXPECT_EQ(Refusal(rib + ".copyslices(" + n + ")"), "");
    EXPECT_EQ(Refusal(rib + ".pasteslices(1)"), "");
    EXPECT_EQ(Value(rib + ".nslice"), std::to_string(slices + 1));
    EXPECT_EQ(Value(rib + ".slices[1].width"), Value(rib + ".slices[" + std::to_string(slices + 1) + "].width"));
}

// Whether a description's argument name names a text: a name of a thing
// ("newname", "wgname1", "filename", "matfname"), a node or shape type by
// name, a path, a block of text, a label, a number format or an
// expression.  Every other argument is a number.
bool IsTextArgument(std::string name)
{
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool endsInName = name.size() >= 4 && name.compare(name.size() - 4, 4, "name") == 0;
    return endsInName || name == "blocktype" || name == "type" || name == "path" || name == "text" ||
           name == "label" || name == "format" || name == "expression";
}

// Every number argument of every published command with a bounded argument
// list, given every bad text (the arguments before it given 1, or a text
// for a text argument: a file of the test's own, a parameter that exists,
// else an empty text): refused naming the argument and the text, the
// project as it was.  An argument whose command refuses every text alike
// is not reached (an argument before it stands in the way) and is counted
// apart.
TEST_F(ValueDoors, EveryNumberArgumentRefusesWhatIsNoNumber)
{
    // Every list of a section's own parameters holds one, "q", which a
    // label argument names.
    Commands(devtest::kPrj, true);
    for (const Command& c : std::vector<Command>(commands))
        if (c.member == "add" && c.path.find(".varlist.") != std::string::npos) Do(c.path + "(\"q\")");
    Commands(devtest::kPrj, true);
    std::string tree = Value(devtest::kPrj + ".writeblock()");
    // A file argument names a file of a directory of the test's own; any
    // other text argument is empty.
    const fs::path dir = fs::temp_directory_path() / ("valueargs" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto Filler = [&](const std::string& name) {
        const bool file = name.find("file") != std::string::npos || name == "fname" || name == "pathname";
        return std::string(InsertCtlChars(ZRString(file ? (dir / "out").c_str() : name == "label" ? "q" : "")).Chars());
    };
    size_t reached = 0, unreached = 0, given = 0;
    std::string notReached;
    for (const Command& c : commands) {
        const int limit = zrCommandArgLimit(c.description.c_str());
        if (limit < 1) continue;
        const std::vector<std::string> names = zrCommandArgNames(c.description.c_str());
        for (int i = 1; i <= limit; ++i) {
            const std::string name = size_t(i) <= names.size() ? names[size_t(i - 1)] : "";
            if (IsTextArgument(name)) continue;
            const std::string label = name.empty() ? c.member + " argument " + std::to_string(i) : name;
            // The arguments up to this one; all the list holds when that
            // is refused alike whatever this one is.
            auto call = [&](const std::string& text, int upTo) {
                std::string args;
                for (int k = 1; k <= upTo; ++k) {
                    const std::string other = size_t(k) <= names.size() ? names[size_t(k - 1)] : "";
                    args += k > 1 ? "," : "";
                    args += k == i ? InsertCtlChars(ZRString(text.c_str())).Chars()
                                   : (IsTextArgument(other) ? Filler(other) : "1");
                }
                return ribtest::Refusal(cmd, c.path + "(" + args + ")");
            };
            std::vector<std::string> errs;
            bool alike = true;
            for (int upTo : {i, limit}) {
                errs.clear();
                for (const std::string& text : BadTexts()) errs.push_back(call(text, upTo));
                alike = true;
                for (const std::string& e : errs) alike = alike && e == errs.front();
                if (!alike || upTo == limit) break;
            }
            given += errs.size();
            // A definition (a variable's value) may be complex, as every
            // variable may; a path's expression emptied is its 0 (and saved
            // as "0").
            const bool definition = name == "value";
            for (size_t t = 0; t < errs.size(); ++t) {
                if (definition && BadTexts()[t] == kComplexText) continue;
                if (name == "redundant" && BadTexts()[t].empty()) continue;
                EXPECT_NE(errs[t], "") << c.path << ": " << label << " took \"" << BadTexts()[t] << "\"";
            }
            if (definition) call("0", i);  // the value of a new parameter
            if (alike) {
                ++unreached;
                notReached += " " + c.member + ":" + label + " (" + Trimmed(errs.front()) + ")";
                continue;
            }
            ++reached;
            for (size_t t = 0; t < errs.size(); ++t) {
                const std::string& text = BadTexts()[t];
                const std::string& err = errs[t];
                if (err.empty()) continue;
                // A definition's refusal names what it defines, "q = TEXT".
                EXPECT_TRUE(err.find(label) != std::string::npos || err.find(c.member) != std::string::npos ||
                            (definition && err.find("q = ") != std::string::npos))
                    << c.path << " " << label << " = \"" << text << "\": " << err;
                if (!text.empty()) {
                    EXPECT_TRUE(err.find(text) != std::string::npos ||
                                err.find(InsertCtlChars(ZRString(text.c_str())).Chars()) != std::string::npos)
                        << c.path << " " << label << " = \"" << text << "\": " << err;
                }
            }
            const std::string now = Value(devtest::kPrj + ".writeblock()");
            EXPECT_EQ(now, tree) << c.path << ": a refused " << label << " changed the project";
            tree = now;
        }
    }
    fs::remove_all(dir);
    std::printf("[ reached  ] %zu number arguments given %zu texts each (%zu in all); %zu not reached:%s\n", reached,
                BadTexts().size(), given, unreached, notReached.c_str());
    EXPECT_GE(reached, 100u);
}


// The texts each number field of a file is given: every bad text that
// stands in a file as one field (a blank ends a field there), and a
// complex value as the file quotes an expression.  The quoted "4" is the
// file's own form of the expression 4 and may be taken as that.
std::vector<std::string> FileFieldTexts()
{
    std::vector<std::string> texts;
    for (const std::string& t : BadTexts())
        texts.push_back(t);
    texts.push_back("\"1+sqrt(-1)\"");
    return texts;
}

// Fields that a file holds as text, not as numbers: named by their block
// type, the comment their line carries and the first field (from 0) of
// the text.  The test fails when one of them refuses every text (strike it
// from the list then) and when any other field takes one.
const std::map<std::string, size_t>& FieldsHeldAsText()
{
    static const std::map<std::string, size_t> text = {
        // The solver's own parameter text, kept as the file holds it and
        // refused by the solver when it runs.
        {"zidod_parms | lambda hCurv solverID Hsymmetries Vsymmetries solverParms", 5},
    };
    return text;
}

// Whether a text stands in a file as other than one field: a blank splits
// it in two, "//" makes the rest of the line a comment, nothing leaves the
// field out.
bool SplitsAField(const std::string& t)
{
    return t.empty() || t.find_first_of(" \t") != std::string::npos || t.find("//") != std::string::npos;
}

// Readers that still read a line short of a field, or with a field more,
// as a line of their form (a missing field as an undefined one, a field
// beyond the form ignored or shifted into the next), or refuse it without
// quoting the line: named as in FieldsHeldAsText.  Each of them is still
// given every text; one that takes a text that is one field fails the
// test, and one that refuses every text as it should fails it too (strike
// it from the list then).
const std::set<std::string>& ReadersTakingSplitFields()
{
    static const std::set<std::string> readers = {
        "fwg_layers | ",
        "zidod_parms | lambda hCurv solverID Hsymmetries Vsymmetries solverParms",
        "mwg_wguide | width[um] height[um] snapGridX snapGridY",
        "SVdeviceNode | propMethod propTolerance propMinStepsizeFrac jointMethod jointNormalise enmodesharing",
        "SVInputDefinition | input type",
    };
    return readers;
}

// Every number field of every block the saved project holds, given each
// text in the file: the open reports a syntax error that quotes the text.
TEST_F(ValueDoors, EveryNumberFieldOfEveryBlockRefusesWhatIsNoNumber)
{
    // Thousands of small files are written and read once each: in memory
    // where the system keeps a file system there.
    std::error_code shm;
    const fs::path base = fs::is_directory("/dev/shm", shm) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    const fs::path dir = base / ("valuedoors" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "all.prj";
    Do(devtest::kPrj + ".savetofile(\"" + file.string() + "\")");
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 20u);
    const fs::path changed = dir / "changed.prj";
    auto open = [&](const std::vector<std::string>& text, std::string& reply) {
        std::ofstream out(changed, std::ios::trunc);
        for (const std::string& l : text) out << l << "\n";
        out.close();
        ribtest::Refusal(cmd, "app.closeall()");
        ResetSyntaxErrFlag();
        reply = ribtest::Refusal(cmd, "app.openproject(\"" + changed.string() + "\")");
        return std::string(GetSyntaxErrText());
    };
    // What the opens print is held while a field is given its texts and
    // let go before the field is judged.
    std::string reply;
    testing::internal::CaptureStdout();
    const std::string first = open(lines, reply);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(GetSyntaxErrFlag()) << first << reply;
    // The blocks each line stands in, outermost first, a block's begin and
    // end lines in it.
    std::vector<std::vector<size_t>> within(lines.size());
    {
        std::vector<size_t> stack;
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string t = Trimmed(lines[n]);
            t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
            if (lines[n].find("begin <") != std::string::npos) stack.push_back(n);
            within[n] = stack;
            if (t == "end" && !stack.empty()) stack.pop_back();
        }
    }
    // A field is given its texts in a smaller file that still opens clean:
    // at each depth, from the project's nodes inwards, the blocks beside
    // the one the line stands in are left out when the file opens clean
    // without them (a block the line's block refers to stays), and then
    // the blocks two levels inside the line's own block (a device's
    // elements for a line of the device).  Each such file is opened once,
    // unchanged, before it is used.
    std::map<std::vector<size_t>, bool> clean;  // by the blocks kept alone
    auto without = [&](size_t n, const std::vector<size_t>& alone, size_t& at) {
        std::vector<std::string> kept;
        for (size_t k = 0; k < lines.size(); ++k) {
            bool keep = true;
            for (size_t d = 1; d < within[k].size() && d < within[n].size() && keep; ++d) {
                if (within[k][d] == within[n][d]) continue;
                keep = std::find(alone.begin(), alone.end(), d) == alone.end();
                break;
            }
            const size_t m = within[n].size();
            if (keep && std::find(alone.begin(), alone.end(), m) != alone.end() && within[k].size() >= m + 2 &&
                within[k][m - 1] == within[n][m - 1])
                keep = false;
            if (k == n) at = kept.size();
            if (keep) kept.push_back(lines[k]);
        }
        return kept;
    };
    auto smallest = [&](size_t n, size_t& at) {
        std::vector<size_t> alone;  // the depths at which the line's block is alone
        for (size_t d = 1; d <= within[n].size(); ++d) {
            std::vector<size_t> trial = alone, key;
            trial.push_back(d);
            for (size_t e : trial) key.push_back(e < within[n].size() ? within[n][e] : lines.size() + within[n][e - 1]);
            auto found = clean.find(key);
            if (found == clean.end()) {
                std::string r;
                open(without(n, trial, at), r);
                found = clean.emplace(key, !GetSyntaxErrFlag() && r.empty()).first;
            }
            if (found->second) alone = trial;
        }
        return without(n, alone, at);
    };
    const std::vector<std::string> fileTexts = FileFieldTexts();
    size_t reached = 0, given = 0;
    std::vector<std::string> blocks;  // the block types the line stands in
    std::set<std::string> openSeen, splitTaken;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const size_t begin = line.find("begin <");
        if (begin != std::string::npos) {
            const size_t close = line.find_first_of("(>", begin + 7);
            blocks.push_back(line.substr(begin + 7, close - begin - 7));
            continue;
        }
        if (Trimmed(line).find_first_not_of(' ') != std::string::npos &&
            Trimmed(line).substr(Trimmed(line).find_first_not_of(' ')) == "end") {
            if (!blocks.empty()) blocks.pop_back();
            continue;
        }
        const size_t comment = line.find("//");
        const std::string body = line.substr(0, comment);
        std::string note = comment == std::string::npos ? "" : Trimmed(line.substr(comment + 2));
        note.erase(0, note.find_first_not_of(' '));
        const std::string reader = (blocks.empty() ? "" : blocks.back()) + " | " + note;
        size_t textFrom = std::string::npos;
        for (const auto& [known, from] : FieldsHeldAsText())
            if (reader.compare(0, known.size(), known) == 0) textFrom = from;
        size_t index = 0;
        // Each blank-separated field of the line that is a number.
        for (size_t a = body.find_first_not_of(' '); a != std::string::npos && a < body.size();) {
            size_t b = body.find(' ', a);
            if (b == std::string::npos) b = body.size();
            const std::string field = body.substr(a, b - a);
            double v = 0;
            // A text in two fields just before the line's text runs into it.
            const bool asText = index >= textFrom;
            const bool beforeText = index + 1 == textFrom;
            ++index;
            if (field[0] != '"' && zrStringToNumber<double>(ZRString(field.c_str()), v)) {
                ++reached;
                size_t at = n;
                testing::internal::CaptureStdout();
                const std::vector<std::string> unit = smallest(n, at);
                struct Opened {
                    std::string line, printed;
                    bool refused;
                };
                std::vector<Opened> opened;
                for (const std::string& text : fileTexts) {
                    std::vector<std::string> copy = unit;
                    copy[at] = line.substr(0, a) + text + line.substr(b);
                    const std::string printed = open(copy, reply);
                    opened.push_back({copy[at], printed + reply, GetSyntaxErrFlag() || !reply.empty()});
                }
                testing::internal::GetCapturedStdout();
                for (size_t t = 0; t < opened.size(); ++t) {
                    const std::string& text = fileTexts[t];
                    const std::string& printed = opened[t].printed;
                    const bool refused = opened[t].refused;
                    ++given;
                    if (asText) {
                        if (!refused) openSeen.insert(reader);
                        continue;
                    }
                    if (beforeText && text.find_first_of(" \t") != std::string::npos) continue;
                    if (!refused && text == "\"4\"") continue;
                    // A line's last field given "4 // 4" is 4 and a comment.
                    const bool last = body.find_first_not_of(' ', b) == std::string::npos;
                    if (!refused && last && text == "4 // 4") continue;
                    if (SplitsAField(text) && ReadersTakingSplitFields().count(reader)) {
                        std::string shown = Trimmed(opened[t].line.substr(0, opened[t].line.find("//")));
                        shown.erase(0, shown.find_first_not_of(' '));
                        if (!refused || printed.find(text.empty() ? shown : text) == std::string::npos) {
                            splitTaken.insert(reader);
                            continue;
                        }
                    }
                    EXPECT_TRUE(refused) << "line " << n + 1 << " (" << reader << ") field \"" << field << "\" given "
                                         << text << ":\n" << opened[t].line;
                    // The message quotes the text as the file holds it.
                    std::string shown = text;
                    if (!shown.empty() && shown.front() == '"') shown = shown.substr(1, shown.size() - 2);
                    // A comment is no part of what the reader quotes.
                    if (text.find("//") != std::string::npos) {
                        shown = Trimmed(opened[t].line.substr(0, opened[t].line.find("//")));
                        shown.erase(0, shown.find_first_not_of(' '));
                    }
                    if (refused) {
                        EXPECT_NE(printed.find(shown), std::string::npos)
                            << "line " << n + 1 << " (" << reader << ") given " << text << ":\n" << printed;
                    }
                }
            }
            a = body.find_first_not_of(' ', b);
        }
    }
    std::printf("[ reached  ] %zu number fields in %zu lines of the saved project, %zu texts given\n", reached,
                lines.size(), given);
    EXPECT_GE(reached, 100u);
    for (const auto& [known, from] : FieldsHeldAsText()) {
        bool seen = false;
        for (const std::string& r : openSeen) seen = seen || r.compare(0, known.size(), known) == 0;
        EXPECT_TRUE(seen) << "\"" << known << "\" refuses every text now: strike it from the list";
    }
    for (const std::string& r : ReadersTakingSplitFields())
        EXPECT_TRUE(splitTaken.count(r)) << "\"" << r << "\" refuses every split field now: strike it from the list";
    std::printf("[ reached  ] %zu readers still take a split or missing field\n", splitTaken.size());
    fs::remove_all(dir);
}

// The texts a variable's line in a file is given: those that stand in a
// file as one field (a blank ends a field there).
std::vector<std::string> FileTexts()
{
    std::vector<std::string> out;
    for (const std::string& t : BadTexts())
        if (!t.empty() && t.find_first_of(" \t") == std::string::npos && t.find('"') == std::string::npos) out.push_back(t);
    return out;
}

// A variable's definition is held to the same rule by command and by file:
// each bad text is refused naming the variable and the text, the variable
// keeps its value; only a complex value is a value a variable may hold.
TEST_F(ValueDoors, AVariableWhoseDefinitionIsNoNumberCannotBeDefined)
{
    const std::string vars = AddNode("zrVariablesNode", "defs");
    Do(vars + ".addvariable(\"v\")");
    Do(vars + ".setvariable(\"v\",\"3\")");
    for (const std::string& text : BadTexts()) {
        const std::string err =
            ribtest::Refusal(cmd, vars + ".setvariable(\"v\"," + InsertCtlChars(ZRString(text.c_str())).Chars() + ")");
        if (text == kComplexText) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(Value(vars + ".getvariable(\"v\")"), "(1,1)");
            Do(vars + ".setvariable(\"v\",\"3\")");
            continue;
        }
        EXPECT_NE(err.find("v = " + text), std::string::npos) << "\"" << text << "\": " << err;
        EXPECT_EQ(Value(vars + ".getvariable(\"v\")"), "3") << text;
    }
    // A definition that refers back to itself is circular and undone.
    EXPECT_NE(ribtest::Refusal(cmd, vars + ".setvariable(\"v\",\"v+1\")").find("v = v+1"), std::string::npos);
    EXPECT_EQ(Value(vars + ".getvariable(\"v\")"), "3");
    // An expression of other variables stays an expression.
    Do(vars + ".addvariable(\"w\")");
    Do(vars + ".setvariable(\"w\",\"2*v\")");
    Do(vars + ".setvariable(\"v\",\"4\")");
    EXPECT_EQ(Value(vars + ".getvariable(\"w\")"), "8");

    // The same texts in the project file: a syntax error naming the line,
    // and the variable is not defined.
    const fs::path dir = fs::temp_directory_path() / ("valuedefs" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "defs.prj";
    Do(devtest::kPrj + ".savetofile(\"" + file.string() + "\")");
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string saved = all.str();
    const size_t at = saved.find("  w = 2*v");
    ASSERT_NE(at, std::string::npos) << saved;
    for (const std::string& text : FileTexts()) {
        // The file's quoted form is its own; a complex value is a value.
        if (text.find('"') != std::string::npos || text == kComplexText) continue;
        std::ofstream(dir / "bad.prj", std::ios::trunc)
            << saved.substr(0, at) << "  u = " << text << "\n" << saved.substr(at);
        ribtest::Refusal(cmd, "app.closeall()");
        ResetSyntaxErrFlag();
        testing::internal::CaptureStdout();
        ribtest::Refusal(cmd, "app.openproject(\"" + (dir / "bad.prj").string() + "\")");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(GetSyntaxErrFlag()) << text;
        EXPECT_NE(printed.find("in variable definition: u = " + text), std::string::npos) << text << ":\n" << printed;
        EXPECT_NE(ribtest::Refusal(cmd, vars + ".getvariable(\"u\")"), "") << text;
        EXPECT_EQ(Value(vars + ".getvariable(\"w\")"), "8") << text;
    }
    fs::remove_all(dir);
}

// Commands that name what does not exist, or give a name that is no name,
// fail naming it; a readblock line without "=" and a variables node inside
// a variables node are the reader's syntax errors naming the line.
TEST_F(ValueDoors, VariableCommandsThatDoNothingFailNamingIt)
{
    const std::string vars = AddNode("zrVariablesNode", "defs");
    Do(vars + ".addvariable(\"v\")");
    const struct {
        std::string call;
        std::string told;
    } cases[] = {
        {".setvariable(\"nosuch\",\"5\")", "Variable nosuch not found in this variables node"},
        {".setvariable(\"v \",\"5\")", "Variable \"v \" not found in this variables node"},
        {".addvariable(\"a b\")", "Invalid variable name \"a b\""},
        {".addvariable(\"1x\")", "Invalid variable name 1x"},
        {".addvariable(\"\")", "Invalid variable name \"\""},
        {".renamevariable(\"v\",\"a b\")", "Invalid variable name \"a b\""},
        {".renamevariable(\"nosuch\",\"w\")", "Variable nosuch not found in this variables node"},
        {".removevariable(\"nosuch\")", "Variable nosuch not found"},
        {".getvariable(\"nosuch\")", "Variable nosuch not found in this variables node"},
        {".readblock(\"begin <zrVariablesNode(1.0)> \\\"defs\\\"\\n  v = 1\\n  y 2\\nend\\n\")",
         "Missing equals in variable definition: y 2"},
        {".readblock(\"begin <zrVariablesNode(1.0)> \\\"defs\\\"\\n  v = 1\\n  begin <zrVariablesNode(1.0)> "
         "\\\"inner\\\"\\n  b = 5\\n  end\\nend\\n\")",
         "in line: begin <zrVariablesNode(1.0)> \"inner\""},
    };
    for (const auto& c : cases) {
        const std::string err = ribtest::Refusal(cmd, vars + c.call);
        EXPECT_NE(err.find(c.told), std::string::npos) << c.call << ": " << err;
    }
    EXPECT_EQ(Value(vars + ".writeblock()").find("inner"), std::string::npos);
}

// A wavelength given by a variable that has since become complex is
// refused at the update with the field's words, never computed with the
// real part.
TEST_F(ValueDoors, AVariableMadeComplexIsNoWavelength)
{
    const std::string vars = AddNode("zrVariablesNode", "defs");
    Do(vars + ".addvariable(\"L\")");
    Do(vars + ".setvariable(\"L\",\"1.55\")");
    const std::string dev = AddNode("SVdeviceNode", "plain");
    Do(dev + ".lambda = L");
    Do(dev + ".cdev.newwgsect(1)");
    for (const char* text : {"1+sqrt(-1)", "1.55+sqrt(-1)", "sqrt(-1)"}) {
        Do(vars + ".setvariable(\"L\",\"" + text + "\")");
        const std::string err = ribtest::Refusal(cmd, dev + ".update()");
        EXPECT_NE(err.find("lambda = L is complex"), std::string::npos) << text << ": " << err;
    }
}

}  // namespace valuedoors
