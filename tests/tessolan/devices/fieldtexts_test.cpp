// The texts a user gives to a device's numeric fields and to the numeric
// arguments of its commands, through the command language: each class of
// text that is no proper number is refused where it is given, with a
// message naming the field and the text as given, and the value reads back
// as before: names no variable bears, complex values for real fields,
// blanks inside a number, counts that are not whole or no number at all,
// positions that are not finite; a long refused text keeps its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../deviceproject_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svscannode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtask.h"

namespace fieldtexts {

const std::string kPrj = "app.subnodes[1]";
// The reason of a text that is no number at all, which the store tells as
// "could not set \"PATH\" to \"TEXT\": not a number".
const std::string kNoNumber = "(the store's words)";

// A slab guide and a device on it: a section whose length is the variable
// LB, a joint and a periodic section of three cells; a second device of a
// taper, a bend and a free-space joint, and a scanner beside them.
class FieldTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        zrerr().reset();
        ribtest::InstallDeviceProjectTypes(manager);
        svRegisterScanNodeType(manager.getMetaDataTable());
        Do("app.addsubnode(\"tessolan_prj\",\"p\")");
        Do(kPrj + ".addsubnode(\"zrVariablesNode\",\"vars\")");
        vars = kPrj + ".subnodes[1]";
        Do(vars + ".addvariable(\"LB\")");
        Do(vars + ".setvariable(\"LB\",\"2\")");
        Do(kPrj + ".addsubnode(\"rwguideNode\",\"slab\")");
        const std::string g = kPrj + ".subnodes[2]";
        Do(g + ".evlist.svp.lambda = 1.55");
        Do(g + ".evlist.svp.solvid = 6");
        Do(g + ".evlist.svp.buff=\"V3 1 300 300 15 25 0 5 5\"");
        Do(g + ".evlist.mlp.maxnmodes = 2");
        const double widths[] = {1.85, 0.3, 1.85}, index[] = {1.444, 3.476, 1.444};
        ribtest::SlabSlices([this](const std::string& l) { return Do(l); }, g, widths, index);
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"dev\")");
        dev = kPrj + ".subnodes[3]";
        Do(dev + ".lambda = 1.55");
        Do(dev + ".cdev.newwgsect(1,\"slab\",1)");
        Do(dev + ".cdev.eltlist[1].length = LB");
        Do(dev + ".cdev.newsjoint(2)");
        Do(dev + ".cdev.newpsect(3)");
        Do(Elt(3) + ".newwgsect(\"slab\",1)");
        Do(Elt(3) + ".newsjoint()");
        Do(Elt(3) + ".subsect.length = 0.5");
        Do(Elt(3) + ".nperiod = 3");
        // Never computed: its elements only take texts.
        Do(kPrj + ".addsubnode(\"SVdeviceNode\",\"shapes\")");
        dev2 = kPrj + ".subnodes[4]";
        Do(dev2 + ".cdev.newwgsect(1,\"slab\",1)");
        Do(dev2 + ".cdev.newsjoint(2)");
        Do(dev2 + ".cdev.newtaper(3,\"slab\",\"slab\")");
        Do(dev2 + ".cdev.newsjoint(4)");
        Do(dev2 + ".cdev.newbend(5,\"slab\")");
        Do(dev2 + ".cdev.newfsjoint(6)");
        Do(dev2 + ".cdev.newwgsect(7,\"slab\",1)");
        Do(kPrj + ".addsubnode(\"SVScanNode\",\"scan\")");
        scan = kPrj + ".subnodes[5]";
    }
    void TearDown() override
    {
        zrTask::StopWorkerThreads();
        ribtest::CloseProjects(manager);
        zrerr().reset();
    }
    std::string Elt(int k) { return dev + ".cdev.eltlist[" + std::to_string(k) + "]"; }
    std::string Shape(int k) { return dev2 + ".cdev.eltlist[" + std::to_string(k) + "]"; }
    std::string Do(const std::string& line) { return ribtest::Do(cmd, line); }
    // The error text of a command ("" for none), the record left clear.
    std::string Refusal(const std::string& line) { return ribtest::Refusal(cmd, line); }
    struct Field {
        std::string path;
        const char* member;
    };
    // The real fields: lengths, angles, a scanner's ends, the wavelength.
    std::vector<Field> RealFields()
    {
        return {{Elt(1) + ".length", "length"},      {Elt(3) + ".subsect.length", "length"},
                {Shape(3) + ".length", "length"},    {Shape(5) + ".h_angle", "h_angle"},
                {Shape(5) + ".v_angle", "v_angle"},  {Shape(6) + ".length", "length"},
                {scan + ".xstart", "xstart"},        {scan + ".xend", "xend"},
                {dev + ".lambda", "lambda"}};
    }
    // The integer fields: counts and choices.
    std::vector<Field> WholeFields()
    {
        return {{Elt(3) + ".nperiod", "nperiod"},         {Elt(1) + ".mlp.maxnmodes", "maxnmodes"},
                {Elt(1) + ".mlp.nx", "nx"},               {dev + ".mlp.maxnmodes", "maxnmodes"},
                {scan + ".nsteps", "nsteps"},             {Shape(6) + ".nxsize", "nxsize"},
                {Shape(6) + ".nysize", "nysize"},         {Elt(2) + ".method", "method"},
                {dev + ".joint_method", "joint_method"},  {dev + ".prop_enablemodesharing", "prop_enablemodesharing"}};
    }
    // Each text is refused on each field with "MEMBER = TEXT REASON" and
    // the field reads back as it was.
    void ExpectRefused(const std::vector<Field>& fields, const std::vector<std::pair<std::string, std::string>>& texts)
    {
        for (const Field& f : fields)
            for (const auto& [text, reason] : texts) {
                SCOPED_TRACE(f.path + " = " + text);
                const std::string was = Do(f.path);
                // A text that is no number at all fails the store, told in its words.
                EXPECT_EQ(Refusal(f.path + " = " + text),
                          reason == kNoNumber ? "could not set \"" + f.path + "\" to \" " + text + "\": not a number\n"
                                              : std::string(f.member) + " = " + text + " " + reason + "\n");
                EXPECT_EQ(Do(f.path), was) << "the refused text must not be kept";
            }
    }

    zrProjectManager manager;
    wgtest::AppInterp cmd;
    std::string vars, dev, dev2, scan;
};

TEST_F(FieldTexts, NamesNoVariableBearsAreRefusedWhereTheyAreSet)
{
    const std::string undefined = "refers to undefined variable Lb";
    std::vector<Field> fields = RealFields();
    for (const Field& f : WholeFields()) fields.push_back(f);
    ExpectRefused(fields, {{"Lb", undefined},
                           {"Lb+1", undefined},
                           {"2*Lb-LB", undefined},
                           {"Lb*lb", "refers to undefined variables Lb, lb"}});
    // The name that exists is taken, and the device computes with it.
    EXPECT_EQ(Refusal(Elt(1) + ".length = LB+1"), "");
    EXPECT_EQ(Refusal(dev + ".update()"), "");
}

TEST_F(FieldTexts, ANameThatStopsExistingFailsTheUpdate)
{
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    // The section's length names LB; once LB is renamed, the length is no
    // number, and the update says so instead of computing a section of
    // length 0.
    Do(vars + ".renamevariable(\"LB\",\"LC\")");
    EXPECT_EQ(Refusal(dev + ".update()"), "length = LB refers to undefined variable LB\n");
    Do(vars + ".renamevariable(\"LC\",\"LB\")");
    EXPECT_EQ(Refusal(dev + ".update()"), "");
    // The same for a count given as an expression.
    Do(vars + ".addvariable(\"N\")");
    Do(vars + ".setvariable(\"N\",\"3\")");
    ASSERT_EQ(Refusal(Elt(3) + ".nperiod = N"), "");
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    Do(vars + ".removevariable(\"N\")");
    EXPECT_EQ(Refusal(dev + ".update()"), "nperiod = N refers to undefined variable N\n");
    // A field that has no range of its own, a slice's width: its guide's
    // update fails with the warning's words instead of a slice of width 0.
    const std::string g = kPrj + ".subnodes[2]";
    ASSERT_EQ(Refusal(g + ".slices[2].width = 0.15*LB"), "");
    ASSERT_EQ(Refusal(g + ".evlist.update()"), "");
    Do(vars + ".renamevariable(\"LB\",\"LC\")");
    EXPECT_EQ(Refusal(g + ".evlist.update()"), "Expression \" 0.15*LB\" refers to undefined variable LB\n");
    Do(vars + ".renamevariable(\"LC\",\"LB\")");
    EXPECT_EQ(Refusal(g + ".evlist.update()"), "");
    // Nor a real width whose variable now makes it complex, where the real
    // part alone would be computed; a variable cannot be made infinite.
    Do(vars + ".addvariable(\"q\")");
    Do(vars + ".setvariable(\"q\",\"4\")");
    ASSERT_EQ(Refusal(g + ".slices[2].width = 0.1*sqrt(q)"), "");
    ASSERT_EQ(Refusal(g + ".evlist.update()"), "");
    Do(vars + ".setvariable(\"q\",\"-4\")");
    EXPECT_EQ(Refusal(g + ".evlist.update()"), "Expression \" 0.1*sqrt(q)\" is complex\n");
    EXPECT_EQ(Refusal(vars + ".setvariable(\"q\",\"1e309*1e309\")"), "q = 1e309*1e309 is not a finite number\n");
    EXPECT_EQ(Refusal(g + ".evlist.update()"), "Expression \" 0.1*sqrt(q)\" is complex\n");
    Do(vars + ".setvariable(\"q\",\"4\")");
    EXPECT_EQ(Refusal(g + ".evlist.update()"), "");
    // A count whose variable now gives a fraction is refused as well.
    Do(vars + ".addvariable(\"N\")");
    Do(vars + ".setvariable(\"N\",\"2.5\")");
    EXPECT_EQ(Refusal(dev + ".update()"), "nperiod = N is not a whole number\n");
}

TEST_F(FieldTexts, ComplexValuesAreRefusedByRealFields)
{
    std::vector<Field> fields = RealFields();
    for (const Field& f : WholeFields()) fields.push_back(f);
    ExpectRefused(fields, {{"2+sqrt(-1)", "is complex"}, {"sqrt(-4)", "is complex"}, {"(1, 1)", "is complex"}});
}

TEST_F(FieldTexts, BlanksInsideANumberAreRefused)
{
    const std::string blank = "is not a number: a blank splits a number or a name";
    std::vector<Field> fields = RealFields();
    for (const Field& f : WholeFields()) fields.push_back(f);
    ExpectRefused(fields, {{"3 3", blank}, {"2.5 5", blank}, {"-3 3", blank}, {"L B", blank}, {"1e 3", blank}});
    // Blanks between the parts of an expression are no fault.
    EXPECT_EQ(Refusal(Elt(1) + ".length = 2 * LB - 1"), "");
    EXPECT_EQ(Do(Elt(1) + ".length"), " 2 * LB - 1\n");
}

TEST_F(FieldTexts, CountsAreWholeNumbersHoweverTheyAreWritten)
{
    ExpectRefused(WholeFields(), {{"3.0000000000000004", "is not a whole number"},
                                  {"0.3/0.1", "is not a whole number"},  // 2.9999999999999996
                                  {"2.9999999999999996", "is not a whole number"},
                                  {"true", "refers to undefined variable true"},
                                  {"\"\"", kNoNumber},
                                  {"4 4", "is not a number: a blank splits a number or a name"}});
    // An expression whose value is exactly whole is taken as that count:
    // 0.2*15 is exactly 3 in binary floating point.
    EXPECT_EQ(Refusal(Elt(3) + ".nperiod = 0.2*15"), "");
    EXPECT_EQ(Refusal(Elt(1) + ".mlp.maxnmodes = 0.2*15"), "");
    EXPECT_EQ(Refusal(dev + ".update()"), "");
}

TEST_F(FieldTexts, NumericArgumentsOfCommandsFollowTheSameRule)
{
    ASSERT_EQ(Refusal(dev + ".update()"), "");
    const std::string count = Do(dev + ".cdev.nelts");
    const struct {
        std::string command;
        const char* message;
    } cases[] = {
        {dev + ".calcfieldprofile(0/0,0,0,0)", "zpos out of range: zpos = 0/0 cannot be evaluated: division by zero\n"},
        {dev + ".calcfieldprofile(nan,0)", "zpos out of range: zpos = nan is not a finite number\n"},
        {dev + ".calcfieldprofile(1 1,0)", "zpos out of range: zpos = 1 1 is not a number: a blank splits a number or a name\n"},
        {dev + ".calcfieldprofile(1,0.5)", "fieldType = 0.5 is not a whole number\n"},
        {dev + ".calcfieldprofile(1,0,1 1,0)", "refelt out of range: refelt = 1 1 is not a number: a blank splits a number or a name\n"},
        {dev + ".calcfieldprofile(1,0,0,1x)", "parse error: refpt = 1x is not a number\n"},
        {dev + ".calcfieldprofile(1,0,0,sqrt(-1))", "refpt out of range: refpt = sqrt(-1) is complex\n"},
        {dev + ".cdev.newwgsect(4,\"slab\",0/0)", "molabsrc = 0/0 cannot be evaluated: division by zero\n"},
        {dev + ".cdev.newwgsect(4.5,\"slab\")", "pos = 4.5 is not a whole number\n"},
        {dev + ".cdev.newsjoint(4 0)", "pos = 4 0 is not a number: a blank splits a number or a name\n"},
        {dev + ".calcoutputfield(3,1.5)", "refpt out of range: refpt = 1.5 is not a whole number\n"},
        {dev + ".calcoutputfield(3 0,1)", "fieldType = 3 0 is not a number: a blank splits a number or a name\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string e = Refusal(c.command);
        EXPECT_EQ(e, c.message);
        EXPECT_EQ(Do(dev + ".cdev.nelts"), count) << "nothing inserted";
    }
    // Beyond the device, the words of the profile's own check come first.
    EXPECT_EQ(Refusal(dev + ".calcfieldprofile(1000,0)").rfind("zpos out of range: zpos = 1000 is outside its allowed range: 0 to ", 0), 0u);
}

TEST_F(FieldTexts, ALongRefusedTextIsCutAndKeepsItsReason)
{
    std::string text = "1";
    while (text.size() < 65536) text += "+0";
    const std::string was = Do(Elt(1) + ".length");
    const std::string e = Refusal(Elt(1) + ".length = " + text);
    EXPECT_EQ(e.rfind("could not set \"" + Elt(1) + ".length\" to \" 1+0+0+0", 0), 0u) << e.substr(0, 200);
    const std::string tail =
        "... (" + std::to_string(text.size() + 1) + " characters in all)\": not a number: expression too complicated: its translation goes more than "
        "5000 levels deep\n";
    ASSERT_GE(e.size(), tail.size());
    EXPECT_EQ(e.substr(e.size() - tail.size()), tail) << e.substr(e.size() > 300 ? e.size() - 300 : 0);
    EXPECT_LT(e.size(), 400u);
    EXPECT_EQ(Do(Elt(1) + ".length"), was);
}

}  // namespace fieldtexts
