// A minimal waveguide of a chosen kind for the engine-framework tests: its
// structure is one number, its definition adds a second one, and it counts
// the preparations it receives.
#ifndef TESTS_TESSOLAN_ENGINES_TESTGUIDE_H
#define TESTS_TESSOLAN_ENGINES_TESTGUIDE_H

#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguide.h"

class TestGuide : public WGuide {
public:
    // The inline definition below the class lets several test files include this header without
    // duplicate symbols.
    static zrClassInfo cinfo_TestGuide;
    static ZRObject* Create() { return new TestGuide(1); }
    explicit TestGuide(int k)
    {
        kind = k;
        BindEVlist(nullptr);
    }
    zrClassInfo* getClassInfo() const override { return &cinfo_TestGuide; }

    bool ReadTB(TextBlock&, ZRString&) override { return false; }
    void WriteTB(TextBlock&, const char*) override {}
    void SetToWeighted(const WGuide&, const WGuide&, const WeightType&, bool) override {}
    void GetRegionAt(wgRegion&, double, double, wgGetRixWorkSp&) override {}
    bool IsLossless() override { return true; }
    bool IsIsotropic() override { return true; }
    void GetSize(double& w, double& h) override { w = h = 1; }
    // Does no preparation work: it records the wavelength and counts the call, so a test can tell
    // whether and how often the guide was prepared.
    void Prepare(double l, Materbase*) override
    {
        preparedLambda = l;
        ++prepared;
    }
    // The level goes into the sum along with the data. Mode 1 sums (1, structure) and mode 2 sums
    // (2, structure, definition), so changing definition from 2 to 3 leaves the mode 1 sum alone
    // and alters the one for mode 2.
    CheckSum GetCheckSum(int mode, Materbase*) override
    {
        CheckSum sum;
        sum.Append(mode);
        sum.Append(structure);
        if (mode >= 2) sum.Append(definition);
        return sum;
    }
    void FreeWorkSpace(wgGetRixWorkSp&) override {}

    // The cast is unchecked, so it holds only while the bound list really is a wgEVlistImpl.
    wgEVlistImpl* List() const { return static_cast<wgEVlistImpl*>(getEVlist()); }

    double structure = 1.0;   // enters every level
    double definition = 2.0;  // enters level 2 and above
    double preparedLambda = 0;
    int prepared = 0;

protected:
    // The target keeps its own prepared count and preparedLambda, because only the two checksum
    // inputs are copied here. The source must be a TestGuide, since the cast is unchecked.
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override
    {
        WGuide::OnCopy(source, list);
        const TestGuide& s = static_cast<const TestGuide&>(source);
        structure = s.structure;
        definition = s.definition;
    }
};

inline zrClassInfo TestGuide::cinfo_TestGuide("TestGuide", &WGuide::cinfo_WGuide, nullptr, TestGuide::Create);

#endif
