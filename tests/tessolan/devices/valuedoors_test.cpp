// Every door a value enters by holds it to one rule, checked by walking the
// program's own tables rather than a list of fields: a project with a node
// of every kind the project may hold, and a device with an element of
// every kind its insertion commands make, is walked through the publish
// registry; every settable numeric field is given each text that is no
// number (or not the field's kind), and must refuse it, naming itself,
// with its value as it was, or take it as the value it means; every
// published command is called with one argument more than its
// description lists and must refuse, naming itself; and every number
// field of every block the saved project holds is given the same texts in
// the file and must be a syntax error naming the line.
#include <gtest/gtest.h>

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
};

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
                commands.push_back({at, name, k.getDescription().Chars()});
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
                        commands.push_back({path + "." + kids[i].getName().Chars(), kids[i].getName().Chars(),
                                            kids[i].getDescription().Chars()});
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
        const int limit = zrCommandArgLimit(c.description.c_str());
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


// The texts each number field of a file is given: one of each kind of
// fault (a number run into letters, an exponent without digits, a blank
// that is no ASCII blank, two numbers run together by a mark, what is no
// finite number, a complex value).  Every field of a file goes through a
// whole open, so the full list is left to the command doors above.
const std::vector<std::string>& FileFieldTexts()
{
    static const std::vector<std::string> texts = {"7x", "4e", "4\xC2\xA0" "4", "4,4", "nan", "\"1+sqrt(-1)\""};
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

// Every number field of every block the saved project holds, given each
// text in the file: the open reports a syntax error that quotes the text.
TEST_F(ValueDoors, EveryNumberFieldOfEveryBlockRefusesWhatIsNoNumber)
{
    const fs::path dir = fs::temp_directory_path() / ("valuedoors" + std::to_string(::getpid()));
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
        testing::internal::CaptureStdout();
        reply = ribtest::Refusal(cmd, "app.openproject(\"" + changed.string() + "\")");
        return testing::internal::GetCapturedStdout();
    };
    std::string reply;
    open(lines, reply);
    ASSERT_FALSE(GetSyntaxErrFlag()) << reply;
    size_t reached = 0, given = 0;
    std::vector<std::string> blocks;  // the block types the line stands in
    std::set<std::string> openSeen;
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
            const bool asText = index++ >= textFrom;
            if (field[0] != '"' && zrStringToNumber<double>(ZRString(field.c_str()), v)) {
                ++reached;
                for (const std::string& text : FileFieldTexts()) {
                    std::vector<std::string> copy = lines;
                    copy[n] = line.substr(0, a) + text + line.substr(b);
                    ++given;
                    const std::string printed = open(copy, reply);
                    const bool refused = GetSyntaxErrFlag() || !reply.empty();
                    if (asText) {
                        if (!refused) openSeen.insert(reader);
                        continue;
                    }
                    EXPECT_TRUE(refused) << "line " << n + 1 << " (" << reader << ") field \"" << field << "\" given "
                                         << text << ":\n" << copy[n];
                    // The message quotes the text as the file holds it.
                    std::string shown = text;
                    if (shown.front() == '"') shown = shown.substr(1, shown.size() - 2);
                    if (refused) {
                        EXPECT_NE((printed + reply).find(shown), std::string::npos)
                            << "line " << n + 1 << " (" << reader << ") given " << text << ":\n" << printed << reply;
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
