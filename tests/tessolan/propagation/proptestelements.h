// Small elements and a small section node for the propagation tests: a
// section of a given length with a fixed number of modes and a text block
// of its own, and a project node that offers the section-node context.
#ifndef TESTS_TESSOLAN_PROPAGATION_PROPTESTELEMENTS_H
#define TESTS_TESSOLAN_PROPAGATION_PROPTESTELEMENTS_H

#include <cmath>
#include <complex>
#include <string>

#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/project/zrprojnode.h"

namespace proptest {

// A straight piece without a waveguide: its text is one line, the length
// as a parameter ("TestSection" 1.0).
class TestSection : public SVsection {
public:
    static ZRObject* Make();
    // The name here is the same string that ReadTB and WriteTB put in their block signature, and
    // Make is the factory for a section with the default length of 1.0.
    static inline zrClassInfo cinfo{"TestSection", &SVsection::cinfo_SVsection, nullptr, &TestSection::Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }

    class Evaluator : public Updatable {
    public:
        // Keeps a plain back pointer; it stays valid because the evaluator is a member of the
        // section it points to.
        explicit Evaluator(TestSection* s) : owner(s) {}
        TestSection* owner;
        // Counts every entry into OnEvaluate, including those that stop early on a pending error
        // or for lack of modes.
        int evaluations = 0;

    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            // The checksum is built from the length and the mode count. failWithoutModes and a
            // record written by the test are not part of it, so changing those alone leaves the
            // sum as it was.
            if (CheckSum* c = getEvtCsum(event)) {
                c->Append(owner->GetLength());
                c->Append(owner->nmodes);
            }
        }
        // With modes: straight propagation of modes whose constants the
        // test knows (Beta); without: the record is the test's, unless the
        // section is told to fail as a section without modes does.
        void OnEvaluate() override
        {
            ++evaluations;
            // A pending error leaves smat as it was, with the count above already raised.
            if (zrerr()) return;
            // Without modes smat is not touched here, so what the test stored in it survives the
            // evaluation.
            if (owner->nmodes == 0) {
                if (owner->failWithoutModes) zrerr().set("wgEVlist: no active modes found\n");
                return;
            }
            Vector<std::complex<double>> betas(owner->nmodes);
            // The vector is indexed from 1 like the modes. Mode 1 gets 2 pi / 1.55 * 2.9, about
            // 11.756, with loss 0.001; mode 2 gets 2 pi / 1.55 * 2.8, about 11.350, with loss
            // 0.002.
            for (int i = 1; i <= owner->nmodes; ++i) betas[i] = Beta(i);
            owner->smat.SetPropagation(betas, owner->GetLength(), -1);
        }
    };

    explicit TestSection(double L = 1.0) { length = L; }

    // Propagation constant of mode i (1/um, with a little loss).
    static std::complex<double> Beta(int i) { return {2 * M_PI / 1.55 * (3.0 - 0.1 * i), 1e-3 * i}; }

    bool ReadTB(TextBlock& tb) override
    {
        const TBlockSig sig{"TestSection", 1, 0};
        // A block with another signature is refused before the length is touched.
        if (!tb.StartRead(sig, false)) return false;
        // A block without a line still reads as a success and keeps the length the section already
        // had.
        if (const char* l = tb.gets()) {
            ZRString line(l);
            length.Read(GetNameSpace(), line);
        }
        tb.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& tb, zrProjectNode*) override
    {
        // Name and numbers must stay equal to those in ReadTB, or a written section cannot be read
        // back. The mode count is not written: a section made by Make and filled from text has
        // nmodes 0 and takes the branch without modes in OnEvaluate.
        const TBlockSig sig{"TestSection", 1, 0};
        tb.StartWrite(sig, tb.getName());
        tb.writeline("%s  // length\n", length.Write().Chars());
        tb.EndWrite();
        return true;
    }
    void relink(zrProjectNode* node) override
    {
        // Lets a test see how often the section was relinked.
        ++relinks;
        FollowNodeTemperature(node);
    }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return length.GetValue(); }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }
    zrRefPtr<WGuide> GetWG(double) override { return zrRefPtr<WGuide>(); }
    // The mode lists stay null even when nmodes is above 0; the number of modes is to be had from
    // GetLhsNmodes and GetRhsNmodes, which give the same count for both ends.
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return nullptr; }
    wgZidodParms* getRhsMLP() override { return nullptr; }
    const wgSolverParms* getLhsSVP() override { return nullptr; }
    const wgSolverParms* getRhsSVP() override { return nullptr; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { w = h = 0; }
    void getRhsSize(double& w, double& h) override { w = h = 0; }
    int GetLhsNmodes() override { return nmodes; }
    int GetRhsNmodes() override { return nmodes; }

    zrParameter<double> length;
    Evaluator evaluator{this};
    int nmodes = 0;
    bool failWithoutModes = false;
    int relinks = 0;
    std::string storedAs;  // the name of the last StoreSFiles

    // Nothing is written to the file; the name is kept for the test to compare. It must not be
    // null, since it is assigned to a std::string.
    void StoreSFiles(FILE*, const char* name) override { storedAs = name; }

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override
    {
        // The base class copies its part first. The source must itself be a TestSection, as the
        // cast below is unchecked.
        SVsection::OnCopy(source, list);
        const TestSection& s = static_cast<const TestSection&>(source);
        length.CopyFrom(GetNameSpace(), s.length);
        // failWithoutModes, the counters and storedAs are not copied, so a copy of a section set
        // to fail does not fail itself.
        nmodes = s.nmodes;
    }
};

inline ZRObject* TestSection::Make() { return new TestSection; }

// A joint whose record is set by the test; its text carries nothing.
class TestJoint : public SVjoint {
public:
    static ZRObject* Make();
    static inline zrClassInfo cinfo{"TestJoint", &SVjoint::cinfo_SVjoint, nullptr, &TestJoint::Make};
    zrClassInfo* getClassInfo() const override { return &cinfo; }

    class Evaluator : public Updatable {
    protected:
        void OnDeclareChildren(DepTreeEvent& event) override
        {
            // A constant goes in, so the joint's own share of the checksum stays the same whatever
            // record the test sets.
            if (CheckSum* c = getEvtCsum(event)) c->Append(0);
        }
    };

    bool ReadTB(TextBlock& tb) override
    {
        const bool ok = tb.StartRead(TBlockSig{"TestJoint", 1, 0}, false);
        tb.EndRead();
        // The failure is reported after the block has been closed, so failRead simulates a bad
        // joint whose text was nevertheless consumed.
        return ok && !failRead;
    }
    bool WriteTB(TextBlock& tb, zrProjectNode*) override
    {
        tb.StartWrite(TBlockSig{"TestJoint", 1, 0}, tb.getName());
        tb.EndWrite();
        return true;
    }
    void GetOffsets(double& x, double& y, double& a3, double& a4, double) override { x = y = a3 = a4 = 0; }
    double GetLength() override { return 0; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }

    Evaluator evaluator;
    // Shared by all joints and kept from one test to the next: a test that sets it has to clear it
    // again.
    static inline bool failRead = false;
};

inline ZRObject* TestJoint::Make() { return new TestJoint; }

// A device node as far as the elements see one: its element, its two input
// definitions ("lhsinput", "rhsinput") and its two field-data collections
// (on demand and sampled), bound to it as a section node binds them.
class TestDeviceNode : public zrProjectNode, public SVnodeContext {
public:
    // No factory is given, unlike for the two elements above; a test constructs the node itself.
    static inline zrClassInfo cinfo{"TestDeviceNode", &zrProjectNode::cinfo_zrProjectNode, nullptr, nullptr};
    zrClassInfo* getClassInfo() const override { return &cinfo; }

    bool IsDeviceNode() override { return true; }
    SVelement* Element() override { return element; }
    zrParameter<double>& SubTemp() override { return subtemp; }
    zrParameter<int>& JointMethod() override { return jointMethod; }
    int ModeSharing() override { return modeSharing; }
    wgZidodSettings& DeviceZidod() override { return zidod; }
    ZRString MaterbaseName() override { return ZRString(""); }
    void SetMaterialDatabase(const char*) override {}
    double GetLambda() override { return lambda; }
    // Every value other than SV_SIDE_LHS selects the right-hand input.
    SVInputDefinition& Input(int side) override { return side == SV_SIDE_LHS ? lhsInput : rhsInput; }
    zrParameter<double>& PropTolerance() override { return propTolerance; }
    zrParameter<double>& PropMinStepFrac() override { return propMinStepFrac; }
    zrParameter<int>& PropMethod() override { return propMethod; }
    zrParameter<int>& EnableEVScan() override { return enableEVScan; }
    zrParameter<double>& PSWidth() override { return psWidth; }
    zrParameter<double>& PSEtchDepth() override { return psEtchDepth; }
    // The mask keeps the index within the four entries of bc: side 3 gives entry 3, side 4 wraps
    // to entry 0.
    wgBCpars& BC(int side) override { return bc[side & 3]; }

    TestDeviceNode()
    {
        onDemand.SetDeviceNode(this);
        sampled.SetDeviceNode(this);
    }
    void OnPublish() override
    {
        // Both inputs get the node's name space before they are published in it.
        lhsInput.SetNameSpace(GetNameSpace());
        rhsInput.SetNameSpace(GetNameSpace());
        PublishVar("lhsinput", lhsInput, "field input on lhs", false, nullptr);
        PublishVar("rhsinput", rhsInput, "field input on rhs", false, nullptr);
        PublishVar("zfieldcomp", zfield, "total,fwg and bwg of Ex,Ey,Ez,Hx,Hy,Hz,Px,Py,Pz,I,rix_xx,rix_yy,rix_zz on z",
                   true, nullptr);
        zrProjectNode::OnPublish();
    }

    double lambda = 1.55;
    // A plain pointer that does not keep the element alive: the test sets it, and resets it to
    // null before letting the element go.
    SVelement* element = nullptr;
    // The inputs receive the node while it is still being constructed, when the members declared
    // further down do not exist yet.
    SVInputDefinition lhsInput{this, SV_SIDE_LHS};
    SVInputDefinition rhsInput{this, SV_SIDE_RHS};
    SVfieldData onDemand{-1};
    SVfieldData sampled{0};
    ZField13Data zfield;
    zrParameter<double> subtemp;
    zrParameter<int> jointMethod;
    int modeSharing = 1;
    wgZidodSettings zidod;
    // Starting values that a test may overwrite; the guarded taper fixture, for one, lowers the
    // tolerance and the minimum step fraction to 0.001.
    zrParameter<double> propTolerance{0.01}, propMinStepFrac{0.01}, psWidth{5.0}, psEtchDepth{0.3};
    zrParameter<int> propMethod{1}, enableEVScan{1};
    wgBCpars bc[4];
};

}  // namespace proptest

#endif
