// The optimiser's limits and counts take the texts of the one number rule:
// a blank inside a number, a complex value, a word that is no number and a
// count that is not whole are refused where they are given, as fields and
// as arguments of addindepvar, naming the field and the text; the settings
// stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ostrakine_fixture.h"

namespace ostest {
namespace {

TEST_F(Optimiser, LimitsAndCountsRefuseTextsThatAreNoProperNumber)
{
    MakeFixtureT();
    const std::string v = "opt.params.indepvarlist[1].";
    const std::string blank = "is not a number: a blank splits a number or a name";
    const std::string kNoNumber = "(the store's words)";
    const struct {
        std::string field;
        const char* member;
        std::vector<std::pair<std::string, std::string>> texts;
    } rows[] = {
        {v + "minval", "minval",
         {{"2.5 5", blank}, {"-3 3", blank}, {"2+sqrt(-1)", "is complex"}, {"xx", kNoNumber}}},
        {v + "maxval", "maxval", {{"3 3", blank}, {"sqrt(-1)", "is complex"}}},
        {v + "initval", "initval", {{"1 2", blank}, {"(0, 1)", "is complex"}}},
        {"opt.params.maxfnevals", "maxfnevals",
         {{"3 3", blank}, {"0.3/0.1", "is not a whole number"}, {"true", kNoNumber}}},
    };
    for (const auto& r : rows)
        for (const auto& [text, reason] : r.texts) {
            SCOPED_TRACE(r.field + " = " + text);
            const std::string was = Run(r.field);
            ASSERT_EQ(int(zrerr()), 0) << Err();
            Run(r.field + " = " + text);
            // A text that is no number at all fails the store, told in its words.
            EXPECT_EQ(Err(), reason == kNoNumber
                                 ? "could not set \"" + r.field + "\" to \" " + text + "\": not a number\n"
                                 : std::string(r.member) + " = " + text + " " + reason + "\n");
            EXPECT_EQ(Run(r.field), was);
        }
    const struct {
        const char* command;
        const char* message;
    } calls[] = {
        {"opt.params.addindepvar(\"w\",-3 3,5,0)", "minval = -3 3 is not a number: a blank splits a number or a name\n"},
        {"opt.params.addindepvar(\"w\",-5,5 5,0)", "maxval = 5 5 is not a number: a blank splits a number or a name\n"},
        {"opt.params.addindepvar(\"w\",-5,5,sqrt(-1))", "initval = sqrt(-1) is complex\n"},
        {"opt.params.addindepvar(\"w\",-5,5,0/0)", "initval = 0/0 cannot be evaluated: division by zero\n"},
        {"opt.params.removeindepvar(1.5)", "idx = 1.5 is not a whole number\n"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.command);
        Run(c.command);
        EXPECT_EQ(Err(), c.message);
        EXPECT_EQ(opt->getParms().indepvarlist.size(), 2) << "no variable added or removed";
    }
}

}  // namespace
}  // namespace ostest
