// Every class the program makes by name: its registered base and whether
// it has a factory, and the classes still to come.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "tessolan/engines/wgevlist.h"
#include "zrcore/object/zrobject.h"

namespace {

// The expected record of one class. The base is the direct one, so a class further up the chain
// does not satisfy it.
struct RegistrationRow {
    const char* name;
    const char* base;
    // False means that the class can be looked up but not made: both CreateObject and creation by
    // name must then give null.
    bool factory;
};

// The program's registrations, in their registration order.
const RegistrationRow kRegistrationRows[] = {
    {"wgCalcEngine", "Updatable", false},
    {"wgRCalcEngine", "wgCalcEngine", false},
    {"wgCCalcEngine", "wgCalcEngine", false},
    {"wgSMFEngine", "wgRCalcEngine", false},
    {"wgGMFEngine", "wgRCalcEngine", false},
    {"wgEffIdxEngineR", "wgRCalcEngine", false},
    {"wgFDMEngineR", "wgRCalcEngine", false},
    {"wgEffIdxEngineC", "wgCCalcEngine", false},
    {"wgFDMEngineC", "wgCCalcEngine", false},
    {"wgProject", "zrProject", true},
    {"wgProjectNode", "zrProjectNode", true},
    {"wgSlabWGNode", "wgProjectNode", true},
    {"WGuideNode", "wgProject", false},
    {"RWGuideNode", "WGuideNode", true},
    {"FWGuideNode", "WGuideNode", true},
    {"MWGuideNode", "WGuideNode", true},
    {"wgNodeFrameView", "zrNodeView", true},
    {"wgNodeFrame", "ZRObject", false},
    {"wgSolverParms", "ZRObject", true},
    {"wgEVprofile", "Updatable", true},
    {"wgEVsynthBeta", "Updatable", true},
    {"wgEval", "Checkable", true},
    {"wgFFPublish", "ZRObject", false},
    {"wgEVlistState", "Updatable", true},
    {"wgEVlistGenerator", "Updatable", true},
    {"wgEVlistProfiles", "Updatable", true},
    {"wgEVlistSynthBetas", "Updatable", true},
    {"wgZidodParms", "ZRObject", true},
    {"wgEVlist", "ZRObject", true},
    {"wgTRmatrix", "ZRObject", true},
    {"wgBCpars", "ZRObject", true},
    {"wgRegion", "ZRObject", true},
    {"wgLayer", "wgRegion", true},
    {"WGuide", "zrNodeObject", false},
    {"RixProfile", "ZRObject", true},
    {"RixFileProfile", "RixProfile", true},
    {"MWGuide", "WGuide", true},
    {"wgSlabWG", "zrNodeObject", true},
    {"RWGsliceData", "ZRObject", false},
    {"RWGsliceDataList", "zrNodeObject", true},
    {"RWGuide", "WGuide", true},
    {"FWGuide", "WGuide", true},
    {"RWGGenerator", "Updatable", false},
    {"wgJointAlignment", "ZRObject", true},
    {"wgFFCalculator", "Updatable", true},
    {"wgFreeSpaceCalc", "Updatable", true},
    {"rFMMEngine", "wgRCalcEngine", false},
    {"cFMMEngine", "wgCCalcEngine", false},
    {"FMMProject", "wgProject", true},
    {"SVScanNode", "wgProjectNode", true},
    {"SVGenscanData", "ZRObject", true},
    {"SVaperture", "ZRObject", true},
    {"SVSectionNode", "wgProjectNode", false},
    {"SVDeviceNode", "SVSectionNode", true},
    {"SVLayoutNode", "SVSectionNode", true},
    {"WGScanNode", "wgProjectNode", true},
    {"wgEVlistScanner", "Updatable", true},
    {"PrjNodeFrameView", "zrNodeView", true},
    {"PrjNodeFrame", "ZRObject", false},
    {"SVPlanarSectionStruct", "Updatable", true},
    {"SVPath", "ZRObject", false},
    {"SVPlanarSection", "SVtaperBase", true},
    {"IntensityWindow", "ZRObject", true},
    {"IntensityWindowList", "ZRObject", true},
    {"SVInputDefinition", "Updatable", false},
    {"SVeltData", "Updatable", true},
    {"SVcoeffData", "Updatable", true},
    {"SVfieldData", "Updatable", true},
    {"RTregion", "ZRObject", true},
    {"RTregionList", "ZRObject", true},
    {"SVlayout", "SVsection", true},
    {"SVelement", "zrNodeObject", false},
    {"SVsection", "SVelement", false},
    {"SVjoint", "SVelement", false},
    {"SVWGsection", "SVsection", true},
    {"SVRefSection", "SVsection", true},
    {"SVdummyJoint", "SVjoint", true},
    {"SVsimpleJoint", "SVjoint", true},
    {"SVfspaceJoint", "SVjoint", true},
    {"SVperiodic", "SVsection", true},
    {"SVbend", "SVperiodic", true},
    {"SVsimplePeriodic", "SVperiodic", true},
    {"SVcomponent", "SVsection", true},
    {"SVioSection", "SVsection", true},
    {"SVWGLens", "SVtaper", true},
    {"SVTPjointEvaluator", "Updatable", true},
    {"SVtaperStruct", "Updatable", true},
    {"SVtaperBase", "SVcomponent", false},
    {"SVtaper", "SVtaperBase", true},
    {"SVTPsection", "SVsection", true},
    {"SVScanFrame", "PrjNodeFrame", false},
    {"SVLayoutFrame", "SVSectionFrame", false},
    {"SVDeviceFrame", "SVSectionFrame", false},
    {"WGScanFrame", "PrjNodeFrame", false},
    {"SVSectionFrame", "PrjNodeFrame", false},
    {"SVfieldGraph", "Updatable", false},
    {"SVrixGraph", "Updatable", false},
};

// Classes whose windows or objects have not been built yet.  A class that
// lands is taken off this list (the test says which).
const std::set<std::string> kClassesToCome = {
    "wgEVprofile",
    "wgEVlistState",
    "wgEVlistGenerator",
    "wgEVlistProfiles",
    "wgEVlistSynthBetas",
    "SVaperture",
    "SVScanFrame",
    "SVLayoutFrame",
    "SVDeviceFrame",
    "WGScanFrame",
    "SVSectionFrame",
    "SVfieldGraph",
    "SVrixGraph",
};

// Registered classes whose record is the program's own, not the table's
// (the register of departures says why): each is checked against this
// record instead.
const RegistrationRow kProgramRecords[] = {
    {"wgEVsynthBeta", "Updatable", false},         {"wgEVlist", "Checkable", true},
    {"RWGGenerator", "Updatable", true},           {"SVtaperStruct", "Updatable", false},
    {"SVPlanarSectionStruct", "Updatable", false},
};

// Picks the record a class is checked against: its entry in kProgramRecords if there is one,
// otherwise the table row itself. The result is a reference into one of the two static tables and
// never a copy, because the caller compares addresses to learn which table it came from.
const RegistrationRow& RecordInForce(const RegistrationRow& r)
{
    // The names are compared through std::string, since comparing two const char pointers would
    // compare addresses and not text.
    for (const RegistrationRow& p : kProgramRecords)
        if (std::string(p.name) == r.name) return p;
    return r;
}

// Sorts each table row into one of two states: not registered and listed in kClassesToCome, or
// registered, not listed and matching its record in full. Either mismatch fails under the class's
// name, and the two counts at the end guard the tables themselves.
TEST(ShellRegistrations, EveryClassIsRegisteredWithItsBaseAndFactory)
{
    int checked = 0;
    // the program installs the mode list's maker at start-up
    wgInstallEVlistFactory();
    // Counts the rows whose record was replaced, so that an entry of kProgramRecords that matches
    // no table row is noticed at the end.
    int ownRecords = 0;
    for (const RegistrationRow& row : kRegistrationRows) {
        SCOPED_TRACE(row.name);
        const RegistrationRow& r = RecordInForce(row);
        // Different addresses mean that RecordInForce found the class in kProgramRecords.
        if (&r != &row) ++ownRecords;
        zrClassInfo* c = FindClass(r.name);
        const bool toCome = kClassesToCome.count(r.name) > 0;
        // An absent class is acceptable only while it is on the list. The row ends here in both
        // cases, since there is no class record to examine.
        if (!c) {
            EXPECT_TRUE(toCome) << "not registered";
            continue;
        }
        EXPECT_FALSE(toCome) << "registered now: take it off the list of classes to come";
        // A class that is registered but still listed has already failed once. Leaving it here
        // avoids further failures for the same cause and keeps it out of the count.
        if (toCome) continue;
        ++checked;
        // The next line dereferences firstBase. A null one ends the whole test here, not just this
        // row.
        ASSERT_NE(c->firstBase, nullptr);
        // The base is checked in two ways: by the name of the direct base, and by asking the kind
        // test with the record found under that name.
        EXPECT_STREQ(c->firstBase->name, r.base);
        EXPECT_TRUE(c->IsKindOf(FindClass(r.base)));
        // The unique_ptr takes ownership of the object, if there is one, and deletes it at the end
        // of the row.
        std::unique_ptr<ZRObject> made(c->CreateObject());
        EXPECT_EQ(made != nullptr, r.factory);
        // The second route to an object goes through the name and not the class record. It must
        // agree with the first on whether a factory exists.
        std::unique_ptr<ZRObject> byName(zrCreateDynamicObject(r.name));
        EXPECT_EQ(byName != nullptr, r.factory) << "by name";
        if (made) {
            // Shows that the factory makes this very class. A factory that made the base class
            // instead would report the base's name here.
            EXPECT_STREQ(made->getClassName(), r.name);
            EXPECT_TRUE(made->IsKindOf(c));
        }
    }
    // Five records stand in for table rows, so five replacements must have been counted. A
    // misspelt or duplicated entry makes the numbers differ.
    EXPECT_EQ(ownRecords, int(sizeof kProgramRecords / sizeof kProgramRecords[0]));
    // The table has 97 rows and 13 of them are still to come, so 84 must have passed through the
    // full check. Adding or removing a table row means changing the 97, while a class taken off
    // the list adjusts the count by itself.
    EXPECT_EQ(checked, 97 - int(kClassesToCome.size()));
}

// Follows the inheritance over several steps, where the table test looks at one step per class.
TEST(ShellRegistrations, KindChainsFollowTheRecordedBases)
{
    const struct {
        const char* derived;
        const char* base;
        // True when base lies anywhere on the way up from derived, as in SVWGLens, SVtaper,
        // SVtaperBase, SVcomponent. SVdummyJoint goes up through SVjoint to SVelement and so is no
        // SVsection; RWGuide and wgSlabWG merely share the base zrNodeObject.
        bool kind;
    } cases[] = {
        {"SVtaper", "SVcomponent", true},   {"SVsimplePeriodic", "SVsection", true},
        {"SVlayout", "SVelement", true},    {"SVDeviceNode", "SVSectionNode", true},
        {"RWGuideNode", "wgProject", true}, {"wgLayer", "wgRegion", true},
        {"FMMProject", "zrProject", true},  {"SVdummyJoint", "SVsection", false},
        {"RWGuide", "wgSlabWG", false},     {"SVbend", "SVsection", true},
        {"SVWGLens", "SVcomponent", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.derived) + " of " + c.base);
        zrClassInfo* d = FindClass(c.derived);
        zrClassInfo* b = FindClass(c.base);
        // A class on the list must not be registered, and there is then no chain to test.
        if (kClassesToCome.count(c.derived)) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        // d is dereferenced below, so a missing record has to stop the test first.
        ASSERT_NE(d, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(d->IsKindOf(b), c.kind);
    }
}

}  // namespace
